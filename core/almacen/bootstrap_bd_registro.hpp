#pragma once
// The record beside the store ("<store>.integridad"): the state of the store
// (its file, its write-ahead log file and the commits the log adds) that a
// passed integrity check or DORVA's own commits vouch for, with its period;
// or a refusal of the store in a given state (damage, or commits the log no
// longer holds); or that a process stopped trusting it. Every line keeps
// what DORVA's commits it named, so that a store that loses them is told so
// whatever the record says of it later. Its text is the program's own and is
// read strictly: anything but a line the program writes vouches for nothing,
// and a refusal carries no text of its own (the message is the program's).
//
// The record is read and written only under its lock (`CandadoRegistro`, an
// flock of the record file itself). Its text is replaced whole, never
// rewritten in place (core/plataforma/reemplazo): the new file is locked
// before it takes the record's name, so the lock passes to it. A process
// that reads the store's state and the record under it never sees
// half of another DORVA process's fold of the log into the store and the
// record of the state it left, nor a commit of another DORVA process that
// it has not recorded yet (a commit holds the lock from before its frames are
// written until it recorded them).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/mensajes_error.hpp"

struct sqlite3;

namespace core::bootstrap_bd::registro {

// What the record vouches for: the store file by device and inode, and every
// field a write moves (its size, its modification time and its change time,
// in nanoseconds). A tool can put the modification time back; the change
// time moves with every write, and with that putting back, and cannot be set.
struct EstadoArchivo {
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;
    std::int64_t bytes = 0;
    std::int64_t modificado_s = 0;
    std::int64_t modificado_ns = 0;
    std::int64_t cambiado_s = 0;
    std::int64_t cambiado_ns = 0;
    bool operator==(const EstadoArchivo&) const = default;
};

// The state of the file at `ruta` now (one stat); nothing when it cannot be read.
std::optional<EstadoArchivo> estado_de(const std::filesystem::path& ruta);

// The same for the write-ahead log of the store `bd` ("<bd>-wal"). A log
// with no room for a frame (none, emptied, shorter than its header) holds
// nothing, whoever made it: it reads as all zeros.
EstadoArchivo estado_log_de(const std::filesystem::path& bd);

// A full check vouches for the store for so long and for so many loads; then
// the full check runs again, so that damage of the medium under a file nobody
// changed is found.
inline constexpr std::int64_t SEGUNDOS_ENTRE_COMPLETAS = 30LL * 24 * 3600;
inline constexpr std::int64_t ESCRITURAS_ENTRE_COMPLETAS = 50;
// Between full checks, SQLite's page check (quick_check) looks for damage of
// the medium under a file state the record still vouches for. It reads every
// page, so it runs once a day, not in every process.
inline constexpr std::int64_t SEGUNDOS_ENTRE_RAPIDAS = 24LL * 3600;

// The commits the store's write-ahead log holds, told by the last one: the
// log's generation (the two salts of its header), the index of its last
// commit frame and that frame's cumulative checksum, which covers the log's
// header and every frame up to it. Two states with the same last commit hold
// the same commits. No frame (`marco` 0): the log adds nothing to the file.
struct EstadoWal {
    std::uint32_t sal1 = 0;
    std::uint32_t sal2 = 0;
    std::uint32_t marco = 0;
    std::uint32_t suma1 = 0;
    std::uint32_t suma2 = 0;
    bool vacio() const { return marco == 0; }
    bool misma_generacion(const EstadoWal& o) const { return sal1 == o.sal1 && sal2 == o.sal2; }
    bool operator==(const EstadoWal&) const = default;
};

// What the store holds as a reader finds it: the file, the log file itself
// (its bytes are read through the index, which a tool writing the log
// leaves as it was) and the commits the log adds.
struct EstadoBase {
    EstadoArchivo archivo;
    EstadoArchivo log;
    EstadoWal wal;
    bool operator==(const EstadoBase&) const = default;
};

// The same store read twice, nothing written in between: the same file and
// commits, and a log file with the same size and modification time. The
// log's change time is left out: SQLite itself moves it, when it opens the
// log as the system's administrator (it gives the log the store's owner),
// so only reading its frames tells a log rewritten with its time put back.
bool misma_lectura(const EstadoBase& a, const EstadoBase& b);
inline bool misma_lectura(const std::optional<EstadoBase>& a, const std::optional<EstadoBase>& b) {
    return a && b && misma_lectura(*a, *b);
}

std::int64_t ahora_s();

// When the last full check ran, how many loads the record vouched for since,
// and when the last check of every page passed (a full check counts).
struct Periodo {
    std::int64_t completa_s = 0;
    std::int64_t escrituras = 0;
    std::int64_t rapida_s = 0;
    bool vencido() const;
    bool rapida_al_dia() const;
    bool operator==(const Periodo&) const = default;
};

// How far a vouched state names the store `b` as it stands: wholly, or but
// for the log file's own fields (bytes written past its commits, its times
// moved, or a record of an earlier version, which did not hold them), when
// only reading the log's frames tells whether its commits are still there.
enum class Nombra { no, del_todo, salvo_log };

// Whether `b` is the store the state (`archivo`, `log` when known, `wal`)
// names. A fold that copied every commit of the log into the file while a
// reader still read the log leaves its frames in place (`plegado`, the log's
// last commit then): the store reads the same with them or without them, and
// an index SQLite rebuilds from the log (once every connection closed) no
// longer says they are copied, so either way names it.
Nombra nombra(const EstadoArchivo& archivo, const std::optional<EstadoArchivo>& log, const EstadoWal& wal,
              const std::optional<EstadoWal>& plegado, const EstadoBase& b);

// The last commit the log holds, copied into the file or not (none: empty).
inline EstadoWal ultima_de(const EstadoWal& wal, const std::optional<EstadoWal>& plegado) {
    return !wal.vacio() || !plegado ? wal : *plegado;
}

// One of DORVA's commits the record named: its commit frame in the log and
// when it was recorded.
struct Marca {
    std::uint32_t marco = 0;
    std::int64_t tiempo_s = 0;
    bool operator==(const Marca&) const = default;
};
// The record keeps the latest ones of the log's generation.
inline constexpr std::size_t MARCAS_MAXIMAS = 64;

// What the store must still hold of the commits the record named, whatever
// it now says of the store: the file then, the log's last commit then
// (which covers every commit before it), whether all of it was copied into
// the file, and when those commits were recorded.
struct Confirmado {
    EstadoArchivo archivo;
    EstadoWal ultima;
    bool en_archivo = false;
    std::int64_t primera_s = 0;  // the generation's first one recorded (0: not known)
    std::vector<Marca> marcas;   // the latest ones, oldest first
    // When the first commit at or after frame `marco` was recorded (0: not known).
    std::int64_t desde(std::uint32_t marco) const;
    // The same record for the log's last commit `ultima` of the store file
    // `archivo`: its generation's marks kept, those of another dropped.
    Confirmado seguido(const EstadoArchivo& archivo, const EstadoWal& ultima, bool en_archivo) const;
    // The same with DORVA's commit `ultima` recorded at `tiempo_s`.
    Confirmado con(const EstadoArchivo& archivo, const EstadoWal& ultima, std::int64_t tiempo_s) const;
    bool operator==(const Confirmado&) const = default;
};

// A state of the store a passed check or a DORVA process's own writes
// produced: the file, its period and the log's commits over it, the commits
// a fold left in the log once copied into the file, the log file (not known
// from a record of an earlier version) and the marks of DORVA's commits.
struct Aval {
    EstadoArchivo estado;
    Periodo periodo;
    EstadoWal wal;
    std::optional<EstadoWal> plegado = std::nullopt;
    std::optional<EstadoArchivo> log = std::nullopt;
    std::int64_t primera_s = 0;
    std::vector<Marca> marcas = {};
    Nombra nombra(const EstadoBase& b) const { return registro::nombra(estado, log, wal, plegado, b); }
    Confirmado confirmado() const;
    bool operator==(const Aval&) const = default;
};

// The vouched state for `base` (with the commits `plegado` a fold left),
// keeping what `antes` named of its log's generation, with the log's last
// commit marked as recorded at `marca` when given.
Aval aval_de(const EstadoBase& base, const std::optional<EstadoWal>& plegado, const Periodo& periodo,
             const std::optional<Confirmado>& antes, std::optional<std::int64_t> marca = std::nullopt);

// Which check refused the store.
enum class Verificacion { completa, paginas };

struct Rechazo {
    EstadoArchivo estado;
    Verificacion verificacion = Verificacion::completa;
    std::optional<Confirmado> confirmado = std::nullopt;
    bool operator==(const Rechazo&) const = default;
};

// A store whose log no longer holds commits it held, refused: the store as
// it was found, since when its missing commits were recorded (0: not known),
// and what the record named.
struct Perdida {
    EstadoBase estado;
    std::int64_t desde_s = 0;
    std::optional<Confirmado> confirmado = std::nullopt;
    bool operator==(const Perdida&) const = default;
};

// DORVA's count of its own commits, carried by the store itself: every
// commit of a DORVA connection to the store raises the store's header field
// (`PRAGMA user_version`) in its own transaction, so the store holds the
// count of the last of DORVA's commits it still has, whatever folded the log
// into the file since (a fold copies pages, it never invents them). The
// record names the count it expects, with what the store held then: its
// loads and the latest day they reach (as DORVA recorded them when its
// commit counted; `cargas` -1 when not known), and when the latest counted
// commits were recorded. A store that counts fewer holds fewer of DORVA's
// commits than the record names (an older log or file put back, a log cut
// and folded by another program): refused, unless the user accepts it.
// The count belongs to one store: its header's application id, drawn at
// random by the first counted commit (`id`). The record names that store:
// any other in its place (another id, none, nothing counted) is not the
// recorded one (bootstrap_bd_identidad.hpp). A store DORVA itself begins
// anew is recorded as it begins. The record also keeps the highest load id
// DORVA's commits handed out in the store (`carga_maxima`, the store's
// sequence of `cargas`, never lowered by a later count): an older copy
// accepted in its place draws its next load past it, so an id once reported
// names one load only.
//
// Each counted commit also leaves in the store, in its own transaction, a
// value drawn at random for it (its `huella`, one row per count in
// `dorva_confirmaciones`), and the record keeps the one of the count it
// names: two copies of one store that went on apart share their id and may
// share a count, never the value drawn at that count. A store is the
// recorded one only while it holds the record's count with its value.
// `nuevas`: the ids announced for a store DORVA begins beside this record
// (`Guardia::anunciar_nueva`), drawn and recorded before the store exists:
// a store holding one of them is DORVA's own, whatever step a crash cut.
//
// `anunciadas`: the counts past `n` that a commit made in this record's
// folder drew, each with its value, written here under the record's lock
// before the commit's frames (`Guardia::contar_confirmacion`). A crash
// between the commit and its record leaves the store one count past the
// record; the record, which goes wherever its folder goes (a copy, a
// restored backup, a move to another disk), still knows that commit as its
// folder's own. A copy of the folder that went on apart drew its values in
// its own record: the commits it made are in no announcement of this one.
struct Anunciada {
    std::uint32_t n = 0;
    std::uint32_t huella = 0;
    bool operator==(const Anunciada&) const = default;
};
struct Sello {
    std::uint32_t id = 0;
    std::uint32_t n = 0;
    std::int64_t cargas = -1;
    std::string corte;              // "YYYY-MM-DD", "" when none or not known
    std::vector<Marca> marcas;      // `marco` is the count, oldest first, the last one `n`
    std::int64_t carga_maxima = 0;  // 0: no load, or a record of an earlier version
    std::uint32_t huella = 0;       // the value count `n` drew (0: not known, a record of an earlier version)
    std::vector<std::uint32_t> nuevas = {};
    std::vector<Anunciada> anunciadas = {};  // counts past `n`, lowest first
    // When the first counted commit after count `tiene` was recorded (0: not known).
    std::int64_t desde(std::uint32_t tiene) const;
    // The same with the count `n_nuevo` (which drew `huella_nueva`) recorded
    // at `tiempo_s`, with what the store held then (its highest load id
    // `carga_nueva` raising the one kept). Announced ids are not kept: the
    // count names its store; announced counts are, past `n_nuevo`.
    Sello con(std::uint32_t n_nuevo, std::int64_t cargas_nuevas, std::string corte_nuevo, std::int64_t tiempo_s,
              std::int64_t carga_nueva = 0, std::uint32_t huella_nueva = 0) const;
    // Whether a store whose header holds `id_base` is the one this count was kept for.
    bool de(std::uint32_t id_base) const { return id_base != 0 && id_base == id; }
    // Whether a commit of this record's folder announced count `n_buscado` with `valor`.
    bool anuncio(std::uint32_t n_buscado, std::uint32_t valor) const;
    // The same with count `n_anunciado` (which drew `valor`) announced; the
    // announcements at or below `n` are dropped, the oldest past the most kept.
    Sello con_anuncio(std::uint32_t n_anunciado, std::uint32_t valor) const;
    bool operator==(const Sello&) const = default;
};
inline constexpr std::size_t SELLOS_MAXIMOS = 16;
// Ids announced at once for new stores beside one record (two first imports together).
inline constexpr std::size_t NUEVAS_MAXIMAS = 4;
// Counts announced and not yet recorded: SQLite's write lock lets one commit
// at a time announce; a few more cover commits whose record failed.
inline constexpr std::size_t ANUNCIADAS_MAXIMAS = 8;

// One count's value drawn at random, as the store holds it, with the folder
// its commit was made in as the system named that folder then (`carpeta_de`).
// A commit announced in the record is its folder's own wherever the folder
// went since; the folder's number tells only a commit an earlier version
// made without announcing it, and only while that folder stands where it was.
struct Huella {
    std::uint32_t n = 0;
    std::uint32_t valor = 0;
    std::int64_t carpeta = 0;
    bool operator==(const Huella&) const = default;
};
// The folder holding the store `bd`, as one number (its device and node): a
// folder copied (`cp -a`, a copy to another disk) is another one, a folder
// moved within its disk the same. 0 when it cannot be read.
std::int64_t carpeta_de(const std::filesystem::path& bd);
// The values of the latest `HUELLAS_LEIDAS` counts the store `con` holds,
// highest first (none in a store from before them).
std::vector<Huella> huellas_de(sqlite3* con);
// The latest counts' values a store holds, read with its count.
inline constexpr std::size_t HUELLAS_LEIDAS = 64;

// The count and the id a store's header holds, with the values its latest
// counted commits drew (`huellas`, highest count first; empty for a store
// from before them) and the folder that holds it now.
struct Cuenta {
    std::uint32_t id = 0;
    std::uint32_t n = 0;
    std::vector<Huella> huellas = {};
    std::int64_t carpeta = 0;
    // The store holds no schema at all (no table was ever made in it): a
    // store just created, before its first commit.
    bool vacia = false;
    // The value the store holds for count `n_buscado` (0: none held).
    std::uint32_t huella_de(std::uint32_t n_buscado) const {
        for (const Huella& h : huellas)
            if (h.n == n_buscado) return h.valor;
        return 0;
    }
    bool operator==(const Cuenta&) const = default;
};

// What the store itself holds now, for a refusal (read from it, or not known).
struct Contenido {
    std::int64_t cargas = -1;
    std::string corte;
};

// `linea` (a line of the functions below, with its line break) carrying the
// count the record expects, when there is one.
std::string con_sello(std::string linea, const std::optional<Sello>& sello);
// The record's text `texto` with its count replaced by `sello`, the rest of
// its line as it stands.
std::string con_otro_sello(std::string_view texto, const Sello& sello);

// The record's text read back. Only lines exactly as `linea` writes them
// count (one line, single blanks, plain decimal digits in range, nanoseconds
// under a second); anything else vouches for nothing. Whatever the line,
// what DORVA's commits it named is kept (`confirmado`); `desconfia` says a
// process found the store changed or damaged (a line of its own saying so,
// a refusal) or the record is a text no DORVA process writes: then no
// process's own memory of the store stands for the gate.
struct Lectura {
    std::optional<Aval> aval;
    std::optional<Rechazo> rechazo;
    std::optional<Perdida> perdida;
    std::optional<Confirmado> confirmado;
    std::optional<Sello> sello;  // the count of DORVA's commits the store must hold
    bool desconfia = false;
};
Lectura leer(std::string_view texto);

// The record's line for each (with its final line break). A vouched state
// whose log is empty keeps the line of an earlier version (the same fields);
// one whose log holds frames has a line of its own, that earlier versions
// read as nothing. `linea_revision` vouches for nothing and keeps what the
// commits named (a process distrusted the store).
std::string linea(const Aval& aval);
std::string linea(const Rechazo& rechazo);
std::string linea(const Perdida& perdida);
std::string linea_revision(const std::optional<Confirmado>& confirmado);

// The vouched state or the refusal a text holds (`leer`'s).
std::optional<Aval> leer_aval(std::string_view texto);
std::optional<Rechazo> leer_rechazo(std::string_view texto);

// What a process says of a store an earlier one refused: the program's own
// sentence, naming the check ("SQLite integrity_check: ..." or
// "SQLite quick_check: ..."), never a text taken from the record.
std::string mensaje_rechazo(Verificacion verificacion);
// What is said of a store whose log lost commits: that recorded changes are
// missing, since when (local time) when it is known.
std::string mensaje_perdida(std::int64_t desde_s);
// What is said of a store that counts fewer of DORVA's commits than its
// record names (`tiene`, what it holds now, against `sello`).
std::string mensaje_perdida(std::uint32_t tiene, const Contenido& ahora, const Sello& sello);
// What tells a store from the one its record names (`identidad::comparar`).
enum class Diferencia {
    ninguna,
    otra_identificacion,  // another store's id
    sin_identificacion,   // DORVA's count of its commits, without the id DORVA gave the store
    sin_cuenta,           // neither DORVA's id nor its count, with a schema
    vacia,                // no schema at all, nothing counted
    otro_cambio,          // the store's id, but another value at the record's count
    cambios_ajenos,       // the store's id, with commits past the record's count not made in this folder
    cuenta_incompleta,    // the store's id, its count's values not those of every commit it counts
};
// What is said of a store that is not the one its record names (`cuenta`,
// what its header holds, against `sello`): what differs, what it holds now
// and what DORVA had saved, and how to go on.
std::string mensaje_otra_base(Diferencia diferencia, const Cuenta& cuenta, const Contenido& ahora, const Sello& sello);
// What is said once the user accepted the store as it stands (`ahora`,
// what it holds): what was accepted, and that the record names it now.
std::string mensaje_copia_aceptada(const Contenido& ahora);
// The same prefix every refusal for lost changes begins with.
inline constexpr std::string_view INICIO_PERDIDA = core::plataforma::INICIO_PERDIDA;

// How long a process waits for the record's lock held by another before it
// refuses the read or write it was about to make (the wait says so past
// `AVISO_ESPERA_MS`): the thread's least wait on SQLite's locks, at least the
// writer's (`espera_registro_ms`).
int espera_registro_ms();
// The refusal past that wait, naming the holder the system listed
// (core::plataforma::quien_es_al_inicio).
std::string mensaje_registro_ocupado(int espera_ms, std::string_view quien_al_inicio);
// Who holds the record of the store `bd`, as that refusal and the wait's
// notice name it (at the start of a sentence, or within one).
std::string quien_retiene_registro(const std::filesystem::path& bd, bool al_inicio);
// What is said when the record cannot be opened or locked (the system's
// `error` number, its cause named): nothing is read or written then.
std::string mensaje_registro_inaccesible(int error);
// What is said when a commit cannot be announced in the record (the
// system's `error` number of the failed write, its cause named): that
// commit is not made.
std::string mensaje_registro_sin_escribir(int error);
// Whether `mensaje` is one of the three above: a read or write refused
// before it touched the store, which may be asked again unchanged.
bool es_rechazo_del_registro(std::string_view mensaje);
// While one lives on a thread, the step the thread runs follows a commit
// of its own (the analysis of a load whose lines are stored, the rest of a
// start after the store was updated): the refusals above, raised on the
// thread, say that what was left to save was not saved, never that nothing
// was.
class TrasUnaConfirmacion {
public:
    TrasUnaConfirmacion();
    ~TrasUnaConfirmacion();
    TrasUnaConfirmacion(const TrasUnaConfirmacion&) = delete;
    TrasUnaConfirmacion& operator=(const TrasUnaConfirmacion&) = delete;
};
namespace detalle {
// The wait above, for the tests (0: as the program sets it).
void fijar_espera_registro_ms(int espera_ms);
}  // namespace detalle

// While set, a reader's wait for the record's lock (a shared lock of a
// thread that waits with a bound, not the window's) ends at once, untaken,
// as one held past its wait: the window is closing and waits for its
// readers (bootstrap_bd::interrumpir_verificacion sets it). A wait begun
// before an interruption ends with it even once it is lifted.
void interrumpir_lecturas(bool interrumpir);

std::filesystem::path ruta_registro(const std::filesystem::path& bd);

// The lock of the record of the store `bd`, held while it lives. Shared for
// reading the store's state with the record, exclusive for changing either.
// On one thread, a lock asked while the thread already holds one of the same
// record is that one, so the bootstrap's steps nest; an exclusive one asked
// under the thread's shared one is not taken (the shared one stays held),
// since raising it would let another process in between. The lock is on
// the file the record's path names once it is taken: a record removed or
// replaced while the lock was awaited is locked again under its new file.
// Without `esperar` it is only taken when nobody else holds it; with a
// `limite` it is waited for until then. With `esperar` it is waited for
// `espera_registro_ms()`, the wait told past a second
// (`mensaje_aviso_registro`, naming the holder), and past it the lock raises
// `mensaje_registro_ocupado` (nothing is read or written then); on the
// thread that waits without blocking (the window's,
// sqlite_context::espera_sin_bloquear_del_hilo) the wait goes through that
// thread's wait, which keeps it painting. A record that cannot be opened or
// locked beside a store raises `mensaje_registro_inaccesible` when waited
// for: no check goes on without its lock. Without `esperar` or with a
// `limite` (a commit's watch, a registration, a refusal recorded) it is left
// untaken instead: then the record reads as empty and nothing is written to
// it.
class CandadoRegistro {
public:
    enum class Modo { compartido, exclusivo };
    CandadoRegistro(const std::filesystem::path& bd, Modo modo, bool esperar = true);
    CandadoRegistro(const std::filesystem::path& bd, Modo modo, std::chrono::steady_clock::time_point limite);
    ~CandadoRegistro();
    CandadoRegistro(const CandadoRegistro&) = delete;
    CandadoRegistro& operator=(const CandadoRegistro&) = delete;

