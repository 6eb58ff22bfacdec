#include "app/capturas_registro.hpp"

#include "app/ventana_principal.hpp"

namespace app {

std::vector<Captura> capturas_registradas() {
    std::vector<Captura> c;
    // One line per screen, tab or dialog; keep each screen's entries together.
    c.push_back({"datos", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_datos(); return &v; }});
    c.push_back({"configuracion", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_configuracion(); return &v; }});
    return c;
}

}  // namespace app
