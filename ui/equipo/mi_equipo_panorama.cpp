// PANORAMA and OBJETIVOS: sales per seller, clients, months and trend; goals
// against sales per seller and the goal actions.
#include <QHBoxLayout>
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "ui/kit/lectura.hpp"
#include <QSplitter>
#include <QVBoxLayout>

#include <exception>
#include <map>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::mi_equipo {

namespace pf = core::plataforma;

namespace {

using ui::kit::q;
// Turns an optional text into a Valor, with an empty Valor for a missing one, so that the cell
// lambdas can hand optional fields to _texto and _fecha without testing them first.
pf::Valor v(const std::optional<std::string>& s) { return s ? pf::Valor{*s} : pf::Valor{}; }

// The label is created without a parent; each caller adds it to a layout at once, and the layout's
// widget then owns it.
QLabel* micro(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName("eqMicro");
    return l;
}

using Mes = std::pair<std::string, double>;

// Called both when the table is built and each time it is filled, so headings and cell readers
// come from one list and cannot drift apart. Reordering or adding a column here changes both.
ColumnasEquipo<eg::FilaVendedor> columnas_vendedores() {
    using F = eg::FilaVendedor;
    return columnas_equipo<F>(
        {{QStringLiteral("Vendedor"), [](const F& f) { return q(f.vendedor); }},
         {QStringLiteral("Ventas netas"), [](const F& f) { return _dinero(std::optional<double>(f.ventas)); }},
         {QStringLiteral("Clientes"), [](const F& f) { return _texto(pf::Valor{f.clientes}); }},
         {QStringLiteral("Documentos"), [](const F& f) { return _texto(pf::Valor{f.documentos}); }},
         {QStringLiteral("Ticket"), [](const F& f) { return _dinero(f.ticket); }},
         {QStringLiteral("Margen"),
          [](const F& f) {
              // A missing margin is shown as words, not as 0.0%, because zero would read as a real
              // margin.
              return f.margen ? q(pf::fijo(*f.margen, 1)) + "%" : QStringLiteral("Sin costos completos");
          }},
         {QStringLiteral("Vs. previo"), [](const F& f) {
              // Three cases, tested in this order: no previous figure gives a dash, a previous
              // figure of exactly zero gives "Sin base" because it cannot be divided by, and
              // otherwise the relative change is shown. Sales of 120 against 100 give (1.2 - 1) *
              // 100 = 20.
              if (!f.venta_anterior) return QStringLiteral("—");
              if (*f.venta_anterior == 0.0) return QStringLiteral("Sin base");
              return q(ec::con_signo((f.ventas / *f.venta_anterior - 1) * 100)) + "%";
          }}});
}

// Client and last purchase are optional in the row, so they pass through v(); the other fields are
// read directly.
ColumnasEquipo<eg::FilaClienteEquipo> columnas_clientes() {
    using F = eg::FilaClienteEquipo;
    return columnas_equipo<F>(
        {{QStringLiteral("Cliente"), [](const F& f) { return _texto(v(f.cliente)); }},
         {QStringLiteral("Vendedor"), [](const F& f) { return q(f.vendedor); }},
         {QStringLiteral("Ventas"), [](const F& f) { return _dinero(std::optional<double>(f.ventas)); }},
         {QStringLiteral("Días con compra"), [](const F& f) { return _texto(pf::Valor{f.dias_con_compra}); }},
         {QStringLiteral("Última compra"), [](const F& f) { return _fecha(v(f.ultima_compra)); }}});
}

// These rows are not taken from the model as they stand: _pintar_panorama adds up the month totals
// and supplies pairs of month key and amount.
ColumnasEquipo<Mes> columnas_meses() {
    return columnas_equipo<Mes>(
        {{QStringLiteral("Mes"), [](const Mes& f) { return q(f.first); }},
         {QStringLiteral("Ventas"), [](const Mes& f) { return _dinero(std::optional<double>(f.second)); }}});
}

// Compliance is optional and reads "No evaluable" when absent, which keeps it apart from a real
// 0.0%. The goal is passed on as an optional too, so a seller without one still gets a row.
ColumnasEquipo<ed::FilaMeta> columnas_metas() {
    using F = ed::FilaMeta;
    return columnas_equipo<F>(
        {{QStringLiteral("Vendedor"), [](const F& f) { return q(f.vendedor); }},
         {QStringLiteral("Ventas del mes"), [](const F& f) { return _dinero(f.venta); }},
         {QStringLiteral("Meta registrada"), [](const F& f) { return _dinero(f.meta); }},
         {QStringLiteral("Cumplimiento"),
          [](const F& f) { return f.avance ? q(pf::fijo(*f.avance, 1)) + "%" : QStringLiteral("No evaluable"); }},
         {QStringLiteral("Brecha"), [](const F& f) { return _dinero(f.brecha); }},
         {QStringLiteral("Situación"), [](const F& f) { return q(f.estado); }}});
}

}  // namespace

