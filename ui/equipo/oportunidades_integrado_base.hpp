#pragma once
// The unified opportunities panel of MI EQUIPO: every opportunity of the
// latest run plus the still assigned ones of earlier runs in one paged table,
// with state cards, a card per responsible, a search, four filters, the
// reading of the selected case and its actions (assign and manage, withdraw,
// history, evidence), and the assign and manage dialog.
//
// The rows are shared records: `filas`, the user role of every cell and
// `actual` hold the same `FilaPtr`, so an action edits the record once and
// every holder sees it.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaType>
#include <QTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QColor>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/equipo/paleta.hpp"
#include "ui/kit/campo_fecha.hpp"
#include "ui/kit/html.hpp"

class QGridLayout;
class QVBoxLayout;

namespace ui::kit {
class ModeloTabla;
}

namespace ui::equipo::oportunidades {

namespace op = core::servicios::oportunidades_panel;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using FilaPtr = std::shared_ptr<op::Fila>;

using paleta::ColorEstado;
inline constexpr const ColorEstado& COLOR_ESTADO_OTRO = paleta::ESTADO_OTRO;
// The label of a state code, the code itself when it has none.
QString etiqueta_estado(const std::string& codigo);
// (background, text) of a state code, the grey pair when it has none.
std::pair<const char*, const char*> color_estado(const std::string& codigo);
// Family codes and colours, in the legend's order.
inline constexpr const auto& FAMILIA_COLOR = paleta::FAMILIAS_OPORTUNIDADES;
// The label of a family code in the chooser: Proteger for VIZAZIZO, else title case.
QString titulo_familia(const std::string& codigo);

// Every inserted text of a rich-text reading goes through this: &, <, >, " and '
// become character references.
using ui::kit::escapar_html;
// The reading with no case selected.
QString lectura_vacia();
// The commercial reading of one row: client, what was detected and why it
// matters, responsible, state and next date, the latest follow-up and what
// comes next.
QString lectura_comercial(const op::Fila& fila, const std::string& observacion,
                          const op::ResumenSeguimiento& seguimiento, const std::string& hoy);

// One of the four state cards: title, count (`valor`, "—" until the first
// count) and note, with its symbol at the right.
class TarjetaEstado : public QFrame {
    Q_OBJECT
public:
    TarjetaEstado(const QString& titulo, const QString& nota, const QString& simbolo, const QString& color);
    QLabel* valor = nullptr;
};

// The card of one responsible: name, opportunities and distinct clients, and
// the count per family. Built anew whenever its rows change.
class TarjetaResponsableResumen : public QFrame {
    Q_OBJECT
public:
    TarjetaResponsableResumen(const std::string& nombre, const std::vector<FilaPtr>& filas, QWidget* parent = nullptr);
};

// What the panel reads and writes through; tests pass their own.
struct ServiciosPanel {
    std::function<std::set<std::int64_t>()> archivados;
    std::function<Fecha()> hoy;
    std::function<core::servicios::oportunidades_unificadas::ResultadoAsignacion(
        std::int64_t empresa, std::int64_t oportunidad_id, const std::string& responsable, const std::string& estado,
        const std::string& comentario, const std::optional<std::string>& fecha)>
        guardar;
    std::function<void(std::int64_t empresa, std::int64_t oportunidad_id)> retirar;
    std::function<void(std::int64_t empresa, const Registro& oportunidad, const std::string& motivo,
                       const std::optional<std::string>& fecha_fin, const std::string& usuario)>
        guardar_condicion;
    std::function<bool(const Registro& oportunidad)> elegible_condicion;
    std::function<std::string(std::int64_t empresa, const Registro& oportunidad)> historial;
    std::function<op::ResumenSeguimiento(std::int64_t oportunidad_id)> resumen;
    std::function<std::string(const op::Fila&)> observacion;
    // Opens the evidence of an opportunity modally (the evidence dialog).
    std::function<void(std::int64_t oportunidad_id, QWidget* padre)> evidencia;
    static ServiciosPanel predeterminados();
};

// The team screen as the panel sees it.
struct AnfitrionPanel {
    // The screen's latest data and its load number (0 before any load).
    std::function<std::shared_ptr<const mi_equipo::RegistroEquipo>()> datos;
    std::function<std::uint64_t()> secuencia;
    std::int64_t empresa_id = 1;
    std::function<void()> abrir_agenda;
    // AGENDA on one client's actions.
    // AGENDA on a client's actions, its case (key and id) selected.
    std::function<void(const QString& cliente, const QString& clave, qint64 oportunidad_id)> abrir_agenda_cliente;
    // Copies a saved responsible, state and next date into the screen's own record.
    std::function<void(const op::Fila&)> actualizar_cache_local;
    // Queues the reload of the embedded follow-up board (nothing when absent).
    std::function<void()> refrescar_seguimiento;
    // Tells the other screens that a follow-up was recorded.
    std::function<void()> gestion_registrada;
};

class DialogoAsignarOportunidad : public QDialog {
    Q_OBJECT
public:
    struct Datos {
        std::string responsable;
        std::string estado;
        std::string comentario;
        std::optional<std::string> fecha;
    };
    struct Condicion {
        std::string motivo;
        std::optional<std::string> fecha_fin;
    };
    DialogoAsignarOportunidad(const op::Fila& oportunidad, const std::vector<std::string>& nombres,
                              QWidget* parent = nullptr, const QString& titulo = QStringLiteral("Asignar oportunidad"),
                              bool condicion_elegible = false, const QString& observacion = {},
                              mi_equipo::DialogosEquipo dialogos = mi_equipo::DialogosEquipo::predeterminados(),
                              std::function<void()> evidencia = {});

