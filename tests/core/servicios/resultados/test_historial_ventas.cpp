// The one pass over a company's sale lines gives what the grouped queries it
// replaces give, on a store with the awkward lines: days outside and on the
// edges of a range, a brand bought again in another load, lines without a
// valid day, a product missing from productos, a walk-in client, a client
// missing from clientes, text and NULL amounts, adjustments and another
// company.
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/resultados/historial_ventas.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace hv = core::servicios::historial_ventas;
namespace op = core::servicios::resultados_principal_v2;
namespace rp = core::servicios::resultados_periodos;
namespace lr = core::servicios::lectura_registros;
namespace pf = core::plataforma;
using pf::Fecha;
using pruebas::seguimiento::Almacen;

Fecha f(const char* iso) { return *pf::fecha_desde_iso(iso); }

constexpr const char* COMPRA = "v.tratamiento_movimiento='VENTA' AND COALESCE(v.venta_neta,0)>0";

// The brand query the load and period figures ran per client and brand.
std::vector<std::tuple<std::int64_t, std::string, std::string>> marcas_sql(SQLite::Database& con,
                                                                           const std::string& filtro,
                                                                           const std::vector<std::string>& params) {
    // A product without a brand carries none.
    const std::string marca_p = "NULLIF(TRIM(p.marca),'')";
    const std::string marca_p2 = "NULLIF(TRIM(p2.marca),'')";
    SQLite::Statement st(con, "WITH nuevas AS (SELECT v.cliente_id_orbel AS cliente_id_orbel, " + marca_p +
                                  " AS marca, MIN(date(v.fecha)) AS primera FROM ventas v "
                                  "JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel "
                                  "JOIN clientes c ON c.cliente_id_orbel=v.cliente_id_orbel WHERE v.empresa_id=1 AND " +
                                  filtro + " AND " + COMPRA + " AND " + marca_p + " IS NOT NULL AND " +
                                  rp::_cliente_sql("c") + " GROUP BY v.cliente_id_orbel, " + marca_p +
                                  ") SELECT n.cliente_id_orbel, n.primera, (SELECT MAX(date(v2.fecha)) FROM ventas v2 "
                                  "JOIN productos p2 ON p2.producto_id_orbel=v2.producto_id_orbel "
                                  "WHERE v2.empresa_id=1 AND v2.cliente_id_orbel=n.cliente_id_orbel AND " +
                                  marca_p2 +
                                  "=n.marca AND v2.tratamiento_movimiento='VENTA' AND COALESCE(v2.venta_neta,0)>0 "
                                  "AND date(v2.fecha)<n.primera) FROM nuevas n WHERE n.primera IS NOT NULL "
                                  "ORDER BY 1, 2, 3");
    for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i + 1), params[i]);
    std::vector<std::tuple<std::int64_t, std::string, std::string>> r;
    while (st.executeStep())
        r.emplace_back(st.getColumn(0).getInt64(), st.getColumn(1).getString(),
                       st.getColumn(2).isNull() ? "" : st.getColumn(2).getString());
    return r;
}

std::vector<std::tuple<std::int64_t, std::string, std::string>> marcas_pasada(std::vector<hv::PrimeraMarca> v) {
    std::vector<std::tuple<std::int64_t, std::string, std::string>> r;
    for (const auto& m : v) r.emplace_back(m.cliente_id_orbel, m.primera, m.previa.value_or(""));
    std::sort(r.begin(), r.end());
    return r;
}

