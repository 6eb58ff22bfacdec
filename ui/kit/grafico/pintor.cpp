/*
 * Draws the axes, bars, lines and legend of a chart. Each function saves the painter's state
 * before it changes the pen, brush or hints and restores it at the end, so one piece does not leak
 * its style into the next. Text is measured with the painter's current font, which the caller must
 * set beforehand.
 */
#include "ui/kit/grafico/pintor.hpp"

#include <QFontMetricsF>
#include <QPainterPath>

namespace ui::kit::grafico {

void pintar_eje_y(QPainter& p, const QRectF& area, const std::vector<double>& marcas,
                  const std::function<QString(double)>& texto, const QColor& rejilla, const QColor& color_texto) {
    if (marcas.empty()) return;
    // The first and last ticks are the ends of the scale, so the list must run in ascending order
    // for the lowest to sit at the bottom; a single tick falls at mid-height.
    const Escala y{marcas.front(), marcas.back(), area.bottom(), area.top()};
    const QFontMetricsF fm(p.font());
    p.save();
    for (double m : marcas) {
        const double yy = y(m);
        p.setPen(QPen(rejilla, 1.0));
        p.drawLine(QPointF(area.left(), yy), QPointF(area.right(), yy));
        p.setPen(color_texto);
        const QString t = texto(m);
        // The box is as wide as its text and ends 6 units left of the area, so the caller must
        // leave that margin free.
        const QRectF caja(area.left() - 6 - fm.horizontalAdvance(t), yy - fm.height() / 2, fm.horizontalAdvance(t),
                          fm.height());
        p.drawText(caja, Qt::AlignRight | Qt::AlignVCenter, t);
    }
    p.restore();
}

void pintar_eje_x(QPainter& p, const QRectF& area, const std::vector<QString>& etiquetas, const QColor& color_texto) {
    if (etiquetas.empty()) return;
    const QFontMetricsF fm(p.font());
    // With 300 units and 6 labels each slot takes 50 and the first centre is at 25, while
    // `puntos_linea` puts the first of several points on the edge itself.
    const double slot = area.width() / static_cast<double>(etiquetas.size());
    p.save();
    p.setPen(color_texto);
    for (size_t i = 0; i < etiquetas.size(); ++i) {
        const QRectF caja(area.left() + slot * static_cast<double>(i), area.bottom() + 4, slot, fm.height());
        p.drawText(caja, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(etiquetas[i], Qt::ElideRight, slot));
    }
    p.restore();
}

void pintar_barras(QPainter& p, const std::vector<QRectF>& barras, const QColor& color, double radio) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const auto& r : barras)
        if (r.height() > 0 && r.width() > 0) p.drawRoundedRect(r, radio, radio);
    p.restore();
}

void pintar_linea(QPainter& p, const std::vector<std::optional<QPointF>>& puntos, const QColor& color, double grosor,
                  double radio_punto) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, grosor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath camino;
    bool abierto = false;
    for (const auto& pt : puntos) {
        // A gap ends the stroke: for A, B, empty, D the path joins A to B, and D is seen only
        // through its dot.
        if (!pt) {
            abierto = false;
            continue;
        }
        if (abierto)
            camino.lineTo(*pt);
        else
            camino.moveTo(*pt);
        abierto = true;
    }
    p.drawPath(camino);
    // Set only after the path is drawn: an earlier brush would fill the shape the polyline
    // encloses.
    p.setBrush(color);
    if (radio_punto > 0)
        for (const auto& pt : puntos)
            if (pt) p.drawEllipse(*pt, radio_punto, radio_punto);
    p.restore();
}

double pintar_leyenda(QPainter& p, QPointF origen, const std::vector<Serie>& series, const QColor& color_texto) {
    const QFontMetricsF fm(p.font());
    const double lado = fm.height() * 0.7;
    double x = origen.x();
    p.save();
    for (const auto& s : series) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.color);
        p.drawRect(QRectF(x, origen.y() + (fm.height() - lado) / 2, lado, lado));
        x += lado + 6;
        p.setPen(color_texto);
        // Drawing at a point places the baseline there, hence the ascent added to the row's top.
        p.drawText(QPointF(x, origen.y() + fm.ascent()), s.nombre);
        x += fm.horizontalAdvance(s.nombre) + 16;
    }
    p.restore();
    return fm.height();
}

}  // namespace ui::kit::grafico
