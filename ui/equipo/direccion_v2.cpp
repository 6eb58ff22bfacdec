// The earlier direction panel: frame, signals, interventions, reading, actions.
#include "ui/equipo/direccion_v2.hpp"
#include "ui/equipo/direccion_acciones.hpp"
#include "ui/kit/lectura.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/kit/titulos_tabla.hpp"

namespace ui::equipo::direccion_v2 {

namespace pf = core::plataforma;
namespace d3 = ui::equipo::direccion_v3;
using d3::texto;
using core::plataforma::Valor;
using ui::kit::q;

namespace {

// Builds a titled frame and hands its layout back through `capa`, so the caller adds its content
// below the two labels. The frame has no parent until it is placed in the body layout.
QFrame* bloque(const char* nombre, const QString& titulo, const QString& subtitulo, QVBoxLayout*& capa) {
    auto* f = new QFrame;
    f->setObjectName(nombre);
    capa = new QVBoxLayout(f);
    capa->setContentsMargins(9, 8, 9, 8);
    capa->setSpacing(5);
    auto* t = new QLabel(titulo);
    t->setObjectName("dirTitulo");
    auto* s = new QLabel(subtitulo);
    s->setObjectName("dirSubtitulo");
    capa->addWidget(t);
    capa->addWidget(s);
    return f;
}

// No selection and an item without data both mean no filter, so callers only have to compare with
// TODAS.
QString clave_filtro(const QComboBox* c) {
    const QString d = c->currentIndex() >= 0 ? c->currentData().toString() : QString();
    return d.isEmpty() ? QStringLiteral("TODAS") : d;
}

// Starts from the first score rather than from 0, so -3 and -1 give -1. An empty list gives 0.
double maximo_score(const std::vector<Fila>& ops) {
    double m = 0.0;
    for (std::size_t i = 0; i < ops.size(); ++i) m = i ? std::max(m, d3::score(ops[i])) : d3::score(ops[i]);
    return m;
}

// Takes the first text that is not empty, in order of preference; one made only of spaces counts
// as a text.
QString primero(std::initializer_list<QString> textos) {
    for (const auto& t : textos)
        if (!t.isEmpty()) return t;
    return {};
}

}  // namespace

// Takes ownership of the host and builds the three columns and the buttons. No data is painted
// here: the tables stay empty until cargar_desde_controlador or a change of filter.
PanelDireccionV2::PanelDireccionV2(std::unique_ptr<AnfitrionDireccionV2> c, QWidget* parent)
    : QWidget(parent), controlador(std::move(c)), dialogos(d3::DialogosDireccion::predeterminados()) {
    setStyleSheet(d3::estilo_direccion());
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(7, 5, 7, 5);
    raiz->setSpacing(7);
    raiz->addWidget(d3::banda_direccion());

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(9);
    raiz->addLayout(cuerpo, 1);
    QVBoxLayout* il = nullptr;
    auto* izq = bloque("dirCard", QStringLiteral("01 · SEÑALES DETECTADAS"),
                       QStringLiteral("Qué está ocurriendo en el equipo"), il);
    auto* ff = new QHBoxLayout;
    ff->setSpacing(5);
    ff->addWidget(new QLabel(QStringLiteral("TIPO DE ALERTA")));
    filtro_alerta = new QComboBox;
    ui::rueda_solo_con_foco(filtro_alerta);
    filtro_alerta->addItem(QStringLiteral("Todas las alertas"), QStringLiteral("TODAS"));
    // The first text is shown and the second is the key compared with d3::familia, so "Proteger"
    // selects the rows of family VIZAZIZO. _pintar_senales lists the same five keys, and a new
    // family has to be added in both places.
    const std::pair<const char*, const char*> familias[] = {{"Recuperar", "RECUPERAR"},
                                                            {"Crecer", "CRECER"},
                                                            {"Proteger", "VIZAZIZO"},
                                                            {"Anticipar", "ANTICIPAR"},
                                                            {"Priorizar", "PRIORIZAR"}};
    for (const auto& [t, k] : familias) filtro_alerta->addItem(QString::fromUtf8(t), QString::fromUtf8(k));
    // Connected after the items are added: the first addItem already changes the index, and
    // _actualizar_todo would then run before the tables exist.
    connect(filtro_alerta, &QComboBox::currentIndexChanged, this, [this] { _actualizar_todo(); });
    ff->addWidget(filtro_alerta, 1);
    il->addLayout(ff);
    tabla_alertas = d3::tabla_direccion(d3::columnas_senales(false));
    tabla_alertas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabla_alertas->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tabla_alertas->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    tabla_alertas->verticalHeader()->setVisible(false);
    tabla_alertas->verticalHeader()->setDefaultSectionSize(45);
    tabla_alertas->setAlternatingRowColors(true);
    tabla_alertas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla_alertas->setSelectionBehavior(QAbstractItemView::SelectRows);
    il->addWidget(tabla_alertas, 1);
    // The stretches 24, 47 and 29 add up to 100, so they read as shares of the width, with the
    // interventions in the widest column.
    cuerpo->addWidget(izq, 24);

    QVBoxLayout* cl = nullptr;
    auto* cen = bloque("dirCard", QStringLiteral("02 · INTERVENCIONES PARA REVISAR"),
                       QStringLiteral("Un cliente por fila · prioridad del motor y evidencia explicable"), cl);
    tabla_intervenciones = d3::tabla_direccion(d3::columnas_intervenciones(QStringLiteral("Motivo principal")));
    auto* cab = tabla_intervenciones->horizontalHeader();
    cab->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cab->setSectionResizeMode(1, QHeaderView::Interactive);
    // Column 1 starts at 170 pixels and the user can resize it; columns 2 to 4 share the space
    // left over.
    tabla_intervenciones->setColumnWidth(1, 170);
    for (int c = 2; c < 5; ++c) cab->setSectionResizeMode(c, QHeaderView::Stretch);
    cab->setSectionResizeMode(5, QHeaderView::ResizeToContents);
    // On a narrow window the three reading columns are narrower than their titles.
    ui::kit::titulos_en_dos_lineas(tabla_intervenciones);
    tabla_intervenciones->verticalHeader()->setVisible(false);
    tabla_intervenciones->verticalHeader()->setDefaultSectionSize(54);
    tabla_intervenciones->setAlternatingRowColors(true);
    tabla_intervenciones->setWordWrap(true);
    tabla_intervenciones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla_intervenciones->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, because the reading and the four buttons work on a single case.
    tabla_intervenciones->setSelectionMode(QAbstractItemView::SingleSelection);
    // A selection made by the user refreshes the reading through _detalle_actual.
    ui::kit::al_cambiar_seleccion(tabla_intervenciones, this, [this] { _detalle_actual(); });
    cl->addWidget(tabla_intervenciones, 1);
    cuerpo->addWidget(cen, 47);

    QVBoxLayout* dl = nullptr;
    auto* der = bloque("dirLectura", QStringLiteral("03 · LECTURA GERENCIAL"),
                       QStringLiteral("Qué pasa, por qué importa y qué decisión tomar"), dl);
    lectura = new QTextBrowser;
    // With both switches off, a click on a link neither starts a browser nor replaces the text
    // being read.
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
    cuerpo->addWidget(der, 29);

    auto* acciones = new QHBoxLayout;
    acciones->setSpacing(7);
    // The stretch comes before the buttons and pushes them to the right edge.
    acciones->addStretch();
    auto boton = [&](const char* t, const char* n) {
        auto* b = new QPushButton(QString::fromUtf8(t));
        b->setObjectName(n);
        acciones->addWidget(b);
        return b;
    };
    b_evidencia = boton("EXPLICAR DIAGNÓSTICO POR SKU", "dirSecundario");
    b_asignar = boton("ASIGNAR SEGUIMIENTO", "dirSecundario");
    b_hist = boton("VER HISTORIAL", "dirSecundario");
    b_abrir = boton("ABRIR OPORTUNIDAD", "dirPrimario");
    raiz->addLayout(acciones);
    connect(b_evidencia, &QPushButton::clicked, this, [this] { abrir_evidencia(); });
    connect(b_asignar, &QPushButton::clicked, this, [this] { asignar(); });
    connect(b_hist, &QPushButton::clicked, this, [this] { historial(); });
    connect(b_abrir, &QPushButton::clicked, this, [this] { abrir_oportunidad(); });
}

// Without a notice function set, the message is dropped; calling an empty std::function would
// throw.
void PanelDireccionV2::_aviso(QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
    if (dialogos.aviso) dialogos.aviso(this, icono, titulo, texto);
}

// Repaints from the lists the host holds now and does not ask it to reload them.
void PanelDireccionV2::cargar_desde_controlador() { _actualizar_todo(); }

// Each of the two paints reads the filter again, so a change of filter needs no argument here.
void PanelDireccionV2::_actualizar_todo() {
    _pintar_senales();
    _pintar_intervenciones();
}

// Copies the host's active opportunities. Without a host, or when it has no list, the result is
// empty and the tables are painted empty.
std::vector<Fila> PanelDireccionV2::_universo() const {
    std::vector<Fila> r;
    const auto* ops = controlador ? controlador->oportunidades() : nullptr;
    if (ops)
        for (const auto& o : *ops)
            if (d3::activa(o)) r.push_back(o);
    return r;
}

std::vector<Fila> PanelDireccionV2::_universo_filtrado() const {
    const QString fam = clave_filtro(filtro_alerta);
    std::vector<Fila> r;
    for (auto& o : _universo())
        if (fam == QStringLiteral("TODAS") || d3::familia(o) == fam) r.push_back(o);
    return r;
}

// A family without a colour of its own gets the neutral colour and a bullet, so it can still be
// drawn.
SenalDireccion PanelDireccionV2::_senal_familia(const QString& fam, std::vector<Fila> ops) {
    const auto* c = d3::color_de(fam);
    return {fam,
            fam,
            d3::motivo_familia(fam),
            std::move(ops),
            c ? QString::fromUtf8(c->color) : QString::fromLatin1(paleta::SENAL_OTRA),
            c ? QString::fromUtf8(c->icono) : QStringLiteral("•")};
}

// Groups the filtered opportunities by family, adds up to three groups for gaps in the follow-up,
// sorts them and keeps seven. One opportunity can count in its family and again in a gap, so the
// counts do not add up to the total.
void PanelDireccionV2::_pintar_senales() {
    const auto u = _universo_filtrado();
    std::vector<SenalDireccion> filas;
    for (const char* f : {"VIZAZIZO", "RECUPERAR", "CRECER", "ANTICIPAR", "PRIORIZAR"}) {
        const QString fam = QString::fromUtf8(f);
        std::vector<Fila> ops;
        for (const auto& o : u)
            if (d3::familia(o) == fam) ops.push_back(o);
        if (!ops.empty()) filas.push_back(_senal_familia(fam, std::move(ops)));
    }
    std::vector<Fila> sin_resp, sin_fecha, vencidas;
    // The host's date is preferred, so overdue cases are judged by the same day as the rest of its
    // data; the local date serves only without a host.
    const QString hoy = q(pf::texto_iso(controlador ? controlador->hoy() : pf::hoy_local()));
    // Each opportunity enters at most one gap. Without a responsible its date is not looked at, so
    // it is not reported a second time as undated or overdue.
    for (const auto& o : u) {
        if (texto(o.fila["responsable"]).isEmpty()) {
            sin_resp.push_back(o);
            continue;
        }
        const QString proxima = texto(o.fila["proxima_gestion"]);
        if (proxima.isEmpty()) sin_fecha.push_back(o);
        else if (proxima.left(10) < hoy) vencidas.push_back(o);
    }
    auto hueco = [&filas](const char* clave, const char* detalle, std::vector<Fila> ops) {
        // A gap without cases gets no row.
        if (ops.empty()) return;
        const QString k = QString::fromUtf8(clave);
        const auto* c = d3::color_de(k);
        filas.push_back({k, k, QString::fromUtf8(detalle), std::move(ops), QString::fromUtf8(c->color),
                         QString::fromUtf8(c->icono)});
    };
    hueco("SIN RESPONSABLE", "Oportunidades activas sin dueño", std::move(sin_resp));
    hueco("SIN PRÓXIMA FECHA", "Seguimiento abierto sin fecha", std::move(sin_fecha));
    hueco("GESTIÓN VENCIDA", "Compromiso comercial vencido", std::move(vencidas));
    // Orders by the best score in the group, then by its size: with 80 in both, five cases go
    // before two. Full ties keep the order in which the groups were added.
    std::stable_sort(filas.begin(), filas.end(), [](const SenalDireccion& a, const SenalDireccion& b) {
        const double sa = maximo_score(a.ops), sb = maximo_score(b.ops);
        return sa != sb ? sa > sb : a.ops.size() > b.ops.size();
    });
    // Five families and three gaps can make eight groups, so at most the last one is dropped.
    if (filas.size() > 7) filas.resize(7);
    // Kept in the same order as the table rows built from it.
    _senales_visibles = std::move(filas);
    std::vector<d3::FilaSenal> senales;
    for (const auto& s : _senales_visibles)
        senales.push_back(d3::fila_senal(s, static_cast<std::int64_t>(s.ops.size())));
    ui::kit::modelo_de(tabla_alertas)->rellenar_filas(std::move(senales), d3::columnas_senales(false));
}

// Without a filter the host's short list is used and only inactive cases are removed. With a
// family chosen the list is built here from the whole active set, since the short list may hold
// few cases of that family or none.
std::vector<Fila> PanelDireccionV2::_intervenciones_motor() const {
    const QString fam = clave_filtro(filtro_alerta);
    std::vector<Fila> r;
    if (fam == QStringLiteral("TODAS")) {
        // The team service's short list as it comes: at most five, one per client, in its order.
        if (const auto* top = controlador ? controlador->top5() : nullptr)
            for (const auto& o : *top)
                if (d3::activa(o)) r.push_back(o);
        return r;
    }
    std::vector<Fila> candidatos;
    for (auto& o : _universo())
        if (d3::familia(o) == fam) candidatos.push_back(o);
    auto ranking = [](const Fila& o) {
        const auto v = static_cast<std::int64_t>(d3::numero(o.fila["ranking_orbel"]));
        // A rank of 0 counts as unranked and goes after the ranked cases.
        return v == 0 ? std::int64_t{999999} : v;
    };
    // Higher score first, then higher reference, then lower rank, then lower id. Two cases with
    // score 80 and references 500 and 900 come out with 900 first, whatever their ranks.
    std::stable_sort(candidatos.begin(), candidatos.end(), [&](const Fila& a, const Fila& b) {
        if (d3::score(a) != d3::score(b)) return d3::score(a) > d3::score(b);
        if (d3::referencia(a) != d3::referencia(b)) return d3::referencia(a) > d3::referencia(b);
        if (ranking(a) != ranking(b)) return ranking(a) < ranking(b);
        return d3::numero(a.fila["oportunidad_id"]) < d3::numero(b.fila["oportunidad_id"]);
    });
    std::set<Valor> vistos;
    for (const auto& o : candidatos) {
        const Valor& id = o.fila["cliente_id_orbel"];
        // The client is identified by its id, or by its name when the id is null, zero or blank;
        // otherwise the cases without an id would merge into one client.
        const Valor clave = !core::plataforma::es_nulo(id) && d3::numero(id) != 0.0 && !texto(id).isEmpty()
                                ? id
                                : Valor{ui::kit::s(texto(o.fila["cliente"]))};
        // The list is already sorted, so the first case of a client is its best one: with scores
        // 90 and 70 for the same client only the 90 stays.
        if (!vistos.insert(clave).second) continue;
        r.push_back(o);
        // Stops at six clients, counted after the repeats are removed.
        if (r.size() == 6) break;
    }
    return r;
}

// Tries the executive title, then the detector, then the managerial reason. When these are empty
// the family's general reason is used.
QString PanelDireccionV2::_motivo(const Fila& op) const {
    const QString t =
        primero({d3::texto_ejecutivo(op, "titulo"), texto(op.fila["detector"]), texto(op.fila["motivo_gerencial_v3"])});
    return t.isEmpty() ? d3::motivo_familia(d3::familia(op)) : t;
}

// Prefers a written explanation and otherwise makes one from the numbers, so a score of 82 starts
// as "Score 82/100".
QString PanelDireccionV2::_por_que_importa(const Fila& op) const {
    const QString t = primero({d3::texto_ejecutivo(op, "alcance"), d3::texto_ejecutivo(op, "referencia"),
                               texto(op.fila["detalle_prioridad_v3"])});
    if (!t.isEmpty()) return t;
    return "Score " + q(pf::fijo(d3::score(op), 0)) + "/100 · referencia " + d3::dinero(d3::referencia(op)) + ".";
}

// Same scheme as _motivo, ending in a fixed piece of advice so that the column does not stay
// empty.
QString PanelDireccionV2::_accion(const Fila& op) const {
    const QString t = primero({d3::texto_ejecutivo(op, "accion"), texto(op.fila["accion_recomendada"]),
                               texto(op.fila["decision_gerencial_v3"])});
    return t.isEmpty() ? QStringLiteral("Revisar evidencia antes de asignar.") : t;
}

void PanelDireccionV2::_pintar_intervenciones() {
    // Replacing the vector invalidates pointers to its old rows, which is why the panel keeps the
    // current case as a copy in `_actual`.
    intervenciones = _intervenciones_motor();
    {
        // The table's signals are held while its rows change, and the reading is drawn once, after
        // the block.
        const QSignalBlocker b(tabla_intervenciones);
        tabla_intervenciones->clearSelection();
        std::vector<d3::FilaIntervencion> filas;
        for (int i = 0; i < static_cast<int>(intervenciones.size()); ++i) {
            const auto& op = intervenciones[static_cast<std::size_t>(i)];
            // The first field is the row's position in `intervenciones`, which ties a table row to
            // its case.
            filas.push_back({i, d3::familia(op), texto(op.fila["cliente"]), _motivo(op), _por_que_importa(op),
                             _accion(op), d3::score(op)});
        }
        ui::kit::modelo_de(tabla_intervenciones)
            ->rellenar_filas(std::move(filas), d3::columnas_intervenciones(QStringLiteral("Motivo principal")));
        if (!intervenciones.empty()) tabla_intervenciones->selectRow(0);
    }
    // Built after every paint: selecting a row that was already selected raises no signal.
    if (intervenciones.empty()) _mostrar_sin_seleccion();
    else _detalle_actual();
}

// Null when no case matches the selection. The result is for immediate use and must not be held
// across a repaint.
const Fila* PanelDireccionV2::_op_actual() const {
    return d3::intervencion_actual(tabla_intervenciones, intervenciones);
}

void PanelDireccionV2::_mostrar_sin_seleccion() {
    // Forgets the case as well as its text, so the buttons cannot act on one that is no longer
    // displayed.
    _actual.reset();
    lectura->setHtml(
        QStringLiteral("<p style=\"color:#7B7083;\">No hay intervenciones activas para el filtro seleccionado.</p>"));
}

// Draws the reading of the selected row, or the notice when there is none. The same
// _por_que_importa and _accion fill the table, so both show the same words.
void PanelDireccionV2::_detalle_actual() {
    const Fila* op = _op_actual();
    if (!op || op->fila.vacio()) {
        _mostrar_sin_seleccion();
        return;
    }
    // A copy, so the case survives the next replacement of `intervenciones`.
    _actual = *op;
    lectura->setHtml(d3::lectura_html(*op, _por_que_importa(*op), _accion(*op)));
}

// The case being read goes first and the table's selection is the fallback. With neither, the user
// is told and null comes back, so callers only need to stop.
const Fila* PanelDireccionV2::_seleccionada() {
    const Fila* op = _actual && !_actual->fila.vacio() ? &*_actual : _op_actual();
    if (!op || op->fila.vacio()) {
        _aviso(QMessageBox::Information, QStringLiteral("Selecciona una intervención"),
               QStringLiteral("Selecciona primero una intervención."));
        return nullptr;
    }
    return op;
}

void PanelDireccionV2::abrir_evidencia() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    // The pointer may refer to `_actual`, which a repaint during the host's call would replace;
    // the copy stays valid.
    const Fila copia = *op;
    controlador->explicar(copia);
}

