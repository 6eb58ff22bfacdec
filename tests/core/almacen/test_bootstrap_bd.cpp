#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <iterator>
#include <sstream>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/almacen/migrar_persistencia_orbel.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "soporte/entorno.hpp"

using namespace core::bootstrap_bd;
namespace reg = core::bootstrap_bd::registro;
using almacen_prueba::Captura;
using almacen_prueba::contar;
namespace fs = std::filesystem;
namespace evolucion = core::migrar_evolucion_comercial_v1;
namespace persistencia = core::migrar_persistencia_orbel;

namespace {

const char* const BLOQUE_MIGRACION = "MIGRACIÓN DE PERSISTENCIA";

ResultadoBootstrap arrancar(std::string* salida = nullptr) {
    Captura c;
    auto r = asegurar_base_actual();
    if (salida) *salida = c.texto();
    return r;
}

// The whole expected layout, derived from the declared lists: table -> columns.
std::map<std::string, std::vector<std::string>> layout_esperado() {
    std::map<std::string, std::vector<std::string>> r;
    auto agregar = [](std::vector<std::string>& cols, std::string_view nombre) {
        if (std::find(cols.begin(), cols.end(), nombre) == cols.end()) cols.emplace_back(nombre);
    };
    for (const auto& t : core::database::TABLAS_BASE()) {
        auto& cols = r[std::string(t.nombre)];
        for (const auto& c : t.columnas) cols.emplace_back(c.nombre);
    }
    for (const auto& t : persistencia::COLUMNAS_POR_TABLA) {
        for (const auto& c : t.columnas) agregar(r[std::string(t.tabla)], c.nombre);
    }
    for (const auto& t : evolucion::TABLAS_EVOLUCION()) {
        auto& cols = r[std::string(t.nombre)];
        for (const auto& c : t.columnas) cols.emplace_back(c.nombre);
    }
    for (const auto& a : evolucion::COLUMNAS_AGREGADAS_EVOLUCION()) agregar(r[std::string(a.tabla)], a.nombre);
    auto& eq = r[std::string(TABLA_EQUIPO_ASIGNACIONES().nombre)];
    for (const auto& c : TABLA_EQUIPO_ASIGNACIONES().columnas) eq.emplace_back(c.nombre);
    // The demo state table of the provenance step.
    r["dorva_demo_estado"] = {
        "id",        "estado",     "demo_eliminada",    "hash_demo", "huella_demo", "carga_demo_id",
        "evidencia", "fecha_demo", "fecha_eliminacion", "respaldo",  "version"};
    // The store's identity, the revision of its lines, the marks of its
    // inserts and the token of what a snapshot of its sales reads.
    r["ventas_revision"] = {"fila", "identidad", "revision"};
    r["ventas_marcas"] = {"orden", "marca"};
    r["ventas_lectura"] = {"fila", "cambio"};
    r["dorva_confirmaciones"] = {"n", "huella", "carpeta"};
    // What each load keeps of the company's lines at its commit.
    r["cargas_lineas"] = {"carga_id",         "empresa_id",         "estado",          "lineas_antes", "ultima_antes",
                          "fechas_iso_antes", "lineas_carga",       "primera_carga",   "ultima_carga", "fecha_desde",
                          "fecha_hasta",      "fechas_texto_carga", "fechas_iso_carga"};
    return r;
}

std::set<std::string> indices_esperados() {
    std::set<std::string> r;
    for (const auto& i : core::database::INDICES_BASE()) r.emplace(i.nombre);
    for (const auto& i : persistencia::INDICES_PERSISTENCIA) r.emplace(i.nombre);
    for (const auto& i : evolucion::INDICES_EVOLUCION()) r.emplace(i.nombre);
    r.emplace(INDICE_EQUIPO_ASIGNACIONES().nombre);
    return r;
}

}  // namespace

TEST(BootstrapBd, PrimerArranqueCreaExactamenteElEsquema) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    std::string salida;
    const auto r = arrancar(&salida);
    EXPECT_EQ(r.estado, "OK");
    EXPECT_EQ(r.version, "DORVA_BOOTSTRAP_BD_V3_DEMO_TRANSICION");
    EXPECT_EQ(r.db, (carpeta / "data" / "orbel_comercial.db").string());
    EXPECT_TRUE(r.migracion_aplicada);
    EXPECT_EQ(r.integrity_check, "ok");
    EXPECT_TRUE(r.analisis_cargas);
    EXPECT_TRUE(r.clave_oportunidad);
    EXPECT_TRUE(r.equipo_asignaciones);
    EXPECT_NE(salida.find(BLOQUE_MIGRACION), std::string::npos);
    EXPECT_NE(salida.find("Base de datos creada correctamente."), std::string::npos);

    auto con = core::database::conectar();
    const auto esperado = layout_esperado();
    std::vector<std::string> tablas;
    for (auto& t : almacen_prueba::nombres_de_tipo(con, "table")) {
        if (t != "sqlite_sequence") tablas.push_back(t);
    }
    std::vector<std::string> nombres_esperados;
    for (const auto& [t, _] : esperado) nombres_esperados.push_back(t);
    EXPECT_EQ(tablas, nombres_esperados);
    EXPECT_EQ(tablas.size(), 28u);
    EXPECT_EQ(almacen_prueba::contar(con, "SELECT COUNT(*) FROM dorva_demo_estado WHERE estado='NUNCA'"), 1);
    for (const auto& [t, cols] : esperado) EXPECT_EQ(almacen_prueba::nombres_columnas(con, t), cols) << t;

    std::set<std::string> indices;
    for (auto& i : almacen_prueba::nombres_de_tipo(con, "index")) {
        if (i.rfind("sqlite_autoindex_", 0) != 0) indices.insert(i);
    }
    EXPECT_EQ(indices, indices_esperados());
    EXPECT_EQ(indices.size(), 7u + 7u + 13u + 1u);
    EXPECT_EQ(almacen_prueba::nombres_de_tipo(con, "view"), std::vector<std::string>{"ventas_motor"});

    // equipo_asignaciones, literally.
    const auto eq = almacen_prueba::info_columnas(con, "equipo_asignaciones");
    ASSERT_EQ(eq.size(), 11u);
    EXPECT_EQ(eq[0].nombre, "asignacion_id");
    EXPECT_EQ(eq[0].pk, 1);
    EXPECT_EQ(eq[5].nombre, "accion");
    EXPECT_EQ(eq[5].notnull, 1);
    EXPECT_EQ(eq[7].nombre, "fecha_registro");
    EXPECT_EQ(eq[7].notnull, 1);
    EXPECT_EQ(eq[8].nombre, "carga_previa_id");
    EXPECT_EQ(eq[9].nombre, "dia_datos");
    EXPECT_EQ(eq[10].nombre, "seguimiento_previo_id");
    EXPECT_EQ(eq[7].defecto, std::optional<std::string>("CURRENT_TIMESTAMP"));
    SQLite::Statement idx(con, "SELECT name FROM pragma_index_info('idx_equipo_asignaciones_clave') ORDER BY seqno");
    std::vector<std::string> cols_idx;
    while (idx.executeStep()) cols_idx.push_back(idx.getColumn(0).getString());
    EXPECT_EQ(cols_idx, (std::vector<std::string>{"empresa_id", "clave_oportunidad", "asignacion_id"}));
    // Its CHECK and foreign key hold.
    con.exec("INSERT INTO empresas(nombre) VALUES ('E')");
    con.exec("INSERT INTO clientes(empresa_id, razon_social) VALUES (1, 'C')");
    con.exec("INSERT INTO ejecuciones_orbel(empresa_id, fecha_corte_datos) VALUES (1, '2024-01-01')");
    con.exec("INSERT INTO oportunidades(ejecucion_id, cliente_id_orbel, familia, detector) VALUES (1, 1, 'F', 'd')");
    EXPECT_NO_THROW(
        con.exec("INSERT INTO equipo_asignaciones(empresa_id, clave_oportunidad, oportunidad_id, accion) "
                 "VALUES (1, '1::F', 1, 'ASIGNAR')"));
    EXPECT_THROW(con.exec("INSERT INTO equipo_asignaciones(empresa_id, clave_oportunidad, oportunidad_id, accion) "
                          "VALUES (1, '1::F', 1, 'OTRA')"),
                 SQLite::Exception);
    EXPECT_THROW(con.exec("INSERT INTO equipo_asignaciones(empresa_id, clave_oportunidad, oportunidad_id, accion) "
                          "VALUES (1, '1::F', 99, 'RETIRAR')"),
                 SQLite::Exception);
}

