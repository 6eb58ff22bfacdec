// The panorama: texts of money and periods, seller filter, profit bridge,
// retention, concentration, variation, goal, headline, stories, decisions
// and the whole model over a small store.
#include <gtest/gtest.h>

#include "core/servicios/datos/estado_datos.hpp"

#include <cmath>
#include <filesystem>
#include <string>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace pan = core::servicios::resultados_panorama_v1;
namespace rp = core::servicios::resultados_periodos;
namespace co = core::servicios::cierre_orientativo_v1;
namespace obj = core::servicios::objetivos_ritmo_v1;
using core::plataforma::Fecha;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using Linea = pruebas::seguimiento::Linea;

Fecha f(int y, unsigned m, unsigned d) { return Fecha(y, m, d); }
// The text goes through std::string first, so the Valor holds a string of its own and not a bare
// character pointer.
Valor t(const char* s) { return Valor{std::string(s)}; }

// ---- Texts and seller filter -----------------------------------------------------------

TEST(PanoramaTextos, DineroCompacto) {
    // The unit is picked from the unrounded amount, so rounding never moves a figure to the next
    // unit: 999.6 prints as $1,000 and not $1.0 mil, and 999950 prints as $1000.0 mil and not
    // $1.00 M. Halves in plain pesos go to the even number, so 12.5 gives $12 while 999.5 gives
    // $1,000. A value that rounds to zero, such as -0.4, loses its minus sign, and a missing value
    // reads as $0.
    const struct {
        std::optional<double> v;
        const char* texto;
    } casos[] = {
        {std::nullopt, "$0"},   {0.0, "$0"},
        {-0.4, "$0"},           {950, "$950"},
        {999.6, "$1,000"},      {12.5, "$12"},
        {999.5, "$1,000"},      {1000, "$1.0 mil"},
        {-1500, "-$1.5 mil"},   {-180000, "-$180.0 mil"},
        {999949, "$999.9 mil"}, {999950, "$1000.0 mil"},
        {1000000, "$1.00 M"},   {1200000, "$1.20 M"},
        {2345678, "$2.35 M"},   {1e9, "$1000.00 M"},
        {-12345, "-$12.3 mil"},
    };
    // The streamed value names the failing case; a missing amount shows up there as -1.
    for (const auto& c : casos) EXPECT_EQ(pan::_money_text(c.v), c.texto) << c.v.value_or(-1);
}

TEST(PanoramaTextos, EtiquetaDePeriodo) {
    // A month's name is used just when the range runs from the first to the last day of one month.
    // February 2028 must therefore end on the 29th, and 1 to 30 May prints as two dates because
    // May has 31 days. A time after the day does not matter, and an absent or unreadable end falls
    // back to the generic wording instead of failing.
    const struct {
        Valor ini, fin;
        const char* texto;
    } casos[] = {
        {t("2028-02-01"), t("2028-02-29"), "Febrero 2028"},
        {t("2025-03-01"), t("2025-03-31"), "Marzo 2025"},
        {t("2025-09-01T08:30:00"), t("2025-09-30"), "Septiembre 2025"},
        {t("2026-05-01"), t("2026-05-30"), "01/05/2026\u201330/05/2026"},
        {t("2026-05-02"), t("2026-05-31"), "02/05/2026\u201331/05/2026"},
        {t("2026-04-01"), t("2026-05-31"), "01/04/2026\u201331/05/2026"},
        {t("2026-05-01"), Valor{}, "el periodo seleccionado"},
        {t("no es fecha"), t("2026-05-31"), "el periodo seleccionado"},
    };
    for (const auto& c : casos) EXPECT_EQ(pan::_etiqueta_periodo(c.ini, c.fin), c.texto) << c.texto;
}

TEST(PanoramaTextos, FiltroDeVendedor) {
    // Four ways of asking for no filter: no value, an empty text, the plain word, and the word
    // with outer spaces, a capital and an accent. Each must give an empty clause and no
    // parameters, because the clause is appended to a query and a leftover placeholder would have
    // nothing bound to it.
    for (const std::optional<std::string>& todos :
         {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"todos"},
          std::optional<std::string>{"  Todás "}}) {
        const auto fv = pan::_vend_filter(todos);
        EXPECT_TRUE(fv.clausula.empty());
        EXPECT_TRUE(fv.parametros.empty());
    }
    // A real name loses its outer spaces but keeps its case and its accented letters. It travels
    // as a bound parameter, while the column side is trimmed in SQL, so a sale stored as " Ana "
    // matches a request for "Ana".
    const auto fv = pan::_vend_filter(std::string("  Vendedor Peñón "));
    EXPECT_EQ(fv.clausula, " AND TRIM(COALESCE(v.vendedor,''))=?");
    ASSERT_EQ(fv.parametros.size(), 1u);
    EXPECT_EQ(fv.parametros[0], "Vendedor Peñón");
    // The table alias cannot be a bound parameter and becomes part of the SQL text, so anything
    // that is not a plain alias has to be refused with an error before a clause is built.
    EXPECT_EQ(error_de([] { pan::_vend_filter(std::string("Ana"), "v.x)--"); }), "Alias de tabla no válido: v.x)--");
}

// ---- Profit bridge -----------------------------------------------------------------------

using Sku = pan::detalle::FilaSku;

std::vector<Sku> ejemplo_puente() {
    // Each row holds quantity, sale, cost and a missing-cost mark for the previous range, then the
    // same four for the current one. A and B sell in both ranges and can be compared. C appears
    // only in the current range and D only in the previous one, so those two feed the portfolio
    // effect alone.
    return {{"A", 10, 100, 60, 0, 12, 132, 78, 0},
            {"B", 10, 200, 100, 0, 8, 176, 96, 0},
            {"C", 0, 0, 0, 0, 5, 50, 30, 0},
            {"D", 4, 40, 25, 0, 0, 0, 0, 0}};
}

void esperar_ejemplo(const pan::PuenteUtilidad& u) {
    // The assertion stops this helper before the dominant effect is dereferenced, and prints the
    // note that explains why the bridge was withheld.
    ASSERT_TRUE(u.disponible) << u.nota;
    EXPECT_EQ(u.estado, "CONFIABLE");
    ASSERT_EQ(u.efectos.size(), 5u);
    const char* codigos[] = {"VOLUMEN", "MEZCLA", "PRECIO", "COSTO", "PORTAFOLIO"};
    // Volume is 0 because A and B total 20 units in both ranges. Mix is 12x4 + 8x10 - 140 = -12,
    // at the old unit profits of 4 and 10. Price is 12x1 + 8x2 = 28, and cost is -(12x0.5 + 8x2) =
    // -22. Portfolio is C's profit of 20 less D's lost 15, which is 5. Together they make -1, the
    // whole change from 155 to 154.
    const double importes[] = {0, -12, 28, -22, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(u.efectos[i].codigo, codigos[i]);
        EXPECT_NEAR(u.efectos[i].importe, importes[i], 1e-9) << codigos[i];
    }
    EXPECT_DOUBLE_EQ(u.utilidad_anterior, 155);
    EXPECT_DOUBLE_EQ(u.utilidad_actual, 154);
    EXPECT_DOUBLE_EQ(u.cambio_utilidad, -1);
    EXPECT_NEAR(u.residuo, 0, 1e-9);
    EXPECT_EQ(u.efecto_dominante->codigo, "PRECIO");
    // The list holds just the products sold in both ranges, worst change first: B goes from 100 to
    // 80 of profit and A from 40 to 54. A is listed although it rose, and the new C and the
    // dropped D are left out.
    ASSERT_EQ(u.productos_presion.size(), 2u);
    EXPECT_EQ(u.productos_presion[0].producto, "B");
    EXPECT_DOUBLE_EQ(u.productos_presion[0].cambio_utilidad, -20);
    EXPECT_EQ(u.productos_presion[1].producto, "A");
    EXPECT_DOUBLE_EQ(u.productos_presion[1].cambio_utilidad, 14);
    EXPECT_EQ(u.nota, pan::NOTA_PUENTE);
}

TEST(PanoramaPuente, EjemploCuadraAlCentavo) { esperar_ejemplo(pan::detalle::puente_de_filas(ejemplo_puente())); }

