/*
 * Builds the opportunities panel of the team screen and the dialog that assigns a case or updates
 * its follow-up. The host's data becomes rows held by shared pointers in `filas`; the filters pick
 * `_filas_filtradas`, the first of these are painted through `_vista`, and the selected row
 * becomes `actual`, whose reading is drawn beside the table. The dialog gathers and checks entries
 * without storing them; the panel saves them through `servicios` and then edits the shared record,
 * so the list, the cards and the reading see the same change. The table model reads `_vista` by
 * row number, so that vector has to change inside the model's own update calls. Loading comes
 * first: the choosers are filled from the rows before the filters are read.
 */
#include "ui/equipo/oportunidades_integrado_base.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/recorte.hpp"

#include <QGridLayout>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/observacion_oportunidad.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/estados_caso.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "ui/evidencia/dialogo_explicacion.hpp"
#include "ui/kit/campo_fecha.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::oportunidades {

namespace pf = core::plataforma;
namespace ou = core::servicios::oportunidades_unificadas;
namespace vocabulario_casos = core::servicios::vocabulario_casos;
using core::plataforma::Valor;
using ui::kit::q;
using ui::kit::s;

namespace {

// The states a person may choose in the dialog: code and button label; the
// colours are the state's (`estados_caso::ESTADOS`).
struct EstadoDialogo {
    const char* codigo;
    const char* etiqueta;
};
// The order here is the order of the buttons in the dialog, two to a row. POR_ASIGNAR is absent
// because a person does not choose it: it stands for a case without a responsible and goes away
// when one is saved.
constexpr EstadoDialogo ESTADOS_DIALOGO[] = {
    {"PENDIENTE", "◷  Pendiente"}, {"EN_GESTION", "↻  En gestión"}, {"POSPUESTO", "▣  Pospuesta"},
    {"HECHO", "✓  Hecha"},         {"PERDIDO", "⚠  Perdida"},       {"SIN_FECHA_PROXIMA", "⊘  Sin fecha próxima"},
};

std::string t(const Valor& v) { return op::texto(v); }

// Plain text is forced because a `QLabel` otherwise guesses the format, and a client or signal
// holding markup would be drawn as rich text. The object name is what the style sheets select by,
// such as `asMicro` or `oppSub`; without a parent here, the label gets one from the layout it
// joins.
QLabel* etiqueta(const QString& texto, const char* nombre = nullptr, QWidget* padre = nullptr) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText);
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    return l;
}

// The commercial reading is assembled as HTML, so text taken from a record goes through here
// before it is joined; a client called "A < B" would otherwise break the page.
QString escapar(const std::string& texto) { return escapar_html(q(texto)); }

// Decides whether a case names one product. A missing id, the text "0" and a numeric zero all mean
// that it does not; the test on the double itself is there because its text need not be exactly
// "0".
bool producto_vacio(const Valor& v) {
    const std::string p = t(v);
    return p.empty() || p == "0" || (std::holds_alternative<double>(v) && std::get<double>(v) == 0.0);
}

}  // namespace

// A code that the label table does not know is shown as it is, so a new state still appears on
// screen instead of an empty cell.
QString etiqueta_estado(const std::string& codigo) {
    return q(core::servicios::etiquetas::etiqueta_estado_gestion(codigo).value_or(codigo));
}

// Returns background and text colour, in that order. The shared table of states is asked first,
// POR_ASIGNAR has a pair of its own, and an unknown code takes the neutral pair, so the caller
// gets two colours whatever the code.
std::pair<const char*, const char*> color_estado(const std::string& codigo) {
    if (const auto* e = core::servicios::estados_caso::estado(codigo)) return {e->fondo, e->texto};
    if (codigo == "POR_ASIGNAR") return {paleta::POR_ASIGNAR.fondo, paleta::POR_ASIGNAR.texto};
    return {COLOR_ESTADO_OTRO.fondo, COLOR_ESTADO_OTRO.texto};
}

// `detalle` shows this when no row is selected, for instance when the filters leave the table
// empty.
QString lectura_vacia() {
    return QStringLiteral(
        "<p style=\"color:#7D7286;\">Selecciona una oportunidad para revisar quién la atiende y qué sigue.</p>");
}

// Writes the whole reading as one HTML string, using tables and inline styles that Qt's rich text
// understands. The observation and the follow-up summary are read by the caller; `hoy` is an ISO
// date, and the state and the next step are both worked out from that same day, so the two parts
// of the page agree.
QString lectura_comercial(const op::Fila& fila, const std::string& observacion,
                          const op::ResumenSeguimiento& seguimiento, const std::string& hoy) {
    const Registro& r = fila.fila;
    // The state shown is worked out from the record and the day, not copied from its `estado`
    // field: the same stored case can read differently once its date has gone by.
    const std::string estado = op::estado_visible(r, hoy);
    const std::string quien = t(r["responsable"]);
    // The placeholder is filled with fixed headings only. Record text is joined with `+` instead
    // of `arg`, so a "%1" inside a client name or a comment stays ordinary text.
    const QString titulo = QStringLiteral("<p style=\"font-weight:800;color:#684292;\">%1</p>");
    const QString sangria = QStringLiteral("\n        ");
    QString h = QStringLiteral("<html><body style=\"font-family:%1;color:#2D2137;font-size:12px;line-height:1.35;\">")
                    .arg(QString::fromUtf8(ui::FAMILIA_FUENTE));
    h += sangria + QStringLiteral("<div style=\"font-size:18px;font-weight:800;\">") + escapar(t(r["cliente"])) +
         QStringLiteral("</div>");
    h += sangria + QStringLiteral("<div style=\"color:#776A83;margin-bottom:10px;\">Familia: ") +
         escapar(t(r["familia"])) + QStringLiteral(" · Score ") + q(pf::fijo(op::numero(r["score"]), 0)) +
         QStringLiteral("/100</div>");
    h += sangria + titulo.arg(QStringLiteral("Qué detectó DORVA")) + QStringLiteral("<p>") + escapar(observacion) +
         QStringLiteral("</p>");
    h += sangria + titulo.arg(QStringLiteral("Por qué importa")) + QStringLiteral("<p>") +
         escapar(op::por_que_importa(fila)) + QStringLiteral("</p>");
    // Takes its value ready for HTML: it does not escape, so the calls below do it themselves.
    auto celda = [](const QString& etiqueta, const QString& valor) {
        return QStringLiteral("<td><b>") + etiqueta + QStringLiteral("</b><br>") + valor + QStringLiteral("</td>");
    };
    // An empty responsible is written as "Por asignar" here, the same words that the table uses
    // for it.
    h += sangria + QStringLiteral("<table width=\"100%\" cellspacing=\"5\"><tr>") +
         celda(QStringLiteral("Responsable"), escapar(quien.empty() ? std::string("Por asignar") : quien)) +
         celda(QStringLiteral("Estado actual"), escapar_html(etiqueta_estado(estado))) +
         celda(QStringLiteral("Próxima gestión"), escapar(op::fecha_visible(r["proxima_gestion"]))) +
         QStringLiteral("</tr></table>");
    h += sangria + titulo.arg(QStringLiteral("Situación actual"));
    h += sangria + QStringLiteral("<div style=\"background:#F7F3FB;padding:9px;border-radius:7px;\">") +
         escapar(seguimiento.situacion) + QStringLiteral("</div>");
    h += sangria + QStringLiteral("<div style=\"color:#776A83;margin-top:5px;\">") +
         q(std::to_string(seguimiento.movimientos) + " " +
           pf::segun_cantidad(seguimiento.movimientos, "movimiento registrado", "movimientos registrados")) +
         QStringLiteral(" · Último movimiento: ") + escapar(seguimiento.fecha) + QStringLiteral("</div>");
    h += sangria + titulo.arg(QStringLiteral("Qué sigue")) +
         QStringLiteral("<div style=\"background:#F3ECFA;padding:9px;border-radius:7px;\">") +
         escapar(op::que_sigue(r, hoy)) + QStringLiteral("</div>");
    h += sangria + QStringLiteral("</body></html>");
    return h;
}

// One code has a name of its own, "Proteger"; any other is put in title case. "EN_RIESGO" becomes
// "En_Riesgo": the underscore is kept and opens a new run, so the R after it stays upper case.
QString titulo_familia(const std::string& codigo) {
    if (codigo == "VIZAZIZO") return QStringLiteral("Proteger");
    // First letter of each run of letters upper case, the rest lower case.
    QString salida;
    bool inicio = true;
    for (const QChar c : q(codigo)) {
        if (c.isLetter()) {
            salida += inicio ? c.toUpper() : c.toLower();
            inicio = false;
        } else {
            // Any character that is not a letter starts a new run, digits included, so "a1b" gives
            // "A1B".
            salida += c;
            inicio = true;
        }
    }
    return salida;
}

// Joins the panel to the real services. The functions can be replaced one by one, and the panel
// tests most of them before use; `guardar`, `retirar` and `historial` are called without such a
// test, so a set built by hand has to fill those three.
ServiciosPanel ServiciosPanel::predeterminados() {
    ServiciosPanel sp;
    sp.archivados = [] { return op::ids_archivados_reactivacion(); };
    sp.hoy = [] { return pf::hoy_local(); };
    sp.guardar = [](std::int64_t empresa, std::int64_t oid, const std::string& responsable, const std::string& estado,
                    const std::string& comentario, const std::optional<std::string>& fecha) {
        return ou::guardar_asignacion_y_estado(empresa, oid, responsable, estado, comentario, fecha);
    };
    sp.retirar = [](std::int64_t empresa, std::int64_t oid) { ou::retirar_responsable(empresa, oid); };
    sp.guardar_condicion = [](std::int64_t empresa, const Registro& oportunidad, const std::string& motivo,
                              const std::optional<std::string>& fecha_fin, const std::string& usuario) {
        // A condition without an end date is passed on as an empty `Valor`, not as an empty text,
        // which keeps "no end" apart from a date that is blank.
        core::servicios::condiciones_comerciales::guardar_condicion(
            Valor{empresa}, oportunidad, Valor{motivo}, fecha_fin ? Valor{*fecha_fin} : Valor{}, Valor{usuario});
    };
    sp.elegible_condicion = [](const Registro& oportunidad) {
        return core::servicios::condiciones_comerciales::elegible_para_condicion(oportunidad);
    };
    sp.historial = [](std::int64_t empresa, const Registro& oportunidad) {
        return op::texto_historial(empresa, oportunidad);
    };
    sp.resumen = [](std::int64_t oid) { return op::resumen_seguimiento(oid); };
    sp.observacion = [](const op::Fila& f) { return core::servicios::observacion_oportunidad::observacion_clave(f); };
    // `exec` runs the explanation as a modal dialog, so this call returns when the user closes it
    // and the dialog can live on the stack.
    sp.evidencia = [](std::int64_t oid, QWidget* padre) {
        ui::evidencia::DialogoExplicacion d(oid, padre);
        d.exec();
    };
    return sp;
}

// ---- Assign and manage dialog ---------------------------------------------------------

