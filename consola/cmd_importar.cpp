// dorva-consola importar <archivo> <empresa>: imports one sales file as one
// load, with its printed steps, report and post-import analysis.
#include "consola/subcomandos.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/importacion/importador_consola.hpp"

namespace {

int importar(const consola::Argumentos& args) {
    if (args.size() != 2) {
        core::plataforma::imprimir("Uso: dorva-consola importar <archivo> <empresa>");
        return 2;
    }
    // Three outcomes, three statuses (see IMPORTACION_*); the last line says which.
    try {
        return core::importador::importar_archivo(args[0], args[1]);
    } catch (const std::exception& e) {
        core::plataforma::imprimir("");
        core::plataforma::imprimir(core::importador::linea_sin_guardar(e));
        return core::importador::IMPORTACION_SIN_GUARDAR;
    }
}

const consola::RegistroSubcomando registro("importar", "importar <archivo> <empresa>",
                                           "Importa un archivo de ventas (.xlsx, .xlsm, .csv) como una carga.",
                                           importar);

}  // namespace
