// The per-load evolution evaluator: one opportunity per branch, the load run
// with its errors and re-runs, and a second import end to end beside the
// post-import analysis.
#include <gtest/gtest.h>

#include "core/database.hpp"
#include "core/importador_soporte.hpp"
#include "core/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/seguimiento/evolucion_seguimiento_v1_bloques.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_v1.hpp"
#include "core/servicios/orquestador_prueba.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace es = core::servicios::evolucion_seguimiento_v1;
namespace pf = core::plataforma;
using namespace es::detalle;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;

Valor t(const std::string& s) { return Valor{s}; }
// Taking std::int64_t widens a plain literal such as n(1) before it is stored, so ids and counts
// in the expected values share one held type.
Valor n(std::int64_t v) { return Valor{v}; }

// History load (May) and the load under evaluation (June); cuts 31 May and 30 June.
struct Escenario : Almacen {
    std::int64_t historia = 0, junio = 0;
    // Both loads exist before any sale is added. The id the base class started with is kept as the
    // history load, and carga_id is put back to it after June is created, so a test that doesn't
    // call en() starts on the history side.
    Escenario() {
        for (std::int64_t c = 2; c <= 12; ++c) cliente(c, "CLIENTE " + std::to_string(c));
        producto(2, "DOS");
        producto(3, "TRES");
        historia = carga_id;
        junio = carga("junio.csv", "COMPLETADA", "2024-07-01");
        carga_id = historia;
    }
    // Chooses the load for the sales that follow. The choice stays until the next call, so a test
    // that fills both months has to switch explicitly.
    void en(std::int64_t carga) { carga_id = carga; }
    // Builds the opportunity in memory and stores nothing, so the evaluator sees just these fields
    // plus the sales in the database. Client 2 gives id 102 and key "2::K". Leaving the reference
    // at 0.0 stands for a client with no habitual level, and the default detection date falls on
    // the earlier cut.
    static Registro op(std::int64_t cliente, const char* familia, const char* detector, Valor producto = {},
                       double referencia = 0.0, const char* deteccion = "2024-05-31 10:00:00") {
        return Registro{{"oportunidad_id", n(100 + cliente)}, {"clave_oportunidad", t(std::to_string(cliente) + "::K")},
                        {"empresa_id", n(1)}, {"cliente_id_orbel", n(cliente)}, {"producto_id_orbel", producto},
                        {"familia", t(familia)}, {"detector", t(detector)}, {"descripcion", t("")},
                        {"importe_referencia", Valor{referencia}}, {"fecha_deteccion", t(deteccion)}};
    }
    // A new Lector is made for each call, so nothing read for one case carries over to the next.
    // The two dates are the cuts before and after the load, 30 days apart, and the day counts and
    // 30-day figures below depend on them.
    Evaluacion evaluar(const Registro& o) {
        Lector l(con);
        return _evaluation_for_opportunity(l, o, junio, 0, Fecha(2024, 5, 31), Fecha(2024, 6, 30));
    }
};

