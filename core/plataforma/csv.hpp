#pragma once
// CSV reader: byte-level and quote-aware ("" escapes a quote, separators and
// line breaks inside quotes belong to the field), \n, \r\n and \r line ends,
// separator detected among "," ";" tab and "|". The first record is the
// header; blank records are skipped; empty fields are missing. Column types
// are inferred per column: integers when every present field is an integer
// literal, reals when every one is a number, text otherwise (codes with
// leading zeros such as "007" stay text, and so does a column of numbers
// one of which may be a whole number with a thousands point, "1.706"). A
// numeric column tells the decimal points of its literals
// (ColumnaCeldas::puntos_literales).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/tabla_celdas.hpp"

namespace core::plataforma::csv {

enum class Codificacion { utf8_sig, utf8, cp1252, latin1 };

// "utf-8-sig", "utf-8", "cp1252", "latin1".
std::string_view nombre(Codificacion c);

// Decodes the bytes to UTF-8 (utf-8-sig drops a leading byte-order mark;
// cp1252 refuses its five undefined bytes). Raises ErrorValor on a byte the
// encoding cannot read. The result may point into `bytes` or into `buffer`.
std::string_view decodificar(std::string_view bytes, Codificacion c, std::string& buffer);

// A file written in UTF-8 but for a few bytes (a damaged export, one field
// pasted from elsewhere): the text with each invalid byte replaced by U+FFFD,
// when valid multi-byte sequences outnumber the invalid bytes; nothing when
// the file is not UTF-8 at all (then a single-byte encoding reads it) or is
// valid UTF-8 already. `invalidos` receives how many bytes were replaced.
std::optional<std::string> reparar_utf8(std::string_view bytes, std::size_t* invalidos = nullptr);

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view REEMPLAZO = "\xEF\xBF\xBD";

// The separator of a decoded text: ',', ';', '\t', '|', or '\0' for a file of
// one column.
char detectar_separador(std::string_view texto);

// The table attribute holding the separator a CSV file was read with (",",
// ";", "\t" or "|"; "," for a file of one column).
inline constexpr const char* ATRIBUTO_SEPARADOR = "separador_csv";

// The longest header record read (bytes, its line end included): far
// beyond any header of column names.
inline constexpr std::size_t MAXIMO_ENCABEZADO = 64 * 1024;

// Reads CSV bytes with one encoding; at most `filas` data rows when given.
// Every failure (decoding, empty file, NUL bytes, unclosed quotes, a record
// with more fields than the header, a header longer than MAXIMO_ENCABEZADO)
// raises ErrorValor with a Spanish text.
TablaCeldas leer(std::string_view bytes, Codificacion c, std::optional<std::size_t> filas = std::nullopt);

}  // namespace core::plataforma::csv
