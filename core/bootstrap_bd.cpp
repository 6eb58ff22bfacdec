#include "core/bootstrap_bd.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <vector>

#include "core/database.hpp"
#include "core/demo_lifecycle.hpp"
#include "core/migrar_evolucion_comercial_v1.hpp"
#include "core/migrar_persistencia_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/sqlite_context.hpp"

namespace core::bootstrap_bd {
namespace {

using esquema::Columna;
using namespace std::string_view_literals;

constexpr std::array EQUIPO_ASIGNACIONES{
    Columna{"asignacion_id", "INTEGER", "PRIMARY KEY AUTOINCREMENT"},
    Columna{"empresa_id", "INTEGER", "NOT NULL"},
    Columna{"clave_oportunidad", "TEXT", "NOT NULL"},
    Columna{"oportunidad_id", "INTEGER", "NOT NULL"},
    Columna{"responsable", "TEXT", ""},
    Columna{"accion", "TEXT", "NOT NULL CHECK (accion IN ('ASIGNAR','RETIRAR'))"},
    Columna{"nota", "TEXT", ""},
    Columna{"fecha_registro", "TEXT", "NOT NULL DEFAULT CURRENT_TIMESTAMP"},
};
constexpr std::array R_EQUIPO_ASIGNACIONES{"FOREIGN KEY (oportunidad_id) REFERENCES oportunidades(oportunidad_id)"sv};
constexpr esquema::Tabla TABLA{"equipo_asignaciones", EQUIPO_ASIGNACIONES, R_EQUIPO_ASIGNACIONES};
constexpr esquema::Indice INDICE{"idx_equipo_asignaciones_clave", "equipo_asignaciones",
                                 "empresa_id, clave_oportunidad, asignacion_id"};

std::atomic<detalle::PasoEstadoDemo> g_paso_estado_demo{&core::demo_lifecycle::asegurar_estado};

bool es_ok(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(), [](unsigned char c) { return std::tolower(c); });
    return texto == "ok";
}

// The full check of a store file answers once per process. The file is told
// by its path and its inode: a store replaced or re-created under the same
// name is checked again. Changes the program itself makes after a check are
// SQLite's own transactional writes and do not call for another one.
struct Archivo {
    std::string ruta;
    dev_t dispositivo = 0;
    ino_t nodo = 0;
    bool operator==(const Archivo&) const = default;
};

std::optional<Archivo> archivo_de(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
    return Archivo{ruta.string(), st.st_dev, st.st_ino};
}

std::mutex g_mutex_integridad;                   // one full check at a time; the others wait for its answer
std::optional<Archivo> g_verificado;             // the file whose full check answered "ok"
std::optional<std::pair<Archivo, std::string>> g_fallido;  // a file refused, with the error
std::atomic<bool> g_interrumpir{false};

// The first row of a check pragma, as text ("" when it answers nothing). A
// check interrupted by `interrumpir_verificacion` raises SQLite's error.
std::string primera_respuesta(SQLite::Database& con, const char* pragma, bool interrumpible) {
    if (!interrumpible) {
        SQLite::Statement q(con, pragma);
        return q.executeStep() ? q.getColumn(0).getString() : std::string();
    }
    if (g_interrumpir.load()) throw plataforma::ErrorEjecucion("La verificación de la base se interrumpió.");
    sqlite3_progress_handler(
        con.getHandle(), 10000, [](void*) -> int { return g_interrumpir.load() ? 1 : 0; }, nullptr);
    struct Quitar {
        sqlite3* db;
        ~Quitar() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } quitar{con.getHandle()};
    SQLite::Statement q(con, pragma);
    return q.executeStep() ? q.getColumn(0).getString() : std::string();
}

// The full check on `con`, unless this process already saw it pass for the
// file; a caller that arrives while another thread runs it waits for it.
std::string integridad_completa(SQLite::Database& con) {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto archivo = archivo_de(database::DB_PATH());
    if (archivo && g_verificado == archivo) return "ok";
    if (archivo && g_fallido && g_fallido->first == *archivo) throw plataforma::ErrorEjecucion(g_fallido->second);
    // The check reads every page and every index entry; on a large history a
    // page cache of 64 MiB (instead of SQLite's 2 MiB) saves most re-reads.
    con.exec("PRAGMA cache_size = -65536");
    std::string respuesta = primera_respuesta(con, "PRAGMA integrity_check", true);
    con.exec("PRAGMA cache_size = -2000");
    if (!es_ok(respuesta)) {
        // A refused store stays refused: the callers waiting behind this
        // check get the same answer at once.
        const std::string error = "SQLite integrity_check: " + respuesta;
        if (archivo) g_fallido.emplace(*archivo, error);
        throw plataforma::ErrorEjecucion(error);
    }
    g_verificado = archivo;
    return respuesta;
}

enum class Comprobacion { completa, rapida };

}  // namespace

