// One pass over a company's sales lines for the agenda's client economics and portfolio.
#include "core/servicios/agenda/historial_agenda.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/plataforma/fechas.hpp"
#include "core/almacen/sentencia_cruda.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"

namespace core::servicios::historial_agenda {

namespace pf = core::plataforma;

namespace {

using namespace std::string_literals;

// The whole company in store order (the table itself, not an index: the
// portfolio adds each client's lines up in that order, and a sequential read
// of the table is the cheapest whole pass).
constexpr const char* SQL_LINEAS =
    "SELECT v.cliente_id_orbel, v.fecha, v.producto_id_orbel, v.tratamiento_movimiento, v.cantidad, v.venta_neta, "
    "v.costo_total FROM ventas v NOT INDEXED WHERE v.empresa_id = ?1 AND v.cliente_id_orbel IS NOT NULL";

// The line notions of values that are not all numbers or NULL (a text or a
// blob in a numeric column, a number as the movement): SQLite decides them
// with the stages' own conditions, as it did over the stored line.
std::string sql_marcas() {
    namespace d = valor_cliente_agenda_v3::detalle;
    return "SELECT (CASE WHEN "s + d::SQL_PAGADA + " THEN 1 ELSE 0 END) + (CASE WHEN " + d::SQL_ECONOMICA +
           " THEN 2 ELSE 0 END) + (CASE WHEN " + d::SQL_SIN_COSTO + " THEN 4 ELSE 0 END) + (CASE WHEN " +
           d::SQL_BONIFICADA + " THEN 8 ELSE 0 END) + (CASE WHEN " + d::SQL_ECONOMICA + " AND " +
           costo_agrupado::sql_con_costo("v") +
           " THEN 32 ELSE 0 END) FROM (SELECT ?1 AS tratamiento_movimiento, ?2 AS cantidad, ?3 AS venta_neta, "
           "?4 AS costo_total) v";
}

bool numero_o_nulo(sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT || t == SQLITE_NULL;
}

// COALESCE(v, 0) of a number or NULL.
double numero(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL ? 0.0 : sqlite3_value_double(v); }

// The same notions as the SQL conditions for a movement that is text or NULL
// and numbers or NULL: = and IN compare the text's bytes, the amounts compare
// as numbers.
std::uint8_t marcas_de(sqlite3_value* tratamiento, sqlite3_value* cantidad, sqlite3_value* venta,
                       sqlite3_value* costo) {
    std::string_view t;
    bool con_texto = false;
    if (sqlite3_value_type(tratamiento) == SQLITE_TEXT) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(tratamiento));
        t = std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(tratamiento)));
        con_texto = true;
    }
    const bool es_venta = con_texto && t == "VENTA";
    const bool economica = es_venta || (con_texto && t == "AJUSTE");
    const double c = numero(cantidad), v = numero(venta);
    std::uint8_t m = 0;
    if (es_venta && c > 0 && v > 0) m |= PAGADA;
    if (economica) m |= ECONOMICA;
    if (economica && sqlite3_value_type(costo) == SQLITE_NULL && (std::fabs(v) > 0.000001 || std::fabs(c) > 0.000001))
        m |= SIN_COSTO;
    if (es_venta && c > 0 && std::fabs(v) <= 0.000001) m |= BONIFICADA;
    if (economica && sqlite3_value_type(costo) != SQLITE_NULL) m |= CON_COSTO;
    return m;
}

struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

std::string fecha_sql(SQLite::Database& con, const char* sql, const std::string& corte) {
    SQLite::Statement st(con, sql);
    st.bind(1, corte);
    st.executeStep();
    return st.getColumn(0).getString();
}

}  // namespace

