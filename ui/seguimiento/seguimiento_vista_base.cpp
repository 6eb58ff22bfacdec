/*
 * Draws the follow-up board: counters, filters, a grid of case cards built in batches, and a
 * reading panel for the chosen case. A request goes to the reader slot `lector`, and its result
 * enters through `_recibir`, which replaces cases and statistics, refreshes filter lists and
 * counters and ends in `_filtrar`. `_filtrados` holds positions in `_casos`, which `_agregar_lote`
 * turns into cards, so new cases must be followed by a new filter pass before more cards are
 * built. Cards and reading panel keep their own copy of a case and hand it back through callbacks;
 * the board alone opens histories, evidence and opportunities.
 */
#include "ui/seguimiento/seguimiento_vista_base.hpp"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/estados_caso.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/etiqueta_recortada.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/seguimiento/seguimiento_evidencia_agenda.hpp"
#include "ui/seguimiento/paleta.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"
#include "ui/kit/dialogos.hpp"

namespace ui::seguimiento::seguimiento_vista_base_v1 {

using core::plataforma::Fecha;
using ui::kit::q;
using ui::kit::s;

namespace {

// The least width of a card, and the width `_columnas_que_caben` reckons with while no card exists
// to be measured.
constexpr int ANCHO_TARJETA = 320;
// Used both for the grid's spacing and in the column count; if the two differed, the count would
// promise columns that do not fit.
constexpr int SEPARACION_GRID = 8;

// Plain text is forced because most labels show stored data: a name holding "<b>" appears as typed
// instead of being read as markup.
QLabel* etiqueta(const QString& texto, const QString& estilo, QWidget* parent = nullptr) {
    auto* l = new QLabel(texto, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(estilo);
    return l;
}

// The rules find their widgets by object name, so a renamed widget loses its look without any
// error. The final `arg` runs over the whole joined sheet: a second `%1` in any piece would become
// the font family too.
QString estilo_tablero() {
    return (QStringLiteral("QWidget { background:#FBFAFD; color:") + paleta::TINTA +
            QStringLiteral("; font-family:%1; font-size:10px; }"
                           "QLabel#segTitulo { color:#281A35; font-size:18px; font-weight:800; }"
                           "QLabel#segAyuda { color:") +
            paleta::AYUDA +
            QStringLiteral("; font-size:9px; }"
                           "QLabel#segResumen { color:") +
            paleta::TEXTO_SUAVE +
            QStringLiteral("; font-size:9px; font-weight:700; }"
                           "QFrame#segAtencion { background:") +
            paleta::PANEL + QStringLiteral("; border:1px solid ") + paleta::BORDE +
            QStringLiteral("; border-radius:9px; }"
                           "QPushButton#atPend, QPushButton#atPos, QPushButton#atSin { border:none; border-radius:8px;"
                           " padding:7px 10px; font-size:9px; font-weight:800; }"
                           "QPushButton#atPend { background:#FFF5DE; color:#A96A00; }"
                           "QPushButton#atPos { background:#F2EAFE; color:") +
            paleta::MORADO +
            QStringLiteral("; }"
                           "QPushButton#atSin { background:#EAF3FF; color:") +
            paleta::AZUL +
            QStringLiteral("; }"
                           "QFrame#segKpi, QFrame#segLectura { background:") +
            paleta::PANEL + QStringLiteral("; border:1px solid ") + paleta::BORDE +
            QStringLiteral("; border-radius:9px; }"
                           "QLineEdit, QComboBox { background:") +
            paleta::PANEL +
            QStringLiteral("; border:1px solid #DCCFE6; border-radius:7px;"
                           " padding:6px 8px; min-height:23px; }"
                           "QPushButton#segPrimario { background:") +
            paleta::PRIMARIO +
            QStringLiteral("; color:white; border:none; border-radius:7px;"
                           " padding:8px 13px; font-weight:800; }"
                           "QPushButton#segPrimario:disabled { background:") +
            paleta::PRIMARIO_APAGADO +
            QStringLiteral("; }"
                           "QPushButton#segPrimarioMini { background:") +
            paleta::PRIMARIO +
            QStringLiteral("; color:white; border:none; border-radius:6px;"
                           " font-size:8px; font-weight:800; padding:5px 8px; }"
                           "QPushButton#segPrimarioMini:disabled { background:") +
            paleta::PRIMARIO_APAGADO +
            QStringLiteral("; }"
                           "QPushButton#segSecundario { background:") +
            paleta::PANEL +
            QStringLiteral(
                "; color:#67418E; border:1px solid #DCCDE9;"
                " border-radius:6px; font-size:8px; font-weight:700; padding:5px 8px; }"
                "QPushButton#segSecundario:disabled { color:#B5A7C2; }"
                "QScrollArea { background:transparent; border:none; }"
                "QScrollBar:vertical { background:#F4F0F7; width:8px; margin:0; }"
                "QScrollBar::handle:vertical { background:#BDA8CF; min-height:30px; border-radius:4px; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height:0; }"
                // Texts on the white cards keep the card's white instead of the board's tint
                // (a label's own sheet still wins where it sets a background).
                "QFrame#segKpi QLabel, QFrame#segLectura QLabel, QFrame#segAtencion QLabel { background:transparent; }"))
        .arg(QString::fromUtf8(ui::FAMILIA_FUENTE));
}

// Each row is the text shown and the code handed to `sv::filtrar`. The attention buttons look up
// three of these codes with `_seleccionar_prioridad`, so a code changed here must change there as
// well.
const char* const PRIORIDADES[][2] = {{"Todas las prioridades", "TODAS"},
                                      {"Requiere atención gerencial", "ATENCION"},
                                      {"Pendiente de iniciar", "PENDIENTE_INICIAR"},
                                      {"Pospuesta 3+ veces", "POSPUESTA_REITERADA"},
                                      {"Sin movimiento > 7 días", "SIN_MOVIMIENTO_7D"}};
struct DefKpi {
    const char *clave, *titulo, *ayuda, *simbolo, *color;
};
// The order is the column order on screen. `clave` must be either a name that the indicators' `de`
// counts or one of the two keys that `_actualizar_kpis_y_atencion` maps by hand.
const DefKpi KPIS[] = {
    {"EN_GESTION", "En gestión", "Casos trabajando", "▣", "#356FC0"},
    {"HOY", "Para hoy", "Gestión comprometida hoy", "▦", paleta::MORADO_INDICADOR},
    {"VENCIDA", "Vencidas", "Compromiso atrasado", "!", "#C53B4D"},
    {"POSPUESTO", "Pospuestas", "Con próxima fecha", "Ⅱ", "#A45B24"},
    {"SIN_FECHA_PROXIMA", "Sin fecha", "Abiertas sin próxima fecha", "□", "#6C6372"},
    {"SIN_MOVIMIENTO", "Sin movimiento +7D", "Sin gestiones en 7+ días", "↗", paleta::MORADO_INDICADOR}};

// A combo without a current item has no data, which reads as an empty text; the caller's "all"
// code then takes its place, so the filter never receives an empty choice from here.
QString dato(const QComboBox* c, const char* defecto) {
    const QString d = c->currentData().toString();
    return d.isEmpty() ? QString::fromUtf8(defecto) : d;
}

// `avisar` carries the icon as a plain integer; it becomes a message box icon again only here.
void mostrar_caja(int icono, const QString& titulo, const QString& texto, QWidget* padre) {
    ui::kit::aviso(padre, static_cast<QMessageBox::Icon>(icono), titulo, texto);
}

}  // namespace

// The host gets the case's row as named values plus the factors under `_seg_factores`, since the
// factors are kept beside the row and not in it.
ui::ReferenciaOportunidad referencia(const Caso& caso) {
    ui::ReferenciaOportunidad r;
    for (const auto& [k, v] : caso.fila) r.insert(q(k), ui::kit::variante(v));
    QStringList factores;
    for (const auto& f : caso.factores) factores << q(f);
    r.insert(QStringLiteral("_seg_factores"), factores);
    return r;
}

// The returned function is run by the reader slot on a worker thread, so it works from the company
// number alone and touches no widget.
FuentesSeguimiento FuentesSeguimiento::predeterminadas() {
    return {[](std::int64_t empresa_id) {
        // Each latest management on the sales' calendar, beside its recorded day.
        std::shared_ptr<const core::servicios::calendario_datos::CalendarioDatos> calendario;
        // Apart from damage to the store, which is passed on, a failure here only leaves
        // `calendario` null and the board is still read.
        try {
            calendario = std::make_shared<const core::servicios::calendario_datos::CalendarioDatos>(
                core::servicios::calendario_datos::leer_calendario(
                    empresa_id, std::nullopt, core::servicios::calendario_datos::Confirmaciones::no_se_leen));
        } catch (const std::exception& e) {
            if (core::plataforma::es_dano(e)) throw;  // a store without sales shows the recorded days alone
        }
        // Both stay empty when there is no calendar, and `leer_tablero` is called with them empty.
        sv::DiaEnVentas dia;
        std::optional<core::plataforma::Fecha> hoy_en_ventas;
        // Taken once, so that the calendar's cut and the board are worked out for the same day
        // even when the read runs past midnight.
        const core::plataforma::Fecha hoy = core::plataforma::hoy_local();
        if (calendario) {
            // The shared pointer is captured by value, which keeps the calendar alive for as long
            // as `dia` or a copy of it exists.
            dia = [calendario](const core::servicios::calendario_datos::Movimiento& movimiento) {
                return calendario->dia(movimiento);
            };
            // Days without movement count to the calendar's today: the data's
            // cut on a past export.
            if (const auto corte = calendario->ultima_venta_cargada(hoy))
                hoy_en_ventas = calendario->hoy_de_los_datos(corte, hoy);
        }
        return sv::leer_tablero(empresa_id, hoy, dia, hoy_en_ventas);
    }};
}

// ---- Indicator card -------------------------------------------------------------------------

TarjetaKpi::TarjetaKpi(const QString& titulo, const QString& ayuda, const QString& simbolo, const QString& color,
                       QWidget* parent)
    : QFrame(parent) {
    setObjectName("segKpi");
    setFixedHeight(80);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(13, 8, 12, 8);
    fila->setSpacing(5);
    auto* col = new QVBoxLayout();
    col->setSpacing(0);
    col->addWidget(etiqueta(q(core::plataforma::mayusculas(s(titulo))),
                            QString("color:%1;font-size:10px;font-weight:800;border:none;").arg(color)));
    // Kept as a member because `_actualizar_kpis_y_atencion` writes the count into it after each
    // load; the dash stays until the first one.
    valor = etiqueta("—", (QStringLiteral("color:") + paleta::TINTA +
                           QStringLiteral(";font-size:21px;font-weight:800;border:none;")));
    col->addWidget(valor);
    auto* ay =
        etiqueta(ayuda, (QStringLiteral("color:") + paleta::AYUDA + QStringLiteral(";font-size:9px;border:none;")));
    ay->setWordWrap(true);
    col->addWidget(ay);
    fila->addLayout(col, 1);
    auto* tile = etiqueta(simbolo, QString("background:#F6F1FB;color:%1;border-radius:9px;font-size:17px;"
                                           "font-weight:800;border:none;")
                                       .arg(color));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(34, 34);
    fila->addWidget(tile);
}

// ---- Case card ----------------------------------------------------------------------------

TarjetaCaso::TarjetaCaso(Caso fila_, Estadisticas stats_, Fecha hoy, AlCaso abrir_historial,
                         AlEvidencia abrir_evidencia, AlCaso abrir_oportunidad_cb, QWidget* parent)
    : QFrame(parent), fila(std::move(fila_)), stats(std::move(stats_)) {
    // The members are read here, not the parameters: `fila_` and `stats_` were already moved from
    // in the initialiser list.
    const auto t = sv::textos_tarjeta(fila, stats, hoy);
    // Must be set before `_aplicar_estilo_estado` runs at the end of the constructor, which picks
    // the card's colours from it.
    estado_ = t.estado;
    setObjectName("segCaso");
    setMinimumWidth(ANCHO_TARJETA);
    // A fixed height also fixes the minimum height, from which the derived screen works out the
    // list's height: 7 cards in 3 columns make 3 rows, 3 * 282 + 2 * 8 = 862 px with the grid's
    // zero top and bottom margins.
    setFixedHeight(282);
    setCursor(Qt::PointingHandCursor);
    const QString base = QStringLiteral("border:none;background:transparent;font-size:8px;");
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(12, 10, 12, 9);
    capa->setSpacing(5);

    auto* cab = new QHBoxLayout();
    // A long name is cut with "…" before the state badge; the whole name is the tooltip.
    auto* cliente = new ui::kit::EtiquetaRecortada(q(t.cliente));
    cliente->setStyleSheet(
        base + (QStringLiteral("color:") + paleta::TINTA + QStringLiteral(";font-size:12px;font-weight:800;")));
    cliente->setToolTip(q(t.tooltip_cliente));
    cab->addWidget(cliente, 1);
    // The border is the text colour at alpha 0x55.
    auto* badge =
        etiqueta(q(t.etiqueta_estado), "background:" + q(t.color.fondo) + ";color:" + q(t.color.texto) +
                                           ";border:1px solid " + ui::color_translucido(q(t.color.texto) + "55") +
                                           ";"
                                           "border-radius:8px;padding:3px 8px;font-size:8px;font-weight:800;");
    cab->addWidget(badge);
    capa->addLayout(cab);

    auto* pri = new QHBoxLayout();
    pri->addWidget(etiqueta("Señal principal:", base + "color:#665A70;"));
    auto* pill =
        etiqueta("●  " + q(t.principal), (QStringLiteral("background:") + paleta::ROJO_SUAVE +
                                          QStringLiteral(";color:%1;border-radius:8px;"
                                                         "padding:3px 7px;font-size:8px;font-weight:800;border:none;"))
                                             .arg(q(t.color_principal)));
    pill->setToolTip(q(t.principal));
    pill->setMinimumWidth(0);
    pri->addWidget(pill, 0);
    pri->addStretch(1);
    capa->addLayout(pri);

    auto* fac = etiqueta(q(t.factores), base + "color:#786B83;");
    fac->setToolTip(q(t.tooltip_factores));
    fac->setMinimumWidth(0);
    capa->addWidget(fac);

    // The responsible's name is data: escaped inside the rich text.
    auto* resp = new QLabel(QStringLiteral("♙  Responsable:  <b>%1</b>").arg(q(t.responsable).toHtmlEscaped()));
    resp->setTextFormat(Qt::RichText);
    resp->setStyleSheet(base + (QStringLiteral("color:") + paleta::TEXTO_SUAVE + QStringLiteral(";")));
    capa->addWidget(resp);

    // Present only for some cases. The card does not grow for it: the room comes out of the
    // situation box, the only item of the column with a stretch.
    if (t.reactivacion) {
        auto* reac = etiqueta(q(*t.reactivacion),
                              "background:#EEF4FF;color:#355A8A;border:1px solid #CFDCF1;"
                              "border-radius:6px;padding:4px 6px;font-size:8px;font-weight:700;");
        reac->setToolTip(
            QStringLiteral("Las ventas anteriores se conservan como histórico, pero no generan las "
                           "alertas de esta nueva etapa."));
        capa->addWidget(reac);
    }

    // The amber look marks a case without a comment. The whole text is repeated as tooltip,
    // because a long one can be cut by the card's fixed height.
    auto* sit = etiqueta(
        q(t.situacion),
        t.sin_comentario ? "background:#FFF5E5;color:#9A6411;border:1px solid #F0D7A8;border-radius:7px;"
                           "padding:7px;font-size:8px;font-weight:700;"
                         : (QStringLiteral("background:") + paleta::SITUACION_FONDO + QStringLiteral(";color:") +
                            paleta::SITUACION_TEXTO + QStringLiteral(";border:1px solid ") + paleta::SITUACION_BORDE +
                            QStringLiteral(";border-radius:7px;"
                                           "padding:7px;font-size:8px;")));
    sit->setWordWrap(true);
    sit->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    sit->setToolTip(q(t.situacion));
    sit->setMinimumHeight(0);
    capa->addWidget(sit, 1);

    if (t.objetivo) {
        auto* obj = etiqueta(q(*t.objetivo),
                             "background:#F6F2FC;color:#4D356D;border:1px solid #E0D3F3;"
                             "border-radius:7px;padding:5px 7px;font-size:8px;font-weight:700;");
        obj->setWordWrap(true);
        // The goal gets a tooltip only when it is a product; for other goals the label is all
        // there is.
        if (t.objetivo_es_producto) obj->setToolTip(q(*t.objetivo));
        capa->addWidget(obj);
    }

    auto* cont = new QHBoxLayout();
    cont->setSpacing(8);
    // The three texts share one stretch, so none of them takes more of the row because it is
    // longer.
    for (const auto& c : {t.ultima_gestion, t.dias, t.gestiones}) {
        auto* l = etiqueta(q(c), base + "color:#766A82;");
        l->setMinimumWidth(0);
        cont->addWidget(l, 1);
    }
    capa->addLayout(cont);

    auto* acc = new QHBoxLayout();
    acc->setSpacing(6);
    ver_historial = new QPushButton("VER HISTORIAL");
    ver_historial->setObjectName("segSecundario");
    ver_evidencia = new QPushButton("VER FACTURAS Y PRODUCTOS");
    ver_evidencia->setObjectName("segSecundario");
    abrir_oportunidad = new QPushButton("ABRIR OPORTUNIDAD");
    abrir_oportunidad->setObjectName("segPrimarioMini");
    // Each button keeps its whole text: the card is as wide as they need
    // (at least 320 px), and the board lays fewer columns when they do not fit.
    for (auto* b : {ver_historial, ver_evidencia, abrir_oportunidad}) {
        b->setFixedHeight(29);
        acc->addWidget(b, 1);
    }
    // Each handler tests its callback first, since calling an empty `std::function` throws. It
    // passes the card's own `fila`, which stays valid after the board has replaced `_casos`.
    connect(ver_historial, &QPushButton::clicked, this, [this, abrir_historial] {
        if (abrir_historial) abrir_historial(fila);
    });
    connect(ver_evidencia, &QPushButton::clicked, this, [this, abrir_evidencia] {
        if (abrir_evidencia) abrir_evidencia(fila, ver_evidencia);
    });
    connect(abrir_oportunidad, &QPushButton::clicked, this, [this, abrir_oportunidad_cb] {
        if (abrir_oportunidad_cb) abrir_oportunidad_cb(fila);
    });
    capa->addLayout(acc);
    // Last, because it needs `estado_`; it also gives an unselected card its first border.
    _aplicar_estilo_estado();
}

// The property only records the choice for others to read: the look comes from the sheet rebuilt
// below, which has no rule for `seleccionada`.
void TarjetaCaso::set_seleccionada(bool valor) {
    _seleccionada = valor;
    setProperty("seleccionada", valor);
    _aplicar_estilo_estado();
}

// The state sets background, border and left bar, and selection then replaces only the border. A
// selected "HECHO" card keeps its green background and its #3B985B bar inside a border of the
// primary colour, so the state stays visible.
void TarjetaCaso::_aplicar_estilo_estado() {
    QString fondo = paleta::PANEL, borde = paleta::BORDE, izquierdo = paleta::BORDE;
    if (estado_ == "HECHO") {
        fondo = "#EAF7EE", borde = "#75BE8B", izquierdo = "#3B985B";
    } else if (estado_ == "PERDIDO") {
        fondo = paleta::ROJO_SUAVE, borde = "#CE8089", izquierdo = "#A84C57";
    }
    if (_seleccionada) borde = paleta::PRIMARIO;
    // The selector names the card itself; a rule for plain `QFrame` would also draw the border
    // around its labels, as `QLabel` is a `QFrame`.
    setStyleSheet(QString("QFrame#segCaso { background:%1; border:2px solid %2; border-left:6px solid %3;"
                          " border-radius:9px; }")
                      .arg(fondo, borde, izquierdo));
}

// A left press on one of the three buttons is taken by that button and does not arrive here, so
// opening something does not select the case by itself.
void TarjetaCaso::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(fila);
    QFrame::mousePressEvent(event);
}

// ---- Reading panel -----------------------------------------------------------------------------

PanelLecturaGerencial::PanelLecturaGerencial(AlCaso abrir_historial, AlCaso abrir_oportunidad, QWidget* parent)
    : QFrame(parent), _abrir_historial(std::move(abrir_historial)), _abrir_oportunidad(std::move(abrir_oportunidad)) {
    setObjectName("segLectura");
    // The panel stays between 340 and 405 px; whatever width is left beyond that goes to the card
    // list, which has the row's stretch.
    setMinimumWidth(340);
    setMaximumWidth(405);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(14, 11, 14, 11);
    capa->setSpacing(7);
    auto* cab = new QHBoxLayout();
    cab->addWidget(etiqueta("LECTURA GERENCIAL", (QStringLiteral("color:") + paleta::MORADO +
                                                  QStringLiteral(";font-size:10px;font-weight:800;border:none;"))));
    cab->addStretch(1);
    cab->addWidget(etiqueta("✓  Señal principal sincronizada",
                            "background:#E8F6EC;color:#28754A;border-radius:8px;"
                            "padding:4px 7px;font-size:8px;font-weight:700;border:none;"));
    capa->addLayout(cab);
    // Returns the same label, so that creating, wrapping and storing it fit in one expression.
    const auto envolver = [](QLabel* l) {
        l->setWordWrap(true);
        return l;
    };
    nombre = envolver(etiqueta(
        "Selecciona una oportunidad",
        (QStringLiteral("color:") + paleta::TINTA + QStringLiteral(";font-size:15px;font-weight:800;border:none;"))));
    estado = etiqueta(
        "", (QStringLiteral("color:") + paleta::AZUL + QStringLiteral(";font-size:9px;font-weight:800;border:none;")));
    principal = envolver(etiqueta("—", (QStringLiteral("background:") + paleta::ROJO_SUAVE +
                                        QStringLiteral(";color:#C8374A;border-radius:8px;padding:7px;font-size:10px;"
                                                       "font-weight:800;border:none;"))));
    factores = envolver(etiqueta("—", "color:#675A73;font-size:9px;border:none;"));
    datos = envolver(etiqueta("—", "color:#4F4358;font-size:9px;border:none;"));
    situacion = envolver(
        etiqueta("—", (QStringLiteral("background:") + paleta::SITUACION_FONDO + QStringLiteral(";color:") +
                       paleta::SITUACION_TEXTO + QStringLiteral(";border:1px solid ") + paleta::SITUACION_BORDE +
                       QStringLiteral(";border-radius:8px;"
                                      "padding:9px;font-size:9px;"))));
    situacion->setMinimumHeight(76);
    situacion->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    metricas = envolver(etiqueta("—", "color:#6E6179;font-size:9px;padding-top:4px;border:none;"));
    capa->addWidget(nombre);
    capa->addWidget(estado);
    capa->addWidget(etiqueta("Señal principal", "border:none;"));
    capa->addWidget(principal);
    capa->addWidget(etiqueta("Factores detectados", "border:none;"));
    capa->addWidget(factores);
    capa->addWidget(datos);
    capa->addWidget(etiqueta("Situación actual", "border:none;"));
    capa->addWidget(situacion);
    capa->addWidget(metricas);
    capa->addStretch(1);
    auto* botones = new QHBoxLayout();
    ver = new QPushButton("VER HISTORIAL");
    ver->setObjectName("segSecundario");
    abrir = new QPushButton("ABRIR OPORTUNIDAD");
    abrir->setObjectName("segPrimarioMini");
    for (auto* b : {ver, abrir}) {
        // Disabled until `cargar` supplies a case, and again after `vaciar`.
        b->setEnabled(false);
        botones->addWidget(b, 1);
    }
    connect(ver, &QPushButton::clicked, this, [this] { _ver(); });
    connect(abrir, &QPushButton::clicked, this, [this] { _abrir(); });
    capa->addLayout(botones);
}

// Keeps a copy of the case, so the panel's buttons go on working with what is shown even after the
// board has loaded other cases. The buttons are enabled only here.
void PanelLecturaGerencial::cargar(const Caso& fila, const Estadisticas& stats, Fecha hoy) {
    _fila = fila;
    const auto t = sv::textos_lectura(fila, stats, hoy);
    nombre->setText(q(t.nombre));
    estado->setText(q(t.estado));
    principal->setText(q(t.principal));
    factores->setText(q(t.factores));
    datos->setText(q(t.datos));
    situacion->setText(q(t.situacion));
    metricas->setText(q(t.metricas));
    ver->setEnabled(true);
    abrir->setEnabled(true);
}

// Back to the state the constructor left: without `_fila` the buttons have nothing to open, and
// the same prompt and dashes return. The two places must keep the same wording.
void PanelLecturaGerencial::vaciar() {
    _fila.reset();
    nombre->setText(QStringLiteral("Selecciona una oportunidad"));
    estado->clear();
    for (QLabel* l : {principal, factores, datos, situacion, metricas}) l->setText(QStringLiteral("—"));
    ver->setEnabled(false);
    abrir->setEnabled(false);
}

// Does nothing without a case, with an empty row or without a callback, so it may be called
// whatever the state of the button.
void PanelLecturaGerencial::_ver() {
    if (_fila && !_fila->fila.vacio() && _abrir_historial) _abrir_historial(*_fila);
}
void PanelLecturaGerencial::_abrir() {
    if (_fila && !_fila->fila.vacio() && _abrir_oportunidad) _abrir_oportunidad(*_fila);
}

// ---- Board -------------------------------------------------------------------------------------

PantallaSeguimiento::PantallaSeguimiento(std::int64_t empresa_id_, QWidget* parent, AbrirOportunidad abrir_oportunidad,
                                         FuentesSeguimiento fuentes)
    : ui::PantallaSeguimientoBase(parent),
      empresa_id(empresa_id_),
      hoy(core::plataforma::hoy_local()),
      _abrir_oportunidad_cb(std::move(abrir_oportunidad)),
      fuentes_(std::move(fuentes)) {
    // `_empresa_id_desde_widget` looks for this property first when the derived screen installs
    // the changes panel, so it must be set in this constructor, which runs before the derived one.
    setProperty("empresa_id", QVariant::fromValue<qlonglong>(empresa_id));
    // Every message box of the board goes through this member, so replacing it redirects the
    // history text as well as the warnings.
    avisar = [this](int icono, const QString& titulo, const QString& texto) {
        mostrar_caja(icono, titulo, texto, this);
    };
    lector = new LectorSeguimiento(this);
    // The outer function copies the source and the company and the inner one holds nothing but
    // those copies, so the read itself does not reach into the screen from another thread. Results
    // and errors come back through the other two functions.
    lector->configurar<LecturaSeguimiento>(
        [this]() -> std::function<LecturaSeguimiento()> {
            auto leer = fuentes_.leer;
            const auto id = empresa_id;
            return [leer, id] { return leer(id); };
        },
        [this](LecturaSeguimiento&& r) { _recibir(std::move(r)); }, [this](const QString& m) { _error(m); });
    // Connected before the widgets exist, which works because nothing in this constructor requests
    // a read; `_al_iniciar` needs the button and the status line that `_construir` makes.
    connect(lector, &ui::kit::RanuraLectura::iniciada, this, [this] { _al_iniciar(); });
    connect(lector, &ui::kit::RanuraLectura::terminada, this, [this](bool) { _terminado(); });
    _construir();
}

// The reader is waited for first, as its callbacks refer to this screen. A screen closed during a
// read still has its wait cursor on the application's stack, and each one it pushed must be popped
// or the pointer would stay a wait cursor everywhere.
PantallaSeguimiento::~PantallaSeguimiento() {
    if (lector) lector->esperar();
    for (; cursores_ > 0; --cursores_) QApplication::restoreOverrideCursor();
}

// Busy means a read of the board or of the evidence controller. The controller is looked for among
// the direct children only, and none found counts as not busy.
bool PantallaSeguimiento::cargador_agenda_activo() const {
    if (lector && lector->activa()) return true;
    const auto* evidencia =
        findChild<ui::seguimiento::EvidenciaAgendaController*>(QString(), Qt::FindDirectChildrenOnly);
    return evidencia && evidencia->ocupado();
}

// Null is accepted: such a board still reads at its first show and when "ACTUALIZAR" is pressed.
// Registered managements and changed assignments both make the reader's data stale, since either
// alters what the cards say.
void PantallaSeguimiento::conectar_avisos(ui::kit::AvisosDatos* avisos) {
    if (!avisos) return;
    connect(avisos, &ui::kit::AvisosDatos::gestion_registrada, lector, &ui::kit::RanuraLectura::vencer);
    ui::kit::seguir_datos(avisos, this);
    connect(avisos, &ui::kit::AvisosDatos::asignacion_cambiada, lector, &ui::kit::RanuraLectura::vencer);
}

// Builds the board from top to bottom and joins the filters last. A combo changes its index when
// it gets its first item, so a connection made earlier would run `_filtrar` before the grid and
// the reading panel exist.
void PantallaSeguimiento::_construir() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(10, 7, 10, 7);
    raiz->setSpacing(7);

