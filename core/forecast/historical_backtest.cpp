/*
 * Replays a window of months ending at end_month and measures how a forecast for each would have
 * compared with the units sold. Rows are first checked and grouped into per-product monthly series
 * by the kernel, and the company's series is summed from those. For each month the kernel supplies
 * a smoothing value, eligibility and estimates for the products, while the company estimate is
 * simply the previous month's units. Errors gather in two accumulators, SKU and company, which
 * become the summary at the end.
 */
#include "core/forecast/historical_backtest.hpp"

#include <cmath>
#include <map>
#include <set>

#include "core/forecast/v3_kernel.hpp"
#include "core/plataforma/errores.hpp"

namespace core::forecast::historical_backtest {

using Json = nlohmann::ordered_json;
namespace k = v3_kernel;

namespace {

const char* const ADVERTENCIA =
    "Simulacion retrospectiva con datos de ventas conocidos hoy y ordenados por fecha del movimiento. "
    "No son predicciones emitidas en esos meses ni prueban la precision futura. "
    "Esta evaluacion fue explorada al desarrollar V3.";

// Holds sums rather than percentages so that months can be merged without averaging rates: errors
// 10 and 10 on actuals 100 and 20 give 20/120, about 16.7 percent, not the mean of 10 and 50.
struct Acumulador {
    double error = 0, error_base = 0, error_firmado = 0, real = 0;
    std::int64_t n = 0;
    void sumar(const Acumulador& o) {
        error += o.error;
        error_base += o.error_base;
        error_firmado += o.error_firmado;
        real += o.real;
        n += o.n;
    }
};

// Null instead of a number when there were no actual units to divide by.
Json _pct(double numerador, double denominador) {
    if (denominador == 0) return nullptr;
    return (100.0 * numerador) / denominador;
}

// Turns any accumulator into a record; calcular uses it for the totals of the whole window, while
// the per-month rows are built by hand.
Json _month_result(const Acumulador& a) {
    Json r = Json::object();
    r["wape"] = _pct(a.error, a.real);
    r["wape_base"] = _pct(a.error_base, a.real);
    r["sesgo"] = _pct(a.error_firmado, a.real);
    r["error_abs"] = a.error;
    r["error_base_abs"] = a.error_base;
    r["unidades_reales"] = a.real;
    r["n"] = a.n;
    return r;
}

Json no_disponible(const char* motivo) {
    Json r = Json::object();
    r["disponible"] = false;
    r["motivo"] = motivo;
    return r;
}

}  // namespace

// Too little history is an ordinary outcome, returned as a record with a reason, while sales after
// end_month are a caller error and throw. Empty input is answered first because rows.front() needs
// a row.
Json calcular(const SalesSnapshot& snapshot, const std::string& end_month, int total_months) {
    const auto& rows = snapshot.rows;
    if (rows.empty()) return no_disponible("Todavia no hay ventas para realizar una prueba historica.");
    // The earliest month is found by scanning, so the rows need not arrive sorted. "YYYY-MM" texts
    // compare in calendar order.
    std::string first = rows.front().fecha.substr(0, 7);
    for (const auto& f : rows) {
        const std::string m = f.fecha.substr(0, 7);
        if (m > end_month)
            throw plataforma::ErrorValor("El historico contiene ventas posteriores al cierre seleccionado.");
        if (m < first) first = m;
    }
    // Both ends are included, hence the minus one: twelve months ending at 2024-12 start at
    // 2024-01.
    const std::string start = k::shift_month(end_month, -(total_months - 1));
    // At least one month of sales must precede the window, since its first month is already
    // estimated from the month before it.
    if (k::age_months(first, start) < 1)
        return no_disponible("Aun no existe un historial suficiente para comparar doce meses completos.");

    const auto products = k::products_from_rows(rows);
    std::map<std::string, double> empresa;
    for (const auto& [id, p] : products)
        for (const auto& [mes, par] : p.serie) empresa[mes] += par.first;
    // A month without sales has no entry in the map and reads as 0 units.
    auto unidades_empresa = [&](const std::string& mes) {
        const auto it = empresa.find(mes);
        return it == empresa.end() ? 0.0 : it->second;
    };

    Acumulador sku, total;
    Json meses = Json::array();
    std::set<std::int64_t> distintos;
    for (const auto& month : k::months(start, end_month)) {
        // One alpha is chosen per month from the whole set of products and shared by all of them
        // in that month.
        const double alpha = k::select_alpha(products, month).alpha;
        Acumulador mes;
        for (const auto& [id, p] : products) {
            // Ineligible products stay out of the SKU sums, yet their units still count in the
            // company's actuals; the coverage percentage below measures that gap.
            if (!k::eligible(p, month)) continue;
            const auto it = p.serie.find(month);
            const double actual = it == p.serie.end() ? 0.0 : it->second.first;
            const double estimate = k::forecast_v3(p, month, alpha);
            const double base = k::forecast_naive(p, month);
            mes.error += std::fabs(estimate - actual);
            mes.error_base += std::fabs(base - actual);
            mes.error_firmado += estimate - actual;
            mes.real += actual;
            mes.n += 1;
            // A product eligible in all twelve months adds 12 to the SKU and month pairs but only
            // 1 here.
            distintos.insert(id);
        }
        sku.sumar(mes);
        const double actual_company = unidades_empresa(month);
        // At company level the estimate is itself the previous month's units, so error and
        // error_base grow by the same amount and wape equals wape_base. With 100 units last month
        // and 80 now, both add 20 and the signed error adds +20.
        const double forecast_company = unidades_empresa(k::shift_month(month, -1));
        total.error += std::fabs(forecast_company - actual_company);
        total.error_base += std::fabs(forecast_company - actual_company);
        total.error_firmado += forecast_company - actual_company;
        total.real += actual_company;
        total.n += 1;
        Json fila = Json::object();
        fila["mes"] = month;
        fila["empresa_real"] = actual_company;
        fila["empresa_estimado"] = forecast_company;
        fila["empresa_wape"] = _pct(std::fabs(forecast_company - actual_company), actual_company);
        fila["sku_modelables"] = mes.n;
        fila["sku_wape"] = _pct(mes.error, mes.real);
        fila["sku_base_wape"] = _pct(mes.error_base, mes.real);
        fila["sku_unidades_reales"] = mes.real;
        fila["alpha"] = alpha;
        meses.push_back(std::move(fila));
    }

    Json r = Json::object();
    r["disponible"] = true;
    r["tipo"] = "SIMULACION_HISTORICA_EXPLORATORIA";
    r["fecha_corte"] = snapshot.cutoff;
    r["periodo_inicio"] = start;
    r["periodo_fin"] = end_month;
    r["meses_evaluados"] = static_cast<std::int64_t>(meses.size());
    r["pares_sku_mes"] = sku.n;
    r["sku_distintos"] = static_cast<std::int64_t>(distintos.size());
    r["sku_con_ventas"] = static_cast<std::int64_t>(products.size());
    // Units of eligible products over all units in the window: 900 of 1000 give 90.
    r["cobertura_volumen_pct"] = _pct(sku.real, total.real);
    r["empresa"] = _month_result(total);
    r["sku"] = _month_result(sku);
    r["meses"] = std::move(meses);
    r["advertencia"] = ADVERTENCIA;
    return r;
}

}  // namespace core::forecast::historical_backtest