// Each branch gets its own client, so a sale added for one case cannot change another. Client 9
// has no sales on purpose and serves the cases without activity.
TEST(EvolucionEvaluacion, UnCasoPorRama) {
    Escenario a;
    a.en(a.junio);
    // The id is kept because the evaluation must point at this very sale as its evidence.
    const auto v_cross = a.linea({.cliente = 2, .producto = 2, .fecha = "2024-06-10", .venta_neta = 40.0});
    a.linea({.cliente = 3, .producto = 3, .fecha = "2024-06-10", .venta_neta = 40.0});
    a.linea({.cliente = 4, .producto = 2, .fecha = "2024-06-12", .venta_neta = 80.0});
    a.linea({.cliente = 5, .producto = 3, .fecha = "2024-06-12", .venta_neta = 30.0});
    // Client 6 sells 100 in May and 150 in June. The May sale is older than 30 days at the June
    // cut, so the figure after the load is 150 and not 250.
    a.linea({.cliente = 6, .fecha = "2024-06-20", .venta_neta = 150.0});
    // June adds a margin of 100 - 60 = 40 to the May margin of 100 - 150 = -50. Over 90 days both
    // sales count, which leaves -10.
    a.linea({.cliente = 7, .producto = 2, .fecha = "2024-06-15", .venta_neta = 100.0, .costo_total = 60.0});
    a.linea({.cliente = 8, .fecha = "2024-06-05", .venta_neta = 25.0});
    a.linea({.cliente = 10, .fecha = "2024-06-25", .venta_neta = 10.0});
    // From here the sales belong to the history load; without this switch the May figures would be
    // filed under June.
    a.en(a.historia);
    a.linea({.cliente = 6, .fecha = "2024-05-15", .venta_neta = 100.0});
    a.linea({.cliente = 7, .producto = 2, .fecha = "2024-05-15", .venta_neta = 100.0, .costo_total = 150.0});
    a.linea({.cliente = 10, .fecha = "2024-05-20", .venta_neta = 100.0});

    auto e = a.evaluar(Escenario::op(2, "CRECER", "Cross-sell", n(2)));
    EXPECT_EQ(e.incidence, "CROSS_SELL");
    EXPECT_EQ(e.state_after, "RECUPERADO");
    EXPECT_EQ(e.evolution, "RECUPERADO");
    ASSERT_TRUE(e.evidence);
    EXPECT_EQ(e.evidence->venta_id, v_cross);
    EXPECT_EQ(e.reason, "Se detectó venta real elegible del producto objetivo de cross-sell.");
    EXPECT_EQ(e.event_date, "2024-06-10");
    EXPECT_EQ(e.period, "2024-06");
    EXPECT_EQ(e.classification, "VENTA_REAL_ELEGIBLE");
    EXPECT_EQ(e.metric, "VENTA_PRODUCTO_OBJETIVO");

    // Client 3 bought product 3 while the opportunity targets product 2. The load still counts as
    // having touched the case, so impacted is 1, but there is no evidence sale and the state stays
    // pending.
    e = a.evaluar(Escenario::op(3, "CRECER", "Cross-sell", n(2)));
    EXPECT_EQ(e.state_after, "SIGUE_PENDIENTE");
    EXPECT_EQ(e.reason, "El cliente compró en la nueva carga, pero no el producto objetivo de cross-sell.");
    EXPECT_FALSE(e.evidence);
    EXPECT_EQ(e.impacted, 1);
    EXPECT_EQ(e.evolution, "SIGUE_PENDIENTE");

    // The June sale of 80 against a reference of 100 gives 0.8, above the 75% that the reason
    // texts name as the limit, so the case is recovered and not partial.
    e = a.evaluar(Escenario::op(4, "RECUPERAR", "Producto sin recompra", n(2), 100.0));
    EXPECT_EQ(e.incidence, "PRODUCTO_SIN_RECOMPRA");
    EXPECT_DOUBLE_EQ(*e.ratio_after, 0.8);
    EXPECT_EQ(e.state_after, "RECUPERADO");

    // With a reference of 0.0 there is nothing to divide by, so the ratio stays empty. A purchase
    // can then reach a partial recovery, even though the reason still speaks of the 75% level.
    e = a.evaluar(Escenario::op(5, "RECUPERAR", "CICLO"));
    EXPECT_EQ(e.incidence, "RECUPERAR_CLIENTE");
    EXPECT_EQ(e.state_after, "RECUPERACION_PARCIAL");
    EXPECT_FALSE(e.ratio_after);
    EXPECT_EQ(e.reason, "El cliente volvió a comprar, pero aún no alcanza 75% de su nivel habitual.");

    // Growing from 100 to 150 is an improvement, yet 150 of 1000 is 15% of the habitual level, so
    // the result is partial.
    e = a.evaluar(Escenario::op(6, "ANTICIPAR", "Caída de facturación", {}, 1000.0));
    EXPECT_EQ(e.value_before, 100.0);
    EXPECT_EQ(e.value_after, 150.0);
    EXPECT_EQ(e.state_after, "RECUPERACION_PARCIAL");
    EXPECT_EQ(e.reason, "La facturación mejoró con la nueva carga, pero aún no alcanza 75% del nivel habitual.");
    EXPECT_EQ(e.metric, "FACTURACION_30D");

    // The margin rises from -50 to -10: better, but still negative, so the case moves from pending
    // to partial and does not count as recovered.
    e = a.evaluar(Escenario::op(7, "VIZAZIZO", "Margen negativo", n(2)));
    EXPECT_EQ(e.value_before, -50.0);
    EXPECT_EQ(e.value_after, -10.0);
    EXPECT_EQ(e.state_before, "SIGUE_PENDIENTE");
    EXPECT_EQ(e.state_after, "RECUPERACION_PARCIAL");
    EXPECT_EQ(e.metric, "MARGEN_90D");

    // A signal without a rule keeps its state whatever is sold. The purchase of 25 still shows in
    // the value and makes the evolution SIGUE_PENDIENTE, where the same signal without a purchase
    // gives SIN_CAMBIO.
    e = a.evaluar(Escenario::op(8, "CRECER", "Precio bajo"));
    EXPECT_EQ(e.reason, "La señal 'Precio bajo' aún no tiene una regla automática de resolución; permanece en "
                        "seguimiento.");
    EXPECT_EQ(e.value_after, 25.0);
    EXPECT_EQ(e.evolution, "SIGUE_PENDIENTE");

    // No purchase and no change: no event; the observation starts at detection (30 days: consolidated).
    e = a.evaluar(Escenario::op(9, "CRECER", "Precio bajo"));
    EXPECT_EQ(e.evolution, "SIN_CAMBIO");
    EXPECT_EQ(e.impacted, 0);
    EXPECT_FALSE(e.event_date);
    EXPECT_FALSE(e.period);
    EXPECT_EQ(e.observation_start, "2024-05-31");
    EXPECT_EQ(e.days_observation, 30);
    EXPECT_EQ(e.consolidation, "CONSOLIDADO_30D");
    // Detected on 1 June, the case has 29 days at the 30 June cut, one short of consolidation.
    e = a.evaluar(Escenario::op(9, "CRECER", "Precio bajo", {}, 0.0, "2024-06-01"));
    EXPECT_EQ(e.consolidation, "EN_OBSERVACION_30D");
    // A detection date after the cut would give a negative span; the count stops at zero.
    e = a.evaluar(Escenario::op(9, "CRECER", "Precio bajo", {}, 0.0, "2024-07-15"));
    EXPECT_EQ(e.days_observation, 0);

    // May's 100 equals the reference of 100, so the case starts as recovered. June's 30-day figure
    // is 10, a tenth of it, so the state falls back to partial and the evolution reports a
    // worsening.
    e = a.evaluar(Escenario::op(10, "ANTICIPAR", "Caída de facturación", {}, 100.0));
    EXPECT_EQ(e.evolution, "EMPEORO");
    EXPECT_EQ(e.reason, "El estado comercial retrocedió de recuperado a recuperacion parcial al avanzar el corte y "
                        "reevaluar la evidencia disponible.");
}

