/*
 * Builds a company's twelve-month sales picture up to a cut date, and words one client's entry as
 * a sentence. The cut is checked first, then the tables, and only then is the window computed that
 * both queries over the sales lines share. The first query creates the client entries and the
 * company total; the second hangs product and category shares on those same entries, so it has to
 * come later. The newest run's opportunities are read last and don't depend on the window. A bad
 * cut or a missing table comes back as a warning in the result.
 */
#include "core/servicios/agenda/valor_cliente_agenda_v3.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/lectura_registros.hpp"
#include "core/sqlite_context.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace core::servicios::valor_cliente_agenda_v3 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

constexpr int ESPERA_MS = 30000;
using detalle::SQL_BONIFICADA;
using detalle::SQL_ECONOMICA;
using detalle::SQL_PAGADA;
using detalle::SQL_SIN_COSTO;
// The window's lines. Dates are stored as ISO text ("YYYY-MM-DD", maybe with
// a time after it), so the text bounds [first day, last day + 1) hold every
// line whose day is in the window: they let the (empresa_id, fecha) index read
// only the twelve months instead of every line of the company through the
// client index, and the day test decides as before.
constexpr const char* EN_VENTANA =
    "v.empresa_id = ?1 AND v.cliente_id_orbel IS NOT NULL AND v.fecha >= ?2 AND v.fecha < ?4 AND "
    "date(v.fecha) BETWEEN ?2 AND ?3";

// A zero, negative or NaN total gives no share; the negated test also catches NaN, which `total <=
// 0` would let through. A part of 300 in a total of 400 gives 75.0.
std::optional<double> pct(double parte, double total) {
    if (!(total > 0)) return std::nullopt;
    return 100.0 * parte / total;
}

using lr::entero_o_cero;
using lr::real_o_cero;

}  // namespace

namespace detalle {

SQLite::Database conectar(const std::optional<std::filesystem::path>& db_path) {
    if (!db_path) return seguimiento_orbel::conectar(true);
    return core::sqlite_context::abrir_lector_existente(*db_path, "No se encontro la base: ",
        ESPERA_MS, /*query_only=*/true);
}

// Whatever form the cut arrives in, it leaves as ISO text, which the window's text comparisons and
// SQLite's date() both rely on.
std::optional<std::string> fecha_corte(const Valor& corte) {
    const auto f = lr::fecha_inicial(corte);
    if (!f) return std::nullopt;
    return pf::texto_iso(*f);
}

}  // namespace detalle

