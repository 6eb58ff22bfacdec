/*
 * Checks how a follow-up action on an opportunity is decided, validated, stored and read back,
 * against a real SQLite store. An action goes through a decision on the case, then a writer that
 * stores a row in seguimiento, an optional row in seguimiento_detalles and the new state on the
 * opportunity itself. Opportunities from different runs are tied by their key, so writes land on
 * the newest one and reads through an older one give the same answer. Most tests share a fixture
 * with two such opportunities, writing through one connection and inspecting through the store's
 * own. The last tests need no fixture and cover a missing database, the detail writer alone and
 * the progress summary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/seguimiento_automatico.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace so = core::servicios::seguimiento_orbel;
namespace sa = core::servicios::seguimiento_automatico;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

// Two runs with the same key: the older opportunity and the newest one.
struct Registro2 : ::testing::Test {
    Almacen a;
    std::int64_t vieja = 0, nueva = 0;
    // Must stay declared after the store: members are built in declaration order, and conectar
    // throws when the database file is not there yet.
    SQLite::Database con{so::conectar()};
    void SetUp() override {
        // Both opportunities take the helper's default client and family, so they share the key
        // 1::RECUPERAR and differ only by run; the later cut makes the second one the newest.
        vieja = a.oportunidad({.ejecucion = a.ejecucion("2024-04-30")});
        nueva = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31")});
    }
    // Counts the whole table, not one opportunity. The name is pasted into the SQL, so pass only
    // literal table names.
    std::int64_t filas(const char* tabla) { return a.contar(std::string("SELECT COUNT(*) FROM ") + tabla); }
};

// Each refusal is compared by its full text, so changing a message in the rules means changing it
// here too.
TEST_F(Registro2, MensajesDeValidacionSinEscribirNada) {
    struct Caso {
        Valor estado;
        so::Gestion g;
        std::string mensaje;
    };
    // Shared tail of the unknown-state messages; the permitted states are listed in alphabetical
    // order.
    const std::string permitidos = ". Permitidos: EN_GESTION, HECHO, PENDIENTE, PERDIDO, POSPUESTO, SIN_FECHA_PROXIMA";
    // The first state fails because a space does not stand in for the underscore, and a null state
    // is printed as NONE. The date cases show that a missing zero (2024-6-01), another order or a
    // time after the day is refused rather than repaired. NaN and infinity have their own cases
    // because a plain "less than zero" test would let both through. The reserved user is refused
    // even with spaces around it.
    std::vector<Caso> casos{
        {t("EN GESTION"), {}, "Estado no válido: EN GESTION" + permitidos},
        {Valor{}, {}, "Estado no válido: NONE" + permitidos},
        {t("POSPUESTO"),
         {.fecha_proxima_gestion = t("")},
         "POSPUESTO requiere fecha_proxima_gestion. Si no hay fecha, usa SIN_FECHA_PROXIMA."},
        {t("POSPUESTO"), {.fecha_proxima_gestion = t("2024-6-01")}, "La fecha debe tener formato AAAA-MM-DD."},
        {t("POSPUESTO"), {.fecha_proxima_gestion = t("01/06/2024")}, "La fecha debe tener formato AAAA-MM-DD."},
        {t("POSPUESTO"), {.fecha_proxima_gestion = t("2024-06-01 10:00")}, "La fecha debe tener formato AAAA-MM-DD."},
        {t("HECHO"), {.fecha_proxima_gestion = t("2024-06-01")}, "La próxima fecha corresponde al estado POSPUESTO."},
        {t("HECHO"),
         {.importe_recuperado = Valor{-1.0}},
         "El importe recuperado debe ser finito y mayor o igual a cero."},
        {t("HECHO"),
         {.importe_recuperado = Valor{std::nan("")}},
         "El importe recuperado debe ser finito y mayor o igual a cero."},
        {t("HECHO"),
         {.importe_recuperado = Valor{std::numeric_limits<double>::infinity()}},
         "El importe recuperado debe ser finito y mayor o igual a cero."},
        {t("HECHO"),
         {.usuario = t(" TORVANE (AUTOMÁTICO) ")},
         "El usuario TORVANE (AUTOMÁTICO) está reservado para las gestiones automáticas."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(error_de([&] { pruebas::registrar_gestion(con, nueva, c.estado, c.g); }), c.mensaje);
    EXPECT_EQ(error_de([&] { pruebas::registrar_gestion(con, 999, t("HECHO")); }), "No existe la oportunidad 999.");
    // One count after all the refusals is enough: a row left by any of them would show here.
    EXPECT_EQ(filas("seguimiento"), 0);
}

// A writer writes the movement its decision says and nothing else: another
// state, person, key or kind of movement is refused and nothing is stored; a
// word on DORVA's closure is stored as one whatever the caller called it; the
// writer of assignment events writes the owner the decision names, or the
// withdrawal, and refuses a decision that assigns nobody.
TEST_F(Registro2, CadaEscritorEscribeLoQueSuDecisionDice) {
    namespace cc = core::servicios::ciclo_casos;
    // Although its run is the latest, its family gives it the key 1::CRECER, so it does not
    // replace the newest opportunity of 1::RECUPERAR.
    const auto otra = a.oportunidad({.ejecucion = a.ejecucion("2024-06-30"), .familia = "CRECER"});
    // The decision fixes the key, the state and the person; the cases below reuse it and change
    // what is asked of the writer.
    const auto ana = so::decidir_gestion(con, nueva, t("EN_GESTION"), t("ana"));
    const std::string rechazo = "La gestión no es la que la regla del caso decidió; no se guardó.";
    struct Caso {
        const char* que;
        cc::Decision decision;
        std::int64_t oportunidad;
        const char* estado;
        so::Gestion g;
    };
    // User and origin go together to mark an action as the system's own; the same pair is used for
    // the refused case and for the real closure further down.
    const so::Gestion automatica{.usuario = t(so::USUARIO_AUTOMATICO), .origen = t(sa::ORIGEN_VENTA_IMPORTADA)};
    // The last two cases turn the mismatch round: the request is an ordinary one by ana, but the
    // decision is a withdrawal or the system's closure.
    const std::vector<Caso> casos{
        {"otro estado", ana, nueva, "HECHO", {.usuario = t("ana")}},
        {"otra persona", ana, nueva, "EN_GESTION", {.usuario = t("luis")}},
        {"otra clave", ana, otra, "EN_GESTION", {.usuario = t("ana")}},
        {"la de una persona como del sistema", ana, nueva, "EN_GESTION", automatica},
        {"un retiro",
         cc::decidir_retiro(con, cc::LectorCasos(con, 1, "1::RECUPERAR"), "1::RECUPERAR"),
         nueva,
         "EN_GESTION",
         {.usuario = t("ana")}},
        {"el cierre del sistema como de una persona",
         cc::decidir_cierre_automatico("1::RECUPERAR"),
         nueva,
         "HECHO",
         {.usuario = t("ana")}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(error_de([&] { so::registrar_gestion(con, c.decision, c.oportunidad, t(c.estado), c.g); }), rechazo)
            << c.que;
    EXPECT_EQ(filas("seguimiento"), 0);
    // The decision refused above is accepted once the request matches it, which shows that the
    // mismatch caused the refusals. The spaces around the name do not count as another person.
    EXPECT_GT(so::registrar_gestion(con, ana, nueva, t("EN_GESTION"), {.usuario = t(" ana ")}), 0);

    // DORVA closes the case; a person's HECHO right after is a word on it.
    so::registrar_gestion(con, cc::decidir_cierre_automatico("1::RECUPERAR"), nueva, t("HECHO"), automatica);
    // Has to be decided after the closure is stored: the same HECHO by ana counts as a word on a
    // closure only because the system's closure is already in force.
    const auto palabra = so::decidir_gestion(con, nueva, t("HECHO"), t("ana"));
    ASSERT_EQ(palabra.movimiento(), cc::Movimiento::palabra_sobre_cierre);
    // The contact type passed here is deliberately a different one; the stored value must come
    // from the decision's movement, not from the caller.
    const auto id =
        so::registrar_gestion(con, palabra, nueva, t("HECHO"), {.usuario = t("ana"), .tipo_contacto = t("GESTION")});
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT tipo_contacto FROM seguimiento_detalles WHERE seguimiento_id = " +
                                            std::to_string(id))),
              "PALABRA_SOBRE_CIERRE");

    // Assignment events: the decided owner, a withdrawal, nothing else (a
    // word assigns nobody).
    cc::EscritorAsignaciones escritor(a.con);
    const cc::LectorCasos crecer(a.con, 1, "1::CRECER");
    // A std::logic_error, since handing over a decision that assigns nobody is a mistake of the
    // calling code and not bad user input.
    EXPECT_THROW(escritor.guardar(palabra, 1, nueva, std::nullopt), std::logic_error);
    // Taking the case after its closure does assign an owner; the name is given with spaces and is
    // expected back as "luis".
    const auto toma = so::decidir_gestion(con, nueva, t("EN_GESTION"), t(" luis "));
    ASSERT_TRUE(toma.asigna());
    escritor.guardar(toma, 1, nueva, std::nullopt);
    // The withdrawal is written for the other key, so the two events can be told apart by key as
    // well as by action.
    escritor.guardar(cc::decidir_retiro(a.con, crecer, "1::CRECER"), 1, otra, std::string("fin"));
    // Joins one column of all events in insertion order, each value followed by a semicolon and
    // null shown as a dash. The withdrawal has no owner, hence "luis;-;". The column name goes
    // straight into the SQL, so only literals belong here.
    const auto eventos = [&](const char* columna) {
        std::string r;
        SQLite::Statement s(a.con,
                            std::string("SELECT ") + columna + " FROM equipo_asignaciones ORDER BY asignacion_id");
        while (s.executeStep()) r += (s.getColumn(0).isNull() ? std::string("-") : s.getColumn(0).getString()) + ";";
        return r;
    };
    EXPECT_EQ(eventos("accion"), "ASIGNAR;RETIRAR;");
    EXPECT_EQ(eventos("responsable"), "luis;-;");
    EXPECT_EQ(eventos("clave_oportunidad"), "1::RECUPERAR;1::CRECER;");
}

// Many actions through one registrar: a refused or failed action writes
// nothing and the next ones are stored as each would be alone.
TEST_F(Registro2, VariasGestionesConUnRegistrador) {
    // A single registrar serves the whole sequence, with the failures placed between good actions,
    // so anything left over from a failed one would spoil the next.
    so::Registrador r(con);
    const so::Gestion automatica{.usuario = t(so::USUARIO_AUTOMATICO),
                                 .origen = t(sa::ORIGEN_VENTA_IMPORTADA),
                                 .venta_id = Valor{},
                                 .documento = t("F-1")};
    // Asked for on the older opportunity but stored on the newest of the key, as the count per
    // opportunity below confirms.
    const auto primera =
        r.registrar(pruebas::decidir(con, vieja, t("HECHO"), automatica), vieja, t("HECHO"), automatica);
    EXPECT_EQ(
        error_de([&] { r.registrar(pruebas::decidir(con, 999, t("HECHO"), automatica), 999, t("HECHO"), automatica); }),
        "No existe la oportunidad 999.");
    EXPECT_EQ(error_de([&] {
                  // Only the start of the message is compared (rfind at position 0 returns 0 on a
                  // prefix match), because the list of permitted states follows it.
                  r.registrar(pruebas::decidir(con, nueva, t("NINGUNO")), nueva, t("NINGUNO"));
              }).rfind("Estado no válido: NINGUNO", 0),
              0u);
    const auto segunda = r.registrar(pruebas::decidir(con, nueva, t("EN_GESTION"), {.usuario = t("ana")}), nueva,
                                     t("EN_GESTION"), {.usuario = t("ana")});
    const auto tercera =
        r.registrar(pruebas::decidir(con, vieja, t("HECHO"), automatica), vieja, t("HECHO"), automatica);
    EXPECT_EQ(filas("seguimiento"), 3);
    // All three rows hang from the newest opportunity, although two of the actions named the older
    // one.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento WHERE oportunidad_id = " + std::to_string(nueva)), 3);
    // Details only for the automatic actions, each on its own action.
    EXPECT_EQ(filas("seguimiento_detalles"), 2);
    // The middle action by ana has no detail row, so a detail tied to the wrong action would leave
    // one of these two lookups without its document.
    for (const auto id : {primera, tercera})
        EXPECT_EQ(std::get<std::string>(a.valor("SELECT documento FROM seguimiento_detalles WHERE seguimiento_id = " +
                                                std::to_string(id))),
                  "F-1");
    EXPECT_EQ(std::get<std::string>(
                  a.valor("SELECT usuario FROM seguimiento WHERE seguimiento_id = " + std::to_string(segunda))),
              "ana");
    // The last action sets the opportunity's state: HECHO, then EN_GESTION, then HECHO again.
    EXPECT_EQ(std::get<std::string>(
                  a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id = " + std::to_string(nueva))),
              "HECHO");
}

TEST_F(Registro2, SeGuardaEnLaMasRecienteYSeReflejaEnElla) {
    // Puts a date on both opportunities beforehand, so the checks below can tell a date that was
    // cleared from one that was never there.
    a.con.exec("UPDATE oportunidades SET fecha_proxima_gestion = '2024-01-01'");
    // The input is untidy on purpose: the state is trimmed and put in capitals, a blank comment
    // becomes null, the text "12.5" is stored as a number and the user loses the spaces.
    const auto id = pruebas::registrar_gestion(
        con, vieja, t(" en_gestion "),
        {.comentario = t("   "), .resultado_gestion = t(""), .importe_recuperado = t("12.5"), .usuario = t(" ana ")});
    EXPECT_EQ(std::get<std::int64_t>(
                  a.valor("SELECT oportunidad_id FROM seguimiento WHERE seguimiento_id = " + std::to_string(id))),
              nueva);
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT estado FROM seguimiento")), "EN_GESTION");
    EXPECT_EQ(std::get<double>(a.valor("SELECT importe_recuperado FROM seguimiento")), 12.5);
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT usuario FROM seguimiento")), "ana");
    EXPECT_TRUE(core::plataforma::es_nulo(a.valor("SELECT comentario FROM seguimiento")));
    EXPECT_EQ(std::get<std::string>(
                  a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id = " + std::to_string(nueva))),
              "EN_GESTION");
    // Any state other than POSPUESTO refuses a next date, so moving to EN_GESTION also has to
    // clear the one left from before.
    EXPECT_TRUE(core::plataforma::es_nulo(
        a.valor("SELECT fecha_proxima_gestion FROM oportunidades WHERE oportunidad_id = " + std::to_string(nueva))));
    // The older opportunity is untouched.
    EXPECT_EQ(std::get<std::string>(
                  a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id = " + std::to_string(vieja))),
              "PENDIENTE");
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT fecha_proxima_gestion FROM oportunidades WHERE oportunidad_id = " +
                                            std::to_string(vieja))),
              "2024-01-01");
    // Without an open transaction the action is already visible elsewhere.
    SQLite::Database otra = so::conectar(true);
    // Reads through a separate connection, which sees only committed rows; a transaction left open
    // by the writer would give 0.
    EXPECT_EQ(otra.execAndGet("SELECT COUNT(*) FROM seguimiento").getInt(), 1);
    // The true passed to conectar opens the database for reading only, so the delete throws.
    EXPECT_THROW(otra.exec("DELETE FROM seguimiento"), SQLite::Exception);

    pruebas::registrar_gestion(con, nueva, t("POSPUESTO"), {.fecha_proxima_gestion = t(" 2024-07-01 ")});
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT fecha_proxima_gestion FROM oportunidades WHERE oportunidad_id = " +
                                            std::to_string(nueva))),
              "2024-07-01");
    // A date value is accepted as well as text and comes out padded with zeros: 2024, 7, 1 gives
    // 2024-07-01.
    EXPECT_EQ(*so::normalizar_fecha(Fecha(2024, 7, 1)), "2024-07-01");
}

TEST_F(Registro2, DetalleSoloCuandoHayAlgoQueEscribir) {
    // A sale and a document on a person's action are not enough to write a detail; the table
    // itself has not been created at this point.
    pruebas::registrar_gestion(con, nueva, t("HECHO"), {.venta_id = n(5), .documento = t("F-1")});
    EXPECT_FALSE(lr::tabla_existe(a.con, "seguimiento_detalles"));
    // One filled field is enough to write the detail. The contact type is trimmed, the blank next
    // step becomes null and the origin falls back to MANUAL.
    pruebas::registrar_gestion(con, nueva, t("EN_GESTION"),
                               {.tipo_contacto = t("  Llamada "), .siguiente_paso = t("   ")});
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT tipo_contacto FROM seguimiento_detalles")), "Llamada");
    EXPECT_TRUE(core::plataforma::es_nulo(a.valor("SELECT siguiente_paso FROM seguimiento_detalles")));
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT origen FROM seguimiento_detalles")), "MANUAL");
    const auto venta = a.linea({.fecha = "2024-06-01"});
    const auto id = pruebas::registrar_gestion(con, nueva, t("HECHO"),
                                               {.usuario = t(so::USUARIO_AUTOMATICO),
                                                .origen = t("VENTA_IMPORTADA"),
                                                .venta_id = n(venta),
                                                .carga_id = n(a.carga_id),
                                                .fecha_venta = t("2024-06-01"),
                                                .documento = t(" F-9 "),
                                                .importe_venta = Valor{250.0}});
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento_detalles"), 2);
    // Unlike the contact type, the document keeps its spaces exactly as given.
    EXPECT_EQ(std::get<std::string>(
                  a.valor("SELECT documento FROM seguimiento_detalles WHERE seguimiento_id = " + std::to_string(id))),
              " F-9 ");
    EXPECT_EQ(std::get<std::string>(
                  a.valor("SELECT origen FROM seguimiento_detalles WHERE seguimiento_id = " + std::to_string(id))),
              "VENTA_IMPORTADA");
}

TEST_F(Registro2, DetalleRechazadoDeshaceTodaLaAccion) {
    // The origin is compared exactly: neither null nor the lower-case "manual" is taken as MANUAL.
    // Leaving the field out is different, since the default then applies.
    for (const Valor& origen : {Valor{}, t("manual")}) {
        EXPECT_EQ(error_de([&] { pruebas::registrar_gestion(con, nueva, t("HECHO"), {.origen = origen}); }),
                  "Origen de gestión no válido");
    }
    EXPECT_EQ(filas("seguimiento"), 0);
    // The state on the opportunity must be unchanged too; a leftover HECHO here without its row in
    // seguimiento would leave the two tables in disagreement.
    EXPECT_EQ(std::get<std::string>(
                  a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id = " + std::to_string(nueva))),
              "PENDIENTE");
    // Inside the caller's transaction the caller decides.
    con.exec("BEGIN");
    // With a transaction already open the writer must not commit. If it did, the ROLLBACK that
    // follows would find no transaction and throw, and the row would remain.
    pruebas::registrar_gestion(con, nueva, t("HECHO"));
    con.exec("ROLLBACK");
    EXPECT_EQ(filas("seguimiento"), 0);
}

TEST_F(Registro2, OportunidadSinClaveSeRechaza) {
    // Without a key there is no way to join this opportunity to those of other runs, so writing,
    // history and agenda all refuse it with the same message.
    const auto sin =
        a.oportunidad({.ejecucion = a.ejecucion("2024-06-30"), .cliente = 1, .familia = "CRECER", .sin_clave = true});
    const std::string m = "La oportunidad no tiene clave_oportunidad. No se puede garantizar su continuidad.";
    EXPECT_EQ(error_de([&] { pruebas::registrar_gestion(con, sin, t("HECHO")); }), m);
    EXPECT_EQ(error_de([&] { so::consultar_historial(con, sin); }), m);
    EXPECT_EQ(error_de([&] { so::debe_aparecer_en_agenda(con, sin); }), m);
    EXPECT_EQ(filas("seguimiento"), 0);
}

TEST_F(Registro2, HistorialEstadoYAgenda) {
    a.con.exec("UPDATE oportunidades SET estado = NULL");
    // With no action recorded and a null state on the opportunity, the answer is PENDIENTE with a
    // null action id, and the case belongs in the agenda.
    auto estado = so::consultar_estado(con, vieja);
    EXPECT_EQ(std::get<std::string>(estado.estado), "PENDIENTE");
    EXPECT_TRUE(core::plataforma::es_nulo(estado.seguimiento_id));
    EXPECT_TRUE(so::debe_aparecer_en_agenda(con, vieja));
    a.con.exec("UPDATE oportunidades SET estado = 'POSPUESTO'");
    // A postponed case with no date cannot be placed on any day, so the question fails instead of
    // silently hiding or showing the case.
    EXPECT_EQ(error_de([&] { so::debe_aparecer_en_agenda(con, vieja); }), "Existe una gestión POSPUESTO sin fecha.");

    // Actions on both runs' opportunities form one history.
    a.con.exec("INSERT INTO seguimiento (oportunidad_id, estado) VALUES (" + std::to_string(vieja) + ", 'EN_GESTION')");
    // The row just inserted by hand hangs from the older opportunity and this one goes to the
    // newest; asking through either must return both, newest first.
    pruebas::registrar_gestion(con, vieja, t("POSPUESTO"), {.fecha_proxima_gestion = t("2024-06-10")});
    const auto h1 = so::consultar_historial(con, vieja);
    EXPECT_EQ(h1, so::consultar_historial(con, nueva));
    ASSERT_EQ(h1.size(), 2u);
    EXPECT_EQ(std::get<std::string>(h1[0]["estado"]), "POSPUESTO");
    // The postponed day itself counts: with 2024-06-10 stored, the case is hidden on the 9th and
    // shown on the 10th and after.
    EXPECT_FALSE(so::debe_aparecer_en_agenda(con, vieja, t("2024-06-09")));
    EXPECT_TRUE(so::debe_aparecer_en_agenda(con, vieja, t("2024-06-10")));
    EXPECT_TRUE(so::debe_aparecer_en_agenda(con, vieja, t("2024-06-11")));
    EXPECT_EQ(error_de([&] { so::debe_aparecer_en_agenda(con, vieja, t("10/06/2024")); }),
              "La fecha debe tener formato AAAA-MM-DD.");
    // When no day is passed the agenda uses today, so the clock is pinned to the day before the
    // date. It is released right after, so that later checks do not inherit it.
    pruebas::fijar_hoy(Fecha(2024, 6, 9));
    EXPECT_FALSE(so::debe_aparecer_en_agenda(con, vieja));
    pruebas::fijar_hoy(std::nullopt);
    // These states keep the case out of the agenda however late the day asked for,
    // SIN_FECHA_PROXIMA included, although it does not close anything by date.
    for (const char* fin : {"HECHO", "PERDIDO", "SIN_FECHA_PROXIMA"}) {
        pruebas::registrar_gestion(con, nueva, t(fin));
        EXPECT_FALSE(so::debe_aparecer_en_agenda(con, vieja, t("2030-01-01"))) << fin;
    }
    // A new PENDIENTE brings the case back, so being left out is not permanent.
    pruebas::registrar_gestion(con, nueva, t("PENDIENTE"));
    EXPECT_TRUE(so::debe_aparecer_en_agenda(con, vieja));
}

// The lector a whole agenda reads with gives consultar_estado's answer and errors at every step.
TEST_F(Registro2, LectorEstadosComoConsultarEstado) {
    // Asks both readers at the same moment and compares field by field; the single query is the
    // reference for the shared reader.
    const auto igual = [&](so::LectorEstados& l, std::int64_t id) {
        const auto a1 = so::consultar_estado(con, id);
        const auto a2 = l.consultar(id);
        EXPECT_EQ(a1.estado, a2.estado);
        EXPECT_EQ(a1.fecha_proxima_gestion, a2.fecha_proxima_gestion);
        EXPECT_EQ(a1.resultado_gestion, a2.resultado_gestion);
        EXPECT_EQ(a1.fecha, a2.fecha);
        EXPECT_EQ(a1.seguimiento_id, a2.seguimiento_id);
    };
    a.cliente(2, "Dos");
    a.cliente(3, "Tres");
    const auto otra = a.oportunidad({.ejecucion = a.ejecucion("2024-06-30"), .cliente = 2});
    const auto sin_clave = a.oportunidad({.ejecucion = 1, .cliente = 3, .sin_clave = true});
    // Created once, before the changes below, so that an answer remembered from an earlier step
    // would differ from the fresh query.
    so::LectorEstados lector(con);
    a.con.exec("UPDATE oportunidades SET estado = NULL");
    for (const auto id : {vieja, nueva, otra}) igual(lector, id);  // no action: the newest opportunity's own state
    a.con.exec("UPDATE oportunidades SET estado = 'EN_GESTION', resultado_gestion = 'r' WHERE oportunidad_id = " +
               std::to_string(nueva));
    // Only the newest opportunity was changed, yet the question is asked through the older one.
    igual(lector, vieja);
    pruebas::registrar_gestion(con, vieja, t("POSPUESTO"), {.fecha_proxima_gestion = t("2024-06-10")});
    pruebas::registrar_gestion(con, otra, t("HECHO"));
    a.con.exec("INSERT INTO seguimiento (oportunidad_id, estado) VALUES (" + std::to_string(vieja) + ", 'PERDIDO')");
    for (const auto id : {vieja, nueva, otra}) igual(lector, id);
    // PERDIDO was inserted by hand on the older opportunity, and the newest one still stores
    // POSPUESTO in its own row. The latest action of the key outranks the state kept on the
    // opportunity.
    EXPECT_EQ(std::get<std::string>(lector.consultar(nueva).estado), "PERDIDO");
    EXPECT_EQ(error_de([&] { lector.consultar(999); }), error_de([&] { so::consultar_estado(con, 999); }));
    EXPECT_EQ(error_de([&] { lector.consultar(sin_clave); }), error_de([&] { so::consultar_estado(con, sin_clave); }));
    // Pins the text itself, because the comparison above would also pass if both readers gave the
    // same wrong message.
    EXPECT_EQ(error_de([&] { lector.consultar(999); }), "No existe la oportunidad 999.");
}

TEST(SeguimientoConexion, BaseAusenteNoSeCrea) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("seg-sin-base");
    EXPECT_EQ(error_de([] { so::conectar(); }),
              "No se encontró la base: " + (carpeta / "data" / "orbel_comercial.db").string());
    // SQLite can create a missing file when it opens one; an empty database left here would hide
    // the real problem at the next start.
    EXPECT_FALSE(std::filesystem::exists(carpeta / "data" / "orbel_comercial.db"));
}

TEST(SeguimientoDetalles, ValidacionYProgreso) {
    // Starts with no tables at all, so the detail writer has to create its own before the first
    // insert.
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const Valor& o : {t("manual"), t(" MANUAL"), Valor{}})
        EXPECT_EQ(error_de([&] { sa::guardar_detalle(con, n(1), {.origen = o}); }), "Origen de gestión no válido");
    // Only a positive whole number stored as an integer is accepted; the text "4" and the real 4.0
    // are refused instead of converted.
    for (const Valor& id : {n(0), n(-3), t("4"), Valor{4.0}})
        EXPECT_EQ(error_de([&] { sa::guardar_detalle(con, id); }), "Identificador de gestión inválido");
    sa::guardar_detalle(con, n(7));
    // COALESCE is needed because joining text with null gives null in SQL, which would hide the
    // origin as well.
    EXPECT_EQ(
        con.execAndGet("SELECT origen || '|' || COALESCE(tipo_contacto, 'nulo') FROM seguimiento_detalles").getString(),
        "MANUAL|nulo");

    const auto vacio = sa::resumen_progreso({});
    EXPECT_EQ(vacio.total, 0);
    // The zero for an empty list is held as an integer, while real percentages are doubles;
    // std::get throws if the type differs.
    EXPECT_EQ(std::get<std::int64_t>(vacio.avance_pct), 0);
    // The state ignores case but the origin does not: "hecho" from VENTA_IMPORTADA counts as
    // automatic, while HECHO from "venta_importada" counts as manual. An empty row is pending.
    // That gives one of each, so progress is (1 + 1) / 4 = 50 and pending 1 / 4 = 25.
    const auto r = sa::resumen_progreso({{{"estado", t("hecho")}, {"origen", t("VENTA_IMPORTADA")}},
                                         {{"estado", t("HECHO")}, {"origen", t("venta_importada")}},
                                         {},
                                         {{"estado", t("PERDIDO")}}});
    EXPECT_EQ(std::vector<std::int64_t>({r.auto_, r.manual, r.pendientes, r.perdidas, r.total}),
              std::vector<std::int64_t>({1, 1, 1, 1, 4}));
    EXPECT_EQ(std::get<double>(r.avance_pct), 50.0);
    EXPECT_EQ(std::get<double>(r.pendiente_pct), 25.0);
    // One done out of three is 33.33..., rounded to one decimal. The done row has no origin and
    // still counts towards progress.
    EXPECT_EQ(std::get<double>(sa::resumen_progreso({{{"estado", t("HECHO")}}, {}, {}}).avance_pct), 33.3);
    EXPECT_EQ(sa::cerrar_por_ventas_importadas(con, n(1), n(2)).nota,
              "Cierre genérico desactivado; usar orquestador_evolucion_v1.");
}

}  // namespace