struct HistorialVentas : ::testing::Test {
    Almacen a;
    std::int64_t segunda = 0;
    HistorialVentas() {
        a.cliente(2, "COMERCIAL DOS");
        a.cliente(3, "PUBLICO EN GENERAL");
        a.con.exec("UPDATE productos SET marca='ALFA' WHERE producto_id_orbel=1");
        a.con.exec(
            "INSERT INTO productos (producto_id_orbel, empresa_id, producto, marca) VALUES "
            "(2, 1, 'P2', ' BETA '), (3, 1, 'P3', '  '), (4, 1, 'P4', 'ALFA')");
        segunda = a.carga("ventas2.csv", "COMPLETADA", "2024-02-01 00:00:00");
        // (load, client, product, day, treatment, amount, cost, company)
        const char* lineas =
            "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
            "producto_id_orbel, venta_neta, costo_total) VALUES "
            "(1, :a, '2025-10-01', 'VENTA', 1, 1, 100, 60),"
            "(1, :a, '2026-01-01', 'VENTA', 1, 4, 50, NULL),"        // same brand, other product
            "(1, :b, '2026-03-31', 'VENTA', 1, 1, 80, 40),"          // 89 days later
            "(1, :b, '2026-03-01 10:00:00', 'VENTA', 1, 2, 10, 5),"  // first BETA, with a time
            "(1, :a, '2025-11-30', 'VENTA', 1, 2, 0, 0),"            // zero: no purchase
            "(1, :a, '2025-11-29', 'VENTA', 1, 2, 'abc', 1),"        // text: a purchase for SQLite
            "(1, :b, '2026-03-01', 'AJUSTE', 1, 3, -20, NULL),"
            "(1, :b, 'sin fecha', 'VENTA', 2, 1, 30, 10),"
            "(1, :b, '2026-02-30', 'VENTA', 2, 1, 30, 10),"  // SQLite's date() rolls it over
            "(1, :a, '2025-06-01', 'VENTA', 2, 3, 30, NULL),"
            "(1, :b, '2026-03-02', 'VENTA', 2, 3, 30, 10),"
            "(1, :b, '2026-03-02', 'VENTA', 2, 3, 30, 10),"  // the same day twice
            "(1, :a, '2025-01-01', 'VENTA', 2, 9, 30, 10),"  // product not in productos
            "(1, :b, '2026-03-15', 'VENTA', 2, 9, 30, 10),"
            "(1, :a, '2025-01-01', 'VENTA', 3, 1, 30, 10),"  // walk-in client
            "(1, :b, '2026-03-15', 'VENTA', 3, 1, 30, 10),"
            "(1, :b, '2026-03-16', 'VENTA', 7, 1, 30, 10),"  // client not in clientes
            "(1, :b, '2026-03-20', 'DEVOLUCION', 2, 2, 30, 10),"
            "(1, :b, '2026-03-20', NULL, 2, 2, NULL, 10),"
            "(1, :a, '2026-04-02', 'VENTA', 2, 2, NULL, NULL),"  // NULL amount: no purchase
            "(2, :b, '2026-05-01', 'VENTA', 1, 1, 999, 1)";      // another company
        // Lines of a client, a product and a company the store lacks, as an
        // older store without foreign keys may hold.
        a.con.exec("PRAGMA foreign_keys=OFF");
        SQLite::Statement st(a.con, lineas);
        st.bind(":a", static_cast<int64_t>(a.carga_id));
        st.bind(":b", static_cast<int64_t>(segunda));
        st.exec();
        a.con.exec("PRAGMA foreign_keys=ON");
    }
};

