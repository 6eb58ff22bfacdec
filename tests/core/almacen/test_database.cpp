/*
 * Exercises the opening of the store and its schema against real SQLite files, with each test
 * first setting a new application folder. The paths follow the folder set last, so that call has
 * to come before any connection. The first group creates the store and reads its schema back from
 * SQLite's own catalogue, then tries the constraints with real inserts. The second takes the layer
 * beneath: readers, transactions that undo themselves, the helper that closes its connection, and
 * the notice given while a write waits for its lock. Many tests close a connection by ending a
 * block, because what follows depends on it being closed.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/almacen/almacen_prueba.hpp"
#include "soporte/entorno.hpp"

using namespace core::database;
using core::sqlite_context::conexion_cerrada;
using almacen_prueba::Captura;
using almacen_prueba::contar;
namespace fs = std::filesystem;
namespace ctx = core::sqlite_context;

namespace {

// The database file has no open connection left when SQLite has removed
// its write-ahead log (the last connection to close checkpoints and deletes it).
long long contar_en_bd(const std::string& sql) {
    // The count goes through a connection of its own, so it sees what earlier connections
    // committed and nothing they left pending.
    auto con = conectar();
    return contar(con, sql);
}

// True when no connection holds the store open: only then may another one
// take it out of write-ahead mode (it is put back at once).
bool sin_conexiones_abiertas() {
    // Opened without the create flag and outside the try: the store has to exist already, and a
    // missing one raises here instead of being answered with false.
    SQLite::Database otra(DB_PATH().string(), SQLite::OPEN_READWRITE);
    try {
        // Leaving write-ahead mode needs the file to itself. SQLite may refuse by raising an error
        // or by answering with the mode it kept, and both end as false.
        const bool sola = otra.execAndGet("PRAGMA journal_mode=DELETE").getString() == "delete";
        // The journal mode is kept in the file itself, so without this the probe would leave the
        // store changed for the connections opened after it.
        if (sola) otra.exec("PRAGMA journal_mode=WAL");
        return sola;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

}  // namespace

TEST(Database, RutasSalenDeLaCarpetaDeLaAplicacionSinCrearNada) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    EXPECT_EQ(BASE_DIR(), carpeta);
    EXPECT_EQ(DATA_DIR(), carpeta / "data");
    EXPECT_EQ(DB_PATH(), carpeta / "data" / "orbel_comercial.db");
    // Asking for the paths has no effect on the disk; the data folder appears when conectar()
    // runs, as the next test shows.
    EXPECT_FALSE(fs::exists(DATA_DIR()));
    // A second application folder switches every path.
    const auto otra = pruebas::nueva_carpeta_aplicacion();
    EXPECT_EQ(DB_PATH(), otra / "data" / "orbel_comercial.db");
}

TEST(Database, ConectarCreaDataYUnaBaseVaciaEnWalConClavesForaneas) {
    pruebas::nueva_carpeta_aplicacion();
    {
        // The block sets how long this connection lives: the probe must answer false inside it and
        // true just after it.
        auto con = conectar();
        EXPECT_TRUE(fs::is_regular_file(DB_PATH()));
        EXPECT_EQ(con.execAndGet("PRAGMA journal_mode").getString(), "wal");
        // SQLite keeps this setting per connection, not in the file, so it has to be switched on
        // again at each opening.
        EXPECT_EQ(con.execAndGet("PRAGMA foreign_keys").getInt(), 1);
        // Connecting makes the file but no tables; those come from crear_base_datos().
        EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM sqlite_master"), 0);
        EXPECT_FALSE(ctx::en_transaccion(con));
        // With con still open the probe has to say false; this gives meaning to the true expected
        // from it elsewhere.
        EXPECT_FALSE(sin_conexiones_abiertas());
    }
    EXPECT_TRUE(sin_conexiones_abiertas());
    // Again on the existing folder and file: no error, the file keeps WAL.
    auto con = conectar();
    EXPECT_EQ(con.execAndGet("PRAGMA journal_mode").getString(), "wal");
}

TEST(Database, ConectarFallaConErrorDelSistemaSiDataNoPuedeCrearse) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // A plain file takes the folder's name, which makes creating the folder fail whatever rights
    // the user running the test has.
    pruebas::escribir_archivo(carpeta / "data", "no soy una carpeta");
    try {
        conectar();
        FAIL() << "conectar() debía fallar";
    } catch (const std::exception& e) {
        // The error is classed as one of the system, not of SQLite, so a caller can tell a folder
        // problem from a damaged or locked store.
        EXPECT_EQ(core::plataforma::tipo_de(e), "OSError");
    }
}

TEST(Database, LasClavesForaneasSeImponenEnConexionesDeConectar) {
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        crear_base_datos();
    }
    auto con = conectar();
    // In a new store the first row of each of these tables gets id 1, so the 1s in the sale name
    // real parents and carga_id 77 is the one reference with nothing behind it.
    con.exec("INSERT INTO empresas(nombre) VALUES ('Uno')");
    con.exec("INSERT INTO clientes(empresa_id, razon_social) VALUES (1, 'C')");
    con.exec("INSERT INTO productos(empresa_id, producto) VALUES (1, 'P')");
    try {
        con.exec(
            "INSERT INTO ventas(empresa_id, carga_id, fecha, cliente_id_orbel, producto_id_orbel) "
            "VALUES (1, 77, '2024-01-01', 1, 1)");
        FAIL() << "una venta sin carga debía rechazarse";
    } catch (const SQLite::Exception& e) {
        EXPECT_EQ(core::plataforma::tipo_de(e), "IntegrityError");
        // Foreign key, NOT NULL and UNIQUE failures share one primary code; the extended code
        // proves that the missing load was the reason and not some other constraint.
        EXPECT_EQ(e.getExtendedErrorCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM ventas"), 0);
}

TEST(Database, CrearBaseDatosImprimeSuBannerYRepetirlaNoCambiaNada) {
    pruebas::nueva_carpeta_aplicacion();
    // The expected text contains the store's path, so it can be built only after the new folder is
    // set.
    const std::string banner = "\n" + std::string(38, '=') + "\n ORBEL COMERCIAL\n" + std::string(38, '=') +
                               "\nBase de datos creada correctamente.\nRuta: " + DB_PATH().string() + "\n\n";
    std::map<std::string, std::string> antes;
    {
        Captura c;
        crear_base_datos();
        EXPECT_EQ(c.texto(), banner);
    }
    {
        auto con = conectar();
        antes = almacen_prueba::volcado_esquema(con);
        // This row stands between the two runs: a second run that dropped and rebuilt the tables
        // would give the same schema but lose it, and the count of 1 at the end would fail.
        con.exec("INSERT INTO empresas(nombre) VALUES ('Uno')");
    }
    {
        Captura c;
        crear_base_datos();
        EXPECT_EQ(c.texto(), banner);
    }
    auto con = conectar();
    EXPECT_EQ(almacen_prueba::volcado_esquema(con), antes);
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM empresas"), 1);
}

TEST(Database, CrearBaseDatosCreaOnceTablasSieteIndicesYSecuencias) {
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        crear_base_datos();
    }
    auto con = conectar();
    // The names are compared whole and in alphabetical order, so a new table has to be added here
    // in its place. sqlite_sequence is made by SQLite itself to serve the AUTOINCREMENT keys.
    const std::vector<std::string> tablas{"cargas",
                                          "cargas_lineas",
                                          "clientes",
                                          "config_movimientos",
                                          "dorva_confirmaciones",
                                          "ejecuciones_orbel",
                                          "empresas",
                                          "mapeos",
                                          "oportunidades",
                                          "productos",
                                          "resultado_cliente",
                                          "seguimiento",
                                          "sqlite_sequence",
                                          "ventas",
                                          "ventas_lectura",
                                          "ventas_marcas",
                                          "ventas_revision"};
    EXPECT_EQ(almacen_prueba::nombres_de_tipo(con, "table"), tablas);
    std::vector<std::string> indices;
    for (auto& n : almacen_prueba::nombres_de_tipo(con, "index")) {
        // SQLite gives this prefix to the indexes it builds for UNIQUE and PRIMARY KEY
        // constraints; leaving them out keeps the comparison to those created by name.
        if (n.rfind("sqlite_autoindex_", 0) != 0) indices.push_back(n);
    }
    EXPECT_EQ(indices,
              (std::vector<std::string>{"idx_oportunidades_cliente", "idx_resultado_cliente", "idx_ventas_cliente",
                                        "idx_ventas_documento", "idx_ventas_empresa_fecha", "idx_ventas_linea",
                                        "idx_ventas_producto"}));
    // The line's key is an index of its own, led by the date, and the table declares no other key.
    EXPECT_EQ(almacen_prueba::contar(con, "SELECT COUNT(*) FROM pragma_index_list('ventas') WHERE origin = 'u'"), 0);
    // Here contar returns a flag, not a number of rows: the query selects the index's "unique"
    // column, and 1 means that it refuses duplicates.
    EXPECT_EQ(almacen_prueba::contar(con,
                                     "SELECT \"unique\" FROM pragma_index_list('ventas') WHERE name = "
                                     "'idx_ventas_linea'"),
              1);
    // Every table has exactly its declared columns and types, in order.
    for (const auto& t : TABLAS_BASE()) {
        const auto info = almacen_prueba::info_columnas(con, std::string(t.nombre));
        // Stops the test when the sizes differ, since the loop below uses one index for both lists
        // and could read past the end of the declared columns.
        ASSERT_EQ(info.size(), t.columnas.size()) << t.nombre;
        for (std::size_t i = 0; i < info.size(); ++i) {
            EXPECT_EQ(info[i].nombre, t.columnas[i].nombre) << t.nombre;
            EXPECT_EQ(info[i].tipo, t.columnas[i].tipo) << t.nombre << "." << info[i].nombre;
        }
    }
    // The loop above follows TABLAS_BASE, so a column added or removed both there and in the store
    // would pass it. These fixed numbers would not, and have to be changed by hand along with the
    // schema.
    EXPECT_EQ(almacen_prueba::info_columnas(con, "empresas").size(), 6u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "cargas").size(), 13u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "clientes").size(), 14u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "productos").size(), 13u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "ventas").size(), 38u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "resultado_cliente").size(), 23u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "oportunidades").size(), 18u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "seguimiento").size(), 9u);
}

TEST(Database, ColumnasSegunElFormatoDelArchivo) {
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        crear_base_datos();
    }
    auto con = conectar();
    // One column as SQLite describes it. defecto is the SQL text of the default, so a string keeps
    // its quotes ('MXN') while CURRENT_TIMESTAMP has none, and nullopt means that no default was
    // declared. pk is 0 outside the primary key.
    struct Caso {
        std::string tabla;
        std::size_t posicion;  // 1-based
        std::string nombre, tipo;
        int notnull;
        std::optional<std::string> defecto;
        int pk;
    };
    // The position matters as much as the name: ventas has 38 columns, so its entry 38,
    // fecha_importacion, is read from info[37] and must be the last. empresa_id has notnull 0
    // although it is the key, because SQLite reports that flag only where NOT NULL is written out.
    const std::vector<Caso> casos{
        {"empresas", 1, "empresa_id", "INTEGER", 0, std::nullopt, 1},
        {"empresas", 3, "moneda", "TEXT", 0, "'MXN'", 0},
        {"empresas", 4, "fecha_creacion", "TEXT", 0, "CURRENT_TIMESTAMP", 0},
        {"cargas", 12, "estado", "TEXT", 0, "'PENDIENTE'", 0},
        {"cargas", 13, "tipo_carga", "TEXT", 0, "'INICIAL'", 0},
        {"mapeos", 5, "confianza", "REAL", 0, std::nullopt, 0},
        {"clientes", 11, "sucursal_cliente", "TEXT", 0, std::nullopt, 0},
        {"productos", 4, "producto", "TEXT", 1, std::nullopt, 0},
        {"ventas", 4, "fecha", "TEXT", 1, std::nullopt, 0},
        {"ventas", 21, "cantidad", "REAL", 0, std::nullopt, 0},
        {"ventas", 35, "fila_origen", "INTEGER", 0, std::nullopt, 0},
        {"ventas", 37, "ocurrencia_huella", "INTEGER", 0, "1", 0},
        {"ventas", 38, "fecha_importacion", "TEXT", 0, "CURRENT_TIMESTAMP", 0},
        {"ejecuciones_orbel", 5, "fecha_corte_datos", "TEXT", 1, std::nullopt, 0},
        {"resultado_cliente", 14, "dias_sin_compra", "INTEGER", 0, std::nullopt, 0},
        {"resultado_cliente", 23, "valor_compra_habitual", "REAL", 0, std::nullopt, 0},
        {"oportunidades", 6, "detector", "TEXT", 1, std::nullopt, 0},
        {"oportunidades", 17, "estado", "TEXT", 0, "'PENDIENTE'", 0},
        {"seguimiento", 9, "resultado_gestion", "TEXT", 0, std::nullopt, 0},
    };
    for (const auto& c : casos) {
        const auto info = almacen_prueba::info_columnas(con, c.tabla);
        // Has to stop the test, not just record a failure: the next line would otherwise index
        // past the end of a table with too few columns.
        ASSERT_GE(info.size(), c.posicion) << c.tabla;
        const auto& i = info[c.posicion - 1];
        EXPECT_EQ(i.nombre, c.nombre) << c.tabla;
        EXPECT_EQ(i.tipo, c.tipo) << c.tabla << "." << c.nombre;
        EXPECT_EQ(i.notnull, c.notnull) << c.tabla << "." << c.nombre;
        EXPECT_EQ(i.defecto, c.defecto) << c.tabla << "." << c.nombre;
        EXPECT_EQ(i.pk, c.pk) << c.tabla << "." << c.nombre;
    }
    // AUTOINCREMENT keys are kept in sqlite_sequence.
    con.exec("INSERT INTO empresas(nombre) VALUES ('Uno')");
    EXPECT_EQ(contar(con, "SELECT seq FROM sqlite_sequence WHERE name='empresas'"), 1);
    // Foreign keys of ventas, in declaration order (SQLite lists them last first).
    SQLite::Statement fk(con, "SELECT \"table\", \"from\" FROM pragma_foreign_key_list('ventas') ORDER BY id DESC");
    // The four keys have ids 0 to 3, with productos at 0 and empresas at 3, so the descending
    // order starts at empresas.
    std::vector<std::string> referencias;
    while (fk.executeStep()) referencias.push_back(fk.getColumn(0).getString() + "." + fk.getColumn(1).getString());
    EXPECT_EQ(referencias, (std::vector<std::string>{"empresas.empresa_id", "cargas.carga_id",
                                                     "clientes.cliente_id_orbel", "productos.producto_id_orbel"}));
}

TEST(Database, DefectosYRestriccionesUnicas) {
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        crear_base_datos();
    }
    auto con = conectar();
    con.exec("INSERT INTO empresas(nombre) VALUES ('Uno')");
    // The last column compares the stored time with the present in days: 0.001 of a day is about
    // 86 seconds. CURRENT_TIMESTAMP and 'now' are both in UTC, so the machine's time zone does not
    // matter.
    SQLite::Statement e(con,
                        "SELECT moneda, activa, fecha_creacion, "
                        "abs(julianday(fecha_creacion) - julianday('now')) < 0.001 FROM empresas");
    ASSERT_TRUE(e.executeStep());
    EXPECT_EQ(e.getColumn(0).getString(), "MXN");
    EXPECT_EQ(e.getColumn(1).getInt(), 1);
    EXPECT_EQ(e.getColumn(2).getString().size(), 19u);  // "YYYY-MM-DD HH:MM:SS", UTC
    EXPECT_EQ(e.getColumn(3).getInt(), 1);

    con.exec("INSERT INTO cargas(empresa_id, nombre_archivo) VALUES (1, 'a.csv')");
    con.exec("INSERT INTO clientes(empresa_id, razon_social) VALUES (1, 'C')");
    con.exec("INSERT INTO productos(empresa_id, producto) VALUES (1, 'P')");
    // The fingerprint 'h' with occurrence 1 is stored once; the same text is then tried again as
    // the first of the refused inserts.
    const std::string venta =
        "INSERT INTO ventas(empresa_id, carga_id, fecha, cliente_id_orbel, producto_id_orbel, "
        "huella_registro, ocurrencia_huella) VALUES (1, 1, '2024-01-01', 1, 1, 'h', 1)";
    con.exec(venta);
    // The first entry repeats a stored row. The other two bring the clash within one statement, so
    // they fail even on an empty table and leave no row behind. FAC is refused with two different
    // treatments, which shows that tratamiento is not part of the key.
    const std::vector<std::string> repetidas{
        venta,
        "INSERT INTO mapeos(empresa_id, campo_orbel) VALUES (1, 'fecha'), (1, 'fecha')",
        "INSERT INTO config_movimientos(empresa_id, valor_origen, tratamiento) VALUES (1, 'FAC', 'VENTA'), "
        "(1, 'FAC', 'AJUSTE')",
    };
    for (const auto& sql : repetidas) {
        EXPECT_THROW(con.exec(sql), SQLite::Exception) << sql;
    }
    // The same fingerprint with another occurrence is a different line.
    EXPECT_NO_THROW(
        con.exec("INSERT INTO ventas(empresa_id, carga_id, fecha, cliente_id_orbel, producto_id_orbel, "
                 "huella_registro, ocurrencia_huella) VALUES (1, 1, '2024-01-01', 1, 1, 'h', 2)"));
}

TEST(Database, VerificarBaseDatosListaLasTablas) {
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        // In a folder where no store was made yet, the listing reports zero tables and does not
        // fail.
        verificar_base_datos();
        EXPECT_EQ(c.texto(), "\nTablas encontradas:\n\n\nTotal: 0 tablas\n");
    }
    {
        auto con = conectar();
        // Created before alfa on purpose of order: the expected listing has alfa first, so it goes
        // by name and not by creation.
        con.exec("CREATE TABLE zeta (a INTEGER PRIMARY KEY AUTOINCREMENT)");
        con.exec("CREATE TABLE alfa (a)");
        con.exec("INSERT INTO zeta DEFAULT VALUES");  // brings sqlite_sequence, which is left out
    }
    Captura c;
    verificar_base_datos();
    EXPECT_EQ(c.texto(), "\nTablas encontradas:\n\n  OK | alfa\n  OK | zeta\n\nTotal: 2 tablas\n");
}

// ---- the connection helpers -------------------------------------------------

TEST(SqliteContext, LectorExistenteNoCreaYDiceQueFaltaLaBase) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("lector_existente");
    const fs::path ruta = carpeta / "no_esta.db";
    try {
        ctx::abrir_lector_existente(ruta, "No se encontró la base: ");
        ADD_FAILURE() << "abrió una base que no existe";
    } catch (const core::plataforma::ErrorArchivoNoEncontrado& e) {
        // The message is the caller's text followed directly by the path, so the text has to bring
        // its own separator.
        EXPECT_EQ(std::string(e.what()), "No se encontró la base: " + ruta.string());
    }
    // A failed opening must leave nothing behind: an empty file here would pass for a store at the
    // next attempt.
    EXPECT_FALSE(fs::exists(ruta));
    {
        SQLite::Database crear(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        crear.exec("CREATE TABLE t(x)");
    }
    auto con = ctx::abrir_lector_existente(ruta, "No se encontró la base: ");
    EXPECT_THROW(con.exec("INSERT INTO t VALUES (1)"), SQLite::Exception);  // still a read-only reader
    // A folder is no store either, and the message names the absolute path.
    try {
        ctx::abrir_lector_existente(fs::relative(carpeta), "Falta: ");
        ADD_FAILURE() << "abrió una carpeta";
    } catch (const core::plataforma::ErrorArchivoNoEncontrado& e) {
        // The expected path is built through the same relative form because absolute() need not
        // remove ".." parts, so its text may differ from that of carpeta.
        EXPECT_EQ(std::string(e.what()), "Falta: " + fs::absolute(fs::relative(carpeta)).string());
    }
    auto solo = ctx::abrir_lector_existente(ruta, "", 100, /*query_only=*/true);
    EXPECT_EQ(solo.execAndGet("PRAGMA query_only").getInt(), 1);
}