TEST(PanoramaPuente, EjemploDesdeLasVentas) {
    Almacen a;
    // The character arithmetic names products 2, 3 and 4 as B, C and D. Product 1 is already in
    // the store under another name, so the next statement renames it to A, which the expected
    // pressure list looks for.
    for (std::int64_t p : {2, 3, 4}) a.producto(p, std::string(1, char('A' + p - 1)));
    a.con.exec("UPDATE productos SET producto='A' WHERE producto_id_orbel=1");
    auto l = [&](std::int64_t p, const char* fecha, double q, double v, double c) {
        a.linea({.producto = p,
                 .fecha = fecha,
                 .cantidad = q,
                 .venta_neta = v,
                 .costo_total = c,
                 .vendedor = std::string("Ana")});
    };
    // A's February figures are split over two lines that add up to the row of the example, 10
    // units, 100 of sale and 60 of cost, so the query has to group by product before the bridge is
    // worked out.
    l(1, "2025-02-03", 6, 60, 36);
    l(1, "2025-02-10", 4, 40, 24);
    l(1, "2025-03-04", 12, 132, 78);
    l(2, "2025-02-05", 10, 200, 100);
    l(2, "2025-03-05", 8, 176, 96);
    l(3, "2025-03-06", 5, 50, 30);
    l(4, "2025-02-07", 4, 40, 25);
    // A return in March for the dropped product D. If returns entered the bridge, its 999 would
    // give D a current sale and the example would no longer balance.
    a.linea({.producto = 4, .fecha = "2025-03-09", .tratamiento = "DEVOLUCION", .venta_neta = 999.0});
    auto con = rp::_conectar();
    // The current range is passed first and the one it is compared with second. Swapping them
    // would turn the sign of the effects around.
    const auto marzo = [&](const char* vendedor) {
        return pan::_descomposicion_utilidad(con, 1, f(2025, 3, 1), f(2025, 3, 31), f(2025, 2, 1), f(2025, 2, 28),
                                             std::string(vendedor));
    };
    esperar_ejemplo(marzo("TODOS"));
    esperar_ejemplo(marzo(" Ana "));
    // A seller with no line in either range: nothing to compare, and no
    // blame on costs.
    const auto nadie = marzo("Beto");
    EXPECT_FALSE(nadie.disponible);
    EXPECT_EQ(nadie.nota, "No hay SKUs comparables entre ambos periodos.");
}

TEST(PanoramaPuente, NotasDeNoPublicacion) {
    // A missing cost with a non-zero sale blocks it, even on a new product;
    // with a zero sale it does not.
    auto filas = ejemplo_puente();
    // Row 2 is C, whose previous range is empty. The mark sits on the current side, where C has a
    // sale of 50, so the bridge is withheld for the whole set and not just for that product.
    filas[2].f1 = 1;
    EXPECT_EQ(pan::detalle::puente_de_filas(filas).nota, pan::NOTA_COSTOS_INCOMPLETOS);
    // With only a new and a dropped product there is nothing to split into volume, mix, price and
    // cost, so the bridge is withheld even though the portfolio effect could be worked out. An
    // empty input gets the same note.
    EXPECT_EQ(pan::detalle::puente_de_filas({{"C", 0, 0, 0, 0, 5, 50, 30, 0}, {"D", 4, 40, 25, 0, 0, 0, 0, 0}}).nota,
              pan::NOTA_SIN_COMPARABLES);
    EXPECT_EQ(pan::detalle::puente_de_filas({}).nota, pan::NOTA_SIN_COMPARABLES);

    // A dropped product whose current adjustments lose 250 becomes residue.
    const Sku igual{"A", 10, 100, 60, 0, 10, 100, 60, 0};
    // D has no current units, so the portfolio effect takes just its old profit of 15 away. The
    // real profit change is -265, from 55 to -210, and the -250 that no effect accounts for is
    // left as residue.
    auto r = pan::detalle::puente_de_filas({igual, {"D", 4, 40, 25, 0, 0, -250, 0, 0}});
    EXPECT_FALSE(r.disponible);
    EXPECT_EQ(r.nota, "No se publica: el puente no cuadró (residuo -250.00).");

    // Tolerance: one unit, or 1e-5 of the change when larger; the limit passes.
    const struct {
        double residuo_v1;  // current-range sale of a dropped product = residue
        double cambio_extra;
        bool publica;
    } casos[] = {{1.0, 49.0, true}, {1.01, 49.0, false}, {2.0, 199998.0, true}, {2.5, 199997.5, false}};
    // D's previous sale and cost are both 40, so dropping it adds nothing to the portfolio effect
    // and the residue is exactly its current sale. With a change of 50 the limit stays at 1, so
    // 1.0 passes and 1.01 fails. With a change of 200000 the limit is 2, so 2.0 passes and 2.5
    // fails.
    for (const auto& c : casos) {
        // Product A gains `cambio_extra` in price; D's current sale is residue.
        const Sku a{"A", 10, 100, 60, 0, 10, 100 + c.cambio_extra, 60, 0};
        const auto u = pan::detalle::puente_de_filas({a, {"D", 4, 40, 40, 0, 0, c.residuo_v1, 0, 0}});
        EXPECT_EQ(u.disponible, c.publica) << c.residuo_v1 << " " << u.nota;
    }

    // Equal absolute effects: the earlier one in the fixed order dominates.
    const auto empate = pan::detalle::puente_de_filas({{"A", 10, 100, 50, 0, 10, 130, 80, 0}});
    // Price gives +30 and cost gives -30 on the same 10 units, so the profit change is zero and
    // the two effects tie in size.
    ASSERT_TRUE(empate.disponible);
    EXPECT_EQ(empate.efecto_dominante->codigo, "PRECIO");
}

// ---- Concentration and retention ----------------------------------------------------------

rp::DriversNegocio drivers_con_cambios(std::initializer_list<double> cambios) {
    // Each amount becomes one client with the next id from 10 on, a previous sale of zero and a
    // current sale equal to the change. The concentration tests depend on the change alone, so the
    // other values are fillers.
    rp::DriversNegocio d;
    d.disponible = true;
    std::int64_t id = 10;
    for (double c : cambios) d.detalle.push_back({id, "C" + std::to_string(id), "X", "x", 0.0, c, c}), ++id;
    return d;
}

