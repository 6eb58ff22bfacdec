#pragma once
// The record beside the store ("<store>.integridad"): the state of the store
// file that a passed integrity check vouches for, with its period, or a
// refusal of the store in a given state. Its text is the program's own and is
// read strictly: anything but a line the program writes vouches for nothing,
// and a refusal carries no text of its own (the message is the program's).
//
// The record is read and written only under its lock (`CandadoRegistro`, an
// flock of the record file itself, whose text is rewritten in place): a
// process that reads the store's state and the record under it never sees
// half of another DORVA process's fold of the log into the store and the
// record of the state it left, nor a commit of another DORVA process that
// it has not recorded yet (a commit holds the lock from before its frames are
// written until it recorded them).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
    bool operator==(const EstadoWal&) const = default;
};

// What the store holds as a reader finds it: the file and the commits its log
// adds.
struct EstadoBase {
    EstadoArchivo archivo;
    EstadoWal wal;
    bool operator==(const EstadoBase&) const = default;
};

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

// Whether `b` is the store `a` names. A fold that copied every commit of the
// log into the file while a reader still read the log leaves its frames in
// place (`plegado`, the log's last commit then): the store reads the same
// with them or without them, and an index SQLite rebuilds from the log (once
// every connection closed) no longer says they are copied, so either way
// names it.
bool mismo_contenido(const EstadoBase& a, const std::optional<EstadoWal>& plegado, const EstadoBase& b);

// A state of the store a passed check or a DORVA process's own writes
// produced: the file, its period and the log's commits over it, and the
// commits a fold left in the log once copied into the file.
struct Aval {
    EstadoArchivo estado;
    Periodo periodo;
    EstadoWal wal;
    std::optional<EstadoWal> plegado = std::nullopt;
    EstadoBase base() const { return {estado, wal}; }
    bool cubre(const EstadoBase& b) const { return mismo_contenido(base(), plegado, b); }
    bool operator==(const Aval&) const = default;
};

// Which check refused the store.
enum class Verificacion { completa, paginas };

struct Rechazo {
    EstadoArchivo estado;
    Verificacion verificacion = Verificacion::completa;
    bool operator==(const Rechazo&) const = default;
};

// The record's line for each (with its final line break). A vouched state
// whose log is empty keeps the line of the version before (the same fields);
// one whose log holds commits adds them after the period, and one whose log
// holds commits already copied into the file adds those, each under a mark of
// its own that earlier versions read as nothing.
std::string linea(const Aval& aval);
std::string linea(const Rechazo& rechazo);

// The record's text read back: only a line exactly as `linea` writes it
// (one line, single blanks, plain decimal digits in range, nanoseconds under
// a second); anything else is nothing.
std::optional<Aval> leer_aval(std::string_view texto);
std::optional<Rechazo> leer_rechazo(std::string_view texto);

// What a process says of a store an earlier one refused: the program's own
// sentence, naming the check ("SQLite integrity_check: ..." or
// "SQLite quick_check: ..."), never a text taken from the record.
std::string mensaje_rechazo(Verificacion verificacion);

std::filesystem::path ruta_registro(const std::filesystem::path& bd);

// The lock of the record of the store `bd`, held while it lives. Shared for
// reading the store's state with the record, exclusive for changing either.
// On one thread, a lock asked while the thread already holds one of the same
// record is that one, so the bootstrap's steps nest; an exclusive one asked
// under the thread's shared one is not taken (the shared one stays held),
// since raising it would let another process in between. The lock is on
// the file the record's path names once it is taken: a record removed or
// replaced while the lock was awaited is locked again under its new file.
// Without `esperar` it is only taken when nobody else holds it. A record that
// cannot be opened or locked (a folder DORVA may not write) leaves it
// untaken: then the record reads as empty and nothing is written to it,
// which costs only a check more.
class CandadoRegistro {
public:
    enum class Modo { compartido, exclusivo };
    CandadoRegistro(const std::filesystem::path& bd, Modo modo, bool esperar = true);
    ~CandadoRegistro();
    CandadoRegistro(const CandadoRegistro&) = delete;
    CandadoRegistro& operator=(const CandadoRegistro&) = delete;

    bool tomado() const;
    // The record's text ("" when there is none, it cannot be read, or it is
    // far longer than any line the program writes).
    std::string texto() const;
    // Replaces the record's text (the lock exclusive); false when it could not
    // be written, and then the record is left empty.
    bool escribir(const std::string& texto) const;

    struct Tomado;  // a lock the thread holds

private:
    Tomado* propio_ = nullptr;  // the lock this object opened, or nothing
    Tomado* tomado_ = nullptr;  // the one it uses (its own or the thread's)
};

}  // namespace core::bootstrap_bd::registro
