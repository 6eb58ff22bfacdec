// CRECER, segments: canonical segments, eligibility and the segment summary.
#include "core/motores/crecer/crecer_segmentos.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/config/config_segmentos.hpp"
#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::crecer_segmentos {

using core::plataforma::Columna;

namespace {

// Counts distinct present texts. An empty table returns before the column is looked up, so it need
// not have that column.
std::int64_t distintos_texto(const Tabla& t, const std::string& columna) {
    if (t.filas() == 0) return 0;
    const auto v = t.textos(columna);
    std::unordered_set<std::string> s;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i)) s.insert(v[i]);
    return static_cast<std::int64_t>(s.size());
}

// Counts distinct clients with at least one row that meets the condition. The condition receives
// the row index, not the client id, so callers can test other columns of the same row, and a
// client with several matching rows counts once.
template <class F>
std::int64_t distintos_ids(const Tabla& t, F&& cumple) {
    if (t.filas() == 0) return 0;
    const auto ids = t.enteros("cliente_id_orbel");
    std::unordered_set<std::int64_t> s;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids.valido(i) && cumple(i)) s.insert(ids[i]);
    return static_cast<std::int64_t>(s.size());
}

// A summary with no rows but the usual five columns, so readers can still look them up by name.
// Names, types and order must stay in step with construir_resumen_segmentos.
Tabla resumen_vacio() {
    Tabla t;
    t.agregar_columna("segmento_canonico", Columna(std::vector<std::string>{}));
    t.agregar_columna("clientes", Columna(std::vector<std::int64_t>{}));
    t.agregar_columna("clientes_utilizables", Columna(std::vector<std::int64_t>{}));
    t.agregar_columna("comparables_por_cliente", Columna(std::vector<std::int64_t>{}));
    t.agregar_columna("regla_crecer", Columna(std::vector<std::string>{}));
    return t;
}

// Takes the clients of the base stage, marks them per segment, summarizes the segments and then
// derives the counters from those two tables.
RegistroSegmentos calcular(const ContextoAnalisis& ctx) {
    const auto base = crecer::ejecutar_crecer(ctx);
    RegistroSegmentos r;
    crecer_detalle::copiar_cabecera(r, ctx.empresa_id(), *base);
    // The limits are read from the record's own config, so the header has to be copied first.
    const std::int64_t min = r.config.min_comparables, max = r.config.max_comparables;
    r.clientes = preparar_clientes_segmentados(base->base.clientes, r.empresa_id, min, max);
    r.resumen_segmentos = construir_resumen_segmentos(r.clientes, min, max);
    // The summary comes back without columns only when there are no clients. If there are clients
    // but none has a canonical segment, it already has its columns with zero rows and is kept.
    if (r.resumen_segmentos.columnas() == 0) r.resumen_segmentos = resumen_vacio();
    const Tabla& c = r.clientes;
    if (c.filas() > 0) {
        const auto usar = c.booleanos("usar_crecer_segmento");
        const auto eleg = c.booleanos("elegible_crecer");
        r.clientes_totales = distintos_ids(c, [](std::size_t) { return true; });
        r.clientes_elegibles = distintos_ids(c, [&](std::size_t i) { return eleg.valido(i) && eleg[i]; });
        // Excluded means the segment setting rules the client out; without base means the setting
        // allows it but too few comparables exist. A row whose setting is missing enters neither
        // count.
        r.clientes_excluidos = distintos_ids(c, [&](std::size_t i) { return usar.valido(i) && !usar[i]; });
        r.clientes_sin_base =
            distintos_ids(c, [&](std::size_t i) { return usar.valido(i) && usar[i] && eleg.valido(i) && !eleg[i]; });
    }
    // The same column of names is counted at three stages, original, normalized and canonical, so
    // the drop between the figures shows how many names were merged.
    r.segmentos_originales = distintos_texto(c, "segmento_original");
    r.segmentos_normalizados = distintos_texto(c, "segmento_normalizado");
    r.segmentos_canonicos = distintos_texto(c, "segmento_canonico");
    const Tabla& s = r.resumen_segmentos;
    if (s.filas() > 0) {
        const auto util = s.enteros("clientes_utilizables");
        const auto comp = s.enteros("comparables_por_cliente");
        // The first test matters when the minimum is zero: a segment with no usable clients has 0
        // comparables and would otherwise pass the second one.
        for (std::size_t i = 0; i < s.filas(); ++i)
            if (util[i] > 0 && comp[i] >= min) ++r.segmentos_elegibles;
    }
    return r;
}

}  // namespace

