#pragma once
// The screens, tabs and dialogs the screenshot program (dorva-capturas) can
// render. Each entry brings the main window to what it names and returns the
// widget to render: the window itself for a screen or a tab, or a dialog it
// opened (shown without a modal loop; the program closes and deletes it).
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace app {

class VentanaPrincipal;

struct Captura {
    QString nombre;  // "datos", "resumen/tablas", "agenda/evidencia"
    std::function<QWidget*(VentanaPrincipal&)> preparar;
    // Run once the capture was written, when it left the window in a state
    // its own data would not (a refusal shown on a screen read before): the
    // screens read again, so the next capture finds them as the store has them.
    std::function<void(VentanaPrincipal&)> deshacer = {};
};

// Every registered capture, screens first, each followed by its tabs and dialogs.
std::vector<Captura> capturas_registradas();

}  // namespace app
