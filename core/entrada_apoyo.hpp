#pragma once
// Small text and number helpers used by the sales-file intake modules
// (lector, mapeador, normalizador, movimientos, validador, calidad_datos_v3).
// They keep the intake self-contained; each one mirrors a routine of the
// platform layer (texto, formato, similitud) and can be swapped for it.
#include <cstdint>
#include <string>
#include <string_view>

namespace core::entrada_apoyo {

// Unicode white space as the runtime's str.isspace knows it (ASCII blanks,
// U+001C..U+001F, U+0085, no-break space, the U+2000 block, ...).
bool es_espacio(char32_t c);
// Trims Unicode white space at both ends of a UTF-8 text.
std::string_view recortar(std::string_view s);
// True when the text is empty or only white space.
bool es_blanco(std::string_view s);

// Full Unicode case mappings (ß -> SS), UTF-8 in and out.
std::string mayusculas(std::string_view s);
std::string minusculas(std::string_view s);
// NFKD decomposition with every character of non-zero combining class dropped.
std::string quitar_marcas(std::string_view s);

// Number of code points of a UTF-8 text.
std::size_t longitud_utf8(std::string_view s);
// UTF-8 text to code points and back.
std::u32string a_u32(std::string_view s);
std::string a_utf8(std::u32string_view s);

// A real number as the runtime prints it: shortest round-trip digits, whole
// values with ".0", exponent form below 1e-4 and from 1e16 ("1e-05", "1e+16").
std::string texto_real(double x);
// Rounds to n decimals, exact halves of the binary value to the even digit.
double redondear(double x, int decimales);
// An integer with "," between groups of three digits.
std::string miles(std::int64_t n);
// "{:,.Nf}": thousands with "," and N decimals, halves to even.
std::string miles(double x, int decimales);

// Normalised Indel similarity on code points, 0-100.
double ratio(std::string_view a, std::string_view b);
// ratio() of both texts after sorting their white-space separated words.
double token_sort_ratio(std::string_view a, std::string_view b);

}  // namespace core::entrada_apoyo
