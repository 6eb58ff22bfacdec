/*
 * Checks how long gaps between a client's purchases are detected as restarts, stored, and then
 * used to retire older opportunities. The first two tests work on plain date lists; the Reinicios
 * fixture runs the rest against a store filled with sales. There the steps build on each other:
 * persisting writes the restarts found in the sales, marking stamps them with a base run, and the
 * obsolescence check reads that stamp. Archiving and the latest-restart lookup likewise see what
 * was persisted, so a restart visible in the sales alone does not reach them while the table
 * exists.
 */
#include <gtest/gtest.h>

#include "core/servicios/cartera_prueba.hpp"
#include "core/servicios/evolucion/reactivacion_operativa.hpp"

namespace {

namespace ro = core::servicios::reactivacion_operativa_v1;
using cartera_prueba::Almacen;
using cartera_prueba::serie;
using core::plataforma::Fecha;

// Builds a gap list of `veces` equal gaps followed by `final`, so repetir(9, 7, {90}) is nine
// weekly gaps and then the 90-day gap under test.
std::vector<int> repetir(int veces, int gap, std::vector<int> final = {}) {
    std::vector<int> r(static_cast<std::size_t>(veces), gap);
    r.insert(r.end(), final.begin(), final.end());
    return r;
}

TEST(DetectarReactivaciones, GapAgainstThePatternUpToThePreviousPurchase) {
    struct Caso {
        const char* nombre;
        std::vector<int> gaps;
        std::size_t reinicios;
        double umbral;  // of the last restart, or of the last gap when none
        const char* regla;
        // Empty when the absolute limit applies, since no habitual cycle was accepted.
        std::optional<double> ciclo;
    };
    // The expected thresholds fit three times the cycle, held between 90 and 365 days: 7 gives 21,
    // raised to 90; 40 gives 120; 150 gives 450, lowered to 365. Four earlier gaps are too few for
    // a cycle, five are enough. In the regularity pair the outer gaps lie 10 from a middle of 20
    // (0.5, accepted) and 51 from a middle of 100 (0.51, refused). A gap equal to the threshold
    // already counts as a restart.
    const std::vector<Caso> casos{
        {"364 dias sin patron", {364}, 0, 365.0, "LIMITE_ABSOLUTO", std::nullopt},
        {"365 dias sin patron", {365}, 1, 365.0, "LIMITE_ABSOLUTO", std::nullopt},
        {"pocas compras: siempre 365", {10, 10, 10, 10, 300}, 0, 365.0, "LIMITE_ABSOLUTO", std::nullopt},
        {"semanal y 90 dias", repetir(9, 7, {90}), 1, 90.0, "CICLO", 7.0},
        {"semanal y 89 dias", repetir(9, 7, {89}), 0, 90.0, "CICLO", 7.0},
        {"ciclo 40: umbral 120", repetir(6, 40, {120}), 1, 120.0, "CICLO", 40.0},
        {"ciclo 40 y 119 dias", repetir(6, 40, {119}), 0, 120.0, "CICLO", 40.0},
        {"ciclo 150 en todo el historial: techo 365", repetir(5, 150, {365}), 1, 365.0, "CICLO", 150.0},
        {"regularidad 0.5 usa el ciclo", {10, 10, 20, 30, 30, 90}, 1, 90.0, "CICLO", 20.0},
        {"regularidad 0.51 usa el limite", {49, 49, 100, 151, 151, 300}, 0, 365.0, "LIMITE_ABSOLUTO", std::nullopt},
    };
    for (const Caso& c : casos) {
        const auto fechas = serie(Fecha(2022, 3, 1), c.gaps);
        const auto r = ro::detectar_reactivaciones_fechas(5, fechas);
        // The count must hold before r.back() is read further down, hence an assertion that ends
        // the test.
        ASSERT_EQ(r.size(), c.reinicios) << c.nombre;
        // The last purchase is dropped and the one before it serves as the cut, so the gap being
        // judged cannot influence its own threshold. Each case has at least one gap, which keeps
        // size() - 2 in range.
        const auto u = ro::umbral_historico_desde_fechas(std::vector<Fecha>(fechas.begin(), fechas.end() - 1),
                                                         fechas[fechas.size() - 2]);
        EXPECT_DOUBLE_EQ(u.umbral_dias, c.umbral) << c.nombre;
        EXPECT_EQ(u.regla, c.regla) << c.nombre;
        EXPECT_EQ(u.ciclo_habitual, c.ciclo) << c.nombre;
        if (r.empty()) continue;
        const auto& x = r.back();
        EXPECT_EQ(x.cliente_id_orbel, 5);
        EXPECT_EQ(x.fecha_reactivacion, core::plataforma::texto_iso(fechas.back())) << c.nombre;
        EXPECT_EQ(x.fecha_ultima_compra_anterior, core::plataforma::texto_iso(fechas[fechas.size() - 2]));
        EXPECT_EQ(x.dias_inactivo, c.gaps.back());
        EXPECT_DOUBLE_EQ(x.umbral_historica_dias, c.umbral);
        EXPECT_EQ(x.regla_umbral, c.regla);
        EXPECT_EQ(x.ciclo_previo, c.ciclo);
        EXPECT_EQ(x.version_regla, ro::VERSION);
        // Detection leaves the base run empty; marcar_base_regla_actual fills it on stored rows.
        EXPECT_FALSE(x.ejecucion_base_regla);
    }
    // Calendar check of the first pair: 1 March 2022 to 1 March 2023.
    const auto r = ro::detectar_reactivaciones_fechas(5, {Fecha(2023, 3, 1), Fecha(2022, 3, 1), Fecha(2022, 3, 1)});
    // The dates go in newest first and with one repeated, so a single restart shows that input
    // order and duplicates do not matter.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fecha_reactivacion, "2023-03-01");
    EXPECT_EQ(r[0].dias_inactivo, 365);
}

TEST(DetectarReactivaciones, WindowsOfTheThreshold) {
    const Fecha corte(2024, 6, 30);
    struct Caso {
        std::vector<Fecha> fechas;
        const char* ventana;
        const char* regla;
    };
    // The window grows until it holds enough purchases for a cycle. Five gaps of 30 span 150 days
    // and fit in a year; five of 100 span 500 and need two; six of 200 span 1200 and need the
    // whole history. Three gaps are too few even there, so the window ends at HISTORICO with the
    // absolute limit.
    for (const Caso& c : std::vector<Caso>{
             {historial_prueba::fechas_con_gaps(corte, 0, repetir(5, 30)), "12_MESES", "CICLO"},
             {historial_prueba::fechas_con_gaps(corte, 10, repetir(5, 100)), "24_MESES", "CICLO"},
             {historial_prueba::fechas_con_gaps(corte, 10, repetir(6, 200)), "HISTORICO", "CICLO"},
             {historial_prueba::fechas_con_gaps(corte, 10, repetir(3, 30)), "HISTORICO", "LIMITE_ABSOLUTO"},
         }) {
        auto fechas = c.fechas;
        fechas.push_back(corte + 40);  // after the cut: left out
        const auto u = ro::umbral_historico_desde_fechas(fechas, corte);
        EXPECT_EQ(u.ventana_ciclo, c.ventana);
        EXPECT_EQ(u.regla, c.regla) << c.ventana;
    }
}

// Client 1 with two long gaps (restarts on 2023-03-01 and 2024-03-01), client
// 2 regular, client 3 with one gap whose restart is only in the sales.
struct Reinicios : ::testing::Test {
    Almacen a;
    void SetUp() override {
        // These gaps are 365 and 366 days, the second one crossing 29 February 2024. With so few
        // purchases the 365-day limit applies, and both reach it.
        a.compras(1, {Fecha(2022, 3, 1), Fecha(2023, 3, 1), Fecha(2024, 3, 1)});
        a.venta({.fecha = "2023-03-01 09:30:00", .cliente = 1, .producto = 2});  // same day: one purchase
        // A voided sale must not count as a purchase: it lies 424 days before the first valid one
        // and would add a third restart.
        a.venta({.fecha = "2021-01-01", .cliente = 1, .estado_documento = "ANULADA"});
        // Nine purchases 30 days apart give a 90-day threshold that no gap reaches.
        a.compras(2, serie(Fecha(2023, 1, 1), repetir(8, 30)));
    }
    std::int64_t filas() { return a.contar("SELECT COUNT(*) FROM reactivaciones_clientes"); }
};

TEST_F(Reinicios, StoredOncePerRestartKeepingTheBaseRunStamp) {
    const auto r = ro::persistir_reactivaciones(a.con(), 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].fecha_reactivacion, "2023-03-01");
    EXPECT_EQ(r[1].fecha_reactivacion, "2024-03-01");
    EXPECT_EQ(r[1].dias_inactivo, 366);
    // Spoils one stored row so that the next store reveals which columns it rewrites: the stamp 9
    // has to survive, while the zeroed days and the old update date have to be replaced.
    a.con().exec(
        "UPDATE reactivaciones_clientes SET ejecucion_base_regla=9, fecha_actualizacion='2000-01-01', "
        "dias_inactivo=0 WHERE fecha_reactivacion='2023-03-01'");

