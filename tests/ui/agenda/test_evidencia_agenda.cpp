// The client evidence dialog's tabs and the follow-up cards' evidence bridge.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QBrush>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/seguimiento/seguimiento_evidencia_agenda.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/dialogos.hpp"
#include "ui/seguimiento/seguimiento_evidencia_agenda.hpp"
#include "ui/soporte_pantallas.hpp"

namespace {

namespace ag = core::servicios::agenda;
namespace ev = core::servicios::evidencia_agenda_v3;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::pantallas::esperar;
using ui::agenda::DialogoEvidencia;
using S = std::string;

// The string is built here, so Valor gets text and not a bare pointer; the int64 parameter below
// likewise widens literals such as i(9) before Valor sees them.
Valor t(const char* s) { return Valor{S(s)}; }
Valor i(std::int64_t v) { return Valor{v}; }

// Titles come in tab order, so comparing the list checks the order of the tabs as well as their
// presence.
QStringList pestanas(const DialogoEvidencia& d) {
    QStringList l;
    for (int k = 0; k < d.pestanas()->count(); ++k) l << d.pestanas()->tabText(k);
    return l;
}
// findChildren goes down the whole widget tree, so labels inside nested containers count too. The
// tests look texts up with contains or filter and so don't depend on layout order.
QStringList textos(QWidget* pagina) {
    QStringList l;
    for (auto* e : pagina->findChildren<QLabel*>()) l << e->text();
    return l;
}

// No loss is stored in the line: the expected texts are costo minus importe, so perdida(3, 100,
// 150, "F1") stands for a loss of 50.
ev::LineaPerdida perdida(std::int64_t producto, double importe, double costo, const char* doc) {
    ev::LineaPerdida l;
    l.fecha = "2025-03-01";
    l.documento = doc;
    l.producto_id_orbel = producto;
    l.importe = importe;
    l.costo = costo;
    return l;
}

// Pins how the context chooses the first tab, and that a dialog without a context keeps the
// complete evidence alone.
TEST(DialogoEvidencia, PestanasPorDetectorYProductoFoco) {
    auto datos = std::make_shared<const ev::EvidenciaCliente>();
    auto con = [](Registro meta, Registro op, Registro campos) {
        ag::RegistroAgenda r;
        r.meta = std::move(meta);
        r.op = std::move(op);
        r.campos = std::move(campos);
        return r;
    };
    // In order: a longer detector text that contains the loss phrase gives the loss tab even with
    // a product present; an empty detector falls back to senal_origen, in lower case; a detector
    // in op decides although the signal says CICLO; a product with another signal gives the
    // product tab; neither one leaves the complete evidence alone.
    const std::vector<std::pair<ag::RegistroAgenda, QStringList>> casos{
        {con({{"detector", t("CASO MARGEN NEGATIVO SKU")}}, {}, {{"producto_id_orbel", i(9)}}),
         {"Facturas con pérdida", "Evidencia completa"}},
        {con({{"detector", t("")}}, {}, {{"senal_origen", t("margen negativo")}}),
         {"Facturas con pérdida", "Evidencia completa"}},
        {con({}, {{"detector", t("MARGEN NEGATIVO")}}, {{"senal_origen", t("CICLO")}}),
         {"Facturas con pérdida", "Evidencia completa"}},
        {con({{"producto_id_orbel", i(42)}}, {}, {{"senal_origen", t("PRODUCTO SIN RECOMPRA")}}),
         {"Producto señalado", "Evidencia completa"}},
        {con({{"detector", t("BRECHA DE PRECIO")}}, {}, {}), {"Evidencia completa"}},
    };
    for (const auto& [ctx, esperado] : casos) {
        DialogoEvidencia d("CLIENTE", datos, nullptr, &ctx);
        EXPECT_EQ(pestanas(d), esperado);
        // The specific tab, when there is one, is both first and the one open at the start.
        EXPECT_EQ(d.pestanas()->currentIndex(), 0);
    }
    DialogoEvidencia sin("CLIENTE", datos);
    EXPECT_EQ(pestanas(sin), QStringList{"Evidencia completa"});
    EXPECT_FALSE(sin._es_revision_precio);
    EXPECT_EQ(sin.windowTitle(), "Evidencia comercial — CLIENTE");

    // The phrase is matched inside a longer lower-case text, so the detector needn't equal it.
    const auto precio = con({{"detector", t("x precio por revisar")}}, {}, {});
    DialogoEvidencia d("C", datos, nullptr, &precio);
    EXPECT_TRUE(d._es_revision_precio);
    // The price review table is wider than the plain one: 13 columns against 10.
    EXPECT_EQ(d.pestanas()->widget(0)->findChild<ui::agenda::TablaAgenda*>()->model()->columnCount(), 13);
    EXPECT_EQ(sin.pestanas()->widget(0)->findChild<ui::agenda::TablaAgenda*>()->model()->columnCount(), 10);
}

TEST(DialogoEvidencia, FacturasConPerdidaDelProductoSenaladoPrimero) {
    auto e = std::make_shared<ev::EvidenciaCliente>();
    // Losses by line are 50, 12.34, 10 and 10. Product 9 has the second and third, 22.34 together,
    // shown as -$22; both are on F2, hence one affected invoice.
    e->margen_negativo_90d.filas = {perdida(3, 100, 150, "F1"), perdida(9, 100, 112.34, "F2"), perdida(9, 50, 60, "F2"),
                                    perdida(0, 10, 20, "F3")};
    // The totals are set by hand to agree with the rows: invoices F1, F2 and F3, and product ids
    // 3, 9 and 0. Taking the focus product from the three leaves the two other products of the
    // summary.
    e->margen_negativo_90d.facturas_afectadas = 3;
    e->margen_negativo_90d.productos_afectados = 3;
    ag::RegistroAgenda ctx;
    ctx.meta = Registro{{"detector", t("MARGEN NEGATIVO")}, {"producto_id_orbel", i(9)}};
    DialogoEvidencia d("C", e, nullptr, &ctx);
    QWidget* pagina = d.pestanas()->widget(0);
    EXPECT_TRUE(textos(pagina).contains(
        "Pérdida del producto señalado en los últimos 90 días: -$22  ·  Facturas afectadas: 1  ·  Otros productos con "
        "pérdida en la cuenta: 2"));
    auto* tabla = pagina->findChild<ui::agenda::TablaAgenda*>();
    ASSERT_EQ(tabla->filas(), 4);
    // Column 7 holds the loss, rounded to whole pesos: 12.34 reads -$12. Product 9 leads the table
    // although the 50 of product 3 is larger, and its rows carry their own background.
    EXPECT_EQ(tabla->texto(0, 7), "-$12");
    EXPECT_EQ(tabla->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor("#F3EEFF"));
    EXPECT_EQ(tabla->texto(2, 7), "-$50");  // then the others, largest loss first

    // A focus product without loss rows: the account summary and the amber notice.
    ctx.meta.poner("producto_id_orbel", i(77));
    // Product 77 has no rows, so the summary covers the account: 50 + 12.34 + 10 + 10 = 82.34,
    // shown as -$82, with the totals set above.
    DialogoEvidencia otro("C", e, nullptr, &ctx);
    const auto l = textos(otro.pestanas()->widget(0));
    EXPECT_TRUE(
        l.contains("Pérdida observada en los últimos 90 días: -$82  ·  Facturas afectadas: 3  ·  Productos "
                   "afectados: 3"));
    EXPECT_TRUE(l.filter("ninguna corresponde al producto vinculado").size() == 1);

    // The context still names the loss detector, so the first tab is the loss tab even with no
    // evidence, and it explains the empty result in a label.
    DialogoEvidencia vacio("C", std::make_shared<ev::EvidenciaCliente>(), nullptr, &ctx);
    EXPECT_EQ(textos(vacio.pestanas()->widget(0)).filter("No se encontraron operaciones con pérdida").size(), 1);
}

TEST(DialogoEvidencia, EvidenciaCompletaFacturasMixtasYLimite) {
    auto e = std::make_shared<ev::EvidenciaCliente>();
    // Two lines of one invoice, date and product that differ in classification: that is what makes
    // F-1 a mixed invoice. Line b has no importe or cost set.
    ev::LineaAgrupada a, b;
    a.fecha = b.fecha = "2025-03-01";
    a.documento = b.documento = "F-1";
    a.producto_id_orbel = b.producto_id_orbel = 4;
    a.movimiento = b.movimiento = "VENTA";
    a.cantidad = 10;
    a.importe = 100;
    b.cantidad = 2;
    b.clasificacion_comercial = "POSIBLE_BONIFICACION";
    e->filas = {a, b};
    // The notice quotes limite, not the number of rows: it says 300 here with two rows loaded.
    e->truncado = true;
    e->limite = 300;
    // Zero days is a real value, a purchase on the cut-off day itself, and must be printed as 0
    // and not taken for missing data.
    e->recencia.dias_desde_ultima_compra = 0;
    e->recencia.ultima_compra_pagada = "2025-03-09";
    DialogoEvidencia d("C", e);
    QWidget* pagina = d.pestanas()->widget(0);
    const auto l = textos(pagina);
    EXPECT_TRUE(l.filter("1 factura combina tipos de línea").size() == 1);
    EXPECT_TRUE(l.contains("Vista limitada a 300 grupos. Refina la revisión directamente por folio si es necesario."));
    EXPECT_TRUE(l.filter("Última compra pagada: 2025-03-09 (0 días al corte)").size() == 1);
    auto* tabla = pagina->findChild<ui::agenda::TablaAgenda*>();
    // Row 1 is line b: its stored code appears as readable Spanish, with the mixed invoice mark
    // added after it.
    EXPECT_EQ(tabla->texto(1, 9), "POSIBLE BONIFICACIÓN · FACTURA MIXTA");
    EXPECT_EQ(tabla->texto(1, 8), "N/D");  // no utility without a known cost
}

// ---- the bridge ------------------------------------------------------------------------------

struct Puente : ::testing::Test {
    QWidget raiz;
    std::vector<QString> avisos;
    int dialogos = 0;
    // Atomic because the reader runs on another thread: abrir returns while the reader is still
    // waiting in the test below.
    std::atomic<int> lecturas{0};
    // Not deleted here. Asking again with the same root returns this same object, so the callbacks
    // set in SetUp stay in force.
    ui::seguimiento::EvidenciaAgendaController* c = nullptr;
    void SetUp() override {
        c = ui::seguimiento::controller(&raiz);
        // Both callbacks replace what the user would see with records the tests can check, so no
        // window waits for a click.
        c->avisar = [this](int, const QString& titulo, const QString& texto) {
            avisos.push_back(titulo + " | " + texto);
        };
        c->mostrar_dialogo = [this](QDialog*) { ++dialogos; };
    }
};

// Follows one controller through a context without client, a slow read whose button disappears,
// and a repeat answered from the cache.
TEST_F(Puente, SinClienteCacheYBotonDestruido) {
    EXPECT_EQ(ui::seguimiento::controller(&raiz), c);
    c->abrir(Registro{{"cliente_id_orbel", t("")}});
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "Evidencia no disponible | La oportunidad no tiene cliente vinculado.");

