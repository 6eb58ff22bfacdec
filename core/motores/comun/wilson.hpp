#pragma once
// Wilson score interval of a share of successes: the grow engine's
// conservative segment penetration and the adoption rates of its backtests
// use this one formula.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace core::motores::wilson {

// Two-sided 95% quantile of the standard normal distribution.
inline constexpr double Z_95 = 1.959963984540054;

struct IntervaloWilson {
    double inferior = 0.0;
    double superior = 0.0;
};

// Interval of `exitos` successes out of `total` trials. No trials give [0, 0];
// successes are clamped to 0..total; the bounds are kept within 0..1.
inline IntervaloWilson intervalo_wilson(std::int64_t exitos, std::int64_t total, double z = Z_95) {
    if (total <= 0) return {};
    const double n = static_cast<double>(total);
    const double k = static_cast<double>(std::max<std::int64_t>(0, std::min(exitos, total)));
    const double p = k / n;
    const double z2 = z * z;
    const double denominador = 1.0 + z2 / n;
    const double centro = p + z2 / (2.0 * n);
    const double margen = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n));
    return {std::max(0.0, (centro - margen) / denominador), std::min(1.0, (centro + margen) / denominador)};
}

// Lower bound of the interval (0.0 without trials).
inline double limite_inferior_wilson(std::int64_t exitos, std::int64_t total, double z = Z_95) {
    return intervalo_wilson(exitos, total, z).inferior;
}

}  // namespace core::motores::wilson
