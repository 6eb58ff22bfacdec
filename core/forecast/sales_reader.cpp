/*
 * Loads one company's VENTA lines up to a cut-off from SQLite, stops with an error at the first
 * line that fails its checks, and turns the result into canonical JSON whose SHA-256 identifies
 * the snapshot. One row reader serves two paths: read_snapshot keeps the rows in memory and hashes
 * them afterwards, while hash_de_ventas streams each row straight into the digest. Both use the
 * same canonical writer, so the same store state gives the same hash. Key order, number format and
 * row order are therefore part of the hash, and changing one of them makes stored hashes stop
 * matching.
 */
#include "core/forecast/sales_reader.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cmath>
#include <system_error>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/json.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::forecast::sales_reader {

using plataforma::ErrorValor;

namespace {

constexpr int ESPERA_MS = 20000;

// The LEFT JOINs keep a sale whose product or client has no catalogue row; its names arrive as
// NULL and leer_filas fills them in. Ordering by date and then venta_id makes the row order
// repeatable, which the hash needs. leer_filas reads the columns by position, 0 to 11, so a change
// to the list must be made there too.
const char* const SQL_VENTAS =
    "SELECT v.venta_id, v.empresa_id, v.fecha, v.fecha_importacion, v.cliente_id_orbel, v.producto_id_orbel, "
    "v.cantidad, v.venta_neta, v.carga_id, p.sku_origen AS sku, p.producto AS producto, c.razon_social AS cliente "
    "FROM ventas v "
    "LEFT JOIN productos p ON p.producto_id_orbel = v.producto_id_orbel AND p.empresa_id = v.empresa_id "
    "LEFT JOIN clientes c ON c.cliente_id_orbel = v.cliente_id_orbel AND c.empresa_id = v.empresa_id "
    "WHERE v.empresa_id = ? AND v.tratamiento_movimiento = 'VENTA' AND v.fecha <= ? "
    "ORDER BY v.fecha, v.venta_id";

// The same lines, counted first so the rows are held without regrowing.
const char* const SQL_CUENTA =
    "SELECT COUNT(*) FROM ventas v WHERE v.empresa_id = ? AND v.tratamiento_movimiento = 'VENTA' AND v.fecha <= ?";

// Carries only the detail of a refused value; leer_filas catches it and rethrows an ErrorValor
// that names the sale.
struct Invalida {
    std::string detalle;
};

// A stored number: a text must hold one, and NULL is none.
double leer_real(const SQLite::Column& c, const char* nombre) {
    // SQLite types belong to each value, not to the column, so one column may give integers, reals
    // and texts from row to row.
    switch (c.getType()) {
        case SQLITE_NULL: throw Invalida{std::string(nombre) + " sin valor"};
        case SQLITE_INTEGER: return static_cast<double>(c.getInt64());
        case SQLITE_FLOAT: return c.getDouble();
        default: {
            const std::string t = c.getString();
            const auto v = plataforma::real_desde_texto(t);
            if (!v) throw Invalida{std::string(nombre) + " no numerico: '" + t + "'"};
            return *v;
        }
    }
}

// NULL and an empty text both give way to the fallback.
std::string texto_o(const SQLite::Column& c, const std::string& omision) {
    if (c.isNull()) return omision;
    std::string t = c.getString();
    return t.empty() ? omision : t;
}

void anexar_entero(std::string& out, std::int64_t v) { out += std::to_string(v); }

void anexar_real(std::string& out, double v) {
    // JSON has no form for NaN or infinity. leer_filas already refuses them, so this check covers
    // snapshots filled in by other means.
    if (!std::isfinite(v))
        throw ErrorValor("El JSON canónico no admite valores no finitos: " + plataforma::texto_real(v) + ".");
    out += plataforma::texto_real(v);
}

// The keys are written by hand in alphabetical order, matching the sorted keys of the canonical
// form; a new field has to go in at its sorted place.
void anexar_fila(std::string& out, const FilaVenta& f) {
    out += "{\"cantidad\":";
    anexar_real(out, f.cantidad);
    out += ",\"carga_id\":";
    anexar_entero(out, f.carga_id);
    out += ",\"cliente\":";
    plataforma::json_anexar_texto(out, f.cliente);
    out += ",\"cliente_id\":";
    anexar_entero(out, f.cliente_id);
    out += ",\"empresa_id\":";
    anexar_entero(out, f.empresa_id);
    out += ",\"fecha\":";
    plataforma::json_anexar_texto(out, f.fecha);
    out += ",\"fecha_importacion\":";
    // A missing import date is written as null rather than left out, because snapshot_from_json
    // requires the key.
    if (f.fecha_importacion) plataforma::json_anexar_texto(out, *f.fecha_importacion);
    else out += "null";
    out += ",\"producto\":";
    plataforma::json_anexar_texto(out, f.producto);
    out += ",\"producto_id\":";
    anexar_entero(out, f.producto_id);
    out += ",\"sku\":";
    plataforma::json_anexar_texto(out, f.sku);
    out += ",\"venta_id\":";
    anexar_entero(out, f.venta_id);
    out += ",\"venta_neta\":";
    anexar_real(out, f.venta_neta);
    out += '}';
}

}  // namespace

