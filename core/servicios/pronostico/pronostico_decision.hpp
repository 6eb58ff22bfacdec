#pragma once
// The data of the PRONÓSTICO decision dashboard, read-only: the company-total
// forecast of the target month as the forecast audit database froze it (never
// recomputed), the monthly actual units and sales of the commercial database,
// the data cut, the previous month, the month's progress, the product view of
// the frozen emission, the client repurchase windows of the latest engine run
// and the reading texts.
//
// Every reader is schema-tolerant: it probes the tables and columns it needs,
// chooses among accepted column names and returns its empty record when a
// file, a table or a key column is missing. Each opens its own read-only
// connection (percent-encoded "file:...?mode=ro" URI, 30 s busy timeout) only
// after testing that the file exists, so a missing store is never created,
// and closes it before it returns. Nothing is written.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::pronostico_decision_v1 {

using core::plataforma::Fecha;
using core::plataforma::Valor;

inline constexpr int ESPERA_LECTURA_MS = 30000;

inline constexpr const char* METHOD_NOTE =
    "El pronóstico usa las ventas históricas registradas. Las ventanas de recompra ayudan a explicar quién podría "
    "comprar, pero no agregan unidades al cálculo.";

// How a month without a calculated forecast gets one: the products' detail
// holds the forecast screen that confirms the month before it and calculates
// it. `por_confirmar` names that month while its confirmation does not stand
// ("Para obtenerlo, abre VER DETALLE POR PRODUCTOS, confirma Noviembre 2026
// cuando sus ventas estén completas y pulsa CALCULAR PRONÓSTICO."); without
// it only the button is named. `productos`: on the products' tab, whose
// button sits in its "DETALLE DE PRODUCTOS" panel, below the products' table.
std::string como_calcular(const std::optional<std::string>& por_confirmar, bool productos = false);

// ---- commercial context ------------------------------------------------------

struct MesComercial {
    std::optional<std::string> mes;  // "YYYY-MM"; missing for lines whose date cannot be read
    std::optional<double> unidades;  // missing when ventas has no cantidad column
    std::optional<double> venta;     // missing when ventas has neither venta_neta nor venta_bruta
};

struct ContextoComercial {
    std::optional<std::string> corte;  // "YYYY-MM-DD" of the latest eligible line
    std::vector<MesComercial> actuales;
};

// ---- frozen forecast history ----------------------------------------------------

struct FilaPronosticoProducto {
    Valor producto_id;  // the entity as frozen
    std::optional<double> unidades;
    std::optional<double> importe;
    Valor segmento;  // as frozen
};

struct Emision {
    Valor run_id;
    std::string mes;  // "YYYY-MM"
    Valor issued_at;
    std::optional<double> empresa_units;
    std::optional<double> empresa_amount;
    std::vector<FilaPronosticoProducto> sku;
};

struct HistorialPronostico {
    std::vector<Emision> historial;  // one emission per month, ascending
    std::optional<Emision> actual;   // the last of historial
    bool schema_ok = false;
    std::string mensaje;
    std::vector<std::string> payload_keys;
    // The folder's month confirmations made on another store
    // (forecast/pertenencia.hpp): their runs are not read.
    std::int64_t cierres_de_otra_base = 0;
};

// ---- products ---------------------------------------------------------------------

struct RegistroCatalogo {
    Valor producto_id;
    std::string producto;
    std::string sku;
};
// Lookup text (id text, code, upper-cased code) to product record.
using CatalogoProductos = std::unordered_map<std::string, RegistroCatalogo>;

struct ActualesProducto {
    std::optional<std::string> previous_month;
    std::map<std::string, double> by_product;         // product id text -> units of the previous month
    std::map<std::string, double> target_by_product;  // product id text -> units of the target month
};

struct FilaProducto {
    Valor producto_id;  // as frozen
    std::string sku;
    std::string producto;
    double pronostico_unidades = 0.0;
    double ultimo_mes_unidades = 0.0;
    double diferencia_unidades = 0.0;
    std::optional<double> importe_estimado;
    std::string comportamiento;
};

struct EntradaFamilia {
    std::string label;
    double valor = 0.0;
};

