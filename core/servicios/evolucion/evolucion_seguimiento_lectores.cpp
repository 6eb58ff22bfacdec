// The evaluator's readers of sales, loads and engine runs.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"

namespace core::servicios::evolucion_seguimiento_v1::detalle {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// Takes its list by value, so the sort leaves the caller's order alone. An empty list gives 0; an
// even count gives the mean of the two middle values, so {10, 40, 20, 30} gives 25.
double mediana(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

// The first half of the pair says whether the line counts as a sale, the second why. One of the
// four stored classifications below settles it; a null or any other stored text falls through to
// the rules on movement, quantity and amounts.
std::pair<bool, std::string> _venta_clasificacion(const FilaVenta& fila) {
    if (!pf::es_nulo(fila.clasificacion_guardada)) {
        const std::string c = _norm(fila.clasificacion_guardada);
        if (c == "BONIFICACION_CONFIRMADA" || c == "POSIBLE_BONIFICACION") return {false, c};
        if (c == "SIN_CLASIFICACION_ESPECIAL" || c == "VENTA_REAL_CONFIRMADA") return {true, c};
    }
    const std::string mov = _norm(fila.tratamiento_movimiento);
    const double cantidad = _f(fila.cantidad);
    const double venta = _f(fila.venta_neta);
    // The sign of the cost is dropped, so a cost stored as negative still takes part in the ratio
    // test below.
    const double costo = std::fabs(_f(fila.costo_total));
    if (mov != "VENTA" || cantidad <= 0 || venta <= 0) return {false, "NO_ELEGIBLE"};
    // Both limits must hold, and costo > 0 guards the division. A sale of 0.5 with cost 100 has
    // ratio 0.005 and is a possible bonus; the same 0.5 with cost 20 has ratio 0.025 and stays
    // eligible.
    if (costo > 0 && venta <= 1.0 && venta / costo <= 0.01) return {false, "POSIBLE_BONIFICACION"};
    return {true, "VENTA_REAL_ELEGIBLE"};
}

double _sum_sales(const Filas& filas) {
    double s = 0.0;
    for (const auto& f : filas) s += _f(f.venta_neta);
    return s;
}

namespace {

// Keeps SQLite's own storage class instead of converting, so null, integer, real and text stay
// distinct for the helpers that interpret them later.
Valor valor_crudo(sqlite3_stmt* q, int i) {
    switch (sqlite3_column_type(q, i)) {
        case SQLITE_NULL: return Valor{};
        case SQLITE_INTEGER: return Valor{static_cast<std::int64_t>(sqlite3_column_int64(q, i))};
        case SQLITE_FLOAT: return Valor{sqlite3_column_double(q, i)};
        default: {
            // As the wrapper's getString: the value's bytes, whatever their type.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(q, i));
            // SQLite returns a null pointer for a zero-length blob, hence the fallback to "". The
            // explicit length keeps any zero bytes inside the value.
            return Valor{std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(q, i)))};
        }
    }
}

// The indexes 0 to 12 follow the column order of the SELECT in sql_de_lineas, so the two must
// change together.
FilaVenta fila_venta(sqlite3_stmt* q) {
    FilaVenta f;
    f.venta_id = sqlite3_column_int64(q, 0);
    f.empresa_id = valor_crudo(q, 1);
    f.carga_id = valor_crudo(q, 2);
    f.fecha = valor_crudo(q, 3);
    f.documento = valor_crudo(q, 4);
    f.tratamiento_movimiento = valor_crudo(q, 5);
    f.cliente_id_orbel = valor_crudo(q, 6);
    f.producto_id_orbel = valor_crudo(q, 7);
    f.cantidad = valor_crudo(q, 8);
    f.venta_neta = valor_crudo(q, 9);
    f.costo_total = valor_crudo(q, 10);
    // Column 11 is date(v.fecha), which is NULL when SQLite can't read the date. The day then
    // stays empty, and recorrer drops such a line as soon as a bound is given.
    if (sqlite3_column_type(q, 11) != SQLITE_NULL) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(q, 11));
        f.dia.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(q, 11)));
    }
    f.clasificacion_guardada = valor_crudo(q, 12);
    return f;
}

// Each client's lines in the order of "ORDER BY date(fecha), venta_id" (every
// day here is set). The date index mostly gives them so already.
void ordenar(Filas& filas) {
    // Days are compared as text, which matches calendar order because date() gives YYYY-MM-DD. The
    // sale id breaks ties within a day.
    const auto antes = [](const FilaVenta& a, const FilaVenta& b) {
        return a.dia != b.dia ? a.dia < b.dia : a.venta_id < b.venta_id;
    };
    if (!std::is_sorted(filas.begin(), filas.end(), antes)) std::sort(filas.begin(), filas.end(), antes);
}

