#include "core/almacen/bootstrap_bd.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <system_error>
#include <mutex>
#include <optional>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/almacen/migrar_persistencia_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/almacen/sqlite_context.hpp"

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

void sin_paso(SQLite::Database&) {}

// The Demo's registered step (see registrar_paso_estado_demo).
std::atomic<PasoEsquema> g_paso_estado_demo{&sin_paso};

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

constexpr std::string_view MARCA_REGISTRO = "integridad-ok-v2";
constexpr std::string_view MARCA_DANADA = "integridad-danada-v1";

// A full check vouches for the store for so long and for so many loads;
// then the full check runs again, so that damage of the
// medium under a file nobody changed is found.
constexpr std::int64_t SEGUNDOS_ENTRE_COMPLETAS = 30LL * 24 * 3600;
constexpr std::int64_t ESCRITURAS_ENTRE_COMPLETAS = 50;
// Between full checks, SQLite's page check (quick_check) looks for damage of
// the medium under a file state the record still vouches for. It reads every
// page, so it runs once a day, not in every process: a store that grows with
// every load would otherwise cost each import more than the one before.
constexpr std::int64_t SEGUNDOS_ENTRE_RAPIDAS = 24LL * 3600;

std::int64_t ahora_s() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// When the last full check ran, how many loads the record vouched for since,
// and when the last check of every page passed (a full check counts).
struct Periodo {
    std::int64_t completa_s = 0;
    std::int64_t escrituras = 0;
    std::int64_t rapida_s = 0;
    bool vencido() const {
        const std::int64_t edad = ahora_s() - completa_s;
        return edad < 0 || edad >= SEGUNDOS_ENTRE_COMPLETAS || escrituras >= ESCRITURAS_ENTRE_COMPLETAS;
    }
    bool rapida_al_dia() const {
        const std::int64_t edad = ahora_s() - rapida_s;
        return rapida_s > 0 && edad >= 0 && edad < SEGUNDOS_ENTRE_RAPIDAS;
    }
};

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

