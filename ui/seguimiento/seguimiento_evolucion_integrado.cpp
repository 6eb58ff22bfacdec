// The changes panel, its counter cards, its detail dialog and its labels.
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"
#include "ui/kit/lectura.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <vector>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/conteo_carga.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/columnas.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/seguimiento/paleta.hpp"

namespace ui::seguimiento {

namespace pf = core::plataforma;
namespace es = core::servicios::evolucion_seguimiento_v1;
namespace cc = core::servicios::conteo_carga;
using ui::kit::q;
using ui::kit::s;

namespace {

// The dash stands in wherever a label, date or client name has nothing to show, so an empty cell
// is never mistaken for a column that failed to fill.
const QString RAYA = QStringLiteral("—");

// The text of a value where null, "", zero and false read as empty.
QString texto_verdadero(const Valor& v) {
    // Only real numbers and booleans are dropped for being zero or false. A value held as the text
    // "0" matches none of the three tests and keeps its text. Use `vacio` further down where a
    // zero must still count as present.
    if (pf::es_nulo(v)) return {};
    if (const auto* b = std::get_if<bool>(&v); b && !*b) return {};
    if (const auto* i = std::get_if<std::int64_t>(&v); i && *i == 0) return {};
    if (const auto* d = std::get_if<double>(&v); d && *d == 0.0) return {};
    return q(pf::texto_valor(v));
}

// An evaluated case the load touched (its client's or target's sale in the
// load, or a change of class at the load's cut): every case but those marked
// untouched (`impactado_carga` 0).
bool tocado(const Registro& r) { return cc::caso_de_fila(r).tocado; }

// "553 casos evaluados · 111 tocados por la carga": the two counts every
// reader of a load's evaluation gives, in the same words.
std::string evaluados_y_tocados(const std::vector<Registro>& rows) {
    // Both counts come from the same rows: the first is the number of rows, the second those that
    // pass `tocado`, so the second can never exceed the first. With no rows both are zero and the
    // sentence is still built.
    const auto tocados = static_cast<std::int64_t>(std::count_if(rows.begin(), rows.end(), tocado));
    return pf::cantidad(static_cast<std::int64_t>(rows.size()), "caso evaluado", "casos evaluados") + " · " +
           pf::cantidad(tocados, "tocado por la carga", "tocados por la carga");
}

QString recortar(const QString& t) { return q(pf::recortar(s(t))); }
QString minus(const QString& t) { return q(pf::minusculas(s(t))); }
QString mayus(const QString& t) { return q(pf::mayusculas(s(t))); }

// Lower case with the first character upper-cased.
QString frase(const QString& t) {
    // The first character may take two UTF-16 units, and cutting a surrogate pair in half would
    // corrupt it. The size test covers a high surrogate standing alone at the end of the text.
    // "SIN AVANCE" becomes "Sin avance".
    const QString l = minus(t);
    if (l.isEmpty()) return l;
    const int primero = l.at(0).isHighSurrogate() && l.size() > 1 ? 2 : 1;
    return mayus(l.left(primero)) + l.mid(primero);
}

// An integer of 1 to `max` digits at `i` of `t`; advances `i`.
std::optional<int> digitos(const QString& t, int& i, int max) {
    int n = 0, v = 0;
    // `isDigit` also accepts decimal digits of other scripts, for which subtracting '0' would give
    // a wrong value, so the test below 128 keeps to ASCII. Callers pass a `max` of 4 or less,
    // which keeps `v` at 9999 at most, far from overflow.
    while (i < t.size() && n < max && t.at(i).isDigit() && t.at(i).unicode() < 128) {
        v = v * 10 + (t.at(i).unicode() - '0');
        ++i;
        ++n;
    }
    // No digit at `i` is a failure and not a zero, and `i` has not moved in that case.
    if (n == 0) return std::nullopt;
    return v;
}

// Consumes one expected separator. On a mismatch or at the end of the text it returns false and
// leaves `i` where it was.
bool literal(const QString& t, int& i, QChar c) {
    if (i >= t.size() || t.at(i) != c) return false;
    ++i;
    return true;
}

// The date of `t` read wholly as Y-m-d (month and day of one or two digits),
// optionally followed by " H:M:S".
std::optional<pf::Fecha> leer_fecha(const QString& t, bool con_hora) {
    // The cursor `i` runs through the text once, each helper starting where the previous one
    // stopped. For "2024-3-5" the year leaves it at 4, the dash at 5, the month at 6, the second
    // dash at 7 and the day at 8, which is the size of the text, so the date is accepted.
    int i = 0;
    const auto a = digitos(t, i, 4);
    if (!a || i != 4 || !literal(t, i, '-')) return std::nullopt;  // the year has four digits
    const auto m = digitos(t, i, 2);
    if (!m || !literal(t, i, '-')) return std::nullopt;
    const auto d = digitos(t, i, 2);
    if (!d) return std::nullopt;
    // The time is checked but then dropped, since only the date is returned. With `con_hora` set
    // the time is required, which is why `_format_date` tries both forms in turn.
    if (con_hora) {
        if (!literal(t, i, ' ')) return std::nullopt;
        const auto h = digitos(t, i, 2);
        if (!h || *h > 23 || !literal(t, i, ':')) return std::nullopt;
        const auto mi = digitos(t, i, 2);
        if (!mi || *mi > 59 || !literal(t, i, ':')) return std::nullopt;
        const auto se = digitos(t, i, 2);
        if (!se || *se > 61) return std::nullopt;
    }
    // Anything left after the last field rejects the text, so "2024-03-05x" is no date. The day
    // has only its lower bound tested here; its upper bound depends on the month and year and is
    // left to `ymd.ok()`.
    if (i != t.size() || *m < 1 || *m > 12 || *d < 1 || *a < 1) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{*a}, std::chrono::month{unsigned(*m)},
                                          std::chrono::day{unsigned(*d)}};
    // Rejects days the month doesn't have, such as 2024-02-30 or 2023-02-29, before a `Fecha` is
    // built from them.
    if (!ymd.ok()) return std::nullopt;
    return pf::Fecha(*a, unsigned(*m), unsigned(*d));
}

}  // namespace

