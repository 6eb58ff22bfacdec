#pragma once
// The change notifier: one object, owned by the main window and handed to the
// screens by the window's factory. Flows that change the store emit here;
// screens connect the signals they care about to their reader slot's
// `vencer()`, so each reloads when next shown instead of the window
// refreshing them one by one.
//
// `seguir_datos` is the one wiring of "the store's data changed" (a load
// committed, an analysis finished, another process wrote, a month
// confirmed): every reader slot
// under a widget, its panels and tabs included, is marked stale once per
// signal, however many followers (a screen and the window around it) reach it.
#include <QObject>
#include <QWidget>

namespace ui::kit {

class AvisosDatos : public QObject {
    Q_OBJECT
public:
    explicit AvisosDatos(QObject* parent = nullptr);

    // How many data-change signals (load, analysis, outside change, month
    // confirmed) were emitted so far.
    quint64 serie_datos() const { return serie_datos_; }

signals:
    void carga_confirmada(qint64 carga_id);
    void analisis_terminado();
    void identidad_guardada();
    void gestion_registrada();
    void asignacion_cambiada();
    void objetivo_guardado();
    // Another process changed the store (its sales or its latest run).
    void datos_externos();
    // A month was confirmed complete in PRONÓSTICO: every reader of a month's
    // state reads it again.
    void mes_confirmado();

private:
    quint64 serie_datos_ = 0;
};

// Marks every reader slot under `pantalla` stale at each data-change signal of
// `avisos` (each slot once per signal). Null arguments connect nothing.
void seguir_datos(AvisosDatos* avisos, QWidget* pantalla);

}  // namespace ui::kit
