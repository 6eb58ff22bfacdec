#pragma once
// Console printer of the domain: UTF-8 lines to the standard output (or a
// given stream), never failing an operation, silent when there is no output.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace core::plataforma {

struct OpcionesImprimir {
    std::string_view sep = " ";
    std::string_view end = "\n";
    bool flush = false;
    std::FILE* file = nullptr;  // nullptr: the process's standard output at call time
};

// Writes the values joined by `sep` and followed by `end`. Errors of the
// stream (closed, broken pipe) are swallowed: console lines are a courtesy.
void imprimir(std::initializer_list<std::string_view> valores, const OpcionesImprimir& opciones = {});
void imprimir(std::string_view linea = "");

// Sends every later imprimir() without explicit file to `destino` (nullptr
// restores the standard output). Tests use it to capture console reports.
void redirigir_imprimir(std::FILE* destino);

}  // namespace core::plataforma
