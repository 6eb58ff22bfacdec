// VIZAZIZO margin chain: the classes of a drop at its thresholds (with
// drops that binary arithmetic puts a hair below them), the price/cost
// driver at its tolerance, the confidence by support, the signal rows, and
// the isolated run with its capture, its no-cost outcomes and its failure
// containment.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/proteger/proteger_consolidado.hpp"
#include "core/motores/proteger/proteger_margen_aislado.hpp"
#include "core/motores/proteger/proteger_prueba.hpp"
#include "core/plataforma/errores.hpp"

namespace {

using core::plataforma::ErrorValor;
using namespace core::motores::proteger;
using proteger_prueba::config;
using proteger_prueba::Lineas;

TEST(ProtegerMargen, ClasesDeLaCaidaEnSusUmbrales) {
    const auto c = config();  // 0.05, 0.08, 0.15
    struct Caso {
        double anterior, actual;
        const char* clase;
    };
    // 0.30 - 0.25 is 0.04999999999999999, 0.58 - 0.50 is 0.07999999999999996 and
    // 0.35 - 0.20 is 0.14999999999999997: each reaches its threshold.
    const Caso casos[] = {{0.30, 0.25, "MARGEN DETERIORADO"},   {0.58, 0.50, "DETERIORO ALTO"},
                          {0.35, 0.20, "DETERIORO CRITICO"},    {0.30, 0.2501, "SIN SEÑAL"},
                          {0.50, 0.4201, "MARGEN DETERIORADO"}, {0.20, 0.30, "SIN SEÑAL"}};
    // The drop is subtracted at run time so the binary error reaches the classifier, which must
    // absorb it without reaching too far: 0.30 - 0.2501 = 0.0499 stays without a signal and 0.50 -
    // 0.4201 = 0.0799 stays in the lowest class. A rising margin gives a negative drop and no
    // signal.
    for (const Caso& k : casos)
        EXPECT_EQ(clasificar_margen(false, true, k.anterior - k.actual, c), k.clase) << k.anterior << " " << k.actual;
    // A negative margin needs no comparison: it is classified even when there is no previous
    // period and the drop is missing. The same input with a positive margin gives no signal.
    EXPECT_EQ(clasificar_margen(true, false, std::nullopt, c), "MARGEN NEGATIVO");
    EXPECT_EQ(clasificar_margen(false, false, std::nullopt, c), "SIN SEÑAL");
}

TEST(ProtegerMargen, DriverEnLosLimitesDeLaTolerancia) {
    // Current price 1 and previous cost 0.5: the counterfactual margin is 0.5,
    // the price deterioration is anterior - 0.5 and the cost one 0.5 - actual.
    struct Caso {
        double deterioro_precio, deterioro_costo;
        const char* driver;
    };
    // The first three rows bracket the tolerance: a gap of 1e-8 between the two effects is still
    // MIXTO, one of 1e-7 already names PRECIO. With 0 and 5e-10 the effects also tie, but two
    // exact zeros mean there is no deterioration to explain.
    const Caso casos[] = {{0.02, 0.02, "MIXTO"},       {0.02000001, 0.02, "MIXTO"},
                          {0.0200001, 0.02, "PRECIO"}, {0.0, 5e-10, "MIXTO"},
                          {0.01, 0.03, "COSTO"},       {0.0, 0.0, "SIN DETERIORO IDENTIFICABLE"}};
    for (const Caso& k : casos) {
        // The margins are passed in, not recomputed from price and cost, which lets each row set
        // its drop freely. For the COSTO row they are 0.51 before and 0.47 now: 0.01 is due to
        // price and 0.03 to cost.
        const auto r = calcular_contribuciones(1.0, 0.9, 0.6, 0.5, 0.5 - k.deterioro_costo, 0.5 + k.deterioro_precio);
        EXPECT_EQ(r.driver_principal, k.driver) << k.deterioro_precio << " " << k.deterioro_costo;
    }
    // A missing current unit cost and a previous price of 0 both make the comparison impossible,
    // and both return a named driver instead of failing.
    EXPECT_EQ(calcular_contribuciones(1.0, 0.9, std::nullopt, 0.5, 0.4, 0.5).driver_principal, "SIN COMPARACION");
    EXPECT_EQ(calcular_contribuciones(1.0, 0.0, 0.6, 0.5, 0.4, 0.5).driver_principal, "SIN COMPARACION");
    // Previous margin 0.30, current 0.25, previous unit cost 70, current price 100: a cost drop.
    const auto costo = calcular_contribuciones(100, 100, 75, 70, 0.25, 0.30);
    EXPECT_EQ(costo.driver_principal, "COSTO");
    EXPECT_NEAR(*costo.deterioro_costo_pp, 0.05, 1e-12);
    EXPECT_NEAR(*costo.efecto_precio_pp, 0.0, 1e-12);
}

TEST(ProtegerMargen, ConfianzaPorSoporte) {
    // The steps are at 2 and 5 days of support. A missing support is treated like none and gives
    // BAJA.
    const std::pair<std::optional<double>, const char*> casos[] = {{std::nullopt, "BAJA"}, {0, "BAJA"},  {1, "BAJA"},
                                                                   {2, "MEDIA"},           {4, "MEDIA"}, {5, "ALTA"}};
    for (const auto& [soporte, esperada] : casos) EXPECT_EQ(calcular_confianza_margen(false, soporte), esperada);
    // A negative margin is an observed fact, so one day of support, which otherwise gives BAJA, is
    // enough for ALTA.
    EXPECT_EQ(calcular_confianza_margen(true, 1), "ALTA");
}

// Cut 2025-06-30: current window from 2025-04-02, previous from 2025-01-02.
Lineas pares_con_margen() {
    Lineas l;
    // Pair (1,10): margin 0.30 before, 0.25 now, on five days each.
    const char* antes[] = {"2025-01-10", "2025-01-20", "2025-02-10", "2025-03-10", "2025-04-01"};
    // The two lists meet at the window border: 2025-04-01 is the last previous day and 2025-04-02
    // the first current one. A shift of one day would leave a period with four days and mix costs
    // of 70 and 75.
    const char* ahora[] = {"2025-04-02", "2025-05-01", "2025-05-20", "2025-06-10", "2025-06-30"};
    for (const char* d : antes) l.venta_costo(d, 1, 10, 100, 70);
    for (const char* d : ahora) l.venta_costo(d, 1, 10, 100, 75);
    // Pair (2,20): margin 0.20 before, -0.20 now.
    l.venta_costo("2025-02-01", 2, 20, 100, 80);
    l.venta_costo("2025-06-01", 2, 20, 100, 120);
    // Pair (3,30): sold only now, with a positive margin; (4,40) only before the previous window.
    l.venta_costo("2025-06-01", 3, 30, 100, 50);
    // One day before the previous window opens, so this loss of 50 must not produce a signal.
    l.venta_costo("2025-01-01", 4, 40, 100, 150);
    return l;
}

TEST(ProtegerMargenSenal, CadenaSobreUnContexto) {
    const auto ctx = pares_con_margen().contexto();
    const auto r = ejecutar_proteger_margen_senal(*ctx, config());
    const auto& m = *r->validacion->margen;
    // The windows touch without overlapping: the previous one ends the day before the current one
    // starts, and each is 90 days long.
    EXPECT_EQ(m.periodos.inicio_actual, proteger_prueba::f("2025-04-02"));
    EXPECT_EQ(m.periodos.fin_anterior, proteger_prueba::f("2025-04-01"));
    // The comparison starts from the pairs sold in the current window. Pair (3,30) is kept without
    // a previous margin, and (4,40) is absent.
    EXPECT_EQ(m.comparativo.filas(), 3u);
    const Tabla& s = r->senales;
    ASSERT_EQ(s.filas(), 2u);
    // The observed loss first.
    EXPECT_EQ(s.enteros("cliente_id_orbel")[0], 2);
    EXPECT_EQ(s.textos("senal")[0], "MARGEN NEGATIVO");
    EXPECT_EQ(s.textos("subtipo_margen")[0], "NEGATIVO NUEVO");
    EXPECT_EQ(s.textos("tipo_impacto")[0], "PERDIDA OBSERVADA");
    EXPECT_DOUBLE_EQ(s.reales("impacto_economico")[0], 20.0);
    // The pair has a single day of current sales, yet its confidence is ALTA because its margin is
    // negative.
    EXPECT_EQ(s.textos("confianza")[0], "ALTA");
    EXPECT_EQ(s.textos("accion_recomendada")[0],
              "Revisar de inmediato el costo y su traslado al precio; el margen pasó a negativo.");
    // 0.30 -> 0.25 with five support days: a deterioration of reference.
    EXPECT_EQ(s.textos("subtipo_margen")[1], "MARGEN DETERIORADO");
    EXPECT_EQ(s.textos("driver_principal")[1], "COSTO");
    EXPECT_EQ(s.textos("confianza")[1], "ALTA");
    EXPECT_EQ(s.textos("explicacion")[1], "El margen bajó 5.0% puntos porcentuales: de 30.0% a 25.0%.");
    // The reference impact is the drop applied to current sales: 0.05 x 500 = 25. The tolerance is
    // needed because 0.30 - 0.25 is not exact in binary.
    EXPECT_NEAR(s.reales("impacto_economico")[1], 25.0, 1e-9);
    ASSERT_EQ(r->drivers.filas(), 1u);
    EXPECT_EQ(r->drivers.textos("driver_principal")[0], "COSTO");
    // The general figures are an ordered list of name and value, and the report prints them in
    // that order, so the position of "alertas" is part of the contract.
    EXPECT_EQ(r->validacion->general.front(), (std::pair<std::string, std::int64_t>{"alertas", 2}));
}

TEST(ProtegerMargen, SinVentasConMargenEnElPeriodoActual) {
    Lineas l;
    l.venta_costo("2025-01-01", 1, 10, 100, 50);
    // This sale fixes the cut at 2025-06-30 but has no cost, while the one with a cost is too old.
    // The current period therefore has sales but no margin, which the plain margin run reports as
    // an error.
    l.venta("2025-06-30", 1, 10, 100);  // no cost
    EXPECT_EQ(proteger_prueba::mensaje<ErrorValor>([&] { ejecutar_proteger_margen(*l.contexto(), config()); }),
              "No existen ventas con margen válido en el periodo actual.");
}

// The text between a section title and the next rule line pair (or the NOTA).
std::string seccion(const std::string& informe, const std::string& titulo) {
    const std::string regla(135, '=');
    auto inicio = informe.find(titulo + "\n" + regla + "\n");
    // A readable marker is returned so that a missing section shows up as such in the failed
    // comparison, not as an empty section.
    if (inicio == std::string::npos) return "(sin sección)";
    // The 2 accounts for the line breaks after the title and after the rule.
    inicio += titulo.size() + regla.size() + 2;
    // The last section has no rule after it and ends at the NOTA, hence the smaller of the two
    // positions. If neither is found, npos makes substr take the rest of the text.
    const auto fin = std::min(informe.find("\n" + regla, inicio), informe.find("\nNOTA:", inicio));
    return informe.substr(inicio, fin - inicio);
}

std::string informe_validacion(const Lineas& l) {
    const auto r = ejecutar_validacion_margen(*l.contexto(), config());
    return proteger_prueba::salida_de([&] { mostrar_resultados(*r); });
}

TEST(ProtegerMargenValidacion, InformeDeConsola) {
    const std::string s = informe_validacion(pares_con_margen());
    const std::string regla(135, '=');
    EXPECT_EQ(s.rfind("\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / VALIDACIÓN DE MARGEN\n" + regla +
                          "\n\nVersión: PROTEGER_MARGEN_VALIDACION_V1\nPeriodo actual: 2025-04-02 a 2025-06-30\n",
                      0),
              0u)
        << s;
    // The two alerts split into one negative pair and one positive deterioration. Pair (2,20) has
    // one current day and one line, both negative, so it fills the one-day counters; pair (1,10)
    // with five days fills the "5 or more" one.
    EXPECT_EQ(seccion(s, " ESTABILIDAD GENERAL"),
              "alertas: 2\nnegativos: 1\ndeterioros_positivos: 1\nalertas_1_dia_actual: 1\nnegativos_1_dia: 1\n"
              "deterioros_soporte_1_dia: 0\ndeterioros_soporte_5_mas: 1\nnegativos_todos_dias: 1\n"
              "negativos_todas_lineas: 1\n");
    // Pair (2,20): 0.20 -> -0.20 on its one current line; pair (1,10): 0.30 -> 0.25 on five days.
    EXPECT_EQ(seccion(s, " TIPOS DE MARGEN NEGATIVO"),
              "NEGATIVO NUEVO              1 pares   venta       $100.00   pérdida        $20.00   margen actual "
              " -20.00%   margen anterior   20.00%   días negativos  100.00%   líneas negativas  100.00%\n");
    EXPECT_EQ(seccion(s, " DETERIORO POSITIVO SEGÚN SOPORTE"),
              "5+ DIAS       1 pares   caída mediana    5.00%   impacto referencia        $25.00   venta       "
              "$500.00   margen actual   25.00%\n");
    // Both pairs keep their price and raise their cost. The drops 0.05 and 0.40 have a median of
    // 22.50%; the cost rises 75/70 and 120/80, or 7.14% and 50%, have one of 28.57%.
    EXPECT_EQ(seccion(s, " DIRECCIÓN DEL CAMBIO")
                  .rfind("COSTO SUBE                    2 pares   caída mediana   "
                         "22.50%   precio    0.00%   costo   28.57%",
                         0),
              0u)
        << s;
    const std::string negativos = seccion(s, " TOP 25 MÁRGENES NEGATIVOS");
    EXPECT_NE(negativos.find("cliente_id_orbel  producto_id_orbel  tipo_negativo"), std::string::npos) << negativos;
    EXPECT_NE(negativos.find("NEGATIVO NUEVO"), std::string::npos) << negativos;
    const std::string deterioros = seccion(s, " TOP 25 DETERIOROS CON MARGEN POSITIVO");
    EXPECT_NE(deterioros.find("MARGEN DETERIORADO"), std::string::npos) << deterioros;
    EXPECT_NE(deterioros.find("COSTO SUBE"), std::string::npos) << deterioros;
    EXPECT_NE(s.find("\nNOTA:\nLos buckets de soporte son diagnósticos; todavía no son reglas de confianza.\n"
                     "La dirección precio/costo describe el cambio observado y no prueba causalidad.\n"),
              std::string::npos);
}

TEST(ProtegerMargenValidacion, InformeSinSenalesYTopDeVeinticinco) {
    Lineas sin_senal;
    // A margin of 0.50 with no earlier sale is neither negative nor comparable, so each section
    // prints its own placeholder.
    sin_senal.venta_costo("2025-06-01", 1, 10, 100, 50);
    const std::string vacio = informe_validacion(sin_senal);
    EXPECT_EQ(seccion(vacio, " ESTABILIDAD GENERAL"), "Sin alertas de margen.\n");
    EXPECT_EQ(seccion(vacio, " TIPOS DE MARGEN NEGATIVO"), "Sin márgenes negativos.\n");
    EXPECT_EQ(seccion(vacio, " DETERIORO POSITIVO SEGÚN SOPORTE"), "Sin deterioros positivos.\n");
    EXPECT_EQ(seccion(vacio, " DIRECCIÓN DEL CAMBIO"), "Sin comparación.\n");
    EXPECT_EQ(seccion(vacio, " TOP 25 MÁRGENES NEGATIVOS"), "Sin márgenes negativos.\n");

    // 26 negative pairs, client c losing c: the 25 largest losses, largest first.
    Lineas l;
    for (int c = 1; c <= 26; ++c) l.venta_costo("2025-06-01", c, 10, 100, 100 + c);
    const std::string top = seccion(informe_validacion(l), " TOP 25 MÁRGENES NEGATIVOS");
    std::vector<std::string> lineas;
    // Cuts the text at each line break. The variable b is assigned in the condition before it is
    // read, and text after the last break would not be counted.
    for (std::size_t a = 0, b; (b = top.find('\n', a)) != std::string::npos; a = b + 1)
        lineas.push_back(top.substr(a, b - a));
    // An assertion, not an expectation, because the lines below index up to position 25.
    ASSERT_EQ(lineas.size(), 26u) << top;  // header and 25 rows
    // The key is right-aligned to the 16 characters of its column title. Client 26 lost the most
    // and leads; client 2 closes the list, and client 1, with a loss of 1, is the one cut off.
    EXPECT_EQ(lineas[1].rfind("              26", 0), 0u) << lineas[1];
    EXPECT_EQ(lineas[25].rfind("               2", 0), 0u) << lineas[25];
}

// ---- Isolated run --------------------------------------------------------------

const PasoMargen PASO = [](const core::motores::ContextoAnalisis& c, const ConfigProteger& k) {
    // Wrapped as a value because the isolated run receives its margin step as an argument, which
    // lets the failure test below hand in a step that throws.
    return ejecutar_proteger_margen_senal(c, k);
};

// A store whose lines carry no cost, with load 1's quality record as given.
class MargenSinCostos : public ::testing::Test {
protected:
    // Passing null leaves load 1 without a quality record, a different case from a record that
    // says costs were not mapped. The three messages tested below depend on that distinction.
    void preparar(const char* detalle_json) {
        h.cliente(1, "Uno");
        h.cliente(2, "Dos");
        h.producto(10, "Diez");
        h.linea("2025-06-01", 1, 10, 100);
        h.linea("2025-06-30", 2, 10, 100);
        // This adjustment gives client 1 an erosion of 50/100, so the consolidated run has
        // something to report even though no margin exists.
        h.linea("2025-06-15", 1, 10, -50, 1, "AJUSTE");
        if (!detalle_json) return;
        SQLite::Statement st(h.con(),
                             "INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, detalle_json) "
                             "VALUES (1, 1, 'COMPLETADO', ?)");
        st.bind(1, detalle_json);
        st.exec();
    }
    historial_prueba::Historial h;
};

TEST_F(MargenSinCostos, CargaSinCostosMapeadosNoDisponible) {
    preparar(R"({"calidad_datos": {"costo_mapeado": false}})");
    // The capture must be open before the run, since it receives the diagnostic that is published
    // while the step executes.
    CapturaMargen captura;
    const auto r = ejecutar_margen_aislado(PASO, 1);
    EXPECT_EQ(r.diagnostico_margen.estado, "NO_DISPONIBLE");
    EXPECT_EQ(*r.diagnostico_margen.mensaje,
              "El análisis de margen no está disponible porque esta carga no contiene información de costos.");
    EXPECT_EQ(r.senales().columnas(), 0u);
    EXPECT_EQ((*captura.datos())["estado"], "NO_DISPONIBLE");
    // The period count covers the two sales and the adjustment, so it is 3 even though no line can
    // be used for a margin.
    EXPECT_EQ((*captura.datos())["filas_periodo"], 3);
    // The other families still run and no client has margin.
    const auto c = ejecutar_proteger_consolidado(1);
    EXPECT_EQ(c->margen.diagnostico_margen.estado, "NO_DISPONIBLE");
    ASSERT_EQ(c->clientes.filas(), 1u);  // the eroded client
    EXPECT_EQ(c->clientes.textos("familia_principal")[0], "EROSION");
    EXPECT_FALSE(c->clientes.booleanos("tiene_margen")[0]);
    // A family that could not run adds 0 to the totals, so the components stay usable.
    EXPECT_EQ(c->componentes->margen_observado, 0.0);
}

TEST_F(MargenSinCostos, CargaConCostosMapeadosSinDatosValidos) {
    preparar(R"({"calidad_datos": {"costo_mapeado": true}})");
    // The status depends on the quality record as well as on the rows: the same three lines gave
    // NO_DISPONIBLE when costs were marked as not mapped.
    const auto r = ejecutar_margen_aislado(PASO, 1);
    EXPECT_EQ(r.diagnostico_margen.estado, "SIN_DATOS_VALIDOS");
    EXPECT_EQ(*r.diagnostico_margen.mensaje,
              "La información de costos existe, pero no hay registros utilizables suficientes para calcular margen.");
}

TEST_F(MargenSinCostos, SinRegistroDeCalidadSinDatosValidos) {
    preparar(nullptr);
    const auto r = ejecutar_margen_aislado(PASO, 1);
    EXPECT_EQ(r.diagnostico_margen.estado, "SIN_DATOS_VALIDOS");
    EXPECT_EQ(*r.diagnostico_margen.mensaje,
              "El análisis de margen no está disponible porque no se encontraron costos válidos suficientes.");
    // The comparison is on the serialized text, so the key order counts, with the message last.
    // Lines without a cost appear in neither counter: they are not positive, and they are not a
    // cost of zero.
    EXPECT_EQ(
        r.diagnostico_margen.a_json().dump(),
        R"({"estado":"SIN_DATOS_VALIDOS","fecha_corte":"2025-06-30","filas_periodo":3,"filas_costo_positivo":0,)"
        R"("filas_costo_cero":0,"filas_margen_utilizables":0,"politica_cero":"Se distingue y conserva. La fórmula )"
        R"(>=0 existente no se cambia; se exige soporte positivo para iniciar el análisis.","mensaje":"El análisis )"
        R"(de margen no está disponible porque no se encontraron costos válidos suficientes."})");
}

