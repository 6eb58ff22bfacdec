// The explanation layer: value helpers, comparison periods, header, and the
// signal hierarchy table with its HTML block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"

namespace {

namespace ase = core::servicios::agenda_seguimiento_explicable;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

Valor t(const char* s) { return Valor{std::string(s)}; }
// Integer and floating-point values are kept apart because the formatters treat them differently:
// html() writes n(12) as 12 and r(12) as 12.0.
Valor n(std::int64_t v) { return Valor{v}; }
Valor r(double v) { return Valor{v}; }

TEST(AgendaExplicableValores, FormatosYPeriodos) {
    // Halves round to the even neighbour: 1234567.5 goes up to 1,234,568 and 2.5 goes down to 2.
    // The same rule gives 87.2 for 87.25 with one decimal, so a change to rounding halves up would
    // break these cases.
    EXPECT_EQ(ase::importe(r(1234567.5)), "$1,234,568");
    EXPECT_EQ(ase::importe(r(2.5)), "$2");
    EXPECT_EQ(ase::importe(n(-1500)), "-$1,500");
    // Text that holds a number is accepted as an amount. Null, other text and text that parses to
    // a NaN all give N/D.
    EXPECT_EQ(ase::importe(t("1200")), "$1,200");
    EXPECT_EQ(ase::importe(Valor{}), "N/D");
    EXPECT_EQ(ase::importe(t("abc")), "N/D");
    EXPECT_EQ(ase::importe(t("nan")), "N/D");  // never "$nan"
    EXPECT_EQ(ase::puntos(r(87.25)), "87.2");
    EXPECT_EQ(ase::puntos(n(90)), "90.0");
    EXPECT_EQ(ase::puntos(t("x")), "N/D");
    EXPECT_EQ(ase::fec(Valor{}), "Sin fecha");
    EXPECT_EQ(ase::fec(t("")), "Sin fecha");
    // An integer zero counts as a missing date, just like null and empty text. Of the text forms,
    // the year-first one is read, with or without a time, and the day-first one is not.
    EXPECT_EQ(ase::fec(n(0)), "Sin fecha");
    EXPECT_EQ(ase::fec(t("2026-08-31")), "31/08/2026");
    EXPECT_EQ(ase::fec(t("2026-08-31 10:00:00")), "31/08/2026");
    EXPECT_EQ(ase::fec(t("31/08/2026")), "Sin fecha");
    EXPECT_EQ(ase::html(Valor{}), "");
    // All five special characters are escaped, quotes included, and accented letters pass through
    // untouched. The apostrophe must come out in its hexadecimal form, since other expected
    // strings are compared literally.
    EXPECT_EQ(ase::html(t("O'Brien & <Cía> \"x\"")), "O&#x27;Brien &amp; &lt;Cía&gt; &quot;x&quot;");
    EXPECT_EQ(ase::html(r(12)), "12.0");
    EXPECT_EQ(ase::html(n(12)), "12");
    // Case does not matter when the colour is looked up. CRECER and a missing family share the
    // same grey, so that colour alone does not tell them apart.
    EXPECT_EQ(ase::color_familia(t("recuperar")), "#B54734");
    EXPECT_EQ(ase::color_familia(t(" CRECER ")), "#5E6874");
    EXPECT_EQ(ase::color_familia(Valor{}), "#5E6874");

    // Both spellings of the cut must give the same periods. Each block has 90 days counting both
    // ends: the recent one runs from cut - 89 to the cut, and the earlier one from cut - 179 to
    // cut - 90, with no gap or overlap.
    for (const Valor corte : {t("2026-08-31"), t("2026-08-31 23:59:00")}) {
        const auto p = ase::periodos_comparacion(corte);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->anterior, std::make_pair(Fecha(2026, 3, 5), Fecha(2026, 6, 2)));
        EXPECT_EQ(p->reciente, std::make_pair(Fecha(2026, 6, 3), Fecha(2026, 8, 31)));
    }
    // The recent block crosses 29 February 2024: 29 days of December, 31 of January, 29 of
    // February and 1 of March make 90.
    const auto bisiesto = ase::periodos_comparacion(t("2024-03-01"));
    EXPECT_EQ(bisiesto->anterior, std::make_pair(Fecha(2023, 9, 4), Fecha(2023, 12, 2)));
    EXPECT_EQ(bisiesto->reciente, std::make_pair(Fecha(2023, 12, 3), Fecha(2024, 3, 1)));
    // A cut that is missing or unreadable gives an empty optional, so callers have to check before
    // using the periods.
    EXPECT_FALSE(ase::periodos_comparacion(Valor{}));
    EXPECT_FALSE(ase::periodos_comparacion(t("")));
    EXPECT_FALSE(ase::periodos_comparacion(t("31/08/2026")));
    EXPECT_EQ(ase::fecha_legible(Fecha(2026, 8, 31)), "31/08/2026");
    EXPECT_EQ(ase::fecha_legible(std::nullopt), "No disponible");

