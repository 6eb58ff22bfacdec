// VIZAZIZO price versus peers: window and segments, leave-one-client-out
// references and their fallbacks, gaps at the threshold, alerts and statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/motores/proteger/proteger_precio.hpp"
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

// Window lines: (product, client, segment or "" for none, date, price).
struct LineaVentana {
    std::int64_t producto, cliente;
    // An empty text stands for a missing segment; ventana() turns it into the placeholder text
    // plus a false validity flag.
    std::string segmento;
    const char* fecha;
    double precio;
};

// Builds the table that construir_referencias_precio reads without going through the base or
// window preparation, so a reference test controls every input value. Row i of the result is
// lineas[i]; the tests index references by that position, so the order must be kept.
Tabla ventana(const std::vector<LineaVentana>& lineas) {
    std::vector<std::int64_t> p, c;
    std::vector<std::string> s;
    std::vector<bool> v;
    std::vector<Fecha> d;
    std::vector<double> precio;
    for (const auto& l : lineas) {
        p.push_back(l.producto);
        c.push_back(l.cliente);
        // Text and flag have to move together: a line without a segment gets "SIN SEGMENTO" and
        // false, the same pair that preparar_segmento is expected to give for a blank or null
        // value.
        s.push_back(l.segmento.empty() ? "SIN SEGMENTO" : l.segmento);
        v.push_back(!l.segmento.empty());
        d.push_back(f(l.fecha));
        precio.push_back(l.precio);
    }
    Tabla t;
    t.agregar_columna("producto_id_orbel", Columna(std::move(p)));
    t.agregar_columna("cliente_id_orbel", Columna(std::move(c)));
    t.agregar_columna("fecha", Columna(std::move(d)));
    t.agregar_columna("precio_efectivo", Columna(std::move(precio)));
    t.agregar_columna("_segmento_precio", Columna(std::move(s)));
    t.agregar_columna("_segmento_valido", Columna(v));
    return t;
}

TEST(ProtegerVentana, LimitesDeLaVentanaEnElCorte) {
    Lineas l;
    // Both ends of the window count. With the cut on 2025-06-30 the expected start is 2025-01-02,
    // 179 days earlier, which makes 180 days; the sale of 2025-01-01 is therefore one day too old.
    l.venta("2025-01-01", 1, 10, 5).venta("2025-01-02", 1, 10, 5).venta("2025-06-30", 2, 10, 5);
    l.agregar({.fecha = f("2025-06-30"), .cliente = 3, .cantidad = 0});  // no price: never in the window
    const Tabla t = l.tabla();
    const BasePreparada base = preparar_base_proteger(t, f("2025-06-30"));
    const VentanaPrecio v = preparar_ventana_precio(base, config());
    EXPECT_EQ(v.fecha_inicio, f("2025-01-02"));
    EXPECT_EQ(v.fecha_corte, f("2025-06-30"));
    EXPECT_EQ(v.datos.filas(), 2u);
    EXPECT_EQ(v.datos.fechas("fecha")[0], f("2025-01-02"));

    // The third argument is the window length in days. With 1 the start equals the cut, and only
    // client 2's sale is left.
    const VentanaPrecio un_dia = preparar_ventana_precio(base, config(5, 0.8, 1));
    EXPECT_EQ(un_dia.fecha_inicio, f("2025-06-30"));
    EXPECT_EQ(un_dia.datos.filas(), 1u);

    // The cut also closes the window at the top: from 2025-01-02 the two January sales are inside
    // and the June lines are later than the cut.
    const BasePreparada vieja = preparar_base_proteger(t, f("2025-01-02"));
    BasePreparada movida = preparar_base_proteger(t, f("2025-06-30"));
    // The date is changed on a base that is already prepared, so the lines stay in it while the
    // window moves to 2026. A window without priced lines must raise an error instead of returning
    // an empty table.
    movida.fecha_corte = f("2026-06-30");  // every line before the window
    EXPECT_EQ(proteger_prueba::mensaje<ErrorValor>([&] { preparar_ventana_precio(movida, config()); }),
              "No existen ventas válidas dentro de la ventana de referencia.");
    EXPECT_EQ(preparar_ventana_precio(vieja, config()).datos.filas(), 2u);
}

