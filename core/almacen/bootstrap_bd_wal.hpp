#pragma once
// The commits the store's write-ahead log holds, as SQLite shows them to a
// reader now: what the gate compares with the states a check or a DORVA
// process vouched for (bootstrap_bd_guardia.hpp).
//
// A program that keeps the store open keeps its commits in the log, the store
// file untouched; each commit ends in one frame of the log's current
// generation (its commit frame), whose cumulative checksum covers the log's
// header and every frame up to it. The last commit SQLite publishes to
// readers thus tells every commit the log holds: it is read from the index
// of the log that SQLite's connections share (its "wal-index", the "-shm"
// file), always as a connection of SQLite maps it, never through a file of
// one's own: closing one would let go the locks this process' connections
// hold on it. A log whose every commit is already copied into the store file
// adds nothing to it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/almacen/bootstrap_bd_registro.hpp"

namespace core::bootstrap_bd::wal {

// The log as the shared index `indice` (its first region, as SQLite maps it)
// publishes it; nothing when its header cannot be read whole. A log whose
// commits are all copied into the file reads as empty; `plegado`, when given,
// then gets its last commit (the frames are still in the log), else nothing.
std::optional<registro::EstadoWal> estado_de_indice(const volatile void* indice,
                                                    std::optional<registro::EstadoWal>* plegado = nullptr);

// The log of the store `bd` now: empty without a log or with an empty one
// (nothing opened then); otherwise read through a short read-only connection
// of SQLite's own (which no gate asks about, and which folds nothing when it
// closes). Nothing when it cannot be read (the store busy past the wait of
// a reader, an index SQLite cannot read): no vouched state matches that.
// `cuenta`, when given, gets the count of DORVA's commits the store holds
// as a reader reads it (registro::Sello), from the same connection, or from
// the file's header when the log adds nothing (nothing when not read).
std::optional<registro::EstadoWal> estado_de(const std::filesystem::path& bd,
                                             std::optional<registro::EstadoWal>* plegado = nullptr,
                                             std::optional<registro::Cuenta>* cuenta = nullptr);

// The store's file, its log file and the log's commits together (nothing
// without the file, or when the log cannot be read).
std::optional<registro::EstadoBase> base_de(const std::filesystem::path& bd,
                                            std::optional<registro::EstadoWal>* plegado = nullptr,
                                            std::optional<registro::Cuenta>* cuenta = nullptr);

// The count of DORVA's commits the store file's header holds (its user
// version, with its application id, and the values its latest commits
// drew), read through a short read-only connection of SQLite's own, never a
// descriptor of this process: what the store holds once its log adds nothing.
std::optional<registro::Cuenta> cuenta_del_archivo(const std::filesystem::path& bd);

// What the store holds now, for a refusal: its loads and the latest day they
// reach, read through a short read-only connection of SQLite's own.
registro::Contenido contenido_de(const std::filesystem::path& bd);

// The log file itself as SQLite reads it when it rebuilds the index (once
// every connection closed): its generation, and every frame whose salts are
// its header's and whose cumulative checksum holds from the header on, up to
// the first that does not; the commits are its commit frames among them.
// The index SQLite keeps while a connection is open is not read again from
// the log: a log changed under it (a frame rewritten, zeroed, the file cut)
// serves what the index says it holds until that rebuild, which then stops
// at the first frame that does not hold.
struct Cadena {
    bool cabecera = false;  // a log header SQLite reads (salts and checksum)
    std::uint32_t sal1 = 0;
    std::uint32_t sal2 = 0;
    std::uint32_t validos = 0;                        // frames that hold, from the first
    std::vector<registro::EstadoWal> confirmaciones;  // the commit frames among them, in order
    // `w` is one of its commits (an empty one always is).
    bool contiene(const registro::EstadoWal& w) const;
    // The first frame of `w`'s generation this log does not hold (1 for a
    // log of another generation).
    std::uint32_t primer_marco_ausente(const registro::EstadoWal& w) const;
};

// The log of the store `bd` read up to frame `hasta` (the whole of it
// without one). A log with no room for a frame reads as no header.
Cadena cadena_de(const std::filesystem::path& bd, std::uint32_t hasta = UINT32_MAX);

// The log of `bd` still holds the commit `w` and every one before it (an
// empty `w` always: nothing of the log is named).
bool contiene(const std::filesystem::path& bd, const registro::EstadoWal& w);

// The first frame from which the log no longer holds what it must: what its
// index serves readers (`actual`, its last commit copied into the file or
// not given by `plegado`), checked against the log file's frames (`cadena`,
// when read with it), and the commits the record named (`confirmado`): a log
// of their generation with fewer of them, or other ones at their frame, or
// a log of another generation or none while the store file stands as it
// did when they were named, none of them copied into it. Nothing when it
// holds all of it (or cannot be told: a file folded since, by someone).
// `de_dorva` then says whether the record's commits are among those missing.
struct Falta {
    std::uint32_t desde_marco = 0;
    bool de_dorva = false;
};
std::optional<Falta> falta(const Cadena* cadena, const registro::EstadoBase& actual,
                           const std::optional<registro::EstadoWal>& plegado,
                           const std::optional<registro::Confirmado>& confirmado);

}  // namespace core::bootstrap_bd::wal
