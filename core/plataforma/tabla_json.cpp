/*
 * Writes a Tabla as a JSON object with columns, index and data, and builds a Tabla back from such
 * text. Writing goes row by row through anexar_celda. Reading checks the shape, regroups the cells
 * by column as pointers into the parsed document, picks a type for each column, either the
 * caller's or one from inferir, and lets construir convert the cells. Nulls stand for missing
 * values both ways, but dates come back as text. Malformed input ends in mal_formado, which throws
 * ErrorValor.
 */
#include "core/plataforma/tabla_json.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"

namespace core::plataforma {

namespace {

using Json = nlohmann::ordered_json;

// Validity is tested first, so the stored value of a missing cell is never written.
void anexar_celda(std::string& s, const Columna& c, std::size_t i) {
    if (!c.valido(i)) {
        s += "null";
        return;
    }
    switch (c.tipo()) {
        case TipoColumna::entero: s += std::to_string(c.datos<std::int64_t>()[i]); break;
        case TipoColumna::real: {
            const double v = c.datos<double>()[i];
            // JSON has no number form for infinities or NaN, so a present value that is not finite
            // stops the whole export.
            if (!std::isfinite(v)) throw ErrorValor("Un valor real infinito no se puede escribir en JSON.");
            anexar_real(s, v);
            break;
        }
        case TipoColumna::texto: json_anexar_texto(s, c.texto(i)); break;
        case TipoColumna::fecha: s += "\"" + texto_iso(c.datos<Fecha>()[i]) + "T00:00:00.000\""; break;
        case TipoColumna::booleano: s += c.datos<std::uint8_t>()[i] ? "true" : "false"; break;
    }
}

// Being noreturn, it can end a branch or a function that must return a value, as in construir.
[[noreturn]] void mal_formado(const std::string& detalle) {
    throw ErrorValor("La tabla JSON no tiene el formato esperado: " + detalle);
}

// The widest kind present wins: one string makes the column text, and booleans stay boolean only
// when no number occurs. true and 2 give real, to be read as 1.0 and 2.0. A column with nulls
// alone, or without cells, becomes real.
TipoColumna inferir(const std::vector<const Json*>& celdas) {
    bool texto = false, real = false, entero = false, booleano = false;
    for (const Json* c : celdas) {
        if (c->is_null()) continue;
        if (c->is_string()) texto = true;
        else if (c->is_boolean()) booleano = true;
        else if (c->is_number_float()) real = true;
        else if (c->is_number()) entero = true;
        else mal_formado("celda anidada");
    }
    if (texto) return TipoColumna::texto;
    if (booleano && !real && !entero) return TipoColumna::booleano;
    if (real || (booleano && entero)) return TipoColumna::real;
    if (entero) return TipoColumna::entero;
    return TipoColumna::real;
}

std::optional<double> real_de(const Json& c) {
    if (c.is_boolean()) return c.get<bool>() ? 1.0 : 0.0;
    if (c.is_number()) return c.get<double>();
    // Reached only for columns whose type the caller gave, because inferir turns a column with a
    // string into text.
    if (c.is_string()) return real_desde_texto(c.get<std::string>());
    return std::nullopt;
}

// Converts cells to the given type; nulls are skipped and stay as empty optionals, that is,
// missing values. A cell that does not fit throws, so no partly converted column is returned.
Columna construir(const std::vector<const Json*>& celdas, TipoColumna tipo) {
    const std::size_t n = celdas.size();
    switch (tipo) {
        case TipoColumna::entero: {
            std::vector<std::optional<std::int64_t>> v(n);
            for (std::size_t i = 0; i < n; ++i) {
                const Json& c = *celdas[i];
                if (c.is_null()) continue;
                // Integers are taken directly, as a detour through double would lose digits beyond
                // 2^53. Other cells pass only if their value is whole: 3.0 becomes 3 and true
                // becomes 1, but 2.5 is rejected.
                if (c.is_number_integer()) v[i] = c.get<std::int64_t>();
                else if (const auto r = real_de(c); r && std::isfinite(*r) && *r == std::trunc(*r))
                    v[i] = static_cast<std::int64_t>(*r);
                else mal_formado("valor no entero");
            }
            return Columna(v);
        }
        case TipoColumna::real: {
            std::vector<std::optional<double>> v(n);
            for (std::size_t i = 0; i < n; ++i) {
                if (celdas[i]->is_null()) continue;
                v[i] = real_de(*celdas[i]);
                if (!v[i]) mal_formado("valor no numérico");
            }
            return Columna(v);
        }
        case TipoColumna::booleano: {
            std::vector<std::optional<bool>> v(n);
            for (std::size_t i = 0; i < n; ++i) {
                if (celdas[i]->is_null()) continue;
                // Strict on purpose of the type: 0 and 1 are not accepted as booleans.
                if (!celdas[i]->is_boolean()) mal_formado("valor no booleano");
                v[i] = celdas[i]->get<bool>();
            }
            return Columna(v);
        }
        case TipoColumna::texto:
        case TipoColumna::fecha: {
            // Dates are read back as their text.
            std::vector<std::optional<std::string>> v(n);
            for (std::size_t i = 0; i < n; ++i) {
                const Json& c = *celdas[i];
                if (c.is_null()) continue;
                if (c.is_string()) v[i] = c.get<std::string>();
                else if (c.is_boolean()) v[i] = c.get<bool>() ? "True" : "False";
                else if (c.is_number_integer()) v[i] = std::to_string(c.get<std::int64_t>());
                else if (c.is_number()) v[i] = texto_real(c.get<double>());
                else mal_formado("celda anidada");
            }
            return Columna(v);
        }
    }
    // Reached only if tipo is none of the listed enumerators.
    mal_formado("tipo de columna");
}

}  // namespace

// The index is just the row positions from 0. A column a holding 1 and a missing value gives
// {"columns":["a"],"index":[0,1],"data":[[1],[null]]}.
std::string tabla_a_json_split(const Tabla& t) {
    std::string s = "{\"columns\":[";
    for (std::size_t j = 0; j < t.columnas(); ++j) {
        if (j) s += ',';
        json_anexar_texto(s, t.nombre(j));
    }
    s += "],\"index\":[";
    for (std::size_t i = 0; i < t.filas(); ++i) {
        if (i) s += ',';
        s += std::to_string(i);
    }
    s += "],\"data\":[";
    for (std::size_t i = 0; i < t.filas(); ++i) {
        s += i ? ",[" : "[";
        for (std::size_t j = 0; j < t.columnas(); ++j) {
            if (j) s += ',';
            anexar_celda(s, t.columna(j), i);
        }
        s += ']';
    }
    s += "]}";
    return s;
}

Tabla tabla_desde_json_split(std::string_view texto, const std::map<std::string, TipoColumna>& tipos) {
    const Json doc = leer_json(texto);
    if (!doc.is_object()) mal_formado("no es un objeto");
    // doc is const, so operator[] needs an existing key; contains has to be asked first in each of
    // these tests.
    if (!doc.contains("columns") || !doc["columns"].is_array()) mal_formado("falta columns");
    if (!doc.contains("index") || !doc["index"].is_array()) mal_formado("falta index");
    if (!doc.contains("data") || !doc["data"].is_array()) mal_formado("falta data");
    const Json& columnas = doc["columns"];
    const Json& datos = doc["data"];
    // Only the length of the index is used; its values are ignored and rows keep the order of
    // data.
    if (doc["index"].size() != datos.size()) mal_formado("index y data difieren");
    const std::size_t m = columnas.size();
    // The pointers refer to cells inside doc, which must stay alive and unchanged until the
    // columns are built.
    std::vector<std::vector<const Json*>> celdas(m);
    for (const Json& fila : datos) {
        // Equal row lengths give every column one cell per row.
        if (!fila.is_array() || fila.size() != m) mal_formado("fila de otra longitud");
        for (std::size_t j = 0; j < m; ++j) celdas[j].push_back(&fila[j]);
    }
    Tabla t;
    for (std::size_t j = 0; j < m; ++j) {
        if (!columnas[j].is_string()) mal_formado("nombre de columna");
        const std::string nombre = columnas[j].get<std::string>();
        if (t.tiene_columna(nombre)) mal_formado("columna repetida " + nombre);
        const auto it = tipos.find(nombre);
        Columna c = construir(celdas[j], it != tipos.end() ? it->second : inferir(celdas[j]));
        // Without rows there are no cells to convert, so an empty column of the requested type is
        // made directly. This keeps a requested fecha, which construir would have turned into
        // text.
        if (datos.empty()) c = Columna(it != tipos.end() ? it->second : TipoColumna::real, 0);
        t.agregar_columna(nombre, std::move(c));
    }
    return t;
}

}  // namespace core::plataforma
