#pragma once
// A filtered query read (leer_consulta_filtrada) that also tells whether the
// table it built depends only on each kept row on its own: every stored value
// arrived in the storage its column was asked for (entero: an integer; texto
// and fecha: a text; real: any), so no column widened or changed its mode
// because of the rows before it. A caller that keeps some of the rows later
// then holds, row for row, what a read of only those rows gives (text
// columns' dictionaries apart: their codes follow the first appearance).
#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/tabla.hpp"

namespace core::plataforma {

// Nullopt when some value took another storage (the read is given up there).
std::optional<Tabla> leer_consulta_uniforme(SQLite::Database& con, const std::string& sql,
                                            const std::vector<Valor>& parametros,
                                            const std::map<std::string, TipoColumna>& tipos, int ocultas,
                                            const std::function<bool(sqlite3_stmt*)>& admitir);

}  // namespace core::plataforma
