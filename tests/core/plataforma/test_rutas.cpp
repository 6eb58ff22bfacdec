/*
 * Checks how paths and errors are presented outside the code. The path tests cover the application
 * folder override and the escaping of read-only SQLite URIs. The error tests throw one exception
 * per case and pass the caught base reference to tipo_de, describir and explicar, so the dynamic
 * type, an error code or the message text must decide the result. describir_texto has to reach the
 * same wording from a stored string, and leave text that is already worded alone.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/rutas.hpp"
#include "soporte/entorno.hpp"

using namespace core::plataforma;

TEST(Rutas, LaCarpetaDePruebaReemplazaALaDelEjecutable) {
    // The override has to be in place before carpeta_aplicacion is asked, since the next check
    // expects the new folder back.
    auto carpeta = pruebas::nueva_carpeta_aplicacion();
    EXPECT_EQ(carpeta_aplicacion(), carpeta);
    EXPECT_NE(carpeta.string().find("dorva-prueba-"), std::string::npos);
}

TEST(Rutas, UriSoloLecturaCodificaLosCaracteresEspeciales) {
    const auto uri = uri_solo_lectura("/tmp/a b/c?d#e%f/ñ.db");
    // An unescaped ? or # would end the path part of the URI, and a bare % would start an escape.
    // Slashes stay as separators, and ñ becomes its two UTF-8 bytes, C3 B1.
    EXPECT_EQ(uri, "file:/tmp/a%20b/c%3Fd%23e%25f/%C3%B1.db?mode=ro");
    // The extra text is appended after mode=ro as it stands, so the caller supplies the leading &.
    EXPECT_EQ(uri_solo_lectura("/x.db", "&immutable=1"), "file:/x.db?mode=ro&immutable=1");
}

// What a user reads of each error type: its Spanish name before the message,
// never the class name the code sorts by.
TEST(Errores, CadaTipoSeLeeEnEspanol) {
    // Each case holds a function that throws, not an exception object: keeping the different types
    // by their common base would slice them and lose the type under test.
    struct Caso {
        std::function<void()> lanzar;
        const char* tipo;
        const char* texto;
    };
    // std::invalid_argument and std::out_of_range both derive from std::logic_error, so the
    // specific types must be recognised before any general fallback. The plain logic_error in the
    // last case shows that fallback.
    const std::vector<Caso> casos{
        {[] { throw ErrorValor("Dato malo"); }, "ValueError", "Dato no válido: Dato malo"},
        {[] { throw ErrorClave("cliente_id"); }, "KeyError", "Dato no encontrado: cliente_id"},
        {[] { throw ErrorArchivoNoEncontrado("y"); }, "FileNotFoundError", "Archivo no encontrado: y"},
        {[] { throw ErrorTipo("t"); }, "TypeError", "Dato de tipo no válido: t"},
        {[] { throw ErrorEjecucion("x"); }, "RuntimeError", "Error de ejecución: x"},
        {[] { throw ErrorIntegridadBD("UNIQUE"); }, "IntegrityError", "Error de integridad de datos: UNIQUE"},
        {[] { throw std::invalid_argument("v"); }, "ValueError", "Dato no válido: v"},
        {[] { throw std::out_of_range("i"); }, "IndexError", "Posición fuera de rango: i"},
        {[] { throw std::logic_error("z"); }, "Exception", "Error: z"},
    };
    for (const auto& c : casos) {
        try {
            c.lanzar();
            FAIL();
        } catch (const std::exception& e) {
            EXPECT_EQ(tipo_de(e), c.tipo);
            EXPECT_EQ(describir(e), c.texto);
            EXPECT_EQ(explicar(e), e.what());  // the program's own message stands alone as it is
        }
    }
    // The program's named errors and a name nobody listed.
    EXPECT_EQ(nombre_visible("DemoProtegida"), "Demo protegida");
    EXPECT_EQ(nombre_visible("SinSenalesComerciales"), "Sin señales comerciales");
    EXPECT_EQ(nombre_visible("ZeroDivisionError"), "Error");
    // A message stored under a class name reads with the Spanish name; other texts stay.
    EXPECT_EQ(describir_texto("ValueError: Mes inválido"), "Dato no válido: Mes inválido");
    EXPECT_EQ(describir_texto("FileNotFoundError: No existe base de datos: x"),
              "Archivo no encontrado: No existe base de datos: x");
    // A word followed by a colon is not enough to be translated; "Meta" is no known class name, so
    // the text stays whole.
    EXPECT_EQ(describir_texto("Meta: 3 clientes"), "Meta: 3 clientes");
}

// A technical failure reaches the user in Spanish, saying what to do, with
// the technical text after it; never under a foreign class name.
TEST(Errores, LosFallosTecnicosSeDicenEnEspanolConQueHacer) {
    struct Caso {
        std::function<void()> lanzar;
        const char* comienzo;
        const char* tecnico;
    };
    // The inner lambda captures by value because it runs after the outer call has returned. The
    // captured pointer stays valid since the cases pass string literals.
    const auto sqlite = [](int codigo, const char* texto) { return [=] { throw SQLite::Exception(texto, codigo); }; };
    // The cases reach a description by different routes: an SQLite result code, a standard error
    // code, and exceptions built from message text alone, where the wording has to identify the
    // failure.
    const std::vector<Caso> casos{
        {sqlite(SQLITE_BUSY, "database is locked"),
         "Base de datos en uso: La base de datos está en uso por otro proceso; vuelve a intentarlo en unos segundos.",
         "database is locked"},
        {sqlite(SQLITE_FULL, "database or disk is full"), "Disco lleno: El disco está lleno; libera espacio",
         "database or disk is full"},
        {sqlite(SQLITE_READONLY, "attempt to write a readonly database"),
         "Carpeta de solo lectura: ", "attempt to write a readonly database"},
        {sqlite(SQLITE_CORRUPT, "database disk image is malformed"), "Base de datos dañada: ", "malformed"},
        {[] {
             throw std::filesystem::filesystem_error("read", "/tmp/x", std::make_error_code(std::errc::is_a_directory));
         },
         "Ruta no válida: La ruta indicada es una carpeta, no un archivo; elige un archivo.", "/tmp/x"},
        {[] { throw ErrorOperacionalBD("database is locked"); }, "Base de datos en uso: ", "database is locked"},
        {[] { throw ErrorEjecucion("SQLite integrity_check: row 3 missing"); },
         "Base de datos dañada: ", "SQLite integrity_check: row 3 missing"},
    };
    for (const auto& c : casos) {
        try {
            c.lanzar();
            FAIL();
        } catch (const std::exception& e) {
            const std::string texto = describir(e);
            SCOPED_TRACE(texto);
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this is a prefix test.
            EXPECT_EQ(texto.rfind(c.comienzo, 0), 0u);
            const auto detalle = texto.find(" Detalle técnico: ");
            // This check must stop the test on failure, because the next line uses the position as
            // the start of its search and so proves that the technical text follows the marker.
            ASSERT_NE(detalle, std::string::npos);
            EXPECT_NE(texto.find(c.tecnico, detalle), std::string::npos);
            EXPECT_EQ(explicar(e), texto.substr(texto.find(": ") + 2));  // the sentence without its name
            // Describing an already described text must change nothing, or a stored message would
            // gain a second name and detail each time it was shown.
            EXPECT_EQ(describir_texto(texto), texto);                    // told once
        }
    }
    // A stored error text is told the same way.
    EXPECT_EQ(describir_texto("database is locked").rfind("Base de datos en uso: ", 0), 0u);
    EXPECT_EQ(describir_texto("No existe la carga 4."), "No existe la carga 4.");
}
