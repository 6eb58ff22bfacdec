#pragma once
// The follow-up board SEGUIMIENTO: the manager's read-only board of the
// cases in motion. A header with a one-line summary and ACTUALIZAR, the
// attention strip, six indicator cards, a search box and four filters, a grid
// of case cards, the side reading panel and a status line.
//
// One read per refresh runs in the screen kit's reader slot (a child of the
// board): it asks the follow-up view model and the current-data snapshot and
// merges them into cases off the interface thread; the board only lays the
// cases out. Requests during a read fold into one reload. Every judgement of
// a case (states, rules, order, texts) comes from
// core/servicios/seguimiento/seguimiento_vista_base_v1.
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/kit/lectura.hpp"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace ui::kit {
class AvisosDatos;
}

namespace ui::seguimiento {
class PanelImpactoUltimaCarga;
}

namespace ui::seguimiento::seguimiento_vista_base_v1 {

namespace sv = core::servicios::seguimiento_vista_base_v1;
using sv::Caso;
using sv::Estadisticas;

inline constexpr const char* VERSION_MODULO = sv::VERSION_MODULO;

// The case row handed to the host (every key, `_seg_factores` as a list).
ui::ReferenciaOportunidad referencia(const Caso& caso);

// What one read delivers: the view model and its cases.
using LecturaSeguimiento = sv::LecturaTablero;

// Where the board's data come from (runs on the reader's thread); tests pass
// sources that block, fail or return nothing.
struct FuentesSeguimiento {
    std::function<LecturaSeguimiento(std::int64_t empresa_id)> leer;
    static FuentesSeguimiento predeterminadas();
};

// The board's reader: the screen kit's slot.
using LectorSeguimiento = ui::kit::RanuraLectura;

// Message boxes of the board (icon as QMessageBox::Icon); tests replace them.
using Avisador = std::function<void(int icono, const QString& titulo, const QString& texto)>;

class TarjetaKpi : public QFrame {
    Q_OBJECT
public:
    TarjetaKpi(const QString& titulo, const QString& ayuda, const QString& simbolo, const QString& color,
               QWidget* parent = nullptr);
    QLabel* valor = nullptr;
};

class TarjetaCaso : public QFrame {
    Q_OBJECT
public:
    using AlCaso = std::function<void(const Caso&)>;
    using AlEvidencia = std::function<void(const Caso&, QPushButton*)>;
    TarjetaCaso(Caso fila, Estadisticas stats, core::plataforma::Fecha hoy, AlCaso abrir_historial,
                AlEvidencia abrir_evidencia, AlCaso abrir_oportunidad, QWidget* parent = nullptr);

    void set_seleccionada(bool valor);
    bool seleccionada() const { return _seleccionada; }
    void _aplicar_estilo_estado();

    const Caso fila;
    const Estadisticas stats;
    QPushButton* ver_historial = nullptr;
    QPushButton* ver_evidencia = nullptr;
    QPushButton* abrir_oportunidad = nullptr;

signals:
    void clicked(const ui::seguimiento::seguimiento_vista_base_v1::Caso& fila);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::string estado_;
    bool _seleccionada = false;
};

class PanelLecturaGerencial : public QFrame {
    Q_OBJECT
public:
    using AlCaso = std::function<void(const Caso&)>;
    PanelLecturaGerencial(AlCaso abrir_historial, AlCaso abrir_oportunidad, QWidget* parent = nullptr);
    void cargar(const Caso& fila, const Estadisticas& stats, core::plataforma::Fecha hoy);
    // No case: the panel as built, its buttons disabled.
    void vaciar();
    const std::optional<Caso>& fila() const { return _fila; }

