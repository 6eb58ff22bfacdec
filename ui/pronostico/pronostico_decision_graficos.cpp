/*
 * Draws the dashboard's metric card and its charts: bars, a ring and a progress bar. A setter
 * stores the data and asks for a repaint; the paint event then passes the current size and rows to
 * a free geometry function and draws the rectangles it returns, so a resize needs no extra call.
 * Geometry entries keep the order of the rows, and painting relies on that to match names and
 * colours with shapes. The progress bar has no geometry function and places its parts while
 * painting. Missing or non-finite amounts are filtered before they reach a scale, and empty data
 * gives a centred notice instead of a chart.
 */
#include "ui/pronostico/pronostico_decision_graficos.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/plataforma/texto.hpp"
#include "ui/kit/grafico/geometria.hpp"
#include "ui/pronostico/pronostico_decision_formato.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::pronostico::pronostico_decision_v1 {

namespace pal = paleta_pronostico;

namespace {

using ui::kit::q;

QColor c(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// Leaves the painter without a pen, and Qt draws no text in that state, so callers set a pen again
// before the next drawText.
void sin_borde(QPainter& p, const QColor& relleno) {
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(relleno));
}

// A label cut with "…" to the width of its box in the painter's font.
QString ajustado(const QPainter& p, const QString& texto, double ancho) {
    // Measured in the font the painter holds at the call, so the font must be set first. The clamp
    // turns a negative box width into 0.
    return QFontMetricsF(p.font()).elidedText(texto, Qt::ElideRight, std::max(0.0, ancho));
}

// Callers return right after this, since the notice is centred over the whole widget and would
// overlap a chart.
void vacio(QPainter& p, QWidget* w, const QString& texto) {
    p.setPen(QPen(c(pal::MUTED)));
    p.setFont(w->font());
    p.drawText(QRectF(0, 0, w->width(), w->height()), Qt::AlignCenter, texto);
}

// Positive values only, missing and non-numbers as 0.
double positivo(std::optional<double> v) {
    // Infinity counts as 0 too; one such value would make the total or the maximum infinite and
    // spoil the size of every other row.
    if (!v || std::isnan(*v) || !std::isfinite(*v)) return 0.0;
    return std::max(0.0, *v);
}

}  // namespace

// Qt falls back along the family list to one that is installed, so text widths differ between
// systems. That is why the charts measure text instead of assuming its width.
QFont fuente_grafico(int puntos, bool negrita) {
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(puntos);
    f.setBold(negrita);
    return f;
}

// The labels are created without a parent; adding them to the card's layout makes the card their
// owner. The value reads as a dash until a caller sets it.
MetricCard::MetricCard(const QString& title_, QWidget* parent) : QFrame(parent) {
    setObjectName("metricCard");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);
    lay->setSpacing(3);
    title = new QLabel(q(core::plataforma::mayusculas(title_.toStdString())));
    title->setObjectName("metricTitle");
    value = new QLabel(QStringLiteral("—"));
    value->setObjectName("metricValue");
    note = new QLabel(QString());
    note->setObjectName("metricNote");
    note->setWordWrap(true);
    for (QLabel* l : {title, value, note}) {
        // Plain text keeps Qt from reading a "<" in a title or a note as markup.
        l->setTextFormat(Qt::PlainText);
        lay->addWidget(l);
    }
}

// ---- geometry ------------------------------------------------------------------------------

std::string etiqueta_mes_historia(const FilaMes& fila) {
    // A month loaded in part is named by its last day: "2025-03-14" gives "AL 14/03". The length
    // check keeps both substr calls inside the text; a shorter one falls back to the month name.
    if (fila.real_hasta && fila.real_hasta->size() >= 10)
        return "AL " + fila.real_hasta->substr(8, 2) + "/" + fila.real_hasta->substr(5, 2);
    return _short_month(fila.mes);
}

