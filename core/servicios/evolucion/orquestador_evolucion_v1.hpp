#pragma once
// The post-import analysis: what runs after every committed load (bonus
// classification, a new engine run at the latest real-sale date, the
// before/after comparison of every opportunity key, the bonus observation,
// the load's evaluation and analysis record, and the automatic closure of the
// keys that evaluation reads as recovered),
// and the baseline recalculation that brings the engines up to the latest
// real sale when no load is waiting.
//
// The analysis of a load runs in three phases, each committed on a
// connection of its own: (1) the load marked PROCESANDO and its bonus lines
// classified and observed; (2) the engine run stored (or the one an earlier
// attempt recorded, reused) and recorded on the load's row; (3) in one
// transaction the margin diagnostic, the portfolio of the run, the
// comparison, the due bonus evaluations, COMPLETADO, the evaluation of every
// opportunity of the run before the load, whose rows and header are the
// load's one account (the comparison's are replaced), and last the closures
// of the keys it reads as recovered. A failure in phase 1 is raised with the
// row as it was; a failure in phase 2 or 3 marks the load ERROR and is
// returned as an "ERROR" record; a failure of the evaluation alone leaves the
// analysis COMPLETADO with the failure in `error_evaluacion` and on the
// header's `mensaje_error`, and closes no key.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

inline constexpr const char* VERSION = "TORVANE_ORQUESTADOR_EVOLUCION_V1_FASE2";
inline constexpr const char* MENSAJE_SIN_EVALUACION =
    "La carga y su análisis quedaron guardados, pero no se pudo evaluar la evolución de sus oportunidades:";

// Receives one progress text per phase; its errors never stop an analysis.
using Progreso = std::function<void(const std::string&)>;

// Stores one engine run of the company at the cut and returns its summary.
using PersistirEjecucion = std::function<core::persistir_ejecucion_orbel::ResumenPersistencia(
    std::int64_t empresa_id, std::optional<std::string> fecha_corte)>;

// The result of an analysis of a load ("COMPLETADO" or "ERROR" with `error`,
// "Tipo: mensaje"), or of a baseline recalculation (no `carga_id`).
struct ResultadoAnalisis {
    std::string estado;
    std::string version;
    std::optional<std::int64_t> carga_id;
    // Analysis of a load.
    std::optional<std::int64_t> ejecucion_antes_id;
    std::optional<std::int64_t> ejecucion_despues_id;
    std::optional<std::string> corte_antes;    // as stored on the run
    std::optional<std::string> corte_despues;  // YYYY-MM-DD
    nlohmann::ordered_json clasificacion_bonificaciones = nlohmann::ordered_json::object();
    nlohmann::ordered_json bonificaciones_preparadas = nlohmann::ordered_json::object();
    std::int64_t cierres_automaticos = 0;
    std::int64_t oportunidades_afectadas = 0;
    std::int64_t cubiertas = 0;
    std::int64_t mejoras_parciales = 0;
    std::int64_t empeoraron = 0;
    std::int64_t siguen_pendientes = 0;
    std::int64_t sin_cambio = 0;
    std::int64_t nuevas_alertas = 0;
    std::vector<std::pair<std::string, std::int64_t>> distribucion;
    // Baseline recalculation.
    std::optional<std::int64_t> ejecucion_id;
    std::optional<std::string> fecha_corte;
    std::int64_t bonificaciones = 0;
    std::int64_t clientes_historicos_excluidos = 0;
    // Both.
    nlohmann::ordered_json bonificaciones_evaluadas = nlohmann::ordered_json::object();
    std::vector<std::pair<std::string, std::int64_t>> cartera;  // portfolio state -> clients
    nlohmann::ordered_json diagnostico_margen = nlohmann::ordered_json::object();
    std::vector<std::string> advertencias;
    nlohmann::ordered_json calidad_datos = nlohmann::ordered_json::object();  // as stored at import
    std::string error;
    // The load's analysis completed but its per-opportunity evaluation failed ("Tipo: mensaje").
    std::string error_evaluacion;

    // One sentence about the cost quality of the load ("" when there is nothing to say).
    std::string resumen_calidad() const;
    // The record with the keys of its kind (load analysis, error or baseline), in order.
    nlohmann::ordered_json a_json() const;
};

// Analysis of one committed load through the engines' run persistence.
ResultadoAnalisis analizar_carga_post_commit(std::int64_t empresa_id, std::int64_t carga_id,
                                             const Progreso& progreso = {});

// Recalculation of the engines at the latest real-sale date without a load;
// errors are raised.
ResultadoAnalisis recalcular_baseline(std::int64_t empresa_id = 1, const Progreso& progreso = {});

// The same entries with the step that stores the engine run given.
ResultadoAnalisis analizar_carga_post_commit(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                             const PersistirEjecucion& persistir);
ResultadoAnalisis recalcular_baseline(std::int64_t empresa_id, const Progreso& progreso,
                                      const PersistirEjecucion& persistir);

// The company of a committed load, read-only; an unknown load: ErrorValor
// "No existe la carga <id>.".
std::int64_t empresa_de_carga(std::int64_t carga_id);

// The engines' own run persistence.
PersistirEjecucion persistencia_predeterminada();

}  // namespace core::servicios::orquestador_evolucion_v1