// An earlier failed header and one evolution row are stored first, so the checks after the failing
// calls can tell whether anything was removed or rewritten.
TEST(EvolucionCarga, ErroresDejanLaBaseComoEstaba) {
    Escenario a;
    const auto ruta = core::database::DB_PATH();
    a.con.exec("INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, mensaje_error) VALUES (" +
               std::to_string(a.junio) + ", 1, 'ERROR', 'previo')");
    a.con.exec("INSERT INTO evolucion_oportunidades (carga_id, empresa_id, cliente_id_orbel, evolucion_comercial, "
               "clave_oportunidad) VALUES (" + std::to_string(a.junio) + ", 1, 1, 'SIN_CAMBIO', 'X')");
    EXPECT_EQ(error_de([&] { es::analizar_carga(ruta, 999); }), "No existe una carga para analizar.");
    // The June load exists, but this scenario has stored no runs, so there is nothing to compare
    // against and the call stops before replacing the stored row.
    EXPECT_EQ(error_de([&] { es::analizar_carga(ruta, a.junio); }),
              "No existe ejecución de oportunidades previa utilizable para esta carga.");
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM evolucion_oportunidades"), 1);
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT estado_analisis FROM analisis_cargas")), "ERROR");

    // Renaming the table makes the schema check fail, and the message must name the missing table.
    a.con.exec("ALTER TABLE seguimiento RENAME TO seguimiento_viejo");
    // The column count is taken before the call. If the schema were extended before being checked,
    // the count afterwards would be higher.
    const auto columnas = _columns(a.con, "evolucion_oportunidades").size();
    EXPECT_EQ(error_de([&] { es::analizar_carga(ruta, a.junio); }),
              "Esquema incompatible:\n- Falta tabla requerida: seguimiento");
    EXPECT_EQ(_columns(a.con, "evolucion_oportunidades").size(), columnas);  // nothing created
}

