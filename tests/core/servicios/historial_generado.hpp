#pragma once
// Test support: a generated sales history written into a test folder.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "soporte/entorno.hpp"

#include "tools/generador_historial.hpp"

namespace pruebas {

// Writes as `generado.csv` in `carpeta` the history of seed `semilla` with
// `lineas` lines, `clientes` clients, `productos` products and `vendedores`
// sellers over the `meses` months that end on `fin`; returns its path.
inline std::filesystem::path escribir_historial(const std::filesystem::path& carpeta, std::uint64_t semilla, int lineas,
                                                int clientes, int productos, int vendedores, int meses,
                                                core::plataforma::Fecha fin) {
    const auto archivo = carpeta / "generado.csv";
    tools::generador::escribir_csv({.semilla = semilla,
                                    .lineas = lineas,
                                    .clientes = clientes,
                                    .productos = productos,
                                    .vendedores = vendedores,
                                    .meses = meses,
                                    .fecha_fin = fin},
                                   archivo);
    return archivo;
}

// The generated history `origen` without its last column, its cost ("Costo
// Unitario"): an export that carries no cost, written beside it.
inline std::filesystem::path sin_columna_de_costo(const std::filesystem::path& origen) {
    std::ifstream in(origen);
    std::string linea, salida;
    while (std::getline(in, linea)) salida += linea.substr(0, linea.rfind(',')) + "\n";
    const auto destino = origen.parent_path() / "sin_costo.csv";
    escribir_archivo(destino, salida);
    return destino;
}

}  // namespace pruebas