// Places the scale lines, the bars with their labels and the month names of the history chart.
// Both series share one maximum, so a forecast and a sale of equal units get equal heights.
// Negative amounts count as 0 for the scale.
GeometriaHistoria geometria_historia(int w, int h, const std::vector<FilaMes>& rows) {
    GeometriaHistoria g;
    double vmax = 0.0;
    bool alguno = false;
    for (const auto& r : rows) {
        for (const auto& v : {_safe_num(r.real_unidades), _safe_num(r.pronostico_unidades)}) {
            if (v) {
                vmax = alguno ? std::max(vmax, std::max(0.0, *v)) : std::max(0.0, *v);
                alguno = true;
            }
        }
    }
    if (!alguno) vmax = 1.0;
    // At least 1, so months that hold only zeros still leave a range above 0 to scale by.
    g.vmax = std::max(vmax, 1.0);
    const int L = 62, T = 26, W = w - 80, H = h - 84;
    g.plot = QRectF(L, T, W, H);
    g.pb = T + H - 1;
    g.pr = L + W - 1;
    // With 20 px or less either way it returns before `dibuja` is set and before any bar exists;
    // painting checks that flag before using the lists.
    if (W <= 20 || H <= 20) return g;
    g.dibuja = true;
    // The tallest bar stops one label below the plot's top, so every value
    // label sits above its bar and inside the plot.
    constexpr double ALTO_ETIQUETA = 16.0, SEPARACION_ETIQUETA = 2.0;
    // With h = 315, H is 231, pb is 256 and this is 212. The tallest bar then starts at 256 - 212
    // = 44 and its label at 44 - 2 - 16 = 26, exactly the plot's top.
    const double alto_barras = H - ALTO_ETIQUETA - SEPARACION_ETIQUETA - 1.0;
    const ui::kit::grafico::Escala altura{0.0, g.vmax, 0.0, alto_barras};  // a bar's height for its units
    // Five lines from 0 to the maximum in quarters. They use the same scale as the bars, so the
    // top line touches the tallest bar and not the plot's edge.
    for (int i = 0; i <= 4; ++i) {
        g.lineas.push_back(g.pb - altura(g.vmax * i / 4.0));
        g.valores_escala.push_back(_entero(g.vmax * i / 4.0));
    }
    const std::size_t n = rows.size();
    g.slot = static_cast<double>(W) / static_cast<double>(std::max<std::size_t>(1, n));
    // A bar takes 28% of its month's slot, kept between 7 and 24 px. With w = 800 and 12 months
    // the slot is 720 / 12 = 60 and the bar 16.8; with 24 months they are 30 and 8.4, and the slot
    // is below the 42 px needed to label the sales bars.
    g.bw = std::min(24.0, std::max(7.0, g.slot * 0.28));
    g.show_all_labels = g.slot >= 42;
    for (std::size_t i = 0; i < n; ++i) {
        const double cx = L + g.slot * (static_cast<double>(i) + 0.5);
        const auto fc = _safe_num(rows[i].pronostico_unidades);
        const auto real = _safe_num(rows[i].real_unidades);
        const auto barra = [&](double v, bool es_real) {
            BarraHistoria b;
            b.indice = static_cast<int>(i);
            b.real = es_real;
            b.valor = v;
            // A negative amount gets a bar of height 0, while `valor` keeps the amount for the
            // label.
            const double alto = altura(std::max(0.0, v));
            // The forecast stands left of the slot's centre and the sales right of it, each 1 px
            // away, so the pair never touches. A month with one amount keeps that bar on its own
            // side.
            b.barra = QRectF(es_real ? cx + 1 : cx - g.bw - 1, g.pb - alto, g.bw, alto);
            b.etiqueta = QRectF(b.barra.left() - 10, b.barra.top() - SEPARACION_ETIQUETA - ALTO_ETIQUETA,
                                b.barra.width() + 20, ALTO_ETIQUETA);
            // Forecast labels stay in narrow slots; only the sales labels are dropped.
            b.con_etiqueta = !es_real || g.show_all_labels;
            g.barras.push_back(b);
        };
        // Bars are added month by month, forecast first. The paint event walks this list once and
        // needs that order.
        if (fc) barra(*fc, false);
        if (real) barra(*real, true);
        g.meses.push_back(QRectF(cx - g.slot / 2, g.pb + 8, g.slot, 18));
    }
    return g;
}

