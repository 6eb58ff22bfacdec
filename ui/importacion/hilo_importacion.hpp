#pragma once
// One long step of an import (reading and validating a sales file, the
// commit) run off the interface thread, so the window keeps painting and
// answering while it works.
//
// The step is a plain function: it reads its inputs from copies it captured
// and leaves its outputs in values the caller owns, which the caller reads
// only after `terminado`. An error of the step is kept and handed back
// through `relanzar_error()` on the interface thread, where the caller's own
// error guard reports it as if the step had run there.
//
// A name over the kit's reader slot (without a screen): the worker is a
// child of this object, so the window's wait for its threads covers it.
#include <QObject>

#include <exception>
#include <functional>

namespace ui::kit {
class RanuraLectura;
}

namespace ui {

class HiloImportacion : public QObject {
    Q_OBJECT
public:
    HiloImportacion(std::function<void()> trabajo, QObject* parent);

    // Starts the step; a call while it runs does nothing.
    void iniciar();
    // From `iniciar()` until `terminado` was emitted.
    bool activo() const;
    // After `terminado`: rethrows the step's error, if any.
    void relanzar_error() const;
    bool fallo() const { return static_cast<bool>(error_); }

signals:
    // Delivered on the owner's thread once the step ended (with or without
    // error) and its worker has stopped.
    void terminado();

private:
    std::function<void()> trabajo_;
    std::exception_ptr error_;
    kit::RanuraLectura* ranura_;
};

}  // namespace ui
