// The grow backtests' pure steps on small tables: adoption comparisons, the
// Wilson interval, first appearances and recurrence, evidence bands and
// support groups, confidence classes per cut with monotonicity and segment
// concentration, and the stability strata.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/crecer/crecer_backtest_estabilidad.hpp"
#include "core/motores/crecer/crecer_confianza_backtest.hpp"
#include "core/plataforma/errores.hpp"
#include "soporte/entorno.hpp"

using namespace core::motores;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
namespace an = crecer_backtest_analisis;
namespace cb = crecer_confianza_backtest;
namespace es = crecer_backtest_estabilidad;

namespace {

// Turns a thrown std::exception into its message and a normal return into an empty string, so that
// one comparison covers both the throw and its text.
std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Evaluated candidates: client, product, adopted, and optional extra columns.
struct Filas {
    // Parallel vectors: row i is made of element i of each, so they must be filled to the same
    // length.
    std::vector<std::int64_t> cliente, producto;
    std::vector<bool> adoptado;
    Tabla tabla() const {
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(cliente));
        t.agregar_columna("producto_id_orbel", Columna(producto));
        t.agregar_columna("adoptado", Columna(adoptado));
        // Set to true for each row, so that adoption is the only outcome that varies in these
        // tables.
        t.agregar_columna("cliente_compro_en_horizonte", Columna(std::vector<bool>(cliente.size(), true)));
        return t;
    }
};

// Builds n rows of which the first adoptados are adopted. Clients repeat in cycles of ten, but the
// product grows with each row, so no pair occurs twice and the uniqueness checks pass.
Filas filas(std::size_t n, std::size_t adoptados, std::int64_t primer_producto = 1) {
    Filas f;
    for (std::size_t i = 0; i < n; ++i) {
        f.cliente.push_back(static_cast<std::int64_t>(i % 10));
        f.producto.push_back(primer_producto + static_cast<std::int64_t>(i));
        f.adoptado.push_back(i < adoptados);
    }
    return f;
}

// Classified first appearances: one row per (class, segment, adopted).
Tabla clasificados(const std::vector<std::tuple<std::string, std::optional<std::string>, bool>>& filas_) {
    // The segment stays optional so that a missing one can be told from an empty text. There is no
    // cut column; a test that needs cuts adds its own.
    std::vector<std::string> clase;
    std::vector<std::optional<std::string>> seg;
    std::vector<bool> ad;
    for (const auto& [c, s, a] : filas_) {
        clase.push_back(c);
        seg.push_back(s);
        ad.push_back(a);
    }
    Tabla t;
    t.agregar_columna("confianza_crecer", Columna(clase));
    t.agregar_columna("segmento_canonico", Columna(seg));
    t.agregar_columna("adoptado", Columna(ad));
    return t;
}

}  // namespace

// ---------------------------------------------------------------- comparisons

