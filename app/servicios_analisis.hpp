#pragma once
// The services of the window's commercial analysis: the post-import analysis
// of one load, the recalculation at the latest sales cut, and the start-up
// check of what is pending. Each is a replaceable function so that tests run
// the flow without engines; `predeterminados()` gives the program's own.
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace app {

using core::servicios::analisis_pendiente::EstadoAnalisis;
using core::servicios::orquestador_evolucion_v1::ResultadoAnalisis;
using Progreso = std::function<void(const std::string&)>;

struct ServiciosAnalisis {
    // Run on the worker thread.
    std::function<ResultadoAnalisis(std::int64_t empresa_id, std::int64_t carga_id, const Progreso&)>
        analizar_carga_post_commit;
    std::function<ResultadoAnalisis(std::int64_t empresa_id, const Progreso&)> recalcular_baseline;
    // Loads whose analysis is pending and the latest sale against the last cut.
    std::function<EstadoAnalisis(std::int64_t empresa_id)> leer_estado_analisis;

    static ServiciosAnalisis predeterminados();
};

}  // namespace app
