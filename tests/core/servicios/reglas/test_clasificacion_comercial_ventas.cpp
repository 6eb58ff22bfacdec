/*
 * Checks the rule that separates real sales from symbolic-price bonus lines, working on a test
 * store. The tests insert sale lines through `Almacen`, run the automatic classifier or a manual
 * confirmation, then read back the stored rows and the answer of `es_venta_real_elegible`. Both
 * paths meet in one table, ventas_clasificacion_comercial: the classifier adds or refreshes rows,
 * while a confirmation sets the class by hand and survives later runs. The closing test makes an
 * insert fail halfway to check what remains in the store.
 */
#include <gtest/gtest.h>

#include "core/plataforma/errores.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/cartera_prueba.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace {

namespace cc = core::servicios::clasificacion_comercial_ventas_v1;
using cartera_prueba::Almacen;
using cartera_prueba::Linea;

// An alias is part of the SQL text and cannot be bound as a parameter, so its characters are
// filtered instead. "v; DROP TABLE ventas--" loses its spaces, semicolon and dashes and becomes
// the single identifier vDROPTABLEventas. When nothing is left, as with "'; --", the alias falls
// back to v.
TEST(ClausulaVentaReal, AliasKeepsOnlyLettersDigitsAndUnderscores) {
    struct Caso {
        std::string alias;
        std::string esperado;
    };
    for (const Caso& c : std::vector<Caso>{
             {"vt", "vt"}, {"x_1", "x_1"}, {"v; DROP TABLE ventas--", "vDROPTABLEventas"}, {"", "v"}, {"'; --", "v"}}) {
        const std::string clausula = cc::clausula_venta_real(c.alias);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(clausula.rfind(c.esperado + ".tratamiento_movimiento='VENTA'\n", 0), 0u) << c.alias;
        EXPECT_NE(clausula.find("COALESCE(" + c.esperado + ".cantidad,0)>0"), std::string::npos) << c.alias;
        // The filtered alias must also reach the inner query, or the classification lookup would
        // not be tied to the outer sale line.
        EXPECT_NE(clausula.find("WHERE vcc.venta_id=" + c.esperado + ".venta_id"), std::string::npos) << c.alias;
        EXPECT_EQ(clausula.find(';'), std::string::npos) << c.alias;
        EXPECT_EQ(clausula.back(), ')');
    }
}

// Each case alters a default line that counts as a sale, so a false result points at the altered
// field. The status is compared trimmed and without regard to case, but as a whole: " Cancelada
// \n" is rejected while "CANCELADO PARCIAL" passes. The movement is matched exactly, so "venta"
// fails.
TEST(ClausulaVentaReal, DecidesWhichLinesAreRealSales) {
    Almacen a;
    struct Caso {
        const char* nombre;
        Linea linea;
        bool real;
    };
    const std::vector<Caso> casos{
        {"normal", {}, true},
        {"estado vacio", {.estado_documento = ""}, true},
        {"anulada minusculas", {.estado_documento = "anulada"}, false},
        {"anulada con blanco delante", {.estado_documento = " ANULADA"}, false},
        {"cancelado con tabulador", {.estado_documento = "CANCELADO\t"}, false},
        {"emitida", {.estado_documento = "EMITIDA"}, true},
        {"cancelled en minusculas", {.estado_documento = "cancelled"}, false},
        {"cancelada mixta con blancos", {.estado_documento = " Cancelada \n"}, false},
        {"valida con ele", {.estado_documento = "válida"}, true},
        {"cancelado con sufijo", {.estado_documento = "CANCELADO PARCIAL"}, true},
        {"movimiento en minusculas", {.tratamiento = "venta"}, false},
        {"cantidad cero", {.cantidad = 0}, false},
        {"importe nulo", {.venta_neta = std::nullopt}, false},
        {"importe negativo", {.venta_neta = -5.0}, false},
    };
    for (const Caso& c : casos) {
        const auto id = a.venta(c.linea);
        EXPECT_EQ(cc::es_venta_real_elegible(a.con(), id), c.real) << c.nombre;
    }
    // An id without a sale line answers false instead of raising an error.
    EXPECT_FALSE(cc::es_venta_real_elegible(a.con(), 999999));
}

