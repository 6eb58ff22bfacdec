// The one pass over a company's sale lines and the figures read from it.
#include "core/servicios/resultados/historial_ventas.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/almacen/sentencia_cruda.hpp"

namespace core::servicios::historial_ventas {

namespace {

namespace rp = core::servicios::resultados_periodos;
using core::plataforma::Valor;

// date() writes "YYYY-MM-DD" (digits); its YYYYMMDD number sorts as the text.
std::optional<std::int32_t> dia_de(const char* texto, int largo) {
    // Only ten characters are accepted, and a null text gives no day, so callers can pass on a
    // failed date() as it comes.
    if (!texto || largo != 10) return std::nullopt;
    // The digits build one number: "2026-11-02" becomes 20261102. Positions 4 and 7 are skipped
    // without a look at what they hold.
    std::int32_t v = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) continue;
        if (texto[i] < '0' || texto[i] > '9') return std::nullopt;
        v = v * 10 + (texto[i] - '0');
    }
    return v;
}

// A stored "YYYY-MM-DD" that SQLite's date() hands back unchanged: month 01
// to 12, day 01 to 31 (no check against the month's length, as SQLite).
bool es_dia_iso(const char* t, int largo) {
    // The length goes first: the fixed positions read below exist only in a ten-character text.
    if (largo != 10 || t[4] != '-' || t[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    const int mes = (t[5] - '0') * 10 + (t[6] - '0');
    const int dia = (t[8] - '0') * 10 + (t[9] - '0');
    return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
}

// Same YYYYMMDD form as the stored days, so the ends of a range compare with them as plain
// integers.
std::int32_t dia_de(Fecha f) { return f.anio() * 10000 + static_cast<std::int32_t>(f.mes() * 100 + f.dia()); }

std::string texto_dia(std::int32_t dia) {
    char t[16];
    // Undoes the packing: 20261102 / 10000 is 2026, 20261102 / 100 % 100 is 11 and 20261102 % 100
    // is 2, padded back to "2026-11-02".
    std::snprintf(t, sizeof t, "%04d-%02d-%02d", dia / 10000, dia / 100 % 100, dia % 100);
    return t;
}

using Sentencia = core::SentenciaCruda;

}  // namespace

// Loads the manageable clients, then the product brands, then walks the sale lines once in
// whatever order SQLite returns them. Since no order is asked for, firsts and latests are kept by
// comparison rather than by position. Purchases are sorted at the end because marcas() depends on
// it.
Historial Historial::leer(SQLite::Database& con, std::int64_t empresa_id,
                          const std::optional<std::string>& marca_columna) {
    Historial h;
    {
        // Each manageable client starts with an empty record. The map must be full before the sale
        // lines are read: a client not found in it then is taken as not manageable for the rest of
        // the pass.
        SQLite::Statement st(con, "SELECT c.cliente_id_orbel FROM clientes c WHERE " + rp::_cliente_sql("c"));
        while (st.executeStep()) h.gestionables_.try_emplace(st.getColumn(0).getInt64());
    }
    // The brand of each product, as the brand queries wrote it; by product id
    // in a table when the ids are dense (they are the table's row ids). A
    // product whose brand is missing or blank carries none: an export without
    // brands never makes "no brand" one brand every client buys.
    std::unordered_map<std::int64_t, std::int32_t> marca_producto;
    std::vector<std::int32_t> marca_por_id;  // -1: no such product
    if (marca_columna) {
        // A column name cannot be a bound parameter, so it goes into the query text by way of
        // _alias_sql.
        const std::string col = "p." + rp::_alias_sql(*marca_columna);
        SQLite::Statement st(con, "SELECT p.producto_id_orbel, TRIM(" + col + ") FROM productos p WHERE NULLIF(TRIM(" +
                                      col + "),'') IS NOT NULL");
        std::unordered_map<std::string, std::int32_t> marcas;
        std::int64_t mayor = -1;
        while (st.executeStep()) {
            // A new brand takes the number of brands seen before it: the first text gets 0, the
            // next different one 1, and a repeated text keeps its number.
            const auto [it, nueva] =
                marcas.try_emplace(st.getColumn(1).getString(), static_cast<std::int32_t>(marcas.size()));
            const std::int64_t id = st.getColumn(0).getInt64();
            marca_producto[id] = it->second;
            mayor = std::max(mayor, id);
        }
        // The table is built only while the highest id stays below four times the branded products
        // plus 1024: with 1000 products, up to id 5023. One negative id rules it out, as ids are
        // used as positions. Otherwise the hash map answers.
        if (mayor >= 0 && mayor < 4 * static_cast<std::int64_t>(marca_producto.size()) + 1024 &&
            std::all_of(marca_producto.begin(), marca_producto.end(), [](const auto& e) { return e.first >= 0; })) {
            marca_por_id.assign(static_cast<std::size_t>(mayor + 1), -1);
            for (const auto& [id, m] : marca_producto) marca_por_id[static_cast<std::size_t>(id)] = m;
        }
    }
    const auto marca_de = [&](std::int64_t producto) -> std::int32_t {
        // A sale line may name a product beyond the table's end or without a brand; both give -1,
        // as the map's path does.
        if (!marca_por_id.empty())
            return producto >= 0 && producto < static_cast<std::int64_t>(marca_por_id.size())
                       ? marca_por_id[static_cast<std::size_t>(producto)]
                       : -1;
        const auto it = marca_producto.find(producto);
        return it == marca_producto.end() ? -1 : it->second;
    };

    // The row values are read as SQLite would compare and sum them: the
    // treatment by its text, a NULL amount as 0, any text amount (never
    // equal to 0 for SQLite) as above 0 with the number it begins with. The
    // day is date(fecha): a stored "YYYY-MM-DD" is its own date(), anything
    // else asks SQLite.
    Sentencia sentencia(con,
                        "SELECT cliente_id_orbel, producto_id_orbel, carga_id, fecha, "
                        "tratamiento_movimiento, venta_neta, costo_total FROM ventas WHERE empresa_id=?");
    sqlite3_stmt* const q = sentencia.q;
    sqlite3_bind_int64(q, 1, empresa_id);
    Sentencia fecha_sqlite(con, "SELECT date(?1)");
    std::string fecha_leida;
    const auto dia_sql = [&]() -> const char* {
        // The statement is reused for many rows, and SQLite refuses a new binding on one that has
        // been stepped and not reset.
        sqlite3_reset(fecha_sqlite.q);
        // Binding the column's value keeps its storage type, so date() sees a number as a number
        // and a text as a text.
        sqlite3_bind_value(fecha_sqlite.q, 1, sqlite3_column_value(q, 3));
        if (!fecha_sqlite.paso()) return nullptr;
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(fecha_sqlite.q, 0));
        if (!t) return nullptr;
        // Copied because SQLite's text pointer dies at the next reset. The copy lasts until the
        // next call, which is enough for the row being read.
        fecha_leida.assign(t, static_cast<std::size_t>(sqlite3_column_bytes(fecha_sqlite.q, 0)));
        return fecha_leida.c_str();
    };
    const auto es_texto = [q](int col, std::string_view valor) {
        // The type is tested before the text is asked for, since sqlite3_column_text would convert
        // a number or blob in place.
        if (sqlite3_column_type(q, col) != SQLITE_TEXT) return false;
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, col));
        return std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(q, col))) == valor;
    };
    // Every client with a VENTA line, by dense index.
    struct ClienteLeido {
        std::int64_t id;
        Cliente* gestionable;  // nothing: not manageable or not in clientes
        // Earliest day of any VENTA line and earliest day of one with a positive amount; a client
        // with only undated lines keeps both empty.
        std::optional<std::int32_t> venta, compra;
    };
    std::vector<ClienteLeido> leidos;
    std::unordered_map<std::int64_t, std::int32_t> indice_cliente, indice_carga;
    std::optional<std::int32_t> corte;
    // The month, load totals and load index of the previous line are remembered, so runs of lines
    // that share them skip the lookup. This holds because inserting into a std::map moves none of
    // its elements.
    auto mes_actual = h.meses_.end();
    std::int64_t carga_actual = 0;
    TotalesCarga* totales = nullptr;
    std::int32_t carga_indice = -1;
    std::int64_t carga_indice_id = 0;
    while (sentencia.paso()) {
        const char* fecha = nullptr;
        if (sqlite3_column_type(q, 3) == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 3));
            // The text is used where SQLite holds it, and the month key below still points into
            // it, so the statement must not step before the row is done.
            fecha = es_dia_iso(t, sqlite3_column_bytes(q, 3)) ? t : dia_sql();
        } else if (sqlite3_column_type(q, 3) != SQLITE_NULL) {
            fecha = dia_sql();
        }
        const std::optional<std::int32_t> dia = fecha ? dia_de(fecha, 10) : std::nullopt;
        const bool venta = es_texto(4, "VENTA");
        const bool venta_o_ajuste = venta || es_texto(4, "AJUSTE");
        const std::int64_t carga_id = sqlite3_column_int64(q, 2);
        // The cut looks at the treatment alone: a VENTA line with a zero or negative amount moves
        // it too, although it is no purchase.
        if (venta && dia && (!corte || *dia > *corte)) corte = dia;
        const int tipo_importe = sqlite3_column_type(q, 5);
        const double importe = tipo_importe == SQLITE_NULL ? 0.0 : sqlite3_column_double(q, 5);
        if (venta_o_ajuste) {
            if (!totales || carga_id != carga_actual) {
                totales = &h.cargas_[carga_id];
                carga_actual = carga_id;
            }
            ++totales->lineas;
            totales->venta += importe;
            const bool con_costo = sqlite3_column_type(q, 6) != SQLITE_NULL;
            if (con_costo) totales->costo += sqlite3_column_double(q, 6);
            totales->costos.contar(con_costo, importe);
            if (dia) {
                // The first seven characters are the month: "2026-11-02" adds to "2026-11".
                // Undated lines count in their load's totals but in no month.
                const std::string_view clave(fecha, 7);
                if (mes_actual == h.meses_.end() || mes_actual->first != clave)
                    mes_actual = h.meses_.try_emplace(std::string(clave), 0.0).first;
                mes_actual->second += importe;
            }
        }
        // AJUSTE lines end here: they weigh in the load and month sums, never in the cut, the
        // first days or the purchases.
        if (!venta) continue;
        // SQLite sorts texts and blobs above any number, so a text such as "abc" passes as
        // positive here while adding 0 to the sums above.
        const bool positiva =
            tipo_importe == SQLITE_TEXT || tipo_importe == SQLITE_BLOB || (tipo_importe != SQLITE_NULL && importe > 0);
        const std::int64_t cliente_id = sqlite3_column_int64(q, 0);
        // The dense index is the client's position in leidos, fixed at their first VENTA line.
        // Purchases store this index, not the id.
        const auto [it_cliente, nuevo] =
            indice_cliente.try_emplace(cliente_id, static_cast<std::int32_t>(leidos.size()));
        if (nuevo) {
            const auto g = h.gestionables_.find(cliente_id);
            // The pointer into gestionables_ stays good through the loop, as that map gains no
            // entry after its first load.
            leidos.push_back({cliente_id, g == h.gestionables_.end() ? nullptr : &g->second, {}, {}});
        }
        const std::int32_t indice = it_cliente->second;
        ClienteLeido& l = leidos[static_cast<std::size_t>(indice)];
        if (dia) {
            if (!l.venta || *dia < *l.venta) l.venta = dia;
            if (positiva && (!l.compra || *dia < *l.compra)) l.compra = dia;
        }
        if (!positiva || !l.gestionable) continue;  // purchases of manageable clients from here
        Cliente& c = *l.gestionable;
        // Recorded before the day is checked: an undated purchase still sets the client's lowest
        // load, but never their first purchase day.
        if (!c.carga_compra || carga_id < *c.carga_compra) c.carga_compra = carga_id;
        if (!dia) continue;
        if (!c.primera_compra || *dia < *c.primera_compra) c.primera_compra = dia;
        const std::int32_t marca = marca_de(sqlite3_column_int64(q, 1));
        if (marca < 0) continue;
        // The negative index marks that nothing is remembered yet; the id alone could not tell,
        // because 0 might be a real load.
        if (carga_indice < 0 || carga_id != carga_indice_id) {
            // Loads get an index only when a dated purchase with a brand reaches this point, so
            // ids_carga_ may hold fewer loads than cargas_.
            const auto [it, nueva] = indice_carga.try_emplace(carga_id, static_cast<std::int32_t>(h.ids_carga_.size()));
            if (nueva) h.ids_carga_.push_back(carga_id);
            carga_indice = it->second;
            carga_indice_id = carga_id;
        }
        h.compras_.push_back(Compra{indice, marca, *dia, carga_indice});
    }
    // Follows the order of leidos, so position i of ids_cliente_ is the client whose purchases
    // carry index i. Clients that are not manageable are included, both here and in the first
    // days.
    for (const auto& l : leidos) {
        h.ids_cliente_.push_back(l.id);
        if (l.venta) h.primeras_.venta.emplace(l.id, texto_dia(*l.venta));
        if (l.compra) h.primeras_.compra.emplace(l.id, texto_dia(*l.compra));
    }
    // The latest day goes through its text to become a date; one like 20260230, which is no real
    // date, leaves the cut empty and no earlier day takes its place.
    if (corte) h.corte = rp::_fecha(Valor{texto_dia(*corte)});
    // Sorting puts each client's purchases of a brand together with days ascending, the layout
    // marcas() walks.
    std::sort(h.compras_.begin(), h.compras_.end());
    // std::unique drops only neighbours, hence the sort first. Two lines of the same client,
    // brand, day and load become one; the same day in two loads stays as two, so that each load
    // can still be asked for.
    h.compras_.erase(std::unique(h.compras_.begin(), h.compras_.end()), h.compras_.end());
    h.compras_.shrink_to_fit();
    return h;
}

