// OPORTUNIDADES, SUPERVISIÓN and RESULTADOS: the opportunities of the latest
// cut with their detail and the assignment actions; the assigned cases and
// their follow-up; the 30-day comparison before and after each case.
#include <QHBoxLayout>
#include "core/servicios/reglas/etiquetas.hpp"
#include "ui/kit/lectura.hpp"
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::mi_equipo {

namespace pf = core::plataforma;
namespace vocabulario_casos = core::servicios::vocabulario_casos;

namespace {

using ui::kit::q;
// Shows three views over one loaded snapshot, _datos: the opportunities, the cases that have an
// owner, and what each customer bought before and after. For each view one method creates the
// widgets and another filters the rows by the chosen seller and fills the table, so the first has
// to run before the second. The second and third views read the same list, supervision. Assigning
// and withdrawing go through servicios, then announce the change and call cargar, so the tables
// are not edited in place. Dialogs work on a copy of the row, because a reload may replace the
// original.
std::string t(const pf::Valor& v) { return _texto(v).toStdString(); }
// Writes the digits without grouping, so 1234 stays 1234.
QString plano(std::int64_t n) { return q(std::to_string(n)); }

QLabel* etiqueta(const QString& texto, const char* nombre, bool ajuste = false) {
    auto* l = new QLabel(texto);
    l->setObjectName(nombre);
    l->setWordWrap(ajuste);
    return l;
}

// Lets the columns read a result without testing for it each time. A row without one gets a shared
// default object; it is static, so the reference returned stays valid. Otherwise the reference
// points into the row and lasts as long as the row does.
const ec::ResultadoCaso& resultado(const FilaEquipo& f) {
    static const ec::ResultadoCaso vacio;
    return f.capa.resultado_v33 ? *f.capa.resultado_v33 : vacio;
}

QString signo_y_dinero(double v) {
    // "-$1,234" as every amount reads; a rise carries its "+".
    return (v > 0 ? QStringLiteral("+") : QString()) + _dinero(std::optional<double>(v));
}

// The family column (1) is painted by the screen's family colouring.
ColumnasEquipo<FilaEquipo> columnas_oportunidades() {
    // Position matters: the page sets the width of column 4 and the painter colours column 1 by
    // index.
    auto c = columnas_equipo<FilaEquipo>(
        {{QStringLiteral("Cliente / oportunidad"), [](const FilaEquipo& f) { return _texto(f.fila["cliente"]); }},
         {QStringLiteral("Familia"), [](const FilaEquipo& f) { return _texto(f.fila["familia"]); }},
         {QStringLiteral("Score"), [](const FilaEquipo& f) { return puntos_enteros(_numero(f.fila["score"])); }},
         {QStringLiteral("Estado"), [](const FilaEquipo& f) { return _texto(f.fila["estado"]); }},
         {QStringLiteral("Responsable"), [](const FilaEquipo& f) {
              // An empty owner is shown as a phrase here, but the data stays empty; retirar tests
              // the data and not this text.
              const QString r = _texto(f.fila["responsable"]);
              return r.isEmpty() ? QStringLiteral("SIN ASIGNAR") : r;
          }}});
    // The tooltip brings together the signal, the short product reading and the recommended
    // action, one per line, so that they can be read without selecting the row.
    c[0].ayuda = [](const FilaEquipo* f) -> QVariant {
        return _texto(f->fila["detector"]) + "\n" + _texto(f->fila["tabla_breve_v32"]) + "\n" +
               _texto(f->fila["accion_recomendada"]);
    };
    return c;
}

}  // namespace

// ---- OPORTUNIDADES --------------------------------------------------------------------------------

QWidget* PantallaMiEquipo::_oportunidades() {
    // The page is created without a parent and returned for the caller to place. Search box,
    // family filter, table and detail are kept in members because _pintar_oportunidades, _detalle
    // and the jump from the interventions use them afterwards.
    auto* pagina = new QWidget;
    auto* l = new QVBoxLayout(pagina);
    l->setContentsMargins(8, 5, 8, 6);
    l->setSpacing(5);
    l->addWidget(
        _cabecera_seccion(QStringLiteral("04 · De la oportunidad al responsable"),
                          QStringLiteral("Selecciona una señal. Revisa su diagnóstico y sus productos; después "
                                         "decide a quién asignar la gestión.")));
    auto* filtros = new QHBoxLayout;
    buscar_oportunidad = new QLineEdit;
    buscar_oportunidad->setPlaceholderText(QStringLiteral("Buscar cliente, señal, acción o familia"));
    familia = new QComboBox;
    ui::rueda_solo_con_foco(familia);
    // Just the general item is added here. The signals are connected after it, since adding the
    // first item changes the current index and would start the painter before the table and the
    // detail exist.
    familia->addItem(QStringLiteral("Todas las familias"), QStringLiteral("TODAS"));
    // Every change of the text filters again. This works on rows already in memory and asks the
    // services for nothing.
    connect(buscar_oportunidad, &QLineEdit::textChanged, this, [this] { _pintar_oportunidades(); });
    connect(familia, &QComboBox::currentIndexChanged, this, [this] { _pintar_oportunidades(); });
    filtros->addWidget(buscar_oportunidad, 1);
    filtros->addWidget(familia);
    l->addLayout(filtros);
    auto* division = new QSplitter(Qt::Horizontal);
    division->setChildrenCollapsible(false);
    auto* izq = new QWidget;
    auto* li = new QVBoxLayout(izq);
    li->setContentsMargins(2, 0, 2, 0);
    li->addWidget(etiqueta(QStringLiteral("OPORTUNIDADES · selecciona una para ver su contexto"), "eqMicro"));
    tabla_oportunidades = tabla_equipo(columnas_oportunidades());
    // Set to interactive so that the width given next holds and the user can still change it.
    tabla_oportunidades->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Interactive);
    tabla_oportunidades->setColumnWidth(4, 140);
    // The detail follows the selection through this connection, including when
    // _seleccionar_oportunidad selects a row from code.
    ui::kit::al_cambiar_seleccion(tabla_oportunidades, this, [this] { _detalle(); });
    li->addWidget(tabla_oportunidades, 1);
    auto* der = new QWidget;
    auto* ld = new QVBoxLayout(der);
    ld->setContentsMargins(2, 0, 2, 0);
    ld->setSpacing(5);
    ld->addWidget(etiqueta(QStringLiteral("DIAGNÓSTICO Y ACCIÓN DE LA OPORTUNIDAD"), "eqMicro"));
    detalle = new QTextBrowser;
    detalle->setObjectName("eqDetalleOportunidad");
    // The detail is generated text: clicking inside it neither opens another program nor moves the
    // viewer to another document.
    detalle->setOpenExternalLinks(false);
    detalle->setOpenLinks(false);
    detalle->setLineWrapMode(QTextEdit::WidgetWidth);
    detalle->setMinimumHeight(175);
    detalle->setHtml(
        QStringLiteral("<p>Selecciona una oportunidad para ver su diagnóstico y sus acciones disponibles.</p>"));
    ld->addWidget(detalle, 1);
    auto* asignar_b = new QPushButton(QStringLiteral("ASIGNAR / CAMBIAR"));
    asignar_b->setObjectName("eqBoton");
    asignar_b->setToolTip(QStringLiteral("Asignar responsable o cambiar una responsabilidad existente"));
    auto* agenda = new QPushButton(QStringLiteral("ABRIR AGENDA"));
    auto* evidencia = new QPushButton(QStringLiteral("VER EVIDENCIA"));
    evidencia->setToolTip(QStringLiteral("Abrir productos y fundamentos de la recomendación"));
    auto* historial = new QPushButton(QStringLiteral("HISTORIAL"));
    historial->setToolTip(QStringLiteral("Consultar historial de responsables"));
    auto* retirar_b = new QPushButton(QStringLiteral("RETIRAR RESPONSABLE"));
    connect(asignar_b, &QPushButton::clicked, this, [this] { asignar(); });
    // The page just announces the wish to open the agenda; whoever is connected to the signal
    // decides how to show it.
    connect(agenda, &QPushButton::clicked, this, [this] { emit abrir_agenda(); });
    connect(evidencia, &QPushButton::clicked, this, [this] { _abrir_detalle_oportunidad_v3(); });
    connect(historial, &QPushButton::clicked, this, [this] { ver_historial(); });
    connect(retirar_b, &QPushButton::clicked, this, [this] { retirar(); });
    // The five buttons get the same height limits, which keeps the two rows low and leaves the
    // height to the diagnosis above them.
    for (auto* b : {asignar_b, agenda, evidencia, historial, retirar_b}) {
        b->setMaximumHeight(31);
        b->setMinimumHeight(0);
    }
    auto* fila1 = new QHBoxLayout;
    fila1->setSpacing(5);
    fila1->addWidget(asignar_b, 1);
    fila1->addWidget(agenda, 1);
    auto* fila2 = new QHBoxLayout;
    fila2->setSpacing(5);
    fila2->addWidget(evidencia);
    fila2->addWidget(historial);
    fila2->addWidget(retirar_b);
    ld->addLayout(fila1);
    ld->addLayout(fila2);
    division->addWidget(izq);
    division->addWidget(der);
    division->setSizes({760, 700});
    l->addWidget(division, 1);
    return pagina;
}

