// Line keys, client and product master records and their writers.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/entrada/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"

namespace core::importador {

using core::plataforma::TipoCelda;

// Builds client and product master records from import lines and stores them, giving back a map
// from line key to database id. crear_claves adds the two key columns, construir folds the lines
// of each key into one Registro, and guardar updates the stored row it matches or inserts a new
// one. Keys must therefore exist before records are built. Clients and products share this path
// through DefinicionMaestro; the public functions convert between Registro and the typed records
// by position, so the order of descriptivos binds them together. valor_sql stands apart and turns
// a cell into a bindable value, with NaN as null.
ValorSql valor_sql(const Celda& valor) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return std::monostate{};
        case TipoCelda::texto: return std::string(valor.texto);
        case TipoCelda::entero: return valor.entero;
        case TipoCelda::real:
            if (std::isnan(valor.real)) return std::monostate{};
            return valor.real;
        // SQLite has no boolean storage class, so true goes in as 1 and false as 0.
        case TipoCelda::booleano: return std::int64_t{valor.booleano ? 1 : 0};
        case TipoCelda::fecha_hora: return valor.fecha_hora.texto();
    }
    // Reached if tipo holds none of the listed kinds; such a cell is treated as null.
    return std::monostate{};
}

namespace {

// Trimmed plain text of a cell; missing gives "".
std::string texto_recortado(const ColumnaCeldas& c, std::size_t i) {
    // Missing cells are settled first, so texto_de below is never asked to render one.
    if (c.celda(i).falta()) return {};
    if (c.tipo(i) == TipoCelda::texto) return std::string(plataforma::recortar_vista(c.texto(i)));
    return std::string(plataforma::recortar_vista(plataforma::texto_de(c.celda(i))));
}

// Plain text of a cell as it stands; missing gives nothing.
std::optional<std::string> texto_o_nada(const ColumnaCeldas& c, std::size_t i) {
    // Nothing is trimmed here, unlike texto_recortado: stored texts keep their surrounding spaces,
    // and a cell of spaces counts as a value.
    if (c.celda(i).falta()) return std::nullopt;
    if (c.tipo(i) == TipoCelda::texto) return std::string(c.texto(i));
    return plataforma::texto_de(c.celda(i));
}

// The key is the trimmed id or, when that is empty, the prefix plus the trimmed name. An id " C10
// " gives "C10"; no id and the name "Tienda Sur" give "NOMBRE|Tienda Sur". Lines with neither get
// the bare "NOMBRE|" and so end up in one group.
ColumnaCeldas columna_clave(const TablaCeldas& t, const char* nombre, const char* origen, const char* nombre_col,
                            std::string_view prefijo) {
    const ColumnaCeldas& id = t.columna(origen);
    const ColumnaCeldas& nom = t.columna(nombre_col);
    ColumnaCeldas c(nombre);
    c.reservar(t.filas(), t.filas() * 12);
    std::string clave;
    for (std::size_t i = 0; i < t.filas(); ++i) {
        clave = texto_recortado(id, i);
        if (clave.empty()) {
            // The same string is reused for each line; assign drops the previous key before the
            // name is appended.
            clave.assign(prefijo);
            clave += texto_recortado(nom, i);
        }
        c.agregar_texto(clave);
    }
    return c;
}

// ---- generic master ---------------------------------------------------------------

struct DefinicionMaestro {
    // These names are looked up in the line table by construir; the key column is the one
    // crear_claves adds.
    const char* columna_clave;              // clave_cliente
    const char* columna_id;                 // id_cliente (line)
    const char* columna_nombre;             // razon_social (line)
    // The order matters: it fixes the positions in Registro::descriptivos, the placeholder numbers
    // in guardar and the indexes used by construir_clientes and construir_productos.
    std::vector<const char*> descriptivos;  // line columns = stored columns
    // Prefix for a record with a source id but no usable name: "CLIENTE " and id C10 give "CLIENTE
    // C10".
    const char* nombre_sin_nombre;          // "CLIENTE "
    const char* nombre_sin_nada;            // "CLIENTE SIN NOMBRE "
    // stored table
    const char* tabla;
    // Integer id of the stored row: the update finds its row by it, and the returned map carries
    // it.
    const char* id_interno;
    // Source id as stored; null for records that came without one.
    const char* id_origen;
    const char* nombre_guardado;
    const char* fecha_primera;
    const char* fecha_ultima;
};

// Initialised by position, so a field added to DefinicionMaestro has to be added here and in
// PRODUCTO at the same place. The names go into the SQL text unquoted and must be plain
// identifiers.
const DefinicionMaestro CLIENTE{"clave_cliente",
                                "id_cliente",
                                "razon_social",
                                {"vendedor", "canal", "segmento", "zona", "estado", "ciudad"},
                                "CLIENTE ",
                                "CLIENTE SIN NOMBRE ",
                                "clientes",
                                "cliente_id_orbel",
                                "id_cliente_origen",
                                "razon_social",
                                "fecha_primera_compra",
                                "fecha_ultima_compra"};
// Four descriptive columns against six for clients; guardar numbers its placeholders from the
// length of this list.
const DefinicionMaestro PRODUCTO{"clave_producto",
                                 "sku",
                                 "producto",
                                 {"marca", "categoria", "subcategoria", "familia"},
                                 "PRODUCTO ",
                                 "PRODUCTO SIN NOMBRE ",
                                 "productos",
                                 "producto_id_orbel",
                                 "sku_origen",
                                 "producto",
                                 "fecha_primera_venta",
                                 "fecha_ultima_venta"};

// Common form of both masters between the typed records and the SQL. clave links back to the lines
// and is not written to the table.
struct Registro {
    std::string clave;
    // Its presence decides how guardar looks for the stored row: by source id if set, by name if
    // not.
    std::optional<std::string> origen;
    std::string nombre;
    std::vector<std::optional<std::string>> descriptivos;
    // Earliest and latest date among the VENTA lines; both empty when the key has no dated sale.
    std::optional<std::string> primera, ultima;
};

// A first pass groups the lines by key, a second builds one record per key in ascending key order.
// Name, source id and descriptive values all come from the single latest line, so a null there is
// kept even if an older line had a value. The dates come from the sales of the whole group.
std::vector<Registro> construir(const TablaCeldas& t, const DefinicionMaestro& d) {
    const ColumnaCeldas& clave = t.columna(d.columna_clave);
    const ColumnaCeldas& id = t.columna(d.columna_id);
    const ColumnaCeldas& nombre = t.columna(d.columna_nombre);
    const ColumnaCeldas& fecha = t.columna("fecha");
    const ColumnaCeldas& tratamiento = t.columna("tratamiento_movimiento");
    std::vector<const ColumnaCeldas*> descriptivos;
    for (const char* c : d.descriptivos) descriptivos.push_back(&t.columna(c));

    struct Grupo {
        std::size_t ultima = 0;  // latest line
        // Views into the text of the fecha column, valid while the table is left unchanged.
        std::optional<std::string_view> primera, final_;
    };
    // Keyed by views into the key column, which spares a copy of the key per line.
    std::unordered_map<std::string_view, Grupo> grupos;
    // A date that is not text counts as no date. Dates are compared as text, which follows the
    // calendar for year-first forms of fixed width, such as "2024-01-31" before "2024-02-01".
    auto fecha_de = [&](std::size_t i) -> std::optional<std::string_view> {
        if (fecha.celda(i).falta()) return std::nullopt;
        if (fecha.tipo(i) != TipoCelda::texto) return std::nullopt;
        return fecha.texto(i);
    };
    for (std::size_t i = 0; i < t.filas(); ++i) {
        // Lines without a usable text key belong to no record and are passed over.
        if (clave.es_nulo(i) || clave.tipo(i) != TipoCelda::texto) continue;
        const std::string_view k = clave.texto(i);
        if (plataforma::recortar_vista(k).empty()) continue;
        const auto f = fecha_de(i);
        // The first line of a key starts as its latest; nuevo is false for the lines after it.
        auto [it, nuevo] = grupos.try_emplace(k, Grupo{i, std::nullopt, std::nullopt});
        Grupo& g = it->second;
        if (!nuevo) {
            // Lines ordered by date with undated lines last; among equals the
            // later line of the table is the latest.
            const auto fu = fecha_de(g.ultima);
            // For rows dated 2024-03-01, 2024-02-01 and undated, the latest stays row 0 at row 1
            // and moves to row 2. Once an undated line is the latest, only another undated line
            // replaces it.
            if (!f || (fu && *f >= *fu)) g.ultima = i;
        }
        // An adjustment may supply the name and the descriptive values above, but it does not move
        // the first or last date.
        if (f && tratamiento.tipo(i) == TipoCelda::texto && tratamiento.texto(i) == "VENTA") {
            if (!g.primera || *f < *g.primera) g.primera = f;
            if (!g.final_ || *f > *g.final_) g.final_ = f;
        }
    }
    std::vector<std::string_view> claves;
    claves.reserve(grupos.size());
    for (const auto& [k, g] : grupos) claves.push_back(k);
    // The hash map has no defined order; sorting makes the record order, and with it the order of
    // inserts in guardar, repeatable.
    std::sort(claves.begin(), claves.end());

    std::vector<Registro> registros;
    registros.reserve(claves.size());
    for (const auto k : claves) {
        const Grupo& g = grupos.at(k);
        Registro r;
        r.clave = std::string(k);
        r.origen = texto_o_nada(id, g.ultima);
        auto n = texto_o_nada(nombre, g.ultima);
        // Trimming serves only to detect a blank name; a usable name is stored as it was written.
        if (n && !plataforma::recortar_vista(*n).empty()) {
            r.nombre = std::move(*n);
        } else if (r.origen) {
            r.nombre = d.nombre_sin_nombre + *r.origen;
        } else {
            // With neither name nor id the key makes the name: key "NOMBRE|" gives "CLIENTE SIN
            // NOMBRE NOMBRE|".
            r.nombre = d.nombre_sin_nada + r.clave;
        }
        for (const ColumnaCeldas* c : descriptivos) r.descriptivos.push_back(texto_o_nada(*c, g.ultima));
        // The dates are copied out of the views so that the record can outlive the table.
        if (g.primera) r.primera = std::string(*g.primera);
        if (g.final_) r.ultima = std::string(*g.final_);
        registros.push_back(std::move(r));
    }
    return registros;
}

// An empty optional is bound as SQL NULL, which is distinct from an empty text.
void enlazar_texto(SQLite::Statement& q, int i, const std::optional<std::string>& v) {
    if (v) q.bind(i, *v);
    else q.bind(i);
}

// Stored masters of the company, indexed by source id and by name (lowest id
// first). Kept up to date with this writer's own updates and inserts, so each
// record sees the writes of the records before it.
class IndiceMaestros {
public:
    // Reads the company's rows once, so guardar needs no query per record. There is no filter on
    // activo: an inactive row can match too, and the update then sets it active again. Table and
    // column names cannot be bound and are joined into the text; the company id is bound.
    IndiceMaestros(SQLite::Database& con, std::int64_t empresa_id, const DefinicionMaestro& d) {
        SQLite::Statement q(con, std::string("SELECT ") + d.id_interno + ", " + d.id_origen + ", " + d.nombre_guardado +
                                     " FROM " + d.tabla + " WHERE empresa_id=?");
        q.bind(1, empresa_id);
        while (q.executeStep()) {
            const std::int64_t id = q.getColumn(0).getInt64();
            const auto origen = q.getColumn(1);
            // Rows with a null source id are reachable by name alone.
            if (!origen.isNull()) por_origen_[origen.getString()].insert(id);
            const auto nombre = q.getColumn(2);
            if (!nombre.isNull()) {
                por_nombre_[nombre.getString()].insert(id);
                nombre_de_[id] = nombre.getString();
            }
        }
    }

