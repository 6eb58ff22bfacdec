// Results connection, periods, coverage, aggregate, situation and the sale
// change by client category.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "soporte/reloj.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace rp = core::servicios::resultados_periodos;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Fecha;
using core::plataforma::texto_iso;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using Linea = pruebas::seguimiento::Linea;

// Gives a missing date the same dash that the tables below use for a missing month, so one string
// column can hold both a date and its absence.
std::string iso(const std::optional<Fecha>& f) { return f ? texto_iso(*f) : "—"; }

// Covers the read connection: it has to refuse writes, carry the SQL function CLIENTE_GESTIONABLE,
// report tables and columns without failing on unknown ones, and leave no file behind when the
// store does not exist. Clients 2 and 3 differ by a few letters on purpose, since one is a walk-in
// name and the other is not.
TEST(ResultadosConexion, SoloLecturaConFuncionYSinCrearArchivo) {
    Almacen a;
    a.cliente(2, "Público en General");
    a.cliente(3, "PUBLICO GENERALES");
    auto con = rp::_conectar();
    // The insert has to raise an error. The check compares against "sin error" and not against the
    // database's own message, so the wording of that message is free to change.
    EXPECT_NE(error_de([&] { con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (9, 'X')"); }), "sin error");
    // 1 means a client that can be managed, 0 a walk-in. A missing or empty name counts as
    // manageable. Walk-in names match despite accents, case, a final full stop or a branch suffix
    // such as "SUC 2", yet "PUBLICO GENERALES" stays manageable, so a bare prefix match would
    // break the last row.
    const struct {
        const char* sql;
        int esperado;
    } casos[] = {
        {"SELECT CLIENTE_GESTIONABLE(NULL)", 1},
        {"SELECT CLIENTE_GESTIONABLE('')", 1},
        {"SELECT CLIENTE_GESTIONABLE('Consumidor final.')", 0},
        {"SELECT CLIENTE_GESTIONABLE('PUBLICO GENERAL SUC 2')", 0},
        {"SELECT CLIENTE_GESTIONABLE(razon_social) FROM clientes WHERE cliente_id_orbel=2", 0},
        {"SELECT CLIENTE_GESTIONABLE(razon_social) FROM clientes WHERE cliente_id_orbel=3", 1},
    };
    for (const auto& c : casos) EXPECT_EQ(con.execAndGet(c.sql).getInt(), c.esperado) << c.sql;
    EXPECT_EQ(rp::_tablas(con).count("ventas_motor"), 0u);
    EXPECT_TRUE(rp::_tablas(con).count("ventas"));
    // An unknown table gives an empty column set and no error, which lets a caller ask whether an
    // optional column exists without first asking for the table.
    EXPECT_TRUE(rp::_columnas(con, "no_existe").empty());
    // The function returns a condition to paste into a WHERE clause. Its default alias is c, and a
    // query that names the clients table otherwise must pass its own alias.
    EXPECT_EQ(rp::_cliente_sql(), "CLIENTE_GESTIONABLE(c.razon_social)=1");
    EXPECT_EQ(rp::_cliente_sql("cl"), "CLIENTE_GESTIONABLE(cl.razon_social)=1");
    // The alias becomes part of the SQL text, so one that would close the call and add its own
    // condition has to be refused with an error.
    EXPECT_NE(error_de([] { rp::_cliente_sql("c.x) OR (1"); }), "sin error");

    // The folder does not exist and the file name holds ? and #, which have a meaning of their own
    // in SQLite URI names. The error must still show the path unchanged, and the failed attempt
    // must not create the file.
    const auto falta = std::filesystem::absolute(pruebas::carpeta_prueba() / "no hay" / "base?#.db");
    EXPECT_EQ(error_de([&] { rp::_conectar(falta); }), "No existe base de datos: " + falta.string());
    EXPECT_FALSE(std::filesystem::exists(falta));
    EXPECT_EQ(rp::_ruta(), core::database::DB_PATH());
}

// Checks the date up to which sales are loaded, then the small conversions that turn database
// values into text, codes and dates.
TEST(ResultadosConexion, CorteDeVentasSoloVentaYReglasDeValor) {
    Almacen a;
    auto con = rp::_conectar();
    // A store without sale lines has no cut, which is an empty optional and not an error. The
    // connection is opened before the lines below are written and has to see them afterwards.
    EXPECT_FALSE(rp::_corte_ventas(con, 1));
    a.linea({.fecha = "2025-03-10 18:30:00"});
    // This line is later than the sale but is an adjustment, so the cut has to stay at 2025-03-10.
    // The time of day of the sale is dropped as well.
    a.linea({.fecha = "2025-04-02", .tratamiento = "AJUSTE"});
    EXPECT_EQ(iso(rp::_corte_ventas(con, 1)), "2025-03-10");

    // Null becomes empty text, outer blanks go, inner blanks stay, and a number is written in
    // decimal. Client ids stored as integers or as text can thus be compared.
    EXPECT_EQ(rp::_txt(Valor{}), "");
    EXPECT_EQ(rp::_txt(Valor{std::string("  a b ")}), "a b");
    EXPECT_EQ(rp::_txt(Valor{std::int64_t{5}}), "5");
    // Codes are compared after trimming, upper-casing and removing accents, so ú becomes U and ñ
    // becomes N. Underscores and inner blanks are kept: "mes actual" does not turn into
    // MES_ACTUAL.
    EXPECT_EQ(rp::_norm(Valor{std::string(" últimos_30 ")}), "ULTIMOS_30");
    EXPECT_EQ(rp::_norm(Valor{std::string("mes actual")}), "MES ACTUAL");
    EXPECT_EQ(rp::_norm(Valor{std::string("Añejo")}), "ANEJO");
    EXPECT_EQ(rp::_norm(Valor{}), "");
    // Three ways to have no date: day-first order, a day that the calendar lacks (30 February in a
    // leap year) and empty text. None of them may raise an error.
    for (const char* malo : {"15/03/2025", "2024-02-30", ""})
        EXPECT_FALSE(rp::_fecha(Valor{std::string(malo)})) << malo;
    EXPECT_FALSE(rp::_fecha(Valor{}));
    // The part after T is ignored, even when the time has no seconds.
    EXPECT_EQ(iso(rp::_fecha(Valor{std::string("2025-03-15T08:00")})), "2025-03-15");
}

// Moving by months keeps the day where the target month has it and otherwise takes that month's
// last day: 31 March 2025 less one month is 28 February, and 29 February 2024 plus twelve is 28
// February 2025. Two rows cross the turn of the year, one in each direction.
TEST(ResultadosPeriodos, AritmeticaDeMeses) {
    const struct {
        Fecha d;
        int delta;
        Fecha esperado;
    } casos[] = {
        {Fecha(2025, 3, 31), -1, Fecha(2025, 2, 28)}, {Fecha(2024, 3, 31), -1, Fecha(2024, 2, 29)},
        {Fecha(2025, 1, 31), 1, Fecha(2025, 2, 28)},  {Fecha(2025, 1, 15), -1, Fecha(2024, 12, 15)},
        {Fecha(2024, 2, 29), 12, Fecha(2025, 2, 28)}, {Fecha(2024, 12, 31), 1, Fecha(2025, 1, 31)},
    };
    for (const auto& c : casos) EXPECT_EQ(texto_iso(rp::_sumar_meses(c.d, c.delta)), texto_iso(c.esperado));
    EXPECT_EQ(texto_iso(rp::_fin_mes(Fecha(2024, 2, 10))), "2024-02-29");
}

// Each code at a month end and a leap day, with its comparable range.
TEST(ResultadosPeriodos, CodigosYRangosComparables) {
    // Today is set one day before the first cut in the table, because MES_ACTUAL ends today while
    // the other codes end at or before the cut. With the real clock its expected end would change
    // daily.
    pruebas::fijar_hoy(Fecha(2025, 3, 30));
    // A monthly period is compared with the whole month before it, YTD with the same dates one
    // year back, and the others with as many days just before. For the cut 2025-05-15 the quarter
    // runs 45 days from 04-01, so its comparable is the 45 days from 02-15 to 03-31. The month
    // column is a dash when the range touches two months. Blank and unknown codes behave as
    // MES_CORTE.
    const struct {
        Fecha corte;
        const char* codigo;
        const char* inicio;
        const char* fin;
        const char* etiqueta;
        const char* mes;
        bool mensual;
        const char* comp_inicio;
        const char* comp_fin;
    } casos[] = {
        {Fecha(2025, 3, 31), "MES_CORTE", "2025-03-01", "2025-03-31", "2025-03", "2025-03", true, "2025-02-01",
         "2025-02-28"},
        {Fecha(2025, 8, 31), "mes_corte", "2025-08-01", "2025-08-31", "2025-08", "2025-08", true, "2025-07-01",
         "2025-07-31"},
        {Fecha(2025, 3, 10), "MES_ANTERIOR", "2025-02-01", "2025-02-28", "2025-02", "2025-02", true, "2025-01-01",
         "2025-01-31"},
        {Fecha(2024, 3, 31), "MES_ANTERIOR", "2024-02-01", "2024-02-29", "2024-02", "2024-02", true, "2024-01-01",
         "2024-01-31"},
        {Fecha(2025, 3, 31), "ULTIMOS_30", "2025-03-02", "2025-03-31", "Últimos 30 días", "2025-03", false,
         "2025-01-31", "2025-03-01"},
        {Fecha(2025, 1, 1), " Últimos_30 ", "2024-12-03", "2025-01-01", "Últimos 30 días", "—", false, "2024-11-03",
         "2024-12-02"},
        {Fecha(2025, 5, 15), "TRIMESTRE_CORTE", "2025-04-01", "2025-05-15", "T2 2025", "—", false, "2025-02-15",
         "2025-03-31"},
        {Fecha(2025, 10, 3), "TRIMESTRE_CORTE", "2025-10-01", "2025-10-03", "T4 2025", "2025-10", false, "2025-09-28",
         "2025-09-30"},
        {Fecha(2024, 2, 29), "YTD", "2024-01-01", "2024-02-29", "Año a la fecha 2024", "—", false, "2023-01-01",
         "2023-02-28"},
        {Fecha(2025, 1, 31), "YTD", "2025-01-01", "2025-01-31", "Año a la fecha 2025", "2025-01", false, "2024-01-01",
         "2024-01-31"},
        // A whole month is compared with the whole month before it.
        {Fecha(2024, 2, 29), "MES_CORTE", "2024-02-01", "2024-02-29", "2024-02", "2024-02", true, "2024-01-01",
         "2024-01-31"},
        {Fecha(2024, 2, 29), "MES_ANTERIOR", "2024-01-01", "2024-01-31", "2024-01", "2024-01", true, "2023-12-01",
         "2023-12-31"},
        {Fecha(2024, 2, 29), "ULTIMOS_30", "2024-01-31", "2024-02-29", "Últimos 30 días", "—", false, "2024-01-01",
         "2024-01-30"},
        {Fecha(2024, 2, 29), "TRIMESTRE_CORTE", "2024-01-01", "2024-02-29", "T1 2024", "—", false, "2023-11-02",
         "2023-12-31"},
        {Fecha(2025, 7, 31), "TRIMESTRE_CORTE", "2025-07-01", "2025-07-31", "T3 2025", "2025-07", false, "2025-05-31",
         "2025-06-30"},
        {Fecha(2025, 3, 31), "MES_ACTUAL", "2025-03-01", "2025-03-30", "Mes actual 2025-03", "2025-03", true,
         "2025-02-01", "2025-02-28"},
        {Fecha(2025, 5, 31), "  ", "2025-05-01", "2025-05-31", "2025-05", "2025-05", true, "2025-04-01", "2025-04-30"},
        {Fecha(2025, 5, 31), "OTRO", "2025-05-01", "2025-05-31", "2025-05", "2025-05", true, "2025-04-01",
         "2025-04-30"},
    };
    for (const auto& c : casos) {
        // The code goes in as written in the table, so lower case, accents and outer blanks are
        // normalised by the function under test and not here.
        const rp::Periodo p = rp::_resolver_periodo(c.corte, std::string(c.codigo));
        // The loop body is shared by the whole table. The trace adds the code and the cut to a
        // failure, which would otherwise show just two dates.
        SCOPED_TRACE(std::string(c.codigo) + " " + texto_iso(c.corte));
        EXPECT_EQ(iso(p.inicio), c.inicio);
        EXPECT_EQ(iso(p.fin), c.fin);
        EXPECT_EQ(p.etiqueta, c.etiqueta);
        EXPECT_EQ(p.mes.value_or("—"), c.mes);
        EXPECT_EQ(p.es_mensual, c.mensual);
        // The comparable range is worked out from the resolved period alone, without the cut, so a
        // wrong code or flag in the period would show up here too.
        const auto comp = rp::_periodo_comparable(p);
        EXPECT_EQ(iso(comp.inicio), c.comp_inicio);
        EXPECT_EQ(iso(comp.fin), c.comp_fin);
    }
    EXPECT_EQ(rp::_resolver_periodo(Fecha(2025, 5, 31), std::nullopt).codigo, "MES_CORTE");
    // The fixed day is not tied to an object of this test. It has to be released here, or later
    // tests would read 30 March 2025 as today.
    pruebas::fijar_hoy(std::nullopt);
}

// Covers a range given by the user, with its missing, reversed, late and unreadable ends, and then
// the period that results when there are no sales to take a cut from.
TEST(ResultadosPeriodos, PersonalizadoYSinCorte) {
    const Fecha corte(2025, 1, 25);
    auto per = [&](Valor i, Valor f) { return rp::_resolver_periodo(corte, "PERSONALIZADO", i, f); };
    const Valor nada{};
    // Both ends lie inside the loaded data and are kept. The range has 11 days, so its comparable
    // is the 11 days that end on 9 January, which reach back to 30 December.
    auto p = per(Valor{std::string("2025-01-10")}, Valor{std::string("2025-01-20")});
    EXPECT_EQ(p.etiqueta, "2025-01-10 a 2025-01-20");
    EXPECT_EQ(iso(rp::_periodo_comparable(p).inicio), "2024-12-30");
    EXPECT_EQ(iso(rp::_periodo_comparable(p).fin), "2025-01-09");
    // Without a start the range begins on the first day of the month, here 1 January.
    EXPECT_EQ(iso(per(nada, Valor{std::string("2025-01-20")}).inicio), "2025-01-01");
    // A start after the end is not swapped with it. The start is pulled back to the end, which
    // leaves the single day 2025-01-12.
    p = per(Valor{std::string("2025-01-22")}, Valor{std::string("2025-01-12")});
    EXPECT_EQ(iso(p.inicio), "2025-01-12");
    EXPECT_EQ(iso(p.fin), "2025-01-12");
    p = per(Valor{std::string("2025-03-01")}, nada);  // start after the cut: the cut day alone
    EXPECT_EQ(iso(p.inicio), "2025-01-25");
    EXPECT_EQ(rp::_cobertura_periodo(corte, p).estado, "COMPLETA");
    // Dates that are not ISO count as not given, so both ends take their defaults: the first of
    // the month and the cut.
    p = per(Valor{std::string("10/01/2025")}, Valor{std::string("20/01/2025")});
    EXPECT_EQ(p.etiqueta, "2025-01-01 a 2025-01-25");

    // Without a cut nothing is resolved. The code is returned exactly as it was asked for, in
    // lower case, and the dates, the month and the monthly flag stay empty.
    const rp::Periodo sin = rp::_resolver_periodo(std::nullopt, std::string("mes_actual"));
    EXPECT_EQ(sin.codigo, "mes_actual");
    EXPECT_EQ(sin.etiqueta, "Sin periodo");
    EXPECT_FALSE(sin.inicio || sin.fin || sin.mes || sin.es_mensual);
    // The coverage of such a period has its own message and no dates, and no comparable range can
    // follow from it either.
    const auto cob = rp::_cobertura_periodo(std::nullopt, sin);
    EXPECT_TRUE(cob.sin_datos);
    EXPECT_FALSE(cob.ultimo_dato || cob.inicio);
    EXPECT_EQ(cob.mensaje, "No hay datos suficientes para evaluar el periodo solicitado.");
    EXPECT_FALSE(rp::_periodo_comparable(sin).inicio);

    // The code is overwritten after resolving. Were it normalised again, the monthly rule would
    // put the comparable start at 2024-12-01 and not at 2024-12-30.
    rp::Periodo minuscula = per(Valor{std::string("2025-01-10")}, Valor{std::string("2025-01-20")});
    minuscula.codigo = "mes_corte";  // not normalised again: the same-number-of-days rule
    EXPECT_EQ(iso(rp::_periodo_comparable(minuscula).inicio), "2024-12-30");
}

// Coverage compares a period with the last loaded day and ends in one of three states. Today is
// fixed because MES_ACTUAL, used for two of them, ends today.
TEST(ResultadosPeriodos, Cobertura) {
    pruebas::fijar_hoy(Fecha(2025, 6, 20));
    // Sales end on 31 May and today is 20 June, so the current month begins after the last loaded
    // day. That is SIN_DATOS, with a start but no last day with data.
    const auto actual_tras_corte = rp::_resolver_periodo(Fecha(2025, 5, 31), "MES_ACTUAL");
    auto c = rp::_cobertura_periodo(Fecha(2025, 5, 31), actual_tras_corte);
    EXPECT_EQ(c.estado, "SIN_DATOS");
    EXPECT_TRUE(c.sin_datos && !c.parcial && !c.completa);
    EXPECT_EQ(c.inicio.value_or(""), "2025-06-01");
    EXPECT_FALSE(c.fin_con_datos);
    EXPECT_EQ(c.mensaje,
              "El periodo solicitado inicia después del último dato cargado (2025-05-31). Puedes consultarlo, pero "
              "todavía no hay ventas cargadas para evaluar si el negocio mejoró o empeoró.");

    // Here the cut falls inside the period: sales reach 12 June of a month asked for up to 20
    // June. The state is PARCIAL, and the last day with data is the cut.
    const auto actual = rp::_resolver_periodo(Fecha(2025, 6, 12), "MES_ACTUAL");
    c = rp::_cobertura_periodo(Fecha(2025, 6, 12), actual);
    EXPECT_EQ(c.estado, "PARCIAL");
    EXPECT_TRUE(c.parcial && !c.sin_datos && !c.completa);
    EXPECT_EQ(c.fin_con_datos.value_or(""), "2025-06-12");
    EXPECT_EQ(c.mensaje,
              "El periodo solicitado llega hasta 2025-06-20, pero las ventas están cargadas sólo hasta 2025-06-12. "
              "La lectura comercial es parcial y no debe interpretarse como cierre del periodo.");

    // YTD ends at the cut itself, so it is fully covered even though today is eight days later.
    c = rp::_cobertura_periodo(Fecha(2025, 6, 12), rp::_resolver_periodo(Fecha(2025, 6, 12), "YTD"));
    EXPECT_EQ(c.estado, "COMPLETA");
    EXPECT_TRUE(c.completa);
    EXPECT_EQ(c.fin_con_datos.value_or(""), "2025-06-12");
    EXPECT_EQ(c.mensaje, "El periodo consultado está completamente cubierto por los datos cargados.");
    pruebas::fijar_hoy(std::nullopt);
}

// March 2025 against February 2025 on a small store.
struct Negocio : ::testing::Test {
    // The sums expected below rest on a test starting from exactly these lines. gtest builds a new
    // fixture object for each test, so lines added in a test body belong to that test.
    Almacen a;
    Negocio() {
        a.con.exec("PRAGMA foreign_keys=OFF");  // some lines name clients without a master row
        a.cliente(2, "CLIENTE DOS");
        a.cliente(3, "PUBLICO EN GENERAL");
        a.cliente(4, "CLIENTE CUATRO");
        // February: client 1 buys 100 (cost 60), client 4 buys 50.
        a.linea({.cliente = 1,
                 .fecha = "2025-02-10",
                 .venta_neta = 100.0,
                 .costo_total = 60.0,
                 .documento = "F1",
                 .vendedor = "Ana"});
        a.linea({.cliente = 4,
                 .fecha = "2025-02-11",
                 .venta_neta = 50.0,
                 .costo_total = 30.0,
                 .documento = "F2",
                 .vendedor = "Beto"});
        // Client 3 carries a walk-in name. Its sale counts in the February total of 170 but is not
        // credited to a client when the change is explained.
        a.linea({.cliente = 3,
                 .fecha = "2025-02-12",
                 .venta_neta = 20.0,
                 .costo_total = 10.0,
                 .documento = "F3",
                 .vendedor = "Ana"});
        // March: client 1 three lines, one document by blanks, two without document.
        a.linea({.cliente = 1,
                 .fecha = "2025-03-05",
                 .cantidad = 2.0,
                 .venta_neta = 80.0,
                 .costo_total = 40.0,
                 .documento = "A1",
                 .vendedor = "Ana"});
        // The document differs from the line above by its outer blanks alone, so both lines must
        // count as one document.
        a.linea({.cliente = 1,
                 .fecha = "2025-03-05",
                 .cantidad = 1.0,
                 .venta_neta = 20.0,
                 .costo_total = 10.0,
                 .documento = " A1 ",
                 .vendedor = "Ana"});
        // Without a document number this line counts as a document of its own. The seller has a
        // trailing blank, which is trimmed before comparing.
        a.linea({.cliente = 1,
                 .fecha = "2025-03-05",
                 .cantidad = 1.0,
                 .venta_neta = 10.0,
                 .costo_total = 5.0,
                 .vendedor = "Ana "});
        // The seller is in lower case and the comparison keeps case, so this sale of 10 is missing
        // from the capitalised seller's 180 while it stays in the total of 220.
        a.linea({.cliente = 1,
                 .fecha = "2025-03-05",
                 .cantidad = 1.0,
                 .venta_neta = 10.0,
                 .costo_total = 5.0,
                 .vendedor = "ana"});
        // Client 2 is new in March (first VENTA line with a zero sale, then a sale).
        a.linea({.cliente = 2,
                 .fecha = "2025-03-06",
                 .venta_neta = 0.0,
                 .costo_total = 0.0,
                 .documento = "B1",
                 .vendedor = "Beto"});
        // The latest sale line of the store, and so its cut. It is also client 2's first positive
        // sale, which the stricter count of new clients goes by.
        a.linea({.cliente = 2,
                 .fecha = "2025-03-20",
                 .venta_neta = 40.0,
                 .costo_total = 20.0,
                 .documento = "B2",
                 .vendedor = "Beto"});
        // An adjustment moves sale and cost only.
        a.linea({.cliente = 4,
                 .fecha = "2025-03-31",
                 .tratamiento = "AJUSTE",
                 .cantidad = 5.0,
                 .venta_neta = -10.0,
                 .costo_total = -5.0});
        // Walk-in client rises.
        a.linea({.cliente = 3,
                 .fecha = "2025-03-15",
                 .venta_neta = 70.0,
                 .costo_total = 35.0,
                 .documento = "C1",
                 .vendedor = "Ana"});
    }
};

TEST_F(Negocio, AgregadoYSituacion) {
    auto con = rp::_conectar();
    // The cut is 20 March and not 31 March, because the line of the 31st is an adjustment. The
    // aggregate below passes its dates explicitly so that the adjustment falls inside the range.
    const auto periodo = rp::_resolver_periodo(rp::_corte_ventas(con, 1), "MES_CORTE");
    ASSERT_EQ(iso(periodo.fin), "2025-03-20");
    const auto ag = rp::_agregado_periodo(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31), std::nullopt);
    // 80 + 20 + 10 + 10 + 0 + 40 + 70 less the adjustment of 10 gives 220; the costs give 110 in
    // the same way.
    EXPECT_DOUBLE_EQ(ag.venta, 220.0);
    EXPECT_DOUBLE_EQ(ag.costo, 110.0);
    EXPECT_TRUE(ag.costos_completos);
    EXPECT_DOUBLE_EQ(ag.margen.value(), 0.5);
    // Clients 1, 2 and 3. Client 4 has just an adjustment in March, which moves money but does not
    // make it a buyer.
    EXPECT_EQ(ag.clientes, 3);
    EXPECT_EQ(ag.documentos, 6);  // A1, two without number, B1, B2, C1
    EXPECT_DOUBLE_EQ(ag.ticket.value(), 220.0 / 6);
    EXPECT_DOUBLE_EQ(ag.unidades, 8.0);  // the adjustment's 5 units do not count

    // Seller: exact trimmed match, case kept; TODAS reads all.
    EXPECT_DOUBLE_EQ(rp::_agregado_periodo(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31), " Ana ").venta, 180.0);
    // TODAS is recognised after normalising, so the accent does no harm. A seller's name gets no
    // such treatment.
    EXPECT_DOUBLE_EQ(rp::_agregado_periodo(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31), "Tódas").venta, 220.0);

    // A range without lines keeps its dates but has no complete costs, profit, margin or ticket: a
    // zero there would read as a real result.
    const auto vacio = rp::_agregado_periodo(con, 1, Fecha(2024, 1, 1), Fecha(2024, 1, 31), std::nullopt);
    EXPECT_EQ(vacio.inicio.value_or(""), "2024-01-01");
    EXPECT_FALSE(vacio.costos_completos || vacio.utilidad || vacio.margen || vacio.ticket);
    EXPECT_FALSE(rp::_agregado_periodo(con, 1, std::nullopt, Fecha(2024, 1, 31), std::nullopt).inicio);

    // The period is resolved from 31 March and not from the stored cut, so the adjustment of that
    // day is counted and the sale matches the 220 above.
    const auto s = rp::_situacion_periodo(con, 1, rp::_resolver_periodo(Fecha(2025, 3, 31), "MES_CORTE"), std::nullopt);
    ASSERT_TRUE(s && s->anterior);
    EXPECT_DOUBLE_EQ(s->anterior->venta, 170.0);
    EXPECT_DOUBLE_EQ(s->cambio_venta, 50.0);
    EXPECT_NEAR(s->cambio_venta_pct.value(), (220.0 / 170.0 - 1) * 100, 1e-12);
    // Margin changes in percentage points, not in percent: 50 % in March against 70 / 170, or 41.2
    // %, in February is about 8.8 points.
    EXPECT_NEAR(s->cambio_margen_pp.value(), (0.5 - 70.0 / 170.0) * 100, 1e-12);
    EXPECT_EQ(s->clientes_nuevos, 1);  // client 2 (first VENTA line with a zero sale counts here)
    EXPECT_EQ(s->periodo_codigo.value_or(""), "MES_CORTE");
    // Client 2 bought from Beto only: new for Beto, not for Ana.
    EXPECT_EQ(rp::_clientes_nuevos_situacion(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31), "Ana"), 0);
    EXPECT_EQ(rp::_clientes_nuevos_situacion(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31), "Beto"), 1);
    EXPECT_FALSE(rp::_situacion_periodo(con, 1, rp::_resolver_periodo(std::nullopt), std::nullopt));
}

