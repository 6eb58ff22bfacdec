/*
 * Binds the functions that the window calls to the real core services, the real screens and Qt
 * message boxes. Each factory here fills a struct with closures, and the work behind a closure
 * starts when it is called. The start-up closures share one string, which carries the
 * preparation's notice to whoever asks for it later. The screen closures hand the window's
 * notifier to the screens that take one and return raw pointers. The dialog closures either block
 * for an answer or return the open box at once.
 */
#include "app/servicios_app.hpp"

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "ui/agenda/agenda.hpp"
#include "ui/configuracion/configuracion.hpp"
#include "ui/equipo/oportunidades_integrado.hpp"
#include "ui/pronostico/forecast_controller.hpp"
#include "ui/pronostico/pronostico_decision.hpp"
#include "ui/importacion/datos.hpp"
#include "ui/importacion/mapeo.hpp"
#include "ui/resultados/resultados_operacion.hpp"
#include "ui/resultados/resultados_principal.hpp"
#include "ui/importacion/validacion.hpp"
#include "ui/resumen/resumen.hpp"
#include "ui/kit/dialogos.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <thread>

namespace app {

// `s` already holds the import, analysis and Demo services, through the member initialisers of
// `Servicios`; only the remaining functions are set here.
Servicios Servicios::predeterminados() {
    Servicios s;
    // Shared by the two preparations, which write it, and `aviso_de_arranque`, which reads it.
    // Copies of `Servicios` keep pointing at the same string. It carries no lock, so the read has
    // to come after the preparation has ended.
    const auto aviso = std::make_shared<std::string>();
    s.preparar_base = [aviso] { *aviso = core::bootstrap_bd::asegurar_base_actual().aviso; };
    // Taken here and not inside the closure: `preparar_arranque` runs on a worker, where the same
    // call would give the worker's id. This function therefore has to be called on the window's
    // thread.
    const auto ventana = std::this_thread::get_id();
    s.preparar_arranque = [aviso, ventana] { *aviso = core::bootstrap_bd::preparar_arranque(ventana).aviso; };
    s.fijar_aviso_actualizacion = [](std::function<void(const std::string&)> oyente) {
        core::bootstrap_bd::fijar_aviso_de_actualizacion(std::move(oyente));
    };
    s.aviso_de_arranque = [aviso] { return *aviso; };
    s.verificar_base = [] { core::bootstrap_bd::verificar_integridad(); };
    s.interrumpir_verificacion = [] { core::bootstrap_bd::interrumpir_verificacion(); };
    s.reanudar_verificacion = [] { core::bootstrap_bd::reanudar_verificacion(); };
    s.fijar_espera_comprobacion = [](std::function<void(const std::function<void()>&)> espera) {
        core::bootstrap_bd::fijar_espera_de_la_ventana(std::move(espera));
    };
    s.fijar_aviso_espera = [](std::function<void(std::string_view)> aviso) {
        core::sqlite_context::fijar_aviso_de_espera(std::move(aviso));
    };
    s.fijar_espera_escritura = [](core::sqlite_context::EsperaSinBloquear espera) {
        core::sqlite_context::fijar_espera_sin_bloquear(std::move(espera));
    };
    s.obtener_identidad = [] { return core::servicios::configuracion::obtener_identidad(); };
    s.leer_firma_datos = [] { return core::servicios::estado_datos::leer_firma_datos(1); };
    return s;
}

// No parent is passed to the screens except in `resultados`, so whoever calls a closure has to
// place the returned screen in a widget tree or delete it.
FabricaPantallas FabricaPantallas::predeterminada() {
    FabricaPantallas f;
    f.resumen = [](Avisos* avisos) {
        auto* pantalla = new ui::resumen::PantallaResumen;
        // The notifier is connected after construction, as in `agenda` and `resultados`; `equipo`
        // takes it in its constructor, while `datos` and `configuracion` leave it unused.
        pantalla->conectar_avisos(avisos);
        return pantalla;
    };
    f.datos = [](std::function<void(const QString&)> archivo, std::function<void()> eliminar_demo, Avisos*) {
        return new ui::importacion::datos::PantallaDatos(std::move(archivo), 1, nullptr, std::move(eliminar_demo));
    };
    f.controlador_pronostico = [](const std::filesystem::path& raiz, QObject* parent) {
        return new ui::ForecastController(QString::fromStdString(raiz.string()), 1, parent);
    };
    // The page hears of committed imports through its controller, which
    // already asks for the state then; nothing else reloads it. A month it
    // confirms is told to every screen, each of which reads its state again.
    f.pronostico = [](ui::ControladorPronosticoBase* controller, Avisos* avisos) {
        auto* pantalla = new ui::pronostico::pronostico_decision_v1::PantallaPronostico(controller);
        ui::pronostico::avisar_confirmaciones(controller, avisos);
        return pantalla;
    };
    f.configuracion = [](Avisos*) { return new ui::configuracion::PantallaConfiguracion; };
    f.equipo = [](Avisos* avisos) {
        // The final link of the team screen, then the install step of links 2
        // to 11 in order. An installer's error reaches the window, which
        // reports it; the half-built screen goes away.
        auto pantalla = std::make_unique<ui::equipo::oportunidades_integrado_v1::PantallaMiEquipo>(
            1, ui::equipo::mi_equipo::ServiciosEquipo{}, avisos);
        pantalla->instalar();
        // Ownership passes to the caller only once `instalar` has returned; until then the
        // unique_ptr deletes the screen if an exception leaves.
        return pantalla.release();
    };
    f.agenda = [](Avisos* avisos) {
        auto* agenda = new ui::agenda::PantallaAgenda(1);
        agenda->conectar_avisos(avisos);
        return agenda;
    };
    f.resultados = [](QWidget* parent, Avisos* avisos) {
        // The operation screen is built by a callback because its parent is the tab widget, which
        // the results screen supplies when it calls back.
        auto* pantalla = new ui::resultados::PantallaResultadosPrincipal(
            1, [](QWidget* tabs) { return new ui::resultados::PantallaResultadosOperacion(1, tabs); }, parent);
        pantalla->conectar_avisos(avisos);
        return pantalla;
    };
    f.mapeo = [](const std::vector<std::string>& columnas, const core::mapeador::Propuestas& propuestas) {
        return new ui::importacion::mapeo::PantallaMapeo(columnas, propuestas);
    };
    f.validacion = [](const core::validador::ResumenValidacion& resumen,
                      const std::vector<core::validador::FilaMovimientos>& movimientos, const std::string& aviso) {
        return new ui::importacion::validacion::PantallaValidacion(resumen, movimientos, aviso);
    };
    return f;
}

namespace {

// Whatever is neither critical nor a warning gets the information icon.
QMessageBox::Icon icono_de(TipoAviso tipo) {
    return tipo == TipoAviso::critico       ? QMessageBox::Critical
           : tipo == TipoAviso::advertencia ? QMessageBox::Warning
                                            : QMessageBox::Information;
}

}  // namespace

Dialogos Dialogos::predeterminados() {
    Dialogos d;
    d.aviso = [](QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto) {
        ui::kit::aviso(padre, icono_de(tipo), titulo, texto);
    };
    d.mostrar = [](QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto) -> QWidget* {
        return ui::kit::aviso_sin_esperar(padre, icono_de(tipo), titulo, texto);
    };
    d.confirmar_eliminar_demo = [](QWidget* padre) {
        QMessageBox caja(padre);
        caja.setWindowTitle("Eliminar datos de demostración");
        caja.setIcon(QMessageBox::Warning);
        caja.setText(
            "Se eliminarán las ventas, clientes, productos, oportunidades, agenda, gestiones, resultados y pronósticos "
            "generados con los datos de demostración.");
        caja.setInformativeText(
            "Tu configuración de DORVA se conserva sin cambios. Se creará un respaldo antes de eliminar. Después podrás "
            "cargar tus datos reales y no volver a cargar la Demo en esta base.");
        QPushButton* eliminar = caja.addButton("ELIMINAR DEMO", QMessageBox::DestructiveRole);
        QPushButton* cancelar = caja.addButton("CANCELAR", QMessageBox::RejectRole);
        // Enter and Esc both land on CANCELAR, so the removal needs a deliberate choice of the
        // other button.
        caja.setDefaultButton(cancelar);
        caja.setEscapeButton(cancelar);
        caja.exec();
        // Compared by pointer while `caja` still owns its buttons. Closing the box by its frame
        // counts as the escape button, so that also gives false.
        return caja.clickedButton() == eliminar;
    };
    d.preguntar = [](QWidget* padre, const QString& titulo, const QString& texto) {
        return ui::kit::pregunta(padre, titulo, texto);
    };
    d.esperar = [](QWidget* padre, const QString& titulo, const QString& texto,
                   std::function<void()> cancelar) -> QWidget* {
        // On the heap because the box outlives this call; it deletes itself on closing, so a
        // caller that keeps the pointer has to allow for it becoming invalid.
        auto* caja = new QMessageBox(QMessageBox::Information, titulo, texto, QMessageBox::NoButton, padre);
        // Keeps Qt from reading a text with "<" or "&" in it as rich text.
        caja->setTextFormat(Qt::PlainText);
        caja->setAttribute(Qt::WA_DeleteOnClose);
        caja->addButton("Cancelar", QMessageBox::RejectRole);
        // The reject role makes the button emit `rejected`. As the only button it is also the
        // escape button, so Esc and the frame's close call `cancelar` too. The check matters
        // because calling an empty std::function throws.
        QObject::connect(caja, &QMessageBox::rejected, caja, [cancelar = std::move(cancelar)] {
            if (cancelar) cancelar();
        });
        // `open` shows the box modal to its window and returns at once; `exec` would hold the
        // caller until the user closed it.
        caja->open();
        return caja;
    };
    return d;
}

}  // namespace app
