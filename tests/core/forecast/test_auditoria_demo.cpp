// The audit file the forecast store writes passes the Demo removal's proof:
// both read the tables, guards and snapshot digest from the same definitions.
#include <gtest/gtest.h>

#include "core/almacen/database.hpp"
#include "core/demo/demo_lifecycle.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/evaluation.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/forecast/v3_kernel.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tests/core/demo/demo_soporte.hpp"

namespace as = core::forecast::audit_store;
namespace sr = core::forecast::sales_reader;

TEST(AuditoriaDemo, ElArchivoDelAlmacenPasaLaPruebaDeLaDemo) {
    pruebas::demo::DemoActiva demo;
    const auto snap = sr::read_snapshot(core::database::DB_PATH(), 1, "2099-12-31");
    ASSERT_GT(snap.n_ventas, 0);
    // Two writers of the canonical JSON agree on the snapshot's digest.
    EXPECT_EQ(snap.hash, pruebas::demo::armar_snapshot(pruebas::demo::filas_snapshot(*pruebas::demo::abrir())).hash);

    auto c = as::connect(pruebas::demo::ruta_auditoria());
    std::int64_t cierre = 0;
    {
        core::sqlite_context::Transaccion t(c);
        cierre = as::close_month(c, snap, "2099-12");
        t.confirmar();
    }
    const auto build =
        core::forecast::v3_kernel::build(core::forecast::v3_kernel::products_from_rows(snap.rows), "2100-01");
    const std::vector<nlohmann::ordered_json> senales;
    const auto run = as::publish(c, {snap, cierre, "2100-01", "PROSPECTIVO", "V", "code", "conf", build, senales, "k"});
    const auto obs = core::forecast::evaluation::register_observation(c, snap, "2100-01", cierre);
    core::forecast::evaluation::score(c, run, obs);

    auto con = pruebas::demo::abrir_lectura();
    core::sqlite_context::adjuntar(*con, pruebas::demo::ruta_auditoria(), "forecast", true);
    EXPECT_EQ(core::demo_lifecycle::detalle::_comprobar_auditoria(*con, "forecast", 1),
              core::demo_lifecycle::TABLAS_AUDITORIA);
}
