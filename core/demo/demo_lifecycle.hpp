#pragma once
// Provenance of the data in the commercial database and the verified removal
// of the official Demo.
//
// The official Demo may only enter an installation that never held data, real
// data only once the Demo is gone, and the removal deletes only rows proved to
// stem from the Demo, after a checked backup of both databases, in one
// exclusive transaction that is rolled back on any failure.
//
// Everything that takes a connection works on one the caller opened and owns:
// nothing here commits, rolls back or closes it (except eliminar_demo, which
// opens its own connections).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/forecast/audit_store.hpp"
#include "core/plataforma/errores.hpp"

namespace SQLite {
class Database;
}

namespace core::demo_lifecycle {

// ---- constants ------------------------------------------------------------

inline constexpr std::string_view TABLA = "dorva_demo_estado";
inline constexpr std::string_view VERSION = "DORVA_TRANSICION_DEMO_V1";

// Expected identity of the official Demo shipped with the program
// (assets/dorva_demo.xlsx). The file digest, the content fingerprint and the
// three row counts change together whenever the Demo file changes: dorva-demo
// writes the file and prints the five values.
inline constexpr std::string_view DEMO_SHA256 = "89fc95e1aefbdc49a2c5f55ea3ad30453c958401bb945fdc72d7f6726d42be74";
inline constexpr std::string_view DEMO_CONTENT_SHA256 =
    "19dba7461af7aa80b2adf2405829437df384f0169106b1e4a1e770ef8c38da34";
inline constexpr std::int64_t DEMO_FILAS_VENTAS = 5956;
inline constexpr std::int64_t DEMO_FILAS_CLIENTES = 150;
inline constexpr std::int64_t DEMO_FILAS_PRODUCTOS = 300;

// Provenance states.
inline constexpr std::string_view NUNCA = "NUNCA";
inline constexpr std::string_view DEMO_ACTIVA = "DEMO_ACTIVA";
inline constexpr std::string_view REALES = "REALES";
inline constexpr std::string_view DEMO_ELIMINADA = "DEMO_ELIMINADA";
inline constexpr std::string_view AMBIGUO = "AMBIGUO";

inline constexpr std::string_view EVIDENCIA_IMPORTACION = "IMPORTACION_HASH_Y_CONTENIDO_VERIFICADOS";
inline constexpr std::string_view EVIDENCIA_MIGRACION = "MIGRACION_HASH_Y_CONTENIDO_VERIFICADOS";

// Table groups of the commercial database.
extern const std::vector<std::string> CONSERVAR;                            // kept by the removal
extern const std::vector<std::string> DERIVADAS;                            // must stem from the Demo; all removed
extern const std::vector<std::pair<std::string, std::string>> RAICES;       // root table -> key column
extern const std::vector<std::pair<std::string, std::string>> REFERENCIAS;  // column -> root table

// Audit tables of the forecast audit database, in creation order (parents
// before children), the abort marker of its guard triggers and its file name.
extern const std::vector<std::string> TABLAS_AUDITORIA;
inline constexpr std::string_view REGISTRO_FORECAST_INMUTABLE = forecast::audit_store::REGISTRO_FORECAST_INMUTABLE;
inline constexpr std::string_view ARCHIVO_AUDITORIA = "orbel_forecast_audit.db";
inline constexpr std::string_view ARCHIVO_CACHE_AGENDA = "agenda_ui_cache_v1.json";
inline constexpr std::string_view CARPETA_RESPALDOS = "respaldos_demo";

// ---- errors ---------------------------------------------------------------

// Raised wherever Demo provenance forbids an operation; a kind of value error
// whose text is a complete sentence shown to the user unchanged.
class DemoProtegida : public plataforma::ErrorValor {
public:
    using plataforma::ErrorValor::ErrorValor;
    const char* tipo() const noexcept override { return "DemoProtegida"; }
};

// ---- records --------------------------------------------------------------

// A value as SQLite stores it (a BLOB keeps its bytes).
struct Blob {
    std::string bytes;
};
using ValorSql = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// Reported provenance state.
struct EstadoDemo {
    std::string estado;
    bool puede_eliminar = false;
    bool demo_eliminada = false;
};

// One bounded DELETE statement of a plan entry.
struct Tramo {
    std::string clausula;
    std::vector<ValorSql> args;
};

// One planned deletion: every row of `tabla` matching `clausula` (with `args`)
// goes, and exactly `n` rows must go. The condition is also split into
// `tramos`, statements with a bounded number of parameters that together
// delete the same rows; the removal runs those.
struct EntradaPlan {
    std::string tabla;
    std::string clausula;
    std::vector<ValorSql> args;
    std::int64_t n = 0;
    std::vector<Tramo> tramos;
};

struct PlanPrincipal {
    std::optional<std::int64_t> empresa_id;
    std::vector<EntradaPlan> plan;
};

// Per database file of a backup: digest of the copied file and fingerprint of
// its content.
struct HuellaRespaldo {
    std::string sha256;
    std::string huella;
};
using ManifiestoRespaldo = std::vector<std::pair<std::string, HuellaRespaldo>>;

struct ResultadoEliminacion {
    std::string estado;  // "COMPLETADO" or "CANCELADO"
    std::string respaldo;
    std::vector<std::pair<std::string, std::int64_t>> eliminados;
    std::string integrity_check;
};

// ---- operations -----------------------------------------------------------

// SHA-256 of a file's bytes (64 lowercase hex characters), read in 1 MiB blocks.
std::string hash_archivo(const std::filesystem::path& path);

// Creates the state table and its row (judged from the content) when missing.
void asegurar_estado(SQLite::Database& con);

// Reported provenance state; read-only.
EstadoDemo estado_demo(SQLite::Database& con);

// Content fingerprint of the commercial data, independent of ids and dates.
std::string huella_contenido(SQLite::Database& con);

// The import gate: refuses with DemoProtegida; true when `digest` is the Demo's.
bool comprobar_importacion(SQLite::Database& con, const std::string& digest);

// The gate applied to a sales file on a read-only connection of its own; does
// nothing when the database file does not exist.
void comprobar_archivo(const std::filesystem::path& path,
                       const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The same gate for a file whose digest the caller already took.
void comprobar_digest(const std::string& digest, const std::optional<std::filesystem::path>& db_path = std::nullopt);

// Records the provenance of a load inside the import transaction.
void registrar_importacion(SQLite::Database& con, const std::string& digest, std::int64_t carga_id);

// Removes the official Demo from both databases (only when `confirmacion`).
ResultadoEliminacion eliminar_demo(bool confirmacion = false);

namespace detalle {

// Expected identity of the official Demo in force (the module constants
// unless a test replaced them).
struct IdentidadDemo {
    std::string sha256;
    std::string content_sha256;
    std::int64_t filas_ventas = -1;
    std::int64_t filas_clientes = -1;
    std::int64_t filas_productos = -1;
};
const IdentidadDemo& identidad_demo();
// Replaces the expected identity (tests); std::nullopt restores the constants.
void fijar_identidad_demo(std::optional<IdentidadDemo> identidad);

// Called by eliminar_demo at named points ("respaldo", "preparado", "bloqueo",
// "auditoria", "borrado", "validado"); a test throws from it to inject a failure.
extern std::function<void(std::string_view punto)> punto_de_fallo;

// Receives the removal's log records (level "ERROR"/"WARNING", logger name,
// message); by default they go to the standard error.
extern std::function<void(std::string_view nivel, std::string_view logger, const std::string& mensaje)> registro;

std::string _q(std::string_view value);
std::vector<std::string> _tables(SQLite::Database& con, std::string_view schema = "main");
std::vector<std::string> _cols(SQLite::Database& con, const std::string& table, std::string_view schema = "main");
std::int64_t _count(SQLite::Database& con, const std::string& table, std::string_view schema = "main");
std::string _json(const nlohmann::json& value);

bool _demo_probada(SQLite::Database& con);
std::string _inicial(SQLite::Database& con);
PlanPrincipal _plan_principal(SQLite::Database& con);
std::vector<std::string> _comprobar_auditoria(SQLite::Database& con, std::string_view schema, std::int64_t eid);
std::string _fingerprint_db(SQLite::Database& con, std::string_view schema = "main");
ManifiestoRespaldo _respaldar(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& directory);
void _verificar_archivos(const std::vector<std::filesystem::path>& paths);

// The fixed statement that creates the delete guard of an audit table in the
// attached schema "forecast".
std::string sentencia_guardia_borrado(const std::string& tabla);

}  // namespace detalle

}  // namespace core::demo_lifecycle
