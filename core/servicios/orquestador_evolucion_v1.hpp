#pragma once
// Post-import analysis: what runs after a committed load, or at start-up to
// bring the engines up to the latest sales cut.
//
// PROVISIONAL: the engines and the before/after comparison are not installed
// yet. Both entry points analyse nothing and say so in `advertencias`; they
// write nothing to the database. The analysis module replaces this file.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace core::servicios::orquestador_evolucion_v1 {

inline constexpr const char* VERSION = "PROVISIONAL_SIN_MOTORES";

// Receives one progress text per phase; its errors never stop an analysis.
using Progreso = std::function<void(const std::string&)>;

// Analysis of one committed load. Returns the result record ("estado",
// "version", "carga_id", the before/after counters, "advertencias",
// "calidad_datos"); a failure is returned as "estado" "ERROR" with "error".
nlohmann::ordered_json analizar_carga_post_commit(std::int64_t empresa_id, std::int64_t carga_id,
                                                   const Progreso& progreso = {});

// Recalculation of the engines at the latest sales cut without a load. The
// record has no "carga_id"; errors are raised.
nlohmann::ordered_json recalcular_baseline(std::int64_t empresa_id = 1, const Progreso& progreso = {});

}  // namespace core::servicios::orquestador_evolucion_v1
