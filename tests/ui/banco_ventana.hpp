#pragma once
// Test bench of the main window: fake screens and services whose state the
// tests set and read, and a recorder of the message boxes.
#include "app/iniciar_app.hpp"
#include "app/ventana_principal.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace banco {

struct Aviso {
    app::TipoAviso tipo;
    QString titulo;
    QString texto;
};

class PulsoFalso : public ui::PantallaVisionGeneralBase {
    Q_OBJECT
public:
    using PantallaVisionGeneralBase::PantallaVisionGeneralBase;
    bool cargador_activo() const override { return cargador; }
    bool cargador = false;
};

class ResumenFalso : public ui::PantallaResumenBase {
    Q_OBJECT
public:
    ResumenFalso() : pulso_(new PulsoFalso(this)) {}
    ui::PantallaVisionGeneralBase* pulso() const override { return pulso_; }
    bool lector_activo() const override { return lector; }
    void cargar() override { ++cargas; }
    PulsoFalso* pulso_;
    bool lector = true;  // the real summary starts its first read when built
    int cargas = 0;
};

class DatosFalso : public ui::PantallaDatosBase {
    Q_OBJECT
public:
    DatosFalso() : boton(new QPushButton("SELECCIONAR", this)), etiqueta(new QLabel("x.csv", this)) {}
    QPushButton* boton_archivo() const override { return boton; }
    QLabel* archivo() const override { return etiqueta; }
    void fijar_ruta_archivo(const std::optional<QString>& r) override { ruta = r; }
    void actualizar_datos() override { ++actualizaciones; }
    bool lector_activo() const override { return lector; }
    QPushButton* boton;
    QLabel* etiqueta;
    std::optional<QString> ruta = QString("x.csv");
    bool lector = false;
    int actualizaciones = 0;
    std::function<void(const QString&)> callback_archivo;
    std::function<void()> callback_eliminar_demo;
};

class ControladorFalso : public ui::ControladorPronosticoBase {
    Q_OBJECT
public:
    using ControladorPronosticoBase::ControladorPronosticoBase;
    bool request(const QString& operacion, const QVariant& arg) override {
        pedidos.append({operacion, arg});
        return true;
    }
    bool is_busy() const override { return ocupado; }
    bool tiene_trabajo() const override { return trabajo; }
    bool tiene_pendientes() const override { return pendientes; }
    bool registrando() const override { return registro; }
    void notify_import_committed() override {
        ++avisos_importacion;
        if (fallar) throw std::runtime_error("pronóstico caído");
    }
    bool ocupado = false, trabajo = false, pendientes = false, registro = false, fallar = false;
    int avisos_importacion = 0;
    QList<QPair<QString, QVariant>> pedidos;
};

class PronosticoFalso : public ui::PantallaPronosticoBase {
    Q_OBJECT
public:
    void cargar() override { ++cargas; }
    int cargas = 0;
};

class ConfiguracionFalsa : public ui::PantallaConfiguracionBase {
    Q_OBJECT
};

class SeguimientoFalso : public ui::PantallaSeguimientoBase {
    Q_OBJECT
public:
    using PantallaSeguimientoBase::PantallaSeguimientoBase;
    bool cargador_agenda_activo() const override { return cargador; }
    bool cargador = false;
};

class EquipoFalso : public ui::PantallaMiEquipoBase {
    Q_OBJECT
public:
    explicit EquipoFalso(bool integrado) : tablero(integrado ? new SeguimientoFalso(this) : nullptr) {}
    bool tiene_datos() const override { return datos; }
    bool lector_activo() const override { return lector; }
    void cargar() override { ++cargas; }
    bool ofrece_seguimiento_integrado() const override { return tablero != nullptr; }
    void mostrar_seguimiento_integrado(const QString& estado) override { estados.push_back(estado); }
    ui::PantallaSeguimientoBase* panel_seguimiento_integrado() const override { return tablero; }
    SeguimientoFalso* tablero;
    bool datos = false, lector = false;
    int cargas = 0;
    std::vector<QString> estados;
};

class AgendaFalsa : public ui::PantallaAgendaBase {
    Q_OBJECT
public:
    AgendaFalsa() : vista_(new QComboBox(this)), bandeja_(new QComboBox(this)) {
        for (const char* e : {"ACTIVA", "POSPUESTO", "SIN_FECHA_PROXIMA", "HECHO", "PERDIDO"})
            vista_->addItem(e, QString(e));
        bandeja_->addItem("Todas las prioridades", QString());
        for (const char* b :
             {"ACTUAR HOY", "PREPARAR HOY", "ATENDER ESTA SEMANA", "REACTIVAR CARTERA", "PROXIMA GESTION"}) {
            bandeja_->addItem(b, QString(b));
        }
    }
    QComboBox* vista() const override { return vista_; }
    QComboBox* bandeja() const override { return bandeja_; }
    bool cargador_activo() const override { return cargador; }
    bool cargador_evidencia_activo() const override { return evidencia; }
    QComboBox* vista_;
    QComboBox* bandeja_;
    bool cargador = false, evidencia = false;
};

