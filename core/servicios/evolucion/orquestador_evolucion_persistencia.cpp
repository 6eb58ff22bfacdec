// The engines' run persistence as the post-import analysis calls it.
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

PersistirEjecucion persistencia_predeterminada() {
    return [](std::int64_t empresa_id, std::optional<std::string> fecha_corte) {
        return core::persistir_ejecucion_orbel::persistir_ejecucion_orbel(empresa_id, std::move(fecha_corte));
    };
}

}  // namespace core::servicios::orquestador_evolucion_v1
