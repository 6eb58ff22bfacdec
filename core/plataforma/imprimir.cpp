/*
 * Joins values onto a C stream chosen per call: the one in the options first, then the
 * process-wide redirection, then stdout if descriptor 1 exists.
 */
#include "core/plataforma/imprimir.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace core::plataforma {
namespace {

std::atomic<std::FILE*> g_destino{nullptr};

bool hay_salida_estandar() {
    // A windowed start may have no descriptor 1 at all.
    return fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF;
}

void escribir(std::FILE* f, std::string_view texto) {
    if (!texto.empty()) (void)std::fwrite(texto.data(), 1, texto.size(), f);
}

}  // namespace

void redirigir_imprimir(std::FILE* destino) { g_destino.store(destino); }

void imprimir(std::initializer_list<std::string_view> valores, const OpcionesImprimir& opciones) {
    std::FILE* f = opciones.file ? opciones.file : g_destino.load();
    if (!f) {
        if (!hay_salida_estandar()) return;
        f = stdout;
    }
    bool primero = true;
    for (auto v : valores) {
        if (!primero) escribir(f, opciones.sep);
        escribir(f, v);
        primero = false;
    }
    escribir(f, opciones.end);
    if (opciones.flush) (void)std::fflush(f);
    // Clears the stream's error mark, so a failed write here does not show up in a later ferror by
    // other code.
    std::clearerr(f);
}

// The braces select the list overload; passing plain `linea` would make this function call itself.
void imprimir(std::string_view linea) { imprimir({linea}); }

}  // namespace core::plataforma
