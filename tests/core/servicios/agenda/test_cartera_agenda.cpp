/*
 * Checks how clients' paid purchases up to a cut date decide whether a recovery item stays
 * recommended or moves to the historical group. Sales loaded into a store become a map from client
 * id to facts such as days since the last purchase, 24-month sales, median cycle and top-decile
 * standing. Classification takes an item, that map and an optional follow-up, and returns a class,
 * a band, what preserved the item and a reason. The Clase fixture fills the map by hand, so its
 * limits are tested without sales. The summary then counts records that already carry their class
 * and band.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/servicios/agenda/cartera_agenda_torvane.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace ca = core::servicios::cartera_agenda_torvane_v3;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

TEST(CarteraAgenda, BandasDeAntiguedad) {
    // Values on both sides of each limit. The upper limit belongs to the lower band and fractions
    // of a day do not count: 182.9 is still in the first band, 183 opens the second.
    const std::vector<std::pair<double, const char*>> casos{
        {0, "0-6 meses"},     {182, "0-6 meses"},   {182.9, "0-6 meses"}, {183, "6-12 meses"},  {365, "6-12 meses"},
        {366, "12-18 meses"}, {547, "12-18 meses"}, {548, "18-24 meses"}, {730, "18-24 meses"}, {731, ">24 meses"}};
    for (const auto& [dias, banda] : casos) EXPECT_EQ(ca::banda_antiguedad(dias), banda) << dias;
    // No purchase date is not the same as zero days; it has a band of its own.
    EXPECT_EQ(ca::banda_antiguedad(std::nullopt), "Sin evidencia");
}

TEST(CarteraAgenda, HechosPorClienteAlCorte) {
    Almacen a;
    a.cliente(2, "DOS");
    // Client 1: purchase days 20 and 30 days apart, three lines on one day,
    // a free line and a purchase after the cut that never count.
    a.linea({.fecha = "2024-04-01", .venta_neta = 100});
    a.linea({.fecha = "2024-04-21", .venta_neta = 100});
    // Three lines with a time of day on one date make a single purchase day, so they add 30 to the
    // sales but just one gap to the cycle.
    for (int i = 0; i < 3; ++i) a.linea({.fecha = "2024-05-21 09:30:00", .venta_neta = 10});
    // The line has a quantity but no sale value. If it counted, the last purchase would be 30 May
    // and not 21 May.
    a.linea({.fecha = "2024-05-30", .cantidad = 4.0, .venta_neta = 0.0});
    a.linea({.fecha = "2024-06-05", .venta_neta = 1000});
    // Client 2: only a purchase 800 days before the cut.
    a.linea({.cliente = 2, .fecha = "2022-03-23", .venta_neta = 50});

    // The time in the cut is dropped: from 21 May to 31 May is 10 days.
    const auto c = ca::calcular_cartera(n(1), t("2024-05-31 18:30:00"));
    ASSERT_EQ(c.size(), 2u);
    const auto& uno = c.at(1);
    EXPECT_EQ(uno.ultima_compra, "2024-05-21");
    EXPECT_EQ(uno.dias, 10);
    // 100 + 100 + 3 × 10 = 230, spread over two calendar months, April and May.
    EXPECT_EQ(uno.venta24, 230.0);
    EXPECT_EQ(uno.meses24, 2);
    // The gaps are 20 days (1 to 21 April) and 30 days (21 April to 21 May); their median is 25,
    // from two observations.
    EXPECT_EQ(uno.ciclo_mediano_dias, 25.0);
    EXPECT_EQ(uno.observaciones_ciclo, 2);
    EXPECT_EQ(uno.percentil_valor, "TOP_10");
    EXPECT_TRUE(uno.importante);
    EXPECT_EQ(uno.umbral_top10_venta24, 230.0);
    const auto& dos = c.at(2);
    EXPECT_EQ(dos.dias, 800);
    EXPECT_EQ(dos.banda, ">24 meses");
    // The client has a known last purchase but nothing inside the 24 months, so the sales are zero
    // and it stays out of the top group.
    EXPECT_EQ(dos.venta24, 0.0);
    EXPECT_EQ(dos.meses24, 0);
    EXPECT_EQ(dos.percentil_valor, "RESTO");
    // One purchase day leaves no gap to measure, so the cycle is absent and not zero.
    EXPECT_FALSE(dos.ciclo_mediano_dias);
    EXPECT_EQ(dos.observaciones_ciclo, 0);

    // Without a cut date that can be read, the result is an empty map and no error; day-first text
    // counts as unreadable.
    EXPECT_TRUE(ca::calcular_cartera(n(1), Valor{}).empty());
    EXPECT_TRUE(ca::calcular_cartera(n(1), t("31/05/2024")).empty());
}

TEST(CarteraAgenda, VentanaDe24MesesEnDiaBisiesto) {
    Almacen a;
    // 2024-02-29 - 24 months rolls to 2022-03-01, plus one day: 2022-03-02.
    a.linea({.fecha = "2022-03-01", .venta_neta = 7});
    // The sales on either side of the window's start have different amounts, 7 outside and 5
    // inside, so the total tells which one was counted.
    a.linea({.fecha = "2022-03-02", .venta_neta = 5});
    const auto c = ca::calcular_cartera(n(1), t("2024-02-29"));
    EXPECT_EQ(c.at(1).venta24, 5.0);
    EXPECT_EQ(c.at(1).meses24, 1);
}

TEST(CarteraAgenda, DecilSuperiorConOnceClientes) {
    Almacen a;
    // Eleven clients with sales from 100 to 200 in steps of 10. The threshold comes out at 190 and
    // is inclusive, so clients 19 and 20 are both in the top group.
    for (int i = 10; i <= 20; ++i) {
        a.cliente(i, "C" + std::to_string(i));
        a.linea({.cliente = i, .fecha = "2024-05-01", .venta_neta = static_cast<double>(i * 10)});
    }
    const auto c = ca::calcular_cartera(n(1), t("2024-05-31"));
    std::vector<std::int64_t> top;
    for (const auto& [id, d] : c)
        if (d.percentil_valor == "TOP_10") top.push_back(id);
    EXPECT_EQ(top, (std::vector<std::int64_t>{19, 20}));
    EXPECT_EQ(c.at(10).umbral_top10_venta24, 190.0);
}

// Class of recovery items against a fixed portfolio.
struct Clase : ::testing::Test {
    ca::CarteraAgenda cartera;
    void SetUp() override {
        // The band is worked out from the same days, so the two cannot disagree in the entries
        // below.
        const auto entrada = [](std::int64_t dias, bool importante, std::optional<double> ciclo) {
            ca::DatosCartera d;
            d.dias = dias;
            d.banda = ca::banda_antiguedad(static_cast<double>(dias));
            d.importante = importante;
            d.ciclo_mediano_dias = ciclo;
            return d;
        };
        // Entries sit on the limits: 365 and 366 days around the first year, 731 just past two
        // years, and 450 and 451 around 1.5 × 300. Client 6 has no cycle, and client 7 is long
        // inactive, for the follow-up tests.
        cartera[1] = entrada(365, false, std::nullopt);
        cartera[2] = entrada(366, false, std::nullopt);
        cartera[3] = entrada(731, true, 300);
        cartera[4] = entrada(450, true, 300);
        cartera[5] = entrada(451, true, 300);
        cartera[6] = entrada(400, true, std::nullopt);
        cartera[7] = entrada(900, false, std::nullopt);
        // 1.5 × 300.5 is 450.75, yet 451 days still passes, so the limit is not compared as a raw
        // fraction; the reason prints the cycle as 300.
        cartera[8] = entrada(451, true, 300.5);
    }
    // By default the item has a salesperson, a pending state and no follow-up id, none of which
    // keeps it from becoming historical.
    static Registro item(Valor cliente, const char* motor = "RECUPERAR", const char* grupo = "ACTUAR HOY") {
        return Registro{{"motor_origen", t(motor)},    {"grupo_agenda", t(grupo)},
                        {"cliente_id_orbel", cliente}, {"responsable", t("Vendedor Uno")},
                        {"seguimiento_id", Valor{}},   {"estado_gestion", t("PENDIENTE")}};
    }
};

// Covers the outcomes without a follow-up. A null reason in a case means that its text is not
// checked.
TEST_F(Clase, ResultadosEnOrden) {
    struct Caso {
        Registro fila;
        const char* clasificacion;
        std::optional<std::string> preservada;
        const char* banda;
        const char* razon;
    };
    // The group name alone makes this a recovery item, although its engine says otherwise and the
    // text is in lower case.
    Registro reactivar = item(n(1), "ANTICIPAR", "reactivar cartera");
    // With a blank engine the family decides, again whatever its case.
    Registro familia = item(n(1), "");
    familia.poner("familia_v3", t("recuperar"));
    // Client ids are read leniently: text "2" finds client 2 and 4.7 is cut to 4, while empty, NaN
    // and "abc" give no link. Id 99 is readable but absent from the map, which has its own reason.
    // Past 730 days the value and cadence exception no longer applies, as client 3 shows.
    const std::vector<Caso> casos{
        {item(Valor{}, "VIZAZIZO"), "RECOMENDADA", "OTRO_MOTOR", "No aplica",
         "La antiguedad solo filtra oportunidades RECUPERAR."},
        {reactivar, "RECOMENDADA", "RECENCIA", "6-12 meses",
         "Última compra pagada 365 días antes del corte: dentro de 12 meses."},
        {familia, "RECOMENDADA", "RECENCIA", "6-12 meses", nullptr},
        {item(Valor{}), "SIN_VINCULO", "SIN_VINCULO", "Sin evidencia",
         "No se pudo unir el cliente; se conserva visible y se reporta para auditoria."},
        {item(Valor{std::nan("")}), "SIN_VINCULO", "SIN_VINCULO", "Sin evidencia", nullptr},
        {item(t("abc")), "SIN_VINCULO", "SIN_VINCULO", "Sin evidencia", nullptr},
        {item(n(99)), "SIN_VINCULO", "SIN_EVIDENCIA", "Sin evidencia",
         "No hay fecha de compra pagada verificable; no se oculta silenciosamente."},
        {item(t("2")), "HISTORICA", std::nullopt, "12-18 meses",
         "Movida a histórica: 366 días sin compra pagada al corte; no tiene gestión activa ni cumple simultáneamente valor TOP 10 y cadencia excepcional."},
        {item(n(3)), "HISTORICA", std::nullopt, ">24 meses",
         "Movida a histórica: 731 días sin compra pagada al corte (>24 meses) y sin gestión activa."},
        {item(Valor{4.7}), "RECOMENDADA", "VALOR_Y_CADENCIA", "12-18 meses",
         "Excepción 12-24 meses: cuenta TOP 10 por venta 24m y recencia de 450 días compatible con 1.5 veces su ciclo mediano de 300 días."},
        {item(n(5)), "HISTORICA", std::nullopt, "12-18 meses", nullptr},
        {item(n(6)), "HISTORICA", std::nullopt, "12-18 meses", nullptr},
        {item(n(8)), "RECOMENDADA", "VALOR_Y_CADENCIA", "12-18 meses",
         "Excepción 12-24 meses: cuenta TOP 10 por venta 24m y recencia de 451 días compatible con 1.5 veces su ciclo mediano de 300 días."},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto& c = casos[i];
        const auto r = ca::clasificar_cartera(c.fila, cartera);
        EXPECT_EQ(r.clasificacion, c.clasificacion) << i;
        EXPECT_EQ(r.preservada_por, c.preservada) << i;
        EXPECT_EQ(r.banda, c.banda) << i;
        // Both flags must follow from the class: historica for HISTORICA alone, auditable for
        // everything but SIN_VINCULO.
        EXPECT_EQ(r.historica, std::string(c.clasificacion) == "HISTORICA") << i;
        EXPECT_EQ(r.auditable, std::string(c.clasificacion) != "SIN_VINCULO") << i;
        if (c.razon) EXPECT_EQ(r.razon, c.razon) << i;
    }
}

// Client 7 has gone 900 days without buying, so whatever keeps these items recommended has to come
// from the follow-up.
TEST_F(Clase, LaGestionConservaYElVendedorNo) {
    // A responsible person made of blanks counts as none, and the salesperson on the item itself
    // does not preserve it either.
    const Registro blancos{{"responsable", t("   ")}};
    EXPECT_EQ(ca::clasificar_cartera(item(n(7)), cartera, &blancos).clasificacion, "HISTORICA");
    const Registro gerente{{"responsable", t(" Ana ")}};
    // The name comes out trimmed in the reason. The band still shows the real age, since
    // preserving the item does not alter its recency.
    const auto r = ca::clasificar_cartera(item(n(7)), cartera, &gerente);
    EXPECT_EQ(r.razon, "Conservada por responsable gerencial activo: Ana.");
    EXPECT_EQ(r.banda, ">24 meses");
    Registro con_id = item(n(7));
    // Zero is a present id, so it counts as a registered follow-up; absence is the empty cell.
    con_id.poner("seguimiento_id", n(0));
    con_id.poner("estado_gestion", t("en_gestion"));
    // A blank state in the follow-up gives way to the item's own, which is shown in upper case.
    const Registro estado_vacio{{"estado", t("")}};
    EXPECT_EQ(ca::clasificar_cartera(con_id, cartera, &estado_vacio).razon,
              "Conservada por seguimiento registrado (EN_GESTION).");
    const Registro fecha{{"ultima_gestion", t("2024-05-01 10:00:00")}, {"estado", t("pospuesto")}};
    EXPECT_EQ(ca::clasificar_cartera(item(n(7)), cartera, &fecha).preservada_por, "SEGUIMIENTO_ACTIVO");

    // The earlier rule read the item's own responsible person.
    EXPECT_FALSE(ca::es_historica_v2_referencia(item(n(7)), cartera));
    // The earlier rule reads "Sin asignar" as nobody, but takes "Sin responsable" for a name, so
    // the second text keeps the item out of the historical group.
    Registro sin = item(n(7));
    sin.poner("responsable", t("Sin asignar"));
    EXPECT_TRUE(ca::es_historica_v2_referencia(sin, cartera));
    sin.poner("responsable", t("Sin responsable"));
    EXPECT_FALSE(ca::es_historica_v2_referencia(sin, cartera));
}

TEST(CarteraAgenda, Resumen) {
    // The last record has neither class nor band. It counts in the total, under "Sin evidencia"
    // and as SIN_CLASIFICAR in its family, but not as sin_vinculo.
    const std::vector<Registro> items{
        {{"cartera_clasificacion", t("RECOMENDADA")},
         {"cartera_banda", t("No aplica")},
         {"motor_origen", t("VIZAZIZO")}},
        {{"cartera_clasificacion", t("HISTORICA")}, {"cartera_banda", t(">24 meses")}, {"familia_v3", t("RECUPERAR")}},
        {{"cartera_clasificacion", t("RECOMENDADA")},
         {"cartera_banda", t("0-6 meses")},
         {"motor_origen", t("RECUPERAR")}},
        {{"motor_origen", t("RECUPERAR")}},
    };
    const auto r = ca::resumir_cartera(items);
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.recomendadas, 2);
    EXPECT_EQ(r.historicas, 1);
    EXPECT_EQ(r.sin_vinculo, 0);
    // Bands keep their order and appear even at zero. "No aplica" is not among them, so four items
    // give a sum of three.
    EXPECT_EQ(r.bandas, (std::vector<std::pair<std::string, std::int64_t>>{{"0-6 meses", 1},
                                                                           {"6-12 meses", 0},
                                                                           {"12-18 meses", 0},
                                                                           {"18-24 meses", 0},
                                                                           {">24 meses", 1},
                                                                           {"Sin evidencia", 1}}));
    // The families come out in alphabetical order, and so do the classes inside each one. The
    // second record has no engine and is grouped by familia_v3.
    ASSERT_EQ(r.familias.size(), 2u);
    EXPECT_EQ(r.familias[0].first, "RECUPERAR");
    EXPECT_EQ(r.familias[0].second, (std::vector<std::pair<std::string, std::int64_t>>{
                                        {"HISTORICA", 1}, {"RECOMENDADA", 1}, {"SIN_CLASIFICAR", 1}}));
    EXPECT_EQ(ca::resumir_cartera({}).bandas.size(), 6u);
}

}  // namespace
