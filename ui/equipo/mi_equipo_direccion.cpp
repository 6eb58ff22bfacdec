// DIRECCIÓN: the signals of the whole team, at most five interventions, their
// detail and the jump to the opportunity; the explanation dialog of one
// opportunity; the family colouring of the tables.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::mi_equipo {

namespace pf = core::plataforma;

namespace {

using ui::kit::q;
// Fills the manager's page from the snapshot in _datos and turns one opportunity row into a
// four-page HTML explanation. _direccion creates the widgets and connects them, so it has to run
// before the painters. _pintar_direccion paints the signals and the totals, then hands over to
// _pintar_prioridades_filtradas, which picks the rows of the second table and ends by refreshing
// the detail below it. Table rows are pointers, so each fill also passes the object that owns
// them. The selected row leads either to the explanation dialog or, through _ir_a_oportunidad_v3,
// to the same opportunity in tabla_oportunidades.
std::string t(const pf::Valor& v) { return _texto(v).toStdString(); }
std::string mayus(const std::string& s) { return pf::mayusculas(s); }

// Used twice: _direccion creates the table with these columns and _pintar_direccion fills it with
// a fresh set. The resize modes set in _direccion go by position (0 is the signal, 2 the action),
// so a reordered list needs those indexes changed too.
ColumnasEquipo<ed::Alerta> columnas_alertas() {
    return columnas_equipo<ed::Alerta>(
        {{QStringLiteral("Situación"), [](const ed::Alerta& a) { return q(a.tipo); }},
         {QStringLiteral("Casos"), [](const ed::Alerta& a) { return _texto(pf::Valor{a.cantidad}); }},
         {QStringLiteral("Qué revisar"), [](const ed::Alerta& a) { return q(a.accion); }}});
}

// The family column (1) is painted by the screen's family colouring.
ColumnasEquipo<FilaEquipo> columnas_prioridades() {
    // _direccion sets widths for columns 2 and 3 by index and the painter colours column 1, so the
    // order here is part of their contract. The first column reads decision_gerencial_v3, which
    // the painter overwrites on its own copies when one family is chosen.
    auto c = columnas_equipo<FilaEquipo>(
        {{QStringLiteral("Decisión"), [](const FilaEquipo& f) { return _texto(f.fila["decision_gerencial_v3"]); }},
         {QStringLiteral("Familia"), [](const FilaEquipo& f) { return _texto(f.fila["familia"]); }},
         {QStringLiteral("Cliente"), [](const FilaEquipo& f) { return _texto(f.fila["cliente"]); }},
         {QStringLiteral("Variación / artículo a revisar"),
          [](const FilaEquipo& f) { return _texto(f.fila["tabla_breve_v32"]); }},
         {QStringLiteral("Score"), [](const FilaEquipo& f) { return puntos_enteros(_numero(f.fila["score"])); }}});
    // The tooltip of the customer column carries the reason and the priority detail on two lines.
    // The hook receives the row as a pointer, while the cell functions above take a reference.
    c[2].ayuda = [](const FilaEquipo* f) -> QVariant {
        return _texto(f->fila["motivo_gerencial_v3"]) + "\n" + _texto(f->fila["detalle_prioridad_v3"]);
    };
    return c;
}

}  // namespace

