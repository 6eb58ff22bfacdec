/*
 * Checks the query behind the follow-up panel, which returns two lists: historial, the log of
 * actions, and actuales, the tasks to show now. Two short tests cover a missing database, missing
 * tables and an empty store. The Panel fixture then seeds clients and two runs; its tests add
 * opportunities, register actions on them and read the result with consultar_seguimientos(1). Rows
 * are compared in order, so the sequence in which actions are registered is part of each
 * expectation. Today is pinned for the whole of a fixture test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace sp = core::servicios::seguimiento_panel;
namespace so = core::servicios::seguimiento_orbel;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

std::string texto(const Valor& v) { return core::plataforma::texto_valor(v); }

// Keeps the order of the rows, so comparing its result with a list checks the sorting as well as
// the values.
std::vector<std::string> columna(const std::vector<Registro>& filas, const char* campo) {
    std::vector<std::string> r;
    for (const auto& f : filas) r.push_back(texto(f[campo]));
    return r;
}

TEST(SeguimientoPanel, SinBaseYSinTablas) {
    pruebas::nueva_carpeta_aplicacion("panel-sin-base");
    EXPECT_EQ(sp::consultar_seguimientos(1).aviso, "No existe la base de datos local.");
    {
        // The inner block closes this connection before the next query. Connecting is enough to
        // get past the first notice, and an unrelated table leads to the second one, about runs.
        SQLite::Database c = core::database::conectar();
        c.exec("CREATE TABLE clientes (x)");
    }
    const auto r = sp::consultar_seguimientos(1);
    EXPECT_EQ(r.aviso, "Aún no hay ejecuciones Orbel para mostrar tareas.");
    EXPECT_FALSE(r.inteligencia);
}

TEST(SeguimientoPanel, SinEjecucionesNiAcciones) {
    Almacen a;
    const auto r = sp::consultar_seguimientos(1);
    EXPECT_EQ(r.aviso, "");
    // An empty store is not an error: the notice is blank, both lists are empty and the cut is
    // null because no run exists to date it.
    EXPECT_TRUE(r.historial.empty());
    EXPECT_TRUE(r.actuales.empty());
    EXPECT_TRUE(core::plataforma::es_nulo(r.corte));
    EXPECT_FALSE(r.inteligencia);
}

// The store is declared before the connection, so it is built first and destroyed last; swapping
// the two members would open the connection before the store is set up.
struct Panel : ::testing::Test {
    Almacen a;
    std::int64_t run1 = 0, run2 = 0;
    SQLite::Database con{so::conectar()};
    void SetUp() override {
        pruebas::fijar_hoy(Fecha(2026, 11, 10));
        a.cliente(2, "ACME");
        a.cliente(3, "Público en General");
        // A name made only of spaces must read as "Cliente sin nombre" in the panel.
        a.cliente(4, "   ");
        a.cliente(5, "REACTIVADO");
        run1 = a.ejecucion("2026-05-31");
        run2 = a.ejecucion("2026-06-30");
    }
    // Undoes the date pinned in SetUp, which would otherwise outlive the test.
    void TearDown() override { pruebas::fijar_hoy(std::nullopt); }
    std::int64_t gestion(std::int64_t op, const char* estado, so::Gestion g = {}) {
        return pruebas::registrar_gestion(con, op, t(estado), g);
    }
};

TEST_F(Panel, TareasPrincipalesSecundariasYClaves) {
    // Client 1: main task now, an action on the previous run's opportunity.
    const auto op1_viejo = a.oportunidad({.ejecucion = run1, .cliente = 1});
    // Its score of 80 is below client 2's 90, so client 2's main task must be listed first. It
    // shares the key 1::RECUPERAR with the earlier run's opportunity.
    const auto op1 = a.oportunidad({.ejecucion = run2, .cliente = 1, .score = 80});
    // Client 2: main task without any action; its stored state is not shown.
    const auto op2 = a.oportunidad({.ejecucion = run2, .cliente = 2, .score = 90});
    a.con.exec("UPDATE oportunidades SET estado = 'HECHO' WHERE oportunidad_id = " + std::to_string(op2));
    // A secondary signal of client 2 with history, and a key absent from the latest run.
    const auto op2_crecer = a.oportunidad({.ejecucion = run2, .cliente = 2, .familia = "CRECER", .principal = false});
    // Without a stored key the row is identified as "OP:" plus its opportunity id, which is what
    // both lists expect below.
    const auto op4 =
        a.oportunidad({.ejecucion = run1, .cliente = 4, .familia = "ANTICIPAR", .principal = false, .sin_clave = true});
    // Walk-in client: nowhere.
    const auto op3 = a.oportunidad({.ejecucion = run2, .cliente = 3, .score = 99});
    // Archived by a reactivation: no task, but its action stays in the log.
    const auto op5 = a.oportunidad({.ejecucion = run2, .cliente = 5, .score = 70});
    a.con.exec(
        "INSERT INTO oportunidades_archivadas_reactivacion (oportunidad_id, empresa_id, cliente_id_orbel, "
        "fecha_reactivacion, motivo) VALUES (" +
        std::to_string(op5) + ", 1, 5, '2026-06-20', 'REACTIVACION')");

    gestion(op1_viejo, "EN_GESTION", {.comentario = t("primera")});
    // The writer refuses a keyless opportunity; older data can still hold such actions.
    a.con.exec("INSERT INTO seguimiento (oportunidad_id, estado) VALUES (" + std::to_string(op4) + ", 'EN_GESTION')");
    gestion(op2_crecer, "EN_GESTION");
    gestion(op3, "EN_GESTION");
    gestion(op5, "EN_GESTION");
    // The last action registered, so it heads the history. It is written on the earlier run's
    // opportunity, yet it must set the state of the current one through the shared key.
    gestion(op1_viejo, "POSPUESTO", {.fecha_proxima_gestion = t("2026-07-15"), .tipo_contacto = t("Visita")});

    const auto r = sp::consultar_seguimientos(1);
    EXPECT_EQ(texto(r.corte), "2026-06-30");
    // Six actions were registered and five are expected, newest first: the one of the walk-in
    // client is left out of the log too.
    EXPECT_EQ(columna(r.historial, "cliente"),
              (std::vector<std::string>{"CLIENTE UNO", "REACTIVADO", "ACME", "Cliente sin nombre", "CLIENTE UNO"}));
    EXPECT_EQ(columna(r.historial, "clave_seguimiento"),
              (std::vector<std::string>{"1::RECUPERAR", "5::RECUPERAR", "2::CRECER", "OP:" + std::to_string(op4),
                                        "1::RECUPERAR"}));
    // With the details table present, an action without details has no origin.
    EXPECT_EQ(texto(r.historial[0]["origen"]), "MANUAL");
    EXPECT_TRUE(core::plataforma::es_nulo(r.historial[1]["origen"]));

    // First the main tasks by descending score, 90 and 80, then the secondary signal and the
    // keyless row, both of which have an action. The archived and walk-in opportunities give no
    // task.
    ASSERT_EQ(r.actuales.size(), 4u);
    EXPECT_EQ(columna(r.actuales, "clave_seguimiento"),
              (std::vector<std::string>{"2::RECUPERAR", "1::RECUPERAR", "2::CRECER", "OP:" + std::to_string(op4)}));
    const Registro& sin_accion = r.actuales[0];
    // The table says HECHO for this opportunity, but with no action behind it the task reads as
    // PENDIENTE.
    EXPECT_EQ(texto(sin_accion["estado"]), "PENDIENTE");
    EXPECT_TRUE(core::plataforma::es_nulo(sin_accion["seguimiento_id"]));
    const Registro& con_accion = r.actuales[1];
    EXPECT_EQ(texto(con_accion["estado"]), "POSPUESTO");
    EXPECT_EQ(texto(con_accion["tipo_contacto"]), "Visita");
    // The row carries the latest run's opportunity id, although both of its actions were written
    // on the older one.
    EXPECT_EQ(std::get<std::int64_t>(con_accion["oportunidad_id"]), op1);
    EXPECT_EQ(texto(con_accion["cliente"]), "CLIENTE UNO");
    ASSERT_TRUE(r.inteligencia);
    EXPECT_EQ(r.inteligencia->por_clave.size(), 4u);
    EXPECT_EQ(r.inteligencia->version, "SEGUIMIENTO_INTELIGENCIA_LIGERA_V1");
}

TEST_F(Panel, ElHistorialNoPierdeAccionesOcultasHoy) {
    // A negative-margin alert with a loss in its run's window, and a price
    // alert for which the condition is recorded from its own action.
    a.linea({.cliente = 2, .fecha = "2026-06-15", .venta_neta = 10, .costo_total = 50});
    // The loss, a sale of 10 at a cost of 50, is dated 15 June: 15 days before this detection and
    // 148 days before the pinned today.
    const auto margen = a.oportunidad({.ejecucion = run2,
                                       .cliente = 2,
                                       .familia = "VIZAZIZO",
                                       .detector = "MARGEN_NEGATIVO",
                                       .fecha_deteccion = "2026-06-30 10:00:00"});
    const auto precio = a.oportunidad({.ejecucion = run2,
                                       .cliente = 1,
                                       .familia = "VIZAZIZO",
                                       .detector = "BRECHA DE PRECIO A REVISAR",
                                       .fecha_deteccion = "2026-06-30 10:00:00"});
    gestion(margen, "EN_GESTION");
    gestion(precio, "HECHO", {.comentario = t("Precio pactado")});
    namespace cc = core::servicios::condiciones_comerciales;
    Registro op{{"oportunidad_id", Valor{precio}},
                {"cliente_id_orbel", Valor{std::int64_t{1}}},
                {"detector", t("BRECHA DE PRECIO A REVISAR")}};
    cc::guardar_condicion(Valor{std::int64_t{1}}, op, t("Precio pactado con compras"));

    const auto r = sp::consultar_seguimientos(1);
    // Today (2026-11-10) the loss is outside the 90 days and the condition is
    // in force: neither alert is an operational task, both actions stay logged.
    EXPECT_EQ(columna(r.historial, "seguimiento_id").size(), 2u);
    // Newest first, so index 0 is the price action, registered after the margin one.
    EXPECT_EQ(columna(r.historial, "comentario")[0], "Precio pactado");
    EXPECT_EQ(columna(r.actuales, "clave_seguimiento"), (std::vector<std::string>{"2::VIZAZIZO"}));
}

}  // namespace