// Filters the loaded opportunities by family, seller and search text; a row has to pass all three.
// The table gets pointers into the snapshot in their original order, and nothing is copied or
// sorted here.
void PantallaMiEquipo::_pintar_oportunidades() {
    QString fam = familia->currentData().toString();
    // A combo box without a current item gives empty data, and that is read as no family filter
    // instead of as a family with an empty name.
    if (fam.isEmpty()) fam = QStringLiteral("TODAS");
    const std::string familia_sel = fam.toStdString();
    // Trimmed, so a search made of blanks filters nothing. It is folded with the same function as
    // the row text below; folding just one side would make matches fail.
    const std::string buscado = pf::plegar(pf::recortar(buscar_oportunidad->text().toStdString()));
    const std::string sel = _seleccion_vendedor();
    std::vector<const FilaEquipo*> filas;
    if (_datos)
        for (const auto& op : _datos->oportunidades) {
            const auto& r = op.fila;
            if (familia_sel != "TODAS" && pf::texto_valor(r["familia"]) != familia_sel) continue;
            // The null test goes first, so an unassigned opportunity is left out as soon as a
            // seller is chosen and its empty owner is not compared with the name.
            if (sel != eg::TODOS && (pf::es_nulo(r["responsable"]) || pf::texto_valor(r["responsable"]) != sel))
                continue;
            if (!buscado.empty()) {
                std::string texto;
                // Joins the searchable fields into one text. The space between them keeps the end
                // of one field from running into the start of the next: customer Sol and family
                // Rojo give Sol Rojo, not SolRojo. A search can therefore also match across two
                // neighbouring fields.
                for (const char* k : {"cliente", "familia", "descripcion", "accion_recomendada", "detector",
                                      "resumen_productos_v3", "resumen_variaciones_v32"})
                    texto += (texto.empty() && k == std::string("cliente") ? "" : " ") + t(r[k]);
                if (pf::plegar(texto).find(buscado) == std::string::npos) continue;
            }
            filas.push_back(&op);
        }
    auto columnas = columnas_oportunidades();
    // The column is coloured before the set is moved into the table. The owner passed with the
    // rows is _datos, since the pointers lead into it.
    _colorear_familias_v3(columnas[1]);
    rellenar(tabla_oportunidades, std::move(filas), std::move(columnas), _datos);
    // Called directly because the row that was selected may have been filtered out, and the panel
    // must not go on describing it.
    _detalle();
}

