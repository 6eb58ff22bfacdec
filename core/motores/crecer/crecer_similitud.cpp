// CRECER, similarity: portfolios, compact pairs, directional relations, the
// closest comparables and their statistics.
#include "core/motores/crecer/crecer_similitud.hpp"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <unordered_set>

#include "core/motores/comun/columna_textos.hpp"
#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/motores/crecer/crecer_segmentos.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::crecer_similitud {

using core::plataforma::Columna;

namespace {

// Turns the product lists of eligible clients into pairwise similarities and into each client's
// ranked comparables. calcular drives the chain: portfolios, shared-product counts per segment,
// directional relations, the top selection, then names, statistics and bands, each step reading
// what the previous one left in the record. Pair counts carry no ids: a count is found only by its
// position, so whatever writes or reads them must walk positions i < j in the same order.
// TOLERANCIA lets an afinidad that rounding leaves a hair under a threshold still count as
// reaching it.
constexpr double TOLERANCIA = 1e-9;

// Walks both lists at once, advancing the side with the smaller id and counting when both match.
// It needs ascending lists without repeats: an unsorted list would skip matches and an id repeated
// in both would count twice. For {1,3,5} and {3,4,5} it drops 1, matches 3, drops 4 and matches 5,
// giving 2.
std::size_t interseccion(const Portafolio& a, const Portafolio& b) {
    std::size_t c = 0;
    auto i = a.begin(), j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) ++i;
        else if (*j < *i) ++j;
        else {
            ++c;
            ++i;
            ++j;
        }
    }
    return c;
}

// Shared products of every pair of a segment from bitsets over the segment's
// products: one AND and one population count per word.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("popcnt"))) void pares_bits_popcnt(const std::vector<std::uint64_t>& bits, std::size_t n,
                                                         std::size_t palabras, std::uint32_t* salida) {
    // Output goes out as (0,1), (0,2), ..., (1,2), ..., the order that SegmentoPares::indice
    // computes. The function is compiled for the popcnt instruction, so it may run only after
    // hay_popcnt() has returned true; on a processor without it the instruction would be illegal.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t* a = bits.data() + i * palabras;
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::uint64_t* b = bits.data() + j * palabras;
            std::uint32_t c = 0;
            for (std::size_t w = 0; w < palabras; ++w)
                c += static_cast<std::uint32_t>(__builtin_popcountll(a[w] & b[w]));
            *salida++ = c;
        }
    }
}
bool hay_popcnt() {
    // The static keeps the answer, so the processor is queried once and not for each segment.
    static const bool si = __builtin_cpu_supports("popcnt");
    return si;
}
#else
// Gives pares_bits something to link against on other platforms. It writes nothing, which is
// harmless only because hay_popcnt() is false here and the portable loop does the work.
void pares_bits_popcnt(const std::vector<std::uint64_t>&, std::size_t, std::size_t, std::uint32_t*) {}
bool hay_popcnt() { return false; }
#endif

void pares_bits(const std::vector<std::uint64_t>& bits, std::size_t n, std::size_t palabras, std::uint32_t* salida) {
    // Both paths must give the same counts in the same order, so a change to one loop has to be
    // made in the other.
    if (hay_popcnt()) return pares_bits_popcnt(bits, n, palabras, salida);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t* a = bits.data() + i * palabras;
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::uint64_t* b = bits.data() + j * palabras;
            std::uint32_t c = 0;
            for (std::size_t w = 0; w < palabras; ++w) c += static_cast<std::uint32_t>(std::popcount(a[w] & b[w]));
            *salida++ = c;
        }
    }
}

