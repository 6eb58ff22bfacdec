// CRECER, candidate evidence quality: evidence columns, the top-product check
// and the distribution of the evidence.
#include "core/motores/crecer/crecer_crosssell_calidad.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::crecer_crosssell_calidad {

using core::plataforma::Columna;
using core::plataforma::asc;
using core::plataforma::desc;

namespace {

using crecer_detalle::numeros;

// Element-wise product of two numeric columns (missing where either is).
std::vector<std::optional<double>> producto(const Tabla& t, const std::string& a, const std::string& b) {
    // The left column's values are overwritten in place and returned, so the result keeps one
    // entry per row and can go straight into a new column.
    auto x = numeros(t, a);
    const auto y = numeros(t, b);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = x[i] && y[i] ? std::optional<double>(*x[i] * *y[i]) : std::nullopt;
    return x;
}

// Whole numbers of a count column (a fraction is cut); a missing count fails the step.
std::vector<std::int64_t> enteros_de(const Tabla& t, const char* nombre) {
    const auto v = numeros(t, nombre);
    std::vector<std::int64_t> r(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Stopping here keeps a missing count from reaching the Wilson bound as a made-up zero;
        // the message names the column at fault.
        if (!v[i]) throw core::plataforma::ErrorValor(std::string("Valor ausente en ") + nombre + ".");
        r[i] = core::plataforma::truncar_a_entero(*v[i]);
    }
    return r;
}

// Maps each client to the product on its row ranked 1 in the given ranking column. Rows with a
// missing rank or client are passed over, and emplace keeps the first product if a client has more
// than one row ranked 1.
std::unordered_map<std::int64_t, std::int64_t> tops(const Tabla& t, const std::string& ranking) {
    std::unordered_map<std::int64_t, std::int64_t> r;
    const auto ids = t.enteros("cliente_id_orbel");
    const auto prod = t.enteros("producto_id_orbel");
    const auto rank = t.enteros(ranking);
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (rank.valido(i) && rank[i] == 1 && ids.valido(i)) r.emplace(ids[i], prod[i]);
    return r;
}

// Builds the record from the cross-sell stage of the same context. The order matters: the metrics
// need the original candidates, and the statistics need both tables because they include how often
// the top product changed.
RegistroEvidencia calcular(const ContextoAnalisis& ctx) {
    const auto cs = crecer_crosssell::ejecutar_crecer_crosssell(ctx);
    RegistroEvidencia r;
    crecer_detalle::copiar_cabecera(r, ctx.empresa_id(), *cs);
    // The cross-sell record is shared and const, so this stage keeps its own copy, left in the
    // earlier ranking as the baseline for the comparison.
    r.candidatos_originales = cs->candidatos.copia();
    r.candidatos_calidad = calcular_metricas_calidad(r.candidatos_originales);
    r.estadisticas =
        calcular_estadisticas(r.candidatos_calidad, comparar_ranking(r.candidatos_originales, r.candidatos_calidad));
    return r;
}

}  // namespace

