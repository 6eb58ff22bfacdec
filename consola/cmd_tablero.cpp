// dorva-consola tablero [empresa_id]: the dashboard of the company's latest
// stored run, with the detail of its first-ranked client.
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/servicios/tablero/dashboard_orbel.hpp"

namespace {

int ejecutar(const consola::Argumentos& args) {
    if (args.size() > 1) {
        std::fputs("Uso: dorva-consola tablero [empresa_id]\n", stderr);
        return 2;
    }
    std::int64_t empresa_id = 1;
    if (args.size() == 1) {
        const auto valor = consola::leer_empresa_id(args[0]);
        if (!valor) return 2;
        empresa_id = *valor;
    }
    namespace d = core::servicios::dashboard_orbel;
    d::mostrar_resultado(d::obtener_dashboard_orbel(empresa_id));
    return 0;
}

const consola::RegistroSubcomando registro{
    "tablero", "tablero [empresa_id]",
    "Muestra el tablero de la última ejecución guardada: clientes priorizados, cambios y validación.", ejecutar};

}  // namespace