// Amount, cost and ratio limits apply together, on top of being a real sale. 1.00 over 99 gives
// about 0.0101 and fails on the ratio; 1.01 over 1000 has a low ratio but too large an amount;
// 0.001 over 0.99 fails on the cost alone. The values 1.00, 1.0 and 0.01 themselves are still
// accepted.
TEST(ClasificarBonificaciones, SymbolicAmountBoundaries) {
    Almacen a;
    struct Caso {
        const char* nombre;
        Linea linea;
        bool candidata;
    };
    // 0.164 and 16.4 have no exact binary form, so their quotient may land just beside 0.01; that
    // line must still be a candidate.
    const std::vector<Caso> casos{
        {"1.00 sobre 100: ratio justo 0.01", {.venta_neta = 1.00, .costo_total = 100.0}, true},
        {"0.164 sobre 16.4: ratio 0.01 salvo redondeo", {.venta_neta = 0.164, .costo_total = 16.4}, true},
        {"1.00 sobre 99", {.venta_neta = 1.00, .costo_total = 99.0}, false},
        {"1.01 sobre 1000", {.venta_neta = 1.01, .costo_total = 1000.0}, false},
        {"costo 0.99", {.venta_neta = 0.001, .costo_total = 0.99}, false},
        {"costo 1 justo", {.venta_neta = 0.01, .costo_total = 1.0}, true},
        {"anulada", {.venta_neta = 0.5, .costo_total = 500.0, .estado_documento = "anulada"}, false},
        {"movimiento en minusculas", {.venta_neta = 0.5, .costo_total = 500.0, .tratamiento = "venta"}, false},
    };
    std::vector<std::int64_t> ids;
    for (const Caso& c : casos) ids.push_back(a.venta(c.linea));

    const auto r = cc::clasificar_posibles_bonificaciones(a.con(), 1);
    std::int64_t esperadas = 0;
    for (std::size_t i = 0; i < casos.size(); ++i) {
        // A bool adds 1 or 0, so the table itself yields the expected total, here 3.
        esperadas += casos[i].candidata;
        SQLite::Statement s(a.con(), "SELECT clasificacion FROM ventas_clasificacion_comercial WHERE venta_id=?");
        s.bind(1, ids[i]);
        // The step returns true only when a row exists: a line that is no candidate must get no
        // row at all, not a row with another class.
        EXPECT_EQ(s.executeStep(), casos[i].candidata) << casos[i].nombre;
    }
    EXPECT_EQ(r.candidatas, esperadas);
    EXPECT_EQ(r.insertadas, esperadas);
    EXPECT_EQ(r.existentes, 0);
    EXPECT_EQ(r.version, cc::VERSION);
    EXPECT_DOUBLE_EQ(r.regla.ratio_max, 0.01);

    // The first candidate stops being a real sale and leaves the engines' view.
    EXPECT_FALSE(cc::es_venta_real_elegible(a.con(), ids[0]));
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM ventas_motor WHERE venta_id=" + std::to_string(ids[0])), 0);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM ventas_motor WHERE venta_id=" + std::to_string(ids[2])), 1);
}