// Creates the page without a parent, so the caller has to place it in a widget that will own it.
// The tables, the filter and the labels are kept in members because the painters and the button
// handlers reach them later.
QWidget* PantallaMiEquipo::_direccion() {
    auto* pagina = new QWidget;
    auto* l = new QVBoxLayout(pagina);
    l->setContentsMargins(8, 5, 8, 6);
    l->setSpacing(5);
    l->addWidget(_cabecera_seccion(
        QStringLiteral("03 · Dirección · ¿Dónde debe intervenir el gerente?"),
        QStringLiteral("Esta vista reúne señales de riesgo, oportunidades sin responsable y compromisos pendientes. Te "
                       "ayuda a decidir dónde supervisar, NO asigna tareas automáticamente.")));
    auto* pasos = new QLabel(QStringLiteral(
        "1. Revisa las señales · 2. Selecciona una intervención · 3. Consulta la evidencia · 4. Decide si debes "
        "asignarla. Comparación SKU: 90 días vs. 90 anteriores."));
    pasos->setObjectName("eqTexto");
    pasos->setWordWrap(true);
    l->addWidget(pasos);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("TIPO DE ALERTA")));
    // Each item shows a readable name but carries the family code as its data. The painter reads
    // the data, so the visible text can change without touching the filter; TODAS is the special
    // code that means no family was chosen.
    filtro_alerta_direccion = new QComboBox;
    ui::rueda_solo_con_foco(filtro_alerta_direccion);
    filtro_alerta_direccion->addItem(QStringLiteral("Todas las alertas"), QStringLiteral("TODAS"));
    // The choices come from the same colour table as the legend, so a family added to COLORES
    // appears in both. A family without an entry there cannot be picked in this filter.
    for (const auto& [codigo, _] : COLORES)
        filtro_alerta_direccion->addItem(nombre_familia(QString::fromUtf8(codigo)), QString::fromUtf8(codigo));
    filtro_alerta_direccion->setToolTip(
        QStringLiteral("Hasta cinco intervenciones de esta familia; no cambia el orden del motor."));
    // Connected after the items are added: the first item added to an empty combo box changes its
    // current index, and the painter would then run before the title, the table and the detail
    // label below exist.
    connect(filtro_alerta_direccion, &QComboBox::currentIndexChanged, this,
            [this] { _pintar_prioridades_filtradas(); });
    fila->addWidget(filtro_alerta_direccion);
    fila->addStretch();
    l->addLayout(fila);

    auto* division = new QSplitter(Qt::Horizontal);
    division->setChildrenCollapsible(false);
    auto* izq = new QWidget;
    auto* li = new QVBoxLayout(izq);
    li->setContentsMargins(2, 0, 2, 0);
    li->addWidget(new QLabel(QStringLiteral("01 · SEÑALES DETECTADAS · equipo completo")));
    tabla_alertas = tabla_equipo(columnas_alertas());
    // Narrow pane: the signal name keeps its width and the action wraps.
    tabla_alertas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tabla_alertas->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tabla_alertas->setWordWrap(true);
    // Row heights have to follow the contents, because wrapping alone does not make a row taller:
    // a long action would be cut at the default height.
    tabla_alertas->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    li->addWidget(tabla_alertas);
    auto* der = new QWidget;
    auto* ld = new QVBoxLayout(der);
    ld->setContentsMargins(2, 0, 2, 0);
    titulo_intervenciones = new QLabel(QStringLiteral("02 · INTERVENCIONES PARA REVISAR · un cliente por fila"));
    ld->addWidget(titulo_intervenciones);
    tabla_prioridades = tabla_equipo(columnas_prioridades());
    tabla_prioridades->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // The customer column leaves automatic sizing so that the width set next takes effect and the
    // user can still drag it. The column after it stretches and takes the space that is left.
    tabla_prioridades->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    tabla_prioridades->setColumnWidth(2, 190);
    ui::kit::al_cambiar_seleccion(tabla_prioridades, this, [this] { _detalle_prioridad_v3(); });
    ld->addWidget(tabla_prioridades, 1);
    division->addWidget(izq);
    division->addWidget(der);
    // The splitter treats these as proportions when the page has another width: 410 of 1320 gives
    // the signals a little under a third and the interventions the rest.
    division->setSizes({410, 910});
    l->addWidget(division, 1);

    detalle_direccion_v3 =
        new QLabel(QStringLiteral("Selecciona una intervención para ver diagnóstico, artículos y acción sugerida."));
    detalle_direccion_v3->setObjectName("eqDetalle");
    detalle_direccion_v3->setWordWrap(true);
    // Customer and product texts are shown literally. With automatic detection, a text that looks
    // like markup would be rendered as such, and the line breaks that _detalle_prioridad_v3
    // inserts would be lost.
    detalle_direccion_v3->setTextFormat(Qt::PlainText);
    l->addWidget(detalle_direccion_v3);
    auto* pie = new QHBoxLayout;
    resumen_direccion = new QLabel(QStringLiteral("—"));
    resumen_direccion->setObjectName("eqTexto");
    resumen_direccion->setWordWrap(true);
    pie->addWidget(resumen_direccion, 1);
    auto* explicar = new QPushButton(QStringLiteral("EXPLICAR DIAGNÓSTICO POR SKU"));
    auto* abrir = new QPushButton(QStringLiteral("ABRIR OPORTUNIDAD"));
    abrir->setObjectName("eqBoton");
    connect(explicar, &QPushButton::clicked, this, [this] { _abrir_detalle_prioridad_v3(); });
    connect(abrir, &QPushButton::clicked, this, [this] { _ir_a_oportunidad_v3(); });
    pie->addWidget(explicar);
    pie->addWidget(abrir);
    l->addLayout(pie);
    return pagina;
}