TEST(BootstrapBd, SegundoArranqueNoCambiaNadaNiMigra) {
    pruebas::nueva_carpeta_aplicacion();
    const auto primero = arrancar();
    std::map<std::string, std::string> antes;
    {
        auto con = core::database::conectar();
        con.exec("INSERT INTO empresas(nombre) VALUES ('E')");
        antes = almacen_prueba::volcado_esquema(con);
    }
    std::string salida;
    const auto segundo = arrancar(&salida);
    EXPECT_FALSE(segundo.migracion_aplicada);
    EXPECT_EQ(salida.find(BLOQUE_MIGRACION), std::string::npos);
    EXPECT_EQ(salida.find("Base de datos creada correctamente."), std::string::npos);  // it was made already
    EXPECT_EQ(segundo.estado, primero.estado);
    EXPECT_EQ(segundo.version, primero.version);
    EXPECT_EQ(segundo.db, primero.db);
    EXPECT_EQ(segundo.integrity_check, primero.integrity_check);
    EXPECT_EQ(segundo.analisis_cargas, primero.analisis_cargas);
    EXPECT_EQ(segundo.clave_oportunidad, primero.clave_oportunidad);
    EXPECT_EQ(segundo.equipo_asignaciones, primero.equipo_asignaciones);
    auto con = core::database::conectar();
    EXPECT_EQ(almacen_prueba::volcado_esquema(con), antes);
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM empresas"), 1);
}

TEST(BootstrapBd, UnaColumnaFaltanteDeLaListaSeMigra) {
    pruebas::nueva_carpeta_aplicacion();
    arrancar();
    {
        auto con = core::database::conectar();
        con.exec("DROP INDEX idx_oportunidades_ejecucion_clave");
        con.exec("DROP INDEX idx_oportunidades_clave_historia");
        con.exec("ALTER TABLE oportunidades DROP COLUMN clave_oportunidad");
        EXPECT_TRUE(detalle::_requiere_migracion_persistencia(con));
    }
    std::string salida;
    const auto r = arrancar(&salida);
    EXPECT_TRUE(r.migracion_aplicada);
    EXPECT_TRUE(r.clave_oportunidad);
    EXPECT_NE(salida.find("\noportunidades:\nclave_oportunidad\n"), std::string::npos);
    auto con = core::database::conectar();
    EXPECT_EQ(almacen_prueba::nombres_columnas(con, "oportunidades").back(), "clave_oportunidad");
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM sqlite_master WHERE name='idx_oportunidades_ejecucion_clave'"), 1);
    EXPECT_FALSE(detalle::_requiere_migracion_persistencia(con));
}

TEST(BootstrapBd, UnaTablaDeEquipoConFilasQuedaIntacta) {
    pruebas::nueva_carpeta_aplicacion();
    arrancar();
    std::map<std::string, std::string> antes;
    {
        auto con = core::database::conectar();
        con.exec("INSERT INTO empresas(nombre) VALUES ('E')");
        con.exec("INSERT INTO clientes(empresa_id, razon_social) VALUES (1, 'C')");
        con.exec("INSERT INTO ejecuciones_orbel(empresa_id, fecha_corte_datos) VALUES (1, '2024-01-01')");
        con.exec(
            "INSERT INTO oportunidades(ejecucion_id, cliente_id_orbel, familia, detector) VALUES (1, 1, 'F', 'd')");
        con.exec(
            "INSERT INTO equipo_asignaciones(empresa_id, clave_oportunidad, oportunidad_id, responsable, accion, "
            "fecha_registro) VALUES (1, '1::F', 1, 'Ana', 'ASIGNAR', '2024-01-02 10:00:00'), "
            "(1, '1::F', 1, NULL, 'RETIRAR', '2024-01-03 10:00:00')");
        // An older file without the index gets it; the table is not rebuilt.
        con.exec("DROP INDEX idx_equipo_asignaciones_clave");
        antes = almacen_prueba::volcado_esquema(con);
    }
    const auto r = arrancar();
    EXPECT_TRUE(r.equipo_asignaciones);
    auto con = core::database::conectar();
    auto despues = almacen_prueba::volcado_esquema(con);
    EXPECT_EQ(despues["table/equipo_asignaciones"], antes["table/equipo_asignaciones"]);
    EXPECT_EQ(despues.count("index/idx_equipo_asignaciones_clave"), 1u);
    EXPECT_EQ(con.execAndGet("SELECT group_concat(asignacion_id || accion || fecha_registro, ';') FROM "
                             "equipo_asignaciones")
                  .getString(),
              "1ASIGNAR2024-01-02 10:00:00;2RETIRAR2024-01-03 10:00:00");
}

TEST(BootstrapBd, LaVerificacionDeColumnasNombraSoloLasTablasIncompletas) {
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        core::database::crear_base_datos();
    }
    auto con = core::database::conectar();
    try {
        detalle::_verificar_columnas(con);
        FAIL();
    } catch (const core::plataforma::ErrorEjecucion& e) {
        const std::string texto = e.what();
        EXPECT_EQ(texto.rfind("Esquema DORVA incompleto después de migrar: ejecuciones_orbel: clientes_con_prioridad, "
                              "oportunidades_generadas, validacion_critica, version_priorizar; resultado_cliente: "
                              "accion_combinada_proteger_anticipar, accion_prioridad, ",
                              0),
                  0u);
        EXPECT_NE(texto.find("; oportunidades: clase_prioridad_negocio, clave_oportunidad, "), std::string::npos);
        EXPECT_NE(texto.find("; seguimiento: carga_previa_id, dia_datos"), std::string::npos);
    }
}

TEST(BootstrapBd, UnaBaseDanadaFallaConLaRespuestaDeIntegrityCheck) {
    pruebas::nueva_carpeta_aplicacion();
    arrancar();
    {
        auto con = almacen_prueba::otro_programa();
        con.exec("CREATE TABLE dano (a INTEGER, b INTEGER)");
        con.exec("INSERT INTO dano VALUES (1, 100), (2, 200), (3, 300)");
        con.exec("CREATE INDEX idx_dano ON dano(a)");
        // The index entries stay those of column a while its definition now says b.
        con.exec("PRAGMA writable_schema = ON");
        con.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX idx_dano ON dano(b)' WHERE name = 'idx_dano'");
    }
    detalle::olvidar_verificaciones();  // the damage is found at the next start of the program
    try {
        arrancar();
        FAIL() << "el arranque debía rechazar la base dañada";
    } catch (const core::plataforma::ErrorEjecucion& e) {
        const std::string texto = e.what();
        EXPECT_EQ(texto.rfind("SQLite integrity_check: ", 0), 0u) << texto;
        EXPECT_NE(texto.find("idx_dano"), std::string::npos) << texto;
        EXPECT_EQ(texto.find('\n'), std::string::npos) << "only the first row is reported";
    }
}

namespace {

// An index whose entries no longer match its definition: the page check
// (quick_check) passes, only the full check finds it.
// Damage another program makes.
void danar_indice() {
    auto con = almacen_prueba::otro_programa();
    con.exec("CREATE TABLE dano (a INTEGER, b INTEGER)");
    con.exec("INSERT INTO dano VALUES (1, 100), (2, 200), (3, 300)");
    con.exec("CREATE INDEX idx_dano ON dano(a)");
    con.exec("PRAGMA writable_schema = ON");
    con.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX idx_dano ON dano(b)' WHERE name = 'idx_dano'");
}

std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::plataforma::ErrorEjecucion& e) {
        return e.what();
    }
    return "(sin error)";
}

}  // namespace

// A store its record does not vouch for, damaged where only the full check
// looks: when its schema is current the window's start runs the page check
// alone and leaves the full one owed (every writer then refuses the store);
// when its schema needs a change (the first start after an upgrade) the full
// check runs first and the store is refused with nothing written.
TEST(BootstrapBd, ElArranqueRapidoSoloDejaLaVerificacionCompletaPendienteSiNoEscribe) {
    struct Caso {
        const char* nombre;
        const char* cambio;  // made to the sound store before the damage
        bool escribe;
    };
    for (const Caso& caso : std::vector<Caso>{
             {"esquema al día", nullptr, false},
             {"índice que falta", "DROP INDEX idx_equipo_asignaciones_clave", true},
             {"marcas de las líneas que faltan", "DROP TABLE ventas_marcas", true},
         }) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        arrancar();
        if (caso.cambio) core::database::conectar().exec(caso.cambio);
        danar_indice();
        fs::remove(core::database::DB_PATH().string() + ".integridad");
        detalle::olvidar_verificaciones();
        const std::string bytes = pruebas::leer_archivo(core::database::DB_PATH());
        const int completas = detalle::verificaciones_completas();
        Captura c;
        if (caso.escribe) {
            EXPECT_NE(error_de([] { preparar_arranque(); }).find("SQLite integrity_check: "), std::string::npos);
            EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
            EXPECT_EQ(pruebas::leer_archivo(core::database::DB_PATH()), bytes);
            EXPECT_FALSE(fs::exists(core::database::DB_PATH().string() + "-wal") &&
                         fs::file_size(core::database::DB_PATH().string() + "-wal") > 0);
        } else {
            // Before the window: the schema steps only; no check reads the whole file.
            EXPECT_EQ(preparar_arranque().integrity_check, "");
            EXPECT_EQ(detalle::verificaciones_completas(), completas);
            EXPECT_NE(error_de([] { verificar_integridad(); }).find("SQLite integrity_check: "), std::string::npos);
        }
        // Every writer's bootstrap refuses the store.
        EXPECT_NE(error_de([] { asegurar_base_actual(); }).find("idx_dano"), std::string::npos);
    }
    // Sound, with a change to make: checked whole first, then brought up to date.
    pruebas::nueva_carpeta_aplicacion();
    arrancar();
    core::database::conectar().exec("DROP TABLE ventas_marcas");
    fs::remove(core::database::DB_PATH().string() + ".integridad");
    detalle::olvidar_verificaciones();
    Captura c;
    EXPECT_EQ(preparar_arranque().integrity_check, "ok");
    auto con = core::database::conectar();
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM ventas_marcas"), 1);
}