TEST(CrecerBacktestComparaciones, FiltroDePenetracionYGruposDeSoporte) {
    // 20 adopted out of 200 gives the reference rate of 0.1.
    const Tabla previos = filas(200, 20).tabla();
    // The selected subset: 50 of the pairs, 10 of them adopted.
    const Tabla sel = previos.tomar([] {
        // Rows 0 to 9 are adopted and rows 100 to 139 are not, which gives 10 of 50, a rate of 0.2
        // and so a lift of 0.2 / 0.1 = 2.
        std::vector<std::size_t> v;
        for (std::size_t i = 0; i < 10; ++i) v.push_back(i);
        for (std::size_t i = 100; i < 140; ++i) v.push_back(i);
        return v;
    }());
    const auto c = crecer_backtest::comparar_penetracion(previos, sel);
    EXPECT_DOUBLE_EQ(c.tabla.reales("tasa_adopcion")[0], 0.1);
    EXPECT_DOUBLE_EQ(c.tabla.reales("tasa_adopcion")[1], 0.2);
    EXPECT_DOUBLE_EQ(c.lift_penetracion, 2.0);
    // The third row is what the filter removed, by subtraction: 200 - 50 = 150 candidates and 20 -
    // 10 = 10 adoptions.
    EXPECT_EQ(c.tabla.enteros("candidatos")[2], 150);
    EXPECT_EQ(c.tabla.enteros("adoptados")[2], 10);

    // Empty inputs still give the three rows, and the lift is 0 where the reference rate would be
    // a zero divisor.
    const auto vacia = crecer_backtest::comparar_penetracion(Tabla{}, Tabla{});
    EXPECT_EQ(vacia.tabla.filas(), 3u);
    EXPECT_DOUBLE_EQ(vacia.lift_penetracion, 0.0);
    // The selected set must come from the earlier one, so rows in it with nothing before are
    // refused instead of being compared with zero.
    EXPECT_EQ(error_de([&] { crecer_backtest::comparar_penetracion(Tabla{}, sel); }),
              "Existen candidatos seleccionados sin candidatos previos.");
    // Both key columns are needed to match pairs across the two tables; the message lists the ones
    // that are absent.
    Tabla sin_clave = sel.seleccionar({"cliente_id_orbel", "adoptado"});
    EXPECT_EQ(error_de([&] { crecer_backtest::comparar_penetracion(previos, sin_clave); }),
              "Candidatos seleccionados: faltan claves obligatorias ['producto_id_orbel']");
    EXPECT_EQ(error_de([&] {
                  // Rows 0 and 1 are each taken twice and row 2 once, so two pairs are duplicated.
                  crecer_backtest::validar_unicidad_candidatos(previos.tomar(std::vector<std::size_t>{0, 0, 1, 1, 2}),
                                                               "Candidatos previos");
              }),
              "Candidatos previos contiene 2 pares cliente-producto duplicados.");
    // A pair seen three times counts once; pairs with a missing id are pairs too.
    {
        Tabla t;
        // Read by rows: (1,5) three times, (none,7) twice, then (2,none), (2,9) and (none,8) once
        // each. Three rows are surplus, but only two distinct pairs repeat, and the message counts
        // pairs.
        t.agregar_columna("cliente_id_orbel",
                          Columna(std::vector<std::optional<std::int64_t>>{1, 1, 1, {}, {}, 2, 2, {}}));
        t.agregar_columna("producto_id_orbel",
                          Columna(std::vector<std::optional<std::int64_t>>{5, 5, 5, 7, 7, {}, 9, 8}));
        EXPECT_EQ(error_de([&] { crecer_backtest::validar_unicidad_candidatos(t, "C"); }),
                  "C contiene 2 pares cliente-producto duplicados.");
        // One row for each distinct pair. (none,7) and (none,8) share a missing client but differ
        // in product, so they do not clash.
        EXPECT_NO_THROW(
            crecer_backtest::validar_unicidad_candidatos(t.tomar(std::vector<std::size_t>{0, 3, 5, 6, 7}), "C"));
    }

    // Support groups of the single-cut backtest and of the analysis.
    for (const auto& [v, g5, g3] : std::vector<std::tuple<double, const char*, const char*>>{{0, "1", "1-2"},
                                                                                             {1, "1", "1-2"},
                                                                                             {2, "2", "1-2"},
                                                                                             {3, "3", "3-5"},
                                                                                             {4, "4-5", "3-5"},
                                                                                             {5, "4-5", "3-5"},
                                                                                             {6, "6+", "6+"},
                                                                                             {40, "6+", "6+"}}) {
        // The two groupings are separate and must not be mixed: a support of 2 is "2" in the
        // single-cut report but "1-2" in the analysis, and 5 is "4-5" against "3-5". Zero falls
        // into the lowest group of both.
        EXPECT_EQ(crecer_backtest::clasificar(v), g5) << v;
        EXPECT_EQ(an::clasificar_soporte(v), g3) << v;
    }
    Tabla s = filas(4, 1).tabla();
    // The rows arrive as 3, 2, 3, 2, but the groups come out in support order, and groups without
    // candidates get no row.
    s.agregar_columna("comparables_producto", Columna(std::vector<std::int64_t>{3, 2, 3, 2}));
    const Tabla sop = crecer_backtest::resumen_por_soporte(s);
    ASSERT_EQ(sop.filas(), 2u);
    EXPECT_EQ(sop.textos("soporte")[0], "2");
    EXPECT_EQ(sop.textos("soporte")[1], "3");
    // The two empty results differ: the support summary keeps its four columns, while the evidence
    // comparison has none.
    EXPECT_EQ(crecer_backtest::resumen_por_soporte(Tabla{}).columnas(), 4u);
    EXPECT_EQ(crecer_backtest::comparar_evidencia(Tabla{}).columnas(), 0u);
}

// ---------------------------------------------------------------- Wilson

