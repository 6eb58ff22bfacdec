#include "app/cierre_bloqueado.hpp"

// Qt's window-system layer: the one place a close asked of a blocked window
// can be seen (Qt 6's QGuiApplicationPrivate::processCloseEvent drops it).
#include <QtGui/private/qwindow_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace app {

namespace {

struct Vigilada {
    QPointer<QWidget> ventana;
    std::function<void()> al_pedir;
};

class Vigia final : public QWindowSystemEventHandler {
public:
    std::vector<Vigilada> ventanas;

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* evento) override {
        if (evento->type == QWindowSystemInterfacePrivate::Close) {
            auto* cierre = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(evento);
            QWindow* ventana = cierre->window.data();
            if (ventana && QWindowPrivate::get(ventana)->blockedByModalWindow) avisar(ventana);
        }
        return QWindowSystemEventHandler::sendEvent(evento);
    }

private:
    void avisar(QWindow* ventana) {
        std::erase_if(ventanas, [](const Vigilada& v) { return v.ventana.isNull(); });
        for (const Vigilada& v : ventanas) {
            if (v.ventana->windowHandle() != ventana) continue;
            // After Qt handled (dropped) the close: nothing runs inside its delivery.
            QTimer::singleShot(0, v.ventana.data(), v.al_pedir);
        }
    }
};

Vigia& vigia() {
    static Vigia* v = [] {
        auto* nuevo = new Vigia;  // lives to the process' end, as Qt's own handlers
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(nuevo);
        return nuevo;
    }();
    return *v;
}

}  // namespace

void vigilar_cierres_bloqueados(QWidget* ventana, std::function<void()> al_pedir) {
    vigia().ventanas.push_back({ventana, std::move(al_pedir)});
}

}  // namespace app