    QLabel *nombre = nullptr, *estado = nullptr, *principal = nullptr, *factores = nullptr, *datos = nullptr,
           *situacion = nullptr, *metricas = nullptr;
    QPushButton *ver = nullptr, *abrir = nullptr;

private:
    void _ver();
    void _abrir();
    AlCaso _abrir_historial, _abrir_oportunidad;
    std::optional<Caso> _fila;
};

class PantallaSeguimiento : public ui::PantallaSeguimientoBase {
    Q_OBJECT
public:
    using AbrirOportunidad = std::function<void(const ui::ReferenciaOportunidad&)>;
    explicit PantallaSeguimiento(std::int64_t empresa_id = 1, QWidget* parent = nullptr,
                                 AbrirOportunidad abrir_oportunidad = {},
                                 FuentesSeguimiento fuentes = FuentesSeguimiento::predeterminadas());
    ~PantallaSeguimiento() override;

    // The reader runs, or an evidence reader started from a card does.
    bool cargador_agenda_activo() const override;
    void conectar_avisos(ui::kit::AvisosDatos* avisos);

    void actualizar() override;
    void mostrar_estado(const QString& estado) override;
    void _seleccionar_prioridad(const QString& clave);
    bool cargado_alguna_vez() const override { return _cargado_alguna_vez; }

    // Case actions (also called by the cards and the reading panel).
    void _seleccionar_caso(const Caso& fila);
    void _ver_evidencia(const Caso& fila, QPushButton* button = nullptr);
    void _abrir_oportunidad(const Caso& fila);
    void _ver_historial(const Caso& fila);
    // Builds the next cards of the last pass (the grid's scroll calls it near its end).
    void _agregar_lote();

    const std::int64_t empresa_id;
    LectorSeguimiento* lector = nullptr;
    Avisador avisar;

    // State of the last read.
    core::servicios::seguimiento_panel::VistaSeguimiento _datos;
    std::vector<Caso> _casos;
    std::map<std::string, Estadisticas> _stats;
    std::vector<TarjetaCaso*> _tarjetas;
    std::optional<Caso> _seleccion;
    core::plataforma::Fecha hoy;
    int pasadas_filtro = 0;  // filter passes run so far
    // The kept cases of the last pass (positions in `_casos`); `_tarjetas`
    // holds the cards of the first of them, built LOTE_TARJETAS at a time as
    // the grid is scrolled towards its end.
    std::vector<std::size_t> _filtrados;
    static constexpr std::size_t LOTE_TARJETAS = 36;
    int columnas = 3;  // cards per grid row

    QLabel* resumen = nullptr;
    QPushButton* actualizar_btn = nullptr;
    QPushButton *at_pendientes = nullptr, *at_pospuestas = nullptr, *at_sin_mov = nullptr;
    std::vector<std::pair<QString, TarjetaKpi*>> kpis;
    QLineEdit* buscar = nullptr;
    QComboBox *asesor = nullptr, *estado_filtro = nullptr, *familia_filtro = nullptr, *prioridad_filtro = nullptr;
    QHBoxLayout* cuerpo = nullptr;  // the card list beside the reading panel
    QScrollArea* scroll = nullptr;
    QWidget* contenedor = nullptr;
    QGridLayout* grid = nullptr;
    PanelLecturaGerencial* lectura = nullptr;
    QLabel* estado = nullptr;

protected:
    // Called each time the cards (or the empty message) are laid out again.
    virtual void tarjetas_colocadas() {}
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    // The changes panel to refresh after each read (the stable screen sets it).
    QPointer<ui::seguimiento::PanelImpactoUltimaCarga> panel_impacto_;

private:
    void _construir();
    void _recibir(LecturaSeguimiento&& datos);
    void _sincronizar_filtros();
    void _actualizar_kpis_y_atencion();
    void _limpiar_grid();
    void _filtrar();
    void _colocar_tarjetas();
    void _error(const QString& mensaje);
    void _al_iniciar();
    void _terminado();
    int _columnas_que_caben() const;

    AbrirOportunidad _abrir_oportunidad_cb;
    FuentesSeguimiento fuentes_;
    QWidget* vacio_ = nullptr;
    bool _cargado_alguna_vez = false;
    int cursores_ = 0;  // override cursors pushed and not yet popped
};

}  // namespace ui::seguimiento::seguimiento_vista_base_v1
