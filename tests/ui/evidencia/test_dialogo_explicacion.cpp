// The evidence dialog: wait state while the document is built, then the
// header, blocks and tables of the document, and the failure views.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <future>

#include "core/plataforma/errores.hpp"
#include "ui/evidencia/dialogo_explicacion.hpp"

namespace {

namespace eo = core::servicios::evidencia_oportunidad_v18;
using core::plataforma::Registro;
using core::plataforma::Valor;

Valor t(const char* s) { return Valor{std::string(s)}; }

// A full invoice row covering the 13 columns of the main table. The cost fields are left empty to
// bring out the N/D cells, and the margin of 12.345 shows the rounding to one decimal.
Registro fila(const char* factura, double venta) {
    return Registro{
        {"Evidencia", t("")}, {"Fecha", t("2026-03-01")},  {"Factura", t(factura)},  {"Cliente", t("X")},
        {"SKU", t("S")},      {"Producto", t("P")},        {"Cantidad", Valor{2.0}}, {"Venta", Valor{venta}},
        {"Costo", Valor{}},   {"Margen %", Valor{12.345}}, {"P.U.", Valor{5.0}},     {"C.U.", Valor{}},
        {"Margen/U", Valor{}}};
}

// A document chosen for its awkward values: markup and an ampersand in the client name, a state
// with spaces around it, a score ending in .5 and a comparison title without its text. The
// expected strings in the next test follow from these.
eo::ExplicacionOportunidad documento() {
    eo::ExplicacionOportunidad x;
    x.oportunidad =
        Registro{{"cliente", t("<b>Ferretería</b> & Cía")}, {"score", Valor{72.5}}, {"estado", t(" perdida ")}};
    x.tipo = "PRECIO";
    x.titulo = "BRECHA DE PRECIO";
    x.familia = "VIZAZIZO";
    x.corte = "2026-03-31";
    x.periodo_reciente = "01/01/2026 a 31/03/2026";
    x.historia = "Historia de <Ferretería>";
    x.titulo_lectura = "LECTURA DORVA";
    x.resumen = "Resumen";
    x.titulo_comparacion = "EVIDENCIA QUE SUSTENTA LA SEÑAL";
    x.nota = "Nota";
    x.alerta_sin_evidencia = true;
    x.principal = {fila("F1", 1234.5)};
    // Fills the evidence text that fila leaves blank, so the main row differs from the historical
    // ones in its first column.
    x.principal[0].poner("Evidencia", t("EVIDENCIA PRINCIPAL"));
    x.historico = {fila("F2", 10), fila("F3", 20), fila("F4", 30)};
    x.detalle_columnas = {"Producto", "Importe"};
    x.detalle_filas = {Registro{{"Producto", t("A")}, {"Importe", Valor{1234.5}}}};
    core::servicios::reactivacion_operativa_v1::ReactivacionCliente r;
    r.fecha_reactivacion = "2026-03-05 10:00:00";
    x.reactivacion = r;
    return x;
}

// Saves a picture of the widget only when the environment variable names a folder; in a normal run
// it returns before showing anything. Events are processed first so that the layout is done when
// the picture is taken.
void capturar(QWidget& w, const char* nombre) {
    const char* carpeta = std::getenv("DORVA_CAPTURAS");
    if (!carpeta) return;
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QString::fromUtf8(carpeta) + "/" + nombre + ".png");
}

// Returns the block texts in the order in which the labels hang from the dialog. The test below
// addresses them by index, so adding or moving a block shifts its expectations.
QStringList bloques(QWidget& w) {
    QStringList r;
    for (auto* l : w.findChildren<QLabel*>("bloque_evidencia")) r << l->text();
    return r;
}

