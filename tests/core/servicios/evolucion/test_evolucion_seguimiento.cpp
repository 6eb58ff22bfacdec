// The per-load evolution evaluator: value conversions, schema guard, readers,
// classification rules and the two read entries.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <limits>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"
#include "core/servicios/reglas/seguimiento_automatico.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace es = core::servicios::evolucion_seguimiento_v1;
namespace lr = core::servicios::lectura_registros;
using namespace es::detalle;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::Linea;
using pruebas::seguimiento::error_de;

// Wraps the literal in std::string explicitly so that the Valor holds text. Checks such as the one
// on the date of a management compare two Valor objects, and they match when both hold the same
// text.
Valor t(const char* s) { return Valor{std::string(s)}; }

TEST(EvolucionConversiones, RealesEnterosYTextos) {
    // The default 7.0 differs from what the readable inputs in this test give, so a 7.0 can come
    // only from the fallback. A decimal comma is not read as 2 or 2.5, and NaN and infinity fall
    // back too, which keeps non-finite numbers out of later sums.
    EXPECT_EQ(_f(Valor{}, 7.0), 7.0);
    EXPECT_EQ(_f(t(" 2.5 "), 7.0), 2.5);
    EXPECT_EQ(_f(t("2,5"), 7.0), 7.0);
    EXPECT_EQ(_f(Valor{std::numeric_limits<double>::quiet_NaN()}, 7.0), 7.0);
    EXPECT_EQ(_f(t("inf"), 7.0), 7.0);
    EXPECT_EQ(_f(Valor{true}), 1.0);
    EXPECT_EQ(_i(t("7")), 7);
    // Text must be a whole number as written: "7.0" falls back to -1 although its value is whole.
    // A double is cut toward zero instead, so 7.9 gives 7 and -7.9 gives -7, not -8.
    EXPECT_EQ(_i(t("7.0"), -1), -1);
    EXPECT_EQ(_i(Valor{7.9}), 7);
    EXPECT_EQ(_i(Valor{-7.9}), -7);
    EXPECT_EQ(_i(Valor{}, 3), 3);
    // Edges are trimmed, runs of spaces and tabs become one space, accents are dropped and letters
    // go to upper case. Detector names can therefore be matched however they were typed.
    EXPECT_EQ(_norm(t("  Caída   de\tventas ")), "CAIDA DE VENTAS");
    EXPECT_EQ(_norm(Valor{}), "");
    // The time of day is dropped. Empty text, null and day-first text give an empty result rather
    // than a guessed date, so callers must test the result before using it.
    EXPECT_EQ(_to_date(t("2024-03-05 10:22:00")), Fecha(2024, 3, 5));
    EXPECT_FALSE(_to_date(t("")));
    EXPECT_FALSE(_to_date(t("05/03/2024")));
    EXPECT_FALSE(_to_date(Valor{}));
}

// The size is cast to a signed type because the tests below subtract two of these counts and
// compare the result with plain int literals.
std::int64_t columnas(SQLite::Database& con, const char* tabla) {
    return static_cast<std::int64_t>(_columns(con, tabla).size());
}

TEST(EvolucionEsquema, BaseVaciaCreaTodoYReportaLasSieteTablas) {
    const auto dir = pruebas::nueva_carpeta_aplicacion("esquema_vacio");
    SQLite::Database con(dir / "vacia.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    es::ensure_schema(con);
    // On an empty file ensure_schema alone must give 31 columns here and 50 in the other table. A
    // column added to or dropped from the schema changes these totals, and they have to be updated
    // with it.
    EXPECT_EQ(columnas(con, "analisis_cargas"), 16 + 15);
    EXPECT_EQ(columnas(con, "evolucion_oportunidades"), 23 + 27);
    // The indexes are looked up by name, so renaming one fails the check even if the table still
    // has four.
    EXPECT_EQ(con.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name IN "
                             "('ux_evolucion_carga_clave','ix_evolucion_periodo','ix_evolucion_estado',"
                             "'ix_evolucion_gestion')")
                  .getInt(),
              4);
    // The validation still reports seven tables after ensure_schema has run: it creates the
    // evolution tables but leaves the required base tables to be supplied elsewhere. The first and
    // last messages pin the order of the list.
    const auto p = es::validar_esquema_base(con);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p.front(), "Falta tabla requerida: cargas");
    EXPECT_EQ(p.back(), "Falta tabla requerida: seguimiento");
    // A view named like a required table is no table.
    con.exec("CREATE VIEW cargas AS SELECT 1 AS carga_id");
    EXPECT_EQ(es::validar_esquema_base(con).front(), "Falta tabla requerida: cargas");
}

