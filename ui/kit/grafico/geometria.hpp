#pragma once
// Pure chart geometry shared by the painted charts: scales, axis ticks, bar
// rectangles and line points. No painting here, so tests check the numbers.
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace ui::kit::grafico {

// Linear map of [d0, d1] onto [r0, r1]; a zero-width domain maps to the
// middle of the range.
struct Escala {
    double d0 = 0, d1 = 1, r0 = 0, r1 = 1;
    double operator()(double v) const;
};

// Round tick values covering [minimo, maximo] with about `cuantas` steps
// (steps of 1, 2, 2.5 or 5 times a power of ten); the first tick is <= minimo
// and the last >= maximo. Empty for non-finite input.
std::vector<double> marcas_eje(double minimo, double maximo, int cuantas = 5);

// Vertical bars for `valores` inside `area`, `hueco` (0..1) of each slot left
// empty; heights on a scale from min(0, min) to max(0, max) so that negative
// values hang below the zero line. Missing values give empty rectangles.
std::vector<QRectF> rectangulos_barras(const std::vector<std::optional<double>>& valores, const QRectF& area,
                                       double hueco = 0.3);

// Horizontal bars: one row per value, widths from zero to the maximum |value|.
std::vector<QRectF> rectangulos_barras_horizontales(const std::vector<double>& valores, const QRectF& area,
                                                    double hueco = 0.3);

// Points of a line across `area`, x evenly spaced, y on [minimo, maximo]
// (from the values when not given). Missing values give no point (the
// returned vector keeps one optional per value).
std::vector<std::optional<QPointF>> puntos_linea(const std::vector<std::optional<double>>& valores, const QRectF& area,
                                                 std::optional<double> minimo = std::nullopt,
                                                 std::optional<double> maximo = std::nullopt);

}  // namespace ui::kit::grafico