HistorialAgenda leer(SQLite::Database& con, std::int64_t empresa_id, const std::string& corte) {
    HistorialAgenda h;
    h.corte = corte;
    h.inicio_12m = fecha_sql(con, "SELECT date(?, '-12 months', '+1 day')", corte);
    h.desde_24m = fecha_sql(con, "SELECT date(?, '-24 months', '+1 day')", corte);
    const auto corte_fecha = pf::fecha_desde_iso(corte);
    const std::string dia_siguiente = corte_fecha ? pf::texto_iso(*corte_fecha + 1) : corte;

    // Each distinct stored text once: its day as SQLite reads it and whether
    // the twelve-month window holds it (stored text in [start, cut + 1 day)
    // and day in [start, cut]).
    SQLite::Statement dia_de(con, "SELECT date(?)");
    std::unordered_map<std::string, std::uint32_t, HashTexto, std::equal_to<>> por_texto;
    std::vector<bool> vale;  // by first-seen id: the day is up to the cut
    const auto nueva_fecha = [&](std::string_view texto) {
        FechaLinea f;
        f.texto = std::string(texto);
        dia_de.reset();
        dia_de.bind(1, f.texto);
        if (dia_de.executeStep() && !dia_de.getColumn(0).isNull()) {
            f.dia = dia_de.getColumn(0).getString();
        }
        f.en_ventana =
            f.dia && f.texto >= h.inicio_12m && f.texto < dia_siguiente && *f.dia >= h.inicio_12m && *f.dia <= corte;
        vale.push_back(f.dia && *f.dia <= corte);
        const auto id = static_cast<std::uint32_t>(h.fechas.size());
        h.fechas.push_back(std::move(f));
        por_texto.emplace(h.fechas.back().texto, id);
        return id;
    };

    SentenciaCruda q(con, SQL_LINEAS);
    q.entero(1, empresa_id);
    SentenciaCruda marcas_sql(con, sql_marcas());
    std::uint32_t ultima = 0;
    bool hay_ultima = false;
    while (q.paso()) {
        // One call per column: the values are read without further calls into the connection.
        sqlite3_value* fecha = sqlite3_column_value(q.q, 1);
        if (sqlite3_value_type(fecha) == SQLITE_NULL) continue;  // no date, no day
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(fecha));
        const std::string_view texto(p, static_cast<std::size_t>(sqlite3_value_bytes(fecha)));
        std::uint32_t id;
        if (hay_ultima && h.fechas[ultima].texto == texto) {
            id = ultima;
        } else {
            const auto it = por_texto.find(texto);
            id = it != por_texto.end() ? it->second : nueva_fecha(texto);
            ultima = id;
            hay_ultima = true;
        }
        if (!vale[id]) continue;
        sqlite3_value* tratamiento = sqlite3_column_value(q.q, 3);
        sqlite3_value* cantidad = sqlite3_column_value(q.q, 4);
        sqlite3_value* venta = sqlite3_column_value(q.q, 5);
        sqlite3_value* costo = sqlite3_column_value(q.q, 6);
        Linea l;
        const int tipo_tratamiento = sqlite3_value_type(tratamiento);
        if ((tipo_tratamiento == SQLITE_TEXT || tipo_tratamiento == SQLITE_NULL) && numero_o_nulo(cantidad) &&
            numero_o_nulo(venta) && numero_o_nulo(costo)) {
            l.marcas = marcas_de(tratamiento, cantidad, venta, costo);
        } else {
            sqlite3_reset(marcas_sql.q);
            int i = 1;
            for (sqlite3_value* v : {tratamiento, cantidad, venta, costo})
                if (const int rc = sqlite3_bind_value(marcas_sql.q, i++, v); rc != SQLITE_OK)
                    throw SQLite::Exception(con.getHandle(), rc);
            if (!marcas_sql.paso()) throw SQLite::Exception("Sin marcas de línea", SQLITE_ERROR);
            l.marcas = static_cast<std::uint8_t>(sqlite3_column_int(marcas_sql.q, 0));
        }
        if (!(l.marcas & PAGADA) && !h.fechas[id].en_ventana) continue;
        sqlite3_value* cliente = sqlite3_column_value(q.q, 0);
        sqlite3_value* producto = sqlite3_column_value(q.q, 2);
        l.cliente = sqlite3_value_int64(cliente);
        l.fecha = id;
        if (sqlite3_value_type(producto) == SQLITE_NULL) l.marcas |= SIN_PRODUCTO;
        else l.producto = sqlite3_value_int64(producto);
        l.venta = sqlite3_value_double(venta);  // 0 for NULL
        l.costo = sqlite3_value_double(costo);
        h.lineas.push_back(l);
    }

    // Dates in binary text order: the index into them is their rank. Days and
    // months get their ranks too, so that the stages compare and collect numbers.
    std::vector<std::uint32_t> orden(h.fechas.size());
    for (std::uint32_t i = 0; i < orden.size(); ++i) orden[i] = i;
    std::sort(orden.begin(), orden.end(),
              [&](std::uint32_t a, std::uint32_t b) { return h.fechas[a].texto < h.fechas[b].texto; });
    std::vector<std::uint32_t> rango(orden.size());
    std::vector<FechaLinea> fechas;
    fechas.reserve(orden.size());
    for (std::uint32_t r = 0; r < orden.size(); ++r) {
        rango[orden[r]] = r;
        fechas.push_back(std::move(h.fechas[orden[r]]));
    }
    h.fechas = std::move(fechas);
    for (auto& l : h.lineas) l.fecha = rango[l.fecha];

    std::vector<std::string> meses;
    for (const auto& f : h.fechas)
        if (f.dia) {
            h.dias.push_back(*f.dia);
            meses.push_back(f.dia->substr(0, 7));
        }
    for (auto* v : {&h.dias, &meses}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    for (auto& f : h.fechas)
        if (f.dia) {
            f.dia_id =
                static_cast<std::uint32_t>(std::lower_bound(h.dias.begin(), h.dias.end(), *f.dia) - h.dias.begin());
            f.mes_id = static_cast<std::uint32_t>(std::lower_bound(meses.begin(), meses.end(), f.dia->substr(0, 7)) -
                                                  meses.begin());
        }
    return h;
}

const HistorialAgenda& HistorialCompartido::operator()(const std::string& corte) {
    if (!leido_ || leido_->corte != corte) {
        leido_.reset();
        SQLite::Database con = valor_cliente_agenda_v3::detalle::conectar(db_path_);
        leido_ = leer(con, empresa_id_, corte);
    }
    return *leido_;
}

}  // namespace core::servicios::historial_agenda
