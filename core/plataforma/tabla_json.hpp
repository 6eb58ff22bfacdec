#pragma once
// A column table as JSON text in the split layout: {"columns": [...],
// "index": [...], "data": [[...], ...]}. Row labels are 0..n-1; missing cells
// are null; dates are ISO date-times with milliseconds ("2024-03-05T00:00:00.000");
// reals keep their shortest round-trip form; non-ASCII text is kept as is.
#include <map>
#include <string>
#include <string_view>

#include "core/plataforma/tabla.hpp"

namespace core::plataforma {

// Throws ErrorValor for a text cell that is not valid UTF-8 and for an
// infinite real, which JSON cannot hold.
std::string tabla_a_json_split(const Tabla& tabla);

// Reads the split layout back. A column's type is the one given in `tipos`
// (cells converted to it; a cell that does not fit fails), or else follows its
// JSON values: only whole numbers → entero, numbers → real, only true/false →
// booleano, any text → texto (numbers written as text), only nulls → real.
// Date cells come back as their text. Throws ErrorValor when the text is not a
// split-layout table (wrong members, rows of another length, nested values).
Tabla tabla_desde_json_split(std::string_view texto, const std::map<std::string, TipoColumna>& tipos = {});

}  // namespace core::plataforma