DialogoAsignarOportunidad::DialogoAsignarOportunidad(const op::Fila& oportunidad,
                                                     const std::vector<std::string>& nombres, QWidget* parent,
                                                     const QString& titulo, bool condicion_elegible,
                                                     const QString& observacion, mi_equipo::DialogosEquipo dialogos,
                                                     std::function<void()> evidencia)
    : QDialog(parent), op_(oportunidad), _condicion_elegible(condicion_elegible), dialogos_(std::move(dialogos)) {
    // The sections are built from top to bottom, and some of their signals can reach the update
    // methods before the later sections exist. Those methods therefore return at once until
    // `_completo` is set, at the end of this constructor. The signals that need widgets of more
    // than one section are connected after all of them are built.
    setWindowTitle(titulo);
    resize(830, 650);
    setMinimumWidth(760);
    _construir_estilo();

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(18, 16, 18, 16);
    raiz->setSpacing(10);
    raiz->addWidget(etiqueta(titulo, "asTitulo"));
    // Everything between the title and the buttons scrolls: with a condition
    // open the form is taller than a small screen, and the buttons stay in view.
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("asPagina"));
    auto* lp = new QVBoxLayout(pagina);
    lp->setContentsMargins(0, 0, 4, 0);
    lp->setSpacing(10);
    auto* desplazable = new QScrollArea;
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->setWidget(pagina);
    // The scroll area takes the spare height; the title above it and the buttons below keep their
    // natural size.
    raiz->addWidget(desplazable, 1);
    auto* ayuda = etiqueta(QStringLiteral("Define quién la atenderá y en qué estado quedará. “Por asignar” es "
                                          "automático mientras no exista responsable."),
                           "asMicro");
    ayuda->setWordWrap(true);
    lp->addWidget(ayuda);

    lp->addWidget(_construir_tarjeta(observacion));

    // Today is read once and handed to both date sections, so the two proposed dates start from
    // the same day even if the dialog is built around midnight.
    const QDate hoy = ui::kit::hoy_qt();
    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(12);
    cuerpo->addWidget(_construir_responsable(nombres), 4);
    cuerpo->addWidget(_construir_estado(hoy), 5);
    lp->addLayout(cuerpo, 1);

    _construir_cierre(lp, hoy);

    auto* fila_botones = new QHBoxLayout;
    b_evidencia = new QPushButton(QStringLiteral("ABRIR EVIDENCIA"));
    b_evidencia->setObjectName(QStringLiteral("asSecondary"));
    auto* b_cancelar = new QPushButton(QStringLiteral("CANCELAR"));
    b_cancelar->setObjectName(QStringLiteral("asSecondary"));
    b_guardar = new QPushButton(QStringLiteral("GUARDAR ASIGNACIÓN"));
    b_guardar->setObjectName(QStringLiteral("asPrimary"));
    fila_botones->addWidget(b_evidencia);
    fila_botones->addStretch(1);
    fila_botones->addWidget(b_cancelar);
    fila_botones->addWidget(b_guardar);
    raiz->addLayout(fila_botones);

    connect(guardar_condicion, &QCheckBox::toggled, this, [this] { _actualizar_condicion(); });
    connect(condicion_temporal, &QCheckBox::toggled, this, [this] { _actualizar_condicion(); });
    connect(fecha, &QDateEdit::dateChanged, this, [this] { _actualizar_resumen(); });
    connect(b_guardar, &QPushButton::clicked, this, [this] { _aceptar_validado(); });
    connect(b_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The callback runs with this dialog still open, so the user can look at the evidence and come
    // back to what was typed. With no callback the button does nothing.
    connect(b_evidencia, &QPushButton::clicked, this, [evidencia = std::move(evidencia)] {
        if (evidencia) evidencia();
    });
    // From here on the update methods act. They read widgets of several sections, such as
    // `guardar_condicion` and `b_guardar`, and would have met null pointers earlier. The two calls
    // that follow then set what is enabled, what is visible and the first summary line from the
    // initial state.
    _completo = true;
    _estado_cambio();
    _actualizar_resumen();
}

// Looks are tied to object names, so a widget renamed in code loses its style without any error.
// The disabled variants matter because the save button, the date and the condition box are
// switched on and off as the form changes; plain colours would make them look usable.
void DialogoAsignarOportunidad::_construir_estilo() {
    setStyleSheet(QStringLiteral(
        "QDialog{background:#FBFAFD;}"
        "QScrollArea,QWidget#asPagina{background:#FBFAFD;}"
        "QFrame#asCard{background:#FFFFFF;border:1px solid #E7DDF0;border-radius:10px;}"
        "QLabel#asTitulo{font-size:21px;font-weight:800;color:#241630;}"
        "QLabel#asMicro{font-size:10px;color:#7B6D88;}"
        "QLabel#asSec{font-size:13px;font-weight:800;color:#33213E;}"
        "QComboBox,QDateEdit,QTextEdit{background:#FFFFFF;border:1px solid #DED2E8;border-radius:7px;padding:7px;}"
        "QPushButton#asPrimary{background:#7B48B8;color:white;border:none;border-radius:7px;padding:10px "
        "16px;font-weight:800;}"
        "QPushButton#asSecondary{background:#FFFFFF;color:#5D3D81;border:1px solid #DCCDE9;border-radius:7px;"
        "padding:9px 14px;font-weight:700;}"
        "QComboBox:disabled,QDateEdit:disabled,QTextEdit:disabled{background:#F3F0F6;color:#A89DB3;"
        "border-color:#E9E2EF;}"
        "QPushButton#asPrimary:disabled{background:#C9B6E0;color:#F6F2FA;}"
        "QPushButton#asSecondary:disabled{background:#F7F5F9;color:#B2A7BD;border-color:#EAE3F0;}"));
}

// The case: client, family, score and the signal detected.
QFrame* DialogoAsignarOportunidad::_construir_tarjeta(const QString& observacion) {
    const Registro& r = op_.fila;
    // The frame starts without a parent; the layout that takes it in gives it one, and with it an
    // owner.
    auto* tarjeta = new QFrame;
    tarjeta->setObjectName(QStringLiteral("asCard"));
    auto* lt = new QHBoxLayout(tarjeta);
    lt->setContentsMargins(12, 10, 12, 10);
    lt->setSpacing(12);
    auto* izq = new QVBoxLayout;
    izq->addWidget(etiqueta(QStringLiteral("Cliente")));
    const std::string cliente = t(r["cliente"]);
    auto* l_cliente = etiqueta(cliente.empty() ? QStringLiteral("Sin cliente") : q(cliente));
    l_cliente->setStyleSheet(QStringLiteral("font-size:16px;font-weight:800;color:#241630;border:none;"));
    izq->addWidget(l_cliente);
    const std::string fam = t(r["familia"]);
    izq->addWidget(etiqueta(QStringLiteral("Familia: ") + (fam.empty() ? QStringLiteral("—") : q(fam))));
    lt->addLayout(izq, 2);
    auto* score = etiqueta(QStringLiteral("SCORE\n") + q(pf::fijo(op::numero(r["score"]), 0)));
    score->setAlignment(Qt::AlignCenter);
    score->setStyleSheet(QStringLiteral(
        "background:#E4F4E8;color:#1F734A;font-weight:800;font-size:15px;border-radius:8px;padding:8px;"));
    lt->addWidget(score);
    auto* der = new QVBoxLayout;
    der->addWidget(etiqueta(QStringLiteral("Señal detectada")));
    auto* senal = etiqueta(observacion);
    senal->setWordWrap(true);
    senal->setStyleSheet(QStringLiteral("font-weight:700;color:#34263F;border:none;"));
    der->addWidget(senal);
    lt->addLayout(der, 2);
    return tarjeta;
}

// 1 · who will attend the case.
QFrame* DialogoAsignarOportunidad::_construir_responsable(const std::vector<std::string>& nombres) {
    // Prepares the list of names, selects the current responsible and hands the chooser to
    // `EleccionVendedor`, which decides whether the text in it stands for a person who can be
    // assigned.
    const Registro& r = op_.fila;
    auto* c1 = new QFrame;
    c1->setObjectName(QStringLiteral("asCard"));
    auto* l1 = new QVBoxLayout(c1);
    l1->setContentsMargins(12, 12, 12, 12);
    l1->setSpacing(7);
    l1->addWidget(etiqueta(QStringLiteral("1 · Responsable que atenderá"), "asSec"));
    auto* m1 = etiqueta(QStringLiteral("Selecciona el usuario que dará seguimiento a esta oportunidad."), "asMicro");
    m1->setWordWrap(true);
    l1->addWidget(m1);
    responsable = new QComboBox;
    responsable->setEditable(true);
    {
        std::vector<std::string> lista;
        for (const auto& n : nombres) {
            // Names are trimmed before they are compared, so "Ana", "Ana " and a blank entry leave
            // a single "Ana". Case is respected: "ANA" and "Ana" remain two entries.
            const std::string v = pf::recortar(n);
            if (!v.empty() && std::find(lista.begin(), lista.end(), v) == lista.end()) lista.push_back(v);
        }
        std::sort(lista.begin(), lista.end(),
                  [](const std::string& a, const std::string& b) { return pf::a_codigos(a) < pf::a_codigos(b); });
        for (const auto& n : lista) responsable->addItem(q(n));
        const std::string actual = t(r["responsable"]);
        if (!actual.empty()) {
            // A responsible who is not among the names is added at the end and selected, so
            // opening the dialog does not change the owner by itself. With three names in the list
            // and an unlisted owner, the new entry takes index 3, which is `count() - 1`.
            int i = responsable->findText(q(actual), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i < 0) {
                responsable->addItem(q(actual));
                i = responsable->count() - 1;
            }
            responsable->setCurrentIndex(i);
        } else {
            // Nobody is proposed: a hasty Enter must not assign the case to the first name.
            responsable->setCurrentIndex(-1);
            responsable->setEditText(QString());
        }
    }
    l1->addWidget(responsable);
    confirmar_nuevo = new QCheckBox;
    l1->addWidget(confirmar_nuevo);
    // The combo box and the tick box work as a pair: `elegido()` stays empty for a typed name that
    // is neither in the team nor confirmed as a new seller. Its callback refreshes the summary,
    // and through it the save button. The helper is made after the current responsible has been
    // selected.
    eleccion = new mi_equipo::EleccionVendedor(responsable, confirmar_nuevo, [this] { _actualizar_resumen(); });
    auto* m2 = etiqueta(QStringLiteral("La oportunidad quedará bajo seguimiento de este responsable."), "asMicro");
    m2->setWordWrap(true);
    l1->addWidget(m2);
    l1->addStretch(1);
    return c1;
}

// 2 · the state buttons and 3 · the next date.
QFrame* DialogoAsignarOportunidad::_construir_estado(const QDate& hoy) {
    const Registro& r = op_.fila;
    auto* c2 = new QFrame;
    c2->setObjectName(QStringLiteral("asCard"));
    auto* l2 = new QVBoxLayout(c2);
    l2->setContentsMargins(12, 12, 12, 12);
    l2->setSpacing(7);
    l2->addWidget(etiqueta(QStringLiteral("2 · Estado de la gestión"), "asSec"));
    auto* m3 = etiqueta(
        QStringLiteral("“Por asignar” no se elige: desaparece automáticamente al guardar un responsable."), "asMicro");
    m3->setWordWrap(true);
    l2->addWidget(m3);
    auto* rejilla = new QGridLayout;
    rejilla->setSpacing(7);
    // Exclusive, so checking one state unchecks the previous one and `estado` finds a single
    // answer.
    grupo = new QButtonGroup(this);
    grupo->setExclusive(true);
    // The stored state is upper-cased and looked up among the buttons. One that has no button,
    // such as an empty state, becomes PENDIENTE, so the dialog opens with one button checked.
    std::string inicial = pf::mayusculas(t(r["estado"]));
    if (std::none_of(std::begin(ESTADOS_DIALOGO), std::end(ESTADOS_DIALOGO),
                     [&](const EstadoDialogo& e) { return inicial == e.codigo; }))
        inicial = "PENDIENTE";
    int i = 0;
    for (const auto& e : ESTADOS_DIALOGO) {
        auto* b = new QPushButton(QString::fromUtf8(e.etiqueta));
        b->setCheckable(true);
        b->setMinimumHeight(48);
        const auto [fondo_estado, color_texto] = color_estado(e.codigo);
        const QString fondo = QString::fromLatin1(fondo_estado), color = QString::fromLatin1(color_texto);
        b->setStyleSheet(QStringLiteral("QPushButton{background:") + fondo + QStringLiteral(";color:") + color +
                         QStringLiteral(";border:1px solid ") + color +
                         QStringLiteral("55;border-radius:8px;font-weight:700;}\n            "
                                        "QPushButton:checked{border:2px solid ") +
                         color + QStringLiteral(";background:") + fondo + QStringLiteral(";}"));
        grupo->addButton(b);
        botones.emplace_back(e.codigo, b);
        // Fills the grid row by row: HECHO, at index 3, goes to row 3 / 2 = 1 and column 3 % 2 =
        // 1.
        rejilla->addWidget(b, i / 2, i % 2);
        // Checked before the signal is connected, so the initial state does not count as a change.
        // Afterwards one choice toggles two buttons, the old one off and the new one on, and
        // `_estado_cambio` runs for both; it works from the current state alone, so the second run
        // gives the same result.
        if (inicial == e.codigo) b->setChecked(true);
        connect(b, &QPushButton::toggled, this, [this] { _estado_cambio(); });
        ++i;
    }
    l2->addLayout(rejilla);
    l2->addWidget(etiqueta(QStringLiteral("3 · Próxima gestión"), "asSec"));
    ayuda_fecha =
        etiqueta(QStringLiteral("La fecha se solicita únicamente cuando la oportunidad queda pospuesta."), "asMicro");
    ayuda_fecha->setWordWrap(true);
    l2->addWidget(ayuda_fecha);
    // Read as typed; a past date is refused on saving.
    fecha = new ui::kit::CampoFecha(hoy.addDays(1));
    {
        // Only the first ten characters count as the date: "2031-05-09 08:30" is read as
        // "2031-05-09". An empty or unreadable value leaves tomorrow, the field's starting date. A
        // stored date that has passed is still shown here, and is refused on saving if the case is
        // postponed.
        std::string prox = t(r["proxima_gestion"]);
        if (prox.size() > 10) prox.resize(10);
        const QDate d = QDate::fromString(q(prox), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) fecha->setDate(d);
    }
    l2->addWidget(fecha);
    return c2;
}

