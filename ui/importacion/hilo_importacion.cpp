#include "ui/importacion/hilo_importacion.hpp"

#include "ui/kit/lectura.hpp"

namespace ui {

HiloImportacion::HiloImportacion(std::function<void()> trabajo, QObject* parent)
    : QObject(parent), trabajo_(std::move(trabajo)), ranura_(new kit::RanuraLectura(nullptr, kit::Solapes::descartar)) {
    ranura_->setParent(this);
    // The step keeps its own error (whatever its type) for `relanzar_error`:
    // the slot's error text would lose what the caller's guard explains.
    ranura_->configurar<std::exception_ptr>(
        [this] {
            return std::function<std::exception_ptr()>([trabajo = trabajo_]() -> std::exception_ptr {
                try {
                    if (trabajo) trabajo();
                } catch (...) {
                    return std::current_exception();
                }
                return nullptr;
            });
        },
        [this](std::exception_ptr&& error) { error_ = std::move(error); }, [](const QString&) {});
    connect(ranura_, &kit::RanuraLectura::terminada, this, &HiloImportacion::terminado);
}

void HiloImportacion::iniciar() { ranura_->solicitar(); }

bool HiloImportacion::activo() const { return ranura_->activa(); }

void HiloImportacion::relanzar_error() const {
    if (error_) std::rethrow_exception(error_);
}

}  // namespace ui