// Two runs surround the June load: the first supplies the cases to evaluate, the second shows
// which alerts are new. The same load is then analysed again to prove that repeating it adds
// nothing.
TEST(EvolucionCarga, CorridaCompletaYRepeticion) {
    Escenario a;
    const auto ruta = core::database::DB_PATH();
    const auto e1 = a.ejecucion("2024-05-31");
    const auto e2 = a.ejecucion("2024-06-30");
    a.con.exec("UPDATE cargas SET fecha_minima='2024-06-01', fecha_maxima='2024-06-25' WHERE carga_id=" +
               std::to_string(a.junio));
    a.oportunidad({.ejecucion = e1, .cliente = 2, .producto = 2, .familia = "CRECER", .detector = "Cross-sell"});
    a.oportunidad({.ejecucion = e1, .cliente = 3, .familia = "RECUPERAR", .detector = "CICLO"});
    // Client 3 has a second case, stored without a key. It lets the test tell cases from clients
    // in the counters and shows how a missing key is filled in.
    a.oportunidad({.ejecucion = e1, .cliente = 3, .familia = "CRECER", .detector = "Precio", .sin_clave = true});
    // Client 2's case appears in both runs with the same key, so it must not be counted as a new
    // alert.
    a.oportunidad({.ejecucion = e2, .cliente = 2, .producto = 2, .familia = "CRECER", .detector = "Cross-sell"});
    a.oportunidad({.ejecucion = e2, .cliente = 4, .familia = "RECUPERAR"});
    a.oportunidad({.ejecucion = e2, .cliente = 5, .familia = "CRECER", .sin_clave = true});
    a.en(a.junio);
    a.linea({.cliente = 2, .producto = 2, .fecha = "2024-06-10", .venta_neta = 40.0});
    a.linea({.cliente = 3, .producto = 3, .fecha = "2024-06-11", .venta_neta = 50.0});
    // The header left by a failed attempt has to be reused: its state and error are replaced,
    // while the origin must survive.
    a.con.exec("INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, origen_analisis, mensaje_error) "
               "VALUES (" + std::to_string(a.junio) + ", 1, 'ERROR', 'MANUAL', 'fallo previo')");

    // Without a load id the analysis picks the load itself for company 1; the next check confirms
    // that it took June and not the history load.
    const auto r = es::analizar_carga(ruta, std::nullopt, 1);
    EXPECT_EQ(r.carga_id, a.junio);
    EXPECT_EQ(r.ejecucion_antes_id, e1);
    EXPECT_EQ(r.ejecucion_despues_id, e2);
    EXPECT_EQ(r.corte_antes, "2024-05-31");
    EXPECT_EQ(r.corte_despues, "2024-06-30");
    // The base is the earlier run's three cases. Those found in the later run alone go to
    // nuevas_alertas instead.
    EXPECT_EQ(r.oportunidades_base, 3);
    EXPECT_EQ(r.recuperados, 1);                // cross-sell of client 2
    EXPECT_EQ(r.recuperaciones_parciales, 1);   // client 3 bought again
    EXPECT_EQ(r.siguen_pendientes, 1);          // no rule, client 3 bought
    // No movement was recorded for any case, so all three with a sale count as unmanaged. Client 3
    // owns two of them, which makes two clients.
    EXPECT_EQ(r.casos_venta_sin_gestion, 3);
    EXPECT_EQ(r.clientes_venta_sin_gestion, 2);
    EXPECT_EQ(r.nuevas_alertas, 2);             // client 4's key and the keyless one
    ASSERT_EQ(r.detalle.size(), 3u);
    // A case stored without a key gets one starting with "OP-"; rfind with position 0 tests just
    // the prefix.
    EXPECT_EQ(r.detalle[2].clave.rfind("OP-", 0), 0u);
    EXPECT_EQ(r.nombre_archivo, t("junio.csv"));

    // Reads one header column fresh from the database, so these checks cover what was written and
    // not the returned result.
    const auto cab = [&](const char* col) { return a.valor(std::string("SELECT ") + col + " FROM analisis_cargas WHERE carga_id=" + std::to_string(a.junio)); };
    EXPECT_EQ(cab("estado_analisis"), t("COMPLETADO"));
    EXPECT_TRUE(pf::es_nulo(cab("mensaje_error")));
    EXPECT_EQ(cab("origen_analisis"), t("MANUAL"));  // outside the header's columns
    EXPECT_EQ(cab("cubiertas"), n(1));
    // The recovered and the partial case changed; the one still pending does not count, though its
    // client bought.
    EXPECT_EQ(cab("casos_con_cambio_comercial"), n(2));
    EXPECT_EQ(cab("version_motor_evolucion"), t(es::VERSION));
    EXPECT_EQ(cab("nota"), t(es::NOTA_CARGA));
    // The snapshot is compared as exact text, so key order, spacing and the "50.0" number format
    // are part of what must stay stable. The opportunity has no product, so its target sale equals
    // the client's whole sale in the load.
    EXPECT_EQ(a.valor("SELECT snapshot_json FROM evolucion_oportunidades WHERE clave_oportunidad='3::RECUPERAR'"),
              t("{\"version\": \"SEGUIMIENTO_RESULTADOS_V1.2\", \"sku\": null, \"incidencia\": \"RECUPERAR_CLIENTE\", "
                "\"incidencia_etiqueta\": \"Recuperar cliente\", \"estado_antes\": \"SIGUE_PENDIENTE\", "
                "\"estado_despues\": \"RECUPERACION_PARCIAL\", \"venta_cliente_carga\": 50.0, "
                "\"venta_objetivo_carga\": 50.0, \"nivel_habitual\": 0.0, \"gestion_previa\": false}"));
    // An opportunity without a product must stay NULL in the table and not turn into 0 or an empty
    // text.
    EXPECT_TRUE(pf::es_nulo(a.valor("SELECT producto_id_orbel FROM evolucion_oportunidades WHERE "
                                    "clave_oportunidad='3::RECUPERAR'")));

    // Folds row count and impact total into one number: three rows, all impacted, would give 3003.
    // Rows appended by a repeat, or a changed impact mark, would show as a different value.
    const auto volcado = [&] {
        return a.contar("SELECT COUNT(*) FROM evolucion_oportunidades") * 1000 +
               a.contar("SELECT SUM(impactado_carga) FROM evolucion_oportunidades");
    };
    const auto antes = volcado();
    const auto detalle = es::detalle_ultima_carga(ruta, 1);
    EXPECT_EQ(static_cast<std::int64_t>(detalle.rows.size()), r.oportunidades_afectadas);
    // The repeat names the load explicitly, so it takes the other way of choosing it and must
    // reach the same totals.
    const auto r2 = es::analizar_carga(ruta, a.junio);
    EXPECT_EQ(volcado(), antes);
    EXPECT_EQ(r2.recuperados, r.recuperados);
    // The header is updated in place; a second one for the load would make this 2.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM analisis_cargas"), 1);
}

