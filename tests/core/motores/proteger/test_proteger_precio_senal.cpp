// VIZAZIZO current price and price signal: the four classes, the signal rows
// and their summaries, the chain on one context and on the store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/proteger/proteger_precio_senal.hpp"
#include "core/motores/proteger/proteger_prueba.hpp"
#include "core/plataforma/errores.hpp"

namespace {

using core::config_proteger::ConfigProteger;
using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using namespace core::motores::proteger;
using proteger_prueba::columnas;
using proteger_prueba::config;
using proteger_prueba::f;
using proteger_prueba::Lineas;

// A priced window line with its peer reference (none when `referencia` is missing).
struct LineaPrecio {
    std::int64_t cliente, producto;
    const char* fecha;
    double precio;
    double cantidad = 1;
    // Without a reference the line still counts as a sale and as own history, but it has no peer
    // price to compare with.
    std::optional<double> referencia = std::nullopt;
    std::string fuente = "PRODUCTO";
};

// Produces the columns construir_estado_actual reads, as if the reference step had already run.
// Each test line states its own peer price, so a class can be set up without inventing other
// clients.
Tabla lineas_precio(const std::vector<LineaPrecio>& l) {
    std::vector<std::int64_t> c, p, obs, cli, dias;
    std::vector<Fecha> d;
    std::vector<double> q, v, precio;
    std::vector<std::optional<double>> ref;
    std::vector<bool> disp;
    std::vector<std::string> fuente;
    for (const auto& x : l) {
        c.push_back(x.cliente);
        p.push_back(x.producto);
        d.push_back(f(x.fecha));
        q.push_back(x.cantidad);
        // The net sale is derived from price and quantity so that a price recomputed from summed
        // sales agrees with the line prices.
        v.push_back(x.precio * x.cantidad);
        precio.push_back(x.precio);
        ref.push_back(x.referencia);
        disp.push_back(x.referencia.has_value());
        // The given source is ignored when there is no reference, so a line cannot claim a source
        // without a price.
        fuente.push_back(x.referencia ? x.fuente : "SIN REFERENCIA");
        // The evidence counts are fixed figures that only need to be non-zero with a reference;
        // without one they are 0, not null.
        obs.push_back(x.referencia ? 6 : 0);
        cli.push_back(x.referencia ? 3 : 0);
        dias.push_back(x.referencia ? 4 : 0);
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(c)));
    t.agregar_columna("producto_id_orbel", Columna(std::move(p)));
    t.agregar_columna("fecha", Columna(std::move(d)));
    t.agregar_columna("_cantidad", Columna(std::move(q)));
    t.agregar_columna("_venta_neta", Columna(std::move(v)));
    t.agregar_columna("precio_efectivo", Columna(std::move(precio)));
    t.agregar_columna("referencia_disponible", Columna(disp));
    t.agregar_columna("precio_referencia", Columna(ref));
    t.agregar_columna("clientes_referencia", Columna(std::move(cli)));
    t.agregar_columna("dias_referencia", Columna(std::move(dias)));
    t.agregar_columna("observaciones_referencia", Columna(std::move(obs)));
    t.agregar_columna("fuente_referencia", Columna(std::move(fuente)));
    return t;
}

// `n` earlier lines of a pair at `precio`, one per day from 2025-01-01.
void historia(std::vector<LineaPrecio>& l, std::int64_t cliente, std::int64_t producto, int n, double precio) {
    static const char* dias[] = {"2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05", "2025-01-06"};
    for (int i = 0; i < n; ++i) l.push_back({cliente, producto, dias[i], precio});
}