    // Without a family the header falls back to the word OPORTUNIDAD and the grey colour. The
    // title is plain text and is escaped here, so callers must not escape it beforehand.
    EXPECT_EQ(ase::_cabecera(Valor{}, Valor{}, t("A&B")),
              "<div style=\"border-left:5px solid #5E6874;padding-left:12px\"><p style=\"font-size:12px;color:#5E6874;"
              "font-weight:700\">OPORTUNIDAD · CORTE Sin fecha</p><h2 style=\"margin-top:2px\">A&amp;B</h2></div>");
}

TEST(AgendaExplicableJerarquia, TablaDeCasos) {
    struct Caso {
        // The last three cases leave the record empty, so the signal is read from the agenda row.
        // There senal_origen goes before detector: the row with "|En riesgo||" and "Crítico"
        // yields CLIENTE EN RIESGO, and the empty pieces around the bars are dropped.
        Registro op, fila;
        // The main signal depends on its kind and not on its position: in "Riesgo alto · Recompra
        // vencida" the second piece is chosen. Known signals get a fixed title; unknown ones are
        // their own text in capitals, with "+" turned into "Y".
        std::string principal;
        // What is left after taking the main signal, in its original spelling. When a piece is
        // repeated, as in the "cruce" case, one copy becomes the main signal and the other stays
        // here.
        std::vector<std::string> secundarias;
        // Just the opening words of the summary are compared, so the rest of the sentence can
        // change without touching the table.
        std::string resumen_inicio;
    };
    // The middle dot and the vertical bar split the detector text, while a hyphen does not:
    // "Crítico - a" stays whole. The match also ignores missing accents ("Proxima compra cliente")
    // and surrounding words ("sin caída facturación" still counts as a billing drop). With no text
    // at all, the result is a generic request to look at the opportunity.
    const std::vector<Caso> casos{
        {{{"familia", t("recuperar")}, {"detector", t("Riesgo alto · Recompra vencida")}},
         {},
         "RECOMPRA VENCIDA",
         {"Riesgo alto"},
         "El ciclo habitual"},
        {{{"familia", t("RECUPERAR")}, {"detector", t("Cliente en riesgo alto")}},
         {},
         "CLIENTE EN RIESGO ALTO",
         {},
         "La clasificación"},
        {{{"familia", t("RECUPERAR")}, {"detector", t("sin caída facturación|SKUs abandonados")}},
         {},
         "CAÍDA DE FACTURACIÓN",
         {"SKUs abandonados"},
         "Orbel identificó"},
        {{{"familia", t("VIZAZIZO")}, {"detector", t("Precio por revisar")}},
         {},
         "BRECHA DE PRECIO",
         {},
         "El precio observado"},
        {{{"familia", t("ANTICIPAR")}, {"detector", t("Próxima recompra cliente + SKU")}},
         {},
         "RECOMPRA PRÓXIMA DE PRODUCTO",
         {},
         "El historial mostraba una posible recompra de uno"},
        {{{"familia", t("ANTICIPAR")}, {"detector", t("Proxima compra cliente")}},
         {},
         "PRÓXIMA COMPRA DEL CLIENTE",
         {},
         "El historial"},
        {{{"familia", t("CRecer")}, {"detector", t("cruce  +  categoría, nueva | cruce  +  categoría, nueva")}},
         {},
         "CRUCE   Y   CATEGORÍA, NUEVA",
         {"cruce  +  categoría, nueva"},
         "Orbel registró este motivo"},
        {{},
         {{"motor_origen", t("RECUPERAR")}, {"senal_origen", t("|En riesgo||")}, {"detector", t("Crítico")}},
         "CLIENTE EN RIESGO",
         {},
         "La relación"},
        {{}, {{"familia", t("crecer")}, {"detector", t("Crítico - a")}}, "CRÍTICO - A", {}, "Orbel registró"},
        {{}, {{"familia", t("vizazizo")}}, "REVISAR OPORTUNIDAD", {}, "Revise la información"},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto j = ase::jerarquia_senales(casos[i].op, casos[i].fila);
        EXPECT_EQ(j.principal, casos[i].principal) << i;
        EXPECT_EQ(j.secundarias, casos[i].secundarias) << i;
        // rfind with position 0 can match only at the start, so this is a prefix test. The index
        // and the full summary are printed on failure to identify the case.
        EXPECT_EQ(j.resumen.rfind(casos[i].resumen_inicio, 0), 0u) << i << ": " << j.resumen;
    }
    const auto j = ase::jerarquia_senales(casos[0].op);
    // The family is returned in capitals, but the original text keeps the engine's spelling
    // because the HTML block quotes it.
    EXPECT_EQ(j.familia, "RECUPERAR");
    EXPECT_EQ(j.original, "Riesgo alto · Recompra vencida");
    const auto vacia = ase::jerarquia_senales({}, casos.back().fila);
    EXPECT_EQ(vacia.familia, "VIZAZIZO");
    // The generic title shown for a record without signals is not copied into the original text,
    // which stays empty.
    EXPECT_EQ(vacia.original, "");
    EXPECT_EQ(ase::jerarquia_senales().familia, "");
}

