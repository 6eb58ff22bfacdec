// The panorama's shared read: the lines of all its ranges in one pass over
// the (empresa_id, fecha) index, and the aggregate and client sales that the
// situation and the drivers take from them.
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "core/plataforma/formato.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/almacen/sentencia_cruda.hpp"

namespace core::servicios::resultados_panorama_v1::detalle {

namespace pf = core::plataforma;

namespace {

// Packs the date as yyyymmdd, so that comparing two integers orders them by calendar: 2024-03-05
// gives 20240305. en_rango compares this number with the dia that leer builds from text, so both
// must keep the same layout.
std::int32_t numero_dia(Fecha f) { return f.anio() * 10000 + static_cast<std::int32_t>(f.mes() * 100 + f.dia()); }

// SQLite's TRIM(x): spaces only, both ends.
std::string_view sin_espacios(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

// The view points into SQLite's own buffer and ends with the next step, so callers copy what they
// keep. The text is fetched before the byte count, which then measures that same text; NULL comes
// back as an empty view.
std::string_view texto_columna(sqlite3_stmt* q, int col) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, col));
    return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(q, col))) : std::string_view();
}

double numero_columna(sqlite3_stmt* q, int col) {
    return sqlite3_column_type(q, col) == SQLITE_NULL ? 0.0 : sqlite3_column_double(q, col);
}

using Sentencia = core::SentenciaCruda;

template <class Mapa>
std::int32_t indice(Mapa& m, std::vector<std::string>& v, std::string_view t) {
    // The size is read before the text is appended, so the number in the map is the position the
    // text takes in the vector: the first new text gets 0, the next 1, and a repeat gets its old
    // number.
    const auto [it, nuevo] = m.try_emplace(std::string(t), static_cast<std::int32_t>(v.size()));
    if (nuevo) v.emplace_back(t);
    return it->second;
}

}  // namespace

