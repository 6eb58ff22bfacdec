// The grow stages on small tables: segment rules, portfolio similarity and
// the three comparable rankings, cross-sell candidates, evidence with the
// Wilson bound, and the confidence classes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/motores/comun/wilson.hpp"
#include "core/config/config_segmentos.hpp"
#include "core/plataforma/errores.hpp"
#include "soporte/entorno.hpp"
#include "core/almacen/almacen_prueba.hpp"

using namespace core::motores;
using core::plataforma::Columna;
using core::plataforma::Tabla;

namespace {

using Ids = std::vector<std::int64_t>;

// Client table of the segments stage: ids with their canonical segment, all usable and eligible.
Tabla clientes_elegibles(const Ids& ids, const std::vector<std::string>& segmentos) {
    Tabla t;
    std::vector<std::string> nombres;
    // The names serve only to fill the column; the id is what identifies a client. The segment
    // list must be as long as the ids, because row i of each column describes the same client.
    for (auto id : ids) nombres.push_back("Cliente " + std::to_string(id));
    t.agregar_columna("cliente_id_orbel", Columna(ids));
    t.agregar_columna("cliente", Columna(nombres));
    t.agregar_columna("segmento_canonico", Columna(segmentos));
    // Both flags are true for each row, so no client drops out for eligibility and a test's result
    // depends on its portfolios and segments alone.
    t.agregar_columna("usar_crecer_segmento", Columna(std::vector<bool>(ids.size(), true)));
    t.agregar_columna("elegible_crecer", Columna(std::vector<bool>(ids.size(), true)));
    return t;
}

// Relations of clients 1.. of one segment with the given portfolios.
crecer_similitud::Relaciones relaciones_de(const std::vector<crecer_similitud::Portafolio>& portafolios) {
    Ids ids;
    crecer_similitud::Portafolios mapa;
    for (std::size_t i = 0; i < portafolios.size(); ++i) {
        ids.push_back(static_cast<std::int64_t>(i + 1));
        // Portfolio i belongs to client i + 1. Tests rely on this to go back from a client id to
        // its portfolio with ps[id - 1].
        mapa[static_cast<std::int64_t>(i + 1)] = portafolios[i];
    }
    // A single segment "S" makes each client comparable with all the others, so n clients give n(n
    // - 1)/2 pairs, including those that share no product.
    const Tabla c = clientes_elegibles(ids, std::vector<std::string>(ids.size(), "S"));
    return crecer_similitud::Relaciones(
        std::make_shared<const crecer_similitud::Pares>(crecer_similitud::calcular_pares_similares(c, mapa)));
}

// Comparables of client 1 in a ranking table, in rank order.
Ids comparables_de_1(const Tabla& top) {
    // No sorting happens here: the rows are read as they come, so a comparison with an expected
    // list also checks the row order the ranking function produced.
    Ids r;
    for (std::size_t i = 0; i < top.filas(); ++i)
        if (top.enteros("cliente_id_orbel")[i] == 1) r.push_back(top.enteros("comparable_id_orbel")[i]);
    return r;
}

// Both ends are included, so rango(100, 119) holds 20 products. The result is ascending without
// repeats, and empty when desde is greater than hasta.
crecer_similitud::Portafolio rango(std::int64_t desde, std::int64_t hasta) {
    crecer_similitud::Portafolio p;
    for (auto x = desde; x <= hasta; ++x) p.push_back(x);
    return p;
}

}  // namespace

// ---------------------------------------------------------------- segments

