// CRECER, affinity: directional coverage, the coverage ranking and its statistics.
#include "core/motores/crecer/crecer_afinidad.hpp"

#include <unordered_set>

#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::crecer_afinidad {

using core::plataforma::Columna;
using crecer_similitud::Relacion;

namespace {

// Builds the whole record from the similarity stage run on the same context. The ranking has to
// exist before the last two steps, since obtener_top1 and calcular_estadisticas both pick their
// rows by ranking_afinidad.
RegistroAfinidad calcular(const ContextoAnalisis& ctx) {
    const auto sim = crecer_similitud::ejecutar_crecer_similitud(ctx);
    RegistroAfinidad r;
    // Comes before the ranking, which takes its limit from r.config.
    crecer_detalle::copiar_cabecera(r, ctx.empresa_id(), *sim);
    r.clientes = sim->clientes;
    r.relaciones_afinidad = calcular_metricas_direccionales(sim->relaciones);
    r.top_afinidad =
        agregar_nombres(seleccionar_top_afinidad(r.relaciones_afinidad, r.config.max_comparables), *r.clientes);
    r.top1 = obtener_top1(r.top_afinidad);
    r.estadisticas = calcular_estadisticas(r.top_afinidad);
    return r;
}

}  // namespace

// Reads the three counts row by row and appends the results in the same row order. With 4 products
// for the client, 10 for the comparable and 3 shared, a row gets 0.75, 0.3, 7 and true. A size of
// zero gives coverage 0 instead of a division by zero.
void agregar_columnas_direccionales(Tabla& t) {
    const std::size_t n = t.filas();
    const auto c = t.enteros("sku_compartidos");
    const auto a = t.enteros("sku_cliente");
    const auto b = t.enteros("sku_comparable");
    std::vector<double> cc(n), cb(n);
    std::vector<std::int64_t> ad(n);
    std::vector<bool> tiene(n);
    for (std::size_t i = 0; i < n; ++i) {
        cc[i] = cobertura(a[i], c[i]);
        cb[i] = cobertura(b[i], c[i]);
        ad[i] = adicionales(b[i], c[i]);
        tiene[i] = ad[i] > 0;
    }
    t.agregar_columna("cobertura_cliente", Columna(std::move(cc)));
    t.agregar_columna("cobertura_comparable", Columna(std::move(cb)));
    t.agregar_columna("sku_adicionales_comparable", Columna(std::move(ad)));
    t.agregar_columna("tiene_sku_adicionales", Columna(tiene));
}

// Rebuilds the table on every call, so callers that need it more than once should keep the result.
// Without rows the counts are never looked up and the table goes back as it came.
Tabla RelacionesAfinidad::a_tabla() const {
    Tabla t = relaciones.a_tabla();
    if (t.filas() > 0) agregar_columnas_direccionales(t);
    return t;
}

// Only wraps the relations. The directional figures are worked out later, in a_tabla for all rows
// and in seleccionar_top_afinidad for the kept ones.
RelacionesAfinidad calcular_metricas_direccionales(const Relaciones& relaciones) {
    return RelacionesAfinidad{relaciones};
}

// Ranks on the compact pairs and builds a table just for the relations that are kept, so the full
// relation table is never created here.
Tabla seleccionar_top_afinidad(const RelacionesAfinidad& rel, std::int64_t max_comparables) {
    if (rel.filas() == 0) return Tabla{};
    const auto& p = rel.relaciones.pares();
    const auto sel = crecer_similitud::seleccionar_por_cliente(
        rel.relaciones, max_comparables, [&](const Relacion& x, const Relacion& y) {
            // Sizes for both relations come from the segment and client of x, so the comparison
            // holds only between relations of one client in one segment.
            const auto& s = p.segmentos_[x.segmento];
            const std::int64_t a = s.tamanos[x.cliente];
            const std::int64_t bx = s.tamanos[x.comparable], by = s.tamanos[y.comparable];
            const double cx = cobertura(a, x.compartidos), cy = cobertura(a, y.compartidos);
            // For a client with 4 products that shares 3 with X (10 products) and 3 with Y (5
            // products), coverage ties at 0.75 and so does the shared count. Jaccard then decides:
            // 3/11 against 3/6 puts Y first. A complete tie returns false both ways, as a strict
            // ordering requires.
            if (cx != cy) return cx > cy;
            if (x.compartidos != y.compartidos) return x.compartidos > y.compartidos;
            const double jx = crecer_similitud::jaccard(a, bx, x.compartidos);
            const double jy = crecer_similitud::jaccard(a, by, y.compartidos);
            if (jx != jy) return jx > jy;
            return adicionales(bx, x.compartidos) > adicionales(by, y.compartidos);
        });
    Tabla t = crecer_similitud::tabla_seleccion(rel.relaciones, sel, "ranking_afinidad");
    // The ranking is copied out before its column is dropped, then appended again so that it ends
    // up after the directional columns.
    Columna ranking = t.columna("ranking_afinidad");
    t.eliminar_columnas({"ranking_afinidad"});
    agregar_columnas_direccionales(t);
    t.agregar_columna("ranking_afinidad", std::move(ranking));
    return t;
}

Tabla agregar_nombres(Tabla relaciones, const Tabla& clientes) {
    return crecer_similitud::agregar_nombres_clientes(std::move(relaciones), clientes);
}