SalesSnapshot read_snapshot(const std::filesystem::path& db_path, std::int64_t empresa_id, const std::string& cutoff) {
    // The empty function means no callback; the longer overload tests it before calling.
    return read_snapshot(db_path, empresa_id, cutoff, {});
}

std::int64_t contar_filas(SQLite::Database& con, std::int64_t empresa_id, const std::string& cutoff) {
    SQLite::Statement n(con, SQL_CUENTA);
    n.bind(1, static_cast<int64_t>(empresa_id));
    // The cut-off is compared with the stored dates as text, so it needs the same zero-padded
    // form: "2024-3-31" would sort after "2024-12-31".
    n.bind(2, cutoff);
    return n.executeStep() ? n.getColumn(0).getInt64() : 0;
}

namespace {

// Each VENTA line of the company up to `cutoff` on `con`, read and checked,
// handed to `f` in the snapshot's order. ErrorValor for a line whose date,
// ids or numbers cannot be read: no line is passed over.
template <class F>
void leer_filas(SQLite::Database& con, std::int64_t empresa_id, const std::string& cutoff, F&& f) {
    SQLite::Statement q(con, SQL_VENTAS);
    q.bind(1, static_cast<int64_t>(empresa_id));
    q.bind(2, cutoff);
    while (q.executeStep()) {
        FilaVenta fila;
        // Read before the try block so that the error below can name the sale.
        fila.venta_id = q.getColumn(0).getInt64();
        try {
            // A NULL date becomes an empty text, which then fails the length check like any
            // malformed date.
            fila.fecha = q.getColumn(2).isNull() ? std::string() : q.getColumn(2).getString();
            // A plain calendar date: a time of day or any other form is refused.
            if (fila.fecha.size() != 10 || !plataforma::fecha_desde_iso(fila.fecha))
                throw Invalida{"fecha no es una fecha ISO sin hora: '" + fila.fecha + "'"};
            const double cantidad = leer_real(q.getColumn(6), "cantidad");
            const double neta = leer_real(q.getColumn(7), "venta_neta");
            // This comes before the range test because NaN compares false with everything and
            // would pass both `cantidad <= 0` and `neta < 0`.
            if (!std::isfinite(cantidad) || !std::isfinite(neta)) throw Invalida{"no finito"};
            // SQLite reads a NULL as integer 0, so without this check a missing client or product
            // would become id 0.
            if (q.getColumn(4).isNull() || q.getColumn(5).isNull()) throw Invalida{"ID vacio"};
            // No line is passed over: a snapshot holds every VENTA line, or there is none.
            if (cantidad <= 0 || neta < 0) throw Invalida{"VENTA con cantidad no positiva o importe negativo"};
            fila.cantidad = cantidad;
            fila.venta_neta = neta;
        } catch (const Invalida& e) {
            throw ErrorValor("Venta " + std::to_string(fila.venta_id) +
                             ": fecha, ID o cantidad/importe invalidos: " + e.detalle);
        }
        fila.empresa_id = q.getColumn(1).getInt64();
        if (!q.getColumn(3).isNull()) fila.fecha_importacion = q.getColumn(3).getString();
        fila.cliente_id = q.getColumn(4).getInt64();
        fila.producto_id = q.getColumn(5).getInt64();
        fila.carga_id = q.getColumn(8).getInt64();
        // Product 42 without a catalogue text becomes "ID-42" and "Producto 42". These texts are
        // part of the hashed row, so renaming a product or a client changes the snapshot hash even
        // if no sale changed.
        fila.sku = texto_o(q.getColumn(9), "ID-" + std::to_string(fila.producto_id));
        fila.producto = texto_o(q.getColumn(10), "Producto " + std::to_string(fila.producto_id));
        fila.cliente = texto_o(q.getColumn(11), "Cliente " + std::to_string(fila.cliente_id));
        f(std::move(fila));
    }
}

}  // namespace