TEST(BootstrapBd, UnaVerificacionCompletaSeRecuerdaPorArchivoYSePuedeInterrumpir) {
    pruebas::nueva_carpeta_aplicacion();
    detalle::olvidar_verificaciones();
    EXPECT_EQ(arrancar().integrity_check, "ok");
    const int completas = detalle::verificaciones_completas();
    // The answer holds for the file while nobody else changes it...
    EXPECT_EQ(verificar_integridad(), "ok");
    EXPECT_EQ(arrancar().integrity_check, "ok");
    EXPECT_EQ(detalle::verificaciones_completas(), completas);
    // ...while a store re-created under the same name is a new file and is checked.
    const auto ruta = core::database::DB_PATH();
    fs::copy_file(ruta, ruta.string() + ".copia");
    fs::remove(ruta);
    fs::rename(ruta.string() + ".copia", ruta);
    EXPECT_EQ(arrancar().integrity_check, "ok");
    EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);

    // An interrupted check raises and leaves nothing remembered.
    pruebas::nueva_carpeta_aplicacion();
    {
        Captura c;
        preparar_arranque();
    }
    interrumpir_verificacion();
    EXPECT_THROW(verificar_integridad(), std::exception);
    detalle::olvidar_verificaciones();
    EXPECT_EQ(verificar_integridad(), "ok");
}

TEST(BootstrapBd, UnFalloDelPasoDeEstadoDemoNoDejaNadaDelEsquema) {
    pruebas::nueva_carpeta_aplicacion();
    const auto anterior = registrar_paso_estado_demo([](SQLite::Database& con) {
        con.exec("CREATE TABLE IF NOT EXISTS dorva_demo_estado (id INTEGER PRIMARY KEY CHECK(id=1), estado TEXT)");
        con.exec("INSERT INTO dorva_demo_estado VALUES (1, 'NUNCA')");
        throw core::plataforma::ErrorValor("estado demo roto");
    });
    try {
        arrancar();
        registrar_paso_estado_demo(anterior);
        FAIL();
    } catch (const core::plataforma::ErrorValor& e) {
        registrar_paso_estado_demo(anterior);
        EXPECT_STREQ(e.what(), "estado demo roto");
    }
    // Connection B's transaction was discarded: its write-ahead log holds nothing.
    const auto wal = fs::path(core::database::DB_PATH().string() + "-wal");
    EXPECT_FALSE(fs::exists(wal) && fs::file_size(wal) > 0);
    auto con = core::database::conectar();
    // The whole schema is one transaction: neither the step's table nor the
    // base tables and the persistence columns before it stay half made.
    EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM sqlite_master"), 0);
    // The next start completes.
    EXPECT_TRUE(arrancar().equipo_asignaciones);
}

// The answer of a full check outlives the process that ran it, for the state
// of the store it held for: this program's own recorded writes keep it, any
// other change to the file brings the full check back, and a store failing it
// is refused whatever was recorded before.
TEST(BootstrapBd, LaVerificacionCompletaSeRecuerdaConElEstadoDeLaBase) {
    struct Caso {
        const char* nombre;
        std::function<void()> entre_procesos;  // what happens to the store between two starts
        bool vuelve_a_verificar;
        bool rechaza;
    };
    const auto escribir = [](SQLite::Database con) {
        con.exec("CREATE TABLE IF NOT EXISTS ajena (a INTEGER)");
        con.exec("INSERT INTO ajena VALUES (1)");
    };
    const auto registro = [] { return fs::path(core::database::DB_PATH().string() + ".integridad"); };
    const std::vector<Caso> casos{
        {"nada", [] {}, false, false},
        {"escritura propia", [&] { escribir(core::database::conectar()); }, false, false},
        {"escritura de otro programa", [&] { escribir(almacen_prueba::otro_programa()); }, true, false},
        {"registro borrado", [&] { fs::remove(registro()); }, true, false},
        {"daño de otro programa", danar_indice, true, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        detalle::olvidar_verificaciones();
        ASSERT_EQ(arrancar().integrity_check, "ok");
        ASSERT_TRUE(fs::exists(registro()));
        caso.entre_procesos();
        detalle::olvidar_verificaciones();  // a later process
        const int antes = detalle::verificaciones_completas();
        if (caso.rechaza) {
            EXPECT_NE(error_de([] { arrancar(); }).find("idx_dano"), std::string::npos);
            EXPECT_EQ(pruebas::leer_archivo(registro()).rfind("integridad-danada", 0), 0u);  // vouches no more
            // A later write of this process, and a later process, are refused too.
            registrar_escritura_propia();
            EXPECT_NE(error_de([] { asegurar_base_actual(); }).find("idx_dano"), std::string::npos);
            // A later process is told by the record, in the program's own words.
            detalle::olvidar_verificaciones();
            EXPECT_EQ(error_de([] { arrancar(); }), reg::mensaje_rechazo(reg::Verificacion::completa));
        } else {
            EXPECT_EQ(arrancar().integrity_check, "ok");
            EXPECT_EQ(detalle::verificaciones_completas() - antes, caso.vuelve_a_verificar ? 1 : 0);
            // Vouched for again: a later process needs no full check, not even for the window.
            detalle::olvidar_verificaciones();
            const int despues = detalle::verificaciones_completas();
            {
                Captura c;
                preparar_arranque();
            }
            EXPECT_EQ(verificar_integridad(), "ok");
            EXPECT_EQ(detalle::verificaciones_completas(), despues);
        }
    }
}

// Damage that keeps the file's size, inode and time is found by the page
// check the first process of a day runs before its first write: the window
// starts (the schema is current, nothing to write), the check on its worker
// refuses the store, every writer is refused untouched, and readers of later
// processes are told.
TEST(BootstrapBd, UnaPaginaDanadaSinRastroSeEncuentraAntesDeEscribir) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    const auto ruta = core::database::DB_PATH();
    ASSERT_TRUE(almacen_prueba::danar_relleno());
    ASSERT_TRUE(detalle::vencer_comprobacion_de_paginas());
    const std::string bytes = pruebas::leer_archivo(ruta);

    detalle::olvidar_verificaciones();  // a later process
    const int completas = detalle::verificaciones_completas();
    const int rapidas = detalle::verificaciones_rapidas();
    {
        Captura c;
        EXPECT_EQ(error_de([] { preparar_arranque(); }), "(sin error)");
    }
    EXPECT_EQ(detalle::verificaciones_rapidas(), rapidas);  // nothing read the pages before the window
    EXPECT_NE(error_de([] { verificar_integridad(); }).find("SQLite quick_check: "), std::string::npos);
    EXPECT_EQ(detalle::verificaciones_completas(), completas);  // the record still matched: no full check needed
    EXPECT_EQ(detalle::verificaciones_rapidas(), rapidas + 1);
    EXPECT_NE(error_de([] { asegurar_base_actual(); }).find("quick_check"), std::string::npos);
    EXPECT_EQ(detalle::verificaciones_rapidas(), rapidas + 1);  // the refusal is remembered
    // A later process's window start is refused before it shows.
    detalle::olvidar_verificaciones();
    EXPECT_NE(error_de([] { preparar_arranque(); }).find("SQLite quick_check: "), std::string::npos);
    EXPECT_EQ(pruebas::leer_archivo(ruta), bytes);  // nothing written

    detalle::olvidar_verificaciones();  // a reader in a later process
    try {
        comprobar_para_lectura();
        FAIL() << "la lectura debía rechazar la base dañada";
    } catch (const std::exception& e) {
        EXPECT_EQ(core::plataforma::describir(e).rfind("Base de datos dañada: ", 0), 0u) << e.what();
    }
}

