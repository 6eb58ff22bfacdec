// dorva-consola inspeccionar <archivo>: the inspection report of a sales file.
#include "consola/subcomandos.hpp"
#include "core/entrada/lecturas_empresa.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/entrada/normalizador.hpp"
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
    const auto propuestas = core::mapeador::proponer_mapeo(informacion.columnas, &informacion.muestra);
    core::mapeador::mostrar_mapeo(propuestas);
    // How an import would read the whole file (with the company's kept
    // readings), said before anything is stored, with the columns whose
    // reading `importar` needs chosen with --leer.
    namespace normalizador = core::normalizador;
    core::calidad_datos_v3::Antecedentes antecedentes;
    antecedentes.empresa = core::lecturas_empresa::leer_de_la_base();
    core::calidad_datos_v3::Convenciones lecturas;
    const auto normalizado =
        normalizador::normalizar_dataframe(core::lector::leer_datos(args[0]), propuestas, &antecedentes, &lecturas);
    // Nothing is stored here: the notices say what an import would read.
    for (const auto& aviso : normalizador::avisos_lectura(normalizado, lecturas, normalizador::Oferta::consola,
                                                          normalizador::Tiempo::condicional))
        core::plataforma::imprimir("AVISO | " + aviso);
    if (const auto por_elegir = normalizador::lecturas_por_elegir(lecturas); !por_elegir.empty()) {
        std::string t = normalizador::rechazo_por_elegir(por_elegir);
        t[0] = 'L';  // "la columna …" opens the sentence
        core::plataforma::imprimir("AVISO | " + t);
    }
    return 0;
}

const consola::RegistroSubcomando registro(
    "inspeccionar", "inspeccionar <archivo>",
    "Muestra encabezados, una muestra, el mapeo propuesto y cómo se leerían las columnas de un archivo de ventas "
    "(.xlsx, .xlsm, .csv).",
    inspeccionar);

}  // namespace
