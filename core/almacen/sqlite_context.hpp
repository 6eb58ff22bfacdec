#pragma once
// How every module opens, scopes and releases its SQLite connections.
//
// SQLite's C interface starts no transaction by itself: every statement run
// outside an explicit transaction is committed on its own. Writers that must
// be all-or-nothing open one explicitly, with `Transaccion` or through
// `conexion_cerrada`, and nothing else here begins one behind their back.
//
//   auto esc = abrir_escritor(ruta);                                 // the store's writer: FK + WAL + 5 s
//   auto lec = abrir_lector(ruta, ESPERA_LECTOR_PANTALLA_MS);        // a screen's read-only reader
//   auto ana = abrir_analisis(ruta);                                 // every analysis writer: existing file, FK, 60 s
//   auto con = abrir_lectura_escritura(ruta, {.crear = true, .wal = true});  // FK + WAL + 5 s
//   auto lec = abrir_solo_lectura(ruta, {.query_only = true});       // file:...?mode=ro
//   { Transaccion t(con, Transaccion::Modo::inmediata); ...; t.confirmar(); }  // else rolled back
//   int n = conexion_cerrada(std::move(con), [](SQLite::Database& c) { ...; return 1; });
//
// A connection belongs to the thread that opened it.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3;

namespace core::sqlite_context {

// Busy timeout of every connection unless its module says otherwise. SQLite's
// own default is to fail at once on a lock.
inline constexpr int ESPERA_PREDETERMINADA_MS = 5000;

struct OpcionesEscritura {
    bool crear = false;           // create the file when missing (SQLITE_OPEN_CREATE)
    bool claves_foraneas = true;  // "PRAGMA foreign_keys = ON;"
    bool wal = false;             // "PRAGMA journal_mode = WAL;" (answer ignored)
    int espera_ms = ESPERA_PREDETERMINADA_MS;
    bool un_hilo = false;  // SQLITE_OPEN_NOMUTEX: only one thread ever uses the connection
};

// Opens `ruta` for reading and writing (URI filenames allowed, so the
// connection can ATTACH through `uri_solo_lectura`). Sets the busy timeout,
// then the pragmas asked for, in the order foreign keys, journal mode, and
// hooks the connection's commits (`fijar_tras_confirmar`); its close never
// checkpoints the log (only the hook's and the bootstrap's checkpoints do). Any failure
// releases the half-opened connection and propagates.
SQLite::Database abrir_lectura_escritura(const std::filesystem::path& ruta, const OpcionesEscritura& opciones = {});

// Every connection `abrir_lectura_escritura` opens (and so every writer of
// the program) tells one observer of each write it commits to a file in
// write-ahead mode, right after the commit and with the write lock released:
// `con` is the connection, `esquema` the database on it ("main" or an
// attached alias), `marcos` the frames the log holds with the commit's last
// (its index). SQLite's write-ahead log hook carries it, in place of its
// automatic checkpoint, which the hook still runs after the observer (a
// passive one once the log holds 1000 pages). The observer must not raise.
// `nullptr` leaves only the checkpoint.
using TrasConfirmar = void (*)(sqlite3* con, const char* esquema, int marcos);
void fijar_tras_confirmar(TrasConfirmar observador);
// The passive checkpoint itself, when one is owed, runs through `punto`
// (which must run it and not raise): the bootstrap keeps the state of the
// file it vouches for across the checkpoints this program makes. `nullptr`:
// SQLite's own.
void fijar_punto_control(TrasConfirmar punto);

// Every commit of a connection `abrir_lectura_escritura` opens, to a file in
// write-ahead mode, is shown to one watcher on the committing thread, twice
// while the connection holds the file's write lock (nobody else commits to it
// meanwhile): `antes` right before the commit's frames are written (SQLite's
// commit hook), `despues` once they are published to readers, right before
// the lock is let go (after a commit that wrote nothing, or one that failed
// and rolled back, too). Each gets the file's path and the first region of
// its log's shared index as the connection maps it (SQLite's wal-index;
// null when it cannot be had); neither may raise nor use the connection. The
// program's file layer carries it (`instalar_vfs`).
struct VigiaConfirmaciones {
    void (*antes)(const char* archivo, const volatile void* indice) = nullptr;
    void (*despues)(const char* archivo, const volatile void* indice) = nullptr;
};
void fijar_vigia_confirmaciones(VigiaConfirmaciones vigia);

// DORVA's count of its own commits to the store (bootstrap_bd_registro.hpp's
// `Sello`): `contar` runs on the connection right before the COMMIT of a
// transaction the program opened (`Transaccion`, `confirmar`), inside it,
// while it may still write; `soltar` once that COMMIT returned or failed.
// Neither is told of a transaction that wrote nothing. `contar` may raise:
// then nothing is committed. Set by the bootstrap's gate.
struct ContadorConfirmaciones {
    void (*contar)(sqlite3* con) = nullptr;
    void (*soltar)() = nullptr;
};
void fijar_contador_confirmaciones(ContadorConfirmaciones contador);
// Commits the transaction open on `con`, counted as above (the program's
// one way to write "COMMIT"); on failure the transaction stays as SQLite
// left it and the error is raised.
void confirmar(SQLite::Database& con);

// Registers the program's layer over SQLite's file layer, which every
// connection of `abrir_lectura_escritura` goes through (it tells the commit
// watcher above). Called once at start-up, before any connection, by the
// bootstrap's `instalar_guardia`; later calls do nothing.
void instalar_vfs();

// Every connection `abrir_lectura_escritura` opens is shown to `guardia`
// before it is handed over (the bootstrap checks a store it lost trust in
// before anything is written to it); a raise closes the connection and
// reaches the opener's caller. The openers refuse to open anything while no
// guard is set, nor without the program's file layer: a program that did not
// install the bootstrap's gate at start-up (`instalar_guardia`) would write
// and read the store unchecked.
using AntesDeEscribir = void (*)(sqlite3* con);
void fijar_antes_de_escribir(AntesDeEscribir guardia);
// Every read-only open (`abrir_solo_lectura` and the openers built on it)
// shows its path to `guardia` before it opens (the bootstrap checks a store
// changed outside the program before a figure is read from it); a raise
// reaches the opener's caller and nothing is opened. `nullptr`: none.
using AntesDeLeer = void (*)(const std::filesystem::path& ruta);
void fijar_antes_de_leer(AntesDeLeer guardia);

// Opens an existing file read-write (never creates it). When no file exists
// at `ruta`: ErrorArchivoNoEncontrado with `mensaje_si_falta` followed by the
// path, e.g. abrir_existente(ruta, "No se encontró la base: ").
SQLite::Database abrir_existente(const std::filesystem::path& ruta, std::string_view mensaje_si_falta,
                                 const OpcionesEscritura& opciones = {});

struct OpcionesLectura {
    int espera_ms = ESPERA_PREDETERMINADA_MS;
    bool query_only = false;     // "PRAGMA query_only = ON"
    std::string parametros_uri;  // appended after "?mode=ro", fixed program text such as "&immutable=1"
};

// Opens `ruta` read-only through its percent-encoded "file:...?mode=ro" URI
// (core::plataforma::uri_solo_lectura); never creates the file. The
// connection's page cache and memory map are sized for the file
// (`dimensionar_lectura`).
SQLite::Database abrir_solo_lectura(const std::filesystem::path& ruta, const OpcionesLectura& opciones = {});

// A reader scans the sales history again and again; SQLite's default page
// cache (2 MiB) and no memory map make each scan re-read the file through
// system calls. This maps the whole file (plus room for its growth) and gives
// the cache a quarter of the file, between 2000 KiB and 64 MiB, for the pages
// the map does not serve (those still in the write-ahead log).
struct DimensionLectura {
    std::int64_t mmap_bytes = 0;
    std::int64_t cache_kib = 0;
};
DimensionLectura dimension_lectura(std::int64_t bytes_archivo);
void dimensionar_lectura(SQLite::Database& con, const std::filesystem::path& ruta);

// ---- the named openers: each kind of connection the program uses, with its
// busy timeout, so that no module builds one by hand.

// A screen's reader waits a little longer than a writer before it reports a lock.
inline constexpr int ESPERA_LECTOR_PANTALLA_MS = 8000;
// The post-import analysis outwaits a running import.
inline constexpr int ESPERA_ANALISIS_MS = 60000;

// Read-only on an existing file ("file:...?mode=ro"), `espera_ms` busy timeout.
SQLite::Database abrir_lector(const std::filesystem::path& ruta, int espera_ms = ESPERA_PREDETERMINADA_MS);
// The one reader of a store that must already exist, as the services open
// it: when no regular file is at `ruta`, ErrorArchivoNoEncontrado with
// `mensaje_si_falta` followed by the absolute path (SQLite's own "unable to
// open database file" says nothing to the user); `espera_ms` is the busy
// timeout, `query_only` adds "PRAGMA query_only = ON".
//   abrir_lector_existente(ruta, "No se encontró la base: ", ESPERA_LECTOR_PANTALLA_MS, /*query_only=*/true)
SQLite::Database abrir_lector_existente(const std::filesystem::path& ruta, std::string_view mensaje_si_falta,
                                        int espera_ms = ESPERA_PREDETERMINADA_MS, bool query_only = false);

// The store's writer: creates the file when missing, foreign keys on, WAL
// journal, 5 s busy timeout. Opens no transaction.
SQLite::Database abrir_escritor(const std::filesystem::path& ruta);

// While one lives on a thread, every connection opened on that thread (by
// any opener here) waits at least `espera_ms` for a busy store. An analysis
// holds one with ESPERA_ANALISIS_MS from its first phase to its last, so that
// every connection of it, the engines' readers and settings included, waits
// alike for another process's writer; a thread it starts takes the same
// wait (`espera_minima()` handed to a new EsperaMinima there). Nested ones
// keep the longest.
class EsperaMinima {
public:
    explicit EsperaMinima(int espera_ms);
    ~EsperaMinima();
    EsperaMinima(const EsperaMinima&) = delete;
    EsperaMinima& operator=(const EsperaMinima&) = delete;

private:
    int anterior_;
};
// The current thread's least wait (0 outside any EsperaMinima).
int espera_minima() noexcept;

// The analysis connection: an existing file only (ErrorArchivoNoEncontrado
// `mensaje_si_falta` + path otherwise), foreign keys on, the journal mode
// left as the store set it, 60 s busy timeout. Each analysis step opens its
// own and uses it on that thread only, so it takes no lock per call. Every
// connection an analysis writes through is one of these, from its first
// phase to the engines' run it stores: a writer of another process holding
// the store meanwhile makes each of them wait alike, never one fail first.
SQLite::Database abrir_analisis(const std::filesystem::path& ruta,
                                std::string_view mensaje_si_falta = "No se encontró la base: ");

// A writer's page cache the size of a reader's (`dimension_lectura`): a step
// that writes thousands of rows and their indices in one transaction keeps
// the changed pages until its commit instead of spilling them to the journal
// and writing them again, and reads the pages it passes over more than once
// from memory. Meant for steps after the engines ran: the cache grows up to
// 64 MiB with the pages the step touches. The file is mapped too, as a
// reader's is: the step reads the pages of every earlier run it passes over
// (the cases' history, the keys' occurrences) from the map, not through a
// system call and a copy each; it writes through the log as ever.
void dimensionar_cache_escritura(SQLite::Database& con, const std::filesystem::path& ruta);

// ATTACH DATABASE of `ruta` under `alias` with the file's URI bound as a
// value (read-only with "?mode=ro" when asked). `alias` must be a plain
// identifier (letters, digits, underscore); anything else is refused.
void adjuntar(SQLite::Database& con, const std::filesystem::path& ruta, std::string_view alias, bool solo_lectura);

// True while the connection has a transaction open.
bool en_transaccion(const SQLite::Database& con) noexcept;

// An identifier between double quotes, inner quotes doubled.
std::string citar_identificador(std::string_view nombre);

// An explicit transaction: begins in the constructor, COMMIT on confirmar(),
// ROLLBACK in the destructor when it was neither confirmed nor undone.
class Transaccion {
public:
    enum class Modo { diferida, inmediata, exclusiva };  // BEGIN / BEGIN IMMEDIATE / BEGIN EXCLUSIVE

