// A generated history loaded in two files (a year, then one more month), each
// analysed with the engines' real run persistence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/conteo_carga.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace pf = core::plataforma;
namespace es = core::servicios::evolucion_seguimiento_v1;
namespace cc = core::servicios::conteo_carga;
using namespace pruebas::importacion;

TEST(AnalisisPostCargaHistorial, DosCargasAnalizadasConLosMotores) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("historial");
    const auto generado = pruebas::escribir_historial(carpeta, 7, 4000, 60, 80, 3, 13, pf::Fecha(2024, 7, 31));
    const auto [historial, julio] = pruebas::partir(generado, "07/2024");

    const auto primera = importar(historial);
    std::vector<std::string> pasos;
    const auto r1 =
        orq::analizar_carga_post_commit(1, primera.carga_id, [&](const std::string& p) { pasos.push_back(p); });
    ASSERT_EQ(r1.estado, "COMPLETADO") << r1.error;
    EXPECT_EQ(pasos.size(), 6u);
    EXPECT_FALSE(r1.ejecucion_antes_id);
    EXPECT_EQ(pf::texto_iso(*r1.corte_despues), texto("SELECT substr(fecha_corte_datos,1,10) FROM ejecuciones_orbel"));
    EXPECT_LE(*r1.corte_despues, pf::Fecha(2024, 6, 30));
    // Every key of the first run is new, but a walk-in label's, which is no alert.
    std::int64_t ops1 = 0;
    {
        SQLite::Database con = abrir();
        SQLite::Statement s(con,
                            "SELECT c.razon_social FROM oportunidades o JOIN clientes c ON "
                            "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=" +
                                std::to_string(*r1.ejecucion_despues_id));
        while (s.executeStep())
            ops1 +=
                core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(0).getString()});
    }
    EXPECT_GT(ops1, 0);
    EXPECT_EQ(r1.nuevas_alertas, ops1);
    EXPECT_EQ(r1.oportunidades_afectadas, 0);  // no run before the first load: no case to evaluate

    const auto segunda = importar(julio);
    const auto r2 = orq::analizar_carga_post_commit(1, segunda.carga_id);
    ASSERT_EQ(r2.estado, "COMPLETADO") << r2.error;
    EXPECT_EQ(r2.ejecucion_antes_id, r1.ejecucion_despues_id);
    EXPECT_GT(*r2.corte_despues, pf::Fecha(2024, 7, 1));
    // The cases the load touched, as its rows say, each in one class.
    EXPECT_GT(r2.oportunidades_afectadas, 0);
    EXPECT_EQ(r2.oportunidades_afectadas,
              contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE impactado_carga=1 AND carga_id=" +
                     std::to_string(segunda.carga_id)));
    EXPECT_EQ(r2.cubiertas + r2.mejoras_parciales + r2.empeoraron + r2.siguen_pendientes + r2.sin_cambio,
              r2.oportunidades_afectadas);
    EXPECT_GT(r2.cubiertas + r2.mejoras_parciales, 0);
    // No person closed a case: every key the evaluation reads as recovered is
    // closed, and only those; each closure rests on a sale of this load.
    EXPECT_EQ(r2.cierres_automaticos, r2.cubiertas);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM seguimiento s JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id "
                     "JOIN evolucion_oportunidades e ON e.clave_oportunidad=o.clave_oportunidad AND e.carga_id=" +
                     std::to_string(segunda.carga_id) +
                     " WHERE s.usuario='TORVANE (AUTOMÁTICO)' AND "
                     "e.evolucion_comercial<>'RECUPERADO'"),
              0);
    EXPECT_EQ(r2.cierres_automaticos,
              contar("SELECT COUNT(*) FROM seguimiento_detalles d JOIN ventas v ON v.venta_id=d.venta_id WHERE "
                     "d.origen='VENTA_IMPORTADA' AND v.carga_id=" +
                     std::to_string(segunda.carga_id)));
    EXPECT_EQ(texto("SELECT group_concat(DISTINCT estado_analisis) FROM analisis_cargas"), "COMPLETADO");
}