SalesSnapshot read_snapshot(const std::filesystem::path& db_path, std::int64_t empresa_id, const std::string& cutoff,
                            const std::function<void(SQLite::Database&)>& en_la_lectura) {
    std::error_code ec;
    // With an error_code these calls return an empty path on failure instead of throwing; the next
    // line then repeats the plain absolute path, which does throw.
    std::filesystem::path ruta = std::filesystem::weakly_canonical(std::filesystem::absolute(db_path, ec), ec);
    if (ruta.empty()) ruta = std::filesystem::absolute(db_path);
    if (!std::filesystem::is_regular_file(ruta, ec))
        throw plataforma::ErrorArchivoNoEncontrado("No existe la base comercial: " + ruta.string());

    SalesSnapshot snap;
    snap.empresa_id = empresa_id;
    snap.cutoff = cutoff;
    {
        SQLite::Database con = sqlite_context::abrir_solo_lectura(
            ruta, {.espera_ms = ESPERA_MS, .query_only = true, .parametros_uri = ""});
        // One transaction makes the count, the rows and the callback see the same state, even if
        // another connection writes meanwhile.
        sqlite_context::Transaccion lectura(con);
        snap.rows.reserve(static_cast<std::size_t>(contar_filas(con, empresa_id, cutoff)));
        leer_filas(con, empresa_id, cutoff, [&snap](FilaVenta&& f) { snap.rows.push_back(std::move(f)); });
        // Runs after the rows are read but before the transaction ends; if it throws, no snapshot
        // is returned.
        if (en_la_lectura) en_la_lectura(con);
        lectura.confirmar();
    }
    // Computed once the connection is closed, from the cut-off, company and rows alone, so
    // n_ventas need not be set yet.
    snap.hash = snapshot_hash(snap);
    snap.n_ventas = static_cast<std::int64_t>(snap.rows.size());
    return snap;
}

namespace {

// Writes the canonical JSON of a snapshot in pieces of about 1 MiB, so a
// digest never needs the whole text in memory: its cut and company, with
// `completo` its hash and count, then each row `filas` hands to the writer
// it is given, in that order.
template <class Filas, class Destino>
void escribir_canonico(const std::string& cutoff, std::int64_t empresa_id, const SalesSnapshot* completo, Filas&& filas,
                       Destino&& destino) {
    constexpr std::size_t TRAMO = std::size_t{1} << 20;
    std::string out;
    // The 4096 bytes beyond the 1,048,576 of a piece leave space for the row that crosses the
    // limit; a longer row only makes the text grow.
    out.reserve(TRAMO + 4096);
    out += "{\"cutoff\":";
    plataforma::json_anexar_texto(out, cutoff);
    out += ",\"empresa_id\":";
    anexar_entero(out, empresa_id);
    // The two extra keys fall between empresa_id and rows, which keeps the alphabetical order.
    if (completo) {
        out += ",\"hash\":";
        plataforma::json_anexar_texto(out, completo->hash);
        out += ",\"n_ventas\":";
        anexar_entero(out, completo->n_ventas);
    }
    out += ",\"rows\":[";
    bool primera = true;
    filas([&](const FilaVenta& f) {
        if (!primera) out += ',';
        primera = false;
        anexar_fila(out, f);
        // Checked after a whole row, so pieces are cut only between rows and the buffer is reused.
        if (out.size() >= TRAMO) {
            destino(std::string_view(out));
            out.clear();
        }
    });
    out += "]}";
    // The last piece goes out even without rows, ending in "rows":[], so an empty snapshot still
    // has a hash.
    destino(std::string_view(out));
}

// Adapts a snapshot held in memory to the row-feeding writer above, replaying its rows in stored
// order.
template <class Destino>
void escribir_canonico(const SalesSnapshot& snap, bool completo, Destino&& destino) {
    escribir_canonico(
        snap.cutoff, snap.empresa_id, completo ? &snap : nullptr,
        [&snap](auto&& escribir) {
            for (const auto& f : snap.rows) escribir(f);
        },
        destino);
}

}  // namespace