TEST_F(HistorialVentas, LaPasadaDaLoQueDabanLasConsultasAgrupadas) {
    auto con = rp::_conectar();
    const auto h = op::_leer_historial(con, 1);

    EXPECT_EQ(h.corte, rp::_corte_ventas(con, 1));
    EXPECT_EQ(pf::texto_iso(*h.corte), "2026-04-02");

    for (const auto& [inicio, fin] : std::vector<std::pair<const char*, const char*>>{{"2026-03-01", "2026-03-31"},
                                                                                      {"2026-03-02", "2026-03-31"},
                                                                                      {"2025-11-29", "2025-11-29"},
                                                                                      {"2025-01-01", "2026-12-31"},
                                                                                      {"2026-04-01", "2026-04-30"},
                                                                                      {"2027-01-01", "2027-01-31"}}) {
        SCOPED_TRACE(std::string(inicio) + " a " + fin);
        EXPECT_EQ(marcas_pasada(h.marcas_periodo(f(inicio), f(fin))),
                  marcas_sql(con, "date(v.fecha) BETWEEN date(?) AND date(?)", {inicio, fin}));
        EXPECT_EQ(h.clientes_nuevos_periodo(f(inicio), f(fin)),
                  rp::_clientes_nuevos_periodo(con, 1, f(inicio), f(fin)));
    }
    for (const std::int64_t carga : {a.carga_id, segunda, std::int64_t{99}}) {
        SCOPED_TRACE(carga);
        EXPECT_EQ(marcas_pasada(h.marcas_carga(carga)), marcas_sql(con, "v.carga_id=?", {std::to_string(carga)}));
        SQLite::Statement nuevos(con, std::string("SELECT COUNT(*) FROM (SELECT v.cliente_id_orbel, MIN(v.carga_id) "
                                                  "AS primera FROM ventas v JOIN clientes c ON "
                                                  "c.cliente_id_orbel=v.cliente_id_orbel WHERE v.empresa_id=1 AND ") +
                                          COMPRA + " AND " + rp::_cliente_sql("c") +
                                          " GROUP BY v.cliente_id_orbel) WHERE primera=?");
        nuevos.bind(1, static_cast<int64_t>(carga));
        nuevos.executeStep();
        EXPECT_EQ(h.clientes_nuevos_carga(carga), nuevos.getColumn(0).getInt64());

        SQLite::Statement ventas(con,
                                 "SELECT COUNT(*), COALESCE(SUM(COALESCE(venta_neta,0)),0), "
                                 "COALESCE(SUM(COALESCE(costo_total,0)),0), SUM(CASE WHEN costo_total IS NULL AND "
                                 "ABS(COALESCE(venta_neta,0))>0 THEN 1 ELSE 0 END) FROM ventas WHERE empresa_id=1 "
                                 "AND carga_id=? AND tratamiento_movimiento IN ('VENTA','AJUSTE')");
        ventas.bind(1, static_cast<int64_t>(carga));
        ventas.executeStep();
        const auto& t = h.carga(carga);
        EXPECT_EQ(t.lineas, ventas.getColumn(0).getInt64());
        EXPECT_EQ(t.venta, ventas.getColumn(1).getDouble());
        EXPECT_EQ(t.costo, ventas.getColumn(2).getDouble());
        EXPECT_EQ(t.costos.sin_costo, lr::entero_o_cero(ventas.getColumn(3)));
    }

    std::map<std::string, double> meses;
    SQLite::Statement st(con,
                         "SELECT strftime('%Y-%m',fecha), SUM(COALESCE(venta_neta,0)) FROM ventas WHERE empresa_id=1 "
                         "AND tratamiento_movimiento IN ('VENTA','AJUSTE') AND fecha IS NOT NULL GROUP BY 1 "
                         "HAVING strftime('%Y-%m',fecha) IS NOT NULL");
    while (st.executeStep()) meses[st.getColumn(0).getString()] = st.getColumn(1).getDouble();
    EXPECT_EQ(h.meses(), meses);
}