TEST_F(MargenSinCostos, FalloDelPasoQuedaContenidoYLasCapturasSeAnidan) {
    preparar(nullptr);
    const auto ctx = pares_con_margen().contexto();
    // The return type must be written out: a lambda that does nothing but throw would be deduced
    // as void and would not fit PasoMargen.
    const PasoMargen falla = [](const core::motores::ContextoAnalisis&,
                                const ConfigProteger&) -> std::shared_ptr<const ResultadoMargenSenal> {
        throw ErrorValor("sin margen");
    };
    // The inner capture hides this one while it is open. Declaring it first and closing the inner
    // scope before the last run is what shows the nesting.
    CapturaMargen exterior;
    {
        CapturaMargen interior;
        testing::internal::CaptureStderr();
        const auto r = ejecutar_margen_aislado(falla, *ctx, config());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR técnico de margen; se conserva la traza:\n"), std::string::npos);
        EXPECT_NE(log.find(LOGGER_MARGEN), std::string::npos);
        const DiagnosticoMargen& d = r.diagnostico_margen;
        EXPECT_EQ(d.estado, "ERROR");
        EXPECT_EQ(*d.error, "Dato no válido: sin margen");
        // The recorded trace names the margin step even though the step that failed is the lambda,
        // so the log points to the same place for each failure.
        EXPECT_NE(d.traceback->find("ejecutar_proteger_margen_senal"), std::string::npos);
        // These are the current period's lines with a cost: five of pair (1,10) and one each of
        // (2,20) and (3,30). Older sales in the fixture are not counted.
        EXPECT_EQ(d.filas_costo_positivo, 7);  // the counters measured before the failure stay
        EXPECT_EQ(r.senales().filas(), 0u);
        EXPECT_EQ((*interior.datos())["estado"], "ERROR");
        // The keys are collected in iteration order, so the check also fixes where the error and
        // its trace go: after the counters and before the message.
        std::vector<std::string> claves;
        for (const auto& [k, v] : interior.datos()->items()) claves.push_back(k);
        EXPECT_EQ(claves, (std::vector<std::string>{"estado", "fecha_corte", "filas_periodo", "filas_costo_positivo",
                                                    "filas_costo_cero", "filas_margen_utilizables", "politica_cero",
                                                    "error", "traceback", "mensaje"}));
    }
    // The contained failure went to the inner capture alone. Once that one is closed, the next run
    // reaches this capture, which shows that closing restores the outer one.
    EXPECT_TRUE(exterior.datos()->empty());
    ejecutar_margen_aislado(PASO, *ctx, config());
    EXPECT_EQ((*exterior.datos())["estado"], "EJECUTA");
}

}  // namespace
