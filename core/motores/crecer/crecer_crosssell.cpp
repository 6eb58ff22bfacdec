// CRECER, cross-sell candidates: portfolios, segment penetration, candidate
// generation and ranking, and their statistics.
#include "core/motores/crecer/crecer_crosssell.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/motores/comun/columna_textos.hpp"
#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::crecer_crosssell {

using core::plataforma::Columna;
using core::plataforma::asc;
using core::plataforma::desc;

namespace {

// Threshold comparisons on computed ratios allow for binary rounding.
constexpr double TOLERANCIA = 1e-9;

// Each client's distinct products, ascending.
MapaPortafolios mapa_de(const Tabla& t) {
    MapaPortafolios mapa;
    // An empty table returns before any column is looked up, so a table without the two id columns
    // is accepted when it has no rows.
    if (t.filas() == 0) return mapa;
    const auto vc = t.enteros("cliente_id_orbel");
    const auto vp = t.enteros("producto_id_orbel");
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (vc.valido(i) && vp.valido(i)) mapa[vc[i]].push_back(vp[i]);
    // Sorting comes first because std::unique only drops neighbours: 7, 3, 7 becomes 3, 7, 7 and
    // then 3, 7. Two users rely on the result: contiene searches these lists by halving, and the
    // penetration count adds one per list entry, so a repeated product would count its client
    // twice.
    for (auto& [id, v] : mapa) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    return mapa;
}

// Distinct valid pairs of the two id columns, first occurrence kept in place.
Tabla pares_distintos(const Tabla& t) {
    Tabla r;
    std::vector<std::int64_t> c, p;
    if (t.filas() > 0) {
        const auto vc = t.enteros("cliente_id_orbel");
        const auto vp = t.enteros("producto_id_orbel");
        std::unordered_map<std::int64_t, std::unordered_set<std::int64_t>> vistos;
        for (std::size_t i = 0; i < t.filas(); ++i) {
            // The order of the tests matters: a null id is rejected before vistos is touched, and
            // insert reports false for a pair seen earlier. Rows (1,7), (1,9), (1,7) give two
            // pairs.
            if (!vc.valido(i) || !vp.valido(i) || !vistos[vc[i]].insert(vp[i]).second) continue;
            c.push_back(vc[i]);
            p.push_back(vp[i]);
        }
    }
    // Both columns are added even when no pair was found, so the result keeps the same shape for
    // an empty input.
    r.agregar_columna("cliente_id_orbel", Columna(std::move(c)));
    r.agregar_columna("producto_id_orbel", Columna(std::move(p)));
    return r;
}

// Precondition: v is in ascending order, otherwise a product that is present can be reported as
// missing. mapa_de ensures this for portfolios; base.productos_activos is searched as it comes, so
// whoever fills it must keep it ascending.
bool contiene(const std::vector<std::int64_t>& v, std::int64_t x) { return std::binary_search(v.begin(), v.end(), x); }

// One row of the penetration table, with both counts kept beside their ratio so that each
// candidate can carry them to its own row.
struct Penetracion {
    std::int64_t compradores;
    std::int64_t clientes;
    double penetracion;
};

// Declared ahead because calcular uses it, while the definition stands in the reopened unnamed
// namespace below, after the map builders it calls.
ResultadoCandidatos generar(const Tabla& top, const Tabla& clientes, const crecer::BaseCrecer& base,
                            const Tabla& penetracion, double penetracion_minima, const MapaPortafolios& historicos,
                            const MapaPortafolios& recientes);

// Builds the whole record from one context: base portfolios and quality-filtered comparables
// first, then segment penetration, then candidates, which need that penetration, and last the
// statistics.
RegistroCrosssell calcular(const ContextoAnalisis& ctx) {
    const auto base = crecer::ejecutar_crecer(ctx);
    const auto cal = crecer_calidad::ejecutar_crecer_calidad(ctx);
    RegistroCrosssell r;
    crecer_detalle::copiar_cabecera(r, ctx.empresa_id(), *base);
    r.clientes = cal->clientes;
    // The portfolio maps once (the pair tables of the portfolio record are not needed here).
    const MapaPortafolios historico = mapa_de(base->base.portafolio);
    // Recent sales serve twice: they give the buyers for the penetration and the products that
    // comparables can suggest. The historical map is used only to exclude what the client already
    // has.
    const MapaPortafolios reciente = mapa_de(base->base.ventas_recientes);
    r.penetracion = calcular_penetracion_segmento(*r.clientes, reciente);
    auto cand = generar(cal->top_calidad, *r.clientes, base->base, r.penetracion, r.config.penetracion_minima,
                        historico, reciente);
    // Counts distinct eligible clients over the whole client table, including those that end up
    // without candidates. A null eligibility counts as not eligible, and the set keeps a repeated
    // client from counting twice.
    std::int64_t elegibles = 0;
    if (r.clientes->filas() > 0) {
        const auto ids = r.clientes->enteros("cliente_id_orbel");
        const auto eleg = r.clientes->booleanos("elegible_crecer");
        std::unordered_set<std::int64_t> s;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids.valido(i) && eleg.valido(i) && eleg[i]) s.insert(ids[i]);
        elegibles = static_cast<std::int64_t>(s.size());
    }
    // Must run before the two moves below, which take the tables out of cand; afterwards its row
    // counts could no longer be relied on.
    r.estadisticas = calcular_estadisticas(cand, elegibles);
    r.candidatos_previos = std::move(cand.candidatos_previos);
    r.candidatos = std::move(cand.candidatos);
    return r;
}

}  // namespace