TEST(AgendaExplicableJerarquia, BloqueHtml) {
    // The markup in the signal checks the order of the steps: the title must be put in capitals
    // before it is escaped. The other way round, the entity itself would be altered and the
    // browser would show it wrongly.
    const Registro solo{{"familia", t("CRECER")}, {"detector", t("A<b>")}};
    EXPECT_EQ(ase::senales_secundarias_html(solo),
              "<h3>Motivo principal para actuar</h3>\n<p><b>A&lt;B&gt;</b>. Orbel registró este motivo en el último "
              "corte comercial. Compruebe si sigue vigente.</p>\n<p style=\"color:#66717A;font-size:11px\"><b>Registro "
              "original del motor:</b> A&lt;b&gt;</p>");
    const Registro op{{"familia", t("RECUPERAR")}, {"detector", t("Recompra vencida · Caída facturación & más")}};
    ase::DiagnosticoProductos diag;
    diag.venta_anterior = 1000;
    // A recent sale of zero is a real figure and has to be printed as $0, not treated as missing.
    diag.venta_actual = 0;
    const std::string con = ase::senales_secundarias_html(op, {}, &diag);
    EXPECT_NE(con.find("<h3>Otros indicios que observó Orbel</h3><p>Caída facturación &amp; más</p>"),
              std::string::npos);
    EXPECT_NE(con.find("<p><b>En los dos últimos bloques de 90 días:</b> $1,000 antes y $0 después."),
              std::string::npos);
    // Line breaks are counted to detect extra blocks: the comparison line adds exactly one, so the
    // same record without a diagnosis has 4.
    EXPECT_EQ(std::count(con.begin(), con.end(), '\n'), 5);
    const std::string sin_diagnostico = ase::senales_secundarias_html(op);
    EXPECT_EQ(std::count(sin_diagnostico.begin(), sin_diagnostico.end(), '\n'), 4);
    // A billing drop as the main motive adds no comparison line.
    const Registro principal{{"familia", t("VIZAZIZO")}, {"detector", t("Caída facturación · Otro")}};
    // The diagnosis is passed here too, so the missing line is due to the main signal and not to a
    // lack of data.
    EXPECT_EQ(ase::senales_secundarias_html(principal, {}, &diag).find("bloques de 90"), std::string::npos);
    EXPECT_NE(ase::senales_secundarias_html().find("Sin señales registradas</p>"), std::string::npos);
}

