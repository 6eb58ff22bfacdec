// The agenda's economics and portfolio over one shared read of the lines give
// what each stage's own SQL gave, value for value (reals bit for bit).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/historial_agenda.hpp"
#include "core/servicios/agenda_prueba.hpp"
#include "core/servicios/agenda/referencia_agenda_prueba.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace ag = core::servicios::agenda;
namespace ha = core::servicios::historial_agenda;
namespace ref = pruebas::referencia_agenda;
namespace vc = core::servicios::valor_cliente_agenda_v3;
namespace ca = core::servicios::cartera_agenda_torvane_v3;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

// Lines stored out of date order, returns, free lines, lines without cost,
// odd date texts, another company, clients with and without sales in the window
// (and, unless the caller has its own, a run with two opportunities).
void llenar(Almacen& a, bool con_ejecucion = true) {
    a.con.exec("PRAGMA foreign_keys = OFF");
    a.producto(2, "Tuerca", "Ferretería");
    a.producto(3, "Tornillo");
    // Client 1: purchases over two years, one day with three lines (one with a
    // time), a bonus line, a line without cost, a return and a credit note, and
    // a purchase after every cut.
    a.linea({.fecha = "2022-07-01", .venta_neta = 80});
    a.linea({.fecha = "2023-05-15", .venta_neta = 90});
    a.linea({.fecha = "2023-05-16", .venta_neta = 95, .costo_total = 20});
    a.linea({.producto = 2, .fecha = "2024-01-10", .venta_neta = 300, .costo_total = 100});
    for (const char* f : {"2024-04-02", "2024-04-02 09:30:00", "2024-04-02"})
        a.linea({.producto = 3, .fecha = f, .venta_neta = 10.1, .costo_total = 3.3});
    a.linea({.fecha = "2024-04-20", .cantidad = 2.0, .venta_neta = 0.0, .costo_total = std::nullopt});
    a.linea({.fecha = "2024-05-15 18:00:00", .venta_neta = 55.5, .costo_total = std::nullopt});
    a.linea({.fecha = "2024-05-02", .cantidad = -1.0, .venta_neta = -40, .costo_total = -15});
    a.linea({.fecha = "2024-05-03", .tratamiento = "AJUSTE", .cantidad = 0.0, .venta_neta = -12.25, .costo_total = 0});
    a.linea({.fecha = "2024-07-01", .venta_neta = 1000});
    // Client 3: the same sums in store order and in date order differ in the last bit.
    a.linea({.cliente = 3, .producto = 2, .fecha = "2024-05-10", .venta_neta = 1e16});
    a.linea({.cliente = 3, .producto = 2, .fecha = "2024-04-10", .venta_neta = 1.0});
    a.linea({.cliente = 3, .producto = 2, .fecha = "2024-03-10", .venta_neta = 1.0});
    a.linea({.cliente = 3, .producto = 2, .fecha = "2024-02-10", .tratamiento = "AJUSTE", .venta_neta = -1e16});
    // Client 4: only purchases long before the window.
    a.linea({.cliente = 4, .fecha = "2022-01-20", .venta_neta = 70});
    a.linea({.cliente = 4, .fecha = "2022-09-20", .venta_neta = 30});
    // Client 5: only a credit note in the window, and a movement of another kind.
    a.linea({.cliente = 5, .fecha = "2024-03-01", .tratamiento = "AJUSTE", .venta_neta = -5});
    a.linea({.cliente = 5, .fecha = "2024-03-02", .tratamiento = "TRASPASO", .venta_neta = 5});
    // Client 6: a day that is no date, an unreadable date and a product without master.
    a.linea({.cliente = 6, .producto = 77, .fecha = "2024-02-30", .venta_neta = 20});
    a.linea({.cliente = 6, .producto = 77, .fecha = "sin fecha", .venta_neta = 20});
    a.linea({.cliente = 6, .fecha = "2024-03-05T10:00", .venta_neta = 25});
    // Another company's line never counts.
    a.con.exec(
        "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
        "producto_id_orbel, cantidad, venta_neta) VALUES (2, 1, '2024-04-02', 'VENTA', 1, 1, 1, 500)");
    if (!con_ejecucion) return;
    const auto run = a.ejecucion("2024-05-31");
    a.oportunidad({.ejecucion = run, .cliente = 1});
    a.oportunidad({.ejecucion = run, .cliente = 3, .producto = 2});
}