    std::string estado() const;
    Datos datos() const;
    std::optional<Condicion> condicion_datos() const;
    void _aceptar_validado();

    QComboBox* responsable = nullptr;
    QCheckBox* confirmar_nuevo = nullptr;  // a typed seller the team lacks: named, ticked to create it
    mi_equipo::EleccionVendedor* eleccion = nullptr;
    QButtonGroup* grupo = nullptr;
    std::vector<std::pair<std::string, QPushButton*>> botones;
    QLabel* ayuda_fecha = nullptr;
    ui::kit::CampoFecha* fecha = nullptr;
    QTextEdit* comentario = nullptr;  // plain text only
    QLabel* resumen_guardar = nullptr;
    QCheckBox* guardar_condicion = nullptr;
    QLabel* condicion_alcance = nullptr;
    QTextEdit* motivo_condicion = nullptr;  // plain text only
    QCheckBox* condicion_temporal = nullptr;
    ui::kit::CampoFecha* fecha_fin_condicion = nullptr;
    QPushButton* b_guardar = nullptr;
    QPushButton* b_evidencia = nullptr;

private:
    // The constructor's sections, in their order.
    void _construir_estilo();
    QFrame* _construir_tarjeta(const QString& observacion);
    QFrame* _construir_responsable(const std::vector<std::string>& nombres);
    QFrame* _construir_estado(const QDate& hoy);
    void _construir_cierre(QVBoxLayout* lp, const QDate& hoy);
    void _estado_cambio();
    void _actualizar_condicion();
    void _actualizar_resumen();
    const op::Fila& op_;
    bool _condicion_elegible = false;
    bool _completo = false;
    mi_equipo::DialogosEquipo dialogos_;
};

class PanelOportunidadesUnificadas : public QWidget {
    Q_OBJECT
public:
    explicit PanelOportunidadesUnificadas(
        AnfitrionPanel anfitrion, QWidget* parent = nullptr,
        ServiciosPanel servicios = ServiciosPanel::predeterminados(),
        mi_equipo::DialogosEquipo dialogos = mi_equipo::DialogosEquipo::predeterminados());

