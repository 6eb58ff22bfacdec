/*
 * Draws two chart widgets with QPainter, a line of sales by month and a list of horizontal bars,
 * together with the text and layout helpers they share. The layout helpers take only sizes and
 * numbers and return points or rectangles, so positions are worked out apart from the painting.
 * Data enters through each widget's asignar, which filters it and requests a repaint; paintEvent
 * then lays everything out again from the current size. Painting the line chart also refills
 * puntos_, the list that the hover code searches, so no point responds to the mouse between a call
 * to asignar and the paint that follows it.
 */
#include "ui/resumen/resumen_graficos.hpp"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSizePolicy>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/plataforma/formato.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/grafico/geometria.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::resumen {

namespace pf = core::plataforma;
namespace grafico = ui::kit::grafico;

namespace {

using ui::kit::q;

}  // namespace

// The families of the style sheets' font, for painters.
QFont fuente(double puntos, QFont::Weight peso) {
    QStringList familias;
    // The family list is written as for a style sheet, so quotes and surrounding spaces are
    // stripped to leave bare names that QFont can match. Their order is kept as the fallback
    // order.
    for (QString f : QString::fromUtf8(ui::FAMILIA_FUENTE).split(',')) familias << f.remove('\'').remove('"').trimmed();
    QFont f(familias.value(0));
    f.setFamilies(familias);
    f.setPointSizeF(puntos);
    f.setWeight(peso);
    return f;
}

// A missing value reads as a dash unless the caller asks for "$0", which keeps "no data" apart
// from a real zero.
std::string dinero(std::optional<double> valor, bool mostrar_si_nulo) {
    if (!valor) return mostrar_si_nulo ? "$0" : "—";
    return pf::dinero(*valor, 0);
}

std::string entero(std::optional<double> valor) {
    // Infinite and NaN values must leave here, since they have no integer to truncate to.
    if (!valor || !std::isfinite(*valor)) return "—";
    return pf::miles_entero(pf::truncar_a_entero(*valor));
}

// Unlike dinero and entero, a missing value is formatted as zero here, so the caller has to handle
// absence beforehand if it matters.
std::string importe_corto(std::optional<double> valor) {
    return pf::dinero_corto(valor.value_or(0.0), {.sufijo_millones = "M", .sufijo_miles = "K", .ceros_finales = false});
}

std::string conteo(double valor) { return pf::miles(valor, 0); }

// Qt tooltips guess whether a string is rich text, so a name containing something like "<b>" would
// lose its tags. Such text is wrapped as HTML that shows it literally; other text passes through
// unchanged.
QString tooltip_plano(const QString& texto) {
    if (!Qt::mightBeRichText(texto)) return texto;
    // Escaping comes before the newline replacement, otherwise the inserted <br> tags would be
    // escaped too and appear as text.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + texto.toHtmlEscaped().replace('\n', "<br>") +
           QStringLiteral("</p>");
}

// Turns "2024-03" into the third entry of MESES followed by "24". Text that is shorter than seven
// characters or has no month from 1 to 12 in that position is returned as it came.
QString texto_mes(const QString& mes) {
    bool ok = false;
    const int n = mes.mid(5, 2).toInt(&ok);
    if (mes.size() < 7 || !ok || n < 1 || n > 12) return mes;
    return QString::fromLatin1(GraficoVentas::MESES[n - 1]) + " " + mes.mid(2, 2);
}

bool choca(const QRectF& candidato, const std::vector<QRectF>& colocados) {
    // Growing one rectangle by 3 px demands a gap as well as no overlap: chips 2 px apart collide,
    // while chips exactly 3 px apart do not.
    const QRectF crecido = candidato.adjusted(-3, -3, 3, 3);
    return std::ranges::any_of(colocados, [&](const QRectF& r) { return crecido.intersects(r); });
}

// Both limits start at zero, so zero is on the scale even when every sale is far above it. The
// headroom is 15% of the range and at least 1: for 100 and 200 the minimum is 0, the maximum 200,
// the headroom 30 and the top 230.
EscalaGrafico escala_grafico(const std::vector<double>& valores) {
    EscalaGrafico e;
    e.minimo = 0;
    e.maximo = 0;
    for (double v : valores) {
        e.minimo = std::min(e.minimo, v);
        e.maximo = std::max(e.maximo, v);
    }
    // The limits are equal only when there are no values or all are zero; opening the range to 1
    // keeps the scale from collapsing.
    if (e.minimo == e.maximo) e.maximo = e.minimo + 1;
    e.separacion = std::max((e.maximo - e.minimo) * 0.15, 1.0);
    e.alto_escala = e.maximo - e.minimo + e.separacion;
    e.tope = e.maximo + e.separacion;
    return e;
}

