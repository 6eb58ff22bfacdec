// VIZAZIZO erosion: the window, the client classes at their levels, the
// product detail, the signal rows with their dominant type and explanation,
// and the console report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/motores/proteger/proteger_erosion_senal.hpp"
#include "core/motores/proteger/proteger_prueba.hpp"
#include "core/plataforma/errores.hpp"

namespace {

using core::plataforma::ErrorValor;
using namespace core::motores::proteger;
using proteger_prueba::config;
using proteger_prueba::Lineas;

// Sales of 1,000 per client inside the 90-day window ending 2025-06-30.
Lineas clientes_con_ajustes() {
    Lineas l;
    // The first three amounts land exactly on a class limit and the fourth just under the lowest
    // one, so a change from "at least" to "more than" in the classifier would show up here.
    const double ajustes[] = {-30, -50, -100, -29.9};  // ratios 0.03, 0.05, 0.10, 0.0299
    for (int c = 1; c <= 4; ++c) {
        l.venta("2025-06-01", c, 10, 1000);
        l.ajuste("2025-06-10", c, 10, ajustes[c - 1], "NC");
    }
    l.ajuste("2025-06-10", 5, 10, -20, "NC");   // adjustment without a sale
    l.venta("2025-04-02", 6, 10, 500);          // first day of the window
    l.ajuste("2025-04-01", 6, 10, -400, "NC");  // the day before: outside
    // Client 7 spreads 40 and 10 over two products, two days and two types. Its ratio is 50/1000 =
    // 0.05, the same as client 2's, which sets up the tie tested further down.
    l.ajuste("2025-06-30", 7, 11, -40, "NC");   // the cut day itself
    l.ajuste("2025-06-29", 7, 12, -10, "NOTA");
    l.venta("2025-06-29", 7, 11, 1000);
    return l;
}

TEST(ProtegerErosion, ClasificaCadaClienteEnSuNivelYRespetaLaVentana) {
    const auto ctx = clientes_con_ajustes().contexto();
    const auto r = ejecutar_proteger_erosion(*ctx, config());
    // Both ends count: 29 days of April, 31 of May and 30 of June make 90. Subtracting the full 90
    // days from the cut would start one day too early.
    EXPECT_EQ(r->ventana.fecha_inicio, proteger_prueba::f("2025-04-02"));
    const Tabla& rc = r->resumen_cliente;
    ASSERT_EQ(rc.filas(), 7u);
    // The rows come in client order, so position i belongs to client i + 1. The limits are
    // inclusive: 0.03, 0.05 and 0.10 reach their class, and 0.0299 gives no signal.
    const std::vector<std::string> esperadas{EROSION_A_REVISAR,       EROSION_ALTA, EROSION_CRITICA, SIN_SENAL,
                                             AJUSTE_SIN_VENTA_ACTUAL, SIN_SENAL,    EROSION_ALTA};
    for (std::size_t i = 0; i < rc.filas(); ++i)
        EXPECT_EQ(rc.textos("clasificacion_erosion")[i], esperadas[i])
            << "cliente " << rc.enteros("cliente_id_orbel")[i];
    // The adjustment of the day before the window does not count; the sale of its first day does.
    EXPECT_DOUBLE_EQ(rc.reales("impacto_ajustes_negativos")[5], 0.0);
    EXPECT_DOUBLE_EQ(rc.reales("ratio_erosion")[5], 0.0);
    // Client 5 has no sale to divide by, so its ratio is missing, not 0. Client 6, which has a
    // sale and no adjustment in the window, gets a true 0.
    EXPECT_FALSE(rc.reales("ratio_erosion").valido(4));
    EXPECT_TRUE(rc.booleanos("ajuste_sin_venta_actual")[4]);
    EXPECT_DOUBLE_EQ(rc.reales("impacto_ajustes_negativos")[6], 50.0);
    EXPECT_EQ(rc.enteros("productos_ajustados")[6], 2);
    EXPECT_FALSE(rc.columna("documentos_ajuste").valido(0));  // no document column

    // Client 7: two adjusted products 40 and 10, the larger first with its share.
    const Tabla& d = r->detalle_producto;
    ASSERT_GE(d.filas(), 2u);
    // Shares are collected in table order, so the comparison below checks the sorting as well as
    // the values.
    std::vector<double> participacion;
    for (std::size_t i = 0; i < d.filas(); ++i)
        if (d.enteros("cliente_id_orbel")[i] == 7)
            participacion.push_back(d.reales("participacion_impacto_cliente")[i]);
    // Exact equality holds because dividing 40 and 10 by 50 rounds to the same doubles as the
    // literals 0.8 and 0.2.
    EXPECT_EQ(participacion, (std::vector<double>{0.8, 0.2}));
    // Clients 1, 2, 3, 5 and 7 are signalled; 4 and 6 are not.
    EXPECT_EQ(r->estadisticas.clientes_senal, 5);
    // The signalled clients with a ratio have 0.03, 0.05, 0.05 and 0.10, whose median is 0.05.
    // Taking in clients 4 and 6 as well would give 0.04.
    EXPECT_DOUBLE_EQ(*r->estadisticas.ratio_mediana, 0.05);
}

TEST(ProtegerErosion, VentanaSinMovimientosEsUnError) {
    Lineas l;
    l.venta("2024-01-01", 1, 10, 100);
    l.venta("2025-06-30", 1, 10, 100);
    auto cfg = config();
    // With the cut at 2024-06-30 the January sale is older than the window and the 2025 sale lies
    // after it. The base step runs outside the lambda, so the error has to come from the window
    // step.
    const auto base = ejecutar_proteger(*l.contexto(proteger_prueba::f("2024-06-30")));
    EXPECT_EQ(proteger_prueba::mensaje<ErrorValor>([&] { preparar_ventana_erosion(*base, cfg); }),
              "No existen movimientos económicos en la ventana de erosión.");
    // A one-day window holds the cut day alone.
    const auto base_fin = ejecutar_proteger(*l.contexto());
    // The third argument sets the window length in place of the configured one. One day means the
    // cut day itself, so the sale of 2025-06-30 remains.
    EXPECT_EQ(preparar_ventana_erosion(*base_fin, cfg, 1).datos.filas(), 1u);
}

TEST(ProtegerErosionSenal, FilasConTipoDominanteProductoYExplicacion) {
    const auto ctx = clientes_con_ajustes().contexto();
    const auto r = ejecutar_proteger_erosion_senal(*ctx, config());
    const Tabla& s = r->senales;
    ASSERT_EQ(s.filas(), 5u);
    // Class rank first, then the larger impact; client 7 (ALTA, 50) ties client 2 (ALTA, 50) and keeps its order.
    const std::vector<std::int64_t> orden{3, 2, 7, 1, 5};
    for (std::size_t i = 0; i < s.filas(); ++i) EXPECT_EQ(s.enteros("cliente_id_orbel")[i], orden[i]);
    // Row 4 is client 5. Without a recent sale its evidence is rated MEDIA, and the explanation
    // takes the wording that mentions no ratio.
    EXPECT_EQ(s.textos("confianza")[4], "MEDIA");
    EXPECT_EQ(s.textos("explicacion")[4],
              "Se observaron $20.00 en ajustes negativos, pero el cliente no tuvo venta comercial positiva en la "
              "ventana. El tipo documental con mayor impacto es 'NC' y representa 100.0% del ajuste del cliente.");
    // Client 7: NC 40 against NOTA 10, main product 11.
    EXPECT_EQ(s.textos("tipo_ajuste_dominante")[2], "NC");
    // The share is taken within the client: NC has 40 of its 50, which gives 0.8.
    EXPECT_DOUBLE_EQ(s.reales("participacion_tipo_dominante")[2], 0.8);
    EXPECT_EQ(s.enteros("producto_principal_erosion")[2], 11);
    EXPECT_EQ(s.nombres().size(), 29u);
    // One row per class and confidence pair: clients 2 and 7 share EROSION ALTA, so five signals
    // give four rows.
    EXPECT_EQ(r->resumen.filas(), 4u);
}

TEST(ProtegerErosionSenal, LiteralesEmpatadosYAusentes) {
    Lineas l;
    l.venta("2025-06-01", 1, 10, 1000);
    // NOTA comes first by date and ties with NC at 30, so a tie broken by input order would pick
    // NOTA. The blanks around " NC " must be trimmed before the literals are compared.
    l.ajuste("2025-06-02", 1, 10, -30, "NOTA");
    l.ajuste("2025-06-03", 1, 11, -30, " NC ");
    // The type is present but blank, which is reported as VACÍO. That differs from NO DISPONIBLE,
    // expected below when no line gives a type.
    l.ajuste("2025-06-04", 2, 10, -40, "  ");
    l.venta("2025-06-01", 2, 10, 100);
    const auto r = ejecutar_proteger_erosion(*l.contexto(), config());
    const Tabla dom = construir_tipo_dominante(r->ventana.datos, r->columnas);
    EXPECT_EQ(dom.textos("tipo_ajuste_dominante")[0], "NC");  // equal impacts: the smaller literal
    EXPECT_EQ(dom.textos("tipo_ajuste_dominante")[1], "VACÍO");
    // Equal product impacts: the smaller product key.
    const Tabla prod = construir_producto_principal(r->detalle_producto, r->columnas);
    EXPECT_EQ(prod.enteros("producto_principal_erosion")[0], 10);

    Lineas sin_tipo;
    sin_tipo.venta("2025-06-01", 1, 10, 1000);
    // The ratio is 100/1000 = 0.10, enough to signal, so row 0 exists for the checks that follow.
    sin_tipo.ajuste("2025-06-02", 1, 10, -100);
    const auto s = ejecutar_proteger_erosion_senal(*sin_tipo.contexto(), config());
    EXPECT_EQ(s->senales.textos("tipo_ajuste_dominante")[0], "NO DISPONIBLE");
    EXPECT_EQ(s->erosion->tipos_ajuste.textos("_tipo_ajuste_literal")[0], "NO DISPONIBLE");
}

TEST(ProtegerErosionSenal, ExplicacionConRatioYParticipacion) {
    EXPECT_EQ(construir_explicacion_erosion(EROSION_ALTA, 0.0567, 1234.5, std::string("NC"), 0.8),
              "Los ajustes negativos equivalen a 5.7% de la venta comercial reciente del cliente, con un impacto "
              "observado de $1,234.50. El tipo documental con mayor impacto es 'NC' y representa 80.0% del ajuste "
              "del cliente.");
    // Without a share the sentence ends after the type name; no percentage is made up for the
    // missing value.
    EXPECT_EQ(construir_explicacion_erosion(EROSION_ALTA, 0.05, 50, std::string("NC"), std::nullopt),
              "Los ajustes negativos equivalen a 5.0% de la venta comercial reciente del cliente, con un impacto "
              "observado de $50.00. El tipo documental con mayor impacto es 'NC'.");
}

TEST(ProtegerErosion, InformeDeConsola) {
    const auto r = ejecutar_proteger_erosion(*clientes_con_ajustes().contexto(), config());
    testing::internal::CaptureStdout();
    mostrar_resultados(*r);
    const std::string s = testing::internal::GetCapturedStdout();
    // The NC total covers each adjustment in the window, signalled or not: 30 + 50 + 100 + 29.90 +
    // 20 + 40 = 269.90 on six lines. Client 6's 400 falls before the window and client 7's 10
    // belongs to NOTA.
    for (const char* linea :
         {"Ventana: 2025-04-02 a 2025-06-30 (90 días)\n", "Revisión: 3.0%\n", "Clientes señalados: 5\n",
          "EROSION CRITICA                 1 clientes   ratio mediano   10.00%   impacto       $100.00   días ajuste "
          "med.   1.0\n",
          "NC                                            6 líneas   impacto       $269.90\n",
          " TOP 30 CLIENTES CON EROSIÓN\n",
          "El ratio por producto es diagnóstico; la clasificación principal está a "
          "nivel cliente.\n"})
        EXPECT_NE(s.find(linea), std::string::npos) << linea;
}

std::string informe_senal(const Lineas& l) {
    const auto r = ejecutar_proteger_erosion_senal(*l.contexto(), config());
    // The analysis has finished before the capture starts, so the returned text holds the report
    // alone.
    return proteger_prueba::salida_de([&] { mostrar_resultados(*r); });
}

TEST(ProtegerErosionSenal, InformeDeConsola) {
    const std::string s = informe_senal(clientes_con_ajustes());
    const std::string regla(140, '=');
    // Finding the text with rfind limited to position 0 is a "starts with" test, so nothing may be
    // printed before the header.
    EXPECT_EQ(s.rfind("\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / SEÑAL DE EROSIÓN\n" + regla +
                          "\n\nVersión: PROTEGER_EROSION_SENAL_V1\nFecha de corte: 2025-06-30\n\nSeñal:\nEROSION POR "
                          "AJUSTES\n\nIMPORTANTE:\nEl impacto económico corresponde a ajustes negativos OBSERVADOS.\n"
                          "La confianza representa calidad de evidencia, no probabilidad de error.\n",
                      0),
              0u)
        << s;
    // Signals: 3 critical (100), 2 and 7 high (50 each), 1 to review (30), 5 without sale (20).
    const std::string general = "\n" + regla + "\n RESUMEN GENERAL\n" + regla +
                                "\nClientes señalados: 5\nImpacto económico observado: $250.00\n"
                                "Con ratio de erosión calculable: 4\nSin venta actual para ratio: 1\n";
    EXPECT_NE(s.find(general), std::string::npos) << s;
    // Clients 2 and 7 merge into one line of 2 x 50 = 100. The class without sales prints N/D,
    // since a 0% ratio would read as no erosion.
    const std::string tipos = "\n" + regla + "\n TIPO DE SEÑAL Y CONFIANZA\n" + regla +
                              "\n"
                              "EROSION CRITICA              ALTA        1 clientes   ratio   10.00%   impacto       "
                              "$100.00\n"
                              "EROSION ALTA                 ALTA        2 clientes   ratio    5.00%   impacto       "
                              "$100.00\n"
                              "EROSION A REVISAR            ALTA        1 clientes   ratio    3.00%   impacto        "
                              "$30.00\n"
                              "AJUSTE SIN VENTA ACTUAL      MEDIA       1 clientes   ratio      N/D   impacto        "
                              "$20.00\n";
    EXPECT_NE(s.find(tipos), std::string::npos) << s;
    // Each client's whole impact is booked under its dominant type, so client 7's 10 of NOTA is
    // included in the 250 shown for NC.
    EXPECT_NE(s.find("\nNC                                          5 clientes   impacto clientes       $250.00\n"),
              std::string::npos)
        << s;
    const auto top = s.find(" TOP CLIENTES CON EROSIÓN\n");
    ASSERT_NE(top, std::string::npos);
    // The search starts at the section title, so a column name printed earlier in the report
    // cannot satisfy it.
    EXPECT_NE(s.find("cliente_id_orbel  subtipo_erosion          confianza", top), std::string::npos) << s;
    EXPECT_NE(s.find("participacion_producto_principal\n", top), std::string::npos) << s;
    EXPECT_TRUE(
        s.ends_with("\nNOTA:\nEl tipo documental dominante se muestra como contexto literal de la empresa y no "
                    "como interpretación universal de Orbel.\n\n"))
        << s;
}

TEST(ProtegerErosionSenal, InformeSinSenales) {
    Lineas l;
    l.venta("2025-06-01", 1, 10, 1000);
    l.ajuste("2025-06-10", 1, 10, -1, "NC");  // 0.1%: no signal
    // With no signals the amount line and the top list are left out, while the summary tables keep
    // their place with a short text.
    const std::string s = informe_senal(l);
    EXPECT_NE(s.find("\nClientes señalados: 0\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("Impacto económico observado"), std::string::npos) << s;
    EXPECT_NE(s.find("\nSin señales.\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\nSin información.\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("TOP CLIENTES"), std::string::npos) << s;
}

}  // namespace
