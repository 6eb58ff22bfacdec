/*
 * Builds the cards, charts, section headers, assignment dialog and model-backed tables of the team
 * screen. Each chart keeps its data in the widget and asks for a repaint; paintEvent then has a
 * separate geometry function work out the rectangles from the current size, so a resize needs no
 * stored layout. In the dialog, EleccionVendedor watches the editable list and the confirmation
 * box and reports changes through a callback that enables the save button, and datos() reads that
 * same choice back.
 */
#include "ui/equipo/mi_equipo_widgets.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/plataforma/texto.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "ui/equipo/oportunidades_integrado_base.hpp"
#include "ui/equipo/mi_equipo_valores.hpp"
#include "ui/kit/grafico/geometria.hpp"
#include "ui/kit/rueda.hpp"

namespace ui::equipo::mi_equipo {

namespace {
QString mayus(const QString& s) { return QString::fromStdString(core::plataforma::mayusculas(s.toStdString())); }
}  // namespace

Tarjeta::Tarjeta(const QString& nombre, const QString& detalle) {
    setObjectName("eqTarjeta");
    etiqueta = new QLabel(mayus(nombre));
    etiqueta->setObjectName("eqMicro");
    // A dash stands in until a figure is written to this label.
    valor = new QLabel(QStringLiteral("—"));
    valor->setObjectName("eqValor");
    auto* texto = new QLabel(detalle);
    texto->setObjectName("eqTexto");
    texto->setWordWrap(true);
    // Installing the layout on the card makes the card the parent of the labels added below, which
    // are created without one.
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 7, 12, 7);
    l->setSpacing(3);
    l->addWidget(etiqueta);
    l->addWidget(valor);
    l->addWidget(texto);
}

MetricaBreve::MetricaBreve(const QString& etiqueta) {
    setObjectName("eqMiniTarjeta");
    // The parameter is the caption text and goes to the label `nombre`; `valor` starts as a dash,
    // as in Tarjeta.
    nombre = new QLabel(mayus(etiqueta));
    nombre->setObjectName("eqMicro");
    valor = new QLabel(QStringLiteral("—"));
    valor->setObjectName("eqMiniValor");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 7, 12, 7);
    l->setSpacing(2);
    l->addWidget(nombre);
    l->addWidget(valor);
}

// ---- Comparison chart ----------------------------------------------------------------

GeometriaComparativo geometria_comparativo(double W, double a, double b) {
    GeometriaComparativo g;
    // The legend takes 22% of the width, kept between 110 and 168. For W = 600 it is 132, the bars
    // start at 140 and the track is 600 - 140 - 118 = 342 wide.
    g.ancho_leyenda = std::min(std::max(0.22 * W, 110.0), 168.0);
    g.inicio_barra = g.ancho_leyenda + 8;
    // The 118 reserved on the right holds the 8 gap, the 104 amount box and a margin of 6. The
    // floor of 30 keeps the track's width positive in a narrow widget.
    g.ancho_barra = std::max(W - g.inicio_barra - 118, 30.0);
    // Including 0 makes the scale 1 when neither value is positive, so the division below never
    // has a zero or negative divisor because of them.
    const double mayor = std::max({a, b, 0.0});
    g.escala = mayor == 0.0 ? 1.0 : mayor;
    const double valores[2] = {a, b};
    const QColor colores[2] = {QColor("#8C6AC4"), QColor("#6741A4")};
    for (int i = 0; i < 2; ++i) {
        // The rows start at y = 10 and y = 63; the second ends at 98, inside the chart's minimum
        // height of 118.
        const double y = 10 + 53 * i;
        auto& f = g.filas[i];
        f.leyenda = QRectF(8, y + 1, g.ancho_leyenda - 8, 34);
        f.pista = QRectF(g.inicio_barra, y + 9, g.ancho_barra, 17);
        // Both bars share one scale: with a = 50, b = 200 and a track of 342 they measure 85.5 and
        // 342. A negative value is drawn as no bar, while its amount text keeps the sign.
        const double visible = std::max(0.0, valores[i]) / g.escala * g.ancho_barra;
        // Otherwise the rectangle stays empty, which is what paintEvent tests before drawing the
        // bar.
        if (visible > 0) f.barra = QRectF(g.inicio_barra, y + 9, visible, 17);
        f.importe = _dinero(std::optional<double>(valores[i]));
        f.caja_importe = QRectF(g.inicio_barra + g.ancho_barra + 8, y, 104, 34);
        f.color = colores[i];
    }
    return g;
}

GraficoComparativo::GraficoComparativo(QWidget* parent) : QWidget(parent) {
    setObjectName("eqGrafico");
    setMinimumHeight(118);
    setMaximumHeight(148);
}

