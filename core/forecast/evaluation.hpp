#pragma once
// Accuracy of frozen forecasts against the actual units of a closed month:
// observations of a month, evaluations of runs with their twelve metric rows,
// and the company's evaluations read back. Everything is insert-or-ignore, so
// repeating an operation writes nothing new.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <set>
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
// Scores every run of `target` against the observation; with `ajenos`, but
// the runs that stand on one of those closures (another store's).
void evaluate_closed(SQLite::Database& c, std::int64_t empresa_id, const std::string& target,
                     std::int64_t observation_id, const std::set<std::int64_t>* ajenos = nullptr);
// The company's evaluations, newest first; with `ajenos`, but those whose run
// or observation stands on one of those closures.
std::vector<Json> read_evaluations(SQLite::Database& c, std::int64_t empresa_id,
                                   const std::set<std::int64_t>* ajenos = nullptr);

// JSON with sorted keys, ", " and ": " separators and non-ASCII escaped: the
// form of observation and evaluation payloads.
std::string json_ordenado(const Json& valor);

}  // namespace core::forecast::evaluation
