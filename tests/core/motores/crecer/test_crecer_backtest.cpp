// The grow backtests on a small store: the cut calendar, the future window
// and its bounds, adoption of the replayed candidates, the rolling runner
// (failing cut, pooled pairs, progress lines), the segment audit gate and the
// confidence backtest end to end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/motores/crecer/crecer_confianza_backtest.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/plataforma/errores.hpp"

using namespace core::motores;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using historial_prueba::Historial;
namespace rolling = crecer_backtest_rolling;

namespace {

// Runs f and returns the text of the std::exception it throws, or an empty string when it returns
// normally. Comparing the result with an expected message therefore checks two things at once:
// that the call threw, and what it said.
std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Seven clients of one segment buy products 1..4 on the 15th of every month
// from 2023-01 to 2024-06; clients 2..6 also buy product 8 every month. Client 1
// buys product 8 for the first time on 2023-06-29 and 2023-06-30; client 7 never
// does (an AJUSTE line of it in May counts for nothing). The last sale is 2024-06-30.
struct TiendaPrueba : ::testing::Test {
    // gtest builds a new fixture object for each test, so the rows added in SetUp never pile up
    // from one test to the next.
    Historial h;
    void SetUp() override {
        // Cleared before and after each test, so that nothing the grow engine keeps from one store
        // can answer for another.
        crecer::limpiar_cache_crecer();
        for (int c = 1; c <= 7; ++c) h.cliente(c, "Cliente " + std::to_string(c), 1, "V1", "Cocinas");
        for (int p = 1; p <= 8; ++p) h.producto(p, "Producto " + std::to_string(p), "SKU" + std::to_string(p));
        // The month index runs from 0 to 17: m = 0 gives 2023-01, m = 11 gives 2023-12 and m = 17
        // gives 2024-06.
        for (int m = 0; m < 18; ++m) {
            const Fecha dia(2023 + m / 12, static_cast<unsigned>(m % 12 + 1), 15);
            for (int c = 1; c <= 7; ++c)
                for (int p = 1; p <= 4; ++p) h.linea(dia, c, p, 10.0);
            // Clients 1 and 7 are left out on purpose. That leaves (1,8) and (7,8) as the two gaps
            // in the segment, each backed by five buyers.
            for (int c = 2; c <= 6; ++c) h.linea(dia, c, 8, 10.0);
        }
        // For a cut on 2023-03-31 with 90 days, the first line falls on the last day of the window
        // and the second one day past it. The quantities 2 and 3 differ, so a sum that crossed the
        // bound would show as 5.
        h.linea("2023-06-29", 1, 8, 12.0, 2);
        h.linea("2023-06-30", 1, 8, 12.0, 3);
        // The date lies inside that same window, so only the movement type can keep this line from
        // counting as an adoption.
        h.linea("2023-05-02", 7, 8, 5.0, 1, "AJUSTE");
        // Fixes the last sale at 2024-06-30, which makes 2024-04-01 the latest cut with 90 full
        // days after it. Client 2 already buys product 1, so no new pair appears.
        h.linea("2024-06-30", 2, 1, 10.0);
    }
    void TearDown() override { crecer::limpiar_cache_crecer(); }

    // Scans for the row holding both ids. An absent pair gives t.filas(), which is not a valid
    // index, so callers must assert the result before reading a column with it.
    static std::size_t fila_de(const Tabla& t, std::int64_t cliente, std::int64_t producto) {
        for (std::size_t i = 0; i < t.filas(); ++i)
            if (t.enteros("cliente_id_orbel")[i] == cliente && t.enteros("producto_id_orbel")[i] == producto) return i;
        return t.filas();
    }
};

}  // namespace

// ---------------------------------------------------------------- calendar

TEST(CrecerBacktestCalendario, MesesConFinDeMesPegajoso) {
    // A start on the last day of its month lands on the last day of the target month; any other
    // start keeps its day number, clipped where the month is shorter.
    struct Caso {
        Fecha desde;
        int meses;
        Fecha esperado;
    };
    // 2023-02-28 is a month end, so three months later is 05-31 and not 05-28. In the leap year
    // 2024, 02-28 is not a month end, so the day 28 is simply kept.
    for (const Caso& k :
         {Caso{Fecha(2022, 11, 30), 3, Fecha(2023, 2, 28)}, Caso{Fecha(2023, 2, 28), 3, Fecha(2023, 5, 31)},
          Caso{Fecha(2023, 4, 29), 1, Fecha(2023, 5, 29)}, Caso{Fecha(2024, 2, 28), 12, Fecha(2025, 2, 28)},
          Caso{Fecha(2023, 1, 31), 1, Fecha(2023, 2, 28)}, Caso{Fecha(2024, 1, 31), 1, Fecha(2024, 2, 29)}})
        EXPECT_EQ(rolling::sumar_meses(k.desde, k.meses), k.esperado) << core::plataforma::texto_iso(k.desde);
}

