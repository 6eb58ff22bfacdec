#pragma once
// The OPERACIÓN view of the RESULTADOS page: one scrolling screen of how the
// team's management of detected opportunities went in a period. It reads the
// operation model on a worker thread (its reader slot) with the filters of its header and
// paints it into widgets built once: header, executive reading, chapter cards,
// numbered sections with tiles, stories, two painted charts, client detail
// tables, the goal card and the change traceability table, whose VER buttons
// open an opportunity's evidence. It saves itself as a paged PDF and its
// traceable changes as a one-sheet workbook.
//
// The RESULTADOS page builds `PantallaResultadosOperacion`, the
// operation-only form, which hides the business-wide blocks and writes a
// management-only summary; `PantallaResultadosOperacionBase` is the whole
// view it narrows. Widget members keep the names the painting reaches them by.
#include <QFrame>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "ui/resultados/resultados_operacion_geometria.hpp"
#include "ui/resultados/resultados_operacion_textos.hpp"
#include "ui/resultados/vista_resultados.hpp"

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class QVBoxLayout;

namespace ui::kit {
class CubiertaSinDatos;
class RanuraLectura;
}  // namespace ui::kit

namespace ui::resultados::resultados_operacion_v1 {

using core::servicios::resultados_principal_v2::EntradaCarga;
using core::servicios::resultados_principal_v2::FilaCambio;
using core::servicios::resultados_principal_v2::OpcionesOperacion;
using core::servicios::resultados_principal_v2::PuntoEvolucionCarga;

// ---- Small widgets ------------------------------------------------------------------------

// A white framed panel with a title, a subtitle and a layout for its content.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);
    QVBoxLayout* box = nullptr;
};

// A tile with a caption, one large figure and a short note.
class Metric : public QFrame {
    Q_OBJECT
public:
    explicit Metric(const QString& label, const QString& note = {}, const QString& accent = PURPLE,
                    const QString& bg = "#FFFFFF", QWidget* parent = nullptr);
    QLabel* value = nullptr;
    QLabel* note = nullptr;
};

// One of the four coloured chapter cards.
class ChapterCard : public QFrame {
    Q_OBJECT
public:
    ChapterCard(const QString& title, const QString& subtitle, const QString& accent, const QString& bg,
                const QString& icon, QWidget* parent = nullptr);
    // Adds a figure tile with `label` as caption and returns its value label.
    QLabel* add_metric(const QString& label);
    QString accent;
    QHBoxLayout* metrics = nullptr;
    QLabel* story = nullptr;
};

// Managed cases and cases with improvement per incidence, at most six rows.
class ChartIncidencias : public QWidget {
    Q_OBJECT
public:
    explicit ChartIncidencias(QWidget* parent = nullptr);
    void setData(const std::vector<FilaIncidencia>* rows);
    std::vector<DatoIncidencia> rows;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Recoveries with and without prior management per analysed load.
class ChartLoads : public QWidget {
    Q_OBJECT
public:
    explicit ChartLoads(QWidget* parent = nullptr);
    void setData(const std::vector<PuntoEvolucionCarga>* rows);
    std::vector<DatoCarga> rows;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// How a load is read: the model operation, the program's by default.
using FuenteOperacion = std::function<ModeloOperacion(const OpcionesOperacion&)>;

// What the exports and the case opening ask of the user; tests replace them.
struct Dialogos {
    // (caption, proposed file, filter) -> chosen path, empty when cancelled.
    std::function<QString(const QString&, const QString&, const QString&)> pedir_ruta;
    // (title, text) of an information box and of a critical box.
    std::function<void(const QString&, const QString&)> informar;
    std::function<void(const QString&, const QString&)> criticar;
    // Opens the evidence of an opportunity modally.
    std::function<void(std::int64_t)> abrir_evidencia;
};

// Cells of the traceable changes workbook: the header row, then one row per
// change in model order (texts, date texts, amounts as held).
std::vector<std::vector<Valor>> filas_excel(const ModeloOperacion& m);
// A chosen path with `extension` appended unless it already ends with it,
// letters compared in lower case.
QString con_extension(const QString& ruta, const QString& extension);

}  // namespace ui::resultados::resultados_operacion_v1

namespace ui::resultados {

namespace rov1 = resultados_operacion_v1;

// The whole operation results view (the page shows its operation-only form).
class PantallaResultadosOperacionBase : public VistaResultados {
    Q_OBJECT
public:
    explicit PantallaResultadosOperacionBase(std::int64_t empresa_id = 1, QWidget* parent = nullptr,
                                             rov1::FuenteOperacion fuente = {});
    ~PantallaResultadosOperacionBase() override;