// Lines outside the given ranges are not loaded, so a later sum over some other range would find
// just the part that is here. The seller filter is fixed at this point too, which is why the
// functions that take the shared read have no seller parameter.
LineasPanorama LineasPanorama::leer(SQLite::Database& con, std::int64_t empresa_id,
                                    std::vector<std::pair<Fecha, Fecha>> rangos,
                                    const std::optional<std::string>& vendedor) {
    LineasPanorama r;
    {
        // NULL names are left out, so cliente() answers nullptr both for an unknown id and for a
        // client stored without a name.
        Sentencia c(con, "SELECT cliente_id_orbel, razon_social FROM clientes");
        while (c.paso())
            if (sqlite3_column_type(c.q, 1) != SQLITE_NULL)
                r.clientes_.emplace(sqlite3_column_int64(c.q, 0), std::string(texto_columna(c.q, 1)));
        Sentencia p(con, "SELECT producto_id_orbel, producto FROM productos");
        while (p.paso())
            if (sqlite3_column_type(p.q, 1) != SQLITE_NULL)
                r.productos_.emplace(sqlite3_column_int64(p.q, 0), std::string(texto_columna(p.q, 1)));
    }
    // Overlapping or touching ranges are read as one, in ascending order, so
    // the lines of any range keep the index's order.
    std::erase_if(rangos, [](const auto& x) { return x.second < x.first; });
    std::sort(rangos.begin(), rangos.end());
    std::vector<std::pair<Fecha, Fecha>> unidos;
    for (const auto& x : rangos) {
        // The extra day joins neighbours: 1 to 31 January and 1 to 29 February become one range.
        // The max keeps the longer end when a range lies inside the previous one. Joining also
        // stops a line that belongs to two ranges from being stored, and summed, twice.
        if (!unidos.empty() && x.first <= unidos.back().second + 1)
            unidos.back().second = std::max(unidos.back().second, x.second);
        else unidos.push_back(x);
    }
    const FiltroVendedor f = _vend_filter(vendedor);
    // date() gives NULL for a text it cannot read and BETWEEN then drops the line, so the loop
    // below can index the day column without a NULL test. The seller clause goes last because its
    // parameters are bound from 6 on.
    const std::string sql =
        "SELECT v.venta_id, v.cliente_id_orbel, v.producto_id_orbel, v.vendedor, v.fecha, date(v.fecha), "
        "v.tratamiento_movimiento, v.venta_neta, v.costo_total, v.cantidad, v.documento FROM ventas v "
        "WHERE v.empresa_id=? AND v.fecha>=? AND v.fecha<? AND date(v.fecha) BETWEEN ? AND ? "
        "AND v.tratamiento_movimiento IN ('VENTA','AJUSTE')" +
        f.clausula;
    // Declared outside the loop over ranges, so a seller or document met in two ranges keeps one
    // index.
    std::unordered_map<std::string, std::int32_t> vendedores, documentos;
    for (const auto& [ini, fin] : unidos) {
        Sentencia s(con, sql);
        sqlite3_bind_int64(s.q, 1, empresa_id);
        s.texto(2, pf::texto_iso(ini));
        s.texto(3, pf::texto_iso(fin + 1));
        s.texto(4, pf::texto_iso(ini));
        s.texto(5, pf::texto_iso(fin));
        int i = 6;
        for (const auto& p : f.parametros) s.texto(i++, p);
        sqlite3_stmt* const q = s.q;
        while (s.paso()) {
            LineaPanorama l;
            l.venta_id = sqlite3_column_int64(q, 0);
            l.cliente = sqlite3_column_int64(q, 1);
            l.producto = sqlite3_column_int64(q, 2);
            if (sqlite3_column_type(q, 3) != SQLITE_NULL)
                l.vendedor = indice(vendedores, r.vendedores_, texto_columna(q, 3));
            // date() of a day inside the bounds is "YYYY-MM-DD".
            const std::string_view fecha = texto_columna(q, 4);
            const std::string_view dia = texto_columna(q, 5);
            // The positions skip the hyphens at 4 and 7, so "2024-03-05" becomes 20240305. The
            // digits are added onto l.dia, which has to start at 0.
            for (int k : {0, 1, 2, 3, 5, 6, 8, 9}) l.dia = l.dia * 10 + (dia[static_cast<std::size_t>(k)] - '0');
            // A stored offset can move the day: date('2024-01-31T23:30-05:00') is 2024-02-01. The
            // full text is kept for such lines alone; for the others the day number is enough.
            if (fecha.size() < 10 || fecha.substr(0, 10) != dia) {
                l.fecha_rara = static_cast<std::int32_t>(r.fechas_raras_.size());
                r.fechas_raras_.emplace_back(fecha);
            }
            l.es_venta = texto_columna(q, 6) == "VENTA";
            l.venta = numero_columna(q, 7);
            // Noted apart because the next line turns a NULL cost into 0.0, and the cost checks
            // must tell a missing cost from a real zero.
            l.costo_nulo = sqlite3_column_type(q, 8) == SQLITE_NULL;
            l.costo = numero_columna(q, 8);
            l.cantidad = numero_columna(q, 9);
            if (sqlite3_column_type(q, 10) != SQLITE_NULL) {
                const std::string_view doc = sin_espacios(texto_columna(q, 10));
                if (!doc.empty()) l.documento = indice(documentos, r.documentos_, doc);
            }
            r.lineas_.push_back(l);
        }
    }
    return r;
}

bool LineasPanorama::en_rango(const LineaPanorama& l, Fecha inicio, Fecha fin) const {
    if (l.dia < numero_dia(inicio) || l.dia > numero_dia(fin)) return false;
    if (l.fecha_rara < 0) return true;
    // A stored text that does not begin with its day: the index bounds decide too.
    const std::string& t = fechas_raras_[static_cast<std::size_t>(l.fecha_rara)];
    // Repeats the text bounds of the SQL read. The text '2024-01-31T23:30-05:00', whose day is
    // 2024-02-01, is out of a range that starts on 2024-02-01, but in one that runs from January
    // through February.
    return t >= pf::texto_iso(inicio) && t < pf::texto_iso(fin + 1);
}

const std::string* LineasPanorama::cliente(std::int64_t id) const {
    const auto it = clientes_.find(id);
    return it == clientes_.end() ? nullptr : &it->second;
}

const std::string* LineasPanorama::producto(std::int64_t id) const {
    const auto it = productos_.find(id);
    return it == productos_.end() ? nullptr : &it->second;
}