// The early return matters because an empty ranking is a table without columns, where
// ranking_afinidad could not be read.
Tabla obtener_top1(const Tabla& top) {
    if (top.filas() == 0) return Tabla{};
    return top.filtrar(top.enteros("ranking_afinidad").igual(1));
}

// Takes the full ranking and reduces it to the rank 1 rows itself, so lower-ranked comparables
// never weigh on the figures. With no such rows every statistic stays at zero.
EstadisticasAfinidad calcular_estadisticas(const Tabla& top) {
    EstadisticasAfinidad e;
    const Tabla t1 = obtener_top1(top);
    if (t1.filas() == 0) return e;
    using crecer_detalle::cuantil;
    using crecer_detalle::valores;
    const auto ids = t1.enteros("cliente_id_orbel");
    // Counts distinct clients and skips rows whose id is null.
    std::unordered_set<std::int64_t> cli;
    for (std::size_t i = 0; i < t1.filas(); ++i)
        if (ids.valido(i)) cli.insert(ids[i]);
    e.clientes = static_cast<std::int64_t>(cli.size());
    auto cob = valores(t1, "cobertura_cliente");
    e.cobertura_promedio = crecer_detalle::media(cob);
    e.cobertura_p25 = cuantil(cob, 0.25);
    e.cobertura_mediana = cuantil(cob, 0.5);
    e.cobertura_p75 = cuantil(cob, 0.75);
    e.jaccard_mediana = cuantil(valores(t1, "afinidad"), 0.5);
    auto comp = valores(t1, "sku_compartidos");
    e.sku_compartidos_promedio = crecer_detalle::media(comp);
    e.sku_compartidos_mediana = cuantil(comp, 0.5);
    auto adic = valores(t1, "sku_adicionales_comparable");
    e.sku_adicionales_mediana = cuantil(adic, 0.5);
    // Each comparison adds 0 or 1. Comparing with exact zero works because these are whole counts
    // that adicionales never lets go below zero.
    for (double x : adic) e.sin_sku_adicionales += x == 0;
    crecer_detalle::asignar_soporte(e, comp);
    return e;
}

// calcular runs on the first request for a context, and later requests share that same read-only
// record.
std::shared_ptr<const RegistroAfinidad> ejecutar_crecer_afinidad(const ContextoAnalisis& ctx) {
    return ctx.memo<RegistroAfinidad>("crecer_afinidad", [&] { return calcular(ctx); });
}

// The context is a temporary that lasts until the inner call returns; the shared pointer keeps the
// record alive afterwards.
std::shared_ptr<const RegistroAfinidad> ejecutar_crecer_afinidad(std::int64_t empresa_id,
                                                                 const FechaCorte& fecha_corte) {
    return ejecutar_crecer_afinidad(*crecer::contexto_cadena_crecer(empresa_id, fecha_corte));
}

void mostrar_resultados(const RegistroAfinidad& r) {
    using core::plataforma::fijo;
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    using core::plataforma::porcentaje_de_fraccion;
    const auto& e = r.estadisticas;
    crecer_detalle::imprimir_cabecera(" ORBEL COMERCIAL - CRECER / AFINIDAD DIRECCIONAL", 100, VERSION_MODULO,
                                      r.empresa_id, r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("Máximo comparables: " + std::to_string(r.config.max_comparables));
    imprimir("Clientes con comparable: " + miles_entero(e.clientes));
    imprimir();
    imprimir("COBERTURA DEL MEJOR COMPARABLE");
    imprimir(crecer_detalle::linea('-', 65));
    // Coverages and Jaccard are stored as fractions and become percentages only when printed, so
    // 0.75 shows as 75 percent.
    imprimir("Promedio: " + porcentaje_de_fraccion(e.cobertura_promedio));
    imprimir("Percentil 25: " + porcentaje_de_fraccion(e.cobertura_p25));
    imprimir("Mediana: " + porcentaje_de_fraccion(e.cobertura_mediana));
    imprimir("Percentil 75: " + porcentaje_de_fraccion(e.cobertura_p75));
    imprimir("Mediana Jaccard: " + porcentaje_de_fraccion(e.jaccard_mediana));
    imprimir();
    imprimir("SOPORTE DEL MEJOR COMPARABLE");
    imprimir(crecer_detalle::linea('-', 65));
    imprimir("Promedio SKU compartidos: " + fijo(e.sku_compartidos_promedio, 1));
    imprimir("Mediana SKU compartidos: " + fijo(e.sku_compartidos_mediana, 1));
    imprimir("Mediana SKU adicionales: " + fijo(e.sku_adicionales_mediana, 1));
    // The six support ranges do not overlap: a best comparable with 4 shared products counts under
    // 3-4, one with 5 under 5-9.
    imprimir("0 SKU compartidos: " + miles_entero(e.soporte_0));
    imprimir("1 SKU compartidos: " + miles_entero(e.soporte_1));
    imprimir("2 SKU compartidos: " + miles_entero(e.soporte_2));
    imprimir("3-4 SKU compartidos: " + miles_entero(e.soporte_3_4));
    imprimir("5-9 SKU compartidos: " + miles_entero(e.soporte_5_9));
    imprimir("10+ SKU compartidos: " + miles_entero(e.soporte_10_mas));
    imprimir("Clientes cuyo mejor comparable no aporta productos adicionales: " + miles_entero(e.sin_sku_adicionales));
}

}  // namespace core::motores::crecer_afinidad