// 4 · the opening comment, the summary line and the known-condition fields.
void DialogoAsignarOportunidad::_construir_cierre(QVBoxLayout* lp, const QDate& hoy) {
    // The condition fields are created for any case, even one that cannot carry a condition, and
    // are merely hidden. The methods that read them later therefore need no null checks;
    // `_actualizar_condicion` decides when they appear.
    const Registro& r = op_.fila;
    lp->addWidget(etiqueta(QStringLiteral("4 · Comentario de arranque"), "asSec"));
    comentario = new QTextEdit;
    // Pasted formatting is dropped, since the comment is read back as plain text.
    comentario->setAcceptRichText(false);
    comentario->setMaximumHeight(82);
    comentario->setPlaceholderText(
        QStringLiteral("Ejemplo: revisar caída en productos clave y confirmar el siguiente paso con el cliente."));
    lp->addWidget(comentario);
    resumen_guardar = etiqueta(QString());
    resumen_guardar->setWordWrap(true);
    resumen_guardar->setStyleSheet(
        QStringLiteral("background:#F3ECFA;color:#553B74;border:1px solid #E4D7F0;border-radius:8px;padding:8px;"));
    lp->addWidget(resumen_guardar);

    guardar_condicion =
        new QCheckBox(QStringLiteral("Guardar como condición comercial conocida para futuras detecciones"));
    guardar_condicion->setToolTip(
        QStringLiteral("Disponible al cerrar como HECHA. No modifica venta, costo ni margen."));
    // Two gates act on this box: whether the case may carry a condition decides here if it is
    // visible, and `_estado_cambio` decides if it is enabled, which needs the state HECHO.
    guardar_condicion->setVisible(_condicion_elegible);
    lp->addWidget(guardar_condicion);
    // The words follow the record's product. With `producto_id_orbel` missing or 0 the user is
    // told that the condition will cover this signal for the client, otherwise for the product.
    // The text is fixed at building time because the case does not change while the dialog is
    // open.
    condicion_alcance = etiqueta(
        producto_vacio(r["producto_id_orbel"])
            ? QStringLiteral("Alcance futuro: esta señal para el cliente (la oportunidad no guarda un producto único).")
            : QStringLiteral("Alcance futuro: esta señal para el producto de la oportunidad."),
        "asMicro");
    condicion_alcance->setWordWrap(true);
    condicion_alcance->hide();
    lp->addWidget(condicion_alcance);
    motivo_condicion = new QTextEdit;
    motivo_condicion->setAcceptRichText(false);
    motivo_condicion->setMaximumHeight(72);
    motivo_condicion->setPlaceholderText(QStringLiteral(
        "Ejemplo: precio especial autorizado; el proveedor compensa posteriormente mediante nota de crédito."));
    motivo_condicion->hide();
    lp->addWidget(motivo_condicion);
    condicion_temporal = new QCheckBox(QStringLiteral("Esta condición tiene fecha de término"));
    condicion_temporal->hide();
    lp->addWidget(condicion_temporal);
    // Proposes the same day of the next month; Qt moves to the last day when that month is
    // shorter, so 31 January proposes the end of February.
    fecha_fin_condicion = new ui::kit::CampoFecha(hoy.addMonths(1));
    fecha_fin_condicion->hide();
    lp->addWidget(fecha_fin_condicion);
}

// Reads the answer from the buttons themselves, so there is no second copy of the state to keep in
// step. PENDIENTE is the reply when none is checked.
std::string DialogoAsignarOportunidad::estado() const {
    for (const auto& [codigo, b] : botones)
        if (b->isChecked()) return codigo;
    return "PENDIENTE";
}

// Applies the rules that tie the form to the state: the date is open for POSPUESTO alone, and the
// condition box for HECHO alone on a case that may carry one. Leaving HECHO also removes the tick,
// so a condition chosen earlier is not saved with another state. The typed reason is kept in its
// hidden field and is there again if the user returns.
void DialogoAsignarOportunidad::_estado_cambio() {
    if (!_completo) return;
    const std::string st = estado();
    fecha->setEnabled(st == "POSPUESTO");
    guardar_condicion->setEnabled(_condicion_elegible && st == "HECHO");
    if (st != "HECHO" && guardar_condicion->isChecked()) {
        // The signal is held back because the two calls below refresh the condition fields and the
        // summary anyway.
        const QSignalBlocker bloqueo(guardar_condicion);
        guardar_condicion->setChecked(false);
    }
    _actualizar_condicion();
    _actualizar_resumen();
}

// Shows the condition fields in two steps: the scope, the reason and the term box need an active
// condition, and the end date needs the term box ticked as well. That box keeps its tick while
// hidden, which is why its own state is not enough to show the date.
void DialogoAsignarOportunidad::_actualizar_condicion() {
    if (!_completo) return;
    const bool activa = _condicion_elegible && estado() == "HECHO" && guardar_condicion->isChecked();
    condicion_alcance->setVisible(activa);
    motivo_condicion->setVisible(activa);
    condicion_temporal->setVisible(activa);
    fecha_fin_condicion->setVisible(activa && condicion_temporal->isChecked());
}

// Rewrites the summary from the widgets on every change, and opens the save button once there is a
// valid responsible. A typed name that is not yet confirmed reads "Sin responsable" here, because
// `elegido()` and not the visible text is used. The date is shown for POSPUESTO alone, as in the
// data that `datos` returns.
void DialogoAsignarOportunidad::_actualizar_resumen() {
    if (!_completo) return;
    const std::string quien = s(eleccion->elegido().value_or(QString()));
    const std::string st = estado();
    b_guardar->setEnabled(!quien.empty());
    resumen_guardar->setText(
        QStringLiteral("RESUMEN · Responsable: ") + (quien.empty() ? QStringLiteral("Sin responsable") : q(quien)) +
        QStringLiteral("  ·  Estado: ") + etiqueta_estado(st) + QStringLiteral("  ·  Próxima gestión: ") +
        (st == "POSPUESTO" ? fecha->date().toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("No aplica")));
}

// Goes through the checks in order and stops at the first that fails: one notice, and the dialog
// stays open with its entries. `accept` is reached when none has failed, so the caller can take
// the data without checking it again.
void DialogoAsignarOportunidad::_aceptar_validado() {
    auto avisar = [this](const char* titulo, const QString& texto) {
        if (dialogos_.aviso) dialogos_.aviso(this, QMessageBox::Warning, QString::fromUtf8(titulo), texto);
    };
    // Two readings of the same box: `escrito` is the text as typed, `quien` the person it stands
    // for. An unlisted, unconfirmed "Lopez" gives "Lopez" and an empty `quien`, which lets the
    // notices tell a blank box from an unknown seller.
    const std::string escrito = pf::recortar(s(responsable->currentText()));
    const std::string quien = s(eleccion->elegido().value_or(QString()));
    const std::string st = estado();
    if (escrito.empty())
        return avisar("Responsable requerido", QStringLiteral("Selecciona quién atenderá esta oportunidad."));
    // A date the field cannot store as shown (a year typed wrong) is refused before any other check.
    if (st == "POSPUESTO")
        if (const auto rechazo = fecha->rechazo()) return avisar("Fecha inválida", *rechazo);
    // Today is accepted, since the comparison is strict; yesterday is refused. Dates in the
    // disabled field of another state are not looked at.
    if (st == "POSPUESTO" && fecha->date() < ui::kit::hoy_qt())
        return avisar("Fecha inválida", QStringLiteral("La próxima gestión no puede quedar en el pasado."));
    const bool condicion = _condicion_elegible && guardar_condicion->isChecked();
    if (condicion && st != "HECHO")
        return avisar(
            "Condición comercial",
            QStringLiteral("Para guardar una condición conocida, confirma primero la oportunidad como HECHA."));
    // The reason is trimmed first, so blanks or line breaks alone do not count as one.
    if (condicion && pf::recortar(s(motivo_condicion->toPlainText())).empty())
        return avisar("Motivo requerido",
                      QStringLiteral("Describe brevemente por qué esta condición comercial es válida."));
    if (condicion && condicion_temporal->isChecked())
        if (const auto rechazo = fecha_fin_condicion->rechazo()) return avisar("Fecha inválida", *rechazo);
    // The condition may end today; an earlier day is refused. As with the next date, the field's
    // own refusal comes first, so this comparison works on a date the field accepts.
    if (condicion && condicion_temporal->isChecked() && fecha_fin_condicion->date() < ui::kit::hoy_qt())
        return avisar("Fecha inválida", QStringLiteral("La condición no puede terminar en el pasado."));
    // The service's own refusals, checked here so that the typed entries stay.
    if (const auto rechazo = ou::rechazo_de_entradas(escrito, s(comentario->toPlainText())))
        return avisar("No se pudo guardar", q(*rechazo));
    if (quien.empty())
        return avisar("Vendedor nuevo", QStringLiteral("«") + q(escrito) +
                                            QStringLiteral("» no es un vendedor del equipo. Elige uno de la lista "
                                                           "o confirma que se cree como vendedor nuevo."));
    accept();
}

// Read by the panel after the dialog has been accepted, while the dialog object is still alive.
// The next date is filled for POSPUESTO alone; with any other state it stays empty, whatever the
// disabled field still shows. It is written as ISO text, unlike the day-first form of the summary.
DialogoAsignarOportunidad::Datos DialogoAsignarOportunidad::datos() const {
    Datos d;
    d.responsable = s(eleccion->elegido().value_or(QString()));
    d.estado = estado();
    d.comentario = pf::recortar(s(comentario->toPlainText()));
    if (d.estado == "POSPUESTO") d.fecha = s(fecha->date().toString(QStringLiteral("yyyy-MM-dd")));
    return d;
}

// Gives a condition only when the case may carry one, the box is ticked and the state is HECHO;
// otherwise the caller gets nothing and saves none. `fecha_fin` stays unset when the term box is
// not ticked, which means a condition without an end.
std::optional<DialogoAsignarOportunidad::Condicion> DialogoAsignarOportunidad::condicion_datos() const {
    if (!_condicion_elegible || !guardar_condicion->isChecked() || estado() != "HECHO") return std::nullopt;
    Condicion c;
    c.motivo = pf::recortar(s(motivo_condicion->toPlainText()));
    if (condicion_temporal->isChecked())
        c.fecha_fin = s(fecha_fin_condicion->date().toString(QStringLiteral("yyyy-MM-dd")));
    return c;
}

// ---- Cards ----------------------------------------------------------------------------

TarjetaEstado::TarjetaEstado(const QString& titulo, const QString& nota, const QString& simbolo, const QString& color) {
    setObjectName(QStringLiteral("oppKpi"));
    setFixedHeight(66);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(12, 6, 12, 6);
    l->setSpacing(6);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    auto* t1 = etiqueta(q(pf::mayusculas(s(titulo))));
    t1->setStyleSheet(QStringLiteral("color:") + color +
                      QStringLiteral(";font-weight:800;font-size:10px;border:none;"));
    // The dash stays until the panel's first count. The panel keeps a pointer to this label and
    // writes the numbers straight into it.
    valor = etiqueta(QStringLiteral("—"));
    valor->setStyleSheet(QStringLiteral("color:#20152E;font-size:19px;font-weight:800;border:none;"));
    auto* t3 = etiqueta(nota);
    t3->setStyleSheet(QStringLiteral("color:#7A6D86;font-size:9px;border:none;"));
    col->addWidget(t1);
    col->addWidget(valor);
    col->addWidget(t3);
    l->addLayout(col, 1);
    auto* sim = etiqueta(simbolo);
    sim->setAlignment(Qt::AlignCenter);
    sim->setFixedSize(20, 20);
    sim->setStyleSheet(QStringLiteral("color:") + color +
                       QStringLiteral(";font-size:14px;font-weight:800;border:none;background:transparent;"));
    l->addWidget(sim);
}