// ---- Labels ------------------------------------------------------------------------------------

QString _norm(const QString& texto) { return q(pf::forma_comparacion(s(texto))); }

// Goes through `texto_verdadero`, so null, zero and false compare as empty text.
QString _norm(const Valor& texto) { return _norm(texto_verdadero(texto)); }

// Keys are upper case, without accents and with underscores, because `_human_state` turns spaces
// into underscores before it looks for an exact match. Two spellings may share one label, as HECHA
// and HECHO do. The table is built on first use and then returned by reference.
const std::vector<std::pair<QString, QString>>& STATE_LABELS() {
    static const std::vector<std::pair<QString, QString>> r{{"RECUPERADO", "Recuperado"},
                                                            {"RECUPERACION_PARCIAL", "Recuperación parcial"},
                                                            {"SIGUE_PENDIENTE", "Sigue pendiente"},
                                                            {"SIN_CAMBIO", "Sin cambio"},
                                                            {"EMPEORO", "Empeoró"},
                                                            {"PENDIENTE", "Pendiente"},
                                                            {"EN_GESTION", "En gestión"},
                                                            {"POSPUESTA", "Pospuesta"},
                                                            {"HECHA", "Hecha"},
                                                            {"HECHO", "Hecha"},
                                                            {"PERDIDA", "Perdida"},
                                                            {"PERDIDO", "Perdida"}};
    return r;
}

// Some keys use spaces and others underscores. `_human_incidence` turns underscores into spaces on
// both sides, so either spelling of a key or of a stored value finds its label.
const std::vector<std::pair<QString, QString>>& INCIDENCE_LABELS() {
    static const std::vector<std::pair<QString, QString>> r{
        {"PROXIMA RECOMPRA CLIENTE + SKU", "Próxima recompra · Cliente + producto"},
        {"PROXIMA COMPRA CLIENTE + RECOMPRA SKU", "Próxima compra · Cliente + recompra de producto"},
        {"PROXIMA COMPRA CLIENTE", "Próxima compra del cliente"},
        {"MARGEN DETERIORADO", "Margen deteriorado"},
        {"BRECHA DE PRECIO A REVISAR", "Brecha de precio a revisar"},
        {"CAIDA_FACTURACION", "Caída de facturación"},
        {"RECUPERAR_CLIENTE", "Recuperar cliente"},
        {"CROSS_SELL", "Cross-sell"},
        {"MARGEN_NEGATIVO", "Margen negativo"}};
    return r;
}

// The pairs fill the combo in this order, with the key as item data. The text also serves as card
// title and as heading of the detail dialog. A new key needs a matching branch in `_rows_filter`;
// without one it is taken as an evolution code.
const std::vector<std::pair<QString, QString>>& FILTROS() {
    static const std::vector<std::pair<QString, QString>> r{{"TODOS", "Todos los casos evaluados"},
                                                            {"CAMBIO", "Cambios comerciales"},
                                                            {"RECUPERADO", "Recuperados"},
                                                            {"RECUPERACION_PARCIAL", "Recuperación parcial"},
                                                            {"EMPEORO", "Empeoraron"},
                                                            {"SIGUE_PENDIENTE", "Siguen pendientes"},
                                                            {"SIN_CAMBIO", "Sin cambio observable"},
                                                            {"NO_TOCADOS", "No tocados por la carga"},
                                                            {"VENTA_SIN_GESTION", "Venta sin gestión previa"},
                                                            {"CON_GESTION", "Con gestión previa"}};
    return r;
}

// Turns a stored state into its label. An unknown state is still made readable: underscores become
// spaces and the rest is put in sentence case, so "EN_ESPERA" gives "En espera".
QString _human_state(const Valor& v) {
    const QString t = recortar(texto_verdadero(v));
    if (t.isEmpty()) return RAYA;
    QString clave = _norm(t);
    clave.replace(' ', '_');
    for (const auto& [k, etiqueta] : STATE_LABELS())
        if (k == clave) return etiqueta;
    QString r = t;
    r.replace('_', ' ');
    r = frase(recortar(r));
    // A text made only of underscores passes the first emptiness test but is blank once they are
    // replaced and trimmed, so the dash is needed here as well.
    return r.isEmpty() ? RAYA : r;
}

// Looks for a known incidence by its normalised text and otherwise falls back to the stored text
// with underscores turned into spaces.
QString _human_incidence(const Valor& v) {
    const QString t = recortar(texto_verdadero(v));
    if (t.isEmpty()) return RAYA;
    QString n = _norm(t);
    n.replace('_', ' ');
    for (const auto& [k, etiqueta] : INCIDENCE_LABELS()) {
        QString kk = k;
        kk.replace('_', ' ');
        if (kk == n) return etiqueta;
    }
    QString r = t;
    r.replace('_', ' ');
    // Only a text wholly in upper case and longer than four characters is put in sentence case:
    // "STOCK_BAJO" becomes "Stock bajo". Short codes such as "SKU" keep their capitals, and
    // mixed-case text keeps its own spelling.
    if (mayus(t) == t && pf::longitud(s(t)) > 4) return frase(r);
    return r;
}

