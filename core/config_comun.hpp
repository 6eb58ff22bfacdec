#pragma once
// Mechanics shared by the engine parameter modules (config_*): ordered
// records of loosely typed values, the number conversions their checks use,
// value binding and reading, the refusal of unknown parameter names, and the
// path of the commercial database. Each module keeps its own table, messages
// and connection rule; only these pieces are common.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/sqlite_context.hpp"

namespace core::config_comun {

using plataforma::Valor;

// An ordered record: column or parameter name to value, in a fixed order.
using Registro = std::vector<std::pair<std::string, Valor>>;
// Named changes of an update, in the caller's order.
using Cambios = std::vector<std::pair<std::string, Valor>>;

// The value stored under `clave`; ErrorClave when the record lacks it.
const Valor& valor_de(const Registro& registro, std::string_view clave);
// Replaces the value of `clave`, or appends it when absent.
void poner(Registro& registro, const std::string& clave, const Valor& valor);
// A copy of `registro` overlaid by `cambios`.
Registro superponer(Registro registro, const Cambios& cambios);

// Whole-number and real conversions of a parameter value, as the checks use
// them: a real is truncated toward zero, a text must spell a whole number (or
// a real for the real conversion), a missing value or anything else fails
// with a value error naming the parameter.
std::int64_t entero_de(const Registro& registro, std::string_view clave);
double real_de(const Registro& registro, std::string_view clave);

// The names of `cambios` outside `aceptados`, without repeats, sorted by code
// point and joined by ", "; empty when every name is accepted.
std::string nombres_no_aceptados(const Cambios& cambios, const std::vector<std::string>& aceptados);

// Binds a value as given: missing as NULL, a bool as 0/1, integers, reals
// and texts as themselves (the column's affinity decides the stored form).
void ligar(SQLite::Statement& sentencia, int indice, const Valor& valor);
// The current row's column `indice` as a value of its stored type.
Valor leer_valor(SQLite::Statement& sentencia, int indice);
// The current row as a record keyed by the statement's column names.
Registro leer_fila(SQLite::Statement& sentencia);

// Runs `sql` with `valores` bound in order (as ligar binds them) in a
// transaction of its own on `con`, rolled back on any error. Returns the
// number of rows the statement changed.
int ejecutar_en_transaccion(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& valores);

// Runs "UPDATE <tabla> SET a = ?, b = ?, <sellos> WHERE empresa_id = ?" in a
// transaction of its own: the named changes first, then the fixed program
// text `sellos` (e.g. "fecha_actualizacion = ?", may be empty), bound with
// the changes' values, `valores_sellos` and the company in that order. The
// names must already be checked against the table's parameters.
void actualizar_fila(SQLite::Database& con, const std::string& tabla, std::int64_t empresa_id, const Cambios& cambios,
                     const std::string& sellos = "", const std::vector<Valor>& valores_sellos = {});

// Names of the present columns of `tabla` (a fixed program name).
std::set<std::string> columnas_presentes(SQLite::Database& con, const std::string& tabla);

// Local date and time now, to the second: "2025-03-01T14:05:09".
std::string marca_local_ahora();

// The commercial database file (the store's DB_PATH).
std::filesystem::path ruta_base_comercial();

// A connection of the local store (the store's conectar: creates the data
// folder, foreign keys on, WAL journal, 5 s busy timeout).
SQLite::Database conectar_almacen();

// Milliseconds every parameter connection waits on a lock.
inline constexpr int ESPERA_BLOQUEO_MS = sqlite_context::ESPERA_PREDETERMINADA_MS;

}  // namespace core::config_comun