TarjetaResponsableResumen::TarjetaResponsableResumen(const std::string& nombre, const std::vector<FilaPtr>& filas,
                                                     QWidget* parent)
    : QFrame(parent) {
    // Summarises the rows of one responsible. The counts are fixed when the card is built; the
    // panel does not update a card but replaces it after a load or a save.
    setObjectName(QStringLiteral("oppRespCard"));
    setFixedSize(220, 54);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(7, 2, 7, 2);
    l->setSpacing(0);
    auto* n = etiqueta(q(pf::mayusculas(nombre)));
    n->setWordWrap(true);
    n->setStyleSheet(QStringLiteral("color:#5F3593;font-size:8px;font-weight:800;border:none;"));
    n->setToolTip(q(nombre));
    l->addWidget(n);
    // Clients are counted by their folded name, so spellings that fold alike are one client, and
    // rows without a client add none. Four rows for "Norte", "Norte", "Sur" and a blank client
    // give 4 opportunities and 2 clients.
    std::set<std::string> clientes;
    for (const auto& r : filas) {
        const std::string c = t(r->fila["cliente"]);
        if (!c.empty()) clientes.insert(pf::plegar(c));
    }
    const auto n_filas = static_cast<std::int64_t>(filas.size()),
               n_clientes = static_cast<std::int64_t>(clientes.size());
    const auto total = pf::miles_entero(n_filas);
    const auto distintos = pf::miles_entero(n_clientes);
    auto* res = etiqueta(q(pf::cantidad(n_filas, "oportunidad", "oportunidades") + " · " +
                           pf::cantidad(n_clientes, "cliente", "clientes")));
    res->setStyleSheet(QStringLiteral("color:#241630;font-size:9px;font-weight:800;border:none;"));
    res->setToolTip(q(total + " " + pf::segun_cantidad(n_filas, "oportunidad asignada", "oportunidades asignadas") +
                      " · " + distintos + " " +
                      pf::segun_cantidad(n_clientes, "cliente distinto", "clientes distintos")));
    l->addWidget(res);
    auto* fam = new QHBoxLayout;
    fam->setContentsMargins(0, 0, 0, 0);
    fam->setSpacing(4);
    // One dot per family of the shared colour table, in the table's order, with a zero when the
    // person holds none. A row whose family is not in that table counts in the total above but in
    // no dot, so the dots may add up to less.
    for (const auto& [codigo, color] : FAMILIA_COLOR) {
        const auto cuenta = std::count_if(filas.begin(), filas.end(), [c = std::string(codigo)](const FilaPtr& r) {
            return pf::mayusculas(t(r->fila["familia"])) == c;
        });
        auto* e = etiqueta(q("● " + pf::miles_entero(cuenta)));
        e->setToolTip(titulo_familia(codigo));
        e->setStyleSheet(
            QStringLiteral("color:%1;font-size:8px;font-weight:800;border:none;").arg(QLatin1String(color)));
        fam->addWidget(e);
    }
    fam->addStretch(1);
    l->addLayout(fam);
}

// ---- Panel ---------------------------------------------------------------------------

namespace {

// A slot's body: nothing it throws leaves the slot; an unexpected failure is shown.
template <class F>
void protegido(PanelOportunidadesUnificadas* p, F&& f) {
    // Qt does not support an exception that travels through its event loop, so slots wrap their
    // body in this. A standard exception is shown if there is a notice function; one of any other
    // type carries no text to show and ends here.
    try {
        f();
    } catch (const std::exception& e) {
        if (p->dialogos.aviso)
            p->dialogos.aviso(p, QMessageBox::Critical, QStringLiteral("OPORTUNIDADES"), ui::kit::explicar_error(e));
    } catch (...) {
    }
}

}  // namespace

PanelOportunidadesUnificadas::PanelOportunidadesUnificadas(AnfitrionPanel anfitrion, QWidget* parent,
                                                           ServiciosPanel servicios_,
                                                           mi_equipo::DialogosEquipo dialogos_)
    : QWidget(parent),
      servicios(std::move(servicios_)),
      dialogos(std::move(dialogos_)),
      anfitrion_(std::move(anfitrion)) {
    // Delays the search until typing pauses. The timer is single-shot and each change of the text
    // starts it again, so "norte" typed quickly filters the list once, 180 ms after the last
    // letter, instead of five times.
    _timer_busqueda = new QTimer(this);
    _timer_busqueda->setSingleShot(true);
    _timer_busqueda->setInterval(180);
    connect(_timer_busqueda, &QTimer::timeout, this, [this] { protegido(this, [this] { actualizar(); }); });
    _construir_estilo();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(7, 3, 7, 5);
    root->setSpacing(6);
    conjuntos = etiqueta(QStringLiteral("Aquí revisas los casos detectados por DORVA: por asignar, con responsable, "
                                        "vencidos y cerrados; después puedes revisar responsables y entrar al "
                                        "detalle."),
                         "oppSub");
    conjuntos->setFixedHeight(16);
    root->addWidget(conjuntos);

    root->addLayout(_construir_tarjetas());
    root->addWidget(_construir_responsables());
    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(9);
    cuerpo->addWidget(_construir_lista(), 67);
    cuerpo->addWidget(_construir_lectura(), 33);
    root->addLayout(cuerpo, 1);
    // Nothing is loaded or selected yet, so this leaves the four case buttons disabled until
    // `detalle` finds a row.
    _sincronizar_botones();
}

void PanelOportunidadesUnificadas::_construir_estilo() {
    // The dot before `QTableView` in the last rule limits it to that exact class, so table views
    // of a derived class keep their own look. The other rules go by object name, apart from the
    // one for header sections.
    setStyleSheet(QStringLiteral(
        "QFrame#oppCard{background:#FFFFFF;border:1px solid #E7DDF0;border-radius:10px;}"
        "QFrame#oppKpi{background:#FFFFFF;border:1px solid #E7DDF0;border-radius:10px;}"
        "QFrame#oppRespStrip{background:#FFFFFF;border:1px solid #E7DDF0;border-radius:10px;}"
        "QFrame#oppRespCard{background:#FBF9FD;border:1px solid #E6DBEF;border-radius:8px;}"
        "QLabel#oppTitulo{font-size:12px;font-weight:800;color:#6F42B5;}"
        "QLabel#oppSub{font-size:9px;color:#766A82;}"
        "QLabel#oppBanner{background:#F2EAFB;color:#63408B;border:1px solid #E4D7F0;border-radius:8px;padding:8px 12px;}"
        "QPushButton#oppPrimary{background:#7A48B6;color:white;border:none;border-radius:7px;padding:9px "
        "12px;font-weight:800;}"
        "QPushButton#oppSecondary{background:#FFFFFF;color:#5D3D81;border:1px solid #DCCDE9;border-radius:7px;"
        "padding:8px 11px;font-weight:700;}"
        "QPushButton#oppPrimary:disabled{background:#C9B6E0;color:#F6F2FA;}"
        "QPushButton#oppSecondary:disabled{background:#F7F5F9;color:#B2A7BD;border-color:#EAE3F0;}"
        "QHeaderView::section{background:#F0E8F7;color:#59367D;padding:7px;border:none;font-weight:800;}"
        ".QTableView{background:#FFFFFF;alternate-background-color:#FBF9FD;gridline-color:#ECE4F2;}"));
}

QGridLayout* PanelOportunidadesUnificadas::_construir_tarjetas() {
    auto* cards = new QGridLayout;
    cards->setSpacing(7);
    struct Def {
        const char* clave;
        const char* titulo;
        const char* nota;
        const char* simbolo;
        const char* color;
    };
    // The cards count the cases every screen counts (`op::contar_estados`):
    // Por asignar and Con responsable are the open cases, Cerradas the
    // closed ones; Vencidas is a part of Con responsable. The table holds a
    // client's secondary detections besides them, which the line above the
    // cards names.
    const Def defs[] = {{"POR_ASIGNAR", "Por asignar", "Casos abiertos sin responsable", "○", "#7446B7"},
                        {"CON_RESPONSABLE", "Con responsable", "Casos abiertos con responsable", "↻", "#356FC0"},
                        {"VENCIDA", "Vencidas", "Con fecha de gestión atrasada", "!", "#C53B4D"},
                        {"CERRADAS", "Cerradas", "Casos hechos o perdidos", "✓", "#2E7D57"}};
    // The keys in `defs` are what `_actualizar_kpis` uses to find the labels, so a key renamed
    // here has to be renamed there too. The order of the entries is the order of the cards from
    // left to right.
    int col = 0;
    for (const auto& d : defs) {
        auto* tarjeta = new TarjetaEstado(QString::fromUtf8(d.titulo), QString::fromUtf8(d.nota),
                                          QString::fromUtf8(d.simbolo), QString::fromLatin1(d.color));
        cards->addWidget(tarjeta, 0, col++);
        tarjetas_estado[d.clave] = tarjeta;
        kpis[d.clave] = tarjeta->valor;
    }

    return cards;
}

// Builds the empty strip; `_actualizar_tarjetas_responsables` fills it. The stretch added here is
// the first item which that method takes out, and it puts another after the cards so that they
// stay together on the left.
QFrame* PanelOportunidadesUnificadas::_construir_responsables() {
    resumen_responsables = new QFrame;
    resumen_responsables->setObjectName(QStringLiteral("oppRespStrip"));
    resumen_responsables->setFixedHeight(96);
    auto* lrsp = new QVBoxLayout(resumen_responsables);
    lrsp->setContentsMargins(10, 5, 10, 5);
    lrsp->setSpacing(2);
    auto* cab_rsp = new QHBoxLayout;
    cab_rsp->setSpacing(8);
    cab_rsp->addWidget(etiqueta(QStringLiteral("RESUMEN POR VENDEDOR / RESPONSABLE"), "oppTitulo"));
    cab_rsp->addStretch(1);
    // The legend is written from the same colour table as the dots on the cards, so a family added
    // there appears in both.
    QStringList partes;
    for (const auto& [codigo, color] : FAMILIA_COLOR)
        partes << QStringLiteral("<span style='color:%1'>● %2</span>").arg(QLatin1String(color), QLatin1String(codigo));
    // Made directly and not with `etiqueta`, which forces plain text: the coloured dots need rich
    // text.
    auto* leyenda = new QLabel(partes.join(QStringLiteral("  ")));
    leyenda->setTextFormat(Qt::RichText);
    leyenda->setStyleSheet(QStringLiteral("font-size:9px;color:#766A82;border:none;"));
    cab_rsp->addWidget(leyenda);
    lrsp->addLayout(cab_rsp);
    scroll_responsables = new QScrollArea;
    scroll_responsables->setWidgetResizable(true);
    scroll_responsables->setFixedHeight(72);
    scroll_responsables->setFrameShape(QFrame::NoFrame);
    // Cards run to the right and only sideways scrolling is offered. They are 54 high in an area
    // of 72, which leaves 18 for the horizontal bar when it appears.
    scroll_responsables->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_responsables->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_responsables->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    contenedor_responsables = new QWidget;
    layout_responsables = new QHBoxLayout(contenedor_responsables);
    layout_responsables->setContentsMargins(0, 0, 0, 0);
    layout_responsables->setSpacing(7);
    layout_responsables->addStretch(1);
    scroll_responsables->setWidget(contenedor_responsables);
    // The scroll area paints its page in the window colour; the strip is white.
    scroll_responsables->viewport()->setAutoFillBackground(false);
    // This has to come after `setWidget`, which turns the page's background fill on.
    contenedor_responsables->setAutoFillBackground(false);
    lrsp->addWidget(scroll_responsables, 1);

    return resumen_responsables;
}

