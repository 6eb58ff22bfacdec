/*
 * Checks the integrated panorama of the team screen from the inside out: number and date texts,
 * curve geometry, the panel that reads and paints the figures, then the layer that installs that
 * panel into the root screen. Panel and Capa put counting loaders in place of the real sources, so
 * a test changes filters, calls cargar or forzar, waits until the readers are idle and then
 * compares counts, recorded filters and widget texts. The loaders share state with the reader
 * threads through atomics and a mutex. Other tests hand data straight to _datos, which paints
 * without a query.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QSignalSpy>
#include <QTabBar>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "ui/equipo/panorama_integrado.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/equipo/vista_prueba.hpp"
#include "ui/soporte_pantallas.hpp"

namespace pv = prueba_vista;

namespace {

using namespace ui::equipo::panorama_integrado_v1;
namespace me = ui::equipo::mi_equipo;
namespace eg = core::servicios::equipo_gerencial;
namespace eq = core::servicios::equipo_consulta;
using pruebas::pantallas::esperar;

// Ties round to the even neighbour in both formats: 0.5 gives $0, 1.5 gives $2 and 2.5 gives $2
// again. A fix to plain half-up rounding would break several rows at once.
TEST(PanoramaTextos, MonedaCompactarPromedioYFechas) {
    struct Caso {
        double v;
        const char *moneda, *compacto;
    };
    // The unit is chosen from the raw value, before rounding. So 999.5 stays in whole dollars as
    // $1,000, and 999500 stays in thousands: 999.5 rounds to 1000 and prints $1,000K, not $1.0M.
    // The sign is also taken before rounding, which is why -0.4 prints -$0.
    const Caso casos[] = {
        {0, "$0", "$0"},
        {0.5, "$0", "$0"},
        {1.5, "$2", "$2"},
        {2.5, "$2", "$2"},
        {950, "$950", "$950"},
        {999.5, "$1,000", "$1,000"},
        {1000, "$1,000", "$1K"},
        {12345, "$12,345", "$12K"},
        {999500, "$999,500", "$1,000K"},
        {1000000, "$1,000,000", "$1.0M"},
        {2345678, "$2,345,678", "$2.3M"},
        {1234567890, "$1,234,567,890", "$1,234.6M"},
        {-0.4, "-$0", "-$0"},
        {-1234, "-$1,234", "-$1K"},
        {-2500, "-$2,500", "-$2K"},
        {1233.5, "$1,234", "$1K"},
        {-1500, "-$1,500", "-$2K"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(moneda(c.v), QString::fromUtf8(c.moneda));
        EXPECT_EQ(compactar(c.v), QString::fromUtf8(c.compacto));
    }
    EXPECT_EQ(moneda(std::nullopt), "No disponible");
    EXPECT_EQ(promedio(12.345), "+12.3%");
    EXPECT_EQ(promedio(-4), "-4.0%");
    EXPECT_EQ(promedio(0), "+0.0%");
    EXPECT_EQ(promedio(std::nullopt), "No disponible");
    EXPECT_EQ(legible(std::string("2024-03-05")), "05/03/2024");
    // February 30 has the right shape but is no real date, so it must give the same dash as a
    // missing date rather than roll over into March.
    EXPECT_EQ(legible(std::string("2024-02-30")), QString::fromUtf8("—"));
    EXPECT_EQ(legible(std::nullopt), QString::fromUtf8("—"));
}

// Builds one point per value with labels counting up from 2024-10. Past the third point they stop
// being calendar months (index 13 gives 2024-23), so use them where position and value matter, not
// where a date is parsed.
std::vector<pi::Mes> meses(const std::vector<std::optional<double>>& v) {
    std::vector<pi::Mes> r;
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back({"2024-" + std::to_string(10 + i), v[i]});
    return r;
}

TEST(PanoramaCurva, EscalaGuiasYEtiquetasRaleadas) {
    // Too little width or too little height is enough on its own to report no area. An empty
    // series in a good area is reported separately, as no data.
    EXPECT_TRUE(geometria_curva(meses({1}), 80, 112).sin_area);
    EXPECT_TRUE(geometria_curva(meses({1}), 600, 50).sin_area);
    EXPECT_TRUE(geometria_curva({}, 600, 112).sin_datos);

    // 14 months on a 520 px plot: six slots, every third point and the last one labelled.
    const auto g = geometria_curva(meses(std::vector<std::optional<double>>(14, 100.0)), 600, 112);
    EXPECT_EQ(g.disponibles, 6);
    // A step of 2 would label 0, 2, 4 and so on up to 12, seven labels for six slots, so the step
    // has to be 3.
    EXPECT_EQ(g.salto, 3);
    EXPECT_EQ(g.etiquetados, (std::vector<int>{0, 3, 6, 9, 12, 13}));
    // Narrower than one slot: the first and the last point only.
    EXPECT_EQ(geometria_curva(meses({1, 2, 3, 4}), 150, 112).etiquetados, (std::vector<int>{0, 3}));

    const auto uno = geometria_curva(meses({1000}), 600, 112);
    ASSERT_EQ(uno.puntos.size(), 1u);
    // With a width of 600 the plot runs from x 63 to x 583. A lone point has no span to spread
    // over and sits in the middle, at 323.
    EXPECT_DOUBLE_EQ(uno.puntos[0].first, 63 + (583 - 63) * 0.5);
    EXPECT_DOUBLE_EQ(uno.puntos[0].second, 25);  // on the top guide
    // Guides are listed from top to bottom: maximum, middle, minimum. They use the compact form
    // without the dollar sign, so 1000 becomes 1K while 500 stays whole.
    EXPECT_EQ(uno.guias_texto, (std::vector<QString>{"1K", "500", "0"}));

    // When no value is above zero the top of the scale becomes 1, which keeps the range from being
    // empty when points are placed.
    const auto ceros = geometria_curva(meses({0, std::nullopt}), 600, 112);
    EXPECT_EQ(ceros.guias_texto, (std::vector<QString>{"1", "0", "0"}));  // 0.5 rounds to the even 0
    EXPECT_DOUBLE_EQ(ceros.puntos[1].second, 87);                         // null counts as 0: bottom line
    EXPECT_DOUBLE_EQ(ceros.puntos[0].first, 63);
    EXPECT_DOUBLE_EQ(ceros.puntos[1].first, 583);

    // A negative value pulls the bottom of the scale below zero: here the range is -1234 to 2000,
    // the lowest guide reads -1K and the point lands on the bottom line, y 87.
    const auto negativo = geometria_curva(meses({2000, -1234}), 600, 112);
    EXPECT_EQ(negativo.guias_texto.back(), "-1K");
    EXPECT_DOUBLE_EQ(negativo.puntos[1].second, 87);
}

// A panel over a source the test controls: it counts queries, records their
// filters and can hold a query until released.
struct Panel {
    std::atomic<int> consultas{0};
    // The loader spins only while retener is set and soltar is not. Setting soltar therefore lets
    // the held query and any later ones through, until a test clears it to hold the next one.
    std::atomic<bool> retener{false}, soltar{false};
    std::shared_ptr<std::vector<Filtros>> pedidos = std::make_shared<std::vector<Filtros>>();
    std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
    // The panel asks for this value through a callable, on cargar and again when a query ends, so
    // changing the field alone starts nothing but still counts at the end of a running query.
    Filtros filtros{90, "TODOS"};
    std::unique_ptr<PanelPanorama> p;
    std::unique_ptr<QSignalSpy> fin;
    // A non-empty text makes the loader throw it. It is a plain string read by the reader, so
    // change it only while the panel is idle.
    std::string falla;

    Panel() {
        p = std::make_unique<PanelPanorama>(
            1, [this] { return filtros; }, nullptr,
            [this](std::int64_t, int d, const std::string& v) {
                {
                    // The inner block ends the lock before the wait below, so a held query does
                    // not keep the mutex.
                    std::lock_guard l(*m);
                    pedidos->push_back({d, v});
                }
                // Counted after the filters are recorded: once a test sees consultas reach n, the
                // nth entry is already in the list.
                ++consultas;
                while (retener && !soltar) std::this_thread::yield();
                if (!falla.empty()) throw core::plataforma::ErrorValor(falla);
                pi::DatosPanorama r;
                // The figures are picked to give round results on the cards: 1250 against 1000 is
                // +25.0%, 250 of 1250 is a 20.0% margin, and 1250 over 5 documents is a ticket of
                // $250.
                r.ventas = 1250;
                r.previo = 1000;
                r.utilidad = 250;
                r.documentos = 5;
                r.clientes = 1234;
                r.fecha_inicio = "2024-03-02";
                r.fecha_corte = "2024-03-31";
                r.fecha_ultima_venta = "2024-03-31";
                return r;
            });
        fin = std::make_unique<QSignalSpy>(p->ranura(), &ui::kit::RanuraLectura::terminada);
    }
    bool terminadas(int n) {
        // The count alone is not enough, because a finished query can be followed at once by the
        // pending one. Requiring an idle panel as well means no reader is left running when the
        // test reads the results.
        return esperar([&] { return fin->count() >= n && !p->activo(); });
    }
};

// The running totals matter in this test: each part starts from the count and the filters the
// previous part left behind, so a step added in the middle shifts the numbers after it.
TEST(PanoramaPanel, UnaConsultaPorFiltroYUnaPendientePorLectura) {
    Panel t;
    t.p->cargar();
    t.p->cargar();  // unchanged filters
    ASSERT_TRUE(t.terminadas(1));
    EXPECT_EQ(t.consultas, 1);
    t.p->cargar();
    EXPECT_FALSE(t.p->activo());

    // Three changes during one query: one more query, for the filters current at its end.
    t.retener = true;
    t.soltar = false;
    t.filtros = {30, "TODOS"};
    t.p->cargar();
    // Waits until the query for 30 days has really begun. Without this the changes below might not
    // fall inside a running query, which is the case under test.
    ASSERT_TRUE(esperar([&] { return t.consultas == 2; }));
    t.filtros = {365, "ANA"};
    t.p->cargar();
    t.filtros = {0, "ANA"};
    t.p->cargar();
    t.filtros = {-1, "BETO"};
    t.p->cargar();
    // retener stays set, but with soltar true the follow-up query passes straight through. The
    // recorded order is 90, 30, -1: the filters for 365 and 0 are never queried.
    t.soltar = true;
    ASSERT_TRUE(t.terminadas(3));
    EXPECT_EQ(t.consultas, 3);
    EXPECT_EQ(t.pedidos->back(), (Filtros{-1, "BETO"}));

    // Back to the running query's filters by its end: nothing more.
    t.soltar = false;
    t.filtros = {30, "BETO"};
    t.p->cargar();
    ASSERT_TRUE(esperar([&] { return t.consultas == 4; }));
    t.filtros = {90, "X"};
    t.p->cargar();
    // No cargar follows this change on purpose. The panel has to read the filters again when the
    // query ends, find them equal to those it has just loaded and drop the pending request made
    // for 90.
    t.filtros = {30, "BETO"};
    t.soltar = true;
    ASSERT_TRUE(t.terminadas(4));
    EXPECT_EQ(t.consultas, 4);

    // forzar during a query: exactly one more, with unchanged filters; idle: at once.
    t.soltar = false;
    // The filters are still 30 and BETO, already loaded, so cargar would do nothing here. This
    // call makes query 5, and the two calls made while it is held merge into query 6.
    t.p->forzar();
    ASSERT_TRUE(esperar([&] { return t.consultas == 5; }));
    t.p->forzar();
    t.p->forzar();
    t.soltar = true;
    ASSERT_TRUE(t.terminadas(6));
    EXPECT_EQ(t.consultas, 6);
}

TEST(PanoramaPanel, PintaTarjetasTablasYContexto) {
    Panel t;
    t.p->cargar();
    ASSERT_TRUE(t.terminadas(1));
    // The cards are addressed by position: 0 sales, 1 change, 2 profit, 3 ticket, 4 clients, 5
    // opportunities. The first five belong to the period, which is why the loops further down stop
    // before 5.
    auto valor = [&](int i) { return t.p->tarjetas[i]->valor->text(); };
    auto nota = [&](int i) { return t.p->tarjetas[i]->nota->text(); };
    EXPECT_EQ(valor(0), "$1,250");
    EXPECT_EQ(valor(1), "+25.0%");
    EXPECT_EQ(nota(1), QString::fromUtf8("vs. período anterior"));
    EXPECT_EQ(valor(2), "$250");
    EXPECT_EQ(nota(2), "Margen 20.0%");
    EXPECT_EQ(valor(3), "$250");
    EXPECT_EQ(nota(3), "5 documentos distintos");
    EXPECT_EQ(valor(4), "1,234");
    EXPECT_EQ(valor(5), QString::fromUtf8("—"));
    EXPECT_EQ(t.p->diagnostico->text(),
              QString::fromUtf8("Venta neta $1,250 · 1,234 clientes atendidos · utilidad $250. Oportunidades: último "
                                "corte comercial de la empresa, no filtrado por vendedor."));
    EXPECT_EQ(*t.p->_contexto_actual, QString::fromUtf8("Ventas: 02/03/2024 – 31/03/2024\nÚltima venta cargada: "
                                                        "31/03/2024\nOportunidades: último corte de empresa"));

    // Missing cost, no comparison base, rows without cost or last purchase, zero sales.
    pi::DatosPanorama d;
    // A sales total of zero is still a loaded figure, unlike the later case that leaves ventas
    // unset. The change needs a previous amount to divide by, so zero against zero is shown as not
    // available instead of a percentage.
    d.ventas = 0;
    d.previo = 0;
    d.vendedores = {{"ANA", 0, 1, std::nullopt, {.con_costo = 1, .sin_costo = 2}}};
    // The name carries markup and an apostrophe to exercise the tooltip, the negative amount must
    // print in full rather than as -$2K, and the empty last value is the missing purchase date.
    d.clientes_top = {{"<b>O'HARA</b>", -1500, 5.0, {.con_costo = 1, .sin_costo = 0}, std::nullopt}};
    d.oportunidades = 3;
    d.oportunidades_detectadas = 1200;
    t.p->_datos(d);
    EXPECT_EQ(valor(1), "No disponible");
    EXPECT_EQ(nota(1), "Sin base comparable");
    EXPECT_EQ(valor(2), "No disponible");
    EXPECT_EQ(nota(2), "Costos incompletos");
    EXPECT_EQ(valor(3), QString::fromUtf8("—"));
    EXPECT_EQ(nota(3), "0 documentos distintos");
    EXPECT_EQ(valor(5), "3");
    EXPECT_TRUE(nota(5).startsWith("1,200 detecciones"));
    EXPECT_TRUE(t.p->diagnostico->text().contains("utilidad sin costos completos"));
    EXPECT_TRUE(t.p->_contexto_actual->startsWith(QString::fromUtf8("Ventas: — – —")));
    EXPECT_EQ(pv::celda(t.p->tabla_vendedores, 0, 3), "No disponible");
    EXPECT_EQ(pv::celda(t.p->tabla_vendedores, 0, 4), QString::fromUtf8("—"));
    EXPECT_EQ(pv::celda(t.p->tabla_clientes, 0, 1), "-$1,500");
    EXPECT_EQ(pv::celda(t.p->tabla_clientes, 0, 3), QString::fromUtf8("—"));
    // The tooltip shows the name as written, never as markup.
    EXPECT_TRUE(pv::dato(t.p->tabla_clientes, 0, 0, Qt::ToolTipRole).toString().contains("&lt;b&gt;O"));

    // A period with no sale line (the running month before its first load):
    // every card of the period says so, with no figure; the opportunities
    // are the latest run's.
    pi::DatosPanorama sin;
    sin.fecha_inicio = "2026-12-01";
    sin.fecha_corte = "2026-12-05";
    sin.fecha_ultima_venta = "2026-11-28";
    // A previous amount is given so that the change could be worked out. It must still show a
    // dash: a period without loaded sales is not a fall of 100%.
    sin.previo = 150930.0;
    sin.oportunidades = 3;
    t.p->_datos(sin);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(valor(i), QString::fromUtf8("—"));
        EXPECT_EQ(nota(i), "Sin ventas cargadas");
    }
    EXPECT_EQ(valor(5), "3");
    EXPECT_EQ(t.p->diagnostico->text(),
              QString::fromUtf8("01/12/2026–05/12/2026 todavía no tiene ventas cargadas: la última venta cargada es "
                                "del 28/11/2026. No se calculan ventas, variación, utilidad, ticket ni clientes del "
                                "período."));
    EXPECT_EQ(pv::filas(t.p->tabla_vendedores), 0);
    // The same with sales loaded into the period, none of the seller asked.
    sin.fecha_ultima_venta = "2026-12-04";
    t.p->_datos(sin);
    EXPECT_EQ(nota(0), QString::fromUtf8("Sin ventas en el período"));
    EXPECT_TRUE(t.p->diagnostico->text().contains("no tiene ventas del vendedor elegido"));
    // The next period with sales writes every card's note back.
    t.p->_datos(d);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(nota(i), QString::fromUtf8("Sin ventas en el período"));
    }
    EXPECT_EQ(nota(0), "Importe neto observado");
    EXPECT_EQ(nota(4), "Clientes con compras");

    // An empty marker keeps the earlier figures under its message.
    pi::DatosPanorama vacio;
    vacio.vacio = true;
    t.p->_datos(vacio);
    EXPECT_EQ(t.p->diagnostico->text(), QString::fromUtf8("No existen ventas clasificadas en el período."));
    // The 3 and the single client row come from the data painted just before, which shows that the
    // empty marker replaces the message and leaves cards and tables alone.
    EXPECT_EQ(valor(5), "3");
    EXPECT_EQ(pv::filas(t.p->tabla_clientes), 1);
}

// A failed read (a store refused, say) leaves no figure of the panel's own
// beside its error: no card value, no chart (not even "no sales"), no rows.
TEST(PanoramaPanel, FalloMuestraErrorSinCifrasPropias) {
    Panel t;
    EXPECT_FALSE(t.p->curva->leida());  // nothing read yet: the chart says nothing
    t.p->cargar();
    ASSERT_TRUE(t.terminadas(1));
    EXPECT_TRUE(t.p->curva->leida());
    t.falla = "base bloqueada";
    // The filters have not changed since the good read, so only forzar gets a second query to run
    // and fail.
    t.p->forzar();
    ASSERT_TRUE(t.terminadas(2));
    EXPECT_TRUE(t.p->diagnostico->text().startsWith("Error al consultar PANORAMA: "));
    // The start and the end of the message are checked apart, leaving the wording between them
    // free to change.
    EXPECT_TRUE(t.p->diagnostico->text().endsWith("base bloqueada"));
    for (const auto* k : t.p->tarjetas) EXPECT_EQ(k->valor->text(), QString::fromUtf8("—"));
    EXPECT_EQ(t.p->tarjetas[1]->nota->text(), QString::fromUtf8("Período equivalente"));
    EXPECT_FALSE(t.p->curva->leida());
    EXPECT_EQ(pv::filas(t.p->tabla_vendedores), 0);
    // The context is cleared too, so code that dereferences it must first check that it is set.
    EXPECT_FALSE(t.p->_contexto_actual);
    t.p->cargar();  // the failed pair is not retried without forzar
    EXPECT_FALSE(t.p->activo());
}

TEST(PanoramaPanel, CerrarDuranteUnaLecturaEsperaAlLector) {
    auto t = std::make_unique<Panel>();
    t->retener = true;
    t->p->cargar();
    ASSERT_TRUE(esperar([&] { return t->consultas == 1; }));
    // The release must come from another thread, since reset blocks this one until the reader
    // ends. Releasing after reset on the same thread would never be reached.
    std::thread soltar([&] { t->soltar = true; });
    t->p.reset();  // waits for the reader; never destroys a running thread
    soltar.join();
    EXPECT_EQ(t->consultas, 1);
}

TEST(PanoramaTarjeta, CambiarSoloTocaLoDado) {
    KPI k(QString::fromUtf8("Ventas del período"), "Nota");
    EXPECT_EQ(k.titulo->text(), QString::fromUtf8("VENTAS DEL PERÍODO"));
    EXPECT_EQ(k.valor->text(), QString::fromUtf8("—"));
    k.cambiar("12");
    EXPECT_EQ(k.nota->text(), "Nota");
    // An omitted note means keep the old one, while a null string is a given value and empties the
    // label. Do not use a null string to mean unchanged.
    k.cambiar("13", QString());
    EXPECT_EQ(k.valor->text(), "13");
    EXPECT_TRUE(k.nota->text().isEmpty());
}

// The match ignores case and accents and accepts the phrase anywhere in the text. It needs the
// whole phrase, though: a diagnosis of the team, not of the period, is kept, and so is an empty
// text.
TEST(PanoramaRedundancia, TextosDelDiagnostico) {
    EXPECT_TRUE(
        PantallaMiEquipo::_es_diagnostico_redundante(QString::fromUtf8("DIAGNÓSTICO DEL PERÍODO  ·  ventas estables")));
    EXPECT_TRUE(PantallaMiEquipo::_es_diagnostico_redundante("el diagnostico del periodo"));
    EXPECT_TRUE(PantallaMiEquipo::_es_diagnostico_redundante("Consulta PANORAMA para comparar ventas"));
    EXPECT_FALSE(PantallaMiEquipo::_es_diagnostico_redundante(
        QString::fromUtf8("Actualiza para consultar el diagnóstico del equipo.")));
    EXPECT_FALSE(PantallaMiEquipo::_es_diagnostico_redundante(""));
}

}  // namespace

namespace {

eg::FilaVendedor fila_vendedor(const std::string& nombre, double ventas) {
    eg::FilaVendedor f;
    f.vendedor = nombre;
    f.ventas = ventas;
    return f;
}

// The model the root screen loads: two sellers and a period of 90 days counting both ends (31 in
// March, 30 in April, 29 in May).
eq::DatosEquipo datos_equipo() {
    eq::DatosEquipo d;
    auto& m = d.modelo;
    m.con_ventas = true;
    m.inicio = "2025-03-01";
    m.fin = "2025-05-29";
    m.corte_oportunidades = "2025-05-29";
    m.vendedores = {fila_vendedor("ANA", 1000), fila_vendedor("BETO", 500)};
    m.nombres_vendedores = {"ANA", "BETO"};
    m.clientes_unicos = 3;
    return d;
}

struct Aviso {
    QString titulo, texto;
};

// The layer over test sources: root loads and panel queries are counted.
struct Capa {
    std::atomic<int> lecturas{0}, consultas{0};
    std::shared_ptr<std::vector<Filtros>> pedidos = std::make_shared<std::vector<Filtros>>();
    std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
    std::vector<Aviso> avisos;
    // Declared last and so destroyed first, while the counters, the list and the mutex its loaders
    // write to still exist.
    std::unique_ptr<PantallaMiEquipo> p;

    explicit Capa(const std::function<void(PantallaMiEquipo&)>& antes = {}) {
        me::ServiciosEquipo s;
        s.consultar = [this](const eq::Consulta&) {
            ++lecturas;
            return datos_equipo();
        };
        // A fixed day keeps the screen's results from depending on the clock.
        s.hoy = [] { return core::plataforma::Fecha(2025, 6, 10); };
        p = std::make_unique<PantallaMiEquipo>(1, s, nullptr, nullptr,
                                               [this](std::int64_t, int d, const std::string& v) {
                                                   {
                                                       std::lock_guard l(*m);
                                                       pedidos->push_back({d, v});
                                                   }
                                                   ++consultas;
                                                   pi::DatosPanorama r;
                                                   r.ventas = 10;
                                                   r.fecha_inicio = "2025-03-01";
                                                   r.fecha_corte = "2025-05-29";
                                                   return r;
                                               });
        // Replaced before instalar, which reports a refusal through this hook. Tests can then read
        // the message instead of facing a message box.
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon, const QString& ti, const QString& x) {
            avisos.push_back({ti, x});
        };
        // Runs between building the root screen and installing the layer, the one moment when a
        // test can alter what instalar will find.
        if (antes) antes(*p);
        p->instalar();
    }
    bool quieto() {
        // Both readers have to be idle, because a change of seller starts one in each. The panel
        // pointer is checked first since it is null after a refused installation.
        return esperar([&] { return !p->lector_activo() && (!p->_panel_panorama || !p->_panel_panorama->activo()); });
    }
};

TEST(PanoramaCapa, InstalaBarraFiltrosYOcultaLoRepetido) {
    Capa c;
    auto& p = *c.p;
    // The message after the stream operator is evaluated only if the assertion fails, so front()
    // is not called on an empty list.
    ASSERT_TRUE(c.avisos.empty()) << c.avisos.front().texto.toStdString();
    ASSERT_TRUE(p._nav_panorama && p._panel_panorama);
    EXPECT_EQ(p._nav_panorama->objectName(), "navEquipoV2");
    EXPECT_EQ(p._nav_panorama->count(), 6);
    EXPECT_EQ(p.tabs->widget(0), p._panel_panorama);
    // The screen is never shown here, so isVisible would be false for every widget. isHidden
    // reports the explicit state and tells the hidden parts from the rest.
    EXPECT_TRUE(p.tabs->tabBar()->isHidden());
    EXPECT_TRUE(p._panorama_original->isHidden());
    // The root's own page is taken out of the tabs but kept alive as a hidden child of the screen,
    // so it can be put back if the installation has to be undone.
    EXPECT_EQ(p._panorama_original->parentWidget(), &p);
    // The root's filter row is found as its one frame, and the four root cards as cards.
    ASSERT_EQ(p._controles_originales.size(), 1u);
    EXPECT_EQ(p._controles_originales[0]->objectName(), "eqFiltros");
    EXPECT_EQ(p._tarjetas_anteriores.size(), 4u);
    EXPECT_EQ(p._panel_panorama->diagnostico->objectName(), "diagnosticoCabeceraV3");
    EXPECT_EQ(p._panel_panorama->diagnostico->parentWidget(), p._barra_panorama_header);

    p.cargar();
    ASSERT_TRUE(c.quieto());
    ASSERT_TRUE(esperar([&] { return p.lectura_gerencial->text().contains(QString::fromUtf8("DIAGNÓSTICO")); }));
    // The header's seller list follows the root's after a load.
    EXPECT_EQ(p._combo_vendedor_panorama->count(), p.vendedor->count());
    // ANA and BETO plus at least one further entry; this also rules out two lists that agree only
    // because both are empty.
    EXPECT_GE(p._combo_vendedor_panorama->count(), 3);

    // Moves the new bar and reports whether the tab widget followed, so each assertion below
    // covers the link between the two as well.
    auto en = [&](int i) {
        p._nav_panorama->setCurrentIndex(i);
        return p.tabs->currentIndex() == i;
    };
    ASSERT_TRUE(en(0));
    EXPECT_TRUE(p._controles_originales[0]->isHidden());
    EXPECT_TRUE(p.tarjetas[0]->isHidden());
    EXPECT_FALSE(p._barra_panorama_header->isHidden());
    EXPECT_TRUE(p.lectura_gerencial->isHidden());
    EXPECT_EQ(p.lectura_gerencial->maximumHeight(), 0);

    ASSERT_TRUE(en(2));
    EXPECT_FALSE(p._controles_originales[0]->isHidden());
    EXPECT_FALSE(p.tarjetas[0]->isHidden());
    EXPECT_TRUE(p._barra_panorama_header->isHidden());
    EXPECT_FALSE(p.lectura_gerencial->isHidden());
    EXPECT_EQ(p.lectura_gerencial->maximumHeight(), QWIDGETSIZE_MAX);  // its recorded height back

    // A switch on the tab widget moves the bar without driving it back.
    QSignalSpy cambios(p.tabs, &QTabWidget::currentChanged);
    p.tabs->setCurrentIndex(3);
    EXPECT_EQ(p._nav_panorama->currentIndex(), 3);
    EXPECT_EQ(cambios.count(), 1);
}

TEST(PanoramaCapa, FiltrosDeCabecera) {
    // The root's period is set before installing, to show that the header starts from the root's
    // choice and not from a default of its own.
    Capa c([](PantallaMiEquipo& p) { p.periodo->setCurrentIndex(p.periodo->findData(365)); });
    auto& p = *c.p;
    ASSERT_TRUE(c.quieto());
    EXPECT_EQ(p._combo_periodo_panorama->currentData().toInt(), 365);
    const int lecturas = c.lecturas;
    // The header period reloads only the panel, with its own code; 0 stays 0.
    p._combo_periodo_panorama->setCurrentIndex(p._combo_periodo_panorama->findData(0));
    ASSERT_TRUE(c.quieto());
    EXPECT_EQ(c.pedidos->back().first, 0);
    EXPECT_EQ(c.lecturas, lecturas);
    EXPECT_EQ(p.periodo->currentData().toInt(), 365);

    // The root load fills the seller lists. Without it findData would not find BETO and the
    // selection below would select nothing.
    p.cargar();
    ASSERT_TRUE(c.quieto());
    // Picking a seller in the header selects it in the root, which reloads both.
    const int antes = c.lecturas;
    p._combo_vendedor_panorama->setCurrentIndex(p._combo_vendedor_panorama->findData("BETO"));
    // Waits for the new load to begin before waiting for quiet; otherwise the idle state from
    // before the change could satisfy quieto too early.
    ASSERT_TRUE(esperar([&] { return c.lecturas > antes; }));
    ASSERT_TRUE(c.quieto());
    EXPECT_EQ(p.vendedor->currentData().toString(), "BETO");
    // The new seller is combined with the header's own period of 0, not with the 365 still
    // selected in the root.
    EXPECT_EQ(c.pedidos->back(), (Filtros{0, "BETO"}));
    // The seller already selected: no reload.
    const int despues = c.lecturas;
    // The call passes 0 while the header shows BETO, and BETO must stay selected: the passed index
    // does not pick the seller.
    p._seleccionar_vendedor_header(0);
    EXPECT_EQ(p.vendedor->currentData().toString(), "BETO");
    EXPECT_FALSE(p.lector_activo());
    EXPECT_EQ(c.lecturas, despues);
    // The context line shows the panel's context once it has painted.
    EXPECT_TRUE(p._contexto_panorama->text().startsWith("Ventas: 01/03/2025"));
}

TEST(PanoramaCapa, DiagnosticoOcultoAntesSigueOcultoYElPropioNunca) {
    Capa c;
    auto& p = *c.p;
    auto* extra = new QLabel(QString::fromUtf8("Diagnóstico del período: nota"), &p);
    extra->hide();
    // Gives the panel's own label a text that counts as redundant, so it can escape only by being
    // recognised as the panel's label and not by its wording.
    p._panel_panorama->diagnostico->setText(QString::fromUtf8("DIAGNÓSTICO DEL PERÍODO"));
    p._visibilidad_diagnostico_original(true);
    p._visibilidad_diagnostico_original(false);
    EXPECT_TRUE(extra->isHidden());
    EXPECT_EQ(p._panel_panorama->diagnostico->maximumHeight(), QWIDGETSIZE_MAX);
    const auto n = p._diagnosticos_panorama.size();
    // Destroys a label that the layer has on record. The next call has to drop that entry, leaving
    // n - 1, instead of reaching through a pointer to a deleted widget.
    delete extra;
    p._visibilidad_diagnostico_original(true);
    EXPECT_EQ(p._diagnosticos_panorama.size(), n - 1);
}

TEST(PanoramaCapa, RechazosDejanLaPantallaDeLaRaiz) {
    {
        // With the first tab renamed there is no page to replace, so installing stops and the root
        // screen still loads normally, without a single panel query.
        Capa c([](PantallaMiEquipo& p) { p.tabs->setTabText(0, "INICIO"); });
        ASSERT_EQ(c.avisos.size(), 1u);
        EXPECT_EQ(c.avisos[0].titulo, "PANORAMA no integrado");
        EXPECT_TRUE(c.avisos[0].texto.endsWith(QString::fromUtf8("No existe pestaña PANORAMA en MI EQUIPO.")));
        EXPECT_FALSE(c.p->_nav_panorama);
        EXPECT_FALSE(c.p->_panel_panorama);
        c.p->cargar();
        ASSERT_TRUE(c.quieto());
        EXPECT_EQ(c.consultas, 0);
    }
    {
        // The header row taken away: the refusal comes after the swap, which is undone.
        Capa c([](PantallaMiEquipo& p) {
            auto* root = static_cast<QBoxLayout*>(p.layout());
            // takeAt hands the layout item over to the caller, hence the delete.
            delete root->takeAt(0);
        });
        ASSERT_EQ(c.avisos.size(), 1u);
        EXPECT_TRUE(
            c.avisos[0].texto.contains(QString::fromUtf8("No se encontró encabezado compatible para PANORAMA.")));
        auto& p = *c.p;
        EXPECT_FALSE(p._panel_panorama);
        EXPECT_FALSE(p._nav_panorama);
        // Looks for the bar by name among the children, because a cleared pointer alone would not
        // show that the widget itself is gone.
        EXPECT_FALSE(p.findChild<QTabBar*>("navEquipoV2"));
        EXPECT_EQ(p.tabs->widget(0), p._panorama_original);
        EXPECT_EQ(p.tabs->tabText(0), QString::fromUtf8("01 · PANORAMA"));
        EXPECT_FALSE(p.tabs->tabBar()->isHidden());
        EXPECT_EQ(c.consultas, 0);
    }
}

}  // namespace