TEST(CrecerBacktestWilson, IntervalosConocidos) {
    struct Caso {
        std::int64_t exitos, total;
        double inf, sup;
    };
    // A total of zero or less gives the interval 0 to 0. The other values fit the 95% interval,
    // where z squared is about 3.8415: for 0 of 10 the upper bound is 3.8415 / 13.8415 = 0.277533,
    // and for 1 of 1 the lower one is 1 / 4.8415 = 0.206549.
    for (const Caso& k : {Caso{0, 0, 0.0, 0.0}, Caso{3, 0, 0.0, 0.0}, Caso{3, -1, 0.0, 0.0},
                          Caso{5, 20, 0.111862, 0.468701}, Caso{9, 10, 0.595850, 0.982124}, Caso{0, 10, 0.0, 0.277533},
                          Caso{10, 10, 0.722467, 1.0}, Caso{1, 1, 0.206549, 1.0}, Caso{0, 1, 0.0, 0.793451}}) {
        const auto w = es::intervalo_wilson(k.exitos, k.total);
        EXPECT_NEAR(w.inferior, k.inf, 1e-6) << k.exitos << "/" << k.total;
        EXPECT_NEAR(w.superior, k.sup, 1e-6) << k.exitos << "/" << k.total;
        // Checked apart from the expected values because their tolerance would let a bound slip
        // slightly outside 0 to 1.
        EXPECT_GE(w.inferior, 0.0);
        EXPECT_LE(w.superior, 1.0);
    }
    // Successes are clamped to the range from 0 to total, so 12 of 10 counts as 10 of 10 and -3 as
    // 0. Exact equality holds because the same numbers then enter the formula.
    EXPECT_EQ(es::intervalo_wilson(12, 10).inferior, es::intervalo_wilson(10, 10).inferior);
    EXPECT_EQ(es::intervalo_wilson(-3, 10).superior, es::intervalo_wilson(0, 10).superior);
}

// ---------------------------------------------------------------- first appearances, bands

