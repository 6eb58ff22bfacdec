/*
 * Calculates a company's client economics and client portfolio up to a cut date straight from
 * SQLite, and lists the differences between two such results. contexto_economico and cartera each
 * open their own connection, read grouped rows, and then make a second pass in memory for figures
 * that need complete totals, such as shares and the top-sales threshold. Both take the definition
 * of a paid line from SQL_PAGADA. The two diferencias overloads walk a pair of results and collect
 * texts in Diferencias; an empty list means that no compared field differs.
 */
#pragma once
// The agenda's twelve-month economics and portfolio as each stage computed
// them with its own SQL over `ventas` before the two shared one read of the
// lines: the reference the shared read is compared with, value for value.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/cartera_agenda_torvane.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"

namespace pruebas::referencia_agenda {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace vc = core::servicios::valor_cliente_agenda_v3;
namespace ca = core::servicios::cartera_agenda_torvane_v3;
using core::plataforma::Valor;
using lr::entero_o_cero;
using lr::real_o_cero;
using vc::detalle::SQL_BONIFICADA;
using vc::detalle::SQL_ECONOMICA;
using vc::detalle::SQL_PAGADA;
using vc::detalle::SQL_SIN_COSTO;

// Parameters: ?1 company, ?2 first day, ?3 cut, ?4 the day after the cut. The plain range on
// v.fecha can use an index, while date() makes the exact test by day. With a cut of 2025-04-11, a
// line stamped "2025-04-11 10:22:00" sorts after ?3 as text but before "2025-04-12", so it stays
// in. A date SQLite cannot parse becomes NULL and drops the line.
inline constexpr const char* EN_VENTANA =
    "v.empresa_id = ?1 AND v.cliente_id_orbel IS NOT NULL AND v.fecha >= ?2 AND v.fecha < ?4 AND "
    "date(v.fecha) BETWEEN ?2 AND ?3";

inline std::optional<double> pct(double parte, double total) {
    // Written as a negation so that a NaN total gives no percentage too, as zero and negative
    // totals do. With a part of 25 and a total of 200 the result is 12.5.
    if (!(total > 0)) return std::nullopt;
    return 100.0 * parte / total;
}

// Takes the list by value, because it sorts it and the caller's order must survive. Fewer than two
// values give no median. For 30, 10, 20, 40 the sorted middle pair is 20 and 30, so the result is
// 25; for 5, 9, 7 it is 7.
inline std::optional<double> mediana(std::vector<std::int64_t> v) {
    if (v.size() < 2) return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    if (v.size() % 2) return static_cast<double>(v[m]);
    return (static_cast<double>(v[m - 1]) + static_cast<double>(v[m])) / 2.0;
}

// The parameters run the other way round from EN_VENTANA: here ?1 is the cut and ?2 the company.
// There is no lower date bound, so the whole history up to the cut qualifies.
inline const std::string LINEA_PAGADA =
    std::string("v.empresa_id = ?2 AND v.cliente_id_orbel IS NOT NULL AND ") + SQL_PAGADA + " AND date(v.fecha) <= ?1";

// Builds the economics in a fixed order: the client rows, their share of the company total, the
// product and category shares, and last the opportunities of the latest run. An invalid cut date
// or a missing table ends it early with one warning and no clients, instead of an exception.
inline vc::ContextoEconomico contexto_economico(const Valor& empresa_id, const Valor& corte_v,
                                                const std::optional<std::filesystem::path>& db_path = std::nullopt) {
    vc::ContextoEconomico r;
    const auto corte = vc::detalle::fecha_corte(corte_v);
    if (!corte) {
        r.advertencias = {"Fecha de corte no valida."};
        return r;
    }
    {
        SQLite::Database con = vc::detalle::conectar(db_path);
        const auto tablas = lr::tablas(con);
        std::string faltan;
        // The tables are checked before any query on them, since preparing a statement on a
        // missing table throws. The list is in alphabetical order, so the warning names the
        // missing ones in a stable order.
        for (const char* t : {"ejecuciones_orbel", "oportunidades", "productos", "ventas"})
            if (!tablas.count(t)) faltan += (faltan.empty() ? "" : ", ") + std::string(t);
        if (!faltan.empty()) {
            r.advertencias = {"Faltan tablas: " + faltan};
            return r;
        }
        const std::int64_t empresa = lr::entero_o_error(empresa_id);
        // SQLite applies the modifiers from left to right: a cut of 2025-04-11 goes back to
        // 2024-04-11 and then forward to 2024-04-12. With both ends included, the window is twelve
        // months without counting the same calendar day twice.
        SQLite::Statement ini(con, "SELECT date(?, '-12 months', '+1 day')");
        ini.bind(1, *corte);
        ini.executeStep();
        const std::string inicio = ini.getColumn(0).getString();
        r.periodo_12m = inicio + " a " + *corte;
        // The parsed date is dereferenced without a check, so this relies on fecha_corte returning
        // a text that fecha_desde_iso can read.
        const std::string dia_siguiente = pf::texto_iso(*pf::fecha_desde_iso(*corte) + 1);
        // Binds the four parameters of EN_VENTANA by number. A statement passed here must contain
        // that condition, because binding a parameter number the SQL lacks is an error.
        const auto ligar = [&](SQLite::Statement& st) {
            st.bind(1, static_cast<int64_t>(empresa));
            st.bind(2, inicio);
            st.bind(3, *corte);
            st.bind(4, dia_siguiente);
        };

        // Gives one row for each client with a line in the window, paid or not; a client without
        // paid lines gets a paid sale of 0 and a NULL last purchase. The CASE expressions without
        // ELSE yield NULL, which COUNT DISTINCT and MAX skip. Months are counted by their
        // "YYYY-MM" prefix, so three paid lines in April and one in May make 2.
        SQLite::Statement cli(con, std::string("SELECT v.cliente_id_orbel, ") + "SUM(CASE WHEN " + SQL_PAGADA +
                                       " THEN v.venta_neta ELSE 0 END), " + "COUNT(DISTINCT CASE WHEN " + SQL_PAGADA +
                                       " THEN substr(date(v.fecha), 1, 7) END), " + "MAX(CASE WHEN " + SQL_PAGADA +
                                       " THEN date(v.fecha) END), " + "SUM(CASE WHEN " + SQL_ECONOMICA +
                                       " THEN COALESCE(v.venta_neta, 0) ELSE 0 END), " + "SUM(CASE WHEN " +
                                       SQL_ECONOMICA + " THEN COALESCE(v.costo_total, 0) ELSE 0 END), " +
                                       "SUM(CASE WHEN " + SQL_SIN_COSTO + " THEN 1 ELSE 0 END), " + "SUM(CASE WHEN " +
                                       SQL_BONIFICADA + " THEN 1 ELSE 0 END) " + "FROM ventas v WHERE " + EN_VENTANA +
                                       " GROUP BY v.cliente_id_orbel");
        ligar(cli);
        while (cli.executeStep()) {
            vc::EntradaCliente e;
            e.venta_pagada_12m = real_o_cero(cli.getColumn(1));
            e.meses_compra_12m = entero_o_cero(cli.getColumn(2));
            if (!cli.getColumn(3).isNull()) e.ultima_compra_pagada = cli.getColumn(3).getString();
            e.venta_ajustada_12m = real_o_cero(cli.getColumn(4));
            const double costo = real_o_cero(cli.getColumn(5));
            e.lineas_sin_costo_12m = entero_o_cero(cli.getColumn(6));
            e.lineas_bonificadas_12m = entero_o_cero(cli.getColumn(7));
            // Cost and profit are set only when no line lacks its cost. With a sale of 1000 and a
            // known cost of 700, a profit of 300 would be too high if another line's cost were
            // unknown, so both fields are then left untouched.
            if (e.lineas_sin_costo_12m == 0) {
                e.costo_ajustado_12m = costo;
                e.utilidad_ajustada_12m = e.venta_ajustada_12m - costo;
            }
            e.periodo_12m = r.periodo_12m;
            // Added before the entry is moved into the map, since e must not be read afterwards.
            // The sum follows the row order of the query, and with reals a different order could
            // change the last bits.
            r.total_empresa_12m += e.venta_pagada_12m;
            r.clientes[cli.getColumn(0).getInt64()] = std::move(e);
        }
        // Needs the finished company total, so it cannot run inside the reading loop. Two clients
        // with paid sales of 300 and 100 get 75 and 25 percent.
        for (auto& [id, e] : r.clientes) e.participacion_12m_pct = pct(e.venta_pagada_12m, r.total_empresa_12m);

        // Each client's paid sale by product; the product's name and category
        // (one master row per product id) are attached from the master, so
        // the grouping sorts two numbers per line instead of two texts more.
        std::unordered_map<std::int64_t, std::pair<std::string, std::string>> maestro;
        {
            // TRIM and NULLIF turn a name made of spaces into NULL, so COALESCE gives it the same
            // replacement text as a missing one.
            SQLite::Statement pm(
                con,
                "SELECT producto_id_orbel, COALESCE(NULLIF(TRIM(producto), ''), 'Producto sin nombre'), "
                "COALESCE(NULLIF(TRIM(categoria), ''), 'SIN CATEGORIA') FROM productos "
                "WHERE empresa_id = ? AND producto_id_orbel IS NOT NULL");
            pm.bind(1, static_cast<int64_t>(empresa));
            while (pm.executeStep())
                maestro[pm.getColumn(0).getInt64()] = {pm.getColumn(1).getString(), pm.getColumn(2).getString()};
        }
        // Reads the paid part of the same window as the client query, so every client found here
        // already has an entry in r.clientes. Lines without a product form a group of their own
        // for each client.
        SQLite::Statement det(con, std::string("SELECT v.cliente_id_orbel, v.producto_id_orbel, SUM(v.venta_neta) "
                                               "FROM ventas v WHERE ") +
                                       EN_VENTANA + " AND " + SQL_PAGADA + " GROUP BY 1, 2");
        ligar(det);
        struct Grupo {
            std::int64_t cliente, producto;
            std::string nombre, categoria;
            double venta;
        };
        std::vector<Grupo> grupos;
        std::map<std::int64_t, double> por_producto;
        std::map<std::string, double> por_categoria;
        std::map<std::pair<std::int64_t, std::string>, double> cliente_categoria;
        // Uses the same texts as the COALESCE replacements of the master query, so sales without a
        // master row and sales of a product with a blank category add up under one category.
        static const std::pair<std::string, std::string> SIN_MAESTRO{"Producto sin nombre", "SIN CATEGORIA"};
        while (det.executeStep()) {
            const SQLite::Column prod = det.getColumn(1);
            // A NULL product skips the lookup and takes the replacement texts. Its id then reads
            // as 0, because SQLite converts NULL to 0 when an integer is asked for, so those sales
            // are stored under product 0.
            const auto it = prod.isNull() ? maestro.end() : maestro.find(prod.getInt64());
            const auto& [nombre, categoria] = it == maestro.end() ? SIN_MAESTRO : it->second;
            Grupo g{det.getColumn(0).getInt64(), prod.getInt64(), nombre, categoria, real_o_cero(det.getColumn(2))};
            // Company-wide totals grow while the groups are read and are complete only after the
            // last row. The groups are therefore kept in a list, and the shares wait for the next
            // loop.
            por_producto[g.producto] += g.venta;
            por_categoria[g.categoria] += g.venta;
            cliente_categoria[{g.cliente, g.categoria}] += g.venta;
            grupos.push_back(std::move(g));
        }
        // The share is the client's part of what the company sold of that product, not the
        // product's part of the client's purchases. If one client bought 30 and another 90, the
        // total is 120 and the shares are 25 and 75 percent.
        for (const auto& g : grupos) {
            const double total = por_producto[g.producto];
            r.clientes[g.cliente].productos[g.producto] =
                vc::CuotaProducto{g.nombre, g.venta, total, pct(g.venta, total)};
        }
        // Several products of one category have already been added together for each client, so
        // this writes one entry per client and category.
        for (const auto& [clave, venta] : cliente_categoria) {
            const double total = por_categoria[clave.second];
            r.clientes[clave.first].categorias[clave.second] = vc::CuotaCategoria{venta, total, pct(venta, total)};
        }

        // The latest run is the one with the highest ejecucion_id. A company without runs keeps an
        // empty opportunity map and gets no warning for it.
        SQLite::Statement ult(con,
                              "SELECT ejecucion_id FROM ejecuciones_orbel WHERE empresa_id = ? "
                              "ORDER BY ejecucion_id DESC LIMIT 1");
        ult.bind(1, static_cast<int64_t>(empresa));
        if (ult.executeStep()) {
            // The company condition belongs in the ON clause: in WHERE it would drop the
            // opportunities whose product has no master row, which the LEFT JOIN is there to keep.
            // The plain question marks bind in text order, first the company and then the run.
            SQLite::Statement ops(con,
                                  "SELECT o.oportunidad_id, o.producto_id_orbel, NULLIF(TRIM(p.producto), ''), "
                                  "COALESCE(NULLIF(TRIM(p.categoria), ''), 'SIN CATEGORIA') FROM oportunidades o "
                                  "LEFT JOIN productos p ON p.producto_id_orbel = o.producto_id_orbel AND "
                                  "p.empresa_id = ? WHERE o.ejecucion_id = ?");
            ops.bind(1, static_cast<int64_t>(empresa));
            ops.bind(2, static_cast<int64_t>(ult.getColumn(0).getInt64()));
            while (ops.executeStep()) {
                vc::VinculoOportunidad v;
                if (!ops.getColumn(1).isNull()) v.producto_id_orbel = ops.getColumn(1).getInt64();
                // A missing or blank product name leaves the field unset, while the category
                // always has a text thanks to its COALESCE.
                if (!ops.getColumn(2).isNull()) v.producto = ops.getColumn(2).getString();
                v.categoria = ops.getColumn(3).getString();
                r.oportunidades[ops.getColumn(0).getInt64()] = std::move(v);
            }
        }
    }
    // Adds up the lines without cost over the clients and reports them in a single warning, with
    // the singular form for exactly one line. Zero adds no warning.
    std::int64_t sin_costo = 0;
    for (const auto& [id, e] : r.clientes) sin_costo += e.lineas_sin_costo_12m;
    if (sin_costo != 0)
        r.advertencias.push_back(pf::miles_entero(sin_costo) +
                                 (sin_costo == 1 ? " línea económica" : " líneas económicas") +
                                 " sin costo; su utilidad no se publica.");
    return r;
}

// An invalid cut date returns an empty portfolio with no message. Otherwise two reads collect each
// client's totals and purchase gaps, the sales threshold is set over the whole set, and only then
// can the clients be classified.
inline ca::CarteraAgenda cartera(const Valor& empresa_id, const Valor& corte_v,
                                 const std::optional<std::filesystem::path>& db_path = std::nullopt) {
    const auto corte = lr::fecha_inicial(corte_v);
    if (!corte) return {};
    const std::string corte_txt = pf::texto_iso(*corte);
    const std::int64_t empresa = lr::entero_o_error(empresa_id);

    // One row for each client with a paid line up to the cut, however old. The sales and months
    // cover the last 24 months alone: with a cut of 2025-04-11 they start on 2023-04-12, and a
    // client whose last purchase is older stays in the list with 0 in both.
    struct Agregado {
        std::int64_t cliente;
        std::optional<std::string> ultima;
        double ventas24;
        std::int64_t meses24;
    };
    std::vector<Agregado> agregados;
    // For each client, the days between one paid day and the next.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> brechas;
    {
        SQLite::Database con = vc::detalle::conectar(db_path);
        // Both reads cover the company's whole history: one sequential pass
        // over the table each, sorted in a temporary tree, instead of the
        // client index's order, which visits every line at a random place of
        // the file (the same rows in the same order within each client).
        SQLite::Statement q(con,
                            std::string("SELECT v.cliente_id_orbel, MAX(date(v.fecha)) AS ultima, "
                                        "SUM(CASE WHEN date(v.fecha) >= date(?1, '-24 months', '+1 day') "
                                        "THEN v.venta_neta ELSE 0 END) AS ventas24, "
                                        "COUNT(DISTINCT CASE WHEN date(v.fecha) >= date(?1, '-24 months', '+1 day') "
                                        "THEN substr(date(v.fecha), 1, 7) END) AS meses24 "
                                        "FROM ventas v NOT INDEXED WHERE ") +
                                LINEA_PAGADA + " GROUP BY v.cliente_id_orbel");
        q.bind(1, corte_txt);
        q.bind(2, static_cast<int64_t>(empresa));
        while (q.executeStep()) {
            Agregado a{q.getColumn(0).getInt64(), std::nullopt, lr::real_o_cero(q.getColumn(2)),
                       lr::entero_o_cero(q.getColumn(3))};
            if (!q.getColumn(1).isNull()) a.ultima = q.getColumn(1).getString();
            agregados.push_back(std::move(a));
        }
        // DISTINCT makes several invoices of one day count as one purchase day. The ORDER BY is
        // required, because the loop below measures each day against the one read just before it
        // for the same client.
        SQLite::Statement d(
            con,
            std::string("SELECT DISTINCT v.cliente_id_orbel, date(v.fecha) AS dia FROM ventas v NOT INDEXED WHERE ") +
                LINEA_PAGADA + " AND date(v.fecha) IS NOT NULL ORDER BY v.cliente_id_orbel, dia");
        d.bind(1, corte_txt);
        d.bind(2, static_cast<int64_t>(empresa));
        std::unordered_map<std::int64_t, pf::Fecha> ultimo_dia;
        while (d.executeStep()) {
            const std::int64_t cliente = d.getColumn(0).getInt64();
            const auto dia = pf::fecha_desde_iso(d.getColumn(1).getString());
            if (!dia) continue;
            // Creates the client's list on its first day, when there is nothing to measure yet.
            // Purchases on 1, 11 and 31 January leave the gaps 10 and 20.
            auto& lista = brechas[cliente];
            if (auto it = ultimo_dia.find(cliente); it != ultimo_dia.end()) {
                if (const auto brecha = *dia - it->second; brecha > 0) lista.push_back(brecha);
            }
            ultimo_dia[cliente] = *dia;
        }
    }

    // Clients whose 24-month sale is zero or negative stay out of the ranking, so they do not
    // widen the top tenth.
    std::vector<double> positivas;
    for (const auto& a : agregados)
        if (a.ventas24 > 0) positivas.push_back(a.ventas24);
    std::sort(positivas.begin(), positivas.end(), std::greater<>());
    // Infinity stands for no threshold: no sale reaches it, so without positive sales nobody is in
    // the top group and the published threshold stays unset.
    double umbral = std::numeric_limits<double>::infinity();
    if (!positivas.empty()) {
        // Rounds the tenth up and makes it zero-based. With 25 positive clients, ceil(2.5) is 3
        // and the index is 2, the third highest sale; with 1 to 10 clients it is 0, the highest.
        const auto indice = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(std::ceil(static_cast<double>(positivas.size()) * 0.1)) - 1);
        umbral = positivas[static_cast<std::size_t>(indice)];
    }

