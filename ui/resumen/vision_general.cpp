/*
 * Reads the day's commercial priorities for one company and paints them as a headline, five
 * horizon counters, a main opportunity, a short queue and a follow-up strip. The widgets are built
 * once; after that, each read goes through the loader slot, which ends in a result, in "no run
 * yet" or in an error message. A result is stored whole in `resultado` and the panels are then
 * repainted from it, so the storing has to come before the painting. The queue and the strip are
 * emptied and rebuilt on every result, while the other labels and buttons are kept and given new
 * texts. Clicks navigate only by signals that carry an agenda group or a follow-up state.
 */
#include "ui/resumen/vision_general.hpp"

#include <QCursor>
#include <QLayoutItem>
#include <QSizePolicy>
#include <QTimer>

#include <cmath>
#include <set>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "core/servicios/tablero/sin_ejecucion.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/resumen/resumen_graficos.hpp"
#include "ui/resumen/paleta.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::resumen {

namespace pf = core::plataforma;
namespace ag = core::servicios::agenda_comercial_orbel;
namespace sv = core::servicios::seguimiento_vista_base_v1;

namespace {

using ui::kit::q;

QString miles(std::int64_t n) { return q(pf::miles_entero(n)); }

// "007": at least three digits, no separators.
QString tres_digitos(std::int64_t n) { return QStringLiteral("%1").arg(n, 3, 10, QChar('0')); }

// A null `nombre` leaves the label without an object name, so none of the sheet's `QLabel#...`
// rules apply to it and it takes just the general colour and font.
QLabel* etiqueta(const QString& texto, const char* nombre, bool ajuste = false) {
    auto* l = new QLabel(texto);
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    l->setWordWrap(ajuste);
    // Several of these labels later receive client names and reasons from the data. Under Qt's
    // automatic format a text such as "<b>x</b>" would be rendered as markup instead of being
    // shown as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A horizon's title as shown; its key (the agenda group) is written without accents.
QString rotulo(const Horizonte& h) {
    const QString clave = QString::fromUtf8(h.etiqueta);
    // Only the shown text changes. The unaccented key is still what indexes `botones_horizonte`
    // and what `abrir_agenda` carries, so a translated title must not be used in either place.
    return clave == QStringLiteral("PROXIMA GESTION") ? QStringLiteral("PRÓXIMA GESTIÓN") : clave;
}

}  // namespace

// The row order is the left-to-right order of the buttons. The first text of a row is both the key
// of its button and the group sent when it is clicked; the member pointer picks the agenda counter
// shown on it, so a counter and its title cannot drift apart.
const std::array<Horizonte, 5> PantallaVisionGeneral::HORIZONTES{{
    {"ACTUAR HOY", &ag::ResumenAgenda::actuar_hoy, "actuar_hoy", "#B5422C", "Mover ahora"},
    {"PREPARAR HOY", &ag::ResumenAgenda::preparar_hoy, "preparar_hoy", "#C98220", "Dejar listo"},
    {"ATENDER ESTA SEMANA", &ag::ResumenAgenda::atender_semana, "atender_semana", "#A39A3B", "Resolver pronto"},
    {"REACTIVAR CARTERA", &ag::ResumenAgenda::reactivar_cartera, "reactivar_cartera", "#347064", "Recuperar relación"},
    {"PROXIMA GESTION", &ag::ResumenAgenda::proxima_gestion, "proxima_gestion", "#51475F", "Mantener en ruta"},
}};

// Null and NaN both give an empty string, so a missing cell leaves its label blank. Strings pass
// through as they are and the other kinds are formatted by `pf::texto_valor`.
QString texto(const pf::Valor& valor) {
    if (pf::es_nulo(valor)) return {};
    if (const auto* d = std::get_if<double>(&valor); d && std::isnan(*d)) return {};
    if (const auto* s = std::get_if<std::string>(&valor)) return q(*s);
    return q(pf::texto_valor(valor));
}

// `filas` limits only the actions that are copied. The summary counters and the number of clients
// still describe the entire agenda, so `agenda.size()` must not be used as the count of open
// actions.
DatosPulso extraer_pulso(const ag::ResultadoAgenda& r, std::size_t filas) {
    DatosPulso d;
    d.fecha_corte = r.fecha_corte;
    d.fecha_gestion = r.fecha_gestion;
    d.resumen = r.resumen;
    const auto& t = r.agenda;
    // A column the table does not have reads as a null value, which `texto` later shows as blank.
    // An agenda with fewer columns therefore still produces rows.
    const auto celda = [&](const char* columna, std::size_t i) -> pf::Valor {
        return t.tiene_columna(columna) ? t.columna(columna).valor(i) : pf::Valor{};
    };
    // The values are positional and follow the field order of `AccionPulso`, so a field inserted
    // or moved there has to be matched here. The bound also covers a table shorter than `filas`,
    // including an empty one.
    for (std::size_t i = 0; i < std::min(filas, t.filas()); ++i)
        d.agenda.push_back({celda("grupo_agenda", i),
                            celda("cliente", i),
                            celda("accion", i),
                            celda("por_que_ahora", i),
                            celda("monto", i),
                            celda("tipo_monto", i),
                            {},
                            celda("cliente_id_orbel", i)});
    // Without the id column `clientes_abiertos` stays unset, and the headline then leaves out the
    // clients instead of giving a wrong number.
    if (t.tiene_columna("cliente_id_orbel")) {
        std::set<std::string> clientes;
        for (std::size_t i = 0; i < t.filas(); ++i) {
            const pf::Valor v = t.columna("cliente_id_orbel").valor(i);
            // A row without an id counts as a client of its own, because its key is its row
            // number. Ids A, A and null in rows 0 to 2 give the set {A, "fila 2"}, so two clients;
            // a shared key for nulls would merge unrelated rows.
            clientes.insert(pf::es_nulo(v) ? "fila " + std::to_string(i) : pf::texto_valor(v));
        }
        d.clientes_abiertos = static_cast<std::int64_t>(clientes.size());
    }
    return d;
}

// Takes at most `n` actions, one for each client, keeping the order of both sources. With n = 5,
// commitments of clients 7 and 9 and agenda rows of 7, 3, 7 and 4, the queue is 7, 9, 3, 4, and
// client 7 appears with its commitment.
std::vector<AccionPulso> cola_pulso(const DatosPulso& datos, std::size_t n) {
    std::vector<AccionPulso> r;
    std::set<std::string> clientes;
    const auto tomar = [&](const std::vector<AccionPulso>& acciones) {
        for (const auto& a : acciones) {
            if (r.size() >= n) return;
            // A client by its id, else by its name as a person reads it.
            const std::string clave =
                !pf::es_nulo(a.cliente_id_orbel)
                    ? "I:" + pf::texto_valor(a.cliente_id_orbel)
                    : "N:" + (pf::es_nulo(a.cliente) ? std::string() : pf::plegar(pf::texto_valor(a.cliente)));
            // `insert` reports true only for a key not seen before, so the first action of a
            // client wins. The "I:" and "N:" prefixes keep an id "12" apart from a client named
            // "12". Rows with neither id nor name share the key "N:", so just one of them gets in.
            if (clientes.insert(clave).second) r.push_back(a);
        }
    };
    // The order of these two calls is the priority. Swapping them would show a client's agenda
    // action in place of its commitment, and a long agenda could use up the `n` places before any
    // commitment was looked at.
    tomar(datos.compromisos);
    tomar(datos.agenda);
    return r;
}

// Turns the board's commitments into queue actions. The agenda group and the amount are not filled
// in, so whoever shows these rows has to tell them from agenda rows by `estado_seguimiento`.
std::vector<AccionPulso> compromisos_pulso(const sv::Fusion& fusion, pf::Fecha hoy) {
    std::vector<AccionPulso> r;
    for (const sv::Caso* c : sv::compromisos_del_dia(fusion, hoy)) {
        const auto& f = c->fila;
        const auto dia = sv::_fecha(f["fecha_proxima_gestion"]);
        AccionPulso a;
        a.cliente = f["cliente"];
        // Only a date strictly before `hoy` is overdue. With `hoy` on 15 March, a date of 12 March
        // gives "Seguimiento vencido" and that date; 15 March itself, or a date that could not be
        // read, gives "Seguimiento para hoy".
        a.accion = pf::Valor{dia && *dia < hoy ? "Seguimiento vencido · " + pf::texto_dmy(*dia)
                                               : std::string("Seguimiento para hoy")};
        a.por_que_ahora = f["comentario"];
        // This state does two jobs in `rellenar_cola`: being non-empty marks the row as a
        // follow-up, and its text is what the click sends to `abrir_seguimiento`.
        a.estado_seguimiento = sv::_estado_visible(f, hoy);
        a.cliente_id_orbel = f["cliente_id_orbel"];
        r.push_back(std::move(a));
    }
    return r;
}

FuentesPulso FuentesPulso::predeterminadas() {
    return {[](std::int64_t empresa) {
        const auto agenda = ag::obtener_agenda_comercial(empresa);
        DatosPulso d = extraer_pulso(agenda);
        // Each counter holds what it opens: PENDIENTES the agenda's open
        // actions, the others the board's cases, from the board's own read;
        // the day's commitments come first in the list, by the clock.
        const auto tablero = sv::leer_tablero(empresa, pf::hoy_local());
        // The strip and the commitments both use the day carried by the board's read instead of
        // asking the clock again, so a read that runs across midnight does not judge them by two
        // different days.
        d.franja = sv::franja_seguimiento(ag::claves_agenda(agenda), tablero.fusion, tablero.hoy);
        d.compromisos = compromisos_pulso(tablero.fusion, tablero.hoy);
        d.casos_abiertos = core::servicios::resumen::abiertos(empresa).casos;
        return d;
    }};
}

// Removes everything from position `conservar` onward and leaves the earlier items untouched. With
// 7 items and `conservar` = 1 it takes position 1 six times, since the rest move down after each
// `takeAt`.
void limpiar_layout_dinamico(QLayout* layout, int conservar) {
    while (layout->count() > conservar) {
        QLayoutItem* item = layout->takeAt(conservar);
        if (QWidget* w = item->widget()) {
            // `deleteLater` waits for the event loop, so without `hide` the old widget could stay
            // visible over its replacement. The deferred deletion also allows a refill while a
            // signal of one of these buttons is still being handled.
            w->hide();
            w->deleteLater();
        }
        // `takeAt` hands the item over to the caller, and deleting it does not delete the widget
        // it held. Stretches have no widget, so for them this is the only cleanup.
        delete item;
    }
}

PantallaVisionGeneral::PantallaVisionGeneral(std::int64_t empresa_id_, QWidget* parent, FuentesPulso fuentes)
    : PantallaVisionGeneralBase(parent), empresa_id(empresa_id_), fuentes_(std::move(fuentes)) {
    setObjectName(QStringLiteral("pulsoJornada"));
    cargador_ = new ui::kit::RanuraLectura(this, ui::kit::Solapes::descartar);
    // No pulse at all (nothing) while the company has no run yet.
    cargador_->configurar<std::optional<DatosPulso>>(
        [this] {
            // This part touches the button, the progress bar and the status label, which exist
            // only after `construir_interfaz`. No read may therefore be requested before the
            // constructor has reached that call.
            boton_actualizar->setEnabled(false);
            progreso->show();
            estado->setText(QStringLiteral("Ordenando clientes, momentos y seguimiento…"));
            // The reading function holds copies of the reader and the company id rather than
            // `this`, so it needs nothing from the screen while it runs.
            return [leer = fuentes_.leer, empresa = empresa_id]() -> std::optional<DatosPulso> {
                // Having no run yet is an ordinary state of a new company, so it becomes an empty
                // result and reaches `mostrar_sin_ejecucion`. Other exceptions are not caught here
                // and do not pass for an empty pulse.
                try {
                    return leer(empresa);
                } catch (const core::servicios::dashboard_orbel::SinEjecucion&) {
                    return std::nullopt;
                }
            };
        },
        [this](std::optional<DatosPulso> datos) {
            if (datos) recibir_resultado(std::move(*datos));
            else mostrar_sin_ejecucion();
        },
        [this](const QString& mensaje) { recibir_error(mensaje); });
    connect(cargador_, &ui::kit::RanuraLectura::terminada, this, [this](bool) {
        // When another read is already active as one ends, the button stays disabled and the bar
        // stays visible; the end of that later read restores them.
        if (cargador_->activa()) return;
        boton_actualizar->setEnabled(true);
        progreso->hide();
    });
    construir_interfaz();
    // The first read waits for the event loop, so the code that creates the screen can connect to
    // its signals before the loading starts.
    QTimer::singleShot(0, this, [this] { cargar(); });
}

bool PantallaVisionGeneral::cargador_activo() const { return cargador_->activa(); }

void PantallaVisionGeneral::cargar() { cargador_->solicitar(); }

void PantallaVisionGeneral::vencer() { cargador_->vencer(); }

void PantallaVisionGeneral::construir_interfaz() {
    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(9);

    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(12);
    auto* bloque_titulo = new QVBoxLayout;
    bloque_titulo->setSpacing(2);
    sobretitulo = etiqueta(QStringLiteral("PULSO DE LA JORNADA"), "sobretitulo");
    titulo = etiqueta(QStringLiteral("Prioridades que requieren atención"), "tituloPulso");
    frase = etiqueta(QStringLiteral("Revisando las recomendaciones y sus motivos…"), "frasePulso", true);
    bloque_titulo->addWidget(sobretitulo);
    bloque_titulo->addWidget(titulo);
    bloque_titulo->addWidget(frase);
    cabecera->addLayout(bloque_titulo, 1);
    boton_actualizar = new QPushButton(QStringLiteral("Actualizar prioridades"));
    boton_actualizar->setObjectName(QStringLiteral("botonActualizar"));
    boton_actualizar->setCursor(Qt::PointingHandCursor);
    connect(boton_actualizar, &QPushButton::clicked, this, [this] { cargar(); });
    cabecera->addWidget(boton_actualizar, 0, Qt::AlignTop);
    principal->addLayout(cabecera);

    progreso = new QProgressBar;
    // An equal minimum and maximum of 0 makes Qt show a busy bar with no percentage, because the
    // length of the read is not known.
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setFixedHeight(3);
    principal->addWidget(progreso);

    auto* horizonte = new QFrame;
    horizonte->setObjectName(QStringLiteral("horizonte"));
    auto* layout_horizonte = new QHBoxLayout(horizonte);
    layout_horizonte->setContentsMargins(0, 0, 0, 0);
    layout_horizonte->setSpacing(8);
    for (const auto& h : HORIZONTES) {
        const QString etiqueta_h = QString::fromUtf8(h.etiqueta);
        auto* b = new QPushButton(QStringLiteral("—\n") + rotulo(h));
        b->setMinimumHeight(70);
        b->setObjectName(QStringLiteral("botonHorizonte"));
        b->setCursor(Qt::PointingHandCursor);
        // The pieces are joined inside the parentheses before `arg` runs, since the %1 sits in a
        // middle piece. It receives the horizon's colour, which is used only for the left border.
        b->setStyleSheet(
            (QStringLiteral("QPushButton#botonHorizonte{background:") + paleta::PANEL + QStringLiteral(";color:") +
             paleta::TINTA + QStringLiteral(";border:1px solid ") + paleta::LINEA +
             QStringLiteral(";border-left:3px solid %1;border-radius:8px;padding:7px 10px;"
                            "text-align:left;font-size:11px;font-weight:700;}"
                            "QPushButton#botonHorizonte:hover{background:") +
             paleta::LILA_SUAVE + QStringLiteral(";border-color:") + paleta::ACENTO_APAGADO + QStringLiteral(";}"))
                .arg(QString::fromLatin1(h.color)));
        b->setToolTip(QString::fromUtf8(h.pista) + QStringLiteral(" · abrir Agenda"));
        connect(b, &QPushButton::clicked, this, [this, etiqueta_h] { emit abrir_agenda(etiqueta_h); });
        layout_horizonte->addWidget(b, 1);
        // Indexed by the unaccented key. Both repainting methods look the buttons up with the same
        // key and use the pointer without a check, so every row of `HORIZONTES` needs its button
        // here.
        botones_horizonte.insert(etiqueta_h, b);
    }
    principal->addWidget(horizonte);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(10);
    auto* foco = new QFrame;
    foco->setObjectName(QStringLiteral("panelFoco"));
    auto* layout_foco = new QVBoxLayout(foco);
    layout_foco->setContentsMargins(18, 15, 18, 14);
    layout_foco->setSpacing(7);
    layout_foco->addWidget(etiqueta(QStringLiteral("OPORTUNIDAD PRINCIPAL"), "etiquetaSeccion"));
    cliente_principal = etiqueta(QStringLiteral("Preparando prioridad…"), "clientePrincipal", true);
    razon_principal = etiqueta({}, "razonPrincipal", true);
    accion_principal = etiqueta({}, "accionPrincipal", true);
    monto_principal = etiqueta({}, "montoPrincipal", true);
    layout_foco->addWidget(cliente_principal);
    layout_foco->addWidget(razon_principal);
    layout_foco->addWidget(etiqueta(QStringLiteral("ACCIÓN SUGERIDA"), "etiquetaSeccion"));
    layout_foco->addWidget(accion_principal);
    layout_foco->addStretch(1);
    layout_foco->addWidget(monto_principal);
    boton_abrir_principal = new QPushButton(QStringLiteral("Abrir Agenda"));
    boton_abrir_principal->setObjectName(QStringLiteral("botonPrincipal"));
    boton_abrir_principal->setCursor(Qt::PointingHandCursor);
    connect(boton_abrir_principal, &QPushButton::clicked, this, [this] { abrir_grupo_principal(); });
    layout_foco->addWidget(boton_abrir_principal);
    // The spare width is shared 11 to 9 with the queue panel, so this one gets about 55 percent of
    // it.
    cuerpo->addWidget(foco, 11);

    auto* cola = new QFrame;
    cola->setObjectName(QStringLiteral("panelCola"));
    layout_cola = new QVBoxLayout(cola);
    layout_cola->setContentsMargins(15, 13, 15, 12);
    layout_cola->setSpacing(2);
    // This title has to remain item 0 of the layout: the refills clear it from position 1 on, and
    // a widget placed before the title would push the title into the part that is deleted.
    layout_cola->addWidget(etiqueta(QStringLiteral("SIGUIENTES PRIORIDADES · TOP 5"), "etiquetaSeccion"));
    // A placeholder that lasts until the first refill, when it is deleted with the other items
    // after the title. Later code must not use this pointer.
    mensaje_cola = etiqueta(QStringLiteral("Las siguientes acciones aparecerán aquí."), nullptr, true);
    layout_cola->addWidget(mensaje_cola);
    layout_cola->addStretch(0);
    cuerpo->addWidget(cola, 9);
    principal->addLayout(cuerpo);

    auto* seguimiento = new QFrame;
    seguimiento->setObjectName(QStringLiteral("franjaSeguimiento"));
    layout_seguimiento = new QHBoxLayout(seguimiento);
    layout_seguimiento->setContentsMargins(5, 5, 5, 5);
    layout_seguimiento->setSpacing(6);
    principal->addWidget(seguimiento);

    estado = etiqueta(QStringLiteral("Preparando información…"), "estado", true);
    principal->addWidget(estado);

    // With a fixed vertical policy the screen keeps the height its contents ask for. That height
    // varies with the queue and the wrapped texts, which is why `contenido_cambiado` is emitted
    // after every repaint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    aplicar_estilos();
}

void PantallaVisionGeneral::aplicar_estilos() {
    // The sheet is joined in full before `arg` puts the font family in its only placeholder.
    // Another percent sign followed by a digit in any piece would also count as a placeholder.
    setStyleSheet(
        (QStringLiteral("*{color:") + paleta::TINTA +
         QStringLiteral(";font-family:%1;}"
                        "QLabel#sobretitulo,QLabel#etiquetaSeccion{color:") +
         paleta::ACENTO +
         QStringLiteral(";font-size:10px;font-weight:750;}"
                        "QLabel#tituloPulso{color:") +
         paleta::TINTA +
         QStringLiteral(";font-size:18px;font-weight:750;}"
                        "QLabel#frasePulso,QLabel#estado{color:") +
         paleta::GRIS +
         QStringLiteral(";font-size:11px;}"
                        "QProgressBar{border:none;background:") +
         paleta::LINEA_SUAVE +
         QStringLiteral(";}"
                        "QProgressBar::chunk{background:") +
         paleta::ACENTO +
         QStringLiteral(";}"
                        "QFrame#panelFoco,QFrame#panelCola{background:") +
         paleta::PANEL + QStringLiteral(";border:1px solid ") + paleta::LINEA +
         QStringLiteral(";border-radius:10px;}"
                        "QLabel#clientePrincipal{color:") +
         paleta::TINTA +
         QStringLiteral(";font-size:18px;font-weight:800;}"
                        "QLabel#razonPrincipal{color:#6A6075;font-size:12px;}"
                        "QLabel#accionPrincipal{color:#3A3445;font-size:12px;font-weight:650;}"
                        "QLabel#montoPrincipal{color:") +
         paleta::ACENTO +
         QStringLiteral(";font-size:15px;font-weight:750;}"
                        "QPushButton#botonActualizar{background:") +
         paleta::PANEL + QStringLiteral(";color:") + paleta::ACENTO +
         QStringLiteral(";border:1px solid #DDD1ED;border-radius:7px;"
                        "padding:8px 12px;font-size:11px;font-weight:650;}"
                        "QPushButton#botonPrincipal{background:") +
         paleta::ACENTO + QStringLiteral(";color:") + paleta::PANEL +
         QStringLiteral(";border:none;border-radius:7px;padding:9px "
                        "13px;font-size:11px;font-weight:750;text-align:center;}"
                        "QPushButton#botonActualizar:hover{background:") +
         paleta::LILA_SUAVE +
         QStringLiteral(";}"
                        "QPushButton#botonPrincipal:hover{background:#623398;}"
                        "QPushButton#botonPrincipal:disabled{background:") +
         paleta::ACENTO_APAGADO +
         QStringLiteral(";}"
                        "QPushButton[cola=\"true\"]{background:") +
         paleta::PANEL + QStringLiteral(";color:") + paleta::TINTA +
         QStringLiteral(";border:none;border-bottom:1px solid ") + paleta::LINEA_SUAVE +
         QStringLiteral(";"
                        "text-align:left;padding:5px 5px;font-size:11px;}"
                        "QPushButton[cola=\"true\"]:hover{color:") +
         paleta::ACENTO +
         QStringLiteral(";background:#F9F6FD;}"
                        "QFrame#franjaSeguimiento{background:") +
         paleta::FONDO_ALTERNO + QStringLiteral(";border:1px solid ") + paleta::LINEA +
         QStringLiteral(
             ";border-radius:7px;}"
             "QPushButton[seguimiento=\"true\"]{background:transparent;color:#51465D;border:0;padding:6px 8px;"
             "font-size:11px;text-align:left;}"
             "QPushButton[seguimiento=\"true\"]:hover{color:") +
         paleta::ACENTO + QStringLiteral(";}"))
            .arg(QString::fromUtf8(ui::FAMILIA_FUENTE)));
}

void PantallaVisionGeneral::recibir_resultado(DatosPulso datos) {
    resultado = std::move(datos);
    actualizar_contenido();
    emit contenido_cambiado();
}

void PantallaVisionGeneral::mostrar_sin_ejecucion() {
    resultado.reset();
    // An empty group makes `abrir_grupo_principal` do nothing, so a group left from an earlier
    // result cannot be opened from here.
    grupo_principal.clear();
    sobretitulo->setText(QStringLiteral("PULSO DE LA JORNADA"));
    frase->setText(QStringLiteral("Todavía no hay datos comerciales para organizar prioridades."));
    cliente_principal->setText(QStringLiteral("Sin oportunidades para mostrar"));
    razon_principal->clear();
    accion_principal->setText(QStringLiteral("Carga y analiza un archivo de ventas desde DATOS."));
    monto_principal->clear();
    boton_abrir_principal->setEnabled(false);
    for (const auto& h : HORIZONTES)
        botones_horizonte.value(QString::fromUtf8(h.etiqueta))
            ->setText(QStringLiteral("0  ") + rotulo(h) + "\n" + QString::fromUtf8(h.pista));
    limpiar_layout_dinamico(layout_cola, 1);
    auto* aviso = etiqueta(QStringLiteral("Las prioridades aparecerán después de incorporar y analizar tus ventas."),
                           nullptr, true);
    layout_cola->addWidget(aviso);
    // The strip has no permanent items, hence the 0. It stays empty until a read brings a result.
    limpiar_layout_dinamico(layout_seguimiento, 0);
    estado->setText(QStringLiteral("DORVA está listo para importar información comercial."));
    emit contenido_cambiado();
}

// Drops the stored result but rewrites only the sentence and the status line. The counters, the
// main opportunity and the queue go on showing their last texts, or the initial ones if no read
// has succeeded.
void PantallaVisionGeneral::recibir_error(const QString& mensaje) {
    resultado.reset();
    frase->setText(QStringLiteral("No fue posible preparar el pulso comercial."));
    estado->setText(mensaje);
    emit contenido_cambiado();
}

void PantallaVisionGeneral::actualizar_contenido() {
    // Needs `resultado` to hold a value, since it is dereferenced without a check;
    // `recibir_resultado` fills it just before calling.
    const DatosPulso& r = *resultado;
    const auto& resumen = r.resumen;
    QString corte = q(r.fecha_corte);
    // Only a midnight time is cut: "2024-03-31T00:00:00" becomes "2024-03-31", while a cut-off
    // with another time keeps it.
    corte.remove(QStringLiteral("T00:00:00"));
    sobretitulo->setText(QStringLiteral("PULSO DE LA JORNADA  /  CORTE ") + corte);
    // The company's open cases head the sentence, the one count every screen
    // shows; then, where they differ, the part of them the agenda lists now
    // (its open actions, the strip's PENDIENTES and what AGENDA lists as
    // requiring attention: the others are postponed to a later day or wait
    // without a next date). The clients are said when a client holds more
    // than one of the agenda's actions.
    const std::int64_t abiertos = resumen.total;
    QString texto_abiertos;
    // With 12 open cases, 9 agenda actions and 7 clients the sentence starts "12 casos abiertos; 9
    // en la agenda en 7 clientes." With 9 cases the middle part is dropped, and with 9 clients the
    // last one is. If the case count is missing, the agenda's total heads the sentence as
    // "movimientos".
    if (r.casos_abiertos) {
        texto_abiertos = q(pf::cantidad(*r.casos_abiertos, "caso abierto", "casos abiertos"));
        if (*r.casos_abiertos != abiertos)
            texto_abiertos += QStringLiteral("; ") + q(pf::cantidad(abiertos, "en la agenda", "en la agenda"));
    } else {
        texto_abiertos = q(pf::cantidad(abiertos, "movimiento abierto", "movimientos abiertos"));
    }
    if (r.clientes_abiertos && *r.clientes_abiertos < abiertos)
        texto_abiertos += QStringLiteral(" en ") + q(pf::cantidad(*r.clientes_abiertos, "cliente", "clientes"));
    QString frase_texto = texto_abiertos + QStringLiteral(". ") +
                          q(pf::cantidad(resumen.actuar_hoy, "requiere atención hoy", "requieren atención hoy")) +
                          QStringLiteral(".");
    if (!r.compromisos.empty())
        frase_texto +=
            QStringLiteral(" ") +
            q(pf::cantidad(static_cast<std::int64_t>(r.compromisos.size()), "seguimiento es para hoy o está vencido",
                           "seguimientos son para hoy o están vencidos")) +
            QStringLiteral(".");
    frase->setText(frase_texto);
    for (const auto& h : HORIZONTES) {
        const QString etiqueta_h = QString::fromUtf8(h.etiqueta);
        QPushButton* b = botones_horizonte.value(etiqueta_h);
        b->setText(miles(resumen.*(h.cuenta)) + "  " + rotulo(h) + "\n" + QString::fromUtf8(h.pista));
        b->setToolTip(QStringLiteral("Abrir Agenda · ") + rotulo(h) +
                      QStringLiteral(". Los importes de las oportunidades pueden tener significados distintos; no se "
                                     "deben sumar como ventas garantizadas."));
    }
    // Only the agenda decides this panel. With an empty agenda and pending commitments it reads
    // "Jornada despejada", while the queue below is still filled with those commitments.
    if (r.agenda.empty()) {
        grupo_principal.clear();
        cliente_principal->setText(QStringLiteral("Jornada despejada"));
        accion_principal->setText(QStringLiteral("No hay acciones activas."));
        razon_principal->clear();
        monto_principal->clear();
        boton_abrir_principal->setEnabled(false);
    } else {
        // The first agenda row is the main opportunity. `cola_pulso` starts from that same row, so
        // the action can also appear in the queue.
        const AccionPulso& a = r.agenda.front();
        grupo_principal = texto(a.grupo_agenda);
        cliente_principal->setText(texto(a.cliente));
        accion_principal->setText(texto(a.accion));
        razon_principal->setText(texto(a.por_que_ahora));
        monto_principal->setText(q(ag::moneda(a.monto)) + QStringLiteral("  ·  ") + texto(a.tipo_monto));
        boton_abrir_principal->setText(QStringLiteral("ABRIR ") + grupo_principal);
        boton_abrir_principal->setEnabled(true);
    }
    // The day's follow-up commitments first, then the agenda's work order.
    rellenar_cola(cola_pulso(r));
    rellenar_seguimiento(r.franja);
    estado->setText(QStringLiteral("Actualizado para gestión: ") + q(r.fecha_gestion) +
                    QStringLiteral("  ·  Orbel trabaja con datos locales."));
}

void PantallaVisionGeneral::rellenar_cola(const std::vector<AccionPulso>& datos) {
    limpiar_layout_dinamico(layout_cola, 1);
    if (datos.empty()) {
        layout_cola->addWidget(etiqueta(QStringLiteral("No hay acciones abiertas."), nullptr, true));
        layout_cola->addStretch();
        return;
    }
    int numero = 0;
    for (const auto& a : datos) {
        ++numero;
        auto* b = new QPushButton(QStringLiteral("%1  ").arg(numero, 2, 10, QChar('0')) +
                                  kit::texto_literal(texto(a.cliente)) + QStringLiteral("\n     ") +
                                  kit::texto_literal(texto(a.accion)));
        b->setFixedHeight(47);
        // The sheet selects these buttons by this property. It is set before the button joins the
        // layout because Qt does not re-evaluate property selectors by itself once a widget has
        // been styled.
        b->setProperty("cola", true);
        b->setCursor(Qt::PointingHandCursor);
        // A follow-up state marks a commitment: its tooltip gives the reason and its click opens
        // the follow-up. Agenda rows show their amount instead and open their group; commitments
        // carry no amount to show.
        if (!a.estado_seguimiento.empty()) {
            b->setToolTip(tooltip_plano(texto(a.cliente) + "\n" + texto(a.accion) + "\n" + texto(a.por_que_ahora)));
            // Captured by value because `a` belongs to a temporary queue that is gone once the
            // refill ends, long before a click can arrive.
            const QString estado_s = q(a.estado_seguimiento);
            connect(b, &QPushButton::clicked, this, [this, estado_s] { emit abrir_seguimiento(estado_s); });
        } else {
            b->setToolTip(tooltip_plano(texto(a.cliente) + "\n" + texto(a.accion) + "\n" + q(ag::moneda(a.monto)) +
                                        QStringLiteral(" · ") + texto(a.tipo_monto)));
            const QString grupo = texto(a.grupo_agenda);
            connect(b, &QPushButton::clicked, this, [this, grupo] { emit abrir_agenda(grupo); });
        }
        layout_cola->addWidget(b);
    }
    layout_cola->addStretch();
}

void PantallaVisionGeneral::rellenar_seguimiento(const FranjaSeguimiento& franja) {
    limpiar_layout_dinamico(layout_seguimiento, 0);
    // One button for each entry of `FRANJA`, in its order, with a count padded to three digits
    // such as "007". An entry with no state of its own opens the whole agenda instead of the
    // follow-up.
    for (const auto& f : core::servicios::estados_caso::FRANJA) {
        auto* b = new QPushButton(tres_digitos(franja.cuenta(f.cubeta)) + "  " + QString::fromUtf8(f.etiqueta));
        b->setProperty("seguimiento", true);
        b->setCursor(Qt::PointingHandCursor);
        if (f.estado) {
            const QString estado_f = QString::fromLatin1(f.estado);
            connect(b, &QPushButton::clicked, this, [this, estado_f] { emit abrir_seguimiento(estado_f); });
        } else {
            connect(b, &QPushButton::clicked, this, [this] { emit abrir_agenda(QString::fromLatin1(TODA_LA_AGENDA)); });
        }
        layout_seguimiento->addWidget(b, 1);
    }
}

void PantallaVisionGeneral::abrir_grupo_principal() {
    // The button starts out enabled, so it can be clicked before the first result arrives, and an
    // agenda row may have no group. In both cases the group is empty and no signal is sent.
    if (!grupo_principal.isEmpty()) emit abrir_agenda(grupo_principal);
}

}  // namespace ui::resumen
