#pragma once
// Pure chart geometry shared by the painted charts: the linear scale of an
// axis and the points of a line. No painting here, so tests check the numbers.
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace ui::kit::grafico {

// Linear map of [d0, d1] onto [r0, r1]; a zero-width domain maps to the
// middle of the range. Computed as r0 + (v - d0) * (r1 - r0) / (d1 - d0), in
// that order, so a chart that used the same expression keeps its pixels.
struct Escala {
    double d0 = 0, d1 = 1, r0 = 0, r1 = 1;
    double operator()(double v) const;
};

// Points of a line across `area`: x evenly spaced from the left edge to the
// right one (a single value sits in the middle), y on [minimo, maximo] from
// the bottom up (from the values when not given). Missing values give no
// point (the returned vector keeps one optional per value).
std::vector<std::optional<QPointF>> puntos_linea(const std::vector<std::optional<double>>& valores, const QRectF& area,
                                                 std::optional<double> minimo = std::nullopt,
                                                 std::optional<double> maximo = std::nullopt);

}  // namespace ui::kit::grafico
