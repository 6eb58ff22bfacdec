/*
 * Checks how a client's portfolio state follows from the days on which it bought. The first tests
 * hand lists of dates to the per-client evaluation and touch no database, so a threshold can be
 * probed one day to either side. The later ones fill a store with sale lines and run the longer
 * path: real sales are reduced to purchase days, clients are evaluated at a cut date, and the rows
 * are saved when a run is given. Those tests each build their own store, so none depends on data
 * left by another.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/servicios/cartera_prueba.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"

namespace {

namespace ec = core::servicios::estado_cartera_v1;
namespace cc = core::servicios::clasificacion_comercial_ventas_v1;
using cartera_prueba::Almacen;
using cartera_prueba::serie;
using core::plataforma::Fecha;

// The day counts in the expected texts are measured from this date, so moving it also shifts the
// literal dates and totals of the store tests.
const Fecha CORTE(2024, 6, 30);

// Purchase days `gaps` apart, the last one `dias` before the cut.
std::vector<Fecha> hasta_corte(int dias, const std::vector<int>& gaps) {
    // A list of n gaps yields n + 1 purchases: the ten gaps given to client 1 further down are
    // counted there as 11 valid purchases.
    return historial_prueba::fechas_con_gaps(CORTE, dias, gaps);
}

// The 7 is only a client id to fill the argument; no assertion looks at it.
ec::EstadoCartera evaluar(const std::vector<Fecha>& f) { return ec::detalle::evaluar_cliente(7, f, CORTE); }

// With equal gaps of 30 days the cycle is 30 and the risk threshold 1.25 × 30 = 37.5, so day 37 is
// still active and day 38 is at risk. The historic limit is inclusive: 89 days is at risk, 90 is
// already historic.
TEST(EstadoCartera, MonthlyBuyerAgainstItsCycle) {
    struct Caso {
        int dias;
        const char* estado;
        const char* motivo;
    };
    for (const Caso& c : std::vector<Caso>{
             {37, "ACTIVA_OPERATIVA", "37 días sin compra dentro de tolerancia del ciclo."},
             {38, "EN_RIESGO_RECUPERACION", "38 días sin compra > 1.25× ciclo (38)."},
             {89, "EN_RIESGO_RECUPERACION", "89 días sin compra > 1.25× ciclo (38)."},
             {90, "HISTORICA_REACTIVACION", "90 días sin compra >= límite histórico 90."},
         }) {
        // The window counts back from the cut: keep six purchases inside the last year.
        const auto e = evaluar(hasta_corte(c.dias, std::vector<int>(c.dias >= 90 ? 6 : 12, 30)));
        EXPECT_EQ(e.estado_cartera, c.estado) << c.dias;
        EXPECT_EQ(e.motivo_estado, c.motivo) << c.dias;
        EXPECT_EQ(e.dias_sin_compra, c.dias);
        EXPECT_EQ(e.confianza_ciclo, "ALTA");
        EXPECT_DOUBLE_EQ(*e.ciclo_habitual, 30.0);
        EXPECT_DOUBLE_EQ(*e.regularidad, 0.0);
        EXPECT_DOUBLE_EQ(e.umbral_riesgo_dias, 37.5);
        EXPECT_DOUBLE_EQ(e.umbral_historica_dias, 90.0);
    }
    // A risk threshold of 12.5 is written 12 (halves go to the even neighbour).
    const auto e = evaluar(hasta_corte(13, std::vector<int>(8, 10)));
    // The 37.5 of the cases above prints as 38 whether halves go up or to the even neighbour; only
    // a value such as 12.5 tells the two roundings apart.
    EXPECT_EQ(e.motivo_estado, "13 días sin compra > 1.25× ciclo (12).");
}

// Two ways of having no usable cycle: too few purchases, or enough purchases with a very uneven
// rhythm. Both fall back to fixed limits of 60 and 365 days, each inclusive, but the irregular
// client keeps its own state names until day 365, where the two meet in the same state and text.
TEST(EstadoCartera, WithoutUsableCycleTheSimpleRuleApplies) {
    struct Caso {
        std::vector<int> gaps;
        int dias;
        const char* estado;
        const char* motivo;
    };
    const std::vector<int> pocas{100, 100};
    // The median gap is 40. The distances to it are 30, 20, 0, 40 and 120, whose median is 30, so
    // the regularity is 30 / 40 = 0.75, too uneven for the cycle to be used.
    const std::vector<int> irregular{10, 20, 40, 80, 160};
    for (const Caso& c : std::vector<Caso>{
             {pocas, 59, "ACTIVA_OPERATIVA", "Historial insuficiente; menos de 60 días."},
             {pocas, 60, "EN_RIESGO_RECUPERACION", "Historial insuficiente; se aplica regla simple 60/365."},
             {pocas, 364, "EN_RIESGO_RECUPERACION", "Historial insuficiente; se aplica regla simple 60/365."},
             {pocas, 365, "HISTORICA_REACTIVACION", "365 días sin compra; alcanza límite absoluto de 365."},
             {irregular, 45, "ACTIVO_PATRON_IRREGULAR", "Patrón irregular; menos de 60 días."},
             {irregular, 60, "CANDIDATO_RECUPERAR_PATRON_IRREGULAR",
              "Patrón irregular; se aplica regla simple 60/365."},
             {irregular, 365, "HISTORICA_REACTIVACION", "365 días sin compra; alcanza límite absoluto de 365."},
         }) {
        const auto e = evaluar(hasta_corte(c.dias, c.gaps));
        EXPECT_EQ(e.estado_cartera, c.estado) << c.dias;
        EXPECT_EQ(e.motivo_estado, c.motivo) << c.dias;
        EXPECT_DOUBLE_EQ(e.umbral_riesgo_dias, 60.0);
        EXPECT_DOUBLE_EQ(e.umbral_historica_dias, 365.0);
    }
    // The gaps add up to 310 days, so at 45 days the oldest purchase lies 355 days back and all
    // six still fit in the last year. The cycle is reported even though the thresholds ignore it.
    const auto irr = evaluar(hasta_corte(45, irregular));
    EXPECT_EQ(irr.patron_irregular, 1);
    EXPECT_EQ(irr.confianza_ciclo, "BAJA");
    EXPECT_DOUBLE_EQ(*irr.ciclo_habitual, 40.0);
    EXPECT_DOUBLE_EQ(*irr.regularidad, 0.75);
}

// The cycle comes from the narrowest window that holds six purchases: a year, then 24 months, then
// the whole history. Confidence drops as the window widens, and also with regularity: 0.35 still
// gives ALTA, 0.5 gives MEDIA without being irregular.
TEST(EstadoCartera, WindowsAndConfidence) {
    struct Caso {
        const char* nombre;
        std::vector<Fecha> fechas;
        const char* ventana;
        const char* confianza;
        std::optional<double> ciclo;
    };
    // In the second case the purchases lie 5, 145, 285, 425, 565 and 705 days back: three in the
    // year, six in 24 months. In the sixth, gaps of 40 and 80 leave the regularity at zero,
    // because three of the five gaps equal the median of 10.
    const std::vector<Caso> casos{
        // Six purchases, the oldest exactly 365 days before the cut.
        {"seis justas en 12 meses", hasta_corte(0, {73, 73, 73, 73, 73}), "12_MESES", "ALTA", 73.0},
        {"cinco en 12 y seis en 24 meses", hasta_corte(5, {140, 140, 140, 140, 140}), "24_MESES", "MEDIA", 140.0},
        {"siete en todo el historial", hasta_corte(70, {200, 200, 200, 200, 200, 200}), "HISTORICO", "BAJA", 200.0},
        {"regularidad 0.5 no es irregular", hasta_corte(0, {10, 10, 20, 30, 30}), "12_MESES", "MEDIA", 20.0},
        {"regularidad 0.35 da ALTA", hasta_corte(0, {20, 20, 20, 27, 27, 27, 13, 13, 13}), "12_MESES", "ALTA", 20.0},
        {"dispersion cero con saltos largos", hasta_corte(0, {10, 10, 10, 40, 80}), "12_MESES", "ALTA", 10.0},
        {"menos de seis compras", hasta_corte(0, {30, 30}), "HISTORICO", "INSUFICIENTE", std::nullopt},
    };
    for (const Caso& c : casos) {
        const auto e = evaluar(c.fechas);
        EXPECT_EQ(e.ventana_ciclo, c.ventana) << c.nombre;
        EXPECT_EQ(e.confianza_ciclo, c.confianza) << c.nombre;
        // Both sides are optionals, so the client with three purchases must have no cycle at all,
        // not a cycle of zero.
        EXPECT_EQ(e.ciclo_habitual, c.ciclo) << c.nombre;
        EXPECT_EQ(e.patron_irregular, 0) << c.nombre;
    }
    // Indices into the table above, so a row inserted before these two changes what is checked. A
    // cycle of 140 days stops at the absolute limit of 365.
    EXPECT_DOUBLE_EQ(evaluar(casos[1].fechas).umbral_historica_dias, 365.0);
    const auto historico = evaluar(casos[2].fechas);
    // At 70 days a cycle of 200 would leave this client active, as its threshold would be 250. A
    // cycle drawn from the whole history is reported but not applied, so the 60-day rule decides.
    EXPECT_EQ(historico.estado_cartera, "EN_RIESGO_RECUPERACION");
    EXPECT_EQ(historico.motivo_estado, "Historial insuficiente; se aplica regla simple 60/365.");
    EXPECT_EQ(historico.compras_validas, 7);
    // A weekly buyer shows the floor: the historic limit does not go below 90 days.
    EXPECT_DOUBLE_EQ(evaluar(hasta_corte(0, std::vector<int>(8, 7))).umbral_historica_dias, 90.0);
}

TEST(ClasificarCartera, EveryClientFromRealPurchasesOnly) {
    Almacen a;
    // Client 1: a monthly buyer 38 days past its last purchase; the lines that
    // are not purchases would otherwise make it active.
    for (Fecha f : hasta_corte(38, std::vector<int>(10, 30))) a.compras(1, {f});
    // Sold for 0.5 at a cost of 100. Counted as a purchase, it would put client 1 at 10 days
    // instead of 38, and so active.
    a.venta({.fecha = "2024-06-20", .cliente = 1, .venta_neta = 0.5, .costo_total = 100.0});
    a.venta({.fecha = "2024-06-21", .cliente = 1, .estado_documento = "CANCELADA"});
    a.venta({.fecha = "2024-07-15", .cliente = 1});  // after the cut
    // Works on lines already stored, so it has to follow the inserts and precede the
    // classification that relies on its marks.
    core::servicios::clasificacion_comercial_ventas_v1::clasificar_posibles_bonificaciones(a.con(), 1);
    // Client 2 buys on the cut itself; client 3 has never bought.
    a.compras(2, {Fecha(2024, 5, 1), CORTE});

    // The time of day is dropped: the cut is the whole day, and a purchase made on it counts with
    // 0 days elapsed.
    const auto r = ec::clasificar_cartera(a.con(), 1, std::string("2024-06-30T18:00:00"));
    EXPECT_EQ(r.corte, "2024-06-30");
    EXPECT_EQ(r.clientes, 3);
    ASSERT_EQ(r.filas.size(), 3u);
    EXPECT_EQ(r.filas[0].estado_cartera, "EN_RIESGO_RECUPERACION");
    EXPECT_EQ(r.filas[0].compras_validas, 11);
    EXPECT_EQ(r.filas[0].fecha_ultima_compra_real, "2024-05-23");
    EXPECT_EQ(r.filas[1].estado_cartera, "ACTIVA_OPERATIVA");
    EXPECT_EQ(r.filas[1].dias_sin_compra, 0);
    EXPECT_EQ(r.filas[2].estado_cartera, "SIN_HISTORIAL");
    EXPECT_EQ(r.filas[2].motivo_estado, "Sin compra real elegible.");
    // No purchase leaves the days empty, which must stay distinct from the 0 of client 2.
    EXPECT_FALSE(r.filas[2].dias_sin_compra);
    // A list of pairs rather than a map, so the comparison also pins the order of the states.
    const std::vector<std::pair<std::string, std::int64_t>> distribucion{
        {"EN_RIESGO_RECUPERACION", 1}, {"ACTIVA_OPERATIVA", 1}, {"SIN_HISTORIAL", 1}};
    EXPECT_EQ(r.distribucion, distribucion);

    // Without a cut: the latest real sale (the bonus line and the cancelled one do not count).
    a.con().exec("DELETE FROM ventas WHERE fecha='2024-07-15'");
    // The sale of 07-15 had to be deleted first, or it would have become the cut. What remains
    // newest is client 2's purchase of 06-30.
    EXPECT_EQ(ec::clasificar_cartera(a.con(), 1).corte, "2024-06-30");
    const auto uno = ec::clasificar_cliente(a.con(), 1, 1, std::string("2024-06-30"));
    EXPECT_EQ(uno.motivo_estado, r.filas[0].motivo_estado);
}

TEST(ClasificarCartera, StoresOneRowPerClientAndRun) {
    Almacen a;
    a.compras(1, hasta_corte(10, std::vector<int>(7, 30)));
    const auto ejecucion = a.ejecucion("2024-06-30");
    const std::string contar = "SELECT COUNT(*) FROM estado_cartera_ejecucion";

    // Asking to save without giving a run stores nothing.
    ec::clasificar_cartera(a.con(), 1, std::string("2024-06-30"), std::nullopt, true);
    EXPECT_EQ(a.contar(contar), 0);
    ec::clasificar_cartera(a.con(), 1, std::string("2024-06-30"), ejecucion, true);
    // Saving again under the same run replaces its rows, even with another cut: three clients give
    // 3 rows, not 6.
    ec::clasificar_cartera(a.con(), 1, std::string("2024-08-30"), ejecucion, true);
    EXPECT_EQ(a.contar(contar), 3);
    // The last purchase is 06-20, 10 days before the June cut and 71 before 08-30, which falls
    // between 37.5 and 90.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM estado_cartera_ejecucion WHERE cliente_id_orbel=1 AND "
                       "fecha_corte='2024-08-30' AND estado_cartera='EN_RIESGO_RECUPERACION' AND "
                       "dias_sin_compra=71 AND ciclo_habitual=30.0 AND patron_irregular=0 AND "
                       "version_regla='TORVANE_ESTADO_CARTERA_V1_1_PISO_90D'"),
              1);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM estado_cartera_ejecucion WHERE cliente_id_orbel=3 AND "
                       "ciclo_habitual IS NULL AND dias_sin_compra IS NULL AND fecha_ultima_compra_real IS NULL"),
              1);

    EXPECT_THROW(ec::clasificar_cartera(a.con(), 1, std::string("30/06/2024"), ejecucion, true),
                 core::plataforma::ErrorValor);
    // A malformed cut is rejected before the rows of the earlier save are touched.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM estado_cartera_ejecucion WHERE fecha_corte='2024-08-30'"), 3);
    // Unlike the company-wide call, the single-client one does not fall back to the latest sale
    // when the cut is absent.
    EXPECT_THROW(ec::clasificar_cliente(a.con(), 1, 1, std::nullopt), core::plataforma::ErrorValor);
}

// The latest real sale walks the date index from the newest line when every
// stored date is ISO text; a date stored in another form (a julian day number
// here, which SQLite's date() reads) makes it read every line, with the same answer.
TEST(ClasificarCartera, LatestRealSaleWithIsoAndOtherStoredDates) {
    Almacen a;
    a.compras(1, {Fecha(2024, 5, 1), Fecha(2024, 6, 10)});
    a.venta({.fecha = "2024-06-20", .cliente = 1, .estado_documento = "ANULADO"});
    a.venta({.fecha = "2024-06-25T09:30:00", .cliente = 1, .venta_neta = 0.0});
    EXPECT_EQ(ec::detalle::ultima_venta_real(a.con(), 1), "2024-06-10");
    a.venta({.fecha = "2024-06-12 08:00", .cliente = 1});
    EXPECT_EQ(ec::detalle::ultima_venta_real(a.con(), 1), "2024-06-12");
    a.venta({.fecha = "2024-06-13", .cliente = 1});
    // Stored this way the value no longer sorts by calendar day among the ISO texts, so index
    // order alone cannot find the latest sale.
    a.con().exec("UPDATE ventas SET fecha = julianday('2024-06-28') WHERE fecha = '2024-06-13'");
    EXPECT_EQ(ec::detalle::ultima_venta_real(a.con(), 1), "2024-06-28");
    EXPECT_FALSE(ec::detalle::ultima_venta_real(a.con(), 2));
}

// The purchase days are the distinct days SQLite's date() gives the real
// sales up to the cut, per client, in order: the same as grouping and sorting
// them in SQL, for unusual stored dates too.
TEST(ClasificarCartera, PurchaseDaysAsTheGroupedQueryGivesThem) {
    Almacen a;
    // Covers a day repeated with a time, days out of order, a day that February lacks, a format
    // date() does not read, and a julian day number as text.
    const std::vector<std::pair<const char*, std::int64_t>> lineas{
        {"2024-06-10", 1}, {"2024-06-10 17:00", 1}, {"2024-06-02", 1},       {"2024-02-30", 1}, {"30/06/2024", 1},
        {"2460480.5", 2},  {"2024-07-01", 2},       {"2024-06-30T23:59", 2}, {"2024-06-11", 3}, {"2024-06-11", 3}};
    // Ends up holding the id of the last line, so client 3 keeps its other sale of that same day
    // after this one is marked as a bonus.
    std::int64_t bonificada = 0;
    for (const auto& [fecha, cliente] : lineas) bonificada = a.venta({.fecha = fecha, .cliente = cliente});
    a.venta({.fecha = "2024-06-05", .cliente = 3, .estado_documento = "cancelada"});
    a.con().exec("INSERT INTO ventas_clasificacion_comercial (venta_id, empresa_id, clasificacion) VALUES (" +
                 std::to_string(bonificada) + ", 1, 'POSIBLE_BONIFICACION')");
    // The reference answer. A cut that date() cannot read becomes NULL, the comparison is then
    // never true, and the map comes out empty.
    const auto agrupada = [&](const std::optional<std::string>& corte) {
        std::string sql =
            "SELECT v.cliente_id_orbel, date(v.fecha) FROM ventas v WHERE v.empresa_id=1 AND date(v.fecha) IS NOT "
            "NULL";
        if (corte) sql += " AND date(v.fecha)<=date('" + *corte + "')";
        sql += " AND " + cc::clausula_venta_real("v") +
               " GROUP BY v.cliente_id_orbel, date(v.fecha) ORDER BY v.cliente_id_orbel, date(v.fecha)";
        SQLite::Statement q(a.con(), sql);
        std::map<std::int64_t, std::vector<Fecha>> r;
        while (q.executeStep())
            if (const auto f = core::plataforma::fecha_desde_iso(q.getColumn(1).getString()))
                r[q.getColumn(0).getInt64()].push_back(*f);
        return r;
    };
    for (const std::optional<std::string>& corte :
         {std::optional<std::string>(), std::optional<std::string>("2024-06-30"),
          std::optional<std::string>("2024-06-10 12:00"), std::optional<std::string>("no es fecha")}) {
        const auto dias = ec::detalle::eventos_compra_por_cliente(a.con(), 1, corte);
        EXPECT_EQ(dias, agrupada(corte)) << corte.value_or("sin corte");
    }
    // Two empty maps would also agree, so one absolute count is checked as well.
    EXPECT_EQ(ec::detalle::eventos_compra_por_cliente(a.con(), 1, std::nullopt).size(), 3u);
}

// Without a real sale there is no date to cut at, so the result is empty and nothing is saved,
// although a run is given and saving is requested.
TEST(ClasificarCartera, CompanyWithoutRealSalesGivesNoCut) {
    Almacen a;
    a.venta({.estado_documento = "ANULADO"});
    const auto ejecucion = a.ejecucion("2024-06-30");
    const auto r = ec::clasificar_cartera(a.con(), 1, std::nullopt, ejecucion, true);
    EXPECT_FALSE(r.corte);
    EXPECT_EQ(r.clientes, 0);
    EXPECT_TRUE(r.filas.empty());
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM estado_cartera_ejecucion"), 0);
}

}  // namespace