// The record vouches for a store for a while and for some loads; then
// the full check runs again, so that damage of the medium is found.
TEST(BootstrapBd, LaVerificacionCompletaVuelveCadaCiertoTiempoYCargas) {
    const auto registro = [] { return fs::path(core::database::DB_PATH().string() + ".integridad"); };
    // Fields 9 and 10 of the record: time of the last full check, loads since
    // (the 11th is the time of the last page check).
    const auto reescribir = [&](const std::string& completa_s, const std::string& escrituras) {
        std::vector<std::string> campos = almacen_prueba::campos_de_linea(pruebas::leer_archivo(registro()));
        ASSERT_EQ(campos.size(), 11u);
        if (!completa_s.empty()) campos[8] = completa_s;
        if (!escrituras.empty()) campos[9] = escrituras;
        std::string linea;
        for (const auto& c : campos) linea += (linea.empty() ? "" : " ") + c;
        pruebas::escribir_archivo(registro(), linea + "\n");
    };
    struct Caso {
        const char* nombre;
        std::string completa_s, escrituras;
        int completas;
    };
    for (const Caso& c :
         {Caso{"reciente", "", "", 0}, Caso{"hace 31 días", "0", "", 1}, Caso{"50 cargas", "", "50", 1}}) {
        SCOPED_TRACE(c.nombre);
        pruebas::nueva_carpeta_aplicacion();
        detalle::olvidar_verificaciones();
        ASSERT_EQ(arrancar().integrity_check, "ok");
        if (c.completa_s == "0") {
            const auto hace = std::chrono::system_clock::now() - std::chrono::hours(24 * 31);
            reescribir(
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(hace.time_since_epoch()).count()), "");
        } else {
            reescribir(c.completa_s, c.escrituras);
        }
        detalle::olvidar_verificaciones();
        const int antes = detalle::verificaciones_completas();
        EXPECT_EQ(arrancar().integrity_check, "ok");
        EXPECT_EQ(detalle::verificaciones_completas() - antes, c.completas);
    }
}

// The page check of a vouched store is due once a day: the day it passed,
// later processes run none; a day later (or with a time ahead of the clock
// in the record) the first one runs it, and its time is recorded
// beside the store even when that process writes nothing, so the next one
// runs none again.
TEST(BootstrapBd, LaComprobacionDePaginasValeUnDia) {
    const auto registro = [] { return fs::path(core::database::DB_PATH().string() + ".integridad"); };
    const auto campos = [&] { return almacen_prueba::campos_de_linea(pruebas::leer_archivo(registro())); };
    const auto escribir = [&](std::vector<std::string> c) {
        std::string linea;
        for (const auto& x : c) linea += (linea.empty() ? "" : " ") + x;
        pruebas::escribir_archivo(registro(), linea + "\n");
    };
    const auto segundos = [](std::chrono::hours desplazamiento) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                  (std::chrono::system_clock::now() + desplazamiento).time_since_epoch())
                                  .count());
    };
    struct Caso {
        const char* nombre;
        std::function<void()> antes;  // what the record says of the last page check
        int rapidas;                  // page checks of the first later process
    };
    const std::vector<Caso> casos{
        {"hoy", [] {}, 0},
        {"ayer",
         [&] {
             auto c = campos();
             c[10] = segundos(std::chrono::hours(-25));
             escribir(c);
         },
         1},
        {"hora por delante del reloj",
         [&] {
             auto c = campos();
             c[10] = segundos(std::chrono::hours(2));
             escribir(c);
         },
         1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        ASSERT_EQ(campos().size(), 11u);
        caso.antes();
        const auto avalado = campos();
        const int completas = detalle::verificaciones_completas();
        for (int proceso = 0; proceso < 2; ++proceso) {
            SCOPED_TRACE(proceso);
            detalle::olvidar_verificaciones();  // a later process: the window, writing nothing
            const int rapidas = detalle::verificaciones_rapidas();
            {
                Captura c;
                preparar_arranque();
            }
            EXPECT_EQ(verificar_integridad(), "ok");
            EXPECT_EQ(detalle::verificaciones_rapidas() - rapidas, proceso == 0 ? caso.rapidas : 0);
            // The same file state, vouched for as before.
            const auto ahora = campos();
            ASSERT_EQ(ahora.size(), 11u);
            EXPECT_TRUE(std::equal(ahora.begin(), ahora.begin() + 10, avalado.begin()));
        }
        EXPECT_EQ(detalle::verificaciones_completas(), completas);
    }
}

// Only loads count toward the next full check: starts that find the schema
// current leave the record as it is, in this process and in later ones; the
// program's other writes keep it vouching without counting, and each load
// counts one.
TEST(BootstrapBd, SoloLasCargasCuentanParaLaSiguienteVerificacionCompleta) {
    const auto registro = [] { return pruebas::leer_archivo(core::database::DB_PATH().string() + ".integridad"); };
    const auto cargas = [&] {
        std::vector<std::string> campos = almacen_prueba::campos_de_linea(registro());
        return campos.size() == 11u ? std::stoi(campos[9]) : -1;
    };
    pruebas::nueva_carpeta_aplicacion();
    detalle::olvidar_verificaciones();
    ASSERT_EQ(arrancar().integrity_check, "ok");
    const std::string inicial = registro();
    ASSERT_EQ(cargas(), 0) << inicial;
    for (int proceso = 0; proceso < 3; ++proceso) {
        SCOPED_TRACE(proceso);
        EXPECT_EQ(arrancar().integrity_check, "ok");
        {
            Captura c;
            preparar_arranque();
        }
        registrar_escritura_propia();
        EXPECT_EQ(registro(), inicial);
        detalle::olvidar_verificaciones();  // a later process
    }
    const int completas = detalle::verificaciones_completas();
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(arrancar().integrity_check, "ok");
        auto con = core::database::conectar();
        con.exec("CREATE TABLE IF NOT EXISTS ajena (a INTEGER)");
        con.exec("INSERT INTO ajena VALUES (1)");
        EXPECT_EQ(cargas(), k - 1) << registro();
        registrar_carga_propia(con);
        EXPECT_EQ(cargas(), k) << registro();
        detalle::olvidar_verificaciones();  // a later process
    }
    EXPECT_EQ(arrancar().integrity_check, "ok");
    EXPECT_EQ(detalle::verificaciones_completas(), completas);
}

// The window's start over a vouched store leaves its page check to the
// worker only when the preparation writes nothing; a store whose schema needs
// a change is checked before the change is made, and one found damaged then
// is refused untouched.
TEST(BootstrapBd, ElArranqueDeLaVentanaSoloDejaLaComprobacionSiNoEscribeNada) {
    struct Caso {
        const char* nombre;
        std::function<void(SQLite::Database&)> cambio;  // made and recorded as an own write
        bool escribe;
    };
    const std::vector<Caso> casos{
        {"esquema al día", {}, false},
        {"índice que falta", [](SQLite::Database& con) { con.exec("DROP INDEX idx_equipo_asignaciones_clave"); }, true},
        {"tabla de evolución que falta",
         [](SQLite::Database& con) { con.exec("DROP TABLE bonificaciones_evaluacion"); }, true},
        {"columna que falta",
         [](SQLite::Database& con) {
             con.exec("DROP INDEX idx_oportunidades_ejecucion_clave");
             con.exec("DROP INDEX idx_oportunidades_clave_historia");
             con.exec("ALTER TABLE oportunidades DROP COLUMN clave_oportunidad");
         },
         true},
        {"estado demo que falta", [](SQLite::Database& con) { con.exec("DELETE FROM dorva_demo_estado"); }, true},
        {"vista distinta",
         [](SQLite::Database& con) {
             con.exec("DROP VIEW ventas_motor");
             con.exec("CREATE VIEW ventas_motor AS SELECT 1 AS uno");
         },
         true},
    };
    const auto ruta = [] { return core::database::DB_PATH(); };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Sound: no check before the window only when nothing is written; the
        // check is then the worker's, and the schema ends current either way.
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno(caso.cambio);
        ASSERT_TRUE(detalle::vencer_comprobacion_de_paginas());  // the page check is due
        detalle::olvidar_verificaciones();                       // a later process
        int rapidas = detalle::verificaciones_rapidas();
        const int completas = detalle::verificaciones_completas();
        const std::string bytes = pruebas::leer_archivo(ruta());
        ResultadoBootstrap r;
        {
            Captura c;
            r = preparar_arranque();
        }
        EXPECT_TRUE(r.equipo_asignaciones && r.clave_oportunidad && r.analisis_cargas);
        EXPECT_EQ(r.migracion_aplicada, caso.nombre == std::string("columna que falta"));
        EXPECT_EQ(detalle::verificaciones_rapidas() - rapidas, caso.escribe ? 1 : 0);
        if (!caso.escribe) EXPECT_EQ(pruebas::leer_archivo(ruta()), bytes);
        EXPECT_EQ(verificar_integridad(), "ok");
        EXPECT_EQ(detalle::verificaciones_rapidas() - rapidas, 1);  // one page check in all, before any write
        EXPECT_EQ(detalle::verificaciones_completas(), completas);
        {
            auto con = core::database::conectar();
            EXPECT_FALSE(detalle::_requiere_migracion_persistencia(con));
            EXPECT_EQ(contar(con, "SELECT COUNT(*) FROM dorva_demo_estado"), 1);
            EXPECT_EQ(contar(con,
                             "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                             "('idx_equipo_asignaciones_clave', 'bonificaciones_evaluacion')"),
                      2);
        }

        // Damaged: the window's start is refused before the change is written.
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno(caso.cambio);
        ASSERT_TRUE(almacen_prueba::danar_relleno());
        ASSERT_TRUE(detalle::vencer_comprobacion_de_paginas());
        const std::string danados = pruebas::leer_archivo(ruta());
        detalle::olvidar_verificaciones();
        rapidas = detalle::verificaciones_rapidas();
        {
            Captura c;
            const std::string error = error_de([] { preparar_arranque(); });
            if (caso.escribe) EXPECT_NE(error.find("SQLite quick_check: "), std::string::npos) << error;
            else EXPECT_EQ(error, "(sin error)");
        }
        EXPECT_NE(error_de([] { verificar_integridad(); }).find("SQLite quick_check: "), std::string::npos);
        EXPECT_EQ(detalle::verificaciones_rapidas() - rapidas, 1);
        EXPECT_EQ(pruebas::leer_archivo(ruta()), danados);  // nothing written
    }
}

