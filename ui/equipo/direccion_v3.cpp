// DIRECCIÓN V3: readers, the three blocks and the actions.
#include "ui/equipo/direccion_v3.hpp"
#include "ui/equipo/direccion_acciones.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/equipo/mi_equipo_widgets.hpp"
#include "ui/kit/columnas.hpp"
#include "ui/kit/recorte.hpp"
#include "ui/kit/titulos_tabla.hpp"

#include <QColor>
#include <QSignalBlocker>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/kit/dialogos.hpp"

namespace ui::equipo::direccion_v3 {

namespace pf = core::plataforma;
using ui::kit::q;

// Returns the palette entry for a family or signal key, or null for an unknown one, so callers
// bring their own fallback colour and icon. The loop takes references because the result points
// into DIR_COLORES itself; a pointer to a loop copy would dangle.
const ColorIcono* color_de(const QString& clave) {
    for (const auto& c : DIR_COLORES)
        if (clave == QString::fromUtf8(c.clave)) return &c;
    return nullptr;
}

// ---- Readers ----

QString texto(const Valor& v) {
    // Null and blank values both come out as an empty string, so the rest of the panel can test
    // for a missing field with isEmpty() alone.
    if (pf::es_nulo(v)) return {};
    return q(pf::texto_valor(v)).trimmed();
}

// Reads a number out of whichever type the field holds: a bool counts as 1 or 0, text is parsed,
// and null or unreadable text gives 0. A caller therefore can't tell a missing amount from a real
// zero.
double numero(const Valor& v) {
    double r = 0.0;
    if (const auto* b = std::get_if<bool>(&v)) r = *b ? 1.0 : 0.0;
    else if (const auto* i = std::get_if<std::int64_t>(&v)) r = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&v)) r = *d;
    else if (const auto* s = std::get_if<std::string>(&v)) r = pf::real_desde_texto(*s).value_or(0.0);
    return std::isfinite(r) ? r : 0.0;  // strict orderings need finite keys
}

// Formats with no decimals. An infinite or NaN amount is shown as zero instead of reaching the
// formatter.
QString dinero(double v) { return q(pf::dinero(std::isfinite(v) ? v : 0.0, 0)); }

QString fecha(const Valor& v) {
    // Ten characters are the length of a year-month-day date, so a timestamp loses its time part
    // before parsing. Blank or unreadable text gives a dash.
    const QString t = texto(v).left(10);
    const auto f = pf::fecha_desde_iso_formas(ui::kit::s(t));
    return f ? q(pf::texto_iso(*f)) : QStringLiteral("—");
}

// A case counts as active unless the case vocabulary says its state is a closing one. _universo
// and casos_abiertos both filter with this test, which keeps the two blocks on the same notion of
// an open case.
bool activa(const Fila& op) { return !core::servicios::vocabulario_casos::estado_de_cierre(op.fila["estado"]); }

// Family names are compared in upper case throughout, so "Crecer" and "CRECER" are one family. A
// blank family gets a name of its own and so is never empty.
QString familia(const Fila& op) {
    const QString f = q(pf::mayusculas(ui::kit::s(texto(op.fila["familia"]))));
    return f.isEmpty() ? QStringLiteral("SIN FAMILIA") : f;
}

double referencia(const Fila& op) { return numero(op.fila["importe_referencia"]); }
double score(const Fila& op) { return numero(op.fila["score"]); }

namespace {
// The first score seeds the maximum, so a list with nothing but negative scores returns its real
// top and not 0. An empty list returns 0.
double maximo_score(const std::vector<Fila>& ops) {
    double m = 0.0;
    bool hay = false;
    for (const auto& o : ops) {
        m = hay ? std::max(m, score(o)) : score(o);
        hay = true;
    }
    return m;
}
}  // namespace

// The highest score decides, not the average: cases scoring 40, 52 and 91 read ALTO because of the
// 91. A top of 89.9 is MEDIO, 74 is BAJO, and so is an empty list.
QString severidad(const std::vector<Fila>& ops) {
    const double m = maximo_score(ops);
    return m >= 90 ? QStringLiteral("ALTO") : m >= 75 ? QStringLiteral("MEDIO") : QStringLiteral("BAJO");
}

// Raises the first letter of each run of letters and lowers the rest. Anything that isn't a letter
// ends the run, digits included, so "SIN FAMILIA" becomes "Sin Familia" and "ab2cd" becomes
// "Ab2Cd".
QString titulo_palabras(const QString& t) {
    QString r;
    bool en_palabra = false;
    for (const QChar c : t) {
        if (c.isLetter()) {
            r += en_palabra ? c.toLower() : c.toUpper();
            en_palabra = true;
        } else {
            r += c;
            en_palabra = false;
        }
    }
    return r;
}

// Expects the upper-case key that familia() produces, since the match is exact. A family outside
// the table gets its own name in title case, so the text is empty only for an empty key.
QString motivo_familia(const QString& fam) {
    static const std::pair<const char*, const char*> MOTIVOS[] = {
        {"VIZAZIZO", "Margen / valor en riesgo"},        {"RECUPERAR", "Recompra o continuidad"},
        {"CRECER", "Oportunidad de expansión"},          {"ANTICIPAR", "Señal temprana"},
        {"PRIORIZAR", "Cuenta de atención prioritaria"},
    };
    for (const auto& [k, m] : MOTIVOS)
        if (fam == QString::fromUtf8(k)) return QString::fromUtf8(m);
    return titulo_palabras(fam);
}

