#include "core/bootstrap_bd.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <system_error>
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

// The answer is also remembered beside the store, for later processes, with
// the state of the file it holds for: device, inode, size and modification
// time of the store once its write-ahead log is folded in and empty. Any
// write, by this program or another, changes that state; this program writes
// the record again after its own writes (`registrar_escritura_propia`), so a
// different state means a change nobody vouched for, and the full check runs.
struct EstadoArchivo {
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;
    std::int64_t bytes = 0;
    std::int64_t modificado_s = 0;
    std::int64_t modificado_ns = 0;
    bool operator==(const EstadoArchivo&) const = default;
};

constexpr std::string_view MARCA_REGISTRO = "integridad-ok-v1";

std::filesystem::path ruta_registro(const std::filesystem::path& bd) { return bd.string() + ".integridad"; }

std::optional<EstadoArchivo> estado_de(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
    return EstadoArchivo{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                         static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// True when the write-ahead log holds no frame: the store file alone is the data.
bool registro_wal_vacio(const std::filesystem::path& bd) {
    std::error_code e;
    const auto wal = std::filesystem::path(bd.string() + "-wal");
    if (!std::filesystem::exists(wal, e)) return true;
    const auto n = std::filesystem::file_size(wal, e);
    return !e && n == 0;
}

// Folds the log into the store and empties it; false when a reader or writer
// kept part of it.
bool vaciar_wal(SQLite::Database& con) {
    int registro = -1, copiados = -1;
    const int rc = sqlite3_wal_checkpoint_v2(con.getHandle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &registro,
                                             &copiados);
    return rc == SQLITE_OK && registro <= 0;
}

std::optional<EstadoArchivo> leer_registro(const std::filesystem::path& bd) {
    std::ifstream f(ruta_registro(bd));
    std::string marca;
    EstadoArchivo e;
    if (!(f >> marca >> e.dispositivo >> e.nodo >> e.bytes >> e.modificado_s >> e.modificado_ns)) return std::nullopt;
    if (marca != MARCA_REGISTRO) return std::nullopt;
    return e;
}

void olvidar_registro(const std::filesystem::path& bd) {
    std::error_code e;
    std::filesystem::remove(ruta_registro(bd), e);
}

// Writes the record for the store's present state (the log already emptied).
// A record that cannot be written is only a check more next time.
void escribir_registro(const std::filesystem::path& bd) {
    const auto estado = estado_de(bd);
    if (!estado || !registro_wal_vacio(bd)) {
        olvidar_registro(bd);
        return;
    }
    const auto final = ruta_registro(bd);
    const auto temporal = std::filesystem::path(final.string() + ".tmp");
    {
        std::ofstream f(temporal, std::ios::trunc);
        f << MARCA_REGISTRO << ' ' << estado->dispositivo << ' ' << estado->nodo << ' ' << estado->bytes << ' '
          << estado->modificado_s << ' ' << estado->modificado_ns << '\n';
        if (!f.flush()) {
            f.close();
            std::error_code e;
            std::filesystem::remove(temporal, e);
            olvidar_registro(bd);
            return;
        }
    }
    std::error_code e;
    std::filesystem::rename(temporal, final, e);
    if (e) {
        std::filesystem::remove(temporal, e);
        olvidar_registro(bd);
    }
}

// True when the record beside the store vouches for its present state (a
// log with frames in it is a change the record does not cover).
bool registro_vigente(const std::filesystem::path& bd) {
    const auto registro = leer_registro(bd);
    if (!registro || !registro_wal_vacio(bd)) return false;
    const auto estado = estado_de(bd);
    return estado && *estado == *registro;
}

std::mutex g_mutex_integridad;                   // one full check at a time; the others wait for its answer
std::optional<Archivo> g_verificado;             // the file whose full check answered "ok"
std::optional<std::pair<Archivo, std::string>> g_fallido;  // a file refused, with the error
std::atomic<bool> g_interrumpir{false};
std::atomic<int> g_completas{0};  // full checks run by this process

// The first row of a check pragma, as text ("" when it answers nothing). A
// check interrupted by `interrumpir_verificacion` raises SQLite's error.
std::string primera_respuesta(SQLite::Database& con, const char* pragma) {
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
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (archivo && g_verificado == archivo) return "ok";
    if (archivo && g_fallido && g_fallido->first == *archivo) throw plataforma::ErrorEjecucion(g_fallido->second);
    if (archivo && registro_vigente(bd)) {
        g_verificado = archivo;
        return "ok";
    }
    olvidar_registro(bd);
    // The check reads every page and every index entry; on a large history a
    // page cache of 64 MiB (instead of SQLite's 2 MiB) saves most re-reads.
    con.exec("PRAGMA cache_size = -65536");
    ++g_completas;
    std::string respuesta = primera_respuesta(con, "PRAGMA integrity_check");
    con.exec("PRAGMA cache_size = -2000");
    if (!es_ok(respuesta)) {
        // A refused store stays refused: the callers waiting behind this
        // check get the same answer at once.
        const std::string error = "SQLite integrity_check: " + respuesta;
        if (archivo) g_fallido.emplace(*archivo, error);
        throw plataforma::ErrorEjecucion(error);
    }
    g_verificado = archivo;
    if (vaciar_wal(con)) escribir_registro(bd);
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

int verificaciones_completas() { return g_completas.load(); }

void olvidar_verificaciones() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    g_verificado.reset();
    g_fallido.reset();
    g_interrumpir = false;
}

}  // namespace detalle

namespace {

// A store the record vouches for counts as checked by this process before
// the bootstrap writes to it, so that those writes are this program's own.
void adoptar_registro() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (!archivo || g_verificado == archivo) return;
    if (g_fallido && g_fallido->first == *archivo) return;
    if (registro_vigente(bd)) g_verificado = archivo;
}

ResultadoBootstrap preparar(Comprobacion comprobacion) {
    using sqlite_context::Transaccion;

    adoptar_registro();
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
    }
    // The fast start reads no whole file before the window: every check of
    // the pages is left to `verificar_integridad`, which writers wait for.

    const auto tablas = esquema::objetos_de_tipo(b, "table");
    const auto columnas_oportunidades = detalle::_columnas(b, "oportunidades");
    r.estado = "OK";
    r.version = std::string(VERSION_BOOTSTRAP);
    r.db = database::DB_PATH().string();
    r.migracion_aplicada = requiere;
    r.analisis_cargas = tablas.count("analisis_cargas") > 0;
    r.clave_oportunidad = columnas_oportunidades.count("clave_oportunidad") > 0;
    r.equipo_asignaciones = tablas.count("equipo_asignaciones") > 0;
    b = SQLite::Database(":memory:");  // the store's connection closes before the state is recorded
    registrar_escritura_propia();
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

void registrar_escritura_propia() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (!archivo || g_verificado != archivo) return;  // nothing vouched for in this process
    try {
        auto con = database::conectar();
        if (vaciar_wal(con)) escribir_registro(bd);
        else olvidar_registro(bd);
    } catch (const std::exception&) {
        olvidar_registro(bd);
    }
}

}  // namespace core::bootstrap_bd