// Both columns must exist before the subquery may name them. Otherwise the lines carry a NULL
// classification and _venta_clasificacion decides by its rules alone.
bool con_clasificacion(SQLite::Database& con) {
    const auto cols = _columns(con, "ventas_clasificacion_comercial");
    return cols.count("venta_id") && cols.count("clasificacion");
}

// The line's columns as `fila_venta` reads them, then `extra` (", expr, ..."), under the condition.
std::string sql_de_lineas(bool clasificacion, const std::string& condicion, bool ordenadas,
                          const std::string& extra = {}) {
    // A scalar subquery with LIMIT 1 rather than a join: a sale with several classification rows
    // still comes out as one line and its amount isn't counted twice.
    const std::string clasif =
        clasificacion
            ? "(SELECT c.clasificacion FROM ventas_clasificacion_comercial c WHERE c.venta_id=v.venta_id LIMIT 1)"
            : "NULL";
    // The condition is pasted in as SQL text, so values belong in numbered parameters; ?1 is
    // already taken by the company. Columns from `extra` start at index 13, after the
    // classification.
    return "SELECT v.venta_id, v.empresa_id, v.carga_id, v.fecha, v.documento, v.tratamiento_movimiento, "
           "v.cliente_id_orbel, v.producto_id_orbel, v.cantidad, v.venta_neta, v.costo_total, date(v.fecha), " +
           clasif + extra + " FROM ventas v WHERE v.empresa_id=?1 AND " + condicion +
           (ordenadas ? " ORDER BY date(v.fecha), v.venta_id" : "");
}

}  // namespace

std::string Lector::sql_lineas(const std::string& condicion, bool ordenadas) const {
    return sql_de_lineas(con_clasificacion_, condicion, ordenadas);
}

// The schema is examined once, here. A classification or result table created later isn't noticed
// by this reader.
Lector::Lector(SQLite::Database& con) : con_(con) {
    con_clasificacion_ = con_clasificacion(con);
    con_resultados_ = _table_exists(con, "resultado_cliente");
}

// Reads a client's whole eligible history once and keeps it, even when empty, so a client without
// sales isn't queried again. The reference points into the cache: adopting new lines for the same
// client replaces what it refers to.
const Filas& Lector::elegibles(std::int64_t empresa_id, std::int64_t cliente_id) {
    const auto clave = std::make_pair(empresa_id, cliente_id);
    if (const auto it = cache_.find(clave); it != cache_.end()) return it->second;
    core::SentenciaCruda s(aparte_ ? *aparte_ : con_, sql_lineas("v.cliente_id_orbel=?2", true));
    s.entero(1, empresa_id);
    s.entero(2, cliente_id);
    Filas r;
    while (s.paso()) {
        FilaVenta f = fila_venta(s.q);
        // Ineligible lines are dropped before caching, so every window built through recorrer sees
        // eligible sales only.
        if (_venta_clasificacion(f).first) r.push_back(std::move(f));
    }
    return cache_.emplace(clave, std::move(r)).first->second;
}

