/*
 * Small hand-made sales lists go through the helpers below into snapshots, with no database
 * involved, and the expected figures can be worked out by hand. One test checks the purchase
 * cycles found per client and product, the other the month-by-month replay of past forecasts
 * against real sales. Both also cover empty history and rejected input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/forecast/client_evidence.hpp"
#include "core/forecast/historical_backtest.hpp"
#include "core/forecast/v3_kernel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"

namespace ce = core::forecast::client_evidence;
namespace hb = core::forecast::historical_backtest;
using core::forecast::FilaVenta;
using core::forecast::SalesSnapshot;

namespace {

// Net sale is ten times the quantity and the names come from the ids, so a test states only what
// it varies.
FilaVenta fila(const std::string& fecha, std::int64_t producto, std::int64_t cliente, double cantidad) {
    FilaVenta f;
    f.fecha = fecha;
    f.producto_id = producto;
    f.cliente_id = cliente;
    f.cantidad = cantidad;
    f.venta_neta = cantidad * 10;
    f.cliente = "Cliente " + std::to_string(cliente);
    f.producto = "Producto " + std::to_string(producto);
    return f;
}

// The default cut matches the 2025-12 close of the historical test. The cycle test keeps it too
// although its sales are from 2026: there the target month decides which sales count.
SalesSnapshot instantanea(std::vector<FilaVenta> filas, const std::string& cutoff = "2025-12-31") {
    SalesSnapshot s;
    s.empresa_id = 1;
    s.cutoff = cutoff;
    s.rows = std::move(filas);
    return s;
}

}  // namespace

TEST(EvidenciaCliente, CiclosMedianasYOrden) {
    auto s = instantanea({
        fila("2026-08-01", 5, 1, 2), fila("2026-08-11", 5, 1, 1), fila("2026-08-11", 5, 1, 1),  // one day, 2 units
        fila("2026-08-31", 5, 1, 5),                                                            // gaps 10, 20
        fila("2026-06-01", 2, 9, 1), fila("2026-06-11", 2, 9, 1), fila("2026-07-21", 2, 9, 1),
        fila("2026-08-10", 2, 9, 1),                               // gaps 10, 40, 20
        fila("2026-09-02", 2, 9, 100),                             // target month: ignored
        fila("2026-07-01", 7, 3, 1), fila("2026-07-02", 7, 3, 1),  // two days only
    });
    // Days are counted up to 1 September, the first day of the target month. The pair 7/3 gives no
    // signal, as two purchase days leave a single gap.
    const auto r = ce::get_signals(s, "2026-09");
    ASSERT_EQ(r.size(), 2u);
    // Product 2 was added later and belongs to the higher client id, so neither input order nor
    // client order would put it first.
    EXPECT_EQ(r[0]["producto_id"], 2);  // product 2 before product 5
    // The median of gaps 10, 40 and 20 is 20. From 10 August to 1 September is 22 days, 2 over the
    // cycle, hence CICLO_SUPERADO.
    EXPECT_EQ(r[0]["ciclo_dias"], 20);
    // Comparing with 20 would also accept 20.0, but the two are written differently in canonical
    // JSON, so the kind is checked apart.
    EXPECT_TRUE(r[0]["ciclo_dias"].is_number_integer());
    EXPECT_EQ(r[0]["dias_al_corte"], 22);
    EXPECT_EQ(r[0]["dias_vs_ciclo"], 2);
    EXPECT_EQ(r[0]["situacion"], "CICLO_SUPERADO");
    const auto& b = r[1];
    // Gaps 10 and 20 have median 15.0, a decimal because two values are averaged. Only 1 day has
    // passed, so 1 - 15 = -14 and the pair is EN_CICLO. The two lines of 11 August add up to one
    // purchase of 2, giving daily quantities 2, 2, 5 with median 2.
    EXPECT_EQ(
        core::plataforma::json_canonico(b),
        R"({"cantidad_habitual":2.0,"ciclo_dias":15.0,"cliente":"Cliente 1","cliente_id":1,"dias_al_corte":1,)"
        R"("dias_vs_ciclo":-14.0,"n_compras":3,"nota":"Patron historico; no garantiza ni predice una compra confirmada.",)"
        R"("producto":"Producto 5","producto_id":5,"situacion":"EN_CICLO","ultima_compra":"2026-08-31"})");
    EXPECT_TRUE(ce::get_signals(instantanea({}), "2026-09").empty());
    // The month is checked even when there are no sales. It must be a real month with two digits:
    // 2026-9 is refused.
    for (const char* malo : {"2026-13", "2026-9", ""})
        EXPECT_THROW(ce::get_signals(instantanea({}), malo), core::plataforma::ErrorValor) << malo;
}

TEST(HistoricoRetrospectivo, DisponibilidadYMetricas) {
    // Product 1 sells every month from 2024-12; product 2 only from 2025-06.
    std::vector<FilaVenta> filas;
    std::string mes = "2024-12";
    for (int i = 0; i < 13; ++i, mes = core::forecast::v3_kernel::shift_month(mes, 1)) {
        // Plain text comparison works for months because the year-month form with zero padding
        // sorts by date.
        if (mes != "2025-03") filas.push_back(fila(mes + "-10", 1, 1, 3 + i % 4));  // March has no sale at all
        if (mes >= "2025-06") filas.push_back(fila(mes + "-12", 2, 1, 1));
    }
    const auto r = hb::calcular(instantanea(filas), "2025-12");
    ASSERT_EQ(r["disponible"], true) << r.dump();
    // Twelve months ending in December 2025 start in January; the December 2024 sale serves only
    // as earlier history.
    EXPECT_EQ(r["periodo_inicio"], "2025-01");
    EXPECT_EQ(r["meses_evaluados"], 12);
    // For the company as a whole, forecast and baseline are expected to score the same.
    EXPECT_EQ(r["empresa"]["wape"], r["empresa"]["wape_base"]);
    EXPECT_EQ(r["empresa"]["error_abs"], r["empresa"]["error_base_abs"]);
    // Index 2 is March because the list starts in January. With real sales of 0 the error ratio
    // has no divisor, so it is null and not zero.
    const auto& marzo = r["meses"][2];
    EXPECT_EQ(marzo["mes"], "2025-03");
    EXPECT_EQ(marzo["empresa_real"], 0.0);
    EXPECT_TRUE(marzo["empresa_wape"].is_null());
    const auto& enero = r["meses"][0];
    EXPECT_EQ(enero["sku_modelables"], 0);  // nobody is six months old yet
    EXPECT_TRUE(enero["sku_wape"].is_null());
    EXPECT_EQ(enero["alpha"], 0.2);
    // The total must equal the sum of the monthly counts, whatever each month contributes.
    std::int64_t pares = 0;
    for (const auto& m : r["meses"]) pares += m["sku_modelables"].get<std::int64_t>();
    EXPECT_EQ(r["pares_sku_mes"], pares);
    EXPECT_LE(r["sku_distintos"].get<std::int64_t>(), r["sku_con_ventas"].get<std::int64_t>());
    // The third argument shortens the window: one month ending in December starts in December.
    EXPECT_EQ(hb::calcular(instantanea(filas), "2025-12", 1)["periodo_inicio"], "2025-12");

    struct Caso {
        std::vector<FilaVenta> filas;
        const char* motivo;
    };
    // The second case has its first sale in January 2025, so the first of the twelve months would
    // have nothing before it. The history above began one month earlier and was enough.
    for (const auto& c : {Caso{{}, "Todavia no hay ventas para realizar una prueba historica."},
                          Caso{{fila("2025-01-05", 1, 1, 1), fila("2025-12-05", 1, 1, 1)},
                               "Aun no existe un historial suficiente para comparar doce meses completos."}}) {
        const auto nd = hb::calcular(instantanea(c.filas), "2025-12");
        // An unavailable result carries just the flag and the reason, with no empty figures.
        EXPECT_EQ(nd.size(), 2u);
        EXPECT_EQ(nd["disponible"], false);
        EXPECT_EQ(nd["motivo"], c.motivo);
    }
    // One day past the close is enough to reject the whole history; the late sale is not silently
    // dropped.
    filas.push_back(fila("2026-01-01", 1, 1, 1));
    try {
        hb::calcular(instantanea(filas), "2025-12");
        FAIL();
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "El historico contiene ventas posteriores al cierre seleccionado.");
    }
}
