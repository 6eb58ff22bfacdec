/*
 * Gathers the sales evidence of one client up to a cut over a single database connection. A
 * one-row aggregate gives the last purchase, the 90-day comparison and the twelve-month totals; a
 * second query lists the twelve-month groups by day, document and product; a third lists the
 * groups sold at a loss in the last 90 days. The three share the same date windows, numbered
 * parameters and SQL conditions, so their figures can be set side by side. Results are read by
 * column position, so a change in a SELECT list must be matched in the reads below it.
 */
#include "core/servicios/agenda/evidencia_agenda.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"

namespace core::servicios::evidencia_agenda_v3 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// Taken from the client value code rather than written again, so both judge a line by the same
// conditions.
constexpr const char* PAGADA = valor_cliente_agenda_v3::detalle::SQL_PAGADA;
constexpr const char* ECONOMICA = valor_cliente_agenda_v3::detalle::SQL_ECONOMICA;
constexpr const char* SIN_COSTO = valor_cliente_agenda_v3::detalle::SQL_SIN_COSTO;
constexpr const char* BONIFICADA = valor_cliente_agenda_v3::detalle::SQL_BONIFICADA;
// An economic line carrying its cost, as the rule of a group's cost counts it.
const std::string CON_COSTO = "(" + std::string(ECONOMICA) + " AND " + costo_agrupado::sql_con_costo("v") + ")";
// Fills columns 0 to 4 of both grouped queries, whose GROUP BY and ORDER BY use these aliases.
// Blank or missing texts get a fixed label, so a sale without a product row still reads as text.
constexpr const char* CLAVE_PRODUCTO =
    "date(v.fecha) AS dia, COALESCE(NULLIF(TRIM(v.documento), ''), 'SIN FOLIO') AS doc, v.producto_id_orbel, "
    "COALESCE(NULLIF(TRIM(p.sku_origen), ''), 'SIN SKU') AS sku, "
    "COALESCE(NULLIF(TRIM(p.producto), ''), 'Producto sin nombre') AS prod";
// The left join keeps sales whose product is not in the catalogue, and matching the company too
// stops another company's product from lending its name.
constexpr const char* DESDE_VENTAS =
    " FROM ventas v LEFT JOIN productos p ON p.producto_id_orbel = v.producto_id_orbel AND p.empresa_id = v.empresa_id ";

// The join clause and the class expression of the commercial classification.
std::pair<std::string, std::string> clasificacion_expr(bool tiene_clasificacion) {
    // Without the table the query may not mention cc; the literal '' keeps the class column in
    // place, so positions and grouping do not change.
    if (!tiene_clasificacion) return {"", "''"};
    return {"LEFT JOIN ventas_clasificacion_comercial cc ON cc.venta_id = v.venta_id AND cc.empresa_id = v.empresa_id ",
            "COALESCE(cc.clasificacion, '')"};
}

// The condition goes in without brackets of its own, so one with an OR at its top level must bring
// them. With "1" as the value the sum becomes a count of lines.
std::string suma_si(const char* condicion, const std::string& ventana, const char* valor) {
    return std::string("SUM(CASE WHEN ") + condicion + " AND " + ventana + " THEN " + valor + " ELSE 0 END)";
}

using lr::entero_o_cero;
using lr::real_o_cero;

}  // namespace

