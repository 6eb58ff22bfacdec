/*
 * Builds the list of named captures: each entry pairs a name with a function that brings the main
 * window to a state and returns the widget to capture, or null when the team screen is not of the
 * expected type. The team entries first go through equipo_cargado(), which shows that screen and
 * waits for its reads. Nothing is shown while the list is built; that happens when an entry's
 * function is called.
 */
#include "app/capturas_registro.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/ventana_principal.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/equipo/panorama_integrado_v1.hpp"

namespace app {

namespace {

namespace me = ui::equipo::mi_equipo;

// MI EQUIPO shown and its load delivered (or failed), so tabs and dialogs have their data.
me::PantallaMiEquipo* equipo_cargado(VentanaPrincipal& v) {
    v.mostrar_equipo();
    auto* p = dynamic_cast<me::PantallaMiEquipo*>(v.pantalla_equipo);
    if (!p) return nullptr;
    QElapsedTimer reloj;
    reloj.start();
    auto* capa = dynamic_cast<ui::equipo::panorama_integrado_v1::PantallaMiEquipo*>(p);
    // Still reading while either the screen's own reader or the panorama's panel is active; the
    // panel counts only when the screen is the integrated type and has one.
    auto leyendo = [p, capa] {
        return p->lector_activo() || (capa && capa->_panel_panorama && capa->_panel_panorama->activo());
    };
    while (leyendo() && reloj.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Also reached after 120000 ms (two minutes) with a read still going, so callers check _datos
    // before using it.
    return p;
}

// The first opportunity of the load, or an empty one.
me::FilaEquipo primera_oportunidad(const me::PantallaMiEquipo& p) {
    if (p._datos && !p._datos->oportunidades.empty()) return p._datos->oportunidades.front();
    return {};
}

void registrar_equipo(std::vector<Captura>& c) {
    const char* const pestanas[] = {"", "objetivos", "direccion", "oportunidades", "supervision", "resultados"};
    // The index is both the name's position and the tab's: 0 gives "equipo", 3 gives
    // "equipo/oportunidades" and tab 3. The names must therefore keep the order of the tabs, and
    // the lambda copies i because it runs after the loop.
    for (int i = 0; i < 6; ++i)
        c.push_back({i == 0 ? QStringLiteral("equipo") : QStringLiteral("equipo/") + QString::fromUtf8(pestanas[i]),
                     [i](VentanaPrincipal& v) -> QWidget* {
                         auto* p = equipo_cargado(v);
                         if (!p) return nullptr;
                         p->tabs->setCurrentIndex(i);
                         return &v;
                     }});
    c.push_back({"equipo/panorama", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     p->tabs->setCurrentIndex(0);
                     return &v;
                 }});
    c.push_back({"equipo/explicacion", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     return p ? p->_construir_explicacion_v3(primera_oportunidad(*p)) : nullptr;
                 }});
    c.push_back({"equipo/asignacion", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     const auto nombres = p->_datos ? p->_datos->modelo.nombres_vendedores : std::vector<std::string>{};
                     // The screen is the dialog's parent, so the dialog is destroyed with it at
                     // the latest.
                     return new me::DialogoAsignacion(primera_oportunidad(*p).fila, nombres, p);
                 }});
    c.push_back({"equipo/meta", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     // Without data the month is empty and the dialog is still built, its label
                     // just lacking the month.
                     const std::string mes = p->_datos ? p->_datos->direccion.mes_objetivo : std::string();
                     return me::dialogo_importe(p, QStringLiteral("Meta comercial mensual"),
                                                "Meta de VENDEDOR para " + QString::fromStdString(mes) +
                                                    " (importe neto):",
                                                1000.0);
                 }});
}

}  // namespace

std::vector<Captura> capturas_registradas() {
    std::vector<Captura> c;
    // One line per screen, tab or dialog; keep each screen's entries together.
    c.push_back({"datos", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_datos(); return &v; }});
    c.push_back({"configuracion", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_configuracion(); return &v; }});
    registrar_equipo(c);
    return c;
}

}  // namespace app
