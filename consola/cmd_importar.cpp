// dorva-consola importar <archivo> <empresa>: imports one sales file as one
// load, with its printed steps, report and post-import analysis.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/importacion/importador_consola.hpp"

namespace {

// A test's hold between the commit and the analysis: with
// DORVA_PRUEBA_PAUSA_TRAS_CONFIRMAR naming a pair of named pipes (<ruta>
// and <ruta>.sigue), the import writes one line to the first once its load
// is committed, then reads the second until the test closes it.
void pausa_de_prueba() {
    const char* ruta = std::getenv("DORVA_PRUEBA_PAUSA_TRAS_CONFIRMAR");
    if (!ruta || !*ruta) return;
    core::importador::detalle::tras_confirmar = [aviso = std::string(ruta)] {
        if (const int fd = ::open(aviso.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
            const char linea[] = "confirmada\n";
            (void)!::write(fd, linea, sizeof linea - 1);
            ::close(fd);
        }
        if (const int fd = ::open((aviso + ".sigue").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            char c;
            while (::read(fd, &c, 1) > 0) {
            }
            ::close(fd);
        }
    };
}

int importar(const consola::Argumentos& args) {
    const char* USO = "Uso: dorva-consola importar <archivo> <empresa> [--leer campo=lectura ...]";
    std::vector<std::string> posicionales;
    core::calidad_datos_v3::LecturasCampo elecciones;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] != "--leer") {
                posicionales.push_back(args[i]);
                continue;
            }
            if (i + 1 == args.size()) {
                core::plataforma::imprimir(USO);
                return 2;
            }
            core::importador::leer_eleccion(args[++i], elecciones);
        }
    } catch (const std::exception& e) {
        core::plataforma::imprimir(e.what());
        core::plataforma::imprimir(USO);
        return 2;
    }
    if (posicionales.size() != 2) {
        core::plataforma::imprimir(USO);
        return 2;
    }
    pausa_de_prueba();
    // Three outcomes, three statuses (see IMPORTACION_*); the last line says which.
    try {
        return core::importador::importar_archivo(posicionales[0], posicionales[1], elecciones);
    } catch (const std::exception& e) {
        core::plataforma::imprimir("");
        core::plataforma::imprimir(core::importador::linea_sin_guardar(e));
        return core::importador::IMPORTACION_SIN_GUARDAR;
    }
}

const consola::RegistroSubcomando registro(
    "importar", "importar <archivo> <empresa> [--leer campo=lectura ...]",
    "Importa un archivo de ventas (.xlsx, .xlsm, .csv) como una carga. --leer elige la lectura de una columna: " +
        core::importador::lecturas_admitidas() +
        "; se rechaza la que contradicen cuatro de cada cinco pruebas de su columna o más. Una columna que admite "
        "dos lecturas sin que nada decida cuál, o con más pruebas de la otra lectura que unos pocos deslices, no "
        "guarda nada hasta elegirla con --leer.",
    importar);

}  // namespace
