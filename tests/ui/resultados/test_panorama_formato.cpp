// The PANORAMA view's texts and chart geometry against worked figures.
#include <gtest/gtest.h>

#include <string>

#include "core/plataforma/errores.hpp"
#include "ui/resultados/resultados_panorama_formato.hpp"

namespace {

namespace pan = ui::resultados::panorama;
using core::plataforma::Valor;

// Keeps the figure as text, so the tables below can tell a number written as text from one given
// as a double.
Valor t(const char* s) { return Valor{std::string(s)}; }
Valor d(double v) { return Valor{v}; }

// Amounts under 1,000 are whole, from 1,000 they read in mil with one decimal, and from 1,000,000
// in M with two. The unit is chosen before rounding: 999.6 stays whole and reads $1,000, and
// 999960 reads $1000.0 mil, not $1.00 M. Exact halves go to the even figure, so 2.5 gives $2. Text
// may have outer spaces but no thousands comma, and a result that rounds to zero loses its minus
// sign.
TEST(PanoramaFormato, Dinero) {
    const struct {
        Valor v;
        const char* texto;
    } casos[] = {
        {Valor{}, "—"},
        {t("abc"), "—"},
        {t("1,234"), "—"},
        {d(0), "$0"},
        {d(-0.4), "$0"},
        {d(-0.0), "$0"},
        {d(1234567.89), "$1.23 M"},
        {d(-2500000), "-$2.50 M"},
        {d(1234.5), "$1.2 mil"},
        {d(-1234.5), "-$1.2 mil"},
        {d(999.4), "$999"},
        {d(999.6), "$1,000"},
        {d(999960), "$1000.0 mil"},
        {d(2.5), "$2"},
        {d(12.5), "$12"},
        {d(1000), "$1.0 mil"},
        {d(1000000), "$1.00 M"},
        {t(" 1500 "), "$1.5 mil"},
        {t("2500"), "$2.5 mil"},
        {Valor{std::int64_t{7}}, "$7"},
        {t("inf"), "—"},
    };
    for (const auto& c : casos) EXPECT_EQ(pan::_money(c.v), c.texto) << c.texto;
}

// The same input runs through both functions because their units differ: _pct takes percentage
// points, _margin a ratio it multiplies by 100, so 12.36 gives +12.4% and 1236.0%. The sign of
// _pct comes from the value before rounding, hence +0.0% for 0.04 and -0.0% for -0.04, while an
// exact 0 has none. 0.25 is a true tie and goes to the even 0.2.
TEST(PanoramaFormato, PorcentajeYMargen) {
    const struct {
        Valor v;
        const char* pct;
        const char* margen;
    } casos[] = {
        {Valor{}, "—", "—"},
        {d(12.36), "+12.4%", "1236.0%"},
        {d(-5), "-5.0%", "-500.0%"},
        {d(0), "0.0%", "0.0%"},
        {d(0.04), "+0.0%", "4.0%"},
        {d(-0.04), "-0.0%", "-4.0%"},
        {d(100), "+100.0%", "10000.0%"},
        {d(0.25), "+0.2%", "25.0%"},
        {d(1), "+1.0%", "100.0%"},
        {d(-0.12), "-0.1%", "-12.0%"},
        {t(" 7 "), "+7.0%", "700.0%"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(pan::_pct(c.v), c.pct) << c.pct;
        EXPECT_EQ(pan::_margin(c.v), c.margen) << c.margen;
    }
    // Text that is not a number throws here, whereas _money turns it into a dash; callers cannot
    // treat the three functions alike.
    EXPECT_THROW(pan::_pct(t("x")), core::plataforma::ErrorValor);
    EXPECT_THROW(pan::_margin(t("x")), core::plataforma::ErrorValor);
}

// Only text with three hyphen-separated parts is turned round, after its time is dropped, and the
// parts are not padded: 2026-1-3 gives 3/1/2026. Other text and non-zero integers pass through as
// they are; null, empty text and zero become a dash.
TEST(PanoramaFormato, FechasYRangos) {
    const struct {
        Valor v;
        const char* texto;
    } casos[] = {
        {Valor{}, "—"},
        {t(""), "—"},
        {d(0), "—"},
        {Valor{std::int64_t{0}}, "—"},
        {t("2026-11-03 10:00:00"), "03/11/2026"},
        {t("2026-1-3"), "3/1/2026"},
        {t("03/11/2026"), "03/11/2026"},
        {Valor{std::int64_t{20261103}}, "20261103"},
        {t("2026-11"), "2026-11"},
    };
    for (const auto& c : casos) EXPECT_EQ(pan::_date(c.v), c.texto) << c.texto;
    EXPECT_EQ(pan::_range(t("2026-10-01"), t("2026-10-31")), "01/10/2026\u201331/10/2026");
    EXPECT_EQ(pan::_range(Valor{}, Valor{}), "—\u2013—");
    EXPECT_EQ(pan::_range(t("2026-10-01"), Valor{}), "01/10/2026\u2013—");
}

// The 0.01 px tolerance absorbs floating-point noise in the hand-worked coordinates.
void rect_cerca(const pan::Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 0.01);
    EXPECT_NEAR(r.y, y, 0.01);
    EXPECT_NEAR(r.w, w, 0.01);
    EXPECT_NEAR(r.h, h, 0.01);
}

TEST(PanoramaCascada, EjemploTrabajado) {
    // Each slot is (600 - 36) / 5 = 112.8 wide, and its bar takes 0.6 of that, centred. The plot
    // is 260 - 82 = 178 high from y 28. The running levels are 100, 70, 80 and 85, so the third
    // bar spans 70 to 80: its top is 28 + 0.2 * 178 = 63.6 and its height 17.8. The last value is
    // a total and is drawn from zero, not from the level before it.
    const auto g = pan::geometria_cascada({100, -30, 10, 5, 85}, 600, 260);
    EXPECT_NEAR(g.slot, 112.8, 1e-9);
    EXPECT_NEAR(g.bw, 67.68, 1e-9);
    ASSERT_EQ(g.barras.size(), 5u);
    rect_cerca(g.barras[0].barra, 40.56, 28, 67.68, 178);
    rect_cerca(g.barras[1].barra, 153.36, 28, 67.68, 53.4);
    rect_cerca(g.barras[2].barra, 266.16, 63.6, 67.68, 17.8);
    rect_cerca(g.barras[3].barra, 378.96, 54.7, 67.68, 8.9);
    rect_cerca(g.barras[4].barra, 491.76, 54.7, 67.68, 151.3);
    const pan::ColorBarra colores[] = {pan::ColorBarra::morado, pan::ColorBarra::rojo, pan::ColorBarra::verde,
                                       pan::ColorBarra::verde, pan::ColorBarra::morado};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.barras[i].color, colores[i]) << i;
    ASSERT_EQ(g.conectores.size(), 4u);
    // Connectors sit at the running level, cut to whole pixels and not rounded: 28 + 53.4 = 81.4
    // gives 81, and 63.6 gives 63.
    const int ys[] = {28, 81, 63, 54};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.conectores[i].y, ys[i]) << i;
    EXPECT_EQ(g.linea_cero, 206);
    rect_cerca(g.barras[1].texto_importe, 18 + 112.8, 4, 112.8, 20);
    rect_cerca(g.barras[0].texto_etiqueta, 18, 214, 112.8, 42);
}

