/*
 * Replaces a file by filling a hidden sibling and renaming it over the target. A Reemplazo goes
 * through construction, one or more calls to `escribir`, then `reemplazar`; a failed step leaves
 * its error number in `error_`, and the later ones then refuse to run. Creating, writing, syncing,
 * renaming and removing first ask `ante_cambio`, so a failure injected there follows the same
 * errno path as a real one. The `reemplazar_archivo` functions run the whole sequence in one call.
 */
#include "core/plataforma/reemplazo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "core/plataforma/disco.hpp"

namespace core::plataforma {

namespace detalle {

namespace {
std::atomic<Corte> g_corte{nullptr};
}  // namespace

void fijar_corte(Corte corte) { g_corte = corte; }

bool ante_cambio(const char* archivo, Cambio cambio) {
    const Corte corte = g_corte.load(std::memory_order_relaxed);
    if (!corte || corte(archivo ? archivo : "", cambio)) return true;
    // Setting errno lets callers treat a refusal like a failed system call, with no branch of
    // their own for it.
    errno = EIO;
    return false;
}

}  // namespace detalle

namespace {

using detalle::Cambio;
using detalle::ante_cambio;

// The file a link at `ruta` leads to (the path itself when it is no link,
// or a link that leads nowhere readable).
std::filesystem::path destino_de(const std::filesystem::path& ruta) {
    std::error_code e;
    if (!std::filesystem::is_symlink(ruta, e)) return ruta;
    // The link is resolved before a folder is chosen: renaming over the link's own path would
    // replace the link, and its target may sit on another file system, where rename cannot reach.
    const auto final = std::filesystem::weakly_canonical(ruta, e);
    return e ? ruta : final;
}

// A descriptor of the folder holding `ruta`, synced and closed: the rename
// made in it outlives a power loss.
int sincronizar_carpeta(const std::filesystem::path& ruta) {
    const std::filesystem::path carpeta = ruta.has_parent_path() ? ruta.parent_path() : std::filesystem::path(".");
    if (!ante_cambio(carpeta.c_str(), Cambio::sincronizar_carpeta)) return errno;
    const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int r = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // A folder some file systems cannot sync: the rename stands all the same.
        if (errno != EINVAL && errno != EROFS) r = errno;
        break;
    }
    ::close(fd);
    return r;
}

}  // namespace

