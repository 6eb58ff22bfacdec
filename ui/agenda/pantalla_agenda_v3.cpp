// The superseded AGENDA screen: layout, loading cycle, filters, trays and priorities.
#include "ui/agenda/pantalla_agenda_v3.hpp"
#include "ui/kit/recorte.hpp"

#include <QCloseEvent>
#include <QAbstractButton>
#include <QMessageBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QInputDialog>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/ciclo_carga.hpp"
#include "ui/agenda/paleta.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/dialogos.hpp"

namespace ui::agenda {

namespace ag = core::servicios::agenda;
namespace pf = core::plataforma;
using core::plataforma::Valor;

namespace {

// The object name is the link to `aplicar_estilos`, whose rules select labels by it; renaming one
// without the other loses the style without any error.
QLabel* etiqueta(const QString& texto, const char* nombre = nullptr) {
    auto* l = new QLabel(texto);
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    return l;
}

// Without a name the button takes the general dark style; `botonSecundario`, `botonAcento` and
// `indicadorAgenda` select the variants in the style sheet.
QPushButton* boton(const QString& texto, const char* nombre = nullptr) {
    auto* b = new QPushButton(texto);
    if (nombre) b->setObjectName(QString::fromLatin1(nombre));
    return b;
}

// Selects by the item's data, not by its visible text. When the value is missing it goes to
// `si_no`, or leaves the selection alone if that is negative. A real change of index emits
// `currentIndexChanged`, which runs `filtrar(true)` unless `_construyendo_filtros` is raised.
void fijar_por_dato(QComboBox* combo, const QString& dato, int si_no = -1) {
    const int i = combo->findData(dato);
    if (i >= 0) combo->setCurrentIndex(i);
    else if (si_no >= 0) combo->setCurrentIndex(si_no);
}

// Single selection matches `seleccion()`, which reads one current row. With the horizontal scroll
// bar off, the columns have to fit the table's width.
void configurar_tabla(TablaAgenda* t) {
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

void PantallaAgendaV3::_compactar_boton(QPushButton* b) {
    b->setMinimumHeight(27);
    b->setMaximumHeight(29);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Returns the content label, not the frame: the caller keeps it to write the section's text later.
// The heading stays fixed, and a dash stands in until there is a record. The content is plain text
// because it comes from data, and it can be selected with the mouse for copying.
QLabel* PantallaAgendaV3::_crear_seccion(QVBoxLayout* capa, const QString& titulo) {
    auto* marco = new QFrame;
    marco->setObjectName(QStringLiteral("seccionDecision"));
    auto* interior = new QVBoxLayout(marco);
    interior->setContentsMargins(10, 6, 10, 6);
    interior->setSpacing(3);
    auto* cabecera = etiqueta(titulo, "encabezadoDecision");
    auto* contenido = etiqueta(QStringLiteral("—"), "textoDecision");
    contenido->setTextFormat(Qt::PlainText);
    contenido->setWordWrap(true);
    contenido->setTextInteractionFlags(Qt::TextSelectableByMouse);
    interior->addWidget(cabecera);
    interior->addWidget(contenido);
    capa->addWidget(marco);
    return contenido;
}

// One sheet on the screen governs its child widgets by type and object name. Qt writes the `::` of
// a namespaced class as `--`, so renaming `TablaAgenda` or its namespace silently disconnects its
// rules. `%1` is the single placeholder and receives the font family; another one added to the
// text needs its own `arg`.
void PantallaAgendaV3::aplicar_estilos() {
    const QString fuente = QString::fromUtf8(ui::FAMILIA_FUENTE);
    setStyleSheet(
        QString(
            "QWidget { background:#F3F0E8; color:" + QString(paleta::V3_TINTA) +
            "; font-family:%1; font-size:12px; }\n"
            "QLabel#tituloAgenda { font-size:23px; font-weight:800; letter-spacing:1px; }\n"
            "QLabel#subtituloAgenda, QLabel#textoAyuda, QLabel#metaDecision { color:#6B6F73; }\n"
            "QLabel#contextoAgenda { background:#E7E2D6; color:#343C46; border-left:3px solid #B54A32; border-radius:3px; padding:5px 9px; font-size:11px; }\n"
            "QLabel#etiquetaSeccion, QLabel#encabezadoDecision { color:#A1422E; font-size:10px; font-weight:800; letter-spacing:.7px; }\n"
            "QLabel#tituloDecision { font-size:20px; font-weight:750; }\n"
            "QLabel#textoDecision { font-size:12px; line-height:1.25; }\n"
            "QFrame#panelDecision QPushButton { padding:4px 9px; font-size:11px; }\n"
            "QLabel#contadorAgenda, QLabel#ordenVisible { color:#5E625F; font-size:11px; font-weight:650; }\n"
            "QLabel#faseCarga { color:#786E63; font-size:11px; }\n"
            "QFrame#panelFiltros, QFrame#panelDecision, QFrame#seccionDecision {\n"
            "    background:" +
            QString(paleta::V3_PAPEL) + "; border:1px solid " + QString(paleta::V3_BORDE_PANEL) +
            "; border-radius:6px;\n"
            "}\n"
            "QFrame#seccionDecision { border-left:4px solid #C66548; }\n"
            "QLineEdit, QComboBox, QDateEdit, QTextEdit, QTextBrowser {\n"
            "    background:" +
            QString(paleta::BLANCO) +
            "; border:1px solid #CCC5B8; border-radius:4px; padding:6px;\n"
            "}\n"
            "ui--agenda--TablaAgenda { background:" +
            QString(paleta::BLANCO) + "; alternate-background-color:#F7F4EE; border:1px solid " +
            QString(paleta::V3_BORDE_PANEL) +
            "; gridline-color:#E7E1D6; }\n"
            "ui--agenda--TablaAgenda::item { padding:4px; }\n"
            "ui--agenda--TablaAgenda::item:selected { background:#E8D4C8; color:" +
            QString(paleta::V3_TINTA) +
            "; }\n"
            "QHeaderView::section { background:#262D35; color:" +
            QString(paleta::BLANCO) +
            "; border:0; border-right:1px solid #444B52; padding:6px; font-size:10px; font-weight:750; }\n"
            "ui--agenda--TablaAgenda#tablaPrioridades QHeaderView::section { background:#7B3F31; }\n"
            "QPushButton { background:" +
            QString(paleta::V3_GRAFITO) +
            "; color:white; border:0; border-radius:4px; padding:8px 12px; font-weight:700; }\n"
            "QPushButton:hover { background:" +
            QString(paleta::V3_OXIDO) +
            "; }\n"
            "QPushButton:disabled { background:" +
            QString(paleta::V3_DESACTIVADO) + "; color:" + QString(paleta::V3_TEXTO_SOBRE_DESACTIVADO) +
            "; }\n"
            "QPushButton#botonSecundario { background:#E7E2D8; color:" +
            QString(paleta::V3_GRAFITO) + "; border:1px solid " + QString(paleta::V3_BORDE) +
            "; }\n"
            "QPushButton#botonSecundario:hover { background:#DDD4C6; border-color:" +
            QString(paleta::V3_OXIDO) +
            "; }\n"
            "QPushButton#botonAcento { background:" +
            QString(paleta::V3_ACENTO) +
            "; }\n"
            "QPushButton#botonSecundario:disabled { background:" +
            QString(paleta::V3_FONDO_DESACTIVADO) + "; color:" + QString(paleta::V3_TEXTO_DESACTIVADO) +
            "; border-color:" + QString(paleta::V3_BORDE_DESACTIVADO) +
            "; }\n"
            "QPushButton#botonAcento:disabled { background:" +
            QString(paleta::V3_DESACTIVADO) + "; color:" + QString(paleta::V3_TEXTO_SOBRE_DESACTIVADO) +
            "; }\n"
            "QLineEdit:disabled, QComboBox:disabled, QDateEdit:disabled, QTextEdit:disabled {\n"
            "    background:" +
            QString(paleta::V3_FONDO_DESACTIVADO) + "; color:" + QString(paleta::V3_TEXTO_DESACTIVADO) +
            "; border-color:" + QString(paleta::V3_BORDE_DESACTIVADO) +
            ";\n"
            "}\n"
            "QPushButton#indicadorAgenda { background:" +
            QString(paleta::V3_PAPEL) + "; color:" + QString(paleta::V3_GRAFITO) +
            "; border:1px solid #D7D0C4; border-top:3px solid " + QString(paleta::V3_ACENTO) +
            "; font-size:11px; padding:5px; }\n"
            "QPushButton#indicadorAgenda:hover { background:#ECE1D7; }\n"
            "QProgressBar { border:1px solid " +
            QString(paleta::V3_BORDE) +
            "; background:#ECE7DD; border-radius:3px; }\n"
            "QProgressBar::chunk { background:" +
            QString(paleta::V3_ACENTO) +
            "; }\n"
            // Texts on the light panels take the panel's colour, not the page's darker band.
            "QFrame#panelFiltros QLabel, QFrame#panelDecision QLabel, QFrame#seccionDecision QLabel { background:transparent; }\n")
            .arg(fuente));
}

// The service objects are moved into the two loaders and `gestion_`, so the caller's copies are
// spent. Both loaders receive the screen as their first argument, and the destructor stops them
// before the screen goes.
PantallaAgendaV3::PantallaAgendaV3(std::int64_t empresa, QWidget* parent, bool auto_cargar,
                                   ag::ServiciosCarga servicios, ag::ServiciosGestionV3 gestion,
                                   ServicioEvidencia evidencia)
    : PantallaAgendaBase(parent),
      empresa_id(empresa),
      _cargador(new CargadorAgenda(this, empresa, std::move(servicios))),
      _cargador_evidencia(new CargadorEvidencia(this, std::move(evidencia))),
      gestion_(std::move(gestion)) {
    // Notices, dialogs, choices, questions and today's date all go through function members, so
    // the rest of the screen calls these and is not tied to a particular window or clock.
    avisar = [this](QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
        ui::kit::aviso(this, icono, titulo, texto);
    };
    mostrar_dialogo = [](QDialog* d) { return d->exec(); };
    // Cancelling returns an empty optional, which the caller can tell apart from a chosen text.
    // The list is not editable, so the answer is one of `items`.
    elegir = [this](const QString& titulo, const QString& etiqueta_,
                    const QStringList& items) -> std::optional<QString> {
        bool ok = false;
        const QString elegido = QInputDialog::getItem(this, titulo, etiqueta_, items, 0, false, &ok);
        if (!ok) return std::nullopt;
        return elegido;
    };
    preguntar = [this](const QString& titulo, const QString& texto) { return ui::kit::pregunta(this, titulo, texto); };
    hoy = [] { return pf::hoy_local(); };

    setWindowTitle(QStringLiteral("DORVA — Agenda"));
    resize(1380, 860);
    setMinimumSize(1060, 690);

    // The order of the builders matters. `_construir_filtros` creates `orden_visible`, which
    // `_construir_estado` then places. `_conectar` comes last because filling the filter boxes
    // changes their index, and a connected `filtrar` would run before the tables exist.
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(16, 10, 16, 10);
    raiz->setSpacing(5);

    _construir_cabecera(raiz);
    _construir_bandejas(raiz);
    _construir_prioridades(raiz);
    _construir_filtros(raiz);
    _construir_estado(raiz);
    _construir_lista_y_decision(raiz);
    _conectar();

    aplicar_estilos();
    // No record is selected yet, so the action buttons start disabled.
    _habilitar_detalle(false);
    // The load waits for the event loop, after construction has ended. With `this` as the context
    // object, the pending call is dropped if the screen is destroyed first.
    if (auto_cargar) QTimer::singleShot(0, this, [this] { cargar(); });
}

// The title, the load's context and phase, and the refresh and cancel buttons.
void PantallaAgendaV3::_construir_cabecera(QVBoxLayout* raiz) {
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(10);
    auto* titulos = new QVBoxLayout;
    titulos->setSpacing(1);
    titulos->addWidget(etiqueta(QStringLiteral("AGENDA COMERCIAL"), "tituloAgenda"));
    titulos->addWidget(
        etiqueta(QStringLiteral("Entiende la cuenta, decide la acción y verifica la evidencia."), "subtituloAgenda"));
    cabecera->addLayout(titulos);
    contexto = etiqueta(QStringLiteral("Preparando agenda…"), "contextoAgenda");
    contexto->setTextFormat(Qt::PlainText);
    contexto->setWordWrap(true);
    contexto->setMinimumWidth(270);
    // The height is capped so that a long context text cannot push the tables down;
    // `recibir_agenda` puts fuller text in the tooltip.
    contexto->setMaximumHeight(74);
    contexto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    contexto->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cabecera->addWidget(contexto, 1);
    fase = etiqueta(QString(), "faseCarga");
    fase->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fase->setMaximumWidth(125);
    fase->setWordWrap(true);
    cabecera->addWidget(fase);
    progreso = new QProgressBar;
    progreso->setFixedWidth(120);
    progreso->setTextVisible(false);
    // The progress bar and the cancel button start hidden, since nothing is loading while the
    // header is built.
    progreso->hide();
    cabecera->addWidget(progreso);
    cancelar = boton(QStringLiteral("Cancelar"), "botonSecundario");
    cancelar->hide();
    cabecera->addWidget(cancelar);
    actualizar = boton(QStringLiteral("Actualizar"));
    cabecera->addWidget(actualizar);
    // The button passes `true` for `forzar`, while the automatic load in the constructor leaves
    // that argument at its default.
    connect(actualizar, &QPushButton::clicked, this, [this] { cargar(true); });
    connect(cancelar, &QPushButton::clicked, this, [this] { cancelar_carga(); });
    raiz->addLayout(cabecera);
}

// One button per tray.
void PantallaAgendaV3::_construir_bandejas(QVBoxLayout* raiz) {
    auto* franja = new QHBoxLayout;
    franja->setSpacing(7);
    // The index ties three things together: the tray definition, its button in `botones_bandeja`,
    // and its count in `_actualizar_indicadores`. The buttons start with a count of 0.
    for (std::size_t i = 0; i < ag::BANDEJAS_V3.size(); ++i) {
        auto* b = boton(q(ag::texto_boton_bandeja(i, 0)), "indicadorAgenda");
        b->setMinimumHeight(44);
        b->setMaximumHeight(50);
        // The key is captured by value, because the lambda runs long after this iteration has
        // ended.
        const QString clave = q(std::string(ag::BANDEJAS_V3[i].first));
        connect(b, &QPushButton::clicked, this, [this, clave] { seleccionar_bandeja(clave); });
        botones_bandeja[i] = b;
        franja->addWidget(b, 1);
    }
    raiz->addLayout(franja);
}

// The five main priorities.
void PantallaAgendaV3::_construir_prioridades(QVBoxLayout* raiz) {
    auto* fila_prioridades = new QHBoxLayout;
    fila_prioridades->addWidget(etiqueta(QStringLiteral("PRIORIDADES PRINCIPALES"), "etiquetaSeccion"));
    fila_prioridades->addStretch();
    fila_prioridades->addWidget(
        etiqueta(QStringLiteral("Mismo criterio para las cinco posiciones; venta y participación no alteran el rango."),
                 "textoAyuda"));
    raiz->addLayout(fila_prioridades);
    tabla_prioridades = new TablaAgenda(titulos(columnas_prioridades()));
    ui::kit::emergente_si_recortado(tabla_prioridades);
    tabla_prioridades->setObjectName(QStringLiteral("tablaPrioridades"));
    configurar_tabla(tabla_prioridades);
    tabla_prioridades->verticalHeader()->setDefaultSectionSize(22);
    // Five rows of 24 under a 24-pixel header, whole.
    tabla_prioridades->setFixedHeight(148);
    // With the header at 24 and five rows of 24, the content takes 144, and the fixed height of
    // 148 leaves 4 over. `_pintar_prioridades` passes the same 24 as the row height, so the three
    // numbers have to change together.
    tabla_prioridades->horizontalHeader()->setFixedHeight(24);
    aplicar_anchos(tabla_prioridades, columnas_prioridades());
    // The row number is passed on as it is: `_prioridades` is kept in the same order as the rows
    // of this table.
    connect(tabla_prioridades, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { abrir_prioridad(i.row(), i.column()); });
    raiz->addWidget(tabla_prioridades);
}

// The filter panel.
void PantallaAgendaV3::_construir_filtros(QVBoxLayout* raiz) {
    auto* panel_filtros = new QFrame;
    panel_filtros->setObjectName(QStringLiteral("panelFiltros"));
    auto* rejilla = new QGridLayout(panel_filtros);
    rejilla->setContentsMargins(10, 8, 10, 8);
    rejilla->setHorizontalSpacing(8);
    rejilla->setVerticalSpacing(6);
    // The data strings are compared, not just displayed: `ACTIVA` selects the active records, and
    // the others have to equal a record's `motivo_fuera_agenda` exactly.
    vista_ = new QComboBox;
    for (const auto& [texto_, dato] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Agenda activa", "ACTIVA"},
                                                                    {"Pospuestos", "POSPUESTO"},
                                                                    {"Sin fecha próxima", "SIN_FECHA_PROXIMA"},
                                                                    {"Hechos", "HECHO"},
                                                                    {"Perdidos", "PERDIDO"}})
        vista_->addItem(q(texto_), q(dato));
    bandeja_ = new QComboBox;
    // Empty data stands for "no tray filter"; `filtrar` and `aplicar_filtro_direccion` both rely
    // on that.
    bandeja_->addItem(QStringLiteral("Todas las bandejas"), QString());
    for (const auto& [clave, titulo_boton] : ag::BANDEJAS_V3) {
        (void)titulo_boton;
        // The visible label gets its accents, while the item's data keeps the unaccented key that
        // is compared with the records. The 15 is the length of the text replaced: 7 letters, a
        // space and 7 letters.
        const std::string c(clave);
        std::string etiqueta_ = c;
        if (const auto p = etiqueta_.find("PROXIMA GESTION"); p != std::string::npos)
            etiqueta_.replace(p, 15, "PRÓXIMA GESTIÓN");
        bandeja_->addItem(q(ag::titulo(etiqueta_)), q(c));
    }
    // Just the "all" entry exists at first; the real families depend on the data and are added by
    // `recibir_agenda`.
    familia = new QComboBox;
    familia->addItem(QStringLiteral("Todas las familias"), QString());
    cartera = new QComboBox;
    cartera->setMinimumWidth(175);
    cartera->addItem(QStringLiteral("Clientes para atender ahora"), QStringLiteral("RECOMENDADA"));
    cartera->addItem(QStringLiteral("Clientes antiguos para reactivar"), QStringLiteral("HISTORICA"));
    cartera->addItem(QStringLiteral("Todos los clientes"), QStringLiteral("TODAS"));
    // The distinction is explained here because this filter applies to the active view alone, and
    // `filtrar` disables the box for the others.
    cartera->setToolTip(
        QStringLiteral("Distingue clientes para atención actual de cuentas antiguas que podrían reactivarse."));
    buscar = new QLineEdit;
    buscar->setClearButtonEnabled(true);
    buscar->setPlaceholderText(QStringLiteral("Buscar cuenta, producto, responsable o motivo"));
    orden = new QComboBox;
    orden->setMinimumWidth(175);
    for (const auto& o : core::servicios::agenda_v3_modelo::ORDENES_DISPONIBLES)
        orden->addItem(q(ag::_etiqueta_orden_visible(Valor{std::string(o.clave)}, Valor{std::string(o.etiqueta)})),
                       q(o.clave));
    // Created with the filters but shown above the table, where the next builder puts it;
    // `filtrar` rewrites it from the chosen order.
    orden_visible = etiqueta(QStringLiteral("Orden visible: prioridad comercial"), "ordenVisible");
    auditar_cartera = boton(QStringLiteral("Auditar cartera"), "botonSecundario");
    // Position in this array is the grid column. The empty caption belongs to the audit button,
    // which needs no label above it.
    const std::array<std::pair<const char*, QWidget*>, 7> columnas{{{"Situación", vista_},
                                                                    {"Bandeja", bandeja_},
                                                                    {"Familia", familia},
                                                                    {"Mostrar clientes", cartera},
                                                                    {"Buscar", buscar},
                                                                    {"Ordenar por", orden},
                                                                    {"", auditar_cartera}}};
    for (int c = 0; c < static_cast<int>(columnas.size()); ++c) {
        // Tests the first character, so an empty caption adds no label, while the widget still
        // goes to row 1 in line with the others.
        if (*columnas[c].first) rejilla->addWidget(new QLabel(q(columnas[c].first)), 0, c);
        rejilla->addWidget(columnas[c].second, 1, c);
    }
    // Column 4 is the search box, the one that takes the spare width; inserting a filter before it
    // means moving this index.
    rejilla->setColumnStretch(4, 1);
    // The choosers size to a short text (their lists show the whole items), so that the search keeps its room
    // in a narrow window.
    for (const auto& [c, letras] : std::initializer_list<std::pair<QComboBox*, int>>{
             {vista_, 11}, {bandeja_, 13}, {familia, 13}, {cartera, 21}, {orden, 16}}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(letras);
    }
    // Lifts the 175-pixel minimum set when the two boxes were created. Left in place, it would
    // override the shorter width that the contents length now allows.
    cartera->setMinimumWidth(0);
    orden->setMinimumWidth(0);
    buscar->setMinimumWidth(110);
    raiz->addWidget(panel_filtros);
}

// The counter and the visible order over the table.
void PantallaAgendaV3::_construir_estado(QVBoxLayout* raiz) {
    auto* estado_lista = new QHBoxLayout;
    contador = etiqueta(QString(), "contadorAgenda");
    estado_lista->addWidget(contador);
    estado_lista->addStretch();
    estado_lista->addWidget(orden_visible);
    raiz->addLayout(estado_lista);
}

// The table of actions beside the decision panel.
void PantallaAgendaV3::_construir_lista_y_decision(QVBoxLayout* raiz) {
    // The user can move the divider, but neither side can be collapsed, so the decision panel
    // cannot vanish while a record is selected.
    auto* divisor = new QSplitter(Qt::Horizontal);
    divisor->setChildrenCollapsible(false);
    tabla = new TablaAgenda(titulos(columnas_tabla()));
    ui::kit::emergente_si_recortado(tabla);
    tabla->setObjectName(QStringLiteral("tablaAgenda"));
    configurar_tabla(tabla);
    tabla->setAlternatingRowColors(true);
    // Rows have a fixed height of 30 in `_pintar_tabla`, so long texts stay on one line instead of
    // wrapping out of sight.
    tabla->setWordWrap(false);
    aplicar_anchos(tabla, columnas_tabla());
    // This connection is the usual way the panel follows the table; whatever blocks the table's
    // signals has to refresh the panel itself.
    connect(tabla, &TablaAgenda::seleccion_cambiada, this, [this] { mostrar_detalle(); });
    divisor->addWidget(tabla);

    auto* panel = _construir_panel_decision();
    divisor->addWidget(panel);
    // The stretch factors share out width gained or lost on resizing, about 6 to 5, while the
    // sizes below set the starting split.
    divisor->setStretchFactor(0, 6);
    divisor->setStretchFactor(1, 5);
    divisor->setSizes({760, 540});
    raiz->addWidget(divisor, 1);
}

// The decision panel: the record's title, its four sections and its buttons.
QFrame* PantallaAgendaV3::_construir_panel_decision() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panelDecision"));
    panel->setMinimumWidth(450);
    auto* panel_capa = new QVBoxLayout(panel);
    panel_capa->setContentsMargins(12, 9, 12, 9);
    panel_capa->setSpacing(5);
    detalle_titulo = etiqueta(QStringLiteral("Selecciona una cuenta"), "tituloDecision");
    detalle_titulo->setTextFormat(Qt::PlainText);
    detalle_titulo->setWordWrap(true);
    detalle_meta = etiqueta(QStringLiteral("Aquí verás una decisión comercial verificable."), "metaDecision");
    detalle_meta->setTextFormat(Qt::PlainText);
    detalle_meta->setWordWrap(true);
    panel_capa->addWidget(detalle_titulo);
    panel_capa->addWidget(detalle_meta);
    // The four sections scroll by themselves, so long texts never push the title or the action
    // buttons out of the panel.
    auto* desplazable = new QScrollArea;
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* contenido = new QWidget;
    auto* secciones = new QVBoxLayout(contenido);
    secciones->setContentsMargins(0, 0, 0, 0);
    secciones->setSpacing(5);
    // Each call returns the label that will hold the text for its section; the order of the calls
    // is the order on screen.
    que_pasa = _crear_seccion(secciones, QStringLiteral("QUÉ ESTÁ PASANDO"));
    por_que_aqui = _crear_seccion(secciones, QStringLiteral("POR QUÉ APARECE AQUÍ"));
    por_que_importa = _crear_seccion(secciones, QStringLiteral("POR QUÉ IMPORTA"));
    que_hacer = _crear_seccion(secciones, QStringLiteral("QUÉ HACER"));
    // The stretch gathers the sections at the top when their texts are short.
    secciones->addStretch();
    desplazable->setWidget(contenido);
    panel_capa->addWidget(desplazable, 1);
    auto* detalle_botones = new QHBoxLayout;
    detalle_botones->setSpacing(6);
    ver_evidencia = boton(QStringLiteral("Ver evidencia"), "botonAcento");
    ver_productos = boton(QStringLiteral("Productos"), "botonSecundario");
    ver_orden = boton(QStringLiteral("Ver prioridad"), "botonSecundario");
    ver_evidencia->setToolTip(
        QStringLiteral("Consultar los importes, costos y documentos que sustentan la recomendación"));
    ver_productos->setToolTip(QStringLiteral("Consultar los productos relacionados con la oportunidad"));
    ver_orden->setToolTip(QStringLiteral("Entender los criterios verificables que determinaron el orden"));
    // These seven buttons, in two rows, are the same ones that `_habilitar_detalle` switches; a
    // new action on the selected record belongs in both places.
    for (auto* b : {ver_evidencia, ver_productos, ver_orden}) {
        _compactar_boton(b);
        detalle_botones->addWidget(b);
    }
    detalle_botones->addStretch(1);
    panel_capa->addLayout(detalle_botones);
    auto* gestion_botones = new QHBoxLayout;
    gestion_botones->setSpacing(6);
    gestionar = boton(QStringLiteral("Registrar"));
    historial = boton(QStringLiteral("Historial"));
    asignar = boton(QStringLiteral("Asignar"));
    retirar = boton(QStringLiteral("Retirar"));
    gestionar->setToolTip(QStringLiteral("Registrar una gestión comercial"));
    historial->setToolTip(QStringLiteral("Consultar el historial completo del cliente"));
    asignar->setToolTip(QStringLiteral("Asignar un responsable a esta oportunidad"));
    retirar->setToolTip(QStringLiteral("Retirar la asignación del responsable"));
    for (auto* b : {gestionar, historial, asignar, retirar}) {
        _compactar_boton(b);
        gestion_botones->addWidget(b);
    }
    gestion_botones->addStretch(1);
    panel_capa->addLayout(gestion_botones);
    return panel;
}

void PantallaAgendaV3::_conectar() {
    // The requested client is passed as a function, so its value is read when it is needed and not
    // fixed at connection time.
    conectar_lectores(this, fase, [this] { return cliente_pedido_; });
    // Each filter control states its origin, so that its change ends a direction filter.
    for (QComboBox* c : {vista_, bandeja_, familia, cartera, orden})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { filtrar(true); });
    // Every change in the text filters again, one keystroke at a time, so the work done per record
    // in `filtrar` is felt while typing.
    connect(buscar, &QLineEdit::textChanged, this, [this] { filtrar(true); });
    connect(auditar_cartera, &QPushButton::clicked, this, [this] { mostrar_auditoria_cartera(); });
    connect(ver_evidencia, &QPushButton::clicked, this, [this] { abrir_evidencia(); });
    connect(ver_productos, &QPushButton::clicked, this, [this] { abrir_productos(); });
    connect(ver_orden, &QPushButton::clicked, this, [this] { abrir_explicacion_orden(); });
    connect(gestionar, &QPushButton::clicked, this, [this] { registrar(); });
    connect(historial, &QPushButton::clicked, this, [this] { ver_historial(); });
    connect(asignar, &QPushButton::clicked, this, [this] { asignar_responsable(); });
    connect(retirar, &QPushButton::clicked, this, [this] { retirar_responsable(); });
}

// Both loaders are stopped before the members are destroyed, so that no late result reaches a
// half-destroyed screen.
PantallaAgendaV3::~PantallaAgendaV3() { detener_lectores(this, {_cargador, _cargador_evidencia}); }

// The same list goes to the start and to the end of a load, so both act on the same widgets. The
// tray buttons are absent because `_actualizar_indicadores` sets their state, which also depends
// on there being records.
std::vector<QWidget*> PantallaAgendaV3::_controles() const {
    return {vista_, bandeja_, familia, cartera, buscar, orden, auditar_cartera, tabla, tabla_prioridades};
}

// ---- loading -----------------------------------------------------------------------------------

void PantallaAgendaV3::cargar(bool forzar) {
    // A second request during a load is ignored, not queued, and this holds for a forced one too.
    if (cargador_activo()) return;
    empezar_carga(*this, _controles());
    contexto->setText(QStringLiteral(
        "La información se carga en segundo plano. El indicador muestra la fase real, no un porcentaje estimado."));
    _cargador->cargar(forzar);
}

// Merely asks for the stop. The load ends later, and the text for a finished cancellation is set
// by `recibir_cancelacion`.
void PantallaAgendaV3::cancelar_carga() {
    pedir_cancelacion(*this, QStringLiteral("Cancelación solicitada; cerrando la fase actual…"));
}

// Changes the message alone; the agenda shown before the load stays on screen and usable.
void PantallaAgendaV3::recibir_cancelacion() {
    contexto->setText(QStringLiteral("Carga cancelada. No se modificaron datos."));
}

// The three lists hold pointers to records owned elsewhere, so they are cleared together whenever
// those records are about to go.
void PantallaAgendaV3::_olvidar_listas() {
    _registros_visibles.clear();
    _base_indicadores.clear();
    _prioridades.clear();
}

// Replaces the agenda in a fixed order: drop the pointers, empty the tables, swap the result,
// rebuild the record lists, then filter. A null result leaves everything as it was.
void PantallaAgendaV3::recibir_agenda(ResultadoCargaPtr recibido) {
    if (!recibido) return;
    // The lists point into the records of the previous result: they are dropped with it.
    _olvidar_listas();
    // With the lists already empty, a selection read while the tables are being emptied finds no
    // record instead of a dangling pointer.
    tabla->vaciar();
    tabla_prioridades->vaciar();
    resultado = std::move(recibido);
    auto datos = std::make_shared<Datos>();
    datos->activos = ag::registros_de(resultado->registros_v3);
    datos->fuera = ag::registros_de(resultado->fuera_v3);
    datos_ = datos;
    // The cell cache is keyed by record address. A new record could be allocated where an old one
    // was, and without this it would show the old one's texts.
    celdas_.clear();
    // Evidence fetched for the previous agenda is discarded with it, so a reload does not go on
    // showing earlier figures.
    _cache_evidencia.clear();
    // When the window is just waiting to close, the data is in order and painting it would be
    // wasted work.
    if (_cerrar_al_terminar) return;
    const auto textos = ag::textos_contexto_v3(*resultado, hoy());
    contexto->setToolTip(q(textos.tooltip));
    contexto->setText(q(textos.cabecera));
    // The chosen family is remembered by its data, because refilling the box resets the selection.
    const QString previa = familia->currentData().toString();
    // Clearing and refilling the box emits index changes. The flag makes `filtrar` return at once,
    // which avoids repeated passes and also keeps a direction filter from being dropped as if the
    // user had touched the control.
    _construyendo_filtros = true;
    familia->clear();
    familia->addItem(QStringLiteral("Todas las familias"), QString());
    for (const auto& f : ag::familias_v3(datos_->activos)) familia->addItem(q(ag::titulo(f)), q(f));
    const int i = familia->findData(previa);
    // A family that the new agenda no longer contains falls back to index 0, all families.
    familia->setCurrentIndex(i >= 0 ? i : 0);
    _construyendo_filtros = false;
    // Called without the control argument, so a direction filter set before the reload still
    // applies.
    filtrar();
}

// Shared by the two outcomes that end with no agenda, no run available and a failed load. After it
// `filtrar` finds no result and shows an empty table.
void PantallaAgendaV3::_olvidar_agenda() {
    resultado.reset();
    datos_.reset();
    celdas_.clear();
    // The trays and priorities are not left counting an agenda that is gone.
    _olvidar_listas();
    tabla->vaciar();
    tabla_prioridades->vaciar();
    contador->clear();
}

void PantallaAgendaV3::recibir_sin_ejecucion(MotivoSinEjecucion motivo, std::int64_t cargas) {
    _olvidar_agenda();
    contexto->setText(texto_sin_ejecucion(motivo, cargas));
}

// The agenda is dropped before the notice is shown: the notice may run its own event loop, during
// which the screen must already be consistent. When closing is pending no notice appears, since it
// would hold the window open.
void PantallaAgendaV3::recibir_error(const QString& mensaje) {
    _olvidar_agenda();
    const QString visible = q(ag::_marca_visible(Valor{s(mensaje)}));
    contexto->setText(QStringLiteral("No se pudo cargar la agenda."));
    if (!_cerrar_al_terminar) avisar(QMessageBox::Critical, QStringLiteral("Error al cargar Agenda"), visible);
}

// If `terminar_carga` returns false the screen is not refreshed, but `carga_terminada` is still
// emitted, so a listener hears about the end of the load on both paths.
void PantallaAgendaV3::finalizar_carga() {
    if (!terminar_carga(*this, _controles())) {
        emit carga_terminada();
        return;
    }
    // Tray and client-group filters make sense for active records alone. `terminar_carga` receives
    // those boxes among the controls, so their state is set again afterwards according to the
    // chosen situation.
    const bool activa = vista_->currentData().toString() == QStringLiteral("ACTIVA");
    bandeja_->setEnabled(activa);
    cartera->setEnabled(activa);
    _actualizar_indicadores(_base_indicadores);
    mostrar_detalle();
    emit carga_terminada();
}

// A true result means that the closing was postponed and the event already dealt with, so the base
// class must not see it.
void PantallaAgendaV3::closeEvent(QCloseEvent* evento) {
    if (!aplazar_cierre(*this, evento)) PantallaAgendaBase::closeEvent(evento);
}

// ---- filters -------------------------------------------------------------------------------------

void PantallaAgendaV3::filtrar(bool desde_control) {
    // Runs the filter stages in order: situation, base filters, tray, sort, paint. The result of
    // the base stage feeds the tray counts and the priorities, and the final one feeds the table.
    // The flag stops it while code is changing several controls at once.
    if (_construyendo_filtros) return;
    // A change made by hand ends the direction filter, which has no control of its own that could
    // switch it off. Changes made by `aplicar_filtro_direccion` are exempt, or it would erase what
    // it has just set.
    if (desde_control && !_aplicando_filtro_direccion) {
        _filtro_direccion.clear();
        _filtro_direccion_familia.clear();
    }
    // Done before the list changes, because each row stores an index into `_registros_visibles`.
    tabla->vaciar();
    if (!resultado || !datos_) {
        contador->clear();
        _habilitar_detalle(false);
        return;
    }
    const QString situacion = vista_->currentData().toString();
    const bool activa = situacion == QStringLiteral("ACTIVA");
    // Checked against the loader as well, because this can run while a load is still finishing;
    // `finalizar_carga` sets both boxes again afterwards.
    bandeja_->setEnabled(activa && !cargador_activo());
    cartera->setEnabled(activa && !cargador_activo());

    // Holds pointers into `datos_`, not copies, so everything built from it is valid just as long
    // as this `datos_`.
    Vista origen;
    if (activa) {
        for (const auto& r : datos_->activos) origen.push_back(&r);
    } else {
        const std::string s_ = s(situacion);
        for (const auto& r : datos_->fuera)
            if (ag::texto(r["motivo_fuera_agenda"]) == s_) origen.push_back(&r);
    }
    ag::FiltrosV3 f;
    f.activa = activa;
    f.cartera = s(cartera->currentData().toString());
    f.familia = pf::mayusculas(s(familia->currentData().toString()));
    // Of the two direction values, this is the one that filters records directly.
    // `_filtro_direccion_familia` acts through the family box and serves here as text for the
    // counter.
    f.direccion = pf::mayusculas(s(_filtro_direccion));
    // The search text and the date are prepared once, outside the loop, since they are the same
    // for every record.
    const std::string busqueda = ag::busqueda_plegada(s(buscar->text()));
    const std::string hoy_texto = pf::texto_iso(hoy());
    Vista base;
    for (const auto* r : origen)
        if (ag::cumple_base_v3(*r, f, busqueda, hoy_texto)) base.push_back(r);
    // Saved before the tray filter, so the buttons keep showing what each tray holds. With 12
    // records passing the base filters and 4 in the chosen tray, the table shows 4 while the
    // buttons count over 12.
    _base_indicadores = base;
    _actualizar_indicadores(activa ? base : Vista{});

    // Outside the active view the tray is ignored even if the box still has one selected.
    const QString grupo = activa ? bandeja_->currentData().toString() : QString();
    if (!grupo.isEmpty()) {
        const std::string g = s(grupo);
        Vista en_bandeja;
        for (const auto* r : base)
            if (ag::texto((*r)["grupo_agenda"]) == g) en_bandeja.push_back(r);
        base = std::move(en_bandeja);
    }
    QString clave_orden = orden->currentData().toString();
    if (clave_orden.isEmpty()) clave_orden = QStringLiteral("PRIORIDAD");
    _registros_visibles = ag::ordenar_vista(base, s(clave_orden));
    _pintar_tabla(_registros_visibles);
    orden_visible->setText(QStringLiteral("Orden visible: ") + orden->currentText().toLower());

    // Historical accounts are counted among the visible rows, whereas the total given to the
    // counter is `origen`, the size before any filter but the situation.
    std::int64_t historicas = 0;
    for (const auto* r : _registros_visibles)
        if (ag::fijado((*r)["es_historica_v3"])) ++historicas;
    // The state filter is named first; the family appears when there is no state.
    const QString contexto_dir = !_filtro_direccion.isEmpty() ? _filtro_direccion : _filtro_direccion_familia;
    contador->setText(q(ag::texto_contador_v3(s(contexto_dir), static_cast<std::int64_t>(_registros_visibles.size()),
                                              historicas, static_cast<std::int64_t>(origen.size()))));
    // Priorities ignore the tray, like the counts, so choosing a tray does not change the five
    // shown. Outside the active view the list is emptied.
    _pintar_prioridades(activa ? _base_indicadores : Vista{});
    ++filtrados;
    // Selecting a row brings the panel up to date through the selection signal. An empty table
    // sends none, so the panel has to be refreshed directly or it would keep the last record.
    if (tabla->filas() > 0) tabla->selectRow(0);
    else mostrar_detalle();
    emit filtrado();
}

// Applies a filter requested from elsewhere. "SIN RESPONSABLE" with the family context "CRECER"
// sets both the state and the family; "CRECER" as the key sets the family alone; a key and context
// in neither list leave both empty, which shows every active client.
void PantallaAgendaV3::aplicar_filtro_direccion(const QString& clave_, const QString& familia_contexto_) {
    const QString clave = q(pf::mayusculas(s(clave_)));
    const QString contexto_familia = q(pf::mayusculas(s(familia_contexto_)));
    static const QStringList estados{QStringLiteral("GESTIÓN VENCIDA"), QStringLiteral("SIN RESPONSABLE"),
                                     QStringLiteral("SIN PRÓXIMA FECHA")};
    static const QStringList familias{QStringLiteral("CRECER"), QStringLiteral("VIZAZIZO"), QStringLiteral("ANTICIPAR"),
                                      QStringLiteral("RECUPERAR"), QStringLiteral("PRIORIZAR")};
    // The first flag protects the direction filter from the control changes below, and the second
    // holds back a filtering pass for each of them.
    _aplicando_filtro_direccion = true;
    _construyendo_filtros = true;
    // Lowers both flags in its destructor, so they come down even if setting a control throws; a
    // flag left up would block `filtrar` for good.
    struct Bajar {
        PantallaAgendaV3* p;
        ~Bajar() {
            p->_construyendo_filtros = false;
            p->_aplicando_filtro_direccion = false;
        }
    };
    {
        Bajar bajar{this};
        _filtro_direccion = estados.contains(clave) ? clave : QString();
        _filtro_direccion_familia = familias.contains(clave)              ? clave
                                    : familias.contains(contexto_familia) ? contexto_familia
                                                                          : QString();
        // The other filters are opened wide, since a leftover tray, client group or search would
        // hide part of what the direction asks for.
        fijar_por_dato(vista_, QStringLiteral("ACTIVA"));
        fijar_por_dato(bandeja_, QString());
        fijar_por_dato(cartera, QStringLiteral("TODAS"));
        // If the family is not in the box, which holds just those of the loaded agenda, the
        // selection goes back to the entry with empty data.
        int ix = _filtro_direccion_familia.isEmpty() ? -1 : familia->findData(_filtro_direccion_familia);
        if (ix < 0) ix = familia->findData(QString());
        if (ix >= 0) familia->setCurrentIndex(ix);
        buscar->clear();
        fijar_por_dato(orden, QStringLiteral("PRIORIDAD"));
    }
    // Outside the block on purpose: the flags are down by now, and this single pass replaces one
    // for each control.
    filtrar();
}

// ---- trays and priorities -----------------------------------------------------------------------

void PantallaAgendaV3::_actualizar_indicadores(const Vista& registros) {
    // `cuentas` follows the order of the trays, so the button index serves for both. With no
    // records or during a load the buttons still show their counts but cannot be pressed.
    const auto cuentas = ag::contar_bandejas(registros);
    const bool habilitados = !registros.empty() && !cargador_activo();
    for (std::size_t i = 0; i < botones_bandeja.size(); ++i) {
        botones_bandeja[i]->setText(q(ag::texto_boton_bandeja(i, cuentas[i])));
        botones_bandeja[i]->setEnabled(habilitados);
    }
}

// The view is switched first because `filtrar` ignores the tray outside the active one. The boxes
// do the rest through their signals, so pressing the button of the tray already chosen, with the
// active view open, changes nothing.
void PantallaAgendaV3::seleccionar_bandeja(const QString& grupo) {
    if (vista_->currentData().toString() != QStringLiteral("ACTIVA"))
        fijar_por_dato(vista_, QStringLiteral("ACTIVA"), 0);
    fijar_por_dato(bandeja_, grupo);
}

void PantallaAgendaV3::_pintar_prioridades(const Vista& registros) {
    const auto prioridades = ag::prioridades_v3(registros);
    _prioridades.clear();
    // Kept parallel to the rows, so that a double click on row `i` finds its record at
    // `_prioridades[i]`.
    for (const auto& p : prioridades) _prioridades.push_back(p.first);
    const auto columnas = columnas_prioridades();
    std::vector<FilaAgenda> filas;
    for (std::size_t i = 0; i < prioridades.size(); ++i)
        filas.push_back(fila_agenda(columnas, ag::celdas_prioridad_v3(*prioridades[i].first, i, prioridades[i].second),
                                    static_cast<int>(i)));
    tabla_prioridades->fijar(std::move(filas), 24);
}

// Opens the filters until the record has to be in the main table, then looks for it there.
void PantallaAgendaV3::abrir_prioridad(int fila, int) {
    if (fila < 0 || fila >= static_cast<int>(_prioridades.size())) return;
    const Registro* foco = _prioridades[static_cast<std::size_t>(fila)];
    // Copied before filtering, because `filtrar` rebuilds `_prioridades`, the list `foco` was
    // taken from.
    const std::string identificador = ag::texto((*foco)["oportunidad_id"]);
    const bool historica = ag::fijado((*foco)["es_historica_v3"]);
    _construyendo_filtros = true;
    fijar_por_dato(vista_, QStringLiteral("ACTIVA"), 0);
    bandeja_->setCurrentIndex(0);
    familia->setCurrentIndex(0);
    // The client group follows the record: with the wrong one, the base filter would leave it out
    // of the table and the search below would not find it.
    fijar_por_dato(cartera, historica ? QStringLiteral("HISTORICA") : QStringLiteral("RECOMENDADA"), 0);
    fijar_por_dato(orden, QStringLiteral("PRIORIDAD"), 0);
    buscar->clear();
    _construyendo_filtros = false;
    filtrar();
    // Found by identifier, since its position here depends on the sort order and not on its place
    // among the priorities. If none matches, the first row chosen by `filtrar` stays selected.
    for (std::size_t i = 0; i < _registros_visibles.size(); ++i) {
        if (ag::texto((*_registros_visibles[i])["oportunidad_id"]) != identificador) continue;
        tabla->selectRow(static_cast<int>(i));
        tabla->scrollTo(tabla->model()->index(static_cast<int>(i), 0));
        break;
    }
}

// ---- table ----------------------------------------------------------------------------------------

ColumnasAgenda<PantallaAgendaV3::FilaTabla> PantallaAgendaV3::columnas_tabla() {
    using A = AnchoColumna;
    // Makes a column reader for cell `j`; the index is captured by value because the returned
    // function outlives this call.
    const auto texto = [](std::size_t j) {
        return [j](const FilaTabla& f) { return CeldaAgenda{q(f.celdas->textos[j])}; };
    };
    // The position column reads `puesto` and not the cached texts: the position changes with every
    // sort, while the cached cells belong to the record.
    return {
        {QStringLiteral("#"),
         [](const FilaTabla& f) { return CeldaAgenda{q(pf::miles_entero(static_cast<std::int64_t>(f.puesto)))}; },
         A::contenido(), Qt::AlignCenter},
        {QStringLiteral("CUENTA"), texto(1)},
        {QStringLiteral("MOTIVO"),
         [](const FilaTabla& f) {
             CeldaAgenda c{q(f.celdas->textos[2])};
             c.color = QBrush(QColor(q(f.celdas->color)));
             return c;
         }},
        {QStringLiteral("BANDEJA"), texto(3), A::contenido()},
        {QStringLiteral("SCORE"), texto(4), A::contenido(), Qt::AlignCenter},
        {QStringLiteral("VENTA 12M"), texto(5), A::contenido(), Qt::AlignCenter},
        {QStringLiteral("RESPONSABLE"), texto(6)},
    };
}

ColumnasAgenda<PantallaAgendaV3::CeldasPrioridad> PantallaAgendaV3::columnas_prioridades() {
    // The priority cells already include their position as text 0, so every column reads its own
    // index.
    const auto texto = [](std::size_t j) { return [j](const CeldasPrioridad& c) { return CeldaAgenda{q(c[j])}; }; };
    return {
        {QStringLiteral("#"), texto(0), AnchoColumna::contenido()},
        {QStringLiteral("CUENTA"), texto(1)},
        {QStringLiteral("SITUACIÓN"), texto(2)},
        {QStringLiteral("POR QUÉ ESTÁ ARRIBA"), texto(3)},
    };
}

void PantallaAgendaV3::_pintar_tabla(const Vista& registros) {
    const auto columnas = columnas_tabla();
    std::vector<FilaAgenda> filas;
    filas.reserve(registros.size());
    for (std::size_t i = 0; i < registros.size(); ++i) {
        // Cells are computed the first time a record is shown and reused on later passes, so
        // filtering or sorting again does not format the same record twice. The cache holds until
        // a new agenda arrives.
        auto it = celdas_.find(registros[i]);
        // A fixed 0 is passed as the position, because a cached entry must not depend on where the
        // record stood when it was first painted.
        if (it == celdas_.end()) it = celdas_.emplace(registros[i], ag::celdas_agenda_v3(*registros[i], 0)).first;
        // The first record gets position 1 on screen and index 0 in the row; the index is what
        // `seleccion()` uses to return to the record.
        filas.push_back(fila_agenda(columnas, FilaTabla{i + 1, &it->second}, static_cast<int>(i)));
    }
    // Replacing the rows would otherwise announce selection changes and refresh the panel midway.
    // `filtrar` selects a row, or refreshes the panel, once this function has returned and the
    // signals are back.
    const QSignalBlocker bloqueo(tabla);
    tabla->fijar(std::move(filas), 30);
}

// Returns a copy, so an action can keep using the record after a reload or a new filter has
// changed the lists. The result is empty when there is no current row, or when the row's index
// does not fit the visible list.
std::optional<PantallaAgendaV3::Registro> PantallaAgendaV3::seleccion() const {
    const auto* fila = tabla->fila(tabla->currentIndex().row());
    if (!fila || fila->indice < 0) return std::nullopt;
    const auto i = static_cast<std::size_t>(fila->indice);
    if (i >= _registros_visibles.size()) return std::nullopt;
    return *_registros_visibles[i];
}

// Switches all seven actions together, since each works on the selected record.
void PantallaAgendaV3::_habilitar_detalle(bool habilitado) {
    for (auto* b : {gestionar, historial, asignar, retirar, ver_evidencia, ver_productos, ver_orden})
        b->setEnabled(habilitado);
}

}  // namespace ui::agenda
