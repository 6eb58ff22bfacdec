/*
 * Computes the main window's geometry from the screen's free area and applies it.
 */
#include "app/tamano_ventana.hpp"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace app {

QRect geometria_ventana(const QRect& disponible) {
    if (disponible.isEmpty()) return QRect(QPoint(0, 0), TAMANO_VENTANA);
    // The minimum is applied last and so wins over the area: 1366 x 728 first gives 1366 x 728,
    // then 1366 x 730. The height left over is -2, which the max below turns into offset 0.
    const QSize tamano = TAMANO_VENTANA.boundedTo(disponible.size()).expandedTo(TAMANO_MINIMO_VENTANA);
    const int x = disponible.left() + std::max(0, (disponible.width() - tamano.width()) / 2);
    const int y = disponible.top() + std::max(0, (disponible.height() - tamano.height()) / 2);
    return QRect(QPoint(x, y), tamano);
}

void ajustar_a_pantalla(QWidget& ventana) {
    const QScreen* pantalla = ventana.screen();
    const QRect g = geometria_ventana(pantalla ? pantalla->availableGeometry() : QRect());
    // Also true without a known screen, where the empty area yields the full size.
    if (g.size() == TAMANO_VENTANA) {
        ventana.resize(g.size());
        return;
    }
    ventana.setGeometry(g);
    ventana.setWindowState(ventana.windowState() | Qt::WindowMaximized);
}

}  // namespace app
