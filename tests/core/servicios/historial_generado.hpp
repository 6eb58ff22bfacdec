#pragma once
// Test support: a generated sales history written into a test folder.
#include <filesystem>

#include "tools/generador_historial.hpp"

namespace pruebas {

// Writes the history of `opciones` as `generado.csv` in `carpeta` and returns
// its path.
inline std::filesystem::path escribir_historial(const std::filesystem::path& carpeta,
                                                const tools::generador::OpcionesGenerador& opciones) {
    const auto archivo = carpeta / "generado.csv";
    tools::generador::escribir_csv(opciones, archivo);
    return archivo;
}

}  // namespace pruebas
