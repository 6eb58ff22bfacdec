/*
 * Trims, splits, measures, normalizes and changes the case of UTF-8 text, with ICU supplying the
 * Unicode data. Scanning rests on a pair of helpers: siguiente decodes a code point and advances
 * the index, and anexar_utf8 writes one back, so ill-formed input that passes through them comes
 * out as U+FFFD. Case changes and decomposition return early for pure ASCII text and otherwise go
 * through mapear_casos or descompuesto, which turn ICU failures into exceptions. The case map is
 * opened on first use and shared by later calls.
 */
#include "core/plataforma/texto.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace core::plataforma {

namespace {

// Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so looking at bytes is enough.
bool es_ascii(std::string_view t) {
    for (unsigned char c : t)
        if (c >= 0x80) return false;
    return true;
}

// Reads one code point at `i` (advancing it); ill-formed input gives U+FFFD.
char32_t siguiente(std::string_view t, std::size_t& i) {
    // Needs i < t.size(). It advances by at least one byte even on ill-formed input, which is what
    // ends the loops that call it.
    const auto* s = reinterpret_cast<const std::uint8_t*>(t.data());
    const unsigned char c0 = s[i];
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    std::int64_t pos = static_cast<std::int64_t>(i);
    const std::int64_t largo = static_cast<std::int64_t>(t.size());
    UChar32 c;
    U8_NEXT_OR_FFFD(s, pos, largo, c);
    i = static_cast<std::size_t>(pos);
    return static_cast<char32_t>(c);
}

void anexar_utf8(std::string& destino, char32_t c) {
    // Surrogates and values above 0x10FFFF have no UTF-8 form.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        destino.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // The lead byte carries the high bits and each following byte six more: U+00E9 becomes
        // 0xC3 0xA9.
        destino.push_back(static_cast<char>(0xC0 | (c >> 6)));
        destino.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        destino.push_back(static_cast<char>(0xE0 | (c >> 12)));
        destino.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        destino.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        destino.push_back(static_cast<char>(0xF0 | (c >> 18)));
        destino.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        destino.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        destino.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool utf8_valido(std::string_view t) {
    std::size_t i = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(t.data());
    const std::int64_t largo = static_cast<std::int64_t>(t.size());
    while (i < t.size()) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        std::int64_t pos = static_cast<std::int64_t>(i);
        UChar32 c;
        // Unlike the macro in siguiente, this one gives a negative value for an ill-formed
        // sequence, so a real U+FFFD in the text still counts as valid.
        U8_NEXT(s, pos, largo, c);
        if (c < 0) return false;
        i = static_cast<std::size_t>(pos);
    }
    return true;
}

// The text itself when it is valid UTF-8, else a copy with U+FFFD in place of
// every ill-formed sequence.
std::string saneado(std::string_view t) {
    if (utf8_valido(t)) return std::string(t);
    std::string r;
    r.reserve(t.size() + 8);
    for (std::size_t i = 0; i < t.size();) anexar_utf8(r, siguiente(t, i));
    return r;
}

const UCaseMap* mapa_casos() {
    // Opened once, even with several threads calling at the same time. If opening throws, the next
    // call tries again.
    static const std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> mapa = [] {
        UErrorCode err = U_ZERO_ERROR;
        // The root locale: no Turkish, Lithuanian or Greek special rules.
        UCaseMap* m = ucasemap_open("", U_FOLD_CASE_DEFAULT, &err);
        if (U_FAILURE(err)) throw std::runtime_error(std::string("ICU: ") + u_errorName(err));
        return std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>(m, ucasemap_close);
    }();
    return mapa.get();
}

using FuncionCasos = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string mapear_casos(std::string_view texto, FuncionCasos funcion) {
    const std::string fuente = saneado(texto);
    // Case changes can lengthen a text, so the first guess leaves room: 10 bytes get a buffer of
    // 23.
    std::string r(fuente.size() + fuente.size() / 2 + 8, '\0');
    for (int intento = 0; intento < 2; ++intento) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = funcion(mapa_casos(), r.data(), static_cast<int32_t>(r.size()), fuente.data(),
                                  static_cast<int32_t>(fuente.size()), &err);
        // On overflow ICU returns the length it needs, and the second try uses exactly that.
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            r.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        // An exact fit leaves no room for a closing zero, which ICU reports only as a warning. The
        // string needs none, as its length is set below.
        if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING)
            throw std::runtime_error(std::string("ICU: ") + u_errorName(err));
        r.resize(static_cast<std::size_t>(n));
        return r;
    }
    throw std::runtime_error("ICU: el cambio de mayúsculas no cupo en el espacio reservado");
}

