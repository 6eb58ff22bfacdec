/*
 * Turns the row data of the two painted charts into rectangles, label texts and scales, without
 * painting anything itself. Each chart function works only from its rows and the width and height
 * it is given, so a resize needs a new call. Empty input returns early: the incidence chart keeps
 * just its legend position, the load chart a message. The last function insets a paint rectangle
 * by the same margin on all four sides.
 */
#include "ui/resultados/resultados_operacion_geometria.hpp"

#include <QList>

#include <algorithm>
#include <cmath>

#include "core/plataforma/formato.hpp"
#include "ui/kit/grafico/geometria.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::resultados::resultados_operacion_v1 {

GeometriaIncidencias geometria_incidencias(const std::vector<DatoIncidencia>& rows, double w, double h) {
    GeometriaIncidencias g;
    g.leyenda = QPointF(4, h - 4);
    if (rows.empty()) return g;
    const double n = static_cast<double>(rows.size());
    // Rows share the height left after 10 above and 23 below, but never go under 29. Six rows
    // therefore need h of at least 207 to stay clear of the bottom strip.
    g.rh = std::max(29.0, (h - 10.0 - 23.0) / n);
    g.labelw = std::min(180.0, 0.36 * w);
    g.barleft = g.labelw + 5.0;
    g.barright = w - 105.0;
    g.bw = std::max(70.0, g.barright - g.barleft);
    // Starting at 1 keeps the scale finite when every count is zero.
    std::int64_t mx = 1;
    for (const auto& r : rows) mx = std::max(mx, r.gestionadas);
    g.scale = g.bw / static_cast<double>(mx);
    const double alto = std::max(8.0, g.rh - 16.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        const double y = 10.0 + static_cast<double>(i) * g.rh;
        FilaGraficoIncidencia f;
        f.etiqueta = QRectF(0, y, g.labelw - 4.0, g.rh);
        // Cutting by code points instead of UTF-16 units keeps the 31-character limit from
        // splitting a surrogate pair.
        const auto u = QString::fromStdString(r.incidencia).toUcs4();
        f.texto_etiqueta =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(u.constData()), std::min<qsizetype>(u.size(), 31));
        f.gestionadas = QRectF(g.barleft, y + 8.0, static_cast<double>(r.gestionadas) * g.scale, alto);
        if (r.con_mejora != 0) f.mejora = QRectF(g.barleft, y + 8.0, static_cast<double>(r.con_mejora) * g.scale, alto);
        f.conteo = QRectF(g.barright + 6.0, y, 98.0, g.rh);
        f.texto_conteo = QString::number(r.con_mejora) + "/" + QString::number(r.gestionadas) + " mejora";
        g.filas.push_back(f);
    }
    return g;
}

GeometriaCargas geometria_cargas(const std::vector<DatoCarga>& rows, double w, double h) {
    GeometriaCargas g;
    if (rows.empty()) {
        g.mensaje = QString::fromUtf8(VACIO_CARGAS);
        return g;
    }
    // Drops rows from the front, so the order of `rows` decides which loads remain.
    const std::size_t desde = rows.size() > MAX_CARGAS ? rows.size() - MAX_CARGAS : 0;
    const std::vector<DatoCarga> shown(rows.begin() + static_cast<std::ptrdiff_t>(desde), rows.end());
    if (shown.size() == 1) {
        g.modo = GeometriaCargas::Modo::una;
        g.mensaje = "Carga " + QString::number(shown[0].carga_id) +
                    QString::fromUtf8(" analizada. La siguiente carga habilitará la evolución carga contra carga.");
        return g;
    }
    g.modo = GeometriaCargas::Modo::columnas;
    std::int64_t mx = 1;
    // The scale follows the sum of both counts, not the taller column: with 30 and 10 and an area
    // of 120, the columns measure 90 and 30.
    for (const auto& r : shown) mx = std::max(mx, r.con_gestion + r.sin_gestion);
    g.mx = static_cast<double>(mx);
    g.area = h - 18.0 - 42.0;
    // The last line falls on the column baseline, h - 42: for h = 180 the lines are at 18, 58, 98
    // and 138.
    for (int k = 0; k < 4; ++k) g.lineas_y.push_back(static_cast<int>(std::trunc(18.0 + g.area * k / 3.0)));
    g.x1 = w - 16.0;
    const double n = static_cast<double>(shown.size());
    g.slot = (w - 46.0 - 16.0) / n;
    g.bw = std::min(34.0, 0.26 * g.slot);
    const ui::kit::grafico::Escala altura{0.0, g.mx, 0.0, g.area};  // a column's height for its count
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& r = shown[i];
        // Centre of the slot; the pair stands 2 to each side of it. With w = 462 and four loads,
        // the slot is 100 and the first centre 96.
        const double cx = 46.0 + g.slot * (static_cast<double>(i) + 0.5);
        const double gh = altura(static_cast<double>(r.con_gestion));
        const double sh = altura(static_cast<double>(r.sin_gestion));
        ParGraficoCarga p;
        p.verde = QRectF(cx - g.bw - 2.0, h - 42.0 - gh, g.bw, gh);
        p.lavanda = QRectF(cx + 2.0, h - 42.0 - sh, g.bw, sh);
        p.pie = QRectF(cx - g.slot / 2.0, h - 42.0 + 5.0, g.slot, 30.0);
        p.texto = "Carga " + QString::number(r.carga_id);
        const auto rotulo = [](const QRectF& barra) {
            return QRectF(barra.left() - 10.0, barra.top() - 15.0, barra.width() + 20.0, 14.0);
        };
        p.rotulo_verde = rotulo(p.verde);
        p.rotulo_lavanda = rotulo(p.lavanda);
        p.valor_verde = ui::kit::q(core::plataforma::miles_entero(r.con_gestion));
        p.valor_lavanda = ui::kit::q(core::plataforma::miles_entero(r.sin_gestion));
        g.pares.push_back(p);
    }
    g.leyenda = QPointF(46, h - 6);
    return g;
}

QRectF area_dibujo(const QRectF& paint_rect) {
    return paint_rect.adjusted(MARGEN_PDF, MARGEN_PDF, -MARGEN_PDF, -MARGEN_PDF);
}

}  // namespace ui::resultados::resultados_operacion_v1
