// Line fingerprints, occurrence numbers and the batch insert of sales lines.
#include <openssl/evp.h>
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/entrada/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::importador {

using core::plataforma::TipoCelda;

const std::vector<std::string>& CAMPOS_HUELLA() {
    static const std::vector<std::string> campos = {
        "fecha",    "documento", "tipo_documento", "estado_documento",    "id_cliente",      "razon_social", "sku",
        "producto", "cantidad",  "venta_neta",     "venta_con_impuestos", "precio_unitario", "costo_total",  "almacen"};
    return campos;
}

namespace {

// Appends the cell's text in place: the common kinds build no temporary string.
void agregar_texto_celda(std::string& salida, const ColumnaCeldas* c, std::size_t i) {
    if (!c) return;
    switch (c->tipo(i)) {
        case TipoCelda::nulo: return;
        case TipoCelda::texto: salida += c->texto(i); return;
        case TipoCelda::real: {
            const double v = c->real(i);
            if (!std::isnan(v)) plataforma::anexar_real(salida, v);
            return;
        }
        case TipoCelda::entero: {
            char buf[24];
            const auto fin = std::to_chars(buf, buf + sizeof buf, c->entero(i)).ptr;
            salida.append(buf, fin);
            return;
        }
        default: salida += plataforma::texto_de(c->celda(i)); return;
    }
}

std::array<const ColumnaCeldas*, 14> columnas_huella(const TablaCeldas& t) {
    std::array<const ColumnaCeldas*, 14> cols{};
    for (std::size_t j = 0; j < cols.size(); ++j) cols[j] = &t.columna(CAMPOS_HUELLA()[j]);
    return cols;
}

void componer(std::string& salida, const std::array<const ColumnaCeldas*, 14>& cols, std::size_t i) {
    salida.clear();
    for (std::size_t j = 0; j < cols.size(); ++j) {
        if (j) salida += '|';
        agregar_texto_celda(salida, cols[j], i);
    }
}

// SHA-256 of many short texts with one digest context.
using Digesto = std::array<unsigned char, 32>;

struct HashDigesto {
    std::size_t operator()(const Digesto& d) const noexcept {
        std::size_t h;
        std::memcpy(&h, d.data(), sizeof h);  // the digest's own bytes are already uniform
        return h;
    }
};

class Huellero {
public:
    Huellero() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr), EVP_MD_free), ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!md_ || !ctx_) throw plataforma::ErrorEjecucion("No se pudo iniciar el cálculo SHA-256.");
    }
    Digesto digerir(std::string_view datos) {
        Digesto d;
        unsigned int n = 0;
        if (EVP_DigestInit_ex2(ctx_.get(), md_.get(), nullptr) != 1 ||
            EVP_DigestUpdate(ctx_.get(), datos.data(), datos.size()) != 1 ||
            EVP_DigestFinal_ex(ctx_.get(), d.data(), &n) != 1 || n != d.size()) {
            throw plataforma::ErrorEjecucion("Falló el cálculo SHA-256.");
        }
        return d;
    }
    static void hex(const Digesto& d, char* salida) {
        static const char* const digitos = "0123456789abcdef";
        for (std::size_t k = 0; k < d.size(); ++k) {
            salida[2 * k] = digitos[d[k] >> 4];
            salida[2 * k + 1] = digitos[d[k] & 0xF];
        }
    }

private:
    std::unique_ptr<EVP_MD, void (*)(EVP_MD*)> md_;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

std::pair<ColumnaCeldas, ColumnaCeldas> columnas_de_huella(const TablaCeldas& t) {
    const auto cols = columnas_huella(t);
    const std::size_t n = t.filas();
    ColumnaCeldas huella("huella_registro"), ocurrencia("ocurrencia_huella");
    huella.reservar(n, n * 64);
    ocurrencia.reservar(n);
    Huellero h;
    std::unordered_map<Digesto, std::int64_t, HashDigesto> vistas;
    vistas.reserve(n);
    std::string texto;
    char hex[64];
    for (std::size_t i = 0; i < n; ++i) {
        componer(texto, cols, i);
        const Digesto d = h.digerir(texto);
        Huellero::hex(d, hex);
        huella.agregar_texto(std::string_view(hex, sizeof hex));
        ocurrencia.agregar_entero(++vistas[d]);
    }
    return {std::move(huella), std::move(ocurrencia)};
}

