// The changes panel of SEGUIMIENTO: labels, counter card, detail dialog, the
// panel's states and its reader, on sources the tests describe.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <atomic>
#include <memory>
#include <semaphore>

#include "core/plataforma/errores.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"

namespace {

namespace sg = ui::seguimiento;
namespace es = core::servicios::evolucion_seguimiento_v1;
using core::plataforma::Registro;
using core::plataforma::Valor;

// Checks the changes panel from its smallest parts upward: pure text formatters, then the counter
// card, then the detail dialog, then the whole panel. The panel tests replace its reader with a
// fake source whose data, error text and blocking the test sets before asking for a read. Results
// come back through signals, so a test asks for a read, waits until a spy has counted the expected
// signals, and then looks at labels, cards and filters. Spies count from their creation, so later
// waits use running totals (1, 2, 3) and not a fresh count per read.
Valor t(const char* s) { return Valor{std::string(s)}; }
Valor n(std::int64_t v) { return Valor{v}; }

// The key form folds accents, uppercases, and turns each run of spaces or tabs into one space with
// the ends trimmed. Labels are looked up from stored text of uneven spelling, so these equalities
// decide which spellings count as the same.
TEST(PanelImpactoEtiquetas, NormaYEtiquetas) {
    EXPECT_EQ(sg::_norm(t("  Recuperación   parcial ")), "RECUPERACION PARCIAL");
    EXPECT_EQ(sg::_norm(t("Próxima compra\tcliente")), "PROXIMA COMPRA CLIENTE");
    EXPECT_EQ(sg::_norm(Valor{}), "");
    // Zero normalizes to the same empty key as null, while 5 keeps its digits.
    EXPECT_EQ(sg::_norm(n(0)), "");
    EXPECT_EQ(sg::_norm(n(5)), "5");

    // Every formatter shares one signature, so a single table can drive them all through a
    // function pointer. Known codes get a fixed wording, and unknown ones fall back to a readable
    // form of the input: SENAL_RARA becomes "Senal rara", but Precio_Bajo keeps its capitals.
    // Dates that do not parse, such as 2024-02-30, come back unchanged.
    struct Caso {
        QString (*f)(const Valor&);
        Valor entrada;
        QString salida;
    } casos[] = {
        {sg::_human_state, t(""), "—"},
        {sg::_human_state, t("recuperación parcial"), "Recuperación parcial"},
        {sg::_human_state, t("en gestión"), "En gestión"},
        {sg::_human_state, t("HECHO"), "Hecha"},
        {sg::_human_state, t("NUEVA_ALERTA"), "Nueva alerta"},
        {sg::_human_state, t("CUBIERTO_RESUELTO"), "Cubierto resuelto"},
        {sg::_human_incidence, t("CAIDA_FACTURACION"), "Caída de facturación"},
        {sg::_human_incidence, t("caída facturación"), "Caída de facturación"},
        {sg::_human_incidence, t("Margen negativo"), "Margen negativo"},
        {sg::_human_incidence, t("MARGEN_DETERIORADO"), "Margen deteriorado"},
        {sg::_human_incidence, t("próxima compra cliente"), "Próxima compra del cliente"},
        {sg::_human_incidence, t("SENAL_RARA"), "Senal rara"},
        {sg::_human_incidence, t("Precio_Bajo"), "Precio Bajo"},
        {sg::_human_incidence, t("ABC"), "ABC"},
        {sg::_human_incidence, Valor{}, "—"},
        {sg::_human_reason, t("La señal 'X' aún no tiene una regla automática de resolución; permanece."),
         "Esta señal todavía no tiene una regla automática de resolución; permanece en seguimiento."},
        {sg::_human_reason, t("La venta real elegible posterior alcanza al menos 75% del nivel habitual observado."),
         "La venta posterior alcanzó al menos 75% del nivel habitual observado."},
        {sg::_human_reason, t("Nota: el cliente volvió a comprar, pero aún no alcanza 75%"),
         "Nota: el cliente volvió a comprar, pero aún no alcanza 75%"},
        {sg::_human_reason, t("  otra lectura "), "otra lectura"},
        {sg::_human_reason, n(0), "—"},
        {sg::_format_date, t("2024-03-05"), "05/03/2024"},
        {sg::_format_date, t("2024-3-5 10:00:00"), "05/03/2024"},
        {sg::_format_date, t("2024-03-05T10:00:00"), "2024-03-05T10:00:00"},
        {sg::_format_date, t("05/03/2024"), "05/03/2024"},
        {sg::_format_date, t("2024-02-30"), "2024-02-30"},
        {sg::_format_date, t("24-03-05"), "24-03-05"},
        {sg::_format_date, t(""), "—"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.f(c.entrada), c.salida) << c.salida.toStdString();
    // The filter list is ordered: these entries must stay first and last, so adding or moving a
    // filter means updating this check.
    ASSERT_EQ(sg::FILTROS().size(), 10u);
    EXPECT_EQ(sg::FILTROS().front().first, "TODOS");
    EXPECT_EQ(sg::FILTROS().back().first, "CON_GESTION");
}

TEST(PanelImpactoTarjeta, TextoValorYClic) {
    sg::TarjetaCambio c("RECUPERADO", "Recuperados");
    EXPECT_EQ(c.text(), "0\nRecuperados");
    c.set_data(n(1234567));
    EXPECT_EQ(c.text(), "1,234,567\nRecuperados");
    // A decimal count is truncated, not rounded: 3.9 is kept as 3.
    c.set_data(Valor{3.9});
    EXPECT_EQ(c.valor, 3);
    c.set_data(Valor{});
    EXPECT_EQ(c.text(), "0\nRecuperados");
    c.set_data(n(5), "2 clientes");
    EXPECT_EQ(c.text(), "5\nRecuperados\n2 clientes");
    // Text that is no whole number throws, and the card must still show its previous three lines,
    // so a rejected value leaves no half-made update.
    EXPECT_THROW(c.set_data(t("12.5")), core::plataforma::ErrorValor);
    EXPECT_EQ(c.text(), "5\nRecuperados\n2 clientes");
    // The detail line belongs to one call: leaving out the second argument drops the earlier "2
    // clientes".
    c.set_data(n(6));
    EXPECT_EQ(c.text(), "6\nRecuperados");
    // The spy is attached before setChecked, so the count of 1 covers both calls: checking the
    // card from code and then clicking it gives one filter request in total.
    QSignalSpy pedido(&c, &sg::TarjetaCambio::filtro_solicitado);
    c.setChecked(true);
    c.click();
    ASSERT_EQ(pedido.count(), 1);
    EXPECT_EQ(pedido.at(0).at(0).toString(), "RECUPERADO");
}

// The column of the detail under `titulo`, or -1.
int columna(sg::DialogoDetalleEvolucion& d, const QString& titulo) {
    // Columns are found by their visible heading, so the cell checks survive a reordering of the
    // table but not a renamed heading.
    for (int c = 0; c < d.table->model()->columnCount(); ++c)
        if (d.table->model()->headerData(c, Qt::Horizontal).toString() == titulo) return c;
    return -1;
}

// Reads through the model and not the view, so no dialog has to be shown; the role parameter lets
// the same lookup compare tooltips with displayed text.
QString celda(sg::DialogoDetalleEvolucion& d, int fila, const QString& titulo, int rol = Qt::DisplayRole) {
    return d.table->model()->data(d.table->model()->index(fila, columna(d, titulo)), rol).toString();
}

TEST(PanelImpactoDialogo, FormatosDeLasCeldas) {
    EXPECT_EQ(sg::DialogoDetalleEvolucion::_money(Valor{}), "$0.00");
    // The minus sign goes before the currency sign.
    EXPECT_EQ(sg::DialogoDetalleEvolucion::_money(Valor{-10.0}), "-$10.00");
    EXPECT_EQ(sg::DialogoDetalleEvolucion::_money(Valor{1234.5}), "$1,234.50");
    // Unreadable text counts as zero here, unlike the counter card, which throws on it.
    EXPECT_EQ(sg::DialogoDetalleEvolucion::_money(t("abc")), "$0.00");

    // With no rows the dialog still builds its title, its count and all nine headings.
    sg::DialogoDetalleEvolucion vacio("Recuperación parcial", {});
    EXPECT_EQ(vacio.titulo->text(), "DETALLE · RECUPERACIÓN PARCIAL");
    EXPECT_EQ(vacio.conteo->text(), "0 casos en este detalle");
    EXPECT_EQ(vacio.table->model()->columnCount(), 9);
    EXPECT_EQ(vacio.table->model()->headerData(8, Qt::Horizontal).toString(), "Lectura");

    // The two rows differ in which keys they carry, so that each fallback is taken once: the first
    // has an empty incidence label and an activity date, the second a label of blanks and just a
    // result date.
    const std::vector<Registro> filas{
        Registro{{"cliente", Valor{}},
                 {"incidencia_etiqueta", t("")},
                 {"incidencia_antes", t("MARGEN DETERIORADO")},
                 {"estado_evolucion_antes", t("SIGUE_PENDIENTE")},
                 {"evolucion_comercial", t("RECUPERACION_PARCIAL")},
                 {"venta_cliente_carga", Valor{1234.5}},
                 {"gestion_previa", n(2)},
                 {"impactado_carga", n(1)},
                 {"fecha_actividad_carga", t("2024-03-05 10:00:00")},
                 {"motivo", t("El cliente volvió a comprar, pero aún no alcanza 75% de su nivel habitual.")}},
        Registro{{"cliente", t("ACME")},
                 {"incidencia_etiqueta", t("   ")},
                 {"incidencia_antes", t("CROSS_SELL")},
                 {"venta_cliente_carga", Valor{}},
                 {"gestion_previa", Valor{0.4}},
                 {"impactado_carga", n(1)},
                 {"fecha_evento_resultado", t("2024-03-05")}},
    };
    sg::DialogoDetalleEvolucion d("Todos", filas);
    EXPECT_EQ(d.conteo->text(), "2 casos en este detalle");
    EXPECT_EQ(celda(d, 0, "Cliente"), "—");
    // The empty label gives way to incidencia_antes, "MARGEN DETERIORADO", which is then worded by
    // the incidence formatter.
    EXPECT_EQ(celda(d, 0, "Incidencia"), "Margen deteriorado");
    EXPECT_EQ(celda(d, 0, "Antes"), "Sigue pendiente");
    // The row has no key for the current state, and a missing key reads as a dash, like a null.
    EXPECT_EQ(celda(d, 0, "Actual"), "—");
    EXPECT_EQ(celda(d, 0, "Cambio"), "Recuperación parcial");
    EXPECT_EQ(celda(d, 0, "Venta en la carga"), "$1,234.50");
    EXPECT_TRUE(d.table->model()
                    ->data(d.table->model()->index(0, columna(d, "Venta en la carga")), Qt::TextAlignmentRole)
                    .toInt() &
                Qt::AlignRight);
    EXPECT_EQ(celda(d, 0, "Gestión previa"), "Sí");
    EXPECT_EQ(celda(d, 0, "Fecha"), "05/03/2024");
    EXPECT_EQ(celda(d, 0, "Lectura"), "El cliente volvió a comprar, pero todavía no alcanza 75% de su nivel habitual.");
    EXPECT_EQ(celda(d, 0, "Lectura", Qt::ToolTipRole), celda(d, 0, "Lectura"));
    EXPECT_EQ(celda(d, 1, "Cliente"), "ACME");
    EXPECT_EQ(celda(d, 1, "Incidencia"), "—");  // a label of blanks counts as present
    EXPECT_EQ(celda(d, 1, "Venta en la carga"), "$0.00");
    // The stored 0.4 is neither null nor zero, yet it reads as "No", whereas the 2 of the first
    // row reads as "Sí".
    EXPECT_EQ(celda(d, 1, "Gestión previa"), "No");
    EXPECT_EQ(celda(d, 1, "Fecha"), "05/03/2024");

    // 1234 copies of one row are enough to bring out the thousands separator in the count.
    sg::DialogoDetalleEvolucion mil("Todos", std::vector<Registro>(1234, filas[1]));
    EXPECT_EQ(mil.conteo->text(), "1,234 casos en este detalle");
    // One case, untouched: the dialog counts what it shows, never the load's
    // evaluated or touched cases (the panel's words).
    Registro intacto = filas[1];
    intacto.poner("impactado_carga", n(0));
    sg::DialogoDetalleEvolucion uno("Todos", {intacto});
    EXPECT_EQ(uno.conteo->text(), "1 caso en este detalle");
}

// ---- The panel -------------------------------------------------------------------------------------

// A source that counts its reads, optionally waits for `soltar`, and returns
// `datos` or fails with `error`.
struct Fuente {
    // The counter and the blocking flag are atomic because the reader's thread uses them while the
    // test does. The data and the error text are plain members, so a test may change them just
    // between reads, after waiting for the previous result.
    std::atomic<int> lecturas{0};
    // Starts with no permits: while blocking is on, each read uses up one release.
    std::counting_semaphore<100> soltar{0};
    std::atomic<bool> bloquear{false};
    es::DetalleUltimaCarga datos;
    std::string error;

    // The returned function captures this, so the source must outlive the panel; the tests declare
    // it first for that reason.
    sg::FuentesPanel fuentes() {
        return {[this](const std::filesystem::path&, std::optional<std::int64_t>) {
            // Counted before the wait, so a read that is still blocked is already included.
            ++lecturas;
            if (bloquear) soltar.acquire();
            if (!error.empty()) throw core::plataforma::ErrorEjecucion(error);
            return datos;
        }};
    }
};

bool esperar(QSignalSpy& spy, int cuantas) {
    // One wait may cover a single signal, hence the loop. The 20 seconds apply to each wait, not
    // to the whole call, and a count already reached returns at once.
    while (spy.count() < cuantas)
        if (!spy.wait(20000)) return false;
    return true;
}

// A case the load touched, as the evaluation stores it.
Registro caso(const char* evolucion, Valor gestion, Valor venta, Valor cliente) {
    // Marked as touched by the load by default; a test that needs an untouched case overwrites
    // impactado_carga afterwards.
    return Registro{{"evolucion_comercial", t(evolucion)},
                    {"gestion_previa", std::move(gestion)},
                    {"venta_cliente_carga", std::move(venta)},
                    {"cliente_id_orbel", std::move(cliente)},
                    {"impactado_carga", n(1)}};
}

QString tarjeta(sg::PanelImpactoUltimaCarga& p, const char* clave) { return p.tarjetas.at(clave)->text(); }

TEST(PanelImpacto, SinCargaYErrorDeLectura) {
    Fuente f;
    auto p = std::make_unique<sg::PanelImpactoUltimaCarga>("x.db", std::nullopt, nullptr, f.fuentes());
    QSignalSpy listo(p.get(), &sg::PanelImpactoUltimaCarga::datos_mostrados);
    // Building the panel starts its first read, so one result arrives without a call to
    // actualizar.
    ASSERT_TRUE(esperar(listo, 1));
    EXPECT_EQ(p->subtitulo->text(),
              "Aún no hay un análisis de carga. DORVA lo prepara solo al confirmar una carga de ventas en DATOS.");
    EXPECT_EQ(tarjeta(*p, "VENTA_SIN_GESTION"), "0\nVenta sin gestión previa\n0 clientes");
    EXPECT_EQ(p->btn_detalle->text(), "Ver detalle (0)");
    EXPECT_EQ(p->combo->currentData().toString(), "CAMBIO");
    EXPECT_TRUE(p->tarjetas.at("CAMBIO")->isChecked());

    f.error = "disco lleno";
    p->actualizar();
    ASSERT_TRUE(esperar(listo, 2));
    // A failed read also emits datos_mostrados, with false as its argument, so waiting on this
    // signal covers failures too.
    EXPECT_FALSE(listo.at(1).at(0).toBool());
    EXPECT_EQ(p->subtitulo->text(), "No se pudo leer la evolución comercial: disco lleno");
    EXPECT_TRUE(p->head.vacio());
    EXPECT_EQ(p->resumen->text(),
              "0 casos evaluados · 0 tocados por la carga · 0 con evolución comercial · 0 siguen pendientes · 0 sin "
              "cambio observable");
}

TEST(PanelImpacto, CabeceraContadoresYFiltros) {
    Fuente f;
    f.datos.head = Registro{
        {"carga_id", n(7)}, {"corte_antes", t("2024-05-31")}, {"corte_despues", Valor{}}, {"nuevas_alertas", n(1234)}};
    f.datos.corte_antes = core::plataforma::Fecha(2024, 5, 31);
    // The six touched cases give two changes (RECUPERADO and EMPEORO), two pending and one
    // unchanged; NUEVA_ALERTA enters none of the three. Sales without management are 5, 7 and 1: a
    // null management counts as none, and a sale of 0 is left out.
    f.datos.rows = {caso("RECUPERADO", n(1), Valor{10.0}, n(3)),        caso("SIGUE_PENDIENTE", n(0), Valor{5.0}, n(4)),
                    caso("SIGUE_PENDIENTE", Valor{}, Valor{7.0}, n(4)), caso("NUEVA_ALERTA", n(0), Valor{1.0}, n(0)),
                    caso("SIN_CAMBIO", n(0), Valor{0.0}, n(5)),         caso("EMPEORO", n(1), Valor{}, n(6))};
    // A case the load left untouched: evaluated, in no class (not among the
    // touched cases "sin cambio observable", the load's stored `sin_cambio`:
    // it has a filter of its own), and its client's sale is no sale without
    // management of this load.
    auto intacto = caso("SIN_CAMBIO", n(0), Valor{9.0}, n(7));
    intacto.poner("impactado_carga", n(0));
    f.datos.rows.push_back(intacto);
    sg::PanelImpactoUltimaCarga p("x.db", 1, nullptr, f.fuentes());
    QSignalSpy listo(&p, &sg::PanelImpactoUltimaCarga::datos_mostrados);
    ASSERT_TRUE(esperar(listo, 1));
    EXPECT_EQ(p.subtitulo->text(), "Carga 7 · corte 31/05/2024 → — · 1,234 alertas nuevas");
    EXPECT_EQ(tarjeta(p, "CAMBIO"), "2\nCambios comerciales");
    EXPECT_EQ(tarjeta(p, "SIGUE_PENDIENTE"), "2\nSiguen pendientes");
    // Three sales without management, of two clients (id 0 is no client).
    EXPECT_EQ(tarjeta(p, "VENTA_SIN_GESTION"), "3\nVenta sin gestión previa\n1 cliente");
    EXPECT_EQ(p.resumen->text(),
              "7 casos evaluados · 6 tocados por la carga · 2 con evolución comercial · 2 siguen pendientes · 1 sin "
              "cambio observable");
    EXPECT_EQ(p._rows_filter("SIN_CAMBIO").size(), 1u);
    ASSERT_EQ(p._rows_filter("NO_TOCADOS").size(), 1u);
    EXPECT_EQ(p._rows_filter("NO_TOCADOS").front()["venta_cliente_carga"], Valor{9.0});
    EXPECT_EQ(p.btn_detalle->text(), "Ver detalle (2)");
    EXPECT_EQ(p._rows_filter("TODOS").size(), 7u);
    // The cases with management are RECUPERADO and EMPEORO, both stored with 1.
    EXPECT_EQ(p._rows_filter("CON_GESTION").size(), 2u);

    // Card and combo are two views of one choice: a click must move the combo, check this card and
    // uncheck the previous one.
    p.tarjetas.at("SIGUE_PENDIENTE")->click();
    EXPECT_EQ(p.combo->currentData().toString(), "SIGUE_PENDIENTE");
    EXPECT_TRUE(p.tarjetas.at("SIGUE_PENDIENTE")->isChecked());
    EXPECT_FALSE(p.tarjetas.at("CAMBIO")->isChecked());
    p.tarjetas.at("SIGUE_PENDIENTE")->click();  // already checked: stays checked
    EXPECT_TRUE(p.tarjetas.at("SIGUE_PENDIENTE")->isChecked());
    p.combo->setCurrentIndex(p.combo->findData(QString("TODOS")));
    for (const auto& [k, c] : p.tarjetas) EXPECT_FALSE(c->isChecked()) << k.toStdString();
    EXPECT_EQ(p.btn_detalle->text(), "Ver detalle (7)");
    // The caller owns the dialog. It is declared after the panel, so it is destroyed first.
    std::unique_ptr<sg::DialogoDetalleEvolucion> d(p.crear_detalle());
    EXPECT_EQ(d->titulo->text(), "DETALLE · TODOS LOS CASOS EVALUADOS");

    f.datos.rows.pop_back();
    p.actualizar();
    ASSERT_TRUE(esperar(listo, 2));
    EXPECT_EQ(p.combo->currentData().toString(), "TODOS");  // the choice survives a read
    EXPECT_EQ(p.btn_detalle->text(), "Ver detalle (6)");
    // One pending case reads in the singular.
    f.datos.rows = {caso("SIGUE_PENDIENTE", n(0), Valor{5.0}, n(4))};
    p.actualizar();
    ASSERT_TRUE(esperar(listo, 3));
    EXPECT_EQ(p.resumen->text(),
              "1 caso evaluado · 1 tocado por la carga · 0 con evolución comercial · 1 sigue pendiente · 0 sin cambio "
              "observable");
}

TEST(PanelImpacto, LecturaFueraDelHiloYCierreSeguro) {
    Fuente f;
    // Must be set before the panel is built, since construction starts the first read. That read
    // stays blocked, so the spy attached afterwards cannot miss its end.
    f.bloquear = true;
    auto p = std::make_unique<sg::PanelImpactoUltimaCarga>("x.db", std::nullopt, nullptr, f.fuentes());
    QSignalSpy fin(p->lector, &ui::kit::RanuraLectura::terminada);
    EXPECT_FALSE(p->btn_actualizar->isEnabled());
    p->actualizar();
    p->actualizar();  // folded into one more read
    // One permit for the read under way and one for the single read that the two requests became;
    // with fewer, the second end would never come.
    f.soltar.release(2);
    ASSERT_TRUE(esperar(fin, 2));
    EXPECT_EQ(f.lecturas.load(), 2);
    EXPECT_TRUE(p->btn_actualizar->isEnabled());

    // A finished analysis makes the shown panel read again.
    ui::kit::AvisosDatos avisos;
    p->conectar_avisos(&avisos);
    p->show();
    emit avisos.analisis_terminado();
    // Blocking is still on, so the new read needs its own permit. The order does not matter: a
    // permit released early is kept until the read asks for it.
    f.soltar.release();
    ASSERT_TRUE(esperar(fin, 3));
    EXPECT_EQ(f.lecturas.load(), 3);

    // Dropped during a read: the panel waits for its reader, which ends its work.
    p->actualizar();
    ASSERT_TRUE(p->lector->activa());
    // Must come before the reset: the destructor waits for the reader, and a reader still blocked
    // on the semaphore would hang the test.
    f.soltar.release();
    p.reset();
    EXPECT_EQ(f.lecturas.load(), 4);
}

}  // namespace
