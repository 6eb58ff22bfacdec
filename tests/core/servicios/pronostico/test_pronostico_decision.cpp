// The decision service's sources: month helpers, tolerant numbers, the
// commercial context and the frozen forecast history with its payload search.
#include <gtest/gtest.h>

#include <cmath>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"
#include "core/servicios/pronostico_decision_prueba.hpp"

namespace {

using namespace pruebas::pronostico_decision;
namespace d = pd::detalle;
using core::plataforma::Fecha;
using core::plataforma::Valor;
using Json = nlohmann::ordered_json;

// The month helpers work on year-first text, with or without a day and with one or two digits for
// the month. Absent and empty text both become the dash, but text in another order raises
// ErrorValor.
TEST(PronosticoDecisionMeses, EtiquetasMesAnteriorYLimites) {
    EXPECT_EQ(d::_fmt_month(std::string("2025-09")), "Septiembre 2025");
    EXPECT_EQ(d::_fmt_month(std::string("2026-01-15")), "Enero 2026");
    EXPECT_EQ(d::_fmt_month(std::string("2025-8")), "Agosto 2025");
    EXPECT_EQ(d::_fmt_month(std::nullopt), "—");
    EXPECT_EQ(d::_fmt_month(std::string()), "—");
    EXPECT_THROW(d::_fmt_month(std::string("09/2025")), core::plataforma::ErrorValor);
    EXPECT_THROW(d::_month_start("2025-13"), core::plataforma::ErrorValor);

    // The year rolls back in January, and a day in the text is dropped first: 2025-10-31 gives
    // 2025-09, although September has no day 31.
    EXPECT_EQ(d::_previous_month(std::string("2026-01")), "2025-12");
    EXPECT_EQ(d::_previous_month(std::string("2025-10-31")), "2025-09");
    EXPECT_EQ(d::_previous_month(std::nullopt), std::nullopt);

    // The result is the first day of the following month whatever the day given, so 31 January
    // gives 1 February and never a date that does not exist.
    EXPECT_EQ(d::_next_month(Fecha(2025, 12, 31)), Fecha(2026, 1, 1));
    EXPECT_EQ(d::_next_month(Fecha(2025, 1, 31)), Fecha(2025, 2, 1));
    EXPECT_EQ(d::_month_end(Fecha(2024, 2, 10)), Fecha(2024, 2, 29));
    EXPECT_EQ(d::_month_end(Fecha(2025, 2, 10)), Fecha(2025, 2, 28));
}

TEST(PronosticoDecisionNumeros, LecturaTolerante) {
    // Blanks around a number are trimmed, but a decimal comma makes the whole text unreadable:
    // "12,5" gives no value rather than 12 or 125.
    EXPECT_EQ(d::_safe_float(Valor{std::string(" 12.5 ")}), 12.5);
    EXPECT_EQ(d::_safe_float(Valor{std::string("12,5")}), std::nullopt);
    EXPECT_EQ(d::_safe_float(Valor{std::string("")}), std::nullopt);
    EXPECT_EQ(d::_safe_float(Valor{std::string("abc")}), std::nullopt);
    EXPECT_EQ(d::_safe_float(Valor{std::int64_t{7}}), 7.0);
    EXPECT_EQ(d::_safe_float(Valor{}), std::nullopt);

    // Up to 1.5 a confidence is read as a fraction and capped at 1; above that it is a percentage,
    // divided by 100 and then capped. So 1.5 gives 1.0 while 1.51 drops to 0.0151, and 150 gives
    // 1.5, capped to 1.0. Negatives rise to 0. The text "nan" parses as a number and ends at 1.0,
    // unlike "ALTA", which gives nothing.
    const std::vector<std::pair<Valor, std::optional<double>>> casos{{Valor{0.8}, 0.8},
                                                                     {Valor{std::int64_t{80}}, 0.8},
                                                                     {Valor{1.2}, 1.0},
                                                                     {Valor{1.5}, 1.0},
                                                                     {Valor{1.51}, 0.0151},
                                                                     {Valor{1.6}, 0.016},
                                                                     {Valor{150.0}, 1.0},
                                                                     {Valor{std::int64_t{-5}}, 0.0},
                                                                     {Valor{std::string("75")}, 0.75},
                                                                     {Valor{std::string("ALTA")}, std::nullopt},
                                                                     {Valor{std::string("nan")}, 1.0}};
    for (const auto& [v, esperado] : casos) {
        const auto r = d::_norm_conf(v);
        // Presence is compared first because an empty result has no value to read. The figures
        // then need a tolerance, as dividing by 100 is not exact in binary.
        ASSERT_EQ(r.has_value(), esperado.has_value());
        if (r) EXPECT_NEAR(*r, *esperado, 1e-12);
    }
}

TEST(PronosticoDecisionEsquema, EleccionDeColumnasYCondicion) {
    // Names match whole and without regard to case, and the answer keeps the table's own spelling
    // so it can go straight into SQL. "empresa" therefore does not match "Empresa_ID", and with
    // two possible columns the order of the candidates decides.
    EXPECT_EQ(d::_pick({"Empresa_ID", "periodo"}, {"empresa_id", "empresa", "company_id"}), "Empresa_ID");
    EXPECT_EQ(d::_pick({"Empresa_ID", "periodo"}, {"company_id", "empresa"}), std::nullopt);
    EXPECT_EQ(d::_pick({"Run_ID", "id"}, {"run_id", "id"}), "Run_ID");
    // Each clause is added only when its column exists, so a table without them can still be
    // queried. With COALESCE, a null kind counts as a sale, while a null quantity counts as 0 and
    // leaves the line out.
    EXPECT_EQ(d::_ventas_condition({"fecha"}), "empresa_id=?");
    EXPECT_EQ(d::_ventas_condition({"tratamiento_movimiento", "cantidad"}),
              "empresa_id=? AND COALESCE(tratamiento_movimiento,'VENTA')='VENTA' AND COALESCE(cantidad,0)<>0");

    Carpeta carpeta;
    auto c = carpeta.comercial();
    // A database without tables, or a table that does not exist, gives an empty list instead of an
    // error.
    EXPECT_TRUE(d::_tables(c).empty());
    EXPECT_TRUE(d::_cols(c, "no_existe").empty());
}

TEST(PronosticoDecisionContexto, LineasElegiblesCorteYMeses) {
    Carpeta carpeta;
    EXPECT_FALSE(d::_commercial_context(1).corte);  // no file: nothing read, nothing created
    // This has to run before the block below, which creates the file.
    EXPECT_FALSE(std::filesystem::exists(d::COMMERCIAL_DB()));
    {
        auto c = carpeta.comercial();
        esquema_comercial(c);
        venta(c, "2025-07-10", 1, 5.0);
        venta(c, "2025-08-02 10:00:00", 1, 4.0);
        venta(c, "2025-08-03", 1, -3.0, std::nullopt);  // kind not recorded: a return that counts
        // This line and the next three are dated after 3 August, and each fails one part of the
        // condition: the kind, a zero quantity, a null quantity, and another company. If one
        // slipped through, it would move the cutoff as well as August's totals.
        venta(c, "2025-08-20", 1, 9.0, std::string("AJUSTE"));
        venta(c, "2025-08-21", 1, 0.0);
        venta(c, "2025-08-22", 1, std::nullopt);
        venta(c, "2025-08-23", 1, 7.0, std::string("VENTA"), 2);
        venta(c, "14/08/2025", 1, 2.0);  // unreadable date
    }
    const auto ctx = d::_commercial_context(1);
    EXPECT_EQ(ctx.corte, "2025-08-03");
    // An ASSERT stops the test here, so the indexed reads below cannot run past the end of a
    // shorter list.
    ASSERT_EQ(ctx.actuales.size(), 3u);
    EXPECT_FALSE(ctx.actuales[0].mes);  // the unreadable date's group comes first
    EXPECT_EQ(ctx.actuales[0].unidades, 2.0);
    EXPECT_EQ(ctx.actuales[1].mes, "2025-07");
    EXPECT_EQ(ctx.actuales[2].mes, "2025-08");
    // August adds 4 units and the return's -3, which leaves 1; both lines also enter the sales
    // amount.
    EXPECT_EQ(ctx.actuales[2].unidades, 1.0);
    EXPECT_EQ(ctx.actuales[2].venta, 20.0);
}

// Gross sales stand in when the table has no net column: 4.5 + 1.5 = 6.0. A figure whose column is
// missing stays empty rather than 0, so it cannot be mistaken for a month that sold nothing.
TEST(PronosticoDecisionContexto, VentaBrutaSinNetaYSinColumnasDeVenta) {
    Carpeta carpeta;
    {
        auto c = carpeta.comercial();
        c.exec(
            "CREATE TABLE ventas (empresa_id INTEGER, fecha TEXT, venta_bruta REAL);"
            "INSERT INTO ventas VALUES (1, '2025-08-01', 4.5), (1, '2025-08-09', 1.5)");
    }
    auto ctx = d::_commercial_context(1);
    ASSERT_EQ(ctx.actuales.size(), 1u);
    EXPECT_EQ(ctx.actuales[0].venta, 6.0);
    EXPECT_FALSE(ctx.actuales[0].unidades);
    {
        auto c = carpeta.comercial();
        // Renaming keeps the rows and their dates, so the month is still listed, but no column
        // recognised as sales is left to add up.
        c.exec("ALTER TABLE ventas RENAME COLUMN venta_bruta TO texto");
    }
    ctx = d::_commercial_context(1);
    ASSERT_EQ(ctx.actuales.size(), 1u);
    EXPECT_FALSE(ctx.actuales[0].venta);
}

// ---- payload --------------------------------------------------------------------------

Json json(const std::string& t) { return core::plataforma::leer_json(t); }

// Null, blank and undecodable bytes all become an empty mapping. A number, or text that is not
// JSON, is wrapped under `value`, where the point search can find it. Text that is valid JSON is
// kept as parsed, which is why "12.5" yields no point while ".5" does.
TEST(PronosticoDecisionPayload, FormasDelValorGuardado) {
    EXPECT_EQ(d::_payload_obj(Valor{}), Json::object());
    EXPECT_EQ(d::_payload_obj(Valor{std::string("  ")}), Json::object());
    EXPECT_EQ(d::_payload_obj(Valor{std::string("\xff\xfe")}), Json::object());
    EXPECT_EQ(d::_payload_point(d::_payload_obj(Valor{std::string("12.5")})),
              std::nullopt);                                                       // a bare number is no mapping
    EXPECT_EQ(d::_payload_point(d::_payload_obj(Valor{std::string(".5")})), 0.5);  // not JSON: read as `value`
    EXPECT_EQ(d::_payload_point(d::_payload_obj(Valor{12.5})), 12.5);
    // Wrapped text keeps its blanks; nothing is trimmed on the way in.
    EXPECT_EQ(d::_payload_obj(Valor{std::string(" nope ")})["value"], " nope ");
}

TEST(PronosticoDecisionPayload, BusquedaDeCifrasPorAlias) {
    EXPECT_EQ(d::_key_norm("Point-Forecast"), "pointforecast");
    EXPECT_EQ(d::_payload_point(json(R"({"Point-Forecast": 9})")), 9.0);
    EXPECT_EQ(d::_payload_point(json(R"({"pronóstico": 4})")), 4.0);
    // A figure in the mapping at hand wins over one nested deeper, so 3 is taken and the inner 1
    // is not reached.
    EXPECT_EQ(d::_payload_point(json(R"({"units": 3, "x": {"unidades": 1}})")), 3.0);
    // Nested containers wait on a stack, so the last one pushed is examined first: `b` comes
    // before `a` and gives 2. Arrays behave the same way, with the last element first.
    EXPECT_EQ(d::_payload_point(json(R"({"a": {"unidades": 1}, "b": {"unidades": 2}})")), 2.0);
    EXPECT_EQ(d::_payload_point(json(R"([{"unidades": 1}, {"unidades": 2}])")), 2.0);
    // A mapping under a known name is not a figure itself, but the search goes on inside it.
    EXPECT_EQ(d::_payload_point(json(R"({"unidades": {"unidades": 4}})")), 4.0);
    // A null under a known name ends the search for an amount, so the nested 5 is not borrowed.
    // The segment search below differs: it passes over a null and tries the next name, though
    // empty text does count as an answer.
    EXPECT_EQ(d::_payload_amount(json(R"({"importe": null, "x": {"amount": 5}})")), std::nullopt);
    EXPECT_EQ(d::_payload_segment(json(R"({"segmento": null, "estado": "ACTIVO"})")), Valor{std::string("ACTIVO")});
    EXPECT_EQ(d::_payload_segment(json(R"({"segmento": ""})")), Valor{std::string()});

    // The 5,001st container taken from the stack is never examined.
    Json hondo = Json::object();
    // The root and 5,000 nested levels make 5,001 containers, with the figure in the deepest.
    // ordered_json keeps its members in a vector, so `nivel` stays valid only because no level
    // receives a second key once the pointer has moved below it.
    Json* nivel = &hondo;
    for (int i = 0; i < 5000; ++i) nivel = &((*nivel)["n"] = Json::object());
    (*nivel)["unidades"] = 8;
    EXPECT_EQ(d::_payload_point(hondo), std::nullopt);
}

TEST(PronosticoDecisionPayload, ListadoDeClaves) {
    // A mapping's own keys come first, in document order, and then those of its nested containers,
    // taken from a stack as in the figure search. A repeated key is listed once, and the list
    // stops at 40.
    EXPECT_EQ(d::_payload_keys(json(R"({"b": 1, "a": {"c": 2}})")), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(d::_payload_keys(json(R"([{"x": 1}, {"y": 2}])")), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(d::_payload_keys(json(R"({"a": {"k": 1}, "b": {"k": 2}})")), (std::vector<std::string>{"a", "b", "k"}));
    Json muchos = Json::object();
    for (int i = 0; i < 60; ++i) muchos["k" + std::to_string(i)] = i;
    EXPECT_EQ(d::_payload_keys(muchos).size(), 40u);
}

// ---- frozen history ----------------------------------------------------------------------

TEST(PronosticoDecisionHistorial, ArchivoYEsquemasNoReconocidos) {
    Carpeta carpeta;
    auto h = d::_forecast_history(1);
    EXPECT_EQ(h.mensaje, "No existe orbel_forecast_audit.db");
    EXPECT_FALSE(h.schema_ok);
    EXPECT_FALSE(std::filesystem::exists(d::FORECAST_DB()));

    // Each layout gets further than the one before: a table is missing, no month column is
    // recognised, there is an amount but neither units nor payload, and finally a valid layout
    // whose only run belongs to company 2. Column names in the message are sorted, not in table
    // order. The recognised layout must stay last, because the check after the loop reads what the
    // final pass left.
    const std::vector<std::pair<const char*, const char*>> casos{
        {"CREATE TABLE forecast_runs (run_id INTEGER)", "La auditoría no contiene forecast_runs/forecast_predictions"},
        {"CREATE TABLE forecast_runs (id INTEGER, fecha TEXT); CREATE TABLE forecast_predictions (run_id INTEGER, "
         "payload TEXT)",
         "Esquema de auditoría no reconocido: runs=['fecha', 'id'] predictions=['payload', 'run_id']"},
        {"CREATE TABLE forecast_runs (run_id INTEGER, target TEXT); CREATE TABLE forecast_predictions (run_id "
         "INTEGER, tipo TEXT, entidad TEXT, importe REAL)",
         "forecast_predictions no expone ni valor separado ni payload"},
        {"CREATE TABLE forecast_runs (run_id INTEGER, empresa_id INTEGER, target TEXT); CREATE TABLE "
         "forecast_predictions (run_id INTEGER, payload TEXT); INSERT INTO forecast_runs VALUES (1, 2, '2025-08');"
         "INSERT INTO forecast_predictions VALUES (1, '{}')",
         "Auditoría reconocida, sin emisiones consultables"}};
    for (const auto& [ddl, mensaje] : casos) {
        // Every case creates forecast_runs again, so the old file has to go first. The connection
        // on the next line is a temporary that closes with its statement, so none from this loop
        // is open at the removal.
        std::filesystem::remove(d::FORECAST_DB());
        carpeta.auditoria().exec(ddl);
        h = d::_forecast_history(1);
        EXPECT_EQ(h.mensaje, mensaje) << ddl;
        EXPECT_TRUE(h.historial.empty());
        EXPECT_FALSE(h.actual);
    }
    EXPECT_TRUE(h.schema_ok);  // the last case was recognised
}

TEST(PronosticoDecisionHistorial, EmisionDelSistemaConTotalYProductos) {
    Carpeta carpeta;
    auto c = auditoria_del_sistema();
    corrida(c, 7, "2025-08", "2025-07-28T09:00:00+00:00");
    prediccion(
        c, 7, "EMPRESA", "EMPRESA",
        R"({"entidad":"EMPRESA","importe":null,"segmento":"TOTAL_INDEPENDIENTE","tipo":"EMPRESA","unidades":1520})");
    prediccion(c, 7, "SKU", "12", R"({"entidad":"12","importe":50.5,"segmento":"REGULAR","tipo":"SKU","unidades":20})");
    // A product with null units is still listed; only its figure is empty.
    prediccion(c, 7, "SKU", "3",
               R"({"entidad":"3","importe":null,"segmento":"INTERMITENTE","tipo":"SKU","unidades":null})");
    const auto h = d::_forecast_history(1);
    EXPECT_TRUE(h.schema_ok);
    EXPECT_EQ(h.mensaje, "OK | 1 emisión(es) | total empresa legible en 1");
    ASSERT_TRUE(h.actual);
    EXPECT_EQ(h.actual->mes, "2025-08");
    EXPECT_EQ(h.actual->run_id, Valor{std::int64_t{7}});
    EXPECT_EQ(h.actual->empresa_units, 1520.0);
    EXPECT_FALSE(h.actual->empresa_amount);
    ASSERT_EQ(h.actual->sku.size(), 2u);
    // Gathering the ids in a set leaves the order of the products unpinned. std::get also requires
    // each id to be held as text and throws if it is a number.
    std::set<std::string> entidades;
    for (const auto& f : h.actual->sku) entidades.insert(std::get<std::string>(f.producto_id));
    EXPECT_EQ(entidades, (std::set<std::string>{"12", "3"}));
    EXPECT_EQ(h.payload_keys, (std::vector<std::string>{"entidad", "importe", "segmento", "tipo", "unidades"}));
}

TEST(PronosticoDecisionHistorial, UnaEmisionPorMesPublicadasPrimero) {
    Carpeta carpeta;
    auto c = auditoria_del_sistema();
    const auto total = [&](std::int64_t run, int unidades) {
        prediccion(c, run, "EMPRESA", "EMPRESA", "{\"unidades\":" + std::to_string(unidades) + "}");
    };
    corrida(c, 1, "2025-08", "2025-07-20T10:00:00+00:00");
    total(1, 100);
    corrida(c, 2, "2025-08", "2025-07-28T09:00:00+00:00");
    total(2, 200);
    // A slash and a one-digit month are accepted, and the month is stored as 2025-07.
    corrida(c, 3, "2025/7", "2025-06-28T09:00:00+00:00");
    total(3, 70);
    corrida(c, 4, "202509", "2025-08-28T09:00:00+00:00");  // no month separator: skipped
    total(4, 90);
    corrida(c, 5, "2025-10", "2025-09-28T09:00:00+00:00", 2);  // another company
    total(5, 1);

    auto h = d::_forecast_history(1);
    ASSERT_EQ(h.historial.size(), 2u);
    // Months come out in ascending order, whatever the order of the runs, and `actual` is the
    // newest of them.
    EXPECT_EQ(h.historial[0].mes, "2025-07");
    EXPECT_EQ(h.historial[1].empresa_units, 200.0);  // the later issue wins

    // Once one of the company's runs is published, publication outranks issue time: August goes
    // back from 200 to run 1's 100, and July disappears.
    publicar(c, 1, "2025-08");
    h = d::_forecast_history(1);
    ASSERT_EQ(h.historial.size(), 1u);  // months with only unpublished runs drop out
    EXPECT_EQ(h.actual->empresa_units, 100.0);
}

TEST(PronosticoDecisionHistorial, PublicacionAjenaYEmpatesDeEmision) {
    Carpeta carpeta;
    auto c = auditoria_del_sistema();
    corrida(c, 1, "2025-08", "2025-07-20T10:00:00+00:00");
    prediccion(c, 1, "EMPRESA", "EMPRESA", R"({"unidades":1})");
    corrida(c, 2, "2025-08", "2025-07-20T10:00:00+00:00");
    prediccion(c, 2, "EMPRESA", "EMPRESA", R"({"unidades":2})");
    // Run 99 does not exist among the runs. A publication that matches none of them must not
    // switch on the published-only filter, or the history would come out empty.
    publicar(c, 99, "2025-08");
    const auto h = d::_forecast_history(1);
    ASSERT_EQ(h.historial.size(), 1u);
    EXPECT_EQ(h.actual->empresa_units, 2.0);  // equal issue texts: the later run read wins
}

// With no type column, the product id decides which row is the company total: 0, empty text, null
// and `EMPRESA:` followed by the company's own number. Company 1's total for August is therefore
// 14, while `EMPRESA:2` and lower-case `empresa` remain products. product_id is declared without a
// type so that SQLite keeps the integer 0 and the texts as they were inserted.
TEST(PronosticoDecisionHistorial, DisposicionAntiguaSinColumnaDeTipo) {
    Carpeta carpeta;
    auto c = carpeta.auditoria();
    c.exec(
        "CREATE TABLE forecast_runs (ID INTEGER, periodo TEXT, created_at TEXT);"
        "CREATE TABLE forecast_predictions (run_id INTEGER, product_id, forecast REAL, amount REAL, segmento TEXT);"
        "INSERT INTO forecast_runs VALUES (1, '2025-05-01', 'a'), (2, '2025-06', 'a'), (3, '2025-7', 'a'),"
        "(4, '2025/08', 'a');"
        "INSERT INTO forecast_predictions VALUES (1, 0, 11, 3, NULL), (2, '', 12, NULL, NULL),"
        "(3, NULL, 13, NULL, NULL), (4, 'EMPRESA:1', 14, NULL, NULL), (4, 'EMPRESA:2', 1, 1, 'A'),"
        "(4, 'empresa', 2, 2, 'B');");
    const auto h = d::_forecast_history(1);
    ASSERT_EQ(h.historial.size(), 4u) << h.mensaje;
    const std::vector<std::string> meses{"2025-05", "2025-06", "2025-07", "2025-08"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(h.historial[i].mes, meses[i]);
        // Runs 1 to 4 carry forecasts 11 to 14, one per month, so this ties each total to its own
        // month.
        EXPECT_EQ(h.historial[i].empresa_units, 11.0 + static_cast<double>(i));
    }
    EXPECT_EQ(h.historial[0].empresa_amount, 3.0);
    EXPECT_TRUE(h.historial[0].sku.empty());
    std::set<std::string> productos;
    for (const auto& f : h.actual->sku) productos.insert(std::get<std::string>(f.producto_id));
    EXPECT_EQ(productos, (std::set<std::string>{"EMPRESA:2", "empresa"}));
    EXPECT_TRUE(h.payload_keys.empty());
}

// Where a type column exists it outranks the entity's name. " total" is recognised despite its
// blank and lower case, and a row typed SKU stays a product even when its entity is EMPRESA.
TEST(PronosticoDecisionHistorial, TipoDeEntidadDecideLaFilaEmpresa) {
    Carpeta carpeta;
    auto c = auditoria_del_sistema();
    corrida(c, 1, "2025-08", "2025-07-20T10:00:00+00:00");
    prediccion(c, 1, " total", "X", R"({"unidades":5})");
    prediccion(c, 1, "SKU", "EMPRESA", R"({"unidades":6})");
    const auto h = d::_forecast_history(1);
    ASSERT_TRUE(h.actual);
    EXPECT_EQ(h.actual->empresa_units, 5.0);
    ASSERT_EQ(h.actual->sku.size(), 1u);
    EXPECT_EQ(h.actual->sku[0].unidades, 6.0);
}

TEST(PronosticoDecisionHistorial, ErrorDeLecturaEsUnaNota) {
    Carpeta carpeta;
    {
        auto c = carpeta.auditoria();
        // The tables and rows are valid, so only the damaged schema can cause the failure.
        // writable_schema lets the UPDATE store a CREATE TABLE text without its closing
        // parenthesis, and a connection opened later fails when it parses the schema.
        c.exec(
            "CREATE TABLE forecast_runs (run_id INTEGER, target TEXT);"
            "CREATE TABLE forecast_predictions (run_id INTEGER, payload TEXT);"
            "INSERT INTO forecast_runs VALUES (1, '2025-08'); INSERT INTO forecast_predictions VALUES (1, '{}');"
            "CREATE TABLE forecast_publications (run_id INTEGER); PRAGMA writable_schema=ON;"
            "UPDATE sqlite_master SET sql='CREATE TABLE forecast_publications (run_id INTEGER' "
            "WHERE name='forecast_publications'");
    }
    const auto h = d::_forecast_history(1);
    // rfind with position 0 tests only the start of the text, so the fixed prefix is pinned there
    // while SQLite's own wording is looked for anywhere after it.
    EXPECT_EQ(h.mensaje.rfind("Lectura de auditoría no disponible: ", 0), 0u) << h.mensaje;
    EXPECT_NE(h.mensaje.find("malformed database schema"), std::string::npos) << h.mensaje;
    EXPECT_FALSE(h.schema_ok);
    EXPECT_TRUE(h.historial.empty());
    EXPECT_FALSE(h.actual);
}

}  // namespace