ContextoEconomico calcular_contexto_economico(const Valor& empresa_id, const Valor& corte_v,
                                              const std::optional<std::filesystem::path>& db_path) {
    ContextoEconomico r;
    const auto corte = detalle::fecha_corte(corte_v);
    if (!corte) {
        r.advertencias = {"Fecha de corte no valida."};
        return r;
    }
    {
        SQLite::Database con = detalle::conectar(db_path);
        const auto tablas = lr::tablas(con);
        std::string faltan;
        // Absent names are joined in this order, so without productos and ventas the warning reads
        // "Faltan tablas: productos, ventas". Testing here keeps the queries below from failing on
        // a table that isn't there.
        for (const char* t : {"ejecuciones_orbel", "oportunidades", "productos", "ventas"})
            if (!tablas.count(t)) faltan += (faltan.empty() ? "" : ", ") + std::string(t);
        if (!faltan.empty()) {
            r.advertencias = {"Faltan tablas: " + faltan};
            return r;
        }
        const std::int64_t empresa = lr::entero_o_error(empresa_id);
        // SQLite applies the modifiers from left to right: a cut of 2024-06-30 goes back to
        // 2023-06-30 and then forward to 2023-07-01. Both ends belong to the window, so without
        // the extra day the cut's own date would count in two years.
        SQLite::Statement ini(con, "SELECT date(?, '-12 months', '+1 day')");
        ini.bind(1, *corte);
        ini.executeStep();
        const std::string inicio = ini.getColumn(0).getString();
        r.periodo_12m = inicio + " a " + *corte;
        // The exclusive upper bound ?4. A line stored as "2024-06-30 18:00" sorts after the text
        // "2024-06-30" but before "2024-07-01", so the last day's timed lines are kept.
        const std::string dia_siguiente = pf::texto_iso(*pf::fecha_desde_iso(*corte) + 1);
        // Fills the numbered parameters of EN_VENTANA; a statement bound with it must contain that
        // condition, and ?2 serves two places with one bind.
        const auto ligar = [&](SQLite::Statement& st) {
            st.bind(1, static_cast<int64_t>(empresa));
            st.bind(2, inicio);
            st.bind(3, *corte);
            st.bind(4, dia_siguiente);
        };

        // The CASE expressions inside COUNT and MAX have no ELSE, so unpaid lines become NULL and
        // are skipped. Months are calendar months: a cut of 2024-06-15 opens the window on
        // 2023-06-16 and can therefore touch thirteen of them. The reading loop takes the columns
        // by position, so both must change together.
        SQLite::Statement cli(
            con, std::string("SELECT v.cliente_id_orbel, ") +
                     "SUM(CASE WHEN " + SQL_PAGADA + " THEN v.venta_neta ELSE 0 END), " +
                     "COUNT(DISTINCT CASE WHEN " + SQL_PAGADA + " THEN substr(date(v.fecha), 1, 7) END), " +
                     "MAX(CASE WHEN " + SQL_PAGADA + " THEN date(v.fecha) END), " +
                     "SUM(CASE WHEN " + SQL_ECONOMICA + " THEN COALESCE(v.venta_neta, 0) ELSE 0 END), " +
                     "SUM(CASE WHEN " + SQL_ECONOMICA + " THEN COALESCE(v.costo_total, 0) ELSE 0 END), " +
                     "SUM(CASE WHEN " + SQL_SIN_COSTO + " THEN 1 ELSE 0 END), " +
                     "SUM(CASE WHEN " + SQL_BONIFICADA + " THEN 1 ELSE 0 END) " +
                     "FROM ventas v WHERE " + EN_VENTANA + " GROUP BY v.cliente_id_orbel");
        ligar(cli);
        while (cli.executeStep()) {
            EntradaCliente e;
            e.venta_pagada_12m = real_o_cero(cli.getColumn(1));
            e.meses_compra_12m = entero_o_cero(cli.getColumn(2));
            if (!cli.getColumn(3).isNull()) e.ultima_compra_pagada = cli.getColumn(3).getString();
            e.venta_ajustada_12m = real_o_cero(cli.getColumn(4));
            const double costo = real_o_cero(cli.getColumn(5));
            e.lineas_sin_costo_12m = entero_o_cero(cli.getColumn(6));
            e.lineas_bonificadas_12m = entero_o_cero(cli.getColumn(7));
            // One line without cost withholds both cost and profit. With sales of 100 (cost 60)
            // and 50 (no cost), the sum would give a profit of 90 as if the second line had cost
            // nothing.
            if (e.lineas_sin_costo_12m == 0) {
                e.costo_ajustado_12m = costo;
                e.utilidad_ajustada_12m = e.venta_ajustada_12m - costo;
            }
            e.periodo_12m = r.periodo_12m;
            // The company total is the sum of the clients' paid sales, so lines without a client
            // id, already outside the window condition, don't weigh in the shares.
            r.total_empresa_12m += e.venta_pagada_12m;
            r.clientes[cli.getColumn(0).getInt64()] = std::move(e);
        }
        // Needs its own pass, because the total is complete only after the last client has been
        // read.
        for (auto& [id, e] : r.clientes) e.participacion_12m_pct = pct(e.venta_pagada_12m, r.total_empresa_12m);

        // Each client's paid sale by product; the product's name and category
        // (one master row per product id) are attached from the master, so
        // the grouping sorts two numbers per line instead of two texts more.
        std::unordered_map<std::int64_t, std::pair<std::string, std::string>> maestro;
        {
            SQLite::Statement pm(con,
                                 "SELECT producto_id_orbel, COALESCE(NULLIF(TRIM(producto), ''), 'Producto sin nombre'), "
                                 "COALESCE(NULLIF(TRIM(categoria), ''), 'SIN CATEGORIA') FROM productos "
                                 "WHERE empresa_id = ? AND producto_id_orbel IS NOT NULL");
            pm.bind(1, static_cast<int64_t>(empresa));
            while (pm.executeStep())
                maestro[pm.getColumn(0).getInt64()] = {pm.getColumn(1).getString(), pm.getColumn(2).getString()};
        }
        // These lines are a subset of those in the client query, with the same window plus the
        // paid condition. Each client found here therefore already has an entry, and the
        // operator[] accesses below create none.
        SQLite::Statement det(con, std::string("SELECT v.cliente_id_orbel, v.producto_id_orbel, SUM(v.venta_neta) "
                                               "FROM ventas v WHERE ") +
                                       EN_VENTANA + " AND " + SQL_PAGADA + " GROUP BY 1, 2");
        ligar(det);
        struct Grupo {
            std::int64_t cliente, producto;
            std::string nombre, categoria;
            double venta;
        };
        // Groups are kept aside while the totals add up, since a share needs the total over all
        // clients. If product 7 sold 300 to one client and 100 to another, the second pass gives
        // them 75% and 25%.
        std::vector<Grupo> grupos;
        std::map<std::int64_t, double> por_producto;
        std::map<std::string, double> por_categoria;
        // Several products of one client can fall in the same category, so their sales are added
        // here before a share is taken.
        std::map<std::pair<std::int64_t, std::string>, double> cliente_categoria;
        // Same texts as the fallbacks in the master query, so a product absent from the master and
        // one with a blank category end up in the same category.
        static const std::pair<std::string, std::string> SIN_MAESTRO{"Producto sin nombre", "SIN CATEGORIA"};
        while (det.executeStep()) {
            const SQLite::Column prod = det.getColumn(1);
            // A NULL product id skips the lookup and takes the fallback names; getInt64 then reads
            // it as 0, so such sales are grouped under product 0.
            const auto it = prod.isNull() ? maestro.end() : maestro.find(prod.getInt64());
            const auto& [nombre, categoria] = it == maestro.end() ? SIN_MAESTRO : it->second;
            Grupo g{det.getColumn(0).getInt64(), prod.getInt64(), nombre, categoria, real_o_cero(det.getColumn(2))};
            por_producto[g.producto] += g.venta;
            por_categoria[g.categoria] += g.venta;
            cliente_categoria[{g.cliente, g.categoria}] += g.venta;
            grupos.push_back(std::move(g));
        }
        for (const auto& g : grupos) {
            const double total = por_producto[g.producto];
            r.clientes[g.cliente].productos[g.producto] = CuotaProducto{g.nombre, g.venta, total, pct(g.venta, total)};
        }
        for (const auto& [clave, venta] : cliente_categoria) {
            const double total = por_categoria[clave.second];
            r.clientes[clave.first].categorias[clave.second] = CuotaCategoria{venta, total, pct(venta, total)};
        }

        // The newest run is the one with the highest id, whatever the cut. A company without runs
        // simply gets an empty opportunity map.
        SQLite::Statement ult(con, "SELECT ejecucion_id FROM ejecuciones_orbel WHERE empresa_id = ? "
                                   "ORDER BY ejecucion_id DESC LIMIT 1");
        ult.bind(1, static_cast<int64_t>(empresa));
        if (ult.executeStep()) {
            // The company test sits in the join condition, not in WHERE, so an opportunity with no
            // matching product is kept, with no product name and "SIN CATEGORIA".
            SQLite::Statement ops(con,
                                  "SELECT o.oportunidad_id, o.producto_id_orbel, NULLIF(TRIM(p.producto), ''), "
                                  "COALESCE(NULLIF(TRIM(p.categoria), ''), 'SIN CATEGORIA') FROM oportunidades o "
                                  "LEFT JOIN productos p ON p.producto_id_orbel = o.producto_id_orbel AND "
                                  "p.empresa_id = ? WHERE o.ejecucion_id = ?");
            ops.bind(1, static_cast<int64_t>(empresa));
            ops.bind(2, static_cast<int64_t>(ult.getColumn(0).getInt64()));
            while (ops.executeStep()) {
                VinculoOportunidad v;
                if (!ops.getColumn(1).isNull()) v.producto_id_orbel = ops.getColumn(1).getInt64();
                if (!ops.getColumn(2).isNull()) v.producto = ops.getColumn(2).getString();
                v.categoria = ops.getColumn(3).getString();
                r.oportunidades[ops.getColumn(0).getInt64()] = std::move(v);
            }
        }
    }
    // Adds up the clients' counts to explain, in a single warning, why some entries have no
    // profit.
    std::int64_t sin_costo = 0;
    for (const auto& [id, e] : r.clientes) sin_costo += e.lineas_sin_costo_12m;
    if (sin_costo != 0)
        r.advertencias.push_back(pf::miles_entero(sin_costo) +
                                 " linea(s) economica(s) sin costo; su utilidad no se publica.");
    return r;
}