std::string canonical_bytes(const SalesSnapshot& snap, bool completo) {
    std::string todo;
    // An estimate of 300 bytes per row, used only to limit regrowing: 1000 rows reserve 300,256
    // bytes.
    todo.reserve(256 + snap.rows.size() * 300);
    escribir_canonico(snap, completo, [&](std::string_view tramo) { todo += tramo; });
    return todo;
}

std::string canonical_bytes(const Json& value) { return plataforma::json_canonico(value); }

std::string digest(const Json& value) { return plataforma::sha256_hex(canonical_bytes(value)); }

std::string snapshot_hash(const SalesSnapshot& snap) {
    plataforma::Sha256 sha;
    // Written without `completo`, so the hash never covers itself and whatever snap.hash holds
    // does not matter.
    escribir_canonico(snap, false, [&](std::string_view tramo) { sha.actualizar(tramo); });
    return sha.hex();
}

std::string hash_de_ventas(SQLite::Database& con, std::int64_t empresa_id, const std::string& cutoff) {
    plataforma::Sha256 sha;
    escribir_canonico(
        cutoff, empresa_id, nullptr,
        [&](auto&& escribir) { leer_filas(con, empresa_id, cutoff, [&](FilaVenta&& f) { escribir(f); }); },
        [&](std::string_view tramo) { sha.actualizar(tramo); });
    return sha.hex();
}

// Accepts both canonical forms: hash and n_ventas may be absent, while at() throws for the other
// keys. The hash is taken as written, not recomputed from the rows.
SalesSnapshot snapshot_from_json(const Json& r) {
    SalesSnapshot s;
    s.empresa_id = r.at("empresa_id").get<std::int64_t>();
    s.cutoff = r.at("cutoff").get<std::string>();
    if (r.contains("hash")) s.hash = r.at("hash").get<std::string>();
    for (const auto& x : r.at("rows")) {
        FilaVenta f;
        f.venta_id = x.at("venta_id").get<std::int64_t>();
        f.empresa_id = x.at("empresa_id").get<std::int64_t>();
        f.fecha = x.at("fecha").get<std::string>();
        if (!x.at("fecha_importacion").is_null()) f.fecha_importacion = x.at("fecha_importacion").get<std::string>();
        f.carga_id = x.at("carga_id").get<std::int64_t>();
        f.cliente_id = x.at("cliente_id").get<std::int64_t>();
        f.producto_id = x.at("producto_id").get<std::int64_t>();
        f.cantidad = x.at("cantidad").get<double>();
        f.venta_neta = x.at("venta_neta").get<double>();
        f.sku = x.at("sku").get<std::string>();
        f.producto = x.at("producto").get<std::string>();
        f.cliente = x.at("cliente").get<std::string>();
        s.rows.push_back(std::move(f));
    }
    s.n_ventas =
        r.contains("n_ventas") ? r.at("n_ventas").get<std::int64_t>() : static_cast<std::int64_t>(s.rows.size());
    return s;
}

std::string utcnow() {
    // The program's clock in UTC, "YYYY-MM-DD HH:MM:SS", written ISO with its offset.
    std::string t = core::plataforma::ahora_utc_sqlite();
    // Position 10 is the space between date and time: "2024-05-03 10:20:30" becomes
    // "2024-05-03T10:20:30+00:00".
    t[10] = 'T';
    return t + "+00:00";
}

}  // namespace core::forecast::sales_reader