// The busy timeout `con` waits on a lock, as SQLite holds it.
int espera_de(sqlite3* con) {
    sqlite3_stmt* q = nullptr;
    int espera = sqlite_context::ESPERA_PREDETERMINADA_MS;
    if (sqlite3_prepare_v2(con, "PRAGMA busy_timeout", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        espera = sqlite3_column_int(q, 0);
    sqlite3_finalize(q);
    return espera;
}

// Folds the log of `esquema` on `con` into its file and empties it; false
// when a reader or writer kept part of it. Without `esperar` it gives up at
// once on a reader still reading from the log instead of waiting for it.
bool vaciar_wal(sqlite3* con, const char* esquema = "main", bool esperar = true) {
    const int espera = esperar ? 0 : espera_de(con);
    if (!esperar) sqlite3_busy_timeout(con, 0);
    int registro = -1, copiados = -1;
    const int rc = sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_TRUNCATE, &registro, &copiados);
    if (!esperar) sqlite3_busy_timeout(con, espera);
    return rc == SQLITE_OK && registro <= 0;
}
bool vaciar_wal(SQLite::Database& con) { return vaciar_wal(con.getHandle()); }

struct Registro {
    EstadoArchivo estado;
    Periodo periodo;
};

std::optional<Registro> leer_registro(const std::filesystem::path& bd) {
    std::ifstream f(ruta_registro(bd));
    std::string marca;
    Registro r;
    EstadoArchivo& e = r.estado;
    if (!(f >> marca >> e.dispositivo >> e.nodo >> e.bytes >> e.modificado_s >> e.modificado_ns)) return std::nullopt;
    if (marca != MARCA_REGISTRO) return std::nullopt;
    if (!(f >> r.periodo.completa_s >> r.periodo.escrituras)) return std::nullopt;
    // A record written before the page check was timed has no time for it:
    // the check is due.
    if (!(f >> r.periodo.rapida_s)) r.periodo.rapida_s = 0;
    // No process writes a negative count or time: such a record vouches for nothing.
    if (r.periodo.completa_s < 0 || r.periodo.escrituras < 0 || r.periodo.rapida_s < 0) return std::nullopt;
    return r;
}

// The refusal recorded beside a store found damaged, while the file is as it
// was then (a restored or repaired store is checked again).
std::optional<std::string> leer_rechazo(const std::filesystem::path& bd) {
    std::ifstream f(ruta_registro(bd));
    std::string marca;
    EstadoArchivo e;
    if (!(f >> marca) || marca != MARCA_DANADA) return std::nullopt;
    if (!(f >> e.dispositivo >> e.nodo >> e.bytes >> e.modificado_s >> e.modificado_ns)) return std::nullopt;
    const auto actual = estado_de(bd);
    if (!actual || !(*actual == e)) return std::nullopt;
    std::string mensaje;
    std::getline(f >> std::ws, mensaje);
    return mensaje;
}

void olvidar_registro(const std::filesystem::path& bd) {
    std::error_code e;
    std::filesystem::remove(ruta_registro(bd), e);
}

// Writes `linea` as the record beside the store, atomically. A record that
// cannot be written is only a check more next time.
void escribir_linea_registro(const std::filesystem::path& bd, const std::string& linea) {
    const auto final = ruta_registro(bd);
    const auto temporal = std::filesystem::path(final.string() + ".tmp");
    {
        std::ofstream f(temporal, std::ios::trunc);
        f << linea << '\n';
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

std::string texto_estado(const EstadoArchivo& e) {
    return std::to_string(e.dispositivo) + ' ' + std::to_string(e.nodo) + ' ' + std::to_string(e.bytes) + ' ' +
           std::to_string(e.modificado_s) + ' ' + std::to_string(e.modificado_ns);
}

// The state of the store file as this process last saw it produce it: the
// state it recorded beside the store, or the one its own checkpoint left.
// A store file in any other state (and not in the state its record holds,
// which another DORVA process vouched for) was changed by someone else.
std::optional<EstadoArchivo> g_estado_propio;

std::string linea_registro(const EstadoArchivo& estado, const Periodo& periodo) {
    return std::string(MARCA_REGISTRO) + ' ' + texto_estado(estado) + ' ' + std::to_string(periodo.completa_s) + ' ' +
           std::to_string(periodo.escrituras) + ' ' + std::to_string(periodo.rapida_s);
}

// `propio` (a process' memory of the record) with what the record beside the
// store holds now: another process may have recorded loads, or a page check,
// since this one read it. The count is never lowered nor the last full check
// made newer by a process that remembers less: the larger count, the older
// full check, the newer page check.
Periodo fundido(const std::filesystem::path& bd, Periodo propio) {
    if (const auto registro = leer_registro(bd)) {
        propio.escrituras = std::max(propio.escrituras, registro->periodo.escrituras);
        propio.completa_s = std::min(propio.completa_s, registro->periodo.completa_s);
        propio.rapida_s = std::max(propio.rapida_s, registro->periodo.rapida_s);
    }
    return propio;
}

// The record for the store's present state (the log already emptied).
void escribir_registro(const std::filesystem::path& bd, const Periodo& periodo) {
    const auto estado = estado_de(bd);
    if (!estado || !registro_wal_vacio(bd)) {
        olvidar_registro(bd);
        return;
    }
    g_estado_propio = estado;
    escribir_linea_registro(bd, linea_registro(*estado, periodo));
}

// A page check begun at `inicio` passed on the store in the state `revisado`
// its record vouched for: the record takes the check's time while the file
// still stands so, its log empty. Any write since is its writer's to record
// (or brings the full check back); then the time is only carried by this
// process' next own record.
void anotar_rapida(const std::filesystem::path& bd, const EstadoArchivo& revisado, std::int64_t inicio) {
    auto registro = leer_registro(bd);
    if (!registro || !(registro->estado == revisado) || !registro_wal_vacio(bd)) return;
    if (estado_de(bd) != std::optional<EstadoArchivo>(revisado)) return;
    registro->periodo.rapida_s = inicio;
    escribir_linea_registro(bd, linea_registro(revisado, registro->periodo));
}

// A refused store is recorded as such: readers in later processes say so
// instead of answering from it.
void escribir_rechazo(const std::filesystem::path& bd, const std::string& error) {
    const auto estado = estado_de(bd);
    if (!estado) return;
    escribir_linea_registro(bd, std::string(MARCA_DANADA) + ' ' + texto_estado(*estado) + ' ' + error);
}

// The record beside the store when it vouches for its present state (a log
// with frames in it is a change the record does not cover) and its full
// check is not due again.
std::optional<Periodo> registro_vigente(const std::filesystem::path& bd) {
    const auto registro = leer_registro(bd);
    if (!registro || !registro_wal_vacio(bd)) return std::nullopt;
    const auto estado = estado_de(bd);
    if (!estado || !(*estado == registro->estado) || registro->periodo.vencido()) return std::nullopt;
    return registro->periodo;
}

// True when the store file (its log aside) is in a state a DORVA process
// produced: the one this process last left, or the one its record holds.
bool archivo_avalado(const std::filesystem::path& bd) {
    const auto estado = estado_de(bd);
    if (!estado) return false;
    if (g_estado_propio == estado) return true;
    const auto registro = leer_registro(bd);
    return registro && registro->estado == *estado;
}

std::mutex g_mutex_integridad;        // one full check at a time; the others wait for its answer
std::optional<Archivo> g_verificado;  // the file whose full check answered "ok" (or its record, with a quick check)
std::optional<Archivo> g_rapida;      // the file whose page check (quick_check) answered "ok"
Periodo g_periodo;                    // of the record that vouches for g_verificado
std::atomic<int> g_rapidas{0};        // quick checks run by this process
std::optional<std::pair<Archivo, std::string>> g_fallido;  // a file refused, with the error
std::atomic<bool> g_interrumpir{false};
std::atomic<int> g_completas{0};  // full checks run by this process
// An own write committed to the vouched store whose log could not be folded
// then (a reader held it): the next registration, or the end of the process,
// folds it and records the state.
std::atomic<bool> g_pendiente{false};
// The store lost this process' trust (a change it did not make, damage met
// by a reader or a writer): its next writer connection waits for the full
// check (`antes_de_escribir`). Cleared by a check that passes.
bool g_revision_debida = false;
// True once this process checked the store or lost trust in it: before
// that, writer connections are not asked about (the bootstrap's callers
// check first).
std::atomic<bool> g_vigilando{false};
// Writes in progress outside the write-ahead log (`EscrituraDirecta`): the
// file's state moves under them before their writer registers it.
std::atomic<int> g_directas{0};
// The thread opens a writer connection of the bootstrap's own (holding
// g_mutex_integridad, or for the check the gate runs): not asked about.
thread_local int t_propio = 0;
struct Propio {
    Propio() { ++t_propio; }
    ~Propio() { --t_propio; }
    Propio(const Propio&) = delete;
    Propio& operator=(const Propio&) = delete;
};

// Under g_mutex_integridad: the store was changed by someone else since this
// process last vouched for it. Its record is dropped and nothing this process
// checked holds any longer: the full check runs before its next write.
void desconfiar(const std::filesystem::path& bd) {
    olvidar_registro(bd);
    g_verificado.reset();
    g_rapida.reset();
    g_estado_propio.reset();
    g_pendiente = false;
    g_revision_debida = true;
    g_vigilando = true;
}

// Under g_mutex_integridad: a check passed on `archivo`; this process vouches
// for it from here on.
void avalar(const std::optional<Archivo>& archivo) {
    g_verificado = archivo;
    g_revision_debida = false;
    g_vigilando = true;
}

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
    // The check reads every page once: through the page cache, not through a
    // map of the whole file, whose pages would all count toward the process'
    // memory while it runs beside an import.
    con.exec("PRAGMA mmap_size = 0");
    SQLite::Statement q(con, pragma);
    return q.executeStep() ? q.getColumn(0).getString() : std::string();
}

// A refusal: remembered for the file in this process, recorded beside it for
// later ones, and raised.
[[noreturn]] void rechazar(const std::filesystem::path& bd, const std::optional<Archivo>& archivo, std::string error) {
    std::replace(error.begin(), error.end(), '\n', ' ');  // SQLite's answer may span lines
    if (archivo) g_fallido.emplace(*archivo, error);
    g_vigilando = true;  // every later writer of this process is refused too
    escribir_rechazo(bd, error);
    throw plataforma::ErrorEjecucion(error);
}

// SQLite's page check on `con`: a store failing it is refused.
void revisar_paginas(SQLite::Database& con, const std::filesystem::path& bd, const std::optional<Archivo>& archivo) {
    ++g_rapidas;
    const std::string respuesta = primera_respuesta(con, "PRAGMA quick_check");
    if (!es_ok(respuesta)) rechazar(bd, archivo, "SQLite quick_check: " + respuesta);
}

enum class Hasta { rapida, completa };

// Under g_mutex_integridad: SQLite's full check of the store on `con`. It
// vouches only for the state it read: the log is folded into the file and
// the file's state taken before the check; that state is recorded only when
// the file still stands in it, its log empty, once the check answered. A
// change made meanwhile (another program writing while the check reads) is
// no state anyone checked: nothing is recorded, and this process' next write
// finds the file in a state it does not vouch for and checks again.
std::string revisar_completa(SQLite::Database& con, const std::filesystem::path& bd,
                             const std::optional<Archivo>& archivo) {
    olvidar_registro(bd);
    const bool vaciado = vaciar_wal(con);
    const auto revisado = estado_de(bd);
    // The check reads every page and every index entry; on a large history a
    // page cache of 64 MiB (instead of SQLite's 2 MiB) saves most re-reads.
    con.exec("PRAGMA cache_size = -65536");
    ++g_completas;
    std::string respuesta = primera_respuesta(con, "PRAGMA integrity_check");
    con.exec("PRAGMA cache_size = -2000");
    // A refused store stays refused: the callers waiting behind this check
    // get the same answer at once.
    if (!es_ok(respuesta)) rechazar(bd, archivo, "SQLite integrity_check: " + respuesta);
    if (detalle::al_terminar_verificacion_completa) detalle::al_terminar_verificacion_completa();
    avalar(archivo);
    const std::int64_t fin = ahora_s();
    g_periodo = Periodo{fin, 0, fin};
    g_estado_propio = revisado;
    if (vaciado && revisado && registro_wal_vacio(bd) && estado_de(bd) == revisado)
        escribir_linea_registro(bd, linea_registro(*revisado, g_periodo));
    return respuesta;
}

// The check owed before this process writes to the store, on `con`; a caller
// that arrives while another thread runs it waits for it. Nothing again for
// a file this process already saw pass. While the record beside the store
// vouches for it, SQLite's page check (quick_check, a fraction of the full
// one) finds damage made since under an unchanged file state, when it did
// not pass on that state today already; otherwise the
// full check runs (`Hasta::completa`), or only the page check with the full
// one still owed (`Hasta::rapida`, the window's start: "" is returned).
// `avalada`: the record's period as the caller found it vouching for the
// store before it began to write (a log holding frames of its transaction,
// not yet committed, is no change the record failed to cover).
std::string comprobar(SQLite::Database& con, Hasta hasta, const std::optional<Periodo>& avalada = std::nullopt) {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (archivo && g_verificado == archivo) {
        if (archivo_avalado(bd)) return "ok";
        desconfiar(bd);  // changed meanwhile by someone else: checked again, in full
    }
    if (archivo && g_fallido && g_fallido->first == *archivo) throw plataforma::ErrorEjecucion(g_fallido->second);
    if (const auto rechazo = archivo ? leer_rechazo(bd) : std::nullopt) {
        // Refused by an earlier process, and unchanged since.
        g_fallido.emplace(*archivo, *rechazo);
        throw plataforma::ErrorEjecucion(*rechazo);
    }
    auto vigente = !archivo ? std::nullopt : avalada ? avalada : registro_vigente(bd);
    if (vigente || hasta == Hasta::rapida) {
        // A vouched store whose every page passed the check today needs none.
        if (!(vigente && vigente->rapida_al_dia()) && !(archivo && g_rapida == archivo)) {
            const auto revisado = vigente ? leer_registro(bd) : std::nullopt;
            const std::int64_t inicio = ahora_s();
            revisar_paginas(con, bd, archivo);
            g_rapida = archivo;
            if (vigente) {
                vigente->rapida_s = inicio;
                if (revisado) anotar_rapida(bd, revisado->estado, inicio);
            }
        }
        if (!vigente) return "";
        avalar(archivo);
        g_periodo = *vigente;
        if (const auto registro = leer_registro(bd)) g_estado_propio = registro->estado;
        return "ok";
    }
    return revisar_completa(con, bd, archivo);
}

std::string integridad_completa(SQLite::Database& con) { return comprobar(con, Hasta::completa); }

// A writer met a damage error in the store: the page check runs now, whatever
// the record says of the last one. Its refusal is recorded and raised; when
// the pages pass (or the check cannot answer), nothing this process or the
// record vouched for holds, and the full check runs before the next write.
void ante_dano() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (!archivo) return;
    if (g_fallido && g_fallido->first == *archivo) throw plataforma::ErrorEjecucion(g_fallido->second);
    try {
        auto con = sqlite_context::abrir_lector(bd);
        revisar_paginas(con, bd, archivo);
    } catch (const std::exception&) {
        if (g_fallido && g_fallido->first == *archivo) throw;  // refused by the check
    }
    desconfiar(bd);
}

// Before a writer connection of this process reaches the store (the
// opener's hook, `con` just opened): a store this process vouched for and
// finds in a state no DORVA process left, or one it lost trust in since
// (`desconfiar`), gets the full check first, on a connection of its own; a
// store refused is refused. Any other file, and a process that never
// checked the store, pass untouched.
void antes_de_escribir(sqlite3* con) {
    if (t_propio > 0 || !g_vigilando.load()) return;
    const char* nombre = sqlite3_db_filename(con, "main");
    const auto abierto = nombre && *nombre ? archivo_de(nombre) : std::nullopt;
    if (!abierto) return;
    {
        std::lock_guard<std::mutex> g(g_mutex_integridad);
        const auto bd = database::DB_PATH();
        const auto archivo = archivo_de(bd);
        if (!archivo || archivo->dispositivo != abierto->dispositivo || archivo->nodo != abierto->nodo) return;
        if (g_fallido && g_fallido->first == *archivo) throw plataforma::ErrorEjecucion(g_fallido->second);
        if (g_verificado == archivo) {
            if (g_directas.load() > 0 || archivo_avalado(bd)) return;
            desconfiar(bd);
        }
        if (!g_revision_debida) return;
    }
    const Propio propio;
    auto revision = database::conectar();
    (void)comprobar(revision, Hasta::completa);
}

enum class Comprobacion { completa, rapida };

}  // namespace