    explicit Transaccion(SQLite::Database& con, Modo modo = Modo::diferida);
    ~Transaccion();
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    // COMMIT. When the commit fails the transaction is rolled back and the
    // commit's error propagates.
    void confirmar();
    // ROLLBACK now (no-op when already finished).
    void deshacer() noexcept;
    bool activa() const noexcept { return activa_; }

private:
    SQLite::Database& con_;
    bool activa_ = false;
};

namespace detalle {
void comenzar(SQLite::Database& con, Transaccion::Modo modo);
void confirmar_o_deshacer(SQLite::Database& con);  // COMMIT if open; on failure ROLLBACK and rethrow
void deshacer_si_abierta(SQLite::Database& con) noexcept;
// ROLLBACK TO and RELEASE of a savepoint of the caller (errors ignored).
void deshacer_hasta_punto(SQLite::Database& con, const char* punto) noexcept;
}  // namespace detalle

// Scoped use of one open connection, which it takes over: begins a
// transaction (`modo`), runs `cuerpo(con)`, then
//   - normal exit: commits whatever is still open, closes, returns the body's result;
//   - the body throws: rolls back, closes, rethrows the same exception;
//   - the commit fails: rolls back, closes, the commit's error propagates.
// The connection is closed in every case. The body may commit on its own
// (a COMMIT ends the guard's transaction; it may begin another, which the
// guard then commits or rolls back as above).
template <class Cuerpo>
decltype(auto) conexion_cerrada(SQLite::Database&& conexion, Transaccion::Modo modo, Cuerpo&& cuerpo) {
    SQLite::Database con(std::move(conexion));  // closed when this frame ends
    detalle::comenzar(con, modo);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Cuerpo, SQLite::Database&>>) {
            std::forward<Cuerpo>(cuerpo)(con);
            detalle::confirmar_o_deshacer(con);
        } else {
            auto resultado = std::forward<Cuerpo>(cuerpo)(con);
            detalle::confirmar_o_deshacer(con);
            return resultado;
        }
    } catch (...) {
        detalle::deshacer_si_abierta(con);
        throw;
    }
}

