// The per-load evolution evaluator: one opportunity per branch, the load run
// with its errors and re-runs, and a second import end to end beside the
// post-import analysis.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/servicios/evolucion/evolucion_comercial.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_comparar.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/orquestador_prueba.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace es = core::servicios::evolucion_seguimiento_v1;
namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using namespace es::detalle;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;

Valor t(const std::string& s) { return Valor{s}; }
// The parameter fixes the integer as 64-bit, which lets the tests pass int literals and still
// compare with what an integer column reads back.
Valor n(std::int64_t v) { return Valor{v}; }

// History load (May) and the load under evaluation (June); cuts 31 May and 30 June.
struct Escenario : Almacen {
    std::int64_t historia = 0, junio = 0;
    Escenario() {
        // Clients 2 to 12 exist beforehand so that each case can have its own. Lines written for
        // one branch then cannot change the figures of another.
        for (std::int64_t c = 2; c <= 12; ++c) cliente(c, "CLIENTE " + std::to_string(c));
        producto(2, "DOS");
        producto(3, "TRES");
        historia = carga_id;
        junio = carga("junio.csv", "COMPLETADA", "2024-07-01");
        // The load that Almacen created becomes the May history and stays current. Lines go to
        // June's load only after a call to en.
        carga_id = historia;
    }
    // Switches the load that later lines are filed under. It must be called before a.linea,
    // because the load of a line is fixed when the line is written.
    void en(std::int64_t carga) { carga_id = carga; }
    // The runs cut on 31 May and on 30 June, June's load recorded from 1 to 25 June.
    std::pair<std::int64_t, std::int64_t> cortes_de_junio() {
        const auto e1 = ejecucion("2024-05-31");
        const auto e2 = ejecucion("2024-06-30");
        // The first and last day are written onto the load itself. plan_de_lectura needs
        // fecha_minima: a later test sets it to NULL and no plan comes back.
        con.exec("UPDATE cargas SET fecha_minima='2024-06-01', fecha_maxima='2024-06-25' WHERE carga_id=" +
                 std::to_string(junio));
        return {e1, e2};
    }
    static Registro op(std::int64_t cliente, const char* familia, const char* detector, Valor producto = {},
                       double referencia = 0.0, const char* deteccion = "2024-05-31 10:00:00") {
        // The opportunity is built in memory and not stored, so a branch can be evaluated without
        // a run. The key is made from the client, for example "2::K" for client 2.
        return Registro{{"oportunidad_id", n(100 + cliente)},
                        {"clave_oportunidad", t(std::to_string(cliente) + "::K")},
                        {"empresa_id", n(1)},
                        {"cliente_id_orbel", n(cliente)},
                        {"producto_id_orbel", producto},
                        {"familia", t(familia)},
                        {"detector", t(detector)},
                        {"descripcion", t("")},
                        {"importe_referencia", Valor{referencia}},
                        {"fecha_deteccion", t(deteccion)}};
    }
    Evaluacion evaluar(const Registro& o) {
        // A new Lector for each evaluation sees the lines written so far, with nothing kept from
        // the call before. The cuts are fixed here, so the result does not depend on the runs in
        // the store.
        Lector l(con);
        return _evaluation_for_opportunity(l, o, junio, 0, Fecha(2024, 5, 31), Fecha(2024, 6, 30));
    }
};

