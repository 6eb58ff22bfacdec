#pragma once
// Read-only, validated and hashed copy of one company's "VENTA" lines up to a
// cut-off date (the sales snapshot every forecast starts from), plus the
// canonical JSON, digest and UTC timestamp shared by the forecast modules.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace SQLite {
class Database;
}  // namespace SQLite

namespace core::forecast {

struct FilaVenta {
    std::int64_t venta_id = 0;
    std::int64_t empresa_id = 0;
    std::string fecha;  // "YYYY-MM-DD" as stored
    std::optional<std::string> fecha_importacion;
    std::int64_t carga_id = 0;
    std::int64_t cliente_id = 0;
    std::int64_t producto_id = 0;
    double cantidad = 0.0;
    double venta_neta = 0.0;
    std::string sku;
    std::string producto;
    std::string cliente;
};

struct SalesSnapshot {
    std::int64_t empresa_id = 0;
    std::string cutoff;
    std::vector<FilaVenta> rows;
    std::string hash;
    std::int64_t n_ventas = 0;
};

namespace sales_reader {

using Json = nlohmann::ordered_json;

// Reads the snapshot from the commercial database at `db_path` (read-only,
// 20 s busy timeout, one read transaction). ErrorArchivoNoEncontrado
// "No existe la base comercial: <path>" when the file is missing; ErrorValor
// "Venta <id>: fecha, ID o cantidad/importe invalidos: <detalle>" for a line
// whose date, ids or numbers cannot be read.
SalesSnapshot read_snapshot(const std::filesystem::path& db_path, std::int64_t empresa_id, const std::string& cutoff);
// The same, running `en_la_lectura` on the reading connection inside its read
// transaction: what it reads of the store is of the snapshot's own state.
SalesSnapshot read_snapshot(const std::filesystem::path& db_path, std::int64_t empresa_id, const std::string& cutoff,
                            const std::function<void(SQLite::Database&)>& en_la_lectura);

// The number of lines a snapshot of the store on `con` at `cutoff` holds.
std::int64_t contar_filas(SQLite::Database& con, std::int64_t empresa_id, const std::string& cutoff);

// Canonical JSON bytes of the snapshot record. With `completo` the record has
// its five keys (cutoff, empresa_id, hash, n_ventas, rows); without, only the
// three that the hash covers.
std::string canonical_bytes(const SalesSnapshot& snap, bool completo);
// Canonical JSON of any record (sorted keys, compact, NaN refused).
std::string canonical_bytes(const Json& value);
// SHA-256 of the canonical bytes, lowercase hex.
std::string digest(const Json& value);
// Hash of the snapshot's company, cut-off and rows.
std::string snapshot_hash(const SalesSnapshot& snap);
// The hash a snapshot of the store on `con` at `cutoff` has, read in the
// caller's transaction one line at a time (no line is held): that of
// `read_snapshot` on the same state. Its errors are `read_snapshot`'s.
std::string hash_de_ventas(SQLite::Database& con, std::int64_t empresa_id, const std::string& cutoff);

// Decodes a snapshot record written by canonical_bytes(snap, true).
SalesSnapshot snapshot_from_json(const Json& record);

// "YYYY-MM-DDTHH:MM:SS+00:00", seconds cut off.
std::string utcnow();

}  // namespace sales_reader
}  // namespace core::forecast
