/*
 * Checks how the company's identity is read from and saved to its JSON file, and how its logo is
 * copied beside it. Tests that touch files first point the application at a fresh folder, because
 * the paths of the file and of the data folder follow from it. Reading is judged by the identity
 * returned, saving by exact bytes and by the list of files left in the folder. The failure test
 * records the file changes of a rehearsal save through a hook, then repeats the save and makes
 * each of those changes fail in turn.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/reemplazo.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/datos/configuracion.hpp"
#include "soporte/entorno.hpp"

namespace fs = std::filesystem;
using namespace core::servicios::configuracion;

namespace {

// Bytes that stand for an image: the identity never decodes the logo.
const std::string IMAGEN_A = "\x89PNG imagen A";
// The two contents differ, so the bytes of a copied logo tell which source it came from.
const std::string IMAGEN_B = "\x89PNG imagen B, otra";

// Fills in what the form needs besides the name and logo, so that in the tests using it just those
// two vary. Without a logo the source is absent, not an empty path.
FormularioIdentidad formulario(const std::string& nombre, std::optional<std::string> logo = std::nullopt) {
    return FormularioIdentidad{nombre, "", "", "MXN", "México", std::move(logo)};
}

// Sorted because a directory iterator gives no fixed order. Comparing the whole list also reveals
// a temporary file left behind, which a check on expected names would miss.
std::vector<std::string> archivos_de(const fs::path& carpeta) {
    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(carpeta)) nombres.push_back(e.path().filename().string());
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

// Identifies the file behind a path. Replacing a file by renaming another over it gives the path a
// different inode even when the bytes are equal, so an unchanged inode shows that no such
// replacement took place.
ino_t inodo(const fs::path& ruta) {
    struct stat st {};
    ::stat(ruta.c_str(), &st);
    return st.st_ino;
}

}  // namespace

TEST(Identidad, SinArchivoDaLosValoresPredeterminadosEnOrden) {
    pruebas::nueva_carpeta_aplicacion("identidad");
    const Identidad i = obtener_identidad();
    // Compares the dumped text, not the values, so the order of the keys is checked too.
    EXPECT_EQ(
        a_json(i).dump(),
        R"({"nombre":"Mi comercializadora","razon_social":"","rfc":"","moneda":"MXN","pais":"México","logo":""})");
    EXPECT_EQ(CONFIG(), core::database::DATA_DIR() / "identidad_orbel.json");
    EXPECT_TRUE(CONFIG().is_absolute());
}

TEST(Identidad, UnArchivoEditadoAManoSeLeeConLasReglasDeTexto) {
    const Identidad def;
    struct Caso {
        const char* nombre;
        std::string texto;
        Identidad esperado;
    };
    // Starts from the default identity and applies one change, so a case states just the fields
    // that differ from it.
    const auto con = [&](auto cambio) {
        Identidad i;
        cambio(i);
        return i;
    };
    // A file that is not a JSON object, does not parse, starts with a byte order mark or holds
    // invalid UTF-8 gives the default identity whole. Within an object each key stands alone: a
    // missing one keeps its default, an unknown one is ignored, and an empty or false value gives
    // empty text instead of the default.
    const std::vector<Caso> casos = {
        {"arreglo", R"(["Tienda"])", def},
        {"texto", R"("Tienda")", def},
        {"numero", "5", def},
        {"json invalido", "{no es json", def},
        {"marca de orden de bytes", "\xEF\xBB\xBF{\"nombre\": \"Tienda\"}", def},
        {"latin-1",
         "{\"nombre\": \"Ferreter\xED"
         "a\"}",
         def},
        {"sustituto codificado", "{\"nombre\": \"\xED\xA0\x80\"}", def},
        {"clave desconocida", R"({"nombre": "Tienda", "sucursal": "Norte"})",
         con([](Identidad& i) { i.nombre = "Tienda"; })},
        {"moneda desconocida se conserva", R"({"moneda": "ARS"})", con([](Identidad& i) { i.moneda = "ARS"; })},
        {"vacios y falsos",
         R"({"nombre": "", "razon_social": 0, "rfc": null, "moneda": false, "pais": [], "logo": {}})",
         con([](Identidad& i) { i = Identidad{"", "", "", "", "", ""}; })},
        {"no textos", R"({"rfc": 123, "razon_social": 1.5, "moneda": true, "pais": [1, "a"], "logo": -0.0})",
         con([](Identidad& i) {
             i.rfc = "123";
             i.razon_social = "1.5";
             i.moneda = "True";
             // A list with elements is kept as its JSON text, while the empty list of the case
             // above gives empty text.
             i.pais = R"([1, "a"])";
             // Negative zero counts as zero and so gives empty text, not "-0.0".
             i.logo = "";
         })},
        {"clave repetida toma el ultimo valor", R"({"nombre": "A", "nombre": "B"})",
         con([](Identidad& i) { i.nombre = "B"; })},
    };
    pruebas::nueva_carpeta_aplicacion("identidad");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Every case overwrites the same file in the same folder, so the reader has to go back to
        // the disk each time; a remembered identity would fail the next case.
        pruebas::escribir_archivo(CONFIG(), c.texto);
        EXPECT_EQ(a_json(obtener_identidad()), a_json(c.esperado));
    }
    // A folder in the file's place is no identity either.
    fs::remove(CONFIG());
    // The path now exists but cannot be read as a file, and the reader must still return the
    // defaults without throwing.
    fs::create_directories(CONFIG());
    EXPECT_EQ(obtener_identidad(), def);
}

TEST(Identidad, GuardarEscribeElArchivoExactoYCopiaElLogo) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("guardar");
    pruebas::escribir_archivo(carpeta / "origen" / "Marca.PNG", IMAGEN_A);
    const fs::path data = core::database::DATA_DIR();

    // The spaces and the tab around the texts are there to be trimmed. The inner quotes have to
    // come out escaped, and the accented letters as plain UTF-8.
    FormularioIdentidad f{"  Ferretería \"Ñandú\"\t",
                          " Ferretería del Norte, S.A. ",
                          "",
                          "USD",
                          "México ",
                          (carpeta / "origen" / "Marca.PNG").string()};
    const Identidad guardada = guardar_identidad(f);

    // The copy takes a fixed name and the source's extension in lower case: `Marca.PNG` becomes
    // `identidad_logo.png`.
    const std::string logo = (data / "identidad_logo.png").string();
    // The exact bytes matter here: two-space indent, keys in this order and no newline after the
    // closing brace.
    EXPECT_EQ(pruebas::leer_archivo(CONFIG()),
              "{\n"
              "  \"nombre\": \"Ferretería \\\"Ñandú\\\"\",\n"
              "  \"razon_social\": \"Ferretería del Norte, S.A.\",\n"
              "  \"rfc\": \"\",\n"
              "  \"moneda\": \"USD\",\n"
              "  \"pais\": \"México\",\n"
              "  \"logo\": \"" +
                  logo +
                  "\"\n"
                  "}");
    EXPECT_EQ(guardada.logo, logo);
    EXPECT_EQ(pruebas::leer_archivo(logo), IMAGEN_A);
    EXPECT_EQ(archivos_de(data), (std::vector<std::string>{"identidad_logo.png", "identidad_orbel.json"}));
    EXPECT_EQ(obtener_identidad(), guardada);

    // Saving again from the copy itself copies nothing.
    const ino_t antes = inodo(logo);
    // Source and destination are now the same file, the case of a user who saves the form again
    // without choosing another logo.
    f.logo_fuente = guardada.logo;
    EXPECT_EQ(guardar_identidad(f), guardada);
    EXPECT_EQ(inodo(logo), antes);

    // Another extension leaves the earlier copy; a vanished source saves no logo.
    pruebas::escribir_archivo(carpeta / "origen" / "otra.jpeg", IMAGEN_B);
    f.logo_fuente = (carpeta / "origen" / "otra.jpeg").string();
    EXPECT_EQ(guardar_identidad(f).logo, (data / "identidad_logo.jpeg").string());
    EXPECT_EQ(archivos_de(data),
              (std::vector<std::string>{"identidad_logo.jpeg", "identidad_logo.png", "identidad_orbel.json"}));
    // A missing source is not an error: the save succeeds and the identity ends up with an empty
    // logo, just as when no source is given.
    f.logo_fuente = (carpeta / "origen" / "ya_no_existe.png").string();
    EXPECT_EQ(guardar_identidad(f).logo, "");
    f.logo_fuente = std::nullopt;
    EXPECT_EQ(guardar_identidad(f).logo, "");
    // Saving an identity without a logo does not delete the copies made earlier, and the `.png`
    // still holds the first image.
    EXPECT_EQ(pruebas::leer_archivo(data / "identidad_logo.png"), IMAGEN_A);
}

TEST(Identidad, UnNombreEnBlancoNoGuardaNada) {
    pruebas::nueva_carpeta_aplicacion("blanco");
    EXPECT_THROW(
        {
            try {
                // The no-break space counts as blank along with the space and the tab, so nothing
                // remains of this name after trimming.
                guardar_identidad(formulario(" \t\u00A0"));
            } catch (const core::plataforma::ErrorValor& e) {
                EXPECT_STREQ(e.what(), "Escribe un nombre comercial.");
                // Thrown again so that `EXPECT_THROW` still sees the exception after its message
                // has been checked.
                throw;
            }
        },
        core::plataforma::ErrorValor);
    // The name is checked before anything is written: not even the data folder has been created.
    EXPECT_FALSE(fs::exists(core::database::DATA_DIR()));
}

namespace {

// The changes a save makes to files, in order, and the one made to fail
// (0: none).
std::vector<std::pair<std::string, core::plataforma::detalle::Cambio>> g_cambios;
// A position counted from 1. The hook adds a change before comparing, so the size is at least 1
// and 0 never matches.
std::size_t g_fallar = 0;
bool anotar_y_fallar(const char* archivo, core::plataforma::detalle::Cambio cambio) {
    g_cambios.emplace_back(archivo, cambio);
    // Returning false makes the change fail. With `g_fallar` at 3, the first two changes go
    // through, the third fails and any later ones, such as clean-up, go through again.
    return g_cambios.size() != g_fallar;
}

}  // namespace

// A save that fails at any change to a file, up to the moment the new
// identity takes its place, leaves the identity and its logo as they were,
// and no new file behind: each file is replaced whole or not at all.
TEST(Identidad, UnGuardadoFallidoDejaLaIdentidadYSuLogoAnteriores) {
    using core::plataforma::detalle::Cambio;
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("fallo");
    pruebas::escribir_archivo(carpeta / "a.png", IMAGEN_A);
    pruebas::escribir_archivo(carpeta / "b.png", IMAGEN_B);
    const Identidad anterior = guardar_identidad(formulario("Primera", (carpeta / "a.png").string()));
    const std::string bytes_anteriores = pruebas::leer_archivo(CONFIG());
    const auto archivos = archivos_de(core::database::DATA_DIR());
    // Removes the hook however the test ends, including the early return of a failed ASSERT. Left
    // in place, it would go on recording and failing the saves of later tests.
    struct Restaurar {
        ~Restaurar() { core::plataforma::detalle::fijar_corte(nullptr); }
    } restaurar;
    // Set after the first save, which has to succeed and must not be counted.
    core::plataforma::detalle::fijar_corte(&anotar_y_fallar);

    // The changes of a save, to the new identity taking its name.
    g_cambios.clear();
    g_fallar = 0;
    {
        // The rehearsal works on a copy, so the real folder keeps the first identity for the loop
        // below. The copy is placed beside the folder, not inside it, and its fixed name is why
        // remains of an earlier run are removed first.
        const auto copia = core::database::DATA_DIR().parent_path().parent_path() / "fallo-ensayo";
        fs::remove_all(copia);
        fs::copy(carpeta, copia, fs::copy_options::recursive);
        core::plataforma::fijar_carpeta_aplicacion(copia);
        (void)guardar_identidad(formulario("Segunda", (carpeta / "b.png").string()));
        // Must come before the loop; otherwise the failing saves and their checks would act on the
        // copy, which already holds the second identity.
        core::plataforma::fijar_carpeta_aplicacion(carpeta);
    }
    // This rename is the point of no return: once it succeeds the new identity is in place, so
    // failures after it are not required to keep the old one.
    const auto renombrada = std::find_if(g_cambios.begin(), g_cambios.end(), [](const auto& c) {
        return c.second == Cambio::renombrar && c.first.ends_with("identidad_orbel.json");
    });
    ASSERT_NE(renombrada, g_cambios.end());
    // Turns an index into a count that includes the rename itself: found at index 5, it gives 6,
    // and the loop fails changes 1 to 6.
    const std::size_t hasta = static_cast<std::size_t>(renombrada - g_cambios.begin()) + 1;
    ASSERT_GE(hasta, 5u);  // each file written, synced and renamed

    for (std::size_t k = 1; k <= hasta; ++k) {
        SCOPED_TRACE(k);
        // The count has to restart for each save, or `g_fallar` would no longer match a position
        // within it. The folder needs no reset, since each failed save must leave it as it was.
        g_cambios.clear();
        g_fallar = k;
        try {
            guardar_identidad(formulario("Segunda", (carpeta / "b.png").string()));
            ADD_FAILURE() << "el guardado debía fallar";
        } catch (const core::plataforma::ErrorSistema& e) {
            // The system supplies the wording of the message, so just the error number is fixed.
            // `rfind` from position 0 compared with 0 means "starts with"; the path that follows
            // the quote is left unchecked because it varies with the failed change.
            const std::string sistema = std::error_code(EIO, std::system_category()).message();
            EXPECT_EQ(std::string(e.what()).rfind("[Errno 5] " + sistema + ": '", 0), 0u) << e.what();
        }
        EXPECT_EQ(pruebas::leer_archivo(CONFIG()), bytes_anteriores);
        EXPECT_EQ(pruebas::leer_archivo(anterior.logo), IMAGEN_A);
        EXPECT_EQ(archivos_de(core::database::DATA_DIR()), archivos);
        EXPECT_EQ(obtener_identidad(), anterior);
    }
}

TEST(Identidad, LaExtensionEsLaDelUltimoComponente) {
    using detalle::extension;
    // Dots that lead the file name do not start an extension, so `.png` and `..png` have none, and
    // a dot in a folder's name is ignored. A final dot is an extension by itself. Case is kept
    // here, although the name of the saved logo is in lower case.
    const std::vector<std::pair<const char*, const char*>> casos = {
        {"/x/Marca.PNG", ".PNG"}, {"/x/a.b.jpeg", ".jpeg"}, {"/x.d/sin", ""},        {"/x/.png", ""},
        {"/x/..png", ""},         {"/x/a.", "."},           {"/x/a..webp", ".webp"},
    };
    for (const auto& [ruta, esperada] : casos) EXPECT_EQ(extension(ruta), esperada) << ruta;
}
