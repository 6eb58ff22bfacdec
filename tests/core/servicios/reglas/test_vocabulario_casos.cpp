// The words a case is read by: which stored states close it and which users
// are the program's own, each through its one function.
#include <gtest/gtest.h>

#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace {

namespace vc = core::servicios::vocabulario_casos;
namespace gp = core::servicios::gestion_previa;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;
using core::plataforma::Valor;

Valor t(const char* s) { return Valor{std::string(s)}; }

TEST(VocabularioCasos, EstadosQueCierranUnCaso) {
    struct Caso {
        Valor estado;
        const char* normal;
        bool cierre, hecho;
    };
    const Caso casos[] = {
        {t("HECHO"), "HECHO", true, true},
        {t(" hecha "), "HECHO", true, true},  // the older spelling, any case, blanks around
        {t("Perdida"), "PERDIDO", true, false},
        {t("PERDIDO"), "PERDIDO", true, false},
        {t("Sin fecha  próxima"), "SIN_FECHA_PROXIMA", false, false},
        {t("EN_GESTION"), "EN_GESTION", false, false},
        {t("PENDIENTE"), "PENDIENTE", false, false},
        {t("HECHOS"), "HECHOS", false, false},
        {t(""), "", false, false},
        {Valor{}, "", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.normal);
        EXPECT_EQ(vc::estado_normal(c.estado), c.normal);
        EXPECT_EQ(vc::estado_de_cierre(c.estado), c.cierre);
        EXPECT_EQ(vc::estado_hecho(c.estado), c.hecho);
    }
}

// Who is the program: a movement of the program's own user is never a
// person's management; only the automatic closing process's closures are
// audited as automatic. The closure audit's `automatic_user` is the latter.
TEST(VocabularioCasos, ElUsuarioDelPrograma) {
    struct Caso {
        Valor usuario;
        bool sistema, proceso;
    };
    const Caso casos[] = {
        {t("TORVANE (AUTOMÁTICO)"), true, true},
        {t("ORBEL (AUTOMÁTICO)"), true, true},
        {t("orbel automatic"), true, true},
        {t("ORBEL"), true, false},
        {t(" torvane "), true, false},
        {t("usuario automático"), true, false},
        {t("Automatización comercial"), true, false},
        {t("Ana Pérez"), false, false},
        {t("ORBELINA"), false, false},
        {Valor{}, false, false},
    };
    const Valor gestion = t("LLAMADA"), manual = t("MANUAL"), estado = t("EN_GESTION");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.usuario.index() ? std::get<std::string>(c.usuario) : "(nulo)");
        EXPECT_EQ(vc::es_usuario_sistema(c.usuario), c.sistema);
        EXPECT_EQ(vc::es_proceso_automatico(c.usuario), c.proceso);
        EXPECT_EQ(rr::automatic_user(c.usuario), c.proceso);
        // A person's call is management; the program's never is.
        EXPECT_EQ(gp::es_gestion(c.usuario, manual, gestion, estado), !c.sistema);
    }
}

}  // namespace

namespace {

// The evolution codes that read a case recovered, in the current words and
// the comparison's older ones.
TEST(VocabularioCasos, EvolucionesQueLeenMejora) {
    struct Caso {
        const char* codigo;
        bool recuperada, parcial;
    };
    const Caso casos[] = {
        {"RECUPERADO", true, false},     {"CUBIERTO_RESUELTO", true, false}, {"RECUPERACION_PARCIAL", false, true},
        {"MEJORA_PARCIAL", false, true}, {"EMPEORO", false, false},          {"SIN_CAMBIO", false, false},
        {"recuperado", false, false},  // codes are stored in upper case: no other spelling is read
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(core::servicios::vocabulario_casos::evolucion_recuperada(c.codigo), c.recuperada);
        EXPECT_EQ(core::servicios::vocabulario_casos::evolucion_parcial(c.codigo), c.parcial);
        EXPECT_EQ(core::servicios::vocabulario_casos::evolucion_mejora(c.codigo), c.recuperada || c.parcial);
    }
}

}  // namespace
