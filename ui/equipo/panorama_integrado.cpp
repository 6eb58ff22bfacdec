// PANORAMA's panel: texts, the sales curve, the indicator cards and the
// panel that reads and paints one load.
#include "ui/equipo/panorama_integrado.hpp"
#include "ui/kit/recorte.hpp"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/grafico/geometria.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::panorama_integrado_v1 {

namespace pf = core::plataforma;
using ui::kit::q;

// ---- Texts ----

QString moneda(std::optional<double> valor) {
    // An absent amount is put in words so that it is not taken for a zero; a real 0.0 goes on to
    // be formatted as money.
    if (!valor) return QStringLiteral("No disponible");
    return q(pf::dinero(*valor, 0));
}

QString promedio(std::optional<double> valor) {
    if (!valor) return QStringLiteral("No disponible");
    // The sign is chosen from the formatted text, not from the number, so it always agrees with
    // the rounded figure beside it: 12.34 becomes "12.3" and then "+12.3%". A text that already
    // begins with "-" is left alone, and a zero gets the "+" too.
    std::string t = pf::fijo(*valor, 1);
    if (t.empty() || t[0] != '-') t = "+" + t;
    return q(t) + "%";
}

QString compactar(double v) {
    return q(pf::dinero_corto(v, {.sufijo_millones = "M",
                                  .sufijo_miles = "K",
                                  .decimales_millones = 1,
                                  .decimales_miles = 0,
                                  .separar_miles_en_bandas = true}));
}

QString legible(const std::optional<std::string>& fecha) {
    if (!fecha) return QStringLiteral("—");
    // Text that does not parse as a date ends in the same dash as an absent one, so a caller
    // cannot tell the two apart from the result.
    const auto f = pf::fecha_desde_iso(*fecha);
    return f ? q(pf::texto_dmy(*f)) : QStringLiteral("—");
}

namespace {

// The texts of a panorama table, one list per row.
class ModeloTextos : public ui::kit::ModeloTabla {
public:
    ModeloTextos(const QStringList& columnas, bool ayuda_primera, QObject* padre) : ModeloTabla(padre) {
        std::vector<ui::kit::ColumnaTabla> cols;
        for (int x = 0; x < columnas.size(); ++x) {
            ui::kit::ColumnaTabla c;
            c.titulo = columnas[x];
            // The column keeps only its index and the model, and looks the text up in `filas_`
            // when the view asks. The columns set once here therefore serve every later fill.
            c.texto = [this, x](int y) { return celda(y, x); };
            // The first column holds the name and keeps the default alignment; the others line up
            // as numbers.
            if (x > 0) c.alineacion = ui::kit::ALINEAR_NUMERO;
            if (x == 0 && ayuda_primera)
                c.ayuda = [this](int y) {
                    // Turning the name into rich text escapes characters such as "<" and "&", so a
                    // client name with them shows literally. Normal white space lets a long name
                    // wrap inside the tooltip.
                    return QVariant(Qt::convertFromPlainText(celda(y, 0), Qt::WhiteSpaceNormal));
                };
            cols.push_back(std::move(c));
        }
        fijar(0, std::move(cols));
    }

    void llenar(std::vector<QStringList> filas) {
        // The count is read before the rows are moved, since afterwards `filas` no longer holds
        // them. The replacement itself is handed to `rellenar` together with that count, so the
        // rows and their number change in one call.
        const int n = static_cast<int>(filas.size());
        rellenar(n, [&] { filas_ = std::move(filas); });
    }

private:
    QString celda(int y, int x) const {
        // The row index is not checked: it relies on the view asking only for rows within the
        // count given to `rellenar`. A row with fewer texts than there are columns is allowed and
        // shows blank cells at its end.
        const auto& fila = filas_[static_cast<std::size_t>(y)];
        return x < fila.size() ? fila[x] : QString();
    }

    std::vector<QStringList> filas_;
};

}  // namespace

