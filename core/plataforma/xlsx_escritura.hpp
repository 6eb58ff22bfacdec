#pragma once
// Workbook writer (.xlsx) over libxlsxwriter. Every text is written as a
// string cell, never as a formula, whatever it starts with: names and codes
// come from imported files. Numbers are written as numbers, missing values
// as empty cells. The file only exists once the workbook closed; a failed
// close or save is an error with the system's cause, never the library's
// own words.
#include "core/plataforma/valor.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace core::plataforma::xlsx_escritura {

struct Hoja {
    std::string nombre;                    // at most 31 characters, no []:*?/\ (checked)
    std::vector<std::string> encabezados;  // first row, bold
    std::vector<std::vector<Valor>> filas;
    std::vector<double> anchos = {};  // column widths in characters, optional
    bool congelar_encabezado = true;  // panes frozen below the header (A2)
};

// The most characters a cell holds (Excel's limit). A longer text is cut to
// it, its last character replaced by "…".
inline constexpr std::size_t MAXIMO_CARACTERES_CELDA = 32767;

// `texto` as a cell holds it: whole when it fits, else cut as above (at a
// character boundary).
std::string texto_de_celda(const std::string& texto);

// A sheet whose first row of `filas` is the header (its values as text).
Hoja hoja_con_encabezado(std::string nombre, std::vector<std::vector<Valor>> filas);

// Writes the workbook; throws ErrorEjecucion when it cannot be written,
// naming in Spanish the cause the system gave (a folder that does not exist,
// a permission, a full disk), and ErrorValor for an invalid sheet name. The
// workbook is prepared in the system's temporary folder and put at `ruta`
// whole (plataforma/reemplazo.hpp): after a failure no file is left at
// `ruta` (a file already there stays as it was).
void escribir_libro(const std::filesystem::path& ruta, const std::vector<Hoja>& hojas);

}  // namespace core::plataforma::xlsx_escritura
