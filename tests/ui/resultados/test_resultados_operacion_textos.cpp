// The OPERACIÓN view's pure parts: value formatters, the incidence ranking
// with its two texts, the operation-only summary, chart geometry and the PDF
// page slices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "ui/resultados/resultados_operacion_geometria.hpp"
#include "ui/resultados/resultados_operacion_textos.hpp"

namespace {

using namespace ui::resultados::resultados_operacion_v1;
using core::plataforma::Valor;

// Valor is also built from bool, int64 and double in this test, so the literal is made a
// std::string first and the formatters receive text. That matters because they parse text in
// different ways: "1500" becomes "$1,500" in _money, while _int accepts "12" but turns "12.5" into
// "0".
Valor t(const char* s) { return Valor{std::string(s)}; }
const Valor nada{};
// NaN passes through _money as "$nan", but gives "0" in _int and the neutral colour in
// _color_change, since it is neither above nor below zero.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// One row of the formatter table: a label, a deferred call and the exact text expected from it.
struct Caso {
    std::string llamada;
    // The call is stored rather than its result, so each formatter runs inside the checking loop
    // and not while the table is being built. The lambdas need no capture because nada, NaN and t
    // live at namespace scope.
    std::function<std::string()> f;
    std::string esperado;
};

TEST(OperacionFormato, TablaDeCasos) {
    // Several rows pin rounding. Exact ties go to the even digit: 1234.5 gives "$1,234", 2.5 gives
    // "$2" and -3.25 gives "-3.2%". The sign is taken before rounding, so -0.4 still prints "-$0"
    // and 0.04 prints "+0.0%". _money_short picks its unit from the unrounded amount: 999.6 stays
    // below the "mil" step and prints "$1,000", and 999999.99 prints "$1000.0 mil" rather than
    // "$1.00 M".
    const std::vector<Caso> casos{
        {"money none", [] { return _money(nada); }, "—"},
        {"money abc", [] { return _money(t("abc")); }, "—"},
        {"money ''", [] { return _money(t("")); }, "—"},
        {"money 0", [] { return _money(Valor{std::int64_t{0}}); }, "$0"},
        {"money 1234567.891", [] { return _money(Valor{1234567.891}); }, "$1,234,568"},
        {"money 1234.5", [] { return _money(Valor{1234.5}); }, "$1,234"},
        {"money 2.5", [] { return _money(Valor{2.5}); }, "$2"},
        {"money -1234.5", [] { return _money(Valor{-1234.5}); }, "-$1,234"},
        {"money -0.4", [] { return _money(Valor{-0.4}); }, "-$0"},
        {"money '1500'", [] { return _money(t("1500")); }, "$1,500"},
        {"money true", [] { return _money(Valor{true}); }, "$1"},
        {"money 1234.5 2", [] { return _money(Valor{1234.5}, 2); }, "$1,234.50"},
        {"money nan", [] { return _money(Valor{NaN}); }, "$nan"},
        {"short none", [] { return _money_short(nada); }, "—"},
        {"short 0", [] { return _money_short(Valor{0.0}); }, "$0"},
        {"short ''", [] { return _money_short(t("")); }, "$0"},
        {"short 950", [] { return _money_short(Valor{950.0}); }, "$950"},
        {"short 999.6", [] { return _money_short(Valor{999.6}); }, "$1,000"},
        {"short 1000", [] { return _money_short(Valor{1000.0}); }, "$1.0 mil"},
        {"short 12345", [] { return _money_short(Valor{12345.0}); }, "$12.3 mil"},
        {"short -12345", [] { return _money_short(Valor{-12345.0}); }, "-$12.3 mil"},
        {"short 999999.99", [] { return _money_short(Valor{999999.99}); }, "$1000.0 mil"},
        {"short 1e6", [] { return _money_short(Valor{1000000.0}); }, "$1.00 M"},
        {"short 1234567", [] { return _money_short(Valor{1234567.0}); }, "$1.23 M"},
        {"short -2.5e6", [] { return _money_short(Valor{-2500000.0}); }, "-$2.50 M"},
        {"short 1.5e9", [] { return _money_short(Valor{1500000000.0}); }, "$1500.00 M"},
        {"short -0.4", [] { return _money_short(Valor{-0.4}); }, "-$0"},
        {"pct none", [] { return _pct(nada); }, "—"},
        {"pct 0", [] { return _pct(Valor{0.0}); }, "0.0%"},
        {"pct 12.345", [] { return _pct(Valor{12.345}); }, "+12.3%"},
        {"pct -3.25", [] { return _pct(Valor{-3.25}); }, "-3.2%"},
        {"pct 0.04", [] { return _pct(Valor{0.04}); }, "+0.0%"},
        {"pct 5 pp", [] { return _pct(Valor{5.0}, " pp"); }, "+5.0 pp"},
        {"margin none", [] { return _margin(nada); }, "—"},
        {"margin 0.1234", [] { return _margin(Valor{0.1234}); }, "12.3%"},
        {"margin -0.05", [] { return _margin(Valor{-0.05}); }, "-5.0%"},
        {"margin 1", [] { return _margin(Valor{std::int64_t{1}}); }, "100.0%"},
        {"int none", [] { return _int(nada); }, "0"},
        {"int 1234567", [] { return _int(Valor{std::int64_t{1234567}}); }, "1,234,567"},
        {"int 2.7", [] { return _int(Valor{2.7}); }, "2"},
        {"int -2.7", [] { return _int(Valor{-2.7}); }, "-2"},
        {"int '12'", [] { return _int(t("12")); }, "12"},
        {"int '12.5'", [] { return _int(t("12.5")); }, "0"},
        {"int nan", [] { return _int(Valor{NaN}); }, "0"},
        {"date none", [] { return _date(nada); }, "—"},
        {"date ''", [] { return _date(t("")); }, "—"},
        {"date 0", [] { return _date(Valor{std::int64_t{0}}); }, "—"},
        {"date iso", [] { return _date(t("2025-03-01")); }, "01/03/2025"},
        {"date datetime", [] { return _date(t("2025-03-01T10:20:00")); }, "01/03/2025"},
        {"date dd/mm", [] { return _date(t("01/03/2025")); }, "01/03/2025"},
        {"date 2025-3-1", [] { return _date(t("2025-3-1")); }, "1/3/2025"},
        {"date 2025-03", [] { return _date(t("2025-03")); }, "2025-03"},
        {"date 7", [] { return _date(Valor{std::int64_t{7}}); }, "7"},
        {"range none", [] { return _range_text(nada, nada); }, "Sin fechas"},
        {"range", [] { return _range_text(t("2025-03-01"), t("2025-03-31")); }, "01/03/2025–31/03/2025"},
        {"range same", [] { return _range_text(t("2025-03-01"), t("2025-03-01")); }, "01/03/2025"},
        {"range open", [] { return _range_text(t("2025-03-01"), nada); }, "01/03/2025–—"},
        {"color none", [] { return _color_change(nada); }, "#5D5268"},
        {"color 5", [] { return _color_change(Valor{5.0}); }, "#16864B"},
        {"color -0.01", [] { return _color_change(Valor{-0.01}); }, "#C84B5B"},
        {"color 0", [] { return _color_change(Valor{0.0}); }, "#5D5268"},
        {"color x", [] { return _color_change(t("x")); }, "#5D5268"},
        {"color nan", [] { return _color_change(Valor{NaN}); }, "#5D5268"},
        {"color 0 muted", [] { return _color_change(Valor{0.0}, MUTED); }, "#756B80"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing row, and the
    // label tells which one it was.
    for (const auto& c : casos) EXPECT_EQ(c.f(), c.esperado) << c.llamada;
}

// _money swallows unparsable text and shows a dash, as the "abc" row of the table expects. These
// three formatters let the ErrorValor out instead, so a caller passing free text has to be ready
// for it.
TEST(OperacionFormato, ConversionQueFallaLlegaAlLlamador) {
    EXPECT_THROW(_money_short(t("abc")), core::plataforma::ErrorValor);
    EXPECT_THROW(_pct(t("")), core::plataforma::ErrorValor);
    EXPECT_THROW(_margin(t("x")), core::plataforma::ErrorValor);
}

TEST(OperacionFormato, HojaDeEstiloConLaFamiliaDelPrograma) {
    const auto hoja = hoja_estilo();
    EXPECT_NE(hoja.find("font-family:'Segoe UI', "), std::string::npos);
    // The rule is matched character for character, so a change of spacing, colour or radius in the
    // sheet fails here even if the result looks the same.
    EXPECT_NE(hoja.find("QFrame#res2Card{background:#FFFFFF;border:1px solid #E4D9ED;border-radius:11px;}"),
              std::string::npos);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an
    // empty one.
    ASSERT_GE(familias().size(), 2u);
    EXPECT_EQ(familias()[0], "Segoe UI");
}

// ---- Incidence ranking ------------------------------------------------------------------------

FilaIncidencia inc(const char* nombre, std::int64_t gestionadas, std::int64_t con_mejora) {
    // Builds a row from its name and two counts; the remaining members keep what FilaIncidencia
    // gives them by default.
    FilaIncidencia f;
    f.incidencia = nombre;
    f.gestionadas = gestionadas;
    f.con_mejora = con_mejora;
    return f;
}

// Three of the four counts default to zero, so gestion(1234) means 1234 managements with no
// improvement, none in follow-up and none consolidated. All the parameters share one type, so
// swapped arguments would compile silently.
ResumenImpacto gestion(std::int64_t reales, std::int64_t mejora = 0, std::int64_t seguimiento = 0,
                       std::int64_t consolidados = 0) {
    ResumenImpacto g;
    g.gestiones_reales = reales;
    g.con_mejora = mejora;
    g.en_seguimiento = seguimiento;
    g.consolidados = consolidados;
    return g;
}

// The focus is ordered by managed count and the best response by the share con_mejora /
// gestionadas. Here A leads the focus with 5 managed but has a share of 1/5, while B reaches 2/2.
TEST(OperacionRanking, FocoYMejorRespuesta) {
    // A (5, 1), B (2, 2), C (2, 0): focus A then B, best B 2 of 2, C never eligible.
    const auto r = ranking_incidencias({inc("B", 2, 2), inc("C", 2, 0), inc("A", 5, 1)});
    // B and C tie at 2 managed, yet the focus holds two rows, so C drops out. The size is asserted
    // first because the next lines index both entries.
    ASSERT_EQ(r.foco.size(), 2u);
    EXPECT_EQ(r.foco[0].incidencia, "A");
    EXPECT_EQ(r.foco[1].incidencia, "B");
    // best is empty when no row qualifies, so it is checked before being dereferenced.
    ASSERT_TRUE(r.best);
    EXPECT_EQ(r.best->incidencia, "B");
    // The range arrives already formatted and the totals come from the summary, not from adding up
    // rows: 9 is printed although the three incidences sum to 2 + 2 + 5 = 9 only by the choice of
    // data.
    const auto story = historia_gestion(gestion(9, 3, 6), "01/03/2025–31/03/2025", r);
    EXPECT_EQ(story,
              "Entre 01/03/2025–31/03/2025, el equipo inició 9 gestiones reales. 3 muestran mejora observable y 6 "
              "continúan en seguimiento. El esfuerzo se concentra en A: 5 gestiones, 1 con mejora; B: 2 gestiones, 2 "
              "con mejora. La mayor proporción de mejora observada está en B: 2 de 2.");
}

TEST(OperacionRanking, EmpatesYOrdenEstable) {
    // Equal shares 4/8 and 1/2: the one with more managed cases wins.
    EXPECT_EQ(ranking_incidencias({inc("P", 2, 1), inc("Q", 8, 4)}).best->incidencia, "Q");
    // Equal managed counts keep the model's order: the focus names the 5 and B, never C.
    const auto r = ranking_incidencias({inc("B", 2, 0), inc("C", 2, 0), inc("X", 5, 0)});
    // X was given last and still comes first, so the managed count outranks input order. Input
    // order only settles the tie between B and C.
    EXPECT_EQ(r.foco[0].incidencia, "X");
    EXPECT_EQ(r.foco[1].incidencia, "B");
    // None of the three rows has an improvement, so there is no best response even though the
    // focus is filled.
    EXPECT_FALSE(r.best);
    // Zero-managed rows never enter the focus, even with improvements.
    const auto z = ranking_incidencias({inc("Z", 0, 3)});
    // The row claims 3 improvements over 0 managed; leaving it out also avoids a share with a zero
    // divisor.
    EXPECT_TRUE(z.foco.empty());
    EXPECT_FALSE(z.best);
}

// Totals from the summary carry thousands separators (1,234 and 1,001), while the counts taken
// from the ranking are printed plain (1500 and 1200). Both styles appear in the same expected
// text.
TEST(OperacionRanking, LecturaAgrupaTotalesYNoLosDelFoco) {
    const auto r = ranking_incidencias({inc("A", 1500, 1200)});
    const std::string rango = "01/03/2025\u201331/03/2025";
    // The date argument leaves no trace in this text. It is used when there are no managements,
    // where an empty Valor shows as a dash.
    const auto txt = lectura_gestion(gestion(1234, 1200, 34, 1001), rango, Valor{std::string("2026-03-16")}, r);
    EXPECT_EQ(
        txt,
        "• Entre 01/03/2025\u201331/03/2025 se iniciaron 1,234 gestiones reales; 1,200 muestran mejora observable y 34 siguen en "
        "seguimiento.\n\n• El esfuerzo se concentra en A: 1500 gestiones, 1200 con mejora observada.\n\n• La "
        "mayor proporción de mejora observada está en A: 1200 de 1500 casos.\n\n• 1,001 casos ya cuentan con "
        "ventana suficiente para una evaluación consolidada. Esto describe actividad y respuesta observada; no "
        "atribuye causalidad exclusiva.");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix. Unlike lectura_gestion, historia_gestion writes the total without a
    // separator: 1234.
    EXPECT_EQ(historia_gestion(gestion(1234), rango, r)
                  .rfind("Entre 01/03/2025\u201331/03/2025, el equipo inició 1234 gestiones reales. 0 ", 0),
              0u);
    // One day is no range: "El 01/05/2027, …", never "Entre 01/05/2027, …".
    EXPECT_EQ(historia_gestion(gestion(3), "01/05/2027", r).rfind("El 01/05/2027, el equipo inició 3 ", 0), 0u);
    // One reads in the singular, verb included.
    EXPECT_EQ(
        lectura_gestion(gestion(1, 1, 1, 0), rango, Valor{}, r)
            .rfind(
                "• Entre 01/03/2025\u201331/03/2025 se inició 1 gestión real; 1 muestra mejora observable y 1 sigue en "
                "seguimiento.",
                0),
        0u);
    // No management: only the "no hay" texts, whatever the incidences hold.
    EXPECT_EQ(historia_gestion(gestion(0), "R", r), "En R no hay gestiones reales iniciadas con el filtro actual.");
    // r still holds A with 1500 managed, yet no ranking paragraph appears: a zero total decides
    // the text on its own.
    EXPECT_EQ(lectura_gestion(gestion(0), "R", Valor{}, r),
              "• En R no hay gestiones reales iniciadas con el filtro actual.\n\n• El último dato de ventas disponible "
              "es —.\n\n• Puedes cambiar el periodo o vendedor para revisar dónde se concentró la actividad.");
    // Managements without any managed incidence: totals then the consolidated paragraph.
    const auto sin = lectura_gestion(gestion(3), "R", Valor{}, ranking_incidencias({}));
    // The two paragraphs must be adjacent for this to match, which shows that the focus and
    // best-response bullets are dropped whole when the ranking is empty.
    EXPECT_NE(sin.find("seguimiento.\n\n• 0 casos ya cuentan"), std::string::npos);
}

// ---- Operation summary ------------------------------------------------------------------------------

TEST(OperacionResumen, ConYSinPerspectiva) {
    // The same model is altered step by step below, so each check depends on the assignments made
    // before it.
    ModeloOperacion m;
    m.periodo.inicio = "2025-03-01";
    m.periodo.fin = "2025-03-31";
    m.gestion.gestiones_reales = 1234;
    m.cambio_periodo.disponible = true;
    m.cambio_periodo.gestion.mejoraron = 5;
    m.cambio_periodo.gestion.empeoraron = 2;
    m.cambio_periodo.gestion.sin_avance = 3;
    m.cambio_periodo.gestion.en_evaluacion = 4;
    // One improvement against 15 deteriorations makes both the singular "1 mejora" and the plural
    // appear in the same sentence.
    m.cambio_periodo.natural.mejoraron = 1;
    m.cambio_periodo.natural.empeoraron = 15;
    m.perspectiva.disponible = true;
    m.perspectiva.oportunidades_activas = 17;
    const std::string base =
        "Entre 01/03/2025–31/03/2025, el equipo inició 1,234 gestiones reales. Dentro de oportunidades monitoreadas "
        "se observan 5 mejoras con gestión previa, 2 deterioros, 3 sin avance y 4 aún en evaluación. Sin gestión "
        "previa registrada: 1 mejora y 15 deterioros. ";
    // base ends in a space so that the closing sentence can be appended directly. When the
    // perspective is unavailable that trailing space stays in the result, and the comparison with
    // base alone depends on it.
    EXPECT_EQ(resumen_operacion(m), base + "Quedan 17 oportunidades activas para seguimiento.");
    m.perspectiva.oportunidades_activas = 1;
    EXPECT_EQ(resumen_operacion(m), base + "Queda 1 oportunidad activa para seguimiento.");
    m.perspectiva.disponible = false;
    EXPECT_EQ(resumen_operacion(m), base);
    // Managements counted past the sales' end are said to the day they reach.
    m.periodo.gestiones_hasta = "2025-04-06";
    // gestiones_hasta takes the place of periodo.fin in the printed range: 2025-04-06 becomes
    // 06/04/2025 instead of 31/03/2025.
    EXPECT_EQ(resumen_operacion(m).rfind("Entre 01/03/2025–06/04/2025, el equipo inició 1,234 gestiones reales.", 0),
              0u);
    m.periodo.gestiones_hasta.reset();
    // An unclassified period and no dates: zeros and "Sin fechas".
    const std::string vacio = resumen_operacion(ModeloOperacion{});
    // With no dates the sentence opens with "En el periodo" instead of a range. Zero takes the
    // plural, as in "0 mejoras", and the closing sentence about opportunities is absent.
    EXPECT_EQ(vacio,
              "En el periodo, el equipo inició 0 gestiones reales. Dentro de oportunidades monitoreadas se observan "
              "0 mejoras con gestión previa, 0 deterioros, 0 sin avance y 0 aún en evaluación. Sin gestión previa "
              "registrada: 0 mejoras y 0 deterioros. ");
}

// ---- Chart geometry ---------------------------------------------------------------------------------------

TEST(OperacionGraficos, IncidenciasSegunLaAltura) {
    EXPECT_TRUE(geometria_incidencias({}, 600, 215).filas.empty());
    std::vector<DatoIncidencia> seis;
    // Managed counts run from 12 down to 7, and only the first row has improvements, equal to its
    // managed count. That one list covers a full bar, a fully covered bar and rows with no
    // improvement bar.
    for (int i = 0; i < 6; ++i) seis.push_back({"I" + std::to_string(i), 12 - i, i == 0 ? 12 : 0});
    const auto g = geometria_incidencias(seis, 600, 215);
    // The rows share the height left after 33 px of margins: 182 / 6, about 30.33 px each. With 23
    // px kept at the bottom, 10 px remain above the first row.
    EXPECT_NEAR(g.rh, (215.0 - 33.0) / 6.0, 1e-9);
    EXPECT_NEAR(g.filas.back().etiqueta.bottom(), 215.0 - 23.0, 1e-9);  // last row ends at the margin
    EXPECT_DOUBLE_EQ(g.labelw, 180.0);
    EXPECT_DOUBLE_EQ(g.barleft, 185.0);
    // The track takes what remains after the 105 px kept for the counts and the 185 px up to the
    // bar start: 310 px.
    EXPECT_DOUBLE_EQ(g.bw, 600.0 - 105.0 - 185.0);
    EXPECT_DOUBLE_EQ(g.filas[0].gestionadas.width(), g.bw);  // the largest fills the track
    ASSERT_TRUE(g.filas[0].mejora);                          // improvement covers it
    EXPECT_DOUBLE_EQ(g.filas[0].mejora->width(), g.bw);
    EXPECT_FALSE(g.filas[1].mejora);  // no improvement, no green bar
    EXPECT_EQ(g.filas[0].texto_conteo, "12/12 mejora");
    const auto uno = geometria_incidencias({{"X", 3, 1}}, 600, 215);
    // A single row takes the whole 182 px, and its bar is 16 px lower than the row: 166 px.
    EXPECT_DOUBLE_EQ(uno.filas[0].gestionadas.height(), (215.0 - 33.0) - 16.0);
    // Narrow widget: a 70 px track and the counts in the last 99 px.
    const auto estrecho = geometria_incidencias({{std::string(40, 'x'), 0, 0}}, 200, 215);
    EXPECT_DOUBLE_EQ(estrecho.bw, 70.0);
    EXPECT_DOUBLE_EQ(estrecho.filas[0].conteo.left(), 200.0 - 99.0);
    // With every count at zero the divisor is raised to 1, so the scale is 70 / 1 and not a
    // division by zero.
    EXPECT_DOUBLE_EQ(estrecho.scale, 70.0);  // scale base at least 1
    // The 40-character name is shortened to 31 for drawing.
    EXPECT_EQ(estrecho.filas[0].texto_etiqueta.size(), 31);
    EXPECT_EQ(estrecho.filas[0].texto_conteo, "0/0 mejora");
}

TEST(OperacionGraficos, CargasPorModoYEscala) {
    EXPECT_EQ(geometria_cargas({}, 600, 220).modo, GeometriaCargas::Modo::vacio);
    // Each entry is the load number followed by its two counts. A single load has nothing to be
    // compared with, so it gets its own mode and a message naming load 12.
    const auto una = geometria_cargas({{12, 3, 1}}, 600, 220);
    EXPECT_EQ(una.modo, GeometriaCargas::Modo::una);
    EXPECT_EQ(una.mensaje, "Carga 12 analizada. La siguiente carga habilitará la evolución carga contra carga.");
    const auto dos = geometria_cargas({{1, 10, 0}, {2, 4, 2}}, 600, 220);
    // Loads share the width minus 62 px: 538 / 2 = 269.
    EXPECT_DOUBLE_EQ(dos.slot, 269.0);
    // The bar is 0.26 of the slot but at most 34 px: 0.26 × 269 is about 69.9, so the limit
    // applies here.
    EXPECT_DOUBLE_EQ(dos.bw, 34.0);
    EXPECT_DOUBLE_EQ(dos.area, 160.0);
    EXPECT_DOUBLE_EQ(dos.pares[0].verde.height(), 160.0);  // largest sum, other count 0
    EXPECT_DOUBLE_EQ(dos.pares[0].verde.top(), 18.0);
    EXPECT_DOUBLE_EQ(dos.pares[0].lavanda.height(), 0.0);
    // The plot runs from 18 to 178, so the caption at 183 starts 5 px below the base line.
    EXPECT_DOUBLE_EQ(dos.pares[0].pie.top(), 220.0 - 37.0);
    // Each bar carries its count just above it.
    EXPECT_EQ(dos.pares[1].valor_verde, "4");
    EXPECT_EQ(dos.pares[1].valor_lavanda, "2");
    // Four grid lines split the 160 px into thirds, and positions are truncated, not rounded: 18 +
    // 106.67 = 124.67 gives 124. The inner parentheses keep the commas in the braces from being
    // read as extra macro arguments.
    EXPECT_EQ((std::vector<int>{18, 71, 124, 178}), dos.lineas_y);
    std::vector<DatoCarga> diez;
    for (int i = 1; i <= 10; ++i) diez.push_back({i, 0, 0});
    const auto g = geometria_cargas(diez, 600, 220);
    // Only the latest seven of the ten loads are kept, so the first one shown is load 4.
    ASSERT_EQ(g.pares.size(), 7u);
    EXPECT_EQ(g.pares.front().texto, "Carga 4");
    EXPECT_NEAR(g.slot, 538.0 / 7.0, 1e-9);
    // With seven slots 0.26 of the slot is about 19.98 px, below the 34 px limit, so the
    // proportion decides.
    EXPECT_NEAR(g.bw, 0.26 * 538.0 / 7.0, 1e-9);
    // All counts are zero, and the maximum is held at 1 so that bar heights can still be divided
    // by it.
    EXPECT_DOUBLE_EQ(g.mx, 1.0);
}

// ---- PDF slices ------------------------------------------------------------------------------------------

TEST(OperacionPdf, CortesDeLosEjemplos) {
    // The image is fitted to the page width, 1600 / 800 = 2, so one page holds 1000 / 2 = 500
    // image rows. The 1250 rows then split into 500, 500 and 250.
    const auto tres = plan_pdf(QRectF(0, 0, 1600, 1000), QSize(800, 1250));
    EXPECT_DOUBLE_EQ(tres.scale, 2.0);
    EXPECT_EQ(tres.source_page_h, 500);
    ASSERT_EQ(tres.cortes.size(), 3u);
    EXPECT_EQ(tres.cortes[1].src, QRect(0, 500, 800, 500));
    EXPECT_EQ(tres.cortes[2].src, QRect(0, 1000, 800, 250));
    // The last slice keeps the common scale, 250 × 2 = 500, instead of being stretched to fill the
    // page.
    EXPECT_DOUBLE_EQ(tres.cortes[2].target.height(), 500.0);
    // A height that is an exact multiple of the page, 1000 = 2 × 500, must not add an empty third
    // page.
    EXPECT_EQ(plan_pdf(QRectF(0, 0, 1600, 1000), QSize(800, 1000)).cortes.size(), 2u);
    const auto trunc = plan_pdf(QRectF(10, 20, 1500, 1000), QSize(500, 334));
    EXPECT_DOUBLE_EQ(trunc.scale, 3.0);
    // 1000 / 3 is cut down to 333. Rounding up would give 334 × 3 = 1002, taller than the page.
    EXPECT_EQ(trunc.source_page_h, 333);
    ASSERT_EQ(trunc.cortes.size(), 2u);
    // The one row beyond 333 gets a page of its own, so no image row is lost to the truncation.
    EXPECT_EQ(trunc.cortes[1].src.height(), 1);
    EXPECT_DOUBLE_EQ(trunc.cortes[1].target.height(), 3.0);
    EXPECT_EQ(trunc.cortes[1].target.topLeft(), QPointF(10, 20));  // every slice from the top of the page
    // The inset is 35 on each side, so each dimension loses 70: 1000 to 930 and 800 to 730.
    EXPECT_EQ(area_dibujo(QRectF(0, 0, 1000, 800)), QRectF(35, 35, 930, 730));
}

}  // namespace
