// The PANORAMA query: period bounds, totals, months, rankings and the
// opportunity counts of the latest run, all aggregated in SQL.
#include "core/sqlite_context.hpp"
#include "core/servicios/equipo/panorama_integrado_v1.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "core/database.hpp"
#include "core/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"

namespace core::servicios::panorama_integrado_v1 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace fs = std::filesystem;

namespace {

// The seller label of a line.
constexpr const char* ETIQUETA =
    "CASE WHEN TRIM(COALESCE(v.vendedor, '')) = '' THEN 'SIN VENDEDOR IDENTIFICADO' ELSE TRIM(v.vendedor) END";

// The period filter; binds empresa, start, end, seller key twice (?1 to ?5).
// A period short of the whole history reads only its own lines: their row
// ids come from the (empresa_id, fecha) index and the lines are visited in
// row id order, the order of the table scan the whole history uses, so every
// sum adds the same lines in the same order.
std::string filtro(bool solo_periodo) {
    // The inner bound stops before the day after ?3, so a line stamped with a time on the last day
    // still gets in: with an end of 2024-03-31, "2024-03-31 18:00" sorts below 2024-04-01. The
    // outer date() test applies to both forms of the filter. Statements that use this text must
    // keep the alias v, and the client ranking searches for its opening words.
    return std::string(" FROM ventas v WHERE ") +
           (solo_periodo ? "v.rowid IN (SELECT rowid FROM ventas WHERE empresa_id = ?1 AND fecha >= ?2 "
                           "AND fecha < date(?3, '+1 day')) AND "
                         : "") +
           "v.empresa_id = ?1 AND date(v.fecha) BETWEEN ?2 AND ?3 "
           "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE') AND (?4 = 'TODOS' OR " +
           ETIQUETA + " = ?5)";
}

// Counts the lines that have an amount but no cost. A line without cost whose net sale is zero or
// missing is left out, since it cannot distort the profit.
constexpr const char* SIN_COSTO =
    "SUM(CASE WHEN v.costo_total IS NULL AND COALESCE(v.venta_neta, 0) <> 0 THEN 1 ELSE 0 END)";
// A missing cost counts as zero here, so the sum must be read next to SIN_COSTO. With sales of 100
// (cost 60) and 50 (no cost) it gives 90, and the count of 1 tells that this is too high.
constexpr const char* UTILIDAD = "SUM(COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0))";
// The CASE has no ELSE, so an AJUSTE line yields NULL and COUNT(DISTINCT) passes over it: a client
// with nothing but adjustments is not counted.
constexpr const char* CLIENTES_VENTA =
    "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN v.cliente_id_orbel END)";

void atar_filtro(SQLite::Statement& s, int desde, std::int64_t empresa, Fecha a, Fecha b, const std::string& vend) {
    s.bind(desde, static_cast<int64_t>(empresa));
    s.bind(desde + 1, pf::texto_iso(a));
    s.bind(desde + 2, pf::texto_iso(b));
    s.bind(desde + 3, vend);
    s.bind(desde + 4, vend);
}

// SUM over no rows gives NULL in SQLite, not 0; this and entero_o turn that into a number.
double real_o(const SQLite::Column& c, double defecto = 0.0) { return c.isNull() ? defecto : c.getDouble(); }
std::int64_t entero_o(const SQLite::Column& c) { return c.isNull() ? 0 : c.getInt64(); }

// An aggregate without GROUP BY returns one row even when no line matches, with NULL in it, so "no
// date" is detected by the null test rather than by a missing row.
std::optional<std::string> fecha_agregada(SQLite::Database& con, const std::string& sql, std::int64_t empresa) {
    SQLite::Statement s(con, sql);
    s.bind(1, static_cast<int64_t>(empresa));
    if (!s.executeStep() || s.getColumn(0).isNull()) return std::nullopt;
    std::string t = s.getColumn(0).getString();
    if (t.empty()) return std::nullopt;
    return t;
}

// Ranks the follow-ups of each client across all the company's runs, newest first with the higher
// seguimiento_id breaking ties, and counts the clients whose latest one is HECHO or PERDIDO. A
// client set to PERDIDO and later moved to another state is therefore not closed.
std::int64_t clientes_cerrados(SQLite::Database& con, std::int64_t empresa) {
    try {
        SQLite::Statement s(con,
                            "SELECT COUNT(*) FROM (SELECT o.cliente_id_orbel, s.estado, ROW_NUMBER() OVER ("
                            "PARTITION BY o.cliente_id_orbel ORDER BY s.fecha DESC, s.seguimiento_id DESC) AS n "
                            "FROM seguimiento s JOIN oportunidades o ON o.oportunidad_id = s.oportunidad_id "
                            "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id WHERE e.empresa_id = ?) "
                            "WHERE n = 1 AND estado IN ('HECHO', 'PERDIDO')");
        s.bind(1, static_cast<int64_t>(empresa));
        return s.executeStep() ? entero_o(s.getColumn(0)) : 0;
    } catch (const SQLite::Exception&) {
        return 0;  // the follow-up log is optional for this count
    }
}

}  // namespace