TEST(EvolucionEsquema, FormaDelAlmacenGanaSusColumnasUnaVezYLasFilasLeenLosDefectos) {
    Almacen a;
    // Almacen already has both tables in a shorter form, so the counts are taken before
    // ensure_schema and the checks look at the gain, not at a total.
    const auto antes_a = columnas(a.con, "analisis_cargas");
    const auto antes_e = columnas(a.con, "evolucion_oportunidades");
    // The row goes in before the new columns exist. What it shows in them later can come only from
    // ensure_schema, either through a column default or through a step that fills old rows.
    a.con.exec(
        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, cliente_id_orbel, evolucion_comercial) "
        "VALUES (" +
        std::to_string(a.carga_id) + ", 1, 1, 'SIN_CAMBIO')");
    es::ensure_schema(a.con);
    EXPECT_EQ(columnas(a.con, "analisis_cargas") - antes_a, 14);
    EXPECT_EQ(columnas(a.con, "evolucion_oportunidades") - antes_e, 26);
    // One sum checks two columns: in SQL a NULL in either would make the whole sum NULL instead of
    // 0.
    EXPECT_EQ(a.contar("SELECT impactado_carga + gestion_previa FROM evolucion_oportunidades"), 0);
    // std::get throws if the value is not held as a double, so this checks the type of the default
    // as well as its amount.
    EXPECT_EQ(std::get<double>(a.valor("SELECT venta_cliente_carga FROM evolucion_oportunidades")), 0.0);
    EXPECT_TRUE(core::plataforma::es_nulo(a.valor("SELECT periodo_resultado FROM evolucion_oportunidades")));
    const auto total = columnas(a.con, "evolucion_oportunidades");
    // A second call must find nothing to add. Analyses call this on stores that already have the
    // columns, so repeating it has to be harmless to the table's shape.
    es::ensure_schema(a.con);
    EXPECT_EQ(columnas(a.con, "evolucion_oportunidades"), total);
    // The argument is a whole column declaration, yet an existing column of that name is enough to
    // stop it. The false result tells the caller that nothing was added.
    EXPECT_FALSE(_add_column_if_missing(a.con, "evolucion_oportunidades", "cliente TEXT"));
    EXPECT_TRUE(es::validar_esquema_base(a.con).empty());
}

// A store whose rows were written before they named their first prior
// management's movement gets it once, with the column: the key's movement
// recorded at the row's time; a row without prior management names none.
TEST(EvolucionEsquema, LasFilasGuardadasNombranSuGestionAlGanarLaColumna) {
    Almacen a;
    // These two columns are added by hand so that rows can carry a prior management while the
    // movement's id column is still missing. That is the state in which ensure_schema has to fill
    // the id.
    for (const char* c : {"gestion_previa INTEGER DEFAULT 0", "fecha_primera_gestion TEXT"})
        a.con.exec(std::string("ALTER TABLE evolucion_oportunidades ADD COLUMN ") + c);
    a.cliente(2, "DOS");
    const auto run = a.ejecucion("2024-05-31");
    const auto k = a.oportunidad({.ejecucion = run, .clave = std::string("K")});
    const auto otra = a.oportunidad({.ejecucion = run, .cliente = 2, .clave = std::string("OTRA")});
    // Returns the rowid of the new movement, which is the value the evolution row is expected to
    // name after the column is gained.
    const auto movimiento = [&](std::int64_t op, const char* fecha) {
        a.con.exec("INSERT INTO seguimiento (oportunidad_id, estado, fecha, usuario) VALUES (" + std::to_string(op) +
                   ", 'EN_GESTION', '" + fecha + "', 'Ana')");
        return a.con.getLastInsertRowid();
    };
    // An earlier movement of the same key, with its id ignored. The stored row says 2 June at
    // 10:00, so choosing the key's earliest movement, 1 June at 09:00, would name the wrong one.
    movimiento(k, "2024-06-01 09:00:00");
    const auto gestion = movimiento(k, "2024-06-02 10:00:00");
    movimiento(otra, "2024-06-02 10:00:00");  // another key's movement of the same second
    // Both rows get the same stored time. They differ in key and in the gestion_previa flag, so a
    // row flagged 0 must stay unnamed even though movements of that very second exist.
    const auto fila = [&](const char* clave, int previa) {
        a.con.exec(
            "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, cliente_id_orbel, "
            "evolucion_comercial, gestion_previa, fecha_primera_gestion) VALUES (" +
            std::to_string(a.carga_id) + ", 1, '" + clave + "', 1, 'RECUPERADO', " + std::to_string(previa) +
            ", '2024-06-02 10:00:00')");
    };
    fila("K", 1);
    fila("SIN", 0);
    es::ensure_schema(a.con);
    // Three movements exist and one fits both conditions. The first shares the key but not the
    // time, the third shares the time but not the key, so the fill has to match on the two
    // together.
    EXPECT_EQ(a.contar("SELECT seguimiento_primera_gestion_id FROM evolucion_oportunidades WHERE "
                       "clave_oportunidad='K'"),
              gestion);
    EXPECT_TRUE(
        core::plataforma::es_nulo(a.valor("SELECT seguimiento_primera_gestion_id FROM "
                                          "evolucion_oportunidades WHERE clave_oportunidad='SIN'")));
}