TEST_F(Negocio, CostoIncompletoYNuevosGestionables) {
    // A sale without a cost makes the costs of the whole range incomplete, and profit and margin
    // are then withheld instead of being worked out from the known part.
    a.linea({.cliente = 4, .fecha = "2025-03-25", .venta_neta = 5.0, .costo_total = std::nullopt});
    a.linea({.cliente = 4, .fecha = "2025-03-25", .venta_neta = 0.0, .costo_total = std::nullopt});
    a.cliente(5, "PUBLICO EN GENERAL SUC 2");
    a.linea({.cliente = 5, .fecha = "2025-03-26", .venta_neta = 9.0});
    auto con = rp::_conectar();
    const auto ag = rp::_agregado_periodo(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31), std::nullopt);
    EXPECT_FALSE(ag.costos_completos);
    EXPECT_FALSE(ag.utilidad || ag.margen);
    // The sum of known costs is still given: 110 from the fixture plus 60 from client 5's line,
    // which states no cost here and takes the helper's default.
    EXPECT_DOUBLE_EQ(ag.costo, 170.0);
    // Summary definition counts client 2 and the walk-in client 5; the
    // manageable one only client 2 (first positive sale on 2025-03-20).
    EXPECT_EQ(rp::_clientes_nuevos_situacion(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31), std::nullopt), 2);
    EXPECT_EQ(rp::_clientes_nuevos_periodo(con, 1, Fecha(2025, 3, 1), Fecha(2025, 3, 31)), 1);
    // Client 2's first positive sale was on 20 March, one day before this range, so it is no
    // longer new.
    EXPECT_EQ(rp::_clientes_nuevos_periodo(con, 1, Fecha(2025, 3, 21), Fecha(2025, 3, 31)), 0);
}