// Every reader maps the whole store and sizes its page cache for it.
TEST(SqliteContext, ElLectorDimensionaMapaYCacheParaLaBase) {
    constexpr std::int64_t MIB = 1024 * 1024;
    // The expected values fit a map of the store's size plus 64 MiB, in whole MiB: 453 MiB and 7
    // bytes gives 517 MiB. The cache fits a quarter of the size, 10240 KiB for 40 MiB, kept
    // between 2000 and 65536 KiB. A negative size gives the same as zero.
    struct Caso {
        std::int64_t bytes, mmap_bytes, cache_kib;
    };
    for (const auto& c : {Caso{0, 64 * MIB, 2000}, Caso{-5, 64 * MIB, 2000}, Caso{40 * MIB, 104 * MIB, 10240},
                          Caso{453 * MIB + 7, 517 * MIB, 65536}}) {
        const auto d = ctx::dimension_lectura(c.bytes);
        EXPECT_EQ(d.mmap_bytes, c.mmap_bytes) << c.bytes;
        EXPECT_EQ(d.cache_kib, c.cache_kib) << c.bytes;
    }
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("lector_dimension");
    const fs::path ruta = carpeta / "base.db";
    {
        SQLite::Database crear(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        crear.exec("CREATE TABLE t(x)");
    }
    // Measured after the block above has closed the creating connection, so the size is the one
    // that the readers opened below will find.
    const auto esperado = ctx::dimension_lectura(static_cast<std::int64_t>(fs::file_size(ruta)));
    // The connection is taken by value, so it closes when the check returns and the second reader
    // opens with the first one gone.
    const auto revisar = [&](SQLite::Database con) {
        EXPECT_EQ(con.execAndGet("PRAGMA mmap_size").getInt64(), esperado.mmap_bytes);
        // In SQLite a negative cache_size is an amount in KiB and a positive one a number of
        // pages, hence the change of sign.
        EXPECT_EQ(con.execAndGet("PRAGMA cache_size").getInt64(), -esperado.cache_kib);
    };
    revisar(ctx::abrir_lector_existente(ruta, ""));
    revisar(ctx::abrir_lector(ruta));
}

TEST(SqliteContext, ConexionCerradaDeshaceCierraYRelanzaSiElCuerpoFalla) {
    pruebas::nueva_carpeta_aplicacion();
    // The temporary connection closes at the end of the statement, and the table is committed at
    // once because no transaction is open.
    conectar().exec("CREATE TABLE t (a INTEGER)");
    try {
        // Two inserts before the throw show that the body runs as a single transaction: if each
        // stood on its own, both rows would still be there at the final count.
        conexion_cerrada(conectar(), [](SQLite::Database& con) {
            con.exec("INSERT INTO t VALUES (1)");
            con.exec("INSERT INTO t VALUES (2)");
            throw core::plataforma::ErrorValor("fallo del cuerpo");
        });
        FAIL() << "el error del cuerpo debía propagarse";
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "fallo del cuerpo");
    }
    // Has to come before the next conectar(), whose own connection would make the probe answer
    // false.
    EXPECT_TRUE(sin_conexiones_abiertas());
    auto con = conectar();
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM t"), 0);
}