// Rebuilds the whole panel from the selected row each time. With no selection it returns to the
// prompt, so no text of an earlier opportunity remains.
void PantallaMiEquipo::_detalle() {
    const auto* op = registro_actual<FilaEquipo>(tabla_oportunidades);
    if (!op) {
        detalle->setHtml(
            QStringLiteral("<p style=\"color:#777081;\">Selecciona una oportunidad para revisar su "
                           "diagnóstico y después decidir una gestión.</p>"));
        return;
    }
    const auto& r = op->fila;
    // Escapes the content but not the title, so titles have to be fixed text. Blank content
    // becomes a phrase, which keeps every numbered section in place even when its field is empty.
    const auto bloque = [](const QString& titulo, const QString& contenido) {
        const QString c = contenido.trimmed();
        return "<p style=\"font-weight:700;color:#654591;margin-top:11px;margin-bottom:4px;\">" + titulo +
               "</p><p style=\"color:#352D3E;margin-top:1px;margin-bottom:7px;\">" +
               (c.isEmpty() ? QStringLiteral("No disponible") : escapar(c)) + "</p>";
    };
    const QString responsable = _texto(r["responsable"]);
    QString html = "<html><body style=\"font-family:" + QString::fromUtf8(ui::FAMILIA_FUENTE) +
                   ";font-size:14px;line-height:1.4;\">";
    html += "<h3 style=\"color:#2E2636;margin:4px 0 8px;\">" + escapar(_texto(r["cliente"])) + "</h3>";
    html += "<p style=\"color:#776D83;\">" + escapar(_texto(r["familia"])) + " · Prioridad " +
            escapar(puntos_enteros(_numero(r["score"]))) + "/100 · " + escapar(_texto(r["estado"])) + "</p>";
    html += bloque(QStringLiteral("01 · DIAGNÓSTICO · ¿QUÉ OCURRIÓ?"), _texto(r["detector"]));
    html += bloque(QStringLiteral("02 · EVIDENCIA OBSERVADA"), _texto(r["lectura_gerencial_v32"]));
    html += bloque(QStringLiteral("03 · PRODUCTOS A REVISAR"), _texto(r["resumen_variaciones_v32"]));
    html += bloque(QStringLiteral("04 · ¿QUÉ HACER?"), _texto(r["accion_recomendada"]));
    html += bloque(QStringLiteral("RESPONSABLE ACTUAL"),
                   responsable.isEmpty() ? QStringLiteral("SIN ASIGNAR") : responsable);
    // The dash is the result when the amount cannot be formatted. The exception stops here on
    // purpose: a single unreadable amount would otherwise leave the whole panel without its new
    // text.
    QString referencia = QStringLiteral("—");
    try {
        referencia = _dinero(r["importe_referencia"]);
    } catch (const std::exception&) {
    }
    html += bloque(QStringLiteral("REFERENCIA ECONÓMICA"), referencia);
    html += QStringLiteral(
        "<p style=\"color:#83788F;font-size:11px;\">La referencia no es una venta garantizada. Abre "
        "la evidencia para analizar SKU y ventanas comparables.</p></body></html>");
    detalle->setHtml(html);
}

