/*
 * Builds the commercial summary screen and paints it from one `ResumenComercial` per read. The
 * constructor creates the pulse view and the reader slot, lays out the widgets and then asks for
 * the first read; later ones come from the period, the filters, the button or `cargar`. A read
 * takes its arguments from the controls when it starts, and its result goes to `mostrar`, or its
 * failure to the status line. The filter lists are refilled from the result, which can ask for one
 * more read. Cards, filters and counters are found by text key, so `construir` and `mostrar` must
 * use the same keys.
 */
#include "ui/resumen/resumen.hpp"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/sin_datos.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/pronostico/pronostico_decision_formato.hpp"
#include "ui/resumen/paleta.hpp"

namespace ui::resumen {

namespace pf = core::plataforma;
namespace rs = core::servicios::resumen;

namespace {

using ui::kit::q;
// Short forms used throughout `mostrar`: `qd` for amounts and `qe` for whole figures both accept
// an absent value, while `uno` writes one decimal and needs a number, so its callers test the
// optional first or give a default.
QString qd(std::optional<double> v) { return q(dinero(v)); }
QString qe(std::optional<double> v) { return q(entero(v)); }
QString uno(double v) { return q(pf::fijo(v, 1)); }

}  // namespace

// Plain digits of a count or an id.
QString n(std::int64_t v) { return q(std::to_string(v)); }

namespace {

// Makes a label with no parent; the layout it is added to gives it one. The object name picks its
// rule in `estilo_pagina`, so a name missing there leaves the label with the inherited look. Plain
// text is forced because labels show names and notes that come from data: with Qt's automatic
// format, a text that looks like markup would be rendered as such instead of being shown as
// written.
QLabel* etiqueta(const QString& texto, const char* nombre = nullptr, bool ajuste = false) {
    auto* l = new QLabel(texto);
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    l->setWordWrap(ajuste);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The object name ties the frame to the `QFrame#panelResumen` rule, which `TablaRanking` shares by
// taking the same name.
QFrame* panel() {
    auto* f = new QFrame;
    f->setObjectName(QStringLiteral("panelResumen"));
    return f;
}

// One sheet for the whole screen, matched by widget type and object name. The colours are joined
// in by `+`, and the single %1 is the font family. The outer parentheses matter: `.arg` binds
// tighter than `+`, so without them it would act on the last literal alone and the %1 near the
// start would stay unreplaced.
QString estilo_pagina() {
    return (QStringLiteral("QScrollArea{border:0;background:") + paleta::PAPEL +
            QStringLiteral(";}"
                           "QWidget#paginaResumen{background:") +
            paleta::PAPEL + QStringLiteral(";font-family:%1;color:") + paleta::TINTA +
            QStringLiteral(
                ";}"
                "QLabel#micro{font-size:10px;font-weight:700;color:#845AB2;letter-spacing:1px;padding-top:2px;}"
                "QLabel#subtitulo{font-size:26px;font-weight:780;color:") +
            paleta::TINTA +
            QStringLiteral(";}"
                           "QLabel#ayudaResumen{font-size:11px;color:") +
            paleta::GRIS +
            QStringLiteral(";}"
                           "QLabel#encabezadoBloque{font-size:16px;font-weight:750;color:") +
            paleta::TINTA +
            QStringLiteral(";padding-top:8px;}"
                           "QLabel#lecturaLinea{color:#51495C;font-size:12px;padding:2px 0px;}"
                           "QLabel#escenarioDato{color:") +
            paleta::TINTA +
            QStringLiteral(";font-size:21px;font-weight:800;}"
                           "QFrame#tarjetaKpi{background:") +
            paleta::PANEL + QStringLiteral(";border:1px solid ") + paleta::LINEA +
            QStringLiteral(";border-left:3px solid ") + paleta::ACENTO +
            QStringLiteral(";border-radius:8px;}"
                           "QLabel#valorKpi{font-size:26px;font-weight:780;color:") +
            paleta::TINTA +
            QStringLiteral(";}"
                           "QLabel#metaKpi{font-size:11px;font-weight:700;color:") +
            paleta::ACENTO +
            QStringLiteral(";}"
                           "QLabel#detalleKpi{color:#7A7182;font-size:10px;}"
                           "QFrame#panelResumen{background:") +
            paleta::PANEL + QStringLiteral(";border:1px solid ") + paleta::LINEA +
            QStringLiteral(";border-radius:11px;}"
                           "QLabel#encabezadoPanel{color:") +
            paleta::ENCABEZADO +
            QStringLiteral(";font-size:11px;font-weight:780;}"
                           "QTableView{background:") +
            paleta::PANEL + QStringLiteral(";alternate-background-color:") + paleta::FONDO_ALTERNO +
            QStringLiteral(";border:0px;"
                           "gridline-color:#E5E0D6;color:#272622;font-size:11px;}"
                           "QHeaderView::section{background:") +
            paleta::LILA_SUAVE + QStringLiteral(";border:0px;padding:6px;font-size:10px;color:") + paleta::ENCABEZADO +
            QStringLiteral(";"
                           "font-weight:700;}"
                           "QTableView::item{padding:4px;}"
                           "QComboBox,QPushButton{background:") +
            paleta::PANEL + QStringLiteral(";color:") + paleta::TINTA +
            QStringLiteral(";border:1px solid #DCD4E5;border-radius:7px;"
                           "padding:8px 13px;font-size:11px;font-weight:700;}"
                           "QComboBox{min-width:130px;}"
                           "QPushButton:hover,QComboBox:hover{background:") +
            paleta::LILA_SUAVE +
            QStringLiteral(";}"
                           "QTabWidget::pane{border:0;}"
                           "QTabBar::tab{padding:8px 14px;}"
                           "QTabBar::tab:selected{color:") +
            paleta::ACENTO + QStringLiteral(";font-weight:750;}"))
        .arg(QString::fromUtf8(ui::FAMILIA_FUENTE));
}

// "EN_GESTION" -> "En Gestion".
QString titulo_estado(const std::string& codigo) {
    // `inicio` tells whether the next letter opens a word. Anything that is not a letter sets it
    // again, digits included, so "FASE2B" becomes "Fase2B", while the underscore is first turned
    // into a blank.
    QString salida;
    bool inicio = true;
    for (QChar c : q(codigo)) {
        if (c == '_') c = ' ';
        if (c.isLetter()) {
            salida +=
                inicio ? q(pf::mayusculas(QString(c).toStdString())) : q(pf::minusculas(QString(c).toStdString()));
            inicio = false;
        } else {
            salida += c;
            inicio = true;
        }
    }
    return salida;
}

// The data type of the period's entry carries its meaning: an integer is a number of days and goes
// on as a number, anything else goes on as the text of a named period. Without the type test 90
// would arrive as the text "90".
rs::Dias dias_de(const QVariant& v) {
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) return std::int64_t{v.toLongLong()};
    return v.toString().toStdString();
}

}  // namespace

// The sign is read from the formatted text, which already holds the minus of a negative number, so
// only the plus is added here; zero gets one as well and reads "+0.0".
QString con_signo(double valor) {
    const std::string t = pf::fijo(valor, 1);
    return (t.front() == '-' ? QString() : QStringLiteral("+")) + q(t);
}

// Going from 100 to 120 gives "▲ +20.0% vs periodo anterior". The change is divided by the size of
// the earlier figure, not by its signed value, so that a rise from -50 to 50 reads as +200.0% and
// not as a fall. An earlier figure of 0 has no percentage and gives the same text as a missing
// one.
QString comparar(std::optional<double> actual, std::optional<double> anterior) {
    if (!actual || !anterior || *anterior == 0) return QStringLiteral("Comparativo no disponible");
    const double variacion = (*actual - *anterior) / std::fabs(*anterior) * 100.0;
    const QString flecha =
        variacion > 0 ? QStringLiteral("▲") : (variacion < 0 ? QStringLiteral("▼") : QStringLiteral("•"));
    return flecha + " " + con_signo(variacion) + QStringLiteral("% vs periodo anterior");
}

// The heading block of a section: a small upper line over the large title. It comes back without a
// parent, which the caller's layout supplies.
QWidget* titulo_seccion(const QString& sobretitulo, const QString& titulo) {
    auto* caja = new QWidget;
    auto* l = new QVBoxLayout(caja);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    l->addWidget(etiqueta(sobretitulo, "micro"));
    l->addWidget(etiqueta(titulo, "subtitulo"));
    return caja;
}

// ---- cards and tables ------------------------------------------------------------------

TarjetaKpi::TarjetaKpi(const QString& etiqueta_, const QString& detalle_) {
    setObjectName(QStringLiteral("tarjetaKpi"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(9, 10, 9, 9);
    l->setSpacing(2);
    // Qualified because, inside this class, plain `etiqueta` names the member label and hides the
    // free function. The caption is upper-cased here, so callers may pass any case.
    etiqueta = ui::resumen::etiqueta(q(pf::mayusculas(etiqueta_.toStdString())), "micro");
    valor = ui::resumen::etiqueta(QStringLiteral("—"), "valorKpi");
    // A widget's own sheet wins over that of its ancestors, so the 19px here replaces the 26px
    // that `QLabel#valorKpi` sets for the page, while the rule's colour still applies.
    valor->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: 700;"));
    // Wrapped, so that a long comparison ("Margen no disponible por falta de
    // costos") does not widen the card row past a 1120 px window.
    meta = ui::resumen::etiqueta({}, "metaKpi", true);
    meta->setStyleSheet(QStringLiteral("font-size: 10px;"));
    // Hidden until `poner` brings a text, so that an unpainted card leaves no blank line between
    // the value and the detail.
    meta->hide();
    detalle = ui::resumen::etiqueta(detalle_, "detalleKpi", true);
    detalle->setStyleSheet(QStringLiteral("font-size: 10px;"));
    l->addWidget(etiqueta);
    l->addWidget(valor);
    l->addWidget(meta);
    l->addWidget(detalle);
    setMinimumWidth(0);
    setMaximumHeight(106);
}

// The two optional texts treat absence differently: no `detalle_` keeps the detail already shown,
// while no `meta_`, or an empty one, clears that line and hides it. A comparison from an earlier
// period therefore cannot remain beside a new value.
void TarjetaKpi::poner(const QString& valor_, const std::optional<QString>& detalle_,
                       const std::optional<QString>& meta_) {
    valor->setText(valor_);
    meta->setText(meta_.value_or(QString()));
    meta->setVisible(meta_ && !meta_->isEmpty());
    if (detalle_) detalle->setText(*detalle_);
}

// The columns are fixed for the table's life and the rows are replaced through `datos`. The final
// call with no rows sets the model's columns, so the headings are there before the first read has
// ended. The model has this widget as parent, since `setModel` does not make the view its owner.
TablaRanking::TablaRanking(const QString& etiqueta_, const QStringList& columnas) : columnas_(columnas) {
    setObjectName(QStringLiteral("panelResumen"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(16, 16, 16, 15);
    l->setSpacing(10);
    titulo = etiqueta(etiqueta_, "encabezadoPanel");
    l->addWidget(titulo);
    modelo = new ui::kit::ModeloTabla(this);
    tabla = new QTableView;
    tabla->setModel(modelo);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionMode(QAbstractItemView::NoSelection);
    tabla->verticalHeader()->setVisible(false);
    tabla->setShowGrid(false);
    tabla->setAlternatingRowColors(true);
    tabla->setMinimumHeight(244);
    tabla->setFrameShape(QFrame::NoFrame);
    l->addWidget(tabla);
    datos({});
}

// Replaces all rows. The model receives functions instead of texts: each cell is looked up in
// `filas_` by `texto` when the view asks for it. For that reason `filas_` is assigned before
// `fijar` announces the new row count; the other way round, the view could ask for new rows and
// find the old ones.
void TablaRanking::datos(const std::vector<QStringList>& filas) {
    filas_ = filas;
    std::vector<ui::kit::ColumnaTabla> columnas;
    for (int j = 0; j < columnas_.size(); ++j) {
        // `j` is captured by value so that every column keeps its own index after the loop ends.
        // `this` is captured too, so these functions must not outlive the widget; the model that
        // holds them is its child.
        const auto celda = [this, j](int i) -> QString { return texto(i, j); };
        ui::kit::ColumnaTabla c;
        c.titulo = columnas_[j];
        c.valor = [celda](int i) -> QVariant { return celda(i); };
        c.texto = celda;
        // The first column holds names and is aligned as text; the others hold figures. The resize
        // modes below follow the same split, the name taking the width the figures leave.
        c.alineacion = j == 0 ? ui::kit::ALINEAR_TEXTO : ui::kit::ALINEAR_NUMERO;
        c.ayuda = [celda](int i) -> QVariant { return tooltip_plano(celda(i)); };
        columnas.push_back(std::move(c));
    }
    modelo->fijar(static_cast<int>(filas_.size()), std::move(columnas));
    // A mode set for one section needs that section to exist, so this comes after `fijar` has
    // given the model its columns.
    auto* cabecera = tabla->horizontalHeader();
    for (int j = 0; j < columnas_.size(); ++j)
        cabecera->setSectionResizeMode(j, j == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

// An index outside the rows, or a row shorter than the headings, gives an empty text, so callers
// of `datos` may pass incomplete rows.
QString TablaRanking::texto(int fila, int columna) const {
    if (fila < 0 || fila >= static_cast<int>(filas_.size())) return {};
    const QStringList& f = filas_[static_cast<std::size_t>(fila)];
    return columna < f.size() ? f[columna] : QString();
}

int TablaRanking::filas() const { return modelo->rowCount(); }

// ---- the screen ----------------------------------------------------------------------------

FuentesResumen FuentesResumen::predeterminadas() {
    // Only the summary's reader is assigned; `pulso` keeps its default value. A test can pass its
    // own `FuentesResumen` to the constructor and so replace the read.
    FuentesResumen f;
    f.leer = [](const rs::Dias& dias, const rs::Filtros& filtros) { return rs::leer_resumen(dias, filtros); };
    return f;
}

// The order counts. `pulso_` must exist before `construir`, which places it in the page, and the
// reader must exist before `construir` connects the controls that ask it for reads. The functions
// given to the reader use widgets that `construir` creates, so the first `cargar` comes last.
// `fuentes_` is initialised before the body, because the parameter has been moved from and may no
// longer be used.
PantallaResumen::PantallaResumen(std::int64_t empresa_id, QWidget* parent, FuentesResumen fuentes)
    : PantallaResumenBase(parent), fuentes_(std::move(fuentes)) {
    setObjectName(QStringLiteral("pantallaResumen"));
    pulso_ = new PantallaVisionGeneral(empresa_id, nullptr, fuentes_.pulso);
    lector_ = new ui::kit::RanuraLectura(this, ui::kit::Solapes::plegar);
    lector_->configurar<ResumenComercial>(
        [this] {
            // This function reads the controls and returns the task of the read. The task holds
            // copies of the reader function, the period and the filters and touches no widget, so
            // a control changed during the read does not alter the arguments of the read under
            // way.
            const rs::Dias dias = dias_de(periodo->currentData());
            rs::Filtros filtros = filtros_actuales();
            // Only "Elegir fechas" sends explicit ends. For every other choice the hidden date
            // boxes are ignored and the two ends stay as `Filtros` leaves them.
            if (const auto* t = std::get_if<std::string>(&dias); t && *t == "fechas") {
                filtros.inicio = desde->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
                filtros.fin = hasta->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
            }
            // The button and the period stay disabled until the end signal handled below. The
            // filter lists remain enabled, so a filter can still be changed, and a new read
            // requested, while one runs.
            refrescar->setEnabled(false);
            periodo->setEnabled(false);
            informacion->setText(QStringLiteral("Calculando resumen comercial…"));
            return [leer = fuentes_.leer, dias, filtros] { return leer(dias, filtros); };
        },
        [this](ResumenComercial r) { mostrar(r); },
        [this](const QString& mensaje) {
            // After a failure the cards and tabs are hidden, so that figures of an earlier read do
            // not stand under the message as if they answered the present choice. The next result
            // shows them again at the start of `mostrar`.
            _mostrar_cifras(false);
            informacion->setText(QStringLiteral("No se pudo leer el resumen: ") + mensaje);
        });
    connect(lector_, &ui::kit::RanuraLectura::terminada, this, [this](bool) {
        if (lector_->activa()) return;  // a remembered request already started the next read
        refrescar->setEnabled(true);
        periodo->setEnabled(true);
    });
    construir();
    // The pulse sits inside a tab whose height is fixed, so any change of its content calls for a
    // new height. The zero timer puts the measurement after the event being handled, and with
    // `this` as its context it is dropped if the screen goes first.
    connect(pulso_, &PantallaVisionGeneral::contenido_cambiado, this,
            [this] { QTimer::singleShot(0, this, [this] { _ajustar_altura_vistas(); }); });
    cargar();
}

// The slot's functions use this screen and its widgets, so the reader is waited for before any of
// them is destroyed.
PantallaResumen::~PantallaResumen() { lector_->esperar(); }

bool PantallaResumen::lector_activo() const { return lector_->activa(); }

void PantallaResumen::cargar() { lector_->solicitar(); }

// The pulse is a view with its own staleness, so both have to be told; marking only the summary
// would leave the pulse with old figures.
void PantallaResumen::vencer() {
    lector_->vencer();
    pulso_->vencer();
}

// A null pointer connects nothing. The three direct connections cover the saves that the shared
// `seguir_datos` call is not relied on for; each ends in `vencer`, so the summary and the pulse go
// stale together.
void PantallaResumen::conectar_avisos(ui::kit::AvisosDatos* avisos) {
    if (!avisos) return;
    // A load, an analysis or an outside change makes the figures and the pulse
    // stale; so do the follow-up and goal changes.
    ui::kit::seguir_datos(avisos, this);
    connect(avisos, &ui::kit::AvisosDatos::gestion_registrada, this, [this] { vencer(); });
    connect(avisos, &ui::kit::AvisosDatos::asignacion_cambiada, this, [this] { vencer(); });
    connect(avisos, &ui::kit::AvisosDatos::objetivo_guardado, this, [this] { vencer(); });
}

rs::Filtros PantallaResumen::filtros_actuales() const {
    rs::Filtros f;
    f.vendedor = filtros_comerciales.value(QStringLiteral("vendedor"))->currentData().toString().toStdString();
    f.categoria = filtros_comerciales.value(QStringLiteral("categoria"))->currentData().toString().toStdString();
    f.cliente = filtros_comerciales.value(QStringLiteral("cliente"))->currentData().toString().toStdString();
    return f;
}

// Creates every widget that `mostrar` later writes to, from top to bottom as they appear on the
// page. Most are made without a parent and get it from the layout they join. The initial
// selections are made first and the signals connected at the end; a new control with an initial
// value has to follow the same order, or building the screen would start a read.
void PantallaResumen::construir() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The page takes the width of the viewport and there is no horizontal bar, so content that
    // cannot shrink would be cut off at the right. This is why the longer labels of the page are
    // made to wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    raiz->addWidget(scroll);
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaResumen"));
    scroll->setWidget(pagina);
    auto* layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(24, 18, 24, 30);
    layout->setSpacing(12);

    // Header row with the period controls.
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(12);
    cabecera->addWidget(titulo_seccion(QStringLiteral("01 / INTELIGENCIA COMERCIAL · DIAGNÓSTICO"),
                                       QStringLiteral("¿Cómo estamos hoy?")),
                        1);
    auto* controles = new QHBoxLayout;
    controles->setSpacing(10);
    // Integer data means days back, 0 standing for the whole history, and text data names a
    // period; `dias_de` tells them apart by type. "fechas" is also tested by name in the read's
    // preparation and in `_mostrar_fechas`, so the three places have to change together.
    periodo = new QComboBox;
    periodo->addItem(QStringLiteral("Últimos 30 días"), 30);
    periodo->addItem(QStringLiteral("Últimos 90 días"), 90);
    periodo->addItem(QStringLiteral("Últimos 12 meses"), 365);
    periodo->addItem(QStringLiteral("Mes del corte"), QStringLiteral("mes"));
    periodo->addItem(QStringLiteral("Trimestre del corte"), QStringLiteral("trimestre"));
    periodo->addItem(QStringLiteral("Año del corte"), QStringLiteral("anio"));
    periodo->addItem(QStringLiteral("Elegir fechas"), QStringLiteral("fechas"));
    periodo->addItem(QStringLiteral("Todo el histórico"), 0);
    // The 90-day entry, chosen while no signal is connected yet, so it is simply what the
    // constructor's first read finds.
    periodo->setCurrentIndex(1);
    ui::rueda_solo_con_foco(periodo);
    desde = new QDateEdit(ui::kit::hoy_qt());
    hasta = new QDateEdit(ui::kit::hoy_qt());
    // Both boxes start hidden and appear only for "Elegir fechas". Today's date is provisional:
    // the first result with a readable cut replaces it in `mostrar`.
    for (QDateEdit* d : {desde, hasta}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setMaximumWidth(120);
        d->hide();
        ui::rueda_solo_con_foco(d);
    }
    refrescar = new QPushButton(QStringLiteral("Actualizar"));
    controles->addWidget(periodo);
    controles->addWidget(desde);
    controles->addWidget(hasta);
    controles->addWidget(refrescar);
    cabecera->addLayout(controles);
    layout->addLayout(cabecera);

    // Filters.
    auto* fila_filtros = new QHBoxLayout;
    fila_filtros->setSpacing(10);
    const std::pair<const char*, const char*> primeros[] = {
        {"vendedor", "Todos los vendedores"}, {"categoria", "Todas las categorías"}, {"cliente", "Todos los clientes"}};
    for (const auto& [clave, texto_todos] : primeros) {
        auto* combo = new QComboBox;
        combo->addItem(QString::fromUtf8(texto_todos), QString());
        combo->setMinimumWidth(190);
        ui::rueda_solo_con_foco(combo);
        filtros_comerciales.insert(QString::fromLatin1(clave), combo);
        fila_filtros->addWidget(combo, 1);
    }
    layout->addLayout(fila_filtros);

    layout->addWidget(etiqueta(QStringLiteral("Filtros aplicados a ventas y rankings · Actividad comercial, pronóstico "
                                              "y cierre anual conservan su corte independiente."),
                               "ayudaResumen", true));
    // This label is the screen's status line: it tells that a read is running, why one failed, or
    // the cut and period of the figures shown.
    informacion = etiqueta(QStringLiteral("Leyendo datos comerciales del último corte…"), "ayudaResumen", true);
    layout->addWidget(informacion);

    // Indicator cards.
    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(10);
    rejilla->setVerticalSpacing(10);
    // The keys are those `mostrar` uses with `tarjetas[...]`. Indexing a missing key would insert
    // a null pointer and then call through it, so a card renamed here must be renamed there. The
    // order of the list is the order of the cards in their single row.
    const std::tuple<const char*, const char*, const char*> kpis[] = {
        {"ventas", "VENTAS NETAS", "Periodo seleccionado"},
        {"ticket", "TICKET PROMEDIO", "Venta neta / documentos"},
        {"clientes", "CLIENTES ACTIVOS", "Con compras en el periodo"},
        {"nuevos", "CLIENTES NUEVOS", "Primera compra registrada"},
        {"utilidad", "UTILIDAD BRUTA", "Solo con costos completos"},
        {"margen", "MARGEN BRUTO", "Solo con costos completos"}};
    int columna = 0;
    for (const auto& [clave, titulo, detalle] : kpis) {
        auto* t = new TarjetaKpi(QString::fromUtf8(titulo), QString::fromUtf8(detalle));
        tarjetas.insert(QString::fromLatin1(clave), t);
        rejilla->addWidget(t, 0, columna++);
    }
    layout->addLayout(rejilla);

    // Tabs.
    vistas = new QTabWidget;
    vistas->setObjectName(QStringLiteral("vistasResumen"));
    // The tab widget does not choose its own height: `_ajustar_altura_vistas` fixes it to the
    // visible page, and the scroll area around the page does the scrolling.
    vistas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    vista_graficos = new QWidget;
    vista_tablas = new QWidget;
    vistas->addTab(vista_graficos, QStringLiteral("GRÁFICOS"));
    vistas->addTab(vista_tablas, QStringLiteral("TABLAS"));
    layout->addWidget(vistas);
    layout->addStretch(1);  // with the figures hidden (a refused read) the rest stays at the top

    auto* g = new QVBoxLayout(vista_graficos);
    g->setContentsMargins(0, 12, 0, 12);
    g->setSpacing(9);
    g->setAlignment(Qt::AlignTop);

    // Section 01 panels.
    auto* fila01 = new QHBoxLayout;
    fila01->setSpacing(12);
    auto* panel_grafico = panel();
    panel_grafico->setMinimumHeight(294);
    auto* lg = new QVBoxLayout(panel_grafico);
    lg->setContentsMargins(16, 14, 16, 12);
    lg->setSpacing(7);
    lg->addWidget(etiqueta(QStringLiteral("EVOLUCIÓN DE VENTAS · PERÍODO SELECCIONADO"), "encabezadoPanel"));
    grafico = new GraficoVentas;
    grafico->setMinimumHeight(176);
    lg->addWidget(grafico, 1);
    leyenda = etiqueta(QStringLiteral("Ventas registradas · Acerca el cursor para consultar cada mes. El último mes "
                                      "puede estar incompleto."),
                       "ayudaResumen", true);
    lg->addWidget(leyenda);
    lg->addStretch(1);
    // Stretch 5 here against 3 for the side column: of 800 px to share out, the chart would get
    // about 500 and the reading and month-close panels 300, as far as their minimum widths allow.
    fila01->addWidget(panel_grafico, 5);

    auto* lateral = new QVBoxLayout;
    lateral->setSpacing(10);
    auto* panel_lectura = panel();
    auto* ll = new QVBoxLayout(panel_lectura);
    ll->setContentsMargins(14, 12, 14, 10);
    ll->setSpacing(6);
    ll->addWidget(etiqueta(QStringLiteral("LECTURA DEL PERÍODO"), "encabezadoPanel"));
    // These four lines repeat in words what the cards show. `mostrar` fills them from the same
    // variables as the cards, so the two cannot disagree.
    lectura_ventas = etiqueta(QStringLiteral("Ventas · esperando información…"), "lecturaLinea", true);
    lectura_ticket = etiqueta(QStringLiteral("Ticket promedio · —"), "lecturaLinea", true);
    lectura_clientes = etiqueta(QStringLiteral("Clientes activos · —"), "lecturaLinea", true);
    lectura_margen = etiqueta(QStringLiteral("Margen bruto · —"), "lecturaLinea", true);
    for (QLabel* l : {lectura_ventas, lectura_ticket, lectura_clientes, lectura_margen}) ll->addWidget(l);
    ll->addStretch(1);
    lateral->addWidget(panel_lectura, 1);
    auto* panel_cierre = panel();
    panel_cierre->setMinimumHeight(0);
    auto* lc = new QVBoxLayout(panel_cierre);
    lc->setContentsMargins(14, 12, 14, 10);
    lc->setSpacing(4);
    lc->addWidget(etiqueta(QStringLiteral("CIERRE ORIENTATIVO DEL MES"), "encabezadoPanel", true));
    escenario_cierre = etiqueta(QStringLiteral("—"), "escenarioDato", true);  // the close may name whose it is
    lc->addWidget(escenario_cierre);
    escenario_barras = new BarrasResumen(QStringLiteral("MES ACTUAL · VENTA / META / CIERRE"));
    // Three rows (Venta, Meta, Cierre) need 124 px under the row rule.
    escenario_barras->setMinimumHeight(70);
    escenario_barras->setMaximumHeight(130);
    // Hidden until a result brings an available month close; `mostrar` then raises the minimum
    // height to fit its rows, and hides the bars again when a later result has none.
    escenario_barras->hide();
    lc->addWidget(escenario_barras);
    escenario_graf = etiqueta(QStringLiteral("Sin cierre mensual disponible"), "ayudaResumen", true);
    lc->addWidget(escenario_graf);
    lateral->addWidget(panel_cierre, 1);
    fila01->addLayout(lateral, 3);
    g->addLayout(fila01);

    // Section 02.
    g->addWidget(etiqueta(QStringLiteral("02 / ¿QUÉ MERECE ATENCIÓN HOY?"), "encabezadoBloque"));
    g->addWidget(etiqueta(QStringLiteral("DORVA identifica prioridades y permite abrir su gestión sin salir de la "
                                         "información comercial."),
                          "ayudaResumen", true));
    pulso_->setMinimumHeight(0);
    // Created without a parent in the constructor; joining this layout makes the tab page its
    // parent, and so its owner.
    g->addWidget(pulso_);

    // Section 03.
    auto* t03 = etiqueta(QStringLiteral("03 / ¿DÓNDE SE CONCENTRAN LAS VENTAS?"), "encabezadoPanel");
    t03->setFixedHeight(22);
    g->addWidget(t03);
    auto* fila03 = new QHBoxLayout;
    fila03->setSpacing(10);
    productos_barras = new BarrasResumen(QStringLiteral("PRODUCTOS · VENTA"));
    clientes_barras = new BarrasResumen(QStringLiteral("CLIENTES · VENTA"));
    categorias_barras = new BarrasResumen(QStringLiteral("CATEGORÍAS · VENTA"));
    // The three charts share a fixed height and equal stretch, so the row stays even however many
    // bars each one receives.
    for (BarrasResumen* b : {productos_barras, clientes_barras, categorias_barras}) {
        b->setMinimumHeight(190);
        b->setMaximumHeight(190);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fila03->addWidget(b, 1);
    }
    g->addLayout(fila03);
    categorias = new TablaRanking(QStringLiteral("VENTAS POR CATEGORÍA"),
                                  {QStringLiteral("Categoría"), QStringLiteral("Venta"), QStringLiteral("Unid.")});
    categorias->hide();
    g->addWidget(categorias);

    // Section 04.
    auto* t04 = etiqueta(QStringLiteral("04 / ¿CÓMO ESTÁ NUESTRO EQUIPO?"), "encabezadoPanel");
    t04->setFixedHeight(22);
    g->addWidget(t04);
    auto* fila_mini = new QHBoxLayout;
    fila_mini->setSpacing(9);
    // The keys are looked up in `mini_actividad` when a result is painted. The first two counters
    // come from the team's part of the result and the other four from its activity part.
    const std::pair<const char*, const char*> minis[] = {{"personas_ventas", "VENDEDORES CON VENTAS"},
                                                         {"personas_asignadas", "RESPONSABLES CON TAREAS"},
                                                         {"actuales", "TAREAS ABIERTAS"},
                                                         {"clientes_atendidos", "CLIENTES ATENDIDOS"},
                                                         {"gestiones", "GESTIONES DEL PERÍODO"},
                                                         {"asignaciones_periodo", "ASIGNACIONES DEL PERÍODO"}};
    for (const auto& [clave, titulo] : minis) {
        auto* caja = new QFrame;
        caja->setObjectName(QStringLiteral("tarjetaKpi"));
        caja->setFixedHeight(76);
        auto* lm = new QVBoxLayout(caja);
        lm->setContentsMargins(9, 6, 7, 6);
        lm->setSpacing(3);
        // The fixed height leaves room for a caption of two lines, so that the values of the six
        // boxes line up whether or not their captions wrap.
        auto* leyenda_mini = etiqueta(QString::fromUtf8(titulo), "micro", true);
        leyenda_mini->setFixedHeight(29);
        lm->addWidget(leyenda_mini);
        auto* valor = etiqueta(QStringLiteral("—"));
        valor->setStyleSheet(QStringLiteral("font-size:19px;font-weight:700;color:") + paleta::TINTA +
                             QStringLiteral(";"));
        lm->addWidget(valor);
        mini_actividad.insert(QString::fromLatin1(clave), valor);
        fila_mini->addWidget(caja, 1);
    }
    g->addLayout(fila_mini);
    auto* fila_equipo = new QHBoxLayout;
    fila_equipo->setSpacing(10);
    ventas_vendedor_barras = new BarrasResumen(QStringLiteral("VENTAS POR VENDEDOR"), QStringLiteral("importe"));
    ventas_vendedor_barras->setFixedHeight(190);
    ventas_vendedor_barras->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fila_equipo->addWidget(ventas_vendedor_barras, 1);
    // This holder keeps two widgets of the same height, of which `mostrar` shows one: the bar
    // chart, or the plain text when there are few people. As the holder's height is fixed too,
    // changing between them does not move the rest of the row.
    zona_asignaciones = new QWidget;
    zona_asignaciones->setFixedHeight(190);
    auto* asignaciones_stack = new QVBoxLayout(zona_asignaciones);
    asignaciones_stack->setContentsMargins(0, 0, 0, 0);
    asignaciones_stack->setSpacing(0);
    equipo_barras = new BarrasResumen(QStringLiteral("TAREAS ASIGNADAS POR RESPONSABLE"), QStringLiteral("conteo"));
    equipo_barras->setFixedHeight(190);
    equipo_barras->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    asignaciones_stack->addWidget(equipo_barras);
    equipo_compacto = etiqueta(QStringLiteral("Sin asignaciones registradas"), nullptr, true);
    equipo_compacto->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    equipo_compacto->setStyleSheet(QStringLiteral("background:") + paleta::PANEL +
                                   QStringLiteral(";padding:14px;color:") + paleta::TINTA +
                                   QStringLiteral(";font-size:12px;"));
    equipo_compacto->setFixedHeight(190);
    equipo_compacto->hide();
    asignaciones_stack->addWidget(equipo_compacto);
    fila_equipo->addWidget(zona_asignaciones, 1);
    g->addLayout(fila_equipo);
    auto* t_act = etiqueta(QStringLiteral("ACTIVIDAD DE SEGUIMIENTO"), "encabezadoPanel");
    t_act->setFixedHeight(22);
    g->addWidget(t_act);
    actividad_resumen = etiqueta(QStringLiteral("Sin información de seguimiento"), nullptr, true);
    actividad_resumen->setStyleSheet(QStringLiteral("background:") + paleta::PANEL +
                                     QStringLiteral(";padding:12px;color:") + paleta::TINTA +
                                     QStringLiteral(";font-size:12px;"));
    actividad_resumen->setMinimumHeight(54);
    actividad_resumen->setMaximumHeight(100);
    g->addWidget(actividad_resumen);

    // Section 05.
    g->addWidget(etiqueta(QStringLiteral("05 / ¿QUÉ PODRÍA PASAR ESTE MES?"), "encabezadoBloque"));
    // Both texts of this panel wrap, and the note can be long, so the panel has an upper limit on
    // its height; the complete set of figures is also listed in `pronostico_tab`.
    _panel_pronostico_resumen = panel();
    _panel_pronostico_resumen->setMaximumHeight(176);
    auto* lp = new QVBoxLayout(_panel_pronostico_resumen);
    lp->setContentsMargins(16, 11, 16, 11);
    lp->setSpacing(5);
    lp->addWidget(etiqueta(QStringLiteral("¿QUÉ ESTIMÓ DORVA PARA EL MES?"), "encabezadoPanel"));
    pronostico_titular = etiqueta(QStringLiteral("Consultando emisión oficial…"), nullptr, true);
    pronostico_titular->setStyleSheet(QStringLiteral("font-size:18px; font-weight:700; color:") + paleta::TINTA +
                                      QStringLiteral(";"));
    lp->addWidget(pronostico_titular);
    pronostico_nota = etiqueta({}, "ayudaResumen", true);
    lp->addWidget(pronostico_nota);
    g->addWidget(_panel_pronostico_resumen);

    // TABLAS.
    auto* t = new QVBoxLayout(vista_tablas);
    // The second tab holds the figures of the first as tables, with some extra rows. `mostrar`
    // fills both tabs on every result whichever is visible, so changing tab needs no read, only a
    // new height.
    t->setContentsMargins(0, 12, 0, 12);
    tab_meses = new TablaRanking(QStringLiteral("VENTAS MENSUALES"), {QStringLiteral("Mes"), QStringLiteral("Venta")});
    tab_categorias = new TablaRanking(QStringLiteral("CATEGORÍAS · DETALLE"),
                                      {QStringLiteral("Categoría"), QStringLiteral("Venta"), QStringLiteral("Unid.")});
    t->addWidget(tab_meses);
    t->addWidget(tab_categorias);
    auto* rejilla_tops = new QGridLayout;
    rejilla_tops->setHorizontalSpacing(12);
    rejilla_tops->setVerticalSpacing(12);
    top_clientes =
        new TablaRanking(QStringLiteral("TOP CLIENTES · VENTA"), {QStringLiteral("Cliente"), QStringLiteral("Venta")});
    top_rentables = new TablaRanking(QStringLiteral("TOP CLIENTES · UTILIDAD"),
                                     {QStringLiteral("Cliente"), QStringLiteral("Utilidad")});
    top_productos = new TablaRanking(QStringLiteral("PRODUCTOS · VENTA"),
                                     {QStringLiteral("Producto"), QStringLiteral("Unid."), QStringLiteral("Venta")});
    rejilla_tops->addWidget(top_clientes, 0, 0);
    rejilla_tops->addWidget(top_rentables, 0, 1);
    // The products table has three columns, so it takes a whole row of the grid, across both
    // columns.
    rejilla_tops->addWidget(top_productos, 1, 0, 1, 2);
    t->addLayout(rejilla_tops);
    equipo_tab = new TablaRanking(QStringLiteral("TAREAS ASIGNADAS POR RESPONSABLE"),
                                  {QStringLiteral("Responsable"), QStringLiteral("Tareas vigentes")});
    ventas_vendedor_tab =
        new TablaRanking(QStringLiteral("VENTAS POR VENDEDOR"), {QStringLiteral("Vendedor"), QStringLiteral("Venta")});
    actividad_tab = new TablaRanking(QStringLiteral("GESTIÓN Y ESTADOS"),
                                     {QStringLiteral("Indicador"), QStringLiteral("Cantidad")});
    pronostico_tab = new TablaRanking(QStringLiteral("PRONÓSTICO MENSUAL OFICIAL"),
                                      {QStringLiteral("Concepto"), QStringLiteral("Resultado")});
    escenario_tab = new TablaRanking(QStringLiteral("CIERRE DEL MES · RITMO COMERCIAL"),
                                     {QStringLiteral("Concepto"), QStringLiteral("Importe")});
    for (TablaRanking* tr : {equipo_tab, ventas_vendedor_tab, actividad_tab, pronostico_tab, escenario_tab})
        t->addWidget(tr);

    // Written into by the filler, shown nowhere.
    fuerza_etiqueta = etiqueta({});
    // No layout takes this label or the next one, so the screen is made their parent and deletes
    // them with itself.
    fuerza_etiqueta->setParent(this);
    fuerza_etiqueta->hide();
    actividad_graf = etiqueta(QStringLiteral("Sin datos de actividad"), nullptr, true);
    actividad_graf->setParent(this);
    actividad_graf->hide();

    // Connections, after the initial selections so that building reads nothing.
    vistas->setCurrentIndex(0);
    // Slots run in the order they were connected: a new period first asks for a read and then
    // `_mostrar_fechas` shows or hides the date boxes. The date boxes themselves have no
    // connection, so a changed date is used by the next read that something else asks for, such as
    // the button.
    connect(periodo, &QComboBox::currentIndexChanged, this, [this](int) { cargar(); });
    connect(periodo, &QComboBox::currentIndexChanged, this, [this](int) { _mostrar_fechas(); });
    connect(refrescar, &QPushButton::clicked, this, [this] { cargar(); });
    for (QComboBox* c : filtros_comerciales)
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) { cargar(); });
    connect(vistas, &QTabWidget::currentChanged, this, [this](int) { _ajustar_altura_vistas(); });
    // Measured after the constructor has returned to the event loop, when the styles and layouts
    // can have taken effect; a height taken here would come from a page that is not polished yet.
    QTimer::singleShot(0, this, [this] { _ajustar_altura_vistas(); });
    setStyleSheet(estilo_pagina());
}

// Runs after the period's own `cargar`. If a reader is active at this point, that request is
// enough; only when none is does it ask for a read, on a zero timer so that the signal being
// handled finishes first.
void PantallaResumen::_mostrar_fechas() {
    const bool elegidas = periodo->currentData().toString() == QLatin1String("fechas");
    desde->setVisible(elegidas);
    hasta->setVisible(elegidas);
    if (!lector_->activa()) QTimer::singleShot(0, this, [this] { cargar(); });
}

// Fixes the tab widget to the height of the visible page. Left to itself it would ask for the
// height of its tallest page, and the shorter tab would end in blank space. `activate` makes
// pending layout changes count before the size is asked for. A content of 900 with a tab bar of 34
// gives 900 + 34 + 16 = 950, and nothing goes under 120.
void PantallaResumen::_ajustar_altura_vistas() {
    QWidget* pagina = vistas->currentWidget();
    if (!pagina || !pagina->layout()) return;
    pagina->layout()->activate();
    const int contenido = pagina->layout()->sizeHint().height();
    const int barra = vistas->tabBar()->sizeHint().height();
    const int alto = std::max(120, contenido + barra + 16);
    // Does nothing when the height is already right, so repeated calls cause no new layout. The
    // minimum is compared as well, because a widget may happen to have that height without being
    // fixed to it yet.
    if (vistas->height() != alto || vistas->minimumHeight() != alto) vistas->setFixedHeight(alto);
}

void PantallaResumen::_sincronizar_catalogos(const std::optional<rs::Opciones>& opciones) {
    const rs::Opciones o = opciones.value_or(rs::Opciones{});
    std::vector<std::pair<QString, QString>> vendedores{{QStringLiteral("Todos los vendedores"), QString()}};
    for (const auto& v : o.vendedores) vendedores.emplace_back(q(v), q(v));
    std::vector<std::pair<QString, QString>> cats{{QStringLiteral("Todas las categorías"), QString()}};
    for (const auto& c : o.categorias) cats.emplace_back(q(c), q(c));
    std::vector<std::pair<QString, QString>> clientes{{QStringLiteral("Todos los clientes"), QString()}};
    // The id is both in the text and the only data, so two clients with the same name remain two
    // different choices.
    for (const auto& c : o.clientes) clientes.emplace_back(q(c.nombre) + QStringLiteral(" · ") + n(c.id), n(c.id));
    bool perdio_seleccion = false;
    const std::pair<const char*, const std::vector<std::pair<QString, QString>>*> catalogos[] = {
        {"vendedor", &vendedores}, {"categoria", &cats}, {"cliente", &clientes}};
    for (const auto& [clave, catalogo] : catalogos) {
        QComboBox* combo = filtros_comerciales.value(QString::fromLatin1(clave));
        const QString actual = combo->currentData().toString();
        // The sizes are compared first, and the loop goes on only while `igual` holds, so the
        // catalogue is never indexed past its end. Entries are compared by their data and in
        // order.
        bool igual = combo->count() == static_cast<int>(catalogo->size());
        for (int i = 0; igual && i < combo->count(); ++i)
            igual = combo->itemData(i).toString() == (*catalogo)[static_cast<std::size_t>(i)].second;
        // An unchanged list is left alone, which is the usual case when only the period changes,
        // and its selection needs no restoring.
        if (igual) continue;
        // Clearing and refilling a combo changes its current index. With signals on, each such
        // change would call `cargar` in the middle of painting.
        combo->blockSignals(true);
        combo->clear();
        for (const auto& [texto_item, dato] : *catalogo) combo->addItem(texto_item, dato);
        const int indice = combo->findData(actual);
        combo->setCurrentIndex(std::max(0, indice));
        combo->blockSignals(false);
        if (indice < 0 && !actual.isEmpty()) perdio_seleccion = true;
    }
    // The figures on screen belong to a filter that is gone: read again.
    if (perdio_seleccion) cargar();
}

// The header, the filters and the status line stay visible in either case, so after a refused read
// the user can still change the choice and try again.
void PantallaResumen::_mostrar_cifras(bool mostrar) {
    for (TarjetaKpi* t : std::as_const(tarjetas)) t->setVisible(mostrar);
    vistas->setVisible(mostrar);
}

// Paints a whole result. Each block writes both its present and its absent case, so nothing of the
// previous result stays on screen. Figures arrive computed; what is decided here is the wording,
// which rows appear and which of two widgets is shown. The catalogues come first, since they may
// find that the filter of this result no longer exists and request another.
void PantallaResumen::mostrar(const ResumenComercial& r) {
    _mostrar_cifras(true);
    _sincronizar_catalogos(r.opciones);

    const bool con_corte = r.fecha && !r.fecha->empty();
    // Done once, by the first result with a readable cut: later results must not overwrite dates
    // the user has picked. A cut of 2026-03-31 proposes 2026-02-28 to 2026-03-31. If the cut
    // cannot be parsed the flag stays false and the next result tries again.
    if (con_corte && !_fechas_inicializadas) {
        if (const auto corte = pf::fecha_desde_iso(*r.fecha)) {
            hasta->setDate(ui::kit::fecha_qt(*corte));
            desde->setDate(ui::kit::fecha_qt(pf::meses_atras(*corte, 1)));  // clamped to the month's end
            _fechas_inicializadas = true;
        }
    }
    // The line grows by parts, each added only when it applies. For the team's activity a missing
    // end is taken from the period: with a period of 2026-03-01 to 2026-03-31 and only
    // `gestiones_hasta` at 2026-04-05, it reads "GESTIONES: 2026-03-01 a 2026-04-05".
    if (con_corte) {
        QString linea = QStringLiteral("CORTE DE VENTAS: ") + q(*r.fecha);
        // On current data the cut's age against today, as OPERACIÓN's "Vigencia" tells it.
        linea += q(core::servicios::calendario_datos::texto_antiguedad(r.dias_desde_corte));
        linea +=
            QStringLiteral("  ·  PERIODO: ") + q(r.inicio.value_or("")) + QStringLiteral(" a ") + q(r.fin.value_or(""));
        // The team's activity reaches past the sales' end: both ends are said.
        if (r.gestiones_hasta || r.gestiones_desde)
            linea += QStringLiteral("  ·  GESTIONES: ") + q(r.gestiones_desde.value_or(r.inicio.value_or(""))) +
                     QStringLiteral(" a ") + q(r.gestiones_hasta.value_or(r.fin.value_or("")));
        if (r.filtros_activos) linea += QStringLiteral(" · FILTROS COMERCIALES EN VENTAS");
        if (!r.aviso.empty()) linea += QStringLiteral("  ·  ") + q(r.aviso);
        informacion->setText(linea);
    } else {
        // Nothing stored yet: the status line is the shared notice of where to begin.
        informacion->setText(r.sin_ventas ? ui::kit::texto_sin_datos() : q(r.aviso));
    }

    // Cards and reading lines.
    const bool hay_k = r.kpis.has_value();
    // The default object only allows its fields to be read without a test at each use. Its zeros
    // are not figures, so `ventas`, `clientes` and `nuevos` go through `hay_k` and become absent,
    // shown as unavailable and not as 0.
    const rs::Kpis k = r.kpis.value_or(rs::Kpis{});
    const std::optional<double> ventas = hay_k ? std::optional<double>(k.ventas) : std::nullopt;
    const std::optional<double> clientes = hay_k ? std::optional<double>(double(k.clientes)) : std::nullopt;
    const std::optional<double> nuevos = hay_k ? std::optional<double>(double(k.nuevos)) : std::nullopt;
    const std::optional<double> ticket_k = k.ticket, utilidad = k.utilidad, margen = k.margen;
    const std::optional<double> ventas_ant = r.anterior ? std::optional<double>(r.anterior->ventas) : std::nullopt;
    const std::optional<double> ticket_ant = r.anterior ? r.anterior->ticket : std::nullopt;

    // A period without a line of sale (a filter that sold nothing in it)
    // shows no figure, ratio or comparison drawn from it: every card says so.
    const bool periodo_vacio = hay_k && r.tendencia.empty();
    const QString sin_venta = QStringLiteral("Sin ventas en el periodo");
    const QString cmp_ventas = periodo_vacio ? sin_venta : comparar(ventas, ventas_ant);
    const QString cmp_ticket = periodo_vacio ? sin_venta : comparar(ticket_k, ticket_ant);
    const QString raya = QStringLiteral("—");
    // The comparison texts were prepared above, so in an empty period this card says there were no
    // sales instead of reporting a fall against the earlier period.
    tarjetas["ventas"]->poner(periodo_vacio ? raya : qd(ventas),
                              QStringLiteral("Ventas netas del periodo seleccionado"), cmp_ventas);
    tarjetas["ticket"]->poner(qd(ticket_k), QStringLiteral("Venta neta / documentos de venta"), cmp_ticket);
    tarjetas["clientes"]->poner(periodo_vacio ? raya : qe(clientes),
                                periodo_vacio ? sin_venta : QStringLiteral("Con venta real en el periodo"));
    tarjetas["nuevos"]->poner(periodo_vacio ? raya : qe(nuevos),
                              periodo_vacio ? sin_venta : QStringLiteral("Primera compra en el histórico"));
    // Without a sale in the period nothing lacks a cost: the cards say there is no sale.
    using core::servicios::costo_agrupado::Cobertura;
    const Cobertura cobertura = hay_k ? k.costos.cobertura() : Cobertura::sin_lineas;
    const bool con_ventas = hay_k && k.ventas != 0.0;
    const bool sin_costo = cobertura == Cobertura::ninguna;
    // The order of the cases gives the right reason for a missing profit. An empty period comes
    // first, then a profit that exists, then sales of which none has a cost, then sales with some
    // cost missing. If the last two were swapped, sales without any cost would be reported as
    // lacking only some.
    tarjetas["utilidad"]->poner(periodo_vacio ? raya : qd(utilidad),
                                QStringLiteral("Utilidad bruta respaldada por costo"),
                                periodo_vacio ? sin_venta
                                : utilidad    ? QStringLiteral("Costos completos en el periodo")
                                : sin_costo   ? QStringLiteral("Las ventas no traen costo")
                                : con_ventas  ? QStringLiteral("Faltan costos en algunas operaciones")
                                              : sin_venta);
    // The margin already comes in percent units: 25.3 is written "25.3%" with no multiplication,
    // unlike the fraction that `_margin` takes in PANORAMA. The reasons for its absence follow the
    // order used for the profit.
    tarjetas["margen"]->poner(margen ? uno(*margen) + "%" : QStringLiteral("—"),
                              QStringLiteral("Rentabilidad consolidada del periodo"),
                              margen       ? uno(*margen) + QStringLiteral("% utilidad / venta")
                              : sin_costo  ? QStringLiteral("Margen no disponible: las ventas no traen costo")
                              : con_ventas ? QStringLiteral("Margen no disponible por falta de costos")
                                           : sin_venta);
    lectura_ventas->setText(QStringLiteral("Ventas netas  ·  ") + cmp_ventas);
    lectura_ticket->setText(QStringLiteral("Ticket promedio  ·  ") + cmp_ticket);
    lectura_clientes->setText(periodo_vacio ? QStringLiteral("Clientes activos  ·  ") + sin_venta
                                            : QStringLiteral("Clientes activos  ·  ") + qe(clientes) +
                                                  QStringLiteral("    |    Nuevos  ·  ") + qe(nuevos));
    lectura_margen->setText(QStringLiteral("Margen bruto  ·  ") +
                            (margen ? uno(*margen) + "%" : QStringLiteral("No disponible")));

    // Activity.
    const rs::Actividad act = r.actividad.value_or(rs::Actividad{});
    // An absent count is a dash and a count of 0 is "0", so "not known" and "none" stay distinct
    // in the table and in the summary text.
    const auto cuenta = [](const std::optional<std::int64_t>& v) { return v ? n(*v) : QStringLiteral("—"); };
    std::vector<QStringList> filas_act{
        {QStringLiteral("Tareas en el último corte"), cuenta(act.actuales)},
        {QStringLiteral("Gestiones en período"), cuenta(act.gestiones)},
        {QStringLiteral("Clientes atendidos en período"), cuenta(act.clientes_atendidos)}};
    // The two assignment rows appear together and depend on the current count alone; if the
    // period's count is then missing, its row shows a dash.
    if (act.asignaciones_actuales) {
        filas_act.push_back({QStringLiteral("Oportunidades asignadas (actual)"), cuenta(act.asignaciones_actuales)});
        filas_act.push_back({QStringLiteral("Asignaciones realizadas en período"), cuenta(act.asignaciones_periodo)});
    }
    // The binding `n` hides the function of the same name, hence the qualified call.
    for (const auto& [estado, n] : act.estados) filas_act.push_back({titulo_estado(estado), ui::resumen::n(n)});
    actividad_tab->datos(filas_act);
    // The summary text is joined from the table's own rows, so a row added above appears in both.
    // With 12 tasks and 5 follow-ups it begins "Tareas en el último corte: 12   ·   Gestiones en
    // período: 5".
    QStringList partes;
    for (const auto& f : filas_act) partes << f[0] + ": " + f[1];
    QString resumen_act = partes.join(QStringLiteral("   ·   "));
    if (!act.nota.empty()) resumen_act += "\n" + q(act.nota);
    actividad_resumen->setText(resumen_act);
    actividad_graf->setText(resumen_act);
    const auto mini = [&](const char* clave, const std::optional<std::int64_t>& v) {
        mini_actividad[clave]->setText(v ? qe(double(*v)) : QStringLiteral("—"));
    };
    // The counter under the key "actuales" shows `abiertas`, as its caption TAREAS ABIERTAS says,
    // while the first row of the activity table shows `act.actuales`. The key is only a lookup
    // name, and the two figures may differ.
    mini("actuales", act.abiertas);
    mini("clientes_atendidos", act.clientes_atendidos);
    mini("gestiones", act.gestiones);
    mini("asignaciones_periodo", act.asignaciones_periodo);

    // Team.
    const rs::Equipo eq = r.equipo.value_or(rs::Equipo{});
    mini_actividad["personas_ventas"]->setText(qe(double(eq.personas_ventas)));
    mini_actividad["personas_asignadas"]->setText(qe(double(eq.personas_asignadas)));
    // Up to two people are written as lines of text, and from three on as a bar chart. With nobody
    // the text says that there are no assignments. Exactly one of the two widgets is left visible
    // in the shared holder.
    if (eq.responsables.size() <= 2) {
        QStringList lineas;
        for (const auto& p : eq.responsables)
            lineas << q(p.nombre) + QStringLiteral("   ·   ") +
                          q(core::plataforma::cantidad(static_cast<std::int64_t>(p.asignadas), "tarea", "tareas"));
        equipo_compacto->setText(
            QStringLiteral("TAREAS POR RESPONSABLE\n\n") +
            (lineas.isEmpty() ? QStringLiteral("Sin asignaciones registradas") : lineas.join("\n")));
        equipo_barras->hide();
        equipo_compacto->show();
    } else {
        equipo_compacto->hide();
        equipo_barras->show();
    }
    fuerza_etiqueta->setText(equipo_compacto->text());
    // The two lists are built in step, one for the chart and one for the table, and are then
    // emptied and used again for the sellers. The chart receives its data even while the text is
    // shown in its place, so it holds no rows of an earlier result.
    std::vector<std::pair<QString, std::optional<double>>> pares;
    std::vector<QStringList> filas;
    for (const auto& p : eq.responsables) {
        pares.emplace_back(q(p.nombre), double(p.asignadas));
        filas.push_back({q(p.nombre), qe(double(p.asignadas))});
    }
    equipo_barras->asignar(pares);
    equipo_tab->datos(filas);
    pares.clear();
    filas.clear();
    for (const auto& v : eq.vendedores_ventas) {
        pares.emplace_back(q(v.nombre), v.venta);
        filas.push_back({q(v.nombre), qd(v.venta)});
    }
    ventas_vendedor_barras->asignar(pares);
    ventas_vendedor_tab->datos(filas);

    // Official forecast.
    const rs::PronosticoOficial of = r.pronostico_oficial.value_or(rs::PronosticoOficial{});
    // A forecast counts as issued only when it names its month. One without a month goes to the
    // other branch, where its note explains why there is nothing to show.
    if (of.mes && !of.mes->empty()) {
        // The number is grouped first and then joined to its noun, so the helper receives it
        // already written and picks between "unidad" and "unidades". A missing quantity is written
        // as 0.
        const QString unidades = q(pf::cantidad_escrita(pf::miles(of.unidades.value_or(0), 0), "unidad", "unidades"));
        // The company's own estimate of units is another figure than the
        // products' sum: it is named apart, as PRONÓSTICO names it.
        const QString unidades_empresa =
            of.unidades_empresa ? q(pf::cantidad_escrita(pf::miles(*of.unidades_empresa, 0), "unidad", "unidades"))
                                : QString();
        const QString empresa = unidades_empresa.isEmpty()
                                    ? QString()
                                    : QStringLiteral(" Total empresa (estimación propia, no suma de productos): ") +
                                          unidades_empresa + QStringLiteral(".");
        // Reads like "12 de 15 productos": how many products have an estimated amount, out of
        // those in the forecast. It is used in both the note and the table, so that the amount is
        // not taken for the whole catalogue.
        const QString incluidos = n(of.con_importe.value_or(0)) + QStringLiteral(" de ") +
                                  q(pf::cantidad(of.productos.value_or(0), "producto", "productos"));
        pronostico_titular->setText(QStringLiteral("Para ") + q(*of.mes) +
                                    QStringLiteral(", DORVA estimó ventas por ") + qd(of.importe) +
                                    QStringLiteral(" y ") + unidades);
        pronostico_nota->setText(
            QStringLiteral("Estado del mes: ") + q(of.estado.value_or("")) +
            QStringLiteral(". Esta estimación corresponde a ") + incluidos +
            QStringLiteral(". Fecha en que se registró: ") + q(of.fecha_emision.value_or("")) +
            QStringLiteral("; no es la fecha de corte de ventas. Se calculó a partir de información histórica y no "
                           "representa ventas realizadas. Si el mes ya terminó, se podrá contrastar con sus ventas "
                           "reales cuando estén cargadas. ") +
            q(of.nota) + empresa);
        std::vector<QStringList> filas_pron(
            {{QStringLiteral("Mes para el que se estimaron ventas"), q(*of.mes)},
             {QStringLiteral("Situación del mes"), q(of.estado.value_or(""))},
             {QStringLiteral("Fecha registrada de emisión (no corte de ventas)"), q(of.fecha_emision.value_or(""))},
             {QStringLiteral("Venta estimada de productos incluidos"), qd(of.importe)},
             {QStringLiteral("Unidades que se estimó vender"), unidades},
             {QStringLiteral("Productos incluidos en importe"), incluidos}});
        // Added after the list is built because it is optional, and before the row that explains
        // the estimate, which therefore stays last.
        if (!unidades_empresa.isEmpty())
            filas_pron.push_back({QStringLiteral("Total empresa · unidades (estimación propia)"), unidades_empresa});
        filas_pron.push_back(
            {QStringLiteral("Qué significa"), QStringLiteral("Es una estimación, no una venta real. ") + q(of.nota)});
        pronostico_tab->datos(filas_pron);
    } else {
        // A forecast without a month gives its own note, and no forecast at all gives the fixed
        // sentence. The same text goes to the panel and to the table.
        const QString nota = r.pronostico_oficial ? q(of.nota) : QStringLiteral("Sin emisión oficial disponible.");
        pronostico_titular->setText(QStringLiteral("Sin pronóstico mensual oficial disponible"));
        pronostico_nota->setText(nota);
        pronostico_tab->datos({{QStringLiteral("Disponibilidad"), nota}});
    }

    // Orientative month close.
    if (r.escenario && r.escenario->disponible) {
        const auto& esc = *r.escenario;
        const auto& cierre = esc.cierre;
        // While only some sellers hold a goal, the goal is read against their
        // sale, as OBJETIVOS reads it, beside the company's; the close is theirs.
        const auto con_meta = esc.meta ? esc.venta_con_meta() : std::nullopt;
        // True only when there is a goal and the month gives a separate sale for its holders. It
        // governs the wording, the bars and the extra table row below, so that the goal is always
        // set beside the sale it is measured against.
        const bool parcial = con_meta.has_value();
        // A month that is over (closed, or past by the clock) is never the
        // running month: it says what it fell short by, or beat the goal by,
        // and how far its sales were loaded when they stop before its end.
        const bool cerrado = esc.cumplimiento && esc.cumplimiento->mes.terminado();
        QString estado_mes = QStringLiteral("Mes terminado");
        if (esc.cumplimiento) {
            // Only a closed month changes the wording. The other phases are listed without a
            // `default`, so that compilers which check switches over enumerations can point out a
            // phase added later.
            switch (esc.cumplimiento->mes.fase) {
                case core::servicios::calendario_datos::FaseMes::sin_empezar:
                case core::servicios::calendario_datos::FaseMes::en_curso:
                case core::servicios::calendario_datos::FaseMes::terminado_en_parte: break;
                case core::servicios::calendario_datos::FaseMes::cerrado:
                    estado_mes = QStringLiteral("Mes cerrado");
                    break;
            }
        }
        // Over and loaded in part, a goal is not judged, even once passed.
        const bool sin_veredicto = esc.cumplimiento && esc.cumplimiento->sin_veredicto();
        const QString carga =
            esc.cumplimiento && esc.cumplimiento->mes.ventas_en_parte()
                ? q(core::servicios::calendario_datos::texto_ventas_hasta(esc.cumplimiento->mes.ventas_hasta))
                : QString();
        // For a month that is over, its state takes the place of the estimate even if there is
        // one. For a running month the estimate is shown, and when it covers only the sellers with
        // a goal, the label says so.
        escenario_cierre->setText(cerrado   ? estado_mes
                                  : !cierre ? QStringLiteral("Sin estimación")
                                  : parcial ? qd(cierre) + QStringLiteral(" · vendedores con meta")
                                            : qd(cierre));
        // The card names its month: the cut's, whatever the period.
        const QString nombre =
            esc.mes ? q(ui::pronostico::pronostico_decision_v1::_month_full_from_ym(esc.mes)) : QString();
        // The sentence is put together in pieces: the month and its sale, the goal holders' sale,
        // the state, the goal, a withdrawn confirmation, the estimate and the note. Each optional
        // piece brings its own separator or closing full stop, so leaving one out does not break
        // the text.
        QString texto_esc = (nombre.isEmpty() ? QString() : nombre + QStringLiteral(" · ")) +
                            QStringLiteral("Venta del mes: ") + qd(esc.venta);
        if (parcial) texto_esc += QStringLiteral(" · venta con meta ") + qd(con_meta);
        if (cerrado) texto_esc += " · " + estado_mes + (carga.isEmpty() ? QString() : ", " + carga);
        // A month over says what it fell short by, or beat the goal by; a
        // running one what it still lacks.
        if (esc.meta) {
            // The amounts come ready from the model and this only chooses which to tell. With a
            // goal of 100, a sale of 80 gives "Faltan" 20 while the month runs and "Quedó" 20 "por
            // debajo de la meta" once it is over; a sale of 120 in a finished month gives "Superó
            // la meta por" 20. `cumplimiento` can be dereferenced in the last cases because
            // `cerrado` is only true when it exists.
            texto_esc += QStringLiteral(" · Meta: ") + qd(esc.meta) + QStringLiteral(" · Avance: ") +
                         uno(esc.avance_pct.value_or(0.0)) + QStringLiteral("% · ");
            if (!cerrado) texto_esc += QStringLiteral("Faltan: ") + qd(esc.faltante) + QStringLiteral(". ");
            else if (sin_veredicto) texto_esc += QStringLiteral("Datos parciales: sin juicio sobre la meta. ");
            else if (esc.cumplimiento->alcanzada)
                texto_esc += QStringLiteral("Superó la meta por ") + qd(esc.excedente) + QStringLiteral(". ");
            else texto_esc += QStringLiteral("Quedó ") + qd(esc.faltante) + QStringLiteral(" por debajo de la meta. ");
        } else {
            texto_esc += QStringLiteral(" · Sin meta mensual registrada. ");
        }
        // A confirmation withdrawn says where to confirm the month again.
        if (esc.cumplimiento)
            if (const std::string retirada = core::servicios::calendario_datos::texto_retirada(esc.cumplimiento->mes);
                !retirada.empty())
                texto_esc += q(retirada) + QStringLiteral(" ");
        if (cierre)
            texto_esc += (parcial ? QStringLiteral("Cierre orientativo de los vendedores con meta al ritmo actual: ")
                                  : QStringLiteral("Cierre orientativo al ritmo actual: ")) +
                         qd(cierre) + QStringLiteral(". ");
        texto_esc += q(esc.nota);
        escenario_graf->setText(texto_esc);
        // The bars set against the goal the sale it is measured by: the
        // goal holders' while only some sellers hold one (the company's is in
        // the text and the table).
        std::vector<std::pair<QString, std::optional<double>>> barras{
            parcial ? std::pair<QString, std::optional<double>>{QStringLiteral("Con meta"), con_meta}
                    : std::pair<QString, std::optional<double>>{QStringLiteral("Venta"), esc.venta.value_or(0.0)}};
        // The goal and the estimate get a bar only when they exist, so the chart has one to three
        // rows. An absent sale was given as 0 above, which keeps the first row in place.
        if (esc.meta) barras.emplace_back(QStringLiteral("Meta"), esc.meta);
        if (cierre) barras.emplace_back(QStringLiteral("Cierre"), cierre);
        // The cut's month while it runs is the current month; once over it
        // is named as the month of the data's cut.
        // Named, the title is the month itself (the bars name what they show).
        escenario_barras->titulo =
            (cerrado ? QStringLiteral("MES DEL CORTE") : QStringLiteral("MES ACTUAL")) +
            (nombre.isEmpty() ? QStringLiteral(" · VENTA / META / CIERRE") : QStringLiteral(" · ") + nombre.toUpper());
        // The rows are handed over before the height is asked for, since the height needed depends
        // on how many there are.
        escenario_barras->asignar(barras);
        // Tall enough for every bar it draws, however long the text beside it runs.
        escenario_barras->setMinimumHeight(escenario_barras->alto_para_filas());
        escenario_barras->show();
        std::vector<QStringList> filas_esc{{QStringLiteral("Venta acumulada del mes"), qd(esc.venta)}};
        // Placed right after the month's sale, so the two sales can be compared before the goal.
        // The remaining rows are always present and are added as one block.
        if (parcial) filas_esc.push_back({QStringLiteral("Venta con meta"), qd(con_meta)});
        // The fourth row changes its caption with the outcome, following the same cases as the
        // sentence above; a change in one has to be made in the other. The explicit `QStringList`
        // gives all branches of the conditional the same type. Here a missing goal reads "Sin
        // meta", where a missing progress is a dash.
        filas_esc.insert(
            filas_esc.end(),
            {{QStringLiteral("Meta mensual"), esc.meta ? qd(esc.meta) : QStringLiteral("Sin meta")},
             {QStringLiteral("Avance"), esc.avance_pct ? uno(*esc.avance_pct) + "%" : QStringLiteral("—")},
             !cerrado                      ? QStringList{QStringLiteral("Faltante"), qd(esc.faltante)}
             : sin_veredicto               ? QStringList{QStringLiteral("Faltante"), QStringLiteral("Datos parciales")}
             : esc.cumplimiento->alcanzada ? QStringList{QStringLiteral("Superó la meta por"), qd(esc.excedente)}
                                           : QStringList{QStringLiteral("Quedó por debajo"), qd(esc.faltante)},
             {QStringLiteral("Ritmo requerido por día"), qd(esc.ritmo_necesario)},
             {QStringLiteral("Cierre orientativo"), cierre ? qd(cierre) : QStringLiteral("Sin estimación")}});
        escenario_tab->datos(filas_esc);
    } else {
        // The bars are emptied as well as hidden, so the chart does not keep the month of an
        // earlier result. The model's note, when it has one, gives the reason in both the panel
        // and the table; without it each falls back to its own fixed text.
        escenario_cierre->setText(QStringLiteral("No disponible"));
        escenario_barras->asignar({});
        escenario_barras->hide();
        const bool con_nota = r.escenario && !r.escenario->nota.empty();
        escenario_graf->setText(con_nota ? q(r.escenario->nota) : QStringLiteral("Sin cierre mensual disponible"));
        escenario_tab->datos(
            {{QStringLiteral("Disponibilidad"), con_nota ? q(r.escenario->nota) : QStringLiteral("No disponible")}});
    }

    // Trend and rankings.
    std::vector<QStringList> meses;
    std::vector<MesVenta> serie;
    // The days are cut from positions 8 and 9 of "yyyy-MM-dd", and the length test ensures that
    // they exist. Passing through `stoi` drops the leading zero, so 2026-03-01 and 2026-03-15 give
    // "1–15". A month without both ends has no span and shows only its name.
    for (const auto& t : r.tendencia) {
        // A month held in part is named with its days.
        const QString tramo = t.desde && t.hasta && t.desde->size() >= 10 && t.hasta->size() >= 10
                                  ? q(std::to_string(std::stoi(t.desde->substr(8, 2))) + "–" +
                                      std::to_string(std::stoi(t.hasta->substr(8, 2))))
                                  : QString();
        // The table gets the month and its span as one text, while the chart receives them apart
        // along with the amount.
        meses.push_back({tramo.isEmpty() ? q(t.mes) : q(t.mes) + " (" + tramo + ")", qd(t.venta)});
        serie.push_back({q(t.mes), t.venta, tramo});
    }
    tab_meses->datos(meses);
    grafico->asignar(serie);
    // The same rows serve both category tables, and the chart gets the names with the sales only.
    std::vector<QStringList> filas_cat;
    std::vector<std::pair<QString, std::optional<double>>> barras_cat;
    for (const auto& c : r.categorias) {
        filas_cat.push_back({q(c.nombre), qd(c.ventas), qe(c.unidades)});
        barras_cat.emplace_back(q(c.nombre), c.ventas);
    }
    tab_categorias->datos(filas_cat);
    categorias->datos(filas_cat);
    categorias_barras->asignar(barras_cat);
    // The ranking order is that of the model; nothing is sorted here. Clients by profit have a
    // table but no chart, so they need only rows.
    std::vector<QStringList> filas_cli, filas_rent, filas_prod;
    std::vector<std::pair<QString, std::optional<double>>> barras_cli, barras_prod;
    for (const auto& c : r.clientes) {
        filas_cli.push_back({q(c.nombre), qd(c.ventas)});
        barras_cli.emplace_back(q(c.nombre), c.ventas);
    }
    for (const auto& c : r.rentables) filas_rent.push_back({q(c.nombre), qd(c.utilidad)});
    for (const auto& p : r.productos) {
        filas_prod.push_back({q(p.nombre), qe(p.unidades), qd(p.ventas)});
        barras_prod.emplace_back(q(p.nombre), p.ventas);
    }
    top_clientes->datos(filas_cli);
    top_rentables->datos(filas_rent);
    top_productos->datos(filas_prod);
    clientes_barras->asignar(barras_cli);
    productos_barras->asignar(barras_prod);

    // The new texts and shown or hidden widgets change the height of the page, so the tab is
    // measured again once this painting is over. Without it, a longer result would be cut off by
    // the height fixed for the previous one.
    QTimer::singleShot(0, this, [this] { _ajustar_altura_vistas(); });
}

}  // namespace ui::resumen
