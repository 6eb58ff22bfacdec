// dorva-consola inspeccionar <archivo>: the inspection report of a sales file.
#include "consola/subcomandos.hpp"
#include "core/entrada/lector.hpp"
#include "core/plataforma/imprimir.hpp"

namespace {

int inspeccionar(const consola::Argumentos& args) {
    if (args.size() != 1) {
        core::plataforma::imprimir("Uso: dorva-consola inspeccionar <archivo>");
        return 2;
    }
    core::lector::mostrar_inspeccion(core::lector::inspeccionar_archivo(args[0]));
    return 0;
}

const consola::RegistroSubcomando registro(
    "inspeccionar", "inspeccionar <archivo>",
    "Muestra encabezados y una muestra de un archivo de ventas (.xlsx, .xlsm, .csv).", inspeccionar);

}  // namespace