// Each cut is computed from the cut before it, not from the start date, so a clipped day changes
// the rest of the chain.
TEST(CrecerBacktestCalendario, CortesDesdeElCorteAnterior) {
    using V = std::vector<Fecha>;
    // The end date is inclusive: 2023-05-31 is itself a cut. In the next case 2022-11-29 plus
    // three months is clipped to 02-28, then gives 05-31 and 08-31; counting from the start would
    // have given 05-29.
    EXPECT_EQ(rolling::generar_fechas_corte(std::string("2023-01-31"), std::string("2023-05-31"), 1),
              (V{Fecha(2023, 1, 31), Fecha(2023, 2, 28), Fecha(2023, 3, 31), Fecha(2023, 4, 30), Fecha(2023, 5, 31)}));
    // Clipped once to a month end, the chain stays on month ends.
    EXPECT_EQ(rolling::generar_fechas_corte(std::string("2022-11-29"), std::string("2023-09-15"), 3),
              (V{Fecha(2022, 11, 29), Fecha(2023, 2, 28), Fecha(2023, 5, 31), Fecha(2023, 8, 31)}));
    // Equal ends give one cut; a time of day is dropped.
    EXPECT_EQ(rolling::generar_fechas_corte(std::string("2023-03-31 17:00:00"), Fecha(2023, 3, 31), 3),
              (V{Fecha(2023, 3, 31)}));

    // The step is checked first: here the start is unreadable and the end is missing, yet the
    // message is about paso_meses.
    EXPECT_EQ(error_de([] { rolling::generar_fechas_corte(std::string("basura"), std::nullopt, 0); }),
              "paso_meses debe ser mayor que cero.");
    EXPECT_EQ(error_de([] { rolling::generar_fechas_corte(std::string("2023-01-01"), std::nullopt, -1); }),
              "paso_meses debe ser mayor que cero.");
    EXPECT_EQ(error_de([] { rolling::generar_fechas_corte(std::nullopt, Fecha(2023, 1, 1), 3); }),
              "Debes indicar fecha_inicio.");
    EXPECT_EQ(error_de([] { rolling::generar_fechas_corte(Fecha(2023, 1, 1), std::nullopt, 3); }),
              "Debes indicar fecha_fin.");
    EXPECT_EQ(error_de([] { rolling::generar_fechas_corte(Fecha(2023, 2, 1), Fecha(2023, 1, 1), 3); }),
              "fecha_inicio no puede ser posterior a fecha_fin.");
    // An unreadable text is quoted back in the message, so the user can see which value was
    // refused.
    EXPECT_EQ(error_de([] { rolling::generar_fechas_corte(std::string("ayer"), Fecha(2023, 1, 1), 3); }),
              "Fecha de corte inválida: ayer");
}

TEST(CrecerBacktestCalendario, FactibilidadEnElBordeDelHorizonte) {
    // 2024-04-01 plus 90 days is 2024-06-30, the last sale itself, and that is enough. One day
    // later needs 2024-07-01, so that cut goes to incompletos with both dates beside it.
    const auto r = rolling::filtrar_cortes_factibles({Fecha(2024, 4, 1), Fecha(2024, 4, 2)}, Fecha(2024, 6, 30), 90);
    EXPECT_EQ(r.validos, std::vector<Fecha>{Fecha(2024, 4, 1)});
    ASSERT_EQ(r.incompletos.filas(), 1u);
    EXPECT_EQ(r.incompletos.fechas("fin_requerido")[0], Fecha(2024, 7, 1));
    EXPECT_EQ(r.incompletos.fechas("fecha_maxima")[0], Fecha(2024, 6, 30));
    // With nothing incomplete the table has no columns at all, so check its row count before
    // asking for a column by name.
    const auto vacio = rolling::filtrar_cortes_factibles({}, Fecha(2024, 6, 30), 90);
    EXPECT_TRUE(vacio.validos.empty());
    EXPECT_EQ(vacio.incompletos.columnas(), 0u);

    // Only dated VENTA rows count for the last sale, whatever their writing.
    Tabla v;
    // The latest date, 2024-07-01, belongs to an AJUSTE row and must lose. The unreadable date is
    // skipped, and "Venta" on 2024-06-30 wins because case and outer spaces are ignored.
    v.agregar_columna("fecha",
                      Columna(std::vector<std::string>{"2024-05-01", "2024-07-01", "no es fecha", "2024-06-30"}));
    v.agregar_columna("tratamiento_movimiento",
                      Columna(std::vector<std::string>{" venta ", "AJUSTE", "VENTA", "Venta"}));
    EXPECT_EQ(rolling::obtener_fecha_maxima_venta(v), Fecha(2024, 6, 30));
    // With only the AJUSTE row left the call throws instead of returning some default date.
    EXPECT_EQ(error_de([&] {
                  rolling::obtener_fecha_maxima_venta(v.filtrar(v.textos("tratamiento_movimiento").igual("AJUSTE")));
              }),
              "No existen movimientos VENTA.");
}

