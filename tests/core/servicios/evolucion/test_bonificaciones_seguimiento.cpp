/*
 * Checks the follow-up of bonus sales: preparar_eventos opens records at 30, 60 and 90 days for a
 * bonus, and evaluar_pendientes settles the ones whose limit day the cut has reached. Each test
 * fills its own Almacen with sale lines, marks some as bonuses through clasificar and runs the
 * calls on that store's connection. Preparing has to come before evaluating, because the
 * evaluation settles the rows that preparing leaves in bonificaciones_evaluacion. Results are
 * checked both in the returned counts and by reading that table back.
 */
#include <gtest/gtest.h>

#include "core/servicios/evolucion/bonificaciones_seguimiento.hpp"
#include "core/servicios/orquestador_prueba.hpp"

namespace {

namespace bso = core::servicios::bonificaciones_seguimiento_v1;
using orquestador_prueba::Almacen;

// Gives one bonus's records as a single string, such as "30:SIN_VENTA_POSTERIOR
// 60:EN_OBSERVACION", so one comparison covers both the states and the number of records. The
// inner query sorts by horizon because group_concat on its own promises no order.
std::string estados(Almacen& a, std::int64_t venta) {
    return a.texto(
        "SELECT group_concat(horizonte_dias||':'||estado_evaluacion, ' ') FROM (SELECT * FROM "
        "bonificaciones_evaluacion WHERE bonificacion_venta_id=" +
        std::to_string(venta) + " ORDER BY horizonte_dias)");
}

TEST(BonificacionesSeguimiento, PrepararAbreTresHorizontesUnaSolaVez) {
    Almacen a;
    const auto otra_carga = a.carga_id;
    const auto b1 = a.linea({.fecha = "2026-01-31"});
    a.clasificar(b1, "POSIBLE_BONIFICACION");
    const std::int64_t carga = a.nueva_carga("b.csv");
    const auto b2 = a.linea({.fecha = "2024-02-28"});
    a.clasificar(b2, "BONIFICACION_CONFIRMADA");

    // Only b2 belongs to this load, so b1 must get no records yet. Limits count days, not months:
    // 2024-02-28 plus 30 crosses the leap day and gives 2024-03-29.
    auto r = bso::preparar_eventos(a.con, 1, carga);
    EXPECT_EQ(r.version, "TORVANE_BONIFICACIONES_SEGUIMIENTO_V1");
    EXPECT_EQ(r.bonificaciones, 1);
    EXPECT_EQ(r.evaluaciones_preparadas, 3);
    EXPECT_EQ(
        a.texto("SELECT group_concat(fecha_limite||'/'||clasificacion_origen, ' ') FROM bonificaciones_evaluacion"),
        "2024-03-29/BONIFICACION_CONFIRMADA 2024-04-28/BONIFICACION_CONFIRMADA 2024-05-28/BONIFICACION_CONFIRMADA");
    // With no load given both bonuses are covered, and b2, already prepared, still counts among
    // the 2.
    r = bso::preparar_eventos(a.con, 1);
    EXPECT_EQ(r.bonificaciones, 2);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM bonificaciones_evaluacion WHERE bonificacion_venta_id=" +
                       std::to_string(b1) + " AND fecha_limite IN ('2026-03-02','2026-04-01','2026-05-01')"),
              3);
    // Preparing again inserts nothing and leaves a settled record settled.
    a.con.exec("UPDATE bonificaciones_evaluacion SET estado_evaluacion='SIN_VENTA_POSTERIOR' WHERE horizonte_dias=30");
    r = bso::preparar_eventos(a.con, 1);
    // The count is of records held for the bonuses in scope, not of new rows: it says 6 while the
    // table stays at 6.
    EXPECT_EQ(r.evaluaciones_preparadas, 6);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM bonificaciones_evaluacion"), 6);
    EXPECT_EQ(estados(a, b1), "30:SIN_VENTA_POSTERIOR 60:EN_OBSERVACION 90:EN_OBSERVACION");
    EXPECT_EQ(bso::preparar_eventos(a.con, 1, otra_carga + 100).bonificaciones, 0);
}

