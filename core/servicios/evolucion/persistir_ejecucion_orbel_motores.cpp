// Run persistence with the engine chain it stores: the consolidated
// prioritisation, which runs every engine below it.
#include "core/motores/priorizar/priorizar_consolidado.hpp"
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"

namespace core::persistir_ejecucion_orbel {

namespace detalle {

MotorPriorizar motor_consolidado() {
    MotorPriorizar m = [](std::int64_t empresa, Fecha corte) {
        return core::motores::priorizar_consolidado::ejecutar_priorizar_consolidado(empresa, corte);
    };
    m.por_contexto = [](const core::motores::ContextoAnalisis& ctx) {
        return core::motores::priorizar_consolidado::ejecutar_priorizar_consolidado(ctx);
    };
    return m;
}

}  // namespace detalle

ResumenPersistencia persistir_ejecucion_orbel(std::int64_t empresa_id, std::optional<std::string> fecha_corte) {
    return detalle::persistir_ejecucion_orbel(empresa_id, std::move(fecha_corte), detalle::motor_consolidado());
}

}  // namespace core::persistir_ejecucion_orbel
