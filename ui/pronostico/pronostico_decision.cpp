/*
 * Builds the sales forecast page, with three tabs of cards, charts and explanatory texts, and the
 * two detail dialogs opened from them. The constructor creates the widgets and sets up a reader
 * whose result travels through _loaded to _aplicar, which stores it in _data and writes it into
 * the widgets. Free functions first shape the model into plain rows, so most of that work needs no
 * widget. _data is shared state: the period selector and the client dialog draw from it without a
 * new read. The widgets must exist before the first read starts, because the result handlers write
 * to them without checking for null.
 */
#include "ui/pronostico/pronostico_decision.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "core/forecast/estado.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/dialogo.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/sin_datos.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"

namespace ui::pronostico::pronostico_decision_v1 {

namespace fmto = core::plataforma;
namespace pal = ui::pronostico::paleta;

namespace {

using ui::kit::q;
std::string mayus(const std::string& s) { return fmto::mayusculas(s); }

// Only null and the empty string count as empty. A numeric 0 is a real value and still gets shown,
// and so does a string made of spaces.
bool vacio(const fmto::Valor& v) {
    return fmto::es_nulo(v) || (std::holds_alternative<std::string>(v) && std::get<std::string>(v).empty());
}

// A products record with nothing in it counts as missing.
bool productos_vacios(const md::TableroProductos& p) {
    // Every field must be blank at once. A record with products but a subtotal of 0 is therefore
    // not missing, and its 0 is shown as a figure; a missing record makes _aplicar pass no
    // subtotal at all.
    return p.filas.empty() && p.top_productos.empty() && p.segmentos.empty() && p.productos == 0 &&
           p.subtotal_unidades == 0.0;
}

// The same idea for the client dashboard: one filled list or one non-zero figure is enough to make
// it present. _fill_clients uses the answer to choose between a reference value of 0 and no value.
bool tablero_vacio(const md::TableroClientes& d) {
    return d.top_clientes.empty() && d.senales.empty() && d.top_productos.empty() && d.semanas.empty() &&
           d.con_producto == 0 && d.con_fecha_exacta == 0 && d.valor_referencia == 0.0;
}

// Keeps the order of the input, which becomes the order of the slices or bars. The integer counts
// become doubles because the charts take FilaValor rows.
std::vector<FilaValor> etiquetas(const std::vector<md::Conteo>& v) {
    std::vector<FilaValor> r;
    for (const auto& c : v) r.push_back({c.label, static_cast<double>(c.valor)});
    return r;
}

// Cuts by code points rather than bytes, so an accented letter stored as several UTF-8 bytes is
// never split in the middle. Text of n code points or fewer comes back unchanged.
std::string primeros(const std::string& s, std::size_t n) {
    const auto cod = fmto::a_codigos(s);
    return cod.size() <= n ? s : fmto::desde_codigos(std::u32string_view(cod).substr(0, n));
}

}  // namespace

// ---- plain values ---------------------------------------------------------------------------

std::vector<md::FilaHistoria> _history_rows_for_period(const ModeloPronosticoDecision* data, int n) {
    // A null model means nothing has been read yet and gives an empty list, so the caller can
    // paint an empty chart without a special case.
    if (!data) return {};
    const auto& historia = data->history;
    // Zero or a negative count falls back to 12 months. This also covers a selector item without
    // usable data, whose toInt() gives 0.
    if (n <= 0) n = 12;
    std::vector<md::FilaHistoria> rows = historia;
    // Keeps the last n rows, which are the newest only if history arrives in ascending month
    // order. With 30 rows and n = 12 the first 18 are erased. A count of 999 or more skips the cut
    // and means the whole history; the size check keeps rows.end() - n from running before the
    // beginning.
    if (n < 999 && rows.size() > static_cast<std::size_t>(n)) rows.erase(rows.begin(), rows.end() - n);
    // Holds the months already in the result, so the additions below cannot put the same month on
    // the chart twice.
    std::set<std::string> visibles;
    for (const auto& r : rows) visibles.insert(r.mes);
    // The pointers refer to the model's own history, not to rows. That matters because rows grows
    // in the loop below and may reallocate, which would leave pointers into it dangling.
    std::vector<const md::FilaHistoria*> con_pronostico;
    for (const auto& r : historia)
        if (r.pronostico_unidades) con_pronostico.push_back(&r);
    // Starts at the second-to-last row that has a forecast, so the last two forecasts stay visible
    // even when the cut removed them. With five such rows the start is 3 and indexes 3 and 4 are
    // visited; with two or fewer it is 0.
    const std::size_t desde = con_pronostico.size() > 2 ? con_pronostico.size() - 2 : 0;
    for (std::size_t i = desde; i < con_pronostico.size(); ++i) {
        // insert() reports through second whether the month was new, so the check and the
        // registration are one step and a row that survived the cut is not added again.
        if (visibles.insert(con_pronostico[i]->mes).second) rows.push_back(*con_pronostico[i]);
    }
    // The comparison month is named in the page's texts, so its row is brought back if the cut
    // dropped it. A month that history does not contain adds nothing. Together with the two
    // forecasts, the result can hold up to n + 3 rows.
    const std::string prev = data->previous_month.value_or("");
    if (!prev.empty() && !visibles.count(prev)) {
        for (const auto& r : historia) {
            if (r.mes == prev) {
                rows.push_back(r);
                visibles.insert(prev);
                break;
            }
        }
    }
    // The rows added above sit at the end, so the order has to be restored before drawing. Months
    // are compared as text, which follows the calendar for year-first keys with a zero-padded
    // month: "2024-12" sorts before "2025-01".
    std::stable_sort(rows.begin(), rows.end(),
                     [](const md::FilaHistoria& a, const md::FilaHistoria& b) { return a.mes < b.mes; });
    return rows;
}

// Gives one row for each of the first four products and then a "Resto" row with what the subtotal
// leaves. With a subtotal of 1000 and products of 300, 200, 150 and 50, the rest is 300.
std::vector<FilaValor> filas_dona_panorama(const md::TableroProductos& prod, std::optional<double> subtotal) {
    std::vector<FilaValor> r;
    double suma = 0.0;
    for (std::size_t i = 0; i < prod.top_productos.size() && i < 4; ++i) {
        const auto& f = prod.top_productos[i];
        r.push_back({_elide(f.producto, 24), f.pronostico_unidades});
        suma += f.pronostico_unidades;
    }
    // No rest is added when the subtotal is missing or zero. The max() keeps the slice from going
    // negative when the four products add up to more than the subtotal, for example through
    // rounding.
    if (subtotal && *subtotal != 0.0) r.push_back({std::string("Resto"), std::max(0.0, *subtotal - suma)});
    return r;
}

// Picks the eight products whose forecast differs most from the comparison month, in either
// direction, for the signed bars.
std::vector<FilaValor> mayores_cambios(const md::TableroProductos& prod) {
    std::vector<const md::FilaProducto*> candidatos;
    for (const auto& f : prod.top_productos) candidatos.push_back(&f);
    // Widens the search beyond the top products with rows 10 to 39 of the full list. Rows 0 to 9
    // are skipped, so those products take part only if top_productos carries them; including them
    // here could show a product twice.
    for (std::size_t i = 10; i < prod.filas.size() && i < 40; ++i) candidatos.push_back(&prod.filas[i]);
    // Ranks by size and ignores the sign, so changes of -80, 50 and -20 come out in that order.
    // The stable sort leaves equal changes in the order the candidates were gathered, and the sign
    // itself is kept for the chart.
    std::stable_sort(candidatos.begin(), candidatos.end(), [](const md::FilaProducto* a, const md::FilaProducto* b) {
        return std::fabs(a->diferencia_unidades) > std::fabs(b->diferencia_unidades);
    });
    std::vector<FilaValor> r;
    for (std::size_t i = 0; i < candidatos.size() && i < 8; ++i)
        r.push_back({candidatos[i]->producto, candidatos[i]->diferencia_unidades});
    return r;
}

// Returns the seven cells of one table row. Their order must match the header list in
// crear_detalle_clientes, because nothing else ties a cell to its column.
std::vector<std::string> celdas_ventana(const md::FilaVentana& f) {
    const auto texto = [](const fmto::Valor& v, const char* si_vacio) {
        return vacio(v) ? std::string(si_vacio) : fmto::texto_valor(v);
    };
    std::string ciclo = "—";
    if (!fmto::es_nulo(f.ciclo_habitual)) {
        // A cycle that reads as a number is formatted first; anything else keeps its own text.
        // Both forms then go through cantidad_escrita with the singular and plural of the unit.
        const auto n = fmto::real_desde_valor(f.ciclo_habitual);
        ciclo = fmto::cantidad_escrita(n ? _num(*n, 0) : fmto::texto_valor(f.ciclo_habitual), "día", "días");
    }
    std::string valor = "—";
    if (!fmto::es_nulo(f.importe_referencia)) {
        // Follows the same fallback as the cycle: a value that cannot be read as a number is shown
        // as it was stored rather than replaced by a dash.
        const auto n = fmto::real_desde_valor(f.importe_referencia);
        valor = n ? _money(*n) : fmto::texto_valor(f.importe_referencia);
    }
    // The signal's code (stored as the engines write it) reads as words.
    const fmto::Valor& codigo = !vacio(f.detector) ? f.detector : f.familia;
    // The detector's code wins and the family is used only when the detector is empty. If both are
    // empty the cell shows a dash and the translation into words is not attempted.
    const std::string senal = vacio(codigo) ? std::string("—") : ui::kit::s(ui::seguimiento::_human_incidence(codigo));
    // A missing next-purchase date reads "Durante el mes", since the window still belongs to the
    // month, while the other missing fields show a dash. Dates keep their first ten characters, so
    // "2025-03-14 00:00:00" appears as "2025-03-14".
    return {texto(f.cliente, "—"),
            texto(f.producto, "—"),
            vacio(f.fecha_proxima_compra) ? std::string("Durante el mes")
                                          : primeros(fmto::texto_valor(f.fecha_proxima_compra), 10),
            vacio(f.ultima_compra) ? std::string("—") : primeros(fmto::texto_valor(f.ultima_compra), 10),
            ciclo,
            valor,
            senal};
}

// The #names in the rules are the object names given with setObjectName in the builders below.
// Renaming one side only makes the widget fall back to the general QWidget rule without any error.
// The page and the client detail dialog both use this sheet.
QString _css() {
    const QString TEXT = pal::TEXT, MUTED = pal::MUTED, PURPLE = pal::PURPLE, BORDER = pal::BORDER;
    const QString familia = QStringLiteral("'Segoe UI', ") + QString::fromUtf8(ui::FAMILIA_FUENTE);
    // The first rule tints every QWidget, so the later, more specific ones have to restore white
    // cards and transparent labels. The leading dot in .QTableView limits that rule to the exact
    // class and leaves its subclasses out.
    return QStringLiteral("\n") + "        QWidget { font-family: " + familia + "; color: " + TEXT +
           "; background: " + pal::PAPER + "; }\n" + "        QLabel#kicker { color: " + pal::KICKER +
           "; font-size: 10px; font-weight: 800; letter-spacing: 1px; }\n" +
           "        QLabel#title { color: " + pal::TITLE + "; font-size: 24px; font-weight: 900; }\n" +
           "        QLabel#subtitle, QLabel#small { color: " + MUTED + "; font-size: 9px; }\n" +
           "        QPushButton#primary { background: " + PURPLE +
           "; color: white; border: none; border-radius: 8px; padding: 10px 16px; font-weight: 800; }\n" +
           "        QPushButton#primary:disabled { background: " + pal::PRIMARY_DISABLED + "; }\n" +
           "        QTabWidget#forecastTabs::pane { border: 0; background: " + pal::PAPER + "; }\n" +
           "        QTabBar::tab { background: " + pal::TAB + "; color: " + pal::TAB_TEXT +
           "; padding: 10px 24px; margin-right: 3px; font-weight: 800; "
           "border: 1px solid " +
           BORDER + "; border-bottom: 0; border-top-left-radius: 7px; border-top-right-radius: 7px; }\n" +
           "        QTabBar::tab:selected { background: white; color: " + PURPLE + "; border-bottom: 3px solid " +
           PURPLE + "; }\n" + "        QFrame#hero { background: " + pal::HERO + "; border: 1px solid " + BORDER +
           "; border-radius: 10px; }\n" + "        QLabel#heroIcon { background: " + pal::HERO_ICON +
           "; color: " + PURPLE + "; border-radius: 12px; font-size: 25px; font-weight: 900; }\n" +
           "        QLabel#heroText { color: " + TEXT + "; font-size: 13px; font-weight: 800; }\n" +
           "        QFrame#metricCard, QFrame#panel { background: white; border: 1px solid " + BORDER +
           "; border-radius: 10px; }\n" + "        QLabel#metricTitle { color: " + pal::METRIC_TITLE +
           "; font-size: 9px; font-weight: 900; }\n" + "        QLabel#metricValue { color: " + TEXT +
           "; font-size: 23px; font-weight: 900; }\n" + "        QLabel#metricNote { color: " + MUTED +
           "; font-size: 9px; }\n" + "        QLabel#sectionTitle { color: " + pal::SECTION_TITLE +
           "; font-size: 12px; font-weight: 900; }\n" +
           "        QPushButton#detailButton { background: " + pal::DETAIL_BUTTON +
           "; color: " + pal::DETAIL_BUTTON_TEXT + "; border: 1px solid " + pal::DETAIL_BUTTON_BORDER +
           "; border-radius: 9px; "
           "padding: 13px 14px; text-align: left; font-weight: 900; }\n" +
           "        QPushButton#detailButton:hover { background: " + pal::DETAIL_BUTTON_HOVER + "; }\n" +
           "        QComboBox { background: white; border: 1px solid " + pal::COMBO_BORDER +
           "; border-radius: 7px; padding: 6px 9px; min-width: 100px; }\n" +
           "        .QTableView { background: white; border: 1px solid " + BORDER +
           "; gridline-color: " + pal::TABLE_GRID + "; }\n" +
           "        QHeaderView::section { background: " + pal::HEADER + "; color: " + pal::HEADER_TEXT +
           "; padding: 8px; font-weight: 800; border: none; "
           "border-right: 1px solid " +
           pal::HEADER_RULE + "; }\n" +
           // Texts on the white cards and panels keep the card's white instead of the page's tint.
           "        QFrame#metricCard QLabel, QFrame#panel QLabel, QFrame#hero QLabel#heroText { background: transparent; }\n" +
           "        ";
}

// ---- page --------------------------------------------------------------------------------------------

PantallaPronosticoDecision::PantallaPronosticoDecision(ControladorPronosticoBase* controller_, std::int64_t empresa,
                                                       QWidget* parent, Servicio servicio)
    : PantallaPronosticoBase(parent), controller(controller_), empresa_id(empresa), servicio_(std::move(servicio)) {
    // An empty servicio means the real analysis. Passing another function lets the page run on a
    // different source without touching the reading logic.
    if (!servicio_) servicio_ = [](std::int64_t e) { return md::analizar_pronostico_decision(e); };
    // Notices and dialogs go through replaceable functions instead of direct calls, so
    // fijar_dialogos can swap these blocking defaults for others.
    aviso_ = [](QWidget* padre, const QString& titulo, const QString& texto) {
        QMessageBox::warning(padre, titulo, texto);
    };
    ejecutar_ = [](QDialog* d) { d->exec(); };
    // The reader is a child of the page, so Qt deletes it with the page. The destructor still has
    // to wait for it first.
    lector_ = new ui::kit::RanuraLectura(this);
    // The first function prepares the job, the second receives the model and the third the error
    // text. The job copies the company id and the service instead of capturing the page, so
    // running it does not touch any member of the widget.
    lector_->configurar<ModeloPronosticoDecision>(
        [this] {
            return std::function<ModeloPronosticoDecision()>(
                [empresa = empresa_id, servicio = servicio_] { return servicio(empresa); });
        },
        [this](ModeloPronosticoDecision&& m) { _loaded(m); }, [this](const QString& msg) { _failed(msg); });
    // Has to come before any read is requested: the handlers for start, result and failure all
    // dereference widgets that are created here.
    _build();
    // The button stays disabled while a read runs, which shows that a further click would have no
    // effect.
    connect(lector_, &ui::kit::RanuraLectura::iniciada, this, [this] { refresh->setEnabled(false); });
    connect(lector_, &ui::kit::RanuraLectura::terminada, this, [this] {
        if (!lector_->activa()) refresh->setEnabled(true);  // else a reload already started
        emit lectura_terminada();
    });
    // The controller is optional. Without one the page still reads and shows its model, but
    // nothing triggers a reload after a forecast is recorded.
    if (controller) {
        // A forecast recorded from the product dialog shows at once, even when
        // the dialog is closed before the job ends: a running load is
        // followed by one more.
        connect(controller, &ControladorPronosticoBase::listo, this,
                [this](const QString& op, const ui::ResultadoPronostico&) {
                    // Calls solicitar directly rather than cargar, because cargar drops a request
                    // made during a read. That read may have started before the forecast was
                    // recorded, and the page would then keep the earlier figures.
                    if (op == "issue" || op == "confirm") lector_->solicitar();
                });
    }
}

// The wait happens in the destructor body, while the members and child widgets still exist;
// QWidget's own destructor deletes the children only afterwards.
PantallaPronosticoDecision::~PantallaPronosticoDecision() {
    // The read's worker must not be destroyed while it runs.
    lector_->esperar();
}

// An empty function leaves the current one in place, so a caller can replace just one of the two
// and neither can end up uncallable.
void PantallaPronosticoDecision::fijar_dialogos(Aviso aviso, Ejecutar ejecutar) {
    if (aviso) aviso_ = std::move(aviso);
    if (ejecutar) ejecutar_ = std::move(ejecutar);
}

bool PantallaPronosticoDecision::lector_activo() const { return lector_->activa(); }

void PantallaPronosticoDecision::cargar() {
    // ACTUALIZAR or a new visit during a load asks for nothing more.
    if (!lector_->activa()) lector_->solicitar();
}

// Changes only the headline and shows the notice; cards, charts and _data stay as they are. After
// a failed read the previous figures therefore remain on the page, under a headline saying that
// the update failed.
void PantallaPronosticoDecision::_failed(const QString& msg) {
    hero_text->setText(QStringLiteral("No se pudo actualizar el pronóstico visual."));
    aviso_(this, QStringLiteral("Pronóstico"), msg);
}

// Returns the scroll area together with the layout of its inner widget, because callers add
// content to the layout and hand the area to the tab widget. The area has no parent until that
// happens.
std::pair<QScrollArea*, QVBoxLayout*> PantallaPronosticoDecision::_scroll() {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* cuerpo = new QWidget;
    auto* lay = new QVBoxLayout(cuerpo);
    lay->setContentsMargins(0, 3, 0, 14);
    lay->setSpacing(10);
    // The scroll area takes ownership of the inner widget here. The layout is already installed at
    // this point, as Qt expects before setWidget.
    area->setWidget(cuerpo);
    return {area, lay};
}

// Creates a titled box and returns the layout where the caller places the chart. The panel has no
// parent yet, so the caller must add it to a layout. Both labels are kept in the Panel so that
// _set_panel_text can rewrite them on each load.
std::pair<Panel*, QVBoxLayout*> PantallaPronosticoDecision::_panel(const QString& title, const QString& sub) {
    auto* panel = new Panel;
    panel->setObjectName("panel");
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(14, 11, 14, 12);
    lay->setSpacing(5);
    panel->_title_label = new QLabel(title);
    panel->_title_label->setObjectName("sectionTitle");
    lay->addWidget(panel->_title_label);
    panel->_subtitle_label = new QLabel(sub);
    panel->_subtitle_label->setWordWrap(true);
    panel->_subtitle_label->setObjectName("small");
    // Titles and subtitles later receive month names and other model text. Plain format stops Qt
    // from detecting markup in them and drawing it as rich text.
    panel->_title_label->setTextFormat(Qt::PlainText);
    panel->_subtitle_label->setTextFormat(Qt::PlainText);
    lay->addWidget(panel->_subtitle_label);
    return {panel, lay};
}

// A null panel is ignored, but the labels are not checked: a Panel must come from _panel, which is
// where both are created.
void PantallaPronosticoDecision::_set_panel_text(Panel* panel, const QString& title, const QString& sub) {
    if (!panel) return;
    panel->_title_label->setText(title);
    panel->_subtitle_label->setText(sub);
}

// Returns the frame and hands the story label back through the reference parameter. That is how
// hero_text, prod_story and client_story get their value, and later loads write their sentences
// straight into those labels.
QFrame* PantallaPronosticoDecision::_strip(const QString& icono, QLabel*& historia, const QString& inicial) {
    auto* frame = new QFrame;
    frame->setObjectName("hero");
    auto* lay = new QHBoxLayout(frame);
    lay->setContentsMargins(18, 12, 18, 12);
    auto* icon = new QLabel(icono);
    icon->setObjectName("heroIcon");
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(46, 46);
    historia = new QLabel(inicial);
    historia->setWordWrap(true);
    historia->setObjectName("heroText");
    // Story texts come from data: shown as plain text.
    historia->setTextFormat(Qt::PlainText);
    lay->addWidget(icon);
    // The stretch of 1 gives the text the width left over by the fixed 46-pixel icon, which the
    // word wrap needs for long stories.
    lay->addWidget(historia, 1);
    return frame;
}

QFrame* PantallaPronosticoDecision::_hero() {
    return _strip(QStringLiteral("↗"), hero_text, QStringLiteral("Leyendo el pronóstico…"));
}

void PantallaPronosticoDecision::_build() {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 12, 20, 16);
    lay->setSpacing(7);
    auto* cabecera = new QHBoxLayout;
    auto* columna = new QVBoxLayout;
    columna->setSpacing(0);
    auto* kicker = new QLabel(QStringLiteral("INTELIGENCIA COMERCIAL  /  PRONÓSTICO"));
    kicker->setObjectName("kicker");
    auto* titulo = new QLabel(QStringLiteral("¿QUÉ PODRÍAMOS VENDER Y QUIÉN PODRÍA COMPRAR?"));
    titulo->setObjectName("title");
    subtitle = new QLabel(QStringLiteral("Cargando periodo del pronóstico…"));
    subtitle->setObjectName("subtitle");
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    columna->addWidget(kicker);
    columna->addWidget(titulo);
    columna->addWidget(subtitle);
    cabecera->addLayout(columna, 1);
    refresh = new QPushButton(QStringLiteral("ACTUALIZAR"));
    refresh->setObjectName("primary");
    cabecera->addWidget(refresh, 0, Qt::AlignTop);
    // Goes through cargar, so a click that arrives during a read adds no second one.
    connect(refresh, &QPushButton::clicked, this, [this] { cargar(); });
    lay->addLayout(cabecera);
    tabs = new QTabWidget;
    tabs->setObjectName("forecastTabs");
    // Each builder fills the member pointers of its tab: cards, charts and panels. _aplicar
    // updates all three tabs in one pass whichever is open, so none of them can be built lazily
    // without changing that method.
    panorama = _build_panorama();
    productos = _build_products();
    clientes = _build_clients();
    tabs->addTab(panorama, QStringLiteral("PANORAMA"));
    tabs->addTab(productos, QStringLiteral("PRODUCTOS"));
    tabs->addTab(clientes, QStringLiteral("CLIENTES"));
    lay->addWidget(tabs, 1);
    // Keeps the cover laid over the tabs; _aplicar tells it on every load whether the company has
    // sales.
    cubierta_ = ui::kit::cubrir_sin_datos(tabs);
    setStyleSheet(_css());
}

