// CRECER, comparable quality: cosine, balance and size ratio, the quality
// ranking, its comparison with the coverage ranking and its statistics.
#include "core/motores/crecer/crecer_calidad.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::crecer_calidad {

using core::plataforma::Columna;
using crecer_similitud::Relacion;

namespace {

// Ranks each client's comparables by size-aware similarity and measures how far that ranking
// departs from the coverage one. calcular takes the affinity record of the same context, wraps its
// relations, keeps the best rows per client, joins the client names to those rows, then compares
// and summarises them. The top table feeds the comparison, the statistics and top1, so it has to
// be built before them. Cosine, balance and size ratio are not stored with the relations: they are
// derived from the SKU counts when a table is built or rows are ranked.
RegistroCalidad calcular(const ContextoAnalisis& ctx) {
    const auto af = crecer_afinidad::ejecutar_crecer_afinidad(ctx);
    RegistroCalidad r;
    crecer_detalle::copiar_cabecera(r, ctx.empresa_id(), *af);
    r.clientes = af->clientes;
    r.relaciones_calidad = calcular_metricas_calidad(af->relaciones_afinidad);
    r.top_calidad =
        agregar_nombres(seleccionar_top_calidad(r.relaciones_calidad, r.config.max_comparables), *r.clientes);
    const ComparacionMetodos comparacion = comparar_metodos(r.top_calidad, af->top_afinidad);
    r.estadisticas = calcular_estadisticas(r.top_calidad, comparacion);
    r.top1 = obtener_top1(r.top_calidad);
    return r;
}

// Best comparable of each client by the given rank column.
std::unordered_map<std::int64_t, std::int64_t> mejores(const Tabla& t, const std::string& ranking) {
    // Maps a client to its rank 1 comparable. Rows with a null rank or a null client are passed
    // over, and emplace keeps the first row if a client has two with rank 1.
    std::unordered_map<std::int64_t, std::int64_t> r;
    const auto ids = t.enteros("cliente_id_orbel");
    const auto comp = t.enteros("comparable_id_orbel");
    const auto rank = t.enteros(ranking);
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (rank.valido(i) && rank[i] == 1 && ids.valido(i)) r.emplace(ids[i], comp[i]);
    return r;
}

}  // namespace

// Derives the three measures row by row from the SKU counts, so the table must already hold
// sku_compartidos, sku_cliente and sku_comparable. With 4 client SKU, 9 comparable SKU and 3
// shared: cosine 3 / sqrt(36) = 0.5, balance 4 / 9 = 0.44, ratio 9 / 4 = 2.25. Swapping client and
// comparable leaves cosine and balance unchanged but inverts the ratio.
void agregar_columnas_calidad(Tabla& t) {
    const std::size_t n = t.filas();
    const auto c = t.enteros("sku_compartidos");
    const auto a = t.enteros("sku_cliente");
    const auto b = t.enteros("sku_comparable");
    std::vector<double> cos(n), eq(n), razon(n);
    for (std::size_t i = 0; i < n; ++i) {
        cos[i] = similitud_coseno(a[i], b[i], c[i]);
        eq[i] = equilibrio_portafolio(a[i], b[i]);
        razon[i] = razon_tamano_comparable(a[i], b[i]);
    }
    t.agregar_columna("similitud_coseno", Columna(std::move(cos)));
    t.agregar_columna("equilibrio_portafolio", Columna(std::move(eq)));
    t.agregar_columna("razon_tamano_comparable", Columna(std::move(razon)));
}

// Builds the table anew on each call. The row check leaves an empty table as it comes, so the
// count columns are not looked up when there are no rows.
Tabla RelacionesCalidad::a_tabla() const {
    Tabla t = relaciones.a_tabla();
    if (t.filas() > 0) agregar_columnas_calidad(t);
    return t;
}