template <class Cuerpo>
decltype(auto) conexion_cerrada(SQLite::Database&& conexion, Cuerpo&& cuerpo) {
    return conexion_cerrada(std::move(conexion), Transaccion::Modo::diferida, std::forward<Cuerpo>(cuerpo));
}

// Runs `pasos`, schema statements that only read where everything they
// create is present already (CREATE ... IF NOT EXISTS, checks before a
// change), as one transaction on `con`, with no transaction open. First it
// reads: in a deferred transaction that is committed when the steps wrote
// nothing, so that a current schema never waits for another writer. When a
// step would write (or failed) that transaction is rolled back and the steps
// run again under BEGIN IMMEDIATE: it waits, with the connection's busy
// timeout, for another process creating the same schema, then sees what that
// process committed and writes only what is still missing, all of it or
// nothing. Errors of the second run propagate.
void paso_de_esquema(SQLite::Database& con, const std::function<void()>& pasos);

// Binds the value to parameter `i`, or NULL when there is none (integers as
// 64-bit integers).
template <class T>
void enlazar(SQLite::Statement& s, int i, const std::optional<T>& v) {
    if (!v) s.bind(i);
    else if constexpr (std::is_integral_v<T>) s.bind(i, static_cast<int64_t>(*v));
    else s.bind(i, *v);
}