// ---- PANORAMA ----------------------------------------------------------------------------------

QWidget* PantallaMiEquipo::_panorama() {
    // Only builds the widgets and keeps the ones that change in members; _pintar_panorama later
    // fills them, so this must have run first. The page has no parent yet and is returned for the
    // caller to place.
    auto* pagina = new QWidget;
    auto* l = new QVBoxLayout(pagina);
    l->setContentsMargins(8, 10, 8, 9);
    l->setSpacing(6);
    l->addWidget(_cabecera_seccion(QStringLiteral("01 · Diagnóstico del desempeño"),
                                   QStringLiteral("Compara quién vende, a cuántos clientes atiende y cómo cambian las "
                                                  "ventas. Doble clic en un vendedor para explorar su cartera.")));
    lectura_panorama =
        new QLabel(QStringLiteral("Consulta las ventas y el comportamiento del equipo en el período seleccionado."));
    lectura_panorama->setObjectName("eqProposito");
    lectura_panorama->setWordWrap(true);
    // Plain text is forced because this label later shows a seller's name, and Qt would otherwise
    // guess the format and could render markup found in it.
    lectura_panorama->setTextFormat(Qt::PlainText);
    l->addWidget(lectura_panorama);
    auto* division = new QSplitter(Qt::Horizontal);
    // Keeps either side from being dragged down to nothing, which would hide its tables.
    division->setChildrenCollapsible(false);
    auto* izq = new QWidget;
    auto* li = new QVBoxLayout(izq);
    li->setContentsMargins(3, 0, 3, 0);
    li->setSpacing(8);
    li->addWidget(micro(QStringLiteral("VENTAS POR VENDEDOR  ·  doble clic para filtrar")));
    tabla_vendedores = tabla_equipo(columnas_vendedores());
    connect(tabla_vendedores, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { _elegir_vendedor(i.row(), i.column()); });
    // Stretch 3 here against 2 for the clients gives the sellers' table three fifths of the height
    // that is shared out.
    li->addWidget(tabla_vendedores, 3);
    li->addWidget(micro(QStringLiteral("CLIENTES ATENDIDOS · TOP 250")));
    tabla_clientes = tabla_equipo(columnas_clientes());
    li->addWidget(tabla_clientes, 2);
    auto* der = new QWidget;
    auto* ld = new QVBoxLayout(der);
    ld->setContentsMargins(3, 0, 3, 0);
    ld->setSpacing(8);
    ld->addWidget(micro(QStringLiteral("EVOLUCIÓN DE VENTAS · por mes")));
    tendencia_equipo = new TendenciaObservada;
    ld->addWidget(tendencia_equipo);
    auto* nota = new QLabel(QStringLiteral("Importes observados, no estimaciones. Meses con información cargada."));
    nota->setObjectName("eqTexto");
    nota->setWordWrap(true);
    ld->addWidget(nota);
    tabla_meses = tabla_equipo(columnas_meses());
    ld->addWidget(tabla_meses, 1);
    division->addWidget(izq);
    division->addWidget(der);
    // Starting proportions, not fixed widths: the splitter scales them to the space it has, so
    // about 645 pixels would be split into 440 and 205.
    division->setSizes({880, 410});
    l->addWidget(division, 1);
    return pagina;
}