QTableView* tabla(const QStringList& columnas, bool ayuda_primera) {
    auto* t = new QTableView;
    // A view does not own the model it is given, so the table is also made the model's parent and
    // destroys it with itself.
    t->setModel(new ModeloTextos(columnas, ayuda_primera, t));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setAlternatingRowColors(true);
    t->verticalHeader()->setVisible(false);
    t->setShowGrid(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui::kit::emergente_si_recortado(t);  // a cut seller or client name shows whole on hover
    return t;
}

void llenar(QTableView* t, std::vector<QStringList> filas) {
    // Only the tables made by `tabla` carry this model, which is local to this source. A table
    // with a different model is left as it was, without any notice.
    auto* modelo = dynamic_cast<ModeloTextos*>(t->model());
    if (!modelo) return;
    // Painting is held back while the rows are replaced, so the table is redrawn once with the new
    // content; the two calls must stay paired.
    t->setUpdatesEnabled(false);
    modelo->llenar(std::move(filas));
    t->setUpdatesEnabled(true);
}

// ---- Sales curve ----

GeometriaCurva geometria_curva(const std::vector<pi::Mes>& meses, int ancho, int alto) {
    // Works out positions and texts without painting; `paintEvent` draws from the result. The
    // margins make room for the labels: 63 at the left for the guide texts, 25 above because a
    // value label starts 21 over its point, and 25 below because a month label ends 22 under the
    // plot.
    GeometriaCurva g;
    g.izquierda = 63;
    g.arriba = 25;
    g.derecha = ancho - 17;
    g.abajo = alto - 25;
    // A widget too small for its margins leaves no plot. This is tested before the data, so the
    // later divisions and guides always work on a positive width and height.
    if (g.derecha <= g.izquierda || g.abajo <= g.arriba) {
        g.sin_area = true;
        return g;
    }
    std::vector<double> valores;
    // Each month gives exactly one value, with an absent or non-finite sale counted as zero.
    // Skipping a month instead would shift the points against `meses`, which `paintEvent` reads by
    // the same index, and a NaN would spoil the maximum and minimum.
    for (const auto& m : meses) {
        const double v = m.venta.value_or(0.0);
        valores.push_back(std::isfinite(v) ? v : 0.0);
    }
    const int n = static_cast<int>(valores.size());
    if (n == 0) {
        g.sin_datos = true;
        return g;
    }
    // Zero is always part of the scale: with only positive months the bottom is 0, and with only
    // negative ones the top is 0.
    g.maxi = std::max(*std::max_element(valores.begin(), valores.end()), 0.0);
    g.mini = std::min(*std::min_element(valores.begin(), valores.end()), 0.0);
    // When every month is zero both ends are 0; the scale is then opened to 0..1 so that its span
    // is not zero.
    if (g.maxi == g.mini) g.maxi = g.mini + 1.0;
    const double alto_util = g.abajo - g.arriba, ancho_util = g.derecha - g.izquierda;
    // Three guides mark the top, the middle and the bottom of the scale. In a widget 112 high the
    // plot runs from 25 to 87, so they lie at 25, 56 and 87; with a maximum of 900 and a minimum
    // of -300 they stand for 900, 300 and -300. The "$" is dropped to fit the left margin.
    for (int k = 0; k < 3; ++k) {
        g.guias_y.push_back(g.arriba + alto_util * k / 2.0);
        g.guias_texto.push_back(compactar(g.maxi - (g.maxi - g.mini) * k / 2.0).remove('$'));
    }
    // Every element of the series holds a value, and the loop counts on that when it dereferences
    // each returned point without testing it.
    const std::vector<std::optional<double>> serie(valores.begin(), valores.end());
    for (const auto& punto :
         ui::kit::grafico::puntos_linea(serie, QRectF(g.izquierda, g.arriba, ancho_util, alto_util), g.mini, g.maxi))
        g.puntos.emplace_back(punto->x(), punto->y());
    // About 83 pixels are reserved for each label, and the step is the number of months divided by
    // the labels that fit, rounded up. In a widget 463 wide the plot has 383 pixels, so 4 fit; 12
    // months give a step of 3 and labels on 0, 3, 6 and 9. The last month, 11, is labelled as well
    // although it is off the step.
    g.disponibles = std::max(1, static_cast<int>(ancho_util) / 83);
    g.salto = std::max(1, (n + g.disponibles - 1) / g.disponibles);
    for (int i = 0; i < n; ++i)
        if (i % g.salto == 0 || i == n - 1) g.etiquetados.push_back(i);
    return g;
}

CurvaVentas::CurvaVentas() {
    // Even at the minimum height the plot keeps 93 - 50 = 43 pixels, so in a layout that respects
    // it only a narrow width can leave the curve without an area.
    setMinimumHeight(93);
    setMaximumHeight(112);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CurvaVentas::set_datos(std::vector<pi::Mes> meses) {
    meses_ = std::move(meses);
    // A finished read is marked apart from its content: an empty list after a read shows the "Sin
    // ventas" text, while `sin_lectura` leaves the chart blank.
    leida_ = true;
    update();
}

void CurvaVentas::sin_lectura() {
    meses_.clear();
    leida_ = false;
    update();
}

void CurvaVentas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background is painted before any early return, so each of them leaves a clean white
    // surface.
    p.fillRect(rect(), QColor(paleta::BLANCO));
    if (!leida_) return;
    // The geometry is recomputed on every paint from the current size, so a resize needs no
    // handling of its own.
    const auto g = geometria_curva(meses_, width(), height());
    if (g.sin_area) return;
    if (g.sin_datos) {
        p.setPen(QColor("#786887"));
        p.drawText(QRectF(g.izquierda, g.arriba, g.derecha - g.izquierda, g.abajo - g.arriba), Qt::AlignCenter,
                   QStringLiteral("Sin ventas para el período seleccionado"));
        return;
    }
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    for (int k = 0; k < 3; ++k) {
        const int y = static_cast<int>(g.guias_y[k]);
        p.setPen(QPen(QColor("#EEE8F4"), 1));
        p.drawLine(static_cast<int>(g.izquierda), y, static_cast<int>(g.derecha), y);
        p.setPen(QColor("#756780"));
        p.drawText(1, y + 4, g.guias_texto[k]);
    }
    QPainterPath camino;
    // There is at least one point here, because an empty list has already returned through
    // `sin_datos`. A single month adds no segment to the path and shows only as its dot.
    camino.moveTo(g.puntos[0].first, g.puntos[0].second);
    for (std::size_t i = 1; i < g.puntos.size(); ++i) camino.lineTo(g.puntos[i].first, g.puntos[i].second);
    p.setPen(QPen(QColor(MORADO), 2.4));
    // The curve is an open path, and a brush would fill the area between its ends; the solid brush
    // is set only afterwards, for the dots.
    p.setBrush(Qt::NoBrush);
    p.drawPath(camino);
    p.setBrush(QColor(MORADO));
    // `etiquetados` is in ascending order, so one index moving along with the points is enough to
    // know which of them carry labels.
    std::size_t siguiente = 0;
    for (int i = 0; i < static_cast<int>(g.puntos.size()); ++i) {
        const auto [x, y] = g.puntos[i];
        p.setPen(QPen(QColor(MORADO), 1));
        p.drawEllipse(QRectF(x - 3, y - 3, 6, 6));
        if (siguiente >= g.etiquetados.size() || g.etiquetados[siguiente] != i) continue;
        ++siguiente;
        // The first and last labels are moved inside the chart rather than cut at its edges.
        const auto dentro = [this](QRect r) {
            // The right edge is corrected first and the left one last, so the start of the text
            // wins if both cannot fit. In a widget 463 wide the last point is at 446; its value
            // label would run from 408 to 483 and is moved to end at 462.
            if (r.right() > width() - 1) r.moveRight(width() - 1);
            if (r.left() < 0) r.moveLeft(0);
            return r;
        };
        p.setPen(QColor("#50336F"));
        p.drawText(dentro(QRect(static_cast<int>(x) - 38, static_cast<int>(y - 21), 76, 17)), Qt::AlignCenter,
                   compactar(meses_[i].venta.value_or(0.0)));
        p.setPen(QColor("#756780"));
        p.drawText(dentro(QRect(static_cast<int>(x) - 39, static_cast<int>(g.abajo) + 6, 78, 16)), Qt::AlignCenter,
                   q(meses_[i].mes));
    }
}

// ---- Cards ----

IconoKPI::IconoKPI(int t) : tipo(t) { setFixedSize(30, 30); }

// Every icon shares the rounded background and is drawn in fixed coordinates, which suit the 30 by
// 30 size set in the constructor.
void IconoKPI::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(MORADO), 2));
    p.setBrush(QColor("#F0E7FB"));
    p.drawRoundedRect(QRectF(1, 1, 28, 28), 7, 7);
    p.setBrush(QColor(MORADO));
    // `tipo` is the position of the card in `KPIS`, so the drawings follow that order. The sixth
    // card, and any number outside 0 to 4, takes the default drawing.
    switch (tipo) {
        case 0: {
            const int alturas[] = {6, 12, 17};
            // The bars stand on a common base at y = 22, so each starts at 22 minus its height:
            // the tallest, 17, begins at 5.
            for (int k = 0; k < 3; ++k) p.drawRoundedRect(QRectF(7 + 6 * k, 22 - alturas[k], 4, alturas[k]), 1, 1);
            break;
        }
        case 1:
            p.setBrush(Qt::NoBrush);
            p.drawLine(7, 21, 13, 16);
            p.drawLine(13, 16, 18, 18);
            p.drawLine(18, 18, 23, 9);
            p.drawLine(18, 9, 23, 9);
            p.drawLine(23, 9, 23, 14);
            break;
        case 2:
            p.drawEllipse(QRectF(9, 8, 13, 13));
            p.setPen(QPen(QColor(paleta::BLANCO), 1.5));
            p.drawLine(15, 11, 15, 18);
            break;
        case 3:
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(7, 9, 17, 13), 2, 2);
            p.drawLine(10, 13, 21, 13);
            p.drawLine(10, 17, 18, 17);
            break;
        case 4:
            p.drawEllipse(QRectF(8, 8, 7, 7));
            p.drawEllipse(QRectF(17, 9, 6, 6));
            p.drawRoundedRect(QRectF(7, 17, 11, 5), 2, 2);
            p.drawRoundedRect(QRectF(17, 17, 7, 5), 2, 2);
            break;
        default:
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(7, 7, 17, 17));
            p.drawEllipse(QRectF(11, 11, 9, 9));
            // The two rings are drawn hollow; the brush comes back only for the dot in their
            // centre.
            p.setBrush(QColor(MORADO));
            p.drawEllipse(QRectF(14, 14, 3, 3));
            break;
    }
}