TEST(EvolucionEvaluacion, UnCasoPorRama) {
    Escenario a;
    // The June lines are written first and the May ones after switching the load. Which load a
    // line belongs to decides whether it can be evidence, while its date decides which windows it
    // falls in.
    a.en(a.junio);
    const auto v_cross = a.linea({.cliente = 2, .producto = 2, .fecha = "2024-06-10", .venta_neta = 40.0});
    a.linea({.cliente = 3, .producto = 3, .fecha = "2024-06-10", .venta_neta = 40.0});
    a.linea({.cliente = 4, .producto = 2, .fecha = "2024-06-12", .venta_neta = 80.0});
    a.linea({.cliente = 5, .producto = 3, .fecha = "2024-06-12", .venta_neta = 30.0});
    a.linea({.cliente = 6, .fecha = "2024-06-20", .venta_neta = 150.0});
    a.linea({.cliente = 7, .producto = 2, .fecha = "2024-06-15", .venta_neta = 100.0, .costo_total = 60.0});
    a.linea({.cliente = 8, .fecha = "2024-06-05", .venta_neta = 25.0});
    a.linea({.cliente = 10, .fecha = "2024-06-25", .venta_neta = 10.0});
    a.en(a.historia);
    a.linea({.cliente = 6, .fecha = "2024-05-15", .venta_neta = 100.0});
    a.linea({.cliente = 7, .producto = 2, .fecha = "2024-05-15", .venta_neta = 100.0, .costo_total = 150.0});
    a.linea({.cliente = 10, .fecha = "2024-05-20", .venta_neta = 100.0});

    // Client 2 bought product 2, the very target of the cross-sell, so one sale is enough to
    // recover the case. That line is the evidence, and its date gives both the event and the month
    // 2024-06.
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

    // Client 3 bought product 3 while the target is product 2. The purchase touches the case, so
    // it reads as still pending and not as unchanged, but no line is offered as evidence.
    e = a.evaluar(Escenario::op(3, "CRECER", "Cross-sell", n(2)));
    EXPECT_EQ(e.state_after, "SIGUE_PENDIENTE");
    EXPECT_EQ(e.reason, "El cliente compró en la nueva carga, pero no el producto objetivo de cross-sell.");
    EXPECT_FALSE(e.evidence);
    EXPECT_EQ(e.impacted, 1);
    EXPECT_EQ(e.evolution, "SIGUE_PENDIENTE");

    // Client 4 bought 80 against a reference of 100. The ratio is 0.8, above the 0.75 needed, so
    // the case is recovered without reaching its full level.
    e = a.evaluar(Escenario::op(4, "RECUPERAR", "Producto sin recompra", n(2), 100.0));
    EXPECT_EQ(e.incidence, "PRODUCTO_SIN_RECOMPRA");
    EXPECT_DOUBLE_EQ(*e.ratio_after, 0.8);
    EXPECT_EQ(e.state_after, "RECUPERADO");

    // Client 5 has no history and no reference, hence no usual level. The ratio stays empty, and a
    // purchase of 30 can be no more than a partial recovery.
    e = a.evaluar(Escenario::op(5, "RECUPERAR", "CICLO"));
    EXPECT_EQ(e.incidence, "RECUPERAR_CLIENTE");
    EXPECT_EQ(e.state_after, "RECUPERACION_PARCIAL");
    EXPECT_FALSE(e.ratio_after);
    EXPECT_EQ(e.reason, "El cliente volvió a comprar, pero aún no alcanza 75% de su nivel habitual.");

    // Each value is the billing of the 30 days up to its cut. The 100 of 15 May counts for 31 May
    // and has left the window by 30 June, where the 150 of June stands alone. Against a reference
    // of 1000 that is 0.15, so the case improves but stays partial.
    e = a.evaluar(Escenario::op(6, "ANTICIPAR", "Caída de facturación", {}, 1000.0));
    EXPECT_EQ(e.value_before, 100.0);
    EXPECT_EQ(e.value_after, 150.0);
    EXPECT_EQ(e.state_after, "RECUPERACION_PARCIAL");
    EXPECT_EQ(e.reason, "La facturación mejoró con la nueva carga, pero aún no alcanza 75% del nivel habitual.");
    EXPECT_EQ(e.metric, "FACTURACION_30D");

    // The margin looks back 90 days, so May's line is still inside the June window: -50 from May
    // plus 40 from June gives -10. The margin is better but still negative, which makes the
    // recovery partial.
    e = a.evaluar(Escenario::op(7, "VIZAZIZO", "Margen negativo", n(2)));
    EXPECT_EQ(e.value_before, -50.0);
    EXPECT_EQ(e.value_after, -10.0);
    EXPECT_EQ(e.state_before, "SIGUE_PENDIENTE");
    EXPECT_EQ(e.state_after, "RECUPERACION_PARCIAL");
    EXPECT_EQ(e.metric, "MARGEN_90D");

    // No rule resolves this signal, so a sale cannot close it. The 25 bought is still recorded as
    // the later value, and because the client did buy, the case is pending, not unchanged.
    e = a.evaluar(Escenario::op(8, "CRECER", "Precio bajo"));
    EXPECT_EQ(e.reason,
              "La señal 'Precio bajo' aún no tiene una regla automática de resolución; permanece en "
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
    // Detection on 21 May lies before the cut of 31 May, so the count starts at detection itself
    // and reaches 40 days by 30 June.
    e = a.evaluar(Escenario::op(9, "CRECER", "Precio bajo", {}, 0.0, "2024-05-21"));
    EXPECT_EQ(e.days_observation, 40);
    // A detection stored after the cut of its run (the run made later) counts from that cut.
    for (const char* tarde : {"2024-06-01", "2024-07-15 08:00:00"}) {
        e = a.evaluar(Escenario::op(9, "CRECER", "Precio bajo", {}, 0.0, tarde));
        EXPECT_EQ(e.observation_start, "2024-05-31") << tarde;
        EXPECT_EQ(e.days_observation, 30) << tarde;
    }

    // On 31 May the window holds 100 against a reference of 100, which is recovered. On 30 June it
    // holds just the 10 of 25 June, a ratio of 0.10 and so partial. The step back is reported as
    // worse even though the client bought in the new load.
    e = a.evaluar(Escenario::op(10, "ANTICIPAR", "Caída de facturación", {}, 100.0));
    EXPECT_EQ(e.evolution, "EMPEORO");
    EXPECT_EQ(e.reason,
              "El estado comercial retrocedió de recuperado a recuperación parcial al avanzar el corte y "
              "reevaluar la evidencia disponible.");
}

TEST(EvolucionCarga, ErroresDejanLaBaseComoEstaba) {
    Escenario a;
    const auto ruta = core::database::DB_PATH();
    // A failed header and one stored row are put in place first, so that an analysis that stops
    // with an error has something it could wrongly change.
    a.con.exec("INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, mensaje_error) VALUES (" +
               std::to_string(a.junio) + ", 1, 'ERROR', 'previo')");
    a.con.exec(
        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, cliente_id_orbel, evolucion_comercial, "
        "clave_oportunidad) VALUES (" +
        std::to_string(a.junio) + ", 1, 1, 'SIN_CAMBIO', 'X')");
    EXPECT_EQ(error_de([&] { es::analizar_carga(ruta, 999); }), "No existe una carga para analizar.");
    // The load exists, but no run does, so there is nothing to evaluate against. The call has to
    // stop before it clears the old row or rewrites the header, as the next two checks confirm.
    EXPECT_EQ(error_de([&] { es::analizar_carga(ruta, a.junio); }),
              "No existe ejecución de oportunidades previa utilizable para esta carga.");
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM evolucion_oportunidades"), 1);
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT estado_analisis FROM analisis_cargas")), "ERROR");

    // Renaming the table leaves the store without a required one. The same load that just failed
    // for lack of a run now fails for its schema, so the schema is checked first.
    a.con.exec("ALTER TABLE seguimiento RENAME TO seguimiento_viejo");
    // The count is taken after the earlier calls and right before the failing one. Whatever those
    // calls did to the table cannot hide a change made by this one.
    const auto columnas = _columns(a.con, "evolucion_oportunidades").size();
    EXPECT_EQ(error_de([&] { es::analizar_carga(ruta, a.junio); }),
              "Esquema incompatible:\n- Falta tabla requerida: seguimiento");
    EXPECT_EQ(_columns(a.con, "evolucion_oportunidades").size(), columnas);  // nothing created
}

TEST(EvolucionCarga, CorridaCompletaYRepeticion) {
    Escenario a;
    const auto ruta = core::database::DB_PATH();
    const auto [e1, e2] = a.cortes_de_junio();
    // The first three opportunities belong to the run before the load and are the ones evaluated.
    // The last three belong to the run after: one repeats a key, one is new and one has no key.
    a.oportunidad({.ejecucion = e1, .cliente = 2, .producto = 2, .familia = "CRECER", .detector = "Cross-sell"});
    a.oportunidad({.ejecucion = e1, .cliente = 3, .familia = "RECUPERAR", .detector = "CICLO"});
    a.oportunidad({.ejecucion = e1, .cliente = 3, .familia = "CRECER", .detector = "Precio", .sin_clave = true});
    a.oportunidad({.ejecucion = e2, .cliente = 2, .producto = 2, .familia = "CRECER", .detector = "Cross-sell"});
    a.oportunidad({.ejecucion = e2, .cliente = 4, .familia = "RECUPERAR"});
    a.oportunidad({.ejecucion = e2, .cliente = 5, .familia = "CRECER", .sin_clave = true});
    a.en(a.junio);
    a.linea({.cliente = 2, .producto = 2, .fecha = "2024-06-10", .venta_neta = 40.0});
    a.linea({.cliente = 3, .producto = 3, .fecha = "2024-06-11", .venta_neta = 50.0});
    // The header already exists in error. The run must turn it into a completed one and clear the
    // message, yet leave origen_analisis alone.
    a.con.exec(
        "INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, origen_analisis, mensaje_error) "
        "VALUES (" +
        std::to_string(a.junio) + ", 1, 'ERROR', 'MANUAL', 'fallo previo')");
    // The load's rows as an earlier analysis left them: the new alert of
    // client 4's key, and a stale row of a key of the run before.
    a.con.exec(
        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, cliente_id_orbel, evolucion_comercial, "
        "clave_oportunidad, metrica_codigo) VALUES (" +
        std::to_string(a.junio) + ", 1, 4, 'NUEVA_ALERTA', '4::RECUPERAR', 'EVOLUCION_PRINCIPAL'), (" +
        std::to_string(a.junio) + ", 1, 3, 'SIN_CAMBIO', '3::RECUPERAR', 'ANTERIOR')");

    // Without a load id the company's latest load is taken, which is June's, although the current
    // load for writing lines is chosen separately.
    const auto r = es::analizar_carga(ruta, std::nullopt, 1);
    EXPECT_EQ(r.carga_id, a.junio);
    EXPECT_EQ(r.ejecucion_antes_id, e1);
    EXPECT_EQ(r.ejecucion_despues_id, e2);
    EXPECT_EQ(r.corte_antes, Fecha(2024, 5, 31));
    EXPECT_EQ(r.corte_despues, Fecha(2024, 6, 30));
    // The base is the run before the load: its three opportunities, including the one without a
    // key. Those of the later run are not evaluated.
    EXPECT_EQ(r.oportunidades_base, 3);
    EXPECT_EQ(r.recuperados, 1);               // cross-sell of client 2
    EXPECT_EQ(r.recuperaciones_parciales, 1);  // client 3 bought again
    EXPECT_EQ(r.siguen_pendientes, 1);         // no rule, client 3 bought
    // The three cases had a sale and no prior management, but two of them are of client 3, so they
    // make two clients.
    EXPECT_EQ(r.casos_venta_sin_gestion, 3);
    EXPECT_EQ(r.clientes_venta_sin_gestion, 2);
    // The load's stored new alerts, kept as they were; the stale row replaced.
    EXPECT_EQ(r.nuevas_alertas, 1);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE clave_oportunidad='4::RECUPERAR' AND "
                       "evolucion_comercial='NUEVA_ALERTA'"),
              1);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE metrica_codigo='ANTERIOR'"), 0);
    ASSERT_EQ(r.detalle.size(), 3u);
    // An opportunity without a key gets one that begins with OP-, so its row can still be told
    // apart. Calling rfind from position 0 tests the beginning of the text only.
    EXPECT_EQ(r.detalle[2].clave.rfind("OP-", 0), 0u);
    EXPECT_EQ(r.nombre_archivo, t("junio.csv"));

    // Reads one header column of June's load as it is stored, with its type, so a null can be told
    // from empty text.
    const auto cab = [&](const char* col) {
        return a.valor(std::string("SELECT ") + col +
                       " FROM analisis_cargas WHERE carga_id=" + std::to_string(a.junio));
    };
    EXPECT_EQ(cab("estado_analisis"), t("COMPLETADO"));
    EXPECT_TRUE(pf::es_nulo(cab("mensaje_error")));
    EXPECT_EQ(cab("origen_analisis"), t("MANUAL"));  // outside the header's columns
    EXPECT_EQ(cab("cubiertas"), n(1));
    // Commercial change adds the recovered and the partial cases, 1 + 1 = 2. The case still
    // pending is left out although the client bought.
    EXPECT_EQ(cab("casos_con_cambio_comercial"), n(2));
    EXPECT_EQ(cab("version_motor_evolucion"), t(es::VERSION));
    EXPECT_EQ(cab("nota"), t(es::NOTA_CARGA));
    // The whole text is compared, so the order of the keys, the spacing and the form of the
    // numbers are part of the check. The usual level is 0.0 here, which is why 50.0 bought makes a
    // partial recovery and not a full one.
    EXPECT_EQ(a.valor("SELECT snapshot_json FROM evolucion_oportunidades WHERE clave_oportunidad='3::RECUPERAR'"),
              t("{\"version\": \"SEGUIMIENTO_RESULTADOS_V1.2\", \"sku\": null, \"incidencia\": \"RECUPERAR_CLIENTE\", "
                "\"incidencia_etiqueta\": \"Recuperar cliente\", \"estado_antes\": \"SIGUE_PENDIENTE\", "
                "\"estado_despues\": \"RECUPERACION_PARCIAL\", \"venta_cliente_carga\": 50.0, "
                "\"venta_objetivo_carga\": 50.0, \"nivel_habitual\": 0.0, \"gestion_previa\": false}"));
    EXPECT_TRUE(
        pf::es_nulo(a.valor("SELECT producto_id_orbel FROM evolucion_oportunidades WHERE "
                            "clave_oportunidad='3::RECUPERAR'")));

    // Packs two figures into one number: the rows times 1000 plus the touched cases. Four rows
    // with three touched give 4003, so a duplicated row or a lost mark changes the result.
    const auto volcado = [&] {
        return a.contar("SELECT COUNT(*) FROM evolucion_oportunidades") * 1000 +
               a.contar("SELECT SUM(impactado_carga) FROM evolucion_oportunidades");
    };
    const auto antes = volcado();
    const auto detalle = es::detalle_ultima_carga(ruta, 1);
    // The detail holds the evaluated cases, and the stored alert is not one of them. Its size is
    // therefore the base of 3 and not the 4 rows of the load.
    EXPECT_EQ(static_cast<std::int64_t>(detalle.rows.size()), r.oportunidades_base);
    const auto r2 = es::analizar_carga(ruta, a.junio);
    EXPECT_EQ(volcado(), antes);
    EXPECT_EQ(r2.recuperados, r.recuperados);
    // Analysing the load again updates its header instead of adding a second one.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM analisis_cargas"), 1);
}

