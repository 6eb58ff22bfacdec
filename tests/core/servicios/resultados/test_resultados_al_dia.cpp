// A history kept current, worked as a distributor works it, through the real
// import, analysis and follow-up writer with the program's clock set: the
// history loaded on the 3rd of December, each month's sales on the 3rd of the
// month after, a seller taking cases on the 10th and closing two on the 20th.
// At every load each management shows the day it was recorded, each month
// counts the managements made in it, and no sale made before a management is
// credited to it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

// Up to eight open RECUPERAR cases of the newest run that nobody worked yet,
// of clients the team manages: (opportunity, seller, key).
std::vector<std::tuple<std::int64_t, std::string, std::string>> casos_sin_trabajar() {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, c.vendedor, o.clave_oportunidad, c.razon_social FROM oportunidades o "
                        "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' AND "
                        "o.producto_id_orbel IS NULL AND o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM "
                        "ejecuciones_orbel) AND TRIM(COALESCE(c.vendedor,''))<>'' AND o.clave_oportunidad NOT IN "
                        "(SELECT p.clave_oportunidad FROM seguimiento s JOIN oportunidades p ON "
                        "p.oportunidad_id=s.oportunidad_id) ORDER BY o.oportunidad_id");
    std::vector<std::tuple<std::int64_t, std::string, std::string>> r;
    while (s.executeStep() && r.size() < 8)
        if (core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(3).getString()}))
            r.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString(), s.getColumn(2).getString());
    return r;
}

// Up to `n` of those cases taken by their sellers now ("EN_GESTION").
std::vector<std::tuple<std::int64_t, std::string, std::string>> tomar_casos(std::size_t n) {
    auto casos = casos_sin_trabajar();
    casos.resize(std::min(casos.size(), n));
    for (const auto& [id, vendedor, clave] : casos)
        core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, id, vendedor, "EN_GESTION",
                                                                               "Llamada al cliente");
    return casos;
}

// OPERACIÓN's model of one month.
op::ModeloOperacion operacion_del_mes(Fecha primero) {
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{pf::texto_iso(primero)};
    o.periodo_fin = pf::Valor{pf::texto_iso(pf::fin_de_mes(primero))};
    return op::analizar_resultados_principal(o);
}

