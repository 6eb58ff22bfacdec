#pragma once
// The steps of the PRONÓSTICO decision dashboard's data, for the console and
// the tests: connections, schema probes, payload readers and the parts of the
// model.
#include <SQLiteCpp/Database.h>

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "core/servicios/pronostico/pronostico_decision.hpp"

namespace core::servicios::pronostico_decision_v1 {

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

std::vector<FilaHistoria> _merge_history(const std::vector<MesComercial>& actuals,
                                         const std::vector<Emision>& forecasts);

}  // namespace detalle

}  // namespace core::servicios::pronostico_decision_v1