// The list card: title, filters, the table and its foot.
QFrame* PanelOportunidadesUnificadas::_construir_lista() {
    auto* izq = new QFrame;
    izq->setObjectName(QStringLiteral("oppCard"));
    auto* li = new QVBoxLayout(izq);
    li->setContentsMargins(9, 7, 9, 7);
    li->setSpacing(5);
    auto* cab = new QVBoxLayout;
    cab->setSpacing(4);
    auto* tit = new QVBoxLayout;
    tit->addWidget(etiqueta(QStringLiteral("OPORTUNIDADES Y SEGUIMIENTO"), "oppTitulo"));
    auto* sub = etiqueta(QStringLiteral("Usa los filtros para localizar una oportunidad por cliente, familia, "
                                        "asignación, responsable o estado."),
                         "oppSub");
    sub->setWordWrap(true);
    tit->addWidget(sub);
    cab->addLayout(tit);
    // The search and the four choosers share one row when their natural widths
    // fit, else the search takes a row of its own above them (a narrow window
    // would otherwise clip the choosers' texts).
    auto* zona_filtros = new QWidget;
    _filtros = new QGridLayout(zona_filtros);
    _filtros->setContentsMargins(0, 0, 0, 0);
    _filtros->setHorizontalSpacing(6);
    _filtros->setVerticalSpacing(5);
    // The zone takes the card's width, not its row's minimum: that width
    // decides between one row and two.
    zona_filtros->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Resize and show events of the filter zone now pass through `eventFilter`, which chooses
    // again between one row and two.
    zona_filtros->installEventFilter(this);
    buscar = new QLineEdit;
    buscar->setPlaceholderText(QStringLiteral("Buscar cliente, señal o familia"));
    buscar->setMinimumWidth(220);
    // Typing restarts the delay instead of filtering at once; the choosers below filter
    // immediately.
    connect(buscar, &QLineEdit::textChanged, this, [this] { _timer_busqueda->start(); });
    auto combo = [&](std::initializer_list<std::pair<const char*, const char*>> entradas) {
        auto* c = new QComboBox;
        // The entries go in before the signals are connected. Adding the first one changes the
        // current index, and that would run `actualizar` while the other choosers and the table do
        // not exist yet. The visible text is for the user; the code stored beside it is what
        // `filtros` reads.
        for (const auto& [texto, dato] : entradas) c->addItem(QString::fromUtf8(texto), QString::fromUtf8(dato));
        connect(c, &QComboBox::currentIndexChanged, this, [this] { protegido(this, [this] { actualizar(); }); });
        connect(c, &QComboBox::currentTextChanged, this, [this] { _ajustar_filtros(); });
        return c;
    };
    // Starts with the entry for every family alone; `sincronizar_familias` adds those that the
    // loaded rows hold.
    familia = combo({{"Todas las familias", "TODAS"}});
    asignacion_filtro = combo(
        {{"Toda asignación", "TODAS"}, {"Con responsable", "CON_RESPONSABLE"}, {"Sin responsable", "SIN_RESPONSABLE"}});
    responsable_filtro = combo({{"Todos los responsables", "TODOS"}});
    estado_filtro = combo({{"Todos los estados", "TODOS"},
                           {"Por asignar", "POR_ASIGNAR"},
                           {"Pendientes", "PENDIENTE"},
                           {"En gestión", "EN_GESTION"},
                           {"Pospuestas", "POSPUESTO"},
                           {"Sin fecha próxima", "SIN_FECHA_PROXIMA"},
                           {"Vencidas", "VENCIDA"},
                           {"Hechas", "HECHO"},
                           {"Perdidas", "PERDIDO"},
                           {"Detecciones secundarias", "SECUNDARIA"}});
    // The width of the zone is not known yet, so one row is the starting arrangement. The show and
    // resize events correct it.
    _disponer_filtros(false);
    cab->addWidget(zona_filtros);
    li->addLayout(cab);
    li->addWidget(_construir_tabla(), 1);
    auto* pie = new QHBoxLayout;
    pie->setSpacing(8);
    info_filas = etiqueta(QString(), "oppSub");
    pie->addWidget(info_filas);
    pie->addStretch(1);
    // The text names a fixed number, while `_mostrar_mas` adds `_paso_visible`; a change to one
    // calls for a change to the other.
    b_mas = new QPushButton(QStringLiteral("MOSTRAR 150 MÁS"));
    b_mas->setObjectName(QStringLiteral("oppSecondary"));
    connect(b_mas, &QPushButton::clicked, this, [this] { protegido(this, [this] { _mostrar_mas(); }); });
    pie->addWidget(b_mas);
    li->addLayout(pie);
    return izq;
}

QTableView* PanelOportunidadesUnificadas::_construir_tabla() {
    tabla = new QTableView;
    ui::kit::emergente_si_recortado(tabla);  // long clients and signals are cut
    modelo_tabla = new ui::kit::ModeloTabla(tabla);
    {
        // The position of a title is the column's number throughout the panel: `_fila_vista` fills
        // its texts in this order, 2 is the right-aligned score, 4 the coloured state and 6 the
        // VER cell that `_click_tabla` tests. Inserting a column means changing all of these.
        const QStringList titulos = {QStringLiteral("Cliente"), QStringLiteral("Señal"),
                                     QStringLiteral("Score"),   QStringLiteral("Responsable"),
                                     QStringLiteral("Estado"),  QStringLiteral("Próxima gestión"),
                                     QStringLiteral("Ver")};
        std::vector<ui::kit::ColumnaTabla> columnas;
        for (int c = 0; c < titulos.size(); ++c) {
            ui::kit::ColumnaTabla col;
            col.titulo = titulos[c];
            // Every cell holds its row's record.
            col.valor = [this](int i) { return QVariant::fromValue(_vista[static_cast<std::size_t>(i)].r); };
            // The callbacks look the row up in `_vista` when the view asks for it, without
            // checking the number. They rely on the model's row count being the size of `_vista`,
            // which holds because both change within the same call to the model.
            col.texto = [this, c](int i) { return _vista[static_cast<std::size_t>(i)].textos[c]; };
            col.alineacion = Qt::AlignVCenter | (c == 2 ? Qt::AlignRight : Qt::AlignLeft);
            if (c == 4) {
                col.fondo = [this](int i) { return QVariant(_vista[static_cast<std::size_t>(i)].fondo); };
                col.color = [this](int i) { return QVariant(_vista[static_cast<std::size_t>(i)].color); };
            }
            if (c == 6) col.color = [](int) { return QVariant(QColor(QStringLiteral("#7446B7"))); };
            columnas.push_back(std::move(col));
        }
        // Starts with no rows, matching the empty `_vista`; `actualizar` sets the real count.
        modelo_tabla->fijar(0, std::move(columnas));
    }
    tabla->setModel(modelo_tabla);
    tabla->verticalHeader()->setVisible(false);
    tabla->setAlternatingRowColors(true);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* h = tabla->horizontalHeader();
    // Client and signal, the two long texts, share the free width, while the other five columns
    // take what their contents need.
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c = 2; c < 7; ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Selection and click are handled apart: a newly selected row, by mouse or keyboard, repaints
    // the reading, and a click then matters only in the VER column.
    ui::kit::al_cambiar_seleccion(tabla, this, [this] { protegido(this, [this] { detalle(); }); });
    connect(tabla, &QTableView::clicked, this, [this](const QModelIndex& i) {
        protegido(this, [this, f = i.row(), c = i.column()] { _click_tabla(f, c); });
    });
    return tabla;
}