// The cut and the limit are checked before the database is opened; an unreadable cut throws
// ErrorValor.
EvidenciaCliente cargar_evidencia_cliente(const Valor& empresa_id, const Valor& cliente_id_orbel, const Valor& corte,
                                          const std::optional<std::filesystem::path>& db_path, const Valor& limite_v) {
    const auto fin = lr::fecha_inicial(corte);
    if (!fin) throw pf::ErrorValor("La fecha de corte no es valida.");
    // Held between 1 and 1000: 0 becomes 1 and 5000 becomes 1000.
    const std::int64_t limite = std::max<std::int64_t>(std::min<std::int64_t>(lr::entero_o_error(limite_v), 1000), 1);

    EvidenciaCliente r;
    r.fin = pf::texto_iso(*fin);
    r.limite = limite;
    SQLite::Database con = valor_cliente_agenda_v3::detalle::conectar(db_path);
    const bool tiene_clasificacion = lr::tablas(con).count("ventas_clasificacion_comercial") > 0;
    const auto [union_cc, clase] = clasificacion_expr(tiene_clasificacion);
    // The extra day keeps the window at twelve months with both ends counted: a cut of 2024-06-30
    // starts it at 2023-07-01.
    SQLite::Statement ini(con, "SELECT date(?, '-12 months', '+1 day')");
    ini.bind(1, r.fin);
    ini.executeStep();
    r.inicio = ini.getColumn(0).getString();
    // Both ends count, so 89 days back makes a window of 90 days. With a cut of 2024-06-30 the
    // recent window runs from 2024-04-02 and the previous one from 2024-01-03 to 2024-04-01, with
    // no day shared or lost.
    const std::string reciente_ini = pf::texto_iso(*fin - 89);
    const std::string anterior_ini = pf::texto_iso(*fin - 179);
    const std::string anterior_fin = pf::texto_iso(*fin - 90);
    r.empresa_id = lr::entero_o_error(empresa_id);
    r.cliente_id_orbel = lr::entero_o_error(cliente_id_orbel);

    // ?1 company, ?2 client, ?3 cut, ?4 twelve-month start, ?5 recent start,
    // ?6 previous start, ?7 previous end.
    // Each statement uses the first parameters it needs; the rest are not bound.
    const auto ligar = [&](SQLite::Statement& st, int n) {
        // Position 0 is ?3, so this order must follow the numbering above. `n` must not exceed the
        // highest number in the statement, or binding fails; a skipped lower number can still be
        // bound. The texts are copied on binding, so the array may be local.
        const std::string textos[] = {r.fin, r.inicio, reciente_ini, anterior_ini, anterior_fin};
        st.bind(1, static_cast<int64_t>(r.empresa_id));
        st.bind(2, static_cast<int64_t>(r.cliente_id_orbel));
        for (int i = 3; i <= n; ++i) st.bind(i, textos[i - 3]);
    };
    const std::string de_cliente = "v.empresa_id = ?1 AND v.cliente_id_orbel = ?2 ";
    const std::string en12 = "date(v.fecha) BETWEEN ?4 AND ?3";
    {
        // An aggregate without GROUP BY gives one row even for a client with no sales, so the
        // step's result is not tested and null sums are read as 0. Only the cut bounds the WHERE
        // clause, which lets the last paid purchase be older than twelve months; the other columns
        // carry their own window.
        SQLite::Statement agg(con, "SELECT MAX(CASE WHEN " + std::string(PAGADA) + " THEN date(v.fecha) END), " +
                                       suma_si(PAGADA, "date(v.fecha) BETWEEN ?6 AND ?7", "v.venta_neta") + ", " +
                                       suma_si(PAGADA, "date(v.fecha) BETWEEN ?5 AND ?3", "v.venta_neta") + ", " +
                                       suma_si(PAGADA, en12, "v.venta_neta") + ", " +
                                       suma_si(ECONOMICA, en12, "COALESCE(v.venta_neta, 0)") + ", " +
                                       suma_si(ECONOMICA, en12, "COALESCE(v.costo_total, 0)") + ", " +
                                       suma_si(SIN_COSTO, en12, "1") + ", " + suma_si(BONIFICADA, en12, "1") + ", " +
                                       suma_si(CON_COSTO.c_str(), en12, "1") + " FROM ventas v WHERE " + de_cliente +
                                       "AND date(v.fecha) <= ?3");
        ligar(agg, 7);
        agg.executeStep();
        if (!agg.getColumn(0).isNull()) {
            r.recencia.ultima_compra_pagada = agg.getColumn(0).getString();
            if (const auto u = pf::fecha_desde_iso(*r.recencia.ultima_compra_pagada))
                r.recencia.dias_desde_ultima_compra = *fin - *u;
        }
        auto& c = r.comparacion_90d;
        c.periodo_anterior = anterior_ini + " a " + anterior_fin;
        c.periodo_reciente = reciente_ini + " a " + r.fin;
        c.venta_anterior = real_o_cero(agg.getColumn(1));
        c.venta_reciente = real_o_cero(agg.getColumn(2));
        c.cambio_absoluto = c.venta_reciente - c.venta_anterior;
        // Left empty when the previous period has no positive sale to divide by. From 200 to 150
        // the change is -50, or -25 %.
        if (c.venta_anterior > 0) c.cambio_pct = 100.0 * c.cambio_absoluto / c.venta_anterior;
        r.resumen.venta_pagada = real_o_cero(agg.getColumn(3));
        r.resumen.importe_ajustado = real_o_cero(agg.getColumn(4));
        r.resumen.lineas_sin_costo = entero_o_cero(agg.getColumn(6));
        r.resumen.lineas_bonificadas = entero_o_cero(agg.getColumn(7));
        r.resumen.lineas_con_costo = entero_o_cero(agg.getColumn(8));
        // The sum counts missing costs as 0, so it is published through the counts of lines with
        // and without cost instead of being stored as it comes.
        r.resumen.costo_observado =
            costo_agrupado::CostoLineas{r.resumen.lineas_con_costo, r.resumen.lineas_sin_costo}.publicar(
                real_o_cero(agg.getColumn(5)));
    }
    {
        // Movement and class are part of the group, so sales and adjustments of one product on one
        // document stay on separate rows. One row more than the limit is requested, just to learn
        // whether something was left out.
        SQLite::Statement grupos(
            con,
            std::string("SELECT ") + CLAVE_PRODUCTO +
                ", COALESCE(NULLIF(TRIM(p.categoria), ''), 'SIN CATEGORIA') AS cat, v.tratamiento_movimiento AS mov, "
                "SUM(COALESCE(v.cantidad, 0)), SUM(COALESCE(v.venta_neta, 0)), SUM(COALESCE(v.costo_total, 0)), "
                "SUM(CASE WHEN " +
                SIN_COSTO + " THEN 1 ELSE 0 END), SUM(CASE WHEN " + BONIFICADA + " THEN 1 ELSE 0 END), " + clase +
                " AS clase, SUM(CASE WHEN " + CON_COSTO + " THEN 1 ELSE 0 END)" + DESDE_VENTAS + union_cc + "WHERE " +
                de_cliente + "AND " + en12 +
                " AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE') "
                "GROUP BY dia, doc, v.producto_id_orbel, sku, prod, cat, mov, clase "
                "ORDER BY dia DESC, doc, sku, clase LIMIT " +
                std::to_string(limite + 1));
        ligar(grupos, 4);
        while (grupos.executeStep()) {
            // With a limit of 2 and three groups, the third sets `truncado` and is not stored.
            if (static_cast<std::int64_t>(r.filas.size()) == limite) {
                r.truncado = true;
                break;
            }
            LineaAgrupada g;
            g.fecha = grupos.getColumn(0).getString();
            g.documento = grupos.getColumn(1).getString();
            g.producto_id_orbel = entero_o_cero(grupos.getColumn(2));
            g.sku = grupos.getColumn(3).getString();
            g.producto = grupos.getColumn(4).getString();
            g.categoria = grupos.getColumn(5).getString();
            g.movimiento = grupos.getColumn(6).getString();
            g.cantidad = real_o_cero(grupos.getColumn(7));
            g.importe = real_o_cero(grupos.getColumn(8));
            g.lineas_sin_costo = entero_o_cero(grupos.getColumn(10));
            g.lineas_bonificadas = entero_o_cero(grupos.getColumn(11));
            g.clasificacion_comercial = grupos.getColumn(12).getString();
            g.lineas_con_costo = entero_o_cero(grupos.getColumn(13));
            const costo_agrupado::CostoLineas costos{g.lineas_con_costo, g.lineas_sin_costo};
            const double costo = real_o_cero(grupos.getColumn(9));
            // Cost and profit are published under the same counts, because a profit is no more
            // complete than the cost it subtracts.
            g.costo = costos.publicar(costo);
            g.utilidad = costos.publicar(g.importe - costo);
            // Judged on the sums of the group, not line by line: 3 units for an amount of 0 are
            // not a paid sale.
            g.es_venta_pagada = g.movimiento == "VENTA" && g.cantidad > 0 && g.importe > 0;
            r.filas.push_back(std::move(g));
        }
        // Counts the groups kept, so it stops at the limit, while the other summary figures cover
        // the whole twelve months.
        r.resumen.registros = static_cast<std::int64_t>(r.filas.size());
    }
    {
        auto& m = r.margen_negativo_90d;
        m.inicio = reciente_ini;
        m.fin = r.fin;
        // Bonuses can be left out only when the classification table exists, so the flag tells the
        // reader which case the figures belong to.
        m.bonificaciones_excluidas = tiene_clasificacion;
        // COALESCE matters here: an unclassified line has a null class, and NOT IN over null would
        // drop it from the losses.
        const std::string sin_bonificaciones =
            tiene_clasificacion
                ? " AND COALESCE(cc.clasificacion, '') NOT IN ('POSIBLE_BONIFICACION', 'BONIFICACION_CONFIRMADA')"
                : "";
        // Lines without a recorded cost are left out, as they would count as pure profit and hide
        // a loss. The test applies to the group: lines of -30 and +50 on one document and product
        // net to 20 and are not listed. The small margin below zero keeps rounding residue from
        // passing as a loss.
        SQLite::Statement perdidas(
            con, std::string("SELECT ") + CLAVE_PRODUCTO +
                     ", SUM(COALESCE(v.cantidad, 0)), SUM(COALESCE(v.venta_neta, 0)), SUM(COALESCE(v.costo_total, 0)), "
                     "SUM(COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0)) AS util" +
                     DESDE_VENTAS + union_cc + "WHERE " + de_cliente + "AND date(v.fecha) BETWEEN ?5 AND ?3 AND " +
                     PAGADA + " AND v.costo_total IS NOT NULL" + sin_bonificaciones +
                     " GROUP BY dia, doc, v.producto_id_orbel, sku, prod "
                     "HAVING util < -0.000001 ORDER BY util ASC, dia DESC, doc, sku");
        // Binds up to ?5; ?4 is not used in this statement, but its number still exists.
        ligar(perdidas, 5);
        // One document can hold several losing products, and one product can lose on several
        // documents, so sets give the distinct counts.
        std::set<std::string> documentos;
        std::set<std::int64_t> productos;
        while (perdidas.executeStep()) {
            LineaPerdida p;
            p.fecha = perdidas.getColumn(0).getString();
            p.documento = perdidas.getColumn(1).getString();
            p.producto_id_orbel = entero_o_cero(perdidas.getColumn(2));
            p.sku = perdidas.getColumn(3).getString();
            p.producto = perdidas.getColumn(4).getString();
            p.cantidad = real_o_cero(perdidas.getColumn(5));
            p.importe = real_o_cero(perdidas.getColumn(6));
            p.costo = real_o_cero(perdidas.getColumn(7));
            p.utilidad = real_o_cero(perdidas.getColumn(8));
            // Relative to the sale: 80 sold at a cost of 100 loses 20, a margin of -25 %.
            if (p.importe != 0) p.margen_pct = 100.0 * p.utilidad / p.importe;
            documentos.insert(p.documento);
            productos.insert(p.producto_id_orbel);
            // This query has no row limit, so the totals cover each losing group found and match
            // the rows listed.
            m.venta += p.importe;
            m.costo += p.costo;
            m.utilidad += p.utilidad;
            m.filas.push_back(std::move(p));
        }
        m.facturas_afectadas = static_cast<std::int64_t>(documentos.size());
        m.productos_afectados = static_cast<std::int64_t>(productos.size());
    }
    return r;
}

}  // namespace core::servicios::evidencia_agenda_v3
