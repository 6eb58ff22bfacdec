#include "ui/kit/rueda.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QWheelEvent>

namespace ui {

namespace {

class FiltroRueda : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::Wheel) return false;
        auto* selector = qobject_cast<QWidget*>(objeto);
        if (!selector || selector->hasFocus()) return false;
        // The chooser never sees the wheel: it goes to the parents, nearest
        // first, until one takes it (the scroll area of the page scrolls).
        auto* rueda = static_cast<QWheelEvent*>(evento);
        bool tomada = false;
        for (QWidget* padre = selector->parentWidget(); padre && !tomada; padre = padre->parentWidget()) {
            QWheelEvent copia(selector->mapTo(padre, rueda->position()), rueda->globalPosition(), rueda->pixelDelta(),
                              rueda->angleDelta(), rueda->buttons(), rueda->modifiers(), rueda->phase(),
                              rueda->inverted(), rueda->source(), rueda->pointingDevice());
            copia.setAccepted(true);
            QCoreApplication::sendEvent(padre, &copia);
            tomada = copia.isAccepted();
            if (padre->isWindow()) break;
        }
        evento->setAccepted(tomada);
        return true;
    }
};

}  // namespace

void rueda_solo_con_foco(QWidget* selector) {
    if (!selector) return;
    selector->setFocusPolicy(Qt::StrongFocus);
    selector->installEventFilter(new FiltroRueda(selector));
}

}  // namespace ui