    ro::persistir_reactivaciones(a.con(), 1, std::string("2024-12-31"));
    // The same two restarts are found again under a later cut, and they update their rows instead
    // of adding new ones.
    EXPECT_EQ(filas(), 2);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM reactivaciones_clientes WHERE fecha_reactivacion='2023-03-01' AND "
                       "ejecucion_base_regla=9 AND dias_inactivo=365 AND fecha_actualizacion>'2000-01-01' AND "
                       "regla_umbral='LIMITE_ABSOLUTO' AND ciclo_previo IS NULL"),
              1);
    // Storing again does not invent a stamp for a row that had none.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM reactivaciones_clientes WHERE fecha_reactivacion='2024-03-01' AND "
                       "ejecucion_base_regla IS NULL"),
              1);
    // A cut before the second restart finds only the first one.
    EXPECT_EQ(ro::detectar_reactivaciones_empresa(a.con(), 1, std::string("2024-02-29T23:00:00")).size(), 1u);
}

TEST_F(Reinicios, LatestRestartOfAClient) {
    ro::persistir_reactivaciones(a.con(), 1);
    struct Caso {
        std::optional<std::string> corte;
        std::optional<std::string> fecha;
    };
    // Cuts are compared by day and include it: 08:00 on the restart day still finds that restart,
    // while the day before the first restart finds nothing.
    for (const Caso& c : std::vector<Caso>{{std::nullopt, "2024-03-01"},
                                           {"2024-02-29", "2023-03-01"},
                                           {"2024-03-01T08:00:00", "2024-03-01"},
                                           {"2023-02-28", std::nullopt}}) {
        const auto x = ro::ultima_reactivacion_cliente(a.con(), 1, 1, c.corte);
        // Comparing optionals checks in one step both whether a restart was found and its date.
        EXPECT_EQ(x ? std::optional(x->fecha_reactivacion) : std::nullopt, c.fecha) << c.corte.value_or("-");
    }
    // A restart only the sales show is not reported while the table is there.
    a.compras(3, {Fecha(2022, 1, 1), Fecha(2023, 6, 1)});
    // Client 3's gap of 516 days is well over the limit, but the sales were added after the store
    // ran, so the table has no row for it.
    EXPECT_FALSE(ro::ultima_reactivacion_cliente(a.con(), 1, 3));
    EXPECT_FALSE(ro::ultima_reactivacion_cliente(a.con(), 1, 2));

    // Without the table, it is derived from the sales.
    a.con().exec("DROP TABLE reactivaciones_clientes");
    const auto derivada = ro::ultima_reactivacion_cliente(a.con(), 1, 3);
    ASSERT_TRUE(derivada);
    EXPECT_EQ(derivada->fecha_reactivacion, "2023-06-01");
    EXPECT_EQ(derivada->fecha_ultima_compra_anterior, "2022-01-01");
    EXPECT_FALSE(derivada->ejecucion_base_regla);
}

