#include "app/capturas_registro.hpp"

#include "app/ventana_principal.hpp"
#include "ui/resumen/resumen.hpp"
#include "ui/resultados/resultados_operacion_v1.hpp"

namespace app {

std::vector<Captura> capturas_registradas() {
    std::vector<Captura> c;
    // One line per screen, tab or dialog; keep each screen's entries together.
    c.push_back({"resumen", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_resumen(); return &v; }});
    c.push_back({"resumen/tablas", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_resumen();
                     if (auto* r = qobject_cast<ui::resumen::PantallaResumen*>(v.pantalla_resumen))
                         r->vistas->setCurrentIndex(1);
                     return &v;
                 }});
    c.push_back({"datos", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_datos(); return &v; }});
    c.push_back({"configuracion", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_configuracion(); return &v; }});
    // The OPERACIÓN view in a plain host until the RESULTADOS page shows it as its tab.
    c.push_back({"resultados/operacion", [](VentanaPrincipal&) -> QWidget* {
                     auto* vista = new ui::resultados::PantallaResultadosOperacion(1);
                     vista->resize(1366, 768);
                     vista->cargar(false);
                     return vista;
                 }});
    return c;
}

}  // namespace app
