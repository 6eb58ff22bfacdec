/*
 * Pins down the rules behind a client's dated evidence and the company-wide economic context,
 * using small stores whose sums can be worked out by hand. Where a test holds an Almacen, it
 * writes its lines there first and then calls the service, which reads them back without being
 * handed the store. The evidence tests follow lines into groups, then into the summary, the 90-day
 * comparison and the loss list. The context tests follow them into client, product and category
 * shares, and the last one turns such shares into a sentence without touching a database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/servicios/agenda/evidencia_agenda.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"

namespace {

namespace ev = core::servicios::evidencia_agenda_v3;
namespace vc = core::servicios::valor_cliente_agenda_v3;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

TEST(EvidenciaCliente, PeriodosAlFinDeMesYEnDiaBisiesto) {
    Almacen a;
    // The time of day is dropped from the cut. Both 90-day windows count their two ends: 29 days
    // of March, 30 of April and 31 of May make 90, and the earlier window ends on 2 March, the day
    // before, so no sale falls in both.
    const auto e = ev::cargar_evidencia_cliente(n(1), t("1"), t("2024-05-31 18:30:00"));
    EXPECT_EQ(e.fin, "2024-05-31");
    EXPECT_EQ(e.inicio, "2023-06-01");
    EXPECT_EQ(e.comparacion_90d.periodo_reciente, "2024-03-03 a 2024-05-31");
    EXPECT_EQ(e.comparacion_90d.periodo_anterior, "2023-12-04 a 2024-03-02");
    EXPECT_EQ(e.margen_negativo_90d.inicio, "2024-03-03");
    // 2023 has no 29 February, so a year back from this cut rolls over to 1 March and the window
    // opens one day later, on 2 March.
    EXPECT_EQ(ev::cargar_evidencia_cliente(n(1), n(1), t("2024-02-29")).inicio, "2023-03-02");
    // A client without lines.
    EXPECT_TRUE(e.filas.empty());
    EXPECT_FALSE(e.truncado);
    // With no purchase these stay empty instead of turning into 0, and the change has no earlier
    // sales to divide by.
    EXPECT_FALSE(e.recencia.ultima_compra_pagada);
    EXPECT_FALSE(e.comparacion_90d.cambio_pct);
    EXPECT_EQ(e.resumen.registros, 0);
    EXPECT_TRUE(e.margen_negativo_90d.bonificaciones_excluidas);

    // A cut that is null, written day first or in month 13 raises an error; no default date
    // replaces it.
    for (const Valor& corte : {Valor{}, t(""), t("31/05/2024"), t("2024-13-01")})
        EXPECT_EQ(error_de([&] { ev::cargar_evidencia_cliente(n(1), n(1), corte); }),
                  "La fecha de corte no es valida.");
    const auto falta = std::filesystem::absolute(pruebas::carpeta_prueba() / "no.db");
    EXPECT_EQ(error_de([&] { ev::cargar_evidencia_cliente(n(1), n(1), t("2024-05-31"), falta); }),
              "No se encontro la base: " + falta.string());
    // The limit is held between 1 and 1000, so 0 becomes 1 and 5000 becomes 1000. Numeric text is
    // accepted and 2.9 loses its fraction.
    for (const auto& [limite, esperado] :
         std::vector<std::pair<Valor, std::int64_t>>{{n(0), 1}, {n(5000), 1000}, {t("50"), 50}, {Valor{2.9}, 2}})
        EXPECT_EQ(ev::cargar_evidencia_cliente(n(1), n(1), t("2024-05-31"), std::nullopt, limite).limite, esperado);
}

TEST(EvidenciaCliente, GruposPerdidasYComparacion) {
    Almacen a;
    // The padding is deliberate: the rows must show the name and SKU trimmed.
    a.producto(2, " Tornillo ", " Ferretería ", " T-2 ");
    // The same product on one document and day: a loss of 10 and a profit of 4.
    a.linea(
        {.producto = 2, .fecha = "2024-05-20", .venta_neta = 100, .costo_total = 110, .documento = std::string("F1")});
    a.linea(
        {.producto = 2, .fecha = "2024-05-20", .venta_neta = 50, .costo_total = 46, .documento = std::string("F1")});
    // A possible bonus sold below cost: listed with its class, not a loss.
    a.clasificar(
        a.linea(
            {.producto = 2, .fecha = "2024-05-20", .venta_neta = 1, .costo_total = 40, .documento = std::string("F1")}),
        "POSIBLE_BONIFICACION");
    // Free goods, and an adjustment without cost or document.
    a.linea(
        {.fecha = "2024-05-10", .cantidad = 5.0, .venta_neta = 0.0, .costo_total = 20, .documento = std::string("G1")});
    a.linea({.fecha = "2024-05-10",
             .tratamiento = "AJUSTE",
             .cantidad = 0.0,
             .venta_neta = -30,
             .costo_total = std::nullopt});
    // A loss without document, and a previous-window sale; a line after the cut.
    a.linea({.fecha = "2024-04-01", .venta_neta = 50, .costo_total = 80, .documento = std::string("  ")});
    a.linea({.fecha = "2024-01-15", .venta_neta = 200, .costo_total = 100});
    a.linea({.fecha = "2024-06-01", .venta_neta = 999, .costo_total = 1});

    const auto e = ev::cargar_evidencia_cliente(n(1), n(1), t("2024-05-31"));
    EXPECT_EQ(e.recencia.ultima_compra_pagada, "2024-05-20");
    // From 20 to 31 May. The adjustment and the later sale on 1 June do not move this date.
    EXPECT_EQ(e.recencia.dias_desde_ultima_compra, 11);
    EXPECT_EQ(e.comparacion_90d.venta_anterior, 200.0);
    // Paid sales only: 100 + 50 + 1 + 50 = 201, without the -30 adjustment. Against 200 before,
    // that is a change of 0.5%.
    EXPECT_EQ(e.comparacion_90d.venta_reciente, 201.0);
    EXPECT_EQ(e.comparacion_90d.cambio_pct, 0.5);
    // Seven lines up to the cut make six groups, because the two normal F1 lines merge: 150 sold,
    // 156 of cost, -6 of profit. The possible bonus shares their document, day and product but
    // keeps its own group through its class.
    ASSERT_EQ(e.filas.size(), 6u);
    const auto& normal = e.filas[0];
    EXPECT_EQ(normal.fecha, "2024-05-20");
    EXPECT_EQ(normal.clasificacion_comercial, "");
    EXPECT_EQ(normal.sku, "T-2");
    EXPECT_EQ(normal.producto, "Tornillo");
    EXPECT_EQ(normal.importe, 150.0);
    EXPECT_EQ(normal.utilidad, -6.0);
    EXPECT_EQ(e.filas[1].clasificacion_comercial, "POSIBLE_BONIFICACION");
    // 2024-05-10: by document, "G1" before "SIN FOLIO".
    const auto& ajuste = e.filas[3];
    EXPECT_EQ(ajuste.movimiento, "AJUSTE");
    EXPECT_EQ(ajuste.documento, "SIN FOLIO");
    EXPECT_FALSE(ajuste.utilidad);
    EXPECT_FALSE(ajuste.costo);  // its line carries no cost: no cost of $0
    EXPECT_EQ(normal.costo, 156.0);
    const auto& regalo = e.filas[2];
    EXPECT_EQ(regalo.lineas_bonificadas, 1);
    EXPECT_FALSE(regalo.es_venta_pagada);
    EXPECT_EQ(e.resumen.lineas_sin_costo, 1);
    // One missing cost withholds the total for the whole period, since a partial sum would pass
    // for a complete one.
    EXPECT_FALSE(e.resumen.costo_observado);  // a line of the twelve months lacks its cost
    EXPECT_EQ(e.resumen.razon_costo(), "1 línea sin costo");
    EXPECT_EQ(e.resumen.lineas_bonificadas, 1);
    // Unlike the paid sales above, this sum takes in the adjustment: 371.
    EXPECT_EQ(e.resumen.importe_ajustado, 100 + 50 + 1 + 0 - 30 + 50 + 200.0);

    const auto& m = e.margen_negativo_90d;
    // The bonus (1 against 40) and the free goods (0 against 20) lose money too, yet stay out of
    // this list. The largest loss comes first, and -6 on 150 gives the -4% margin.
    ASSERT_EQ(m.filas.size(), 2u);
    EXPECT_EQ(m.filas[0].documento, "SIN FOLIO");
    EXPECT_EQ(m.filas[0].utilidad, -30.0);
    EXPECT_EQ(m.filas[1].utilidad, -6.0);
    EXPECT_EQ(m.filas[1].margen_pct, -4.0);
    // The group without a folio counts as one affected invoice.
    EXPECT_EQ(m.facturas_afectadas, 2);
    EXPECT_EQ(m.productos_afectados, 2);
    EXPECT_EQ(m.utilidad, -36.0);

    // The limit keeps the newest groups.
    const auto corta = ev::cargar_evidencia_cliente(n(1), n(1), t("2024-05-31"), std::nullopt, n(5));
    // Six groups exist, so a limit of 5 drops the January one and sets the flag, while a limit of
    // exactly 6 does not.
    EXPECT_TRUE(corta.truncado);
    EXPECT_EQ(corta.filas.back().fecha, "2024-04-01");
    EXPECT_FALSE(ev::cargar_evidencia_cliente(n(1), n(1), t("2024-05-31"), std::nullopt, n(6)).truncado);
}

TEST(ContextoEconomico, VentanaCuotasYAvisos) {
    Almacen a;
    // Product 77 gets a sale below but no row in the product table, which enforced foreign keys
    // could reject.
    a.con.exec("PRAGMA foreign_keys = OFF");
    a.cliente(2, "DOS");
    a.producto(2, "Tuerca", "Ferretería");
    // One day before the window opens, so its 1000 must not reach any total.
    a.linea({.fecha = "2023-05-31", .venta_neta = 1000});
    a.linea({.fecha = "2023-06-01", .venta_neta = 100, .costo_total = 40});
    a.linea({.producto = 2, .fecha = "2024-05-31 10:00:00", .venta_neta = 300, .costo_total = 100});
    a.linea({.cliente = 2, .producto = 2, .fecha = "2024-01-10", .venta_neta = 100, .costo_total = 50});
    a.linea({.cliente = 2, .producto = 77, .fecha = "2024-01-11", .venta_neta = 100, .costo_total = 50});
    // A free line without cost: a bonus line and a line without cost.
    a.linea({.cliente = 2, .fecha = "2024-02-01", .cantidad = 2.0, .venta_neta = 0.0, .costo_total = std::nullopt});
    // The run is dated after the cut, and its opportunities still appear in the context.
    const auto run = a.ejecucion("2024-09-30");
    const auto op_sin = a.oportunidad({.ejecucion = run, .cliente = 1});
    const auto op_prod = a.oportunidad({.ejecucion = run, .cliente = 2, .producto = 2});

    const auto c = vc::calcular_contexto_economico(n(1), t("2024-05-31 18:30:00"));
    EXPECT_EQ(c.periodo_12m, "2023-06-01 a 2024-05-31");
    // Client 1 gives 100 + 300 and client 2 gives 100 + 100; the free line adds nothing.
    EXPECT_EQ(c.total_empresa_12m, 600.0);
    const auto& uno = c.clientes.at(1);
    EXPECT_EQ(uno.venta_pagada_12m, 400.0);
    EXPECT_EQ(uno.meses_compra_12m, 2);
    EXPECT_EQ(uno.utilidad_ajustada_12m, 260.0);
    EXPECT_DOUBLE_EQ(*uno.participacion_12m_pct, 400.0 * 100 / 600);
    // A product's share is taken over the client's own sales, 300 of 400, while the client's share
    // is taken over the company's 600.
    EXPECT_EQ(uno.productos.at(2).participacion_pct, 75.0);
    EXPECT_EQ(uno.categorias.at("Ferretería").venta, 300.0);
    const auto& dos = c.clientes.at(2);
    EXPECT_FALSE(dos.costo_ajustado_12m);
    EXPECT_FALSE(dos.utilidad_ajustada_12m);
    EXPECT_EQ(dos.lineas_bonificadas_12m, 1);
    EXPECT_EQ(dos.productos.at(77).producto, "Producto sin nombre");
    // The category total spans clients: 100 from client 1's uncategorised product and 100 from
    // client 2's product 77.
    EXPECT_EQ(dos.categorias.at("SIN CATEGORIA").total_empresa_categoria, 200.0);
    EXPECT_EQ(c.advertencias, std::vector<std::string>{"1 línea económica sin costo; su utilidad no se publica."});
    EXPECT_FALSE(c.oportunidades.at(op_sin).producto_id_orbel);
    EXPECT_EQ(c.oportunidades.at(op_sin).categoria, "SIN CATEGORIA");
    EXPECT_EQ(c.oportunidades.at(op_prod).producto, "Tuerca");

    EXPECT_EQ(vc::calcular_contexto_economico(n(1), t("2024-02-29")).periodo_12m, "2023-03-02 a 2024-02-29");
}

TEST(ContextoEconomico, CorteInvalidoYTablasQueFaltan) {
    pruebas::nueva_carpeta_aplicacion("contexto-sin-base");
    // Here a bad cut comes back as a warning in the result, where the evidence loader throws.
    for (const Valor& corte : {Valor{}, t("31/05/2024")})
        EXPECT_EQ(vc::calcular_contexto_economico(n(1), corte).advertencias,
                  std::vector<std::string>{"Fecha de corte no valida."});
    const auto ruta = pruebas::carpeta_prueba() / "contexto-parcial.db";
    {
        // The inner block closes this connection before the calculation opens the same file.
        SQLite::Database c(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A single column x is enough for these two to count as present, so the check goes by
        // table name.
        c.exec("CREATE TABLE ventas (x); CREATE TABLE productos (x)");
    }
    const auto r = vc::calcular_contexto_economico(n(1), t("2024-05-31"), ruta);
    EXPECT_EQ(r.advertencias, std::vector<std::string>{"Faltan tablas: ejecuciones_orbel, oportunidades"});
    EXPECT_TRUE(r.clientes.empty());
}

TEST(ContextoEconomico, TextoDelValorDeUnCliente) {
    const auto entrada = [](std::optional<double> pct, std::int64_t meses, double venta) {
        vc::EntradaCliente e;
        e.participacion_12m_pct = pct;
        e.meses_compra_12m = meses;
        e.venta_pagada_12m = venta;
        e.periodo_12m = "2023-06-01 a 2024-05-31";
        return e;
    };
    const auto texto = [](const vc::EntradaCliente& e) { return vc::presentar_valor_cliente(&e, t("2024-05-31")); };
    // The sentence takes the first fact strong enough: a share from 1.0% up, then the months with
    // purchases, then the amount sold. A share of 0.9% gives way to 7 months, while 5 months are
    // too few and leave the rounded amount with its caveat.
    EXPECT_EQ(texto(entrada(1.0, 0, 5)),
              "Representó el 1.0% de las ventas pagadas de la empresa durante 2023-06-01 a 2024-05-31.");
    EXPECT_EQ(texto(entrada(0.9, 7, 5)), "Registró compras pagadas en 7 meses durante 2023-06-01 a 2024-05-31.");
    EXPECT_EQ(texto(entrada(std::nullopt, 5, 12345.6)),
              "Registró $12,346 en ventas pagadas durante 2023-06-01 a 2024-05-31. Su importancia relativa no quedó "
              "suficientemente demostrada.");
    // A weak share, two months and no sales leave nothing to say, so no text is returned.
    EXPECT_FALSE(texto(entrada(0.2, 2, 0)));
    auto sin_periodo = entrada(3.44, 0, 1);
    // Without a stored period the sentence falls back on the cut date.
    sin_periodo.periodo_12m.reset();
    EXPECT_EQ(texto(sin_periodo),
              "Representó el 3.4% de las ventas pagadas de la empresa durante 12 meses terminados el 2024-05-31.");
    EXPECT_FALSE(vc::presentar_valor_cliente(nullptr, t("2024-05-31")));
}

}  // namespace