KPI::KPI(const QString& t, const QString& n, int tipo) {
    setObjectName("panelKpiV2");
    setMinimumWidth(148);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 11, 9, 10);
    v->setSpacing(4);
    titulo = new QLabel(q(pf::mayusculas(ui::kit::s(t))));
    titulo->setObjectName("kpiTituloV2");
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    fila->addWidget(new IconoKPI(tipo), 0);
    fila->addWidget(titulo, 1);
    // The value starts as a dash and stays so until a read writes it through `cambiar`.
    valor = new QLabel(QStringLiteral("—"));
    valor->setObjectName("kpiValorV2");
    nota = new QLabel(n);
    nota->setObjectName("kpiNotaV2");
    nota->setWordWrap(true);
    v->addLayout(fila);
    v->addWidget(valor);
    v->addWidget(nota);
}

void KPI::cambiar(const QString& v, const std::optional<QString>& n) {
    valor->setText(v);
    // Without a note the earlier one stays, so a caller that changes the period has to pass one if
    // the old wording no longer applies.
    if (n) nota->setText(*n);
}

// ---- Panel ----

namespace {

// The position in this list ties several places together: `_armar` uses it for the title and the
// icon, `_sin_cifras` to restore the notes, and `_datos` writes its figures by fixed index.
// Reordering the pairs alone would put figures under the wrong titles.
const std::pair<const char*, const char*> KPIS[] = {
    {"Ventas del período", "Importe neto observado"},   {"Variación vs. previo", "Período equivalente"},
    {"Utilidad bruta", "Venta menos costo registrado"}, {"Ticket promedio", "Ventas / documentos distintos"},
    {"Clientes atendidos", "Clientes con compras"},     {"Oportunidades activas", "Cartera empresa · último corte"},
};

QString entero(std::int64_t v) { return q(pf::miles_entero(v)); }

QFrame* seccion() {
    auto* f = new QFrame;
    // The object name is what links the frame, and the labels inside it, to the style sheet set in
    // `_armar`.
    f->setObjectName("panelSeccionV2");
    return f;
}

}  // namespace