void PanelDireccionV2::abrir_oportunidad() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    const Fila copia = *op;
    try {
        // False means that the host did not find the case under its current filters, which is a
        // plain notice; an exception is shown as an error.
        if (!controlador->abrir_oportunidad(copia))
            _aviso(QMessageBox::Information, QStringLiteral("No encontrada"),
                   QStringLiteral("La oportunidad no está visible con los filtros actuales."));
    } catch (const std::exception& e) {
        _aviso(QMessageBox::Critical, QStringLiteral("No se pudo abrir la oportunidad"), ui::kit::explicar_error(e));
    }
}

void PanelDireccionV2::asignar() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    // asignar_caso takes the case by value, so it outlives the reload that follows a successful
    // write. The lambda sends its messages through _aviso.
    d3::asignar_caso(this, *controlador, dialogos, *op,
                     [this](QMessageBox::Icon i, const QString& t, const QString& x) { _aviso(i, t, x); });
}

void PanelDireccionV2::historial() {
    const Fila* op = _seleccionada();
    if (!op || !controlador) return;
    // Only reads, so nothing is repainted afterwards; a failed query is shown in a box by
    // mostrar_historial.
    d3::mostrar_historial(*controlador, *op,
                          [this](QMessageBox::Icon i, const QString& t, const QString& x) { _aviso(i, t, x); });
}

}  // namespace ui::equipo::direccion_v2
