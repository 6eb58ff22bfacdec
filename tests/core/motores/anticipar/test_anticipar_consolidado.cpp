/*
 * Tests the merge of client purchase signals and client-product repurchase signals into one row
 * per client. The first three tests build both signal tables by hand, pass them to
 * construir_consolidado and hand the merged table on to the statistics, the coverage summary or
 * the prioritisation base. The last two run the engine end to end, once on purchase lines held in
 * a context and once through the overload that reads the history, and check that work is not
 * repeated. In these cases a BAJA signal supplies no published date, yet it still counts for
 * coverage and can still supply a value, a seller or an action.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/motores/anticipar/anticipar_consolidado.hpp"
#include "core/motores/anticipar/anticipar_prueba.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/priorizar/priorizar_urgencia.hpp"

namespace acn = core::motores::anticipar_consolidado;
using anticipar_prueba::f;
using anticipar_prueba::Lineas;
using anticipar_prueba::serie;
using core::config_anticipar::ConfigAnticipar;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

namespace {

// Both table builders add a signal's dias to this one day, so the date and day-count columns of a
// row agree and the tests can write an expected date as CORTE + n.
const Fecha CORTE = f("2024-06-30");

// Holds just the fields the tests vary for a client signal; senales_cliente fills the other
// columns with constants. An empty valor stands for a signal without a usual value.
struct SenalCliente {
    std::int64_t cliente;
    std::int64_t dias;
    std::string confianza;
    std::optional<double> valor;
    // The default differs from the "Eva" of SenalSku, so the seller in a merged row shows which of
    // the two sources it was taken from.
    std::optional<std::string> vendedor = "Ana";
};

// The pair counterpart of SenalCliente: one client may own several of these, one for each product,
// and the merge has to reduce them to a single row.
struct SenalSku {
    std::int64_t cliente;
    std::int64_t producto;
    std::int64_t dias;
    std::string confianza;
    std::optional<double> valor;
    std::optional<std::string> vendedor = "Eva";
};

// Turns the signals into a table in the order given. Each pass of the loop pushes one value to
// every vector, which keeps the columns the same length; a new column needs its push in the loop
// as well as its agregar_columna.
Tabla senales_cliente(const std::vector<SenalCliente>& filas) {
    std::vector<std::int64_t> id, dias, historial;
    std::vector<std::string> conf, urgencia, ventana, accion;
    std::vector<std::optional<std::string>> vendedor;
    std::vector<Fecha> ultima, esperada;
    std::vector<double> ciclo, regularidad;
    std::vector<std::optional<double>> valor;
    for (const auto& s : filas) {
        id.push_back(s.cliente);
        vendedor.push_back(s.vendedor);
        ultima.push_back(CORTE - 2);
        esperada.push_back(CORTE + static_cast<std::int32_t>(s.dias));
        dias.push_back(s.dias);
        conf.push_back(s.confianza);
        // The label is the same whatever dias says, so the "MUY PROXIMA" and "PREPARAR" expected
        // after normalizar_anticipar cannot be copies of this column; they have to follow from the
        // published days.
        urgencia.push_back("PROXIMA");
        ciclo.push_back(10.0);
        regularidad.push_back(0.1);
        historial.push_back(12);
        ventana.push_back("RECIENTE");
        valor.push_back(s.valor);
        // The id inside the text lets a test tell whose action survived the merge; the pair table
        // puts the product id there for the same reason.
        accion.push_back("acción cliente " + std::to_string(s.cliente));
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("vendedor_contexto", Columna(vendedor));
    t.agregar_columna("ultima_fecha_compra", Columna(ultima));
    t.agregar_columna("fecha_esperada_compra", Columna(esperada));
    t.agregar_columna("dias_hasta_compra", Columna(dias));
    t.agregar_columna("confianza", Columna(conf));
    t.agregar_columna("urgencia", Columna(urgencia));
    t.agregar_columna("ciclo_dias", Columna(ciclo));
    t.agregar_columna("regularidad", Columna(regularidad));
    t.agregar_columna("dias_compra_ventana", Columna(historial));
    t.agregar_columna("tipo_ventana", Columna(ventana));
    t.agregar_columna("valor_habitual_asociado", Columna(valor));
    t.agregar_columna("accion_recomendada", Columna(accion));
    return t;
}

Tabla senales_sku(const std::vector<SenalSku>& filas) {
    std::vector<std::int64_t> id, producto, dias, historial;
    std::vector<std::string> conf, urgencia, agenda, ventana, accion;
    std::vector<std::optional<std::string>> vendedor;
    std::vector<Fecha> esperada;
    std::vector<double> ciclo, regularidad, cantidad;
    std::vector<std::optional<double>> valor;
    for (const auto& s : filas) {
        id.push_back(s.cliente);
        producto.push_back(s.producto);
        conf.push_back(s.confianza);
        urgencia.push_back("PROXIMA");
        // Day 7 still belongs to the main agenda: dias 7 gives "AGENDA PRINCIPAL" and dias 12
        // gives "AGENDA AMPLIADA", so the label agrees with the day count of the same row.
        agenda.push_back(s.dias <= 7 ? "AGENDA PRINCIPAL" : "AGENDA AMPLIADA");
        esperada.push_back(CORTE + static_cast<std::int32_t>(s.dias));
        dias.push_back(s.dias);
        ciclo.push_back(7.0);
        regularidad.push_back(0.2);
        historial.push_back(8);
        ventana.push_back("RECIENTE");
        cantidad.push_back(2.0);
        valor.push_back(s.valor);
        vendedor.push_back(s.vendedor);
        accion.push_back("acción producto " + std::to_string(s.producto));
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("producto_id_orbel", Columna(producto));
    t.agregar_columna("confianza", Columna(conf));
    t.agregar_columna("urgencia", Columna(urgencia));
    t.agregar_columna("estado_agenda", Columna(agenda));
    t.agregar_columna("fecha_esperada_recompra", Columna(esperada));
    t.agregar_columna("dias_hasta_recompra", Columna(dias));
    t.agregar_columna("ciclo_dias", Columna(ciclo));
    t.agregar_columna("regularidad", Columna(regularidad));
    t.agregar_columna("dias_compra_ventana", Columna(historial));
    t.agregar_columna("tipo_ventana", Columna(ventana));
    t.agregar_columna("cantidad_habitual_asociada", Columna(cantidad));
    t.agregar_columna("valor_habitual_asociado_sku", Columna(valor));
    t.agregar_columna("vendedor_contexto", Columna(vendedor));
    t.agregar_columna("accion_recomendada", Columna(accion));
    return t;
}

// Finds a row by client because the merged table is sorted by its own rules, not by id. A missing
// client records a failure without ending the test, and 0 comes back, so later messages about that
// client then describe the first row.
std::size_t fila_de(const Tabla& t, std::int64_t cliente) {
    const auto ids = t.enteros("cliente_id_orbel");
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (ids[i] == cliente) return i;
    ADD_FAILURE() << "sin cliente " << cliente;
    return 0;
}

TEST(AnticiparConsolidado, FechaPublicableCoberturaYReferencia) {
    // Clients 1, 2, 3 and 6 also have pairs below, client 7 has none. Client 6 has neither a value
    // nor a usable seller, as its two spaces must count as blank.
    const Tabla sc = senales_cliente({
        {1, 10, "ALTA", 300.0},
        {2, 12, "BAJA", 900.0},
        {3, 5, "MEDIA", 200.0},
        {6, 8, "ALTA", std::nullopt, "  "},
        {7, 7, "ALTA", 50.0},
    });
    // Client 4 lists its MEDIA pair, with the higher value, before its ALTA pair at the same 3
    // days, so choosing by input order or by value would give product 41 instead of 40.
    const Tabla ss = senales_sku({
        {1, 10, 3, "BAJA", 40.0},
        {2, 20, 12, "BAJA", 70.0},
        {3, 30, 5, " media ", 60.0},
        {4, 41, 3, "MEDIA", 500.0},
        {4, 40, 3, "ALTA", 100.0},
        {5, 50, 7, "ALTA", 10.0},
        {6, 60, 2, "BAJA", 80.0},
    });
    const Tabla c = acn::construir_consolidado(sc, ss);
    ASSERT_EQ(c.columnas(), 46u);
    // Seven distinct ids occur across the two inputs. The check is fatal because the loop below
    // indexes seven rows.
    ASSERT_EQ(c.filas(), 7u);

    // Order: publishable days, then coverage (equal 7 days: SOLO CLIENTE before SOLO SKU); no date last.
    const std::vector<std::int64_t> orden{4, 3, 7, 5, 6, 1, 2};
    for (std::size_t i = 0; i < orden.size(); ++i) EXPECT_EQ(c.enteros("cliente_id_orbel")[i], orden[i]) << i;

    // Client ALTA in 10 days beats a BAJA pair in 3: the pair's date stays as context.
    std::size_t i = fila_de(c, 1);
    EXPECT_EQ(c.fechas("fecha_mas_proxima").opcional(i), CORTE + 10);
    EXPECT_EQ(c.reales("dias_mas_proximo").opcional(i), 10.0);
    EXPECT_EQ(c.textos("origen_fecha_mas_proxima")[i], "CLIENTE");
    EXPECT_EQ(c.fechas("fecha_sku_mas_proxima").opcional(i), CORTE + 3);
    EXPECT_EQ(c.textos("tipo_cobertura")[i], "CLIENTE + SKU");
    EXPECT_DOUBLE_EQ(c.reales("valor_referencia_principal")[i], 300.0);
    EXPECT_EQ(c.textos("observacion")[i],
              "El cliente tiene señal de próxima compra y 1 SKU(s) con recompra estimada. No sumar las referencias "
              "económicas de ambas fuentes.");

    // Both BAJA: no publishable date, an empty origin.
    i = fila_de(c, 2);
    // Both sources expect day 12, but with no confidence above BAJA the date stays missing instead
    // of falling back to that shared day. This is also why client 2 sorts last.
    EXPECT_FALSE(c.fechas("fecha_mas_proxima").valido(i));
    EXPECT_FALSE(c.reales("dias_mas_proximo").valido(i));
    EXPECT_EQ(c.textos("origen_fecha_mas_proxima")[i], "");

    // The same day from both; a lower-case confidence publishes but counts in no class.
    i = fila_de(c, 3);
    // The pair's confidence is " media ", with spaces and in lower case. It has to be recognised
    // when the origin is decided, while the three class counters match the exact text and stay at
    // 0.
    EXPECT_EQ(c.textos("origen_fecha_mas_proxima")[i], "CLIENTE + SKU");
    EXPECT_EQ(c.enteros("skus_media")[i] + c.enteros("skus_alta")[i] + c.enteros("skus_baja")[i], 0);

    // Only pairs: the ALTA pair is the principal one at equal days, whatever the values.
    i = fila_de(c, 4);
    EXPECT_EQ(c.textos("tipo_cobertura")[i], "SOLO SKU");
    EXPECT_FALSE(c.booleanos("tiene_senal_cliente")[i]);
    EXPECT_FALSE(c.textos("confianza_cliente").valido(i));
    EXPECT_EQ(c.enteros("producto_sku_principal")[i], 40);
    EXPECT_EQ(c.enteros("skus_agenda")[i], 2);
    EXPECT_EQ(c.enteros("skus_alta")[i], 1);
    EXPECT_EQ(c.enteros("skus_media")[i], 1);
    // The reference value follows the principal pair, 100, and is not the larger 500. The context
    // total next to it adds both pairs, 100 + 500 = 600.
    EXPECT_DOUBLE_EQ(c.reales("valor_referencia_principal")[i], 100.0);
    EXPECT_DOUBLE_EQ(c.reales("valor_skus_contexto_total")[i], 600.0);
    EXPECT_EQ(c.textos("tipo_valor_principal")[i], "VALOR HABITUAL ASOCIADO SKU PRINCIPAL");
    EXPECT_EQ(c.textos("observacion")[i],
              "No existe señal general de próxima compra, pero 2 SKU(s) muestran un patrón específico de recompra.");

    // A client signal without value nor seller falls back to the principal pair.
    i = fila_de(c, 6);
    // The pair is BAJA, which keeps its date from being published but not its value of 80 or its
    // seller from being used. The value type names the pair as the source.
    EXPECT_DOUBLE_EQ(c.reales("valor_referencia_principal")[i], 80.0);
    EXPECT_EQ(c.textos("tipo_valor_principal")[i], "VALOR HABITUAL ASOCIADO SKU PRINCIPAL");
    EXPECT_EQ(c.textos("vendedor_contexto")[i], "Eva");

    // Only a client signal.
    i = fila_de(c, 7);
    EXPECT_EQ(c.textos("tipo_cobertura")[i], "SOLO CLIENTE");
    EXPECT_FALSE(c.booleanos("tiene_senal_sku")[i]);
    // Without pairs the counters are 0 rather than missing, so they can be added up without a
    // validity check.
    EXPECT_EQ(c.enteros("skus_agenda")[i] + c.enteros("skus_0_7")[i] + c.enteros("skus_8_14")[i], 0);
    EXPECT_EQ(c.textos("tipo_valor_principal")[i], "VALOR HABITUAL ASOCIADO CLIENTE");
    EXPECT_EQ(c.textos("vendedor_contexto")[i], "Ana");

    const auto e = acn::calcular_estadisticas(c, sc, ss);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->clientes_consolidados, 7);
    EXPECT_EQ(e->clientes_senal_cliente, 5);
    EXPECT_EQ(e->clientes_senal_sku, 6);
    EXPECT_EQ(e->ambos, 4);
    EXPECT_EQ(e->solo_cliente, 1);
    EXPECT_EQ(e->solo_sku, 2);
    EXPECT_EQ(e->ambos_fecha_igual, 2);  // client 2 counts too: equal dates whatever the confidences
    // Counted on published days: clients 4, 3, 7 and 5 have 3, 5, 7 and 7. Clients 6 and 1, with 8
    // and 10, fall in the next band, and client 2 is in neither, so the two bands add up to 6 of
    // the 7 clients.
    EXPECT_EQ(e->clientes_0_7, 4);
    EXPECT_EQ(e->clientes_8_14, 2);
    // Sums the whole client table, 300 + 900 + 200 + 50, with the missing value of client 6 left
    // out and the BAJA 900 included. The pair total is kept apart because the two figures must not
    // be added together.
    EXPECT_DOUBLE_EQ(e->valor_cliente_contexto, 1450.0);
    EXPECT_DOUBLE_EQ(e->valor_sku_contexto, 860.0);

    const Tabla rc = acn::construir_resumen_cobertura(c);
    ASSERT_EQ(rc.filas(), 3u);
    EXPECT_EQ(rc.textos("tipo_cobertura")[0], "CLIENTE + SKU");
    EXPECT_EQ(rc.enteros("clientes")[0], 4);
    EXPECT_EQ(rc.enteros("clientes")[2], 2);
}

TEST(AnticiparConsolidado, LaPriorizacionLeeLaUrgenciaDeLaFechaPublicable) {
    // The consolidated table goes as it is into the prioritisation base: its
    // publishable days give the urgency label; a BAJA-only client has none.
    const Tabla sc = senales_cliente({{1, 2, "ALTA", 300.0}, {2, 0, "BAJA", 900.0}, {3, 1, "BAJA", 100.0}});
    // Client 3 has a BAJA client signal at day 1 and a MEDIA pair at day 9, so the published 9
    // must win over the nearer day. Client 2 is BAJA on both sides at day 0, which would look most
    // urgent if it leaked through.
    const Tabla ss = senales_sku({{2, 20, 0, "BAJA", 70.0}, {3, 30, 9, "MEDIA", 60.0}});
    const Tabla base = core::motores::priorizar_base::normalizar_anticipar(acn::construir_consolidado(sc, ss));
    const core::config_priorizar::ConfigPriorizar config;
    // The expected factor is read from the configuration instead of being written as a number, so
    // retuning a factor does not break the test; moving the day limits of the labels can.
    struct Caso {
        std::int64_t cliente;
        std::optional<double> dias;
        std::string urgencia;
        double factor;
        std::string accion;
    };
    const std::vector<Caso> casos{
        {1, 2.0, "MUY PROXIMA", config.urgencia_muy_proxima, "acción cliente 1"},
        {3, 9.0, "PREPARAR", config.urgencia_preparar, "acción producto 30"},
        {2, std::nullopt, "", config.urgencia_sin_clasificar, "acción cliente 2"},
    };
    for (const auto& c : casos) {
        const std::size_t i = fila_de(base, c.cliente);
        EXPECT_EQ(base.reales("dias_objetivo").opcional(i), c.dias) << c.cliente;
        EXPECT_EQ(base.textos("urgencia_fuente")[i], c.urgencia) << c.cliente;
        EXPECT_DOUBLE_EQ(core::motores::priorizar_urgencia::obtener_factor_urgencia(
                             core::plataforma::Valor{base.textos("urgencia_fuente")[i]}, config),
                         c.factor)
            << c.cliente;
        EXPECT_EQ(base.textos("accion_recomendada")[i], c.accion) << c.cliente;
    }
}

TEST(AnticiparConsolidado, SinSenalesYSoloPares) {
    // A table without columns stands for a source that found nothing; the merge has to accept it
    // on either side without looking up a column.
    const Tabla vacia;
    const Tabla c = acn::construir_consolidado(vacia, vacia);
    EXPECT_EQ(c.filas(), 0u);
    // With no signals at all the result has no rows but still carries this short list of names, in
    // this order. The summary then has no columns and the statistics are absent rather than zero.
    EXPECT_EQ(c.nombres(), (std::vector<std::string>{"cliente_id_orbel", "motor", "tipo_cobertura", "fecha_mas_proxima",
                                                     "dias_mas_proximo", "valor_referencia_principal",
                                                     "vendedor_contexto", "observacion"}));
    EXPECT_EQ(acn::construir_resumen_cobertura(c).columnas(), 0u);
    EXPECT_FALSE(acn::calcular_estadisticas(c, vacia, vacia).has_value());

    const Tabla solo = acn::construir_consolidado(vacia, senales_sku({{9, 1, 4, "MEDIA", 10.0}}));
    ASSERT_EQ(solo.filas(), 1u);
    // One signal is enough to switch to the full layout: position 1 holds "motor" in the empty
    // table and "tiene_senal_cliente" here, so callers should find columns by name.
    EXPECT_EQ(solo.nombre(1), "tiene_senal_cliente");
    EXPECT_EQ(solo.textos("tipo_cobertura")[0], "SOLO SKU");
    EXPECT_EQ(solo.textos("origen_fecha_mas_proxima")[0], "SKU");
}

TEST(AnticiparConsolidado, CadaPasoUnaVezPorContexto) {
    // Client 1 buys on six days, 10 apart, and client 2 on 25 days, 5 apart. Both are due soon
    // after the cutoff, in 7 and 4 days, so each gives one client signal and one pair signal.
    Lineas l;
    l.dias(serie(CORTE, 3, 6, 10), 1, 10, 100.0);
    l.dias(serie(CORTE, 1, 25, 5), 2, 11, 40.0);
    const auto ctx = l.contexto(CORTE);
    const ConfigAnticipar config;
    const auto r = acn::ejecutar_anticipar_consolidado(*ctx, config);
    EXPECT_EQ(ctx->pasos_memorizados(), 5u);  // consolidation, two signals, two diagnostics
    // Comparing addresses, not contents, proves that the second run returned the stored result.
    // The client signal asked for on its own must likewise be the very object the merged result
    // holds.
    EXPECT_EQ(acn::ejecutar_anticipar_consolidado(*ctx, config).get(), r.get());
    EXPECT_EQ(core::motores::anticipar_cliente_senal::ejecutar_anticipar_cliente_senal(*ctx, config).get(),
              r->cliente.get());
    EXPECT_EQ(r->fecha_corte, CORTE);
    EXPECT_EQ(r->consolidado.filas(), 2u);
    EXPECT_EQ(r->senales_cliente().filas(), 2u);
    EXPECT_EQ(r->senales_sku().filas(), 2u);
}

TEST(AnticiparConsolidado, DesdeLaEmpresaConUnaLectura) {
    historial_prueba::Historial h;
    h.cliente(1, "Uno");
    h.producto(10, "P10");
    for (const Fecha d : serie(CORTE, 0, 6, 10)) h.linea(d, 1, 10, 120.0);
    // Dated after the last sale on purpose: if an AJUSTE counted, the cutoff would move to CORTE +
    // 5 and the expected dates would shift with it.
    h.linea(CORTE + 5, 1, 10, 10.0, 1, "AJUSTE");
    // The counter is shared by the whole process and other tests may already have raised it, so
    // only the difference around the call means anything.
    const auto antes = core::motores::ContextoAnalisis::lecturas_historial();
    const auto r = acn::ejecutar_anticipar_consolidado(1);
    EXPECT_EQ(core::motores::ContextoAnalisis::lecturas_historial(), antes + 1);
    EXPECT_EQ(r->fecha_corte, CORTE);  // the latest VENTA day
    ASSERT_EQ(r->consolidado.filas(), 1u);
    EXPECT_EQ(r->consolidado.textos("tipo_cobertura")[0], "CLIENTE + SKU");
    EXPECT_EQ(r->consolidado.textos("origen_fecha_mas_proxima")[0], "");  // both BAJA with 6 days and cycle 10
    EXPECT_DOUBLE_EQ(r->consolidado.reales("valor_referencia_principal")[0], 120.0);
}

}  // namespace
