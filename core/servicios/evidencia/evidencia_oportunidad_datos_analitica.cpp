// Purchases and cycles, engine snapshots and the price reference, the
// client's weight, product summaries, cross-sell support and the upsell test.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <tuple>

#include "core/plataforma/cantidades.hpp"
#include "core/almacen/memo_estado_datos.hpp"
#include "core/motores/proteger/proteger_precio_senal.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad_datos.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"

namespace core::servicios::evidencia_oportunidad_datos {

namespace fs = std::filesystem;
namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;

namespace {

// Values that rr::presente rejects become empty text, so they can still serve as part of a
// grouping key: lines without a document share the key part "".
std::string texto_o_vacio(const Valor& v) { return rr::presente(v) ? rr::como_texto(v) : std::string(); }

}  // namespace

// ---- Purchases and cycle -------------------------------------------------------------

std::vector<EventoCompra> _purchase_events(const Lineas& rows, std::optional<Fecha> cutoff, std::int64_t days) {
    // Stays empty without a cutoff, which turns off the lower bound below as well. With a cutoff
    // both ends are included, hence days - 1: a cutoff of 2025-12-31 and 365 days start the window
    // on 2025-01-01.
    std::optional<Fecha> inicio;
    if (cutoff) inicio = *cutoff - static_cast<std::int32_t>(days - 1);
    // The ordered map both groups the lines and fixes the order of the result, by date and then by
    // document text. The date is part of the key, so one document number seen on two dates counts
    // as two purchases.
    std::map<std::pair<Fecha, std::string>, EventoCompra> eventos;
    for (const auto& f : rows) {
        const auto d = _date(f.fecha);
        if (!d || (cutoff && *d > *cutoff) || (inicio && *d < *inicio)) continue;
        const std::string doc = texto_o_vacio(f.documento);
        // try_emplace inserts the zeroed event only for a new key. For a known key it returns the
        // existing event, so the sums below go on from what earlier lines added.
        auto [it, nuevo] = eventos.try_emplace({*d, doc}, EventoCompra{*d, doc, 0.0, 0.0, 0});
        it->second.venta += _num(f.venta);
        it->second.cantidad += _num(f.cantidad);
        ++it->second.lineas;
    }
    std::vector<EventoCompra> r;
    for (auto& [k, e] : eventos) r.push_back(std::move(e));
    return r;
}

// Gives the distinct purchase days in ascending order. Callers rely on both properties:
// _cycle_from_rows subtracts neighbours and _product_summary_rows takes the last element as the
// latest purchase.
std::vector<Fecha> _purchase_dates(const Lineas& rows) {
    std::vector<Fecha> r;
    for (const auto& f : rows)
        if (const auto d = _date(f.fecha)) r.push_back(*d);
    // The sort has to come first, because std::unique only drops equal neighbours and the rows may
    // arrive in another order; _sales delivers them newest first.
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

// Works on purchase days, not lines, so several documents on one day add no gap of zero. Days 1,
// 11, 41 and 61 give gaps of 10, 30 and 20 and a cycle of 20.
CicloCompra _cycle_from_rows(const Lineas& rows) {
    const auto fechas = _purchase_dates(rows);
    // Fewer than three days means at most one gap, too little for a habit. Both the cycle and the
    // gaps then stay empty, and callers must test ciclo before using it.
    if (fechas.size() < 3) return {};
    CicloCompra c;
    for (std::size_t i = 1; i < fechas.size(); ++i) c.gaps.push_back(fechas[i] - fechas[i - 1]);
    // The median needs sorted values, so a copy is sorted and c.gaps keeps its chronological order
    // for the caller.
    auto orden = c.gaps;
    std::sort(orden.begin(), orden.end());
    const std::size_t n = orden.size();
    // An even count averages the two middle gaps, and dividing by 2.0 keeps the half: gaps of 10
    // and 15 give 12.5.
    c.ciclo = n % 2 ? static_cast<double>(orden[n / 2]) : (orden[n / 2 - 1] + orden[n / 2]) / 2.0;
    return c;
}

Lineas _representative_purchases(const Lineas& rows, std::int64_t n) {
    Lineas r;
    std::set<std::pair<std::string, std::string>> vistos;
    for (const auto& f : rows) {
        // The first ten characters hold the day of an ISO date, so "2025-03-04" and "2025-03-04
        // 10:30" count as the same date. Cutting by code points avoids splitting a multi-byte
        // character in text of another form.
        const std::u32string fecha = pf::a_codigos(texto_o_vacio(f.fecha));
        if (!vistos.insert({pf::desde_codigos(fecha.substr(0, 10)), texto_o_vacio(f.documento)}).second) continue;
        r.push_back(f);
        // Rows keep their incoming order, so with the newest-first lines of _sales this stops at
        // the latest purchases.
        if (static_cast<std::int64_t>(r.size()) >= n) break;
    }
    return r;
}

// ---- Engine snapshots -----------------------------------------------------------------

Registro _snapshot_recuperar(SQLite::Database& c, const Registro& opp) {
    if (!_exists(c, "resultado_cliente")) return {};
    const auto rc = _cols(c, "resultado_cliente");
    // Only the columns present in the table are selected, so a store with fewer of them still
    // answers with a shorter record. A reader of the result must allow for absent fields.
    std::vector<std::string> campos;
    for (const char* k :
         {"ciclo_habitual", "dias_sin_compra", "dias_atraso", "regularidad", "estado_cliente", "ultima_compra",
          "fecha_proxima_compra", "venta_habitual", "venta_90d", "variacion_venta_pct", "valor_compra_habitual"})
        if (rc.contains(k)) campos.push_back(k);
    if (campos.empty()) return {};
    // Conditions and params grow in step: the values are bound by position, so a new condition
    // with a placeholder must add its value at the same point.
    std::vector<std::string> cond{"cliente_id_orbel=?"};
    std::vector<Valor> params{Valor{lr::entero_o_error(opp["cliente_id_orbel"])}};
    // The run narrows the search only when the table has the column and the opportunity carries a
    // run. Otherwise the client's row is taken from whatever runs the table holds.
    if (rc.contains("ejecucion_id") && !pf::es_nulo(opp["ejecucion_id"])) {
        cond.push_back("ejecucion_id=?");
        params.push_back(Valor{lr::entero_o_error(opp["ejecucion_id"])});
    }
    // The highest resultado_id wins when several rows match. Without that column the query has no
    // order, and LIMIT 1 returns whichever row SQLite reaches first.
    const std::string orden = rc.contains("resultado_id") ? " ORDER BY resultado_id DESC" : "";
    SQLite::Statement st(c, "SELECT " + pf::unir(campos, ",") + " FROM resultado_cliente WHERE " +
                                pf::unir(cond, " AND ") + orden + " LIMIT 1");
    lr::enlazar_todos(st, params);
    return st.executeStep() ? lr::fila(st) : Registro{};
}

// intel may be null and its bajas may be absent; both give an empty list. The matches keep the
// order of the diagnosis, so cutting the list keeps its first entries.
std::vector<Registro> _affected_abandoned(const FilaInteligencia* intel, const Valor& detector) {
    std::vector<Registro> coinciden;
    if (intel && intel->bajas)
        for (const auto& b : *intel->bajas)
            if (rr::norm(b["situacion"]).find("SIN COMPRA") != std::string::npos) coinciden.push_back(b);
    static const std::regex cuenta(R"((\d+)\s+SKU\s+ABANDON)");
    // Must stay a named variable: the match results hold iterators into this string, and m[1] is
    // read after the search.
    const std::string texto = rr::norm(detector);
    std::smatch m;
    std::size_t n = coinciden.size();
    // A detector with "3 SKU ABANDONADOS" and five matching decreases keeps the first three; with
    // two matches both stay, since the list is never padded. A number that cannot be read becomes
    // 0, which leaves the list whole.
    if (std::regex_search(texto, m, cuenta)) n = pf::entero_desde_texto(m[1].str()).value_or(0);
    if (n != 0 && n < coinciden.size()) coinciden.resize(n);
    return coinciden;
}

// ---- Price reference ----------------------------------------------------------------------

Tabla motor_precio_almacen(std::int64_t empresa_id, Fecha corte) {
    // An engine run without a result becomes an empty table, which _price_reference_engine treats
    // as having no signal rows. Otherwise the caller gets a table of its own through copia().
    const auto r = core::motores::proteger::ejecutar_proteger_precio_senal(empresa_id, corte);
    return r ? r->senales.copia() : Tabla{};
}

namespace {

// The price signals' rows by company and state of its stored data, with the
// store's path, the cut (ISO) and the company's latest load as this memo's own
// key parts.
using ClavePrecio = std::tuple<std::string, std::string, std::int64_t>;
using MemoPrecio = lr::MemoEstadoDatos<ClavePrecio, std::vector<Registro>>;

// A function-local static gives the process one memo, built on first use, so entries outlive the
// single call and are shared by connections to the same store.
MemoPrecio& memo_precio() {
    static MemoPrecio m(16);
    return m;
}

// The table and column names are joined into the SQL text, so they must be constants from the
// code; only the company is bound. A missing column or a table without matching rows gives 0.
std::int64_t maximo(SQLite::Database& c, const char* tabla, const char* columna, std::int64_t empresa_id) {
    const auto cs = _cols(c, tabla);
    if (!cs.contains(columna)) return 0;
    // Without a company column the maximum covers the whole table, so in the memo key a load of
    // another company also leads to a fresh engine run.
    const bool por_empresa = cs.contains("empresa_id");
    SQLite::Statement st(c, std::string("SELECT COALESCE(MAX(") + columna + "),0) FROM " + tabla +
                                (por_empresa ? " WHERE empresa_id=?" : ""));
    if (por_empresa) st.bind(1, static_cast<int64_t>(empresa_id));
    return st.executeStep() ? lr::entero_o_cero(st.getColumn(0)) : 0;
}

// An empty id becomes nullopt rather than a number, so the comparison in _price_reference_engine
// can tell "no product" from a real id.
std::optional<std::int64_t> id_producto(const Valor& v) {
    if (rr::id_vacio(v)) return std::nullopt;
    return lr::entero_o_error(v);
}

}  // namespace

Registro _price_reference_engine(SQLite::Database& c, const Registro& opp, std::optional<Fecha> cutoff,
                                 const MotorPrecio& motor) {
    try {
        if (!cutoff) return {};
        const auto e = pf::entero_desde_valor(opp["empresa_id"]);
        // A company that is missing, unreadable or 0 falls back to 1, the same default used by the
        // client context and the cross-sell support.
        const std::int64_t empresa = e && *e ? *e : 1;
        // The path is made absolute and normalised so that different spellings of one file, such
        // as "x.db" and "./x.db", share an entry, while two stores never mix their signals.
        const ClavePrecio partes{fs::absolute(c.getFilename()).lexically_normal().string(), pf::texto_iso(*cutoff),
                                 maximo(c, "cargas", "carga_id", empresa)};
        // A store without the tables the state reads is not remembered.
        std::optional<lr::EstadoDatosEmpresa> estado;
        try {
            estado = lr::estado_datos_empresa(c, empresa);
        } catch (const std::exception&) {
        }
        auto& memo = memo_precio();
        std::shared_ptr<const std::vector<Registro>> filas;
        // Without a state there is nothing to tell a fresh entry from a stale one, so the memo is
        // neither searched here nor filled below and the engine runs on this call.
        if (estado) filas = memo.buscar(empresa, *estado, partes);
        if (!filas) {
            // The engine returns signals for the whole company, and the full set is stored. Later
            // opportunities of the same company and cut are then answered by the search below
            // without another run.
            const Tabla senales = motor(empresa, *cutoff);
            auto nuevas = std::make_shared<std::vector<Registro>>();
            for (std::size_t i = 0; i < senales.filas(); ++i) {
                Registro r;
                for (std::size_t j = 0; j < senales.columnas(); ++j)
                    r.poner(senales.nombre(j), senales.columna(j).valor(i));
                nuevas->push_back(std::move(r));
            }
            // The shared pointer keeps these rows alive during the search, whatever happens to the
            // memo's entry in the meantime. The rows are const because other callers may be
            // reading them too.
            filas = estado ? memo.guardar(empresa, *estado, partes, std::move(nuevas)) : std::move(nuevas);
        }
        const std::int64_t cliente = lr::entero_o_error(opp["cliente_id_orbel"]);
        const auto producto = id_producto(opp["producto_id_orbel"]);
        for (const auto& r : *filas) {
            // The inner handler limits a failure to its own row: a signal with an unreadable
            // client id is passed over and the search goes on. Failures outside the loop, such as
            // in the engine, end in the empty record.
            try {
                if (lr::entero_o_error(r["cliente_id_orbel"]) != cliente) continue;
                // With a product on the opportunity, a signal without one does not match. Without
                // a product the test is skipped and the client's first signal is returned, so the
                // engine's row order decides.
                if (producto && id_producto(r["producto_id_orbel"]) != producto) continue;
                return r;
            } catch (...) {
                continue;
            }
        }
    } catch (...) {
    }
    return {};
}

// ---- Client context -----------------------------------------------------------------------

std::optional<ContextoCliente12m> _client_context(SQLite::Database& c, const Registro& opp, Fecha cutoff) {
    if (!_exists(c, "ventas") || !_exists(c, "clientes")) return std::nullopt;
    const auto vc = _cols(c, "ventas");
    const auto cc = _cols(c, "clientes");
    for (const char* k : {"empresa_id", "venta_neta", "fecha", "cliente_id_orbel"})
        if (!vc.contains(k)) return std::nullopt;
    // razon_social is preferred over cliente. The name is required, not decorative, because
    // es_cliente_gestionable decides by it who enters the ranking.
    const char* nombre = cc.contains("razon_social") ? "razon_social" : (cc.contains("cliente") ? "cliente" : nullptr);
    if (!nombre) return std::nullopt;
    const bool con_clases = _exists(c, "ventas_clasificacion_comercial");
    std::string joins = "JOIN clientes cl ON cl.cliente_id_orbel=v.cliente_id_orbel";
    // The left join keeps sales that have no classification row; the condition further down then
    // treats them as VENTA_NORMAL. An inner join would drop them from the totals.
    if (con_clases) joins += " LEFT JOIN ventas_clasificacion_comercial vcc ON vcc.venta_id=v.venta_id";
    const auto e = pf::entero_desde_valor(opp["empresa_id"]);
    // The window runs from cutoff - 364 to the cutoff, both included, which makes 365 days. date()
    // drops a time of day, so a sale made during the cutoff day still counts.
    std::vector<std::string> cond{"v.empresa_id=?", "date(v.fecha) BETWEEN date(?) AND date(?)"};
    std::vector<Valor> params{Valor{e && *e ? *e : std::int64_t{1}}, Valor{pf::texto_iso(cutoff - 364)},
                              Valor{pf::texto_iso(cutoff)}};
    if (vc.contains("tratamiento_movimiento")) cond.push_back("UPPER(COALESCE(v.tratamiento_movimiento,''))='VENTA'");
    if (vc.contains("cantidad")) cond.push_back("COALESCE(v.cantidad,0)>0");
    cond.push_back("COALESCE(v.venta_neta,0)>0");
    if (con_clases)
        cond.push_back(
            "UPPER(COALESCE(vcc.clasificacion,'VENTA_NORMAL')) NOT IN "
            "('POSIBLE_BONIFICACION','BONIFICACION_CONFIRMADA')");
    const std::string col = std::string("cl.") + nombre;
    SQLite::Statement st(c, "SELECT v.cliente_id_orbel, " + col + " cliente, SUM(v.venta_neta) venta FROM ventas v " +
                                joins + " WHERE " + pf::unir(cond, " AND ") + " GROUP BY v.cliente_id_orbel, " + col);
    lr::enlazar_todos(st, params);
    struct Fila {
        Valor cliente_id;
        double venta;
    };
    std::vector<Fila> gestionables;
    while (st.executeStep()) {
        const Valor nombre_cliente = lr::valor_columna(st.getColumn(1));
        // Clients that are not manageable are left out before ranking and summing, so they take no
        // place in the list and do not dilute the shares.
        if (!clientes_gestionables::es_cliente_gestionable(nombre_cliente)) continue;
        gestionables.push_back({lr::valor_columna(st.getColumn(0)), _num(lr::valor_columna(st.getColumn(2)))});
    }
    // The position in this order becomes the ranking, so it must be sorted before the search
    // below. Equal sales keep the order of the query and still get different places.
    std::stable_sort(gestionables.begin(), gestionables.end(),
                     [](const Fila& a, const Fila& b) { return a.venta > b.venta; });
    ContextoCliente12m r;
    for (const auto& f : gestionables) r.venta_empresa_12m += f.venta;
    // A client without eligible sales is not in the list: ranking_12m stays empty and venta_12m
    // stays 0, while the company's figures are still filled in.
    const std::int64_t cliente = lr::entero_o_error(opp["cliente_id_orbel"]);
    for (std::size_t i = 0; i < gestionables.size(); ++i)
        if (lr::entero(gestionables[i].cliente_id) == cliente) {
            r.ranking_12m = static_cast<std::int64_t>(i + 1);
            r.venta_12m = gestionables[i].venta;
            break;
        }
    r.clientes_12m = static_cast<std::int64_t>(gestionables.size());
    // The share is a percentage: 25,000 out of 1,000,000 gives 2.5. When the company total is zero
    // it stays empty instead of dividing by zero.
    if (r.venta_empresa_12m != 0.0) r.participacion_12m = 100.0 * r.venta_12m / r.venta_empresa_12m;
    return r;
}

// The first test that holds picks the phrase: a top ten place, then a share of at least 1%, then
// any positive sales. A client in place 14 with 2.5% gets the share; one below all three gets an
// empty text.
std::string _client_importance_phrase(const std::optional<ContextoCliente12m>& ctx) {
    if (!ctx) return "";
    if (ctx->ranking_12m && *ctx->ranking_12m != 0 && *ctx->ranking_12m <= 10)
        return "En los últimos 12 meses fue el cliente #" + std::to_string(*ctx->ranking_12m) +
               " por ventas dentro de la empresa";
    if (ctx->participacion_12m && *ctx->participacion_12m >= 1.0)
        return "En los últimos 12 meses representó " + pf::fijo(*ctx->participacion_12m, 1) +
               "% de las ventas consideradas";
    if (ctx->venta_12m > 0.0)
        return "En los últimos 12 meses acumuló " + _fmt_money_short(Valor{ctx->venta_12m}) + " en ventas";
    return "";
}

std::string _importance_text(const std::optional<ContextoCliente12m>& ctx, const std::string&,
                             const std::string& extra) {
    // Without a context only the trimmed extra text remains, with its own final punctuation
    // untouched.
    if (!ctx) return pf::recortar(extra);
    std::vector<std::string> partes;
    if (ctx->ranking_12m && *ctx->ranking_12m != 0 && *ctx->ranking_12m <= 10)
        partes.push_back("En los últimos 12 meses se ubicó en el puesto #" + std::to_string(*ctx->ranking_12m) +
                         " por ventas dentro de la empresa");
    else if (ctx->participacion_12m && *ctx->participacion_12m >= 1.0)
        partes.push_back("En los últimos 12 meses aportó " + pf::fijo(*ctx->participacion_12m, 1) +
                         "% de la facturación considerada");
    else if (ctx->venta_12m > 0.0)
        partes.push_back("En los últimos 12 meses acumuló " + _fmt_money(Valor{ctx->venta_12m}) + " en ventas pagadas");
    if (!extra.empty()) {
        // Trailing periods are removed because the join below closes the text with one of its own;
        // "Compra en baja." would otherwise end in two.
        std::string e = pf::recortar(extra);
        while (!e.empty() && e.back() == '.') e.pop_back();
        partes.push_back(e);
    }
    return partes.empty() ? "" : pf::unir(partes, ". ") + ".";
}

bool _negative_evidence_exists(SQLite::Database& c, const Registro& opp) {
    std::vector<Valor> productos;
    if (!rr::id_vacio(opp["producto_id_orbel"])) productos.push_back(opp["producto_id_orbel"]);
    const auto lineas = _sales(c, Valor{lr::entero_o_error(opp["cliente_id_orbel"])}, productos, 300);
    // The half-cent tolerance keeps floating-point residue from counting as a loss: a margin of
    // -0.004 is ignored, one of -0.01 is evidence. Only the 300 newest eligible lines are
    // examined.
    return std::any_of(lineas.begin(), lineas.end(), [](const FilaVentaElegible& f) { return f.margen < -0.005; });
}

// ---- Product summaries ---------------------------------------------------------------------

std::vector<Registro> _product_summary_rows(SQLite::Database& c, const Valor& client, const std::vector<Valor>& ids,
                                            Fecha cutoff, std::optional<Fecha> opp_cutoff) {
    std::vector<Registro> filas;
    for (const Valor& pid : ids) {
        const Lineas lineas = _sales(c, client, {pid}, 300);
        if (lineas.empty()) continue;
        Lineas historia;
        bool posterior = false;
        // The lines serve two purposes with two dates. Those up to cutoff form the history, while
        // any line after opp_cutoff marks the product as bought again. With an opportunity cut of
        // 1 June and a cutoff of 1 July, a purchase on 10 June does both.
        for (const auto& f : lineas) {
            const auto d = _date(f.fecha);
            if (d && *d <= cutoff) historia.push_back(f);
            if (d && opp_cutoff && *d > *opp_cutoff) posterior = true;
        }
        const auto fechas = _purchase_dates(historia);
        const auto ciclo = _cycle_from_rows(historia).ciclo;
        // _sales returns the newest line first, so the name and SKU shown are the latest ones,
        // even when that line falls after the cutoff and is not in the history.
        const auto& muestra = lineas.front();
        std::optional<Fecha> ultima;
        if (!fechas.empty()) ultima = fechas.back();
        // The rounded cycle is used for both the text and the expected date, so the two agree: a
        // last purchase on 1 March and a cycle of 20 days give 21 March. Fewer than three purchase
        // days leave both as "N/D".
        std::optional<std::int64_t> dias_ciclo;
        if (ciclo) dias_ciclo = static_cast<std::int64_t>(pf::redondear_entero(*ciclo));
        Registro r;
        r.poner("Producto", Valor{rr::presente(muestra.producto) ? rr::como_texto(muestra.producto)
                                                                 : "Producto " + rr::como_texto(pid)});
        r.poner("SKU", Valor{rr::presente(muestra.sku) ? rr::como_texto(muestra.sku) : std::string("SIN SKU")});
        r.poner("Última compra", Valor{_fmt_date(ultima)});
        r.poner("Compras históricas", Valor{static_cast<std::int64_t>(fechas.size())});
        r.poner("Ciclo observado", Valor{dias_ciclo ? pf::cantidad(*dias_ciclo, "día", "días") : std::string("N/D")});
        r.poner("Compra esperada aprox.",
                Valor{_fmt_date(ultima && dias_ciclo
                                    ? std::optional<Fecha>(*ultima + static_cast<std::int32_t>(*dias_ciclo))
                                    : std::nullopt)});
        // Never negative, because the history holds no line after the cutoff; a purchase on the
        // cutoff day gives 0.
        r.poner("Días sin compra",
                ultima ? Valor{static_cast<std::int64_t>(cutoff - *ultima)} : Valor{std::string("N/D")});
        // Without an opportunity cut nothing can count as a later purchase, so the state is
        // PENDIENTE.
        r.poner("Estado", Valor{std::string(posterior ? "RECUPERADO" : "PENDIENTE")});
        filas.push_back(std::move(r));
    }
    return filas;
}

// ---- Cross-sell support and upsell -----------------------------------------------------------

std::optional<SoporteCrossSell> _cross_sell_support(SQLite::Database& c, const Registro& opp, const Valor& target_pid,
                                                    const Lineas& allrows, Fecha cutoff, std::size_t lote) {
    if (rr::id_vacio(target_pid)) return std::nullopt;
    // The target is compared as text with the products of the lines, and its own sales are left
    // out: it cannot be an anchor for itself.
    const std::string objetivo = rr::como_texto(target_pid);
    struct Total {
        Valor id;
        double venta = 0.0;
        std::string nombre;
    };
    std::vector<Total> totales;  // in order of first appearance
    for (const auto& f : allrows) {
        const Valor& pid = f.producto_id_orbel;
        if (pf::es_nulo(pid) || (std::holds_alternative<std::string>(pid) && std::get<std::string>(pid).empty()) ||
            rr::como_texto(pid) == objetivo)
            continue;
        auto it = std::find_if(totales.begin(), totales.end(), [&](const Total& t) { return t.id == pid; });
        if (it == totales.end()) it = totales.insert(totales.end(), Total{pid, 0.0, ""});
        it->venta += _num(f.venta);
        // The name is rewritten on each line, so the anchor shows the name from the last of its
        // lines in allrows.
        it->nombre = rr::presente(f.producto) ? rr::como_texto(f.producto) : "Producto " + rr::como_texto(pid);
    }
    // The stable sort leaves products with equal sales in order of first appearance, which keeps
    // the choice of the three anchors repeatable.
    std::stable_sort(totales.begin(), totales.end(), [](const Total& a, const Total& b) { return a.venta > b.venta; });
    if (totales.size() > 3) totales.resize(3);
    // An empty optional means the support cannot be worked out. That differs from the result with
    // zero comparables further down, which still names the anchors.
    if (totales.empty()) return std::nullopt;
    const auto vc = _cols(c, "ventas");
    for (const char* k : {"empresa_id", "producto_id_orbel", "fecha", "cliente_id_orbel"})
        if (!vc.contains(k)) return std::nullopt;

    SoporteCrossSell r;
    for (const auto& t : totales) r.anchors.push_back(t.nombre);
    // The conditions of both queries, on the alias "v".
    std::vector<std::string> cond{"v.empresa_id=?", "date(v.fecha) BETWEEN date(?) AND date(?)"};
    if (vc.contains("tratamiento_movimiento")) cond.push_back("UPPER(COALESCE(v.tratamiento_movimiento,''))='VENTA'");
    if (vc.contains("cantidad")) cond.push_back("COALESCE(v.cantidad,0)>0");
    if (vc.contains("venta_neta")) cond.push_back("COALESCE(v.venta_neta,0)>0");
    // Cancelled and annulled documents are no paid sale.
    if (vc.contains("estado_documento"))
        cond.push_back(core::servicios::clasificacion_comercial_ventas_v1::clausula_documento_vigente("v"));
    const auto e = pf::entero_desde_valor(opp["empresa_id"]);
    // These three values fill the placeholders of cond in order. Both queries copy them first and
    // then append their own, so a condition with a new placeholder needs its value here too.
    const std::vector<Valor> base{Valor{e && *e ? *e : std::int64_t{1}}, Valor{pf::texto_iso(cutoff - 364)},
                                  Valor{pf::texto_iso(cutoff)}};

    std::set<std::int64_t> comparables;
    {
        std::string marcas;
        std::vector<Valor> params = base;
        // Placeholders and values are added together, which keeps the IN list as long as the bound
        // products, from one to three.
        for (const auto& t : totales) {
            marcas += marcas.empty() ? "?" : ",?";
            params.push_back(Valor{lr::entero_o_error(t.id)});
        }
        // The left join keeps buyers that have no row in clientes; they reach the manageable test
        // with an empty name.
        SQLite::Statement st(c,
                             "SELECT DISTINCT v.cliente_id_orbel,COALESCE(cl.razon_social,'') FROM ventas v LEFT JOIN "
                             "clientes cl ON cl.cliente_id_orbel=v.cliente_id_orbel WHERE " +
                                 pf::unir(cond, " AND ") + " AND v.producto_id_orbel IN (" + marcas + ")");
        lr::enlazar_todos(st, params);
        while (st.executeStep())
            if (clientes_gestionables::es_cliente_gestionable(lr::valor_columna(st.getColumn(1))))
                comparables.insert(st.getColumn(0).getInt64());
    }
    r.comparables = static_cast<std::int64_t>(comparables.size());
    // Leaves ratio empty rather than reporting 0%, and also avoids the division by zero at the
    // end.
    if (comparables.empty()) return r;

    // A set gathers the buyers over the batches. Only ids from comparables are asked for, so its
    // size cannot exceed theirs.
    std::set<std::int64_t> con_objetivo;
    const std::vector<std::int64_t> ids(comparables.begin(), comparables.end());
    // A batch size of 0 is raised to 1, since a step of zero would never end the loop. Batches
    // keep the statement within SQLite's limit on bound values: 1,200 clients with 500 per batch
    // take three queries, the last with 200.
    const std::size_t paso = std::max<std::size_t>(lote, 1);
    for (std::size_t i = 0; i < ids.size(); i += paso) {
        const std::size_t fin = std::min(ids.size(), i + paso);
        std::vector<Valor> params = base;
        // The target is bound before the client ids because its placeholder stands before the IN
        // list in the statement.
        params.push_back(Valor{lr::entero_o_error(target_pid)});
        std::string marcas;
        for (std::size_t k = i; k < fin; ++k) {
            marcas += marcas.empty() ? "?" : ",?";
            params.push_back(Valor{ids[k]});
        }
        SQLite::Statement st(c, "SELECT DISTINCT v.cliente_id_orbel FROM ventas v WHERE " + pf::unir(cond, " AND ") +
                                    " AND v.producto_id_orbel=? AND v.cliente_id_orbel IN (" + marcas + ")");
        lr::enlazar_todos(st, params);
        while (st.executeStep()) con_objetivo.insert(st.getColumn(0).getInt64());
    }
    r.con_objetivo = static_cast<std::int64_t>(con_objetivo.size());
    // With 30 buyers of the target among 120 comparables this gives 25.0.
    r.ratio = static_cast<double>(r.con_objetivo) * 100.0 / static_cast<double>(r.comparables);
    return r;
}

std::set<std::string> toks(const std::string& nombre) {
    static const std::regex palabra("[A-Z0-9]+");
    // Kept in a named variable because the regex iterators point into it during the whole loop.
    const std::string n = rr::norm(std::string_view(nombre));
    std::set<std::string> r;
    for (auto it = std::sregex_iterator(n.begin(), n.end(), palabra); it != std::sregex_iterator(); ++it) {
        const std::string t = it->str();
        if (std::find(STOP_UPSELL.begin(), STOP_UPSELL.end(), t) != STOP_UPSELL.end()) continue;
        // Purely numeric words are sizes or counts that would make unrelated products look alike.
        // "AMOXICILINA 500 MG CAJA 12" leaves only AMOXICILINA, while a joined "500MG" stays
        // because it contains letters.
        if (std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) continue;
        r.insert(t);
    }
    return r;
}

bool _looks_like_upsell(const std::string& target_name, const std::vector<std::string>& current_names) {
    const auto objetivo = toks(target_name);
    // A name made up only of numbers and stop words says nothing about the product. It gives no
    // match here, and such a current name is skipped below, so the divisor is at least 1.
    if (objetivo.empty()) return false;
    for (const auto& nombre : current_names) {
        const auto actuales = toks(nombre);
        if (actuales.empty()) continue;
        std::size_t comunes = 0;
        for (const auto& t : objetivo) comunes += actuales.count(t);
        // Dividing by the smaller set lets a short name match a longer one that contains it. Three
        // shared words between sets of four and five give 3/4 and match; two shared words between
        // sets of three give 0.67 and do not.
        const std::size_t base = std::min(objetivo.size(), actuales.size());
        // The tiny allowance keeps a share of exactly 0.75 from failing through rounding.
        if (static_cast<double>(comunes) / static_cast<double>(base) >= 0.75 - 1e-9) return true;
    }
    return false;
}

}  // namespace core::servicios::evidencia_oportunidad_datos