// A change made to the store by someone else while this process vouches for
// it (a page overwritten, an index redefined by another program) is never
// taken for this process's own: its next commit leaves the record unable to
// vouch, and it writes again only after the full check, as a later process
// does; without a commit of its own the full check comes back before its next
// write all the same.
TEST(BootstrapBd, UnCambioAjenoMientrasCorreElProcesoNoQuedaAvalado) {
    struct Caso {
        const char* nombre;
        std::function<void()> cambio;
        bool confirma_despues;  // this process commits a write of its own after the change
    };
    const auto pagina_cambiada = [] {
        ASSERT_TRUE(almacen_prueba::cambiar_relleno_con_tiempo_devuelto());
        // The overwrite as any program leaves it: the file's time moves on.
        const struct timespec tiempos[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ASSERT_EQ(::utimensat(AT_FDCWD, core::database::DB_PATH().c_str(), tiempos, 0), 0);
    };
    const std::vector<Caso> casos{
        {"página cambiada y luego una escritura propia", pagina_cambiada, true},
        {"índice de otro programa y luego una escritura propia", danar_indice, true},
        {"página cambiada sin escritura propia", pagina_cambiada, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();  // checked in this process, its record vouching
        caso.cambio();
        const int completas = detalle::verificaciones_completas();
        if (caso.confirma_despues) {
            // The writer's connection finds the file in a state no DORVA
            // process left: the full check runs first and refuses the write.
            EXPECT_EQ(error_de([] {
                          auto con = core::database::conectar();
                          con.exec("INSERT INTO relleno VALUES (5000, 'propia')");
                      }).rfind("SQLite integrity_check: ", 0),
                      0u);
            EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
            EXPECT_EQ(error_de([] { asegurar_base_actual(); }).rfind("SQLite integrity_check: ", 0), 0u);
            EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);  // the refusal is remembered
        } else {
            EXPECT_EQ(error_de([] { asegurar_base_actual(); }).rfind("SQLite integrity_check: ", 0), 0u);
            EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
        }
        detalle::olvidar_verificaciones();  // a later process is refused too
        EXPECT_EQ(error_de([] { arrancar(); }).rfind("SQLite integrity_check: ", 0), 0u);
    }
}

namespace {

// A page overwritten as any program leaves it: the file's time moves on.
void pagina_cambiada() {
    ASSERT_TRUE(almacen_prueba::cambiar_relleno_con_tiempo_devuelto());
    const struct timespec tiempos[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, core::database::DB_PATH().c_str(), tiempos, 0), 0);
}

long long filas_relleno() {
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    return contar(con, "SELECT COUNT(*) FROM relleno WHERE a IN (5000, 5001)");  // away from the damage
}

void escribir_propia(int a) {
    auto con = core::database::conectar();
    con.exec("INSERT INTO relleno VALUES (" + std::to_string(a) + ", 'propia')");
}

// An index over the filler's texts, made as this program's own write (the
// record keeps vouching for the store).
void indexar_relleno() {
    core::database::conectar().exec("CREATE INDEX idx_relleno_b ON relleno(b)");
    registrar_escritura_propia();
}

// What a reader is told of the store (the console's check for readers, then
// a read-only opener): "" when both read.
std::string error_de_lectura() {
    try {
        comprobar_para_lectura();
        auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        (void)contar(con, "SELECT COUNT(*) FROM relleno");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// The guard vouches only for what it checked, and stops a write it has not
// checked: each case brings the store to a state through the real bootstrap,
// then a write of this process and one of a later process, and (on a new
// store brought to the same state) a read of a later process. A store no
// DORVA process left in its state (changed outside, also with the file's
// times put back; replaced by a copy) is checked in full before anything is
// written or read, and refused when damaged; a sound one is checked in full
// once and written.
TEST(BootstrapBd, LaGuardiaSoloAvalaLoQueRevisaYDetieneLaEscrituraSinRevisar) {
    struct Caso {
        const char* nombre;
        std::function<void()> llevar;  // from a checked store, its record vouching
        bool danada;
        int completas;  // full checks the next write of this process runs
    };
    // A full check that another program's change overtakes while it runs.
    const auto cambiada_mientras_verifica = [](void (*cambio)()) {
        fs::remove(core::database::DB_PATH().string() + ".integridad");
        detalle::olvidar_verificaciones();
        detalle::al_terminar_verificacion_completa = cambio;
        EXPECT_EQ(verificar_integridad(), "ok");  // it read the pages before the change
        detalle::al_terminar_verificacion_completa = nullptr;
    };
    const std::vector<Caso> casos{
        {"página cambiada mientras corre la verificación completa",
         [&] { cambiada_mientras_verifica(pagina_cambiada); }, true, 1},
        {"página cambiada con el tiempo devuelto mientras corre la verificación completa",
         [&] {
             cambiada_mientras_verifica([] { ASSERT_TRUE(almacen_prueba::cambiar_relleno_con_tiempo_devuelto()); });
         },
         true, 1},
        {"página cambiada con el tiempo devuelto",
         [] { ASSERT_TRUE(almacen_prueba::cambiar_relleno_con_tiempo_devuelto()); }, true, 1},
        {"índice cambiado con el tiempo devuelto",
         [] {
             indexar_relleno();
             const auto clave = almacen_prueba::cambiar_clave_de_indice(core::database::DB_PATH(), "idx_relleno_b");
             ASSERT_TRUE(clave);
             // Read through the index, the row is gone: a figure from this
             // store unchecked would be wrong.
             SQLite::Database otro(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
             EXPECT_EQ(contar(otro, "SELECT COUNT(*) FROM relleno INDEXED BY idx_relleno_b WHERE b = '" + *clave + "'"),
                       0);
             EXPECT_EQ(contar(otro, "SELECT COUNT(*) FROM relleno NOT INDEXED WHERE b = '" + *clave + "'"), 1);
         },
         true, 1},
        {"archivo reemplazado por una copia dañada con una conexión abierta",
         [] {
             indexar_relleno();
             auto abierta = core::database::conectar();  // the window's, say
             const auto ruta = core::database::DB_PATH();
             const fs::path copia = ruta.string() + ".copia";
             fs::copy_file(ruta, copia);
             ASSERT_TRUE(almacen_prueba::cambiar_clave_de_indice(copia, "idx_relleno_b"));
             fs::rename(copia, ruta);  // a new inode in the store's place, as rsync leaves it
         },
         true, 1},
        {"página cambiada con el tiempo intacto y después verificar",
         [] {
             ASSERT_TRUE(almacen_prueba::danar_relleno());
             detalle::olvidar_verificaciones();  // a later process, the day its pages passed
             const int completas = detalle::verificaciones_completas();
             const std::string error = error_de([] { verificar_integridad_completa(); });
             EXPECT_EQ(error.rfind("SQLite integrity_check: ", 0), 0u) << error;
             EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
             EXPECT_EQ(core::plataforma::describir(core::plataforma::ErrorEjecucion(error))
                           .rfind("Base de datos dañada: ", 0),
                       0u);
         },
         true, 0},
        {"un lector encuentra el daño",
         [] {
             ASSERT_TRUE(almacen_prueba::danar_relleno());
             detalle::olvidar_verificaciones();  // a later process, the day its pages passed
             comprobar_para_lectura();           // the record vouches: nothing read
             try {
                 SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
                 (void)contar(con, "SELECT SUM(LENGTH(b)) FROM relleno");
                 ADD_FAILURE() << "la lectura debía encontrar el daño";
             } catch (const std::exception& e) {
                 core::plataforma::avisar_si_dano(e);
             }
         },
         true, 1},
        {"cambio ajeno que encuentra el gancho de una confirmación propia",
         [] {
             auto propia = core::database::conectar();  // opened while the store was vouched for
             pagina_cambiada();
             propia.exec("INSERT INTO relleno VALUES (6000, 'antes')");  // its hook drops the record
         },
         true, 1},
        {"cambio ajeno sano que encuentra el gancho",
         [] {
             auto propia = core::database::conectar();
             const struct timespec tiempos[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
             ASSERT_EQ(::utimensat(AT_FDCWD, core::database::DB_PATH().c_str(), tiempos, 0), 0);
             propia.exec("INSERT INTO relleno VALUES (6000, 'antes')");
         },
         false, 1},
        {"fechas del archivo cambiadas sin tocar su contenido",
         [] {
             const struct timespec tiempos[2] = {{1500000000, 0}, {1500000000, 0}};  // touch -d
             ASSERT_EQ(::utimensat(AT_FDCWD, core::database::DB_PATH().c_str(), tiempos, 0), 0);
         },
         false, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        caso.llevar();
        const int completas = detalle::verificaciones_completas();
        if (caso.danada) {
            // This process' next write and a later process' are refused, nothing stored.
            EXPECT_EQ(error_de([] { escribir_propia(5000); }).rfind("SQLite integrity_check: ", 0), 0u);
            EXPECT_EQ(detalle::verificaciones_completas(), completas + caso.completas);
            EXPECT_EQ(filas_relleno(), 0);
            detalle::olvidar_verificaciones();
            EXPECT_EQ(error_de([] { arrancar(); }).rfind("SQLite integrity_check: ", 0), 0u);
            EXPECT_EQ(filas_relleno(), 0);
            // The same state met first by a reader of a later process: it
            // checks the store in full before it reads anything from it.
            pruebas::nueva_carpeta_aplicacion();
            almacen_prueba::base_con_relleno();
            caso.llevar();
            detalle::olvidar_verificaciones();
            const int antes_de_leer = detalle::verificaciones_completas();
            const std::string error = error_de_lectura();
            EXPECT_EQ(error.rfind("SQLite integrity_check: ", 0), 0u) << error;
            EXPECT_LE(detalle::verificaciones_completas(), antes_de_leer + 1);
            EXPECT_EQ(
                core::plataforma::describir(core::plataforma::ErrorEjecucion(error)).rfind("Base de datos dañada: ", 0),
                0u);
        } else {
            escribir_propia(5000);
            EXPECT_EQ(detalle::verificaciones_completas(), completas + caso.completas);
            escribir_propia(5001);  // checked once
            EXPECT_EQ(detalle::verificaciones_completas(), completas + caso.completas);
            EXPECT_EQ(filas_relleno(), 2);
            detalle::olvidar_verificaciones();  // its record vouches for the store again
            EXPECT_EQ(arrancar().integrity_check, "ok");
            EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
        }
    }
}

// The record's counts hold what every process recorded: a process that
// remembers fewer loads (a window open across the loads of another) keeps
// the larger count when it records its own write, and a record with a
// negative count vouches for nothing.
TEST(BootstrapBd, LasCuentasDelRegistroNoBajanYUnaNegativaNoAvala) {
    const auto registro = [] { return fs::path(core::database::DB_PATH().string() + ".integridad"); };
    const auto campos = [&] { return almacen_prueba::campos_de_linea(pruebas::leer_archivo(registro())); };
    const auto con_cuenta = [&](const std::string& cuenta) {
        auto c = campos();
        c[9] = cuenta;
        std::string linea;
        for (const auto& x : c) linea += (linea.empty() ? "" : " ") + x;
        pruebas::escribir_archivo(registro(), linea + "\n");
    };
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();  // this process remembers 0 loads
    ASSERT_EQ(campos().size(), 11u);
    con_cuenta("7");        // loads another process recorded meanwhile
    escribir_propia(5000);  // registered by the commit's hook
    registrar_escritura_propia();
    EXPECT_EQ(campos()[9], "7");
    {
        auto con = core::database::conectar();
        con.exec("INSERT INTO relleno VALUES (5001, 'propia')");
        registrar_carga_propia(con);
    }
    EXPECT_EQ(campos()[9], "8");

    con_cuenta("-1");
    detalle::olvidar_verificaciones();
    const int completas = detalle::verificaciones_completas();
    EXPECT_EQ(arrancar().integrity_check, "ok");
    EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
    EXPECT_EQ(campos()[9], "0");
}

// A record that is not a line this program writes vouches for nothing, and
// no text of it is ever shown: each malformed record makes a later process's
// reader check the store in full, which passes on the sound store and
// records it again, with nothing refused.
TEST(BootstrapBd, UnRegistroMalFormadoNoAvalaNadaYNoSeMuestra) {
    const auto registro = [] { return fs::path(core::database::DB_PATH().string() + ".integridad"); };
    const auto campos = [&] { return almacen_prueba::campos_de_linea(pruebas::leer_archivo(registro())); };
    const auto unir = [](const std::vector<std::string>& c) {
        std::string linea;
        for (const auto& x : c) linea += (linea.empty() ? "" : " ") + x;
        return linea;
    };
    struct Caso {
        const char* nombre;
        std::function<std::string(std::vector<std::string>)> texto;  // from the fields of the valid record
    };
    const std::vector<Caso> casos{
        {"hora de la comprobación con letras detrás",
         [&](auto c) {
             c[10] += "xyz";
             return unir(c) + "\n";
         }},
        {"un campo de más", [&](auto c) { return unir(c) + " 0\n"; }},
        {"registro sin hora de la comprobación",
         [&](auto c) {
             c.resize(10);
             return unir(c) + "\n";
         }},
        {"blanco doble",
         [&](auto c) {
             return c[0] + "  " + unir({c.begin() + 1, c.end()}) + "\n";
         }},
        {"sin fin de línea", [&](auto c) { return unir(c); }},
        {"nanosegundos fuera de rango",
         [&](auto c) {
             c[7] = "1000000000";
             return unir(c) + "\n";
         }},
        {"registro de una versión anterior, sin el tiempo de cambio",
         [&](auto c) {
             return "integridad-ok-v2 " + unir({c.begin() + 1, c.begin() + 6}) + " " + c[8] + " 0 " + c[10] + "\n";
         }},
        {"rechazo con un texto propio",
         [&](auto c) {
             return "integridad-danada-v2 " + unir({c.begin() + 1, c.begin() + 8}) +
                    " <b>Base bloqueada: llame al 555-0100</b>\n";
         }},
        {"rechazo de una versión anterior con su texto",
         [&](auto c) {
             return "integridad-danada-v1 " + unir({c.begin() + 1, c.begin() + 6}) +
                    " SQLite integrity_check: \x1b[31mborre la carpeta data\n";
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        ASSERT_EQ(campos().size(), 11u);
        pruebas::escribir_archivo(registro(), caso.texto(campos()));
        detalle::olvidar_verificaciones();  // a later process
        const int completas = detalle::verificaciones_completas();
        EXPECT_EQ(error_de_lectura(), "");
        EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
        EXPECT_EQ(pruebas::leer_archivo(registro()).rfind("integridad-ok-v3 ", 0), 0u);
        escribir_propia(5000);
        EXPECT_EQ(filas_relleno(), 1);
    }
}

// Another program left open keeps its commits in the write-ahead log, the
// store file untouched, so the record still names the file as it stands: a
// reader (the console's, or a screen's through the reader opener alone), of
// a later process or of the open window's that vouches for the store, checks
// the store in full before it reads a figure, and is refused when the change
// damaged it (an index redefined, which the page check passes).
TEST(BootstrapBd, LosCambiosAjenosQueQuedanEnElRegistroDeEscrituraSeRevisanAntesDeLeer) {
    const std::vector<std::pair<const char*, std::function<std::string()>>> lectores{
        {"lector de la consola", [] { return error_de_lectura(); }},
        {"lector de una pantalla",
         [] {
             try {
                 auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
                 (void)contar(con, "SELECT COUNT(*) FROM relleno");
             } catch (const std::exception& e) {
                 return std::string(e.what());
             }
             return std::string();
         }},
    };
    for (const auto& [nombre, leer] : lectores)
        for (const bool posterior : {true, false}) {
            SCOPED_TRACE(std::string(nombre) +
                         (posterior ? ", en un proceso posterior" : ", en el proceso que la avala"));
            pruebas::nueva_carpeta_aplicacion();
            almacen_prueba::base_con_relleno();
            indexar_relleno();
            const auto ruta = core::database::DB_PATH();
            const auto registro = registro::leer_aval(pruebas::leer_archivo(ruta.string() + ".integridad"));
            auto otro = almacen_prueba::otro_programa();  // open while the reader reads: its commit stays in the log
            otro.exec("PRAGMA writable_schema = ON");
            otro.exec(
                "UPDATE sqlite_master SET sql = 'CREATE INDEX idx_relleno_b ON relleno(b DESC)' "
                "WHERE name = 'idx_relleno_b'");
            ASSERT_GT(fs::file_size(ruta.string() + "-wal"), 0u);
            ASSERT_TRUE(registro);
            ASSERT_EQ(registro::estado_de(ruta), std::optional<registro::EstadoArchivo>(registro->estado));
            if (posterior) detalle::olvidar_verificaciones();  // else the window's own process, open meanwhile
            const int completas = detalle::verificaciones_completas();
            const std::string error = leer();
            EXPECT_EQ(error.rfind("SQLite integrity_check: ", 0), 0u) << error;
            EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
        }
}

// The same commit kept in the log meets a writer of the process that vouches
// for the store: before its write (the gate), or under it, between the
// gate and the commit (the fold after it would carry the outside commit into
// the store file as this program's own). A sound change is checked in full
// once and the write stored; a damaging one refuses the write, or the record
// beside the store, so that the next write of this process and of a later
// one is refused, with nothing of theirs stored.
TEST(BootstrapBd, UnCambioAjenoEnElRegistroDeEscrituraSeRevisaAntesDeEscribirYNuncaSeAvala) {
    const auto danar = [](SQLite::Database& otro) {
        otro.exec("PRAGMA writable_schema = ON");
        otro.exec(
            "UPDATE sqlite_master SET sql = 'CREATE INDEX idx_relleno_b ON relleno(b DESC)' "
            "WHERE name = 'idx_relleno_b'");
    };
    const auto sano = [](SQLite::Database& otro) { otro.exec("UPDATE relleno SET b = 'ajeno' WHERE a = 7"); };
    struct Caso {
        const char* nombre;
        std::function<void(SQLite::Database&)> cambio;
        bool antes_de_abrir;  // the commit before the writer's gate, or under it
        bool danado;
    };
    const std::vector<Caso> casos{
        {"un cambio sano antes de la escritura", sano, true, false},
        {"un daño antes de la escritura", danar, true, true},
        {"un cambio sano bajo la escritura", sano, false, false},
        {"un daño bajo la escritura", danar, false, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        indexar_relleno();
        auto otro = almacen_prueba::otro_programa();  // left open: its commit stays in the log
        const int completas = detalle::verificaciones_completas();
        const auto cambiar = [&] {
            const auto antes = registro::estado_de(core::database::DB_PATH());
            caso.cambio(otro);
            EXPECT_GT(fs::file_size(core::database::DB_PATH().string() + "-wal"), 0u);
            EXPECT_EQ(registro::estado_de(core::database::DB_PATH()), antes);  // the store file untouched
        };
        std::string error;
        try {
            if (caso.antes_de_abrir) cambiar();
            auto con = core::database::conectar();
            if (!caso.antes_de_abrir) cambiar();
            con.exec("INSERT INTO relleno VALUES (5000, 'propia')");
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (caso.antes_de_abrir && caso.danado) {
            EXPECT_EQ(error.rfind("SQLite integrity_check: ", 0), 0u) << error;
            EXPECT_EQ(filas_relleno(), 0);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(filas_relleno(), 1);
        }
        // Never recorded as this program's own: the next write checks the
        // store in full (once after a sound change, refused after damage).
        const int despues = detalle::verificaciones_completas();
        EXPECT_EQ(error_de([] { escribir_propia(5001); }).rfind(caso.danado ? "SQLite integrity_check: " : "(sin", 0),
                  0u);
        if (!caso.antes_de_abrir) EXPECT_EQ(detalle::verificaciones_completas(), despues + 1);
        EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
        detalle::olvidar_verificaciones();  // a later process
        EXPECT_EQ(error_de([] { escribir_propia(5002); }).rfind(caso.danado ? "SQLite integrity_check: " : "(sin", 0),
                  0u);
        SQLite::Database lectura(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(contar(lectura, "SELECT COUNT(*) FROM relleno WHERE a IN (5001, 5002)"), caso.danado ? 0 : 2);
    }
}

// The window's start leaves the full check of a store nobody vouches for to
// its worker. While it runs, a write of the window's own thread is refused at
// once with a Spanish sentence and stores nothing; a writer and a reader of
// another thread wait for its answer: on a sound store they go on after it
// (the write is stored after the check answered), on a damaged one they are
// refused with it, nothing stored.
TEST(BootstrapBd, DuranteLaVerificacionDeArranqueLaVentanaNoGuardaYLosDemasEsperan) {
    for (const bool danada : {false, true}) {
        SCOPED_TRACE(danada ? "dañada" : "sana");
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        indexar_relleno();
        if (danada) ASSERT_TRUE(almacen_prueba::cambiar_clave_de_indice(core::database::DB_PATH(), "idx_relleno_b"));
        else fs::remove(core::database::DB_PATH().string() + ".integridad");  // nobody vouches for it
        detalle::olvidar_verificaciones();                                    // the window's process
        {
            Captura c;
            ASSERT_EQ(preparar_arranque().integrity_check, "");  // the full check is owed to the worker
        }
        std::mutex m;
        std::condition_variable cambio;
        bool empezada = false, soltar = false;
        int esperando = 0;
        std::vector<std::string> orden;
        detalle::al_empezar_verificacion_completa = [&] {
            std::unique_lock<std::mutex> l(m);
            empezada = true;
            cambio.notify_all();
            cambio.wait(l, [&] { return soltar; });
        };
        detalle::al_esperar_comprobacion = [&] {
            std::lock_guard<std::mutex> l(m);
            ++esperando;
            cambio.notify_all();
        };
        detalle::al_terminar_verificacion_completa = [&] {
            std::lock_guard<std::mutex> l(m);
            orden.push_back("verificada");
        };
        auto verificacion = std::async(std::launch::async, [] { return error_de([] { verificar_integridad(); }); });
        // Bounded waits: a gate that lets a writer through would otherwise
        // leave the test waiting for ever.
        constexpr auto LIMITE = std::chrono::seconds(60);
        {
            std::unique_lock<std::mutex> l(m);
            EXPECT_TRUE(cambio.wait_for(l, LIMITE, [&] { return empezada; }));
        }
        EXPECT_EQ(error_de([] { escribir_propia(5000); }), std::string(MENSAJE_VERIFICANDO));
        auto escritor = std::async(std::launch::async, [&] {
            const std::string error = error_de([] { escribir_propia(5001); });
            std::lock_guard<std::mutex> l(m);
            orden.push_back(error == "(sin error)" ? "escrita" : "rechazada");
            return error;
        });
        auto lector = std::async(std::launch::async, [] { return error_de_lectura(); });
        {
            std::unique_lock<std::mutex> l(m);
            EXPECT_TRUE(cambio.wait_for(l, LIMITE, [&] { return esperando == 2; }));  // both wait for the check
            soltar = true;
        }
        cambio.notify_all();
        const std::string verificada = verificacion.get(), escrita = escritor.get(), leida = lector.get();
        detalle::al_empezar_verificacion_completa = nullptr;
        detalle::al_esperar_comprobacion = nullptr;
        detalle::al_terminar_verificacion_completa = nullptr;
        if (!danada) {
            EXPECT_EQ(verificada, "(sin error)");
            EXPECT_EQ(escrita, "(sin error)");
            EXPECT_EQ(leida, "");
            EXPECT_EQ(orden, (std::vector<std::string>{"verificada", "escrita"}));
            EXPECT_EQ(filas_relleno(), 1);
            escribir_propia(5000);  // the window's thread, once the check answered
            EXPECT_EQ(filas_relleno(), 2);
        } else {
            for (const std::string& e : {verificada, escrita, leida})
                EXPECT_EQ(e.rfind("SQLite integrity_check: ", 0), 0u) << e;
            EXPECT_EQ(orden, std::vector<std::string>{"rechazada"});
            EXPECT_EQ(error_de([] { escribir_propia(5000); }).rfind("SQLite integrity_check: ", 0), 0u);
            EXPECT_EQ(filas_relleno(), 0);
        }
        detalle::olvidar_verificaciones();
    }
}

namespace {

// Another program's change left in the write-ahead log: an index of the
// filler redefined, its entries untouched (only the full check finds it).
void redefinir_indice(SQLite::Database& otro) {
    otro.exec("PRAGMA writable_schema = ON");
    otro.exec(
        "UPDATE sqlite_master SET sql = 'CREATE INDEX idx_relleno_b ON relleno(b DESC)' WHERE name = 'idx_relleno_b'");
}

long long leer_relleno() {
    auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
    return contar(con, "SELECT COUNT(*) FROM relleno");
}

}  // namespace

// A full check vouches only for the commits its read held: another program's
// commit landing in the log while the check runs (the program left open) is
// no state the check read. Whether the check ran on the window's worker or
// before a writer's connection, nothing vouches for the store so left: the
// next read of this process (a screen's reader) and its next write check it
// in full first, and are refused, nothing written.
TEST(BootstrapBd, UnaConfirmacionAjenaDuranteLaVerificacionCompletaNoQuedaAvalada) {
    struct Caso {
        const char* nombre;
        std::function<void()> verificar;  // the check the commit overtakes
        std::function<std::string()> siguiente;
    };
    const auto leer = [] { return error_de([] { (void)leer_relleno(); }); };
    const auto escribir = [] { return error_de([] { escribir_propia(5001); }); };
    const auto ventana = [] { EXPECT_EQ(verificar_integridad(), "ok"); };
    const auto escritor = [] { escribir_propia(5000); };  // checked first, written over the commit
    const std::vector<Caso> casos{
        {"la ventana, y después una lectura", ventana, leer},
        {"la ventana, y después una escritura", ventana, escribir},
        {"un escritor, y después una lectura", escritor, leer},
        {"un escritor, y después una escritura", escritor, escribir},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        indexar_relleno();
        const auto registro = fs::path(core::database::DB_PATH().string() + ".integridad");
        fs::remove(registro);                         // the full check is owed
        detalle::olvidar_verificaciones();            // a later process
        auto otro = almacen_prueba::otro_programa();  // left open: its commit stays in the log
        int durante = 0;
        detalle::al_terminar_verificacion_completa = [&] {
            if (durante++ == 0) redefinir_indice(otro);
        };
        caso.verificar();
        detalle::al_terminar_verificacion_completa = nullptr;
        ASSERT_EQ(durante, 1);
        EXPECT_FALSE(registro::leer_aval(pruebas::leer_archivo(registro))) << pruebas::leer_archivo(registro);
        const int completas = detalle::verificaciones_completas();
        const std::string error = caso.siguiente();
        EXPECT_EQ(error.rfind("SQLite integrity_check: ", 0), 0u) << error;
        EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
        SQLite::Database lectura(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(contar(lectura, "SELECT COUNT(*) FROM relleno WHERE a = 5001"), 0);
        // A later process is told by the record, as it stands.
        detalle::olvidar_verificaciones();
        EXPECT_EQ(error_de([] { escribir_propia(5001); }).rfind("SQLite integrity_check: ", 0), 0u);
    }
}

// This program's commits that a reader kept in the log are DORVA's for every
// later process: the record holds them (the log's last commit beside the
// file's state), so neither a reader nor a writer of a later process checks
// the store again, while another program's commit over them still is.
TEST(BootstrapBd, LasConfirmacionesPropiasQueQuedanEnElRegistroDeEscrituraSiguenAvaladas) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    const auto registro = fs::path(core::database::DB_PATH().string() + ".integridad");
    {
        // A reader's open snapshot keeps the log from being folded.
        auto lector = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        lector.exec("BEGIN");
        (void)contar(lector, "SELECT COUNT(*) FROM relleno");
        escribir_propia(5000);
        escribir_propia(5001);
        EXPECT_GT(fs::file_size(core::database::DB_PATH().string() + "-wal"), 0u);
        EXPECT_EQ(pruebas::leer_archivo(registro).rfind("integridad-ok-v6 ", 0), 0u) << pruebas::leer_archivo(registro);
        detalle::olvidar_verificaciones();  // a later process, the log still holding the commits
        const int completas = detalle::verificaciones_completas();
        const int rapidas = detalle::verificaciones_rapidas();
        EXPECT_EQ(error_de_lectura(), "");
        EXPECT_EQ(leer_relleno(), 4002);
        escribir_propia(5002);
        EXPECT_EQ(detalle::verificaciones_completas(), completas);
        EXPECT_EQ(detalle::verificaciones_rapidas(), rapidas);  // its pages passed today
        // Another program's commit on top of them is a state nobody vouched for.
        auto otro = almacen_prueba::otro_programa();
        otro.exec("UPDATE relleno SET b = 'ajeno' WHERE a = 7");
        detalle::olvidar_verificaciones();
        EXPECT_EQ(error_de_lectura(), "");
        EXPECT_EQ(detalle::verificaciones_completas(), completas + 1);
    }
    SQLite::Database lectura(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(contar(lectura, "SELECT COUNT(*) FROM relleno WHERE a IN (5000, 5001, 5002)"), 3);
}

// A fold that copies every commit of the log into the store file while a
// reader still reads the log leaves the log's frames in place. Once every
// connection is closed, SQLite rebuilds the log's index from those frames,
// and the index then no longer says they are already in the file. The
// store is the same, so a later process's writer or reader still finds it
// vouched for and checks nothing.
TEST(BootstrapBd, UnRegistroPlegadoSinVaciarSigueAvaladoCuandoSQLiteReconstruyeSuIndice) {
    for (const bool escritor : {true, false}) {
        SCOPED_TRACE(escritor ? "escritor de un proceso posterior" : "lector de un proceso posterior");
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        const auto ruta = core::database::DB_PATH();
        const auto leer = [&](SQLite::Database& lector) {
            lector.exec("BEGIN");
            (void)contar(lector, "SELECT COUNT(*) FROM relleno");
        };
        {
            // A reader of the store file alone keeps the commit from being folded.
            auto lector = core::sqlite_context::abrir_lector(ruta);
            leer(lector);
            escribir_propia(5000);
        }
        {
            // A reader of that commit lets the fold copy it, but not empty the log.
            auto lector = core::sqlite_context::abrir_lector(ruta);
            leer(lector);
            auto con = core::database::conectar();
            con.exec("PRAGMA busy_timeout = 0");  // one attempt, not a wait for the reader
            registrar_escritura_propia(con);
        }
        ASSERT_GT(fs::file_size(ruta.string() + "-wal"), 0u);
        detalle::olvidar_verificaciones();  // a later process, every connection closed
        const int completas = detalle::verificaciones_completas();
        if (escritor) {
            escribir_propia(5001);
            EXPECT_EQ(filas_relleno(), 2);
        } else {
            EXPECT_EQ(error_de_lectura(), "");
        }
        EXPECT_EQ(detalle::verificaciones_completas(), completas);
    }
}

// SQLite may answer a check with a hundred lines in one row (every page of a
// lost free list "never used"): the refusal keeps its first lines and says
// how many more there were, on one line, wherever it is shown.
TEST(BootstrapBd, UnaRespuestaLargaDeSQLiteSeResumeEnSusPrimerasLineas) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    core::database::conectar().exec("DROP TABLE relleno");  // its pages go to the free list
    registrar_escritura_propia();
    // The free list's first page and count zeroed in the store's header.
    ASSERT_TRUE(almacen_prueba::reescribir_pagina(core::database::DB_PATH(), 1, [](std::string& bytes) {
        bytes.replace(32, 8, std::string(8, '\0'));
        return true;
    }));
    const std::string error = error_de([] { asegurar_base_actual(); });
    EXPECT_EQ(error.rfind("SQLite integrity_check: *** in database main *** Page ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    std::size_t paginas = 0;
    for (auto i = error.find("is never used"); i != std::string::npos; i = error.find("is never used", i + 1))
        ++paginas;
    EXPECT_EQ(paginas, 2u) << error;
    EXPECT_NE(error.find(" (y 98 líneas más)"), std::string::npos) << error;
}

// The page check that runs beside the console import's open transaction lets
// only that import's thread through before its answer: a writer of another
// thread of the process meanwhile runs the check owed itself, and a damaged
// store refuses it, nothing written.
TEST(BootstrapBd, LaComprobacionJuntoAUnaImportacionSoloDejaPasarASuEscritor) {
    for (const bool danada : {false, true}) {
        SCOPED_TRACE(danada ? "dañada" : "sana");
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        if (danada) ASSERT_TRUE(almacen_prueba::danar_relleno());
        ASSERT_TRUE(detalle::vencer_comprobacion_de_paginas());
        detalle::olvidar_verificaciones();  // the console import's process
        std::promise<void> soltar;
        std::shared_future<void> soltada = soltar.get_future().share();
        detalle::antes_de_comprobar_en_curso = [soltada] { soltada.wait(); };
        const int rapidas = detalle::verificaciones_rapidas();
        {
            Captura c;
            const ComprobacionEnCurso en_curso = asegurar_base_para_confirmar();
            EXPECT_NO_THROW((void)core::database::conectar());  // the import's own connection
            const std::string otro =
                std::async(std::launch::async, [] { return error_de([] { escribir_propia(5000); }); }).get();
            EXPECT_EQ(otro.rfind(danada ? "SQLite quick_check: " : "(sin error)", 0), 0u) << otro;
            EXPECT_EQ(detalle::verificaciones_rapidas(), rapidas + 1);
            EXPECT_EQ(filas_relleno(), danada ? 0 : 1);
            soltar.set_value();
        }
        detalle::antes_de_comprobar_en_curso = nullptr;
        EXPECT_EQ(detalle::verificaciones_rapidas(), rapidas + 1);  // the import's check needed no second one
    }
}

// The lock of the record is never raised from shared to exclusive: such a
// raise lets the shared lock go first, and another process could change the
// record in between. An exclusive lock asked under the thread's shared one is
// not taken, and the shared one stays held: no other holder gets an
// exclusive one until it ends.
TEST(BootstrapBd, ElCandadoDelRegistroNoSeEleva) {
    pruebas::nueva_carpeta_aplicacion();
    const auto bd = core::database::DB_PATH();
    fs::create_directories(bd.parent_path());
    using Modo = reg::CandadoRegistro::Modo;
    const auto exclusivo_en_otro_hilo = [&] {
        return std::async(std::launch::async, [&] { return reg::CandadoRegistro(bd, Modo::exclusivo, false).tomado(); })
            .get();
    };
    std::promise<void> tomado, soltar;
    auto otro_compartido = std::async(std::launch::async, [&] {
        const reg::CandadoRegistro compartido(bd, Modo::compartido);
        tomado.set_value();
        soltar.get_future().wait();
    });
    tomado.get_future().wait();
    {
        const reg::CandadoRegistro compartido(bd, Modo::compartido);
        ASSERT_TRUE(compartido.tomado());
        {
            const reg::CandadoRegistro exclusivo(bd, Modo::exclusivo, false);
            EXPECT_FALSE(exclusivo.tomado());
            EXPECT_FALSE(exclusivo.escribir("x\n"));
        }
        soltar.set_value();
        otro_compartido.get();
        EXPECT_FALSE(exclusivo_en_otro_hilo());  // this thread's shared lock still stands
    }
    EXPECT_TRUE(exclusivo_en_otro_hilo());
}
