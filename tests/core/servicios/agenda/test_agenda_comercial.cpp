// The agenda built from a run written into a temporary store: the follow-up
// split, the work order, the counters, the builder's errors and the
// RECUPERAR context memo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/servicios/agenda_prueba.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace {

using namespace pruebas::agenda;
namespace cc = core::servicios::condiciones_comerciales;
namespace so = core::servicios::seguimiento_orbel;
using pruebas::seguimiento::error_de;
using Strs = std::vector<std::string>;

// Takes a double, so whole numbers given here are stored as floating-point cells. Cells that must
// be integers, such as sku_abandonados further down, are built with an explicit std::int64_t
// instead.
Valor v(double x) { return Valor{x}; }

// Fixture for the tests below. Each one first fills the store and the RECUPERAR rows and then asks
// for the agenda. Tests that need the full mix call escenario(); the others insert the few rows
// they depend on.
struct AgendaComercial : AgendaAlmacen {
    std::int64_t op_pospuesta_hoy = 0, op_pospuesta_manana = 0;

    // Thirteen clients across the trays and follow-up states.
    void escenario() {
        // Client 1 takes its amount from this context row, because its stored result carries a
        // score but no reference amount. The gap is negative here and the agenda is expected to
        // show it as 100.0.
        recuperar = {{1, 25, 20, true, -100}};
        prioridad(1, "RECUPERAR", 1, {{"score_orbel", v(90)}});
        // The target days choose the tray for ANTICIPAR: 2 days lands in PREPARAR HOY, while 5
        // days (client 3) and 4 days (client 13) land in ATENDER ESTA SEMANA.
        prioridad(2, "ANTICIPAR", 2, {{"dias_objetivo", v(2)}, {"referencia_economica_principal", v(500)}});
        op_pospuesta_hoy =
            prioridad(3, "ANTICIPAR", 3, {{"dias_objetivo", v(5)}, {"referencia_economica_principal", v(200)}});
        op_pospuesta_manana = prioridad(4, "CRECER", 4);
        const auto sin_fecha = prioridad(5, "CRECER", 5, {{"referencia_economica_principal", v(50)}});
        const auto condicion = prioridad(6, "VIZAZIZO", 6, {}, "PRECIO POR REVISAR");
        // Clients 7 and 8 tie on amount once the sign is dropped (50 and -50), so the score
        // decides: 8 with 20 goes ahead of 7 with 10, against their ranking.
        prioridad(7, "CRECER", 7, {{"referencia_economica_principal", v(50)}, {"score_orbel", v(10)}});
        prioridad(8, "CRECER", 8, {{"referencia_economica_principal", v(-50)}, {"score_orbel", v(20)}});
        const auto hecho = prioridad(9, "CRECER", 9);
        const auto perdido = prioridad(10, "CRECER", 10);
        const auto en_gestion = prioridad(11, "CRECER", 11);
        prioridad(12, "CRECER", 12);
        // Same tray and same amount as client 3, but 4 days against 5, so client 13 must come
        // first although its ranking is far worse.
        prioridad(13, "ANTICIPAR", 13, {{"dias_objetivo", v(4)}, {"referencia_economica_principal", v(200)}});
        // The two postponements sit on either side of the limit. With 2025-03-10 as the management
        // date, one due that day is back in the agenda and one due on the 11th is still outside.
        seguimiento(op_pospuesta_hoy, "POSPUESTO", "2025-03-10");
        seguimiento(op_pospuesta_manana, "POSPUESTO", "2025-03-11");
        // The state is written with stray spaces, lower case and an accent to show that it is
        // normalised; it must be read as SIN_FECHA_PROXIMA.
        seguimiento(sin_fecha, "  sin fecha   Próxima ");
        // Client 6 gets both a PERDIDO follow-up and, at the end, a commercial condition. The
        // condition must win: the row comes out as HECHO with the reason CONDICION_COMERCIAL and
        // no follow-up id.
        seguimiento(condicion, "PERDIDO");
        // Two follow-ups for one opportunity: the earlier EN_GESTION would keep client 9 in the
        // agenda, so its absence shows that HECHO is the one that counts.
        seguimiento(hecho, "EN_GESTION", {}, "2025-03-01 09:00:00");
        seguimiento(hecho, "HECHO");
        seguimiento(perdido, "PERDIDO");
        seguimiento(en_gestion, "en gestion");
        SQLite::Database con = so::conectar(true);
        cc::guardar_condicion(Valor{std::int64_t{1}}, so::obtener_oportunidad(con, condicion),
                              Valor{std::string("Precio pactado")});
    }
};