TEST(BonificacionesSeguimiento, EvaluarAlCorteConLasVentasRealesPosteriores) {
    Almacen a;
    a.con.exec("UPDATE productos SET familia='BEBIDAS' WHERE producto_id_orbel IN (1, 3)");
    // Its limit days are 2024-02-09, 2024-03-10 and 2024-04-09; the sales below are placed around
    // them.
    const auto bonif = a.linea({.producto = 1, .fecha = "2024-01-10"});
    a.clasificar(bonif, "POSIBLE_BONIFICACION");
    a.linea({.producto = 2, .fecha = "2024-01-10"});                                        // same day: does not count
    a.clasificar(a.linea({.producto = 1, .fecha = "2024-01-20"}), "POSIBLE_BONIFICACION");  // a bonus is no purchase
    const auto primera = a.linea({.producto = 3, .fecha = "2024-02-24", .venta_neta = 40.0});  // day 45
    a.linea({.producto = 2, .fecha = "2024-03-01", .venta_neta = 60.0});
    a.linea({.producto = 1, .fecha = "2024-04-09", .venta_neta = 100.0});  // the 90-day limit day itself
    bso::preparar_eventos(a.con, 1);

    // Cut before the 60-day limit: only the 30-day horizons (of both bonuses) are due.
    auto r = bso::evaluar_pendientes(a.con, 1, std::string("2024-03-09"));
    EXPECT_EQ(r.evaluadas, 2);
    EXPECT_EQ(r.con_venta_posterior, 0);
    EXPECT_EQ(estados(a, bonif), "30:SIN_VENTA_POSTERIOR 60:EN_OBSERVACION 90:EN_OBSERVACION");
    // A limit equal to the cut is already due, which brings in the 90-day record. The second bonus
    // reaches its own 90 days on 2024-04-19 and stays open.
    r = bso::evaluar_pendientes(a.con, 1, std::string("2024-04-09"), 1000000);
    EXPECT_EQ(r.evaluadas, 3);  // 60 and 90 of the first bonus, 60 of the second
    EXPECT_EQ(estados(a, bonif), "30:SIN_VENTA_POSTERIOR 60:VENTA_POSTERIOR_DETECTADA 90:VENTA_POSTERIOR_DETECTADA");
    // The 90-day sum is 40 + 60 + 100 = 200. The same product comes back only on the last day, and
    // product 3 shares the family.
    EXPECT_EQ(a.texto("SELECT primera_venta_posterior_id||'|'||fecha_primera_venta||'|'||dias_hasta_venta||'|'||"
                      "venta_posterior_acumulada||'|'||mismo_sku||'|'||misma_familia FROM bonificaciones_evaluacion "
                      "WHERE bonificacion_venta_id=" +
                      std::to_string(bonif) + " AND horizonte_dias=90"),
              std::to_string(primera) + "|2024-02-24|45|200.0|1|1");
    // The 60-day window ends on 2024-03-10, so it holds 40 + 60 and no sale of the bonus's own
    // product.
    EXPECT_EQ(a.texto("SELECT venta_posterior_acumulada||'|'||mismo_sku FROM bonificaciones_evaluacion WHERE "
                      "bonificacion_venta_id=" +
                      std::to_string(bonif) + " AND horizonte_dias=60"),
              "100.0|0");
    // Settled records are never read again.
    EXPECT_EQ(bso::evaluar_pendientes(a.con, 1, std::string("2024-04-09")).evaluadas, 0);
}

TEST(BonificacionesSeguimiento, LimiteFamiliaVaciaYSinCorte) {
    Almacen a;
    const auto r0 = bso::evaluar_pendientes(a.con, 1);  // no sales: no cut
    EXPECT_FALSE(r0.version);
    EXPECT_EQ(r0.evaluadas, 0);
    std::vector<std::int64_t> bonos;
    // The dates are out of order on purpose, so that insertion order and date order give different
    // answers under a limit.
    for (const char* f : {"2024-01-05", "2024-01-01", "2024-01-03", "2024-01-02", "2024-01-04"}) {
        bonos.push_back(a.linea({.fecha = f}));
        a.clasificar(bonos.back(), "POSIBLE_BONIFICACION");
    }
    a.linea({.fecha = "2024-01-20"});  // a later real purchase of the same product, neither with a family
    bso::preparar_eventos(a.con, 1);
    // The limit of 2 counts records, taken by earliest limit day: 2024-01-31 and 2024-02-01, from
    // the bonuses of January 1 and 2.
    const auto r = bso::evaluar_pendientes(a.con, 1, std::string("2024-12-31"), 2);
    EXPECT_EQ(r.evaluadas, 2);
    EXPECT_EQ(a.texto("SELECT group_concat(bonificacion_venta_id) FROM (SELECT bonificacion_venta_id FROM "
                      "bonificaciones_evaluacion WHERE estado_evaluacion<>'EN_OBSERVACION' ORDER BY 1)"),
              std::to_string(bonos[1]) + "," + std::to_string(bonos[3]));
    // Two products without a family do not count as sharing one.
    EXPECT_EQ(a.texto("SELECT group_concat(misma_familia) FROM bonificaciones_evaluacion WHERE "
                      "estado_evaluacion='VENTA_POSTERIOR_DETECTADA'"),
              "0,0");
    // A cut that is no day matches nothing.
    const auto x = bso::evaluar_pendientes(a.con, 1, std::string("nunca"));
    // Unlike the store without sales, an unreadable cut still reports a version.
    EXPECT_TRUE(x.version);
    EXPECT_EQ(x.evaluadas, 0);
    // Without a cut: the company's latest sale day.
    EXPECT_EQ(bso::evaluar_pendientes(a.con, 1).evaluadas, 0);
}

}  // namespace