// Today's date is an argument, which keeps these texts independent of the day on which the tests
// run.
TEST(AgendaExplicablePorQueAhora, RelecturaContraCorteYHoy) {
    const Valor corte = t("2026-08-31");
    EXPECT_EQ(ase::por_que_ahora_vigente({}, corte, Fecha(2026, 9, 10)),
              "Esta oportunidad procede de un análisis con corte 31/08/2026. No se guardó un plazo específico de "
              "compra. Consulte el siguiente compromiso de la gestión antes de actuar.");
    EXPECT_NE(ase::por_que_ahora_vigente({}, Valor{}, Fecha(2026, 9, 10)).find("con corte No disponible."),
              std::string::npos);

    // The marker is recognised in any mix of capitals, without a space after the colon and in the
    // middle of a longer text. This row and the year-first one below must produce identical
    // sentences.
    const Registro dmy{
        {"por_que_ahora", t(" Su próxima compra habitual se estima en 3 días. fecha ESTIMADA:15/09/2026. ")}};
    const Registro iso{{"por_que_ahora", t("Fecha estimada: 2026-09-15.")}};
    for (const Registro* fila : {&dmy, &iso}) {
        // The days are counted from today and not from the cut: from 10 to 15 September there are
        // 5. On the day itself and after it, the wording changes instead of showing zero or a
        // negative number.
        EXPECT_EQ(ase::por_que_ahora_vigente(*fila, corte, Fecha(2026, 9, 10)),
                  "Orbel estimó una posible recompra para el 15/09/2026 usando datos hasta el 31/08/2026. Faltan 5 "
                  "días respecto a hoy. Es una estimación histórica; compruebe que la información esté actualizada.");
        EXPECT_EQ(ase::por_que_ahora_vigente(*fila, corte, Fecha(2026, 9, 15)),
                  "Orbel había estimado una posible recompra para hoy (15/09/2026) con información disponible hasta el "
                  "31/08/2026. Revise las ventas recientes y confirme la necesidad con el cliente.");
        EXPECT_EQ(
            ase::por_que_ahora_vigente(*fila, corte, Fecha(2026, 10, 1))
                .rfind("Con los datos disponibles al 31/08/2026, Orbel estimó una posible recompra para el 15/09/2026. "
                       "Esa fecha ya pasó.",
                       0),
            0u);
    }
    // An impossible date, or no marker: wrapped only when the cut lies in the past.
    const Registro imposible{{"por_que_ahora", t("Fecha estimada: 31/09/2026.")}};
    // September has no day 31, so the estimate is discarded and the stored sentence is quoted in
    // full with a warning about its cut.
    EXPECT_EQ(ase::por_que_ahora_vigente(imposible, corte, Fecha(2026, 9, 10)),
              "Motivo calculado con las ventas disponibles al 31/08/2026: Fecha estimada: 31/09/2026. El plazo "
              "original corresponde a ese corte, no necesariamente al día de hoy. Compruebe la información más "
              "reciente antes de actuar.");
    const Registro sin_marca{{"por_que_ahora", t("  Orbel activó la alerta de recompra al corte. ")}};
    // The cut is today, so the sentence is still current and is returned with its outer spaces
    // removed and nothing else.
    EXPECT_EQ(ase::por_que_ahora_vigente(sin_marca, corte, Fecha(2026, 8, 31)),
              "Orbel activó la alerta de recompra al corte.");
    // Without a cut there is nothing to compare with today, so no warning is added however late
    // the date is.
    EXPECT_EQ(ase::por_que_ahora_vigente(sin_marca, Valor{}, Fecha(2026, 9, 30)),
              "Orbel activó la alerta de recompra al corte.");
}

// Builds a product row whose change in money is derived from the two sales, so a fall comes out
// negative. The SKU and the units (12 to 3) are fixed, even for rows used as rises.
core::servicios::equipo_capas::FilaSku producto(const std::string& nombre, double antes, double despues) {
    core::servicios::equipo_capas::FilaSku f;
    f.producto = nombre;
    f.sku = "SKU";
    f.venta_anterior = antes;
    f.venta_actual = despues;
    f.variacion_pesos = despues - antes;
    f.unidades_anteriores = 12.0;
    f.unidades_actuales = 3.0;
    return f;
}