// Places two bars for each product, the forecast above last month's sales, on one common scale.
// Missing amounts count as 0.
GeometriaComparacion geometria_comparacion(int w, int h, const std::vector<FilaComparacion>& rows) {
    GeometriaComparacion g;
    double vmax = 0.0;
    for (const auto& r : rows)
        vmax = std::max(vmax, std::max(*_safe_num(r.pronostico_unidades, 0.0), *_safe_num(r.ultimo_mes_unidades, 0.0)));
    // With only zeros the maximum becomes 1, which avoids dividing 0 by 0 below.
    g.vmax = vmax == 0.0 ? 1.0 : vmax;
    // The name column takes 36% of the width within 180 to 275 px. At w = 600 it is 216, and the
    // longest bar gets 600 - 216 - 118 = 266 px.
    g.left = std::min(275, std::max(180, static_cast<int>(w * 0.36)));
    const double top = 34;
    if (rows.empty()) return g;
    // Eight rows in a height of 315 get 263 / 8 = 32.9 px each. The floor of 32 keeps the two bars
    // and their numbers apart, even if the rows then run past a low widget.
    g.rh = std::max(32.0, (h - 52.0) / static_cast<double>(rows.size()));
    g.aw = std::max(40.0, static_cast<double>(w - g.left - 118));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FilaComparada f;
        const double y = top + static_cast<double>(i) * g.rh;
        f.nombre = QRectF(4, y, g.left - 12, g.rh);
        f.fc = *_safe_num(rows[i].pronostico_unidades, 0.0);
        f.real = *_safe_num(rows[i].ultimo_mes_unidades, 0.0);
        // At least 2 px, so a product with 0 units still shows a mark; a negative amount ends
        // there too.
        const double fh = std::max(2.0, g.aw * f.fc / g.vmax);
        const double rw = std::max(2.0, g.aw * f.real / g.vmax);
        const double barh = std::max(7.0, g.rh * 0.27);
        f.frr = QRectF(g.left, y + 5, fh, barh);
        f.rrr = QRectF(g.left, y + g.rh * 0.53, rw, barh);
        // The number follows its bar, but its 70 px box may not start beyond w - 76, which leaves
        // 6 px free at the right edge.
        f.texto_fc = QRectF(std::min(f.frr.right() + 6, w - 76.0), f.frr.top() - 3, 70, barh + 6);
        f.texto_real = QRectF(std::min(f.rrr.right() + 6, w - 76.0), f.rrr.top() - 3, 70, barh + 6);
        g.filas.push_back(f);
    }
    return g;
}

// Places one bar for each row, in the order given; it does not sort. Negative and missing amounts
// count as 0.
GeometriaHorizontal geometria_horizontal(int w, int h, const std::vector<FilaValor>& rows) {
    GeometriaHorizontal g;
    double vmax = 0.0;
    for (const auto& r : rows) vmax = std::max(vmax, positivo(r.valor));
    g.vmax = vmax == 0.0 ? 1.0 : vmax;
    g.left = std::min(245, std::max(150, static_cast<int>(w * 0.34)));
    const double top = 16;
    // Rows are 22 to 30 px apart: few rows stay together at the top instead of spreading over a
    // tall widget, and many rows keep a readable height.
    g.pitch = std::max(22.0, std::min(30.0, (h - 30.0) / static_cast<double>(std::max<std::size_t>(1, rows.size()))));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FilaHorizontal f;
        const double y = top + static_cast<double>(i) * g.pitch;
        f.valor = positivo(rows[i].valor);
        f.etiqueta = QRectF(5, y, g.left - 12, g.pitch);
        // The longest bar ends 78 px before the right edge, which leaves room for its number. The
        // number is placed by this length and not by the 2 px minimum of the drawn bar.
        const double largo = (w - g.left - 78) * f.valor / g.vmax;
        f.barra = QRectF(g.left, y + 5, std::max(2.0, largo), g.pitch - 10);
        f.texto = QRectF(g.left + largo + 7, y, 72, g.pitch);
        g.filas.push_back(f);
    }
    return g;
}