TEST_F(Negocio, CambioPorCategoriaDeCliente) {
    // Client 6: -50 of credits in February, 30 in March, first positive sale in January: VOLVIERON.
    a.cliente(6, "CLIENTE SEIS");
    // This old sale lies outside both compared months. It is there so that client 6 counts as
    // returning and not as new when it buys in March.
    a.linea({.cliente = 6, .fecha = "2025-01-05", .venta_neta = 10.0});
    a.linea({.cliente = 6, .fecha = "2025-02-05", .tratamiento = "AJUSTE", .venta_neta = -50.0});
    a.linea({.cliente = 6, .fecha = "2025-03-05", .venta_neta = 30.0});
    // Client 7: 0 before, -20 now: OTROS. Client 8: no row in clientes, 100 -> 100.004 skipped.
    a.cliente(7, "CLIENTE SIETE");
    a.linea({.cliente = 7, .fecha = "2025-03-05", .tratamiento = "AJUSTE", .venta_neta = -20.0});
    a.linea({.cliente = 8, .fecha = "2025-02-05", .venta_neta = 100.0});
    a.linea({.cliente = 8, .fecha = "2025-03-05", .venta_neta = 100.004});
    // Client 9: no clientes row, 0 -> 15, first purchase in March: CLIENTES_NUEVOS named "CLIENTE 9".
    a.linea({.cliente = 9, .fecha = "2025-03-07", .venta_neta = 15.0});
    auto con = rp::_conectar();
    // March is set against February client by client, and the change of each client goes to one
    // category. The expected amounts follow from the February and March totals noted below.
    const auto d =
        rp::_drivers_negocio_periodo(con, 1, rp::_resolver_periodo(Fecha(2025, 3, 31), "MES_CORTE"), std::nullopt);
    ASSERT_TRUE(d.disponible);
    EXPECT_EQ(d.comparable_inicio.value_or(""), "2025-02-01");
    // Categories without clients are listed too: nobody falls under COMPRARON_MENOS here, and
    // there are still seven.
    ASSERT_EQ(d.categorias.size(), 7u);
    // A code that is not found gives an empty category, so a missing one fails on its amount and
    // does not read past the list.
    auto cat = [&](const std::string& c) {
        for (const auto& x : d.categorias)
            if (x.codigo == c) return x;
        return rp::CategoriaCambioCliente{};
    };
    // 1: 100 -> 120 COMPRARON_MAS; 4: 50 -> -10 DEJARON_COMPRAR; 2: 0 -> 40 CLIENTES_NUEVOS;
    // 3 (walk-in): 20 -> 70 NO_ATRIBUIBLE; 6: VOLVIERON; 7: OTROS; 9: CLIENTES_NUEVOS.
    EXPECT_EQ(cat("COMPRARON_MAS").clientes, 1);
    EXPECT_DOUBLE_EQ(cat("COMPRARON_MAS").importe, 20.0);
    EXPECT_DOUBLE_EQ(cat("DEJARON_COMPRAR").importe, -60.0);
    EXPECT_EQ(cat("CLIENTES_NUEVOS").clientes, 2);
    EXPECT_DOUBLE_EQ(cat("CLIENTES_NUEVOS").importe, 55.0);
    // The walk-in change of 50 keeps its amount so that the total adds up, but it names no client
    // and counts none.
    EXPECT_EQ(cat("NO_ATRIBUIBLE").clientes, 0);
    EXPECT_DOUBLE_EQ(cat("NO_ATRIBUIBLE").importe, 50.0);
    EXPECT_DOUBLE_EQ(cat("VOLVIERON").importe, 80.0);
    EXPECT_DOUBLE_EQ(cat("OTROS").importe, -20.0);
    // 20 - 60 + 55 + 50 + 80 - 20. Client 8's change of 0.004 is too small to enter.
    EXPECT_NEAR(d.cambio_explicado, 125.0, 1e-9);
    EXPECT_EQ(d.principal_positivo->codigo, "VOLVIERON");
    EXPECT_EQ(d.principal_negativo->codigo, "DEJARON_COMPRAR");
    ASSERT_EQ(d.detalle.size(), 6u);              // the walk-in client and the skipped one have no row
    EXPECT_EQ(d.detalle[0].cliente_id_orbel, 6);  // |80| first
    EXPECT_EQ(d.detalle[0].motivo, "Clientes que regresaron");
    EXPECT_EQ(d.detalle.back().cliente_id_orbel, 9);
    EXPECT_EQ(d.detalle.back().cliente, "CLIENTE 9");
    // The per-client list is keyed by the id as text, which is how the detail of another model
    // looks its clients up.
    EXPECT_EQ(d.por_cliente.size(), 6u);
    EXPECT_EQ(d.por_cliente[0].first, "6");

    // With a seller chosen, client 2 (Beto's) is not counted for Ana.
    const auto ana =
        rp::_drivers_negocio_periodo(con, 1, rp::_resolver_periodo(Fecha(2025, 3, 31), "MES_CORTE"), "Ana");
    for (const auto& f : ana.detalle) EXPECT_NE(f.cliente_id_orbel, 2);
    EXPECT_FALSE(rp::_drivers_negocio_periodo(con, 1, rp::_resolver_periodo(std::nullopt), std::nullopt).disponible);
}