TEST(ProtegerVentana, NormalizacionDeSegmentos) {
    // The order matters, since the flag check below names positions 5 and 6, the blank and the
    // null value. Position 7 holds the literal text "SIN SEGMENTO", which keeps a true flag: only
    // the flag, not the text, tells a missing segment from a written one.
    const std::vector<std::pair<std::optional<std::string>, std::string>> casos{
        {"  mayorista ", "MAYORISTA"},      {"Mayorista", "MAYORISTA"},
        {"norte / sur", "NORTE/SUR"},       {"a - b", "A-B"},
        {"dos   palabras", "DOS PALABRAS"}, {"   ", "SIN SEGMENTO"},
        {std::nullopt, "SIN SEGMENTO"},     {"SIN SEGMENTO", "SIN SEGMENTO"}};
    std::vector<std::optional<std::string>> valores;
    for (const auto& c : casos) valores.push_back(c.first);
    Tabla t;
    // The header has outer spaces and mixed case on purpose: the column must still be found, and
    // its name must come back exactly as the table spells it.
    t.agregar_columna(" Segmento ", Columna(valores));
    const auto [r, columna] = preparar_segmento(t);
    EXPECT_EQ(columna, " Segmento ");
    for (std::size_t i = 0; i < casos.size(); ++i) {
        EXPECT_EQ(r.textos("_segmento_precio")[i], casos[i].second) << i;
        EXPECT_EQ(r.booleanos("_segmento_valido")[i], i != 5 && i != 6) << i;
    }
    // Without a segment column the returned name is empty, yet both working columns are still
    // added, so later steps can read them without a special case.
    Tabla sin;
    sin.agregar_columna("x", Columna(std::vector<double>{1.0}));
    const auto [r2, col2] = preparar_segmento(sin);
    EXPECT_FALSE(col2.has_value());
    EXPECT_EQ(r2.textos("_segmento_precio")[0], "SIN SEGMENTO");
    EXPECT_FALSE(r2.booleanos("_segmento_valido")[0]);
}

TEST(ProtegerReferencias, NivelesYRespaldosDelEjemplo) {
    // Minimum 3. A (segment S): 100, 110; B (S): 90, 95, 97; C (no segment): 120.
    const Tabla t = ventana({{1, 1, "S", "2025-01-01", 100},
                             {1, 1, "S", "2025-01-02", 110},
                             {1, 2, "S", "2025-01-01", 90},
                             {1, 2, "S", "2025-01-03", 95},
                             {1, 2, "S", "2025-01-04", 97},
                             {1, 3, "", "2025-01-05", 120},
                             {2, 1, "S", "2025-01-01", 50}});  // a product only one client bought
    // Each line is priced against other clients only. Row 0 is client A, whose segment peers are
    // B's 90, 95 and 97: median 95 and three lines, which meets the minimum. Row 2 is client B,
    // with only 100 and 110 in the segment, so it falls back to the whole product: 100, 110 and
    // 120, median 110.
    const Tabla r = construir_referencias_precio(t, columnas(), config(3));
    const auto precio = r.reales("precio_referencia");
    const auto fuente = r.textos("fuente_referencia");
    const auto obs = r.enteros("observaciones_referencia");
    const auto cli = r.enteros("clientes_referencia");
    const auto dias = r.enteros("dias_referencia");
    struct Esperado {
        std::size_t fila;
        const char* fuente;
        double precio;
        std::int64_t obs, clientes, dias;
    };
    // Clients and days are counted as distinct values. Row 5, client C, has no segment and uses
    // the five lines of A and B: two clients, and four dates because 2025-01-01 appears in both.
    for (const Esperado& e : std::vector<Esperado>{{0, "PRODUCTO+SEGMENTO", 95, 3, 1, 3},
                                                   {1, "PRODUCTO+SEGMENTO", 95, 3, 1, 3},
                                                   {2, "PRODUCTO", 110, 3, 2, 3},
                                                   {5, "PRODUCTO", 97, 5, 2, 4}}) {
        EXPECT_EQ(fuente[e.fila], e.fuente) << e.fila;
        EXPECT_DOUBLE_EQ(precio[e.fila], e.precio) << e.fila;
        EXPECT_EQ(obs[e.fila], e.obs) << e.fila;
        EXPECT_EQ(cli[e.fila], e.clientes) << e.fila;
        EXPECT_EQ(dias[e.fila], e.dias) << e.fila;
    }
    // B's segment level had only A's two lines: kept in its columns, not used.
    EXPECT_EQ(r.enteros("observaciones_ref_segmento")[2], 2);
    EXPECT_DOUBLE_EQ(r.reales("precio_ref_segmento")[2], 105);
    // Row 6 is the product with a single buyer. Leaving that client out leaves no line at either
    // level, so the price is null, the count is 0 and the reference is marked unavailable.
    EXPECT_EQ(fuente[6], "SIN REFERENCIA");
    EXPECT_FALSE(precio.valido(6));
    EXPECT_EQ(obs[6], 0);
    EXPECT_FALSE(r.booleanos("referencia_disponible")[6]);
    EXPECT_TRUE(r.booleanos("referencia_disponible")[0]);
    EXPECT_EQ(r.enteros("otros_clientes_referencia")[5], 2);
    EXPECT_EQ(t.columnas(), 6u);  // the input is not changed
}

