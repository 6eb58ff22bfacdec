// The prioritised output: the whole chain on a small store (one row per
// client, the 42 columns, a passing critical validation, each step computed
// once per context), the empty outcome without signals, and the critical
// validation against the configured conflict order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/config/config_priorizar_conflictos.hpp"
#include "core/almacen/almacen_prueba.hpp"
#include "core/motores/crecer/crecer.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/priorizar/priorizar_conflictos.hpp"
#include "core/motores/priorizar/priorizar_consolidado.hpp"
#include "core/motores/priorizar/priorizar_crecer_valor.hpp"
#include "core/motores/priorizar/priorizar_score.hpp"

using namespace core::motores::priorizar_consolidado;
using historial_prueba::Historial;

namespace {

// Seven clients of one segment: client 1 never bought product 8, which
// clients 2..6 bought; client 7 stopped buying long before the cut.
struct Cadena : ::testing::Test {
    // gtest builds a new fixture object for each test, so every test on this fixture starts from
    // its own store and fills it in SetUp.
    Historial h;
    void SetUp() override {
        // The grow cache is not part of the fixture, and all these tests analyse company 1. It is
        // cleared on both sides of each test so that results computed from one store are not
        // reused for another.
        core::motores::crecer::limpiar_cache_crecer();
        for (int c = 1; c <= 7; ++c) h.cliente(c, "Cliente " + std::to_string(c), 1, "V1", "COCINAS");
        // Products 5, 6 and 7 are registered but never sold. Only 1 to 4 and 8 get lines below.
        for (int p = 1; p <= 8; ++p) h.producto(p, "Producto " + std::to_string(p));
        // Product p is sold on day p of the month for 10 * p. Clients 1 to 6 get 9 x 4 = 36 lines
        // each, the last on 2024-09-04, while client 7 gets 3 x 4 = 12, the last on 2024-03-04.
        // Months and days must stay single digits, because the date text puts a literal 0 before
        // each: month 10 would give "2024-010".
        for (int c = 1; c <= 7; ++c)
            for (int m = 1; m <= 9; ++m)
                for (int p = 1; p <= 4; ++p)
                    if (c != 7 || m < 4)
                        h.linea("2024-0" + std::to_string(m) + "-0" + std::to_string(p), c, p, 10.0 * p);
        // Five clients of the segment buy product 8 for 200 to 600, which makes it a candidate for
        // client 1. The first purchase lies 339 days before the last line of the store. The second
        // comes 263 days after the first and is small, so the bulk of the value sits at the start.
        for (int c = 2; c <= 6; ++c) {
            h.linea("2023-10-01", c, 8, 100.0 * c);
            h.linea("2024-06-20", c, 8, 10.0);
        }
    }
    void TearDown() override { core::motores::crecer::limpiar_cache_crecer(); }
};

}  // namespace

TEST_F(Cadena, UnaFilaPorClienteConLaValidacionCriticaCorrecta) {
    // The guard keeps operating mode on until the end of the test and then puts the previous mode
    // back. In this mode the grow step skips its confidence backtest.
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto ctx = core::motores::ContextoAnalisis::cargar(1);
    const auto r = ejecutar_priorizar_consolidado(*ctx);
    EXPECT_EQ(r->version, "PRIORIZAR_CONSOLIDADO_V1");
    EXPECT_EQ(r->clientes.nombres(), COLUMNAS_SALIDA());
    // The names above are compared with the list itself and would follow any change to it. The
    // literal 42 is what pins the width of the output.
    EXPECT_EQ(COLUMNAS_SALIDA().size(), 42u);
    EXPECT_GT(r->clientes.filas(), 0u);
    // On failure the whole validation object is printed, so the entry that broke can be read from
    // the test log.
    EXPECT_TRUE(r->validacion_critica_correcta()) << r->validacion.dump(1);
    // Client 7 stopped buying: RECUPERAR, ranked after the purchase signals.
    const Tabla& c = r->clientes;
    const auto n = c.filas();
    // The last row is looked up by position, so this checks both that client 7 is present and that
    // nobody ranks behind it.
    EXPECT_EQ(c.enteros("cliente_id_orbel")[n - 1], 7);
    EXPECT_EQ(c.textos("prioridad_orbel")[n - 1], "5. RECUPERAR CLIENTE");
    // The ranking starts at 1 and has no gaps or ties: row 0 holds 1, and row n - 1 holds n.
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(c.enteros("ranking_prioridad_comercial")[i], static_cast<std::int64_t>(i + 1));
    // Each step ran once on the context: asking again shares the results.
    EXPECT_EQ(ejecutar_priorizar_consolidado(*ctx).get(), r.get());
    // The score step is asked on the same context, and its base must have as many rows as the
    // engine and client base carried by the final result.
    EXPECT_EQ(core::motores::priorizar_score::ejecutar_priorizar_score(*ctx)->base.filas(),
              r->base_motor_cliente.filas());
    // The capture must exist before the report is printed, since it collects what is written while
    // it is alive.
    almacen_prueba::Captura salida;
    mostrar_resultados(*r);
    EXPECT_NE(salida.texto().find("VALIDACIÓN CRÍTICA CORRECTA"), std::string::npos);
}