TEST(DialogoExplicacion, MuestraEsperaYLuegoElDocumento) {
    std::promise<void> seguir;
    // The builder waits on this future in another thread; if it ran in the constructor, the test
    // would stop there for good. Promise and future are declared before the dialog and so outlive
    // it.
    auto liberar = seguir.get_future().share();
    std::atomic<int> llamadas{0};
    ui::evidencia::DialogoExplicacion d(7, nullptr, [&](std::int64_t oid) -> std::optional<eo::ExplicacionOportunidad> {
        ++llamadas;
        liberar.wait();
        EXPECT_EQ(oid, 7);
        return documento();
    });
    // Connected after construction without risk of missing the signal, since the builder cannot
    // finish before seguir is set.
    QSignalSpy listo(&d, &ui::evidencia::DialogoExplicacion::evidenciaLista);
    // The builder is held: the dialog shows its wait state.
    EXPECT_TRUE(d.en_espera());
    ASSERT_TRUE(d.findChild<QLabel*>("espera_evidencia"));
    EXPECT_FALSE(d.findChild<QTableView*>("tabla_principal"));
    seguir.set_value();
    ASSERT_TRUE(listo.wait(10000));
    EXPECT_EQ(listo.count(), 1);
    EXPECT_EQ(llamadas.load(), 1);
    EXPECT_FALSE(d.en_espera());
    EXPECT_FALSE(d.findChild<QLabel*>("espera_evidencia"));

    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("DORVA · Evidencia de oportunidad — <b>Ferretería</b> & Cía"));
    auto* cab = d.findChild<QLabel*>("cabecera_evidencia");
    ASSERT_TRUE(cab);
    // The header is plain text, so the name appears with its markup characters as typed. The
    // blocks below are rich text with line breaks, and there the same characters must be escaped.
    EXPECT_EQ(cab->textFormat(), Qt::PlainText);
    // The score 72.5 is shown as 72, and the state " perdida " is trimmed and put in capitals.
    EXPECT_EQ(cab->text(), QString::fromUtf8("<b>Ferretería</b> & Cía · BRECHA DE PRECIO · 72/100 · PERDIDA · "
                                             "EVIDENCIA NO VIGENTE"));
    const QStringList b = bloques(d);
    ASSERT_EQ(b.size(), 6);  // no object block: neither object nor classification
    EXPECT_TRUE(b[0].startsWith(QString::fromUtf8("REVISIÓN NECESARIA<br>")));
    EXPECT_TRUE(b[1].contains("El cliente retomó actividad el 05/03/2026."));
    EXPECT_EQ(b[2], QString::fromUtf8("LECTURA DEL CASO<br>Historia de &lt;Ferretería&gt;"));
    // The title was given but its text was not, so the block stays and shows a dash in place of
    // the body.
    EXPECT_EQ(b[4], QString::fromUtf8("EVIDENCIA QUE SUSTENTA LA SEÑAL<br>—"));
    EXPECT_EQ(b[5], QString::fromUtf8("CONTEXTO / ACLARACIÓN<br>Nota"));

    auto* principal = d.findChild<QTableView*>("tabla_principal");
    ASSERT_TRUE(principal);
    EXPECT_EQ(principal->model()->columnCount(), 13);
    // Header 31, one row of 27 and 8 spare pixels make 66. The three historical rows follow the
    // same sum: 31 + 3 * 27 + 8 = 120.
    EXPECT_EQ(principal->height(), 31 + 27 + 8);
    EXPECT_EQ(principal->model()->index(0, 7).data().toString(), "$1,234.50");
    EXPECT_EQ(principal->model()->index(0, 8).data().toString(), "N/D");
    EXPECT_EQ(principal->model()->index(0, 9).data().toString(), "12.3%");
    EXPECT_TRUE(principal->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // With no vertical scroll bar, rows beyond the computed height would be out of sight, so the
    // height has to grow with the row count.
    EXPECT_EQ(principal->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* historico = d.findChild<QTableView*>("tabla_historico");
    ASSERT_TRUE(historico);
    EXPECT_EQ(historico->height(), 120);
    EXPECT_FALSE(historico->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    auto* detalle = d.findChild<QTableView*>("tabla_detalle");
    ASSERT_TRUE(detalle);
    EXPECT_EQ(detalle->height(), 31 + 28 + 8);
    // The free-form detail table prints the number as it is, without the dollar sign and
    // separators of the invoice tables, yet still aligns it as a number.
    EXPECT_EQ(detalle->model()->index(0, 1).data().toString(), "1234.5");
    EXPECT_TRUE((detalle->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight));
    EXPECT_TRUE(d.findChild<QWidget*>("footer_acciones_fijo"));
    capturar(d, "dialogo_explicacion");
}

// Both failures still emit evidenciaLista, so a caller waiting for it is not left hanging. An
// empty result gives a fixed message and the fallback name Cliente; an exception gives its own
// text after a prefix for the kind of error.
TEST(DialogoExplicacion, SinOportunidadYConErrorDelConstructor) {
    ui::evidencia::DialogoExplicacion vacio(1, nullptr,
                                            [](std::int64_t) { return std::optional<eo::ExplicacionOportunidad>{}; });
    QSignalSpy listo(&vacio, &ui::evidencia::DialogoExplicacion::evidenciaLista);
    ASSERT_TRUE(listo.wait(10000));
    EXPECT_EQ(vacio.windowTitle(), QString::fromUtf8("DORVA · Evidencia de oportunidad — Cliente"));
    EXPECT_FALSE(vacio.findChild<QWidget*>("footer_acciones_fijo"));
    // This label is searched for by its text among all the labels, unlike the error label below,
    // which is found by its object name.
    bool etiqueta = false;
    for (auto* l : vacio.findChildren<QLabel*>())
        etiqueta |= l->text() == QString::fromUtf8("No se pudo construir la evidencia de esta oportunidad.");
    EXPECT_TRUE(etiqueta);

    ui::evidencia::DialogoExplicacion fallo(2, nullptr, [](std::int64_t) -> std::optional<eo::ExplicacionOportunidad> {
        throw core::plataforma::ErrorValor("La oportunidad no tiene un cliente válido: x");
    });
    QSignalSpy listo2(&fallo, &ui::evidencia::DialogoExplicacion::evidenciaLista);
    ASSERT_TRUE(listo2.wait(10000));
    auto* error = fallo.findChild<QLabel*>("error_evidencia");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->text().contains("Dato no válido: La oportunidad no tiene un cliente válido: x"));
}

TEST(DialogoExplicacion, TablasVaciasYBloques) {
    QWidget padre;
    auto* t = ui::evidencia::_table({}, &padre, false);
    EXPECT_EQ(t->model()->columnCount(), 10);
    // An empty table keeps the height of one row: 31 + 27 + 8 = 66. The analytic table, whose rows
    // are 28 high, comes to 67 in the same way.
    EXPECT_EQ(t->height(), 66);
    auto* a = ui::evidencia::_analytic_table({}, {}, &padre);
    EXPECT_EQ(a->height(), 67);
    // The tables belong to padre, but the block is created without a parent, so the test has to
    // own it.
    std::unique_ptr<QLabel> b(ui::evidencia::_bloque("LECTURA DEL CASO", ""));
    EXPECT_EQ(b->text(), QString::fromUtf8("LECTURA DEL CASO<br>—"));
    // Without a title the line break goes as well, leaving just the dash for the empty body.
    std::unique_ptr<QLabel> c(ui::evidencia::_bloque("", "", "Alerta"));
    EXPECT_EQ(c->text(), QString::fromUtf8("—"));
    EXPECT_TRUE(c->styleSheet().startsWith("background:#FAF8FC"));
}

}  // namespace