    std::optional<std::int64_t> por_origen(const std::string& origen) const { return menor(por_origen_, origen); }
    // Covers every named row, including those with a source id, so a record without an id can
    // match a client stored with one.
    std::optional<std::int64_t> por_nombre(const std::string& nombre) const { return menor(por_nombre_, nombre); }

    // Moves the id from the set of its old name to that of the new one, keeping por_nombre_ and
    // nombre_de_ in step. An id without a known name, such as a new row, is simply added.
    void renombrar(std::int64_t id, const std::string& nombre) {
        auto it = nombre_de_.find(id);
        if (it != nombre_de_.end()) {
            if (it->second == nombre) return;
            auto& ids = por_nombre_[it->second];
            ids.erase(id);
            if (ids.empty()) por_nombre_.erase(it->second);
        }
        // Overwritten only now, because the old name was still needed above to find and erase its
        // set.
        nombre_de_[id] = nombre;
        por_nombre_[nombre].insert(id);
    }
    void agregar(std::int64_t id, const std::optional<std::string>& origen, const std::string& nombre) {
        if (origen) por_origen_[*origen].insert(id);
        renombrar(id, nombre);
    }

private:
    // The sets are ordered, so the first element is the lowest id: of 3 and 7, 3 wins.
    static std::optional<std::int64_t> menor(const std::unordered_map<std::string, std::set<std::int64_t>>& m,
                                             const std::string& k) {
        auto it = m.find(k);
        if (it == m.end() || it->second.empty()) return std::nullopt;
        return *it->second.begin();
    }
    std::unordered_map<std::string, std::set<std::int64_t>> por_origen_, por_nombre_;
    // Reverse of por_nombre_; renombrar needs it to know which set an id has to leave.
    std::unordered_map<std::int64_t, std::string> nombre_de_;
};

// Expects each record to hold as many descriptivos as the definition lists, since the placeholders
// are counted from the definition. It opens no transaction, so how its writes are grouped is up to
// the caller.
Mapa guardar(SQLite::Database& con, std::int64_t empresa_id, const std::vector<Registro>& registros,
             const DefinicionMaestro& d) {
    Mapa mapa;
    if (registros.empty()) return mapa;
    IndiceMaestros indice(con, empresa_id, d);

    std::string set_desc, cols_desc, marcas_desc;
    // ?1 is the row id and ?2 the name, so the first descriptive column gets ?3. Clients end at ?8
    // with dates ?9 and ?10; products end at ?6 with dates ?7 and ?8.
    int n = 2;
    for (const char* c : d.descriptivos) {
        set_desc += std::string(", ") + c + "=?" + std::to_string(++n);
        cols_desc += std::string(", ") + c;
        marcas_desc += ", ?";
    }
    // Numbered placeholders let each date appear several times in the update while being bound
    // once.
    const std::string p1 = "?" + std::to_string(n + 1), p2 = "?" + std::to_string(n + 2);
    // Example: a stored first date 2024-02-01 and a new 2024-01-15 give 2024-01-15; a stored last
    // date 2024-03-01 and a null new one leave it as it is.
    const std::string f1 = d.fecha_primera, f2 = d.fecha_ultima;
    // A missing new date keeps the stored one, a missing stored date takes the
    // new one; otherwise the earlier (first) or later (last) of the two.
    SQLite::Statement actualizar(con, std::string("UPDATE ") + d.tabla + " SET " + d.nombre_guardado + "=?2" +
                                          set_desc + ", " + f1 + "=CASE WHEN " + p1 + " IS NULL THEN " + f1 + " WHEN " +
                                          f1 + " IS NULL OR " + p1 + "<" + f1 + " THEN " + p1 + " ELSE " + f1 +
                                          " END, " + f2 + "=CASE WHEN " + p2 + " IS NULL THEN " + f2 + " WHEN " + f2 +
                                          " IS NULL OR " + p2 + ">" + f2 + " THEN " + p2 + " ELSE " + f2 +
                                          " END, activo=1 WHERE " + d.id_interno + "=?1");
    // Placeholders here are plain and count from left to right, so the binds below must follow the
    // column list exactly.
    SQLite::Statement insertar(con, std::string("INSERT INTO ") + d.tabla + " (empresa_id, " + d.id_origen + ", " +
                                        d.nombre_guardado + cols_desc + ", " + f1 + ", " + f2 +
                                        ", activo) VALUES (?, ?, ?" + marcas_desc + ", ?, ?, 1)");

    for (const Registro& r : registros) {
        // A source id that is not stored leads to an insert even if the name exists; there is no
        // second try by name.
        const std::optional<std::int64_t> encontrado =
            r.origen ? indice.por_origen(*r.origen) : indice.por_nombre(r.nombre);
        std::int64_t id = 0;
        if (encontrado) {
            id = *encontrado;
            // A statement that has run must be reset before SQLite accepts new bindings.
            actualizar.reset();
            actualizar.clearBindings();
            actualizar.bind(1, id);
            actualizar.bind(2, r.nombre);
            // Name and descriptive values are replaced outright, so a null clears what was stored;
            // only the dates are merged. The source id column is not touched.
            for (std::size_t j = 0; j < r.descriptivos.size(); ++j)
                enlazar_texto(actualizar, int(j) + 3, r.descriptivos[j]);
            enlazar_texto(actualizar, n + 1, r.primera);
            enlazar_texto(actualizar, n + 2, r.ultima);
            actualizar.exec();
            // Without this, a later record without an id would still be matched against the old
            // name.
            indice.renombrar(id, r.nombre);
        } else {
            insertar.reset();
            insertar.clearBindings();
            int k = 1;
            insertar.bind(k++, empresa_id);
            enlazar_texto(insertar, k++, r.origen);
            insertar.bind(k++, r.nombre);
            for (const auto& v : r.descriptivos) enlazar_texto(insertar, k++, v);
            enlazar_texto(insertar, k++, r.primera);
            enlazar_texto(insertar, k++, r.ultima);
            insertar.exec();
            // Must be read before the next insert on this connection, which would change it.
            id = con.getLastInsertRowid();
            indice.agregar(id, r.origen, r.nombre);
        }
        mapa[r.clave] = id;
    }
    return mapa;
}

}  // namespace

