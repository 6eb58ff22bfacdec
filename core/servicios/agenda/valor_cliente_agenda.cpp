/*
 * Turns a company's sales lines at a cut into twelve-month economics per client, with each
 * client's share of the company, of each product and of each category. The cut and the tables are
 * checked first, and a failure there comes back as a warning in an otherwise empty result. The
 * lines then arrive through a reading function, so stages can share one pass, and are summed per
 * client and per client and product before shares are taken from the finished totals. The latest
 * run's opportunities are linked to their products, and a separate function words one client's
 * entry as a sentence.
 */
#include "core/servicios/agenda/valor_cliente_agenda.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace core::servicios::valor_cliente_agenda_v3 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// Applies to stores opened by explicit path; the default connection is opened without it.
constexpr int ESPERA_MS = 30000;

// None when the total is zero, negative or NaN, so no share is computed from a meaningless base;
// pct(25, 200) gives 12.5.
std::optional<double> pct(double parte, double total) {
    if (!(total > 0)) return std::nullopt;
    return 100.0 * parte / total;
}

}  // namespace

namespace detalle {

SQLite::Database conectar(const std::optional<std::filesystem::path>& db_path) {
    if (!db_path) return seguimiento_orbel::conectar(true);
    return core::sqlite_context::abrir_lector_existente(*db_path, "No se encontro la base: ", ESPERA_MS,
                                                        /*query_only=*/true);
}

// The ISO form matters beyond display: HistorialCompartido compares cuts as text to decide whether
// its lines can be reused.
std::optional<std::string> fecha_corte(const Valor& corte) {
    const auto f = lr::fecha_inicial(corte);
    if (!f) return std::nullopt;
    return pf::texto_iso(*f);
}

}  // namespace detalle

