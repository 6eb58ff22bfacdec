#include "ui/kit/lectura.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

#include <QEvent>

namespace ui::kit {

QString describir_error(const std::exception& e) { return QString::fromStdString(core::plataforma::describir(e)); }

QString explicar_error(const std::exception& e) { return QString::fromStdString(core::plataforma::explicar(e)); }

bool es_rechazo_de_la_base(const QString& mensaje) {
    return core::plataforma::es_texto_de_perdida(mensaje.toStdString());
}

QString describir_error_actual() {
    try {
        throw;
    } catch (const std::exception& e) {
        return describir_error(e);
    } catch (...) {
        return QString::fromUtf8(core::plataforma::ERROR_DESCONOCIDO);
    }
}

void avisar_dano_actual() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        core::plataforma::avisar_si_dano(e);
    } catch (...) {
        // no damage to tell
    }
}

RanuraLectura::RanuraLectura(QWidget* pantalla, Solapes modo, Vencimiento vencimiento)
    : QObject(pantalla), pantalla_(pantalla), modo_(modo), vencimiento_(vencimiento) {
    if (pantalla_) pantalla_->installEventFilter(this);
}

RanuraLectura::~RanuraLectura() {
    if (pantalla_) pantalla_->removeEventFilter(this);
    esperar();
}

void ContextoLectura::progreso(const QString& texto) {
    if (cancelada()) return;
    // Posted to the slot's thread; the slot outlives the worker, and an event
    // still queued when it goes away is dropped with it.
    auto* ranura = ranura_;
    const auto serie = serie_;
    QMetaObject::invokeMethod(
        ranura, [ranura, serie, texto] { ranura->entregar_progreso(serie, texto); }, Qt::QueuedConnection);
}

void RanuraLectura::entregar_progreso(std::uint64_t serie, const QString& texto) {
    if (!contexto_ || serie != serie_ || contexto_->cancelada()) return;
    emit progreso(texto);
}

void RanuraLectura::cancelar() {
    if (!contexto_ || contexto_->cancelada()) return;
    contexto_->cancelada_.store(true, std::memory_order_relaxed);
    pendiente_ = false;
}

void RanuraLectura::esperar() {
    if (hilo_) hilo_->wait();
}

bool RanuraLectura::solicitar() {
    if (activa_) {
        if (modo_ == Solapes::plegar) pendiente_ = true;
        return false;
    }
    iniciar();
    return true;
}

bool RanuraLectura::solicitar_si_hace_falta() {
    if (activa_ || vigente_) return false;
    iniciar();
    return true;
}

bool RanuraLectura::visible() const { return !pantalla_ || pantalla_->isVisible(); }

void RanuraLectura::vencer() {
    vigente_ = false;
    if (vencimiento_ == Vencimiento::a_peticion) {
        // Only marked: a running read already holds the old data and is
        // followed by one more (see `al_terminar`); otherwise the next
        // request reads.
        if (activa_) pendiente_ = true;
        else vencida_ = true;
        return;
    }
    if (pantalla_ && !pantalla_->isVisible()) {
        vencida_ = true;
        return;
    }
    vencida_ = false;
    // A stale mark during a read always gives one more read, whatever the mode:
    // the running one may already hold the old data.
    if (activa_) {
        pendiente_ = true;
        return;
    }
    iniciar();
}

bool RanuraLectura::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == pantalla_ && evento->type() == QEvent::Show && vencida_ &&
        vencimiento_ == Vencimiento::al_mostrarse) {
        vencida_ = false;
        if (activa_) pendiente_ = true;
        else iniciar();
    }
    return QObject::eventFilter(objeto, evento);
}

void RanuraLectura::iniciar() {
    if (!preparar_) return;
    activa_ = true;
    pendiente_ = false;
    vigente_ = false;
    // The read about to start takes a waiting stale mark with it: it reads
    // the store as it is now, so the next show needs no second read.
    vencida_ = false;
    emit iniciada();
    Lectura lectura;
    try {
        lectura = preparar_();
    } catch (...) {
        const QString texto = describir_error_actual();
        activa_ = false;
        if (fallar_) fallar_(texto);
        emit terminada(false);
        return;
    }
    entrega_ = std::make_shared<Entrega>();
    contexto_ = std::shared_ptr<ContextoLectura>(new ContextoLectura(this, ++serie_));
    auto destino = entrega_;
    hilo_ = new HiloLectura(
        [lectura = std::move(lectura), destino, contexto = contexto_] { *destino = lectura(*contexto); }, this);
    connect(hilo_, &QThread::finished, this, &RanuraLectura::al_terminar);
    hilo_->start();
}

void RanuraLectura::al_terminar() {
    auto* hilo = hilo_;
    hilo_ = nullptr;
    if (hilo) {
        // `finished` comes from the ending thread: once it has stopped, what
        // follows runs with no worker left.
        hilo->wait();
        hilo->deleteLater();
    }
    Entrega entrega = entrega_ && *entrega_ ? *entrega_ : Entrega{};
    entrega_.reset();
    // A read cancelled at any moment before this point delivers nothing.
    const bool cancelada_ya = contexto_ && contexto_->cancelada();
    contexto_.reset();
    if (cancelada_ya) entrega = {};
    bool ok = false;
    try {
        ok = entrega ? entrega() : false;
    } catch (...) {
        const QString texto = describir_error_actual();
        ok = false;
        try {
            if (fallar_) fallar_(texto);
        } catch (...) {
        }
    }
    activa_ = false;
    vigente_ = ok && !pendiente_ && !vencida_;
    // The folded reload starts before the end is announced, so that a
    // handler of `terminada` sees through `activa()` whether one follows.
    // Asked to wait for requests, a hidden screen keeps it as a stale mark.
    if (pendiente_) {
        pendiente_ = false;
        if (vencimiento_ == Vencimiento::a_peticion && !visible()) vencida_ = true;
        else iniciar();
    }
    if (cancelada_ya) emit cancelada();
    emit terminada(ok);
}

}  // namespace ui::kit
