#include "app/vigia_datos.hpp"

#include <QEvent>
#include <QWidget>

#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"

namespace app {

VigiaDatos::VigiaDatos(ui::kit::AvisosDatos* avisos, Fuente fuente, QWidget* ventana)
    : avisos_(avisos), fuente_(std::move(fuente)) {
    ranura_ = new ui::kit::RanuraLectura(nullptr, ui::kit::Solapes::plegar);
    ranura_->setParent(this);
    ranura_->configurar<std::optional<Firma>>([this] { return std::function<std::optional<Firma>()>(fuente_); },
                                              [this](std::optional<Firma>&& firma) { recibir(std::move(firma)); },
                                              [](const QString&) {
                                                  // An unreadable store is no change: the next check tries again.
                                              });
    if (avisos_) {
        const auto propio = [this] {
            rebasar_ = true;
            comprobar();
        };
        connect(avisos_, &ui::kit::AvisosDatos::carga_confirmada, this, [propio](qint64) { propio(); });
        connect(avisos_, &ui::kit::AvisosDatos::analisis_terminado, this, propio);
        // The window's own saves move the store's count of DORVA's commits.
        connect(avisos_, &ui::kit::AvisosDatos::identidad_guardada, this, propio);
        connect(avisos_, &ui::kit::AvisosDatos::gestion_registrada, this, propio);
        connect(avisos_, &ui::kit::AvisosDatos::asignacion_cambiada, this, propio);
        connect(avisos_, &ui::kit::AvisosDatos::objetivo_guardado, this, propio);
    }
    if (ventana) ventana->installEventFilter(this);
}

void VigiaDatos::comprobar() {
    if (fuente_) ranura_->solicitar();
}

bool VigiaDatos::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::WindowActivate) comprobar();
    return QObject::eventFilter(objeto, evento);
}

void VigiaDatos::recibir(std::optional<Firma> firma) {
    // A read followed by another (asked during it) may predate the change that asked.
    if (ranura_->pendiente()) return;
    const bool referencia = !ultima_ || rebasar_;
    rebasar_ = false;
    if (!referencia && *ultima_ == firma) return;
    ultima_ = std::move(firma);
    if (!referencia && avisos_) emit avisos_->datos_externos();
}

}  // namespace app