// Reads many clients' eligible lines in one pass over the company's sales instead of one query per
// client, and can serve a second caller's condition from the same rows.
LineasLeidas leer_lineas(SQLite::Database& con, std::int64_t empresa_id, std::set<std::int64_t> clientes, Fecha desde,
                         const UsoAdicional* adicional) {
    // The day's text bound reads the company's date index; date() keeps the
    // lines exactly as the windows compare them. With a second use, the pass
    // starts at the earlier day and each use's condition becomes a column (a
    // CASE, so that SQLite stops at the first term that fails).
    const bool clasificacion = con_clasificacion(con);
    const std::string sql =
        adicional ? sql_de_lineas(clasificacion, "v.fecha >= ?3", false,
                                  ", CASE WHEN v.fecha >= ?2 AND date(v.fecha) >= ?2 THEN 1 ELSE 0 END, CASE WHEN " +
                                      adicional->condicion + " THEN 1 ELSE 0 END")
                  : sql_de_lineas(clasificacion, "v.fecha >= ?2 AND date(v.fecha) >= ?2", false);
    core::SentenciaCruda s(con, sql);
    s.entero(1, empresa_id);
    s.texto(2, pf::texto_iso(desde));
    if (adicional) {
        // ?3 is the earlier of the two days and bounds the whole scan; ?2 remains this function's
        // own start. With starts of 1 March and 1 January, the scan begins in January and column
        // 13 is 0 for the January and February lines.
        s.texto(3, pf::texto_iso(std::min(desde, adicional->desde)));
        if (adicional->enlazar) adicional->enlazar(s);
    }
    LineasLeidas r;
    r.empresa_id = empresa_id;
    r.desde = desde;
    // Each requested client gets an entry up front. It serves as the filter for the rows below,
    // and leaves an empty list for a client without lines, which the cache then treats as an
    // answer. This must run before `clientes` is moved away.
    for (const std::int64_t c : clientes) r.por_cliente[c];
    r.clientes = std::move(clientes);
    sqlite3_stmt* q = s.q;
    while (s.paso()) {
        // Column 13 exists only with a second use. The NULL test comes first because SQLite would
        // read a NULL client as 0.
        if ((!adicional || sqlite3_column_int64(q, 13) == 1) && sqlite3_column_type(q, 6) != SQLITE_NULL) {
            const auto it = r.por_cliente.find(sqlite3_column_int64(q, 6));
            if (it != r.por_cliente.end()) {
                FilaVenta f = fila_venta(q);
                if (_venta_clasificacion(f).first) it->second.push_back(std::move(f));
            }
        }
        // The visitor gets every scanned row, including those of clients not requested here. Index
        // 14 is the column holding the result of its own condition.
        if (adicional) adicional->visitar(q, 14);
    }
    // The query ran without ORDER BY, so the order that later readers rely on is set here, client
    // by client.
    for (auto& [c, filas] : r.por_cliente) ordenar(filas);
    return r;
}

// The cached lists begin at `desde`, and elegibles won't query these clients again. The day must
// therefore reach back as far as the widest window that will be asked for.
void Lector::precargar(std::int64_t empresa_id, const std::set<std::int64_t>& clientes, Fecha desde) {
    adoptar(leer_lineas(con_, empresa_id, clientes, desde));
}

void Lector::adoptar(LineasLeidas&& lineas) {
    // Replaces any list already cached for the client; it doesn't merge.
    for (auto& [c, filas] : lineas.por_cliente) cache_[std::make_pair(lineas.empresa_id, c)] = std::move(filas);
    lineas.por_cliente.clear();
}

// An empty key gives an empty result. The given reference is copied so that the reader's calendar
// can fill in a missing one without touching the caller's.
Gestion Lector::_gestion(const std::string& clave, const gestion_previa::Referencia& dada,
                         const DelEpisodio& del_episodio, std::optional<std::int64_t> hasta) {
    if (clave.empty()) return {};
    gestion_previa::Referencia referencia = dada;
    if (!referencia.calendario) referencia.calendario = calendario_;
    // Only the keys of the limiting run are asked about: the reader's other keys are never looked up.
    if (casos_) {
        const auto* movimientos = casos_->movimientos(clave);
        return movimientos ? _primera_gestion(*movimientos, referencia, del_episodio, hasta) : Gestion{};
    }
    // Loaded on first need and then kept, so movements recorded afterwards aren't seen by this
    // reader.
    if (!gestiones_) gestiones_ = _movimientos_gestion(con_, std::nullopt, gestiones_de_);
    const auto it = gestiones_->find(clave);
    return it == gestiones_->end() ? Gestion{} : _primera_gestion(it->second, referencia, del_episodio, hasta);
}

// The single path to the cached lines for all the windows below. Both bounds are inclusive, a
// missing bound is open, and a product that is absent or 0 means no product filter. Lines are
// visited in cache order, by day and then sale id.
template <class Visita>
void Lector::recorrer(std::int64_t empresa_id, std::int64_t cliente_id, std::optional<Fecha> desde,
                      std::optional<Fecha> hasta, std::optional<std::int64_t> producto_id, Visita&& visita) {
    const Filas& todas = elegibles(empresa_id, cliente_id);
    const std::string d = desde ? pf::texto_iso(*desde) : std::string();
    const std::string h = hasta ? pf::texto_iso(*hasta) : std::string();
    const bool filtra_producto = producto_id && *producto_id != 0;
    for (const auto& f : todas) {
        // SQLite compares date(fecha) with the bound's day; a NULL day never passes a bound.
        if (desde && (f.dia.empty() || f.dia < d)) continue;
        if (hasta && (f.dia.empty() || f.dia > h)) continue;
        if (filtra_producto) {
            // Only a product stored as an integer can match; a null or text value is skipped.
            const auto* p = std::get_if<std::int64_t>(&f.producto_id_orbel);
            if (!p || *p != *producto_id) continue;
        }
        visita(f);
    }
}

