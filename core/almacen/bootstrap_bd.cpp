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
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/almacen/migrar_persistencia_orbel.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace core::bootstrap_bd {
namespace {

using esquema::Columna;
using registro::Aval;
using registro::CandadoRegistro;
using registro::EstadoArchivo;
using registro::estado_de;
using registro::Periodo;
using registro::Verificacion;
using Modo = registro::CandadoRegistro::Modo;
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

bool mismo_archivo(const Archivo& a, const Archivo& b) { return a.dispositivo == b.dispositivo && a.nodo == b.nodo; }

// True when the write-ahead log holds no frame: the store file alone is the data.
bool registro_wal_vacio(const std::filesystem::path& bd) {
    std::error_code e;
    const auto wal = std::filesystem::path(bd.string() + "-wal");
    if (!std::filesystem::exists(wal, e)) return true;
    const auto n = std::filesystem::file_size(wal, e);
    return !e && n == 0;
}

// ---- the commits held in the write-ahead log
//
// A program that keeps the store open keeps its commits in the log, the
// store file untouched, and the next fold would carry them into the file as
// if they were this program's own. Each commit ends in one frame of the log
// (its commit frame) of the log's current generation (its two salts): the
// commits this process made, or read through a full check that passed, are
// known; any other commit frame found before a write or a fold is an outside
// change.

struct Generacion {
    std::uint32_t sal1 = 0, sal2 = 0;
    bool operator==(const Generacion&) const = default;
};

struct Confirmados {
    Generacion generacion;
    std::vector<std::uint32_t> marcos;  // the commit frames' indexes, from 1
};

std::uint32_t grande_u32(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The log's header: its generation and page size; nothing without a log or
// with a header SQLite would not read either (it then reads no frame of it).
std::optional<std::pair<Generacion, std::uint32_t>> cabecera_wal(std::ifstream& wal) {
    std::array<unsigned char, 32> h{};
    if (!wal.read(reinterpret_cast<char*>(h.data()), h.size())) return std::nullopt;
    const std::uint32_t magia = grande_u32(h.data()), pagina = grande_u32(h.data() + 8);
    if ((magia != 0x377f0682 && magia != 0x377f0683) || pagina < 512 || pagina > 65536 || (pagina & (pagina - 1)))
        return std::nullopt;
    return std::pair{Generacion{grande_u32(h.data() + 16), grande_u32(h.data() + 20)}, pagina};
}

// The commit frames of the log's current generation: its frames run from the
// header until the first one of another generation (an older log the current
// one overwrites) or the end of the file.
std::optional<Confirmados> confirmados_en_wal(const std::filesystem::path& bd) {
    std::ifstream wal(bd.string() + "-wal", std::ios::binary);
    if (!wal) return std::nullopt;
    const auto cabecera = cabecera_wal(wal);
    if (!cabecera) return std::nullopt;
    Confirmados r{cabecera->first, {}};
    const std::streamoff paso = std::streamoff{24} + cabecera->second;
    std::array<unsigned char, 24> f{};
    for (std::uint32_t i = 1;; ++i) {
        wal.seekg(32 + (std::streamoff{i} - 1) * paso);
        if (!wal.read(reinterpret_cast<char*>(f.data()), f.size())) break;
        if (!(Generacion{grande_u32(f.data() + 8), grande_u32(f.data() + 12)} == r.generacion)) break;
        if (grande_u32(f.data() + 4) != 0) r.marcos.push_back(i);  // the store's size after a commit
    }
    return r;
}

std::mutex g_mutex_confirmados;  // taken alone, never while waiting for another lock
std::vector<std::pair<Generacion, std::uint32_t>> g_confirmados_propios;

// The generation of the log as it stands (nothing without one).
std::optional<Generacion> generacion_wal(const std::filesystem::path& bd) {
    std::ifstream wal(bd.string() + "-wal", std::ios::binary);
    const auto cabecera = wal ? cabecera_wal(wal) : std::nullopt;
    return cabecera ? std::optional<Generacion>(cabecera->first) : std::nullopt;
}

// Keeps the commit that just ended at frame `marco` of the log as known.
void conocer_confirmado(const std::filesystem::path& bd, int marco) {
    const auto generacion = generacion_wal(bd);
    if (!generacion || marco <= 0) return;
    std::lock_guard<std::mutex> g(g_mutex_confirmados);
    std::erase_if(g_confirmados_propios, [&](const auto& c) { return !(c.first == *generacion); });
    g_confirmados_propios.emplace_back(*generacion, static_cast<std::uint32_t>(marco));
}

// Keeps every commit the log holds now as known (a full check read them).
void conocer_confirmados(const std::filesystem::path& bd) {
    const auto en_wal = confirmados_en_wal(bd);
    std::lock_guard<std::mutex> g(g_mutex_confirmados);
    g_confirmados_propios.clear();
    if (en_wal)
        for (const std::uint32_t m : en_wal->marcos) g_confirmados_propios.emplace_back(en_wal->generacion, m);
}

// True when the log holds a commit this process neither made nor checked:
// another program's (or another DORVA process' whose fold a reader held).
// A commit of this process on another thread is known only once its hook
// ran, right after the write lock was let go: an unknown commit is waited
// for a moment before it counts as someone else's.
bool confirmados_ajenos(const std::filesystem::path& bd) {
    if (registro_wal_vacio(bd)) return false;
    const auto en_wal = confirmados_en_wal(bd);
    if (!en_wal) return false;
    const auto conocidos = [&] {
        std::lock_guard<std::mutex> g(g_mutex_confirmados);
        return std::all_of(en_wal->marcos.begin(), en_wal->marcos.end(), [&](std::uint32_t m) {
            return std::find(g_confirmados_propios.begin(), g_confirmados_propios.end(),
                             std::pair{en_wal->generacion, m}) != g_confirmados_propios.end();
        });
    };
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!conocidos()) {
        if (std::chrono::steady_clock::now() >= limite) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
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

// ---- the record beside the store, always through its lock (see
// bootstrap_bd_registro.hpp). The process' own mutex is always taken before
// the record's lock, never while holding it.

std::optional<Aval> leer_registro(const std::filesystem::path& bd) {
    const CandadoRegistro candado(bd, Modo::compartido);
    return registro::leer_aval(candado.texto());
}

// The refusal recorded beside a store found damaged, while the file is as it
// was then (a restored or repaired store is checked again): the program's
// own message, never a text of the record.
std::optional<std::string> leer_rechazo(const std::filesystem::path& bd) {
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto rechazo = registro::leer_rechazo(candado.texto());
    if (!rechazo) return std::nullopt;
    const auto actual = estado_de(bd);
    if (!actual || !(*actual == rechazo->estado)) return std::nullopt;
    return registro::mensaje_rechazo(rechazo->verificacion);
}

// An empty record vouches for nothing. A record that cannot be written is
// only a check more next time.
void olvidar_registro(const std::filesystem::path& bd) {
    const CandadoRegistro candado(bd, Modo::exclusivo);
    (void)candado.escribir("");
}

// `propio` (a process' memory of the record) with what the record beside the
// store holds now: another process may have recorded loads, or a page check,
// since this one read it. The count is never lowered nor the last full check
// made newer by a process that remembers less: the larger count, the older
// full check, the newer page check.
Periodo fundido(const std::optional<Aval>& registro, Periodo propio) {
    if (registro) {
        propio.escrituras = std::max(propio.escrituras, registro->periodo.escrituras);
        propio.completa_s = std::min(propio.completa_s, registro->periodo.completa_s);
        propio.rapida_s = std::max(propio.rapida_s, registro->periodo.rapida_s);
    }
    return propio;
}

// A refused store is recorded as such: readers in later processes say so
// instead of answering from it.
void escribir_rechazo(const std::filesystem::path& bd, Verificacion verificacion) {
    const CandadoRegistro candado(bd, Modo::exclusivo);
    const auto estado = estado_de(bd);
    if (estado) (void)candado.escribir(registro::linea(registro::Rechazo{*estado, verificacion}));
}

// The record beside the store when it vouches for its present state (a log
// with frames in it is a change the record does not cover) and its full
// check is not due again.
std::optional<Periodo> registro_vigente(const std::filesystem::path& bd) {
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto registro = registro::leer_aval(candado.texto());
    if (!registro || !registro_wal_vacio(bd)) return std::nullopt;
    const auto estado = estado_de(bd);
    if (!estado || !(*estado == registro->estado) || registro->periodo.vencido()) return std::nullopt;
    return registro->periodo;
}

// ---- what this process knows of the store

std::mutex g_mutex_integridad;        // one check at a time; the others wait for its answer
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
// by a reader or a writer): the full check runs before its next write,
// whatever the record beside the store says by then. Cleared by a check
// that passes.
bool g_revision_debida = false;
// The state of the store file as this process last saw it produce it: the
// state it recorded beside the store, or the one its own fold of the log
// left. A store file in any other state (and not in the state its record
// holds, which another DORVA process vouched for) was changed by someone else.
std::optional<EstadoArchivo> g_estado_propio;
// Writes in progress outside the write-ahead log (`EscrituraDirecta`): the
// file's state moves under them before their writer registers it.
std::atomic<int> g_directas{0};
// Page checks running beside a writer's open transaction
// (`asegurar_base_para_confirmar`): that writer's connections pass, since it
// commits only on the check's answer.
std::atomic<int> g_en_curso{0};
// The window's start left a check owed to its worker (`preparar_arranque`):
// until it answers, the thread that started the window does not wait for it
// (a write there is refused, with a Spanish message), and every other
// writer of this process waits for it.
std::atomic<bool> g_arranque_pendiente{false};
std::atomic<std::thread::id> g_hilo_arranque{};

// What the gates read without waiting for a running check: the store this
// process vouches for in the state it left, and the store it refused. Set
// from the values above, under g_mutex_integridad, by `publicar`.
struct Publicado {
    std::optional<std::pair<Archivo, EstadoArchivo>> aval;
    std::optional<std::pair<Archivo, std::string>> fallido;
};
std::mutex g_mutex_publicado;
Publicado g_publicado;

// Under g_mutex_integridad, after any change of the values above.
void publicar() {
    Publicado p;
    if (g_verificado && g_estado_propio && !g_revision_debida &&
        g_estado_propio->dispositivo == g_verificado->dispositivo && g_estado_propio->nodo == g_verificado->nodo &&
        !(g_fallido && g_fallido->first == *g_verificado))
        p.aval.emplace(*g_verificado, *g_estado_propio);
    p.fallido = g_fallido;
    std::lock_guard<std::mutex> g(g_mutex_publicado);
    g_publicado = std::move(p);
}

Publicado publicado() {
    std::lock_guard<std::mutex> g(g_mutex_publicado);
    return g_publicado;
}

void fijar_propio(const std::optional<EstadoArchivo>& estado) {
    g_estado_propio = estado;
    publicar();
}

// Whether the store file's state `estado` is one a DORVA process produced:
// the one this process last left, or the one the record `registro` holds.
bool dejado_por_dorva(const EstadoArchivo& estado, const std::optional<Aval>& registro) {
    return g_estado_propio == estado || (registro && registro->estado == estado);
}

// True when the store file (its log aside) is in a state a DORVA process
// produced: the one this process last left, or the one its record holds.
bool archivo_avalado(const std::filesystem::path& bd) {
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto estado = estado_de(bd);
    if (!estado) return false;
    if (g_estado_propio == estado) return true;  // no need to read the record
    const auto registro = registro::leer_aval(candado.texto());
    return registro && registro->estado == *estado;
}

// A page check begun at `inicio` passed on the store in the state `revisado`
// its record vouched for: the record takes the check's time while the file
// still stands so, its log empty. Any write since is its writer's to record
// (or brings the full check back); then the time is only carried by this
// process' next own record.
void anotar_rapida(const std::filesystem::path& bd, const EstadoArchivo& revisado, std::int64_t inicio) {
    const CandadoRegistro candado(bd, Modo::exclusivo);
    auto registro = registro::leer_aval(candado.texto());
    if (!registro || !(registro->estado == revisado) || !registro_wal_vacio(bd)) return;
    if (estado_de(bd) != std::optional<EstadoArchivo>(revisado)) return;
    registro->periodo.rapida_s = inicio;
    (void)candado.escribir(registro::linea(*registro));
}

// The thread opens a writer or a reader of the bootstrap's own (holding
// g_mutex_integridad, or for the check a gate runs): not asked about.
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
    publicar();
}

// Under g_mutex_integridad: a check passed on `archivo`; this process vouches
// for it from here on.
void avalar(const std::optional<Archivo>& archivo) {
    g_verificado = archivo;
    g_revision_debida = false;
    g_arranque_pendiente = false;
    publicar();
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
[[noreturn]] void rechazar(const std::filesystem::path& bd, const std::optional<Archivo>& archivo, std::string error,
                           Verificacion verificacion) {
    std::replace(error.begin(), error.end(), '\n', ' ');  // SQLite's answer may span lines
    if (archivo) g_fallido.emplace(*archivo, error);
    g_arranque_pendiente = false;  // every later writer of this process is refused too
    publicar();
    escribir_rechazo(bd, verificacion);
    throw plataforma::ErrorEjecucion(error);
}

// SQLite's page check on `con`: a store failing it is refused.
void revisar_paginas(SQLite::Database& con, const std::filesystem::path& bd, const std::optional<Archivo>& archivo) {
    ++g_rapidas;
    const std::string respuesta = primera_respuesta(con, "PRAGMA quick_check");
    if (!es_ok(respuesta)) rechazar(bd, archivo, "SQLite quick_check: " + respuesta, Verificacion::paginas);
}

enum class Hasta { rapida, completa };

// g_mutex_integridad for a caller of a check, who waits for another
// thread's running check (the tests' hook hears it).
std::unique_lock<std::mutex> tomar_integridad() {
    std::unique_lock<std::mutex> g(g_mutex_integridad, std::try_to_lock);
    if (!g.owns_lock()) {
        if (detalle::al_esperar_comprobacion) detalle::al_esperar_comprobacion();
        g.lock();
    }
    return g;
}

// Under g_mutex_integridad: SQLite's full check of the store on `con`. It
// vouches only for the state it read: the log is folded into the file and
// the file's state taken before the check; that state is recorded only when
// the file still stands in it, its log empty, once the check answered. A
// change made meanwhile (another program writing while the check reads,
// even one that puts the file's times back, which moves its change time) is
// no state anyone checked: nothing is recorded, and this process' next
// write finds the file in a state it does not vouch for and checks again.
std::string revisar_completa(SQLite::Database& con, const std::filesystem::path& bd,
                             const std::optional<Archivo>& archivo) {
    const bool vaciado = vaciar_wal(con);
    const auto revisado = estado_de(bd);
    if (detalle::al_empezar_verificacion_completa) detalle::al_empezar_verificacion_completa();
    // The check reads every page and every index entry; on a large history a
    // page cache of 64 MiB (instead of SQLite's 2 MiB) saves most re-reads.
    con.exec("PRAGMA cache_size = -65536");
    ++g_completas;
    std::string respuesta = primera_respuesta(con, "PRAGMA integrity_check");
    con.exec("PRAGMA cache_size = -2000");
    // A refused store stays refused: the callers waiting behind this check
    // get the same answer at once.
    if (!es_ok(respuesta)) rechazar(bd, archivo, "SQLite integrity_check: " + respuesta, Verificacion::completa);
    if (detalle::al_terminar_verificacion_completa) detalle::al_terminar_verificacion_completa();
    const std::int64_t fin = registro::ahora_s();
    g_periodo = Periodo{fin, 0, fin};
    {
        const CandadoRegistro candado(bd, Modo::exclusivo);
        g_estado_propio = revisado;
        avalar(archivo);
        conocer_confirmados(bd);
        if (vaciado && revisado && registro_wal_vacio(bd) && estado_de(bd) == revisado)
            (void)candado.escribir(registro::linea(Aval{*revisado, g_periodo}));
    }
    return respuesta;
}

// The check owed before this process writes to the store, on `con`; a caller
// that arrives while another thread runs it waits for it. Nothing again for
// a file this process already saw pass, while it stands in a state a DORVA
// process left. While the record beside the store vouches for it, SQLite's
// page check (quick_check, a fraction of the full one) finds damage made
// since under an unchanged file state, when it did not pass on that state
// today already; otherwise the full check runs (`Hasta::completa`), or only
// the page check with the full one still owed (`Hasta::rapida`, the window's
// start: "" is returned).
// `avalada`: the record's period as the caller found it vouching for the
// store before it began to write (a log holding frames of its transaction,
// not yet committed, is no change the record failed to cover).
std::string comprobar(SQLite::Database& con, Hasta hasta, const std::optional<Periodo>& avalada = std::nullopt) {
    const auto g = tomar_integridad();
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (archivo && g_verificado && g_verificado->ruta == archivo->ruta) {
        // Whatever the inode: a file put in the store's place (a copy moved
        // over it) is in no state this process or its record vouches for.
        if (!g_revision_debida && archivo_avalado(bd) && !confirmados_ajenos(bd)) {
            if (!(g_verificado == archivo)) avalar(archivo);
            return "ok";
        }
        desconfiar(bd);  // changed meanwhile by someone else: checked again, in full
    }
    if (archivo && g_fallido && g_fallido->first == *archivo) throw plataforma::ErrorEjecucion(g_fallido->second);
    if (const auto rechazo = archivo ? leer_rechazo(bd) : std::nullopt) {
        // Refused by an earlier process, and unchanged since.
        g_fallido.emplace(*archivo, *rechazo);
        publicar();
        throw plataforma::ErrorEjecucion(*rechazo);
    }
    auto vigente = !archivo || g_revision_debida ? std::nullopt : avalada ? avalada : registro_vigente(bd);
    if (vigente || hasta == Hasta::rapida) {
        // A vouched store whose every page passed the check today needs none.
        if (!(vigente && vigente->rapida_al_dia()) && !(archivo && g_rapida == archivo)) {
            std::optional<EstadoArchivo> revisado;
            if (vigente) {
                if (const auto registro = leer_registro(bd)) revisado = registro->estado;
            }
            const std::int64_t inicio = registro::ahora_s();
            revisar_paginas(con, bd, archivo);
            g_rapida = archivo;
            if (vigente) {
                vigente->rapida_s = inicio;
                if (revisado) anotar_rapida(bd, *revisado, inicio);
            }
        }
        if (!vigente) return "";
        g_periodo = *vigente;
        if (const auto registro = leer_registro(bd)) g_estado_propio = registro->estado;
        avalar(archivo);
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
        const Propio propio;
        auto con = sqlite_context::abrir_lector(bd);
        revisar_paginas(con, bd, archivo);
    } catch (const std::exception&) {
        if (g_fallido && g_fallido->first == *archivo) throw;  // refused by the check
    }
    desconfiar(bd);
}

// True when the store file exists with something in it (a new store has
// nothing to check before its first write).
bool hay_base() {
    std::error_code e;
    const auto bd = database::DB_PATH();
    return std::filesystem::is_regular_file(bd, e) && std::filesystem::file_size(bd, e) > 0 && !e;
}

// The store's file when `abierto` (a path just opened) is it.
std::optional<Archivo> si_es_la_base(const char* abierto) {
    const auto este = abierto && *abierto ? archivo_de(abierto) : std::nullopt;
    if (!este) return std::nullopt;
    const auto archivo = archivo_de(database::DB_PATH());
    if (!archivo || !mismo_archivo(*archivo, *este)) return std::nullopt;
    return archivo;
}

// The full check a gate owes, on a connection of the bootstrap's own (a
// refusal is raised).
void comprobar_en_conexion_propia() {
    const Propio propio;
    auto revision = database::conectar();
    (void)comprobar(revision, Hasta::completa);
}

// Who asks a gate: a writer must pass the checks owed in this process; a
// reader needs only a state some DORVA process left.
enum class Quien { escritor, lector };

// What a gate decides without waiting for a running check, reading the
// store's state and its record together under the record's lock: true when
// the store passes as it stands (the state this process left; for a writer
// of a process that vouches for the store, or for any reader, the state the
// record holds, which another DORVA process left); a store refused, by this
// process or (in the same state) by an earlier one, is refused; false: the
// check decides.
bool pasa_sin_comprobar(const std::filesystem::path& bd, const Archivo& archivo, Quien quien) {
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto estado = estado_de(bd);
    if (!estado || !hay_base()) return true;  // a new store: nothing to check before its first write
    const Publicado p = publicado();
    if (p.fallido && p.fallido->first == archivo) throw plataforma::ErrorEjecucion(p.fallido->second);
    const bool avala = p.aval && p.aval->first.ruta == bd.string();
    // A writer also needs every commit in the log known: one another program
    // left there moved no field of the store file.
    const auto sin_ajenos = [&] { return quien == Quien::lector || !confirmados_ajenos(bd); };
    if (avala && p.aval->second == *estado) return sin_ajenos();
    // The Demo's removal writing outside the log, a page check beside an
    // uncommitted import: their writers commit only on their own terms.
    if (g_directas.load() > 0 || g_en_curso.load() > 0) return true;
    const std::string texto = candado.texto();
    if (const auto rechazo = registro::leer_rechazo(texto); rechazo && rechazo->estado == *estado)
        throw plataforma::ErrorEjecucion(registro::mensaje_rechazo(rechazo->verificacion));
    const auto aval = registro::leer_aval(texto);
    // The record vouches for the store file with its log empty: frames in
    // the log may be another program's commits (a tool left open keeps them
    // there, the store file untouched), which a reader of a process that does
    // not vouch for the store itself reads only after the full check.
    return aval && aval->estado == *estado &&
           ((avala && sin_ajenos()) || (quien == Quien::lector && registro_wal_vacio(bd)));
}

// Before a writer connection of this process reaches the store (the
// opener's hook, `con` just opened), in every process and whatever the
// store's inode: a store this process vouches for in the state it left
// passes at once, and so does one another DORVA process left and recorded;
// any other state (a change made outside DORVA, even with the file's times
// put back; a file put in the store's place) gets the full check first, on
// a connection of its own, and a store never checked in this process the
// check its record allows; a store refused is refused. While the window's
// start-up check is owed, the window's own thread is told so instead of
// waiting for it; every other thread waits for it.
void pasar_para_escribir(const std::filesystem::path& bd, const Archivo& archivo) {
    if (pasa_sin_comprobar(bd, archivo, Quien::escritor)) return;
    if (g_arranque_pendiente.load() && std::this_thread::get_id() == g_hilo_arranque.load())
        throw plataforma::ErrorEjecucion(std::string(MENSAJE_VERIFICANDO));
    comprobar_en_conexion_propia();
}

void antes_de_escribir(sqlite3* con) {
    if (t_propio > 0) return;
    const auto archivo = si_es_la_base(sqlite3_db_filename(con, "main"));
    if (archivo) pasar_para_escribir(database::DB_PATH(), *archivo);
}

// Before a reader of this process opens the store (`ruta`): a state a DORVA
// process left is read as it is (its page check, when owed, is the writers'
// business); any other state gets the full check first, so that no figure
// is read from a store changed outside DORVA before it passed; a store
// refused is refused. The window's own thread reads no figures (its screens
// read on workers) and is never held here.
void antes_de_leer(const std::filesystem::path& ruta) {
    if (t_propio > 0) return;
    if (std::this_thread::get_id() == g_hilo_arranque.load()) return;
    const auto archivo = si_es_la_base(ruta.c_str());
    if (!archivo) return;
    const auto bd = database::DB_PATH();
    if (pasa_sin_comprobar(bd, *archivo, Quien::lector)) return;
    comprobar_en_conexion_propia();
}

// At the commit of a writer whose transaction has been open a while (the
// import): a state this process vouches for, or one another DORVA process
// left and recorded, passes; any other (a change made outside DORVA while
// the transaction ran) gets the full check now, read beside the open
// transaction, and its refusal is raised.
void sigue_avalada() {
    if (t_propio > 0) return;
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (!archivo || pasa_sin_comprobar(bd, *archivo, Quien::escritor)) return;
    comprobar_en_conexion_propia();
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
std::function<void()> al_empezar_verificacion_completa;
std::function<void()> al_esperar_comprobacion;
std::function<void()> al_terminar_verificacion_completa;

bool vencer_comprobacion_de_paginas() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto bd = database::DB_PATH();
    const CandadoRegistro candado(bd, Modo::exclusivo);
    auto registro = registro::leer_aval(candado.texto());
    if (!registro) return false;
    registro->periodo.rapida_s = 0;
    return candado.escribir(registro::linea(*registro));
}

int verificaciones_completas() { return g_completas.load(); }
int verificaciones_rapidas() { return g_rapidas.load(); }

void olvidar_verificaciones() {
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    {
        std::lock_guard<std::mutex> c(g_mutex_confirmados);
        g_confirmados_propios.clear();
    }
    g_verificado.reset();
    g_rapida.reset();
    g_fallido.reset();
    g_estado_propio.reset();
    g_interrumpir = false;
    g_pendiente = false;
    g_revision_debida = false;
    g_arranque_pendiente = false;
    g_hilo_arranque = std::thread::id();
    publicar();
}

}  // namespace detalle

namespace {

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
        if (g_revision_debida || leer_rechazo(bd)) return std::nullopt;
        const auto vigente = registro_vigente(bd);
        if (!vigente) return std::nullopt;
        periodo = *vigente;
    }
    const Propio propio;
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
    // The bootstrap's own connections: its check is what the gate would ask.
    const Propio propio;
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
    g_hilo_arranque = std::this_thread::get_id();
    ResultadoBootstrap r = preparar(Comprobacion::rapida);
    // A check is still owed (the page check of a vouched store not passed
    // today, the full check of one nobody vouches for): the worker runs it,
    // and this thread's writes are refused until it answers.
    std::lock_guard<std::mutex> g(g_mutex_integridad);
    const auto archivo = archivo_de(database::DB_PATH());
    if (archivo && hay_base() && !(g_verificado == archivo) && !(g_fallido && g_fallido->first == *archivo))
        g_arranque_pendiente = true;
    return r;
}

ComprobacionEnCurso asegurar_base_para_confirmar() {
    if (hay_base()) {
        if (auto r = preparar_sin_escribir()) {
            database::anunciar_base_datos();  // as every writer's preparation prints it
            // The check reads on a connection of its own, so in the store's
            // write-ahead mode it sees the store as it was before the
            // caller's transaction, whatever that transaction writes meanwhile.
            ++g_en_curso;
            return ComprobacionEnCurso(std::async(std::launch::async, [periodo = r->periodo] {
                struct Fin {
                    ~Fin() { --g_en_curso; }
                } fin;
                const Propio propio;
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
    // The writer's transaction was opened long before its commit (the lines of
    // a whole file): the store must still stand as a DORVA process left it.
    try {
        sigue_avalada();
    } catch (...) {
        rechazo_ = std::current_exception();
        throw;
    }
}

std::string verificar_integridad() {
    // The window's start-up check: whatever it answers, the window's thread
    // waits for no owed check any longer (a later write there checks itself).
    struct Fin {
        ~Fin() { g_arranque_pendiente = false; }
    } fin;
    const Propio propio;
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
    publicar();
    return revisar_completa(con, bd, archivo);
}

void interrumpir_verificacion() { g_interrumpir = true; }

void comprobar_para_lectura() {
    if (!hay_base()) return;
    const Propio propio;
    const auto bd = database::DB_PATH();
    Hasta hasta = Hasta::completa;
    {
        const auto g = tomar_integridad();
        const auto archivo = archivo_de(bd);
        if (archivo && g_fallido && g_fallido->first == *archivo) throw plataforma::ErrorEjecucion(g_fallido->second);
        if (const auto rechazo = leer_rechazo(bd)) throw plataforma::ErrorEjecucion(*rechazo);
        if (archivo && g_verificado == archivo && !g_revision_debida && archivo_avalado(bd)) return;
        if (registro_vigente(bd)) return;
        // A state a DORVA process left whose record's period is over: the
        // page check. Frames in the log (another program's commits sit there
        // while it stays open, the store file untouched) and any other state
        // may be a change made outside DORVA: the full check, before a figure
        // is read from it.
        if (!g_revision_debida && archivo_avalado(bd) && registro_wal_vacio(bd)) hasta = Hasta::rapida;
    }
    auto con = database::conectar();
    (void)comprobar(con, hasta);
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
// state. Nothing for any other file. The fold and the record of the state
// it leaves are one step under the record's exclusive lock: no other DORVA
// process folds its own writes in between, nor reads the store's state
// before its record. The lock is never held while waiting for a reader: a
// fold that a reader cut short is tried again, the lock let go in between,
// until the connection's busy timeout.
void registrar_bajo_candado(sqlite3* con, const char* esquema, Forma forma) {
    if (!g_verificado) return;  // nothing vouched for in this process
    const std::filesystem::path bd = g_verificado->ruta;
    const char* nombre = sqlite3_db_filename(con, esquema);
    const auto archivo = nombre && *nombre ? archivo_de(nombre) : std::nullopt;
    if (!archivo || !mismo_archivo(*archivo, *g_verificado)) return;
    const bool esperar = forma != Forma::al_confirmar;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperar ? espera_de(con) : 0);
    bool contada = false;
    for (;;) {
        {
            const CandadoRegistro candado(bd, Modo::exclusivo, esperar);
            if (!candado.tomado() && !esperar) {
                dejar_pendiente();  // another process holds the record now: the next registration
                return;
            }
            const auto registro = registro::leer_aval(candado.texto());
            const auto estado = estado_de(bd);
            // Nothing written since the record (a bootstrap that found the
            // schema current, a registration right after the commit): it
            // holds for the store as it stands.
            if (forma != Forma::carga && !contada && registro && registro_wal_vacio(bd) && estado == registro->estado) {
                g_pendiente = false;
                return;
            }
            // The record vouches only for a state a DORVA process produced:
            // a store file changed by someone else before this commit is no
            // own write.
            // Nor is a commit of someone else's the log holds beside this
            // process' own: folded, it would be recorded as DORVA's.
            if (!estado || !dejado_por_dorva(*estado, registro) || confirmados_ajenos(bd)) {
                desconfiar(bd);
                return;
            }
            // Read and written in one step under the lock (a load's
            // registration also holds the turn of the loads): what other
            // processes recorded since is kept.
            if (!contada) {
                g_periodo = fundido(registro, g_periodo);
                if (forma == Forma::carga) ++g_periodo.escrituras;
                contada = true;
            }
            const bool vaciado = vaciar_wal(con, esquema, false);
            // A fold cut short by a reader may have copied part of the log:
            // the state it left is recorded all the same, so that the other
            // DORVA processes find it vouched for.
            const auto despues = estado_de(bd);
            fijar_propio(despues);
            (void)candado.escribir(despues ? registro::linea(Aval{*despues, g_periodo}) : std::string());
            if (vaciado) {
                g_pendiente = false;
                return;
            }
        }
        if (!esperar || std::chrono::steady_clock::now() >= limite) {
            dejar_pendiente();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The observer of every commit of the program's connections: a write to the
// store this process vouches for is its own, and the record follows it. A
// check running in this process meanwhile records the state it leaves.
void tras_confirmar(sqlite3* con, const char* esquema, int marcos) {
    try {
        if (si_es_la_base(sqlite3_db_filename(con, esquema))) conocer_confirmado(database::DB_PATH(), marcos);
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

// The passive checkpoint after a large commit. For the store this process
// vouches for, it runs only as a registration does, under both locks and
// over a state a DORVA process left, and its new state is recorded; when
// either lock is busy it waits for the next registration, which folds the
// log then. Any other file: SQLite's own.
void punto_control(sqlite3* con, const char* esquema, int) {
    try {
        const char* nombre = sqlite3_db_filename(con, esquema);
        const auto archivo = nombre && *nombre ? archivo_de(nombre) : std::nullopt;
        std::unique_lock<std::mutex> g(g_mutex_integridad, std::try_to_lock);
        if (!g.owns_lock()) {
            const Publicado p = publicado();
            if (archivo && p.aval && mismo_archivo(*archivo, p.aval->first)) return;
        } else if (archivo && g_verificado && mismo_archivo(*archivo, *g_verificado)) {
            const std::filesystem::path bd = g_verificado->ruta;
            const CandadoRegistro candado(bd, Modo::exclusivo, false);
            if (!candado.tomado()) return;
            const auto registro = registro::leer_aval(candado.texto());
            const auto estado = estado_de(bd);
            if (!estado || !dejado_por_dorva(*estado, registro)) return;
            (void)sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            const auto despues = estado_de(bd);
            fijar_propio(despues);
            g_periodo = fundido(registro, g_periodo);
            (void)candado.escribir(despues ? registro::linea(Aval{*despues, g_periodo}) : std::string());
            return;
        }
    } catch (...) {
        return;  // the next registration folds the log
    }
    (void)sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

[[maybe_unused]] const bool g_observando =
    (sqlite_context::fijar_tras_confirmar(&tras_confirmar), sqlite_context::fijar_punto_control(&punto_control),
     sqlite_context::fijar_antes_de_escribir(&antes_de_escribir), sqlite_context::fijar_antes_de_leer(&antes_de_leer),
     plataforma::fijar_ante_dano(&ante_dano_de_lectura), true);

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
    const auto bd = database::DB_PATH();
    // Its first writes reach the store through connections of their own: the
    // gate every writer connection passes, before them.
    if (const auto antes = archivo_de(bd); antes && t_propio == 0) pasar_para_escribir(bd, *antes);
    std::lock_guard<std::mutex> g(g_mutex_integridad);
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
        fijar_propio(estado_de(bd));
    }
    registrar_escritura_propia();
}

void registrar_escritura_propia(SQLite::Database& con) { registrar_escritura(&con, Forma::esperando); }

void registrar_carga_propia(SQLite::Database& con) { registrar_escritura(&con, Forma::carga); }

}  // namespace core::bootstrap_bd