// Works in two passes: the first collects the usable clients of each segment, the second gives
// every row its counts. They cannot be merged, because a row needs the full size of its segment,
// including clients that come later.
Tabla preparar_clientes_segmentados(const Tabla& clientes, std::int64_t empresa_id, std::int64_t min_comparables,
                                    std::int64_t max_comparables) {
    // This step supplies the canonical segment and the usage flag that everything below reads.
    Tabla t = core::config_segmentos::aplicar_configuracion_segmentos(clientes, empresa_id);
    const std::size_t n = t.filas();
    const auto ids = t.enteros("cliente_id_orbel");
    const auto canon = t.textos("segmento_canonico");
    const auto usar = t.booleanos("usar_crecer_segmento");
    // Sets rather than counters, so a client repeated over several rows adds only one to its
    // segment.
    std::unordered_map<std::string, std::unordered_set<std::int64_t>> utilizables;
    for (std::size_t i = 0; i < n; ++i)
        if (usar.valido(i) && usar[i] && ids.valido(i) && canon.valido(i)) utilizables[canon[i]].insert(ids[i]);
    std::vector<std::int64_t> tam(n), disponibles(n), a_usar(n);
    std::vector<bool> elegible(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A missing segment, or one with no usable client, ends up with size 0. Excluded clients
        // of a segment that has usable ones still receive its size, but the flag keeps them
        // ineligible.
        auto it = canon.valido(i) ? utilizables.find(canon[i]) : utilizables.end();
        tam[i] = it == utilizables.end() ? 0 : static_cast<std::int64_t>(it->second.size());
        // One is taken off because a client is not its own comparable, and the floor stops an
        // empty segment from giving -1.
        disponibles[i] = std::max<std::int64_t>(tam[i] - 1, 0);
        elegible[i] = usar.valido(i) && usar[i] && disponibles[i] >= min_comparables;
        // Caps the comparables at the maximum. With a minimum of 5 and a maximum of 10, a segment
        // of 12 usable clients leaves 11 available and uses 10; one of 6 leaves and uses 5; one of
        // 5 leaves 4, so its clients are not eligible and use 0.
        a_usar[i] = elegible[i] ? std::min(disponibles[i], max_comparables) : 0;
    }
    t.agregar_columna("clientes_segmento", Columna(std::move(tam)));
    t.agregar_columna("comparables_disponibles", Columna(std::move(disponibles)));
    t.agregar_columna("elegible_crecer", Columna(elegible));
    t.agregar_columna("comparables_a_usar", Columna(std::move(a_usar)));
    return t;
}

