#pragma once
// Who holds a lock on a file, as the system lists the locks it holds: the
// process and its program's name, so that a wait or a refusal says what it
// found (another DORVA process, another program, another task of this very
// process) instead of supposing it.
#include <filesystem>
#include <optional>
#include <string>

namespace core::plataforma {

struct Titular {
    long pid = 0;
    std::string programa;       // the executable's name ("dorva-consola", "sqlite3"); "" when unknown
    bool este_proceso = false;  // this very process (another of its threads)
    bool de_dorva = false;      // one of DORVA's own programs ("dorva", "dorva-…")
};

// The process holding a lock on the file at `ruta`: a lock of the whole
// file, or, with `byte`, one that covers that byte (SQLite's locks are
// bytes of its files); a process waiting for the lock is no holder.
// Nothing when the system does not tell (no /proc/locks, a lock of no
// process, a file it names otherwise).
std::optional<Titular> titular_de(const std::filesystem::path& ruta, std::optional<long long> byte = std::nullopt);

// How a sentence names the holder: "otro proceso de DORVA (dorva-consola,
// proceso 4242)", "otro programa (sqlite3, proceso 4242)", "otra tarea de
// este mismo proceso de DORVA" or, when nothing tells, "otro proceso".
std::string quien_es(const std::optional<Titular>& titular);
// The same at the start of a sentence ("Otro proceso de DORVA (…)").
std::string quien_es_al_inicio(const std::optional<Titular>& titular);

}  // namespace core::plataforma
