// The Demo removal of the main window: refused while anything works, then
// confirmed, run, and every view rebuilt on the emptied store.
#include "app/ventana_principal.hpp"
#include "ui/kit/lectura.hpp"

#include "app/ventana_comun.hpp"

#include <QApplication>
#include <QThread>

namespace app {

using ventana::q;
using ventana::TITULO_TRABAJANDO;

// True as soon as one source reports work. findChildren searches the whole object tree, so the
// import thread, created with the window as parent, counts here, as do running threads parented to
// its screens.
bool VentanaPrincipal::ocupado() const {
    if (_analizador_carga) return true;
    if (forecast_controller && (forecast_controller->tiene_trabajo() || forecast_controller->tiene_pendientes())) {
        return true;
    }
    for (const QThread* hilo : findChildren<QThread*>()) {
        if (hilo->isRunning()) return true;
    }
    return pantalla_inicio && pantalla_inicio->lector_activo();
}

void VentanaPrincipal::eliminar_datos_demo() {
    if (ocupado()) {
        aviso(TipoAviso::informacion, TITULO_TRABAJANDO,
              "Espera a que terminen las consultas y el análisis antes de eliminar la Demo.", this);
        return;
    }
    if (!dep_.dialogos.confirmar_eliminar_demo(this)) return;
    // Asked again because work may have begun while the confirmation was open.
    if (ocupado()) {
        aviso(TipoAviso::informacion, TITULO_TRABAJANDO, "Espera a que termine la operación en curso.", this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // If eliminar_demo throws, the rebuild is skipped and the current views stay in place.
    try {
        const std::string respaldo = dep_.servicios.demo.eliminar_demo();
        _reiniciar_vistas_tras_demo();
        aviso(TipoAviso::informacion, "Datos de demostración eliminados",
              q("DORVA está listo para cargar los datos de tu empresa.\n\nRespaldo: " + respaldo), this);
    } catch (const std::exception& e) {
        aviso(TipoAviso::critico, "No se eliminó la Demo", ui::kit::explicar_error(e), this);
    } catch (...) {
        aviso(TipoAviso::critico, "No se eliminó la Demo", "Error desconocido.", this);
    }
    // Reached after success and failure alike, since both handlers swallow the exception; override
    // cursors stack, so each set needs its restore.
    QApplication::restoreOverrideCursor();
    pantalla_inicio->actualizar_datos();
}

void VentanaPrincipal::_reiniciar_vistas_tras_demo() {
    // Takes the member by reference so that it ends up null. removeWidget only takes the screen
    // out of the stack; deleteLater frees it once control returns to the event loop.
    auto soltar = [this](auto*& campo) {
        if (campo) {
            stack->removeWidget(campo);
            campo->deleteLater();
        }
        campo = nullptr;
    };
    soltar(pantalla_resumen);
    pantalla_pulso = nullptr;
    soltar(pantalla_equipo);
    soltar(pantalla_agenda);
    // The board lives inside MI EQUIPO: dropping that screen drops it.
    pantalla_seguimiento = nullptr;
    soltar(pantalla_resultados);
    soltar(pantalla_pronostico);
    soltar(pantalla_mapeo);
    soltar(pantalla_validacion);

    if (forecast_controller) forecast_controller->deleteLater();
    // Replaced before the forecast screen is built, because that screen receives the controller.
    forecast_controller = dep_.pantallas.controlador_pronostico(carpeta(), this);
    construir_resumen();
    pantalla_pronostico = dep_.pantallas.pronostico(forecast_controller, avisos);
    stack->addWidget(pantalla_resumen);
    stack->addWidget(pantalla_pronostico);
    _pronostico_primera_carga = false;

    // Drops the chosen file with its mapping and validated lines, so nothing prepared before the
    // removal can still be imported.
    olvidar_archivo();
    seleccionar_navegacion("datos");
    stack->setCurrentWidget(pantalla_inicio);
}

}  // namespace app