TEST(PanoramaConcentracion, MitadDeLaCaida) {
    // The falls add up to 200 and the rise of 5 is ignored. The largest fall, 100, reaches exactly
    // half, which is enough, so one client is counted. The input is unordered on purpose: the list
    // must come out with the largest fall first.
    auto c = pan::_concentracion_caida(drivers_con_cambios({-20, -100, 5, -50, -30}));
    EXPECT_TRUE(c.disponible);
    EXPECT_DOUBLE_EQ(c.perdida_total_clientes, 200);
    EXPECT_EQ(c.clientes_50, 1);
    EXPECT_DOUBLE_EQ(c.importe_50, 100);
    EXPECT_DOUBLE_EQ(*c.pct_50, 50);
    ASSERT_EQ(c.top.size(), 4u);
    EXPECT_DOUBLE_EQ(c.top.front().cambio, -100);
    EXPECT_DOUBLE_EQ(c.top.back().cambio, -20);

    // The falls total 150 and the largest, 60, is short of 75, so the next one is added whole.
    // That gives 110, or 73.3%, so the percentage reported can be well above 50.
    c = pan::_concentracion_caida(drivers_con_cambios({-40, -60, -50}));
    EXPECT_EQ(c.clientes_50, 2);
    EXPECT_DOUBLE_EQ(c.importe_50, 110);
    EXPECT_NEAR(*c.pct_50, 73.333, 1e-3);

    // A fall of less than half a cent does not count as a loss. With none left, the percentage
    // stays empty instead of dividing by zero.
    c = pan::_concentracion_caida(drivers_con_cambios({-0.004, 30}));
    EXPECT_FALSE(c.disponible);
    EXPECT_EQ(c.clientes_50, 0);
    EXPECT_FALSE(c.pct_50);
    EXPECT_TRUE(c.top.empty());

    // Twelve equal falls need six to reach half; top keeps eight.
    c = pan::_concentracion_caida(drivers_con_cambios({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(c.clientes_50, 6);
    EXPECT_EQ(c.top.size(), 8u);
}

TEST(PanoramaRetencion, CohorteYVentanas) {
    // The cohort is made of identified clients with a positive sale in the base window. The
    // generic name and the blank name are left out although they bought, the new client has no
    // base, and a base sale of zero does not qualify. Clients 2, 3 and 4 remain, with 100 each.
    Almacen a;
    a.cliente(2, "CRECE");
    a.cliente(3, "SE VA");
    a.cliente(4, "DEVUELVE");
    a.cliente(5, "CONSUMIDOR FINAL");
    a.cliente(6, "  ");
    a.cliente(7, "NUEVO");
    a.cliente(8, "BASE CERO");
    auto l = [&](std::int64_t c, const char* fecha, double v) {
        a.linea({.cliente = c, .fecha = fecha, .venta_neta = v});
    };
    // Base: December 2025 to February 2026; current: March to 15 May 2026.
    for (std::int64_t c : {2, 3, 4, 5, 6}) l(c, "2025-12-15", 100);
    l(8, "2026-02-27", 0);
    l(2, "2026-05-15", 150);
    l(4, "2026-04-02", -20);
    l(5, "2026-04-02", 500);
    l(7, "2026-04-02", 80);
    l(3, "2025-11-30", 999);  // outside both windows
    auto con = rp::_conectar();
    const auto r = pan::_retencion_3m(con, 1, f(2026, 5, 15), std::string("TODOS"), true);
    ASSERT_TRUE(r.disponible);
    // The state is PARCIAL here, with a cut in mid-month and the last argument set to true.
    // Further down, with a cut on the last day of a month and that argument left out, it is
    // CONFIABLE.
    EXPECT_EQ(r.estado, "PARCIAL");
    EXPECT_EQ(r.inicio_base, "2025-12-01");
    EXPECT_EQ(r.fin_base, "2026-02-28");
    EXPECT_EQ(r.inicio_actual, "2026-03-01");
    EXPECT_EQ(r.fin_actual, "2026-05-15");
    EXPECT_EQ(r.clientes_base, 3);
    // The client whose current window holds only a negative line counts as not buying, along with
    // the one who has no line at all.
    EXPECT_EQ(r.clientes_sin_compra, 2);
    EXPECT_DOUBLE_EQ(r.base_venta, 300);
    // Gross retention caps each client at its base, so the one who grew from 100 to 150 counts as
    // 100 and the result is 80 of 300. Net retention, on the next line, takes the full 150 and
    // gives 130 of 300. The -20 lowers both, as it is not raised to zero.
    EXPECT_DOUBLE_EQ(r.grr_pct, 100.0 * (100 + 0 - 20) / 300);
    EXPECT_DOUBLE_EQ(r.nrr_pct, 100.0 * (150 + 0 - 20) / 300);
    // The detail lists the whole cohort in rising order of change, -120, -100 and +50, so a client
    // who grew still appears, at the end.
    ASSERT_EQ(r.detalle_presion.size(), 3u);
    EXPECT_EQ(r.detalle_presion[0].cliente, "DEVUELVE");
    EXPECT_DOUBLE_EQ(r.detalle_presion[0].cambio, -120);
    EXPECT_EQ(r.detalle_presion[2].cliente, "CRECE");
    EXPECT_EQ(r.nota.value_or(""), pan::NOTA_RETENCION);

    // End of March: January to March against October to December.
    const auto m = pan::_retencion_3m(con, 1, f(2026, 3, 31));
    EXPECT_EQ(m.inicio_base, "2025-10-01");
    EXPECT_EQ(m.fin_base, "2025-12-31");
    EXPECT_EQ(m.inicio_actual, "2026-01-01");
    EXPECT_EQ(m.estado, "CONFIABLE");

    // A cut with no sales in its base window explains itself with a note, while a missing cut,
    // checked below, gives no note at all.
    const auto vacia = pan::_retencion_3m(con, 1, f(2024, 3, 31));
    EXPECT_FALSE(vacia.disponible);
    EXPECT_EQ(vacia.nota.value_or(""), pan::NOTA_SIN_COHORTE);
    EXPECT_FALSE(pan::_retencion_3m(con, 1, std::nullopt).nota);
}

// ---- Variation, attributable sale, goal ----------------------------------------------------

TEST(PanoramaVariacion, ProductosYVendedores) {
    Almacen a;
    a.con.exec("PRAGMA foreign_keys=OFF");  // product 9 and client 77 have no master row
    a.producto(2, "NUEVO");
    auto l = [&](std::int64_t p, const char* fecha, double v, std::optional<std::string> vend,
                 const char* trat = "VENTA") {
        a.linea({.producto = p, .fecha = fecha, .tratamiento = trat, .venta_neta = v, .vendedor = vend});
    };
    // Product 1 goes from 500 to 250: the 200 of March plus the adjustment of 50, with the return
    // of 900 left out. Ana's lines are the same ones and one of them has spaces around her name,
    // so the sellers' view must also find a single Ana with the same fall.
    l(1, "2025-02-10", 500, "Ana");
    l(1, "2025-03-10", 200, " Ana ");
    l(1, "2025-03-11", 50, "Ana", "AJUSTE");
    l(1, "2025-03-12", 900, "Ana", "DEVOLUCION");
    l(2, "2025-03-10", 80, "Beto");
    l(9, "2025-02-10", 40, std::nullopt);
    l(9, "2025-03-10", 40, "");
    auto con = rp::_conectar();
    // The dimension is chosen by its text. A word that is neither of the two used here, such as
    // the one tried below, gives empty lists and not an error.
    auto var = [&](const char* dim, const char* vend) {
        return pan::_dimension_variacion(con, 1, f(2025, 3, 1), f(2025, 3, 31), f(2025, 2, 1), f(2025, 2, 28),
                                         std::string(vend), dim);
    };
    const auto p = var("producto", "TODOS");
    ASSERT_EQ(p.bajas.size(), 1u);
    EXPECT_EQ(p.bajas[0].nombre, "PRODUCTO UNO");
    EXPECT_DOUBLE_EQ(p.bajas[0].cambio, -250);
    ASSERT_EQ(p.altas.size(), 1u);  // product 9 (no master row) did not change
    EXPECT_EQ(p.altas[0].nombre, "NUEVO");
    EXPECT_DOUBLE_EQ(p.altas[0].anterior, 0);

    const auto v = var("vendedor", "TODOS");
    ASSERT_EQ(v.bajas.size(), 1u);
    EXPECT_EQ(v.bajas[0].nombre, "Ana");
    ASSERT_EQ(v.altas.size(), 1u);
    EXPECT_EQ(v.altas[0].nombre, "Beto");
    const auto solo = var("vendedor", "Beto");
    EXPECT_TRUE(solo.bajas.empty());
    EXPECT_EQ(solo.altas.size(), 1u);
    EXPECT_TRUE(var("marca", "TODOS").altas.empty());
    // The sellers' catalogue: " Ana " is Ana; NULL and blank are no seller.
    EXPECT_EQ(pan::_catalogo_vendedores(con, 1), (std::vector<std::string>{"Ana", "Beto"}));

    // Attributable sale: generic clients and ids without a master row are not.
    a.cliente(2, "PUBLICO EN GENERAL");
    a.linea({.cliente = 2, .fecha = "2025-04-02", .venta_neta = 300});
    a.linea({.cliente = 77, .fecha = "2025-04-03", .venta_neta = 100});
    a.linea({.cliente = 1, .fecha = "2025-04-04", .venta_neta = 100});
    const auto at = pan::_venta_atribuible(con, 1, f(2025, 4, 1), f(2025, 4, 30));
    // The 500 of April is 300 from a generic client, 100 from client 77, who has no master row,
    // and 100 from client 1. Only the last part is attributable, hence 20%. A range without sales
    // has no percentage, as its total is zero.
    EXPECT_DOUBLE_EQ(at.venta_total, 500);
    EXPECT_DOUBLE_EQ(at.venta_atribuible, 100);
    EXPECT_DOUBLE_EQ(at.venta_no_atribuible, 400);
    EXPECT_DOUBLE_EQ(*at.pct_atribuible, 20);
    EXPECT_FALSE(pan::_venta_atribuible(con, 1, f(2025, 6, 1), f(2025, 6, 30)).pct_atribuible);
}

// A month reading with a goal and the month's sale the goal is set against.
co::ConsultarObjetivos fuente_con_meta(std::optional<double> meta, double venta = 0.0) {
    // The goal and the sale are captured by value because the returned function outlives this
    // call. It ignores the database path, the company and the seller, and gives back the month it
    // is asked for, so the path used in these tests is never opened by it.
    return [meta, venta](const std::string&, std::int64_t, const std::string& mes, const std::string&) {
        co::ConsultaObjetivos c;
        c.mes = mes;
        c.foco = co::FocoObjetivos{};
        c.foco->meta = meta;
        c.foco->venta = venta;
        return c;
    };
}

TEST(PanoramaMeta, ProporcionalAlPeriodo) {
    // The period runs from 1 to 10 April, so the proportional goal is 300000 x 10/30 = 100000. The
    // sale of 120000 is 40% of the full goal but 120% of the proportional one. The proportional
    // shortfall would be -20000 and is held at zero.
    rp::Periodo p = rp::_resolver_periodo(f(2026, 4, 10), "MES_CORTE");
    auto m = pan::_meta_periodo("orbel.db", 1, p, "TODOS", 120000.0, fuente_con_meta(300000.0, 120000.0));
    ASSERT_TRUE(m.disponible);
    EXPECT_EQ(*m.dias_periodo, 10);
    EXPECT_EQ(*m.dias_mes, 30);
    EXPECT_DOUBLE_EQ(*m.meta_proporcional, 100000);
    EXPECT_DOUBLE_EQ(*m.avance_total_pct, 40);
    EXPECT_DOUBLE_EQ(*m.avance_proporcional_pct, 120);
    EXPECT_DOUBLE_EQ(*m.faltante_total, 180000);
    EXPECT_DOUBLE_EQ(*m.faltante_proporcional, 0);

    // With no goal set the result is still available and still carries its days, but the fields
    // that need a goal stay empty. A goal of zero is a different case: there is a shortfall, which
    // is zero, but no percentage, since that would divide by zero.
    m = pan::_meta_periodo("orbel.db", 1, p, "TODOS", 5.0, fuente_con_meta(std::nullopt));
    EXPECT_TRUE(m.disponible);
    EXPECT_FALSE(m.meta_total || m.meta_proporcional || m.faltante_total || m.avance_total_pct);
    EXPECT_EQ(*m.dias_periodo, 10);
    m = pan::_meta_periodo("orbel.db", 1, p, "TODOS", 5.0, fuente_con_meta(0.0, 5.0));
    EXPECT_FALSE(m.avance_total_pct);
    EXPECT_DOUBLE_EQ(*m.faltante_total, 0);

    // The previous month is whole, so the proportional goal equals the full one whatever day the
    // cut falls on.
    const auto anterior = pan::_meta_periodo("orbel.db", 1, rp::_resolver_periodo(f(2026, 4, 10), "MES_ANTERIOR"),
                                             "TODOS", 1.0, fuente_con_meta(300000.0));
    EXPECT_DOUBLE_EQ(*anterior.meta_proporcional, 300000);

    // A goal belongs to one month, so a period from the start of the year gets none. That is a
    // normal state and carries no note, unlike the failing source below.
    const auto ytd = pan::_meta_periodo("orbel.db", 1, rp::_resolver_periodo(f(2026, 4, 10), "YTD"), "TODOS", 1.0,
                                        fuente_con_meta(1.0));
    EXPECT_FALSE(ytd.disponible);
    EXPECT_FALSE(ytd.nota);

    // An error thrown by the goal source must not reach the caller. The goal turns unavailable and
    // the error's text ends up in the note, so the rest of the panorama can still be shown.
    const auto falla = pan::_meta_periodo(
        "orbel.db", 1, p, "TODOS", 1.0,
        [](const std::string&, std::int64_t, const std::string&, const std::string&) -> co::ConsultaObjetivos {
            throw core::plataforma::ErrorValor("sin fuente");
        });
    EXPECT_FALSE(falla.disponible);
    EXPECT_EQ(falla.nota.value_or(""), "Cierre mensual no disponible: sin fuente");
}

// ---- Headline, decisions, stories -----------------------------------------------------------

pan::PeriodoPanorama marzo_2025() {
    pan::PeriodoPanorama p;
    p.codigo = "MES_ANTERIOR";
    p.inicio = "2025-03-01";
    p.fin = "2025-03-31";
    p.anterior_inicio = "2025-02-01";
    p.anterior_fin = "2025-02-28";
    return p;
}

pan::SituacionPanorama situacion(double actual, double anterior) {
    rp::AgregadoPeriodo a, b;
    a.venta = actual;
    b.venta = anterior;
    return pan::comparar_situacion(a, b);
}

rp::DriversNegocio categorias(std::initializer_list<std::pair<const char*, double>> cats) {
    rp::DriversNegocio d;
    d.disponible = true;
    // The label comes from the production table of categories, so the texts expected in the tests
    // follow it. A code missing from that table would leave the label empty without failing here.
    // Each category gets one client.
    for (const auto& [codigo, importe] : cats) {
        std::string etiqueta;
        for (const auto& [c, e] : rp::categorias_cambio_cliente())
            if (c == codigo) etiqueta = e;
        d.categorias.push_back({codigo, etiqueta, 1, importe});
    }
    return d;
}

TEST(PanoramaTitular, EjemploYSinDatos) {
    pan::MetaPeriodo meta;
    meta.disponible = true;
    meta.avance_total_pct = 85.0;
    meta.faltante_total = 210000.0;
    rp::CoberturaPeriodo cob;
    cob.estado = "COMPLETA";
    const auto s = situacion(1200000, 1500000);
    EXPECT_DOUBLE_EQ(*s.cambio_venta_pct, -20.0);
    // The category with the largest fall names the pressure, here the clients who stopped buying,
    // with -180000 against -150000.
    const auto d = categorias({{"DEJARON_COMPRAR", -180000}, {"COMPRARON_MENOS", -150000}, {"COMPRARON_MAS", 30000}});
    const auto l = pan::_titular(s, d, meta, pan::PuenteUtilidad{}, marzo_2025(), cob);
    EXPECT_EQ(l[0], "Marzo 2025 cayó 20.0%: $1.20 M frente a $1.50 M de Febrero 2025.");
    EXPECT_EQ(l[1], "La principal presión negativa vino de clientes que dejaron de comprar: -$180.0 mil.");
    EXPECT_EQ(l[2], "A Marzo 2025 le faltan $210.0 mil para la meta total.");

    // Only NO_ATRIBUIBLE falls: the bridge's dominant effect names the pressure.
    auto u = pan::detalle::puente_de_filas(ejemplo_puente());
    meta.avance_total_pct = 100.0;
    // The third line is chosen by the percentage reached and not by the shortfall: the goal still
    // carries its 210000 missing, yet at 100% it reads as above the goal, by 0.0%.
    const auto l2 = pan::_titular(s, categorias({{"NO_ATRIBUIBLE", -5}}), meta, u, marzo_2025(), cob);
    EXPECT_EQ(l2[1], "El mayor movimiento de utilidad vino de precio: $28.") << l2[1];
    // A month still running is going over its goal; only a closed one closed over it.
    EXPECT_EQ(l2[2], "Aunque cayó frente a Febrero 2025, Marzo 2025 va 0.0% arriba de la meta total.");
    meta.mes = {core::servicios::calendario_datos::FaseMes::cerrado, true, std::nullopt};
    EXPECT_EQ(pan::_titular(s, categorias({{"NO_ATRIBUIBLE", -5}}), meta, u, marzo_2025(), cob)[2],
              "Aunque cayó frente a Febrero 2025, Marzo 2025 cerró 0.0% arriba de la meta total.");

    cob.estado = "SIN_DATOS";
    // Without data the headline needs nothing else: period, situation and goal are all default
    // values. The missing period falls back to the generic label and the missing last date to a
    // dash.
    const auto vacio = pan::_titular(pan::SituacionPanorama{}, rp::DriversNegocio{}, pan::MetaPeriodo{},
                                     pan::PuenteUtilidad{}, pan::PeriodoPanorama{}, cob);
    EXPECT_EQ(vacio[0], "el periodo seleccionado todavía no tiene ventas cargadas.");
    EXPECT_EQ(vacio[1], "El último dato disponible es —.");
}

TEST(PanoramaSituacion, CambioSobreVentaPreviaNegativa) {
    // From -200 to 100 is a rise: +150%, not -150%.
    EXPECT_DOUBLE_EQ(*situacion(100, -200).cambio_venta_pct, 150.0);
    // The change is divided by the absolute value of the previous sale: -100 over 200 is -50%, so
    // a deeper negative reads as a fall. With a previous sale of zero there is no percentage, but
    // the change in money is kept.
    EXPECT_DOUBLE_EQ(*situacion(-300, -200).cambio_venta_pct, -50.0);
    EXPECT_FALSE(situacion(100, 0).cambio_venta_pct);
    EXPECT_DOUBLE_EQ(situacion(100, 0).cambio_venta, 100);
}

TEST(PanoramaDecisiones, OrdenTextosYUmbrales) {
    pan::Concentracion c;
    c.disponible = true;
    c.clientes_50 = 1;
    c.importe_50 = 900;
    // The list offers two clients but one is enough for half of the fall, so the decision carries
    // only the first. The same count picks singular or plural in the title and on the button.
    c.top = drivers_con_cambios({-900, -10}).detalle;
    pan::MetaPeriodo meta;
    meta.disponible = true;
    meta.faltante_proporcional = 1500.0;
    auto r = pan::_decisiones(pan::SituacionPanorama{}, c, pan::PuenteUtilidad{}, pan::Retencion{}, meta);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].tipo, "META");
    EXPECT_EQ(r[0].evidencia, "Faltan $1.5 mil contra la meta proporcional.");
    EXPECT_EQ(r[1].tipo, "CLIENTES");
    EXPECT_EQ(r[1].decision, "Revisar 1 cuenta que concentra la mitad de la caída");
    EXPECT_EQ(r[1].boton, "VER CUENTA");
    EXPECT_EQ(r[1].detalle.size(), 1u);

    // Margin fell with a published bridge: the dominant effect's amount.
    pan::PuenteUtilidad u;
    u.disponible = true;
    // The three cards come in a fixed order, profitability, clients and retention, and not by
    // amount: 12345, then the clients, then 300.5. The profitability card shows just because the
    // margin fell by 0.5 points.
    u.efecto_dominante = pan::Efecto{"COSTO", "Costo", -12345};
    u.productos_presion = {{"B", -20}};
    auto s = situacion(1, 1);
    s.cambio_margen_pp = -0.5;
    pan::Retencion ret;
    ret.disponible = true;
    // The limit of 70 is compared before rounding: 69.95 is below it and raises the card, even
    // though the text shows 70.0%. The card's value is the part of the base that was lost, (100 -
    // 69.95)% of 1000 = 300.5.
    ret.grr_pct = 69.95;
    ret.base_venta = 1000;
    c.clientes_50 = 3;
    r = pan::_decisiones(s, c, u, ret, pan::MetaPeriodo{});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].tipo, "RENTABILIDAD");
    EXPECT_EQ(r[0].evidencia, "El efecto dominante es costo por -$12.3 mil.");
    EXPECT_DOUBLE_EQ(r[0].valor, 12345);
    EXPECT_EQ(r[1].tipo, "CLIENTES");
    EXPECT_EQ(r[1].boton, "VER 3 CUENTAS");
    EXPECT_EQ(r[2].evidencia, "La retención bruta de 3 meses es 70.0% sobre $1.0 mil de base.");
    EXPECT_NEAR(r[2].valor, 300.5, 1e-9);

    // Each condition now sits exactly on its limit: retention at 70, margin unchanged and nothing
    // missing for the goal. None of them raises a card, although the bridge is still published
    // with its negative effect.
    ret.grr_pct = 70.0;
    s.cambio_margen_pp = 0.0;
    meta.faltante_proporcional = 0.0;
    EXPECT_TRUE(pan::_decisiones(s, pan::Concentracion{}, u, ret, meta).empty());
}

