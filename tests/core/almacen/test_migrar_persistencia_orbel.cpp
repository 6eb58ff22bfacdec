/*
 * Exercises the persistence migration, which adds declared columns and indexes to four existing
 * tables and prints a report of what it did. Most tests prepare a store, run ejecutar_migracion
 * with its output held by a Captura, and then open another connection to compare columns, indexes
 * or a full dump of the schema. The rule behind the failure cases is all or nothing: a repeated
 * key, a missing table or a locked base must leave the schema as it was. A second run must add
 * nothing.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include <chrono>
#include <filesystem>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/migrar_persistencia_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "soporte/entorno.hpp"

using namespace core::migrar_persistencia_orbel;
using almacen_prueba::base_creada;
using almacen_prueba::Captura;
using almacen_prueba::contar;
namespace fs = std::filesystem;

namespace {

// A name that is not among the base tables gives an empty list, which no real table's columns can
// match.
std::vector<std::string> nombres_base(std::string_view tabla) {
    for (const auto& t : core::database::TABLAS_BASE()) {
        if (t.nombre != tabla) continue;
        std::vector<std::string> r;
        for (const auto& c : t.columnas) r.emplace_back(c.nombre);
        return r;
    }
    return {};
}

std::vector<std::string> indices_con_nombre(SQLite::Database& con) {
    std::vector<std::string> r;
    for (auto& n : almacen_prueba::nombres_de_tipo(con, "index")) {
        // SQLite creates these indexes itself for PRIMARY KEY and UNIQUE constraints; they are no
        // part of what the migration declares. rfind with position 0 only tests the start of the
        // name.
        if (n.rfind("sqlite_autoindex_", 0) != 0) r.push_back(n);
    }
    return r;
}

}  // namespace

TEST(MigrarPersistenciaOrbel, ListasDeclaradas) {
    EXPECT_EQ(COLUMNAS_POR_TABLA.size(), 4u);
    std::size_t total = 0;
    // Fixed totals make a column dropped from a list by accident show up here, since the other
    // tests take their expected columns from these same lists.
    for (const auto& t : COLUMNAS_POR_TABLA) total += t.columnas.size();
    EXPECT_EQ(total, 70u);
    // A few definitions exactly as the file format has them.
    EXPECT_EQ(COLUMNAS_RESULTADO_CLIENTE[26].nombre, "numero_motores");
    EXPECT_EQ(COLUMNAS_RESULTADO_CLIENTE[26].definicion, "INTEGER DEFAULT 1");
    EXPECT_EQ(COLUMNAS_RESULTADO_CLIENTE[11].nombre, "diferencia_score_vs_ganador_matematico");
    EXPECT_EQ(COLUMNAS_OPORTUNIDADES[0].nombre, "clave_oportunidad");
    EXPECT_EQ(COLUMNAS_OPORTUNIDADES[24].nombre, "numero_senales");
    EXPECT_EQ(COLUMNAS_OPORTUNIDADES[24].definicion, "INTEGER DEFAULT 0");
    EXPECT_EQ(COLUMNAS_EJECUCIONES[3].definicion, "TEXT");
}

TEST(MigrarPersistenciaOrbel, SobreUnaBaseNuevaAgregaLoDeclaradoEImprimeSuInforme) {
    base_creada();
    Captura c;
    ejecutar_migracion();
    const std::string salida = c.texto();

    auto con = core::database::conectar();
    // Base columns first, then the declared ones in list order.
    for (const auto& t : COLUMNAS_POR_TABLA) {
        // A declared column that the base table already has keeps its original place and is not
        // repeated at the end.
        auto esperadas = nombres_base(t.tabla);
        for (const auto& col : t.columnas) {
            if (std::find(esperadas.begin(), esperadas.end(), col.nombre) == esperadas.end()) {
                esperadas.emplace_back(col.nombre);
            }
        }
        EXPECT_EQ(almacen_prueba::nombres_columnas(con, std::string(t.tabla)), esperadas) << t.tabla;
    }
    const auto rc = almacen_prueba::info_columnas(con, "resultado_cliente");
    ASSERT_EQ(rc.size(), 57u);
    EXPECT_EQ(rc[49].nombre, "numero_motores");
    // The declaration says DEFAULT 1, and SQLite returns it as the text 1.
    EXPECT_EQ(rc[49].defecto, std::optional<std::string>("1"));
    EXPECT_EQ(almacen_prueba::info_columnas(con, "oportunidades").size(), 46u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "ejecuciones_orbel").size(), 12u);
    EXPECT_EQ(almacen_prueba::info_columnas(con, "seguimiento").size(), 11u);

    const auto indices = indices_con_nombre(con);
    // Looks for each declared index without demanding an exact list, since the base may have named
    // indexes of its own.
    for (const auto& i : INDICES_PERSISTENCIA) {
        EXPECT_NE(std::find(indices.begin(), indices.end(), i.nombre), indices.end()) << i.nombre;
    }
    // Its name alone would not show that this index also forbids the same key twice within a run.
    EXPECT_EQ(contar(con,
                     "SELECT \"unique\" FROM pragma_index_list('oportunidades') "
                     "WHERE name='idx_oportunidades_ejecucion_clave'"),
              1);

    const std::string regla(100, '=');
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // report opens with exactly this header.
    EXPECT_EQ(
        salida.rfind("\n" + regla + "\n ORBEL COMERCIAL - MIGRACIÓN DE PERSISTENCIA\n" + regla +
                         "\n\nVersión: MIGRAR_PERSISTENCIA_ORBEL_V2\nBD: " + core::database::DB_PATH().string() + "\n",
                     0),
        0u);
    EXPECT_NE(salida.find("\nejecuciones_orbel:\nclientes_con_prioridad, oportunidades_generadas, "
                          "validacion_critica, version_priorizar\n"),
              std::string::npos);
    EXPECT_NE(salida.find("\nseguimiento:\ncarga_previa_id, dia_datos\n"), std::string::npos);
    EXPECT_NE(salida.find("Faltantes resultado_cliente: 0\n"), std::string::npos);
    EXPECT_NE(salida.find("\nseguimiento:\n  - idx_seguimiento_oportunidad_fecha\n"), std::string::npos);
    EXPECT_NE(salida.find("\noportunidades:\n  - idx_oportunidades_clave_historia\n"
                          "  - idx_oportunidades_cliente\n  - idx_oportunidades_ejecucion_clave\n"
                          "  - idx_oportunidades_ejecucion_cliente\n"),
              std::string::npos);
    const std::string final_esperado = "\n" + regla + "\n RESULTADO\n" + regla +
                                       "\n\nMIGRACIÓN CORRECTA: True\n\nEsta migración es idempotente.\n"
                                       "Puede ejecutarse nuevamente sin duplicar columnas ni índices.\n\n";
    // Asserted first because the subtraction below is unsigned: a shorter report would wrap around
    // to a huge position and substr would throw.
    ASSERT_GE(salida.size(), final_esperado.size());
    EXPECT_EQ(salida.substr(salida.size() - final_esperado.size()), final_esperado);
}

TEST(MigrarPersistenciaOrbel, SegundaLlamadaNoAgregaNada) {
    base_creada();
    {
        // The first run's report is thrown away with this capture, so the texts searched for later
        // can only come from the second.
        Captura c;
        ejecutar_migracion();
    }
    std::map<std::string, std::string> antes;
    {
        auto con = core::database::conectar();
        antes = almacen_prueba::volcado_esquema(con);
    }
    Captura c;
    ejecutar_migracion();
    const auto salida = c.texto();
    for (const auto& t : COLUMNAS_POR_TABLA) {
        // Every one of the four tables has to report that it had nothing to add; the dump then
        // confirms that the indexes did not change either.
        EXPECT_NE(salida.find("\n" + std::string(t.tabla) + ":\nNinguna. Ya estaba actualizado.\n"), std::string::npos);
    }
    auto con = core::database::conectar();
    EXPECT_EQ(almacen_prueba::volcado_esquema(con), antes);
}

TEST(MigrarPersistenciaOrbel, UnaTablaConParteDeSusColumnasRecibeSoloLasOtrasAlFinal) {
    base_creada();
    {
        auto con = core::database::conectar();
        // One declared column is already there, and `otra`, which the migration does not know,
        // follows it. The first must be skipped and the second left alone.
        con.exec("ALTER TABLE ejecuciones_orbel ADD COLUMN validacion_critica INTEGER DEFAULT 0");
        con.exec("ALTER TABLE ejecuciones_orbel ADD COLUMN otra TEXT");
    }
    std::vector<std::string> agregadas;
    {
        auto con = conectar();
        EXPECT_EQ(con.execAndGet("PRAGMA foreign_keys").getInt(), 1);
        // Returns only the names it really added, in the order in which they were appended.
        agregadas = asegurar_columnas(con, "ejecuciones_orbel", COLUMNAS_EJECUCIONES);
    }
    EXPECT_EQ(agregadas,
              (std::vector<std::string>{"clientes_con_prioridad", "oportunidades_generadas", "version_priorizar"}));
    auto con = core::database::conectar();
    auto esperadas = nombres_base("ejecuciones_orbel");
    // The existing columns keep their places, so the three new ones follow `otra` even though
    // validacion_critica is declared together with them.
    for (auto n :
         {"validacion_critica", "otra", "clientes_con_prioridad", "oportunidades_generadas", "version_priorizar"}) {
        esperadas.emplace_back(n);
    }
    EXPECT_EQ(almacen_prueba::nombres_columnas(con, "ejecuciones_orbel"), esperadas);
    EXPECT_EQ(validar_columnas(con, "ejecuciones_orbel", COLUMNAS_EJECUCIONES), std::vector<std::string>{});
    // Nothing has been added to this table, so validar_columnas, which returns the missing names,
    // has a list to give.
    EXPECT_EQ(validar_columnas(con, "resultado_cliente", COLUMNAS_RESULTADO_CLIENTE).front(),
              "accion_combinada_proteger_anticipar");  // sorted ascending
}

TEST(MigrarPersistenciaOrbel, ClaveRepetidaEnUnaEjecucionDejaLaBaseComoEstaba) {
    // A fresh store with the key column added by hand and two opportunities of
    // run 1 that share `clave` (SQL text: NULL or a quoted key).
    auto base_con_dos_oportunidades = [](const std::string& clave) {
        // Each call starts from a new store, so the second scenario inherits nothing from the
        // first.
        base_creada();
        auto con = core::database::conectar();
        // Without this column the rows could not carry a key before the migration, and the clash
        // would never reach the unique index.
        con.exec("ALTER TABLE oportunidades ADD COLUMN clave_oportunidad TEXT");
        con.exec("INSERT INTO empresas(nombre) VALUES ('E')");
        con.exec("INSERT INTO clientes(empresa_id, razon_social) VALUES (1, 'C')");
        con.exec("INSERT INTO ejecuciones_orbel(empresa_id, fecha_corte_datos) VALUES (1, '2024-01-01')");
        con.exec(
            "INSERT INTO oportunidades(ejecucion_id, cliente_id_orbel, familia, detector, clave_oportunidad) "
            "VALUES (1, 1, 'RECUPERAR', 'd', " +
            clave + "), (1, 1, 'RECUPERAR', 'd', " + clave + ")");
        // Dumped after the manual column, so the comparison below measures only what the migration
        // itself leaves behind.
        return almacen_prueba::volcado_esquema(con);
    };
    base_con_dos_oportunidades("NULL");
    {
        // NULL keys never conflict: the migration goes through.
        Captura c;
        EXPECT_NO_THROW(ejecutar_migracion());
    }
    // Both rows now hold run 1 with the key '1::RECUPERAR', so the unique index can't be built
    // over them.
    const auto antes = base_con_dos_oportunidades("'1::RECUPERAR'");
    Captura c;
    try {
        ejecutar_migracion();
        FAIL() << "el índice único debía fallar";
    } catch (const SQLite::Exception& e) {
        EXPECT_EQ(core::plataforma::tipo_de(e), "IntegrityError");
    }
    auto con = core::database::conectar();
    // The failure comes while building an index, yet the dump is equal: any columns added before
    // it were undone too.
    EXPECT_EQ(almacen_prueba::volcado_esquema(con), antes);
    // Only the header was printed.
    EXPECT_EQ(c.texto().find("COLUMNAS AGREGADAS"), std::string::npos);
}

TEST(MigrarPersistenciaOrbel, TablaAusenteDeshaceLoYaAgregado) {
    base_creada();
    {
        auto con = core::database::conectar();
        con.exec("DROP TABLE resultado_cliente");
    }
    Captura c;
    try {
        ejecutar_migracion();
        FAIL();
    } catch (const core::plataforma::ErrorEjecucion& e) {
        EXPECT_STREQ(e.what(),
                     "No existe la tabla requerida: resultado_cliente. Esta migración actualiza tablas "
                     "existentes.");
    }
    auto con = core::database::conectar();
    // ejecuciones_orbel is back to its base columns, so one missing table leaves no other half
    // migrated.
    EXPECT_EQ(almacen_prueba::nombres_columnas(con, "ejecuciones_orbel"), nombres_base("ejecuciones_orbel"));
}

TEST(MigrarPersistenciaOrbel, SinArchivoNoCreaNada) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    Captura c;
    try {
        ejecutar_migracion();
        FAIL();
    } catch (const core::plataforma::ErrorArchivoNoEncontrado& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No se encontró la base de datos: " + (carpeta / "data" / "orbel_comercial.db").string());
    }
    // Not even the data folder appears: the missing file is noticed before anything is created on
    // disk.
    EXPECT_FALSE(fs::exists(carpeta / "data"));
}

TEST(MigrarPersistenciaOrbel, OtroEscritorQueRetieneElBloqueoHaceFallarTrasCincoSegundos) {
    base_creada();
    std::map<std::string, std::string> antes;
    auto otra = core::database::conectar();
    antes = almacen_prueba::volcado_esquema(otra);
    // Takes the write lock at once, without waiting for a first write, so the migration can read
    // the base but not change it.
    otra.exec("BEGIN IMMEDIATE");
    Captura c;
    // A steady clock, because an adjustment of the system time during the wait would spoil the
    // measurement.
    const auto inicio = std::chrono::steady_clock::now();
    try {
        ejecutar_migracion();
        FAIL() << "la migración debía encontrar la base bloqueada";
    } catch (const SQLite::Exception& e) {
        EXPECT_EQ(core::plataforma::tipo_de(e), "OperationalError");
        EXPECT_EQ(e.getErrorCode(), SQLITE_BUSY);
    }
    const auto espera = std::chrono::steady_clock::now() - inicio;
    // The lower limit leaves a small margin below five seconds for timer rounding. The upper one
    // leaves room for a slow machine but not for a second full wait, which would reach ten.
    EXPECT_GE(espera, std::chrono::milliseconds(4900));
    EXPECT_LT(espera, std::chrono::seconds(9));
    // Frees the lock first, then checks that the failed attempt left the schema untouched.
    otra.exec("ROLLBACK");
    EXPECT_EQ(almacen_prueba::volcado_esquema(otra), antes);
}
