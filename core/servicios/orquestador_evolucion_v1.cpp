#include "core/servicios/orquestador_evolucion_v1.hpp"

namespace core::servicios::orquestador_evolucion_v1 {
namespace {

const char* const SIN_MOTORES =
    "El análisis comercial automático aún no está instalado en esta versión; no se recalculó ningún motor.";

void avisar(const Progreso& progreso, const std::string& mensaje) {
    if (!progreso) return;
    try {
        progreso(mensaje);
    } catch (...) {
        // A broken progress receiver never stops an analysis.
    }
}

}  // namespace

nlohmann::ordered_json analizar_carga_post_commit(std::int64_t /*empresa_id*/, std::int64_t carga_id,
                                                   const Progreso& progreso) {
    avisar(progreso, "Preparando análisis comercial de la carga…");
    nlohmann::ordered_json r;
    r["estado"] = "COMPLETADO";
    r["version"] = VERSION;
    r["carga_id"] = carga_id;
    for (const char* clave : {"oportunidades_afectadas", "cubiertas", "mejoras_parciales", "siguen_pendientes",
                              "sin_cambio", "nuevas_alertas"}) {
        r[clave] = 0;
    }
    r["advertencias"] = nlohmann::ordered_json::array({SIN_MOTORES});
    r["calidad_datos"] = nlohmann::ordered_json::object();
    return r;
}

nlohmann::ordered_json recalcular_baseline(std::int64_t /*empresa_id*/, const Progreso& progreso) {
    avisar(progreso, "Recalculando motores al último corte…");
    nlohmann::ordered_json r;
    r["estado"] = "COMPLETADO";
    r["version"] = VERSION;
    r["advertencias"] = nlohmann::ordered_json::array({SIN_MOTORES});
    return r;
}

}  // namespace core::servicios::orquestador_evolucion_v1