// The situation and the drivers read the first days from the history as
// they read them from their own grouped pass.
TEST_F(HistorialVentas, SituacionYCambioConLasPrimerasDelHistorial) {
    a.linea({.cliente = 2, .fecha = "2026-03-05", .venta_neta = 40.0, .vendedor = "Ana"});
    a.linea({.cliente = 1, .fecha = "2026-02-10", .venta_neta = 15.0, .vendedor = "Ana"});
    a.linea({.cliente = 3, .fecha = "2024-12-01", .venta_neta = 0.0});
    auto con = rp::_conectar();
    const auto h = op::_leer_historial(con, 1);
    for (const char* codigo : {"MES_CORTE", "MES_ANTERIOR", "YTD", "ULTIMOS_30"})
        for (const std::optional<std::string>& vendedor :
             {std::optional<std::string>("TODOS"), std::optional<std::string>(" Ana ")}) {
            SCOPED_TRACE(std::string(codigo) + " " + vendedor.value_or(""));
            const auto periodo = rp::_resolver_periodo(h.corte, codigo);
            const auto propia = rp::_situacion_periodo(con, 1, periodo, vendedor);
            const auto compartida = rp::_situacion_periodo(con, 1, periodo, vendedor, &h.primeras());
            ASSERT_TRUE(propia && compartida);
            EXPECT_EQ(propia->clientes_nuevos, compartida->clientes_nuevos);
            const auto d1 = rp::_drivers_negocio_periodo(con, 1, periodo, vendedor);
            const auto d2 = rp::_drivers_negocio_periodo(con, 1, periodo, vendedor, &h.primeras());
            ASSERT_EQ(d1.categorias.size(), d2.categorias.size());
            for (std::size_t i = 0; i < d1.categorias.size(); ++i) {
                EXPECT_EQ(d1.categorias[i].clientes, d2.categorias[i].clientes) << d1.categorias[i].codigo;
                EXPECT_EQ(d1.categorias[i].importe, d2.categorias[i].importe) << d1.categorias[i].codigo;
            }
            ASSERT_EQ(d1.detalle.size(), d2.detalle.size());
            for (std::size_t i = 0; i < d1.detalle.size(); ++i) {
                EXPECT_EQ(d1.detalle[i].cliente_id_orbel, d2.detalle[i].cliente_id_orbel);
                EXPECT_EQ(d1.detalle[i].codigo, d2.detalle[i].codigo);
            }
        }
    // Client 7 (missing from clientes) first sold on 2026-03-16: new in the
    // year to date, not for a seller it never had.
    const auto ytd = rp::_resolver_periodo(h.corte, "YTD");
    EXPECT_EQ(rp::_situacion_periodo(con, 1, ytd, std::string("TODOS"), &h.primeras())->clientes_nuevos, 1);
    EXPECT_EQ(rp::_situacion_periodo(con, 1, ytd, std::string("Ana"), &h.primeras())->clientes_nuevos, 0);
    // A zero VENTA line is a first sale day but no purchase.
    EXPECT_EQ(h.primeras().venta.at(3), "2024-12-01");
    EXPECT_EQ(h.primeras().compra.at(3), "2025-01-01");
}

TEST_F(HistorialVentas, MarcaRetomadaEnElBordeDelPeriodo) {
    // ALFA: 2026-01-01, then 2026-03-31 (89 days: no return); BETA: the text
    // amount on 2025-11-29, then 2026-03-01 (92 days: a return, on the
    // range's first day). Client 2's blank-brand product, bought 2025-06-01
    // and 2026-03-02, carries no brand: no return.
    auto con = rp::_conectar();
    const auto marzo = op::_marcas_reintroducidas_periodo(con, 1, f("2026-03-01"), f("2026-03-31"), {});
    EXPECT_EQ(marzo.total, 1);
    // From the second day the BETA purchase of the first falls outside.
    EXPECT_EQ(op::_marcas_reintroducidas_periodo(con, 1, f("2026-03-02"), f("2026-03-31"), {}).total, 0);
    // Managed client 1 from the range's first day: its return counts as managed.
    const op::PrimerasGestiones primeras{{1, f("2026-03-01")}};
    EXPECT_EQ(op::_marcas_reintroducidas_periodo(con, 1, f("2026-03-01"), f("2026-03-31"), primeras).con_gestion_previa,
              1);
    EXPECT_EQ(op::_marcas_reintroducidas_carga(con, 1, segunda, {}).total, 1);
    EXPECT_EQ(op::_marcas_reintroducidas_carga(con, 1, a.carga_id, {}).total, 0);
}

}  // namespace