TEST(AgendaExplicableProductos, LecturaYComparacion) {
    // A null diagnosis is a normal input and gives a short notice instead of empty tables.
    EXPECT_EQ(ase::productos_html({}, nullptr),
              "<p>No hay diagnóstico comparable por producto en el corte consultado.</p>");
    ase::DiagnosticoProductos d;
    d.venta_anterior = 1000;
    // A difference of 0.004 counts as no change, while the 0.40 tried further down counts as a
    // rise even though it prints as $0. The decision is taken on the amounts and not on the
    // rounded text.
    d.venta_actual = 1000.004;
    EXPECT_EQ(
        ase::lectura_productos(&d),
        "Las compras totales del cliente se mantuvieron prácticamente iguales. No hay diferencias por producto "
        "registradas en estos dos periodos. Confirme con el cliente los motivos antes de proponer una reposición.");
    ase::DiagnosticoProductos sin_compras;  // $0 in both periods is no purchase, not an even one
    EXPECT_EQ(ase::lectura_productos(&sin_compras)
                  .rfind("El cliente no registró compras en ninguno de los dos periodos. No hay diferencias", 0),
              0u);
    d.venta_actual = 1000.40;
    EXPECT_EQ(ase::lectura_productos(&d).rfind("Las compras del cliente subieron $0 entre ambos periodos.", 0), 0u);
    d.venta_actual = 600;
    // Thirteen falls are one more than the table shows. The first name contains markup, so the
    // same data also checks the escaping in both the reading and the table.
    for (int i = 0; i < 13; ++i) d.bajas.push_back(producto(i == 0 ? "A&B <x>" : "P" + std::to_string(i), 100, 50));
    for (int i = 0; i < 3; ++i) d.alzas.push_back(producto("S" + std::to_string(i), 10, 20));
    // The reading names at most three falls and two rises, so P3 and S2 are left out. The $400
    // comes from the two totals, 1000 and 600, since the net variation has not been set yet.
    EXPECT_EQ(ase::lectura_productos(&d),
              "Las compras del cliente bajaron $400 entre ambos periodos. Los principales descensos están en: A&amp;B "
              "&lt;x&gt;, P1, P2. También crecieron: S0, S1. Confirme con el cliente los motivos antes de proponer "
              "una reposición.");
    d.variacion_neta = -400;

    // The cut stored in the record lets the table headings show real dates; without any cut they
    // just say how long each period is.
    const Registro op{{"fecha_corte_explicacion_v3", t("2026-08-31")},
                      {"producto_asociado_v3", t("Café <1kg> (SKU-1)")}};
    const std::string h = ase::productos_html(op, &d);
    EXPECT_NE(
        h.find("<th>Anterior<br/><small>05/03/2026 al 02/06/2026</small></th><th>Reciente<br/><small>03/06/2026 al "
               "31/08/2026</small></th>"),
        std::string::npos);
    EXPECT_NE(h.find("<p><b>Periodo anterior:</b> 05/03/2026 al 02/06/2026 (90 días) · <b>Periodo reciente:</b> "
                     "03/06/2026 al 31/08/2026 (90 días).</p>"),
              std::string::npos);
    EXPECT_NE(h.find("<tr><td>A&amp;B &lt;x&gt;<br/><small>SKU</small></td><td align=\"right\">$100</td><td "
                     "align=\"right\">$50</td><td align=\"right\">-$50</td><td align=\"right\">12.0 → 3.0</td></tr>"),
              std::string::npos);
    EXPECT_NE(h.find("<p>Se muestran 12 de 13 productos de esta categoría.</p>"), std::string::npos);
    // P12 is the thirteenth fall, the first one beyond the limit. The trailing tag in the search
    // makes it match a table cell and not some other mention.
    EXPECT_EQ(h.find("P12<br/>"), std::string::npos);
    EXPECT_NE(h.find("con un producto concreto: Café &lt;1kg&gt; (SKU-1)."), std::string::npos);
    EXPECT_NE(h.find("Antes $1,000 · Después $600 · Diferencia -$400."), std::string::npos);

    // Exactly twelve rows fit, so the notice about hidden products must disappear. The rises are
    // emptied to check that their section keeps its heading and explains that it has no rows.
    d.bajas.resize(12);
    d.alzas.clear();
    // The record is empty here, so the cut arrives through the third argument. With no associated
    // product, the closing text speaks of the client's purchases as a whole.
    const std::string sin_alzas = ase::productos_html({}, &d, t("2026-08-31"));
    EXPECT_EQ(sin_alzas.find("Se muestran 12"), std::string::npos);
    EXPECT_NE(
        sin_alzas.find("<h3 style=\"color:#25775F\">PRODUCTOS QUE AUMENTARON</h3>\n<p>No se detectaron productos de "
                       "este grupo en los periodos comparados.</p>"),
        std::string::npos);
    EXPECT_NE(sin_alzas.find("al analizar las compras del cliente en conjunto"), std::string::npos);
    EXPECT_NE(
        ase::productos_html({}, &d).find("<th>Periodo anterior (90 días)</th><th>Periodo reciente (90 días)</th>"),
        std::string::npos);
    EXPECT_EQ(ase::calendario_producto(Valor{}),
              "Dos periodos consecutivos de 90 días anteriores o iguales al último corte comercial.");
}

