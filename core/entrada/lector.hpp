#pragma once
// Sales file reading and inspection: the only place that opens a sales file
// (.xlsx, .xlsm, .csv). Column labels are trimmed and made text once, when the
// file is read, so the sample, the full read, the mapping proposal and the
// normalisation all see the same labels.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/tabla_celdas.hpp"

namespace core::lector {

// Attribute of a CSV table read as UTF-8 with some invalid bytes replaced by
// U+FFFD: {"bytes": how many, "filas": the source rows (header = 1) of the
// data lines holding one}.
inline constexpr const char* ATRIBUTO_BYTES_INVALIDOS = "bytes_invalidos_utf8";

using core::plataforma::TablaCeldas;

// ".xlsx", ".xlsm", ".csv"
extern const std::vector<std::string> EXTENSIONES_PERMITIDAS;

struct InformacionArchivo {
    std::string ruta;  // absolute, normalised
    std::string nombre_archivo;
    std::string extension;   // lower case, with the dot
    double tamano_mb = 0.0;  // bytes / 1048576, two decimals, halves to even
    std::vector<std::string> hojas;
    std::optional<std::string> hoja_usada;
    std::size_t numero_columnas = 0;
    std::vector<std::string> columnas;
    TablaCeldas muestra;
};

// Exists, then extension; raises ErrorArchivoNoEncontrado / ErrorValor.
std::filesystem::path validar_archivo(const std::filesystem::path& ruta_archivo);

std::vector<std::string> obtener_hojas(const std::filesystem::path& ruta_archivo);

// Reads a CSV file trying utf-8-sig, utf-8, cp1252 and latin1 in turn.
TablaCeldas _leer_csv(const std::filesystem::path& ruta, std::optional<std::size_t> nrows = std::nullopt);

// (sample, sheet used); the sheet is absent for CSV.
std::pair<TablaCeldas, std::optional<std::string>> leer_muestra(const std::filesystem::path& ruta_archivo,
                                                                const std::optional<std::string>& hoja = std::nullopt,
                                                                std::size_t filas = 5);

std::pair<std::vector<std::string>, std::optional<std::string>> obtener_encabezados(
    const std::filesystem::path& ruta_archivo, const std::optional<std::string>& hoja = std::nullopt);

TablaCeldas leer_datos(const std::filesystem::path& ruta_archivo, const std::optional<std::string>& hoja = std::nullopt,
                       std::optional<std::size_t> nrows = std::nullopt);

InformacionArchivo inspeccionar_archivo(const std::filesystem::path& ruta_archivo,
                                        const std::optional<std::string>& hoja = std::nullopt);

// Console report of an inspection.
void mostrar_inspeccion(const InformacionArchivo& informacion);

// A table as plain text without row labels (columns right-aligned), as the
// console reports print samples.
std::string tabla_como_texto(const TablaCeldas& tabla);

}  // namespace core::lector