// The reading card: the commercial reading and its actions.
QFrame* PanelOportunidadesUnificadas::_construir_lectura() {
    auto* der = new QFrame;
    der->setObjectName(QStringLiteral("oppCard"));
    auto* ld = new QVBoxLayout(der);
    ld->setContentsMargins(11, 7, 11, 7);
    ld->setSpacing(5);
    ld->addWidget(etiqueta(QStringLiteral("LECTURA COMERCIAL"), "oppTitulo"));
    det = new QTextBrowser;
    // Links are neither opened outside nor followed inside: the browser serves to show one
    // generated page.
    det->setOpenExternalLinks(false);
    det->setOpenLinks(false);
    det->setReadOnly(true);
    det->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    det->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    det->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    det->setStyleSheet(
        QStringLiteral("QTextBrowser{border:none;background:#FFFFFF;padding-right:6px;}"
                       "QScrollBar:vertical{background:transparent;width:8px;margin:2px 0 2px 0;}"
                       "QScrollBar::handle:vertical{background:#C9B6DC;min-height:30px;border-radius:4px;}"
                       "QScrollBar::handle:vertical:hover{background:#A98AC7;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;background:transparent;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    ld->addWidget(det, 1);
    auto boton = [](const char* texto, const char* nombre, int alto) {
        auto* b = new QPushButton(QString::fromUtf8(texto));
        b->setObjectName(QString::fromLatin1(nombre));
        b->setFixedHeight(alto);
        return b;
    };
    b_asignar = boton("ASIGNAR / GESTIONAR", "oppPrimary", 36);
    b_hist = boton("VER HISTORIAL", "oppSecondary", 34);
    b_agenda = boton("ABRIR EN AGENDA", "oppSecondary", 34);
    b_retirar = boton("RETIRAR RESPONSABLE", "oppSecondary", 34);
    auto* fila1 = new QHBoxLayout;
    fila1->addWidget(b_asignar, 1);
    ld->addLayout(fila1);
    auto* fila2 = new QHBoxLayout;
    fila2->addWidget(b_hist);
    fila2->addWidget(b_agenda);
    ld->addLayout(fila2);
    ld->addWidget(b_retirar);
    connect(b_asignar, &QPushButton::clicked, this, [this] { protegido(this, [this] { asignar(); }); });
    connect(b_hist, &QPushButton::clicked, this, [this] { protegido(this, [this] { historial(); }); });
    connect(b_retirar, &QPushButton::clicked, this, [this] { protegido(this, [this] { retirar(); }); });
    connect(b_agenda, &QPushButton::clicked, this, [this] { protegido(this, [this] { abrir_en_agenda(); }); });
    return der;
}

// The day as ISO text, which the panel uses for visible states, filters, counts and the reading;
// replacing `servicios.hoy` moves them together. The dialog does not use it: its dates start from
// `ui::kit::hoy_qt`.
std::string PanelOportunidadesUnificadas::hoy() const {
    return pf::texto_iso(servicios.hoy ? servicios.hoy() : pf::hoy_local());
}

// Collects the choosers' codes and the search text as typed. A chooser with no current entry gives
// empty data, which is read as its "all" code, so it restricts nothing.
op::FiltrosOportunidades PanelOportunidadesUnificadas::filtros() const {
    auto dato = [](const QComboBox* c, const char* todos) {
        const QString d = c->currentData().toString();
        return d.isEmpty() ? std::string(todos) : s(d);
    };
    op::FiltrosOportunidades f;
    f.busqueda = s(buscar->text());
    f.familia = dato(familia, "TODAS");
    f.asignacion = dato(asignacion_filtro, "TODAS");
    f.responsable = dato(responsable_filtro, "TODOS");
    f.estado = dato(estado_filtro, "TODOS");
    return f;
}

// The same test that `actualizar` applies to the whole list, for a single row: it tells whether a
// case that was just edited still belongs in the filtered list.
bool PanelOportunidadesUnificadas::_acepta(const op::Fila& r) const {
    return op::acepta(r, filtros(), hoy(), servicios.observacion);
}

// Loads the host's data, or clears the panel when there is none. The data carries a sequence
// number: if 7 was loaded and 7 arrives again, the rows stay, with the edits made to them since; 8
// loads afresh. An empty list is loaded again whatever the number.
void PanelOportunidadesUnificadas::cargar_desde_controlador() {
    const auto datos = anfitrion_.datos ? anfitrion_.datos() : nullptr;
    const std::uint64_t sec = datos && anfitrion_.secuencia ? anfitrion_.secuencia() : 0;
    if (datos && _ultima_fuente_id == sec && !filas.empty()) return;
    _ultima_fuente_id = datos ? std::optional<std::uint64_t>(sec) : std::nullopt;
    filas.clear();
    if (datos) {
        std::set<std::int64_t> archivados;
        try {
            if (servicios.archivados) archivados = servicios.archivados();
        } catch (const std::exception&) {
            archivados.clear();  // a failed read excludes nothing
        }
        // Each row goes behind a shared pointer. `filas`, `_filas_filtradas`, `_vista` and
        // `actual` then point to one record, and a save that edits it needs no copying between
        // them.
        for (auto& f : op::universo_unificado(datos->oportunidades, datos->supervision, datos->sin_fila, archivados))
            filas.push_back(std::make_shared<op::Fila>(std::move(f)));
    }
    // New data: summaries read for the previous data may be stale.
    _seguimiento_resumen_cache.clear();
    // Back to the first page. The choosers are filled next, because `actualizar` reads the filters
    // from them. `actual` may still point to a row of the previous data; `actualizar` looks for
    // the same case among the new ones.
    _limite_visible = _paso_visible;
    sincronizar_familias();
    sincronizar_responsables();
    _actualizar_tarjetas_responsables();
    actualizar();
}

// Refills the chooser with the families present and keeps the user's choice by its code. If that
// family is gone the choice falls back to all of them. Codes are upper-cased first, so "alfa" and
// "ALFA" make one entry.
void PanelOportunidadesUnificadas::sincronizar_familias() {
    QString previo = familia->currentData().toString();
    if (previo.isEmpty()) previo = QStringLiteral("TODAS");
    std::set<std::string> codigos;
    for (const auto& r : filas) {
        const std::string f = t(r->fila["familia"]);
        if (!f.empty()) codigos.insert(pf::mayusculas(f));
    }
    std::vector<std::string> orden(codigos.begin(), codigos.end());
    std::sort(orden.begin(), orden.end(),
              [](const std::string& a, const std::string& b) { return pf::a_codigos(a) < pf::a_codigos(b); });
    // With signals held back, refilling does not filter the table, and the chooser's width is not
    // adjusted either. `cargar_desde_controlador` does both afterwards: `sincronizar_responsables`
    // adjusts the widths and `actualizar` filters.
    const QSignalBlocker bloqueo(familia);
    familia->clear();
    familia->addItem(QStringLiteral("Todas las familias"), QStringLiteral("TODAS"));
    for (const auto& c : orden) familia->addItem(titulo_familia(c), q(c));
    const int i = familia->findData(previo);
    familia->setCurrentIndex(i >= 0 ? i : 0);
}

// Adds the least width of the search box, the four choosers and the four gaps between them. With a
// search box of 220, choosers of 150 and gaps of 6 that is 220 + 4 × 156 = 844. The choosers'
// widths must be up to date, which is why `_ajustar_filtros` sets them first.
int PanelOportunidadesUnificadas::_ancho_filtros_en_una_fila() const {
    int ancho = buscar->minimumWidth();
    for (const QComboBox* c : {familia, asignacion_filtro, responsable_filtro, estado_filtro})
        ancho += c->minimumWidth() + _filtros->horizontalSpacing();
    return ancho;
}

void PanelOportunidadesUnificadas::_ajustar_filtros() {
    if (!_filtros) return;
    // No chooser goes below the text it shows (its arrow and padding aside);
    // the stretch shares whatever room is left.
    for (QComboBox* c : {familia, asignacion_filtro, responsable_filtro, estado_filtro}) {
        // Makes the style sheet's font take effect before the text is measured; otherwise the
        // width could be that of the default font.
        c->ensurePolished();
        // A text 110 wide gives a least width of 154. The texts change with the choice, so this
        // runs again whenever the shown text does.
        c->setMinimumWidth(c->fontMetrics().horizontalAdvance(c->currentText()) + 44);
    }
    // Before the first layout the zone may have no width, and there is nothing to decide. After
    // that, two rows are used when the zone is narrower than the sum: with 844 needed, 843 gives
    // two rows and 844 still gives one.
    if (const QWidget* zona = _filtros->parentWidget(); zona && zona->width() > 0)
        _disponer_filtros(zona->width() < _ancho_filtros_en_una_fila());
}

void PanelOportunidadesUnificadas::_disponer_filtros(bool dos_filas) {
    // Nothing is moved when the arrangement is already right, which keeps a drag of the window's
    // edge from rebuilding the grid at every step. The first call finds the grid empty and goes
    // on, even though the flag may already match.
    if (_filtros->count() > 0 && dos_filas == _filtros_en_dos_filas) return;
    _filtros_en_dos_filas = dos_filas;
    QWidget* const combos[] = {familia, asignacion_filtro, responsable_filtro, estado_filtro};
    // The widgets leave the grid but are not destroyed, and then go back in at their new places.
    _filtros->removeWidget(buscar);
    for (QWidget* c : combos) _filtros->removeWidget(c);
    // The stretch belongs to the grid's columns and not to the widgets, so it outlives them. One
    // row uses five columns and two rows use four; without this reset, column 4 would keep a share
    // of the width with nothing in it.
    for (int k = 0; k < 5; ++k) _filtros->setColumnStretch(k, 0);
    if (dos_filas) {
        // The search spans the four columns, above one chooser in each.
        _filtros->addWidget(buscar, 0, 0, 1, 4);
        for (int k = 0; k < 4; ++k) {
            _filtros->addWidget(combos[k], 1, k);
            _filtros->setColumnStretch(k, 1);
        }
    } else {
        _filtros->addWidget(buscar, 0, 0);
        _filtros->setColumnStretch(0, 2);
        for (int k = 0; k < 4; ++k) {
            _filtros->addWidget(combos[k], 0, k + 1);
            _filtros->setColumnStretch(k + 1, 1);
        }
    }
}

bool PanelOportunidadesUnificadas::eventFilter(QObject* objeto, QEvent* evento) {
    // On show the choosers have their style's font; a resize changes the room.
    if ((evento->type() == QEvent::Resize || evento->type() == QEvent::Show) && _filtros &&
        objeto == _filtros->parentWidget())
        _ajustar_filtros();
    // The event is only observed here; it goes on to the zone as usual.
    return QWidget::eventFilter(objeto, evento);
}

// Refills the chooser of responsibles and returns true when the chosen one is no longer there and
// the choice went back to everybody. `_refrescar_tras_escritura` needs that answer: if the filter
// is on Ana and her last case is taken from her, the whole table must be filtered again. Closed
// cases count here, unlike in the cards above the list.
bool PanelOportunidadesUnificadas::sincronizar_responsables() {
    QString previo = responsable_filtro->currentData().toString();
    if (previo.isEmpty()) previo = QStringLiteral("TODOS");
    std::vector<std::string> nombres;
    for (const auto& r : filas) {
        const std::string n = t(r->fila["responsable"]);
        if (!n.empty() && std::find(nombres.begin(), nombres.end(), n) == nombres.end()) nombres.push_back(n);
    }
    // Ordered by the folded name; names that fold alike keep the order in which the rows brought
    // them, so the list does not shuffle between refreshes.
    std::stable_sort(nombres.begin(), nombres.end(), [](const std::string& a, const std::string& b) {
        return pf::a_codigos(pf::plegar(a)) < pf::a_codigos(pf::plegar(b));
    });
    const QSignalBlocker bloqueo(responsable_filtro);
    responsable_filtro->clear();
    responsable_filtro->addItem(QStringLiteral("Todos los responsables"), QStringLiteral("TODOS"));
    for (const auto& n : nombres) responsable_filtro->addItem(q(n), q(n));
    int i = -1;
    for (int k = 0; k < responsable_filtro->count(); ++k)
        if (responsable_filtro->itemData(k).toString() == previo) {
            i = k;
            break;
        }
    responsable_filtro->setCurrentIndex(i >= 0 ? i : 0);
    // Called by hand, since the blocked signals would have asked for it.
    _ajustar_filtros();
    return i < 0;
}

// Works out what a row's cells show, once, so painting and scrolling read ready-made texts. The
// result is a snapshot: after a record changes, its entry in `_vista` has to be built again, as
// `_refrescar_solo_oportunidad` does.
PanelOportunidadesUnificadas::FilaVista PanelOportunidadesUnificadas::_fila_vista(const FilaPtr& r,
                                                                                  const std::string& dia) const {
    const Registro& f = r->fila;
    const std::string ev = op::estado_visible(f, dia);
    const auto [fondo, color] = color_estado(ev);
    const std::string quien = t(f["responsable"]);
    const QString textos[7] = {q(t(f["cliente"])),
                               q(servicios.observacion ? servicios.observacion(*r) : std::string()),
                               q(pf::fijo(op::numero(f["score"]), 0)),
                               quien.empty() ? QStringLiteral("Por asignar") : q(quien),
                               etiqueta_estado(ev),
                               q(op::fecha_visible(f["proxima_gestion"])),
                               QStringLiteral("VER")};
    FilaVista v;
    v.r = r;
    // An empty text becomes a dash, so a missing client or signal is visibly missing. The
    // responsible does not come to this, having "Por asignar" for that case.
    for (int c = 0; c < 7; ++c) v.textos[c] = textos[c].isEmpty() ? QStringLiteral("—") : textos[c];
    v.fondo = QColor(QLatin1String(fondo));
    v.color = QColor(QLatin1String(color));
    return v;
}

// The full repaint: filter, cut to the page, fill the table, refresh counts, then restore the
// selection and its reading. The order matters at the end, because `detalle` takes the case from
// the table's current row.
void PanelOportunidadesUnificadas::actualizar() {
    const auto f = filtros();
    // The day is taken once for filtering and painting, so a row accepted as overdue is also
    // painted as overdue.
    const std::string dia = hoy();
    _filas_filtradas.clear();
    for (const auto& r : filas)
        if (op::acepta(*r, f, dia, servicios.observacion)) _filas_filtradas.push_back(r);
    const auto pagina = op::paginar(_filas_filtradas.size(), _limite_visible);
    tabla->setUpdatesEnabled(false);
    tabla->blockSignals(true);
    try {
        // The model receives the new row count together with the function that replaces `_vista`,
        // so the view is not asked for rows that the vector no longer has.
        modelo_tabla->rellenar(static_cast<int>(pagina.mostradas), [&] {
            _vista.clear();
            for (std::size_t i = 0; i < pagina.mostradas; ++i) _vista.push_back(_fila_vista(_filas_filtradas[i], dia));
        });
    } catch (...) {
        // If filling fails, the table is released before the error goes on; otherwise it would
        // stay frozen and silent. The slots that come through `protegido` then show the error.
        tabla->blockSignals(false);
        tabla->setUpdatesEnabled(true);
        throw;
    }
    tabla->blockSignals(false);
    tabla->setUpdatesEnabled(true);
    info_filas->setText(q(pagina.info));
    b_mas->setVisible(pagina.hay_mas);
    _actualizar_kpis();
    // With no rows there is nothing to select: `detalle` finds no case, disables the buttons and
    // shows the empty reading.
    if (pagina.mostradas == 0) {
        actual.reset();
        tabla->clearSelection();
        detalle();
        return;
    }
    // Looks for the case that was selected before, and falls back to the first row when it is not
    // on the page.
    int destino = 0;
    if (actual) {
        const std::int64_t id_sel = op::id_o_cero(actual->fila["oportunidad_id"]);
        const std::string clave_sel = t(actual->fila["clave_oportunidad"]);
        for (std::size_t i = 0; i < pagina.mostradas; ++i) {
            const auto& r = _filas_filtradas[i];
            // The id decides when the selected case has one. With an id of 0, the rows are
            // compared by key instead, and an empty key matches nothing, so two cases that lack
            // both are not taken for the same one.
            if (id_sel != 0 ? op::id_o_cero(r->fila["oportunidad_id"]) == id_sel
                            : (!clave_sel.empty() && t(r->fila["clave_oportunidad"]) == clave_sel)) {
                destino = static_cast<int>(i);
                break;
            }
        }
    }
    {
        // Reselecting the same position emits nothing, so the reading is
        // repainted here in every case: it always shows the selected row.
        const QSignalBlocker bloqueo(tabla);
        tabla->selectRow(destino);
    }
    detalle();
}

// Counts all the loaded rows, not the filtered ones, so the cards stay put while the user
// searches. With no rows loaded, the line above the cards is left as it was.
void PanelOportunidadesUnificadas::_actualizar_kpis() {
    std::vector<const Registro*> registros;
    registros.reserve(filas.size());
    for (const auto& r : filas) registros.push_back(&r->fila);
    const auto c = op::contar_estados(registros, hoy());
    kpis["POR_ASIGNAR"]->setText(q(pf::miles_entero(c.por_asignar)));
    kpis["CON_RESPONSABLE"]->setText(q(pf::miles_entero(c.con_responsable)));
    kpis["VENCIDA"]->setText(q(pf::miles_entero(c.vencidas)));
    kpis["CERRADAS"]->setText(q(pf::miles_entero(c.cerradas)));
    if (!filas.empty()) conjuntos->setText(q(op::texto_conjuntos(c)));
}

void PanelOportunidadesUnificadas::_actualizar_tarjetas_responsables() {
    // Empties the layout, stretch included. Taking an item out does not delete its widget, so both
    // are disposed of: the widget through `deleteLater`, which waits for the event loop, and
    // hidden at once so the old cards do not show behind the new ones.
    while (QLayoutItem* it = layout_responsables->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    std::vector<std::pair<std::string, std::vector<FilaPtr>>> grupos;
    // A person's tally is the open cases they hold: a closed case is no one's work any longer.
    for (const auto& r : filas) {
        const std::string n = t(r->fila["responsable"]);
        if (n.empty() || !op::abierto_con_responsable(r->fila)) continue;
        // Rows are grouped by the exact name, so a person written in two ways has two cards, just
        // as the chooser has two entries.
        auto it = std::find_if(grupos.begin(), grupos.end(), [&](const auto& g) { return g.first == n; });
        if (it == grupos.end()) grupos.push_back({n, {r}});
        else it->second.push_back(r);
    }
    if (grupos.empty()) {
        auto* nota = etiqueta(QStringLiteral("Todavía no hay oportunidades asignadas a responsables."));
        nota->setStyleSheet(QStringLiteral("color:#7A6D86;font-size:10px;border:none;"));
        layout_responsables->addWidget(nota);
        layout_responsables->addStretch(1);
        return;
    }
    // Those with more open cases come first, and equal counts go by folded name: Luis with 5, then
    // Ana and Eva with 3 each.
    std::stable_sort(grupos.begin(), grupos.end(), [](const auto& a, const auto& b) {
        if (a.second.size() != b.second.size()) return a.second.size() > b.second.size();
        return pf::a_codigos(pf::plegar(a.first)) < pf::a_codigos(pf::plegar(b.first));
    });
    for (const auto& [nombre, grupo] : grupos)
        layout_responsables->addWidget(new TarjetaResponsableResumen(nombre, grupo, contenedor_responsables));
    layout_responsables->addStretch(1);
}

// AGENDA on the selected case's client; a closed case is not there, and the
// user is told why.
void PanelOportunidadesUnificadas::abrir_en_agenda() {
    // Without a selection, or without a client's name, the general AGENDA opens. A closed case
    // stops with a notice, and an open one goes to its client with the key and the id. If the host
    // offers no way to open a client, the general one serves for that too.
    const FilaPtr r = seleccion();
    const QString cliente = r ? q(t(r->fila["cliente"])) : QString();
    if (r && !cliente.trimmed().isEmpty()) {
        // The base state is used and not the visible one, which depends on the day; what matters
        // here is whether the case is closed. In the notice, HECHO reads as done and any other
        // closing state as lost.
        const std::string estado = op::estado_base(r->fila);
        if (vocabulario_casos::cierre_normalizado(estado)) {
            if (dialogos.aviso)
                dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Caso cerrado"),
                               QStringLiteral("El caso de ") + cliente + QStringLiteral(" está cerrado como ") +
                                   (estado == "HECHO" ? QStringLiteral("hecho") : QStringLiteral("perdido")) +
                                   QStringLiteral(": AGENDA muestra solo casos abiertos. ") +
                                   q(vocabulario_casos::como_vuelve_un_caso_cerrado()));
            return;
        }
        if (anfitrion_.abrir_agenda_cliente)
            return anfitrion_.abrir_agenda_cliente(cliente, q(t(r->fila["clave_oportunidad"])),
                                                   op::id_o_cero(r->fila["oportunidad_id"]));
    }
    if (anfitrion_.abrir_agenda) anfitrion_.abrir_agenda();
}

// The case at the table's current row, or null when there is none or it lies outside `_vista`. The
// caller gets a shared pointer, so the record outlives a repaint that replaces the rows.
FilaPtr PanelOportunidadesUnificadas::seleccion() const {
    const int fila = tabla->currentIndex().row();
    if (fila < 0 || fila >= static_cast<int>(_vista.size())) return nullptr;
    return _vista[static_cast<std::size_t>(fila)].r;
}

// Reads a case's follow-up once and keeps it by id, so moving up and down the table does not
// repeat the read. A case without an id has nothing to look up and gets the defaults. The kept
// copy is dropped when new data is loaded and when this case is saved or loses its responsible.
op::ResumenSeguimiento PanelOportunidadesUnificadas::_resumen_seguimiento(const op::Fila& r) {
    const std::int64_t oid = op::id_o_cero(r.fila["oportunidad_id"]);
    if (oid == 0) return op::ResumenSeguimiento{};
    if (const auto it = _seguimiento_resumen_cache.find(oid); it != _seguimiento_resumen_cache.end()) return it->second;
    op::ResumenSeguimiento res;
    try {
        res = servicios.resumen ? servicios.resumen(oid) : op::ResumenSeguimiento{};
    } catch (const std::exception&) {
        res = op::ResumenSeguimiento{};
    }
    // A failed read is shown with its defaults but never kept: the next
    // selection reads again.
    if (res.leido) _seguimiento_resumen_cache[oid] = res;
    return res;
}

// Takes the selected case from the table and repaints what depends on it. `actual` is set first
// because the buttons read it.
void PanelOportunidadesUnificadas::detalle() {
    actual = seleccion();
    _sincronizar_botones();
    if (!actual) {
        det->setHtml(lectura_vacia());
        return;
    }
    const auto seg = _resumen_seguimiento(*actual);
    const std::string obs = servicios.observacion ? servicios.observacion(*actual) : std::string();
    det->setHtml(lectura_comercial(*actual, obs, seg, hoy()));
}

void PanelOportunidadesUnificadas::_sincronizar_botones() {
    const bool hay = static_cast<bool>(actual);
    if (b_asignar) b_asignar->setEnabled(hay);
    if (b_hist) b_hist->setEnabled(hay);
    if (b_agenda) b_agenda->setEnabled(hay);
    // Withdrawing needs more than a selected case: the record must name a responsible to withdraw.
    if (b_retirar) b_retirar->setEnabled(hay && !t(actual->fila["responsable"]).empty());
}

// Raises the limit by one step and repaints; the selected case stays selected. The higher limit
// also survives a change of filter, and goes back to one step on loading new data or on focusing a
// case.
void PanelOportunidadesUnificadas::_mostrar_mas() {
    _limite_visible += _paso_visible;
    actualizar();
}

void PanelOportunidadesUnificadas::_click_tabla(int fila, int columna) {
    // Only the VER column, number 6, opens the evidence; a click elsewhere just selects.
    if (columna != 6 || fila < 0 || fila >= static_cast<int>(_vista.size())) return;
    if (auto r = _vista[static_cast<std::size_t>(fila)].r) abrir_evidencia_oportunidad(r);
}

// Reached from the VER cell and from the dialog's evidence button. The service needs a real id, so
// a record without one ends in a notice, and a failure while opening is shown instead of leaving
// the method.
void PanelOportunidadesUnificadas::abrir_evidencia_oportunidad(const FilaPtr& r) {
    if (!r || r->fila.vacio()) return;
    const auto oid = op::id_de(r->fila["oportunidad_id"]);
    if (!oid) {
        dialogos.aviso(this, QMessageBox::Warning, QStringLiteral("Evidencia"),
                       QStringLiteral("La oportunidad seleccionada no tiene un identificador válido."));
        return;
    }
    try {
        if (servicios.evidencia) servicios.evidencia(*oid, this);
    } catch (const pf::Error& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("No se pudo abrir la evidencia"),
                       ui::kit::describir_error(e));
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("No se pudo abrir la evidencia"),
                       ui::kit::describir_error(e));
    }
}

