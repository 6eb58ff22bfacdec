/*
 * Answers each analysis request on the spot: one progress text goes out through avisar, then a
 * COMPLETADO result returns with the version and one warning.
 */
#include "core/servicios/orquestador_evolucion_v1.hpp"

namespace core::servicios::orquestador_evolucion_v1 {
namespace {

const char* const SIN_MOTORES =
    "El análisis comercial automático aún no está instalado en esta versión; no se recalculó ningún motor.";

// Calling an empty std::function throws, so a caller that passes no receiver is let off first.
void avisar(const Progreso& progreso, const std::string& mensaje) {
    if (!progreso) return;
    try {
        progreso(mensaje);
    } catch (...) {
        // A broken progress receiver never stops an analysis.
    }
}

}  // namespace

ResultadoAnalisis analizar_carga_post_commit(std::int64_t /*empresa_id*/, std::int64_t carga_id,
                                             const Progreso& progreso) {
    avisar(progreso, "Preparando análisis comercial de la carga…");
    ResultadoAnalisis r;
    r.estado = "COMPLETADO";
    r.version = VERSION;
    r.carga_id = carga_id;
    // The counters keep their zero defaults; this warning tells the reader that those zeros were
    // not computed.
    r.advertencias = {SIN_MOTORES};
    return r;
}

ResultadoAnalisis recalcular_baseline(std::int64_t /*empresa_id*/, const Progreso& progreso) {
    avisar(progreso, "Recalculando motores al último corte…");
    ResultadoAnalisis r;
    r.estado = "COMPLETADO";
    r.version = VERSION;
    r.advertencias = {SIN_MOTORES};
    return r;
}

}  // namespace core::servicios::orquestador_evolucion_v1
