// The data layer of an opportunity's evidence: store access, vocabulary and
// formats, paid sales, purchases and cycles, snapshots, price reference,
// client weight, product summaries and cross-sell support.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <limits>

#include "soporte/reloj.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad_datos.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace ev = core::servicios::evidencia_oportunidad_datos;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::Linea;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

// Dereferences the parsed optional unchecked, so it may only be given a valid ISO literal.
Fecha f(const char* iso) { return *core::plataforma::fecha_desde_iso(iso); }

// Only these four fields are set. The cost in particular keeps its default, which is how the tests
// below get a line without a cost; a test that needs a cost, product or name assigns it on the
// returned copy.
ev::FilaVentaElegible linea(const char* fecha, const char* documento = "", double venta = 10.0, double cantidad = 1.0) {
    ev::FilaVentaElegible l;
    l.fecha = t(fecha);
    l.documento = t(documento);
    l.venta = Valor{venta};
    l.cantidad = Valor{cantidad};
    return l;
}

// Keeps the input order, so a comparison also checks sorting. std::get throws if a date does not
// hold text, hence use it only on lines whose date was set as a string.
std::vector<std::string> fechas_de(const ev::Lineas& ls) {
    std::vector<std::string> r;
    for (const auto& l : ls) r.push_back(std::get<std::string>(l.fecha));
    return r;
}

TEST(EvidenciaFormatos, LectoresYFormatosConSusValores) {
    // Anything that is not a plain number reads as 0 instead of failing: null, empty text, and
    // also "1,234", since a thousands comma is not accepted. Surrounding spaces are tolerated, and
    // booleans count as 0 and 1.
    EXPECT_EQ(ev::_num(Valor{}), 0.0);
    EXPECT_EQ(ev::_num(t("")), 0.0);
    EXPECT_EQ(ev::_num(Valor{false}), 0.0);
    EXPECT_EQ(ev::_num(t("1,234")), 0.0);
    EXPECT_EQ(ev::_num(t(" 12.5 ")), 12.5);
    EXPECT_EQ(ev::_num(Valor{true}), 1.0);
    // _num turns null into 0, so _finite is the way to tell a missing amount from a real zero. The
    // text "nan" is rejected too, even though it could parse as a floating-point value.
    EXPECT_FALSE(ev::_finite(Valor{}));
    EXPECT_TRUE(ev::_finite(t("12")));
    EXPECT_FALSE(ev::_finite(t("nan")));

    // The time of day is dropped and month or day may have one digit. Day-first text is not
    // guessed at, and a date absent from the calendar, such as 30 February, gives nullopt instead
    // of rolling over to March.
    EXPECT_EQ(ev::_date(t("2024-03-05 10:30:00")), f("2024-03-05"));
    EXPECT_EQ(ev::_date(t("2024-1-5")), f("2024-01-05"));
    EXPECT_EQ(ev::_date(t("05/03/2024")), std::nullopt);
    EXPECT_EQ(ev::_date(t("2024-02-30")), std::nullopt);
    EXPECT_EQ(ev::_fmt_date(f("2024-03-05")), "05/03/2024");
    EXPECT_EQ(ev::_fmt_date(std::nullopt), "N/D");

    struct Caso {
        Valor v;
        const char* dinero;
        const char* corto;
    };
    // The edges matter here. The short form picks its unit before rounding: 999999 is below a
    // million, so it is divided by 1000 and 999.999 prints as "$1000.0 mil". Below 1000 both forms
    // agree. The sign comes from the value and not from the rounded text, so -0.001 gives
    // "-$0.00". 0.125 is exact in binary and its tie goes to the even digit, 0.12.
    const Caso casos[] = {
        {Valor{-1234.5}, "-$1,234.50", "-$1.2 mil"},
        {Valor{}, "$0.00", "$0.00"},
        {t("abc"), "$0.00", "$0.00"},
        {Valor{-0.001}, "-$0.00", "-$0.00"},
        {Valor{999999.0}, "$999,999.00", "$1000.0 mil"},
        {Valor{999.5}, "$999.50", "$999.50"},
        {Valor{1500.0}, "$1,500.00", "$1.5 mil"},
        {Valor{1500000.0}, "$1,500,000.00", "$1.50 M"},
        {Valor{-2500000.0}, "-$2,500,000.00", "-$2.50 M"},
        {Valor{0.125}, "$0.12", "$0.12"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ev::_fmt_money(c.v), c.dinero);
        EXPECT_EQ(ev::_fmt_money_short(c.v), c.corto);
    }
    // The argument is already a percentage: 12.345 means 12.3 %, and it is not multiplied by 100.
    EXPECT_EQ(ev::_pct(Valor{12.345}), "12.3%");
    EXPECT_EQ(ev::_pct(Valor{1234.5}), "1,234.5%");
}