// Leaves the caller's table intact at the cost of a full copy; the result matches that of the
// overload below.
TablaCeldas crear_claves(const TablaCeldas& dataframe) {
    TablaCeldas t = dataframe;
    t.agregar_columna(columna_clave(dataframe, "clave_cliente", "id_cliente", "razon_social", "NOMBRE|"));
    t.agregar_columna(columna_clave(dataframe, "clave_producto", "sku", "producto", "PRODUCTO|"));
    return t;
}

TablaCeldas crear_claves(TablaCeldas&& dataframe) {
    // Both keys are computed before the move, because afterwards the source table can no longer be
    // relied on for its columns.
    ColumnaCeldas cc = columna_clave(dataframe, "clave_cliente", "id_cliente", "razon_social", "NOMBRE|");
    ColumnaCeldas cp = columna_clave(dataframe, "clave_producto", "sku", "producto", "PRODUCTO|");
    TablaCeldas t = std::move(dataframe);
    t.agregar_columna(std::move(cc));
    t.agregar_columna(std::move(cp));
    return t;
}

std::vector<RegistroCliente> construir_clientes(const TablaCeldas& dataframe) {
    std::vector<RegistroCliente> salida;
    // The temporary vector lives for the whole loop, so its strings can be moved out instead of
    // copied.
    for (auto& r : construir(dataframe, CLIENTE)) {
        RegistroCliente c;
        c.clave_cliente = std::move(r.clave);
        c.id_cliente_origen = std::move(r.origen);
        c.razon_social = std::move(r.nombre);
        // Indexes 0 to 5 follow the order of CLIENTE.descriptivos; reordering that list without
        // these lines would mix up the fields.
        c.vendedor = std::move(r.descriptivos[0]);
        c.canal = std::move(r.descriptivos[1]);
        c.segmento = std::move(r.descriptivos[2]);
        c.zona = std::move(r.descriptivos[3]);
        c.estado = std::move(r.descriptivos[4]);
        c.ciudad = std::move(r.descriptivos[5]);
        c.fecha_primera_compra = std::move(r.primera);
        c.fecha_ultima_compra = std::move(r.ultima);
        salida.push_back(std::move(c));
    }
    return salida;
}