    ca::CarteraAgenda r;
    for (const auto& a : agregados) {
        ca::DatosCartera d;
        d.ultima_compra = a.ultima;
        // The query admits no line after the cut, so the days are never negative. A date that
        // cannot be read leaves them unset, and banda_antiguedad then receives an empty value.
        if (a.ultima)
            if (const auto f = pf::fecha_desde_iso(*a.ultima)) d.dias = *corte - *f;
        d.banda = ca::banda_antiguedad(d.dias ? std::optional<double>(static_cast<double>(*d.dias)) : std::nullopt);
        d.venta24 = a.ventas24;
        d.meses24 = a.meses24;
        // Comparing with >= lets in every client tied at the threshold, so the group can be larger
        // than a tenth.
        const bool top = d.venta24 > 0 && d.venta24 >= umbral;
        d.percentil_valor = top ? "TOP_10" : "RESTO";
        // A high sale made in a single month is not enough: purchases in at least two different
        // months are required.
        d.importante = top && d.meses24 >= 2;
        // operator[] gives an empty list to a client without recorded gaps. One gap counts as one
        // observation but yields no median, since mediana asks for two values.
        const auto& lista = brechas[a.cliente];
        d.ciclo_mediano_dias = mediana(lista);
        d.observaciones_ciclo = static_cast<std::int64_t>(lista.size());
        if (std::isfinite(umbral)) d.umbral_top10_venta24 = umbral;
        r[a.cliente] = std::move(d);
    }
    return r;
}