// The lines read once for the comparison and the evaluation of a load: the
// comparison's window holds what its own read holds; the evaluation takes the
// lines only when they are what it would read itself, and stores the same
// rows whether it took them or not.
TEST(EvolucionCarga, LineasLeidasUnaVezParaComparacionYEvaluacion) {
    namespace orq = core::servicios::orquestador_evolucion_v1;
    namespace evo = core::servicios::evolucion_comercial_v1;
    Escenario a;
    core::migrar_evolucion_comercial_v1::asegurar_esquema(a.con);
    es::ensure_schema(a.con);
    const auto [e1, e2] = a.cortes_de_junio();
    // The three cases of the run before use different rules, so the shared lines have to serve
    // 30-day billing, the margin window and the search for a target product.
    a.oportunidad({.ejecucion = e1, .cliente = 2, .producto = 2, .familia = "CRECER", .detector = "Cross-sell"});
    a.oportunidad({.ejecucion = e1, .cliente = 3, .familia = "RECUPERAR", .detector = "Caída de facturación"});
    a.oportunidad({.ejecucion = e1, .cliente = 4, .producto = 3, .familia = "VIZAZIZO", .detector = "Margen negativo"});
    a.oportunidad({.ejecucion = e2, .cliente = 2, .producto = 2, .familia = "CRECER", .detector = "Cross-sell"});
    // Client 5 appears in the later run alone. It must not enter the reading plan, which is built
    // from the cases of the run before.
    a.oportunidad({.ejecucion = e2, .cliente = 5, .familia = "RECUPERAR"});
    a.linea({.cliente = 3, .fecha = "2024-05-10", .venta_neta = 300.0});
    a.linea({.cliente = 3, .fecha = "2023-01-10", .venta_neta = 999.0});  // before every window
    a.linea({.cliente = 9, .fecha = "2024-05-12", .venta_neta = 70.0});   // a client without a case
    a.linea({.cliente = 4, .producto = 3, .fecha = "2024-04-02", .venta_neta = 50.0, .costo_total = 80.0});
    a.linea({.cliente = 3, .fecha = "2024-05-20", .tratamiento = "AJUSTE", .venta_neta = 10.0});
    // The line is filed first and then classified through the id that linea returns. Its stored
    // class has to keep it out of the real sales of client 3.
    a.clasificar(a.linea({.cliente = 3, .fecha = "2024-05-21", .venta_neta = 0.5, .costo_total = 100.0}),
                 "POSIBLE_BONIFICACION");
    a.en(a.junio);
    a.linea({.cliente = 2, .producto = 2, .fecha = "2024-06-10", .venta_neta = 40.0});
    a.linea({.cliente = 3, .fecha = "2024-06-11", .venta_neta = 250.0, .documento = std::string("F-1")});
    a.linea({.cliente = 3, .fecha = "2024-06-11", .venta_neta = 20.0, .documento = std::string("F-1")});
    a.linea({.cliente = 4, .producto = 3, .fecha = "2024-06-12", .venta_neta = 90.0, .costo_total = 60.0});
    const ParEjecuciones par{e1, e2, Fecha(2024, 5, 31), Fecha(2024, 6, 30)};

    // The comparison's window against its own read of the same days.
    const auto dias = orq::dias_de_la_ventana(par.corte_antes, *par.corte_despues);
    ASSERT_TRUE(dias);
    // This window reads the store on its own and serves as the reference that the shared reading
    // must equal.
    const evo::VentanaVentasReales propia(a.con, 1, dias->first, dias->second);
    auto lineas = orq::detalle::leer_lineas_de_la_carga(a.con, 1, a.junio, par);
    ASSERT_TRUE(lineas.ventana && lineas.evaluacion);
    // Client 9 has sales but no case, and client 11 has no lines at all. The two windows must
    // agree for them as well as for the clients with cases.
    for (const std::int64_t c : {2, 3, 4, 9, 11}) {
        EXPECT_EQ(lineas.ventana->ventas_30d_hasta(c, "2024-06-30"), propia.ventas_30d_hasta(c, "2024-06-30")) << c;
        EXPECT_EQ(lineas.ventana->nivel_habitual_mensual_6m(c, "2024-05-31"),
                  propia.nivel_habitual_mensual_6m(c, "2024-05-31"))
            << c;
        EXPECT_EQ(lineas.ventana->margen_90d(c, "2024-06-30").venta, propia.margen_90d(c, "2024-06-30").venta) << c;
        EXPECT_EQ(lineas.ventana->margen_90d(c, "2024-06-30").costo, propia.margen_90d(c, "2024-06-30").costo) << c;
    }
    // Both lines of F-1 on that day belong to one document: 250 + 20 = 270.
    EXPECT_EQ(lineas.ventana->total_documento(3, "F-1", "2024-06-11"), 270.0);
    // Client 9 has no case, yet its 70 is there. The comparison's window covers the company's
    // clients, while the evaluation's lines are limited to those of the plan.
    EXPECT_EQ(lineas.ventana->ventas_30d_hasta(9, "2024-05-31"), 70.0);

    // The evaluation's lines against its own preload of the plan's clients and day.
    const auto plan = plan_de_lectura(a.con, a.junio, par);
    ASSERT_TRUE(plan);
    // The clients are those of the cases in the run before. A std::set has no duplicates and a
    // fixed order, so it can be compared as a whole.
    EXPECT_EQ(plan->clientes, (std::set<std::int64_t>{2, 3, 4}));
    EXPECT_EQ(lineas.evaluacion->desde, plan->desde);
    const auto solas = leer_lineas(a.con, 1, plan->clientes, plan->desde);
    const auto ids = [](const Filas& f) {
        std::vector<std::int64_t> r;
        for (const auto& x : f) r.push_back(x.venta_id);
        return r;
    };
    // The maps must have the same number of clients before the loop looks each one up with at(),
    // so an extra client in the shared reading would be noticed.
    ASSERT_EQ(lineas.evaluacion->por_cliente.size(), solas.por_cliente.size());
    for (const auto& [c, filas] : solas.por_cliente)
        EXPECT_EQ(ids(lineas.evaluacion->por_cliente.at(c)), ids(filas)) << c;
    EXPECT_EQ(ids(solas.por_cliente.at(3)).size(), 3u);  // May's real sale and June's two; no adjustment, bonus or 2023

    // The stored rows of an evaluation, without the clock's columns.
    const auto evaluar = [&](LineasLeidas* previas) {
        // The evaluation writes into a savepoint that is undone at the end, so each call starts
        // from the same stored rows. ROLLBACK TO leaves the savepoint open, which is why a RELEASE
        // follows.
        a.con.exec("SAVEPOINT prueba");
        es::evaluar_carga(a.con, a.junio, par, previas);
        std::string r;
        // Sorting by key gives the dump a fixed order. The registration time and the row id are
        // left out because they differ between two runs that store the same result.
        SQLite::Statement s(a.con, "SELECT * FROM evolucion_oportunidades ORDER BY clave_oportunidad");
        while (s.executeStep())
            for (int i = 0; i < s.getColumnCount(); ++i)
                if (std::string n = s.getColumnName(i); n != "fecha_registro" && n != "evolucion_id")
                    r += n + "=" + pf::texto_valor(lr::valor_columna(s.getColumn(i))) + ";";
        a.con.exec("ROLLBACK TO prueba");
        a.con.exec("RELEASE prueba");
        return r;
    };
    // With a null pointer the evaluation reads its own lines. Its dump is the reference for the
    // cases below.
    const std::string esperado = evaluar(nullptr);
    // Makes sure the reference holds a real case; two empty dumps would otherwise be equal and
    // prove nothing.
    ASSERT_NE(esperado.find("clave_oportunidad=4::VIZAZIZO"), std::string::npos);
    struct Caso {
        const char* nombre;
        std::function<void(LineasLeidas&)> cambiar;
        bool tomadas;
    };
    // Each case but the first alters one thing that identifies the reading: its first day, its
    // clients or its company. One difference is enough for the evaluation to refuse it and read
    // for itself.
    const std::vector<Caso> casos{
        {"las mismas", [](LineasLeidas&) {}, true},
        {"desde otro día", [](LineasLeidas& l) { l.desde = l.desde + 1; }, false},
        {"de otros clientes", [](LineasLeidas& l) { l.clientes.erase(2); }, false},
        {"de otra empresa", [](LineasLeidas& l) { l.empresa_id = 2; }, false},
    };
    for (const auto& c : casos) {
        // The lines are read anew for each case because an accepted reading is left empty, and a
        // changed one must not reach the next case.
        auto previas = orq::detalle::leer_lineas_de_la_carga(a.con, 1, a.junio, par).evaluacion;
        ASSERT_TRUE(previas) << c.nombre;
        c.cambiar(*previas);
        // The stored rows must be the same whether the reading was taken or refused. Offering
        // lines saves a read and must not change a result.
        EXPECT_EQ(evaluar(&*previas), esperado) << c.nombre;
        // The map ends up empty exactly when the evaluation took the lines, so it shows which path
        // was followed. A refused reading keeps its lines.
        EXPECT_EQ(previas->por_cliente.empty(), c.tomadas) << c.nombre;
    }

    // Nothing to share without a cut before the load, or without a case to evaluate.
    EXPECT_FALSE(orq::detalle::leer_lineas_de_la_carga(a.con, 1, a.junio, {e1, e2, std::nullopt, Fecha(2024, 6, 30)})
                     .evaluacion);
    a.con.exec("UPDATE cargas SET fecha_minima=NULL WHERE carga_id=" + std::to_string(a.junio));
    EXPECT_FALSE(plan_de_lectura(a.con, a.junio, par));  // the evaluation then reads client by client
    // The first day is put back so that the last check fails to get a window for its own reason,
    // the lack of cases, and not for the missing date.
    a.con.exec("UPDATE cargas SET fecha_minima='2024-06-01' WHERE carga_id=" + std::to_string(a.junio));
    // A run without opportunities gives no case to evaluate. The shared reading then skips the
    // comparison's window too.
    const auto sin_casos = a.ejecucion("2024-04-30");
    EXPECT_FALSE(orq::detalle::leer_lineas_de_la_carga(a.con, 1, a.junio,
                                                       {sin_casos, e2, Fecha(2024, 4, 30), Fecha(2024, 6, 30)})
                     .ventana);
}