    // The promise holds the reader back so that the busy state can be observed. share() makes the
    // future copyable, and with it the lambda that captures it.
    auto liberar = std::make_shared<std::promise<void>>();
    auto listo = liberar->get_future().share();
    c->servicio = [this, listo](std::int64_t, std::int64_t, const std::optional<S>& corte) {
        ++lecturas;
        listo.wait();
        EXPECT_EQ(corte, "2025-03-31");
        return ev::EvidenciaCliente{};
    };
    // Client 0 is a valid id, unlike the empty text above, and gets its own cache entry. The time
    // is cut from corte: both the reader and the key get 2025-03-31.
    const Registro ctx{{"empresa_id", i(1)}, {"corte", t("2025-03-31 12:00:00")}, {"cliente_id_orbel", i(0)}};
    // The spy must exist before abrir, or a signal sent early would be missed.
    QSignalSpy atendidas(c, &ui::seguimiento::EvidenciaAgendaController::atendida);
    auto* boton = new QPushButton("VER FACTURAS Y PRODUCTOS", &raiz);
    c->abrir(ctx, boton);
    EXPECT_EQ(boton->text(), "CONSULTANDO…");
    EXPECT_FALSE(boton->isEnabled());
    EXPECT_TRUE(c->ocupado());
    delete boton;  // the board rebuilt its cards meanwhile
    liberar->set_value();
    // The deleted button must not stop the result: the dialog still opens and the evidence is
    // still stored.
    ASSERT_TRUE(esperar([&] { return atendidas.count() == 1; }));
    EXPECT_EQ(dialogos, 1);
    EXPECT_TRUE(c->en_cache({1, 0, "2025-03-31"}));