const icu::Normalizer2& normalizador_nfkd() {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKDInstance(err);
    if (U_FAILURE(err) || n == nullptr) throw std::runtime_error(std::string("ICU: ") + u_errorName(err));
    // ICU owns this shared instance, so callers must not delete it.
    return *n;
}

const icu::Normalizer2& normalizador_nfd() {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(err);
    if (U_FAILURE(err) || n == nullptr) throw std::runtime_error(std::string("ICU: ") + u_errorName(err));
    return *n;
}

// NFKD, the default, also replaces compatibility forms: the ligature U+FB01 becomes "fi". NFD
// leaves it whole.
icu::UnicodeString descompuesto(std::string_view texto, const icu::Normalizer2& normalizador = normalizador_nfkd()) {
    // fromUTF8 reads ill-formed sequences as U+FFFD.
    const icu::UnicodeString fuente =
        icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
    UErrorCode err = U_ZERO_ERROR;
    icu::UnicodeString r = normalizador.normalize(fuente, err);
    if (U_FAILURE(err)) throw std::runtime_error(std::string("ICU: ") + u_errorName(err));
    return r;
}

}  // namespace

bool es_espacio(char32_t c) {
    // The separators 0x1C to 0x1F count as spaces, besides the usual tab, line ends and blank.
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    if (c < 0x85) return false;
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        // The range stops at U+200A, so the zero-width space U+200B is not a space here.
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view recortar_vista(std::string_view texto) {
    // Looks only at the characters it removes and the first one it keeps at
    // each end: cells are trimmed by the million and most have nothing to trim.
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t siguiente_i = inicio;
        if (!es_espacio(siguiente(texto, siguiente_i))) break;
        inicio = siguiente_i;
    }
    std::size_t fin = texto.size();
    while (fin > inicio) {
        // A code point takes at most four bytes: decode backwards inside that window.
        const std::size_t base = fin - inicio > 4 ? fin - 4 : inicio;
        const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data() + base);
        std::int32_t previo = static_cast<std::int32_t>(fin - base);
        UChar32 c;
        U8_PREV_OR_FFFD(s, 0, previo, c);
        // Ill-formed bytes decode as U+FFFD, which is not a space, so trimming stops at them.
        if (!es_espacio(static_cast<char32_t>(c))) break;
        fin = base + static_cast<std::size_t>(previo);
    }
    return texto.substr(inicio, fin - inicio);
}

// Trims first, so only the part that is kept gets checked and repaired.
std::string recortar(std::string_view texto) { return saneado(recortar_vista(texto)); }

bool es_blanco(std::string_view texto) { return recortar_vista(texto).empty(); }

std::vector<std::string> dividir_espacios(std::string_view texto) {
    std::vector<std::string> piezas;
    std::string actual;
    bool dentro = false;
    for (std::size_t i = 0; i < texto.size();) {
        const char32_t c = siguiente(texto, i);
        if (es_espacio(c)) {
            // A piece is closed only if one was open, so runs of spaces give no empty pieces: "  a
            // b " gives "a" and "b", and a blank text gives none.
            if (dentro) piezas.push_back(std::move(actual));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            actual.clear();
            dentro = false;
        } else {
            anexar_utf8(actual, c);
            dentro = true;
        }
    }
    if (dentro) piezas.push_back(std::move(actual));
    return piezas;
}

std::string unir(const std::vector<std::string>& partes, std::string_view separador) {
    std::string r;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        if (i) r += separador;
        r += partes[i];
    }
    return r;
}

std::string colapsar_espacios(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    bool pendiente = false;
    for (std::size_t i = 0; i < texto.size();) {
        const char32_t c = siguiente(texto, i);
        if (es_espacio(c)) {
            // A space is only noted here and written when another character follows. Leading and
            // trailing spaces therefore vanish: "  a \t b " gives "a b".
            pendiente = !r.empty();
            continue;
        }
        if (pendiente) r.push_back(' ');
        pendiente = false;
        anexar_utf8(r, c);
    }
    return r;
}

bool es_utf8_valido(std::string_view texto) { return utf8_valido(texto); }

std::u32string a_codigos(std::string_view texto) {
    std::u32string r;
    // Each code point takes at least one byte, so the byte count is room enough.
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) r.push_back(siguiente(texto, i));
    return r;
}