class ResultadosFalso : public ui::PantallaResultadosBase {
    Q_OBJECT
public:
    using PantallaResultadosBase::PantallaResultadosBase;
    void cargar(bool force) override { cargas.push_back(force); }
    void invalidar() override { ++invalidaciones; }
    bool lector_activo() const override { return lector; }
    std::vector<bool> cargas;
    int invalidaciones = 0;
    bool lector = false;
};

// A reader thread that runs until it is asked to stop.
class HiloLector : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;

protected:
    void run() override {
        while (!isInterruptionRequested()) QThread::msleep(5);
    }
};

// Analysis services that record their calls and can hold the worker until released.
struct Analisis {
    std::mutex m;
    std::condition_variable cv;
    bool retener = false;
    std::vector<std::optional<std::int64_t>> llamadas;          // load id, or none for a recalculation
    std::optional<app::ResultadoAnalisis> respuesta_carga;      // none: COMPLETADO for the load
    std::optional<app::ResultadoAnalisis> respuesta_recalculo;  // none: COMPLETADO
    bool recalculo_falla = false;

    void soltar() {
        std::lock_guard<std::mutex> g(m);
        retener = false;
        cv.notify_all();
    }
    size_t cuantas() {
        std::lock_guard<std::mutex> g(m);
        return llamadas.size();
    }
};

// The window's own waits for the store's locks (the save's wait without
// blocking the window, the status line), set in `servicios`, and the wait
// for the store's record set to `espera_ms` while it lives: real waits for
// the store's locks, kept short.
// Calls `f`, once, with the program's window once it shows: `arrancar_app`
// prepares the store first, serving the loop meanwhile. The look for it is
// `contexto`'s, and ends with it.
void al_mostrarse(QObject* contexto, std::function<void(app::VentanaPrincipal&)> f);

// Calls `f`, once, with the shown window once its start-up check of the store
// has answered (its status line cleared): at once when the answer came before
// the window was found, else on the line's clearing.
void al_verificarse(QObject* contexto, std::function<void(app::VentanaPrincipal&)> f);

struct EsperasReales {
    EsperasReales(app::Servicios& servicios, int espera_ms) {
        const app::Servicios reales = app::Servicios::predeterminados();
        servicios.fijar_espera_escritura = reales.fijar_espera_escritura;
        servicios.fijar_aviso_espera = reales.fijar_aviso_espera;
        core::bootstrap_bd::registro::detalle::fijar_espera_registro_ms(espera_ms);
    }
    ~EsperasReales() { core::bootstrap_bd::registro::detalle::fijar_espera_registro_ms(0); }
    EsperasReales(const EsperasReales&) = delete;
    EsperasReales& operator=(const EsperasReales&) = delete;
};

struct Banco {
    std::vector<Aviso> avisos;
    // The boxes shown without waiting (recorded in `avisos` too), real and
    // open until closed.
    std::vector<QPointer<QWidget>> cajas;
    // The boxes of a wait with "Cancelar" (recorded in `avisos` too), real.
    std::vector<QPointer<QWidget>> esperas;
    bool confirmar_demo = true;
    // Yes/no questions asked, and the answer given to each.
    std::vector<Aviso> preguntas;
    bool responder_si = true;
    // The store's notice the last validation screen was built with.
    std::string aviso_validacion;
    std::function<std::string()> eliminar_demo = [] { return std::string("/respaldos/demo_1"); };
    bool equipo_integrado = true;
    std::shared_ptr<Analisis> analisis = std::make_shared<Analisis>();
    app::Servicios servicios = app::Servicios::predeterminados();

    // The screens built last.
    QPointer<ResumenFalso> resumen;
    QPointer<DatosFalso> datos;
    QPointer<ControladorFalso> controlador;
    QPointer<PronosticoFalso> pronostico;
    QPointer<ConfiguracionFalsa> configuracion;
    QPointer<EquipoFalso> equipo;
    QPointer<AgendaFalsa> agenda;
    QPointer<ResultadosFalso> resultados;
    int resumenes_construidos = 0, equipos_construidos = 0, agendas_construidas = 0, resultados_construidos = 0;

    Banco();
    app::Dependencias dependencias();
    std::unique_ptr<app::VentanaPrincipal> ventana();
    std::vector<QString> titulos() const;
};

}  // namespace banco