TEST(EvidenciaVocabulario, EtiquetaYTipoDeLaSenal) {
    // Builds a hierarchy callback that ignores the record and returns a fixed title, so a case can
    // set the title apart from the record's own fields.
    const auto titulo = [](std::string s) { return [s](const Registro&) { return s; }; };
    struct Caso {
        Registro opp;
        ev::JerarquiaSenales jerarquia;
        const char* etiqueta;
        const char* tipo;
    };
    // A usable title from the callback wins over the detector, trimmed but with its case kept:
    // lower-case "cliente en riesgo" stays as written and its type is GENERAL. The generic
    // "REVISAR OPORTUNIDAD", an empty callback and one that throws all fall back to the record's
    // texts, matched without regard to accents or repeated spaces. When the detector names two
    // signals, "Recompra vencida · próxima recompra", the overdue one is chosen. An empty record
    // still gets a label.
    const Caso casos[] = {
        {Registro{{"detector", t("x")}}, titulo(" CLIENTE EN RIESGO ALTO "), "CLIENTE EN RIESGO ALTO",
         "RECUPERAR_CLIENTE"},
        {Registro{{"detector", t("x")}}, titulo("MENOR FACTURACIÓN"), "MENOR FACTURACIÓN", "GENERAL"},
        {Registro{{"detector", t("x")}}, titulo("Precio por revisar"), "BRECHA DE PRECIO", "PRECIO"},
        {Registro{{"detector", t("x")}}, titulo("cliente en riesgo"), "cliente en riesgo", "GENERAL"},
        {Registro{{"familia", t("VIZAZIZO")}, {"descripcion", t("el márgen  negativo")}}, titulo("REVISAR OPORTUNIDAD"),
         "MARGEN NEGATIVO", "MARGEN_NEGATIVO"},
        {Registro{{"detector", t("Recompra vencida · próxima recompra")}}, {}, "RECOMPRA VENCIDA", "RECOMPRA_VENCIDA"},
        {Registro{{"detector", t("Caída de facturación")}},
         [](const Registro&) -> std::string { throw std::runtime_error("x"); }, "CAÍDA DE FACTURACIÓN",
         "CAIDA_FACTURACION"},
        {Registro{{"detector", t("3 SKU abandonados")}}, {}, "PRODUCTO SIN RECOMPRA", "PRODUCTO_SIN_RECOMPRA"},
        {Registro{{"familia", t("RECUPERAR")}}, {}, "RECUPERAR CLIENTE", "RECUPERAR_CLIENTE"},
        {Registro{{"detector", t(" OTRA COSA ")}, {"familia", t("CRECER")}}, {}, "OTRA COSA", "GENERAL"},
        {Registro{}, {}, "OPORTUNIDAD", "GENERAL"},
    };
    for (const auto& c : casos) {
        // Names the failing case in the output, as both expectations sit in a loop.
        SCOPED_TRACE(c.etiqueta);
        EXPECT_EQ(ev::_friendly_signal(c.opp, c.jerarquia), c.etiqueta);
        EXPECT_EQ(ev::_tipo(c.opp, c.jerarquia), c.tipo);
    }
}

TEST(EvidenciaVocabulario, FilaDeInteligenciaPorIdOPorClave) {
    Almacen a;
    int cargas = 0;
    // Counts its calls and writes the requested company into the row, so the test can see both
    // when a load happens and for which company.
    const ev::CargarInteligencia cargar = [&](std::int64_t empresa) {
        ++cargas;
        ev::Inteligencia i;
        i.por_id[7] = {Registro{{"empresa", n(empresa)}, {"de", t("id")}}, std::nullopt};
        i.por_clave["1::RECUPERAR"] = {Registro{{"de", t("clave")}}, std::nullopt};
        return i;
    };
    // The first record has its id in por_id, so the id wins although its key would match too;
    // having no empresa_id, it loads company 1. The second has id 3, which is not there, and is
    // found through its key.
    const Registro nueva{{"oportunidad_id", n(7)}, {"clave_oportunidad", t("1::RECUPERAR")}};
    const Registro antigua{{"oportunidad_id", n(3)}, {"clave_oportunidad", t("1::RECUPERAR")}, {"empresa_id", n(2)}};
    EXPECT_EQ(ev::_inteligencia_por_clave(nueva, ev::DB(), cargar).fila["empresa"], n(1));
    EXPECT_EQ(ev::_inteligencia_por_clave(antigua, ev::DB(), cargar).fila["de"], t("clave"));
    EXPECT_EQ(cargas, 2);
    // A database path other than ev::DB() yields an empty row without calling the loader: the
    // count stays at 2.
    EXPECT_TRUE(ev::_inteligencia_por_clave(nueva, "/tmp/otra.db", cargar).fila.vacio());
    EXPECT_EQ(cargas, 2);
}

// Client 1 and its opportunity in a run cut on 2024-06-30.
struct Evidencia : ::testing::Test {
    Almacen a;
    // Ids of the run and of the opportunity, filled in by SetUp and read by the tests.
    std::int64_t ej = 0, oid = 0;
    // Today is pinned well after the run's cut, so a result that fell back to today cannot be
    // mistaken for the cut. Products and run are created before the opportunity that refers to
    // them. Product 2 gets an empty name and SKU on purpose, to exercise the substitute texts.
    void SetUp() override {
        pruebas::fijar_hoy(f("2025-01-15"));
        a.producto(2, "", {}, std::string(""));
        a.producto(3, "GALLETA", {}, std::string("GA-3"));
        ej = a.ejecucion("2024-06-30");
        oid = a.oportunidad({.ejecucion = ej, .producto = 3, .familia = "CRECER", .detector = "CROSS-SELL"});
    }
    // The pinned date outlives the fixture object, so it has to be released here or later tests
    // would run on 2025-01-15.
    void TearDown() override { pruebas::fijar_hoy(std::nullopt); }
    // Reads the opportunity afresh on each call and adds the company, so a test may alter its copy
    // without affecting another. The optional is not checked: oid must exist.
    Registro opp() {
        auto r = ev::cargar_oportunidad(oid);
        r->poner("empresa_id", n(1));
        return *r;
    }
    // Changes the state of a line that is already stored, so it takes the id returned by a.linea.
    void estado_documento(std::int64_t venta_id, const std::string& estado) {
        SQLite::Statement s(a.con, "UPDATE ventas SET estado_documento=? WHERE venta_id=?");
        s.bind(1, estado);
        s.bind(2, static_cast<int64_t>(venta_id));
        s.exec();
    }
};

