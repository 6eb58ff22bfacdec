// dorva-consola detalle <cliente> [senal] [empresa_id]: the economic detail
// of one client signal (margin, price or adjustment erosion) at the cut of the
// company's latest stored run. The client is an id or a name to search.
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/servicios/tablero/detalle_economico_orbel.hpp"

namespace {

int ejecutar(const consola::Argumentos& args) {
    if (args.empty() || args.size() > 3) {
        std::fputs("Uso: dorva-consola detalle <cliente> [senal] [empresa_id]\n", stderr);
        return 2;
    }
    std::int64_t empresa_id = 1;
    if (args.size() == 3) {
        const auto valor = consola::leer_empresa_id(args[2]);
        if (!valor) return 2;
        empresa_id = *valor;
    }
    core::servicios::detalle_economico_orbel::mostrar(args[0], args.size() >= 2 ? args[1] : std::string(), empresa_id);
    return 0;
}

const consola::RegistroSubcomando registro{
    "detalle", "detalle <cliente> [senal] [empresa_id]",
    "Explica en dinero y unidades una señal de margen, precio o ajustes de un cliente.", ejecutar};

}  // namespace
