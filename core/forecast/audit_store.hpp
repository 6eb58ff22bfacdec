#pragma once
// The forecast audit database (data/orbel_forecast_audit.db): append-only
// SQLite file holding sales snapshots, month closures, frozen forecast runs
// with their predictions and client evidence, official publications, and the
// observations, evaluations and metrics that score them. Guard triggers refuse
// every UPDATE and DELETE with "REGISTRO_FORECAST_INMUTABLE"; every insert is
// INSERT OR IGNORE on a natural key. These statements are the one definition
// of the file: the Demo removal reads TABLES and the guard names from here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/forecast/sales_reader.hpp"
#include "core/forecast/v3_kernel.hpp"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace core::forecast::audit_store {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view ARCHIVO = "orbel_forecast_audit.db";
inline constexpr std::string_view REGISTRO_FORECAST_INMUTABLE = "REGISTRO_FORECAST_INMUTABLE";
inline constexpr std::string_view ALCANCE_CIERRE = "DECLARACION_USUARIO_HISTORICO_COMPLETO_HASTA_FIN_MES";
inline constexpr int ESPERA_MS = 20000;

// The audit tables; each comes after the tables it references. The last,
// `closure_stores`, names the store each closure confirmed (pertenencia.hpp).
inline constexpr std::array<std::string_view, 10> TABLES = {
    "source_snapshots",         "period_closures",       "forecast_runs",         "forecast_predictions",
    "forecast_signal_evidence", "forecast_publications", "forecast_observations", "forecast_evaluations",
    "forecast_metrics",         "closure_stores"};

// The schema script: the ten CREATE TABLE IF NOT EXISTS statements.
extern const char* const DDL;

// "block_<tabla>_<update|delete>" and its CREATE TRIGGER IF NOT EXISTS statement;
// `operacion` is "UPDATE" or "DELETE".
std::string nombre_guardia(std::string_view tabla, std::string_view operacion);
std::string sentencia_guardia(std::string_view tabla, std::string_view operacion);

// Creates the folder and the file when missing, sets foreign keys and the
// 20 s busy timeout, and ensures the tables and the 20 guards.
SQLite::Database connect(const std::filesystem::path& path);

// Within the caller's transaction.
void save_snapshot(SQLite::Database& c, const SalesSnapshot& snap);
std::int64_t close_month(SQLite::Database& c, const SalesSnapshot& snap, const std::string& month);

std::optional<SalesSnapshot> read_snap(SQLite::Database& c, const std::string& digest);
std::optional<Json> latest_valid_closure(SQLite::Database& c, std::int64_t empresa_id, const std::string& month,
                                         const std::string& hash_value);
std::vector<Json> previous_closures(SQLite::Database& c, std::int64_t empresa_id);

struct Publicacion {
    const SalesSnapshot& snap;
    std::int64_t closure_id;
    std::string target;
    std::string cls;
    std::string version;
    std::string code_hash;
    std::string config_hash;
    const v3_kernel::ConstruccionPronostico& result;
    const std::vector<Json>& senales;  // client evidence records
    std::string key;
};
// One transaction; returns the id of the run stored under the key.
std::int64_t publish(SQLite::Database& c, const Publicacion& p);

std::vector<Json> get_runs(SQLite::Database& c, std::int64_t empresa_id);
std::vector<Json> get_predictions(SQLite::Database& c, std::int64_t run_id);
std::vector<Json> get_signals(SQLite::Database& c, std::int64_t run_id, std::optional<std::int64_t> pid = {});

// The current row of a statement as a record keyed by column name.
Json fila(SQLite::Statement& q);

}  // namespace core::forecast::audit_store
