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
#include <filesystem>
#include <optional>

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
std::optional<registro::EstadoWal> estado_de(const std::filesystem::path& bd,
                                             std::optional<registro::EstadoWal>* plegado = nullptr);

// The store's file and its log together (nothing without the file, or when
// the log cannot be read).
std::optional<registro::EstadoBase> base_de(const std::filesystem::path& bd,
                                            std::optional<registro::EstadoWal>* plegado = nullptr);

}  // namespace core::bootstrap_bd::wal