void ante_dano_de_lectura(const std::exception& error) noexcept {
    try {
        if (!plataforma::es_dano(error)) return;
        std::lock_guard<std::mutex> g(g_mutex_integridad);
        const auto bd = database::DB_PATH();
        const auto archivo = archivo_de(bd);
        if (!archivo || (g_fallido && g_fallido->first == *archivo)) return;
        // A refusal recorded beside the store says more than a dropped record.
        if (leer_rechazo(bd)) return;
        desconfiar(bd);
    } catch (...) {
        // the reader's own error is what its caller reports
    }
}

const esquema::Tabla& TABLA_EQUIPO_ASIGNACIONES() { return TABLA; }
const esquema::Indice& INDICE_EQUIPO_ASIGNACIONES() { return INDICE; }

namespace detalle {

std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla) {
    return esquema::columnas_de(con, tabla);
}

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

std::function<void()> antes_de_comprobar_en_curso;
std::function<void()> al_terminar_verificacion_completa;

bool vencer_comprobacion_de_paginas() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    auto registro = leer_registro(bd);
    if (!registro) return false;
    registro->periodo.rapida_s = 0;
    escribir_linea_registro(bd, linea_registro(registro->estado, registro->periodo));
    return static_cast<bool>(leer_registro(bd));
}

