/*
 * Keeps the audit trail of forecasts in a SQLite database: sales snapshots, month closures, runs
 * with their predictions and signals, and which run is published. connect prepares the schema and
 * the triggers that refuse changes to the tables in TABLES. From there close_month stores a
 * snapshot and returns a closure id, which publish needs to record a run. Writes use INSERT OR
 * IGNORE, so repeating one keeps the first row instead of failing or replacing it. The readers
 * hand rows or stored payloads back as JSON, and read_snap rebuilds a snapshot from its hash.
 */
#include "core/forecast/audit_store.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "core/plataforma/compresion.hpp"
#include "core/plataforma/json.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::forecast::audit_store {

namespace sr = sales_reader;

// Content hashes and UNIQUE keys are what make repeated writes harmless: one snapshot per hash,
// one closure per company, month and snapshot, one run per key, one publication per company,
// target and class. The foreign keys fix the insertion order: snapshot, closure, run, then the
// run's details. IF NOT EXISTS leaves existing tables as they are, so editing a column here does
// not change a database already created.
const char* const DDL = R"SQL(
CREATE TABLE IF NOT EXISTS source_snapshots (
  snapshot_hash TEXT PRIMARY KEY,
  empresa_id INTEGER NOT NULL,
  cutoff TEXT NOT NULL,
  captured_at TEXT NOT NULL,
  payload BLOB NOT NULL,
  row_count INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS period_closures (
  id INTEGER PRIMARY KEY,
  empresa_id INTEGER NOT NULL,
  month TEXT NOT NULL,
  snapshot_hash TEXT NOT NULL REFERENCES source_snapshots(snapshot_hash),
  confirmed_at TEXT NOT NULL,
  scope TEXT NOT NULL,
  UNIQUE(empresa_id, month, snapshot_hash)
);
CREATE TABLE IF NOT EXISTS forecast_runs (
  run_id INTEGER PRIMARY KEY,
  empresa_id INTEGER NOT NULL,
  target TEXT NOT NULL,
  issue_at TEXT NOT NULL,
  snapshot_hash TEXT NOT NULL REFERENCES source_snapshots(snapshot_hash),
  closure_id INTEGER NOT NULL REFERENCES period_closures(id),
  class TEXT NOT NULL,
  version TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  config_hash TEXT NOT NULL,
  key TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL DEFAULT 'FROZEN'
);
CREATE TABLE IF NOT EXISTS forecast_predictions (
  run_id INTEGER NOT NULL REFERENCES forecast_runs(run_id),
  tipo TEXT NOT NULL,
  entidad TEXT NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY(run_id, tipo, entidad)
);
CREATE TABLE IF NOT EXISTS forecast_signal_evidence (
  run_id INTEGER NOT NULL REFERENCES forecast_runs(run_id),
  producto_id INTEGER NOT NULL,
  cliente_id INTEGER NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY(run_id, producto_id, cliente_id)
);
CREATE TABLE IF NOT EXISTS forecast_publications (
  empresa_id INTEGER NOT NULL,
  target TEXT NOT NULL,
  class TEXT NOT NULL,
  run_id INTEGER NOT NULL REFERENCES forecast_runs(run_id),
  published_at TEXT NOT NULL,
  PRIMARY KEY(empresa_id, target, class)
);
CREATE TABLE IF NOT EXISTS forecast_observations (
  observation_id INTEGER PRIMARY KEY,
  empresa_id INTEGER NOT NULL,
  month TEXT NOT NULL,
  snapshot_hash TEXT NOT NULL REFERENCES source_snapshots(snapshot_hash),
  closure_id INTEGER NOT NULL REFERENCES period_closures(id),
  created_at TEXT NOT NULL,
  payload TEXT NOT NULL,
  UNIQUE(empresa_id, month, snapshot_hash)
);
CREATE TABLE IF NOT EXISTS forecast_evaluations (
  evaluation_id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES forecast_runs(run_id),
  observation_id INTEGER NOT NULL REFERENCES forecast_observations(observation_id),
  evaluated_at TEXT NOT NULL,
  engine_version TEXT NOT NULL,
  payload TEXT NOT NULL,
  UNIQUE(run_id, observation_id, engine_version)
);
CREATE TABLE IF NOT EXISTS forecast_metrics (
  evaluation_id INTEGER NOT NULL REFERENCES forecast_evaluations(evaluation_id),
  nivel TEXT NOT NULL,
  metrica TEXT NOT NULL,
  numerator REAL,
  denominator REAL,
  value REAL,
  n INTEGER,
  PRIMARY KEY(evaluation_id, nivel, metrica)
);
CREATE TABLE IF NOT EXISTS closure_stores (
  closure_id INTEGER NOT NULL REFERENCES period_closures(id),
  store_id INTEGER NOT NULL,
  sales_mark TEXT NOT NULL,
  bound_at TEXT NOT NULL,
  PRIMARY KEY(closure_id, store_id, sales_mark)
);
)SQL";