TEST_F(Reinicios, AFailedStoreLeavesNoRestart) {
    // The trigger fails on the second restart, when the first may already be inserted. ABORT
    // undoes just the statement that raised it, so an earlier insert would survive unless the
    // whole store is rolled back together.
    a.con().exec(
        "CREATE TRIGGER falla AFTER INSERT ON reactivaciones_clientes "
        "WHEN NEW.fecha_reactivacion='2024-03-01' BEGIN SELECT RAISE(ABORT, 'disco'); END");
    EXPECT_THROW(ro::persistir_reactivaciones(a.con(), 1), std::exception);
    EXPECT_EQ(filas(), 0);
}

TEST_F(Reinicios, BaseRunStampAndObsoleteOpportunities) {
    // The cut leaves only the 2023 restart stored, so it can be stamped before any run has been
    // created here.
    ro::persistir_reactivaciones(a.con(), 1, std::string("2023-12-31"));
    // With no run to point to, the stamp is 0. That is a real value, distinct from NULL, and it
    // counts as already marked.
    EXPECT_EQ(ro::marcar_base_regla_actual(a.con(), 1), 0);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM reactivaciones_clientes WHERE ejecucion_base_regla=0"), 1);

    const auto e1 = a.ejecucion("2023-12-31");
    const auto e2 = a.ejecucion("2024-04-30");
    ro::persistir_reactivaciones(a.con(), 1);
    EXPECT_EQ(ro::marcar_base_regla_actual(a.con(), 1), e2);
    // Marking fills empty stamps only: the 2023 restart keeps its 0 although run e2 now exists.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM reactivaciones_clientes WHERE fecha_reactivacion='2023-03-01' AND "
                       "ejecucion_base_regla=0"),
              1);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM reactivaciones_clientes WHERE fecha_reactivacion='2024-03-01' AND "
                       "ejecucion_base_regla=" +
                       std::to_string(e2)),
              1);

    // Created after the marking, so it is later than the base run e2 of client 1's latest restart.
    const auto e3 = a.ejecucion("2024-05-31");
    struct Caso {
        const char* nombre;
        ro::OportunidadRef opp;
        bool obsoleta;
        bool con_reinicio;
    };
    // An opportunity is obsolete when its run is the base run or an earlier one, or when it names
    // no run. One from e3 is current, yet the restart is still returned with it, which is why the
    // two results are checked separately.
    for (const Caso& c : std::vector<Caso>{
             {"de la ejecucion base", {.cliente_id_orbel = 1, .ejecucion_id = e2}, true, true},
             {"de una anterior", {.cliente_id_orbel = 1, .ejecucion_id = e1}, true, true},
             {"de una posterior", {.cliente_id_orbel = 1, .ejecucion_id = e3}, false, true},
             {"sin ejecucion", {.cliente_id_orbel = 1}, true, true},
             {"cliente sin reinicio", {.cliente_id_orbel = 2, .ejecucion_id = e1}, false, false},
             {"sin cliente", {.ejecucion_id = e1}, false, false},
         }) {
        const auto r = ro::oportunidad_obsoleta_por_reactivacion(a.con(), c.opp);
        EXPECT_EQ(r.obsoleta, c.obsoleta) << c.nombre;
        EXPECT_EQ(r.reactivacion.has_value(), c.con_reinicio) << c.nombre;
    }
    // Without a base run there is nothing to compare with, so even an opportunity from the oldest
    // run is not called obsolete, though the restart is still reported.
    a.con().exec("UPDATE reactivaciones_clientes SET ejecucion_base_regla=NULL");
    const auto sin_base =
        ro::oportunidad_obsoleta_por_reactivacion(a.con(), {.cliente_id_orbel = 1, .ejecucion_id = e1});
    EXPECT_FALSE(sin_base.obsoleta);
    ASSERT_TRUE(sin_base.reactivacion);
    EXPECT_EQ(sin_base.reactivacion->fecha_reactivacion, "2024-03-01");
}

