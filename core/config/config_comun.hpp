#pragma once
// Mechanics shared by the engine parameter modules (config_*): ordered
// records of loosely typed values, the number conversions their checks use,
// value binding and reading, the refusal of unknown parameter names, the path
// of the commercial database, and the field table each module declares once
// (name, member, SQL type, default, one-field check) from which its records,
// column definitions, seed row, reads and checks derive. Each module keeps its
// own table name, messages, stamps, cross-field rules and connection rule.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/valor.hpp"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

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

// ---- Field tables -------------------------------------------------------------------

enum class TipoSql { entero, real };

// A one-field check: the value, converted as entero_de or real_de convert it,
// must lie within the bounds (a missing bound is no bound; a value that is not
// a number fails). A failure is a value error with the field's name followed
// by `mensaje`, and, with `con_valor`, " Valor recibido: " and the value.
struct Comprobacion {
    std::optional<double> minimo;
    std::optional<double> maximo;
    bool minimo_incluido = true;
    bool maximo_incluido = true;
    const char* mensaje = nullptr;  // null: the field has no check
    bool con_valor = false;
};
inline Comprobacion mayor_que(double minimo, const char* mensaje) {
    return {minimo, std::nullopt, false, true, mensaje};
}
inline Comprobacion al_menos(double minimo, const char* mensaje) { return {minimo, std::nullopt, true, true, mensaje}; }
inline Comprobacion entre(double minimo, double maximo, bool incluidos, const char* mensaje, bool con_valor = false) {
    return {minimo, maximo, incluidos, incluidos, mensaje, con_valor};
}

// Runs one check on the field `nombre` of `registro`.
void comprobar_campo(const Registro& registro, const char* nombre, TipoSql tipo, const Comprobacion& comprobacion);

// One parameter of a module's record struct C: its column name, its member
// (an integer or a real one), its check and, for modules whose console report
// walks the table, a label and the module's own format code. The default is
// the member's initialiser in C.
template <class C>
struct Campo {
    const char* nombre;
    std::int64_t C::*entero = nullptr;  // one of the two is set
    double C::*real = nullptr;
    Comprobacion comprobacion = {};
    const char* etiqueta = nullptr;
    int forma = 0;

    TipoSql tipo() const { return entero ? TipoSql::entero : TipoSql::real; }
    const char* tipo_sql() const { return entero ? "INTEGER" : "REAL"; }
    Valor valor(const C& c) const { return entero ? Valor{c.*entero} : Valor{c.*real}; }
    Valor defecto() const { return valor(C{}); }
    void leer(C& c, const Registro& r) const {
        if (entero) c.*entero = entero_de(r, nombre);
        else c.*real = real_de(r, nombre);
    }
};

template <class C>
Campo<C> campo(const char* nombre, std::int64_t C::*m, Comprobacion k = {}, const char* etiqueta = nullptr,
               int forma = 0) {
    return {nombre, m, nullptr, k, etiqueta, forma};
}
template <class C>
Campo<C> campo(const char* nombre, double C::*m, Comprobacion k = {}, const char* etiqueta = nullptr, int forma = 0) {
    return {nombre, nullptr, m, k, etiqueta, forma};
}

// The field names in table order.
template <class C>
std::vector<std::string> nombres(std::span<const Campo<C>> campos) {
    std::vector<std::string> r;
    for (const auto& c : campos) r.emplace_back(c.nombre);
    return r;
}
// The field names joined by ", " (a SELECT or INSERT column list).
std::string lista_nombres(const std::vector<std::string>& nombres);

// The fields of `c` as (name, value) pairs in table order, and back (each value
// converted as entero_de or real_de convert it, in table order).
template <class C>
Registro a_registro(std::span<const Campo<C>> campos, const C& c) {
    Registro r;
    r.reserve(campos.size());
    for (const auto& f : campos) r.emplace_back(f.nombre, f.valor(c));
    return r;
}
template <class C>
void desde_registro(std::span<const Campo<C>> campos, const Registro& r, C& c) {
    for (const auto& f : campos) f.leer(c, r);
}
// The defaults as (name, value) pairs in table order.
template <class C>
Registro defectos(std::span<const Campo<C>> campos) {
    return a_registro(campos, C{});
}

// The one-field checks in table order; with `solo`, those of one type only.
template <class C>
void comprobar(std::span<const Campo<C>> campos, const Registro& registro, std::optional<TipoSql> solo = {}) {
    for (const auto& f : campos)
        if (f.comprobacion.mensaje && (!solo || *solo == f.tipo()))
            comprobar_campo(registro, f.nombre, f.tipo(), f.comprobacion);
}

// A number as a column default: integers in digits, reals through texto_real.
std::string defecto_sql(const Valor& valor);

// Column definitions (name, "<SQL type><sufijo>") in table order; with
// `con_defecto`, each followed by " DEFAULT <default>".
template <class C>
std::vector<std::pair<std::string, std::string>> columnas_sql(std::span<const Campo<C>> campos,
                                                              const std::string& sufijo, bool con_defecto = false) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& f : campos)
        r.emplace_back(f.nombre, f.tipo_sql() + sufijo + (con_defecto ? " DEFAULT " + defecto_sql(f.defecto()) : ""));
    return r;
}

// "CREATE TABLE IF NOT EXISTS <tabla> (empresa_id INTEGER PRIMARY KEY, <name> <definition>, ...)".
std::string sql_crear_tabla(const std::string& tabla, const std::vector<std::pair<std::string, std::string>>& columnas);

// Adds each column of `columnas` that `tabla` lacks, one statement each (an
// interrupted upgrade keeps the columns added so far).
void agregar_columnas_faltantes(SQLite::Database& con, const std::string& tabla,
                                const std::vector<std::pair<std::string, std::string>>& columnas);

// Whether `tabla` has the company's row.
bool existe_fila(SQLite::Database& con, const std::string& tabla, std::int64_t empresa_id);
// "INSERT OR IGNORE INTO <tabla> (<names of fila>) VALUES (...)" in a
// transaction of its own; true when a row was inserted.
bool sembrar_fila(SQLite::Database& con, const std::string& tabla, const Registro& fila);
// The company's row (the columns `columnas`, "*" for all) as a record, or
// nothing when the company has none.
std::optional<Registro> leer_fila_empresa(SQLite::Database& con, const std::string& tabla, const std::string& columnas,
                                          std::int64_t empresa_id);
// Deletes the company's row in a transaction of its own.
void borrar_fila(SQLite::Database& con, const std::string& tabla, std::int64_t empresa_id);

// Milliseconds every parameter connection waits on a lock.
inline constexpr int ESPERA_BLOQUEO_MS = 5000;  // every connection's default (checked in config_comun.cpp)

}  // namespace core::config_comun