// Places bars on both sides of a zero line at 62% of the width, rises to the right and falls to
// the left. Both directions share the largest absolute change as their scale, so their lengths can
// be compared.
GeometriaSignos geometria_signos(int w, int h, const std::vector<FilaValor>& rows) {
    GeometriaSignos g;
    double maxabs = 0.0;
    std::vector<double> valores;
    for (const auto& r : rows) {
        double v = *_safe_num(r.valor, 0.0);
        // Negative zero compares equal to 0, so this replaces it with plain zero; otherwise its
        // text could carry a minus after the "+".
        if (v == 0.0) v = 0.0;
        valores.push_back(v);
        maxabs = std::max(maxabs, std::fabs(v));
    }
    g.maxabs = maxabs == 0.0 ? 1.0 : maxabs;
    g.mid = static_cast<int>(w * 0.62);
    const int left_label = g.mid - 170;
    g.usable = std::min(150.0, static_cast<double>(w - g.mid - 58));
    if (rows.empty()) return g;
    g.rh = (h - 24.0) / static_cast<double>(rows.size());
    // The names end before the value of the longest fall, which is written left of its bar.
    double caida = 0.0;
    for (double v : valores)
        if (v < 0) caida = std::max(caida, g.usable * std::fabs(v) / g.maxabs);
    // With w = 600, mid is 372 and usable 150. If the largest change is a fall, its value starts
    // at 372 - 150 - 55 = 167 and the names end at 372 - 150 - 59 = 163. With short falls the
    // limit is left_label - 4 = 198.
    const double fin_nombre = std::min(static_cast<double>(left_label - 4), g.mid - caida - 59);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FilaSigno f;
        f.valor = valores[i];
        const double y = 8 + static_cast<double>(i) * g.rh;
        const double largo = g.usable * std::fabs(f.valor) / g.maxabs;
        f.etiqueta = QRectF(4, y, std::max(0.0, fin_nombre - 4), g.rh);
        const double alto = std::max(7.0, g.rh - 12);
        f.barra = f.valor >= 0 ? QRectF(g.mid, y + 6, largo, alto) : QRectF(g.mid - largo, y + 6, largo, alto);
        // The value of a fall goes left of its bar, but never closer than 4 px to the widget's
        // edge.
        const double x = f.valor >= 0 ? g.mid + largo + 7 : std::max(4.0, g.mid - largo - 55);
        f.texto = QRectF(x, y, 52, g.rh);
        g.filas.push_back(f);
    }
    return g;
}

// Turns the rows into slices of a ring with a legend to its right. Shares are of the sum of the
// positive amounts, so negative ones take nothing from the total.
GeometriaDona geometria_dona(int w, int h, const std::vector<FilaValor>& rows) {
    GeometriaDona g;
    std::vector<double> v;
    for (const auto& r : rows) {
        v.push_back(positivo(r.valor));
        g.total += v.back();
    }
    // Leaves before `vacia` is cleared and before any share is divided by a total of 0.
    if (rows.empty() || g.total <= 0) return g;
    g.vacia = false;
    // The ring is limited by the height, by 52% of the width so the legend has room, and by 210
    // px. With w = 400 and h = 270 the smallest of 230, 208 and 210 is 208.
    g.size = std::min({h - 40, static_cast<int>(w * 0.52), 210});
    g.rect = QRectF(18, (h - g.size) / 2.0, g.size, g.size);
    // A quarter cut from each side leaves a hole half as wide as the ring.
    const double borde = g.size * 0.25;
    g.inner = g.rect.adjusted(borde, borde, -borde, -borde);
    // Qt counts pie angles in sixteenths of a degree from three o'clock, so 1440 is 90 degrees,
    // the top. Negative arcs run clockwise: a first share of 25% has an arc of -1440 and the next
    // slice starts at 0.
    double inicio = 1440.0;
    const double x = g.rect.right() + 18;
    double y = g.rect.top() + 12;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Porcion p;
        const double arco = -(v[i] / g.total) * 360.0 * 16.0;
        p.inicio = static_cast<int>(inicio);
        p.arco = static_cast<int>(arco);
        // The running angle keeps its fraction and only each slice's copy is cut to a whole
        // number, so the cuts do not add up around the ring.
        inicio += arco;
        p.muestra = QRectF(x, y, 11, 11);
        p.texto = QRectF(x + 18, y - 3, w - x - 22, 18);
        p.leyenda = _elide(rows[i].label, 24) + "  " + _pct(v[i] / g.total);
        g.porciones.push_back(p);
        y += 28;
    }
    return g;
}

