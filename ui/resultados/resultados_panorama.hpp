#pragma once
// PANORAMA, the business reading of one period for the whole company or one
// seller: filters, a confidence badge, three headline lines beside the goal
// bar, six indicators, the waterfall of the sale change by client category,
// retention and concentration tiles, the profit effects, the clients,
// products and sellers that move the business, the decision cards and a
// one-page PDF of the whole view.
//
// The view computes no business figure: its reader slot asks
// `analizar_panorama` for one model on a worker thread (with its own copy of
// the arguments), and the interface thread paints it. A request made while a
// read runs (a forced load, an invalidation, a filter change) is remembered:
// the arriving model is then painted but not taken as current, and the view
// reloads once when the read ends, if it is on show, or at its next load.
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>
#include <QComboBox>

#include <functional>
#include <optional>
#include <vector>

#include "core/servicios/resultados/resultados_panorama.hpp"
#include "ui/resultados/vista_resultados.hpp"
#include "ui/resultados/paleta.hpp"

namespace ui::kit {
class CubiertaSinDatos;
class RanuraLectura;
}  // namespace ui::kit

namespace ui::resultados::panorama {

namespace srv = core::servicios::resultados_panorama_v1;
using srv::ModeloPanorama;
using srv::ParametrosPanorama;

inline constexpr const char* VERSION = "DORVA_UI_PANORAMA_V1_1_20261103";

using namespace ui::resultados::paleta;

// 'Segoe UI' first, then the program's own family.
QString familia_css();
QFont fuente(int puntos, bool negrita);

// An indicator tile: upper-cased caption, value ("—" until painted), note.
class Metric : public QFrame {
    Q_OBJECT
public:
    explicit Metric(const QString& label, const QString& note = {}, const QString& accent = PURPLE,
                    QWidget* parent = nullptr);
    QLabel* caption = nullptr;
    QLabel* value = nullptr;
    QLabel* note = nullptr;
};

// A titled section frame whose layout `box` the screen fills.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
    QVBoxLayout* box = nullptr;
};

struct ItemCascada {
    QString etiqueta;
    double valor = 0.0;
};

// The sale from the comparison total to the period's total, by category.
class Waterfall : public QWidget {
    Q_OBJECT
public:
    explicit Waterfall(QWidget* parent = nullptr);
    void setData(std::vector<ItemCascada> data);
    std::vector<ItemCascada> data;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The profit bridge: one bar per effect, its length the effect's size.
class EffectBars : public QWidget {
    Q_OBJECT
public:
    explicit EffectBars(QWidget* parent = nullptr);
    void setData(std::vector<srv::Efecto> rows);
    std::vector<srv::Efecto> rows;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The period's sale against its month's goal.
class MetaProgress : public QWidget {
    Q_OBJECT
public:
    explicit MetaProgress(QWidget* parent = nullptr);
    // `actual`: the sale the goal is set against; `total`: the company's,
    // given while only some sellers hold a goal (`actual` is then theirs).
    void setData(std::optional<double> actual, std::optional<double> meta, std::optional<double> total = std::nullopt);
    // A period with no sale loaded: the bar is drawn as `texto`, with no
    // advance, whatever goal the period holds.
    void sinVentas(const QString& texto);
    std::optional<double> actual;
    std::optional<double> meta;
    std::optional<double> total;
    QString sin_ventas;  // set by sinVentas, emptied by setData

protected:
    void paintEvent(QPaintEvent* event) override;
};

using AnalizarPanorama = std::function<ModeloPanorama(const ParametrosPanorama&)>;

// The service and the modal windows of the view; replaceable in tests.
struct ServiciosPanorama {
    AnalizarPanorama analizar;
    std::function<void(QWidget* padre, const QString& titulo, const QString& texto)> critico;
    std::function<void(QWidget* padre, const QString& titulo, const QString& texto)> informacion;
    // The save dialog of the PDF; "" when the user cancels.
    std::function<QString(QWidget* padre, const QString& propuesta)> ruta_pdf;
    static ServiciosPanorama predeterminadas();
};

struct FilaTabla {
    QString nombre;
    double cambio = 0.0;
};

class PantallaResultadosPanorama : public VistaResultados {
    Q_OBJECT
public:
    explicit PantallaResultadosPanorama(int empresa_id = 1, QWidget* parent = nullptr,
                                        ServiciosPanorama servicios = ServiciosPanorama::predeterminadas());
    ~PantallaResultadosPanorama() override;

    void cargar(bool force) override;
    void invalidar() override;
    bool lector_activo() const override;
    ui::kit::RanuraLectura* lector() const { return lector_; }

    ParametrosPanorama _args() const;
    void _filter_changed();
    void _toggle_dates();
    // Takes and paints a model; what it throws reaches the slot, which
    // reports it like a failed read.
    void _loaded(ModeloPanorama m);
    void _failed(const QString& msg);
    void _fill_catalogs();
    void _paint();
    void _fill_table(QTableView* t, const std::vector<FilaTabla>& rows);
    void _paint_decisions(const std::vector<srv::Decision>& rows);
    QFrame* _decision_detail_widget(const srv::Decision& row);
    // The proposed file of the PDF, in the home folder.
    QString _pdf_propuesto() const;
    void _export_pdf();
    // Writes the PDF to `ruta` (".pdf" appended when missing); true when
    // written, else the failure box was shown.
    bool _export_pdf_a(QString ruta);

    int empresa_id = 1;
    ModeloPanorama modelo;
    bool tiene_modelo = false;  // `modelo` holds a received model
    bool _llenando = false;     // the controls are being filled from a model

    QScrollArea* scroll = nullptr;
    ui::kit::CubiertaSinDatos* cubierta_ = nullptr;  // the notice in place of the view while no sale is stored
    QWidget* content = nullptr;
    QVBoxLayout* root = nullptr;
    QPushButton* export_pdf = nullptr;
    QPushButton* refresh = nullptr;
    QComboBox* periodo = nullptr;
    QComboBox* vendedor = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QFrame* date_box = nullptr;
    QLabel* period_range = nullptr;
    QLabel* confidence = nullptr;
    Card* headline = nullptr;
    std::vector<QLabel*> h_lines;
    MetaProgress* meta_progress = nullptr;
    std::vector<Metric*> kpis;
    QLabel* income_story = nullptr;
    Waterfall* waterfall = nullptr;
    Metric* ret_gross = nullptr;
    Metric* ret_net = nullptr;
    Metric* concentration = nullptr;
    QLabel* ret_note = nullptr;
    QLabel* profit_story = nullptr;
    EffectBars* effect = nullptr;
    QLabel* effect_help = nullptr;
    QLabel* move_story = nullptr;
    QTableView* client_table = nullptr;
    QTableView* product_table = nullptr;
    QTableView* seller_table = nullptr;
    QLabel* decisions_story = nullptr;
    QVBoxLayout* decisions_box = nullptr;

    ServiciosPanorama servicios;

signals:
    // A read started.
    void lectura_iniciada();
    // A read's end has been handled (after its model or its failure).
    void lectura_terminada();

private:
    ui::kit::RanuraLectura* lector_ = nullptr;
    void _build();
    QTableView* _small_table(const QStringList& headers);
};

}  // namespace ui::resultados::panorama

namespace ui::resultados {
using panorama::PantallaResultadosPanorama;
}