TEST_F(Negocio, EmpateDeNegativosYTopeDeDetalle) {
    // Client 1 goes 100 -> 40: COMPRARON_MENOS -60, the same as DEJARON_COMPRAR (client 4).
    a.linea({.cliente = 1, .fecha = "2025-03-06", .tratamiento = "AJUSTE", .venta_neta = -80.0});
    auto con = rp::_conectar();
    const auto marzo = rp::_resolver_periodo(Fecha(2025, 3, 31), "MES_CORTE");
    // Client 1 now stands at 120 - 80 = 40 in March. Two categories share the amount -60, and the
    // one for clients who stopped buying must be named as the main negative.
    auto d = rp::_drivers_negocio_periodo(con, 1, marzo, std::nullopt);
    ASSERT_TRUE(d.principal_negativo);
    EXPECT_EQ(d.principal_negativo->codigo, "DEJARON_COMPRAR");
    EXPECT_DOUBLE_EQ(d.categorias[1].importe, -60.0);  // COMPRARON_MENOS
    // Adds 41 clients whose sale equals their id, one more than the detail shows. The largest
    // change is then that of client 140.
    for (std::int64_t id = 100; id < 141; ++id)
        a.linea({.cliente = id, .fecha = "2025-03-10", .venta_neta = static_cast<double>(id)});
    d = rp::_drivers_negocio_periodo(con, 1, marzo, std::nullopt);
    // The detail stops at 40 rows while the per-client list is not cut, so a client missing from
    // the first can still be found in the second.
    EXPECT_EQ(d.detalle.size(), 40u);
    EXPECT_EQ(d.por_cliente.size(), 44u);  // 41 new clients, 1, 2, 4
    EXPECT_EQ(d.detalle[0].cliente_id_orbel, 140);
}

}  // namespace
