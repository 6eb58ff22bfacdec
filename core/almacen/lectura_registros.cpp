/*
 * Carries data between SQLite and the program's own values. Rows come out through `fila`, which
 * names each column and converts it; `filas` and `primera_fila` do the stepping around it. Values
 * go in through `enlazar_todos` and `enlazar`. The rest read a loosely typed value as text,
 * integer or date, or pass the question on to the schema and platform helpers.
 */
#include "core/almacen/lectura_registros.hpp"

#include "core/almacen/esquema.hpp"
#include "core/almacen/revision_ventas.hpp"

#include <sqlite3.h>

#include <cmath>
#include <variant>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::lectura_registros {

namespace pf = core::plataforma;

// Goes by the type stored in this row, not the column's declared type, so one column may give an
// integer in one row and text in the next.
Valor valor_columna(const SQLite::Column& c) {
    switch (c.getType()) {
        case SQLITE_NULL: return Valor{};
        case SQLITE_INTEGER: return Valor{static_cast<std::int64_t>(c.getInt64())};
        case SQLITE_FLOAT: return Valor{c.getDouble()};
        default: return Valor{c.getString()};
    }
}

Registro fila(SQLite::Statement& st) {
    Registro r;
    for (int i = 0; i < st.getColumnCount(); ++i) r.poner(st.getColumnName(i), valor_columna(st.getColumn(i)));
    return r;
}

std::vector<Registro> filas(SQLite::Statement& st) {
    // Steps on from where the statement stands: a row the caller has already stepped onto is left
    // out.
    std::vector<Registro> r;
    while (st.executeStep()) r.push_back(fila(st));
    return r;
}

void enlazar_todos(SQLite::Statement& st, const std::vector<Valor>& parametros) {
    // SQLite numbers parameters from 1, so `parametros[0]` goes to position 1.
    for (std::size_t i = 0; i < parametros.size(); ++i) enlazar(st, static_cast<int>(i + 1), parametros[i]);
}

std::optional<Registro> primera_fila(SQLite::Database& con, const std::string& sql,
                                     const std::vector<Valor>& parametros) {
    SQLite::Statement st(con, sql);
    enlazar_todos(st, parametros);
    if (!st.executeStep()) return std::nullopt;
    return fila(st);
}

double real_o_cero(const SQLite::Column& c) { return c.isNull() ? 0.0 : c.getDouble(); }
std::int64_t entero_o_cero(const SQLite::Column& c) { return c.isNull() ? 0 : c.getInt64(); }

void enlazar(SQLite::Statement& st, int indice, const Valor& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // `bind` without a value binds NULL. The last branch takes what remains, such as reals
            // and text.
            if constexpr (std::is_same_v<T, std::monostate>) st.bind(indice);
            else if constexpr (std::is_same_v<T, bool>) st.bind(indice, x ? 1 : 0);
            else if constexpr (std::is_same_v<T, std::int64_t>) st.bind(indice, static_cast<int64_t>(x));
            else st.bind(indice, x);
        },
        v);
}

// The schema probes are the store schema's own.
std::set<std::string> tablas(SQLite::Database& con) { return core::esquema::objetos_de_tipo(con, "table"); }

bool tabla_existe(SQLite::Database& con, const std::string& tabla) { return core::esquema::tabla_existe(con, tabla); }

std::set<std::string> columnas(SQLite::Database& con, const std::string& tabla) {
    return core::esquema::columnas_de(con, tabla);
}

std::string texto_o_vacio(const Valor& v) {
    if (pf::es_nulo(v)) return "";
    // `get_if` matches only the type held, so integer 0 gives "" while the text "0" stays "0".
    if (const auto* b = std::get_if<bool>(&v); b && !*b) return "";
    if (const auto* i = std::get_if<std::int64_t>(&v); i && *i == 0) return "";
    if (const auto* d = std::get_if<double>(&v); d && *d == 0.0) return "";
    return pf::texto_valor(v);
}

// Unlike `texto_o_vacio`, 0 and false count as given here.
bool no_dado(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    const auto* s = std::get_if<std::string>(&v);
    return s && s->empty();
}

std::optional<std::int64_t> entero(const Valor& v) { return pf::entero_desde_valor(v); }

std::int64_t entero_o_error(const Valor& v) {
    if (auto n = entero(v)) return *n;
    throw pf::no_es_numero(pf::texto_valor(v));
}

std::optional<Fecha> fecha_inicial(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    // Drops a time of day: "2024-03-05 10:15" becomes "2024-03-05".
    const std::string t = pf::texto_valor(v).substr(0, 10);
    if (t.size() == 10 && t[4] == '-' && t[7] == '-') return pf::fecha_desde_iso(t);
    // Eight characters after the cut mean the whole text had eight, so a compact date matches only
    // when nothing follows it.
    if (t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos)
        return pf::fecha_desde_iso(t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2));
    return std::nullopt;
}

Fecha hoy() { return pf::hoy_local(); }

EstadoDatosEmpresa estado_datos_empresa(SQLite::Database& con, std::int64_t empresa_id) {
    // `firma` has one row even for a company without lines, which reads as 0, 0 and "".
    SQLite::Statement st(
        con, std::string(SQL_FIRMA_VENTAS) +
                 "SELECT (SELECT COALESCE(MAX(ejecucion_id),0) FROM ejecuciones_orbel WHERE empresa_id=?1), "
                 "lineas, ultima_venta_id, COALESCE(ultima_fecha,'') FROM firma");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.executeStep();
    return {st.getColumn(0).getInt64(), st.getColumn(1).getInt64(), st.getColumn(2).getInt64(),
            st.getColumn(3).getString(), revision_ventas::huella_lectura(con).value_or("")};
}

}  // namespace core::servicios::lectura_registros
