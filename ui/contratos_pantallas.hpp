#pragma once
// What the main window needs of each screen. Every screen that the window
// shows derives from one of these bases; the window never depends on more.
//
// Reader slots: a screen that reads in a thread reports through the
// `*_activo()` queries whether its slot holds a reader (set when a read
// starts, cleared when the screen handles the read's end), not whether the
// thread still runs. Every reader thread must be a child QObject of its
// screen, so that the window finds and waits for it before it goes away.
#include <QComboBox>
#include <QMetaType>
#include <QVariant>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/entrada/calidad_datos_celdas.hpp"
#include "core/forecast/estado.hpp"
#include "core/servicios/datos/configuracion.hpp"

// The company identity travels in signals (and QVariant) as itself.
Q_DECLARE_METATYPE(core::servicios::configuracion::Identidad)
Q_DECLARE_METATYPE(core::calidad_datos_v3::Lectura)

namespace ui {

// The mapping the user confirmed: system field -> chosen source column, or
// no value for "No disponible"; one entry per field, in field order.
using MapeoUsuario = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Reference of one opportunity case (`oportunidad_id`, `clave_oportunidad`,
// `cliente_id_orbel`, `cliente`, `familia`), passed on unchanged.
using ReferenciaOportunidad = QVariantMap;

// Pulse panel embedded in RESUMEN.
class PantallaVisionGeneralBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool cargador_activo() const = 0;  // `_cargador`
signals:
    void abrir_agenda(const QString& grupo);
    void abrir_seguimiento(const QString& estado);
};

// RESUMEN.
class PantallaResumenBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual PantallaVisionGeneralBase* pulso() const = 0;
    virtual bool lector_activo() const = 0;  // `_lector`
    virtual void cargar() = 0;
};

// DATOS. Built with the window's file callback and demo-removal callback.
class PantallaDatosBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QPushButton* boton_archivo() const = 0;  // may be null
    virtual QLabel* archivo() const = 0;             // may be null
    virtual void fijar_ruta_archivo(const std::optional<QString>& ruta) = 0;
    virtual void actualizar_datos() = 0;
    virtual bool lector_activo() const = 0;  // `_lector`
};

// PRONÓSTICO.
class PantallaPronosticoBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void cargar() = 0;
    virtual bool lector_activo() const { return false; }  // `_reader` runs
};

// CONFIG.
class PantallaConfiguracionBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    // The identity just saved.
    void identidad_actualizada(const core::servicios::configuracion::Identidad& identidad);
};

// Follow-up board.
class PantallaSeguimientoBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool cargador_agenda_activo() const = 0;  // `agenda._cargador`
    // What MI EQUIPO asks of its integrated board: show a state (a state code
    // of the state filter), read again, and whether a read was ever shown.
    virtual void mostrar_estado(const QString& estado) { (void)estado; }
    virtual void actualizar() {}
    virtual bool cargado_alguna_vez() const { return false; }
};

// MI EQUIPO. The follow-up board and the direct case route are optional: a
// screen that lacks them keeps the defaults.
class PantallaMiEquipoBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool tiene_datos() const = 0;    // `_datos` neither none nor empty
    virtual bool lector_activo() const = 0;  // `_lector`
    virtual void cargar() = 0;
    virtual bool ofrece_seguimiento_integrado() const { return false; }
    virtual void mostrar_seguimiento_integrado(const QString& estado) { (void)estado; }
    virtual PantallaSeguimientoBase* panel_seguimiento_integrado() const { return nullptr; }
    virtual bool ofrece_abrir_oportunidad() const { return false; }
    virtual void abrir_oportunidad_desde_seguimiento(const ReferenciaOportunidad& oportunidad) { (void)oportunidad; }
signals:
    void abrir_agenda();
    void abrir_seguimiento();
    // AGENDA filtered by a direction signal (a family or a management gap)
    // within a family context (empty for every family).
    void abrir_agenda_direccion(const QString& clave, const QString& familia_contexto);
    // AGENDA showing one client's actions (the search by its name), the case
    // of `clave` (its `clave_oportunidad`) or `oportunidad_id` selected.
    void abrir_agenda_cliente(const QString& cliente, const QString& clave, qint64 oportunidad_id);
};

// AGENDA.
class PantallaAgendaBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QComboBox* vista() const = 0;                             // may be null
    virtual QComboBox* bandeja() const = 0;                           // may be null
    virtual bool cargador_activo() const = 0;                         // `_cargador`
    virtual bool cargador_evidencia_activo() const { return false; }  // `_cargador_evidencia`
    // Filters the agenda by a direction signal; agendas without that filter ignore it.
    virtual void aplicar_filtro_direccion(const QString& clave, const QString& familia_contexto) {
        (void)clave;
        (void)familia_contexto;
    }
    // Shows the actions of one client (its name in the search), the case of
    // `clave` (or of `oportunidad_id`) selected when listed; agendas without a
    // search ignore it.
    virtual void buscar_cliente(const QString& cliente, const QString& clave = {}, qint64 oportunidad_id = 0) {
        (void)cliente;
        (void)clave;
        (void)oportunidad_id;
    }
};

// RESULTADOS container.
class PantallaResultadosBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void cargar(bool force) = 0;
    virtual void invalidar() = 0;
    virtual bool lector_activo() const { return false; }  // the container keeps no reader
};

// Column-mapping screen of one import.
class PantallaMapeoBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void volver_solicitado();
    void continuar_solicitado(const ui::MapeoUsuario& mapeo);
};

// Validation screen of one import.
class PantallaValidacionBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void volver_solicitado();
    void continuar_solicitado();
    // The user chose `lectura` for the column of `campo` (the file is read again).
    void lectura_elegida(const QString& campo, core::calidad_datos_v3::Lectura lectura);
    // The number column `campo` chosen to be read by its lines, for this file only.
    void lectura_por_linea_elegida(const QString& campo);
};

// The record an operation returned, shared read-only across threads.
using ResultadoPronostico = std::shared_ptr<const core::forecast::ResultadoOperacion>;

// The forecast job controller: one forecast operation at a time. Results,
// failures and busy reports arrive on the interface thread, a job's result
// or failure always before its idle report.
class ControladorPronosticoBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // True when a job was started at once; false when queued or already pending.
    virtual bool request(const QString& operation = QStringLiteral("state"), const QVariant& arg = {}) = 0;
    virtual bool is_busy() const = 0;           // a job exists and its thread runs
    virtual bool tiene_trabajo() const = 0;     // `_job` is set
    virtual bool tiene_pendientes() const = 0;  // `_pending` is not empty
    // A recording operation ("issue", "confirm") runs or waits its turn: what
    // it writes would be lost with the window (a read is only read again).
    virtual bool registrando() const = 0;
    virtual void notify_import_committed() = 0;

signals:
    void listo(const QString& operation, const ui::ResultadoPronostico& result);
    void error(const QString& operation, const QString& message);
    void ocupado(bool estado);
};

}  // namespace ui

Q_DECLARE_METATYPE(ui::ResultadoPronostico)