PortafoliosCrosssell construir_portafolios_crosssell(const crecer::BaseCrecer& base) {
    PortafoliosCrosssell r;
    r.historico = pares_distintos(base.portafolio);
    r.reciente = pares_distintos(base.ventas_recientes);
    // Building the maps from the reduced pairs gives the same lists as building them from the base
    // tables, since mapa_de removes duplicates itself; there are just fewer rows to read.
    r.portafolio_historico = mapa_de(r.historico);
    r.portafolio_reciente = mapa_de(r.reciente);
    return r;
}

// Share of a segment's usable clients that bought each product recently. Clients without recent
// purchases stay in the divisor: with 40 usable clients of whom 10 bought the product, the row
// holds 10, 40 and 0.25.
Tabla calcular_penetracion_segmento(const Tabla& clientes, const MapaPortafolios& portafolio_reciente) {
    std::unordered_map<std::string, std::unordered_set<std::int64_t>> tam;
    std::unordered_map<std::int64_t, std::string> segmento_de;
    if (clientes.filas() > 0) {
        const auto ids = clientes.enteros("cliente_id_orbel");
        const auto canon = clientes.textos("segmento_canonico");
        const auto usar = clientes.booleanos("usar_crecer_segmento");
        for (std::size_t i = 0; i < clientes.filas(); ++i) {
            // A client takes part only with a true usar_crecer_segmento, an id and a segment. The
            // same test fills both maps, so nobody can count as a buyer without also being in the
            // segment's size.
            if (!usar.valido(i) || !usar[i] || !ids.valido(i) || !canon.valido(i)) continue;
            tam[canon[i]].insert(ids[i]);
            segmento_de[ids[i]] = canon[i];
        }
    }
    // Ordered maps, so the rows come out by segment and then by product, whatever order the hashed
    // portfolio map is walked in.
    std::map<std::string, std::map<std::int64_t, std::int64_t>> compradores;
    for (const auto& [id, productos] : portafolio_reciente) {
        auto it = segmento_de.find(id);
        // Buyers outside the usable clients are passed over; they would raise the numerator
        // without being in the divisor.
        if (it == segmento_de.end()) continue;
        auto& m = compradores[it->second];
        for (auto p : productos) ++m[p];  // one client, distinct products
    }
    std::vector<std::string> seg;
    std::vector<std::int64_t> prod, comp, cli;
    std::vector<double> pen;
    for (const auto& [s, m] : compradores) {
        // Each segment reached here came from segmento_de, filled together with tam, so n is at
        // least 1 and the zero branch below is only a guard. A product nobody in the segment
        // bought gets no row at all, rather than a row with 0.
        const auto n = static_cast<std::int64_t>(tam[s].size());
        for (const auto& [p, k] : m) {
            seg.push_back(s);
            prod.push_back(p);
            comp.push_back(k);
            cli.push_back(n);
            pen.push_back(n > 0 ? static_cast<double>(k) / static_cast<double>(n) : 0.0);
        }
    }
    Tabla t;
    t.agregar_columna("segmento_canonico", Columna(std::move(seg)));
    t.agregar_columna("producto_id_orbel", Columna(std::move(prod)));
    t.agregar_columna("compradores_segmento", Columna(std::move(comp)));
    t.agregar_columna("clientes_segmento", Columna(std::move(cli)));
    t.agregar_columna("penetracion_segmento", Columna(std::move(pen)));
    return t;
}

