/*
 * Runs the commercial evolution migration on freshly created stores and checks the schema it
 * leaves, the rows its view lets through and the errors it raises. Most tests create the base,
 * open a connection with the migration's own conectar(), call asegurar_esquema and then read
 * SQLite's catalogue or validar_esquema. The base has to exist first, because the evolution tables
 * refer to its companies, loads, clients and sales. asegurar_esquema works inside whatever
 * transaction the caller has open, while ejecutar_migracion takes a path, opens the store itself
 * and leaves the result committed.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/plataforma/errores.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "soporte/entorno.hpp"

using namespace core::migrar_evolucion_comercial_v1;
using almacen_prueba::base_creada;
using almacen_prueba::Captura;
using almacen_prueba::contar;
namespace fs = std::filesystem;

namespace {

// Final layout of an evolution table: its creating columns, then the ones
// added afterwards that it did not already have.
std::vector<std::string> columnas_finales(const core::esquema::Tabla& t) {
    // Mirrors what ALTER TABLE ADD COLUMN does: a new column always lands at the end, and one the
    // table was already created with is not added twice.
    std::vector<std::string> r;
    for (const auto& c : t.columnas) r.emplace_back(c.nombre);
    for (const auto& a : COLUMNAS_AGREGADAS_EVOLUCION()) {
        if (a.tabla == t.nombre && std::find(r.begin(), r.end(), a.nombre) == r.end()) r.emplace_back(a.nombre);
    }
    return r;
}

// Sorted by id so the result can be compared with a literal list.
std::vector<long long> ids_de_vista(SQLite::Database& con, int empresa) {
    std::vector<long long> r;
    SQLite::Statement st(con, "SELECT venta_id FROM ventas_motor WHERE empresa_id=? ORDER BY venta_id");
    st.bind(1, empresa);
    while (st.executeStep()) r.push_back(st.getColumn(0).getInt64());
    return r;
}

}  // namespace

TEST(MigrarEvolucionComercial, SobreLaBaseCreaNueveTablasTreceIndicesYLaVista) {
    base_creada();
    auto con = conectar();
    // SQLite keeps this setting per connection and normally leaves it off, so a 1 shows that
    // conectar() switched it on.
    EXPECT_EQ(con.execAndGet("PRAGMA foreign_keys").getInt(), 1);
    // Taken before the migration so that the new tables come out as a difference, whatever the
    // base itself contains.
    const auto tablas_antes = almacen_prueba::nombres_de_tipo(con, "table");
    asegurar_esquema(con);
    EXPECT_FALSE(core::sqlite_context::en_transaccion(con));

    // The set also puts the names in ascending order, which the comparison with v.tablas at the
    // end of the test relies on.
    std::set<std::string> nuevas;
    for (auto& t : almacen_prueba::nombres_de_tipo(con, "table")) {
        if (std::find(tablas_antes.begin(), tablas_antes.end(), t) == tablas_antes.end()) nuevas.insert(t);
    }
    EXPECT_EQ(nuevas, (std::set<std::string>{"analisis_cargas", "bonificaciones_evaluacion", "estado_cartera_ejecucion",
                                             "evolucion_oportunidades", "lecturas_empresa", "motor_clientes_operativos",
                                             "oportunidades_archivadas_reactivacion", "predicciones_comerciales",
                                             "reactivaciones_clientes", "ventas_clasificacion_comercial"}));
    // Compares the store with the declared lists, so it would follow a mistaken edit of those
    // lists; the literal checks further down are there to catch that.
    for (const auto& t : TABLAS_EVOLUCION()) {
        EXPECT_EQ(almacen_prueba::nombres_columnas(con, std::string(t.nombre)), columnas_finales(t)) << t.nombre;
    }
    EXPECT_EQ(INDICES_EVOLUCION().size(), 13u);
    for (const auto& i : INDICES_EVOLUCION()) {
        EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='" +
                                  std::string(i.nombre) + "' AND tbl_name='" + std::string(i.tabla) + "'"),
                  1)
            << i.nombre;
    }
    EXPECT_EQ(almacen_prueba::nombres_de_tipo(con, "view"), std::vector<std::string>{"ventas_motor"});

    // The layout, literally.
    const auto mco = almacen_prueba::info_columnas(con, "motor_clientes_operativos");
    // The sizes are asserted, not just expected, because the lines after them index into the
    // vector.
    ASSERT_EQ(mco.size(), 7u);
    EXPECT_EQ(mco[5].nombre, "fecha_inicio_operativa");
    EXPECT_EQ(mco[6].nombre, "fecha_reactivacion");
    // pk is the column's place within the primary key, so 1 and 2 describe a key made of both
    // columns in that order.
    EXPECT_EQ(mco[0].pk, 1);
    EXPECT_EQ(mco[1].pk, 2);
    const auto ac = almacen_prueba::info_columnas(con, "analisis_cargas");
    ASSERT_EQ(ac.size(), 21u);
    EXPECT_EQ(ac[20].nombre, "detalle_json");
    EXPECT_EQ(ac[2].nombre, "estado_analisis");
    EXPECT_EQ(ac[2].notnull, 1);
    // SQLite reports a default as its SQL text, hence the single quotes inside the string.
    EXPECT_EQ(ac[2].defecto, std::optional<std::string>("'PENDIENTE'"));
    EXPECT_EQ(ac[3].defecto, std::optional<std::string>("'AUTOMATICO_CARGA'"));
    const auto rc = almacen_prueba::info_columnas(con, "reactivaciones_clientes");
    ASSERT_EQ(rc.size(), 13u);
    EXPECT_EQ(rc[11].nombre, "ejecucion_base_regla");
    const auto be = almacen_prueba::info_columnas(con, "bonificaciones_evaluacion");
    ASSERT_EQ(be.size(), 12u);
    EXPECT_EQ(be[4].defecto, std::optional<std::string>("'EN_OBSERVACION'"));
    EXPECT_EQ(be[8].nombre, "venta_posterior_acumulada");
    EXPECT_EQ(be[8].tipo, "REAL");
    EXPECT_EQ(be[1].pk, 2);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "evolucion_oportunidades").size(), 26u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "estado_cartera_ejecucion").size(), 17u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "predicciones_comerciales")[11].nombre, "factores_principales_json");
    // Foreign keys: the evolution's two opportunity ids carry none.
    SQLite::Statement fk(con,
                         "SELECT \"from\" || '>' || \"table\" FROM pragma_foreign_key_list('evolucion_oportunidades') "
                         "ORDER BY \"from\"");
    // Each key reads as column>table, sorted by column.
    std::vector<std::string> fks;
    while (fk.executeStep()) fks.push_back(fk.getColumn(0).getString());
    EXPECT_EQ(fks,
              (std::vector<std::string>{"carga_id>cargas", "cliente_id_orbel>clientes", "venta_evidencia_id>ventas"}));
    // The view has every column of ventas, in table order.
    EXPECT_EQ(almacen_prueba::nombres_columnas(con, "ventas_motor"), almacen_prueba::nombres_columnas(con, "ventas"));

    const auto v = validar_esquema(con);
    EXPECT_TRUE(v.correcto);
    EXPECT_TRUE(v.faltantes.empty());
    EXPECT_TRUE(v.vista_ventas_motor);
    // validar_esquema lists the tables it found by name in ascending order, not in the order they
    // were created.
    EXPECT_EQ(v.tablas, std::vector<std::string>(nuevas.begin(), nuevas.end()));
}

TEST(MigrarEvolucionComercial, NoAbreTransaccionNiConfirmaYSeRepiteSinCambios) {
    base_creada();
    auto con = conectar();
    // Inside the caller's transaction, its statements belong to that transaction.
    con.exec("BEGIN");
    // SQLite can undo table creation, so if this call neither commits nor opens a transaction of
    // its own, the caller's ROLLBACK takes away everything it created and all ten tables are
    // missing again.
    asegurar_esquema(con);
    EXPECT_TRUE(core::sqlite_context::en_transaccion(con));
    con.exec("ROLLBACK");
    EXPECT_FALSE(validar_esquema(con).correcto);
    EXPECT_EQ(validar_esquema(con).faltantes.size(), 10u);

    asegurar_esquema(con);
    const auto antes = almacen_prueba::volcado_esquema(con);
    // SQLite raises schema_version with every schema change. Dropping the view and creating it
    // again with the same text would leave the dump equal but not this number.
    const auto version_antes = contar(con, "PRAGMA schema_version");
    asegurar_esquema(con);
    EXPECT_EQ(almacen_prueba::volcado_esquema(con), antes);
    // A repeat changes nothing: the view already stands as declared.
    EXPECT_EQ(contar(con, "PRAGMA schema_version"), version_antes);
    // A view of another definition is replaced by the declared one.
    con.exec("DROP VIEW ventas_motor");
    // Same name and columns but no filter, so checking only that a view called ventas_motor exists
    // would not notice the difference.
    con.exec("CREATE VIEW ventas_motor AS SELECT * FROM ventas");
    asegurar_esquema(con);
    EXPECT_EQ(almacen_prueba::volcado_esquema(con), antes);
}

// Stores written with an earlier layout are completed in place: their rows stay, and the columns
// they lack go after the ones they have.
TEST(MigrarEvolucionComercial, TablasAntiguasRecibenSusColumnasAlFinal) {
    base_creada();
    {
        // The scope closes this connection before the migration opens its own.
        auto con = core::database::conectar();
        con.exec(
            "CREATE TABLE analisis_cargas (carga_id INTEGER PRIMARY KEY, empresa_id INTEGER NOT NULL, "
            "estado_analisis TEXT NOT NULL DEFAULT 'PENDIENTE', mensaje_error TEXT)");
        con.exec("INSERT INTO empresas(nombre) VALUES ('E')");
        con.exec("INSERT INTO cargas(empresa_id, nombre_archivo) VALUES (1, 'a.csv')");
        // Written before the new columns exist, to see what a row that was already there reads in
        // them. Its company and load go in first because it refers to them.
        con.exec("INSERT INTO analisis_cargas(carga_id, empresa_id) VALUES (1, 1)");
        // It already has fecha_reactivacion, so only fecha_inicio_operativa is added, and it ends
        // up last; in a table created from scratch it comes before fecha_reactivacion.
        con.exec(
            "CREATE TABLE motor_clientes_operativos (empresa_id INTEGER NOT NULL, cliente_id_orbel INTEGER NOT NULL, "
            "fecha_corte TEXT NOT NULL, estado_cartera TEXT NOT NULL, fecha_reactivacion TEXT, "
            "PRIMARY KEY (empresa_id, cliente_id_orbel))");
    }
    auto con = conectar();
    asegurar_esquema(con);
    // Only the columns of the added list arrive. The table stays at 8 columns instead of the 21 of
    // a new one, so code reading an old store can't count on the rest, nor on column positions.
    EXPECT_EQ(almacen_prueba::nombres_columnas(con, "analisis_cargas"),
              (std::vector<std::string>{"carga_id", "empresa_id", "estado_analisis", "mensaje_error", "origen_analisis",
                                        "detalle_json", "movimientos_nuevos", "clientes_con_actividad"}));
    // SQLite gives existing rows the default of an added column. Joining with || yields NULL if
    // either side is NULL, so this text proves both defaults at once.
    EXPECT_EQ(con.execAndGet("SELECT origen_analisis || '/' || movimientos_nuevos FROM analisis_cargas").getString(),
              "AUTOMATICO_CARGA/0");
    EXPECT_EQ(almacen_prueba::nombres_columnas(con, "motor_clientes_operativos"),
              (std::vector<std::string>{"empresa_id", "cliente_id_orbel", "fecha_corte", "estado_cartera",
                                        "fecha_reactivacion", "fecha_inicio_operativa"}));
}

// One view applies two independent filters: the commercial classification of the sale, and the
// client's start in the operational base, which acts only for companies that have such a base.
TEST(MigrarEvolucionComercial, LaVistaDejaFueraBonificacionesYClientesNoOperativos) {
    base_creada();
    auto con = conectar();
    asegurar_esquema(con);
    con.exec("INSERT INTO empresas(nombre) VALUES ('Sin base'), ('Con base')");
    con.exec("INSERT INTO cargas(empresa_id, nombre_archivo) VALUES (1, 'a.csv'), (2, 'b.csv')");
    // Ids follow insertion order: X is 1, and A, B and C are 2, 3 and 4, the numbers used in the
    // lines below.
    con.exec("INSERT INTO clientes(empresa_id, razon_social) VALUES (1, 'X'), (2, 'A'), (2, 'B'), (2, 'C')");
    con.exec("INSERT INTO productos(empresa_id, producto) VALUES (1, 'P')");
    // venta_id, empresa, carga, fecha, cliente, movimiento
    const std::vector<std::tuple<int, int, int, std::string, int, std::string>> lineas{
        {1, 1, 1, "2024-01-05", 1, "VENTA"},           // ordinary
        {2, 1, 1, "2024-01-06", 1, "VENTA"},           // POSIBLE_BONIFICACION
        {3, 1, 1, "2024-01-07", 1, "VENTA"},           // BONIFICACION_CONFIRMADA
        {4, 1, 1, "2024-01-08", 1, "VENTA"},           // VENTA_REAL_CONFIRMADA
        {5, 1, 1, "2024-01-09", 1, "AJUSTE"},          // adjustment
        {6, 1, 1, "no es fecha", 1, "VENTA"},          // company without operational base keeps it
        {7, 2, 2, "2024-03-09", 2, "VENTA"},           // A: before its start
        {8, 2, 2, "2024-03-10 23:59:00", 2, "VENTA"},  // A: on its start day, any time
        {9, 2, 2, "2024-03-11", 2, "VENTA"},           // A: after
        {10, 2, 2, "no es fecha", 2, "VENTA"},         // A: unreadable date with a start set
        {11, 2, 2, "2020-01-01", 3, "VENTA"},          // B: NULL start keeps everything
        {12, 2, 2, "no es fecha", 3, "VENTA"},         // B: also an unreadable date
        {13, 2, 2, "2024-05-01", 4, "VENTA"},          // C: not in the operational base
    };
    SQLite::Statement ins(con,
                          "INSERT INTO ventas(venta_id, empresa_id, carga_id, fecha, cliente_id_orbel, "
                          "producto_id_orbel, tratamiento_movimiento) VALUES (?, ?, ?, ?, ?, 1, ?)");
    // The statement is prepared once and reused; it must be reset after each run before new values
    // can be bound.
    for (const auto& [id, emp, carga, fecha, cli, mov] : lineas) {
        ins.bind(1, id);
        ins.bind(2, emp);
        ins.bind(3, carga);
        ins.bind(4, fecha);
        ins.bind(5, cli);
        ins.bind(6, mov);
        ins.exec();
        ins.reset();
    }
    con.exec(
        "INSERT INTO ventas_clasificacion_comercial(venta_id, empresa_id, clasificacion) VALUES "
        "(2, 1, 'POSIBLE_BONIFICACION'), (3, 1, 'BONIFICACION_CONFIRMADA'), (4, 1, 'VENTA_REAL_CONFIRMADA')");
    // Both kinds of bonus go, the suspected one (2) and the confirmed one (3). A sale confirmed as
    // real (4) stays, and so do the adjustment (5) and the unreadable date (6).
    EXPECT_EQ(ids_de_vista(con, 1), (std::vector<long long>{1, 4, 5, 6}));
    EXPECT_EQ(ids_de_vista(con, 2), (std::vector<long long>{7, 8, 9, 10, 11, 12, 13}));  // no base yet

    // From here on company 2 has an operational base: A starts on 10 March, B has no start and C
    // is absent.
    con.exec(
        "INSERT INTO motor_clientes_operativos(empresa_id, cliente_id_orbel, fecha_corte, estado_cartera, "
        "fecha_inicio_operativa) VALUES (2, 2, '2024-06-30', 'ACTIVO', '2024-03-10'), "
        "(2, 3, '2024-06-30', 'ACTIVO', NULL)");
    EXPECT_EQ(ids_de_vista(con, 2), (std::vector<long long>{8, 9, 11, 12}));
    // Rows of another company do not restrict company 1.
    EXPECT_EQ(ids_de_vista(con, 1), (std::vector<long long>{1, 4, 5, 6}));
}

// SQLite treats NULLs in a unique index as different from each other, so an index on the bare
// columns would accept the same evolution twice whenever its key or metric is missing.
TEST(MigrarEvolucionComercial, IndiceUnicoDeEvolucionTrataLosNulosComoTextoVacio) {
    base_creada();
    auto con = conectar();
    asegurar_esquema(con);
    con.exec("INSERT INTO empresas(nombre) VALUES ('E')");
    con.exec("INSERT INTO cargas(empresa_id, nombre_archivo) VALUES (1, 'a.csv')");
    con.exec("INSERT INTO clientes(empresa_id, razon_social) VALUES (1, 'C')");
    // The statement is left open for its last two values, clave_oportunidad and metrica_codigo,
    // the only ones that vary between the rows.
    const std::string fila =
        "INSERT INTO evolucion_oportunidades(carga_id, empresa_id, cliente_id_orbel, "
        "evolucion_comercial, clave_oportunidad, metrica_codigo) VALUES (1, 1, 1, 'SIN_CAMBIO', ";
    con.exec(fila + "NULL, NULL)");
    EXPECT_THROW(con.exec(fila + "NULL, NULL)"), SQLite::Exception);
    // An empty text clashes with the NULL already stored, so the two forms of "no key" can't
    // coexist for the same client and load.
    EXPECT_THROW(con.exec(fila + "'', NULL)"), SQLite::Exception);
    // A different metric is enough to make the row new, even with the key still missing.
    EXPECT_NO_THROW(con.exec(fila + "NULL, 'M1')"));
    EXPECT_NO_THROW(con.exec(fila + "NULL, 'M2')"));
}

TEST(MigrarEvolucionComercial, ValidarEsquemaSenalaLaTablaQueFalta) {
    base_creada();
    auto con = conectar();
    asegurar_esquema(con);
    // validar_esquema has to name exactly the missing table and still list the other nine; running
    // asegurar_esquema again restores just what is gone.
    con.exec("DROP TABLE bonificaciones_evaluacion");
    auto v = validar_esquema(con);
    EXPECT_FALSE(v.correcto);
    EXPECT_EQ(v.faltantes, std::vector<std::string>{"bonificaciones_evaluacion"});
    EXPECT_EQ(v.tablas.size(), 9u);
    asegurar_esquema(con);
    EXPECT_TRUE(validar_esquema(con).correcto);
}

TEST(MigrarEvolucionComercial, EjecutarMigracionConRutaPropiaOAusente) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // The detour through `sub/..` shows that the message carries the normalised path and not the
    // text received.
    const auto ausente = carpeta / "sub" / ".." / "nada.db";
    try {
        ejecutar_migracion(ausente);
        FAIL();
    } catch (const core::plataforma::ErrorArchivoNoEncontrado& e) {
        EXPECT_EQ(std::string(e.what()), "No se encontró la base: " + (carpeta / "nada.db").string());
    }
    // SQLite creates a missing file when opened for writing with the create flag, so the check for
    // the file has to come before opening it.
    EXPECT_FALSE(fs::exists(carpeta / "nada.db"));
    try {
        // Without an argument it goes to the application's own base, which this new folder does
        // not have yet.
        ejecutar_migracion();
        FAIL();
    } catch (const core::plataforma::ErrorArchivoNoEncontrado& e) {
        EXPECT_EQ(std::string(e.what()), "No se encontró la base: " + core::database::DB_PATH().string());
    }

    {
        // Keeps what creating the base prints out of the test's output.
        Captura c;
        core::database::crear_base_datos();
    }
    const auto r = ejecutar_migracion(core::database::DB_PATH());
    EXPECT_EQ(r.version, "TORVANE_MIGRAR_EVOLUCION_COMERCIAL_V1_FASE3_REACTIVACION");
    EXPECT_TRUE(r.correcto);
    EXPECT_TRUE(r.vista_ventas_motor);
    EXPECT_EQ(r.tablas.size(), 10u);
    // A new connection sees only what was committed, so the migration can't have left its work
    // pending.
    auto con = core::database::conectar();
    EXPECT_TRUE(validar_esquema(con).correcto);  // committed
}
