/*
 * Builds throwaway databases on disk so that the demo lifecycle can be run against known rows. The
 * usual entry point is DemoActiva, whose constructor writes the sales file, creates the schema,
 * inserts the rows, publishes their digest and counts as the expected identity, and then has the
 * state table set up. That order matters, because each step reads what the earlier ones left. The
 * audit half works from those sales: rows are read back, turned into a hashed JSON snapshot,
 * compressed and stored, and forecast records are attached to its hash. The expected identity is
 * process-wide state, so whoever sets it must also clear it.
 */
#pragma once
// Test support for the demo lifecycle: a small commercial database that
// stands in for the official Demo (with its own expected identity), and a
// forecast audit database with snapshots of it.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/almacen/database.hpp"
#include "core/demo/demo_lifecycle.hpp"
#include "core/demo/demo_lifecycle_interno.hpp"
#include "core/plataforma/rutas.hpp"
#include "soporte/entorno.hpp"

namespace pruebas::demo {

namespace dl = core::demo_lifecycle;

// Asked for at each call and not kept in a variable, since tests switch to a new application
// folder and the path has to follow.
inline std::filesystem::path ruta_bd() { return core::database::DB_PATH(); }
// The audit file is opened by crear_auditoria, which makes no directories, so the data folder must
// already exist at that point.
inline std::filesystem::path ruta_auditoria() {
    return core::plataforma::carpeta_aplicacion() / "data" / "orbel_forecast_audit.db";
}

// A read-write connection as the store opens it (foreign keys, WAL).
inline std::unique_ptr<SQLite::Database> abrir() {
    // SQLite creates a missing database file but not a missing directory, so on a fresh
    // application folder the open below would fail without this.
    std::filesystem::create_directories(ruta_bd().parent_path());
    // The last argument is the busy timeout in milliseconds: a locked database is retried for up
    // to five seconds before an error is raised.
    auto con = std::make_unique<SQLite::Database>(ruta_bd(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
    // SQLite keeps this setting per connection, not in the file, so it has to be repeated at each
    // open. Tests that need orphan rows turn it off again on their own connection.
    con->exec("PRAGMA foreign_keys = ON;");
    // Unlike foreign keys, WAL mode is recorded in the database file. That is why a later,
    // separate connection can still report "wal" in the journal mode checks.
    con->exec("PRAGMA journal_mode = WAL;");
    return con;
}

// OPEN_URI is needed because the path is handed over as a URI, which SQLite would otherwise take
// for a plain file name. Nothing is created here: the database must exist already, so abrir has to
// have run first.
inline std::unique_ptr<SQLite::Database> abrir_lectura() {
    return std::make_unique<SQLite::Database>(core::plataforma::uri_solo_lectura(ruta_bd()),
                                              SQLite::OPEN_READONLY | SQLite::OPEN_URI, 5000);
}

// The message of the DemoProtegida that `f` raises, "<sin error>" when none.
template <typename F>
std::string mensaje_de(F&& f) {
    // Only DemoProtegida is turned into text. Another exception type passes through and fails the
    // test, so an unexpected SQLite error cannot be mistaken for a refusal.
    try {
        f();
    } catch (const dl::DemoProtegida& e) {
        return e.what();
    }
    // A marker no real message would equal, so a comparison against an expected refusal fails
    // visibly when nothing was raised.
    return "<sin error>";
}

// Meant for queries that yield exactly one row, such as COUNT(*). The result of the step is not
// looked at, and a query without rows ends in an exception when the column is read.
inline std::int64_t contar(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement q(con, sql);
    q.executeStep();
    return q.getColumn(0).getInt64();
}

// A query without rows and a NULL value both give "<null>", so a test cannot tell them apart
// through this helper. The step is tested first because reading a column without a current row
// throws.
inline std::string texto(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement q(con, sql);
    if (!q.executeStep() || q.getColumn(0).isNull()) return "<null>";
    return q.getColumn(0).getString();
}

// The tables of the commercial database that the lifecycle reads and deletes.
inline void crear_esquema(SQLite::Database& con) {
    // One exec call runs the whole script. IF NOT EXISTS lets it run on a database that start-up
    // code has already prepared: tables found there keep their own definition and only the absent
    // ones are added.
    con.exec(R"SQL(
CREATE TABLE IF NOT EXISTS empresas (empresa_id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL,
  moneda TEXT DEFAULT 'MXN', fecha_creacion TEXT DEFAULT CURRENT_TIMESTAMP, fecha_ultima_carga TEXT, activa INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS cargas (carga_id INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER NOT NULL,
  nombre_archivo TEXT NOT NULL, hash_archivo TEXT, fecha_carga TEXT DEFAULT CURRENT_TIMESTAMP, fecha_minima TEXT,
  fecha_maxima TEXT, filas_archivo INTEGER DEFAULT 0, filas_importadas INTEGER DEFAULT 0, filas_excluidas INTEGER DEFAULT 0,
  filas_duplicadas INTEGER DEFAULT 0, estado TEXT DEFAULT 'PENDIENTE', tipo_carga TEXT DEFAULT 'INICIAL',
  FOREIGN KEY (empresa_id) REFERENCES empresas(empresa_id));
CREATE TABLE IF NOT EXISTS mapeos (mapeo_id INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER NOT NULL,
  campo_orbel TEXT NOT NULL, campo_origen TEXT, confianza REAL, confirmado_usuario INTEGER DEFAULT 0,
  FOREIGN KEY (empresa_id) REFERENCES empresas(empresa_id), UNIQUE (empresa_id, campo_orbel));
CREATE TABLE IF NOT EXISTS clientes (cliente_id_orbel INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER NOT NULL,
  id_cliente_origen TEXT, razon_social TEXT NOT NULL, vendedor TEXT, canal TEXT, segmento TEXT, zona TEXT, estado TEXT,
  ciudad TEXT, sucursal_cliente TEXT, fecha_primera_compra TEXT, fecha_ultima_compra TEXT, activo INTEGER DEFAULT 1,
  FOREIGN KEY (empresa_id) REFERENCES empresas(empresa_id));
CREATE TABLE IF NOT EXISTS productos (producto_id_orbel INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER NOT NULL,
  sku_origen TEXT, producto TEXT NOT NULL, marca TEXT, categoria TEXT, subcategoria TEXT, familia TEXT, presentacion TEXT,
  unidad_medida TEXT, fecha_primera_venta TEXT, fecha_ultima_venta TEXT, activo INTEGER DEFAULT 1,
  FOREIGN KEY (empresa_id) REFERENCES empresas(empresa_id));
CREATE TABLE IF NOT EXISTS ventas (venta_id INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER NOT NULL,
  carga_id INTEGER NOT NULL, fecha TEXT NOT NULL, documento TEXT, linea_documento TEXT, pedido TEXT, tipo_documento TEXT,
  estado_documento TEXT, tratamiento_movimiento TEXT, cliente_id_orbel INTEGER NOT NULL, producto_id_orbel INTEGER NOT NULL,
  vendedor TEXT, canal TEXT, segmento TEXT, zona TEXT, estado TEXT, ciudad TEXT, almacen TEXT, sucursal TEXT,
  cantidad REAL, venta_bruta REAL, descuento REAL, descuento_pct REAL, venta_neta REAL, impuestos REAL,
  venta_con_impuestos REAL, precio_unitario REAL, costo_unitario REAL, costo_total REAL, lista_precios TEXT,
  promocion TEXT, moneda TEXT, tipo_cambio REAL, fila_origen INTEGER, huella_registro TEXT,
  ocurrencia_huella INTEGER DEFAULT 1, fecha_importacion TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (empresa_id) REFERENCES empresas(empresa_id), FOREIGN KEY (carga_id) REFERENCES cargas(carga_id),
  FOREIGN KEY (cliente_id_orbel) REFERENCES clientes(cliente_id_orbel),
  FOREIGN KEY (producto_id_orbel) REFERENCES productos(producto_id_orbel),
  UNIQUE (empresa_id, huella_registro, ocurrencia_huella));
CREATE TABLE IF NOT EXISTS ejecuciones_orbel (ejecucion_id INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER NOT NULL,
  ejecucion_anterior_id INTEGER, fecha_ejecucion TEXT DEFAULT CURRENT_TIMESTAMP, fecha_corte_datos TEXT NOT NULL,
  clientes_analizados INTEGER DEFAULT 0, productos_analizados INTEGER DEFAULT 0, version_motor TEXT,
  FOREIGN KEY (empresa_id) REFERENCES empresas(empresa_id),
  FOREIGN KEY (ejecucion_anterior_id) REFERENCES ejecuciones_orbel(ejecucion_id));
CREATE TABLE IF NOT EXISTS oportunidades (oportunidad_id INTEGER PRIMARY KEY AUTOINCREMENT, ejecucion_id INTEGER NOT NULL,
  cliente_id_orbel INTEGER NOT NULL, producto_id_orbel INTEGER, familia TEXT NOT NULL, detector TEXT NOT NULL,
  estado TEXT DEFAULT 'PENDIENTE',
  FOREIGN KEY (ejecucion_id) REFERENCES ejecuciones_orbel(ejecucion_id),
  FOREIGN KEY (cliente_id_orbel) REFERENCES clientes(cliente_id_orbel),
  FOREIGN KEY (producto_id_orbel) REFERENCES productos(producto_id_orbel));
CREATE TABLE IF NOT EXISTS seguimiento (seguimiento_id INTEGER PRIMARY KEY AUTOINCREMENT, oportunidad_id INTEGER NOT NULL,
  estado TEXT NOT NULL, fecha TEXT DEFAULT CURRENT_TIMESTAMP, comentario TEXT,
  FOREIGN KEY (oportunidad_id) REFERENCES oportunidades(oportunidad_id));
CREATE INDEX IF NOT EXISTS idx_seguimiento_oportunidad_fecha ON seguimiento (oportunidad_id, fecha);
CREATE TABLE IF NOT EXISTS seguimiento_detalles (seguimiento_id INTEGER PRIMARY KEY, tipo_contacto TEXT,
  siguiente_paso TEXT, origen TEXT NOT NULL DEFAULT 'MANUAL', venta_id INTEGER, carga_id INTEGER, fecha_venta TEXT,
  documento TEXT, importe_venta REAL,
  FOREIGN KEY (seguimiento_id) REFERENCES seguimiento(seguimiento_id), FOREIGN KEY (venta_id) REFERENCES ventas(venta_id));
CREATE TABLE IF NOT EXISTS analisis_cargas (carga_id INTEGER PRIMARY KEY, empresa_id INTEGER NOT NULL,
  estado_analisis TEXT NOT NULL DEFAULT 'PENDIENTE', detalle_json TEXT,
  FOREIGN KEY (carga_id) REFERENCES cargas(carga_id));
CREATE TABLE IF NOT EXISTS equipo_metas_eventos (meta_evento_id INTEGER PRIMARY KEY AUTOINCREMENT,
  empresa_id INTEGER NOT NULL, vendedor TEXT NOT NULL, meta REAL);
CREATE TABLE IF NOT EXISTS equipo_objetivos_eventos (objetivo_evento_id INTEGER PRIMARY KEY AUTOINCREMENT,
  empresa_id INTEGER NOT NULL, vendedor TEXT, alcance TEXT NOT NULL, objetivo REAL);
)SQL");
}

// Fills the stand-in Demo: one company, one completed load carrying
// `hash_carga`, three clients, two products, six sales, one engine run with
// two opportunities, their follow-up (one automatic detail with its load,
// one manual detail without), goals and objectives.
inline void poblar_demo(SQLite::Database& con, const std::string& hash_carga) {
    // The company goes first because the load, clients, products and sales refer to it and foreign
    // keys are enforced on connections from abrir. The fixed id 1 is relied on by the later
    // inserts and by filas_snapshot.
    con.exec(
        "INSERT INTO empresas (empresa_id, nombre, fecha_ultima_carga) VALUES (1, 'EMPRESA PRUEBA', '2026-01-01')");
    // The digest is bound as a parameter because it varies with the file. It must be the same
    // value that is later given to fijar_identidad_actual, or the load would not match the
    // expected identity.
    SQLite::Statement carga(con,
                            "INSERT INTO cargas (carga_id, empresa_id, nombre_archivo, hash_archivo, estado) "
                            "VALUES (1, 1, 'demo.csv', ?, 'COMPLETADA')");
    carga.bind(1, hash_carga);
    carga.exec();
    // Parents come before children to satisfy the foreign keys. The values are awkward on purpose
    // for anything that serializes them: quotes, a backslash, a tab, accents, NULLs, and amounts
    // from 0.00001 to 1e16. Sale F4 is an AJUSTE, so snapshots hold five of the six sales. The
    // goals for OTRO and for company 2, and the objective with scope EQUIPO, are rows the removal
    // has to leave alone. The automatic detail finds its sale by fingerprint because sale ids are
    // assigned by SQLite.
    con.exec(R"SQL(
INSERT INTO mapeos (empresa_id, campo_orbel, campo_origen) VALUES (1, 'fecha', 'Fecha');
INSERT INTO clientes (cliente_id_orbel, empresa_id, id_cliente_origen, razon_social) VALUES
  (1, 1, '10', 'Ferretería "El Clavo"'), (2, 1, '9', 'Barra\Tab	Uno'), (3, 1, NULL, 'Sin código');
INSERT INTO productos (producto_id_orbel, empresa_id, sku_origen, producto) VALUES
  (1, 1, 'A-1', 'Tornillo'), (2, 1, 'B-2', 'Tuerca ñ');
INSERT INTO ventas (empresa_id, carga_id, fecha, documento, tratamiento_movimiento, cliente_id_orbel,
  producto_id_orbel, vendedor, cantidad, venta_neta, fila_origen, huella_registro) VALUES
  (1, 1, '2025-01-05', 'F1', 'VENTA', 1, 1, 'ANA', 2.0, 100.0, 1, 'h1'),
  (1, 1, '2025-01-06', 'F2', 'VENTA', 1, 2, 'ANA', 1.5, 1e16, 2, 'h2'),
  (1, 1, '2025-02-01', 'F3', 'VENTA', 2, 1, 'LUIS', 3.0, 0.0001, 3, 'h3'),
  (1, 1, '2025-02-02', 'F4', 'AJUSTE', 2, 2, 'LUIS', -1.0, -5.25, 4, 'h4'),
  (1, 1, '2025-03-01', 'F5', 'VENTA', 3, 1, NULL, 4.0, 0.00001, 5, 'h5'),
  (1, 1, '2025-03-02', 'F6', 'VENTA', 3, 2, 'ANA', 1.0, 100, NULL, 'h6');
INSERT INTO ejecuciones_orbel (ejecucion_id, empresa_id, fecha_corte_datos) VALUES (1, 1, '2025-03-02');
INSERT INTO oportunidades (oportunidad_id, ejecucion_id, cliente_id_orbel, producto_id_orbel, familia, detector) VALUES
  (1, 1, 1, 1, 'RECUPERAR', 'd1'), (2, 1, 2, NULL, 'CRECER', 'd2');
INSERT INTO seguimiento (seguimiento_id, oportunidad_id, estado) VALUES (1, 1, 'HECHO'), (2, 2, 'PENDIENTE');
INSERT INTO seguimiento_detalles (seguimiento_id, origen, venta_id, carga_id)
  SELECT 1, 'VENTA_IMPORTADA', venta_id, 1 FROM ventas WHERE huella_registro='h1';
INSERT INTO seguimiento_detalles (seguimiento_id, tipo_contacto, origen) VALUES (2, 'LLAMADA', 'MANUAL');
INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis) VALUES (1, 1, 'COMPLETADO');
INSERT INTO equipo_metas_eventos (empresa_id, vendedor, meta) VALUES (1, 'ANA', 10), (1, 'OTRO', 5), (2, 'ANA', 7);
INSERT INTO equipo_objetivos_eventos (empresa_id, vendedor, alcance, objetivo) VALUES
  (1, 'LUIS', 'VENDEDOR', 3), (1, 'LUIS', 'EQUIPO', 4);
)SQL");
}

// Takes the current content as the official Demo's expected identity.
inline void fijar_identidad_actual(SQLite::Database& con, const std::string& hash_carga) {
    dl::detalle::IdentidadDemo id;
    id.sha256 = hash_carga;
    // The digest and the counts are read from the rows as they stand, here 6 sales, 3 clients and
    // 2 products, so this must run after poblar_demo and not before.
    id.content_sha256 = dl::huella_contenido(con);
    id.filas_ventas = contar(con, "SELECT COUNT(*) FROM ventas");
    id.filas_clientes = contar(con, "SELECT COUNT(*) FROM clientes");
    id.filas_productos = contar(con, "SELECT COUNT(*) FROM productos");
    // Replaces the expected identity for the whole process, not just for this connection. It stays
    // until std::nullopt is passed, as the destructor of DemoActiva does.
    dl::detalle::fijar_identidad_demo(id);
}

// A sales file standing in for the official Demo file; returns its digest.
inline std::string escribir_archivo_demo() {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "demo.csv";
    escribir_archivo(ruta, "fecha,cliente,producto,venta\n2025-01-05,10,A-1,100\n");
    // The digest is taken from the file on disk by the lifecycle's own function, so it agrees with
    // what that function gives for the same file later.
    return dl::hash_archivo(ruta);
}

// A fresh application folder holding the stand-in Demo in state DEMO_ACTIVA.
struct DemoActiva {
    // Digest of demo.csv, also stored in load 1 and in the expected identity. Tests use it to try
    // importing the same file again.
    std::string hash;
    // The connection is local and closes when the constructor ends. Tests open their own, which
    // matters for the removal because it needs the files to itself.
    DemoActiva() {
        nueva_carpeta_aplicacion("demo");
        hash = escribir_archivo_demo();
        auto con = abrir();
        crear_esquema(*con);
        poblar_demo(*con, hash);
        fijar_identidad_actual(*con, hash);
        // Comes last because the load, the rows and the expected identity must all be in place
        // before the database can be registered as holding an active Demo.
        dl::asegurar_estado(*con);
    }
    // Puts back the built-in identity so that the next test does not inherit this one. The
    // application folder is not deleted here.
    ~DemoActiva() { dl::detalle::fijar_identidad_demo(std::nullopt); }
};

// ---- forecast audit database ------------------------------------------------

inline void crear_auditoria(const std::filesystem::path& ruta) {
    SQLite::Database aud(ruta, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
    // The references form a chain from snapshots through closures and runs to predictions,
    // evaluations and metrics. Several inserts elsewhere give values by position, so the column
    // order here must not change without changing them too.
    aud.exec(R"SQL(
CREATE TABLE IF NOT EXISTS source_snapshots (snapshot_hash TEXT PRIMARY KEY, empresa_id INTEGER NOT NULL,
  cutoff TEXT NOT NULL, captured_at TEXT NOT NULL, payload BLOB NOT NULL, row_count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS period_closures (closure_id TEXT PRIMARY KEY, empresa_id INTEGER NOT NULL,
  snapshot_hash TEXT NOT NULL REFERENCES source_snapshots(snapshot_hash));
CREATE TABLE IF NOT EXISTS forecast_runs (run_id TEXT PRIMARY KEY, empresa_id INTEGER NOT NULL,
  snapshot_hash TEXT NOT NULL REFERENCES source_snapshots(snapshot_hash),
  closure_id TEXT REFERENCES period_closures(closure_id));
CREATE TABLE IF NOT EXISTS forecast_predictions (prediction_id TEXT PRIMARY KEY,
  run_id TEXT NOT NULL REFERENCES forecast_runs(run_id), valor REAL);
CREATE TABLE IF NOT EXISTS forecast_signal_evidence (evidence_id TEXT PRIMARY KEY,
  run_id TEXT NOT NULL REFERENCES forecast_runs(run_id));
CREATE TABLE IF NOT EXISTS forecast_publications (publication_id TEXT PRIMARY KEY, empresa_id INTEGER NOT NULL,
  run_id TEXT NOT NULL REFERENCES forecast_runs(run_id));
CREATE TABLE IF NOT EXISTS forecast_observations (observation_id TEXT PRIMARY KEY, empresa_id INTEGER NOT NULL,
  snapshot_hash TEXT NOT NULL REFERENCES source_snapshots(snapshot_hash),
  closure_id TEXT REFERENCES period_closures(closure_id));
CREATE TABLE IF NOT EXISTS forecast_evaluations (evaluation_id TEXT PRIMARY KEY,
  run_id TEXT NOT NULL REFERENCES forecast_runs(run_id),
  observation_id TEXT NOT NULL REFERENCES forecast_observations(observation_id));
CREATE TABLE IF NOT EXISTS forecast_metrics (metric_id TEXT PRIMARY KEY,
  evaluation_id TEXT NOT NULL REFERENCES forecast_evaluations(evaluation_id));
CREATE TABLE IF NOT EXISTS closure_stores (closure_id TEXT NOT NULL REFERENCES period_closures(closure_id),
  store_id INTEGER NOT NULL, sales_mark TEXT NOT NULL, bound_at TEXT NOT NULL);
)SQL");
    // Each name in TABLAS_AUDITORIA must have been created above, since SQLite refuses a trigger
    // on a table that does not exist. Every listed table gets two guards.
    for (const auto& t : dl::TABLAS_AUDITORIA) {
        for (const std::string op : {"UPDATE", "DELETE"}) {
            // The lower-case word only serves the trigger name, giving for example
            // block_source_snapshots_delete, a name that one of the tests drops explicitly.
            std::string minus = op == "UPDATE" ? "update" : "delete";
            // ABORT undoes the statement and reports the given text as the error, while inserts
            // stay allowed. SQLite keeps the trigger text, line break included, in sqlite_master,
            // so a change of spacing here also changes the stored definition.
            aud.exec("CREATE TRIGGER IF NOT EXISTS block_" + t + "_" + minus + "\n    BEFORE " + op + " ON " + t +
                     " BEGIN SELECT RAISE(ABORT,'REGISTRO_FORECAST_INMUTABLE'); END;");
        }
    }
}

// Rows of a sales snapshot of company 1, as the audit store writes them.
inline nlohmann::json filas_snapshot(SQLite::Database& con) {
    // Starting from an explicit array makes a result without sales serialize as [] and not as
    // null, which would hash differently.
    nlohmann::json filas = nlohmann::json::array();
    // Only movements marked VENTA enter, and the order by date and then id is fixed because the
    // position of the rows is part of the hashed text. With the standard data this yields F1, F2,
    // F3, F5 and F6.
    SQLite::Statement q(
        con,
        "SELECT v.venta_id, v.empresa_id, v.fecha, v.fecha_importacion, v.carga_id, v.cliente_id_orbel, "
        "v.producto_id_orbel, v.cantidad, v.venta_neta, p.sku_origen, p.producto, c.razon_social "
        "FROM ventas v JOIN clientes c ON c.cliente_id_orbel=v.cliente_id_orbel "
        "JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel "
        "WHERE v.empresa_id=1 AND v.tratamiento_movimiento='VENTA' ORDER BY v.fecha, v.venta_id");
    while (q.executeStep()) {
        nlohmann::json f;
        // The order of these assignments has no effect on the result, because nlohmann::json keeps
        // object keys sorted. The key names do matter: they differ from the columns, as in
        // cliente_id for cliente_id_orbel.
        f["venta_id"] = q.getColumn(0).getInt64();
        f["empresa_id"] = q.getColumn(1).getInt64();
        f["fecha"] = q.getColumn(2).getString();
        f["fecha_importacion"] = q.getColumn(3).getString();
        f["carga_id"] = q.getColumn(4).getInt64();
        f["cliente_id"] = q.getColumn(5).getInt64();
        f["producto_id"] = q.getColumn(6).getInt64();
        // Read as a double even for whole amounts, so 3.0 stays a floating-point number in the
        // JSON. As an integer it would be written differently and change the hash.
        f["cantidad"] = q.getColumn(7).getDouble();
        f["venta_neta"] = q.getColumn(8).getDouble();
        f["sku"] = q.getColumn(9).getString();
        f["producto"] = q.getColumn(10).getString();
        f["cliente"] = q.getColumn(11).getString();
        filas.push_back(f);
    }
    return filas;
}

inline std::string comprimir(const std::string& texto) {
    // The worst-case compressed size, which zlib needs to be given as room even when the real
    // output is far shorter.
    uLongf largo = compressBound(static_cast<uLong>(texto.size()));
    std::string salida(largo, '\0');
    // On entry largo is the capacity of the buffer, and on return it is the number of bytes
    // written.
    compress2(reinterpret_cast<Bytef*>(salida.data()), &largo, reinterpret_cast<const Bytef*>(texto.data()),
              static_cast<uLong>(texto.size()), 6);
    // Cuts off the unused tail, which would otherwise be stored as zero bytes after the compressed
    // stream.
    salida.resize(largo);
    return salida;
}

// A snapshot before storage. The serialized text, the hash and the row count are kept as separate
// fields so that a test can falsify one of them and leave the others as they were.
struct Snapshot {
    nlohmann::json objeto;  // empresa_id, cutoff, rows, hash, n_ventas
    // The uncompressed JSON text of objeto. It is not refreshed by itself: after a change to
    // objeto it has to be serialized again.
    std::string payload_texto;
    std::string hash;
    std::int64_t row_count = 0;
};

inline Snapshot armar_snapshot(const nlohmann::json& filas, const std::string& cutoff = "2099-12-31",
                               std::int64_t empresa = 1) {
    Snapshot s;
    nlohmann::json identidad = {{"empresa_id", empresa}, {"cutoff", cutoff}, {"rows", filas}};
    // The hash covers the company, the cutoff and the rows only. It is taken before "hash" and
    // "n_ventas" are added, since a digest cannot include itself.
    s.hash = core::demo_lifecycle::interno::sha256_hex(dl::detalle::_json(identidad));
    s.objeto = identidad;
    s.objeto["hash"] = s.hash;
    s.objeto["n_ventas"] = filas.size();
    // Serialized only now, so that the stored text carries the hash and the number of sales next
    // to the hashed fields.
    s.payload_texto = dl::detalle::_json(s.objeto);
    s.row_count = static_cast<std::int64_t>(filas.size());
    return s;
}

// The company is a separate argument and is not read from the snapshot, so a caller that builds
// one for another company must pass the same number to both functions.
inline void guardar_snapshot(SQLite::Database& aud, const Snapshot& s, std::int64_t empresa = 1) {
    const std::string payload = comprimir(s.payload_texto);
    SQLite::Statement ins(aud,
                          "INSERT INTO source_snapshots (snapshot_hash, empresa_id, cutoff, captured_at, payload, "
                          "row_count) VALUES (?, ?, ?, '2026-01-01T00:00:00', ?, ?)");
    ins.bind(1, s.hash);
    ins.bind(2, empresa);
    ins.bind(3, s.objeto["cutoff"].get<std::string>());
    // Binding a pointer with a length stores a BLOB and keeps embedded zero bytes, which
    // compressed data may well contain.
    ins.bind(4, payload.data(), static_cast<int>(payload.size()));
    ins.bind(5, s.row_count);
    ins.exec();
}

// Audit database with one genuine snapshot of the Demo and a chain of
// forecast records hanging from it.
inline void poblar_auditoria(const std::filesystem::path& ruta) {
    // The commercial database must be filled already, because the snapshot is built from its
    // sales.
    crear_auditoria(ruta);
    auto con = abrir();
    const auto snap = armar_snapshot(filas_snapshot(*con));
    SQLite::Database aud(ruta, SQLite::OPEN_READWRITE, 5000);
    // Set on this connection so that a record inserted before its parent fails at once and does
    // not leave a broken chain.
    aud.exec("PRAGMA foreign_keys=ON");
    guardar_snapshot(aud, snap);
    // The closure precedes the run and the observation because both name 'c1'. All three point at
    // the same snapshot hash.
    SQLite::Statement c(aud, "INSERT INTO period_closures VALUES ('c1', 1, ?)");
    c.bind(1, snap.hash);
    c.exec();
    SQLite::Statement r(aud, "INSERT INTO forecast_runs VALUES ('r1', 1, ?, 'c1')");
    r.bind(1, snap.hash);
    r.exec();
    SQLite::Statement o(aud, "INSERT INTO forecast_observations VALUES ('o1', 1, ?, 'c1')");
    o.bind(1, snap.hash);
    o.exec();
    // The evaluation needs both r1 and o1, and the metric needs e1, hence the order. No row goes
    // into closure_stores, so it remains an empty table of the audit.
    aud.exec(R"SQL(
INSERT INTO forecast_predictions VALUES ('p1', 'r1', 1.5);
INSERT INTO forecast_signal_evidence VALUES ('s1', 'r1');
INSERT INTO forecast_publications VALUES ('u1', 1, 'r1');
INSERT INTO forecast_evaluations VALUES ('e1', 'r1', 'o1');
INSERT INTO forecast_metrics VALUES ('m1', 'e1');
)SQL");
}

}  // namespace pruebas::demo
