#pragma once
// The one-sheet workbook of the OPERACIÓN view's traceable changes: rows of
// loose values written as they are held (texts always as strings, never as
// formulas; numbers as numbers; a missing value leaves its cell empty), panes
// frozen below the first row. The file is written when the workbook closes.
#include <filesystem>
#include <string>
#include <vector>

#include "core/plataforma/valor.hpp"

namespace core::servicios::libro_cambios {

// Writes `filas` (the first is the header) to the sheet `hoja` of a new
// workbook at `ruta`. A failure to write raises ErrorEjecucion with the cause.
void escribir_libro(const std::filesystem::path& ruta, const std::string& hoja,
                    const std::vector<std::vector<core::plataforma::Valor>>& filas);

}  // namespace core::servicios::libro_cambios