// The profitability card, shown while the margin falls, follows the sign of
// the profit change and of the dominant effect.
TEST(PanoramaDecisiones, RentabilidadSegunElSigno) {
    // The title depends on both signs. If profit fell, or if it stood still with a negative
    // effect, profit needs protecting. If it rose against a negative effect, that effect needs
    // containing. With a positive effect and no fall in profit, the margin is what is left to look
    // at. A change of zero therefore goes to different sides depending on the effect.
    const struct {
        double efecto, cambio;
        const char* decision;
        const char* evidencia;
    } casos[] = {
        {-12345, -20000, "Proteger la utilidad donde más se está erosionando",
         "El efecto dominante es portafolio por -$12.3 mil."},
        {-12345, 0, "Proteger la utilidad donde más se está erosionando",
         "El efecto dominante es portafolio por -$12.3 mil."},
        {-12345, 5000, "Contener el efecto que resta utilidad",
         "La utilidad subió $5.0 mil, pero el efecto dominante, portafolio, restó $12.3 mil."},
        {78300, -1000, "Proteger la utilidad donde más se está erosionando",
         "La utilidad cayó $1.0 mil aunque el efecto dominante, portafolio, sumó $78.3 mil."},
        {78300, 36400, "Revisar el margen aunque la utilidad no cae",
         "La utilidad subió $36.4 mil y el efecto dominante, portafolio, sumó $78.3 mil, pero el margen bajó "
         "0.4 pp."},
        {78300, 0, "Revisar el margen aunque la utilidad no cae",
         "La utilidad se mantuvo y el efecto dominante, portafolio, sumó $78.3 mil, pero el margen bajó 0.4 pp."},
    };
    for (const auto& c : casos) {
        pan::PuenteUtilidad u;
        u.disponible = true;
        u.cambio_utilidad = c.cambio;
        u.efecto_dominante = pan::Efecto{"PORTAFOLIO", "Portafolio", c.efecto};
        auto s = situacion(1, 1);
        s.cambio_margen_pp = -0.4;
        const auto r = pan::_decisiones(s, pan::Concentracion{}, u, pan::Retencion{}, pan::MetaPeriodo{});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].decision, c.decision) << c.efecto << " " << c.cambio;
        EXPECT_EQ(r[0].evidencia, c.evidencia);
        // The card's value is the size of the dominant effect without its sign, so positive and
        // negative effects weigh the same.
        EXPECT_DOUBLE_EQ(r[0].valor, std::fabs(c.efecto));
    }
}