TEST(CrecerBacktestAnalisis, PrimeraAparicionYRecurrencia) {
    // Pair (1,1) at three cuts (adopted only at the first), pairs (2,2) and (3,3) once;
    // pair (4,4) once dated and once with an unreadable cut.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 2, 1, 1, 3, 4, 4}));
    t.agregar_columna("producto_id_orbel", Columna(std::vector<std::int64_t>{1, 2, 1, 1, 3, 4, 4}));
    // The cuts are given as text and out of order, so the step has to parse and sort them itself;
    // the first row of pair (1,1) is not its earliest.
    t.agregar_columna("fecha_corte_backtest",
                      Columna(std::vector<std::string>{"2023-06-30", "2023-03-31", "2023-03-31", "2023-09-30",
                                                       "2023-06-30", "basura", "2023-09-30"}));
    t.agregar_columna("adoptado", Columna(std::vector<bool>{false, false, true, false, true, true, false}));
    // Equal rankings throughout, so that only the cut date and the ids can decide the order.
    t.agregar_columna("ranking_candidato", Columna(std::vector<std::int64_t>{1, 1, 1, 1, 1, 1, 1}));
    t.agregar_columna("cliente_compro_en_horizonte", Columna(std::vector<bool>(7, true)));
    const Tabla p = an::construir_primera_aparicion(t);
    ASSERT_EQ(p.filas(), 4u);
    EXPECT_EQ(p.nombres().back(), "apariciones_par");
    EXPECT_EQ(p.enteros("cliente_id_orbel")[0], 1);  // 2023-03-31, then client 2
    // The outcome comes from the row of the earliest cut, 2023-03-31. The pair's first row in the
    // table, from June, is not adopted.
    EXPECT_TRUE(p.booleanos("adoptado")[0]);
    EXPECT_EQ(p.enteros("apariciones_par")[0], 3);
    EXPECT_EQ(p.enteros("cliente_id_orbel")[3], 4);
    // A dated row is preferred over one with an unreadable cut, even though the unreadable one
    // comes first in the input. Both still count in apariciones_par.
    EXPECT_EQ(p.fechas("fecha_corte_backtest")[3], Fecha(2023, 9, 30));
    EXPECT_EQ(p.enteros("apariciones_par")[3], 2);
    EXPECT_EQ(t.tipo("fecha_corte_backtest"), core::plataforma::TipoColumna::texto);  // input untouched

    // Leaving out client 4 gives appearance counts of 3, 1 and 1. Sorted as 1, 1, 3, the 75th
    // percentile sits at position 0.75 x 2 = 1.5, halfway between 1 and 3, hence 2.
    const auto r = an::analizar_recurrencia(t.filtrar(t.enteros("cliente_id_orbel").menor(4)));
    EXPECT_EQ(r.pares_unicos, 3);
    EXPECT_EQ(r.observaciones, 5);
    EXPECT_DOUBLE_EQ(r.apariciones_promedio, 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(r.apariciones_mediana, 1.0);
    EXPECT_DOUBLE_EQ(r.apariciones_p75, 2.0);
    EXPECT_EQ(r.apariciones_max, 3);
    EXPECT_EQ(r.pares_una_aparicion, 2);
    EXPECT_EQ(r.pares_recurrentes, 1);

    // A cut whose every candidate had appeared before has zero first appearances.
    Tabla todos = t.filtrar(t.enteros("cliente_id_orbel").menor(4));
    // The per-cut analysis is given real dates here, so that the pooled rows and the first
    // appearances carry the same cut type.
    todos.convertir("fecha_corte_backtest", core::plataforma::TipoColumna::fecha);
    const Tabla e = an::analizar_estabilidad_por_corte(todos, an::construir_primera_aparicion(todos));
    ASSERT_EQ(e.filas(), 3u);
    // The third cut, 2023-09-30, holds only pair (1,1), first seen in March. It keeps its row with
    // one observation, and its rate over zero first appearances is 0 instead of a division by
    // zero.
    EXPECT_EQ(e.enteros("obs_operativas")[2], 1);
    EXPECT_EQ(e.enteros("primeras_apariciones")[2], 0);
    EXPECT_DOUBLE_EQ(e.reales("tasa_primera")[2], 0.0);

    const auto vista = an::resumir_vista(
        t.seleccionar({"cliente_id_orbel", "producto_id_orbel", "adoptado", "cliente_compro_en_horizonte"}), "X");
    EXPECT_EQ(vista.candidatos, 7);
    // The ranking column was left out of the selection, so no row can be a top-1 candidate; the
    // summary reports zero and does not throw.
    EXPECT_EQ(vista.top1_candidatos, 0);
}

TEST(CrecerBacktestAnalisis, CuartilesBandasYCruceDeSoporte) {
    Tabla t;
    t.agregar_columna("similitud_media_soporte",
                      Columna(std::vector<std::optional<double>>{1.0, 2.0, 3.0, 4.0, std::nullopt}));
    t.agregar_columna("comparables_producto", Columna(std::vector<std::int64_t>{1, 2, 3, 6, 6}));
    t.agregar_columna("adoptado", Columna(std::vector<bool>{false, false, true, true, true}));
    // Missing values are ignored and quartiles interpolate between neighbours: over 1, 2, 3, 4 the
    // first lies at position 0.25 x 3 = 0.75, which gives 1.75.
    const auto c = an::calcular_cortes_cuartiles(t, "similitud_media_soporte");
    EXPECT_DOUBLE_EQ(c.p25, 1.75);
    EXPECT_DOUBLE_EQ(c.p50, 2.5);
    EXPECT_DOUBLE_EQ(c.p75, 3.25);
    // The upper edge belongs to the lower band: exactly 3.25 is still Q3 and 3.26 is Q4. NaN is
    // treated like a missing value, since it would fail each comparison with the limits.
    for (const auto& [v, banda] : std::vector<std::pair<std::optional<double>, const char*>>{{1.75, "Q1 BAJO"},
                                                                                             {2.5, "Q2"},
                                                                                             {3.25, "Q3"},
                                                                                             {3.26, "Q4 ALTO"},
                                                                                             {std::nullopt, "SIN DATO"},
                                                                                             {NAN, "SIN DATO"}})
        EXPECT_EQ(an::asignar_banda(v, c), banda);

    const auto b = an::analizar_bandas(t, "similitud_media_soporte", "SIMILITUD");
    ASSERT_EQ(b.tabla.filas(), 5u);
    EXPECT_EQ(b.tabla.textos("banda")[4], "SIN DATO");
    EXPECT_DOUBLE_EQ(b.tabla.reales("lift_vs_total")[3], 1.0 / 0.6);  // Q4 adopted against 3/5 overall
    // The band without data has no values to take a median from and reports 0, which must not be
    // read as a measured value.
    EXPECT_DOUBLE_EQ(b.tabla.reales("mediana")[4], 0.0);

    // A metric with no value at all: one SIN DATO band at the overall rate.
    Tabla sin = t.copia();
    // Replaces the metric with a column of five missing values, keeping the adoptions as they
    // were.
    sin.agregar_columna("similitud_media_soporte", Columna(core::plataforma::TipoColumna::real, 5));
    const auto bs = an::analizar_bandas(sin, "similitud_media_soporte", "S");
    ASSERT_EQ(bs.tabla.filas(), 1u);
    // The only band is the whole table, so its rate is the overall rate and the lift is 1.
    EXPECT_DOUBLE_EQ(bs.tabla.reales("lift_vs_total")[0], 1.0);
    EXPECT_DOUBLE_EQ(bs.cortes.p75, 0.0);

    // Missing similarity weighs in the total rate but has no cell.
    const auto x = an::analizar_soporte_similitud(t);
    // Only combinations that occur get a row: four rows have a similarity, and each falls into its
    // own cell.
    ASSERT_EQ(x.tabla.filas(), 4u);
    EXPECT_EQ(x.tabla.textos("soporte")[0], "1-2");
    EXPECT_EQ(x.tabla.textos("soporte")[3], "6+");
    EXPECT_EQ(x.tabla.textos("similitud")[3], "Q4 ALTO");
    // The Q4 cell adopted 1 of 1 against 3 of 5 overall. If the row without similarity were
    // dropped from the total, the base would be 2 of 4 and the lift 2.
    EXPECT_DOUBLE_EQ(x.tabla.reales("lift_vs_total")[3], 1.0 / 0.6);

    // The named column does not exist in an empty table, and that must not raise an error.
    const auto vacia = an::analizar_bandas(Tabla{}, "x", "X");
    EXPECT_EQ(vacia.tabla.filas(), 0u);
    EXPECT_EQ(an::analizar_soporte_similitud(Tabla{}).tabla.filas(), 0u);
}

// ---------------------------------------------------------------- confidence

TEST(CrecerBacktestConfianza, MonotoniaEstrictaYRelacionesParciales) {
    struct Caso {
        std::optional<double> baja, media, alta;
        bool bm, ma, estricta, tres;
    };
    // Equal rates do not count as increasing: 0.1 against 0.1 fails the first relation while 0.1
    // against 0.2 passes the second. With a class absent, each relation that touches it is false,
    // so strict monotonicity needs the three classes.
    for (const Caso& k : {Caso{0.1, 0.1, 0.2, false, true, false, true}, Caso{0.1, 0.2, 0.3, true, true, true, true},
                          Caso{0.1, std::nullopt, 0.3, false, false, false, false},
                          Caso{0.3, 0.2, std::nullopt, false, false, false, false}}) {
        // An absent class is modelled by leaving out its row, which is how a summary looks when no
        // candidate fell into that class.
        std::vector<std::string> c;
        std::vector<double> t;
        if (k.baja) c.push_back("BAJA"), t.push_back(*k.baja);
        if (k.media) c.push_back("MEDIA"), t.push_back(*k.media);
        if (k.alta) c.push_back("ALTA"), t.push_back(*k.alta);
        Tabla r;
        r.agregar_columna("confianza_crecer", Columna(c));
        r.agregar_columna("tasa_adopcion", Columna(t));
        const auto m = cb::evaluar_monotonicidad(r);
        EXPECT_EQ(m.baja_menor_media, k.bm);
        EXPECT_EQ(m.media_menor_alta, k.ma);
        EXPECT_EQ(m.monotonia_estricta, k.estricta);
        EXPECT_EQ(m.tiene_tres_niveles, k.tres);
        EXPECT_EQ(m.tasa_media, k.media);
    }

    // Class summary with Wilson bounds around the rate; a zero reference gives lift 0.
    const Tabla d =
        clasificados({{"ALTA", "A", true}, {"ALTA", "A", false}, {"BAJA", "A", false}, {"OTRA", "A", true}});
    const Tabla s = cb::resumir_confianza(d);
    // OTRA is not one of the known classes and gets no row. It still weighs in the default
    // reference: 2 adopted of 4 gives 0.5, and without it the rate would be 1 of 3.
    ASSERT_EQ(s.filas(), 2u);
    // Rows follow the class order from BAJA up to ALTA, not the order of the input.
    EXPECT_EQ(s.textos("confianza_crecer")[0], "BAJA");
    EXPECT_DOUBLE_EQ(s.reales("lift")[1], 0.5 / 0.5);  // the default reference counts the OTRA row too
    EXPECT_LE(s.reales("wilson_inferior")[1], 0.5);
    EXPECT_GE(s.reales("wilson_superior")[1], 0.5);
    const Tabla cero = cb::resumir_confianza(clasificados({{"ALTA", "A", false}}), 0.0);
    EXPECT_DOUBLE_EQ(cero.reales("lift")[0], 0.0);
    EXPECT_EQ(cb::resumir_confianza(Tabla{}).columnas(), 7u);

    // Per cut: ALTA equal to the base rate does not beat it.
    Tabla pc = clasificados({{"ALTA", "A", true}, {"BAJA", "A", true}, {"ALTA", "A", true}, {"MEDIA", "A", false}});
    pc.agregar_columna("fecha_corte_backtest", Columna(std::vector<Fecha>{Fecha(2023, 3, 31), Fecha(2023, 3, 31),
                                                                          Fecha(2023, 6, 30), Fecha(2023, 6, 30)}));
    const auto porc = cb::analizar_por_corte(pc);
    ASSERT_EQ(porc.monotonicidad.filas(), 2u);
    // In March both classes adopted 1 of 1, so the base is 1.0 and ALTA only equals it. In June
    // ALTA has 1 of 1 against a base of 1 of 2.
    EXPECT_FALSE(porc.monotonicidad.booleanos("alta_supera_base")[0]);
    EXPECT_TRUE(porc.monotonicidad.booleanos("alta_supera_base")[1]);
    // No BAJA candidate exists in June, so its rate is null; a zero would look like a class that
    // was tried and never adopted.
    EXPECT_FALSE(porc.monotonicidad.reales("tasa_baja").valido(1));
    EXPECT_EQ(porc.detalle.filas(), 4u);
    const auto v = cb::construir_validacion_final(cb::resumir_confianza(pc), porc.monotonicidad,
                                                  cb::analizar_concentracion_segmento(pc));
    EXPECT_EQ(v.cortes_totales, 2);
    EXPECT_EQ(v.cortes_alta_supera_base, 1);
    // Only June has both MEDIA and ALTA, with rates 0 and 1. March has no MEDIA, so the relation
    // cannot hold there.
    EXPECT_EQ(v.cortes_media_menor_alta, 1);
    EXPECT_EQ(v.cortes_monotonia_estricta, 0);
    // Both ALTA adoptions come from segment A, 2 of 2. The value is optional, so it is
    // dereferenced only where ALTA has adoptions.
    EXPECT_DOUBLE_EQ(*v.concentracion_segmento_alta, 1.0);

    // With no data the concentration has no value at all, which keeps it apart from a measured
    // concentration of 0.
    const auto vacio = cb::construir_validacion_final(cb::resumir_confianza(Tabla{}), Tabla{},
                                                      cb::analizar_concentracion_segmento(Tabla{}));
    EXPECT_FALSE(vacio.monotonia_global);
    EXPECT_FALSE(vacio.concentracion_segmento_alta.has_value());
    EXPECT_EQ(vacio.segmentos_presentes_alta, 0);
}

TEST(CrecerBacktestConfianza, ConcentracionYDetallePorSegmento) {
    // ALTA: B and A tie on adoptions and rows, A sorts first; a missing segment counts
    // as the empty text. MEDIA: no adoption. BAJA: C has more rows than A.
    const Tabla d = clasificados({{"ALTA", "B", true},
                                  {"ALTA", "A", true},
                                  {"ALTA", std::nullopt, false},
                                  {"ALTA", "", false},
                                  {"MEDIA", "A", false},
                                  {"BAJA", "A", true},
                                  {"BAJA", "C", true},
                                  {"BAJA", "C", false}});
    const Tabla c = cb::analizar_concentracion_segmento(d);
    ASSERT_EQ(c.filas(), 3u);
    EXPECT_EQ(c.columnas(), 10u);
    // A and C bring one adoption each in BAJA, so the tie goes to the segment with more rows, and
    // C has two.
    EXPECT_EQ(c.textos("segmento_principal")[0], "C");
    EXPECT_DOUBLE_EQ(c.reales("concentracion_segmento")[0], 0.5);
    // Without an adoption no segment can be the main one, so the name is empty even though A has a
    // row in MEDIA.
    EXPECT_EQ(c.textos("segmento_principal")[1], "");
    EXPECT_EQ(c.enteros("adopciones_segmento_principal")[1], 0);
    EXPECT_EQ(c.textos("segmento_principal")[2], "A");
    EXPECT_EQ(c.enteros("segmentos_presentes")[2], 3);  // A, B and the empty text

    const Tabla det = cb::detalle_confianza_segmento(d);
    // This table runs from ALTA down to BAJA, the opposite of the concentration table above, so
    // rows of the two must not be matched by index.
    EXPECT_EQ(det.textos("confianza_crecer")[0], "ALTA");
    EXPECT_EQ(det.textos("confianza_crecer")[3], "ALTA");
    // Here a missing segment keeps a row of its own beside the empty text, so ALTA has four rows
    // where the concentration counts three segments.
    EXPECT_FALSE(det.textos("segmento").valido(3));  // missing segment last among equals
    EXPECT_EQ(det.textos("confianza_crecer")[4], "MEDIA");
    EXPECT_EQ(det.textos("segmento")[5], "C");  // BAJA: C (1 of 2) before A (1 of 1)
    EXPECT_EQ(cb::detalle_confianza_segmento(Tabla{}).columnas(), 0u);
}

TEST(CrecerBacktestConfianza, ClasesDeCadaCorteConSusPropiosPercentiles) {
    pruebas::nueva_carpeta_aplicacion("crecer_backtest_clases");
    crecer::ConfigCrecer config;
    config.max_comparables = 10;
    // Builds one cut in which only the consensus varies, and the support strength with it; support
    // and similarity are constant. The first client id is a parameter so that pairs of different
    // cuts do not collide.
    const auto corte = [](std::vector<double> consenso, Fecha f, std::int64_t primer_cliente) {
        Tabla t;
        std::vector<std::int64_t> cli, prod, comp;
        for (std::size_t i = 0; i < consenso.size(); ++i) {
            cli.push_back(primer_cliente + static_cast<std::int64_t>(i));
            prod.push_back(1);
            comp.push_back(8);
        }
        t.agregar_columna("cliente_id_orbel", Columna(cli));
        t.agregar_columna("producto_id_orbel", Columna(prod));
        t.agregar_columna("comparables_producto", Columna(comp));
        t.agregar_columna("consenso_ponderado", Columna(consenso));
        t.agregar_columna("similitud_media_soporte", Columna(std::vector<double>(consenso.size(), 0.5)));
        t.agregar_columna("fuerza_soporte", Columna(consenso));
        t.agregar_columna("fecha_corte_backtest", Columna(std::vector<Fecha>(consenso.size(), f)));
        t.agregar_columna("adoptado", Columna(std::vector<bool>(consenso.size(), false)));
        return t;
    };
    std::vector<Tabla> partes;
    partes.push_back(corte({0.1, 0.2, 0.3, 0.4}, Fecha(2023, 3, 31), 1));
    partes.push_back(corte({0.8, 0.9}, Fecha(2023, 6, 30), 10));
    // Works on a copy because partes is moved whole into the combined run below, and the first cut
    // is needed in both.
    const Tabla uno = core::plataforma::concatenar([&] {
        std::vector<Tabla> v;
        v.push_back(partes[0].copia());
        return v;
    }());
    const auto solo = cb::aplicar_confianza_por_corte(uno, config);
    const auto ambos = cb::aplicar_confianza_por_corte(core::plataforma::concatenar(std::move(partes)), config);
    ASSERT_EQ(ambos.parametros_por_corte.filas(), 2u);
    // A later cut changes neither the earlier cut's percentiles nor its classes.
    EXPECT_DOUBLE_EQ(ambos.parametros_por_corte.reales("consenso_p25")[0],
                     solo.parametros_por_corte.reales("consenso_p25")[0]);
    // Within the second cut alone, 0.8 + 0.25 x (0.9 - 0.8) = 0.825. Percentiles over the six
    // pooled values would give 0.225, so this figure shows that the cuts are kept apart.
    EXPECT_DOUBLE_EQ(ambos.parametros_por_corte.reales("consenso_p25")[1], 0.825);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ambos.candidatos.textos("confianza_crecer")[i], solo.candidatos.textos("confianza_crecer")[i]);

    Tabla ilegible = uno.copia();
    // Rows whose cut cannot be read belong to no cut, so nothing is classified and the result has
    // no columns.
    ilegible.agregar_columna("fecha_corte_backtest", Columna(std::vector<std::string>(4, "basura")));
    EXPECT_EQ(cb::aplicar_confianza_por_corte(ilegible, config).candidatos.columnas(), 0u);
    // Input without rows behaves differently from unreadable cuts: the candidates keep the columns
    // they came with, while the parameter table has none.
    const auto vacio = cb::aplicar_confianza_por_corte(uno.filtrar(core::plataforma::Mascara(4, false)), config);
    EXPECT_EQ(vacio.candidatos.columnas(), uno.columnas());
    EXPECT_EQ(vacio.parametros_por_corte.columnas(), 0u);
}