// The dialogs are held as replaceable functions, so the panel's actions don't depend on a concrete
// window. These are the real ones.
DialogosDireccion DialogosDireccion::predeterminados() {
    DialogosDireccion d;
    d.aviso = ui::kit::aviso;
    d.asignar = [](QWidget* padre, const core::plataforma::Registro& caso,
                   const std::vector<std::string>& nombres) -> std::optional<std::pair<QString, QString>> {
        // The dialog lives on the stack and exec() blocks until it closes, so its data must be
        // read before returning. Cancelling gives nullopt, which differs from accepting with empty
        // fields.
        mi_equipo::DialogoAsignacion dialogo(caso, nombres, padre, QStringLiteral("Asignar seguimiento"));
        if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
        return dialogo.datos();
    };
    return d;
}

// ---- Frame ----

namespace {

// Builds a titled card and hands its layout back through capa for the caller to fill. The subtitle
// label comes from outside so that the caller can keep a pointer to it and change its text later,
// as the interventions card does. The labels become children of the frame when added to its
// layout.
QFrame* tarjeta(const char* nombre, const QString& titulo, QLabel* subtitulo, QVBoxLayout*& capa) {
    auto* f = new QFrame;
    f->setObjectName(nombre);
    capa = new QVBoxLayout(f);
    capa->setContentsMargins(9, 8, 9, 8);
    capa->setSpacing(5);
    auto* t = new QLabel(titulo);
    t->setObjectName("dirTitulo");
    subtitulo->setObjectName("dirSubtitulo");
    subtitulo->setWordWrap(true);
    capa->addWidget(t);
    capa->addWidget(subtitulo);
    return f;
}

// Used twice: as the first text of the interventions card and again whenever the filter goes back
// to every family.
const QString SUBTITULO_TODAS =
    QStringLiteral("Top 10 casos prioritarios según DORVA. Consulta AGENDA para revisar todos los registros.");
const QString SIN_INTERVENCIONES = QStringLiteral("No hay intervenciones activas para el filtro seleccionado.");

}  // namespace

// The selectors match object names set in this code, such as dirCard, dirTitulo or dirPrimario.
// Renaming a widget without its selector drops its style with no error.
QString estilo_direccion() {
    return QStringLiteral(
        "QFrame#dirCard, QFrame#dirBand, QFrame#dirLectura{background:#FFFFFF; border:1px solid #E4DAED; "
        "border-radius:9px;}"
        "QLabel#dirTitulo{color:#3E245D;font-size:14px;font-weight:800;border:none;}"
        "QLabel#dirSubtitulo{color:#81758C;font-size:10px;border:none;}"
        "QLabel#dirTexto{color:#4B4053;font-size:10px;border:none;}"
        "QLabel#dirAyuda{background:#F4EEFA;color:#69458E;border:1px solid #E7DDF0;border-radius:6px;"
        "padding:6px 8px;font-size:9px;}"
        "QPushButton#dirPrimario{background:#7948B5;color:#FFFFFF;font-weight:800;padding:8px 11px;"
        "border-radius:6px;}"
        "QPushButton#dirSecundario{background:#FFFFFF;color:#7041B5;font-weight:700;padding:8px 11px;"
        "border:1px solid #DCCCEB;border-radius:6px;}"
        "QPushButton#dirPrimario:disabled{background:#C9B6E0;color:#F6F2FA;}"
        "QPushButton#dirSecundario:disabled{background:#F7F5F9;color:#B2A7BD;border-color:#EAE3F0;}"
        "QHeaderView::section{background:#F0E9F6;color:#563876;border:0;padding:7px;font-weight:800;"
        "font-size:10px;}"
        "QTableView{background:#FFFFFF;alternate-background-color:#FBF9FC;gridline-color:#EEE7F2;border:0;}"
        "QTableView::item:selected{background:#EDE3F7;color:#25172F;}"
        "QComboBox{min-height:30px;}");
}

// ---- Tables ----

FilaSenal fila_senal(const SenalDireccion& s, std::int64_t casos) {
    // The impact and the money total come from the signal's own cases, while the count is handed
    // in by the caller. The text is two lines in one cell, icon and title above the note, which is
    // why the rows need extra height.
    double suma = 0.0;
    for (const auto& o : s.ops) suma += referencia(o);
    return {s.icono + "  " + s.titulo + "\n" + s.detalle, s.color, casos, severidad(s.ops), suma};
}

// With enlace a fourth column is added that works as a link. Its position matters: _click_senal
// reacts to column 3, so a column inserted before it would move the link away from the click test.
std::vector<ui::kit::Columna<FilaSenal>> columnas_senales(bool enlace) {
    using F = FilaSenal;
    std::vector<ui::kit::Columna<F>> c(3);
    c[0].titulo = QStringLiteral("Situación");
    c[0].texto = [](const F& f) { return f.texto; };
    c[0].color = [](const F& f) -> QVariant { return QColor(f.color); };
    c[1].titulo = QStringLiteral("Casos");
    c[1].texto = [](const F& f) { return q(pf::miles_entero(f.casos)); };
    c[1].alineacion = Qt::AlignCenter;
    c[2].titulo = QStringLiteral("Impacto");
    c[2].texto = [](const F& f) { return f.severidad; };
    c[2].alineacion = Qt::AlignCenter;
    c[2].color = [](const F& f) -> QVariant {
        // The colour is chosen by comparing against the words severidad() returns. Changing a word
        // there without changing it here would send that level to the last colour.
        return QColor(f.severidad == QStringLiteral("ALTO")    ? "#B53F52"
                      : f.severidad == QStringLiteral("MEDIO") ? "#A26A00"
                                                               : "#4D6A79");
    };
    // The summed reference appears only on hover; the cell itself shows the severity word.
    c[2].ayuda = [](const F& f) -> QVariant {
        return QStringLiteral("Referencia económica agregada del motor: ") + dinero(f.referencia);
    };
    if (enlace) {
        ui::kit::Columna<F> ver;
        ver.texto = [](const F&) { return QStringLiteral("VER →"); };
        ver.alineacion = Qt::AlignCenter;
        ver.color = [](const F&) -> QVariant { return QColor("#7041B5"); };
        ver.ayuda = [](const F&) -> QVariant { return QStringLiteral("Abrir AGENDA filtrada por esta señal"); };
        c.push_back(std::move(ver));
    }
    return c;
}