TEST(CrecerSegmentos, ReglasPorTamanoDelSegmentoYRegistroCanonico) {
    // Has to run before the first call that registers segments. The closing checks count exactly
    // three registered rows, so entries left by another test would break them.
    pruebas::nueva_carpeta_aplicacion("crecer_segmentos");
    Tabla base;
    Ids ids;
    std::vector<std::string> seg;
    // Ids continue from the current size, so the groups take consecutive blocks: 1 to 6, 7 to 11
    // and 12 to 23. The cases below pick the first client of each block.
    const auto poner = [&](const std::string& s, int n) {
        for (int i = 0; i < n; ++i) {
            ids.push_back(static_cast<std::int64_t>(ids.size() + 1));
            seg.push_back(s);
        }
    };
    // The surrounding spaces and lower case are deliberate input: the canonical form expected
    // below is "COCINAS", both trimmed and in capitals.
    poner(" cocinas ", 6);
    poner("Hoteles", 5);
    poner("Bares", 12);
    base.agregar_columna("cliente_id_orbel", Columna(ids));
    base.agregar_columna("segmento", Columna(seg));
    // With a minimum of 5 and a maximum of 10, the three groups land on each side of both limits.
    // A client doesn't count itself: 6 clients leave 5 comparables, just enough; 5 leave 4, too
    // few; 12 leave 11, cut to 10.
    const Tabla t = crecer_segmentos::preparar_clientes_segmentados(base, 1, 5, 10);
    struct Caso {
        std::int64_t id;
        const char* canonico;
        std::int64_t disponibles;
        bool elegible;
        std::int64_t a_usar;
    };
    for (const Caso& k :
         {Caso{1, "COCINAS", 5, true, 5}, Caso{7, "HOTELES", 4, false, 0}, Caso{12, "BARES", 11, true, 10}}) {
        // Ids start at 1 and rows at 0. This lookup also requires the preparation step to keep the
        // input row order.
        const auto i = static_cast<std::size_t>(k.id - 1);
        EXPECT_EQ(t.textos("segmento_canonico")[i], k.canonico) << k.id;
        EXPECT_EQ(t.enteros("comparables_disponibles")[i], k.disponibles) << k.id;
        EXPECT_EQ(t.booleanos("elegible_crecer")[i], k.elegible) << k.id;
        EXPECT_EQ(t.enteros("comparables_a_usar")[i], k.a_usar) << k.id;
    }
    // The rule follows the comparables available: 11 exceeds the maximum and gives the top 10, 5
    // lies within the limits and uses all, 4 is under the minimum. The expected order BARES,
    // COCINAS, HOTELES is at once alphabetical and by falling size, so this data doesn't tell
    // which of the two decides.
    const Tabla r = crecer_segmentos::construir_resumen_segmentos(t, 5, 10);
    ASSERT_EQ(r.filas(), 3u);
    EXPECT_EQ(r.textos("segmento_canonico")[0], "BARES");
    EXPECT_EQ(r.textos("regla_crecer")[0], "TOP 10 SIMILARES");
    EXPECT_EQ(r.textos("regla_crecer")[1], "USAR TODOS");
    EXPECT_EQ(r.textos("regla_crecer")[2], "SIN BASE SUFICIENTE");
    // Registered once, trimmed, as its own canonical segment.
    const auto config = core::config_segmentos::obtener_config_segmentos(1);
    EXPECT_EQ(config.filas(), 3u);
    // The return value 0 means nothing new was added: preparing the clients had already registered
    // COCINAS, so synchronising it again must not create a second row.
    EXPECT_EQ(
        core::config_segmentos::sincronizar_segmentos_empresa(1, {core::plataforma::Valor{std::string("COCINAS")}}), 0);
}

// ---------------------------------------------------------------- similarity and rankings

