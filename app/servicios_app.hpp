#pragma once
// What the main window calls outside itself: the domain services (by flow:
// import, analysis, Demo removal), the screens it builds and the message
// boxes it shows. Each is a replaceable function so that tests run the window
// without a display or real data; `predeterminados()` gives the program's own.
#include "app/servicios_analisis.hpp"
#include "app/servicios_demo.hpp"
#include "app/servicios_importacion.hpp"
#include "app/vigia_datos.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/kit/avisos.hpp"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

namespace app {

struct Servicios {
    // Brings the commercial database to the current schema; raises on failure.
    std::function<void()> preparar_base;
    // Start-up: the same preparation with the fast page check (run on a
    // worker: the window's thread is the one that made these services); the
    // full check follows on a worker once the window shows (`verificar_base`),
    // and `interrumpir_verificacion` ends it when the program closes first.
    // Either may be left empty (then start-up runs `preparar_base`).
    std::function<void()> preparar_arranque;
    // What the preparation told the user (a migration of the store at its
    // first start with this version), shown in the status bar once the
    // window's start-up check answered; "" or empty: nothing.
    std::function<std::string()> aviso_de_arranque;
    // Sets (or, with an empty one, takes back) who hears, on the preparing
    // thread, what a migration of the store about to begin tells the user;
    // the migration goes on once the call returns. Empty: nobody.
    std::function<void(std::function<void(const std::string&)>)> fijar_aviso_actualizacion;
    std::function<void()> verificar_base;
    std::function<void()> interrumpir_verificacion;
    // Lets later checks run again after an interruption (the window's close
    // interrupts the checks its readers wait for, then waits for them).
    std::function<void()> reanudar_verificacion;
    // Sets (or, with an empty one, takes back) how a save of the window's
    // thread waits for a check of the store it needs; empty: it waits
    // without a word.
    std::function<void(std::function<void(const std::function<void()>&)>)> fijar_espera_comprobacion;
    // Sets (or takes back) who hears what a wait on another process says (a
    // save waiting for the store's write lock, a check waiting for another
    // process's); empty: nobody.
    std::function<void(std::function<void(std::string_view)>)> fijar_aviso_espera;
    // Sets (or takes back), for the calling thread, how its saves wait for
    // the store's write lock held by another process without blocking it:
    // the wait gets what it says and a try to call again until it answers
    // that the wait is over, with the lock or without it; empty: they wait
    // in SQLite.
    std::function<void(core::sqlite_context::EsperaSinBloquear)> fijar_espera_escritura;
    // The company identity record (`nombre`, `razon_social`, `rfc`, `moneda`, `pais`, `logo`).
    std::function<core::servicios::configuracion::Identidad()> obtener_identidad;
    // The signature of the stored data, to see another process's changes; empty: never watched.
    VigiaDatos::Fuente leer_firma_datos;

    ServiciosImportacion importacion = ServiciosImportacion::predeterminados();
    ServiciosAnalisis analisis = ServiciosAnalisis::predeterminados();
    ServiciosDemo demo = ServiciosDemo::predeterminados();

    static Servicios predeterminados();
};

// The screens and the forecast controller that the window builds. Each screen
// gets the window's change notifier, to reload when the store changed and to
// announce its own writes.
struct FabricaPantallas {
    using Avisos = ui::kit::AvisosDatos;
    std::function<ui::PantallaResumenBase*(Avisos* avisos)> resumen;
    std::function<ui::PantallaDatosBase*(std::function<void(const QString&)> callback_archivo,
                                         std::function<void()> callback_eliminar_demo, Avisos* avisos)>
        datos;
    std::function<ui::ControladorPronosticoBase*(const std::filesystem::path& root, QObject* parent)>
        controlador_pronostico;
    std::function<ui::PantallaPronosticoBase*(ui::ControladorPronosticoBase* controller, Avisos* avisos)> pronostico;
    std::function<ui::PantallaConfiguracionBase*(Avisos* avisos)> configuracion;
    std::function<ui::PantallaMiEquipoBase*(Avisos* avisos)> equipo;
    std::function<ui::PantallaAgendaBase*(Avisos* avisos)> agenda;
    std::function<ui::PantallaResultadosBase*(QWidget* parent, Avisos* avisos)> resultados;
    std::function<ui::PantallaMapeoBase*(const std::vector<std::string>& columnas,
                                         const core::mapeador::Propuestas& propuestas)>
        mapeo;
    // `aviso`: the store's notice about the file's lines ("" for none).
    std::function<ui::PantallaValidacionBase*(const core::validador::ResumenValidacion& resumen,
                                              const std::vector<core::validador::FilaMovimientos>& movimientos,
                                              const std::string& aviso)>
        validacion;

    static FabricaPantallas predeterminada();
};

enum class TipoAviso { informacion, advertencia, critico };

struct Dialogos {
    // A modal message box; returns when the user closes it.
    std::function<void(QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto)> aviso;
    // The same box without waiting for it: returns the box at once (it
    // deletes itself once closed) while the work behind it goes on. Left
    // empty, `aviso` stands in for it (and then nothing is returned).
    std::function<QWidget*(QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto)> mostrar;
    // The demo-removal confirmation; true only for "ELIMINAR DEMO".
    std::function<bool(QWidget* padre)> confirmar_eliminar_demo;
    // A yes/no question; true only for "Sí".
    std::function<bool(QWidget* padre, const QString& titulo, const QString& texto)> preguntar;
    // A box that says `texto` while work goes on, with a "Cancelar" button
    // that calls `cancelar`; returns the box at once (it deletes itself once
    // closed). Left empty, no box is shown.
    std::function<QWidget*(QWidget* padre, const QString& titulo, const QString& texto, std::function<void()> cancelar)>
        esperar;

    static Dialogos predeterminados();
};

// Everything the window depends on.
struct Dependencias {
    Servicios servicios = Servicios::predeterminados();
    FabricaPantallas pantallas = FabricaPantallas::predeterminada();
    Dialogos dialogos = Dialogos::predeterminados();
};

}  // namespace app
