#pragma once
// Workbook writer (.xlsx) over libxlsxwriter. Every text is written as a
// string cell, never as a formula, whatever it starts with: names and codes
// come from imported files. Numbers are written as numbers, missing values
// as empty cells. The file only exists once the workbook closed; a failed
// close is an error with libxlsxwriter's cause.
#include "core/plataforma/valor.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace core::plataforma::xlsx_escritura {

struct Hoja {
    std::string nombre;                      // at most 31 characters, no []:*?/\ (checked)
    std::vector<std::string> encabezados;    // first row, bold
    std::vector<std::vector<Valor>> filas;
    std::vector<double> anchos = {};         // column widths in characters, optional
    bool congelar_encabezado = true;         // panes frozen below the header (A2)
};

// Writes the workbook; throws ErrorEjecucion when it cannot be written and
// ErrorValor for an invalid sheet name. Nothing is left at `ruta` after a failure
// that happened before the close.
void escribir_libro(const std::filesystem::path& ruta, const std::vector<Hoja>& hojas);

}  // namespace core::plataforma::xlsx_escritura