// ---------------------------------------------------------------- single cut

TEST_F(TiendaPrueba, VentanaFuturaYAdopcionDelCandidato) {
    // The context holds the full history, sales after the cut included; the backtest itself
    // divides it at the cut date.
    const auto historia = crecer::cargar_contexto_crecer(1);
    const auto r = crecer_backtest::ejecutar_crecer_backtest(*historia, std::string("2023-03-31"), 90);
    // The window opens the day after the cut and counts 90 days with both ends included: 30 in
    // April, 31 in May and 29 in June.
    EXPECT_EQ(r.fecha_inicio_futuro, Fecha(2023, 4, 1));
    EXPECT_EQ(r.fecha_fin_futuro, Fecha(2023, 6, 29));
    EXPECT_EQ(r.fecha_maxima, Fecha(2024, 6, 30));
    const Tabla& c = r.candidatos;
    const auto i1 = fila_de(c, 1, 8), i7 = fila_de(c, 7, 8);
    // These are ASSERT and not EXPECT because fila_de returns the row count for a missing pair,
    // and the reads below would then run past the columns.
    ASSERT_LT(i1, c.filas());
    ASSERT_LT(i7, c.filas());
    // Bought on the last day of the window (the purchase of the next day is outside it).
    EXPECT_TRUE(c.booleanos("adoptado")[i1]);
    EXPECT_EQ(c.fechas("fecha_primera_adopcion")[i1], Fecha(2023, 6, 29));
    // Days are counted from the cut, not from the first day of the window: 2023-03-31 to
    // 2023-06-29 is 90, so the largest possible value equals the horizon.
    EXPECT_EQ(c.enteros("dias_hasta_adopcion")[i1], 90);
    // The purchase of 2023-06-30 would make this 2, and the quantity below 5.
    EXPECT_EQ(c.enteros("dias_compra_futura")[i1], 1);
    EXPECT_DOUBLE_EQ(c.reales("cantidad_futura")[i1], 2.0);
    // Client 7 bought other products but not this one; its AJUSTE line is no adoption.
    EXPECT_FALSE(c.booleanos("adoptado")[i7]);
    // This flag tells a client who was active but did not adopt from one who bought nothing in the
    // window. The monthly purchases of products 1 to 4 set it.
    EXPECT_TRUE(c.booleanos("cliente_compro_en_horizonte")[i7]);
    // Without an adoption both fields are null, not zero or a placeholder date, so readers must
    // test valido first.
    EXPECT_FALSE(c.fechas("fecha_primera_adopcion").valido(i7));
    EXPECT_FALSE(c.enteros("dias_hasta_adopcion").valido(i7));

    EXPECT_EQ(r.resumen.candidatos, 2);
    EXPECT_EQ(r.resumen.adoptados, 1);
    EXPECT_DOUBLE_EQ(r.resumen.tasa_adopcion, 0.5);
    EXPECT_EQ(r.resumen.candidatos_clientes_con_compra, 2);
    // The top-1 view keeps one candidate per client, so its two counts must agree.
    EXPECT_EQ(r.resumen_top1.candidatos, r.resumen_top1.clientes);
    const Tabla& pen = r.comparacion_penetracion.tabla;
    // Row 0 is the set before the penetration filter, row 1 the selected part and row 2 the part
    // removed, so the last two must add up to the first.
    EXPECT_EQ(pen.enteros("candidatos")[0], pen.enteros("candidatos")[1] + pen.enteros("candidatos")[2]);
    ASSERT_EQ(r.resumen_soporte.filas(), 1u);
    // Product 8 has five buyers before the cut, clients 2 to 6. Both pairs share that support,
    // hence a single group row.
    EXPECT_EQ(r.resumen_soporte.textos("soporte")[0], "4-5");
    ASSERT_EQ(r.comparacion_evidencia.filas(), 2u);
    EXPECT_EQ(r.comparacion_evidencia.textos("resultado")[0], "ADOPTADOS");
}