TEST(AgendaExplicablePuntuacion, ScoreYResultado) {
    ase::ScoreExplicado datos;
    datos.score = 86.25;
    // The four rows follow the order in which an explanation is chosen: a known component uses its
    // fixed text even if another was saved, "Confianza" is recognised by name despite its code, an
    // unknown one uses its saved text, and one with neither gets a default sentence.
    datos.componentes = {{"IMPACTO", "Impacto", 30.0, 40.0, "otro texto"},
                         {"x", "Confianza", std::nullopt, 30.0, ""},
                         {"x", "Otro", 5.0, 10.0, "Significado <guardado>"},
                         {"x", "Otro", 5.0, 10.0, ""}};
    EXPECT_EQ(ase::explicar_componente(datos.componentes[0]),
              "Qué peso económico o comercial tiene esta oportunidad frente a otras comparables.");
    EXPECT_EQ(ase::explicar_componente(datos.componentes[1]),
              "Qué tan suficiente y consistente fue la información histórica para generar la señal.");
    // The explanation is returned as plain text; score_html escapes it when it builds the block,
    // which is why the same text is expected with entities below.
    EXPECT_EQ(ase::explicar_componente(datos.componentes[2]), "Significado <guardado>");
    EXPECT_EQ(ase::explicar_componente(datos.componentes[3]), "No hay explicación adicional guardada.");

    const Registro op{{"familia", t("CRECER")}, {"detector", t("Cruce")}};
    const Registro fila{{"motivo", t("Motivo & fila")}, {"por_que_ahora", t("Texto")}};
    const std::string h = ase::score_html(op, &datos, fila, t("2026-08-31"));
    EXPECT_NE(h.find("<p style=\"font-size:17px\"><b>Prioridad total: 86.2 de 100 puntos</b></p>"), std::string::npos);
    EXPECT_NE(h.find("<p><b>Impacto — 30.0 de 40.0 puntos</b><br/>Qué peso"), std::string::npos);
    // Missing points are announced as not available, so that they are not mistaken for a score of
    // zero.
    EXPECT_NE(h.find("<p><b>Confianza — No disponible</b>"), std::string::npos);
    EXPECT_NE(h.find("Significado &lt;guardado&gt;"), std::string::npos);
    EXPECT_NE(h.find("\n<p>Motivo &amp; fila</p>"), std::string::npos);
    EXPECT_NE(h.find("<h3>Por qué se mostró para atención</h3>"), std::string::npos);
    const std::string sin = ase::score_html({}, nullptr);
    // A null score replaces the points with a notice, but the main motive is still written after
    // it.
    EXPECT_NE(
        sin.find("\n<p>Esta oportunidad no tiene guardado el detalle de su puntuación.</p>\n<h3>Motivo principal"),
        std::string::npos);
    EXPECT_EQ(sin.find("Por qué se mostró"), std::string::npos);

    EXPECT_EQ(ase::resultado_html({}),
              "<h3>Resultados observados · Todavía no hay una fecha de gestión con la que comparar las ventas.</h3>\n"
              "<p><b>Fecha de referencia:</b> Sin fecha · <b>Última venta cargada:</b> Sin fecha</p>\n<p></p>\n"
              "<p style=\"color:#66717A\">Son ventas del CLIENTE, no del vendedor asignado; una compra posterior no "
              "demuestra causalidad. No sumar múltiples oportunidades del mismo cliente.</p>");
    // While the window is incomplete both sales are shown, even a zero, and the later one is
    // marked as partial. Once the state is EVALUABLE_30D that mark goes away and just the space
    // before the closing tag remains.
    const Registro parcial{
        {"estado", t("VENTANA_INCOMPLETA")}, {"venta_previa_30d", n(1000)}, {"venta_posterior_30d", n(0)}};
    EXPECT_NE(ase::resultado_html(parcial).find("<p>Previos: $1,000 · Posteriores: $0 (ventana parcial)</p>"),
              std::string::npos);
    const Registro evaluable{
        {"estado", t("EVALUABLE_30D")}, {"venta_previa_30d", n(1000)}, {"venta_posterior_30d", n(5)}};
    EXPECT_NE(ase::resultado_html(evaluable).find("Posteriores: $5 </p>"), std::string::npos);
    // An unknown state is shown as it is stored, and the sales figures are left out even though
    // one of them is present.
    const Registro otro{{"estado", t("RARO")}, {"venta_previa_30d", n(1000)}};
    EXPECT_EQ(ase::resultado_html(otro).find("Previos"), std::string::npos);
    EXPECT_EQ(ase::resultado_html(otro).rfind("<h3>Resultados observados · RARO</h3>", 0), 0u);
}