    auto* cab = new QHBoxLayout();
    auto* textos = new QVBoxLayout();
    textos->setSpacing(0);
    auto* titulo = new QLabel("SEGUIMIENTO");
    titulo->setObjectName("segTitulo");
    auto* ayuda = new QLabel("Consulta aquí el avance de los casos. La gestión se actualiza desde OPORTUNIDADES.");
    ayuda->setObjectName("segAyuda");
    ayuda->setWordWrap(true);
    textos->addWidget(titulo);
    textos->addWidget(ayuda);
    cab->addLayout(textos, 1);
    resumen = new QLabel("—");
    resumen->setObjectName("segResumen");
    resumen->setTextFormat(Qt::PlainText);
    cab->addWidget(resumen, 0, Qt::AlignVCenter);
    actualizar_btn = new QPushButton("ACTUALIZAR");
    actualizar_btn->setObjectName("segPrimario");
    cab->addWidget(actualizar_btn);
    raiz->addLayout(cab);

    auto* atencion = new QFrame();
    atencion->setObjectName("segAtencion");
    auto* fa = new QHBoxLayout(atencion);
    fa->setContentsMargins(13, 6, 10, 6);
    fa->setSpacing(8);
    auto* cap = new QLabel("ATENCIÓN GERENCIAL");
    cap->setStyleSheet(
        (QStringLiteral("color:") + paleta::MORADO + QStringLiteral(";font-size:11px;font-weight:800;border:none;")));
    cap->setFixedWidth(175);
    fa->addWidget(cap);
    auto* sep = new QFrame();
    sep->setFixedWidth(1);
    sep->setStyleSheet("background:#CDBBDE;border:none;");
    fa->addWidget(sep);
    // The object name selects the button's colours in `estilo_tablero`; equal stretches let the
    // three share the strip.
    const auto boton_atencion = [&](const char* nombre, const char* texto) {
        auto* b = new QPushButton(QString::fromUtf8(texto));
        b->setObjectName(nombre);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumWidth(0);
        fa->addWidget(b, 1);
        return b;
    };
    at_pendientes = boton_atencion("atPend", "◷  — pendientes de iniciar");
    at_pospuestas = boton_atencion("atPos", "▦  — pospuesta 3+ veces");
    at_sin_mov = boton_atencion("atSin", "↗  — casos sin movimiento > 7 días");
    raiz->addWidget(atencion);

