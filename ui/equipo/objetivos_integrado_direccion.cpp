/*
 * Builds and drives a management panel with three columns: detected alerts, clients to step in on,
 * and a reading of the selected client, with four action buttons below. Data comes from the
 * controller the panel owns. `cargar_desde_controlador` fills the alerts and then repaints the
 * interventions, while a change of filter repaints only the interventions. `intervenciones` and
 * the rows of its table share one index, and `_actual` keeps a copy of the row being read, which
 * the buttons act on. The value readers at the top turn loosely typed cells into text, numbers or
 * dates, with a default for null or unreadable ones.
 */
#include "ui/equipo/objetivos_integrado_direccion.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "ui/kit/lectura.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QInputDialog>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <tuple>
#include <variant>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/kit/titulos_tabla.hpp"

namespace ui::equipo::objetivos_integrado_v1 {

namespace pf = core::plataforma;
namespace ed = core::servicios::equipo_direccion_v2;
using pf::Valor;
using ui::kit::q;

// ---- Value readers ------------------------------------------------------------------------

namespace {

// Null becomes an empty string, so callers test for emptiness instead of null. Booleans read
// "True" or "False", not 1 or 0. The string is taken last with std::get, which throws if the
// variant holds a type not handled above it.
std::string texto_crudo(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return {};
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return pf::texto_real(*d);
    return std::get<std::string>(v);
}

// Trims through QString, so that text made only of blanks comes out empty.
std::string recortar(const std::string& s) { return q(s).trimmed().toStdString(); }

// The trimmed text as std::string, for comparisons, keys and emptiness tests outside the widgets.
std::string t(const Valor& v) { return _dir_texto(v).toStdString(); }

}  // namespace

// Text for display and for emptiness tests: a cell holding only blanks counts as empty here, while
// `texto_crudo` keeps its spaces.
QString _dir_texto(const Valor& v) { return q(texto_crudo(v)).trimmed(); }

// Null and text that does not parse as a real both give 0.0, so a caller cannot tell a missing
// amount from a true zero. The sort keys of the interventions and the score cell rely on getting a
// number for each row.
double _dir_numero(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return 0.0;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    const auto r = pf::real_desde_texto(std::get<std::string>(v));
    return r.value_or(0.0);
}

// Null and booleans are settled first, so the general conversion sees only numbers and texts. When
// it yields no integer, as for the text "abc", the cell still shows "0".
QString _dir_entero(const Valor& v) {
    std::optional<std::int64_t> n;
    if (std::holds_alternative<std::monostate>(v)) n = 0;
    else if (const auto* b = std::get_if<bool>(&v)) n = *b ? 1 : 0;
    else n = pf::entero_desde_valor(v);  // reals truncated; texts must be integer numerals
    return n ? q(pf::miles_entero(*n)) : QStringLiteral("0");
}

// Only the first ten characters are parsed, which drops a time part: "2024-03-09 14:20" is read as
// "2024-03-09". An empty or unreadable date shows "—".
QString _dir_fecha(const Valor& v) {
    const std::string s = _dir_texto(v).left(10).toStdString();
    const auto f = pf::fecha_desde_iso_formas(s);
    return f ? q(pf::texto_iso(*f)) : QStringLiteral("—");
}

// Maps a free alert type to a fixed heading by looking for fragments in its upper-case form. The
// first match wins, so the order matters: "Recompra vencida" stops at RECOMP and would be taken
// for an overdue follow-up if VENCID were tested earlier.
QString _nombre_alerta(const Valor& tipo) {
    const QString crudo = _dir_texto(tipo);
    const QString m = q(pf::mayusculas(crudo.toStdString()));
    // Tested before MARGEN, so a type such as "margen en riesgo" gets the strategic clients
    // heading, not the margin one.
    if (m.contains("ESTRAT") || m.contains("RIESGO")) return QStringLiteral("CLIENTES ESTRATÉGICOS EN RIESGO");
    if (m.contains("MARGEN")) return QStringLiteral("MARGEN DETERIORADO");
    if (m.contains("RECOMP")) return QStringLiteral("RECOMPRA VENCIDA EN CUENTAS CLAVE");
    if (m.contains("RESPONSABLE")) return QStringLiteral("SIN RESPONSABLE");
    if (m.contains("VENCID")) return QStringLiteral("GESTIÓN VENCIDA");
    // An unknown type is shown as it was written, trimmed but not upper-cased; only an empty one
    // gets the generic heading.
    return crudo.isEmpty() ? QStringLiteral("SEÑAL DETECTADA") : crudo;
}

// Gives the impact text of an alert. The action carried by the alert itself wins; otherwise the
// sentence depends on the heading from `_nombre_alerta`, so changing a heading there can change
// which sentence is chosen here.
QString _impacto_alerta(const ed::Alerta& a) {
    const QString accion = _dir_texto(Valor{a.accion});
    if (!accion.isEmpty()) return accion;
    const QString nombre = _nombre_alerta(Valor{a.tipo});
    // These tests run on the fixed headings, not on the raw type. The strategic clients and
    // overdue follow-up headings contain none of the three words and fall through to the last
    // sentence.
    if (nombre.contains("MARGEN"))
        return q(core::plataforma::cantidad(a.cantidad, "caso", "casos")) + QStringLiteral(" con utilidad a revisar.");
    if (nombre.contains("RESPONSABLE")) return QStringLiteral("Requiere decisión gerencial.");
    if (nombre.contains("RECOMPRA")) return QStringLiteral("Historial relevante con señal de recompra.");
    return QStringLiteral("Revisar detalle comercial y responsable.");
}

// ---- Panel ------------------------------------------------------------------------------------

namespace {

// Makes a label without a parent; the layout it is added to places it under its widget. The object
// name is what the panel's style sheet selects on, so renaming one here or there drops its style.
QLabel* etiqueta(const QString& texto, const char* nombre = nullptr, bool envolver = false) {
    auto* l = new QLabel(texto);
    if (nombre) l->setObjectName(nombre);
    l->setWordWrap(envolver);
    // Client names and notes come from data: plain text keeps a "<" or "&" in them literal instead
    // of letting Qt detect rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The texts of a direction table, trimmed: an empty cell shows "—", a full
// one has its whole text as tooltip (an elided cell reads whole on hover).
class ModeloTextos : public ui::kit::ModeloTabla {
public:
    // The columns are fixed once, with zero rows, and read their cells through `this`. Later fills
    // replace only the rows, so headings and alignment stay as built. `derecha` holds the column
    // indexes aligned as numbers.
    ModeloTextos(const QStringList& cab, std::set<int> derecha, QObject* padre) : ModeloTabla(padre) {
        std::vector<ui::kit::ColumnaTabla> columnas;
        for (int c = 0; c < cab.size(); ++c) {
            ui::kit::ColumnaTabla col;
            col.titulo = cab[c];
            col.texto = [this, c](int i) {
                const QString& x = celda(i, c);
                return x.isEmpty() ? QStringLiteral("—") : x;
            };
            col.alineacion = derecha.count(c) ? ui::kit::ALINEAR_NUMERO : ui::kit::ALINEAR_TEXTO;
            // An invalid QVariant means no tooltip, so hovering over a "—" shows nothing.
            col.ayuda = [this, c](int i) {
                const QString& x = celda(i, c);
                return x.isEmpty() ? QVariant() : QVariant(x);
            };
            columnas.push_back(std::move(col));
        }
        fijar(0, std::move(columnas));
    }

    // Takes the rows by value, trims them and swaps them in. Trimming here is what makes a blank
    // cell count as empty in the dash and tooltip tests.
    void llenar(std::vector<QStringList> filas) {
        for (auto& f : filas)
            for (auto& x : f) x = x.trimmed();
        // The count is taken before the lambda moves `filas` away; read afterwards it would no
        // longer be reliable.
        const int n = static_cast<int>(filas.size());
        // The rows are replaced inside the callback, so that the base model controls the moment at
        // which the row count and the stored texts change together.
        rellenar(n, [&] { filas_ = std::move(filas); });
    }

private:
    // No bounds check: each row given to `llenar` must have at least as many cells as the table
    // has headings.
    const QString& celda(int i, int c) const { return filas_[static_cast<std::size_t>(i)][c]; }

    std::vector<QStringList> filas_;
};

// Builds a read-only table that selects one whole row at a time. `modos` gives one resize mode per
// column in heading order and must not be longer than the headings.
QTableView* tabla(const QStringList& cab, const std::vector<QHeaderView::ResizeMode>& modos, std::set<int> derecha) {
    auto* t = new QTableView;
    // The view does not own a model set on it, so the model gets the view as parent and is deleted
    // with it. It must be set before the loop below, because the header has no sections to
    // configure until then.
    t->setModel(new ModeloTextos(cab, std::move(derecha), t));
    for (int i = 0; i < static_cast<int>(modos.size()); ++i) t->horizontalHeader()->setSectionResizeMode(i, modos[i]);
    t->verticalHeader()->hide();
    t->setAlternatingRowColors(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tall enough for a few rows; more would push the panel past the window
    // and clip it, since the screen's header already takes half of it.
    t->setMinimumHeight(150);
    return t;
}

// The cast is unchecked: pass only views made by `tabla`, whose model is a `ModeloTextos`.
void llenar(QTableView* t, std::vector<QStringList> filas) {
    static_cast<ModeloTextos*>(t->model())->llenar(std::move(filas));
}

// Returns the first text that is not blank, trimmed, or an empty string when there is none. The
// order of the list is therefore the order of preference: {"", "  ", " B "} gives "B".
QString primero(std::initializer_list<QString> textos) {
    for (const auto& x : textos)
        if (!x.trimmed().isEmpty()) return x.trimmed();
    return {};
}

// Goes through `_dir_numero`, so a missing score is formatted as zero and not shown as "—".
QString score_texto(const Valor& v) { return q(pf::fijo(_dir_numero(v), 0)); }

}  // namespace

// Takes ownership of the controller and builds the widgets, but loads no data: the tables stay
// empty until `cargar_desde_controlador` runs. The default dialogs are set here and held in a
// member, so they can be replaced.
PanelDireccionV1::PanelDireccionV1(std::unique_ptr<AnfitrionDireccionV1> c, QWidget* parent)
    : QWidget(parent), controlador(std::move(c)), dialogos(DialogosDireccion::predeterminados()) {
    // The "#" selectors match the object names given below. ".QTableView" with its leading dot
    // matches that exact class only, so a table changed to a subclass would lose these colours.
    setStyleSheet(QStringLiteral(
        "QFrame#dirCard, QFrame#dirBand, QFrame#dirDetalle{background:#FFFFFF; border:1px solid #E5DAEF; "
        "border-radius:10px;}"
        "QLabel#dirTitulo{color:#20162B; font-size:15px; font-weight:800;}"
        "QLabel#dirSubtitulo{color:#746981; font-size:10px;}"
        "QLabel#dirMicro{color:#6F42B5; font-size:11px; font-weight:800;}"
        "QLabel#dirDetalleTitulo{color:#2A1A39; font-size:11px; font-weight:800;}"
        "QLabel#dirDetalleTexto{color:#4D3F5A; font-size:11px;}"
        "QLabel#dirBadge{background:#F6EFFB;color:#6F42B5;border:1px solid #E8DCF5;border-radius:6px;padding:4px "
        "8px;font-weight:700;}"
        "QLabel#dirBadgeAlta{background:#FCEBEE;color:#D34A63;border:1px solid #F7D0D8;border-radius:6px;padding:4px "
        "8px;font-weight:700;}"
        "QLabel#dirLectura{background:#F3ECFB;color:#5B3C86;border:1px solid #E6DAF0;padding:7px "
        "10px;border-radius:7px;}"
        "QPushButton#dirPrimario{background:#7A48B6;color:white;font-weight:800;padding:9px 12px;border-radius:7px;}"
        "QPushButton#dirSecundario{background:#FFFFFF;color:#6F42B5;font-weight:700;padding:8px 12px;border:1px "
        "solid #DCCBEC;border-radius:7px;}"
        "QPushButton#dirPrimario:disabled{background:#C9B6E0;color:#F6F2FA;}"
        "QPushButton#dirSecundario:disabled{background:#F7F5F9;color:#B2A7BD;border-color:#EAE3F0;}"
        "QHeaderView::section{background:#F1EAF7;color:#5A3A86;border:none;padding:8px;font-weight:800;}"
        ".QTableView{background:#FFFFFF; alternate-background-color:#FBF9FD; gridline-color:#EFE7F5;}"
        "QComboBox{min-height:32px;}"
        "QScrollArea#dirLecturaScroll,QWidget#dirLecturaContenido{background:transparent;border:none;}"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(8, 6, 8, 6);
    raiz->setSpacing(10);

    auto* banda = new QFrame;
    banda->setObjectName("dirBand");
    auto* bl = new QHBoxLayout(banda);
    bl->setContentsMargins(12, 8, 12, 8);
    bl->setSpacing(8);
    auto* icono = etiqueta(QStringLiteral("◔"), "dirMicro");
    icono->setStyleSheet(QStringLiteral("font-size:18px; font-weight:900; color:#6F42B5; border:none;"));
    auto* lema = etiqueta(QStringLiteral("DIRECCIÓN COMERCIAL · Señales que requieren criterio gerencial. Aquí no se "
                                         "asignan tareas automáticamente; aquí se decide dónde intervenir."),
                          "dirDetalleTexto", true);
    lema->setStyleSheet(QStringLiteral("color:#5F4687; font-size:11px;"));
    bl->addWidget(icono);
    bl->addWidget(lema, 1);
    raiz->addWidget(banda);

    auto* columnas = new QHBoxLayout;
    columnas->setSpacing(10);
    auto* b1 = new QFrame;
    b1->setObjectName("dirCard");
    auto* l1 = new QVBoxLayout(b1);
    l1->setContentsMargins(10, 10, 10, 10);
    l1->setSpacing(8);
    l1->addWidget(etiqueta(QStringLiteral("01 · SEÑALES DETECTADAS"), "dirTitulo"));
    l1->addWidget(etiqueta(QStringLiteral("Qué está ocurriendo en el equipo"), "dirSubtitulo"));
    auto* fila_filtro = new QHBoxLayout;
    fila_filtro->setSpacing(6);
    fila_filtro->addWidget(new QLabel(QStringLiteral("TIPO DE ALERTA")));
    filtro_alerta = new QComboBox;
    ui::rueda_solo_con_foco(filtro_alerta);
    // The visible text and the item data differ: `_obtener_intervenciones` reads the data, so the
    // label can be reworded freely but the code "TODAS" cannot.
    filtro_alerta->addItem(QStringLiteral("Todas las alertas"), QStringLiteral("TODAS"));
    // Each code is compared with the upper-cased family of an opportunity, so it must stay in
    // capitals. The label is derived from it: "RECUPERAR" is shown as "Recuperar".
    for (const char* f : {"RECUPERAR", "CRECER", "VIZAZIZO", "ANTICIPAR", "PRIORIZAR"}) {
        const QString c = QString::fromLatin1(f);
        filtro_alerta->addItem(c.left(1) + c.mid(1).toLower(), c);
    }
    fila_filtro->addWidget(filtro_alerta, 1);
    l1->addLayout(fila_filtro);
    // The situation keeps its width; the impact text elides, whole in its tooltip.
    tabla_alertas = tabla({QStringLiteral("Situación"), QStringLiteral("Casos"), QStringLiteral("Impacto")},
                          {QHeaderView::ResizeToContents, QHeaderView::ResizeToContents, QHeaderView::Stretch}, {1});
    l1->addWidget(tabla_alertas, 1);

    auto* b2 = new QFrame;
    b2->setObjectName("dirCard");
    auto* l2 = new QVBoxLayout(b2);
    l2->setContentsMargins(10, 10, 10, 10);
    l2->setSpacing(8);
    titulo_intervenciones = etiqueta(QStringLiteral("02 · INTERVENCIONES PARA REVISAR"), "dirTitulo");
    l2->addWidget(titulo_intervenciones);
    l2->addWidget(
        etiqueta(QStringLiteral("Un cliente por fila · ordenado por valor e intervención sugerida"), "dirSubtitulo"));
    tabla_intervenciones =
        tabla({QStringLiteral("Prioridad"), QStringLiteral("Cliente"), QStringLiteral("Motivo principal"),
               QStringLiteral("Por qué importa"), QStringLiteral("Acción sugerida"), QStringLiteral("Score")},
              {QHeaderView::ResizeToContents, QHeaderView::Interactive, QHeaderView::Stretch, QHeaderView::Stretch,
               QHeaderView::Stretch, QHeaderView::ResizeToContents},
              {0, 5});
    // A long client name sized to its contents left the three reading columns
    // a few pixels each: the name gets a set width and elides like them.
    tabla_intervenciones->setColumnWidth(1, 150);
    tabla_intervenciones->horizontalHeader()->setMinimumSectionSize(40);
    ui::kit::titulos_en_dos_lineas(tabla_intervenciones);
    l2->addWidget(tabla_intervenciones, 1);

    auto* b3 = new QFrame;
    b3->setObjectName("dirDetalle");
    auto* l3 = new QVBoxLayout(b3);
    l3->setContentsMargins(12, 10, 12, 10);
    l3->setSpacing(8);
    l3->addWidget(etiqueta(QStringLiteral("03 · LECTURA GERENCIAL"), "dirTitulo"));
    l3->addWidget(etiqueta(QStringLiteral("Análisis del cliente seleccionado"), "dirSubtitulo"));
    // The cards keep their heights and scroll when the column is short,
    // instead of being squeezed over each other.
    auto* lectura = new QWidget;
    lectura->setObjectName("dirLecturaContenido");
    auto* ll = new QVBoxLayout(lectura);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(8);
    auto* desplazable = new QScrollArea;
    desplazable->setObjectName("dirLecturaScroll");
    desplazable->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the wrapping labels break their lines
    // there; together with the disabled horizontal bar this leaves only vertical scrolling.
    desplazable->setWidgetResizable(true);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->setWidget(lectura);
    auto* cab = new QFrame;
    cab->setObjectName("dirCard");
    auto* cl = new QVBoxLayout(cab);
    cl->setContentsMargins(10, 10, 10, 10);
    cl->setSpacing(4);
    auto* fila_cab = new QHBoxLayout;
    fila_cab->setSpacing(6);
    badge_familia = etiqueta(QStringLiteral("S"), "dirBadge");
    badge_familia->setFixedWidth(28);
    badge_familia->setAlignment(Qt::AlignCenter);
    auto* pila = new QVBoxLayout;
    pila->setSpacing(1);
    nombre_cliente = etiqueta(QStringLiteral("Sin selección"), nullptr, true);
    nombre_cliente->setStyleSheet(QStringLiteral("font-size:18px;font-weight:800;color:#241732;border:none;"));
    resumen_cliente = etiqueta(QStringLiteral("Selecciona una intervención"), "dirDetalleTexto", true);
    // The column is a fifth of the window: the priority badge goes under the
    // summary, so that the name keeps the card's width, and a name longer
    // than the card wraps (a single word too long for it is cut, never the card).
    nombre_cliente->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pila->addWidget(nombre_cliente);
    pila->addWidget(resumen_cliente);
    badge_prioridad = etiqueta(QStringLiteral("Prioridad"), "dirBadgeAlta");
    pila->addWidget(badge_prioridad, 0, Qt::AlignLeft);
    fila_cab->addWidget(badge_familia, 0);
    fila_cab->addLayout(pila, 1);
    cl->addLayout(fila_cab);
    ll->addWidget(cab);
    // Each title is paired with the address of the label member it fills, so the loop below both
    // builds the card and sets the member. `_limpiar_detalle` and `_detalle_actual` use all five,
    // so none may be left out.
    const std::pair<const char*, QLabel**> secciones[] = {{"Qué está pasando", &det_que},
                                                          {"Por qué importa", &det_importa},
                                                          {"Qué revisar", &det_revisar},
                                                          {"Decisión sugerida", &det_decidir},
                                                          {"Evidencia clave", &det_evidencia}};
    for (const auto& [titulo, destino] : secciones) {
        auto* c = new QFrame;
        c->setObjectName("dirCard");
        auto* sl = new QVBoxLayout(c);
        sl->setContentsMargins(10, 8, 10, 8);
        sl->setSpacing(3);
        sl->addWidget(etiqueta(QString::fromUtf8(titulo), "dirDetalleTitulo"));
        *destino = etiqueta(QString(), "dirDetalleTexto", true);
        sl->addWidget(*destino);
        ll->addWidget(c);
    }
    foco = etiqueta(QStringLiteral("Cliente importante = peso en ventas + utilidad + recurrencia + relevancia en "
                                   "familia/SKU. La urgencia se evalúa por cambio reciente, riesgo y falta de "
                                   "seguimiento."),
                    "dirLectura", true);
    ll->addWidget(foco);
    ll->addStretch(1);
    l3->addWidget(desplazable, 1);
    // Stretch factors, not pixels: the three columns share the free width 28 to 50 to 22, subject
    // to their minimum sizes.
    columnas->addWidget(b1, 28);
    columnas->addWidget(b2, 50);
    columnas->addWidget(b3, 22);
    raiz->addLayout(columnas, 1);

    auto* acciones = new QHBoxLayout;
    acciones->setSpacing(8);
    // Adds each button to the row as it creates it, so the order of the calls below is the order
    // on screen.
    const auto boton = [&](const char* texto, const char* nombre) {
        auto* b = new QPushButton(QString::fromUtf8(texto));
        b->setObjectName(nombre);
        acciones->addWidget(b);
        return b;
    };
    b_evidencia = boton("VER EVIDENCIA POR SKU", "dirSecundario");
    b_abrir = boton("ABRIR OPORTUNIDAD", "dirSecundario");
    b_asignar = boton("ASIGNAR SEGUIMIENTO", "dirPrimario");
    b_hist = boton("VER HISTORIAL", "dirSecundario");
    acciones->addStretch();
    raiz->addLayout(acciones);

    // Connected only now because adding the first item to a combo box already changes its index.
    // An earlier connection would run `_pintar_intervenciones` before the table and the reading
    // labels exist.
    connect(filtro_alerta, &QComboBox::currentIndexChanged, this, [this] { _pintar_intervenciones(); });
    // Covers selections made by the user; after a repaint `_detalle_actual` is called directly
    // instead.
    ui::kit::al_cambiar_seleccion(tabla_intervenciones, this, [this] { _detalle_actual(); });
    connect(b_evidencia, &QPushButton::clicked, this, [this] { abrir_evidencia(); });
    connect(b_abrir, &QPushButton::clicked, this, [this] { abrir_oportunidad(); });
    connect(b_asignar, &QPushButton::clicked, this, [this] { asignar(); });
    connect(b_hist, &QPushButton::clicked, this, [this] { historial(); });
}

// Without a controller, or when it has no alerts to give, the count is 0 and the table is emptied,
// so old rows do not stay on screen. The interventions are repainted in either case.
void PanelDireccionV1::cargar_desde_controlador() {
    const auto* alertas = controlador ? controlador->alertas() : nullptr;
    const int n = alertas ? static_cast<int>(alertas->size()) : 0;
    std::vector<QStringList> filas;
    for (int i = 0; i < n; ++i) {
        const auto& a = (*alertas)[i];
        filas.push_back({_nombre_alerta(Valor{a.tipo}), _dir_entero(Valor{a.cantidad}), _impacto_alerta(a)});
    }
    llenar(tabla_alertas, std::move(filas));
    _pintar_intervenciones();
}

// Chooses the rows of the middle table. With "TODAS" it returns the controller's own list
// untouched; for a family it filters the opportunities, ranks them by urgency and keeps one per
// client, six at most.
std::vector<Fila> PanelDireccionV1::_obtener_intervenciones() const {
    QString filtro = filtro_alerta->currentData().toString();
    if (filtro.isEmpty()) filtro = QStringLiteral("TODAS");
    // This path skips everything below: no closing-state filter, no ranking, no merging by client
    // and no texts written into the rows. The list is shown in the order the controller gives it.
    if (filtro == QLatin1String("TODAS")) {
        const auto* top = controlador ? controlador->top5() : nullptr;
        return top ? *top : std::vector<Fila>{};
    }
    const auto* ops = controlador ? controlador->oportunidades() : nullptr;
    if (!ops) return {};
    // Today comes from the controller, not from the system clock, so the overdue test follows the
    // same date as the rest of its data.
    const std::string hoy = pf::texto_iso(controlador->hoy());
    const std::string fam = filtro.toStdString();
    std::vector<std::pair<int, Fila>> candidatos;
    for (const auto& op : *ops) {
        // Only the family of the opportunity is upper-cased; the filter code already is, so
        // "Crecer" matches "CRECER".
        if (pf::mayusculas(t(op.fila["familia"])) != fam) continue;
        if (core::servicios::vocabulario_casos::estado_de_cierre(op.fila["estado"])) continue;
        // Works on a copy, because two cells are written into it below and the controller's list
        // must stay as it is.
        Fila copia = op;
        const std::string prox = _dir_texto(op.fila["proxima_gestion"]).left(10).toStdString();
        const bool con_responsable = !t(op.fila["responsable"]).empty();
        // Smaller is more urgent. With today 2024-05-10: a responsible and next step 2024-05-09
        // gives 0; no responsible gives 1, whatever the date; a responsible and a step due on
        // 2024-05-10, or none, stays at 2.
        int rango = 2;
        const char* decision = "REVISAR AVANCE";
        const char* motivo = "Existe responsable, pero conviene validar el avance reciente.";
        // The dates are compared as text, which orders them correctly only while both are written
        // as YYYY-MM-DD. The empty test is needed because an empty string sorts before any date
        // and would count as overdue.
        if (con_responsable && !prox.empty() && prox < hoy) {
            rango = 0;
            decision = "GESTIÓN VENCIDA";
            motivo = "Compromiso vencido; revisar con el responsable.";
        } else if (!con_responsable) {
            rango = 1;
            decision = "ASIGNAR RESPONSABLE";
            motivo = "La oportunidad no tiene responsable asignado.";
        }
        // These two cells are the fallback texts that the table and the reading use when a row
        // carries no executive summary, so their names must match those read there.
        copia.fila.poner("decision_gerencial_v3", Valor{std::string(decision)});
        copia.fila.poner("motivo_gerencial_v3", Valor{std::string(motivo)});
        candidatos.emplace_back(rango, std::move(copia));
    }
    // Sort key: urgency first, then score and reference amount from high to low through the minus
    // signs, then the lowest id. A row of urgency 0 with score 40 thus goes before one of urgency
    // 1 with score 90.
    const auto clave = [](const std::pair<int, Fila>& c) {
        const auto id = pf::entero_desde_valor(c.second.fila["oportunidad_id"]);
        return std::make_tuple(c.first, -_dir_numero(c.second.fila["score"]),
                               -_dir_numero(c.second.fila["importe_referencia"]), id.value_or(0));
    };
    // Stable, so rows with fully equal keys keep the order in which the controller listed them.
    std::stable_sort(candidatos.begin(), candidatos.end(),
                     [&](const auto& a, const auto& b) { return clave(a) < clave(b); });
    std::vector<Fila> r;
    // Must come after the sort: the first row seen for a client is its most urgent one, and that
    // is the one kept.
    std::set<std::string> vistos;
    for (auto& [rango, op] : candidatos) {
        const Valor& id = op.fila["cliente_id_orbel"];
        // An id that is null, blank, zero or not numeric does not identify a client, and the name
        // is used in its place.
        const bool sin_id = pf::es_nulo(id) || t(id).empty() || _dir_numero(id) == 0.0;
        // The prefixes keep the two kinds of key apart: a client named "15" gives "N:15" and the
        // client with id 15 gives "I:15", so they are not merged.
        const std::string identidad = sin_id ? "N:" + texto_crudo(op.fila["cliente"]) : "I:" + t(id);
        if (!vistos.insert(identidad).second) continue;
        r.push_back(std::move(op));
        // Counts kept clients, not rows examined, so skipped duplicates do not use up any of the
        // six places.
        if (r.size() >= 6) break;
    }
    return r;
}

// Rewrites `intervenciones` and the table together, then selects the first row and shows its
// reading. Anything that changes one without the other breaks the shared index.
void PanelDireccionV1::_pintar_intervenciones() {
    intervenciones = _obtener_intervenciones();
    const int n = static_cast<int>(intervenciones.size());
    {
        const QSignalBlocker bloqueo(tabla_intervenciones);
        std::vector<QStringList> filas;
        for (int i = 0; i < n; ++i) {
            const Fila& op = intervenciones[i];
            const auto& r = op.fila;
            // Points into the row's optional summary, or is null. The `ejt` lambda then yields an
            // empty text, so `primero` moves on to the plain cells of the row.
            const auto* ej = op.capa.ejecutivo_v33 ? &*op.capa.ejecutivo_v33 : nullptr;
            const auto ejt = [&](std::string core::servicios::equipo_capas::ResumenEjecutivo::*campo) {
                return ej ? q(ej->*campo) : QString();
            };
            const QString cliente = _dir_texto(r["cliente"]);
            using RE = core::servicios::equipo_capas::ResumenEjecutivo;
            // The priority shown is just the position in the list, starting at 1. The cells must
            // follow the order of the table's six headings.
            filas.push_back({q(std::to_string(i + 1)), cliente.isEmpty() ? QStringLiteral("Sin cliente") : cliente,
                             primero({ejt(&RE::titulo), _dir_texto(r["motivo_gerencial_v3"]), ejt(&RE::situacion)}),
                             primero({ejt(&RE::alcance), ejt(&RE::referencia), _dir_texto(r["detalle_prioridad_v3"])}),
                             primero({ejt(&RE::accion), _dir_texto(r["decision_gerencial_v3"])}),
                             score_texto(r["score"])});
        }
        llenar(tabla_intervenciones, std::move(filas));
    }
    if (n > 0) {
        {
            const QSignalBlocker bloqueo(tabla_intervenciones);
            tabla_intervenciones->clearSelection();
            // Besides marking the row, this makes it the current one, and the current index is
            // what `_op_seleccionada` reads.
            tabla_intervenciones->selectRow(0);
        }
        // Called explicitly, so the reading is refreshed without depending on a selection signal,
        // even when row 0 was already the selected one.
        _detalle_actual();
    } else {
        // Forgets the former row, so that the buttons cannot act on a client that is no longer
        // listed.
        _actual.reset();
        _limpiar_detalle();
    }
}

// The pointer leads into `intervenciones` and is valid only until the next repaint. It is null
// when the table has no current row.
const Fila* PanelDireccionV1::_op_seleccionada() const {
    // Row i shows intervenciones[i]: both are rewritten together.
    const int fila = tabla_intervenciones->currentIndex().row();
    if (fila < 0 || fila >= static_cast<int>(intervenciones.size())) return nullptr;
    return &intervenciones[static_cast<std::size_t>(fila)];
}

// Clears only the labels; the callers reset `_actual` themselves, and both steps are needed for an
// empty state.
void PanelDireccionV1::_limpiar_detalle() {
    nombre_cliente->setText(QStringLiteral("Sin selección"));
    resumen_cliente->setText(QStringLiteral("No hay intervenciones con este filtro."));
    badge_familia->setText(QStringLiteral("·"));
    badge_prioridad->setText(QStringLiteral("Prioridad"));
    for (auto* l : {det_que, det_importa, det_revisar, det_decidir, det_evidencia}) l->setText(QStringLiteral("—"));
}

// Shows the reading of the current row. Each section tries the executive summary first, then the
// cells of the row, and last a fixed sentence, so no section stays blank.
void PanelDireccionV1::_detalle_actual() {
    const Fila* op = _op_seleccionada();
    if (!op) {
        _actual.reset();
        _limpiar_detalle();
        return;
    }
    // A copy and not a pointer, so the chosen row outlives a rewrite of `intervenciones`.
    _actual = *op;
    const auto& r = op->fila;
    using RE = core::servicios::equipo_capas::ResumenEjecutivo;
    const auto* ej = op->capa.ejecutivo_v33 ? &*op->capa.ejecutivo_v33 : nullptr;
    const auto ejt = [&](std::string RE::*campo) { return ej ? q(ej->*campo) : QString(); };
    const QString fam = _dir_texto(r["familia"]);
    // The badge is the first letter of the family in capitals, "Crecer" giving "C"; "S" stands in
    // when there is no family.
    badge_familia->setText(fam.isEmpty() ? QStringLiteral("S") : q(pf::mayusculas(fam.left(1).toStdString())));
    const QString cliente = _dir_texto(r["cliente"]);
    nombre_cliente->setText(cliente.isEmpty() ? QStringLiteral("Sin cliente") : cliente);
    const QString titulo = primero({ejt(&RE::titulo)});
    resumen_cliente->setText((titulo.isEmpty() ? fam : titulo) + QStringLiteral("  |  Score ") +
                             score_texto(r["score"]));
    // The row index plus one, the same number as in the table's first column. The max holds a
    // missing current row (-1) at priority 1.
    badge_prioridad->setText("Prioridad " +
                             q(std::to_string(std::max(0, tabla_intervenciones->currentIndex().row()) + 1)));
    const auto o = [](const QString& x, const char* defecto) { return x.isEmpty() ? QString::fromUtf8(defecto) : x; };
    det_que->setText(
        o(primero({ejt(&RE::situacion), _dir_texto(r["motivo_gerencial_v3"])}), "Sin diagnóstico resumido."));
    det_importa->setText(o(primero({ejt(&RE::alcance), ejt(&RE::referencia), _dir_texto(r["detalle_prioridad_v3"])}),
                           "Sin contexto adicional."));
    det_revisar->setText(
        o(primero({ejt(&RE::productos), _dir_texto(r["tabla_breve_v32"])}), "Sin mezcla destacada para revisar."));
    det_decidir->setText(
        o(primero({ejt(&RE::accion), _dir_texto(r["decision_gerencial_v3"])}), "Sin acción sugerida."));
    // Collects up to three pieces of evidence, one per line, and adds only those with text; the
    // sentence that points to the SKU view appears when there is none.
    QStringList ev;
    if (!ejt(&RE::referencia).trimmed().isEmpty()) ev << ejt(&RE::referencia).trimmed();
    if (!_dir_texto(r["tabla_breve_v32"]).isEmpty()) ev << _dir_texto(r["tabla_breve_v32"]);
    // The test is on the text, not on the parsed date, so a date that cannot be read still adds
    // its line, ending in "—".
    if (!_dir_texto(r["ultima_compra"]).isEmpty())
        ev << QStringLiteral("Última compra: ") + _dir_fecha(r["ultima_compra"]);
    det_evidencia->setText(ev.isEmpty()
                               ? QStringLiteral("Consulta la evidencia por SKU para ver detalle de artículos y "
                                                "variaciones.")
                               : ev.join('\n'));
}

// Gives the row the buttons act on: the one being read, else the current row of the table, else
// null after telling the user to select one. Callers only need to return on null. The pointer may
// stop being valid after a repaint, so take what is needed from it before opening a dialog or
// calling the controller.
const Fila* PanelDireccionV1::_objetivo() {
    if (_actual) return &*_actual;
    if (const Fila* op = _op_seleccionada()) return op;
    dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Selecciona una intervención"),
                   QStringLiteral("Selecciona primero una intervención."));
    return nullptr;
}

void PanelDireccionV1::abrir_evidencia() {
    const Fila* op = _objetivo();
    if (!op) return;
    // Copied before the call, since the viewer may run long enough for the list to be repainted
    // underneath.
    const Fila copia = *op;
    // A missing controller and a controller that answers false lead to the same notice.
    if (!controlador || !controlador->explicar(copia))
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Sin detalle"),
                       QStringLiteral("No se encontró el visor detallado para esta versión."));
}

void PanelDireccionV1::abrir_oportunidad() {
    const Fila* op = _objetivo();
    if (!op) return;
    const Fila copia = *op;
    // An exception from the controller ends in a dialog here instead of leaving the slot and
    // reaching the Qt event loop.
    try {
        controlador->abrir_oportunidad(copia);
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("No se pudo abrir la oportunidad"),
                       ui::kit::explicar_error(e));
    }
}

// Asks for a seller and a note, records the assignment and reloads. The row is copied first
// because the dialog is open while other events may repaint the list.
void PanelDireccionV1::asignar() {
    const Fila* op = _objetivo();
    if (!op) return;
    const Fila copia = *op;
    const auto nombres = controlador->nombres_vendedores();
    if (nombres.empty()) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Sin vendedores"),
                       QStringLiteral("No hay vendedores disponibles para asignar."));
        return;
    }
    const auto elegido = dialogos.asignar(this, copia.fila, nombres);
    // A cancelled dialog and an empty seller name both end here, with nothing written and no
    // reload.
    if (!elegido || elegido->first.isEmpty()) return;
    try {
        const auto id = pf::entero_desde_valor(copia.fila["oportunidad_id"]);
        // The note passes through `_dir_texto` only to be trimmed, so a note of blanks is recorded
        // as empty.
        controlador->registrar_asignacion(id.value_or(0), elegido->first.toStdString(),
                                          _dir_texto(Valor{elegido->second.toStdString()}).toStdString());
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Seguimiento asignado"),
                       QStringLiteral("Se asignó la oportunidad a ") + elegido->first + ".");
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("Error al asignar"), ui::kit::explicar_error(e));
        // A failed write leaves the panel as it was; only a successful one goes on to the reload.
        return;
    }
    // Reloads through the controller, after the notice is closed, so that the lists are read again
    // with the new responsible. It stays outside the try, so a failed reload is not reported as a
    // failed assignment.
    controlador->cargar();
}