// The console report runs the chain in operating mode, as the run
// persistence does: the grow confidence backtest it skips feeds no figure of
// the report, which reads the same with and without it.
TEST_F(Cadena, ElInformeNoDependeDelBacktestDeConfianza) {
    // Each call loads its own context. Step results are kept per context, so a shared one would
    // hand the second mode the results of the first, and the comparison would prove nothing.
    const auto informe = [](bool operativo) {
        core::motores::modo_operativo::GuardaModoOperativo modo(operativo);
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        // The value step is requested directly to read whether its backtest ran. The consolidated
        // run below uses the same context, so the report is built on this very result.
        const auto valor = core::motores::priorizar_crecer_valor::ejecutar_priorizar_crecer_valor(*ctx);
        EXPECT_EQ(valor->backtest_ejecutado, !operativo) << valor->nota_backtest;
        almacen_prueba::Captura salida;
        mostrar_resultados(*ejecutar_priorizar_consolidado(*ctx));
        return std::make_pair(salida.texto(), valor->probabilidades.filas());
    };
    const auto [con_backtest, probabilidades] = informe(false);
    const auto [sin_backtest, ninguna] = informe(true);
    // The probability table has rows with the backtest and none without it. This shows that the
    // two runs really differed, so equal reports are a meaningful result.
    EXPECT_GT(probabilidades, 0u);
    EXPECT_EQ(ninguna, 0u);
    // Without this check, two reports that both came out empty would pass the equality below.
    EXPECT_NE(con_backtest.find("VALIDACIÓN CRÍTICA"), std::string::npos);
    EXPECT_EQ(con_backtest, sin_backtest);
}

TEST(PriorizarConsolidadoVacio, SinSenalesDevuelveElRegistroVacio) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    // This test does not use the fixture, so it has to clear the grow cache itself before
    // analysing company 1 again.
    core::motores::crecer::limpiar_cache_crecer();
    // One client that bought once, at the cut: no engine has anything to say.
    Historial h;
    h.cliente(1, "Cliente 1", 1, "V1", "COCINAS");
    h.producto(1, "Producto 1");
    h.linea("2024-06-03", 1, 1, 10.0);
    // This overload takes the company id and needs no context from the caller.
    const auto r = ejecutar_priorizar_consolidado(1);
    // An outcome without signals still carries the full output header, so code that reads columns
    // by name keeps working with zero rows.
    EXPECT_EQ(r->clientes.nombres(), COLUMNAS_SALIDA());
    EXPECT_EQ(r->clientes.filas(), 0u);
    // The empty base keeps just its two key columns, and the summary below has no columns at all.
    // A reader must check for rows before asking either table for anything else.
    EXPECT_EQ(r->base_motor_cliente.nombres(), (std::vector<std::string>{"cliente_id_orbel", "motor"}));
    EXPECT_EQ(r->resumen_prioridades.columnas(), 0u);
    // The exact text fixes the keys and their order. The empty outcome has three entries in place
    // of the 22 of a full validation, so other counters cannot be looked up here.
    EXPECT_EQ(r->validacion.dump(),
              R"({"validacion_critica_correcta":true,"sin_senales":true,"motores_ejecutados":4})");
    // The cut date is that of the only line in the store, and it is reported even though there are
    // no signals.
    EXPECT_EQ(core::plataforma::texto_iso(r->fecha_corte), "2024-06-03");
    EXPECT_TRUE(r->validacion_critica_correcta());
}

