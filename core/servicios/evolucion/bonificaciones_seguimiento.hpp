#pragma once
// Observation of bonus sales: for every sale line classified as a possible or
// confirmed bonus, whether the same client bought for real within 30, 60 and
// 90 days after it, one record per horizon in `bonificaciones_evaluacion`.
//
// Both operations work on the caller's connection and commit nothing: they
// join the caller's open transaction (under a savepoint, so a failed call
// leaves nothing of itself), or run in one BEGIN IMMEDIATE transaction of
// their own when none is open.
#include <SQLiteCpp/Database.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core::servicios::bonificaciones_seguimiento_v1 {

inline constexpr std::string_view VERSION = "TORVANE_BONIFICACIONES_SEGUIMIENTO_V1";
inline constexpr std::array<int, 3> HORIZONTES{30, 60, 90};

struct ResultadoPreparacion {
    std::string version;
    std::int64_t bonificaciones = 0;           // bonus sales read
    std::int64_t evaluaciones_preparadas = 0;  // insert statements run, three per sale
};

struct ResultadoEvaluacion {
    std::optional<std::string> version;  // none when no cut could be established
    std::int64_t evaluadas = 0;
    std::int64_t con_venta_posterior = 0;
};

// Opens the observation records of the company's bonus sales (of one load
// when `carga_id` is given); existing records are left as they are. A bonus
// sale whose date is no day: ErrorValor, nothing of the call kept.
ResultadoPreparacion preparar_eventos(SQLite::Database& con, std::int64_t empresa_id = 1,
                                      std::optional<std::int64_t> carga_id = std::nullopt);

// Settles at most `limite` records still EN_OBSERVACION whose limit day is on
// or before the cut (default: the company's latest sale day), oldest limit first.
ResultadoEvaluacion evaluar_pendientes(SQLite::Database& con, std::int64_t empresa_id = 1,
                                       std::optional<std::string> corte = std::nullopt, std::int64_t limite = 5000);

}  // namespace core::servicios::bonificaciones_seguimiento_v1