int verificaciones_completas() { return g_completas.load(); }
int verificaciones_rapidas() { return g_rapidas.load(); }

void olvidar_verificaciones() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    g_verificado.reset();
    g_rapida.reset();
    g_fallido.reset();
    g_estado_propio.reset();
    g_interrumpir = false;
    g_pendiente = false;
    g_revision_debida = false;
    g_vigilando = false;
}

}  // namespace detalle

namespace {

// True when the store file exists with something in it (a new store has
// nothing to check before its first write).
bool hay_base() {
    std::error_code e;
    const auto bd = database::DB_PATH();
    return std::filesystem::is_regular_file(bd, e) && std::filesystem::file_size(bd, e) > 0 && !e;
}

// The answer's fields, read from the prepared store on `b`.
ResultadoBootstrap resultado(SQLite::Database& b, bool migracion_aplicada) {
    const auto tablas = esquema::objetos_de_tipo(b, "table");
    const auto columnas_oportunidades = detalle::_columnas(b, "oportunidades");
    ResultadoBootstrap r;
    r.estado = "OK";
    r.version = std::string(VERSION_BOOTSTRAP);
    r.db = database::DB_PATH().string();
    r.migracion_aplicada = migracion_aplicada;
    r.analisis_cargas = tablas.count("analisis_cargas") > 0;
    r.clave_oportunidad = columnas_oportunidades.count("clave_oportunidad") > 0;
    r.equipo_asignaciones = tablas.count("equipo_asignaciones") > 0;
    return r;
}

// The window's start over a store whose record vouches for it, when its
// preparation would write nothing: then the window need not wait for the page
// check, which `verificar_integridad` runs on the worker (every writer waits
// for it, and readers of a vouched store read without one anyway); the
// console import's likewise, whose page check runs beside its transaction
// (`asegurar_base_para_confirmar`, with the record's period found here).
// Whether it would write is asked of SQLite itself: every statement of the
// preparation runs in one deferred transaction on one connection, which takes
// the write lock only when a statement is about to change something (a table,
// index or column created, a view replaced, a row of the demo state added;
// a CREATE ... IF NOT EXISTS of something present reads only). When none
// took it, nothing was written; when one did, or anything failed, the
// transaction is rolled back unwritten and the start checks first, as any
// other. The migration of the persistence columns runs on connections of its
// own, so only its read-only probe is asked here: when it is owed, so is the
// check. Nothing when the store is not vouched for, was refused, or was
// already checked in this process (then the usual start costs nothing).
struct SinEscribir {
    ResultadoBootstrap resultado;
    Periodo periodo;  // of the record that vouches for the store
};

// Whether the preparation would write to the store on `b`, asked as above
// and rolled back unwritten; any failure counts as a write.
bool escribiria(SQLite::Database& b) {
    using sqlite_context::Transaccion;
    try {
        Transaccion transaccion(b, Transaccion::Modo::diferida);
        database::crear_tablas_base(b);
        bool r = true;
        if (!detalle::_requiere_migracion_persistencia(b)) {
            migrar_evolucion_comercial_v1::asegurar_esquema(b);
            detalle::_asegurar_equipo_asignaciones(b);
            g_paso_estado_demo.load()(b);
            r = sqlite3_txn_state(b.getHandle(), "main") == SQLITE_TXN_WRITE;
        }
        transaccion.deshacer();
        return r;
    } catch (const std::exception&) {
        return true;
    }
}

// Whether this process may write to the store after no more than its page
// check: it passed the full check here, or its record vouches for it (a
// store refused is refused by the check itself).
bool basta_la_comprobacion_rapida() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (!archivo || g_verificado == archivo || (g_fallido && g_fallido->first == *archivo)) return true;
    return leer_rechazo(bd) || registro_vigente(bd);
}