// Lays out the summary tab from top to bottom: story strip, four cards, history beside the product
// mix, and progress beside the top products and the detail buttons. Values are left for _aplicar;
// only fixed titles are set here.
QScrollArea* PantallaPronosticoDecision::_build_panorama() {
    auto [area, lay] = _scroll();
    lay->addWidget(_hero());
    auto* tarjetas = new QHBoxLayout;
    tarjetas->setSpacing(10);
    p_fc = new MetricCard(QStringLiteral("Pronóstico"));
    p_real = new MetricCard(QStringLiteral("Venta real"));
    p_progress = new MetricCard(QStringLiteral("Avance"));
    p_clients = new MetricCard(QStringLiteral("Clientes con recompra esperada"));
    for (auto* c : {p_fc, p_real, p_progress, p_clients}) tarjetas->addWidget(c, 1);
    lay->addLayout(tarjetas);

    auto* medio = new QHBoxLayout;
    medio->setSpacing(10);
    QVBoxLayout* hl = nullptr;
    // std::tie stores the panel in a member, because its text changes with the month, and the
    // layout in a local that is needed only while building.
    std::tie(pan_hist_panel, hl) = _panel(QStringLiteral("PRONOSTICADO VS REAL"));
    auto* barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(new QLabel(QStringLiteral("PERIODO")));
    period = new QComboBox;
    // The item data, not the visible text, carries the number of months that
    // _history_rows_for_period receives. The 999 of the last item is the value from which that
    // function stops cutting.
    period->addItem(QStringLiteral("6 meses"), 6);
    period->addItem(QStringLiteral("12 meses"), 12);
    period->addItem(QStringLiteral("18 meses"), 18);
    period->addItem(QStringLiteral("Todo"), 999);
    // Selects 12 months before the signal is connected below. In the opposite order the change
    // would call _paint_panorama_history while p_history has not been created yet.
    period->setCurrentIndex(1);
    barra->addWidget(period);
    // Changing the period only redraws from the stored model and starts no read.
    connect(period, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { _paint_panorama_history(); });
    hl->addLayout(barra);
    p_history = new ForecastVsRealChart;
    hl->addWidget(p_history);
    medio->addWidget(pan_hist_panel, 2);
    QVBoxLayout* ml = nullptr;
    std::tie(pan_mix_panel, ml) = _panel(QStringLiteral("DÓNDE SE CONCENTRA EL PRONÓSTICO"));
    p_mix = new DonutChart;
    ml->addWidget(p_mix);
    medio->addWidget(pan_mix_panel, 1);
    lay->addLayout(medio);

    auto* abajo = new QHBoxLayout;
    abajo->setSpacing(10);
    QVBoxLayout* gl = nullptr;
    std::tie(pan_progress_panel, gl) = _panel(QStringLiteral("AVANCE"));
    p_gauge = new GaugeChart;
    gl->addWidget(p_gauge);
    abajo->addWidget(pan_progress_panel, 1);
    QVBoxLayout* tl = nullptr;
    std::tie(pan_top_panel, tl) = _panel(QStringLiteral("TOP PRODUCTOS PRONOSTICADOS"));
    p_top = new HorizontalBars;
    tl->addWidget(p_top);
    abajo->addWidget(pan_top_panel, 2);
    // This panel's text never depends on the month, so its pointer stays local instead of becoming
    // a member that loads would update.
    auto [ver, vl] = _panel(QStringLiteral("VER MÁS"),
                            QStringLiteral("Las tablas completas quedan aquí para no saturar la vista principal."));
    auto* b1 = new QPushButton(QStringLiteral("VER DETALLE POR PRODUCTOS  ›"));
    auto* b2 = new QPushButton(QStringLiteral("VER DETALLE POR CLIENTES  ›"));
    b1->setObjectName("detailButton");
    b2->setObjectName("detailButton");
    connect(b1, &QPushButton::clicked, this, [this] { _open_product_detail(); });
    connect(b2, &QPushButton::clicked, this, [this] { _open_client_detail(); });
    vl->addWidget(b1);
    vl->addWidget(b2);
    vl->addStretch();
    abajo->addWidget(ver, 1);
    lay->addLayout(abajo);
    lay->addStretch();
    return area;
}