TEST_F(AgendaComercial, SeparaPorSeguimientoOrdenaYCuenta) {
    escenario();
    const auto r = aco::obtener_agenda_comercial(1);
    EXPECT_EQ(r.version, "AGENDA_COMERCIAL_ORBEL_V5");
    EXPECT_EQ(r.version_seguimiento, "SEGUIMIENTO_ORBEL_V1");
    EXPECT_EQ(r.ejecucion_id, run);
    EXPECT_EQ(r.fecha_corte, "2025-03-09");
    EXPECT_EQ(r.fecha_gestion, "2025-03-10");

    // Work order: tray, larger amount, fewer days, higher score, better ranking.
    EXPECT_EQ(textos(r.agenda, "cliente_id_orbel"), (Strs{"1", "2", "13", "3", "8", "7", "11", "12"}));
    // The numbering runs on across the trays and does not restart in each one.
    EXPECT_EQ(textos(r.agenda, "orden_trabajo"), (Strs{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(textos(r.agenda, "grupo_agenda"),
              (Strs{"ACTUAR HOY", "PREPARAR HOY", "ATENDER ESTA SEMANA", "ATENDER ESTA SEMANA", "PROXIMA GESTION",
                    "PROXIMA GESTION", "PROXIMA GESTION", "PROXIMA GESTION"}));
    // Amounts appear as magnitudes, so the -100 of client 1 and the -50 of client 8 lose their
    // sign. Clients 11 and 12 have no amount and close their tray, ordered by ranking.
    EXPECT_EQ(textos(r.agenda, "monto"), (Strs{"100.0", "500.0", "200.0", "200.0", "50.0", "50.0", "∅", "∅"}));
    EXPECT_EQ(textos(r.agenda, "tipo_monto"),
              (Strs{"Venta a recuperar", "Valor habitual", "Valor habitual", "Valor habitual", "Potencial conservador",
                    "Potencial conservador", "Sin monto", "Sin monto"}));
    // Postponed to today stays, without a reason; the others keep their state.
    EXPECT_EQ(textos(r.agenda, "estado_gestion"), (Strs{"PENDIENTE", "PENDIENTE", "PENDIENTE", "POSPUESTO", "PENDIENTE",
                                                        "PENDIENTE", "EN_GESTION", "PENDIENTE"}));
    EXPECT_EQ(textos(r.agenda, "motivo_fuera_agenda"), Strs(8, "∅"));
    EXPECT_EQ(r.agenda.nombres().size(), 33u);
    EXPECT_EQ(r.agenda.nombres().back(), "orden_trabajo");

    // Outside the agenda, in the run's client order.
    EXPECT_EQ(textos(r.fuera_agenda, "cliente_id_orbel"), (Strs{"4", "5", "6", "9", "10"}));
    EXPECT_EQ(textos(r.fuera_agenda, "motivo_fuera_agenda"),
              (Strs{"POSPUESTO", "SIN_FECHA_PROXIMA", "CONDICION_COMERCIAL", "HECHO", "PERDIDO"}));
    EXPECT_EQ(textos(r.fuera_agenda, "estado_gestion"),
              (Strs{"POSPUESTO", "SIN_FECHA_PROXIMA", "HECHO", "HECHO", "PERDIDO"}));
    EXPECT_EQ(textos(r.fuera_agenda, "resultado_gestion")[2],
              "Condición comercial conocida o alerta sin evidencia vigente");
    EXPECT_EQ(textos(r.fuera_agenda, "seguimiento_id")[2], "∅");
    EXPECT_EQ(textos(r.fuera_agenda, "fecha_proxima_gestion")[0], "2025-03-11");
    EXPECT_FALSE(r.fuera_agenda.tiene_columna("orden_trabajo"));

    // The four trays add up to the total (1 + 1 + 2 + 4 = 8), but the four outside counters reach
    // 4 of 5. Client 6, excluded by its commercial condition, counts in fuera_agenda and not in
    // fuera_hecho, even though its state reads HECHO.
    aco::ResumenAgenda esperado;
    esperado.total = 8;
    esperado.total_antes_seguimiento = 13;
    esperado.fuera_agenda = 5;
    esperado.actuar_hoy = 1;
    esperado.preparar_hoy = 1;
    esperado.atender_semana = 2;
    esperado.proxima_gestion = 4;
    esperado.fuera_hecho = 1;
    esperado.fuera_pospuesto = 1;
    esperado.fuera_sin_fecha_proxima = 1;
    esperado.fuera_perdido = 1;
    EXPECT_EQ(r.resumen, esperado);

    // One day later the postponement is due and the action comes back.
    const auto manana = aco::obtener_agenda_comercial(1, std::nullopt, Valor{std::string("2025-03-11")});
    // Client 4, postponed to the 11th, is the extra row: 8 + 1 = 9.
    EXPECT_EQ(manana.resumen.total, 9);
    EXPECT_EQ(manana.resumen.fuera_pospuesto, 0);
}

TEST_F(AgendaComercial, CorridaSinClientesDaTablasVaciasConSusColumnas) {
    const auto r = aco::obtener_agenda_comercial(1);
    const Strs base{"cliente_id_orbel", "motor_origen", "grupo_agenda", "orden_grupo", "monto",
                    "dias_urgencia",    "score_orbel",  "ranking_orbel"};
    Strs fuera = base;
    // The follow-up columns come from the builder's own list, so this test checks their position
    // and not their names. The agenda then differs from the outside table by its final
    // orden_trabajo column.
    for (const auto& c : aco::detalle::columnas_seguimiento()) fuera.push_back(c);
    Strs agenda = fuera;
    agenda.push_back("orden_trabajo");
    EXPECT_EQ(r.agenda.nombres(), agenda);
    EXPECT_EQ(r.fuera_agenda.nombres(), fuera);
    EXPECT_EQ(r.agenda.filas() + r.fuera_agenda.filas(), 0u);
    EXPECT_EQ(r.resumen, aco::ResumenAgenda{});
}

// The steps share one store and depend on their order: each fault is repaired or replaced before
// the next, so that the expected message is the one that surfaces.
TEST_F(AgendaComercial, ErroresDelConstructor) {
    prioridad(1, "RECUPERAR", 1);
    EXPECT_EQ(error_de([&] { aco::obtener_agenda_comercial(1, std::nullopt, Valor{std::string("10/03/2025")}); }),
              "La fecha debe tener formato AAAA-MM-DD.");
    EXPECT_EQ(error_de([&] { aco::obtener_agenda_comercial(2); }),
              "No existe una ejecución Orbel para la empresa solicitada.");
    EXPECT_EQ(error_de([&] { aco::obtener_agenda_comercial(1, run + 5); }),
              "No existe una ejecución Orbel para la empresa solicitada.");

    // A second opportunity for the same client and family, under another key, makes the match
    // ambiguous. The builder must fail instead of picking one, and the row is deleted afterwards
    // to restore a valid run.
    const auto op = a.oportunidad({.ejecucion = run, .cliente = 1, .familia = "RECUPERAR", .clave = "otra"});
    EXPECT_EQ(
        error_de([&] { aco::obtener_agenda_comercial(1); }),
        "Hay más de una oportunidad para cliente/motor (1, 'RECUPERAR') en la ejecución " + std::to_string(run) + ".");
    a.con.exec("DELETE FROM oportunidades WHERE oportunidad_id = " + std::to_string(op));

    // The result row is inserted by hand, without its opportunity, to produce the opposite
    // mismatch. Creating the opportunity afterwards makes the run consistent again, which lets the
    // follow-up checks be reached.
    cliente(2);
    a.con.exec(
        "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, motor_prioridad, "
        "ranking_prioridad_comercial) VALUES (" +
        std::to_string(run) + ", 2, 'CRECER', 2)");
    EXPECT_EQ(
        error_de([&] { aco::obtener_agenda_comercial(1); }),
        "No se encontró oportunidad para cliente/motor (2, 'CRECER') en la ejecución " + std::to_string(run) + ".");
    const auto op2 = a.oportunidad({.ejecucion = run, .cliente = 2, .familia = "CRECER"});

    seguimiento(op2, "POSPUESTO");
    EXPECT_EQ(error_de([&] { aco::obtener_agenda_comercial(1); }),
              "Oportunidad " + std::to_string(op2) + ": POSPUESTO sin próxima fecha.");
    // The newer follow-up replaces the undated one. Its day-first date must be rejected with the
    // same message as a badly written date argument.
    seguimiento(op2, "POSPUESTO", "11/03/2025");
    EXPECT_EQ(error_de([&] { aco::obtener_agenda_comercial(1); }), "La fecha debe tener formato AAAA-MM-DD.");
}

// The context is remembered for the store's state: the same state reuses it,
// a new sale or a new run recomputes it, and a failure is never remembered.
TEST_F(AgendaComercial, MemoDelContextoRecuperarSigueAlAlmacen) {
    // Client 1 appears twice with different gaps, so the 100.0 expected below proves that the
    // first row is kept and 999 is dropped.
    recuperar = {{1, 25, 20, true, 100}, {1, 90, 20, true, 999}};
    prioridad(1, "RECUPERAR", 1);
    auto primera = aco::cargar_contexto_recuperar(1);
    EXPECT_EQ(primera.filas(), 1u);  // the first row of the client
    EXPECT_EQ(textos(primera, "rec_brecha_principal"), Strs{"100.0"});
    EXPECT_EQ(motor, 1);
    primera.eliminar_columnas({"rec_dias_sin_compra"});  // the caller's copy is its own
    EXPECT_TRUE(aco::cargar_contexto_recuperar(1).tiene_columna("rec_dias_sin_compra"));
    EXPECT_EQ(motor, 1);

    // The new sale is what invalidates the memo. Changing the engine's rows alone does not touch
    // the store, so the sale has to be there for the new values to be seen.
    a.linea({.fecha = "2025-03-09"});
    recuperar = {{1, 0, 20, false, 0}};
    EXPECT_EQ(textos(aco::cargar_contexto_recuperar(1), "rec_dias_sin_compra"), Strs{"0.0"});
    EXPECT_EQ(motor, 2);
    run = a.ejecucion("2025-03-10");
    aco::cargar_contexto_recuperar(1);
    EXPECT_EQ(motor, 3);

    motor_falla = true;
    // Another sale is needed here, or the remembered context would be returned without reaching
    // the failing engine.
    a.linea({.fecha = "2025-03-10"});
    EXPECT_EQ(aco::cargar_contexto_recuperar(1).filas(), 0u);
    motor_falla = false;
    // Nothing in the store changes between the failure and this call. The count goes from 3 to 4
    // with the failed attempt and to 5 with this retry, so the empty result was not kept; the last
    // call then reuses this one.
    EXPECT_EQ(aco::cargar_contexto_recuperar(1).filas(), 1u);
    EXPECT_EQ(motor, 5);
    aco::cargar_contexto_recuperar(1);
    EXPECT_EQ(motor, 5);
}

// Without a context row the RECUPERAR action has no timing and falls back to
// the run's reference amount; the SKU flags still come from the client table.
TEST_F(AgendaComercial, ClienteSinContextoRecuperar) {
    // The row belongs to client 99, so the context exists but has no match for client 1.
    recuperar = {{99, 25, 20, true, 100}};
    prioridad(1, "RECUPERAR", 1,
              {{"referencia_economica_principal", v(800)}, {"sku_abandonados", Valor{std::int64_t{2}}}});
    const auto r = aco::obtener_agenda_comercial(1);
    ASSERT_EQ(r.agenda.filas(), 1u);
    // With no days to judge, the action drops to the last tray. The amount falls back to 800 while
    // its label still follows the family.
    EXPECT_EQ(textos(r.agenda, "grupo_agenda"), Strs{"PROXIMA GESTION"});
    EXPECT_EQ(textos(r.agenda, "monto"), Strs{"800.0"});
    EXPECT_EQ(textos(r.agenda, "tipo_monto"), Strs{"Venta a recuperar"});
    EXPECT_EQ(textos(r.agenda, "accion"), Strs{"Contactar para reactivar productos abandonados"});
    EXPECT_EQ(textos(r.agenda, "dias_atraso"), Strs{"∅"});
}

// Without classified sales the team summary has no opportunities: the
// intelligence loads through its three layers and stays empty.
TEST_F(AgendaComercial, InteligenciaSinVentasClasificadas) {
    escenario();
    const auto i = core::servicios::agenda_seguimiento_explicable::cargar_inteligencia(1);
    // The store does hold thirteen opportunities at this point; the intelligence is not filled
    // from them. The version is set even when both indexes are empty.
    EXPECT_TRUE(i.por_clave.empty());
    EXPECT_TRUE(i.por_id.empty());
    EXPECT_EQ(i.version, "AGENDA_SEGUIMIENTO_JERARQUIA_DE_SENALES_V4_1_IDENTIDAD_20261031");
}

}  // namespace
