#include "app/servicios_analisis.hpp"

namespace app {

ServiciosAnalisis ServiciosAnalisis::predeterminados() {
    namespace orq = core::servicios::orquestador_evolucion_v1;
    ServiciosAnalisis s;
    s.analizar_carga_post_commit = [](std::int64_t empresa, std::int64_t carga, const Progreso& p) {
        // Earlier loads still waiting are finished first, in order; a load
        // another process analysed meanwhile is not analysed again.
        return orq::analizar_si_pendiente(empresa, carga, p);
    };
    s.recalcular_baseline = [](std::int64_t empresa, const Progreso& p) {
        return orq::recalcular_baseline(empresa, p);
    };
    s.leer_estado_analisis = [](std::int64_t empresa) {
        return core::servicios::analisis_pendiente::leer_estado_analisis(empresa);
    };
    return s;
}

}  // namespace app
