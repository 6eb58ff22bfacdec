// Grow value: the purchases read, mature buyer values, the segment and
// product benchmark, the candidate monetisation and the operating mode.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/priorizar/priorizar_crecer_valor.hpp"

using namespace core::motores::priorizar_crecer_valor;
using core::motores::ContextoAnalisis;
using core::plataforma::Columna;
using core::plataforma::TipoColumna;
namespace modo = core::motores::modo_operativo;

namespace {

using OT = std::optional<std::string>;
using OD = std::optional<double>;

struct Compra {
    Fecha fecha;
    std::int64_t cliente;
    std::int64_t producto;
    double venta;
    // The default lets ordinary purchases leave out the last field, so just the rows that must be
    // filtered out name a treatment.
    std::string tratamiento = "VENTA";
};

// Builds the sales table with only the five columns listed here. Nothing is filtered or sorted, so
// the functions under test see the rows exactly as written.
Tabla ventas(const std::vector<Compra>& compras) {
    std::vector<Fecha> f;
    std::vector<std::int64_t> c, p;
    std::vector<double> v;
    std::vector<std::string> t;
    for (const auto& x : compras) {
        f.push_back(x.fecha);
        c.push_back(x.cliente);
        p.push_back(x.producto);
        v.push_back(x.venta);
        t.push_back(x.tratamiento);
    }
    Tabla r;
    r.agregar_columna("fecha", Columna(std::move(f)));
    r.agregar_columna("tratamiento_movimiento", Columna(std::move(t)));
    r.agregar_columna("cliente_id_orbel", Columna(std::move(c)));
    r.agregar_columna("producto_id_orbel", Columna(std::move(p)));
    r.agregar_columna("venta_neta", Columna(std::move(v)));
    return r;
}

// Null segments and repeated clients are passed through as given, because handling them is the
// task of the function under test.
Tabla segmentos(const std::vector<std::pair<std::int64_t, OT>>& s) {
    std::vector<std::int64_t> id;
    std::vector<OT> seg;
    for (const auto& [c, x] : s) {
        id.push_back(c);
        seg.push_back(x);
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("segmento_canonico", Columna(seg));
    return t;
}

// A value table of `n` buyers of product 9 in segment S with the given values.
Tabla compradores(const std::vector<double>& valores) {
    // Client ids run from 1 in the order of the values, so each value belongs to a different buyer
    // and the number of values is the number of buyers.
    std::vector<std::int64_t> c, p;
    std::vector<std::string> s;
    for (std::size_t i = 0; i < valores.size(); ++i) {
        c.push_back(static_cast<std::int64_t>(i + 1));
        p.push_back(9);
        s.push_back("S");
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(c));
    t.agregar_columna("segmento_canonico", Columna(s));
    t.agregar_columna("producto_id_orbel", Columna(p));
    t.agregar_columna("valor_adopcion_180d", Columna(valores));
    return t;
}

}  // namespace

TEST(PriorizarCrecerValor, ComprasDelContextoHastaElCorte) {
    const Fecha corte(2024, 6, 30);
    // The context is built from tables directly, so no store is needed. The two other tables can
    // stay empty because this test only reads sales.
    const auto ctx = ContextoAnalisis::desde_tablas(1,
                                                    ventas({{corte, 1, 1, 10.0},
                                                            {corte + 1, 1, 1, 10.0},
                                                            {corte - 5, 1, 1, 10.0, "AJUSTE"},
                                                            {corte - 5, 1, 1, -3.0},
                                                            {corte - 5, 1, 1, 0.0}}),
                                                    Tabla{}, Tabla{});
    const Tabla v = cargar_ventas(*ctx, corte);
    // One of five lines survives. The cut date itself is included, while the day after it, the
    // adjustment, the negative sale and the zero sale are all left out.
    ASSERT_EQ(v.filas(), 1u);
    EXPECT_EQ(v.fechas("fecha")[0], corte);
}

TEST(PriorizarCrecerValor, SegmentosRecortadosYUnoPorCliente) {
    const Tabla s = construir_segmentos_clientes(
        segmentos({{1, " COCINAS "}, {2, "COCINAS"}, {3, "  "}, {4, std::nullopt}, {1, "OTRO"}}));
    // Five rows become two: the blank and the null segment are dropped, and the second row of
    // client 1 is ignored. The first segment found for a client stays, with its outer spaces
    // removed.
    ASSERT_EQ(s.filas(), 2u);
    EXPECT_EQ(s.textos("segmento_canonico")[0], "COCINAS");
    EXPECT_EQ(s.textos("segmento_canonico")[1], "COCINAS");
}

TEST(PriorizarCrecerValor, VentanaYMadurezEnSusLimites) {
    const Fecha corte(2024, 6, 30);
    // The first purchase counts as day one, so a 180 day window ends 179 days later: 2024-01-03 +
    // 179 = 2024-06-30, exactly the cut. A purchase one day later would complete its window on
    // 2024-07-01 and is not mature yet.
    const Fecha maduro(2024, 1, 3);
    const Tabla v = ventas({
        {maduro, 1, 9, 100.0},
        {maduro + 179, 1, 9, 50.0},    // last day of the window
        {maduro + 180, 1, 9, 1000.0},  // outside it
        {maduro - 10, 1, 9, 5.0, "AJUSTE"},
        {Fecha(2024, 1, 4), 2, 9, 70.0},  // one day short of maturity
        {maduro, 3, 9, 80.0},             // client without a segment
    });
    // Client 3 has a blank segment and is already lost here, which keeps it out of the value table
    // although its purchase is mature.
    const Tabla seg = construir_segmentos_clientes(segmentos({{1, "S"}, {2, "S"}, {3, " "}}));
    // The AJUSTE line is not a purchase: filter as the read does.
    const Tabla compras = v.filtrar(v.textos("tratamiento_movimiento").igual(std::string("VENTA")));
    const Tabla r = construir_valor_por_comprador(compras, seg, corte, 180);
    ASSERT_EQ(r.filas(), 1u);
    EXPECT_EQ(r.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(r.fechas("fecha_primera_adopcion")[0], maduro);
    // 100 on the first day plus 50 on the last day of the window. Had the adjustment been left in,
    // it would have moved the first purchase ten days back and shifted the whole window.
    EXPECT_EQ(r.reales("valor_adopcion_180d")[0], 150.0);
    // Nothing mature: no columns at all, and the benchmark keeps its seven.
    const Tabla nada = construir_valor_por_comprador(compras, seg, Fecha(2024, 3, 1), 180);
    // With the cut on 2024-03-01 the earliest purchase is only 58 days old. The result then has no
    // columns, so callers must not ask it for one by name.
    EXPECT_EQ(nada.columnas(), 0u);
    const Tabla b = construir_benchmark_valor(nada, 0.25, 5);
    EXPECT_EQ(b.filas(), 0u);
    EXPECT_EQ(b.columnas(), 7u);
}

TEST(PriorizarCrecerValor, CuartilesYMinimoDeCompradores) {
    const Tabla b = construir_benchmark_valor(compradores({400, 100, 300, 200}), 0.25, 5);
    ASSERT_EQ(b.filas(), 1u);
    // Percentiles interpolate between sorted values. For 100, 200, 300, 400 the 0.25 position is
    // 0.25 x 3 = 0.75, giving 100 + 0.75 x 100 = 175, and the 0.75 position is 2.25, giving 325.
    EXPECT_DOUBLE_EQ(b.reales("valor_p25_180d")[0], 175.0);
    EXPECT_DOUBLE_EQ(b.reales("valor_mediana_180d")[0], 250.0);
    EXPECT_DOUBLE_EQ(b.reales("valor_p75_180d")[0], 325.0);
    EXPECT_EQ(b.enteros("compradores_maduros_valor")[0], 4);
    // Four buyers are below the minimum of five, yet the row and its percentiles are kept and only
    // the flag is off. The next check shows that exactly five is enough.
    EXPECT_FALSE(b.booleanos("valor_monetizable")[0]);
    EXPECT_TRUE(construir_benchmark_valor(compradores({1, 2, 3, 4, 5}), 0.25, 5).booleanos("valor_monetizable")[0]);
    // With a single buyer there is nothing to interpolate, so every percentile equals that one
    // value.
    const Tabla uno = construir_benchmark_valor(compradores({42}), 0.25, 1);
    EXPECT_EQ(uno.reales("valor_p25_180d")[0], 42.0);
    EXPECT_EQ(uno.reales("valor_p75_180d")[0], 42.0);
}

TEST(PriorizarCrecerValor, EtiquetasDesdeLaConfiguracion) {
    EXPECT_EQ(tipo_valor_crecer(0.25, 180), "P25 VALOR PRIMEROS 180D COMPRADORES COMPARABLES MISMO SEGMENTO");
    EXPECT_EQ(tipo_valor_crecer(0.1, 90), "P10 VALOR PRIMEROS 90D COMPRADORES COMPARABLES MISMO SEGMENTO");
    // A fractional percentile keeps its decimals, while whole ones such as 25 are written without
    // any.
    EXPECT_EQ(texto_percentil(0.125), "12.5");
}

namespace {

// Candidates of clients 1 and 2; the benchmark monetises (S, 9) only.
Tabla candidatos() {
    Tabla c;
    c.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 1, 1, 2}));
    c.agregar_columna("producto_id_orbel", Columna(std::vector<std::int64_t>{9, 8, 7, 8}));
    c.agregar_columna("segmento_canonico", Columna(std::vector<std::string>{"S", "S", "S", "S"}));
    c.agregar_columna("confianza_crecer", Columna(std::vector<std::string>{"ALTA", "ALTA", "MEDIA", "PRELIMINAR"}));
    // Client 1's best rank is in its second row, so taking the first row as the main candidate
    // would give product 9 instead of 8.
    c.agregar_columna("ranking_confianza_crecer", Columna(std::vector<std::int64_t>{2, 1, 3, 1}));
    c.agregar_columna("cliente", Columna(std::vector<std::string>{"Uno", "Uno", "Uno", "Dos"}));
    return c;
}