TEST_F(TiendaPrueba, HorizonteIncompletoYErroresDeLaVentana) {
    const auto historia = crecer::cargar_contexto_crecer(1);
    // Ending exactly on the last sale is complete; one day later is not.
    EXPECT_NO_THROW(crecer_backtest::preparar_ventas_futuras(*historia, Fecha(2024, 4, 1), 90));
    // 2024-04-02 plus 90 days is 2024-07-01, while the sales reach only 89 days past the cut. The
    // whole text is compared because it reports each of those figures.
    EXPECT_EQ(error_de([&] { crecer_backtest::ejecutar_crecer_backtest(*historia, Fecha(2024, 4, 2), 90); }),
              "Horizonte futuro incompleto.\n"
              "Fecha corte: 2024-04-02\n"
              "Horizonte solicitado: 90 días\n"
              "Fin requerido: 2024-07-01\n"
              "Última fecha disponible: 2024-06-30\n"
              "Seguimiento disponible: 89 días");
    // A cut on the day of the last sale is an acceptable cut date, but it leaves zero days to
    // follow, so it fails on the horizon.
    EXPECT_NE(error_de([&] {
                  crecer_backtest::ejecutar_crecer_backtest(*historia, Fecha(2024, 6, 30), 90);
              }).find("Seguimiento disponible: 0 días"),
              std::string::npos);
    EXPECT_EQ(error_de([&] { crecer_backtest::ejecutar_crecer_backtest(*historia, Fecha(2023, 3, 31), 0); }),
              "horizonte_dias debe ser mayor que cero.");
    // A missing cut is refused at both levels with different texts: the full backtest asks for the
    // argument, while the window step below states its own requirement.
    EXPECT_EQ(error_de([&] { crecer_backtest::ejecutar_crecer_backtest(*historia, std::nullopt, 90); }),
              "Debes indicar fecha_corte.");
    EXPECT_EQ(error_de([&] { crecer_backtest::preparar_ventas_futuras(*historia, std::nullopt, 90); }),
              "El backtesting requiere una fecha_corte histórica.");
    // This cut would also lack its horizon. The message shows that the check against the last sale
    // comes first.
    EXPECT_EQ(error_de([&] { crecer_backtest::ejecutar_crecer_backtest(*historia, Fecha(2024, 7, 1), 90); }),
              "La fecha de corte solicitada (2024-07-01) es posterior a la última venta disponible (2024-06-30).");
}

// ---------------------------------------------------------------- rolling and confidence

