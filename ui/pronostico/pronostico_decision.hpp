#pragma once
// The PRONÓSTICO page: a read-only decision dashboard of the monthly demand
// forecast with the tabs PANORAMA, PRODUCTOS and CLIENTES. Each load reads
// the decision model on a worker thread (the page's reader slot) and applies
// it on the interface thread. Two dialogs give the detail: the
// product dialog embeds the forecast screen (month confirmation and issue),
// the client dialog lists every purchase window.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/servicios/pronostico/pronostico_decision.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/pronostico/pronostico.hpp"
#include "ui/pronostico/pronostico_decision_formato.hpp"
#include "ui/pronostico/pronostico_decision_graficos.hpp"

class QComboBox;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace ui::kit {
class CubiertaSinDatos;
class RanuraLectura;
}  // namespace ui::kit

namespace ui::pronostico::pronostico_decision_v1 {

namespace md = core::servicios::pronostico_decision_v1;
using md::ModeloPronosticoDecision;

// The forecast screen, as this module knows it.
using PantallaPronosticoLegacy = ui::pronostico::PantallaPronostico;

// ---- what the page shows, as plain values ------------------------------------------------

// The months of the history chart for a period of `n` months (999: all):
// the last `n` rows, plus the last two months with a registered forecast and
// the month before the target, in month order.
std::vector<md::FilaHistoria> _history_rows_for_period(const ModeloPronosticoDecision* data, int n);
// The PANORAMA donut: the first four products and, when the subtotal is
// present and not zero, "Resto" with what they leave of it (never below 0).
std::vector<FilaValor> filas_dona_panorama(const md::TableroProductos& prod, std::optional<double> subtotal);
// The largest changes: the top products and rows 11 to 40, by absolute
// change (stable), the first eight.
std::vector<FilaValor> mayores_cambios(const md::TableroProductos& prod);
// The seven cells of a client window row in the client dialog.
std::vector<std::string> celdas_ventana(const md::FilaVentana& f);
// The page's style sheet (22 rules).
QString _css();

// A framed panel with its two replaceable labels.
class Panel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
    QLabel* _title_label = nullptr;
    QLabel* _subtitle_label = nullptr;
};

class PantallaPronosticoDecision : public PantallaPronosticoBase {
    Q_OBJECT
public:
    // What a load reads (the decision model of a company); replaceable in tests.
    using Servicio = std::function<ModeloPronosticoDecision(std::int64_t)>;
    // A modal warning (title, text) and the modal run of a dialog; replaceable in tests.
    using Aviso = std::function<void(QWidget* padre, const QString& titulo, const QString& texto)>;
    using Ejecutar = std::function<void(QDialog* dialogo)>;

    explicit PantallaPronosticoDecision(ControladorPronosticoBase* controller = nullptr, std::int64_t empresa_id = 1,
                                        QWidget* parent = nullptr, Servicio servicio = {});
    ~PantallaPronosticoDecision() override;

    // Starts a load unless one runs.
    void cargar() override;
    bool lector_activo() const override;
    ui::kit::RanuraLectura* lector() const { return lector_; }
    void fijar_dialogos(Aviso aviso, Ejecutar ejecutar);

    void _loaded(const ModeloPronosticoDecision& data);
    void _failed(const QString& msg);
    void _paint_panorama_history();
    std::vector<md::FilaHistoria> _history_rows_for_period() const;
    void _fill_products(const md::TableroProductos& prod, bool prod_vacio, const std::string& target,
                        const std::string& prev);
    void _fill_clients(const md::VentanasClientes& clients, const md::TableroClientes& dash, bool dash_vacio,
                       const std::string& target);
    void _open_product_detail();
    void _open_client_detail();
    // The dialogs, built but not run (the captures show them as they are).
    QDialog* crear_detalle_productos();
    QDialog* crear_detalle_clientes();

signals:
    // A read ended and its end was handled (the button is back).
    void lectura_terminada();

public:
    ControladorPronosticoBase* controller = nullptr;
    std::int64_t empresa_id = 1;
    std::optional<ModeloPronosticoDecision> _data;

    QLabel* subtitle = nullptr;
    QPushButton* refresh = nullptr;
    QTabWidget* tabs = nullptr;
    ui::kit::CubiertaSinDatos* cubierta_ = nullptr;  // the notice in place of the tabs while no sale is stored
    QScrollArea* panorama = nullptr;
    QScrollArea* productos = nullptr;
    QScrollArea* clientes = nullptr;
    QLabel* hero_text = nullptr;

    MetricCard *p_fc = nullptr, *p_real = nullptr, *p_progress = nullptr, *p_clients = nullptr;
    Panel *pan_hist_panel = nullptr, *pan_mix_panel = nullptr, *pan_progress_panel = nullptr, *pan_top_panel = nullptr;
    QComboBox* period = nullptr;
    ForecastVsRealChart* p_history = nullptr;
    DonutChart* p_mix = nullptr;
    GaugeChart* p_gauge = nullptr;
    HorizontalBars* p_top = nullptr;

    QLabel* prod_story = nullptr;
    MetricCard *prod_count = nullptr, *prod_topshare = nullptr, *prod_up = nullptr, *prod_down = nullptr;
    Panel *prod_compare_panel = nullptr, *prod_demand_panel = nullptr, *prod_changes_panel = nullptr;
    CompareProductBars* prod_compare = nullptr;
    DonutChart* prod_donut = nullptr;
    SignedBars* prod_changes = nullptr;

    QLabel* client_story = nullptr;
    MetricCard *cl_count = nullptr, *cl_rel = nullptr, *cl_product = nullptr, *cl_value = nullptr;
    Panel *cl_top_panel = nullptr, *cl_signal_panel = nullptr, *cl_timing_panel = nullptr, *cl_products_panel = nullptr;
    HorizontalBars* cl_top = nullptr;
    DonutChart* cl_donut = nullptr;
    HorizontalBars* cl_timing = nullptr;
    HorizontalBars* cl_products = nullptr;

protected:
    // Applies a model to the widgets; `_loaded` reports what it raises.
    virtual void _aplicar(const ModeloPronosticoDecision& data);

private:
    void _build();
    QScrollArea* _build_panorama();
    QScrollArea* _build_products();
    QScrollArea* _build_clients();
    std::pair<QScrollArea*, QVBoxLayout*> _scroll();
    std::pair<Panel*, QVBoxLayout*> _panel(const QString& title, const QString& subtitle = {});
    static void _set_panel_text(Panel* panel, const QString& title, const QString& subtitle);
    QFrame* _hero();
    QFrame* _strip(const QString& icono, QLabel*& historia, const QString& inicial);

    Servicio servicio_;
    Aviso aviso_;
    Ejecutar ejecutar_;
    ui::kit::RanuraLectura* lector_ = nullptr;
};

// The page under the name the window builds it by.
using PantallaPronostico = PantallaPronosticoDecision;

}  // namespace ui::pronostico::pronostico_decision_v1
