#pragma once
// Monthly demand forecast per product: month keys, the monthly unit history of
// a product before a target month, eligibility, simple exponential smoothing,
// the blended forecast, the naive last-month forecast, the common smoothing
// constant, and the build of a whole forecast with its prediction payloads.
// Pure functions: no input or output, no clock, no state. A forecast of month
// T only ever reads months before T.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace core::forecast {
struct FilaVenta;
}

namespace core::forecast::v3_kernel {

using Json = nlohmann::ordered_json;

inline constexpr const char* VERSION = "ORBEL_DEMANDA_V3_CANDIDATA_2026_10_13";
inline constexpr std::array<double, 5> ALPHAS = {0.2, 0.35, 0.5, 0.65, 0.8};

// ---- month keys ("YYYY-MM"), compared as text --------------------------------
// A key is split at "-" into exactly two decimal integers; anything else is
// refused with ErrorValor.
std::string shift_month(const std::string& month, std::int64_t delta);
std::vector<std::string> months(const std::string& start, const std::string& end);
std::int64_t age_months(const std::string& first, const std::string& target);

// Linear interpolation between order statistics. ErrorValor
// "Sin historia para cuantil" for an empty list.
double quantile(std::vector<double> values, double p);

// ---- product records -----------------------------------------------------------
struct Producto {
    std::string primera;                                     // earliest month with a line
    std::map<std::string, std::pair<double, double>> serie;  // month -> (units, amount)
    std::string sku;
    std::string producto;
};

// Product id -> record, iterated in the order the products first appear.
class MapaProductos {
public:
    Producto& obtener_o_crear(std::int64_t id, bool& creado);
    const Producto* buscar(std::int64_t id) const;
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    Producto& operator[](std::int64_t id);  // creates an empty record when missing

private:
    std::vector<std::pair<std::int64_t, Producto>> items_;
    std::unordered_map<std::int64_t, std::size_t> indice_;
};

bool eligible(const Producto& product, const std::string& target);
std::vector<double> history(const Producto& product, const std::string& target, int width = 12);
// ErrorValor for an empty list.
double ses(const std::vector<double>& values, double alpha);
double forecast_v3(const Producto& product, const std::string& target, double alpha);
double forecast_naive(const Producto& product, const std::string& target);

struct SeleccionAlpha {
    double alpha = ALPHAS[0];
    std::array<double, ALPHAS.size()> errors{};  // total absolute error per constant, ALPHAS order
};
SeleccionAlpha select_alpha(const MapaProductos& products, const std::string& target);

// ---- build -----------------------------------------------------------------------
MapaProductos products_from_rows(const std::vector<FilaVenta>& rows);

std::optional<double> past_price(const Producto& product, const std::string& target);
std::string segment(const Producto& product, const std::string& target);
std::optional<double> mase_scale(const Producto& product, const std::string& target);

struct ConstruccionPronostico {
    std::vector<Json> productos;  // product payloads, ascending numeric id
    Json empresa;                 // company payload; null for an empty mapping
    std::optional<double> alpha;  // absent for an empty mapping
    std::optional<double> error_calibracion;
    Json to_json() const;
};

ConstruccionPronostico build(const MapaProductos& products, const std::string& target);

}  // namespace core::forecast::v3_kernel