// The third column's title is a parameter, so the caller names the observation while the other
// five keep fixed titles. The same title has to be passed when building the table and when
// refilling it, or the heading would change after the first paint.
std::vector<ui::kit::Columna<FilaIntervencion>> columnas_intervenciones(const QString& titulo_observacion) {
    using F = FilaIntervencion;
    std::vector<ui::kit::Columna<F>> c(6);
    c[0].titulo = QStringLiteral("Prioridad");
    // The index counts from 0 and the priority from 1, so the top row shows 1.
    c[0].texto = [](const F& f) { return QString::number(f.indice + 1); };
    c[0].alineacion = Qt::AlignCenter;
    c[0].fondo = [](const F& f) -> QVariant {
        // The priority cell carries the family's colour. An unlisted family, such as SIN FAMILIA
        // when the palette lacks it, falls back to the neutral one.
        const auto* ci = color_de(f.familia);
        return QColor(ci ? ci->color : paleta::SENAL_OTRA);
    };
    c[0].color = [](const F&) -> QVariant { return QColor(paleta::BLANCO); };
    c[1].titulo = QStringLiteral("Cliente");
    c[1].texto = [](const F& f) { return f.cliente.isEmpty() ? QStringLiteral("Sin cliente") : f.cliente; };
    c[2].titulo = titulo_observacion;
    c[2].texto = [](const F& f) { return f.observacion; };
    c[3].titulo = QStringLiteral("Por qué importa");
    c[3].texto = [](const F& f) { return f.por_que; };
    c[4].titulo = QStringLiteral("Acción sugerida");
    c[4].texto = [](const F& f) { return f.accion; };
    c[5].titulo = QStringLiteral("Score");
    c[5].texto = [](const F& f) { return q(pf::fijo(f.score, 0)); };
    c[5].alineacion = Qt::AlignCenter;
    c[5].fondo = [](const F& f) -> QVariant {
        // Bands apply to the raw score from the top down: 90 and above, then 80 to just under 90,
        // then the rest. An 85 gets the middle colour and a 79 the last.
        return QColor(f.score >= 90 ? "#F9D9DE" : f.score >= 80 ? "#FBE9B7" : "#E8E0F8");
    };
    c[5].color = [](const F&) -> QVariant { return QColor("#4B2F6B"); };
    return c;
}

// Goes from the current row to the row's own data, and from its stored index to the case, so the
// row number is not taken as the vector position. The bounds check covers rows painted from a
// longer list. The result points into the vector and stops being valid once that vector is
// reassigned.
const Fila* intervencion_actual(const QTableView* tabla, const std::vector<Fila>& intervenciones) {
    const auto* modelo = ui::kit::modelo_de(tabla);
    const auto* f = modelo ? modelo->fila<FilaIntervencion>(tabla->currentIndex().row()) : nullptr;
    if (!f || f->indice < 0 || f->indice >= static_cast<int>(intervenciones.size())) return nullptr;
    return &intervenciones[static_cast<std::size_t>(f->indice)];
}

QFrame* banda_direccion() {
    auto* banda = new QFrame;
    banda->setObjectName("dirBand");
    auto* bl = new QHBoxLayout(banda);
    bl->setContentsMargins(10, 6, 10, 6);
    bl->setSpacing(7);
    auto* icono = new QLabel(QStringLiteral("◉"));
    icono->setStyleSheet(QStringLiteral("color:#7145B2;font-size:16px;font-weight:900;border:none;"));
    bl->addWidget(icono);
    auto* texto_banda = new QLabel(QStringLiteral(
        "DIRECCIÓN COMERCIAL · Señales que requieren criterio gerencial. Aquí se decide dónde intervenir antes de "
        "convertirlo en seguimiento."));
    texto_banda->setObjectName("dirTexto");
    texto_banda->setWordWrap(true);
    // The text takes the spare width and wraps, so the icon keeps its natural size.
    bl->addWidget(texto_banda, 1);
    return banda;
}

