/*
 * Builds and runs the RESULTADOS page: a filter bar, four chapter cards and four numbered sections
 * that show one model of business results, read by a background reader. A filter change or the
 * ACTUALIZAR button asks for a load, _argumentos turns the controls into options, and the answer
 * reaches _received, which stores it in modelo, sets the controls from it and paints. The flag
 * _llenando tells the page's own changes to the controls from the user's. The two exports use what
 * is already there: the PDF a picture of the page, the workbook the rows in modelo. The header
 * must be built before the details, which place combos that the header creates.
 */
#include "ui/resultados/resultados_operacion.hpp"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "ui/evidencia/dialogo_explicacion.hpp"
#include "ui/kit/exportar_pdf.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/sin_datos.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::resultados::resultados_operacion_v1 {

namespace {

using ui::kit::q;

// Qt tries the families in the order given, so an earlier name wins wherever it is installed. The
// size is in points and must be above zero.
QFont fuente(int puntos) {
    QFont f;
    QStringList lista;
    for (const auto& familia : familias()) lista << q(familia);
    f.setFamilies(lista);
    f.setPointSize(puntos);
    f.setWeight(QFont::Normal);
    return f;
}

// Returns a label without a parent; the layout it is added to provides one and with it an owner.
// The text format stays Qt's automatic one, which may read a string as rich text, so callers that
// later write data into the label set Qt::PlainText themselves and angle brackets in a name show
// as characters.
QLabel* etiqueta(const QString& texto, const QString& estilo = {}, bool ajuste = false) {
    auto* l = new QLabel(texto);
    if (!estilo.isEmpty()) l->setStyleSheet(estilo);
    l->setWordWrap(ajuste);
    return l;
}

}  // namespace

// ---- Card, Metric, ChapterCard --------------------------------------------------------

Card::Card(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
    // Unlike Metric, the card sets no colours of its own: its look hangs on a stylesheet above it
    // matching these object names, so a name changed here has to change there too.
    setObjectName("res2Card");
    box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(7);
    // An empty title or subtitle adds no label, and the box then starts with whatever the caller
    // puts in it. Callers go on adding to box after construction, from top to bottom.
    if (!title.isEmpty()) {
        auto* t = new QLabel(title);
        t->setObjectName("res2Section");
        t->setTextFormat(Qt::PlainText);
        box->addWidget(t);
    }
    if (!subtitle.isEmpty()) {
        auto* s = new QLabel(subtitle);
        s->setObjectName("res2Sub");
        s->setWordWrap(true);
        box->addWidget(s);
    }
}

// The caption is fixed at construction and put in capitals, while value and note stay reachable so
// that painting can replace their text. The value is a dash until a figure is written.
Metric::Metric(const QString& label, const QString& note_, const QString& accent, const QString& bg, QWidget* parent)
    : QFrame(parent) {
    // QLabel derives from QFrame, so this type selector also reaches the three labels inside the
    // tile. That is why each of them carries border:none; without it they would draw boxes of
    // their own within the tile.
    setStyleSheet("QFrame{background:" + bg + ";border:1px solid " + LINE + ";border-radius:9px;}");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 8, 10, 8);
    lay->setSpacing(1);
    lay->addWidget(etiqueta(label.toUpper(), "color:" + accent + ";font-size:9px;font-weight:800;border:none;"));
    value = etiqueta("—", QString("color:") + INK + ";font-size:19px;font-weight:900;border:none;");
    value->setTextFormat(Qt::PlainText);
    lay->addWidget(value);
    note = etiqueta(note_, QString("color:") + MUTED + ";font-size:8px;border:none;", true);
    note->setTextFormat(Qt::PlainText);
    lay->addWidget(note);
    setMinimumHeight(76);
}

// accent is kept as a member because add_metric, called after construction, colours its figures
// with it. It has to be of the form #RRGGBB, since the border appends two digits to it.
ChapterCard::ChapterCard(const QString& title, const QString& subtitle, const QString& accent_, const QString& bg,
                         const QString& icon, QWidget* parent)
    : QFrame(parent), accent(accent_) {
    // For the accent #7540BA the string becomes #7540BA44, with the alpha last. Qt reads eight
    // digits as #AARRGGBB and would take 75 for the alpha, so the value goes through
    // color_translucido before it enters the sheet.
    setStyleSheet("QFrame{background:" + bg + ";border:1px solid " + ui::color_translucido(accent + "44") +
                  ";border-radius:12px;}");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(13, 11, 13, 11);
    lay->setSpacing(8);
    auto* head = new QHBoxLayout();
    auto* badge = etiqueta(
        icon, "background:" + accent + ";color:white;border:none;border-radius:9px;font-size:18px;font-weight:900;");
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(34, 34);
    head->addWidget(badge);
    auto* col = new QVBoxLayout();
    col->setSpacing(0);
    col->addWidget(etiqueta(title, "color:" + accent + ";font-size:12px;font-weight:900;border:none;"));
    col->addWidget(etiqueta(subtitle, "color:#5F5668;font-size:8px;border:none;", true));
    head->addLayout(col, 1);
    lay->addLayout(head);
    // The row of figures is empty for now but already holds its place between heading and story,
    // so figures added later still appear above the story.
    metrics = new QHBoxLayout();
    metrics->setSpacing(5);
    lay->addLayout(metrics);
    story =
        etiqueta("—", QString("color:") + INK + ";font-size:8px;font-weight:600;border:none;padding-top:3px;", true);
    story->setAlignment(Qt::AlignTop);
    story->setTextFormat(Qt::PlainText);
    lay->addWidget(story);
}

// Returns the label of the figure, which the page keeps in order to write values into it. The
// label belongs to the tile and goes with the card, so a caller must not delete it or use it once
// the card is gone. Tiles appear from left to right in the order of the calls and share the spare
// width equally.
QLabel* ChapterCard::add_metric(const QString& label) {
    auto* tile = new QFrame();
    tile->setStyleSheet("QFrame{background:" + ui::color_translucido("#FFFFFFCC") + ";border:none;border-radius:7px;}");
    auto* lay = new QVBoxLayout(tile);
    lay->setContentsMargins(7, 5, 7, 5);
    lay->setSpacing(0);
    auto* v = etiqueta("—", "color:" + accent + ";font-size:16px;font-weight:900;border:none;");
    v->setAlignment(Qt::AlignCenter);
    v->setTextFormat(Qt::PlainText);
    lay->addWidget(v);
    auto* c = etiqueta(label, "color:#645B6E;font-size:7px;border:none;", true);
    c->setAlignment(Qt::AlignCenter);
    lay->addWidget(c);
    metrics->addWidget(tile, 1);
    return v;
}

// ---- Charts ------------------------------------------------------------------------------

ChartIncidencias::ChartIncidencias(QWidget* parent) : QWidget(parent) { setMinimumHeight(215); }

// Copies at most MAX_INCIDENCIAS rows from the front, so the caller's order decides which ones are
// left out. A null pointer empties the chart. update() just schedules the repaint, so several
// calls in a row can end in one painting.
void ChartIncidencias::setData(const std::vector<FilaIncidencia>* datos) {
    rows.clear();
    if (datos) {
        for (const auto& f : *datos) {
            if (rows.size() >= static_cast<std::size_t>(MAX_INCIDENCIAS)) break;
            rows.push_back({f.incidencia, f.gestionadas, f.con_mejora});
        }
    }
    update();
}

void ChartIncidencias::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The geometry is worked out anew at each painting from the rows and the present size, so a
    // resize needs no handling of its own.
    const auto g = geometria_incidencias(rows, width(), height());
    if (g.filas.empty()) {
        p.setPen(QColor(MUTED));
        p.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(VACIO_INCIDENCIAS));
        return;
    }
    p.setFont(fuente(8));
    for (const auto& f : g.filas) {
        p.setPen(QColor("#493953"));
        p.drawText(f.etiqueta, Qt::AlignVCenter, f.texto_etiqueta);
        // Without a pen the bars are pure fill; an outline would add to their drawn size. The pen
        // is set again further down because text is drawn with it, and with no pen the count would
        // not appear.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#B18ADD"));
        p.drawRoundedRect(f.gestionadas, 4, 4);
        // The green bar is painted after the managed one, so it lies on top where the two overlap.
        // A row without it shows the managed bar alone.
        if (f.mejora) {
            p.setBrush(QColor("#5EC286"));
            p.drawRoundedRect(*f.mejora, 4, 4);
        }
        p.setPen(QColor("#61556A"));
        p.drawText(f.conteo, Qt::AlignVCenter, f.texto_conteo);
    }
    p.setPen(QColor(MUTED));
    p.drawText(g.leyenda, QString::fromUtf8(LEYENDA_INCIDENCIAS));
}