// The first row wins when a product id is repeated, because emplace leaves an existing entry
// alone. Null texts stay null here, which keeps a product without a name distinct from one that is
// not in the master.
std::unordered_map<std::int64_t, ProductoMapa> construir_mapa_productos(const crecer::BaseCrecer& base) {
    std::unordered_map<std::int64_t, ProductoMapa> r;
    const Tabla& p = base.productos;
    if (p.filas() == 0) return r;
    const auto ids = p.enteros("producto_id_orbel");
    const auto sku = p.textos("sku");
    const auto nom = p.textos("producto");
    for (std::size_t i = 0; i < p.filas(); ++i)
        if (ids.valido(i)) r.emplace(ids[i], ProductoMapa{sku.opcional(i), nom.opcional(i)});
    return r;
}

// Unlike the product map, a repeated client id keeps its last row, since the entry is assigned. A
// null eligibility becomes false, so such a client receives no candidates.
std::unordered_map<std::int64_t, ClienteMapa> construir_mapa_clientes(const Tabla& clientes) {
    std::unordered_map<std::int64_t, ClienteMapa> r;
    if (clientes.filas() == 0) return r;
    const auto ids = clientes.enteros("cliente_id_orbel");
    const auto nom = clientes.textos("cliente");
    const auto canon = clientes.textos("segmento_canonico");
    const auto eleg = clientes.booleanos("elegible_crecer");
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        if (ids.valido(i)) r[ids[i]] = ClienteMapa{nom.opcional(i), canon.opcional(i), eleg.valido(i) && eleg[i]};
    return r;
}

// Entry for callers that hold only the tables: it derives both portfolio maps from base on each
// call. calcular goes straight to generar because it already has them.
ResultadoCandidatos generar_candidatos_crosssell(const Tabla& top, const Tabla& clientes,
                                                 const crecer::BaseCrecer& base, const Tabla& penetracion,
                                                 double penetracion_minima) {
    // Returns before the portfolio maps are built, which would be wasted work with no comparables.
    if (top.filas() == 0) return {};
    return generar(top, clientes, base, penetracion, penetracion_minima, mapa_de(base.portafolio),
                   mapa_de(base.ventas_recientes));
}

