#pragma once
// Exploratory retrospective simulation of the monthly kernel over the months
// that end at a confirmed month. Writes nothing and reads only its arguments.
#include <string>

#include <nlohmann/json.hpp>

#include "core/forecast/sales_reader.hpp"

namespace core::forecast::historical_backtest {

inline constexpr const char* VERSION = "ORBEL_HISTORICO_EXPLORATORIO_1";

// The backtest result record, or {"disponible": false, "motivo": ...}.
// ErrorValor when a line lies after `end_month`.
nlohmann::ordered_json calcular(const SalesSnapshot& snapshot, const std::string& end_month, int total_months = 12);

}  // namespace core::forecast::historical_backtest
