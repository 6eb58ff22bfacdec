/*
 * Tests how commercial conditions and evidence of losses decide which opportunities are shown,
 * along with the filter for generic customer names. Conditions enter through `guardar_condicion`,
 * which validates, classifies and renews them, or by direct inserts in the `Vigencia` fixture.
 * `oportunidad_operativa_visible` then looks for a condition in force, and a negative-margin alert
 * also needs a loss-making line within its window. The batch class `MargenNegativoVentana` must
 * agree with that one-by-one check. Tests that pin today's date change shared state and have to
 * release it afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/margen_negativo_ventana.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace cg = core::servicios::clientes_gestionables;
namespace cc = core::servicios::condiciones_comerciales;
namespace mv = core::servicios::margen_negativo_ventana;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;
using pruebas::seguimiento::Linea;

// Generic names are recognised after normalising, as whole words at the start of the name. "VENTA
// MOSTRADOR NORTE" is therefore excluded despite its suffix, while "PUBLICO GENERALES",
// "CONSUMIDORFINAL" and "EL PUBLICO EN GENERAL" are kept. Names that are null, empty or only
// punctuation are kept too, since a missing name is no proof of a generic customer.
TEST(ClientesGestionables, NombresExcluidosYConservados) {
    struct Caso {
        Valor nombre;
        bool gestionable;
    };
    const std::vector<Caso> casos{
        {t("PUBLICO GENERAL"), false},
        {t("Público-General"), false},
        {t("publico_general"), false},
        {t("PUBLICO GENERALES"), true},
        {t("CONSUMIDORFINAL"), true},
        {t("VENTA MOSTRADOR NORTE"), false},
        {t("Cliente Genérico 01"), false},
        {t("VENTAS MOSTRADOR"), true},
        {t("EL PUBLICO EN GENERAL"), true},
        {t("PUBLICO"), true},
        {Valor{}, true},
        {t(""), true},
        {t(" .-#  "), true},
        {Valor{std::int64_t{0}}, true},
        {t("  Consumidor   Final.  "), false},
        {t("ＣＯＮＳＵＭＩＤＯＲ\tＦＩＮＡＬ"), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(cg::es_cliente_gestionable(c.nombre), c.gestionable) << core::plataforma::texto_valor(c.nombre);
    // Normalising drops accents, turns punctuation into spaces, collapses runs of spaces and
    // uppercases. "Añil & Cía." becomes "ANIL CIA", and a letter may expand, as ß does to SS.
    EXPECT_EQ(cg::normalizar_nombre_cliente(t("Público en General")), "PUBLICO EN GENERAL");
    EXPECT_EQ(cg::normalizar_nombre_cliente(t("  cliente-mostrador #2 ")), "CLIENTE MOSTRADOR 2");
    EXPECT_EQ(cg::normalizar_nombre_cliente(t("Añil & Cía.")), "ANIL CIA");
    EXPECT_EQ(cg::normalizar_nombre_cliente(t("Straße")), "STRASSE");
}

TEST(ClientesGestionables, FiltroCopiaYConservaFilasSinNombre) {
    const std::vector<Registro> filas{
        {{"cliente", t("PUBLICO EN GENERAL")}}, {{"otro", t("x")}}, {{"cliente", t("ACME")}}};
    // The row without a cliente field counts as manageable, and the surviving rows keep their
    // order.
    const auto r = cg::filtrar_filas_gestionables(filas);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], filas[1]);
    EXPECT_EQ(r[1], filas[2]);
}

TEST(ClientesGestionables, FuncionSqlEnLaConexion) {
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // An SQL function belongs to the connection it is registered on, so this must come before a
    // query that uses it.
    cg::registrar_funcion_sql(con);
    con.exec(
        "CREATE TABLE c (n TEXT); INSERT INTO c VALUES ('Público en General'), ('ACME'), (NULL), ('Venta Mostrador 2')");
    // The third 1 belongs to the NULL name: the function answers 1 for it rather than passing NULL
    // on.
    EXPECT_EQ(con.execAndGet("SELECT group_concat(CLIENTE_GESTIONABLE(n), ',') FROM c").getString(), "0,1,1,0");
}

TEST(CondicionesRegistro, ClasificacionDeTipos) {
    EXPECT_EQ(cc::clasificar_tipo(t("MARGEN_NEGATIVO")), "MARGEN_NEGATIVO");
    EXPECT_EQ(cc::clasificar_tipo(t(""), t(""), t("Brecha de precio vs. pares")), "PRECIO");
    // Plural forms do not match, and an empty string means that the signal has no type that admits
    // a condition.
    EXPECT_EQ(cc::clasificar_tipo(t("MARGENES NEGATIVOS")), "");
    // When the fields name both a price gap and a margin problem, the margin type wins.
    EXPECT_EQ(cc::clasificar_tipo(t("BRECHA DE PRECIO"), t("MARGEN DETERIORADO")), "MARGEN_DETERIORADO");
    // The three fields are joined before the test.
    EXPECT_EQ(cc::clasificar_tipo(t("precio por"), t("revisar")), "PRECIO");
    EXPECT_FALSE(cc::elegible_para_condicion(Registro{{"detector", t("CICLO")}}));
}

// The checks run in a fixed order: reason, signal type, client. The first call lacks all three and
// reports only the reason. Each rejection must come before the database is opened, because opening
// it could create the file whose absence is checked at the end.
TEST(CondicionesRegistro, RechazosAntesDeAbrirLaBase) {
    pruebas::nueva_carpeta_aplicacion("cond-rechazos");
    EXPECT_EQ(error_de([&] { cc::guardar_condicion(Valor{std::int64_t{1}}, Registro{}, t("   ")); }),
              "Describe brevemente la condición comercial antes de guardarla.");
    EXPECT_EQ(error_de([&] {
                  cc::guardar_condicion(Valor{std::int64_t{1}}, Registro{{"detector", t("CICLO")}}, t("m"));
              }),
              "Esta señal no admite una condición comercial persistente.");
    EXPECT_EQ(
        error_de([&] {
            cc::guardar_condicion(Valor{std::int64_t{1}}, Registro{{"detector", t("PRECIO POR REVISAR")}}, t("m"));
        }),
        "La oportunidad no tiene cliente identificable.");
    EXPECT_FALSE(std::filesystem::exists(core::database::DB_PATH()));
}

TEST(CondicionesRegistro, RenovacionYAlcances) {
    Almacen a;
    // Ids may arrive as text: "7" is read as client 7. A product of "0" means no product, so the
    // condition covers the whole client.
    Registro op{{"oportunidad_id", Valor{std::int64_t{42}}},
                {"detector", t("MARGEN_NEGATIVO")},
                {"cliente_id_orbel", t("7")},
                {"producto_id_orbel", t("0")}};
    const auto r1 =
        cc::guardar_condicion(Valor{std::int64_t{1}}, op, t("  Precio pactado "), t("2026-12-31 08:00"), t(" ana "));
    EXPECT_EQ(r1.cliente_id_orbel, 7);
    EXPECT_FALSE(r1.producto_id_orbel);
    EXPECT_EQ(r1.motivo, "Precio pactado");
    // Only the day of the end date is stored; the time 08:00 is dropped.
    EXPECT_EQ(r1.fecha_fin, "2026-12-31");
    EXPECT_FALSE(r1.permanente);
    // An old start date makes it visible whether the renewal keeps the original start or writes a
    // new one.
    a.con.exec("UPDATE condiciones_comerciales SET fecha_inicio = '2020-01-01 00:00:00'");

    op.poner("oportunidad_id", Valor{std::int64_t{43}});
    // Saving again for the same company, client, product scope and type renews the row. The id and
    // start date stay, while the originating opportunity becomes 43 and the omitted end date
    // clears the old one, making the condition permanent.
    const auto r2 = cc::guardar_condicion(Valor{std::int64_t{1}}, op, t("Renovada"));
    EXPECT_EQ(r2.condicion_id, r1.condicion_id);
    EXPECT_TRUE(r2.permanente);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM condiciones_comerciales"), 1);
    EXPECT_EQ(std::get<std::string>(a.valor("SELECT fecha_inicio FROM condiciones_comerciales")),
              "2020-01-01 00:00:00");
    EXPECT_EQ(std::get<std::int64_t>(a.valor("SELECT oportunidad_origen_id FROM condiciones_comerciales")), 43);
    EXPECT_TRUE(core::plataforma::es_nulo(a.valor("SELECT fecha_fin FROM condiciones_comerciales")));

    // A product scope is part of what identifies a condition, so product 5 gets its own row beside
    // the client-wide one.
    op.poner("producto_id_orbel", Valor{std::int64_t{5}});
    const auto r3 = cc::guardar_condicion(Valor{std::int64_t{1}}, op, t("Solo producto 5"));
    EXPECT_NE(r3.condicion_id, r1.condicion_id);
    EXPECT_EQ(r3.producto_id_orbel, 5);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM condiciones_comerciales"), 2);
}

// Two threads save the same condition 25 times each. Looking for the row and then inserting it
// must act as one step, or both threads could find nothing and leave two rows.
TEST(CondicionesRegistro, GrabacionesSimultaneasDejanUnaFila) {
    Almacen a;
    // WAL lets readers go on while one connection writes, but writers still take turns.
    a.con.exec("PRAGMA journal_mode = WAL");
    const Registro op{{"detector", t("PRECIO POR REVISAR")}, {"cliente_id_orbel", Valor{std::int64_t{1}}}};
    std::vector<std::string> errores(2);
    const auto grabar = [&](int hilo) {
        try {
            for (int i = 0; i < 25; ++i) cc::guardar_condicion(Valor{std::int64_t{1}}, op, t("Precio pactado"));
        } catch (const std::exception& e) {
            errores[hilo] = e.what();
        }
    };
    std::thread h0(grabar, 0), h1(grabar, 1);
    h0.join();
    h1.join();
    EXPECT_EQ(errores, std::vector<std::string>(2));
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM condiciones_comerciales"), 1);
}

// Conditions are written straight into the table so each test states its dates.
struct Vigencia : ::testing::Test {
    Almacen a;
    void SetUp() override {
        // The direct inserts below need the table, which is otherwise left to the service to
        // create.
        cc::asegurar_tabla(a.con);
        pruebas::fijar_hoy(Fecha(2026, 11, 10));
    }
    // The pinned date outlives the fixture object, so it must be released or later tests would run
    // on a false date.
    void TearDown() override { pruebas::fijar_hoy(std::nullopt); }
    // An empty `producto` is stored as NULL and covers the whole client. A null `fecha_fin` is
    // stored as NULL, which is not the same stored value as an empty text although both mean no
    // end.
    void condicion(std::optional<std::int64_t> producto, const std::string& tipo, const char* fecha_fin,
                   std::optional<std::int64_t> origen = {}, const std::string& inicio = "2026-11-02 10:00:00",
                   int activa = 1) {
        SQLite::Statement s(a.con,
                            "INSERT INTO condiciones_comerciales (empresa_id, cliente_id_orbel, producto_id_orbel, "
                            "tipo_senal, motivo, fecha_inicio, fecha_fin, activa, oportunidad_origen_id) "
                            "VALUES (1, 1, ?, ?, 'm', ?, ?, ?, ?)");
        // Calling bind with only an index binds NULL.
        producto ? s.bind(1, static_cast<int64_t>(*producto)) : s.bind(1);
        s.bind(2, tipo);
        s.bind(3, inicio);
        fecha_fin ? s.bind(4, fecha_fin) : s.bind(4);
        s.bind(5, activa);
        origen ? s.bind(6, static_cast<int64_t>(*origen)) : s.bind(6);
        s.exec();
    }
    // Builds a price alert, which needs no sale lines to be visible, so a hidden result can be put
    // down to a condition. Omitted product and detection date are left out of the record rather
    // than set to null.
    Registro precio(std::optional<std::int64_t> producto = {}, std::int64_t id = 1, const char* deteccion = nullptr) {
        Registro r{{"oportunidad_id", Valor{id}},
                   {"cliente_id_orbel", Valor{std::int64_t{1}}},
                   {"detector", t("BRECHA DE PRECIO A REVISAR")}};
        if (producto) r.poner("producto_id_orbel", Valor{*producto});
        if (deteccion) r.poner("fecha_deteccion", t(deteccion));
        return r;
    }
    bool visible(const Registro& op, const char* ref = "2026-11-10") {
        return cc::oportunidad_operativa_visible(a.con, op, Valor{std::int64_t{1}}, t(ref));
    }
};

TEST_F(Vigencia, VentanaDeFechaFin) {
    // The end day is included: the condition still hides the alert on 2026-11-10 and stops on
    // 2026-11-11.
    condicion({}, "PRECIO", "2026-11-10");
    EXPECT_FALSE(visible(precio(), "2026-11-10"));
    EXPECT_TRUE(visible(precio(), "2026-11-11"));
    // An end date holding only blanks counts as no end, even against a reference in 2099.
    for (const char* sin_fin : {"", "   "}) {
        a.con.exec(std::string("UPDATE condiciones_comerciales SET fecha_fin = '") + sin_fin + "'");
        EXPECT_FALSE(visible(precio(), "2099-01-01"));
    }
    a.con.exec("UPDATE condiciones_comerciales SET fecha_fin = NULL, activa = 0");
    EXPECT_TRUE(visible(precio()));
    // No reference date means today (fixed at 2026-11-10 here).
    a.con.exec("UPDATE condiciones_comerciales SET fecha_fin = '2026-11-09', activa = 1");
    EXPECT_TRUE(cc::oportunidad_operativa_visible(a.con, precio(), Valor{std::int64_t{1}}));
    a.con.exec("UPDATE condiciones_comerciales SET fecha_fin = '2026-11-10'");
    EXPECT_FALSE(cc::oportunidad_operativa_visible(a.con, precio(), Valor{std::int64_t{1}}));
}

TEST_F(Vigencia, AlcancePorProductoYOrden) {
    // A condition for product 7 covers neither product 8 nor an alert without a product; only a
    // client-wide one reaches those.
    condicion(7, "PRECIO", nullptr);
    EXPECT_FALSE(visible(precio(7)));
    EXPECT_TRUE(visible(precio(8)));
    EXPECT_TRUE(visible(precio()));
    condicion({}, "PRECIO", nullptr);
    condicion(7, "PRECIO", nullptr);
    EXPECT_FALSE(visible(precio(8)));
    EXPECT_FALSE(visible(precio()));
    const auto c = cc::condicion_vigente(a.con, precio(7), Valor{std::int64_t{1}}, t("2026-11-10"));
    ASSERT_TRUE(c);
    // Three conditions match product 7. Row 3 is chosen over the older row for the same product
    // and over the client-wide row 2.
    EXPECT_EQ(std::get<std::int64_t>((*c)["condicion_id"]), 3);
    EXPECT_EQ(c->size(), 12u);
}

TEST_F(Vigencia, OrigenYDiaDeInicio) {
    // The condition comes from opportunity 42 and starts on 2026-11-02 at 10:00. It hides its own
    // origin even though that was detected earlier. Opportunity 57 was detected two hours before
    // the start, but only days are compared, so it is hidden as well. Opportunity 31 dates from an
    // earlier day and stays visible.
    condicion({}, "PRECIO", nullptr, 42);
    EXPECT_FALSE(visible(precio({}, 42, "2026-10-31 09:00:00")));
    EXPECT_FALSE(visible(precio({}, 57, "2026-11-02 08:00:00")));
    EXPECT_TRUE(visible(precio({}, 31, "2026-10-20 09:00:00")));
    EXPECT_FALSE(visible(precio({}, 31)));  // no detection date
}

// A negative-margin alert is shown only while a loss backs it. The run's cut of 2026-03-31 fixes a
// 90-day window that opens on 2026-01-01 (31 + 28 + 31 days), so the line of 2025-12-31 misses it
// by one day. A deteriorated margin needs no such backing.
TEST_F(Vigencia, MargenNegativoSustentadoPorPerdidas) {
    const auto run = a.ejecucion("2026-03-31");
    Registro op{
        {"cliente_id_orbel", Valor{std::int64_t{1}}}, {"ejecucion_id", Valor{run}}, {"detector", t("MARGEN_NEGATIVO")}};
    Registro deteriorado{{"cliente_id_orbel", Valor{std::int64_t{1}}}, {"detector", t("MARGEN_DETERIORADO")}};
    EXPECT_TRUE(visible(deteriorado));  // no sales at all
    EXPECT_FALSE(visible(op));
    a.linea({.fecha = "2025-12-31", .venta_neta = 100, .costo_total = 200});
    EXPECT_FALSE(visible(op));
    // Lines that never back a loss.
    a.linea({.fecha = "2026-02-01", .venta_neta = 100, .costo_total = 100.004});
    a.linea({.fecha = "2026-02-01", .venta_neta = 0, .costo_total = 50});
    a.linea({.fecha = "2026-02-01", .cantidad = 0.0, .venta_neta = 10, .costo_total = 50});
    a.linea({.fecha = "2026-02-01", .tratamiento = "AJUSTE", .venta_neta = 10, .costo_total = 50});
    a.clasificar(a.linea({.fecha = "2026-02-01", .venta_neta = 1, .costo_total = 50}), "POSIBLE_BONIFICACION");
    EXPECT_FALSE(visible(op));
    // This line tests two limits at once: the first day of the window and the smallest loss that
    // counts.
    a.linea({.fecha = "2026-01-01", .venta_neta = 100, .costo_total = 100.006});
    EXPECT_TRUE(visible(op));
    // A condition hides it although the loss exists.
    condicion({}, "MARGEN_NEGATIVO", nullptr);
    EXPECT_FALSE(visible(op));
}

TEST_F(Vigencia, VentanaDeRespaldoSinEjecucion) {
    a.linea({.fecha = "2026-11-05", .venta_neta = 10, .costo_total = 50});
    Registro op{{"cliente_id_orbel", Valor{std::int64_t{1}}},
                {"ejecucion_id", Valor{std::int64_t{999}}},
                {"detector", t("MARGEN_NEGATIVO")},
                {"fecha_deteccion", t("2026-08-01 10:00:00")}};
    EXPECT_FALSE(visible(op));  // window ends at the detection day
    op.poner("fecha_deteccion", Valor{});
    EXPECT_TRUE(visible(op));  // window ends today
    // A record without a detector is no negative-margin alert, so it needs no loss.
    EXPECT_TRUE(visible(Registro{}));
}

// The batch answer the agenda and the team read use (one read of each cut's
// 90 days) against the one-opportunity search, over the lines that decide it: the window's first
// and last day (with a time after the day), the product scope, a bonus line,
// another company's and another client's lines, and cuts from the run, the
// detection day and today.
TEST_F(Vigencia, VisibilidadPorLoteComoUnaPorUna) {
    const auto run = a.ejecucion("2026-03-31");  // window 2026-01-01 .. 2026-03-31
    a.cliente(2, "Otro");
    for (std::int64_t p = 5; p <= 11; ++p) a.producto(p, "P" + std::to_string(p));
    a.linea({.cliente = 1, .producto = 5, .fecha = "2026-01-01", .venta_neta = 10, .costo_total = 50});
    // One second before the window opens, so it must stay out.
    a.linea({.cliente = 1, .producto = 6, .fecha = "2025-12-31 23:59:59", .venta_neta = 10, .costo_total = 50});
    // A plain text comparison with "2026-03-31" would drop this line because of its time, yet the
    // last day counts in full.
    a.linea({.cliente = 1, .producto = 7, .fecha = "2026-03-31 18:30:00", .venta_neta = 10, .costo_total = 50});
    a.linea({.cliente = 1, .producto = 8, .fecha = "2026-04-01", .venta_neta = 10, .costo_total = 50});
    a.clasificar(a.linea({.cliente = 1, .producto = 9, .fecha = "2026-02-01", .venta_neta = 1, .costo_total = 50}),
                 "BONIFICACION_CONFIRMADA");
    a.linea({.cliente = 2, .producto = 10, .fecha = "2026-11-05", .venta_neta = 10, .costo_total = 50});
    a.con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'Segunda')");
    a.con.exec(
        "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
        "producto_id_orbel, cantidad, venta_neta, costo_total) VALUES (2, 1, '2026-02-10', 'VENTA', 2, 11, 1, 5, 9)");
    std::vector<Registro> ops;
    // Both a missing product and product 0 ask for losses on any product of the client.
    for (const std::optional<std::int64_t> producto :
         std::vector<std::optional<std::int64_t>>{{}, 0, 5, 6, 7, 8, 9, 10, 11}) {
        for (const std::int64_t cliente : {1, 2}) {
            Registro op{{"oportunidad_id", Valor{std::int64_t{100}}},
                        {"cliente_id_orbel", Valor{cliente}},
                        {"ejecucion_id", Valor{run}},
                        {"detector", t("MARGEN NEGATIVO")}};
            if (producto) op.poner("producto_id_orbel", Valor{*producto});
            ops.push_back(op);
            op.poner("ejecucion_id", Valor{});  // the detection day's window, then today's
            op.poner("fecha_deteccion", t("2026-11-06 10:00:00"));
            ops.push_back(op);
            op.poner("fecha_deteccion", Valor{});
            ops.push_back(op);
        }
    }
    ops.push_back(precio());
    int sustentadas = 0;
    // One object serves the whole loop, so what it has read for one cut is reused for later
    // opportunities and must not change their answers.
    mv::MargenNegativoVentana lote;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const auto& op = ops[i];
        const bool uno = cc::oportunidad_operativa_visible(a.con, op, Valor{std::int64_t{1}}, t("2026-11-10"));
        EXPECT_EQ(lote.visible(a.con, op, Valor{std::int64_t{1}}, t("2026-11-10")), uno) << "caso " << i;
        sustentadas += uno;
    }
    // Client 1 is backed in the run's window for no product, 0, 5 and 7. Client 2 has the line of
    // 2026-11-05 in both later windows for no product, 0 and 10, which makes 6, and the line
    // stored under company 2 adds 3 in the run's window for no product, 0 and 11.
    EXPECT_EQ(sustentadas, 14);  // 4 of client 1, 9 of client 2 and the price alert
    // A condition recorded later is seen by the same batch.
    condicion({}, "MARGEN_NEGATIVO", nullptr);
    // The first opportunity was visible in the loop, so only the new condition can have changed
    // the answer: conditions must not be remembered from earlier calls.
    EXPECT_FALSE(lote.visible(a.con, ops[0], Valor{std::int64_t{1}}, t("2026-11-10")));
}

TEST(CondicionesVisibilidad, FechaRefEmpresaYBaseAusente) {
    pruebas::fijar_hoy(Fecha(2026, 5, 1));
    EXPECT_EQ(cc::detalle::fecha_ref(t("2026-05-09T08:00")), "2026-05-09");
    // A date that is not in year-month-day form is not interpreted; today is used, just as for a
    // null.
    EXPECT_EQ(cc::detalle::fecha_ref(t("9/5/2026")), "2026-05-01");
    EXPECT_EQ(cc::detalle::fecha_ref(Valor{}), "2026-05-01");
    pruebas::fijar_hoy(std::nullopt);
    SQLite::Database mem(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // With neither a company in the record nor tables to look it up in, the company defaults to 1.
    EXPECT_EQ(cc::detalle::empresa_oportunidad(mem, Registro{}), 1);
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("cond-sin-base");
    const auto falta = carpeta / "no.db";
    const std::vector<Registro> filas{{{"detector", t("PRECIO POR REVISAR")}}};
    // Without a database file there are no conditions to apply, so the rows come back unchanged,
    // and the lookup must not create the file as a side effect.
    EXPECT_EQ(cc::filtrar_oportunidades(filas, {}, {}, nullptr, falta), filas);
    EXPECT_FALSE(cc::condicion_vigente_db(filas[0], {}, {}, falta));
    EXPECT_FALSE(std::filesystem::exists(falta));
}

}  // namespace