    auto* fila_kpi = new QGridLayout();
    fila_kpi->setSpacing(7);
    int col = 0;
    for (const auto& k : KPIS) {
        auto* tarjeta = new TarjetaKpi(QString::fromUtf8(k.titulo), QString::fromUtf8(k.ayuda),
                                       QString::fromUtf8(k.simbolo), QString::fromUtf8(k.color));
        // The key is kept beside the card, so the counts are later matched by key and not by
        // position.
        kpis.emplace_back(QString::fromUtf8(k.clave), tarjeta);
        fila_kpi->addWidget(tarjeta, 0, col);
        fila_kpi->setColumnStretch(col, 1);
        ++col;
    }
    raiz->addLayout(fila_kpi);

    auto* filtros = new QHBoxLayout();
    filtros->setSpacing(7);
    buscar = new QLineEdit();
    buscar->setPlaceholderText("Buscar cliente");
    filtros->addWidget(buscar, 2);
    // Advisers and families start with the "all" entry alone; `_sincronizar_filtros` adds the ones
    // found in each load. States and priorities are fixed lists and are filled once.
    asesor = new QComboBox();
    asesor->addItem("Todos los asesores", "TODOS");
    estado_filtro = new QComboBox();
    // The states as the case table lists them.
    estado_filtro->addItem(QStringLiteral("Todos los estados"), QStringLiteral("TODOS"));
    for (const auto& e : core::servicios::estados_caso::ESTADOS)
        estado_filtro->addItem(QString::fromUtf8(e.etiqueta), QString::fromUtf8(e.estado));
    familia_filtro = new QComboBox();
    familia_filtro->addItem("Todas las familias", "TODAS");
    prioridad_filtro = new QComboBox();
    for (const auto& p : PRIORIDADES) prioridad_filtro->addItem(QString::fromUtf8(p[0]), QString::fromUtf8(p[1]));
    for (auto* c : {asesor, estado_filtro, familia_filtro, prioridad_filtro}) {
        c->setMinimumWidth(0);
        // Width follows a minimum of 8 characters and not the longest entry, so a long adviser or
        // family name cannot push the filter row wider than the screen.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(8);
        ui::rueda_solo_con_foco(c);
        filtros->addWidget(c, 1);
    }
    raiz->addLayout(filtros);