// Assigns or changes the owner of the selected opportunity. The dialog collects name and note, the
// service records them, and only after a successful save are the other screens told and the data
// reloaded. Cancelling, an empty name or a final error leaves before that point, with nothing
// announced.
void PantallaMiEquipo::asignar() {
    const auto* op = registro_actual<FilaEquipo>(tabla_oportunidades);
    if (!op) {
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Seleccionar oportunidad"),
                       QStringLiteral("Selecciona una oportunidad antes de asignarla."));
        return;
    }
    // The dialog runs its own event loop, and a reload during it can replace the rows that op
    // points into. From here on the copy is the one used.
    const FilaEquipo copia = *op;
    // The names offered come from the loaded model; without data the dialog opens with an empty
    // list.
    const std::vector<std::string> nombres = _datos ? _datos->modelo.nombres_vendedores : std::vector<std::string>{};
    DialogoAsignacion dialogo(copia.fila, nombres, this);
    // A save refused for now opens the dialog again, with what was typed.
    for (bool guardada = false; !guardada;) {
        // Leaving the dialog without accepting ends the whole operation, also on a second round
        // after a refused save.
        if (!dialogos.ejecutar(&dialogo)) return;
        const auto [responsable, nota] = dialogo.datos();
        // An empty owner is how retirar records a withdrawal through the same service. It is
        // refused here so that clearing the field by accident does not withdraw someone without
        // the confirmation question.
        if (responsable.isEmpty()) {
            _mostrar_aviso(QMessageBox::Warning, QStringLiteral("Responsable requerido"),
                           QStringLiteral("Para retirar una responsabilidad utiliza RETIRAR RESPONSABLE."));
            return;
        }
        try {
            const auto id = pf::entero_desde_valor(copia.fila["oportunidad_id"]).value_or(0);
            servicios.registrar_asignacion(empresa_id, id, responsable.toStdString(), nota.toStdString());
            guardada = true;
        } catch (const std::exception& e) {
            _mostrar_aviso(QMessageBox::Critical, QStringLiteral("Error al asignar"), ui::kit::explicar_error(e));
            // The error has been shown already; this decides what follows. If the failure is one
            // that may pass, the loop opens the same dialog again, otherwise the method ends
            // without announcing a change.
            if (!guardado_por_reintentar(e)) return;
        }
    }
    // Sent after the loop, so listeners hear of an assignment that has been saved. The object may
    // be absent, and then just this screen reloads.
    if (avisos) emit avisos->asignacion_cambiada();
    cargar();
}

// Withdraws the owner of the selected opportunity after asking for confirmation. It shares the
// service call with asignar, and differs in sending no name and a fixed note. There is no retry:
// on an error it shows the message and ends.
void PantallaMiEquipo::retirar() {
    const auto* op = registro_actual<FilaEquipo>(tabla_oportunidades);
    // No selection and no owner share one notice, because in both cases there is nothing to
    // withdraw.
    if (!op || _texto(op->fila["responsable"]).isEmpty()) {
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Sin responsable"),
                       QStringLiteral("Selecciona una oportunidad que tenga responsable asignado."));
        return;
    }
    // Taken before the question for the same reason as in asignar: while the question is open, a
    // reload may replace the row.
    const FilaEquipo copia = *op;
    if (!dialogos.pregunta(this, QStringLiteral("Retirar asignación"),
                           "¿Retirar la responsabilidad de " + _texto(copia.fila["responsable"]) + " para " +
                               _texto(copia.fila["cliente"]) + "?\nNo se borra el historial."))
        return;
    try {
        const auto id = pf::entero_desde_valor(copia.fila["oportunidad_id"]).value_or(0);
        // The empty name means no owner. It is sent as one more record, which fits the promise in
        // the question that the history is not deleted.
        servicios.registrar_asignacion(empresa_id, id, "", "Responsabilidad retirada por gerencia");
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Critical, QStringLiteral("Error al retirar"), ui::kit::explicar_error(e));
        return;
    }
    if (avisos) emit avisos->asignacion_cambiada();
    cargar();
}

// Reads and shows the assignment events of one opportunity without changing anything, so it needs
// no reload at the end. An error from the service, or one while the text is being put together,
// ends in the same message.
void PantallaMiEquipo::ver_historial() {
    const auto* op = registro_actual<FilaEquipo>(tabla_oportunidades);
    if (!op) {
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Seleccionar oportunidad"),
                       QStringLiteral("Selecciona una oportunidad para consultar su historial."));
        return;
    }
    try {
        // Asks by the key of the opportunity, while asignar and retirar save by its numeric id.
        const auto eventos = servicios.historial_asignaciones(empresa_id, t(op->fila["clave_oportunidad"]));
        QStringList partes;
        for (const auto& e : eventos) {
            // An absent name and a blank one are treated alike. The events that retirar creates
            // are sent with an empty name, so they read as having no owner.
            const QString quien = q(pf::recortar(e.responsable.value_or("")));
            // Each event gives two lines: date, action and owner on the first, the note on the
            // second. The blank line added when joining separates one event from the next.
            partes << _fecha(pf::Valor{e.fecha_registro}) + " · " +
                          q(core::servicios::etiquetas::accion_asignacion_visible(e.accion)) + " · " +
                          (quien.isEmpty() ? QStringLiteral("Sin responsable") : quien) + "\n" + q(e.nota.value_or(""));
        }
        const QString texto =
            partes.isEmpty() ? QStringLiteral("Esta oportunidad todavía no tiene asignaciones.") : partes.join("\n\n");
        // The text is cut at 10000 characters so that a long history does not produce a message
        // box of unlimited size. What is lost is the end of the list, in the order the service
        // returned it.
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Historial de responsables"), texto.left(10000));
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Critical, QStringLiteral("Error al consultar historial"),
                       ui::kit::explicar_error(e));
    }
}

// ---- SUPERVISIÓN ------------------------------------------------------------------------------------

