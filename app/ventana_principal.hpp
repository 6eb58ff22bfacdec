#pragma once
// The single main window: header with brand and seven navigation buttons,
// the stack of screens and the closing rules; it routes to the import flow
// (ventana_importacion.cpp), the post-commit analysis (ventana_analisis.cpp)
// and the Demo removal (ventana_demo.cpp). Always works on company 1.
#include "app/analizador_carga_comercial.hpp"
#include "app/servicios_app.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/importacion/hilo_importacion.hpp"
#include "ui/kit/avisos.hpp"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <atomic>
#include <memory>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace app {

inline constexpr const char* VERSION_MODULO = "DORVA_APP_DEMO_TRANSICION_QA_V3";

class VentanaPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit VentanaPrincipal(Dependencias dependencias = {});
    ~VentanaPrincipal() override;

    // ---- frame
    void construir_mesa();
    void aplicar_estilos_mesa();
    void seleccionar_navegacion(const QString& clave);
    void actualizar_marca(const core::servicios::configuracion::Identidad& identidad);

    // ---- navigation
    void mostrar_resumen();
    void mostrar_equipo();
    ui::PantallaAgendaBase* obtener_pantalla_agenda();
    void mostrar_agenda(const QString& grupo = QString());
    void mostrar_seguimiento(const QString& estado = QStringLiteral("TODOS"));
    // Invokable by name: the agenda reaches it through its top-level window.
    Q_INVOKABLE void abrir_oportunidad_desde_seguimiento(const ui::ReferenciaOportunidad& oportunidad);
    void mostrar_resultados();
    void mostrar_pronostico();
    void mostrar_configuracion();
    void mostrar_datos();

    // ---- import flow
    void procesar_archivo(const QString& ruta_archivo);
    // No file is chosen any more: the import's state and DATOS's file line cleared.
    void olvidar_archivo();
    // Reads and validates the file with the mapping and the readings chosen
    // (nothing: those chosen so far); the choices stand once the file is
    // validated with them.
    void recibir_mapeo(const ui::MapeoUsuario& mapeo_usuario, std::optional<Elecciones> elecciones = std::nullopt);
    void volver_mapeo();
    void validacion_confirmada();

    // ---- post-commit analysis and start-up catch-up
    void iniciar_analisis_comercial_carga(std::int64_t carga_id);
    void verificar_baseline_comercial();
    void _analisis_comercial_terminado(const ResultadoAnalisis& resultado);

    // ---- demo removal
    void eliminar_datos_demo();
    void _reiniciar_vistas_tras_demo();

    // Header (built by construir_mesa).
    QLabel* descriptor_empresa = nullptr;
    QLabel* logo_cabecera = nullptr;
    QButtonGroup* grupo_navegacion = nullptr;
    QMap<QString, QPushButton*> botones_navegacion;
    QLabel* estado_local = nullptr;
    QLabel* logo_empresa = nullptr;
    QStackedWidget* stack = nullptr;

    // The change notifier handed to every screen: the flows that change the
    // store announce it here.
    ui::kit::AvisosDatos* avisos = nullptr;
    // Another process's changes to the store, announced through `avisos`.
    std::unique_ptr<VigiaDatos> vigia_datos;

    // Screens. The lazily built ones stay null until first needed.
    ui::PantallaResumenBase* pantalla_resumen = nullptr;
    ui::PantallaVisionGeneralBase* pantalla_pulso = nullptr;
    ui::PantallaDatosBase* pantalla_inicio = nullptr;
    ui::ControladorPronosticoBase* forecast_controller = nullptr;
    ui::PantallaPronosticoBase* pantalla_pronostico = nullptr;
    ui::PantallaConfiguracionBase* pantalla_configuracion = nullptr;
    ui::PantallaAgendaBase* pantalla_agenda = nullptr;
    ui::PantallaSeguimientoBase* pantalla_seguimiento = nullptr;
    ui::PantallaMiEquipoBase* pantalla_equipo = nullptr;
    ui::PantallaResultadosBase* pantalla_resultados = nullptr;
    ui::PantallaMapeoBase* pantalla_mapeo = nullptr;
    ui::PantallaValidacionBase* pantalla_validacion = nullptr;
    bool _resumen_primera_carga = false;
    bool _pronostico_primera_carga = false;

    // The import in progress (none until an import writes them).
    std::optional<QString> ruta_archivo;
    InformacionArchivoPtr informacion_archivo;
    PropuestasPtr propuestas;
    PropuestasPtr propuestas_finales;
    std::optional<ui::MapeoUsuario> mapeo_usuario;
    // The readings the user chose on the validation screen for this file.
    Elecciones elecciones_lectura;
    TablaPtr datos_origen;
    TablaPtr datos_clasificados;
    LecturasPtr lecturas_validadas;
    std::optional<std::string> hash_archivo_validado;
    // What the validation's check of the store said of the file's lines.
    core::cargador_ui::RevisionCargaNueva revision_carga;

    // The running analysis, or null.
    AnalizadorCargaComercial* _analizador_carga = nullptr;

    // The long step of the import in progress (reading and validating a
    // file, the commit), or null.
    ui::HiloImportacion* _hilo_importacion = nullptr;
    bool importacion_en_curso() const { return _hilo_importacion != nullptr; }

    // A save that held a close asked meanwhile is refused (its wait ended
    // without what it waited for, or the forecast's record failed): the
    // close is dropped, its box with it. The refusal is said over the window
    // by whoever saved, and the user, who finds again what was typed,
    // decides again.
    void guardado_rechazado();