// Growth from nothing has no percentage: the headline says there is no base.
TEST(PanoramaTitular, SinBaseComparable) {
    rp::CoberturaPeriodo cob;
    cob.estado = "COMPLETA";
    // Only a previous sale of zero removes the percentage. Equal sales that are not zero still
    // print 0.0%, and 10 against 5 prints 100.0%. The verb comes from the change in money, which
    // is why it can be given even with no base.
    const struct {
        double actual, previa;
        const char* linea;
    } casos[] = {
        {9600, 0,
         "Marzo 2025 creció: $9.6 mil frente a $0 de Febrero 2025; no hay una base comparable para expresarlo en "
         "porcentaje."},
        {0, 0,
         "Marzo 2025 se mantuvo: $0 frente a $0 de Febrero 2025; no hay una base comparable para expresarlo en "
         "porcentaje."},
        {9600, 9600, "Marzo 2025 se mantuvo 0.0%: $9.6 mil frente a $9.6 mil de Febrero 2025."},
        {10, 5, "Marzo 2025 creció 100.0%: $10 frente a $5 de Febrero 2025."},
    };
    for (const auto& c : casos) {
        const auto l = pan::_titular(situacion(c.actual, c.previa), rp::DriversNegocio{}, pan::MetaPeriodo{},
                                     pan::PuenteUtilidad{}, marzo_2025(), cob);
        EXPECT_EQ(l[0], c.linea);
    }
}