// The portfolio stored with a load's run reuses the purchase days the run
// read, unless the lines or the bonus classes changed in between: then the
// days are read again and the stored states are those of the store as it is.
TEST(AnalisisPostCargaHistorial, CarteraDeLaEjecucionSeLeeDeNuevoSiLasVentasCambiaron) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("historial_cartera");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 3000, 40, 60, 2, 13, pf::Fecha(2024, 7, 31));
    const auto [historial, julio] = pruebas::partir(generado, "07/2024");
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(historial).carga_id).estado, "COMPLETADO");
    const auto segunda = importar(julio);

    // Each client's stored state and purchase days for a run, and as the store gives them now.
    const auto guardada = [](std::int64_t ejecucion) {
        return texto(
            "SELECT group_concat(cliente_id_orbel || ':' || estado_cartera || ':' || compras_validas, ' ') "
            "FROM (SELECT * FROM estado_cartera_ejecucion WHERE ejecucion_id=" +
            std::to_string(ejecucion) + " ORDER BY cliente_id_orbel)");
    };
    const auto actual = [](const std::string& corte) {
        SQLite::Database con = abrir();
        const auto r = core::servicios::estado_cartera_v1::clasificar_cartera(con, 1, corte, std::nullopt, false);
        std::string t;
        for (const auto& f : r.filas)
            t += (t.empty() ? "" : " ") + std::to_string(f.cliente_id_orbel) + ":" + f.estado_cartera + ":" +
                 std::to_string(f.compras_validas);
        return t;
    };

    // Between the run and the comparison another writer marks every line of
    // the latest real purchase day of one client as a possible bonus.
    std::string antes_del_cambio;
    const auto persistir = [&](std::int64_t empresa, std::optional<std::string> corte) {
        auto r = orq::persistencia_predeterminada()(empresa, std::move(corte));
        antes_del_cambio = actual(r.fecha_corte);
        SQLite::Database con = abrir();
        con.exec(
            "INSERT INTO ventas_clasificacion_comercial (venta_id, empresa_id, carga_id, clasificacion) "
            "SELECT v.venta_id, v.empresa_id, v.carga_id, 'POSIBLE_BONIFICACION' FROM ventas v "
            "WHERE v.cliente_id_orbel = (SELECT MIN(cliente_id_orbel) FROM ventas WHERE tratamiento_movimiento='VENTA') "
            "AND date(v.fecha) = (SELECT MAX(date(fecha)) FROM ventas WHERE cliente_id_orbel = v.cliente_id_orbel "
            "AND tratamiento_movimiento='VENTA' AND date(fecha) <= '" +
            r.fecha_corte.substr(0, 10) + "')");
        return r;
    };
    const auto r = orq::analizar_carga_post_commit(1, segunda.carga_id, {}, persistir);
    ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
    const std::string despues_del_cambio = actual(pf::texto_iso(*r.corte_despues));
    ASSERT_NE(antes_del_cambio, despues_del_cambio);  // the change shows in the portfolio
    EXPECT_EQ(guardada(*r.ejecucion_despues_id), despues_del_cambio);

    // Without a change, the stored portfolio is the store's at the run's cut.
    const auto tercera = orq::recalcular_baseline(1);
    ASSERT_EQ(tercera.estado, "COMPLETADO") << tercera.error;
    EXPECT_EQ(guardada(*tercera.ejecucion_id), actual(pf::texto_iso(*tercera.fecha_corte)));
}