void GraficoComparativo::mostrar(const QString& izquierda, const QString& derecha, double valor_a, double valor_b) {
    _items = Items{izquierda, derecha, valor_a, valor_b};
    update();
}

void GraficoComparativo::limpiar() {
    // With no items, paintEvent draws the "Sin comparación" message instead of two zero bars.
    _items.reset();
    update();
}

void GraficoComparativo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), QColor("#FAF8FD"));
    if (!_items) {
        p.setPen(QColor("#746981"));
        p.drawText(QRectF(rect()).adjusted(8, 8, -8, -8), Qt::AlignCenter,
                   QStringLiteral("Sin comparación evaluable para mostrar"));
        return;
    }
    const auto g = geometria_comparativo(width(), _items->va, _items->vb);
    QFont f = p.font();
    f.setPointSize(10);
    p.setFont(f);
    const QString leyendas[2] = {_items->a, _items->b};
    for (int i = 0; i < 2; ++i) {
        const auto& fila = g.filas[i];
        p.setPen(QColor("#463B52"));
        p.drawText(fila.leyenda, Qt::AlignLeft | Qt::AlignVCenter, leyendas[i]);
        // The pen is dropped so that the track and bar get no outline, then set again for the
        // amount text.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#EDE6F4"));
        p.drawRoundedRect(fila.pista, 6, 6);
        if (!fila.barra.isEmpty()) {
            p.setBrush(fila.color);
            p.drawRoundedRect(fila.barra, 6, 6);
        }
        p.setPen(QColor("#292034"));
        p.drawText(fila.caja_importe, Qt::AlignRight | Qt::AlignVCenter, fila.importe);
    }
}

// ---- Trend chart ----------------------------------------------------------------------

QString etiqueta_mes(const QString& m) {
    // "2024-03" becomes "03/24"; a text shorter than seven characters is shown by its last five.
    if (m.size() >= 7) return m.mid(5, 2) + "/" + m.mid(2, 2);
    return m.right(5);
}

GeometriaTendencia geometria_tendencia(double W, double H, const std::vector<std::pair<QString, double>>& puntos) {
    GeometriaTendencia g;
    // The plot leaves 14 on the left and 12 on the right, 17 above and 30 below, where the month
    // labels go. The floor of 1 keeps both sizes positive in a tiny widget.
    g.w = std::max(W - 26, 1.0);
    g.h = std::max(H - 47, 1.0);
    // Both limits start at 0 so that the zero line is always within the range, even when the
    // values are all positive or all negative.
    double bajo = 0, alto = 0;
    for (const auto& [_, v] : puntos) {
        bajo = std::min(bajo, v);
        alto = std::max(alto, v);
    }
    // When all values are 0 the range would have no height; raising the top to 1 avoids scaling by
    // zero.
    if (alto <= bajo) alto = bajo + 1;
    const ui::kit::grafico::Escala y{alto, bajo, 17, 17 + g.h};
    g.cero = y(0);
    const double n = static_cast<double>(puntos.size());
    // Each month gets an equal slot, and its bar 47% of it, between 8 and 32. With w = 400 and 8
    // months the slot is 50, the bar 23.5 and the first centre 14 + 25 = 39. The max avoids
    // dividing by zero when there are no points.
    g.slot = g.w / std::max(n, 1.0);
    g.bw = std::min(std::max(0.47 * g.slot, 8.0), 32.0);
    for (std::size_t i = 0; i < puntos.size(); ++i) {
        const auto& [m, v] = puntos[i];
        const double centro = 14 + (static_cast<double>(i) + 0.5) * g.slot;
        const double yv = y(v);
        BarraTendencia b;
        b.color = v >= 0 ? QColor("#7750B6") : QColor("#CB876C");
        // Taking the upper of the two edges and the absolute distance lets one formula serve bars
        // above and below the zero line. The minimum height of 2 keeps a month of 0 visible.
        b.barra = QRectF(centro - g.bw / 2, std::min(g.cero, yv), g.bw, std::max(std::abs(g.cero - yv), 2.0));
        b.caja_etiqueta = QRectF(centro - g.slot / 2, H - 25, g.slot, 20);
        b.etiqueta = etiqueta_mes(m);
        g.barras.push_back(b);
    }
    return g;
}

TendenciaObservada::TendenciaObservada(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(134);
    setObjectName("eqGrafico");
    setToolTip(QStringLiteral("Importe mensual observado en ventas importadas. No es pronóstico."));
}

void TendenciaObservada::mostrar(const std::vector<std::pair<QString, double>>& filas) {
    // Keeps the last eight rows in the order given: of 11 rows, indexes 3 to 10. The size test
    // comes first because the unsigned subtraction would wrap around with fewer than eight.
    const std::size_t desde = filas.size() > 8 ? filas.size() - 8 : 0;
    _puntos.assign(filas.begin() + static_cast<std::ptrdiff_t>(desde), filas.end());
    update();
}