TEST_F(TiendaPrueba, RodanteRegistraElCorteFallidoYAgrupaLosPares) {
    // The progress callback captures this vector by reference, so it has to outlive the run.
    std::vector<std::string> lineas;
    rolling::OpcionesBacktest o;
    // Only the start is given. The end then defaults to the last feasible cut, 2024-04-01, and the
    // default step yields quarter ends up to 2024-03-31.
    o.fecha_inicio = std::string("2022-12-31");
    o.progreso = [&](const std::string& l) { lineas.push_back(l); };
    const auto r = rolling::ejecutar_backtest_rolling(1, o);
    EXPECT_EQ(r.ultimo_corte_factible, Fecha(2024, 4, 1));
    // A cut that fails still counts as executed, so this list has six dates while resumen_cortes
    // has five rows.
    EXPECT_EQ(r.fechas_ejecutadas, (std::vector<Fecha>{Fecha(2022, 12, 31), Fecha(2023, 3, 31), Fecha(2023, 6, 30),
                                                       Fecha(2023, 9, 30), Fecha(2023, 12, 31), Fecha(2024, 3, 31)}));
    // The default end is already the last feasible cut, so no generated cut can lack its horizon.
    EXPECT_EQ(r.cortes_incompletos.filas(), 0u);
    // The cut before any sale fails, is recorded and printed, and the run goes on.
    ASSERT_EQ(r.errores.filas(), 1u);
    EXPECT_EQ(r.errores.fechas("fecha_corte")[0], Fecha(2022, 12, 31));
    // Six announcements, one per cut, plus one ERROR line for the cut that failed.
    ASSERT_EQ(lineas.size(), 7u);
    EXPECT_EQ(lineas[0], "[1/6] Ejecutando corte 2022-12-31...");
    EXPECT_EQ(lineas[1], "   ERROR: " + r.errores.textos("error")[0]);
    EXPECT_EQ(r.resumen_cortes.filas(), 5u);
    EXPECT_EQ(r.fecha_inicio, Fecha(2022, 12, 31));
    // Client 7's pair is proposed at all five cuts; client 1's only before it bought.
    EXPECT_EQ(r.resumen_global.observaciones_candidato, 6);
    // Six observations fold into two pairs. Client 1 bought on 2023-06-29, just before the second
    // successful cut, so that pair was observed once and client 7's five times.
    EXPECT_EQ(r.resumen_global.pares_cliente_producto_unicos, 2);
    EXPECT_EQ(r.resumen_global.adoptados, 1);
    EXPECT_EQ(r.total_base, 6);
    EXPECT_EQ(r.candidatos.nombres().back(), "fecha_corte_backtest");
    EXPECT_TRUE(r.auditoria_segmentos.auditable);

    // The default end is 2024-04-01, so a start in May is already past it and the range check
    // answers before feasibility is looked at.
    EXPECT_EQ(error_de([] {
                  rolling::OpcionesBacktest x;
                  x.fecha_inicio = std::string("2024-05-01");
                  rolling::ejecutar_backtest_rolling(1, x);
              }),
              "fecha_inicio no puede ser posterior a fecha_fin.");
    // An explicit end gets past the range check. The only cut, 2024-05-01, would need sales up to
    // 2024-07-30, so nothing feasible is left.
    EXPECT_EQ(error_de([] {
                  rolling::OpcionesBacktest x;
                  x.fecha_inicio = std::string("2024-05-01");
                  x.fecha_fin = std::string("2024-06-30");
                  rolling::ejecutar_backtest_rolling(1, x);
              }),
              "No existe ningún corte con horizonte futuro completo.");
    // The first sale is on 2023-01-15, so each of these cuts fails by itself. A run without one
    // good cut throws instead of returning empty totals.
    EXPECT_EQ(error_de([] {
                  rolling::OpcionesBacktest x;
                  x.fecha_inicio = std::string("2022-01-31");
                  x.fecha_fin = std::string("2022-12-31");
                  x.progreso = rolling::progreso_silencioso();
                  rolling::ejecutar_backtest_rolling(1, x);
              }),
              "Ningún corte pudo ejecutarse correctamente.");
}

TEST_F(TiendaPrueba, ConfianzaCuentaCadaParUnaVezEnSuPrimerCorte) {
    rolling::OpcionesBacktest o;
    o.fecha_inicio = std::string("2023-03-31");
    o.fecha_fin = std::string("2024-03-31");
    o.progreso = rolling::progreso_silencioso();
    o.conservar_candidatos_previos = false;  // as the grow monetisation runs it
    const auto historia = crecer::cargar_contexto_crecer(1);
    // Read after the context is loaded, so that the load itself is not counted against the run.
    const auto lecturas = ContextoAnalisis::lecturas_historial();
    const auto r = crecer_confianza_backtest::ejecutar_backtest_confianza(*historia, o);
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), lecturas);  // every cut replayed in memory
    EXPECT_EQ(r.version, "CRECER_CONFIANZA_BACKTEST_V1");
    EXPECT_EQ(r.rolling.candidatos_previos.filas(), 0u);
    EXPECT_EQ(r.rolling.total_base, 6);  // the base figures do not need the pooled table
    // The six pooled observations stay available; primera_aparicion reduces them to one row per
    // pair.
    EXPECT_EQ(r.candidatos_todos.filas(), 6u);
    ASSERT_EQ(r.primera_aparicion.filas(), 2u);
    const auto i7 = fila_de(r.primera_aparicion, 7, 8);
    ASSERT_LT(i7, 2u);
    EXPECT_EQ(r.primera_aparicion.fechas("fecha_corte_backtest")[i7], Fecha(2023, 3, 31));
    // The row kept is the first appearance, but it carries the number of cuts at which the pair
    // was proposed.
    EXPECT_EQ(r.primera_aparicion.enteros("apariciones_par")[i7], 5);
    // One of two first appearances was adopted. Over the six repeated observations the rate would
    // be 1/6, since client 7's failure would count five times.
    EXPECT_DOUBLE_EQ(r.tasa_global, 0.5);
    // Confidence parameters are computed at each successful cut, even at the four that only repeat
    // a pair already seen.
    EXPECT_EQ(r.parametros_por_corte.filas(), 5u);
    EXPECT_EQ(r.resumen_global.nombres(),
              (std::vector<std::string>{"confianza_crecer", "candidatos", "adoptados", "tasa_adopcion",
                                        "wilson_inferior", "wilson_superior", "lift"}));
    // Summing over the classes checks that no pair is lost or counted twice, without fixing which
    // class each one falls into.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < r.resumen_global.filas(); ++i) total += r.resumen_global.enteros("candidatos")[i];
    EXPECT_EQ(total, 2);
    EXPECT_EQ(r.validacion.cortes_totales, 1);  // only the first cut had first appearances
}