signals:
    // The window closed for good (its close was accepted): the program ends
    // with it, whatever box a handler the close interrupted would open next.
    void cerrada();

protected:
    void closeEvent(QCloseEvent* evento) override;
    bool event(QEvent* evento) override;

private:
    // Runs `trabajo` off the interface thread behind the wait cursor and a
    // status text, with the screens disabled; when it ends, on the interface
    // thread: `guardar` keeps what it produced (also after a failure), then
    // `continuar` runs, or the error is shown under `titulo_error`. A second
    // step while one runs is refused with a notice.
    void paso_importacion(const char* titulo_error, const char* mensaje, std::function<void()> trabajo,
                          std::function<void()> guardar, std::function<void()> continuar);
    // The report of a commit: a duplicate file or a completed load.
    void informar_importacion(const core::cargador_ui::ResultadoImportacion& resultado);
    // Runs `cuerpo`; an error is reported in a box instead of leaving the slot.
    void en_guardia(const std::function<void()>& cuerpo);
    void aviso(TipoAviso tipo, const QString& titulo, const QString& texto, QWidget* padre);
    // The box shown without waiting for it (`Dialogos::mostrar`); null when
    // none stays open.
    QWidget* aviso_sin_esperar(TipoAviso tipo, const QString& titulo, const QString& texto, QWidget* padre);
    void construir_equipo_si_falta();
    void construir_resumen();
    void conectar_pulso();
    void iniciar_trabajador(std::optional<std::int64_t> carga_id);
    void habilitar_boton_archivo(bool habilitado);
    bool ocupado() const;
    // What writes now, as the box of a close asked meanwhile says it ("" when
    // nothing does): the close waits for it, and for nothing else.
    std::string escritura_en_curso() const;
    // Stops (asks and waits for) every thread the window owns.
    void detener_hilos();
    std::filesystem::path carpeta() const;

    Dependencias dep_;
    // Loads whose analysis this run already started: each is tried once per run.
    std::set<std::int64_t> cargas_intentadas_;
    // Latest sale date and run cut seen when the last recalculation started.
    std::optional<std::string> ultimo_recalculo_;
    // The box of a close asked while something writes, open until it ends;
    // the window closes once it ended.
    QPointer<QWidget> caja_espera_cierre_;
    std::string texto_espera_cierre_;  // what that box says
    // The box says `texto` (raised when `alzar` and it says so already).
    void decir_espera_cierre(const std::string& texto, bool alzar);
    void quitar_caja_espera_cierre();
    bool cierre_pedido_ = false;
    bool cerrada_ = false;        // the close was accepted: nothing more starts
    bool sondeo_cierre_ = false;  // a look at the pending close is due shortly
    void cerrar_si_se_pidio();
    // A close the window system asked while a box blocked the window.
    void pedir_cierre_con_caja();
    // Looks again shortly at a kept close, until no box of the user's is up.
    void esperar_cajas_del_cierre();
    // A box of the user's is up over the window (a dialog, a question, a
    // warning or an error, the wait of a save): a kept close waits for it.
    // The notices that only inform do not count: they close with the window
    // (`cerrar_avisos`).
    bool quedan_cajas_abiertas() const;
    void cerrar_avisos();
    // The import's step that commits a load runs (`validacion_confirmada`).
    bool guardando_carga_ = false;
    // The box of a commit waiting for another process's turn of the loads,
    // open until the commit's step ends; its cancel stores nothing.
    QPointer<QWidget> caja_espera_turno_;
    void mostrar_espera_turno(const std::shared_ptr<std::atomic<bool>>& cancelada, const QString& texto);
    QString texto_espera_turno_;  // what that wait says, while it is said
};

namespace detalle {
// The report of a completed load: counts, amounts ("No disponible" for an
// amount the file did not carry) and the warnings of lines not stored.
std::string texto_carga_completada(const core::cargador_ui::ResultadoImportacion& resultado);
}  // namespace detalle

}  // namespace app