// ---------------------------------------------------------------- stability

TEST(CrecerBacktestEstabilidad, MuestraDetalleYConcentracionEntreCortes) {
    Tabla m;
    m.agregar_columna("adoptado",
                      Columna(std::vector<bool>{true,  true,  true,  true,  true,  false, false, false, false, false,
                                                false, false, false, false, false, false, false, false, false, false}));
    // 5 adopted of 20 is 0.25, and against the reference of 0.1 the lift is 2.5. The lower bound
    // is the Wilson value for 5 of 20.
    const auto r = es::resumir_muestra(m, 0.1);
    EXPECT_DOUBLE_EQ(r.tasa_adopcion, 0.25);
    EXPECT_DOUBLE_EQ(r.lift, 2.5);
    EXPECT_NEAR(r.wilson_inferior, 0.111862, 1e-6);
    // Leaving out the reference and passing zero both give a lift of 0, so a 0 here can also mean
    // that there was nothing to compare with.
    EXPECT_DOUBLE_EQ(es::resumir_muestra(m).lift, 0.0);
    EXPECT_DOUBLE_EQ(es::resumir_muestra(m, 0.0).lift, 0.0);

    // One stratum with adoptions 3, 5, 5 at three cuts; another without adoptions.
    Tabla d;
    std::vector<Fecha> f;
    std::vector<std::string> g, seg;
    std::vector<bool> ad;
    // Appends n rows for one cut, group and segment, the first adoptados of them adopted. It fills
    // the four vectors together, which keeps them the same length.
    const auto poner = [&](Fecha fecha, const char* grupo, int n, int adoptados, const char* s) {
        for (int i = 0; i < n; ++i) {
            f.push_back(fecha);
            g.push_back(grupo);
            ad.push_back(i < adoptados);
            seg.push_back(s);
        }
    };
    poner(Fecha(2023, 3, 31), "6+", 10, 3, "A");
    poner(Fecha(2023, 6, 30), "6+", 10, 5, "A");
    poner(Fecha(2023, 9, 30), "6+", 10, 5, "B");
    poner(Fecha(2023, 9, 30), "1-2", 4, 0, "B");
    d.agregar_columna("fecha_corte_backtest", Columna(f));
    d.agregar_columna("grupo_soporte", Columna(g));
    d.agregar_columna("adoptado", Columna(ad));
    d.agregar_columna("segmento_estabilidad", Columna(seg));
    const Tabla det = es::construir_detalle_por_corte(d, {"grupo_soporte"});
    // One row per cut and stratum that occurs: "6+" at three cuts and "1-2" only at the last.
    ASSERT_EQ(det.filas(), 4u);
    EXPECT_EQ(det.textos("grupo_soporte")[2], "1-2");  // within a cut, ascending
    // The base of a cut covers its strata together: in September 5 adoptions over 10 + 4 rows, not
    // over the 10 of "6+" alone.
    EXPECT_DOUBLE_EQ(det.reales("tasa_base_corte")[3], 5.0 / 14.0);
    const Tabla est = es::resumir_estabilidad_temporal(det, {"grupo_soporte"});
    ASSERT_EQ(est.filas(), 2u);
    EXPECT_EQ(est.enteros("cortes_presentes")[0], 1);
    // Without adoptions no cut contributed most, so the date is null while the rates are plain
    // zeros.
    EXPECT_FALSE(est.fechas("corte_mayor_aporte").valido(0));
    EXPECT_DOUBLE_EQ(est.reales("tasa_max")[0], 0.0);
    EXPECT_EQ(est.enteros("max_adopciones_un_corte")[1], 5);
    // The largest single cut brought 5 of the 3 + 5 + 5 = 13 adoptions.
    EXPECT_DOUBLE_EQ(est.reales("concentracion_adopciones_corte")[1], 5.0 / 13.0);
    // June and September tie at five adoptions, and the earlier cut is reported.
    EXPECT_EQ(est.fechas("corte_mayor_aporte")[1], Fecha(2023, 6, 30));
    // In March and June "6+" is the whole cut, so its rate equals the base and does not beat it.
    // In September 5 of 10 is above 5 of 14.
    EXPECT_EQ(est.enteros("cortes_superan_base")[1], 1);  // only the third cut beats its base

    // Segment concentration: A brings 8 of the 13 adoptions of "6+".
    const Tabla conc = es::analizar_concentracion_segmento(d, {"grupo_soporte"});
    // The stratum "1-2" has no adoptions, so it names no main segment even though its rows belong
    // to B.
    EXPECT_EQ(conc.textos("segmento_mayor_aporte")[0], "");
    EXPECT_EQ(conc.textos("segmento_mayor_aporte")[1], "A");
    EXPECT_DOUBLE_EQ(conc.reales("concentracion_adopciones_segmento")[1], 8.0 / 13.0);
    EXPECT_EQ(conc.enteros("segmentos_presentes")[1], 2);
    const Tabla segs = es::resumir_por_segmento(d);
    EXPECT_EQ(segs.textos("segmento")[0], "A");
    // Each share is taken over the adoptions of the whole table, 8/13 for A and 5/13 for B, so
    // together they must make 1.
    EXPECT_DOUBLE_EQ(segs.reales("participacion_adopciones")[0] + segs.reales("participacion_adopciones")[1], 1.0);

    // Preparing an empty table gives zero quartiles and a result that the later steps accept, so a
    // run without candidates needs no special path.
    const auto vacio = es::preparar_estratos(Tabla{});
    EXPECT_DOUBLE_EQ(vacio.cortes_consenso.p75, 0.0);
    EXPECT_EQ(es::construir_detalle_por_corte(vacio.datos, {"grupo_soporte"}).columnas(), 0u);
    EXPECT_EQ(es::resumir_por_segmento(vacio.datos).columnas(), 0u);
}