// Replaces known stored explanations with shorter wording. The literals are compared with the
// output of `_norm`, so they must be written in that same form. The first is searched for anywhere
// in the text, while the other two must open it. Any other reason is shown as stored, only
// trimmed.
QString _human_reason(const Valor& v) {
    const QString t = recortar(texto_verdadero(v));
    if (t.isEmpty()) return RAYA;
    const QString n = _norm(t);
    if (n.contains("AUN NO TIENE UNA REGLA AUTOMATICA DE RESOLUCION"))
        return "Esta señal todavía no tiene una regla automática de resolución; permanece en seguimiento.";
    if (n.startsWith("LA VENTA REAL ELEGIBLE POSTERIOR ALCANZA AL MENOS 75%"))
        return "La venta posterior alcanzó al menos 75% del nivel habitual observado.";
    if (n.startsWith("EL CLIENTE VOLVIO A COMPRAR, PERO AUN NO ALCANZA 75%"))
        return "El cliente volvió a comprar, pero todavía no alcanza 75% de su nivel habitual.";
    return t;
}

QString _format_date(const Valor& v) {
    const QString t = recortar(texto_verdadero(v));
    if (t.isEmpty()) return RAYA;
    // Nineteen characters are the length of "2024-03-05 10:20:30", so a fraction of a second after
    // it is cut off before parsing. A text that fits neither form, such as one with a "T" between
    // date and time, is shown as it came instead of being hidden.
    const QString prefijo = t.left(19);
    auto f = leer_fecha(prefijo, false);
    if (!f) f = leer_fecha(prefijo, true);
    return f ? q(pf::texto_dmy(*f)) : t;
}

// ---- Counter card ------------------------------------------------------------------------------

TarjetaCambio::TarjetaCambio(const QString& clave_, const QString& titulo_, QWidget* parent)
    : QPushButton(parent), clave(clave_), titulo(titulo_) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setMinimumHeight(72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The card doesn't filter anything itself. It announces its key, and the panel connects that
    // signal to `_seleccionar_filtro`, which then decides which card ends up checked.
    connect(this, &QPushButton::clicked, this, [this] { emit filtro_solicitado(clave); });
    _refrescar_texto();
}

// Accepts a number or a text. A non-empty text that can't be read as an integer throws, while an
// empty text and an unreadable value of another kind count as zero. The members are assigned only
// after parsing, so a throw leaves the card showing its previous figures.
void TarjetaCambio::set_data(const Valor& v, const QString& extra_) {
    std::int64_t nuevo = 0;
    if (const auto* t = std::get_if<std::string>(&v); t && !t->empty()) {
        const auto n = pf::entero_desde_texto(*t);
        if (!n) throw pf::no_es_numero(*t);
        nuevo = *n;
    } else if (!std::holds_alternative<std::string>(v)) {
        nuevo = pf::entero_desde_valor(v).value_or(0);
    }
    valor = nuevo;
    extra = extra_;
    _refrescar_texto();
}

// Builds the caption as number, title and, when there is one, the extra line. It has to run after
// each change of `valor` or `extra`, because the button keeps only the finished text.
void TarjetaCambio::_refrescar_texto() {
    QString t = q(pf::miles_entero(valor)) + "\n" + titulo;
    if (!extra.isEmpty()) t += "\n" + extra;
    setText(t);
}

// ---- Detail dialog -------------------------------------------------------------------------------