// ---- A second import beside the post-import analysis ---------------------------------------

using namespace pruebas::importacion;

std::string linea(const std::string& fecha, int documento, const std::string& cliente, const std::string& producto,
                  const std::string& neta = "100") {
    // The fields are joined without quotes, so an argument containing a comma would shift the
    // columns after it. The client and product codes also form their names, while the quantity and
    // the last figure are the same in each line.
    return fecha + ",F-" + std::to_string(documento) + ",Factura,Vigente," + cliente + ",Nombre " + cliente + ",Luis," +
           producto + ",Artículo " + producto + ",1," + neta + ",116";
}

std::string cab_de(std::int64_t carga, const std::string& columnas) {
    // The columns go into the query as written, so a caller can pass an expression that joins
    // several into one text, such as two counts with a bar between them.
    return texto("SELECT " + columnas + " FROM analisis_cargas WHERE carga_id=" + std::to_string(carga));
}

// Two loads of past dates, each analysed as the import flows do: the load's
// message, the changes panel, the load story of the results screen and its
// loads chart count the same cases, and the client who bought again reads as
// recovered although the runs stored today's clock as the detection time.
TEST(EvolucionCarga, SegundaCargaCuentaUnaSolaHistoria) {
    pruebas::nueva_carpeta_aplicacion("segunda");
    namespace orq = core::servicios::orquestador_evolucion_v1;
    namespace rp = core::servicios::resultados_principal_v2;
    const auto enero =
        importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1"), linea("2024-01-10", 3, "C3", "A2"),
                                       linea("2024-01-20", 2, "C2", "A2")}));
    // The ids are looked up by the client's code in the file. C3 comes before C2 there, so they
    // are not assumed to follow the numbering of the codes.
    const std::int64_t c1 = contar("SELECT cliente_id_orbel FROM clientes WHERE id_cliente_origen='C1'");
    const std::int64_t c2 = contar("SELECT cliente_id_orbel FROM clientes WHERE id_cliente_origen='C2'");
    const std::int64_t c3 = contar("SELECT cliente_id_orbel FROM clientes WHERE id_cliente_origen='C3'");
    orquestador_prueba::PersistenciaSimulada p;
    // Each inner list is what one analysis stores as its run: the first for January, the second
    // for February. In February C1's case is gone, two keys repeat, and the signal "Nuevo" of C3
    // is the one new alert.
    p.ejecuciones = {{{c1, "RECUPERAR", "CICLO", std::nullopt, 100.0},
                      {c2, "CRECER", "Precio"},
                      {c3, "RECUPERAR", "CICLO", std::nullopt, 100.0}},
                     {{c2, "CRECER", "Precio"}, {c3, "RECUPERAR", "CICLO"}, {c3, "CRECER", "Nuevo"}}};
    // p is captured by reference so that both analyses work on the same object, which hands
    // January the first list and February the second. A copy for each call could start again at
    // the first.
    const auto persistir = [&p](std::int64_t e, std::optional<std::string> c) { return p(e, std::move(c)); };
    const auto r1 = orq::analizar_carga_post_commit(1, enero.carga_id, {}, persistir);
    ASSERT_EQ(r1.estado, "COMPLETADO") << r1.error;
    // A first load has no case to evaluate: every key of its run is new.
    EXPECT_EQ(r1.oportunidades_afectadas, 0);
    EXPECT_EQ(r1.nuevas_alertas, 3);
    EXPECT_EQ(cab_de(enero.carga_id, "oportunidades_afectadas||'|'||nuevas_alertas"), "0|3");

    // C1 buys for 500, C2 for 80 and C3 not at all, which gives one recovered case, one pending
    // case and one that is not touched.
    const auto febrero = importar(archivo(
        "febrero.csv", {linea("2024-02-10", 10, "C1", "A1", "500"), linea("2024-02-12", 11, "C2", "A1", "80")}));
    const auto r = orq::analizar_carga_post_commit(1, febrero.carga_id, {}, persistir);
    ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;
    // The message: C1 recovered (500 against a habitual 100), C2 bought but no
    // rule resolves a price signal (still pending), C3 neither bought nor changed.
    EXPECT_EQ(r.cubiertas, 1);
    EXPECT_EQ(r.oportunidades_afectadas, 2);
    EXPECT_EQ(r.siguen_pendientes, 1);
    EXPECT_EQ(r.nuevas_alertas, 1);

    // The changes panel.
    const auto d = es::detalle_ultima_carga(core::database::DB_PATH(), 1);
    EXPECT_EQ(d.head["carga_id"], n(febrero.carga_id));
    // Every evaluated row, the untouched C3 included; the new alert is stored
    // apart from them.
    ASSERT_EQ(static_cast<std::int64_t>(d.rows.size()),
              contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE evolucion_comercial<>'NUEVA_ALERTA' AND "
                     "carga_id=" +
                     std::to_string(febrero.carga_id)));
    EXPECT_EQ(static_cast<std::int64_t>(d.rows.size()), r.oportunidades_base);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE evolucion_comercial='NUEVA_ALERTA' AND "
                     "carga_id=" +
                     std::to_string(febrero.carga_id)),
              r.nuevas_alertas);
    // Three rows against two touched cases: this shows that the untouched case is in the panel,
    // which equal totals alone would not.
    ASSERT_GT(static_cast<std::int64_t>(d.rows.size()), r.oportunidades_afectadas);
    EXPECT_EQ(d.rows.front()["cliente_id_orbel"], n(c1));
    EXPECT_EQ(d.rows.front()["evolucion_comercial"], t("RECUPERADO"));
    EXPECT_EQ(d.rows.front()["fecha_evidencia"], t("2024-02-10"));
    EXPECT_EQ(d.head["nuevas_alertas"], n(r.nuevas_alertas));

    // The results screen's load story and its loads chart.
    auto con = core::servicios::resultados_periodos::_conectar();
    // The same load is now read through the results screen. Some figures have other names there,
    // such as deterioros for empeoraron, so the checks pair them by meaning.
    const auto historia = rp::_impacto_carga(con, 1, febrero.carga_id, {});
    ASSERT_TRUE(historia.disponible);
    EXPECT_EQ(historia.oportunidades_afectadas, r.oportunidades_afectadas);
    EXPECT_EQ(historia.cubiertas, r.cubiertas);
    EXPECT_EQ(historia.mejoras_parciales, r.mejoras_parciales);
    EXPECT_EQ(historia.deterioros, r.empeoraron);
    EXPECT_EQ(historia.siguen_pendientes, r.siguen_pendientes);
    EXPECT_EQ(historia.nuevas_alertas, r.nuevas_alertas);
    const auto puntos = rp::_evolucion_cargas(con, 1);
    ASSERT_EQ(puntos.size(), 2u);
    const auto& ultimo = puntos.back().columnas;
    EXPECT_EQ(ultimo["carga_id"], n(febrero.carga_id));
    EXPECT_EQ(ultimo["oportunidades_afectadas"], n(r.oportunidades_afectadas));
    // Recovered cases are split by whether there was management, and the two parts must add up to
    // the message's count. A missing part becomes -1 and not 0: with one recovered case the sum
    // would be 0, and the check would fail instead of passing unnoticed.
    EXPECT_EQ(pf::entero_desde_valor(ultimo["recuperados_con_gestion"]).value_or(-1) +
                  pf::entero_desde_valor(ultimo["recuperados_sin_gestion"]).value_or(-1),
              r.cubiertas);
    EXPECT_EQ(ultimo["nuevas_alertas"], n(r.nuevas_alertas));

    // The console's entry on the same load tells the same.
    const auto a_mano = es::analizar_carga(core::database::DB_PATH(), febrero.carga_id);
    EXPECT_EQ(a_mano.recuperados, r.cubiertas);
    EXPECT_EQ(a_mano.oportunidades_afectadas, r.oportunidades_afectadas);
}