// Follows the same pattern as the summary tab: widgets whose text or data changes go into members,
// and the fixed detail panel stays local. _fill_products supplies the contents.
QScrollArea* PantallaPronosticoDecision::_build_products() {
    auto [area, lay] = _scroll();
    lay->addWidget(_strip(QStringLiteral("◇"), prod_story, QStringLiteral("Leyendo productos…")));
    auto* tarjetas = new QHBoxLayout;
    tarjetas->setSpacing(10);
    prod_count = new MetricCard(QStringLiteral("Productos con pronóstico"));
    prod_topshare = new MetricCard(QStringLiteral("Peso del Top 10"));
    prod_up = new MetricCard(QStringLiteral("Productos que suben"));
    prod_down = new MetricCard(QStringLiteral("Productos que bajan"));
    for (auto* c : {prod_count, prod_topshare, prod_up, prod_down}) tarjetas->addWidget(c, 1);
    lay->addLayout(tarjetas);
    auto* fila1 = new QHBoxLayout;
    fila1->setSpacing(10);
    QVBoxLayout* cl = nullptr;
    std::tie(prod_compare_panel, cl) = _panel(QStringLiteral("TOP PRODUCTOS"));
    prod_compare = new CompareProductBars;
    cl->addWidget(prod_compare);
    fila1->addWidget(prod_compare_panel, 2);
    QVBoxLayout* dl = nullptr;
    std::tie(prod_demand_panel, dl) = _panel(QStringLiteral("TIPO DE DEMANDA"));
    prod_donut = new DonutChart;
    dl->addWidget(prod_donut);
    fila1->addWidget(prod_demand_panel, 1);
    lay->addLayout(fila1);
    auto* fila2 = new QHBoxLayout;
    fila2->setSpacing(10);
    QVBoxLayout* xl = nullptr;
    std::tie(prod_changes_panel, xl) = _panel(QStringLiteral("MAYORES CAMBIOS"));
    prod_changes = new SignedBars;
    xl->addWidget(prod_changes);
    fila2->addWidget(prod_changes_panel, 2);
    auto [det, detl] =
        _panel(QStringLiteral("DETALLE DE PRODUCTOS"),
               QStringLiteral("Consulta todos los SKU y su explicación individual solo cuando la necesites."));
    auto* b = new QPushButton(QStringLiteral("VER DETALLE DE PRODUCTOS  ›"));
    b->setObjectName("detailButton");
    // Opens the same dialog as the summary tab's button, so both share its reload on closing.
    connect(b, &QPushButton::clicked, this, [this] { _open_product_detail(); });
    detl->addWidget(b);
    detl->addStretch();
    fila2->addWidget(det, 1);
    lay->addLayout(fila2);
    lay->addStretch();
    return area;
}

