/*
 * Builds the shared notice and a two-page stack that swaps a widget for it, with the content at
 * index 0 and the notice at index 1.
 */
#include "ui/kit/sin_datos.hpp"

#include <QLayout>
#include <QVBoxLayout>

#include "core/servicios/datos/estado_datos.hpp"

namespace ui::kit {

QString texto_sin_datos() { return QString::fromUtf8(core::servicios::estado_datos::TEXTO_SIN_VENTAS); }

QLabel* aviso_sin_datos(QWidget* padre) {
    auto* l = new QLabel(texto_sin_datos(), padre);
    l->setObjectName(QStringLiteral("avisoSinDatos"));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(
        QStringLiteral("QLabel#avisoSinDatos{background:#F4EEFB;color:#40275D;border:1px solid #DCCDEB;"
                       "border-radius:8px;padding:12px 16px;font-size:14px;font-weight:600;}"));
    // An explicit hide lasts when the parent is shown, so the notice waits for its own `show`.
    l->hide();
    return l;
}

CubiertaSinDatos::CubiertaSinDatos(QWidget* contenido) {
    QWidget* padre = contenido->parentWidget();
    QLayout* capa = padre ? padre->layout() : nullptr;
    // Must run before `addWidget`, which reparents `contenido` and so takes it out of this layout.
    // `replaceWidget` hands back the old layout item, which the caller owns; deleting it leaves
    // the widget alive.
    if (capa) delete capa->replaceWidget(contenido, this);
    addWidget(contenido);
    auto* pagina = new QWidget;
    auto* l = new QVBoxLayout(pagina);
    l->setContentsMargins(12, 12, 12, 12);
    aviso = aviso_sin_datos();
    // Undoes the notice's own hide; from here the current page alone decides whether it is seen.
    aviso->show();
    l->addWidget(aviso);
    l->addStretch(1);
    addWidget(pagina);
    setCurrentIndex(0);
}

void CubiertaSinDatos::sin_ventas(bool si) { setCurrentIndex(si ? 1 : 0); }

CubiertaSinDatos* cubrir_sin_datos(QWidget* contenido) { return new CubiertaSinDatos(contenido); }

}  // namespace ui::kit