namespace {

namespace pcf = core::motores::priorizar_conflictos;
using core::config_priorizar_conflictos::ConfigPriorizarConflictos;
using core::plataforma::Columna;
using OI = std::optional<std::int64_t>;
using OT = std::optional<std::string>;

// One engine row for one client, as it looks after scoring. The score is passed on as written and
// is not derived from the four point fields, so a test may use rows whose points do not add up to
// it.
struct Fila {
    // Empty stands for a client without an id, a case that the consolidation has to keep as a row
    // of its own.
    OI id;
    std::string motor;
    double score, urgencia, confianza, impacto, accionabilidad;
    OT senal, accion, tipo_referencia;
    double factor_impacto;
};

// Scored engine rows, classified with `config` (clients and engines in base order).
Tabla clasificada(const std::vector<Fila>& filas, const ConfigPriorizarConflictos& config = {}) {
    // The table is built column by column, so all these vectors must stay aligned: index i in each
    // one belongs to row i of the input.
    std::vector<OI> id;
    std::vector<std::string> motor;
    std::vector<double> score, urg, conf, imp, acc, factor, ref;
    std::vector<OT> senal, accion, tipo, nombre;
    for (const auto& f : filas) {
        id.push_back(f.id);
        motor.push_back(f.motor);
        score.push_back(f.score);
        urg.push_back(f.urgencia);
        conf.push_back(f.confianza);
        imp.push_back(f.impacto);
        acc.push_back(f.accionabilidad);
        senal.push_back(f.senal);
        accion.push_back(f.accion);
        tipo.push_back(f.tipo_referencia);
        factor.push_back(f.factor_impacto);
        // Every row gets the same economic reference, so it cannot decide an order between
        // clients.
        ref.push_back(100.0);
        // A row without a client id gets no name either.
        nombre.push_back(f.id ? OT("Cliente " + std::to_string(*f.id)) : std::nullopt);
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("motor", Columna(std::move(motor)));
    t.agregar_columna("cliente", Columna(nombre));
    // The three descriptive columns hold two blanks instead of null. That lets a test see that
    // blank text comes out as a missing value after consolidation.
    for (const char* c : {"vendedor", "segmento", "zona"})
        t.agregar_columna(c, Columna(std::vector<OT>(filas.size(), OT("  "))));
    t.agregar_columna("senal_principal", Columna(senal));
    t.agregar_columna("accion_recomendada", Columna(accion));
    t.agregar_columna("tipo_referencia_economica", Columna(tipo));
    t.agregar_columna("referencia_economica", Columna(std::move(ref)));
    t.agregar_columna("referencia_economica_disponible", Columna(std::vector<bool>(filas.size(), true)));
    t.agregar_columna("factor_impacto", Columna(std::move(factor)));
    t.agregar_columna("score_orbel", Columna(std::move(score)));
    t.agregar_columna("puntos_urgencia", Columna(std::move(urg)));
    t.agregar_columna("puntos_confianza", Columna(std::move(conf)));
    t.agregar_columna("puntos_impacto", Columna(std::move(imp)));
    t.agregar_columna("puntos_accionabilidad", Columna(std::move(acc)));
    // Classification happens here, where the class and its order are taken from the configuration.
    // The same rows can therefore yield different winners when a test passes another
    // configuration.
    return pcf::preparar_base_clasificada(t, config);
}

// Client 1: CRECER 70.0 beats VIZAZIZO 55.5 by score, the hierarchy chooses
// VIZAZIZO; client 2: RECUPERAR alone; client 3: VIZAZIZO negative margin
// and ANTICIPAR (combined action); client 6: ANTICIPAR alone.
std::vector<Fila> filas_base() {
    // In these rows the four point fields do add up to the score, for example 16 + 21 + 10.5 + 8 =
    // 55.5. Other tests rely on these exact clients and scores, so a change here moves their
    // expected positions and differences.
    return {
        {1, "CRECER", 70.0, 7.0, 21.0, 32.0, 10.0, "Producto nuevo", "Ofrecer producto", "P25", 0.8},
        {1, "VIZAZIZO", 55.5, 16.0, 21.0, 10.5, 8.0, "Precio bajo", "Revisar precio", "IMPACTO ECONOMICO DE REFERENCIA",
         0.2},
        {2, "RECUPERAR", 60.0, 16.0, 30.0, 10.0, 4.0, "Sin compra", "Llamar", "IMPACTO ECONOMICO DE REFERENCIA", 0.5},
        {3, "ANTICIPAR", 80.0, 20.0, 30.0, 20.0, 10.0, "Compra próxima", "Preparar pedido", "VALOR HABITUAL", 0.5},
        {3, "VIZAZIZO", 40.0, 20.0, 10.0, 5.0, 5.0, "Margen negativo", "Subir precio", "PERDIDA ECONOMICA OBSERVADA",
         0.1},
        {6, "ANTICIPAR", 50.0, 20.0, 10.0, 10.0, 10.0, "Compra próxima", "Preparar pedido", "VALOR HABITUAL", 0.5},
    };
}

// Row order is kept, so comparing the result checks the ranking and not just which clients are
// present.
std::vector<std::int64_t> ids(const Tabla& t) {
    std::vector<std::int64_t> r;
    for (std::int64_t v : t.enteros("cliente_id_orbel")) r.push_back(v);
    return r;
}

}  // namespace

TEST(PriorizarConflictos, LaJerarquiaComercialCambiaAlGanadorMatematico) {
    const Tabla base = clasificada(filas_base());
    const Tabla c = pcf::consolidar_clientes(base);
    ASSERT_EQ(c.columnas(), 44u);
    // Order 1 (negative margin), 3 (ANTICIPAR), 4 (price), 5 (RECUPERAR).
    EXPECT_EQ(ids(c), (std::vector<std::int64_t>{3, 6, 1, 2}));
    // Client 1 sits in row 2 of the ranking. The index must follow if the rows above change
    // position.
    const std::size_t uno = 2;
    EXPECT_EQ(c.textos("motor_ganador_matematico")[uno], "CRECER");
    EXPECT_EQ(c.textos("motor_prioridad")[uno], "VIZAZIZO");
    EXPECT_EQ(c.textos("clase_prioridad")[uno], "DETERIORO RENTABILIDAD");
    EXPECT_TRUE(c.booleanos("cambio_por_regla_negocio")[uno]);
    // The mathematical winner scores 70.0 and the chosen engine 55.5, so the difference is 70.0 -
    // 55.5 = 14.5. It is positive when the hierarchy gives score away.
    EXPECT_DOUBLE_EQ(c.reales("diferencia_score_vs_ganador_matematico")[uno], 14.5);
    // Score and points are those of the chosen VIZAZIZO row, not of the row with the highest
    // score.
    EXPECT_DOUBLE_EQ(c.reales("score_orbel")[uno], 55.5);
    EXPECT_DOUBLE_EQ(c.reales("puntos_impacto")[uno], 10.5);
    EXPECT_EQ(c.textos("motores")[uno], "CRECER + VIZAZIZO");
    // The secondary list is the full list without the chosen engine. It can therefore contain the
    // mathematical winner, as it does here.
    EXPECT_EQ(c.textos("motores_secundarios")[uno], "CRECER");
    EXPECT_EQ(c.textos("scores_por_motor")[uno], "CRECER=70.00 | VIZAZIZO=55.50");
    EXPECT_EQ(c.textos("senales_secundarias")[uno], "CRECER: Producto nuevo (Score 70.00)");
    EXPECT_EQ(c.textos("motivo_prioridad")[uno],
              "La jerarquía comercial cambió el ganador matemático CRECER por VIZAZIZO. Existe una señal de precio, "
              "margen o rentabilidad que debe corregirse.");
    EXPECT_FALSE(c.columna("vendedor").valido(uno));  // only blank values
    EXPECT_EQ(c.textos("cliente")[uno], "Cliente 1");

    // A one-engine client: no change, empty secondary texts.
    const std::size_t dos = 3;
    EXPECT_FALSE(c.booleanos("cambio_por_regla_negocio")[dos]);
    EXPECT_DOUBLE_EQ(c.reales("diferencia_score_vs_ganador_matematico")[dos], 0.0);
    EXPECT_EQ(c.textos("motores_secundarios")[dos], "");
    EXPECT_EQ(c.textos("senales_secundarias")[dos], "");
    EXPECT_EQ(c.textos("scores_por_motor")[dos], "RECUPERAR=60.00");
    // A reverse search limited to position 0 returns 0 only when the text starts with the phrase,
    // so the rest of the reason is left open.
    EXPECT_EQ(c.textos("motivo_prioridad")[dos].rfind("El ganador matemático también es la prioridad comercial. ", 0),
              0u);

    // VIZAZIZO and ANTICIPAR together: the joint action, the engine's own actions beside it.
    EXPECT_TRUE(c.booleanos("accion_combinada_proteger_anticipar")[0]);
    EXPECT_EQ(c.textos("accion_prioridad")[0].rfind("Antes de impulsar la próxima compra", 0), 0u);
    EXPECT_NE(c.textos("accion_prioridad")[0].find("ANTICIPAR: Preparar pedido"), std::string::npos);
    // Row 0 is client 3. The joint text replaces the main action only, while VIZAZIZO's own action
    // remains readable in these two columns.
    EXPECT_EQ(c.textos("accion_proteger_contexto")[0], "Subir precio");
    EXPECT_EQ(c.textos("accion_prioridad_original")[0], "Subir precio");
    // Client 6 has ANTICIPAR alone, so the flag stays off and its action is passed through
    // unchanged.
    EXPECT_FALSE(c.booleanos("accion_combinada_proteger_anticipar")[1]);
    EXPECT_EQ(c.textos("accion_prioridad")[1], "Preparar pedido");

    const auto v = pcf::construir_validacion(base, c);
    // Clients 1 and 3 changed (CRECER and ANTICIPAR gave way to VIZAZIZO).
    EXPECT_EQ(v["cambios_por_regla"], 2);
    // Clients 2 and 6 have a single engine and cannot change. With the two changed clients they
    // make up the four consolidated rows.
    EXPECT_EQ(v["sin_cambio"], 2);
    EXPECT_EQ(v["todos_clientes_consolidados"], true);
    const Tabla cambios = pcf::construir_resumen_cambios(c);
    ASSERT_EQ(cambios.filas(), 2u);
    // The summary rows are told apart by the engine that lost, so the test does not depend on
    // their order. CRECER lost with 70.0 against 55.5, ANTICIPAR with 80 against 40.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_DOUBLE_EQ(cambios.reales("diferencia_score_max")[i],
                         cambios.textos("motor_ganador_matematico")[i] == "CRECER" ? 14.5 : 40.0);
}

