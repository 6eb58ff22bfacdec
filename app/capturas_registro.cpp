#include "app/capturas_registro.hpp"

#include "app/ventana_principal.hpp"
#include "ui/pronostico/pronostico_decision_v1.hpp"
#include "ui/resultados/resultados_operacion_v1.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTabWidget>
#include <QThread>

namespace app {

namespace {

using ui::pronostico::pronostico_decision_v1::PantallaPronosticoDecision;

// Processes events until `listo` holds or 30 s pass.
template <class F>
void esperar(F listo) {
    const QDeadlineTimer limite(30000);
    while (!listo() && !limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
}

// The PRONÓSTICO page shown and loaded, on the tab `pestana`.
PantallaPronosticoDecision* pronostico(VentanaPrincipal& v, int pestana) {
    v.mostrar_pronostico();
    auto* p = dynamic_cast<PantallaPronosticoDecision*>(v.pantalla_pronostico);
    if (!p) return nullptr;
    esperar([p] { return !p->lector_activo(); });
    p->tabs->setCurrentIndex(pestana);
    return p;
}

}  // namespace

std::vector<Captura> capturas_registradas() {
    std::vector<Captura> c;
    // One line per screen, tab or dialog; keep each screen's entries together.
    c.push_back({"datos", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_datos(); return &v; }});
    c.push_back({"configuracion", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_configuracion(); return &v; }});
    c.push_back({"pronostico", [](VentanaPrincipal& v) -> QWidget* { return pronostico(v, 0) ? &v : nullptr; }});
    c.push_back({"pronostico/productos", [](VentanaPrincipal& v) -> QWidget* { return pronostico(v, 1) ? &v : nullptr; }});
    c.push_back({"pronostico/clientes", [](VentanaPrincipal& v) -> QWidget* { return pronostico(v, 2) ? &v : nullptr; }});
    c.push_back({"pronostico/detalle_producto", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = pronostico(v, 0);
                     if (!p) return nullptr;
                     QDialog* d = p->crear_detalle_productos();
                     // The embedded screen's state comes from the controller's own thread.
                     esperar([&v] {
                         return !v.forecast_controller->tiene_trabajo() && !v.forecast_controller->tiene_pendientes();
                     });
                     return d;
                 }});
    c.push_back({"pronostico/detalle_cliente", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = pronostico(v, 0);
                     return p ? p->crear_detalle_clientes() : nullptr;
                 }});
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
