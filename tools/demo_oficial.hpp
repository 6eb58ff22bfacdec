#pragma once
// The official Demo file shipped with the program (assets/dorva_demo.xlsx):
// a believable distributor generated with fixed options, and the identity
// that the Demo lifecycle expects of it (file digest, stored content
// fingerprint and row counts after an import through the interface's road).
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/generador_historial.hpp"

namespace tools::demo_oficial {

// Path of the Demo file inside the source tree / application folder.
inline constexpr const char* RUTA_RELATIVA = "assets/dorva_demo.xlsx";

// 150 clients, 300 products, 4 sellers, 24 months (preset DEMO), seed 20241231.
generador::OpcionesGenerador opciones();

// Writes the Demo file with opciones().
void escribir(const std::filesystem::path& ruta);

struct Identidad {
    std::string sha256;
    std::string content_sha256;
    std::int64_t filas_ventas = 0;
    std::int64_t filas_clientes = 0;
    std::int64_t filas_productos = 0;
};

// Imports `ruta` into a fresh commercial database under `carpeta` (which
// becomes the application folder) the way the interface does (inspection,
// proposal, validation, commit) and reads the identity of the stored content.
Identidad calcular_identidad(const std::filesystem::path& ruta, const std::filesystem::path& carpeta);

}  // namespace tools::demo_oficial