// Builds the clients tab; _fill_clients supplies its contents. As in the other tabs, the stretch
// values 2 and 1 give the main chart twice the share of the one beside it.
QScrollArea* PantallaPronosticoDecision::_build_clients() {
    auto [area, lay] = _scroll();
    lay->addWidget(_strip(QStringLiteral("◎"), client_story, QStringLiteral("Leyendo clientes…")));
    auto* tarjetas = new QHBoxLayout;
    tarjetas->setSpacing(10);
    cl_count = new MetricCard(QStringLiteral("Clientes con ventana de compra"));
    cl_rel = new MetricCard(QStringLiteral("Relaciones cliente-producto"));
    cl_product = new MetricCard(QStringLiteral("Relaciones con producto identificado"));
    cl_value = new MetricCard(QStringLiteral("Valor de referencia"));
    for (auto* c : {cl_count, cl_rel, cl_product, cl_value}) tarjetas->addWidget(c, 1);
    lay->addLayout(tarjetas);
    auto* fila1 = new QHBoxLayout;
    fila1->setSpacing(10);
    QVBoxLayout* tl = nullptr;
    std::tie(cl_top_panel, tl) = _panel(QStringLiteral("CLIENTES CON MAYOR VALOR DE REFERENCIA"));
    // The only HorizontalBars on the page built with true. It is also the only one fed with
    // reference amounts; the others receive forecast units or numbers of relations.
    cl_top = new HorizontalBars(nullptr, true);
    tl->addWidget(cl_top);
    fila1->addWidget(cl_top_panel, 2);
    QVBoxLayout* sl = nullptr;
    std::tie(cl_signal_panel, sl) = _panel(QStringLiteral("QUÉ ESTÁ ACTIVANDO LA COMPRA"));
    cl_donut = new DonutChart;
    sl->addWidget(cl_donut);
    fila1->addWidget(cl_signal_panel, 1);
    lay->addLayout(fila1);
    auto* fila2 = new QHBoxLayout;
    fila2->setSpacing(10);
    QVBoxLayout* wl = nullptr;
    std::tie(cl_timing_panel, wl) = _panel(QStringLiteral("CUÁNDO PODRÍAN COMPRAR"));
    cl_timing = new HorizontalBars;
    wl->addWidget(cl_timing);
    fila2->addWidget(cl_timing_panel, 1);
    QVBoxLayout* pl = nullptr;
    std::tie(cl_products_panel, pl) = _panel(QStringLiteral("PRODUCTOS MÁS REPETIDOS"));
    cl_products = new HorizontalBars;
    pl->addWidget(cl_products);
    fila2->addWidget(cl_products_panel, 1);
    auto [det, detl] =
        _panel(QStringLiteral("DETALLE DE CLIENTES"),
               QStringLiteral("Abre la lista completa solo cuando necesites revisar una cuenta específica."));
    auto* b = new QPushButton(QStringLiteral("VER DETALLE DE CLIENTES  ›"));
    b->setObjectName("detailButton");
    connect(b, &QPushButton::clicked, this, [this] { _open_client_detail(); });
    detl->addWidget(b);
    detl->addStretch();
    fila2->addWidget(det, 1);
    lay->addLayout(fila2);
    lay->addStretch();
    return area;
}