TEST(CrecerSimilitud, ComparacionDePortafolios) {
    using crecer_similitud::calcular_similitud_portafolio;
    // Affinity is shared products over the union: {2, 3} shared out of {1, 2, 3, 4} gives 2/4 =
    // 0.5.
    auto r = calcular_similitud_portafolio({1, 2, 3}, {2, 3, 4});
    EXPECT_DOUBLE_EQ(r.afinidad, 0.5);
    EXPECT_EQ(r.sku_compartidos, 2);
    EXPECT_EQ(r.sku_union, 4);
    // A portfolio wholly contained in a larger one still scores low, 1/4, because the union grows
    // with the larger side.
    r = calcular_similitud_portafolio({1}, {1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(r.afinidad, 0.25);
    EXPECT_EQ(r.sku_cliente, 1);
    EXPECT_EQ(r.sku_comparable, 4);
    // An empty portfolio gives 0/2 = 0 while the union still counts the other side's two products.
    r = calcular_similitud_portafolio({}, {1, 2});
    EXPECT_DOUBLE_EQ(r.afinidad, 0.0);
    EXPECT_EQ(r.sku_union, 2);
}

TEST(CrecerSimilitud, ParesCompactosIgualesALaComparacionDirecta) {
    // Dense portfolios go through bitsets, sparse ones through sorted merges:
    // both must agree with the plain comparison on every pair.
    std::mt19937_64 azar(7);
    struct Caso {
        unsigned clientes, tamano, universo;
    };
    // The first two cases differ only in the product universe, 120 against 50000, which changes
    // how densely the same portfolio sizes fill it. The third has many clients with at most two
    // products each.
    for (const Caso& k : {Caso{40, 60, 120}, Caso{40, 60, 50000}, Caso{1500, 3, 3000}}) {
        std::vector<crecer_similitud::Portafolio> ps;
        for (unsigned c = 0; c < k.clientes; ++c) {
            std::set<std::int64_t> s;
            // The remainder gives 0 to tamano - 1 draws, so empty portfolios can occur too.
            // Repeated draws collapse in the set, which also leaves the products in ascending
            // order for the vector built from it.
            const auto n = azar() % k.tamano;
            for (unsigned i = 0; i < n; ++i) s.insert(static_cast<std::int64_t>(azar() % k.universo));
            ps.emplace_back(s.begin(), s.end());
        }
        const auto rel = relaciones_de(ps);
        const auto& pares = rel.pares();
        // Pairs without shared products count as well: 40 clients give 40 * 39 / 2 = 780. The
        // later loops depend on this, since they visit each position pair with a < b.
        ASSERT_EQ(pares.filas(), std::size_t{k.clientes} * (k.clientes - 1) / 2);
        ASSERT_EQ(pares.segmentos().size(), 1u);
        const auto& seg = pares.segmentos()[0];
        std::size_t con_compartidos = 0;
        for (std::size_t a = 0; a < seg.n(); ++a)
            for (std::size_t b = a + 1; b < seg.n(); ++b) {
                // Positions inside the segment are translated to client ids before looking up the
                // portfolio, so the check holds whatever order the segment stores its clients in.
                const auto esperado =
                    crecer_similitud::calcular_similitud_portafolio(ps[static_cast<std::size_t>(seg.clientes[a] - 1)],
                                                                    ps[static_cast<std::size_t>(seg.clientes[b] - 1)]);
                ASSERT_EQ(pares.compartidos(seg, a, b), esperado.sku_compartidos) << k.universo << " " << a << "," << b;
                con_compartidos += esperado.sku_compartidos > 0;
            }
        // Guards against an empty success: if hardly any pair shared a product, an implementation
        // that always returned 0 would pass the loop above.
        EXPECT_GT(con_compartidos, 10u) << k.universo;
        // The 1500-client case stops here. It has 1,124,250 pairs, and expanding them into a table
        // to compare row by row would add much work for little extra coverage.
        if (k.clientes > 100) continue;
        const Tabla t = pares.a_tabla();
        ASSERT_EQ(t.filas(), pares.filas());
        for (std::size_t f = 0; f < t.filas(); ++f) {
            const auto esperado = crecer_similitud::calcular_similitud_portafolio(
                ps[static_cast<std::size_t>(t.enteros("cliente_a")[f] - 1)],
                ps[static_cast<std::size_t>(t.enteros("cliente_b")[f] - 1)]);
            ASSERT_EQ(t.enteros("sku_compartidos")[f], esperado.sku_compartidos);
            ASSERT_DOUBLE_EQ(t.reales("afinidad")[f], esperado.afinidad);
        }
        // The pair table holds each pair once; the relation table holds it in both directions, A
        // to B and B to A, hence twice the rows.
        EXPECT_EQ(rel.a_tabla().filas(), 2 * pares.filas());
    }
}

TEST(CrecerSimilitud, TresRankingsDelMismoCliente) {
    // Client 1 {1,2,3,4}; 2 = X {2,3}; 3 = Y {2,3,4,5..11}; 4 shares nothing (20 products); 5 is empty.
    crecer_similitud::Portafolio y{2, 3, 4};
    for (int p = 5; p <= 11; ++p) y.push_back(p);
    const auto rel = relaciones_de({{1, 2, 3, 4}, {2, 3}, y, rango(100, 119), {}});
    // Similarity: X (0.5) before Y (3/11).
    EXPECT_EQ(comparables_de_1(crecer_similitud::seleccionar_top_comparables(rel, 10)), (Ids{2, 3, 4, 5}));
    // Coverage: Y (0.75) before X (0.5); with no shared product the larger portfolio first.
    const auto af = crecer_afinidad::calcular_metricas_direccionales(rel);
    const Tabla ta = crecer_afinidad::seleccionar_top_afinidad(af, 10);
    EXPECT_EQ(comparables_de_1(ta), (Ids{3, 2, 4, 5}));
    EXPECT_EQ(ta.nombre(12), "ranking_afinidad");
    // Quality: cosine X 0.7071 before Y 0.4743; then balance 4/20 before the empty one.
    const auto cal = crecer_calidad::calcular_metricas_calidad(af);
    // The limit of 3 is below the four comparables, so this also checks the cut: client 5, last in
    // order, disappears.
    const Tabla tc = crecer_calidad::seleccionar_top_calidad(cal, 3);
    EXPECT_EQ(comparables_de_1(tc), (Ids{2, 3, 4}));
    EXPECT_EQ(tc.nombre(15), "ranking_calidad");
    EXPECT_NEAR(tc.reales("similitud_coseno")[0], 0.7071067811865475, 1e-12);
    EXPECT_NEAR(tc.reales("cobertura_cliente")[0], 0.5, 1e-12);

    // Full relation tables: coverage and balance, both directions.
    const Tabla todas = cal.a_tabla();
    ASSERT_EQ(todas.columnas(), 15u);
    for (std::size_t i = 0; i < todas.filas(); ++i) {
        // Looks at the reverse direction, client 3 against comparable 1, with sizes 10 and 4 and 3
        // shared. That gives coverages 3/10 and 3/4, 4 - 3 = 1 additional product, and 4/10 for
        // both balance and size ratio, as the comparable is the smaller side.
        if (todas.enteros("cliente_id_orbel")[i] != 3 || todas.enteros("comparable_id_orbel")[i] != 1) continue;
        EXPECT_DOUBLE_EQ(todas.reales("cobertura_cliente")[i], 0.3);
        EXPECT_DOUBLE_EQ(todas.reales("cobertura_comparable")[i], 0.75);
        EXPECT_EQ(todas.enteros("sku_adicionales_comparable")[i], 1);
        EXPECT_DOUBLE_EQ(todas.reales("equilibrio_portafolio")[i], 0.4);
        EXPECT_DOUBLE_EQ(todas.reales("razon_tamano_comparable")[i], 0.4);
    }
    // Client 1's best comparable is 2 by quality and 3 by coverage, so at least one change is
    // certain. The other clients' winners aren't worked out here, hence the lower bound instead of
    // an exact count.
    const auto cmp = crecer_calidad::comparar_metodos(crecer_calidad::seleccionar_top_calidad(cal, 10), ta);
    EXPECT_EQ(cmp.clientes_comparados, 5);
    EXPECT_GE(cmp.cambio_mejor_comparable, 1);
}

TEST(CrecerSimilitud, DistribucionYEstadisticasDelMejorComparable) {
    Tabla top;
    top.agregar_columna("cliente_id_orbel", Columna(Ids{1, 2, 3, 4, 5, 6, 7}));
    // Rank 1 in all seven rows makes each one the best comparable of a different client.
    top.agregar_columna("ranking_comparable", Columna(Ids(7, 1)));
    // The values sit on the band edges: 0.7, 0.55, 0.4 and 0.25 belong to the band they open,
    // while 0.549 and 0.3999 fall in the one below.
    top.agregar_columna("afinidad", Columna(std::vector<double>{0.7, 0.55, 0.549, 0.4, 0.3999, 0.25, 0.2}));
    top.agregar_columna("sku_compartidos", Columna(Ids{3, 1, 1, 2, 2, 1, 1}));
    const auto d = crecer_similitud::construir_distribucion_top1(top, 0.55);
    // Bands come with the highest count first; those with equal counts run from the higher
    // affinity to the lower.
    const crecer_similitud::Distribucion esperada{
        {"40% A 54.9%", 2}, {"25% A 39.9%", 2}, {"70% O MÁS", 1}, {"55% A 69.9%", 1}, {"MENOS DE 25%", 1}};
    EXPECT_EQ(d, esperada);
    // The reference is inclusive, so 0.7 and 0.55 count and 0.549 doesn't. Both figures checked
    // come from the top table, which is why empty pairs and an empty table are enough.
    const auto e = crecer_similitud::calcular_estadisticas_similitud(crecer_similitud::Pares{}, top, Tabla{}, 0.55);
    EXPECT_EQ(e.clientes_con_afinidad_referencia, 2);
    EXPECT_EQ(e.relaciones_un_sku_compartido, 4);
}

// ---------------------------------------------------------------- candidates

TEST(CrecerCrosssell, EjemploDeTresComparables) {
    // Client 1 with comparables 2, 3, 4 of similarity 0.5, 0.3, 0.2 and 5 of 0.0;
    // 2 and 3 bought product 50 in the window, 5 bought 60, 1 bought 40 long ago.
    crecer::BaseCrecer base;
    // Product 40 is in client 1's full portfolio but not in its recent sales. That difference is
    // what lets the test show that an old purchase still excludes a product.
    base.portafolio.agregar_columna("cliente_id_orbel", Columna(Ids{1, 1, 2, 3, 4, 5}));
    base.portafolio.agregar_columna("producto_id_orbel", Columna(Ids{10, 40, 50, 50, 40, 60}));
    base.ventas_recientes.agregar_columna("cliente_id_orbel", Columna(Ids{1, 2, 3, 4, 5}));
    base.ventas_recientes.agregar_columna("producto_id_orbel", Columna(Ids{10, 50, 50, 40, 60}));
    base.productos_activos = {10, 40, 50, 60};
    // The product master knows only product 10, so the candidate 50 has no row to take its code
    // from and must survive with an empty text.
    base.productos.agregar_columna("producto_id_orbel", Columna(Ids{10}));
    base.productos.agregar_columna("sku", Columna(std::vector<std::string>{"S10"}));
    base.productos.agregar_columna("producto", Columna(std::vector<std::string>{"Diez"}));
    Tabla clientes = clientes_elegibles({1, 2, 3, 4, 5}, std::vector<std::string>(5, "S"));
    Tabla top;
    top.agregar_columna("cliente_id_orbel", Columna(Ids{1, 1, 1, 1}));
    top.agregar_columna("comparable_id_orbel", Columna(Ids{2, 3, 4, 5}));
    top.agregar_columna("similitud_coseno", Columna(std::vector<double>{0.5, 0.3, 0.2, 0.0}));

    const auto port = crecer_crosssell::construir_portafolios_crosssell(base);
    // Penetration needs the recent portfolios first. Two of the segment's five clients bought
    // product 50, 2/5 = 0.4, with client 1 itself in the denominator.
    const Tabla pen = crecer_crosssell::calcular_penetracion_segmento(clientes, port.portafolio_reciente);
    const auto r = crecer_crosssell::generar_candidatos_crosssell(top, clientes, base, pen, 0.4);
    // 40 was bought by the client before; 60 only through a comparable of similarity 0.
    ASSERT_EQ(r.candidatos_previos.filas(), 1u);
    const Tabla& c = r.candidatos;
    ASSERT_EQ(c.filas(), 1u);
    EXPECT_EQ(c.enteros("producto_id_orbel")[0], 50);
    EXPECT_EQ(c.textos("sku")[0], "");  // no master row
    // Comparable 5 has similarity 0 and isn't valid, leaving 2, 3 and 4. Two of them bought the
    // product: plain consensus 2/3, weighted (0.5 + 0.3)/(0.5 + 0.3 + 0.2) = 0.8, and mean
    // similarity of the buyers (0.5 + 0.3)/2 = 0.4.
    EXPECT_EQ(c.enteros("comparables_validos")[0], 3);
    EXPECT_EQ(c.enteros("comparables_producto")[0], 2);
    EXPECT_DOUBLE_EQ(c.reales("consenso_comparables")[0], 2.0 / 3.0);
    EXPECT_NEAR(c.reales("consenso_ponderado")[0], 0.8, 1e-12);
    EXPECT_NEAR(c.reales("similitud_media_soporte")[0], 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(c.reales("similitud_maxima_soporte")[0], 0.5);
    EXPECT_DOUBLE_EQ(c.reales("penetracion_segmento")[0], 0.4);  // exactly at the threshold stays
    EXPECT_EQ(c.enteros("ranking_candidato")[0], 1);

    // Just above the penetration of 0.4, the threshold removes the only candidate, but the earlier
    // list keeps it. The empty result has no ranking column, so code reading it must check for
    // rows or for the column first.
    const auto filtrado = crecer_crosssell::generar_candidatos_crosssell(top, clientes, base, pen, 0.41);
    EXPECT_EQ(filtrado.candidatos_previos.filas(), 1u);
    EXPECT_EQ(filtrado.candidatos.filas(), 0u);
    EXPECT_FALSE(filtrado.candidatos.tiene_columna("ranking_candidato"));
    const auto e = crecer_crosssell::calcular_estadisticas(filtrado, 5);
    EXPECT_EQ(e.candidatos_previos, 1);
    EXPECT_EQ(e.candidatos_filtrados, 0);
}

// ---------------------------------------------------------------- evidence

TEST(CrecerEvidencia, ValoresDeWilson) {
    struct Caso {
        std::int64_t k, n;
        double cota;
    };
    // The odd inputs are limited instead of rejected: 12 of 10 counts as 10 of 10, while a
    // negative count and a total of 0 both give 0. The tolerance of 5e-5 matches expected values
    // written with four decimals.
    for (const Caso& c :
         {Caso{0, 10, 0.0}, Caso{5, 10, 0.2366}, Caso{10, 10, 0.7225}, Caso{12, 10, 0.7225}, Caso{1, 1, 0.2065},
          Caso{1, 2, 0.0945}, Caso{3, 100, 0.0103}, Caso{50, 100, 0.4038}, Caso{3, 0, 0.0}, Caso{-2, 10, 0.0}})
        EXPECT_NEAR(wilson::limite_inferior_wilson(c.k, c.n), c.cota, 5e-5) << c.k << " de " << c.n;
    // At half the total the interval is symmetric around 0.5, so the upper end is 1 minus the
    // lower one.
    const auto i = wilson::intervalo_wilson(5, 10);
    EXPECT_NEAR(i.superior, 1.0 - 0.2366, 5e-5);
}

TEST(CrecerEvidencia, FilaTrabajadaYPercentilesConEmpates) {
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(Ids{1, 1, 2, 2}));
    t.agregar_columna("producto_id_orbel", Columna(Ids{7, 8, 7, 9}));
    t.agregar_columna("comparables_producto", Columna(Ids{4, 1, 2, 3}));
    t.agregar_columna("consenso_comparables", Columna(std::vector<double>{0.5, 0.5, 0.0, 0.75}));
    t.agregar_columna("consenso_ponderado", Columna(std::vector<double>{0.6, 0.2, 0.3, 0.9}));
    t.agregar_columna("similitud_media_soporte", Columna(std::vector<double>{0.8, 0.8, 0.4, 0.4}));
    // The second row has 12 buyers among 10 clients and the third has 0 among 0, so the table
    // passes through the bound's limits as well as ordinary counts.
    t.agregar_columna("compradores_segmento", Columna(Ids{5, 12, 0, 3}));
    t.agregar_columna("clientes_segmento", Columna(Ids{10, 10, 0, 100}));
    t.agregar_columna("penetracion_segmento", Columna(std::vector<double>{0.5, 1.2, 0.0, 0.03}));
    t.agregar_columna("ranking_candidato", Columna(Ids{1, 2, 2, 1}));
    const Tabla q = crecer_crosssell_calidad::calcular_metricas_calidad(t);
    ASSERT_EQ(q.columnas(), t.columnas() + 11);
    // Row order: client 1 (0.4 before the second 0.4 by Wilson), then client 2 (0.3 before 0.0).
    EXPECT_EQ(q.enteros("producto_id_orbel")[0], 8);  // same strength, Wilson 0.7225 beats 0.2366
    EXPECT_EQ(q.enteros("producto_id_orbel")[1], 7);
    // Product 7 of client 1, worked by hand: strength 0.5 · 0.8 = 0.4, absolute weight 4 · 0.8 =
    // 3.2, quality factor 0.6 / 0.5 = 1.2, uncertainty 0.5 - 0.2366 = 0.2634.
    EXPECT_NEAR(q.reales("fuerza_soporte")[1], 0.4, 1e-12);
    EXPECT_NEAR(q.reales("peso_soporte_absoluto")[1], 3.2, 1e-12);
    EXPECT_NEAR(q.reales("factor_calidad_soporte")[1], 1.2, 1e-12);
    EXPECT_NEAR(q.reales("penetracion_wilson_95")[1], 0.2366, 5e-5);
    EXPECT_NEAR(q.reales("incertidumbre_penetracion")[1], 0.2634, 5e-5);
    // The factor divides by the consensus, so a consensus of 0 needs its own result, 0, in place
    // of a division by zero.
    EXPECT_DOUBLE_EQ(q.reales("factor_calidad_soporte")[3], 0.0);  // consensus 0
    EXPECT_EQ(q.enteros("ranking_calidad_candidato")[1], 2);
    // fuerza 0.4, 0.4, 0.0, 0.3 → percentile ranks with ties.
    EXPECT_DOUBLE_EQ(q.reales("pct_fuerza_soporte")[0], 0.875);
    EXPECT_DOUBLE_EQ(q.reales("pct_fuerza_soporte")[2], 0.5);
    EXPECT_DOUBLE_EQ(q.reales("pct_fuerza_soporte")[3], 0.25);
    // similitud 0.8, 0.8, 0.4, 0.4 → 0.875 and 0.375 (ties divided by the count).
    EXPECT_DOUBLE_EQ(q.reales("pct_similitud_soporte")[0], 0.875);
    EXPECT_DOUBLE_EQ(q.reales("pct_similitud_soporte")[3], 0.375);

    // Client 1's first product changes from 7 to 8 while client 2 keeps 9: one of two clients. The
    // percentage is returned as a fraction, 0.5.
    const auto cmp = crecer_crosssell_calidad::comparar_ranking(t, q);
    EXPECT_EQ(cmp.clientes_comparados, 2);
    EXPECT_EQ(cmp.cambio_producto_top, 1);
    EXPECT_DOUBLE_EQ(cmp.porcentaje_cambio, 0.5);
    const Tabla vacia = crecer_crosssell_calidad::calcular_metricas_calidad(Tabla{});
    EXPECT_EQ(vacia.columnas(), 0u);
}

// ---------------------------------------------------------------- confidence

TEST(CrecerConfianza, LimitesDeSoporte) {
    struct Caso {
        std::int64_t m, bajo, alto;
    };
    // The expected limits fit 20% and 60% of the maximum, the first rounded down but at least 1,
    // the second rounded up: 6 gives 1.2 and 3.6, hence 1 and 4.
    for (const Caso& c : {Caso{1, 1, 1}, Caso{3, 1, 2}, Caso{5, 1, 3}, Caso{6, 1, 4}, Caso{10, 2, 6}, Caso{15, 3, 9},
                          Caso{20, 4, 12}}) {
        crecer::ConfigCrecer config;
        config.max_comparables = c.m;
        // An empty table offers no consensus values to compare with, and the consensus penalty
        // must then stay off.
        const auto p = crecer_confianza::calcular_parametros_confianza(Tabla{}, config);
        EXPECT_EQ(p.soporte_bajo_max, c.bajo) << c.m;
        EXPECT_EQ(p.soporte_alto_min, c.alto) << c.m;
        EXPECT_FALSE(p.penalizar_consenso);
    }
    crecer_confianza::ParametrosConfianza p;
    p.soporte_bajo_max = 2;
    p.soporte_alto_min = 6;
    // Both limits are inclusive: 2 is still low and 6 already high, which leaves 3 to 5 as medium.
    EXPECT_EQ(crecer_confianza::clasificar_soporte(2, p), "BAJO");
    EXPECT_EQ(crecer_confianza::clasificar_soporte(3, p), "MEDIO");
    EXPECT_EQ(crecer_confianza::clasificar_soporte(5, p), "MEDIO");
    EXPECT_EQ(crecer_confianza::clasificar_soporte(6, p), "ALTO");
    for (std::int64_t m : {0, -3}) {
        crecer::ConfigCrecer config;
        config.max_comparables = m;
        try {
            // The table is empty on purpose: an invalid maximum must raise the error even when
            // there are no candidates to classify.
            crecer_confianza::agregar_confianza_crecer(Tabla{}, config);
            FAIL() << m;
        } catch (const core::plataforma::ErrorValor& e) {
            EXPECT_STREQ(e.what(), "max_comparables debe ser mayor que cero.");
        }
    }
}

TEST(CrecerConfianza, ClasesMotivosYRanking) {
    // consenso 0.25, 0.5, 0.75, 1.0 and a missing one: P25 0.4375, P50 0.625.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(Ids{2, 1, 1, 1, 3}));
    t.agregar_columna("comparables_producto", Columna(Ids{7, 6, 4, 6, 2}));
    // The missing consensus is left out of the percentiles. With the four remaining values, P25
    // lies at position 0.75, so 0.25 + 0.75 · 0.25 = 0.4375.
    t.agregar_columna("consenso_ponderado",
                      Columna(std::vector<std::optional<double>>{0.25, 0.5, std::nullopt, 0.75, 1.0}));
    t.agregar_columna("similitud_media_soporte", Columna(std::vector<double>{0.9, 0.2, 0.1, 0.9, 1.0}));
    // Client 1's strongest row, 0.9, is the one that ends as BAJA and is expected last, so the
    // class must weigh more than strength in the ranking.
    t.agregar_columna("fuerza_soporte", Columna(std::vector<double>{0.5, 0.3, 0.9, 0.5, 0.9}));
    // The test depends on the default configuration: supports 6 and 7 must count as high, 4 as
    // medium and 2 as low. Changing the default maximum could move these classes.
    crecer::ConfigCrecer config;
    const auto r = crecer_confianza::agregar_confianza_crecer(t, config);
    EXPECT_DOUBLE_EQ(r.parametros.consenso_p25, 0.4375);
    EXPECT_DOUBLE_EQ(r.parametros.consenso_p50, 0.625);
    const Tabla& c = r.candidatos;
    ASSERT_EQ(c.columnas(), t.columnas() + 7);
    // Reads client, class and rank together. The input starts with client 2, so these rows also
    // check that the output is ordered by client and that the rank restarts at 1 for each.
    const auto fila = [&](std::size_t i) {
        return std::make_tuple(c.enteros("cliente_id_orbel")[i], c.textos("confianza_crecer")[i],
                               c.enteros("ranking_confianza_crecer")[i]);
    };
    // Client 1: ALTA (0.75, 0.9), ALTA with weak similarity → MEDIA (0.5, 0.2), MEDIO with both weak → BAJA.
    EXPECT_EQ(fila(0), std::make_tuple(std::int64_t{1}, std::string("ALTA"), std::int64_t{1}));
    EXPECT_EQ(fila(1), std::make_tuple(std::int64_t{1}, std::string("MEDIA"), std::int64_t{2}));
    EXPECT_EQ(c.textos("motivo_confianza")[1],
              "Muchos comparables respaldan el producto, pero existe una señal de calidad débil.");
    EXPECT_EQ(fila(2), std::make_tuple(std::int64_t{1}, std::string("BAJA"), std::int64_t{3}));
    EXPECT_EQ(c.textos("motivo_confianza")[2], "Soporte intermedio, pero consenso y similitud son débiles.");
    // Client 2: consensus 0.25 weak, similarity fine → high support drops to MEDIA.
    EXPECT_EQ(fila(3), std::make_tuple(std::int64_t{2}, std::string("MEDIA"), std::int64_t{1}));
    // Client 3: the strongest values but support 2 → BAJA.
    EXPECT_EQ(fila(4), std::make_tuple(std::int64_t{3}, std::string("BAJA"), std::int64_t{1}));
    EXPECT_EQ(c.textos("motivo_confianza")[4], "Pocos comparables respaldan el producto.");

    // The five rows split into two BAJA, two MEDIA and one ALTA. The BAJA pair comes from
    // different clients, so the count runs over the whole table.
    const Tabla s = crecer_confianza::calcular_estadisticas_confianza(c);
    ASSERT_EQ(s.filas(), 3u);
    EXPECT_EQ(s.textos("confianza_crecer")[0], "BAJA");
    EXPECT_EQ(s.enteros("candidatos")[0], 2);
    EXPECT_EQ(s.textos("confianza_crecer")[2], "ALTA");
}