// Computes no measure: it copies the relations into the wrapper, and the figures are derived later
// by a_tabla or by the ranking.
RelacionesCalidad calcular_metricas_calidad(const RelacionesAfinidad& relaciones) {
    return RelacionesCalidad{relaciones};
}

// Ranks on the compact relations and turns only the selected ones into table rows, which is why
// the comparison recomputes its measures instead of reading columns. Without relations the result
// has no columns either, so a reader has to check filas() before asking for ranking_calidad.
Tabla seleccionar_top_calidad(const RelacionesCalidad& rel, std::int64_t max_comparables) {
    if (rel.filas() == 0) return Tabla{};
    const auto& relaciones = rel.relaciones.relaciones;
    const auto& p = relaciones.pares();
    const auto sel = crecer_similitud::seleccionar_por_cliente(
        relaciones, max_comparables, [&](const Relacion& x, const Relacion& y) {
            // Segment and client size are read from x alone, so the comparison holds only for two
            // relations of the same client.
            const auto& s = p.segmentos_[x.segmento];
            const std::int64_t a = s.tamanos[x.cliente];
            const std::int64_t bx = s.tamanos[x.comparable], by = s.tamanos[y.comparable];
            const double kx = similitud_coseno(a, bx, x.compartidos), ky = similitud_coseno(a, by, y.compartidos);
            // A key decides only when the ones before it are exactly equal, and a full tie returns
            // false, as a strict ordering needs. For a client with 4 SKU, a comparable with 9 SKU
            // and 3 shared gives 3 / 6 = 0.5, and one with 16 SKU and 4 shared gives 4 / 8 = 0.5;
            // the second goes first because it shares more.
            if (kx != ky) return kx > ky;
            if (x.compartidos != y.compartidos) return x.compartidos > y.compartidos;
            const double cx = crecer_afinidad::cobertura(a, x.compartidos),
                         cy = crecer_afinidad::cobertura(a, y.compartidos);
            if (cx != cy) return cx > cy;
            const double jx = crecer_similitud::jaccard(a, bx, x.compartidos);
            const double jy = crecer_similitud::jaccard(a, by, y.compartidos);
            if (jx != jy) return jx > jy;
            return equilibrio_portafolio(a, bx) > equilibrio_portafolio(a, by);
        });
    Tabla t = crecer_similitud::tabla_seleccion(relaciones, sel, "ranking_calidad");
    // The ranking is copied out before its column is dropped and added back after the directional
    // and quality columns, so that it ends up last.
    Columna ranking = t.columna("ranking_calidad");
    t.eliminar_columnas({"ranking_calidad"});
    crecer_afinidad::agregar_columnas_direccionales(t);
    agregar_columnas_calidad(t);
    t.agregar_columna("ranking_calidad", std::move(ranking));
    return t;
}

Tabla agregar_nombres(Tabla relaciones, const Tabla& clientes) {
    return crecer_similitud::agregar_nombres_clientes(std::move(relaciones), clientes);
}

Tabla obtener_top1(const Tabla& top) {
    // Has to come before the filter, since a top table without rows may have no ranking column to
    // read.
    if (top.filas() == 0) return Tabla{};
    return top.filtrar(top.enteros("ranking_calidad").igual(1));
}

// Joins the two rankings by client and checks whether both name the same rank 1 comparable.
// Clients present in only one ranking are left out of the count, so same plus changed equals
// compared. With 5 compared and 2 changed the result is 0.4.
ComparacionMetodos comparar_metodos(const Tabla& top_calidad, const Tabla& top_afinidad) {
    ComparacionMetodos r;
    if (top_calidad.filas() == 0 || top_afinidad.filas() == 0) return r;
    const auto coseno = mejores(top_calidad, "ranking_calidad");
    const auto cobertura = mejores(top_afinidad, "ranking_afinidad");
    for (const auto& [id, comp] : coseno) {
        auto it = cobertura.find(id);
        if (it == cobertura.end()) continue;
        ++r.clientes_comparados;
        if (it->second == comp) ++r.mismo_mejor_comparable;
        else ++r.cambio_mejor_comparable;
    }
    if (r.clientes_comparados > 0)
        r.porcentaje_cambio =
            static_cast<double>(r.cambio_mejor_comparable) / static_cast<double>(r.clientes_comparados);
    return r;
}