// Works in dependent steps: the products and ratios come first, then the percentile ranks that
// read them, then the sort, and last the ranking, which is just the position after that sort.
Tabla calcular_metricas_calidad(const Tabla& candidatos) {
    Tabla t = candidatos.copia();
    // An empty table returns without the evidence columns, so a reader must check for zero rows
    // before asking for any of them, as the other functions here do.
    if (t.filas() == 0) return t;
    const std::size_t n = t.filas();
    // Share of comparables times their mean similarity: a consensus of 0.60 with similarity 0.50
    // gives 0.30, so wide backing by weakly similar clients scores low.
    t.agregar_columna("fuerza_soporte", Columna(producto(t, "consenso_comparables", "similitud_media_soporte")));
    // The same product with the number of backing comparables in place of their share: 3
    // comparables at a mean similarity of 0.50 weigh 1.50, and 6 weigh 3.00. It can therefore
    // exceed 1.
    t.agregar_columna("peso_soporte_absoluto", Columna(producto(t, "comparables_producto", "similitud_media_soporte")));
    {
        const auto cc = numeros(t, "consenso_comparables");
        const auto cp = numeros(t, "consenso_ponderado");
        // Rows start at 0.0 and keep it when the plain consensus is missing or not positive, which
        // also avoids a division by zero. Otherwise the factor is weighted over plain consensus:
        // 0.45 over 0.30 gives 1.5, meaning the backers carry more weight than their number alone.
        // A missing weighted consensus makes the factor missing.
        std::vector<std::optional<double>> f(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            if (cc[i] && *cc[i] > 0.0) f[i] = cp[i] ? std::optional<double>(*cp[i] / *cc[i]) : std::nullopt;
        t.agregar_columna("factor_calidad_soporte", Columna(f));
    }
    {
        // Buyers and segment size are both required on every row; one missing count aborts the
        // whole calculation instead of leaving a gap.
        const auto k = enteros_de(t, "compradores_segmento");
        const auto m = enteros_de(t, "clientes_segmento");
        const auto pen = numeros(t, "penetracion_segmento");
        std::vector<double> w(n);
        std::vector<std::optional<double>> inc(n);
        for (std::size_t i = 0; i < n; ++i) {
            w[i] = wilson::limite_inferior_wilson(k[i], m[i]);
            // Distance from the observed penetration down to its lower bound, never below zero:
            // 0.30 observed with a bound of 0.12 gives 0.18. If the penetration is missing this
            // cell stays missing, though the bound itself is still stored.
            if (pen[i]) inc[i] = std::max(0.0, *pen[i] - w[i]);
        }
        t.agregar_columna("penetracion_wilson_95", Columna(std::move(w)));
        t.agregar_columna("incertidumbre_penetracion", Columna(inc));
    }
    // The percentile ranks take no grouping column, so a candidate is placed against the
    // candidates of all clients, unlike the final ranking, which restarts for each client.
    core::plataforma::OpcionesRango pct;
    pct.pct = true;
    // Two of the source columns, fuerza_soporte and penetracion_wilson_95, are created above, so
    // this loop cannot move before them.
    for (const auto& [origen, destino] :
         std::vector<std::pair<std::string, std::string>>{{"fuerza_soporte", "pct_fuerza_soporte"},
                                                          {"peso_soporte_absoluto", "pct_peso_soporte"},
                                                          {"consenso_ponderado", "pct_consenso_ponderado"},
                                                          {"similitud_media_soporte", "pct_similitud_soporte"},
                                                          {"penetracion_wilson_95", "pct_penetracion_wilson"}})
        t.agregar_columna(destino, core::plataforma::rango(t, origen, pct));
    // The client key keeps each client's rows together, and the descending keys put its best
    // evidence first. Later keys only decide ties in the earlier ones, so the Wilson bound matters
    // only between equal strengths.
    t.ordenar({asc("cliente_id_orbel"), desc("fuerza_soporte"), desc("penetracion_wilson_95"),
               desc("consenso_ponderado"), desc("similitud_media_soporte"), desc("comparables_producto")});
    Columna ranking = core::plataforma::numero_en_grupo(t, {"cliente_id_orbel"});
    // Shifts the row numbers so that a client's first row holds 1, the value tops looks for when
    // it picks the best product.
    for (auto& x : ranking.datos_mut<std::int64_t>()) ++x;
    t.agregar_columna("ranking_calidad_candidato", std::move(ranking));
    return t;
}

// Compares only clients that have a top product in both rankings. With either table empty all
// counts stay zero, and the ranking columns are not read.
ComparacionRanking comparar_ranking(const Tabla& originales, const Tabla& calidad) {
    ComparacionRanking r;
    if (originales.filas() == 0 || calidad.filas() == 0) return r;
    const auto a = tops(originales, "ranking_candidato");
    const auto b = tops(calidad, "ranking_calidad_candidato");
    // The map has no fixed order, which does no harm because the loop only adds to counters. Each
    // compared client lands in exactly one of the two outcomes, so they add up to
    // clientes_comparados.
    for (const auto& [id, prod] : a) {
        auto it = b.find(id);
        if (it == b.end()) continue;
        ++r.clientes_comparados;
        if (it->second == prod) ++r.mismo_producto_top;
        else ++r.cambio_producto_top;
    }
    // Guards the division when no client matched. The result is a fraction despite its name: 2
    // changes among 8 clients give 0.25, and the report formats it as a percentage.
    if (r.clientes_comparados > 0)
        r.porcentaje_cambio = static_cast<double>(r.cambio_producto_top) / static_cast<double>(r.clientes_comparados);
    return r;
}

// Copies the comparison before the empty check, so those figures are kept whatever the candidate
// table holds; the remaining fields keep their zero defaults when there are no rows.
EstadisticasEvidencia calcular_estadisticas(const Tabla& c, const ComparacionRanking& cmp) {
    EstadisticasEvidencia e;
    e.clientes_comparados = cmp.clientes_comparados;
    e.mismo_producto_top = cmp.mismo_producto_top;
    e.cambio_producto_top = cmp.cambio_producto_top;
    e.porcentaje_cambio = cmp.porcentaje_cambio;
    if (c.filas() == 0) return e;
    using crecer_detalle::cuantil;
    using crecer_detalle::valores;
    e.candidatos = static_cast<std::int64_t>(c.filas());
    {
        const auto ids = c.enteros("cliente_id_orbel");
        std::unordered_set<std::int64_t> s;
        for (std::size_t i = 0; i < c.filas(); ++i)
            if (ids.valido(i)) s.insert(ids[i]);
        e.clientes = static_cast<std::int64_t>(s.size());
    }
    // Fills three quartiles from the present values of one column. The vector is a named local
    // because cuantil sorts it in place. For 1, 2, 3, 4 the 0.25 quantile sits at position 0.75
    // and interpolates to 1.75.
    const auto tres = [&](const char* col, double& p25, double& p50, double& p75) {
        auto v = valores(c, col);
        p25 = cuantil(v, 0.25);
        p50 = cuantil(v, 0.5);
        p75 = cuantil(v, 0.75);
    };
    tres("fuerza_soporte", e.fuerza_p25, e.fuerza_mediana, e.fuerza_p75);
    tres("peso_soporte_absoluto", e.peso_p25, e.peso_mediana, e.peso_p75);
    tres("factor_calidad_soporte", e.factor_calidad_p25, e.factor_calidad_mediana, e.factor_calidad_p75);
    tres("penetracion_wilson_95", e.wilson_p25, e.wilson_mediana, e.wilson_p75);
    e.incertidumbre_mediana = cuantil(valores(c, "incertidumbre_penetracion"), 0.5);

    // A comparison with a missing value or a missing threshold is false.
    const auto umbral = [&](const char* col, double q) -> std::optional<double> {
        auto v = valores(c, col);
        // cuantil answers 0.0 for no values, which would pass for a real threshold; the empty
        // optional lets the count below tell the two apart.
        if (v.empty()) return std::nullopt;
        return cuantil(v, q);
    };
    // Counts rows that are high in one column and low in another, each against that column's own
    // quantile. Both limits are inclusive, so if both columns are constant every row with both
    // values present counts.
    const auto cuenta = [&](const char* alto, double q_alto, const char* bajo, double q_bajo) {
        const auto ua = umbral(alto, q_alto), ub = umbral(bajo, q_bajo);
        if (!ua || !ub) return std::int64_t{0};
        // These vectors keep a slot for missing cells and so line up by row; the ones from valores
        // drop them and could not be indexed together.
        const auto ca = numeros(c, alto);
        const auto cb = numeros(c, bajo);
        std::int64_t n = 0;
        for (std::size_t i = 0; i < c.filas(); ++i)
            if (ca[i] && cb[i] && *ca[i] >= *ua && *cb[i] <= *ub) ++n;
        return n;
    };
    e.consenso_alto_soporte_debil = cuenta("consenso_ponderado", 0.75, "similitud_media_soporte", 0.25);
    e.penetracion_alta_muestra_debil = cuenta("penetracion_segmento", 0.75, "clientes_segmento", 0.25);
    return e;
}

// The calculation is handed to the context's memo under this stage's key, which must stay
// different from other stages' keys, such as crecer_segmentos.
std::shared_ptr<const RegistroEvidencia> ejecutar_crecer_crosssell_calidad(const ContextoAnalisis& ctx) {
    return ctx.memo<RegistroEvidencia>("crecer_crosssell_calidad", [&] { return calcular(ctx); });
}

// Obtains a context for the company and cut date, then follows the same path as the overload
// above.
std::shared_ptr<const RegistroEvidencia> ejecutar_crecer_crosssell_calidad(std::int64_t empresa_id,
                                                                           const FechaCorte& fecha_corte) {
    return ejecutar_crecer_crosssell_calidad(*crecer::contexto_cadena_crecer(empresa_id, fecha_corte));
}

void mostrar_resultados(const RegistroEvidencia& r) {
    using core::plataforma::fijo;
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    using core::plataforma::porcentaje_de_fraccion;
    using crecer_detalle::derecha;
    using crecer_detalle::izquierda;
    const auto& e = r.estadisticas;
    const auto seccion = [](const char* titulo) {
        imprimir();
        imprimir(titulo);
        imprimir(crecer_detalle::linea('-', 80));
    };
    const auto pct = [](double v) { return porcentaje_de_fraccion(v); };
    crecer_detalle::imprimir_cabecera(" ORBEL COMERCIAL - CRECER / CALIDAD DE CANDIDATOS CROSS-SELL", 115,
                                      VERSION_MODULO, r.empresa_id, r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("Candidatos: " + miles_entero(e.candidatos));
    imprimir("Clientes: " + miles_entero(e.clientes));
    seccion("FUERZA ABSOLUTA DEL SOPORTE");
    imprimir("Percentil 25: " + pct(e.fuerza_p25) + "   Mediana: " + pct(e.fuerza_mediana) +
             "   Percentil 75: " + pct(e.fuerza_p75));
    seccion("PESO ACUMULADO DE COMPARABLES QUE RESPALDAN EL SKU");
    imprimir("Percentil 25: " + fijo(e.peso_p25, 2) + "   Mediana: " + fijo(e.peso_mediana, 2) +
             "   Percentil 75: " + fijo(e.peso_p75, 2));
    seccion("CALIDAD RELATIVA DE QUIENES RESPALDAN EL PRODUCTO");
    // This factor is a ratio, not a share, hence the x suffix: 1.50x means weighted consensus is
    // one and a half times the plain one.
    imprimir("Percentil 25: " + fijo(e.factor_calidad_p25, 2) + "x   Mediana: " + fijo(e.factor_calidad_mediana, 2) +
             "x   Percentil 75: " + fijo(e.factor_calidad_p75, 2) + "x");
    seccion("PENETRACIÓN CONSERVADORA - WILSON 95%");
    imprimir("Percentil 25: " + pct(e.wilson_p25) + "   Mediana: " + pct(e.wilson_mediana) +
             "   Percentil 75: " + pct(e.wilson_p75));
    imprimir("Mediana incertidumbre: " + pct(e.incertidumbre_mediana));
    seccion("CASOS DIAGNÓSTICOS");
    imprimir("Consenso alto con similitud débil: " + miles_entero(e.consenso_alto_soporte_debil));
    imprimir("Penetración alta con muestra débil: " + miles_entero(e.penetracion_alta_muestra_debil));
    seccion("CONTROL DE PRODUCTO TOP POR CLIENTE");
    imprimir("Clientes comparados: " + miles_entero(e.clientes_comparados));
    imprimir("Mismo producto top: " + miles_entero(e.mismo_producto_top));
    imprimir("Cambió el producto top: " + miles_entero(e.cambio_producto_top));
    imprimir("Porcentaje que cambió: " + pct(e.porcentaje_cambio));
    const Tabla& c = r.candidatos_calidad;
    // The listing below sorts by evidence columns that an empty table does not have.
    if (c.filas() == 0) return;
    seccion("TOP 25 POR FUERZA DEL SOPORTE");
    // Yields row positions and leaves the const table as it is. The order runs across all clients,
    // so one client can fill several of the 25 places.
    const auto orden = c.orden({desc("fuerza_soporte"), desc("penetracion_wilson_95"), desc("consenso_ponderado"),
                                desc("peso_soporte_absoluto")});
    const auto texto = [&](const char* col, std::size_t i) {
        const auto v = c.textos(col);
        return v.valido(i) ? v[i] : std::string();
    };
    const auto real = [&](const char* col, std::size_t i) { return c.reales(col).opcional(i); };
    // With fewer than 25 candidates the list simply ends at the last one.
    for (std::size_t k = 0; k < std::min<std::size_t>(25, orden.size()); ++k) {
        const std::size_t i = orden[k];
        imprimir(izquierda(texto("cliente", i), 30) + " " + izquierda(texto("producto", i), 30) + " " +
                 derecha(porcentaje_de_fraccion(real("fuerza_soporte", i)), 7) + " " +
                 derecha(porcentaje_de_fraccion(real("penetracion_wilson_95", i)), 7) + " " +
                 derecha(porcentaje_de_fraccion(real("consenso_ponderado", i)), 7) + " " +
                 derecha(real("peso_soporte_absoluto", i) ? fijo(*real("peso_soporte_absoluto", i), 2) : "—", 7));
    }
}

}  // namespace core::motores::crecer_crosssell_calidad