TEST(PanoramaHistorias, IngresoUtilidadMovimientoYDecisiones) {
    const auto p = marzo_2025();
    pan::Dimensiones dim;
    // The dimensions are captured by reference, so later edits to them show in the next call. Only
    // the number of decisions matters to the text, so a vector of empty ones stands in for real
    // cards.
    auto historias = [&](const pan::SituacionPanorama& s, const rp::DriversNegocio& d, const pan::PuenteUtilidad& u,
                         const pan::Concentracion& c,
                         std::size_t n) { return pan::_historias(s, d, u, c, dim, std::vector<pan::Decision>(n), p); };
    // Three falls name the two largest; a rising category compensates.
    auto h = historias(situacion(1200000, 1500000),
                       categorias({{"COMPRARON_MENOS", -150000},
                                   {"DEJARON_COMPRAR", -180000},
                                   {"OTROS", -5000},
                                   {"NO_ATRIBUIBLE", 90000},
                                   {"COMPRARON_MAS", 30000}}),
                       pan::PuenteUtilidad{}, pan::Concentracion{}, 1);
    // The fall of 5000 is left out because two are named at most. The 90000 that cannot be
    // attributed is the largest rise, yet it is not presented as the compensation; the 30000 from
    // clients who bought more is.
    EXPECT_EQ(h.ingreso,
              "Marzo 2025 terminó $300.0 mil abajo de Febrero 2025. La mayor presión vino de clientes que dejaron de "
              "comprar (-$180.0 mil) y clientes existentes que redujeron su compra (-$150.0 mil). La compensación "
              "principal vino de clientes que aumentaron su compra (+$30.0 mil), pero no alcanzó para recuperar el "
              "nivel anterior.");
    EXPECT_EQ(h.utilidad, "La utilidad se mostrará cuando el puente pueda validarse con confianza.");
    EXPECT_EQ(h.movimiento, "No hay una concentración relevante identificada en clientes, productos o vendedores.");
    EXPECT_EQ(h.decisiones,
              "Hay 1 decisión que requiere atención. Ábrela para ver las cuentas o productos concretos que la "
              "explican antes de pasar a la ejecución.");

    // Profit rose through volume: the volume effect reads "mayor volumen";
    // a loss through volume reads "menor volumen".
    auto puente = [](double volumen, double precio, double costo) {
        pan::PuenteUtilidad u;
        u.disponible = true;
        // The total is taken from the three arguments. A caller that edits an effect afterwards
        // has to set the total again by hand, as the portfolio cases below do, or the sentence
        // would contradict its own figures.
        u.cambio_utilidad = volumen + precio + costo;
        u.efectos = {{"VOLUMEN", "Volumen", volumen},
                     {"MEZCLA", "Mezcla", 0},
                     {"PRECIO", "Precio", precio},
                     {"COSTO", "Costo", costo},
                     {"PORTAFOLIO", "Portafolio", 0}};
        return u;
    };
    const auto s0 = situacion(0, 0);
    EXPECT_EQ(historias(s0, {}, puente(5000, 0, -1000), {}, 0).utilidad,
              "La utilidad mejoró $4.0 mil. El principal aporte vino de mayor volumen (+$5.0 mil). Costo restó "
              "$1.0 mil.");
    EXPECT_EQ(historias(s0, {}, puente(-5000, 0, 1000), {}, 0).utilidad,
              "La utilidad cayó $4.0 mil. La mayor presión vino de menor volumen (-$5.0 mil). Costo compensó parte "
              "del deterioro (+$1.0 mil).");
    // Two effects push down, and both are named with the larger first: 2000 - 3000 - 1000 = -2000.
    // The volume effect starts its own sentence here, so it takes a capital letter.
    EXPECT_EQ(historias(s0, {}, puente(2000, -3000, -1000), {}, 0).utilidad,
              "La utilidad cayó $2.0 mil. La mayor presión vino de precio (-$3.0 mil) y costo (-$1.0 mil). Mayor "
              "volumen compensó parte del deterioro (+$2.0 mil).");
    EXPECT_EQ(historias(s0, {}, puente(0, 0, 0), {}, 0).utilidad,
              "La utilidad se mantuvo prácticamente sin cambio; el puente de efectos cuadra con el resultado "
              "observado.");
    // The portfolio's changes are plural: their verbs agree.
    pan::PuenteUtilidad portafolio = puente(-5000, 0, 0);
    // The portfolio is the last effect in the fixed order, which is why it can be reached from the
    // back of the list.
    portafolio.efectos.back().importe = 1000;
    portafolio.cambio_utilidad = -4000;
    EXPECT_EQ(historias(s0, {}, portafolio, {}, 0).utilidad,
              "La utilidad cayó $4.0 mil. La mayor presión vino de menor volumen (-$5.0 mil). Cambios de portafolio "
              "compensaron parte del deterioro (+$1.0 mil).");
    portafolio = puente(5000, 0, 0);
    portafolio.efectos.back().importe = -1000;
    portafolio.cambio_utilidad = 4000;
    EXPECT_EQ(historias(s0, {}, portafolio, {}, 0).utilidad,
              "La utilidad mejoró $4.0 mil. El principal aporte vino de mayor volumen (+$5.0 mil). Cambios de "
              "portafolio restaron $1.0 mil.");
    // A residue that rounds to $0 at the shown precision is no cause, on either side.
    EXPECT_EQ(historias(s0, {}, puente(78300, 0, 0.3), {}, 0).utilidad,
              "La utilidad mejoró $78.3 mil. El principal aporte vino de mayor volumen (+$78.3 mil).");
    EXPECT_EQ(historias(s0, {}, puente(-5000, 0, -0.2), {}, 0).utilidad,
              "La utilidad cayó $5.0 mil. La mayor presión vino de menor volumen (-$5.0 mil).");
    // The rise of 0.4 would print as $0, so no compensation sentence is written, the same rule the
    // profit story follows for its effects.
    EXPECT_EQ(historias(situacion(1000, 1500), categorias({{"DEJARON_COMPRAR", -500}, {"COMPRARON_MAS", 0.4}}),
                        pan::PuenteUtilidad{}, pan::Concentracion{}, 0)
                  .ingreso,
              "Marzo 2025 terminó $500 abajo de Febrero 2025. La mayor presión vino de clientes que dejaron de comprar "
              "(-$500).");
    // An unpublished bridge shows its own note when it has one. The general sentence about
    // validating the bridge, seen in the first case, is what a bridge without a note gets.
    pan::PuenteUtilidad pendiente;
    pendiente.nota = pan::NOTA_UTILIDAD_PENDIENTE;
    EXPECT_EQ(historias(s0, {}, pendiente, {}, 0).utilidad, pan::NOTA_UTILIDAD_PENDIENTE);

    // Zero change reads "arriba"; with no falling category the pressure
    // sentence says there was none, as a whole sentence.
    h = historias(s0, {}, pendiente, {}, 5);
    EXPECT_EQ(h.ingreso, "Marzo 2025 terminó $0 arriba de Febrero 2025. No hubo una presión individual dominante.");
    EXPECT_EQ(h.decisiones.rfind("Hay 5 decisiones que requieren atención. Ábrelas para", 0), 0u) << h.decisiones;

    pan::Concentracion c;
    c.disponible = true;
    c.clientes_50 = 1;
    c.importe_50 = 900;
    // Each row gives name, previous, current and change. The story adds one sentence for each
    // source that has something to say, so clearing the products and passing an empty
    // concentration leaves the sellers' sentence alone.
    dim.productos.bajas = {{"aceite", 100, 40, -60}};
    dim.vendedores.bajas = {{"ana", 100, 0, -100}};
    EXPECT_EQ(historias(s0, {}, pendiente, c, 0).movimiento,
              "1 cuenta concentra cerca de la mitad de la presión ($900). El producto con mayor caída es aceite "
              "(-$60). La mayor variación negativa por vendedor está en ana (-$100).");
    dim.productos.bajas.clear();
    EXPECT_EQ(historias(s0, {}, pendiente, {}, 0).movimiento,
              "La mayor variación negativa por vendedor está en ana (-$100).");
}

// ---- The whole model -------------------------------------------------------------------------

TEST(PanoramaModelo, MesIncompletoConPuenteRetencionYMeta) {
    Almacen a;
    a.cliente(2, "CLIENTE DOS");
    a.producto(2, "SEGUNDO");
    auto l = [&](std::int64_t c, std::int64_t p, const char* fecha, double q, double v, double costo) {
        a.linea({.cliente = c,
                 .producto = p,
                 .fecha = fecha,
                 .cantidad = q,
                 .venta_neta = v,
                 .costo_total = costo,
                 .vendedor = std::string("Ana")});
    };
    // The data ends on 20 March, so the current stretch is 1 to 20 March and the previous one 1 to
    // 20 February. That compares 1320 + 200 = 1520 with 1000 + 500 = 1500. If the sale of 25
    // February entered, the rise of 20 would become a fall of 880.
    l(2, 1, "2024-11-15", 1, 400, 200);  // three-month cohort base
    l(1, 1, "2025-02-05", 10, 1000, 600);
    l(2, 2, "2025-02-06", 5, 500, 300);
    l(1, 1, "2025-02-25", 10, 900, 500);  // after the comparable stretch
    l(1, 1, "2025-03-05", 12, 1320, 780);
    l(2, 2, "2025-03-20", 2, 200, 120);

    pan::ParametrosPanorama p;
    p.consultar_objetivos = fuente_con_meta(3100.0);
    const auto m = pan::analizar_panorama(p);
    EXPECT_EQ(m.version, pan::VERSION);
    EXPECT_EQ(m.corte.value_or(""), "2025-03-20");
    EXPECT_EQ(m.periodo.inicio.value_or(""), "2025-03-01");
    EXPECT_EQ(m.periodo.anterior_fin.value_or(""), "2025-02-20");
    EXPECT_EQ(m.cobertura.estado, "PARCIAL");
    EXPECT_TRUE(m.cobertura.parcial);
    EXPECT_FALSE(m.cobertura.completa);
    EXPECT_EQ(m.cobertura.mensaje,
              "Mes incompleto: datos disponibles hasta 2025-03-20. La comparación usa el mismo tramo calendario del "
              "mes anterior.");
    EXPECT_EQ(m.confianza.estado, "PARCIAL");
    EXPECT_EQ(m.confianza.mensaje, "100.0% de la venta puede analizarse por cliente identificado.");
    EXPECT_DOUBLE_EQ(m.situacion.cambio_venta, 20);
    ASSERT_TRUE(m.utilidad.disponible) << m.utilidad.nota;
    // Profit is compared over the same two stretches: 620 in March against 600 in February, so the
    // change is 20.
    EXPECT_DOUBLE_EQ(m.utilidad.cambio_utilidad, (540 + 80) - (400 + 200));
    EXPECT_EQ(m.retencion.estado, "PARCIAL");
    EXPECT_EQ(m.retencion_mensual.estado, "PARCIAL");
    EXPECT_TRUE(m.retencion_mensual.disponible);
    ASSERT_TRUE(m.meta.disponible);
    EXPECT_EQ(*m.meta.dias_periodo, 20);
    // Compared with the same days of February, and said so, as OPERACIÓN says it.
    EXPECT_TRUE(m.periodo.comparacion_parcial);
    EXPECT_EQ(m.titular[0],
              "01/03/2025\u201320/03/2025 creció 1.3%: $1.5 mil frente a $1.5 mil de "
              "01/02/2025\u201320/02/2025; comparación parcial.");
    EXPECT_EQ(m.catalogos.vendedores, std::vector<std::string>{"Ana"});
    EXPECT_EQ(m.catalogos.periodos.size(), 7u);
    // The list must be checked before its first element is read. The goal comes first because its
    // share of 20 days out of 31 is 2000, which leaves 480 missing.
    ASSERT_FALSE(m.decisiones.empty());
    EXPECT_EQ(m.decisiones[0].tipo, "META");  // 3100 x 20/31 - 1520
    // The second product fell from 500 to 200 while the first one rose, so it heads the falls. The
    // bounds-checked access makes an empty list fail with an exception instead of reading past the
    // end.
    EXPECT_EQ(m.dimensiones.productos.bajas.at(0).nombre, "SEGUNDO");

    // The previous whole month is fully covered.
    p.periodo_codigo = "mes_anterior";
    // The period code is accepted in lower case. February is over by the cut of 20 March, so the
    // same data that gave a partial reading now gives complete coverage and a reliable retention.
    const auto ant = pan::analizar_panorama(p);
    EXPECT_EQ(ant.cobertura.estado, "COMPLETA");
    EXPECT_EQ(ant.confianza.estado, "CONFIABLE");
    EXPECT_EQ(ant.retencion.estado, "CONFIABLE");
}