namespace {

// Missing or the empty text.
bool vacio(const Valor& v) {
    // Unlike `texto_verdadero`, a zero or false counts as present here. The detail columns use
    // this test to choose between a preferred field and its fallback.
    return pf::es_nulo(v) || (std::holds_alternative<std::string>(v) && std::get<std::string>(v).empty());
}

// One column of the detail: its title, its text of a case, its width (a
// fixed one before narrowing; a stretched one takes the rest, with its text as
// tooltip) and its alignment.
struct ColumnaDetalle {
    const char* titulo;
    QString (*celda)(const Registro& r);
    ui::kit::AnchoColumna ancho;
    Qt::Alignment alineacion = Qt::AlignLeft;
};
using ui::kit::AnchoColumna;

// Position in this array is the column number everywhere: `fila_detalle` fills the cells in this
// order, and `_llenar` and `_ajustar_anchos` index by it. The cell functions are plain function
// pointers, so their lambdas can't capture anything.
const ColumnaDetalle COLUMNAS_DETALLE[] = {
    {"Cliente",
     [](const Registro& r) {
         const QString cliente = texto_verdadero(r["cliente"]);
         return cliente.isEmpty() ? RAYA : cliente;
     },
     AnchoColumna::fijo(235)},
    {"Incidencia",
     [](const Registro& r) {
         // The ready-made label is preferred; when it is null or empty the incidence held before
         // the load is used. Either one still passes through the label table.
         const Valor& etiqueta = r["incidencia_etiqueta"];
         return _human_incidence(vacio(etiqueta) ? r["incidencia_antes"] : etiqueta);
     },
     AnchoColumna::fijo(205)},
    {"Antes", [](const Registro& r) { return _human_state(r["estado_evolucion_antes"]); }, AnchoColumna::fijo(125)},
    {"Actual", [](const Registro& r) { return _human_state(r["estado_evolucion_despues"]); }, AnchoColumna::fijo(145)},
    {"Cambio", [](const Registro& r) { return _human_state(r["evolucion_comercial"]); }, AnchoColumna::fijo(125)},
    {"Venta en la carga", [](const Registro& r) { return DialogoDetalleEvolucion::_money(r["venta_cliente_carga"]); },
     AnchoColumna::fijo(125), Qt::AlignRight},
    // An unreadable management value shows "No" instead of failing the whole dialog.
    {"Gestión previa",
     [](const Registro& r) {
         return QString(pf::entero_desde_valor(r["gestion_previa"]).value_or(0) != 0 ? "Sí" : "No");
     },
     AnchoColumna::fijo(110)},
    {"Fecha",
     [](const Registro& r) {
         // The date of the resulting event comes first, and the load's activity date fills in when
         // there is none. If both are missing, `_format_date` gives the dash.
         const Valor& evento = r["fecha_evento_resultado"];
         return _format_date(vacio(evento) ? r["fecha_actividad_carga"] : evento);
     },
     AnchoColumna::fijo(105)},
    {"Lectura", [](const Registro& r) { return _human_reason(r["motivo"]); }, AnchoColumna::estirado()},
};
constexpr int N_DETALLE = static_cast<int>(std::size(COLUMNAS_DETALLE));

// The texts of one case, column by column.
struct FilaDetalle {
    std::vector<QString> celdas;
};

// Works out the texts of a case once, when the dialog is filled. The table then reads finished
// strings and doesn't need the original records again.
FilaDetalle fila_detalle(const Registro& r) {
    FilaDetalle f;
    f.celdas.reserve(N_DETALLE);
    for (const auto& c : COLUMNAS_DETALLE) f.celdas.push_back(c.celda(r));
    return f;
}

// The `#` selectors match the object names set in the dialog's constructor, so renaming one side
// without the other silently loses that label's style.
const QString ESTILO_DIALOGO =
    (QStringLiteral("QDialog { background: ") + paleta::EVOLUCION_FONDO +
     QStringLiteral("; }"
                    "QLabel#DetalleTitulo { color: ") +
     paleta::EVOLUCION_TITULO +
     QStringLiteral("; font-size: 16px; font-weight: 700; }"
                    "QLabel#DetalleConteo { color: ") +
     paleta::EVOLUCION_CONTEO +
     QStringLiteral("; font-size: 12px; font-weight: 600; }"
                    "QLabel#DetalleNota { color: ") +
     paleta::EVOLUCION_NOTA + QStringLiteral("; background: ") + paleta::EVOLUCION_NOTA_FONDO +
     QStringLiteral(
         "; border-radius: 6px; padding: 6px 8px; "
         "font-size: 10px; }"
         "QTableView { background: white; border: 1px solid #e2dde8; gridline-color: #eeeaf2; "
         "alternate-background-color: #faf9fc; }"
         "QHeaderView::section { background: #f1edf5; color: #45374f; border: 0; border-right: 1px solid #ded8e4; "
         "padding: 6px; font-weight: 600; }"
         "QPushButton { background: white; color: ") +
     paleta::EVOLUCION_TITULO + QStringLiteral("; border: 1px solid ") + paleta::EVOLUCION_ACENTO +
     QStringLiteral("; border-radius: 7px; "
                    "padding: 6px 18px; font-weight: 600; }"
                    "QPushButton:hover { background: #f2ecf8; }"));

}  // namespace

QString DialogoDetalleEvolucion::_money(const Valor& v) {
    double x = 0.0;
    // Missing, unreadable, infinite and not-a-number amounts are shown as zero, so one bad value
    // can't spoil the cell.
    if (const auto r = pf::real_desde_valor(v); r && std::isfinite(*r)) x = *r;
    // Negative zero compares equal to 0.0, so this step swaps it for plain zero and no minus sign
    // can reach the formatted amount.
    return q(pf::dinero(x == 0.0 ? 0.0 : x, 2));
}