TEST_F(Evidencia, OportunidadEmpresaYCorte) {
    const auto r = ev::cargar_oportunidad(oid);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["cliente"], t("CLIENTE UNO"));
    EXPECT_EQ((*r)["detector"], t("CROSS-SELL"));
    EXPECT_FALSE(ev::cargar_oportunidad(9999));

    auto c = ev::abrir_lectura();
    EXPECT_EQ(ev::_empresa_opp(c, *r), 1);
    // A run that does not exist falls back to company 1 instead of failing.
    EXPECT_EQ(ev::_empresa_opp(c, Registro{{"ejecucion_id", n(999)}}), 1);
    EXPECT_EQ(ev::_cutoff_for_opp(c, *r), f("2024-06-30"));
    // With no run in the record the cutoff comes from the latest run, not from the fixture's one,
    // and its time of day is dropped.
    a.ejecucion("2024-07-31 12:00:00");
    EXPECT_EQ(ev::_cutoff_for_opp(c, Registro{{"ejecucion_id", Valor{}}}), f("2024-07-31"));
    a.ejecucion("31/08/2024");
    EXPECT_EQ(ev::_cutoff_for_opp(c, Registro{}), f("2025-01-15"));  // unreadable latest date: today

    using Par = std::pair<std::optional<std::string>, std::optional<std::string>>;
    // When a table has both candidates, sku is preferred to sku_origen and descripcion to nombre.
    // A column that is not found is nullopt, which callers must handle.
    EXPECT_EQ(ev::_product_cols({"sku", "sku_origen", "nombre", "descripcion"}), (Par{"sku", "descripcion"}));
    EXPECT_EQ(ev::_product_cols({}), (Par{std::nullopt, std::nullopt}));
    EXPECT_FALSE(ev::_exists(c, "ventas_motor"));
}

TEST_F(Evidencia, VentasPagadasSinBonificacionesNiDocumentosAnulados) {
    // These two lines share a date, and the second gets the higher id. Together they check the
    // tie-break, while the first also carries the null cost examined below.
    const auto normal = a.linea({.fecha = "2024-06-10", .costo_total = std::nullopt});
    const auto misma_dia = a.linea({.producto = 3, .fecha = "2024-06-10"});
    const auto real = a.linea({.fecha = "2024-06-01"});
    a.clasificar(real, "VENTA_REAL_CONFIRMADA");
    // The day-first date cannot be read, yet the line is still a paid sale: it must be kept and
    // sorted last, not dropped.
    const auto sin_fecha = a.linea({.fecha = "10/06/2024"});
    // Lines that are no paid sale.
    a.linea({.fecha = "2024-06-11", .tratamiento = "AJUSTE"});
    // A zero quantity or a null sale each disqualifies a line on its own.
    a.linea({.fecha = "2024-06-11", .cantidad = 0.0});
    a.linea({.fecha = "2024-06-11", .venta_neta = std::nullopt});
    // The classification is compared without regard to case, and a possible bonus is excluded just
    // like a confirmed one.
    a.clasificar(a.linea({.fecha = "2024-06-11"}), "posible_bonificacion");
    a.clasificar(a.linea({.fecha = "2024-06-11"}), "BONIFICACION_CONFIRMADA");
    // The document state is normalised as well: the leading space, the mixed case and the feminine
    // ending of " Cancelada" do not let the line through.
    estado_documento(a.linea({.fecha = "2024-06-11"}), " Cancelada");
    estado_documento(a.linea({.fecha = "2024-06-11"}), "ANULADO");

    auto c = ev::abrir_lectura();
    const auto todas = ev::_sales(c, n(1));
    // ASSERT and not EXPECT, because the lines below index up to 3 and would read out of bounds on
    // a shorter result.
    ASSERT_EQ(todas.size(), 4u);
    EXPECT_EQ(todas[0].venta_id, n(misma_dia));  // same day: higher id first
    EXPECT_EQ(todas[1].venta_id, n(normal));
    EXPECT_EQ(todas[2].venta_id, n(real));
    EXPECT_EQ(todas[3].venta_id, n(sin_fecha));  // unreadable date last
    EXPECT_EQ(todas[0].sku, t("GA-3"));
    EXPECT_EQ(todas[0].producto, t("GALLETA"));
    EXPECT_EQ(todas[0].cliente, t("CLIENTE UNO"));
    // This line was not classified by the test, and it reads VENTA_NORMAL instead of null.
    EXPECT_EQ(todas[1].clasificacion, t("VENTA_NORMAL"));
    EXPECT_EQ(todas[2].clasificacion, t("VENTA_REAL_CONFIRMADA"));
    // A null cost stays null and gives no margin nor unit cost, never 100 %.
    EXPECT_EQ(todas[1].costo, Valor{});
    EXPECT_FALSE(todas[1].margen_pct);
    EXPECT_FALSE(todas[1].costo_u);
    EXPECT_EQ(todas[1].precio_u, 100.0);
    EXPECT_EQ(todas[0].precio_u, 100.0);

    // The filter keeps the listed products. Null, empty text, 0 and "0" are discarded from the
    // list first, and a list left empty means no filter: all 4 lines return, not none. The last
    // argument caps the number of rows.
    EXPECT_EQ(ev::_sales(c, n(1), {n(3)}).size(), 1u);
    EXPECT_EQ(ev::_sales(c, n(1), {Valor{}, t(""), n(0), t("0")}).size(), 4u);
    EXPECT_EQ(ev::_sales(c, n(1), {}, 2).size(), 2u);
    // Text that is not a number is an error, unlike the blank ids above, which are ignored.
    EXPECT_THROW(ev::_sales(c, n(1), {t("x1")}), core::plataforma::ErrorValor);

    // Missing texts are replaced for display, such as "SIN SKU", but a missing cost and margin
    // remain null in the row.
    const auto fila = ev::_common_row(todas[1]);
    EXPECT_EQ(fila["Evidencia"], t(""));
    EXPECT_EQ(fila["SKU"], t("SIN SKU"));
    EXPECT_EQ(fila["Producto"], t("PRODUCTO UNO"));
    EXPECT_EQ(fila["Costo"], Valor{});  // shown "N/D", as its margin
    EXPECT_EQ(fila["Margen %"], Valor{});
    // Collects the keys in iteration order, since the order of the columns is part of what is
    // checked, not only their presence.
    std::vector<std::string> cabeceras;
    for (const auto& [k, v] : fila) cabeceras.push_back(k);
    EXPECT_EQ(cabeceras, (std::vector<std::string>{"Evidencia", "Fecha", "Factura", "Cliente", "SKU", "Producto",
                                                   "Cantidad", "Venta", "Costo", "Margen %"}));
}