TEST(PriorizarConflictos, EmpatesPorClienteYClienteSinId) {
    // Clients 5 and 4 tie on the five ranking keys; 5 has more actionability.
    const Tabla c = pcf::consolidar_clientes(clasificada({
        {std::nullopt, "RECUPERAR", 10.0, 1.0, 1.0, 1.0, 1.0, std::nullopt, "x", "", 0.0},
        {5, "RECUPERAR", 50.0, 10.0, 10.0, 10.0, 9.0, "nan", "x", "", 0.0},
        {4, "RECUPERAR", 50.0, 10.0, 10.0, 10.0, 1.0, "s", "x", "", 0.0},
        // Client 7: equal scores, ANTICIPAR first in base order, VIZAZIZO with more urgency.
        {7, "ANTICIPAR", 40.0, 5.0, 10.0, 10.0, 15.0, "s", "x", "", 0.0},
        {7, "CRECER", 40.0, 5.0, 10.0, 10.0, 15.0, std::nullopt, "x", "", 0.0},
    }));
    ASSERT_EQ(c.filas(), 4u);
    // ANTICIPAR's class comes before RECUPERAR's, so client 7 leads although its score of 40 is
    // below the 50 of clients 4 and 5.
    EXPECT_EQ(c.enteros("cliente_id_orbel")[0], 7);
    EXPECT_EQ(c.textos("motor_ganador_matematico")[0], "ANTICIPAR");  // full tie: alphabetical first
    // CRECER has no signal here, so the text leaves out the colon and the signal and keeps the
    // engine with its score.
    EXPECT_EQ(c.textos("senales_secundarias")[0], "CRECER (Score 40.00)");
    // Client 4 comes first although 5 was entered earlier and has 9 points of actionability
    // against 1. The tie is settled by the lower id, and actionability plays no part.
    EXPECT_EQ(c.enteros("cliente_id_orbel")[1], 4);
    EXPECT_EQ(c.enteros("cliente_id_orbel")[2], 5);
    // The row without an id is not dropped. It comes last and still receives a rank.
    EXPECT_FALSE(c.columna("cliente_id_orbel").valido(3));
    EXPECT_EQ(c.enteros("ranking_prioridad_comercial")[3], 4);
    const auto v =
        pcf::construir_validacion(clasificada({{std::nullopt, "RECUPERAR", 10.0, 1, 1, 1, 1, "s", "x", "", 0},
                                               {4, "RECUPERAR", 10.0, 1, 1, 1, 1, "s", "x", "", 0}}),
                                  c);
    // The base given here has one row without an id and one for client 4. Only the client with an
    // id is counted.
    EXPECT_EQ(v["clientes_origen"], 1);
}