void PanelDireccionV1::historial() {
    const Fila* op = _objetivo();
    if (!op) return;
    // The key is sent untrimmed, exactly as the row holds it, and is copied out so that the row
    // pointer is not needed again.
    const std::string clave = texto_crudo(op->fila["clave_oportunidad"]);
    try {
        const auto eventos = controlador->historial(clave);
        QStringList partes;
        for (const auto& e : eventos) {
            // A responsible that is absent or only blanks is shown as "Sin responsable".
            const QString resp = e.responsable && !recortar(*e.responsable).empty() ? q(*e.responsable)
                                                                                    : QStringLiteral("Sin responsable");
            const QString nota = e.nota && !recortar(*e.nota).empty() ? q(*e.nota) : QString();
            // One block per event: date, action and responsible on the first line, the note on the
            // second. Blocks are joined with a blank line, in the order the controller returns
            // them.
            partes << _dir_fecha(Valor{e.fecha_registro}) + " · " +
                          q(core::servicios::etiquetas::accion_asignacion_visible(e.accion)) + " · " + resp + "\n" +
                          nota;
        }
        const QString texto =
            partes.isEmpty() ? QStringLiteral("Esta oportunidad todavía no tiene historial.") : partes.join("\n\n");
        // The text is cut at 12000 characters to keep the message box usable; what is lost is the
        // end of the list.
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Historial de seguimiento"), texto.left(12000));
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("Error al consultar historial"),
                       ui::kit::explicar_error(e));
    }
}

}  // namespace ui::equipo::objetivos_integrado_v1