CorteYVendedores corte_y_vendedores(SQLite::Database& con, std::int64_t empresa_id) {
    CorteYVendedores r;
    std::optional<std::string> corte;            // MAX(date(fecha)) of the VENTA lines
    std::unordered_set<std::string> vendedores;  // the distinct stored sellers
    {
        // One pass serves both answers: sellers come from all the company's lines, whatever their
        // treatment, while the CASE leaves a NULL date on lines that are not VENTA, so those never
        // move the cut.
        Sentencia s(con,
                    "SELECT vendedor, CASE WHEN tratamiento_movimiento='VENTA' THEN date(fecha) END "
                    "FROM ventas WHERE empresa_id=?");
        sqlite3_bind_int64(s.q, 1, empresa_id);
        std::string anterior;
        bool hay_anterior = false;
        while (s.paso()) {
            if (sqlite3_column_type(s.q, 0) != SQLITE_NULL) {
                const std::string_view v = texto_columna(s.q, 0);
                // Lines come in runs of the same seller: skip the set for a repeat.
                if (!hay_anterior || v != anterior) {
                    anterior.assign(v);
                    hay_anterior = true;
                    vendedores.emplace(v);
                }
            }
            if (sqlite3_column_type(s.q, 1) != SQLITE_NULL) {
                const std::string_view d = texto_columna(s.q, 1);
                // ISO days order as text just as they do as dates, so the comparison needs no
                // parsing.
                if (!corte || d > *corte) corte = std::string(d);
            }
        }
    }
    if (corte) r.corte = rp::_fecha(Valor{*corte});
    // As the catalogue's query: distinct TRIM(vendedor) (spaces), blanks out,
    // by bytes; then each trimmed as the catalogue does.
    std::vector<std::string> recortados;
    for (const auto& v : vendedores) {
        const std::string_view t = sin_espacios(v);
        if (!t.empty()) recortados.emplace_back(t);
    }
    // unique removes neighbours only, so the sort must come first. Stored "ANA" and "ANA " have
    // both become "ANA" by now and leave one entry.
    std::sort(recortados.begin(), recortados.end());
    recortados.erase(std::unique(recortados.begin(), recortados.end()), recortados.end());
    for (const auto& t : recortados) {
        std::string v = pf::recortar(t);
        if (!v.empty()) r.vendedores.push_back(std::move(v));
    }
    return r;
}

rp::AgregadoPeriodo agregado(const LineasPanorama& l, const std::optional<Fecha>& inicio,
                             const std::optional<Fecha>& fin) {
    rp::AgregadoPeriodo r;
    if (!inicio || !fin) return r;
    double venta = 0.0, costo = 0.0, unidades = 0.0;
    costo_agrupado::CostoLineas costos;
    std::unordered_set<std::int64_t> clientes;
    std::unordered_set<std::string> documentos;
    std::string clave;
    l.recorrer(*inicio, *fin, [&](const LineaPanorama& x) {
        venta += x.venta;
        costo += x.costo;
        costos.contar(!x.costo_nulo, x.venta);
        unidades += x.es_venta ? x.cantidad : 0.0;
        // Adjustments stop here: they count in sale, cost and cost completeness, but not in units,
        // clients or documents.
        if (!x.es_venta) return;
        clientes.insert(x.cliente);
        // cliente:date:document (trimmed) or the line's id, as one text.
        clave = std::to_string(x.cliente);
        char dia[48];
        std::snprintf(dia, sizeof dia, ":%04d-%02d-%02d:", x.dia / 10000, x.dia / 100 % 100, x.dia % 100);
        clave += dia;
        clave += x.documento >= 0 ? l.documento(x.documento) : std::to_string(x.venta_id);
        documentos.insert(clave);
    });
    r.inicio = pf::texto_iso(*inicio);
    r.fin = pf::texto_iso(*fin);
    r.venta = venta;
    r.costo = costo;
    r.costos_completos = costos.completo();
    r.utilidad = costos.publicar(r.venta - r.costo);
    if (r.utilidad && r.venta != 0.0) r.margen = *r.utilidad / r.venta;
    r.clientes = static_cast<std::int64_t>(clientes.size());
    r.documentos = static_cast<std::int64_t>(documentos.size());
    // The sale includes adjustments while the divisor counts VENTA documents: 900 sold, -100
    // adjusted and 4 documents give a ticket of 200.
    if (r.documentos != 0) r.ticket = r.venta / static_cast<double>(r.documentos);
    r.unidades = unidades;
    return r;
}

// The ordered map matters: callers walk it by ascending client id. A client whose lines cancel out
// stays in it with 0.
std::map<std::int64_t, double> venta_por_cliente(const LineasPanorama& l, Fecha inicio, Fecha fin) {
    std::map<std::int64_t, double> m;
    l.recorrer(inicio, fin, [&](const LineaPanorama& x) { m[x.cliente] += x.venta; });
    return m;
}

}  // namespace core::servicios::resultados_panorama_v1::detalle