// Builds the frame and wires it up but loads nothing: the tables stay empty until
// cargar_desde_controlador() or a filter change paints them. The panel owns its host through the
// unique_ptr.
PanelDireccionV3::PanelDireccionV3(std::unique_ptr<AnfitrionDireccion> c, QWidget* parent)
    : QWidget(parent), controlador(std::move(c)), dialogos(DialogosDireccion::predeterminados()) {
    setStyleSheet(estilo_direccion());
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(7, 5, 7, 5);
    raiz->setSpacing(7);
    raiz->addWidget(banda_direccion());

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(9);
    QVBoxLayout* il = nullptr;
    auto* izq = tarjeta("dirCard", QStringLiteral("01 · SEÑALES DETECTADAS"),
                        new QLabel(QStringLiteral("Qué está ocurriendo en el equipo")), il);
    auto* fila_filtro = new QHBoxLayout;
    fila_filtro->setSpacing(5);
    fila_filtro->addWidget(new QLabel(QStringLiteral("TIPO DE ALERTA")));
    filtro_alerta = new QComboBox;
    ui::rueda_solo_con_foco(filtro_alerta);
    // Each entry holds a visible label and a separate key as its data. Filtering reads the key, so
    // labels can be reworded freely, but a key must equal what familia() returns.
    filtro_alerta->addItem(QStringLiteral("Todas las alertas"), QStringLiteral("TODAS"));
    for (const char* f : {"RECUPERAR", "CRECER", "VIZAZIZO", "ANTICIPAR", "PRIORIZAR"}) {
        const QString clave = QString::fromUtf8(f);
        // The protection family reads by its meaning.
        filtro_alerta->addItem(
            clave == QStringLiteral("VIZAZIZO") ? QStringLiteral("Proteger") : titulo_palabras(clave), clave);
    }
    fila_filtro->addWidget(filtro_alerta, 1);
    il->addLayout(fila_filtro);
    tabla_alertas = tabla_direccion(columnas_senales(true));
    ui::kit::emergente_si_recortado(tabla_alertas);
    tabla_alertas->verticalHeader()->setVisible(false);
    tabla_alertas->setAlternatingRowColors(true);
    tabla_alertas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla_alertas->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla_alertas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Columns 1 to 3 hug their content and column 0 takes what is left, so the link stays in view.
    for (int c = 1; c < 4; ++c)
        tabla_alertas->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    tabla_alertas->verticalHeader()->setDefaultSectionSize(45);
    // On a narrow card a signal's name and note wrap: its row grows to show them whole.
    tabla_alertas->verticalHeader()->setMinimumSectionSize(45);
    tabla_alertas->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    il->addWidget(tabla_alertas, 1);
    // The signals' card takes five points of the reading card's share: at 1120 px its names had
    // some 75 px and read "SIN RESPON...".
    cuerpo->addWidget(izq, 29);

    QVBoxLayout* cl = nullptr;
    subtitulo_intervenciones = new QLabel(SUBTITULO_TODAS);
    auto* cen = tarjeta("dirCard", QStringLiteral("02 · INTERVENCIONES PARA REVISAR"), subtitulo_intervenciones, cl);
    tabla_intervenciones = tabla_direccion(columnas_intervenciones(QStringLiteral("Observación clave")));
    tabla_intervenciones->verticalHeader()->setVisible(false);
    tabla_intervenciones->setAlternatingRowColors(true);
    tabla_intervenciones->setWordWrap(true);
    tabla_intervenciones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla_intervenciones->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The reading and the four actions deal with one case at a time, so more than one selected row
    // would have no meaning here.
    tabla_intervenciones->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* cab = tabla_intervenciones->horizontalHeader();
    cab->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cab->setSectionResizeMode(1, QHeaderView::Interactive);
    tabla_intervenciones->setColumnWidth(1, 130);
    for (int c = 2; c < 5; ++c) cab->setSectionResizeMode(c, QHeaderView::Stretch);
    cab->setSectionResizeMode(5, QHeaderView::ResizeToContents);
    // Priority, client and score always fit; on a narrow window the three text
    // columns share what is left, cut with "…" and whole on hover; their
    // titles wrap and never get narrower than a word of theirs.
    ui::kit::titulos_enteros(tabla_intervenciones, {{2, 60}, {3, 55}, {4, 75}});
    ui::kit::emergente_si_recortado(tabla_intervenciones);
    tabla_intervenciones->verticalHeader()->setDefaultSectionSize(58);
    cl->addWidget(tabla_intervenciones, 1);
    cuerpo->addWidget(cen, 47);

    QVBoxLayout* dl = nullptr;
    auto* der = tarjeta("dirLectura", QStringLiteral("03 · LECTURA GERENCIAL"),
                        new QLabel(QStringLiteral("Qué pasa, por qué importa y qué decisión tomar")), dl);
    lectura = new QTextBrowser;
    // Both switches are needed: the first keeps links from opening in an outside browser, the
    // second stops the widget from navigating by itself and replacing the reading.
    lectura->setOpenExternalLinks(false);
    lectura->setOpenLinks(false);
    lectura->setFrameShape(QFrame::NoFrame);
    lectura->setStyleSheet(QStringLiteral("background:#FFFFFF;color:#352B40;font-family:%1;font-size:11px;padding:2px;")
                               .arg(QString::fromUtf8(ui::FAMILIA_FUENTE)));
    dl->addWidget(lectura, 1);
    auto* ayuda = new QLabel(QStringLiteral(
        "Cliente importante = peso en ventas + utilidad + recurrencia + relevancia en familia/SKU. La urgencia "
        "depende del score, la señal y el estado de seguimiento."));
    ayuda->setObjectName("dirAyuda");
    ayuda->setWordWrap(true);
    dl->addWidget(ayuda);
    // The three cards' stretches are 29, 47 and 24. They add up to 100, so each can be read as a
    // percentage; keep the sum when moving width between cards.
    cuerpo->addWidget(der, 24);
    raiz->addLayout(cuerpo, 1);

    auto* acciones = new QHBoxLayout;
    acciones->setSpacing(7);
    acciones->addStretch();
    // Creates a button and appends it to the row, so the order of the calls below is the order on
    // screen. The stretch added earlier pushes them to the right edge. The object name picks the
    // primary or secondary style.
    auto boton = [&](const char* t, const char* nombre) {
        auto* b = new QPushButton(QString::fromUtf8(t));
        b->setObjectName(nombre);
        acciones->addWidget(b);
        return b;
    };
    b_evidencia = boton("EXPLICAR DIAGNÓSTICO POR SKU", "dirSecundario");
    b_asignar = boton("ASIGNAR SEGUIMIENTO", "dirSecundario");
    b_hist = boton("VER HISTORIAL", "dirSecundario");
    b_abrir = boton("ABRIR OPORTUNIDAD", "dirPrimario");
    raiz->addLayout(acciones);

    // Connected after the filter is filled and the tables exist. Adding the first item to an empty
    // combo box already changes its current index, so an earlier connection would run a repaint
    // against tables that are still null.
    connect(filtro_alerta, &QComboBox::currentIndexChanged, this, [this] { _actualizar_todo(); });
    connect(tabla_alertas, &QTableView::clicked, this,
            [this](const QModelIndex& i) { _click_senal(i.row(), i.column()); });
    ui::kit::al_cambiar_seleccion(tabla_intervenciones, this, [this] { _detalle_actual(); });
    connect(b_evidencia, &QPushButton::clicked, this, [this] { abrir_evidencia(); });
    connect(b_asignar, &QPushButton::clicked, this, [this] { asignar(); });
    connect(b_hist, &QPushButton::clicked, this, [this] { historial(); });
    connect(b_abrir, &QPushButton::clicked, this, [this] { abrir_oportunidad(); });
}