// Draws one chip for each entry of COLORES, with the code as its text and the entry's colour as
// its background. The bar has no parent yet; the caller places it.
QWidget* PantallaMiEquipo::_leyenda_familias() {
    auto* barra = new QWidget;
    auto* l = new QHBoxLayout(barra);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (const auto& [codigo, color] : COLORES) {
        auto* e = new QLabel(QString::fromUtf8(codigo));
        e->setAlignment(Qt::AlignCenter);
        e->setStyleSheet(QStringLiteral("background:%1;color:white;font-weight:700;border-radius:5px;padding:5px 9px;")
                             .arg(QString::fromUtf8(color)));
        l->addWidget(e);
    }
    l->addStretch();
    return barra;
}

void PantallaMiEquipo::_pintar_direccion() {
    // Stands in while no data is loaded, so the reference below is bound to a real object and one
    // path paints both cases: no signals and a default summary. It is static because the reference
    // needs an object that exists outside the conditional expression.
    static const ed::AnalisisDireccion vacia;
    const auto& d = _datos ? _datos->direccion : vacia;
    std::vector<const ed::Alerta*> alertas;
    for (const auto& a : d.alertas) alertas.push_back(&a);
    // The rows are pointers into the alerts of the snapshot, and _datos goes along as their owner.
    // With no data the list is empty, so a null owner has nothing to keep.
    rellenar(tabla_alertas, std::move(alertas), columnas_alertas(), _datos);
    // The interventions depend on the filter as well as on the data, so they have their own
    // painter, which the filter calls directly without repainting the signals.
    _pintar_prioridades_filtradas();
    const auto& r = d.resumen;
    resumen_direccion->setText(
        "Sin asignar: " + _entero(r.oportunidades_sin_asignar) + " · Vencidas: " + _entero(r.gestiones_vencidas) +
        " · Sin fecha próxima: " + _entero(r.gestiones_sin_fecha) +
        " · Metas registradas: " + _entero(r.metas_registradas) + " / " + _entero(r.vendedores_historicos) +
        ". Se muestran hasta cinco clientes distintos; son alertas, no ventas garantizadas.");
}