PanelPanorama::PanelPanorama(std::int64_t empresa, std::function<Filtros()> filtros, QWidget* parent,
                             ConsultaPanorama consultar)
    : QWidget(parent),
      empresa_id(empresa),
      obtener_filtros(std::move(filtros)),
      consultar_(consultar ? std::move(consultar) : ConsultaPanorama([](std::int64_t e, int d, const std::string& v) {
          return pi::consultar(e, d, v);
      })),
      creador_(parent) {
    // The widgets are built before the read slot is set up, because its callbacks write straight
    // into them.
    _armar();
    ranura_ = new ui::kit::RanuraLectura(this);
    ranura_->configurar<DatosPanorama>(
        [this]() -> std::function<DatosPanorama()> {
            // `_estado` must hold a value at this point; `cargar` sets it just before it asks for
            // the read. The filters, the company and the query are copied into the job, so it uses
            // no member of the panel while it runs and a later change of filters cannot alter it.
            const auto f = *_estado;
            return [c = consultar_, e = empresa_id, f] { return c(e, f.first, f.second); };
        },
        [this](DatosPanorama&& d) { _datos(d); }, [this](const QString& error) { _error(error); });
    // The end of a read is where a request that arrived in the meantime gets its turn.
    connect(ranura_, &ui::kit::RanuraLectura::terminada, this, [this] { _terminar(); });
}