// Six pairs whose latest date, 2025-02-01, is the current operation; anything earlier is own
// history. The state comes out ordered by client and then product, so rows 0 to 5 are (1,10),
// (1,11), (2,10), (2,11), (3,10) and (3,11), and the tests rely on those positions.
Tabla estado_de_ejemplo() {
    std::vector<LineaPrecio> l;
    historia(l, 1, 10, 6, 8);
    // The price of 7 is low against peers, 7 / 10 = 0.7, but close to this client's usual 8, 7 / 8
    // = 0.875, and the usual price itself is only 0.8 of peers.
    l.push_back({1, 10, "2025-02-01", 7, 1, 10.0, "PRODUCTO+SEGMENTO"});  // habitual low
    historia(l, 1, 11, 6, 8);
    // Here 6 is low against both: 6 / 10 = 0.6 of peers and 6 / 8 = 0.75 of the client's own past
    // price.
    l.push_back({1, 11, "2025-02-01", 6, 1, 10.0});                       // one-off exception
    l.push_back({2, 10, "2025-02-01", 7, 1, 10.0, "PRODUCTO+SEGMENTO"});  // no own history
    l.push_back({2, 11, "2025-02-01", 5.184, 1, 6.48});                   // 0.7999999999999999: at the threshold
    l.push_back({3, 10, "2025-02-01", 10, 2});                            // two lines of the current operation,
    l.push_back({3, 10, "2025-02-01", 15, 3});                            // no reference
    historia(l, 3, 11, 3, 8);
    l.push_back({3, 11, "2025-01-03", 8});  // a fourth earlier line on an earlier day
    l.push_back({3, 11, "2025-02-01", 6, 1, 10.0});
    return construir_estado_actual(lineas_precio(l), columnas(), f("2025-02-10"), config());
}

TEST(ProtegerPrecioActual, LasCuatroClasesYSusMedidas) {
    const Tabla e = estado_de_ejemplo();
    ASSERT_EQ(e.filas(), 6u);
    // The column count is pinned, so adding or removing a state column makes this test fail on
    // purpose.
    ASSERT_EQ(e.columnas(), 25u);
    const auto clase = e.textos("clasificacion_precio");
    EXPECT_EQ(clase[0], "CONDICION HABITUAL BAJA");
    EXPECT_EQ(clase[1], "EXCEPCION PUNTUAL");
    EXPECT_EQ(clase[2], "BRECHA SIN HISTORIAL PROPIO");
    EXPECT_EQ(clase[3], "SIN BRECHA ACTUAL");
    EXPECT_EQ(clase[4], "SIN BRECHA ACTUAL");
    // Row 5 has a gap and some past prices, but fewer than the minimum, so it is classed like a
    // pair with no past at all; sufficiency is decided before the drop against own history
    // matters.
    EXPECT_EQ(clase[5], "BRECHA SIN HISTORIAL PROPIO");

    EXPECT_DOUBLE_EQ(e.reales("ratio_actual_peer")[0], 0.7);
    EXPECT_DOUBLE_EQ(e.reales("ratio_actual_historial")[0], 0.875);
    EXPECT_DOUBLE_EQ(e.reales("ratio_historial_peer")[0], 0.8);
    EXPECT_DOUBLE_EQ(e.reales("brecha_unitaria_peer")[0], 3.0);
    EXPECT_DOUBLE_EQ(e.reales("ratio_actual_historial")[1], 0.75);
    // Days are counted to the cut passed by the example, 2025-02-10, and not to the latest sale in
    // the data.
    EXPECT_EQ(e.enteros("dias_desde_ultima_venta")[0], 9);
    EXPECT_FALSE(e.reales("ratio_historial_peer").valido(2));

    // The current operation of two lines: 65 / 5, no peers, gaps 0.
    EXPECT_EQ(e.enteros("lineas_fecha_actual")[4], 2);
    // The current price is total sales over total quantity: (10 x 2 + 15 x 3) / 5 = 13. A plain
    // mean of the two prices would give 12.5.
    EXPECT_DOUBLE_EQ(e.reales("precio_actual")[4], 13.0);
    EXPECT_EQ(e.textos("fuente_referencia")[4], "SIN REFERENCIA");
    EXPECT_FALSE(e.reales("precio_peer").valido(4));
    EXPECT_EQ(e.reales("clientes_peer")[4], 0.0);
    EXPECT_EQ(e.reales("brecha_economica_actual")[4], 0.0);
    EXPECT_EQ(e.enteros("observaciones_historial_propio")[4], 0);

    // Four earlier priced lines on three days are not enough with a minimum of 5.
    EXPECT_EQ(e.enteros("observaciones_historial_propio")[5], 4);
    EXPECT_EQ(e.enteros("dias_historial_propio")[5], 3);
    EXPECT_FALSE(e.booleanos("historial_suficiente")[5]);
    EXPECT_TRUE(e.booleanos("historial_suficiente")[0]);
}