namespace {

// Walks the comparables client by client and adds up, for each product in their recent portfolios,
// how many hold it and with what similarity. Products the client already had, inactive ones and
// those without penetration in the client's segment are dropped. What remains goes to
// candidatos_previos, and the part that reaches the minimum penetration is ranked into candidatos.
ResultadoCandidatos generar(const Tabla& top, const Tabla& clientes, const crecer::BaseCrecer& base,
                            const Tabla& penetracion, double penetracion_minima, const MapaPortafolios& historicos,
                            const MapaPortafolios& recientes) {
    ResultadoCandidatos r;
    if (top.filas() == 0) return r;
    const auto productos = construir_mapa_productos(base);
    const auto mapa_clientes = construir_mapa_clientes(clientes);
    // (segment, product) → penetration, by segment.
    std::unordered_map<std::string, std::unordered_map<std::int64_t, Penetracion>> mapa_pen;
    if (penetracion.filas() > 0) {
        const auto s = penetracion.textos("segmento_canonico");
        const auto p = penetracion.enteros("producto_id_orbel");
        const auto k = penetracion.enteros("compradores_segmento");
        const auto n = penetracion.enteros("clientes_segmento");
        const auto v = penetracion.reales("penetracion_segmento");
        // Cells are read without a null check, so the table must have all five columns filled, as
        // calcular_penetracion_segmento leaves them. A repeated segment and product pair keeps its
        // last row.
        for (std::size_t i = 0; i < penetracion.filas(); ++i) mapa_pen[s[i]][p[i]] = Penetracion{k[i], n[i], v[i]};
    }
    // Static so that the reference returned by the lambda stays valid for clients without a
    // portfolio. The explicit return type matters as well: without it the lambda would copy the
    // vector on each call.
    static const std::vector<std::int64_t> vacio;
    const auto portafolio = [&](const MapaPortafolios& m, std::int64_t id) -> const std::vector<std::int64_t>& {
        auto it = m.find(id);
        return it == m.end() ? vacio : it->second;
    };

    // These vectors and the text columns below grow in step: each accepted candidate adds exactly
    // one value to each. A new column needs its own push in the same block, or the lengths stop
    // matching.
    std::vector<std::int64_t> c_cli, c_prod, c_validos, c_prodn, c_compr, c_segn;
    ColumnaTextos c_nombre, c_seg, c_sku, c_producto;
    // The slots of each product's two texts in their columns (and of the
    // empty text that stands for a product missing from the master).
    struct RanurasProducto {
        ColumnaTextos::Ranura sku = 0, producto = 0;
    };
    // Kept across clients, because the same product can be suggested to many of them. Each product
    // has one slot per column, as a slot of the sku column means nothing in the product name
    // column.
    std::unordered_map<std::int64_t, RanurasProducto> ranuras_producto;
    RanurasProducto ranuras_vacio;
    std::vector<double> c_cons, c_pond, c_media, c_max, c_pen;

    const auto ids = top.enteros("cliente_id_orbel");
    const auto comp = top.enteros("comparable_id_orbel");
    const auto sim = top.reales("similitud_coseno");
    // Rows of each client, clients ascending (stable within a client).
    std::vector<std::size_t> orden(top.filas());
    for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
    // Null ids go last, which lets the main loop stop at the first one. Stability keeps a client's
    // rows in table order, so the similarities are added in the same sequence on each run and the
    // rounding of the sums doesn't change.
    std::stable_sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) {
        if (ids.valido(a) != ids.valido(b)) return ids.valido(a);
        return ids.valido(a) && ids[a] < ids[b];
    });
    // Running totals of one product for the current client. n equal to 0 means untouched, and the
    // loop below relies on that to list each product once.
    struct Acumulado {
        std::int64_t n = 0;
        double suma = 0.0;
        double maximo = 0.0;
    };
    // The products of the recent portfolios as positions in ascending id
    // order, and each portfolio as positions: a client's candidates add up in
    // a vector indexed by position (reset after each client), and positions
    // sorted are products sorted.
    std::vector<std::int64_t> producto_en;
    // With portfolios 3, 7 and 7, 9 the vector ends as 3, 7, 9, and the portfolios become
    // positions 0, 1 and 1, 2.
    for (const auto& [id, v] : recientes) producto_en.insert(producto_en.end(), v.begin(), v.end());
    std::sort(producto_en.begin(), producto_en.end());
    producto_en.erase(std::unique(producto_en.begin(), producto_en.end()), producto_en.end());
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> posiciones_reciente;
    posiciones_reciente.reserve(recientes.size());
    for (const auto& [id, v] : recientes) {
        auto& pos = posiciones_reciente[id];
        pos.reserve(v.size());
        // The search finds an exact match each time, because producto_en was built from these same
        // portfolios.
        for (auto p : v)
            pos.push_back(static_cast<std::uint32_t>(std::lower_bound(producto_en.begin(), producto_en.end(), p) -
                                                     producto_en.begin()));
    }
    static const std::vector<std::uint32_t> sin_posiciones;
    // Shared by all clients and allocated once. It must be all zero whenever a client starts, and
    // only the positions that client touched are cleared afterwards, so the cost follows the
    // candidates and not the catalogue.
    std::vector<Acumulado> acumulado(producto_en.size());
    std::vector<std::uint32_t> candidatos_cliente;  // positions with n > 0
    // One turn per client, with its rows in the range from ini up to but not including fin. There
    // is no increment in the header, so each path that continues has to move ini to fin first or
    // the loop would never end.
    for (std::size_t ini = 0; ini < orden.size();) {
        if (!ids.valido(orden[ini])) break;
        const std::int64_t cliente = ids[orden[ini]];
        std::size_t fin = ini;
        while (fin < orden.size() && ids.valido(orden[fin]) && ids[orden[fin]] == cliente) ++fin;
        const auto it_cli = mapa_clientes.find(cliente);
        // A client that is unknown or has no segment is given the end iterator, so the single test
        // below covers it together with a segment that has no penetration rows.
        const auto it_seg = it_cli == mapa_clientes.end() || !it_cli->second.segmento_canonico
                                ? mapa_pen.end()
                                : mapa_pen.find(*it_cli->second.segmento_canonico);
        // A client without eligibility or without its segment's penetration has no candidates.
        if (it_cli == mapa_clientes.end() || !it_cli->second.elegible_crecer || it_seg == mapa_pen.end()) {
            ini = fin;
            continue;
        }
        const ClienteMapa& info = it_cli->second;
        ColumnaTextos::Ranura ranura_nombre = 0, ranura_seg = 0;  // this client's name and segment
        std::int64_t validos = 0;
        double peso_total = 0.0;
        candidatos_cliente.clear();
        for (std::size_t k = ini; k < fin; ++k) {
            const std::size_t f = orden[k];
            // Written as a negated comparison so that a NaN similarity is rejected along with zero
            // and negative ones. Each accepted weight is therefore positive, and so is their sum.
            if (!sim.valido(f) || !(sim[f] > 0.0) || !comp.valido(f)) continue;
            // Counted before looking at the portfolio: a comparable without recent purchases
            // supports no product, yet it still enlarges both divisors and lowers the consensus of
            // the rest.
            ++validos;
            peso_total += sim[f];
            const auto it_pos = posiciones_reciente.find(comp[f]);
            for (auto q : it_pos == posiciones_reciente.end() ? sin_posiciones : it_pos->second) {
                auto& a = acumulado[q];
                // Has to be tested before the increment; after it, n would never be 0 and no
                // product would be listed.
                if (a.n == 0) candidatos_cliente.push_back(q);
                ++a.n;
                a.suma += sim[f];
                a.maximo = a.n == 1 ? sim[f] : std::max(a.maximo, sim[f]);
            }
        }
        // Advanced here, ahead of the continue below, so that a client without valid comparables
        // is also left behind.
        ini = fin;
        if (validos == 0) continue;  // nothing was added up
        const auto& historico = portafolio(historicos, cliente);
        // Positions follow ascending product ids, so candidatos_previos comes out by client and
        // then by product.
        std::sort(candidatos_cliente.begin(), candidatos_cliente.end());
        for (auto q : candidatos_cliente) {
            // Taking the total and clearing its slot happens before any filter. If a rejected
            // product skipped this step, its sums would leak into the next client that touches the
            // same position.
            const Acumulado a = std::exchange(acumulado[q], Acumulado{});
            const std::int64_t p = producto_en[q];
            // The whole historical portfolio excludes a product, not just the recent one:
            // something bought long ago is no new sale for this client.
            if (contiene(historico, p) || !contiene(base.productos_activos, p)) continue;
            // A comparable may belong to another segment, so a product can have support and still
            // have no recent buyer in this client's segment; it is then dropped.
            auto it_pen = it_seg->second.find(p);
            if (it_pen == it_seg->second.end()) continue;
            const auto it_prod = productos.find(p);
            c_cli.push_back(cliente);
            c_nombre.agregar_opcional(info.cliente, ranura_nombre);
            c_seg.agregar_opcional(info.segmento_canonico, ranura_seg);
            c_prod.push_back(p);
            // A product missing from the master gets empty texts, while one that is there hands
            // over its optional texts as they are, nulls included.
            if (it_prod == productos.end()) {
                c_sku.agregar("", ranuras_vacio.sku);
                c_producto.agregar("", ranuras_vacio.producto);
            } else {
                RanurasProducto& rp = ranuras_producto[p];
                c_sku.agregar_opcional(it_prod->second.sku, rp.sku);
                c_producto.agregar_opcional(it_prod->second.producto, rp.producto);
            }
            c_validos.push_back(validos);
            c_prodn.push_back(a.n);
            // Worked case: valid comparables with similarities 0.9, 0.6 and 0.3, of which the
            // first two hold the product. The consensus is 2/3 = 0.667, the weighted consensus
            // 1.5/1.8 = 0.833, the mean support 1.5/2 = 0.75 and the maximum 0.9.
            c_cons.push_back(static_cast<double>(a.n) / static_cast<double>(validos));
            c_pond.push_back(peso_total > 0.0 ? a.suma / peso_total : 0.0);
            c_media.push_back(a.suma / static_cast<double>(a.n));
            c_max.push_back(a.maximo);
            c_compr.push_back(it_pen->second.compradores);
            c_segn.push_back(it_pen->second.clientes);
            c_pen.push_back(it_pen->second.penetracion);
        }
    }
    // With no candidate at all both tables are returned without columns, so readers must check
    // filas() before asking for one.
    if (c_cli.empty()) return r;

    Tabla& t = r.candidatos_previos;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(c_cli)));
    t.agregar_columna("cliente", std::move(c_nombre).columna());
    t.agregar_columna("segmento_canonico", std::move(c_seg).columna());
    t.agregar_columna("producto_id_orbel", Columna(std::move(c_prod)));
    t.agregar_columna("sku", std::move(c_sku).columna());
    t.agregar_columna("producto", std::move(c_producto).columna());
    t.agregar_columna("comparables_validos", Columna(std::move(c_validos)));
    t.agregar_columna("comparables_producto", Columna(std::move(c_prodn)));
    t.agregar_columna("consenso_comparables", Columna(std::move(c_cons)));
    t.agregar_columna("consenso_ponderado", Columna(std::move(c_pond)));
    t.agregar_columna("similitud_media_soporte", Columna(std::move(c_media)));
    t.agregar_columna("similitud_maxima_soporte", Columna(std::move(c_max)));
    t.agregar_columna("compradores_segmento", Columna(std::move(c_compr)));
    t.agregar_columna("clientes_segmento", Columna(std::move(c_segn)));
    t.agregar_columna("penetracion_segmento", Columna(std::move(c_pen)));

    // Filters into a second table, so candidatos_previos keeps the rows below the minimum for the
    // statistics. With a minimum of 0.05, the tolerance lets 0.0499999995 through but not
    // 0.0499999.
    r.candidatos = t.filtrar(t.reales("penetracion_segmento").mayor_igual(penetracion_minima - TOLERANCIA));
    if (r.candidatos.filas() == 0) return r;
    // Must come before the numbering, which follows the row order within each client. Weighted
    // consensus decides first, and the other measures only break its ties.
    r.candidatos.ordenar({asc("cliente_id_orbel"), desc("consenso_ponderado"), desc("comparables_producto"),
                          desc("penetracion_segmento"), desc("similitud_media_soporte")});
    Columna ranking = core::plataforma::numero_en_grupo(r.candidatos, {"cliente_id_orbel"});
    // Shifts the numbering by one so that a client's best candidate has rank 1 and not 0.
    for (auto& x : ranking.datos_mut<std::int64_t>()) ++x;
    r.candidatos.agregar_columna("ranking_candidato", std::move(ranking));
    return r;
}

}  // namespace

