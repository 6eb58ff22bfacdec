/*
 * Forecasts a month's units per product by averaging two exponential smoothings of up to twelve
 * past months, one on the real figures and one with the peaks capped. products_from_rows turns
 * sales lines into monthly series; build has select_alpha choose one smoothing constant for all
 * products, then writes a record per product and one for the company. Months travel as "YYYY-MM"
 * text and are compared as text, so the zero padding matters. For a given target, units and prices
 * are read only up to the month before it.
 */
#include "core/forecast/v3_kernel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/forecast/sales_reader.hpp"
#include "core/plataforma/errores.hpp"

namespace core::forecast::v3_kernel {

using plataforma::ErrorValor;

namespace {

// Window in months shared by the forecast, the eligibility test and the segment.
constexpr int ANCHO = 12;
constexpr int EDAD_MINIMA = 6;
constexpr int MESES_POSITIVOS = 3;
constexpr double PERCENTIL_TOPE = 0.8;
constexpr double TOLERANCIA = 1e-9;

// Reads a whole number, allowing blanks around it and a leading plus, which std::from_chars itself
// refuses. Empty text, trailing characters and overflow all raise ErrorValor quoting the full
// month key.
std::int64_t entero_decimal(std::string_view s, const std::string& clave) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t f = s.size();
    while (f > i && (s[f - 1] == ' ' || s[f - 1] == '\t')) --f;
    s = s.substr(i, f - i);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) throw ErrorValor("Mes no valido: " + clave);
    return v;
}

// Requires exactly one hyphen, so negative years are refused. The month's range is not checked:
// "2024-13" reads as {2024, 13}, and callers that need 1 to 12 must test it themselves, as
// month_end does.
std::pair<std::int64_t, std::int64_t> leer_mes(const std::string& clave) {
    const auto guion = clave.find('-');
    if (guion == std::string::npos || clave.find('-', guion + 1) != std::string::npos)
        throw ErrorValor("Mes no valido: " + clave);
    return {entero_decimal(std::string_view(clave).substr(0, guion), clave),
            entero_decimal(std::string_view(clave).substr(guion + 1), clave)};
}

