/*
 * Checks the Unicode text helpers on literal inputs: spaces, decomposition and marks, letter case,
 * malformed UTF-8 and padding by visible width. The tests share no state and can run in any order.
 * Many expected values differ in length from their input, because one character may become
 * several, or several bytes only one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/plataforma/texto.hpp"

using namespace core::plataforma;

TEST(Texto, EspaciosUnicodeAlRecortarYDividir) {
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\x1c', U'\x1f', U'\x85', U'\xa0', U'\u1680',
                       U'\u2000', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'})
        EXPECT_TRUE(es_espacio(c)) << static_cast<std::uint32_t>(c);
    // Near misses: U+001B and U+0084 come just before characters that do count as spaces, and the
    // zero width space, the byte order mark and U+180E are invisible without being spaces.
    for (char32_t c : {U'a', U'\x1b', U'\x84', U'\u200b', U'\ufeff', U'\u180e', U'_'})
        EXPECT_FALSE(es_espacio(c)) << static_cast<std::uint32_t>(c);

    EXPECT_EQ(recortar(" \u00a0\u2003a\u200bb\u3000\x1c"), "a\u200bb");
    EXPECT_EQ(recortar("\u00a0ñ\u00a0"), "ñ");
    EXPECT_EQ(recortar(" \t "), "");
    EXPECT_TRUE(es_blanco(""));
    EXPECT_TRUE(es_blanco("\u00a0\u3000\n"));
    EXPECT_FALSE(es_blanco(" x "));
    EXPECT_EQ(dividir_espacios(" a\u00a0b\u2029c  d\u200be "), (std::vector<std::string>{"a", "b", "c", "d\u200be"}));
    EXPECT_TRUE(dividir_espacios(" \u3000 ").empty());
    EXPECT_EQ(colapsar_espacios("  fecha \u00a0\t de   emision "), "fecha de emision");
}

TEST(Texto, DescomposicionYMarcas) {
    EXPECT_EQ(nfkd("ﬁn ①"), "fin 1");
    // The accent stays as a separate combining mark after decomposition; quitar_marcas is what
    // drops it.
    EXPECT_EQ(nfkd("é"), "e\u0301");
    const std::pair<const char*, const char*> casos[] = {
        {"Fecha de Emisión", "Fecha de Emision"},
        {"ñandú ①", "nandu 1"},
        {"Œuvre", "Œuvre"},
        {"İstanbul", "Istanbul"},
        {"Descripción", "Descripcion"},
        {"plain ascii", "plain ascii"},
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(quitar_marcas(entrada), esperado) << entrada;
}

TEST(Texto, MayusculasMinusculasYPlegadoCompletos) {
    EXPECT_EQ(mayusculas("straße"), "STRASSE");
    EXPECT_EQ(mayusculas("ñandú ﬁn"), "ÑANDÚ FIN");
    EXPECT_EQ(mayusculas("abc-1"), "ABC-1");
    EXPECT_EQ(minusculas("Fecha de Emisión"), "fecha de emisión");
    // The lower case of İ is two code points, so the result is longer than the input.
    EXPECT_EQ(minusculas("İstanbul"), "i\u0307stanbul");
    EXPECT_EQ(minusculas("ΣΟΦΟΣ"), "σοφος");
    EXPECT_EQ(plegar("Straße"), plegar("STRASSE"));
    // Folding gives the same sigma everywhere, while minusculas above writes a different one at
    // the end of the word; that is why comparisons need plegar.
    EXPECT_EQ(plegar("ΣΟΦΟΣ"), "σοφοσ");
    EXPECT_EQ(plegar("ABC"), "abc");
}

TEST(Texto, Utf8MalFormadoSeLeeComoCaracterDeReemplazo) {
    // The literal is split because a hex escape takes every hex digit after it, and the b would
    // become part of \xff.
    const std::string malo =
        "a\xff"
        "b\xc3";
    EXPECT_EQ(a_codigos(malo), (std::u32string{U'a', U'\ufffd', U'b', U'\ufffd'}));
    EXPECT_EQ(mayusculas(malo), "A\uFFFDB\uFFFD");
    EXPECT_EQ(quitar_marcas(malo), "a\uFFFDb\uFFFD");
    // The two bytes begin a three-byte sequence that never ends; together they give one
    // replacement character, not two.
    EXPECT_EQ(recortar(" \xe2\x82 "), "\uFFFD");
    EXPECT_EQ(longitud("ñu\xff"), 3u);
    // A lone surrogate has no valid UTF-8 form, so it is written as the replacement character.
    EXPECT_EQ(desde_codigos(std::u32string{U'ñ', U'😀', char32_t{0xD800}}), "ñ😀\uFFFD");
}

TEST(Texto, RecortarMiraSoloLosExtremos) {
    struct Caso {
        std::string entrada, esperado;
    };
    const std::vector<Caso> casos = {
        {"", ""},
        {" \t\n", ""},
        {"\xC2\xA0"
         "abc"
         "\xE3\x80\x80",
         "abc"},  // no-break space, ideographic space
        {"  a b  ", "a b"},
        {"\xE2\x80\x83x\xC2\x85", "x"},  // em space, next line
        {"a\xC3", "a\xC3"},              // a cut sequence at the end is kept
        {"\x85"
         "a",
         "\x85"
         "a"},  // a stray byte is no space
    };
    // Unlike recortar, which replaces malformed bytes, recortar_vista returns them as they came.
    for (const auto& c : casos) EXPECT_EQ(core::plataforma::recortar_vista(c.entrada), c.esperado) << c.entrada;
}

TEST(Texto, RellenoPorColumnasVisibles) {
    // Width in columns: accents precomposed or combining, wide characters, zero-width ones.
    struct Caso {
        const char* texto;
        std::size_t ancho;
    };
    for (const auto& c : std::vector<Caso>{{"Año", 3},
                                           {"A\xCC\x81rea", 4},  // "Á" as "A" + combining acute
                                           {"Venta neta almacenada:", 22},
                                           {"\xE6\x97\xA5\xE6\x9C\xAC", 4},  // two wide ideographs
                                           {"a\xE2\x80\x8B"
                                            "b",
                                            2},  // zero width space
                                           {"", 0}})
        EXPECT_EQ(ancho_visible(c.texto), c.ancho) << c.texto;
    EXPECT_EQ(izquierda("Año", 5), "Año  ");
    EXPECT_EQ(derecha("Año", 5), "  Año");
    // The text takes four columns but six bytes, so padding by bytes would add nothing.
    EXPECT_EQ(izquierda("A\xCC\x81rea", 6), "A\xCC\x81rea  ");
    EXPECT_EQ(derecha("1,234", 3), "1,234");  // wider than the column: as it is
    // An accented label takes as many columns as a plain one.
    EXPECT_EQ(ancho_visible(izquierda("Líneas", 10)), ancho_visible(izquierda("Lineas", 10)));
}