TEST(ResultadosAlDia, CadaGestionEnSuDiaYSinCreditoPorVentasAnteriores) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("al_dia");
    const auto generado = pruebas::escribir_historial(carpeta, 7, 6000, 60, 40, 3, 15, Fecha(2027, 2, 28));
    const auto partes = pruebas::partir_por_meses(generado, {"12/2026", "01/2027", "02/2027"});
    // The first day of the month each part is loaded in.
    const Fecha meses[] = {Fecha(2026, 12, 1), Fecha(2027, 1, 1), Fecha(2027, 2, 1), Fecha(2027, 3, 1)};
    std::map<std::string, Fecha> gestionada_el;       // key -> the day its case was taken
    std::map<Fecha, std::int64_t> gestiones_del_mes;  // first day of a month -> managements made in it
    std::int64_t acreditadas = 0, ventas_anteriores = 0;
    pruebas::RelojFijo reloj(meses[0] + 2, 9);
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        const Fecha mes = meses[n];
        pruebas::fijar_hoy(mes + 2, 9);
        const auto r = orq::analizar_carga_post_commit(1, importar(partes[n]).carga_id);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        ASSERT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;

        if (n > 0) {
            pruebas::fijar_hoy(mes + 2, 12);
            // Each management on its own day, by the impact evaluation.
            const auto equipo = core::servicios::equipo_gerencial::oportunidades_supervision(1);
            std::size_t vistos = 0;
            for (const auto& c : rv::analizar_resultados(1, equipo.supervision).casos) {
                const auto it = gestionada_el.find(rv::_txt(c->fila["clave_oportunidad"]));
                if (it == gestionada_el.end()) continue;
                ++vistos;
                EXPECT_EQ(c->resultado_v2.dia(), pf::texto_iso(it->second)) << it->first;
                EXPECT_EQ(c->resultado_v2.dia(), c->resultado_v2.fecha_inicio) << it->first;
            }
            EXPECT_EQ(vistos, gestionada_el.size());
            // Each month counts the managements made in it, at every later load.
            for (const auto& [primero, k] : gestiones_del_mes) {
                SCOPED_TRACE(pf::clave_mes(primero));
                const auto m = operacion_del_mes(primero);
                EXPECT_EQ(m.gestion.gestiones_reales, k);
                for (const auto& f : m.cambio_periodo.detalle)
                    if (f.origen == op::CON_GESTION && f.fecha_gestion && f.fecha_resultado)
                        EXPECT_LE(*f.fecha_gestion, *f.fecha_resultado) << f.cliente;
            }
            // The stored rows: a result credited to a management came on or
            // after its day; a sale of a managed client made before the
            // management is no one's.
            SQLite::Database con = abrir();
            SQLite::Statement s(con,
                                "SELECT clave_oportunidad, gestion_previa, date(fecha_evento_resultado), "
                                "date(fecha_evidencia), date(fecha_primera_gestion) FROM evolucion_oportunidades "
                                "WHERE carga_id=? AND venta_evidencia_id IS NOT NULL");
            s.bind(1, static_cast<int64_t>(*r.carga_id));
            while (s.executeStep()) {
                const std::string clave = s.getColumn(0).getString();
                if (s.getColumn(1).getInt() == 1) {
                    ++acreditadas;
                    EXPECT_GE(s.getColumn(2).getString(), s.getColumn(4).getString()) << clave;
                }
                const auto it = gestionada_el.find(clave);
                if (it != gestionada_el.end() && s.getColumn(3).getString() < pf::texto_iso(it->second)) {
                    ++ventas_anteriores;
                    EXPECT_EQ(s.getColumn(1).getInt(), 0) << clave;
                }
            }
        }
        if (n + 1 == partes.size()) break;

        // The month after the load: cases taken on the 10th, two closed on the 20th.
        pruebas::fijar_hoy(mes + 9, 10);
        const auto casos = casos_sin_trabajar();
        ASSERT_FALSE(casos.empty());
        for (const auto& [id, vendedor, clave] : casos) {
            core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, id, vendedor, "EN_GESTION",
                                                                                   "Llamada al cliente");
            gestionada_el.emplace(clave, mes + 9);
            ++gestiones_del_mes[mes];
        }
        pruebas::fijar_hoy(mes + 19, 11);
        for (std::size_t i = 0; i < 2 && i < casos.size(); ++i)
            core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(
                1, std::get<0>(casos[i]), std::get<1>(casos[i]), "HECHO", "Pedido confirmado");
    }
    // The history holds both: results credited after their management and
    // sales that came before one.
    EXPECT_GT(acreditadas, 0);
    EXPECT_GT(ventas_anteriores, 0);
}

