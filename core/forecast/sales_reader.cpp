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

struct Invalida {
    std::string detalle;
};

// A stored number: a text must hold one, and NULL is none.
double leer_real(const SQLite::Column& c, const char* nombre) {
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

std::string texto_o(const SQLite::Column& c, const std::string& omision) {
    if (c.isNull()) return omision;
    std::string t = c.getString();
    return t.empty() ? omision : t;
}

void anexar_entero(std::string& out, std::int64_t v) { out += std::to_string(v); }

void anexar_real(std::string& out, double v) {
    if (!std::isfinite(v))
        throw ErrorValor("El JSON canónico no admite valores no finitos: " + plataforma::texto_real(v) + ".");
    out += plataforma::texto_real(v);
}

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
    return read_snapshot(db_path, empresa_id, cutoff, {});
}

std::int64_t contar_filas(SQLite::Database& con, std::int64_t empresa_id, const std::string& cutoff) {
    SQLite::Statement n(con, SQL_CUENTA);
    n.bind(1, static_cast<int64_t>(empresa_id));
    n.bind(2, cutoff);
    return n.executeStep() ? n.getColumn(0).getInt64() : 0;
}

SalesSnapshot read_snapshot(const std::filesystem::path& db_path, std::int64_t empresa_id, const std::string& cutoff,
                            const std::function<void(SQLite::Database&)>& en_la_lectura) {
    std::error_code ec;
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
        sqlite_context::Transaccion lectura(con);
        snap.rows.reserve(static_cast<std::size_t>(contar_filas(con, empresa_id, cutoff)));
        SQLite::Statement q(con, SQL_VENTAS);
        q.bind(1, static_cast<int64_t>(empresa_id));
        q.bind(2, cutoff);
        while (q.executeStep()) {
            FilaVenta f;
            f.venta_id = q.getColumn(0).getInt64();
            try {
                f.fecha = q.getColumn(2).isNull() ? std::string() : q.getColumn(2).getString();
                // A plain calendar date: a time of day or any other form is refused.
                if (f.fecha.size() != 10 || !plataforma::fecha_desde_iso(f.fecha))
                    throw Invalida{"fecha no es una fecha ISO sin hora: '" + f.fecha + "'"};
                const double cantidad = leer_real(q.getColumn(6), "cantidad");
                const double neta = leer_real(q.getColumn(7), "venta_neta");
                if (!std::isfinite(cantidad) || !std::isfinite(neta)) throw Invalida{"no finito"};
                if (q.getColumn(4).isNull() || q.getColumn(5).isNull()) throw Invalida{"ID vacio"};
                // No line is passed over: a snapshot holds every VENTA line, or there is none.
                if (cantidad <= 0 || neta < 0) throw Invalida{"VENTA con cantidad no positiva o importe negativo"};
                f.cantidad = cantidad;
                f.venta_neta = neta;
            } catch (const Invalida& e) {
                throw ErrorValor("Venta " + std::to_string(f.venta_id) +
                                 ": fecha, ID o cantidad/importe invalidos: " + e.detalle);
            }
            f.empresa_id = q.getColumn(1).getInt64();
            if (!q.getColumn(3).isNull()) f.fecha_importacion = q.getColumn(3).getString();
            f.cliente_id = q.getColumn(4).getInt64();
            f.producto_id = q.getColumn(5).getInt64();
            f.carga_id = q.getColumn(8).getInt64();
            f.sku = texto_o(q.getColumn(9), "ID-" + std::to_string(f.producto_id));
            f.producto = texto_o(q.getColumn(10), "Producto " + std::to_string(f.producto_id));
            f.cliente = texto_o(q.getColumn(11), "Cliente " + std::to_string(f.cliente_id));
            snap.rows.push_back(std::move(f));
        }
        if (en_la_lectura) en_la_lectura(con);
        lectura.confirmar();
    }
    snap.hash = snapshot_hash(snap);
    snap.n_ventas = static_cast<std::int64_t>(snap.rows.size());
    return snap;
}

namespace {

// Writes the canonical JSON of the snapshot in pieces of about 1 MiB, so a
// digest never needs the whole text in memory.
template <class Destino>
void escribir_canonico(const SalesSnapshot& snap, bool completo, Destino&& destino) {
    constexpr std::size_t TRAMO = std::size_t{1} << 20;
    std::string out;
    out.reserve(TRAMO + 4096);
    out += "{\"cutoff\":";
    plataforma::json_anexar_texto(out, snap.cutoff);
    out += ",\"empresa_id\":";
    anexar_entero(out, snap.empresa_id);
    if (completo) {
        out += ",\"hash\":";
        plataforma::json_anexar_texto(out, snap.hash);
        out += ",\"n_ventas\":";
        anexar_entero(out, snap.n_ventas);
    }
    out += ",\"rows\":[";
    for (std::size_t i = 0; i < snap.rows.size(); ++i) {
        if (i) out += ',';
        anexar_fila(out, snap.rows[i]);
        if (out.size() >= TRAMO) {
            destino(std::string_view(out));
            out.clear();
        }
    }
    out += "]}";
    destino(std::string_view(out));
}

}  // namespace

std::string canonical_bytes(const SalesSnapshot& snap, bool completo) {
    std::string todo;
    todo.reserve(256 + snap.rows.size() * 300);
    escribir_canonico(snap, completo, [&](std::string_view tramo) { todo += tramo; });
    return todo;
}

std::string canonical_bytes(const Json& value) { return plataforma::json_canonico(value); }

std::string digest(const Json& value) { return plataforma::sha256_hex(canonical_bytes(value)); }

std::string snapshot_hash(const SalesSnapshot& snap) {
    plataforma::Sha256 sha;
    escribir_canonico(snap, false, [&](std::string_view tramo) { sha.actualizar(tramo); });
    return sha.hex();
}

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
    t[10] = 'T';
    return t + "+00:00";
}

}  // namespace core::forecast::sales_reader
