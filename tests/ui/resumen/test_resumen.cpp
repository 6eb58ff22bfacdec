// RESUMEN: its reading cycle (one read at a time, one remembered request),
// the filter catalogues and the filling of a summary record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "core/plataforma/errores.hpp"
#include "core/servicios/tablero/sin_ejecucion.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/sin_datos.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/resumen/resumen.hpp"
#include "ui/soporte_pantallas.hpp"

namespace {

using namespace ui::resumen;
namespace rs = core::servicios::resumen;
namespace pf = core::plataforma;
using pruebas::pantallas::esperar;

// A source that records each read's period and filters and answers with the
// record the test set; a read can be held at a gate.
struct Fuente {
    // The reads run off the test's thread, so what both sides touch sits here behind one mutex. A
    // test may still write a field without the lock, but only between reads, once the last one has
    // ended and before the next is asked for.
    struct Estado {
        std::mutex m;
        std::vector<std::pair<rs::Dias, rs::Filtros>> lecturas;
        // Being a function, the answer can be replaced between reads and can throw, which is how
        // the tests stage a refused read. Unset, it gives an empty record.
        std::function<rs::ResumenComercial()> respuesta = [] { return rs::ResumenComercial{}; };
        // A default shared_future is not valid and stands for no gate. A test that wants to hold a
        // read sets one before the page is built, because the first read starts in the page's
        // constructor.
        std::shared_future<void> puerta;
    };
    // Shared ownership lets the read function keep the state alive by itself, even if it outlasts
    // the Fuente that made it.
    std::shared_ptr<Estado> e = std::make_shared<Estado>();
    FuentesResumen fuentes() const {
        FuentesResumen f;
        // Captures the pointer by value and not this, so the function does not depend on the
        // Fuente's lifetime.
        f.leer = [e = e](const rs::Dias& d, const rs::Filtros& fl) {
            std::function<rs::ResumenComercial()> r;
            std::shared_future<void> puerta;
            {
                // The lock covers only the recording and the copies of the answer and the gate.
                // Holding it through the wait would deadlock: the test takes the same mutex to
                // clear the gate before it opens it.
                std::lock_guard<std::mutex> l(e->m);
                e->lecturas.emplace_back(d, fl);
                r = e->respuesta;
                puerta = e->puerta;
            }
            // Waiting on a shared_future without state is undefined, hence the check. The wait
            // uses the local copy, so a gate cleared meanwhile still holds this read.
            if (puerta.valid()) puerta.wait();
            // Runs the copy taken when the read began: replacing the answer later changes only
            // later reads. An exception thrown here goes on to the caller of leer.
            return r();
        };
        // The pulse's source reports that there is no analysis on each call, so these tests need
        // no analysed run behind it.
        f.pulso = {[](std::int64_t) -> DatosPulso {
            throw core::servicios::dashboard_orbel::SinEjecucion(
                core::servicios::dashboard_orbel::MotivoSinEjecucion::sin_analisis);
        }};
        return f;
    }
    // Takes the lock because a read may be appending on its own thread while the test counts.
    std::size_t n() {
        std::lock_guard<std::mutex> l(e->m);
        return e->lecturas.size();
    }
};

// The figures are picked so that each text has one checkable result: sales of 1100 against 1000
// give +10.0%, equal tickets of 110 give +0.0%, and 1234 new clients need a thousands separator.
// Tests copy this record and alter only the fields they are about, so changing a number here moves
// the expected texts of several of them.
rs::ResumenComercial registro_completo() {
    rs::ResumenComercial r;
    r.fecha = "2024-03-31";
    r.inicio = "2024-01-01";
    r.fin = "2024-03-31";
    r.filtros_activos = true;
    r.aviso = rs::AVISO_SIN_COSTOS;
    rs::Kpis k;
    k.ventas = 1100;
    k.clientes = 3;
    k.nuevos = 1234;
    k.ticket = 110;
    k.costos = {.con_costo = 1, .sin_costo = 1};
    r.kpis = k;
    rs::Medida a;
    a.ventas = 1000;
    a.ticket = 110;
    r.anterior = a;
    r.opciones = rs::Opciones{{"ANA", "LUIS"}, {"ABARROTES"}, {{7, "BETA"}}};
    rs::Actividad act;
    act.actuales = 5;
    act.estados = {{"EN_GESTION", 2}, {"PENDIENTE", 3}};
    act.gestiones = 4;
    act.clientes_atendidos = 2;
    act.nota = "nota";
    r.actividad = act;
    rs::Equipo eq;
    // Two responsibles keep the team card in its compact text; RegistroCompleto adds a third to
    // get bars.
    eq.responsables = {{"EVA", 3}, {"LEO", 1}};
    // Eight sellers, from 100 down to 93, are more than the six the bars draw, so the cut can be
    // told apart from the table, which lists the eight.
    for (int i = 0; i < 8; ++i) eq.vendedores_ventas.push_back({"V" + std::to_string(i), 100.0 - i});
    r.equipo = eq;
    rs::PronosticoOficial p;
    p.nota = rs::PRONOSTICO_SIN_PUBLICACION;
    r.pronostico_oficial = p;
    rs::CierreMensual c;
    c.disponible = true;
    c.venta = 500;
    c.meta = 1000;
    c.faltante = 500;
    c.cierre = 900;
    c.nota = "Lectura.";
    r.escenario = c;
    r.tendencia = {{"2024-01", 100}, {"2024-02", 200}};
    return r;
}

TEST(TarjetasYTablas, PonerYDatos) {
    // The label is set in capitals, accent included. The page is not shown in these tests, so they
    // ask isHidden(), which tells whether a widget was hidden explicitly; isVisible() would be
    // false for a widget whose window is not on screen.
    TarjetaKpi t(QStringLiteral("margen único"), QStringLiteral("inicial"));
    EXPECT_EQ(t.etiqueta->text(), "MARGEN ÚNICO");
    t.poner("$1", std::nullopt, QStringLiteral("▲ +1.0% vs periodo anterior"));
    EXPECT_FALSE(t.meta->isHidden());
    // An empty comparison hides its line, while a missing detail leaves the one in place: the two
    // absent arguments behave differently.
    t.poner("$2", std::nullopt, QString());
    EXPECT_TRUE(t.meta->isHidden());
    EXPECT_EQ(t.detalle->text(), "inicial");  // kept without a new detail
    EXPECT_EQ(t.valor->text(), "$2");

    TablaRanking r(QStringLiteral("T"), {QStringLiteral("Cliente"), QStringLiteral("Venta")});
    // One row has a cell more than the two columns and the other a cell less: the extra one is
    // dropped and the missing one reads as empty text. The markup must come back as plain
    // characters, since names are data.
    r.datos({{QStringLiteral("<b>ACME</b>"), QStringLiteral("$1"), QStringLiteral("sobra")}, {QStringLiteral("BETA")}});
    ASSERT_EQ(r.filas(), 2);
    EXPECT_EQ(r.modelo->columnCount(), 2);
    EXPECT_EQ(r.modelo->index(0, 0).data().toString(), "<b>ACME</b>");
    EXPECT_EQ(r.modelo->index(1, 1).data().toString(), "");
    EXPECT_EQ(r.modelo->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(r.modelo->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(r.modelo->index(0, 1).flags() & Qt::ItemIsEditable);
    // An empty list clears the rows of the previous one.
    r.datos({});
    EXPECT_EQ(r.filas(), 0);
}

// The closed gate keeps the first read running while more requests arrive. They must not start a
// read each: one is remembered, and it takes the filters as they stand when it starts.
TEST(PantallaResumen, CicloDeLecturaYPeticionPendiente) {
    Fuente f;
    f.e->respuesta = registro_completo;  // its catalogue keeps the seller chosen below
    auto puerta = std::make_shared<std::promise<void>>();
    f.e->puerta = puerta->get_future().share();
    PantallaResumen p(1, nullptr, f.fuentes());
    // Attached after construction, yet it cannot miss the first ending, because the gate is still
    // closed.
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    QSignalSpy inicio(p.lector(), &ui::kit::RanuraLectura::iniciada);
    // The first read starts at construction: 90 days, no filters.
    EXPECT_TRUE(p.lector_activo());
    EXPECT_EQ(p.informacion->text(), "Calculando resumen comercial…");
    EXPECT_FALSE(p.refrescar->isEnabled());
    EXPECT_FALSE(p.periodo->isEnabled());
    // Three requests during the read, the last a filter change.
    p.cargar();
    p.refrescar->click();
    // Before the first answer the combo has only its entry for no filter, so the seller is added
    // by hand at index 1. The answer's catalogue also has ANA; without her the selection would be
    // lost when the combo is refilled, and the second read would carry no seller.
    p.filtros_comerciales["vendedor"]->addItem("ANA", "ANA");
    p.filtros_comerciales["vendedor"]->setCurrentIndex(1);
    {
        // The running read waits on its own copy, so clearing the gate here concerns only the
        // reads to come. The promise is fulfilled afterwards, outside the lock.
        std::lock_guard<std::mutex> l(f.e->m);
        f.e->puerta = {};
    }
    puerta->set_value();
    // Two endings: the read held at the gate and the single one remembered behind it.
    ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
    EXPECT_EQ(inicio.count(), 1);  // the spy came after the first start
    ASSERT_EQ(f.n(), 2u);
    // The list is read without the lock from here on because both reads have ended.
    EXPECT_EQ(std::get<std::int64_t>(f.e->lecturas[0].first), 90);
    EXPECT_TRUE(f.e->lecturas[0].second.vendedor.empty());
    EXPECT_EQ(f.e->lecturas[1].second.vendedor, "ANA");  // as it was when the read started
    EXPECT_TRUE(p.refrescar->isEnabled());
    EXPECT_FALSE(p.lector_activo());
}

TEST(PantallaResumen, RangoElegidoYErrores) {
    Fuente f;
    PantallaResumen p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    // Throws whatever the dates are. What is tested is therefore the page's part: it passes the
    // inverted range on as chosen and shows the error it gets back.
    f.e->respuesta = []() -> rs::ResumenComercial { throw pf::ErrorValor(rs::ERROR_RANGO_INVERTIDO); };
    p.desde->setDate(QDate(2024, 5, 2));
    p.hasta->setDate(QDate(2024, 5, 1));
    EXPECT_EQ(f.n(), 1u);  // dates alone read nothing
    // Index 6 is the range chosen by dates: it reveals the date fields and starts the read. The
    // period then travels as the text "fechas", where the presets send a number of days, and the
    // dates go in the filters.
    p.periodo->setCurrentIndex(6);
    EXPECT_FALSE(p.desde->isHidden());
    ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
    EXPECT_EQ(p.informacion->text(),
              "No se pudo leer el resumen: Dato no válido: La fecha inicial debe ser anterior o igual a la final.");
    EXPECT_EQ(f.e->lecturas[1].second.inicio, "2024-05-02");
    EXPECT_EQ(std::get<std::string>(f.e->lecturas[1].first), "fechas");
    // A failed read must free the controls as a good one does, or the page could not be asked
    // again.
    EXPECT_TRUE(p.periodo->isEnabled());
}

TEST(PantallaResumen, RegistroSinCorte) {
    Fuente f;
    f.e->respuesta = [] {
        rs::ResumenComercial r;
        r.aviso = rs::AVISO_SIN_TABLAS;
        // Marks that there are no sales at all, so the cost cards say that instead of blaming
        // missing costs.
        r.sin_ventas = true;
        return r;
    };
    PantallaResumen p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    // Nothing stored: the shared notice as the status line, and no sale lacks a cost.
    EXPECT_EQ(p.informacion->text(), ui::kit::texto_sin_datos());
    EXPECT_EQ(p.tarjetas["ventas"]->valor->text(), "—");
    EXPECT_EQ(p.tarjetas["margen"]->meta->text(), "Sin ventas en el periodo");
    EXPECT_EQ(p.tarjetas["utilidad"]->meta->text(), "Sin ventas en el periodo");
    EXPECT_EQ(p.lectura_ventas->text(), "Ventas netas  ·  Comparativo no disponible");
    EXPECT_EQ(p.lectura_clientes->text(), "Clientes activos  ·  —    |    Nuevos  ·  —");
    EXPECT_EQ(p.lectura_margen->text(), "Margen bruto  ·  No disponible");
    EXPECT_EQ(p.pronostico_titular->text(), "Sin pronóstico mensual oficial disponible");
    EXPECT_EQ(p.pronostico_nota->text(), "Sin emisión oficial disponible.");
    EXPECT_EQ(p.escenario_graf->text(), "Sin cierre mensual disponible");
    // The three counts keep their rows, with a dash for the unknown value; rows by state are added
    // only when the record brings states.
    EXPECT_EQ(p.actividad_tab->filas(), 3);
    EXPECT_EQ(p.actividad_tab->texto(0, 1), "—");
    // Without a cut the date fields stay on today and the flag stays false, as no record has set
    // them yet.
    EXPECT_EQ(p.desde->date(), ui::kit::hoy_qt());
    EXPECT_FALSE(p._fechas_inicializadas);
    // With no catalogue each combo has just the entry that filters nothing.
    for (QComboBox* c : p.filtros_comerciales) EXPECT_EQ(c->count(), 1);
}

TEST(PantallaResumen, RegistroCompleto) {
    Fuente f;
    f.e->respuesta = registro_completo;
    PantallaResumen p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    EXPECT_EQ(p.informacion->text(),
              "CORTE DE VENTAS: 2024-03-31  ·  PERIODO: 2024-01-01 a 2024-03-31 · FILTROS COMERCIALES EN VENTAS  ·  "
              "Rentabilidad parcial: faltan costos en algunas operaciones. No se presenta un margen general sin "
              "respaldo.");
    // The first cut sets the date fields. The start lands 31 days before 31 March, on the leap
    // day, and does not follow the period's own start of 1 January.
    EXPECT_EQ(p.desde->date(), QDate(2024, 2, 29));
    EXPECT_EQ(p.hasta->date(), QDate(2024, 3, 31));
    EXPECT_EQ(p.tarjetas["ventas"]->valor->text(), "$1,100");
    EXPECT_EQ(p.tarjetas["ventas"]->meta->text(), "▲ +10.0% vs periodo anterior");
    // A change of zero takes the dot instead of an arrow.
    EXPECT_EQ(p.tarjetas["ticket"]->meta->text(), "• +0.0% vs periodo anterior");
    EXPECT_EQ(p.tarjetas["nuevos"]->valor->text(), "1,234");
    // New clients show no comparison, so the card hides that line and keeps its fixed detail.
    EXPECT_TRUE(p.tarjetas["nuevos"]->meta->isHidden());
    EXPECT_EQ(p.tarjetas["nuevos"]->detalle->text(), "Primera compra en el histórico");
    // Activity rows: the counts, then the states by code.
    ASSERT_EQ(p.actividad_tab->filas(), 5);
    // Rows 0 to 2 are the counts, so the states start at row 3. The code EN_GESTION is turned into
    // words for display.
    EXPECT_EQ(p.actividad_tab->texto(3, 0), "En Gestion");
    EXPECT_EQ(p.actividad_tab->texto(4, 0), "Pendiente");
    EXPECT_EQ(p.actividad_tab->modelo->index(4, 1).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(p.actividad_tab->modelo->index(4, 0).data(Qt::DisplayRole).toString(), "Pendiente");
    EXPECT_TRUE(p.actividad_resumen->text().endsWith("Pendiente: 3\nnota"));
    // The record sets no assignments of the period: the unknown count reads as a dash, not as
    // zero.
    EXPECT_EQ(p.mini_actividad["asignaciones_periodo"]->text(), "—");
    // Two responsibles: the compact text.
    EXPECT_TRUE(p.equipo_barras->isHidden());
    EXPECT_EQ(p.equipo_compacto->text(), "TAREAS POR RESPONSABLE\n\nEVA   ·   3 tareas\nLEO   ·   1 tarea");
    EXPECT_EQ(p.ventas_vendedor_barras->filas().size(), 6u);
    EXPECT_EQ(p.ventas_vendedor_tab->filas(), 8);
    // A record that explains why there is no forecast gets its own note, distinct from the one
    // shown in RegistroSinCorte when no forecast came at all.
    EXPECT_EQ(p.pronostico_nota->text(), "Sin emisión oficial publicada.");
    EXPECT_EQ(p.escenario_cierre->text(), "$900");
    EXPECT_EQ(p.escenario_graf->text(),
              "Venta del mes: $500 · Meta: $1,000 · Avance: 0.0% · Faltan: $500. Cierre orientativo al ritmo actual: "
              "$900. Lectura.");
    ASSERT_EQ(p.escenario_barras->filas().size(), 3u);
    EXPECT_FALSE(p.escenario_barras->isHidden());
    // However long the text beside them runs, the card is tall enough for
    // its three bars: the sale, the goal and the close.
    EXPECT_EQ(
        ui::resumen::geometria_barras(400, p.escenario_barras->minimumHeight(), {500.0, 1000.0, 900.0}).filas.size(),
        3u);
    EXPECT_EQ(p.escenario_tab->texto(2, 1), "—");
    EXPECT_EQ(p.grafico->datos().size(), 2u);
    // Index 0 is the entry for no filter. A client is shown with its number after the name, which
    // tells apart two of the same name.
    EXPECT_EQ(p.filtros_comerciales["cliente"]->itemText(1), "BETA · 7");

    // A later record with another cut leaves the dates; three responsibles give bars.
    f.e->respuesta = [] {
        auto r = registro_completo();
        r.fecha = "2024-06-30";
        r.equipo->responsables.push_back({"ZOE", 1});
        // The amounts are still in the record; this flag alone must hide the bars and reduce the
        // table to one row.
        r.escenario->disponible = false;
        // An issue of one product and one unit reads in the singular.
        r.pronostico_oficial->mes = "2024-07";
        r.pronostico_oficial->importe = 10.0;
        r.pronostico_oficial->unidades = 1.0;
        r.pronostico_oficial->con_importe = 1;
        r.pronostico_oficial->productos = 1;
        return r;
    };
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
    EXPECT_TRUE(p.pronostico_titular->text().endsWith(" y 1 unidad")) << p.pronostico_titular->text().toStdString();
    EXPECT_TRUE(p.pronostico_nota->text().contains("corresponde a 1 de 1 producto. Fecha"))
        << p.pronostico_nota->text().toStdString();
    // Only the first cut fills the date fields. Had the June cut moved them, a reload would
    // overwrite a range the user had typed.
    EXPECT_EQ(p.hasta->date(), QDate(2024, 3, 31));
    EXPECT_FALSE(p.equipo_barras->isHidden());
    EXPECT_TRUE(p.equipo_compacto->isHidden());
    EXPECT_TRUE(p.escenario_barras->isHidden());
    EXPECT_EQ(p.escenario_tab->filas(), 1);
}

// The month card heads a month in progress "MES ACTUAL" and a closed one as
// the data's month, whatever it met: a closed month is never the current one.
TEST(PantallaResumen, ElMesCerradoNoSeTitulaMesActual) {
    // Against a goal of 1000: 500 in an open month leaves 500 to go, 700 in a closed one fell 300
    // short, and 1200 passed it by 200.
    const struct Caso {
        bool cerrado;
        double venta;
        const char* titulo;
        const char* texto;
    } casos[] = {{false, 500, "MES ACTUAL · MARZO 2024", "Faltan: $500."},
                 {true, 700, "MES DEL CORTE · MARZO 2024", "Quedó $300 por debajo de la meta."},
                 {true, 1200, "MES DEL CORTE · MARZO 2024", "Superó la meta por $200."}};
    std::size_t i = 0;  // the case the next read answers; changed only between reads
    Fuente f;
    f.e->respuesta = [&casos, &i] {
        const Caso& c = casos[i];
        auto r = registro_completo();
        // The shortfall and the excess come from the real goals service, not from numbers written
        // here, so the card's wording is tested on what that service gives for an open and a
        // closed month.
        const auto cumple =
            core::servicios::objetivos_ritmo_v1::cumplimiento(c.venta, 1000.0, false, c.venta, c.cerrado);
        r.escenario->mes = "2024-03";
        r.escenario->venta = c.venta;
        r.escenario->faltante = cumple.faltante;
        r.escenario->excedente = cumple.excedente;
        r.escenario->cumplimiento = cumple;
        return r;
    };
    PantallaResumen p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    // The answer captures casos and i by reference; both are declared before the page. The index
    // moves on only after the wait, when no read is using it.
    for (; i < std::size(casos); ++i) {
        SCOPED_TRACE(casos[i].titulo);
        // The first case is answered by the read the constructor starts, so only the later ones
        // ask for another. Endings add up, hence i + 1.
        if (i > 0) p.cargar();
        ASSERT_TRUE(esperar([&] { return fin.count() == static_cast<int>(i) + 1; }));
        EXPECT_EQ(p.escenario_barras->titulo, QString::fromUtf8(casos[i].titulo));
        // The card names its month.
        EXPECT_TRUE(p.escenario_graf->text().startsWith(QStringLiteral("Marzo 2024 · Venta del mes: ")))
            << p.escenario_graf->text().toStdString();
        EXPECT_TRUE(p.escenario_graf->text().contains(QString::fromUtf8(casos[i].texto)))
            << p.escenario_graf->text().toStdString();
    }
}

// A period without a line of sale (a seller filter that sold nothing in it)
// draws no figure, ratio or comparison from it; the forecast card's units are
// the products' sum, and the company's own estimate is named apart.
TEST(PantallaResumen, PeriodoSinVentasYPronosticoDeProductos) {
    Fuente f;
    f.e->respuesta = [] {
        auto r = registro_completo();
        rs::Kpis k;  // a measure of nothing: 0 everywhere, its profit too
        // The profit is given as a present zero. A dash on its card must then come from the lack
        // of sales, not from a missing value.
        k.utilidad = 0.0;
        r.kpis = k;
        r.tendencia.clear();
        r.pronostico_oficial->mes = "2024-04";
        r.pronostico_oficial->estado = "Mes futuro";
        r.pronostico_oficial->importe = 370723.0;
        // The two totals differ on purpose, 4,106 against 4,759, so a card that mixed them up
        // would fail.
        r.pronostico_oficial->unidades = 4106.0;
        r.pronostico_oficial->unidades_empresa = 4759.0;
        r.pronostico_oficial->con_importe = 109;
        r.pronostico_oficial->productos = 109;
        return r;
    };
    PantallaResumen p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    for (const char* clave : {"ventas", "clientes", "nuevos", "utilidad"}) {
        SCOPED_TRACE(clave);
        EXPECT_EQ(p.tarjetas[clave]->valor->text(), "—");
    }
    EXPECT_EQ(p.tarjetas["ventas"]->meta->text(), "Sin ventas en el periodo");
    EXPECT_EQ(p.tarjetas["utilidad"]->meta->text(), "Sin ventas en el periodo");
    EXPECT_EQ(p.tarjetas["ticket"]->meta->text(), "Sin ventas en el periodo");
    // The record still has the previous period's 1000, so a fall of 100% could be worked out; the
    // line must leave it out.
    EXPECT_FALSE(p.lectura_ventas->text().contains(QStringLiteral("vs periodo anterior")));
    EXPECT_EQ(p.pronostico_titular->text(), "Para 2024-04, DORVA estimó ventas por $370,723 y 4,106 unidades");
    EXPECT_TRUE(p.pronostico_nota->text().endsWith(
        QStringLiteral("Total empresa (estimación propia, no suma de productos): 4,759 unidades.")))
        << p.pronostico_nota->text().toStdString();
    const int filas = p.pronostico_tab->filas();
    // Stops here if the table has another length, since rows 4 and 6 are read by position below.
    ASSERT_EQ(filas, 8);
    EXPECT_EQ(p.pronostico_tab->texto(4, 1), "4,106 unidades");
    EXPECT_EQ(p.pronostico_tab->texto(6, 1), "4,759 unidades");
}

TEST(PantallaResumen, CatalogoQuePierdeLaSeleccionLeeOtraVez) {
    Fuente f;
    f.e->respuesta = registro_completo;
    PantallaResumen p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    QComboBox* vendedor = p.filtros_comerciales["vendedor"];
    // The order is no filter, ANA, LUIS. Choosing one starts a read without calling cargar().
    vendedor->setCurrentIndex(2);  // LUIS: one read
    ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
    EXPECT_EQ(f.e->lecturas[1].second.vendedor, "LUIS");

    // Same catalogue data with another client name: the combo stays as it was.
    f.e->respuesta = [] {
        auto r = registro_completo();
        // Only the name changes; the number stays 7. The catalogue counts as the same, so the
        // combo is not refilled and keeps the old name.
        r.opciones->clientes[0].nombre = "BETA NUEVO";
        return r;
    };
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 3; }));
    EXPECT_EQ(p.filtros_comerciales["cliente"]->itemText(1), "BETA · 7");
    // Exactly three: an unchanged catalogue must not cause a read of its own.
    ASSERT_EQ(f.n(), 3u);

    // LUIS is gone: the combo falls back to all sellers and one more read follows.
    f.e->respuesta = [] {
        auto r = registro_completo();
        // The fourth read is still asked for LUIS, and its answer drops him. Its figures belong to
        // a filter the page can no longer show, so a fifth read without a seller follows.
        r.opciones->vendedores = {"ANA"};
        return r;
    };
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 5; }));
    EXPECT_EQ(vendedor->currentIndex(), 0);
    ASSERT_EQ(f.n(), 5u);
    EXPECT_TRUE(f.e->lecturas[4].second.vendedor.empty());
}

}  // namespace