ContextoEconomico calcular_contexto_economico(const Valor& empresa_id, const Valor& corte_v,
                                              const historial_agenda::LecturaHistorial& historial,
                                              const std::optional<std::filesystem::path>& db_path) {
    namespace ha = historial_agenda;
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
        for (const char* t : {"ejecuciones_orbel", "oportunidades", "productos", "ventas"})
            if (!tablas.count(t)) faltan += (faltan.empty() ? "" : ", ") + std::string(t);
        // Names the absent tables in the loop's order, for example "Faltan tablas: productos,
        // ventas", and returns before the sales lines are asked for.
        if (!faltan.empty()) {
            r.advertencias = {"Faltan tablas: " + faltan};
            return r;
        }
        const std::int64_t empresa = lr::entero_o_error(empresa_id);
        // A reference into storage the reader keeps, not a copy. With HistorialCompartido, asking
        // for another cut or calling liberar() would end it, so neither may happen while h is in
        // use below.
        const ha::HistorialAgenda& h = historial(*corte);
        r.periodo_12m = h.inicio_12m + " a " + *corte;

        // The window's lines by stored date, then store order: the order in
        // which each client's and product's sums have always been added up.
        // (A stable counting sort: the dates are a few thousand ranks.)
        std::vector<std::uint32_t> inicio(h.fechas.size() + 1, 0);
        // Counts go one slot to the right so that the running sum leaves in inicio[f] the first
        // position of date f. With 2, 0 and 3 lines on three dates, the slots 0,2,0,3 become
        // 0,2,2,5: the third date fills positions 2 to 4, and the last slot is the size of the
        // window.
        for (const ha::Linea& l : h.lineas)
            if (h.fechas[l.fecha].en_ventana) ++inicio[l.fecha + 1];
        for (std::size_t k = 1; k < inicio.size(); ++k) inicio[k] += inicio[k - 1];
        std::vector<std::uint32_t> ventana(inicio.back());
        // Going through the lines in store order and advancing the date's slot after each one
        // keeps equal dates in store order. Another order could change the last digits of the
        // floating-point sums.
        for (std::uint32_t i = 0; i < h.lineas.size(); ++i)
            if (const auto f = h.lineas[i].fecha; h.fechas[f].en_ventana) ventana[inicio[f]++] = i;

        struct Suma {
            double pagada = 0.0, ajustada = 0.0, costo = 0.0;
            std::vector<std::uint32_t> meses;     // months of paid lines (repeated)
            std::optional<std::uint32_t> ultima;  // latest paid day
            std::int64_t bonificadas = 0;
            costo_agrupado::CostoLineas costos;
        };
        // Holds clients with at least one line in the window, paid or not; a client whose
        // purchases are all older gets no entry.
        std::unordered_map<std::int64_t, Suma> sumas;
        // (client, product or none) -> paid sale.
        using ClaveProducto = std::tuple<std::int64_t, bool, std::int64_t>;  // client, product present, product
        // The presence flag is part of the key because a line without a product carries product 0;
        // without it, such a line would be looked up in the master as id 0.
        struct HashClave {
            std::size_t operator()(const ClaveProducto& k) const noexcept {
                return std::hash<std::int64_t>{}(std::get<0>(k) * 1000003 + std::get<2>(k) * 2 + std::get<1>(k));
            }
        };
        std::unordered_map<ClaveProducto, double, HashClave> por_cliente_producto;
        // Goes through the window and not h.lineas, which also holds older paid lines kept for the
        // portfolio.
        for (const std::uint32_t i : ventana) {
            const ha::Linea& l = h.lineas[i];
            Suma& s = sumas[l.cliente];
            const ha::FechaLinea& f = h.fechas[l.fecha];
            if (l.marcas & ha::PAGADA) {
                s.pagada += l.venta;
                // Skips only a month equal to the previous one, to keep the list short: 3,3,4,3 is
                // kept as 3,4,3. The exact count is left to the sort and unique below.
                if (s.meses.empty() || s.meses.back() != f.mes_id) s.meses.push_back(f.mes_id);
                // Day ids are ranks in ascending order, so the larger id is the later day. Lines
                // in the window have a day, which makes the id valid.
                if (!s.ultima || *s.ultima < f.dia_id) s.ultima = f.dia_id;
                const bool sin_producto = l.marcas & ha::SIN_PRODUCTO;
                por_cliente_producto[{l.cliente, !sin_producto, l.producto}] += l.venta;
            }
            // Adjustments enter here but not in the paid sum: a paid sale of 100 and an adjustment
            // of -20 leave pagada at 100 and ajustada at 80.
            if (l.marcas & ha::ECONOMICA) {
                s.ajustada += l.venta;
                // A missing cost adds 0, so this sum may be partial; the two counts below go with
                // it to publicar.
                s.costo += l.costo;
            }
            if (l.marcas & ha::SIN_COSTO) ++s.costos.sin_costo;
            if (l.marcas & ha::CON_COSTO) ++s.costos.con_costo;
            if (l.marcas & ha::BONIFICADA) ++s.bonificadas;
        }
        std::vector<std::int64_t> clientes;
        clientes.reserve(sumas.size());
        for (const auto& [cliente, s] : sumas) clientes.push_back(cliente);
        // The hash map has no fixed order; sorting makes the company total add up in the same
        // sequence on each run.
        std::sort(clientes.begin(), clientes.end());
        for (const std::int64_t cliente : clientes) {
            Suma& s = sumas[cliente];
            EntradaCliente e;
            e.venta_pagada_12m = s.pagada;
            std::sort(s.meses.begin(), s.meses.end());
            e.meses_compra_12m = std::unique(s.meses.begin(), s.meses.end()) - s.meses.begin();
            if (s.ultima) e.ultima_compra_pagada = h.dias[*s.ultima];
            e.venta_ajustada_12m = s.ajustada;
            e.lineas_sin_costo_12m = s.costos.sin_costo;
            e.lineas_bonificadas_12m = s.bonificadas;
            // Cost and profit go through the same line counts. With adjusted sales of 80 and a
            // cost of 50, the profit offered for publishing is 30.
            e.costo_ajustado_12m = s.costos.publicar(s.costo);
            e.utilidad_ajustada_12m = s.costos.publicar(e.venta_ajustada_12m - s.costo);
            e.periodo_12m = r.periodo_12m;
            r.total_empresa_12m += e.venta_pagada_12m;
            r.clientes[cliente] = std::move(e);
        }
        // Needs its own pass, since the company total is complete only after the last client.
        for (auto& [id, e] : r.clientes) e.participacion_12m_pct = pct(e.venta_pagada_12m, r.total_empresa_12m);

        // Each client's paid sale by product; the product's name and category
        // (one master row per product id) come from the master.
        std::unordered_map<std::int64_t, std::pair<std::string, std::string>> maestro;
        {
            SQLite::Statement pm(
                con,
                "SELECT producto_id_orbel, COALESCE(NULLIF(TRIM(producto), ''), 'Producto sin nombre'), "
                "COALESCE(NULLIF(TRIM(categoria), ''), 'SIN CATEGORIA') FROM productos "
                "WHERE empresa_id = ? AND producto_id_orbel IS NOT NULL");
            pm.bind(1, static_cast<int64_t>(empresa));
            while (pm.executeStep())
                maestro[pm.getColumn(0).getInt64()] = {pm.getColumn(1).getString(), pm.getColumn(2).getString()};
        }
        // The name and category are addresses of strings in maestro or SIN_MAESTRO, so maestro
        // must outlive the groups and keep its entries unchanged.
        struct Grupo {
            std::int64_t cliente, producto;
            const std::string *nombre, *categoria;
            double venta;
        };
        std::vector<Grupo> grupos;
        grupos.reserve(por_cliente_producto.size());
        std::map<std::int64_t, double> por_producto;
        std::map<std::string, double> por_categoria;
        std::map<std::pair<std::int64_t, std::string>, double> cliente_categoria;
        static const std::pair<std::string, std::string> SIN_MAESTRO{"Producto sin nombre", "SIN CATEGORIA"};
        // In the grouping's order: client, then product (none first).
        std::vector<std::pair<ClaveProducto, double>> ordenados(por_cliente_producto.begin(),
                                                                por_cliente_producto.end());
        // Sorting also fixes the order in which the product and category totals below are added.
        std::sort(ordenados.begin(), ordenados.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [clave, venta] : ordenados) {
            const auto& [cliente, con_producto, producto] = clave;
            const auto it = con_producto ? maestro.find(producto) : maestro.end();
            // Both branches are stored pairs, so this binds to them without a copy. A temporary
            // here would leave the addresses kept in Grupo dangling.
            const auto& [nombre, categoria] = it == maestro.end() ? SIN_MAESTRO : it->second;
            Grupo g{cliente, producto, &nombre, &categoria, venta};
            por_producto[g.producto] += g.venta;
            por_categoria[categoria] += g.venta;
            cliente_categoria[{g.cliente, categoria}] += g.venta;
            grupos.push_back(g);
        }
        // Shares wait until the totals cover every client: 30 of a product that sold 120 gives
        // 25%. The clients already have entries, because their groups come from the same window
        // lines.
        for (const auto& g : grupos) {
            const double total = por_producto[g.producto];
            r.clientes[g.cliente].productos[g.producto] = CuotaProducto{*g.nombre, g.venta, total, pct(g.venta, total)};
        }
        for (const auto& [clave, venta] : cliente_categoria) {
            const double total = por_categoria[clave.second];
            r.clientes[clave.first].categorias[clave.second] = CuotaCategoria{venta, total, pct(venta, total)};
        }

        // The highest id counts as the latest run; a company without runs keeps an empty set of
        // opportunities.
        SQLite::Statement ult(con,
                              "SELECT ejecucion_id FROM ejecuciones_orbel WHERE empresa_id = ? "
                              "ORDER BY ejecucion_id DESC LIMIT 1");
        ult.bind(1, static_cast<int64_t>(empresa));
        if (ult.executeStep()) {
            // The company condition sits in the join, so an opportunity with no matching product
            // row is kept, with no name and the category "SIN CATEGORIA". In WHERE it would drop
            // that row.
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
    std::int64_t sin_costo = 0;
    for (const auto& [id, e] : r.clientes) sin_costo += e.lineas_sin_costo_12m;
    if (sin_costo != 0)
        r.advertencias.push_back(pf::cantidad(sin_costo, "línea económica", "líneas económicas") +
                                 " sin costo; su utilidad no se publica.");
    return r;
}

ContextoEconomico calcular_contexto_economico(const Valor& empresa_id, const Valor& corte,
                                              const std::optional<std::filesystem::path>& db_path) {
    // Built on first call, so an unreadable cut or a missing table returns its warning before the
    // company id is converted here. It lives until the calculation returns, which covers the
    // reference handed out.
    std::optional<historial_agenda::HistorialCompartido> historial;
    return calcular_contexto_economico(
        empresa_id, corte,
        [&](const std::string& c) -> const historial_agenda::HistorialAgenda& {
            if (!historial) historial.emplace(lr::entero_o_error(empresa_id), db_path);
            return (*historial)(c);
        },
        db_path);
}

std::optional<std::string> ultimo_dia_venta(const Valor& empresa_id) {
    SQLite::Database con = detalle::conectar(std::nullopt);
    // MAX passes over dates SQLite cannot read and yields one NULL row when nothing is left, hence
    // the null check. Amounts are not tested, so bonus lines count too.
    SQLite::Statement st(
        con, "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA'");
    st.bind(1, static_cast<int64_t>(lr::entero_o_error(empresa_id)));
    if (!st.executeStep() || st.getColumn(0).isNull()) return std::nullopt;
    return st.getColumn(0).getString();
}

std::optional<std::string> presentar_valor_cliente(const EntradaCliente* datos, const Valor& corte) {
    if (!datos) return std::nullopt;
    std::string periodo = datos->periodo_12m.value_or("");
    if (periodo.empty()) {
        const std::string c = pf::es_nulo(corte) ? "None" : pf::texto_valor(corte);
        // Ten characters hold an ISO day, so a time after it is cut off.
        periodo = "12 meses terminados el " + c.substr(0, std::min<std::size_t>(10, c.size()));
    }
    // The strongest statement available wins: a share of at least 1%, then six or more months with
    // purchases, then a plain amount. A client with 0.4% and 7 months gets the months sentence;
    // one with no paid sales gets none.
    if (datos->participacion_12m_pct && *datos->participacion_12m_pct >= 1.0)
        return "Representó el " + pf::fijo(*datos->participacion_12m_pct, 1) +
               "% de las ventas pagadas de la empresa durante " + periodo + ".";
    if (datos->meses_compra_12m >= 6)
        return "Registró compras pagadas en " + std::to_string(datos->meses_compra_12m) + " meses durante " + periodo +
               ".";
    if (datos->venta_pagada_12m > 0)
        return "Registró " + pf::dinero(datos->venta_pagada_12m, 0) + " en ventas pagadas durante " + periodo +
               ". Su importancia relativa no quedó suficientemente demostrada.";
    return std::nullopt;
}

}  // namespace core::servicios::valor_cliente_agenda_v3