TEST(PanoramaCascada, UltimoCeroMuestraElNivelYBarrasMinimas) {
    // 100, -130, 0: the last bar falls to the running level -30.
    const auto g = pan::geometria_cascada({100, -130, 0}, 400, 300);
    ASSERT_EQ(g.barras.size(), 3u);
    EXPECT_DOUBLE_EQ(g.barras[2].mostrado, -30);
    EXPECT_EQ(g.barras[2].color, pan::ColorBarra::morado);
    // The range runs from 100 to -30, 130 in all, so zero lies at 28 + 100 / 130 * 218 = 195.7 and
    // its line is drawn at 195. The total hangs below it.
    const double plot = 300 - 82, y0 = 28 + 100.0 / 130 * plot;
    rect_cerca(g.barras[2].barra, g.barras[2].barra.x, y0, g.bw, 30.0 / 130 * plot);
    EXPECT_EQ(g.linea_cero, static_cast<int>(y0));
    // A change of 0 draws a 3 px green bar hanging from the level.
    const auto h = pan::geometria_cascada({50, 0, 50}, 400, 260);
    EXPECT_EQ(h.barras[1].color, pan::ColorBarra::verde);
    EXPECT_DOUBLE_EQ(h.barras[1].barra.h, 3);
    EXPECT_DOUBLE_EQ(h.barras[1].barra.y, 28);
    // A single item in (0, 1) is drawn at the scale of a range of 1.
    const auto u = pan::geometria_cascada({0.4}, 400, 260);
    ASSERT_EQ(u.barras.size(), 1u);
    EXPECT_TRUE(u.conectores.empty());
    // Without the floor of 1 on the range, 0.4 would fill the whole plot of 178 instead of 71.2.
    EXPECT_NEAR(u.barras[0].barra.h, 0.4 * 178, 1e-9);
    // Bars are capped at 76 px.
    EXPECT_DOUBLE_EQ(pan::geometria_cascada({1, 2}, 1000, 260).bw, 76);
    EXPECT_TRUE(pan::geometria_cascada({}, 400, 260).barras.empty());
}

