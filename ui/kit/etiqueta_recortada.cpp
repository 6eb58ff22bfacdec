/*
 * Replaces the label's own painting with text elided to the present width, recomputed at each
 * paint so that it follows a resize.
 */
#include "ui/kit/etiqueta_recortada.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace ui::kit {

EtiquetaRecortada::EtiquetaRecortada(const QString& texto, QWidget* parent) : QLabel(texto, parent) {
    setTextFormat(Qt::PlainText);
    setToolTip(texto);
}

// Width 0 lets a layout squeeze the label below its text; the height still keeps the line whole.
QSize EtiquetaRecortada::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString EtiquetaRecortada::texto_visible() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin()));
}

void EtiquetaRecortada::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    drawFrame(&pintor);
    // The margin comes off both sides, as in `texto_visible`, so the elided text fits this box.
    const QRect caja = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&pintor, caja, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), texto_visible(), foregroundRole());
}

}  // namespace ui::kit
