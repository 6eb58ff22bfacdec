/*
 * The first test drives the service through its working order, from an empty state to a confirmed
 * month, an issued forecast and the state read back. The second skips the database and feeds a
 * hand-written JSON record to the same kind of state reader, to pin down how loose or broken
 * fields are treated. The clock is injected, so results do not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/forecast/pronostico_prueba.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"

namespace {

using core::forecast::ForecastService;
using core::plataforma::Fecha;
using Json = nlohmann::ordered_json;

}  // namespace

TEST(EstadoPronostico, RegistrosDelEstadoConCorrida) {
    pruebas::forecast::BasePronostico b;
    std::string mes = "2025-09";
    // Thirteen months, 2025-09 to 2026-09. Client 1 buys 2, 3, 4 in rotation and client 2 always
    // 1, so the monthly units run 3, 4, 5, 3 and so on.
    for (int i = 0; i < 13; ++i) {
        b.venta(mes + "-05", 1, 1, 2 + i % 3, 20.0);
        b.venta(mes + "-20", 1, 2, 1, 10.0);
        mes = core::forecast::shift_month(mes, 1);
    }
    // With today fixed at 15 October 2026, September is the latest finished month, hence the
    // candidate below.
    const ForecastService s(b.raiz, 1, [] { return Fecha(2026, 10, 15); });
    const auto vacio = s.estado();
    // Sales alone create neither a close nor a run; they only give a candidate and a last sale
    // date, here client 2's on the 20th.
    EXPECT_FALSE(vacio.cierre || vacio.run);
    EXPECT_EQ(vacio.candidato_cierre, std::optional<std::string>("2026-09"));
    EXPECT_EQ(vacio.ultima_venta, std::optional<std::string>("2026-09-20"));

    (void)s.confirmar("2026-09");
    // Comes after the confirmation of September, and the forecast is for the month that follows
    // it.
    const auto emision = s.emitir();
    EXPECT_EQ(emision.target, "2026-10");
    const auto e = std::get<core::forecast::EstadoPronostico>(s.operar("state"));
    // ASSERT, not EXPECT, because the lines below dereference both optionals.
    ASSERT_TRUE(e.cierre && e.run);
    EXPECT_EQ(e.cierre->month, "2026-09");
    EXPECT_EQ(e.run->target, "2026-10");
    EXPECT_TRUE(e.run->oficial);
    // One prediction for the company and one for the only product sold, in that order.
    ASSERT_EQ(e.run->predicciones.size(), 2u);
    EXPECT_EQ(e.run->predicciones[0].tipo, "EMPRESA");
    EXPECT_EQ(e.run->predicciones[1].entidad, "1");
    EXPECT_EQ(e.run->predicciones[1].sku, core::plataforma::Valor(std::string("SKU1")));
    ASSERT_FALSE(e.run->senales.empty());
    EXPECT_EQ(e.run->senales[0].producto_id, core::plataforma::Valor(std::int64_t{1}));
    EXPECT_TRUE(e.run->issue_at && e.run->issue_at->find("+00:00") != std::string::npos);
    EXPECT_EQ(e.leyenda, core::forecast::SOURCE_NOTICE);
    // The failure is recorded inside the try without throwing, so a call that returns normally is
    // still reported.
    try {
        (void)s.operar("nada");
        ADD_FAILURE() << "an unknown operation was run";
    } catch (const std::exception& ex) {
        EXPECT_STREQ(ex.what(), "Operacion desconocida");
    }
}

TEST(EstadoPronostico, CamposLeidosYContratoRoto) {
    // The record mixes kinds on purpose: `oficial` as a number, `unidades` as text, `sku` as an
    // integer, several nulls, and no `senales` key, which reads as an empty list.
    Json estado = core::plataforma::leer_json(R"({
        "cierre": null, "candidato_cierre": "2026-08", "ultima_venta": null,
        "run": {"target": "2026-09", "class": null, "oficial": 1,
                "predicciones": [{"tipo": "SKU", "entidad": "7", "sku": 42, "producto": "P",
                                  "unidades": "12.5", "baseline": 0, "importe": null, "segmento": null}]}})");
    const auto e = core::forecast::detalle::estado_desde_registro(estado);
    ASSERT_TRUE(e.run);
    const auto& p = e.run->predicciones[0];
    EXPECT_EQ(p.unidades, 12.5);  // numeric text reads as its number
    EXPECT_EQ(p.baseline, 0.0);
    EXPECT_FALSE(p.importe.has_value());
    EXPECT_EQ(p.sku, core::plataforma::Valor(std::int64_t{42}));  // the stored kind stays
    EXPECT_TRUE(core::plataforma::es_nulo(p.segmento));
    EXPECT_FALSE(e.run->cls.has_value());
    EXPECT_TRUE(e.run->senales.empty());

    // Each broken record starts from a fresh copy of the good one, so the error can only come from
    // its single change: first a required key removed, then text that is not a number.
    Json sin_target = estado;
    sin_target["run"].erase("target");
    EXPECT_THROW(core::forecast::detalle::estado_desde_registro(sin_target), core::plataforma::ErrorValor);
    Json ilegible = estado;
    ilegible["run"]["predicciones"][0]["unidades"] = "muchas";
    EXPECT_THROW(core::forecast::detalle::estado_desde_registro(ilegible), core::plataforma::ErrorValor);
}
