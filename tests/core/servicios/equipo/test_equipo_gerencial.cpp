/*
 * Checks the sales-team module against a SQLite store: opening and schema checks, sales grouped by
 * seller, the assignment history, the supervision list and the summary that joins them. A test
 * writes sales, runs and opportunities through the fixture's connection `con`, then reads them
 * back through public calls that take no connection or through `eg::detalle` functions that are
 * handed `a.con`. Assignments follow the opportunity key and not the row id, so several tests
 * write through one run's opportunity and read through another's. Expected totals are sums of the
 * inserted lines, so adding or changing a line in a test means recalculating the figures below it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo_prueba.hpp"

namespace {

namespace eg = core::servicios::equipo_gerencial;
namespace fs = std::filesystem;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::equipo::Equipo;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::Linea;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

// ---- Data access ----------------------------------------------------------

TEST(EquipoConexion, ArchivoFaltanteNoSeCreaYMuestraRutaAbsoluta) {
    Equipo a;
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the test ends; otherwise later relative paths would resolve inside the data directory.
    const fs::path cwd = fs::current_path();
    fs::current_path(core::database::DATA_DIR());
    for (bool lectura : {true, false}) {
        // The folder "no" need not exist: the path is expected to collapse to falta.db under the
        // current directory, and the message must show that absolute form. Both modes are tried
        // because an SQLite open for writing can create a missing file.
        EXPECT_EQ(error_de([&] { eg::conectar(fs::path("no/../falta.db"), lectura); }),
                  "No existe base de datos: " + (core::database::DATA_DIR() / "falta.db").string());
    }
    EXPECT_FALSE(fs::exists(core::database::DATA_DIR() / "falta.db"));
    // A relative path that exists opens; without a path the shared database is used.
    EXPECT_NO_THROW(eg::conectar(fs::path("orbel_comercial.db")));
    fs::current_path(cwd);
    auto lec = eg::conectar();
    // With no arguments the connection is read-only, so even a well-formed insert has to throw.
    EXPECT_THROW(lec.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (9, 'X')"), SQLite::Exception);
    // SQLite keeps foreign key enforcement per connection, so this value shows that the setting is
    // applied when the connection is opened.
    EXPECT_EQ(lec.execAndGet("PRAGMA foreign_keys").getInt(), 1);
}

TEST(EquipoConexion, EsquemaIncompleto) {
    Equipo a;
    const fs::path otra = core::database::DATA_DIR() / "vacia.db";
    {
        // The inner scope closes the creating connection before the module opens the same file.
        SQLite::Database c(otra.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Neither object may satisfy the check: ventas exists but as a view, and clientes_base
        // merely starts with a required name. The expected message therefore still lists both
        // ventas and clientes among the missing tables.
        c.exec("CREATE TABLE clientes_base (x); CREATE VIEW ventas AS SELECT 1 AS x");
    }
    auto c = eg::conectar(otra);
    EXPECT_EQ(error_de([&] { eg::validar_esquema(c); }),
              "Faltan tablas del proyecto Orbel: ventas, clientes, oportunidades, ejecuciones_orbel, seguimiento");
    const fs::path vieja = core::database::DATA_DIR() / "vieja.db";
    {
        SQLite::Database v(vieja.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // All five tables are present, so validation gets past the table check and must fail on
        // the missing column of oportunidades instead.
        v.exec(
            "CREATE TABLE ventas (x); CREATE TABLE clientes (x); CREATE TABLE oportunidades (oportunidad_id); "
            "CREATE TABLE ejecuciones_orbel (x); CREATE TABLE seguimiento (x)");
    }
    auto d = eg::conectar(vieja);
    EXPECT_EQ(error_de([&] { eg::validar_esquema(d); }),
              "Falta clave_oportunidad; primero debe estar aplicada la migración actual de Orbel.");
}

TEST(EquipoDatos, NombresDeMostrador) {
    // The match is anchored at the start once leading blanks are dropped: extra text after the
    // name is accepted ("PUBLICO EN GENERAL 2", "publico generales"), while a word before it is
    // not ("EL PUBLICO EN GENERAL"). Accents are not folded across the board: "Público en general"
    // matches but "PÚBLICO GENERAL" and "CLIENTE GENÉRICO" do not, and the client counts in the
    // tests below depend on that.
    const std::vector<std::pair<const char*, bool>> casos{
        {"Público en general", true},     {"PUBLICO EN GENERAL 2", true},
        {" consumidor final", true},      {"CLIENTE GENÉRICO", false},
        {"PÚBLICO GENERAL", false},       {"publico generales", true},
        {"EL PUBLICO EN GENERAL", false}, {"", false},
    };
    for (const auto& [nombre, generico] : casos) EXPECT_EQ(eg::es_nombre_mostrador(t(nombre)), generico) << nombre;
    // A null name is an ordinary name, not an error and not a walk-in client.
    EXPECT_FALSE(eg::es_nombre_mostrador(Valor{}));
}

TEST(EquipoDatos, VentasPorVendedorDelIntervalo) {
    Equipo a;
    a.cliente(2, "Público en general");
    a.cliente(3, "CLIENTE GENÉRICO");
    a.con.exec("PRAGMA foreign_keys = OFF");  // client 9 has no master row
    // Seller label: null, empty and blank are one unlabelled row; surrounding spaces fold.
    a.venta("2024-03-01", std::nullopt, 10.0);
    a.venta("2024-03-02", "", 5.0);
    a.venta("2024-03-03", "   ", 1.0);
    a.venta("2024-03-01", " ANA ", 100.0, 60.0, 1, "F-1");
    a.venta("2024-03-01 18:00:00", "ANA", 50.0, 20.0, 1, " F-1 ");  // same client, day, document
    a.venta("2024-03-02", "ANA", 30.0, 10.0, 1, "F-1");             // other day: another document
    a.venta("2024-03-02", "ANA", 20.0, 10.0, 2, "F-1");             // walk-in client: not counted
    a.venta("2024-03-02", "ANA", 40.0, 10.0, 3, " ");               // accented generic name: counted
    a.venta("2024-03-02", "ANA", 40.0, 10.0, 3, std::nullopt);      // blank documents are their own
    a.venta("2024-03-31", "ana", 7.0, std::nullopt, 9);             // another seller (case), no master row
    a.venta("2024-03-31", "ana", 0.0, std::nullopt, 9);             // amount 0 without cost: not sin_costo
    a.venta("2024-04-01", "ANA", 999.0);                            // after the interval
    a.venta("2024-03-15", "LUIS", -8.0, std::nullopt, 1, {}, "AJUSTE");
    a.venta("2024-03-15", "LUIS", 4.0, 1.0, 1, {}, "DEVOLUCION");  // neither VENTA nor AJUSTE

    const auto filas = a.intervalo("2024-03-01", "2024-03-31");
    // Four labels remain: ANA, LUIS, ana and the unlabelled row. Labels are trimmed but stay
    // case-sensitive.
    ASSERT_EQ(filas.size(), 4u);
    EXPECT_EQ(filas[0].vendedor, "ANA");  // label order
    const auto* ana = Equipo::de(filas, "ANA");
    // 100 + 50 + 30 + 20 + 40 + 40. The walk-in client's 20 counts as money even though that
    // client is left out of the client count; the 999 of April 1st lies outside the interval.
    EXPECT_DOUBLE_EQ(ana->ventas, 280.0);
    EXPECT_EQ(ana->clientes, 2);
    // A document is told apart by client, day and trimmed number. Client 1 has F-1 on two days,
    // client 2 has F-1 once, and client 3's two lines without a number stand for one each: 2 + 1 +
    // 2 = 5, from six lines.
    EXPECT_EQ(ana->documentos, 5);
    EXPECT_EQ(ana->lineas_venta, 6);
    EXPECT_EQ(ana->costos.sin_costo, 0);
    // The costs are 60 + 20 + 10 + 10 + 10 + 10 = 120, so the walk-in client's cost is deducted as
    // well.
    EXPECT_DOUBLE_EQ(ana->utilidad_temporal, 280.0 - 120.0);
    const auto* ana_min = Equipo::de(filas, "ana");
    // Of the two lines without cost, the one for 7.0 counts and the one for 0.0 does not, since a
    // zero amount needs no cost.
    EXPECT_EQ(ana_min->costos.sin_costo, 1);
    // Client 9 has no master row and still counts here; a missing name does not make it a walk-in
    // client.
    EXPECT_EQ(ana_min->clientes, 1);
    const auto* sin = Equipo::de(filas, eg::SIN_VENDEDOR);
    ASSERT_NE(sin, nullptr);
    EXPECT_DOUBLE_EQ(sin->ventas, 16.0);
    const auto* luis = Equipo::de(filas, "LUIS");
    // The adjustment of -8 is the whole amount: the DEVOLUCION line of 4 is ignored, neither added
    // nor subtracted.
    EXPECT_DOUBLE_EQ(luis->ventas, -8.0);
    EXPECT_EQ(luis->costos.sin_costo, 1);
    // An adjustment moves money and can lack a cost, but it adds no client, document or sales
    // line. The three counters are summed so that one comparison covers them all.
    EXPECT_EQ(luis->clientes + luis->documentos + luis->lineas_venta, 0);

    // A reversed interval yields no rows rather than an error.
    EXPECT_TRUE(a.intervalo("2024-03-31", "2024-03-01").empty());
    EXPECT_EQ(a.intervalo("2024-04-01", "2024-04-01").size(), 1u);
}

// ---- Responsible assignments ----------------------------------------------

// The summary's one read of a period gives what the four grouped queries
// give: label folding, walk-in clients, documents, a client without master
// row, adjustments, the boundary days (with a time of day), amounts whose sum
// depends on the order, a seller filter, a document text like a line's own.
TEST(EquipoDatos, UnaLecturaDelPeriodoComoLasConsultasAgrupadas) {
    Equipo a;
    a.cliente(2, "Público en general");
    a.cliente(3, "CLIENTE TRES");
    a.con.exec("PRAGMA foreign_keys = OFF");  // client 9 has no master row
    a.venta("2024-03-01", std::nullopt, 10.0);
    a.venta("2024-03-01 18:00:00", " ANA ", 0.1, 0.0, 1, "F-1");
    a.venta("2024-03-02", "ANA", 0.2, 0.05, 1, " F-1 ");
    a.venta("2024-03-03", "ANA", 0.3, std::nullopt, 1);
    a.venta("2024-03-03", "ANA", 20.0, 10.0, 2, "F-2");
    a.venta("2024-03-31 23:59:59", "ana", 7.0, std::nullopt, 9);
    a.venta("2024-04-01", "ANA", 999.0);
    // Falls outside March but inside the widest interval of the loop, where it gives client 3 a
    // sale under ANA in another month.
    a.venta("2024-02-29", "ANA", 5.5, 1.0, 3);
    a.venta("2024-03-15", "LUIS", -8.0, std::nullopt, 3, {}, "AJUSTE");
    a.venta("2024-03-15", "LUIS", std::nullopt, 1.0, 3);
    a.venta("2024-03-16", "LUIS", 4.0, 1.0, 1, {}, "DEVOLUCION");
    // Three amounts whose floating-point sum changes with the order of addition; the last check of
    // this test relies on them.
    for (const double x : {0.1, 0.2, 0.3}) a.venta("2024-03-20", "EVA", x, 0.0, 3);
    // A document text that spells a line's own document: the same document on
    // the same day, another one on the next day.
    const auto sin_documento = a.venta("2024-03-05", "LUIS", 1.0, 0.0, 3);
    a.venta("2024-03-05", "LUIS", 2.0, 0.0, 3, "LINEA-" + std::to_string(sin_documento));
    a.venta("2024-03-06", "LUIS", 3.0, 0.0, 3, "LINEA-" + std::to_string(sin_documento));

    // Independent count of the distinct clients with a sale in the interval. The inner join drops
    // client 9, which has no master row, although the per-seller count includes such a client.
    // Sellers are ignored, so a client served by two of them counts once.
    const auto unicos = [&](const std::string& i, const std::string& f) {
        SQLite::Statement st(a.con,
                             "SELECT COUNT(DISTINCT v.cliente_id_orbel) FROM ventas v JOIN clientes c ON "
                             "c.cliente_id_orbel = v.cliente_id_orbel WHERE v.empresa_id = 1 AND "
                             "v.tratamiento_movimiento = 'VENTA' AND date(v.fecha) BETWEEN ? AND ? AND "
                             "EQUIPO_NOMBRE_MOSTRADOR(COALESCE(c.razon_social, '')) = 0");
        st.bind(1, i);
        st.bind(2, f);
        st.executeStep();
        return st.getColumn(0).getInt64();
    };
    // SQL functions belong to one connection and SQLite resolves their names when a statement is
    // prepared, so this must come before the first call to `unicos`, which uses
    // EQUIPO_NOMBRE_MOSTRADOR.
    eg::detalle::registrar_funciones(a.con);
    for (const auto& [i, f] : std::vector<std::pair<std::string, std::string>>{
             {"2024-03-01", "2024-03-31"}, {"2024-03-02", "2024-03-15"}, {"2023-01-01", "2024-12-31"}})
        for (const std::optional<std::string>& v :
             {std::optional<std::string>{}, std::optional<std::string>{"ANA"}, std::optional<std::string>{"TODOS"},
              std::optional<std::string>{eg::SIN_VENDEDOR}}) {
            SCOPED_TRACE(i + " " + f + " " + v.value_or("-"));
            // The seller filter goes to this read and to `_clientes_por_vendedor`, but not to the
            // seller or month queries. The comparisons below therefore also prove that a filter
            // narrows the client list and leaves the seller rows, months and distinct-client count
            // untouched.
            const auto l = eg::detalle::_lineas_periodo(a.con, 1, i, f, v);
            const auto filas = eg::detalle::_ventas_intervalo(a.con, 1, i, f);
            ASSERT_EQ(l.vendedores.size(), filas.size());
            // Rows are compared position by position, so the order of the single read is part of
            // what must agree, not just its contents.
            for (std::size_t k = 0; k < filas.size(); ++k) {
                const auto &x = l.vendedores[k], &y = filas[k];
                EXPECT_EQ(x.vendedor, y.vendedor);
                EXPECT_EQ(x.ventas, y.ventas);  // to the last bit
                EXPECT_EQ(x.utilidad_temporal, y.utilidad_temporal);
                EXPECT_EQ(std::tie(x.clientes, x.documentos, x.costos.sin_costo, x.costos.con_costo, x.lineas_venta),
                          std::tie(y.clientes, y.documentos, y.costos.sin_costo, y.costos.con_costo, y.lineas_venta));
            }
            EXPECT_EQ(l.clientes_unicos, unicos(i, f));
            const auto clientes = eg::detalle::_clientes_por_vendedor(a.con, 1, i, f, v);
            ASSERT_EQ(l.clientes.size(), clientes.size());
            for (std::size_t k = 0; k < clientes.size(); ++k) {
                const auto &x = l.clientes[k], &y = clientes[k];
                EXPECT_EQ(
                    std::tie(x.vendedor, x.cliente_id_orbel, x.cliente, x.ventas, x.dias_con_compra, x.ultima_compra),
                    std::tie(y.vendedor, y.cliente_id_orbel, y.cliente, y.ventas, y.dias_con_compra, y.ultima_compra));
            }
            const auto meses = eg::detalle::_meses_por_vendedor(a.con, 1, i, f);
            ASSERT_EQ(l.meses.size(), meses.size());
            for (std::size_t k = 0; k < meses.size(); ++k)
                EXPECT_EQ(std::tie(l.meses[k].vendedor, l.meses[k].mes, l.meses[k].ventas),
                          std::tie(meses[k].vendedor, meses[k].mes, meses[k].ventas));
        }
    // Added in line order, as the grouped query adds them.
    const auto l = eg::detalle::_lineas_periodo(a.con, 1, "2024-03-01", "2024-03-31", std::nullopt);
    ASSERT_EQ(l.vendedores[1].vendedor, "EVA");
    EXPECT_EQ(l.vendedores[1].ventas, (0.1 + 0.2) + 0.3);
    // Guards the sample itself: the first sum gives 0.6000000000000001 and the second 0.6. If both
    // were equal, the exact comparison above would pass for any order of addition and prove
    // nothing.
    EXPECT_NE((0.1 + 0.2) + 0.3, (0.3 + 0.2) + 0.1);
}

// Store with two runs, each holding an opportunity with the same key K1. What is recorded through
// `op_viejo` must be visible through `op_nuevo` and the other way round, because assignments
// belong to the key.
struct Asignaciones : Equipo {
    std::int64_t ej1 = 0, ej2 = 0, op_viejo = 0, op_nuevo = 0;
    Asignaciones() {
        ej1 = ejecucion("2024-05-01");
        ej2 = ejecucion("2024-06-01");
        op_viejo = oportunidad({.ejecucion = ej1, .clave = "K1"});
        op_nuevo = oportunidad({.ejecucion = ej2, .clave = "K1"});
    }
    // Counts stored events, withdrawals included; tests use it to show that a refused or failed
    // call left no row.
    std::int64_t eventos() { return contar("SELECT COUNT(*) FROM equipo_asignaciones"); }
};

TEST(EquipoAsignaciones, ValidacionesAntesDeAbrir) {
    Asignaciones a;
    // Both texts sit exactly on their limit, so one more character must be refused and padding
    // blanks must not matter.
    const std::string n90(90, 'x'), n500(500, 'y');
    struct Caso {
        std::optional<std::string> responsable;
        std::string nota;
        std::string error;
    };
    // The first name is 91 characters once its blanks are trimmed. The reserved label is refused
    // whatever its case, but only as a whole: the shorter "SIN VENDEDOR" is accepted further down.
    const std::vector<Caso> casos{
        {"  " + n90 + "x", "", "El nombre del responsable no puede superar 90 caracteres."},
        {"sin vendedor Identificado", "", "La etiqueta SIN VENDEDOR no puede usarse como responsable."},
        {"ANA", n500 + "z", "La nota no puede superar 500 caracteres."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(error_de([&] { eg::registrar_asignacion(1, a.op_nuevo, c.responsable, c.nota); }), c.error);
    EXPECT_EQ(a.eventos(), 0);
    // Text is trimmed before it is measured; counted with its blanks, the name would be 93
    // characters long and the note 502.
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_nuevo, "  " + n90 + " ", " " + n500 + " "));
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_nuevo, "SIN VENDEDOR"));
    // Lengths count characters, not bytes.
    std::string enes;
    // In UTF-8 an ñ takes two bytes, so this name is 180 bytes long and would be refused if bytes
    // were counted.
    for (int i = 0; i < 90; ++i) enes += "ñ";
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_nuevo, enes));
    // The three accepted names differ from one another, which matters because repeating the
    // current owner is refused.
    EXPECT_EQ(a.eventos(), 3);
}

TEST(EquipoAsignaciones, RegistroEHistorial) {
    Asignaciones a;
    // A withdrawal for a key without any event is recorded (the case had no
    // owner, and says so); a second one in a row is refused.
    EXPECT_FALSE(eg::responsable_del_caso(1, a.op_viejo));
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_viejo, "   "));
    EXPECT_EQ(a.eventos(), 1);
    // The refusal crosses runs: the withdrawal was recorded through `op_viejo` and is repeated
    // here through `op_nuevo`, which shares its key.
    EXPECT_EQ(error_de([&] { eg::registrar_asignacion(1, a.op_nuevo, std::nullopt); }),
              "La oportunidad ya tiene ese responsable; no se duplicó la asignación.");
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_viejo, " Ana ", " llamar "));
    EXPECT_EQ(eg::responsable_del_caso(1, a.op_nuevo), "Ana");
    // A new note does not make it a new assignment; only the owner is compared with the current
    // state.
    EXPECT_EQ(error_de([&] { eg::registrar_asignacion(1, a.op_nuevo, "Ana", "otra"); }),
              "La oportunidad ya tiene ese responsable; no se duplicó la asignación.");
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_nuevo, "ANA"));  // case differs: reassigns
    // The owner's withdrawal is recorded; a second one in a row is refused.
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_nuevo, std::nullopt));
    EXPECT_FALSE(eg::responsable_del_caso(1, a.op_nuevo));
    EXPECT_EQ(error_de([&] { eg::registrar_asignacion(1, a.op_viejo, " "); }),
              "La oportunidad ya tiene ese responsable; no se duplicó la asignación.");
    // The opportunity exists, but under company 1; asking with another company gives the same
    // error as an unknown opportunity.
    EXPECT_EQ(error_de([&] { eg::registrar_asignacion(2, a.op_nuevo, "LUIS"); }),
              "La oportunidad no existe o no posee clave estable para asignación.");
    // A key made of blanks counts as no key, since a history hung on it could not follow the case
    // from run to run.
    const auto sin_clave = a.oportunidad({.ejecucion = a.ej2, .cliente = 1, .familia = "OTRA", .clave = "  "});
    EXPECT_EQ(error_de([&] { eg::registrar_asignacion(1, sin_clave, "LUIS"); }),
              "La oportunidad no existe o no posee clave estable para asignación.");

    const auto h = eg::historial_asignaciones(1, "K1");
    // Newest first: withdrawal, ANA, Ana, first withdrawal. The refused calls in between left no
    // event.
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].accion, "RETIRAR");
    EXPECT_FALSE(h[0].responsable.has_value());
    EXPECT_FALSE(h[0].nota.has_value());
    // Nineteen characters hold a date and a time to the second, as in "2024-05-10 09:00:00".
    EXPECT_EQ(h[0].fecha_registro.size(), 19u);
    EXPECT_EQ(h[1].responsable, "ANA");
    EXPECT_EQ(h[2].responsable, "Ana");
    EXPECT_EQ(h[2].nota, "llamar");
    EXPECT_EQ(h[2].accion, "ASIGNAR");
    EXPECT_EQ(h[3].accion, "RETIRAR");  // the first, of a key without any event
    EXPECT_FALSE(h[3].responsable.has_value());
    // The order is checked by id because events written within the same second carry equal dates.
    EXPECT_GT(h[0].asignacion_id, h[1].asignacion_id);
    EXPECT_TRUE(eg::historial_asignaciones(2, "K1").empty());
}

TEST(EquipoAsignaciones, SinTablaYMigracion) {
    Asignaciones a;
    a.con.exec("DROP TABLE equipo_asignaciones");
    EXPECT_EQ(error_de([&] { eg::registrar_asignacion(1, a.op_nuevo, "ANA"); }),
              "La migración gerencial todavía no está instalada.");
    // Without the table, reads give an empty result while the write above fails with a message
    // that names the missing migration.
    EXPECT_TRUE(eg::historial_asignaciones(1, "K1").empty());
    EXPECT_TRUE(eg::detalle::_supervision(a.con, 1, {}).empty());
    EXPECT_TRUE(eg::migrar_asignaciones(a.con));
    // Running the migration again on an installed table must also succeed, so callers need not
    // check first.
    EXPECT_TRUE(eg::migrar_asignaciones(a.con));
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_nuevo, "ANA"));
}

TEST(EquipoAsignaciones, FalloTrasComenzarNoDejaNada) {
    Asignaciones a;
    // A trigger makes the insert fail inside the transaction.
    a.con.exec("CREATE TRIGGER falla BEFORE INSERT ON equipo_asignaciones BEGIN SELECT RAISE(ABORT, 'no'); END");
    // The database error reaches the caller as it is, not turned into one of the module's own
    // messages.
    EXPECT_THROW(eg::registrar_asignacion(1, a.op_nuevo, "ANA"), SQLite::Exception);
    a.con.exec("DROP TRIGGER falla");
    EXPECT_EQ(a.eventos(), 0);
    EXPECT_TRUE(eg::registrar_asignacion(1, a.op_nuevo, "ANA"));  // no transaction or lock left behind
}

// ---- Supervision ----------------------------------------------------------

TEST(EquipoSupervision, FilasDeClavesAsignadas) {
    Asignaciones a;
    a.cliente(2, "PUBLICO EN GENERAL");
    const auto op_k2 = a.oportunidad({.ejecucion = a.ej1, .cliente = 1, .familia = "CRECER", .clave = "K2"});
    const auto op_k3 = a.oportunidad({.ejecucion = a.ej2, .cliente = 1, .familia = "PROTEGER", .clave = "K3"});
    const auto op_k4 = a.oportunidad({.ejecucion = a.ej2, .cliente = 2, .clave = "K4"});
    eg::registrar_asignacion(1, a.op_viejo, "ANA", "nota");  // through an earlier run
    eg::registrar_asignacion(1, op_k2, "LUIS");              // key absent from the latest run
    eg::registrar_asignacion(1, op_k3, "EVA");
    eg::registrar_asignacion(1, op_k3, "");  // withdrawn
    // A walk-in client's case is assigned to nobody; an older store may hold such an assignment.
    EXPECT_THROW(eg::registrar_asignacion(1, op_k4, "EVA"), core::plataforma::ErrorValor);
    a.con.exec(
        "INSERT INTO equipo_asignaciones (empresa_id, clave_oportunidad, oportunidad_id, responsable, accion) "
        "VALUES (1, 'K4', " +
        std::to_string(op_k4) + ", 'EVA', 'ASIGNAR')");
    a.con.exec(
        "INSERT INTO equipo_asignaciones (empresa_id, clave_oportunidad, oportunidad_id, responsable, accion) "
        "VALUES (1, 'K9', 1, 'X', 'ASIGNAR')");  // key without stored opportunity
    {
        // This follow-up hangs on K2, which the latest run lacks, so its state and dates have to
        // be found through the stored opportunity.
        SQLite::Statement s(a.con,
                            "INSERT INTO seguimiento (oportunidad_id, estado, fecha, fecha_proxima_gestion) "
                            "VALUES (?, 'EN_GESTION', '2024-05-10 09:00:00', '2024-05-20')");
        s.bind(1, static_cast<int64_t>(op_k2));
        s.exec();
    }
    // Stands for the latest run's list that the caller passes in. K1 alone is in it, which is what
    // decides `es_actual` below.
    const std::vector<Registro> actuales{{{"oportunidad_id", n(a.op_nuevo)},
                                          {"clave_oportunidad", t("K1")},
                                          {"cliente_id_orbel", n(1)},
                                          {"ejecucion_id", n(a.ej2)},
                                          {"familia", t("RECUPERAR")},
                                          {"detector", t("CICLO")},
                                          {"descripcion", t("")},
                                          {"cliente", t("CLIENTE UNO")},
                                          {"producto_id_orbel", Valor{}}}};
    const auto sup = eg::detalle::_supervision(a.con, 1, actuales);
    // Five keys have events and two remain: K3 was withdrawn, K4 belongs to a walk-in client and
    // K9 matches no stored opportunity.
    ASSERT_EQ(sup.size(), 2u);
    EXPECT_EQ(sup[0]["clave_oportunidad"], t("K2"));
    EXPECT_EQ(sup[0]["responsable"], t("LUIS"));
    EXPECT_EQ(sup[0]["es_actual"], Valor{false});
    EXPECT_EQ(sup[0]["oportunidad_id"], n(op_k2));
    // K2 is not in the list passed in, so its client name must come from the store.
    EXPECT_EQ(sup[0]["cliente"], t("CLIENTE UNO"));
    EXPECT_EQ(sup[0]["estado"], t("EN_GESTION"));
    EXPECT_EQ(sup[0]["proxima_gestion"], t("2024-05-20"));
    EXPECT_EQ(sup[0]["ultima_gestion"], t("2024-05-10 09:00:00"));
    EXPECT_EQ(sup[1]["clave_oportunidad"], t("K1"));
    // The assignment was made through `op_viejo`, yet the row points to the current run's
    // opportunity, so a user opens the live case.
    EXPECT_EQ(sup[1]["oportunidad_id"], n(a.op_nuevo));
    EXPECT_EQ(sup[1]["es_actual"], Valor{true});
    EXPECT_EQ(sup[1]["nota_asignacion"], t("nota"));
    EXPECT_EQ(sup[0]["nota_asignacion"], Valor{});
}

TEST(EquipoSupervision, VentasPosterioresALaReferencia) {
    Equipo a;
    a.venta("2024-05-10", "ANA", 10.0);  // on the reference date: not counted
    a.venta("2024-05-11", "ANA", 20.0);
    a.venta("2024-05-20", "ANA", -5.0, 0.0, 1, {}, "AJUSTE");
    a.venta("2024-05-21", "ANA", 100.0);  // after the cut
    // Client 2: a day's lines added in stored order, whatever their documents;
    // a line with a time on the cut day counts.
    a.cliente(2, "DOS");
    a.venta("2024-05-15", "ANA", 0.1, 0.0, 2, "Z");
    a.venta("2024-05-15 10:00:00", "ANA", 0.2, 0.0, 2, "A");
    a.venta("2024-05-15", "ANA", 0.3, 0.0, 2, "M");
    a.venta("2024-05-20 18:00:00", "ANA", 0.25, 0.0, 2);
    // One row for each source of the reference date: the last follow-up when there is one, else
    // the assignment, else nothing. The last row gives client 2 a reference before all of its
    // sales.
    std::vector<Registro> filas{
        {{"cliente_id_orbel", n(1)},
         {"ultima_gestion", t("2024-05-10 08:00:00")},
         {"fecha_asignacion", t("2024-05-02 10:00:00")}},
        {{"cliente_id_orbel", n(1)}, {"ultima_gestion", Valor{}}, {"fecha_asignacion", t("2024-05-20 23:00:00")}},
        {{"cliente_id_orbel", n(1)}, {"ultima_gestion", Valor{}}, {"fecha_asignacion", Valor{}}},
        {{"cliente_id_orbel", n(2)}, {"ultima_gestion", Valor{}}, {"fecha_asignacion", t("2024-05-01")}},
    };
    eg::detalle::_ventas_posteriores(a.con, 1, filas, "2024-05-20");
    EXPECT_EQ(filas[0]["fecha_referencia"], t("2024-05-10"));
    // 20 - 5 = 15. The 10 sold on the reference day and the 100 sold after the cut are left out;
    // the adjustment counts.
    EXPECT_EQ(filas[0]["venta_posterior_observada"], Valor{15.0});
    EXPECT_EQ(filas[0]["tiene_datos_posteriores"], Valor{true});
    EXPECT_EQ(filas[1]["fecha_referencia"], t("2024-05-20"));
    EXPECT_EQ(filas[1]["venta_posterior_observada"], Valor{0.0});
    // The reference day equals the cut, so no later day has been observed. This flag tells a zero
    // for lack of data apart from a real absence of sales.
    EXPECT_EQ(filas[1]["tiene_datos_posteriores"], Valor{false});
    // With neither date the row is kept, with a null reference and an amount of 0.0 instead of
    // null.
    EXPECT_EQ(filas[2]["fecha_referencia"], Valor{});
    EXPECT_EQ(filas[2]["venta_posterior_observada"], Valor{0.0});
    EXPECT_EQ(filas[2]["tiene_datos_posteriores"], Valor{false});
    EXPECT_EQ(filas[3]["venta_posterior_observada"], Valor{((0.1 + 0.2) + 0.3) + 0.25});
    // The right side adds client 2's lines by document (A, M, Z) instead of stored order. The two
    // sums must differ, or the check above could not tell one order from the other.
    EXPECT_NE(((0.1 + 0.2) + 0.3) + 0.25, ((0.2 + 0.3) + 0.1) + 0.25);
}

TEST(EquipoSupervision, ClientesLeidosPorLotes) {
    Equipo a;
    std::vector<Registro> filas;
    for (std::int64_t i = 1; i <= 1200; ++i) filas.push_back({{"cliente_id_orbel", n(i)}});
    filas.push_back({{"cliente_id_orbel", n(7)}});
    // The return value is the number of batches: 1200 distinct clients need three, which holds for
    // a batch size from 400 to 599. The repeated client 7 does not raise it, and a change of batch
    // size outside that range will break this test.
    EXPECT_EQ(eg::detalle::_ventas_posteriores(a.con, 1, filas, "2024-05-20"), 3);
    std::vector<Registro> vacias;
    EXPECT_EQ(eg::detalle::_ventas_posteriores(a.con, 1, vacias, "2024-05-20"), 0);
}

// ---- Sales-team summary ----------------------------------------------------

TEST(EquipoResumen, Periodos) {
    struct Caso {
        std::string fin;
        std::int64_t dias;
        std::string inicio, ant_inicio, ant_fin;
    };
    // Both ends count: 90 days to March 31st start on January 2nd, and the previous 90 end the day
    // before. With -1 the period is the month so far, compared with the same days of the month
    // before and cut to that month's length, so March 31st is compared up to February 29th.
    const std::vector<Caso> casos{
        {"2024-03-31 10:00:00", 90, "2024-01-02", "2023-10-04", "2024-01-01"},
        {"2024-03-15", -1, "2024-03-01", "2024-02-01", "2024-02-15"},
        {"2024-03-31", -1, "2024-03-01", "2024-02-01", "2024-02-29"},
        {"2024-03-01", -1, "2024-03-01", "2024-02-01", "2024-02-01"},
        {"2024-01-10", -1, "2024-01-01", "2023-12-01", "2023-12-10"},
        {"2024-03-31", 1, "2024-03-31", "2024-03-30", "2024-03-30"},
    };
    for (const auto& c : casos) {
        const auto p = eg::detalle::periodos(c.fin, c.dias, "");
        EXPECT_EQ(p.inicio, c.inicio) << c.fin << " " << c.dias;
        EXPECT_EQ(p.fin, c.fin.substr(0, 10));
        EXPECT_EQ(p.anterior_inicio, c.ant_inicio) << c.fin << " " << c.dias;
        EXPECT_EQ(p.anterior_fin, c.ant_fin) << c.fin << " " << c.dias;
    }
    // "Mes actual" to today, sales to the 5th: compared to February 5th;
    // with no sale of the month yet, compared with nothing.
    const auto al_cinco = eg::detalle::periodos("2024-03-15", eg::DIAS_MES_ACTUAL, "", "2024-03-05");
    EXPECT_EQ(al_cinco.anterior_inicio, "2024-02-01");
    EXPECT_EQ(al_cinco.anterior_fin, "2024-02-05");
    const auto sin_ventas = eg::detalle::periodos("2024-03-15", eg::DIAS_MES_ACTUAL, "", "2024-02-28");
    EXPECT_FALSE(sin_ventas.anterior_inicio || sin_ventas.anterior_fin);
    // Zero days means the whole history: it starts at the date given as third argument, without
    // its time, and has nothing before it to compare with.
    const auto todo = eg::detalle::periodos("2024-03-31", 0, "2023-01-05 08:00:00");
    EXPECT_EQ(todo.inicio, "2023-01-05");
    EXPECT_FALSE(todo.anterior_inicio.has_value());
    EXPECT_FALSE(todo.anterior_fin.has_value());
    // Dates must be in ISO form; another format is refused instead of producing a wrong period.
    EXPECT_THROW(eg::detalle::periodos("31/03/2024", 90, ""), core::plataforma::ErrorValor);
}

TEST(EquipoResumen, SinVentasYSinTablaDeAsignaciones) {
    Asignaciones a;
    auto m = eg::resumen_gerencial(1);
    // The fixture already has opportunities, but without a sale there is no closing date, so the
    // lists stay empty and the notice explains why.
    EXPECT_FALSE(m.con_ventas);
    EXPECT_EQ(m.aviso, "Todavía no existen ventas clasificadas.");
    EXPECT_TRUE(m.vendedores.empty() && m.oportunidades.empty() && m.supervision.empty());
    EXPECT_FALSE(m.fin.has_value());
    const auto vacia = eg::oportunidades_supervision(1);
    EXPECT_FALSE(vacia.fin.has_value());
    EXPECT_TRUE(vacia.oportunidades.empty() && vacia.supervision.empty());

    a.venta("2024-05-31", "ANA", 10.0);
    eg::registrar_asignacion(1, a.op_nuevo, "EVA");
    // Dropped after EVA was assigned, so the summary must still load with its sales and
    // opportunities, showing no owner and adding a notice.
    a.con.exec("DROP TABLE equipo_asignaciones");
    m = eg::resumen_gerencial(1);
    EXPECT_EQ(m.aviso, "Falta instalar la tabla gerencial de asignaciones.");
    ASSERT_EQ(m.oportunidades.size(), 1u);
    EXPECT_EQ(m.oportunidades[0]["responsable"], Valor{});
    EXPECT_TRUE(m.supervision.empty());
    // EVA had no sales; her name could come only from the assignments, which are gone.
    EXPECT_EQ(m.nombres_vendedores, std::vector<std::string>{"ANA"});
}

TEST(EquipoResumen, VendedoresOportunidadesYListas) {
    Asignaciones a;
    a.cliente(2, "PUBLICO EN GENERAL");
    a.cliente(3, "Zeta SA");
    // Current period (90 days ending 2024-05-31) and the previous one.
    a.venta("2024-05-31", "LUIS", 100.0, 40.0, 1, "A");
    a.venta("2024-05-10", "LUIS", 50.0, std::nullopt, 3, "B");  // no cost: utilidad and margen null
    a.venta("2024-05-20", "ANA", 150.0, 50.0, 1, "C");
    a.venta("2024-05-21", "ANA", 10.0, 5.0, 2, "D");  // walk-in client
    a.venta("2024-04-01", "BETO", 0.0, 0.0, 3, "E");  // net 0: margen null
    a.venta("2024-03-03", std::nullopt, 40.0, 10.0, 3);
    a.venta("2024-03-03", "", 5.0, 1.0, 3);
    a.venta("2024-06-15", "ANA", 7.0, 1.0, 1, {}, "AJUSTE");  // after the last VENTA: outside
    a.venta("2024-02-01", "ANA", 30.0, 10.0, 1, "F");         // previous period
    a.venta("2024-01-20", "CARLOS", 30.0, 10.0, 1, "G");      // only in the previous period
    a.venta("2024-03-02", "ANA", 999.0, 0.0, 1, "H");         // first day of the current period

    // Opportunities of the latest run: a walk-in client's one is left out.
    const auto op_b =
        a.oportunidad({.ejecucion = a.ej2, .cliente = 3, .familia = "CRECER", .clave = "K3", .score = 80.0});
    a.oportunidad({.ejecucion = a.ej2, .cliente = 2, .familia = "CRECER", .clave = "K2", .score = 90.0});
    eg::registrar_asignacion(1, a.op_viejo, "Óscar");  // no sales, still offered as a name
    eg::registrar_asignacion(1, op_b, "LUIS");
    eg::registrar_asignacion(1, op_b, "");  // withdrawn: row shows null responsable
    {
        SQLite::Statement s(
            a.con, "INSERT INTO seguimiento (oportunidad_id, estado, fecha) VALUES (?, 'HECHO', '2024-05-01')");
        s.bind(1, static_cast<int64_t>(a.op_viejo));  // recorded on the earlier run
        s.exec();
    }

    // An assigned opportunity covered by a commercial condition in force is hidden everywhere.
    const auto op_precio = a.oportunidad(
        {.ejecucion = a.ej2, .cliente = 3, .familia = "PROTEGER", .detector = "PRECIO POR REVISAR", .clave = "KP"});
    eg::registrar_asignacion(1, op_precio, "EVA");
    // Saved for client 3 and this detector without a product, which is enough to cover
    // `op_precio`. Although EVA is its current owner, both the case and her name must then
    // disappear from the results below.
    core::servicios::condiciones_comerciales::guardar_condicion(
        n(1), Registro{{"detector", t("PRECIO POR REVISAR")}, {"cliente_id_orbel", n(3)}}, t("Precio pactado"));

    const auto m = eg::resumen_gerencial(1, 90);
    EXPECT_TRUE(m.con_ventas);
    EXPECT_EQ(m.aviso, "");
    // 90 days ending May 31st, both included: 31 in May, 30 in April and 29 in March, so the start
    // is March 3rd.
    EXPECT_EQ(m.inicio, "2024-03-03");
    EXPECT_EQ(m.fin, "2024-05-31");
    EXPECT_EQ(m.periodo_anterior_inicio, "2023-12-04");
    EXPECT_EQ(m.periodo_anterior_fin, "2024-03-02");
    EXPECT_EQ(m.ejecucion_id, a.ej2);
    // The opportunities carry the date of their own run, June 1st, which may be later than the
    // last sale.
    EXPECT_EQ(m.corte_oportunidades, "2024-06-01");

    // Rows go from highest to lowest sales. CARLOS sold in the previous period alone and gets no
    // row.
    ASSERT_EQ(m.vendedores.size(), 4u);
    EXPECT_EQ(m.vendedores[0].vendedor, "ANA");
    EXPECT_DOUBLE_EQ(m.vendedores[0].ventas, 160.0);
    // 30 + 999: the sale of March 2nd belongs to the previous period, which ends that day.
    EXPECT_EQ(m.vendedores[0].venta_anterior, 1029.0);
    EXPECT_EQ(m.vendedores[0].utilidad, 105.0);
    EXPECT_DOUBLE_EQ(*m.vendedores[0].margen, 100.0 * 105.0 / 160.0);
    // 160 over two documents. The walk-in client's document counts for the ticket, though that
    // client is not in the client count of 1.
    EXPECT_EQ(m.vendedores[0].ticket, 80.0);
    EXPECT_EQ(m.vendedores[0].clientes, 1);
    EXPECT_EQ(m.vendedores[1].vendedor, "LUIS");
    // Zero and not null: a previous period exists and LUIS sold nothing in it.
    EXPECT_EQ(m.vendedores[1].venta_anterior, 0.0);
    // One line without cost voids the profit and margin of the whole row; treating that cost as
    // zero would report 110.
    EXPECT_FALSE(m.vendedores[1].utilidad.has_value());
    EXPECT_FALSE(m.vendedores[1].margen.has_value());
    EXPECT_EQ(m.vendedores[1].ticket, 75.0);
    EXPECT_EQ(m.vendedores[2].vendedor, eg::SIN_VENDEDOR);
    EXPECT_EQ(m.vendedores[3].vendedor, "BETO");
    // Net sales of zero still allow a profit of zero, but a margin would divide by zero and is
    // left null.
    EXPECT_EQ(m.vendedores[3].utilidad, 0.0);
    EXPECT_FALSE(m.vendedores[3].margen.has_value());
    EXPECT_DOUBLE_EQ(m.total_ventas, 355.0);
    EXPECT_DOUBLE_EQ(m.venta_sin_vendedor, 45.0);
    EXPECT_EQ(m.clientes_unicos, 2);
    // Sellers of the period plus current owners of visible cases. The unlabelled row is not a
    // name, CARLOS has no sales in the period and EVA's only case is hidden.
    EXPECT_EQ(m.nombres_vendedores, (std::vector<std::string>{"ANA", "BETO", "LUIS", "Óscar"}));

    ASSERT_EQ(m.oportunidades.size(), 2u);
    EXPECT_EQ(m.oportunidades[0]["oportunidad_id"], n(op_b));
    // After a withdrawal the owner is null but the date of that last event stays, so the case
    // differs from one that was never assigned.
    EXPECT_EQ(m.oportunidades[0]["responsable"], Valor{});
    EXPECT_FALSE(core::plataforma::es_nulo(m.oportunidades[0]["fecha_asignacion"]));
    EXPECT_EQ(m.oportunidades[0]["estado"], t("PENDIENTE"));
    EXPECT_EQ(m.oportunidades[1]["oportunidad_id"], n(a.op_nuevo));
    EXPECT_EQ(m.oportunidades[1]["responsable"], t("Óscar"));
    // The follow-up was recorded on the earlier run's opportunity and is carried to the current
    // one by their shared key.
    EXPECT_EQ(m.oportunidades[1]["estado"], t("HECHO"));
    EXPECT_EQ(m.oportunidades[1]["ultima_gestion"], t("2024-05-01"));
    ASSERT_EQ(m.supervision.size(), 1u);
    EXPECT_EQ(m.supervision[0]["es_actual"], Valor{true});
    EXPECT_TRUE(m.supervision[0].contiene("venta_posterior_observada"));

    // Clients: walk-in names dropped; months per label.
    for (const auto& c : m.clientes) EXPECT_NE(c.cliente, "PUBLICO EN GENERAL");
    EXPECT_EQ(m.clientes.front().vendedor, "ANA");
    // ANA's 10 to the walk-in client are missing here, although they are part of her sales of 160.
    EXPECT_EQ(m.clientes.front().ventas, 150.0);
    EXPECT_EQ(m.clientes.front().ultima_compra, "2024-05-20");
    // Adds up whatever rows the label has in a month. The null and the empty seller, 40 and 5,
    // must end under one label in March.
    std::map<std::string, double> sin_vendedor;
    for (const auto& f : m.meses)
        if (f.vendedor == eg::SIN_VENDEDOR) sin_vendedor[f.mes] += f.ventas;
    EXPECT_EQ(sin_vendedor, (std::map<std::string, double>{{"2024-03", 45.0}}));
    EXPECT_EQ(m.meses.front().mes, "2024-03");

    // The seller choice narrows the client list only.
    const auto solo = eg::resumen_gerencial(1, 90, std::string(eg::SIN_VENDEDOR));
    ASSERT_EQ(solo.clientes.size(), 1u);
    EXPECT_EQ(solo.clientes[0].cliente_id_orbel, 3);
    EXPECT_EQ(solo.clientes[0].ventas, 45.0);
    EXPECT_EQ(solo.vendedores.size(), m.vendedores.size());
    EXPECT_EQ(solo.total_ventas, m.total_ventas);

    // Whole history: no previous period.
    const auto todo = eg::resumen_gerencial(1, 0);
    EXPECT_EQ(todo.inicio, "2024-01-20");
    EXPECT_FALSE(todo.periodo_anterior_inicio.has_value());
    for (const auto& f : todo.vendedores) EXPECT_FALSE(f.venta_anterior.has_value());
    // The four sellers from before plus CARLOS, whose single sale on January 20th also sets the
    // start of the history.
    EXPECT_EQ(todo.vendedores.size(), 5u);

    // The slim read that OPERACIÓN and the management impact use gives the same
    // opportunities and supervision list whatever period the summary reads.
    const auto os = eg::oportunidades_supervision(1);
    EXPECT_EQ(os.fin, m.fin);
    EXPECT_EQ(os.ejecucion_id, m.ejecucion_id);
    EXPECT_EQ(os.corte_oportunidades, m.corte_oportunidades);
    // Four different periods: 90 days, the whole history, the month so far and seven days.
    // Follow-up sales must depend on the closing date alone, or the supervision rows would differ
    // between them.
    for (const auto& otro : {m, todo, eg::resumen_gerencial(1, eg::DIAS_MES_ACTUAL), eg::resumen_gerencial(1, 7)}) {
        EXPECT_EQ(os.oportunidades, otro.oportunidades) << otro.inicio.value_or("");
        EXPECT_EQ(os.supervision, otro.supervision) << otro.inicio.value_or("");
    }
}

}  // namespace