    auto* otro = new QPushButton("VER", &raiz);
    c->abrir(ctx, otro);  // cache hit: at once, no reader, the button untouched
    EXPECT_EQ(dialogos, 2);
    EXPECT_EQ(otro->text(), "VER");
    // The count is still one after two openings, which proves the second never reached the reader.
    EXPECT_EQ(lecturas.load(), 1);
    EXPECT_EQ(avisos.size(), 1u);
}

// A reader that throws must leave the controller free, the button usable and the cache without an
// entry for that key.
TEST_F(Puente, FalloRestauraElBotonYNoGuarda) {
    c->servicio = [](std::int64_t, std::int64_t, const std::optional<S>&) -> ev::EvidenciaCliente {
        throw core::plataforma::ErrorValor("La fecha de corte no es valida.");
    };
    QSignalSpy atendidas(c, &ui::seguimiento::EvidenciaAgendaController::atendida);
    // The button starts with no text, so the label expected afterwards is the default one and not
    // a saved copy.
    auto* boton = new QPushButton("", &raiz);
    c->abrir(Registro{{"corte", t("2025-03-31")}, {"cliente_id_orbel", i(5)}, {"cliente", t("")}}, boton);
    ASSERT_TRUE(esperar([&] { return atendidas.count() == 1; }));
    EXPECT_EQ(boton->text(), "VER FACTURAS Y PRODUCTOS");
    EXPECT_TRUE(boton->isEnabled());
    ASSERT_EQ(avisos.size(), 1u);
    // The error type adds the prefix "Dato no válido: " before the exception's own message.
    EXPECT_EQ(avisos[0], "No se pudo consultar la evidencia | Dato no válido: La fecha de corte no es valida.");
    EXPECT_FALSE(c->en_cache({1, 5, "2025-03-31"}));
    EXPECT_FALSE(c->ocupado());
}

