#pragma once
// Test support for the import screens: waiting for the event loop and a
// small commercial database with loads and sales.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <functional>

#include "core/base_comercial_prueba.hpp"

namespace pruebas::pantallas {

// Runs the event loop until `hecho` holds or `ms` pass; true when it held.
inline bool esperar(const std::function<bool()>& hecho, int ms = 20000) {
    QElapsedTimer reloj;
    reloj.start();
    while (!hecho()) {
        if (reloj.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The first label under `raiz` whose object name is `nombre`.
inline QLabel* etiqueta(QWidget* raiz, const char* nombre) { return raiz->findChild<QLabel*>(nombre); }

// Whether `control` is drawn differently once disabled (its style sheet has a
// rule for it); its enabled state is left as it was.
inline bool se_ve_deshabilitado(QWidget* control) {
    const bool antes = control->isEnabled();
    control->setEnabled(true);
    const QImage activo = control->grab().toImage();
    control->setEnabled(false);
    const QImage inactivo = control->grab().toImage();
    control->setEnabled(antes);
    return !activo.isNull() && activo != inactivo;
}

using pruebas::servicios::BaseComercial;

}  // namespace pruebas::pantallas