void TendenciaObservada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), QColor("#FAF9FD"));
    if (_puntos.empty()) {
        p.setPen(QColor("#7C748A"));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Sin meses para graficar"));
        return;
    }
    const auto g = geometria_tendencia(width(), height(), _puntos);
    p.setPen(QPen(QColor("#E5DDED"), 1));
    // The zero line is drawn before the bars, so they cover it where they meet.
    p.drawLine(QPointF(14, g.cero), QPointF(14 + g.w, g.cero));
    p.setPen(Qt::NoPen);
    for (const auto& b : g.barras) {
        p.setBrush(b.color);
        p.drawRoundedRect(b.barra, 3, 3);
        p.setPen(QColor("#82798C"));
        p.drawText(b.caja_etiqueta, Qt::AlignCenter, b.etiqueta);
        // Clears the label's pen again, or the next bar would be drawn with an outline.
        p.setPen(Qt::NoPen);
    }
}

// ---- Section header ----------------------------------------------------------------------

QFrame* _cabecera_seccion(const QString& titulo, const QString& nota) {
    // The frame has no parent yet; the caller must place it in a layout or give it one.
    auto* caja = new QFrame;
    caja->setObjectName("eqSeccion");
    auto* l = new QVBoxLayout(caja);
    l->setContentsMargins(12, 9, 12, 9);
    l->setSpacing(3);
    auto* t = new QLabel(titulo);
    t->setObjectName("eqSeccionTitulo");
    l->addWidget(t);
    // Without a note no label is created, so the header leaves no blank line or extra spacing.
    if (!nota.isEmpty()) {
        auto* n = new QLabel(nota);
        n->setObjectName("eqTexto");
        n->setWordWrap(true);
        l->addWidget(n);
    }
    return caja;
}

// ---- Assignment dialog ----------------------------------------------------------------------

namespace {
std::string clave_nombre(const QString& t) {
    namespace pf = core::plataforma;
    // Names are matched by this key instead of their raw text, on both the typed and the listed
    // side.
    return pf::forma_comparacion(t.toStdString());
}
}  // namespace

EleccionVendedor::EleccionVendedor(QComboBox* lista, QCheckBox* confirmar, std::function<void()> cambio,
                                   QStringList tambien)
    : QObject(lista), lista_(lista), confirmar_(confirmar), cambio_(std::move(cambio)), tambien_(std::move(tambien)) {
    // The object is a child of the list and dies with it, but the confirmation box is only
    // borrowed and has to outlive its use here.
    confirmar_->setVisible(false);
    connect(lista_, &QComboBox::currentTextChanged, this, [this] {
        // A confirmation names one text: another text asks again.
        confirmar_->setChecked(false);
        // Unchecking emits toggled only if the box was checked, so this call is needed for the
        // text changes where it was not.
        actualizar();
    });
    connect(confirmar_, &QCheckBox::toggled, this, [this] { actualizar(); });
    // Sets the first state, and so calls `cambio_` while the constructor is still running: the
    // callback must not rely on the creator's pointer to this object.
    actualizar();
}

std::optional<QString> EleccionVendedor::del_equipo() const {
    const std::string clave = clave_nombre(lista_->currentText());
    // An empty key is refused at once, so blank text can never match a blank entry.
    if (clave.empty()) return std::nullopt;
    // The list is searched before the extra names, and the match is returned in its stored
    // spelling, not as typed, so a variant of a known name does not become a second person.
    for (int i = 0; i < lista_->count(); ++i)
        if (clave_nombre(lista_->itemText(i)) == clave) return lista_->itemText(i).trimmed();
    for (const auto& t : tambien_)
        if (!t.trimmed().isEmpty() && clave_nombre(t) == clave) return t.trimmed();
    return std::nullopt;
}

std::optional<QString> EleccionVendedor::elegido() const {
    // A known name needs no confirmation; any other text counts only while the box is checked.
    if (auto v = del_equipo()) return v;
    const QString t = lista_->currentText().trimmed();
    if (t.isEmpty() || !confirmar_->isChecked()) return std::nullopt;
    return t;
}

void EleccionVendedor::actualizar() {
    const QString t = lista_->currentText().trimmed();
    const bool nuevo = !t.isEmpty() && !del_equipo();
    if (nuevo) confirmar_->setText(QStringLiteral("Crear el vendedor nuevo «") + t + QStringLiteral("»"));
    confirmar_->setVisible(nuevo);
    // Called on every change, including to empty text, so that the listener can also withdraw its
    // approval.
    if (cambio_) cambio_();
}