void PanelDireccionV3::cargar_desde_controlador() { _actualizar_todo(); }

// Both steps read the filter afresh, so one call brings the whole panel in line with it. The
// reading needs no call of its own because painting the interventions ends by refreshing it.
void PanelDireccionV3::_actualizar_todo() {
    _pintar_senales();
    _pintar_intervenciones();
}

// Today as ISO text, where alphabetical order is also date order; the overdue test relies on that.
// Without a host the local clock is used.
QString PanelDireccionV3::_hoy() const { return q(pf::texto_iso(controlador ? controlador->hoy() : pf::hoy_local())); }

// An unset notice function means silence, not a crash.
void PanelDireccionV3::_aviso(QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
    if (dialogos.aviso) dialogos.aviso(this, icono, titulo, texto);
}

// ---- Signals ----

std::vector<Fila> PanelDireccionV3::_universo() const {
    std::vector<Fila> r;
    const auto* ops = controlador ? controlador->oportunidades() : nullptr;
    // The host has no list before its first load. Treating that as no cases lets the panel paint
    // its empty state instead of failing.
    if (!ops) return r;
    for (const auto& o : *ops)
        if (activa(o)) r.push_back(o);
    return r;
}

namespace {
// A combo box with no current item gives empty data, which is taken as no filter.
QString clave_filtro(const QComboBox* c) {
    const QString d = c->currentData().toString();
    return d.isEmpty() ? QStringLiteral("TODAS") : d;
}
}  // namespace

// The key that tells clients apart in the interventions list. An id that is null, blank or doesn't
// read as a non-zero number is ignored in favour of the client's name. With neither, the key is
// null, so cases without any client identity count as one client and share a single place.
Valor PanelDireccionV3::_clave_cliente(const Fila& op) {
    const Valor& id = op.fila["cliente_id_orbel"];
    const bool vacio = pf::es_nulo(id) || numero(id) == 0.0 || texto(id).isEmpty();
    if (!vacio) return id;
    const QString nombre = texto(op.fila["cliente"]);
    return nombre.isEmpty() ? Valor{} : Valor{ui::kit::s(nombre)};
}

// Returns copies, so the caller may move them out, as _pintar_senales does, without touching the
// host's list. A null list gives an empty result.
std::vector<Fila> AnfitrionDireccion::casos_abiertos() const {
    std::vector<Fila> r;
    if (const auto* ops = oportunidades())
        for (const auto& o : *ops)
            if (activa(o)) r.push_back(o);
    return r;
}

void PanelDireccionV3::_pintar_senales() {
    // The open cases, one row each: a row's count is what AGENDA lists when
    // the row opens it (the signal, or the family, over every client).
    const QString fam_filtro = clave_filtro(filtro_alerta);
    std::vector<Fila> casos;
    if (controlador)
        for (auto& o : controlador->casos_abiertos())
            if (fam_filtro == QStringLiteral("TODAS") || familia(o) == fam_filtro) casos.push_back(std::move(o));
    // Pointers are taken in a second pass, once casos is complete: growing the vector could move
    // its elements and leave earlier pointers dangling. From here on casos must not change size.
    std::vector<const core::plataforma::Registro*> filas_casos;
    for (const auto& o : casos) filas_casos.push_back(&o.fila);
    std::vector<SenalDireccion> filas;
    for (const auto& s : core::servicios::equipo_direccion_v2::senales_de_casos(filas_casos, ui::kit::s(_hoy()))) {
        const QString clave = q(s.clave);
        std::vector<Fila> ops;
        // The service answers with positions in the list it was given, which has the same order as
        // casos. Cases are copied, not moved, so one that appears under two signals stays whole in
        // both.
        for (const std::size_t i : s.casos) ops.push_back(casos[i]);
        const auto* c = color_de(clave);
        // The three management gaps have notes of their own; any other key is taken as a family
        // and explained by its motive.
        const QString detalle =
            clave == QStringLiteral("SIN RESPONSABLE")     ? QStringLiteral("Oportunidades activas sin dueño")
            : clave == QStringLiteral("SIN PRÓXIMA FECHA") ? QStringLiteral("Seguimiento abierto sin fecha")
            : clave == QStringLiteral("GESTIÓN VENCIDA")   ? QStringLiteral("Compromiso comercial vencido")
                                                           : motivo_familia(clave);
        // The key doubles as the visible title. Signals missing from the palette get the neutral
        // colour and a bullet.
        filas.push_back({clave, clave, detalle, std::move(ops),
                         c ? QString::fromUtf8(c->color) : QString::fromLatin1(paleta::SENAL_OTRA),
                         c ? QString::fromUtf8(c->icono) : QStringLiteral("•")});
    }
    // Signals order by their best score, then by number of cases. Tops of 95 with 2 cases, 88 with
    // 40 and 95 with 6 end as 95 with 6, 95 with 2, 88 with 40. Full ties keep the service's order
    // because the sort is stable.
    std::stable_sort(filas.begin(), filas.end(), [](const SenalDireccion& a, const SenalDireccion& b) {
        const double sa = maximo_score(a.ops), sb = maximo_score(b.ops);
        if (sa != sb) return sa > sb;
        return a.ops.size() > b.ops.size();
    });
    // Cut after sorting, so what drops out is the lowest-ranked signals.
    if (filas.size() > 7) filas.resize(7);
    // Kept in the same order as the painted rows, since a click finds its signal by row number.
    // Sorting or filtering the table on its own would break that match.
    _senales_visibles = std::move(filas);

    std::vector<FilaSenal> senales;
    for (const auto& s : _senales_visibles) senales.push_back(fila_senal(s, static_cast<std::int64_t>(s.ops.size())));
    ui::kit::modelo_de(tabla_alertas)->rellenar_filas(std::move(senales), columnas_senales(true));
}

