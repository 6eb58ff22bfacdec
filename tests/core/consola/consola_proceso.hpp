#pragma once
// Test support: the console program run as a user runs it, in a process of
// its own, in the test's application folder.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/plataforma/rutas.hpp"

namespace pruebas::consola_proceso {

struct Salida {
    int estado = -1;
    std::string texto;  // stdout and stderr
    std::string ultima_linea() const {
        const auto fin = texto.find_last_not_of('\n');
        if (fin == std::string::npos) return {};
        const auto corte = texto.rfind('\n', fin);
        const auto inicio = corte == std::string::npos ? 0 : corte + 1;
        return texto.substr(inicio, fin + 1 - inicio);
    }
};

inline std::string citar(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Reads a started console process to its end: its output after `texto`
// (what was already read of it) and its exit status.
inline Salida terminar(std::FILE* p, std::string texto = {}) {
    Salida s;
    s.texto = std::move(texto);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
    const int st = ::pclose(p);
    s.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

// Runs the console program in the application folder `carpeta` (this
// test's, when empty); `solo_salida` keeps its standard output alone (for a
// JSON answer).
// `reloj`: a local time "AAAA-MM-DD hh:mm:ss" the program's clock starts at
// (through faketime, as a user's machine whose clock reads that day).
inline Salida consola(const std::vector<std::string>& args, const std::string& carpeta = {}, bool solo_salida = false,
                      const std::string& reloj = {}) {
    std::string orden =
        "DORVA_BASE_DIR=" + citar(carpeta.empty() ? core::plataforma::carpeta_aplicacion().string() : carpeta) + " " +
        (reloj.empty() ? std::string() : "faketime " + citar(reloj) + " ") + citar(DORVA_CONSOLA);
    for (const auto& a : args) orden += " " + citar(a);
    orden += solo_salida ? " 2>/dev/null" : " 2>&1";
    std::FILE* p = ::popen(orden.c_str(), "r");
    if (!p) return Salida{};
    return terminar(p);
}

}  // namespace pruebas::consola_proceso