TEST(PriorizarConsolidadoValidacion, SalidaEstableYValidacionCritica) {
    const Tabla base = clasificada(filas_base());
    const Tabla origen = pcf::consolidar_clientes(base);
    const Tabla salida = construir_salida_estable(origen);
    EXPECT_EQ(salida.nombres(), COLUMNAS_SALIDA());
    // The label joins the order and the name of the class. Row 2 is client 1, chosen for its price
    // signal at order 4.
    EXPECT_EQ(salida.textos("prioridad_orbel")[2], "4. DETERIORO RENTABILIDAD");
    // The expected hierarchy is built from a configuration, so the validation judges the output by
    // the same orders that produced it.
    const Jerarquia fija = jerarquia_esperada(ConfigPriorizarConflictos{});
    auto v = construir_validacion(base, origen, salida, fija);
    EXPECT_TRUE(validacion_critica_correcta(v)) << v.dump(1);
    // Client 3 is the only one with both VIZAZIZO and ANTICIPAR rows, so one client qualifies and
    // one combined action is expected.
    EXPECT_EQ(v["clientes_proteger_anticipar"], 1);
    EXPECT_EQ(v["acciones_combinadas"], 1);
    EXPECT_EQ(v.size(), 22u);

    // A client with both engines not flagged as combined.
    Tabla sin_combinar = salida.copia();
    // Adding a column under an existing name replaces it. The new one needs a value for each of
    // the four clients, and turning all flags off leaves client 3 without the flag it requires.
    sin_combinar.agregar_columna("accion_combinada_proteger_anticipar", Columna(std::vector<bool>(4, false)));
    v = construir_validacion(base, origen, sin_combinar, fija);
    EXPECT_EQ(v["acciones_combinadas_faltantes"], 1);
    EXPECT_FALSE(validacion_critica_correcta(v));

    // A chosen class of no listed order counts as a violation.
    const Tabla otra = clasificada({{9, "OTRO", 50.0, 1, 1, 1, 1, "s", "x", "", 0}});
    const Tabla salida_otra = construir_salida_estable(pcf::consolidar_clientes(otra));
    EXPECT_EQ(salida_otra.textos("prioridad_orbel")[0], "7. OTRA SENAL");
    // The unknown engine is given order 7 and a class that the expected table does not list, so
    // its single row is the one violation.
    EXPECT_EQ(contar_violaciones_jerarquia(salida_otra, fija), 1);

    // Missing output columns are named in output order.
    Tabla incompleta = origen.copia();
    // The names are removed in the opposite order to the one expected in the message, which shows
    // that the message follows the output columns and not the call.
    incompleta.eliminar_columnas({"motivo_prioridad", "zona"});
    // The error is caught by hand because its text is compared too. If nothing is thrown, the
    // failure is recorded and the later checks still run.
    try {
        construir_salida_estable(incompleta);
        ADD_FAILURE() << "sin error";
    } catch (const core::plataforma::ErrorEjecucion& e) {
        EXPECT_STREQ(e.what(), "Faltan columnas necesarias para la salida final de PRIORIZAR: zona, motivo_prioridad");
    }

    // The same client and engine twice on the output side stops the check.
    std::vector<Tabla> dos;
    // The stacked table has eight rows, each client appearing twice with the same engine. This
    // raises an error and is not reported as a failed entry in the validation.
    dos.push_back(salida.copia());
    dos.push_back(salida.copia());
    const Tabla doble = core::plataforma::concatenar(std::move(dos));
    EXPECT_THROW(construir_validacion(base, origen, doble, fija), core::plataforma::ErrorValor);
}