// Writes n·(n−1)/2 counts from `salida` on, so the caller must have that room ready. The segment's
// distinct products, sorted, become the bit positions; a portfolio is then one row of bits, and
// two rows share as many products as their AND has ones. Both the merge and the bitset branch fill
// the same positions with the same values.
void calcular_segmento(const std::vector<const Portafolio*>& port, std::uint32_t* salida) {
    const std::size_t n = port.size();
    std::vector<std::int64_t> productos;
    std::size_t total = 0;
    for (const auto* p : port) {
        productos.insert(productos.end(), p->begin(), p->end());
        total += p->size();
    }
    std::sort(productos.begin(), productos.end());
    productos.erase(std::unique(productos.begin(), productos.end()), productos.end());
    // Rounds up to whole words: 64 products take 1 word, 65 take 2, and none take 0.
    const std::size_t palabras = (productos.size() + 63) / 64;
    const double medio = n ? static_cast<double>(total) / static_cast<double>(n) : 0.0;
    // A merge takes about 2·medio steps per pair and the bitsets take one per word, with a merge
    // step weighed as eight words. With 6,400 products there are 100 words and the limit is 12.5:
    // an average portfolio of 5 gives 10 and merges, one of 7 gives 14 and uses bitsets. With zero
    // words all portfolios are empty, and the merge writes the zeros.
    if (palabras == 0 || 2.0 * medio < static_cast<double>(palabras) / 8.0) {
        // Sparse portfolios: merging the sorted lists is cheaper than the words.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                *salida++ = static_cast<std::uint32_t>(interseccion(*port[i], *port[j]));
        return;
    }
    // One row of `palabras` words per client, in the order of `port`. The rows must start at zero
    // because bits are only ever switched on.
    std::vector<std::uint64_t> bits(n * palabras, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (auto id : *port[i]) {
            // Every id was put into `productos` above, so the search finds it and k is its exact
            // position. Position 70 lands in word 1, bit 6. The 64-bit one matters, since shifting
            // a plain int by up to 63 would be undefined.
            const auto k =
                static_cast<std::size_t>(std::lower_bound(productos.begin(), productos.end(), id) - productos.begin());
            bits[i * palabras + k / 64] |= std::uint64_t{1} << (k % 64);
        }
    pares_bits(bits, n, palabras, salida);
}

std::unordered_map<std::int64_t, std::optional<std::string>> nombres_de(const Tabla& clientes) {
    std::unordered_map<std::int64_t, std::optional<std::string>> r;
    if (clientes.filas() == 0) return r;
    const auto ids = clientes.enteros("cliente_id_orbel");
    const auto nom = clientes.textos("cliente");
    // emplace keeps the entry already there, so the first row of an id decides its name, and a
    // later row does not replace it.
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        if (ids.valido(i)) r.emplace(ids[i], nom.opcional(i));
    return r;
}

// A band label with the reference as a whole percentage.
std::string porcentaje_entero(double v) { return core::plataforma::fijo(v * 100.0, 0) + "%"; }

RegistroSimilitud calcular(const ContextoAnalisis& ctx) {
    const auto base = crecer::ejecutar_crecer(ctx);
    const auto seg = crecer_segmentos::ejecutar_crecer_segmentos(ctx);
    RegistroSimilitud r;
    // Has to come before the steps that read r.config, because nothing else in this function fills
    // it.
    crecer_detalle::copiar_cabecera(r, ctx.empresa_id(), *base);
    // Points at the table inside `seg` while sharing ownership of the whole segments record, so
    // the table is not copied and stays alive as long as this record does.
    r.clientes = std::shared_ptr<const Tabla>(seg, &seg->clientes);
    const Tabla& clientes = *r.clientes;
    auto port = construir_portafolios_comparables(base->base, clientes);
    r.portafolios = std::move(port.portafolios);
    // Held by shared pointer because r.relaciones keeps its own reference to the same pairs;
    // returning or moving the record leaves that view valid.
    r.pares = std::make_shared<const Pares>(calcular_pares_similares(clientes, r.portafolios));
    r.relaciones = construir_relaciones_direccionales(r.pares);
    // Names are added after the cut, so text is looked up only for the relations that are kept.
    r.top_comparables =
        agregar_nombres_clientes(seleccionar_top_comparables(r.relaciones, r.config.max_comparables), clientes);
    r.estadisticas =
        calcular_estadisticas_similitud(*r.pares, r.top_comparables, clientes, r.config.referencia_similitud);
    r.distribucion_top1 = construir_distribucion_top1(r.top_comparables, r.config.referencia_similitud);
    return r;
}

}  // namespace