TEST(CrecerBacktestAuditoria, DiferenciasDeSegmentoPorCorteYCompuerta) {
    Tabla ventas;
    ventas.agregar_columna("fecha",
                           Columna(std::vector<Fecha>{Fecha(2023, 1, 10), Fecha(2023, 6, 10), Fecha(2023, 2, 1),
                                                      Fecha(2023, 2, 2), Fecha(2023, 3, 1)}));
    ventas.agregar_columna("tratamiento_movimiento",
                           Columna(std::vector<std::string>{"VENTA", "VENTA", "VENTA", "AJUSTE", "venta"}));
    ventas.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 1, 2, 2, 3}));
    // Segments are compared after normalising: outer spaces, case and the spaces around the slash
    // do not matter, so "Food / Service" equals "FOOD/SERVICE". The OTRO on client 2 sits on an
    // AJUSTE row and must not replace the segment from the day before.
    ventas.agregar_columna("Grupo_Cliente", Columna(std::vector<std::optional<std::string>>{
                                                "Mayorista ", "Food / Service", "FOOD/SERVICE", "OTRO", std::nullopt}));
    Tabla clientes;
    clientes.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 2, 3}));
    clientes.agregar_columna("segmento", Columna(std::vector<std::string>{"FOOD/SERVICE", "food/service", "X"}));

    EXPECT_EQ(rolling::encontrar_columna_segmento_ventas(ventas), std::optional<std::string>("Grupo_Cliente"));
    // Client 1 was MAYORISTA until June: a difference at the March cut only.
    const auto a = rolling::auditar_segmentos_historicos(ventas, clientes,
                                                         {Fecha(2022, 12, 31), Fecha(2023, 3, 31), Fecha(2023, 6, 10)});
    ASSERT_TRUE(a.auditable);
    // No sale exists by the first cut, so there is nothing to compare.
    EXPECT_EQ(a.resumen.enteros("clientes_comparados")[0], 0);
    // Clients 1 and 2 only: the one sale of client 3 has no segment, and a missing value is left
    // out instead of being reported as a difference.
    EXPECT_EQ(a.resumen.enteros("clientes_comparados")[1], 2);
    EXPECT_EQ(a.resumen.enteros("diferencias")[1], 1);
    // A sale on the cut date itself counts as known, so by 2023-06-10 client 1 already matches the
    // current segment.
    EXPECT_EQ(a.resumen.enteros("diferencias")[2], 0);
    ASSERT_EQ(a.diferencias.filas(), 1u);
    EXPECT_EQ(a.diferencias.textos("_segmento_historico")[0], "MAYORISTA");
    EXPECT_EQ(a.diferencias.fechas("fecha_corte")[0], Fecha(2023, 3, 31));

    // The flag decides whether known differences may pass. The same audit result goes through with
    // true and throws with false.
    EXPECT_NO_THROW(rolling::aplicar_compuerta_auditoria(a, true));
    const std::string msg = error_de([&] { rolling::aplicar_compuerta_auditoria(a, false); });
    EXPECT_EQ(msg.rfind("AUDITORÍA TEMPORAL DE SEGMENTOS FALLIDA.\n\n", 0), 0u);
    EXPECT_NE(msg.find("Registros con diferencia: 1\n\nPrimeros ejemplos:\n"), std::string::npos);
    EXPECT_NE(msg.find("2023-03-31"), std::string::npos);
    // The closing sentence and its two line breaks take 33 characters, so this pins the very end
    // of the message.
    EXPECT_EQ(msg.substr(msg.size() - 33), "\n\nNo se ejecutaron los backtests.");

    // Without a segment column in the sales the audit cannot be made. That is a different outcome
    // from finding differences, and even the strict gate lets it through.
    ventas.eliminar_columnas({"Grupo_Cliente"});
    const auto sin = rolling::auditar_segmentos_historicos(ventas, clientes, {Fecha(2023, 3, 31)});
    EXPECT_FALSE(sin.auditable);
    EXPECT_EQ(sin.resumen.columnas(), 0u);
    EXPECT_NO_THROW(rolling::aplicar_compuerta_auditoria(sin, false));
}

