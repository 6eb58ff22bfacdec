/*
 * Shows the PANORAMA page and keeps it in step with its filters. The period, seller and date
 * controls are packed into parameters, a RanuraLectura runs the analysis with them, and the
 * resulting model is stored and painted into cards, charts, tables and decision panels in a single
 * pass. The charts keep just the values handed to them and work out their geometry again at each
 * paint. The analysis, the message boxes and the save dialog go through replaceable functions, so
 * the view can run with other ones. Filling the controls from a model must not count as a filter
 * change, and the destructor has to wait for the reader.
 */
#include "ui/resultados/resultados_panorama.hpp"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <map>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/sin_datos.hpp"
#include "ui/resultados/resultados_panorama_formato.hpp"
#include "ui/kit/dialogos.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/kit/exportar_pdf.hpp"

namespace ui::resultados::panorama {

namespace fmt = core::plataforma;

namespace {

using ui::kit::q;
std::string s(const QString& t) { return t.toStdString(); }

// Takes a Valor so that an optional amount wrapped by valor() can be passed without unpacking it
// first. The overload below serves amounts that are plain doubles.
QString dinero(const Valor& v) { return q(_money(v)); }
QString dinero(double v) { return q(_money(Valor{v})); }
// The number is already in percent and is not multiplied here: 87.5 gives "87.5%". Passing a
// fraction such as 0.875 would print "0.9%".
QString un_decimal(double v) { return q(fmt::fijo(v, 1) + "%"); }

QColor color(const char* c) { return QColor(QString::fromLatin1(c)); }

QRectF qrect(const Rect& r) { return QRectF(r.x, r.y, r.w, r.h); }

// A modal message box whose text is never read as rich text: it may carry
// names from the data.
void caja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
    ui::kit::aviso(padre, icono, titulo, texto);
}

}  // namespace

QString familia_css() { return QStringLiteral("'Segoe UI', ") + QString::fromLatin1(ui::FAMILIA_FUENTE); }

// The families are in order of preference, so the later ones serve where Segoe UI is not
// installed. A painter keeps the last font it was given, which is why the charts call this again
// whenever size or weight changes between two texts.
QFont fuente(int puntos, bool negrita) {
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(puntos);
    f.setBold(negrita);
    return f;
}

// ---- Metric and Card ---------------------------------------------------------------------

Metric::Metric(const QString& label, const QString& nota, const QString& accent, QWidget* parent) : QFrame(parent) {
    // QLabel is itself a QFrame, so this rule reaches the labels inside the card as well. That is
    // why the sheet of each label below repeats "border:none"; a label added without it would be
    // drawn in a box of its own.
    setStyleSheet(QStringLiteral("QFrame{background:white;border:1px solid %1;border-radius:10px;}").arg(LINE));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 9, 12, 9);
    lay->setSpacing(2);
    caption = new QLabel(q(fmt::mayusculas(s(label))), this);
    caption->setTextFormat(Qt::PlainText);
    caption->setStyleSheet(QStringLiteral("color:%1;font-size:8px;font-weight:900;border:none;").arg(accent));
    // The dash stands until _paint writes the first model's figure here. The note, by contrast,
    // starts with the constructor's text and is replaced only where _paint has something to say
    // about the period.
    value = new QLabel(QStringLiteral("—"), this);
    value->setTextFormat(Qt::PlainText);
    value->setStyleSheet(QStringLiteral("color:%1;font-size:20px;font-weight:900;border:none;").arg(INK));
    note = new QLabel(nota, this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;font-size:8px;border:none;").arg(MUTED));
    lay->addWidget(caption);
    lay->addWidget(value);
    lay->addWidget(note);
    setMinimumHeight(82);
}

// Leaves `box` open for the caller: the title and the optional subtitle go in first, and each
// section of the page appends its own widgets below them. An empty subtitle creates no label, so
// it takes no space.
Card::Card(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
    setStyleSheet(QStringLiteral("QFrame{background:white;border:1px solid %1;border-radius:11px;}").arg(LINE));
    box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    auto* t = new QLabel(title, this);
    t->setStyleSheet(QStringLiteral("color:%1;font-size:12px;font-weight:900;border:none;").arg(PURPLE_DARK));
    box->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, this);
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color:%1;font-size:9px;border:none;").arg(MUTED));
        box->addWidget(sub);
    }
}

// ---- Charts --------------------------------------------------------------------------------

Waterfall::Waterfall(QWidget* parent) : QWidget(parent) { setMinimumHeight(260); }

// Takes over the list and asks for a repaint; the geometry is worked out in paintEvent, since it
// depends on the widget's size at that moment. An empty list is a valid input and brings up the
// "Sin datos completos" message instead of bars.
void Waterfall::setData(std::vector<ItemCascada> d) {
    data = std::move(d);
    update();
}

void Waterfall::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (data.empty()) {
        p.setPen(color(MUTED));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Sin datos completos para construir la cascada"));
        return;
    }
    std::vector<double> valores;
    for (const auto& it : data) valores.push_back(it.valor);
    // The loop below relies on geometria_cascada giving one bar per value, in the same order, and
    // one connector for each bar after the first. With three items it reads bars 0 to 2, labels 0
    // to 2 and connectors 0 and 1.
    const auto g = geometria_cascada(valores, width(), height());
    for (std::size_t i = 0; i < g.barras.size(); ++i) {
        const auto& b = g.barras[i];
        if (i > 0) {
            const auto& c = g.conectores[i - 1];
            p.setPen(QPen(color("#B8AFC1"), 1));
            p.drawLine(c.x1, c.y, c.x2, c.y);
        }
        // The connector has just set a pen; without clearing it, the bar would be outlined in the
        // connector's colour.
        p.setPen(Qt::NoPen);
        p.setBrush(color(b.color == ColorBarra::morado ? PURPLE : b.color == ColorBarra::verde ? GREEN : RED));
        p.drawRoundedRect(qrect(b.barra), 6, 6);
        p.setPen(color(INK));
        p.setFont(fuente(8, true));
        // The amount comes from the geometry (`mostrado`) and not from the item's own `valor`, so
        // what a bar says is settled in the same place as where it stands.
        p.drawText(qrect(b.texto_importe), Qt::AlignCenter, dinero(b.mostrado));
        p.setPen(color(MUTED));
        p.setFont(fuente(7, false));
        p.drawText(qrect(b.texto_etiqueta), Qt::AlignHCenter | Qt::AlignTop, data[i].etiqueta);
    }
    // Drawn after the bars so that the zero line stays visible where a bar touches or crosses it.
    p.setPen(QPen(color("#DED6E5"), 1));
    p.drawLine(18, g.linea_cero, width() - 18, g.linea_cero);
}

EffectBars::EffectBars(QWidget* parent) : QWidget(parent) { setMinimumHeight(210); }

// Same arrangement as the waterfall: the rows are kept, the drawing follows later. _paint passes
// an empty list when the profit breakdown is not available, and the widget then explains why there
// are no bars.
void EffectBars::setData(std::vector<srv::Efecto> r) {
    rows = std::move(r);
    update();
}

void EffectBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (rows.empty()) {
        p.setPen(color(MUTED));
        p.drawText(
            rect(), Qt::AlignCenter,
            QStringLiteral("La descomposición se mostrará sólo cuando costo y cantidades cuadren con confianza"));
        return;
    }
    // Short names for the codes known here. A code that is not in the map is still drawn, under
    // the `etiqueta` that came with its row, so a new effect needs no change in this widget to
    // appear.
    static const std::map<std::string, const char*> labels{{"VOLUMEN", "Volumen"},
                                                           {"MEZCLA", "Mezcla"},
                                                           {"PRECIO", "Precio"},
                                                           {"COSTO", "Costo"},
                                                           {"PORTAFOLIO", "Portafolio"}};
    std::vector<double> importes;
    for (const auto& r : rows) importes.push_back(r.importe);
    // One geometry entry per row is expected, since g[i] is read for each index of `rows`. The
    // label, the bar and the amount of a row come from the same entry.
    const auto g = geometria_efectos(importes, width(), height());
    p.setFont(fuente(8, true));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto it = labels.find(rows[i].codigo);
        p.setPen(color(INK));
        p.drawText(qrect(g[i].etiqueta), Qt::AlignVCenter | Qt::AlignLeft,
                   it != labels.end() ? q(it->second) : q(rows[i].etiqueta));
        p.setPen(Qt::NoPen);
        // Zero counts as favourable and is painted green; just amounts below zero turn red.
        // _fill_table draws the line at the same place.
        p.setBrush(color(rows[i].importe >= 0 ? GREEN : RED));
        p.drawRoundedRect(qrect(g[i].barra), 5, 5);
        p.setPen(color(INK));
        p.drawText(qrect(g[i].importe), Qt::AlignVCenter | Qt::AlignRight, dinero(rows[i].importe));
    }
}

MetaProgress::MetaProgress(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(330);
    setMaximumWidth(430);
    setMinimumHeight(118);
}

// `a` is the sale measured against the goal `m`; `t` is given when that sale covers only part of
// the company's, and is then shown beside it. The text left by sinVentas has to be cleared here,
// or a later period without a goal would show the old "no sales" message.
void MetaProgress::setData(std::optional<double> a, std::optional<double> m, std::optional<double> t) {
    actual = a;
    meta = m;
    total = t;
    sin_ventas.clear();
    update();
}

// Clears the three figures so that no bar from an earlier model remains, and keeps the caller's
// text for the branch of paintEvent that has no geometry to draw.
void MetaProgress::sinVentas(const QString& texto) {
    actual.reset();
    meta.reset();
    total.reset();
    sin_ventas = texto;
    update();
}

void MetaProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    p.setPen(color(PURPLE_DARK));
    p.setFont(fuente(9, true));
    p.drawText(QRectF(0, 0, w, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AVANCE VS META"));
    // Having no geometry means having no bar: the reason shown is the text from sinVentas if there
    // is one, else the missing goal. The rest of the method reads *actual and *meta without
    // testing them, so it depends on geometria_meta returning a result solely when both are
    // present.
    const auto g = geometria_meta(actual, meta, w);
    if (!g) {
        p.setPen(color(MUTED));
        p.setFont(fuente(8, false));
        p.drawText(QRectF(0, 28, w, 50), Qt::AlignCenter | Qt::TextWordWrap,
                   sin_ventas.isEmpty() ? QStringLiteral("Sin meta disponible para este rango") : sin_ventas);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color("#EEE8F4"));
    p.drawRoundedRect(qrect(g->pista), 8, 8);
    p.setBrush(color(g->alcanzada ? GREEN : PURPLE));
    p.drawRoundedRect(qrect(g->relleno), 8, 8);
    // The mark goes on after the fill, so it stays visible on top of it.
    p.setPen(QPen(color(ORANGE), 1));
    p.drawLine(g->marca_x, 40, g->marca_x, 70);
    p.setPen(color(INK));
    p.setFont(fuente(12, true));
    p.drawText(QRectF(0, 72, w, 22), Qt::AlignLeft | Qt::AlignVCenter, q(fmt::fijo(g->pct, 1)) + "% de la meta");
    p.setPen(color(MUTED));
    p.setFont(fuente(8, false));
    // With a total of 120000, an `actual` of 80000 and a goal of 100000, the text names all three,
    // while the bar above was built from the 80000 and the 100000. Without a total, `actual` is
    // itself the sale shown.
    p.drawText(QRectF(0, 94, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               total ? QStringLiteral("Venta ") + dinero(*total) + QStringLiteral("  ·  venta con meta ") +
                           dinero(*actual) + QStringLiteral("  ·  Meta ") + dinero(*meta)
                     : QStringLiteral("Venta ") + dinero(*actual) + QStringLiteral("  ·  Meta ") + dinero(*meta));
}

// ---- Services ------------------------------------------------------------------------------

ServiciosPanorama ServiciosPanorama::predeterminadas() {
    // The working set of functions the screen uses when the caller has no others. Inside this body
    // the local `s` hides the helper s() that converts a QString, so the helper cannot be called
    // by its short name here.
    ServiciosPanorama s;
    s.analizar = [](const ParametrosPanorama& p) { return srv::analizar_panorama(p); };
    s.critico = [](QWidget* padre, const QString& titulo, const QString& texto) {
        caja(padre, QMessageBox::Critical, titulo, texto);
    };
    s.informacion = [](QWidget* padre, const QString& titulo, const QString& texto) {
        caja(padre, QMessageBox::Information, titulo, texto);
    };
    // Qt returns an empty path when the dialog is cancelled, and _export_pdf takes that as "do
    // nothing". A replacement has to keep this convention.
    s.ruta_pdf = [](QWidget* padre, const QString& propuesta) {
        return QFileDialog::getSaveFileName(padre, QStringLiteral("Exportar PANORAMA a PDF"), propuesta,
                                            QStringLiteral("PDF (*.pdf)"));
    };
    return s;
}

// ---- The view: construction ------------------------------------------------------------------

PantallaResultadosPanorama::PantallaResultadosPanorama(int empresa, QWidget* parent, ServiciosPanorama srvs)
    : VistaResultados(parent), empresa_id(empresa), servicios(std::move(srvs)) {
    // Each .arg() fills just the literal it is attached to, because the call binds tighter than
    // the plus sign. A piece with a %1 therefore needs its own .arg(), and moving a rule from one
    // piece to another can leave its placeholder unfilled. The rules for #primary and #secondary
    // find their buttons by object name.
    setStyleSheet(
        QStringLiteral("QWidget{background:%1;font-family:%2;}\n").arg(PAPER, familia_css()) +
        QStringLiteral(
            "QComboBox,QDateEdit{background:white;border:1px solid #D9CDE5;border-radius:6px;padding:6px "
            "8px;min-height:23px;}\n"
            // The list's current entry: else it takes the box's white under white text.
            "QComboBox::item{background:#FFFFFF;color:#241630;}QComboBox::item:selected{background:#EFE6F8;color:#241630;}\n") +
        QStringLiteral("QPushButton#primary{background:%1;color:white;border:none;border-radius:7px;font-weight:900;"
                       "padding:7px 15px;}\n")
            .arg(PURPLE) +
        QStringLiteral("QPushButton#secondary{background:white;color:%1;border:1px solid #D8C7E8;border-radius:7px;"
                       "font-weight:800;padding:6px 12px;}\n")
            .arg(PURPLE_DARK) +
        QStringLiteral("QPushButton#primary:disabled{background:#C9B6E0;color:#F6F2FA;}\n"
                       "QPushButton#secondary:disabled{background:#F7F5F9;color:#B2A7BD;border-color:#EAE3F0;}\n") +
        QStringLiteral("QHeaderView::section{background:#F3EDF8;color:#59367D;padding:5px;border:none;font-weight:800;"
                       "font-size:8px;}\n"
                       ".QTableView{background:white;alternate-background-color:#FCFAFD;gridline-color:#EEE7F3;"
                       "border:none;}\n"
                       ".QTableView::item{padding:3px;font-size:8px;}\n"
                       "QScrollArea{border:none;background:transparent;}\n"
                       // A plain vertical bar: the rule above makes the toolkit draw it unstyled.
                       "QScrollBar:vertical{background:#F5F1F8;width:10px;margin:1px;}\n"
                       "QScrollBar::handle:vertical{background:#B99CD1;min-height:30px;border-radius:4px;}\n"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area. This widget is
    // the whole page, not the visible part of it, which is what lets the PDF export capture
    // everything by grabbing it.
    content = new QWidget();
    root = new QVBoxLayout(content);
    root->setContentsMargins(18, 12, 18, 18);
    root->setSpacing(10);
    scroll->setWidget(content);
    lay->addWidget(scroll);
    cubierta_ = ui::kit::cubrir_sin_datos(scroll);
    // Stale data (an invalidation, or a request that overtook a read while
    // the view was hidden) waits for the next load: the page asks for it.
    lector_ = new ui::kit::RanuraLectura(this, ui::kit::Solapes::plegar, ui::kit::Vencimiento::a_peticion);
    lector_->configurar<ModeloPanorama>(
        [this] {
            // The filters are read when this outer function runs. The job it returns holds its own
            // copies of the parameters and of the analysis function, so running it touches neither
            // the widgets nor this object, and a filter changed meanwhile does not alter a read
            // already started.
            return std::function<ModeloPanorama()>(
                [p = _args(), analizar = servicios.analizar] { return analizar(p); });
        },
        [this](ModeloPanorama&& m) { _loaded(std::move(m)); }, [this](const QString& msg) { _failed(msg); });
    _build();
    // Both handlers use `refresh`, so the controls have to be built before a read can begin. While
    // a read runs the button is disabled and its text shows that work is going on.
    connect(lector_, &ui::kit::RanuraLectura::iniciada, this, [this] {
        refresh->setEnabled(false);
        refresh->setText(QStringLiteral("CARGANDO…"));
        emit lectura_iniciada();
    });
    connect(lector_, &ui::kit::RanuraLectura::terminada, this, [this] {
        if (!lector_->activa()) {  // else a folded reload already started
            refresh->setEnabled(true);
            refresh->setText(QStringLiteral("ACTUALIZAR"));
        }
        emit lectura_terminada();
    });
}

// The wait belongs in this body. The reader is a child object and would otherwise be deleted by
// the QWidget base destructor, by which time `modelo`, `servicios` and the other members of this
// class no longer exist.
PantallaResultadosPanorama::~PantallaResultadosPanorama() {
    // The read's worker must never be destroyed while it runs.
    lector_->esperar();
}

bool PantallaResultadosPanorama::lector_activo() const { return lector_->activa(); }

// Needs at least two headers, since the resize modes are set for columns 0 and 1 by index: the
// name takes the spare width and the amount just what it needs. The height limit makes a long list
// scroll inside its table instead of stretching the page.
QTableView* PantallaResultadosPanorama::_small_table(const QStringList& headers) {
    auto* t = ui::kit::vista_textos(headers);
    t->verticalHeader()->setVisible(false);
    t->setMaximumHeight(190);
    t->setAlternatingRowColors(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    return t;
}

namespace {

// Returns a label without a parent; the layout it is added to gives it one. Plain text keeps a
// name from the data from being read as markup. With an empty `estilo` the label keeps the look of
// the screen's own sheet.
QLabel* etiqueta(const QString& texto, const QString& estilo, bool ajuste = false) {
    auto* l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    if (!estilo.isEmpty()) l->setStyleSheet(estilo);
    l->setWordWrap(ajuste);
    return l;
}

// The suffix must begin with a semicolon, because it closes the colour declaration: "color:" plus
// the colour plus ";font-size:8px;…". Starting from a QString makes each plus a string
// concatenation instead of pointer arithmetic.
QString estilo(const char* color_, const char* sufijo) { return QStringLiteral("color:") + color_ + sufijo; }

const char* const SUF_STORY = ";font-size:10px;font-weight:700;border:none;background:#FAF7FC;padding:8px;";
const char* const SUF_NOTE = ";font-size:8px;border:none;";
const char* const SUF_CAPTION = ";font-size:8px;font-weight:900;border:none;";

}  // namespace

// Runs once, from the constructor, and adds the sections in the order they are seen. The pointers
// it stores are the ones _paint writes to, so each of them has to exist before the first read
// ends. The page shows dashes and placeholder texts until then.
void PantallaResultadosPanorama::_build() {
    // A. Header.
    auto* cab = new QHBoxLayout();
    auto* textos = new QVBoxLayout();
    textos->setSpacing(1);
    textos->addWidget(
        etiqueta(QStringLiteral("PANORAMA"), estilo(INK, ";font-size:22px;font-weight:900;border:none;")));
    textos->addWidget(
        etiqueta(QStringLiteral("Cómo está el negocio, por qué cambió y qué decisiones requieren atención."),
                 estilo(MUTED, ";font-size:9px;border:none;")));
    cab->addLayout(textos, 1);
    export_pdf = new QPushButton(QStringLiteral("EXPORTAR PDF"));
    export_pdf->setObjectName(QStringLiteral("secondary"));
    refresh = new QPushButton(QStringLiteral("ACTUALIZAR"));
    refresh->setObjectName(QStringLiteral("primary"));
    cab->addWidget(export_pdf);
    cab->addWidget(refresh);
    root->addLayout(cab);

    // B. Filter bar.
    auto* filtros = new QFrame();
    filtros->setStyleSheet(
        QStringLiteral("QFrame{background:white;border:1px solid %1;border-radius:10px;}").arg(LINE));
    auto* grid = new QGridLayout(filtros);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setSpacing(7);
    periodo = new QComboBox();
    vendedor = new QComboBox();
    desde = new QDateEdit();
    hasta = new QDateEdit();
    const std::pair<const char*, const char*> periodos[] = {{"Mes actual", "MES_ACTUAL"},
                                                            {"Mes del corte", "MES_CORTE"},
                                                            {"Mes anterior", "MES_ANTERIOR"},
                                                            {"Últimos 30 días", "ULTIMOS_30"},
                                                            {"Trimestre del corte", "TRIMESTRE_CORTE"},
                                                            {"Año a la fecha", "YTD"},
                                                            {"Personalizado", "PERSONALIZADO"}};
    // The visible text is for the user alone; the code stored as item data is what _args sends and
    // what _toggle_dates compares. A wording can change freely, a code cannot.
    for (const auto& [texto, codigo] : periodos) periodo->addItem(q(texto), q(codigo));
    // The data's own month first: an export of a past period holds no sale in
    // the clock's month.
    periodo->setCurrentIndex(periodo->findData(QStringLiteral("MES_CORTE")));
    vendedor->addItem(QStringLiteral("Toda la empresa"), QStringLiteral("TODOS"));
    for (auto* d : {desde, hasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    date_box = new QFrame();
    auto* fechas = new QHBoxLayout(date_box);
    fechas->setContentsMargins(0, 0, 0, 0);
    // Inside the filter frame its QFrame rule would box every label.
    const QString sin_borde = QStringLiteral("border:none;");
    date_box->setStyleSheet(QStringLiteral("QFrame{border:none;}"));
    fechas->addWidget(etiqueta(QStringLiteral("DESDE"), sin_borde));
    fechas->addWidget(desde);
    fechas->addWidget(etiqueta(QStringLiteral("HASTA"), sin_borde));
    fechas->addWidget(hasta);
    period_range = etiqueta(QStringLiteral("—"), estilo(PURPLE_DARK, ";font-size:9px;font-weight:700;border:none;"));
    grid->addWidget(etiqueta(QStringLiteral("PERIODO COMERCIAL"), sin_borde), 0, 0);
    grid->addWidget(etiqueta(QStringLiteral("VENDEDOR / ALCANCE"), sin_borde), 0, 1);
    grid->addWidget(periodo, 1, 0);
    grid->addWidget(vendedor, 1, 1);
    grid->addWidget(date_box, 2, 0, 1, 2);
    grid->addWidget(period_range, 3, 0, 1, 2);
    root->addWidget(filtros);
    // Connected after the combos received their entries and the default period, so that setting
    // them up does not call _filter_changed. The lambdas drop the index or date the signals carry,
    // because _args reads the controls afresh.
    connect(periodo, &QComboBox::currentIndexChanged, this, [this] { _filter_changed(); });
    connect(vendedor, &QComboBox::currentIndexChanged, this, [this] { _filter_changed(); });
    connect(desde, &QDateEdit::dateChanged, this, [this] { _filter_changed(); });
    connect(hasta, &QDateEdit::dateChanged, this, [this] { _filter_changed(); });
    // Called by hand because the default period was chosen before the connections existed. It
    // hides the date row, as the starting period is not PERSONALIZADO.
    _toggle_dates();

    // C. Confidence line.
    confidence = etiqueta(QStringLiteral("Cargando confianza del dato…"), {}, true);
    root->addWidget(confidence);

    // D. Headline.
    headline = new Card(QStringLiteral("TITULAR EJECUTIVO"),
                        QStringLiteral("Tres respuestas: qué pasó, por qué y qué requiere atención."));
    auto* fila_tit = new QHBoxLayout();
    fila_tit->setSpacing(18);
    auto* lineas = new QVBoxLayout();
    lineas->setSpacing(4);
    // _paint stops at the shorter of this list and the model's headline, so a fourth headline line
    // would not be shown unless this count grows too.
    for (int i = 0; i < 3; ++i) {
        auto* l = etiqueta(QStringLiteral("—"),
                           estilo(INK, ";font-size:11px;font-weight:800;border:none;padding:3px 4px;"), true);
        h_lines.push_back(l);
        lineas->addWidget(l);
    }
    fila_tit->addLayout(lineas, 1);
    meta_progress = new MetaProgress();
    fila_tit->addWidget(meta_progress, 0, Qt::AlignTop);
    headline->box->addLayout(fila_tit);
    root->addWidget(headline);

    // E. Indicators.
    auto* fila_kpi = new QHBoxLayout();
    fila_kpi->setSpacing(7);
    // The order is a contract with _paint, which addresses these cards by position: 0 sale, 1
    // profit, 2 margin, 3 change against the previous period, 4 whole goal, 5 proportional goal.
    // Inserting or moving an entry means renumbering there.
    const std::pair<const char*, const char*> indicadores[] = {
        {"Venta neta", "Periodo seleccionado"}, {"Utilidad bruta", "Resultado económico"},
        {"Margen", "Rentabilidad sobre venta"}, {"Vs periodo anterior", "Fechas equivalentes"},
        {"Vs meta total", "Meta mensual"},      {"Vs meta proporcional", "Para mes incompleto"}};
    for (const auto& [label, note] : indicadores) {
        auto* m = new Metric(q(label), q(note));
        kpis.push_back(m);
        fila_kpi->addWidget(m, 1);
    }
    root->addLayout(fila_kpi);

    // F. Income.
    auto* ingreso = new Card(QStringLiteral("SALUD DEL INGRESO"),
                             QStringLiteral("¿Estoy perdiendo clientes o sólo se movieron las compras? La cascada "
                                            "cuadra con la variación total del negocio."));
    income_story = etiqueta(QStringLiteral("—"), estilo(INK, SUF_STORY), true);
    ingreso->box->addWidget(income_story);
    waterfall = new Waterfall();
    ingreso->box->addWidget(waterfall);
    auto* fila_ret = new QHBoxLayout();
    ret_gross = new Metric(QStringLiteral("Retención bruta 3M"), QStringLiteral("Cohorte base sin expansión"), GREEN);
    ret_net = new Metric(QStringLiteral("Retención neta 3M"), QStringLiteral("Cohorte base con expansión"), GREEN);
    concentration = new Metric(QStringLiteral("Concentración de la caída"),
                               QStringLiteral("Cuentas para explicar 50% de la presión"), ORANGE);
    // The stretch factor of 1 gives the three cards the same share of the row, whatever the length
    // of their notes.
    for (auto* m : {ret_gross, ret_net, concentration}) fila_ret->addWidget(m, 1);
    ingreso->box->addLayout(fila_ret);
    ret_note = etiqueta(QStringLiteral("—"), estilo(MUTED, SUF_NOTE), true);
    ingreso->box->addWidget(ret_note);
    root->addWidget(ingreso);

    // G. Profit.
    auto* utilidad = new Card(QStringLiteral("CALIDAD DE LA UTILIDAD"),
                              QStringLiteral("¿El problema viene de volumen, mezcla, precio, costo o portafolio? El "
                                             "puente sólo se publica cuando cuadra."));
    profit_story = etiqueta(QStringLiteral("—"), estilo(INK, SUF_STORY), true);
    utilidad->box->addWidget(profit_story);
    effect = new EffectBars();
    utilidad->box->addWidget(effect);
    effect_help = etiqueta(
        QStringLiteral("Volumen = vender más o menos · Mezcla = cambiar la combinación de productos · Precio = cambio "
                       "del precio efectivo · Costo = cambio del costo unitario · Portafolio = productos nuevos o que "
                       "dejaron de venderse."),
        estilo(MUTED, SUF_NOTE), true);
    utilidad->box->addWidget(effect_help);
    root->addWidget(utilidad);

    // H. Movement.
    auto* mov = new Card(QStringLiteral("DÓNDE SE MUEVE EL NEGOCIO"),
                         QStringLiteral("Los principales clientes, productos y vendedores que explican el deterioro o "
                                        "crecimiento; no es un ranking de castigo."));
    move_story = etiqueta(QStringLiteral("—"), estilo(INK, SUF_STORY), true);
    mov->box->addWidget(move_story);
    auto* tablas = new QGridLayout();
    tablas->setSpacing(8);
    client_table = _small_table({QStringLiteral("Cliente"), QStringLiteral("Cambio")});
    product_table = _small_table({QStringLiteral("Producto"), QStringLiteral("Cambio")});
    seller_table = _small_table({QStringLiteral("Vendedor"), QStringLiteral("Cambio")});
    // Each caption is paired with its table so that the loop can build the three columns alike.
    // The table pointers stay in members because _paint refills these same views for each model.
    const std::pair<const char*, QTableView*> cols[] = {{"CUENTAS CON MAYOR PRESIÓN", client_table},
                                                        {"PRODUCTOS CON MAYOR PRESIÓN", product_table},
                                                        {"VENDEDORES CON MAYOR VARIACIÓN", seller_table}};
    for (int c = 0; c < 3; ++c) {
        auto* col = new QVBoxLayout();
        col->addWidget(etiqueta(q(cols[c].first), estilo(PURPLE_DARK, SUF_CAPTION)));
        col->addWidget(cols[c].second);
        tablas->addLayout(col, 0, c);
    }
    mov->box->addLayout(tablas);
    root->addWidget(mov);

    // I. Decisions.
    auto* dec = new Card(QStringLiteral("DECISIONES QUE REQUIEREN ATENCIÓN"),
                         QStringLiteral("Máximo cinco decisiones, ordenadas por impacto económico. Abre cada una para "
                                        "ver qué cuentas o productos la explican."));
    decisions_story = etiqueta(QStringLiteral("—"), estilo(INK, SUF_STORY), true);
    dec->box->addWidget(decisions_story);
    // A layout of its own, apart from the story above it, so that _paint_decisions can empty it
    // completely without removing the card's title or text.
    decisions_box = new QVBoxLayout();
    decisions_box->setSpacing(6);
    dec->box->addLayout(decisions_box);
    root->addWidget(dec);

    // Takes up spare height at the bottom, so that a tall window does not spread the sections
    // apart.
    root->addStretch(1);

    connect(export_pdf, &QPushButton::clicked, this, [this] { _export_pdf(); });
    connect(refresh, &QPushButton::clicked, this, [this] { cargar(true); });
}

// ---- Loading ---------------------------------------------------------------------------------

ParametrosPanorama PantallaResultadosPanorama::_args() const {
    ParametrosPanorama p;
    p.empresa_id = empresa_id;
    // A combo without a current entry gives an empty string, which becomes the same default the
    // combo starts with: the whole company here, the month of the cut below.
    const QString ven = vendedor->currentData().toString();
    p.vendedor = ven.isEmpty() ? std::string("TODOS") : s(ven);
    const QString cod = periodo->currentData().toString();
    p.periodo_codigo = cod.isEmpty() ? std::string("MES_CORTE") : s(cod);
    // The two dates travel solely with the custom period, as year-month-day text: the fifth of
    // March 2027 goes out as "2027-03-05", whatever the format on screen. For the other codes they
    // stay unset and the analysis works the range out from the code.
    if (cod == QStringLiteral("PERSONALIZADO")) {
        p.periodo_inicio = Valor{s(desde->date().toString(QStringLiteral("yyyy-MM-dd")))};
        p.periodo_fin = Valor{s(hasta->date().toString(QStringLiteral("yyyy-MM-dd")))};
    }
    return p;
}

void PantallaResultadosPanorama::cargar(bool force) {
    // Forced: a read now, or one more after the running one. Otherwise only
    // when no read runs and the model shown is not current.
    if (force) lector_->solicitar();
    else lector_->solicitar_si_hace_falta();
}

// Starts nothing by itself: the reader was created with Vencimiento::a_peticion, so the model
// stays on screen, marked as out of date, until a later cargar() finds it so and asks for a read.
void PantallaResultadosPanorama::invalidar() { lector_->vencer(); }

// The date row follows the period even while a model is being filled in. Past the guard, the
// change comes from the user and may need new data; without the guard, the dates written by
// _fill_catalogs would ask for another read of what has just been loaded.
void PantallaResultadosPanorama::_filter_changed() {
    _toggle_dates();
    if (_llenando) return;
    // Before the first model only the date row follows; during a read the
    // running one no longer matches the filters, and one more follows it.
    if (tiene_modelo || lector_->activa()) lector_->solicitar();
}

void PantallaResultadosPanorama::_toggle_dates() {
    date_box->setVisible(periodo->currentData().toString() == QStringLiteral("PERSONALIZADO"));
}

void PantallaResultadosPanorama::_loaded(ModeloPanorama m) {
    // Filling the seller and the dates from the model is no filter change.
    _llenando = true;
    // Lowers the flag on every way out, including an exception: fecha_de_partes throws on a
    // malformed date. If the flag stayed raised, _filter_changed would return early from then on
    // and the filters would stop asking for data.
    struct Fin {
        bool& llenando;
        ~Fin() { llenando = false; }
    } fin{_llenando};
    // The model has to be in place first, because the two calls below take no argument and read it
    // from the member. The catalogues go before the painting, and both run while _llenando is
    // raised.
    modelo = std::move(m);
    tiene_modelo = true;
    cubierta_->sin_ventas(modelo.sin_ventas);
    _fill_catalogs();
    _paint();
}

// Leaves `modelo` and tiene_modelo as they were, so the figures of the last good read stay on the
// page behind the message.
void PantallaResultadosPanorama::_failed(const QString& msg) {
    // The read is over when its failure is told: the button says so before the box opens.
    refresh->setEnabled(true);
    // With a modal box, the next line does not return until the user closes it, so a text set
    // after it would keep saying that the page is loading.
    refresh->setText(QStringLiteral("ACTUALIZAR"));
    servicios.critico(this, QStringLiteral("PANORAMA"), msg);
}

namespace {

// Splits at the hyphens and demands exactly three whole numbers: "2027-05-01" gives 2027, 5 and 1.
// The list starts with one empty part, so an empty text counts as one part and is rejected, and a
// leading hyphen adds a fourth and is rejected too. Failures throw ErrorValor with the offending
// text.
QDate fecha_de_partes(const std::string& texto) {
    std::vector<std::string> partes{""};
    for (char c : texto) {
        if (c == '-') partes.emplace_back();
        else partes.back().push_back(c);
    }
    if (partes.size() != 3) throw fmt::ErrorValor("Fecha no válida: " + texto);
    int n[3];
    for (int i = 0; i < 3; ++i) {
        const auto v = fmt::entero_desde_texto(partes[i]);
        // The range test comes before the cast to int below, so a huge number is refused instead
        // of being cut down to one that might look like a valid year, month or day.
        if (!v || *v < -100000 || *v > 100000) throw fmt::ErrorValor("Fecha no válida: " + texto);
        n[i] = static_cast<int>(*v);
    }
    const QDate d(n[0], n[1], n[2]);
    // Catches numbers that are fine one by one but form no day of the calendar, such as
    // 2027-02-30.
    if (!d.isValid()) throw fmt::ErrorValor("Fecha no válida: " + texto);
    return d;
}

}  // namespace

void PantallaResultadosPanorama::_fill_catalogs() {
    // Read before the list is cleared, because clearing it drops the current entry and the user's
    // choice with it.
    QString recordado = vendedor->currentData().toString();
    if (recordado.isEmpty()) recordado = QStringLiteral("TODOS");
    {
        // Clearing and refilling moves the current index several times. The blocker keeps the
        // combo silent during those intermediate states; its scope ends with the braces, before
        // the dates are set.
        const QSignalBlocker bloqueo(vendedor);
        vendedor->clear();
        vendedor->addItem(QStringLiteral("Toda la empresa"), QStringLiteral("TODOS"));
        for (const auto& v : modelo.catalogos.vendedores) vendedor->addItem(q(v), q(v));
        // Looks the seller up by stored data, not by position, since the new list may be longer or
        // in another order. A seller who is no longer listed gives -1, and the selection falls
        // back to entry 0, the whole company.
        const int i = vendedor->findData(recordado);
        vendedor->setCurrentIndex(i >= 0 ? i : 0);
    }
    // Writes the range actually analysed into the editors even while they are hidden, so choosing
    // PERSONALIZADO later starts from the period on screen. A missing or empty date leaves its
    // editor as it was.
    if (modelo.periodo.inicio && !modelo.periodo.inicio->empty())
        desde->setDate(fecha_de_partes(*modelo.periodo.inicio));
    if (modelo.periodo.fin && !modelo.periodo.fin->empty()) hasta->setDate(fecha_de_partes(*modelo.periodo.fin));
}

// ---- Painting ------------------------------------------------------------------------------

void PantallaResultadosPanorama::_paint() {
    // These are references into the stored model, not copies. The method only reads them and
    // rewrites the widgets; it asks for no data.
    const auto& per = modelo.periodo;
    const auto& sit = modelo.situacion;
    const auto& meta = modelo.meta;
    const auto& conf = modelo.confianza;
    const QString rango = q(_range(valor(per.inicio), valor(per.fin)));
    // A period that runs past the day its loaded sales reach says so; one
    // compared in part is compared to that day, its sale named by the span it
    // holds (a closed month is compared whole).
    const bool corto =
        per.ventas_hasta && per.fin && per.inicio && *per.ventas_hasta < *per.fin && *per.ventas_hasta >= *per.inicio;
    // The dates are compared as year-month-day text, which sorts like the calendar. For a period
    // from 2027-05-01 to 2027-05-31 with sales up to 2027-05-18, `corto` is true, and a partial
    // comparison names the sale by the range from the 1st to the 18th. If the comparison is not
    // partial, the full range is kept.
    const QString rango_ventas =
        corto && per.comparacion_parcial ? q(_range(valor(per.inicio), valor(per.ventas_hasta))) : rango;
    // A period with no sale loaded is compared with nothing: every card says so.
    const QString sin_ventas_periodo = q(std::string(srv::TEXTO_PERIODO_SIN_VENTAS));
    // This one string is used below wherever the previous period is named, so a period without
    // sales replaces the range in all those places at once and no card can mention dates that were
    // not compared.
    const QString rango_ant =
        modelo.periodo_sin_ventas ? sin_ventas_periodo : q(_range(valor(per.anterior_inicio), valor(per.anterior_fin)));
    const bool parcial = per.comparacion_parcial;

    // Period line.
    period_range->setText(
        QStringLiteral("Periodo: ") + rango +
        (corto ? QStringLiteral(" (ventas hasta ") + q(_date(valor(per.ventas_hasta))) + ")" : QString()) +
        QStringLiteral("  ·  comparación: ") + rango_ant +
        (parcial ? QStringLiteral("  ·  COMPARACIÓN PARCIAL") : QString()));

    // Confidence badge.
    const QString estado = conf.estado.empty() ? QStringLiteral("PARCIAL") : q(conf.estado);
    const bool confiable = estado == QStringLiteral("CONFIABLE");
    // Green is reserved for the exact state CONFIABLE. Any other state gets orange, and so does an
    // empty one, which has already been turned into PARCIAL above.
    const QString fondo = confiable ? GREEN_SOFT : ORANGE_SOFT;
    const QString frente = confiable ? GREEN : ORANGE;
    confidence->setStyleSheet(QStringLiteral("background:") + fondo + QStringLiteral(";border:1px solid ") +
                              ui::color_translucido(frente + QStringLiteral("55")) +
                              QStringLiteral(";border-radius:8px;color:") + frente +
                              QStringLiteral(";font-size:9px;font-weight:800;padding:7px 10px;"));
    // On current data, how old the data is, as RESUMEN and OBJETIVOS say it.
    confidence->setText(estado + QStringLiteral(" · Datos al ") + q(_date(valor(conf.ultimo_dato))) +
                        q(core::servicios::calendario_datos::texto_antiguedad(conf.dias_desde_corte)) +
                        QStringLiteral(" · ") + q(conf.mensaje));

    // Headline.
    for (std::size_t i = 0; i < h_lines.size() && i < modelo.titular.size(); ++i)
        h_lines[i]->setText(q(modelo.titular[i]));

    // Goal bar.
    // The goal against its holders' sale while only some sellers hold one, the company's beside it.
    // A period with no sale loaded has no advance against its goal.
    if (modelo.periodo_sin_ventas)
        meta_progress->sinVentas(sin_ventas_periodo + QStringLiteral(": sin avance que medir contra la meta"));
    else
        meta_progress->setData(meta.venta_comparada.value_or(sit.agregado.venta),
                               meta.disponible ? meta.meta_total : std::nullopt,
                               meta.venta_con_meta ? std::optional<double>(sit.agregado.venta) : std::nullopt);

    // Stories.
    const auto o_raya = [](const std::string& t) { return t.empty() ? QStringLiteral("—") : q(t); };
    // An empty story becomes a dash, so the box keeps its place and no text from the previous
    // model survives.
    income_story->setText(o_raya(modelo.historias.ingreso));
    move_story->setText(o_raya(modelo.historias.movimiento));
    decisions_story->setText(o_raya(modelo.historias.decisiones));

    // Indicators.
    kpis[0]->value->setText(modelo.periodo_sin_ventas ? QStringLiteral("—") : dinero(Valor{sit.agregado.venta}));
    // The note names the span the sale really covers, which may end before the period does;
    // without sales it names the full period and says that nothing was sold.
    kpis[0]->note->setText(modelo.periodo_sin_ventas ? rango + QStringLiteral(" · ") + sin_ventas_periodo
                                                     : rango_ventas);
    kpis[1]->value->setText(modelo.periodo_sin_ventas ? QStringLiteral("—") : dinero(valor(sit.agregado.utilidad)));
    kpis[1]->note->setText(modelo.periodo_sin_ventas       ? sin_ventas_periodo
                           : sit.agregado.costos_completos ? QStringLiteral("Costos completos")
                                                           : QStringLiteral("No se publica si faltan costos"));
    kpis[2]->value->setText(q(_margin(valor(sit.agregado.margen))));
    // Just the plus sign has to be added, as a negative number brings its own: 1.2 reads "+1.2 pp
    // vs" and the previous range, -0.8 reads "-0.8 pp vs" and the range, and zero carries no sign.
    // Without a change to show, the range stands alone.
    kpis[2]->note->setText(sit.cambio_margen_pp
                               ? q((*sit.cambio_margen_pp > 0 ? "+" : "") + fmt::fijo(*sit.cambio_margen_pp, 1)) +
                                     QStringLiteral(" pp vs ") + rango_ant
                               : rango_ant);
    kpis[3]->value->setText(q(_pct(valor(sit.cambio_venta_pct))));
    kpis[3]->note->setText(rango_ant);
    kpis[4]->value->setText(meta.disponible && meta.avance_total_pct && !modelo.periodo_sin_ventas
                                ? un_decimal(*meta.avance_total_pct)
                                : QStringLiteral("—"));
    // The order of the tests decides the message. A missing goal comes first, because the later
    // branches print its amount; then a period without sales; then the case in which part of the
    // sellers hold a goal, where the sale that counts towards it is added.
    kpis[4]->note->setText(
        !meta.disponible            ? QStringLiteral("Sin meta mensual")
        : modelo.periodo_sin_ventas ? dinero(valor(meta.meta_total)) + QStringLiteral(" · ") + sin_ventas_periodo
        : meta.venta_con_meta
            ? dinero(valor(meta.meta_total)) + QStringLiteral(" · venta con meta ") + dinero(valor(meta.venta_con_meta))
            : dinero(valor(meta.meta_total)));
    // The proportional goal makes sense for a month still under way, so it takes three things: a
    // goal, a partial comparison and some sale. In a closed month the card shows a dash and its
    // note says why.
    const bool proporcional = meta.disponible && parcial && !modelo.periodo_sin_ventas;
    kpis[5]->value->setText(proporcional && meta.avance_proporcional_pct ? un_decimal(*meta.avance_proporcional_pct)
                                                                         : QStringLiteral("—"));
    kpis[5]->note->setText(proporcional                ? dinero(valor(meta.meta_proporcional))
                           : modelo.periodo_sin_ventas ? sin_ventas_periodo
                                                       : QStringLiteral("Sólo aplica a mes incompleto"));

    // Waterfall. OTROS (clients with no positive sale in either range) is
    // drawn last among the categories, so that the steps reach the last bar.
    std::map<std::string, double> por_codigo;
    // Indexed by code so that the bars follow the fixed order below and not the order in which the
    // model lists its categories. A code that is absent from that list is not drawn.
    for (const auto& c : modelo.drivers.categorias) por_codigo[c.codigo] = c.importe;
    std::vector<ItemCascada> items;
    // The first bar is the previous sale, or zero when there is none, and the last is the current
    // one; the categories are the steps between them. For example 1000, then -200 and +50, then
    // 850: the steps add up exactly to the difference.
    items.push_back({rango_ant, sit.anterior ? sit.anterior->venta : 0.0});
    const std::pair<const char*, const char*> categorias[] = {{"DEJARON_COMPRAR", "Dejaron de comprar"},
                                                              {"COMPRARON_MENOS", "Compraron menos"},
                                                              {"COMPRARON_MAS", "Compraron más"},
                                                              {"VOLVIERON", "Regresaron"},
                                                              {"CLIENTES_NUEVOS", "Nuevos"},
                                                              {"NO_ATRIBUIBLE", "No atribuible"},
                                                              {"OTROS", "Otros"}};
    for (const auto& [codigo, etiqueta_] : categorias) {
        const auto it = por_codigo.find(codigo);
        const double importe = it == por_codigo.end() ? 0.0 : it->second;
        // Drops steps of half a cent or less, which would be a bar with no height and an amount of
        // zero. The absolute value matters: -200 has to pass just as +50 does, while 0.004 and
        // -0.004 are left out.
        if (std::fabs(importe) > 0.005) items.push_back({q(etiqueta_), importe});
    }
    items.push_back({rango_ventas, sit.agregado.venta});
    // When the breakdown is not available the whole list is withheld, the two sales included, and
    // the chart shows its own message. Two end bars without the steps between them would look like
    // a finished cascade.
    waterfall->setData(modelo.drivers.disponible ? items : std::vector<ItemCascada>{});

    // Retention.
    const auto& ret = modelo.retencion;
    ret_gross->value->setText(ret.disponible ? un_decimal(ret.grr_pct) : QStringLiteral("—"));
    ret_net->value->setText(ret.disponible ? un_decimal(ret.nrr_pct) : QStringLiteral("—"));
    if (ret.disponible) {
        // The two cards name different spans: gross retention gives the size of the base cohort
        // and its window, net retention the current window it is measured against.
        ret_gross->note->setText(q(fmt::miles_entero(ret.clientes_base)) + QStringLiteral(" clientes base · ") +
                                 q(_range(Valor{ret.inicio_base}, Valor{ret.fin_base})));
        ret_net->note->setText(QStringLiteral("Ventana actual ") +
                               q(_range(Valor{ret.inicio_actual}, Valor{ret.fin_actual})));
    } else if (modelo.periodo_sin_ventas) {
        ret_gross->note->setText(sin_ventas_periodo);
        ret_net->note->setText(sin_ventas_periodo);
    }

    // Concentration.
    const auto& con = modelo.concentracion;
    if (con.disponible) {
        concentration->value->setText(QString::fromStdString(std::to_string(con.clientes_50)) +
                                      QStringLiteral(" cuentas"));
        concentration->note->setText(dinero(con.importe_50) + QStringLiteral(" explican ~50% de la presión"));
    } else {
        concentration->value->setText(QStringLiteral("—"));
        concentration->note->setText(modelo.periodo_sin_ventas ? sin_ventas_periodo
                                                               : QStringLiteral("Sin caída identificada"));
    }

    // Retention note.
    const auto& mensual = modelo.retencion_mensual;
    QString detalle_mensual;
    if (mensual.disponible) {
        detalle_mensual = QStringLiteral(" · Detalle mensual: GRR ") + q(fmt::fijo(mensual.grr_pct, 1)) +
                          QStringLiteral("%, NRR ") + q(fmt::fijo(mensual.nrr_pct, 1)) + QStringLiteral("%.");
    }
    // Joins up to three parts: the service's note, the monthly detail and the warning about an
    // unfinished period. The last two carry their own leading separator and are empty when they do
    // not apply, so no loose dot is left at the end.
    ret_note->setText(q(ret.nota.value_or("")) + detalle_mensual +
                      (ret.estado == "PARCIAL"
                           ? QStringLiteral(" · Lectura parcial porque el periodo aún no está completo.")
                           : QString()));

    // Profit.
    const auto& util = modelo.utilidad;
    effect->setData(util.disponible ? util.efectos : std::vector<srv::Efecto>{});
    // The first text available wins: the story, then the note that came with the profit result,
    // then a fixed sentence. The box is therefore never blank, even when the bars above have
    // nothing to draw.
    profit_story->setText(!modelo.historias.utilidad.empty() ? q(modelo.historias.utilidad)
                          : !util.nota.empty()
                              ? q(util.nota)
                              : QStringLiteral("La descomposición no se publica hasta contar con datos "
                                               "suficientemente confiables."));

    // Top tables.
    std::vector<FilaTabla> clientes;
    // Takes the first five in the order the model gives them; nothing is sorted here.
    for (std::size_t i = 0; i < con.top.size() && i < 5; ++i)
        clientes.push_back({q(con.top[i].cliente), con.top[i].cambio});
    _fill_table(client_table, clientes);
    // Reduces a variation row to the name and the change that the small tables show. Products and
    // sellers share it; the clients come in another type and are converted in the loop above.
    const auto filas = [](const std::vector<srv::FilaVariacion>& v) {
        std::vector<FilaTabla> r;
        for (const auto& f : v) r.push_back({q(f.nombre), f.cambio});
        return r;
    };
    _fill_table(product_table, filas(modelo.dimensiones.productos.bajas));
    const auto& vend = modelo.dimensiones.vendedores;
    // Shows the sellers who fell and, if none did, those who grew. This is why the caption speaks
    // of variation and not of pressure, and why the colour is chosen row by row from the sign.
    _fill_table(seller_table, filas(vend.bajas.empty() ? vend.altas : vend.bajas));

    // Decision cards, last.
    _paint_decisions(modelo.decisiones);
}

// Replaces the whole content of the table, so rows of an earlier model do not linger and an empty
// list leaves it empty. The view must be one made by vista_textos, as those of _small_table are,
// because modelo_de looks up the text model behind it.
void PantallaResultadosPanorama::_fill_table(QTableView* t, const std::vector<FilaTabla>& rows) {
    std::vector<ui::kit::FilaTextos> filas;
    filas.reserve(rows.size());
    for (const auto& r : rows)
        filas.push_back({{r.nombre.isEmpty() ? QStringLiteral("—") : r.nombre},
                         {dinero(r.cambio), color(r.cambio >= 0 ? GREEN : RED)}});
    ui::kit::fijar_textos(*ui::kit::modelo_de(t), std::move(filas));
}

void PantallaResultadosPanorama::_paint_decisions(const std::vector<srv::Decision>& rows) {
    while (decisions_box->count() > 0) {
        QLayoutItem* item = decisions_box->takeAt(0);
        // Taking an item out of a layout does not remove its widget from the page. deleteLater
        // waits for the event loop, so the old card is hidden at once; otherwise it could still be
        // painted among the new ones. The layout item now belongs to this loop and is deleted
        // separately.
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (rows.empty()) {
        // The decisions story above already says that there is none.
        auto* vacio = new QLabel(QStringLiteral("Sin decisiones para abrir en este periodo."));
        vacio->setStyleSheet(QStringLiteral("color:%1;font-size:9px;border:none;padding:8px;").arg(MUTED));
        decisions_box->addWidget(vacio);
        return;
    }
    int n = 1;
    for (const auto& r : rows) {
        auto* card = new QFrame();
        card->setStyleSheet(
            QStringLiteral("QFrame{background:#FAF7FC;border:1px solid %1;border-radius:8px;}").arg(LINE));
        auto* lay = new QVBoxLayout(card);
        lay->setContentsMargins(10, 7, 10, 7);
        lay->setSpacing(5);
        // The decision and its evidence share one label, parted by a line break, and the counter
        // numbers the cards from 1 in the order received. Both texts may hold names from the data,
        // hence the plain text format below.
        auto* texto = new QLabel(QString::number(n++) + QStringLiteral(". ") + q(r.decision) + QStringLiteral("\n") +
                                 q(r.evidencia));
        texto->setTextFormat(Qt::PlainText);
        texto->setWordWrap(true);
        texto->setStyleSheet(QStringLiteral("color:%1;font-size:9px;font-weight:700;border:none;").arg(INK));
        auto* cab = new QHBoxLayout();
        cab->addWidget(texto, 1);
        // The panel is built with its card, not on the first click, so opening it needs no new
        // data. It is hidden explicitly before it joins the layout; otherwise it would appear
        // together with the card.
        QFrame* detalle = _decision_detail_widget(r);
        detalle->hide();
        const QString cerrado = r.boton.empty() ? QStringLiteral("VER DETALLE") : q(r.boton);
        auto* boton = new QPushButton(cerrado);
        boton->setObjectName(QStringLiteral("secondary"));
        boton->setProperty("closedText", cerrado);
        // Uses isHidden and not isVisible, because a widget inside a hidden page is not visible
        // even when its panel is open. First click: hidden, so it is shown and the button offers
        // to hide it; second click: the stored closed text returns. The button is the connection's
        // context, so the connection ends with it, and it shares a card with the panel.
        connect(boton, &QPushButton::clicked, boton, [detalle, boton] {
            detalle->setVisible(detalle->isHidden());
            const bool abierto = !detalle->isHidden();
            const QString c = boton->property("closedText").toString();
            boton->setText(abierto       ? QStringLiteral("OCULTAR DETALLE")
                           : c.isEmpty() ? QStringLiteral("VER DETALLE")
                                         : c);
        });
        cab->addWidget(boton);
        lay->addLayout(cab);
        lay->addWidget(detalle);
        decisions_box->addWidget(card);
    }
}

QFrame* PantallaResultadosPanorama::_decision_detail_widget(const srv::Decision& row) {
    auto* panel = new QFrame();
    panel->setStyleSheet(QStringLiteral("QFrame{background:white;border:none;border-radius:6px;}"));
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(4, 4, 4, 4);
    // Three kinds of decision have rows to show. CLIENTES and RETENCION get four columns under
    // different headings, RENTABILIDAD gets two, and any other kind falls to the sentence that
    // points at the goal.
    const bool clientes = row.tipo == "CLIENTES", retencion = row.tipo == "RETENCION";
    if (clientes || retencion || row.tipo == "RENTABILIDAD") {
        const QStringList cabeceras = retencion ? QStringList{"Cliente", "3M base", "3M actual", "Cambio"}
                                      : clientes
                                          ? QStringList{"Cliente", "Periodo anterior", "Periodo actual", "Cambio"}
                                          : QStringList{"Producto", "Cambio de utilidad"};
        const int n = static_cast<int>(row.detalle.size());
        std::vector<ui::kit::FilaTextos> filas;
        filas.reserve(row.detalle.size());
        for (const auto& d : row.detalle) {
            ui::kit::FilaTextos f{{d.nombre.empty() ? QStringLiteral("—") : q(d.nombre)}};
            // Keeps the cells of a row in step with the headings: name, before, now and change for
            // four columns, name and change for two. Adding a heading above calls for a matching
            // cell here.
            if (cabeceras.size() == 4) {
                f.push_back({q(_money(valor(d.anterior)))});
                f.push_back({q(_money(valor(d.actual)))});
            }
            f.push_back({dinero(d.cambio)});
            filas.push_back(std::move(f));
        }
        auto* t = ui::kit::vista_textos(cabeceras);
        ui::kit::fijar_textos(*ui::kit::modelo_de(t), std::move(filas));
        t->verticalHeader()->setVisible(false);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setAlternatingRowColors(true);
        t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < cabeceras.size(); ++c)
            t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        // The height grows with the rows between two limits. No rows still reserve one: 38 + 28 =
        // 66. Three rows give 38 + 84 = 122. Seven would need 234 and are held at 220, after which
        // the table scrolls.
        t->setMinimumHeight(std::min(220, 38 + 28 * std::max(1, n)));
        t->setMaximumHeight(240);
        lay->addWidget(t);
    } else {
        auto* nota = new QLabel(
            QStringLiteral("La decisión se explica por la brecha contra la meta mostrada en el Titular Ejecutivo."));
        nota->setWordWrap(true);
        nota->setStyleSheet(QStringLiteral("color:%1;font-size:9px;border:none;padding:6px;").arg(MUTED));
        lay->addWidget(nota);
    }
    return panel;
}

// ---- PDF -------------------------------------------------------------------------------------

QString PantallaResultadosPanorama::_pdf_propuesto() const {
    // Built from the last day of the period shown: a period ending on 2027-05-31 puts that date
    // before ".pdf". Before the first model, or without an end date, the word "resultado" takes
    // its place. The proposal points to the user's home folder.
    const auto& fin = modelo.periodo.fin;
    const QString nombre = QStringLiteral("DORVA_PANORAMA_") +
                           (tiene_modelo && fin && !fin->empty() ? q(*fin) : QStringLiteral("resultado")) +
                           QStringLiteral(".pdf");
    return QDir(QDir::homePath()).filePath(nombre);
}

// Deals just with asking for the path; the writing is in _export_pdf_a, which can be called with a
// path and no dialog. An empty path means the user cancelled, and it ends here without a message.
void PantallaResultadosPanorama::_export_pdf() {
    const QString ruta = servicios.ruta_pdf(this, _pdf_propuesto());
    if (ruta.isEmpty()) return;
    _export_pdf_a(ruta);
}

bool PantallaResultadosPanorama::_export_pdf_a(QString ruta) {
    // The path is taken by value because it may be extended here. The test ignores case, so
    // "informe.PDF" stays as it is, while "informe.txt" becomes "informe.txt.pdf". The final
    // message shows the path actually used.
    if (!ruta.toLower().endsWith(QStringLiteral(".pdf"))) ruta += QStringLiteral(".pdf");
    try {
        // Captures the page as it stands, including what is scrolled out of sight. Decision panels
        // that are open appear in the PDF and closed ones do not. A capture without width or
        // height is turned into an error before any document is created.
        const QPixmap captura = content->grab();
        if (captura.width() <= 0 || captura.height() <= 0)
            throw fmt::ErrorEjecucion("La vista no tiene tamaño para capturar.");
        // At the page's width, across as many pages as the view needs.
        ui::kit::DocumentoPdf pdf(ruta, QPageSize(QPageSize::A4), QPageLayout::Landscape, 150);
        ui::kit::pintar_por_paginas(pdf, captura, QRectF(pdf.area()));
        // Finishing stays inside the try block, so an exception thrown while the file is being
        // completed is reported as a failed export and the success message below is not reached.
        pdf.terminar();
    } catch (const std::exception& e) {
        servicios.critico(this, QStringLiteral("PANORAMA"),
                          QStringLiteral("No se pudo exportar PDF:\n") + ui::kit::explicar_error(e));
        return false;
    }
    servicios.informacion(this, QStringLiteral("PANORAMA"), QStringLiteral("PDF guardado en:\n") + ruta);
    return true;
}

}  // namespace ui::resultados::panorama