DialogoDetalleEvolucion::DialogoDetalleEvolucion(const QString& titulo_filtro, const std::vector<Registro>& rows,
                                                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("DORVA · Detalle de cambios desde la última carga");
    setModal(true);
    resize(1500, 760);
    setMinimumSize(1100, 600);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(16, 14, 16, 14);
    raiz->setSpacing(10);
    auto* cab = new QHBoxLayout();
    titulo = new QLabel("DETALLE · " + mayus(titulo_filtro), this);
    titulo->setObjectName("DetalleTitulo");
    // The title comes from the caller, and plain text keeps it from being read as markup.
    titulo->setTextFormat(Qt::PlainText);
    // The rows it shows, in words of its own: the load's evaluated and touched
    // cases are the panel's counts, not a filter's.
    conteo = new QLabel(
        q(pf::cantidad(static_cast<std::int64_t>(rows.size()), "caso en este detalle", "casos en este detalle")), this);
    conteo->setObjectName("DetalleConteo");
    cab->addWidget(titulo);
    cab->addStretch(1);
    cab->addWidget(conteo);
    raiz->addLayout(cab);

    table = new QTableView(this);
    modelo = new ui::kit::ModeloTabla(table);
    table->setModel(modelo);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    // Long readings wrap and are not elided, which means row heights depend on column widths. That
    // is why they are measured again whenever the widths change.
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    table->verticalHeader()->setVisible(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    raiz->addWidget(table, 1);
    // Needs both `table` and `modelo` to exist, as it fills the one and sizes the other.
    _llenar(rows);

    auto* nota = new QLabel(NOTA_EVIDENCIA, this);
    nota->setObjectName("DetalleNota");
    nota->setWordWrap(true);
    raiz->addWidget(nota);
    auto* botones = new QHBoxLayout();
    botones->addStretch(1);
    auto* cerrar = new QPushButton("Cerrar", this);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    botones->addWidget(cerrar);
    raiz->addLayout(botones);
    setStyleSheet(QString("* { font-family: %1; }").arg(FAMILIA_FUENTE) + ESTILO_DIALOGO);
}

// Loads the model and then sets up the header. The constructor calls it once, so the header
// connection at its end is made once too. Painting is off meanwhile, to avoid showing half-sized
// columns.
void DialogoDetalleEvolucion::_llenar(const std::vector<Registro>& rows) {
    table->setUpdatesEnabled(false);
    std::vector<FilaDetalle> filas;
    filas.reserve(rows.size());
    for (const auto& r : rows) filas.push_back(fila_detalle(r));
    std::vector<ui::kit::Columna<FilaDetalle>> cols;
    for (int c = 0; c < N_DETALLE; ++c) {
        const ColumnaDetalle& d = COLUMNAS_DETALLE[c];
        const auto i = static_cast<std::size_t>(c);
        ui::kit::Columna<FilaDetalle> col;
        col.titulo = QString::fromUtf8(d.titulo);
        // The lambdas outlive the loop, so they hold the column index by value. A reference to it
        // would dangle once the iteration ends.
        col.valor = [i](const FilaDetalle& f) { return QVariant(f.celdas[i]); };
        col.texto = [i](const FilaDetalle& f) { return f.celdas[i]; };
        col.alineacion = Qt::AlignTop | d.alineacion;
        if (d.ancho.estira()) col.ayuda = [i](const FilaDetalle& f) { return QVariant(f.celdas[i]); };
        cols.push_back(std::move(col));
    }
    modelo->fijar_filas(std::move(filas), std::move(cols));
    auto* cab = table->horizontalHeader();
    // This call sets the mode of the whole header, so it must come before the stretched column
    // receives its own; in the reverse order it would undo the stretch.
    cab->setSectionResizeMode(QHeaderView::Interactive);
    _ajustar_anchos();
    for (int c = 0; c < N_DETALLE; ++c)
        if (COLUMNAS_DETALLE[c].ancho.estira()) cab->setSectionResizeMode(c, QHeaderView::Stretch);
    // The heights need the final widths: measured once the dialog has its size.
    _programar_alturas();
    table->setUpdatesEnabled(true);
    // Connected after the first sizing, so that a column dragged by the user triggers a new height
    // measurement. `ajustando_` filters out the resizes that the dialog makes itself.
    connect(cab, &QHeaderView::sectionResized, this, [this] {
        if (!ajustando_) _programar_alturas();
    });
}

namespace {
// Pixels set aside for the stretched column when the fixed ones are narrowed. It is a target and
// not a guarantee, since the narrowing stops at half width and at the titles.
constexpr int LECTURA_MINIMA = 300;

// Adds up the fixed widths before narrowing, which come to 1175 with the present columns. The
// stretched one is left out because it has no width of its own here.
int suma_anchos() {
    int n = 0;
    for (const auto& c : COLUMNAS_DETALLE)
        if (!c.ancho.estira()) n += c.ancho.px;
    return n;
}
}  // namespace

void DialogoDetalleEvolucion::_ajustar_anchos() {
    const int disponible = table->viewport()->width();
    const int suma = suma_anchos();
    // The fixed columns shrink in proportion only when they and the 300 reserved pixels don't fit.
    // In a 1240-pixel viewport the factor is (1240 - 300) / 1175 = 0.8, so the 235-pixel client
    // column becomes 188. From 1475 pixels up they keep their full width, and the factor never
    // falls below 0.5. A viewport with no width yet leaves them unscaled.
    const double factor = disponible > 0 && disponible < suma + LECTURA_MINIMA
                              ? std::max(0.5, double(disponible - LECTURA_MINIMA) / suma)
                              : 1.0;
    auto* cab = table->horizontalHeader();
    // `resizeSection` emits `sectionResized` while it runs, and without this flag each column set
    // here would ask for another height pass.
    ajustando_ = true;
    for (int c = 0; c < N_DETALLE; ++c) {
        if (COLUMNAS_DETALLE[c].ancho.estira()) continue;
        // Never narrower than the column's own title.
        const QString titulo = modelo->headerData(c, Qt::Horizontal).toString();
        const int minimo = cab->fontMetrics().horizontalAdvance(titulo) + 22;
        cab->resizeSection(c, std::max(minimo, static_cast<int>(COLUMNAS_DETALLE[c].ancho.px * factor)));
    }
    ajustando_ = false;
}

// Gathers many requests into one measurement. The first request sets the flag and starts a zero
// timer, and later ones return at once until it fires. Dragging a column would otherwise measure
// the rows on each step.
void DialogoDetalleEvolucion::_programar_alturas() {
    if (alturas_programadas_) return;
    alturas_programadas_ = true;
    // A zero timer runs when control is back in the event loop, after the work in progress. Having
    // `this` as context drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        alturas_programadas_ = false;
        // Widths go before heights, because wrapped text needs the final width to know its height.
        // `_ajustar_anchos` also clears `ajustando_` as it ends, so the flag can be raised for the
        // rows only after it returns.
        if (anchos_pendientes_) {
            anchos_pendientes_ = false;
            _ajustar_anchos();
        }
        ajustando_ = true;
        table->resizeRowsToContents();
        ajustando_ = false;
    });
}