EstadisticasCrosssell calcular_estadisticas(const ResultadoCandidatos& res, std::int64_t clientes_elegibles) {
    EstadisticasCrosssell e;
    e.clientes_elegibles = clientes_elegibles;
    // Set before the early return, so the count survives when the minimum penetration left no
    // candidate.
    e.candidatos_previos = static_cast<std::int64_t>(res.candidatos_previos.filas());
    const Tabla& c = res.candidatos;
    if (c.filas() == 0) return e;
    using crecer_detalle::cuantil;
    using crecer_detalle::valores;
    e.candidatos_filtrados = static_cast<std::int64_t>(c.filas());
    // Holds only clients with at least one candidate, so the median below describes those and
    // isn't pulled down by eligible clients with none.
    std::unordered_map<std::int64_t, std::int64_t> por_cliente;
    const auto ids = c.enteros("cliente_id_orbel");
    for (std::size_t i = 0; i < c.filas(); ++i)
        if (ids.valido(i)) ++por_cliente[ids[i]];
    e.clientes_con_candidatos = static_cast<std::int64_t>(por_cliente.size());
    std::vector<double> cuentas;
    for (const auto& [id, n] : por_cliente) cuentas.push_back(static_cast<double>(n));
    e.mediana_candidatos_cliente = cuantil(cuentas, 0.5);
    e.consenso_mediana = cuantil(valores(c, "consenso_comparables"), 0.5);
    e.consenso_ponderado_mediana = cuantil(valores(c, "consenso_ponderado"), 0.5);
    e.penetracion_mediana = cuantil(valores(c, "penetracion_segmento"), 0.5);
    const auto soporte = c.enteros("comparables_producto");
    for (std::size_t i = 0; i < c.filas(); ++i) {
        if (!soporte.valido(i)) continue;
        const auto n = soporte[i];
        // The bands don't overlap, and a null support enters none of them. generar writes a
        // support of at least 1, so for its tables the five counts add up to candidatos_filtrados.
        if (n == 1) ++e.soporte_1;
        else if (n == 2) ++e.soporte_2;
        else if (n == 3) ++e.soporte_3;
        else if (n == 4 || n == 5) ++e.soporte_4_5;
        else if (n >= 6) ++e.soporte_6_mas;
    }
    return e;
}

