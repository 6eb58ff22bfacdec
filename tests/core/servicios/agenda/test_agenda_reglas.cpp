// The agenda's row rules: values, days text, signal phrases, trays and
// why-now texts of each family at their boundaries, action/motive texts and
// amounts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/agenda/agenda_comercial_orbel.hpp"

namespace {

namespace aco = core::servicios::agenda_comercial_orbel;
using aco::Fila;
using core::plataforma::Registro;
using core::plataforma::Valor;

// The literal goes through std::string first, so the value is built from text and not from a
// pointer.
Valor t(const char* s) { return Valor{std::string(s)}; }
// Integer and floating values need separate builders because the rules can tell them apart: n(12)
// reads as "12" while r(12.0) reads as "12.0", and only the integer 1 counts as true.
Valor n(std::int64_t v) { return Valor{v}; }
// The double parameter converts integer literals, so r(0) still builds a floating value rather
// than an integer one.
Valor r(double v) { return Valor{v}; }

// Each conversion is pinned together with its refusal case: input that cannot be read yields the
// caller's default or an empty result, not an exception.
TEST(AgendaValores, ConversionesYFormatos) {
    EXPECT_TRUE(aco::a_bool(t(" sí ")));
    EXPECT_TRUE(aco::a_bool(t("Si")));
    EXPECT_TRUE(aco::a_bool(n(1)));
    EXPECT_FALSE(aco::a_bool(r(1.0)));  // its text is "1.0"
    EXPECT_FALSE(aco::a_bool(Valor{}));
    // Conversion to integer goes through a decimal number and drops the fraction toward zero, so
    // "-7.9" gives -7 where rounding down would give -8.
    EXPECT_EQ(aco::a_int(t("7.9")), 7);
    EXPECT_EQ(aco::a_int(t("-7.9")), -7);
    // Infinity has no integer form, so the default passed as second argument comes back; NaN gets
    // the same treatment in a_float.
    EXPECT_EQ(aco::a_int(r(INFINITY), 5), 5);
    // A decimal comma is not accepted: "1,5" is refused whole instead of being read as 1 or 1.5.
    // Surrounding blanks and exponents are fine, as " 2e3 " shows.
    EXPECT_EQ(aco::a_float(t("1,5")), std::nullopt);
    EXPECT_EQ(aco::a_float(r(NAN), 3.0), 3.0);
    EXPECT_EQ(aco::a_float(t(" 2e3 ")), 2000.0);
    // Text made only of blanks counts as empty, which is why blank fields further down trigger the
    // same fallbacks as absent ones.
    EXPECT_EQ(aco::texto_seguro(t("   ")), "");
    EXPECT_EQ(aco::texto_seguro(Valor{}, "Sin responsable"), "Sin responsable");
    EXPECT_EQ(aco::texto_seguro(r(12.0)), "12.0");
    EXPECT_EQ(aco::texto_seguro(n(12)), "12");
    // Normalising trims, collapses inner blanks, removes accents and upper-cases. The eszett grows
    // into two letters, so the result can be longer in characters than the input.
    EXPECT_EQ(aco::normalizar_texto(t("  sí   señor ")), "SI SENOR");
    EXPECT_EQ(aco::normalizar_texto(t("straße")), "STRASSE");
    EXPECT_EQ(aco::moneda(r(1234.5)), "$1,234.50");
    EXPECT_EQ(aco::moneda(r(-1234.5)), "-$1,234.50");
    // The sign comes from the original number, not from the rounded one, so a tiny negative amount
    // keeps its minus although its digits are all zero. texto_dias does the opposite with -0.04.
    EXPECT_EQ(aco::moneda(r(-0.004)), "-$0.00");
    EXPECT_EQ(aco::moneda(r(0)), "$0.00");
    EXPECT_EQ(aco::moneda(Valor{}), "—");
    EXPECT_EQ(aco::moneda(t("abc")), "—");
    EXPECT_EQ(aco::formato_fecha(t("2024-03-05")), "05/03/2024");
    EXPECT_EQ(aco::formato_fecha(t("2024-03-05 10:30:00")), "05/03/2024");
    // Only year-first dates are read, with or without a time. A date already in the output format
    // is not recognised and gives an empty result, so formatting twice does not work.
    EXPECT_EQ(aco::formato_fecha(t("05/03/2024")), std::nullopt);
    EXPECT_EQ(aco::primer_valor({Valor{}, t("   "), t("x")}), t("x"));
    // When every candidate is null or blank the result is a null value, not the last blank text.
    EXPECT_EQ(aco::primer_valor({Valor{}, t(" ")}), Valor{});
}

TEST(AgendaValores, TextoDiasYSenales) {
    // The number is rounded to one decimal before singular or plural is chosen: 1.04 and 0.96 both
    // become 1.0 and read "1 día". The exact tie 2.25 goes to the even digit, 2.2. A whole result
    // loses its decimal, -1 takes the singular, and null or unreadable input counts as zero.
    const std::vector<std::pair<Valor, std::string>> dias{
        {n(1), "1 día"},       {r(1.04), "1 día"},   {r(0.96), "1 día"},   {n(0), "0 días"},
        {r(2.25), "2.2 días"}, {r(2.5), "2.5 días"}, {r(12.0), "12 días"}, {n(-1), "-1 día"},
        {Valor{}, "0 días"},   {t("x"), "0 días"},   {r(-0.04), "0 días"}};
    for (const auto& [v, esperado] : dias) EXPECT_EQ(aco::texto_dias(v), esperado) << esperado;

    // An empty signal list still yields a phrase, because the result is placed inside a sentence;
    // the account with no alerts in the action test gets exactly this wording in its motive.
    EXPECT_EQ(aco::unir_senales({}), "deterioro comercial");
    const Registro facturacion{{"rec_alerta_facturacion", Valor{true}}};
    EXPECT_EQ(aco::unir_senales(aco::senales_recuperar(Fila(facturacion))), "caída de facturación");
    // Flags may arrive as text or as an integer, not just as a boolean. The volume flag is given
    // first here, yet the phrase names the repurchase delay first, so the order does not follow
    // the one written in this row.
    const Registro dos{{"rec_alerta_volumen", t("TRUE")}, {"rec_alerta_ciclo", n(1)}};
    EXPECT_EQ(aco::unir_senales(aco::senales_recuperar(Fila(dos))), "retraso de recompra y caída de volumen");
    // With more than two signals, commas separate them and "y" joins only the last. Several
    // signals also switch the action to a general wording, whereas the cycle alert alone gives
    // "Contactar para recuperar la recompra".
    const Registro cuatro{{"rec_alerta_ciclo", Valor{true}},
                          {"rec_alerta_facturacion", Valor{true}},
                          {"rec_alerta_sku_abandonado", Valor{true}},
                          {"rec_alerta_volumen", Valor{true}}};
    EXPECT_EQ(aco::unir_senales(aco::senales_recuperar(Fila(cuatro))),
              "retraso de recompra, caída de facturación, productos abandonados y caída de volumen");
    EXPECT_EQ(aco::accion_recuperar(Fila(cuatro)), "Contactar para recuperar su nivel habitual de compra");
    EXPECT_EQ(aco::motivo_recuperar(Fila(cuatro)),
              "Orbel detectó retraso de recompra, caída de facturación, productos abandonados y caída de volumen en "
              "esta cuenta.");
}

// Builds a recovery row. The lower-case, padded family name makes each case depend on
// normalisation as well, and the default last purchase is what appears as 01/03/2025 in the
// expected texts.
Registro recuperar(std::optional<double> dias, std::optional<double> ciclo, bool alerta_ciclo, bool facturacion = false,
                   const char* ultima = "2025-03-01") {
    Registro f{{"motor_prioridad", t(" recuperar ")},
               {"rec_ultima_compra", t(ultima)},
               {"rec_estado_cliente", t("EN RIESGO")},
               {"rec_alerta_ciclo", Valor{alerta_ciclo}},
               {"rec_alerta_facturacion", Valor{facturacion}}};
    // An absent number leaves the field out of the row altogether, so the empty cases test a
    // missing field and not a null or zero one.
    if (dias) f.poner("rec_dias_sin_compra", Valor{*dias});
    if (ciclo) f.poner("rec_ciclo_habitual", Valor{*ciclo});
    return f;
}

TEST(AgendaMomento, RecuperarEnSusLimites) {
    struct Caso {
        Registro fila;
        std::string grupo;
        double urgencia;
        // For an active cycle alert that has reached its threshold this equals the days since the
        // alert; for a billing drop alone it equals the days over the cycle, which may be
        // negative. The remaining rows expect 999.
        std::optional<double> desde_alerta;
        // Days without purchase minus the threshold: 28 - 25 = 3. It is negative when the
        // threshold has not been reached, as in 35 - 38 = -3.
        std::optional<double> atraso;
        // Whole number of days that fits the cycle times 1.25, rounded: 20 gives 25, 10.4 gives
        // 13, and 30 gives 37.5, which becomes 38. A missing or zero cycle leaves it empty.
        std::optional<std::int64_t> umbral;
        std::string inicio;  // start of the why-now text
    };
    // Rows sit on both sides of each limit. With the cycle alert, 0 to 3 days since the threshold
    // means today, 4 to 25 this week, and 26 reactivation. With only a billing drop, up to 25 days
    // over the cycle stays in this week and 26 moves to reactivation. An alert flag below its
    // threshold, or without usable days and cycle, falls to the last tray even if billing also
    // dropped. The 14.0 - 10.4 is left as a subtraction because the comparison is exact and the
    // result differs from the literal 3.6.
    const std::vector<Caso> casos{
        {recuperar(25, 20, true), "ACTUAR HOY", 0, 0, 5, 25,
         "Orbel activó la alerta de recompra al corte. Su ciclo habitual es de 20 días y lleva 25 días sin comprar al "
         "corte. Última compra: 01/03/2025."},
        {recuperar(28, 20, true), "ACTUAR HOY", 3, 3, 8, 25,
         "Orbel activó la alerta de recompra 3 días antes del corte."},
        {recuperar(29, 20, true), "ATENDER ESTA SEMANA", 4, 4, 9, 25,
         "La alerta de recompra está activa desde 4 días antes del corte."},
        {recuperar(50, 20, true), "ATENDER ESTA SEMANA", 25, 25, 30, 25, "La alerta de recompra está activa"},
        {recuperar(51, 20, true), "REACTIVAR CARTERA", 26, 26, 31, 25,
         "La alerta de recompra llevaba activa 26 días al corte. La cuenta presenta retraso de recompra. Última compra: "
         "01/03/2025. Ya debe trabajarse como una reactivación de cartera y no como una urgencia nueva."},
        {recuperar(35, 30, true), "PROXIMA GESTION", 999, -3, 5, 38, "Orbel detectó una oportunidad de recuperación"},
        {recuperar(14, 10.4, true), "ACTUAR HOY", 1, 1, 14.0 - 10.4, 13,
         "Orbel activó la alerta de recompra 1 día antes del corte."},
        {recuperar(40, std::nullopt, true), "PROXIMA GESTION", 999, std::nullopt, std::nullopt, std::nullopt, "Orbel"},
        {recuperar(40, 0, true, true), "PROXIMA GESTION", 999, std::nullopt, std::nullopt, std::nullopt, "Orbel"},
        {recuperar(std::nullopt, 20, true), "PROXIMA GESTION", 999, std::nullopt, std::nullopt, std::nullopt, "Orbel"},
        {recuperar(30, 30, false, true), "ATENDER ESTA SEMANA", 0, std::nullopt, 0, 38,
         "La cuenta presenta caída de facturación. Todavía está dentro o muy cerca de su ciclo habitual. Conviene "
         "atenderla esta semana antes de que el deterioro avance."},
        {recuperar(20, 30, false, true), "ATENDER ESTA SEMANA", -10, std::nullopt, -10, 38, "La cuenta presenta"},
        {recuperar(55, 30, false, true), "ATENDER ESTA SEMANA", 25, std::nullopt, 25, 38,
         "La cuenta presenta caída de facturación. Además lleva 25 días por encima de su ciclo habitual al corte. "
         "Conviene atenderla esta semana antes de que el deterioro avance."},
        {recuperar(56, 30, false, true), "REACTIVAR CARTERA", 26, std::nullopt, 26, 38,
         "La cuenta presenta caída de facturación y lleva 26 días por encima de su ciclo habitual al corte. Última "
         "compra: 01/03/2025. Ya corresponde trabajarla como reactivación de cartera."},
        {recuperar(56, 30, false, false), "PROXIMA GESTION", 999, 18, 26, 38, "Orbel"},
        {Registro{{"motor_prioridad", t("RECUPERAR")}}, "PROXIMA GESTION", 999, std::nullopt, std::nullopt,
         std::nullopt, "Orbel"},
    };
    // The index is printed on failure, since many rows share the same tray and texts and could not
    // otherwise be told apart.
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto& c = casos[i];
        const aco::Momento m = aco::clasificar_momento(Fila(c.fila));
        EXPECT_EQ(m.grupo_agenda, c.grupo) << i;
        EXPECT_EQ(m.dias_urgencia, c.urgencia) << i;
        EXPECT_EQ(m.dias_desde_alerta, c.desde_alerta) << i;
        EXPECT_EQ(m.dias_atraso, c.atraso) << i;
        EXPECT_EQ(m.umbral_alerta, c.umbral) << i;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. It lets rows give just the opening words, and the full text is printed when
        // it fails.
        EXPECT_EQ(m.por_que_ahora.rfind(c.inicio, 0), 0u) << i << ": " << m.por_que_ahora;
        // Holds for the last row too, which has no state field: belonging to the recovery family
        // is enough to fill it. The other families expect it empty.
        EXPECT_TRUE(m.estado_recuperar.has_value()) << i;
    }
    // The loop accepts a prefix, so the complete text is compared here once for the today tray and
    // below for the weekly one. These checks pick rows 0, 2 and 4 by position; a row inserted
    // before them changes what they test.
    const auto hoy = aco::clasificar_momento(Fila(casos[0].fila));
    EXPECT_EQ(hoy.por_que_ahora, casos[0].inicio);
    EXPECT_EQ(hoy.nivel_agenda, "HOY");
    EXPECT_EQ(hoy.cuando, "Hoy");
    EXPECT_EQ(hoy.orden_grupo, 1);
    EXPECT_EQ(hoy.estado_recuperar, "EN RIESGO");
    const auto semana = aco::clasificar_momento(Fila(casos[2].fila));
    EXPECT_EQ(
        semana.por_que_ahora,
        "La alerta de recompra está activa desde 4 días antes del corte. Su ciclo habitual es de 20 días y lleva "
        "29 días "
        "sin comprar al corte. Última compra: 01/03/2025. Conviene atenderla esta semana antes de que la cuenta se "
        "enfríe más.");
    EXPECT_EQ(semana.cuando, "Esta semana");
    EXPECT_EQ(aco::clasificar_momento(Fila(casos[4].fila)).cuando, "Plan de reactivación");
}