// ---- Value-for-value comparison: the first differences found, as text.

template <class T>
std::string texto_de(const T& v) {
    // Reals are printed with 17 places, so two values that differ slightly do not look equal in
    // the report. A bool goes through std::to_string and appears as 1 or 0.
    if constexpr (std::is_same_v<T, double>) return pf::fijo(v, 17);
    else if constexpr (std::is_same_v<T, std::string>) return v;
    else return std::to_string(v);
}

template <class T>
std::string texto_de(const std::optional<T>& v) {
    // Keeps an unset value apart from a zero or an empty text in the report.
    return v ? texto_de(*v) : std::string("<nada>");
}

struct Diferencias {
    std::vector<std::string> lista;
    // Both sides must have the same type, since T is deduced from the two. Two unset optionals are
    // equal, while an unset one against 0 is a difference.
    template <class T>
    void comparar(const std::string& donde, const T& a, const T& b) {
        // Reals bit for bit (NaN never occurs here).
        if (!(a == b)) lista.push_back(donde + ": " + texto_de(a) + " / " + texto_de(b));
    }
};

// Walks the clients of a and looks each one up in b. A client found only in b gets no line of its
// own, but then either the sizes differ or another client of a is reported as missing, so a
// mismatch in the keys never goes unnoticed. Products, categories and opportunities follow the
// same scheme.
inline std::vector<std::string> diferencias(const vc::ContextoEconomico& a, const vc::ContextoEconomico& b) {
    Diferencias d;
    d.comparar("periodo_12m", a.periodo_12m, b.periodo_12m);
    d.comparar("total_empresa_12m", a.total_empresa_12m, b.total_empresa_12m);
    // Joining the warnings into one text makes their order part of the comparison.
    d.comparar("advertencias", pf::unir(a.advertencias, "|"), pf::unir(b.advertencias, "|"));
    d.comparar("clientes", a.clientes.size(), b.clientes.size());
    for (const auto& [id, x] : a.clientes) {
        const auto it = b.clientes.find(id);
        const std::string c = "cliente " + std::to_string(id) + " ";
        if (it == b.clientes.end()) {
            d.lista.push_back(c + "falta");
            continue;
        }
        const auto& y = it->second;
        d.comparar(c + "venta_pagada_12m", x.venta_pagada_12m, y.venta_pagada_12m);
        d.comparar(c + "venta_ajustada_12m", x.venta_ajustada_12m, y.venta_ajustada_12m);
        d.comparar(c + "costo_ajustado_12m", x.costo_ajustado_12m, y.costo_ajustado_12m);
        d.comparar(c + "utilidad_ajustada_12m", x.utilidad_ajustada_12m, y.utilidad_ajustada_12m);
        d.comparar(c + "participacion_12m_pct", x.participacion_12m_pct, y.participacion_12m_pct);
        d.comparar(c + "meses_compra_12m", x.meses_compra_12m, y.meses_compra_12m);
        d.comparar(c + "ultima_compra_pagada", x.ultima_compra_pagada, y.ultima_compra_pagada);
        d.comparar(c + "lineas_sin_costo_12m", x.lineas_sin_costo_12m, y.lineas_sin_costo_12m);
        d.comparar(c + "lineas_bonificadas_12m", x.lineas_bonificadas_12m, y.lineas_bonificadas_12m);
        d.comparar(c + "periodo_12m", x.periodo_12m, y.periodo_12m);
        d.comparar(c + "productos", x.productos.size(), y.productos.size());
        for (const auto& [p, u] : x.productos) {
            const auto jt = y.productos.find(p);
            if (jt == y.productos.end()) {
                d.lista.push_back(c + "producto " + std::to_string(p) + " falta");
                continue;
            }
            const std::string cp = c + "producto " + std::to_string(p) + " ";
            d.comparar(cp + "nombre", u.producto, jt->second.producto);
            d.comparar(cp + "venta", u.venta, jt->second.venta);
            d.comparar(cp + "total", u.total_empresa_producto, jt->second.total_empresa_producto);
            d.comparar(cp + "pct", u.participacion_pct, jt->second.participacion_pct);
        }
        d.comparar(c + "categorias", x.categorias.size(), y.categorias.size());
        for (const auto& [k, u] : x.categorias) {
            const auto jt = y.categorias.find(k);
            if (jt == y.categorias.end()) {
                d.lista.push_back(c + "categoria " + k + " falta");
                continue;
            }
            d.comparar(c + "categoria " + k + " venta", u.venta, jt->second.venta);
            d.comparar(c + "categoria " + k + " total", u.total_empresa_categoria, jt->second.total_empresa_categoria);
            d.comparar(c + "categoria " + k + " pct", u.participacion_pct, jt->second.participacion_pct);
        }
    }
    d.comparar("oportunidades", a.oportunidades.size(), b.oportunidades.size());
    for (const auto& [id, x] : a.oportunidades) {
        const auto it = b.oportunidades.find(id);
        if (it == b.oportunidades.end()) {
            d.lista.push_back("oportunidad " + std::to_string(id) + " falta");
            continue;
        }
        d.comparar("oportunidad " + std::to_string(id) + " producto_id", x.producto_id_orbel,
                   it->second.producto_id_orbel);
        d.comparar("oportunidad " + std::to_string(id) + " producto", x.producto, it->second.producto);
        d.comparar("oportunidad " + std::to_string(id) + " categoria", x.categoria, it->second.categoria);
    }
    return d.lista;
}

