// dorva-consola persistir [empresa_id]: runs every engine for one company (by
// default 1) at the date of its latest real sale and stores the run, then
// prints what was stored.
#include <cstdint>
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"

namespace {

int persistir(const consola::Argumentos& args) {
    if (args.size() > 1) {
        std::fprintf(stderr, "Uso: dorva-consola persistir [empresa_id]\n");
        return 2;
    }
    const auto empresa_id = args.empty() ? std::optional<std::int64_t>(1) : consola::leer_empresa_id(args[0]);
    if (!empresa_id) return 2;
    namespace p = core::persistir_ejecucion_orbel;
    // A run is written in the turn of the loads, as every analysis writes
    // one: never beside a load being stored or analysed. The store is
    // prepared and checked once the turn is held, as it stands then.
    const core::servicios::analisis_pendiente::TurnoCargas turno(
        [](const std::string& aviso) { core::plataforma::imprimir({aviso}, {.flush = true}); });
    (void)core::bootstrap_bd::asegurar_base_actual();
    p::mostrar_resultado(p::persistir_ejecucion_orbel(*empresa_id));
    return 0;
}

const consola::RegistroSubcomando registro{
    "persistir", "persistir [empresa_id]",
    "Ejecuta todos los motores de una empresa (por defecto la 1) y guarda la ejecución completa.", persistir};

}  // namespace