Tabla benchmark() {
    Tabla b;
    b.agregar_columna("segmento_canonico", Columna(std::vector<std::string>{"S", "S"}));
    // The products come in another order than in the candidates, so a match by row position
    // instead of by segment and product would give wrong values.
    b.agregar_columna("producto_id_orbel", Columna(std::vector<std::int64_t>{8, 9}));
    b.agregar_columna("compradores_maduros_valor", Columna(std::vector<std::int64_t>{4, 6}));
    b.agregar_columna("valor_p25_180d", Columna(std::vector<double>{300.0, 120.0}));
    b.agregar_columna("valor_mediana_180d", Columna(std::vector<double>{310.0, 130.0}));
    b.agregar_columna("valor_p75_180d", Columna(std::vector<double>{320.0, 140.0}));
    // The flag is set by hand to agree with a minimum of five buyers: 4 is not enough, 6 is.
    b.agregar_columna("valor_monetizable", Columna(std::vector<bool>{false, true}));
    return b;
}

}  // namespace

TEST(PriorizarCrecerValor, MonetizacionConYSinCompradoresSuficientes) {
    Tabla resumen;
    resumen.agregar_columna("confianza_crecer", Columna(std::vector<std::string>{"MEDIA", "ALTA"}));
    // The adoption rate becomes the observed probability and the lower Wilson bound the
    // conservative one. The figures are arbitrary and serve to tell the two columns apart.
    resumen.agregar_columna("tasa_adopcion", Columna(std::vector<double>{0.2, 0.4}));
    resumen.agregar_columna("wilson_inferior", Columna(std::vector<double>{0.1, 0.5}));
    const Tabla prob = construir_probabilidades(resumen);
    EXPECT_EQ(prob.nombres(), (std::vector<std::string>{"confianza_crecer", "probabilidad_observada_180d",
                                                        "probabilidad_conservadora_180d"}));

    const Tabla m = monetizar_candidatos(candidatos(), benchmark(), prob, "T");
    ASSERT_EQ(m.filas(), 4u);
    // (S, 9): six buyers, monetised, potential = value x conservative probability.
    EXPECT_TRUE(m.booleanos("valor_monetizable")[0]);
    EXPECT_EQ(m.reales("valor_conservador_180d")[0], 120.0);
    // The conservative value of 120 times ALTA's conservative probability of 0.5 gives 60. Using
    // the observed 0.4 would give 48.
    EXPECT_DOUBLE_EQ(m.reales("potencial_esperado_conservador_180d")[0], 60.0);
    // (S, 8): four buyers keep their p25 but get no conservative value.
    EXPECT_EQ(m.reales("valor_p25_180d")[1], 300.0);
    // Too few buyers leaves the value missing and not zero, so it cannot be mistaken for a product
    // that is worth nothing.
    EXPECT_FALSE(m.columna("valor_conservador_180d").valido(1));
    EXPECT_FALSE(m.booleanos("usar_valor_en_impacto")[1]);
    // (S, 7): no benchmark row.
    EXPECT_EQ(m.enteros("compradores_maduros_valor")[2], 0);
    EXPECT_FALSE(m.booleanos("valor_monetizable")[2]);
    EXPECT_FALSE(m.columna("valor_p25_180d").valido(2));
    // A class without probability row.
    EXPECT_FALSE(m.columna("probabilidad_observada_180d").valido(3));
    // The expected potential is informative only. Its flag stays off even for the row that has a
    // value and a probability.
    for (std::size_t i = 0; i < m.filas(); ++i) EXPECT_FALSE(m.booleanos("usar_potencial_esperado_en_impacto")[i]);

    const Tabla cli = construir_resumen_clientes(m);
    ASSERT_EQ(cli.filas(), 2u);
    ASSERT_EQ(cli.columnas(), 15u);
    // The ALTA candidate ranked 1 is main: product 8, not monetisable, while
    // product 9's value stays in the client's context sum.
    EXPECT_EQ(cli.enteros("producto_principal_id")[0], 8);
    EXPECT_FALSE(cli.booleanos("valor_principal_disponible")[0]);
    EXPECT_EQ(cli.enteros("oportunidades_crecer")[0], 3);
    // Of the three candidates of client 1 only product 9 has a conservative value, and the missing
    // ones add nothing to the sum of 120.
    EXPECT_EQ(cli.enteros("oportunidades_monetizadas")[0], 1);
    EXPECT_EQ(cli.reales("suma_valor_conservador_contexto")[0], 120.0);
    EXPECT_EQ(cli.textos("confianza_principal")[1], "PRELIMINAR");

    const Tabla conf = construir_resumen_confianza(m);
    ASSERT_EQ(conf.filas(), 2u);  // PRELIMINAR is left out
    // ALTA comes first although the probabilities were supplied with MEDIA first, so the output
    // has its own order of classes.
    EXPECT_EQ(conf.textos("confianza")[0], "ALTA");
    EXPECT_EQ(conf.enteros("monetizados")[0], 1);
    // One of the two ALTA candidates has a value, hence 1 / 2 = 0.5.
    EXPECT_EQ(conf.reales("cobertura_monetizacion")[0], 0.5);
    EXPECT_EQ(conf.reales("probabilidad_conservadora_180d")[0], 0.5);

    const auto e = calcular_estadisticas(m, cli, Tabla{}, benchmark());
    // The statistics are optional, so the test must stop here when they are absent, before the
    // pointer access below.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->candidatos_monetizados, 1);
    EXPECT_EQ(e->clientes_con_alguna_monetizacion, 1);
    // The main candidate of both clients is product 8, which has too few buyers. Client 1
    // therefore counts as having some value, but not as having it in its main candidate.
    EXPECT_EQ(e->clientes_principal_monetizado, 0);
    EXPECT_EQ(e->benchmarks_monetizables, 1);
}