TEST(PuenteContexto, ContextoDeAgendaDesdeLaTarjeta) {
    namespace sea = core::servicios::seguimiento_evidencia_agenda_v18;
    // The empty detector gives way to senal, which then fills senal_origen and the detector of
    // both meta and op. A null product id stays null, while the absent sku becomes empty text.
    const Registro ctx{{"cliente_id_orbel", i(3)},
                       {"detector", t("")},
                       {"senal", t("MARGEN NEGATIVO")},
                       {"objetivo_producto_id", Valor{}},
                       {"producto", t("TORNILLO")}};
    const auto r = sea::contexto_agenda(ctx);
    EXPECT_EQ(r["senal_origen"], t("MARGEN NEGATIVO"));
    EXPECT_EQ(r.meta["detector"], t("MARGEN NEGATIVO"));
    EXPECT_EQ(r.op["detector"], t("MARGEN NEGATIVO"));
    EXPECT_EQ(r["producto_id_orbel"], Valor{});
    EXPECT_EQ(r.meta["producto_motor"], t("TORNILLO"));
    EXPECT_EQ(r.meta["sku_motor"], t(""));
    EXPECT_EQ(r["producto"], t("TORNILLO"));
    // Without empresa_id the company is 1, and the time is dropped from corte.
    EXPECT_EQ(sea::_empresa_corte(Registro{{"corte", t("2025-03-31 12:00:00")}}),
              (std::pair<std::int64_t, std::optional<S>>{1, "2025-03-31"}));
    // Company 0 also becomes 1. With no corte and a path that doesn't exist, the date comes back
    // empty and nothing is thrown.
    EXPECT_EQ(sea::_empresa_corte(Registro{{"empresa_id", i(0)}}, "/no/existe.db"),
              (std::pair<std::int64_t, std::optional<S>>{1, std::nullopt}));
}

}  // namespace