// Repaints the page from _datos, or as an empty page when nothing is loaded. The two left-hand
// tables take every row of the model, while the months, the trend and the summary sentence are
// narrowed here to the selected seller.
void PantallaMiEquipo::_pintar_panorama() {
    // Static so that the reference below stays valid, and so that the case without data runs
    // through the same code with zero rows.
    static const eg::ModeloEquipo vacio;
    const auto& m = _datos ? _datos->modelo : vacio;
    // The table gets pointers to the model's rows, not copies. They are good only while the model
    // lives, which is why its owner, _datos, is handed over with them.
    std::vector<const eg::FilaVendedor*> vendedores;
    for (const auto& f : m.vendedores) vendedores.push_back(&f);
    rellenar(tabla_vendedores, std::move(vendedores), columnas_vendedores(), _datos);
    std::vector<const eg::FilaClienteEquipo*> clientes;
    for (const auto& f : m.clientes) clientes.push_back(&f);
    rellenar(tabla_clientes, std::move(clientes), columnas_clientes(), _datos);

    const std::string sel = _seleccion_vendedor();
    const bool todos = sel == eg::TODOS;
    // Adds up the sellers' rows month by month: 100 and 50 in the same month become 150. The map
    // also orders the months by key as text, which both the table and the trend rely on.
    std::map<std::string, double> totales;
    for (const auto& f : m.meses)
        if (todos || f.vendedor == sel) totales[f.mes] += f.ventas;
    // Reverse iterators put the highest month key first in the table. The vector is shared because
    // the row pointers refer to it after this function returns; it must be complete before they
    // are taken, since growing it would move its elements.
    auto meses = std::make_shared<std::vector<Mes>>(totales.rbegin(), totales.rend());
    std::vector<const Mes*> filas_meses;
    for (const auto& f : *meses) filas_meses.push_back(&f);
    rellenar(tabla_meses, std::move(filas_meses), columnas_meses(), meses);
    std::vector<std::pair<QString, double>> puntos;
    // The trend reads the map forwards, in ascending month order, the opposite of the table.
    for (const auto& [mes, total] : totales) puntos.emplace_back(q(mes), total);
    tendencia_equipo->mostrar(puntos);

    std::int64_t con_ventas = 0;
    const eg::FilaVendedor* lider = nullptr;
    // Counts the sellers in the filter with sales above zero and finds the largest. Zero and
    // negative sales are skipped, so the leader may stay null and is then shown as a dash. The
    // comparison is strict, so on a tie the first in the model wins: 500, 0 and 500 give a count
    // of 2 and the first seller.
    for (const auto& f : m.vendedores) {
        if (!(todos || f.vendedor == sel) || !(f.ventas > 0)) continue;
        ++con_ventas;
        if (!lider || f.ventas > lider->ventas) lider = &f;
    }
    lectura_panorama->setText(q(pf::cantidad(con_ventas, "vendedor", "vendedores")) +
                              " con ventas positivas en el filtro · Mayor importe observado: " +
                              (lider ? _texto(pf::Valor{lider->vendedor}) : QStringLiteral("—")) + " · " +
                              q(pf::cantidad(static_cast<std::int64_t>(totales.size()), "mes", "meses")) +
                              " con movimientos. Puedes seleccionar un vendedor para analizar su cartera sin "
                              "alterar las cifras históricas.");
}

// Ignores the row and column it is given and asks the table for its current record instead, so no
// index has to be translated into a model row here.
void PantallaMiEquipo::_elegir_vendedor(int, int) {
    const auto* f = registro_actual<eg::FilaVendedor>(tabla_vendedores);
    if (!f) return;
    // Looks the seller up by the item's data, not its visible text. A seller who is not in the
    // list gives -1, and the filter is then left as it was.
    const int i = vendedor->findData(q(f->vendedor));
    if (i >= 0) vendedor->setCurrentIndex(i);
}

// ---- OBJETIVOS ---------------------------------------------------------------------------------