    cuerpo = new QHBoxLayout();
    cuerpo->setSpacing(9);
    scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A floor for the board used by itself; a derived screen may replace it from
    // `tarjetas_colocadas`.
    scroll->setMinimumHeight(300);
    contenedor = new QWidget();
    grid = new QGridLayout(contenedor);
    grid->setContentsMargins(0, 0, 4, 0);
    grid->setHorizontalSpacing(SEPARACION_GRID);
    grid->setVerticalSpacing(SEPARACION_GRID);
    // Three is also the upper limit in `_columnas_que_caben` and the range of the loop in
    // `_colocar_tarjetas`; the three change together.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    scroll->setWidget(contenedor);
    // The viewport is watched rather than the scroll area because the column count uses the
    // viewport's width, which also changes when the vertical bar appears or goes.
    scroll->viewport()->installEventFilter(this);
    // The cards of a long list are built as the grid is scrolled towards its end.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        auto* barra = scroll->verticalScrollBar();
        // Within one page of the end the next batch is built: with a maximum of 2000 and a page of
        // 600, from 1400 on. The longer list then moves the maximum away again.
        if (v >= barra->maximum() - barra->pageStep()) _agregar_lote();
    });
    cuerpo->addWidget(scroll, 1);
    lectura = new PanelLecturaGerencial([this](const Caso& f) { _ver_historial(f); },
                                        [this](const Caso& f) { _abrir_oportunidad(f); }, this);
    cuerpo->addWidget(lectura);
    // The body is the only row of the root layout with a stretch, so the spare height goes to
    // cards and reading panel and not to the header or the filters.
    raiz->addLayout(cuerpo, 1);

    estado = new QLabel("Abre SEGUIMIENTO para consultar el estado actual de la cartera.");
    estado->setObjectName("segAyuda");
    estado->setTextFormat(Qt::PlainText);
    estado->setWordWrap(true);
    raiz->addWidget(estado);

    connect(actualizar_btn, &QPushButton::clicked, this, [this] { actualizar(); });
    connect(at_pendientes, &QPushButton::clicked, this, [this] { _seleccionar_prioridad("PENDIENTE_INICIAR"); });
    connect(at_pospuestas, &QPushButton::clicked, this, [this] { _seleccionar_prioridad("POSPUESTA_REITERADA"); });
    connect(at_sin_mov, &QPushButton::clicked, this, [this] { _seleccionar_prioridad("SIN_MOVIMIENTO_7D"); });
    connect(buscar, &QLineEdit::textChanged, this, [this] { _filtrar(); });
    // One pass for each change of index. Code that refills a combo must block its signals, as
    // `_sincronizar_filtros` does, or it would filter once for every step.
    for (auto* c : {asesor, estado_filtro, familia_filtro, prioridad_filtro})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { _filtrar(); });

    setStyleSheet(estilo_tablero());
}