// Both date fields are present in the row even when null, while the day count is left out if not
// given. The next-purchase date is preferred, and a blank one gives way to the target date.
Registro anticipar(std::optional<double> dias, Valor proxima = {}, Valor objetivo = {}) {
    Registro f{{"motor_prioridad", t("anticipar")}, {"fecha_proxima_compra", proxima}, {"fecha_objetivo", objetivo}};
    if (dias) f.poner("dias_objetivo", Valor{*dias});
    return f;
}

TEST(AgendaMomento, AnticiparProtegerCrecerYOtros) {
    struct Caso {
        Registro fila;
        std::string grupo;
        double urgencia;
        std::string texto;
    };
    // Same family and one day to go, but without the combined-action flag. The day count is then
    // ignored and the row lands in the last tray with 999, where the flagged row with one day is
    // for today.
    const Registro combinado_flag_off{{"motor_prioridad", t("VIZAZIZO")}, {"dias_objetivo", n(1)}};
    auto proteger = [](double d) {
        return Registro{{"motor_prioridad", t("vizazizo")},
                        {"accion_combinada_proteger_anticipar", n(1)},
                        {"dias_objetivo", Valor{d}}};
    };
    // For ANTICIPAR, up to 3 days is today, 3.5 to 7 this week, and 8 the last tray, which keeps 8
    // as urgency and leaves the date out of its text. Past dates count as urgency 0: -3 reports 3
    // days overdue, while -0.4 reads as falling on the cut-off itself. The flagged rows differ at
    // the far end, where 9 days gives 999 and not 9. CRECER ignores its day count, even at 0.
    const std::vector<Caso> casos{
        {anticipar(-0.4), "PREPARAR HOY", 0, "Su recompra habitual corresponde al corte."},
        {anticipar(-3, t("2025-03-10")), "PREPARAR HOY", 0,
         "Su fecha habitual de recompra ya se había superado por 3 días al corte. Fecha estimada: 10/03/2025."},
        {anticipar(0), "PREPARAR HOY", 0, "Su recompra habitual corresponde al corte."},
        {anticipar(3, t("  "), t("2025-03-10")), "PREPARAR HOY", 3,
         "Su próxima compra habitual se estima 3 días después del corte. Fecha estimada: 10/03/2025."},
        {anticipar(3.5), "ATENDER ESTA SEMANA", 3.5,
         "Su próxima compra habitual se estima 3.5 días después del corte."},
        {anticipar(7), "ATENDER ESTA SEMANA", 7, "Su próxima compra habitual se estima 7 días después del corte."},
        {anticipar(8, t("2025-03-10")), "PROXIMA GESTION", 8,
         "La próxima compra se aproxima, pero al corte faltaban aproximadamente 8 días."},
        {anticipar(std::nullopt), "PROXIMA GESTION", 999,
         "La cuenta se aproxima a una recompra, pero no existe una fecha suficientemente precisa."},
        {proteger(-2), "ACTUAR HOY", 0,
         "La cuenta ya está entrando en su momento habitual de compra. Conviene corregir la condición antes de la "
         "siguiente operación."},
        {proteger(1), "ACTUAR HOY", 1,
         "La próxima compra se estima 1 día después del corte. Conviene corregir la condición antes del siguiente "
         "pedido."},
        {proteger(5), "ATENDER ESTA SEMANA", 5,
         "La próxima compra se estima 5 días después del corte. La condición debe corregirse antes de esa "
         "operación."},
        {proteger(9), "PROXIMA GESTION", 999,
         "La señal requiere revisión, pero no existe evidencia temporal suficiente para considerarla inmediata."},
        {combinado_flag_off, "PROXIMA GESTION", 999,
         "La señal requiere revisión, pero no existe evidencia temporal suficiente para considerarla inmediata."},
        {Registro{{"motor_prioridad", t("CRECER")}, {"dias_objetivo", n(0)}}, "PROXIMA GESTION", 999,
         "Es una oportunidad de crecimiento, pero no requiere desplazar acciones comerciales más urgentes."},
        {Registro{{"motor_prioridad", t("PRIORIZAR")}}, "PROXIMA GESTION", 999,
         "La cuenta requiere seguimiento comercial."},
        {Registro{}, "PROXIMA GESTION", 999, "La cuenta requiere seguimiento comercial."},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const aco::Momento m = aco::clasificar_momento(Fila(casos[i].fila));
        EXPECT_EQ(m.grupo_agenda, casos[i].grupo) << i;
        EXPECT_EQ(m.dias_urgencia, casos[i].urgencia) << i;
        EXPECT_EQ(m.por_que_ahora, casos[i].texto) << i;
        // Lateness and recovery state belong to the recovery family alone, so these rows must
        // leave both empty even when they carry a negative day count.
        EXPECT_FALSE(m.dias_atraso.has_value()) << i;
        EXPECT_FALSE(m.estado_recuperar.has_value()) << i;
    }
    EXPECT_EQ(aco::clasificar_momento(Fila(casos[0].fila)).nivel_agenda, "HOY");
    // PREPARAR HOY shares the level "HOY" with ACTUAR HOY but sorts after it, with order 2 against
    // 1.
    EXPECT_EQ(aco::clasificar_momento(Fila(casos[0].fila)).orden_grupo, 2);
}