// The union comes from the sizes, without building it: portfolios of 3 and 4 products with 2
// shared give 3 + 4 − 2 = 5 and an afinidad of 0.4. Two empty portfolios give a union of 0 and an
// afinidad of 0.0. Swapping the arguments swaps sku_cliente and sku_comparable but leaves the
// afinidad as it is.
ComparacionPortafolios calcular_similitud_portafolio(const Portafolio& a, const Portafolio& b) {
    ComparacionPortafolios r;
    r.sku_cliente = static_cast<std::int64_t>(a.size());
    r.sku_comparable = static_cast<std::int64_t>(b.size());
    r.sku_compartidos = (a.empty() || b.empty()) ? 0 : static_cast<std::int64_t>(interseccion(a, b));
    r.sku_union = r.sku_cliente + r.sku_comparable - r.sku_compartidos;
    r.afinidad = jaccard(r.sku_cliente, r.sku_comparable, r.sku_compartidos);
    return r;
}

// Keeps the active portfolio rows whose client is eligible and whose product is active, both as a
// table and as one sorted list per client. An eligible client left without products stays in
// clientes_elegibles but gets no entry in `portafolios`; calcular_pares_similares reads that
// absence as size 0.
PortafoliosComparables construir_portafolios_comparables(const crecer::BaseCrecer& base, const Tabla& clientes) {
    PortafoliosComparables r;
    if (clientes.filas() > 0) {
        const auto ids = clientes.enteros("cliente_id_orbel");
        const auto eleg = clientes.booleanos("elegible_crecer");
        for (std::size_t i = 0; i < clientes.filas(); ++i)
            if (ids.valido(i) && eleg.valido(i) && eleg[i]) r.clientes_elegibles.push_back(ids[i]);
        // The binary search on clients below relies on this order.
        std::sort(r.clientes_elegibles.begin(), r.clientes_elegibles.end());
        r.clientes_elegibles.erase(std::unique(r.clientes_elegibles.begin(), r.clientes_elegibles.end()),
                                   r.clientes_elegibles.end());
    }
    const Tabla& pca = base.portafolio_clientes_activos;
    std::vector<std::int64_t> pc, pp;
    if (pca.filas() > 0) {
        const auto c = pca.enteros("cliente_id_orbel");
        const auto p = pca.enteros("producto_id_orbel");
        for (std::size_t i = 0; i < pca.filas(); ++i) {
            if (!c.valido(i) || !p.valido(i)) continue;
            if (!std::binary_search(r.clientes_elegibles.begin(), r.clientes_elegibles.end(), c[i])) continue;
            // This search needs base.productos_activos in ascending order; it is not sorted here.
            if (!std::binary_search(base.productos_activos.begin(), base.productos_activos.end(), p[i])) continue;
            pc.push_back(c[i]);
            pp.push_back(p[i]);  // the base pairs are already distinct
            r.portafolios[c[i]].push_back(p[i]);
        }
    }
    // Establishes what Portafolio promises, ascending and distinct ids, on which both interseccion
    // and the stored sizes depend.
    for (auto& [id, v] : r.portafolios) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    r.portafolio.agregar_columna("cliente_id_orbel", Columna(std::move(pc)));
    r.portafolio.agregar_columna("producto_id_orbel", Columna(std::move(pp)));
    return r;
}

