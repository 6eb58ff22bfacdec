#pragma once
// Post-import analysis: what runs after a committed load, or at start-up to
// bring the engines up to the latest sales cut.
//
// PROVISIONAL: the engines and the before/after comparison are not installed
// yet. Both entry points analyse nothing and say so in `advertencias`; they
// write nothing to the database. The analysis module replaces this file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace core::servicios::orquestador_evolucion_v1 {

inline constexpr const char* VERSION = "PROVISIONAL_SIN_MOTORES";

// Receives one progress text per phase; its errors never stop an analysis.
using Progreso = std::function<void(const std::string&)>;

// The result of an analysis: "COMPLETADO" with the before/after counters,
// or "ERROR" with `error` ("Tipo: mensaje").
struct ResultadoAnalisis {
    std::string estado;
    std::string version;
    std::optional<std::int64_t> carga_id;  // none for a recalculation without a load
    std::int64_t oportunidades_afectadas = 0;
    std::int64_t cubiertas = 0;
    std::int64_t mejoras_parciales = 0;
    std::int64_t siguen_pendientes = 0;
    std::int64_t sin_cambio = 0;
    std::int64_t nuevas_alertas = 0;
    std::vector<std::string> advertencias;
    // One sentence about the cost quality of the load ("" when there is nothing to say).
    std::string resumen_calidad;
    std::string error;
};

// Analysis of one committed load; a failure is returned as "ERROR".
ResultadoAnalisis analizar_carga_post_commit(std::int64_t empresa_id, std::int64_t carga_id,
                                             const Progreso& progreso = {});

// Recalculation of the engines at the latest sales cut without a load (no
// `carga_id`); errors are raised.
ResultadoAnalisis recalcular_baseline(std::int64_t empresa_id = 1, const Progreso& progreso = {});

}  // namespace core::servicios::orquestador_evolucion_v1