TEST(AgendaAccion, TextosMontosYValoresPorDefecto) {
    // Both amounts are present to show precedence: the main gap wins over the economic reference,
    // and its sign is dropped, so -1500 gives 1500 and not 800. Owner, ranking and score are left
    // out to show their defaults.
    const Registro rec{{"motor_prioridad", t("RECUPERAR")},
                       {"rec_brecha_principal", r(-1500)},
                       {"referencia_economica_principal", n(800)},
                       {"rec_alerta_ciclo", Valor{true}}};
    auto a = aco::construir_accion(Fila(rec));
    EXPECT_EQ(a.monto, 1500.0);
    EXPECT_EQ(a.tipo_monto, "Venta a recuperar");
    EXPECT_EQ(a.accion, "Contactar para recuperar la recompra");
    EXPECT_EQ(a.responsable, "Sin responsable");
    EXPECT_EQ(a.ranking_orbel, 999999);
    EXPECT_EQ(a.score_orbel, 0.0);
    EXPECT_EQ(a.motor_origen, "RECUPERAR");

    struct Caso {
        Registro fila;
        // Empty when the row carries no amount, and then the type reads "Sin monto" whatever the
        // family.
        std::optional<double> monto;
        std::string tipo, accion, motivo;
    };
    // The amount type follows the family, and amounts lose their sign. Product and action texts
    // are trimmed before use, so " Café " reads "Café", and a blank one falls back to the generic
    // wording. An action or motive already in the row replaces the fixed text, and the two do so
    // independently.
    const std::vector<Caso> casos{
        {{{"motor_prioridad", t("RECUPERAR")}, {"referencia_economica_principal", n(800)}},
         800.0,
         "Venta a recuperar",
         "Contactar al cliente para recuperar su compra",
         "Orbel detectó deterioro comercial en esta cuenta."},
        {{{"motor_prioridad", t("RECUPERAR")}},
         std::nullopt,
         "Sin monto",
         "Contactar al cliente para recuperar su compra",
         "Orbel detectó deterioro comercial en esta cuenta."},
        {{{"motor_prioridad", t(" anticipar")},
          {"producto_principal", t("   ")},
          {"referencia_economica_principal", r(-90.5)}},
         90.5,
         "Valor habitual",
         "Contactar para preparar la próxima compra",
         "El cliente está entrando en su siguiente ciclo habitual de compra."},
        {{{"motor_prioridad", t("ANTICIPAR")}, {"producto_principal", t(" Café ")}},
         std::nullopt,
         "Sin monto",
         "Contactar para confirmar recompra de Café",
         "El cliente está entrando en su siguiente ciclo habitual de compra."},
        {{{"motor_prioridad", t("CRECER")}, {"producto_principal", t("Té")}, {"referencia_economica_principal", n(10)}},
         10.0,
         "Potencial conservador",
         "Ofrecer Té",
         "Orbel detectó una oportunidad de incorporar Té a esta cuenta."},
        {{{"motor_prioridad", t("CRECER")}},
         std::nullopt,
         "Sin monto",
         "Trabajar oportunidad de venta adicional",
         "Existe una oportunidad comercial adicional compatible con esta cuenta."},
        {{{"motor_prioridad", t("VIZAZIZO")},
          {"accion_prioridad", t("  Renegociar precio ")},
          {"referencia_economica_principal", n(-300)}},
         300.0,
         "Referencia Orbel",
         "Renegociar precio",
         "Orbel detectó una condición que está deteriorando la rentabilidad."},
        {{{"motor_prioridad", t("VIZAZIZO")}, {"accion_prioridad", t("  ")}, {"motivo_prioridad", t("Margen bajo")}},
         std::nullopt,
         "Sin monto",
         "Revisar la rentabilidad de la cuenta",
         "Margen bajo"},
        {{{"motor_prioridad", t("")}, {"referencia_economica_principal", n(5)}},
         5.0,
         "Referencia Orbel",
         "Revisar cuenta",
         "Orbel detectó una prioridad comercial."},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) {
        // Reuses the variable from the first check; each call replaces the whole action, so
        // nothing carries over between rows.
        a = aco::construir_accion(Fila(casos[i].fila));
        EXPECT_EQ(a.monto, casos[i].monto) << i;
        EXPECT_EQ(a.tipo_monto, casos[i].tipo) << i;
        EXPECT_EQ(a.accion, casos[i].accion) << i;
        EXPECT_EQ(a.motivo, casos[i].motivo) << i;
    }
    // Shows that the built action also carries the tray and urgency of the row. It relies on the
    // last row being the one with an empty family, so new cases go before it.
    EXPECT_EQ(aco::construir_accion(Fila(casos.back().fila)).grupo_agenda, "PROXIMA GESTION");
    EXPECT_EQ(aco::construir_accion(Fila(casos.back().fila)).dias_urgencia, 999);
}

}  // namespace