Filas Lector::_ventas_cliente(std::int64_t empresa_id, std::int64_t cliente_id, std::optional<Fecha> desde,
                              std::optional<Fecha> hasta, std::optional<std::int64_t> producto_id) {
    Filas r;
    recorrer(empresa_id, cliente_id, desde, hasta, producto_id, [&r](const FilaVenta& f) { r.push_back(f); });
    return r;
}

// There is no lower bound: all of the load's lines up to and including `hasta` are returned.
Filas Lector::_ventas_de_carga(std::int64_t empresa_id, std::int64_t cliente_id, std::int64_t carga_id, Fecha hasta) {
    Filas r;
    recorrer(empresa_id, cliente_id, std::nullopt, hasta, std::nullopt, [&](const FilaVenta& f) {
        if (_i(f.carga_id) == carga_id) r.push_back(f);
    });
    return r;
}

double Lector::_rolling_sales(std::int64_t empresa_id, std::int64_t cliente_id, Fecha corte, int dias) {
    double s = 0.0;
    // The window counts both ends, hence dias - 1: 30 days ending on 31 March start on 2 March.
    recorrer(empresa_id, cliente_id, corte - (dias - 1), corte, std::nullopt,
             [&s](const FilaVenta& f) { s += _f(f.venta_neta); });
    return s;
}

// Sums sales by calendar month from 31 * meses days before `hasta` up to the day before it, then
// takes the median. Months without a positive total are left out, so 100, nothing and 300 give
// 200, not 100.
double Lector::_median_monthly_sales(std::int64_t empresa_id, std::int64_t cliente_id, Fecha hasta, int meses) {
    std::map<std::string, double> por_mes;
    recorrer(empresa_id, cliente_id, hasta - 31 * meses, hasta - 1, std::nullopt, [&por_mes](const FilaVenta& f) {
        const auto dia = _to_date(f.fecha);
        if (dia) por_mes[pf::clave_mes(*dia)] += _f(f.venta_neta);
    });
    std::vector<double> totales;
    for (const auto& [_, v] : por_mes)
        if (v > 0) totales.push_back(v);
    return mediana(std::move(totales));
}

// The median value of a purchase, where lines sharing day and document form one event. Lines of 40
// and 60 on one document and 300 on another give events of 100 and 300, so 200. Events whose total
// isn't positive are ignored.
double Lector::_median_product_event(std::int64_t empresa_id, std::int64_t cliente_id, std::int64_t producto_id,
                                     Fecha hasta) {
    std::map<std::pair<std::string, std::string>, double> eventos;
    std::vector<std::pair<std::string, std::string>> orden;
    recorrer(empresa_id, cliente_id, hasta - 186, hasta - 1,
             producto_id ? std::optional<std::int64_t>(producto_id) : std::nullopt, [&](const FilaVenta& f) {
                 const std::string dia =
                     pf::es_nulo(f.fecha) ? std::string("None") : pf::texto_valor(f.fecha).substr(0, 10);
                 // A line without a document uses its sale id instead, so that unrelated lines of
                 // the same day don't merge into one event.
                 const std::string doc = pf::es_nulo(f.documento) || pf::texto_valor(f.documento).empty()
                                             ? std::to_string(f.venta_id)
                                             : pf::texto_valor(f.documento);
                 const auto clave = std::make_pair(dia, doc);
                 if (!eventos.count(clave)) orden.push_back(clave);
                 eventos[clave] += _f(f.venta_neta);
             });
    std::vector<double> totales;
    for (const auto& c : orden)
        if (eventos[c] > 0) totales.push_back(eventos[c]);
    return mediana(std::move(totales));
}

Lector::VentanaMargen Lector::_margin_window(std::int64_t empresa_id, std::int64_t cliente_id, std::int64_t producto_id,
                                             std::optional<Fecha> inicio, std::optional<Fecha> fin) {
    double venta = 0.0, costo = 0.0;
    const FilaVenta* ultima = nullptr;
    recorrer(empresa_id, cliente_id, inicio, fin, producto_id ? std::optional<std::int64_t>(producto_id) : std::nullopt,
             [&](const FilaVenta& f) {
                 venta += _f(f.venta_neta);
                 costo += _f(f.costo_total);
                 // Points at the cached row, not a copy. Since the lines come in day order, the
                 // last one visited is the most recent; it is copied into the result before
                 // returning.
                 ultima = &f;
             });
    VentanaMargen r;
    r.margen = venta - costo;
    // Without positive sales the fraction is 0, which avoids dividing by zero. Sales of 200 and
    // cost of 150 give a margin of 50 and a fraction of 0.25.
    r.fraccion = venta > 0 ? r.margen / venta : 0.0;
    if (ultima) r.ultima = *ultima;
    return r;
}