// Every counter of a load's header against a count of the load's rows, and
// an untouched evaluated case is always unchanged.
void contadores_cuadran(std::int64_t carga) {
    const std::string c = std::to_string(carga);
    const std::string evaluada = "carga_id=" + c + " AND evolucion_comercial<>'NUEVA_ALERTA'";
    const std::string tocada = evaluada + " AND impactado_carga=1";
    const std::string venta_sin_gestion = tocada + " AND venta_cliente_carga>0 AND gestion_previa=0";
    const std::vector<std::pair<const char*, std::string>> casos{
        {"nuevas_alertas", "carga_id=" + c + " AND evolucion_comercial='NUEVA_ALERTA'"},
        {"oportunidades_base", evaluada},
        {"oportunidades_afectadas", tocada},
        {"cubiertas", tocada + " AND evolucion_comercial='RECUPERADO'"},
        {"mejoras_parciales", tocada + " AND evolucion_comercial='RECUPERACION_PARCIAL'"},
        {"deteriorados", tocada + " AND evolucion_comercial='EMPEORO'"},
        {"siguen_pendientes", tocada + " AND evolucion_comercial='SIGUE_PENDIENTE'"},
        {"sin_cambio", tocada + " AND evolucion_comercial='SIN_CAMBIO'"},
        {"sin_cambio_impactado", tocada + " AND evolucion_comercial='SIN_CAMBIO'"},
        {"casos_con_cambio_comercial",
         tocada + " AND evolucion_comercial IN ('RECUPERADO','RECUPERACION_PARCIAL','EMPEORO')"},
        {"casos_con_venta_carga", tocada + " AND venta_cliente_carga>0"},
        {"ventas_sin_gestion", venta_sin_gestion},
        {"recuperados_con_gestion", tocada + " AND evolucion_comercial='RECUPERADO' AND gestion_previa=1"},
        {"recuperados_sin_gestion", tocada + " AND evolucion_comercial='RECUPERADO' AND gestion_previa=0"},
        {"parciales_con_gestion", tocada + " AND evolucion_comercial='RECUPERACION_PARCIAL' AND gestion_previa=1"},
        {"parciales_sin_gestion", tocada + " AND evolucion_comercial='RECUPERACION_PARCIAL' AND gestion_previa=0"},
    };
    for (const auto& [columna, condicion] : casos)
        EXPECT_EQ(contar(std::string("SELECT ") + columna + " FROM analisis_cargas WHERE carga_id=" + c),
                  contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE " + condicion))
            << "carga " << c << ": " << columna;
    EXPECT_EQ(
        contar("SELECT clientes_venta_sin_gestion FROM analisis_cargas WHERE carga_id=" + c),
        contar("SELECT COUNT(DISTINCT cliente_id_orbel) FROM evolucion_oportunidades WHERE " + venta_sin_gestion));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE " + evaluada +
                     " AND impactado_carga=0 AND evolucion_comercial<>'SIN_CAMBIO'"),
              0);
}

// The keys of a run, in text order.
// The keys of a run of manageable clients (a walk-in label's new key is no
// alert), less those of run `sin_las_de`, in text order.
std::string claves_de(const std::string& ejecucion, const std::string& sin_las_de = "") {
    std::vector<std::string> claves;
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT o.clave_oportunidad, c.razon_social FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=" +
                            ejecucion +
                            (sin_las_de.empty() ? ""
                                                : " AND o.clave_oportunidad NOT IN (SELECT clave_oportunidad FROM "
                                                  "oportunidades WHERE ejecucion_id=" +
                                                      sin_las_de + ")"));
    while (s.executeStep())
        if (core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(1).getString()}))
            claves.push_back(s.getColumn(0).getString());
    std::sort(claves.begin(), claves.end());
    std::string r;
    for (const auto& k : claves) r += (r.empty() ? "" : " ") + k;
    return r;
}

// The keys of a run a load evaluates, in text order: those of manageable
// clients (a walk-in label's opportunity is no case).
std::string claves_evaluadas_de(const std::string& ejecucion) {
    std::vector<std::string> claves;
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT o.clave_oportunidad, c.razon_social FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=" +
                            ejecucion);
    while (s.executeStep())
        if (core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(1).getString()}))
            claves.push_back(s.getColumn(0).getString());
    std::sort(claves.begin(), claves.end());
    std::string r;
    for (const auto& k : claves) r += (r.empty() ? "" : " ") + k;
    return r;
}