// The portfolio version compares the same way, by the keys of a plus the size. The threshold is
// stored with each client, so a single change in it shows up as a difference for every client
// found on both sides.
inline std::vector<std::string> diferencias(const ca::CarteraAgenda& a, const ca::CarteraAgenda& b) {
    Diferencias d;
    d.comparar("clientes", a.size(), b.size());
    for (const auto& [id, x] : a) {
        const auto it = b.find(id);
        const std::string c = "cliente " + std::to_string(id) + " ";
        if (it == b.end()) {
            d.lista.push_back(c + "falta");
            continue;
        }
        const auto& y = it->second;
        d.comparar(c + "ultima_compra", x.ultima_compra, y.ultima_compra);
        d.comparar(c + "dias", x.dias, y.dias);
        d.comparar(c + "banda", x.banda, y.banda);
        d.comparar(c + "venta24", x.venta24, y.venta24);
        d.comparar(c + "meses24", x.meses24, y.meses24);
        d.comparar(c + "percentil_valor", x.percentil_valor, y.percentil_valor);
        d.comparar(c + "importante", x.importante, y.importante);
        d.comparar(c + "ciclo_mediano_dias", x.ciclo_mediano_dias, y.ciclo_mediano_dias);
        d.comparar(c + "observaciones_ciclo", x.observaciones_ciclo, y.observaciones_ciclo);
        d.comparar(c + "umbral_top10_venta24", x.umbral_top10_venta24, y.umbral_top10_venta24);
    }
    return d.lista;
}

}  // namespace pruebas::referencia_agenda