TEST(ClasificarBonificaciones, RerunRefreshesRuleRowsAndNeverTouchesConfirmations) {
    Almacen a;
    const auto auto_id = a.venta({.venta_neta = 0.5, .costo_total = 200.0});
    const auto real_id = a.venta({.venta_neta = 0.5, .costo_total = 300.0});
    const auto otra_carga = a.venta({.venta_neta = 0.5, .costo_total = 400.0});
    a.con().exec("INSERT INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (3, 1, 'c.csv')");
    // Moving this line to load 3 keeps it out of the first run, whose last argument limits it to
    // load 1.
    a.con().exec("UPDATE ventas SET carga_id=3 WHERE venta_id=" + std::to_string(otra_carga));

    const auto primera = cc::clasificar_posibles_bonificaciones(a.con(), 1, 1);
    EXPECT_EQ(primera.candidatas, 2);
    EXPECT_EQ(primera.insertadas, 2);
    cc::confirmar(a.con(), real_id, false, "ana");
    // These marker values show whether the next run rewrites the date and the reason of a row
    // nobody confirmed.
    a.con().exec("UPDATE ventas_clasificacion_comercial SET fecha_clasificacion='viejo', motivo='x' WHERE venta_id=" +
                 std::to_string(auto_id));

    const auto segunda = cc::clasificar_posibles_bonificaciones(a.con(), 1);
    // Candidates are counted by their amounts, so the confirmed line is still among them: 3
    // candidates are 1 new row plus 2 existing ones.
    EXPECT_EQ(segunda.candidatas, 3);
    EXPECT_EQ(segunda.insertadas, 1);
    EXPECT_EQ(segunda.existentes, 2);

    SQLite::Statement s(a.con(),
                        "SELECT clasificacion, confirmacion_usuario, motivo, fecha_clasificacion, usuario_confirmacion "
                        "FROM ventas_clasificacion_comercial WHERE venta_id=?");
    s.bind(1, auto_id);
    ASSERT_TRUE(s.executeStep());
    EXPECT_EQ(s.getColumn(2).getString(), cc::MOTIVO_AUTOMATICO);
    EXPECT_NE(s.getColumn(3).getString(), "viejo");
    // SQLite refuses new bindings on a stepped statement until it is reset.
    s.reset();
    s.bind(1, real_id);
    ASSERT_TRUE(s.executeStep());
    EXPECT_EQ(s.getColumn(0).getString(), cc::CLASE_VENTA_REAL);
    EXPECT_EQ(s.getColumn(1).getInt(), 1);
    EXPECT_EQ(s.getColumn(4).getString(), "ana");
    EXPECT_TRUE(cc::es_venta_real_elegible(a.con(), real_id));
}

TEST(ConfirmarVenta, BonusThenRealSaleKeepsTheFirstRowsOrigin) {
    Almacen a;
    const auto id = a.venta({.venta_neta = 50.0, .costo_total = std::nullopt});
    const auto bono = cc::confirmar(a.con(), id, true);
    EXPECT_EQ(bono.clasificacion, cc::CLASE_CONFIRMADA);
    EXPECT_FALSE(cc::es_venta_real_elegible(a.con(), id));
    a.con().exec("UPDATE ventas_clasificacion_comercial SET fecha_clasificacion='2020-01-01T00:00:00'");
    // Amounts that no longer look symbolic do not bring a confirmed bonus back.
    a.con().exec("UPDATE ventas SET venta_neta=500, costo_total=10");
    cc::clasificar_posibles_bonificaciones(a.con(), 1);
    EXPECT_FALSE(cc::es_venta_real_elegible(a.con(), id));

    const auto real = cc::confirmar(a.con(), id, false, "luis");
    EXPECT_EQ(real.venta_id, id);
    EXPECT_EQ(real.clasificacion, cc::CLASE_VENTA_REAL);
    SQLite::Statement s(a.con(),
                        "SELECT clasificacion, clasificacion_auto, fecha_clasificacion, motivo, ratio_venta_costo, "
                        "COUNT(*) OVER () FROM ventas_clasificacion_comercial");
    ASSERT_TRUE(s.executeStep());
    EXPECT_EQ(s.getColumn(0).getString(), cc::CLASE_VENTA_REAL);
    // The line never met the automatic rule: it had no cost at first and 500 over 10 later. The
    // automatic class therefore comes from the bonus confirmation, and the reversal keeps it
    // together with the original date.
    EXPECT_EQ(s.getColumn(1).getString(), cc::CLASE_POSIBLE);
    EXPECT_EQ(s.getColumn(2).getString(), "2020-01-01T00:00:00");
    EXPECT_EQ(s.getColumn(3).getString(), "Confirmación manual de venta real.");
    // The first confirmation had no cost to divide by, so 500 / 10 = 50 shows that the second one
    // worked out the ratio from the current amounts.
    EXPECT_DOUBLE_EQ(s.getColumn(4).getDouble(), 50.0);
    // The window count covers the whole table, so 1 proves that the second confirmation updated
    // the row instead of adding another.
    EXPECT_EQ(s.getColumn(5).getInt(), 1);
    EXPECT_TRUE(cc::es_venta_real_elegible(a.con(), id));
}

