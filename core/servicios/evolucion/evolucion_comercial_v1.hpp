#pragma once
// Commercial measures of one client over a window of calendar days and the
// classifiers that turn a measure before and after a load into a code: the
// habitual monthly level, 30-day sales, 90-day margin, habitual and
// repurchased products, and the first real sale after a date. Every measure
// counts real sales only (clasificacion_comercial_ventas_v1's clause).
//
// The measures read through the caller's connection and write nothing. They
// expect the evolution schema to exist: the post-import analysis ensures it
// once per analysis instead of once per judged opportunity.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/fechas.hpp"

namespace core::servicios::evolucion_comercial_v1 {

using core::plataforma::Fecha;

inline constexpr std::string_view VERSION = "TORVANE_EVOLUCION_COMERCIAL_V1";

// Metric outcomes.
inline constexpr std::string_view SIN_REFERENCIA = "SIN_REFERENCIA";
inline constexpr std::string_view SIN_EVIDENCIA = "SIN_EVIDENCIA";
inline constexpr std::string_view CORREGIDO = "CORREGIDO";
inline constexpr std::string_view MEJORA_PARCIAL = "MEJORA_PARCIAL";
inline constexpr std::string_view SIGUE_PENDIENTE = "SIGUE_PENDIENTE";

struct MargenPeriodo {
    double venta = 0.0;
    double costo = 0.0;
    std::optional<double> utilidad;
    std::optional<double> margen;
    std::int64_t lineas_sin_costo = 0;
};

struct FilaPrimeraVenta {
    std::int64_t venta_id = 0;
    std::string fecha;  // YYYY-MM-DD
    std::optional<std::string> documento;
    double venta_neta = 0.0;
    std::optional<std::int64_t> producto_id_orbel;
};

// Dates: the first ten characters of the text as an ISO day. An empty text or
// one that is no ISO day: ErrorValor "Fecha no válida: '<texto>'".
double nivel_habitual_mensual_6m(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                 const std::string& fecha_alerta);
double ventas_30d_hasta(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                        const std::string& corte);
double ventas_30d_desde(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                        const std::string& fecha_inicio, const std::optional<std::string>& corte = std::nullopt);
MargenPeriodo margen_90d(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                         const std::string& corte);
std::set<std::int64_t> sku_habituales_6m(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                         const std::string& fecha_alerta);
// Dates go to the store as their first ten characters: one that is no day matches nothing.
std::set<std::int64_t> sku_recuperados_desde(SQLite::Database& con, std::int64_t empresa_id,
                                             std::int64_t cliente_id,
                                             const std::vector<std::optional<std::int64_t>>& habituales,
                                             const std::string& fecha_inicio, const std::string& corte);
std::optional<FilaPrimeraVenta> primera_venta_real_posterior(SQLite::Database& con, std::int64_t empresa_id,
                                                             std::int64_t cliente_id, const std::string& fecha_ref,
                                                             std::optional<std::int64_t> carga_id = std::nullopt,
                                                             std::optional<std::int64_t> producto_id = std::nullopt);

// Classifiers; ratios sit on their thresholds within 1e-9.
std::string clasificar_facturacion(double actual, std::optional<double> antes, std::optional<double> habitual);
std::string clasificar_mix(double recuperados, double habituales);
std::string clasificar_margen(std::optional<double> margen_antes, std::optional<double> margen_actual);
std::string clasificar_recuperacion(double valor_30d, std::optional<double> habitual);
// "CUBIERTO_RESUELTO", "MEJORA_PARCIAL", "SIGUE_PENDIENTE" or "SIN_CAMBIO".
std::string combinar_evoluciones(const std::vector<std::optional<std::string>>& estados);

struct ResultadoIncidencia {
    std::optional<std::string> principal;
    std::vector<std::string> otras;
};
ResultadoIncidencia incidencia_principal(bool caida_facturacion, bool margen_negativo,
                                         std::optional<double> perdida_bruta, double venta_90d, bool caida_mix);

namespace detalle {
Fecha _d(const std::string& valor);
}  // namespace detalle

}  // namespace core::servicios::evolucion_comercial_v1