// C++ division truncates towards zero; this rounds down, so -1 over 12 gives -1 rather than 0 and
// the remainder in shift_month stays between 0 and 11.
std::int64_t division_piso(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A month without an entry counts as zero units, so gaps in the series are read as months without
// demand.
double unidades(const Producto& p, const std::string& mes) {
    const auto it = p.serie.find(mes);
    return it == p.serie.end() ? 0.0 : it->second.first;
}

// The cap is the 80th percentile of the same values. With 10, 10, 10, 10, 60 it is 20; at alpha
// 0.5 the plain smoothing ends at 35 and the capped one at 15, so the result is 25. A recent peak
// still counts, but for less.
double blend(const std::vector<double>& values, double alpha) {
    const double cap = quantile(values, PERCENTIL_TOPE);
    std::vector<double> capped(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) capped[i] = std::min(values[i], cap);
    return 0.5 * ses(values, alpha) + 0.5 * ses(capped, alpha);
}

Json nulo_o(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::string shift_month(const std::string& month, std::int64_t delta) {
    const auto [y, m] = leer_mes(month);
    // Counts months from year 0 with January as 0: "2024-01" moved by -1 gives 24287, which is
    // year 2023 with remainder 11, hence "2023-12".
    const std::int64_t idx = y * 12 + m - 1 + delta;
    const std::int64_t anio = division_piso(idx, 12);
    const std::int64_t resto = idx - anio * 12;
    return fmt::format("{:04d}-{:02d}", anio, resto + 1);
}

// Both ends are included; a start after the end gives an empty list.
std::vector<std::string> months(const std::string& start, const std::string& end) {
    std::vector<std::string> out;
    for (std::string x = start; x <= end; x = shift_month(x, 1)) out.push_back(x);
    return out;
}

std::int64_t age_months(const std::string& first, const std::string& target) {
    const auto [y0, m0] = leer_mes(first);
    const auto [y1, m1] = leer_mes(target);
    // Calendar months, days ignored: from "2023-11" to "2024-02" is 12 + 2 - 11 = 3. A target
    // before the first month gives a negative age.
    return (y1 - y0) * 12 + m1 - m0;
}

// Interpolates between the two nearest ordered values and expects p between 0 and 1. The vector is
// taken by value because it is sorted here, while callers need theirs in month order.
double quantile(std::vector<double> values, double p) {
    if (values.empty()) throw ErrorValor("Sin historia para cuantil");
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double pos = static_cast<double>(n - 1) * p;
    const auto low = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(low);
    // Keeps the upper index inside the vector when the position is the last element, as with a
    // single value.
    const std::size_t high = std::min(low + 1, n - 1);
    return values[low] * (1 - frac) + values[high] * frac;
}

// ---- MapaProductos -----------------------------------------------------------------

Producto& MapaProductos::obtener_o_crear(std::int64_t id, bool& creado) {
    const auto it = indice_.find(id);
    creado = it == indice_.end();
    if (!creado) return items_[it->second].second;
    // The position is recorded before the append, so it is the index the new item is about to
    // take. Storing positions keeps the index valid as items_ grows.
    indice_.emplace(id, items_.size());
    items_.emplace_back(id, Producto{});
    return items_.back().second;
}

// Returns null for an unknown id and, unlike operator[], adds nothing.
const Producto* MapaProductos::buscar(std::int64_t id) const {
    const auto it = indice_.find(id);
    return it == indice_.end() ? nullptr : &items_[it->second].second;
}

Producto& MapaProductos::operator[](std::int64_t id) {
    bool creado = false;
    return obtener_o_crear(id, creado);
}

// ---- kernel ----------------------------------------------------------------------------

bool eligible(const Producto& product, const std::string& target) {
    // Both limits are inclusive. With a first sale in 2024-01, target 2024-07 has age 6 and
    // passes, while 2024-06 does not; three months with positive units among the previous twelve
    // are needed as well.
    if (age_months(product.primera, target) < EDAD_MINIMA) return false;
    int positivos = 0;
    for (int k = 1; k <= ANCHO; ++k)
        if (unidades(product, shift_month(target, -k)) > 0) ++positivos;
    return positivos >= MESES_POSITIVOS;
}

std::vector<double> history(const Producto& product, const std::string& target, int width) {
    const std::string desde = shift_month(target, -width);
    // Starts at the first sale if that is later than the window, so months before the product
    // existed are not counted as zeros: first sale 2024-03, target 2024-07 and width 12 give four
    // values. A product first sold in the target month or later gives none.
    const std::string& start = std::max(product.primera, desde);
    const std::string end = shift_month(target, -1);
    std::vector<double> out;
    // A month whose net units are negative is taken as zero.
    for (const auto& mes : months(start, end)) out.push_back(std::max(0.0, unidades(product, mes)));
    return out;
}

double ses(const std::vector<double>& values, double alpha) {
    if (values.empty()) throw ErrorValor("Sin valores para suavizar");
    // Starts from the oldest value and moves towards each later one by the fraction alpha, so the
    // values must be in month order and a larger alpha follows recent months more closely.
    double level = values.front();
    for (std::size_t i = 1; i < values.size(); ++i) level = alpha * values[i] + (1 - alpha) * level;
    return std::max(0.0, level);
}

// Throws through quantile when the history is empty. build calls it only for eligible products,
// whose age guarantees at least six values.
double forecast_v3(const Producto& product, const std::string& target, double alpha) {
    return blend(history(product, target, ANCHO), alpha);
}

double forecast_naive(const Producto& product, const std::string& target) {
    return std::max(0.0, unidades(product, shift_month(target, -1)));
}

// Replays the last three months before the target, forecasting each from its own past and adding
// up the absolute errors over all products. Errors are in units, so products that sell more weigh
// more in the choice.
SeleccionAlpha select_alpha(const MapaProductos& products, const std::string& target) {
    SeleccionAlpha r;
    const auto origenes = months(shift_month(target, -3), shift_month(target, -1));
    for (const auto& [id, p] : products) {
        for (const auto& origin : origenes) {
            if (!eligible(p, origin)) continue;
            const double actual = std::max(0.0, unidades(p, origin));
            // The history of an origin is the same for every constant: read it once.
            const auto valores = history(p, origin, ANCHO);
            for (std::size_t a = 0; a < ALPHAS.size(); ++a)
                r.errors[a] += std::fabs(blend(valores, ALPHAS[a]) - actual);
        }
    }
    std::size_t mejor = 0;
    // The strict comparison keeps the earlier constant of ALPHAS on a tie, so the choice is
    // repeatable.
    for (std::size_t a = 1; a < ALPHAS.size(); ++a)
        if (r.errors[a] < r.errors[mejor]) mejor = a;
    r.alpha = ALPHAS[mejor];
    return r;
}

// ---- build -----------------------------------------------------------------------------

MapaProductos products_from_rows(const std::vector<FilaVenta>& rows) {
    MapaProductos mapa;
    for (const auto& fila : rows) {
        const std::int64_t pid = fila.producto_id;
        std::string m = fila.fecha.substr(0, 7);
        bool creado = false;
        Producto& p = mapa.obtener_o_crear(pid, creado);
        // SKU and name come from the first line seen, which in a snapshot is the oldest; later
        // spellings do not replace them.
        if (creado) {
            p.primera = m;
            p.sku = fila.sku.empty() ? "ID-" + std::to_string(pid) : fila.sku;
            p.producto = fila.producto.empty() ? "Producto " + std::to_string(pid) : fila.producto;
        }
        // Keeps the earliest month even if the lines do not come in date order.
        if (m < p.primera) p.primera = m;
        // A new month starts at zero units and zero amount; `first` adds up units and `second` the
        // net amount.
        auto& par = p.serie[m];
        par.first = par.first + fila.cantidad;
        par.second = par.second + fila.venta_neta;
    }
    return mapa;
}

std::optional<double> past_price(const Producto& product, const std::string& target) {
    // Tries the last 6 months and widens to 12 only if those have no usable sale. The price is
    // weighted by units: 10 units for 100 and 30 for 240 give 340 / 40 = 8.5. Months without both
    // units and amount above zero are skipped.
    for (int width : {6, 12}) {
        double units = 0.0, amount = 0.0;
        for (int i = 1; i <= width; ++i) {
            const auto it = product.serie.find(shift_month(target, -i));
            if (it == product.serie.end()) continue;
            const auto [x, y] = it->second;
            if (x > 0 && y > 0) {
                units += x;
                amount += y;
            }
        }
        if (units > 0) return amount / units;
    }
    return std::nullopt;
}

std::string segment(const Producto& product, const std::string& target) {
    const auto vals = history(product, target, ANCHO);
    std::vector<double> positive;
    for (double v : vals)
        if (v > 0) positive.push_back(v);
    const double inf = std::numeric_limits<double>::infinity();
    // Months of history per month with sales: 12 months with 9 of them positive give 1.33, with 10
    // they give 1.2. No positive month gives infinity, which ends as INTERMITENTE.
    const double adi = positive.empty() ? inf : static_cast<double>(vals.size()) / static_cast<double>(positive.size());
    double cv2 = inf;
    if (positive.size() >= 2) {
        double suma = 0.0;
        for (double v : positive) suma += v;
        const double mean = suma / static_cast<double>(positive.size());
        if (mean > 0) {
            double cuadrados = 0.0;
            for (double v : positive) cuadrados += (v - mean) * (v - mean);
            // The sample deviation divides by n - 1, hence the requirement of two positive months;
            // with fewer, cv2 stays infinite.
            const double s = std::sqrt(cuadrados / static_cast<double>(positive.size() - 1));
            cv2 = (s / mean) * (s / mean);
        }
    }
    // Tested before the variation, so a product that is both intermittent and volatile is
    // INTERMITENTE. The tolerance lets a ratio that rounding left just under the limit still reach
    // it.
    if (adi >= 1.32 - TOLERANCIA) return "INTERMITENTE";
    if (cv2 >= 0.49 - TOLERANCIA) return "VOLATIL";
    return "REGULAR";
}

std::optional<double> mase_scale(const Producto& product, const std::string& target) {
    const auto vals = history(product, target, 36);
    double scale = 0.0;
    if (vals.size() >= 2) {
        double suma = 0.0;
        // Mean absolute change from one month to the next, over up to 36 months: 10, 14, 8 give (4
        // + 6) / 2 = 5. A flat or single-month history yields no scale, so callers never receive
        // zero.
        for (std::size_t i = 1; i < vals.size(); ++i) suma += std::fabs(vals[i] - vals[i - 1]);
        scale = suma / static_cast<double>(vals.size() - 1);
    }
    if (scale > 0) return scale;
    return std::nullopt;
}

ConstruccionPronostico build(const MapaProductos& products, const std::string& target) {
    ConstruccionPronostico r;
    r.empresa = nullptr;
    // Without products the company record stays null and no constant is chosen.
    if (products.empty()) return r;
    const auto seleccion = select_alpha(products, target);
    const double alpha = seleccion.alpha;
    std::vector<std::int64_t> ids;
    ids.reserve(products.size());
    for (const auto& [id, p] : products) ids.push_back(id);
    // Sorting by id makes the records' order independent of the order in which the sales
    // introduced the products.
    std::sort(ids.begin(), ids.end());
    r.productos.reserve(ids.size());
    for (std::int64_t id : ids) {
        const Producto& p = *products.buscar(id);
        const bool ok = eligible(p, target);
        const auto price = past_price(p, target);
        std::optional<double> pred;
        // A product that is not eligible still gets a record, with its baseline, price and age,
        // but null units, amount and alpha.
        if (ok) pred = forecast_v3(p, target, alpha);
        Json fila = Json::object();
        fila["tipo"] = "SKU";
        fila["entidad"] = std::to_string(id);
        fila["sku"] = p.sku;
        fila["producto"] = p.producto;
        fila["unidades"] = nulo_o(pred);
        fila["baseline"] = forecast_naive(p, target);
        fila["precio"] = nulo_o(price);
        fila["importe"] = pred && price ? Json(*pred * *price) : Json(nullptr);
        fila["alpha"] = ok ? Json(alpha) : Json(nullptr);
        fila["segmento"] = ok ? segment(p, target) : std::string("SIN_VALIDACION");
        fila["mase_scale"] = ok ? nulo_o(mase_scale(p, target)) : Json(nullptr);
        fila["razon"] = ok ? "HISTORIAL_VALIDO" : "HISTORIAL_INSUFICIENTE";
        fila["edad"] = age_months(p.primera, target);
        fila["primera"] = p.primera;
        r.productos.push_back(std::move(fila));
    }
    const std::string last = shift_month(target, -1);
    // The company figure is last month's units over all products, eligible or not; it is not the
    // sum of the product forecasts and need not agree with it.
    double total_last = 0.0;
    for (const auto& [id, p] : products) total_last += unidades(p, last);
    Json empresa = Json::object();
    empresa["tipo"] = "EMPRESA";
    empresa["entidad"] = "EMPRESA";
    empresa["unidades"] = total_last;
    empresa["baseline"] = total_last;
    empresa["precio"] = nullptr;
    empresa["importe"] = nullptr;
    empresa["alpha"] = nullptr;
    empresa["segmento"] = "TOTAL_INDEPENDIENTE";
    empresa["mase_scale"] = nullptr;
    empresa["razon"] = "ULTIMO_MES_COMPLETO";
    r.empresa = std::move(empresa);
    r.alpha = alpha;
    // Exact comparison of reals works here because alpha was copied from ALPHAS; it recovers the
    // calibration error of the chosen constant.
    for (std::size_t a = 0; a < ALPHAS.size(); ++a)
        if (ALPHAS[a] == alpha) r.error_calibracion = seleccion.errors[a];
    return r;
}

Json ConstruccionPronostico::to_json() const {
    Json j = Json::object();
    j["productos"] = Json::array();
    for (const auto& p : productos) j["productos"].push_back(p);
    j["empresa"] = empresa;
    j["alpha"] = nulo_o(alpha);
    // The result of an empty build leaves this key out, while alpha is written as null.
    if (alpha) j["error_calibracion"] = nulo_o(error_calibracion);
    return j;
}

}  // namespace core::forecast::v3_kernel