namespace {

// Snapshot payloads are read back whole; a snapshot of an L history is about
// 260 MB of JSON, so the limit only stops absurd streams.
constexpr std::size_t LIMITE_SNAPSHOT = std::size_t{4} << 30;

// Converts ASCII letters only, which is enough for the SQL operation names and independent of the
// locale.
std::string minusculas(std::string_view s) {
    std::string out(s);
    for (auto& ch : out) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return out;
}

// Expects a statement with its parameters bound and not yet stepped; no match gives an empty
// vector.
std::vector<Json> filas(SQLite::Statement& q) {
    std::vector<Json> out;
    while (q.executeStep()) out.push_back(fila(q));
    return out;
}

}  // namespace

// The name carries both table and operation, so each pair has its own trigger: "forecast_runs" and
// "UPDATE" give "block_forecast_runs_update".
std::string nombre_guardia(std::string_view tabla, std::string_view operacion) {
    return "block_" + std::string(tabla) + "_" + minusculas(operacion);
}

// The trigger aborts the statement before a row is touched, with REGISTRO_FORECAST_INMUTABLE as
// the error text. Table and operation are pasted into the SQL, as identifiers cannot be bound, so
// they must be plain names, and the message must hold no single quote. A trigger that exists under
// the same name stays as it is, even if this text changes.
std::string sentencia_guardia(std::string_view tabla, std::string_view operacion) {
    return "CREATE TRIGGER IF NOT EXISTS " + nombre_guardia(tabla, operacion) + "\n             BEFORE " +
           std::string(operacion) + " ON " + std::string(tabla) + " BEGIN SELECT RAISE(ABORT,'" +
           std::string(REGISTRO_FORECAST_INMUTABLE) + "'); END;";
}

// Turns the current row into an object keyed by column name, so the statement must stand on a row.
// The type comes from the value stored in that row, not from the declared column: a REAL column
// holding NULL gives null. Text and blobs both arrive as strings.
Json fila(SQLite::Statement& q) {
    Json r = Json::object();
    for (int i = 0; i < q.getColumnCount(); ++i) {
        const SQLite::Column c = q.getColumn(i);
        switch (c.getType()) {
            case SQLITE_INTEGER: r[q.getColumnName(i)] = c.getInt64(); break;
            case SQLITE_FLOAT: r[q.getColumnName(i)] = c.getDouble(); break;
            case SQLITE_NULL: r[q.getColumnName(i)] = nullptr; break;
            default: r[q.getColumnName(i)] = c.getString(); break;
        }
    }
    return r;
}

SQLite::Database connect(const std::filesystem::path& path) {
    // A bare file name has no parent directory, and there is nothing to create for it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    SQLite::Database c = sqlite_context::abrir_lectura_escritura(
        path, {.crear = true, .claves_foraneas = true, .wal = false, .espera_ms = ESPERA_MS});
    // Set before the transaction, so that creating the schema waits up to 20 seconds for another
    // connection's lock instead of failing at once.
    c.exec("PRAGMA busy_timeout=20000");
    // Tables and guards are confirmed together, so that no database is left with tables that still
    // accept UPDATE or DELETE. Later openings run the same statements, and IF NOT EXISTS turns
    // them into no-ops.
    sqlite_context::Transaccion t(c);
    c.exec(DDL);
    for (auto tabla : TABLES)
        for (const char* op : {"UPDATE", "DELETE"}) c.exec(sentencia_guardia(tabla, op));
    t.confirmar();
    return c;
}

// Stores a snapshot once per hash. The hash comes from snap and is not computed here, so it must
// match the content: when the hash is already stored, the call returns without looking at the
// data.
void save_snapshot(SQLite::Database& c, const SalesSnapshot& snap) {
    SQLite::Statement existe(c, "SELECT 1 FROM source_snapshots WHERE snapshot_hash=?");
    existe.bind(1, snap.hash);
    if (existe.executeStep()) return;  // stored already: skip compressing it again
    const std::string payload = plataforma::comprimir_zlib(sr::canonical_bytes(snap, true), 6);
    // OR IGNORE still matters after the check above, as another connection may store the same hash
    // in between.
    SQLite::Statement q(c,
                        "INSERT OR IGNORE INTO source_snapshots "
                        "(snapshot_hash, empresa_id, cutoff, captured_at, payload, row_count) VALUES (?,?,?,?,?,?)");
    q.bind(1, snap.hash);
    q.bind(2, static_cast<int64_t>(snap.empresa_id));
    q.bind(3, snap.cutoff);
    q.bind(4, sr::utcnow());
    // Pointer and length bind the payload as a BLOB; compressed bytes can contain zeros, so the
    // size has to be explicit. read_snap reads it back with getBlob and getBytes for the same
    // reason.
    q.bind(5, payload.data(), static_cast<int>(payload.size()));
    q.bind(6, static_cast<int64_t>(snap.n_ventas));
    q.exec();
}

