/*
 * Scales logos and elides a label's text for the header. The label keeps the whole text apart from
 * what it displays, and setting the text, resizing, showing or a font or style change cuts it
 * again from that whole.
 */
#include "app/cabecera.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

namespace app {

// With 40 and 160, a 400x100 logo becomes 160x40; an 800x100 one would be 320x40, so it becomes
// 160x20.
QPixmap logo_a_altura(const QPixmap& logo, int alto, int ancho_maximo) {
    if (logo.isNull() || logo.height() <= 0) return logo;
    const QPixmap r = logo.scaledToHeight(alto, Qt::SmoothTransformation);
    if (r.width() <= ancho_maximo) return r;
    return logo.scaledToWidth(ancho_maximo, Qt::SmoothTransformation);
}

void EtiquetaElidida::fijar_texto(const QString& texto) {
    completo_ = texto;
    setToolTip(texto);
    updateGeometry();
    ajustar();
}

// Measures the whole text, not the displayed one: a cut label would otherwise ask for its cut
// width and never grow back.
QSize EtiquetaElidida::sizeHint() const {
    const QFontMetrics m = fontMetrics();
    const QMargins c = contentsMargins();
    // One pixel more than the advance: elidedText() cuts a text that only just fits.
    return {m.horizontalAdvance(completo_) + 1 + c.left() + c.right() + 2 * margin(),
            std::max(QLabel::sizeHint().height(), m.height() + c.top() + c.bottom())};
}

QSize EtiquetaElidida::minimumSizeHint() const { return {0, sizeHint().height()}; }

void EtiquetaElidida::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    ajustar();
}

void EtiquetaElidida::showEvent(QShowEvent* evento) {
    QLabel::showEvent(evento);
    ajustar();
}

void EtiquetaElidida::changeEvent(QEvent* evento) {
    QLabel::changeEvent(evento);
    if (evento->type() == QEvent::FontChange || evento->type() == QEvent::StyleChange) {
        updateGeometry();
        ajustar();
    }
}

void EtiquetaElidida::ajustar() {
    const QString visible =
        isVisible() ? fontMetrics().elidedText(completo_, Qt::ElideRight, contentsRect().width() - 2 * margin())
                    : completo_;
    // An unchanged text is not set again, which spares a needless layout update.
    if (visible != text()) QLabel::setText(visible);
}

}  // namespace app