namespace {

// The family column (2) is painted by the screen's family colouring.
ColumnasEquipo<FilaEquipo> columnas_supervision() {
    // The family is at position 2 here and at 1 in the opportunities table, which is why each
    // painter passes its own column to the colouring.
    return columnas_equipo<FilaEquipo>(
        {{QStringLiteral("Cliente"), [](const FilaEquipo& f) { return _texto(f.fila["cliente"]); }},
         {QStringLiteral("Responsable"), [](const FilaEquipo& f) { return _texto(f.fila["responsable"]); }},
         {QStringLiteral("Familia"), [](const FilaEquipo& f) { return _texto(f.fila["familia"]); }},
         {QStringLiteral("Cambio SKU al corte"), [](const FilaEquipo& f) { return _texto(f.fila["tabla_breve_v32"]); }},
         {QStringLiteral("Estado"), [](const FilaEquipo& f) { return _texto(f.fila["estado"]); }},
         {QStringLiteral("Próxima gestión"), [](const FilaEquipo& f) { return _fecha(f.fila["proxima_gestion"]); }},
         {QStringLiteral("Última gestión"), [](const FilaEquipo& f) { return _fecha(f.fila["ultima_gestion"]); }},
         {QStringLiteral("En corte actual"), [](const FilaEquipo& f) {
              // The flag is accepted as a boolean or as a number, where any number other than zero
              // means yes: true and 1 both give SÍ, false and 0 give NO.
              const auto& v = f.fila["es_actual"];
              const bool actual = std::holds_alternative<bool>(v) ? std::get<bool>(v) : _numero(v) != 0;
              return actual ? QStringLiteral("SÍ") : QStringLiteral("NO");
          }}});
}

}  // namespace

QWidget* PantallaMiEquipo::_supervision() {
    auto* pagina = new QWidget;
    auto* l = new QVBoxLayout(pagina);
    l->setContentsMargins(3, 6, 3, 3);
    l->setSpacing(6);
    l->addWidget(_cabecera_seccion(
        QStringLiteral("05 · Supervisión · ¿Se están atendiendo los compromisos?"),
        QStringLiteral("Controla quién tiene cada responsabilidad, qué gestión sigue abierta y cuáles necesitan "
                       "seguimiento. Los registros de cortes anteriores permanecen visibles.")));
    auto* contadores = new QHBoxLayout;
    contadores->setSpacing(7);
    // Of the cases an owner holds: the listed ones, the open and the overdue
    // among them, and the closed ones (hechas o perdidas), as every screen
    // counts a case open or closed (its row's "caso_abierto", "caso_cerrado").
    for (const char* n : {"En vista", "Abiertas", "Vencidas", "Cerradas"}) {
        // The painter fills these by index, so their order has to match its list of values:
        // listed, open, overdue, closed. They are appended to a member, so the page is meant to be
        // built once.
        mini_supervision.push_back(new MetricaBreve(QString::fromUtf8(n)));
        contadores->addWidget(mini_supervision.back(), 1);
    }
    l->addLayout(contadores);
    auto* barra = new QHBoxLayout;
    barra->addWidget(
        etiqueta(QStringLiteral("RESPONSABLES ASIGNADOS · incluye oportunidades de cortes anteriores"), "eqMicro"));
    barra->addStretch();
    filtro_estado = new QComboBox;
    ui::rueda_solo_con_foco(filtro_estado);
    const std::pair<const char*, const char*> estados[] = {{"Todos los estados", "TODOS"},
                                                           {"Pendientes / pospuestos", "ACTIVOS"},
                                                           {"Vencidos", "VENCIDOS"},
                                                           {"Hechos", "HECHO"},
                                                           {"Perdidos", "PERDIDO"}};
    for (const auto& [texto, dato] : estados) filtro_estado->addItem(QString::fromUtf8(texto), QString::fromUtf8(dato));
    // Connected once the items are in, because the table is created further down and the painter
    // needs it.
    connect(filtro_estado, &QComboBox::currentIndexChanged, this, [this] { _pintar_supervision(); });
    barra->addWidget(filtro_estado);
    l->addLayout(barra);
    tabla_supervision = tabla_equipo(columnas_supervision());
    l->addWidget(tabla_supervision, 1);
    auto* acciones = new QHBoxLayout;
    auto* seguimiento = new QPushButton(QStringLiteral("VER SEGUIMIENTO GENERAL"));
    connect(seguimiento, &QPushButton::clicked, this, [this] { emit abrir_seguimiento(); });
    acciones->addWidget(seguimiento);
    acciones->addStretch();
    acciones->addWidget(etiqueta(
        QStringLiteral("La asignación es independiente de las gestiones registradas en SEGUIMIENTO."), "eqTexto"));
    l->addLayout(acciones);
    return pagina;
}

