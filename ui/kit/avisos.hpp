#pragma once
// The change notifier: one object, owned by the main window and handed to the
// screens by the window's factory. Flows that change the store emit here;
// screens connect the signals they care about to their reader slot's
// `vencer()`, so each reloads when next shown instead of the window
// refreshing them one by one.
#include <QObject>

namespace ui::kit {

class AvisosDatos : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void carga_confirmada(qint64 carga_id);
    void analisis_terminado();
    void identidad_guardada();
    void gestion_registrada();
    void asignacion_cambiada();
    void objetivo_guardado();
};

}  // namespace ui::kit