std::optional<SinEscribir> preparar_sin_escribir() {
    const auto bd = database::DB_PATH();
    Periodo periodo;
    {
        std::lock_guard<std::mutex> g(g_mutex_integridad);
        const auto archivo = archivo_de(bd);
        if (!archivo || g_verificado == archivo || (g_fallido && g_fallido->first == *archivo)) return std::nullopt;
        if (leer_rechazo(bd)) return std::nullopt;
        const auto vigente = registro_vigente(bd);
        if (!vigente) return std::nullopt;
        periodo = *vigente;
    }
    auto b = database::conectar();
    // A failure counts as a write: the usual start meets it after its check.
    if (escribiria(b)) return std::nullopt;
    detalle::_verificar_columnas(b);
    return SinEscribir{resultado(b, false), periodo};
}

ResultadoBootstrap preparar(Comprobacion comprobacion) {
    if (comprobacion == Comprobacion::rapida && hay_base()) {
        if (auto r = preparar_sin_escribir()) return r->resultado;
    }
    // Nothing is written to a store this process has not checked: the page
    // check is enough only for a store its record vouches for, or for one the
    // preparation leaves unwritten (the window's start then leaves the full
    // check to its worker); any other gets the full check first.
    std::string integridad;
    if (hay_base()) {
        auto con = database::conectar();
        Hasta hasta = comprobacion == Comprobacion::completa ? Hasta::completa : Hasta::rapida;
        if (hasta == Hasta::rapida && !basta_la_comprobacion_rapida() && escribiria(con)) hasta = Hasta::completa;
        const std::string respuesta = comprobar(con, hasta);
        if (hasta == Hasta::completa) integridad = respuesta;
    }
    // The whole schema in one transaction: the base tables, the persistence
    // columns, the evolution schema, the assignments table and the demo state.
    // A store made already is only read; a second process creating the same
    // store waits for this one's commit and then finds it made; an error
    // rolls all of it back before B closes.
    auto b = database::conectar();
    bool requiere = false;
    std::optional<migrar_persistencia_orbel::InformeMigracion> informe;
    sqlite_context::paso_de_esquema(b, [&] {
        informe.reset();
        database::crear_tablas_base(b);
        requiere = detalle::_requiere_migracion_persistencia(b);
        if (requiere) informe = migrar_persistencia_orbel::migrar(b);
        migrar_evolucion_comercial_v1::asegurar_esquema(b);
        detalle::_asegurar_equipo_asignaciones(b);
        g_paso_estado_demo.load()(b);
    });
    database::anunciar_base_datos();
    if (informe) migrar_persistencia_orbel::imprimir_informe(*informe);

    detalle::_verificar_columnas(b);
    if (comprobacion == Comprobacion::completa) integridad = integridad_completa(b);
    // The fast start reads no whole file before the window unless it had to
    // write to a store nobody vouched for: the full check is otherwise left
    // to `verificar_integridad`, which writers wait for.
    ResultadoBootstrap r = resultado(b, requiere);
    r.integrity_check = integridad;
    b = SQLite::Database(":memory:");  // the store's connection closes before the state is recorded
    registrar_escritura_propia();
    return r;
}

}  // namespace