TEST(ProtegerReferencias, ElMinimoCuentaLineasYNoClientes) {
    // Minimum 5: five lines of one other client suffice; four lines of four clients do not.
    std::vector<LineaVentana> l{{1, 1, "", "2025-01-01", 10}};
    // Prices run from 20 to 24, so the median is 22. These lines fill rows 1 to 5, which puts
    // client 1's line of product 2 at row 6.
    for (int i = 0; i < 5; ++i) l.push_back({1, 2, "", "2025-01-02", 20.0 + i});
    l.push_back({2, 1, "", "2025-01-01", 10});
    for (int c = 2; c <= 5; ++c) l.push_back({2, c, "", "2025-01-02", 20});
    const Tabla r = construir_referencias_precio(ventana(l), columnas(), config(5));
    EXPECT_EQ(r.textos("fuente_referencia")[0], "PRODUCTO");
    EXPECT_EQ(r.enteros("clientes_referencia")[0], 1);
    EXPECT_DOUBLE_EQ(r.reales("precio_referencia")[0], 22);
    EXPECT_EQ(r.textos("fuente_referencia")[6], "SIN REFERENCIA");
    // The count of the product level stays readable even when it misses the minimum of 5, so a
    // maintainer can see how far the line was from having a reference.
    EXPECT_EQ(r.enteros("observaciones_ref_producto")[6], 4);

    // This table has one row per product and client pair, not per line: the eleven input lines
    // give two pairs for product 1 and five for product 2.
    const Tabla peers = construir_peer_producto(ventana(l), columnas());
    EXPECT_EQ(peers.nombres(),
              (std::vector<std::string>{"producto_id_orbel", "cliente_id_orbel", "precio_ref_producto",
                                        "observaciones_ref_producto", "clientes_ref_producto", "dias_ref_producto"}));
    EXPECT_EQ(peers.filas(), 7u);  // (1,1), (1,2), (2,1) ... (2,5)
}

// Guards the shortcut of deriving each client's peers from group data: any faster method must
// agree with a plain scan of all lines.
TEST(ProtegerReferencias, IgualQueElCalculoDirectoSobreDatosAlAzar) {
    // The leave-one-client-out values against the direct computation: each
    // client's peers recomputed from the group's lines.
    std::mt19937 gen(7);
    std::vector<LineaVentana> l;
    const char* fechas[] = {"2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04"};
    for (int i = 0; i < 600; ++i) {
        const int cliente = static_cast<int>(gen() % 25);
        // The segment depends on the client alone, so a client never sits in two segments. Braced
        // initialisation evaluates its items from left to right, which keeps the sequence of
        // random draws fixed.
        l.push_back({static_cast<std::int64_t>(gen() % 3), cliente, cliente % 3 ? "S" : "T", fechas[gen() % 4],
                     static_cast<double>(gen() % 7)});  // many ties
    }
    const Tabla t = ventana(l);
    // Only the segment level columns are compared below; they hold the peer values themselves,
    // before a source is chosen.
    const Tabla r = construir_referencias_precio(t, columnas(), config(1));
    for (std::size_t i = 0; i < l.size(); ++i) {
        std::vector<double> precios;
        std::set<std::int64_t> clientes;
        std::set<std::string> dias;
        for (const auto& o : l)
            if (o.producto == l[i].producto && o.segmento == l[i].segmento && o.cliente != l[i].cliente) {
                precios.push_back(o.precio);
                clientes.insert(o.cliente);
                dias.insert(o.fecha);
            }
        ASSERT_EQ(r.enteros("observaciones_ref_segmento")[i], static_cast<std::int64_t>(precios.size())) << i;
        ASSERT_EQ(r.enteros("clientes_ref_segmento")[i], static_cast<std::int64_t>(clientes.size())) << i;
        ASSERT_EQ(r.enteros("dias_ref_segmento")[i], static_cast<std::int64_t>(dias.size())) << i;
        // With no peers there is no median to compare, and the three counts above have already
        // been checked as 0.
        if (precios.empty()) continue;
        std::sort(precios.begin(), precios.end());
        const std::size_t m = precios.size();
        // An even count averages the two middle prices: 1, 2, 4, 6 gives (2 + 4) / 2 = 3.
        const double mediana = m % 2 ? precios[m / 2] : (precios[m / 2 - 1] + precios[m / 2]) / 2;
        ASSERT_DOUBLE_EQ(r.reales("precio_ref_segmento")[i], mediana) << i;
    }
}