EstadisticasCalidad calcular_estadisticas(const Tabla& top, const ComparacionMetodos& cmp) {
    EstadisticasCalidad e;
    // The comparison figures are copied before the early return, so they are kept even when there
    // is no rank 1 row to summarise.
    e.clientes_comparados = cmp.clientes_comparados;
    e.mismo_mejor_comparable = cmp.mismo_mejor_comparable;
    e.cambio_mejor_comparable = cmp.cambio_mejor_comparable;
    e.porcentaje_cambio = cmp.porcentaje_cambio;
    const Tabla t1 = obtener_top1(top);
    if (t1.filas() == 0) return e;
    using crecer_detalle::cuantil;
    using crecer_detalle::valores;
    const auto ids = t1.enteros("cliente_id_orbel");
    std::unordered_set<std::int64_t> cli;
    for (std::size_t i = 0; i < t1.filas(); ++i)
        if (ids.valido(i)) cli.insert(ids[i]);
    e.clientes = static_cast<std::int64_t>(cli.size());
    auto cos = valores(t1, "similitud_coseno");
    e.coseno_p25 = cuantil(cos, 0.25);
    e.coseno_mediana = cuantil(cos, 0.5);
    e.coseno_p75 = cuantil(cos, 0.75);
    auto cob = valores(t1, "cobertura_cliente");
    e.cobertura_p25 = cuantil(cob, 0.25);
    e.cobertura_mediana = cuantil(cob, 0.5);
    e.cobertura_p75 = cuantil(cob, 0.75);
    e.jaccard_mediana = cuantil(valores(t1, "afinidad"), 0.5);
    auto eq = valores(t1, "equilibrio_portafolio");
    e.equilibrio_p25 = cuantil(eq, 0.25);
    e.equilibrio_mediana = cuantil(eq, 0.5);
    e.equilibrio_p75 = cuantil(eq, 0.75);
    // Kept in a variable because the same counts serve the median and, further down, the support
    // bands.
    const auto comp = valores(t1, "sku_compartidos");
    e.soporte_mediana = cuantil(std::vector<double>(comp), 0.5);
    e.adicionales_mediana = cuantil(valores(t1, "sku_adicionales_comparable"), 0.5);
    auto razon = valores(t1, "razon_tamano_comparable");
    e.razon_tamano_p25 = cuantil(razon, 0.25);
    e.razon_tamano_mediana = cuantil(razon, 0.5);
    e.razon_tamano_p75 = cuantil(razon, 0.75);
    crecer_detalle::asignar_soporte(e, comp);
    // Counts rows at or above the upper coverage quartile and at or below the lower balance
    // quartile, so both must be computed by now. It picks out clients well covered by a comparable
    // of a very different size, such as 4 SKU against 40, whose balance is 0.1.
    const auto c = t1.reales("cobertura_cliente");
    const auto q = t1.reales("equilibrio_portafolio");
    for (std::size_t i = 0; i < t1.filas(); ++i)
        if (c[i] >= e.cobertura_p75 && q[i] <= e.equilibrio_p25) ++e.casos_cobertura_alta_equilibrio_bajo;
    return e;
}

std::shared_ptr<const RegistroCalidad> ejecutar_crecer_calidad(const ContextoAnalisis& ctx) {
    // The result is shared through the context under this key, which must stay distinct from the
    // keys of the other stages.
    return ctx.memo<RegistroCalidad>("crecer_calidad", [&] { return calcular(ctx); });
}

std::shared_ptr<const RegistroCalidad> ejecutar_crecer_calidad(std::int64_t empresa_id, const FechaCorte& fecha_corte) {
    return ejecutar_crecer_calidad(*crecer::contexto_cadena_crecer(empresa_id, fecha_corte));
}

