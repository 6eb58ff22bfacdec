/*
 * Follows client purchases through the ANTICIPAR engine. Sales lines are merged into one event per
 * client and day; the events give each client a time window, a median cycle, a regularity and an
 * expected next purchase, which place it in an agenda class. The signal step runs that diagnostic,
 * keeps the clients due within the agenda, rates their confidence, orders them and sums them up.
 * Small functions are checked at their limits, and both steps run on sales placed at known
 * distances from a cut date, so the days since and until a purchase can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/anticipar/anticipar_cliente.hpp"
#include "core/motores/anticipar/anticipar_cliente_senal.hpp"
#include "core/motores/anticipar/anticipar_prueba.hpp"
#include "core/plataforma/errores.hpp"

namespace ac = core::motores::anticipar_cliente;
namespace acs = core::motores::anticipar_cliente_senal;
using anticipar_prueba::f;
using anticipar_prueba::Lineas;
using anticipar_prueba::serie;
using core::config_anticipar::ConfigAnticipar;
using core::plataforma::Fecha;

namespace {

// The limits in the expected values, such as 7 and 14 agenda days, are those of the default
// configuration; changing a default changes these results.
const ConfigAnticipar DEF{};

std::string mensaje(const std::function<void()>& paso) {
    try {
        paso();
    } catch (const core::plataforma::ErrorValor& e) {
        return e.what();
    }
    return "(sin error)";
}

// Days from gaps (oldest first) ending on `ultimo`.
std::vector<Fecha> con_intervalos(Fecha ultimo, const std::vector<int>& intervalos) {
    std::vector<Fecha> r{ultimo};
    // Walks the gaps from last to first, putting each earlier day in front: {2, 3} ending on 06-30
    // gives 06-25, 06-27, 06-30.
    for (auto it = intervalos.rbegin(); it != intervalos.rend(); ++it) r.insert(r.begin(), r.front() - *it);
    return r;
}

TEST(AnticiparCliente, CicloYRegularidad) {
    struct Caso {
        std::vector<int> intervalos;
        std::optional<double> ciclo, mad, regularidad;
        std::int64_t n;
    };
    // The cycle is the median gap and mad the median distance to it: for 10, 20, 30, 40 the median
    // is 25, the distances 15, 5, 5, 15 have median 10, and regularity is 10 / 25 = 0.4. With a
    // single day there is no gap and the three values stay missing.
    const std::vector<Caso> casos{
        {{10, 20, 30, 40}, 25.0, 10.0, 0.4, 4},
        {{10, 10, 10, 10, 10}, 10.0, 0.0, 0.0, 5},
        {{2, 3}, 2.5, 0.5, 0.2, 2},
        {{}, std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : casos) {
        auto dias = con_intervalos(f("2024-06-30"), c.intervalos);
        // Appended at the end, the first day is out of order too, so calcular_ciclo has to sort as
        // well as drop repeats.
        dias.push_back(dias.front());  // a repeated day adds no interval
        const auto r = ac::calcular_ciclo(dias);
        EXPECT_EQ(r.ciclo_dias, c.ciclo);
        EXPECT_EQ(r.mad_dias, c.mad);
        EXPECT_EQ(r.regularidad, c.regularidad);
        EXPECT_EQ(r.intervalos, c.n);
    }
    struct Etiqueta {
        std::optional<double> regularidad;
        const char* esperada;
    };
    // A lower ratio means steadier buying. Both limits, 0.25 and 0.5, belong to the steadier
    // label; without the tolerance a ratio meant to be 0.25 could miss its label by a rounding
    // error.
    for (const auto& e : std::vector<Etiqueta>{{std::nullopt, "SIN PATRON"},
                                               {0.25, "MUY REGULAR"},
                                               {0.2500000001, "MUY REGULAR"},  // computed ratio tolerance
                                               {0.3, "REGULAR"},
                                               {0.5, "REGULAR"},
                                               {0.5001, "IRREGULAR"}})
        EXPECT_EQ(ac::clasificar_regularidad(e.regularidad, DEF), e.esperada) << e.esperada;
}

TEST(AnticiparCliente, ClasesDeAgendaEnSusLimites) {
    struct Caso {
        bool elegible;
        std::optional<std::int64_t> dias;
        const char* clase;
    };
    // Eligibility is decided before the days: 3 days ahead still gives no prediction for an
    // ineligible client. Days 0 to 7 are the main agenda and 8 to 14 the extended one, limits
    // included; a negative count is an expected date already past.
    for (const auto& c : std::vector<Caso>{{false, 3, "SIN PREDICCION"},
                                           {true, std::nullopt, "SIN PREDICCION"},
                                           {true, -1, "VENCIDA / RECUPERAR"},
                                           {true, 0, "AGENDA PRINCIPAL"},
                                           {true, 7, "AGENDA PRINCIPAL"},
                                           {true, 8, "AGENDA AMPLIADA"},
                                           {true, 14, "AGENDA AMPLIADA"},
                                           {true, 15, "FUERA DE AGENDA"}})
        EXPECT_EQ(ac::clasificar_agenda(c.elegible, c.dias, DEF), c.clase) << (c.dias ? *c.dias : -99);
}

TEST(AnticiparCliente, VentanasYRedondeoDelCiclo) {
    const Fecha corte = f("2024-12-31");
    std::vector<double> aux;
    // Amounts and validity flags for up to eight purchase days. The lambda takes as many as there
    // are days, so a longer list would read past the end; the longest used here has seven.
    const std::vector<double> valores(8, 10.0);
    const std::vector<std::uint8_t> validos(8, 1);
    auto diagnostico = [&](const std::vector<Fecha>& dias) {
        return ac::detalle::diagnosticar_grupo(dias, std::span(valores).first(dias.size()),
                                               std::span(validos).first(dias.size()), corte, DEF,
                                               DEF.min_dias_compra_cliente, DEF.regularidad_max_cliente, aux);
    };
    // Four days, the oldest 364 days before the cut: recent window.
    auto d = diagnostico({corte - 364, corte - 200, corte - 100, corte - 10});
    EXPECT_STREQ(d.tipo_ventana, "RECIENTE");
    EXPECT_EQ(d.inicio_ventana, corte - 364);
    EXPECT_EQ(d.dias_compra_ventana, 4);
    // The recent window covers 365 days counting the cut itself, so day cut - 364 is its first.
    // Four days are enough to choose the window but not to be eligible, and an ineligible client
    // gets no expected date.
    EXPECT_STREQ(d.motivo_no_elegible, "HISTORIAL INSUFICIENTE");
    EXPECT_STREQ(d.estado_agenda, "SIN PREDICCION");
    EXPECT_FALSE(d.fecha_esperada.has_value());
    // The oldest one day earlier falls out: extended window from cut - 729.
    d = diagnostico({corte - 365, corte - 200, corte - 100, corte - 10});
    EXPECT_STREQ(d.tipo_ventana, "AMPLIADA");
    EXPECT_EQ(d.inicio_ventana, corte - 729);
    // Too few days in both windows: the whole history from the first day.
    d = diagnostico({corte - 1000, corte - 800, corte - 10});
    EXPECT_STREQ(d.tipo_ventana, "HISTORIAL COMPLETO");
    EXPECT_EQ(d.inicio_ventana, corte - 1000);
    EXPECT_EQ(d.dias_compra_ventana, 3);

    // Cycles of 30.5 and 31.5 days round half to even; the factor uses the unrounded cycle.
    for (const auto& [intervalos, redondeado] : std::vector<std::pair<std::vector<int>, std::int64_t>>{
             {{30, 31, 30, 31, 30, 31}, 30}, {{31, 32, 31, 32, 31, 32}, 32}}) {
        // Three gaps of each length put the median halfway, at 30.5 and 31.5, and both go to the
        // even neighbour, 30 and 32. The last purchase was 20 days ago, which leaves 10 and 12
        // days; the factor is 20 / 30.5 rather than 20 / 30.
        d = diagnostico(con_intervalos(corte - 20, intervalos));
        ASSERT_TRUE(d.elegible);
        EXPECT_EQ(d.ciclo_redondeado_dias, redondeado);
        EXPECT_EQ(d.fecha_esperada, corte - 20 + static_cast<std::int32_t>(redondeado));
        EXPECT_EQ(d.dias_hasta, redondeado - 20);
        EXPECT_DOUBLE_EQ(*d.factor_ciclo_actual, 20.0 / *d.ciclo.ciclo_dias);
    }
}

TEST(AnticiparCliente, UnSoloDiaConMinimoUnoEsIrregular) {
    ConfigAnticipar config;
    // With the minimum lowered to one, a client with one purchase day passes the history check. It
    // has no gaps, so no cycle and no regularity, and the reason for leaving it out is therefore
    // IRREGULAR and not a short history.
    config.min_dias_compra_cliente = 1;
    Lineas l;
    l.agregar(f("2024-05-01"), 7, 1, 50.0);
    const auto r = ac::ejecutar_anticipar_cliente(*l.contexto(), config);
    const auto& c = r->clientes;
    ASSERT_EQ(c.filas(), 1u);
    EXPECT_EQ(c.enteros("intervalos")[0], 0);
    EXPECT_FALSE(c.reales("ciclo_dias").valido(0));
    EXPECT_EQ(c.textos("tipo_regularidad")[0], "SIN PATRON");
    EXPECT_EQ(c.textos("motivo_no_elegible")[0], "IRREGULAR");
    EXPECT_EQ(c.textos("confianza")[0], "NO ELEGIBLE");
}

TEST(AnticiparCliente, EventosValoresVendedoresYCorte) {
    Lineas l;
    // One day of client 1 from several lines: 100 - 30 and a missing amount.
    l.agregar(f("2024-03-01"), 1, 10, 100.0, "B");
    // A negative line lowers the day's value, while one without an amount adds nothing but is
    // still counted as a line: 100 - 30 + 5 + 5 = 80 over five lines.
    l.agregar(f("2024-03-01"), 1, 11, -30.0, "A");
    // The spaces around this B are trimmed, which brings B level with A at two lines.
    l.agregar(f("2024-03-01"), 1, 12, std::nullopt, "  B ");
    l.agregar(f("2024-03-01"), 1, 12, 5.0, "A");
    l.agregar(f("2024-03-01"), 1, 12, 5.0, "   ");
    // A day whose amounts are all missing still counts; no seller named.
    l.agregar(f("2024-03-05"), 1, 10, std::nullopt, std::nullopt);
    // Movement kinds: spaces and lower case read as VENTA; AJUSTE never.
    l.agregar(f("2024-03-08"), 1, 10, 20.0, "C", 1.0, " venta ");
    l.agregar(f("2024-03-09"), 1, 10, 20.0, "C", 1.0, "AJUSTE");
    // A later line after the given cut.
    l.agregar(f("2024-03-20"), 1, 10, 20.0, "C");
    const auto r = ac::ejecutar_anticipar_cliente(*l.contexto(f("2024-03-10")), DEF);
    const auto& e = r->eventos;
    ASSERT_EQ(e.filas(), 3u);
    EXPECT_EQ(e.fechas("fecha")[0], f("2024-03-01"));
    EXPECT_DOUBLE_EQ(e.reales("valor_evento")[0], 80.0);
    EXPECT_EQ(e.enteros("lineas_evento")[0], 5);
    EXPECT_EQ(e.textos("vendedor_contexto")[0], "A");  // A and B twice each: the smaller text
    EXPECT_FALSE(e.reales("valor_evento").valido(1));
    EXPECT_EQ(e.textos("vendedor_contexto")[1], "");
    EXPECT_EQ(e.fechas("fecha")[2], f("2024-03-08"));

    const auto& c = r->clientes;
    EXPECT_EQ(c.enteros("dias_compra_total")[0], 3);
    EXPECT_EQ(c.enteros("dias_desde_ultima_compra")[0], 2);
    // The client's seller comes from the latest event, 8 March, although A and B have more lines
    // than C.
    EXPECT_EQ(c.textos("vendedor_contexto")[0], "C");
    // Only positive event values make the usual value.
    EXPECT_EQ(c.enteros("eventos_valor_habitual")[0], 2);
    // Halfway between the two usable events, 80 and 20; the day without a value is skipped and
    // does not count as 0.
    EXPECT_DOUBLE_EQ(c.reales("valor_habitual_asociado")[0], 50.0);

    // Without a cut: the latest VENTA day (the AJUSTE day after it does not count).
    Lineas sin;
    sin.agregar(f("2024-03-08"), 1, 10, 20.0).agregar(f("2024-03-09"), 1, 10, 20.0, "C", 1.0, "AJUSTE");
    const auto r2 = ac::ejecutar_anticipar_cliente(*sin.contexto(), DEF);
    EXPECT_EQ(r2->fecha_corte, f("2024-03-08"));
    EXPECT_EQ(r2->clientes.enteros("dias_desde_ultima_compra")[0], 0);
}

// Events by client and product from lines out of order. Ids far apart (whose
// ranges do not fit one packed sort key) give the same events in the same
// order as small ids.
TEST(AnticiparCliente, EventosPorClaveOrdenadosConIdsPequenosYExtremos) {
    using core::plataforma::Columna;
    using core::plataforma::Tabla;
    // cliente and producto are positions in an id list, not ids, so the same lines can run with
    // small and with extreme ids.
    struct L {
        int cliente, producto;
        const char* dia;
        double monto;
        const char* vendedor;
    };
    const std::vector<L> lineas{{2, 1, "2024-03-02", 5, "B"},  {1, 2, "2024-03-01", 1, "A"},
                                {2, 1, "2024-03-01", 7, "C"},  {1, 1, "2024-03-03", 2, " A"},
                                {1, 2, "2024-03-01", 3, "B"},  {0, 1, "2024-03-04", 4, "D"},
                                {1, 1, "2024-03-03", 6, "A "}, {2, 1, "2024-03-02", 8, "B"}};
    const auto eventos = [&](const std::vector<std::int64_t>& ids) {
        std::vector<std::int64_t> cli, prod;
        std::vector<Fecha> dia;
        std::vector<double> monto;
        std::vector<std::string> vendedor;
        for (const auto& x : lineas) {
            cli.push_back(ids[static_cast<std::size_t>(x.cliente)]);
            prod.push_back(ids[static_cast<std::size_t>(x.producto)]);
            dia.push_back(f(x.dia));
            monto.push_back(x.monto);
            vendedor.emplace_back(x.vendedor);
        }
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(std::move(cli)));
        t.agregar_columna("producto_id_orbel", Columna(std::move(prod)));
        t.agregar_columna("fecha", Columna(std::move(dia)));
        t.agregar_columna("venta_neta", Columna(std::move(monto)));
        t.agregar_columna("vendedor", Columna(std::move(vendedor)));
        return ac::detalle::eventos_por(t, {"cliente_id_orbel", "producto_id_orbel"}, {{"venta_neta", "valor"}});
    };
    const std::vector<std::int64_t> pequenos{0, 1, 2};
    // The distance between the first and last id exceeds an int64, so a signed key built from id
    // minus smallest id would overflow. The list still rises, which is why both runs share one
    // expected order.
    const std::vector<std::int64_t> extremos{std::numeric_limits<std::int64_t>::min() + 3, 0,
                                             std::numeric_limits<std::int64_t>::max() - 5};
    const Tabla a = eventos(pequenos), b = eventos(extremos);
    // (client, product, day, value, lines, seller) in the expected order.
    struct E {
        int cliente, producto;
        const char* dia;
        double valor;
        std::int64_t lineas;
        const char* vendedor;
    };
    // The second row joins " A" and "A " under one trimmed seller, 2 + 6 = 8; the third is a tie
    // between A and B that goes to A, 1 + 3 = 4.
    const std::vector<E> esperado{{0, 1, "2024-03-04", 4, 1, "D"},
                                  {1, 1, "2024-03-03", 8, 2, "A"},
                                  {1, 2, "2024-03-01", 4, 2, "A"},
                                  {2, 1, "2024-03-01", 7, 1, "C"},
                                  {2, 1, "2024-03-02", 13, 2, "B"}};
    for (const auto* t : {&a, &b}) {
        const auto& ids = t == &a ? pequenos : extremos;
        ASSERT_EQ(t->filas(), esperado.size());
        for (std::size_t i = 0; i < esperado.size(); ++i) {
            SCOPED_TRACE(i);
            const E& e = esperado[i];
            EXPECT_EQ(t->enteros("cliente_id_orbel")[i], ids[static_cast<std::size_t>(e.cliente)]);
            EXPECT_EQ(t->enteros("producto_id_orbel")[i], ids[static_cast<std::size_t>(e.producto)]);
            EXPECT_EQ(t->fechas("fecha")[i], f(e.dia));
            EXPECT_DOUBLE_EQ(t->reales("valor")[i], e.valor);
            EXPECT_EQ(t->enteros("lineas_evento")[i], e.lineas);
            EXPECT_EQ(t->textos("vendedor_contexto")[i], e.vendedor);
        }
    }
}

TEST(AnticiparCliente, ErroresDeCorteYDeVentas) {
    Lineas ajustes;
    // With no cut given and no VENTA there is nothing to take the date from. The second case has a
    // sale, but after the cut, and ends in a different message.
    ajustes.agregar(f("2024-01-01"), 1, 1, 10.0, "V", 1.0, "AJUSTE");
    EXPECT_EQ(mensaje([&] { ac::ejecutar_anticipar_cliente(*ajustes.contexto(), DEF); }),
              "No existen movimientos VENTA para determinar fecha de corte.");
    Lineas ventas;
    ventas.agregar(f("2024-01-10"), 1, 1, 10.0);
    EXPECT_EQ(mensaje([&] { ac::ejecutar_anticipar_cliente(*ventas.contexto(f("2024-01-09")), DEF); }),
              "No existen movimientos VENTA para ANTICIPAR.");
    EXPECT_EQ(mensaje([] { ac::fecha_corte_desde_texto("31/12/2024"); }), "Fecha de corte inválida.");
    EXPECT_EQ(mensaje([] { ac::fecha_corte_desde_texto(""); }), "Fecha de corte inválida.");
    EXPECT_EQ(ac::fecha_corte_desde_texto("2024-12-31 18:30:00"), f("2024-12-31"));
}

// The diagnostic reads each client's events as one run in day order: events
// handed in another order (here reversed) give the same diagnostic.
TEST(AnticiparCliente, DiagnosticoDeEventosEnOtroOrden) {
    const Fecha corte = f("2024-06-30");
    Lineas l;
    l.dias(serie(corte, 3, 6, 10), 1, 1, 200.0);
    l.dias(serie(corte, 20, 6, 12), 2, 1, 300.0);
    const auto r = ac::ejecutar_anticipar_cliente(*l.contexto(corte), DEF);
    const auto& eventos = r->eventos;
    ASSERT_GT(eventos.filas(), 2u);
    std::vector<std::size_t> inverso(eventos.filas());
    // Row numbers from last to first, which breaks both the client order and the day order inside
    // each client.
    for (std::size_t i = 0; i < inverso.size(); ++i) inverso[i] = inverso.size() - 1 - i;
    const auto a = ac::construir_diagnostico_clientes(eventos, corte, DEF);
    const auto b = ac::construir_diagnostico_clientes(eventos.tomar(inverso), corte, DEF);
    ASSERT_EQ(a.filas(), 2u);
    ASSERT_EQ(b.filas(), a.filas());
    ASSERT_EQ(b.nombres(), a.nombres());
    for (std::size_t j = 0; j < a.columnas(); ++j)
        for (std::size_t i = 0; i < a.filas(); ++i)
            EXPECT_EQ(b.columna(j).valor(i), a.columna(j).valor(i)) << a.nombre(j) << " fila " << i;
    // Client 1 is still the first row, and its first purchase is 3 + 5 * 10 = 53 days before the
    // cut, although that event now arrives last.
    EXPECT_EQ(b.fechas("fecha_primera_compra_total")[0], corte - 53);
}

TEST(AnticiparCliente, DiagnosticoResumenYEstadisticas) {
    const Fecha corte = f("2024-06-30");
    Lineas l;
    l.dias(serie(corte, 3, 6, 10), 1, 1, 200.0);   // cycle 10, due in 7 days: main agenda
    l.dias(serie(corte, 20, 6, 10), 2, 1, 300.0);  // due 10 days ago: overdue
    l.dias(serie(corte, 0, 6, 10), 3, 1, 400.0);   // due in 10 days: extended agenda
    l.dias(serie(corte, 5, 4, 10), 4, 1, 50.0);    // four days: recent window, short history
    const auto r = ac::ejecutar_anticipar_cliente(*l.contexto(corte), DEF);
    const auto& c = r->clientes;
    ASSERT_EQ(c.columnas(), 26u);
    ASSERT_EQ(c.filas(), 4u);
    const auto agenda = c.textos("estado_agenda");
    EXPECT_EQ(agenda[0], "AGENDA PRINCIPAL");
    EXPECT_EQ(agenda[1], "VENCIDA / RECUPERAR");
    EXPECT_EQ(agenda[2], "AGENDA AMPLIADA");
    EXPECT_EQ(agenda[3], "SIN PREDICCION");
    EXPECT_EQ(c.fechas("fecha_esperada_compra")[0], corte + 7);
    EXPECT_EQ(c.enteros("dias_hasta_compra")[1], -10);
    EXPECT_DOUBLE_EQ(c.reales("factor_ciclo_actual")[0], 0.3);
    // This is the diagnostic's own confidence. The signal step rates again by other rules and
    // gives BAJA to the same pattern of six days and a cycle of 10.
    EXPECT_EQ(c.textos("confianza")[0], "ALTA");
    EXPECT_EQ(c.textos("confianza")[3], "NO ELEGIBLE");
    EXPECT_EQ(c.textos("tipo_regularidad")[0], "MUY REGULAR");

    const auto& e = r->estadisticas;
    EXPECT_EQ(e.clientes_total, 4);
    // Client 4 is the one left out, for its four days; the overdue client 2 is eligible, but its
    // 300 appears in neither agenda value.
    EXPECT_EQ(e.elegibles, 3);
    EXPECT_EQ(e.historial_insuficiente, 1);
    EXPECT_EQ(e.agenda_principal, 1);
    EXPECT_EQ(e.agenda_ampliada, 1);
    EXPECT_EQ(e.vencidas_recuperar, 1);
    EXPECT_EQ(e.ciclo_mediana, 10.0);
    EXPECT_DOUBLE_EQ(e.valor_agenda_principal, 200.0);
    EXPECT_DOUBLE_EQ(e.valor_agenda_ampliada, 400.0);

    const auto& v = r->ventanas;
    ASSERT_EQ(v.filas(), 1u);
    EXPECT_EQ(v.enteros("clientes")[0], 4);
    EXPECT_EQ(v.enteros("elegibles")[0], 3);
}

// ---- Signal ------------------------------------------------------------------------

acs::FilaSenalCliente fila(const char* ventana, std::int64_t historial, std::optional<double> ciclo) {
    acs::FilaSenalCliente r;
    r.tipo_ventana = ventana;
    r.dias_compra_ventana = historial;
    r.ciclo_dias = ciclo;
    return r;
}

TEST(AnticiparClienteSenal, ConfianzaEnSusLimites) {
    struct Caso {
        const char* ventana;
        std::int64_t historial;
        std::optional<double> ciclo;
        const char* clase;
    };
    // In the recent window, 20 days with a cycle of 14 give ALTA; one day fewer drops it to MEDIA,
    // and a cycle of 14.5 drops it to BAJA even with 25 days. At six days a cycle of 7 still gives
    // MEDIA but 7.5 does not. A missing cycle or another window gives BAJA here despite 30 or 40
    // days.
    for (const auto& c : std::vector<Caso>{{"RECIENTE", 20, 14.0, "ALTA"},
                                           {"RECIENTE", 19, 14.0, "MEDIA"},
                                           {"RECIENTE", 25, 14.5, "BAJA"},
                                           {"RECIENTE", 6, 7.0, "MEDIA"},
                                           {"RECIENTE", 6, 7.5, "BAJA"},
                                           {"RECIENTE", 30, std::nullopt, "BAJA"},
                                           {"AMPLIADA", 40, 3.0, "BAJA"},
                                           {"HISTORIAL COMPLETO", 40, 3.0, "BAJA"}})
        EXPECT_EQ(acs::calcular_confianza(fila(c.ventana, c.historial, c.ciclo), DEF), c.clase)
            << c.ventana << " " << c.historial;
}

TEST(AnticiparClienteSenal, UrgenciaAccionYExplicacion) {
    // 3 and 7 are the last days of their labels; 8 already belongs to PREPARAR.
    for (const auto& [d, u] : std::vector<std::pair<std::int64_t, const char*>>{
             {0, "HOY"}, {3, "MUY PROXIMA"}, {4, "PROXIMA"}, {7, "PROXIMA"}, {8, "PREPARAR"}})
        EXPECT_EQ(acs::detalle::urgencia_de(d), u) << d;

    acs::FilaSenalCliente f5;
    f5.dias_hasta_compra = 5;
    f5.confianza = "MEDIA";
    EXPECT_EQ(acs::construir_accion(f5),
              "Dar seguimiento dentro de los próximos 5 días y confirmar intención de compra.");
    f5.dias_hasta_compra = 0;
    f5.confianza = "BAJA";
    // Due on the cut's day: said in the data's words, never "hoy".
    EXPECT_EQ(acs::construir_accion(f5),
              "Revisar al cliente como oportunidad potencial (su recompra se estimó para el día del corte), pero "
              "validar comercialmente antes de asumir que realizará una compra.");
    f5.dias_hasta_compra = 20;  // beyond 14 days still the last row
    f5.confianza = "ALTA";
    EXPECT_EQ(acs::construir_accion(f5),
              "Preparar el contacto comercial para la próxima semana; el patrón histórico tiene evidencia alta.");

    // The percentage and the amount are rounded for reading: 0.1538 becomes 15.4% and 1234.5
    // becomes $1,234.50. The expected text must match to the letter, accents and decimal point
    // included.
    acs::FilaSenalCliente e;
    e.dias_compra_ventana = 12;
    e.ciclo_dias = 6.5;
    e.regularidad = 0.1538;
    e.fecha_esperada_compra = f("2024-03-18");
    e.dias_hasta_compra = 3;
    e.valor_habitual_asociado = 1234.5;
    const std::string base =
        "Con base en 12 días históricos de compra, el cliente presenta un ciclo mediano de 6.5 días y regularidad "
        "MAD/ciclo de 15.4%. La siguiente compra se estima alrededor del 2024-03-18, dentro de 3 días.";
    EXPECT_EQ(acs::construir_explicacion(e), base + " Su valor habitual asociado es $1,234.50.");
    // Without a usual value the last sentence is left out whole rather than showing a zero or a
    // gap.
    e.valor_habitual_asociado.reset();
    EXPECT_EQ(acs::construir_explicacion(e), base);
}

TEST(AnticiparClienteSenal, SoloAgendaOrdenadaYResumida) {
    const Fecha corte = f("2024-06-30");
    Lineas l;
    l.dias(serie(corte, 0, 6, 10), 1, 1, 400.0);   // extended agenda (10 days), short history: BAJA
    l.dias(serie(corte, 3, 6, 10), 2, 1, 100.0);   // main agenda, 7 days
    l.dias(serie(corte, 3, 6, 10), 3, 1, 900.0);   // main agenda, 7 days, larger value
    l.dias(serie(corte, 20, 6, 10), 4, 1, 300.0);  // overdue: never a signal
    l.dias(serie(corte, 1, 25, 5), 5, 1, 50.0);    // cycle 5, 25 days: ALTA, due in 4 days
    const auto r = acs::ejecutar_anticipar_cliente_senal(*l.contexto(corte), DEF);
    const auto& s = r->senales;
    ASSERT_EQ(s.columnas(), 35u);
    ASSERT_EQ(s.filas(), 4u);
    const auto id = s.enteros("cliente_id_orbel");
    // Main agenda first; ALTA before BAJA; equal days: larger value first.
    EXPECT_EQ(id[0], 5);
    // Clients 3 and 2 tie on agenda, confidence and 7 days left, so 900 goes before 100. Client 1
    // is last in spite of its 400, since it is in the extended agenda.
    EXPECT_EQ(id[1], 3);
    EXPECT_EQ(id[2], 2);
    EXPECT_EQ(id[3], 1);
    EXPECT_EQ(s.textos("confianza")[0], "ALTA");
    EXPECT_EQ(s.textos("confianza")[1], "BAJA");
    EXPECT_EQ(s.textos("subtipo")[3], "DIAS 8-14");
    EXPECT_EQ(s.textos("urgencia")[0], "PROXIMA");
    // The diagnostic already has a confianza column; the signal's rating replaces it there, so the
    // position of the columns after it does not move.
    EXPECT_EQ(s.nombre(19), "confianza");  // overwritten in place
    EXPECT_EQ(r->fecha_corte, corte);
    EXPECT_EQ(r->diagnostico->clientes.filas(), 5u);

    const auto& rc = r->resumen_confianza;
    ASSERT_EQ(rc.filas(), 2u);  // no MEDIA row
    EXPECT_EQ(rc.textos("confianza")[0], "ALTA");
    EXPECT_EQ(rc.textos("confianza")[1], "BAJA");
    EXPECT_EQ(rc.enteros("agenda_7")[1], 2);
    EXPECT_DOUBLE_EQ(rc.reales("valor_habitual_asociado")[1], 1400.0);
    const auto& rh = r->resumen_horizonte;
    // One row per pair of subtipo and confianza present: client 1 alone, client 5 alone, and
    // clients 2 and 3 together.
    ASSERT_EQ(rh.filas(), 3u);
    EXPECT_EQ(rh.textos("subtipo")[0], "DIAS 8-14");
    EXPECT_EQ(rh.textos("confianza")[1], "ALTA");
    EXPECT_EQ(rh.textos("confianza")[2], "BAJA");
    ASSERT_TRUE(r->estadisticas.has_value());
    // Clients 5, 3 and 2 are due within 7 days; clients 3, 2 and 1 are BAJA.
    EXPECT_EQ(r->estadisticas->agenda_7, 3);
    EXPECT_EQ(r->estadisticas->baja, 3);

    // Nobody in the agenda: empty tables without columns, no statistics, the diagnostic kept.
    Lineas lejos;
    lejos.dias(serie(corte, 40, 6, 10), 1, 1);
    const auto vacio = acs::ejecutar_anticipar_cliente_senal(*lejos.contexto(corte), DEF);
    // The tables have no columns at all, not typed columns with zero rows, so check for that
    // before reading one by name.
    EXPECT_EQ(vacio->senales.columnas(), 0u);
    EXPECT_EQ(vacio->resumen_confianza.columnas(), 0u);
    EXPECT_EQ(vacio->resumen_horizonte.columnas(), 0u);
    EXPECT_FALSE(vacio->estadisticas.has_value());
    EXPECT_EQ(vacio->diagnostico->clientes.filas(), 1u);
}

}  // namespace