// Chooses the rows of the interventions table in one of two ways. With TODAS it shows top5 from
// the snapshot, in the order it has there. With a family it builds its own list from all loaded
// opportunities: filter, classify, sort, then keep one row per customer up to five. Both ways end
// in the same title, fill and detail refresh.
void PantallaMiEquipo::_pintar_prioridades_filtradas() {
    QString sel = filtro_alerta_direccion->currentData().toString();
    if (sel.isEmpty()) sel = QStringLiteral("TODAS");
    // Starts as the snapshot because the TODAS rows point into it. The type is erased to void
    // since the family branch replaces it with an owner of another type.
    std::shared_ptr<const void> dueno = _datos;
    std::vector<const FilaEquipo*> filas;
    if (sel == QLatin1String("TODAS")) {
        if (_datos)
            for (const auto& f : _datos->top5) filas.push_back(&f);
    } else {
        const std::string familia_sel = sel.toStdString();
        // Today and the due day are compared as text. That matches calendar order because ISO
        // dates go from year to day with fixed widths; the due value is cut to ten characters
        // first so that a time after the day does not take part.
        const std::string hoy = _hoy_iso();
        struct Candidato {
            int rango;
            FilaEquipo fila;
        };
        std::vector<Candidato> candidatos;
        if (_datos)
            for (const auto& op : _datos->oportunidades) {
                // Just the row's side is put in upper case, so the codes in COLORES have to be
                // upper case already for a family to match.
                if (mayus(t(op.fila["familia"])) != familia_sel) continue;
                if (core::servicios::vocabulario_casos::estado_de_cierre(op.fila["estado"])) continue;
                // Works on a copy of the row, since the decision and the reason are written into
                // it and the snapshot must stay as loaded. The rank starts at 1, no owner; 0 is an
                // overdue commitment and 2 an owned case that is not overdue. Lower ranks come
                // first.
                Candidato c{1, op};
                const std::string responsable = t(op.fila["responsable"]);
                const std::string proxima = t(op.fila["proxima_gestion"]).substr(0, 10);
                const char* decision = "ASIGNAR RESPONSABLE";
                const char* motivo = "Esta oportunidad todavía no tiene responsable.";
                // Overdue needs an owner and a due day strictly before today. A case due today is
                // ranked 2, and a case without an owner stays at rank 1 even when its due day has
                // passed.
                if (!responsable.empty() && !proxima.empty() && proxima < hoy) {
                    c.rango = 0, decision = "GESTIÓN VENCIDA",
                    motivo = "Compromiso vencido; revisar con el responsable.";
                } else if (!responsable.empty()) {
                    c.rango = 2, decision = "REVISAR AVANCE",
                    motivo = "Revisar la gestión acordada con el responsable.";
                }
                // These two fields feed the first column and the customer tooltip of
                // columnas_prioridades, so family rows explain themselves with the classification
                // made here instead of what the snapshot held.
                c.fila.fila.poner("decision_gerencial_v3", pf::Valor{std::string(decision)});
                c.fila.fila.poner("motivo_gerencial_v3", pf::Valor{std::string(motivo)});
                candidatos.push_back(std::move(c));
            }
        // Rank decides before score: an overdue case with 40 points goes above an unassigned one
        // with 90. Within a rank the higher score wins, then the larger reference amount, then the
        // lower id. The id makes the order repeatable when all the rest ties; a row without a
        // readable id counts as 0 and so goes ahead of positive ids.
        std::stable_sort(candidatos.begin(), candidatos.end(), [](const Candidato& a, const Candidato& b) {
            if (a.rango != b.rango) return a.rango < b.rango;
            const double sa = _numero(a.fila.fila["score"]), sb = _numero(b.fila.fila["score"]);
            if (sa != sb) return sa > sb;
            const double ia = _numero(a.fila.fila["importe_referencia"]),
                         ib = _numero(b.fila.fila["importe_referencia"]);
            if (ia != ib) return ia > ib;
            const auto id = [](const FilaEquipo& f) {
                return pf::entero_desde_valor(f.fila["oportunidad_id"]).value_or(0);
            };
            return id(a.fila) < id(b.fila);
        });
        auto elegidas = std::make_shared<std::vector<FilaEquipo>>();
        std::set<std::string> clientes;
        for (auto& c : candidatos) {
            // Runs after the sort, so the row kept for a customer is the best placed one. With
            // sorted customers A, A, B, C the second A is dropped and the list is A, B, C. The
            // limit of five counts kept rows, not candidates looked at.
            if (!clientes.insert(pf::texto_valor(c.fila.fila["cliente_id_orbel"])).second) continue;
            elegidas->push_back(std::move(c.fila));
            if (elegidas->size() == 5) break;
        }
        // Pointers are taken once the vector is complete. Taken while it was still growing, they
        // could be left dangling by a reallocation.
        for (const auto& f : *elegidas) filas.push_back(&f);
        // The chosen copies live in this vector and nowhere else, so it has to travel with the
        // pointers as their owner. With the snapshot as owner, the copies would be freed when this
        // method returns.
        dueno = elegidas;
    }
    titulo_intervenciones->setText("HASTA 5 INTERVENCIONES · " +
                                   (sel == QLatin1String("TODAS") ? QStringLiteral("TODAS LAS ALERTAS") : sel) +
                                   " · un cliente por fila");
    auto columnas = columnas_prioridades();
    // Colours have to be put on the column before the set is moved into the table on the next
    // line.
    _colorear_familias_v3(columnas[1]);
    rellenar(tabla_prioridades, std::move(filas), std::move(columnas), std::move(dueno));
    // Called directly so that the text below matches the new rows, whether or not refilling the
    // table reports a change of selection.
    _detalle_prioridad_v3();
}

namespace {

// A null family becomes empty text, which the colouring can look up and show without a special
// case.
std::string familia_de(const FilaEquipo& f) {
    return pf::es_nulo(f.fila["familia"]) ? std::string() : pf::texto_valor(f.fila["familia"]);
}

}  // namespace

// Shared by the tables that show a family: each painter passes its own family column, whichever
// position it has. The functions set here capture nothing and work from the row they are given, so
// they do not depend on this screen's state at the moment of painting.
void PantallaMiEquipo::_colorear_familias_v3(ui::kit::Columna<const FilaEquipo*>& columna) {
    columna.fondo = [](const FilaEquipo* f) -> QVariant {
        // The colour stored in the row wins, then the one for its family in the colour table, and
        // last the common colour for other families. The lookup uses the upper-case name and gives
        // null when the family has no entry.
        const std::string propio = t(f->fila["color_familia"]);
        const char* de_familia = color_de(mayus(familia_de(*f)));
        return QColor(!propio.empty() ? q(propio) : QString::fromUtf8(de_familia ? de_familia : COLOR_OTRA_FAMILIA));
    };
    columna.color = [](const FilaEquipo*) -> QVariant { return QColor(paleta::BLANCO); };
    columna.ayuda = [](const FilaEquipo* f) -> QVariant {
        return q(familia_de(*f)) + " · identidad visual del motor comercial";
    };
}

