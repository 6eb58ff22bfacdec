// Stands in for orquestador_evolucion_v1_persistencia.cpp while the engines'
// run persistence is not part of the build (see CMakeLists.txt): an analysis
// that needs a new engine run fails with this message and is retried later.
#include "core/plataforma/errores.hpp"
#include "core/servicios/orquestador_evolucion_v1.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

PersistirEjecucion persistencia_predeterminada() {
    return [](std::int64_t, std::optional<std::string>) -> core::persistir_ejecucion_orbel::ResumenPersistencia {
        throw core::plataforma::ErrorEjecucion(
            "La persistencia de ejecuciones de los motores no está disponible en esta versión.");
    };
}

}  // namespace core::servicios::orquestador_evolucion_v1
