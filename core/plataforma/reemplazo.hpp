#pragma once
// The files DORVA writes beside its store (the integrity record, the memos,
// the company identity, the Demo's backup manifest...) are replaced whole
// or not at all: the new text goes to a new file in the same folder, which
// is synced, renamed over the old one, and the folder synced. A crash at any
// point leaves the old file or the new one, never a short or empty one, and
// a reader never sees a file half written.
//
// Every change DORVA makes to a file on disk, these and SQLite's own through
// the program's file layer (core/almacen/sqlite_context_vfs), is told first
// to `detalle::ante_cambio`: a test cuts the program there, one change at a
// time, as a crash would, or makes that change fail.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

namespace core::plataforma {

// One replacement of `destino` (a link is followed: its target is replaced,
// the link stays). The new file is opened at construction, with the old
// file's permissions (0644 and the process's mask when there is none); it
// takes the old one's place only in `reemplazar`, and is removed, the old
// one untouched, when the object goes without it.
class Reemplazo {
public:
    explicit Reemplazo(const std::filesystem::path& destino);
    ~Reemplazo();
    Reemplazo(const Reemplazo&) = delete;
    Reemplazo& operator=(const Reemplazo&) = delete;

    // The new file could be opened; `error()` says why not.
    bool abierto() const { return fd_ >= 0; }
    // Its descriptor (open for reading and writing), for the caller's own locks.
    int descriptor() const { return fd_; }
    // Adds `bytes` to the new file; false (and every later step with it)
    // when it could not be written.
    bool escribir(std::string_view bytes);
    // Writes through a stream of the C library (`contenido` answers whether
    // it wrote all it meant to); the stream is flushed and let go before
    // the call returns.
    bool escribir(const std::function<bool(std::FILE*)>& contenido);
    // The new file synced, renamed over `destino`, the folder synced: from
    // then on `destino` names it. False when any step failed; then
    // `destino` still names the old file (or, a failure of the folder's
    // sync, the new one, which may not outlive a power loss).
    bool reemplazar();
    // The new file took `destino`'s name (whatever the folder's sync said).
    bool renombrado() const { return hecho_; }
    // The new file's descriptor, kept open for the caller once it took the
    // name (the caller closes it); -1 otherwise.
    int soltar();
    // The system's error number of the step that failed (0: none).
    int error() const { return error_; }

    // Removes the new files of replacements of `destino` that a crash left
    // behind (never renamed). Only for a writer that knows no other one is
    // under way (it holds the lock every writer of `destino` takes).
    static void quitar_restos(const std::filesystem::path& destino);

private:
    std::filesystem::path destino_;
    std::filesystem::path nuevo_;
    int fd_ = -1;
    int error_ = 0;
    bool hecho_ = false;
};

// `destino` replaced whole by `contenido`; false when it could not be, and
// then the old file stands.
bool reemplazar_archivo(const std::filesystem::path& destino, std::string_view contenido);
// The same for a text written through a stream (see Reemplazo::escribir).
bool reemplazar_archivo(const std::filesystem::path& destino, const std::function<bool(std::FILE*)>& contenido);

namespace detalle {

// A change about to be made to a file on disk.
enum class Cambio { escribir, truncar, sincronizar, renombrar, borrar, sincronizar_carpeta };

// What a test does at each change (`archivo` is the file changed, the
// destination of a rename, "" for a temporary file of SQLite's): it may
// end the process there, as a crash would, or answer false to make that
// change fail as the system would (an input/output error). Nothing when
// none is set.
using Corte = bool (*)(const char* archivo, Cambio cambio);
void fijar_corte(Corte corte);
// Called by every writer before each change it makes: false when the
// change must fail (`errno` is then EIO).
bool ante_cambio(const char* archivo, Cambio cambio);

}  // namespace detalle

}  // namespace core::plataforma