struct TableroProductos {
    std::vector<FilaProducto> filas;
    std::int64_t productos = 0;
    double subtotal_unidades = 0.0;
    double top10_unidades = 0.0;
    std::optional<double> top10_participacion;
    std::int64_t suben = 0;
    std::int64_t bajan = 0;
    std::int64_t estables = 0;
    std::int64_t comparables = 0;
    std::vector<FilaProducto> top_productos;
    std::vector<EntradaFamilia> segmentos;
    std::optional<std::string> previous_month;
};

// ---- clients ------------------------------------------------------------------------

// One open repurchase opportunity of a manageable client in the latest run.
// The query's columns are kept as stored.
struct FilaVentana {
    Valor oportunidad_id, cliente, producto, sku;
    Valor fecha_proxima_compra, ultima_compra, ciclo_habitual, regularidad;
    Valor confianza, importe_referencia;
    Valor detector, familia, nivel, estado, descripcion, accion_recomendada;
    std::optional<double> confianza_norm;
    std::optional<double> regularidad_norm;
    bool evidencia_alta = false;
};

struct VentanasClientes {
    std::vector<FilaVentana> filas;
    std::int64_t clientes = 0;
    std::int64_t relaciones = 0;
    std::int64_t alta_confianza = 0;
    double importe_referencia = 0.0;
};

struct ValorCliente {
    std::string cliente;
    double valor = 0.0;
};
struct Conteo {
    std::string label;
    std::int64_t valor = 0;
};
struct RelacionesProducto {
    std::string producto;
    std::int64_t relaciones = 0;
};

struct TableroClientes {
    std::vector<ValorCliente> top_clientes;
    std::vector<Conteo> senales;
    std::vector<RelacionesProducto> top_productos;
    std::vector<Conteo> semanas;
    std::int64_t con_producto = 0;
    std::int64_t con_fecha_exacta = 0;
    double valor_referencia = 0.0;
};

// ---- the model ------------------------------------------------------------------------

struct FilaHistoria {
    std::string mes;
    std::optional<double> real_unidades;
    std::optional<double> real_venta;
    std::optional<double> pronostico_unidades;
    std::optional<double> pronostico_venta;
    // The month of the data's cut whose sales stop before its last day: the
    // day they reach ("YYYY-MM-DD"), so that it is drawn as part of a month.
    std::optional<std::string> real_hasta{};
};

struct ModeloPronosticoDecision {
    std::optional<std::string> target_month;
    std::string target_label;
    std::optional<std::string> data_cutoff;
    std::optional<double> forecast_units;
    std::optional<double> forecast_amount;
    std::int64_t products_with_forecast = 0;
    std::vector<FilaHistoria> history;
    VentanasClientes clients;
    TableroClientes client_dashboard;
    TableroProductos products;
    std::string story;
    bool forecast_schema_ok = false;
    std::optional<std::string> forecast_message;
    std::optional<std::string> previous_month;
    std::string previous_month_label;
    std::optional<double> previous_month_units;
    std::optional<double> variation_vs_previous;
    double target_actual_units = 0.0;
    std::optional<double> progress_vs_forecast;
    // The store holds the target month's sales: the data cut lies in that
    // month (so far) or after it (`target_closed`: the whole month).
    bool has_target_actuals = false;
    bool target_closed = false;
    std::string progress_text;
    std::string method_note = METHOD_NOTE;
    bool sin_ventas = false;                // no sale stored and no issue kept: `story` is the shared notice
    std::int64_t cierres_de_otra_base = 0;  // as HistorialPronostico's
    // The month whose confirmation the target month's forecast needs
    // ("Noviembre 2026"), while none of it stands; none once it does.
    std::optional<std::string> mes_por_confirmar;
    // What the screen says of the newest confirmation later sales withdrew
    // (forecast::texto_confirmacion_retirada); none while it stands.
    std::optional<std::string> confirmacion_retirada;
};

// The dashboard's record for one company, from data/orbel_comercial.db and
// data/orbel_forecast_audit.db of the application folder. Errors of a query
// that still fails after the schema probes propagate.
ModeloPronosticoDecision analizar_pronostico_decision(std::int64_t empresa_id = 1);

}  // namespace core::servicios::pronostico_decision_v1
