#pragma once
// Unicode text helpers, UTF-8 in and out: white space, trimming, splitting,
// compatibility decomposition, accent removal, full case mapping and folding.
//
// Invalid UTF-8 never fails: every ill-formed byte sequence is read as
// U+FFFD (the replacement character), so the result is always valid UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace core::plataforma {

// ---- White space ------------------------------------------------------------
// White space is the Unicode set: \t \n \v \f \r, U+001C..U+001F, blank,
// U+0085, U+00A0 (no-break space), U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000. U+200B (zero width space) and U+FEFF are not.
bool es_espacio(char32_t c);

// Removes white space at both ends.
std::string recortar(std::string_view texto);
std::string_view recortar_vista(std::string_view texto);

// Empty, or only white space.
bool es_blanco(std::string_view texto);

// Splits on runs of white space, dropping empty pieces ("  a  b " -> {"a","b"}).
std::vector<std::string> dividir_espacios(std::string_view texto);

// Replaces every run of white space by one blank and trims both ends.
std::string colapsar_espacios(std::string_view texto);

// The pieces joined with `separador` between them.
std::string unir(const std::vector<std::string>& partes, std::string_view separador);

// ---- Code points --------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool es_utf8_valido(std::string_view texto);

// Decodes UTF-8 to code points (ill-formed sequences become U+FFFD).
std::u32string a_codigos(std::string_view texto);

// Encodes code points as UTF-8 (surrogates and values beyond U+10FFFF become U+FFFD).
std::string desde_codigos(std::u32string_view codigos);

// Number of code points.
std::size_t longitud(std::string_view texto);

// ---- Columns of monospaced text ------------------------------------------------

// Columns the text takes in a terminal or a fixed-width report: one per
// character, none for a combining mark, a format character or a control, two
// for a wide or full-width character ("Año" and "Ano" are both 3 wide).
std::size_t ancho_visible(std::string_view texto);

// The text padded with blanks after it (`izquierda`) or before it
// (`derecha`) to `ancho` columns; a text already that wide stays as it is.
std::string izquierda(std::string_view texto, std::size_t ancho);
std::string derecha(std::string_view texto, std::size_t ancho);

// ---- Normalisation and case -------------------------------------------------------

// Unicode compatibility decomposition (NFKD): "ﬁ" -> "fi", "é" -> "e" + U+0301.
std::string nfkd(std::string_view texto);

// NFKD, then every character with a non-zero canonical combining class is
// dropped: "Émisión" -> "Emision", "ñ" -> "n", "①" -> "1".
std::string quitar_marcas(std::string_view texto);

// Canonical decomposition (NFD), then every non-spacing mark (category Mn)
// dropped: "Añejo" -> "Anejo"; compatibility characters ("ﬁ", "①") stay.
std::string quitar_marcas_mn(std::string_view texto);

// Full upper-case mapping, independent of any locale: "straße" -> "STRASSE".
std::string mayusculas(std::string_view texto);

// A code's comparison form: marks dropped (`quitar_marcas`), upper case, runs
// of white space as one blank, trimmed: " Sin  fecha próxima" -> "SIN FECHA PROXIMA".
std::string forma_comparacion(std::string_view texto);

// Full lower-case mapping, independent of any locale (final sigma handled).
std::string minusculas(std::string_view texto);

// Full case folding for case-insensitive comparison: "Straße" and "STRASSE"
// fold to the same text.
std::string plegar(std::string_view texto);

}  // namespace core::plataforma