TEST(EvolucionEsquema, ColumnasFaltantesEnOrden) {
    const auto dir = pruebas::nueva_carpeta_aplicacion("esquema_faltan");
    SQLite::Database con(dir / "x.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // SQLite accepts columns without a type, and here just the names matter. The table has nine of
    // its required columns and lacks costo_total and documento.
    con.exec(
        "CREATE TABLE ventas (venta_id, empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
        "producto_id_orbel, cantidad, venta_neta)");
    const auto p = es::validar_esquema_base(con);
    // Position 1 is ventas because the missing cargas table is reported first. The absent columns
    // of one table share a single message, joined with commas, instead of giving one message each.
    EXPECT_EQ(p[1], "ventas: faltan columnas costo_total, documento");
}

// ---- Readers ---------------------------------------------------------------------------

FilaVenta venta(const char* mov, double cantidad, double neta, double costo, Valor guardada = {}) {
    FilaVenta f;
    f.tratamiento_movimiento = t(mov);
    f.cantidad = Valor{cantidad};
    f.venta_neta = Valor{neta};
    f.costo_total = Valor{costo};
    // By default the stored classification is null, and the line is then judged by its treatment,
    // quantity, net amount and cost. Passing a value tests how far a stored one overrides that.
    f.clasificacion_guardada = std::move(guardada);
    return f;
}

// A recognised stored classification decides first: an adjustment with quantity 0 is eligible once
// confirmed as a real sale. Case does not matter, but the underscores do: "VENTA REAL CONFIRMADA"
// is not recognised and the line falls back to the rules on its own figures.
TEST(EvolucionLectores, ElegibilidadDeUnaLinea) {
    // The cases pin the edge of a possible bonus. A net of 1.00 with a cost of 100 is one, while
    // 1.01 with a cost of 500 is a sale. The cost also has a say: 0.50 with cost -80 is a possible
    // bonus, but 0.50 with cost 0 is a sale. Quantity 0 is not eligible.
    struct Caso {
        FilaVenta f;
        bool elegible;
        std::string clase;
    } casos[] = {
        {venta("AJUSTE", 0, 10, 5, t("VENTA_REAL_CONFIRMADA")), true, "VENTA_REAL_CONFIRMADA"},
        {venta("VENTA", 1, 10, 5, t("bonificacion_confirmada")), false, "BONIFICACION_CONFIRMADA"},
        {venta("VENTA", 1, 10, 5, t("VENTA REAL CONFIRMADA")), true, "VENTA_REAL_ELEGIBLE"},
        {venta("VENTA", 2, 0.50, -80), false, "POSIBLE_BONIFICACION"},
        {venta("VENTA", 1, 1.00, 100), false, "POSIBLE_BONIFICACION"},
        {venta("VENTA", 1, 1.01, 500), true, "VENTA_REAL_ELEGIBLE"},
        {venta("venta", 1, 0.50, 0), true, "VENTA_REAL_ELEGIBLE"},
        {venta("AJUSTE", 1, 10, 5), false, "NO_ELEGIBLE"},
        {venta("VENTA", 0, 10, 5), false, "NO_ELEGIBLE"},
    };
    for (const auto& c : casos) {
        const auto [e, clase] = _venta_clasificacion(c.f);
        EXPECT_EQ(e, c.elegible) << clase;
        EXPECT_EQ(clase, c.clase);
    }
}

TEST(EvolucionLectores, VentanasMedianasYMargen) {
    Almacen a;
    a.producto(7, "SIETE");
    a.cliente(2, "DOS");
    a.cliente(3, "TRES");
    // Months Jan..Jul 2024 before 15 July: 100, 300, 200, 400 and one negative month.
    a.linea({.cliente = 1, .fecha = "2024-01-10", .venta_neta = 999.0});  // before the window
    a.linea({.cliente = 1, .fecha = "2024-02-05", .venta_neta = 100.0});
    a.linea({.cliente = 1, .fecha = "2024-03-05", .venta_neta = 300.0});
    a.linea({.cliente = 1, .fecha = "2024-04-05", .venta_neta = 200.0});
    a.linea({.cliente = 1, .fecha = "2024-05-05", .venta_neta = 400.0});
    // This line must not count as a month. With June at -50 the five values would be -50, 100,
    // 200, 300 and 400, and their median would be 200 instead of 250.
    a.linea({.cliente = 1, .fecha = "2024-06-05", .tratamiento = "AJUSTE", .venta_neta = -50.0});
    a.linea({.cliente = 1, .fecha = "2024-07-15", .venta_neta = 5000.0});  // the day itself is excluded
    Lector l(a.con);
    // The months left are 100, 200, 300 and 400, and the median is the mean of the middle two,
    // (200 + 300) / 2 = 250. Taking in either January's 999 or the 5000 of 15 July would move it
    // to 300.
    EXPECT_EQ(l._median_monthly_sales(1, 1, Fecha(2024, 7, 15)), 250.0);
    // A client without lines gives 0.0, not an error. The state rules read a level of 0 as no
    // known level.
    EXPECT_EQ(l._median_monthly_sales(1, 99, Fecha(2024, 7, 15)), 0.0);
    // The window is 30 days long and includes its last day. Ending on 4 June it starts on 6 May
    // and just misses the sale of 5 May. Ending on 5 May it takes that day's 400 but not the 200
    // of 5 April. The monthly median above, by contrast, leaves out the day it is given.
    EXPECT_EQ(l._rolling_sales(1, 1, Fecha(2024, 6, 4)), 0.0);
    EXPECT_EQ(l._rolling_sales(1, 1, Fecha(2024, 5, 5)), 400.0);

    // Product events: one document on one day is one event; a line without document is its own.
    a.linea({.cliente = 2, .producto = 7, .fecha = "2024-06-01", .venta_neta = 20.0, .documento = "F1"});
    a.linea({.cliente = 2, .producto = 7, .fecha = "2024-06-01", .venta_neta = 20.0, .documento = "F1"});
    a.linea({.cliente = 2, .producto = 7, .fecha = "2024-06-10", .venta_neta = 60.0});
    a.linea({.cliente = 2, .producto = 7, .fecha = "2024-06-20", .venta_neta = 100.0, .documento = "F3"});
    // A Lector keeps the lines of a client after the first read, so the tests make a new one after
    // inserting more lines.
    Lector l2(a.con);
    // The events are worth 40 (the two F1 lines together), 60 and 100, so the median is 60.
    // Counting the F1 lines apart would give 20, 20, 60 and 100, with a median of 40.
    EXPECT_EQ(l2._median_product_event(1, 2, 7, Fecha(2024, 7, 1)), 60.0);

    a.linea({.cliente = 3, .fecha = "2024-06-01", .venta_neta = 100.0, .costo_total = 90.0});
    const std::int64_t ultima = a.linea({.cliente = 3, .fecha = "2024-06-02", .venta_neta = 50.0, .costo_total = 70.0});
    Lector l3(a.con);
    const auto m = l3._margin_window(1, 3, 0, Fecha(2024, 6, 1), Fecha(2024, 6, 30));
    // The two lines earn 100 - 90 = 10 and 50 - 70 = -20, which add up to -10. The fraction
    // divides that by the 150 sold, not by the cost.
    EXPECT_DOUBLE_EQ(m.margen, -10.0);
    EXPECT_NEAR(m.fraccion, -10.0 / 150.0, 1e-12);
    ASSERT_TRUE(m.ultima);
    EXPECT_EQ(m.ultima->venta_id, ultima);
    // A window without sales gives 0 for the fraction instead of dividing by zero, and ultima
    // stays empty, so it must be tested before it is read.
    const auto vacia = l3._margin_window(1, 3, 0, Fecha(2023, 1, 1), Fecha(2023, 1, 2));
    EXPECT_EQ(vacia.margen, 0.0);
    EXPECT_EQ(vacia.fraccion, 0.0);
    EXPECT_FALSE(vacia.ultima);
    // Each client's lines are read from the store once.
    l3._ventas_cliente(1, 3, std::nullopt, std::nullopt);
    EXPECT_EQ(l3.clientes_leidos(), 1u);
}

TEST(EvolucionLectores, LineasDelClienteComoLasFiltraSQLite) {
    Almacen a;
    // The lines are inserted out of date order so that id order and day order disagree. The text
    // "pendiente" is no date for SQLite, and the line still has to appear when no bounds are
    // given.
    const auto sin_dia = a.linea({.cliente = 1, .fecha = "pendiente", .venta_neta = 5.0});
    const auto bono = a.linea({.cliente = 1, .fecha = "2024-06-02", .venta_neta = 7.0});
    const auto ajuste = a.linea({.cliente = 1, .fecha = "2024-06-02", .tratamiento = "AJUSTE", .venta_neta = 9.0});
    // This line has the later hour but the lower id of the two on 1 June, and it is expected
    // first. The order goes by day and then by id; the time of day plays no part.
    const auto segunda = a.linea({.cliente = 1, .fecha = "2024-06-01 18:00:00", .venta_neta = 3.0});
    const auto primera = a.linea({.cliente = 1, .fecha = "2024-06-01", .venta_neta = 4.0});
    // The stored classes reverse what the treatment alone would give: the ordinary sale drops out
    // and the adjustment stays in.
    a.clasificar(bono, "BONIFICACION_CONFIRMADA");
    a.clasificar(ajuste, "VENTA_REAL_CONFIRMADA");
    Lector l(a.con);
    const auto ids = [](const Filas& f) {
        std::vector<std::int64_t> r;
        for (const auto& x : f) r.push_back(x.venta_id);
        return r;
    };
    // Without bounds a line SQLite cannot date comes first; same-day lines in id order.
    EXPECT_EQ(ids(l._ventas_cliente(1, 1, std::nullopt, std::nullopt)),
              (std::vector<std::int64_t>{sin_dia, segunda, primera, ajuste}));
    // Bounds are whole days and both are included, so the line of 18:00 belongs to 1 June. The
    // undatable line disappears as soon as there are bounds to compare with.
    EXPECT_EQ(ids(l._ventas_cliente(1, 1, Fecha(2024, 6, 1), Fecha(2024, 6, 1))),
              (std::vector<std::int64_t>{segunda, primera}));
    EXPECT_EQ(ids(l._ventas_cliente(1, 1, std::nullopt, Fecha(2024, 6, 30), 2)), std::vector<std::int64_t>{});
    // Three different requests were answered from one read of the store: bounds and the other
    // filters work on the lines already kept.
    EXPECT_EQ(l.clientes_leidos(), 1u);
}

TEST(EvolucionLectores, ParDeEjecuciones) {
    Almacen a;
    const auto e1 = a.ejecucion("2024-05-31");
    const auto e2 = a.ejecucion("2024-06-30");
    const auto e3 = a.ejecucion("2024-07-31");
    a.con.exec("UPDATE ejecuciones_orbel SET ejecucion_anterior_id=" + std::to_string(e2) +
               " WHERE ejecucion_id=" + std::to_string(e3));
    // The run after the load is the first whose cut reaches the load's day, 30 June for 15 June.
    // Without a recorded previous run, the one with the nearest earlier cut stands in, here 31
    // May.
    auto p = _execution_pair(a.con, 1, Fecha(2024, 6, 15));  // run 2 has no recorded previous run
    EXPECT_EQ(p.antes_id, e1);
    EXPECT_EQ(p.despues_id, e2);
    EXPECT_EQ(p.corte_antes, Fecha(2024, 5, 31));
    EXPECT_EQ(p.corte_despues, Fecha(2024, 6, 30));
    // No cut reaches 10 August, so the latest run becomes the one before and there is none after.
    // The later cut is then the load's own day, which still gives the evaluation an end date.
    p = _execution_pair(a.con, 1, Fecha(2024, 8, 10));
    EXPECT_EQ(p.antes_id, e3);
    EXPECT_FALSE(p.despues_id);
    EXPECT_EQ(p.corte_despues, Fecha(2024, 8, 10));
    // A load the company's first run reaches is its first load: no run before it.
    p = _execution_pair(a.con, 1, Fecha(2024, 5, 1));
    EXPECT_FALSE(p.antes_id);
    EXPECT_EQ(p.despues_id, e1);
    // A company without runs has no earlier run either; the pair comes back without one rather
    // than raising an error.
    EXPECT_FALSE(_execution_pair(a.con, 2, Fecha(2024, 5, 1)).antes_id);
    EXPECT_EQ(error_de([&] { _latest_load(a.con, 999, std::nullopt); }), "No existe una carga para analizar.");
}

// ---- Rules -------------------------------------------------------------------------------

Registro op(const char* familia, const char* detector, const char* descripcion = "", Valor producto = {}) {
    return Registro{{"familia", t(familia)},
                    {"detector", t(detector)},
                    {"descripcion", t(descripcion)},
                    {"producto_id_orbel", producto}};
}

TEST(EvolucionReglas, Incidencia) {
    // Matching ignores case and accents but not underscores: "MARGEN NEGATIVO" finds its rule
    // while "MARGEN_NEGATIVO" gets a SIN_REGLA code. A repurchase signal needs a real product id,
    // since with id 0 it becomes RECUPERAR_CLIENTE. An empty detector takes the family as code and
    // label. In codes a hyphen turns into an underscore; labels keep it.
    struct Caso {
        Registro o;
        std::string codigo, etiqueta;
    } casos[] = {
        {op("VIZAZIZO", "MARGEN NEGATIVO"), "MARGEN_NEGATIVO", "Margen negativo"},
        {op("VIZAZIZO", "MARGEN_NEGATIVO"), "SIN_REGLA_MARGEN_NEGATIVO", "MARGEN NEGATIVO"},
        {op("RECUPERAR", "Cross sell"), "CROSS_SELL", "Cross-sell"},
        {op("RECUPERAR", "CICLO", "recompra por sku", Valor{std::int64_t{25}}), "PRODUCTO_SIN_RECOMPRA",
         "Producto sin recompra"},
        {op("RECUPERAR", "CICLO", "recompra por sku", Valor{std::int64_t{0}}), "RECUPERAR_CLIENTE",
         "Recuperar cliente"},
        {op("ANTICIPAR", "Caída", "sin recompra de venta"), "CAIDA_FACTURACION", "Caída de facturación"},
        {op("CRECER", "", ""), "SIN_REGLA_CRECER", "CRECER"},
        {op("CRECER", "Precio_bajo zona-norte"), "SIN_REGLA_PRECIO_BAJO_ZONA_NORTE", "Precio bajo zona-norte"},
    };
    for (const auto& c : casos) EXPECT_EQ(_incidence(c.o), std::make_pair(c.codigo, c.etiqueta)) << c.codigo;
    EXPECT_EQ(_slug_code(Valor{}), "SIN_DETECTOR");
    // The code is cut at 70 characters, so two long detectors that agree on their first 70 share
    // one code.
    EXPECT_EQ(_slug_code(Valor{std::string(100, 'a')}), std::string(70, 'A'));
    EXPECT_EQ(_pretty_signal(t("   ")), "Señal comercial sin regla automática");
}

TEST(EvolucionReglas, EstadoPorRatioYTransiciones) {
    using R = std::pair<std::string, std::optional<double>>;
    // The threshold of 0.75 belongs to the recovered side: 75 of 100 is recovered and 74.9 is
    // partial. Zero or negative sales stay pending, so a net return is no sign of recovery.
    EXPECT_EQ(_state_ratio(75, 100), R("RECUPERADO", 0.75));
    EXPECT_EQ(_state_ratio(74.9, 100).first, "RECUPERACION_PARCIAL");
    EXPECT_EQ(_state_ratio(0, 100), R("SIGUE_PENDIENTE", 0.0));
    EXPECT_EQ(_state_ratio(-5, 100).first, "SIGUE_PENDIENTE");
    // With a usual level of 0 there is nothing to divide by, so the ratio is empty. A positive
    // sale then counts as partial at best, because the 75% cannot be shown to be met.
    EXPECT_EQ(_state_ratio(10, 0), R("RECUPERACION_PARCIAL", std::nullopt));
    EXPECT_EQ(_state_ratio(0, 0), R("SIGUE_PENDIENTE", std::nullopt));

    // Each case gives the states before and after, the measured values va and vd, and whether the
    // load touched the case. Falling back a state is worse even with equal values. Staying partial
    // counts as progress only if the value grew: 40 to 41 does, 40 to 40 does not, touched or not.
    // An unknown later state gives no change.
    struct Caso {
        const char *antes, *despues;
        double va, vd;
        bool impactado;
        const char* clase;
    } casos[] = {
        {"RECUPERADO", "RECUPERACION_PARCIAL", 0, 0, false, "EMPEORO"},
        {"RECUPERACION_PARCIAL", "SIGUE_PENDIENTE", 0, 0, false, "EMPEORO"},
        {"", "SIGUE_PENDIENTE", 0, 0, true, "SIGUE_PENDIENTE"},
        {"SIGUE_PENDIENTE", "SIGUE_PENDIENTE", 0, 0, false, "SIN_CAMBIO"},
        {"SIGUE_PENDIENTE", "RECUPERADO", 0, 0, false, "RECUPERADO"},
        {"SIGUE_PENDIENTE", "RECUPERACION_PARCIAL", 0, 0, false, "RECUPERACION_PARCIAL"},
        {"RECUPERACION_PARCIAL", "RECUPERACION_PARCIAL", 40, 40, true, "SIN_CAMBIO"},
        {"RECUPERACION_PARCIAL", "RECUPERACION_PARCIAL", 40, 41, false, "RECUPERACION_PARCIAL"},
        {"RECUPERADO", "RECUPERADO", 0, 0, true, "SIN_CAMBIO"},
        {"SIGUE_PENDIENTE", "OTRO", 0, 0, true, "SIN_CAMBIO"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(_evolution_from_transition(c.antes, c.despues, c.va, c.vd, c.impactado), c.clase)
            << c.antes << " -> " << c.despues;
}

TEST(EvolucionReglas, NivelHabitual) {
    Almacen a;
    a.producto(7, "SIETE");
    // The division turns the amounts into valid days: 40, 60 and 100 fall on 2, 3 and 5 May. Each
    // amount also serves as its document number, which makes three separate purchase events with a
    // median of 60.
    for (double v : {40.0, 60.0, 100.0})
        a.linea({.cliente = 1,
                 .producto = 7,
                 .fecha = "2024-05-0" + std::to_string(int(v) / 20),
                 .venta_neta = v,
                 .documento = std::to_string(v)});
    const auto e = a.ejecucion("2024-05-31");
    a.con.exec(
        "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, venta_habitual, valor_compra_habitual) "
        "VALUES (" +
        std::to_string(e) + ", 1, 500, 300)");
    Lector l(a.con);
    // Builds the fields the level is worked out from. Detection is on 1 June, after the three May
    // purchases, so they lie in the past of the case.
    const auto o = [](double referencia, Valor producto) {
        return Registro{{"importe_referencia", Valor{referencia}},
                        {"fecha_deteccion", t("2024-06-01 08:00:00")},
                        {"empresa_id", Valor{std::int64_t{1}}},
                        {"cliente_id_orbel", Valor{std::int64_t{1}}},
                        {"producto_id_orbel", producto}};
    };
    // Without a reference amount the level is the product's median event, 60. A reference of 120
    // gives 120.
    EXPECT_EQ(_habitual(l, o(0, Valor{std::int64_t{7}}), "PRODUCTO_SIN_RECOMPRA", e), 60.0);
    EXPECT_EQ(_habitual(l, o(120, Valor{std::int64_t{7}}), "PRODUCTO_SIN_RECOMPRA", e), 120.0);
    // With the run given, the client's stored usual sale of 500 is used instead of the reference
    // of 200. Without a run that row is not reached and the level is 200.
    EXPECT_EQ(_habitual(l, o(200, Valor{}), "RECUPERAR_CLIENTE", e), 500.0);
    EXPECT_EQ(_habitual(l, o(200, Valor{}), "RECUPERAR_CLIENTE", std::nullopt), 200.0);
    // A negative reference yields 0, so a level is not negative and a ratio built on it does not
    // change sign.
    EXPECT_EQ(_habitual(l, o(-5, Valor{}), "CROSS_SELL", e), 0.0);
    EXPECT_EQ(_habitual(l, o(0, Valor{}), "CAIDA_FACTURACION", e), 500.0);
}

TEST(EvolucionReglas, GestionManualPrevia) {
    Almacen a;
    core::servicios::seguimiento_automatico::asegurar_tabla(a.con);
    const auto e1 = a.ejecucion("2024-04-30");
    const auto e2 = a.ejecucion("2024-05-31");
    // Two opportunities in different runs share the key K. Management is looked up by key, so an
    // action on either one has to count for both.
    const auto viejo = a.oportunidad({.ejecucion = e1, .clave = "K"});
    const auto nuevo = a.oportunidad({.ejecucion = e2, .clave = "K"});
    // A detail row is written only if an origin or a contact type is given. This lets the test
    // cover actions that have no detail row, such as the later one by MARIA, which must still
    // count.
    const auto accion = [&](std::int64_t op, const char* fecha, const char* usuario, const char* origen = nullptr,
                            const char* tipo = nullptr) {
        SQLite::Statement s(a.con,
                            "INSERT INTO seguimiento (oportunidad_id, estado, fecha, usuario) VALUES (?, "
                            "'EN_GESTION', ?, ?)");
        s.bind(1, static_cast<int64_t>(op));
        s.bind(2, fecha);
        s.bind(3, usuario);
        s.exec();
        const auto id = a.con.getLastInsertRowid();
        if (origen || tipo) {
            SQLite::Statement d(a.con,
                                "INSERT INTO seguimiento_detalles (seguimiento_id, origen, tipo_contacto) "
                                "VALUES (?, ?, ?)");
            d.bind(1, static_cast<int64_t>(id));
            d.bind(2, origen ? origen : "MANUAL");
            tipo ? d.bind(3, tipo) : d.bind(3);
            d.exec();
        }
    };
    // Three movements that are not management by a person: one by the automatic user, one by the
    // system user in lower case, and one under a person's name whose origin is an imported sale.
    accion(nuevo, "2024-06-01 09:00:00", "TORVANE (AUTOMÁTICO)");
    accion(nuevo, "2024-06-01 09:00:00", "orbel");
    accion(nuevo, "2024-06-01 09:00:00", "ANA", "VENTA_IMPORTADA");
    // An assignment is no management, however a person recorded it.
    accion(nuevo, "2024-06-01 10:00:00", "JEFE", "MANUAL", "ASIGNACION");
    EXPECT_FALSE(_manual_management(a.con, "K", std::nullopt).registrada);
    accion(nuevo, "2024-06-08 10:00:00", "LUIS", "MANUAL");
    // The limit is a whole day and is included: the action of 8 June at 10:00 counts up to 10 June
    // and up to 8 June, but not up to 7 June.
    auto g = _manual_management(a.con, "K", Fecha(2024, 6, 10));
    EXPECT_TRUE(g.registrada);
    EXPECT_EQ(g.fecha, t("2024-06-08 10:00:00"));
    EXPECT_FALSE(_manual_management(a.con, "K", Fecha(2024, 6, 7)).registrada);
    EXPECT_TRUE(_manual_management(a.con, "K", Fecha(2024, 6, 8)).registrada);
    // An action on the earlier run's opportunity with the same key counts, and the earliest wins.
    accion(viejo, "2024-05-02 10:00:00", "MARIA");
    EXPECT_EQ(_manual_management(a.con, "K", std::nullopt).fecha, t("2024-05-02 10:00:00"));
    EXPECT_FALSE(_manual_management(a.con, "", std::nullopt).registrada);

    // Read for the keys of one run: each of its keys with every movement the
    // whole read gives it (on any run's opportunity), no other key.
    accion(a.oportunidad({.ejecucion = e1, .clave = "SOLO_ANTES"}), "2024-05-03 10:00:00", "PEDRO");
    accion(a.oportunidad({.ejecucion = e2, .clave = "SOLO_DESPUES"}), "2024-06-03 10:00:00", "PEDRO");
    const auto todas = _movimientos_gestion(a.con, std::nullopt);
    // Without a run the read covers the whole store, giving K and the two keys that each live in
    // one run. This is an ASSERT because the loop below calls at() on these keys.
    ASSERT_EQ(todas.size(), 3u);
    const std::vector<std::pair<std::int64_t, std::vector<std::string>>> casos{{e1, {"K", "SOLO_ANTES"}},
                                                                               {e2, {"K", "SOLO_DESPUES"}}};
    for (const auto& [ejecucion, claves] : casos) {
        const auto leidas = _movimientos_gestion(a.con, std::nullopt, ejecucion);
        // Equal sizes plus the presence of each expected key rule out extra keys. For K the list
        // must hold the actions by MARIA and LUIS for either run, although they were recorded on
        // different opportunities.
        ASSERT_EQ(leidas.size(), claves.size()) << ejecucion;
        for (const auto& k : claves) {
            ASSERT_TRUE(leidas.count(k)) << k;
            const auto& esperadas = todas.at(k);
            ASSERT_EQ(leidas.at(k).size(), esperadas.size()) << k;
            for (std::size_t i = 0; i < esperadas.size(); ++i) {
                EXPECT_EQ(leidas.at(k)[i].fecha, esperadas[i].fecha) << k << i;
                EXPECT_EQ(leidas.at(k)[i].usuario, esperadas[i].usuario) << k << i;
            }
        }
    }
}

// ---- Read entries ----------------------------------------------------------------------

void fila(Almacen& a, std::int64_t carga, const char* clave, const char* evolucion, Valor cliente, int impactado,
          Valor gestion = Valor{std::int64_t{0}}, Valor venta = Valor{0.0}, std::int64_t cliente_id = 1,
          const char* periodo = "2024-06", std::int64_t empresa = 1) {
    SQLite::Statement s(a.con,
                        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, "
                        "cliente_id_orbel, evolucion_comercial, cliente, impactado_carga, gestion_previa, "
                        "venta_cliente_carga, periodo_resultado, estado_consolidacion_30d) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'EN_OBSERVACION_30D')");
    s.bind(1, static_cast<int64_t>(carga));
    s.bind(2, static_cast<int64_t>(empresa));
    s.bind(3, clave);
    s.bind(4, static_cast<int64_t>(cliente_id));
    s.bind(5, evolucion);
    // lr::enlazar binds a Valor according to what it holds, so a test can store a null or even
    // text such as "abc" in a column meant for a number.
    lr::enlazar(s, 6, cliente);
    s.bind(7, impactado);
    lr::enlazar(s, 8, gestion);
    lr::enlazar(s, 9, venta);
    s.bind(10, periodo);
    s.exec();
}

TEST(EvolucionLectura, DetalleDeLaUltimaCarga) {
    Almacen a;
    es::ensure_schema(a.con);
    const auto ruta = core::database::DB_PATH();
    auto d = es::detalle_ultima_carga(ruta);
    EXPECT_TRUE(d.head.vacio());
    EXPECT_TRUE(d.rows.empty());
    const auto c1 = a.carga_id;
    const auto c2 = a.carga("b.csv", "COMPLETADA", "2024-07-01");
    // The newer load is left PENDIENTE on purpose: the last load is chosen by recency, and its
    // header is shown although its analysis is not complete.
    a.con.exec("INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis) VALUES (" + std::to_string(c1) +
               ", 1, 'COMPLETADO'), (" + std::to_string(c2) + ", 1, 'PENDIENTE')");
    fila(a, c1, "K0", "RECUPERADO", t("A"), 1);
    fila(a, c2, "K1", "SIN_CAMBIO", t("A"), 1);
    fila(a, c2, "K2", "NUEVA_ALERTA", Valor{}, 1);
    fila(a, c2, "K3", "SIGUE_PENDIENTE", t("Z"), 1);
    fila(a, c2, "K4", "RECUPERADO", t("B"), 1, Valor{}, Valor{}, 1, "2024-06", 2);  // another company
    fila(a, c2, "K5", "RECUPERADO", t("A"), 0);
    d = es::detalle_ultima_carga(ruta, 1);
    EXPECT_EQ(d.head["carga_id"], Valor{c2});
    EXPECT_EQ(d.head.begin()->first, "carga_id");
    std::vector<std::string> claves;
    for (const auto& r : d.rows) claves.push_back(std::get<std::string>(r["clave_oportunidad"]));
    // Every evaluated case of the load, the untouched K5 included; the new
    // alert K2 is no evaluated case.
    EXPECT_EQ(claves, std::vector<std::string>({"K5", "K4", "K3", "K1"}));
    EXPECT_TRUE(es::detalle_ultima_carga(ruta, 5).head.vacio());
    // A missing file is an error, and is not created.
    const auto falta = ruta.parent_path() / "no_existe.db";
    EXPECT_NE(error_de([&] { es::detalle_ultima_carga(falta); }).find("No se encontró la base"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(falta));
}

TEST(EvolucionLectura, ResumenDelPeriodo) {
    Almacen a;
    es::ensure_schema(a.con);
    const auto ruta = core::database::DB_PATH();
    a.con.exec("PRAGMA foreign_keys=OFF");  // client ids of no client
    // A month without data gives zeros, and its totals agree because 0 equals 0.
    auto r = es::resumen_periodo(ruta, "2024-06");
    EXPECT_EQ(r.periodo, "2024-06");
    EXPECT_EQ(r.casos_evaluados, 0);
    EXPECT_TRUE(r.cuadra);
    // Two loads cut in June, one in July: the month's cases are the touched
    // ones whose result falls in June, whichever load read them (a load of
    // two months files each result in its own month).
    const auto junio = a.carga_id;
    const auto otra_junio = a.carga("b.csv", "COMPLETADA", "2024-06-30");
    const auto julio = a.carga("c.csv", "COMPLETADA", "2024-07-31");
    a.con.exec("INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, corte_despues) VALUES (" +
               std::to_string(junio) + ", 1, 'COMPLETADO', '2024-06-15'), (" + std::to_string(otra_junio) +
               ", 1, 'COMPLETADO', '2024-06-30'), (" + std::to_string(julio) + ", 1, 'COMPLETADO', '2024-07-31')");
    const Valor uno{std::int64_t{1}}, cero{std::int64_t{0}};
    fila(a, junio, "A", "RECUPERADO", t("x"), 1, uno, Valor{10.0}, 3);
    fila(a, junio, "B", "RECUPERADO", t("x"), 1, Valor{}, Valor{5.0}, 3);    // null management counts as 0
    fila(a, junio, "C", "SIGUE_PENDIENTE", t("x"), 1, cero, Valor{5.0}, 3);  // same client
    fila(a, junio, "D", "NUEVA_ALERTA", t("x"), 0, cero, Valor{5.0}, 4);     // a new alert: not touched
    fila(a, junio, "E", "SIN_CAMBIO", t("x"), 1, cero, t("abc"), 5);
    fila(a, otra_junio, "F", "EMPEORO", t("x"), 1, cero, Valor{7.0}, 0, "2024-05");  // May's result
    fila(a, otra_junio, "G", "SIN_CAMBIO", t("x"), 0, cero, Valor{}, 6, "");         // untouched
    fila(a, otra_junio, "H", "RECUPERACION_PARCIAL", t("x"), 0, cero, Valor{}, 6);   // untouched: no result
    fila(a, otra_junio, "J", "REVISAR", t("x"), 1, cero, Valor{}, 8);                // touched, in no class
    fila(a, julio, "I", "RECUPERADO", t("x"), 1, cero, Valor{7.0}, 6, "2024-06");    // July's load, June's result
    r = es::resumen_periodo(ruta, "2024-06");
    // July's load is counted in June because it holds case I, whose result falls in June.
    EXPECT_EQ(r.cargas, 3);
    // Evaluated: every case those loads evaluated, touched or not, less the
    // new alert (A, B, C, E; F, G, H, J; I).
    EXPECT_EQ(r.casos_evaluados, 9);
    // The six are A, B, C, E, J and I. F has its result in May, D is a new alert, and G and H were
    // not touched.
    EXPECT_EQ(r.casos_tocados_carga, 6);
    EXPECT_EQ(r.casos_observados, 6);
    EXPECT_EQ(r.recuperados, 3);
    EXPECT_EQ(r.recuperaciones_parciales, 0);
    EXPECT_EQ(r.empeoraron, 0);
    EXPECT_EQ(r.siguen_pendientes, 1);
    EXPECT_EQ(r.sin_cambio, 1);
    EXPECT_EQ(r.casos_con_cambio_comercial, 3);
    EXPECT_EQ(r.con_gestion_previa, 1);
    EXPECT_EQ(r.recuperados_con_gestion, 1);
    EXPECT_EQ(r.recuperados_sin_gestion, 2);
    // These are B, C and I: touched, with a positive sale and no prior management. E holds the
    // text "abc" and J a null as sale, and neither counts as an amount sold.
    EXPECT_EQ(r.casos_venta_sin_gestion, 3);
    // This figure equals the cases with a sale and no management, 3. It does not count the five
    // touched cases without management, which would include E and J.
    EXPECT_EQ(r.sin_gestion_previa, 3);
    EXPECT_EQ(r.clientes_venta_sin_gestion, 2);
    EXPECT_EQ(r.en_observacion_30d, 6);
    // The classes add up to 3 recovered + 1 pending + 1 unchanged = 5, against 6 touched cases.
    // The gap is what makes cuadra false.
    EXPECT_EQ(r.cuadre_categorias, 5);
    EXPECT_FALSE(r.cuadra);  // J was touched and is in no class
    EXPECT_EQ(es::resumen_periodo(ruta, "2024-05").empeoraron, 1);
    // July's load evaluated I, whose result falls in June.
    EXPECT_EQ(es::resumen_periodo(ruta, "2024-07").casos_evaluados, 1);
    EXPECT_EQ(es::resumen_periodo(ruta, "2024-07").casos_tocados_carga, 0);
    // The company is part of the filter, so the same month is empty for company 2.
    EXPECT_EQ(es::resumen_periodo(ruta, "2024-06", 2).casos_evaluados, 0);
}

}  // namespace
