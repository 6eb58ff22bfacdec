#pragma once
// Descriptive purchase-cycle evidence per client and product before a target
// month. It never changes the forecast units.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/forecast/sales_reader.hpp"

namespace core::forecast::client_evidence {

inline constexpr const char* NOTA = "Patron historico; no garantiza ni predice una compra confirmada.";

// One record per (product, client) pair with at least three purchase days in
// the months before `target`, ordered by product then client. ErrorValor for
// a `target` that is not a "YYYY-MM" month.
std::vector<nlohmann::ordered_json> get_signals(const SalesSnapshot& snapshot, const std::string& target);

}  // namespace core::forecast::client_evidence
