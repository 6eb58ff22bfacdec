/*
 * Pins zlib compression to exact byte streams by level, round-trips more than a megabyte of text,
 * and checks how decompression refuses what it cannot accept. Two error types divide the failures:
 * ErrorSalidaZlib covers a passed output limit, a stream that ends early and leftover bytes, while
 * ErrorFlujoZlib covers bytes that are not a valid stream. The inputs are deterministic, so every
 * run compresses the same data.
 */
#include <gtest/gtest.h>

#include "core/plataforma/compresion.hpp"

using namespace core::plataforma;

namespace {
std::string hex(const std::string& s) {
    static const char* const d = "0123456789abcdef";
    std::string r;
    for (unsigned char c : s) {
        r += d[c >> 4];
        r += d[c & 0xF];
    }
    return r;
}

// Appends whole fragments until n bytes are reached and then cuts to exactly n, so the last
// fragment may be partial. The exact size matters because the tests use it as the output limit.
std::string texto_largo(std::size_t n) {
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; s.size() < n; ++i) s += "venta " + std::to_string(i * 7919 % 100003) + ";";
    s.resize(n);
    return s;
}
}  // namespace

TEST(Compresion, FlujoZlibConocidoYIdaYVuelta) {
    EXPECT_EQ(hex(comprimir_zlib("abc")), "789c4b4c4a0600024d0127");
    EXPECT_EQ(hex(comprimir_zlib("")), "789c030000000001");
    EXPECT_EQ(hex(comprimir_zlib("abc", 9)), "78da4b4c4a0600024d0127");
    EXPECT_EQ(hex(comprimir_zlib("abc", 0)), "7801010300fcff616263024d0127");
    EXPECT_THROW(comprimir_zlib("abc", 10), ErrorValor);

    const std::string grande = texto_largo(1024 * 1024 + 17);
    for (int nivel : {-1, 0, 1, 6, 9}) {
        const std::string c = comprimir_zlib(grande, nivel);
        EXPECT_EQ(descomprimir_zlib(c, grande.size()), grande) << nivel;
    }
    // A limit of 0 is valid when the stream holds no output.
    EXPECT_EQ(descomprimir_zlib(comprimir_zlib(""), 0), "");
}

TEST(Compresion, ElLimiteDeSalidaAdmiteElTamanoExactoYRechazaUnByteMas) {
    const std::string datos = texto_largo(100000);
    const std::string c = comprimir_zlib(datos);
    EXPECT_EQ(descomprimir_zlib(c, 100000), datos);
    EXPECT_THROW(descomprimir_zlib(c, 99999), ErrorSalidaZlib);

    // A highly compressible payload must be stopped at the limit, not inflated whole.
    const std::string bomba = comprimir_zlib(std::string(24 * 1024 * 1024, '\0'), 1);
    // The limit is 8 MiB against a 24 MiB payload. A try block is used because the message must
    // also name the limit.
    try {
        descomprimir_zlib(bomba, 8388608);
        FAIL() << "debió rechazarse";
    } catch (const ErrorSalidaZlib& e) {
        EXPECT_NE(std::string(e.what()).find("superan el máximo permitido de 8388608 bytes"), std::string::npos);
    }
}

TEST(Compresion, FlujosIncompletosSobrantesYCorruptos) {
    const std::string datos = texto_largo(5000);
    const std::string c = comprimir_zlib(datos);

    EXPECT_THROW(descomprimir_zlib(c.substr(0, c.size() - 1), 1 << 20), ErrorSalidaZlib);
    EXPECT_THROW(descomprimir_zlib(c.substr(0, c.size() / 2), 1 << 20), ErrorSalidaZlib);
    EXPECT_THROW(descomprimir_zlib("", 1 << 20), ErrorSalidaZlib);

    EXPECT_THROW(descomprimir_zlib(c + "xyz", 1 << 20), ErrorSalidaZlib);
    EXPECT_EQ(descomprimir_zlib(c + "xyz", 1 << 20, RestoTrasFin::ignorar), datos);

    EXPECT_THROW(descomprimir_zlib("esto no es zlib", 1 << 20), ErrorFlujoZlib);
    std::string alterado = c;
    // A zlib stream ends in a four-byte Adler-32, so this byte lies inside it: the compressed data
    // still decodes and the final check fails.
    alterado[alterado.size() - 2] ^= 0x55;  // checksum
    EXPECT_THROW(descomprimir_zlib(alterado, 1 << 20), ErrorFlujoZlib);
}