    void cargar_desde_controlador();
    void sincronizar_familias();
    // Refills the responsible chooser keeping the chosen name; true when that
    // name is gone and the chooser fell back to every responsible.
    bool sincronizar_responsables();
    void actualizar();
    void detalle();
    FilaPtr seleccion() const;
    // ABRIR EN AGENDA: the selected case's client, or why it is not there.
    void abrir_en_agenda();
    void asignar();
    // The same dialog for a row that already has a responsible, titled
    // "Actualizar seguimiento" (no button of the panel calls it).
    void registrar_gestion();
    void retirar();
    void historial();
    void abrir_evidencia_oportunidad(const FilaPtr& r);
    // Finds the case by id, else key, else its unique client and family; true when its row is selected.
    bool enfocar_oportunidad(const Registro& ref);
    bool _acepta(const op::Fila& r) const;
    op::FiltrosOportunidades filtros() const;
    // Summary of the follow-up of one row; only successful reads are kept.
    op::ResumenSeguimiento _resumen_seguimiento(const op::Fila& r);

    std::vector<FilaPtr> filas;
    FilaPtr actual;
    std::size_t _limite_visible = op::PASO_VISIBLE;
    const std::size_t _paso_visible = op::PASO_VISIBLE;
    std::vector<FilaPtr> _filas_filtradas;
    std::optional<std::uint64_t> _ultima_fuente_id;
    std::unordered_map<std::int64_t, op::ResumenSeguimiento> _seguimiento_resumen_cache;

    QTimer* _timer_busqueda = nullptr;
    std::map<std::string, QLabel*> kpis;  // the value label of each state card
    std::map<std::string, TarjetaEstado*> tarjetas_estado;
    QFrame* resumen_responsables = nullptr;
    QScrollArea* scroll_responsables = nullptr;
    QWidget* contenedor_responsables = nullptr;
    QHBoxLayout* layout_responsables = nullptr;
    QLineEdit* buscar = nullptr;
    QComboBox* familia = nullptr;
    QComboBox* asignacion_filtro = nullptr;
    QComboBox* responsable_filtro = nullptr;
    QComboBox* estado_filtro = nullptr;
    QTableView* tabla = nullptr;
    ui::kit::ModeloTabla* modelo_tabla = nullptr;
    QLabel* info_filas = nullptr;
    // Which cases the cards count and what the table holds besides them.
    QLabel* conjuntos = nullptr;
    QPushButton* b_mas = nullptr;
    QTextBrowser* det = nullptr;
    QPushButton* b_asignar = nullptr;
    QPushButton* b_hist = nullptr;
    QPushButton* b_agenda = nullptr;
    QPushButton* b_retirar = nullptr;

    ServiciosPanel servicios;
    mi_equipo::DialogosEquipo dialogos;

    // Saves an accepted dialog for the row (the assign and manage action after its dialog).
    // False when the save was refused only for now (`guardado_por_reintentar`).
    bool _guardar_dialogo(const FilaPtr& r, const DialogoAsignarOportunidad& dialogo);

private:
    // The constructor's sections, in their order.
    void _construir_estilo();
    QGridLayout* _construir_tarjetas();
    QFrame* _construir_responsables();
    QFrame* _construir_lista();
    QTableView* _construir_tabla();
    QFrame* _construir_lectura();
    void _mostrar_mas();
    void _click_tabla(int fila, int columna);
    void _sincronizar_botones();
    void _actualizar_kpis();
    void _actualizar_tarjetas_responsables();
    // A painted row: its record, the texts of its seven columns and the
    // colours of its state.
    struct FilaVista {
        FilaPtr r;
        QString textos[7];
        QColor fondo, color;
    };
    FilaVista _fila_vista(const FilaPtr& r, const std::string& dia) const;
    std::vector<FilaVista> _vista;  // the table's rows, in order
    void _abrir_dialogo(const FilaPtr& r, const QString& titulo);
    void _refrescar_tras_escritura(const FilaPtr& r);
    int _ancho_filtros_en_una_fila() const;
    void _disponer_filtros(bool dos_filas);
    void _ajustar_filtros();
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    QGridLayout* _filtros = nullptr;
    bool _filtros_en_dos_filas = false;
    void _refrescar_solo_oportunidad(const FilaPtr& r);
    std::string hoy() const;
    AnfitrionPanel anfitrion_;
};

}  // namespace ui::equipo::oportunidades

Q_DECLARE_METATYPE(ui::equipo::oportunidades::FilaPtr)
