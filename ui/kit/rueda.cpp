#include "ui/kit/rueda.hpp"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QObject>
#include <QTabBar>
#include <QWheelEvent>

namespace ui {

namespace {

// The chooser never sees the wheel: it goes to the parents, nearest first,
// until one takes it (the scroll area of the page scrolls). True when one did.
bool pasar_a_los_padres(QWidget* selector, QWheelEvent* rueda) {
    for (QWidget* padre = selector->parentWidget(); padre; padre = padre->parentWidget()) {
        QWheelEvent copia(selector->mapTo(padre, rueda->position()), rueda->globalPosition(), rueda->pixelDelta(),
                          rueda->angleDelta(), rueda->buttons(), rueda->modifiers(), rueda->phase(), rueda->inverted(),
                          rueda->source(), rueda->pointingDevice());
        copia.setAccepted(true);
        QCoreApplication::sendEvent(padre, &copia);
        if (copia.isAccepted()) return true;
        if (padre->isWindow()) break;
    }
    return false;
}

class FiltroRueda : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::Wheel) return false;
        auto* selector = qobject_cast<QWidget*>(objeto);
        if (!selector || selector->hasFocus()) return false;
        evento->setAccepted(pasar_a_los_padres(selector, static_cast<QWheelEvent*>(evento)));
        return true;
    }
};

bool es_barra_pestanas(QObject* objeto) { return qobject_cast<QTabBar*>(objeto) != nullptr; }

bool es_selector(QObject* objeto) {
    return qobject_cast<QComboBox*>(objeto) != nullptr || qobject_cast<QAbstractSpinBox*>(objeto) != nullptr ||
           es_barra_pestanas(objeto);
}

// The application's filter: it sees every event of every widget, so it only
// looks at the polish and the wheel of a chooser.
class FiltroRuedaPaginas : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        const auto tipo = evento->type();
        if (tipo != QEvent::Wheel && tipo != QEvent::Polish) return false;
        if (!es_selector(objeto)) return false;
        auto* selector = static_cast<QWidget*>(objeto);
        if (tipo == QEvent::Polish) {
            // A wheel gives the focus before any filter sees it: only a click
            // or Tab focuses a chooser.
            if (selector->focusPolicy() == Qt::WheelFocus) selector->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        // A chooser (a filter, a tab bar) never changes under a passing
        // wheel, in a scrolled page or not: the wheel scrolls what lies under it.
        if (selector->hasFocus()) return false;
        pasar_a_los_padres(selector, static_cast<QWheelEvent*>(evento));
        // Handled here either way: the window system's own hand-on to the
        // parents would give them the same notch a second time.
        evento->setAccepted(true);
        return true;
    }
};

}  // namespace

void rueda_solo_con_foco(QWidget* selector) {
    if (!selector) return;
    selector->setFocusPolicy(Qt::StrongFocus);
    selector->installEventFilter(new FiltroRueda(selector));
}

void rueda_solo_con_foco_en_paginas() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    static const char* const NOMBRE = "dorva_rueda_solo_con_foco";
    if (app->findChild<QObject*>(QString::fromLatin1(NOMBRE), Qt::FindDirectChildrenOnly)) return;
    auto* filtro = new FiltroRuedaPaginas(app);
    filtro->setObjectName(QString::fromLatin1(NOMBRE));
    app->installEventFilter(filtro);
}

}  // namespace ui