std::string desde_codigos(std::u32string_view codigos) {
    std::string r;
    r.reserve(codigos.size());
    // Surrogates and out-of-range values are written as U+FFFD, so they do not survive a round
    // trip through a_codigos.
    for (char32_t c : codigos) anexar_utf8(r, c);
    return r;
}

// Counts code points, not visible characters: an accented letter written as base plus combining
// mark counts as two. Each ill-formed sequence counts as one or more U+FFFD.
std::size_t longitud(std::string_view texto) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texto.size(); ++n) siguiente(texto, i);
    return n;
}

namespace {

std::size_t columnas(char32_t c) {
    // Control characters take no column, tab and newline included.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    if (c < 0x7F) return 1;
    const auto cp = static_cast<UChar32>(c);
    switch (u_charType(cp)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR: return 0;
        default: break;
    }
    if (c >= 0x1160 && c <= 0x11FF) return 0;  // Hangul medial vowels and final consonants join the syllable
    const auto ancho = u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH);
    // Wide and fullwidth characters take two columns; those of ambiguous width count as one.
    return ancho == U_EA_WIDE || ancho == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

std::size_t ancho_visible(std::string_view texto) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texto.size();) n += columnas(siguiente(texto, i));
    return n;
}

std::string izquierda(std::string_view texto, std::size_t ancho) {
    std::string r(texto);
    // Pads by visible columns rather than bytes and never cuts: two wide characters in a width of
    // 6 get two spaces, and a text that is already too wide comes back whole.
    if (const std::size_t n = ancho_visible(texto); n < ancho) r.append(ancho - n, ' ');
    return r;
}

std::string derecha(std::string_view texto, std::size_t ancho) {
    const std::size_t n = ancho_visible(texto);
    if (n >= ancho) return std::string(texto);
    return std::string(ancho - n, ' ').append(texto);
}

std::string nfkd(std::string_view texto) {
    // ASCII characters have no decomposition, so the text is already in this form.
    if (es_ascii(texto)) return std::string(texto);
    std::string r;
    descompuesto(texto).toUTF8String(r);
    return r;
}

std::string quitar_marcas(std::string_view texto) {
    if (es_ascii(texto)) return std::string(texto);
    const icu::UnicodeString d = descompuesto(texto);
    std::string r;
    r.reserve(texto.size());
    for (int32_t i = 0; i < d.length();) {
        const UChar32 c = d.char32At(i);
        // The decomposed text is UTF-16, where a code point above 0xFFFF takes two units.
        i += U16_LENGTH(c);
        // After decomposition the accent of U+00E9 stands alone as U+0301, with a nonzero
        // combining class, and is dropped. Marks of class 0 stay.
        if (u_getCombiningClass(c) == 0) anexar_utf8(r, static_cast<char32_t>(c));
    }
    return r;
}

std::string quitar_marcas_mn(std::string_view texto) {
    if (es_ascii(texto)) return std::string(texto);
    const icu::UnicodeString d = descompuesto(texto, normalizador_nfd());
    std::string r;
    r.reserve(texto.size());
    for (int32_t i = 0; i < d.length();) {
        const UChar32 c = d.char32At(i);
        i += U16_LENGTH(c);
        // Chooses by category instead of combining class, so nonspacing marks of class 0 go as
        // well. With NFD, compatibility characters such as U+00BD stay as they are.
        if (u_charType(c) != U_NON_SPACING_MARK) anexar_utf8(r, static_cast<char32_t>(c));
    }
    return r;
}

std::string mayusculas(std::string_view texto) {
    if (es_ascii(texto)) {
        std::string r(texto);
        for (char& c : r)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return r;
    }
    // The result can have more letters than the input: U+00DF becomes "SS".
    return mapear_casos(texto, ucasemap_utf8ToUpper);
}

// Spaces are collapsed last because removing marks can create them: U+00A8 decomposes into a space
// and a mark. " Canción  nueva " gives "CANCION NUEVA".
std::string forma_comparacion(std::string_view texto) { return colapsar_espacios(mayusculas(quitar_marcas(texto))); }

std::string minusculas(std::string_view texto) {
    if (es_ascii(texto)) {
        std::string r(texto);
        for (char& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return r;
    }
    return mapear_casos(texto, ucasemap_utf8ToLower);
}

std::string plegar(std::string_view texto) {
    // For ASCII, folding and lower case are the same. Beyond it they differ: folding turns U+00DF
    // into "ss", while minusculas keeps it.
    if (es_ascii(texto)) return minusculas(texto);
    return mapear_casos(texto, ucasemap_utf8FoldCase);
}

}  // namespace core::plataforma