std::optional<std::string> ultimo_dia_venta(const Valor& empresa_id) {
    SQLite::Database con = detalle::conectar(std::nullopt);
    SQLite::Statement st(con, "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA'");
    st.bind(1, static_cast<int64_t>(lr::entero_o_error(empresa_id)));
    // MAX over no rows still returns one row holding NULL, so the null test is what detects a
    // company without sales.
    if (!st.executeStep() || st.getColumn(0).isNull()) return std::nullopt;
    return st.getColumn(0).getString();
}

// The strongest evidence wins: a share of at least 1%, then six or more months with purchases,
// then any paid sale. The share is compared before rounding, so 0.96 with seven months gives the
// months sentence although it would print as 1.0. A client with none of these gets no sentence.
std::optional<std::string> presentar_valor_cliente(const EntradaCliente* datos, const Valor& corte) {
    if (!datos) return std::nullopt;
    std::string periodo = datos->periodo_12m.value_or("");
    // Only an entry without a period uses the cut; ten characters keep the date and drop any time
    // after it.
    if (periodo.empty()) {
        const std::string c = pf::es_nulo(corte) ? "None" : pf::texto_valor(corte);
        periodo = "12 meses terminados el " + c.substr(0, std::min<std::size_t>(10, c.size()));
    }
    if (datos->participacion_12m_pct && *datos->participacion_12m_pct >= 1.0)
        return "Represento el " + pf::fijo(*datos->participacion_12m_pct, 1) +
               "% de las ventas pagadas de la empresa durante " + periodo + ".";
    if (datos->meses_compra_12m >= 6)
        return "Registro compras pagadas en " + std::to_string(datos->meses_compra_12m) + " meses durante " + periodo + ".";
    if (datos->venta_pagada_12m > 0)
        return "Registro $" + pf::miles(datos->venta_pagada_12m, 0) + " en ventas pagadas durante " + periodo +
               ". Su importancia relativa no quedo suficientemente demostrada.";
    return std::nullopt;
}

}  // namespace core::servicios::valor_cliente_agenda_v3