// ---- Load cycle ----------------------------------------------------------------------------------

void PantallaSeguimiento::actualizar() { lector->solicitar(); }

// Override cursors form a stack shared by the whole application; `cursores_` counts the ones
// pushed here, so that `_terminado` and the destructor pop just those.
void PantallaSeguimiento::_al_iniciar() {
    actualizar_btn->setText("ACTUALIZANDO…");
    actualizar_btn->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++cursores_;
    estado->setText("Leyendo movimientos registrados en OPORTUNIDADES…");
}

void PantallaSeguimiento::_terminado() {
    // With a reload folded into a running read, the second start comes before the first end: the
    // count goes 1, 2, then 1 here, and the button stays disabled. The end of the second read
    // brings it to 0 and enables the button.
    if (cursores_ > 0) {
        QApplication::restoreOverrideCursor();
        --cursores_;
    }
    // A folded reload has already started (with its own cursor) when this runs.
    if (lector->activa()) return;
    actualizar_btn->setText("ACTUALIZAR");
    actualizar_btn->setEnabled(true);
}

// Cases, counters and cards of the last good load stay on screen. `_cargado_alguna_vez` is not
// touched, so a board whose first read failed tries again the next time it is shown.
void PantallaSeguimiento::_error(const QString& mensaje) {
    estado->setText("No se pudo leer seguimiento: " + mensaje);
    actualizar_btn->setText("ACTUALIZAR");
    actualizar_btn->setEnabled(true);
}

