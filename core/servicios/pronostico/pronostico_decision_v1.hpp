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
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::pronostico_decision_v1 {

using core::plataforma::Fecha;
using core::plataforma::Valor;

inline constexpr int ESPERA_LECTURA_MS = 30000;

inline constexpr const char* METHOD_NOTE =
    "El pronóstico usa las ventas históricas registradas. Las ventanas de recompra ayudan a explicar quién podría "
    "comprar, pero no agregan unidades al cálculo.";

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
    bool has_target_actuals = false;
    std::string progress_text;
    std::string method_note = METHOD_NOTE;
};

// The dashboard's record for one company, from data/orbel_comercial.db and
// data/orbel_forecast_audit.db of the application folder. Errors of a query
// that still fails after the schema probes propagate.
ModeloPronosticoDecision analizar_pronostico_decision(std::int64_t empresa_id = 1);

// The steps, for the console and the tests.
namespace detalle {

std::filesystem::path COMMERCIAL_DB();
std::filesystem::path FORECAST_DB();

// Read-only connection through the percent-encoded URI, 30 s busy timeout.
SQLite::Database _ro(const std::filesystem::path& ruta);
std::set<std::string> _tables(SQLite::Database& con);
std::set<std::string> _cols(SQLite::Database& con, const std::string& tabla);
// The first accepted name present (case ignored), spelled as the table has it.
std::optional<std::string> _pick(const std::set<std::string>& cols, std::initializer_list<std::string_view> nombres);

// Month helpers; malformed month text raises ErrorValor.
Fecha _month_start(std::string_view ym);
Fecha _next_month(Fecha d);
Fecha _month_end(Fecha d);
std::string _fmt_month(const std::optional<std::string>& ym);
std::optional<std::string> _previous_month(const std::optional<std::string>& ym);

std::optional<double> _safe_float(const Valor& v);
std::optional<double> _norm_conf(const Valor& v);
std::string _ventas_condition(const std::set<std::string>& cols);

ContextoComercial _commercial_context(std::int64_t empresa_id);
HistorialPronostico _forecast_history(std::int64_t empresa_id);

// Payload readers of the frozen predictions.
using Json = nlohmann::ordered_json;
Json _payload_obj(const Valor& valor);
std::string _key_norm(std::string_view valor);
Json _payload_find_scalar(const Json& payload, std::initializer_list<std::string_view> nombres);
std::vector<std::string> _payload_keys(const Json& payload, std::size_t limite = 40);
std::optional<double> _payload_point(const Json& payload);
std::optional<double> _payload_amount(const Json& payload);
Valor _payload_segment(const Json& payload);

CatalogoProductos _product_catalog(SQLite::Database& con);
ActualesProducto _product_actuals(std::int64_t empresa_id, const std::optional<std::string>& target_month);
TableroProductos _product_dashboard(std::int64_t empresa_id, const Emision* current,
                                    const std::optional<std::string>& target_month);

VentanasClientes _client_windows(std::int64_t empresa_id, const std::optional<std::string>& target_month);
std::string _signal_label(const FilaVentana& fila);
TableroClientes _client_dashboard(const VentanasClientes& clients, const std::optional<std::string>& target_month);

// The reading sentences of a model whose figures are filled.
std::string _story(const ModeloPronosticoDecision& m);
std::string _progress_text(const ModeloPronosticoDecision& m);

std::vector<FilaHistoria> _merge_history(const std::vector<MesComercial>& actuals, const std::vector<Emision>& forecasts);

}  // namespace detalle

}  // namespace core::servicios::pronostico_decision_v1