PasoEsquema registrar_paso_estado_demo(PasoEsquema paso) {
    return g_paso_estado_demo.exchange(paso ? paso : &sin_paso);
}

ResultadoBootstrap asegurar_base_actual() { return preparar(Comprobacion::completa); }

ResultadoBootstrap preparar_arranque() {
    g_interrumpir = false;  // a new start: its own full check is yet to run
    return preparar(Comprobacion::rapida);
}

ComprobacionEnCurso asegurar_base_para_confirmar() {
    if (hay_base()) {
        if (auto r = preparar_sin_escribir()) {
            database::anunciar_base_datos();  // as every writer's preparation prints it
            // The check reads on a connection of its own, so in the store's
            // write-ahead mode it sees the store as it was before the
            // caller's transaction, whatever that transaction writes meanwhile.
            return ComprobacionEnCurso(std::async(std::launch::async, [periodo = r->periodo] {
                if (detalle::antes_de_comprobar_en_curso) detalle::antes_de_comprobar_en_curso();
                auto con = sqlite_context::abrir_lector(database::DB_PATH());
                (void)comprobar(con, Hasta::completa, periodo);
            }));
        }
    }
    (void)asegurar_base_actual();
    return {};
}

ComprobacionEnCurso::ComprobacionEnCurso(std::future<void> respuesta) : respuesta_(std::move(respuesta)) {}

