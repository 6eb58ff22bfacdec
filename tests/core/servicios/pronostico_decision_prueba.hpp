/*
 * Gives the tests a temporary folder and small writers that fill the commercial and audit
 * databases on which the decision service runs. A test creates a Carpeta, opens a database through
 * it, creates its tables and then adds rows; the service later reads the same files through its
 * own path functions. The commercial tables are declared here by hand, whereas the audit tables
 * come from the store's own connect call. The writers check nothing beyond what the tables
 * enforce, so a test can also store incomplete or unusual rows.
 */
#pragma once
// A temporary application folder for the forecast decision service: its two
// databases are written by hand, in the store's layout or in any other, so
// the tests can show what the schema-tolerant readers make of each.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/forecast/audit_store.hpp"
#include "core/servicios/pronostico/pronostico_decision_detalle.hpp"
#include "soporte/entorno.hpp"

namespace pruebas::pronostico_decision {

namespace pd = core::servicios::pronostico_decision_v1;

// Keep it alive for the whole test and declare it before any connection, so that connections are
// closed before it goes. Constructing it creates no database, which lets tests check how the
// service behaves without one.
struct Carpeta {
    std::filesystem::path raiz = nueva_carpeta_aplicacion("decision");

    // A database file of the data folder, created when missing.
    static SQLite::Database abrir(const std::filesystem::path& ruta) {
        // SQLite can create a missing file but not the folders above it.
        std::filesystem::create_directories(ruta.parent_path());
        return SQLite::Database(ruta, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }
    // Each call opens a new connection to the same file, so data written through one is visible to
    // the next.
    SQLite::Database comercial() const { return abrir(pd::detalle::COMMERCIAL_DB()); }
    SQLite::Database auditoria() const { return abrir(pd::detalle::FORECAST_DB()); }
};

// The commercial tables the service reads, with the columns it uses.
inline void esquema_comercial(SQLite::Database& c) {
    // Apart from the company of a sale, columns accept NULL, and no table refers to another, so
    // rows can be inserted in whatever order and with gaps. Call it once per database: a second
    // call fails because the tables already exist.
    c.exec(
        "CREATE TABLE ventas (venta_id INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER NOT NULL, fecha TEXT, "
        "tratamiento_movimiento TEXT, cliente_id_orbel INTEGER, producto_id_orbel INTEGER, cantidad REAL, "
        "venta_neta REAL);"
        "CREATE TABLE productos (producto_id_orbel INTEGER PRIMARY KEY, producto TEXT, sku_origen TEXT);"
        "CREATE TABLE clientes (cliente_id_orbel INTEGER PRIMARY KEY, empresa_id INTEGER, razon_social TEXT);"
        "CREATE TABLE ejecuciones_orbel (ejecucion_id INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER, "
        "fecha_corte_datos TEXT);"
        "CREATE TABLE oportunidades (oportunidad_id INTEGER PRIMARY KEY, ejecucion_id INTEGER, cliente_id_orbel "
        "INTEGER, producto_id_orbel INTEGER, familia TEXT, detector TEXT, nivel TEXT, confianza REAL, "
        "importe_referencia REAL, descripcion TEXT, accion_recomendada TEXT, estado TEXT DEFAULT 'PENDIENTE');"
        "CREATE TABLE resultado_cliente (ejecucion_id INTEGER, cliente_id_orbel INTEGER, fecha_proxima_compra TEXT, "
        "ultima_compra TEXT, ciclo_habitual REAL, regularidad REAL);");
}

// Adds one sale, always to client 1. The net amount is 10 unless given and does not follow the
// quantity, so tests about units should not draw conclusions from it. A null quantity or treatment
// is stored as NULL, and a negative quantity is stored as it is.
inline void venta(SQLite::Database& c, const std::string& fecha, std::int64_t producto, std::optional<double> cantidad,
                  std::optional<std::string> tratamiento = std::string("VENTA"), std::int64_t empresa = 1,
                  double neta = 10.0) {
    SQLite::Statement s(c,
                        "INSERT INTO ventas (empresa_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
                        "producto_id_orbel, cantidad, venta_neta) VALUES (?, ?, ?, 1, ?, ?, ?)");
    s.bind(1, static_cast<int64_t>(empresa));
    s.bind(2, fecha);
    tratamiento ? s.bind(3, *tratamiento) : s.bind(3);
    s.bind(4, static_cast<int64_t>(producto));
    cantidad ? s.bind(5, *cantidad) : s.bind(5);
    s.bind(6, neta);
    s.exec();
}

// The audit database as the forecast jobs create it; the tests then write
// into it on their own connection (foreign keys off, so runs need no
// snapshot or closure rows).
inline SQLite::Database auditoria_del_sistema() {
    // Called for its effect of creating the file and its tables. The open below does not ask for
    // creation, so it throws if the file is not there.
    core::forecast::audit_store::connect(pd::detalle::FORECAST_DB());
    return SQLite::Database(pd::detalle::FORECAST_DB(), SQLite::OPEN_READWRITE);
}

// Adds a run with fixed hashes and versions. Only the key is derived from the run id, "clave-2"
// for run 2, so runs stay distinct. A run has no forecast values until prediccion adds them under
// the same run id.
inline void corrida(SQLite::Database& c, std::int64_t run_id, const std::string& target, const std::string& emitida,
                    std::int64_t empresa = 1) {
    SQLite::Statement s(c,
                        "INSERT INTO forecast_runs (run_id, empresa_id, target, issue_at, snapshot_hash, closure_id, "
                        "class, version, code_hash, config_hash, key) VALUES (?, ?, ?, ?, 'h', 1, 'PROSPECTIVO', "
                        "'v', 'c', 'k', ?)");
    s.bind(1, static_cast<int64_t>(run_id));
    s.bind(2, static_cast<int64_t>(empresa));
    s.bind(3, target);
    s.bind(4, emitida);
    s.bind(5, "clave-" + std::to_string(run_id));
    s.exec();
}

// Adds one prediction to a run. The payload is stored exactly as given, without parsing, so a test
// decides which JSON fields are present, null or missing.
inline void prediccion(SQLite::Database& c, std::int64_t run_id, const std::string& tipo, const std::string& entidad,
                       const std::string& payload) {
    SQLite::Statement s(c, "INSERT INTO forecast_predictions (run_id, tipo, entidad, payload) VALUES (?, ?, ?, ?)");
    s.bind(1, static_cast<int64_t>(run_id));
    s.bind(2, tipo);
    s.bind(3, entidad);
    s.bind(4, payload);
    s.exec();
}

// Marks a run as the published one for a month, for company 1 and with the same class that corrida
// writes. The publication time is constant, so it cannot be used to order two publications.
inline void publicar(SQLite::Database& c, std::int64_t run_id, const std::string& target) {
    SQLite::Statement s(c,
                        "INSERT INTO forecast_publications (empresa_id, target, class, run_id, published_at) "
                        "VALUES (1, ?, 'PROSPECTIVO', ?, '2025-07-30T00:00:00+00:00')");
    s.bind(1, target);
    s.bind(2, static_cast<int64_t>(run_id));
    s.exec();
}

}  // namespace pruebas::pronostico_decision