QWidget* PantallaMiEquipo::_objetivos() {
    // Builds the goals page once and leaves the figures to _pintar_objetivos. The three buttons
    // act on the row selected in tabla_metas, which is created further down; that works because
    // they read the member only when clicked.
    auto* pagina = new QWidget;
    auto* l = new QVBoxLayout(pagina);
    l->setContentsMargins(3, 6, 3, 3);
    l->setSpacing(6);
    l->addWidget(_cabecera_seccion(QStringLiteral("02 · Metas contra resultados"),
                                   QStringLiteral("Las metas son compromisos registrados, no predicciones. Revisa la "
                                                  "venta observada antes de modificar objetivos.")));
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("META COMERCIAL MENSUAL")));
    mes_meta = new QComboBox;
    ui::rueda_solo_con_foco(mes_meta);
    // Added before the signal is connected: the first item moves the combo from index -1 to 0 and
    // emits currentIndexChanged, which would otherwise call cargar() while the page is half built.
    // The item carries "AUTO" as its data in place of a month.
    mes_meta->addItem(QStringLiteral("Último mes con ventas"), QStringLiteral("AUTO"));
    connect(mes_meta, &QComboBox::currentIndexChanged, this, [this] { cargar(); });
    fila->addWidget(mes_meta);
    fila->addStretch();
    auto* definir = new QPushButton(QStringLiteral("DEFINIR / CAMBIAR META"));
    definir->setObjectName("eqBoton");
    auto* retirar_b = new QPushButton(QStringLiteral("RETIRAR META"));
    auto* historial = new QPushButton(QStringLiteral("HISTORIAL"));
    connect(definir, &QPushButton::clicked, this, [this] { editar_meta(); });
    connect(retirar_b, &QPushButton::clicked, this, [this] { quitar_meta(); });
    connect(historial, &QPushButton::clicked, this, [this] { ver_historial_meta(); });
    fila->addWidget(definir);
    fila->addWidget(retirar_b);
    fila->addWidget(historial);
    l->addLayout(fila);
    auto* nota =
        new QLabel(QStringLiteral("Las metas se registran manualmente por vendedor y mes. Las ventas se "
                                  "acreditan al vendedor de cada operación, no al responsable de la gestión."));
    nota->setObjectName("eqTexto");
    nota->setWordWrap(true);
    l->addWidget(nota);
    titulo_comparativo_metas = micro(QStringLiteral("META VS AVANCE · solo vendedores con objetivo registrado"));
    l->addWidget(titulo_comparativo_metas);
    grafico_metas = new GraficoComparativo;
    l->addWidget(grafico_metas);
    lectura_metas = new QLabel(QStringLiteral("Selecciona un mes y consulta el avance observado."));
    lectura_metas->setObjectName("eqTexto");
    lectura_metas->setWordWrap(true);
    // This text can carry the selected seller's name, so it must not be read as rich text.
    lectura_metas->setTextFormat(Qt::PlainText);
    l->addWidget(lectura_metas);
    l->addWidget(micro(QStringLiteral("DESGLOSE POR VENDEDOR")));
    tabla_metas = tabla_equipo(columnas_metas());
    l->addWidget(tabla_metas, 1);
    resumen_metas = new QLabel(QStringLiteral("—"));
    resumen_metas->setObjectName("eqDetalle");
    resumen_metas->setWordWrap(true);
    l->addWidget(resumen_metas);
    return pagina;
}