TEST(ProtegerPrecioActual, ModaSeguraYResumenes) {
    Tabla t;
    t.agregar_columna("x", Columna(std::vector<std::optional<std::string>>{"PRODUCTO", "PRODUCTO+SEGMENTO",
                                                                           "PRODUCTO+SEGMENTO", std::nullopt, ""}));
    const std::vector<std::size_t> tres{0, 1, 2}, dos{0, 1}, nulo{3}, vacio{3, 4};
    EXPECT_EQ(moda_segura(t, "x", tres), "PRODUCTO+SEGMENTO");
    // One vote each is a tie, and "PRODUCTO" wins it; the result must not vary between runs,
    // because it becomes the reference source shown for the pair.
    EXPECT_EQ(moda_segura(t, "x", dos), "PRODUCTO");
    EXPECT_EQ(moda_segura(t, "x", nulo), "");
    EXPECT_EQ(moda_segura(t, "x", vacio), "");  // the empty text is kept as a value

    const Tabla e = estado_de_ejemplo();
    const Tabla r = construir_resumen_clasificacion(e);
    // The classes have a fixed order, not one by amount: the row with two pairs comes third
    // although its gaps, 3 + 4 = 7, exceed the 4 of the first row.
    ASSERT_EQ(r.filas(), 4u);
    EXPECT_EQ(r.textos("clasificacion")[0], "EXCEPCION PUNTUAL");
    EXPECT_EQ(r.textos("clasificacion")[3], "SIN BRECHA ACTUAL");
    EXPECT_EQ(r.enteros("pares")[2], 2);
    // The pair at the threshold pays 5.184 against 6.48, yet adds nothing: the economic gap counts
    // only for pairs that are low against their peers.
    EXPECT_EQ(r.reales("brecha_actual")[3], 0.0);
    EXPECT_DOUBLE_EQ(r.reales("ratio_historial_mediano")[2], 0.75);  // the one pair with earlier prices
    const auto h = construir_resumen_historial(e);
    ASSERT_TRUE(h.has_value());
    // Only the four pairs with a gap are counted, and the two history figures split them: clients
    // 1's pairs have six earlier lines, the other two have none and four.
    EXPECT_EQ(h->brechas, 4);
    EXPECT_EQ(h->historial_suficiente, 2);
    EXPECT_EQ(h->historial_insuficiente, 2);
    // A table without columns gives no summary, which is different from a summary full of zeros.
    EXPECT_FALSE(construir_resumen_historial(Tabla()).has_value());
    EXPECT_EQ(formato_pct(std::nullopt), "N/D");
    EXPECT_EQ(formato_pct(0.8534), "85.34%");
    EXPECT_EQ(formato_pct(1.25), "125.00%");
}