TEST(EvidenciaVentas, VentanasYTotales) {
    // The four dates are the last day of the window, its first day, the day before it and an
    // unreadable one. Both ends are inclusive, so the first two stay; a line without a readable
    // date belongs to no window.
    const ev::Lineas ls{linea("2024-06-30"), linea("2024-04-02"), linea("2024-04-01"), linea("sin fecha")};
    EXPECT_EQ(fechas_de(ev::_window(ls, f("2024-04-02"), f("2024-06-30"))),
              (std::vector<std::string>{"2024-06-30", "2024-04-02"}));
    EXPECT_EQ(fechas_de(ev::_since(ls, t("2024-04-02 08:00"))), (std::vector<std::string>{"2024-06-30", "2024-04-02"}));
    // An unreadable start disables the filter, so even the undated line returns. With a readable
    // start, as above, that line is dropped.
    EXPECT_EQ(ev::_since(ls, t("ayer")).size(), 4u);
    // The limit itself is excluded, so _since and _before with the same date split the dated lines
    // without overlap. A null limit gives nothing here, the opposite of _since.
    EXPECT_EQ(fechas_de(ev::_before(ls, t("2024-04-02"))), (std::vector<std::string>{"2024-04-01"}));
    EXPECT_TRUE(ev::_before(ls, Valor{}).empty());

    // Sums over nothing are 0, but ratios are absent: there is no divisor, and a 0 would read as a
    // real margin or price.
    const auto vacio = ev::_agg({});
    EXPECT_EQ(vacio.venta, 0.0);
    EXPECT_FALSE(vacio.margen_pct || vacio.pu || vacio.cu);
    // The margin and the unit cost are those of the lines with a cost; the
    // line without one adds its sale to the total and the unit price only.
    auto l = linea("2024-01-01", "", 200.0, 4.0);
    l.costo = t("150");
    const auto g = ev::_agg({l, linea("2024-01-02", "", 100.0, 1.0)});
    // Sales are 200 + 100 = 300. The margin uses only the line with a cost: 200 - 150 = 50, and 50
    // / 200 = 25 %. The unit price spans both lines, 300 / 5 = 60, and the unit cost only the
    // first, 150 / 4 = 37.5. Counting the other line as free would inflate the margin to 50 %.
    EXPECT_DOUBLE_EQ(g.venta, 300.0);
    EXPECT_DOUBLE_EQ(g.margen, 50.0);
    EXPECT_DOUBLE_EQ(*g.margen_pct, 25.0);
    EXPECT_DOUBLE_EQ(*g.pu, 60.0);
    EXPECT_DOUBLE_EQ(*g.cu, 37.5);
    // Without a single cost the margin and unit cost are absent, not 100 % and 0.
    const auto sin_costo = ev::_agg({linea("2024-01-02", "", 100.0, 1.0)});
    EXPECT_FALSE(sin_costo.margen_pct || sin_costo.cu);
}

TEST(EvidenciaCompras, EventosFechasYCiclo) {
    // Out of order on purpose. The lines cover one date with several documents, the first day of
    // the year window (C), the day before it (D) and a day after the cut (B).
    const ev::Lineas ls{linea("2024-01-01", "B"),   linea("2023-12-31", "A", 5, 2), linea("2023-12-31", "A", 7, 1),
                        linea("2023-12-31", "", 1), linea("2023-12-31", "0"),       linea("2023-01-01", "C"),
                        linea("2022-12-31", "D")};
    // An event is one date and one document, so the two lines of "A" merge into a sale of 5 + 7 =
    // 12 and a quantity of 2 + 1 = 3. Empty and "0" documents form events of their own. The window
    // holds 365 days with both ends included, 2023-01-01 to 2023-12-31, which drops B and D. The
    // result runs by date, then by document.
    const auto ev2023 = ev::_purchase_events(ls, f("2023-12-31"));
    ASSERT_EQ(ev2023.size(), 4u);
    EXPECT_EQ(ev2023[0].fecha, f("2023-01-01"));
    EXPECT_EQ(ev2023[1].documento, "");
    EXPECT_EQ(ev2023[2].documento, "0");
    EXPECT_EQ(ev2023[3].documento, "A");
    EXPECT_EQ(ev2023[3].lineas, 2);
    EXPECT_EQ(ev2023[3].venta, 12.0);
    EXPECT_EQ(ev2023[3].cantidad, 3.0);
    // Without a cut there is no window: B and D come back, giving 4 + 2 = 6.
    EXPECT_EQ(ev::_purchase_events(ls).size(), 6u);
    // A leap year: the 365 days ending on 2024-12-31 start on 2024-01-02.
    const auto bisiesto = ev::_purchase_events({linea("2024-01-01"), linea("2024-01-02")}, f("2024-12-31"));
    ASSERT_EQ(bisiesto.size(), 1u);
    EXPECT_EQ(bisiesto[0].fecha, f("2024-01-02"));

    // Gaps are counted between distinct dates in ascending order: 03-01, 03-11 and 03-31 give 10
    // and 20. The repeated 03-11 adds no gap of 0, which would pull the cycle down. With two gaps
    // the cycle is their midpoint, 15.
    const ev::Lineas tres{linea("2024-03-31"), linea("2024-03-11"), linea("2024-03-11"), linea("2024-03-01")};
    auto c = ev::_cycle_from_rows(tres);
    EXPECT_EQ(c.gaps, (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(c.ciclo, 15.0);
    // The added date makes gaps of 10, 20 and 10. The cycle is their median, 10; a mean would give
    // 13.3.
    auto cuatro = tres;
    cuatro.push_back(linea("2024-04-10"));
    c = ev::_cycle_from_rows(cuatro);
    EXPECT_EQ(c.gaps, (std::vector<std::int64_t>{10, 20, 10}));
    EXPECT_EQ(c.ciclo, 10.0);
    // Three lines but only two dates, hence a single gap, which is not enough for a cycle.
    EXPECT_EQ(ev::_cycle_from_rows({linea("2024-01-01"), linea("2024-01-01"), linea("2024-02-01")}).ciclo,
              std::nullopt);

    // The two F1 lines fall on the same day once the time is dropped, so they are one purchase,
    // represented by the first line met, with sale 1. A limit of 0 still returns one purchase.
    const ev::Lineas rep{linea("2024-03-31 10:00", "F1", 1), linea("2024-03-31", "F1", 2),
                         linea("2024-03-11", "F2", 3)};
    const auto r = ev::_representative_purchases(rep, 3);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].venta, Valor{1.0});
    EXPECT_EQ(ev::_representative_purchases(rep, 0).size(), 1u);
}

