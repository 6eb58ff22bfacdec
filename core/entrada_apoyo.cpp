/*
 * Trims, re-cases, strips accents from, measures and compares UTF-8 text, and turns numbers into
 * text with fixed rules. The functions keep no state between calls and need no call order. Work on
 * single characters runs through decodificar: recortar calls it directly, while the similarity
 * functions first turn both texts into code points with a_u32. The case and accent functions hand
 * over to ICU when a byte of 0x80 or more appears, so plain ASCII skips that cost. Numbers are
 * printed by the standard library first and then rearranged as strings.
 */
#include "core/entrada_apoyo.hpp"

#include <unicode/normalizer2.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace core::entrada_apoyo {

namespace {

// Decodes one code point at s[i]; invalid bytes come back as themselves.
char32_t decodificar(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) { ++i; return b; }
    // n is the count of continuation bytes announced by the lead byte, and 0x3F >> n keeps the
    // lead's own payload bits. For "ñ" (C3 B1), n is 1, C3 & 1F gives 3, and (3 << 6) | 31 gives
    // U+00F1.
    const int n = (b >= 0xF0) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : 0;
    // A stray continuation byte, or a sequence cut off by the end of the text, consumes one byte.
    // i therefore moves forward on each call, which is what ends the callers' loops.
    if (n == 0 || i + static_cast<std::size_t>(n) >= s.size()) { ++i; return b; }
    char32_t c = b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n + 1;
    return c;
}

std::size_t longitud_cp(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

bool es_espacio(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The range ends at U+200A, so the zero-width space U+200B is not a blank here.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The result is a view into the caller's buffer, so it must not outlive that text. A text of
// blanks only leaves i at the end and gives an empty view.
std::string_view recortar(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        if (!es_espacio(decodificar(s, j))) break;
        i = j;
    }
    std::size_t fin = s.size();
    // UTF-8 has to be walked backwards by skipping continuation bytes (10xxxxxx) until a lead
    // byte. Testing the last byte alone would miss blanks such as U+00A0 (C2 A0). The k > i bound
    // keeps the step inside what the first loop left.
    while (fin > i) {
        // step back to the start of the last code point
        std::size_t k = fin - 1;
        while (k > i && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        std::size_t j = k;
        if (!es_espacio(decodificar(s, j))) break;
        fin = k;
    }
    return s.substr(i, fin - i);
}

bool es_blanco(std::string_view s) { return recortar(s).empty(); }

std::string mayusculas(std::string_view s) {
    bool ascii = true;
    for (char c : s) if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii) {
        std::string r(s);
        for (auto& c : r) if (c >= 'a' && c <= 'z') c = char(c - 32);
        return r;
    }
    // The root locale keeps the result the same on each machine; under a Turkish locale "i" would
    // become a dotted capital. The length can change too, so callers cannot reuse byte positions
    // of the input.
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string r;
    u.toUTF8String(r);
    return r;
}

std::string minusculas(std::string_view s) {
    bool ascii = true;
    for (char c : s) if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii) {
        std::string r(s);
        for (auto& c : r) if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return r;
    }
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string r;
    u.toUTF8String(r);
    return r;
}

// Case is left alone: "Razón" gives "Razon" and "Ñ" gives "N". Because the decomposition is a
// compatibility one, ligatures open up as well, "ﬁ" becoming "fi". Throws when ICU cannot load its
// data or normalise.
std::string quitar_marcas(std::string_view s) {
    bool ascii = true;
    for (char c : s) if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii) return std::string(s);
    UErrorCode estado = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(estado);
    if (U_FAILURE(estado)) throw std::runtime_error("ICU: no se pudo cargar NFKD");
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    icu::UnicodeString d = nfkd->normalize(u, estado);
    if (U_FAILURE(estado)) throw std::runtime_error("ICU: falló la normalización NFKD");
    icu::UnicodeString r;
    for (int32_t i = 0; i < d.length();) {
        UChar32 c = d.char32At(i);
        if (u_getCombiningClass(c) == 0) r.append(c);
        // ICU strings hold UTF-16, so a character outside the basic plane takes two units and i
        // has to jump both.
        i += U16_LENGTH(c);
    }
    std::string out;
    r.toUTF8String(out);
    return out;
}

// Counts the bytes that are not continuations: "año" has 4 bytes and gives 3. For well-formed text
// this equals a_u32(s).size() without building the copy.
std::size_t longitud_utf8(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::u32string a_u32(std::string_view s) {
    std::u32string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) r.push_back(decodificar(s, i));
    return r;
}