TEST(HistorialAgenda, UnaLecturaDaLoMismoQueLaConsultaDeCadaEtapa) {
    Almacen a;
    llenar(a);
    for (const char* corte : {"2024-05-15", "2024-05-31 18:30:00", "2024-02-29", "2024-03-01", "2019-01-01"}) {
        SCOPED_TRACE(corte);
        // Both stages over one read.
        int lecturas = 0;
        std::optional<ha::HistorialAgenda> leido;
        const ha::LecturaHistorial lectura = [&](const std::string& c) -> const ha::HistorialAgenda& {
            if (!leido) {
                ++lecturas;
                leido = ha::leer(a.con, 1, c);
            }
            return *leido;
        };
        const auto economia = vc::calcular_contexto_economico(n(1), t(corte), lectura);
        const auto cartera = ca::calcular_cartera(n(1), t(corte), lectura);
        EXPECT_EQ(lecturas, 1);
        EXPECT_EQ(ref::diferencias(ref::contexto_economico(n(1), t(corte)), economia), std::vector<std::string>{});
        EXPECT_EQ(ref::diferencias(ref::cartera(n(1), t(corte)), cartera), std::vector<std::string>{});
        // The functions of one stage read on their own and agree too.
        EXPECT_EQ(ref::diferencias(economia, vc::calcular_contexto_economico(n(1), t(corte))),
                  std::vector<std::string>{});
        EXPECT_EQ(ref::diferencias(cartera, ca::calcular_cartera(n(1), t(corte))), std::vector<std::string>{});
    }
    // The fixture tells the two summing orders apart, and the window keeps its edges.
    const auto economia = ref::contexto_economico(n(1), t("2024-05-15"));
    const auto cartera = ref::cartera(n(1), t("2024-05-15"));
    EXPECT_NE(economia.clientes.at(3).venta_pagada_12m, cartera.at(3).venta24);
    EXPECT_EQ(economia.periodo_12m, "2023-05-16 a 2024-05-15");
    EXPECT_FALSE(economia.clientes.count(4));
    EXPECT_TRUE(cartera.count(4));
    EXPECT_FALSE(economia.clientes.at(5).ultima_compra_pagada);
    EXPECT_EQ(economia.clientes.at(1).ultima_compra_pagada, "2024-05-15");
    EXPECT_EQ(economia.clientes.at(6).meses_compra_12m, 2);  // SQLite keeps "2024-02-30" in February
    EXPECT_FALSE(cartera.at(6).ciclo_mediano_dias);          // a day that is no date has no gap
}

TEST(HistorialAgenda, SinTablaDeVentasCadaEtapaDaSuError) {
    Almacen a;
    a.con.exec("PRAGMA foreign_keys = OFF; DROP VIEW IF EXISTS ventas_motor; DROP TABLE ventas");
    EXPECT_EQ(vc::calcular_contexto_economico(n(1), t("2024-05-31")).advertencias,
              std::vector<std::string>{"Faltan tablas: ventas"});
    EXPECT_EQ(pruebas::seguimiento::error_de([] { ca::calcular_cartera(n(1), t("2024-05-31")); }),
              pruebas::seguimiento::error_de([] { ref::cartera(n(1), t("2024-05-31")); }));
}

// The whole staged load with the shared read gives what it gave with each
// stage's own SQL: the prepared records, the calendar model, the historic
// universe and the audits built on the economics and the portfolio.
struct CargaCompartida : pruebas::agenda::AgendaAlmacen {};

TEST_F(CargaCompartida, LaCargaEnteraNoCambia) {
    llenar(a, false);
    prioridad(1, "RECUPERAR", 1);
    prioridad(3, "CRECER", 2);
    prioridad(4, "RECUPERAR", 3);
    prioridad(5, "ANTICIPAR", 4);
    prioridad(6, "RECUPERAR", 5);
    recuperar = {{1, 30, 20, true, 100}, {4, 900, 60, true, 50}, {6, 400, 30, true, 10}};
    const auto cargar = [](const ag::ServiciosCarga& s) {
        return ag::cargar_agenda(
            1, true, s, [](const std::string&) {}, [] {});
    };
    const auto nueva = cargar(ag::ServiciosCarga::predeterminados());
    auto servicios = ag::ServiciosCarga::predeterminados();
    servicios.contexto_economico = [](std::int64_t e, const std::string& c, const ha::LecturaHistorial&) {
        return ref::contexto_economico(core::plataforma::Valor{e}, core::plataforma::Valor{c});
    };
    servicios.cartera = [](std::int64_t e, const std::string& c, const ha::LecturaHistorial&) {
        return ref::cartera(core::plataforma::Valor{e}, core::plataforma::Valor{c});
    };
    const auto antes = cargar(servicios);

    ASSERT_EQ(nueva->registros_v3.tabla.filas(), 5u);
    EXPECT_EQ(ref::diferencias(antes->contexto_economico_v3, nueva->contexto_economico_v3), std::vector<std::string>{});
    EXPECT_EQ(ref::diferencias(antes->cartera_torvane, nueva->cartera_torvane), std::vector<std::string>{});
    EXPECT_EQ(ag::filas_de(antes->registros_v3.tabla), ag::filas_de(nueva->registros_v3.tabla));
    EXPECT_EQ(ag::filas_de(antes->fuera_v3.tabla), ag::filas_de(nueva->fuera_v3.tabla));
    EXPECT_EQ(antes->avisos_v3, nueva->avisos_v3);
    EXPECT_EQ(antes->historicas_v2_referencia, nueva->historicas_v2_referencia);
    EXPECT_EQ(antes->auditoria_cartera_v3.bandas, nueva->auditoria_cartera_v3.bandas);
    EXPECT_EQ(antes->auditoria_cartera_v3.familias, nueva->auditoria_cartera_v3.familias);
    ASSERT_TRUE(antes->agenda_v6 && nueva->agenda_v6);
    EXPECT_EQ(antes->agenda_v6->registros, nueva->agenda_v6->registros);
    ASSERT_TRUE(antes->historicos_v67 && nueva->historicos_v67);
    EXPECT_EQ(*antes->historicos_v67, *nueva->historicos_v67);
    // The portfolio classes the records carry come from the shared read.
    const auto clases = pruebas::agenda::textos(nueva->registros_v3.tabla, "cartera_clasificacion");
    EXPECT_NE(std::find(clases.begin(), clases.end(), "HISTORICA"), clases.end());
    EXPECT_NE(std::find(clases.begin(), clases.end(), "RECOMENDADA"), clases.end());
}

}  // namespace