// Confirms a month against one snapshot and returns the closure's id. Repeating the call gives the
// same id and keeps the first confirmed_at; another snapshot of the same month adds a second
// closure beside the first.
std::int64_t close_month(SQLite::Database& c, const SalesSnapshot& snap, const std::string& month) {
    // The snapshot goes first because period_closures references it.
    save_snapshot(c, snap);
    SQLite::Statement q(c,
                        "INSERT OR IGNORE INTO period_closures (empresa_id, month, snapshot_hash, confirmed_at, scope) "
                        "VALUES (?,?,?,?,?)");
    q.bind(1, static_cast<int64_t>(snap.empresa_id));
    q.bind(2, month);
    q.bind(3, snap.hash);
    q.bind(4, sr::utcnow());
    q.bind(5, std::string(ALCANCE_CIERRE));
    q.exec();
    // The id is looked up by the unique columns: after an ignored insert, the last inserted row id
    // would belong to some other row.
    SQLite::Statement s(c, "SELECT id FROM period_closures WHERE empresa_id=? AND month=? AND snapshot_hash=?");
    s.bind(1, static_cast<int64_t>(snap.empresa_id));
    s.bind(2, month);
    s.bind(3, snap.hash);
    s.executeStep();
    return s.getColumn(0).getInt64();
}

// An unknown digest gives nullopt.
std::optional<SalesSnapshot> read_snap(SQLite::Database& c, const std::string& digest) {
    SQLite::Statement q(c, "SELECT payload FROM source_snapshots WHERE snapshot_hash=?");
    q.bind(1, digest);
    if (!q.executeStep()) return std::nullopt;
    const SQLite::Column col = q.getColumn(0);
    // The view points into memory owned by the statement, so the payload has to be decompressed
    // while q still stands on this row.
    const std::string_view datos(static_cast<const char*>(col.getBlob()), static_cast<std::size_t>(col.getBytes()));
    return sr::snapshot_from_json(plataforma::leer_json(plataforma::descomprimir_zlib(datos, LIMITE_SNAPSHOT)));
}

// A closure counts only for the exact snapshot hash: once the sales data give another hash, the
// same month returns nullopt until it is closed again. The UNIQUE constraint allows one matching
// row at most.
std::optional<Json> latest_valid_closure(SQLite::Database& c, std::int64_t empresa_id, const std::string& month,
                                         const std::string& hash_value) {
    SQLite::Statement q(c,
                        "SELECT * FROM period_closures WHERE empresa_id=? AND month=? AND snapshot_hash=? "
                        "ORDER BY id DESC LIMIT 1");
    q.bind(1, static_cast<int64_t>(empresa_id));
    q.bind(2, month);
    q.bind(3, hash_value);
    if (!q.executeStep()) return std::nullopt;
    return fila(q);
}

// A month closed on several snapshots appears once for each, the newest id first. Months compare
// as text.
std::vector<Json> previous_closures(SQLite::Database& c, std::int64_t empresa_id) {
    SQLite::Statement q(c, "SELECT * FROM period_closures WHERE empresa_id=? ORDER BY month DESC,id DESC");
    q.bind(1, static_cast<int64_t>(empresa_id));
    return filas(q);
}

