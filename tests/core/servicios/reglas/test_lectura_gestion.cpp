// What a period reads of a case: one result per case, its latest reading,
// and a managed case read by its own episode's result with prior management.
#include <gtest/gtest.h>

#include <optional>

#include "core/servicios/reglas/lectura_gestion.hpp"

namespace {

namespace lg = core::servicios::lectura_gestion;
using lg::Cambio;
using lg::Lectura;

TEST(LecturaGestion, UnResultadoPorCasoElDeSuUltimaLectura) {
    struct Anotacion {
        bool previa;
        Cambio cambio;
        const char* orden;                               // the load, then the evidence's day
        bool vale;                                       // stands for its case
        std::optional<Cambio> con_gestion, sin_gestion;  // what the case reads after it
    };
    // One case, in the order the loads read its results.
    const Anotacion anotaciones[] = {
        {false, Cambio::mejora, "1|2026-03-01", true, std::nullopt, Cambio::mejora},
        {true, Cambio::mejora, "2|2026-03-05", true, Cambio::mejora, std::nullopt},        // the latest reading stands
        {true, Cambio::deterioro, "3|2026-03-05", true, Cambio::deterioro, std::nullopt},  // a later fall replaces it
        {true, Cambio::mejora, "2|2026-03-20", false, Cambio::deterioro, std::nullopt},    // an earlier load's does not
        {true, Cambio::mejora, "4|2026-03-02", true, Cambio::mejora, std::nullopt},
    };
    lg::ResultadosPeriodo r;
    const std::string caso = lg::identidad("K:7::RECUPERAR", 3);
    for (const auto& a : anotaciones) {
        SCOPED_TRACE(a.orden);
        EXPECT_EQ(r.anotar(caso, a.previa, a.cambio, a.orden), a.vale);
        EXPECT_EQ(r.resultado(caso, true), a.con_gestion);
        EXPECT_EQ(r.resultado(caso, false), a.sin_gestion);
    }
    // An episode is its own case: the key's earlier episode holds nothing of it.
    EXPECT_FALSE(r.resultado(lg::identidad("K:7::RECUPERAR", 5), true));
}

TEST(LecturaGestion, UnCasoGestionadoLeeSuPropioResultado) {
    lg::ResultadosPeriodo r;
    const std::string mejorado = lg::identidad("K:1", 0), empeorado = lg::identidad("K:2", 0),
                      natural = lg::identidad("K:3", 0), otro_episodio = lg::identidad("K:4", 1);
    r.anotar(mejorado, true, Cambio::mejora, "a");
    r.anotar(empeorado, true, Cambio::deterioro, "a");
    r.anotar(natural, false, Cambio::mejora, "a");  // the client bought before the management
    r.anotar(lg::identidad("K:4", 0), true, Cambio::mejora, "a");
    struct Caso {
        std::string caso;
        bool consolidado;
        Lectura lectura;
    };
    const Caso casos[] = {
        {mejorado, false, Lectura::mejora},          {empeorado, true, Lectura::deterioro},
        {natural, false, Lectura::evaluacion},       {natural, true, Lectura::sin_avance},
        {otro_episodio, false, Lectura::evaluacion},
    };
    lg::ConteoLecturas conteo;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(r.de_gestion(c.caso, c.consolidado), c.lectura);
        conteo.sumar(c.lectura);
    }
    EXPECT_EQ(conteo.total(), 5);
    EXPECT_EQ(conteo.evaluacion, 2);
    EXPECT_EQ(lg::codigo(Lectura::sin_avance), "SIN_AVANCE");
    EXPECT_EQ(lg::codigo(Lectura::evaluacion), "EVALUACION");
}

}  // namespace