TEST_F(Reinicios, ArchivesOnlyStaleKeysFromBeforeTheRestart) {
    const auto vacio = a.ejecucion("2023-12-31");
    EXPECT_EQ(ro::archivar_oportunidades_previas(a.con(), 1, vacio).archivadas, 0);  // no restart stored yet
    ro::persistir_reactivaciones(a.con(), 1);  // latest restart of client 1: 2024-03-01

    const auto antes1 = a.ejecucion("2024-01-31");
    const auto antes2 = a.ejecucion("2024-03-01");  // on the restart day: still the old stage
    const auto despues = a.ejecucion("2024-04-30");
    const auto nueva = a.ejecucion("2024-05-31");
    // Of these six rows one qualifies. 1::RECUPERAR appears twice up to the restart day and not in
    // the new run; 1::CRECER is found again by `nueva`; 1::ANTICIPAR comes from a run after the
    // restart.
    a.oportunidad(antes1, 1, "1::RECUPERAR", "2024-01-31 10:00:00");
    const auto recuperar = a.oportunidad(antes2, 1, "1::RECUPERAR", "2024-03-01 10:00:00");
    a.oportunidad(antes1, 1, "1::CRECER", "2024-01-31 10:00:00");
    const auto despues_id = a.oportunidad(despues, 1, "1::ANTICIPAR", "2024-04-30 10:00:00");
    a.oportunidad(antes1, 2, "2::CRECER", "2024-01-31 10:00:00");  // client 2 never restarted
    a.oportunidad(nueva, 1, "1::CRECER", "2024-05-31 10:00:00");

    const auto r = ro::archivar_oportunidades_previas(a.con(), 1, nueva);
    EXPECT_EQ(r.archivadas, 1);
    SQLite::Statement s(a.con(),
                        "SELECT oportunidad_id, empresa_id, cliente_id_orbel, clave_oportunidad, fecha_reactivacion, "
                        "motivo FROM oportunidades_archivadas_reactivacion");
    ASSERT_TRUE(s.executeStep());
    EXPECT_EQ(s.getColumn(0).getInt64(), recuperar);  // the latest occurrence only
    EXPECT_EQ(s.getColumn(2).getInt64(), 1);
    EXPECT_EQ(s.getColumn(3).getString(), "1::RECUPERAR");
    EXPECT_EQ(s.getColumn(4).getString(), "2024-03-01");
    EXPECT_EQ(s.getColumn(5).getString(),
              "Archivada por nueva etapa operativa iniciada el 2024-03-01. La nueva ejecución no regeneró esta "
              "oportunidad con la evidencia posterior a la reactivación.");
    EXPECT_FALSE(s.executeStep());
    // The opportunity found after the restart stays current.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM oportunidades_archivadas_reactivacion WHERE oportunidad_id=" +
                       std::to_string(despues_id)),
              0);
    // Repeating the call for the same run archives nothing more, so it can be run again without
    // duplicates.
    EXPECT_EQ(ro::archivar_oportunidades_previas(a.con(), 1, nueva).archivadas, 0);
    // Archiving adds a record in its own table and leaves all six opportunities in place.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM oportunidades"), 6);
}