struct Sentencia {
    sqlite3_stmt* s = nullptr;
    ~Sentencia() { sqlite3_finalize(s); }
};

[[noreturn]] void fallo_sqlite(sqlite3* db, int rc) {
    const std::string mensaje = sqlite3_errmsg(db);
    const int base = rc & 0xFF;
    if (base == SQLITE_CONSTRAINT) throw plataforma::ErrorIntegridadBD(mensaje);
    throw plataforma::ErrorOperacionalBD(mensaje);
}

void enlazar(sqlite3_stmt* s, int k, const ColumnaCeldas* c, std::size_t i) {
    if (!c) {
        sqlite3_bind_null(s, k);
        return;
    }
    switch (c->tipo(i)) {
        case TipoCelda::nulo: sqlite3_bind_null(s, k); break;
        case TipoCelda::texto: {
            const std::string_view t = c->texto(i);
            sqlite3_bind_text(s, k, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
            break;
        }
        case TipoCelda::entero: sqlite3_bind_int64(s, k, c->entero(i)); break;
        case TipoCelda::real: {
            const double v = c->real(i);
            if (std::isnan(v)) sqlite3_bind_null(s, k);
            else sqlite3_bind_double(s, k, v);
            break;
        }
        case TipoCelda::booleano: sqlite3_bind_int64(s, k, c->booleano(i) ? 1 : 0); break;
        case TipoCelda::fecha_hora: {
            const std::string t = c->fecha_hora(i).texto();
            sqlite3_bind_text(s, k, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

std::optional<std::int64_t> entero_de(const ColumnaCeldas& c, std::size_t i) {
    switch (c.tipo(i)) {
        case TipoCelda::entero: return c.entero(i);
        case TipoCelda::real: {
            const double v = c.real(i);
            if (!std::isfinite(v)) return std::nullopt;
            return static_cast<std::int64_t>(v);
        }
        case TipoCelda::booleano: return c.booleano(i) ? 1 : 0;
        case TipoCelda::texto: return plataforma::entero_desde_texto(c.texto(i));
        default: return std::nullopt;
    }
}

constexpr const char* SQL_VENTAS =
    "INSERT OR IGNORE INTO ventas (empresa_id, carga_id, fecha, documento, linea_documento, pedido, "
    "tipo_documento, estado_documento, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, "
    "vendedor, canal, segmento, zona, estado, ciudad, almacen, sucursal, cantidad, venta_bruta, descuento, "
    "descuento_pct, venta_neta, impuestos, venta_con_impuestos, precio_unitario, costo_unitario, costo_total, "
    "lista_precios, promocion, moneda, tipo_cambio, fila_origen, huella_registro, ocurrencia_huella) "
    "VALUES (?1, ?2, ?3, ?4, NULL, NULL, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, NULL, ?17, ?18, "
    "NULL, NULL, ?19, ?20, ?21, ?22, ?23, ?24, NULL, ?25, ?26, ?27, ?28, ?29, ?30)";

// The secondary indices of `ventas` (its keys stay: the line's and any
// SQLite owns), as stored.
std::vector<std::pair<std::string, std::string>> indices_propios_ventas(sqlite3* db) {
    std::vector<std::pair<std::string, std::string>> r;
    Sentencia q;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT m.name, m.sql FROM sqlite_master m JOIN pragma_index_list('ventas') l ON "
                                "l.name = m.name WHERE m.type = 'index' AND m.tbl_name = 'ventas' AND m.sql IS NOT "
                                "NULL AND l.\"unique\" = 0 ORDER BY m.name",
                                -1, &q.s, nullptr);
    if (rc != SQLITE_OK) fallo_sqlite(db, rc);
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
        r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0)),
                       reinterpret_cast<const char*>(sqlite3_column_text(q.s, 1)));
    }
    if (rc != SQLITE_DONE) fallo_sqlite(db, rc);
    return r;
}