Reemplazo::Reemplazo(const std::filesystem::path& destino) : destino_(destino_de(destino)) {
    struct stat viejo {};
    const bool habia = ::stat(destino_.c_str(), &viejo) == 0 && S_ISREG(viejo.st_mode);
    std::random_device azar;
    const std::filesystem::path carpeta = destino_.has_parent_path() ? destino_.parent_path() : ".";
    // O_EXCL makes open fail with EEXIST when the random name is taken, leaving that file
    // untouched. Up to 16 names are tried; any other error ends the loop at once.
    for (int intento = 0; intento < 16 && fd_ < 0; ++intento) {
        char sufijo[16];
        std::snprintf(sufijo, sizeof sufijo, ".%08x", static_cast<unsigned>(azar()));
        // For data/a.json and the random number 0x2f this gives data/.a.json.0000002f.
        // `quitar_restos` recognises leftovers by this exact shape, so both must change together.
        nuevo_ = carpeta / ("." + destino_.filename().string() + sufijo);
        fd_ = ante_cambio(nuevo_.c_str(), Cambio::escribir)
                  ? ::open(nuevo_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                  : -1;
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = errno;
        // An empty name tells the destructor that there is no file to remove.
        nuevo_.clear();
        return;
    }
    if (habia) {
        // The new file keeps what the old one allowed; run as the system's
        // administrator, it keeps its owner too (as SQLite does for its
        // journals), so that the user's own runs can still replace it.
        (void)::fchmod(fd_, viejo.st_mode & 07777);
        if (::geteuid() == 0 && (viejo.st_uid != 0 || viejo.st_gid != 0))
            (void)!::fchown(fd_, viejo.st_uid, viejo.st_gid);
    }
}

// After `soltar`, `fd_` is -1, so the descriptor handed over stays open. After the rename,
// `hecho_` keeps the unlink from running.
Reemplazo::~Reemplazo() {
    if (fd_ >= 0) ::close(fd_);
    if (!hecho_ && !nuevo_.empty() && ante_cambio(nuevo_.c_str(), Cambio::borrar)) ::unlink(nuevo_.c_str());
}

bool Reemplazo::escribir(std::string_view bytes) {
    if (fd_ < 0 || error_ != 0 || hecho_) return false;
    struct stat escrito {};
    // `cabe` receives the size the file would reach, not just the addition: 100 bytes already
    // written and 50 new ones ask for 150.
    const std::uintmax_t antes = ::fstat(fd_, &escrito) == 0 ? static_cast<std::uintmax_t>(escrito.st_size) : 0;
    if (!detalle::cabe(nuevo_.c_str(), antes + bytes.size())) {
        error_ = errno;
        return false;
    }
    std::size_t escritos = 0;
    while (escritos < bytes.size()) {
        const ssize_t n = ante_cambio(nuevo_.c_str(), Cambio::escribir)
                              ? ::write(fd_, bytes.data() + escritos, bytes.size() - escritos)
                              : -1;
        if (n < 0 && errno == EINTR) continue;
        // write may take fewer bytes than asked, and the loop then goes on from `escritos`: with 4
        // of 10 taken, the next call offers the other 6. A result of 0 sets no errno, so EIO is
        // recorded for it.
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        escritos += static_cast<std::size_t>(n);
    }
    return true;
}

bool Reemplazo::escribir(const std::function<bool(std::FILE*)>& contenido) {
    if (fd_ < 0 || error_ != 0 || hecho_) return false;
    errno = 0;
    // fclose closes the descriptor under the stream, while `fd_` must stay open for the sync in
    // `reemplazar` and for `soltar`. The duplicate shares its file offset, so a later `escribir`
    // continues where the stream ended.
    const int copia = ::dup(fd_);
    std::FILE* f = copia >= 0 ? ::fdopen(copia, "wb") : nullptr;
    if (!f) {
        error_ = errno ? errno : EIO;
        if (copia >= 0) ::close(copia);
        return false;
    }
    bool ok = false;
    try {
        ok = ante_cambio(nuevo_.c_str(), Cambio::escribir) && contenido(f);
    } catch (...) {
        ok = false;
    }
    // The stream buffers, so a full disk may only show at the flush or the close. Both run even
    // when `contenido` failed or threw, since fclose also releases the stream and the duplicate.
    if (std::fflush(f) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    if (ok && !detalle::cabe_lo_escrito(nuevo_.c_str())) ok = false;
    if (!ok) error_ = errno ? errno : EIO;
    return ok;
}

bool Reemplazo::reemplazar() {
    if (fd_ < 0 || error_ != 0 || hecho_) return false;
    int r;
    // The data is synced before the rename; in the other order a power loss could leave the final
    // name on content that never reached the disk.
    while ((r = ante_cambio(nuevo_.c_str(), Cambio::sincronizar) ? ::fdatasync(fd_) : -1) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        error_ = errno;
        return false;
    }
    if (!ante_cambio(destino_.c_str(), Cambio::renombrar) || ::rename(nuevo_.c_str(), destino_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    // Set before the folder's sync because the rename already stands whatever that sync says. If
    // it fails with EIO, this returns false while `renombrado()` is true.
    hecho_ = true;
    error_ = sincronizar_carpeta(destino_);
    return error_ == 0;
}

void Reemplazo::quitar_restos(const std::filesystem::path& destino) {
    const std::filesystem::path final = destino_de(destino);
    const std::string prefijo = "." + final.filename().string() + ".";
    const std::filesystem::path carpeta = final.has_parent_path() ? final.parent_path() : ".";
    std::error_code e;
    for (std::filesystem::directory_iterator it(carpeta, e), fin; !e && it != fin; it.increment(e)) {
        const std::string nombre = it->path().filename().string();
        // For a.json the prefix is ".a.json.", 8 characters, so only 16-character names ending in
        // eight lowercase hex digits are removed; .a.json.tmp stays.
        if (nombre.size() != prefijo.size() + 8 || nombre.compare(0, prefijo.size(), prefijo) != 0) continue;
        if (nombre.find_first_not_of("0123456789abcdef", prefijo.size()) != std::string::npos) continue;
        if (ante_cambio(it->path().c_str(), Cambio::borrar)) ::unlink(it->path().c_str());
    }
}

// Ownership moves to the caller, so a second call gives -1.
int Reemplazo::soltar() {
    if (!hecho_ || fd_ < 0) return -1;
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool reemplazar_archivo(const std::filesystem::path& destino, std::string_view contenido) {
    Reemplazo r(destino);
    return r.escribir(contenido) && r.reemplazar();
}

bool reemplazar_archivo(const std::filesystem::path& destino, const std::function<bool(std::FILE*)>& contenido) {
    Reemplazo r(destino);
    return r.escribir(contenido) && r.reemplazar();
}

}  // namespace core::plataforma