void DialogoDetalleEvolucion::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The viewport may still have its old width here, so the columns are only marked as pending
    // and the timer callback adjusts them.
    anchos_pendientes_ = true;  // once the layout gave the table its new width
    _programar_alturas();
}

// ---- Panel ------------------------------------------------------------------------------------------

FuentesPanel FuentesPanel::predeterminadas() {
    // The default source asks the evolution service for the detail of the last load. The panel
    // calls whatever function it was given, so another one can be passed to the constructor
    // without touching the reading code.
    return {[](const std::filesystem::path& ruta, std::optional<std::int64_t> empresa) {
        return es::detalle_ultima_carga(ruta, empresa);
    }};
}

namespace {

const QString ESTILO_PANEL = (QStringLiteral("QFrame#ImpactoUltimaCarga { background: ") + paleta::EVOLUCION_FONDO +
                              QStringLiteral("; border: 1px solid #e4deec; border-radius: 10px; }"
                                             "QLabel#ImpactoTitulo { color: ") +
                              paleta::EVOLUCION_TITULO +
                              QStringLiteral("; font-size: 15px; font-weight: 700; }"
                                             "QLabel#ImpactoSubtitulo, QLabel#ImpactoResumen { color: ") +
                              paleta::EVOLUCION_CONTEO +
                              QStringLiteral("; font-size: 11px; }"
                                             "QLabel#ImpactoNota { color: ") +
                              paleta::EVOLUCION_NOTA + QStringLiteral("; background: ") + paleta::EVOLUCION_NOTA_FONDO +
                              QStringLiteral("; border: 0; border-radius: 6px; padding: 5px 8px; "
                                             "font-size: 10px; }"
                                             "QPushButton { background: white; color: #332c3a; border: 1px solid ") +
                              paleta::EVOLUCION_BORDE +
                              QStringLiteral("; border-radius: 7px; "
                                             "padding: 5px 8px; }"
                                             "QPushButton:hover { border-color: ") +
                              paleta::EVOLUCION_ACENTO +
                              QStringLiteral("; }"
                                             "QPushButton:checked { background: #eee7f6; border: 1px solid ") +
                              paleta::EVOLUCION_ACENTO + QStringLiteral("; color: ") + paleta::EVOLUCION_TITULO +
                              QStringLiteral("; font-weight: 600; }"
                                             "QComboBox { background: white; border: 1px solid ") +
                              paleta::EVOLUCION_BORDE + QStringLiteral("; border-radius: 6px; padding: 5px 8px; }"));

// Each key needs an entry in `FILTROS`, for its title and its combo item, and a line in
// `_render_cards`, for its figure. A card without that line would stay at zero.
const std::vector<QString> CLAVES_TARJETAS{"CAMBIO",  "RECUPERADO",      "RECUPERACION_PARCIAL",
                                           "EMPEORO", "SIGUE_PENDIENTE", "VENTA_SIN_GESTION"};

// The load's counts and filters by evolution read a case as `conteo_carga` does.
bool es_evolucion(const Registro& r, const char* codigo) { return cc::cuenta_como(cc::caso_de_fila(r), codigo); }
// A missing or unreadable value counts as no previous management.
std::int64_t gestion(const Registro& r) { return pf::entero_desde_valor(r["gestion_previa"]).value_or(0); }
bool venta_sin_gestion(const Registro& r) { return cc::venta_sin_gestion(cc::caso_de_fila(r)); }

}  // namespace

PanelImpactoUltimaCarga::PanelImpactoUltimaCarga(std::filesystem::path db_path_, std::optional<std::int64_t> empresa,
                                                 QWidget* parent, FuentesPanel fuentes)
    : QFrame(parent), db_path(std::move(db_path_)), empresa_id(empresa), fuentes_(std::move(fuentes)) {
    // The widgets come first, because the callbacks given to the reader write to them.
    // `actualizar` comes last, because it uses the configured reader.
    _build();
    lector = new LectorImpactoUltimaCarga(this);
    lector->configurar<Lectura>(
        [this]() -> std::function<Lectura()> {
            // The job holds its own copies of the source, path and company, so it touches no
            // member of the panel while it runs.
            return [fuente = fuentes_.detalle, ruta = db_path, empresa = empresa_id]() {
                Lectura l;
                // A failed read becomes a message inside the result. It then takes the same path
                // as a good one, and `_mostrar` is the single place where errors are shown.
                try {
                    l.datos = fuente(ruta, empresa);
                } catch (const std::exception& e) {
                    l.error = ui::kit::explicar_error(e);
                }
                return l;
            };
        },
        [this](Lectura&& l) { _mostrar(std::move(l)); },
        [this](const QString& error) {
            Lectura l;
            l.error = error;
            _mostrar(std::move(l));
        });
    connect(lector, &ui::kit::RanuraLectura::iniciada, this, [this] { btn_actualizar->setEnabled(false); });
    // The end of one read doesn't prove that the reader is idle, so the button follows `activa()`
    // and stays disabled while there is still work.
    connect(lector, &ui::kit::RanuraLectura::terminada, this,
            [this] { btn_actualizar->setEnabled(!lector->activa()); });
    actualizar();
}

PanelImpactoUltimaCarga::~PanelImpactoUltimaCarga() {
    // The reader's callbacks use this panel's widgets and members, so the destructor waits for it
    // while they still exist.
    if (lector) lector->esperar();
}

void PanelImpactoUltimaCarga::conectar_avisos(ui::kit::AvisosDatos* avisos) { ui::kit::seguir_datos(avisos, this); }

