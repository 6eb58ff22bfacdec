/*
 * Answers how much room a folder's disk has and, while a simulated disk is set, whether a write
 * fits in it. fijar_disco stores that disk in g_disco; espacio_libre, cabe and cabe_lo_escrito
 * read it under the same mutex and measure its use afresh by walking the folder, so no running
 * total has to follow the files. Without a simulated disk, or for paths outside it, espacio_libre
 * asks statvfs and the two checks let the write pass.
 */
#include "core/plataforma/disco.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace core::plataforma {

namespace {

struct Disco {
    std::string carpeta;  // with its final separator, its links resolved
    // cabe compares a file's path without resolving links, so the unresolved form of the folder
    // must match as well.
    std::string dada;     // as it was given, made absolute
    std::uintmax_t capacidad = 0;
    std::optional<std::uintmax_t> libre_dicho;
};

std::mutex g_mutex;
std::optional<Disco> g_disco;

// The final separator closes the prefix that dentro compares: "/a/b/" does not match "/a/bc/x".
std::string con_separador(std::string r) {
    if (r.empty() || r.back() != '/') r += '/';
    return r;
}

std::string resuelta(const std::filesystem::path& carpeta) {
    std::error_code e;
    const std::string r = std::filesystem::weakly_canonical(std::filesystem::absolute(carpeta, e), e).string();
    return con_separador(r.empty() ? carpeta.string() : r);
}

bool dentro(const Disco& d, std::string_view ruta) {
    return ruta.substr(0, d.carpeta.size()) == d.carpeta || ruta.substr(0, d.dada.size()) == d.dada;
}

// What the files of the disk's folder hold now.
std::uintmax_t ocupado(const Disco& d) {
    std::uintmax_t total = 0;
    std::error_code e;
    for (std::filesystem::recursive_directory_iterator it(d.carpeta, e), fin; !e && it != fin; it.increment(e)) {
        std::error_code t;
        if (it->is_regular_file(t)) total += it->file_size(t);
    }
    return total;
}

std::uintmax_t tamano_de(const char* archivo) {
    struct stat st {};
    return ::stat(archivo, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

}  // namespace

std::optional<std::uintmax_t> espacio_libre(const std::filesystem::path& carpeta) {
    std::error_code e;
    std::filesystem::path existente = std::filesystem::absolute(carpeta, e);
    // statvfs needs a path that exists, so this climbs to the nearest existing ancestor; the root
    // is its own parent, which ends the loop.
    while (!existente.empty() && !std::filesystem::exists(existente, e) && existente != existente.parent_path())
        existente = existente.parent_path();
    {
        std::lock_guard<std::mutex> l(g_mutex);
        if (g_disco && dentro(*g_disco, resuelta(existente))) {
            if (g_disco->libre_dicho) return g_disco->libre_dicho;
            const std::uintmax_t usado = ocupado(*g_disco);
            // The sizes are unsigned: with 120 bytes used of 100 the subtraction would wrap, so an
            // overfull disk answers 0.
            return g_disco->capacidad > usado ? g_disco->capacidad - usado : 0;
        }
    }
    struct statvfs s {};
    if (::statvfs(existente.c_str(), &s) != 0) return std::nullopt;
    return static_cast<std::uintmax_t>(s.f_bavail) * static_cast<std::uintmax_t>(s.f_frsize);
}

std::string tamano_legible(std::uintmax_t bytes) {
    static constexpr const char* UNIDADES[] = {"KB", "MB", "GB", "TB"};
    double valor = static_cast<double>(bytes) / 1024.0;
    std::size_t unidad = 0;
    // 1,536,000 bytes are 1500 KB, then 1.46 MB, written "1.5 MB". TB is the last unit, so larger
    // values stay in it.
    while (valor >= 1024.0 && unidad + 1 < std::size(UNIDADES)) {
        valor /= 1024.0;
        ++unidad;
    }
    if (unidad == 0 && valor < 1.0) valor = 1.0;
    char texto[32];
    // Rounded up: a size said is never less than what it stands for.
    if (valor < 100.0) std::snprintf(texto, sizeof texto, "%.1f %s", std::ceil(valor * 10.0) / 10.0, UNIDADES[unidad]);
    else std::snprintf(texto, sizeof texto, "%.0f %s", std::ceil(valor), UNIDADES[unidad]);
    return texto;
}

namespace detalle {

void fijar_disco(const std::filesystem::path& carpeta, std::optional<std::uintmax_t> capacidad,
                 std::optional<std::uintmax_t> libre_dicho) {
    std::lock_guard<std::mutex> l(g_mutex);
    if (!capacidad) {
        g_disco.reset();
        return;
    }
    std::error_code e;
    g_disco = Disco{resuelta(carpeta), con_separador(std::filesystem::absolute(carpeta, e).string()), *capacidad,
                    libre_dicho};
}

bool cabe(const char* archivo, std::uintmax_t hasta) {
    std::lock_guard<std::mutex> l(g_mutex);
    if (!g_disco || !archivo || !dentro(*g_disco, archivo)) return true;
    const std::uintmax_t ahora = tamano_de(archivo);
    // Only the growth is added: with 90 of 100 bytes used, a file of 40 may reach 50 but not 51.
    // Testing hasta <= ahora first keeps the subtraction from wrapping and lets a file shrink on
    // an overfull disk.
    if (hasta <= ahora || ocupado(*g_disco) + (hasta - ahora) <= g_disco->capacidad) return true;
    errno = ENOSPC;
    return false;
}

bool cabe_lo_escrito(const char* archivo) {
    std::lock_guard<std::mutex> l(g_mutex);
    // The bytes are already in the folder, so the measured total is compared as it is, with no
    // growth added.
    if (!g_disco || !archivo || !dentro(*g_disco, archivo) || ocupado(*g_disco) <= g_disco->capacidad) return true;
    errno = ENOSPC;
    return false;
}

}  // namespace detalle

}  // namespace core::plataforma