    bool tomado() const;
    // Not taken for being held by another past the wait.
    bool ocupado() const { return ocupado_; }
    // The record's text ("" when there is none, it cannot be read, or it is
    // far longer than any line the program writes).
    std::string texto() const;
    // Replaces the record's text whole (the lock exclusive, and passed on to
    // the new file); false when it could not be written, and then the
    // record is left as it was (`error` says why).
    bool escribir(const std::string& texto) const;
    // The system's error number of the last `escribir` that failed (0 after one that did not).
    int error() const { return error_; }

    struct Tomado;  // a lock the thread holds

private:
    void tomar(const std::filesystem::path& bd, Modo modo,
               const std::optional<std::chrono::steady_clock::time_point>& limite);

    Tomado* propio_ = nullptr;  // the lock this object opened, or nothing
    Tomado* tomado_ = nullptr;  // the one it uses (its own or the thread's)
    bool ocupado_ = false;
    mutable int error_ = 0;
};

// The turn of the store's full check, across DORVA's processes: a file
// beside the record ("<store>.verificacion"), locked while one process
// checks a state nobody vouched for, so that the others meeting that state
// wait for its answer instead of checking it too. Taken at once when it
// can be; otherwise `al_esperar` is called once and it is awaited until
// `interrumpir` answers true (then it stays untaken). A file that cannot be
// opened or locked leaves it untaken: each process then checks on its own.
class TurnoVerificacion {
public:
    TurnoVerificacion(const std::filesystem::path& bd, const std::function<void()>& al_esperar,
                      const std::function<bool()>& interrumpir);
    ~TurnoVerificacion();
    TurnoVerificacion(const TurnoVerificacion&) = delete;
    TurnoVerificacion& operator=(const TurnoVerificacion&) = delete;
    bool tomado() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

std::filesystem::path ruta_turno_verificacion(const std::filesystem::path& bd);

}  // namespace core::bootstrap_bd::registro