TEST(PanoramaModelo, SinVentasYErrores) {
    Almacen a;
    // An empty store is a normal state and not an error: the model comes back whole, with each
    // part unavailable and the no-sales flag set.
    const auto m = pan::analizar_panorama();
    EXPECT_FALSE(m.corte);
    EXPECT_EQ(m.periodo.etiqueta, "Sin periodo");
    EXPECT_FALSE(m.periodo.es_mensual);
    EXPECT_FALSE(m.periodo.anterior_inicio);
    EXPECT_EQ(m.cobertura.estado, "SIN_DATOS");
    EXPECT_FALSE(m.drivers.disponible);
    EXPECT_FALSE(m.concentracion.disponible || m.retencion.disponible || m.retencion_mensual.disponible ||
                 m.meta.disponible || m.utilidad.disponible);
    EXPECT_EQ(m.utilidad.nota, pan::NOTA_UTILIDAD_PENDIENTE);
    EXPECT_EQ(m.confianza.mensaje, "Sin venta suficiente para medir cobertura por cliente.");
    EXPECT_TRUE(m.decisiones.empty());
    EXPECT_TRUE(m.sin_ventas);
    EXPECT_EQ(m.titular[0], core::servicios::estado_datos::TEXTO_SIN_VENTAS);

    // Foreign keys are switched off first so that dropping a table other tables may refer to does
    // not fail. The check then has to name the missing table.
    a.con.exec("PRAGMA foreign_keys=OFF; DROP TABLE productos");
    EXPECT_EQ(error_de([] { pan::analizar_panorama(); }), "Faltan tablas para PANORAMA: productos");
    // The path lies under a folder that does not exist and is made absolute so that it matches the
    // message. The last line of the test confirms that a failed call leaves no database file
    // behind.
    const auto falta = std::filesystem::absolute(pruebas::carpeta_prueba() / "no" / "orbel.db");
    pan::ParametrosPanorama p;
    p.db_path = falta;
    EXPECT_EQ(error_de([&] { pan::analizar_panorama(p); }), "No existe base de datos: " + falta.string());
    EXPECT_FALSE(std::filesystem::exists(falta));
}

TEST(PanoramaModelo, MetaDesdeLosObjetivosMensuales) {
    Almacen a;
    // The only sale falls on the last day of March, which makes the cut the end of the month. The
    // goal is registered for one seller and the model runs with no seller set, yet it must still
    // find the 500. The shortfall of 400 means the store's default line sells 100.
    a.linea({.fecha = "2025-03-31", .vendedor = std::string("Ana")});
    obj::registrar(core::database::DB_PATH(), 1, "2025-03", "VENDEDOR", std::string("Ana"), "VENTAS", Valor{500.0});
    pan::ParametrosPanorama p;
    p.periodo_codigo = "MES_CORTE";
    const auto m = pan::analizar_panorama(p);
    ASSERT_TRUE(m.meta.disponible) << m.meta.nota.value_or("");
    EXPECT_DOUBLE_EQ(*m.meta.meta_total, 500);
    EXPECT_DOUBLE_EQ(*m.meta.faltante_total, 400);
    // The month's positive sales reach its last day: it closed, and says what it fell short by.
    EXPECT_EQ(m.titular[2], "Marzo 2025 quedó $400 por debajo de la meta total.");
}

}  // namespace

// ---- The shared read against the per-part queries ------------------------------------------

namespace compartida {

// Amounts are compared with exact equality and no tolerance, so both paths have to add the lines
// in the same order. The text passed in names the period, the seller and the part in each failure.
void igual(const rp::AgregadoPeriodo& a, const rp::AgregadoPeriodo& b, const std::string& que) {
    EXPECT_EQ(a.inicio, b.inicio) << que;
    EXPECT_EQ(a.fin, b.fin) << que;
    EXPECT_EQ(a.venta, b.venta) << que;
    EXPECT_EQ(a.costo, b.costo) << que;
    EXPECT_EQ(a.utilidad, b.utilidad) << que;
    EXPECT_EQ(a.margen, b.margen) << que;
    EXPECT_EQ(a.clientes, b.clientes) << que;
    EXPECT_EQ(a.documentos, b.documentos) << que;
    EXPECT_EQ(a.ticket, b.ticket) << que;
    EXPECT_EQ(a.unidades, b.unidades) << que;
    EXPECT_EQ(a.costos_completos, b.costos_completos) << que;
}

void igual(const pan::Retencion& a, const pan::Retencion& b, const std::string& que) {
    EXPECT_EQ(a.disponible, b.disponible) << que;
    EXPECT_EQ(a.estado, b.estado) << que;
    EXPECT_EQ(a.grr_pct, b.grr_pct) << que;
    EXPECT_EQ(a.nrr_pct, b.nrr_pct) << que;
    EXPECT_EQ(a.base_venta, b.base_venta) << que;
    EXPECT_EQ(a.clientes_base, b.clientes_base) << que;
    EXPECT_EQ(a.clientes_sin_compra, b.clientes_sin_compra) << que;
    // The four window edges are joined into one text, so a single check covers them all.
    EXPECT_EQ(a.inicio_base + a.fin_base + a.inicio_actual + a.fin_actual,
              b.inicio_base + b.fin_base + b.inicio_actual + b.fin_actual)
        << que;
    EXPECT_EQ(a.nota, b.nota) << que;
    // The sizes must match before the rows are read by position. A fatal failure here ends this
    // helper only; the calling test goes on to its next part.
    ASSERT_EQ(a.detalle_presion.size(), b.detalle_presion.size()) << que;
    for (std::size_t i = 0; i < a.detalle_presion.size(); ++i) {
        const auto &x = a.detalle_presion[i], &y = b.detalle_presion[i];
        EXPECT_EQ(std::tie(x.cliente_id_orbel, x.cliente, x.venta_base, x.venta_actual, x.cambio),
                  std::tie(y.cliente_id_orbel, y.cliente, y.venta_base, y.venta_actual, y.cambio))
            << que;
    }
}

void igual(const pan::Variacion& a, const pan::Variacion& b, const std::string& que) {
    // Rows are turned into tuples so that whole lists can be compared at once, order included. A
    // part that returns the right rows in another order therefore fails.
    const auto filas = [](const std::vector<pan::FilaVariacion>& v) {
        std::vector<std::tuple<std::string, double, double, double>> r;
        for (const auto& f : v) r.emplace_back(f.nombre, f.anterior, f.actual, f.cambio);
        return r;
    };
    EXPECT_EQ(filas(a.bajas), filas(b.bajas)) << que;
    EXPECT_EQ(filas(a.altas), filas(b.altas)) << que;
}

void igual(const pan::PuenteUtilidad& a, const pan::PuenteUtilidad& b, const std::string& que) {
    EXPECT_EQ(a.disponible, b.disponible) << que;
    EXPECT_EQ(a.nota, b.nota) << que;
    EXPECT_EQ(a.utilidad_anterior, b.utilidad_anterior) << que;
    EXPECT_EQ(a.utilidad_actual, b.utilidad_actual) << que;
    EXPECT_EQ(a.residuo, b.residuo) << que;
    ASSERT_EQ(a.efectos.size(), b.efectos.size()) << que;
    // Effects are matched by position, which relies on both paths listing them in the same fixed
    // order.
    for (std::size_t i = 0; i < a.efectos.size(); ++i) EXPECT_EQ(a.efectos[i].importe, b.efectos[i].importe) << que;
    ASSERT_EQ(a.productos_presion.size(), b.productos_presion.size()) << que;
    for (std::size_t i = 0; i < a.productos_presion.size(); ++i)
        EXPECT_EQ(std::tie(a.productos_presion[i].producto, a.productos_presion[i].cambio_utilidad),
                  std::tie(b.productos_presion[i].producto, b.productos_presion[i].cambio_utilidad))
            << que;
}

void igual(const rp::DriversNegocio& a, const rp::DriversNegocio& b, const std::string& que) {
    EXPECT_EQ(a.disponible, b.disponible) << que;
    EXPECT_EQ(a.nota, b.nota) << que;
    EXPECT_EQ(a.cambio_explicado, b.cambio_explicado) << que;
    ASSERT_EQ(a.categorias.size(), b.categorias.size()) << que;
    for (std::size_t i = 0; i < a.categorias.size(); ++i)
        EXPECT_EQ(std::tie(a.categorias[i].codigo, a.categorias[i].clientes, a.categorias[i].importe),
                  std::tie(b.categorias[i].codigo, b.categorias[i].clientes, b.categorias[i].importe))
            << que;
    ASSERT_EQ(a.por_cliente.size(), b.por_cliente.size()) << que;
    for (std::size_t i = 0; i < a.por_cliente.size(); ++i) {
        // Only the second half of each pair is compared. It already carries the client's id, and
        // the position fixes the order.
        const auto &x = a.por_cliente[i].second, &y = b.por_cliente[i].second;
        EXPECT_EQ(std::tie(x.cliente_id_orbel, x.cliente, x.codigo, x.venta_anterior, x.venta_actual, x.cambio),
                  std::tie(y.cliente_id_orbel, y.cliente, y.codigo, y.venta_anterior, y.venta_actual, y.cambio))
            << que;
    }
}

}  // namespace compartida

