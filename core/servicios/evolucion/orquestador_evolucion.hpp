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

#include "core/plataforma/fechas.hpp"
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

inline constexpr const char* VERSION = "TORVANE_ORQUESTADOR_EVOLUCION_V1_FASE2";
inline constexpr const char* ESTADO_SIN_DATOS = "SIN_DATOS";
inline constexpr const char* MENSAJE_SIN_EVALUACION =
    "La carga y su análisis quedaron guardados, pero no se pudo evaluar la evolución de sus oportunidades:";

// Receives one progress text per phase; its errors never stop an analysis.
using Progreso = std::function<void(const std::string&)>;

// Stores one engine run of the company at the cut and returns its summary.
using PersistirEjecucion = std::function<core::persistir_ejecucion_orbel::ResumenPersistencia(
    std::int64_t empresa_id, std::optional<std::string> fecha_corte)>;

// The result of an analysis of a load ("COMPLETADO"; "ERROR" with `error`,
// "Tipo: mensaje"; "SIN_DATOS" with `error`, the Spanish reason why the
// stored lines cannot feed the engines; "PENDIENTE" when an earlier load
// could not be finished first, named in `carga_pendiente`, with why in
// `error` (see `texto_espera`)), or of a baseline
// recalculation (no `carga_id`).
struct ResultadoAnalisis {
    std::string estado;
    std::string version;
    std::optional<std::int64_t> carga_id;
    // Analysis of a load.
    std::optional<std::int64_t> ejecucion_antes_id;
    std::optional<std::int64_t> ejecucion_despues_id;
    // The cuts of the runs before and after the load (none before a first load).
    std::optional<core::plataforma::Fecha> corte_antes;
    std::optional<core::plataforma::Fecha> corte_despues;
    nlohmann::ordered_json clasificacion_bonificaciones = nlohmann::ordered_json::object();
    nlohmann::ordered_json bonificaciones_preparadas = nlohmann::ordered_json::object();
    std::int64_t cierres_automaticos = 0;
    // The cases the load evaluated (those of the run before it) and, of them,
    // the ones the load touched.
    std::int64_t oportunidades_base = 0;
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
    std::optional<core::plataforma::Fecha> fecha_corte;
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
    // The earlier load this one waits for, and the earlier loads finished first, ascending.
    std::optional<std::int64_t> carga_pendiente;
    std::vector<std::int64_t> cargas_anteriores;
    // `analizar_si_pendiente` found the load's analysis ended already (by
    // another process): `estado` is the stored one, and nothing ran.
    bool analizada_por_otro = false;

    // One sentence about the cost quality of the load ("" when there is nothing to say).
    std::string resumen_calidad() const;
    // The record with the keys of its kind (load analysis, error or baseline),
    // in order; the cuts as "YYYY-MM-DD".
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

// ---- loads analysed in order ----------------------------------------------
// The analysis of a load runs on top of the run of the load before it: every
// earlier load still waiting is finished first, in id order.

struct CargasAnteriores {
    // Earlier loads whose analysis ended here (completed, or recorded as
    // without data to analyse), ascending.
    std::vector<std::int64_t> terminadas;
    // The first earlier load that could not be finished, and why (in Spanish).
    std::optional<std::int64_t> pendiente;
    std::string motivo;
};

// Analyses, in id order, every load still waiting (PENDIENTE, ERROR, or
// PROCESANDO with no analysis running) with an id below `antes_de` (all of
// them without it), stopping at the first that does not end: one left
// PROCESANDO by a running analysis, or one whose analysis fails again.
// `progreso` hears "Terminando el análisis pendiente de la carga N…", the
// steps, then "Análisis pendiente de la carga N terminado." (or the reason
// it has no analysis). A failed analysis is told in the answer; a list of
// waiting loads that cannot be read is raised, never taken for an empty one.
CargasAnteriores terminar_cargas_anteriores(std::optional<std::int64_t> antes_de, const Progreso& progreso,
                                            const PersistirEjecucion& persistir);

// The rule of every road that commits a load (the window's and the
// console's): loads still waiting for their analysis are finished first, in
// order, on the store as they left it, so that the new load's analysis
// follows theirs. Called before the commit: with loads waiting, the store's
// full check (the analyses write) and `terminar_cargas_anteriores` for all of
// them; nothing at all (not even the check) when none waits. A failed check,
// or a list of waiting loads that cannot be read, raises: nothing is
// committed then.
CargasAnteriores terminar_antes_de_cargar(const Progreso& progreso = {});

// The analysis of a load committed after `terminar_antes_de_cargar` gave
// `anteriores`: "PENDIENTE" naming the earlier load that was left waiting
// (tried once already), else `analizar_en_orden`.
ResultadoAnalisis analizar_tras_cargar(std::int64_t empresa_id, std::int64_t carga_id,
                                       const CargasAnteriores& anteriores, const Progreso& progreso = {});

// The text of a load left waiting for the earlier load `pendiente`.
std::string texto_espera(std::int64_t pendiente, const std::string& motivo);

// `terminar_cargas_anteriores` below `carga_id`, then the load's own analysis;
// when an earlier load is left waiting, the load is not touched (its row
// stays as it is) and the result is "PENDIENTE" naming it. Raises what the
// load's own analysis raises, and the error of a list of waiting loads that
// cannot be read (the load is then not touched either).
ResultadoAnalisis analizar_en_orden(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso = {});
ResultadoAnalisis analizar_en_orden(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                    const PersistirEjecucion& persistir);

// The analysis a process owes for a load it committed, or found waiting:
// in the turn (see `analisis_pendiente::TurnoCargas`), a load whose analysis
// another process ended meanwhile (COMPLETADO, SIN_DATOS) is not analysed
// again, and the answer says so (`analizada_por_otro`); any other is
// `analizar_en_orden`.
ResultadoAnalisis analizar_si_pendiente(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso = {});
ResultadoAnalisis analizar_si_pendiente(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                        const PersistirEjecucion& persistir);

// The company of a committed load, read-only; an unknown load: ErrorValor
// "No existe la carga <id>.".
std::int64_t empresa_de_carga(std::int64_t carga_id);

// The engines' own run persistence.
PersistirEjecucion persistencia_predeterminada();

}  // namespace core::servicios::orquestador_evolucion_v1