TEST(PanoramaEfectos, FilasYEscala) {
    const auto f = pan::geometria_efectos({0.2, -0.5}, 400, 210);
    ASSERT_EQ(f.size(), 2u);
    // Both values are under 1, so the scale stays at 1 and not at the largest effect: 0.2 draws
    // 0.2 * 175 = 35 px. Length follows the absolute value, so -0.5 also grows to the right.
    const double bw = 400 - 225.0, rh = (210 - 22) / 2.0;
    rect_cerca(f[0].barra, 90, 12 + 9, 0.2 * bw, rh - 18);
    rect_cerca(f[1].barra, 90, 12 + rh + 9, 0.5 * bw, rh - 18);
    rect_cerca(f[1].importe, 90 + bw + 8, 12 + rh, 110, rh);
    // A width of 200 leaves 200 - 225 = -25 for the bars, so the minimum span of 80 applies. The
    // largest absolute value, 200, then sets the scale, and 100 gets half of it.
    const auto g = pan::geometria_efectos({100, -200, 0, 50, 10}, 200, 210);
    EXPECT_NEAR(g[0].etiqueta.h, 37.6, 1e-9);
    EXPECT_DOUBLE_EQ(g[1].barra.w, 80);  // the largest fills the span, never below 80
    EXPECT_DOUBLE_EQ(g[0].barra.w, 40);
    EXPECT_DOUBLE_EQ(g[2].barra.w, 0);
    EXPECT_DOUBLE_EQ(g[0].importe.x + g[0].importe.w, 288);
}

TEST(PanoramaMeta, EstadosYPosiciones) {
    // A missing goal, a goal of zero or a missing sale gives no geometry at all, so callers must
    // test the result before using it.
    EXPECT_FALSE(pan::geometria_meta(100.0, std::nullopt, 400));
    EXPECT_FALSE(pan::geometria_meta(100.0, 0.0, 400));
    EXPECT_FALSE(pan::geometria_meta(std::nullopt, 100.0, 400));
    const auto igual = pan::geometria_meta(100.0, 100.0, 400);
    ASSERT_TRUE(igual);
    EXPECT_DOUBLE_EQ(igual->pct, 100);
    EXPECT_TRUE(igual->alcanzada);
    // The track is the width less 4 px on each side, 392 here, and at exactly 100% the marker
    // stands at its right end, 4 + 392.
    EXPECT_DOUBLE_EQ(igual->relleno.w, 392);
    EXPECT_EQ(igual->marca_x, 396);
    const auto cero = pan::geometria_meta(0.0, 100.0, 400);
    EXPECT_FALSE(cero->alcanzada);
    // A sale of zero still draws a sliver of 2 px.
    EXPECT_DOUBLE_EQ(cero->relleno.w, 2);
    const auto doble = pan::geometria_meta(200.0, 100.0, 401);
    // Past the goal the sale sets the scale, so the marker moves back to half the track: 4 + 393 /
    // 2 = 200.5, cut to 200.
    EXPECT_EQ(doble->marca_x, static_cast<int>(4 + 393 / 2.0));
    const auto chico = pan::geometria_meta(0.25, 0.5, 400);
    EXPECT_DOUBLE_EQ(chico->pct, 50);
    // The scale never goes below 1, so 0.25 fills a quarter of 392 although it is 50% of its goal,
    // and the goal of 0.5 is marked at mid-track.
    EXPECT_DOUBLE_EQ(chico->relleno.w, 98);
    EXPECT_EQ(chico->marca_x, 200);
}

}  // namespace