TEST(PriorizarConsolidadoValidacion, UnOrdenConfiguradoDistintoPasaLaValidacion) {
    // ANTICIPAR's class at order 2 and "DETERIORO ALTO VALOR" at 3.
    ConfigPriorizarConflictos config;
    // Both orders are set together so that the two classes end up with different numbers.
    config.orden_compra_proxima = 2;
    config.orden_deterioro_alto_valor = 3;
    const Tabla base = clasificada(filas_base(), config);
    const Tabla origen = pcf::consolidar_clientes(base);
    const Tabla salida = construir_salida_estable(origen);
    // Row 1 is client 6. Client 3 stays ahead of it, as its negative margin class is still at
    // order 1.
    EXPECT_EQ(salida.textos("prioridad_orbel")[1], "2. COMPRA PROXIMA");
    const auto v = construir_validacion(base, origen, salida, jerarquia_esperada(config));
    EXPECT_EQ(v["violaciones_jerarquia"], 0);
    EXPECT_TRUE(validacion_critica_correcta(v)) << v.dump(1);
    // The fixed table would have refused the ANTICIPAR client at order 2.
    EXPECT_EQ(contar_violaciones_jerarquia(salida, jerarquia_esperada(ConfigPriorizarConflictos{})), 1);
}

TEST_F(Cadena, UnOrdenDeConflictosConfiguradoNoHaceFallarLaCorrida) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    // COMPRA PROXIMA at order 2 and DETERIORO ALTO VALOR at 3 for company 1.
    core::config_priorizar_conflictos::actualizar_config_priorizar_conflictos(
        1, {{"orden_compra_proxima", core::plataforma::Valor{std::int64_t{2}}},
            {"orden_deterioro_alto_valor", core::plataforma::Valor{std::int64_t{3}}}});
    // The run takes its orders from the configuration saved for the company, so the update above
    // has to come first.
    const auto r = ejecutar_priorizar_consolidado(1);
    EXPECT_EQ(r->clientes.textos("prioridad_orbel")[0], "2. COMPRA PROXIMA");
    EXPECT_EQ(r->validacion["violaciones_jerarquia"], 0);
    EXPECT_TRUE(r->validacion_critica_correcta()) << r->validacion.dump(1);
}

