#pragma once
// Declared layout of the store's tables and indices, and the SQL that creates
// them. The declarations are the file format: column order, types and
// clauses are written into the database exactly as listed.

#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/texto.hpp"

namespace SQLite {
class Database;
}

namespace core::esquema {

struct Columna {
    std::string_view nombre;
    std::string_view tipo;
    std::string_view clausulas;  // "" when none, e.g. "PRIMARY KEY AUTOINCREMENT", "DEFAULT 'MXN'"
};

struct Tabla {
    std::string_view nombre;
    std::span<const Columna> columnas;
    std::span<const std::string_view> restricciones;  // table constraints, in order
};

struct Indice {
    std::string_view nombre;
    std::string_view tabla;
    std::string_view columnas;  // SQL list, e.g. "empresa_id, fecha" (expressions allowed)
    bool unico = false;
};

// "CREATE TABLE IF NOT EXISTS <tabla> (<columnas>, <restricciones>)".
std::string sql_crear_tabla(const Tabla& tabla);
// "CREATE [UNIQUE] INDEX IF NOT EXISTS <nombre> ON <tabla>(<columnas>)".
std::string sql_crear_indice(const Indice& indice);

// ---- probes of a connected store's schema

// Column names of a table ("PRAGMA table_info"), empty when the table does
// not exist. The name is bound as a value, never spliced into the SQL.
std::set<std::string> columnas_de(SQLite::Database& con, std::string_view tabla);

// Names of the objects of a type ("table", "index", "view") in sqlite_master.
std::set<std::string> objetos_de_tipo(SQLite::Database& con, std::string_view tipo);

// Whether a table of exactly that name exists.
bool tabla_existe(SQLite::Database& con, std::string_view tabla);

// ---- choosing a column among candidates

// The first candidate, in candidate order, that names one of `columnas`, as
// `columnas` spell it; nothing when none does. With `ignorar_mayusculas` names
// are compared lower-cased and trimmed ("FECHA" answers "fecha"), and of two
// columns that then compare equal the later one is taken.
std::optional<std::string> primera_columna(std::span<const std::string_view> columnas,
                                           std::span<const std::string_view> candidatos, bool ignorar_mayusculas);

// The same over any containers of texts (vectors, sets, lists of literals).
template <class Columnas, class Candidatos>
std::optional<std::string> primera_columna(const Columnas& columnas, const Candidatos& candidatos,
                                           bool ignorar_mayusculas) {
    const std::vector<std::string_view> c(std::begin(columnas), std::end(columnas));
    const std::vector<std::string_view> k(std::begin(candidatos), std::end(candidatos));
    return primera_columna(std::span<const std::string_view>(c), std::span<const std::string_view>(k),
                           ignorar_mayusculas);
}
template <class Columnas>
std::optional<std::string> primera_columna(const Columnas& columnas, std::initializer_list<std::string_view> candidatos,
                                           bool ignorar_mayusculas) {
    const std::vector<std::string_view> c(std::begin(columnas), std::end(columnas));
    return primera_columna(std::span<const std::string_view>(c),
                           std::span<const std::string_view>(candidatos.begin(), candidatos.size()),
                           ignorar_mayusculas);
}

// The names joined by a separator, as schema reports and messages list them
// ("a, b" with ", ").
using core::plataforma::unir;

}  // namespace core::esquema