// Works in two passes: the first lays out the segments and adds up their pairs, the second counts
// shared products into the space reserved. Clients that are not eligible, or that lack an id or a
// canonical segment, take no part.
Pares calcular_pares_similares(const Tabla& clientes, const Portafolios& portafolios) {
    Pares r;
    if (clientes.filas() == 0) return r;
    const auto ids = clientes.enteros("cliente_id_orbel");
    const auto canon = clientes.textos("segmento_canonico");
    const auto eleg = clientes.booleanos("elegible_crecer");
    // An ordered map, so segments come out sorted by name and the pair order does not depend on
    // hashing.
    std::map<std::string, std::vector<std::int64_t>> grupos;
    std::map<std::string, std::unordered_set<std::int64_t>> vistos;
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        if (!eleg.valido(i) || !eleg[i] || !canon.valido(i) || !ids.valido(i)) continue;
        // The set only detects repeats; the list keeps the order of first appearance. A repeated
        // id would otherwise be paired with itself.
        if (vistos[canon[i]].insert(ids[i]).second) grupos[canon[i]].push_back(ids[i]);
    }
    // Stands in for clients without products. It is static so that the pointers taken to it below
    // stay valid.
    static const Portafolio vacio;
    std::size_t total = 0;
    for (auto& [s, lista] : grupos) {
        SegmentoPares sp;
        sp.segmento_canonico = s;
        sp.clientes = std::move(lista);
        // The running total is where this segment's counts begin. Segments of 3 and 4 clients have
        // 3 and 6 pairs, so they start at 0 and 3 and the total is 9. A segment of one client adds
        // no pairs but is still listed.
        sp.inicio = total;
        for (auto id : sp.clientes) {
            auto it = portafolios.find(id);
            sp.tamanos.push_back(static_cast<std::int32_t>(it == portafolios.end() ? 0 : it->second.size()));
        }
        total += sp.pares();
        r.segmentos_.push_back(std::move(sp));
    }
    // Sized once before any count is written, because calcular_segmento writes through a raw
    // pointer that a later resize could invalidate.
    r.compartidos_.resize(total);
    for (const auto& sp : r.segmentos_) {
        std::vector<const Portafolio*> port;
        for (auto id : sp.clientes) {
            auto it = portafolios.find(id);
            port.push_back(it == portafolios.end() ? &vacio : &it->second);
        }
        calcular_segmento(port, r.compartidos_.data() + sp.inicio);
    }
    return r;
}

Tabla Pares::a_tabla() const {
    Tabla t;
    if (filas() == 0) return t;
    std::vector<std::string> seg;
    std::vector<std::int64_t> a, b, c, ta, tb, u;
    std::vector<double> af;
    for (const auto& s : segmentos_) {
        // k advances once per pair in the order the counts were written, which avoids calling
        // indice for each one.
        std::size_t k = s.inicio;
        for (std::size_t i = 0; i < s.n(); ++i)
            for (std::size_t j = i + 1; j < s.n(); ++j, ++k) {
                // Widened to signed 64 bits so that the union is not computed in the unsigned type
                // of the stored counts.
                const std::int64_t x = s.tamanos[i], y = s.tamanos[j], z = compartidos_[k];
                seg.push_back(s.segmento_canonico);
                a.push_back(s.clientes[i]);
                b.push_back(s.clientes[j]);
                af.push_back(jaccard(x, y, z));
                c.push_back(z);
                ta.push_back(x);
                tb.push_back(y);
                u.push_back(x + y - z);
            }
    }
    t.agregar_columna("segmento_canonico", Columna(std::move(seg)));
    t.agregar_columna("cliente_a", Columna(std::move(a)));
    t.agregar_columna("cliente_b", Columna(std::move(b)));
    t.agregar_columna("afinidad", Columna(std::move(af)));
    t.agregar_columna("sku_compartidos", Columna(std::move(c)));
    t.agregar_columna("sku_cliente_a", Columna(std::move(ta)));
    t.agregar_columna("sku_cliente_b", Columna(std::move(tb)));
    t.agregar_columna("sku_union", Columna(std::move(u)));
    return t;
}

// Only hands over the pointer; no relation is built until someone iterates or asks for a table.
Relaciones construir_relaciones_direccionales(std::shared_ptr<const Pares> pares) {
    return Relaciones(std::move(pares));
}