TEST_F(Evidencia, InstantaneaRecuperarYProductosAbandonados) {
    auto c = ev::abrir_lectura();
    EXPECT_TRUE(ev::_snapshot_recuperar(c, opp()).vacio());
    const auto ej2 = a.ejecucion("2024-07-31");
    a.con.exec(
        "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, ciclo_habitual, estado_cliente) "
        "VALUES (" +
        std::to_string(ej2) + ", 1, 30.0, 'EN RIESGO')");
    EXPECT_TRUE(ev::_snapshot_recuperar(c, opp()).vacio());  // the opportunity's run has no row
    // With no run in the record the client's stored row is used whatever its run; with a run, as
    // above, only that run's row would do.
    auto sin_run = opp();
    sin_run.poner("ejecucion_id", Valor{});
    const auto s = ev::_snapshot_recuperar(c, sin_run);
    // The record has its full set of 11 fields even when the stored row filled in only some: the
    // others are null, not missing.
    EXPECT_EQ(s["ciclo_habitual"], Valor{30.0});
    EXPECT_EQ(s["dias_atraso"], Valor{});
    EXPECT_EQ(s.size(), 11u);

    ev::FilaInteligencia intel;
    // Five of the seven entries count as abandoned: three variants of the 90-day text, matched
    // without accents or double spaces, and two plain "SIN COMPRA". Lower billing and the entry
    // without a situation do not.
    intel.bajas = std::vector<Registro>{};
    for (const char* sit : {"SIN COMPRA EN ÚLTIMOS 90 DÍAS", "sin  compra en ultimos 90 dias", "MENOR FACTURACIÓN",
                            "SIN COMPRA EN ÚLTIMOS 90 DÍAS", "SIN COMPRA", "SIN COMPRA"})
        intel.bajas->push_back(Registro{{"situacion", t(sit)}});
    intel.bajas->push_back(Registro{{"producto", t("sin situación")}});
    // The number that opens the detector text caps the list: 2 cuts the five to two, while 7
    // exceeds them and changes nothing. A count of 0 or a missing detector means no cap, not an
    // empty list. A null row is accepted and gives an empty list.
    EXPECT_EQ(ev::_affected_abandoned(&intel, t("2 SKU abandonados")).size(), 2u);
    EXPECT_EQ(ev::_affected_abandoned(&intel, t("7 SKU ABANDONADOS")).size(), 5u);
    EXPECT_EQ(ev::_affected_abandoned(&intel, t("0 SKU ABANDONADOS")).size(), 5u);
    EXPECT_EQ(ev::_affected_abandoned(&intel, Valor{}).size(), 5u);
    EXPECT_TRUE(ev::_affected_abandoned(nullptr, t("2 SKU ABANDONADOS")).empty());
}

TEST_F(Evidencia, ReferenciaDePrecioGuardadaPorCorridaYCarga) {
    // The engine lambda captures these by reference: the counter shows whether an answer came from
    // the stored table, and the flags switch its behaviour between calls.
    int corridas = 0;
    bool falla = false;
    bool vacio = false;
    // Client 1 has rows for products 5 and 3, in that order, and client 2 one for product 3 that
    // must not be picked. The client ids are doubles and the product ids integers, so matching has
    // to work across column types.
    const ev::MotorPrecio motor = [&](std::int64_t empresa, Fecha corte) {
        ++corridas;
        if (falla) throw std::runtime_error("sin datos");
        Tabla tabla;
        if (vacio) return tabla;
        tabla.agregar_columna("cliente_id_orbel", core::plataforma::Columna(std::vector<double>{1.0, 1.0, 2.0}));
        tabla.agregar_columna("producto_id_orbel", core::plataforma::Columna(std::vector<std::int64_t>{5, 3, 3}));
        tabla.agregar_columna("precio_peer", core::plataforma::Columna(std::vector<double>{9.0, 8.0, double(empresa)}));
        tabla.agregar_columna(
            "corte", core::plataforma::Columna(std::vector<std::string>{core::plataforma::texto_iso(corte), "", ""}));
        return tabla;
    };
    auto c = ev::abrir_lectura();
    auto o = opp();  // product 3
    EXPECT_EQ(ev::_price_reference_engine(c, o, f("2024-06-30"), motor)["precio_peer"], Valor{8.0});
    // "0" counts as no product, so the first row of the client is taken: product 5 with 9.0. The
    // engine is not run again, because what is stored is the whole table and not the answer for
    // one product.
    o.poner("producto_id_orbel", t("0"));
    EXPECT_EQ(ev::_price_reference_engine(c, o, f("2024-06-30"), motor)["precio_peer"], Valor{9.0});
    EXPECT_EQ(corridas, 1);
    // A product without a row gives an empty record and does not fall back to the client's first
    // row. Without a cutoff the engine is not called at all.
    o.poner("producto_id_orbel", n(4));
    EXPECT_TRUE(ev::_price_reference_engine(c, o, f("2024-06-30"), motor).vacio());
    EXPECT_TRUE(ev::_price_reference_engine(c, o, std::nullopt, motor).vacio());
    EXPECT_EQ(corridas, 1);

    // A new run of the company is never answered from the older entry.
    a.ejecucion("2024-06-30");
    o.poner("producto_id_orbel", n(5));
    EXPECT_EQ(ev::_price_reference_engine(c, o, f("2024-06-30"), motor)["precio_peer"], Valor{9.0});
    EXPECT_EQ(corridas, 2);
    // A failing engine stores nothing; an engine without rows is remembered.
    falla = true;
    // A cutoff not used before in this test, so nothing is stored for it. The engine's exception
    // becomes an empty record, and since nothing is kept, both calls run it: 2 + 2 = 4.
    EXPECT_TRUE(ev::_price_reference_engine(c, o, f("2024-05-31"), motor).vacio());
    EXPECT_TRUE(ev::_price_reference_engine(c, o, f("2024-05-31"), motor).vacio());
    EXPECT_EQ(corridas, 4);
    falla = false;
    vacio = true;
    // Another new cutoff. The empty table is a valid answer and is stored, so two calls add only
    // one run, 4 + 1 = 5.
    EXPECT_TRUE(ev::_price_reference_engine(c, o, f("2024-04-30"), motor).vacio());
    EXPECT_TRUE(ev::_price_reference_engine(c, o, f("2024-04-30"), motor).vacio());
    EXPECT_EQ(corridas, 5);
    // A new load too.
    a.carga("otra.csv", "COMPLETADA", "2024-07-01");
    EXPECT_TRUE(ev::_price_reference_engine(c, o, f("2024-04-30"), motor).vacio());
    EXPECT_EQ(corridas, 6);
}

