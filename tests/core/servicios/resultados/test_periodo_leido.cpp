// Every period is read by the sales it holds, and every reader reads it
// alike: a weekday seller's history loaded through the real import under a
// set clock, March loaded to Thursday the 11th on the 16th, read again on
// April 1st (March over and loaded in part) and on April 2nd, once March was
// confirmed in PRONÓSTICO. For each period code, `resultados periodo` (the
// period home's own reading), OPERACIÓN and PANORAMA give one coverage, one
// span of sales, one span of managements and one comparison; a quarter and
// a year are COMPLETA only of a span that ends on their last sale, a closed
// month is compared with the whole month before, and the year to date holds
// the managements of the running month.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace pf = core::plataforma;
namespace rp = core::servicios::resultados_periodos;
namespace op = core::servicios::resultados_principal_v2;
namespace pan = core::servicios::resultados_panorama_v1;
namespace obj = core::servicios::objetivos_ritmo_v1;
using pf::Fecha;

// Sales of two clients on every weekday from `desde` to `hasta`, loaded now.
void cargar(const char* nombre, Fecha desde, Fecha hasta, int& documento) {
    std::vector<std::string> lineas;
    for (Fecha d = desde; d <= hasta; d = d + 1) {
        if (pf::dia_semana_iso(d) > 5) continue;
        for (const char* cliente : {"C1", "C2"})
            lineas.push_back(pf::texto_iso(d) + ",F-" + std::to_string(++documento) + ",Factura,Vigente," + cliente +
                             ",Cliente " + cliente + ",ANA,A1,Café,2," + std::to_string(900 + documento % 7 * 50) +
                             ",1160");
    }
    ASSERT_GT(pruebas::importacion::importar(pruebas::importacion::archivo(nombre, lineas)).carga_id, 0);
}

// A period as one reader words it.
struct Lectura {
    std::string estado;
    std::string dias;  // its days as `texto_dias` names them, in ISO dates
    std::optional<std::string> anterior_inicio, anterior_fin;
    bool parcial = false;
};

bool operator==(const Lectura& a, const Lectura& b) {
    return a.estado == b.estado && a.dias == b.dias && a.anterior_inicio == b.anterior_inicio &&
           a.anterior_fin == b.anterior_fin && a.parcial == b.parcial;
}

std::ostream& operator<<(std::ostream& os, const Lectura& l) {
    return os << l.estado << " | " << l.dias << " | " << l.anterior_inicio.value_or("—") << " a "
              << l.anterior_fin.value_or("—") << (l.parcial ? " | parcial" : "");
}

std::optional<std::string> iso(const std::optional<Fecha>& f) {
    return f ? std::optional<std::string>(pf::texto_iso(*f)) : std::nullopt;
}

std::string igual(const std::string& d) { return d; }

// The period home's reading, as `resultados periodo` prints it.
Lectura por_el_periodo(const rp::Periodo& p, const std::optional<Fecha>& corte) {
    const auto cob = rp::cobertura_leida(corte, p);
    const auto comp = rp::_periodo_comparable(p);
    return {cob.estado,
            rp::texto_dias(iso(p.inicio), iso(p.fin), iso(p.ventas_hasta), iso(p.gestiones_desde),
                           iso(p.gestiones_hasta), igual),
            iso(comp.inicio), iso(comp.fin), rp::comparacion_parcial(cob)};
}

Lectura por_operacion(const op::ModeloOperacion& m) {
    Lectura l{m.cobertura_periodo.estado,
              rp::texto_dias(m.periodo.inicio, m.periodo.fin, m.periodo.ventas_hasta, m.periodo.gestiones_desde,
                             m.periodo.gestiones_hasta, igual),
              {},
              {},
              rp::comparacion_parcial(m.cobertura_periodo)};
    if (m.situacion.situacion && m.situacion.situacion->anterior) {
        l.anterior_inicio = m.situacion.situacion->anterior->inicio;
        l.anterior_fin = m.situacion.situacion->anterior->fin;
    }
    return l;
}

// PANORAMA counts no managements: its days are its sales'.
Lectura por_panorama(const pan::ModeloPanorama& m) {
    return {m.cobertura.estado,
            rp::texto_dias(m.periodo.inicio, m.periodo.fin, m.periodo.ventas_hasta, std::nullopt, std::nullopt, igual),
            m.periodo.anterior_inicio, m.periodo.anterior_fin, m.periodo.comparacion_parcial};
}

// A period's days without its managements' part ("a; gestiones b" -> "a").
std::string dias_de_ventas(const std::string& dias) { return dias.substr(0, dias.find("; gestiones")); }

struct Caso {
    const char* codigo;
    const char* estado;
    const char* dias;
    const char* anterior_inicio;  // nullptr: compared with nothing
    const char* anterior_fin;
    bool parcial;
};

