#include "ui/kit/grafico/geometria.hpp"

#include <algorithm>
#include <cmath>

namespace ui::kit::grafico {

double Escala::operator()(double v) const {
    if (d1 == d0) return (r0 + r1) / 2.0;
    return r0 + (v - d0) * (r1 - r0) / (d1 - d0);
}

std::vector<double> marcas_eje(double minimo, double maximo, int cuantas) {
    if (!std::isfinite(minimo) || !std::isfinite(maximo) || cuantas < 1) return {};
    if (minimo > maximo) std::swap(minimo, maximo);
    if (minimo == maximo) {
        if (minimo == 0) return {0.0, 1.0};
        const double margen = std::abs(minimo) * 0.1;
        minimo -= margen;
        maximo += margen;
    }
    const double bruto = (maximo - minimo) / cuantas;
    const double potencia = std::pow(10.0, std::floor(std::log10(bruto)));
    double paso = potencia * 10;
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (f * potencia >= bruto) {
            paso = f * potencia;
            break;
        }
    }
    const double inicio = std::floor(minimo / paso) * paso;
    std::vector<double> marcas;
    for (int i = 0; i < 1000; ++i) {
        double v = inicio + i * paso;
        if (std::abs(v) < paso * 1e-9) v = 0.0;
        marcas.push_back(v);
        if (v >= maximo - paso * 1e-9) break;
    }
    return marcas;
}

std::vector<QRectF> rectangulos_barras(const std::vector<std::optional<double>>& valores, const QRectF& area,
                                       double hueco) {
    std::vector<QRectF> r;
    if (valores.empty()) return r;
    double lo = 0, hi = 0;
    for (const auto& v : valores)
        if (v && std::isfinite(*v)) {
            lo = std::min(lo, *v);
            hi = std::max(hi, *v);
        }
    const Escala y{lo, hi, area.bottom(), area.top()};
    const double ancho_slot = area.width() / static_cast<double>(valores.size());
    const double ancho = ancho_slot * (1.0 - std::clamp(hueco, 0.0, 0.95));
    const double cero = (hi == lo) ? area.bottom() : y(0.0);
    for (size_t i = 0; i < valores.size(); ++i) {
        const double x = area.left() + ancho_slot * static_cast<double>(i) + (ancho_slot - ancho) / 2.0;
        if (!valores[i] || !std::isfinite(*valores[i]) || hi == lo) {
            r.emplace_back(x, cero, ancho, 0.0);
            continue;
        }
        const double tope = y(*valores[i]);
        r.emplace_back(x, std::min(tope, cero), ancho, std::abs(cero - tope));
    }
    return r;
}

std::vector<QRectF> rectangulos_barras_horizontales(const std::vector<double>& valores, const QRectF& area,
                                                    double hueco) {
    std::vector<QRectF> r;
    if (valores.empty()) return r;
    double maximo = 0;
    for (double v : valores)
        if (std::isfinite(v)) maximo = std::max(maximo, std::abs(v));
    const double alto_slot = area.height() / static_cast<double>(valores.size());
    const double alto = alto_slot * (1.0 - std::clamp(hueco, 0.0, 0.95));
    for (size_t i = 0; i < valores.size(); ++i) {
        const double y = area.top() + alto_slot * static_cast<double>(i) + (alto_slot - alto) / 2.0;
        const double w = (maximo > 0 && std::isfinite(valores[i])) ? area.width() * std::abs(valores[i]) / maximo : 0.0;
        r.emplace_back(area.left(), y, w, alto);
    }
    return r;
}

std::vector<std::optional<QPointF>> puntos_linea(const std::vector<std::optional<double>>& valores, const QRectF& area,
                                                 std::optional<double> minimo, std::optional<double> maximo) {
    std::vector<std::optional<QPointF>> puntos(valores.size());
    if (valores.empty()) return puntos;
    double lo = minimo.value_or(INFINITY), hi = maximo.value_or(-INFINITY);
    if (!minimo || !maximo)
        for (const auto& v : valores)
            if (v && std::isfinite(*v)) {
                if (!minimo) lo = std::min(lo, *v);
                if (!maximo) hi = std::max(hi, *v);
            }
    if (!std::isfinite(lo) || !std::isfinite(hi)) return puntos;
    const Escala y{lo, hi, area.bottom(), area.top()};
    const double paso = valores.size() > 1 ? area.width() / static_cast<double>(valores.size() - 1) : 0.0;
    for (size_t i = 0; i < valores.size(); ++i) {
        if (!valores[i] || !std::isfinite(*valores[i])) continue;
        const double x = valores.size() > 1 ? area.left() + paso * static_cast<double>(i) : area.center().x();
        puntos[i] = QPointF(x, y(*valores[i]));
    }
    return puntos;
}

}  // namespace ui::kit::grafico