TEST(AgendaExplicableResumen, ConYSinRegistroGerencial) {
    // The row has its own family, responsible person, score and amount, so the two halves of the
    // test can tell whether each value was taken from the row or from the management record.
    const Registro fila{{"motor_origen", t("RECUPERAR")},
                        {"accion", t("Llamar & cerrar")},
                        {"cliente", t("Cía <1>")},
                        {"motivo", t("Motivo guardado")},
                        {"responsable", t("Ana")},
                        {"score_orbel", r(87.25)},
                        {"monto", n(0)},
                        {"por_que_ahora", t("Texto.")},
                        {"fecha_proxima_gestion", t("2026-09-01")}};
    // With no management record the whole summary is built from the row, and the saved motive
    // stands in for the executive text.
    const std::string sin_op = ase::resumen_agenda(fila, {}, nullptr, nullptr, t("2026-08-31"));
    EXPECT_EQ(sin_op.rfind("<div style=\"border-left:5px solid #B54734;", 0), 0u);
    EXPECT_NE(sin_op.find("font-weight:700\">RECUPERAR · CORTE 31/08/2026</p><h2 style=\"margin-top:2px\">Llamar &amp; "
                          "cerrar</h2></div>\n<p><b>Cliente:</b> Cía &lt;1&gt;</p>\n<h3>Motivo principal"),
              std::string::npos);
    EXPECT_NE(sin_op.find("<h3>Por qué lo detectó Orbel</h3><p>Motivo guardado</p>"), std::string::npos);
    EXPECT_NE(sin_op.find("Aún no hay un análisis ampliado"), std::string::npos);
    EXPECT_EQ(sin_op.find("Qué cambió en sus compras"), std::string::npos);
    // The responsible person in the row is the seller linked to the sales, not someone assigned by
    // management, so the assignment stays empty.
    EXPECT_NE(sin_op.find("<p><b>Asignado por gerencia:</b> Sin asignar</p>\n<p style=\"color:#66717A\">Vendedor "
                          "asociado a las ventas: Ana."),
              std::string::npos);
    EXPECT_NE(sin_op.find("<p><b>Próximo compromiso registrado:</b> 01/09/2026</p>"), std::string::npos);
    EXPECT_NE(sin_op.find("<b>Prioridad de Orbel: 87.2/100.</b>"), std::string::npos);
    // An amount of zero is still a stored value and gets its line. It is an absent amount that
    // removes it, as the second half shows.
    EXPECT_NE(sin_op.find("<p><b>Importe de referencia:</b> $0. No es dinero"), std::string::npos);
    EXPECT_EQ(sin_op.find("Productos: "), std::string::npos);

    // Once a record exists its values win over the row's: the colour becomes that of ANTICIPAR
    // although the row says RECUPERAR, and Luis is now shown as assigned. Fields the record lacks
    // are not filled in from the row.
    const Registro op{{"familia", t("ANTICIPAR")}, {"responsable", t("Luis")}};
    ase::Ejecutivo e;
    e.titulo = "Preparar próxima conversación comercial";
    e.situacion = "Compró menos.";
    e.productos = "Bajó el café.";
    e.accion = "Llamar hoy.";
    ase::DiagnosticoProductos d;
    d.venta_anterior = 10;
    const std::string con_op = ase::resumen_agenda(fila, op, &e, &d, t("2026-08-31"));
    EXPECT_NE(con_op.find("#37649D"), std::string::npos);
    EXPECT_NE(con_op.find("<h2 style=\"margin-top:2px\">Preparar próxima conversación comercial</h2>"),
              std::string::npos);
    EXPECT_NE(con_op.find("<h3>Qué hacer</h3>\n<p>Llamar hoy.</p>"), std::string::npos);
    EXPECT_NE(con_op.find("<h3>Qué cambió en sus compras</h3><p>Compró menos.</p>"), std::string::npos);
    EXPECT_EQ(con_op.find("Por qué lo detectó Orbel"), std::string::npos);
    EXPECT_EQ(con_op.find("Aún no hay un análisis ampliado"), std::string::npos);
    EXPECT_NE(con_op.find("<b>Prioridad de Orbel: N/D/100.</b>"), std::string::npos);  // from the record, missing there
    EXPECT_EQ(con_op.find("Importe de referencia"), std::string::npos);
    EXPECT_NE(con_op.find("Asignado por gerencia:</b> Luis"), std::string::npos);
    EXPECT_NE(con_op.find("Productos: <b>Periodo anterior:</b>"), std::string::npos);

    // An empty row must still give a complete header with neutral wording and colour.
    EXPECT_NE(ase::resumen_agenda({}).find("#5E6874;font-weight:700\">OPORTUNIDAD · CORTE Sin fecha</p><h2 "
                                           "style=\"margin-top:2px\">Revisar oportunidad</h2>"),
              std::string::npos);
}

