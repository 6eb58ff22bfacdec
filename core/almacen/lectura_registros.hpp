#pragma once
// What the follow-up, conditions and client-value services share: rows of a
// query as records, the catalogue of tables and columns, values read the way
// their callers pass them, and the day these services take for "today".
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::lectura_registros {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

// A column of the current row as a value (NULL, integer, real or text; blobs as text).
Valor valor_columna(const SQLite::Column& c);
// The current row as a record, columns by name in query order.
Registro fila(SQLite::Statement& st);
// Every row of a prepared statement.
std::vector<Registro> filas(SQLite::Statement& st);
// Binds the values to parameters 1..n.
void enlazar_todos(SQLite::Statement& st, const std::vector<Valor>& parametros);
// The first row of a query with bound parameters, or nothing.
std::optional<Registro> primera_fila(SQLite::Database& con, const std::string& sql,
                                     const std::vector<Valor>& parametros = {});

// A numeric column, 0 when NULL.
double real_o_cero(const SQLite::Column& c);
std::int64_t entero_o_cero(const SQLite::Column& c);

// Binds a value (missing as NULL, bool as 0/1).
void enlazar(SQLite::Statement& st, int indice, const Valor& v);

// Names of the tables (type 'table') of the connected database.
std::set<std::string> tablas(SQLite::Database& con);
bool tabla_existe(SQLite::Database& con, const std::string& tabla);
// Column names of a table (empty when it does not exist).
std::set<std::string> columnas(SQLite::Database& con, const std::string& tabla);

// Text of a value where null, "", false and zero read as empty; otherwise its
// ordinary text form ("True", "12", "1.5").
std::string texto_o_vacio(const Valor& v);
// Null or the empty text.
bool no_dado(const Valor& v);
// The integer of a value (integers, whole texts, reals cut toward zero, bools).
std::optional<std::int64_t> entero(const Valor& v);
// The integer of a value or ErrorValor "invalid literal" style message.
std::int64_t entero_o_error(const Valor& v);

// The date written in the first ten characters of the value's text form
// ("YYYY-MM-DD", or the compact "YYYYMMDD"); nothing otherwise.
std::optional<Fecha> fecha_inicial(const Valor& v);

// Today for the date rules of these services: the program's clock
// (`plataforma::hoy_local`, which tests set through `plataforma::fijar_reloj`).
Fecha hoy();

// What a company's stored data are at a moment: its latest engine run, its
// sales lines (count, highest id, latest date) and the state of everything a
// read of the sales and their masters sees (`revision_ventas::huella_lectura`),
// which every insert, change or removal moves, whichever program made it.
// Results computed from the store are remembered against it: a new import, a
// new run or a line rewritten from outside changes it. Without that state
// (its triggers missing) nothing shows what changed, and nothing is
// remembered (`se_puede_recordar`).
struct EstadoDatosEmpresa {
    std::int64_t ultima_ejecucion = 0;
    std::int64_t lineas = 0;
    std::int64_t ultima_venta_id = 0;
    std::string ultima_fecha;
    std::string huella_lectura;  // empty: unknown
    auto operator<=>(const EstadoDatosEmpresa&) const = default;
    bool se_puede_recordar() const { return !huella_lectura.empty(); }
};
EstadoDatosEmpresa estado_datos_empresa(SQLite::Database& con, std::int64_t empresa_id);

// "WITH ... firma AS (...) ": the sales lines of company ?1 as the one-row
// table `firma` (lineas = COUNT(*), ultima_venta_id = COALESCE(MAX(venta_id), 0),
// ultima_fecha = MAX(fecha)), to put before a SELECT over it. The count reads
// one index, the highest id reads the table backwards to the company's last
// line and the latest date one index entry, where one MAX() over the company's
// lines would visit every one of them.
inline constexpr const char* SQL_FIRMA_VENTAS =
    "WITH n AS (SELECT COUNT(*) AS c FROM ventas WHERE empresa_id=?1), "
    "firma AS (SELECT n.c AS lineas, CASE WHEN n.c > 0 THEN (SELECT venta_id FROM ventas WHERE +empresa_id=?1 "
    "ORDER BY venta_id DESC LIMIT 1) ELSE 0 END AS ultima_venta_id, "
    "(SELECT MAX(fecha) FROM ventas WHERE empresa_id=?1) AS ultima_fecha FROM n) ";

}  // namespace core::servicios::lectura_registros
