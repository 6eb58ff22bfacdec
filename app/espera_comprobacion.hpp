#pragma once
// How a save of the window waits for the check of the store it needs (the
// store changed outside DORVA since it was last checked): the check runs on
// a worker of its own while a box over the window says so and the window
// takes no input (the save's button waits with it, so a second press is no
// second save); once the check answers, the box goes and the save goes on,
// or is refused with the check's answer. A save that finds the store's write
// lock held by another process waits the same way, without blocking the
// window's thread. A close of the window asked meanwhile is kept until the
// wait's answer: a save that goes on lets the window close after it, one
// refused drops the close (VentanaPrincipal::guardado_rechazado).
#include "core/almacen/sqlite_context_espera.hpp"

#include <QString>
#include <functional>
#include <string_view>

class QDialog;
class QWidget;

namespace app {

// What the box says.
inline constexpr const char* MENSAJE_ESPERA_COMPROBACION =
    "Otro programa cambió la base de datos: DORVA la está verificando antes de guardar. El cambio se guardará en "
    "cuanto termine.";

// The box, over `ventana`, not shown yet (the screenshot program renders it).
QDialog* caja_espera_comprobacion(QWidget* ventana);

// How often a save of the window's thread asks again for the store's write
// lock while another process holds it.
inline constexpr int INTERVALO_REINTENTO_MS = 40;

// The box of a save waiting for the write lock, saying `motivo`, over the
// open modal dialog (the one whose save waits) or else over `ventana`.
QDialog* caja_espera_escritura(QWidget* ventana, const QString& motivo);

// A save of the window's thread that finds the store's write lock taken:
// the window keeps painting (its input waits) while `intentar` is asked
// again every INTERVALO_REINTENTO_MS until it answers that the wait is
// over; past a moment the box above says why, and from then on, the box
// holding every other window's input, the window system's requests go
// through: a close of the window asked while the save waits is seen then,
// not after the save. True when the wait ended with the lock taken.
bool esperar_escritura(QWidget* ventana, std::string_view motivo,
                       const std::function<core::sqlite_context::Intento()>& intentar);

// Runs `comprobacion` off the interface thread and returns when it ended,
// raising what it raised, the box shown over `ventana` meanwhile (a close
// of the window is seen as it is asked, as above).
void esperar_comprobacion(QWidget* ventana, const std::function<void()>& comprobacion);

// Runs `trabajo` on a thread of its own while this thread serves its
// events, and returns once it ended, raising here what it raised.
void servir_mientras(const std::function<void()>& trabajo);

// A save of the window's thread is waiting in one of the two waits above:
// its write is still to come (the window's close waits for it).
bool hay_guardado_en_espera();

}  // namespace app
