// dorva-consola importar <archivo> <empresa>: imports one sales file as one
// load, with its printed steps, report and post-import analysis.
#include "consola/subcomandos.hpp"
#include "core/importador.hpp"
#include "core/plataforma/imprimir.hpp"

namespace {

int importar(const consola::Argumentos& args) {
    if (args.size() != 2) {
        core::plataforma::imprimir("Uso: dorva-consola importar <archivo> <empresa>");
        return 2;
    }
    core::importador::importar_archivo(args[0], args[1]);
    return 0;
}

const consola::RegistroSubcomando registro("importar", "importar <archivo> <empresa>",
                                           "Importa un archivo de ventas (.xlsx, .xlsm, .csv) como una carga.",
                                           importar);

}  // namespace