TEST_F(Reinicios, PurchasesSinceARestartPerProduct) {
    // Two sales of one product on one day make a single purchase.
    a.venta({.fecha = "2024-03-05", .cliente = 1, .producto = 2});
    a.venta({.fecha = "2024-03-05", .cliente = 1, .producto = 2});
    // This cancelled sale must stay out; counted, it would give product 2 a second purchase and
    // move `ultima` to 2024-04-01.
    a.venta({.fecha = "2024-04-01",
             .cliente = 1,
             .producto = 2,
             .venta_neta = 0.5,
             .costo_total = 100.0,
             .estado_documento = "CANCELADO"});
    // A product of 0 asks for all products, whereas the later call with 2 narrows the result to
    // that one.
    auto r = ro::compras_post_reactivacion(a.con(), 1, 1, "2024-03-01T00:00:00", 0);
    // Sorting by product makes the indexes below independent of the order in which rows are
    // returned.
    std::sort(r.begin(), r.end(),
              [](const auto& x, const auto& y) { return x.producto_id_orbel < y.producto_id_orbel; });
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].compras, 1);  // the restart day itself counts
    EXPECT_EQ(r[0].primera, "2024-03-01");
    EXPECT_EQ(r[1].compras, 1);
    EXPECT_EQ(r[1].ultima, "2024-03-05");
    const auto uno = ro::compras_post_reactivacion(a.con(), 1, 1, "2023-01-01", 2);
    ASSERT_EQ(uno.size(), 1u);
    // From 2023 on, product 2 was bought on 2023-03-01 and 2024-03-05; the first sale's 09:30 is
    // dropped from `primera`.
    EXPECT_EQ(uno[0].compras, 2);
    EXPECT_EQ(uno[0].primera, "2023-03-01");
}

}  // namespace