void PantallaSeguimiento::showEvent(QShowEvent* event) {
    ui::PantallaSeguimientoBase::showEvent(event);
    // Showing the board reads only until one load has succeeded; later shows keep what is there,
    // and a read already running is not asked for twice.
    if (!lector->activa() && !_cargado_alguna_vez) actualizar();
}

// The order matters: the filter lists and counters are taken from the new cases, and `_filtrar`
// then reads the combos as they were refilled. It also discards the old positions in `_filtrados`,
// which no longer match `_casos`.
void PantallaSeguimiento::_recibir(LecturaSeguimiento&& r) {
    _datos = std::move(r.datos);
    _stats = std::move(r.fusion.stats);
    _casos = std::move(r.fusion.casos);
    // The day the read worked with replaces the one held by the screen, so filters, counters and
    // card texts count days from the same date as the loaded data.
    hoy = r.hoy;
    _sincronizar_filtros();
    _actualizar_kpis_y_atencion();
    _filtrar();
    _cargado_alguna_vez = true;
    estado->setText(_datos.aviso.empty() ? QStringLiteral("La gestión se actualiza desde OPORTUNIDADES.")
                                         : q(_datos.aviso));
    // Null on a board without the changes panel; the derived screen sets it after installing one.
    // A failure to start the panel's read is swallowed, because the board's own load has already
    // been shown.
    if (panel_impacto_) {
        try {
            panel_impacto_->actualizar();
        } catch (...) {
        }
    }
}