// Paints the table and the four counters from one list. Seller and state filter the rows first and
// the counters then look at the filtered rows, so choosing a state changes the counters as well as
// the table.
void PantallaMiEquipo::_pintar_supervision() {
    const std::string sel = _seleccion_vendedor();
    QString est = filtro_estado->currentData().toString();
    if (est.isEmpty()) est = QStringLiteral("TODOS");
    const std::string estado_sel = est.toStdString();
    const std::string hoy = _hoy_iso();
    // Decides whether a row is listed. The seller is tested first; after that the state filter
    // lets a row through if any one of its alternatives holds.
    const auto aceptar = [&](const FilaEquipo& f) {
        const auto& r = f.fila;
        if (sel != eg::TODOS && (pf::es_nulo(r["responsable"]) || pf::texto_valor(r["responsable"]) != sel))
            return false;
        std::string estado = pf::es_nulo(r["estado"]) ? std::string() : pf::texto_valor(r["estado"]);
        // A row without a state is filtered as PENDIENTE, so it is found where an untouched case
        // is expected.
        if (estado.empty()) estado = "PENDIENTE";
        const std::string proxima =
            pf::es_nulo(r["proxima_gestion"]) ? std::string() : pf::texto_valor(r["proxima_gestion"]);
        // For this filter a row is overdue when it is POSPUESTO and its next day lies strictly
        // before today; one due today is not. The first ten characters are the day, so a time
        // behind it does not affect the comparison.
        const bool vencida = estado == "POSPUESTO" && !proxima.empty() && proxima.substr(0, 10) < hoy;
        // The last alternative compares the stored state directly, which serves HECHO and PERDIDO.
        // The group codes need their own conditions before it because they are not looked up as
        // states.
        return estado_sel == "TODOS" || (estado_sel == "VENCIDOS" && vencida) ||
               (estado_sel == "ACTIVOS" && !vocabulario_casos::estado_de_cierre(pf::Valor{estado})) ||
               estado == estado_sel;
    };
    std::vector<const FilaEquipo*> filas;
    if (_datos)
        for (const auto& f : _datos->supervision)
            if (aceptar(f)) filas.push_back(&f);
    auto columnas = columnas_supervision();
    _colorear_familias_v3(columnas[2]);
    // The list is copied into the table, not moved, because the counters below still go through
    // it.
    rellenar(tabla_supervision, filas, std::move(columnas), _datos);
    std::int64_t abiertas = 0, vencidas = 0, cerradas = 0;
    for (const auto* f : filas) {
        const std::string proxima = t(f->fila["proxima_gestion"]).substr(0, 10);
        // The flag that comes with the row wins; without it, open means that the state is not a
        // closing one. A field that is present but does not hold a boolean true counts as not
        // open.
        const bool abierta = f->fila.contiene("caso_abierto") ? f->fila["caso_abierto"] == pf::Valor{true}
                                                              : !vocabulario_casos::estado_de_cierre(f->fila["estado"]);
        abiertas += abierta;
        // Overdue cases are counted among the open ones, so this counter cannot exceed the
        // previous one, and a closed case with an old date adds nothing. An empty date is excluded
        // explicitly because empty text sorts before any day.
        vencidas += abierta && !proxima.empty() && proxima < hoy;
        // Read from its own flag, not calculated as the rest of the list. If the flags of a row
        // say neither open nor closed, the row counts just in the total.
        cerradas += f->fila.contiene("caso_cerrado") ? f->fila["caso_cerrado"] == pf::Valor{true}
                                                     : vocabulario_casos::estado_de_cierre(f->fila["estado"]);
    }
    // Same order as the labels created in _supervision.
    const std::int64_t valores[] = {static_cast<std::int64_t>(filas.size()), abiertas, vencidas, cerradas};
    for (int i = 0; i < 4; ++i) mini_supervision[i]->valor->setText(_entero(valores[i]));
}

// ---- RESULTADOS ------------------------------------------------------------------------------------------

namespace {

// Turns the evaluation code into the text of the table. Any code not listed, including an empty
// one, is shown as not evaluable, so a new code needs its own line here to be told apart.
QString etiqueta_estado(const std::string& estado) {
    if (estado == "EVALUABLE_30D") return QStringLiteral("30 DÍAS COMPLETOS");
    if (estado == "VENTANA_INCOMPLETA") return QStringLiteral("PERIODO PARCIAL");
    if (estado == "SIN_DATOS_POSTERIORES") return QStringLiteral("SIN DATOS POSTERIORES");
    if (estado == "SIN_FECHA") return QStringLiteral("SIN FECHA");
    return QStringLiteral("NO EVALUABLE");
}

// The state is checked before the amount: with no later data or no date, an amount that happens to
// be stored is still not shown. This keeps a zero from looking like a customer who bought nothing.
QString cifra(const ec::ResultadoCaso& r, const std::optional<double>& v) {
    if (r.estado == "SIN_DATOS_POSTERIORES" || r.estado == "SIN_FECHA" || !v) return QStringLiteral("No disponible");
    return _dinero(v);
}

// Turns a missing text into an empty value, so that the date formatter receives one type in both
// cases.
pf::Valor valor(const std::optional<std::string>& s) { return s ? pf::Valor{*s} : pf::Valor{}; }

ColumnasEquipo<FilaEquipo> columnas_resultados() {
    auto c = columnas_equipo<FilaEquipo>(
        {{QStringLiteral("Cliente"), [](const FilaEquipo& f) { return _texto(f.fila["cliente"]); }},
         {QStringLiteral("Responsable"), [](const FilaEquipo& f) { return _texto(f.fila["responsable"]); }},
         {QStringLiteral("Estado evaluación"),
          [](const FilaEquipo& f) { return etiqueta_estado(resultado(f).estado); }},
         {QStringLiteral("Referencia"), [](const FilaEquipo& f) { return _fecha(valor(resultado(f).referencia)); }},
         {QStringLiteral("Antes 30d"),
          [](const FilaEquipo& f) { return cifra(resultado(f), resultado(f).venta_previa_30d); }},
         {QStringLiteral("Después 30d"),
          [](const FilaEquipo& f) { return cifra(resultado(f), resultado(f).venta_posterior_30d); }},
         {QStringLiteral("Variación 30d"),
          [](const FilaEquipo& f) {
              const auto& r = resultado(f);
              // The change needs both windows complete. With a partial window the two amounts may
              // still appear in their columns, but their difference would compare periods of
              // different length, so it stays pending.
              if (r.estado != "EVALUABLE_30D") return QStringLiteral("Pendiente");
              return signo_y_dinero(r.cambio_30d.value_or(0.0));
          }},
         {QStringLiteral("Observaciones"), [](const FilaEquipo& f) {
              // Warns that the customer has more than one case. Its sales then appear in several
              // rows, and adding up the column would count them more than once.
              return resultado(f).cliente_compartido ? QStringLiteral("Varias oportunidades")
                                                     : QStringLiteral("Una asignación");
          }}});
    // One colour for complete evaluations and another for all other states, so the rows that can
    // be compared stand out. The tooltip on the same column gives the explanation stored with the
    // result.
    c[2].color = [](const FilaEquipo* f) -> QVariant {
        return QColor(resultado(*f).estado == "EVALUABLE_30D" ? "#26775A" : "#9D6B2C");
    };
    c[2].ayuda = [](const FilaEquipo* f) -> QVariant { return q(pf::recortar(resultado(*f).explicacion)); };
    return c;
}

}  // namespace

