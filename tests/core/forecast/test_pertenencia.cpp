// Which store each month confirmation of the folder's audit belongs to: the
// one it names by id and a sales mark the store holds, or, naming none, the
// one that still holds as many sales up to its cut as its snapshot did.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/almacen/revision_ventas.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/pertenencia.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/forecast/pronostico_prueba.hpp"

namespace sr = core::forecast::sales_reader;
namespace as = core::forecast::audit_store;
namespace pt = core::forecast::pertenencia;

TEST(PertenenciaCierres, CadaCierreEsDeLaBaseQueNombraOQueSostieneSusVentas) {
    pruebas::forecast::BasePronostico b;
    for (const char* dia : {"2026-07-10", "2026-08-10", "2026-09-10"}) b.venta(dia, 1, 1, 2);
    core::revision_ventas::marcar_inserciones(b.con);
    const auto julio = sr::read_snapshot(b.db(), 1, "2026-07-31");
    const auto septiembre = sr::read_snapshot(b.db(), 1, "2026-09-30");
    auto a = as::connect(b.raiz / "data" / std::string(as::ARCHIVO));
    const pt::Base esta = pt::leer_base(b.con);
    ASSERT_FALSE(esta.marca.empty());
    const pt::Base otra{esta.id + 1, esta.marca};

    struct Caso {
        const char* mes;
        const core::forecast::SalesSnapshot& snap;
        std::vector<pt::Base> nombres;
        pt::De antes, despues;  // before and after a late August sale and a new mark
    };
    const std::vector<Caso> casos = {
        {"2026-01", septiembre, {esta}, pt::De::esta, pt::De::esta},
        {"2026-02", septiembre, {otra}, pt::De::otra_base, pt::De::otra_base},
        {"2026-03", septiembre, {{esta.id, "marca que esta base no tuvo"}}, pt::De::otra_base, pt::De::otra_base},
        {"2026-04", septiembre, {otra, esta}, pt::De::esta, pt::De::esta},  // two copies confirmed one state
        {"2026-07", julio, {}, pt::De::esta, pt::De::esta},                 // its cut's sales unchanged
        {"2026-09", septiembre, {}, pt::De::esta, pt::De::sin_sostener},
    };
    std::map<std::string, std::int64_t> ids;
    for (const auto& c : casos) {
        ids[c.mes] = as::close_month(a, c.snap, c.mes);
        for (const auto& n : c.nombres) pt::nombrar(a, ids[c.mes], n);
    }
    const auto juzgar = [&](bool despues) {
        const auto cierres = pt::cierres(a, b.con, 1);
        ASSERT_EQ(cierres.size(), casos.size());
        EXPECT_EQ(cierres.front().month, "2026-09");  // newest month first
        for (const auto& c : casos)
            for (const auto& j : cierres)
                if (j.id == ids[c.mes]) EXPECT_EQ(j.de, despues ? c.despues : c.antes) << c.mes << despues;
        EXPECT_EQ(pt::de_otra_base(cierres), 2);
        EXPECT_EQ(pt::ajenos(cierres).size(), despues ? 3u : 2u);
    };
    juzgar(false);
    b.venta("2026-08-20", 1, 1, 1);
    core::revision_ventas::marcar_inserciones(b.con);
    juzgar(true);
    // Another company's confirmations are not this one's to judge.
    EXPECT_TRUE(pt::cierres(a, b.con, 2).empty());
}
