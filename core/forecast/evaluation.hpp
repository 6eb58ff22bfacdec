#pragma once
// Accuracy of frozen forecasts against the actual units of a closed month:
// observations of a month, evaluations of runs with their twelve metric rows,
// and the company's evaluations read back. Everything is insert-or-ignore, so
// repeating an operation writes nothing new.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/forecast/sales_reader.hpp"

namespace core::forecast::evaluation {

using Json = nlohmann::ordered_json;

inline constexpr const char* VERSION = "EVALUADOR_ORBEL_V1";
inline constexpr const char* NOTA = "Muestras separadas: empresa completa y SKU elegibles; no promediar porcentajes.";

// {"sku": {product id text: units}, "total": units} of the month `target`.
Json actuals(const SalesSnapshot& snapshot, const std::string& target);
std::int64_t register_observation(SQLite::Database& c, const SalesSnapshot& snapshot, const std::string& target,
                                  std::int64_t close_id);
// ErrorValor "Observacion inexistente" for an unknown observation.
std::int64_t score(SQLite::Database& c, std::int64_t run_id, std::int64_t observation_id);
void evaluate_closed(SQLite::Database& c, std::int64_t empresa_id, const std::string& target,
                     std::int64_t observation_id);
std::vector<Json> read_evaluations(SQLite::Database& c, std::int64_t empresa_id);

// JSON with sorted keys, ", " and ": " separators and non-ASCII escaped: the
// form of observation and evaluation payloads.
std::string json_ordenado(const Json& valor);

}  // namespace core::forecast::evaluation