// A read refused (the store found damaged, say) shows no figure of its own
// beside its error: the cards and the views hide until a read answers.
TEST(PantallaResumen, UnaLecturaRechazadaNoDejaCifrasAnteriores) {
    // This test stands after the unnamed namespace closes; its names remain visible to the rest of
    // the file.
    Fuente f;
    f.e->respuesta = registro_completo;
    PantallaResumen p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.lector(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    // Counts the block of views as one and adds the cards not hidden: 7 is that block and six
    // cards.
    const auto cifras_visibles = [&] {
        int visibles = p.vistas->isHidden() ? 0 : 1;
        for (auto* t : p.tarjetas) visibles += t->isHidden() ? 0 : 1;
        return visibles;
    };
    EXPECT_EQ(cifras_visibles(), 7);
    f.e->respuesta = []() -> rs::ResumenComercial {
        // The raw SQLite text must reach the user as a message that the database is damaged.
        throw pf::ErrorEjecucion("SQLite integrity_check: *** in database main ***");
    };
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
    EXPECT_TRUE(p.informacion->text().startsWith(QStringLiteral("No se pudo leer el resumen: Base de datos dañada")))
        << p.informacion->text().toStdString();
    EXPECT_EQ(cifras_visibles(), 0);
    // Hiding is not final: the next good answer brings back the same seven.
    f.e->respuesta = registro_completo;
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 3; }));
    EXPECT_EQ(cifras_visibles(), 7);
}
