/*
 * Checks the forecast dashboard from the inside out: text formatters and chart geometry as plain
 * functions, then the state of single widgets, the choice of rows for the charts, and last the
 * whole page. The page is fed in two ways: _loaded applies a model directly, while cargar reads
 * one through a service on another thread. ServicioRetenido holds that read back until soltar, so
 * a test can look at the page while the read is still running. Dialogs are replaced through
 * fijar_dialogos, which lets the tests record them and go on. Expected texts and pixels are exact,
 * so a change of wording, rounding or margin shows up here.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/plataforma/errores.hpp"
#include "ui/pronostico/controlador_falso.hpp"
#include "ui/pronostico/pronostico_decision.hpp"
#include "ui/resultados/celdas_prueba.hpp"

namespace {

using namespace ui::pronostico::pronostico_decision_v1;
using core::plataforma::Valor;

// The fields are filled by position, and the two that are not parameters stay empty. A reordering
// of FilaHistoria would change what the history test feeds in without a compile error between the
// optional fields.
md::FilaHistoria mes(const std::string& m, std::optional<double> real, std::optional<double> fc = std::nullopt) {
    return md::FilaHistoria{m, real, std::nullopt, fc, std::nullopt};
}

md::FilaProducto prod(const std::string& nombre, double fc, double dif = 0.0) {
    md::FilaProducto f;
    f.producto = nombre;
    f.pronostico_unidades = fc;
    f.diferencia_unidades = dif;
    return f;
}

// A service that waits for the test's go before it answers, and counts the
// calls made on the interface thread.
struct ServicioRetenido {
    // Guards libre. The counters are atomic because they are raised before the lock is taken.
    // respuesta is assigned by the tests without the lock, so assign it only while no read is
    // running.
    std::mutex m;
    std::condition_variable cv;
    bool libre = false;
    std::atomic<int> llamadas{0};
    std::atomic<int> en_interfaz{0};
    std::function<ModeloPronosticoDecision()> respuesta = [] { return ModeloPronosticoDecision{}; };
    // The returned function keeps a pointer to this object, so the object must outlive the page
    // that calls it; the tests declare it before the page for that reason. A call is counted
    // before it waits, so a held read is already included in llamadas.
    PantallaPronosticoDecision::Servicio servicio() {
        return [this](std::int64_t) {
            ++llamadas;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++en_interfaz;
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [this] { return libre; });
            return respuesta();
        };
    }
    // libre is never set back, so after the first release later reads answer at once.
    void soltar() {
        {
            // The flag changes under the mutex so that a reader between testing libre and going to
            // sleep cannot miss the notification.
            std::lock_guard<std::mutex> l(m);
            libre = true;
        }
        cv.notify_all();
    }
};

// The figures are chosen to be told apart on screen: 650 of 1300 gives the progress of 0.5, and
// the five products add up to 1150, not 1300, so a remainder taken from the forecast differs from
// one taken from the listed rows.
ModeloPronosticoDecision modelo_marzo() {
    ModeloPronosticoDecision m;
    m.target_month = "2026-03";
    m.target_label = "Marzo 2026";
    m.previous_month = "2026-02";
    m.data_cutoff = "2026-03-14";
    m.forecast_units = 1300;
    m.target_actual_units = 650;
    m.progress_vs_forecast = 0.5;
    m.has_target_actuals = true;
    m.story = "Lectura del mes.";
    m.products.filas = {prod("A", 500), prod("B", 300), prod("C", 200), prod("D", 100), prod("E", 50)};
    m.products.top_productos = m.products.filas;
    m.products.productos = 5;
    m.products.subtotal_unidades = 1300;
    m.products.top10_participacion = 0.634;
    m.clients.clientes = 1234;
    m.clients.relaciones = 7;
    md::FilaVentana v;
    v.cliente = std::string("Cliente & Cía");
    v.fecha_proxima_compra = std::string("2026-07-15 00:00:00");
    v.ciclo_habitual = std::int64_t{1234};
    v.importe_referencia = 0.0;
    v.familia = std::string("RECUPERAR");
    // One client row with most fields set and one with none, so the detail table has to cope with
    // both.
    m.clients.filas = {v, md::FilaVentana{}};
    m.client_dashboard.valor_referencia = 1234;
    return m;
}

}  // namespace

TEST(FormatosTablero, NumerosDineroPorcentajesMesesYRecortes) {
    // Halves go to the even digit: 1234.5 becomes 1,234 while 1235.5 becomes 1,236. A missing
    // value gives a dash but zero gives 0, and a small negative keeps its sign after rounding, as
    // -0.
    const std::vector<std::tuple<std::optional<double>, int, std::string>> nums = {
        {std::nullopt, 2, "—"},    {0.0, 0, "0"},          {1234.5, 0, "1,234"},
        {1235.5, 0, "1,236"},      {1234.5, 1, "1,234.5"}, {1234567.891, 2, "1,234,567.89"},
        {-9876.54, 1, "-9,876.5"}, {-0.4, 0, "-0"}};
    for (const auto& [v, d, e] : nums) EXPECT_EQ(_num(v, d), e) << e;
    // Text is accepted when it reads as a number, with surrounding spaces ignored; other text
    // raises an error instead of turning into a dash.
    EXPECT_EQ(_num(std::string(" 42 "), 2), "42.00");
    EXPECT_THROW(_num(std::string("abc")), core::plataforma::ErrorValor);

    // The unit is picked from the size before rounding, and the rounded figure does not move it
    // up: 999.5 stays in plain dollars as $1,000, and 999950 stays in thousands as $1,000.0 mil.
    // The sign is ignored when picking the unit and is written before the dollar sign.
    const std::vector<std::pair<std::optional<double>, std::string>> dinero = {
        {std::nullopt, "—"},      {0.0, "$0"},
        {999.0, "$999"},          {999.5, "$1,000"},
        {1000.0, "$1.0 mil"},     {12345.0, "$12.3 mil"},
        {999949.0, "$999.9 mil"}, {999950.0, "$1,000.0 mil"},
        {1000000.0, "$1.00 M"},   {1234567.0, "$1.23 M"},
        {2.5e9, "$2,500.00 M"},   {-2500.0, "-$2.5 mil"},
        {-1500000.0, "-$1.50 M"}, {-999.0, "-$999"}};
    for (const auto& [v, e] : dinero) EXPECT_EQ(_money(v), e) << e;
    EXPECT_EQ(_money(std::string("1500")), "$1.5 mil");

    EXPECT_EQ(_pct(std::nullopt), "—");
    // The sign option adds a plus to positive values only, so zero stays bare.
    EXPECT_EQ(_pct(0.0, true), "0%");
    EXPECT_EQ(_pct(0.5), "50%");
    EXPECT_EQ(_pct(0.5, true), "+50%");
    EXPECT_EQ(_pct(-0.07, true), "-7%");
    EXPECT_EQ(_pct(1.234), "123%");
    // 12.5 and 37.5 are both ties and go to the even neighbour, 12 and 38.
    EXPECT_EQ(_pct(0.125), "12%");
    EXPECT_EQ(_pct(0.375), "38%");
    EXPECT_EQ(_pct(-0.004), "-0%");
    EXPECT_EQ(_pct(std::string("0.25")), "25%");
    EXPECT_THROW(_pct(std::string("")), core::plataforma::ErrorValor);

    // A month may have one digit, and a day after a two-digit month is dropped. Text that does not
    // fit, such as month 00, a slash, or a day after a one-digit month, comes back unchanged. The
    // year is handled as a number, so 0024 shows as 24 even in the long form.
    const std::vector<std::tuple<std::optional<std::string>, std::string, std::string>> meses = {
        {std::nullopt, "—", "—"},
        {"", "—", "—"},
        {"2024-12", "Dic 24", "Diciembre 2024"},
        {"2024-01-31", "Ene 24", "Enero 2024"},
        {"2025-3", "Mar 25", "Marzo 2025"},
        {"2024-00", "2024-00", "2024-00"},
        {"2024-3-15", "2024-3-15", "2024-3-15"},
        {"2025/03", "2025/03", "2025/03"},
        {"0024-03", "Mar 24", "Marzo 24"}};
    for (const auto& [ym, corto, largo] : meses) {
        EXPECT_EQ(_short_month(ym), corto);
        EXPECT_EQ(_month_full_from_ym(ym), largo);
    }

    const std::string treinta(30, 'x');
    EXPECT_EQ(_elide(treinta), treinta);
    // The ellipsis counts towards the default limit of 30: 31 characters become 29 plus the mark.
    EXPECT_EQ(_elide(treinta + "y"), std::string(29, 'x') + "…");
    // At least one character is kept, so a limit of 1 gives two characters.
    EXPECT_EQ(_elide(std::string("Producto"), 1), "P…");
    EXPECT_EQ(_elide(std::string("")), "—");
    EXPECT_EQ(_elide(std::string("ÑéÑéÑ"), 4), "ÑéÑ…");  // code points, not bytes

    EXPECT_EQ(_safe_num(Valor(std::string("12.5"))), 12.5);
    // Unlike _num and _pct, this reader does not throw on unusable text: it returns the given
    // default, or nothing when there is none. Values that parse but are not finite count as
    // unusable too.
    EXPECT_EQ(_safe_num(Valor(std::string("")), 0.0), 0.0);
    EXPECT_EQ(_safe_num(Valor(std::string("nan")), -1.0), -1.0);
    EXPECT_EQ(_safe_num(Valor(std::string("inf"))), std::nullopt);
    EXPECT_EQ(_safe_num(Valor(std::int64_t{-2})), -2.0);
}

TEST(GraficosTablero, GeometriaDeLasPartes) {
    // Forecast against real: 800 x 315, three months, the largest a forecast of 1000.
    const std::vector<FilaMes> tres = {
        {"2025-01", std::nullopt, 500.0}, {"2025-02", 20.0, 1000.0}, {"2025-03", -5.0, std::nullopt}};
    const auto h = geometria_historia(800, 315, tres);
    ASSERT_TRUE(h.dibuja);
    EXPECT_EQ(h.pb, 256);
    EXPECT_EQ(h.pr, 781);
    // The scale leaves one label's room above the tallest bar.
    EXPECT_EQ(h.lineas, (std::vector<double>{256, 203, 150, 97, 44}));
    EXPECT_EQ(h.valores_escala, (std::vector<std::string>{"0", "250", "500", "750", "1,000"}));
    // Three slots of 240 start at 62 and fill 720 pixels, which ends at the inclusive right edge
    // of 781.
    EXPECT_EQ(h.slot, 240);
    EXPECT_EQ(h.bw, 24);
    // 500 of 1000 takes half of the 212 pixels, so the bar is 106 high and starts at 150. Its
    // label is centred on x = 169 like the bar, and ends at 148, two pixels above it.
    EXPECT_EQ(h.barras[0].barra, QRectF(157, 150, 24, 106));
    EXPECT_EQ(h.barras[0].etiqueta, QRectF(147, 132, 44, 16));
    // Every value label sits above its bar and inside the plot, the tallest's too.
    for (const auto& b : h.barras) {
        EXPECT_LE(b.etiqueta.bottom(), b.barra.top()) << b.valor;
        EXPECT_GE(b.etiqueta.top(), h.plot.top()) << b.valor;
    }
    // A missing value creates no bar, and the forecast comes before the real value within a month.
    // Index 1 is therefore the second month's forecast, not the first month's real sales.
    EXPECT_EQ(h.barras[1].valor, 1000.0);
    EXPECT_EQ(h.barras[1].etiqueta.top(), h.plot.top());
    EXPECT_EQ(h.meses[0], QRectF(62, 264, 240, 18));
    EXPECT_EQ(h.barras.back().barra.height(), 0);  // -5: no height, scale unchanged
    std::vector<FilaMes> doce(12, FilaMes{"2025-01", 1.0, 1.0}), dieciocho(18, FilaMes{"2025-01", 1.0, 1.0}),
        diez(10, FilaMes{"2025-01", 1.0, 1.0});
    const auto g12 = geometria_historia(800, 315, doce), g18 = geometria_historia(800, 315, dieciocho),
               g10 = geometria_historia(500, 315, diez);
    // A bar takes 0.28 of its slot: 60 gives 16.8 and 40 gives 11.2. The 240 slot above would give
    // 67.2, but its bar is held at 24.
    EXPECT_DOUBLE_EQ(g12.bw, 16.8);
    EXPECT_TRUE(g12.show_all_labels);
    EXPECT_DOUBLE_EQ(g18.bw, 11.2);
    EXPECT_FALSE(g18.show_all_labels);
    EXPECT_EQ(g10.slot, 42);
    EXPECT_TRUE(g10.show_all_labels);
    // 100 pixels is still too narrow to draw; 101 is the first width that works.
    EXPECT_FALSE(geometria_historia(100, 315, tres).dibuja);
    EXPECT_TRUE(geometria_historia(101, 315, tres).dibuja);
    // The scale maximum does not drop below 1, so tiny values do not fill the chart.
    EXPECT_EQ(geometria_historia(800, 315, {{"2025-01", 0.4, std::nullopt}}).vmax, 1.0);

    // Donut: 400 x 270 with 50, 30, 20.
    const auto d = geometria_dona(400, 270, {{"a", 50.0}, {"b", 30.0}, {"Resto", 20.0}});
    EXPECT_EQ(d.size, 208);
    // The ring is centred vertically, (270 - 208) / 2 = 31, and the hole is half its size around
    // the same centre.
    EXPECT_EQ(d.rect, QRectF(18, 31, 208, 208));
    EXPECT_EQ(d.inner, QRectF(70, 83, 104, 104));
    ASSERT_EQ(d.porciones.size(), 3u);
    // Angles are in Qt's sixteenths of a degree: 1440 is twelve o'clock and a negative arc runs
    // clockwise. Half of the 5760 in a circle is -2880, so the next slice starts at 1440 - 2880 =
    // -1440, and the 30% slice spans -1728.
    EXPECT_EQ(std::make_pair(d.porciones[0].inicio, d.porciones[0].arco), std::make_pair(1440, -2880));
    EXPECT_EQ(std::make_pair(d.porciones[1].inicio, d.porciones[1].arco), std::make_pair(-1440, -1728));
    EXPECT_EQ(std::make_pair(d.porciones[2].inicio, d.porciones[2].arco), std::make_pair(-3168, -1152));
    EXPECT_EQ(d.porciones[0].muestra, QRectF(244, 43, 11, 11));
    EXPECT_EQ(d.porciones[0].texto, QRectF(262, 40, 134, 18));
    EXPECT_EQ(d.porciones[2].leyenda, "Resto  20%");
    // Negative and missing values give no slice, and with none left the chart counts as empty.
    EXPECT_TRUE(geometria_dona(400, 270, {{"a", -1.0}, {"b", std::nullopt}}).vacia);

    // Comparison bars and horizontal bars at the screen's fixed widths.
    const auto c400 = geometria_comparacion(400, 315, std::vector<FilaComparacion>(8, {"p", 0.0, 0.0}));
    EXPECT_EQ(c400.left, 180);
    // At both widths 118 pixels remain to the right of the longest bar: 400 - 180 - 102 and 1000 -
    // 275 - 607.
    EXPECT_EQ(c400.aw, 102);
    // The rows share 263 pixels of height: eight get 32.875 each and two get 131.5. A bar is 0.27
    // of its row, hence 35.505.
    EXPECT_DOUBLE_EQ(c400.rh, 32.875);
    EXPECT_EQ(c400.filas[0].frr.width(), 2);  // zero values still show 2 px
    const auto c1000 = geometria_comparacion(1000, 315, {{"p", 10.0, 5.0}, {"q", 1.0, 0.0}});
    EXPECT_EQ(c1000.left, 275);
    EXPECT_EQ(c1000.aw, 607);
    EXPECT_DOUBLE_EQ(c1000.rh, 131.5);
    EXPECT_DOUBLE_EQ(c1000.filas[0].frr.height(), 35.505);
    EXPECT_DOUBLE_EQ(c1000.filas[0].frr.width(), 607);
    const auto hb = geometria_horizontal(600, 230, {{"a", 10.0}, {"b", 5.0}});
    EXPECT_EQ(hb.left, 204);
    EXPECT_EQ(hb.filas[0].etiqueta, QRectF(5, 16, 192, 30));
    EXPECT_EQ(hb.filas[0].barra.right(), 522);
    EXPECT_EQ(hb.filas[0].texto.left(), 529);
    // The name column is 0.34 of the width at 600, but that share would give 102 here and 306 at
    // 900; the expected 150 and 245 show that it is limited at both ends.
    EXPECT_EQ(geometria_horizontal(300, 230, {{"a", 1.0}}).left, 150);
    EXPECT_EQ(geometria_horizontal(900, 230, {{"a", 1.0}}).left, 245);
    const auto s = geometria_signos(500, 270, {{"sube", 100.0}, {"baja", -50.0}});
    EXPECT_EQ(s.mid, 310);
    EXPECT_EQ(s.usable, 132);
    // Half of the largest absolute value takes half of the 132 usable pixels, drawn to the left of
    // the centre line, with a 55 pixel value text before it.
    EXPECT_EQ(s.filas[1].barra.left(), 310 - 66);
    EXPECT_EQ(s.filas[1].texto.left(), 310 - 66 - 55);
    // The names end before the largest fall's value, which sits left of its bar.
    for (const auto& f : s.filas) EXPECT_LE(f.etiqueta.right(), s.filas[1].texto.left() - 4);
    // The case above does not press on the names: the limit is 185 and a name normally ends at
    // 136. Here the fall is the largest value, so its text moves further left and the names have
    // to give way.
    const auto caida = geometria_signos(500, 270, {{"sube", 10.0}, {"baja", -100.0}});
    for (const auto& f : caida.filas) EXPECT_LE(f.etiqueta.right(), caida.filas[1].texto.left() - 4);
    // With no falls the names keep their width.
    EXPECT_EQ(geometria_signos(500, 270, {{"sube", 100.0}}).filas[0].etiqueta, QRectF(4, 8, 132, 246));

    EXPECT_EQ(GaugeChart::texto_comparacion(980.0, 1200.0), "980 reales / 1,200 pronosticadas");
    EXPECT_EQ(GaugeChart::texto_comparacion(std::nullopt, 1234.4), "Sin venta real cargada / 1,234 pronosticadas");
    EXPECT_EQ(GaugeChart::texto_comparacion(900.0, std::nullopt), "Sin comparación disponible");
}

TEST(GraficosTablero, EstadoDeLosWidgets) {
    MetricCard card("Peso del Top 10");
    EXPECT_EQ(card.title->text(), "PESO DEL TOP 10");
    EXPECT_EQ(card.value->text(), "—");
    EXPECT_TRUE(card.note->wordWrap());
    HorizontalBars hb;
    EXPECT_EQ(hb.minimumHeight(), 260);
    hb.set_rows(std::vector<FilaValor>(7, {"a", 1.0}));
    // The minimum height follows the number of rows in both directions; an empty list brings it
    // below the initial 260.
    EXPECT_EQ(hb.minimumHeight(), 282);
    hb.set_rows({});
    EXPECT_EQ(hb.minimumHeight(), 230);
    SignedBars sb;
    sb.set_rows(std::vector<FilaValor>(12, {"a", 1.0}));
    // Rows beyond what the chart can show are cut when they are set, so painting never meets them.
    EXPECT_EQ(sb.rows.size(), 8u);
    DonutChart dn;
    dn.set_data(std::vector<FilaValor>(7, {"a", 1.0}));
    EXPECT_EQ(dn.rows.size(), 5u);
    CompareProductBars cb;
    cb.set_context({}, {});
    EXPECT_EQ(cb.forecast_label, "Pronóstico");
    EXPECT_EQ(cb.real_label, "Último mes");
    GaugeChart g;
    // Fills in the optional parts first, so that the shorter call after it shows that they are
    // cleared and not carried over.
    g.set_value(0.5, "X", QString("nota"), 1.0, 2.0);
    g.set_value(0.7);
    EXPECT_TRUE(g.label.isEmpty());
    EXPECT_FALSE(g.note || g.actual || g.forecast);
}

TEST(TableroPronostico, VentanaDelHistorialDonaYCambios) {
    ModeloPronosticoDecision m;
    for (int i = 1; i <= 12; ++i) {
        const std::string k = "2025-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        // The forecasts are zero rather than missing, to show that a zero still counts as having a
        // forecast.
        m.history.push_back(mes(k, 10.0, i == 3 || i == 5 ? std::optional<double>(0.0) : std::nullopt));
    }
    m.previous_month = "2025-11";
    auto meses = [](const std::vector<md::FilaHistoria>& v) {
        std::vector<std::string> r;
        for (const auto& f : v) r.push_back(f.mes);
        return r;
    };
    // The window is the last six months, July to December, plus older months that have a forecast,
    // here March and May. The previous month, November, is already inside and is not repeated.
    EXPECT_EQ(meses(_history_rows_for_period(&m, 6)),
              (std::vector<std::string>{"2025-03", "2025-05", "2025-07", "2025-08", "2025-09", "2025-10", "2025-11",
                                        "2025-12"}));
    EXPECT_EQ(_history_rows_for_period(&m, 999).size(), 12u);
    EXPECT_EQ(_history_rows_for_period(&m, 6).size(), 8u);  // filtering never shortens the model
    for (auto& f : m.history) f.pronostico_unidades.reset();
    m.previous_month = "2025-04";
    // With no forecasts left, the previous month alone is added to the six.
    EXPECT_EQ(meses(_history_rows_for_period(&m, 6)),
              (std::vector<std::string>{"2025-04", "2025-07", "2025-08", "2025-09", "2025-10", "2025-11", "2025-12"}));
    // A previous month that is not in the history adds nothing.
    m.previous_month = "2024-01";
    EXPECT_EQ(_history_rows_for_period(&m, 6).size(), 6u);
    EXPECT_TRUE(_history_rows_for_period(nullptr, 6).empty());

    md::TableroProductos p;
    p.top_productos = {prod("A", 500), prod(std::string(25, 'x'), 300), prod("C", 200), prod("D", 100), prod("E", 50)};
    auto dona = filas_dona_panorama(p, 1300.0);
    ASSERT_EQ(dona.size(), 5u);
    // Names are cut to 24 characters here, ellipsis included, not to the default 30.
    EXPECT_EQ(dona[1].label, std::string(23, 'x') + "…");
    EXPECT_EQ(dona[4].label, "Resto");
    // The first four products take 1100 of the 1300, so Resto is 200; the fifth product is not
    // shown by itself.
    EXPECT_EQ(dona[4].valor, 200.0);
    // With a total of 900 the remainder would be -200; it is held at zero but the slice stays.
    // With a zero or missing total there is no Resto at all.
    EXPECT_EQ(filas_dona_panorama(p, 900.0)[4].valor, 0.0);
    EXPECT_EQ(filas_dona_panorama(p, 0.0).size(), 4u);
    EXPECT_EQ(filas_dona_panorama(p, std::nullopt).size(), 4u);

    md::TableroProductos c;
    // Most rows differ by 5 in alternating directions, as a level background against which the
    // three edited rows stand out.
    for (int i = 0; i < 45; ++i)
        c.filas.push_back(prod("p" + std::to_string(i), 100 - i, i < 3 ? 0.0 : (i % 2 ? 5.0 : -5.0)));
    c.filas[41].diferencia_unidades = 999;  // beyond the 40th: never a candidate
    c.filas[20].diferencia_unidades = -30;
    c.filas[12].diferencia_unidades = 30;
    c.top_productos.assign(c.filas.begin(), c.filas.begin() + 10);
    // Ranking is by absolute difference, so +30 and -30 tie. p3 follows because it is the first
    // row with a difference of 5; p0 to p2 have none.
    const auto cambios = mayores_cambios(c);
    ASSERT_EQ(cambios.size(), 8u);
    EXPECT_EQ(cambios[0].label, "p12");  // a rise and a fall tie: the earlier candidate first
    EXPECT_EQ(cambios[1].label, "p20");
    EXPECT_EQ(cambios[2].label, "p3");
    for (const auto& f : cambios) EXPECT_NE(f.label, "p41");
}

TEST(TableroPronostico, CeldasDelDetalleDeClientes) {
    const auto m = modelo_marzo();
    // The time is cut from the date, and an amount of zero shows as $0 while a missing one shows
    // as a dash.
    EXPECT_EQ(celdas_ventana(m.clients.filas[0]),
              (std::vector<std::string>{"Cliente & Cía", "—", "2026-07-15", "—", "1,234 días", "$0", "Recuperar"}));
    // A missing purchase date is worded as the whole month rather than shown as a dash.
    EXPECT_EQ(celdas_ventana(m.clients.filas[1]),
              (std::vector<std::string>{"—", "—", "Durante el mes", "—", "—", "—", "—"}));
    md::FilaVentana v;
    // Detector and family are both set to show that the detector wins the last column; the family
    // serves only when there is no detector.
    v.ciclo_habitual = 0.0;
    v.detector = std::string("CICLO");
    v.familia = std::string("RECUPERAR");
    EXPECT_EQ(celdas_ventana(v)[4], "0 días");
    EXPECT_EQ(celdas_ventana(v)[6], "Ciclo");
    // The engines' codes read as words.
    v.detector = std::string("PROXIMA COMPRA CLIENTE + RECOMPRA SKU");
    EXPECT_EQ(celdas_ventana(v)[6], "Próxima compra · Cliente + recompra de producto");
}

TEST(TableroPronostico, AplicarModeloVacioYCompleto) {
    PantallaPronosticoDecision p(nullptr, 1, nullptr, [](std::int64_t) { return ModeloPronosticoDecision{}; });
    p._loaded(ModeloPronosticoDecision{});
    EXPECT_EQ(p.subtitle->text(), "Pronóstico para —. Ventas cargadas hasta —.");
    EXPECT_EQ(p.p_fc->value->text(), "—");
    EXPECT_EQ(p.p_real->value->text(), "—");
    EXPECT_EQ(p.p_progress->value->text(), "—");
    // The client count shows zero where the other cards show a dash.
    EXPECT_EQ(p.p_clients->value->text(), "0");
    EXPECT_EQ(p.p_fc->title->text(), "PRONÓSTICO —");
    EXPECT_TRUE(p.pan_hist_panel->_subtitle_label->text().startsWith("— todavía no tiene venta real cargada."));
    EXPECT_TRUE(p.p_mix->rows.empty());
    EXPECT_EQ(p.p_mix->center, "—");
    EXPECT_FALSE(p.p_gauge->value.has_value());
    EXPECT_EQ(p.prod_topshare->value->text(), "—");
    EXPECT_EQ(p.cl_value->value->text(), "—");
    EXPECT_EQ(p.cl_signal_panel->_subtitle_label->text(),
              "De las 0 relaciones detectadas para —, muestra qué tipo de señal comercial las origina.");

    p._loaded(modelo_marzo());
    EXPECT_EQ(p.subtitle->text(), "Pronóstico para Marzo 2026. Ventas cargadas hasta 2026-03-14.");
    EXPECT_EQ(p.hero_text->text(), "Lectura del mes.");
    EXPECT_EQ(p.p_fc->title->text(), "PRONÓSTICO MARZO 2026");
    EXPECT_EQ(p.p_fc->value->text(), "1,300 uds.");
    EXPECT_EQ(p.p_real->value->text(), "650 uds.");
    EXPECT_EQ(p.p_progress->value->text(), "50%");
    EXPECT_EQ(p.p_clients->title->text(), "CLIENTES EN VENTANA · MARZO 2026");
    EXPECT_EQ(p.p_clients->value->text(), "1234");
    ASSERT_EQ(p.p_mix->rows.size(), 5u);
    // The remainder is measured against the forecast of 1300, not against the 1150 of the listed
    // products, which would leave 50.
    EXPECT_EQ(p.p_mix->rows[4].valor, 200.0);
    EXPECT_EQ(p.p_top->rows.size(), 5u);
    EXPECT_EQ(p.p_gauge->value, 0.5);
    EXPECT_EQ(p.p_gauge->actual, 650.0);
    EXPECT_EQ(p.prod_topshare->value->text(), "63%");
    EXPECT_TRUE(p.prod_story->text().contains("El Top 10 concentra 63% del volumen"));
    EXPECT_EQ(p.prod_compare_panel->_title_label->text(), "TOP PRODUCTOS · MARZO 2026 VS FEBRERO 2026");
    EXPECT_EQ(p.cl_value->value->text(), "$1.2 mil");
    EXPECT_EQ(p.cl_count->value->text(), "1234");
    EXPECT_EQ(p.cl_donut->center, "7");

    // Without actuals in the target month the card, the history text and the gauge change.
    auto sin_ventas = modelo_marzo();
    // Only the flag changes; the model still carries 650 units and a progress of 0.5. The empty
    // gauge below therefore shows that the flag decides, and that values from the previous model
    // do not linger.
    sin_ventas.has_target_actuals = false;
    p._loaded(sin_ventas);
    EXPECT_EQ(p.p_real->note->text(), "Aún no hay ventas cargadas de Marzo 2026");
    EXPECT_TRUE(p.pan_hist_panel->_subtitle_label->text().contains("La comparación llega hasta Febrero 2026,"));
    EXPECT_FALSE(p.p_gauge->value || p.p_gauge->actual);
    EXPECT_EQ(p.p_gauge->forecast, 1300.0);
}

namespace {

// A page whose application fails half-way, as a model that breaks the
// screen's expectations would.
class PaginaQueFalla : public PantallaPronosticoDecision {
public:
    using PantallaPronosticoDecision::PantallaPronosticoDecision;
    // Switched on by the test after a good load, so the failure meets a page that already shows
    // data.
    bool fallar = false;

protected:
    void _aplicar(const ModeloPronosticoDecision& m) override {
        if (!fallar) return PantallaPronosticoDecision::_aplicar(m);
        // Changes one label before throwing, so the page is really left half applied and the error
        // cannot be mistaken for a failed read.
        subtitle->setText("a medias");
        throw core::plataforma::ErrorValor("dato ilegible");
    }
};

}  // namespace

TEST(TableroPronostico, LectorUnaCargaFalloYModeloIlegible) {
    ServicioRetenido s;
    PaginaQueFalla p(nullptr, 1, nullptr, s.servicio());
    QStringList avisos;
    // Records the notices instead of opening a box, which would wait for a user.
    p.fijar_dialogos([&](QWidget*, const QString& t, const QString& m) { avisos << t + "|" + m; }, {});
    QSignalSpy fin(&p, &PantallaPronosticoDecision::lectura_terminada);
    s.respuesta = modelo_marzo;
    // The service is still held, so the first read is sure to be running when the second call
    // comes.
    p.cargar();
    p.cargar();  // a read runs: no second reader
    EXPECT_TRUE(p.lector_activo());
    EXPECT_FALSE(p.refresh->isEnabled());
    s.soltar();
    // Waiting runs the event loop, which lets the page finish the read on the interface thread.
    ASSERT_TRUE(fin.wait(10000));
    EXPECT_EQ(s.llamadas.load(), 1);
    EXPECT_TRUE(p.refresh->isEnabled());
    EXPECT_FALSE(p.lector_activo());
    EXPECT_EQ(p.p_fc->value->text(), "1,300 uds.");

    // A failed read keeps what the page showed.
    s.respuesta = []() -> ModeloPronosticoDecision { throw core::plataforma::ErrorValor(""); };
    p.cargar();
    // The service now answers at once, so the total count is tested rather than the next signal; a
    // signal that has already arrived is not missed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fin.count() == 2; }, 10000));
    EXPECT_EQ(avisos, QStringList{"Pronóstico|Dato no válido: "});
    EXPECT_EQ(p.hero_text->text(), "No se pudo actualizar el pronóstico visual.");
    EXPECT_EQ(p.p_fc->value->text(), "1,300 uds.");
    EXPECT_EQ(p.subtitle->text(), "Pronóstico para Marzo 2026. Ventas cargadas hasta 2026-03-14.");

    // A model that cannot be applied is reported the same way, and ACTUALIZAR works.
    s.respuesta = modelo_marzo;
    p.fallar = true;
    p.cargar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fin.count() == 3; }, 10000));
    ASSERT_EQ(avisos.size(), 2);
    EXPECT_EQ(avisos[1], "Pronóstico|Dato no válido: dato ilegible");
    EXPECT_EQ(p.hero_text->text(), "No se pudo actualizar el pronóstico visual.");
    EXPECT_TRUE(p.refresh->isEnabled());
    // Covers the three reads together: none of them called the service on the interface thread.
    EXPECT_EQ(s.en_interfaz.load(), 0);
}

TEST(TableroPronostico, DialogosYRecargaTrasRegistrarPronostico) {
    ServicioRetenido s;
    // Declared before the page, which holds a pointer to it, so it is destroyed after the page.
    pruebas::pronostico::ControladorGrabador c;
    PantallaPronosticoDecision p(&c, 1, nullptr, s.servicio());
    QSignalSpy fin(&p, &PantallaPronosticoDecision::lectura_terminada);
    QStringList vistos;
    int dialogos = 0;
    // Stands in for running the dialog: it notes what a user would see and closes it at once.
    // isVisibleTo asks whether a button would show if the dialog did, so it works although the
    // dialog is never shown.
    p.fijar_dialogos({}, [&](QDialog* d) {
        ++dialogos;
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->isVisibleTo(d)) vistos << b->text();
        if (auto* t = d->findChild<QTableView*>()) vistos << QString::number(prueba::filas(t)) + " filas";
        d->reject();  // Escape or the window's close button
    });
    // The service is held, so the reload started by closing the dialog is still running in the
    // checks that follow.
    p._open_product_detail();
    EXPECT_EQ(dialogos, 1);
    EXPECT_FALSE(vistos.contains("CONSULTAR PRECISIÓN →"));
    for (const char* b : {"ACTUALIZAR", "CONFIRMAR MES COMPLETO", "CALCULAR PRONÓSTICO", "CERRAR DETALLE"})
        EXPECT_TRUE(vistos.contains(b)) << b;
    EXPECT_EQ(c.cuenta("state"), 1);                  // the embedded screen asked for the state
    EXPECT_TRUE(p.lector_activo());                   // closing reloads the page
    // No events are processed between the close and this check, so a deferred deletion would still
    // leave the dialog among the children.
    EXPECT_EQ(p.findChildren<QDialog*>().size(), 0);  // released at once
    // A state answer after the close reaches no closed screen.
    c.entregar_estado({});

    // The product dialog closed while an issue still runs: its end reloads the page
    // after the running read.
    emit c.listo("issue", nullptr);
    s.soltar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fin.count() == 2; }, 10000));
    // One read from closing the dialog and one from the issue that ended meanwhile; the second
    // waited for the first instead of being dropped.
    EXPECT_EQ(s.llamadas.load(), 2);
    emit c.listo("confirm", nullptr);  // no read running: reload at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return fin.count() == 3; }, 10000));
    EXPECT_EQ(s.llamadas.load(), 3);

    // The client dialog lists the rows of the model in hand and does not reload.
    vistos.clear();
    p._open_client_detail();
    // The reads so far returned a default model, so the table has no rows.
    EXPECT_TRUE(vistos.contains("0 filas"));
    p._loaded(modelo_marzo());
    vistos.clear();
    p._open_client_detail();
    // The row with no data is listed too.
    EXPECT_TRUE(vistos.contains("2 filas"));
    EXPECT_EQ(s.llamadas.load(), 3);
}