void PantallaMiEquipo::_detalle_prioridad_v3() {
    const auto* op = registro_actual<FilaEquipo>(tabla_prioridades);
    if (!op) {
        detalle_direccion_v3->setText(QStringLiteral(
            "Selecciona una intervención. Verás qué ocurrió, los SKU que destacan y una acción concreta."));
        return;
    }
    // A row may come without an executive summary. A default one takes its place, so the labels
    // below are still written, followed by whatever a default summary holds.
    const ec::ResumenEjecutivo ej = op->capa.ejecutivo_v33.value_or(ec::ResumenEjecutivo{});
    detalle_direccion_v3->setText(_texto(op->fila["cliente"]) + " · " + _texto(op->fila["familia"]) + " · Score " +
                                  puntos_enteros(_numero(op->fila["score"])) + "/100.\n" +
                                  q(pf::recortar(ej.situacion)) + "\nPRODUCTOS: " + q(pf::recortar(ej.productos)) +
                                  "\nDECISIÓN: " + q(pf::recortar(ej.accion)) +
                                  "\nPara evidencias y puntuación abre ANÁLISIS POR SKU Y ACCIÓN.");
}

// The selection may be empty; the null row is passed on as it is, because _dialogo_explicacion_v3
// shows the notice for both tables.
void PantallaMiEquipo::_abrir_detalle_prioridad_v3() {
    _dialogo_explicacion_v3(registro_actual<FilaEquipo>(tabla_prioridades));
}

void PantallaMiEquipo::_abrir_detalle_oportunidad_v3() {
    _dialogo_explicacion_v3(registro_actual<FilaEquipo>(tabla_oportunidades));
}

// Searches the rows now shown in tabla_oportunidades, not the loaded data, so an opportunity
// hidden by a filter is not found and the result is false. Selecting the row also brings up its
// detail through the selection handler of that table.
bool PantallaMiEquipo::_seleccionar_oportunidad(const std::string& clave) {
    const auto* modelo = tabla_oportunidades->model();
    for (int i = 0; modelo && i < modelo->rowCount(); ++i) {
        const auto* f = registro<FilaEquipo>(tabla_oportunidades, i);
        if (f && !f->fila.vacio() && t(f->fila["clave_oportunidad"]) == clave) {
            tabla_oportunidades->selectRow(i);
            tabla_oportunidades->scrollTo(modelo->index(i, 0));
            return true;
        }
    }
    return false;
}

void PantallaMiEquipo::_ir_a_oportunidad_v3() {
    const auto* op = registro_actual<FilaEquipo>(tabla_prioridades);
    if (!op) {
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Selecciona una intervención"),
                       QStringLiteral("Selecciona una de las cinco filas."));
        return;
    }
    // Copied out of the row before any filter moves, because the row pointer belongs to data that
    // a reload can replace.
    const std::string clave = t(op->fila["clave_oportunidad"]);
    // With a seller chosen, the opportunities of all sellers are not loaded:
    // reload for all of them and select the row when the data arrives.
    const bool recargar = _seleccion_vendedor() != eg::TODOS;
    // The search text and the family filter are cleared first, since either of them could hide the
    // row being looked for.
    buscar_oportunidad->clear();
    if (const int i = familia->findData(QStringLiteral("TODAS")); i >= 0) familia->setCurrentIndex(i);
    tabs->setCurrentWidget(pagina_oportunidades);
    if (recargar) {
        // Stored before the seller changes, so that the key is already in place when the change
        // signal sets off the reload. The method then returns: selecting now would search the old
        // rows.
        _clave_pendiente = clave;
        if (const int i = vendedor->findData(QStringLiteral("TODOS")); i >= 0) vendedor->setCurrentIndex(i);
        return;
    }
    // Clearing filters that were already clear sends no signal, so the table is painted here
    // explicitly before the search.
    _pintar_oportunidades();
    if (!_seleccionar_oportunidad(clave))
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("No encontrada"),
                       QStringLiteral("La oportunidad no está visible con los filtros actuales."));
}

// ---- Explanation dialog ------------------------------------------------------------------------