// ---- charts ----------------------------------------------------------------------------------

ForecastVsRealChart::ForecastVsRealChart(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(315);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Stores the labels and asks for a repaint; the rows stay as they are.
void ForecastVsRealChart::set_context(const QString& t, const QString& p) {
    target_label = t;
    previous_label = p;
    update();
}

void ForecastVsRealChart::set_rows(std::vector<FilaMes> r) {
    rows = std::move(r);
    update();
}

void ForecastVsRealChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (rows.empty()) return vacio(p, this, QStringLiteral("Aún no hay meses comparables para mostrar."));
    const GeometriaHistoria g = geometria_historia(width(), height(), rows);
    // The white background is already painted, so a widget too small for the plot stays blank.
    if (!g.dibuja) return;
    p.setFont(fuente_grafico(8));
    for (std::size_t i = 0; i < g.lineas.size(); ++i) {
        QPen grid(c(pal::GRID));
        grid.setWidthF(1.0);
        p.setPen(grid);
        p.drawLine(QPointF(g.plot.left(), g.lineas[i]), QPointF(g.pr, g.lineas[i]));
        p.setPen(QPen(c(pal::MUTED)));
        p.drawText(QRectF(0, g.lineas[i] - 9, 55, 18), Qt::AlignRight | Qt::AlignVCenter, q(g.valores_escala[i]));
    }
    // The index runs once over all bars and is not reset for each month. This works because the
    // bars are sorted by month and each one carries its row in `indice`.
    std::size_t b = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (; b < g.barras.size() && g.barras[b].indice == static_cast<int>(i); ++b) {
            const BarraHistoria& barra = g.barras[b];
            // The sales of a month loaded in part are drawn as part: hatched.
            const bool parte = barra.real && rows[i].real_hasta;
            sin_borde(p, c(barra.real ? pal::PURPLE_DARK : pal::PURPLE_LIGHT));
            if (parte) p.setBrush(QBrush(c(pal::PURPLE_DARK), Qt::BDiagPattern));
            p.drawRoundedRect(barra.barra, 3, 3);
            if (parte) {
                // The hatching leaves gaps, so an outline in the same colour shows the bar's full
                // height.
                p.setPen(QPen(c(pal::PURPLE_DARK)));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(barra.barra, 3, 3);
            }
            if (barra.con_etiqueta) {
                p.setFont(fuente_grafico(7));
                const QString texto = q(_entero(barra.valor));
                p.setPen(QPen(c(barra.real ? pal::TEXT : pal::PURPLE_DARK)));
                p.drawText(barra.etiqueta, Qt::AlignCenter, texto);
            }
        }
        p.setPen(QPen(c(pal::MUTED)));
        // The bar labels switch to size 7, so the month name needs size 8 set again.
        p.setFont(fuente_grafico(8));
        p.drawText(g.meses[i], Qt::AlignCenter, q(etiqueta_mes_historia(rows[i])));
    }
    p.setFont(fuente_grafico(8));
    // The plot's bottom is at height - 59 and the month names end at height - 33, so the legend
    // fits under them.
    const double y = height() - 20;
    double x = g.plot.left();
    sin_borde(p, c(pal::PURPLE_LIGHT));
    p.drawRoundedRect(QRectF(x, y - 7, 15, 10), 2, 2);
    p.setPen(QPen(c(pal::TEXT)));
    p.drawText(QRectF(x + 21, y - 11, 150, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Pronóstico registrado"));
    x += 175;
    sin_borde(p, c(pal::PURPLE_DARK));
    p.drawRoundedRect(QRectF(x, y - 7, 15, 10), 2, 2);
    p.setPen(QPen(c(pal::TEXT)));
    p.drawText(QRectF(x + 21, y - 11, 110, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Venta real"));
}

CompareProductBars::CompareProductBars(QWidget* parent) : QWidget(parent) { setMinimumHeight(315); }

void CompareProductBars::set_context(const QString& f, const QString& r) {
    // An empty label falls back to a general word, so the legend never ends in a blank.
    forecast_label = f.isEmpty() ? QStringLiteral("Pronóstico") : f;
    real_label = r.isEmpty() ? QStringLiteral("Último mes") : r;
    update();
}

void CompareProductBars::set_rows(const std::vector<FilaComparacion>& r) {
    // Keeps the first eight rows in the order given; the caller decides which products come first.
    rows.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(8, r.size())));
    update();
}

void CompareProductBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (rows.empty()) return vacio(p, this, QStringLiteral("Sin productos comparables."));
    const GeometriaComparacion g = geometria_comparacion(width(), height(), rows);
    p.setFont(fuente_grafico(8));
    sin_borde(p, c(pal::PURPLE_LIGHT));
    p.drawRect(QRectF(g.left, 7, 12, 8));
    p.setPen(QPen(c(pal::TEXT)));
    // The second key starts after the first one's text, however long its month reads.
    const QString leyenda = "Pronóstico " + forecast_label;
    // Short texts keep a width of 190, which puts the second key at left + 205; a longer text
    // pushes it to the right.
    const double ancho_leyenda = std::max(190.0, p.fontMetrics().horizontalAdvance(leyenda) + 4.0);
    p.drawText(QRectF(g.left + 18, 0, ancho_leyenda, 22), Qt::AlignLeft | Qt::AlignVCenter, leyenda);
    const double lx = g.left + 18 + ancho_leyenda - 3;
    sin_borde(p, c(pal::PURPLE_DARK));
    p.drawRect(QRectF(lx, 7, 12, 8));
    p.setPen(QPen(c(pal::TEXT)));
    p.drawText(QRectF(lx + 18, 0, 190, 22), Qt::AlignLeft | Qt::AlignVCenter, "Venta " + real_label);
    for (std::size_t i = 0; i < g.filas.size(); ++i) {
        const FilaComparada& f = g.filas[i];
        p.setPen(QPen(c(pal::TEXT)));
        // The name is cut twice: to 34 characters, then to the pixels of its column.
        p.drawText(f.nombre, Qt::AlignRight | Qt::AlignVCenter,
                   ajustado(p, q(_elide(rows[i].producto, 34)), f.nombre.width()));
        sin_borde(p, c(pal::PURPLE_LIGHT));
        p.drawRoundedRect(f.frr, 3, 3);
        sin_borde(p, c(pal::PURPLE_DARK));
        p.drawRoundedRect(f.rrr, 3, 3);
        p.setFont(fuente_grafico(7, true));
        p.setPen(QPen(c(pal::PURPLE_DARK)));
        p.drawText(f.texto_fc, Qt::AlignLeft | Qt::AlignVCenter, q(_entero(f.fc)));
        p.setPen(QPen(c(pal::TEXT)));
        p.drawText(f.texto_real, Qt::AlignLeft | Qt::AlignVCenter, q(_entero(f.real)));
        // Back to the size for names, since `ajustado` measures the next row's name in the
        // painter's current font.
        p.setFont(fuente_grafico(8));
    }
}