bool ventas_vacia(sqlite3* db) {
    Sentencia q;
    int rc = sqlite3_prepare_v2(db, "SELECT 1 FROM ventas LIMIT 1", -1, &q.s, nullptr);
    if (rc != SQLITE_OK) fallo_sqlite(db, rc);
    rc = sqlite3_step(q.s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fallo_sqlite(db, rc);
    return rc == SQLITE_DONE;
}

// Whether `insertadas` new lines make the stored statistics of `ventas`
// stale: none stored, or a growth of a tenth or more over the rows counted.
bool estadisticas_vencidas(sqlite3* db, std::int64_t insertadas) {
    if (insertadas <= 0) return false;
    Sentencia q;
    if (sqlite3_prepare_v2(db, "SELECT stat FROM sqlite_stat1 WHERE tbl = 'ventas' LIMIT 1", -1, &q.s, nullptr) !=
        SQLITE_OK) {
        return true;  // no statistics table yet
    }
    const int rc = sqlite3_step(q.s);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) fallo_sqlite(db, rc);
        return true;
    }
    const char* stat = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
    const std::int64_t contadas = stat ? std::strtoll(stat, nullptr, 10) : 0;
    return insertadas * 10 >= contadas;
}

void ejecutar(sqlite3* db, const std::string& sql) {
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fallo_sqlite(db, rc);
}

}  // namespace

std::string texto_huella(const TablaCeldas& dataframe, std::size_t i) {
    std::string s;
    componer(s, columnas_huella(dataframe), i);
    return s;
}

TablaCeldas crear_huellas(const TablaCeldas& dataframe) {
    auto [huella, ocurrencia] = columnas_de_huella(dataframe);
    TablaCeldas t = dataframe;
    t.agregar_columna(std::move(huella));
    t.agregar_columna(std::move(ocurrencia));
    return t;
}

TablaCeldas crear_huellas(TablaCeldas&& dataframe) {
    auto [huella, ocurrencia] = columnas_de_huella(dataframe);
    TablaCeldas t = std::move(dataframe);
    t.agregar_columna(std::move(huella));
    t.agregar_columna(std::move(ocurrencia));
    return t;
}