TEST(PriorizarConsolidadoValidacion, CrecerYRecuperarElegidosSegunElOrdenConfigurado) {
    // Client 4: CRECER and RECUPERAR; client 5: RECUPERAR and ANTICIPAR.
    std::vector<Fila> filas = filas_base();
    // Client 4 scores 70 with CRECER and 50 with RECUPERAR, client 5 scores 45 with ANTICIPAR and
    // 65 with RECUPERAR. Under the default order both are decided against the higher score, so the
    // test cannot pass by score alone.
    filas.push_back({4, "CRECER", 70.0, 7.0, 21.0, 32.0, 10.0, "Producto nuevo", "Ofrecer producto", "P25", 0.8});
    filas.push_back({4, "RECUPERAR", 50.0, 16.0, 30.0, 0.0, 4.0, "Sin compra", "Llamar", "IMPACTO", 0.5});
    filas.push_back({5, "ANTICIPAR", 45.0, 6.0, 12.0, 20.0, 7.0, "Compra próxima", "Preparar pedido", "VALOR", 0.5});
    filas.push_back({5, "RECUPERAR", 65.0, 20.0, 30.0, 10.0, 5.0, "Sin compra", "Llamar", "IMPACTO", 0.5});
    // The whole path from rows to validation runs once per configuration. The tables are local to
    // the lambda, so copies are returned for the later part of the test to alter and validate
    // again.
    const auto validar = [&](const ConfigPriorizarConflictos& config) {
        const Tabla base = clasificada(filas, config);
        const Tabla origen = pcf::consolidar_clientes(base);
        const Tabla salida = construir_salida_estable(origen);
        // Choices are stored by client id because a different order of classes also moves the
        // clients to other rows.
        std::map<std::int64_t, std::string> elegido;
        for (std::size_t i = 0; i < salida.filas(); ++i)
            elegido[salida.enteros("cliente_id_orbel")[i]] = salida.textos("motor_prioridad")[i];
        return std::make_tuple(construir_validacion(base, origen, salida, jerarquia_esperada(config)), elegido,
                               salida.copia(), base.copia(), origen.copia());
    };

    // Default order: RECUPERAR wins client 4, ANTICIPAR client 5; the flag holds.
    const auto [v_def, elegido_def, salida_def, base_def, origen_def] = validar({});
    EXPECT_EQ(elegido_def.at(4), "RECUPERAR");
    EXPECT_EQ(elegido_def.at(5), "ANTICIPAR");
    EXPECT_TRUE(validacion_critica_correcta(v_def)) << v_def.dump(1);

    // CROSS-SELL before RECUPERAR CLIENTE, RECUPERAR CLIENTE before COMPRA PROXIMA.
    ConfigPriorizarConflictos config;
    // The four classes share out the orders 3 to 6 among themselves, so no two of them have the
    // same number.
    config.orden_compra_proxima = 6;
    config.orden_recuperar = 4;
    config.orden_deterioro_rentabilidad = 5;
    config.orden_cross_sell = 3;
    const auto [v, elegido, salida, base, origen] = validar(config);
    EXPECT_EQ(elegido.at(4), "CRECER");
    EXPECT_EQ(elegido.at(5), "RECUPERAR");
    // CRECER now wins clients 1 and 4, both with a second engine, yet the counter stays at 0.
    // Winning over a rival is counted only when the configured order places that rival first.
    EXPECT_EQ(v["crecer_multimotor"], 0);
    EXPECT_EQ(v["recuperar_con_anticipar_o_proteger"], 0);
    EXPECT_TRUE(validacion_critica_correcta(v)) << v.dump(1);

    // Still counted when a client row names an engine the configured order puts after a rival.
    Tabla cambiada = salida_def.copia();
    std::vector<std::string> motor;
    for (std::size_t i = 0; i < cambiada.filas(); ++i) {
        const std::int64_t id = cambiada.enteros("cliente_id_orbel")[i];
        // Client 1 also has VIZAZIZO, and client 3 has ANTICIPAR and VIZAZIZO but no RECUPERAR
        // row. Under the default order each of these forced engines comes after a rival, so each
        // counter should rise by one.
        motor.push_back(id == 1 ? "CRECER" : id == 3 ? "RECUPERAR" : cambiada.textos("motor_prioridad")[i]);
    }
    cambiada.agregar_columna("motor_prioridad", Columna(std::move(motor)));
    // The altered output is checked against the default hierarchy, the one its base was classified
    // with. Only the engine column was changed.
    const auto v_mal = construir_validacion(base_def, origen_def, cambiada, jerarquia_esperada({}));
    EXPECT_EQ(v_mal["crecer_multimotor"], 1);
    EXPECT_EQ(v_mal["recuperar_con_anticipar_o_proteger"], 1);
}

TEST_F(Cadena, CrossSellAntesDeCompraProximaNoHaceFallarLaCorrida) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    // Client 1 has ANTICIPAR and CRECER rows; the configured order lets CRECER win.
    core::config_priorizar_conflictos::actualizar_config_priorizar_conflictos(
        1, {{"orden_compra_proxima", core::plataforma::Valor{std::int64_t{6}}},
            {"orden_cross_sell", core::plataforma::Valor{std::int64_t{3}}}});
    const auto r = ejecutar_priorizar_consolidado(1);
    const Tabla& c = r->clientes;
    // The remaining checks all read row 0, so the test stops here if client 1 is not the first
    // row.
    ASSERT_EQ(c.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(c.textos("motores")[0], "ANTICIPAR + CRECER");
    // CROSS-SELL at order 3 comes before COMPRA PROXIMA at 6, so CRECER is chosen although
    // ANTICIPAR is present as well.
    EXPECT_EQ(c.textos("prioridad_orbel")[0], "3. CROSS-SELL");
    EXPECT_EQ(r->validacion["crecer_multimotor"], 0);
    EXPECT_TRUE(r->validacion_critica_correcta()) << r->validacion.dump(1);
}