TEST_F(Evidencia, ReferenciaDePrecioDesdeVariosHilos) {
    // Atomic because several threads may be inside the engine at once. The table it returns has no
    // product column, which the lookup must accept when the opportunity has no product.
    std::atomic<int> corridas{0};
    const ev::MotorPrecio motor = [&](std::int64_t, Fecha) {
        ++corridas;
        Tabla tabla;
        tabla.agregar_columna("cliente_id_orbel", core::plataforma::Columna(std::vector<std::int64_t>{1}));
        tabla.agregar_columna("precio_peer", core::plataforma::Columna(std::vector<double>{7.5}));
        return tabla;
    };
    // Built once before the threads start and const from then on, so they can all read it without
    // a lock.
    const Registro o = [&] {
        auto r = opp();
        r.poner("producto_id_orbel", Valor{});
        return r;
    }();
    std::atomic<int> aciertos{0};
    std::vector<std::thread> hilos;
    for (int i = 0; i < 4; ++i)
        hilos.emplace_back([&] {
            // Each thread opens its own connection instead of sharing one. Successes go to an
            // atomic counter and are checked after the join, in the main thread.
            auto c = ev::abrir_lectura();
            if (ev::_price_reference_engine(c, o, f("2023-12-31"), motor)["precio_peer"] == Valor{7.5}) ++aciertos;
        });
    for (auto& h : hilos) h.join();
    EXPECT_EQ(aciertos.load(), 4);
    const int antes = corridas.load();
    // Only a lower bound: threads that miss at the same moment may each run the engine. What must
    // hold is that once they have finished, a further call is answered from the stored table and
    // leaves the count unchanged.
    EXPECT_GE(antes, 1);
    auto c = ev::abrir_lectura();
    EXPECT_EQ(ev::_price_reference_engine(c, o, f("2023-12-31"), motor)["precio_peer"], Valor{7.5});
    EXPECT_EQ(corridas.load(), antes);
}

TEST_F(Evidencia, PesoDelClienteEnLaEmpresa) {
    // The general-public client is recognised despite the accent and the mixed case. Its 5000 must
    // affect neither the ranking nor the company total.
    a.cliente(2, "Público en General");
    a.cliente(3, "FERRETERIA SOL");
    a.cliente(4, "ABARROTES LUNA");
    a.linea({.cliente = 1, .fecha = "2024-06-30", .venta_neta = 100.0});
    a.linea({.cliente = 1, .fecha = "2023-07-02", .venta_neta = 50.0});   // 364 days before: counts
    a.linea({.cliente = 1, .fecha = "2023-07-01", .venta_neta = 900.0});  // 365 days before: does not
    a.linea({.cliente = 1, .fecha = "2024-06-01", .tratamiento = "AJUSTE", .venta_neta = 900.0});
    a.clasificar(a.linea({.cliente = 1, .fecha = "2024-06-01", .venta_neta = 900.0}), "POSIBLE_BONIFICACION");
    a.linea({.cliente = 2, .fecha = "2024-06-01", .venta_neta = 5000.0});
    a.linea({.cliente = 3, .fecha = "2024-06-01", .venta_neta = 300.0});
    a.linea({.cliente = 4, .fecha = "2024-06-01", .venta_neta = 150.0});

    auto c = ev::abrir_lectura();
    const auto ctx = ev::_client_context(c, opp(), f("2024-06-30"));
    ASSERT_TRUE(ctx);
    // Client 1 adds 100 + 50 = 150. The company total is 150 + 300 + 150 = 600 over three clients,
    // so the share is 150 / 600 = 25 %.
    EXPECT_EQ(ctx->venta_12m, 150.0);
    EXPECT_EQ(ctx->ranking_12m, 2);  // tied with client 4: the statement's order decides
    EXPECT_EQ(ctx->clientes_12m, 3);
    EXPECT_EQ(ctx->venta_empresa_12m, 600.0);
    EXPECT_DOUBLE_EQ(*ctx->participacion_12m, 25.0);
    // Asked about the general-public client itself, the context still exists, but without a rank
    // and with a share of 0.
    auto publico = opp();
    publico.poner("cliente_id_orbel", n(2));
    const auto ctx_publico = ev::_client_context(c, publico, f("2024-06-30"));
    EXPECT_EQ(ctx_publico->ranking_12m, std::nullopt);
    EXPECT_EQ(ctx_publico->participacion_12m, 0.0);

    using Ctx = ev::ContextoCliente12m;
    struct Caso {
        std::optional<Ctx> ctx;
        const char* frase;
        const char* importancia;
    };
    // The fields are sale, rank, number of clients, share and company sale. Rank 10 is still
    // quoted as a position while 11 is not; then a share of 2.34 is quoted, 0.99 is too small and
    // the amount is used instead. With a context the reason's trailing dots become one; with no
    // context at all it is only trimmed and keeps both.
    const Caso casos[] = {
        {Ctx{10.0, 10, 20, 0.5, 2000.0}, "En los últimos 12 meses fue el cliente #10 por ventas dentro de la empresa",
         "En los últimos 12 meses se ubicó en el puesto #10 por ventas dentro de la empresa. Pierde margen."},
        {Ctx{10.0, 11, 20, 2.34, 2000.0}, "En los últimos 12 meses representó 2.3% de las ventas consideradas",
         "En los últimos 12 meses aportó 2.3% de la facturación considerada. Pierde margen."},
        {Ctx{1500.0, 11, 20, 0.99, 2000.0}, "En los últimos 12 meses acumuló $1.5 mil en ventas",
         "En los últimos 12 meses acumuló $1,500.00 en ventas pagadas. Pierde margen."},
        {Ctx{0.0, std::nullopt, 0, std::nullopt, 0.0}, "", "Pierde margen."},
        {std::nullopt, "", "Pierde margen.."},
    };
    for (const auto& k : casos) {
        EXPECT_EQ(ev::_client_importance_phrase(k.ctx), k.frase);
        EXPECT_EQ(ev::_importance_text(k.ctx, "MARGEN NEGATIVO", "  Pierde margen.. "), k.importancia);
    }
    // With neither a phrase for the client nor a reason, the text is empty, not a lone full stop.
    EXPECT_EQ(ev::_importance_text(Ctx{0.0, std::nullopt, 0, std::nullopt, 0.0}, "X"), "");
}

