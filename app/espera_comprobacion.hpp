#pragma once
// How a save of the window waits for the check of the store it needs (the
// store changed outside DORVA since it was last checked): the check runs on
// a worker of its own while a box over the window says so and the window
// takes no input (the save's button waits with it, so a second press is no
// second save); once the check answers, the box goes and the save goes on,
// or is refused with the check's answer.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace app {

// What the box says.
inline constexpr const char* MENSAJE_ESPERA_COMPROBACION =
    "Otro programa cambió la base de datos: DORVA la está verificando antes de guardar. El cambio se guardará en "
    "cuanto termine.";

// The box, over `ventana`, not shown yet (the screenshot program renders it).
QDialog* caja_espera_comprobacion(QWidget* ventana);

// Runs `comprobacion` off the interface thread and returns when it ended,
// raising what it raised, the box shown over `ventana` meanwhile.
void esperar_comprobacion(QWidget* ventana, const std::function<void()>& comprobacion);

}  // namespace app