void PanelDireccionV3::_click_senal(int fila, int columna) {
    // A click outside the link column does nothing. The row check matters because the row is used
    // directly as a position in the vector.
    if (columna == 3 && fila >= 0 && fila < static_cast<int>(_senales_visibles.size()))
        ver_senal(&_senales_visibles[fila]);
}

// ---- Interventions ----

std::vector<Fila> PanelDireccionV3::_intervenciones_motor() const {
    // Picks up to ten cases, one per client: filter by family, give each case a sort key, sort,
    // then walk the result and skip clients already taken.
    const QString fam = clave_filtro(filtro_alerta);
    std::vector<Fila> candidatos;
    for (auto& o : _universo())
        if (fam == QStringLiteral("TODAS") || familia(o) == fam) candidatos.push_back(o);
    const QString hoy = _hoy();
    // The defaulted comparison goes field by field in declaration order, so the order of these
    // members is the ranking rule and moving one changes the list. Score and reference are stored
    // negated so that larger values come first in an ascending sort.
    struct Clave {
        int orden;
        double menos_score, menos_referencia;
        std::int64_t ranking, id;
        auto operator<=>(const Clave&) const = default;
    };
    auto clave = [&hoy](const Fila& o) {
        const QString resp = texto(o.fila["responsable"]);
        const QString proxima = texto(o.fila["proxima_gestion"]).left(10);
        // Cases with an owner and a past date come first (0), then those without an owner (1),
        // then the rest (2). This outweighs the score: an overdue case at 60 goes ahead of an
        // unassigned one at 98. A date equal to today is not overdue, and a past date without an
        // owner still gives 1.
        const int orden = !resp.isEmpty() && !proxima.isEmpty() && proxima < hoy ? 0 : resp.isEmpty() ? 1 : 2;
        auto ranking = static_cast<std::int64_t>(numero(o.fila["ranking_orbel"]));
        if (ranking == 0) ranking = 999999;
        return Clave{orden, -score(o), -referencia(o), ranking,
                     static_cast<std::int64_t>(numero(o.fila["oportunidad_id"]))};
    };
    // Sorting keys paired with positions computes each key once and leaves the heavy case records
    // in place. Comparing just the key leaves equal cases in their incoming order.
    std::vector<std::pair<Clave, std::size_t>> orden;
    for (std::size_t i = 0; i < candidatos.size(); ++i) orden.push_back({clave(candidatos[i]), i});
    std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Fila> r;
    std::set<Valor> tomados;
    for (const auto& [k, i] : orden) {
        // The limit counts cases kept, not cases seen, so repeated clients use up no places.
        // Twelve candidates from three clients give three rows.
        if (r.size() >= 10) break;
        const Valor cliente = _clave_cliente(candidatos[i]);
        // insert() reports false for a client already present. As the list is sorted, the case
        // that stays is that client's highest-ranked one.
        if (!tomados.insert(cliente).second) continue;
        r.push_back(candidatos[i]);
    }
    return r;
}

namespace {
const pf::Valor NULO{};
// Takes the field as a member pointer so one reader serves the whole summary. A case without a
// summary and a blank field both give an empty string, which lets primero() move on to the next
// source.
QString ej_texto(const Fila& op, std::string core::servicios::equipo_capas::ResumenEjecutivo::*campo) {
    return op.capa.ejecutivo_v33 ? q((*op.capa.ejecutivo_v33).*campo).trimmed() : QString();
}
// Returns the first non-empty text, so the order of the arguments is the order of preference.
// Every argument is built before the call, even when the first one wins.
QString primero(std::initializer_list<QString> textos) {
    for (const auto& t : textos)
        if (!t.isEmpty()) return t;
    return {};
}
}  // namespace

// Looks for the most specific statement first: the product diagnosis, then a missing owner, then a
// missing date, then the general texts, and at last the family's motive. A source that is present
// but blank doesn't stop the search.
QString PanelDireccionV3::_observacion_clave(const Fila& op) const {
    using RE = core::servicios::equipo_capas::ResumenEjecutivo;
    if (const auto& d = op.capa.diagnostico_productos_v32) {
        // A client with falling products is told by its own sale in the two
        // windows: one product left unbought is no "no purchase" of the client.
        if (!d->bajas.empty()) {
            if (QString t = q(d->situacion_cliente).trimmed(); !t.isEmpty()) return t;
        }
        // Rising products speak for a case only in the CRECER family. In another family the search
        // goes on to the management gaps.
        if (!d->alzas.empty() && familia(op) == QStringLiteral("CRECER")) {
            if (QString t = q(d->alzas.front().situacion).trimmed(); !t.isEmpty()) return t;
        }
    }
    // The gaps come before the detector's text, so an unassigned case reads SIN RESPONSABLE even
    // if it has a detector message. With both owner and date missing, the owner is the one named.
    if (texto(op.fila["responsable"]).isEmpty()) return QStringLiteral("SIN RESPONSABLE");
    if (texto(op.fila["proxima_gestion"]).isEmpty()) return QStringLiteral("SIN PRÓXIMA FECHA");
    const QString t =
        primero({texto(op.fila["detector"]), ej_texto(op, &RE::titulo), texto(op.fila["motivo_gerencial_v3"])});
    return t.isEmpty() ? motivo_familia(familia(op)) : t;
}