    // Starts a load unless one runs or, when not forced, the shown model is
    // current (a forced request during a load is dropped).
    void cargar(bool force = false) override;
    // The next load, forced or not, runs; a load running now is followed by
    // one more when it ends if the view is on show, else at the next request.
    void invalidar() override;
    // A read was started and its end was not handled yet.
    bool lector_activo() const override;
    ui::kit::RanuraLectura* lector() const { return lector_; }

    // The argument record of a load, from the controls.
    rov1::OpcionesOperacion _argumentos() const;
    void _filter_changed();
    void _toggle_custom_dates();
    void _received(const rov1::ModeloOperacion& m);
    void _failed(const QString& msg);
    // The painting of `modelo` into the widgets, one section at a time on
    // the values the sections share.
    struct ValoresPintura;
    virtual void _paint();
    void _fill_result_detail(QTableView* table, const std::vector<rov1::FilaCambio>* rows, bool pending = false);
    void _paint_detail();
    void _open_case(std::int64_t oid);
    void _export_pdf();
    void _export();

    // State.
    std::int64_t empresa_id = 1;
    rov1::ModeloOperacion modelo;
    ui::kit::CubiertaSinDatos* cubierta_ = nullptr;  // the notice in place of the view while no sale is stored
    bool _cargado = false;                           // a model has been received: filter changes reload from then on
    bool _llenando = false;                          // the controls are being filled from a model
    // The comparison shown is the default one: the next read asks for the
    // default again instead of the load it resolved to.
    bool comparar_por_omision_ = true;
    // Until the user picks a period, the screen asks for the running month.
    bool periodo_por_omision_ = true;
    rov1::Dialogos dialogos;

    // Layout.
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* root = nullptr;

    // Header and filters.
    QLabel* status = nullptr;
    QPushButton* export_pdf = nullptr;
    QPushButton* refresh = nullptr;
    QComboBox* periodo = nullptr;
    QComboBox* vendedor = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QFrame* date_box = nullptr;
    QLabel* period_range = nullptr;
    QLabel* filter_help = nullptr;
    QComboBox* carga = nullptr;
    QComboBox* comparar = nullptr;
    QComboBox* incidencia = nullptr;
    QComboBox* estado = nullptr;
    QLabel* executive = nullptr;

    // Chapter row.
    rov1::ChapterCard *ch_now = nullptr, *ch_do = nullptr, *ch_result = nullptr, *ch_future = nullptr;
    QLabel *now_sales = nullptr, *now_margin = nullptr, *now_clients = nullptr;
    QLabel *do_mgmt = nullptr, *do_follow = nullptr, *do_better = nullptr;
    QLabel *res_sales = nullptr, *res_profit = nullptr, *res_react = nullptr;
    QLabel *future_close = nullptr, *future_real = nullptr, *future_pending = nullptr;

    // Sections 01 and 02.
    std::vector<rov1::Metric*> sit_cards;
    rov1::Card *card_inc = nullptr, *card_work = nullptr;
    rov1::ChartIncidencias* chart_inc = nullptr;
    QLabel* work_text = nullptr;