// Each part over the one read of all the ranges gives exactly what its own
// queries give, for every kind of period, with and without a seller: lines
// on the first and last day of each range and just outside, a day with a
// time, a time zone that moves the day past a range's end, days that are no
// valid date, another company's lines on the same days, adjustments and
// returns, a missing cost, clients and products without a master row, a new
// and a returning client, amounts whose sums depend on their order.
TEST(PanoramaLecturaCompartida, IgualQueLasConsultasDeCadaParte) {
    Almacen a;
    a.con.exec("PRAGMA foreign_keys=OFF");
    a.cliente(2, "PUBLICO EN GENERAL");
    a.cliente(3, "FERRETERIA TRES");
    a.cliente(4, "ABARROTES NUEVOS");
    a.cliente(5, "TIENDA QUE VUELVE");
    a.producto(2, "SEGUNDO");
    // A day of each range's edges for a cut on 2025-03-31, and just outside them.
    const char* dias[] = {"2024-01-01",
                          "2024-03-31",
                          "2024-04-01",
                          "2024-09-30",
                          "2024-10-01",
                          "2024-12-31",
                          "2025-01-01",
                          "2025-01-31",
                          "2025-02-01",
                          "2025-02-28",
                          "2025-03-01",
                          "2025-03-02",
                          "2025-03-31",
                          "2025-03-31 23:59:59",
                          "2025-03-31T08:00",
                          "2025-02-30",
                          "2025-13-01",
                          "2025-02-28 23:00-02:00",
                          "2025-03-31 23:00-02:00",
                          "sin fecha",
                          "2025-04-01"};
    const double importes[] = {0.1, 0.2, 0.3, 1e6, -0.7, 12.345};
    const char* vendedores[] = {"Ana", " Ana ", "Beto", ""};
    // One counter drives all the choices below, so the data is the same on every run. The cycles
    // have different lengths, which spreads amounts, sellers, documents and movement types over
    // the days. The loops make 21 days x 4 clients x 3 products = 252 lines.
    int n = 0;
    for (const char* dia : dias)
        for (std::int64_t cliente : {1, 2, 3, 77})
            for (std::int64_t producto : {1, 2, 9}) {
                // Fractions such as 0.1 are mixed with amounts in the millions, and floating-point
                // addition of such values can give another last digit when the order changes. The
                // exact comparisons would show it.
                const double v = importes[n % 6] * static_cast<double>(1 + n % 7);
                Linea l{.cliente = cliente,
                        .producto = producto,
                        .fecha = dia,
                        .tratamiento = n % 11 == 0 ? "AJUSTE" : (n % 13 == 0 ? "DEVOLUCION" : "VENTA"),
                        .cantidad = static_cast<double>(1 + n % 3),
                        .venta_neta = v,
                        .costo_total = v * 0.6,
                        .documento = n % 5 == 0 ? std::optional<std::string>()
                                                : std::optional<std::string>(" D" + std::to_string(n % 4) + " "),
                        .vendedor = n % 9 == 0 ? std::optional<std::string>() : vendedores[n % 4]};
                a.linea(l);
                ++n;
            }
    a.linea({.cliente = 3, .producto = 2, .fecha = "2025-01-15", .costo_total = std::nullopt});
    a.linea({.cliente = 4, .fecha = "2025-03-10", .venta_neta = 500.25});
    a.linea({.cliente = 5, .fecha = "2024-06-10", .venta_neta = 80});
    // SQLite's TRIM without a second argument removes spaces only, so the tab stays and this
    // seller is not the plain Ana. The shared read has to follow the same rule, or the run
    // filtered by Ana would count 90 more.
    a.linea({.cliente = 5, .fecha = "2025-03-12", .venta_neta = 90, .vendedor = "Ana\t"});
    // The copy has to come after the last line of company 1, so that each of them has a twin.
    // Tripled amounts, empty costs and other seller names make a line that leaks from company 2
    // show in the sums, the cost checks or the catalogue.
    a.con.exec(
        "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
        "producto_id_orbel, cantidad, venta_neta, costo_total, vendedor) SELECT 2, carga_id, fecha, "
        "tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, cantidad, venta_neta * 3, NULL, "
        "'Otra ' || vendedor "
        "FROM ventas WHERE empresa_id = 1");

    auto con = rp::_conectar();
    // The cut is fixed one day before the newest sale on purpose, so the data also holds lines
    // after the ranges and the upper edge is put to the test.
    const Fecha corte = f(2025, 3, 31);
    // Company 3 has no sales, so the combined read must also agree with the separate ones on an
    // empty cut and an empty catalogue.
    for (std::int64_t empresa : {1, 2, 3}) {
        const auto cv = pan::detalle::corte_y_vendedores(con, empresa);
        EXPECT_EQ(cv.corte, rp::_corte_ventas(con, empresa)) << empresa;
        EXPECT_EQ(cv.vendedores, pan::_catalogo_vendedores(con, empresa)) << empresa;
    }
    EXPECT_EQ(pan::detalle::corte_y_vendedores(con, 1).corte, f(2025, 4, 1));  // the day after, and a time zone
    for (const char* codigo : {"MES_CORTE", "MES_ANTERIOR", "ULTIMOS_30", "TRIMESTRE_CORTE", "YTD"})
        for (const char* vend : {"TODOS", "Ana"}) {
            const std::string que = std::string(codigo) + " " + vend;
            const std::optional<std::string> vendedor = std::string(vend);
            const rp::Periodo periodo = rp::_resolver_periodo(corte, std::string(codigo));
            const rp::RangoComparable comp = rp::_periodo_comparable(periodo);
            // The dates are dereferenced on the next line, so a period without days has to stop
            // the test here.
            ASSERT_TRUE(periodo.con_dias() && comp.inicio && comp.fin) << que;
            const Fecha pi = *periodo.inicio, pf = *periodo.fin, ci = *comp.inicio, cf = *comp.fin;
            // This finds the first day of the retention base. For 31 March 2025, two months back
            // falls in January, whose first day less one is 31 December; two months back again
            // falls in October, so the result is 1 October 2024. The six months up to the cut are
            // then covered.
            const Fecha ret = rp::_inicio_mes(rp::_sumar_meses(rp::_inicio_mes(rp::_sumar_meses(pf, -2)) - 1, -2));
            // The seller is applied while reading, which is why the shared forms below take no
            // seller. The third range can overlap the other two, so a line that falls in several
            // of them must still count once in each part.
            const auto l = pan::detalle::LineasPanorama::leer(con, 1, {{pi, pf}, {ci, cf}, {ret, pf}}, vendedor);

            compartida::igual(pan::detalle::agregado(l, pi, pf), rp::_agregado_periodo(con, 1, pi, pf, vendedor),
                              que + " agregado");
            compartida::igual(pan::detalle::agregado(l, ci, cf), rp::_agregado_periodo(con, 1, ci, cf, vendedor),
                              que + " agregado anterior");
            // Here the previous range goes first and the current one second, and the retention by
            // range below does the same. The bridge and the variation take the current range
            // first. The arguments are all dates, so the compiler would not notice a swap.
            compartida::igual(rp::_drivers_de_ventas(con, 1, periodo, pan::detalle::venta_por_cliente(l, ci, cf),
                                                     pan::detalle::venta_por_cliente(l, pi, pf)),
                              rp::_drivers_negocio_periodo(con, 1, periodo, vendedor), que + " drivers");
            const auto at0 = pan::_venta_atribuible(con, 1, pi, pf, vendedor);
            const auto at1 = pan::_venta_atribuible(l, pi, pf);
            EXPECT_EQ(std::tie(at1.venta_total, at1.venta_atribuible, at1.venta_no_atribuible, at1.pct_atribuible),
                      std::tie(at0.venta_total, at0.venta_atribuible, at0.venta_no_atribuible, at0.pct_atribuible))
                << que;
            compartida::igual(pan::_retencion_3m(l, pf, true), pan::_retencion_3m(con, 1, pf, vendedor, true),
                              que + " retención 3m");
            compartida::igual(pan::_retencion_rango(l, ci, cf, pi, pf),
                              pan::_retencion_rango(con, 1, ci, cf, pi, pf, vendedor), que + " retención");
            compartida::igual(pan::_descomposicion_utilidad(l, pi, pf, ci, cf),
                              pan::_descomposicion_utilidad(con, 1, pi, pf, ci, cf, vendedor), que + " puente");
            for (const char* dim : {"producto", "vendedor"})
                compartida::igual(pan::_dimension_variacion(l, pi, pf, ci, cf, dim),
                                  pan::_dimension_variacion(con, 1, pi, pf, ci, cf, vendedor, dim), que + " " + dim);
        }
}