TEST(AgendaExplicableInteligencia, IndicesPorClaveYPorId) {
    // Ids are accepted as an integer, a whole floating-point number or text with spaces around it.
    // "57.5", "abc" and zero are rejected, while -3 is kept. A record with a rejected id is still
    // indexed by its key, and one without a usable key can still be found by its id.
    const std::vector<Registro> ops{
        {{"clave_oportunidad", t("1::RECUPERAR")}, {"oportunidad_id", n(57)}, {"score", n(90)}},
        {{"clave_oportunidad", t("1::RECUPERAR")}, {"oportunidad_id", r(58.0)}, {"score", n(80)}},
        {{"clave_oportunidad", t("")}, {"oportunidad_id", t(" 59 ")}},
        {{"clave_oportunidad", t("2::CRECER")}, {"oportunidad_id", t("57.5")}},
        {{"clave_oportunidad", t("3::CRECER")}, {"oportunidad_id", t("abc")}},
        {{"clave_oportunidad", t("4::CRECER")}, {"oportunidad_id", n(0)}},
        {{"oportunidad_id", n(-3)}},
        {},
    };
    // Layers are paired with records by position. There are two for eight records, so the
    // remaining ones are indexed without layers; the second is filled to show which record it
    // travels with.
    std::vector<core::servicios::equipo_capas::CapaOportunidad> capas(2);
    capas[1].ejecutivo_v33 = core::servicios::equipo_capas::ResumenEjecutivo{};
    const auto i = ase::indexar_inteligencia(ops, capas, std::string("2026-08-31 00:00:00"), std::nullopt, 7);
    // Four different keys remain: the first is repeated, and the empty and absent ones are not
    // indexed.
    EXPECT_EQ(i.por_clave.size(), 4u);
    EXPECT_EQ(i.por_clave.at("1::RECUPERAR").registro["score"], n(80));  // the later record, with its layers
    EXPECT_TRUE(i.por_clave.at("1::RECUPERAR").capa.ejecutivo_v33.has_value());
    std::vector<std::int64_t> ids;
    for (const auto& [id, op] : i.por_id) ids.push_back(id);
    // The map is walked in ascending order of id, so -3 comes first although its record is one of
    // the last in the list.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-3, 57, 58, 59}));
    EXPECT_EQ(i.corte, "2026-08-31 00:00:00");
    EXPECT_EQ(i.ejecucion_id, 7);
    EXPECT_EQ(i.version, "AGENDA_SEGUIMIENTO_JERARQUIA_DE_SENALES_V4_1_IDENTIDAD_20261031");
}

}  // namespace
