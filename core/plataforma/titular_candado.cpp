#include "core/plataforma/titular_candado.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace core::plataforma {

namespace {

// A number of the locks' list in `base` (16 for the device's halves), all of `texto`.
bool numero(const std::string& texto, int base, unsigned long long& valor) {
    if (texto.empty()) return false;
    char* fin = nullptr;
    errno = 0;
    valor = std::strtoull(texto.c_str(), &fin, base);
    return errno == 0 && fin && *fin == '\0';
}

// The name of the program process `pid` runs: its executable's, else the
// one the system keeps for it.
std::string programa_de(long pid) {
    const std::string raiz = "/proc/" + std::to_string(pid);
    std::error_code e;
    const auto exe = std::filesystem::read_symlink(raiz + "/exe", e);
    if (!e && !exe.filename().empty()) {
        std::string nombre = exe.filename().string();
        constexpr std::string_view BORRADO = " (deleted)";
        if (nombre.size() > BORRADO.size() && nombre.ends_with(BORRADO)) nombre.resize(nombre.size() - BORRADO.size());
        return nombre;
    }
    std::ifstream comm(raiz + "/comm");
    std::string nombre;
    std::getline(comm, nombre);
    return nombre;
}

}  // namespace

namespace {

// The holder of a lock on the file `st` names, in one pass over the system's
// list of locks.
std::optional<Titular> buscar_en_la_lista(const struct stat& st, std::optional<long long> byte) {
    std::ifstream locks("/proc/locks");
    std::string linea;
    while (std::getline(locks, linea)) {
        std::istringstream in(linea);
        std::vector<std::string> c;
        for (std::string campo; in >> campo;) c.push_back(campo);
        // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:123456 0 EOF"; a waiter's line has "->" after its number.
        if (c.size() < 8 || c[1] == "->") continue;
        const std::string& archivo = c[5];
        const auto p1 = archivo.find(':');
        const auto p2 = p1 == std::string::npos ? std::string::npos : archivo.find(':', p1 + 1);
        unsigned long long mayor = 0, menor = 0, nodo = 0, pid = 0;
        if (p2 == std::string::npos || !numero(archivo.substr(0, p1), 16, mayor) ||
            !numero(archivo.substr(p1 + 1, p2 - p1 - 1), 16, menor) || !numero(archivo.substr(p2 + 1), 10, nodo) ||
            !numero(c[4], 10, pid))
            continue;
        if (mayor != major(st.st_dev) || menor != minor(st.st_dev) || nodo != st.st_ino) continue;
        if (byte) {
            unsigned long long desde = 0, hasta = 0;
            if (!numero(c[6], 10, desde)) continue;
            const bool sin_fin = c[7] == "EOF";
            if (!sin_fin && !numero(c[7], 10, hasta)) continue;
            if (static_cast<unsigned long long>(*byte) < desde ||
                (!sin_fin && static_cast<unsigned long long>(*byte) > hasta))
                continue;
        }
        Titular t;
        t.pid = static_cast<long>(pid);
        t.este_proceso = t.pid == static_cast<long>(::getpid());
        t.programa = programa_de(t.pid);
        t.de_dorva = t.este_proceso || t.programa == "dorva" || t.programa.starts_with("dorva-");
        return t;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Titular> titular_de(const std::filesystem::path& ruta, std::optional<long long> byte) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
    // The system writes its list a page at a time, letting go of it between
    // pages: a lock taken or released meanwhile by any process can shift the
    // rest, and a held lock be passed over. It is looked for again before
    // the holder is said to be unknown.
    for (int intento = 0; intento < 3; ++intento)
        if (auto t = buscar_en_la_lista(st, byte)) return t;
    return std::nullopt;
}

std::string quien_es(const std::optional<Titular>& titular) {
    if (!titular) return "otro proceso";
    if (titular->este_proceso) return "otra tarea de este mismo proceso de DORVA";
    const std::string cual = (titular->programa.empty() ? std::string() : titular->programa + ", ") + "proceso " +
                             std::to_string(titular->pid);
    return std::string(titular->de_dorva ? "otro proceso de DORVA" : "otro programa") + " (" + cual + ")";
}

std::string quien_es_al_inicio(const std::optional<Titular>& titular) {
    std::string r = quien_es(titular);
    r[0] = static_cast<char>(r[0] - 'a' + 'A');
    return r;
}

}  // namespace core::plataforma