// Runs `cuerpo()` as one all-or-nothing step on `con`. With no transaction
// open it begins one (`modo`), commits when the body returns and rolls back
// when it throws. Inside the caller's open transaction it runs under a
// savepoint: a throwing body leaves that transaction as it found it, and a
// body that returns leaves the commit to the caller.
template <class Cuerpo>
decltype(auto) paso_atomico(SQLite::Database& con, Transaccion::Modo modo, Cuerpo&& cuerpo) {
    if (!en_transaccion(con)) {
        Transaccion t(con, modo);
        if constexpr (std::is_void_v<std::invoke_result_t<Cuerpo>>) {
            std::forward<Cuerpo>(cuerpo)();
            t.confirmar();
        } else {
            auto resultado = std::forward<Cuerpo>(cuerpo)();
            t.confirmar();
            return resultado;
        }
    } else {
        con.exec("SAVEPOINT paso_atomico");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Cuerpo>>) {
                std::forward<Cuerpo>(cuerpo)();
                con.exec("RELEASE paso_atomico");
            } else {
                auto resultado = std::forward<Cuerpo>(cuerpo)();
                con.exec("RELEASE paso_atomico");
                return resultado;
            }
        } catch (...) {
            detalle::deshacer_hasta_punto(con, "paso_atomico");
            throw;
        }
    }
}

}  // namespace core::sqlite_context