// Waits for a read under way before the members go, since its callbacks refer to this panel.
PanelPanorama::~PanelPanorama() { ranura_->esperar(); }

bool PanelPanorama::activo() const { return ranura_->activa(); }

void PanelPanorama::_armar() {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 8, 2, 4);
    v->setSpacing(9);
    auto* cuadro = new QGridLayout;
    cuadro->setSpacing(8);
    // The loop index serves as grid column, place in `tarjetas`, entry of `KPIS` and icon type at
    // once.
    for (int i = 0; i < 6; ++i) {
        auto* k = new KPI(q(KPIS[i].first), q(KPIS[i].second), i);
        tarjetas.push_back(k);
        cuadro->addWidget(k, 0, i);
    }
    v->addLayout(cuadro);
    diagnostico = new QLabel(QStringLiteral("Consultando resultados del período…"));
    diagnostico->setObjectName("diagnosticoV2");
    diagnostico->setWordWrap(true);
    // The label also shows error messages, and as plain text any markup characters in them appear
    // as they are.
    diagnostico->setTextFormat(Qt::PlainText);
    v->addWidget(diagnostico);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(10);
    auto* izq = new QWidget;
    auto* il = new QVBoxLayout(izq);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(9);
    auto* graf = seccion();
    auto* gl = new QVBoxLayout(graf);
    gl->addWidget(new QLabel(QStringLiteral("EVOLUCIÓN DE VENTAS")));
    curva = new CurvaVentas;
    gl->addWidget(curva);
    // The chart's section keeps its own height; the sellers' table below has the stretch and takes
    // the space that is left.
    graf->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    il->addWidget(graf, 0);
    auto* ven = seccion();
    auto* vl = new QVBoxLayout(ven);
    vl->addWidget(new QLabel(QStringLiteral("DESEMPEÑO POR VENDEDOR")));
    tabla_vendedores = tabla({QStringLiteral("Vendedor"), QStringLiteral("Ventas netas"), QStringLiteral("Clientes"),
                              QStringLiteral("Utilidad bruta"), QStringLiteral("% de venta")});
    tabla_vendedores->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabla_vendedores->verticalHeader()->setDefaultSectionSize(27);
    tabla_vendedores->horizontalHeader()->setFixedHeight(30);
    tabla_vendedores->setMinimumHeight(173);
    vl->addWidget(tabla_vendedores);
    il->addWidget(ven, 3);
    cuerpo->addWidget(izq, 3);

    auto* der = seccion();
    auto* dl = new QVBoxLayout(der);
    dl->setSpacing(4);
    dl->addWidget(new QLabel(QStringLiteral("TOP 10 CLIENTES")), 0, Qt::AlignTop);
    auto* leyenda = new QLabel(QStringLiteral("Por venta neta del período; utilidad sólo con costos completos."));
    leyenda->setWordWrap(true);
    leyenda->setObjectName("notaV2");
    dl->addWidget(leyenda, 0, Qt::AlignTop);
    tabla_clientes = tabla({QStringLiteral("Cliente"), QStringLiteral("Ventas"), QStringLiteral("Utilidad"),
                            QStringLiteral("Última compra")},
                           true);
    tabla_clientes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabla_clientes->verticalHeader()->setDefaultSectionSize(24);
    tabla_clientes->horizontalHeader()->setFixedHeight(30);
    tabla_clientes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabla_clientes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabla_clientes->setWordWrap(false);
    // With both scroll bars off, everything has to fit: a header of 30 and ten rows of 24 make
    // 270, and 8 are spare. More clients or taller rows would need a new height here.
    tabla_clientes->setFixedHeight(278);
    dl->addWidget(tabla_clientes, 0, Qt::AlignTop);
    dl->addStretch(1);
    cuerpo->addWidget(der, 2);
    v->addLayout(cuerpo, 1);

    // The rules find their widgets by the object names given here, in `KPI` and in `seccion`; a
    // name changed in one place only loses its style without any error.
    setStyleSheet(QStringLiteral(
        "QFrame#panelKpiV2, QFrame#panelSeccionV2{background:#FFFFFF;border:1px solid #E4DDED;border-radius:9px;}"
        "QLabel#kpiTituloV2{color:#57417B;font-size:10px;font-weight:750;}"
        "QLabel#kpiValorV2{color:#2B1E42;font-size:20px;font-weight:800;}"
        "QLabel#kpiNotaV2, QLabel#notaV2{color:#82768D;font-size:10px;}"
        "QLabel#diagnosticoV2{padding:9px 13px;background:#F4EEFB;color:#624F80;border-radius:6px;}"
        "QFrame#panelSeccionV2 QLabel{color:#46305F;font-weight:650;}"
        "QTableView{font-size:11px;background:white;alternate-background-color:#F8F5FC;border:0;}"
        "QHeaderView::section{background:#F0EAF7;color:#594176;padding:7px;border:0;}"));
}