TEST(SqliteContext, ConexionCerradaConfirmaDevuelveYCierra) {
    pruebas::nueva_carpeta_aplicacion();
    conectar().exec("CREATE TABLE t (a INTEGER)");
    // The body's result is handed back to the caller. Its count already gives 2 because a
    // connection sees its own rows before they are committed.
    const int n = conexion_cerrada(conectar(), [](SQLite::Database& con) {
        con.exec("INSERT INTO t VALUES (1), (2)");
        return static_cast<int>(contar(con, "SELECT COUNT(*) FROM t"));
    });
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(sin_conexiones_abiertas());
    // A body that only reads, and one that commits by itself: harmless.
    const auto leidas =
        conexion_cerrada(conectar(), [](SQLite::Database& con) { return contar(con, "SELECT COUNT(*) FROM t"); });
    EXPECT_EQ(leidas, 2);
    // The body ends the transaction itself, so the helper finds none open when it would confirm;
    // it must accept that and not raise a second COMMIT's error.
    conexion_cerrada(conectar(), ctx::Transaccion::Modo::inmediata, [](SQLite::Database& con) {
        con.exec("INSERT INTO t VALUES (3)");
        con.exec("COMMIT");
    });
    EXPECT_EQ(contar_en_bd("SELECT COUNT(*) FROM t"), 3);
}