// A failing evaluation undoes only itself: the lines and the analysis stay,
// and the failure is told as such, not as a failed load nor as a success.
TEST(EvolucionCarga, EvaluacionFallidaDejaLaCargaYSuAnalisis) {
    pruebas::nueva_carpeta_aplicacion("evaluacion-fallida");
    namespace orq = core::servicios::orquestador_evolucion_v1;
    const auto enero = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    const std::int64_t c1 = contar("SELECT cliente_id_orbel FROM clientes WHERE id_cliente_origen='C1'");
    orquestador_prueba::PersistenciaSimulada p;
    // The same opportunity is in both runs, so February has a case to evaluate and the evaluation
    // does get as far as writing a row.
    p.ejecuciones = {{{c1, "RECUPERAR", "CICLO"}}, {{c1, "RECUPERAR", "CICLO"}}};
    const auto persistir = [&p](std::int64_t e, std::optional<std::string> c) { return p(e, std::move(c)); };
    ASSERT_EQ(orq::analizar_carga_post_commit(1, enero.carga_id, {}, persistir).estado, "COMPLETADO");
    const auto febrero = importar(archivo("febrero.csv", {linea("2024-02-10", 10, "C1", "A1")}));
    {
        // The block closes this connection before the analysis starts, so it holds no lock on the
        // store while the load is worked on.
        auto con = abrir();
        // The trigger stops only rows that carry a later evolution state. The comparison leaves
        // that column null, so its rows get in and the failure falls on the evaluation alone.
        con.exec(
            "CREATE TRIGGER evaluacion_rota BEFORE INSERT ON evolucion_oportunidades "
            "WHEN NEW.estado_evolucion_despues IS NOT NULL BEGIN SELECT RAISE(ABORT, 'evaluación rota'); END");
    }
    const auto r = orq::analizar_carga_post_commit(1, febrero.carga_id, {}, persistir);
    // The analysis counts as completed because the comparison did finish. The failed part is told
    // in its own field, so a caller has to read error_evaluacion as well as the state.
    EXPECT_EQ(r.estado, "COMPLETADO");
    EXPECT_NE(r.error_evaluacion.find("evaluación rota"), std::string::npos) << r.error_evaluacion;
    EXPECT_EQ(r.a_json()["error_evaluacion"], r.error_evaluacion);
    EXPECT_EQ(cab_de(febrero.carga_id, "estado_analisis"), "COMPLETADO");
    // The header keeps a fixed notice followed by the cause. A completed load can therefore carry
    // an error message, and the message alone does not mean that the load failed.
    EXPECT_EQ(cab_de(febrero.carga_id, "mensaje_error"),
              std::string(orq::MENSAJE_SIN_EVALUACION) + " " + r.error_evaluacion);
    // The comparison's rows of the load, worked out before the evaluation, stand
    // for it: the header and the answer count them.
    const std::string de_la_carga = " FROM evolucion_oportunidades WHERE carga_id=" + std::to_string(febrero.carga_id);
    // There must be rows for the next check to mean something: with none, it would compare 0 with
    // 0.
    EXPECT_GT(contar("SELECT COUNT(*)" + de_la_carga), 0);
    // With no later state in any row of the load, nothing of the evaluation was left behind when
    // it was undone.
    EXPECT_EQ(contar("SELECT COUNT(*)" + de_la_carga + " AND estado_evolucion_despues IS NULL"),
              contar("SELECT COUNT(*)" + de_la_carga));
    EXPECT_EQ(cab_de(febrero.carga_id, "oportunidades_afectadas"),
              std::to_string(contar("SELECT COUNT(*)" + de_la_carga)));
    EXPECT_EQ(r.oportunidades_afectadas, contar("SELECT COUNT(*)" + de_la_carga));
    // The imported line is still there: undoing the evaluation does not reach back to the import.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE carga_id=" + std::to_string(febrero.carga_id)), 1);
}

}  // namespace