// Cases taken on December 29th, after December's last sale (about the 20th)
// and before its load on January 3rd: that load brings December's sales only
// to a day well short of its end, so the month is over and loaded in part, its
// sales read to the cut; the month of the cut still counts the cases, on their
// own day, and credits them no sale.
TEST(ResultadosAlDia, UnMesCerradoCuentaLasGestionesTrasSuUltimaVenta) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("tras_la_ultima_venta");
    const auto generado = pruebas::escribir_historial(carpeta, 7, 6000, 60, 40, 3, 15, Fecha(2026, 12, 20));
    const auto partes = pruebas::partir_por_meses(generado, {"12/2026"});
    pruebas::RelojFijo reloj(Fecha(2026, 12, 3), 9);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(partes[0]).carga_id).estado, "COMPLETADO");
    pruebas::fijar_hoy(Fecha(2026, 12, 29), 10);
    const auto casos = tomar_casos(3);
    ASSERT_FALSE(casos.empty());
    pruebas::fijar_hoy(Fecha(2027, 1, 3), 9);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(partes[1]).carga_id).estado, "COMPLETADO");

    pruebas::fijar_hoy(Fecha(2027, 1, 3), 12);
    const auto m = op::analizar_resultados_principal({});
    EXPECT_EQ(m.periodo.mes, "2026-12");
    EXPECT_EQ(m.periodo.fin, m.corte);
    EXPECT_EQ(m.cobertura_periodo.estado, "PARCIAL");
    EXPECT_EQ(m.periodo.gestiones_hasta, "2026-12-31");
    EXPECT_EQ(m.gestion.gestiones_reales, static_cast<std::int64_t>(casos.size()));
    // No sale is theirs: each reads "aún en evaluación", one row per case.
    std::int64_t en_evaluacion = 0;
    for (const auto& f : m.cambio_periodo.detalle)
        if (f.origen == op::CON_GESTION) {
            EXPECT_EQ(f.tipo_cambio, "EVALUACION") << f.cliente;
            ++en_evaluacion;
        }
    EXPECT_EQ(en_evaluacion, static_cast<std::int64_t>(casos.size()));
    // November, which holds none of them, counts none.
    EXPECT_EQ(operacion_del_mes(Fecha(2026, 11, 1)).gestion.gestiones_reales, 0);
}

// A generated history whose sales end on `fin`, loaded and analysed on
// `carga` at 9:00, up to `n` cases taken on `toma` at 10:00, the clock then
// set to `lectura` at noon: how many cases were taken (0 when the load failed).
std::int64_t historia_con_casos(const char* nombre, Fecha fin, Fecha carga, Fecha toma, std::size_t n, Fecha lectura) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(nombre);
    const auto generado = pruebas::escribir_historial(carpeta, 7, 6000, 60, 40, 3, 15, fin);
    pruebas::fijar_hoy(carga, 9);
    if (orq::analizar_carga_post_commit(1, importar(generado).carga_id).estado != "COMPLETADO") return 0;
    pruebas::fijar_hoy(toma, 10);
    const auto casos = static_cast<std::int64_t>(tomar_casos(n).size());
    pruebas::fijar_hoy(lectura, 12);
    return casos;
}

// A history cut about December 13th and loaded on the 14th, cases taken on the
// 16th, read on the 20th: on current data and as a past export (the same days
// of 2019). The cut's quarter and year count the managements their month
// counts, never fewer; on current data no reader names a day past today, and
// the last 30 days of managements are the 30 days to today (on a past export,
// to the day after its cut, where today's managements fall).
TEST(ResultadosAlDia, UnAnioNuncaTieneMenosGestionesQueSuMes) {
    for (const bool al_dia : {true, false}) {
        SCOPED_TRACE(al_dia ? "al día" : "exportación pasada");
        const int anio = al_dia ? 2026 : 2019;
        // The generated history's last sale falls on or a day or two before the 13th.
        pruebas::RelojFijo reloj(Fecha(2026, 12, 14), 9);
        const auto n = historia_con_casos(al_dia ? "anio_al_dia" : "anio_pasado", Fecha(anio, 12, 13),
                                          Fecha(2026, 12, 14), Fecha(2026, 12, 16), 3, Fecha(2026, 12, 20));
        ASSERT_GT(n, 0);
        const auto leer = [](const char* codigo) {
            return op::analizar_resultados_principal({.periodo_codigo = std::string(codigo)});
        };
        const auto mes = leer("MES_CORTE");
        const std::string ultimo = al_dia ? "2026-12-20" : "2019-12-31";
        EXPECT_EQ(mes.gestion.gestiones_reales, n);
        EXPECT_EQ(mes.periodo.gestiones_hasta, ultimo);
        for (const char* codigo : {"TRIMESTRE_CORTE", "YTD"}) {
            SCOPED_TRACE(codigo);
            const auto m = leer(codigo);
            EXPECT_EQ(m.gestion.gestiones_reales, n);
            EXPECT_EQ(m.periodo.gestiones_hasta, ultimo);
        }
        // The last 30 days: its sales to the cut; its managements the 30
        // days to the day they fall on today: the clock's on current data,
        // the day after the cut on a past export.
        const auto treinta = leer("ULTIMOS_30");
        EXPECT_EQ(treinta.periodo.fin, mes.corte);
        ASSERT_TRUE(mes.corte);
        const Fecha corte = *pf::fecha_desde_iso(*mes.corte);
        const std::string desde = al_dia ? "2026-11-21" : pf::texto_iso(corte - 28);
        EXPECT_EQ(treinta.periodo.gestiones_desde, desde);
        EXPECT_EQ(treinta.periodo.gestiones_hasta, al_dia ? "2026-12-20" : pf::texto_iso(corte + 1));
        EXPECT_EQ(treinta.gestion.gestiones_reales, n);
        const auto resumen = core::servicios::resumen::leer_resumen(std::string("mes"));
        EXPECT_EQ(resumen.gestiones_hasta, ultimo);
        const auto resumen_30 = core::servicios::resumen::leer_resumen(std::int64_t{30});
        EXPECT_EQ(resumen_30.gestiones_desde, desde);
    }
}