ChartLoads::ChartLoads(QWidget* parent) : QWidget(parent) { setMinimumHeight(220); }

// Picks three columns by name from each point, so a column renamed in the service must be renamed
// here too. No limit is set on the number of loads, unlike in the incidence chart: fitting them
// into the width is left to the geometry.
void ChartLoads::setData(const std::vector<PuntoEvolucionCarga>* datos) {
    rows.clear();
    if (datos) {
        for (const auto& punto : *datos) {
            const auto& c = punto.columnas;
            rows.push_back({entero_o_cero(c["carga_id"]), entero_o_cero(c["recuperados_con_gestion"]),
                            entero_o_cero(c["recuperados_sin_gestion"])});
        }
    }
    update();
}

void ChartLoads::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto g = geometria_cargas(rows, width(), height());
    // Columns are drawn in the mode columnas alone; otherwise the geometry supplies a sentence to
    // show in their place. The mode una gets a 9-point font for it, and another mode keeps the
    // widget's own font.
    if (g.modo != GeometriaCargas::Modo::columnas) {
        p.setPen(QColor(MUTED));
        if (g.modo == GeometriaCargas::Modo::una) p.setFont(fuente(9));
        p.drawText(rect(), Qt::AlignCenter, g.mensaje);
        return;
    }
    // The grid goes first so that the columns painted afterwards cover it.
    p.setPen(QPen(QColor("#EDE5F3"), 1, Qt::SolidLine));
    for (int y : g.lineas_y) p.drawLine(QPointF(g.x0, y), QPointF(g.x1, y));
    for (const auto& par : g.pares) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#55BD80"));
        p.drawRoundedRect(par.verde, 4, 4);
        p.setBrush(QColor("#B59AD0"));
        p.drawRoundedRect(par.lavanda, 4, 4);
        // The columns were filled with the pen off, so it has to come back before the texts. The
        // foot hangs from the upper edge of its box and the two figures rest on the lower edge of
        // theirs.
        p.setPen(QColor("#5D5267"));
        p.setFont(fuente(7));
        p.drawText(par.pie, Qt::AlignHCenter | Qt::AlignTop, par.texto);
        p.drawText(par.rotulo_verde, Qt::AlignHCenter | Qt::AlignBottom, par.valor_verde);
        p.drawText(par.rotulo_lavanda, Qt::AlignHCenter | Qt::AlignBottom, par.valor_lavanda);
    }
    p.setFont(fuente(8));
    p.setPen(QColor(MUTED));
    p.drawText(g.leyenda, QString::fromUtf8(LEYENDA_CARGAS));
}

// ---- Export helpers ------------------------------------------------------------------------------

std::vector<std::vector<Valor>> filas_excel(const ModeloOperacion& m) {
    // The first row is the header. Its twelve names must stay in step with the twelve values
    // pushed per detail row below, since position alone ties them together. Without detail rows
    // the result is the header on its own, a case _export stops before it gets here.
    std::vector<std::vector<Valor>> filas;
    // The management's day is its day among the sales; the day it was
    // recorded goes beside it.
    filas.push_back({V("Origen"), V("Cliente"), V("Señal"), V("Responsable"), V("Fecha gestión"),
                     V("Gestión registrada"), V("Fecha resultado"), V("Documento evidencia"), V("Importe evidencia"),
                     V("Utilidad evidencia"), V("Estado"), V("Nota")});
    // Amounts are handed over unformatted further down, unlike in the table on the page, which
    // writes the same figure through _money_short.
    const auto como_texto = [](const std::string& s) { return V(s); };  // empty stays ""
    for (const auto& r : m.cambio_periodo.detalle) {
        filas.push_back({como_texto(r.origen), como_texto(r.cliente), como_texto(r.senal), como_texto(r.responsable),
                         V(_date(V(r.fecha_gestion))), V(_date(V(r.fecha_registro_gestion))),
                         V(_date(V(r.fecha_resultado))), como_texto(r.documento), V(r.importe_evidencia),
                         V(r.utilidad_evidencia), como_texto(r.estado), como_texto(r.nota)});
    }
    return filas;
}

// The path is put in lower case for the comparison only: REPORTE.PDF is kept as typed, REPORTE
// becomes REPORTE.pdf, and REPORTE.xls asked for with .xlsx becomes REPORTE.xls.xlsx. The
// extension must be passed in lower case and with its dot. An empty path would come back as a bare
// extension, so callers test for that first.
QString con_extension(const QString& ruta, const QString& extension) {
    return ruta.toLower().endsWith(extension) ? ruta : ruta + extension;
}

}  // namespace ui::resultados::resultados_operacion_v1