TEST(PeriodoLeido, CadaLectorLeeUnaCoberturaYUnaComparacion) {
    pruebas::nueva_carpeta_aplicacion("periodo_leido");
    int documento = 0;
    pruebas::RelojFijo reloj(Fecha(2027, 3, 3), 9);
    // February 2027 ends on a Sunday: its sales to Friday the 26th hold it.
    cargar("historial.csv", Fecha(2026, 10, 1), Fecha(2027, 2, 26), documento);
    pruebas::fijar_hoy(Fecha(2027, 3, 16), 9);
    cargar("marzo.csv", Fecha(2027, 3, 1), Fecha(2027, 3, 11), documento);
    const std::optional<Fecha> corte = Fecha(2027, 3, 11);

    const struct {
        Fecha hoy;
        bool confirmar;  // March confirmed complete in PRONÓSTICO that day first
        std::vector<Caso> casos;
    } lecturas[] = {
        {Fecha(2027, 3, 16),
         false,
         {
             // The running month to its cut, against the same days of February.
             {"MES_CORTE", "PARCIAL", "2027-03-01 a 2027-03-11; gestiones 2027-03-01 a 2027-03-16", "2027-02-01",
              "2027-02-11", true},
             {"MES_ACTUAL", "PARCIAL", "2027-03-01 a 2027-03-16; ventas hasta 2027-03-11", "2027-02-01", "2027-02-11",
              true},
             {"MES_ANTERIOR", "COMPLETA", "2027-02-01 a 2027-02-28", "2027-01-01", "2027-01-31", false},
             {"ULTIMOS_30", "COMPLETA", "2027-02-10 a 2027-03-11; gestiones 2027-02-15 a 2027-03-16", "2027-01-11",
              "2027-02-09", false},
             // The quarter and the year end on their last sale, their
             // managements today, named apart.
             {"TRIMESTRE_CORTE", "COMPLETA", "2027-01-01 a 2027-03-11; gestiones 2027-01-01 a 2027-03-16", "2026-10-23",
              "2026-12-31", false},
             {"YTD", "COMPLETA", "2027-01-01 a 2027-03-11; gestiones 2027-01-01 a 2027-03-16", "2026-01-01",
              "2026-03-11", false},
         }},
        {Fecha(2027, 4, 1),
         false,
         {
             // Over and loaded in part: read to its cut, against the same days.
             {"MES_CORTE", "PARCIAL", "2027-03-01 a 2027-03-11; gestiones 2027-03-01 a 2027-03-31", "2027-02-01",
              "2027-02-11", true},
             {"MES_ACTUAL", "SIN_DATOS", "2027-04-01 a 2027-04-01", nullptr, nullptr, false},
             // The year holds the running month's managements (April's).
             {"YTD", "COMPLETA", "2027-01-01 a 2027-03-11; gestiones 2027-01-01 a 2027-04-01", "2026-01-01",
              "2026-03-11", false},
         }},
        {Fecha(2027, 4, 2),
         true,
         {
             // Confirmed: closed, said where its sales stop, compared with the whole of February.
             {"MES_CORTE", "CONFIRMADA", "2027-03-01 a 2027-03-31; ventas hasta 2027-03-11", "2027-02-01", "2027-02-28",
              false},
             {"MES_ANTERIOR", "COMPLETA", "2027-02-01 a 2027-02-28", "2027-01-01", "2027-01-31", false},
             {"TRIMESTRE_CORTE", "COMPLETA", "2027-01-01 a 2027-03-11; gestiones 2027-01-01 a 2027-03-31", "2026-10-23",
              "2026-12-31", false},
             {"YTD", "COMPLETA", "2027-01-01 a 2027-03-11; gestiones 2027-01-01 a 2027-04-02", "2026-01-01",
              "2026-03-11", false},
         }},
    };
    for (const auto& l : lecturas) {
        SCOPED_TRACE(pf::texto_iso(l.hoy));
        pruebas::fijar_hoy(l.hoy, 12);
        if (l.confirmar) {
            const auto r = core::servicios::confirmacion_mes::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "confirm",
                                                                                 "2027-03");
            ASSERT_TRUE(std::holds_alternative<core::forecast::CierreConfirmado>(r));
            EXPECT_EQ(std::get<core::forecast::CierreConfirmado>(r).mes, "2027-03");
        }
        SQLite::Database con = rp::_conectar();
        ASSERT_EQ(rp::_corte_ventas(con, 1), corte);
        for (const Caso& c : l.casos) {
            SCOPED_TRACE(c.codigo);
            const Lectura esperada{
                c.estado, c.dias, c.anterior_inicio ? std::optional<std::string>(c.anterior_inicio) : std::nullopt,
                c.anterior_fin ? std::optional<std::string>(c.anterior_fin) : std::nullopt, c.parcial};
            const auto periodo = rp::_resolver_periodo(con, 1, corte, std::string(c.codigo));
            EXPECT_EQ(por_el_periodo(periodo, corte), esperada);
            EXPECT_EQ(por_operacion(op::analizar_resultados_principal({.periodo_codigo = std::string(c.codigo)})),
                      esperada);
            const auto panorama = pan::analizar_panorama({.periodo_codigo = std::string(c.codigo)});
            Lectura sin_gestiones = esperada;
            sin_gestiones.dias = dias_de_ventas(esperada.dias);
            EXPECT_EQ(por_panorama(panorama), sin_gestiones);
            // Its headline says a partial comparison only of one.
            if (esperada.estado != "SIN_DATOS")
                EXPECT_EQ(panorama.titular[0].find("comparación parcial") != std::string::npos, c.parcial)
                    << panorama.titular[0];
        }
        // The year to date holds the managements of the running month.
        const auto anio = rp::_resolver_periodo(con, 1, corte, std::string("YTD"));
        const auto mes = rp::_resolver_periodo(con, 1, corte, rp::periodo_en_curso(con, 1, corte));
        EXPECT_LE(*anio.gestiones_desde, *mes.gestiones_desde);
        EXPECT_GE(*anio.gestiones_hasta, *mes.gestiones_hasta);
    }
    // OBJETIVOS says the month was confirmed, and its header names the day its sales reach.
    const auto o = obj::consultar(core::database::DB_PATH(), 1, "2027-03");
    EXPECT_EQ(o.empresa.ritmo.motivo, "Mes cerrado (confirmado en PRONÓSTICO); ventas cargadas hasta el 11/03/2027.");
    EXPECT_EQ(o.corte, "2027-03-11");
}

}  // namespace