QString PanelDireccionV3::_por_que_importa(const Fila& op) const {
    using RE = core::servicios::equipo_capas::ResumenEjecutivo;
    const QString t =
        primero({ej_texto(op, &RE::alcance), ej_texto(op, &RE::referencia), texto(op.fila["detalle_prioridad_v3"])});
    if (!t.isEmpty()) return t;
    // Without any written reason the sentence is made from the figures, so the column is never
    // blank; a score of 87 starts it as "Score 87/100".
    return "Score " + q(pf::fijo(score(op), 0)) + "/100 · referencia " + dinero(referencia(op)) + ".";
}

// The executive summary's action wins over the case's own fields. The closing sentence guarantees
// some text, so both the table and the reading have an action to show.
QString PanelDireccionV3::_accion(const Fila& op) const {
    using RE = core::servicios::equipo_capas::ResumenEjecutivo;
    const QString t = primero(
        {ej_texto(op, &RE::accion), texto(op.fila["accion_recomendada"]), texto(op.fila["decision_gerencial_v3"])});
    return t.isEmpty() ? QStringLiteral("Revisar evidencia antes de asignar.") : t;
}

void PanelDireccionV3::_pintar_intervenciones() {
    // The vector is replaced before the table is refilled because the new rows store positions in
    // it. Pointers obtained earlier from _op_actual() are invalid after this line.
    intervenciones = _intervenciones_motor();
    const QString fam = clave_filtro(filtro_alerta);
    subtitulo_intervenciones->setText(fam == QStringLiteral("TODAS")
                                          ? SUBTITULO_TODAS
                                          : "Top 10 casos " + fam +
                                                " más relevantes según DORVA. Consulta AGENDA para revisar todos los "
                                                "registros.");
    {
        // The table is rebuilt whole; the reading follows below, once.
        const QSignalBlocker b(tabla_intervenciones);
        tabla_intervenciones->clearSelection();
        std::vector<FilaIntervencion> filas;
        for (int i = 0; i < static_cast<int>(intervenciones.size()); ++i) {
            const auto& op = intervenciones[static_cast<std::size_t>(i)];
            filas.push_back({i, familia(op), texto(op.fila["cliente"]), _observacion_clave(op), _por_que_importa(op),
                             _accion(op), score(op)});
        }
        ui::kit::modelo_de(tabla_intervenciones)
            ->rellenar_filas(std::move(filas), columnas_intervenciones(QStringLiteral("Observación clave")));
        // A repaint goes to the top-ranked case and doesn't look for the one selected before.
        if (!intervenciones.empty()) tabla_intervenciones->selectRow(0);
    }
    // Built after every paint: selecting a row that was already selected raises no signal.
    if (intervenciones.empty()) _mostrar_sin_seleccion();
    else _detalle_actual();
}

// ---- Reading ----

const Fila* PanelDireccionV3::_op_actual() const { return intervencion_actual(tabla_intervenciones, intervenciones); }

void PanelDireccionV3::_mostrar_sin_seleccion() {
    // Dropping the stored case keeps the actions from working on one that is no longer shown; they
    // give the notice to select an intervention instead.
    _actual.reset();
    lectura->setHtml("<p style=\"color:#7B7083;\">" + SIN_INTERVENCIONES + "</p>");
}

// Escapes the icon, title and content, so callers pass plain text. The colour goes into the style
// as it is and must be a palette value, not case data. Blank content becomes "No disponible",
// which keeps the block in place.
QString PanelDireccionV3::_html_bloque(const QString& icono, const QString& titulo, const QString& contenido,
                                       const QString& color) {
    const QString c = contenido.trimmed();
    return "<div style=\"border-bottom:1px solid #E9E2EE;padding:8px 2px;\"><div style=\"font-weight:700;color:" +
           color + ";font-size:12px;\">" + escapar_html(icono) + "&nbsp;&nbsp;" + escapar_html(titulo) +
           "</div><div style=\"color:#43384A;margin:4px 0 0 23px;line-height:1.35;\">" +
           escapar_html(c.isEmpty() ? QStringLiteral("No disponible") : c) + "</div></div>";
}

// Builds the whole reading from one case, with the reason and the action supplied by the caller.
// Client, title and family go straight into the card, so they are escaped here; the block texts
// are passed plain because _html_bloque escapes them, and doing it twice would show the entities
// as text.
QString lectura_html(const Fila& op, const QString& por_que, const QString& accion) {
    using RE = core::servicios::equipo_capas::ResumenEjecutivo;
    const QString fam = familia(op);
    const auto* ci = color_de(fam);
    const QString color = ci ? QString::fromUtf8(ci->color) : QString::fromLatin1(paleta::MORADO_LECTURA);
    const QString cliente_t = texto(op.fila["cliente"]);
    const QString cliente = escapar_html(cliente_t.isEmpty() ? QStringLiteral("Sin cliente") : cliente_t);
    const QString titulo_t = ej_texto(op, &RE::titulo);
    const QString titulo = escapar_html(titulo_t.isEmpty() ? motivo_familia(fam) : titulo_t);
    const QString pasa = primero({ej_texto(op, &RE::situacion), texto(op.fila["detector"])});
    const QString revisar = primero(
        {ej_texto(op, &RE::productos), texto(op.fila["resumen_variaciones_v32"]), texto(op.fila["tabla_breve_v32"])});
    QStringList evidencia;
    // Skips a line already listed word for word, so the same evidence isn't joined twice.
    auto agregar = [&evidencia](const QString& t) {
        if (!evidencia.contains(t)) evidencia << t;
    };
    if (QString r = ej_texto(op, &RE::referencia); !r.isEmpty()) agregar(r);
    // A zero reference is left out, as it may just mean the amount is missing. A last purchase
    // that is present but unreadable still appears, with a dash for its date.
    if (referencia(op) != 0.0) agregar("Referencia económica: " + dinero(referencia(op)));
    if (!texto(op.fila["ultima_compra"]).isEmpty()) agregar("Última compra: " + fecha(op.fila["ultima_compra"]));
    const QString ev = evidencia.isEmpty()
                           ? QStringLiteral("Abre el diagnóstico por SKU para consultar las ventanas comparables.")
                           : evidencia.join(QStringLiteral(" · "));
    const QString card =
        "<div style=\"background:#F7F2FB;border:1px solid #E6D9F0;border-radius:7px;padding:9px;margin-bottom:3px;\">"
        "<span style=\"background:" +
        color + ";color:white;font-weight:700;padding:3px 7px;\">" + escapar_html(fam) +
        "</span><div style=\"font-size:16px;font-weight:800;color:#271A31;margin-top:6px;\">" + cliente +
        "</div><div style=\"color:#76677F;\">" + titulo + " · Score " + q(pf::fijo(score(op), 0)) + "/100</div></div>";
    using P = PanelDireccionV3;
    return "<html><body style=\"font-family:Segoe UI;font-size:11px;\">" + card +
           P::_html_bloque(QStringLiteral("↘"), QStringLiteral("Qué está pasando"), pasa, color) +
           P::_html_bloque(QStringLiteral("◎"), QStringLiteral("Por qué importa"), por_que) +
           P::_html_bloque(QStringLiteral("≡"), QStringLiteral("Qué revisar"), revisar) +
           P::_html_bloque(QStringLiteral("♙"), QStringLiteral("Decisión sugerida"), accion) +
           P::_html_bloque(QStringLiteral("▣"), QStringLiteral("Evidencia clave"), ev) + "</body></html>";
}