namespace {

// Free text goes through this before it is joined into HTML, so that a customer or product name
// containing an angle bracket or an ampersand is shown as typed and does not break the page.
QString e(const QString& s) { return escapar(s); }
QString ev(const pf::Valor& v) { return escapar(_texto(v)); }

// Takes plain text and escapes the title and the body itself; a caller that escaped them first
// would make entity codes visible. The border colour goes into the style as it is, so it has to
// arrive ready for use in an attribute.
QString bloque(const QString& titulo, const QString& texto, const QString& borde = QStringLiteral("#E2E1DB")) {
    return "<div style=\"border-left:4px solid " + borde +
           ";background:#F8F7F3;padding:13px 16px;margin:10px 0;\"><div style=\"font-weight:bold;margin-bottom:5px;\">" +
           e(titulo) + "</div><div>" + e(texto.trimmed()) + "</div></div>";
}

QString unidades(double v) { return q(pf::miles(v, 1)); }

QString cambio_con_signo(double v) {
    // "-$1,234" as every amount reads; a rise carries its "+".
    return (v > 0 ? QStringLiteral("+") : QString()) + _dinero(std::optional<double>(v));
}

}  // namespace

// Builds the dialog's content as pairs of tab title and complete HTML document, in display order:
// decision, products, score, history. It needs nothing but the row and creates no widgets. Every
// page is produced even when its data is absent, with a dash or a sentence in place of the
// figures.
std::vector<std::pair<QString, QString>> paginas_explicacion(const FilaEquipo& op) {
    const auto& f = op.fila;
    const std::string propio = t(f["color_familia"]);
    const char* de_familia = color_de(t(f["familia"]));
    // Escaped once here because the colour may come from the row's data and is then placed inside
    // style attributes on several pages.
    const QString acento = e(!propio.empty() ? q(propio) : QString::fromUtf8(de_familia ? de_familia : "#506476"));
    const QString corte_txt = _texto(f["fecha_corte_explicacion_v3"]).left(10);
    const QString cab = "<p style=\"color:#696969;\">CORTE: " + e(_fecha(pf::Valor{corte_txt.toStdString()})) +
                        " · Comparación observada, no predicción ni causalidad.</p>";
    // General labels, kept when the cut date cannot be read. In that case the line with the
    // compared ranges also stays empty and the page is still built.
    QString etiqueta_anterior = QStringLiteral("Período anterior · 90 días");
    QString etiqueta_reciente = QStringLiteral("Período reciente · 90 días");
    QString rango;
    if (const auto corte = pf::fecha_desde_iso_formas(corte_txt.toStdString())) {
        // Both windows count their first and last day. With the cut on day 200, the recent one
        // runs from 111 to 200 and the previous one from 21 to 110: 90 days each, with no gap and
        // no shared day. Using 90 instead of 89 would make windows of 91 days.
        const Fecha reciente_ini = *corte - 89, anterior_fin = reciente_ini - 1, anterior_ini = anterior_fin - 89;
        const auto dmy = [](Fecha x) { return q(pf::texto_dmy(x)); };
        // These labels contain markup of their own, so the table header inserts them without
        // escaping. They are made only of fixed text and formatted dates.
        etiqueta_anterior = "Período anterior<br><small>" + dmy(anterior_ini) + "–" + dmy(anterior_fin) + "</small>";
        etiqueta_reciente = "Período reciente<br><small>" + dmy(reciente_ini) + "–" + dmy(*corte) + "</small>";
        rango = "<p style=\"color:#5F5368;\"><b>Comparación:</b> " + dmy(anterior_ini) + "–" + dmy(anterior_fin) +
                " vs. " + dmy(reciente_ini) + "–" + dmy(*corte) + ".</p>";
    }
    const auto plantilla = [](const QString& cuerpo) {
        return "<html><body style=\"font-family:" + QString::fromUtf8(ui::FAMILIA_FUENTE) +
               ";font-size:13px;color:#263039;line-height:1.45;\">" + cuerpo + "</body></html>";
    };
    std::vector<std::pair<QString, QString>> paginas;

    const ec::ResumenEjecutivo ej = op.capa.ejecutivo_v33.value_or(ec::ResumenEjecutivo{});
    QString p1 = cab + "<h2 style=\"color:" + acento + ";\">" + e(q(pf::recortar(ej.titulo))) + "</h2>";
    p1 += bloque(QStringLiteral("1 · Qué ocurrió"), q(ej.situacion), acento);
    p1 += bloque(QStringLiteral("2 · Qué productos revisar"), q(ej.productos), acento);
    p1 += bloque(QStringLiteral("3 · Qué debe encargar el gerente"), q(ej.accion), QStringLiteral("#267B63"));
    p1 += bloque(QStringLiteral("Alcance de la señal"), q(ej.alcance));
    p1 += bloque(QStringLiteral("Importe de referencia"), q(ej.referencia));
    p1 += QStringLiteral(
        "<p><small>Los importes son movimientos VENTA dentro de dos ventanas consecutivas de 90 días. "
        "La causa de los cambios debe confirmarse con el cliente.</small></p>");
    paginas.emplace_back(QStringLiteral("DECISIÓN · LEER PRIMERO"), plantilla(p1));

    // A plain view of an object that the row owns, possibly null. Each use below tests it, so a
    // row without a product diagnosis gives dashes and empty lists instead of amounts of zero.
    const auto* diag = op.capa.diagnostico_productos_v32.get();
    // Used for falls and rises alike. A missing list and an empty one give the same sentence, and
    // no table is drawn for either.
    const auto tabla_cambios = [&](const std::vector<ec::FilaSku>* lista, const QString& titulo, const QString& fondo) {
        QString h = "<h3>" + e(titulo) + "</h3>";
        if (!lista || lista->empty()) return h + QStringLiteral("<p>No se identificaron SKU en esta situación.</p>");
        h += "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"7\" border=\"1\" style=\"border-color:#DCD8D1;\">"
             "<tr style=\"background:#EEEDE8;\"><th align=\"left\">Producto / SKU</th><th>" +
             etiqueta_anterior + "</th><th>" + etiqueta_reciente +
             "</th><th>Cambio</th><th>Unidades</th><th>Observación</th></tr>";
        for (const auto& s : *lista) {
            // Trimmed before the test, so a code made of blanks is also shown as having no SKU.
            const QString sku = q(pf::recortar(s.sku));
            h += "<tr style=\"background:" + fondo + ";\"><td><b>" + e(q(s.producto)) + "</b><br><small>" +
                 (sku.isEmpty() ? QStringLiteral("Sin SKU") : e(sku)) + "</small></td><td align=\"right\">" +
                 e(_dinero(std::optional<double>(s.venta_anterior))) + "</td><td align=\"right\">" +
                 e(_dinero(std::optional<double>(s.venta_actual))) + "</td><td align=\"right\"><b>" +
                 e(cambio_con_signo(s.variacion_pesos)) + "</b></td><td align=\"right\">" +
                 e(unidades(s.unidades_anteriores)) + " → " + e(unidades(s.unidades_actuales)) + "</td><td>" +
                 e(q(s.situacion)) + "</td></tr>";
        }
        return h + "</table>";
    };
    QString p2 = cab + rango + QStringLiteral("<h2>Productos: lo que disminuyó y lo que compensó</h2>");
    p2 += "<p>" + ev(f["lectura_gerencial_v32"]) + "</p>";
    p2 += "<p>Caída bruta por SKU: <b>" +
          e(diag ? _dinero(std::optional<double>(diag->reducciones_brutas)) : QStringLiteral("—")) +
          "</b> · Aumentos compensatorios: <b>" +
          e(diag ? _dinero(std::optional<double>(diag->incrementos_brutos)) : QStringLiteral("—")) +
          "</b>. No equivalen a ventas perdidas demostradas.</p>";
    p2 +=
        tabla_cambios(diag ? &diag->bajas : nullptr, QStringLiteral("SKU QUE DISMINUYERON"), QStringLiteral("#FBEDE8"));
    p2 += tabla_cambios(diag ? &diag->alzas : nullptr, QStringLiteral("SKU QUE CRECIERON O COMPENSARON"),
                        QStringLiteral("#ECF7F1"));
    p2 += "<p><small>" + e(diag ? q(diag->regla) : QString()) + "</small></p>";
    paginas.emplace_back(QStringLiteral("PRODUCTOS · COMPARACIÓN"), plantilla(p2));

    const QString score = puntos_enteros(_numero(f["score"]));
    QString p3 = cab + QStringLiteral("<h2>Por qué tiene esta prioridad</h2>");
    p3 += bloque(QStringLiteral("Señal original de DORVA"),
                 _texto(f["detector"]) + " · " +
                     q(core::servicios::etiquetas::descripcion_visible(_texto(f["descripcion"]).toStdString())),
                 acento);
    p3 += "<p><b>Score oficial: </b>" + e(score) + "/100. Los componentes son puntos, no probabilidades.</p>";
    p3 +=
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"8\" border=\"1\" style=\"border-color:#DCD8D1;\">"
        "<tr style=\"background:#EDEAE5;\"><th align=\"left\">Componente</th><th>Puntos guardados</th>"
        "<th align=\"left\">Qué significa</th></tr>";
    // Without a stored score explanation the default one is used instead, and the page keeps its
    // official score and the table heading.
    const ec::ScoreExplicado se = op.capa.score_explicado_v33.value_or(ec::ScoreExplicado{});
    // A component whose points were not stored says so instead of showing 0, which would read as a
    // real score of nothing.
    for (const auto& c : se.componentes)
        p3 += "<tr><td>" + e(q(c.nombre)) + "</td><td align=\"right\">" +
              e(c.puntos ? q(pf::texto_codigo(*c.puntos)) : QStringLiteral("No registrado")) + "</td><td>" +
              e(q(c.significado)) + "</td></tr>";
    p3 += "</table><p><small>" + e(q(se.nota)) + "</small></p>";
    for (const auto& [titulo, texto] : op.capa.explicacion_v3) p3 += bloque(q(titulo), q(texto));
    paginas.emplace_back(QStringLiteral("SCORE Y EVIDENCIA"), plantilla(p3));

    QString p4 = cab + QStringLiteral(
                           "<h2>Historial de artículos del cliente</h2>"
                           "<p>El histórico NO representa por sí solo una oportunidad de recompra por SKU.</p>");
    if (op.capa.productos_contexto_v3.empty()) {
        p4 += QStringLiteral("<p>No hay productos históricos comprobables antes del corte.</p>");
    } else {
        p4 +=
            "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"7\" border=\"1\" style=\"border-color:#DCD8D1;\">"
            "<tr style=\"background:#ECE7DD;\"><th align=\"left\">Producto / SKU</th><th>Unidades históricas</th>"
            "<th>Ventas históricas</th><th>Última compra</th></tr>";
        for (const auto& p : op.capa.productos_contexto_v3)
            p4 += "<tr><td>" + e(q(p.producto)) + "<br><small>" + e(q(pf::recortar(p.sku))) +
                  "</small></td><td align=\"right\">" + e(unidades(p.unidades_historicas)) +
                  "</td><td align=\"right\">" + e(_dinero(std::optional<double>(p.importe_historico))) + "</td><td>" +
                  e(_fecha(pf::Valor{p.ultima})) + "</td></tr>";
        p4 += "</table>";
    }
    paginas.emplace_back(QStringLiteral("HISTÓRICO · CONTEXTO"), plantilla(p4));
    return paginas;
}

