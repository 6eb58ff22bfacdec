#include "app/capturas_registro.hpp"

#include "app/ventana_principal.hpp"

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

#include "core/servicios/agenda/evidencia_agenda_v3.hpp"
#include "ui/agenda/agenda.hpp"
#include "ui/agenda/dialogos.hpp"

namespace app {

namespace {
// The agenda screen with its first load finished.
ui::agenda::PantallaAgenda* agenda_cargada(VentanaPrincipal& v) {
    v.mostrar_agenda();
    auto* agenda = qobject_cast<ui::agenda::PantallaAgenda*>(v.obtener_pantalla_agenda());
    if (!agenda) return nullptr;
    QElapsedTimer reloj;
    reloj.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while ((agenda->cargador_activo() || !agenda->resultado) && reloj.elapsed() < 60000 &&
             !agenda->contexto->text().startsWith(QStringLiteral("Aún no hay")));
    return agenda;
}

// The client evidence dialog of the selected record (empty when nothing is selected).
QWidget* dialogo_evidencia(VentanaPrincipal& v) {
    auto* agenda = agenda_cargada(v);
    if (!agenda) return nullptr;
    const auto sel = agenda->seleccion();
    auto datos = std::make_shared<core::servicios::evidencia_agenda_v3::EvidenciaCliente>();
    QString cliente = QStringLiteral("Cliente");
    if (sel && agenda->resultado) {
        *datos = core::servicios::evidencia_agenda_v3::cargar_evidencia_cliente(
            core::plataforma::Valor{std::int64_t{1}}, (*sel)["cliente_id_orbel"],
            core::plataforma::Valor{agenda->resultado->fecha_corte()});
        cliente = QString::fromStdString(core::servicios::agenda::texto((*sel)["cliente"]));
    }
    return new ui::agenda::DialogoEvidencia(cliente, datos, &v, sel ? &*sel : nullptr);
}
}  // namespace

std::vector<Captura> capturas_registradas() {
    std::vector<Captura> c;
    // One line per screen, tab or dialog; keep each screen's entries together.
    c.push_back({"datos", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_datos(); return &v; }});
    c.push_back({"agenda", [](VentanaPrincipal& v) -> QWidget* { agenda_cargada(v); return &v; }});
    c.push_back({"agenda/evidencia", [](VentanaPrincipal& v) -> QWidget* { return dialogo_evidencia(v); }});
    c.push_back({"configuracion", [](VentanaPrincipal& v) -> QWidget* { v.mostrar_configuracion(); return &v; }});
    return c;
}

}  // namespace app
