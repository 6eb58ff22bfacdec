/*
 * Checks the forecasting arithmetic on plain in-memory products. Months are text keys such as
 * 2026-10; a product holds its first month and a map from month to units and amount. From that map
 * come the history before the target month, eligibility, the smoothed forecast, the demand segment
 * and the past price, and build joins them into the company row and one row per product. None of
 * it touches a database or a clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/forecast/sales_reader.hpp"
#include "core/forecast/v3_kernel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"

namespace k = core::forecast::v3_kernel;
using core::forecast::FilaVenta;

namespace {

k::Producto producto(const std::string& primera, const std::vector<std::pair<std::string, double>>& meses) {
    k::Producto p;
    p.primera = primera;
    for (const auto& [m, u] : meses) p.serie[m] = {u, u * 10.0};
    return p;
}

// Units 1, 3, 0, 2, 2, 0, 5, 3, 0, 4, 6, 2, 0, 3, 20, 4 for 2025-06 .. 2026-09.
k::Producto producto_ejemplo() {
    const double u[] = {1, 3, 0, 2, 2, 0, 5, 3, 0, 4, 6, 2, 0, 3, 20, 4};
    k::Producto p;
    p.primera = "2025-06";
    std::string m = "2025-06";
    for (double x : u) {
        // Months with zero units are left out of the map, so history has to put the zeros back.
        if (x != 0) p.serie[m] = {x, x * 5};
        m = k::shift_month(m, 1);
    }
    return p;
}

}  // namespace

TEST(KernelMeses, AritmeticaDeClaves) {
    struct Caso {
        const char* mes;
        int delta;
        const char* esperado;
    };
    // Months 13 and 00 are accepted and carried over: 2026-13 becomes 2027-01 and 2026-00 becomes
    // 2025-12. A month without its leading zero is read and written back with two digits.
    for (const Caso& c : {Caso{"2026-01", -1, "2025-12"},
                          {"2026-12", 1, "2027-01"},
                          {"2026-10", 14, "2027-12"},
                          {"2026-03", -15, "2024-12"},
                          {"2026-7", 0, "2026-07"},
                          {"2026-13", 0, "2027-01"},
                          {"2026-00", 0, "2025-12"}})
        EXPECT_EQ(k::shift_month(c.mes, c.delta), c.esperado) << c.mes << " " << c.delta;
    EXPECT_EQ(k::months("2026-11", "2027-02"), (std::vector<std::string>{"2026-11", "2026-12", "2027-01", "2027-02"}));
    EXPECT_EQ(k::months("2026-05", "2026-05").size(), 1u);
    EXPECT_TRUE(k::months("2026-05", "2026-04").empty());
    EXPECT_EQ(k::age_months("2025-04", "2026-10"), 18);
    EXPECT_EQ(k::age_months("2026-11", "2026-10"), -1);
    for (const char* malo : {"2026-10-13", "202610", "2026-x1", ""})
        EXPECT_THROW(k::shift_month(malo, 1), core::plataforma::ErrorValor) << malo;
}

TEST(KernelMeses, CuantilYSuavizado) {
    EXPECT_EQ(k::quantile({3, 1, 2}, 0.5), 2.0);
    // Position 0.8 * 11 = 8.8 in the sorted list, so the result lies 0.8 of the way from 9 to 10.
    EXPECT_DOUBLE_EQ(k::quantile({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.8), 9.8);
    EXPECT_EQ(k::quantile({7.5}, 0.8), 7.5);
    try {
        k::quantile({}, 0.8);
        FAIL();
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "Sin historia para cuantil");
    }
    // Smoothing starts at the first value: 4 goes to 2 and then to 1. A negative series comes out
    // as 0.
    EXPECT_EQ(k::ses({4, 0, 0}, 0.5), 1.0);
    EXPECT_EQ(k::ses({0, 0, 6}, 0.5), 3.0);
    EXPECT_EQ(k::ses({-2}, 0.5), 0.0);
    EXPECT_THROW(k::ses({}, 0.5), core::plataforma::ErrorValor);
}

TEST(KernelMeses, ElegibilidadEHistoria) {
    // Six months old with three positive months is just enough. August's -3 turns into 0 in the
    // history. The next two products fail by one: a first sale five months back, and two positive
    // months in the last twelve.
    const auto p = producto("2026-04", {{"2026-04", 1}, {"2026-06", 2}, {"2026-08", -3}, {"2026-09", 4}});
    EXPECT_TRUE(k::eligible(p, "2026-10"));
    EXPECT_EQ(k::history(p, "2026-10"), (std::vector<double>{1, 0, 2, 0, 0, 4}));
    EXPECT_EQ(k::forecast_naive(p, "2026-10"), 4.0);
    EXPECT_FALSE(
        k::eligible(producto("2026-05", {{"2026-05", 9}, {"2026-06", 9}, {"2026-07", 9}, {"2026-09", 9}}), "2026-10"));
    EXPECT_FALSE(k::eligible(producto("2020-01", {{"2026-01", 1}, {"2026-05", 1}}), "2026-10"));
    const auto viejo = producto("2020-01", {{"2020-01", 5}, {"2020-02", 5}, {"2020-03", 5}});
    EXPECT_FALSE(k::eligible(viejo, "2026-10"));
    EXPECT_EQ(k::history(viejo, "2026-10"), std::vector<double>(12, 0.0));
    // Units of the target month and later never count.
    auto con_futuro = p;
    con_futuro.serie["2026-10"] = {500, 1};
    con_futuro.serie["2026-12"] = {500, 1};
    EXPECT_EQ(k::forecast_v3(con_futuro, "2026-10", 0.5), k::forecast_v3(p, "2026-10", 0.5));
}

TEST(KernelMeses, EjemploTrabajadoAlDigito) {
    const auto p = producto_ejemplo();
    const auto h = k::history(p, "2026-10");
    EXPECT_EQ(h, (std::vector<double>{2, 0, 5, 3, 0, 4, 6, 2, 0, 3, 20, 4}));
    // The comparison is exact to the last digit: 0.8 * 11 - 8 is a little above 0.8 in floating
    // point, so rewriting the interpolation can change the result.
    EXPECT_EQ(k::quantile(h, 0.8), 4.800000000000001);
    EXPECT_EQ(k::ses(h, 0.5), 7.57421875);
    std::vector<double> capado;
    for (double v : h) capado.push_back(std::min(v, 4.800000000000001));
    EXPECT_EQ(k::ses(capado, 0.5), 3.7552734375);
    // Mean of the two smoothings above, raw and capped: (7.57421875 + 3.7552734375) / 2. The cap
    // at the 0.8 quantile takes the August peak from 20 down to 4.8.
    EXPECT_EQ(k::forecast_v3(p, "2026-10", 0.5), 5.66474609375);
    EXPECT_EQ(k::forecast_naive(p, "2026-10"), 4.0);

    k::MapaProductos mapa;
    mapa[7] = p;
    const auto sel = k::select_alpha(mapa, "2026-10");
    EXPECT_EQ(sel.alpha, 0.2);
    // Total error per constant in the order of ALPHAS, given to three decimals, hence the
    // tolerance. The first is the smallest, so 0.2 wins.
    const double totales[] = {19.106, 20.753, 22.663, 24.607, 26.417};
    for (std::size_t a = 0; a < 5; ++a) EXPECT_NEAR(sel.errors[a], totales[a], 5e-4) << k::ALPHAS[a];

    const auto vacio = k::select_alpha(k::MapaProductos{}, "2026-10");
    EXPECT_EQ(vacio.alpha, 0.2);
    for (double e : vacio.errors) EXPECT_EQ(e, 0.0);
}

TEST(KernelConstruccion, SegmentosYEscalaMase) {
    auto doce = [](int positivos, double valor) {
        std::vector<std::pair<std::string, double>> m;
        std::string mes = "2025-10";
        for (int i = 0; i < 12; ++i, mes = k::shift_month(mes, 1)) m.push_back({mes, i < positivos ? valor : 0.0});
        return producto("2025-10", m);
    };
    EXPECT_EQ(k::segment(doce(9, 5), "2026-10"), "INTERMITENTE");  // ADI 12/9
    EXPECT_EQ(k::segment(doce(10, 5), "2026-10"), "REGULAR");      // ADI 1.2, CV² 0
    // Ten positive months whose CV² is exactly 0.49 (mean 10, sample sd 7).
    {
        // Five deviations of each sign: s² is 44.1 and 10 * 44.1 / 9 = 49, so the sample sd is 7
        // and CV² is (7 / 10)² = 0.49. That limit itself already counts as volatile, while ADI
        // stays at 12 / 10 = 1.2, which is not intermittent.
        const double s = 7.0 * std::sqrt(9.0 / 10.0);  // deviations ±s give sample sd 7
        std::vector<std::pair<std::string, double>> m;
        std::string mes = "2025-10";
        for (int i = 0; i < 12; ++i, mes = k::shift_month(mes, 1))
            m.push_back({mes, i < 10 ? (i % 2 ? 10 + s : 10 - s) : 0.0});
        EXPECT_EQ(k::segment(producto("2025-10", m), "2026-10"), "VOLATIL");
    }
    // Seven months of history, five positive: ADI 1.4.
    EXPECT_EQ(k::segment(
                  producto("2026-03", {{"2026-03", 1}, {"2026-04", 1}, {"2026-05", 1}, {"2026-06", 1}, {"2026-07", 1}}),
                  "2026-10"),
              "INTERMITENTE");
    // Mean absolute change from month to month: |10 - 4| = 6 and |7 - 10| = 3 give 4.5. A flat
    // series would give 0, which cannot divide an error, so there is no scale.
    EXPECT_EQ(k::mase_scale(producto("2026-07", {{"2026-07", 4}, {"2026-08", 10}, {"2026-09", 7}}), "2026-10"), 4.5);
    EXPECT_FALSE(k::mase_scale(doce(12, 3), "2026-10").has_value());
}

TEST(KernelConstruccion, PrecioPasado) {
    k::Producto p;
    p.primera = "2025-01";
    p.serie["2026-01"] = {10, 250.0};  // month 9 before 2026-10
    p.serie["2026-05"] = {3, 0.0};     // no amount: does not qualify
    EXPECT_EQ(k::past_price(p, "2026-10"), 25.0);
    p.serie["2026-08"] = {2, 30.0};
    p.serie["2026-09"] = {3, 60.0};
    // Once the nearer months have an amount, January drops out: (30 + 60) / (2 + 3) = 18, where
    // including it would give 340 / 15.
    EXPECT_EQ(k::past_price(p, "2026-10"), 18.0);
    k::Producto sin;
    sin.primera = "2025-01";
    sin.serie["2026-09"] = {3, 0.0};
    EXPECT_FALSE(k::past_price(sin, "2026-10").has_value());
}

TEST(KernelConstruccion, FilasAProductosYPayloads) {
    auto fila = [](std::int64_t pid, const char* fecha, double cant, double neta, const char* sku = "",
                   const char* nombre = "") {
        FilaVenta f;
        f.producto_id = pid;
        f.fecha = fecha;
        f.cantidad = cant;
        f.venta_neta = neta;
        f.sku = sku;
        f.producto = nombre;
        return f;
    };
    std::vector<FilaVenta> filas = {fila(10, "2026-02-03", 2, 20, "", "Diez"),
                                    fila(10, "2026-03-03", 2, 20, "COD10", "Otro"),
                                    fila(10, "2026-05-03", 2, 20),
                                    fila(10, "2026-09-01", 5, 50),
                                    fila(9, "2026-06-01", 1, 0),
                                    fila(11, "2026-09-30", 2.5, 0)};
    const auto mapa = k::products_from_rows(filas);
    ASSERT_EQ(mapa.size(), 3u);
    EXPECT_EQ(mapa.begin()->first, 10);  // first appearance order
    // A product's first row fixes its labels; the later COD10 and Otro do not replace them.
    EXPECT_EQ(mapa.buscar(10)->sku, "ID-10");
    EXPECT_EQ(mapa.buscar(10)->producto, "Diez");
    EXPECT_EQ(mapa.buscar(9)->producto, "Producto 9");

    const auto b = k::build(mapa, "2026-10");
    ASSERT_EQ(b.productos.size(), 3u);
    // Output is ordered by numeric id, not by appearance; as text, 10 would come before 9.
    EXPECT_EQ(b.productos[0]["entidad"], "9");
    EXPECT_EQ(b.productos[1]["entidad"], "10");
    const auto& diez = b.productos[1];
    EXPECT_EQ(diez["razon"], "HISTORIAL_VALIDO");
    EXPECT_TRUE(diez["unidades"].is_number_float());
    EXPECT_EQ(diez["importe"].get<double>(), diez["unidades"].get<double>() * 10.0);
    EXPECT_TRUE(diez["edad"].is_number_integer());
    const auto& nueve = b.productos[0];
    EXPECT_EQ(nueve["razon"], "HISTORIAL_INSUFICIENTE");
    EXPECT_EQ(nueve["segmento"], "SIN_VALIDACION");
    EXPECT_TRUE(nueve["unidades"].is_null() && nueve["importe"].is_null() && nueve["alpha"].is_null() &&
                nueve["mase_scale"].is_null() && nueve["precio"].is_null());
    EXPECT_EQ(nueve["edad"], 4);
    // The company total is last month's units for all products, eligible or not: 5 from product
    // 10, 2.5 from product 11 and none from product 9.
    EXPECT_EQ(b.empresa["unidades"], 7.5);
    EXPECT_EQ(b.empresa["baseline"], 7.5);
    std::size_t elegido = 0;
    const auto sel = k::select_alpha(mapa, "2026-10");
    while (k::ALPHAS[elegido] != sel.alpha) ++elegido;
    EXPECT_EQ(b.error_calibracion, sel.errors[elegido]);
    // Nobody eligible at the three origins: the first constant and no error.
    k::MapaProductos jovenes;
    jovenes[9] = *mapa.buscar(9);
    jovenes[11] = *mapa.buscar(11);
    const auto bj = k::build(jovenes, "2026-10");
    EXPECT_EQ(bj.alpha, 0.2);
    EXPECT_EQ(bj.error_calibracion, 0.0);
    EXPECT_EQ(
        core::plataforma::json_canonico(b.productos[2]),
        R"({"alpha":null,"baseline":2.5,"edad":1,"entidad":"11","importe":null,"mase_scale":null,"precio":null,)"
        R"("primera":"2026-09","producto":"Producto 11","razon":"HISTORIAL_INSUFICIENTE","segmento":"SIN_VALIDACION",)"
        R"("sku":"ID-11","tipo":"SKU","unidades":null})");

    // Without products the constant itself is null, unlike the case above where products exist but
    // none is eligible.
    const auto vacio = k::build(k::MapaProductos{}, "2026-10").to_json();
    EXPECT_EQ(core::plataforma::json_canonico(vacio), R"({"alpha":null,"empresa":null,"productos":[]})");
}
