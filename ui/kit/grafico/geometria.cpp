/*
 * Turns a row of optional values into points inside a rectangle, with one linear scale per axis;
 * slots without a usable value stay empty, so indexes still match the input.
 */
#include "ui/kit/grafico/geometria.hpp"

#include <algorithm>
#include <cmath>

namespace ui::kit::grafico {

double Escala::operator()(double v) const {
    if (d1 == d0) return (r0 + r1) / 2.0;
    return r0 + (v - d0) * (r1 - r0) / (d1 - d0);
}

std::vector<std::optional<QPointF>> puntos_linea(const std::vector<std::optional<double>>& valores, const QRectF& area,
                                                 std::optional<double> minimo, std::optional<double> maximo) {
    std::vector<std::optional<QPointF>> puntos(valores.size());
    if (valores.empty()) return puntos;
    // A bound that is not given starts at the infinity its search moves away from; with no finite
    // value it stays infinite and no point is returned.
    double lo = minimo.value_or(INFINITY), hi = maximo.value_or(-INFINITY);
    if (!minimo || !maximo)
        for (const auto& v : valores)
            if (v && std::isfinite(*v)) {
                if (!minimo) lo = std::min(lo, *v);
                if (!maximo) hi = std::max(hi, *v);
            }
    if (!std::isfinite(lo) || !std::isfinite(hi)) return puntos;
    // The bottom comes first because y grows downwards: on 0 to 10 over an area from top 0 to
    // bottom 100, the value 2 lands at 80.
    const Escala y{lo, hi, area.bottom(), area.top()};
    const Escala x{0.0, static_cast<double>(valores.size() - 1), area.left(), area.right()};
    for (size_t i = 0; i < valores.size(); ++i) {
        if (!valores[i] || !std::isfinite(*valores[i])) continue;
        puntos[i] = QPointF(valores.size() > 1 ? x(static_cast<double>(i)) : area.center().x(), y(*valores[i]));
    }
    return puntos;
}

}  // namespace ui::kit::grafico