TEST(SqliteContext, ConexionCerradaDeshaceSiFallaLaConfirmacion) {
    pruebas::nueva_carpeta_aplicacion();
    {
        auto con = conectar();
        con.exec("CREATE TABLE padre (id INTEGER PRIMARY KEY)");
        // A deferred key is checked at COMMIT, not at the insert. The body therefore ends without
        // error and the failure comes from the confirmation, the one path that this test is after.
        con.exec("CREATE TABLE hijo (padre_id INTEGER REFERENCES padre(id) DEFERRABLE INITIALLY DEFERRED)");
    }
    try {
        conexion_cerrada(conectar(), [](SQLite::Database& con) { con.exec("INSERT INTO hijo VALUES (99)"); });
        FAIL() << "la confirmación debía fallar";
    } catch (const SQLite::Exception& e) {
        EXPECT_EQ(core::plataforma::tipo_de(e), "IntegrityError");
    }
    EXPECT_TRUE(sin_conexiones_abiertas());
    // SQLite keeps the transaction open when a COMMIT fails on a deferred key, so the row is gone
    // only if the helper rolled back or closed the connection.
    EXPECT_EQ(contar_en_bd("SELECT COUNT(*) FROM hijo"), 0);
}

TEST(SqliteContext, TransaccionDeshaceEnSuDestructorSalvoQueSeConfirme) {
    pruebas::nueva_carpeta_aplicacion();
    auto con = conectar();
    con.exec("CREATE TABLE t (a INTEGER)");
    {
        // Left without confirmar(): the end of the block runs the destructor, which has to roll
        // back and leave the connection ready for the next transaction.
        ctx::Transaccion t(con, ctx::Transaccion::Modo::inmediata);
        EXPECT_TRUE(ctx::en_transaccion(con));
        con.exec("INSERT INTO t VALUES (1)");
    }
    EXPECT_FALSE(ctx::en_transaccion(con));
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM t"), 0);
    {
        ctx::Transaccion t(con);
        con.exec("INSERT INTO t VALUES (2)");
        t.confirmar();
        // Once confirmed it is no longer active, so the destructor has nothing to undo and the row
        // with 2 stays.
        EXPECT_FALSE(t.activa());
    }
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM t"), 1);
    // Without a transaction each statement stands on its own: nothing hidden is opened.
    con.exec("INSERT INTO t VALUES (3)");
    EXPECT_FALSE(ctx::en_transaccion(con));
}