std::vector<md::FilaHistoria> PantallaPronosticoDecision::_history_rows_for_period() const {
    const int n = period->currentData().toInt();
    // The namespace qualification is required: inside the class the member of the same name hides
    // the free function, and an unqualified call would not find it. Before the first load a null
    // model is passed.
    return pronostico_decision_v1::_history_rows_for_period(_data ? &*_data : nullptr, n);
}

// Runs both after a load and when the period changes. Without a stored model it sets empty labels
// and no rows, so changing the selector early is harmless.
void PantallaPronosticoDecision::_paint_panorama_history() {
    std::vector<FilaMes> filas;
    for (const auto& r : _history_rows_for_period())
        filas.push_back({r.mes, r.real_unidades, r.pronostico_unidades, r.real_hasta});
    p_history->set_context(_data ? q(_data->target_label) : QString(),
                           _data ? q(_data->previous_month_label) : QString());
    p_history->set_rows(std::move(filas));
}

void PantallaPronosticoDecision::_loaded(const ModeloPronosticoDecision& data) {
    // The call comes from the reader's callback, so an exception is turned into a notice here
    // instead of travelling on into Qt's event handling. Widgets updated before the failure keep
    // their new contents, and _data already holds the new model.
    try {
        _aplicar(data);
    } catch (const std::exception& e) {
        // A model that cannot be shown is reported like a failed read.
        _failed(q(fmto::describir(e)));
    }
}

