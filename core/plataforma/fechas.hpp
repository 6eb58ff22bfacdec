#pragma once
// Calendar dates without time of day: days since 1970-01-01 on the proleptic
// Gregorian calendar, built on std::chrono::year_month_day.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core::plataforma {

struct Fecha {
    std::int32_t dias = 0;  // days since 1970-01-01

    constexpr Fecha() = default;
    constexpr explicit Fecha(std::int32_t d) : dias(d) {}
    constexpr Fecha(int anio, unsigned mes, unsigned dia)
        : dias(static_cast<std::int32_t>(
              std::chrono::sys_days(std::chrono::year_month_day{std::chrono::year{anio}, std::chrono::month{mes},
                                                                std::chrono::day{dia}})
                  .time_since_epoch()
                  .count())) {}

    constexpr std::chrono::year_month_day ymd() const {
        return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{dias}}};
    }
    constexpr int anio() const { return int(ymd().year()); }
    constexpr unsigned mes() const { return unsigned(ymd().month()); }
    constexpr unsigned dia() const { return unsigned(ymd().day()); }

    constexpr auto operator<=>(const Fecha&) const = default;
    constexpr Fecha operator+(std::int32_t n) const { return Fecha(dias + n); }
    constexpr Fecha operator-(std::int32_t n) const { return Fecha(dias - n); }
    constexpr std::int32_t operator-(const Fecha& o) const { return dias - o.dias; }
};

}  // namespace core::plataforma
