#pragma once
// The company's sales calendar read on its own: for a screen below the
// results (the follow-up board) that shows a movement on the day it falls on
// among the sales, beside the day it was recorded.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/servicios/resultados/resultados.hpp"

namespace core::servicios::resultados_v1 {

// One read-only connection on the store (the application's when none is
// given), read in one go: the loads, the runs' cuts and the latest sale day.
CalendarioVentas leer_calendario_ventas(std::int64_t empresa_id,
                                        const std::optional<std::filesystem::path>& db_path = std::nullopt);

}  // namespace core::servicios::resultados_v1
