#pragma once
// JSON text of records: the canonical form used for digests, the default
// layout used where a record is stored as JSON text, and the reader.
// Reals are written in their shortest round-trip form ("1.0", "1e-05",
// "1e+16"); non-ASCII characters are written as they are (UTF-8).
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core::plataforma {

// Canonical text: object keys sorted by code point, "," and ":" without
// blanks, no line breaks. Throws ErrorValor for NaN or infinite reals and
// for texts that are not valid UTF-8.
std::string json_canonico(const nlohmann::ordered_json& valor);

// Default layout: members in insertion order, ", " between items and ": "
// after keys. With `sangria`, one member per line indented by that many
// blanks per level, "," at line ends, "{}"/"[]" for empty containers, and no
// line break after the last brace. NaN and infinities are written as NaN,
// Infinity and -Infinity. Throws ErrorValor for texts that are not valid UTF-8.
std::string json_por_defecto(const nlohmann::ordered_json& valor, std::optional<int> sangria = {});

// Reads a JSON text keeping the order of object members (a repeated key keeps
// its first place and its last value). Throws ErrorValor with the byte
// position for malformed text; NaN/Infinity literals are not accepted.
nlohmann::ordered_json leer_json(std::string_view texto);

// Appends `texto` as a JSON string in the canonical form (escapes as above),
// for writers that stream large records without building them first.
// Throws ErrorValor for texts that are not valid UTF-8.
void json_anexar_texto(std::string& salida, std::string_view texto);

// A JSON value of a report record as a user reads it in a console line: null
// (and NaN) as "—", integers as digits, reals with two decimals (never
// "-0.00"), booleans "True"/"False", strings unchanged, containers as their
// default layout.
std::string texto_legible_json(const nlohmann::ordered_json& valor);

}  // namespace core::plataforma