// Fills the goals table, then the summary line, then the comparison. The summary counts all
// filtered sellers, while the comparison covers only those with a goal and is drawn only when the
// month has sales loaded.
void PantallaMiEquipo::_pintar_objetivos() {
    static const ed::AnalisisDireccion vacia;
    const auto& d = _datos ? _datos->direccion : vacia;
    const std::string sel = _seleccion_vendedor();
    std::vector<const ed::FilaMeta*> filas;
    // Two views of the same filtered rows: pointers for the table and values for
    // _agregar_metas_con_valor. The pointers refer to d.metas and not to copias, whose elements
    // move as it grows.
    std::vector<ed::FilaMeta> copias;
    for (const auto& f : d.metas)
        if (sel == eg::TODOS || f.vendedor == sel) {
            filas.push_back(&f);
            copias.push_back(f);
        }
    // Passed by copy, unlike the panorama lists which are moved, because filas is still counted
    // below.
    rellenar(tabla_metas, filas, columnas_metas(), _datos);
    std::int64_t disponibles = 0;
    for (const auto* f : filas)
        if (f->meta) ++disponibles;
    // Decides two things: whether the month's phase is described at all, and whether goals may be
    // compared with sales.
    const bool falta = d.mes_sin_datos;
    // A month over whose sales were loaded in part says how far.
    namespace cd = core::servicios::calendario_datos;
    // A lambda, so the text is worked out only in the branches that show it.
    const auto hasta = [&] { return q(cd::texto_ventas_hasta(d.equipo.mes.ventas_hasta)); };
    // Stays in place when the month has no sales, since the whole phase block is skipped then.
    QString estado_mes = QStringLiteral("Sin ventas cargadas para este mes: no calcular cumplimiento");
    // Picks the wording by phase. A withdrawal text, if there is one, is added last without its
    // final character, because the messages below put their own full stop after estado_mes. The
    // test for an empty text also keeps size() - 1 from wrapping round.
    if (!falta) {
        switch (d.equipo.mes.fase) {
            case cd::FaseMes::sin_empezar:
            case cd::FaseMes::en_curso:
                estado_mes = QStringLiteral("Mes parcial: avance orientativo, todavía no incumplimiento");
                break;
            case cd::FaseMes::terminado_en_parte:
                // The phase alone is not enough to call the sales partial; the cut-off is
                // mentioned only if ventas_en_parte() agrees.
                estado_mes = d.equipo.mes.ventas_en_parte()
                                 ? "Mes terminado con " + hasta() + QStringLiteral(": avance orientativo")
                                 : QStringLiteral("Mes terminado según ventas importadas");
                break;
            case cd::FaseMes::cerrado:
                // A closed month can still have incomplete sales; it is then described as
                // confirmed, with how far the sales reach.
                estado_mes = d.equipo.mes.completo ? QStringLiteral("Mes completo según ventas importadas")
                                                   : "Mes confirmado en PRONÓSTICO con " + hasta();
                break;
        }
        // A confirmation withdrawn says where to confirm the month again.
        if (const std::string retirada = cd::texto_retirada(d.equipo.mes); !retirada.empty())
            estado_mes += ". " + q(retirada.substr(0, retirada.size() - 1));
    }
    // Reads, for example, "3 de 5 vendedores": goals registered out of the sellers in the filter,
    // with the noun agreeing with the second number.
    resumen_metas->setText("MES: " + (d.mes_objetivo.empty() ? QStringLiteral("—") : q(d.mes_objetivo)) +
                           " · Metas registradas: " + q(std::to_string(disponibles)) + " de " +
                           q(std::to_string(filas.size()) + " " +
                             pf::segun_cantidad(static_cast<double>(filas.size()), "vendedor", "vendedores")) +
                           ". " + estado_mes + ". No se agregan metas de vendedores sin objetivo.");
    const auto t = _agregar_metas_con_valor(copias);
    if (t.vendedores > 0 && !falta) {
        grafico_metas->mostrar(QStringLiteral("Meta registrada"), QStringLiteral("Venta observada"), t.meta, t.venta);
        // A total goal of zero gives 0.0 and avoids a division by zero. Otherwise 800 sold against
        // 1000 gives 80.0%.
        const double avance = t.meta == 0 ? 0.0 : t.venta / t.meta * 100;
        const QString tipo = sel == eg::TODOS ? QStringLiteral("equipo con objetivos") : q(sel);
        lectura_metas->setText(tipo + ": " + q(pf::cantidad(t.vendedores, "vendedor", "vendedores")) +
                               " con meta. Meta " + _dinero(std::optional<double>(t.meta)) +
                               " · Ventas correspondientes " + _dinero(std::optional<double>(t.venta)) + " · Avance " +
                               q(pf::fijo(avance, 1)) + "%. " + estado_mes +
                               ". Ventas de vendedores sin meta quedan fuera de esta comparación.");
    } else {
        // Clears the chart so that bars from an earlier month or seller do not stay beside a text
        // saying there is nothing to compare. The text then tells apart goals without sales and no
        // goals at all.
        grafico_metas->limpiar();
        if (t.vendedores > 0)
            lectura_metas->setText("Hay " + q(pf::cantidad(t.vendedores, "vendedor", "vendedores")) +
                                   " con meta registrada, pero no hay ventas cargadas para el mes "
                                   "seleccionado. No se dibuja avance ni se interpreta el cumplimiento.");
        else
            lectura_metas->setText("No hay metas registradas para este filtro y mes. " + estado_mes +
                                   ". No se calcula un porcentaje global de cumplimiento sin objetivos.");
    }
}