HorizontalBars::HorizontalBars(QWidget* parent, bool money_) : QWidget(parent), money(money_) {
    setMinimumHeight(260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HorizontalBars::set_rows(std::vector<FilaValor> r) {
    rows = std::move(r);
    // The height grows with the rows: 10 rows ask for 384 px, while 5 rows would need 214 and get
    // the minimum of 230. This replaces the 260 set at construction.
    setMinimumHeight(std::max(230, 34 * static_cast<int>(rows.size()) + 44));
    update();
}

void HorizontalBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (rows.empty()) return vacio(p, this, QStringLiteral("Sin datos suficientes."));
    const GeometriaHorizontal g = geometria_horizontal(width(), height(), rows);
    p.setFont(fuente_grafico(8));
    for (std::size_t i = 0; i < g.filas.size(); ++i) {
        const FilaHorizontal& f = g.filas[i];
        p.setPen(QPen(c(pal::TEXT)));
        p.drawText(f.etiqueta, Qt::AlignRight | Qt::AlignVCenter,
                   ajustado(p, q(_elide(rows[i].label, 33)), f.etiqueta.width()));
        // The stronger colour goes to the first row by position, not by amount, so it marks the
        // largest only if the caller sorted the rows.
        sin_borde(p, c(i == 0 ? pal::PURPLE : pal::PURPLE_MID));
        p.drawRoundedRect(f.barra, 3, 3);
        p.setPen(QPen(c(pal::TEXT)));
        p.drawText(f.texto, Qt::AlignLeft | Qt::AlignVCenter, q(money ? _money(f.valor) : _entero(f.valor)));
    }
}

SignedBars::SignedBars(QWidget* parent) : QWidget(parent) { setMinimumHeight(270); }

void SignedBars::set_rows(const std::vector<FilaValor>& r) {
    // Keeps the first eight rows as given, without sorting them by size of change.
    rows.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(8, r.size())));
    update();
}

void SignedBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (rows.empty()) return vacio(p, this, QStringLiteral("Sin cambios comparables."));
    const GeometriaSignos g = geometria_signos(width(), height(), rows);
    p.setPen(QPen(c(pal::GRID)));
    p.drawLine(QPointF(g.mid, 8), QPointF(g.mid, height() - 8));
    for (std::size_t i = 0; i < g.filas.size(); ++i) {
        const FilaSigno& f = g.filas[i];
        p.setFont(fuente_grafico(8));
        p.setPen(QPen(c(pal::TEXT)));
        p.drawText(f.etiqueta, Qt::AlignRight | Qt::AlignVCenter,
                   ajustado(p, q(_elide(rows[i].label, 28)), f.etiqueta.width()));
        const QColor color = c(f.valor >= 0 ? pal::GREEN : pal::RED);
        sin_borde(p, color);
        p.drawRoundedRect(f.barra, 3, 3);
        p.setPen(QPen(color));
        p.setFont(fuente_grafico(8, true));
        // Only the "+" is added here; a negative number brings its own minus. Zero counts as a
        // rise and reads "+0" in green.
        p.drawText(f.texto, Qt::AlignLeft | Qt::AlignVCenter, q((f.valor >= 0 ? "+" : "") + _entero(f.valor)));
    }
}

DonutChart::DonutChart(QWidget* parent) : QWidget(parent) { setMinimumHeight(270); }

// Keeps five rows at most, one for each colour of the ring. Shares are of the rows kept, so the
// tooltip and the legend give the same percentages.
void DonutChart::set_data(const std::vector<FilaValor>& r, const QString& centro) {
    rows.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, r.size())));
    center = centro;
    // The legend may cut a long label on a narrow panel: the tooltip lists each one whole.
    double total = 0.0;
    for (const auto& r : rows) total += positivo(r.valor);
    QStringList lineas;
    if (total > 0.0)
        for (const auto& r : rows) lineas << q(r.label.value_or("—") + "  " + _pct(positivo(r.valor) / total));
    // Without a positive amount the list is empty, which also clears the tooltip of earlier data.
    setToolTip(lineas.join(QLatin1Char('\n')));
    update();
}

void DonutChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    const GeometriaDona g = geometria_dona(width(), height(), rows);
    if (g.vacia) return vacio(p, this, QStringLiteral("Sin composición disponible."));
    const QColor colores[] = {c(pal::PURPLE_DARK), c(pal::PURPLE), c(pal::PURPLE_MID), c(pal::PURPLE_LIGHT),
                              c("#E5D8F5")};
    for (std::size_t i = 0; i < g.porciones.size(); ++i) {
        // A row without a positive amount gets no slice but keeps its legend line. Colours go by
        // row index in both loops, so skipping it shifts none of them.
        if (positivo(rows[i].valor) <= 0) continue;
        sin_borde(p, colores[i % 5]);
        p.drawPie(g.rect, g.porciones[i].inicio, g.porciones[i].arco);
    }
    // The hole is a white disc over full pie slices, so it must come after them and before the
    // text in the centre.
    sin_borde(p, Qt::white);
    p.drawEllipse(g.inner);
    p.setPen(QPen(c(pal::TEXT)));
    p.setFont(fuente_grafico(15, true));
    p.drawText(g.inner, Qt::AlignCenter, center.isEmpty() ? q(_entero(g.total)) : center);
    p.setFont(fuente_grafico(8));
    for (std::size_t i = 0; i < g.porciones.size(); ++i) {
        sin_borde(p, colores[i % 5]);
        p.drawRoundedRect(g.porciones[i].muestra, 2, 2);
        p.setPen(QPen(c(pal::TEXT)));
        // The share always shows. A label wider than the room left takes a second line (the
        // rows are 28 px apart); only what still does not fit there is cut with "…".
        const QString cola = q("  " + _pct(positivo(rows[i].valor) / g.total));
        const QFontMetricsF fm(p.font());
        const QString etiqueta = q(_elide(rows[i].label, 24));
        const QRectF& caja = g.porciones[i].texto;
        if (fm.horizontalAdvance(etiqueta + cola) <= caja.width()) {
            p.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter, etiqueta + cola);
        } else {
            // Two lines hold twice the box width; the share and 12 px of slack for the line break
            // come off first. With a box of 120 and a share of 40 the name may take 240 - 40 - 12
            // = 188 px.
            const QString nombre = fm.elidedText(etiqueta, Qt::ElideRight,
                                                 std::max(0.0, 2 * caja.width() - fm.horizontalAdvance(cola) - 12));
            // The box grows from 18 to 28 px, the full distance between legend rows, so two lines
            // do not reach the next row's box.
            p.drawText(caja.adjusted(0, -5, 0, 5), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, nombre + cola);
        }
    }
}