void PantallaPronosticoDecision::_aplicar(const ModeloPronosticoDecision& data) {
    {
        // Stored before anything is painted, because _paint_panorama_history and _fill_products
        // read _data and not the parameter. Assigning it later would mix the new month with the
        // previous model's history.
        _data = data;
        const ModeloPronosticoDecision& m = *_data;
        const std::string target = m.target_label.empty() ? "—" : m.target_label;
        // The ready-made label is preferred; when it is empty the name is derived from the month
        // key.
        const std::string prev =
            m.previous_month_label.empty() ? _month_full_from_ym(m.previous_month) : m.previous_month_label;
        const std::string cutoff = m.data_cutoff && !m.data_cutoff->empty() ? *m.data_cutoff : "—";
        const std::string TARGET = mayus(target);
        cubierta_->sin_ventas(m.sin_ventas);
        // Starts with a space and ends with a full stop, so it can follow the cutoff sentence
        // directly, and it is empty when no closing comes from another base.
        const std::string otra_base = m.cierres_de_otra_base > 0
                                          ? std::string(" ") + core::forecast::AVISO_CIERRES_DE_OTRA_BASE + "."
                                          : std::string();
        // A confirmation later sales withdrew is said where the month is read.
        const std::string retirada = m.confirmacion_retirada ? " " + *m.confirmacion_retirada : std::string();
        // Without sales there is no meaningful cutoff, so the single short sentence replaces the
        // period, the cutoff and both warnings.
        subtitle->setText(m.sin_ventas ? QStringLiteral("Sin ventas cargadas todavía.")
                                       : q("Pronóstico para " + target + ". Ventas cargadas hasta " + cutoff + "." +
                                           otra_base + retirada));
        hero_text->setText(q(m.story.empty() ? "No hay una lectura disponible para " + target + " todavía." : m.story));
        const auto fc = m.forecast_units;
        const double actual = m.target_actual_units;
        const auto progress = m.progress_vs_forecast;
        // Tells a month with no sales loaded from one whose loaded sales add up to 0: the first
        // shows a dash, the second its figure. Testing actual against 0 would merge the two.
        const bool has_actual = m.has_target_actuals;
        p_fc->title->setText(q("PRONÓSTICO " + TARGET));
        p_fc->value->setText(q(fc ? _num(fc) + " uds." : std::string("—")));
        p_fc->note->setText(q(fc ? "Estimación registrada para " + target : "Aún sin pronóstico calculado"));
        p_real->title->setText(q("VENTA REAL " + TARGET));
        p_real->value->setText(q(has_actual ? _num(actual) + " uds." : std::string("—")));
        p_real->note->setText(q((has_actual ? "Ventas cargadas de " : "Aún no hay ventas cargadas de ") + target));
        p_progress->title->setText(q("AVANCE " + TARGET));
        p_progress->value->setText(q(has_actual ? _pct(progress) : std::string("—")));
        p_progress->note->setText(q(m.progress_text.empty() ? "Sin avance medible para " + target : m.progress_text));
        p_clients->title->setText(q("CLIENTES EN VENTANA · " + TARGET));
        p_clients->value->setText(q(std::to_string(m.clients.clientes)));
        p_clients->note->setText(q("Clientes con ventana de recompra detectada para " + target));
        // With sales loaded the text explains the month's own comparison; otherwise it names prev
        // as the last comparable month, the row that _history_rows_for_period takes care to keep.
        const std::string hist_sub =
            has_actual ? "Compara el pronóstico que estaba registrado para cada mes contra la venta real. " + target +
                             " ya tiene ventas cargadas; las etiquetas muestran unidades."
                       : target + " todavía no tiene venta real cargada. La comparación llega hasta " + prev +
                             ", último mes comparable, y mantiene visible el pronóstico de " + target + ".";
        _set_panel_text(pan_hist_panel, QStringLiteral("PRONOSTICADO VS REAL"), q(hist_sub));
        const bool prod_vacio = productos_vacios(m.products);
        // Turns an empty products record into no value. Otherwise 0.0 would read as a real
        // breakdown of zero units in the panel text and the donut.
        const std::optional<double> subtotal =
            prod_vacio ? std::nullopt : std::optional<double>(m.products.subtotal_unidades);
        // Without a calculated forecast the panels say so and how to get one, not "—" figures.
        const std::string sin_pronostico = "Aún no hay un pronóstico calculado para " + target + ". ";
        // The order of the cases matters. A missing forecast comes first, with directions for
        // calculating it; next a forecast without product breakdown; and last the normal case. The
        // last two print fc, so they rely on the first having ruled out its absence.
        _set_panel_text(
            pan_mix_panel, q("DÓNDE SE CONCENTRA EL PRONÓSTICO · " + TARGET),
            q(!fc         ? sin_pronostico + md::como_calcular(m.mes_por_confirmar)
              : !subtotal ? "El pronóstico de " + target + " no tiene desglose por producto. El total empresa es " +
                                _num(fc) + " uds."
                          : "Sobre " + _num(subtotal) + " uds. con desglose por producto para " + target +
                                ", muestra qué parte se concentra en los principales productos. El total empresa es " +
                                _num(fc) + " uds. y se calcula por separado."));
        _set_panel_text(pan_progress_panel, q("AVANCE · " + TARGET),
                        q(fc ? "Compara las unidades reales cargadas de " + target + " contra las " + _num(fc) +
                                   " unidades pronosticadas para " + target + "."
                             : sin_pronostico + "El avance se mide contra él cuando esté calculado."));
        _set_panel_text(pan_top_panel, q("TOP PRODUCTOS PRONOSTICADOS · " + TARGET),
                        q("Productos con mayor volumen esperado para " + target +
                          ". La etiqueta al final de cada barra son unidades pronosticadas."));
        _paint_panorama_history();
        // Slices and figure come from the same subtotal, not from the company total, which is
        // calculated separately and need not match it.
        p_mix->set_data(filas_dona_panorama(m.products, subtotal), q(_num(subtotal)));
        std::vector<FilaValor> top;
        // Takes at most seven products in the order of the model; they are not sorted again here.
        for (std::size_t i = 0; i < m.products.top_productos.size() && i < 7; ++i)
            top.push_back({m.products.top_productos[i].producto, m.products.top_productos[i].pronostico_unidades});
        p_top->set_rows(std::move(top));
        // Progress and actual units are withheld together when the month has no sales, so the
        // gauge agrees with the dash on the progress card. The forecast is passed in either case.
        p_gauge->set_value(has_actual ? progress : std::nullopt, q(TARGET), q(m.progress_text),
                           has_actual ? std::optional<double>(actual) : std::nullopt, fc);
        _fill_products(m.products, prod_vacio, target, prev);
        _fill_clients(m.clients, m.client_dashboard, tablero_vacio(m.client_dashboard), target);
    }
}

