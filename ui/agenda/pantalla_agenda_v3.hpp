#pragma once
// The earlier AGENDA screen, kept beside the current one and never shown by
// the main window: five tray buttons, the five main priorities, one table of
// actions and a four-section decision panel. From it the user filters and
// orders the agenda, registers a management, reads the history, assigns or
// withdraws the responsible, audits the portfolio and opens an action's
// products, order explanation and client evidence. The agenda and the
// evidence are read by the screen's own readers; the history, the seller
// list and every write run synchronously.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/agenda_v3_pantalla.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/cargadores.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/kit/avisos.hpp"

class QFrame;
class QVBoxLayout;

namespace ui::agenda {

class PantallaAgendaV3 : public PantallaAgendaBase {
    Q_OBJECT
public:
    using Registro = core::servicios::agenda::RegistroAgenda;
    using Vista = core::servicios::agenda::Vista;
    // (company, client, first ten characters of the cut)
    using ClaveEvidencia = std::tuple<std::int64_t, std::int64_t, std::string>;

    explicit PantallaAgendaV3(
        std::int64_t empresa_id = 1, QWidget* parent = nullptr, bool auto_cargar = true,
        core::servicios::agenda::ServiciosCarga servicios = core::servicios::agenda::ServiciosCarga::predeterminados(),
        core::servicios::agenda::ServiciosGestionV3 gestion =
            core::servicios::agenda::ServiciosGestionV3::predeterminados(),
        ServicioEvidencia evidencia = servicio_evidencia_predeterminado());
    ~PantallaAgendaV3() override;

    QComboBox* vista() const override { return vista_; }
    QComboBox* bandeja() const override { return bandeja_; }
    bool cargador_activo() const override { return _cargador->activa(); }
    bool cargador_evidencia_activo() const override { return _cargador_evidencia->activa(); }

    // The notifier on which recorded follow-ups and assignments are announced (may be null).
    void fijar_avisos(ui::kit::AvisosDatos* avisos) { avisos_ = avisos; }

    // Boxes and modal dialogs go through these (tests replace them).
    std::function<void(QMessageBox::Icon icono, const QString& titulo, const QString& texto)> avisar;
    std::function<int(QDialog* dialogo)> mostrar_dialogo;
    // The item chooser: the chosen text, or none when cancelled.
    std::function<std::optional<QString>(const QString& titulo, const QString& etiqueta, const QStringList& items)>
        elegir;
    // A Yes/No question: true only for Yes.
    std::function<bool(const QString& titulo, const QString& texto)> preguntar;
    // Today, for the cut's age and the overdue test.
    std::function<core::plataforma::Fecha()> hoy;

    // ---- loading
    void cargar(bool forzar = false);
    void cancelar_carga();
    void recibir_agenda(ResultadoCargaPtr resultado);
    void recibir_error(const QString& mensaje);
    void recibir_sin_ejecucion(MotivoSinEjecucion motivo, std::int64_t cargas);
    void recibir_cancelacion();
    void finalizar_carga();

    // ---- filters, trays and priorities
    // `desde_control`: the call comes from one of the six filter controls, which ends a direction filter.
    void filtrar(bool desde_control = false);
    void aplicar_filtro_direccion(const QString& clave, const QString& familia_contexto = QString());
    void seleccionar_bandeja(const QString& grupo);
    void abrir_prioridad(int fila, int columna = 0);

    // ---- table and detail
    std::optional<Registro> seleccion() const;
    void _habilitar_detalle(bool habilitado);
    void mostrar_detalle();

    // ---- decision operations
    void abrir_productos();
    void abrir_explicacion_orden();
    void abrir_evidencia();
    void recibir_evidencia(std::int64_t cliente_id, const QString& cliente, EvidenciaPtr datos);
    void error_evidencia(std::int64_t cliente_id, const QString& mensaje);
    void finalizar_evidencia();
    void mostrar_auditoria_cartera();
    void asignar_responsable();
    void retirar_responsable();
    void registrar();
    void ver_historial();

    std::vector<QWidget*> _controles() const;