namespace {

// The eight relation columns of the given relations, in order.
Tabla columnas_relacion(const Pares& p, const std::vector<Relacion>& filas) {
    Tabla t;
    const std::size_t n = filas.size();
    std::vector<std::int64_t> cli(n), comp(n), c(n), a(n), b(n), u(n);
    std::vector<std::string> seg(n);
    std::vector<double> af(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto& r = filas[k];
        // Relations hold positions, not ids, so `filas` must come from this same `p`; with another
        // set of pairs they would name other clients or run out of range.
        const auto& s = p.segmentos_[r.segmento];
        cli[k] = s.clientes[r.cliente];
        comp[k] = s.clientes[r.comparable];
        seg[k] = s.segmento_canonico;
        a[k] = s.tamanos[r.cliente];
        b[k] = s.tamanos[r.comparable];
        c[k] = r.compartidos;
        u[k] = a[k] + b[k] - c[k];
        af[k] = jaccard(a[k], b[k], c[k]);
    }
    t.agregar_columna("cliente_id_orbel", Columna(std::move(cli)));
    t.agregar_columna("comparable_id_orbel", Columna(std::move(comp)));
    t.agregar_columna("segmento_canonico", Columna(std::move(seg)));
    t.agregar_columna("afinidad", Columna(std::move(af)));
    t.agregar_columna("sku_compartidos", Columna(std::move(c)));
    t.agregar_columna("sku_cliente", Columna(std::move(a)));
    t.agregar_columna("sku_comparable", Columna(std::move(b)));
    t.agregar_columna("sku_union", Columna(std::move(u)));
    return t;
}

}  // namespace

Tabla Relaciones::a_tabla() const {
    if (vacia()) return Tabla{};
    std::vector<Relacion> todas;
    // Each pair gives two relations of 16 bytes, so the 12.5 million pairs of a 5,000-client
    // segment need about 400 MB here, before the columns.
    todas.reserve(filas());
    recorrer([&](const Relacion& r) { todas.push_back(r); });
    return columnas_relacion(*pares_, todas);
}

// `seleccion` must have been made from these same relations, with one rank per row. Without
// relations the result has no columns; with relations but an empty selection, as when the maximum
// is 0, it has all its columns and no rows.
Tabla tabla_seleccion(const Relaciones& relaciones, const Seleccion& seleccion, const std::string& nombre_ranking) {
    if (relaciones.vacia()) return Tabla{};
    Tabla t = columnas_relacion(relaciones.pares(), seleccion.filas);
    t.agregar_columna(nombre_ranking, Columna(seleccion.ranking));
    return t;
}

Tabla seleccionar_top_comparables(const Relaciones& relaciones, std::int64_t max_comparables) {
    if (relaciones.vacia()) return Tabla{};
    const Pares& p = relaciones.pares();
    const auto sel = seleccionar_por_cliente(relaciones, max_comparables, [&](const Relacion& x, const Relacion& y) {
        // Both relations belong to the same client in the same segment, so one segment and one
        // client size serve for x and y.
        const auto& s = p.segmentos_[x.segmento];
        const std::int64_t a = s.tamanos[x.cliente];
        const std::int64_t bx = s.tamanos[x.comparable], by = s.tamanos[y.comparable];
        const double jx = jaccard(a, bx, x.compartidos), jy = jaccard(a, by, y.compartidos);
        // Compared exactly, without TOLERANCIA: "nearly equal" does not carry over from one pair
        // to the next, and sorting needs an order that does.
        if (jx != jy) return jx > jy;
        // For a client with 4 products, a comparable of 2 sharing 2 gives 2/4 and one of 5 sharing
        // 3 gives 3/6. Both are 0.5, and the one sharing 3 goes first.
        if (x.compartidos != y.compartidos) return x.compartidos > y.compartidos;
        // With the same client, equal afinidad and equal shared products above zero already imply
        // equal sizes, so this decides among comparables that share nothing: the larger portfolio
        // goes first.
        return bx > by;
    });
    return tabla_seleccion(relaciones, sel, "ranking_comparable");
}