// Records a run with its details in one transaction and returns its id. closure_id must already
// exist, normally from close_month, because forecast_runs references it. An exception on the way
// leaves before confirmar, so the run is not confirmed without its predictions.
std::int64_t publish(SQLite::Database& c, const Publicacion& p) {
    sqlite_context::Transaccion t(c);
    save_snapshot(c, p.snap);
    {
        // A key already present keeps its row, with the first issue_at. status is left out and
        // takes its default, 'FROZEN'. OR IGNORE does not cover foreign keys: an unknown closure
        // still fails.
        SQLite::Statement q(
            c,
            "INSERT OR IGNORE INTO forecast_runs (empresa_id, target, issue_at, snapshot_hash, closure_id, "
            "class, version, code_hash, config_hash, key) VALUES (?,?,?,?,?,?,?,?,?,?)");
        q.bind(1, static_cast<int64_t>(p.snap.empresa_id));
        q.bind(2, p.target);
        q.bind(3, sr::utcnow());
        q.bind(4, p.snap.hash);
        q.bind(5, static_cast<int64_t>(p.closure_id));
        q.bind(6, p.cls);
        q.bind(7, p.version);
        q.bind(8, p.code_hash);
        q.bind(9, p.config_hash);
        q.bind(10, p.key);
        q.exec();
    }
    // Reading the id by key works both for a new run and for one stored earlier under the same
    // key.
    SQLite::Statement s(c, "SELECT run_id FROM forecast_runs WHERE key=?");
    s.bind(1, p.key);
    s.executeStep();
    const std::int64_t run_id = s.getColumn(0).getInt64();
    {
        SQLite::Statement q(
            c, "INSERT OR IGNORE INTO forecast_predictions (run_id, tipo, entidad, payload) VALUES (?,?,?,?)");
        // A null row is skipped, so a result without a company forecast still stores its products.
        // A row lacking "tipo" or "entidad" makes at() throw and ends the publication.
        auto insertar = [&](const Json& r) {
            if (r.is_null()) return;
            q.bind(1, static_cast<int64_t>(run_id));
            q.bind(2, r.at("tipo").get<std::string>());
            q.bind(3, r.at("entidad").get<std::string>());
            q.bind(4, sr::canonical_bytes(r));
            q.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // each row needs this before the next one.
            q.reset();
        };
        insertar(p.result.empresa);
        for (const auto& r : p.result.productos) insertar(r);
    }
    {
        SQLite::Statement q(c,
                            "INSERT OR IGNORE INTO forecast_signal_evidence (run_id, producto_id, cliente_id, payload) "
                            "VALUES (?,?,?,?)");
        // The key is run, product and client: a second signal for the same pair is ignored and the
        // first payload stays.
        for (const auto& r : p.senales) {
            q.bind(1, static_cast<int64_t>(run_id));
            q.bind(2, static_cast<int64_t>(r.at("producto_id").get<std::int64_t>()));
            q.bind(3, static_cast<int64_t>(r.at("cliente_id").get<std::int64_t>()));
            q.bind(4, sr::canonical_bytes(r));
            q.exec();
            q.reset();
        }
    }
    {
        // The first run published for a company, target and class stays the official one. If run 7
        // holds the place and a new key creates run 8, run 8 is stored and its id returned, but
        // this row still names 7.
        SQLite::Statement q(
            c,
            "INSERT OR IGNORE INTO forecast_publications (empresa_id, target, class, run_id, published_at) "
            "VALUES (?,?,?,?,?)");
        q.bind(1, static_cast<int64_t>(p.snap.empresa_id));
        q.bind(2, p.target);
        q.bind(3, p.cls);
        q.bind(4, static_cast<int64_t>(run_id));
        q.bind(5, sr::utcnow());
        q.exec();
    }
    t.confirmar();
    return run_id;
}

// Newest run first, each with the columns of forecast_runs plus "oficial", an integer: 1 when a
// publication names the run, 0 when it was stored without taking the place.
std::vector<Json> get_runs(SQLite::Database& c, std::int64_t empresa_id) {
    SQLite::Statement q(c,
                        "SELECT r.*, EXISTS(SELECT 1 FROM forecast_publications p WHERE p.run_id=r.run_id) AS oficial "
                        "FROM forecast_runs r WHERE r.empresa_id=? ORDER BY r.run_id DESC");
    q.bind(1, static_cast<int64_t>(empresa_id));
    return filas(q);
}

// Returns the payloads as publish wrote them, in a stable order by type and entity. An unknown run
// gives an empty vector.
std::vector<Json> get_predictions(SQLite::Database& c, std::int64_t run_id) {
    SQLite::Statement q(c, "SELECT payload FROM forecast_predictions WHERE run_id=? ORDER BY tipo,entidad");
    q.bind(1, static_cast<int64_t>(run_id));
    std::vector<Json> out;
    while (q.executeStep()) out.push_back(plataforma::leer_json(q.getColumn(0).getString()));
    return out;
}

// Without pid the signals of the whole run come back. No order is requested, so callers that need
// one must sort.
std::vector<Json> get_signals(SQLite::Database& c, std::int64_t run_id, std::optional<std::int64_t> pid) {
    SQLite::Statement q(c, pid ? "SELECT payload FROM forecast_signal_evidence WHERE run_id=? AND producto_id=?"
                               : "SELECT payload FROM forecast_signal_evidence WHERE run_id=?");
    q.bind(1, static_cast<int64_t>(run_id));
    // The second placeholder exists only in the query chosen for a pid; binding it in the other
    // would be an index out of range.
    if (pid) q.bind(2, static_cast<int64_t>(*pid));
    std::vector<Json> out;
    while (q.executeStep()) out.push_back(plataforma::leer_json(q.getColumn(0).getString()));
    return out;
}

}  // namespace core::forecast::audit_store