TEST(ConfirmarVenta, NullOrZeroCostStoresNoRatioAndAMissingLineWritesNothing) {
    Almacen a;
    // A zero cost cannot be a divisor, so the ratio is stored as NULL. Confirming a real sale
    // directly also leaves the automatic class NULL, and the omitted user is recorded as USUARIO.
    const auto sin_costo = a.venta({.costo_total = 0.0});
    cc::confirmar(a.con(), sin_costo, false);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM ventas_clasificacion_comercial WHERE ratio_venta_costo IS NULL "
                       "AND clasificacion_auto IS NULL AND usuario_confirmacion='USUARIO'"),
              1);
    try {
        cc::confirmar(a.con(), 424242, true);
        FAIL() << "sin error";
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "La venta indicada no existe.");
    }
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM ventas_clasificacion_comercial"), 1);
}

TEST(ResumenClasificacion, CountsRowsClientsAndCostPerClass) {
    Almacen a;
    a.venta({.cliente = 1, .venta_neta = 0.5, .costo_total = 100.0});
    a.venta({.cliente = 1, .venta_neta = 0.5, .costo_total = 200.0});
    a.venta({.cliente = 2, .venta_neta = 0.5, .costo_total = 300.0});
    const auto real = a.venta({.cliente = 3, .costo_total = std::nullopt});
    EXPECT_TRUE(cc::resumen(a.con(), 1).empty());
    cc::clasificar_posibles_bonificaciones(a.con(), 1);
    cc::confirmar(a.con(), real, false);

    const auto r = cc::resumen(a.con(), 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.begin()->first, cc::CLASE_POSIBLE);
    const auto& posible = r.at(std::string(cc::CLASE_POSIBLE));
    EXPECT_EQ(posible.registros, 3);
    // Clients are counted once each: the three lines belong to 1, 1 and 2. Their costs add up to
    // 100 + 200 + 300.
    EXPECT_EQ(posible.clientes, 2);
    EXPECT_DOUBLE_EQ(posible.costo, 600.0);
    // A class whose only line has a null cost reports 0.0.
    EXPECT_DOUBLE_EQ(r.at(std::string(cc::CLASE_VENTA_REAL)).costo, 0.0);
}

TEST(ClasificarBonificaciones, AFailureLeavesTheStoreAsItWas) {
    Almacen a;
    const auto previa = a.venta({.venta_neta = 0.5, .costo_total = 100.0});
    cc::confirmar(a.con(), previa, true);
    a.venta({.venta_neta = 0.5, .costo_total = 200.0});
    a.venta({.venta_neta = 0.5, .costo_total = 300.0});
    // One row exists already, so the first new insert makes 2 and passes, and the second makes 3
    // and aborts. ABORT undoes just the failing statement, so a row written by an earlier
    // statement has to be rolled back by the classifier.
    a.con().exec(
        "CREATE TRIGGER falla AFTER INSERT ON ventas_clasificacion_comercial "
        "WHEN (SELECT COUNT(*) FROM ventas_clasificacion_comercial) >= 3 BEGIN SELECT RAISE(ABORT, 'disco'); END");

    // On its own transaction, and inside a caller's open one.
    EXPECT_THROW(cc::clasificar_posibles_bonificaciones(a.con(), 1), std::exception);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM ventas_clasificacion_comercial"), 1);
    {
        core::sqlite_context::Transaccion t(a.con(), core::sqlite_context::Transaccion::Modo::inmediata);
        a.con().exec("UPDATE ventas SET documento='propio' WHERE venta_id=" + std::to_string(previa));
        EXPECT_THROW(cc::clasificar_posibles_bonificaciones(a.con(), 1), std::exception);
        // The failed run must undo its own rows without closing the caller's transaction, so the
        // caller can still commit its earlier update.
        EXPECT_TRUE(t.activa());
        t.confirmar();
    }
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM ventas_clasificacion_comercial"), 1);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM ventas WHERE documento='propio'"), 1);
}

}  // namespace