void PanelPanorama::cargar() {
    // One read runs at a time. A request during it is only noted, so several collapse into one,
    // and the filters are taken when that one starts rather than when it was asked for.
    if (ranura_->activa()) {
        _pendiente = true;
        return;
    }
    const Filtros f = obtener_filtros ? obtener_filtros() : Filtros{90, pi::TODOS};
    // Filters equal to those last requested start nothing. They are recorded when the read is
    // asked for, not when it answers, so repeating the same read goes through `forzar`.
    if (_estado && *_estado == f) return;
    _estado = f;
    diagnostico->setText(QStringLiteral("Actualizando panorama…"));
    ranura_->solicitar();
}

void PanelPanorama::forzar() {
    // Forgetting the last filters is what gets past the comparison in `cargar`. It also holds
    // while a read is active: the request stays pending, and the next `cargar` finds no filters to
    // compare with.
    _estado.reset();
    cargar();
}

void PanelPanorama::_sin_cifras() {
    // Puts back the dash and the original note on each card, so that no figure of an earlier
    // period stands beside an error.
    for (std::size_t i = 0; i < tarjetas.size(); ++i) tarjetas[i]->cambiar(QStringLiteral("—"), q(KPIS[i].second));
    // The curve goes blank instead of receiving an empty list, which would claim that the period
    // has no sales.
    curva->sin_lectura();
    llenar(tabla_vendedores, {});
    llenar(tabla_clientes, {});
    _contexto_actual.reset();
    // Nor does the header keep the days of a read that is gone.
    if (auto* pantalla = qobject_cast<PantallaMiEquipo*>(creador_.data()); pantalla && pantalla->_contexto_panorama)
        pantalla->_contexto_panorama->clear();
}

void PanelPanorama::_error(const QString& error) {
    // The old figures go first; only then is the message written, with a fixed sentence in place
    // of the raw text when the database was refused.
    _sin_cifras();
    // The store refused as not the one read: the screen's notice, beside the
    // header's narrow corner, says the gate's whole sentence.
    diagnostico->setText(QStringLiteral("Error al consultar PANORAMA: ") +
                         (ui::kit::es_rechazo_de_la_base(error)
                              ? QStringLiteral("la base de datos no es la que se leyó (ver el aviso de MI EQUIPO).")
                              : error));
}

