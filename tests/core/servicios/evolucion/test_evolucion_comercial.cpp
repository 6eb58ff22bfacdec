/*
 * Checks the measures and verdicts that tell how a client evolves after an alert. The first tests
 * store a few sale lines and compare each measure with a total worked out by hand, mostly at the
 * edges of its date window. The classifiers then get plain numbers, with no store involved. The
 * last test loads a wide range of sales once and requires it to give the same answers as the
 * separate per-client queries, down to the last bit of each sum.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <cstring>

#include "core/plataforma/errores.hpp"
#include "core/servicios/evolucion/evolucion_comercial.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/orquestador_prueba.hpp"

namespace {

namespace evo = core::servicios::evolucion_comercial_v1;
using orquestador_prueba::Almacen;
using orquestador_prueba::Linea;
using Opt = std::optional<double>;

TEST(EvolucionComercial, NivelHabitualEsLaMedianaDeSeisMesesHastaElDiaAnterior) {
    Almacen a;
    // The 5000 falls on the alert day itself and must stay out: with it July would be 5050 and the
    // first median 150 instead of 75. The 999 of January is outside the first window and inside
    // the second.
    for (const auto& [fecha, importe] : std::vector<std::pair<std::string, double>>{{"2024-01-20", 999},
                                                                                    {"2024-02-10", 100},
                                                                                    {"2024-03-03", 120},
                                                                                    {"2024-03-20", 80},
                                                                                    {"2024-05-05", 300},
                                                                                    {"2024-07-10", 50},
                                                                                    {"2024-07-15", 5000}})
        a.linea({.fecha = fecha, .venta_neta = importe});
    // Lines that are no real sale never count.
    a.linea({.fecha = "2024-05-06", .venta_neta = 700, .documento = std::string("X")});
    // The document number serves only to find this line again and change its state after it is
    // stored.
    a.con.exec("UPDATE ventas SET estado_documento='CANCELADO' WHERE documento='X'");
    a.clasificar(a.linea({.fecha = "2024-05-07", .venta_neta = 900}), "POSIBLE_BONIFICACION");
    a.linea({.fecha = "2024-05-08", .tratamiento = "AJUSTE", .venta_neta = 900});

    // Alert on the 15th: Feb..Jul with July up to the 14th -> 0,0,50,100,200,300.
    EXPECT_DOUBLE_EQ(evo::nivel_habitual_mensual_6m(a.con, 1, 1, "2024-07-15"), 75.0);
    // Alert on the 1st: the six whole months before (Jan..Jun) -> 0,0,100,200,300,999.
    EXPECT_DOUBLE_EQ(evo::nivel_habitual_mensual_6m(a.con, 1, 1, "2024-07-01 10:00:00"), 150.0);
    // A client with no sales has six months at zero, and so a level of 0, not an error.
    EXPECT_DOUBLE_EQ(evo::nivel_habitual_mensual_6m(a.con, 1, 2, "2024-07-15"), 0.0);
    EXPECT_THROW(evo::nivel_habitual_mensual_6m(a.con, 1, 1, ""), core::plataforma::ErrorValor);
    // A date that is not ISO text is refused instead of being read as a client without sales.
    EXPECT_THROW(evo::nivel_habitual_mensual_6m(a.con, 1, 1, "15/07/2024"), core::plataforma::ErrorValor);
}

TEST(EvolucionComercial, VentanasDeTreintaYNoventaDias) {
    Almacen a;
    a.linea({.fecha = "2024-04-16", .venta_neta = 7, .costo_total = 1});  // first day of the 90-day window
    a.linea({.fecha = "2024-06-15", .venta_neta = 1, .costo_total = 1});
    a.linea({.fecha = "2024-06-16", .venta_neta = 10, .costo_total = 20});
    a.linea({.fecha = "2024-07-15", .venta_neta = 983, .costo_total = 1029});
    // Thirty days counting the cut itself: 06-16 to 07-15, so 10 + 983, and the 1 of 06-15 is left
    // out.
    EXPECT_DOUBLE_EQ(evo::ventas_30d_hasta(a.con, 1, 1, "2024-07-15"), 993.0);
    // Counted forward from 06-15, the thirtieth day is 07-14, which takes in 1 + 10 and misses the
    // 983.
    EXPECT_DOUBLE_EQ(evo::ventas_30d_desde(a.con, 1, 1, "2024-06-15"), 11.0);
    // The optional last argument shortens the window: thirty days from 06-16 would reach 07-15,
    // but the limit stops at 07-14.
    EXPECT_DOUBLE_EQ(evo::ventas_30d_desde(a.con, 1, 1, "2024-06-16", std::string("2024-07-14")), 10.0);
    // A limit earlier than the start leaves no days and gives 0.
    EXPECT_DOUBLE_EQ(evo::ventas_30d_desde(a.con, 1, 1, "2024-07-15", std::string("2024-07-01")), 0.0);

    // 2024-04-17..2024-07-15 (the line of 04-16 is outside): sales 1000, cost 1050.
    a.linea({.fecha = "2024-07-01", .venta_neta = 6, .costo_total = 0});
    // Sales are 1 + 10 + 983 + 6 and costs 1 + 20 + 1029 + 0. A cost of 0 is a known cost, so that
    // line does not count as lacking one.
    auto m = evo::margen_90d(a.con, 1, 1, "2024-07-15");
    EXPECT_DOUBLE_EQ(m.venta, 1000.0);
    EXPECT_DOUBLE_EQ(m.costo, 1050.0);
    EXPECT_DOUBLE_EQ(*m.utilidad, -50.0);
    EXPECT_DOUBLE_EQ(*m.margen, -0.05);
    EXPECT_EQ(m.lineas_sin_costo, 0);
    // One line without a cost is enough to withhold profit and margin, since they would look
    // better than they are. The cost total still reports what is known.
    a.linea({.fecha = "2024-07-02", .venta_neta = 5, .costo_total = std::nullopt});
    m = evo::margen_90d(a.con, 1, 1, "2024-07-15");
    EXPECT_FALSE(m.utilidad.has_value());
    EXPECT_FALSE(m.margen.has_value());
    EXPECT_EQ(m.lineas_sin_costo, 1);
    EXPECT_DOUBLE_EQ(m.costo, 1050.0);
    m = evo::margen_90d(a.con, 1, 2, "2024-07-15");
    EXPECT_EQ(m.venta, 0.0);
    // With sales of 0 there is nothing to divide by, so the margin is absent instead of 0.
    EXPECT_FALSE(m.margen.has_value());
}

TEST(EvolucionComercial, ProductosHabitualesYRecomprados) {
    Almacen a;
    // Product 1: three lines on one day; product 2: three days inside the window.
    for (int i = 0; i < 3; ++i) a.linea({.producto = 1, .fecha = "2024-03-01"});
    // The first and last of these are the edges of the window for an alert on 07-15: it ends the
    // day before and starts six months earlier, both days included.
    for (const char* f : {"2024-01-14", "2024-04-01", "2024-07-14"}) a.linea({.producto = 2, .fecha = f});
    // Product 3: one of its three days on each side of the window.
    for (const char* f : {"2024-01-13", "2024-04-01", "2024-07-15"}) a.linea({.producto = 3, .fecha = f});
    // Leaves product 3 with two days inside, one short of the three required, so counting either
    // outside day by mistake would make it habitual.
    a.linea({.producto = 3, .fecha = "2024-05-01"});
    EXPECT_EQ(evo::sku_habituales_6m(a.con, 1, 1, "2024-07-15"), std::set<std::int64_t>({2}));

    a.linea({.producto = 2, .fecha = "2024-08-01"});  // on the start day: not repurchased
    a.linea({.producto = 3, .fecha = "2024-08-31"});  // on the cut day: repurchased
    a.linea({.producto = 1, .fecha = "2024-08-10"});  // not habitual
    // The start day is excluded and the cut day included. Absent product ids are skipped, and the
    // repeated 3 comes back once because the result is a set.
    EXPECT_EQ(evo::sku_recuperados_desde(a.con, 1, 1, {2, std::nullopt, 3, 3}, "2024-08-01", "2024-08-31"),
              std::set<std::int64_t>({3}));
    EXPECT_TRUE(evo::sku_recuperados_desde(a.con, 1, 1, {std::nullopt}, "2024-08-01", "2024-08-31").empty());
}

TEST(EvolucionComercial, PrimeraVentaRealPosterior) {
    Almacen a;
    // Kept before a second load is opened, so that the last check can still ask for the first one.
    const std::int64_t primera = a.carga_id;
    a.linea({.producto = 1, .fecha = "2024-06-30"});  // the reference day itself
    const auto bonif = a.linea({.producto = 1, .fecha = "2024-07-01"});
    a.clasificar(bonif, "BONIFICACION_CONFIRMADA");
    const auto antigua = a.linea({.producto = 2, .fecha = "2024-07-02"});
    const std::int64_t segunda = a.nueva_carga("segunda.csv");
    const auto x = a.linea({.producto = 1, .fecha = "2024-07-05", .documento = std::string("F-1")});
    a.linea({.producto = 2, .fecha = "2024-07-05"});
    const auto y = a.linea({.producto = 2, .fecha = "2024-07-09"});

    // The search starts the day after the reference, whatever its time of day: the sale of 06-30
    // is out, the bonus of 07-01 is no real sale, and 07-02 is the answer.
    auto f = evo::primera_venta_real_posterior(a.con, 1, 1, "2024-06-30 00:00:00");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->venta_id, antigua);
    // Restricted to the second load, the earlier sale of 07-02 no longer counts.
    f = evo::primera_venta_real_posterior(a.con, 1, 1, "2024-06-30", segunda);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->venta_id, x);  // lowest id of the day
    EXPECT_EQ(f->fecha, "2024-07-05");
    EXPECT_EQ(f->documento, "F-1");
    EXPECT_EQ(f->producto_id_orbel, 1);
    // Product 2 also sold on 07-05, but that is now the reference day, so its next sale is the one
    // of 07-09.
    f = evo::primera_venta_real_posterior(a.con, 1, 1, "2024-07-05", segunda, 2);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->venta_id, y);
    EXPECT_FALSE(evo::primera_venta_real_posterior(a.con, 1, 1, "2024-07-09", segunda));
    EXPECT_FALSE(evo::primera_venta_real_posterior(a.con, 1, 1, "2024-06-30", primera, 3));
}

TEST(EvolucionComercial, ClasificadoresYCombinacion) {
    // The arguments are the current level, the one at the alert and the habitual one. Reaching 75
    // % of the habitual level, 750 of 1000, is enough to count as corrected; below that, 700 is a
    // partial improvement only because it beats 500.
    EXPECT_EQ(evo::clasificar_facturacion(750, 500, 1000), "CORREGIDO");
    EXPECT_EQ(evo::clasificar_facturacion(700, 500, 1000), "MEJORA_PARCIAL");
    EXPECT_EQ(evo::clasificar_facturacion(400, 500, 1000), "SIGUE_PENDIENTE");
    EXPECT_EQ(evo::clasificar_facturacion(400, Opt{}, 1000), "SIGUE_PENDIENTE");
    // Without a positive habitual level no current figure can be judged, however large.
    EXPECT_EQ(evo::clasificar_facturacion(9999, 0, 0), "SIN_REFERENCIA");
    EXPECT_EQ(evo::clasificar_facturacion(1, 0, Opt{}), "SIN_REFERENCIA");
    // 0.75 reached up to rounding: 0.3 * 2.5 against 1.0
    EXPECT_EQ(evo::clasificar_facturacion(0.1 + 0.2 + 0.45, Opt{}, 1.0), "CORREGIDO");

    // The same 75 % bar, on products recovered out of habitual ones: 3 of 4 reaches it, and 2 of 4
    // is partial.
    EXPECT_EQ(evo::clasificar_mix(3, 4), "CORREGIDO");
    EXPECT_EQ(evo::clasificar_mix(2, 4), "MEJORA_PARCIAL");
    EXPECT_EQ(evo::clasificar_mix(0, 4), "SIGUE_PENDIENTE");
    EXPECT_EQ(evo::clasificar_mix(5, 0), "SIN_REFERENCIA");

    // Here the earlier margin comes first and the current one second, the reverse of the billing
    // call. A current margin of exactly 0 already counts as corrected.
    EXPECT_EQ(evo::clasificar_margen(-0.1, 0.0), "CORREGIDO");
    EXPECT_EQ(evo::clasificar_margen(-0.10, -0.03), "MEJORA_PARCIAL");
    EXPECT_EQ(evo::clasificar_margen(-0.03, -0.10), "SIGUE_PENDIENTE");
    // With no earlier margin an improvement cannot be shown, so a negative current one stays
    // pending. A missing current margin, in the next case, gives no evidence whatever came before.
    EXPECT_EQ(evo::clasificar_margen(Opt{}, -0.10), "SIGUE_PENDIENTE");
    EXPECT_EQ(evo::clasificar_margen(0.2, Opt{}), "SIN_EVIDENCIA");

    // The expected band runs from 80 % to 120 % of the reference, both ends included.
    EXPECT_EQ(evo::clasificar_recuperacion(80, 100), "DENTRO_DE_LO_ESPERADO");
    EXPECT_EQ(evo::clasificar_recuperacion(120, 100), "DENTRO_DE_LO_ESPERADO");
    EXPECT_EQ(evo::clasificar_recuperacion(79, 100), "POR_DEBAJO_DE_LO_ESPERADO");
    EXPECT_EQ(evo::clasificar_recuperacion(121, 100), "POR_ENCIMA_DE_LO_ESPERADO");
    EXPECT_EQ(evo::clasificar_recuperacion(5, 0), "SIN_REFERENCIA");

    using V = std::vector<std::optional<std::string>>;
    struct Caso {
        V estados;
        const char* esperado;
    };
    // Absent entries and SIN_REFERENCIA carry no weight, so they do not keep a corrected factor
    // from closing the case. SIN_EVIDENCIA does weigh: next to CORREGIDO it lowers the result to a
    // partial improvement, yet on its own it means no change.
    for (const Caso& c : std::vector<Caso>{
             {{}, "SIN_CAMBIO"},
             {{std::nullopt, "", "SIN_REFERENCIA"}, "SIN_CAMBIO"},
             {{"CORREGIDO", "SIN_REFERENCIA"}, "CUBIERTO_RESUELTO"},
             {{"CORREGIDO", "SIGUE_PENDIENTE"}, "MEJORA_PARCIAL"},
             {{"CORREGIDO", "SIN_EVIDENCIA"}, "MEJORA_PARCIAL"},
             {{"SIGUE_PENDIENTE", "SIN_EVIDENCIA"}, "SIGUE_PENDIENTE"},
             {{"SIN_EVIDENCIA"}, "SIN_CAMBIO"},
         })
        EXPECT_EQ(evo::combinar_evoluciones(c.estados), c.esperado);
}

TEST(EvolucionComercial, IncidenciaPrincipal) {
    // A loss of 1500 on sales of 10000 is 15 %, enough to put the margin ahead of the billing
    // drop. With a positive 500 in the next call the billing drop leads and the margin moves to
    // the other factors.
    auto r = evo::incidencia_principal(true, true, -1500, 10000, true);
    EXPECT_EQ(r.principal, "MARGEN_NEGATIVO");
    // Compared as a list, so the order of the remaining factors is part of the result.
    EXPECT_EQ(r.otras, std::vector<std::string>({"CAIDA_MIX", "CAIDA_FACTURACION"}));
    r = evo::incidencia_principal(true, true, 500, 10000, true);
    EXPECT_EQ(r.principal, "CAIDA_FACTURACION");
    EXPECT_EQ(r.otras, std::vector<std::string>({"CAIDA_MIX", "MARGEN_NEGATIVO"}));
    r = evo::incidencia_principal(false, true, -5000, 0, false);  // no sales: never severe, still the only factor
    EXPECT_EQ(r.principal, "MARGEN_NEGATIVO");
    r = evo::incidencia_principal(false, false, std::nullopt, 0, true);
    // The product mix leads only when neither of the other two factors is present.
    EXPECT_EQ(r.principal, "CAIDA_MIX");
    EXPECT_TRUE(r.otras.empty());
    r = evo::incidencia_principal(false, false, std::nullopt, 0, false);
    EXPECT_FALSE(r.principal);
    EXPECT_TRUE(r.otras.empty());
}

}  // namespace

namespace {

// The client's real sales of one document on one day, as the comparison asked
// the store for each piece of evidence.
double total_documento_sql(SQLite::Database& con, std::int64_t cliente, const std::string& doc,
                           const std::string& dia) {
    // SUM over no rows is NULL, which COALESCE turns into 0. Taking date() on both sides lets a
    // line stored with a time match its plain day.
    SQLite::Statement s(con,
                        "SELECT COALESCE(SUM(v.venta_neta),0) FROM ventas v WHERE v.empresa_id=1 AND "
                        "v.cliente_id_orbel=? AND v.documento=? AND date(v.fecha)=date(?) AND " +
                            core::servicios::clasificacion_comercial_ventas_v1::clausula_venta_real("v"));
    s.bind(1, static_cast<int64_t>(cliente));
    s.bind(2, doc);
    s.bind(3, dia);
    // An aggregate without GROUP BY returns exactly one row, so the column can be read without
    // checking the step.
    s.executeStep();
    return s.getColumn(0).getDouble();
}

// Stricter than ==: it also separates 0.0 from -0.0, and a sum that differs only in its last bit
// fails.
bool mismo_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The window read once answers, bit for bit, what each per-client query
// answers: same lines, and sums added in the order the query added them (by
// line id, not by date: 1e16 + 1 + 1 differs from 1 + 1 + 1e16).
TEST(EvolucionComercial, VentanaLeidaUnaVezIgualQueLasConsultasPorCliente) {
    Almacen a;
    const auto linea = [&](std::int64_t cliente, std::int64_t producto, const std::string& fecha, double neta,
                           std::optional<double> costo, std::optional<std::string> doc = {}) {
        return a.linea({.cliente = cliente,
                        .producto = producto,
                        .fecha = fecha,
                        .venta_neta = neta,
                        .costo_total = costo,
                        .documento = doc});
    };
    // Client 1: small amounts stored before a large one of an earlier day.
    for (const char* f : {"2024-07-15 10:00:00", "2024-07-14", "2024-06-30", "2024-06-02", "2024-05-20"}) {
        linea(1, 2, f, 1.0, 0.5, std::string("F-9"));
        linea(1, 3, f, 0.1, 0.3);
    }
    // Traced for 07-15 in id order: the ten small amounts reach 5.5; adding 1e16, where doubles
    // are 2 apart, gives 1e16 + 6; the second 1e16 lands halfway between 2e16 + 4 and 2e16 + 8 and
    // rounds to the even one, 2e16 + 8. The later 0.3 is too small to change it.
    linea(1, 2, "2024-07-15", 1e16, 3e15, std::string("F-9"));
    linea(1, 3, "2024-06-01", 1e16, 1e15);
    linea(1, 2, "2024-04-16", 7.0, 1.0);  // 90 days before 07-14, out of 07-15's
    linea(1, 2, "2024-04-17", 0.3, 0.1);  // first day of 07-15's 90 days
    linea(1, 3, "2024-01-14", 0.7, 0.2);  // first day of the habitual products' window
    linea(1, 3, "2024-01-13", 0.9, 0.2);
    linea(1, 3, "2024-01-31", 0.2, std::nullopt);
    linea(1, 2, "2024-07-16", 5.0, 1.0);  // after the cut
    linea(1, 3, "2024-08-31", 2.0, 1.0);
    // Not real sales, and another company's line of the same client.
    a.clasificar(linea(1, 2, "2024-07-10", 400.0, 1.0, std::string("F-9")), "POSIBLE_BONIFICACION");
    a.linea({.cliente = 1, .producto = 2, .fecha = "2024-07-10", .tratamiento = "AJUSTE", .venta_neta = 300.0});
    // The company has to exist before a line is moved to it. The line is stored under company 1
    // first and reassigned by the update.
    a.con.exec("INSERT OR IGNORE INTO empresas (empresa_id, nombre) VALUES (2, 'OTRA')");
    const auto otra = linea(1, 2, "2024-07-12", 900.0, 1.0, std::string("F-9"));
    a.con.exec("UPDATE ventas SET empresa_id=2 WHERE venta_id=" + std::to_string(otra));
    // Client 2: a single line on the day before the window; client 3: none.
    linea(2, 2, "2023-12-31", 50.0, 10.0);
    linea(2, 2, "2024-07-01", 0.1, 0.2);
    linea(2, 2, "2024-07-02", 0.2, 0.1);

    // Built after the last insert, because the sales are read once. The range must cover every day
    // the cuts below need: for 06-30 the habitual products reach back to 2023-12-29, and the
    // latest cut is 08-31.
    const evo::VentanaVentasReales v(a.con, 1, core::plataforma::Fecha(2023, 12, 1),
                                     core::plataforma::Fecha(2024, 8, 31));
    const std::vector<std::string> cortes{"2024-07-15", "2024-07-16 08:00:00", "2024-07-14",
                                          "2024-07-01", "2024-06-30",          "2024-08-31"};
    for (const std::int64_t cliente : {1, 2, 3})
        for (const std::string& c : cortes) {
            // Names the client and the cut in a failure message, as the same checks repeat for 18
            // combinations.
            SCOPED_TRACE("cliente " + std::to_string(cliente) + " corte " + c);
            EXPECT_TRUE(mismo_double(v.nivel_habitual_mensual_6m(cliente, c),
                                     evo::nivel_habitual_mensual_6m(a.con, 1, cliente, c)));
            EXPECT_TRUE(mismo_double(v.ventas_30d_hasta(cliente, c), evo::ventas_30d_hasta(a.con, 1, cliente, c)));
            const auto m = v.margen_90d(cliente, c), n = evo::margen_90d(a.con, 1, cliente, c);
            EXPECT_TRUE(mismo_double(m.venta, n.venta));
            EXPECT_TRUE(mismo_double(m.costo, n.costo));
            EXPECT_EQ(m.lineas_sin_costo, n.lineas_sin_costo);
            EXPECT_EQ(m.margen.has_value(), n.margen.has_value());
            // The values are read only when both sides have one; a difference in presence is
            // already reported by the check before.
            if (m.margen && n.margen) EXPECT_TRUE(mismo_double(*m.margen, *n.margen));
            const auto h = v.sku_habituales_6m(cliente, c);
            EXPECT_EQ(h, evo::sku_habituales_6m(a.con, 1, cliente, c));
            const std::vector<std::optional<std::int64_t>> todos{2, 3, std::nullopt};
            // For the cuts 07-01 and 06-30 no day lies after the start and up to the cut, so both
            // sides have to give an empty set.
            EXPECT_EQ(v.sku_recuperados_desde(cliente, todos, "2024-07-01", c),
                      evo::sku_recuperados_desde(a.con, 1, cliente, todos, "2024-07-01", c));
            // Cuts may carry a time, as 2024-07-16 08:00:00 does; the first ten characters are the
            // plain day.
            const std::string dia = c.substr(0, 10);
            EXPECT_TRUE(
                mismo_double(v.total_documento(cliente, "F-9", dia), total_documento_sql(a.con, cliente, "F-9", dia)));
        }
    // The fixture is order-sensitive: the small amounts first, then the two large ones.
    EXPECT_EQ(v.margen_90d(1, "2024-07-15").venta, 2e16 + 8);  // by date: 2e16 + 4
    // A fixed expected set, so the agreement above is known to have compared products and not just
    // empty sets.
    EXPECT_EQ(v.sku_habituales_6m(1, "2024-07-15"), std::set<std::int64_t>({2, 3}));
    // A measure whose days fall outside the window read is refused, never answered short.
    EXPECT_THROW(v.margen_90d(1, "2024-02-01"), core::plataforma::ErrorEjecucion);
    // This cut is one day past the end of the range. The margin asked for before it fails at the
    // other end: 90 days up to 2024-02-01 start on 2023-11-04, before the first day read.
    EXPECT_THROW(v.ventas_30d_hasta(1, "2024-09-01"), core::plataforma::ErrorEjecucion);
}