TEST(SqliteContext, SoloLecturaPorUriCodificadaNuncaEscribeNiCrea) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // In a URI '?' starts the parameters, '#' the fragment and '%' an escape. Left unencoded, any
    // of them would cut or change the path and lead to another file.
    const auto ruta = carpeta / "dir con espacio#?%" / "b d.db";
    fs::create_directories(ruta.parent_path());
    {
        auto con = ctx::abrir_lectura_escritura(ruta, {.crear = true, .wal = true});
        con.exec("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (7);");
    }
    {
        auto lec = ctx::abrir_solo_lectura(ruta);
        EXPECT_EQ(contar(lec, "SELECT a FROM t"), 7);
        EXPECT_THROW(lec.exec("INSERT INTO t VALUES (8)"), SQLite::Exception);
        auto solo = ctx::abrir_solo_lectura(ruta, {.query_only = true});
        EXPECT_EQ(solo.execAndGet("PRAGMA query_only").getInt(), 1);
    }
    const auto ausente = carpeta / "no existe.db";
    // Unlike abrir_lector_existente, which raises its own not-found error with a message, this
    // opening lets SQLite's exception through; neither creates the file.
    EXPECT_THROW(ctx::abrir_solo_lectura(ausente), SQLite::Exception);
    EXPECT_FALSE(fs::exists(ausente));
    // Attaching binds the URI and refuses an alias that is not a plain name.
    auto con = ctx::abrir_lectura_escritura(carpeta / "principal.db", {.crear = true});
    // The attached store is opened read-only by the last argument: the insert into otra fails
    // below although the main connection can write.
    ctx::adjuntar(con, ruta, "otra", true);
    EXPECT_EQ(contar(con, "SELECT a FROM otra.t"), 7);
    EXPECT_THROW(con.exec("INSERT INTO otra.t VALUES (9)"), SQLite::Exception);
    EXPECT_THROW(ctx::adjuntar(con, ruta, "x; DROP TABLE t", true), core::plataforma::ErrorValor);
}