QWidget* PantallaMiEquipo::_resultados() {
    auto* pagina = new QWidget;
    auto* l = new QVBoxLayout(pagina);
    l->setContentsMargins(3, 6, 3, 3);
    l->setSpacing(6);
    l->addWidget(_cabecera_seccion(
        QStringLiteral("06 · Resultados · ¿Qué ocurrió después de intervenir?"),
        QStringLiteral("Consulta cuándo ya existen 30 días completos antes y después de una referencia. Observa "
                       "cambios reales, sin atribuir automáticamente una venta a una gestión.")));
    auto* contadores = new QHBoxLayout;
    contadores->setSpacing(7);
    // The order has to match the list of values in _pintar_resultados, which writes to them by
    // position.
    for (const char* n : {"Evaluables", "Con aumento", "Con descenso", "Sin evaluación"}) {
        mini_resultados.push_back(new MetricaBreve(QString::fromUtf8(n)));
        contadores->addWidget(mini_resultados.back(), 1);
    }
    l->addLayout(contadores);
    titulo_grafico_resultado =
        etiqueta(QStringLiteral("COMPARATIVO 30 DÍAS · selecciona una gestión evaluable"), "eqMicro");
    l->addWidget(titulo_grafico_resultado);
    grafico_resultado = new GraficoComparativo;
    l->addWidget(grafico_resultado);
    lectura_grafico_resultado = etiqueta(
        QStringLiteral("Selecciona una fila para comparar las ventas anteriores y posteriores de ese cliente."),
        "eqTexto", true);
    // The text includes the customer's name, which has to be shown literally even when it contains
    // characters that look like markup.
    lectura_grafico_resultado->setTextFormat(Qt::PlainText);
    l->addWidget(lectura_grafico_resultado);
    l->addWidget(etiqueta(QStringLiteral("DETALLE POR GESTIÓN · comparación descriptiva de 30 días antes y después"),
                          "eqMicro"));
    l->addWidget(
        etiqueta(QStringLiteral("Se comparan ventas por cliente, no por responsable. Los cambios observados no "
                                "demuestran causalidad."),
                 "eqTexto", true));
    tabla_resultados = tabla_equipo(columnas_resultados());
    // Choosing a row updates the chart at once; the button further down opens the longer written
    // reading of the same row.
    ui::kit::al_cambiar_seleccion(tabla_resultados, this, [this] { _actualizar_comparativo_resultado(); });
    l->addWidget(tabla_resultados, 1);
    auto* botones = new QHBoxLayout;
    auto* interpretar = new QPushButton(QStringLiteral("INTERPRETAR RESULTADO"));
    interpretar->setObjectName("eqBoton");
    connect(interpretar, &QPushButton::clicked, this, [this] { _detalle_resultado_v33(); });
    botones->addWidget(interpretar);
    botones->addStretch();
    l->addLayout(botones);
    resumen_resultados = etiqueta(QStringLiteral("—"), "eqDetalle", true);
    l->addWidget(resumen_resultados);
    return pagina;
}

// Uses the same list as the supervision page but filters it by seller alone, so the state chosen
// there does not affect the results. The table, the counters and the summary line all come from
// the rows that remain.
void PantallaMiEquipo::_pintar_resultados() {
    const std::string sel = _seleccion_vendedor();
    std::vector<const FilaEquipo*> filas;
    if (_datos)
        for (const auto& f : _datos->supervision)
            if (sel == eg::TODOS ||
                (!pf::es_nulo(f.fila["responsable"]) && pf::texto_valor(f.fila["responsable"]) == sel))
                filas.push_back(&f);
    rellenar(tabla_resultados, filas, columnas_resultados(), _datos);
    // Points at the optional results themselves, not at their contents, so rows without a result
    // also reach the counting function and keep their place in the count.
    std::vector<const std::optional<ec::ResultadoCaso>*> resultados;
    std::int64_t completas = 0;
    for (const auto* f : filas) {
        resultados.push_back(&f->capa.resultado_v33);
        // Adds one for each row whose state says that both windows are complete. The figure goes
        // into the summary line, while the counters come from _contar_resultados.
        completas += resultado(*f).estado == "EVALUABLE_30D";
    }
    const auto c = _contar_resultados(resultados);
    const std::int64_t valores[] = {c.evaluables, c.suben, c.bajan, c.sin_evaluacion};
    for (int i = 0; i < 4; ++i) mini_resultados[i]->valor->setText(_entero(valores[i]));
    // The previous selection may be gone after the fill, so the chart is brought into line with
    // the table here.
    _actualizar_comparativo_resultado();
    // Both the snapshot and its results may be absent. Each is tested before it is read, and the
    // result is then an empty date instead of a failure.
    const auto ultima = _datos && _datos->modelo.resultados_v33 ? _datos->modelo.resultados_v33->fecha_ultima_venta
                                                                : std::optional<std::string>();
    resumen_resultados->setText(
        "Gestiones asignadas: " + plano(static_cast<std::int64_t>(filas.size())) +
        " · Ventanas completas: " + plano(completas) + " · Fecha final de ventas cargadas: " + _fecha(valor(ultima)) +
        ". Las ventas de un cliente pueden aparecer en varias gestiones: NO sumarlas como ventas recuperadas. Una "
        "compra posterior no demuestra que la gestión la haya provocado. Sin datos posteriores significa NO EVALUABLE, "
        "no fracaso.");
}