// ---- A second import beside the post-import analysis ---------------------------------------

using namespace pruebas::importacion;

// Builds one unquoted CSV row of twelve fields, so no argument may contain a comma. Document 10
// becomes "F-10". The last field stays 116 whatever net amount is passed.
std::string linea(const std::string& fecha, int documento, const std::string& cliente, const std::string& producto,
                  const std::string& neta = "100") {
    return fecha + ",F-" + std::to_string(documento) + ",Factura,Vigente," + cliente + ",Nombre " + cliente +
           ",Luis," + producto + ",Artículo " + producto + ",1," + neta + ",116";
}

TEST(EvolucionCarga, SegundaImportacionJuntoAlAnalisisPosterior) {
    pruebas::nueva_carpeta_aplicacion("segunda");
    namespace orq = core::servicios::orquestador_evolucion_v1;
    const auto enero = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1"),
                                                      linea("2024-01-20", 2, "C2", "A2")}));
    // The import assigns the internal client ids, so they are looked up by source code before the
    // simulated runs can refer to them.
    const std::int64_t c1 = contar("SELECT cliente_id_orbel FROM clientes WHERE id_cliente_origen='C1'");
    const std::int64_t c2 = contar("SELECT cliente_id_orbel FROM clientes WHERE id_cliente_origen='C2'");
    orquestador_prueba::PersistenciaSimulada p;
    // The first run holds a case for both clients and the second just C2's, so C1's case
    // disappears between the loads.
    p.ejecuciones = {{{c1, "RECUPERAR", "CICLO"}, {c2, "CRECER", "Precio"}}, {{c2, "CRECER", "Precio"}}};
    // The lambda holds p by reference, so both analyses share the same object and whatever it
    // remembers between calls; a copy would not.
    const auto persistir = [&p](std::int64_t e, std::optional<std::string> c) { return p(e, std::move(c)); };
    // January has to be analysed first, because February needs an earlier run to compare with.
    ASSERT_EQ(orq::analizar_carga_post_commit(1, enero.carga_id, {}, persistir).estado, "COMPLETADO");
    const auto febrero = importar(archivo("febrero.csv", {linea("2024-02-10", 10, "C1", "A1", "500")}));
    ASSERT_EQ(orq::analizar_carga_post_commit(1, febrero.carga_id, {}, persistir).estado, "COMPLETADO");

    // Joins January's rows into one text for a before and after comparison. The ifnull matters:
    // joining with a NULL motivo would give NULL, and group_concat would drop that row unnoticed.
    const std::string filas_enero =
        "SELECT group_concat(evolucion_id||evolucion_comercial||ifnull(motivo,''), ';') FROM evolucion_oportunidades "
        "WHERE carga_id=" + std::to_string(enero.carga_id);
    // Including fecha_fin means that even a rewrite with identical totals would be noticed.
    const std::string cab_enero = "SELECT estado_analisis||version_motor_evolucion||nuevas_alertas||fecha_fin FROM "
                                  "analisis_cargas WHERE carga_id=" + std::to_string(enero.carga_id);
    const auto antes_filas = texto(filas_enero), antes_cab = texto(cab_enero);
    // After an ordinary import the changes panel finds the header and no marked row.
    const auto ruta = core::database::DB_PATH();
    auto d = es::detalle_ultima_carga(ruta, 1);
    EXPECT_EQ(d.head["carga_id"], n(febrero.carga_id));
    EXPECT_TRUE(d.rows.empty());

    {  // the runs' opportunities detected at their cut
        // This connection lives just for the block, so it is closed before the analysis opens the
        // database by its path.
        auto con = abrir();
        con.exec("UPDATE oportunidades SET fecha_deteccion=(SELECT fecha_corte_datos FROM ejecuciones_orbel e "
                 "WHERE e.ejecucion_id=oportunidades.ejecucion_id)");
    }
    const auto r = es::analizar_carga(ruta, febrero.carga_id);
    // Analysing February must leave January's rows and header exactly as they were.
    EXPECT_EQ(texto(filas_enero), antes_filas);
    EXPECT_EQ(texto(cab_enero), antes_cab);
    EXPECT_EQ(r.recuperaciones_parciales, 1);  // C1 came back (no habitual level recorded)
    d = es::detalle_ultima_carga(ruta, 1);
    EXPECT_EQ(d.head["version_motor_evolucion"], t(es::VERSION));
    ASSERT_EQ(static_cast<std::int64_t>(d.rows.size()), r.oportunidades_afectadas);
    EXPECT_EQ(d.rows.front()["evolucion_comercial"], t("RECUPERACION_PARCIAL"));
    // Counts the rows whose snapshot carries this evaluator's version: one for each base case of
    // the February load.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE carga_id=" + std::to_string(febrero.carga_id) +
                     " AND snapshot_json LIKE '%V1.2%'"),
              r.oportunidades_base);
}

}  // namespace
