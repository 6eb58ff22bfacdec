// Impact, urgency and score of the PRIORIZAR engine rows: comparable groups
// and their percentile methods, urgency labels with and without accents, the
// clipped score with its competition and percentile ranks, and the client
// summary's tie rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config/config_priorizar.hpp"
#include "core/motores/priorizar/priorizar_confianza.hpp"
#include "core/motores/priorizar/priorizar_impacto.hpp"
#include "core/motores/priorizar/priorizar_score.hpp"
#include "core/motores/priorizar/priorizar_urgencia.hpp"
#include "core/plataforma/errores.hpp"

using core::config_priorizar::ConfigPriorizar;
using core::plataforma::Columna;
using core::plataforma::Tabla;
using core::plataforma::Valor;

namespace {

using I = std::int64_t;
using T = std::optional<std::string>;
using D = std::optional<double>;
using B = std::optional<bool>;

// Builds the input of the impact step, one row per entry of `motor`. Ids run 1, 2, 3 and so on in
// row order, so no client repeats, and the other vectors must be as long as `motor` to describe
// the same rows.
Tabla base_impacto(const std::vector<std::string>& motor, const std::vector<T>& tipo, const std::vector<D>& ref,
                   const std::vector<B>& disponible) {
    std::vector<I> id(motor.size());
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<I>(i + 1);
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(id)));
    t.agregar_columna("motor", Columna(std::vector<std::string>(motor)));
    t.agregar_columna("referencia_economica", Columna(ref));
    t.agregar_columna("tipo_referencia_economica", Columna(tipo));
    t.agregar_columna("referencia_economica_disponible", Columna(disponible));
    return t;
}

// Copies a column into a plain vector so a whole column can be compared in one expectation. It
// does not look at validity, so it suits columns that hold a number on each row. EXPECT_EQ on the
// result compares doubles exactly, without tolerance.
std::vector<double> reales(const Tabla& t, const std::string& c) {
    std::vector<double> r;
    for (std::size_t i = 0; i < t.filas(); ++i) r.push_back(t.reales(c)[i]);
    return r;
}

// The text counterpart of `reales`, with the same condition: the column should hold a text on each
// row.
std::vector<std::string> textos(const Tabla& t, const std::string& c) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < t.filas(); ++i) r.push_back(t.textos(c)[i]);
    return r;
}

}  // namespace