ComprobacionEnCurso::~ComprobacionEnCurso() {
    if (respuesta_.valid()) respuesta_.wait();
}

void ComprobacionEnCurso::exigir(const std::exception& error) {
    exigir();
    if (plataforma::es_dano(error)) ante_dano();
}

void ComprobacionEnCurso::exigir() {
    if (respuesta_.valid()) {
        try {
            respuesta_.get();
        } catch (...) {
            rechazo_ = std::current_exception();
        }
    }
    if (rechazo_) std::rethrow_exception(rechazo_);
}

std::string verificar_integridad() {
    auto con = database::conectar();
    return integridad_completa(con);
}

std::string verificar_integridad_completa() {
    const Propio propio;  // its own connection is not asked about: it is the check
    auto con = database::conectar();
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    // Nothing remembered stands in for it: an earlier answer of this
    // process, the record, a refusal recorded beside the store.
    g_verificado.reset();
    g_rapida.reset();
    g_fallido.reset();
    return revisar_completa(con, bd, archivo);
}

void interrumpir_verificacion() { g_interrumpir = true; }

void comprobar_para_lectura() {
    if (!hay_base()) return;
    const auto bd = database::DB_PATH();
    if (const auto rechazo = leer_rechazo(bd)) throw plataforma::ErrorEjecucion(*rechazo);
    if (registro_vigente(bd)) return;
    auto con = sqlite_context::abrir_lector(bd);
    (void)comprobar(con, Hasta::rapida);
}

