/*
 * Checks that the test folder stands in for the application folder, that read-only database URIs
 * are escaped, and that errors carry a type name.
 */
#include <gtest/gtest.h>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/rutas.hpp"
#include "soporte/entorno.hpp"

using namespace core::plataforma;

TEST(Rutas, LaCarpetaDePruebaReemplazaALaDelEjecutable) {
    auto carpeta = pruebas::nueva_carpeta_aplicacion();
    EXPECT_EQ(carpeta_aplicacion(), carpeta);
    EXPECT_NE(carpeta.string().find("dorva-prueba-"), std::string::npos);
}

TEST(Rutas, UriSoloLecturaCodificaLosCaracteresEspeciales) {
    // A raw question mark, hash or percent sign would be read as URI syntax. Slashes stay, and ñ
    // becomes its two UTF-8 bytes.
    const auto uri = uri_solo_lectura("/tmp/a b/c?d#e%f/ñ.db");
    EXPECT_EQ(uri, "file:/tmp/a%20b/c%3Fd%23e%25f/%C3%B1.db?mode=ro");
    EXPECT_EQ(uri_solo_lectura("/x.db", "&immutable=1"), "file:/x.db?mode=ro&immutable=1");
}

TEST(Errores, CadaErrorLlevaSuNombreDeTipo) {
    EXPECT_EQ(describir(ErrorValor("Dato malo")), "ValueError: Dato malo");
    EXPECT_EQ(describir(ErrorEjecucion("x")), "RuntimeError: x");
    EXPECT_EQ(describir(ErrorArchivoNoEncontrado("y")), "FileNotFoundError: y");
    EXPECT_EQ(describir(std::logic_error("z")), "Exception: z");
}