// A writer's transaction that waits past a moment for the write lock another
// process holds says why while it waits, and that the wait ended; then it
// writes. One that gets the lock at once says nothing.
TEST(SqliteContext, UnaEscrituraQueEsperaElCandadoDiceQueEspera) {
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        crear_base_datos();
    }
    // Guards avisos, which the writer's thread can fill while this one waits to read it.
    std::mutex m;
    std::condition_variable cambio;
    std::vector<std::string> avisos;
    // The notice function stays set beyond this call and holds references to locals of the test,
    // so it has to be cleared before they go out of scope.
    ctx::fijar_aviso_de_espera([&](std::string_view motivo) {
        std::lock_guard<std::mutex> l(m);
        avisos.emplace_back(motivo);
        cambio.notify_all();
    });
    const auto escribir = [] {
        auto con = conectar();
        ctx::Transaccion t(con, ctx::Transaccion::Modo::inmediata);
        con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (NULL, 'espera')");
        t.confirmar();
    };
    // The lock is free here, so the write goes straight through and must give no notice; its row
    // is the first of the two counted later.
    escribir();
    EXPECT_TRUE(avisos.empty());
    // Another program holds the write lock until the waiting writer said so.
    auto otro = almacen_prueba::otro_programa();
    // IMMEDIATE takes the write lock at once, before any change, so the writer started next is
    // certain to find it held.
    otro.exec("BEGIN IMMEDIATE");
    auto espera = std::async(std::launch::async, escribir);
    {
        std::unique_lock<std::mutex> l(m);
        // The condition is tested before sleeping, so a notice that came earlier is not missed,
        // and the 30 seconds keep a lost one from hanging the test. The block then frees the
        // mutex, which the second notice needs; holding it through espera.get() would lock both
        // threads.
        EXPECT_TRUE(cambio.wait_for(l, std::chrono::seconds(30), [&] { return !avisos.empty(); }));
    }
    otro.exec("COMMIT");
    // Waits for the writer to end and raises here any error it had; from then on avisos can be
    // read without the mutex.
    espera.get();
    ctx::fijar_aviso_de_espera({});
    // Two notices are expected: the reason with its time limit, and an empty one that says the
    // wait is over.
    EXPECT_EQ(avisos, (std::vector<std::string>{std::string(ctx::MENSAJE_ESPERA_ESCRITURA) +
                                                    " Si no termina en 5 s, el cambio no se guardará y DORVA lo dirá.",
                                                ""}));
    EXPECT_EQ(contar(otro, "SELECT COUNT(*) FROM empresas WHERE nombre = 'espera'"), 2);
    // A wait that runs out does what its words said: the change is not
    // stored, and the writer fails (the caller tells it).
    avisos.clear();
    // No second thread writes in this part, so this notice function goes without the mutex.
    ctx::fijar_aviso_de_espera([&](std::string_view motivo) { avisos.emplace_back(motivo); });
    otro.exec("BEGIN IMMEDIATE");
    {
        // The limit is told in whole seconds, rounded up: 1500 ms appears below as 2 s.
        auto con = ctx::abrir_lectura_escritura(core::database::DB_PATH(), {.espera_ms = 1500});
        try {
            ctx::Transaccion t(con, ctx::Transaccion::Modo::inmediata);
            con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (NULL, 'espera')");
            t.confirmar();
            ADD_FAILURE() << "la escritura debía agotar su espera";
        } catch (const SQLite::Exception& e) {
            // The low byte is the primary result code, so an extended variant of SQLITE_BUSY is
            // accepted too.
            EXPECT_EQ(e.getErrorCode() & 0xff, SQLITE_BUSY);
        }
    }
    otro.exec("ROLLBACK");
    ctx::fijar_aviso_de_espera({});
    // The empty notice comes also when the wait ran out, so whoever shows the first one can take
    // it down in both cases.
    EXPECT_EQ(avisos, (std::vector<std::string>{std::string(ctx::MENSAJE_ESPERA_ESCRITURA) +
                                                    " Si no termina en 2 s, el cambio no se guardará y DORVA lo dirá.",
                                                ""}));
    // Still the two rows of the first part: the write that gave up stored nothing.
    EXPECT_EQ(contar(otro, "SELECT COUNT(*) FROM empresas WHERE nombre = 'espera'"), 2);
}