void PanelImpactoUltimaCarga::_build() {
    setObjectName("ImpactoUltimaCarga");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(12, 10, 12, 9);
    raiz->setSpacing(7);

    auto* cab = new QHBoxLayout();
    auto* col = new QVBoxLayout();
    col->setSpacing(1);
    titulo = new QLabel("CAMBIOS DESDE LA ÚLTIMA CARGA", this);
    titulo->setObjectName("ImpactoTitulo");
    subtitulo = new QLabel("La nueva carga todavía no tiene análisis de evolución.", this);
    subtitulo->setObjectName("ImpactoSubtitulo");
    subtitulo->setTextFormat(Qt::PlainText);
    subtitulo->setWordWrap(true);
    col->addWidget(titulo);
    col->addWidget(subtitulo);
    cab->addLayout(col, 1);
    cab->addWidget(new QLabel("Mostrar:", this));
    combo = new QComboBox(this);
    combo->setMinimumWidth(220);
    for (const auto& [codigo, texto] : FILTROS()) combo->addItem(texto, codigo);
    ui::rueda_solo_con_foco(combo);
    cab->addWidget(combo);
    btn_actualizar = new QPushButton("Actualizar", this);
    connect(btn_actualizar, &QPushButton::clicked, this, &PanelImpactoUltimaCarga::actualizar);
    cab->addWidget(btn_actualizar);
    // Connected after the combo is filled. Adding the first item already changes the current
    // index, and the slot would then run before `btn_detalle` and the cards exist.
    connect(combo, &QComboBox::currentIndexChanged, this, &PanelImpactoUltimaCarga::_actualizar_estado_filtro);
    raiz->addLayout(cab);

    auto* fila = new QHBoxLayout();
    fila->setSpacing(7);
    for (const QString& codigo : CLAVES_TARJETAS) {
        // The title is taken from `FILTROS`, so a card and its combo item share the same words.
        QString texto;
        for (const auto& [k, t] : FILTROS())
            if (k == codigo) texto = t;
        auto* tarjeta = new TarjetaCambio(codigo, texto, this);
        connect(tarjeta, &TarjetaCambio::filtro_solicitado, this, &PanelImpactoUltimaCarga::_seleccionar_filtro);
        tarjetas[codigo] = tarjeta;
        fila->addWidget(tarjeta);
    }
    raiz->addLayout(fila);

    auto* res = new QHBoxLayout();
    resumen = new QLabel("Sin datos analizados", this);
    resumen->setObjectName("ImpactoResumen");
    res->addWidget(resumen, 1);
    btn_detalle = new QPushButton("Ver detalle", this);
    connect(btn_detalle, &QPushButton::clicked, this, &PanelImpactoUltimaCarga::_abrir_detalle);
    res->addWidget(btn_detalle);
    raiz->addLayout(res);

    nota = new QLabel(NOTA_EVIDENCIA, this);
    nota->setObjectName("ImpactoNota");
    nota->setWordWrap(true);
    raiz->addWidget(nota);

    // Selecting the initial filter comes after the cards and the detail button are built. The
    // index moves from the first item to this one and fires `_actualizar_estado_filtro`, which
    // uses both.
    const int i = combo->findData(QString("CAMBIO"));
    if (i >= 0) combo->setCurrentIndex(i);
    setStyleSheet(QString("* { font-family: %1; }").arg(FAMILIA_FUENTE) + ESTILO_PANEL);
}

void PanelImpactoUltimaCarga::actualizar() { lector->solicitar(); }

// Takes over a finished read and redraws the panel from it. It handles three outcomes: an error,
// no analysis yet, and an analysis with its header and cases.
void PanelImpactoUltimaCarga::_mostrar(Lectura&& l) {
    if (l.error) {
        // The previous data is dropped on an error, so the cards fall to zero instead of showing
        // old figures beside the error message.
        head = {};
        rows.clear();
        subtitulo->setText("No se pudo leer la evolución comercial: " + *l.error);
    } else {
        head = std::move(l.datos.head);
        rows = std::move(l.datos.rows);
        if (head.vacio()) {
            // The analysis of a load runs by itself once the load is confirmed: nothing to run by hand.
            subtitulo->setText(
                QStringLiteral("Aún no hay un análisis de carga. DORVA lo prepara solo al confirmar una "
                               "carga de ventas en DATOS."));
        } else {
            // An absent, unreadable or zero load number is shown as the dash. Otherwise the stored
            // value itself is printed, and the integer serves only for the test.
            const std::int64_t carga = pf::entero_desde_valor(head["carga_id"]).value_or(0);
            const QString c = carga == 0 ? RAYA : q(pf::texto_valor(head["carga_id"]));
            const std::int64_t alertas = pf::entero_desde_valor(head["nuevas_alertas"]).value_or(0);
            const auto dia = [](const std::optional<pf::Fecha>& f) { return f ? q(pf::texto_dmy(*f)) : RAYA; };
            QString texto = "Carga " + c + " · corte " + dia(l.datos.corte_antes) + " → " + dia(l.datos.corte_despues) +
                            " · " + q(pf::cantidad(alertas, "alerta nueva", "alertas nuevas"));
            // An analysis whose case evaluation failed says so beside its counters.
            if (!pf::es_nulo(head["mensaje_error"]) && !pf::texto_valor(head["mensaje_error"]).empty())
                texto += "\n" + q(pf::texto_valor(head["mensaje_error"]));
            subtitulo->setText(texto);
        }
    }
    // Both calls read `rows`, so they come after it is replaced. The first redoes the figures, the
    // second the checked card and the number on the detail button.
    _render_cards();
    _actualizar_estado_filtro();
    // Reports false only for a failed read; a load that has no analysis yet still counts as shown.
    emit datos_mostrados(!l.error);
}