void PantallaSeguimiento::_sincronizar_filtros() {
    const auto rellenar = [](QComboBox* combo, const char* todos_texto, const char* todos,
                             const std::vector<std::pair<QString, QString>>& items) {
        // Taken before `clear`, which would lose it.
        const QString actual = dato(combo, todos);
        // Without the blocker, clearing, filling and selecting would each run `_filtrar`;
        // `_recibir` calls it once after both lists are ready.
        const QSignalBlocker bloqueo(combo);
        combo->clear();
        combo->addItem(QString::fromUtf8(todos_texto), QString::fromUtf8(todos));
        for (const auto& [texto, valor] : items) combo->addItem(texto, valor);
        // The choice survives a reload when its value is still listed. A family that no longer has
        // cases gives -1, and the combo falls back to entry 0, "all".
        const int i = combo->findData(actual);
        combo->setCurrentIndex(i >= 0 ? i : 0);
    };
    std::vector<std::pair<QString, QString>> nombres, fams;
    for (const auto& n : sv::asesores(_casos)) nombres.emplace_back(q(n), q(n));
    // A family is shown under its title, but its unchanged value is the data, and that is what the
    // filter compares; for advisers the two are the same text.
    for (const auto& f : sv::familias(_casos)) fams.emplace_back(q(sv::titulo_familia(f)), q(f));
    rellenar(asesor, "Todos los asesores", "TODOS", nombres);
    rellenar(familia_filtro, "Todas las familias", "TODAS", fams);
}

void PantallaSeguimiento::_actualizar_kpis_y_atencion() {
    // Counted over all loaded cases and not over the filtered ones, so the counters stay the same
    // while the user narrows the list.
    const auto r = sv::calcular_indicadores(_casos, _stats, hoy);
    // A state's card reads its state's count; HOY and SIN_MOVIMIENTO are no states.
    const std::map<QString, std::int64_t> otros = {{"HOY", r.hoy}, {"SIN_MOVIMIENTO", r.sin_movimiento}};
    for (const auto& [clave, tarjeta] : kpis) {
        const auto it = otros.find(clave);
        // A key found in `otros` has its own counter; any other is taken as a state name.
        const std::int64_t valor = it != otros.end() ? it->second : r.de(clave.toStdString());
        tarjeta->valor->setText(QString::fromStdString(std::to_string(valor)));
    }
    const auto n = [](std::int64_t v) { return QString::fromStdString(std::to_string(v)); };
    // The noun is chosen by the count, so number and word must come from the same field.
    at_pendientes->setText("◷  " + n(r.pendientes_iniciar) + " " +
                           q(core::plataforma::segun_cantidad(r.pendientes_iniciar, "pendiente", "pendientes")) +
                           " de iniciar");
    at_pospuestas->setText("▦  " + n(r.pospuestas_reiteradas) + " " +
                           q(core::plataforma::segun_cantidad(r.pospuestas_reiteradas, "pospuesta", "pospuestas")) +
                           " 3+ veces");
    at_sin_mov->setText("↗  " + n(r.sin_movimiento) + " " +
                        q(core::plataforma::segun_cantidad(r.sin_movimiento, "caso", "casos")) +
                        " sin movimiento > 7 días");
    resumen->setText(q(r.resumen()));
}

// ---- Filters and grid -------------------------------------------------------------------------------

void PantallaSeguimiento::mostrar_estado(const QString& estado_pedido) {
    // The state asked for, the first time too: RESUMEN's counters open the
    // board on the cases they count.
    QString e = estado_pedido;
    // An unknown state opens the whole list instead of leaving the board on whatever was chosen
    // before.
    if (!core::servicios::estados_caso::estado(e.toStdString())) e = QStringLiteral("TODOS");
    const int i = estado_filtro->findData(e);
    if (i >= 0) estado_filtro->setCurrentIndex(i);
    // Called explicitly because a combo already on that state sends no signal when its index is
    // set again.
    _filtrar();
}

// The change of index runs `_filtrar` through the combo's signal. Pressing the same attention
// button twice therefore does nothing the second time, and an unlisted code leaves the filter as
// it is.
void PantallaSeguimiento::_seleccionar_prioridad(const QString& clave) {
    const int i = prioridad_filtro->findData(clave);
    if (i >= 0) prioridad_filtro->setCurrentIndex(i);
}