namespace ui::resultados {

using namespace resultados_operacion_v1;

namespace {

// Readings are sentences made from data, so the label wraps and takes its text as plain. The dash
// stands until the first painting.
QLabel* historia(const QString& estilo) {
    auto* l = etiqueta("—", estilo, true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The palette holds character pointers, and C++ cannot join two of those with +. As QString these
// two colours can follow a literal directly; the other colours need a QString earlier in the
// chain.
const QString kMuted = MUTED;
const QString kInk = INK;

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

PantallaResultadosOperacionBase::PantallaResultadosOperacionBase(std::int64_t empresa_id_, QWidget* parent,
                                                                 FuenteOperacion fuente)
    : VistaResultados(parent), empresa_id(empresa_id_), fuente_(std::move(fuente)) {
    // The exports and _open_case reach their dialogs through these callbacks alone, so replacing a
    // callback replaces the dialog. pedir_ruta gives an empty string when the user cancels, and a
    // replacement must keep that rule because both exports stop on it.
    dialogos.pedir_ruta = [this](const QString& caption, const QString& propuesto, const QString& filtro) {
        return QFileDialog::getSaveFileName(this, caption, propuesto, filtro);
    };
    dialogos.informar = [this](const QString& t, const QString& x) { QMessageBox::information(this, t, x); };
    dialogos.criticar = [this](const QString& t, const QString& x) { QMessageBox::critical(this, t, x); };
    // exec() returns when the window is closed, so the dialog can live on the stack.
    dialogos.abrir_evidencia = [this](std::int64_t oid) {
        ui::evidencia::DialogoExplicacion dlg(oid, this);
        dlg.exec();
    };

    setStyleSheet(q(hoja_estilo()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content = new QWidget();
    // The layout is installed on content before setWidget, as QScrollArea asks; a layout added
    // later could leave the page invisible. The sections are appended to root, so the order in
    // which they are built is their order on screen.
    root = new QVBoxLayout(content);
    root->setContentsMargins(18, 12, 18, 18);
    root->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The cover is made for the scroll area as a whole, and _received passes it the model's
    // sin_ventas at each answer.
    cubierta_ = ui::kit::cubrir_sin_datos(scroll);
    // A request during a load is dropped; an invalidation is not: the load
    // running then is followed by one more if the view is on show, else the
    // next request loads (the page asks when it shows the view).
    lector_ = new ui::kit::RanuraLectura(this, ui::kit::Solapes::descartar, ui::kit::Vencimiento::a_peticion);
    lector_->configurar<ModeloOperacion>(
        [this] {
            // The outer lambda reads the controls through _argumentos. The function it returns
            // holds copies of the options and of the source and no pointer to the page, so it
            // touches no widget when the reader runs it. An empty source falls back to the
            // service.
            return std::function<ModeloOperacion()>([args = _argumentos(), fuente = fuente_] {
                return fuente ? fuente(args)
                              : core::servicios::resultados_principal_v2::analizar_resultados_principal(args);
            });
        },
        [this](ModeloOperacion&& m) { _received(m); }, [this](const QString& msg) { _failed(msg); });
    // The header comes first because the details place combos created there, and the two slots
    // below use its button and status line.
    _build_header();
    _build_chapters();
    _build_details();
    connect(lector_, &ui::kit::RanuraLectura::iniciada, this, [this] {
        // Qt keeps override cursors on a stack for the whole application, so each push needs its
        // own pop. cursores_ counts the pushes made here: a finish without a start then pops
        // nothing, and the destructor can take off what is left.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++cursores_;
        refresh->setEnabled(false);
        status->setText("Calculando lectura ejecutiva…");
    });
    connect(lector_, &ui::kit::RanuraLectura::terminada, this, [this] {
        if (cursores_ > 0) {
            QApplication::restoreOverrideCursor();
            --cursores_;
        }
        if (!lector_->activa()) refresh->setEnabled(true);  // else a reload already started
        // Emitted last, so a listener finds the cursor already restored and the button in its new
        // state.
        emit lectura_terminada();
    });
}

PantallaResultadosOperacionBase::~PantallaResultadosOperacionBase() {
    // The read's worker must not be destroyed while it runs.
    lector_->esperar();
    // A read that was running when the page closed may not have reached the slot for terminada.
    // Its cursor is taken off here, or the whole application would keep the wait cursor.
    for (; cursores_ > 0; --cursores_) QApplication::restoreOverrideCursor();
}

bool PantallaResultadosOperacionBase::lector_activo() const { return lector_->activa(); }

// Creates all the filter controls but does not place all of them: incidencia, estado, carga and
// comparar are added to layouts by the detail sections, next to what they act on. Until then they
// have no parent, so a section that no longer added its combo would leave it without an owner.
void PantallaResultadosOperacionBase::_build_header() {
    auto* header = new QHBoxLayout();
    auto* textos = new QVBoxLayout();
    textos->setSpacing(1);
    auto* titulo = new QLabel("RESULTADOS");
    titulo->setObjectName("res2Title");
    textos->addWidget(titulo);
    auto* sub =
        new QLabel("Dónde estamos, qué hicimos, cómo cambió el negocio y qué puede pasar desde el último corte.");
    sub->setObjectName("res2Sub");
    textos->addWidget(sub);
    header->addLayout(textos, 1);
    status = etiqueta("—", QString("color:") + PURPLE_DARK + ";font-size:8px;font-weight:700;border:none;");
    status->setTextFormat(Qt::PlainText);
    // One line where it fits; on a narrow window it wraps instead of pushing the page past the screen's edge.
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->setMinimumWidth(160);
    header->addWidget(status, 1);
    export_pdf = new QPushButton("EXPORTAR PDF");
    export_pdf->setObjectName("res2Secondary");
    export_pdf->setToolTip("Guarda la vista actual de RESULTADOS en PDF");
    connect(export_pdf, &QPushButton::clicked, this, [this] { _export_pdf(); });
    header->addWidget(export_pdf);
    refresh = new QPushButton("ACTUALIZAR");
    refresh->setObjectName("res2Primary");
    connect(refresh, &QPushButton::clicked, this, [this] { cargar(true); });
    header->addWidget(refresh);
    root->addLayout(header);

    auto* filtros = new QFrame();
    filtros->setObjectName("res2Card");
    auto* grid = new QGridLayout(filtros);
    grid->setContentsMargins(11, 8, 11, 8);
    grid->setSpacing(8);

    periodo = new QComboBox();
    periodo->setMinimumWidth(220);
    // The user sees the first string and the service gets the second: _argumentos sends the item's
    // data, and _fill_controls finds the item by it. A visible text can be reworded freely; a code
    // must change on both sides.
    for (const auto& [texto, dato] :
         std::vector<std::pair<QString, QString>>{{"Mes actual", "MES_ACTUAL"},
                                                  {"Mes del corte", "MES_CORTE"},
                                                  {"Mes anterior", "MES_ANTERIOR"},
                                                  {"Últimos 30 días", "ULTIMOS_30"},
                                                  {"Trimestre del corte", "TRIMESTRE_CORTE"},
                                                  {"Año a la fecha", "YTD"},
                                                  {"Personalizado", "PERSONALIZADO"}})
        periodo->addItem(texto, dato);
    // The data's own month first: an export of a past period holds no sale in
    // the clock's month.
    periodo->setCurrentIndex(periodo->findData(QStringLiteral("MES_CORTE")));
    vendedor = new QComboBox();
    vendedor->addItem("Toda la empresa", "TODOS");
    vendedor->setMinimumWidth(220);
    desde = new QDateEdit();
    hasta = new QDateEdit();
    for (auto* d : {desde, hasta}) {
        // The popup has to be switched on before the calendar is styled: QDateEdit has a calendar
        // widget only with it, and calendarWidget() would otherwise return null in the calls
        // below.
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd/MM/yyyy");
        d->setMinimumWidth(120);
        d->calendarWidget()->setGridVisible(false);
        d->calendarWidget()->setStyleSheet(q(hoja_calendario()));
    }
    // The two dates share a frame of their own so that _toggle_custom_dates can show or hide them
    // together with their captions in one call.
    date_box = new QFrame();
    date_box->setStyleSheet("QFrame{border:none;background:transparent;}");
    auto* dl = new QHBoxLayout(date_box);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(6);
    dl->addWidget(new QLabel("DESDE"));
    dl->addWidget(desde);
    dl->addSpacing(4);
    dl->addWidget(new QLabel("HASTA"));
    dl->addWidget(hasta);
    period_range = etiqueta(
        "—", QString("color:") + PURPLE_DARK + ";font-size:9px;font-weight:700;border:none;padding:2px 0;", true);
    period_range->setTextFormat(Qt::PlainText);
    filter_help = etiqueta(
        "Periodo cambia ventas, actividad y resultados. Vendedor limita toda la lectura al responsable seleccionado.",
        "color:" + kMuted + ";font-size:8px;border:none;", true);
    const auto campo = [&](const QString& lab, QWidget* w, int row, int col, int span = 1) {
        auto* caja = new QVBoxLayout();
        caja->setSpacing(2);
        caja->addWidget(etiqueta(lab.toUpper(), "color:" + kMuted + ";font-size:7px;font-weight:800;border:none;"));
        caja->addWidget(w);
        grid->addLayout(caja, row, col, 1, span);
    };
    campo("Periodo comercial", periodo, 0, 0);
    campo("Vendedor / alcance", vendedor, 0, 1);
    grid->addWidget(period_range, 1, 0, 1, 2);
    grid->addWidget(date_box, 2, 0, 1, 2);
    grid->addWidget(filter_help, 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    root->addWidget(filtros);

    // These two stay empty until the first answer brings the list of loads; _argumentos allows for
    // a combo without entries.
    carga = new QComboBox();
    comparar = new QComboBox();
    incidencia = new QComboBox();
    incidencia->addItem("Todas las incidencias", "TODAS");
    estado = new QComboBox();
    for (const auto& [texto, dato] :
         std::vector<std::pair<QString, QString>>{{"Todos los estados", "TODOS"},
                                                  {"Mejora observada", "MEJORA_OBSERVADA"},
                                                  {"Deterioro observado", "DETERIORO_OBSERVADO"},
                                                  {"Sin cambio claro", "SIN_CAMBIO_CLARO"},
                                                  {"Aún en evaluación", "EN_SEGUIMIENTO"}})
        estado->addItem(texto, dato);
    // Picking a load asks for its default comparison (the compare list is
    // that load's earlier loads); picking a comparison keeps it.
    connect(carga, &QComboBox::currentIndexChanged, this, [this] {
        if (!_llenando) comparar_por_omision_ = true;
    });
    connect(comparar, &QComboBox::currentIndexChanged, this, [this] {
        if (!_llenando) comparar_por_omision_ = false;
    });
    // Qt calls slots in the order they were connected, so these three run before _filter_changed,
    // connected below. The flags are then right when the load is asked for; the other way round,
    // _argumentos could still read the old choice. While _llenando is set the page itself is
    // moving the combo, and the flag stays as it was.
    connect(periodo, &QComboBox::currentIndexChanged, this, [this] {
        if (!_llenando) periodo_por_omision_ = false;
    });
    // The starting entries and the preselected period are already in place, so setting them up
    // sent nothing into _filter_changed.
    for (auto* c : {periodo, vendedor, incidencia, estado, carga, comparar})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { _filter_changed(); });
    for (auto* d : {desde, hasta}) connect(d, &QDateEdit::dateChanged, this, [this] { _filter_changed(); });
    // The period was preselected before its signal was connected, so its effect on the date fields
    // is applied once by hand.
    _toggle_custom_dates();

    // This text stands until the first answer is painted or _failed replaces it.
    executive = etiqueta("Cargando lectura ejecutiva…",
                         "background:#F2E8FB;border:1px solid #DDC8EE;border-radius:10px;color:#3A2451;font-size:"
                         "10px;font-weight:700;padding:10px 13px;",
                         true);
    executive->setTextFormat(Qt::PlainText);
    root->addWidget(executive);
}

// The labels returned by add_metric are kept as members for painting to write to. Their names do
// not follow the captions everywhere: res_profit is the figure under Mejoras con gestión,
// res_react the one under Mejoras naturales, and future_close the one under Valor económico
// asociado. Go by the caption here before writing to one of them.
void PantallaResultadosOperacionBase::_build_chapters() {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    ch_now = new ChapterCard("¿DÓNDE ESTAMOS AHORA?", "Situación real del negocio", PURPLE, PURPLE_SOFT, "◎");
    now_sales = ch_now->add_metric("Venta del periodo");
    now_margin = ch_now->add_metric("Margen");
    now_clients = ch_now->add_metric("Clientes activos");
    ch_do = new ChapterCard("¿QUÉ ESTAMOS HACIENDO?", "Gestión comercial asistida por DORVA", BLUE, BLUE_SOFT, "⚙");
    do_mgmt = ch_do->add_metric("Gestiones reales");
    do_follow = ch_do->add_metric("En observación");
    do_better = ch_do->add_metric("Con mejora");
    ch_result = new ChapterCard("¿CÓMO CAMBIAMOS?", "Mejora, deterioro y origen del cambio", GREEN, GREEN_SOFT, "↕");
    res_sales = ch_result->add_metric("Cambio del negocio");
    res_profit = ch_result->add_metric("Mejoras con gestión");
    res_react = ch_result->add_metric("Mejoras naturales");
    ch_future =
        new ChapterCard("¿PARA DÓNDE VAMOS?", "Próximos 30 días desde el último corte", ORANGE, ORANGE_SOFT, "↗");
    future_close = ch_future->add_metric("Valor económico asociado");
    future_real = ch_future->add_metric("Oportunidades activas");
    future_pending = ch_future->add_metric("Clientes involucrados");
    for (auto* c : {ch_now, ch_do, ch_result, ch_future}) row->addWidget(c, 1);
    root->addLayout(row);
}

// Appends a heading to root, so it must be called before the widgets of its section are added.
// With 01 as num the line begins 01 / and the title follows.
void PantallaResultadosOperacionBase::_section_title(const QString& num, const QString& title,
                                                     const QString& subtitle) {
    auto* frame = new QFrame();
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(3, 4, 3, 0);
    lay->setSpacing(0);
    lay->addWidget(etiqueta(num + " / " + title, "color:" + kInk + ";font-size:15px;font-weight:900;border:none;"));
    auto* sub = new QLabel(subtitle);
    sub->setObjectName("res2Sub");
    sub->setWordWrap(true);
    lay->addWidget(sub);
    root->addWidget(frame);
}

// Gives the page's tables one behaviour: reading only, one whole row selected at a time, and
// columns that fill the width. In Stretch mode Qt sets the column widths itself, so neither the
// user nor code can resize a column.
void PantallaResultadosOperacionBase::_table(QTableView* t) {
    t->setAlternatingRowColors(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// The eight headers must match, in number and order, the eight cells that _fill_result_detail
// writes per row. The lower height limit keeps an empty table visible, and the upper one sends a
// long list into the table's own scrolling instead of stretching the page.
QTableView* PantallaResultadosOperacionBase::_result_detail_table() {
    auto* t = ui::kit::vista_textos({"Cliente", "Señal", "Responsable", "Gestión", "Venta periodo anterior",
                                     "Venta periodo consultado", "Cambio venta cliente", "Estado / evidencia"});
    _table(t);
    t->verticalHeader()->setVisible(false);
    t->setMaximumHeight(215);
    t->setMinimumHeight(105);
    return t;
}

// The order of the calls is the order of the sections on screen. The stretch must stay last: it
// takes up spare height, so that the sections are not pulled apart in a tall window.
void PantallaResultadosOperacionBase::_build_details() {
    _build_situation_activity();
    _build_changes();
    _build_outlook();
    root->addStretch(1);
}

void PantallaResultadosOperacionBase::_build_situation_activity() {
    _section_title("01", "¿DÓNDE ESTAMOS AHORA?",
                   "Fotografía comercial del periodo seleccionado. Las comparaciones muestran siempre las fechas "
                   "exactas.");
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    for (const auto& [cap, nota] :
         std::vector<std::pair<QString, QString>>{{"Ventas netas", "Periodo seleccionado"},
                                                  {"Utilidad bruta", "Solo si costos completos"},
                                                  {"Ticket promedio", "Venta / documentos"},
                                                  {"Clientes nuevos", "Primera compra histórica"},
                                                  {"Unidades", "Venta real"},
                                                  {"Meta mensual", "Disponible en periodos mensuales"}}) {
        // sit_cards knows its tiles by position alone: 0 is net sales, 2 the average ticket, 5 the
        // monthly goal. A tile inserted in the middle of the list shifts the meaning of the
        // indexes after it.
        auto* m = new Metric(cap, nota, PURPLE);
        sit_cards.push_back(m);
        row->addWidget(m, 1);
    }
    root->addLayout(row);

    _section_title("02", "¿QUÉ ESTAMOS HACIENDO?",
                   "Actividad sobre oportunidades detectadas y priorizadas; todavía no equivale a resultado.");
    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    card_inc = new Card("GESTIÓN POR INCIDENCIA", "Qué señales está trabajando el equipo y cuántas muestran mejora.");
    auto* incrow = new QHBoxLayout();
    incidencia->setToolTip(
        "Filtra la actividad y los resultados por tipo de oportunidad. No cambia la venta total del negocio.");
    incrow->addWidget(etiqueta("INCIDENCIA", "color:" + kMuted + ";font-size:8px;font-weight:800;border:none;"));
    incrow->addWidget(incidencia, 1);
    card_inc->box->addLayout(incrow);
    chart_inc = new ChartIncidencias();
    card_inc->box->addWidget(chart_inc);
    card_work = new Card("LECTURA DE LA GESTIÓN", "DORVA detecta y prioriza; el equipo decide y ejecuta.");
    work_text = historia("color:" + kInk + ";font-size:10px;border:none;line-height:1.4;");
    card_work->box->addWidget(work_text);
    card_work->box->addStretch(1);  // the reading stays packed under its title
    // Three columns of equal stretch, of which this card spans two: in a grid 900 pixels wide it
    // gets about 600 and the reading beside it about 300, less the spacing.
    grid->addWidget(card_inc, 0, 0, 1, 2);
    grid->addWidget(card_work, 0, 2, 1, 1);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    root->addLayout(grid);
}

// Goes from the general to the particular: whether sales moved, why, what happened within the
// monitored opportunities, then client by client, the evidence and the loads. It also gives
// estado, carga and comparar their place. The table that estado filters is built later, in
// _build_outlook, so the bar has to say in words what it acts on.
void PantallaResultadosOperacionBase::_build_changes() {
    _section_title("03", "¿CÓMO CAMBIAMOS?",
                   "Primero respondemos si el negocio mejoró o empeoró. Después explicamos qué cambió con gestión, "
                   "qué ocurrió sin gestión y qué sigue sin avance.");
    auto* statebar = new QFrame();
    statebar->setObjectName("res2Card");
    auto* stl = new QHBoxLayout(statebar);
    stl->setContentsMargins(12, 7, 12, 7);
    stl->setSpacing(8);
    stl->addWidget(etiqueta("ESTADO DEL RESULTADO", "color:" + kMuted + ";font-size:8px;font-weight:800;border:none;"));
    estado->setToolTip(
        "Filtra únicamente la tabla de trazabilidad. El resumen de cómo cambió el negocio siempre muestra el periodo "
        "completo.");
    stl->addWidget(estado, 1);
    stl->addWidget(etiqueta("Solo filtra la tabla de trazabilidad; no cambia los totales de esta sección.",
                            "color:" + kMuted + ";font-size:8px;border:none;"),
                   2);
    root->addWidget(statebar);

    auto* change = new Card("¿MEJORAMOS O EMPEORAMOS?",
                            "Compara dos rangos concretos de fechas; las fechas se muestran de forma literal para "
                            "evitar ambigüedad.");
    // Three rows of empty cells until the first painting.
    change_table = ui::kit::vista_textos({"Indicador", "Periodo anterior", "Periodo consultado", "Cambio"});
    ui::kit::fijar_textos(*ui::kit::modelo_de(change_table), std::vector<ui::kit::FilaTextos>(3));
    _table(change_table);
    change_table->verticalHeader()->setVisible(false);
    change_table->setMaximumHeight(132);
    change->box->addWidget(change_table);
    change_story = historia("color:" + kInk + ";font-size:10px;font-weight:700;border:none;padding:5px;");
    change->box->addWidget(change_story);
    root->addWidget(change);

    auto* drivers = new Card("¿POR QUÉ CAMBIÓ LA VENTA?",
                             "Historia primero: qué comportamientos de clientes explican el aumento o la caída. "
                             "Debajo, evidencia fría que cuadra con el cambio total.");
    driver_story =
        historia("font-size:11px;font-weight:700;color:" + kInk + ";border:none;background:#FAF7FC;padding:9px;");
    drivers->box->addWidget(driver_story);
    auto* dg = new QGridLayout();
    dg->setSpacing(7);
    const std::vector<std::pair<QString, QString>> drv{
        {"Dejaron de comprar", "Presión frente al periodo anterior"},
        {"Compraron menos", "Presión frente al periodo anterior"},
        {"Compraron más", "Compensación frente al periodo anterior"},
        {"Clientes nuevos", "Primera compra histórica"},
        {"Clientes que regresaron", "Con historial previo y sin compra en el periodo anterior"}};
    // Three tiles to a row: i / 3 is the row and i % 3 the column, so the fifth tile, i = 4, lands
    // in row 1, column 1. driver_metrics is filled in the same order, and afterwards the index is
    // what tells its tiles apart.
    for (std::size_t i = 0; i < drv.size(); ++i) {
        auto* m = new Metric(drv[i].first, drv[i].second, PURPLE, PURPLE_SOFT);
        driver_metrics.push_back(m);
        dg->addWidget(m, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    drivers->box->addLayout(dg);
    drivers->box->addWidget(
        etiqueta("EVIDENCIA FRÍA · PRINCIPALES CLIENTES QUE MOVIERON LA VENTA",
                 QString("color:") + PURPLE_DARK + ";font-size:8px;font-weight:900;border:none;padding-top:4px;"));
    driver_table = ui::kit::vista_textos({"Cliente", "Motivo", "Periodo anterior", "Periodo consultado", "Cambio"});
    _table(driver_table);
    driver_table->verticalHeader()->setVisible(false);
    driver_table->setMaximumHeight(205);
    drivers->box->addWidget(driver_table);
    driver_note = historia("font-size:9px;color:" + kMuted + ";border:none;");
    drivers->box->addWidget(driver_note);
    root->addWidget(drivers);

    auto* origin =
        new Card("¿QUÉ PASÓ DENTRO DE LAS OPORTUNIDADES?",
                 "Esta capa habla sólo de oportunidades monitoreadas: qué mejoró con gestión, qué cambió sin "
                 "gestión y qué sigue sin respuesta. No es lo mismo que la variación total del negocio.");
    auto* og = new QGridLayout();
    og->setSpacing(7);
    managed_up =
        new Metric("Mejoraron con gestión", "Resultado favorable después de gestión previa", GREEN, GREEN_SOFT);
    managed_down = new Metric("Oportunidades que empeoraron con gestión",
                              "Deterioro materializado dentro de oportunidades monitoreadas", RED, "#FFF1F3");
    managed_no =
        new Metric("Sin avance", "Gestiones con ventana suficiente pero sin cambio materializado", ORANGE, ORANGE_SOFT);
    managed_eval = new Metric("Aún en evaluación", "Gestiones demasiado recientes para juzgar", ORANGE, ORANGE_SOFT);
    natural_up =
        new Metric("Mejoraron sin gestión", "Cambio favorable sin intervención registrada", NATURAL, "#F8F5FA");
    natural_down = new Metric("Oportunidades que empeoraron sin gestión",
                              "Deterioro materializado sin intervención registrada", NATURAL, "#F8F5FA");
    // These six tiles have members of their own, so this list settles just their place in the
    // grid: reordering it moves tiles without changing which one a value is written to.
    const std::vector<Metric*> salidas{managed_up, managed_down, managed_no, managed_eval, natural_up, natural_down};
    for (std::size_t i = 0; i < salidas.size(); ++i)
        og->addWidget(salidas[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
    origin->box->addLayout(og);
    origin_story =
        historia("font-size:10px;font-weight:700;color:" + kInk + ";border:none;background:#FAF7FC;padding:8px;");
    origin->box->addWidget(origin_story);
    origin_note = historia("font-size:9px;color:" + kMuted + ";border:none;");
    origin->box->addWidget(origin_note);
    root->addWidget(origin);

    root->addWidget(etiqueta("DETALLE · ¿QUÉ CLIENTES CAMBIARON Y CÓMO?",
                             "color:" + kInk + ";font-size:13px;font-weight:900;border:none;padding:8px 3px 2px 3px;"));
    root->addWidget(etiqueta(
        "Después del resumen, aquí ves cliente por cliente qué mejoró con gestión, qué mejoró naturalmente, qué "
        "empeoró y qué sigue sin avanzar. Las columnas de venta son contexto del cliente; la clasificación del "
        "resultado sigue la señal específica.",
        "color:" + kMuted + ";font-size:9px;border:none;padding:0 3px 4px 3px;", true));
    // The four cards differ in texts and colour alone, so one loop builds them from rows of this
    // type. card, story and tabla are addresses of the page's pointer members, and the loop sets
    // those members through them; a member whose address is missing from the list would stay
    // unset.
    struct Detalle {
        Card** card;
        QString title, subtitle;
        QLabel** story;
        QString estilo;
        QTableView** tabla;
    };
    const std::vector<Detalle> detalles{
        {&detail_managed, "MEJORARON CON GESTIÓN PREVIA",
         "Casos con resultado favorable materializado después de una gestión registrada.", &detail_managed_story,
         QString("font-size:9px;font-weight:700;color:") + GREEN + ";border:none;", &detail_managed_table},
        {&detail_natural, "MEJORARON SIN GESTIÓN PREVIA",
         "Mejoras reales del negocio que ocurrieron sin una intervención registrada antes del resultado.",
         &detail_natural_story, "font-size:9px;font-weight:700;color:#78658C;border:none;", &detail_natural_table},
        {&detail_down, "OPORTUNIDADES QUE EMPEORARON",
         "Sólo aparecen señales/oportunidades con deterioro materializado. La caída general del negocio se explica "
         "arriba en ¿Por qué cambió la venta?.",
         &detail_down_story, "font-size:9px;font-weight:700;color:#C84B5B;border:none;", &detail_down_table},
        {&detail_pending, "SIN AVANCE / AÚN EN EVALUACIÓN",
         "Oportunidades gestionadas que todavía no muestran un desenlace materializado.", &detail_pending_story,
         QString("font-size:9px;font-weight:700;color:") + ORANGE + ";border:none;", &detail_pending_table}};
    // The card is created before its story and table because both go into its box, the story on
    // top.
    for (const auto& d : detalles) {
        *d.card = new Card(d.title, d.subtitle);
        *d.story = historia(d.estilo);
        (*d.card)->box->addWidget(*d.story);
        *d.tabla = _result_detail_table();
        (*d.card)->box->addWidget(*d.tabla);
        root->addWidget(*d.card);
    }

    auto* evrow = new QHBoxLayout();
    evrow->setSpacing(8);
    auto* evidence = new Card("EVIDENCIA ECONÓMICA",
                              "Venta vinculada a evidencias de mejora. Es evidencia observada, no crecimiento neto "
                              "causado por DORVA.");
    auto* eh = new QHBoxLayout();
    eh->setSpacing(7);
    evidence_managed = new Metric("Con gestión previa", "Venta de evidencias materializadas", GREEN, GREEN_SOFT);
    evidence_natural = new Metric("Sin gestión previa", "Venta de evidencias naturales", NATURAL, "#F8F5FA");
    eh->addWidget(evidence_managed);
    eh->addWidget(evidence_natural);
    evidence->box->addLayout(eh);
    evidence_note = historia("font-size:9px;color:" + kMuted + ";border:none;");
    evidence->box->addWidget(evidence_note);
    // Stretch 2 here against 3 for the commercial card gives this one about 40 percent of the row;
    // it holds two tiles side by side, the other three.
    evrow->addWidget(evidence, 2);
    auto* commercial = new Card("¿DE QUÉ MANERA MEJORAMOS?",
                                "Resultados comerciales del periodo: clientes, productos, marcas y cross-sell.");
    auto* cg = new QGridLayout();
    cg->setSpacing(6);
    const std::vector<std::pair<QString, QString>> com{
        {"Clientes nuevos", "No se atribuyen automáticamente a DORVA"},
        {"Clientes reactivados", "Regresaron después de inactividad"},
        {"Productos recuperados", "Producto objetivo vuelve a compra"},
        {"Marcas reintroducidas", "Marca histórica vuelve tras ≥90 días"},
        {"Cross-sell logrados", "Producto objetivo comprado"}};
    // As with driver_metrics, the position in com is the tile's index in commercial_metrics from
    // here on.
    for (std::size_t i = 0; i < com.size(); ++i) {
        auto* m = new Metric(com[i].first, com[i].second, GREEN, GREEN_SOFT);
        commercial_metrics.push_back(m);
        cg->addWidget(m, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    commercial->box->addLayout(cg);
    evrow->addWidget(commercial, 3);
    root->addLayout(evrow);

    load_compare = new Card("AVANCE CARGA A CARGA",
                            "Qué cambió porque incorporaste nueva información. No compara periodos comerciales ni "
                            "adjudica causalidad.");
    auto* lfilters = new QHBoxLayout();
    lfilters->setSpacing(8);
    auto* lc1 = new QVBoxLayout();
    lc1->setSpacing(2);
    lc1->addWidget(etiqueta("CARGA A REVISAR", "color:" + kMuted + ";font-size:8px;font-weight:800;border:none;"));
    // Depends on the order of building: both combos come from the header. Their lists are linked
    // as well, since comparar offers only loads earlier than the one read, a rule _fill_controls
    // applies at each answer.
    lc1->addWidget(carga);
    auto* lc2 = new QVBoxLayout();
    lc2->setSpacing(2);
    lc2->addWidget(etiqueta("COMPARAR CONTRA", "color:" + kMuted + ";font-size:8px;font-weight:800;border:none;"));
    lc2->addWidget(comparar);
    lfilters->addLayout(lc1, 1);
    lfilters->addLayout(lc2, 1);
    load_compare->box->addLayout(lfilters);
    load_compare_text = historia("color:" + kInk + ";font-size:10px;border:none;padding:4px;");
    load_compare->box->addWidget(load_compare_text);
    root->addWidget(load_compare);

    auto* load = new Card("EVOLUCIÓN POR CARGA",
                          "La película de DORVA: recuperaciones con y sin gestión conforme entran nuevos cortes.");
    chart_loads = new ChartLoads();
    load->box->addWidget(chart_loads);
    root->addWidget(load);
}

void PantallaResultadosOperacionBase::_build_outlook() {
    _section_title("04", "¿PARA DÓNDE VAMOS?",
                   "Historia de lo que está en juego durante los próximos 30 días y, debajo, la evidencia fría que la "
                   "sustenta. No es forecast de venta.");
    auto* future = new Card("PRÓXIMOS 30 DÍAS DESDE EL ÚLTIMO CORTE",
                            "Historia económica primero; debajo, cantidad de oportunidades, clientes y valor histórico "
                            "asociado. No es forecast.");
    future_story =
        historia("font-size:11px;font-weight:700;color:" + kInk + ";border:none;background:#FFF8EF;padding:9px;");
    future->box->addWidget(future_story);
    auto* fg = new QGridLayout();
    fg->setSpacing(7);
    // Each row joins the member to set with its caption and first note, and the loop creates the
    // tile through the pointer. Here too the caption counts and not the name: next_active is the
    // tile of Valor económico asociado, while Gestiones activas is next_actions.
    const std::vector<std::tuple<Metric**, QString, QString>> tiles{
        {&next_active, "Valor económico asociado", "Referencia histórica; no es venta esperada ni asegurada"},
        {&next_rebuy, "Recompra / próxima compra", "Cantidad + referencia económica"},
        {&next_recover, "Recuperación", "Cantidad + referencia económica"},
        {&next_risk, "Riesgo margen / precio", "Cantidad + referencia económica"},
        {&next_actions, "Gestiones activas", "Casos en movimiento y referencia asociada"},
        {&next_fresh, "Vigencia de datos", "Se degrada mientras no haya nueva carga"}};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        auto& [dest, cap, nota] = tiles[i];
        *dest = new Metric(cap, nota, ORANGE, ORANGE_SOFT);
        // The first note is kept beside its tile, so it can be put back after other text has been
        // written into the label.
        notas_next_.emplace_back(*dest, nota);
        fg->addWidget(*dest, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    future->box->addLayout(fg);
    future->box->addWidget(etiqueta("EVIDENCIA FRÍA · VALOR DE REFERENCIA POR FRENTE",
                                    "color:#A55508;font-size:8px;font-weight:900;border:none;padding-top:4px;"));
    future_table = ui::kit::vista_textos({"Frente", "Oportunidades", "Clientes", "Valor económico asociado"});
    _table(future_table);
    future_table->verticalHeader()->setVisible(false);
    future_table->setMaximumHeight(190);
    future->box->addWidget(future_table);
    future_note = historia("color:" + kMuted + ";font-size:9px;border:none;padding:5px;");
    future->box->addWidget(future_note);
    root->addWidget(future);

    // Kept in a card apart from the outlook above, so that goal figures are not read as part of
    // the 30-day reference values.
    auto* goal = new Card("META / CIERRE DEL MES",
                          "Contexto de OBJETIVOS. Es secundario a la perspectiva operativa y no se presenta como "
                          "forecast validado.");
    auto* gh = new QHBoxLayout();
    goal_progress = new Metric("Venta / meta", "Misma fuente que OBJETIVOS / RESUMEN", ORANGE, ORANGE_SOFT);
    goal_close =
        new Metric("Cierre orientativo", "Solo cuando la fuente compartida puede calcularlo", ORANGE, ORANGE_SOFT);
    goal_note = historia("color:" + kInk + ";font-size:10px;border:none;padding:8px;");
    gh->addWidget(goal_progress, 1);
    gh->addWidget(goal_close, 1);
    gh->addWidget(goal_note, 3);
    goal->box->addLayout(gh);
    root->addWidget(goal);

    auto* detail = new Card("TRAZABILIDAD DEL CAMBIO",
                            "Aquí puedes comprobar de dónde salió cada mejora, deterioro o falta de avance.");
    auto* tools = new QHBoxLayout();
    tools->addStretch(1);
    // The name ends in an underscore because export is a reserved word in C++. The button
    // downloads the same rows the table below it shows: both come from
    // modelo.cambio_periodo.detalle.
    export_ = new QPushButton("DESCARGAR EXCEL");
    export_->setObjectName("res2Secondary");
    connect(export_, &QPushButton::clicked, this, [this] { _export(); });
    tools->addWidget(export_);
    detail->box->addLayout(tools);
    // Ten columns, but the last, index 9, gets a button from _paint_detail and no text through the
    // model. A column inserted before it moves that index.
    table = ui::kit::vista_textos(
        {"Origen", "Cliente", "Señal", "Responsable", "Gestión", "Resultado", "Evidencia", "Importe", "Estado", "Ver"});
    _table(table);
    table->setMinimumHeight(300);
    detail->box->addWidget(table);
    root->addWidget(detail);
}

// ---- Load cycle ---------------------------------------------------------------------------------

OpcionesOperacion PantallaResultadosOperacionBase::_argumentos() const {
    // Collects plain values, so that the result no longer depends on a widget and can be handed to
    // the read.
    OpcionesOperacion o;
    o.empresa_id = empresa_id;
    // Tells two kinds of absence apart. An empty combo and the entry Última carga disponible,
    // which has no data, give no id and leave the choice to the service. Sin comparación holds 0,
    // which goes out as a real value and asks for no comparison.
    const auto id = [](const QComboBox* c) -> std::optional<std::int64_t> {
        if (c->count() == 0) return std::nullopt;
        const QVariant d = c->currentData();
        if (!d.isValid() || d.isNull()) return std::nullopt;
        return d.toLongLong();
    };
    o.carga_id = id(carga);
    // The default comparison is asked for again on every read, so that it
    // follows the current load; a load the user picked is sent as such.
    o.comparar_carga_id = comparar_por_omision_ ? std::nullopt : id(comparar);
    // A combo with no current item gives an empty string, and the default code is sent in its
    // place.
    const auto codigo = [](const QComboBox* c, const char* defecto) {
        const QString s = c->currentData().toString();
        return s.isEmpty() ? std::string(defecto) : s.toStdString();
    };
    o.vendedor = codigo(vendedor, "TODOS");
    o.incidencia = codigo(incidencia, "TODAS");
    o.estado_resultado = codigo(estado, "TODOS");
    // The running month of the data calendar until the user picks a period:
    // on current data, once the cut's month is over, the clock's month.
    o.periodo_codigo = periodo_por_omision_ ? std::string(core::servicios::resultados_periodos::PERIODO_EN_CURSO)
                                            : codigo(periodo, "MES_CORTE");
    // Dates count for PERSONALIZADO alone; for the named periods both fields stay as they are in a
    // new OpcionesOperacion. The day is sent as text such as 2026-03-01, whatever format the
    // editor displays.
    if (periodo->currentData().toString() == "PERSONALIZADO") {
        o.periodo_inicio = desde->date().toString("yyyy-MM-dd").toStdString();
        o.periodo_fin = hasta->date().toString("yyyy-MM-dd").toStdString();
    }
    return o;
}

// ACTUALIZAR and the filters force a read, even if the last answer still holds. Without force the
// reader decides whether one is needed, which suits a caller that merely brings the page into
// view.
void PantallaResultadosOperacionBase::cargar(bool force) {
    if (force) lector_->solicitar();
    else lector_->solicitar_si_hace_falta();
}

// Changes no figure itself: what is on screen stays until a new answer is painted.
void PantallaResultadosOperacionBase::invalidar() { lector_->vencer(); }

// Runs for the user's changes and for the page's own. The date fields are brought into line in
// both cases, but a load is asked for only outside the filling of the controls and after a first
// answer. Before that answer a change just stays in its control, where the next request picks it
// up.
void PantallaResultadosOperacionBase::_filter_changed() {
    _toggle_custom_dates();
    if (!_llenando && _cargado) cargar(true);
}

// Hidden fields keep their dates, which _fill_controls sets to the range last read. Choosing
// PERSONALIZADO after a read of March therefore starts from 1 to 31 March, and the load that
// follows uses that range until a date is changed.
void PantallaResultadosOperacionBase::_toggle_custom_dates() {
    const bool custom = periodo->currentData().toString() == "PERSONALIZADO";
    desde->setEnabled(custom);
    hasta->setEnabled(custom);
    date_box->setVisible(custom);
}

// Entry 0 is the fixed choice with its own data, followed by the loads in the order given.
// antes_de leaves out its own id and higher ones: with 12, load 11 stays while 12 and 13 go, so a
// load is not offered for comparison with itself or a later one. If current is absent or was left
// out, entry 0 is selected.
void PantallaResultadosOperacionBase::_combo_cargas(QComboBox* combo, const QString& first_text,
                                                    const QVariant& first_data, const std::vector<EntradaCarga>& items,
                                                    std::optional<std::int64_t> current,
                                                    std::optional<std::int64_t> antes_de) {
    // clear() and the first addItem move the current index, and each move would send a signal.
    // Blocking them keeps the handlers from taking the refill for a choice by the user, in
    // addition to the guard by _llenando.
    const QSignalBlocker bloqueo(combo);
    combo->clear();
    combo->addItem(first_text, first_data);
    int elegido = 0;
    for (const auto& c : items) {
        if (antes_de && c.carga_id >= *antes_de) continue;
        // A load without a label is shown by its number. A state other than ANALIZADA or
        // COMPLETADO is added behind it, so load 12 in state X reads 12 · X.
        QString label = c.etiqueta.empty() ? QString::number(c.carga_id) : q(c.etiqueta);
        if (!c.estado_visual.empty() && c.estado_visual != "ANALIZADA" && c.estado_visual != "COMPLETADO")
            label += " · " + q(c.estado_visual);
        combo->addItem(label, QVariant::fromValue<qint64>(c.carga_id));
        // The position is that of the entry just added, so it allows for the fixed first entry and
        // for loads skipped above; the index within items would not. Testing elegido for 0 keeps
        // the first match if an id occurs twice.
        if (current && *current == c.carga_id && elegido == 0) elegido = combo->count() - 1;
    }
    combo->setCurrentIndex(elegido);
}

// The text of an entry is also its data, so the name shown is the one _argumentos sends back. If
// the name used in the read is not in the list, entry 0 is selected, which for vendedor means the
// whole company.
void PantallaResultadosOperacionBase::_combo_nombres(QComboBox* combo, const QString& first_text,
                                                     const QString& first_data, const std::vector<std::string>& items,
                                                     const std::string& current) {
    const QSignalBlocker bloqueo(combo);
    combo->clear();
    combo->addItem(first_text, first_data);
    for (const auto& i : items) combo->addItem(q(i), q(i));
    const int idx = combo->findData(q(current));
    combo->setCurrentIndex(idx >= 0 ? idx : 0);
}

// Sets the controls from the answer and not from the last click, so that they describe the figures
// on screen. It has to run with _llenando set: periodo, the two dates and estado are changed here
// without a signal blocker, and their signals do reach _filter_changed.
void PantallaResultadosOperacionBase::_fill_controls() {
    const auto& cats = modelo.catalogos;
    const auto& per = modelo.periodo;
    const QString codigo = modelo.filtros_periodo.empty() ? "MES_CORTE" : q(modelo.filtros_periodo);
    // findData gives -1 for a code that is not in the list. setCurrentIndex(-1) would leave the
    // combo blank, so entry 0, Mes actual, is taken instead.
    const int ip = periodo->findData(codigo);
    periodo->setCurrentIndex(ip >= 0 ? ip : 0);
    const auto fecha = [](const std::optional<std::string>& t) {
        // Cuts the text to ten characters, the length of 2026-03-01, so that a time after the date
        // does not spoil the parsing. Missing or unreadable text gives an invalid date, and the
        // editor below then keeps the one it has.
        return (t && !t->empty()) ? QDate::fromString(q(primeros(*t, 10)), "yyyy-MM-dd") : QDate();
    };
    if (const QDate d = fecha(per.inicio); d.isValid()) desde->setDate(d);
    if (const QDate d = fecha(per.fin); d.isValid()) hasta->setDate(d);
    _toggle_custom_dates();
    // An answer without a coverage state counts as complete. Of the states, just SIN_DATOS and
    // PARCIAL add words to the range, so an unknown one passes without a notice.
    const std::string est = modelo.cobertura_periodo.estado.empty() ? "COMPLETA" : modelo.cobertura_periodo.estado;
    const std::string sufijo = est == "SIN_DATOS" ? " · SIN DATOS CARGADOS EN ESTE RANGO"
                               : est == "PARCIAL" ? " · COBERTURA PARCIAL"
                                                  : "";
    period_range->setText(q("Periodo seleccionado: " + _date(V(per.inicio)) + " → " + _date(V(per.fin)) +
                            " · último dato de ventas: " + _date(V(modelo.corte)) + sufijo));
    // "Última carga disponible" stays chosen while the read asked for the
    // latest load; the compare list holds only loads earlier than the one
    // read, and "Sin comparación" asks for none.
    _combo_cargas(carga, "Última carga disponible", QVariant(), cats.cargas, modelo.carga_pedida);
    // When the answer names no load the limit becomes 0, which leaves out positive ids, and Sin
    // comparación stands alone in the list.
    _combo_cargas(comparar, "Sin comparación", QVariant::fromValue<qint64>(0), cats.cargas, modelo.comparar_carga_id,
                  modelo.carga_id ? modelo.carga_id : std::optional<std::int64_t>(0));
    // Remembers whether the comparison read was picked or the default. For a default one the combo
    // shows the load that was used, yet the next read asks for the default again instead of fixing
    // that load.
    comparar_por_omision_ = !modelo.comparar_pedida;
    const auto o = [](const std::optional<std::string>& v, const char* d) {
        return (v && !v->empty()) ? *v : std::string(d);
    };
    _combo_nombres(vendedor, "Toda la empresa", "TODOS", cats.gestion.vendedores, o(modelo.filtros_vendedor, "TODOS"));
    _combo_nombres(incidencia, "Todas las incidencias", "TODAS", cats.gestion.incidencias,
                   o(modelo.filtros_incidencia, "TODAS"));
    const int ie = estado->findData(q(o(modelo.filtros_estado, "TODOS")));
    estado->setCurrentIndex(ie >= 0 ? ie : 0);
}

void PantallaResultadosOperacionBase::_received(const ModeloOperacion& m) {
    // Stored before the rest because _fill_controls and _paint_detail take their data from modelo
    // and not from the argument.
    modelo = m;
    _cargado = true;
    cubierta_->sin_ventas(m.sin_ventas);
    // Raised around _fill_controls and lowered after the catch, so that it comes down on either
    // path. Left up, it would make _filter_changed ignore the user's choices from then on.
    _llenando = true;
    bool lleno = true;
    try {
        _fill_controls();
    } catch (const std::exception&) {
        lleno = false;
    }
    _llenando = false;
    if (!lleno) return;
    try {
        // Painting comes after the controls are set and the flag is down. A standard exception
        // from it is reported like a failed read instead of travelling back into the reader's
        // callback.
        _paint();
    } catch (const std::exception& e) {
        _failed(q(core::plataforma::describir(e)));
    }
}

// Replaces two texts and nothing else: figures, tables and modelo remain those of the last answer,
// and the exports go on working from them. The button and the cursor are left to the slot for
// terminada.
void PantallaResultadosOperacionBase::_failed(const QString& msg) {
    status->setText("No se pudo actualizar RESULTADOS");
    executive->setText("No se pudo construir la lectura de RESULTADOS: " + msg);
}

// ---- Detail tables and case opening ------------------------------------------------------------------

namespace {

ui::kit::CeldaTexto celda(const std::string& texto) { return {q(texto)}; }

// For cells whose text colour carries the verdict. color must be a string QColor can read, such as
// #16864B.
ui::kit::CeldaTexto celda(const std::string& texto, const std::string& color) { return {q(texto), QColor(q(color))}; }

std::string texto_o_raya(const std::string& s) { return s.empty() ? "—" : s; }

// The management's day in the sales' calendar; the day it was recorded, when
// another, in its tooltip.
ui::kit::CeldaTexto celda_gestion(const FilaCambio& r) {
    ui::kit::CeldaTexto c = celda(_date(V(r.fecha_gestion)));
    // A recorded date without a management date also counts as different, since an optional with a
    // value never equals an empty one, and the cell then gets its tooltip too.
    if (r.fecha_registro_gestion && !r.fecha_registro_gestion->empty() && r.fecha_registro_gestion != r.fecha_gestion)
        c.ayuda = q("Registrada el " + _date(V(r.fecha_registro_gestion)));
    return c;
}

}  // namespace

// A null rows pointer stands for an empty group and hands the table a list without rows, so that
// nothing from the answer before remains. pending marks cases with no outcome yet; their last
// column shows the state alone.
void PantallaResultadosOperacionBase::_fill_result_detail(QTableView* t, const std::vector<FilaCambio>* rows,
                                                          bool pending) {
    const std::vector<FilaCambio> vacias;
    const auto& filas = rows ? *rows : vacias;
    std::vector<ui::kit::FilaTextos> celdas;
    celdas.reserve(filas.size());
    for (const auto& r : filas) {
        std::string estado_txt = texto_o_raya(r.estado);
        if (!pending) {
            // One piece of proof follows the state: the document, else the evidence with its date
            // if there is one, else the date alone. With the state MEJORA and the document F-10
            // the cell reads MEJORA · F-10, and evidence and date are not added.
            if (!r.documento.empty()) estado_txt = r.estado + " · " + r.documento;
            else if (!r.evidencia.empty())
                estado_txt = r.estado + " · " + r.evidencia +
                             (r.fecha_resultado && !r.fecha_resultado->empty() ? " · " + _date(V(r.fecha_resultado))
                                                                               : std::string());
            else if (r.fecha_resultado && !r.fecha_resultado->empty())
                estado_txt = r.estado + " · " + _date(V(r.fecha_resultado));
        }
        // A missing amount must not look like zero: the first gives a dash, the second goes
        // through _money. A missing change also gets no colour, as there is no figure to judge.
        const auto dinero = [](const std::optional<double>& v) { return v ? _money(V(*v)) : std::string("—"); };
        const std::string cambio = dinero(r.cambio_venta_cliente);
        celdas.push_back(
            {celda(texto_o_raya(r.cliente)), celda(texto_o_raya(r.senal)), celda(texto_o_raya(r.responsable)),
             celda_gestion(r), celda(dinero(r.venta_cliente_anterior)), celda(dinero(r.venta_cliente_actual)),
             r.cambio_venta_cliente ? celda(cambio, _color_change(V(r.cambio_venta_cliente))) : celda(cambio),
             celda(estado_txt, r.tipo_cambio == "MEJORA"      ? GREEN
                               : r.tipo_cambio == "DETERIORO" ? RED
                                                              : ORANGE)});
    }
    ui::kit::fijar_textos(*ui::kit::modelo_de(t), std::move(celdas));
    // Row heights depend on the texts, so this has to follow fijar_textos.
    t->resizeRowsToContents();
}

// Goes over the same rows twice: first for the texts of nine columns, then for a button in the
// tenth. Row i of the table is entry i of detalle, and the pairing of button and case rests on
// that.
void PantallaResultadosOperacionBase::_paint_detail() {
    const auto& filas = modelo.cambio_periodo.detalle;
    std::vector<ui::kit::FilaTextos> celdas;
    celdas.reserve(filas.size());
    for (const auto& r : filas) {
        // This text stays when document, evidence and result date are all missing. A date on its
        // own still shows that there was an outcome, so the cell then says Evidencia comercial.
        std::string evidencia = "Sin resultado materializado";
        if (!r.documento.empty()) evidencia = r.documento;
        else if (!r.evidencia.empty()) evidencia = r.evidencia;
        else if (r.fecha_resultado && !r.fecha_resultado->empty()) evidencia = "Evidencia comercial";
        // Orange covers the two undecided types, SIN_AVANCE and EVALUACION. A type not listed here
        // falls to the muted tone, so it appears without a verdict.
        const std::string color = r.tipo_cambio == "MEJORA"                                          ? GREEN
                                  : r.tipo_cambio == "DETERIORO"                                     ? RED
                                  : (r.tipo_cambio == "SIN_AVANCE" || r.tipo_cambio == "EVALUACION") ? ORANGE
                                                                                                     : MUTED;
        // The last column ("Ver") holds a button, not a text.
        celdas.push_back({r.origen == "SIN GESTIÓN PREVIA" ? celda(r.origen, NATURAL) : celda(texto_o_raya(r.origen)),
                          celda(texto_o_raya(r.cliente)), celda(texto_o_raya(r.senal)),
                          celda(texto_o_raya(r.responsable)), celda_gestion(r), celda(_date(V(r.fecha_resultado))),
                          celda(evidencia),
                          celda(r.importe_evidencia ? _money_short(V(*r.importe_evidencia)) : std::string("—")),
                          celda(texto_o_raya(r.estado), color)});
    }
    // The texts go in before the buttons because the model must already have the rows: an index
    // for a row that does not exist is invalid, and setIndexWidget ignores it.
    ui::kit::fijar_textos(*ui::kit::modelo_de(table), std::move(celdas));
    for (std::size_t i = 0; i < filas.size(); ++i) {
        // A row without a usable id still gets its button, disabled and unconnected, so that the
        // column looks the same throughout.
        const auto id = entero(filas[i].oportunidad_id);
        auto* ver = new QPushButton("VER");
        ver->setObjectName("res2Secondary");
        ver->setEnabled(id.has_value());
        if (id) {
            // The id is captured by value because filas refers into modelo, which the next answer
            // overwrites while this button may still be on screen.
            const std::int64_t oid = *id;
            connect(ver, &QPushButton::clicked, this, [this, oid] { _open_case(oid); });
        }
        // The view takes ownership of the button and deletes the one it replaces at the same
        // index, so nothing has to be freed here.
        table->setIndexWidget(table->model()->index(static_cast<int>(i), 9), ver);
    }
    table->resizeRowsToContents();
}

// Called from a button's click, where an exception must not travel back into Qt's event handling,
// so it ends here as a message.
void PantallaResultadosOperacionBase::_open_case(std::int64_t oid) {
    try {
        dialogos.abrir_evidencia(oid);
    } catch (const std::exception& e) {
        dialogos.criticar("No se pudo abrir la evidencia", q(core::plataforma::describir(e)));
    }
}

// ---- Exports ---------------------------------------------------------------------------------------------

void PantallaResultadosOperacionBase::_export_pdf() {
    QString ruta = dialogos.pedir_ruta("Exportar RESULTADOS a PDF", "DORVA_RESULTADOS.pdf", "PDF (*.pdf)");
    // An empty path means the user cancelled. The test has to come before con_extension, which
    // would turn it into a file named .pdf.
    if (ruta.isEmpty()) return;
    ruta = con_extension(ruta, ".pdf");
    try {
        // The picture is taken of content and not of the scroll area, so it includes what is
        // scrolled out of sight. adjustSize first brings the widget to the size its layout asks
        // for.
        content->adjustSize();
        const QPixmap pix = content->grab();
        // Checked before the document is created, so a failed capture does not touch the file at
        // the chosen path.
        if (pix.isNull() || pix.width() <= 0 || pix.height() <= 0)
            throw core::plataforma::ErrorEjecucion("No se pudo capturar la vista de RESULTADOS");
        ui::kit::DocumentoPdf pdf(ruta, QPageSize(QPageSize::A4), QPageLayout::Landscape, 150);
        const QRectF page = area_dibujo(QRectF(pdf.area()));
        ui::kit::pintar_por_paginas(pdf, pix, page);
        // The document is finished before success is announced, so an exception at this step leads
        // to the error message alone.
        pdf.terminar();
        dialogos.informar("RESULTADOS", "PDF generado correctamente.\n\n" + ruta);
    } catch (const std::exception& e) {
        dialogos.criticar("RESULTADOS", "No se pudo generar el PDF:\n" + ui::kit::explicar_error(e));
    }
}

}  // namespace ui::resultados

#include "core/plataforma/xlsx_escritura.hpp"

namespace ui::resultados {

// Works from the last answer and takes nothing from the table widget, so a filter counts only as
// far as that read applied it. Without rows it says so and asks for no path.
void PantallaResultadosOperacionBase::_export() {
    if (modelo.cambio_periodo.detalle.empty()) {
        dialogos.informar("RESULTADOS", "No hay cambios trazables con el filtro actual.");
        return;
    }
    QString ruta = dialogos.pedir_ruta("Descargar resultados", "DORVA_RESULTADOS_CAMBIO.xlsx", "Excel (*.xlsx)");
    if (ruta.isEmpty()) return;
    ruta = con_extension(ruta, ".xlsx");
    try {
        namespace xe = core::plataforma::xlsx_escritura;
        // The header travels as the first row of what filas_excel returns. The success message
        // comes after the write, so an exception from it skips that message.
        xe::escribir_libro(std::filesystem::path(ruta.toStdString()),
                           {xe::hoja_con_encabezado("Cambio", filas_excel(modelo))});
        dialogos.informar("RESULTADOS", "Archivo generado correctamente.");
    } catch (const std::exception& e) {
        dialogos.criticar("RESULTADOS",
                          "No se pudo generar el Excel:\n" + QString::fromStdString(core::plataforma::explicar(e)));
    }
}

}  // namespace ui::resultados
