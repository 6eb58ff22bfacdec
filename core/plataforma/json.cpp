/*
 * Writes ordered_json values as text through one recursive writer; the canonical and the default
 * layout differ only in the Estilo handed down with each call. Everything is appended to one
 * string, and a value that cannot be written ends the whole recursion with ErrorValor, so the
 * functions that return text never return a partial one. Reading goes through the library's
 * parser, whose parse errors are turned into that same exception type.
 */
#include "core/plataforma/json.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::plataforma {

namespace {

using Json = nlohmann::ordered_json;

// When `sangria` is set, `separador_items` goes unused: items are then split by a bare comma and a
// line break. `separador_clave` applies in both layouts.
struct Estilo {
    bool ordenar_claves;
    bool admitir_no_finitos;
    const char* separador_items;  // without indentation
    const char* separador_clave;
    std::optional<int> sangria;
};

// Length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t largo_utf8(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const std::size_t resto = s.size() - i;
    // The bound is tested before the byte is read, so a sequence cut short by the end of the text
    // gives 0 instead of reading past it.
    const auto cont = [&](std::size_t k) { return k < resto && (b(i + k) & 0xC0) == 0x80; };
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2. A stray
    // continuation byte (80 to BF) matches no range and ends in the final 0.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        const unsigned char c1 = b(i + 1);
        if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
        if (c == 0xED && c1 >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        const unsigned char c1 = b(i + 1);
        // After F0, a second byte below 90 would be an overlong form of a code point under
        // U+10000; after F4, one from 90 on would go past U+10FFFF.
        if (c == 0xF0 && c1 < 0x90) return 0;
        if (c == 0xF4 && c1 >= 0x90) return 0;
        return 4;
    }
    return 0;
}

void escribir_texto(std::string& out, std::string_view s) {
    static const char* const hex = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t n = largo_utf8(s, i);
            if (n == 0) throw ErrorValor("El texto no es UTF-8 válido y no puede escribirse como JSON.");
            out.append(s, i, n);
            i += n;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void escribir_real(std::string& out, double d, const Estilo& estilo) {
    if (std::isfinite(d)) {
        out += texto_real(d);
        return;
    }
    if (!estilo.admitir_no_finitos)
        throw ErrorValor("El JSON canónico no admite valores no finitos: " + texto_real(d) + ".");
    out += std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
}

// Reads `sangria` without testing it, so callers check it first. Level 2 with an indent of 4 gives
// a line break and 8 blanks; an indent of 0 gives the line break alone.
void salto(std::string& out, const Estilo& estilo, int nivel) {
    out += '\n';
    out.append(static_cast<std::size_t>(*estilo.sangria) * static_cast<std::size_t>(nivel), ' ');
}

// `nivel` is the depth of the container being written: its items go one level deeper and its
// closing bracket returns to `nivel`. The call stack grows with the nesting of the value.
void escribir(std::string& out, const Json& v, const Estilo& estilo, int nivel) {
    switch (v.type()) {
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
        case Json::value_t::number_float: escribir_real(out, v.get<double>(), estilo); return;
        case Json::value_t::string: escribir_texto(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool primero = true;
            for (const auto& e : v) {
                if (!primero) out += estilo.sangria ? "," : estilo.separador_items;
                primero = false;
                if (estilo.sangria) salto(out, estilo, nivel + 1);
                escribir(out, e, estilo, nivel + 1);
            }
            if (estilo.sangria) salto(out, estilo, nivel);
            out += ']';
            return;
        }
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            // Pointers are sorted instead of members, so no key or subtree is copied and the
            // caller's value keeps its insertion order.
            std::vector<std::pair<const std::string*, const Json*>> miembros;
            miembros.reserve(v.size());
            for (auto it = v.begin(); it != v.end(); ++it) miembros.emplace_back(&it.key(), &it.value());
            // Byte order of UTF-8 is code point order.
            if (estilo.ordenar_claves)
                std::stable_sort(miembros.begin(), miembros.end(),
                                 [](const auto& a, const auto& b) { return *a.first < *b.first; });
            out += '{';
            bool primero = true;
            for (const auto& [clave, valor] : miembros) {
                if (!primero) out += estilo.sangria ? "," : estilo.separador_items;
                primero = false;
                if (estilo.sangria) salto(out, estilo, nivel + 1);
                escribir_texto(out, *clave);
                out += estilo.separador_clave;
                escribir(out, *valor, estilo, nivel + 1);
            }
            if (estilo.sangria) salto(out, estilo, nivel);
            out += '}';
            return;
        }
        // These two kinds have no JSON text, so they leave the switch and reach the throw below.
        case Json::value_t::binary:
        case Json::value_t::discarded: break;
    }
    throw ErrorValor("El valor no puede escribirse como JSON.");
}

}  // namespace

// On a throw, `salida` keeps the opening quote and the part copied before the bad byte, so its
// content is then an unfinished string.
void json_anexar_texto(std::string& salida, std::string_view texto) { escribir_texto(salida, texto); }

// Sorting makes the text independent of insertion order: members b=1, a=2 and members a=2, b=1
// both give {"a":2,"b":1}. Nested objects are sorted as well, since the same Estilo goes down with
// them.
std::string json_canonico(const nlohmann::ordered_json& valor) {
    std::string out;
    escribir(out, valor, Estilo{true, false, ",", ":", std::nullopt}, 0);
    return out;
}

std::string json_por_defecto(const nlohmann::ordered_json& valor, std::optional<int> sangria) {
    // A negative indent would become a huge count once `salto` casts it to size_t. Zero still puts
    // each member on its own line; only an absent value gives the one-line layout.
    if (sangria && *sangria < 0) sangria = 0;
    std::string out;
    escribir(out, valor, Estilo{false, true, ", ", ": ", sangria}, 0);
    return out;
}

nlohmann::ordered_json leer_json(std::string_view texto) {
    try {
        return nlohmann::ordered_json::parse(texto.begin(), texto.end());
    } catch (const nlohmann::json::parse_error& e) {
        throw ErrorValor("El texto no es un JSON válido (posición " + std::to_string(e.byte) + ").");
    }
}

std::string texto_legible_json(const Json& v) {
    if (v.is_null()) return "—";
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    // is_number_integer also holds for unsigned values, so the inner test picks the reading that
    // keeps numbers above the int64_t range intact.
    if (v.is_number_integer())
        return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
    if (v.is_number()) return numero(v.get<double>(), 2);
    if (v.is_string()) return v.get<std::string>();
    return json_por_defecto(v);
}

}  // namespace core::plataforma