void PantallaSeguimiento::_limpiar_grid() {
    _tarjetas.clear();
    _filtrados.clear();
    // The message label sits in the grid and is deleted with the rest below, so the pointer must
    // not survive this call.
    vacio_ = nullptr;
    while (grid->count() > 0) {
        QLayoutItem* item = grid->takeAt(0);
        if (item->widget()) {
            // Hidden at once because `deleteLater` frees it only when control returns to the event
            // loop; until then it would still be painted inside `contenedor`.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        // `takeAt` hands the item over to the caller, apart from the widget it wrapped.
        delete item;
    }
    // A grid layout never gives rows back, so the stretch left by a longer list would go on taking
    // height in the shorter one.
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretch(r, 0);
}

int PantallaSeguimiento::_columnas_que_caben() const {
    // The 4 is the grid's right margin, set in `_construir`; change both together.
    const int ancho = scroll->viewport()->width() - 4;
    // The button texts can make a card wider than 320 px, so the first built card is measured when
    // there is one.
    const int tarjeta =
        _tarjetas.empty() ? ANCHO_TARJETA : std::max(ANCHO_TARJETA, _tarjetas.front()->minimumSizeHint().width());
    // n cards need n widths and n - 1 gaps, so one more gap is added before dividing. With 320 px
    // cards a viewport of 980 gives (976 + 8) / 328 = 3 columns, and one of 979 gives 2. The clamp
    // keeps one column on a very narrow screen, where the division gives 0.
    const int n = (ancho + SEPARACION_GRID) / (tarjeta + SEPARACION_GRID);
    return std::clamp(n, 1, 3);
}

// Places the existing cards again without rebuilding them: `removeWidget` takes a card out of the
// layout but keeps it alive under `contenedor`. `columnas` must be at least 1, as it divides
// below; the callers set it from `_columnas_que_caben` first.
void PantallaSeguimiento::_colocar_tarjetas() {
    for (auto* t : _tarjetas) grid->removeWidget(t);
    if (vacio_) grid->removeWidget(vacio_);
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretch(r, 0);
    // Columns beyond the current count lose their stretch; otherwise two columns of cards would
    // leave an empty third one taking its share of the width.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, c < columnas ? 1 : 0);
    if (vacio_) {
        grid->addWidget(vacio_, 0, 0, 1, columnas);
        grid->setRowStretch(1, 1);
    } else {
        const int n = static_cast<int>(_tarjetas.size());
        for (int i = 0; i < n; ++i) grid->addWidget(_tarjetas[i], i / columnas, i % columnas);
        // The row after the last card takes the spare height, which keeps a short list at the top:
        // 7 cards in 3 columns fill rows 0 to 2, and (7 + 2) / 3 = 3 is the row that stretches.
        grid->setRowStretch((n + columnas - 1) / columnas, 1);
    }
    // Lets a derived screen adapt to the new number of rows, so it comes after everything is
    // placed.
    tarjetas_colocadas();
}

void PantallaSeguimiento::_filtrar() {
    ++pasadas_filtro;
    sv::Filtros f;
    f.buscar = s(buscar->text());
    f.asesor = s(dato(asesor, "TODOS"));
    f.estado = s(dato(estado_filtro, "TODOS"));
    f.familia = s(dato(familia_filtro, "TODAS"));
    f.prioridad = s(dato(prioridad_filtro, "TODAS"));
    // Positions in `_casos`, not copies; they hold until the next load replaces that list.
    const auto kept = sv::filtrar(_casos, _stats, f, hoy);
    // Stops painting while cards are taken out and put in, which would flicker. Both ways out of
    // this method must switch it on again.
    contenedor->setUpdatesEnabled(false);
    _limpiar_grid();
    if (kept.empty()) {
        // The cards are gone by now, so this count rests on the 320 px minimum and the message
        // spans that many columns.
        columnas = _columnas_que_caben();
        auto* l = new QLabel("No hay oportunidades que coincidan con estos filtros.", contenedor);
        l->setStyleSheet(
            (QStringLiteral("color:") + paleta::AYUDA + QStringLiteral(";font-size:11px;padding:28px;border:none;")));
        vacio_ = l;
        _colocar_tarjetas();
        contenedor->setUpdatesEnabled(true);
        // Nothing listed: no case's reading stays behind.
        _filtrados.clear();
        _seleccion.reset();
        lectura->vaciar();
        return;
    }
    // Only after `_limpiar_grid`, which empties this list along with the cards.
    _filtrados = kept;
    columnas = _columnas_que_caben();
    // Builds the first batch only; scrolling towards the end of the list asks for the others.
    _agregar_lote();
    contenedor->setUpdatesEnabled(true);
    // The case chosen before, by its key: after a reload it is read as the
    // load left it (closed, postponed), never as it was.
    const Caso* elegido = &_casos[kept.front()];
    if (_seleccion) {
        const std::string clave = sv::clave_caso(_seleccion->fila);
        for (std::size_t i : kept)
            if (sv::clave_caso(_casos[i].fila) == clave) {
                elegido = &_casos[i];
                break;
            }
    }
    // Also needed when the choice is unchanged: it marks the new cards and refreshes the reading
    // panel from the latest load.
    _seleccionar_caso(Caso(*elegido));
}

// Continues where the built cards end, so the number of cards doubles as the position in
// `_filtrados`. It returns at once when all are built, which makes repeated calls from scrolling
// harmless.
void PantallaSeguimiento::_agregar_lote() {
    if (_tarjetas.size() >= _filtrados.size()) return;
    // The last batch is shorter when fewer cases remain: with 5 left and a larger batch size, just
    // those 5 are built.
    const std::size_t hasta = std::min(_filtrados.size(), _tarjetas.size() + LOTE_TARJETAS);
    const std::string clave = _seleccion ? sv::_txt(_seleccion->fila["clave_seguimiento"]) : std::string();
    for (std::size_t k = _tarjetas.size(); k < hasta; ++k) {
        const Caso& c = _casos[_filtrados[k]];
        auto* t = new TarjetaCaso(
            c, sv::estadisticas_de(_stats, c.fila), hoy, [this](const Caso& x) { _ver_historial(x); },
            [this](const Caso& x, QPushButton* b) { _ver_evidencia(x, b); },
            [this](const Caso& x) { _abrir_oportunidad(x); }, contenedor);
        connect(t, &TarjetaCaso::clicked, this, [this](const Caso& x) { _seleccionar_caso(x); });
        // The chosen case may only now get its card. `_seleccionar_caso` marks the cards that
        // exist when it runs, so later batches must mark theirs here.
        if (_seleccion) t->set_seleccionada(sv::_txt(c.fila["clave_seguimiento"]) == clave);
        _tarjetas.push_back(t);
    }
    // Counted again because the first cards can now be measured and may need more than the assumed
    // width.
    columnas = _columnas_que_caben();
    _colocar_tarjetas();
}

// Cards move only when the number of columns changes; a resize within the same count is left to
// the grid's stretches. The event is passed on, so the viewport still handles its own resize.
bool PantallaSeguimiento::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == scroll->viewport() && evento->type() == QEvent::Resize) {
        const int n = _columnas_que_caben();
        if (n != columnas) {
            columnas = n;
            _colocar_tarjetas();
        }
    }
    return ui::PantallaSeguimientoBase::eventFilter(objeto, evento);
}

// ---- Case actions ---------------------------------------------------------------------------------------

void PantallaSeguimiento::_seleccionar_caso(const Caso& fila) {
    // A copy, so the choice outlives the list it came from and `_filtrar` can look for the same
    // case after a reload.
    _seleccion = fila;
    const std::string clave = sv::_txt(fila.fila["clave_seguimiento"]);
    // Cards are compared by key, so this clears the old mark as well as setting the new one.
    for (auto* t : _tarjetas) t->set_seleccionada(sv::_txt(t->fila.fila["clave_seguimiento"]) == clave);
    lectura->cargar(fila, sv::estadisticas_de(_stats, fila.fila), hoy);
}

void PantallaSeguimiento::_ver_evidencia(const Caso& fila, QPushButton* button) {
    try {
        // The evidence is asked for at the cut of the last load, to agree with what the card
        // shows. Any failure while preparing or opening it becomes a message.
        const auto ctx = sv::_contexto_evidencia(fila.fila, _datos.corte, core::plataforma::Valor{empresa_id});
        ui::seguimiento::controller(this)->abrir(ctx, button);
    } catch (...) {
        avisar(QMessageBox::Critical, "Evidencia no disponible", ui::kit::describir_error_actual());
    }
}

void PantallaSeguimiento::_abrir_oportunidad(const Caso& fila) {
    // The buttons stay enabled without a link to the host, so the missing link is reported here
    // when one is pressed.
    if (!_abrir_oportunidad_cb) {
        avisar(QMessageBox::Warning, "Abrir oportunidad",
               "No está disponible el enlace con OPORTUNIDADES en esta versión.");
        return;
    }
    try {
        _abrir_oportunidad_cb(referencia(fila));
    } catch (...) {
        // The host reports its own failures.
    }
}

void PantallaSeguimiento::_ver_historial(const Caso& fila) {
    // Built from the history that came with the last load, so opening it reads nothing and shows
    // nothing newer than the cards.
    const auto h = sv::texto_historial(fila, _datos.historial, hoy);
    avisar(QMessageBox::Information, q(h.titulo), q(h.texto));
}

}  // namespace ui::seguimiento::seguimiento_vista_base_v1