// Opens the dialog for the current case. Whether it already has a responsible changes the title
// alone: the same dialog assigns and manages.
void PanelOportunidadesUnificadas::asignar() {
    FilaPtr r = actual ? actual : seleccion();
    if (!r) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Selecciona una oportunidad"),
                       QStringLiteral("Selecciona una oportunidad antes de asignarla."));
        return;
    }
    _abrir_dialogo(r, t(r->fila["responsable"]).empty() ? QStringLiteral("Asignar oportunidad")
                                                        : QStringLiteral("Gestionar oportunidad"));
}

// Opens the same dialog as `asignar` under another title, but refuses a case without a
// responsible, since a follow-up needs someone to carry it.
void PanelOportunidadesUnificadas::registrar_gestion() {
    FilaPtr r = actual ? actual : seleccion();
    if (!r || t(r->fila["responsable"]).empty()) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Primero asigna un responsable"),
                       QStringLiteral("La oportunidad debe tener responsable antes de registrar una gestión."));
        return;
    }
    _abrir_dialogo(r, QStringLiteral("Actualizar seguimiento"));
}

// Gathers what the dialog needs, then shows it until the user cancels or the save is settled.
// Without host data the list of names is empty, and a new name can still be typed and confirmed.
void PanelOportunidadesUnificadas::_abrir_dialogo(const FilaPtr& r, const QString& titulo) {
    std::vector<std::string> nombres;
    if (anfitrion_.datos)
        if (const auto d = anfitrion_.datos()) nombres = d->modelo.nombres_vendedores;
    bool elegible = false;
    try {
        elegible = servicios.elegible_condicion && servicios.elegible_condicion(r->fila);
    } catch (const std::exception&) {
        // If the question cannot be answered, the condition fields stay hidden and the case can
        // still be assigned.
        elegible = false;
    }
    // The panel is the parent, which centres the dialog and keeps it on top, while the pointer
    // here destroys it on leaving; a Qt child that is deleted takes itself off its parent's list.
    // The evidence callback holds its own reference to the row.
    const std::unique_ptr<DialogoAsignarOportunidad> d(new DialogoAsignarOportunidad(
        *r, nombres, this, titulo, elegible, q(servicios.observacion ? servicios.observacion(*r) : std::string()),
        dialogos, [this, r] { abrir_evidencia_oportunidad(r); }));
    // A save refused for now (the store's check or its integrity record
    // still held) stored nothing: the dialog opens again with what was
    // typed, after the notice that says why.
    for (;;) {
        // `dialogos.ejecutar` can stand in for the modal loop. The same dialog object is used on
        // each turn, which is what keeps the typed entries.
        const bool aceptado = dialogos.ejecutar ? dialogos.ejecutar(d.get()) : d->exec() == QDialog::Accepted;
        if (!aceptado || _guardar_dialogo(r, *d)) return;
    }
}

