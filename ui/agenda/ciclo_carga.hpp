#pragma once
// The load cycle both agenda screens share, over their own widgets and
// readers: the start and the end of an agenda load, its cancel, a close
// asked while a read runs and the readers' stop when the screen goes away.
// `Pantalla` holds `actualizar`, `cancelar`, `progreso`, `fase`, `contexto`,
// `_cargador`, `_cargador_evidencia`, `_cerrar_al_terminar` and
// `_habilitar_detalle(bool)`.
#include <QCloseEvent>
#include <QObject>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <vector>

#include "ui/kit/lectura.hpp"

namespace ui::agenda {

// Before a load: the refresh button, `controles` and the detail disabled,
// the progress running and the phase "Iniciando lectura…".
template <class Pantalla>
void empezar_carga(Pantalla& p, const std::vector<QWidget*>& controles) {
    p.actualizar->setEnabled(false);
    for (QWidget* w : controles) w->setEnabled(false);
    p._habilitar_detalle(false);
    p.progreso->setRange(0, 0);
    p.progreso->show();
    p.cancelar->show();
    p.fase->setText(QStringLiteral("Iniciando lectura…"));
}

// Asks the running load to stop, saying `texto` as its phase; nothing when none runs.
template <class Pantalla>
void pedir_cancelacion(Pantalla& p, const QString& texto) {
    if (!p.cargador_activo()) return;
    p._cargador->cancelar();
    p.cancelar->setEnabled(false);
    p.fase->setText(texto);
}

// After a load: the progress hidden. A screen waiting to close closes now
// (false); otherwise the refresh button and `controles` are enabled again.
template <class Pantalla>
bool terminar_carga(Pantalla& p, const std::vector<QWidget*>& controles) {
    p.progreso->hide();
    p.cancelar->hide();
    p.cancelar->setEnabled(true);
    p.fase->clear();
    if (p._cerrar_al_terminar) {
        p.close();
        return false;
    }
    p.actualizar->setEnabled(true);
    for (QWidget* w : controles) w->setEnabled(true);
    return true;
}

// A close while the agenda or the evidence is read: both are cancelled, the
// screen closes once they end and the close is ignored (true). False when
// nothing reads.
template <class Pantalla>
bool aplazar_cierre(Pantalla& p, QCloseEvent* evento) {
    std::vector<ui::kit::RanuraLectura*> activos;
    for (ui::kit::RanuraLectura* r : {static_cast<ui::kit::RanuraLectura*>(p._cargador),
                                      static_cast<ui::kit::RanuraLectura*>(p._cargador_evidencia)})
        if (r->activa()) activos.push_back(r);
    if (activos.empty()) return false;
    p._cerrar_al_terminar = true;
    for (ui::kit::RanuraLectura* r : activos) r->cancelar();
    p.contexto->setText(QStringLiteral("Cerrando de forma segura cuando concluya la lectura en curso…"));
    evento->ignore();
    return true;
}

// The readers are children of the screen: stopped and waited for before the
// state they report to goes away (the first step of its destructor).
inline void detener_lectores(QObject* pantalla, std::initializer_list<ui::kit::RanuraLectura*> lectores) {
    for (ui::kit::RanuraLectura* r : lectores) {
        r->disconnect(pantalla);
        r->cancelar();
        r->esperar();
    }
}

}  // namespace ui::agenda
