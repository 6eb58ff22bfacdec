// The summary's money and number texts and the geometry of its painted chart and bars.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>
#include <QToolTip>

#include <cmath>
#include <optional>
#include <string>

#include "ui/resumen/resumen.hpp"
#include "ui/resumen/resumen_graficos.hpp"

namespace {

using namespace ui::resumen;

TEST(ResumenTextos, DineroEnteroYCorto) {
    // A missing amount shows as a dash, while a real zero shows as $0. Halves round to the even
    // neighbour, which is why both 2.5 and 1.5 give $2. The minus sign goes before the dollar
    // sign.
    const std::pair<std::optional<double>, std::string> dineros[] = {
        {1234567.891, "$1,234,568"}, {1234, "$1,234"},        {999.5, "$1,000"},  {2.5, "$2"}, {1.5, "$2"}, {0, "$0"},
        {-2500.4, "-$2,500"},        {1000000, "$1,000,000"}, {std::nullopt, "—"}};
    for (const auto& [v, t] : dineros) EXPECT_EQ(dinero(v), t);
    // With the second argument true, a missing amount reads as zero instead of a dash.
    EXPECT_EQ(dinero(std::nullopt, true), "$0");

    // Unlike dinero, entero drops the fraction instead of rounding: 1234.9 stays at 1,234, and
    // -1234.9 moves toward zero to -1,234, not down to -1,235.
    const std::pair<std::optional<double>, std::string> enteros[] = {
        {1234.9, "1,234"}, {-1234.9, "-1,234"}, {0, "0"}, {std::nullopt, "—"}};
    for (const auto& [v, t] : enteros) EXPECT_EQ(entero(v), t);

    // The unit is chosen from the amount before rounding. So 999.6 gets no K and rounds to $1,000,
    // and 999950 stays in thousands, where 999.95 at one decimal becomes $1000K. Thousands keep up
    // to one decimal and millions up to two, with trailing zeros dropped: 1500000 gives $1.5M. The
    // sign also comes from the unrounded value, hence -$0 for -0.3.
    const std::pair<std::optional<double>, std::string> cortos[] = {
        {0, "$0"},         {std::nullopt, "$0"},    {350, "$350"},      {950.4, "$950"},
        {999.6, "$1,000"}, {1000, "$1K"},           {5000, "$5K"},      {12340, "$12.3K"},
        {100000, "$100K"}, {999950, "$1000K"},      {999999, "$1000K"}, {1000000, "$1M"},
        {1005000, "$1M"},  {1234567, "$1.23M"},     {1500000, "$1.5M"}, {1234567890, "$1234.57M"},
        {-2500, "-$2.5K"}, {-12345678, "-$12.35M"}, {-0.3, "-$0"}};
    // On failure the message names the input, with -1 standing for a missing amount.
    for (const auto& [v, t] : cortos) EXPECT_EQ(GraficoVentas::importe_corto(v), t) << (v ? *v : -1);

    // Data shown in tooltips is never taken for markup.
    EXPECT_EQ(tooltip_plano("ACME\nLlamar"), "ACME\nLlamar");
    // Once the text looks like markup, its angle brackets are escaped and the line break has to
    // become a tag, because rich text would otherwise fold the newline into a space.
    EXPECT_TRUE(tooltip_plano("<b>ACME</b>\nLlamar").contains("&lt;b&gt;ACME&lt;/b&gt;<br>Llamar"));

    EXPECT_EQ(conteo(12.4), "12");
    EXPECT_EQ(conteo(-12), "-12");
    EXPECT_EQ(conteo(1234), "1,234");
}

TEST(ResumenTextos, Comparar) {
    const auto vs = [](const char* flecha, const char* cifra) {
        return QString::fromUtf8(flecha) + " " + cifra + "% vs periodo anterior";
    };
    // The change is divided by the size of the earlier value, not by its signed value. From -100
    // to 50 is a rise of 150 over 100, so +150.0 with an up arrow; dividing by -100 would turn the
    // gain into a loss.
    EXPECT_EQ(comparar(110, 100), vs("▲", "+10.0"));
    EXPECT_EQ(comparar(50, -100), vs("▲", "+150.0"));
    EXPECT_EQ(comparar(100, 100), vs("•", "+0.0"));
    // The arrow follows the unrounded difference: -0.04 % prints as -0.0 but still points down.
    // The dot is for equal values.
    EXPECT_EQ(comparar(99.96, 100), vs("▼", "-0.0"));
    EXPECT_EQ(comparar(90, 100), vs("▼", "-10.0"));
    // A percentage needs both values and an earlier one other than zero, since zero would be the
    // divisor.
    for (const auto& [a, b] :
         {std::pair<std::optional<double>, std::optional<double>>{100, 0}, {std::nullopt, 100}, {100, std::nullopt}})
        EXPECT_EQ(comparar(a, b), "Comparativo no disponible");
}

TEST(ResumenBarras, Columnas) {
    struct Caso {
        double w, xbarra, disponible, caja_nombre, elision, valor_izq;
    };
    // The expected numbers follow from the width. Bars start at 43 % of it but not before 110, and
    // their room is what remains after 88 px, with a floor of 30. For 600: 258, then 600 - 258 -
    // 88 = 254. The name box is 24 px narrower than the bar start, its text 30 px narrower, and
    // the value starts 5 px after the bar's room: 258 + 254 + 5 = 517. At 200 both floors apply.
    for (const auto& c : {Caso{200, 110, 30, 86, 80, 145}, Caso{300, 129, 83, 105, 99, 217},
                          Caso{600, 258, 254, 234, 228, 517}, Caso{1000, 430, 482, 406, 400, 917}}) {
        const auto g = geometria_barras(c.w, 190, {1.0});
        EXPECT_DOUBLE_EQ(g.xbarra, c.xbarra);
        EXPECT_DOUBLE_EQ(g.disponible, c.disponible);
        ASSERT_EQ(g.filas.size(), 1u);
        EXPECT_DOUBLE_EQ(g.filas[0].nombre.width(), c.caja_nombre);
        EXPECT_DOUBLE_EQ(g.filas[0].ancho_nombre, c.elision);
        EXPECT_DOUBLE_EQ(g.filas[0].valor.left(), c.valor_izq);
        EXPECT_DOUBLE_EQ(g.filas[0].valor.right(), c.valor_izq + 78);
    }
}

TEST(ResumenBarras, FilasPorAltura) {
    // rows drawn and row height by widget height and number of rows
    struct Caso {
        double h;
        std::size_t n, dibujadas;
        double alto;
    };
    // Rows share the height less 50 px, but none gets below 29: at 175, four rows get 125 / 4 =
    // 31.25, while six would get 20.8, so they take 29 and four are drawn. A single row at 112
    // stops at 49 instead of taking all 62.
    for (const auto& c :
         {Caso{112, 1, 1, 49}, Caso{112, 2, 2, 31}, Caso{112, 3, 2, 29}, Caso{112, 6, 2, 29},
          Caso{175, 3, 3, 125.0 / 3}, Caso{175, 4, 4, 31.25}, Caso{175, 6, 4, 29}, Caso{190, 3, 3, 140.0 / 3},
          Caso{190, 5, 5, 29}, Caso{190, 6, 5, 29}, Caso{230, 4, 4, 45}, Caso{230, 6, 6, 30}, Caso{124, 3, 3, 29}}) {
        const auto g = geometria_barras(600, c.h, std::vector<double>(c.n, 1.0));
        // Stops the test on a wrong count, so the index below stays in range; the message names
        // the height and the row count.
        ASSERT_EQ(g.filas.size(), c.dibujadas) << c.h << " " << c.n;
        EXPECT_DOUBLE_EQ(g.filas[0].alto, c.alto) << c.h << " " << c.n;
    }
    const auto g = geometria_barras(600, 190, std::vector<double>(6, 1.0));
    // The first row starts at 39 and each next one 29 px lower, the minimum height, because six
    // rows do not fit in 190.
    const double tops[] = {39, 68, 97, 126, 155};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(g.filas[i].y, tops[i]);
    // One row: bar from y + 7 to y + 39.
    const auto una = geometria_barras(600, 190, {5.0});
    EXPECT_DOUBLE_EQ(una.filas[0].barra.top(), 46);
    EXPECT_DOUBLE_EQ(una.filas[0].barra.height(), 32);
}

TEST(ResumenBarras, EscalaYValores) {
    auto g = geometria_barras(600, 230, {5, -10});
    EXPECT_DOUBLE_EQ(g.maximo, 10);
    EXPECT_DOUBLE_EQ(g.filas[1].barra.width(), g.disponible);  // the negative bar by its size
    EXPECT_DOUBLE_EQ(g.filas[1].barra.left(), g.xbarra);
    EXPECT_DOUBLE_EQ(g.filas[0].barra.width(), g.disponible / 2);
    // With nothing but zeros the maximum falls back to 1, which keeps the scale from dividing by
    // zero, and a zero bar is still drawn 2 px wide.
    g = geometria_barras(600, 230, {0, 0});
    EXPECT_DOUBLE_EQ(g.maximo, 1);
    EXPECT_DOUBLE_EQ(g.filas[0].barra.width(), 2);

    BarrasResumen b(QStringLiteral("X"));
    std::vector<std::pair<QString, std::optional<double>>> filas{{"sin", std::nullopt}};
    // Eight entries go in, the first without a value. Getting six back that start at "0" shows
    // that missing values are dropped before the cut to six; cutting first would leave five. A
    // value of zero is kept.
    for (int i = 0; i < 7; ++i) filas.emplace_back(QString::number(i), i);
    b.asignar(filas);
    ASSERT_EQ(b.filas().size(), 6u);
    EXPECT_EQ(b.filas().front().first, "0");
    EXPECT_EQ(b.texto_valor(-2500), "-$2.5K");
    BarrasResumen c(QStringLiteral("X"), QStringLiteral("conteo"));
    EXPECT_EQ(c.texto_valor(-12), "-12");
    c.asignar({{"a", std::nullopt}});
    EXPECT_TRUE(c.filas().empty());
}

TEST(ResumenGrafico, Choques) {
    const QRectF previo(0, 0, 10, 10);
    EXPECT_FALSE(choca(QRectF(20, 0, 10, 10), {}));
    EXPECT_TRUE(choca(QRectF(12.5, 0, 10, 10), {previo}));  // 2.5 px apart
    EXPECT_FALSE(choca(QRectF(13, 0, 10, 10), {previo}));   // 3 px: only touches
    EXPECT_FALSE(choca(QRectF(0, 13, 10, 10), {previo}));
}

TEST(ResumenGrafico, EscalaPuntosYEtiquetas) {
    auto e = escala_grafico({0, 0});
    EXPECT_DOUBLE_EQ(e.tope, 2);
    std::vector<std::string> guias;
    // Four guides split the scale in thirds: 2, 1.33, 0.67 and 0, which is why $1 appears twice.
    for (int i = 0; i < 4; ++i) guias.push_back(importe_corto(e.tope - e.alto_escala * i / 3));
    EXPECT_EQ(guias, (std::vector<std::string>{"$2", "$1", "$1", "$0"}));
    e = escala_grafico({-5000, 10000});
    EXPECT_DOUBLE_EQ(e.minimo, -5000);
    EXPECT_EQ(importe_corto(e.tope - e.alto_escala), "-$5K");

    // Months spaced by calendar distance; a single month at the centre.
    const QRectF area = area_grafico(600, 250);
    // The margins are 66 px on the left, 37 on top, 44 on the right and 35 at the bottom.
    EXPECT_EQ(area, QRectF(66, 37, 490, 178));
    e = escala_grafico({1, 2, 3});
    // Months are passed as year times 12 plus month, so a difference is a number of calendar
    // months, also across a year's end.
    auto p = puntos_grafico(area, {2024 * 12 + 1, 2024 * 12 + 3, 2024 * 12 + 5}, {1, 2, 3}, e);
    EXPECT_DOUBLE_EQ(p[1].x() - p[0].x(), p[2].x() - p[1].x());
    EXPECT_DOUBLE_EQ(p[0].x(), 66);
    EXPECT_DOUBLE_EQ(puntos_grafico(area, {5}, {1}, e)[0].x(), area.center().x());

    std::vector<QPointF> xs;
    for (double x : {0.0, 30.0, 61.0, 100.0, 121.0, 130.0}) xs.emplace_back(x, 50);
    // Distance counts from the last labelled month, not from the neighbour: 100 is skipped for
    // being 39 px from 61, and 130 is labelled although 121 is 9 px away, since 121 has no label.
    EXPECT_EQ(meses_etiquetados(xs),
              (std::vector<bool>{true, false, true, false, false, true}));  // 121 is 60 px from 61
}

TEST(ResumenGrafico, Fichas) {
    // Two close dots of nearly equal height: the second chip goes below.
    auto f = colocar_fichas({{100, 100}, {120, 101}}, {30, 30}, 600, 200);
    ASSERT_TRUE(f[0] && f[1]);
    // The first chip sits 27 px above its dot. The second would overlap it there, so it starts 7
    // px below its own dot: 101 + 7 = 108.
    EXPECT_DOUBLE_EQ(f[0]->top(), 73);
    EXPECT_DOUBLE_EQ(f[1]->top(), 108);
    // Less than 26 px above the bottom, with the upper place taken: no chip.
    f = colocar_fichas({{100, 180}, {120, 181}}, {30, 30}, 600, 200);
    EXPECT_TRUE(f[0]);
    EXPECT_FALSE(f[1]);
    // Outside the widget on the left.
    EXPECT_FALSE(colocar_fichas({{10, 100}}, {30}, 600, 200)[0]);
    // The first month's chip would cover the scale's labels ("$90.8K" over "$90.8K"): it starts where they end,
    // still over its dot; one that cannot reach its dot from there is left out.
    f = colocar_fichas({{66, 100}}, {45}, 600, 200, 59);
    ASSERT_TRUE(f[0]);
    // Centred on 66, a 60 px chip would start at 36; pushed to 59 it ends at 119 and still covers
    // its dot. The dot at 40 lies left of 59, so its chip is dropped.
    EXPECT_DOUBLE_EQ(f[0]->left(), 59);
    EXPECT_DOUBLE_EQ(f[0]->width(), 60);
    EXPECT_FALSE(colocar_fichas({{40, 100}}, {45}, 600, 200, 59)[0]);
}

TEST(ResumenGrafico, AsignarMeses) {
    GraficoVentas g;
    // Months are trimmed, padded to two digits and sorted. The later of two entries for one month
    // wins, 40 over 100. Full dates, other layouts and month 13 are left out.
    g.asignar({{"2024-05", 5},
               {"2024-1", 1},
               {"2024-03", 100},
               {"2024-03", 40},
               {"2024-03-15", 9},
               {"03/2024", 9},
               {"2024-13", 9},
               {" 2024-02 ", 2}});
    const std::vector<std::pair<QString, double>> esperado{
        {"2024-01", 1}, {"2024-02", 2}, {"2024-03", 40}, {"2024-05", 5}};
    EXPECT_EQ(g.datos(), esperado);
    EXPECT_EQ(GraficoVentas::texto_mes("2024-03"), "MAR 24");
    EXPECT_EQ(g.etiqueta(0), "ENE 24");
    // A month held in part is labelled with its days.
    GraficoVentas parte;
    parte.asignar({{"2026-09", 38500, "17–30"}, {"2026-10", 90000}});
    EXPECT_EQ(parte.etiqueta(0), QStringLiteral("17–30 SEP"));
    EXPECT_EQ(parte.etiqueta(1), QStringLiteral("OCT 26"));
    EXPECT_EQ(GraficoVentas::texto_mes("2025-12"), "DIC 25");
    // A text that is no month comes back unchanged.
    EXPECT_EQ(GraficoVentas::texto_mes("2025-xx"), "2025-xx");
    g.resize(600, 250);
    EXPECT_FALSE(g.tooltip_en(QPointF(66, 100)));  // no paint yet: no dots
    // Painting into an image is enough to fill the visible dots; the widget need not be on screen.
    g.grab();
    ASSERT_EQ(g.puntos_visibles().size(), 4u);
    const QPointF primero = g.puntos_visibles()[0].first;
    // This point is 14.1 px from the dot, still within reach.
    EXPECT_EQ(g.tooltip_en(primero + QPointF(10, 10)), QStringLiteral("ENE 24: $1"));
    EXPECT_FALSE(g.tooltip_en(primero + QPointF(14, 14)));  // 19.8 px away

    // Hover: the tooltip shows the month and the full amount near a dot.
    g.show();
    const auto mover = [&](QPointF p) {
        // Sent straight to the widget, the move arrives with no button held and without touching
        // the real pointer.
        QMouseEvent e(QEvent::MouseMove, p, g.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&g, &e);
    };
    mover(primero + QPointF(3, 3));
    EXPECT_EQ(QToolTip::text(), "ENE 24: $1");
    QEvent salir(QEvent::Leave);
    QCoreApplication::sendEvent(&g, &salir);
}

}  // namespace
