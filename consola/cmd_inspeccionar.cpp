// dorva-consola inspeccionar <archivo>: the inspection report of a sales file.
#include "consola/subcomandos.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/imprimir.hpp"

namespace {

int inspeccionar(const consola::Argumentos& args) {
    if (args.size() != 1) {
        core::plataforma::imprimir("Uso: dorva-consola inspeccionar <archivo>");
        return 2;
    }
    const auto informacion = core::lector::inspeccionar_archivo(args[0]);
    core::lector::mostrar_inspeccion(informacion);
    // The mapping an import of this file would apply, with its competing columns.
    core::mapeador::mostrar_mapeo(core::mapeador::proponer_mapeo(informacion.columnas, &informacion.muestra));
    return 0;
}

const consola::RegistroSubcomando registro(
    "inspeccionar", "inspeccionar <archivo>",
    "Muestra encabezados, una muestra y el mapeo propuesto de un archivo de ventas (.xlsx, .xlsm, .csv).",
    inspeccionar);

}  // namespace