namespace {

// The texts of a column of a dialog's table, by its header.
QStringList columna(QAbstractItemView* t, const QString& cabecera) {
    QStringList l;
    const auto* m = t->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        if (m->headerData(c, Qt::Horizontal).toString() != cabecera) continue;
        for (int f = 0; f < m->rowCount(); ++f) l << m->index(f, c).data().toString();
    }
    // With repeats removed, a result equal to {"N/D"} means that the column exists, has rows and
    // holds nothing else; an unknown header gives an empty list and fails the comparison.
    l.removeDuplicates();
    return l;
}

}  // namespace

// An export without a cost column, through the real import: the dialog says
// why it has no observed cost, and its cost, profit and margin cells read N/D
// (the focus product's tab included), never $0 beside a profit equal to the sale.
TEST(DialogoEvidencia, SinCostoNoMuestraCostoUtilidadNiMargen) {
    // The new folder becomes the application folder before the import, so the sales read below are
    // those of this test.
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("evidencia_sin_costo");
    const auto generado =
        pruebas::escribir_historial(carpeta, 7, 2000, 30, 20, 2, 6, core::plataforma::Fecha(2005, 6, 30));
    pruebas::importacion::importar(pruebas::sin_columna_de_costo(generado));
    // The client with the most sales lines, and then that client's most frequent product, are
    // taken so that both tabs have rows to check.
    const std::int64_t cliente = pruebas::importacion::contar(
        "SELECT cliente_id_orbel FROM ventas GROUP BY cliente_id_orbel ORDER BY COUNT(*) DESC LIMIT 1");
    const std::int64_t producto = pruebas::importacion::contar(
        "SELECT producto_id_orbel FROM ventas WHERE cliente_id_orbel = " + std::to_string(cliente) +
        " GROUP BY producto_id_orbel ORDER BY COUNT(*) DESC LIMIT 1");
    // The cut-off is the same day given to the history generator.
    auto datos =
        std::make_shared<const ev::EvidenciaCliente>(ev::cargar_evidencia_cliente(i(1), i(cliente), t("2005-06-30")));
    ASSERT_FALSE(datos->filas.empty());
    ag::RegistroAgenda foco;
    // A product in campos with no detector is enough for the product tab.
    foco.campos = {{"producto_id_orbel", i(producto)}};
    DialogoEvidencia d(QStringLiteral("Cliente"), datos, nullptr, &foco);
    ASSERT_EQ(pestanas(d), (QStringList{QString::fromUtf8("Producto señalado"), "Evidencia completa"}));
    // The cost note closes a longer label, hence endsWith, and the search covers the whole dialog
    // because its place is not fixed here.
    bool dicho = false;
    for (const auto& l : textos(&d))
        dicho = dicho || l.endsWith(QString::fromUtf8("Costo observado: N/D (las ventas no traen costo)"));
    EXPECT_TRUE(dicho) << textos(&d).join("\n").toStdString();
    for (int k = 0; k < d.pestanas()->count(); ++k) {
        auto* tabla = d.pestanas()->widget(k)->findChild<QAbstractItemView*>();
        ASSERT_NE(tabla, nullptr);
        // Names the tab in any failure below, since the same checks run for both.
        SCOPED_TRACE(d.pestanas()->tabText(k).toStdString());
        EXPECT_EQ(columna(tabla, "Costo"), QStringList{"N/D"});
        EXPECT_EQ(columna(tabla, "Utilidad"), QStringList{"N/D"});
        // The margin is checked just in the first tab, the focus product's.
        if (k == 0) EXPECT_EQ(columna(tabla, "Margen %"), QStringList{"N/D"});
    }
}
