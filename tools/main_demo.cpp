// dorva-demo: writes the official Demo file and prints the identity that the
// Demo lifecycle's constants must hold for it.
//
//   dorva-demo <salida.xlsx> [carpeta-temporal]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/plataforma/errores.hpp"
#include "tools/demo_oficial.hpp"

// Returns 0 on success or help, 2 for wrong arguments and 1 when writing or computing fails.
int main(int argc, char** argv) {
    core::bootstrap_bd::instalar_guardia();
    constexpr const char* USO = "Uso: dorva-demo <salida.xlsx> [carpeta-temporal]\n";
    // Help is answered before the check below, which would otherwise reject it as an option with
    // code 2.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h" ||
                      std::string_view(argv[1]) == "--ayuda")) {
        std::fputs(USO, stdout);
        return 0;
    }
    // An option is never taken for a file name: "dorva-demo --help" once wrote the Demo to "./--help".
    bool opcion = false;
    // Looks at both possible arguments, so an output or folder name that starts with a dash has to
    // be given as "./-name".
    for (int i = 1; i < argc; ++i) opcion = opcion || argv[i][0] == '-';
    if (argc < 2 || argc > 3 || opcion) {
        std::fputs(USO, stderr);
        return 2;
    }
    try {
        const std::filesystem::path salida = argv[1];
        tools::demo_oficial::escribir(salida);
        std::filesystem::path carpeta;
        if (argc == 3) {
            carpeta = argv[2];
        } else {
            std::string plantilla = (std::filesystem::temp_directory_path() / "dorva-demo-XXXXXX").string();
            // The buffer is rewritten with the real folder name, so `carpeta` is set after the
            // call.
            if (!mkdtemp(plantilla.data()))
                throw core::plataforma::ErrorSistema("No se pudo crear la carpeta temporal.");
            carpeta = plantilla;
        }
        // The identity is computed from the file on disk, so `escribir` must have finished first.
        const auto id = tools::demo_oficial::calcular_identidad(salida, carpeta);
        // The output is C++ source, one constant per line; the counts are cast to match `%lld`.
        std::printf("inline constexpr std::string_view DEMO_SHA256 = \"%s\";\n", id.sha256.c_str());
        std::printf("inline constexpr std::string_view DEMO_CONTENT_SHA256 = \"%s\";\n", id.content_sha256.c_str());
        std::printf("inline constexpr std::int64_t DEMO_FILAS_VENTAS = %lld;\n",
                    static_cast<long long>(id.filas_ventas));
        std::printf("inline constexpr std::int64_t DEMO_FILAS_CLIENTES = %lld;\n",
                    static_cast<long long>(id.filas_clientes));
        std::printf("inline constexpr std::int64_t DEMO_FILAS_PRODUCTOS = %lld;\n",
                    static_cast<long long>(id.filas_productos));
        // Just the folder created here is deleted; one named by the caller stays with its
        // contents.
        if (argc == 2) std::filesystem::remove_all(carpeta);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", core::plataforma::describir(e).c_str());
        return 1;
    }
}