// Two separate checks: first how engine and kind form the group name, then how ties share a
// percentile inside one group.
TEST(PriorizarImpacto, GruposComparablesYPercentilesConEmpates) {
    namespace pi = core::motores::priorizar_impacto;
    // Group of each engine and kind, as written by hand.
    const Tabla g =
        base_impacto({"VIZAZIZO", "VIZAZIZO", " vizazizo ", " recuperar", "NUEVO", " "},
                     {" perdida economica observada ", std::nullopt, "IMPACTO DE REFERENCIA", "x", "y", "z"},
                     {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {true, true, true, true, true, true});
    // Both texts are matched trimmed and in upper case. A missing kind falls into the reference
    // group of VIZAZIZO, while RECUPERAR gives its reference group even for the kind "x". An
    // engine outside the known ones keeps its own name with the suffix _OTRO, and a blank engine
    // becomes SIN_MOTOR.
    EXPECT_EQ(textos(pi::preparar_base(g), "grupo_impacto"),
              (std::vector<std::string>{"PROTEGER_OBSERVADO", "PROTEGER_REFERENCIA", "PROTEGER_REFERENCIA",
                                        "RECUPERAR_REFERENCIA", "NUEVO_OTRO", "SIN_MOTOR"}));

    // Four positive rows of one group at a minimum sample of 4: 10, 20, 20, 30.
    ConfigPriorizar c;
    // The minimum equals the number of rows, so this also fixes the limit as inclusive: 4 positive
    // rows are enough for the group method.
    c.impacto_min_muestra_grupo = 4;
    const Tabla t =
        pi::calcular_impacto(base_impacto({"RECUPERAR", "RECUPERAR", "RECUPERAR", "RECUPERAR"}, {"", "", "", ""},
                                          {10.0, 20.0, 20.0, 30.0}, {true, true, true, true}),
                             c);
    // The factor is the average ascending rank divided by the sample. 10 has rank 1, so 1/4 =
    // 0.25; the two 20s share ranks 2 and 3, so 2.5/4 = 0.625; 30 has rank 4, so 4/4 = 1.
    EXPECT_EQ(reales(t, "factor_impacto"), (std::vector<double>{0.25, 0.625, 0.625, 1.0}));
    // Points are the factor times 40, for example 0.625 * 40 = 25. These values have exact binary
    // forms, which is why exact comparison holds.
    EXPECT_EQ(reales(t, "puntos_impacto"), (std::vector<double>{10.0, 25.0, 25.0, 40.0}));
    EXPECT_EQ(textos(t, "metodo_impacto"), std::vector<std::string>(4, pi::METODO_GRUPO));
    EXPECT_EQ(t.enteros("muestra_impacto")[0], 4);
}

TEST(PriorizarImpacto, MetodosSinReferenciaCeroFallbackYMuestraPequena) {
    namespace pi = core::motores::priorizar_impacto;
    // The two fixed factors differ from each other and from the percentiles expected below, so a
    // row that took the wrong path would show it in its factor as well as in its method.
    ConfigPriorizar c;
    c.impacto_min_muestra_grupo = 3;
    c.impacto_sin_referencia = 0.1;
    c.impacto_valor_cero = 0.2;
    // VIZAZIZO: two observed rows (group below 3, engine of 3 positive rows:
    // fallback) and one reference row; CRECER alone (small sample); rows
    // without a reference, flagged off, with a missing flag, at zero.
    const Tabla t = pi::calcular_impacto(
        base_impacto({"VIZAZIZO", "VIZAZIZO", "VIZAZIZO", "CRECER", "RECUPERAR", "RECUPERAR", "ANTICIPAR", "ANTICIPAR"},
                     {"PERDIDA ECONOMICA OBSERVADA", "IMPACTO ECONOMICO OBSERVADO", "REF", "", "", "", "", ""},
                     {5.0, 15.0, 10.0, 7.0, std::nullopt, 50.0, 50.0, 0.0},
                     {true, true, true, true, true, false, std::nullopt, true}),
        c);
    // VIZAZIZO splits into groups of 2 and 1, both under the minimum of 3, but its 3 positive rows
    // together reach it, so all three rows are ranked within the engine. CRECER has one row in its
    // group and in its engine, so neither level is large enough. A reference of 50 is ignored when
    // the flag is false or missing, and a flag of true does not help when the reference itself is
    // missing.
    EXPECT_EQ(textos(t, "metodo_impacto"),
              (std::vector<std::string>{pi::METODO_FALLBACK, pi::METODO_FALLBACK, pi::METODO_FALLBACK,
                                        pi::METODO_MUESTRA_PEQUENA, pi::METODO_SIN_REFERENCIA,
                                        pi::METODO_SIN_REFERENCIA, pi::METODO_SIN_REFERENCIA, pi::METODO_VALOR_CERO}));
    // Engine percentiles among 5, 15, 10; the lone CRECER row gets 1.0.
    EXPECT_EQ(reales(t, "factor_impacto"), (std::vector<double>{1.0 / 3.0, 1.0, 2.0 / 3.0, 1.0, 0.1, 0.1, 0.1, 0.2}));
    // The sample reported is that of the level really used: 3 for the engine, not the 2 rows of
    // the observed group.
    EXPECT_EQ(t.enteros("muestra_impacto")[0], 3);
    EXPECT_EQ(t.enteros("muestra_impacto")[3], 1);
    // A zero reference is given its fixed factor without being compared with other rows, so its
    // sample is 0.
    EXPECT_EQ(t.enteros("muestra_impacto")[7], 0);
    const auto v = pi::construir_validacion(t, c);
    // Three rows carry METODO_SIN_REFERENCIA but the count is 2: the false flag and the missing
    // flag. Comparing this figure with the number of rows of that method would therefore not
    // match.
    EXPECT_EQ(v["sin_referencia"], 2);  // the flag alone: the missing reference flagged on counts in neither
    EXPECT_EQ(v["valor_cero"], 1);
    EXPECT_EQ(v["todos_en_rango"], true);
    // One summary row per distinct engine: the eight rows name VIZAZIZO, CRECER, RECUPERAR and
    // ANTICIPAR.
    EXPECT_EQ(pi::construir_resumen_motores(t).filas(), 4u);
}

// The same label can be worth different points by engine, so each row pairs an engine with a
// spelling that tests one rule of the normalisation or of the points.
TEST(PriorizarUrgencia, EtiquetasConYSinAcentosYMetodos) {
    namespace pu = core::motores::priorizar_urgencia;
    Tabla b;
    b.agregar_columna("cliente_id_orbel", Columna(std::vector<I>{1, 2, 3, 4, 5, 6, 7}));
    b.agregar_columna("motor", Columna(std::vector<std::string>{"RECUPERAR", "VIZAZIZO", "ANTICIPAR", "ANTICIPAR",
                                                                "RECUPERAR", "CRECER", "VIZAZIZO"}));
    b.agregar_columna("urgencia_fuente", Columna(std::vector<T>{"CRÍTICO", "CRITICO", " muy  próxima ", "MUY_PROXIMA",
                                                                std::nullopt, "NO INMEDIATA", "HOY"}));
    // Impact and confidence points are equal on every row, so differences in the urgency points
    // can come only from the engine and the label.
    b.agregar_columna("puntos_impacto", Columna(std::vector<double>(7, 1.0)));
    b.agregar_columna("puntos_confianza", Columna(std::vector<double>(7, 1.0)));
    const ConfigPriorizar c;
    const Tabla t = pu::calcular_urgencia(b, c);
    // Accented and plain CRITICO both give 20. "muy  próxima" with two blanks gives 18, but
    // MUY_PROXIMA gives 6, the same as a missing label, because the underscore is not treated as a
    // blank.
    EXPECT_EQ(reales(t, "puntos_urgencia"), (std::vector<double>{20.0, 20.0, 18.0, 6.0, 6.0, 7.0, 20.0}));
    // Normalising trims, upper-cases, drops accents and folds runs of blanks into one. A missing
    // label becomes an empty text, not a missing value.
    EXPECT_EQ(textos(t, "urgencia_normalizada"), (std::vector<std::string>{"CRITICO", "CRITICO", "MUY PROXIMA",
                                                                           "MUY_PROXIMA", "", "NO INMEDIATA", "HOY"}));
    EXPECT_EQ(
        textos(t, "metodo_urgencia"),
        (std::vector<std::string>{"RECUPERAR | NIVEL OPERATIVO | CRITICO", "VIZAZIZO | NIVEL OPERATIVO | CRITICO",
                                  "ANTICIPAR | PROXIMIDAD TEMPORAL | MUY PROXIMA",
                                  "ANTICIPAR | PROXIMIDAD TEMPORAL | MUY_PROXIMA", "RECUPERAR | SIN CLASIFICACION",
                                  "CRECER | OPORTUNIDAD NO INMEDIATA", "VIZAZIZO | NIVEL OPERATIVO | HOY"}));
    const auto v = pu::construir_validacion(t, c);
    // The two rows are the ones with 6 points, MUY_PROXIMA and the missing label. Only the second
    // says SIN CLASIFICACION in its method, so the method text cannot be used to get this count.
    EXPECT_EQ(v["sin_clasificar"], 2);
    EXPECT_EQ(v["todos_en_rango"], true);
    // The empty label reads "SIN CLASIFICAR" and comes first within its engine.
    const Tabla r = pu::construir_resumen_motor_urgencia(t);
    // RECUPERAR leads although ANTICIPAR would come first alphabetically, so the order of engines
    // is part of what is checked.
    EXPECT_EQ(r.textos("motor")[0], "RECUPERAR");
    EXPECT_EQ(r.textos("urgencia")[0], "SIN CLASIFICAR");
    EXPECT_EQ(r.textos("urgencia")[1], "CRITICO");

    // The confidence step keeps its own form: trimmed and upper-cased, accents kept.
    EXPECT_EQ(core::motores::priorizar_confianza::normalizar_texto(Valor{std::string(" crítico ")}), "CRÍTICO");
    // The urgency step drops the accent from the same input, so the two functions of equal name
    // cannot replace each other.
    EXPECT_EQ(pu::normalizar_texto(Valor{std::string(" crítico ")}), "CRITICO");
}

namespace {

// Scored rows: client, engine and the four components.
Tabla componentes(const std::vector<I>& id, const std::vector<std::string>& motor, const std::vector<D>& imp,
                  const std::vector<D>& conf, const std::vector<D>& urg, const std::vector<D>& acc) {
    // The score step receives one column per component, and the vectors must all be as long as
    // `id`. Clients may repeat here, which the summary test relies on.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<I>(id)));
    t.agregar_columna("motor", Columna(std::vector<std::string>(motor)));
    // Client names are missing on every row; the column is present with no values.
    t.agregar_columna("cliente", Columna(std::vector<T>(id.size(), std::nullopt)));
    t.agregar_columna("puntos_impacto", Columna(imp));
    t.agregar_columna("puntos_confianza", Columna(conf));
    t.agregar_columna("puntos_urgencia", Columna(urg));
    t.agregar_columna("puntos_accionabilidad", Columna(acc));
    return t;
}

}  // namespace

TEST(PriorizarScore, SumaAcotadaRankingsCompetitivosYPercentiles) {
    namespace ps = core::motores::priorizar_score;
    const ConfigPriorizar c;
    // Scores 90, 80, 80, 70 over two engines; 100.5 clipped; a negative sum.
    const Tabla t = ps::calcular_score(
        componentes({1, 2, 3, 4, 5, 6}, {"RECUPERAR", "CRECER", "RECUPERAR", "CRECER", "ANTICIPAR", "ANTICIPAR"},
                    {40.0, 30.0, 30.0, 20.0, 40.5, -5.0}, {30.0, 30.0, 30.0, 30.0, 30.0, 0.0},
                    {10.0, 10.0, 10.0, 10.0, 20.0, 0.0}, {10.0, 10.0, 10.0, 10.0, 10.0, 0.0}),
        c);
    // Row 4 adds up to 40.5 + 30 + 20 + 10 = 100.5 and is cut to 100; row 5 adds up to -5 and is
    // raised to 0.
    EXPECT_EQ(reales(t, "score_orbel"), (std::vector<double>{90.0, 80.0, 80.0, 70.0, 100.0, 0.0}));
    std::vector<I> global;
    for (I v : t.enteros("ranking_score_global")) global.push_back(v);
    // Rank 1 is the highest score. The two 80s share rank 3 and the 70 takes rank 5, since a tie
    // uses up the positions it covers.
    EXPECT_EQ(global, (std::vector<I>{2, 3, 3, 5, 1, 6}));
    std::vector<I> motor;
    for (I v : t.enteros("ranking_score_motor")) motor.push_back(v);
    // Ranking restarts in each engine: RECUPERAR orders 90 and 80, CRECER 80 and 70, ANTICIPAR 100
    // and 0.
    EXPECT_EQ(motor, (std::vector<I>{1, 1, 2, 2, 1, 2}));
    // Percentiles count upwards, unlike the rankings: 0 and 70 take ranks 1 and 2, the 80s average
    // 3 and 4, so 3.5 of 6.
    EXPECT_DOUBLE_EQ(t.reales("percentil_score_global")[1], 3.5 / 6.0);
    EXPECT_DOUBLE_EQ(t.reales("percentil_score_motor")[0], 1.0);
    // What the clipping removed stays visible: 100.5 - 100 = 0.5.
    EXPECT_DOUBLE_EQ(t.reales("diferencia_score_componentes")[4], 0.5);
    const auto v = ps::construir_validacion(t, c);
    EXPECT_EQ(v["todos_en_rango"], true);
    // The clipped rows no longer equal the sum of their components, so this check is false while
    // the range check above is true.
    EXPECT_EQ(v["suma_componentes_correcta"], false);
    EXPECT_EQ(v["duplicados_motor_cliente"], 0);

    // The four-row example of percentiles: 90, 80, 80, 70 -> 1, .625, .625, .25.
    const Tabla cuatro =
        ps::calcular_score(componentes({1, 2, 3, 4}, {"A", "A", "A", "A"}, {40.0, 30.0, 30.0, 20.0},
                                       {30.0, 30.0, 30.0, 30.0}, {10.0, 10.0, 10.0, 10.0}, {10.0, 10.0, 10.0, 10.0}),
                           c);
    EXPECT_EQ(reales(cuatro, "percentil_score_global"), (std::vector<double>{1.0, 0.625, 0.625, 0.25}));
    // Scores 0 and 100 alone: the quartiles interpolate.
    const Tabla dos =
        ps::calcular_score(componentes({1, 2}, {"A", "A"}, {0.0, 40.0}, {0.0, 30.0}, {0.0, 20.0}, {0.0, 10.0}), c);
    const Tabla dist = ps::construir_distribucion_global(dos);
    // Neither score is 25 or 50; they come from the straight line between 0 and 100, at 0.25 * 100
    // and 0.5 * 100.
    EXPECT_DOUBLE_EQ(dist.reales("score_orbel")[2], 25.0);
    EXPECT_DOUBLE_EQ(dist.reales("score_orbel")[3], 50.0);

    // A component that does not read as a number leaves a score without rank.
    EXPECT_THROW(ps::calcular_score(componentes({1}, {"A"}, {std::nullopt}, {1.0}, {1.0}, {1.0}), c),
                 core::plataforma::ErrorValor);
}

TEST(PriorizarScore, ResumenClientesGanadorYEmpates) {
    namespace ps = core::motores::priorizar_score;
    // Client 2: equal scores, more urgency wins; client 1: one row with the
    // same top score and fewer engines; client 3 two rows of one engine.
    const Tabla t =
        ps::calcular_score(componentes({1, 2, 2, 3, 3}, {"CRECER", "ANTICIPAR", "VIZAZIZO", "RECUPERAR", "RECUPERAR"},
                                       {30.0, 30.0, 35.0, 10.0, 5.0}, {20.0, 20.0, 20.0, 10.0, 10.0},
                                       {10.0, 10.0, 5.0, 5.0, 5.0}, {0.0, 0.0, 0.0, 0.0, 0.0}),
                           ConfigPriorizar{});
    // Clients 1 and 2 both reach 60 (30 + 20 + 10 and 35 + 20 + 5), so only the tie rules separate
    // them; client 3 has 25 and 20.
    const Tabla r = ps::construir_resumen_clientes(t);
    ASSERT_EQ(r.filas(), 3u);
    EXPECT_EQ(r.enteros("cliente_id_orbel")[0], 2);  // 60 with two engines before client 1's 60 with one
    // Both rows score 60. VIZAZIZO has more impact (35 against 30), yet ANTICIPAR wins with
    // urgency 10 against 5, so urgency is decided before impact.
    EXPECT_EQ(r.textos("motor_score_mas_alto")[0], "ANTICIPAR");
    EXPECT_DOUBLE_EQ(r.reales("diferencia_primero_segundo")[0], 0.0);
    EXPECT_EQ(r.textos("motores")[0], "ANTICIPAR + VIZAZIZO");
    EXPECT_EQ(r.enteros("cliente_id_orbel")[1], 1);
    // Client 1 has a single row, so its second score is missing, not zero.
    EXPECT_FALSE(r.columna("score_segundo").valido(1));
    EXPECT_EQ(r.enteros("numero_motores")[2], 1);
    // The second score is taken from rows, not engines: client 3 has one engine but two rows, and
    // so has a second score.
    EXPECT_TRUE(r.columna("score_segundo").valido(2));
    // Both rows of the repeated pair are counted, not only the extra one.
    EXPECT_EQ(ps::construir_validacion(t, ConfigPriorizar{})["duplicados_motor_cliente"], 2);
}