// A byte that a_u32 took as itself is written back as a character: a lone E9 at the end of a text
// becomes U+00E9 and leaves as C3 A9.
std::string a_utf8(std::u32string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char32_t c : s) {
        switch (longitud_cp(c)) {
            case 1: r.push_back(char(c)); break;
            case 2: r.push_back(char(0xC0 | (c >> 6))); r.push_back(char(0x80 | (c & 0x3F))); break;
            case 3:
                r.push_back(char(0xE0 | (c >> 12))); r.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                r.push_back(char(0x80 | (c & 0x3F)));
                break;
            default:
                r.push_back(char(0xF0 | (c >> 18))); r.push_back(char(0x80 | ((c >> 12) & 0x3F)));
                r.push_back(char(0x80 | ((c >> 6) & 0x3F))); r.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return r;
}

// Takes the shortest scientific form apart into sign, digits and exponent, then places the decimal
// point by hand.
std::string texto_real(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision argument, to_chars gives the fewest digits that read back as the same
    // double.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, p);
    // sci: [-]d[.ddd]e(+|-)XX
    const bool negativo = sci[0] == '-';
    if (negativo) sci.erase(0, 1);
    const auto e = sci.find('e');
    std::string digitos;
    for (std::size_t i = 0; i < e; ++i) if (sci[i] != '.') digitos.push_back(sci[i]);
    const int exponente = std::atoi(sci.c_str() + e + 1);
    std::string r;
    // Exponents -4 to 15 use plain notation. 0.0001 has punto -3 and gives "0." + "000" + "1"; 100
    // has digits "1" and punto 3 and gives "1" + "00" + ".0"; 1234.5 has punto 4, which splits
    // "12345" into "1234.5".
    if (exponente >= -5 + 1 && exponente < 16) {
        const int punto = exponente + 1;  // digits before the decimal point
        if (punto <= 0) {
            r = "0." + std::string(static_cast<std::size_t>(-punto), '0') + digitos;
        } else if (static_cast<std::size_t>(punto) >= digitos.size()) {
            r = digitos + std::string(static_cast<std::size_t>(punto) - digitos.size(), '0') + ".0";
        } else {
            r = digitos.substr(0, static_cast<std::size_t>(punto)) + "." + digitos.substr(static_cast<std::size_t>(punto));
        }
    } else {
        r = digitos.substr(0, 1);
        if (digitos.size() > 1) r += "." + digitos.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "e%c%02d", exponente < 0 ? '-' : '+', std::abs(exponente));
        r += ex;
    }
    return negativo ? "-" + r : r;
}

// Goes through decimal text so that the exact binary value decides: 2.5 to 0 decimals gives 2, and
// 2.675 to 2 decimals gives 2.67, as its double lies just below the half. NaN and infinities come
// back unchanged.
double redondear(double x, int decimales) {
    if (!std::isfinite(x)) return x;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimales, x);
    return std::strtod(buf, nullptr);
}

std::string miles(std::int64_t n) {
    // Negating the lowest int64 would overflow, so n + 1 is negated and the missing 1 is added
    // back in unsigned arithmetic.
    const unsigned long long magnitud =
        n < 0 ? static_cast<unsigned long long>(-(n + 1)) + 1ULL : static_cast<unsigned long long>(n);
    const std::string d = std::to_string(magnitud);
    std::string r;
    const std::size_t k = d.size();
    for (std::size_t i = 0; i < k; ++i) {
        // A comma goes in wherever a multiple of three digits remains: 1234567 gets one before "2"
        // (6 left) and one before "5" (3 left).
        if (i > 0 && (k - i) % 3 == 0) r.push_back(',');
        r.push_back(d[i]);
    }
    return n < 0 ? "-" + r : r;
}

std::string miles(double x, int decimales) {
    if (!std::isfinite(x)) return texto_real(x);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimales, x);
    std::string s(buf);
    std::string signo;
    // The sign is set aside before grouping; counted as a digit, it would turn "-123" into
    // "-,123".
    if (s[0] == '-') { signo = "-"; s.erase(0, 1); }
    const auto punto = s.find('.');
    std::string entera = s.substr(0, punto);
    std::string resto = punto == std::string::npos ? "" : s.substr(punto);
    std::string r;
    for (std::size_t i = 0; i < entera.size(); ++i) {
        if (i > 0 && (entera.size() - i) % 3 == 0) r.push_back(',');
        r.push_back(entera[i]);
    }
    return signo + r + resto;
}

namespace {

// Length of the longest common subsequence, kept in a single row: memory grows with b, time with
// the product of both lengths.
std::size_t lcs(const std::u32string& a, const std::u32string& b) {
    if (a.empty() || b.empty()) return 0;
    std::vector<std::size_t> fila(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diag holds the previous row's value at j - 1, which fila[j - 1] has already overwritten;
        // arriba saves fila[j] for the next step.
        std::size_t diag = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t arriba = fila[j];
            fila[j] = a[i - 1] == b[j - 1] ? diag + 1 : std::max(fila[j], fila[j - 1]);
            diag = arriba;
        }
    }
    return fila[b.size()];
}

// The distance counts the characters to delete and insert. "casa" and "cama" share "caa", so it is
// 8 - 2 * 3 = 2 and the result 75. Two empty texts give 100; one empty text gives 0.
double ratio_u32(const std::u32string& a, const std::u32string& b) {
    const std::size_t suma = a.size() + b.size();
    if (suma == 0) return 100.0;
    const std::size_t distancia = suma - 2 * lcs(a, b);
    return (1.0 - static_cast<double>(distancia) / static_cast<double>(suma)) * 100.0;
}

// Words sort by code point, so case and accents count, and runs of blanks shrink to one space: "
// sur  norte " becomes "norte sur".
std::u32string ordenar_palabras(const std::u32string& s) {
    std::vector<std::u32string> palabras;
    std::u32string actual;
    for (char32_t c : s) {
        if (es_espacio(c)) {
            if (!actual.empty()) palabras.push_back(std::move(actual)), actual.clear();
        } else {
            actual.push_back(c);
        }
    }
    if (!actual.empty()) palabras.push_back(std::move(actual));
    std::sort(palabras.begin(), palabras.end());
    std::u32string r;
    for (std::size_t i = 0; i < palabras.size(); ++i) {
        if (i) r.push_back(U' ');
        r += palabras[i];
    }
    return r;
}

}  // namespace

double ratio(std::string_view a, std::string_view b) { return ratio_u32(a_u32(a), a_u32(b)); }

double token_sort_ratio(std::string_view a, std::string_view b) {
    return ratio_u32(ordenar_palabras(a_u32(a)), ordenar_palabras(a_u32(b)));
}

}  // namespace core::entrada_apoyo