Tabla agregar_nombres_clientes(Tabla t, const Tabla& clientes) {
    if (t.filas() == 0) return t;
    // Owns the texts that `por_id` points to, so it must outlive that map and stay unchanged while
    // the columns are filled.
    const auto nombres = nombres_de(clientes);
    // Each id's name and its slots in the two name columns.
    struct Nombre {
        const std::optional<std::string>* texto;
        // Indexed by k, 0 for `cliente` and 1 for `comparable`, since each column is a separate
        // object.
        ColumnaTextos::Ranura ranura[2] = {0, 0};
    };
    std::unordered_map<std::int64_t, Nombre> por_id;
    por_id.reserve(nombres.size());
    for (const auto& [id, texto] : nombres) por_id.emplace(id, Nombre{&texto});
    ColumnaTextos cli, comp;
    cli.reservar(t.filas());
    comp.reservar(t.filas());
    const auto agregar = [&](ColumnaTextos& columna, int k, const core::plataforma::VistaEnteros& ids, std::size_t i) {
        // A missing id and an id absent from the client table both give a missing name. Every call
        // adds exactly one entry, which keeps the two columns aligned with the rows of `t`.
        const auto it = ids.valido(i) ? por_id.find(ids[i]) : por_id.end();
        if (it == por_id.end()) columna.agregar_nulo();
        else columna.agregar_opcional(*it->second.texto, it->second.ranura[k]);
    };
    const auto a = t.enteros("cliente_id_orbel");
    const auto b = t.enteros("comparable_id_orbel");
    for (std::size_t i = 0; i < t.filas(); ++i) {
        agregar(cli, 0, a, i);
        agregar(comp, 1, b, i);
    }
    t.agregar_columna("cliente", std::move(cli).columna());
    t.agregar_columna("comparable", std::move(comp).columna());
    return t;
}

EstadisticasSimilitud calcular_estadisticas_similitud(const Pares& pares, const Tabla& top, const Tabla& clientes,
                                                      double referencia) {
    EstadisticasSimilitud e;
    if (clientes.filas() > 0) {
        const auto ids = clientes.enteros("cliente_id_orbel");
        const auto eleg = clientes.booleanos("elegible_crecer");
        // A set, so a client on several rows counts once.
        std::unordered_set<std::int64_t> s;
        for (std::size_t i = 0; i < clientes.filas(); ++i)
            if (ids.valido(i) && eleg.valido(i) && eleg[i]) s.insert(ids[i]);
        e.clientes_elegibles = static_cast<std::int64_t>(s.size());
    }
    // Without kept relations only clientes_elegibles is filled; the other figures stay at zero and
    // the columns of `top` are not read.
    if (top.filas() == 0) return e;
    const auto ids = top.enteros("cliente_id_orbel");
    const auto rank = top.enteros("ranking_comparable");
    const auto af = top.reales("afinidad");
    const auto comp = top.enteros("sku_compartidos");
    std::unordered_set<std::int64_t> con_top, con_ref;
    std::vector<double> top1, todos;
    for (std::size_t i = 0; i < top.filas(); ++i) {
        con_top.insert(ids[i]);
        todos.push_back(af[i]);
        if (af[i] >= referencia - TOLERANCIA) ++e.relaciones_afinidad_referencia;
        if (comp[i] == 1) ++e.relaciones_un_sku_compartido;
        // From here on only each client's best comparable counts; the tallies above cover every
        // kept relation.
        if (rank[i] != 1) continue;
        top1.push_back(af[i]);
        if (af[i] >= referencia - TOLERANCIA) con_ref.insert(ids[i]);
    }
    e.pares_unicos = static_cast<std::int64_t>(pares.filas());
    e.relaciones_top = static_cast<std::int64_t>(top.filas());
    e.clientes_con_top = static_cast<std::int64_t>(con_top.size());
    e.clientes_con_afinidad_referencia = static_cast<std::int64_t>(con_ref.size());
    e.afinidad_promedio_top1 = crecer_detalle::media(top1);
    e.afinidad_mediana_top1 = crecer_detalle::cuantil(top1, 0.5);
    e.afinidad_mediana_top = crecer_detalle::cuantil(todos, 0.5);
    return e;
}

