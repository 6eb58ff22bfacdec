// dorva-consola comparar <ejecucion_anterior> <ejecucion_actual>: the
// client-by-client comparison of two stored runs of one company.
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/servicios/evolucion/comparar_clientes_orbel.hpp"
#include "core/plataforma/formato.hpp"

namespace {

// Reads two run numbers, has the service compare them and prints the result.
int ejecutar(const consola::Argumentos& args) {
    if (args.size() != 2) {
        std::fputs("Uso: dorva-consola comparar <ejecucion_anterior> <ejecucion_actual>\n", stderr);
        return 2;
    }
    const auto anterior = core::plataforma::entero_desde_texto(args[0]);
    const auto actual = core::plataforma::entero_desde_texto(args[1]);
    // Both numbers are tested together and both texts are shown, so the user sees the wrong one
    // whichever it is.
    if (!anterior || !actual) {
        std::fprintf(stderr, "Los identificadores de ejecución deben ser números enteros: %s %s\n", args[0].c_str(),
                     args[1].c_str());
        return 2;
    }
    namespace cc = core::comparar_clientes_orbel;
    // The service takes the current run first, the reverse of the order typed: "comparar 4 7"
    // calls it with 7 and then 4. Swapping them would turn the comparison round.
    cc::mostrar_resultado(cc::ejecutar_comparacion_clientes(*actual, *anterior));
    return 0;
}

const consola::RegistroSubcomando registro{"comparar", "comparar <ejecucion_anterior> <ejecucion_actual>",
                                           "Compara cliente por cliente las prioridades de dos ejecuciones guardadas.",
                                           ejecutar};

}  // namespace