// Lines with a reference: (price, reference, quantity).
Tabla con_referencia(const std::vector<std::tuple<double, std::optional<double>, double>>& filas) {
    std::vector<double> p, q;
    std::vector<std::optional<double>> ref;
    std::vector<bool> disp;
    for (const auto& [precio, referencia, cantidad] : filas) {
        p.push_back(precio);
        ref.push_back(referencia);
        q.push_back(cantidad);
        // The presence test comes first, so a missing reference is never dereferenced; a reference
        // of 0 would also count as unavailable, which keeps it out of the ratio's divisor.
        disp.push_back(referencia && *referencia > 0);
    }
    Tabla t;
    t.agregar_columna("precio_efectivo", Columna(std::move(p)));
    t.agregar_columna("precio_referencia", Columna(ref));
    t.agregar_columna("referencia_disponible", Columna(disp));
    t.agregar_columna("_cantidad", Columna(std::move(q)));
    return t;
}

TEST(ProtegerBrechas, UmbralEnSuLimite) {
    const Tabla t = con_referencia({{80, 100, 1},             // exactly at 0.80: not flagged
                                    {79.99, 100, 1},          // below: flagged
                                    {5.184, 6.48, 1},         // 0.7999999999999999 is at the threshold
                                    {70, 100, 3},             // flagged, worked amounts
                                    {120, 100, 1},            // dearer than peers
                                    {50, std::nullopt, 1}});  // no reference
    // The flag needs a ratio clearly below the threshold. 5.184 / 6.48 is 0.8 on paper but lands a
    // hair lower in floating point, so a bare less-than comparison would flag row 2.
    const Tabla r = calcular_brechas_precio(t, columnas(), config());
    const auto marcada = r.booleanos("brecha_precio_revisar");
    EXPECT_FALSE(marcada[0]);
    EXPECT_TRUE(marcada[1]);
    EXPECT_FALSE(marcada[2]);
    EXPECT_TRUE(marcada[3]);
    EXPECT_FALSE(marcada[4]);
    EXPECT_FALSE(marcada[5]);
    // Row 3 traced: 70 / 100 = 0.70, the gap is 1 - 0.70 = 0.30, the unit difference is 100 - 70 =
    // 30, and times the quantity 3 that is 90.
    EXPECT_DOUBLE_EQ(r.reales("ratio_precio_referencia")[3], 0.70);
    EXPECT_DOUBLE_EQ(r.reales("brecha_precio_pct")[3], 0.30);
    EXPECT_DOUBLE_EQ(r.reales("diferencia_unitaria_referencia")[3], 30);
    EXPECT_DOUBLE_EQ(r.reales("brecha_economica_referencia")[3], 90);
    // The percentage keeps its sign: 120 against 100 gives about -0.20, so a dearer line is not
    // cut off at zero.
    EXPECT_LT(r.reales("brecha_precio_pct")[4], 0);
    EXPECT_EQ(r.textos("senal_precio")[3], "BRECHA DE PRECIO A REVISAR");
    // A line without a reference has an empty but non-null signal, while its ratio is null.
    // Readers of the two columns must treat "nothing to compare" differently.
    EXPECT_EQ(r.textos("senal_precio")[5], "");
    EXPECT_TRUE(r.textos("senal_precio").valido(5));
    EXPECT_FALSE(r.reales("ratio_precio_referencia").valido(5));

    // 15 % below is flagged with a ratio of 0.90 only.
    const Tabla quince = con_referencia({{85, 100, 1}});
    EXPECT_FALSE(calcular_brechas_precio(quince, columnas(), config(5, 0.80)).booleanos("brecha_precio_revisar")[0]);
    EXPECT_TRUE(calcular_brechas_precio(quince, columnas(), config(5, 0.90)).booleanos("brecha_precio_revisar")[0]);
}

