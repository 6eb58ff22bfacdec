#include "app/vigia_datos.hpp"

#include <QEvent>
#include <QWidget>

#include <utility>

#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"

namespace app {

VigiaDatos::VigiaDatos(ui::kit::AvisosDatos* avisos, Fuente fuente, QWidget* ventana)
    : avisos_(avisos), fuente_(std::move(fuente)) {
    ranura_ = new ui::kit::RanuraLectura(nullptr, ui::kit::Solapes::plegar);
    ranura_->setParent(this);
    ranura_->configurar<std::optional<Firma>>([this] { return std::function<std::optional<Firma>()>(fuente_); },
                                              [this](std::optional<Firma>&& firma) { recibir(std::move(firma)); },
                                              [this](const QString& error) { rechazar(error); });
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
    const bool referencia = (!ultima_ && !rechazada_) || rebasar_;
    rebasar_ = false;
    // A store refused until now and read again (the copy accepted) is a change.
    const bool era_rechazada = std::exchange(rechazada_, false);
    if (!referencia && !era_rechazada && *ultima_ == firma) return;
    ultima_ = std::move(firma);
    if (!referencia && avisos_) emit avisos_->datos_externos();
}

void VigiaDatos::rechazar(const QString& error) {
    // A store the gate refuses as not the one DORVA saved here (another
    // folder's copied in, commits missing) is a change: every screen reads
    // again, through the same gate, and is told the same. Any other failure
    // (a lock held a while) is none: the next check tries again.
    if (ranura_->pendiente() || !ui::kit::es_rechazo_de_la_base(error)) return;
    const bool referencia = (!ultima_ && !rechazada_) || rebasar_;
    rebasar_ = false;
    if (std::exchange(rechazada_, true)) return;  // told already
    if (!referencia && avisos_) emit avisos_->datos_externos();
}

}  // namespace app