namespace {

// `soltar`, when given, is the table itself: it is released once its lines
// are in, before the indices are rebuilt.
ResultadoVentas guardar(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                        const TablaCeldas& dataframe, const Mapa& mapa_clientes, const Mapa& mapa_productos,
                        TablaCeldas* soltar, std::vector<bool>* guardadas) {
    const std::size_t n = dataframe.filas();
    ResultadoVentas r;
    r.filas_preparadas = static_cast<std::int64_t>(n);
    if (guardadas) guardadas->assign(n, false);
    if (n == 0) return r;
    if (soltar) {
        // What the lines do not store (the master descriptions, the source
        // keys already in the fingerprint) goes before the rows are built.
        static const std::set<std::string, std::less<>> usadas = {"clave_cliente",
                                                                  "clave_producto",
                                                                  "fila_origen",
                                                                  "huella_registro",
                                                                  "ocurrencia_huella",
                                                                  "fecha",
                                                                  "documento",
                                                                  "tipo_documento",
                                                                  "estado_documento",
                                                                  "tratamiento_movimiento",
                                                                  "vendedor",
                                                                  "canal",
                                                                  "segmento",
                                                                  "zona",
                                                                  "estado",
                                                                  "ciudad",
                                                                  "almacen",
                                                                  "cantidad",
                                                                  "venta_bruta",
                                                                  "venta_neta",
                                                                  "impuestos",
                                                                  "venta_con_impuestos",
                                                                  "precio_unitario",
                                                                  "costo_unitario",
                                                                  "costo_total",
                                                                  "promocion",
                                                                  "moneda",
                                                                  "tipo_cambio"};
        for (std::size_t j = 0; j < soltar->num_columnas(); ++j) {
            ColumnaCeldas& c = soltar->columna_mutable(j);
            if (!usadas.count(c.nombre())) c = ColumnaCeldas(c.nombre());
        }
    }

    const ColumnaCeldas& clave_cliente = dataframe.columna("clave_cliente");
    const ColumnaCeldas& clave_producto = dataframe.columna("clave_producto");
    const ColumnaCeldas& fila_origen = dataframe.columna("fila_origen");
    const ColumnaCeldas& huella = dataframe.columna("huella_registro");
    const ColumnaCeldas& ocurrencia = dataframe.columna("ocurrencia_huella");
    const ColumnaCeldas& fecha = dataframe.columna("fecha");
    auto col = [&](const char* nombre) { return &dataframe.columna(nombre); };
    // Parameters ?3 .. ?7, then ?10 .. ?27 (?8 and ?9 are the master ids).
    const std::array<const ColumnaCeldas*, 5> cabeza = {col("fecha"), col("documento"), col("tipo_documento"),
                                                        col("estado_documento"), col("tratamiento_movimiento")};
    const std::array<const ColumnaCeldas*, 18> cuerpo = {
        col("vendedor"),        col("canal"),          col("segmento"),    col("zona"),
        col("estado"),          col("ciudad"),         col("almacen"),     col("cantidad"),
        col("venta_bruta"),     col("venta_neta"),     col("impuestos"),   col("venta_con_impuestos"),
        col("precio_unitario"), col("costo_unitario"), col("costo_total"), col("promocion"),
        col("moneda"),          col("tipo_cambio")};

    // Every line is prepared before the first insert: a line without its
    // masters or its numbers stops the import with nothing inserted.
    std::vector<std::int64_t> id_cliente(n), id_producto(n), filas(n), ocurrencias(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto ic = clave_cliente.tipo(i) != TipoCelda::texto ? mapa_clientes.end()
                                                                  : mapa_clientes.find(clave_cliente.texto(i));
        const auto ip = clave_producto.tipo(i) != TipoCelda::texto ? mapa_productos.end()
                                                                   : mapa_productos.find(clave_producto.texto(i));
        if (ic == mapa_clientes.end() || ip == mapa_productos.end()) {
            throw plataforma::ErrorValor(
                "Se encontró una línea importable sin relación válida de cliente o producto. Fila origen: " +
                plataforma::texto_de(fila_origen.celda(i)) +
                ", Cliente: " + plataforma::texto_de(clave_cliente.celda(i)) +
                ", Producto: " + plataforma::texto_de(clave_producto.celda(i)));
        }
        id_cliente[i] = ic->second;
        id_producto[i] = ip->second;
        const auto f = entero_de(fila_origen, i);
        const auto o = entero_de(ocurrencia, i);
        if (!f || !o) {
            throw plataforma::ErrorValor(
                "Una línea importable no tiene número de fila de origen u ocurrencia de huella.");
        }
        filas[i] = *f;
        ocurrencias[i] = *o;
    }

    sqlite3* db = conexion.getHandle();
    // Into an empty table the secondary indices are built once after the
    // rows (a sort each) instead of entry by entry; the drop and the rebuild
    // belong to the caller's transaction, so a failure leaves them as they
    // were. The line's key checks every row as it goes in.
    // (Into a table already holding rows they are kept: rebuilding them over
    // the stored rows as well measured slower, even for a batch as large as
    // the table.)
    std::vector<std::pair<std::string, std::string>> indices;
    if (n >= detalle::FILAS_INDICES_DIFERIDOS && ventas_vacia(db)) {
        indices = indices_propios_ventas(db);
        for (const auto& [nombre, sql] : indices)
            ejecutar(db, "DROP INDEX " + sqlite_context::citar_identificador(nombre));
    }
    Sentencia st;
    int rc = sqlite3_prepare_v3(db, SQL_VENTAS, -1, SQLITE_PREPARE_PERSISTENT, &st.s, nullptr);
    if (rc != SQLITE_OK) fallo_sqlite(db, rc);
    sqlite3_bind_int64(st.s, 1, empresa_id);
    sqlite3_bind_int64(st.s, 2, carga_id);

    // The load's own lines: the trigger that marks another program's inserts
    // is dropped for them (a line costs nothing more) and the load leaves its
    // own mark below.
    revision_ventas::empezar_insercion_propia(conexion);
    const sqlite3_int64 antes = sqlite3_total_changes64(db);
    for (std::size_t i = 0; i < n; ++i) {
        if (fecha.celda(i).falta()) {
            // `fecha` is required: the line cannot be stored and is counted apart.
            ++r.filas_sin_fecha;
            continue;
        }
        for (std::size_t j = 0; j < cabeza.size(); ++j) enlazar(st.s, 3 + static_cast<int>(j), cabeza[j], i);
        sqlite3_bind_int64(st.s, 8, id_cliente[i]);
        sqlite3_bind_int64(st.s, 9, id_producto[i]);
        for (std::size_t j = 0; j < cuerpo.size(); ++j) enlazar(st.s, 10 + static_cast<int>(j), cuerpo[j], i);
        sqlite3_bind_int64(st.s, 28, filas[i]);
        enlazar(st.s, 29, &huella, i);
        sqlite3_bind_int64(st.s, 30, ocurrencias[i]);
        rc = sqlite3_step(st.s);
        if (rc != SQLITE_DONE) fallo_sqlite(db, rc);
        const bool guardada = sqlite3_changes64(db) > 0;  // an ignored duplicate changes nothing
        if (guardadas) (*guardadas)[i] = guardada;
        if (guardada) {
            // The date as bound above: a text, or a date-time cell's text.
            const ColumnaCeldas& f = *cabeza[0];
            std::optional<std::string_view> dia;
            std::string texto_fecha;
            if (f.tipo(i) == TipoCelda::texto) {
                dia = f.texto(i);
            } else if (f.tipo(i) == TipoCelda::fecha_hora) {
                texto_fecha = f.fecha_hora(i).texto();
                dia = texto_fecha;
            }
            r.lineas.anotar(sqlite3_last_insert_rowid(db), dia);
        }
        sqlite3_reset(st.s);
    }
    r.filas_insertadas = static_cast<std::int64_t>(sqlite3_total_changes64(db) - antes);
    // The load's own mark: a copy of the lines written by another file of
    // this store whose lines reuse these ids (an older file put back and
    // loaded again, a sibling folder) names a mark this store never got.
    revision_ventas::terminar_insercion_propia(conexion, r.filas_insertadas > 0);
    if (soltar) {
        *soltar = TablaCeldas{};
        for (auto* v : {&id_cliente, &id_producto, &filas, &ocurrencias}) std::vector<std::int64_t>().swap(*v);
    }
    detalle::marcar("ventas_filas");
    for (const auto& indice : indices) ejecutar(db, indice.second);
    detalle::marcar("ventas_indices");
    if (estadisticas_vencidas(db, r.filas_insertadas)) {
        // Statistics that match the table keep the engines' reads on the
        // plans that suit its size (a scan, not an index that every line of
        // the company matches). A sampled ANALYZE cannot see that, so the
        // indices are read whole, once the table has grown by a tenth.
        ejecutar(db, "ANALYZE ventas");
    }
    r.filas_duplicadas = r.filas_preparadas - r.filas_sin_fecha - r.filas_insertadas;
    return r;
}

}  // namespace

ResultadoVentas guardar_ventas(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                               const TablaCeldas& dataframe, const Mapa& mapa_clientes, const Mapa& mapa_productos,
                               std::vector<bool>* guardadas) {
    return guardar(conexion, empresa_id, carga_id, dataframe, mapa_clientes, mapa_productos, nullptr, guardadas);
}

ResultadoVentas guardar_ventas(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                               TablaCeldas&& dataframe, const Mapa& mapa_clientes, const Mapa& mapa_productos,
                               std::vector<bool>* guardadas) {
    return guardar(conexion, empresa_id, carga_id, dataframe, mapa_clientes, mapa_productos, &dataframe, guardadas);
}

}  // namespace core::importador