std::vector<RegistroProducto> construir_productos(const TablaCeldas& dataframe) {
    std::vector<RegistroProducto> salida;
    for (auto& r : construir(dataframe, PRODUCTO)) {
        RegistroProducto p;
        p.clave_producto = std::move(r.clave);
        p.sku_origen = std::move(r.origen);
        p.producto = std::move(r.nombre);
        // Indexes 0 to 3 follow PRODUCTO.descriptivos.
        p.marca = std::move(r.descriptivos[0]);
        p.categoria = std::move(r.descriptivos[1]);
        p.subcategoria = std::move(r.descriptivos[2]);
        p.familia = std::move(r.descriptivos[3]);
        p.fecha_primera_venta = std::move(r.primera);
        p.fecha_ultima_venta = std::move(r.ultima);
        salida.push_back(std::move(p));
    }
    return salida;
}

// Converts back to the common form and returns the client id for each clave_cliente. The records
// are copied, so the caller keeps its own.
Mapa guardar_clientes(SQLite::Database& conexion, std::int64_t empresa_id,
                      const std::vector<RegistroCliente>& clientes) {
    std::vector<Registro> registros;
    registros.reserve(clientes.size());
    for (const auto& c : clientes) {
        // Positional too: the inner list must stay in the order of CLIENTE.descriptivos, or values
        // would be bound to the wrong columns.
        registros.push_back({c.clave_cliente,
                             c.id_cliente_origen,
                             c.razon_social,
                             {c.vendedor, c.canal, c.segmento, c.zona, c.estado, c.ciudad},
                             c.fecha_primera_compra,
                             c.fecha_ultima_compra});
    }
    return guardar(conexion, empresa_id, registros, CLIENTE);
}

Mapa guardar_productos(SQLite::Database& conexion, std::int64_t empresa_id,
                       const std::vector<RegistroProducto>& productos) {
    std::vector<Registro> registros;
    registros.reserve(productos.size());
    for (const auto& p : productos) {
        // The inner list follows PRODUCTO.descriptivos, as the placeholders in guardar do.
        registros.push_back({p.clave_producto,
                             p.sku_origen,
                             p.producto,
                             {p.marca, p.categoria, p.subcategoria, p.familia},
                             p.fecha_primera_venta,
                             p.fecha_ultima_venta});
    }
    return guardar(conexion, empresa_id, registros, PRODUCTO);
}

}  // namespace core::importador