// Shows the chart for the selected row or clears it. Each early return also clears the chart, so
// the bars of one customer cannot stay above the text of another.
void PantallaMiEquipo::_actualizar_comparativo_resultado() {
    const auto* f = registro_actual<FilaEquipo>(tabla_resultados);
    if (!f) {
        grafico_resultado->limpiar();
        lectura_grafico_resultado->setText(QStringLiteral(
            "Selecciona una gestión para revisar su situación; el gráfico requiere 30 días posteriores completos."));
        return;
    }
    const auto& r = resultado(*f);
    const QString cliente = _texto(f->fila["cliente"]);
    // The state alone is not enough: both amounts are optional and are read directly below, so
    // they have to be present too.
    if (r.estado != "EVALUABLE_30D" || !r.venta_previa_30d || !r.venta_posterior_30d) {
        grafico_resultado->limpiar();
        lectura_grafico_resultado->setText(
            cliente + ": aún no hay una comparación completa. Esto significa no evaluable, no una gestión fallida.");
        return;
    }
    const double anterior = *r.venta_previa_30d, posterior = *r.venta_posterior_30d;
    grafico_resultado->mostrar(QStringLiteral("Antes · 30 días"), QStringLiteral("Después · 30 días"), anterior,
                               posterior);
    // Calculated from the two amounts drawn, so the sentence agrees with the bars. With 1200
    // before and 1500 after it is 300 and gets a plus sign; with the amounts swapped it is -300,
    // and the sign comes from the amount itself. No change gets no plus.
    const double diferencia = posterior - anterior;
    lectura_grafico_resultado->setText(
        cliente + " · Cambio observado: " + (diferencia > 0 ? QStringLiteral("+") : QString()) +
        _dinero(std::optional<double>(diferencia)) + ". " +
        (r.cliente_compartido
             ? QStringLiteral("El mismo cliente aparece en varias gestiones; no sumes importes entre ellas. ")
             : QString()) +
        "Una diferencia posterior NO demuestra que la gestión haya causado la compra.");
}

// Puts the reading of one case together as plain lines for a message. The heading and the stored
// explanation are common to every state, and the figures in the middle depend on how much of the
// later window has data.
void PantallaMiEquipo::_detalle_resultado_v33() {
    const auto* f = registro_actual<FilaEquipo>(tabla_resultados);
    if (!f) {
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Selecciona un resultado"),
                       QStringLiteral("Selecciona una fila para interpretar sus datos."));
        return;
    }
    const auto& d = resultado(*f);
    // The empty entries become blank lines when the list is joined, which separates the data, the
    // explanation and the figures.
    QStringList lineas{"Cliente: " + _texto(f->fila["cliente"]),
                       "Responsable del seguimiento: " + _texto(f->fila["responsable"]),
                       "Referencia: " + _fecha(valor(d.referencia)),
                       "Último dato comercial: " + _fecha(valor(d.fin_datos)),
                       QString(),
                       q(pf::recortar(d.explicacion)),
                       QString()};
    // Amounts are given when both windows are complete. A partial window gives just its progress,
    // for example 12 of 30 days, because its total would invite a comparison with a full one. Any
    // other state adds no figures and leaves the explanation to speak for itself.
    if (d.estado == "EVALUABLE_30D") {
        lineas << "Ventas VENTA anteriores (30 días): " + _dinero(d.venta_previa_30d)
               << "Ventas VENTA posteriores (30 días): " + _dinero(d.venta_posterior_30d)
               << "Diferencia observada: " + signo_y_dinero(d.cambio_30d.value_or(0.0));
    } else if (d.estado == "VENTANA_INCOMPLETA") {
        lineas << "Días observados: " + plano(d.dias_observados) + " de 30. No se califica resultado definitivo.";
    }
    // Independent of the state above, so the warning also appears for a case that has no figures
    // yet.
    if (d.cliente_compartido)
        lineas << QString()
               << "ADVERTENCIA: Este cliente tiene varias gestiones asignadas. NO sumar ventas entre ellas.";
    lineas << QString() << "Esto NO demuestra causalidad ni implica que las ventas correspondan al responsable.";
    _mostrar_aviso(QMessageBox::Information, QStringLiteral("Interpretación del resultado"), lineas.join("\n"));
}

}  // namespace ui::equipo::mi_equipo
