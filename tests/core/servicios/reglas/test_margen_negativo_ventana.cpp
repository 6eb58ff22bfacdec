/*
 * Seeds a store with sales around the edges of a three-month window and asks whether each of a
 * table of negative-margin alerts is backed by a loss. Every alert goes to the per-alert rule and
 * to one window object kept for the whole table; both must give the expected answer and agree on
 * visibility. The clock is fixed first, because an alert with neither a run nor a detection day is
 * cut at today.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/margen_negativo_ventana.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace cc = core::servicios::condiciones_comerciales;
namespace mv = core::servicios::margen_negativo_ventana;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::t;

// The window read once answers each alert as the per-alert rule does: the
// window's first and last day (with a time of day), the days just outside,
// bonuses, adjustments, another company's line, the fallback cuts.
TEST(MargenNegativoVentana, MismaRespuestaQueLaReglaPorAlerta) {
    Almacen a;
    pruebas::fijar_hoy(Fecha(2026, 11, 10));
    for (std::int64_t c = 2; c <= 9; ++c) a.cliente(c, "CLIENTE " + std::to_string(c));
    for (std::int64_t p = 2; p <= 3; ++p) a.producto(p, "PRODUCTO " + std::to_string(p));
    const auto run = a.ejecucion("2026-03-31 23:00:00");  // window 2026-01-01 .. 2026-03-31
    // Each line sells for 10 and costs 50, a clear loss, so only its client, product, date or kind
    // can decide the answer. The line's id is returned so that it can be classified afterwards.
    const auto perdida = [&](std::int64_t cliente, std::int64_t producto, const std::string& fecha,
                             const std::string& tratamiento = "VENTA") {
        return a.linea({.cliente = cliente,
                        .producto = producto,
                        .fecha = fecha,
                        .tratamiento = tratamiento,
                        .venta_neta = 10,
                        .costo_total = 50});
    };
    perdida(1, 1, "2026-01-01");
    perdida(2, 1, "2025-12-31");
    perdida(3, 3, "2026-03-31 18:00:00");
    perdida(4, 1, "2026-04-01");
    a.clasificar(perdida(5, 1, "2026-02-01"), "POSIBLE_BONIFICACION");
    perdida(7, 1, "2026-02-01", "AJUSTE");
    perdida(8, 2, "2026-11-01");  // only inside the windows ending today or at a detection day
    // The cost exceeds the sale by just 0.004, and the table expects that not to count as a loss.
    a.linea({.cliente = 9, .producto = 1, .fecha = "2026-02-01", .venta_neta = 100, .costo_total = 100.004});
    a.con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'OTRA')");
    a.con.exec(
        "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
        "producto_id_orbel, cantidad, venta_neta, costo_total) VALUES (2, " +
        std::to_string(a.carga_id) + ", '2026-02-01', 'VENTA', 6, 1, 1, 10, 50)");

    struct Caso {
        std::int64_t cliente;
        std::optional<std::int64_t> producto;
        std::optional<std::int64_t> ejecucion;
        const char* deteccion;
        bool esperado;
    };
    // Run 999 is never created, so those alerts fall back to their detection day: client 8's sale
    // of 1 November backs the one detected on 5 November but not the one of 1 July. Product 0
    // reads like no product, since client 1 has no line under it and the answer is still true.
    // Client 6's only line belongs to company 2 and still counts.
    const std::vector<Caso> casos{
        {1, {}, run, nullptr, true},
        {1, 1, run, nullptr, true},
        {1, 2, run, nullptr, false},
        {2, {}, run, nullptr, false},
        {3, 3, run, nullptr, true},
        {4, {}, run, nullptr, false},
        {5, {}, run, nullptr, false},
        {6, 1, run, nullptr, true},
        {7, {}, run, nullptr, false},
        {9, {}, run, nullptr, false},
        {8, {}, run, nullptr, false},
        {8, 2, {}, nullptr, true},
        {8, {}, 999, "2026-11-05 10:00:00", true},
        {8, {}, 999, "2026-07-01", false},
        {1, 0, 999, "2026-02-01", true},
    };
    // Shared by all the cases on purpose: they switch between several cuts, so an answer kept for
    // one window and reused for another would show up here.
    mv::MargenNegativoVentana ventana;
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const Caso& c = casos[i];
        Registro op{{"cliente_id_orbel", Valor{c.cliente}}, {"detector", t("MARGEN_NEGATIVO")}};
        // An absent value leaves the field out of the record altogether, which is a different
        // input from the product 0 of the last case.
        if (c.producto) op.poner("producto_id_orbel", Valor{*c.producto});
        if (c.ejecucion) op.poner("ejecucion_id", Valor{*c.ejecucion});
        if (c.deteccion) op.poner("fecha_deteccion", t(c.deteccion));
        SCOPED_TRACE(i);
        EXPECT_EQ(cc::margen_negativo_sustentado(a.con, op), c.esperado);
        EXPECT_EQ(ventana.sustentado(a.con, op), c.esperado);
        EXPECT_EQ(ventana.visible(a.con, op, Valor{std::int64_t{1}}),
                  cc::oportunidad_operativa_visible(a.con, op, Valor{std::int64_t{1}}));
    }
    // Other alerts are never held back by the rule.
    EXPECT_TRUE(ventana.sustentado(
        a.con, Registro{{"cliente_id_orbel", Valor{std::int64_t{2}}}, {"detector", t("MARGEN DETERIORADO")}}));
    // Lifts the fixed day, so later tests in the same process do not inherit it.
    pruebas::fijar_hoy(std::nullopt);
}

}  // namespace