Distribucion construir_distribucion_top1(const Tabla& top, double referencia) {
    Distribucion d;
    if (top.filas() == 0) return d;
    const auto rank = top.enteros("ranking_comparable");
    const auto af = top.reales("afinidad");
    // Thresholds are tested from high to low and the first one met decides, so their order
    // matters. The labels assume a reference between 0.4 and 0.7: with 0.55 the middle bands read
    // "55% A 69.9%" and "40% A 54.9%".
    const auto clasificar = [&](double a) -> std::string {
        if (a >= 0.7 - TOLERANCIA) return "70% O MÁS";
        if (a >= referencia - TOLERANCIA) return porcentaje_entero(referencia) + " A 69.9%";
        if (a >= 0.4 - TOLERANCIA) return "40% A " + core::plataforma::fijo((referencia - 0.001) * 100.0, 1) + "%";
        if (a >= 0.25 - TOLERANCIA) return "25% A 39.9%";
        return "MENOS DE 25%";
    };
    for (std::size_t i = 0; i < top.filas(); ++i) {
        if (rank[i] != 1) continue;
        const std::string etiqueta = clasificar(af[i]);
        // A linear search is enough, as there are at most five labels. A band is added when its
        // first client appears, so bands without clients are absent from the result.
        auto it = std::find_if(d.begin(), d.end(), [&](const auto& x) { return x.first == etiqueta; });
        if (it == d.end()) d.emplace_back(etiqueta, 1);
        else ++it->second;
    }
    // Stable, so bands with equal counts stay in the order in which they first appeared.
    std::stable_sort(d.begin(), d.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return d;
}

std::shared_ptr<const RegistroSimilitud> ejecutar_crecer_similitud(const ContextoAnalisis& ctx) {
    return ctx.memo<RegistroSimilitud>("crecer_similitud", [&] { return calcular(ctx); });
}

std::shared_ptr<const RegistroSimilitud> ejecutar_crecer_similitud(std::int64_t empresa_id,
                                                                   const FechaCorte& fecha_corte) {
    // The context returned here lives until the end of the full expression, so the reference
    // passed on is valid for the whole call.
    return ejecutar_crecer_similitud(*crecer::contexto_cadena_crecer(empresa_id, fecha_corte));
}

void mostrar_resultados(const RegistroSimilitud& r) {
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    using core::plataforma::porcentaje_de_fraccion;
    const auto& e = r.estadisticas;
    crecer_detalle::imprimir_cabecera(" ORBEL COMERCIAL - CRECER / SIMILITUD CLIENTE-CLIENTE", 100, VERSION_MODULO,
                                      r.empresa_id, r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("Máximo comparables: " + std::to_string(r.config.max_comparables));
    imprimir("Referencia de similitud: " + porcentaje_de_fraccion(r.config.referencia_similitud));
    imprimir("Clientes elegibles: " + miles_entero(e.clientes_elegibles));
    imprimir("Clientes con comparables: " + miles_entero(e.clientes_con_top));
    imprimir("Pares únicos: " + miles_entero(e.pares_unicos));
    imprimir("Relaciones en el top: " + miles_entero(e.relaciones_top));
    imprimir();
    imprimir("AFINIDAD DEL MEJOR COMPARABLE");
    imprimir(crecer_detalle::linea('-', 100));
    imprimir("Mediana: " + porcentaje_de_fraccion(e.afinidad_mediana_top1));
    imprimir("Promedio: " + porcentaje_de_fraccion(e.afinidad_promedio_top1));
    imprimir("Mediana del top: " + porcentaje_de_fraccion(e.afinidad_mediana_top));
    // The label uses the same r.config.referencia_similitud that calcular passed to the
    // statistics, so the printed percentage matches the threshold behind the count.
    imprimir("Clientes con mejor comparable desde " + porcentaje_entero(r.config.referencia_similitud) + ": " +
             miles_entero(e.clientes_con_afinidad_referencia));
    imprimir("Relaciones del top desde " + porcentaje_entero(r.config.referencia_similitud) + ": " +
             miles_entero(e.relaciones_afinidad_referencia));
    imprimir("Relaciones con un solo SKU compartido: " + miles_entero(e.relaciones_un_sku_compartido));
    imprimir();
    imprimir("DISTRIBUCIÓN DEL MEJOR COMPARABLE");
    imprimir(crecer_detalle::linea('-', 100));
    // Rows come out in stored order, largest band first; with no comparables only the heading is
    // printed.
    for (const auto& [etiqueta, n] : r.distribucion_top1)
        imprimir(crecer_detalle::izquierda(etiqueta, 28) + crecer_detalle::derecha(miles_entero(n), 8));
}

}  // namespace core::motores::crecer_similitud
