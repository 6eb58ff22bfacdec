/*
 * Tests the client-product repurchase engine and the signal step built on it. Purchase lines go
 * into a Lineas object, whose contexto fixes the cutoff, and the engine groups them into
 * purchase-day events, pairs, an agenda per client and statistics. The signal step keeps the pairs
 * that are due, grades their confidence, words an action and an explanation, and sums them up per
 * client. Most due dates can be checked by hand: last purchase day plus the usual gap between
 * purchases, so six days 10 apart ending 3 days before the cutoff fall due in 7.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/motores/anticipar/anticipar_prueba.hpp"
#include "core/motores/anticipar/anticipar_sku.hpp"
#include "core/motores/anticipar/anticipar_sku_senal.hpp"
#include "core/plataforma/errores.hpp"

namespace as = core::motores::anticipar_sku;
namespace ass = core::motores::anticipar_sku_senal;
using anticipar_prueba::f;
using anticipar_prueba::Lineas;
using anticipar_prueba::serie;
using core::config_anticipar::ConfigAnticipar;
using core::plataforma::Fecha;

namespace {

// Default settings throughout, so the expected classes, windows and agenda labels depend on those
// defaults and have to be revisited when one changes.
const ConfigAnticipar DEF{};

TEST(AnticiparSku, ParesEventosVendedorYActividad) {
    const Fecha corte = f("2024-06-30");
    Lineas l;
    // Client 1, product 10: six days 10 apart, due in 7 days; two lines on one day.
    l.dias(serie(corte, 3, 6, 10), 1, 10, 100.0, "Ana");
    // These two lines share the day of the last purchase above, which names Ana, and the second
    // has neither value nor quantity. The day must still add up to 100 + 50 and the pair must
    // report Luis.
    l.agregar(corte - 3, 1, 10, 50.0, "Luis", 2.0);
    l.agregar(corte - 3, 1, 10, std::nullopt, "Luis", std::nullopt);
    // Client 1, product 11: the latest day names no seller; earlier days did.
    l.dias(serie(corte, 700, 3, 30), 1, 11, 0.0, "Ana");
    // Three older days at 0.0 and this one at -5.0 leave the pair with four events but nothing
    // positive to take a usual value from. The value is therefore missing, with 0 events behind
    // it, instead of being zero or negative.
    l.agregar(corte - 640, 1, 11, -5.0, std::nullopt);
    // Client 2 bought product 11 last week; an AJUSTE never makes an event.
    l.agregar(corte - 6, 2, 11, 80.0, "Eva", 3.0);
    // This is later than the sale on corte - 6, so it would show up as the product's latest date
    // if adjustments were counted.
    l.agregar(corte - 1, 2, 11, 80.0, "Eva", 3.0, "AJUSTE");
    const auto r = as::ejecutar_anticipar_sku(*l.contexto(corte), DEF);

    const auto& e = r->eventos;
    ASSERT_EQ(e.columnas(), 7u);
    EXPECT_EQ(e.filas(), 6u + 4u + 1u);
    const auto& p = r->pares;
    ASSERT_EQ(p.columnas(), 30u);
    ASSERT_EQ(p.filas(), 3u);
    // Pair (1, 10): the day with three lines is one event with summed value and quantity.
    EXPECT_EQ(p.enteros("dias_compra_total")[0], 6);
    EXPECT_EQ(p.textos("vendedor_contexto")[0], "Luis");
    EXPECT_EQ(p.textos("estado_agenda")[0], "AGENDA PRINCIPAL");
    EXPECT_EQ(p.fechas("fecha_esperada_recompra")[0], corte + 7);
    EXPECT_DOUBLE_EQ(p.reales("valor_habitual_asociado_sku")[0], 100.0);  // 100 x5 and 150
    EXPECT_DOUBLE_EQ(p.reales("cantidad_habitual_asociada")[0], 1.0);
    // Pair (1, 11): no positive value, empty seller on its latest day, old but the client is active.
    EXPECT_FALSE(p.reales("valor_habitual_asociado_sku").valido(1));
    EXPECT_EQ(p.enteros("eventos_valor_habitual")[1], 0);
    EXPECT_EQ(p.textos("vendedor_contexto")[1], "");
    EXPECT_EQ(p.textos("tipo_ventana")[1], "HISTORIAL COMPLETO");
    EXPECT_EQ(p.textos("motivo_no_elegible")[1], "HISTORIAL INSUFICIENTE");
    // Both activity dates look beyond the pair itself: the client's comes from product 10, and the
    // product's from client 2. That is how a pair last bought 640 days ago can still have an
    // active client and an active product.
    EXPECT_EQ(p.fechas("ultima_fecha_cliente_empresa")[1], corte - 3);
    EXPECT_EQ(p.fechas("ultima_fecha_producto_empresa")[1], corte - 6);
    EXPECT_TRUE(p.booleanos("cliente_activo_reciente")[1]);
    EXPECT_TRUE(p.booleanos("producto_activo_reciente")[1]);
    EXPECT_EQ(p.textos("estado_agenda")[1], "SIN PREDICCION");

    const auto& s = r->estadisticas;
    EXPECT_EQ(s.pares_total, 3);
    EXPECT_EQ(s.clientes_total, 2);
    EXPECT_EQ(s.productos_total, 2);
    // Only pair (1, 10) has a prediction in range; the other two have too little history, so they
    // count in the totals but not in the agenda.
    EXPECT_EQ(s.agenda_pares, 1);
    EXPECT_EQ(s.skus_por_cliente_max, 1);
    EXPECT_EQ(s.dias_actividad_contexto, 365);

    Lineas vacio;
    // The only sale is nine days after the cutoff used below. Lines beyond the cutoff must not
    // count, which leaves nothing to work on and has to end in ErrorValor with this exact text,
    // not in an empty result.
    vacio.agregar(f("2024-01-10"), 1, 1, 10.0);
    try {
        as::ejecutar_anticipar_sku(*vacio.contexto(f("2024-01-01")), DEF);
        FAIL();
    } catch (const core::plataforma::ErrorValor& err) {
        EXPECT_STREQ(err.what(), "No existen movimientos VENTA para ANTICIPAR Cliente+SKU.");
    }
}

TEST(AnticiparSku, AgendaPorClienteYSinAgenda) {
    const Fecha corte = f("2024-06-30");
    Lineas l;
    l.dias(serie(corte, 3, 6, 10), 1, 10, 100.0);  // 7 days
    l.dias(serie(corte, 5, 6, 10), 1, 11, 200.0);  // 5 days
    // No value is passed here, so the helper's default applies; the client total of 400 expected
    // below is 100 + 200 plus 100 for this product.
    l.dias(serie(corte, 0, 6, 10), 1, 12);         // 10 days
    l.dias(serie(corte, 2, 6, 10), 2, 10, 900.0);  // 8 days
    const auto r = as::ejecutar_anticipar_sku(*l.contexto(corte), DEF);
    const auto& ca = r->clientes_agenda;
    ASSERT_EQ(ca.filas(), 2u);
    EXPECT_EQ(ca.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(ca.enteros("skus_agenda")[0], 3);
    EXPECT_EQ(ca.enteros("skus_0_7")[0], 2);
    EXPECT_EQ(ca.enteros("skus_8_14")[0], 1);
    EXPECT_EQ(ca.fechas("proxima_fecha")[0], corte + 5);
    EXPECT_DOUBLE_EQ(ca.reales("valor_habitual_skus")[0], 400.0);
    EXPECT_EQ(r->estadisticas.skus_por_cliente_max, 3);
    EXPECT_EQ(r->estadisticas.skus_por_cliente_mediana, 2.0);
    // The two clients have 3 and 1 products on the agenda. The percentile interpolates between
    // them, 1 + 0.75 * (3 - 1) = 2.5, and the median is halfway at 2.
    EXPECT_EQ(r->estadisticas.skus_por_cliente_p75, 2.5);

    Lineas lejos;
    // The last purchase is 50 days back with a gap of 10, so the pair was due 40 days before the
    // cutoff. It counts as overdue and leaves the agenda empty.
    lejos.dias(serie(corte, 50, 6, 10), 1, 10);
    const auto v = as::ejecutar_anticipar_sku(*lejos.contexto(corte), DEF);
    EXPECT_EQ(v->clientes_agenda.columnas(), 0u);
    // Medians of an empty agenda have no value and stay absent, while the maximum and the amount
    // are plain zeros.
    EXPECT_FALSE(v->estadisticas.skus_por_cliente_mediana.has_value());
    EXPECT_FALSE(v->estadisticas.ciclo_mediano_agenda.has_value());
    EXPECT_EQ(v->estadisticas.skus_por_cliente_max, 0);
    EXPECT_EQ(v->estadisticas.valor_agenda_7, 0.0);
    EXPECT_EQ(v->estadisticas.vencidas_recuperar, 1);
}

// ---- Signal ------------------------------------------------------------------------

TEST(AnticiparSkuSenal, ConfianzaEnSusLimites) {
    struct Caso {
        const char* ventana;
        std::optional<std::int64_t> historial;
        std::optional<double> ciclo;
        const char* clase;
    };
    // The rows sit on or just past the limits. With 20 or more days a cycle of 14 gives ALTA, 30
    // still MEDIA and 31 BAJA; with 10 or 12 days a cycle of 14 gives MEDIA; with 7 days 7.0
    // passes and 7.5 does not. A missing history is graded like a short one, a missing cycle gives
    // BAJA, and so does the AMPLIADA window even with 40 days.
    for (const auto& c : std::vector<Caso>{{"RECIENTE", 25, 14.0, "ALTA"},
                                           {"RECIENTE", 20, 14.0, "ALTA"},
                                           {"RECIENTE", 25, 14.5, "MEDIA"},
                                           {"RECIENTE", 20, 30.0, "MEDIA"},
                                           {"RECIENTE", 25, 31.0, "BAJA"},
                                           {"RECIENTE", 12, 14.0, "MEDIA"},
                                           {"RECIENTE", 10, 14.0, "MEDIA"},
                                           {"RECIENTE", 12, 20.0, "BAJA"},
                                           {"RECIENTE", 7, 7.0, "MEDIA"},
                                           {"RECIENTE", 7, 7.5, "BAJA"},
                                           {"RECIENTE", std::nullopt, 7.0, "MEDIA"},
                                           {"RECIENTE", 40, std::nullopt, "BAJA"},
                                           {"AMPLIADA", 40, 5.0, "BAJA"}}) {
        ass::FilaSenalSku fila;
        fila.tipo_ventana = c.ventana;
        fila.dias_compra_ventana = c.historial;
        fila.ciclo_dias = c.ciclo;
        EXPECT_EQ(ass::calcular_confianza_sku(fila, DEF), c.clase)
            << c.historial.value_or(-1) << " " << c.ciclo.value_or(-1);
    }
}

TEST(AnticiparSkuSenal, AccionYExplicacion) {
    ass::FilaSenalSku a;
    a.producto_id_orbel = 1043;
    a.dias_hasta_recompra = 1;
    a.confianza = "BAJA";
    a.cantidad_habitual_asociada = 2.0;
    // The whole sentence is compared, so wording and number format are fixed here: the count is
    // not put in the singular for 1 day, and the quantity keeps one decimal.
    EXPECT_EQ(ass::construir_accion(a),
              "Mantener el producto 1043 como recordatorio para los próximos 1 días; validar la necesidad con el "
              "cliente antes de priorizarlo. La cantidad habitual asociada es 2.0 unidades.");
    // Without a quantity its closing sentence disappears entirely, and 0 days is worded as the day
    // of the cutoff instead of "0 días".
    a.cantidad_habitual_asociada.reset();
    a.dias_hasta_recompra = 0;
    a.confianza = "ALTA";
    EXPECT_EQ(ass::construir_accion(a),
              "Contactar y revisar la recompra del producto 1043, estimada para el día del corte; el patrón "
              "histórico del Cliente+SKU tiene evidencia alta.");

    ass::FilaSenalSku e;
    e.producto_id_orbel = 1043;
    e.dias_compra_ventana = 12;
    e.ciclo_dias = 9.5;
    e.regularidad = 0.2;
    e.fecha_esperada_recompra = f("2025-03-14");
    e.dias_hasta_recompra = 5;
    e.cantidad_habitual_asociada = 3.0;
    e.valor_habitual_asociado_sku = 1234.5;
    // The part that is present with or without quantity and value. The ratio 0.2 is shown as
    // 20.0%, and the text ends without a trailing space, so each optional sentence has to bring
    // its own.
    const std::string base =
        "El Cliente+SKU 1043 cuenta con 12 días históricos de compra en la ventana utilizada, ciclo mediano de 9.5 "
        "días y regularidad MAD/ciclo de 20.0%. La siguiente recompra se estima alrededor del 2025-03-14, dentro de "
        "5 días.";
    EXPECT_EQ(ass::construir_explicacion(e),
              base + " Cantidad habitual asociada: 3.0. Valor habitual asociado al SKU: $1,234.50.");
    e.cantidad_habitual_asociada.reset();
    e.valor_habitual_asociado_sku.reset();
    EXPECT_EQ(ass::construir_explicacion(e), base);
}

TEST(AnticiparSkuSenal, SenalesOrdenadasYResumenPorCliente) {
    const Fecha corte = f("2024-06-30");
    Lineas l;
    // Client 2 is added before client 1 although both have the same days, class and value, so the
    // expected order has to come from sorting and not from insertion.
    l.dias(serie(corte, 3, 6, 10), 2, 10, 100.0);                           // 7 days, BAJA
    l.dias(serie(corte, 3, 6, 10), 1, 10, 100.0);                           // 7 days, BAJA, same value: client 1 first
    l.dias(serie(corte, 1, 25, 5), 2, 11);                                  // 4 days, ALTA
    l.dias(serie(corte, 0, 6, 10), 3, 12, 50.0);                            // 10 days, BAJA
    l.dias(serie(corte, 30, 6, 10), 3, 13);                                 // overdue: no signal
    for (int k = 0; k < 5; ++k) l.dias(serie(corte, 4, 6, 10), 4, 20 + k);  // 6 days, BAJA
    const auto r = ass::ejecutar_anticipar_sku_senal(*l.contexto(corte), DEF);
    const auto& s = r->senales;
    ASSERT_EQ(s.columnas(), 41u);
    // Two signals for client 2, one each for clients 1 and 3, and five for client 4. The overdue
    // pair (3, 13) is left out, though client 3 still appears through product 12.
    ASSERT_EQ(s.filas(), 9u);
    EXPECT_EQ(s.enteros("cliente_id_orbel")[0], 2);
    EXPECT_EQ(s.enteros("producto_id_orbel")[0], 11);
    EXPECT_EQ(s.textos("confianza")[0], "ALTA");
    // BAJA principal rows: 6 days (client 4) before 7 days; at 7 days equal values keep client order.
    EXPECT_EQ(s.enteros("cliente_id_orbel")[6], 1);
    EXPECT_EQ(s.enteros("cliente_id_orbel")[7], 2);
    EXPECT_EQ(s.textos("estado_agenda")[8], "AGENDA AMPLIADA");
    EXPECT_EQ(s.textos("tipo_cantidad")[0], "CANTIDAD HABITUAL ASOCIADA");

    const auto& rc = r->resumen_clientes;
    ASSERT_EQ(rc.filas(), 4u);
    // One ALTA signal outranks five BAJA ones.
    EXPECT_EQ(rc.enteros("cliente_id_orbel")[0], 2);
    EXPECT_EQ(rc.enteros("skus_alta")[0], 1);
    EXPECT_EQ(rc.enteros("cliente_id_orbel")[1], 4);
    EXPECT_EQ(rc.enteros("skus_agenda")[1], 5);
    ASSERT_TRUE(r->estadisticas.has_value());
    EXPECT_EQ(r->estadisticas->pares, 9);
    EXPECT_EQ(r->estadisticas->clientes, 4);
    EXPECT_EQ(r->estadisticas->alta, 1);
    // One row for each class that occurs: ALTA and BAJA are present, and no empty MEDIA row is
    // added.
    EXPECT_EQ(r->resumen_confianza.filas(), 2u);
}

}  // namespace