// A history to October 31st loaded on November 3rd, cases taken on the 5th,
// read on the 10th: every period that reaches the cut counts the
// managements to the same day, the quarter and RESUMEN's month, quarter and
// year as the year to date does, each naming its managements' span. On
// current data October, over, holds none of them; on a past export they fall
// on the day after its cut, which every such period reaches.
TEST(ResultadosAlDia, UnTrimestreCuentaLasGestionesQueCuentaSuAnio) {
    for (const bool al_dia : {true, false}) {
        SCOPED_TRACE(al_dia ? "al día" : "exportación pasada");
        const int anio = al_dia ? 2026 : 2019;
        pruebas::RelojFijo reloj(Fecha(2026, 11, 3), 9);
        const auto n = historia_con_casos(al_dia ? "trimestre_al_dia" : "trimestre_pasado", Fecha(anio, 10, 31),
                                          Fecha(2026, 11, 3), Fecha(2026, 11, 5), 2, Fecha(2026, 11, 10));
        ASSERT_GT(n, 0);
        const std::string hasta = al_dia ? "2026-11-10" : pf::texto_iso(Fecha(anio, 11, 1));
        const struct {
            const char* periodo;
            std::int64_t gestiones;
            std::string gestiones_hasta;
        } casos[] = {
            {"MES_CORTE", al_dia ? 0 : n, al_dia ? "2026-10-31" : hasta},
            {"TRIMESTRE_CORTE", n, hasta},
            {"YTD", n, hasta},
            {"ULTIMOS_30", n, hasta},
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.periodo);
            const auto m = op::analizar_resultados_principal({.periodo_codigo = std::string(c.periodo)});
            EXPECT_EQ(m.gestion.gestiones_reales, c.gestiones);
            EXPECT_EQ(m.periodo.gestiones_hasta.value_or(m.periodo.fin.value_or("")), c.gestiones_hasta);
        }
        // RESUMEN's month, quarter and year, and its last 90 days.
        const struct {
            core::servicios::resumen::Dias dias;
            std::int64_t gestiones;
        } resumenes[] = {
            {std::string("mes"), al_dia ? 0 : n},
            {std::string("trimestre"), n},
            {std::string("anio"), n},
            {std::int64_t{90}, n},
        };
        for (const auto& c : resumenes) {
            const auto r = core::servicios::resumen::leer_resumen(c.dias);
            SCOPED_TRACE(r.inicio.value_or("—"));
            ASSERT_TRUE(r.actividad);
            EXPECT_EQ(r.actividad->gestiones, c.gestiones);
            EXPECT_EQ(r.gestiones_hasta.value_or(r.fin.value_or("")), c.gestiones ? hasta : "2026-10-31");
        }
    }
}

}  // namespace
