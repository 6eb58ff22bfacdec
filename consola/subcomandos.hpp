#pragma once
// Subcommands of dorva-consola. Each one lives in its own consola/cmd_*.cpp
// and registers itself with a static RegistroSubcomando.
#include <functional>
#include <string>
#include <vector>

namespace consola {

using Argumentos = std::vector<std::string>;
using Accion = std::function<int(const Argumentos&)>;

struct Subcomando {
    std::string nombre;
    std::string uso;     // e.g. "importar <archivo> <empresa>"
    std::string ayuda;   // one line
    Accion accion;
};

std::vector<Subcomando>& subcomandos();

struct RegistroSubcomando {
    RegistroSubcomando(std::string nombre, std::string uso, std::string ayuda, Accion accion) {
        subcomandos().push_back({std::move(nombre), std::move(uso), std::move(ayuda), std::move(accion)});
    }
};

}  // namespace consola
