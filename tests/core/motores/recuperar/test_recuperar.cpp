/*
 * Pins the cycle analysis, the billing drop analysis and the joining of both for the client
 * recovery engine, using small hand-made histories with results worked out beforehand. The early
 * tests call single steps on tables built in memory; the later ones write a store through
 * Historial and run the engine on it. Data flows from sale lines to one profile per client, then
 * to the billing drops, which need those profiles to tell who is active, and last to the joined
 * table with alerts and signals. The cut date goes into both analyses, so one run must use the
 * same cut throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/recuperar/recuperar.hpp"
#include "core/plataforma/errores.hpp"
#include "core/motores/comun/historial_prueba.hpp"

using namespace core::motores::recuperar;
using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using historial_prueba::fechas_con_gaps;
using historial_prueba::Historial;
using historial_prueba::Lineas;

namespace {

// The order counts as much as the names, because the tests compare this whole vector with
// nombres(). A column added to the profiles, or moved within them, has to be changed here too, and
// that also alters what columnas_resultado gives.
const std::vector<std::string> COLUMNAS_PERFILES{"cliente_id_orbel",
                                                 "id_cliente",
                                                 "cliente",
                                                 "vendedor",
                                                 "segmento",
                                                 "zona",
                                                 "ultima_compra",
                                                 "dias_sin_compra",
                                                 "compras_ciclo",
                                                 "ventana_ciclo",
                                                 "ciclo_habitual",
                                                 "regularidad",
                                                 "confianza_ciclo",
                                                 "factor_atraso",
                                                 "estado_cliente",
                                                 "estado_cartera_motor",
                                                 "valor_compra_habitual"};

// Builds the full client result by appending to the 17 profile columns the five that come from the
// billing drop and then the six alert and signal columns, 28 in all. The client id of the drop
// table is only the join key, so it does not appear a second time.
std::vector<std::string> columnas_resultado() {
    auto r = COLUMNAS_PERFILES;
    for (const char* c : {"venta_90d", "venta_habitual_90d", "variacion_venta_pct", "brecha_facturacion", "nivel_caida",
                          "alerta_ciclo_modelo", "alerta_cartera_recuperacion", "alerta_ciclo", "alerta_facturacion",
                          "aparece_recuperar", "senales"})
        r.push_back(c);
    return r;
}

// A client profile table with just what the billing drop reads.
Tabla perfiles_minimos(const std::vector<std::int64_t>& ids, const std::vector<std::optional<double>>& factor,
                       const std::vector<std::int64_t>& dias) {
    // The three vectors run in parallel: position i of each describes the same client. An empty
    // factor becomes a missing cell, which stands for a client without a measurable cycle and
    // sends the activity rule to the days instead.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(ids));
    t.agregar_columna("factor_atraso", Columna(factor));
    t.agregar_columna("dias_sin_compra", Columna(dias));
    return t;
}

}  // namespace

// ---------------------------------------------------------------- cycle

TEST(RecuperarCiclo, CasosDeCicloYVentana) {
    const Fecha corte(2024, 3, 31);
    struct Caso {
        const char* nombre;
        std::vector<Fecha> fechas;
        std::int64_t compras;
        std::string ventana;
        std::optional<double> ciclo;
        std::optional<double> regularidad;
        std::string confianza;
    };
    // Four dates in the last 12 months, three more in the 12 before.
    std::vector<Fecha> cuatro_y_tres{Fecha(2022, 5, 1), Fecha(2022, 7, 1),  Fecha(2022, 9, 1), Fecha(2023, 6, 1),
                                     Fecha(2023, 9, 1), Fecha(2023, 12, 1), Fecha(2024, 2, 1)};
    // A window needs six purchase days to be used; with fewer the search widens from 12 to 24
    // months and then to the whole history. The cycle is the median gap, and regularity is the
    // median distance to that median divided by it. For gaps 10, 14, 20, 30, 40 the median is 20,
    // the distances are 10, 6, 0, 10, 20 with median 10, and 10 / 20 gives 0.5. In the 24-month
    // case the gaps 61, 62, 273, 92, 91, 62 give 76.5 and 15.
    const Caso casos[] = {
        {"gaps 10 14 20 30 40", fechas_con_gaps(corte, 5, {10, 14, 20, 30, 40}), 6, "12 MESES", 20.0, 0.5, "ALTA"},
        {"gaps pares", fechas_con_gaps(corte, 5, {5, 10, 10, 20, 30, 40}), 7, "12 MESES", 15.0, 0.5, "ALTA"},
        {"cinco en todo el historial", fechas_con_gaps(corte, 400, {100, 100, 100, 100}), 5, "HISTÓRICO COMPLETO",
         std::nullopt, std::nullopt, "INSUFICIENTE"},
        {"sin fechas", {}, 0, "SIN HISTORIAL", std::nullopt, std::nullopt, "INSUFICIENTE"},
        {"24 meses", cuatro_y_tres, 7, "24 MESES", 76.5, 15.0 / 76.5, "ALTA"},
        {"regular", fechas_con_gaps(corte, 0, {7, 7, 7, 7, 7}), 6, "12 MESES", 7.0, 0.0, "ALTA"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const CicloInfo r = calcular_ciclo(std::span<const Fecha>(c.fechas), corte);
        EXPECT_EQ(r.compras_ciclo, c.compras);
        EXPECT_EQ(r.ventana_ciclo, c.ventana);
        EXPECT_EQ(r.ciclo_habitual, c.ciclo);
        // Both sides must agree on being present before either is dereferenced, since reading an
        // empty optional is undefined. ASSERT leaves the test at once, where EXPECT would go on to
        // the next line.
        ASSERT_EQ(r.regularidad.has_value(), c.regularidad.has_value());
        if (c.regularidad) EXPECT_DOUBLE_EQ(*r.regularidad, *c.regularidad);
        EXPECT_EQ(r.confianza_ciclo, c.confianza);
    }
}

TEST(RecuperarCiclo, VentanaDeDoceMesesConRecorteDeFinDeMes) {
    // Cut on 29 February: the 12-month window starts on 28 February 2023, inclusive.
    const Fecha corte(2024, 2, 29);
    // Nine entries hold six distinct days: one is undated, and 1 February 2024 and 1 June 2023
    // each come twice. Repeats and missing dates must drop out before the count, or the six-day
    // minimum would be met by days that do not exist.
    std::vector<std::optional<Fecha>> fechas{Fecha(2023, 2, 28), Fecha(2023, 6, 1),  Fecha(2023, 8, 1),
                                             Fecha(2023, 10, 1), Fecha(2023, 12, 1), Fecha(2024, 2, 1),
                                             std::nullopt,       Fecha(2024, 2, 1),  Fecha(2023, 6, 1)};
    auto [dias, ventana] = seleccionar_historial_fechas(std::span<const std::optional<Fecha>>(fechas), corte);
    EXPECT_EQ(ventana, "12 MESES");
    ASSERT_EQ(dias.size(), 6u);
    EXPECT_EQ(dias.front(), Fecha(2023, 2, 28));
    EXPECT_TRUE(std::is_sorted(dias.begin(), dias.end()));

    // One day earlier it is outside: five dates remain, the 24-month window takes all six.
    fechas[0] = Fecha(2023, 2, 27);
    // Moving a single date by one day takes the 12-month count from six to five, below the
    // minimum, so the wider window is chosen. This pins the lower edge of the window and the
    // minimum count together.
    auto [dias24, ventana24] = seleccionar_historial_fechas(std::span<const std::optional<Fecha>>(fechas), corte);
    EXPECT_EQ(ventana24, "24 MESES");
    EXPECT_EQ(dias24.size(), 6u);
    // The overload that takes optional dates has to apply the same cleaning and window choice, so
    // it counts six purchase days from the same nine entries.
    EXPECT_EQ(calcular_ciclo(std::span<const std::optional<Fecha>>(fechas), corte).compras_ciclo, 6);
}

TEST(RecuperarCiclo, EstadoPorFactorDeAtraso) {
    struct Caso {
        std::optional<double> ciclo, regularidad;
        std::int64_t dias;
        std::string estado;
        std::optional<double> factor;
    };
    // The factor is the days since the last purchase divided by the cycle, and each pair of rows
    // sits on either side of a limit: 1.25, 1.5, 2.5, 4 and 8. A missing cycle or regularity, or a
    // regularity above 0.5, gives no factor at all. The last state also needs at least 60 days: a
    // cycle of 7 at 56 days has factor 8 but stays CRÍTICO, while 7.5 at 60 days reaches both
    // limits at once.
    const Caso casos[] = {
        {std::nullopt, 0.1, 10, "SIN PATRÓN", std::nullopt},
        {20.0, std::nullopt, 10, "SIN PATRÓN", std::nullopt},
        {20.0, 0.51, 10, "IRREGULAR", std::nullopt},
        {20.0, 0.5, 10, "EN CICLO", 0.5},  // 0.5 itself is still regular
        {20.0, 0.0, 24, "EN CICLO", 1.2},
        {20.0, 0.0, 25, "RECOMPRA VENCIDA", 1.25},
        {20.0, 0.0, 30, "EN RIESGO", 1.5},
        {20.0, 0.0, 49, "EN RIESGO", 2.45},
        {20.0, 0.0, 50, "RIESGO ALTO", 2.5},
        {20.0, 0.0, 80, "CRÍTICO", 4.0},
        {20.0, 0.0, 159, "CRÍTICO", 7.95},
        {20.0, 0.0, 160, "PERDIDO PROBABLE", 8.0},
        {7.0, 0.0, 56, "CRÍTICO", 8.0},  // weekly buyer under 60 days
        {7.0, 0.0, 59, "CRÍTICO", 59.0 / 7.0},
        {7.0, 0.0, 60, "PERDIDO PROBABLE", 60.0 / 7.0},
        {7.5, 0.0, 60, "PERDIDO PROBABLE", 8.0},
        {3.0, 0.0, 45, "CRÍTICO", 15.0},
    };
    for (const auto& c : casos) {
        // The same state appears in several rows, so the days are added to the trace to tell which
        // one failed.
        SCOPED_TRACE(c.estado + " " + std::to_string(c.dias));
        const EstadoCliente r = clasificar_estado_cliente(c.ciclo, c.regularidad, c.dias);
        EXPECT_EQ(r.estado_cliente, c.estado);
        ASSERT_EQ(r.factor_atraso.has_value(), c.factor.has_value());
        if (c.factor) EXPECT_DOUBLE_EQ(*r.factor_atraso, *c.factor);
    }
}

TEST(RecuperarCiclo, ReglaDeActividad) {
    // When there is a factor it alone decides, and the client is active below 8 however many days
    // have passed. Without one, up to 180 days counts as active. There is no 60-day floor here,
    // unlike in the state rule: a factor of 8 after only 10 days is already inactive.
    EXPECT_TRUE(es_cliente_activo(7.9, 500));
    EXPECT_FALSE(es_cliente_activo(8.0, 10));
    EXPECT_TRUE(es_cliente_activo(std::nullopt, 180));
    EXPECT_FALSE(es_cliente_activo(std::nullopt, 181));

    // The table form reads the factor and the days of one row and must decide as the plain form
    // does. Row 0 has no factor and falls back to its 180 days; row 1 is ruled out by its factor
    // despite only 20 days.
    const Tabla p = perfiles_minimos({1, 2}, {std::nullopt, 8.0}, {180, 20});
    EXPECT_TRUE(es_cliente_activo(p, 0));
    EXPECT_FALSE(es_cliente_activo(p, 1));
}

TEST(RecuperarCiclo, TablaDeCiclosPorCliente) {
    const Fecha corte(2024, 3, 31);
    Lineas l;
    // Client 7 first in the lines, client 3 after: the table comes out by id.
    for (const Fecha f : fechas_con_gaps(corte, 10, {30, 30, 30, 30, 30})) l.agregar(f, 7, 100, "VENTA", "ACTIVO");
    // Client 3: three lines on one day make one purchase day worth 60; AJUSTE
    // lines and undated lines never make purchase days.
    l.agregar(Fecha(2024, 3, 1), 3, 10).agregar(Fecha(2024, 3, 1), 3, 20).agregar(Fecha(2024, 3, 1), 3, 30);
    // A day whose total is zero or negative still counts as a purchase day, so client 3 has four
    // of them. It also enters the median of daily totals: the two middle values are 0 and 40,
    // hence 20.
    l.agregar(Fecha(2024, 2, 1), 3, 40).agregar(Fecha(2024, 1, 1), 3, 0).agregar(Fecha(2023, 12, 1), 3, -5);
    // Both lines carry large amounts on purpose. If the adjustment counted, the last purchase
    // would be 30 March and the days without purchase 1 instead of 30; if the undated line
    // counted, the usual purchase value would change.
    l.agregar(Fecha(2024, 3, 30), 3, 1000, "AJUSTE").agregar(std::nullopt, 3, 500);
    // Client 5 has only AJUSTE lines: no row.
    l.agregar(Fecha(2024, 3, 20), 5, 300, "AJUSTE");
    const Tabla datos = l.tabla();

    const Tabla p = analizar_ciclos_clientes(datos, corte);
    EXPECT_EQ(p.nombres(), COLUMNAS_PERFILES);
    ASSERT_EQ(p.filas(), 2u);
    const auto id = p.enteros("cliente_id_orbel");
    EXPECT_EQ(id[0], 3);
    EXPECT_EQ(id[1], 7);

    // Client 3: four purchase days, daily totals 60, 40, 0, -5 → median 20.
    EXPECT_EQ(p.fechas("ultima_compra")[0], Fecha(2024, 3, 1));
    EXPECT_EQ(p.enteros("dias_sin_compra")[0], 30);
    EXPECT_EQ(p.enteros("compras_ciclo")[0], 4);
    EXPECT_EQ(p.textos("ventana_ciclo")[0], "HISTÓRICO COMPLETO");
    // Four purchase days are too few for a cycle, so the cycle and everything derived from it are
    // missing cells rather than zeros. A zero factor would read as a client who bought on the cut
    // date.
    EXPECT_FALSE(p.reales("ciclo_habitual").valido(0));
    EXPECT_FALSE(p.reales("factor_atraso").valido(0));
    EXPECT_EQ(p.textos("estado_cliente")[0], "SIN PATRÓN");
    EXPECT_EQ(p.textos("confianza_ciclo")[0], "INSUFICIENTE");
    EXPECT_DOUBLE_EQ(p.reales("valor_compra_habitual")[0], 20.0);
    EXPECT_FALSE(p.textos("estado_cartera_motor").valido(0));
    EXPECT_EQ(p.textos("cliente")[0], "Cliente 3");
    EXPECT_EQ(p.textos("id_cliente")[0], "C3");

    // Client 7: every 30 days, last 10 days ago.
    EXPECT_EQ(p.reales("ciclo_habitual")[1], 30.0);
    EXPECT_EQ(p.reales("regularidad")[1], 0.0);
    // The last purchase is 10 days before the cut and the five gaps are all 30, so the factor is
    // 10 / 30, well under the first limit of 1.25.
    EXPECT_DOUBLE_EQ(p.reales("factor_atraso")[1], 10.0 / 30.0);
    EXPECT_EQ(p.textos("estado_cliente")[1], "EN CICLO");
    EXPECT_EQ(p.textos("estado_cartera_motor")[1], "ACTIVO");
    EXPECT_DOUBLE_EQ(p.reales("valor_compra_habitual")[1], 100.0);
}

// ---------------------------------------------------------------- billing drop

TEST(RecuperarFacturacion, BloquesDeNoventaDias) {
    // Block 0 ends on the cut itself and each later block ends the day before the previous one
    // starts, with both ends inclusive. For the cut of 31 March 2024, 30 days of January, 29 of
    // February and 31 of March make the 90. A gap or an overlap between blocks would lose a line
    // or bill it twice.
    const auto p = obtener_periodos_90d(Fecha(2024, 3, 31));
    ASSERT_EQ(p.size(), 5u);
    const Fecha esperado[5][2] = {{Fecha(2024, 1, 2), Fecha(2024, 3, 31)},
                                  {Fecha(2023, 10, 4), Fecha(2024, 1, 1)},
                                  {Fecha(2023, 7, 6), Fecha(2023, 10, 3)},
                                  {Fecha(2023, 4, 7), Fecha(2023, 7, 5)},
                                  {Fecha(2023, 1, 7), Fecha(2023, 4, 6)}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p[k].inicio, esperado[k][0]) << k;
        EXPECT_EQ(p[k].fin, esperado[k][1]) << k;
    }
}

TEST(RecuperarFacturacion, NivelesDeCaida) {
    const Fecha corte(2024, 3, 31);
    // One line per block for each client: totals of blocks 1..4 and block 0.
    struct Caso {
        std::int64_t cliente;
        // Blocks in which the client bought nothing are zeros and take part in the median, which
        // is why {100, 0, 0, 80} gives a usual amount of 40 and not 90.
        std::vector<double> historicos;  // blocks 1..4
        double actual;
        std::optional<double> factor;
        std::int64_t dias;
        const char* nivel;  // nullptr: no row
        double habitual, variacion, brecha;
    };
    // The usual amount is the median of blocks 1 to 4, the variation is current / usual - 1 and
    // the gap is usual - current. A fall of 30%, 50% or 70% reaches each level exactly at its
    // limit, while 71 against 100 gives no row. Client 2 has a median of 0, so there is nothing to
    // compare with and no row either. Client 7 has a negative current block, so its fall goes
    // beyond 100%: -50 / 100 - 1 = -1.5, with a gap of 150.
    const std::vector<Caso> casos{
        {1, {100, 0, 0, 80}, 20, 1.0, 10, "FUERTE", 40, -0.5, 20},
        {2, {100, 0, 0, 0}, 0, 1.0, 10, nullptr, 0, 0, 0},
        {3, {100, 100, 100, 100}, 70, 1.0, 10, "SIGNIFICATIVA", 100, 70.0 / 100 - 1, 30},
        {4, {100, 100, 100, 100}, 50, 1.0, 10, "FUERTE", 100, -0.5, 50},
        {5, {100, 100, 100, 100}, 30, 1.0, 10, "CRÍTICA", 100, 30.0 / 100 - 1, 70},
        {6, {100, 100, 100, 100}, 71, 1.0, 10, nullptr, 0, 0, 0},
        {7, {100, 100, 100, 100}, -50, 1.0, 10, "CRÍTICA", 100, -1.5, 150},
        {8, {100, 100, 100, 100}, 0, 8.0, 10, nullptr, 0, 0, 0},            // not active
        {9, {100, 100, 100, 100}, 0, std::nullopt, 181, nullptr, 0, 0, 0},  // not active
        {10, {100, 100, 100, 100}, 0, std::nullopt, 180, "CRÍTICA", 100, -1, 100},
        {11, {100, 100, -300, 50}, 30, 1.0, 10, "FUERTE", 75, 30.0 / 75 - 1, 45},  // negative block in the median
    };
    Lineas l;
    std::vector<std::int64_t> ids;
    std::vector<std::optional<double>> factores;
    std::vector<std::int64_t> dias;
    for (const auto& c : casos) {
        l.agregar(corte - 5, c.cliente, c.actual);
        // Block k ends at corte - 90 * k, so three days earlier falls safely inside it. The past
        // amounts are entered as AJUSTE to prove that billing counts adjustments, although the
        // purchase cycle ignores them.
        for (int k = 1; k <= 4; ++k) l.agregar(corte - 90 * k - 3, c.cliente, c.historicos[k - 1], "AJUSTE");
        ids.push_back(c.cliente);
        factores.push_back(c.factor);
        dias.push_back(c.dias);
    }
    // Billing lines whose client has no profile must neither produce a row nor stop the analysis.
    l.agregar(corte, 99, 10);  // a client without profile
    const Tabla caidas = analizar_caida_facturacion(l.tabla(), perfiles_minimos(ids, factores, dias), corte);
    EXPECT_EQ(caidas.nombres(), (std::vector<std::string>{"cliente_id_orbel", "venta_90d", "venta_habitual_90d",
                                                          "variacion_venta_pct", "brecha_facturacion", "nivel_caida"}));
    // Counts only the cases that expect a row, so it points at the matching row of the output.
    // This relies on the cases being listed by rising client id, the order in which the rows are
    // expected.
    std::size_t fila = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cliente);
        if (!c.nivel) continue;
        ASSERT_LT(fila, caidas.filas());
        EXPECT_EQ(caidas.enteros("cliente_id_orbel")[fila], c.cliente);
        EXPECT_EQ(caidas.reales("venta_90d")[fila], c.actual);
        EXPECT_DOUBLE_EQ(caidas.reales("venta_habitual_90d")[fila], c.habitual);
        EXPECT_DOUBLE_EQ(caidas.reales("variacion_venta_pct")[fila], c.variacion);
        EXPECT_DOUBLE_EQ(caidas.reales("brecha_facturacion")[fila], c.brecha);
        EXPECT_EQ(caidas.textos("nivel_caida")[fila], c.nivel);
        ++fila;
    }
    // Catches extra rows at the end, which the loop would not see. Seven clients are expected
    // here: 1, 3, 4, 5, 7, 10 and 11.
    EXPECT_EQ(caidas.filas(), fila);
}

TEST(RecuperarFacturacion, LimitesDeLosBloques) {
    const Fecha corte(2024, 3, 31);
    Lineas l;
    // Each line sits on the first or last day of a block, or just outside all of them, with
    // amounts chosen so that a slip shows. If 6 January 2023 fell into block 4, the blocks would
    // be 200, 0, 0, 1100, the usual amount 100 and the level CRÍTICA. If the undated line counted
    // as current, there would be no drop at all.
    l.agregar(Fecha(2024, 1, 2), 1, 20);    // block 0
    l.agregar(Fecha(2024, 1, 1), 1, 100);   // block 1
    l.agregar(Fecha(2023, 10, 4), 1, 100);  // block 1
    l.agregar(Fecha(2023, 1, 7), 1, 100);   // block 4
    l.agregar(Fecha(2023, 1, 6), 1, 1000);  // no block
    l.agregar(std::nullopt, 1, 1000);       // no block
    const Tabla c = analizar_caida_facturacion(l.tabla(), perfiles_minimos({1}, {1.0}, {5}), corte);
    ASSERT_EQ(c.filas(), 1u);
    // Blocks 1..4: 200, 0, 0, 100 → usual 50; current 20.
    EXPECT_EQ(c.reales("venta_90d")[0], 20.0);
    EXPECT_EQ(c.reales("venta_habitual_90d")[0], 50.0);
    EXPECT_EQ(c.textos("nivel_caida")[0], "FUERTE");
}

TEST(RecuperarFacturacion, ConsolidaAlertasYSenales) {
    Tabla p;
    p.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    p.agregar_columna("estado_cliente", Columna(std::vector<std::string>{"EN CICLO", "RIESGO ALTO", "EN CICLO",
                                                                         "SIN PATRÓN", "IRREGULAR", "EN RIESGO"}));
    p.agregar_columna("estado_cartera_motor",
                      Columna(std::vector<std::optional<std::string>>{
                          "EN_RIESGO_RECUPERACION", "CANDIDATO_RECUPERAR_PATRON_IRREGULAR", std::nullopt, "ACTIVO",
                          "CANDIDATO_RECUPERAR_PATRON_IRREGULAR", std::nullopt}));
    Tabla c;
    // Only clients 2 and 4 have a drop. The join must keep all six profiles and leave the drop
    // cells of the other four missing.
    c.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{2, 4}));
    c.agregar_columna("venta_90d", Columna(std::vector<double>{10, 20}));
    c.agregar_columna("venta_habitual_90d", Columna(std::vector<double>{100, 100}));
    c.agregar_columna("variacion_venta_pct", Columna(std::vector<double>{-0.9, -0.8}));
    c.agregar_columna("brecha_facturacion", Columna(std::vector<double>{90, 80}));
    c.agregar_columna("nivel_caida", Columna(std::vector<std::string>{"CRÍTICA", "CRÍTICA"}));

    const Tabla r = consolidar_recuperar(p, c);
    ASSERT_EQ(r.filas(), 6u);
    // Three profile columns, five from the drop table without its client id, and six alert and
    // signal columns.
    EXPECT_EQ(r.nombres().size(), 3u + 5u + 6u);
    // A risk state of the cycle model comes first and hides the portfolio text: client 2 is also a
    // portfolio candidate, yet only RIESGO ALTO is shown. The portfolio text appears when the
    // model has no such state, as for clients 1 and 5. The billing drop is added after a plus
    // sign, or stands alone for client 4.
    const std::vector<std::string> senales{"RECUPERACIÓN · HISTORIAL INSUFICIENTE",
                                           "RIESGO ALTO + CAÍDA DE FACTURACIÓN",
                                           "",
                                           "CAÍDA DE FACTURACIÓN",
                                           "RECUPERACIÓN · PATRÓN IRREGULAR",
                                           "EN RIESGO"};
    const std::vector<bool> aparece{true, true, false, true, true, true};
    // The cycle alert is raised by the model or by the portfolio, so it is wider than the model
    // alert below: clients 1 and 5 have the first and not the second. Client 4 is ACTIVO in the
    // portfolio, which raises nothing, and is listed through billing alone.
    const std::vector<bool> ciclo{true, true, false, false, true, true};
    const std::vector<bool> modelo{false, true, false, false, false, true};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.textos("senales")[i], senales[i]);
        EXPECT_EQ(r.booleanos("aparece_recuperar")[i], aparece[i]);
        EXPECT_EQ(r.booleanos("alerta_ciclo")[i], ciclo[i]);
        EXPECT_EQ(r.booleanos("alerta_ciclo_modelo")[i], modelo[i]);
        EXPECT_EQ(r.booleanos("alerta_facturacion")[i], i == 1 || i == 3);
        EXPECT_EQ(r.reales("brecha_facturacion").valido(i), i == 1 || i == 3);
    }

    // Without drops the five columns are still there, all missing.
    Tabla vacia = c.filtrar(core::plataforma::Mascara(c.filas(), false));
    const Tabla s = consolidar_recuperar(p, vacia);
    EXPECT_EQ(s.nombres(), r.nombres());
    EXPECT_EQ(s.columna("nivel_caida").contar_validos(), 0u);
    EXPECT_EQ(s.columna("venta_90d").contar_validos(), 0u);
    EXPECT_EQ(s.booleanos("alerta_facturacion").igual(1).contar(), 0u);
}

// ---------------------------------------------------------------- runs on a store

TEST(RecuperarEjecucion, EmpresaSinLineas) {
    Historial h;
    h.cliente(1, "Uno");
    h.producto(1, "P");
    h.linea("2024-01-01", 1, 1, 10);
    // The stored line belongs to company 1, so company 2 has none. FAIL leaves the test when
    // nothing is thrown, and the exact text is compared because it is what tells this failure from
    // that of a history without usable dates.
    try {
        ejecutar_recuperar(2);
        FAIL() << "sin error";
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "La empresa no tiene ventas almacenadas.");
    }
}

TEST(RecuperarEjecucion, SinFechaValida) {
    Historial h;
    h.cliente(1, "Uno");
    h.producto(1, "P");
    h.linea("2024-13-45", 1, 1, 10);
    h.linea("no es fecha", 1, 1, 10);
    // Lines do exist here, but neither date can be read, so no cut can be derived. The run must
    // stop with its own message rather than go on with an invented date.
    try {
        ejecutar_recuperar(1);
        FAIL() << "sin error";
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "No existe una fecha de corte válida.");
    }
}

TEST(RecuperarEjecucion, CorteConAjusteYResultado) {
    Historial h;
    h.cliente(1, "Perdido");
    h.cliente(2, "Al día");
    h.cliente(3, "Recuperación");
    h.producto(1, "P");
    const Fecha ultima_venta(2024, 3, 26);
    // Client 1: every 10 days, last bought 100 days before the last sale.
    for (const Fecha f : fechas_con_gaps(ultima_venta, 100, {10, 10, 10, 10, 10, 10})) h.linea(f, 1, 1, 50);
    // Client 2: every 10 days up to the last sale; an AJUSTE 5 days later moves the cut.
    for (const Fecha f : fechas_con_gaps(ultima_venta, 0, {10, 10, 10, 10, 10, 10})) h.linea(f, 2, 1, 50);
    // Adjustments do not count as purchases but do set the cut, so the days of every client are
    // measured from five days after the last sale.
    h.linea(ultima_venta + 5, 2, 1, -10, 1, "AJUSTE");
    // Client 3: two purchases, portfolio state in recovery.
    h.linea(ultima_venta - 40, 3, 1, 80);
    h.linea(ultima_venta - 20, 3, 1, 80);
    h.estado_cartera(1, "ACTIVO");
    h.estado_cartera(2, "ACTIVO");
    h.estado_cartera(3, "EN_RIESGO_RECUPERACION");

    const ResultadoRecuperar r = ejecutar_recuperar();
    EXPECT_EQ(r.fecha_corte, ultima_venta + 5);
    EXPECT_EQ(r.clientes_analizados, 3);
    EXPECT_EQ(r.resultado_clientes.nombres(), columnas_resultado());
    EXPECT_EQ(r.recuperar.nombres(), columnas_resultado());
    const auto dias = r.resultado_clientes.enteros("dias_sin_compra");
    // 100 days to the last sale plus the 5 the cut has moved. With a cycle of 10 the factor is
    // 10.5 and the 60 days are exceeded, hence PERDIDO PROBABLE; client 2 stands at 5 / 10 = 0.5.
    EXPECT_EQ(dias[0], 105);
    EXPECT_EQ(dias[1], 5);
    const auto estado = r.resultado_clientes.textos("estado_cliente");
    EXPECT_EQ(estado[0], "PERDIDO PROBABLE");
    EXPECT_EQ(estado[1], "EN CICLO");
    EXPECT_EQ(estado[2], "SIN PATRÓN");
    EXPECT_EQ(r.resultado_clientes.textos("estado_cartera_motor")[2], "EN_RIESGO_RECUPERACION");

    // The second table is the subset that needs attention. Client 2 is in cycle and drops out;
    // client 3 has no pattern after two purchases and stays only because of its portfolio state.
    ASSERT_EQ(r.recuperar.filas(), 2u);
    EXPECT_EQ(r.recuperar.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(r.recuperar.enteros("cliente_id_orbel")[1], 3);
    EXPECT_EQ(r.recuperar.textos("senales")[0], "PERDIDO PROBABLE");
    EXPECT_EQ(r.recuperar.textos("senales")[1], "RECUPERACIÓN · HISTORIAL INSUFICIENTE");
}

TEST(RecuperarEjecucion, SoloAjustesDaTablasVaciasConColumnas) {
    Historial h;
    h.cliente(1, "Uno");
    h.producto(1, "P");
    h.linea("2024-01-01", 1, 1, 10, 1, "AJUSTE");
    h.linea("2024-02-01", 1, 1, 10, 1, "AJUSTE");
    // With adjustments alone there is a cut but no purchase day, so no client gets a profile. The
    // tables must still carry every column with its type, so that callers can read them without a
    // special case for an empty result.
    const ResultadoRecuperar r = ejecutar_recuperar(1);
    EXPECT_EQ(r.fecha_corte, Fecha(2024, 2, 1));
    EXPECT_EQ(r.clientes_analizados, 0);
    EXPECT_EQ(r.resultado_clientes.filas(), 0u);
    EXPECT_EQ(r.resultado_clientes.nombres(), columnas_resultado());
    EXPECT_EQ(r.recuperar.nombres(), columnas_resultado());
    EXPECT_EQ(r.resultado_clientes.tipo("dias_sin_compra"), core::plataforma::TipoColumna::entero);
    EXPECT_EQ(r.resultado_clientes.tipo("aparece_recuperar"), core::plataforma::TipoColumna::booleano);
}

TEST(RecuperarEjecucion, CargaConvierteFechasYMontos) {
    Historial h;
    h.cliente(1, "Uno");
    h.cliente(2, "Dos", 2);
    h.producto(1, "P");
    h.linea("2024-01-05", 1, 1, 10);
    h.linea("2024-01-06 10:30:00", 1, 1, 20);
    h.linea("2024-02-30", 1, 1, 30);
    h.linea("2024-01-07", 2, 1, 40, 1, "VENTA", 2);  // another company
    // Inserted directly in SQL because one amount is a text that is not a number and the other is
    // NULL. Both must load as a valid 0 rather than as a missing cell or an error.
    h.con().exec(
        "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, "
        "venta_neta) VALUES (1, 1, '2024-01-08', 'VENTA', 1, 1, 'abc'), (1, 1, '2024-01-09', 'VENTA', 1, 1, NULL)");
    const Tabla d = cargar_datos(1);
    EXPECT_EQ(d.nombres(), (std::vector<std::string>{"fecha", "cliente_id_orbel", "id_cliente_origen", "razon_social",
                                                     "vendedor", "segmento", "zona", "venta_neta",
                                                     "tratamiento_movimiento", "estado_cartera_motor"}));
    // Five lines of company 1 remain: a bad date or amount does not discard a line, while the line
    // of company 2 is left out.
    ASSERT_EQ(d.filas(), 5u);
    std::vector<std::optional<Fecha>> fechas;
    std::vector<double> montos;
    for (std::size_t i = 0; i < d.filas(); ++i) {
        fechas.push_back(d.fechas("fecha").opcional(i));
        ASSERT_TRUE(d.reales("venta_neta").valido(i));
        montos.push_back(d.reales("venta_neta")[i]);
    }
    // Sorted so that the check covers the amounts and not the order of the rows.
    std::sort(montos.begin(), montos.end());
    EXPECT_EQ(montos, (std::vector<double>{0, 0, 10, 20, 30}));
    // Only 30 February is unreadable and becomes a missing date. The timestamp with a time of day
    // is kept as its day, 6 January.
    EXPECT_EQ(std::count(fechas.begin(), fechas.end(), std::nullopt), 1);
    EXPECT_EQ(std::count(fechas.begin(), fechas.end(), std::optional<Fecha>(Fecha(2024, 1, 6))), 1);
    EXPECT_EQ(d.textos("razon_social")[0], "Uno");
    EXPECT_FALSE(d.textos("estado_cartera_motor").valido(0));
}

TEST(RecuperarEjecucion, LaEjecucionEquivaleALosPasosSobreLaCarga) {
    // The run reads the lines without the client texts; its result must be
    // the one the documented steps give on the full load.
    Historial h;
    h.cliente(1, "Uno", 1, "Ana", "Tiendas", "Norte");
    h.cliente(2, "Dos", 1, "Beto", "", "Sur");
    h.cliente(3, "Tres");
    h.producto(1, "P");
    const Fecha corte(2024, 6, 30);
    for (const Fecha f : fechas_con_gaps(corte, 3, {20, 25, 20, 30, 20, 20, 25, 20})) h.linea(f, 1, 1, 120);
    // With these adjustments client 2 has 400 in each past block, against seven sales of 10 in the
    // current one. 70 / 400 - 1 is -0.825, and the client is still active with a factor of 30 / 7.
    for (int k = 1; k <= 4; ++k) h.linea(corte - 90 * k - 7, 2, 1, 400, 1, "AJUSTE");
    for (const Fecha f : fechas_con_gaps(corte, 30, {7, 7, 7, 7, 7, 7})) h.linea(f, 2, 1, 10);
    h.linea("2024-06-20 08:15:00", 3, 1, 50);
    h.linea("2024-06-31", 3, 1, 50);
    // Worth nothing, but it fixes the cut at 30 June; the latest sale is three days earlier.
    h.linea(corte, 3, 1, 0, 1, "AJUSTE");
    // An amount that is not a number, a NULL movement type and one in lower case are the inputs on
    // which two ways of reading could differ. The test asks only that both treat them alike.
    h.con().exec(
        "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, "
        "venta_neta) VALUES (1, 1, '2024-05-02', 'VENTA', 3, 1, 'abc'), (1, 1, '2024-05-03', NULL, 3, 1, 9), "
        "(1, 1, '2024-05-04', 'venta', 3, 1, 9)");
    h.estado_cartera(1, "ACTIVO");
    h.estado_cartera(2, "CANDIDATO_RECUPERAR_PATRON_IRREGULAR");
    h.estado_cartera(3, "EN_RIESGO_RECUPERACION");

    const ResultadoRecuperar r = ejecutar_recuperar(1);
    const Tabla datos = cargar_datos(1);
    // The steps go in this order because the billing drop takes the profiles to decide who is
    // active, and the join needs both tables. The cut comes from the run, so both sides measure
    // from the same day.
    const Tabla perfiles = analizar_ciclos_clientes(datos, r.fecha_corte);
    const Tabla esperado = consolidar_recuperar(perfiles, analizar_caida_facturacion(datos, perfiles, r.fecha_corte));
    EXPECT_EQ(r.fecha_corte, corte);
    EXPECT_EQ(r.resultado_clientes.filas(), 3u);
    EXPECT_TRUE(historial_prueba::tablas_iguales(r.resultado_clientes, esperado));
    // Makes sure the comparison covers a filled drop row. Only client 2 has one: client 1 bills
    // more now than usual, and client 3 has no billing in the past blocks.
    EXPECT_EQ(r.resultado_clientes.columna("nivel_caida").contar_validos(), 1u);
}