Registro Lector::_result_row(std::optional<std::int64_t> ejecucion_id, std::int64_t cliente_id) {
    if (!ejecucion_id || *ejecucion_id == 0 || !con_resultados_) return {};
    // One statement for every case: prepared once, bound again per client.
    if (!resultado_)
        resultado_.emplace(con_, "SELECT * FROM resultado_cliente WHERE ejecucion_id=? AND cliente_id_orbel=? LIMIT 1");
    SQLite::Statement& s = *resultado_;
    // SQLite refuses new bindings on a statement still in mid-run, which is how an exception
    // during an earlier read could have left it.
    s.reset();
    s.bind(1, static_cast<int64_t>(*ejecucion_id));
    s.bind(2, static_cast<int64_t>(cliente_id));
    Registro r = s.executeStep() ? lr::fila(s) : Registro{};
    // Resetting after the row has been copied out ends the read, so the kept statement doesn't
    // hold it open between calls.
    s.reset();
    return r;
}

// A given load id takes precedence over the company; with neither, the highest load id of all is
// used. Finding no row is an error, so callers always get a real load.
Registro _latest_load(SQLite::Database& con, std::optional<std::int64_t> carga_id,
                      std::optional<std::int64_t> empresa_id) {
    std::optional<Registro> r;
    if (carga_id) r = lr::primera_fila(con, "SELECT * FROM cargas WHERE carga_id=?", {Valor{*carga_id}});
    else if (empresa_id)
        r = lr::primera_fila(con, "SELECT * FROM cargas WHERE empresa_id=? ORDER BY carga_id DESC LIMIT 1",
                             {Valor{*empresa_id}});
    else r = lr::primera_fila(con, "SELECT * FROM cargas ORDER BY carga_id DESC LIMIT 1");
    if (!r) throw pf::ErrorEjecucion("No existe una carga para analizar.");
    return std::move(*r);
}

// Picks the runs before and after a date. With cutoffs of 31 January, 28 February and 31 March for
// runs 1 to 3, a date of 15 February gives 2 as after and 1 as before. A date of 10 April gives 3
// as before and no run after.
ParEjecuciones _execution_pair(SQLite::Database& con, std::int64_t empresa_id, std::optional<Fecha> fecha_max) {
    struct Corrida {
        std::int64_t id;
        Valor anterior;
        Valor corte;
    };
    std::vector<Corrida> corridas;
    SQLite::Statement s(con,
                        "SELECT ejecucion_id, ejecucion_anterior_id, fecha_corte_datos FROM ejecuciones_orbel "
                        "WHERE empresa_id=? ORDER BY ejecucion_id");
    s.bind(1, static_cast<int64_t>(empresa_id));
    while (s.executeStep())
        corridas.push_back(
            {s.getColumn(0).getInt64(), lr::valor_columna(s.getColumn(1)), lr::valor_columna(s.getColumn(2))});
    ParEjecuciones r;
    if (corridas.empty()) return r;
    std::optional<std::size_t> despues;
    if (fecha_max) {
        for (std::size_t i = 0; i < corridas.size(); ++i) {
            const auto c = _to_date(corridas[i].corte);
            // The first run in id order whose cutoff reaches the date wins; runs without a
            // readable cutoff are passed over.
            if (c && *c >= *fecha_max) {
                despues = i;
                break;
            }
        }
    }
    if (despues) {
        const Corrida& d = corridas[*despues];
        // The run's own link to its predecessor comes first. Only when it is missing or 0 does the
        // preceding id in the company's list stand in.
        std::int64_t antes = _i(d.anterior);
        if (antes == 0 && *despues > 0) antes = corridas[*despues - 1].id;
        r.despues_id = d.id;
        r.corte_despues = _to_date(d.corte);
        // The company's first run has no run before it: its load is the first
        // load, which no earlier run can be compared with.
        if (antes == 0) return r;
        r.antes_id = antes;
        // The cutoff is looked up in this company's runs; if the linked id isn't among them, the
        // cutoff stays unset.
        for (const auto& c : corridas)
            if (c.id == antes) r.corte_antes = _to_date(c.corte);
        return r;
    }
    // No run reaches the date, or none was given: the last run becomes the earlier side and no
    // later run is set. The later cutoff is then the date itself or, without one, the last run's
    // own cutoff.
    const Corrida& u = corridas.back();
    r.antes_id = u.id;
    r.corte_antes = _to_date(u.corte);
    r.corte_despues = fecha_max ? fecha_max : _to_date(u.corte);
    return r;
}

}  // namespace core::servicios::evolucion_seguimiento_v1::detalle