// Gives access by name to four fields of the summary. Any other name returns an empty string, the
// same as a case without a summary, so a misspelt name goes unnoticed. The name must not be null.
QString texto_ejecutivo(const Fila& op, const char* campo) {
    using RE = core::servicios::equipo_capas::ResumenEjecutivo;
    const std::string_view c(campo);
    if (c == "titulo") return ej_texto(op, &RE::titulo);
    if (c == "alcance") return ej_texto(op, &RE::alcance);
    if (c == "referencia") return ej_texto(op, &RE::referencia);
    if (c == "accion") return ej_texto(op, &RE::accion);
    return {};
}

void PanelDireccionV3::_detalle_actual() {
    const Fila* op = _op_actual();
    // A record without fields is treated like no selection at all.
    if (!op || op->fila.vacio()) {
        _mostrar_sin_seleccion();
        return;
    }
    // Stores a copy, not a pointer, so the case being read outlives the replacement of the
    // interventions vector.
    _actual = *op;
    lectura->setHtml(lectura_html(*op, _por_que_importa(*op), _accion(*op)));
}

// ---- Actions ----

const Fila* PanelDireccionV3::_seleccionada() {
    // The case in the reading comes first and the table's current row is the fallback, so an
    // action works on what the user is reading. The pointer leads into _actual or intervenciones
    // and lasts until the next repaint. Null means the notice has already been given and the
    // caller should just stop.
    const Fila* op = _actual && !_actual->fila.vacio() ? &*_actual : _op_actual();
    if (!op)
        _aviso(QMessageBox::Information, QStringLiteral("Selecciona una intervención"),
               QStringLiteral("Selecciona primero una intervención."));
    return op;
}

void PanelDireccionV3::abrir_evidencia() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    // The host may reload and repaint the panel during the call, which would overwrite the case op
    // points to. The local copy stays valid until the call returns.
    const Fila copia = *op;
    controlador->explicar(copia);
}

void PanelDireccionV3::abrir_oportunidad() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    // Copied for the same reason as in abrir_evidencia(): opening the case can bring new data into
    // this panel.
    const Fila copia = *op;
    // A failure in the host becomes a notice here, because an exception must not escape through
    // Qt's event handling.
    try {
        controlador->abrir_oportunidad(copia);
    } catch (const std::exception& e) {
        _aviso(QMessageBox::Critical, QStringLiteral("No se pudo abrir la oportunidad"), ui::kit::explicar_error(e));
    }
}

void PanelDireccionV3::ver_senal(const SenalDireccion* senal) {
    // The key is copied out before the host is called, so a repaint that rebuilds the signals
    // can't affect it. A null signal gives an empty key and the request is dropped without a
    // notice.
    const QString clave = senal ? q(pf::mayusculas(ui::kit::s(senal->clave.trimmed()))) : QString();
    if (clave.isEmpty() || !controlador) return;
    try {
        // The active filter goes along as context, with TODAS turned into an empty one. With the
        // filter on CRECER, a click on SIN RESPONSABLE passes both, so the host can narrow the gap
        // to that family.
        QString contexto = q(pf::mayusculas(ui::kit::s(filtro_alerta->currentData().toString().trimmed())));
        if (contexto == QStringLiteral("TODAS")) contexto.clear();
        controlador->ver_senal(clave, contexto);
    } catch (const std::exception& e) {
        _aviso(QMessageBox::Critical, QStringLiteral("No se pudo abrir AGENDA"), ui::kit::explicar_error(e));
    }
}

void PanelDireccionV3::asignar() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    // The assignment itself is a shared function that receives the host, the dialogs and a way to
    // give notices. Passing _aviso keeps its messages on this panel's own notice function and
    // parent window.
    asignar_caso(this, *controlador, dialogos, *op,
                 [this](QMessageBox::Icon i, const QString& t, const QString& x) { _aviso(i, t, x); });
}

void PanelDireccionV3::historial() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    // Works like asignar(), but needs no input dialog and so receives just the host, the case and
    // the notice callback.
    mostrar_historial(*controlador, *op,
                      [this](QMessageBox::Icon i, const QString& t, const QString& x) { _aviso(i, t, x); });
}

}  // namespace ui::equipo::direccion_v3