// Builds the dialog without running it. Its parent is this screen, but the caller is expected to
// delete it once it has closed, as _dialogo_explicacion_v3 does.
QDialog* PantallaMiEquipo::_construir_explicacion_v3(const FilaEquipo& op) {
    auto* d = new QDialog(this);
    d->setWindowTitle(QStringLiteral("DORVA · Diagnóstico ejecutivo verificable"));
    d->resize(1120, 770);
    auto* l = new QVBoxLayout(d);
    auto* cabecera = new QLabel(_texto(op.fila["cliente"]) + " · " + _texto(op.fila["familia"]) + " · " +
                                puntos_enteros(_numero(op.fila["score"])) + "/100");
    cabecera->setObjectName("eqTitulo");
    cabecera->setTextFormat(Qt::PlainText);
    cabecera->setWordWrap(true);
    l->addWidget(cabecera);
    auto* paginas = new QTabWidget;
    l->addWidget(paginas, 1);
    for (const auto& [titulo, html] : paginas_explicacion(op)) {
        auto* visor = new QTextBrowser;
        visor->setOpenExternalLinks(false);
        // Clicking a link inside a page does nothing, so the generated text cannot be replaced by
        // another document in the same viewer.
        visor->setOpenLinks(false);
        visor->setHtml(html);
        paginas->addTab(visor, titulo);
    }
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Close);
    botones->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));  // Qt's own text may be English
    // In Qt the Close button has the reject role, so pressing it arrives through this signal.
    connect(botones, &QDialogButtonBox::rejected, d, &QDialog::reject);
    connect(botones, &QDialogButtonBox::accepted, d, &QDialog::accept);
    l->addWidget(botones);
    return d;
}

// Common entry for both tables. A null or empty row ends in a notice, so callers can pass their
// current selection without testing it.
void PantallaMiEquipo::_dialogo_explicacion_v3(const FilaEquipo* op) {
    if (!op || op->fila.vacio()) {
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Selecciona una oportunidad"),
                       QStringLiteral("Selecciona una oportunidad para ver su explicación."));
        return;
    }
    // A copy: a reload while the dialog is open does not touch what it shows.
    const FilaEquipo copia = *op;
    QDialog* d = _construir_explicacion_v3(copia);
    dialogos.ejecutar(d);
    // Deleted by hand after it has run. As a child of the screen it would otherwise stay in memory
    // until the screen itself is destroyed, one more for each time it is opened.
    delete d;
}

}  // namespace ui::equipo::mi_equipo
