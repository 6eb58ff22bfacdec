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
#include <unordered_map>
#include <utility>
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
std::set<std::int64_t> sku_recuperados_desde(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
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

// The company's real-sale lines of a span of days, read once through the
// (empresa_id, fecha) index, kept per client in id order: the order the
// per-client queries above visit them through the client index, so every sum
// below adds the same values in the same order and gives the same double.
// Each measure answers what the function of the same name answers for a date
// whose window lies inside the span (`cubre`); outside it, ask the store.
class VentanaVentasReales {
public:
    struct Linea {
        std::int64_t venta_id;
        std::string dia;  // date(fecha)
        double venta_neta;
        std::optional<double> costo_total;
        std::int64_t producto_id_orbel;
        bool con_producto;
        std::optional<std::string> documento;
    };

    VentanaVentasReales(SQLite::Database& con, std::int64_t empresa_id, Fecha desde, Fecha hasta);
    // An empty window over those days, filled by `agregar` from a read that
    // keeps `condicion`'s lines and closed by `cerrar`.
    VentanaVentasReales(Fecha desde, Fecha hasta) : desde_(desde), hasta_(hasta) {}
    // The lines a window keeps, over the alias `v`, with its first and last
    // day bound as the parameters named (e.g. "?2", "?3").
    static std::string condicion(const std::string& p_desde, const std::string& p_hasta);
    // One line kept, of the client (0 for none).
    void agregar(std::int64_t cliente_id, Linea linea) { por_cliente_[cliente_id].push_back(std::move(linea)); }
    // Each client's lines in the order the window reads them.
    void cerrar();

    bool cubre(Fecha desde, Fecha hasta) const { return desde_ <= desde && hasta <= hasta_; }
    Fecha desde() const { return desde_; }
    Fecha hasta() const { return hasta_; }

    double nivel_habitual_mensual_6m(std::int64_t cliente_id, const std::string& fecha_alerta) const;
    double ventas_30d_hasta(std::int64_t cliente_id, const std::string& corte) const;
    MargenPeriodo margen_90d(std::int64_t cliente_id, const std::string& corte) const;
    std::set<std::int64_t> sku_habituales_6m(std::int64_t cliente_id, const std::string& fecha_alerta) const;
    // Days strictly after `fecha_inicio` up to `corte`, both valid days.
    std::set<std::int64_t> sku_recuperados_desde(std::int64_t cliente_id,
                                                 const std::vector<std::optional<std::int64_t>>& habituales,
                                                 const std::string& fecha_inicio, const std::string& corte) const;
    // The client's real sales of one document on one day (ISO day), 0 without any.
    double total_documento(std::int64_t cliente_id, const std::string& documento, const std::string& dia) const;

    // The first and last day a measure of that date reads (ErrorValor on a date that is no day).
    static std::pair<Fecha, Fecha> dias_habitual_6m(const std::string& fecha_alerta);
    static std::pair<Fecha, Fecha> dias_sku_habituales_6m(const std::string& fecha_alerta);
    static std::pair<Fecha, Fecha> dias_30d_hasta(const std::string& corte);
    static std::pair<Fecha, Fecha> dias_margen_90d(const std::string& corte);

private:
    const std::vector<Linea>* lineas(std::int64_t cliente_id) const;
    void exigir(Fecha desde, Fecha hasta) const;

    Fecha desde_, hasta_;
    std::unordered_map<std::int64_t, std::vector<Linea>> por_cliente_;
};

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