Ventana ventana_periodo(int dias, Fecha ultima, Fecha primera, Fecha hoy) {
    Ventana w;
    if (dias < 0) {
        w.inicio = Fecha(hoy.anio(), hoy.mes(), 1);
        w.fin = hoy;
        const Fecha previo = pf::sumar_meses(w.inicio, -1);
        w.previo_inicio = previo;
        // The same number of days is added to the first of the previous month and capped at that
        // month's end. On 15 March the comparison ends on 15 February; on 31 March, 30 days from 1
        // February would run into March, so it ends on the last day of February.
        w.previo_fin = std::min(previo + (hoy - w.inicio), pf::fin_de_mes(previo));
    } else if (dias > 0) {
        w.fin = ultima;
        // Both ends count, hence dias - 1. With 30 days and a latest sale on 30 June the period is
        // 1 to 30 June and the comparison 2 to 31 May, also 30 days and with no shared day.
        w.inicio = ultima - (dias - 1);
        w.previo_inicio = w.inicio - dias;
        w.previo_fin = w.inicio - 1;
    } else {
        // The previous bounds stay unset, which is what makes consultar skip the comparison.
        w.inicio = primera;
        w.fin = ultima;
    }
    return w;
}

DatosPanorama consultar(std::int64_t empresa, int dias, const std::string& vendedor_pedido, std::optional<Fecha> hoy,
                        const std::optional<fs::path>& db_path) {
    const std::string vendedor = vendedor_pedido.empty() ? std::string(TODOS) : vendedor_pedido;
    const fs::path ruta = fs::absolute(db_path.value_or(core::database::DB_PATH()));
    SQLite::Database con = core::sqlite_context::abrir_lector_existente(ruta, "No existe SQLite: ", ESPERA_PANORAMA_MS, false);

    DatosPanorama d;
    const auto ultima_txt = fecha_agregada(
        con,
        "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA'", empresa);
    const auto ultima = ultima_txt ? pf::fecha_desde_iso(*ultima_txt) : std::nullopt;
    // Also taken when the stored date cannot be parsed. The other fields keep their defaults, so
    // callers must test vacio first.
    if (!ultima) {
        d.vacio = true;
        return d;
    }
    // A placeholder unless dias is 0, because ventana_periodo reads primera in that case alone.
    // The lookup below accepts AJUSTE lines too, so an adjustment older than the first sale
    // belongs to the whole history.
    Fecha primera = *ultima;
    if (dias == 0) {
        const auto p = fecha_agregada(con,
                                      "SELECT MIN(date(fecha)) FROM ventas WHERE empresa_id = ? "
                                      "AND tratamiento_movimiento IN ('VENTA', 'AJUSTE')",
                                      empresa);
        if (p)
            if (auto f = pf::fecha_desde_iso(*p)) primera = *f;
    }
    const Ventana w = ventana_periodo(dias, *ultima, primera, hoy.value_or(pf::hoy_local()));
    d.fecha_inicio = pf::texto_iso(w.inicio);
    d.fecha_corte = pf::texto_iso(w.fin);
    d.fecha_ultima_venta = *ultima_txt;

    // One filter text serves the totals, the comparison, the months and both rankings, so they
    // select lines by the same rule and differ in their bound dates and, for clients, in a join.
    const std::string f = filtro(dias != 0);
    {
        // A document is identified by client, date and trimmed number, so the same number on two
        // dates counts twice. A line with a blank number uses its own venta_id and counts as a
        // document by itself. Without a client id the whole key is NULL and the line is not
        // counted.
        SQLite::Statement s(con, std::string("SELECT SUM(v.venta_neta), ") + UTILIDAD + ", " + SIN_COSTO + ", " +
                                     CLIENTES_VENTA +
                                     ", COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN "
                                     "CAST(v.cliente_id_orbel AS TEXT) || ':' || date(v.fecha) || ':' || "
                                     "COALESCE(NULLIF(TRIM(v.documento), ''), 'LINEA-' || v.venta_id) END)" +
                                     f);
        atar_filtro(s, 1, empresa, w.inicio, w.fin, vendedor);
        if (s.executeStep()) {
            d.ventas = real_o(s.getColumn(0));
            // The profit is given when no line with an amount lacks its cost. A period without
            // lines passes the test as well and gets 0.
            if (entero_o(s.getColumn(2)) == 0) d.utilidad = real_o(s.getColumn(1));
            d.clientes = entero_o(s.getColumn(3));
            d.documentos = entero_o(s.getColumn(4));
        }
    }
    // ventana_periodo sets both previous bounds together, so testing one is enough to read the
    // other. A comparison period without lines gives 0, which stays distinct from the unset value
    // of the whole history.
    if (w.previo_inicio) {
        SQLite::Statement s(con, "SELECT SUM(v.venta_neta)" + f);
        atar_filtro(s, 1, empresa, *w.previo_inicio, *w.previo_fin, vendedor);
        d.previo = s.executeStep() ? real_o(s.getColumn(0)) : 0.0;
    }
    {
        // Months without lines produce no row, so the curve can have gaps. Sorting the "YYYY-MM"
        // text is also sorting by time.
        SQLite::Statement s(con, "SELECT substr(date(v.fecha), 1, 7) AS mes, SUM(v.venta_neta)" + f +
                                     " GROUP BY mes ORDER BY mes");
        atar_filtro(s, 1, empresa, w.inicio, w.fin, vendedor);
        while (s.executeStep()) {
            Mes m{s.getColumn(0).getString(), std::nullopt};
            if (!s.getColumn(1).isNull()) m.venta = pf::redondear(s.getColumn(1).getDouble(), 2);
            d.meses.push_back(std::move(m));
        }
    }
    {
        SQLite::Statement s(con, std::string("SELECT ") + ETIQUETA + " AS etiqueta, COALESCE(SUM(v.venta_neta), 0) AS venta, " +
                                     CLIENTES_VENTA + ", " + UTILIDAD + ", " + SIN_COSTO + f +
                                     " GROUP BY etiqueta ORDER BY venta DESC, etiqueta LIMIT 20");
        atar_filtro(s, 1, empresa, w.inicio, w.fin, vendedor);
        while (s.executeStep())
            d.vendedores.push_back({s.getColumn(0).getString(), real_o(s.getColumn(1)), entero_o(s.getColumn(2)),
                                    real_o(s.getColumn(3)), entero_o(s.getColumn(4))});
    }
    {
        std::string sql = std::string("SELECT c.razon_social, COALESCE(SUM(v.venta_neta), 0) AS venta, ") + UTILIDAD +
                          ", " + SIN_COSTO +
                          ", MAX(CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN date(v.fecha) END) " + f +
                          " GROUP BY v.cliente_id_orbel ORDER BY venta DESC, v.cliente_id_orbel LIMIT 10";
        // The client join goes between the table and its filter.
        const std::string desde = " FROM ventas v WHERE";
        // The search text must match the opening of filtro() exactly; if it were not found,
        // replace would throw std::out_of_range. The row id subquery has no alias v, so it is not
        // matched. As an inner join, it drops lines whose client is not in clientes from this
        // ranking, though the totals still include them.
        sql.replace(sql.find(desde), desde.size(),
                    " FROM ventas v JOIN clientes c ON c.cliente_id_orbel = v.cliente_id_orbel WHERE");
        SQLite::Statement s(con, sql);
        atar_filtro(s, 1, empresa, w.inicio, w.fin, vendedor);
        while (s.executeStep()) {
            FilaCliente c{s.getColumn(0).getString(), real_o(s.getColumn(1)), real_o(s.getColumn(2)),
                          entero_o(s.getColumn(3)), std::nullopt};
            if (!s.getColumn(4).isNull()) c.ultima = s.getColumn(4).getString();
            d.clientes_top.push_back(std::move(c));
        }
    }
    std::int64_t ejecucion = 0;
    {
        // With no run for the company MAX gives NULL, read as 0, and the three opportunity counts
        // stay at 0.
        SQLite::Statement s(con, "SELECT MAX(ejecucion_id) FROM ejecuciones_orbel WHERE empresa_id = ?");
        s.bind(1, static_cast<int64_t>(empresa));
        if (s.executeStep()) ejecucion = entero_o(s.getColumn(0));
    }
    if (ejecucion != 0) {
        auto contar = [&](const char* sql) {
            SQLite::Statement s(con, sql);
            s.bind(1, static_cast<int64_t>(ejecucion));
            return s.executeStep() ? entero_o(s.getColumn(0)) : std::int64_t{0};
        };
        d.oportunidades_detectadas = contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id = ?");
        d.cuentas_priorizadas = contar("SELECT COUNT(*) FROM resultado_cliente WHERE ejecucion_id = ?");
        // Closed clients are gathered over all runs while the accounts belong to the latest one,
        // so the difference can fall below zero: 40 accounts and 12 closed give 28, but 5 and 8
        // give 0.
        d.oportunidades = std::max<std::int64_t>(0, d.cuentas_priorizadas - clientes_cerrados(con, empresa));
    }
    return d;
}

}  // namespace core::servicios::panorama_integrado_v1