DialogoAsignacion::DialogoAsignacion(const core::plataforma::Registro& op, const std::vector<std::string>& nombres,
                                     QWidget* parent, const QString& titulo)
    : QDialog(parent) {
    setWindowTitle(titulo);
    setMinimumWidth(460);
    auto* l = new QVBoxLayout(this);
    // Client and family come from imported files: escaped before they enter rich text.
    const QString cliente = _texto(op["cliente"]).trimmed();
    const QString familia = _texto(op["familia"]).trimmed();
    encabezado = new QLabel("<b>" + escapar(cliente.isEmpty() ? QStringLiteral("Sin cliente") : cliente) + "</b> · " +
                            escapar(familia.isEmpty() ? QStringLiteral("—") : familia));
    encabezado->setTextFormat(Qt::RichText);
    encabezado->setWordWrap(true);
    // A blank state is shown as POR_ASIGNAR; other codes are put in capitals before their label is
    // looked up.
    const std::string codigo = core::plataforma::mayusculas(_texto(op["estado"]).trimmed().toStdString());
    estado = new QLabel(QStringLiteral("Estado actual: ") +
                        oportunidades::etiqueta_estado(codigo.empty() ? "POR_ASIGNAR" : codigo));
    // Plain text stops the label from detecting markup in the state and rendering it.
    estado->setTextFormat(Qt::PlainText);
    auto* aviso =
        new QLabel(QStringLiteral("La asignación no cambia el crédito por ventas ni el estado de la Agenda."));
    aviso->setWordWrap(true);
    auto* form = new QFormLayout;
    responsable = new QComboBox;
    responsable->setEditable(true);
    ui::rueda_solo_con_foco(responsable);
    // Blank names and the SIN_VENDEDOR marker are left out, since neither is someone to assign.
    for (const auto& n : nombres)
        if (!n.empty() && n != core::servicios::equipo_gerencial::SIN_VENDEDOR)
            responsable->addItem(QString::fromStdString(n));
    // The current responsible stays proposed; with none, nobody is: a hasty
    // Enter must not give the case to the first name of the list.
    responsable->setCurrentIndex(-1);
    // Has to follow the index reset, which clears the edit field.
    responsable->setEditText(_texto(op["responsable"]).trimmed());
    responsable->lineEdit()->setPlaceholderText(QStringLiteral("Elige o escribe un vendedor"));
    nota = new QTextEdit;
    nota->setAcceptRichText(false);
    nota->setFixedHeight(88);
    nota->setPlaceholderText(QStringLiteral("Motivo de la asignación (opcional, hasta 500 caracteres)"));
    confirmar_nuevo = new QCheckBox;
    form->addRow(QStringLiteral("Responsable:"), responsable);
    form->addRow(QString(), confirmar_nuevo);
    form->addRow(QStringLiteral("Comentario:"), nota);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    aceptar = botones->button(QDialogButtonBox::Ok);
    aceptar->setText(QStringLiteral("GUARDAR RESPONSABLE"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // `aceptar` must exist by now, because the constructor runs the callback before `eleccion` is
    // assigned; hence the pointer test, and the button set once more afterwards. The current
    // responsible is passed as an extra name, so keeping them needs no confirmation even when the
    // list lacks them.
    eleccion = new EleccionVendedor(responsable, confirmar_nuevo,
                                    [this] { aceptar->setEnabled(eleccion && eleccion->elegido().has_value()); },
                                    {_texto(op["responsable"]).trimmed()});
    aceptar->setEnabled(eleccion->elegido().has_value());
    connect(botones, &QDialogButtonBox::accepted, this, [this] {
        // The button mirrors elegido(), so the dialog is accepted only with a vendor chosen.
        if (aceptar->isEnabled()) accept();
    });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(encabezado);
    l->addWidget(estado);
    l->addWidget(aviso);
    l->addLayout(form);
    l->addWidget(botones);
}

std::pair<QString, QString> DialogoAsignacion::datos() const {
    // The choice is worked out again at the time of the call; the name is empty when nothing valid
    // is chosen, as may happen after a cancel.
    return {eleccion->elegido().value_or(QString()), nota->toPlainText().trimmed()};
}

// ---- Tables ----------------------------------------------------------------------

QTableView* tabla_equipo(ui::kit::ModeloTabla* modelo) {
    auto* t = new QTableView;
    // setModel does not take ownership, so the view is made the parent and deletes the model with
    // itself. The model must therefore be on the heap and belong to this view alone.
    modelo->setParent(t);
    t->setModel(modelo);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setAlternatingRowColors(true);
    t->setShowGrid(false);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The column count is read once, here: a model with no columns yet gets no stretched first
    // column. It must follow the header-wide mode, which would replace it.
    if (modelo->columnCount() > 0) t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->setSortingEnabled(false);
    return t;
}

}  // namespace ui::equipo::mi_equipo