    // Section 03.
    QTableView *change_table = nullptr, *driver_table = nullptr;
    QLabel *change_story = nullptr, *driver_story = nullptr, *driver_note = nullptr, *origin_story = nullptr,
           *origin_note = nullptr, *evidence_note = nullptr, *load_compare_text = nullptr;
    std::vector<rov1::Metric*> driver_metrics, commercial_metrics;
    rov1::Metric *managed_up = nullptr, *managed_down = nullptr, *managed_no = nullptr, *managed_eval = nullptr,
                 *natural_up = nullptr, *natural_down = nullptr, *evidence_managed = nullptr,
                 *evidence_natural = nullptr;
    rov1::Card *detail_managed = nullptr, *detail_natural = nullptr, *detail_down = nullptr, *detail_pending = nullptr,
               *load_compare = nullptr;
    QLabel *detail_managed_story = nullptr, *detail_natural_story = nullptr, *detail_down_story = nullptr,
           *detail_pending_story = nullptr;
    QTableView *detail_managed_table = nullptr, *detail_natural_table = nullptr, *detail_down_table = nullptr,
               *detail_pending_table = nullptr;
    rov1::ChartLoads* chart_loads = nullptr;

    // Section 04, goal and traceability.
    QLabel *future_story = nullptr, *future_note = nullptr, *goal_note = nullptr;
    rov1::Metric *next_active = nullptr, *next_rebuy = nullptr, *next_recover = nullptr, *next_risk = nullptr,
                 *next_actions = nullptr, *next_fresh = nullptr, *goal_progress = nullptr, *goal_close = nullptr;
    QTableView *future_table = nullptr, *table = nullptr;
    QPushButton* export_ = nullptr;  // "DESCARGAR EXCEL" (`export`)

signals:
    // A load ended and its end was handled (tests and the page count it).
    void lectura_terminada();

protected:
    void _section_title(const QString& num, const QString& title, const QString& subtitle);
    static void _table(QTableView* t);
    QTableView* _result_detail_table();

private:
    void _build_header();
    void _build_chapters();
    void _build_details();
    void _build_situation_activity();
    void _build_changes();
    void _build_outlook();
    // The load entries of `items`, those below `antes_de` when given, after
    // the first entry; `current` selected, else the first entry.
    void _combo_cargas(QComboBox* combo, const QString& first_text, const QVariant& first_data,
                       const std::vector<rov1::EntradaCarga>& items, std::optional<std::int64_t> current,
                       std::optional<std::int64_t> antes_de = std::nullopt);
    void _combo_nombres(QComboBox* combo, const QString& first_text, const QString& first_data,
                        const std::vector<std::string>& items, const std::string& current);
    void _fill_controls();
    void _reset_next_notes();
    void _paint_estado(const ValoresPintura& vp);
    void _paint_capitulos(const ValoresPintura& vp);
    void _paint_lectura(const ValoresPintura& vp);
    void _paint_cambio(const ValoresPintura& vp);
    void _paint_motores(const ValoresPintura& vp);
    void _paint_resultados(const ValoresPintura& vp);
    void _paint_cargas(const ValoresPintura& vp);
    void _paint_meta(const ValoresPintura& vp);

    rov1::FuenteOperacion fuente_;
    ui::kit::RanuraLectura* lector_ = nullptr;
    int cursores_ = 0;  // override cursors set and not restored
    std::vector<std::pair<rov1::Metric*, QString>> notas_next_;
};

// The operation-only view: the form the RESULTADOS page shows.
class PantallaResultadosOperacion : public PantallaResultadosOperacionBase {
    Q_OBJECT
public:
    explicit PantallaResultadosOperacion(std::int64_t empresa_id = 1, QWidget* parent = nullptr,
                                         rov1::FuenteOperacion fuente = {});
    rov1::Card* _find_card(const QString& title) const;
    QWidget* _find_section_frame(const QString& prefix) const;
    void _paint() override;

private:
    void _aplicar_modo_operacion();
};

}  // namespace ui::resultados