void PanelPanorama::_terminar() {
    if (!_pendiente) return;
    // The mark is cleared before the call because `cargar` may set it again; clearing it
    // afterwards would lose that request. If the filters ended up as they were, `cargar` finds
    // them equal and reads nothing.
    _pendiente = false;
    cargar();
}

QString texto_sin_ventas(const DatosPanorama& d) {
    // The data carry a missing date as an empty text, which becomes an absent one here and so a
    // dash.
    const auto dia = [](const std::string& t) { return legible(t.empty() ? std::nullopt : std::optional(t)); };
    const QString rango = dia(d.fecha_inicio) + QStringLiteral("–") + dia(d.fecha_corte);
    // Two situations are told apart: the period has no sales loaded yet, where the date of the
    // last loaded one explains why, or there are sales but none of the chosen seller.
    return d.sin_ventas_cargadas()
               ? rango + QStringLiteral(" todavía no tiene ventas cargadas: la última venta cargada es del ") +
                     dia(d.fecha_ultima_venta) +
                     QStringLiteral(
                         ". No se calculan ventas, variación, utilidad, ticket ni clientes del "
                         "período.")
               : rango + QStringLiteral(
                             " no tiene ventas del vendedor elegido. No se calculan ventas, "
                             "variación, utilidad, ticket ni clientes del período.");
}

void PanelPanorama::_sin_ventas(const DatosPanorama& d) {
    const QString nota =
        d.sin_ventas_cargadas() ? QStringLiteral("Sin ventas cargadas") : QStringLiteral("Sin ventas en el período");
    // Stops before the last card, whose figure does not depend on the period and is written below.
    for (std::size_t i = 0; i + 1 < tarjetas.size(); ++i) tarjetas[i]->cambiar(QStringLiteral("—"), nota);
    // The opportunities are the latest run's, not the period's.
    tarjetas.back()->cambiar(d.oportunidades ? entero(d.oportunidades) : QStringLiteral("—"),
                             entero(d.oportunidades_detectadas) +
                                 QStringLiteral(" detecciones · último corte · empresa · estimación operativa"));
    diagnostico->setText(texto_sin_ventas(d));
    // The read did succeed, so the curve gets an empty list and shows its "Sin ventas" text.
    curva->set_datos({});
    llenar(tabla_vendedores, {});
    llenar(tabla_clientes, {});
    auto opcional = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); };
    _contexto_actual = "Ventas: " + legible(opcional(d.fecha_inicio)) + " – " + legible(opcional(d.fecha_corte)) +
                       " · sin ventas\nÚltima venta cargada: " + legible(opcional(d.fecha_ultima_venta)) +
                       "\nOportunidades: último corte de empresa";
    if (auto* pantalla = qobject_cast<PantallaMiEquipo*>(creador_.data()); pantalla && pantalla->_contexto_panorama)
        pantalla->_contexto_panorama->setText(*_contexto_actual);
}