// Gives one row per canonical segment, counting distinct clients as preparar_clientes_segmentados
// does, so both tables agree on the usable size and the available comparables.
Tabla construir_resumen_segmentos(const Tabla& clientes, std::int64_t min_comparables, std::int64_t max_comparables) {
    // The result has no columns at all, which is how calcular recognizes this case and swaps in
    // the empty summary.
    if (clientes.filas() == 0) return Tabla{};
    const auto ids = clientes.enteros("cliente_id_orbel");
    const auto canon = clientes.textos("segmento_canonico");
    const auto usar = clientes.booleanos("usar_crecer_segmento");
    struct Conteo {
        std::unordered_set<std::int64_t> todos, utiles;
    };
    std::map<std::string, Conteo> por_segmento;
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        if (!canon.valido(i)) continue;
        // The entry is created before the id is checked, so a segment whose rows all lack an id
        // still appears, with zero clients and the rule EXCLUIDO.
        auto& c = por_segmento[canon[i]];
        if (!ids.valido(i)) continue;
        c.todos.insert(ids[i]);
        if (usar.valido(i) && usar[i]) c.utiles.insert(ids[i]);
    }
    std::vector<std::string> seg, regla;
    std::vector<std::int64_t> total, utiles, comparables;
    for (const auto& [s, c] : por_segmento) {
        const auto u = static_cast<std::int64_t>(c.utiles.size());
        const std::int64_t comp = std::max<std::int64_t>(u - 1, 0);
        seg.push_back(s);
        total.push_back(static_cast<std::int64_t>(c.todos.size()));
        utiles.push_back(u);
        comparables.push_back(comp);
        if (u == 0) regla.emplace_back("EXCLUIDO");
        else if (comp < min_comparables) regla.emplace_back("SIN BASE SUFICIENTE");
        else if (comp <= max_comparables) regla.emplace_back("USAR TODOS");
        else regla.push_back("TOP " + std::to_string(max_comparables) + " SIMILARES");
    }
    Tabla t;
    t.agregar_columna("segmento_canonico", Columna(std::move(seg)));
    t.agregar_columna("clientes", Columna(std::move(total)));
    t.agregar_columna("clientes_utilizables", Columna(std::move(utiles)));
    t.agregar_columna("comparables_por_cliente", Columna(std::move(comparables)));
    t.agregar_columna("regla_crecer", Columna(std::move(regla)));
    // Largest usable segments come first; the name, unique per row, settles the remaining ties, so
    // the order is the same on every run.
    t.ordenar({core::plataforma::desc("clientes_utilizables"), core::plataforma::desc("clientes"),
               core::plataforma::asc("segmento_canonico")});
    return t;
}

// Runs calcular through the context's memo, under a key of its own.
std::shared_ptr<const RegistroSegmentos> ejecutar_crecer_segmentos(const ContextoAnalisis& ctx) {
    return ctx.memo<RegistroSegmentos>("crecer_segmentos", [&] { return calcular(ctx); });
}

std::shared_ptr<const RegistroSegmentos> ejecutar_crecer_segmentos(std::int64_t empresa_id,
                                                                   const FechaCorte& fecha_corte) {
    return ejecutar_crecer_segmentos(*crecer::contexto_cadena_crecer(empresa_id, fecha_corte));
}

// Prints the stored counters and then the summary in its saved order, without recalculating
// anything.
void mostrar_resultados(const RegistroSegmentos& r) {
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    using crecer_detalle::derecha;
    using crecer_detalle::izquierda;
    crecer_detalle::imprimir_cabecera(" ORBEL COMERCIAL - CRECER / SEGMENTOS", 100, VERSION_MODULO, r.empresa_id,
                                      r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("Mínimo comparables: " + std::to_string(r.config.min_comparables));
    imprimir("Máximo comparables: " + std::to_string(r.config.max_comparables));
    imprimir("Clientes totales: " + miles_entero(r.clientes_totales));
    imprimir("Clientes elegibles: " + miles_entero(r.clientes_elegibles));
    imprimir("Clientes excluidos por configuración: " + miles_entero(r.clientes_excluidos));
    imprimir("Clientes sin base suficiente: " + miles_entero(r.clientes_sin_base));
    imprimir("Segmentos originales: " + miles_entero(r.segmentos_originales));
    imprimir("Segmentos normalizados: " + miles_entero(r.segmentos_normalizados));
    imprimir("Segmentos canónicos: " + miles_entero(r.segmentos_canonicos));
    imprimir("Segmentos elegibles: " + miles_entero(r.segmentos_elegibles));
    imprimir();
    imprimir("DETALLE POR SEGMENTO");
    imprimir(crecer_detalle::linea('-', 100));
    const Tabla& s = r.resumen_segmentos;
    // The columns are fetched inside the loop, so an empty summary prints only the heading and the
    // rule.
    for (std::size_t i = 0; i < s.filas(); ++i)
        imprimir(izquierda(s.textos("segmento_canonico")[i], 52) +
                 derecha(std::to_string(s.enteros("clientes")[i]), 5) + " total   " +
                 derecha(std::to_string(s.enteros("clientes_utilizables")[i]), 5) + " usar   " +
                 derecha(std::to_string(s.enteros("comparables_por_cliente")[i]), 3) + " pares   " +
                 s.textos("regla_crecer")[i]);
}

}  // namespace core::motores::crecer_segmentos
