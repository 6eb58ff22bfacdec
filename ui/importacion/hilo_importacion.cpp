#include "ui/importacion/hilo_importacion.hpp"

namespace ui {

HiloImportacion::HiloImportacion(std::function<void()> trabajo, QObject* parent)
    : QThread(parent), trabajo_(std::move(trabajo)) {
    // `finished` is emitted from the ending thread; `terminado` is re-emitted
    // on the owner's thread once the thread no longer runs.
    connect(this, &QThread::finished, this, [this] {
        wait();
        emit terminado();
    }, Qt::QueuedConnection);
}

void HiloImportacion::run() {
    try {
        if (trabajo_) trabajo_();
    } catch (...) {
        error_ = std::current_exception();
    }
}

void HiloImportacion::relanzar_error() const {
    if (error_) std::rethrow_exception(error_);
}

}  // namespace ui
