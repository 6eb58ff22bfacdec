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
};

// Every registered capture, screens first, each followed by its tabs and dialogs.
std::vector<Captura> capturas_registradas();

}  // namespace app