TEST(PriorizarCrecerValor, SinProbabilidadesYCasosVacios) {
    const Tabla prob = construir_probabilidades(Tabla{});
    EXPECT_EQ(prob.columnas(), 7u);
    const Tabla m = monetizar_candidatos(candidatos(), benchmark(), prob, "T");
    // The conservative value comes from the benchmark alone and survives without probabilities.
    // Only the expected potential, which needs both, is missing.
    EXPECT_EQ(m.reales("valor_conservador_180d")[0], 120.0);
    EXPECT_FALSE(m.columna("potencial_esperado_conservador_180d").valido(0));
    // A sum over nothing but missing potentials gives 0.0, not a missing value.
    EXPECT_EQ(construir_resumen_clientes(m).reales("suma_potencial_esperado_contexto")[0], 0.0);

    // An input without rows or columns is accepted and yields the full typed header. This differs
    // from the case below, where rows exist but a required column does not.
    const Tabla vacia = monetizar_candidatos(Tabla{}, benchmark(), prob, "T");
    EXPECT_EQ(vacia.filas(), 0u);
    EXPECT_EQ(vacia.columnas(), 17u);
    EXPECT_EQ(vacia.tipo("compradores_maduros_valor"), TipoColumna::entero);
    EXPECT_EQ(construir_resumen_clientes(vacia).columnas(), 0u);
    // Without candidates there are no statistics at all, as opposed to a set of zeros.
    EXPECT_FALSE(calcular_estadisticas(vacia, Tabla{}, Tabla{}, Tabla{}));

    // The three key columns are kept so that the first required column found missing is the
    // confidence.
    Tabla sin_conf = candidatos().seleccionar({"cliente_id_orbel", "producto_id_orbel", "segmento_canonico"});
    try {
        monetizar_candidatos(sin_conf, benchmark(), prob, "T");
        FAIL() << "sin excepción";
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "CRECER produjo candidatos con datos sin columna obligatoria: confianza_crecer");
    }
}

TEST(PriorizarCrecerValor, ModoOperativo) {
    // Outer spaces, upper case and the accented form are accepted as yes. Any other text switches
    // the mode off, including the empty one and numbers other than 1.
    for (const auto& [texto, activo] : std::vector<std::pair<std::string, bool>>{{"1", true},
                                                                                 {" yes ", true},
                                                                                 {"sí", true},
                                                                                 {"SI", true},
                                                                                 {"true", true},
                                                                                 {"0", false},
                                                                                 {"no", false},
                                                                                 {"", false},
                                                                                 {"2", false}})
        EXPECT_EQ(modo::texto_activa(texto), activo) << texto;
    // The mode at the start is recorded and not assumed, so the test holds whatever state it is
    // run in.
    const bool antes = modo::activo();
    {
        modo::GuardaModoOperativo guarda;
        EXPECT_TRUE(modo::activo());
        {
            // Guards can be nested, and an inner one may turn the mode off. Each puts back the
            // mode it found, so leaving this block returns to the outer guard's value and not to
            // the initial one.
            modo::GuardaModoOperativo fuera(false);
            EXPECT_FALSE(modo::activo());
        }
        EXPECT_TRUE(modo::activo());
    }
    EXPECT_EQ(modo::activo(), antes);
}
