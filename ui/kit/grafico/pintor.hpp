#pragma once
// Painters of the shared chart pieces, fed plain structs and the geometry of
// geometria.hpp. Each draws into a QPainter the caller owns (a widget's paint
// event, a PDF page).
#include "ui/kit/grafico/geometria.hpp"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ui::kit::grafico {

struct Serie {
    QString nombre;
    std::vector<std::optional<double>> valores;
    QColor color;
};

// Horizontal grid lines and their labels at the left of `area` for the
// ticks; `texto` writes a tick's value.
void pintar_eje_y(QPainter& p, const QRectF& area, const std::vector<double>& marcas,
                  const std::function<QString(double)>& texto, const QColor& rejilla, const QColor& color_texto);

// Category labels under `area`, centred on each slot; labels are elided to
// the slot's width.
void pintar_eje_x(QPainter& p, const QRectF& area, const std::vector<QString>& etiquetas, const QColor& color_texto);

void pintar_barras(QPainter& p, const std::vector<QRectF>& barras, const QColor& color, double radio = 2.0);

// A polyline broken where values are missing, with a dot per point.
void pintar_linea(QPainter& p, const std::vector<std::optional<QPointF>>& puntos, const QColor& color,
                  double grosor = 2.0, double radio_punto = 3.0);

// One row of colour squares with their names from `origen`; returns the
// height used.
double pintar_leyenda(QPainter& p, QPointF origen, const std::vector<Serie>& series, const QColor& color_texto);

}  // namespace ui::kit::grafico
