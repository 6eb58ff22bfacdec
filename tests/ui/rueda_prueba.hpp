#pragma once
// Turning the mouse wheel in tests as the window system does: a spontaneous
// event, which the application hands on to the parents when it is ignored.
#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace pruebas {

// One notch down over the middle of `w`.
inline void rueda_abajo(QWidget* w) {
    const QPointF local = QRectF(w->rect()).center();
    QWheelEvent e(local, QPointF(w->mapToGlobal(local)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(w, &e);
}

}  // namespace pruebas