// Returns copies of the rows that belong to a filter, in their original order. Special keys have
// their own branch, and the rest are used directly as evolution codes, which is how RECUPERADO,
// RECUPERACION_PARCIAL, EMPEORO and SIGUE_PENDIENTE work.
std::vector<Registro> PanelImpactoUltimaCarga::_rows_filter(const QString& clave) const {
    std::vector<Registro> r;
    const std::string c = s(clave);
    for (const auto& f : rows) {
        bool toma;
        if (clave == "TODOS") toma = true;
        else if (clave == "CAMBIO")
            toma =
                es_evolucion(f, "RECUPERADO") || es_evolucion(f, "RECUPERACION_PARCIAL") || es_evolucion(f, "EMPEORO");
        else if (clave == "VENTA_SIN_GESTION") toma = venta_sin_gestion(f);
        else if (clave == "CON_GESTION") toma = gestion(f) == 1;
        else if (clave == "SIN_CAMBIO") toma = cc::cuenta_como(cc::caso_de_fila(f), "SIN_CAMBIO");
        else if (clave == "NO_TOCADOS") toma = !tocado(f);
        else toma = es_evolucion(f, c.c_str());
        if (toma) r.push_back(f);
    }
    return r;
}

QString PanelImpactoUltimaCarga::_titulo_filtro_actual() const {
    const QString t = combo->currentText();
    return t.isEmpty() ? QString("Detalle") : t;
}

// Counts the rows in a single pass and spreads the totals over the cards and the summary line. It
// covers the whole load whatever filter is selected, so changing the filter doesn't call for it.
void PanelImpactoUltimaCarga::_render_cards() {
    cc::ConteoCarga conteo;
    for (const auto& f : rows) conteo.sumar(cc::caso_de_fila(f));
    const std::int64_t rec = conteo.recuperados, par = conteo.recuperaciones_parciales, emp = conteo.empeoraron,
                       pen = conteo.siguen_pendientes, sin = conteo.sin_cambio, vsg = conteo.ventas_sin_gestion;
    const auto& clientes = conteo.clientes_venta_sin_gestion;
    // The changes card is the sum of three others: with 4 recovered, 2 partial and 1 worsened it
    // shows 7. Pending and unchanged cases are not part of it, in line with the CAMBIO branch of
    // `_rows_filter`.
    tarjetas["CAMBIO"]->set_data(Valor{rec + par + emp});
    tarjetas["RECUPERADO"]->set_data(Valor{rec});
    tarjetas["RECUPERACION_PARCIAL"]->set_data(Valor{par});
    tarjetas["EMPEORO"]->set_data(Valor{emp});
    tarjetas["SIGUE_PENDIENTE"]->set_data(Valor{pen});
    tarjetas["VENTA_SIN_GESTION"]->set_data(
        Valor{vsg}, q(std::to_string(clientes.size()) + " " +
                      pf::segun_cantidad(static_cast<double>(clientes.size()), "cliente", "clientes")));
    resumen->setText(q(evaluados_y_tocados(rows) + " · " +
                       pf::cantidad(rec + par + emp, "con evolución comercial", "con evolución comercial") + " · " +
                       pf::cantidad(pen, "sigue pendiente", "siguen pendientes") + " · " +
                       pf::cantidad(sin, "sin cambio observable", "sin cambio observable")));
}

void PanelImpactoUltimaCarga::_sync_cards(const QString& clave) {
    for (auto& [codigo, tarjeta] : tarjetas) {
        const QSignalBlocker bloqueo(tarjeta);
        tarjeta->setChecked(codigo == clave);
    }
}

void PanelImpactoUltimaCarga::_actualizar_estado_filtro() {
    const QVariant dato = combo->currentData();
    const QString clave = dato.isValid() ? dato.toString() : QString("TODOS");
    _sync_cards(clave);
    btn_detalle->setText("Ver detalle (" + q(pf::miles_entero(static_cast<std::int64_t>(_rows_filter(clave).size()))) +
                         ")");
}

void PanelImpactoUltimaCarga::_seleccionar_filtro(const QString& clave) {
    const int i = combo->findData(clave);
    if (i >= 0) combo->setCurrentIndex(i);
    // Needed even though a change in the combo already syncs the cards. Clicking the card that is
    // already checked unchecks it, and since the combo index stays the same no signal follows;
    // this call checks it again.
    _sync_cards(clave);
    _actualizar_estado_filtro();
}

// Builds the dialog for the current filter without showing it. The panel is its parent, and the
// texts are worked out on construction, so a later refresh of the panel doesn't alter an open
// dialog.
DialogoDetalleEvolucion* PanelImpactoUltimaCarga::crear_detalle() {
    const QVariant dato = combo->currentData();
    const QString clave = dato.isValid() ? dato.toString() : QString("TODOS");
    return new DialogoDetalleEvolucion(_titulo_filtro_actual(), _rows_filter(clave), this);
}

void PanelImpactoUltimaCarga::_abrir_detalle() {
    auto* d = crear_detalle();
    // The dialog deletes itself once closed, so `d` must not be used after `exec` returns.
    d->setAttribute(Qt::WA_DeleteOnClose);
    _detalle_dialog = d;
    d->exec();
}

}  // namespace ui::seguimiento