// ---------------------------------------------------------------- console reports

TEST_F(TiendaPrueba, InformesDeConsola) {
    const auto historia = crecer::cargar_contexto_crecer(1);
    rolling::OpcionesBacktest o;
    o.fecha_inicio = std::string("2022-12-31");
    o.progreso = rolling::progreso_silencioso();

    // gtest allows one stdout capture at a time, so each report is captured and read before the
    // next begins.
    testing::internal::CaptureStdout();
    crecer_backtest::mostrar_resultados(crecer_backtest::ejecutar_crecer_backtest(*historia, Fecha(2023, 3, 31), 90));
    const std::string adopcion = testing::internal::GetCapturedStdout();
    EXPECT_NE(adopcion.find("\n" + std::string(110, '=') + "\n ORBEL COMERCIAL - CRECER / BACKTEST DE ADOPCIÓN\n"),
              std::string::npos);
    EXPECT_NE(adopcion.find("Ventana futura: 2023-04-01 a 2023-06-29\n"), std::string::npos);
    EXPECT_NE(adopcion.find("ANTES DE PENETRACIÓN            2 candidatos        1 adoptados     50.00%\n"),
              std::string::npos);
    // The penetration filter removed neither candidate, so both rates are 50% and their ratio is
    // 1.00.
    EXPECT_NE(adopcion.find("Lift seleccionados vs candidatos previos: 1.00x\n"), std::string::npos);
    EXPECT_NE(adopcion.find("PRIMEROS 20 ACIERTOS OBSERVADOS"), std::string::npos);

    testing::internal::CaptureStdout();
    rolling::mostrar_resultados(rolling::ejecutar_backtest_rolling(*historia, o));
    const std::string rodante = testing::internal::GetCapturedStdout();
    EXPECT_NE(rodante.find("Cortes ejecutados: 6\n"), std::string::npos);
    // The spacing is part of the check: the columns have fixed widths, so a changed width fails
    // here even when the figures are right.
    EXPECT_NE(rodante.find("2023-03-31        2 candidatos      1 adoptados    50.00%   base  50.00%   lift  1.00x   "
                           "TOP1  50.00%\n"),
              std::string::npos);
    EXPECT_NE(rodante.find("Pares cliente-producto únicos: 2\n"), std::string::npos);
    EXPECT_NE(rodante.find("\nCORTES CON ERROR\n"), std::string::npos);
    EXPECT_EQ(rodante.find("2022-12-31        "), std::string::npos);  // the failed cut has no result line

    testing::internal::CaptureStdout();
    crecer_confianza_backtest::mostrar_resultados(crecer_confianza_backtest::ejecutar_backtest_confianza(*historia, o));
    const std::string confianza = testing::internal::GetCapturedStdout();
    EXPECT_NE(confianza.find("Primera aparición: 2 oportunidades\nTasa global: 50.00%\n"), std::string::npos);
    // The denominator counts the cuts that have first appearances, one here, not the five that ran
    // well.
    EXPECT_NE(confianza.find("Cortes con monotonicidad estricta: 0/1\n"), std::string::npos);
    EXPECT_NE(confianza.find("   N/D"),
              std::string::npos);  // a single cut cannot hold the three classes with two pairs
    const std::string cierre =
        "\nIMPORTANTE:\nEste módulo valida fuerza de evidencia. Confianza CRECER NO es probabilidad de compra.\n\n";
    // Both sizes are in bytes, so the accented letters do not upset the comparison with the tail
    // of the output.
    EXPECT_EQ(confianza.substr(confianza.size() - cierre.size()), cierre);
}