void PantallaPronosticoDecision::_fill_products(const md::TableroProductos& prod, bool prod_vacio,
                                                const std::string& target, const std::string& prev) {
    const std::string TARGET = mayus(target), PREV = mayus(prev);
    const std::int64_t count = prod.productos;
    const auto share = prod.top10_participacion;
    // The presence of the Top 10 share, not the product count, decides which story is told.
    // Without it the text explains how to calculate a forecast, using the month awaiting
    // confirmation from _data, which _aplicar has already stored.
    prod_story->setText(q(share
                              ? "Para " + target + ", " + fmto::cantidad(count, "producto tiene", "productos tienen") +
                                    " un pronóstico consultable. El Top 10 concentra " + _pct(share) +
                                    " del volumen estimado para " + target + "."
                              : "Para " + target + " aún no hay productos con pronóstico calculado. " +
                                    md::como_calcular(_data ? _data->mes_por_confirmar : std::nullopt, true)));
    prod_count->title->setText(q("PRODUCTOS CON PRONÓSTICO · " + TARGET));
    prod_count->value->setText(q(std::to_string(count)));
    prod_count->note->setText(q("Productos con estimación disponible para " + target));
    prod_topshare->title->setText(q("PESO DEL TOP 10 · " + TARGET));
    prod_topshare->value->setText(q(_pct(share)));
    prod_topshare->note->setText(q("Participación del Top 10 en el volumen pronosticado de " + target));
    prod_up->title->setText(q("PRODUCTOS QUE SUBEN · " + TARGET));
    prod_up->value->setText(q(std::to_string(prod.suben)));
    prod_up->note->setText(q("Pronóstico de " + target + " mayor que la venta de " + prev));
    prod_down->title->setText(q("PRODUCTOS QUE BAJAN · " + TARGET));
    prod_down->value->setText(q(std::to_string(prod.bajan)));
    prod_down->note->setText(q("Pronóstico de " + target + " menor que la venta de " + prev));
    // The titles name both months, so they are rewritten on every load. The colours described here
    // and in the changes panel are fixed text and must be kept in step with what the charts draw.
    _set_panel_text(prod_compare_panel, q("TOP PRODUCTOS · " + TARGET + " VS " + PREV),
                    q("Barra clara = pronóstico de " + target + "; barra oscura = venta real de " + prev +
                      ". Cada barra muestra sus unidades al final."));
    _set_panel_text(prod_demand_panel, q("TIPO DE DEMANDA · " + TARGET),
                    q("Explica cómo se reparte el volumen pronosticado para " + target +
                      " según el comportamiento observado de los productos."));
    _set_panel_text(prod_changes_panel, q("MAYORES CAMBIOS · " + TARGET + " VS " + PREV),
                    q("Verde = se esperan más unidades en " + target + " que las vendidas en " + prev +
                      "; rojo = menos. La etiqueta muestra la diferencia en unidades."));
    std::vector<FilaComparacion> comparadas;
    // Each row pairs the product's forecast with its units in the last month, in the order that
    // the light and dark bars are described above.
    for (const auto& f : prod.top_productos)
        comparadas.push_back({f.producto, f.pronostico_unidades, f.ultimo_mes_unidades});
    prod_compare->set_context(q(target), q(prev));
    prod_compare->set_rows(comparadas);
    std::vector<FilaValor> segmentos;
    for (const auto& s : prod.segmentos) segmentos.push_back({s.label, s.valor});
    // A missing record gives no figure instead of 0, as in the summary tab's donut.
    prod_donut->set_data(segmentos, q(_num(prod_vacio ? std::nullopt : std::optional<double>(prod.subtotal_unidades))));
    prod_changes->set_rows(mayores_cambios(prod));
}

void PantallaPronosticoDecision::_fill_clients(const md::VentanasClientes& clients, const md::TableroClientes& dash,
                                               bool dash_vacio, const std::string& target) {
    const std::string TARGET = mayus(target);
    // Both counts are formatted once and reused, so the story, the cards, the signal panel's text
    // and the donut show the same numbers.
    const std::string clientes_n = std::to_string(clients.clientes), relaciones = std::to_string(clients.relaciones);
    // segun_cantidad chooses between the singular and plural noun for each count, and the number
    // itself is written separately before it.
    client_story->setText(
        q("Para " + target + ", DORVA detecta " + clientes_n + " " +
          fmto::segun_cantidad(clients.clientes, "cliente", "clientes") + " con una ventana de recompra y " +
          relaciones + " " + fmto::segun_cantidad(clients.relaciones, "relación", "relaciones") +
          " cliente-producto. En " + std::to_string(dash.con_producto) + " " +
          fmto::segun_cantidad(dash.con_producto, "relación", "relaciones") + " el producto está identificado y en " +
          std::to_string(dash.con_fecha_exacta) + " existe una fecha concreta dentro de " + target + "."));
    cl_count->title->setText(q("CLIENTES CON VENTANA · " + TARGET));
    cl_count->value->setText(q(clientes_n));
    cl_count->note->setText(q("Clientes con ventana de recompra detectada para " + target));
    cl_rel->title->setText(q("RELACIONES CLIENTE-PRODUCTO · " + TARGET));
    cl_rel->value->setText(q(relaciones));
    cl_rel->note->setText(q("Relaciones comerciales activas observadas para " + target));
    cl_product->title->setText(q("PRODUCTO IDENTIFICADO · " + TARGET));
    cl_product->value->setText(q(std::to_string(dash.con_producto)));
    cl_product->note->setText(q("Relaciones de " + target + " donde ya sabemos qué producto observar"));
    cl_value->title->setText(q("VALOR DE REFERENCIA · " + TARGET));
    // Passes no amount when the whole dashboard is empty. A value of 0 in a dashboard that has
    // other data is still shown as an amount.
    cl_value->value->setText(q(_money(dash_vacio ? std::nullopt : std::optional<double>(dash.valor_referencia))));
    cl_value->note->setText(q("Referencia histórica para " + target + "; no es una venta garantizada"));
    _set_panel_text(cl_top_panel, q("CLIENTES CON MAYOR VALOR DE REFERENCIA · " + TARGET),
                    q("Cuentas que concentran mayor valor histórico dentro de las señales detectadas para " + target +
                      ". El monto es referencia, no venta asegurada."));
    _set_panel_text(cl_signal_panel, q("QUÉ ESTÁ ACTIVANDO LA COMPRA · " + TARGET),
                    q("De las " + relaciones + " relaciones detectadas para " + target +
                      ", muestra qué tipo de señal comercial las origina."));
    _set_panel_text(
        cl_timing_panel, q("CUÁNDO PODRÍAN COMPRAR · " + TARGET),
        q("Distribuye las señales de " + target +
          " por cercanía: 1–7 días, 8–14 días o sin fecha exacta. La barra muestra cuántas relaciones hay en cada "
          "grupo."));
    _set_panel_text(cl_products_panel, q("PRODUCTOS MÁS REPETIDOS · " + TARGET),
                    q("Productos identificados que aparecen más veces en las relaciones cliente-producto de " + target +
                      ". La etiqueta es el número de relaciones."));
    std::vector<FilaValor> top;
    for (const auto& c : dash.top_clientes) top.push_back({c.cliente, c.valor});
    cl_top->set_rows(std::move(top));
    // The figure given with the slices is the number of relations from the windows record, while
    // the slices come from the dashboard, so the two are separate counts.
    cl_donut->set_data(etiquetas(dash.senales), q(relaciones));
    cl_timing->set_rows(etiquetas(dash.semanas));
    std::vector<FilaValor> productos_rep;
    for (const auto& p : dash.top_productos) productos_rep.push_back({p.producto, static_cast<double>(p.relaciones)});
    cl_products->set_rows(std::move(productos_rep));
}