namespace {

enum class Forma {
    al_confirmar,  // right after a commit: the log is folded only if no reader holds it
    esperando,     // waits for the readers, as the connection waits on a lock
    carga,         // waiting, and the write counts toward the next full check
};

void registrar_al_salir();

void dejar_pendiente() {
    static std::once_flag al_salir;
    g_pendiente = true;
    std::call_once(al_salir, [] { std::atexit(&registrar_al_salir); });
}

// Under g_mutex_integridad, for the store this process vouches for, whose
// file `con` reaches as `esquema`: folds the log into it and records its
// state. Nothing for any other file.
void registrar_bajo_candado(sqlite3* con, const char* esquema, Forma forma) {
    if (!g_verificado) return;  // nothing vouched for in this process
    const std::filesystem::path bd = g_verificado->ruta;
    const char* nombre = sqlite3_db_filename(con, esquema);
    const auto archivo = nombre && *nombre ? archivo_de(nombre) : std::nullopt;
    if (!archivo || archivo->dispositivo != g_verificado->dispositivo || archivo->nodo != g_verificado->nodo) return;
    // Nothing written since the record (a bootstrap that found the schema
    // current, a registration right after the commit): it holds for the
    // store as it stands.
    if (forma != Forma::carga) {
        if (const auto registro = leer_registro(bd);
            registro && registro_wal_vacio(bd) && estado_de(bd) == std::optional<EstadoArchivo>(registro->estado)) {
            g_pendiente = false;
            return;
        }
    }
    // The record vouches only for a state this process produced: a store
    // file changed by someone else before this commit is no own write.
    if (!archivo_avalado(bd)) {
        desconfiar(bd);
        return;
    }
    // Read and written in one step under the lock of this process (a load's
    // registration also holds the turn of the loads): what other processes
    // recorded since is kept.
    g_periodo = fundido(bd, g_periodo);
    if (forma == Forma::carga) ++g_periodo.escrituras;
    const bool vaciado = vaciar_wal(con, esquema, forma != Forma::al_confirmar);
    g_estado_propio = estado_de(bd);  // a fold cut short by a reader may have copied part of the log
    if (vaciado) {
        g_pendiente = false;
        escribir_registro(bd, g_periodo);
        return;
    }
    dejar_pendiente();
}

// The observer of every commit of the program's connections: a write to the
// store this process vouches for is its own, and the record follows it. A
// check running in this process meanwhile records the state it leaves.
void tras_confirmar(sqlite3* con, const char* esquema) {
    try {
        std::unique_lock<std::mutex> g(g_mutex_integridad, std::try_to_lock);
        if (!g.owns_lock()) {
            dejar_pendiente();
            return;
        }
        registrar_bajo_candado(con, esquema, Forma::al_confirmar);
    } catch (...) {
        dejar_pendiente();
    }
}

// The passive checkpoint after a large commit: when it folds frames into
// the store this process vouches for, the file's new state is its own.
void punto_control(sqlite3* con, const char* esquema) {
    std::unique_lock<std::mutex> g(g_mutex_integridad, std::try_to_lock);
    std::optional<std::filesystem::path> propio;
    try {
        if (g.owns_lock() && g_verificado) {
            const char* nombre = sqlite3_db_filename(con, esquema);
            const auto archivo = nombre && *nombre ? archivo_de(nombre) : std::nullopt;
            if (archivo && archivo->dispositivo == g_verificado->dispositivo && archivo->nodo == g_verificado->nodo &&
                archivo_avalado(g_verificado->ruta))
                propio = g_verificado->ruta;
        }
    } catch (...) {
        propio.reset();
    }
    (void)sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (propio) g_estado_propio = estado_de(*propio);
}

[[maybe_unused]] const bool g_observando =
    (sqlite_context::fijar_tras_confirmar(&tras_confirmar), sqlite_context::fijar_punto_control(&punto_control),
     sqlite_context::fijar_antes_de_escribir(&antes_de_escribir), plataforma::fijar_ante_dano(&ante_dano_de_lectura),
     true);

// The last chance of a pending registration, when the process ends (its
// connections are closed by then).
void registrar_al_salir() {
    if (!g_pendiente) return;
    try {
        std::unique_lock<std::mutex> g(g_mutex_integridad, std::try_to_lock);
        if (!g.owns_lock() || !g_verificado) return;
        std::error_code e;
        if (!std::filesystem::is_regular_file(g_verificado->ruta, e)) return;
        const Propio propio;
        auto con = sqlite_context::abrir_lectura_escritura(g_verificado->ruta, {.claves_foraneas = false});
        registrar_bajo_candado(con.getHandle(), "main", Forma::esperando);
    } catch (...) {
        // only a check more in the next process
    }
}

// `con` folds the log; without one, a connection of its own.
void registrar_escritura(SQLite::Database* con, Forma forma) {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto archivo = archivo_de(database::DB_PATH());
    if (!archivo || g_verificado != archivo) return;  // nothing vouched for in this process
    try {
        const Propio propio;
        std::optional<SQLite::Database> propia;
        if (!con) con = &propia.emplace(database::conectar());
        registrar_bajo_candado(con->getHandle(), "main", forma);
    } catch (const std::exception&) {
        dejar_pendiente();
    }
}

}  // namespace

void registrar_escritura_propia() { registrar_escritura(nullptr, Forma::esperando); }

EscrituraDirecta::EscrituraDirecta() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    avalada_ = archivo && g_verificado == archivo && archivo_avalado(bd);
    if (avalada_) {
        ++g_directas;
        en_curso_ = true;
    }
}

EscrituraDirecta::~EscrituraDirecta() {
    if (en_curso_) --g_directas;
}

void EscrituraDirecta::registrar() {
    if (en_curso_) {
        en_curso_ = false;
        --g_directas;
    }
    {
        std::lock_guard<std::mutex> g(g_mutex_integridad);
        const auto bd = database::DB_PATH();
        if (!avalada_) {
            if (g_verificado) desconfiar(bd);
            return;
        }
        g_estado_propio = estado_de(bd);
    }
    registrar_escritura_propia();
}

void registrar_escritura_propia(SQLite::Database& con) { registrar_escritura(&con, Forma::esperando); }

void registrar_carga_propia(SQLite::Database& con) { registrar_escritura(&con, Forma::carga); }

}  // namespace core::bootstrap_bd
