// The AGENDA screen: layout, loading cycle and filtering.
#include "ui/agenda/pantalla_agenda_v6.hpp"
#include "ui/kit/titulos_tabla.hpp"
#include "ui/kit/columnas.hpp"
#include "ui/kit/recorte.hpp"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <map>
#include <set>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/ciclo_carga.hpp"
#include "ui/agenda/paleta.hpp"
#include "ui/agenda/dialogos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/dialogos.hpp"

namespace ui::agenda {

namespace ag = core::servicios::agenda;
namespace pf = core::plataforma;
using core::plataforma::Valor;

namespace {

// The name is what the style sheet in aplicar_estilos selects by, so a misspelt one loses its look
// without any error. Without a name the label takes just the general rules.
QLabel* nueva_etiqueta(const QString& texto, const char* nombre = nullptr) {
    auto* l = new QLabel(texto);
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    return l;
}

QString numero(std::int64_t n) { return q(pf::miles_entero(n)); }

// Gives the level chooser its commercial order, which the alphabet would not: "Crítica" is 0 and
// "Alta" 2. A level missing from the table gets 99 and goes after the known ones.
int rango_nivel(const std::string& nivel) {
    static const std::map<std::string, int> r{
        {"Crítica", 0},    {"Muy alta", 1},          {"Alta", 2},  {"Media", 3}, {"Puntual", 4},
        {"Específica", 5}, {"Cuenta + producto", 6}, {"Cuenta", 7}};
    const auto it = r.find(nivel);
    return it == r.end() ? 99 : it->second;
}

}  // namespace

// ---- building blocks -----------------------------------------------------------------------

PantallaAgendaV6::Par PantallaAgendaV6::_crear_kpi(const QString& valor, const QString& etiqueta,
                                                   const QString& descripcion, const QString& color) {
    // Returns the frame together with its number label: _construir_filtros places the first in the
    // row, and filtrar rewrites the second at each pass.
    auto* marco = new QFrame;
    marco->setObjectName(QStringLiteral("kpiAgendaV6"));
    marco->setMinimumHeight(50);
    marco->setMinimumWidth(110);
    // Room for a caption and a description on two lines each when the window
    // is at its narrowest.
    marco->setMaximumHeight(90);
    // The selector names the frame, so border and background do not spread to the labels inside.
    // The coloured top edge is declared after the general border because the later declaration
    // wins.
    marco->setStyleSheet(QString("QFrame#kpiAgendaV6{background:" + QString(paleta::BLANCO) + ";border:1px solid " +
                                 QString(paleta::BORDE_TARJETA) + ";border-top:4px solid ") +
                         color + QStringLiteral(";border-radius:8px;}"));
    auto* capa = new QVBoxLayout(marco);
    capa->setContentsMargins(9, 3, 9, 3);
    capa->setSpacing(0);
    auto* numero_ = nueva_etiqueta(valor, "numeroKpiV6");
    numero_->setStyleSheet(QStringLiteral("color:") + color + QStringLiteral(";background:transparent;"));
    auto* texto = nueva_etiqueta(etiqueta, "textoKpiV6");
    // On a narrow window the four cards get less than one caption's width:
    // the caption wraps instead of being cut.
    texto->setWordWrap(true);
    auto* detalle = nueva_etiqueta(descripcion, "detalleKpiV6");
    detalle->setWordWrap(true);
    capa->addWidget(numero_);
    capa->addWidget(texto);
    capa->addWidget(detalle);
    return {marco, numero_};
}

// Shared by both tables: read-only, with one whole row selected at a time, so a selection stands
// for exactly one record.
void PantallaAgendaV6::_configurar_tabla(TablaAgenda* tabla) {
    tabla->verticalHeader()->setVisible(false);
    tabla->setAlternatingRowColors(true);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setSelectionMode(QAbstractItemView::SingleSelection);
    tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows keep one line of 26 pixels, so long texts are cut instead of making the row grow. That
    // is why both tables also get the hover text of emergente_si_recortado.
    tabla->setWordWrap(false);
    tabla->verticalHeader()->setDefaultSectionSize(26);
}

// Returns the frame and the content label, like _crear_kpi: the first goes into the layout and the
// second receives the text of the selected record.
PantallaAgendaV6::Par PantallaAgendaV6::_crear_bloque_detalle(const QString& titulo, const QString& color) {
    auto* marco = new QFrame;
    marco->setObjectName(QStringLiteral("bloqueDetalleV6"));
    marco->setStyleSheet(QStringLiteral("QFrame#bloqueDetalleV6{border-left:4px solid ") + color +
                         QStringLiteral(";}"));
    auto* capa = new QVBoxLayout(marco);
    marco->setMinimumHeight(112);
    capa->setContentsMargins(14, 10, 14, 10);
    capa->setSpacing(8);
    auto* cabecera = nueva_etiqueta(titulo, "encabezadoDetalleV6");
    cabecera->setStyleSheet(QStringLiteral("color:") + color +
                            QStringLiteral(";font-weight:800;background:transparent;"));
    auto* contenido = nueva_etiqueta(QStringLiteral("—"), "textoDetalleV6");
    contenido->setWordWrap(true);
    // The text set here is read as markup, so any "<" or "&" that comes from data has to arrive
    // already escaped to show as itself.
    contenido->setTextFormat(Qt::RichText);
    contenido->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contenido->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    contenido->setMinimumHeight(48);
    contenido->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    capa->addWidget(cabecera);
    capa->addWidget(contenido, 1);
    return {marco, contenido};
}

// One sheet on the screen styles all its descendants. The first rule reaches every widget, and the
// rules by object name refine it for the names given in the builders, so a name has to change in
// both places. Class selectors write "::" as "--", hence ui--agenda--TablaAgenda. A button without
// a rule for its name, such as botonPrincipalV6, takes the general purple one.
void PantallaAgendaV6::aplicar_estilos() {
    const QString fuente = QString::fromUtf8(ui::FAMILIA_FUENTE);
    setStyleSheet(
        QString("QWidget{background:" + QString(paleta::FONDO_PAGINA) + "; color:" + QString(paleta::TINTA_OSCURA) +
                "; font-family:") +
        fuente +
        QString("; font-size:11px;}"
                "QLabel#tituloAgendaV6{font-size:24px; font-weight:800; color:#16162D;}"
                "QLabel#subtituloAgendaV6{color:#66677A; font-size:12px;}"
                "QLabel#contextoAgendaV6{color:#4E4B5F; font-size:10px; font-weight:600;}"
                "QLabel#avisoCasoV6{background:#FFF4E0; border-left:4px solid #C98220; border-radius:5px; "
                "padding:3px 8px; color:#6B4A12; font-weight:600;}"
                "QLabel#explicacionAgendaV6{background:#F0ECFA; border-left:4px solid " +
                QString(paleta::MORADO) +
                "; border-radius:5px; "
                "padding:3px 8px; color:#4A465C;}"
                "QLabel#faseCargaV6{color:" +
                QString(paleta::TEXTO_TENUE) +
                "; font-size:10px;}"
                "QFrame#kpiAgendaV6, QFrame#panelFiltrosV6, QFrame#panelSeccionV6, QFrame#panelDetalleV6, "
                "QFrame#panelDiaV6, QFrame#bloqueDetalleV6{background:" +
                QString(paleta::BLANCO) + "; border:1px solid " + QString(paleta::BORDE_TARJETA) +
                "; "
                "border-radius:7px;}"
                "QLabel#numeroKpiV6{font-size:21px; font-weight:850;}"
                "QLabel#textoKpiV6{font-size:10px; color:#353248; font-weight:800; letter-spacing:.3px;}"
                "QLabel#detalleKpiV6{font-size:8px; color:#777586;}"
                "QLabel#vacioDiaV6{color:" +
                QString(paleta::TEXTO_TENUE) + "; font-size:11px; background:" + QString(paleta::FONDO_ALTERNO) +
                "; border:1px dashed #D9D5E1; "
                "border-radius:6px; padding:14px;}"
                "QLabel#etiquetaFiltroV6{font-size:8px; color:#5E5B6E; font-weight:700;}"
                "QLabel#ayudaFiltroV6{font-size:8px; color:" +
                QString(paleta::TEXTO_TENUE) +
                ";}"
                "QLabel#periodoFiltroV6{font-size:8px; color:" +
                QString(paleta::TEXTO_TENUE) +
                "; padding:0; margin:0;}"
                "QLabel#tituloSeccionV6{font-size:14px; font-weight:800; color:#1D1B35;}"
                "QLabel#ayudaSeccionV6, QLabel#resumenDiaV6, QLabel#metaDetalleV6{color:#707080; font-size:10px;}"
                "QLabel#contadorSeccionV6{color:#5A2CC0; font-weight:800;}"
                "QLabel#tituloDiaV6{font-size:13px; font-weight:800; color:" +
                QString(paleta::TINTA_MORADA) +
                ";}"
                "QLabel#tituloDetalleV6{font-size:19px; font-weight:800; color:" +
                QString(paleta::TINTA_OSCURA) +
                ";}"
                "QLabel#encabezadoDetalleV6{font-size:11px; letter-spacing:.4px;}"
                "QLabel#textoDetalleV6{color:#28263A; font-size:12px;}"
                "QLineEdit, QComboBox{background:" +
                QString(paleta::BLANCO) +
                "; border:1px solid #D9D6E1; border-radius:5px; "
                "padding:2px 5px; min-height:16px;}"
                "ui--agenda--TablaAgenda{background:" +
                QString(paleta::BLANCO) + "; alternate-background-color:" + QString(paleta::FONDO_ALTERNO) +
                "; border:1px solid #E3E1E9; "
                "gridline-color:#ECEAF0;}"
                "ui--agenda--TablaAgenda::item{padding:4px;}"
                "ui--agenda--TablaAgenda::item:selected{background:#EDE6FF; color:" +
                QString(paleta::TINTA_OSCURA) +
                ";}"
                "QHeaderView::section{background:#F1EFF6; color:#3D3A50; border:0; border-bottom:1px solid #DDD9E7; "
                "padding:5px; font-size:9px; font-weight:800;}"
                "QPushButton{background:" +
                QString(paleta::MORADO) + "; color:" + QString(paleta::BLANCO) +
                "; border:0; border-radius:5px; padding:7px 11px; "
                "font-weight:750;}"
                "QPushButton:hover{background:#5B27C4;}"
                "QPushButton:disabled{background:#E7E5EC; color:#716D7C; border:1px solid #D2CFD9;}"
                "QPushButton#botonSecundarioV6{background:#F2F0F6; color:#2B2840; border:1px solid #D7D3E0;}"
                "QPushButton#senalDireccionV6{background:#EDE6FF; color:#4A2A8F; border:1px solid #B9A3EA; "
                "border-radius:10px; padding:4px 10px; font-size:9px; font-weight:750;}"
                "QPushButton#senalDireccionV6:hover{background:#E2D8FB; border-color:#8A63DD;}"
                "QPushButton#botonSecundarioV6:hover{background:#EAE6F3; border-color:#8A63DD;}"
                "QPushButton#botonSecundarioV6:disabled{background:" +
                QString(paleta::FONDO_PAGINA) + "; color:" + QString(paleta::TEXTO_DESACTIVADO) +
                "; border:1px solid " + QString(paleta::BORDE_DESACTIVADO) +
                ";}"
                "QLineEdit:disabled, QComboBox:disabled{background:#F4F3F7; color:" +
                QString(paleta::TEXTO_DESACTIVADO) + "; border-color:" + QString(paleta::BORDE_DESACTIVADO) +
                ";}"
                "QCalendarWidget{background:" +
                QString(paleta::BLANCO) +
                ";}"
                "QCalendarWidget QWidget{background:" +
                QString(paleta::BLANCO) + "; alternate-background-color:" + QString(paleta::FONDO_ALTERNO) +
                "; color:" + QString(paleta::TINTA) +
                ";}"
                "QCalendarWidget QAbstractItemView{background:" +
                QString(paleta::BLANCO) + "; alternate-background-color:" + QString(paleta::FONDO_ALTERNO) +
                "; "
                "color:" +
                QString(paleta::TINTA) +
                ";}"
                "QCalendarWidget QAbstractItemView:enabled{background:" +
                QString(paleta::BLANCO) + "; color:" + QString(paleta::TINTA) +
                "; "
                "selection-background-color:" +
                QString(paleta::MORADO) +
                "; selection-color:white;}"
                "QCalendarWidget QToolButton{color:" +
                QString(paleta::TINTA_MORADA) + "; background:" + QString(paleta::BLANCO) +
                "; font-weight:750;}"
                "QMenu{background:" +
                QString(paleta::BLANCO) + "; color:" + QString(paleta::TINTA) + "; border:1px solid " +
                QString(paleta::BORDE_MENU) +
                ";}"
                "QMenu::item{background:" +
                QString(paleta::BLANCO) + "; color:" + QString(paleta::TINTA) +
                "; padding:5px 18px;}"
                "QMenu::item:selected{background:" +
                QString(paleta::SELECCION_SUAVE) + "; color:" + QString(paleta::TINTA_MORADA) +
                ";}"
                "QProgressBar{border:1px solid #D8D4E1; border-radius:4px; background:#F1EFF5;}"
                "QProgressBar::chunk{background:" +
                QString(paleta::MORADO) +
                ";}"
                // Texts on the white cards and panels take the card's white, not the page's grey
                // band that the first rule would paint behind each label.
                "QFrame#kpiAgendaV6 QLabel, QFrame#panelFiltrosV6 QLabel, QFrame#panelSeccionV6 QLabel, "
                "QFrame#panelDetalleV6 QLabel, QFrame#panelDiaV6 QLabel, QFrame#bloqueDetalleV6 QLabel"
                "{background:transparent;}"
                "QFrame#panelDiaV6 QLabel#vacioDiaV6{background:" +
                QString(paleta::FONDO_ALTERNO) + ";}"));
}

// ---- construction ----------------------------------------------------------------------------

PantallaAgendaV6::PantallaAgendaV6(std::int64_t empresa, QWidget* parent, bool auto_cargar,
                                   ag::ServiciosCarga servicios, ServicioEvidencia evidencia)
    : PantallaAgendaBase(parent), empresa_id(empresa), servicios_(std::move(servicios)) {
    // The readers have to exist before _conectar, which connects to their signals.
    _cargador = new CargadorAgenda(this, empresa_id, servicios_);
    _cargador_evidencia = new CargadorEvidencia(this, std::move(evidencia));
    _cargador_historial = new CargadorHistorial(this);
    setObjectName(QStringLiteral("pantallaAgendaV6"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Messages and dialogs go through these two callables instead of direct calls, so setting
    // another one changes how they appear everywhere in the screen.
    avisar = [this](QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
        ui::kit::aviso(this, icono, titulo, texto);
    };
    mostrar_dialogo = [](QDialog* d) { d->exec(); };

    // Started with zero delay by _programar_filtrado: several chooser changes within one turn of
    // the event loop end in a single filtrar.
    _timer_filtro = new QTimer(this);
    _timer_filtro->setSingleShot(true);
    connect(_timer_filtro, &QTimer::timeout, this, [this] { filtrar(); });
    _timer_busqueda = new QTimer(this);
    _timer_busqueda->setSingleShot(true);
    // Waits 220 ms after the last keystroke, so that the lists are not rebuilt for each letter.
    _timer_busqueda->setInterval(220);
    connect(_timer_busqueda, &QTimer::timeout, this, [this] { filtrar(); });

    setWindowTitle(QStringLiteral("DORVA — Agenda"));
    setMinimumSize(1120, 720);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(14, 6, 14, 6);
    raiz->setSpacing(4);

    // The order matters: _construir_detalle needs the layout that _construir_cuerpo returns, and
    // _conectar uses the widgets made by all four builders.
    _construir_cabecera(raiz);
    _construir_filtros(raiz);
    auto* capa_cuerpo = _construir_cuerpo(raiz);
    _construir_detalle(capa_cuerpo);
    _conectar();

    aplicar_estilos();
    // The portfolio chooser took its first entry before anything was connected to it, so its help
    // text has to be set by hand once.
    _actualizar_ayuda_clientes();
    _habilitar_detalle(false);
    // Left to the event loop, so the first load begins when the constructor has finished and
    // whoever creates the screen has been able to connect to it.
    if (auto_cargar) QTimer::singleShot(0, this, [this] { cargar(); });
}

// The title, the load's context and phase, and the refresh and cancel buttons.
void PantallaAgendaV6::_construir_cabecera(QVBoxLayout* raiz) {
    auto* cabecera = new QHBoxLayout;
    auto* titulos = new QVBoxLayout;
    titulos->setSpacing(1);
    titulos->addWidget(nueva_etiqueta(QStringLiteral("AGENDA COMERCIAL"), "tituloAgendaV6"));
    titulos->addWidget(
        nueva_etiqueta(QStringLiteral("Tus próximos días y las prioridades que todavía no tienen una fecha precisa."),
                       "subtituloAgendaV6"));
    cabecera->addLayout(titulos);
    cabecera->addStretch(1);
    contexto = nueva_etiqueta(QStringLiteral("Preparando agenda…"), "contextoAgendaV6");
    contexto->setWordWrap(true);
    // filtrar writes two lines here, separated by a line break. Plain format keeps the break and
    // shows the rest literally.
    contexto->setTextFormat(Qt::PlainText);
    contexto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cabecera->addWidget(contexto, 1);
    fase = nueva_etiqueta(QString(), "faseCargaV6");
    // Room for the longest phase on one or two lines.
    fase->setMaximumWidth(340);
    fase->setWordWrap(true);
    fase->setTextFormat(Qt::PlainText);
    progreso = new QProgressBar;
    progreso->setFixedWidth(105);
    progreso->setTextVisible(false);
    progreso->hide();
    cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("botonSecundarioV6"));
    cancelar->hide();
    actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(QStringLiteral("botonPrincipalV6"));
    cabecera->addWidget(fase);
    cabecera->addWidget(progreso);
    cabecera->addWidget(cancelar);
    cabecera->addWidget(actualizar);
    raiz->addLayout(cabecera);

    auto* explicacion = nueva_etiqueta(
        QStringLiteral("DORVA organiza tu agenda de dos formas: cuándo actuar y qué atender.  El calendario muestra "
                       "acciones con una fecha confiable o ya programada; las prioridades sin fecha mantienen visibles "
                       "los casos importantes que todavía no tienen un día concreto."),
        "explicacionAgendaV6");
    explicacion->setWordWrap(true);
    raiz->addWidget(explicacion);
    aviso_caso = nueva_etiqueta(QString(), "avisoCasoV6");
    aviso_caso->setWordWrap(true);
    aviso_caso->setTextFormat(Qt::PlainText);
    // Hidden until _avisar_si_no_esta has something to say. A new jump hides it again, and so does
    // an edit of the search.
    aviso_caso->hide();
    raiz->addWidget(aviso_caso);
}

// The four counters and the filter panel.
void PantallaAgendaV6::_construir_filtros(QVBoxLayout* raiz) {
    auto* franja = new QHBoxLayout;
    franja->setSpacing(7);
    auto* fila_kpi = new QHBoxLayout;
    fila_kpi->setSpacing(7);
    // The zeros last until the first filtrar. The four figures are not meant to be added up:
    // future scheduled cases are counted under "CON FECHA" too, as the fourth caption tells the
    // user.
    kpi_actual = _crear_kpi("0", "REQUIEREN ATENCIÓN", "Casos activos por atender", paleta::MORADO);
    kpi_fecha = _crear_kpi("0", "CON FECHA", "Incluye seguimientos futuros", paleta::AZUL_ESTIMADA);
    kpi_sin_fecha = _crear_kpi("0", "SIN FECHA PRECISA", "Casos activos ordenados por prioridad", paleta::AMBAR_ALERTA);
    kpi_programadas = _crear_kpi("0", "PROGRAMADAS FUTURAS", "Ya incluidas en “Con fecha”", "#7A56C5");
    for (const Par* k : {&kpi_actual, &kpi_fecha, &kpi_sin_fecha, &kpi_programadas}) fila_kpi->addWidget(k->first, 1);
    // Counters and filters share the strip 5 to 6: of 1100 pixels, about 500 go to the cards and
    // 600 to the panel, as far as their minimum widths allow.
    franja->addLayout(fila_kpi, 5);
    franja->setAlignment(fila_kpi, Qt::AlignTop);
    auto* filtros = new QFrame;
    filtros->setObjectName(QStringLiteral("panelFiltrosV6"));
    filtros->setMaximumHeight(78);
    auto* rejilla = new QGridLayout(filtros);
    rejilla->setContentsMargins(7, 2, 7, 2);
    rejilla->setHorizontalSpacing(6);
    rejilla->setVerticalSpacing(0);
    for (int c = 0; c < 4; ++c) rejilla->setColumnStretch(c, 2);
    auto campo_filtro = [](const QString& etiqueta, QWidget* control) {
        auto* capa = new QVBoxLayout;
        capa->setSpacing(0);
        capa->addWidget(nueva_etiqueta(etiqueta, "etiquetaFiltroV6"));
        capa->addWidget(control);
        return capa;
    };
    buscar = new QLineEdit;
    buscar->setClearButtonEnabled(true);
    buscar->setPlaceholderText(QStringLiteral("Buscar cliente, producto, responsable o señal"));
    buscar->setMinimumWidth(220);
    familia = new QComboBox;
    familia->setMinimumWidth(112);
    // The entry with empty data stands for no filter on the family. It stays at index 0 after
    // _rellenar_combos too, and the jumps rely on that when they open the filters with
    // setCurrentIndex(0).
    familia->addItem(QStringLiteral("Todas las familias"), QString());
    bandeja_ = new QComboBox;
    bandeja_->setMinimumWidth(110);
    // The second text of each pair is the key the filter receives and the first is only what is
    // read: "Preparar" filters by "PREPARAR HOY". A caption can change freely, a key cannot.
    for (const auto& [texto, dato] : std::vector<std::pair<QString, QString>>{{"Todas las prioridades", ""},
                                                                              {"Actuar hoy", "ACTUAR HOY"},
                                                                              {"Preparar", "PREPARAR HOY"},
                                                                              {"Esta semana", "ATENDER ESTA SEMANA"},
                                                                              {"Reactivar", "REACTIVAR CARTERA"},
                                                                              {"Próxima gestión", "PROXIMA GESTION"}})
        bandeja_->addItem(texto, dato);
    nivel = new QComboBox;
    nivel->setMinimumWidth(105);
    nivel->addItem(QStringLiteral("Todos los niveles"), QString());
    // The signal a jump from DIRECCIÓN filters by, shown beside the search
    // while it is in force; a click removes it.
    senal = new QPushButton;
    senal->setObjectName(QStringLiteral("senalDireccionV6"));
    senal->setCursor(Qt::PointingHandCursor);
    senal->setToolTip(QStringLiteral("Quitar el filtro de la señal de DIRECCIÓN"));
    senal->hide();
    cartera = new QComboBox;
    cartera->setMinimumWidth(130);
    // Being the first entry, this is the portfolio shown on opening. The jumps look "TODAS" up by
    // its key instead of its position.
    cartera->addItem(QStringLiteral("Clientes para atender ahora"), QStringLiteral("RECOMENDADA"));
    cartera->addItem(QStringLiteral("Clientes antiguos para reactivar"), QStringLiteral("HISTORICA"));
    cartera->addItem(QStringLiteral("Todos los clientes"), QStringLiteral("TODAS"));
    orden = new QComboBox;
    orden->setMinimumWidth(130);
    // The choices come from the model's own list of orders, so an order added there appears here
    // without a change. Only the caption is adapted for display; the key goes through as it is.
    for (const auto& o : core::servicios::agenda_v3_modelo::ORDENES_DISPONIBLES)
        orden->addItem(q(ag::_etiqueta_orden_visible(Valor{std::string(o.clave)}, Valor{std::string(o.etiqueta)})),
                       QString::fromLatin1(o.clave));
    // It goes into no layout, so the screen is given as parent to own it and delete it.
    vista_ = new QComboBox(this);
    for (const auto& [texto, dato] :
         std::vector<std::pair<QString, QString>>{{"Agenda activa", "ACTIVA"},
                                                  {"Pospuestos", "POSPUESTO"},
                                                  {"Sin fecha próxima", "SIN_FECHA_PROXIMA"},
                                                  {"Hechos", "HECHO"},
                                                  {"Perdidos", "PERDIDO"}})
        vista_->addItem(texto, dato);
    vista_->hide();
    ayuda_cartera = nueva_etiqueta(QString(), "ayudaFiltroV6");
    // The same holds for this label: outside any layout it needs a parent, or it would belong to
    // nobody.
    ayuda_cartera->setParent(this);
    ayuda_cartera->hide();
    auto* periodo_orden = nueva_etiqueta(QStringLiteral("Criterios económicos: últimos 12 meses"), "periodoFiltroV6");
    periodo_orden->setMaximumHeight(10);
    // Search field and signal button share one cell inside a widget of their own, so the field
    // takes back the width when the signal is hidden.
    auto* busqueda = new QWidget;
    auto* capa_busqueda = new QHBoxLayout(busqueda);
    capa_busqueda->setContentsMargins(0, 0, 0, 0);
    capa_busqueda->setSpacing(6);
    capa_busqueda->addWidget(buscar, 1);
    capa_busqueda->addWidget(senal);
    // Four equal columns: the search spans three of them with the family beside it, and the other
    // four choosers fill the second row.
    rejilla->addLayout(campo_filtro(QStringLiteral("Buscar"), busqueda), 0, 0, 1, 3);
    rejilla->addLayout(campo_filtro(QStringLiteral("Familia"), familia), 0, 3, 1, 1);
    rejilla->addLayout(campo_filtro(QStringLiteral("Prioridad"), bandeja_), 1, 0, 1, 1);
    rejilla->addLayout(campo_filtro(QStringLiteral("Nivel"), nivel), 1, 1, 1, 1);
    rejilla->addLayout(campo_filtro(QStringLiteral("Mostrar clientes"), cartera), 1, 2, 1, 1);
    rejilla->addLayout(campo_filtro(QStringLiteral("Ordenar por"), orden), 1, 3, 1, 1);
    rejilla->addWidget(periodo_orden, 2, 0, 1, 4, Qt::AlignRight | Qt::AlignVCenter);
    franja->addWidget(filtros, 6);
    raiz->addLayout(franja);
    for (QComboBox* c : {familia, bandeja_, nivel, cartera, orden}) {
        ui::rueda_solo_con_foco(c);
        // The filter panel may narrow with the window: the choosers shrink to their minimum widths.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(8);
    }
}

// The scrolled body: the calendar with its day list beside the undated
// priorities. Returns the body's layout, where the detail panel goes.
QVBoxLayout* PantallaAgendaV6::_construir_cuerpo(QVBoxLayout* raiz) {
    _scroll_cuerpo = new QScrollArea;
    // The body follows the width of the area and grows with it, but not below its minimum of 650
    // pixels in height. In a lower window it scrolls vertically.
    _scroll_cuerpo->setWidgetResizable(true);
    _scroll_cuerpo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll_cuerpo->setFrameShape(QFrame::NoFrame);
    raiz->addWidget(_scroll_cuerpo, 1);
    auto* cuerpo = new QWidget;
    // Transparent itself only: a bare declaration would reach every child (buttons included).
    cuerpo->setObjectName(QStringLiteral("cuerpoAgendaV6"));
    cuerpo->setStyleSheet(QStringLiteral("QWidget#cuerpoAgendaV6{background:transparent;}"));
    cuerpo->setMinimumHeight(650);
    _scroll_cuerpo->setWidget(cuerpo);
    auto* capa_cuerpo = new QVBoxLayout(cuerpo);
    capa_cuerpo->setContentsMargins(0, 0, 0, 0);
    capa_cuerpo->setSpacing(8);

    _zona_principal = new QSplitter(Qt::Horizontal);
    // Neither section can be dragged down to nothing, so the calendar and the undated list both
    // stay reachable.
    _zona_principal->setChildrenCollapsible(false);
    _zona_principal->setMinimumHeight(370);
    auto* panel_cal = _construir_calendario();
    auto* panel_sin = _construir_sin_fecha();
    _zona_principal->addWidget(panel_cal);
    _zona_principal->addWidget(panel_sin);
    _zona_principal->setStretchFactor(0, 7);
    _zona_principal->setStretchFactor(1, 5);
    // The starting widths keep the proportion of the stretch factors: 875 to 625 is 7 to 5, so
    // resizing the window does not shift the balance.
    _zona_principal->setSizes({875, 625});
    capa_cuerpo->addWidget(_zona_principal);

    return capa_cuerpo;
}

// The calendar section: its legend, the calendar and the list of the chosen day.
QFrame* PantallaAgendaV6::_construir_calendario() {
    auto* panel_cal = new QFrame;
    panel_cal->setObjectName(QStringLiteral("panelSeccionV6"));
    auto* capa_cal = new QVBoxLayout(panel_cal);
    capa_cal->setContentsMargins(10, 7, 10, 7);
    capa_cal->setSpacing(4);
    capa_cal->addWidget(nueva_etiqueta(QStringLiteral("CALENDARIO COMERCIAL"), "tituloSeccionV6"));
    capa_cal->addWidget(nueva_etiqueta(
        QStringLiteral("CUÁNDO ACTUAR · Seguimientos programados y señales cuya fecha tiene respaldo suficiente."),
        "ayudaSeccionV6"));
    auto* leyenda = new QHBoxLayout;
    const std::pair<const char*, const char*> leyendas[] = {{"Seguimiento vencido", paleta::ROJO_VENCIDA},
                                                            {"Seguimiento programado", paleta::MORADO},
                                                            {"Posible recompra", paleta::AZUL_ESTIMADA},
                                                            {"Revisión con fecha", paleta::AMBAR_ALERTA}};
    // Each dot and its text take the colour of the kind they explain. A new kind needs only
    // another pair in the list above.
    for (const auto& [texto, color] : leyendas) {
        auto* l = new QLabel(QStringLiteral("●  ") + QString::fromUtf8(texto));
        l->setStyleSheet(QStringLiteral("color:") + QString::fromLatin1(color) +
                         QStringLiteral(";font-size:10px;font-weight:650;background:transparent;"));
        leyenda->addWidget(l);
    }
    leyenda->addStretch(1);
    capa_cal->addLayout(leyenda);
    auto* cal_split = new QSplitter(Qt::Horizontal);
    cal_split->setChildrenCollapsible(false);
    calendario = new CalendarioComercial;
    auto* panel_dia = new QFrame;
    panel_dia->setObjectName(QStringLiteral("panelDiaV6"));
    auto* capa_dia = new QVBoxLayout(panel_dia);
    capa_dia->setContentsMargins(8, 7, 8, 7);
    titulo_dia = nueva_etiqueta(QStringLiteral("HOY"), "tituloDiaV6");
    resumen_dia = nueva_etiqueta(QStringLiteral("0 acciones"), "resumenDiaV6");
    // One set of column definitions gives the titles, the widths and the minimum widths, which
    // therefore cannot drift apart. The underscore at the end keeps the variable from hiding the
    // function of the same name in its own initialiser.
    const auto columnas_dia_ = columnas_dia();
    tabla_dia = new TablaAgenda(titulos(columnas_dia_));
    tabla_dia->setObjectName(QStringLiteral("tablaDiaV6"));
    ui::kit::emergente_si_recortado(tabla_dia);
    _configurar_tabla(tabla_dia);
    aplicar_anchos(tabla_dia, columnas_dia_);
    ui::kit::columnas_minimas(tabla_dia, minimos(columnas_dia_));
    ui::kit::titulos_con_ayuda(tabla_dia);
    connect(tabla_dia, &TablaAgenda::seleccion_cambiada, this, [this] { _seleccionar_desde_dia(); });
    vacio_dia = nueva_etiqueta(QStringLiteral("No hay acciones programadas para este día"), "vacioDiaV6");
    vacio_dia->setAlignment(Qt::AlignCenter);
    vacio_dia->setWordWrap(true);
    // Message and table have the same stretch in the layout, so whichever is visible fills the
    // space under the summary.
    vacio_dia->hide();
    capa_dia->addWidget(titulo_dia);
    capa_dia->addWidget(resumen_dia);
    capa_dia->addWidget(tabla_dia, 1);
    capa_dia->addWidget(vacio_dia, 1);
    cal_split->addWidget(calendario);
    cal_split->addWidget(panel_dia);
    // Calendar and day list share the width evenly: the list needs room for the account.
    cal_split->setStretchFactor(0, 1);
    cal_split->setStretchFactor(1, 1);
    cal_split->setSizes({450, 450});
    capa_cal->addWidget(cal_split, 1);
    return panel_cal;
}

// The undated priorities section.
QFrame* PantallaAgendaV6::_construir_sin_fecha() {
    auto* panel_sin = new QFrame;
    panel_sin->setObjectName(QStringLiteral("panelSeccionV6"));
    auto* capa_sin = new QVBoxLayout(panel_sin);
    capa_sin->setContentsMargins(10, 7, 10, 7);
    capa_sin->setSpacing(4);
    auto* fila_titulo = new QHBoxLayout;
    fila_titulo->addWidget(nueva_etiqueta(QStringLiteral("PRIORIDADES SIN FECHA PRECISA"), "tituloSeccionV6"));
    fila_titulo->addStretch(1);
    // Rewritten by filtrar with the number of rows the filters leave.
    contador_sin = nueva_etiqueta(QStringLiteral("0 casos"), "contadorSeccionV6");
    fila_titulo->addWidget(contador_sin);
    capa_sin->addLayout(fila_titulo);
    auto* ayuda_sin = nueva_etiqueta(QStringLiteral("QUÉ ATENDER · Casos importantes sin una fecha suficientemente "
                                                    "precisa, ordenados por prioridad comercial."),
                                     "ayudaSeccionV6");
    ayuda_sin->setWordWrap(true);
    capa_sin->addWidget(ayuda_sin);
    const auto columnas_sin = columnas_sin_fecha();
    tabla_sin_fecha = new TablaAgenda(titulos(columnas_sin));
    tabla_sin_fecha->setObjectName(QStringLiteral("tablaSinFechaV6"));
    _configurar_tabla(tabla_sin_fecha);
    aplicar_anchos(tabla_sin_fecha, columnas_sin);
    // Priority, impact and level at their width; the account and the
    // situation share the rest, each at least as wide as its title: on a
    // narrow window (1120 px among them) the table scrolls sideways. A text
    // cut with "…" shows whole on hover.
    ui::kit::titulos_enteros(tabla_sin_fecha, minimos(columnas_sin));
    ui::kit::emergente_si_recortado(tabla_sin_fecha);
    // Both tables are connected where they are built, each to its own handler, because the
    // selected record has to be looked up in a different list.
    connect(tabla_sin_fecha, &TablaAgenda::seleccion_cambiada, this, [this] { _seleccionar_desde_sin_fecha(); });
    capa_sin->addWidget(tabla_sin_fecha, 1);
    return panel_sin;
}

// The detail panel of the selected record, under the body's sections.
void PantallaAgendaV6::_construir_detalle(QVBoxLayout* capa_cuerpo) {
    _panel_detalle = new QFrame;
    _panel_detalle->setObjectName(QStringLiteral("panelDetalleV6"));
    _panel_detalle->setMinimumHeight(150);
    _panel_detalle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* capa_panel = new QVBoxLayout(_panel_detalle);
    capa_panel->setContentsMargins(8, 7, 8, 7);
    capa_panel->setSpacing(0);
    _detalle_contenido = new QWidget;
    _detalle_contenido->setObjectName(QStringLiteral("detalleContenidoV6"));
    _detalle_contenido->setStyleSheet(QStringLiteral("QWidget#detalleContenidoV6{background:transparent;}"));
    capa_panel->addWidget(_detalle_contenido);
    auto* capa_det = new QVBoxLayout(_detalle_contenido);
    capa_det->setContentsMargins(3, 3, 3, 3);
    capa_det->setSpacing(10);
    auto* fila_cab = new QHBoxLayout;
    auto* textos = new QVBoxLayout;
    detalle_titulo = nueva_etiqueta(QStringLiteral("Selecciona una cuenta"), "tituloDetalleV6");
    // The account's name is shown literally, also when it contains characters that look like
    // markup.
    detalle_titulo->setTextFormat(Qt::PlainText);
    detalle_meta = nueva_etiqueta(QStringLiteral("Selecciona una fecha o una prioridad para ver la lectura comercial."),
                                  "metaDetalleV6");
    detalle_meta->setWordWrap(true);
    detalle_meta->setTextFormat(Qt::PlainText);
    textos->addWidget(detalle_titulo);
    textos->addWidget(detalle_meta);
    fila_cab->addLayout(textos, 1);
    ver_evidencia = new QPushButton(QStringLiteral("Ver evidencia"));
    ver_productos = new QPushButton(QStringLiteral("Productos"));
    historial = new QPushButton(QStringLiteral("Historial"));
    abrir_oportunidad = new QPushButton(QStringLiteral("Abrir en Oportunidades"));
    // Three actions get the quieter secondary look, which leaves the jump to Oportunidades as the
    // one button of the panel in the main colour.
    for (QPushButton* b : {ver_evidencia, ver_productos, historial})
        b->setObjectName(QStringLiteral("botonSecundarioV6"));
    abrir_oportunidad->setObjectName(QStringLiteral("botonPrincipalV6"));
    for (QPushButton* b : {ver_evidencia, ver_productos, historial, abrir_oportunidad}) fila_cab->addWidget(b);
    capa_det->addLayout(fila_cab);
    auto* fila_bloques = new QHBoxLayout;
    fila_bloques->setContentsMargins(0, 0, 0, 0);
    fila_bloques->setSpacing(10);
    que_pasa = _crear_bloque_detalle(QStringLiteral("QUÉ ESTÁ PASANDO"), paleta::ROJO_LECTURA);
    por_que_aqui = _crear_bloque_detalle(QStringLiteral("POR QUÉ APARECE AQUÍ"), "#E18A2D");
    por_que_importa = _crear_bloque_detalle(QStringLiteral("POR QUÉ IMPORTA"), paleta::ROJO_LECTURA);
    que_hacer = _crear_bloque_detalle(QStringLiteral("QUÉ HACER"), paleta::MORADO);
    for (const Par* p : {&que_pasa, &por_que_aqui, &por_que_importa, &que_hacer}) {
        // The frames are also kept in a list, in the order in which they appear, so that the four
        // cards can be handled together later.
        _tarjetas_detalle.push_back(p->first);
        // A fixed vertical policy gives each card the height its text asks for, and the top
        // alignment keeps the cards level when one text is longer than its neighbours.
        p->first->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fila_bloques->addWidget(p->first, 1, Qt::AlignTop);
    }
    capa_det->addLayout(fila_bloques);
    capa_cuerpo->addWidget(_panel_detalle);
    capa_cuerpo->addStretch(0);
}

void PantallaAgendaV6::_conectar() {
    // The client's name is passed as a function because it changes with each evidence request: it
    // must be read when it is needed, not now.
    conectar_lectores(this, fase, [this] { return cliente_pedido_; });
    connect(_cargador_historial, &CargadorHistorial::listo, this,
            [this](HistorialPtr filas) { _mostrar_historial(*filas); });
    connect(_cargador_historial, &CargadorHistorial::error, this, [this](const QString& m) {
        // While the screen is waiting to close, an error is dropped instead of opening a message
        // that would hold the close back.
        if (!_cerrar_al_terminar) avisar(QMessageBox::Critical, QStringLiteral("Error al consultar historial"), m);
    });
    // Draws the panel again for the record selected when the read ends, which may not be the one
    // whose history was asked for.
    connect(_cargador_historial, &ui::kit::RanuraLectura::terminada, this, [this] {
        if (_seleccion_actual) _mostrar_detalle(_seleccion_actual);
    });
    // The button passes true, unlike the loads the screen starts by itself when its data have
    // become stale.
    connect(actualizar, &QPushButton::clicked, this, [this] { cargar(true); });
    connect(cancelar, &QPushButton::clicked, this, [this] { cancelar_carga(); });
    connect(calendario, &QCalendarWidget::selectionChanged, this, [this] { _cambio_fecha(); });
    connect(calendario, &QCalendarWidget::currentPageChanged, this,
            [this](int anio, int mes) { _cambio_pagina_calendario(anio, mes); });
    // Text written by the jumps arrives here too, but with _construyendo_filtros set: it neither
    // undoes the jump just made nor hides its notice. _programar_busqueda checks the same flag by
    // itself.
    connect(buscar, &QLineEdit::textChanged, this, [this] {
        // Emptying the search a client's jump wrote undoes that jump.
        if (!_construyendo_filtros && _salto_por_cliente && buscar->text().trimmed().isEmpty()) _deshacer_salto();
        if (!_construyendo_filtros) aviso_caso->hide();
        _programar_busqueda();
    });
    connect(senal, &QPushButton::clicked, this, [this] { quitar_senal_direccion(); });
    // The user's own choice of clients ends what a jump remembered.
    connect(cartera, &QComboBox::currentIndexChanged, this, [this] {
        if (!_construyendo_filtros) {
            _cartera_antes_del_salto.reset();
            _salto_por_cliente = false;
        }
    });
    connect(familia, &QComboBox::currentIndexChanged, this, [this] { _programar_filtrado(); });
    // Not guarded by the flag on purpose of its effect: the help has to match the portfolio also
    // when a jump or its undoing changed it.
    connect(cartera, &QComboBox::currentIndexChanged, this, [this] { _actualizar_ayuda_clientes(); });
    connect(cartera, &QComboBox::currentIndexChanged, this, [this] { _programar_filtrado(); });
    connect(orden, &QComboBox::currentIndexChanged, this, [this] { _programar_filtrado(); });
    connect(bandeja_, &QComboBox::currentIndexChanged, this, [this] { _programar_filtrado(); });
    connect(nivel, &QComboBox::currentIndexChanged, this, [this] { _programar_filtrado(); });
    connect(ver_evidencia, &QPushButton::clicked, this, [this] { abrir_evidencia(); });
    connect(ver_productos, &QPushButton::clicked, this, [this] { abrir_productos(); });
    connect(historial, &QPushButton::clicked, this, [this] { ver_historial(); });
    connect(abrir_oportunidad, &QPushButton::clicked, this, [this] { abrir_en_oportunidades(); });
}

// Done here, while the screen's members still exist; the base class destroys the child objects
// only after them.
PantallaAgendaV6::~PantallaAgendaV6() { detener_lectores(this, {_cargador, _cargador_evidencia, _cargador_historial}); }

// ---- loading ------------------------------------------------------------------------------

std::vector<QWidget*> PantallaAgendaV6::_controles() const {
    // The same list serves cargar and finalizar_carga, so whatever the start of a load does to
    // these controls its end can reverse. A new filter has to be added here to follow the load.
    return {buscar, familia, bandeja_, nivel, cartera, orden, senal, calendario, tabla_dia, tabla_sin_fecha};
}

void PantallaAgendaV6::cargar(bool forzar) {
    if (cargador_activo()) return;
    // Cleared at the start and not at the end: a change announced while this load runs sets it
    // again, and finalizar_carga then sees that another load is due.
    obsoleta_ = false;
    empezar_carga(*this, _controles());
    _cargador->cargar(forzar);
}

void PantallaAgendaV6::cancelar_carga() { pedir_cancelacion(*this, QStringLiteral("Cancelación solicitada…")); }

void PantallaAgendaV6::recibir_agenda(ResultadoCargaPtr recibido) {
    // The loader drops its reference once it handed the result over: the screen completes it as its own.
    resultado = std::move(recibido);
    // Evidence was read against the earlier data. The cache goes even when the new result turns
    // out to be empty.
    _cache_evidencia.clear();
    if (_cerrar_al_terminar || !resultado) return;
    try {
        ag::completar_resultado(*resultado, empresa_id, servicios_);
        // Keeps the day of a timestamp: "2024-05-31 08:00" shows as "2024-05-31", and an empty
        // date as "N/D".
        auto diez = [](const std::string& t) {
            const QString s = q(t).left(10);
            return s.isEmpty() ? QStringLiteral("N/D") : s;
        };
        // Only stored here. filtrar puts it on the first line of the header and adds the counts
        // below, so each new filter can rewrite them without losing the dates.
        _contexto_carga = QStringLiteral("Ventas hasta ") + diez(resultado->fecha_corte()) +
                          QStringLiteral(" · Gestión ") + diez(resultado->fecha_gestion());
        // The choosers come first because filtrar reads its criteria from them, and a family
        // waiting from a jump is chosen only in this step.
        _rellenar_combos();
        filtrar();
        // The pending case is looked for after filtering, when the lists hold the new records. The
        // exchange empties it first, so it is tried just once.
        if (const auto caso = std::exchange(_caso_pendiente, std::nullopt))
            _avisar_si_no_esta(_seleccionar_caso(caso->first, caso->second));
    } catch (const std::exception& e) {
        // A failed rebuild leaves no half-updated screen behind: it is reported as a failed load.
        recibir_error(q(ag::texto_error(e)));
    }
}

void PantallaAgendaV6::_rellenar_combos() {
    std::set<std::string> familias;
    std::vector<std::string> niveles;
    auto recorrer = [&](const ag::Registros& lista) {
        for (const auto& r : lista) {
            // A record without a family counts under its engine of origin. Writing it in capitals
            // and keeping it in a set merges "Crecer" and "CRECER" into one entry and sorts the
            // families.
            const std::string f = ag::texto(ag::fijado(r["familia_v3"]) ? r["familia_v3"] : r["motor_origen"]);
            if (!f.empty()) familias.insert(pf::mayusculas(f));
            // The level comes from the first of three fields that is set: the record's own level,
            // its family, its engine of origin.
            const Valor& n = ag::fijado(r.meta["nivel"])   ? r.meta["nivel"]
                             : ag::fijado(r["familia_v3"]) ? r["familia_v3"]
                                                           : r["motor_origen"];
            const std::string visible = ag::_prioridad_visible(n);
            // Compared by the text the user will see, so different stored values with the same
            // visible name make one entry.
            if (std::find(niveles.begin(), niveles.end(), visible) == niveles.end()) niveles.push_back(visible);
        }
    };
    recorrer(resultado->agenda_v6->registros);
    // Historical records are added when the result has them, so the choosers also offer families
    // and levels found only among old clients.
    if (resultado->historicos_v67) recorrer(*resultado->historicos_v67);
    // Known levels go by rank and the rest by alphabet: "Alta" (2) goes before "Media" (3), and
    // two unknown ones, both 99, are compared by their names.
    std::stable_sort(niveles.begin(), niveles.end(), [](const std::string& a, const std::string& b) {
        const int ra = rango_nivel(a), rb = rango_nivel(b);
        return ra != rb ? ra < rb : a < b;
    });
    // A family asked for before the combo held it (a jump from DIRECCIÓN
    // before the first load) is chosen now that the combo lists it.
    const QString familia_previa =
        _familia_pendiente.isEmpty() ? familia->currentData().toString() : std::exchange(_familia_pendiente, QString());
    const QString nivel_previo = nivel->currentData().toString().toUpper();
    // Clearing and refilling a chooser changes its index several times. The flag keeps those
    // changes from scheduling filters on half-filled lists; recibir_agenda filters once
    // afterwards.
    _construyendo_filtros = true;
    familia->clear();
    familia->addItem(QStringLiteral("Todas las familias"), QString());
    for (const auto& f : familias) familia->addItem(q(ag::titulo(f)), q(f));
    const int i_familia = familia->findData(familia_previa);
    // The user's family survives a reload if the new data still have it; otherwise the chooser
    // opens to all. The level below is treated the same way.
    familia->setCurrentIndex(i_familia >= 0 ? i_familia : 0);
    nivel->clear();
    nivel->addItem(QStringLiteral("Todos los niveles"), QString());
    for (const auto& n : niveles)
        if (!n.empty()) nivel->addItem(q(n), q(pf::mayusculas(n)));
    const int i_nivel = nivel->findData(nivel_previo);
    nivel->setCurrentIndex(i_nivel >= 0 ? i_nivel : 0);
    _construyendo_filtros = false;
}

void PantallaAgendaV6::recibir_error(const QString& mensaje) {
    // Without a result filtrar does nothing, so a change in the filters cannot bring old rows back
    // after the failure.
    resultado.reset();
    tabla_dia->vaciar();
    tabla_sin_fecha->vaciar();
    const QString visible = q(ag::_marca_visible(Valor{s(mensaje)}));
    contexto->setText(QStringLiteral("No se pudo cargar AGENDA."));
    // The header tells of the failure in any case; the message box is left out when the screen is
    // about to close.
    if (!_cerrar_al_terminar) avisar(QMessageBox::Critical, QStringLiteral("Error al cargar Agenda"), visible);
}

void PantallaAgendaV6::recibir_sin_ejecucion(MotivoSinEjecucion motivo, std::int64_t cargas) {
    // No run to show is not treated as an error: the screen is emptied in the same way, but the
    // reason goes only to the header, without a message box.
    resultado.reset();
    tabla_dia->vaciar();
    tabla_sin_fecha->vaciar();
    contexto->setText(texto_sin_ejecucion(motivo, cargas));
}

void PantallaAgendaV6::recibir_cancelacion() {
    // Result and tables stay as they were, so the user goes on with the agenda that was loaded
    // before.
    contexto->setText(QStringLiteral("Carga cancelada. No se modificaron datos."));
}

void PantallaAgendaV6::finalizar_carga() {
    // A jump's case waits for one load: one that failed or found no run leaves nothing to select.
    _caso_pendiente.reset();
    // A false answer means there is nothing more to do with the screen, so the panel stays
    // untouched and no further load is queued.
    if (!terminar_carga(*this, _controles())) return;
    // The selection may have changed or gone with the new data, so the buttons are set from what
    // is selected now.
    _habilitar_detalle(_seleccion_actual.has_value());
    if (_seleccion_actual) _mostrar_detalle(_seleccion_actual);
    // Something changed during the load. The next one waits for the event loop, so that this one
    // has ended completely. A hidden screen leaves it to showEvent.
    if (obsoleta_ && isVisible())
        QTimer::singleShot(0, this, [this] {
            // Asked again because showEvent may have queued the same load: whichever runs first
            // clears the mark, and the other finds nothing to do.
            if (obsoleta_) cargar();
        });
}

// Visible and idle, the screen reloads at once; hidden or busy, it only takes note. Three notices
// received while it is hidden therefore cost a single load when it is shown.
void PantallaAgendaV6::marcar_obsoleta() {
    // A load already running read the store before the change: one more follows it.
    if (isVisible() && !cargador_activo()) cargar();
    else obsoleta_ = true;
}

void PantallaAgendaV6::conectar_avisos(ui::kit::AvisosDatos* avisos) {
    // A screen without a source of notices works the same, but reloads only when asked.
    if (!avisos) return;
    connect(avisos, &ui::kit::AvisosDatos::analisis_terminado, this, [this] { marcar_obsoleta(); });
    connect(avisos, &ui::kit::AvisosDatos::gestion_registrada, this, [this] { marcar_obsoleta(); });
    connect(avisos, &ui::kit::AvisosDatos::datos_externos, this, [this] { marcar_obsoleta(); });
}

void PantallaAgendaV6::showEvent(QShowEvent* evento) {
    PantallaAgendaBase::showEvent(evento);
    // Collects the changes noted while the screen was hidden. The load is queued so that the
    // window appears first.
    if (obsoleta_)
        QTimer::singleShot(0, this, [this] {
            if (obsoleta_) cargar();
        });
}

void PantallaAgendaV6::closeEvent(QCloseEvent* evento) {
    // While a reader is working aplazar_cierre may take charge of the event; the base class gets
    // it only when the close is not put off.
    if (!aplazar_cierre(*this, evento)) PantallaAgendaBase::closeEvent(evento);
}

// ---- filtering ---------------------------------------------------------------------------------

void PantallaAgendaV6::_programar_filtrado() {
    if (_construyendo_filtros) return;
    // Starting a running timer begins it anew, so changing three choosers within one turn still
    // filters once.
    _timer_filtro->start(0);
}

void PantallaAgendaV6::_programar_busqueda() {
    if (_construyendo_filtros) return;
    // Each keystroke restarts the countdown: three letters typed 100 ms apart filter once, 220 ms
    // after the third.
    _timer_busqueda->start();
}

void PantallaAgendaV6::_actualizar_ayuda_clientes() {
    if (!ayuda_cartera) return;
    // Goes by the key and not by the caption. A key without a text of its own leaves both the
    // label and the tooltip empty.
    const QString clave = cartera->currentData().toString();
    QString ayuda;
    if (clave == QStringLiteral("RECOMENDADA"))
        ayuda = QStringLiteral("Actividad reciente con oportunidad o seguimiento comercial.");
    else if (clave == QStringLiteral("HISTORICA"))
        ayuda = QStringLiteral("Cartera histórica separada: clientes fuera de RECUPERAR y de las familias activas.");
    else if (clave == QStringLiteral("TODAS"))
        ayuda = QStringLiteral("Combina clientes para atender ahora y clientes antiguos para reactivar.");
    ayuda_cartera->setText(ayuda);
    cartera->setToolTip(ayuda);
}

// Collects the criteria from the controls each time, so there is no second copy to keep in step.
// The exception is the signal from DIRECCIÓN, which has no chooser and is read from
// _filtro_direccion.
ag::FiltrosAgenda PantallaAgendaV6::filtros_actuales() const {
    ag::FiltrosAgenda f;
    f.cartera = s(cartera->currentData().toString());
    f.familia = s(familia->currentData().toString());
    f.bandeja = s(bandeja_->currentData().toString());
    f.nivel = s(nivel->currentData().toString());
    f.direccion = s(_filtro_direccion);
    f.busqueda = s(buscar->text());
    f.orden = s(orden->currentData().toString());
    return f;
}

void PantallaAgendaV6::filtrar() {
    // Choosers still being filled would give wrong criteria, and without a result there is nothing
    // to filter. In both cases filtrado is not emitted.
    if (_construyendo_filtros || !resultado) return;
    ++filtrados;
    // An absent part goes in as a null pointer, so the filter can tell "not loaded" from "loaded
    // but empty".
    const ag::AgendaV6* modelo = resultado->agenda_v6 ? &*resultado->agenda_v6 : nullptr;
    const ag::Registros* historicos = resultado->historicos_v67 ? &*resultado->historicos_v67 : nullptr;
    auto sel = ag::filtrar_agenda(modelo, historicos, filtros_actuales(), ag::hoy_iso());
    // The filtered lists hold pointers to the records of this result. Keeping a reference beside
    // them lets those records live on when recibir_error drops resultado or a new load replaces
    // it.
    resultado_filtrado_ = resultado;
    _calendario_filtrado = std::move(sel.calendario);
    _sin_fecha_filtrado = std::move(sel.sin_fecha);
    calendario->set_marcadores(_calendario_filtrado);
    _pintar_sin_fecha();
    kpi_actual.second->setText(numero(sel.requieren_atencion));
    kpi_fecha.second->setText(numero(static_cast<std::int64_t>(_calendario_filtrado.size())));
    kpi_sin_fecha.second->setText(numero(static_cast<std::int64_t>(_sin_fecha_filtrado.size())));
    kpi_programadas.second->setText(numero(sel.programadas_futuras));
    // The header counts what the filters show, as the counters do: with the
    // recommended portfolio every open case, in its three parts.
    const auto f = filtros_actuales();
    // Only this portfolio puts the total of open cases before the counts. With the historical
    // clients included the header gives the parts alone.
    const bool solo_casos = f.cartera.empty() || f.cartera == "RECOMENDADA";
    QString partes = q(pf::cantidad(sel.requieren_atencion, "requiere atención", "requieren atención")) +
                     QStringLiteral(" · ") +
                     q(pf::cantidad(sel.programadas_futuras, "programada futura", "programadas futuras"));
    // The third part appears only when it counts something: 5 to attend, 2 future and none undated
    // leave the first two.
    if (sel.sin_proxima_fecha > 0)
        partes +=
            QStringLiteral(" · ") + q(pf::cantidad(sel.sin_proxima_fecha, "sin próxima fecha", "sin próxima fecha"));
    contexto->setText(_contexto_carga + QStringLiteral("\n") +
                      (solo_casos
                           ? q(pf::cantidad(sel.total(), "caso abierto", "casos abiertos")) + QStringLiteral(": ")
                           : QString()) +
                      partes);
    contador_sin->setText(q(pf::cantidad(static_cast<std::int64_t>(_sin_fecha_filtrado.size()), "caso", "casos")));
    // Done once, at the first filter with dated actions: later filters must not move the calendar
    // away from the day the user is looking at.
    if (!_primera_fecha_ajustada && !_calendario_filtrado.empty()) {
        std::set<std::string> fechas;
        for (const auto* r : _calendario_filtrado)
            if (!r->fecha_temporal().empty()) fechas.insert(r->fecha_temporal().substr(0, 10));
        if (!fechas.empty()) {
            const std::string hoy = ag::hoy_iso();
            // Takes the first day from today on, or else the latest past one. With actions on the
            // 3rd, 10th and 20th, today the 12th gives the 20th, and so does today the 25th. Dates
            // written as yyyy-MM-dd sort as text in the order of time.
            const auto it = fechas.lower_bound(hoy);
            const std::string objetivo = it != fechas.end() ? *it : *fechas.rbegin();
            const QDate destino = QDate::fromString(q(objetivo), QStringLiteral("yyyy-MM-dd"));
            // Setting the date emits selectionChanged. The flag marks that change as the screen's
            // own; the day list is filled by the call to _cambio_fecha below.
            _sincronizando_calendario = true;
            if (destino.isValid()) calendario->setSelectedDate(destino);
            _sincronizando_calendario = false;
            // An unreadable date leaves this false, so the next filter tries again.
            _primera_fecha_ajustada = destino.isValid();
        }
    }
    // The day list and the undated list are brought in line with the new records before the
    // selection is examined, since either step may keep or change it.
    _cambio_fecha();
    _sincronizar_sin_fecha();
    if (!_seleccion_actual && !_sin_fecha_filtrado.empty()) {
        tabla_sin_fecha->selectRow(0);
        // Selecting a row that is already the current one may emit no signal, so the handler is
        // called directly if the selection is still missing.
        if (!_seleccion_actual) _seleccionar_desde_sin_fecha();
    }
    // Emitted last, when lists, counters and selection agree with each other.
    emit filtrado();
}

// A jump from DIRECCIÓN: its signal shown as a removable indicator, its
// family in the family chooser, tray, level and search open, and every
// client of the portfolio ("TODAS"), so that a signal's cases outside the
// clients to attend now are listed too.
void PantallaAgendaV6::aplicar_filtro_direccion(const QString& clave_, const QString& familia_contexto) {
    // Both texts are trimmed and put in capitals, the form in which the lists below and the
    // choosers keep their keys.
    const QString clave = clave_.trimmed().toUpper();
    const QString contexto_familia = familia_contexto.trimmed().toUpper();
    static const QStringList senales{QStringLiteral("GESTIÓN VENCIDA"), QStringLiteral("SIN RESPONSABLE"),
                                     QStringLiteral("SIN PRÓXIMA FECHA")};
    static const QStringList familias{"CRECER", "VIZAZIZO", "ANTICIPAR", "RECUPERAR", "PRIORIZAR"};
    // Must come before the portfolio is switched to "TODAS" further down, or that would be
    // remembered as the user's own choice.
    _recordar_cartera_del_salto();
    _salto_por_cliente = false;
    _caso_pendiente.reset();
    aviso_caso->hide();
    // The key can be a signal or a family. "SIN RESPONSABLE" with the context "crecer" filters by
    // the signal and by CRECER; "RECUPERAR" alone sets just the family and shows no signal. A key
    // in neither list filters by nothing, unless the context names a family.
    _filtro_direccion = senales.contains(clave) ? clave : QString();
    _filtro_direccion_familia = familias.contains(clave)              ? clave
                                : familias.contains(contexto_familia) ? contexto_familia
                                                                      : QString();
    _construyendo_filtros = true;
    const int i = familia->findData(_filtro_direccion_familia);
    familia->setCurrentIndex(i >= 0 && !_filtro_direccion_familia.isEmpty() ? i : 0);
    // Before the first load the chooser lists no families, so the one asked for waits here until
    // _rellenar_combos can choose it.
    _familia_pendiente = i < 0 ? _filtro_direccion_familia : QString();
    bandeja_->setCurrentIndex(0);
    nivel->setCurrentIndex(0);
    _mostrar_senal_direccion();
    const int t = cartera->findData(QStringLiteral("TODAS"));
    cartera->setCurrentIndex(t >= 0 ? t : 0);
    // Emptied while the flag is set, so the search handler does not take it for the user undoing a
    // jump.
    buscar->clear();
    _construyendo_filtros = false;
    // Filters directly instead of through the timer: the lists are up to date when the jump
    // returns.
    filtrar();
}

// Every filter open and the client's name in the search: the client's actions
// whatever their family, tray, level or portfolio. Emptying the search gives
// back the clients shown before.
void PantallaAgendaV6::buscar_cliente(const QString& cliente, const QString& clave, qint64 oportunidad_id) {
    _recordar_cartera_del_salto();
    // From now on emptying the search gives the former portfolio back, as the search handler tests
    // this flag.
    _salto_por_cliente = true;
    _cliente_del_salto = cliente.trimmed();
    aviso_caso->hide();
    // What an earlier jump left behind goes too: its signal, its family, and a family still
    // waiting for a load that would otherwise narrow this search later.
    _filtro_direccion.clear();
    _filtro_direccion_familia.clear();
    _familia_pendiente.clear();
    _construyendo_filtros = true;
    familia->setCurrentIndex(0);
    bandeja_->setCurrentIndex(0);
    nivel->setCurrentIndex(0);
    _mostrar_senal_direccion();
    const int t = cartera->findData(QStringLiteral("TODAS"));
    cartera->setCurrentIndex(t >= 0 ? t : 0);
    buscar->setText(cliente.trimmed());
    _construyendo_filtros = false;
    filtrar();
    // The case the jump was made from, not the client's first action; before
    // the cases are loaded (or while they are read again), once they are.
    _caso_pendiente.reset();
    // An empty key and no positive number mean that the jump was for the client as a whole, so
    // there is no particular case to select or to miss.
    if (clave.trimmed().isEmpty() && oportunidad_id <= 0) return;
    const bool listado = _seleccionar_caso(clave.trimmed(), oportunidad_id);
    if (cargador_activo() || !resultado) {
        // During a load, or without data, not finding the case proves nothing: it waits for
        // recibir_agenda, and no notice is shown. One found in the present lists does not need to
        // wait.
        if (!listado) _caso_pendiente.emplace(clave.trimmed(), oportunidad_id);
        return;
    }
    _avisar_si_no_esta(listado);
}

void PantallaAgendaV6::_avisar_si_no_esta(bool listado) {
    if (listado) {
        aviso_caso->hide();
        return;
    }
    const QString cliente = _cliente_del_salto.isEmpty() ? QStringLiteral("el cliente") : _cliente_del_salto;
    // Chooses the end of the message: either the list shows the client's other actions, or it is
    // empty and the text says that there are none.
    const bool otras = !_calendario_filtrado.empty() || !_sin_fecha_filtrado.empty();
    aviso_caso->setText(
        QStringLiteral("El caso elegido no está en la agenda: la agenda muestra la prioridad principal de cada "
                       "cliente y los casos que alguien gestiona. ") +
        (otras ? QStringLiteral("Se muestran las acciones que lista para ") + cliente + QStringLiteral(".")
               : cliente + QStringLiteral(" no tiene acciones en la agenda.")));
    aviso_caso->show();
}

void PantallaAgendaV6::quitar_senal_direccion() {
    // Without a signal in force there is nothing to remove, and the lists are not filtered again.
    if (_filtro_direccion.isEmpty()) return;
    _filtro_direccion.clear();
    _mostrar_senal_direccion();
    // Gives back the portfolio from before the jump. The family the jump chose stays, because it
    // is visible in its chooser and the user can change it there.
    if (!_salto_por_cliente) _deshacer_salto();
    // Needed even after _deshacer_salto, which returns without scheduling when no portfolio was
    // remembered. If both schedule, the timer merges them into one filter.
    _programar_filtrado();
}

void PantallaAgendaV6::_mostrar_senal_direccion() {
    static const std::vector<std::pair<QString, QString>> nombres{
        {QStringLiteral("SIN RESPONSABLE"), QStringLiteral("Sin responsable")},
        {QStringLiteral("SIN PRÓXIMA FECHA"), QStringLiteral("Sin próxima fecha")},
        {QStringLiteral("GESTIÓN VENCIDA"), QStringLiteral("Gestión vencida")}};
    // A signal missing from the table is shown by its own key, so the button has a name whatever
    // the filter is.
    QString nombre = _filtro_direccion;
    for (const auto& [clave, texto] : nombres)
        if (clave == _filtro_direccion) nombre = texto;
    senal->setText(QStringLiteral("Señal: ") + nombre + QStringLiteral("  ✕"));
    senal->setVisible(!_filtro_direccion.isEmpty());
}

void PantallaAgendaV6::_recordar_cartera_del_salto() {
    // Only the first of several jumps is recorded: from RECOMENDADA, two jumps in a row leave
    // RECOMENDADA remembered and not the "TODAS" set by the first.
    if (!_cartera_antes_del_salto) _cartera_antes_del_salto = cartera->currentData().toString();
}

void PantallaAgendaV6::_deshacer_salto() {
    // Taking the value out empties the memory at once, so a second undo changes nothing and the
    // next jump can record afresh.
    const std::optional<QString> antes = std::exchange(_cartera_antes_del_salto, std::nullopt);
    _salto_por_cliente = false;
    if (!antes) return;
    const int i = cartera->findData(*antes);
    // Under the flag the chooser's handlers do not take this for the user's choice and schedule
    // nothing, so the filter is requested explicitly at the end. The help text still follows.
    _construyendo_filtros = true;
    if (i >= 0) cartera->setCurrentIndex(i);
    _construyendo_filtros = false;
    _programar_filtrado();
}

}  // namespace ui::agenda