GaugeChart::GaugeChart(QWidget* parent) : QWidget(parent) { setMinimumHeight(230); }

void GaugeChart::set_value(std::optional<double> v, const QString& l, const std::optional<QString>& n,
                           std::optional<double> a, std::optional<double> f) {
    value = v;
    label = l;
    note = n;
    actual = a;
    forecast = f;
    update();
}

QString GaugeChart::texto_comparacion(std::optional<double> a, std::optional<double> f) {
    // The forecast is checked first: without one there is nothing to compare with, even if sales
    // are known.
    if (!f) return QStringLiteral("Sin comparación disponible");
    if (!a) return q("Sin venta real cargada / " + _entero(*f) + " pronosticadas");
    return q(_entero(*a) + " reales / " + _entero(*f) + " pronosticadas");
}

void GaugeChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width(), h = height();
    p.fillRect(QRectF(0, 0, w, h), Qt::white);
    p.setPen(QPen(c(pal::TEXT)));
    p.setFont(fuente_grafico(24, true));
    p.drawText(QRectF(18, 18, w - 36, 42), Qt::AlignCenter, q(value ? _pct(*value) : std::string("—")));
    const QRectF bar(28, 78, std::max(40, w - 56), 22);
    sin_borde(p, c("#E8E4EE"));
    p.drawRoundedRect(bar, 11, 11);
    if (value) {
        // Only the bar is limited to the range 0 to 1. A value of 1.2 fills it and still reads
        // "120%" above.
        const double f = std::max(0.0, std::min(1.0, *value));
        // Up to 5% over the forecast stays green; beyond that the bar turns purple.
        sin_borde(p, c(*value <= 1.05 ? pal::GREEN : pal::PURPLE));
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * f, bar.height()), 11, 11);
    }
    p.setPen(QPen(c(pal::TEXT)));
    // On a narrow card the comparison line takes a smaller size rather than losing both ends.
    const QRectF linea(14, 112, w - 28, 26);
    const QString comparacion = texto_comparacion(actual, forecast);
    int puntos = 11;
    // Tries sizes 11 down to 7 and stops at the first that fits; a text still too wide at 7 is cut
    // with "…" below.
    while (puntos > 7 && QFontMetricsF(fuente_grafico(puntos, true)).horizontalAdvance(comparacion) > linea.width())
        --puntos;
    p.setFont(fuente_grafico(puntos, true));
    p.drawText(linea, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(comparacion, Qt::ElideRight, linea.width()));
    p.setFont(fuente_grafico(9, true));
    p.drawText(QRectF(10, 143, w - 20, 20), Qt::AlignCenter, label);
    if (note && !note->isEmpty()) {
        p.setPen(QPen(c(pal::MUTED)));
        p.setFont(fuente_grafico(8));
        // At a height of 230 the note gets 58 px and wraps inside them; the floor of 40 keeps a
        // usable box on a lower widget.
        p.drawText(QRectF(14, 166, w - 28, std::max(40, h - 172)), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   *note);
    }
}

}  // namespace ui::pronostico::pronostico_decision_v1