const esquema::Tabla& TABLA_EQUIPO_ASIGNACIONES() { return TABLA; }
const esquema::Indice& INDICE_EQUIPO_ASIGNACIONES() { return INDICE; }

namespace detalle {

std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla) { return esquema::columnas_de(con, tabla); }

bool _requiere_migracion_persistencia(SQLite::Database& con) {
    const auto tablas = esquema::objetos_de_tipo(con, "table");
    for (const auto& t : migrar_persistencia_orbel::COLUMNAS_POR_TABLA) {
        if (!tablas.count(std::string(t.tabla))) return true;
        if (!migrar_persistencia_orbel::validar_columnas(con, t.tabla, t.columnas).empty()) return true;
    }
    return false;
}

void _asegurar_equipo_asignaciones(SQLite::Database& con) {
    con.exec(esquema::sql_crear_tabla(TABLA));
    con.exec(esquema::sql_crear_indice(INDICE));
}

void _verificar_columnas(SQLite::Database& con) {
    std::vector<std::string> partes;
    for (const auto& t : migrar_persistencia_orbel::COLUMNAS_POR_TABLA) {
        const auto faltan = migrar_persistencia_orbel::validar_columnas(con, t.tabla, t.columnas);
        if (!faltan.empty()) partes.push_back(std::string(t.tabla) + ": " + esquema::unir(faltan, ", "));
    }
    if (!partes.empty()) {
        throw plataforma::ErrorEjecucion("Esquema DORVA incompleto después de migrar: " + esquema::unir(partes, "; "));
    }
}

PasoEstadoDemo fijar_paso_estado_demo(PasoEstadoDemo paso) {
    return g_paso_estado_demo.exchange(paso ? paso : &core::demo_lifecycle::asegurar_estado);
}

void olvidar_verificaciones() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    g_verificado.reset();
    g_fallido.reset();
    g_interrumpir = false;
}

}  // namespace detalle

namespace {

ResultadoBootstrap preparar(Comprobacion comprobacion) {
    using sqlite_context::Transaccion;

    database::crear_base_datos();

    bool requiere = false;
    {
        auto a = database::conectar();
        requiere = detalle::_requiere_migracion_persistencia(a);
    }
    if (requiere) migrar_persistencia_orbel::ejecutar_migracion();

    auto b = database::conectar();
    {
        // One write transaction for the evolution schema, the assignments table
        // and the demo state: an error rolls all of it back before B closes.
        Transaccion transaccion(b, Transaccion::Modo::inmediata);
        migrar_evolucion_comercial_v1::asegurar_esquema(b);
        detalle::_asegurar_equipo_asignaciones(b);
        g_paso_estado_demo.load()(b);
        transaccion.confirmar();
    }

    detalle::_verificar_columnas(b);

    ResultadoBootstrap r;
    if (comprobacion == Comprobacion::completa) {
        r.integrity_check = integridad_completa(b);
    } else {
        // The page and record checks without the index cross-check: a store
        // damaged that way fails here, before any window; the rest is left
        // to `verificar_integridad`.
        r.integrity_check = primera_respuesta(b, "PRAGMA quick_check", false);
        if (!es_ok(r.integrity_check)) {
            throw plataforma::ErrorEjecucion("SQLite integrity_check: " + r.integrity_check);
        }
    }

    const auto tablas = esquema::objetos_de_tipo(b, "table");
    const auto columnas_oportunidades = detalle::_columnas(b, "oportunidades");
    r.estado = "OK";
    r.version = std::string(VERSION_BOOTSTRAP);
    r.db = database::DB_PATH().string();
    r.migracion_aplicada = requiere;
    r.analisis_cargas = tablas.count("analisis_cargas") > 0;
    r.clave_oportunidad = columnas_oportunidades.count("clave_oportunidad") > 0;
    r.equipo_asignaciones = tablas.count("equipo_asignaciones") > 0;
    return r;
}

}  // namespace

ResultadoBootstrap asegurar_base_actual() { return preparar(Comprobacion::completa); }

ResultadoBootstrap preparar_arranque() {
    g_interrumpir = false;  // a new start: its own full check is yet to run
    return preparar(Comprobacion::rapida);
}

std::string verificar_integridad() {
    auto con = database::conectar();
    return integridad_completa(con);
}

void interrumpir_verificacion() { g_interrumpir = true; }

}  // namespace core::bootstrap_bd