const TotalesCarga& Historial::carga(std::int64_t carga_id) const {
    // An unknown load shares this one zeroed record, so a reference can be returned without adding
    // an entry to the map.
    static const TotalesCarga VACIA;
    const auto it = cargas_.find(carga_id);
    return it == cargas_.end() ? VACIA : it->second;
}

costo_agrupado::CostoLineas Historial::costos() const {
    costo_agrupado::CostoLineas r;
    for (const auto& [_, c] : cargas_) r += c.costos;
    return r;
}

std::int64_t Historial::clientes_nuevos_periodo(Fecha inicio, Fecha fin) const {
    std::int64_t n = 0;
    for (const auto& [id, c] : gestionables_)
        if (c.primera_compra && *c.primera_compra >= dia_de(inicio) && *c.primera_compra <= dia_de(fin)) ++n;
    return n;
}

std::int64_t Historial::clientes_nuevos_carga(std::int64_t carga_id) const {
    std::int64_t n = 0;
    // An empty optional equals no load. As each client keeps a single lowest load, they count as
    // new in one load at most.
    for (const auto& [id, c] : gestionables_)
        if (c.carga_compra == carga_id) ++n;
    return n;
}

// `elegir(compra)` tells whether a purchase belongs to the range or load; per
// client and brand the first chosen day and the latest day before it.
template <class Elegir>
std::vector<PrimeraMarca> Historial::marcas(Elegir elegir) const {
    std::vector<PrimeraMarca> r;
    // Each turn takes one run [desde, hasta) of the same client and brand, which the sorted order
    // keeps in one piece.
    for (std::size_t desde = 0; desde < compras_.size();) {
        std::size_t hasta = desde + 1;
        while (hasta < compras_.size() && compras_[hasta].cliente == compras_[desde].cliente &&
               compras_[hasta].marca == compras_[desde].marca)
            ++hasta;
        for (std::size_t i = desde; i < hasta; ++i) {
            if (!elegir(compras_[i])) continue;
            const std::int32_t primera = compras_[i].dia;
            std::optional<std::string> previa;
            // Looks back over the whole run, including purchases outside the range or load. The
            // strict comparison passes over the same day in another load: with January 5 in load 1
            // and March 9 in loads 2 and 3, asking for load 3 gives March 9 as first and January 5
            // as previous.
            for (std::size_t j = i; j > desde; --j)
                if (compras_[j - 1].dia < primera) {
                    previa = texto_dia(compras_[j - 1].dia);
                    break;
                }
            // One result per run at most: the first chosen purchase ends the search, and a run
            // with none chosen adds nothing.
            r.push_back(PrimeraMarca{ids_cliente_[compras_[i].cliente], texto_dia(primera), std::move(previa)});
            break;
        }
        desde = hasta;
    }
    return r;
}

std::vector<PrimeraMarca> Historial::marcas_periodo(Fecha inicio, Fecha fin) const {
    const std::int32_t desde = dia_de(inicio), hasta = dia_de(fin);
    return marcas([&](const Compra& c) { return c.dia >= desde && c.dia <= hasta; });
}

std::vector<PrimeraMarca> Historial::marcas_carga(std::int64_t carga_id) const {
    const auto it = std::find(ids_carga_.begin(), ids_carga_.end(), carga_id);
    // A load with no dated, branded purchase by a manageable client was never indexed and gives an
    // empty list.
    if (it == ids_carga_.end()) return {};
    const auto indice_carga = static_cast<std::int32_t>(it - ids_carga_.begin());
    return marcas([&](const Compra& c) { return c.carga == indice_carga; });
}

}  // namespace core::servicios::historial_ventas