TEST(ProtegerPrecioSenal, FilasConfianzaExplicacionYResumenes) {
    // Only pairs low against their peers become signals, so the two rows classed "SIN BRECHA
    // ACTUAL" drop out and four of the six remain.
    const Tabla s = construir_senales(estado_de_ejemplo());
    ASSERT_EQ(s.filas(), 4u);
    ASSERT_EQ(s.columnas(), 34u);
    // Impact 4, 4 (equal ratio: state order), then 3, 3.
    EXPECT_EQ(s.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(s.enteros("producto_id_orbel")[0], 11);
    EXPECT_EQ(s.enteros("cliente_id_orbel")[1], 3);
    EXPECT_EQ(s.enteros("cliente_id_orbel")[2], 1);
    EXPECT_EQ(s.enteros("cliente_id_orbel")[3], 2);
    // Confidence depends on two conditions, enough own history and a segmented reference: both
    // give "ALTA", one gives "MEDIA", none gives "BAJA".
    const auto confianza = s.textos("confianza");
    EXPECT_EQ(confianza[0], "MEDIA");  // own history, product reference
    EXPECT_EQ(confianza[1], "BAJA");   // neither
    EXPECT_EQ(confianza[2], "ALTA");   // both
    EXPECT_EQ(confianza[3], "MEDIA");  // segmented reference only
    // The text shows the distance below peers, 1 - 0.6 = 40.0%, but the share of the usual price,
    // 6 / 8 = 75.0%. It uses one decimal, where formato_pct uses two.
    EXPECT_EQ(s.textos("explicacion")[0],
              "El precio actual está 40.0% debajo de peers y también cayó frente a su propio historial (75.0% del "
              "precio habitual).");
    EXPECT_EQ(s.textos("accion_recomendada")[2],
              "Validar si existe acuerdo o condición comercial especial y revisar su margen.");
    EXPECT_EQ(s.textos("motor")[0], "VIZAZIZO");
    // The impact measures distance from peers and is explicitly marked as not being a recoverable
    // amount.
    EXPECT_FALSE(s.booleanos("impacto_es_recuperable")[0]);
    EXPECT_DOUBLE_EQ(s.reales("impacto_economico_referencia")[0], 4.0);

    EXPECT_EQ(construir_explicacion(0.72, "CONDICION HABITUAL BAJA", std::nullopt),
              "El precio actual está 28.0% debajo de peers, pero es consistente con el precio habitual de este "
              "cliente.");
    // Written as 1 - 0.284 so the ratio carries floating-point error; the text must still round
    // back to 28.4.
    EXPECT_EQ(construir_explicacion(1 - 0.284, "BRECHA SIN HISTORIAL PROPIO", std::nullopt),
              "El precio actual está 28.4% debajo de peers, pero aún no existe suficiente historial propio para "
              "clasificar la condición.");
    // Without a peer ratio there is nothing to explain, so the text is empty even though an
    // own-history ratio is given.
    EXPECT_EQ(construir_explicacion(std::nullopt, "EXCEPCION PUNTUAL", 0.5), "");

    // Groups by subtype and confidence together. The two signals without enough history differ in
    // confidence, "BAJA" and "MEDIA", and so take two rows.
    const Tabla r = construir_resumen(s);
    ASSERT_EQ(r.filas(), 4u);
    EXPECT_EQ(r.textos("subtipo_precio")[0], "BRECHA SIN HISTORIAL PROPIO");
    EXPECT_EQ(r.textos("confianza")[0], "BAJA");
    EXPECT_EQ(r.textos("confianza")[1], "MEDIA");
    EXPECT_EQ(r.textos("subtipo_precio")[3], "EXCEPCION PUNTUAL");
    const Tabla c = resumen_confianza(s);
    ASSERT_EQ(c.filas(), 3u);
    // Levels run from high to low; alphabetical order would put "BAJA" before "MEDIA".
    EXPECT_EQ(c.textos("confianza")[0], "ALTA");
    EXPECT_EQ(c.enteros("oportunidades")[1], 2);
    EXPECT_EQ(c.textos("confianza")[2], "BAJA");

    // No pair low against its peers: three tables without columns.
    Tabla sin_brecha = estado_de_ejemplo().filtrar(estado_de_ejemplo().booleanos("bajo_vs_peer").igual(0));
    const Tabla vacia = construir_senales(sin_brecha);
    EXPECT_EQ(vacia.columnas(), 0u);
    EXPECT_EQ(construir_resumen(vacia).columnas(), 0u);
    EXPECT_EQ(resumen_confianza(vacia).columnas(), 0u);
}

// Peers 2..6 pay 10 on five days; client 1 pays 7 on the last day.
Lineas cadena() {
    Lineas l;
    const char* dias[] = {"2025-03-01", "2025-03-02", "2025-03-03", "2025-03-04", "2025-03-05"};
    for (std::int64_t c = 2; c <= 6; ++c)
        for (const char* d : dias) l.venta(d, c, 10, 10, 1, "Mayorista");
    // The trailing space and capitals must normalise to the peers' segment. Otherwise client 1
    // would have no segment peers, and the chain would fall back to the product reference.
    l.venta("2025-03-05", 1, 10, 7, 2, "MAYORISTA ");
    return l;
}

TEST(ProtegerPrecioSenal, LaCadenaCalculaCadaPasoUnaVezPorContexto) {
    const auto ctx = cadena().contexto();
    const auto r = ejecutar_proteger_precio_senal(*ctx, config());
    // One call on a fresh context stores four step results, the final one and those it builds on.
    EXPECT_EQ(ctx->pasos_memorizados(), 4u);
    // Pointers are compared, not contents: asking for an inner step with the same parameters must
    // hand back the stored object, and the unchanged count below confirms that nothing was
    // computed again.
    EXPECT_EQ(r->actual.get(), ejecutar_precio_actual(*ctx, config()).get());
    EXPECT_EQ(r->actual->precio.get(), ejecutar_proteger_precio(*ctx, config()).get());
    EXPECT_EQ(ctx->pasos_memorizados(), 4u);
    EXPECT_EQ(r->version, "PROTEGER_PRECIO_SENAL_V1");
    EXPECT_EQ(r->actual->precio->fecha_corte, f("2025-03-05"));
    EXPECT_EQ(r->actual->precio->fecha_inicio, f("2024-09-07"));
    ASSERT_EQ(r->senales.filas(), 1u);
    EXPECT_EQ(r->senales.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(r->senales.textos("fuente_referencia")[0], "PRODUCTO+SEGMENTO");
    // Client 1 pays 7 against a peer median of 10 for 2 units: (10 - 7) x 2 = 6.
    EXPECT_DOUBLE_EQ(r->senales.reales("impacto_economico_referencia")[0], 6.0);
    EXPECT_EQ(r->actual->estado.filas(), 6u);

    // Other parameters are another step result on the same context.
    ConfigProteger estricta = config();
    // Client 1's ratio of 0.7 is above 0.5, so no signal may appear. Reusing the earlier result
    // here would wrongly return one, so stored steps have to be told apart by their parameters.
    estricta.ratio_precio_revision = 0.5;
    EXPECT_EQ(ejecutar_proteger_precio_senal(*ctx, estricta)->senales.filas(), 0u);
}

TEST(ProtegerPrecioSenal, EmpresaSinCostosNiSegmentosEnElAlmacen) {
    historial_prueba::Historial h;
    for (std::int64_t c = 1; c <= 6; ++c) h.cliente(c, "C");
    h.producto(10, "P10");
    const char* dias[] = {"2025-03-01", "2025-03-02", "2025-03-03", "2025-03-04", "2025-03-05"};
    for (std::int64_t c = 2; c <= 6; ++c)
        for (const char* d : dias) h.linea(d, c, 10, 10.0);
    // The amount is the line total, so 14 for 2 units is a unit price of 7, again 0.7 of the
    // peers' 10.
    h.linea("2025-03-05", 1, 10, 14.0, 2);
    h.linea("2025-03-06", 1, 10, -3.0, 1, "AJUSTE");

    const auto base = ejecutar_proteger(1);
    EXPECT_EQ(base->fecha_corte, f("2025-03-06"));  // the adjustment sets the default cut
    EXPECT_EQ(base->base_margen().filas(), 0u);
    // The 25 peer lines and client 1's sale make 26; the adjustment is not counted as a sale,
    // although it moves the cut date.
    EXPECT_EQ(base->estadisticas.ventas_sin_costo, 26);

    const auto r = ejecutar_proteger_precio_senal(1);
    ASSERT_EQ(r->senales.filas(), 1u);
    EXPECT_EQ(r->senales.textos("fuente_referencia")[0], "PRODUCTO");
    // Neither condition for more confidence holds: the company has no segments, and client 1 has
    // no earlier purchase.
    EXPECT_EQ(r->senales.textos("confianza")[0], "BAJA");
    EXPECT_EQ(r->actual->precio->estadisticas.referencia_producto_segmento, 0);

    // A cut later than the data is refused with both dates in the message, rather than being
    // silently moved back to the last available day.
    EXPECT_EQ(proteger_prueba::mensaje<ErrorValor>([] { ejecutar_proteger_precio_senal(1, f("2025-03-07")); }),
              "La fecha de corte solicitada es posterior a la última fecha disponible.\n"
              "Fecha solicitada: 2025-03-07\nÚltima disponible: 2025-03-06");
}

}  // namespace