// Saves what the dialog holds and brings the screen up to date. The answer tells `_abrir_dialogo`
// whether to finish: false asks it to show the dialog again. The record is edited only after the
// service has returned, so a refused save leaves the row as it was.
bool PanelOportunidadesUnificadas::_guardar_dialogo(const FilaPtr& r, const DialogoAsignarOportunidad& dialogo) {
    const auto d = dialogo.datos();
    ou::ResultadoAsignacion res;
    try {
        res = servicios.guardar(anfitrion_.empresa_id, op::id_o_cero(r->fila["oportunidad_id"]), d.responsable,
                                d.estado, d.comentario, d.fecha);
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("No se pudo guardar"), ui::kit::explicar_error(e));
        // A refusal that is worth repeating gives false and the dialog returns with its entries;
        // any other failure has been shown and ends the matter.
        return !mi_equipo::guardado_por_reintentar(e);
    }
    // The save adds to the follow-up of the case, so the summary kept for it is out of date and
    // the next reading fetches it again.
    _seguimiento_resumen_cache.erase(op::id_o_cero(r->fila["oportunidad_id"]));
    // A word on DORVA's closure names who said it and changes no owner, and
    // the case stays closed; any other save leaves the case open in the
    // saver's hands, or closed by them.
    if (!res.palabra_sobre_cierre) {
        // The row takes the responsible, state and date that the service returned, not those that
        // were typed, so the screen shows what was stored.
        r->fila.poner("responsable", Valor{res.responsable});
        // The open and closed flags are updated only on rows that carry them. A closing state sets
        // open to false and closed to true; any other does the reverse. Either way the closure is
        // no longer counted as an automatic one.
        if (r->fila.contiene("caso_abierto")) {
            const bool cierre = vocabulario_casos::estado_de_cierre(Valor{res.estado});
            r->fila.poner("caso_abierto", Valor{!cierre});
            r->fila.poner("caso_cerrado", Valor{cierre});
            r->fila.poner("cerrado_por_dorva", Valor{false});
        }
    }
    r->fila.poner("estado", Valor{res.estado});
    r->fila.poner("proxima_gestion", res.fecha_proxima_gestion ? Valor{*res.fecha_proxima_gestion} : Valor{});
    // The condition is a second write, made after the assignment is stored. If it fails, the user
    // is told that the case was updated and the condition was not, and nothing is undone.
    if (const auto c = dialogo.condicion_datos()) {
        try {
            if (servicios.guardar_condicion)
                servicios.guardar_condicion(anfitrion_.empresa_id, r->fila, c->motivo, c->fecha_fin, d.responsable);
        } catch (const std::exception& e) {
            dialogos.aviso(this, QMessageBox::Warning, QStringLiteral("Gestión guardada · condición no guardada"),
                           QStringLiteral("La oportunidad quedó actualizada, pero no se pudo guardar la condición "
                                          "comercial: ") +
                               ui::kit::explicar_error(e));
        }
    }
    _refrescar_tras_escritura(r);
    // The host's refresh waits until control is back in the event loop, after this method's own
    // repaint. With the panel as context, the call is dropped if the panel is destroyed first.
    if (anfitrion_.refrescar_seguimiento) QTimer::singleShot(0, this, [this] { anfitrion_.refrescar_seguimiento(); });
    if (anfitrion_.gestion_registrada) anfitrion_.gestion_registrada();
    dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Oportunidad actualizada"),
                   q(d.responsable) + QStringLiteral(" · ") + etiqueta_estado(d.estado) +
                       (res.palabra_sobre_cierre
                            ? QStringLiteral(" · confirma el cierre automático de DORVA; no cambia el responsable.")
                            : QString()));
    return true;
}

// Chooses the smaller repaint that is still correct after a write: the whole table if the filter
// on the responsible had to change, otherwise only the row. The cards by responsible are rebuilt
// in both cases, since a count may have moved from one person to another.
void PanelOportunidadesUnificadas::_refrescar_tras_escritura(const FilaPtr& r) {
    if (sincronizar_responsables()) {
        // The chosen responsible no longer holds any case and the chooser went
        // back to every responsible: the table follows the chooser.
        if (anfitrion_.actualizar_cache_local) anfitrion_.actualizar_cache_local(*r);
        actual = r;
        actualizar();
    } else {
        _refrescar_solo_oportunidad(r);
    }
    _actualizar_tarjetas_responsables();
}

// Updates one case after a write, in one of three ways: it leaves the list if the filters no
// longer accept it, it brings a full repaint if it is accepted but not painted, or its painted row
// is replaced in place. The row is found by comparing pointers, which works because the lists
// share the records.
void PanelOportunidadesUnificadas::_refrescar_solo_oportunidad(const FilaPtr& r) {
    if (anfitrion_.actualizar_cache_local) anfitrion_.actualizar_cache_local(*r);
    int fila = -1;
    for (int i = 0; i < static_cast<int>(_vista.size()); ++i)
        if (_vista[static_cast<std::size_t>(i)].r == r) {
            fila = i;
            break;
        }
    if (!_acepta(*r)) {
        // The row leaves the filtered list: the count line and the next-page
        // button follow the new counts.
        _filas_filtradas.erase(std::remove(_filas_filtradas.begin(), _filas_filtradas.end(), r),
                               _filas_filtradas.end());
        // `_vista` is shortened inside the model's call, so the view and the vector lose the row
        // together.
        if (fila >= 0) modelo_tabla->quitar_fila(fila, [&] { _vista.erase(_vista.begin() + fila); });
        // The number of painted rows serves as the limit, because no further row is brought in to
        // fill the gap: with 150 painted out of 400, one leaving gives 149 out of 399.
        const auto pagina = op::paginar(_filas_filtradas.size(), _vista.size());
        info_filas->setText(q(pagina.info));
        b_mas->setVisible(pagina.hay_mas);
        // The case that left is let go, and `detalle` then takes whichever row the table now has
        // as current, or none.
        actual.reset();
        _actualizar_kpis();
        detalle();
        return;
    }
    if (fila < 0) {
        // Accepted but beyond the painted page: the full repaint finds it.
        actual = r;
        actualizar();
        return;
    }
    // The row count does not change; the call serves to replace one painted row within the model's
    // update, so the view draws it again.
    modelo_tabla->rellenar(modelo_tabla->rowCount(),
                           [&] { _vista[static_cast<std::size_t>(fila)] = _fila_vista(r, hoy()); });
    actual = r;
    _actualizar_kpis();
    {
        const QSignalBlocker bloqueo(tabla);
        tabla->selectRow(fila);
    }
    detalle();
}

// Takes the case away from its responsible once the user agrees. The service is called first, and
// a failure leaves the record and the screen untouched.
void PanelOportunidadesUnificadas::retirar() {
    FilaPtr r = actual ? actual : seleccion();
    if (!r || t(r->fila["responsable"]).empty()) return;
    if (!dialogos.pregunta(this, QStringLiteral("Retirar responsable"),
                           QStringLiteral("¿Dejar ") + q(op::texto_seguro(r->fila["cliente"])) +
                               QStringLiteral(" nuevamente por asignar?\nEl historial se conserva.")))
        return;
    try {
        servicios.retirar(anfitrion_.empresa_id, op::id_o_cero(r->fila["oportunidad_id"]));
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("No se pudo retirar"), ui::kit::explicar_error(e));
        return;
    }
    _seguimiento_resumen_cache.erase(op::id_o_cero(r->fila["oportunidad_id"]));
    // An empty responsible is how the panel recognises a case to be assigned: the row, the reading
    // and the cards all test for it. The state and the next date go too, as they belonged to the
    // work of the person who leaves.
    r->fila.poner("responsable", Valor{std::string()});
    r->fila.poner("estado", Valor{std::string()});
    r->fila.poner("proxima_gestion", Valor{});
    _refrescar_tras_escritura(r);
    if (anfitrion_.refrescar_seguimiento) QTimer::singleShot(0, this, [this] { anfitrion_.refrescar_seguimiento(); });
    if (anfitrion_.gestion_registrada) anfitrion_.gestion_registrada();
}

// Shows the case's history in a notice. If it cannot be read, the reason appears in the same place
// as the text would.
void PanelOportunidadesUnificadas::historial() {
    FilaPtr r = actual ? actual : seleccion();
    if (!r) return;
    std::string texto;
    try {
        texto = servicios.historial(anfitrion_.empresa_id, r->fila);
    } catch (const std::exception& e) {
        texto = std::string("No se pudo leer historial de responsables: ") + ui::kit::explicar_error(e).toStdString();
    }
    dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Historial de la oportunidad"), q(texto));
}

// Finds the case that another part of the screen refers to and shows it selected. It tries the id,
// then the keys, then the client with the family, and last a row made from the reference itself.
// Returns true only when the row has been found in the painted table.
bool PanelOportunidadesUnificadas::enfocar_oportunidad(const Registro& ref) {
    if (filas.empty()) cargar_desde_controlador();
    const std::int64_t id = op::id_o_cero(ref["oportunidad_id"]);
    const std::string clave = t(ref["clave_oportunidad"]);
    const std::string clave_seg = t(ref["clave_seguimiento"]);
    FilaPtr r;
    if (id != 0)
        for (const auto& f : filas)
            if (op::id_o_cero(f->fila["oportunidad_id"]) == id) {
                r = f;
                break;
            }
    if (!r && (!clave.empty() || !clave_seg.empty()))
        for (const auto& f : filas) {
            // Either of the reference's two keys may match the row's opportunity key. An empty one
            // is left out, or it would match rows without a key.
            const std::string k = t(f->fila["clave_oportunidad"]);
            if ((!clave.empty() && k == clave) || (!clave_seg.empty() && k == clave_seg)) {
                r = f;
                break;
            }
        }
    if (!r) {
        const std::string cliente = pf::plegar(t(ref["cliente"]));
        const std::string fam = pf::mayusculas(t(ref["familia"]));
        // Client and family do not identify a case for certain, so they count only when a single
        // row fits; with two candidates none is taken. A reference without a family accepts any
        // family of that client.
        std::vector<FilaPtr> candidatos;
        for (const auto& f : filas)
            if (pf::plegar(t(f->fila["cliente"])) == cliente &&
                (fam.empty() || pf::mayusculas(t(f->fila["familia"])) == fam))
                candidatos.push_back(f);
        if (candidatos.size() == 1) r = candidatos.front();
    }
    if (!r)
        // A case the panel's rows do not hold (one DORVA closed whose key the
        // latest run no longer lists): its row from the one that names it,
        // after the latest analysis' rows.
        if (auto f = op::fila_de_referencia(ref)) {
            // The new row joins `filas`, so the filters, the counts and the table treat it like
            // the others until new data is loaded.
            r = std::make_shared<op::Fila>(std::move(*f));
            filas.push_back(r);
        }
    if (!r) {
        dialogos.aviso(this, QMessageBox::Warning, QStringLiteral("Abrir oportunidad"),
                       QStringLiteral("No fue posible identificar de forma única la oportunidad seleccionada. Usa la "
                                      "búsqueda de OPORTUNIDADES para localizarla."));
        return false;
    }
    // The filters that could hide the case are opened, with signals held back so that the table is
    // repainted once, below, and not at each change.
    for (auto [c, valor] : {std::pair{familia, "TODAS"}, std::pair{asignacion_filtro, "TODAS"},
                            std::pair{responsable_filtro, "TODOS"}, std::pair{estado_filtro, "TODOS"}}) {
        const QSignalBlocker bloqueo(c);
        const int i = c->findData(QString::fromLatin1(valor));
        c->setCurrentIndex(i >= 0 ? i : 0);
    }
    {
        const QSignalBlocker bloqueo(buscar);
        // Searching for the client narrows the list, which helps the case to fall within the first
        // page. The blocked signal also keeps the search delay from starting a second repaint.
        buscar->setText(q(t(r->fila["cliente"])));
    }
    _limite_visible = _paso_visible;
    // Set before the repaint, so that `actualizar` looks for this case when it restores the
    // selection.
    actual = r;
    actualizar();
    const std::int64_t id_obj = op::id_o_cero(r->fila["oportunidad_id"]);
    const std::string clave_obj = t(r->fila["clave_oportunidad"]);
    // `actualizar` selects the first row when it does not find the case, so a selection alone
    // proves nothing. The painted rows are searched again, by id or, with an id of 0, by key,
    // before success is reported.
    for (int i = 0; i < static_cast<int>(_vista.size()); ++i) {
        const FilaPtr f = _vista[static_cast<std::size_t>(i)].r;
        if (!f || f->fila.vacio()) continue;
        const bool coincide = id_obj != 0 ? op::id_o_cero(f->fila["oportunidad_id"]) == id_obj
                                          : (!clave_obj.empty() && t(f->fila["clave_oportunidad"]) == clave_obj);
        if (!coincide) continue;
        {
            const QSignalBlocker bloqueo(tabla);
            tabla->selectRow(i);
        }
        tabla->scrollTo(modelo_tabla->index(i, 0), QAbstractItemView::PositionAtCenter);
        detalle();
        return true;
    }
    // Reached when the case was identified but is not among the painted rows, for example because
    // it lies beyond the first page. The filters stay as they were set above.
    dialogos.aviso(this, QMessageBox::Warning, QStringLiteral("Abrir oportunidad"),
                   QStringLiteral("La oportunidad existe, pero no pudo enfocarse en la tabla actual."));
    return false;
}

}  // namespace ui::equipo::oportunidades