// Gives months consecutive numbers across years, so that subtracting two indices gives their
// distance in months: "2023-12" is 24288 and "2024-01" is 24289. One-digit months are accepted;
// anything else that is not a year and a month from 1 to 12 yields nothing.
std::optional<int> indice_mes(const QString& mes) {
    static const QRegularExpression patron(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
    const auto m = patron.match(mes.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int anio = m.captured(1).toInt(), numero = m.captured(2).toInt();
    if (numero < 1 || numero > 12) return std::nullopt;
    return anio * 12 + numero;
}

// Leaves 66 px on the left for the scale texts, 37 above, 44 on the right and 35 below for the
// month labels. The floor of 1 px keeps the area from turning inside out in a tiny widget.
QRectF area_grafico(double w, double h) { return QRectF(66, 37, std::max(w - 110, 1.0), std::max(h - 72, 1.0)); }

// Expects indices in ascending order, because the first and last define the horizontal range, and
// at least as many values as indices.
std::vector<QPointF> puntos_grafico(const QRectF& area, const std::vector<int>& indices,
                                    const std::vector<double>& valores, const EscalaGrafico& escala) {
    std::vector<QPointF> puntos;
    if (indices.empty()) return puntos;
    // Months spread by their distance in the calendar (a gap leaves room); values from the bottom of the scale.
    const grafico::Escala x{static_cast<double>(indices.front()), static_cast<double>(indices.back()), area.left(),
                            area.right()};
    // The pixel range runs from bottom to top because widget coordinates grow downwards.
    const grafico::Escala y{escala.minimo, escala.tope, area.bottom(), area.top()};
    for (std::size_t i = 0; i < indices.size(); ++i)
        puntos.emplace_back(x(static_cast<double>(indices[i])), y(valores[i]));
    return puntos;
}

// Labels a month only when it lies at least 61 px right of the last labelled one. Points at x =
// 66, 100 and 130 give yes, no, yes, as the third is measured from the first. The starting -1000
// lets the first point always pass.
std::vector<bool> meses_etiquetados(const std::vector<QPointF>& puntos) {
    std::vector<bool> salida;
    double ultima = -1000;
    for (const auto& p : puntos) {
        const bool etiqueta = p.x() - ultima >= 61;
        if (etiqueta) ultima = p.x();
        salida.push_back(etiqueta);
    }
    return salida;
}

// Returns one entry per point, empty where no chip fits, so callers can index it alongside the
// points. Points are served from left to right, and an earlier chip keeps its place when a later
// one would collide with it.
std::vector<std::optional<QRectF>> colocar_fichas(const std::vector<QPointF>& puntos,
                                                  const std::vector<double>& anchos_texto, double ancho_widget,
                                                  double fondo_area, double borde_escala) {
    std::vector<std::optional<QRectF>> salida;
    std::vector<QRectF> colocados;
    for (std::size_t i = 0; i < puntos.size(); ++i) {
        const double ancho = anchos_texto[i] + 15;
        const QPointF& p = puntos[i];
        std::optional<QRectF> elegido;
        // The place above the point is tried first, then the one below; each leaves 7 px between
        // chip and point.
        for (QRectF c :
             {QRectF(p.x() - ancho / 2, p.y() - 27, ancho, 20), QRectF(p.x() - ancho / 2, p.y() + 7, ancho, 20)}) {
            if (c.left() < 1 || c.right() > ancho_widget - 1 || c.top() < 0 || c.bottom() > fondo_area + 1) continue;
            // A chip reaching into the scale texts slides right rather than being dropped. With a
            // border at 60, a 55 px chip centred on x = 66 moves from 38.5 to 60. The next check
            // rejects it if the slide pushed it past the right edge or entirely beyond its own
            // point.
            if (c.left() < borde_escala) c.moveLeft(borde_escala);
            if (c.right() > ancho_widget - 1 || c.left() > p.x()) continue;
            if (choca(c, colocados)) continue;
            elegido = c;
            break;
        }
        if (elegido) colocados.push_back(*elegido);
        salida.push_back(elegido);
    }
    return salida;
}

// Divides the width into name, bar and value columns and the height into rows of 29 to 49 px. At
// 400 by 200 with three values, bars start at 172, may grow to 140 px, and rows are 49 px high,
// starting at y = 39, 88 and 137.
GeometriaBarras geometria_barras(double w, double h, const std::vector<double>& valores) {
    GeometriaBarras g;
    g.xbarra = std::max(110.0, std::trunc(0.43 * w));
    g.disponible = std::max(30.0, w - g.xbarra - 88);
    if (valores.empty()) return g;
    g.maximo = 0;
    // Bars are scaled by magnitude, so a negative value grows to the right like a positive one and
    // only the painter's colour tells them apart.
    for (double v : valores) g.maximo = std::max(g.maximo, std::fabs(v));
    if (g.maximo == 0) g.maximo = 1;
    const double n = static_cast<double>(valores.size());
    const double alto = std::min(49.0, std::max(29.0, (h - 50) / n));
    const double x0 = 15;
    for (std::size_t i = 0; i < valores.size(); ++i) {
        const double y = 39 + static_cast<double>(i) * alto;
        // Rows that would pass the bottom by more than 2 px are left out, so the result can hold
        // fewer rows than there are values.
        if (y + alto > h + 2) break;
        FilaBarras f;
        f.y = y;
        f.alto = alto;
        f.nombre = QRectF(x0, y, g.xbarra - x0 - 9, alto - 4);
        f.ancho_nombre = std::max(45.0, g.xbarra - x0 - 15);
        f.barra = QRectF(g.xbarra, y + 7, std::max(2.0, g.disponible * std::fabs(valores[i]) / g.maximo),
                         std::max(8.0, alto - 17));
        f.valor = QRectF(g.xbarra + g.disponible + 5, y, 78, alto - 4);
        g.filas.push_back(f);
    }
    return g;
}

// ---- GraficoVentas ------------------------------------------------------------------------

GraficoVentas::GraficoVentas() : QWidget(nullptr) {
    setMinimumHeight(218);
    setMaximumHeight(270);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, Qt sends move events only while a button is pressed, and hovering would
    // show nothing.
    setMouseTracking(true);
}

// Collecting into a map keyed by month index sorts the rows and keeps one per month: on a
// duplicate the last row wins, without adding the amounts. Rows with an unreadable month are
// dropped.
void GraficoVentas::asignar(const std::vector<MesVenta>& filas) {
    std::map<int, std::pair<std::pair<QString, double>, QString>> por_mes;
    for (const auto& f : filas) {
        const auto indice = indice_mes(f.mes);
        if (!indice) continue;
        // Subtracting one before dividing keeps December in its own year: 24300 gives 2024 and 12,
        // where a plain division would give 2025.
        const int anio = (*indice - 1) / 12, mes = (*indice - 1) % 12 + 1;
        por_mes[*indice] = {{QStringLiteral("%1-%2").arg(anio, 4, 10, QChar('0')).arg(mes, 2, 10, QChar('0')), f.venta},
                            f.tramo};
    }
    datos_.clear();
    tramos_.clear();
    for (auto& [indice, par] : por_mes) {
        datos_.push_back(par.first);
        tramos_.push_back(par.second);
    }
    // The old positions belong to the previous data, so they are dropped now instead of answering
    // the mouse until the repaint.
    puntos_.clear();
    update();
}

// A month with a tramo shows that text before the first three characters of the month text,
// leaving out the year.
QString GraficoVentas::etiqueta(std::size_t i) const {
    if (i >= datos_.size()) return {};
    if (i < tramos_.size() && !tramos_[i].isEmpty()) return tramos_[i] + " " + texto_mes(datos_[i].first).left(3);
    return texto_mes(datos_[i].first);
}

std::optional<QString> GraficoVentas::tooltip_en(const QPointF& posicion) const {
    // Squared distance limit: 361 is 19 times 19, so a point answers only when it is less than 19
    // px away, and the nearest one wins.
    double mejor = 361;
    const std::pair<QString, double>* elegido = nullptr;
    for (const auto& [punto, dato] : puntos_) {
        const double dx = punto.x() - posicion.x(), dy = punto.y() - posicion.y();
        const double d = dx * dx + dy * dy;
        if (d < mejor) {
            mejor = d;
            elegido = &dato;
        }
    }
    if (!elegido) return std::nullopt;
    return texto_mes(elegido->first) + ": " + q(dinero(elegido->second));
}

void GraficoVentas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF todo = rect();
    p.fillRect(todo, QColor(paleta::PANEL));
    puntos_.clear();
    if (datos_.empty()) {
        p.setPen(QColor(paleta::GRIS));
        p.setFont(fuente(10));
        p.drawText(todo, Qt::AlignCenter, QStringLiteral("Sin ventas históricas para el periodo seleccionado"));
        return;
    }
    const QRectF area = area_grafico(width(), height());
    std::vector<double> valores;
    std::vector<int> indices;
    for (const auto& [mes, venta] : datos_) {
        valores.push_back(venta);
        // The dereference relies on asignar, which stores only months that indice_mes accepted,
        // rewritten in the same year-month form.
        indices.push_back(*indice_mes(mes));
    }
    const EscalaGrafico e = escala_grafico(valores);

    p.setFont(fuente(8));
    // Four guides divide the scale into thirds from the top down. With sales of 100 and 200 they
    // stand for 230, about 153, about 77 and 0.
    for (int i = 0; i < 4; ++i) {
        const double y = area.top() + area.height() * i / 3;
        p.setPen(QPen(QColor(paleta::LINEA_SUAVE), 1));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(QColor("#817970"));
        // The bottom guide of a scale starting at zero comes out a rounding
        // error below it: it reads "$0", not "-$0".
        double guia = e.tope - (e.alto_escala * i) / 3;
        if (std::fabs(guia) <= 1e-9 * std::max(1.0, std::fabs(e.alto_escala))) guia = 0.0;
        p.drawText(QRectF(0, y - 8, BORDE_ESCALA, 17), Qt::AlignRight | Qt::AlignVCenter, q(importe_corto(guia)));
    }

    const auto puntos = puntos_grafico(area, indices, valores, e);
    // Saved for the hover code, which must use the positions of this very paint; a resize changes
    // them.
    for (std::size_t i = 0; i < puntos.size(); ++i) puntos_.push_back({puntos[i], datos_[i]});

    // A single month has no line or shading to draw and appears only as its dot.
    if (puntos.size() >= 2) {
        QPainterPath sombra;
        sombra.moveTo(puntos.front().x(), area.bottom());
        for (const auto& pt : puntos) sombra.lineTo(pt);
        sombra.lineTo(puntos.back().x(), area.bottom());
        sombra.closeSubpath();
        p.fillPath(sombra, QColor(181, 66, 44, 24));
        QPainterPath linea(puntos.front());
        for (std::size_t i = 1; i < puntos.size(); ++i) linea.lineTo(puntos[i]);
        p.setPen(QPen(QColor(paleta::ACENTO), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(linea);
    }
    p.setPen(QPen(QColor(paleta::PANEL), 2));
    p.setBrush(QColor(paleta::ACENTO));
    for (const auto& pt : puntos) p.drawEllipse(QRectF(pt.x() - 4, pt.y() - 4, 8, 8));

    p.setFont(fuente(8));
    p.setPen(QColor("#756B7B"));
    const auto etiquetas = meses_etiquetados(puntos);
    for (std::size_t i = 0; i < puntos.size(); ++i)
        if (etiquetas[i])
            p.drawText(QRectF(puntos[i].x() - 32, area.bottom() + 8, 64, 18), Qt::AlignCenter, etiqueta(i));

    // The same font measures and paints the chip texts; with different ones the widths given to
    // colocar_fichas would not match what is drawn.
    const QFont fuente_ficha = fuente(9, QFont::DemiBold);
    p.setFont(fuente_ficha);
    const QFontMetricsF medidas(fuente_ficha, this);
    std::vector<QString> textos;
    std::vector<double> anchos;
    for (double v : valores) {
        textos.push_back(q(importe_corto(v)));
        anchos.push_back(medidas.horizontalAdvance(textos.back()));
    }
    const auto fichas = colocar_fichas(puntos, anchos, width(), area.bottom(), BORDE_ESCALA + 3);
    for (std::size_t i = 0; i < fichas.size(); ++i) {
        if (!fichas[i]) continue;
        // Chips are painted last and filled with the panel colour, so the figures stay readable
        // where they cross the line or the shading.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(paleta::PANEL));
        p.drawRoundedRect(*fichas[i], 4, 4);
        p.setPen(QColor(paleta::TINTA));
        p.drawText(*fichas[i], Qt::AlignCenter, textos[i]);
    }
}

void GraficoVentas::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    double mejor = 361;
    std::optional<std::pair<QString, double>> elegido;
    for (const auto& [punto, dato] : puntos_) {
        const double dx = punto.x() - pos.x(), dy = punto.y() - pos.y();
        const double d = dx * dx + dy * dy;
        if (d < mejor) {
            mejor = d;
            elegido = dato;
        }
    }
    if (!elegido) {
        if (ultimo_tooltip_) {
            QToolTip::hideText();
            ultimo_tooltip_.reset();
        }
    } else if (elegido != ultimo_tooltip_) {
        // Remembering the month and value shown avoids calling the tooltip again for each small
        // movement around the same point.
        ultimo_tooltip_ = elegido;
        QToolTip::showText(e->globalPosition().toPoint(), texto_mes(elegido->first) + ": " + q(dinero(elegido->second)),
                           this);
    }
    QWidget::mouseMoveEvent(e);
}

void GraficoVentas::leaveEvent(QEvent* e) {
    QToolTip::hideText();
    // Forgetting the last point lets its tooltip appear again when the mouse comes back to it.
    ultimo_tooltip_.reset();
    QWidget::leaveEvent(e);
}

// ---- BarrasResumen -------------------------------------------------------------------------

BarrasResumen::BarrasResumen(const QString& titulo_, const QString& unidad_)
    : QWidget(nullptr), titulo(titulo_), unidad(unidad_) {
    setMinimumHeight(175);
    setMaximumHeight(230);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Keeps the first six rows that have a value, in the order given. Missing values are skipped
// before counting, so they do not use up a place.
void BarrasResumen::asignar(const std::vector<std::pair<QString, std::optional<double>>>& filas) {
    filas_.clear();
    for (const auto& [nombre, valor] : filas) {
        if (!valor) continue;
        if (filas_.size() == 6) break;
        filas_.emplace_back(nombre, *valor);
    }
    update();
}

// An empty list counts as one row. Three rows give 124 px: geometria_barras then uses its 29 px
// minimum and the last row ends at 126, just inside its limit.
int BarrasResumen::alto_para_filas() const {
    // Rows of at least 29 px from y = 39, the last within 2 px of the bottom.
    return 37 + 29 * static_cast<int>(std::max<std::size_t>(filas_.size(), 1));
}

// Only the unit "importe" is written as money; any other unit is written as a count.
QString BarrasResumen::texto_valor(double valor) const {
    return q(unidad == QLatin1String("importe") ? importe_corto(valor) : conteo(valor));
}

void BarrasResumen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    p.fillRect(rect(), QColor(paleta::PANEL));
    p.setPen(QColor(paleta::TINTA));
    p.setFont(fuente(10, QFont::DemiBold));
    p.drawText(QRectF(15, 8, std::max(1.0, w - 30), 25), Qt::AlignLeft | Qt::AlignTop, titulo);
    if (filas_.empty()) {
        p.setPen(QColor(paleta::GRIS));
        p.setFont(fuente(9));
        p.drawText(QRectF(14, 42, std::max(1.0, w - 28), 130), Qt::AlignCenter,
                   QStringLiteral("Sin datos para el período seleccionado"));
        return;
    }
    std::vector<double> valores;
    for (const auto& f : filas_) valores.push_back(f.second);
    const GeometriaBarras g = geometria_barras(w, h, valores);
    const QFont fuente_fila = fuente(8);
    p.setFont(fuente_fila);
    const QFontMetricsF medidas(fuente_fila, this);
    // Goes through the rows that fit, not all of filas_; they are cut only at the end, so the same
    // index serves both lists.
    for (std::size_t i = 0; i < g.filas.size(); ++i) {
        const auto& f = g.filas[i];
        p.setPen(QColor(paleta::TINTA));
        p.drawText(f.nombre, Qt::AlignLeft | Qt::AlignVCenter,
                   medidas.elidedText(filas_[i].first, Qt::ElideRight, f.ancho_nombre));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(filas_[i].second >= 0 ? paleta::ACENTO : paleta::CIRUELA));
        p.drawRoundedRect(f.barra, 3, 3);
        p.setPen(QColor(paleta::TINTA));
        p.drawText(f.valor, Qt::AlignLeft | Qt::AlignVCenter, texto_valor(filas_[i].second));
    }
}

}  // namespace ui::resumen
