#pragma once
// What a screen shows instead of its figures while the store holds no sale
// yet: one text and one look for every screen.
#include <QLabel>
#include <QStackedWidget>

namespace ui::kit {

// The shared text, for screens that write it into a label of their own.
QString texto_sin_datos();

// A wrapped, framed notice with the shared text, hidden until the screen's
// service says there are no sales (`setVisible(sin_ventas)`).
QLabel* aviso_sin_datos(QWidget* padre = nullptr);

// Takes the place of `contenido` in its parent's layout and holds it: the
// content, or the notice in its place (`sin_ventas(true)`).
class CubiertaSinDatos : public QStackedWidget {
public:
    explicit CubiertaSinDatos(QWidget* contenido);
    void sin_ventas(bool si);
    bool cubierta() const { return currentIndex() == 1; }
    QLabel* aviso = nullptr;
};

// Covers `contenido` where it stands (see CubiertaSinDatos).
CubiertaSinDatos* cubrir_sin_datos(QWidget* contenido);

}  // namespace ui::kit
