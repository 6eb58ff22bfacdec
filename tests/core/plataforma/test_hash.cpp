/*
 * Checks SHA-256 against fixed digests, first for strings in memory and then for files written to
 * a fresh folder. A file must give the digest of its bytes whatever its size, and a path that
 * cannot be hashed must raise a typed error instead of returning a digest.
 */
#include <gtest/gtest.h>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/hash.hpp"
#include "soporte/entorno.hpp"

using namespace core::plataforma;

namespace {
// The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two blocks,
// and a repeated or swapped block would change the digest.
std::string patron(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}
}  // namespace

TEST(Hash, Sha256DeBytesConocidos) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex("ñ"), "024bb90888ca89a15a19e9bdd8c712bfb070465fce1ef25e43c170ea44fc5e5f");
}

TEST(Hash, ArchivoLeidoPorBloquesIgualQueSusBytes) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // The sizes cover an empty file, exactly 1 MiB, and 2 MiB with a three-byte tail.
    const std::pair<std::size_t, const char*> casos[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1048576, "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
        {2 * 1048576 + 3, "9d5bd11e1a0db7e737b58c7b3c0eaabeab2d7adb4b328b455607f2c50ad029d2"},
    };
    for (const auto& [tamano, esperado] : casos) {
        const auto ruta = carpeta / ("archivo_" + std::to_string(tamano) + ".bin");
        pruebas::escribir_archivo(ruta, patron(tamano));
        EXPECT_EQ(sha256_archivo(ruta), esperado) << tamano;
    }
}

TEST(Hash, ArchivoInexistenteODirectorio) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    try {
        sha256_archivo(carpeta / "no existe.csv");
        FAIL() << "debió fallar";
    } catch (const ErrorArchivoNoEncontrado& e) {
        EXPECT_NE(std::string(e.what()).find("No se encontró el archivo: "), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("no existe.csv"), std::string::npos);
    }
    // A directory exists, so it is expected to raise a system error.
    EXPECT_THROW(sha256_archivo(carpeta), ErrorSistema);
}