// Shared first step of the three goal actions. It tells the user itself when no row is selected,
// so callers just return on an empty result. The name is returned as a copy and so outlasts the
// table rows, which a reload may replace.
std::optional<std::string> PantallaMiEquipo::_vendedor_meta() {
    const auto* f = registro_actual<ed::FilaMeta>(tabla_metas);
    if (!f) {
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("Selecciona un vendedor"),
                       QStringLiteral("Selecciona una fila de OBJETIVOS."));
        return std::nullopt;
    }
    return f->vendedor;
}

// Asks for an amount, stores it, then announces the change and reloads. Leaving the dialog without
// an amount, or a failed save, ends before the last two steps, so other screens hear only of goals
// that were stored.
void PantallaMiEquipo::editar_meta() {
    const auto nombre = _vendedor_meta();
    if (!nombre) return;
    // The month comes from the loaded data and not from the combo, whose data may be "AUTO"
    // instead of a month. It is also the month the visible rows belong to.
    const std::string mes = _datos ? _datos->direccion.mes_objetivo : std::string();
    // The dialog starts at 1000 unless the seller already has a goal, in which case it starts at
    // that amount. The search stops at the seller's first row.
    double inicial = 1000.0;
    if (_datos)
        for (const auto& f : _datos->direccion.metas)
            if (f.vendedor == *nombre) {
                if (f.meta) inicial = *f.meta;
                break;
            }
    const auto numero = dialogos.importe(this, QStringLiteral("Meta comercial mensual"),
                                         "Meta de " + q(*nombre) + " para " + q(mes) + " (importe neto):", inicial);
    if (!numero) return;
    try {
        servicios.definir_meta(empresa_id, *nombre, mes, *numero);
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Critical, QStringLiteral("No se guardó la meta"), ui::kit::explicar_error(e));
        return;
    }
    // avisos may be null, in which case only this screen is refreshed.
    if (avisos) emit avisos->objetivo_guardado();
    cargar();
}

// Same course as editar_meta, with a yes/no question in place of the amount. Refusing changes
// nothing, and a failure is reported without a signal or a reload.
void PantallaMiEquipo::quitar_meta() {
    const auto nombre = _vendedor_meta();
    if (!nombre) return;
    const std::string mes = _datos ? _datos->direccion.mes_objetivo : std::string();
    if (!dialogos.pregunta(this, QStringLiteral("Retirar meta"),
                           "¿Retirar meta de " + q(*nombre) + " en " + q(mes) + "? Se conservará el historial."))
        return;
    try {
        servicios.retirar_meta(empresa_id, *nombre, mes);
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Critical, QStringLiteral("No se retiró la meta"), ui::kit::explicar_error(e));
        return;
    }
    // Withdrawing uses the same signal as saving, so listeners cannot tell the two apart from it.
    if (avisos) emit avisos->objetivo_guardado();
    cargar();
}

// Only reads, so it neither emits the signal nor reloads. The formatting of the entries is inside
// the try as well, so an exception there is also shown as a history error.
void PantallaMiEquipo::ver_historial_meta() {
    const auto nombre = _vendedor_meta();
    if (!nombre) return;
    const std::string mes = _datos ? _datos->direccion.mes_objetivo : std::string();
    try {
        const auto eventos = servicios.historial_metas(empresa_id, *nombre, mes);
        QStringList partes;
        // Each entry is a line with date, action and amount, followed by a line for the note,
        // which is left empty when there is none. Entries keep the order in which the service
        // returns them.
        for (const auto& e : eventos)
            partes << _fecha(pf::Valor{e.fecha_registro}) + " · " +
                          q(core::servicios::etiquetas::accion_meta_visible(e.accion)) + " · " + _dinero(e.meta) +
                          "\n" + (e.nota ? q(*e.nota) : QString());
        const QString mensaje =
            partes.isEmpty() ? QStringLiteral("No hay cambios registrados para este mes.") : partes.join("\n\n");
        // The message is cut at 10000 characters to keep the box bounded; a long history loses its
        // end, possibly in the middle of an entry.
        _mostrar_aviso(QMessageBox::Information, "Metas: " + q(*nombre) + " / " + q(mes), mensaje.left(10000));
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Critical, QStringLiteral("Error de historial"), ui::kit::explicar_error(e));
    }
}

}  // namespace ui::equipo::mi_equipo