std::shared_ptr<const RegistroCrosssell> ejecutar_crecer_crosssell(const ContextoAnalisis& ctx) {
    // The work is passed as a lambda so that it runs only when the context's memo asks for it. The
    // key must stay unique among the records memoised in the same context.
    return ctx.memo<RegistroCrosssell>("crecer_crosssell", [&] { return calcular(ctx); });
}

std::shared_ptr<const RegistroCrosssell> ejecutar_crecer_crosssell(std::int64_t empresa_id,
                                                                   const FechaCorte& fecha_corte) {
    // The pointer returned for the context lives until the end of this statement, which covers the
    // whole call; the result is held by its own shared pointer.
    return ejecutar_crecer_crosssell(*crecer::contexto_cadena_crecer(empresa_id, fecha_corte));
}

void mostrar_resultados(const RegistroCrosssell& r) {
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    using core::plataforma::porcentaje_de_fraccion;
    using crecer_detalle::derecha;
    using crecer_detalle::izquierda;
    const auto& e = r.estadisticas;
    crecer_detalle::imprimir_cabecera(" ORBEL COMERCIAL - CRECER / CANDIDATOS CROSS-SELL", 110, VERSION_MODULO,
                                      r.empresa_id, r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("Configuración utilizada:");
    imprimir("  Días de actividad: " + std::to_string(r.config.dias_actividad));
    imprimir("  Máximo comparables: " + std::to_string(r.config.max_comparables));
    imprimir("  Penetración mínima: " + porcentaje_de_fraccion(r.config.penetracion_minima));
    imprimir("Clientes elegibles: " + miles_entero(e.clientes_elegibles));
    imprimir("Candidatos previos: " + miles_entero(e.candidatos_previos));
    imprimir("Candidatos filtrados: " + miles_entero(e.candidatos_filtrados));
    imprimir("Clientes con candidatos: " + miles_entero(e.clientes_con_candidatos));
    imprimir("Mediana de candidatos por cliente: " + core::plataforma::fijo(e.mediana_candidatos_cliente, 1));
    imprimir("Mediana consenso: " + porcentaje_de_fraccion(e.consenso_mediana));
    imprimir("Mediana consenso ponderado: " + porcentaje_de_fraccion(e.consenso_ponderado_mediana));
    imprimir("Mediana penetración: " + porcentaje_de_fraccion(e.penetracion_mediana));
    imprimir("Soporte 1 comparable: " + miles_entero(e.soporte_1));
    imprimir("Soporte 2 comparables: " + miles_entero(e.soporte_2));
    imprimir("Soporte 3 comparables: " + miles_entero(e.soporte_3));
    imprimir("Soporte 4-5 comparables: " + miles_entero(e.soporte_4_5));
    imprimir("Soporte 6+ comparables: " + miles_entero(e.soporte_6_mas));
    const Tabla& c = r.candidatos;
    // The figures above are printed even without candidates; only the list is left out.
    if (c.filas() == 0) return;
    imprimir();
    imprimir("TOP 25 CANDIDATOS CROSS-SELL");
    imprimir(crecer_detalle::linea('-', 110));
    // Sorted over all clients, not within each one, so a single client can fill several of the 25
    // lines. Only row indices are produced, and the record keeps its ranking order.
    const auto orden = c.orden({desc("consenso_ponderado"), desc("comparables_producto"), desc("penetracion_segmento"),
                                desc("similitud_media_soporte")});
    // Turns a null text into an empty one so that the fixed-width columns stay aligned. It fetches
    // the column on each call, which is acceptable for at most 25 rows.
    const auto texto = [&](const char* col, std::size_t i) {
        const auto v = c.textos(col);
        return v.valido(i) ? v[i] : std::string();
    };
    for (std::size_t k = 0; k < std::min<std::size_t>(25, orden.size()); ++k) {
        const std::size_t i = orden[k];
        // The support is shown as a fraction, such as 2/3, right before the consensus it produces.
        // Numbers are read without a null check because generar fills each of these cells.
        imprimir(izquierda(texto("cliente", i), 30) + " " + izquierda(texto("segmento_canonico", i), 18) + " " +
                 izquierda(texto("sku", i), 10) + " " + izquierda(texto("producto", i), 30) + " " +
                 derecha(std::to_string(c.enteros("comparables_producto")[i]), 3) + "/" +
                 std::to_string(c.enteros("comparables_validos")[i]) + " " +
                 derecha(porcentaje_de_fraccion(c.reales("consenso_comparables")[i]), 7) + " " +
                 derecha(porcentaje_de_fraccion(c.reales("consenso_ponderado")[i]), 7) + " " +
                 derecha(porcentaje_de_fraccion(c.reales("penetracion_segmento")[i]), 7) + " " +
                 derecha(porcentaje_de_fraccion(c.reales("similitud_media_soporte")[i]), 7));
    }
}

}  // namespace core::motores::crecer_crosssell