// Three loads of a past-dated history: the first stores every key of its run
// as a new alert; each later one evaluates the keys of the run before and
// stores the keys new to its run as new alerts; every header counter is a
// count of the load's rows, and every reader names the same evaluated and
// touched cases.
TEST(AnalisisPostCargaHistorial, CadaCargaGuardaSusAlertasNuevasYSusContadoresSonSusFilas) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("historial_alertas");
    const auto generado = pruebas::escribir_historial(carpeta, 5, 3000, 50, 60, 2, 13, pf::Fecha(2024, 7, 31));
    const auto partes = pruebas::partir_por_meses(generado, {"06/2024", "07/2024"});

    std::vector<orq::ResultadoAnalisis> r;
    std::int64_t nuevas_tras_la_primera = 0;
    for (const auto& parte : partes) {
        const auto carga = importar(parte).carga_id;
        r.push_back(orq::analizar_carga_post_commit(1, carga));
        const auto& a = r.back();
        ASSERT_EQ(a.estado, "COMPLETADO") << a.error;
        ASSERT_TRUE(a.error_evaluacion.empty()) << a.error_evaluacion;
        const std::string c = std::to_string(carga), despues = std::to_string(*a.ejecucion_despues_id);
        const std::string antes = a.ejecucion_antes_id ? std::to_string(*a.ejecucion_antes_id) : "";
        // The new alerts are the keys of the run after the load that the run before lacked.
        const std::string nuevas = antes.empty() ? claves_de(despues) : claves_de(despues, antes);
        EXPECT_EQ(texto("SELECT group_concat(clave_oportunidad, ' ') FROM (SELECT clave_oportunidad FROM "
                        "evolucion_oportunidades WHERE evolucion_comercial='NUEVA_ALERTA' AND carga_id=" +
                        c + " ORDER BY clave_oportunidad)"),
                  nuevas);
        EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE evolucion_comercial='NUEVA_ALERTA' AND "
                         "carga_id=" +
                         c +
                         " AND (metrica_codigo<>'EVOLUCION_PRINCIPAL' OR motivo<>'Nueva oportunidad "
                         "detectada después del recalculo de la carga.' OR oportunidad_despues_id IS NULL OR "
                         "oportunidad_antes_id IS NOT NULL)"),
                  0);
        // The evaluated cases are the keys of the run before of manageable clients, no more.
        EXPECT_EQ(texto("SELECT group_concat(clave_oportunidad, ' ') FROM (SELECT clave_oportunidad FROM "
                        "evolucion_oportunidades WHERE evolucion_comercial<>'NUEVA_ALERTA' AND carga_id=" +
                        c + " ORDER BY clave_oportunidad)"),
                  antes.empty() ? texto("SELECT NULL") : claves_evaluadas_de(antes));
        EXPECT_EQ(a.nuevas_alertas, contar("SELECT nuevas_alertas FROM analisis_cargas WHERE carga_id=" + c));
        EXPECT_EQ(a.oportunidades_base, contar("SELECT oportunidades_base FROM analisis_cargas WHERE carga_id=" + c));
        contadores_cuadran(carga);
        if (r.size() > 1) nuevas_tras_la_primera += a.nuevas_alertas;
    }
    EXPECT_GT(r[0].nuevas_alertas, 0);
    EXPECT_EQ(r[0].oportunidades_base, 0);
    EXPECT_GT(r[2].oportunidades_base, 0);
    EXPECT_GT(r[2].oportunidades_afectadas, 0);
    EXPECT_GT(nuevas_tras_la_primera, 0);

    // The changes panel's reader names the latest load's evaluated cases, its
    // cuts as the analysis did; the month's summary, the touched ones (a
    // monthly load's results all fall in its month).
    const auto detalle = es::detalle_ultima_carga(core::database::DB_PATH(), 1);
    EXPECT_EQ(static_cast<std::int64_t>(detalle.rows.size()), r[2].oportunidades_base);
    EXPECT_EQ(detalle.corte_antes, r[2].corte_antes);
    EXPECT_EQ(detalle.corte_despues, r[2].corte_despues);
    const auto mes = es::resumen_periodo(core::database::DB_PATH(), pf::clave_mes(*r[2].corte_despues), 1);
    EXPECT_EQ(mes.cargas, 1);
    EXPECT_EQ(mes.casos_evaluados, r[2].oportunidades_base);  // the load's evaluated cases
    EXPECT_EQ(mes.casos_tocados_carga, r[2].oportunidades_afectadas);
    EXPECT_TRUE(mes.cuadra);

    // Evaluating the latest load again replaces only the rows of the keys it
    // evaluates: its new alerts stay, and the counters still are its rows.
    const std::int64_t ultima = *r[2].carga_id;
    const auto otra = es::analizar_carga(core::database::DB_PATH(), ultima);
    EXPECT_EQ(otra.nuevas_alertas, r[2].nuevas_alertas);
    EXPECT_EQ(otra.oportunidades_base, r[2].oportunidades_base);
    contadores_cuadran(ultima);

    // The evaluation, the month's summary and the changes panel count the
    // load's cases through one rule: the same rows give the same numbers,
    // the cases the load left untouched among the evaluated ones only (the
    // month's summary reads the touched ones).
    cc::ConteoCarga panel;
    for (const auto& f : es::detalle_ultima_carga(core::database::DB_PATH(), 1).rows) panel.sumar(cc::caso_de_fila(f));
    const auto del_mes = es::resumen_periodo(core::database::DB_PATH(), pf::clave_mes(otra.corte_despues), 1);
    ASSERT_GT(panel.evaluados, panel.tocados);
    EXPECT_TRUE(del_mes.cuadra);
    struct Cifra {
        const char* nombre;
        std::int64_t evaluacion, mes, panel;
    };
    EXPECT_EQ(panel.evaluados, otra.casos_evaluados);
    const Cifra cifras[] = {
        {"tocados", otra.oportunidades_afectadas, del_mes.casos_tocados_carga, panel.tocados},
        {"recuperados", otra.recuperados, del_mes.recuperados, panel.recuperados},
        {"parciales", otra.recuperaciones_parciales, del_mes.recuperaciones_parciales, panel.recuperaciones_parciales},
        {"empeoraron", otra.empeoraron, del_mes.empeoraron, panel.empeoraron},
        {"pendientes", otra.siguen_pendientes, del_mes.siguen_pendientes, panel.siguen_pendientes},
        {"sin cambio", otra.sin_cambio, del_mes.sin_cambio, panel.sin_cambio},
        {"con cambio", otra.casos_con_cambio_comercial, del_mes.casos_con_cambio_comercial,
         panel.con_cambio_comercial()},
        {"venta sin gestión", otra.casos_venta_sin_gestion, del_mes.casos_venta_sin_gestion, panel.ventas_sin_gestion},
        {"clientes sin gestión", otra.clientes_venta_sin_gestion, del_mes.clientes_venta_sin_gestion,
         static_cast<std::int64_t>(panel.clientes_venta_sin_gestion.size())},
        {"recuperados con gestión", otra.recuperados_con_gestion, del_mes.recuperados_con_gestion,
         panel.recuperados_con_gestion},
        {"recuperados sin gestión", otra.recuperados_sin_gestion, del_mes.recuperados_sin_gestion,
         panel.recuperados_sin_gestion},
    };
    for (const auto& c : cifras) {
        EXPECT_EQ(c.mes, c.evaluacion) << c.nombre;
        EXPECT_EQ(c.panel, c.evaluacion) << c.nombre;
    }
}

}  // namespace