TEST(ProtegerAlertas, OrdenAgregadosYEstadisticas) {
    // Client 1 product 10: ratios 0.5, 0.6, 0.7, 0.75 on two dates; clients 2 and 3 tie on 0.5.
    Lineas l;
    for (const auto& [fecha, precio] : std::vector<std::pair<const char*, double>>{
             {"2025-01-01", 50}, {"2025-01-01", 60}, {"2025-01-02", 70}, {"2025-01-02", 75}})
        l.venta(fecha, 1, 10, precio);
    // Clients 2 and 3 sell 2 units at 5, a sale of 10 each, which makes them tie on everything but
    // the client number. Client 4 pays the full reference of 10 and must stay out of the alerts.
    l.venta("2025-01-03", 2, 20, 5, 2).venta("2025-01-03", 3, 20, 5, 2).venta("2025-01-03", 4, 20, 10, 1);
    const Tabla t = l.tabla();
    BasePreparada b = preparar_base_proteger(t);
    // The references are written by hand onto a copy of the priced base. The vectors below need
    // one value per row in line order: the first four belong to client 1, the last three to
    // product 20.
    Tabla datos = b.base_precio().copia();
    const std::size_t n = datos.filas();
    datos.agregar_columna("precio_referencia", Columna(std::vector<double>{100, 100, 100, 100, 10, 10, 10}));
    datos.agregar_columna("referencia_disponible", Columna(std::vector<bool>(n, true)));
    datos.agregar_columna("fuente_referencia", Columna(std::vector<std::string>(n, "PRODUCTO")));
    datos.agregar_columna("clientes_referencia", Columna(std::vector<std::int64_t>{1, 2, 3, 4, 2, 2, 2}));
    datos.agregar_columna("dias_referencia", Columna(std::vector<std::int64_t>(n, 1)));
    const Tabla r = calcular_brechas_precio(datos, columnas(), config());
    // Only flagged lines are grouped, one row per client and product. Client 1 shares the minimum
    // ratio 0.5 with clients 2 and 3 but comes first, with a sale of 255 against 10.
    const Tabla a = consolidar_alertas(r, columnas());
    ASSERT_EQ(a.filas(), 3u);
    // Equal ratio_minimo: the larger sale first; equal sales: smaller client first.
    EXPECT_EQ(a.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(a.enteros("cliente_id_orbel")[1], 2);
    EXPECT_EQ(a.enteros("cliente_id_orbel")[2], 3);
    EXPECT_EQ(a.enteros("lineas_alerta")[0], 4);
    EXPECT_EQ(a.enteros("fechas_distintas")[0], 2);
    EXPECT_DOUBLE_EQ(a.reales("ratio_minimo")[0], 0.5);
    // The median of 0.5, 0.6, 0.7 and 0.75 is (0.6 + 0.7) / 2 = 0.65; the median of 1, 2, 3 and 4
    // peer clients is 2.5.
    EXPECT_DOUBLE_EQ(a.reales("ratio_mediano")[0], 0.65);
    EXPECT_DOUBLE_EQ(a.reales("clientes_referencia_mediana")[0], 2.5);
    EXPECT_DOUBLE_EQ(a.reales("venta_neta_revisar")[0], 255);
    EXPECT_EQ(a.fechas("ultima_fecha_alerta")[0], f("2025-01-02"));

    const EstadisticasPrecio e = calcular_estadisticas(r, a, columnas());
    EXPECT_EQ(e.filas_ventana, 7);
    EXPECT_EQ(e.lineas_alerta, 6);
    EXPECT_EQ(e.clientes_alerta, 3);
    EXPECT_EQ(e.cliente_producto_alerta, 3);
    EXPECT_EQ(e.referencia_producto, 7);
    // Ratio statistics cover all lines with a reference, flagged or not: 0.5, 0.5, 0.5, 0.6, 0.7,
    // 0.75 and 1.0 have 0.6 in the middle.
    EXPECT_DOUBLE_EQ(*e.ratio_mediana, 0.6);
    EXPECT_DOUBLE_EQ(*e.ratio_p10, 0.5);
    // The alert amounts cover flagged lines only: 255 + 10 + 10 = 275, leaving out client 4. The
    // peer client counts of those six lines, 1, 2, 2, 2, 3 and 4, have median 2.
    EXPECT_DOUBLE_EQ(e.venta_neta_lineas_alerta, 275);
    EXPECT_DOUBLE_EQ(e.mediana_clientes_peer_alerta, 2);

    // Nothing flagged: an empty alert table, zero alert statistics, ratios still described.
    const Tabla nada = calcular_brechas_precio(datos, columnas(), config(5, 0.1));
    const Tabla sin = consolidar_alertas(nada, columnas());
    // An empty result has no columns at all, so code that reads it by column name has to check for
    // that first; calcular_estadisticas accepts it.
    EXPECT_EQ(sin.columnas(), 0u);
    const EstadisticasPrecio e0 = calcular_estadisticas(nada, sin, columnas());
    EXPECT_EQ(e0.lineas_alerta, 0);
    EXPECT_EQ(e0.mediana_dias_peer_alerta, 0.0);
    EXPECT_TRUE(e0.ratio_p75.has_value());
}

}  // namespace