// Builds and loads the dialog but does not run it; the caller runs it and must delete it. It is a
// child of the page, so otherwise each opening would leave one more dialog alive until the page
// goes.
QDialog* PantallaPronosticoDecision::crear_detalle_productos() {
    auto* dlg = new QDialog(this);
    dlg->setWindowTitle(QStringLiteral("Detalle del pronóstico por productos"));
    // A view: it goes with the window (the month's confirmation it opens holds a close).
    ui::kit::cerrar_con_la_ventana(dlg);
    dlg->resize(1500, 850);
    // This page paints every widget with its tint; the embedded screen's texts keep their own
    // (white) cards behind them, as on that screen alone.
    dlg->setStyleSheet(QStringLiteral("QLabel{background:transparent;}"));
    auto* lay = new QVBoxLayout(dlg);
    // The embedded screen shares the page's controller. A forecast issued or confirmed there
    // therefore reaches the listo connection made in the constructor and refreshes the page behind
    // the dialog.
    auto* pantalla = new PantallaPronosticoLegacy(controller);
    for (QPushButton* b : pantalla->findChildren<QPushButton*>()) {
        // Compares in upper case and stops before the final syllable, so the match does not depend
        // on an accented letter: both "PRECISIÓN" and "PRECISION" are caught. Buttons are hidden,
        // not removed, so the embedded screen's pointers to them stay valid.
        if (q(mayus(b->text().toStdString())).contains(QStringLiteral("PRECISI"))) b->hide();
    }
    // On a screen smaller than the dialog the embedded screen scrolls instead of being cut.
    auto* desplazable = new QScrollArea;
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    // Gives the screen, created without a parent, to the scroll area, which deletes it along with
    // the dialog.
    desplazable->setWidget(pantalla);
    lay->addWidget(desplazable, 1);
    auto* cerrar = new QPushButton(QStringLiteral("CERRAR DETALLE"));
    cerrar->setObjectName("primary");
    connect(cerrar, &QPushButton::clicked, dlg, &QDialog::accept);
    lay->addWidget(cerrar, 0, Qt::AlignRight);
    // A failed load is reported here and the dialog is still returned, so the user can open it and
    // close it normally. The notice belongs to dlg, not to the page.
    try {
        pantalla->cargar();
    } catch (const std::exception& e) {
        aviso_(dlg, QStringLiteral("Detalle por productos"), ui::kit::explicar_error(e));
    }
    return dlg;
}

void PantallaPronosticoDecision::_open_product_detail() {
    // Starts as null so that the delete below does nothing if the dialog could not be created.
    QDialog* dlg = nullptr;
    // Remembers whether the window was on screen before the dialog ran. A window that was visible
    // and has since closed skips the reload; one that was never shown still reloads. If a recorded
    // forecast has already started a read, cargar adds nothing.
    const bool con_ventana = window()->isVisible();
    try {
        dlg = crear_detalle_productos();
        ejecutar_(dlg);
    } catch (const std::exception& e) {
        aviso_(this, QStringLiteral("Detalle por productos"), q(fmto::describir(e)));
    }
    // Released at once: the closed screen answers no later controller signal.
    delete dlg;
    // A window that closed with it reads nothing more.
    if (!con_ventana || window()->isVisible()) cargar();
}

QDialog* PantallaPronosticoDecision::crear_detalle_clientes() {
    const std::vector<md::FilaVentana> vacias;
    // Refers to the stored rows without copying them, or to the local empty list before the first
    // load, which gives a table with headers only. The reference is used only inside this method.
    const std::vector<md::FilaVentana>& filas = _data ? _data->clients.filas : vacias;
    auto* dlg = new QDialog(this);
    dlg->setWindowTitle(QStringLiteral("Detalle de clientes con ventana de recompra"));
    ui::kit::cerrar_con_la_ventana(dlg);
    dlg->resize(1450, 760);
    auto* lay = new QVBoxLayout(dlg);
    auto* nota = new QLabel(QStringLiteral(
        "Detalle de las ventanas detectadas. Es una referencia comercial; no significa que la compra esté garantizada."));
    nota->setWordWrap(true);
    nota->setObjectName("small");
    lay->addWidget(nota);
    // These headers fix the column order that celdas_ventana follows; adding or moving a column
    // means changing both places.
    auto* tabla =
        ui::kit::vista_textos({QStringLiteral("Cliente"), QStringLiteral("Producto"), QStringLiteral("Ventana"),
                               QStringLiteral("Última compra"), QStringLiteral("Ciclo"),
                               QStringLiteral("Valor de referencia"), QStringLiteral("Señal")});
    tabla->verticalHeader()->setVisible(false);
    tabla->setAlternatingRowColors(true);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabla->horizontalHeader()->setStretchLastSection(true);
    std::vector<ui::kit::FilaTextos> celdas;
    celdas.reserve(filas.size());
    // Turns every row into text up front. The dialog then holds its own cells, so a reload that
    // replaces _data while it is open does not affect what it shows.
    for (const auto& f : filas) {
        ui::kit::FilaTextos fila;
        for (const auto& texto : celdas_ventana(f)) fila.push_back({q(texto)});
        celdas.push_back(std::move(fila));
    }
    ui::kit::fijar_textos(*ui::kit::modelo_de(tabla), std::move(celdas));
    lay->addWidget(tabla, 1);
    auto* cerrar = new QPushButton(QStringLiteral("CERRAR DETALLE"));
    cerrar->setObjectName("primary");
    connect(cerrar, &QPushButton::clicked, dlg, &QDialog::accept);
    lay->addWidget(cerrar, 0, Qt::AlignRight);
    dlg->setStyleSheet(_css());
    return dlg;
}

// Unlike the product detail, closing this one starts no reload: its table is read-only and nothing
// in it can change the forecast.
void PantallaPronosticoDecision::_open_client_detail() {
    QDialog* dlg = nullptr;
    try {
        dlg = crear_detalle_clientes();
        ejecutar_(dlg);
    } catch (const std::exception& e) {
        aviso_(this, QStringLiteral("Pronóstico"), q(fmto::describir(e)));
    }
    // Deletes the dialog after a normal close as well as after an error while it ran; if creation
    // failed the pointer is null and nothing happens.
    delete dlg;
}

}  // namespace ui::pronostico::pronostico_decision_v1