void PanelPanorama::_datos(const DatosPanorama& d) {
    if (d.vacio) {
        diagnostico->setText(QStringLiteral("No existen ventas clasificadas en el período."));
        curva->set_datos({});
        return;
    }
    // A period without sales is painted apart, before any ratio is worked out, so its cards show
    // dashes and not zeros.
    if (d.sin_ventas_periodo()) {
        _sin_ventas(d);
        return;
    }
    const double venta = d.ventas;
    // This is the profit, not the cost; it is absent when it could not be worked out, and the
    // cards then give the reason.
    const auto costo = d.utilidad;
    std::optional<double> var, margen;
    // Sales of 120 against an earlier 100 give +20.0%. With no earlier figure, or with zero, there
    // is nothing to divide by and the card says "Sin base comparable".
    if (d.previo && *d.previo != 0.0) var = 100.0 * (venta / *d.previo - 1.0);
    // A profit of 30 on sales of 120 is a margin of 25.0%; net sales of zero leave it absent even
    // when the profit is known.
    if (costo && venta != 0.0) margen = 100.0 * *costo / venta;
    // Every card writes its note: none keeps one from a period without sales.
    tarjetas[0]->cambiar(moneda(venta), q(KPIS[0].second));
    tarjetas[1]->cambiar(promedio(var),
                         var ? QStringLiteral("vs. período anterior") : QStringLiteral("Sin base comparable"));
    // Separates sales that bring no cost at all from those where only some is missing. It only
    // picks the wording; the profit is absent in both.
    const bool nada_de_costo = d.costos.cobertura() == core::servicios::costo_agrupado::Cobertura::ninguna;
    // The note is decided in order: no profit gives the reason for it, a margin gives its
    // percentage, and a profit without a margin means that net sales were zero.
    tarjetas[2]->cambiar(moneda(costo), !costo   ? (nada_de_costo ? QStringLiteral("Las ventas no traen costo")
                                                                  : QStringLiteral("Costos incompletos"))
                                        : margen ? "Margen " + q(pf::fijo(*margen, 1)) + "%"
                                                 : QStringLiteral("Sin ventas"));
    tarjetas[3]->cambiar(
        d.documentos ? moneda(venta / static_cast<double>(d.documentos)) : QStringLiteral("—"),
        entero(d.documentos) + " " + q(pf::segun_cantidad(d.documentos, "documento distinto", "documentos distintos")));
    tarjetas[4]->cambiar(entero(d.clientes), q(KPIS[4].second));
    // No active opportunities show as a dash, while the note still gives the number of detections,
    // even zero.
    tarjetas[5]->cambiar(d.oportunidades ? entero(d.oportunidades) : QStringLiteral("—"),
                         entero(d.oportunidades_detectadas) +
                             QStringLiteral(" detecciones · último corte · empresa · estimación operativa"));
    diagnostico->setText(
        "Venta neta " + moneda(venta) + " · " + entero(d.clientes) + " " +
        q(pf::segun_cantidad(d.clientes, "cliente atendido", "clientes atendidos")) + " · " +
        (costo           ? "utilidad " + moneda(costo)
         : nada_de_costo ? QStringLiteral("utilidad no disponible: las ventas no traen costo")
                         : QStringLiteral("utilidad sin costos completos")) +
        QStringLiteral(". Oportunidades: último corte comercial de la empresa, no filtrado por vendedor."));
    curva->set_datos(d.meses);
    auto opcional = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); };
    _contexto_actual = "Ventas: " + legible(opcional(d.fecha_inicio)) + " – " + legible(opcional(d.fecha_corte)) +
                       "\nÚltima venta cargada: " + legible(opcional(d.fecha_ultima_venta)) +
                       "\nOportunidades: último corte de empresa";
    if (auto* pantalla = qobject_cast<PantallaMiEquipo*>(creador_.data()); pantalla && pantalla->_contexto_panorama)
        pantalla->_contexto_panorama->setText(*_contexto_actual);

    // The last column is each seller's part of the period's net sales: 30 of 120 is 25.0%. A total
    // of zero gives a dash in place of a division.
    std::vector<QStringList> vendedores;
    for (const auto& v : d.vendedores)
        vendedores.push_back({q(v.vendedor), moneda(v.ventas), entero(v.clientes),
                              v.utilidad ? moneda(v.utilidad) : QStringLiteral("No disponible"),
                              venta != 0.0 ? q(pf::fijo(100.0 * v.ventas / venta, 1)) + "%" : QStringLiteral("—")});
    llenar(tabla_vendedores, vendedores);
    // The date of the last purchase is shown as the text that arrives, without passing through
    // `legible`; absent or empty gives a dash.
    std::vector<QStringList> clientes;
    for (const auto& c : d.clientes_top)
        clientes.push_back({q(c.cliente), moneda(c.venta),
                            c.utilidad ? moneda(c.utilidad) : QStringLiteral("No disponible"),
                            c.ultima && !c.ultima->empty() ? q(*c.ultima) : QStringLiteral("—")});
    llenar(tabla_clientes, clientes);
    // Sets each row to the height of 24 on which the table's fixed height is reckoned.
    for (int y = 0; y < tabla_clientes->model()->rowCount(); ++y) tabla_clientes->setRowHeight(y, 24);
}

}  // namespace ui::equipo::panorama_integrado_v1