    // The columns of the table of actions (a row: its place from 1 and the
    // record's cells) and of the five priorities (a row: its four texts).
    struct FilaTabla {
        std::size_t puesto = 0;
        const core::servicios::agenda::CeldasAgendaV3* celdas = nullptr;
    };
    using CeldasPrioridad = std::array<std::string, 4>;
    static ColumnasAgenda<FilaTabla> columnas_tabla();
    static ColumnasAgenda<CeldasPrioridad> columnas_prioridades();

    // State.
    const std::int64_t empresa_id;
    ResultadoCargaPtr resultado;
    CargadorAgenda* _cargador = nullptr;
    CargadorEvidencia* _cargador_evidencia = nullptr;
    std::map<ClaveEvidencia, EvidenciaPtr> _cache_evidencia;
    bool _cerrar_al_terminar = false;
    // The lists point into the records of the received result (`datos_`).
    Vista _registros_visibles;
    Vista _base_indicadores;
    Vista _prioridades;
    bool _construyendo_filtros = false;
    QString _filtro_direccion;
    QString _filtro_direccion_familia;
    bool _aplicando_filtro_direccion = false;
    std::int64_t filtrados = 0;  // filter passes run

    // Widgets.
    QLabel* contexto = nullptr;
    QLabel* fase = nullptr;
    QProgressBar* progreso = nullptr;
    QPushButton* cancelar = nullptr;
    QPushButton* actualizar = nullptr;
    std::array<QPushButton*, 5> botones_bandeja{};
    TablaAgenda* tabla_prioridades = nullptr;
    QComboBox* familia = nullptr;
    QComboBox* cartera = nullptr;
    QLineEdit* buscar = nullptr;
    QComboBox* orden = nullptr;
    QLabel* orden_visible = nullptr;
    QPushButton* auditar_cartera = nullptr;
    QLabel* contador = nullptr;
    TablaAgenda* tabla = nullptr;
    QLabel* detalle_titulo = nullptr;
    QLabel* detalle_meta = nullptr;
    QLabel* que_pasa = nullptr;
    QLabel* por_que_aqui = nullptr;
    QLabel* por_que_importa = nullptr;
    QLabel* que_hacer = nullptr;
    QPushButton* ver_evidencia = nullptr;
    QPushButton* ver_productos = nullptr;
    QPushButton* ver_orden = nullptr;
    QPushButton* gestionar = nullptr;
    QPushButton* historial = nullptr;
    QPushButton* asignar = nullptr;
    QPushButton* retirar = nullptr;

    static void _compactar_boton(QPushButton* boton);
    void aplicar_estilos();

signals:
    // Each filter pass that painted the table.
    void filtrado();
    // The end of an agenda load and of an evidence consult, after their handlers ran.
    void carga_terminada();
    void evidencia_terminada();

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    // The constructor's sections, in the screen's order.
    void _construir_cabecera(QVBoxLayout* raiz);
    void _construir_bandejas(QVBoxLayout* raiz);
    void _construir_prioridades(QVBoxLayout* raiz);
    void _construir_filtros(QVBoxLayout* raiz);
    void _construir_estado(QVBoxLayout* raiz);
    void _construir_lista_y_decision(QVBoxLayout* raiz);
    QFrame* _construir_panel_decision();
    void _conectar();
    struct Datos {
        core::servicios::agenda::Registros activos;
        core::servicios::agenda::Registros fuera;
    };
    QLabel* _crear_seccion(QVBoxLayout* capa, const QString& titulo);
    void _actualizar_indicadores(const Vista& registros);
    void _pintar_tabla(const Vista& registros);
    void _pintar_prioridades(const Vista& registros);
    std::optional<std::string> corte() const;
    ClaveEvidencia clave_evidencia(std::int64_t cliente_id, const std::optional<std::string>& corte) const;
    void _olvidar_listas();
    void _olvidar_agenda();

    core::servicios::agenda::ServiciosGestionV3 gestion_;
    std::shared_ptr<const Datos> datos_;
    // The cells of each record of `datos_` once painted (the first column, its place, is written at each paint).
    std::unordered_map<const Registro*, core::servicios::agenda::CeldasAgendaV3> celdas_;
    QComboBox* vista_ = nullptr;
    QComboBox* bandeja_ = nullptr;
    QPointer<ui::kit::AvisosDatos> avisos_;
    std::optional<ClaveEvidencia> clave_pedida_;
    QString cliente_pedido_;  // the client whose evidence is being read
};

}  // namespace ui::agenda