TEST_F(Evidencia, PerdidaRecienteDelProducto) {
    auto c = ev::abrir_lectura();
    // The cost exceeds the sale by 0.004, less than a cent, which is treated as rounding noise and
    // not as a loss. The next line loses a full cent and does count.
    a.linea({.producto = 3, .fecha = "2024-06-01", .venta_neta = 100.0, .costo_total = 100.004});
    EXPECT_FALSE(ev::_negative_evidence_exists(c, opp()));
    a.linea({.producto = 3, .fecha = "2024-06-02", .venta_neta = 100.0, .costo_total = 100.01});
    EXPECT_TRUE(ev::_negative_evidence_exists(c, opp()));
}

TEST_F(Evidencia, ResumenPorProducto) {
    // Product 3: purchases on 01-01, 01-11 (three lines), 01-31 and 02-25 up to the cut 2024-03-01.
    for (const char* d : {"2024-01-01", "2024-01-11", "2024-01-11", "2024-01-11", "2024-01-31", "2024-02-25"})
        a.linea({.producto = 3, .fecha = d});
    // Product 2: only after the cut; product 1: two dates, the last on the cut.
    a.linea({.producto = 2, .fecha = "2024-03-05"});
    a.linea({.producto = 1, .fecha = "2024-02-01"});
    a.linea({.producto = 1, .fecha = "2024-03-01"});
    auto c = ev::abrir_lectura();
    // Rows follow the order of the requested ids. Product 9 has no sales and gets no row, while
    // product 2, sold only after the cut, keeps one: hence 3 rows for 4 ids. The last date is the
    // one from which a new purchase counts as recovery.
    const auto filas = ev::_product_summary_rows(c, n(1), {n(3), n(9), n(2), n(1)}, f("2024-03-01"), f("2024-03-01"));
    ASSERT_EQ(filas.size(), 3u);
    // Gaps 10, 20, 25: cycle 20.
    EXPECT_EQ(filas[0], (Registro{{"Producto", t("GALLETA")},
                                  {"SKU", t("GA-3")},
                                  {"Última compra", t("25/02/2024")},
                                  {"Compras históricas", n(4)},
                                  {"Ciclo observado", t("20 días")},
                                  {"Compra esperada aprox.", t("16/03/2024")},
                                  {"Días sin compra", n(5)},
                                  {"Estado", t("PENDIENTE")}}));
    // The history stops at the cut, so the purchase of 03-05 is not shown, yet it makes the state
    // RECUPERADO. The two parts of the row look at different periods.
    EXPECT_EQ(filas[1], (Registro{{"Producto", t("Producto 2")},
                                  {"SKU", t("SIN SKU")},
                                  {"Última compra", t("N/D")},
                                  {"Compras históricas", n(0)},
                                  {"Ciclo observado", t("N/D")},
                                  {"Compra esperada aprox.", t("N/D")},
                                  {"Días sin compra", t("N/D")},
                                  {"Estado", t("RECUPERADO")}}));
    // Bought on the day of the cut, which is included: 0 days without a purchase. Two dates give
    // one gap, so there is no cycle.
    EXPECT_EQ(filas[2]["Días sin compra"], n(0));
    EXPECT_EQ(filas[2]["Compras históricas"], n(2));
    EXPECT_EQ(filas[2]["Ciclo observado"], t("N/D"));
    // Without a recovery date no later purchase can change the state, so the same product is
    // pending.
    EXPECT_EQ(ev::_product_summary_rows(c, n(1), {n(2)}, f("2024-03-01"), std::nullopt)[0]["Estado"], t("PENDIENTE"));

    // Half-day cycles round to even: 12.5 reads 12 días, 13.5 reads 14 días.
    a.con.exec("DELETE FROM ventas");
    // Gaps 10, 15, 15 and 10 have the median 12.5. The expected date uses the rounded cycle: 02-20
    // plus 12 days is 03-03. The earlier sales were deleted because they would add their own gaps.
    for (const char* d : {"2024-01-01", "2024-01-11", "2024-01-26", "2024-02-10", "2024-02-20"})
        a.linea({.producto = 3, .fecha = d});
    auto r = ev::_product_summary_rows(c, n(1), {n(3)}, f("2024-03-01"), f("2024-03-01"));
    EXPECT_EQ(r[0]["Ciclo observado"], t("12 días"));
    EXPECT_EQ(r[0]["Compra esperada aprox."], t("03/03/2024"));
    a.con.exec("DELETE FROM ventas");
    // Gaps 12, 15, 15 and 12 have the median 13.5, rounded up to 14: 02-24 plus 14 days is 03-09.
    for (const char* d : {"2024-01-01", "2024-01-13", "2024-01-28", "2024-02-12", "2024-02-24"})
        a.linea({.producto = 3, .fecha = d});
    r = ev::_product_summary_rows(c, n(1), {n(3)}, f("2024-03-01"), f("2024-03-01"));
    EXPECT_EQ(r[0]["Ciclo observado"], t("14 días"));
    EXPECT_EQ(r[0]["Compra esperada aprox."], t("09/03/2024"));
}

