/*
 * Checks the economic detail given for a client's commercial signal, from small value helpers up
 * to the printed report. The first tests call builders with hand-made rows; later ones fill a
 * store with lines, record a run that fixes the cut date, and ask for the detail by client and
 * signal text. That text selects the erosion, price or margin family, and price and margin depend
 * on an engine whose results are remembered. The cache and the engine's run counter are reached
 * through free functions, not an object, so the caching tests clear the first and compare the
 * second with an earlier reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/config/config_proteger.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/tablero/detalle_economico_orbel.hpp"
#include "core/servicios/ejecuciones_prueba.hpp"

namespace de = core::servicios::detalle_economico_orbel;
namespace pf = core::plataforma;
using pf::Fecha;
using pf::Registro;
using pf::Valor;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::Linea;

namespace {

// Dereferences the parsed date without a check, so pass only well-formed ISO literals.
Fecha f(const char* iso) { return *pf::fecha_desde_iso(iso); }
Valor r(double x) { return Valor{x}; }
Valor t(const char* s) { return Valor{std::string(s)}; }

// Adds to the shared test store a line writer that can set or omit the document type, which the
// erosion breakdown groups by. Company, client and product are fixed at 1, so lines written here
// show up only in requests for client 1.
struct Almacen : pruebas::ejecuciones::Almacen {
    // An adjustment or sale line with a document type.
    void linea_tipo(const std::string& fecha, const std::string& tratamiento, double neta,
                    const std::optional<std::string>& tipo, const std::string& documento = "D") {
        SQLite::Statement s(
            con,
            "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
            "producto_id_orbel, venta_neta, tipo_documento, documento) VALUES (1, ?, ?, ?, 1, 1, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(carga_id));
        s.bind(2, fecha);
        s.bind(3, tratamiento);
        s.bind(4, neta);
        // Binding an index with no value stores NULL, so an absent type reaches the service as a
        // real NULL and not as text. The erosion test relies on this to get its "SIN TIPO" group.
        tipo ? s.bind(5, *tipo) : s.bind(5);
        s.bind(6, documento);
        s.exec();
    }
};

}  // namespace

// Fixes the edge rules the builders lean on: text that is not a number yields the fallback or an
// empty optional, and a missing operand or a tiny divisor yields an empty quotient instead of an
// error.
TEST(DetalleEconomicoOrbel, FuncionesDeValor) {
    EXPECT_EQ(de::a_float(t("12.5")), 12.5);
    // A decimal comma is not accepted: "12,5" gives the fallback 0.0, neither 12.5 nor 12.
    EXPECT_EQ(de::a_float(t("12,5"), 0.0), 0.0);
    EXPECT_EQ(de::a_float(Valor{}, 7.0), 7.0);
    // The divisor limit is 0.000001 and is itself allowed: half of it gives no result, while 5 /
    // 0.000001 gives 5000000.
    EXPECT_FALSE(de::dividir(5, 0.0000005));
    EXPECT_DOUBLE_EQ(*de::dividir(5, 0.000001), 5000000.0);
    EXPECT_FALSE(de::dividir(de::a_float(t("x")), 2));
    // The minus sign goes before the currency symbol, and two decimals are kept.
    EXPECT_EQ(de::formato_moneda(-1234.5), "-$1,234.50");
    EXPECT_EQ(de::formato_moneda(1234.5), "$1,234.50");
    EXPECT_EQ(de::formato_moneda(std::nullopt), "—");
    EXPECT_EQ(de::formato_pct(0.1234), "12.34%");
    EXPECT_EQ(de::formato_pct(std::nullopt), "—");
    // Days are the first date minus the second, so a second date after the first gives a negative
    // count, here -2.
    EXPECT_EQ(de::calcular_dias(f("2024-03-31"), f("2024-03-01")), 30);
    EXPECT_EQ(de::calcular_dias(f("2024-03-31"), f("2024-04-02")), -2);
    EXPECT_EQ(de::normalizar_texto(t("  margen negativo ")), "MARGEN NEGATIVO");
}

// Runs the margin builder over rows that differ in which inputs are present. A known cost gives
// profit = sales - cost and margin = profit / sales; without a cost, the engine's margin is used
// to estimate one. Loss is the negative part of the profit, so it is 0 and not absent when the
// product earns money.
TEST(DetalleEconomicoOrbel, DetalleDeMargen) {
    const Fecha corte = f("2024-05-31");
    struct Caso {
        const char* nombre;
        Registro fila;
        de::BaseProducto base;
        // Expected results in the positional order used by the table below; an empty optional
        // means the builder must leave that field empty, which is different from 0.
        std::optional<double> costo, utilidad, margen, perdida, precio_unidad;
    };
    // With no cost in the base, the engine's margin of 0.30 turns sales of 1000 into a cost of
    // 1000 * (1 - 0.30) = 700 and a profit of 300.
    const Registro sin_costo{{"producto_id_orbel", Valor{std::int64_t{7}}}, {"margen_pct_actual", r(0.30)}};
    // With zero sales the margin cannot be divided out, so the engine's 0.30 stays although the
    // profit is 0 - 50 = -50. The unit price needs more than 0.000001 units: exactly that many
    // gives no price, while 0.000002 units on sales of 1 give 500000. This is stricter than the
    // limit of the division helper, which accepts 0.000001 itself. In the last case the null
    // impact is passed over and the next candidate, 50, becomes the loss.
    const Caso casos[] = {
        {"costo estimado del margen del motor", sin_costo, {.venta_neta = 1000, .cantidad = 10}, 700, 300, 0.3, 0, 100},
        {"pérdida",
         {{"producto_id_orbel", t("7")}},
         {.venta_neta = 1000, .costo_total = 1200},
         1200,
         -200,
         -0.2,
         200,
         std::nullopt},
        {"sin pérdida",
         {{"producto_id_orbel", t("7")}},
         {.venta_neta = 1000, .costo_total = 800},
         800,
         200,
         0.2,
         0,
         std::nullopt},
        {"venta cero: margen del motor",
         sin_costo,
         {.venta_neta = 0, .costo_total = 50},
         50,
         -50,
         0.30,
         50,
         std::nullopt},
        {"unidades en el umbral",
         sin_costo,
         {.venta_neta = 1000, .cantidad = 0.000001},
         700,
         300,
         0.3,
         0,
         std::nullopt},
        {"unidades sobre el umbral", sin_costo, {.venta_neta = 1, .cantidad = 0.000002}, 0.7, 0.3, 0.3, 0, 500000},
        {"sin costo ni margen: la pérdida es el impacto",
         {{"producto_id_orbel", t("7")}, {"impacto_economico", Valor{}}, {"perdida_margen_negativo_actual", r(50)}},
         {.venta_neta = 1000},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         50,
         std::nullopt},
    };
    // Presence is compared apart from the value, so an absent figure and a computed 0 cannot be
    // confused. The case name is attached to each check because the loop shares the same lines
    // among the cases.
    for (const auto& c : casos) {
        const auto d = de::construir_detalle_margen(c.fila, {}, c.base, corte);
        EXPECT_EQ(d.costo_total.has_value(), c.costo.has_value()) << c.nombre;
        if (c.costo) EXPECT_NEAR(*d.costo_total, *c.costo, 1e-9) << c.nombre;
        EXPECT_EQ(d.utilidad_total.has_value(), c.utilidad.has_value()) << c.nombre;
        if (c.utilidad) EXPECT_NEAR(*d.utilidad_total, *c.utilidad, 1e-9) << c.nombre;
        EXPECT_EQ(d.margen_pct.has_value(), c.margen.has_value()) << c.nombre;
        if (c.margen) EXPECT_NEAR(*d.margen_pct, *c.margen, 1e-9) << c.nombre;
        ASSERT_EQ(d.perdida_observada.has_value(), c.perdida.has_value()) << c.nombre;
        if (c.perdida) EXPECT_NEAR(*d.perdida_observada, *c.perdida, 1e-9) << c.nombre;
        EXPECT_EQ(d.precio_neto_promedio.has_value(), c.precio_unidad.has_value()) << c.nombre;
        if (c.precio_unidad) EXPECT_NEAR(*d.precio_neto_promedio, *c.precio_unidad, 1e-6) << c.nombre;
        // The cases give the id both as an integer and as the text "7"; both must end up as the
        // number 7.
        EXPECT_EQ(d.producto_id_orbel, 7);
        EXPECT_FALSE(d.fecha_ultima_venta_producto);
    }
    // A product id that is not a whole number fails.
    EXPECT_THROW(de::construir_detalle_margen({{"producto_id_orbel", t("x")}}, {}, {}, corte), pf::ErrorValor);
}

// Covers the choice of reference price and the two differences taken from it. The comparable
// clients' price comes before the product's own history, and the source label follows the price
// chosen unless the row names its own source.
TEST(DetalleEconomicoOrbel, DetalleDePrecio) {
    const Fecha corte = f("2024-05-31");
    struct Caso {
        const char* nombre;
        Registro fila;
        std::optional<double> referencia, dif_unidad, dif_pct;
        std::optional<std::string> fuente;
    };
    // Builds a row that has only the product id and the fields under test, so each case shows by
    // omission which prices are missing.
    auto fila = [](std::initializer_list<Registro::Campo> campos) {
        Registro x{{"producto_id_orbel", Valor{std::int64_t{3}}}};
        for (const auto& c : campos) x.poner(c.first, c.second);
        return x;
    };
    // The two differences run in opposite senses: per unit is reference - current, the percentage
    // is current / reference - 1. For 75 against 100 that gives 25 and -0.25. A reference of 0
    // still gives a unit difference of 0 - 5 = -5, but no percentage, since it would divide by
    // zero.
    const Caso casos[] = {
        {"par", fila({{"precio_actual", r(75)}, {"precio_peer", r(100)}, {"precio_historico_propio", r(95)}}), 100, 25,
         -0.25, "Clientes comparables"},
        {"propio", fila({{"precio_actual", r(100)}, {"precio_historico_propio", r(80)}}), 80, -20, 0.25,
         "Histórico propio"},
        {"sin referencia", fila({{"precio_actual", r(100)}}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"fuente propia",
         fila({{"precio_actual", r(100)}, {"precio_peer", r(90)}, {"fuente_referencia", t("PRODUCTO+SEGMENTO")}}), 90,
         -10, 100.0 / 90 - 1, "PRODUCTO+SEGMENTO"},
        {"fuente vacía", fila({{"precio_actual", r(100)}, {"precio_peer", r(90)}, {"fuente_referencia", t("")}}), 90,
         -10, 100.0 / 90 - 1, "Clientes comparables"},
        {"sin precio actual", fila({{"precio_peer", r(90)}}), 90, std::nullopt, std::nullopt, "Clientes comparables"},
        {"referencia cero", fila({{"precio_actual", r(5)}, {"precio_peer", r(0)}}), 0, -5, std::nullopt,
         "Clientes comparables"},
    };
    for (const auto& c : casos) {
        const auto d = de::construir_detalle_precio(c.fila, {}, {}, corte);
        // Exact comparison works here because the prices are whole numbers; the percentage gets a
        // tolerance, as 100 / 90 has no exact binary form.
        EXPECT_EQ(d.precio_referencia, c.referencia) << c.nombre;
        EXPECT_EQ(d.diferencia_por_unidad, c.dif_unidad) << c.nombre;
        ASSERT_EQ(d.diferencia_pct.has_value(), c.dif_pct.has_value()) << c.nombre;
        if (c.dif_pct) EXPECT_NEAR(*d.diferencia_pct, *c.dif_pct, 1e-12) << c.nombre;
        EXPECT_EQ(d.fuente_referencia, c.fuente) << c.nombre;
        // None of the rows above carries a signal, so this text is the builder's default; the row
        // below shows that a given signal replaces it.
        EXPECT_EQ(d.senal, "BRECHA DE PRECIO A REVISAR");
        EXPECT_TRUE(pf::es_nulo(d.subtipo));
    }
    const auto d = de::construir_detalle_precio(
        fila({{"senal", t("OTRA")}, {"impacto_economico_referencia", t("n/a")}, {"brecha_economica_actual", r(120)}}),
        {}, {}, corte);
    EXPECT_EQ(d.senal, "OTRA");
    EXPECT_EQ(d.impacto_referencia, 120.0);  // the first candidate that is a number
}

// The row chosen is the one with the largest absolute impact among those of the client, and of the
// product when one is given. For client 1 the impacts 50, -80 and missing rank as 50, 80 and 0, so
// product 11 wins; the 900 belongs to client 2 and must not count.
TEST(DetalleEconomicoOrbel, EleccionDeLaFilaPorImpactoAbsoluto) {
    pf::Tabla tabla;
    tabla.agregar_columna("cliente_id_orbel", pf::Columna(std::vector<std::int64_t>{1, 1, 1, 2}));
    tabla.agregar_columna("producto_id_orbel", pf::Columna(std::vector<std::int64_t>{10, 11, 12, 10}));
    tabla.agregar_columna("impacto_economico",
                          pf::Columna(std::vector<std::optional<double>>{50.0, -80.0, std::nullopt, 900.0}));
    const std::vector<std::string> candidatos = {"impacto_economico"};
    auto fila = de::elegir_fila(tabla, 1, std::nullopt, candidatos);
    ASSERT_TRUE(fila);
    EXPECT_EQ(pf::texto_valor((*fila)["producto_id_orbel"]), "11");
    // The ranking value travels with the chosen row as an extra column and holds the absolute
    // amount, so -80 reads as 80.0.
    EXPECT_EQ(pf::texto_valor((*fila)["_impacto_orden"]), "80.0");
    fila = de::elegir_fila(tabla, 1, 12, candidatos);
    ASSERT_TRUE(fila);
    EXPECT_EQ(pf::texto_valor((*fila)["_impacto_orden"]), "0.0");  // a missing impact ranks as 0
    // When the filters match nothing the result is empty, whether the product or the client is the
    // one unknown.
    EXPECT_FALSE(de::elegir_fila(tabla, 1, 99, candidatos));
    EXPECT_FALSE(de::elegir_fila(tabla, 3, std::nullopt, candidatos));
}

// Uses a bare in-memory table whose columns change between steps, to show that the 90-day base
// adapts to the columns it finds. The window includes the cut and goes back 89 days: for
// 2025-03-31 it starts on 2025-01-01, since 31 + 28 + 31 = 90.
TEST(DetalleEconomicoOrbel, BaseDelProductoYColumnasDescubiertas) {
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Wrapped in a lambda so each call looks at the table as it stands then; the columns must be
    // found again after every rebuild.
    auto base = [&] { return de::obtener_base_producto_90d(con, 1, 1, 1, f("2025-03-31")); };
    // Dropping the table also discards the earlier rows, so each layout starts empty and only the
    // optional columns vary.
    auto crear = [&](const std::string& columnas) {
        con.exec("DROP TABLE IF EXISTS ventas");
        con.exec("CREATE TABLE ventas (empresa_id, cliente_id_orbel, producto_id_orbel, fecha, tratamiento_movimiento" +
                 columnas + ")");
    };
    // The sales column is quoted in mixed case and the document number is called folio; both must
    // still be recognised.
    crear(", \"Venta_Neta\" REAL, costo REAL, folio TEXT");
    const char* filas[] = {
        "(1, 1, 1, '2025-01-01', 'VENTA', 100, 60, 'A')",          // first day of the window
        "(1, 1, 1, '2024-12-31', 'VENTA', 1000, 1, 'B')",          // one day before
        "(1, 1, 1, '2025-03-31 17:45:00', 'VENTA', 50, 30, 'A')",  // the cut, with a time of day
        "(1, 1, 1, '2025-03-15', 'AJUSTE', -40, 0, 'C')",         "(1, 1, 2, '2025-03-15', 'VENTA', 7, 7, 'D')",
    };
    for (const char* fila : filas) con.exec(std::string("INSERT INTO ventas VALUES ") + fila);
    auto b = base();
    // Only the two sales inside the window add up: 100 + 50 = 150. The adjustment of -40 and the
    // line of product 2 stay out.
    EXPECT_EQ(b.venta_neta, 150.0);
    EXPECT_EQ(b.costo_total, 90.0);  // `costo` stands for the total cost
    EXPECT_FALSE(b.cantidad);
    // Documents are counted once each: both sales in the window carry folio A.
    EXPECT_EQ(b.documentos, 1);
    EXPECT_EQ(b.fecha_ultima_venta_producto, f("2025-03-31"));

    crear(", venta_neta REAL, cantidad REAL, costo_unitario REAL");
    con.exec("INSERT INTO ventas VALUES (1, 1, 1, '2025-03-01', 'VENTA', 100, 4, 2.5)");
    b = base();
    // Without a total cost column, the cost is built from units and unit cost: 4 * 2.5 = 10.
    EXPECT_EQ(b.costo_total, 10.0);
    EXPECT_EQ(b.cantidad, 4.0);
    // No document column means the count is unknown, so it stays empty and does not become 0.
    EXPECT_FALSE(b.documentos);

    // A unit cost alone cannot give a total without units, so the cost is empty. The table has no
    // rows either: sales then come out as 0, while the last sale date stays empty.
    crear(", venta_neta REAL, costo_unitario REAL");
    EXPECT_FALSE(base().costo_total);
    EXPECT_EQ(base().venta_neta, 0.0);
    EXPECT_FALSE(base().fecha_ultima_venta_producto);

    // Net sales is the one column shown here to be required: importe is not taken in its place,
    // and the request fails with a message naming what is absent.
    crear(", importe REAL");
    EXPECT_EQ(error_de(base), "La tabla ventas no contiene la columna venta_neta.");
    // Column names are quoted as SQL identifiers, so a quote inside the name has to be doubled.
    EXPECT_EQ(de::q("a\"b"), "\"a\"\"b\"");
}

// Erosion compares the negative adjustments with the positive sales of the 90 days ending at the
// cut, here 2024-03-03 to 2024-05-31. The two lines of -999 sit just outside either end and would
// distort every total if a limit slipped by a day.
TEST(DetalleEconomicoOrbel, ErosionPorAjustes) {
    Almacen a;
    a.corrida("2024-05-31");
    a.linea_tipo("2024-05-01", "VENTA", 1000, std::nullopt);
    // A negative line marked as a sale is neither commercial sales nor an adjustment: sales stay
    // at 1000 and the impact does not include the 200.
    a.linea_tipo("2024-05-02", "VENTA", -200, std::nullopt);
    a.linea_tipo("2024-05-10", "AJUSTE", -100, std::string("NC"), "N1");
    a.linea_tipo("2024-05-11", "AJUSTE", -20, std::string("NC"), "N2");
    a.linea_tipo("2024-03-03", "AJUSTE", -300, std::string("BONIF"), "B1");  // cut minus 89 days
    a.linea_tipo("2024-05-20", "AJUSTE", -50, std::nullopt, "S1");
    a.linea_tipo("2024-05-21", "AJUSTE", 30, std::string("REFACT"), "R1");  // positive: counted, no impact
    a.linea_tipo("2024-03-02", "AJUSTE", -999, std::string("NC"), "X");     // cut minus 90 days
    a.linea_tipo("2024-06-01", "AJUSTE", -999, std::string("NC"), "X");     // after the cut

    // The word for adjustments is what selects this family; the accented word for erosion alone
    // selects nothing, as the signal text test shows.
    const auto r = de::obtener_detalle_economico(1, t("Erosión por ajustes"));
    EXPECT_EQ(pf::texto_iso(r.fecha_corte), "2024-05-31");
    ASSERT_TRUE(r.detalle);
    const auto& d = std::get<de::DetalleErosion>(*r.detalle);
    EXPECT_EQ(d.venta_comercial_90d, 1000.0);
    // 100 + 20 + 300 + 50 = 470, which over sales of 1000 gives the ratio 0.47. The +30 line adds
    // to the line and document counts only.
    EXPECT_EQ(d.impacto_ajustes_90d, 470.0);
    EXPECT_DOUBLE_EQ(*d.ratio_erosion, 0.47);
    EXPECT_EQ(d.lineas_ajuste, 5);
    EXPECT_EQ(d.documentos_ajuste, 5);
    // Dominance goes by amount, not by number of lines: BONIF has one line of 300 and NC two lines
    // that total 120.
    EXPECT_EQ(d.tipo_documental_dominante, "BONIF");
    std::vector<std::string> tipos;
    for (std::size_t i = 0; i < d.desglose_tipos.filas(); ++i) tipos.push_back(d.desglose_tipos.textos("tipo")[i]);
    // Types are listed by falling impact, and a NULL type gets its own label. REFACT is missing
    // because its only line is positive.
    EXPECT_EQ(tipos, (std::vector<std::string>{"BONIF", "NC", "SIN TIPO"}));
    EXPECT_EQ(d.desglose_tipos.reales("impacto")[1], 120.0);
    // The positive line of May 21 is the latest adjustment, so it sets this date even though it
    // has no impact.
    EXPECT_EQ(d.fecha_ultimo_ajuste, f("2024-05-21"));
    EXPECT_EQ(d.dias_desde_ultimo_ajuste, 10);

    // A client without lines: zeros, nothing dated, no breakdown rows.
    const auto vacio = std::get<de::DetalleErosion>(*de::obtener_detalle_economico(2, t("DEVOLUCIONES")).detalle);
    EXPECT_EQ(vacio.lineas_ajuste, 0);
    EXPECT_FALSE(vacio.ratio_erosion);
    EXPECT_EQ(vacio.documentos_ajuste, 0);
    EXPECT_FALSE(vacio.tipo_documental_dominante);
    EXPECT_EQ(vacio.desglose_tipos.filas(), 0u);
}

// The family comes from words found in the signal text, in a fixed precedence: margin before
// price, and price before adjustments. Text that names no family still returns a cut date, but no
// detail.
TEST(DetalleEconomicoOrbel, FamiliaPorElTextoDeLaSenal) {
    Almacen a;
    // With no run recorded there is no cut date to work from, so the request fails even for a
    // signal that has no detail.
    EXPECT_EQ(error_de([] { de::obtener_detalle_economico(1, t("CRECER")); }),
              "No existe una ejecución Orbel para obtener la fecha de corte.");
    a.linea({.fecha = "2024-05-31"});
    a.corrida("2024-05-31");
    EXPECT_FALSE(de::obtener_detalle_economico(1, t("CRECER")).detalle);
    EXPECT_FALSE(de::obtener_detalle_economico(1, Valor{}).detalle);
    EXPECT_FALSE(de::obtener_detalle_economico(1, t("EROSIÓN")).detalle);  // the accented word names nothing
    EXPECT_TRUE(
        std::holds_alternative<de::DetalleErosion>(*de::obtener_detalle_economico(1, t("bonificación")).detalle));
    // MARGEN wins over PRECIO: one sale gives the margin engine no signal, and nothing is kept.
    EXPECT_EQ(error_de([] { de::obtener_detalle_economico(1, t("margen y precio")); }),
              "No fue posible localizar la salida de VIZAZIZO Margen.");
    // The counter keeps growing, so only its change means something. The same failing margin
    // request was made just above, and one more run here shows that a failed result is not
    // remembered.
    const auto antes = de::detalle::ejecuciones_motor();
    EXPECT_EQ(error_de([] { de::obtener_detalle_economico(1, t("MARGEN")); }),
              "No fue posible localizar la salida de VIZAZIZO Margen.");
    EXPECT_EQ(de::detalle::ejecuciones_motor(), antes + 1);
    EXPECT_TRUE(
        std::holds_alternative<de::DetallePrecio>(*de::obtener_detalle_economico(1, t("precio con ajuste")).detalle));
    // A given cut needs no run and is taken as it is.
    EXPECT_EQ(pf::texto_iso(de::obtener_detalle_economico(1, t("X"), 1, f("2023-01-15")).fecha_corte), "2023-01-15");
}

// A client is looked up by id first, then by name without regard to case or outer spaces, then by
// part of the name. More than one partial match is an error listing the candidates, so the caller
// never gets an arbitrary one.
TEST(DetalleEconomicoOrbel, ResolucionDelCliente) {
    Almacen a;
    a.cliente(42, "ACME");
    a.cliente(43, "42");
    a.cliente(44, "FERRETERIA NORTE");
    a.cliente(45, "FERRETERIA SUR");
    a.cliente(46, "DISTRIBUIDORA 10% ESTE");
    auto con = de::conectar();
    EXPECT_EQ(de::resolver_cliente(con, 1, "42").cliente, "ACME");  // the id wins over a name
    EXPECT_EQ(de::resolver_cliente(con, 1, "  acme ").cliente_id_orbel, 42);
    // The fragment reaches across the space into the second word, which separates NORTE from SUR;
    // "ferreteria" alone matches both.
    EXPECT_EQ(de::resolver_cliente(con, 1, "teria n").cliente_id_orbel, 44);
    EXPECT_EQ(de::resolver_cliente(con, 1, "10%").cliente_id_orbel, 46);
    EXPECT_EQ(error_de([&] { de::resolver_cliente(con, 1, "ferreteria"); }),
              "La búsqueda del cliente es ambigua.\n\n- 44: FERRETERIA NORTE\n- 45: FERRETERIA SUR");
    EXPECT_EQ(error_de([&] { de::resolver_cliente(con, 1, "acm x"); }), "No se encontró el cliente: acm x");
    // An unknown product is not an error: the id asked for comes back with the descriptive fields
    // empty, and no id gives back no id.
    const auto p = de::obtener_producto(con, 999);
    EXPECT_EQ(p.producto_id_orbel, 999);
    EXPECT_FALSE(p.sku);
    EXPECT_FALSE(de::obtener_producto(con, std::nullopt).producto_id_orbel);
}

// Shows when the engine's price table may be reused: a second request at the same cut takes it
// from the cache, but new lines force another run even though the cut date has not moved.
TEST(DetalleEconomicoOrbel, PrecioDesdeElMotorYUnaNuevaCargaAlMismoCorte) {
    Almacen a;
    a.producto(2, "PRODUCTO DOS", std::nullopt, std::string("SKU-2"));
    for (const char* fecha : {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31"})
        a.linea({.cliente = 1, .producto = 2, .fecha = fecha, .cantidad = 2, .venta_neta = 200});
    a.corrida("2024-05-31");
    // The engine's parameters, as the analysis of a load leaves them: their
    // table made on a first read would be a change of the store's schema.
    core::config_proteger::asegurar_config_empresa(1);
    // Clearing first makes the next request run the engine for certain; a table left by earlier
    // work would upset the counts below.
    de::limpiar_caches();
    const auto antes = de::detalle::ejecuciones_motor();
    const auto r1 = de::obtener_detalle_economico(1, t("BRECHA DE PRECIO A REVISAR"));
    ASSERT_TRUE(r1.detalle);
    const auto& p1 = std::get<de::DetallePrecio>(*r1.detalle);
    EXPECT_EQ(p1.precio_actual, 100.0);
    EXPECT_EQ(p1.sku, "SKU-2");
    EXPECT_EQ(p1.dias_desde_ultima_venta_producto, 0);
    // The same request is served from the store without running the engine again.
    de::obtener_detalle_economico(1, t("PRECIO"));
    EXPECT_EQ(de::detalle::ejecuciones_motor(), antes + 1);

    // A new import at the same cut, and its run: the detail shows the new figures.
    a.linea({.cliente = 1, .producto = 2, .fecha = "2024-05-31", .cantidad = 2, .venta_neta = 120});
    a.corrida("2024-05-31");
    const auto r2 = de::obtener_detalle_economico(1, t("PRECIO"));
    const auto& p2 = std::get<de::DetallePrecio>(*r2.detalle);
    // Only the two lines of 2024-05-31 enter the current price: (200 + 120) / (2 + 2) = 80. An
    // unchanged 100 here would mean the old table was served.
    EXPECT_EQ(p2.precio_actual, 80.0);
    EXPECT_EQ(p2.venta_neta_actual, 320.0);
    EXPECT_EQ(de::detalle::ejecuciones_motor(), antes + 2);
}

// A line another program rewrites (an UPDATE, an INSERT OR REPLACE, which
// keeps the count and the highest id) is read again: the remembered engine
// table never answers for lines that changed.
TEST(DetalleEconomicoOrbel, UnaLineaReescritaFueraSeLeeDeNuevo) {
    // Both statements change the newest line, the one of 2024-05-31, from 200 to 120. The second
    // goes through a temporary copy because the replacement must keep the same id and the other
    // columns.
    const std::vector<std::pair<const char*, const char*>> casos{
        {"UPDATE", "UPDATE ventas SET venta_neta = 120 WHERE venta_id = (SELECT MAX(venta_id) FROM ventas)"},
        {"INSERT OR REPLACE",
         "CREATE TEMP TABLE t AS SELECT * FROM ventas WHERE venta_id = (SELECT MAX(venta_id) FROM ventas); "
         "UPDATE t SET venta_neta = 120; INSERT OR REPLACE INTO ventas SELECT * FROM t; DROP TABLE t"},
    };
    for (const auto& [nombre, sql] : casos) {
        SCOPED_TRACE(nombre);
        // Each case builds its own store, so the line rewritten by the first statement does not
        // carry over into the second.
        Almacen a;
        a.producto(2, "PRODUCTO DOS", std::nullopt, std::string("SKU-2"));
        for (const char* fecha : {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31"})
            a.linea({.cliente = 1, .producto = 2, .fecha = fecha, .cantidad = 2, .venta_neta = 200});
        a.corrida("2024-05-31");
        core::config_proteger::asegurar_config_empresa(1);
        de::limpiar_caches();
        const auto antes = de::detalle::ejecuciones_motor();
        const auto r1 = de::obtener_detalle_economico(1, t("PRECIO"));
        ASSERT_TRUE(r1.detalle);
        EXPECT_EQ(std::get<de::DetallePrecio>(*r1.detalle).precio_actual, 100.0);
        de::obtener_detalle_economico(1, t("PRECIO"));
        EXPECT_EQ(de::detalle::ejecuciones_motor(), antes + 1);  // remembered while nothing changed

        {
            // A separate connection plays the other program, and the block closes it before the
            // next request. No run is recorded afterwards, so the change has to be noticed from
            // the lines themselves.
            SQLite::Database otro(core::database::DB_PATH(), SQLite::OPEN_READWRITE);
            otro.exec(sql);
        }
        const auto r2 = de::obtener_detalle_economico(1, t("PRECIO"));
        ASSERT_TRUE(r2.detalle);
        // The line now reads 120 for 2 units, hence 60.
        EXPECT_EQ(std::get<de::DetallePrecio>(*r2.detalle).precio_actual, 60.0);
        EXPECT_EQ(de::detalle::ejecuciones_motor(), antes + 2);
    }
}

// Takes margin signals through the real engine. For the cut 2025-06-30 the window opens on
// 2025-04-02, so the sale of 2025-04-01 is the last one of the earlier period and the next day's
// is the first of the current one.
TEST(DetalleEconomicoOrbel, MargenDesdeLasSenalesDelMotor) {
    Almacen a;
    a.cliente(2, "CLIENTE DOS");
    a.producto(10, "PRODUCTO DIEZ", std::nullopt, std::string("P-10"));
    a.producto(20, "PRODUCTO VEINTE");
    // Cut 2025-06-30. Pair (1,10): margin 0.30 before, 0.25 now on five days; pair (2,20): 0.20, then -0.20.
    for (const char* d : {"2025-01-10", "2025-01-20", "2025-02-10", "2025-03-10", "2025-04-01"})
        a.linea({.cliente = 1, .producto = 10, .fecha = d, .costo_total = 70.0});
    // Each line gets its own date as document number, which is what makes the document count 5.
    for (const char* d : {"2025-04-02", "2025-05-01", "2025-05-20", "2025-06-10", "2025-06-30"})
        a.linea({.cliente = 1, .producto = 10, .fecha = d, .costo_total = 75.0, .documento = std::string(d)});
    a.linea({.cliente = 2, .producto = 20, .fecha = "2025-02-01", .costo_total = 80.0});
    a.linea({.cliente = 2, .producto = 20, .fecha = "2025-06-01", .costo_total = 120.0});
    a.corrida("2025-06-30");

    const auto r1 = de::obtener_detalle_economico(1, t("MARGEN DETERIORADO"));
    ASSERT_TRUE(r1.detalle);
    const auto& m1 = std::get<de::DetalleMargen>(*r1.detalle);
    EXPECT_EQ(m1.producto_id_orbel, 10);
    EXPECT_EQ(m1.sku, "P-10");
    EXPECT_EQ(pf::texto_valor(m1.senal), "MARGEN DETERIORADO");
    EXPECT_EQ(pf::texto_valor(m1.driver_principal), "COSTO");
    EXPECT_EQ(m1.venta_90d_producto, 500.0);
    // Five lines at a cost of 75 make 375 against sales of 500, so the margin is 125 / 500 = 0.25.
    EXPECT_EQ(m1.costo_total, 375.0);
    EXPECT_NEAR(*m1.margen_pct, 0.25, 1e-12);
    EXPECT_NEAR(*m1.caida_margen_pp, 0.05, 1e-12);
    EXPECT_EQ(m1.perdida_observada, 0.0);
    // The engine's impact is the fall in margin applied to current sales: 0.05 * 500 = 25. There
    // is no observed loss because the product still earns money.
    EXPECT_NEAR(*m1.impacto_motor, 25.0, 1e-9);
    EXPECT_EQ(m1.documentos, 5);
    EXPECT_EQ(m1.dias_desde_ultima_venta_producto, 0);

    const auto& m2 = std::get<de::DetalleMargen>(*de::obtener_detalle_economico(2, t("MARGEN NEGATIVO")).detalle);
    EXPECT_EQ(m2.producto_id_orbel, 20);
    EXPECT_EQ(m2.utilidad_total, -20.0);
    EXPECT_EQ(m2.perdida_observada, 20.0);
    EXPECT_EQ(m2.dias_desde_ultima_venta_producto, 29);
    // A client or product without a margin signal has no detail.
    EXPECT_FALSE(de::obtener_detalle_economico(1, t("MARGEN"), 1, std::nullopt, 20).detalle);
}

// The price report reads both differences one way: a client paying more
// than its reference shows a positive unit and a positive percentage.
TEST(DetalleEconomicoOrbel, InformeDePrecioConUnSoloSigno) {
    // 110 against 95 gives +15 and 15 / 95 = 15.79%; 75 against 100 gives -25 and -25%.
    const struct {
        double actual, referencia;
        const char *unidad, *pct;
    } casos[] = {{110.0, 95.0, "$15.00", "15.79%"}, {75.0, 100.0, "-$25.00", "-25.00%"}};
    for (const auto& c : casos) {
        de::DetallePrecio d;
        d.precio_actual = c.actual;
        d.precio_peer = d.precio_referencia = c.referencia;
        // The record holds -15 for the first case, so the report has to turn the sign around to
        // print $15.00. Printing the stored value as it is would contradict the percentage next to
        // it.
        d.diferencia_por_unidad = c.referencia - c.actual;  // the record's own sense
        d.diferencia_pct = c.actual / c.referencia - 1.0;
        d.fecha_ultima_venta_producto = pf::Fecha(2024, 5, 31);
        almacen_prueba::Captura cap;
        de::mostrar_precio(d);
        const auto s = cap.texto();
        EXPECT_NE(s.find(std::string("Diferencia por unidad (actual − referencia): ") + c.unidad + "\n"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find(std::string("Diferencia porcentual (actual / referencia − 1): ") + c.pct + "\n"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find("Última venta del producto: 2024-05-31\n"), std::string::npos) << s;
        // Absent values print as a dash in this report, and this record leaves fields such as the
        // sku unset.
        EXPECT_EQ(s.find("N/D"), std::string::npos) << s;
    }
}

// Captures the printed report for a detail, for a signal without one and for an unknown client.
// The inner blocks end each capture before the next one begins.
TEST(DetalleEconomicoOrbel, InformeDeConsola) {
    Almacen a;
    a.cliente(2, "ACME");
    a.corrida("2024-05-31");
    a.linea_tipo("2024-05-10", "AJUSTE", -1234.5, std::string("NC"));
    {
        almacen_prueba::Captura c;
        de::mostrar("1", "AJUSTES");
        const auto s = c.texto();
        EXPECT_NE(s.find("\n" + std::string(100, '=') + "\n ORBEL COMERCIAL - DETALLE ECONÓMICO\n"), std::string::npos);
        EXPECT_NE(s.find("Fecha corte: 2024-05-31\nCliente: CLIENTE UNO\nCliente ID: 1\nSeñal solicitada: AJUSTES\n"),
                  std::string::npos);
        // The store has an adjustment but no sales, so the ratio has no divisor and prints as a
        // dash.
        EXPECT_NE(s.find("Ajustes / venta: —\n"), std::string::npos);
        EXPECT_NE(s.find("Último ajuste: 2024-05-10\n"), std::string::npos);
        EXPECT_NE(s.find("DESGLOSE DE AJUSTES\n"), std::string::npos);
        EXPECT_NE(s.find("$1,234.50"), std::string::npos);
    }
    {
        almacen_prueba::Captura c;
        de::mostrar("acme", "CRECER");
        const auto s = c.texto();
        EXPECT_NE(s.find("Cliente: ACME\n"), std::string::npos);
        const std::string fin = "\nNo se encontró detalle económico para esta señal.\n";
        // Guards the subtraction below: the sizes are unsigned, so a report shorter than the
        // ending would wrap around to a huge offset.
        ASSERT_GE(s.size(), fin.size());
        EXPECT_EQ(s.substr(s.size() - fin.size()), fin);
    }
    {
        almacen_prueba::Captura c;
        // The client is resolved before anything is printed, so a failed lookup leaves no
        // half-written heading.
        EXPECT_EQ(error_de([] { de::mostrar("nadie", "MARGEN"); }), "No se encontró el cliente: nadie");
        EXPECT_TRUE(c.texto().empty());
    }
    almacen_prueba::Captura c;
    de::DetalleMargen m;
    m.margen_pct = 0.1234;
    // A negative loss is set by hand to check how the sign is printed; the builder's cases above
    // give only zero or positive losses.
    m.perdida_observada = -1234.5;
    de::mostrar_margen(m);
    const auto s = c.texto();
    EXPECT_NE(s.find("Margen actual: 12.34%\n"), std::string::npos);
    EXPECT_NE(s.find("Pérdida observada: -$1,234.50\n"), std::string::npos);
}

// In a fresh application folder the request must report the missing database. The second check
// matters because opening SQLite in create mode would leave an empty file behind.
TEST(DetalleEconomicoOrbel, SinBaseDaArchivoNoEncontradoSinCrearla) {
    pruebas::nueva_carpeta_aplicacion("sin_base");
    EXPECT_THROW(de::obtener_detalle_economico(1, t("MARGEN")), pf::ErrorArchivoNoEncontrado);
    EXPECT_FALSE(std::filesystem::exists(core::database::DB_PATH()));
}