void mostrar_resultados(const RegistroCalidad& r) {
    using core::plataforma::fijo;
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    using core::plataforma::porcentaje_de_fraccion;
    const auto& e = r.estadisticas;
    const auto seccion = [](const char* titulo) {
        imprimir();
        imprimir(titulo);
        imprimir(crecer_detalle::linea('-', 70));
    };
    // The formatter is a parameter because the quartiles come in two units: shares printed as
    // percentages and the size ratio printed as a multiple.
    const auto cuartiles = [](double p25, double p50, double p75, auto&& fmt) {
        imprimir("Percentil 25: " + fmt(p25));
        imprimir("Mediana: " + fmt(p50));
        imprimir("Percentil 75: " + fmt(p75));
    };
    const auto pct = [](double v) { return porcentaje_de_fraccion(v); };
    // The size ratio can exceed 1, so it reads better as a multiple: 2.25 prints as 2.25x.
    const auto veces = [](double v) { return fijo(v, 2) + "x"; };
    crecer_detalle::imprimir_cabecera(" ORBEL COMERCIAL - CRECER / CALIDAD DEL COMPARABLE", 105, VERSION_MODULO,
                                      r.empresa_id, r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("Configuración utilizada:");
    imprimir("  Máximo comparables: " + std::to_string(r.config.max_comparables));
    imprimir("Clientes evaluados: " + miles_entero(e.clientes));
    seccion("SIMILITUD COSENO DEL MEJOR COMPARABLE");
    cuartiles(e.coseno_p25, e.coseno_mediana, e.coseno_p75, pct);
    seccion("COBERTURA DEL CLIENTE");
    cuartiles(e.cobertura_p25, e.cobertura_mediana, e.cobertura_p75, pct);
    imprimir("Mediana Jaccard: " + pct(e.jaccard_mediana));
    seccion("EQUILIBRIO DEL PORTAFOLIO");
    cuartiles(e.equilibrio_p25, e.equilibrio_mediana, e.equilibrio_p75, pct);
    seccion("RAZÓN TAMAÑO COMPARABLE / CLIENTE");
    cuartiles(e.razon_tamano_p25, e.razon_tamano_mediana, e.razon_tamano_p75, veces);
    // One decimal, because the median of an even number of whole counts can fall halfway between
    // two of them.
    imprimir("Mediana SKU compartidos: " + fijo(e.soporte_mediana, 1));
    imprimir("Mediana SKU adicionales comparable: " + fijo(e.adicionales_mediana, 1));
    seccion("SOPORTE DEL MEJOR COMPARABLE");
    imprimir("0 SKU: " + miles_entero(e.soporte_0));
    imprimir("1 SKU: " + miles_entero(e.soporte_1));
    imprimir("2 SKU: " + miles_entero(e.soporte_2));
    imprimir("3-4 SKU: " + miles_entero(e.soporte_3_4));
    imprimir("5-9 SKU: " + miles_entero(e.soporte_5_9));
    imprimir("10+ SKU: " + miles_entero(e.soporte_10_mas));
    seccion("DIAGNÓSTICO ADAPTATIVO");
    imprimir("Cobertura en cuartil alto + equilibrio en cuartil bajo: " +
             miles_entero(e.casos_cobertura_alta_equilibrio_bajo));
    seccion("COMPARACIÓN CONTRA COBERTURA");
    imprimir("Clientes comparados: " + miles_entero(e.clientes_comparados));
    imprimir("Mismo mejor comparable: " + miles_entero(e.mismo_mejor_comparable));
    imprimir("Cambió el mejor comparable: " + miles_entero(e.cambio_mejor_comparable));
    imprimir("Porcentaje que cambió: " + pct(e.porcentaje_cambio));
}

}  // namespace core::motores::crecer_calidad