TEST_F(Evidencia, ApoyoDeClientesComparables) {
    // The client's own products: 1 (largest, the target), 2 and 3.
    ev::Lineas propias{linea("2024-06-01", "", 900.0), linea("2024-06-01", "", 50.0), linea("2024-06-01", "", 50.0)};
    propias[0].producto_id_orbel = n(1);
    propias[1].producto_id_orbel = n(2);
    propias[1].producto = t("CAFE");
    propias[2].producto_id_orbel = n(3);
    auto c = ev::abrir_lectura();
    // No support can be computed without a target product, nor when the target is the only product
    // the client buys, since that leaves no anchor.
    EXPECT_FALSE(ev::_cross_sell_support(c, opp(), t("0"), propias, f("2024-06-30")));
    EXPECT_FALSE(ev::_cross_sell_support(c, opp(), n(1), {propias[0]}, f("2024-06-30")));

    // Eight manageable comparable clients bought an anchor in the window; three of them the target.
    for (std::int64_t k = 10; k < 18; ++k) {
        // Clients 10 to 17 each buy anchor 2; 10, 11 and 12 also buy the target on the first day
        // of the window.
        a.cliente(k, "CLIENTE " + std::to_string(k));
        a.linea({.cliente = k, .producto = 2, .fecha = "2024-06-15"});
        if (k < 13) a.linea({.cliente = k, .producto = 1, .fecha = "2023-07-02"});  // 364 days before the cut
    }
    a.cliente(20, "PUBLICO EN GENERAL");
    a.linea({.cliente = 20, .producto = 3, .fecha = "2024-06-15"});
    a.cliente(21, "CLIENTE VEINTIUNO");
    a.linea({.cliente = 21, .producto = 3, .fecha = "2023-07-01"});  // 365 days before: outside
    // Client 17 bought the target only on a cancelled document: no paid sale.
    const auto anulada = a.linea({.cliente = 17, .producto = 1, .fecha = "2024-06-20"});
    estado_documento(anulada, "CANCELADO");

    // The batch size may change how the work is split, not the result: 500 takes everyone at once,
    // while 2 forces several rounds whose counts must add up. The ratio is 3 / 8 = 37.5 %;
    // counting client 17's cancelled purchase would make it 50 %.
    for (const std::size_t lote : {std::size_t{500}, std::size_t{2}}) {
        const auto r = ev::_cross_sell_support(c, opp(), n(1), propias, f("2024-06-30"), lote);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->anchors, (std::vector<std::string>{"CAFE", "Producto 3"}));
        EXPECT_EQ(r->comparables, 8);
        EXPECT_EQ(r->con_objetivo, 3);
        EXPECT_EQ(r->ratio, 37.5);
    }
    // A cutoff before all the sales leaves no comparable client. The anchors still come from the
    // client's own lines, and the ratio is absent instead of a division by zero.
    const auto sin = ev::_cross_sell_support(c, opp(), n(1), propias, f("2022-01-01"));
    ASSERT_TRUE(sin);
    EXPECT_EQ(sin->comparables, 0);
    EXPECT_EQ(sin->ratio, std::nullopt);
    EXPECT_EQ(sin->anchors.size(), 2u);
}

TEST(EvidenciaUpsell, PresentacionOVolumen) {
    // Tokens are upper-cased, stripped of accents and unique. A separate number and its unit are
    // dropped, so sizes do not tell products apart, but "500ML" written together stays as a word,
    // and so does a single letter.
    EXPECT_EQ(ev::toks("Aceite Oliva 500 ML"), (std::set<std::string>{"ACEITE", "OLIVA"}));
    EXPECT_EQ(ev::toks("jabón 500ML x"), (std::set<std::string>{"JABON", "500ML", "X"}));
    struct Caso {
        const char* objetivo;
        std::vector<std::string> actuales;
        bool upsell;
    };
    // Sharing 3 of 4 words (0.75) is enough and 2 of 3 (0.67) is not. "CAJA 12" loses all its
    // words, so even an identical name does not match. One matching product in the list suffices,
    // and entries without words are passed over.
    const Caso casos[] = {
        {"ACEITE OLIVA 500 ML", {"ACEITE OLIVA 1 L"}, true},
        {"A B C D", {"A B C E"}, true},   // 3 of 4
        {"A B C", {"A B E"}, false},      // 2 of 3
        {"CAJA 12", {"CAJA 12"}, false},  // no tokens
        {"ACEITE", {"", "12 PZA", "ACEITE DE OLIVA"}, true},
        {"ACEITE", {}, false},
    };
    for (const auto& c : casos) EXPECT_EQ(ev::_looks_like_upsell(c.objetivo, c.actuales), c.upsell) << c.objetivo;
}

}  // namespace
