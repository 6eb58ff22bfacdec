/*
 * Runs the monthly forecast chain end to end against SQLite databases built by each test. Sales up
 * to a cut date are read into a hashed snapshot; closing a month stores that snapshot; a build
 * made from its rows is published as a run, and a run is scored against an observation of its
 * target month. The first tests check the reader alone, the next drives the audit store by hand,
 * and the last goes through ForecastService with a chosen current day. Repeating a step with the
 * same input must give back the stored id.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/pertenencia.hpp"
#include "core/forecast/evaluation.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"
#include "core/forecast/pronostico_prueba.hpp"

namespace sr = core::forecast::sales_reader;
namespace as = core::forecast::audit_store;
namespace ev = core::forecast::evaluation;
using core::forecast::ForecastService;
using core::plataforma::Fecha;
using Json = nlohmann::ordered_json;

namespace {

using almacen_prueba::mensaje_de;

// The clock is a lambda that returns the given day, so month-end rules can be tested on chosen
// dates. Each call builds a new service, which means that what one step leaves for the next has to
// come from the databases under raiz.
ForecastService servicio(const pruebas::forecast::BasePronostico& b, Fecha hoy) {
    return ForecastService(b.raiz, 1, [hoy] { return hoy; });
}

std::int64_t contar(SQLite::Database& c, const std::string& tabla) {
    return c.execAndGet("SELECT COUNT(*) FROM " + tabla).getInt64();
}

}  // namespace

// Five sales go in and three come out: the one of 2026-10-01 lies after the cut and the AJUSTE is
// not a VENTA. The rest must come back in date order although the latest was inserted first.
TEST(LectorVentas, InstantaneaOrdenadaConEtiquetasYHash) {
    pruebas::forecast::BasePronostico b;
    b.venta("2026-09-30", 2, 1, 3);
    b.venta("2026-09-01", 1, 1, 2, 0.0);  // amount exactly 0 is accepted
    b.venta("2026-10-01", 1, 1, 2);       // after the cut
    b.venta("2026-09-05", 1, 1, 2, 10.0, "AJUSTE");
    b.con.exec("INSERT INTO productos (producto_id_orbel, empresa_id, sku_origen, producto) VALUES (50, 1, '', '')");
    b.con.exec("INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (60, 1, '')");
    b.venta("2026-09-10", 50, 60, 1);
    const auto s = sr::read_snapshot(b.db(), 1, "2026-09-30");
    ASSERT_EQ(s.n_ventas, 3);
    EXPECT_EQ(s.rows[0].fecha, "2026-09-01");
    EXPECT_EQ(s.rows[2].fecha, "2026-09-30");
    // Labels built from the ids: product 50 becomes ID-50 and Producto 50, client 60 becomes
    // Cliente 60.
    EXPECT_EQ(s.rows[1].sku, "ID-50");
    EXPECT_EQ(s.rows[1].producto, "Producto 50");
    EXPECT_EQ(s.rows[1].cliente, "Cliente 60");
    EXPECT_EQ(s.rows[0].sku, "SKU1");
    EXPECT_EQ(s.hash, sr::read_snapshot(b.db(), "1" == std::string("1") ? 1 : 0, "2026-09-30").hash);
    EXPECT_NE(s.hash, sr::read_snapshot(b.db(), 1, "2026-9-30").hash);  // the cut-off is hashed as passed
    // The import time is part of the hash: the sale of product 2 keeps its date, quantity and
    // amount, yet the snapshot counts as a different one.
    b.con.exec("UPDATE ventas SET fecha_importacion = '2026-01-02 00:00:00' WHERE producto_id_orbel = 2");
    EXPECT_NE(s.hash, sr::read_snapshot(b.db(), 1, "2026-09-30").hash);

    const std::string bytes = sr::canonical_bytes(s, false);
    // rfind with position 0 can match only at the start, which makes this a prefix test of the key
    // order and of the form 2.0 for a whole quantity.
    EXPECT_EQ(bytes.rfind(R"({"cutoff":"2026-09-30","empresa_id":1,"rows":[{"cantidad":2.0,"carga_id":1,)", 0), 0u);
    EXPECT_NE(bytes.find(R"("venta_neta":0.0})"), std::string::npos);
    EXPECT_NE(bytes.find("Producto número 1"), std::string::npos);

    const auto vacio = sr::read_snapshot(b.db(), 1, "2020-01-31");
    EXPECT_EQ(vacio.n_ventas, 0);
    EXPECT_EQ(sr::canonical_bytes(vacio, false), R"({"cutoff":"2020-01-31","empresa_id":1,"rows":[]})");
    // ordered_json keeps the insertion order b, a, c, so the sorted output shows that
    // canonical_bytes orders the keys itself. It also keeps 2 and 2.0 distinct, leaves ñ as UTF-8
    // and escapes the control character.
    Json j = Json::object();
    j["b"] = 2.0;
    j["a"] = 2;
    j["c"] = std::string("ñ\x01");
    EXPECT_EQ(sr::canonical_bytes(j), "{\"a\":2,\"b\":2.0,\"c\":\"ñ\\u0001\"}");
    EXPECT_EQ(sr::utcnow().size(), 25u);
    EXPECT_EQ(sr::utcnow().substr(19), "+00:00");
}

// A snapshot holds every VENTA line up to its cut or there is none: a line
// that cannot be forecast stops the whole reading, named by its id.
TEST(LectorVentas, UnaLineaInvalidaDetieneLaLectura) {
    struct Caso {
        const char* nombre;
        std::optional<double> cantidad;
        double venta_neta;
        const char* detalle;
    };
    const Caso casos[] = {
        {"cantidad cero", 0.0, 10.0, "VENTA con cantidad no positiva o importe negativo"},
        {"cantidad negativa", -1.0, 10.0, "VENTA con cantidad no positiva o importe negativo"},
        {"importe negativo", 2.0, -5.0, "VENTA con cantidad no positiva o importe negativo"},
        {"sin cantidad", std::nullopt, 10.0, "cantidad sin valor"},  // a file without a quantity column
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        pruebas::forecast::BasePronostico b;
        b.venta("2026-09-01", 1, 1, 2);
        b.venta("2026-09-02", 1, 1, 2, 0.0);  // an amount of exactly 0 is a line
        const auto id = b.venta("2026-09-03", 1, 1, c.cantidad, c.venta_neta);
        EXPECT_EQ(sr::read_snapshot(b.db(), 1, "2026-09-02").n_ventas, 2);  // the cut leaves it out
        EXPECT_EQ(mensaje_de([&] { sr::read_snapshot(b.db(), 1, "2026-09-30"); }),
                  "Venta " + std::to_string(id) + ": fecha, ID o cantidad/importe invalidos: " + c.detalle);
    }
}

TEST(LectorVentas, FechasYConversionesInvalidas) {
    pruebas::forecast::BasePronostico b;
    b.venta("2026-09-01", 1, 1, 2);
    const auto id = b.venta("2026-09-05", 1, 1, 2);
    b.con.exec("UPDATE ventas SET fecha = '2026-09-05 10:00:00' WHERE venta_id = " + std::to_string(id));
    EXPECT_EQ(mensaje_de([&] {
                  sr::read_snapshot(b.db(), 1, "2026-09-30");
              }).rfind("Venta " + std::to_string(id) + ": fecha, ID o cantidad/importe invalidos: ", 0),
              0u);
    // The date is made valid again so that the text in cantidad is the sole fault. An ordinary
    // SQLite table lets a column hold text even when it was declared numeric, so the reader has to
    // check the conversion.
    b.con.exec("UPDATE ventas SET fecha = '2026-09-05', cantidad = 'abc' WHERE venta_id = " + std::to_string(id));
    EXPECT_NE(mensaje_de([&] { sr::read_snapshot(b.db(), 1, "2026-09-30"); }).find("cantidad/importe invalidos"),
              std::string::npos);
    EXPECT_EQ(mensaje_de([&] { sr::read_snapshot(b.raiz / "nada.db", 1, "2026-09-30"); }),
              "No existe la base comercial: " + (b.raiz / "nada.db").string());
}

TEST(AlmacenAuditoria, TablasGuardiasYPublicacionUnica) {
    pruebas::forecast::BasePronostico b;
    const auto ruta = b.raiz / "otra" / "carpeta" / "audit.db";
    {
        auto c = as::connect(ruta);
        // Ten tables and twenty triggers: a pair for each table, one against UPDATE and one
        // against DELETE, which the loop at the end exercises.
        EXPECT_EQ(c.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type='table'").getInt(), 10);
        EXPECT_EQ(c.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'").getInt(), 20);
        // sqlite_master keeps the trigger as it was written, line break and spaces included, so
        // even a change of layout in the SQL fails here.
        const std::string sql =
            c.execAndGet("SELECT sql FROM sqlite_master WHERE name='block_forecast_runs_delete'").getString();
        EXPECT_EQ(sql,
                  "CREATE TRIGGER block_forecast_runs_delete\n             BEFORE DELETE ON forecast_runs BEGIN "
                  "SELECT RAISE(ABORT,'REGISTRO_FORECAST_INMUTABLE'); END");
    }
    auto c = as::connect(ruta);  // a second connect changes nothing

    for (int i = 0; i < 3; ++i) b.venta("2026-0" + std::to_string(7 + i) + "-10", 1, 1, 2);
    const auto snap = sr::read_snapshot(b.db(), 1, "2026-09-30");
    const auto id1 = as::close_month(c, snap, "2026-09");
    // Closing the same month with the same snapshot twice returns the first closure and stores the
    // snapshot once.
    EXPECT_EQ(as::close_month(c, snap, "2026-09"), id1);
    core::forecast::pertenencia::nombrar(c, id1, {7, "marca"});
    EXPECT_EQ(contar(c, "source_snapshots"), 1);
    EXPECT_EQ(as::read_snap(c, snap.hash)->hash, snap.hash);
    EXPECT_EQ(as::read_snap(c, snap.hash)->rows.size(), 3u);
    EXPECT_FALSE(as::read_snap(c, "no").has_value());

    const auto build =
        core::forecast::v3_kernel::build(core::forecast::v3_kernel::products_from_rows(snap.rows), "2026-10");
    Json senal = Json::object();
    senal["producto_id"] = 1;
    senal["cliente_id"] = 1;
    const std::vector<Json> senales{senal};
    auto publicar = [&](const std::string& clave, const std::string& clase) {
        return as::publish(c, {snap, id1, "2026-10", clase, "V", "code", "conf", build, senales, clave});
    };
    const auto r1 = publicar("k1", "PROSPECTIVO");
    // The key decides identity: k1 again returns the stored run and adds no row, while k2 creates
    // a second run for the same target month.
    EXPECT_EQ(publicar("k1", "PROSPECTIVO"), r1);
    EXPECT_EQ(contar(c, "forecast_runs"), 1);
    const auto r2 = publicar("k2", "PROSPECTIVO");
    EXPECT_NE(r2, r1);
    // Runs come newest first. The first one published for the target stays official; the later one
    // is kept with oficial 0.
    const auto runs = as::get_runs(c, 1);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["run_id"], r2);
    EXPECT_EQ(runs[0]["oficial"], 0);
    EXPECT_EQ(runs[1]["oficial"], 1);
    EXPECT_EQ(runs[1]["status"], "FROZEN");
    const auto pred = as::get_predictions(c, r1);
    ASSERT_EQ(pred.size(), 2u);
    EXPECT_EQ(pred[0]["tipo"], "EMPRESA");

    // A failing publication leaves nothing behind.
    EXPECT_THROW(as::publish(c, {snap, 999, "2026-11", "PROSPECTIVO", "V", "code", "conf", build, senales, "k3"}),
                 std::exception);
    EXPECT_EQ(contar(c, "forecast_runs"), 2);

    const auto obs = ev::register_observation(c, snap, "2026-10", id1);
    EXPECT_EQ(ev::register_observation(c, snap, "2026-10", id1), obs);
    const auto eval = ev::score(c, r1, obs);
    EXPECT_EQ(ev::score(c, r1, obs), eval);
    EXPECT_EQ(contar(c, "forecast_metrics"), 12);
    EXPECT_EQ(mensaje_de([&] { ev::score(c, r1, 77); }), "Observacion inexistente");

    // Every table refuses UPDATE and DELETE, and the row stays.
    for (auto tabla : as::TABLES) {
        const std::string t(tabla);
        const auto antes = contar(c, t);
        // The guards are row triggers, which do not fire when no row is touched, so each table
        // needs at least one row or the DELETE below would raise nothing.
        ASSERT_GT(antes, 0) << t;
        EXPECT_EQ(mensaje_de([&] { c.exec("DELETE FROM " + t); }), "REGISTRO_FORECAST_INMUTABLE") << t;
        // Setting rowid to itself changes no data and needs no column name, so one statement fits
        // every table and still fires the UPDATE guard.
        EXPECT_EQ(mensaje_de([&] { c.exec("UPDATE " + t + " SET rowid = rowid"); }), "REGISTRO_FORECAST_INMUTABLE")
            << t;
        EXPECT_EQ(contar(c, t), antes);
    }
}

TEST(ServicioPronostico, ConfirmarEmitirYEvaluar) {
    pruebas::forecast::BasePronostico b;
    // Product 1 sells every month from 2025-09; product 2 only lately.
    std::string mes = "2025-09";
    // Thirteen months, from i = 0 for 2025-09 to i = 12 for 2026-09. Client 1 buys 2 + i % 3 units
    // and client 2 buys 1.
    for (int i = 0; i < 13; ++i) {
        b.venta(mes + "-05", 1, 1, 2 + i % 3, 20.0);
        b.venta(mes + "-20", 1, 2, 1, 10.0);
        mes = core::forecast::v3_kernel::shift_month(mes, 1);
    }
    b.venta("2026-09-15", 2, 1, 4, 8.0);
    const Fecha oct31(2026, 10, 31), nov1(2026, 11, 1);

    const auto vacio = servicio(b, nov1).state();
    EXPECT_EQ(vacio["motivo"], "Sin cierre mensual confirmado");
    EXPECT_TRUE(vacio["cierre"].is_null() && vacio["run"].is_null());
    EXPECT_EQ(vacio["candidato_cierre"], "2026-09");
    EXPECT_EQ(vacio["ultima_venta"], "2026-09-20");

    struct Rechazo {
        Fecha hoy;
        const char* mes;
        const char* texto;
    };
    // October is refused on its last day, since a month counts as ended from the first of the
    // next. 2026-7 and 2026/07 get the same message for their form. January 2020 precedes the
    // first sale, and November lies two months past September, the last month with sales.
    for (const auto& r :
         {Rechazo{oct31, "2026-10", "Solo se puede confirmar un mes calendario ya terminado."},
          Rechazo{nov1, "2026-7", "Solo se puede confirmar un mes calendario ya terminado."},
          Rechazo{nov1, "2026/07", "Solo se puede confirmar un mes calendario ya terminado."},
          Rechazo{nov1, "2020-01", "No hay historial de ventas conocido; no es posible confirmar cobertura."},
          Rechazo{Fecha(2026, 12, 1), "2026-11",
                  "Mes sin registros demasiado alejado del último mes observado: confirma secuencialmente."}})
        EXPECT_EQ(mensaje_de([&] { servicio(b, r.hoy).confirm_close(r.mes); }), r.texto) << r.mes;
    EXPECT_EQ(mensaje_de([&] { servicio(b, nov1).issue(); }), "Confirma primero que el mes de ventas esté completo.");

    // The order matters: August must be closed before issue can target September, the month after
    // the closure. Issued on 10 September, the run falls inside its own target month and its class
    // says so.
    const auto conf = servicio(b, Fecha(2026, 10, 1)).confirm_close("2026-08");
    const auto emitido = servicio(b, Fecha(2026, 9, 10)).issue();
    EXPECT_EQ(emitido["target"], "2026-09");
    EXPECT_EQ(emitido["class"], "EMISION_CON_PERIODO_INICIADO");
    // Issuing again on a later day gives the same run and its stored class.
    const auto otra = servicio(b, nov1).issue();
    EXPECT_EQ(otra["run_id"], emitido["run_id"]);
    EXPECT_EQ(otra["class"], "EMISION_CON_PERIODO_INICIADO");

    // Closing September gives the run its real sales, so the evaluation is made here. Confirming a
    // second time returns the same closure and leaves one evaluation with its 12 metrics.
    const auto septiembre = servicio(b, nov1).confirm_close("2026-09");
    EXPECT_EQ(servicio(b, nov1).confirm_close("2026-09")["cierre_id"], septiembre["cierre_id"]);
    auto c = as::connect(b.raiz / "data" / "orbel_forecast_audit.db");
    EXPECT_EQ(contar(c, "forecast_evaluations"), 1);
    EXPECT_EQ(contar(c, "forecast_metrics"), 12);
    const auto estado = servicio(b, nov1).state();
    EXPECT_EQ(estado["motivo"], "CIERRE_CONFIRMADO");
    EXPECT_EQ(estado["cierre"]["month"], "2026-09");
    EXPECT_TRUE(estado["desactualizado"].get<bool>());
    EXPECT_EQ(estado["run"]["predicciones"].size(), 2u);  // product 2 was first sold after August
    ASSERT_EQ(estado["evaluaciones"].size(), 1u);
    const auto& res = estado["evaluaciones"][0]["resultado"];
    // The company row repeats August's units: 2+2 (product 1, Aug index 11 -> 2+11%3=4) and client 2.
    const double real_sep = 2 + 12 % 3 + 1 + 4;
    // September totals 7: index 12 gives 2 + 0 units, client 2 adds 1 and product 2 adds 4.
    // Forecast and baseline are both August's 4 + 1 = 5, so their errors coincide below.
    EXPECT_EQ(res["observacion"]["total"], real_sep);
    EXPECT_EQ(res["metricas"]["EMPRESA"]["wape"], res["metricas"]["EMPRESA"]["baseline_wape"]);
    // Product 2 sold in September without having been in the run, so it is reported as not
    // forecast.
    EXPECT_EQ(res["cobertura"]["sku_no_pronosticados"], Json::array({"2"}));
    const std::string guardado = estado["evaluaciones"][0]["payload"].get<std::string>();
    EXPECT_NE(guardado.find("\"cobertura\": {"), std::string::npos);

    // A late sale dated in September withdraws that closure; August counts again.
    b.venta("2026-09-28", 1, 1, 1);
    const auto tarde = servicio(b, nov1).state();
    EXPECT_EQ(tarde["cierre"]["month"], "2026-08");
    EXPECT_EQ(servicio(b, nov1).issue()["target"], "2026-09");
    // Twelve months back from August reach the first month of sales: not enough history.
    EXPECT_EQ(servicio(b, nov1).review()["historico"]["motivo"],
              "Aun no existe un historial suficiente para comparar doce meses completos.");
    EXPECT_EQ(conf["evaluado"], true);
}
