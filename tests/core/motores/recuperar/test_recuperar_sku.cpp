/*
 * Tests the detection of products that a client has stopped buying and of products it now buys in
 * smaller amounts, both measured back from a fixed cut date. The rule tests build a sales table
 * and a client state table in memory, pass them to the detectors and compare the returned rows
 * with a list of cases. The store tests write clients, products and sales lines through Historial,
 * then run the whole analysis by company id. The last test joins both routes: it loads the same
 * stored data, calls the detectors by hand and expects tables equal to those of the full run.
 * Cases sit on the edges of the rules, so moving a date or an amount by one can change the
 * expected result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/recuperar/recuperar_sku.hpp"
#include "core/plataforma/errores.hpp"

using namespace core::motores::recuperar_sku;
using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using historial_prueba::fechas_con_gaps;
using historial_prueba::Historial;

namespace {

// Test dates are offsets from this day, so the distances in days that the rules depend on do not
// change with the date on which the tests run.
const Fecha CORTE(2024, 12, 31);
// The id must stay apart from the client ids of the cases: giving it a profile would make its own
// purchases subject to the rules.
constexpr std::int64_t GUARDIAN = 1000;  // a client without profile that keeps products active

// Sales frame in memory, with the columns of the product-level load.
class LineasSku {
public:
    // Each call adds one element to every vector, so index i is the same sales line in all of them
    // and the columns end up with equal length. An empty date stands for a line without one.
    // Returning the object lets calls be chained.
    LineasSku& agregar(std::optional<Fecha> fecha, std::int64_t cliente, std::int64_t producto, double cantidad,
                       double venta, const std::string& tratamiento = "VENTA") {
        fecha_.push_back(fecha);
        cliente_.push_back(cliente);
        producto_.push_back(producto);
        cantidad_.push_back(cantidad);
        venta_.push_back(venta);
        trat_.push_back(tratamiento);
        return *this;
    }
    // Purchases of one pair on the given dates, `venta` each.
    LineasSku& compras(const std::vector<Fecha>& fechas, std::int64_t cliente, std::int64_t producto,
                       double venta = 10) {
        for (const Fecha f : fechas) agregar(f, cliente, producto, 1, venta);
        return *this;
    }
    // Builds the table from the lines added so far. Client and product names are derived from the
    // ids, which lets a test predict the exact text, such as "Cliente 2" or "Producto 5".
    Tabla tabla() const {
        std::vector<std::string> cliente, producto;
        std::vector<std::optional<std::string>> sku;
        for (std::size_t i = 0; i < cliente_.size(); ++i) {
            cliente.push_back("Cliente " + std::to_string(cliente_[i]));
            producto.push_back("Producto " + std::to_string(producto_[i]));
            // Odd product ids get a code and even ones a null, so both kinds of column value are
            // available: product 5 gives "SKU5", product 4 gives none.
            sku.push_back(producto_[i] % 2 ? std::optional<std::string>("SKU" + std::to_string(producto_[i]))
                                           : std::nullopt);
        }
        Tabla t;
        t.agregar_columna("fecha", Columna(fecha_));
        t.agregar_columna("cliente_id_orbel", Columna(cliente_));
        t.agregar_columna("producto_id_orbel", Columna(producto_));
        t.agregar_columna("razon_social", Columna(cliente));
        t.agregar_columna("sku_origen", Columna(sku));
        t.agregar_columna("producto", Columna(producto));
        t.agregar_columna("cantidad", Columna(cantidad_));
        t.agregar_columna("venta_neta", Columna(venta_));
        t.agregar_columna("tratamiento_movimiento", Columna(trat_));
        return t;
    }

private:
    // Parallel vectors, one element per sales line; a new column must also be filled in agregar to
    // keep the lengths equal.
    std::vector<std::optional<Fecha>> fecha_;
    std::vector<std::int64_t> cliente_, producto_;
    std::vector<double> cantidad_, venta_;
    std::vector<std::string> trat_;
};

// Client state table for the detectors, one row per (id, state) pair. A client left out of the
// list counts as a client without profile.
Tabla perfiles(const std::vector<std::pair<std::int64_t, std::string>>& estados) {
    std::vector<std::int64_t> ids;
    std::vector<std::string> e;
    for (const auto& [id, estado] : estados) {
        ids.push_back(id);
        e.push_back(estado);
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(ids));
    t.agregar_columna("estado_cliente", Columna(e));
    return t;
}

// Reduces a result to its (client, product) pairs in row order, so comparing the vectors checks
// the order of the rows as well as their content.
std::vector<std::pair<std::int64_t, std::int64_t>> pares(const Tabla& t) {
    std::vector<std::pair<std::int64_t, std::int64_t>> r;
    if (t.filas() == 0) return r;
    for (std::size_t i = 0; i < t.filas(); ++i)
        r.emplace_back(t.enteros("cliente_id_orbel")[i], t.enteros("producto_id_orbel")[i]);
    return r;
}

}  // namespace

TEST(RecuperarSku, ProductosActivosYBloques) {
    LineasSku l;
    // Product 1 was sold exactly 180 days before the cut and is still active; product 2, one day
    // older, is not. Product 3 has just an adjustment and product 4 a line without date, and
    // neither makes a product active.
    l.agregar(CORTE - 180, 1, 1, 1, 1).agregar(CORTE - 181, 1, 2, 1, 1).agregar(CORTE, 1, 3, 1, 1, "AJUSTE");
    l.agregar(std::nullopt, 1, 4, 1, 1);
    const auto activos = obtener_productos_activos(l.tabla(), CORTE);
    EXPECT_EQ(activos, (std::unordered_set<std::int64_t>{1}));

    // Blocks run from the newest to the oldest, 90 days each with both ends included: block 0
    // covers CORTE - 89 to CORTE, block 1 covers CORTE - 179 to CORTE - 90. They neither overlap
    // nor leave a gap.
    const auto p = obtener_periodos(CORTE);
    ASSERT_EQ(p.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(CORTE - p[k].fin, 90 * k);
        EXPECT_EQ(CORTE - p[k].inicio, 90 * k + 89);
    }
}

TEST(RecuperarSku, ReglasDeAbandono) {
    LineasSku l;
    struct Caso {
        std::int64_t cliente;  // the pair is (cliente, cliente)
        std::vector<Fecha> fechas;
        bool abandonado;
    };
    // The factor is the days since the last purchase divided by the median gap, and 8 is enough:
    // 240 / 30 = 8. Regularity is the median deviation from that gap divided by it. In case 8 the
    // gaps have median 20 and deviations 10, 6, 0, 10, 20, so 10 / 20 = 0.5 passes; in case 9 the
    // deviations 15, 15, 0, 20, 20 give 15 / 20 = 0.75, which fails although the factor is 10.
    const std::vector<Caso> casos{
        {1, fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30}), true},   // factor 8.0
        {2, fechas_con_gaps(CORTE, 239, {30, 30, 30, 30, 30}), false},  // factor 7.97
        {3, fechas_con_gaps(CORTE, 59, {7, 7, 7, 7, 7}), false},        // short cycle under 60 days
        {4, fechas_con_gaps(CORTE, 60, {7, 7, 7, 7, 7}), true},
        {5, fechas_con_gaps(CORTE, 30, {3, 3, 3, 3, 3}), false},  // factor 10, under 60 days
        {6, fechas_con_gaps(CORTE, 60, {3, 3, 3, 3, 3}), true},
        {7, fechas_con_gaps(CORTE, 64, {8, 8, 8, 8, 8}), true},          // the floor is for 7 days or less
        {8, fechas_con_gaps(CORTE, 160, {10, 14, 20, 30, 40}), true},    // regularity exactly 0.5
        {9, fechas_con_gaps(CORTE, 200, {5, 5, 20, 40, 40}), false},     // regularity 0.75
        {10, fechas_con_gaps(CORTE, 240, {30, 30, 30, 30}), false},      // five purchase days
        {11, fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30}), false},  // client CRÍTICO
        {12, fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30}), false},  // client PERDIDO PROBABLE
        {13, fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30}), true},   // client SIN PATRÓN
        {14, fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30}), false},  // client without profile
        {15, fechas_con_gaps(CORTE, 180, {20, 20, 20, 20, 20}), true},   // product last sold 180 days ago
        {16, fechas_con_gaps(CORTE, 181, {20, 20, 20, 20, 20}), false},  // 181 days ago: inactive
    };
    std::vector<std::pair<std::int64_t, std::string>> estados;
    for (const auto& c : casos) {
        l.compras(c.fechas, c.cliente, c.cliente);
        // The extra sale on the cut date keeps the product active, so these cases depend on the
        // client's own rhythm. Cases 15 and 16 get none, because there the age of the product's
        // last sale is what is tested: 180 / 20 = 9 and 181 / 20 = 9.05 both pass the factor.
        if (c.cliente < 15) l.agregar(CORTE, GUARDIAN, c.cliente, 1, 1);
        // Skipped after its sales are added, so client 14 differs from client 1 just in having no
        // profile.
        if (c.cliente == 14) continue;
        estados.emplace_back(c.cliente, c.cliente == 11   ? "CRÍTICO"
                                        : c.cliente == 12 ? "PERDIDO PROBABLE"
                                        : c.cliente == 13 ? "SIN PATRÓN"
                                                          : "EN CICLO");
    }
    const Tabla t = detectar_sku_abandonado(l.tabla(), perfiles(estados), CORTE);
    // Built in the order of the cases, which have ascending client ids; the detector has to return
    // its rows in that same order.
    std::vector<std::pair<std::int64_t, std::int64_t>> esperados;
    for (const auto& c : casos)
        if (c.abandonado) esperados.emplace_back(c.cliente, c.cliente);
    EXPECT_EQ(pares(t), esperados);
}

TEST(RecuperarSku, FilaDeAbandono) {
    LineasSku l;
    // Client 2, product 5: every 30 days, daily totals 10..60; the last day has
    // two lines (25 + 35) and an AJUSTE that does not count.
    const auto fechas = fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30});
    // The loop stops before the last date, giving 10 to 50 on the first five days; the sixth day
    // is added apart, in two lines that make 60.
    for (std::size_t k = 0; k + 1 < fechas.size(); ++k) l.agregar(fechas[k], 2, 5, 1, 10.0 * double(k + 1));
    l.agregar(fechas.back(), 2, 5, 1, 25).agregar(fechas.back(), 2, 5, 1, 35);
    l.agregar(fechas.back(), 2, 5, 1, 999, "AJUSTE").agregar(std::nullopt, 2, 5, 1, 999);
    l.agregar(CORTE, GUARDIAN, 5, 1, 1);
    const Tabla t = detectar_sku_abandonado(l.tabla(), perfiles({{2, "EN CICLO"}}), CORTE);
    EXPECT_EQ(t.nombres(),
              (std::vector<std::string>{"cliente_id_orbel", "cliente", "producto_id_orbel", "sku", "producto",
                                        "ultima_compra_sku", "dias_sin_compra_sku", "ciclo_sku", "regularidad_sku",
                                        "factor_sku", "compras_sku", "confianza_sku", "valor_habitual_sku"}));
    ASSERT_EQ(t.filas(), 1u);
    EXPECT_EQ(t.textos("cliente")[0], "Cliente 2");
    EXPECT_EQ(t.textos("sku")[0], "SKU5");
    EXPECT_EQ(t.textos("producto")[0], "Producto 5");
    EXPECT_EQ(t.fechas("ultima_compra_sku")[0], CORTE - 240);
    EXPECT_EQ(t.enteros("dias_sin_compra_sku")[0], 240);
    EXPECT_EQ(t.reales("ciclo_sku")[0], 30.0);
    // Equal gaps have no deviation from their median, so a perfectly regular client gets 0; higher
    // values mean less regular.
    EXPECT_EQ(t.reales("regularidad_sku")[0], 0.0);
    EXPECT_EQ(t.reales("factor_sku")[0], 8.0);
    // Purchase days are counted, not lines: the last day has two sales but adds one.
    EXPECT_EQ(t.enteros("compras_sku")[0], 6);
    EXPECT_EQ(t.textos("confianza_sku")[0], "ALTA");
    // Depends on adding up each day first. Taken line by line, 10 20 25 30 35 40 50 would have
    // median 30.
    EXPECT_EQ(t.reales("valor_habitual_sku")[0], 35.0);  // median of 10 20 30 40 50 60
}

TEST(RecuperarSku, ReglasDeCaidaDeVolumen) {
    struct Caso {
        std::int64_t cliente;
        double actual;
        std::vector<double> previos;  // blocks 1..4
        const char* estado;
        const char* nivel;  // nullptr: no row
        double habitual;
    };
    // Empty earlier blocks count as zero, so case 1 has a usual amount of 50, not 100, and 30 / 50
    // - 1 = -0.4. Cases 4 and 7 show the edge: 70 of 100 is reported, 71 is not. A fall to 50 is
    // already FUERTE. Buying nothing now (case 3) gives no row here, nor does a single earlier
    // block with purchases (case 2). Unlike in the abandonment rules, a client in CRÍTICO is still
    // examined.
    const std::vector<Caso> casos{
        {1, 30, {100, 100, 0, 0}, "EN CICLO", "SIGNIFICATIVA", 50},
        {2, 10, {100, 0, 0, 0}, "EN CICLO", nullptr, 0},
        {3, 0, {100, 100, 100, 100}, "EN CICLO", nullptr, 0},
        {4, 70, {100, 100, 100, 100}, "EN CICLO", "SIGNIFICATIVA", 100},
        {5, 50, {100, 100, 100, 100}, "EN CICLO", "FUERTE", 100},
        {6, 30, {100, 100, 100, 100}, "EN CICLO", "CRÍTICA", 100},
        {7, 71, {100, 100, 100, 100}, "EN CICLO", nullptr, 0},
        {8, 30, {100, 100, 100, 100}, "CRÍTICO", "CRÍTICA", 100},
        {9, 30, {100, 100, 100, 100}, "PERDIDO PROBABLE", nullptr, 0},
        {10, 30, {100, 100, 100, 100}, "IRREGULAR", "CRÍTICA", 100},
    };
    LineasSku l;
    std::vector<std::pair<std::int64_t, std::string>> estados;
    for (const auto& c : casos) {
        // Sales sit on the block borders: CORTE - 89 is the oldest day of the current block and
        // CORTE - 90 * k the newest day of block k. A shift of one day in either limit would move
        // units to the neighbouring block. Zero amounts add no line at all.
        if (c.actual > 0) l.agregar(CORTE - 89, c.cliente, 7, c.actual, 1);
        for (int k = 1; k <= 4; ++k)
            if (c.previos[k - 1] > 0) l.agregar(CORTE - 90 * k, c.cliente, 7, c.previos[k - 1], 1);
        estados.emplace_back(c.cliente, c.estado);
    }
    // AJUSTE units never count; a client without profile is never examined.
    l.agregar(CORTE, 1, 7, 1000, 1, "AJUSTE");
    l.agregar(CORTE, GUARDIAN, 7, 5, 1);
    // These fall in blocks 1 and 2, so with 5 units now the guardian would show a fall of 98 %
    // from a usual 250 if it were examined.
    l.agregar(CORTE - 100, GUARDIAN, 7, 500, 1).agregar(CORTE - 200, GUARDIAN, 7, 500, 1);

    const Tabla t = detectar_caida_volumen(l.tabla(), perfiles(estados), CORTE);
    EXPECT_EQ(t.nombres(), (std::vector<std::string>{"cliente_id_orbel", "cliente", "producto_id_orbel", "sku",
                                                     "producto", "cantidad_90d", "cantidad_habitual_90d",
                                                     "variacion_volumen_pct", "nivel_volumen"}));
    // Moves forward just for cases that expect a row, so it pairs each of them with the next row
    // of the result; the final count then catches rows nobody expected.
    std::size_t fila = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cliente);
        if (!c.nivel) continue;
        // Stops the test before reading past the end when a row is missing.
        ASSERT_LT(fila, t.filas());
        EXPECT_EQ(t.enteros("cliente_id_orbel")[fila], c.cliente);
        EXPECT_EQ(t.reales("cantidad_90d")[fila], c.actual);
        EXPECT_EQ(t.reales("cantidad_habitual_90d")[fila], c.habitual);
        EXPECT_DOUBLE_EQ(t.reales("variacion_volumen_pct")[fila], c.actual / c.habitual - 1);
        EXPECT_EQ(t.textos("nivel_volumen")[fila], c.nivel);
        EXPECT_EQ(t.textos("sku")[fila], "SKU7");
        ++fila;
    }
    EXPECT_EQ(t.filas(), fila);
}

TEST(RecuperarSku, EjecucionSobreElAlmacen) {
    Historial h;
    h.cliente(1, "Cliente abandono");
    h.cliente(2, "Cliente volumen");
    h.producto(1, "Aceite", "A-1");
    h.producto(2, "Harina");
    // Client 1 bought product 1 every 30 days, stopped 240 days before the cut,
    // and keeps buying product 2 every 10 days.
    for (const Fecha f : fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30})) h.linea(f, 1, 1, 100);
    // These eight dates lie in the last 70 days, within the current block. Client 1 therefore
    // stays a current buyer, and product 2 has no earlier amount from which to fall.
    for (const Fecha f : fechas_con_gaps(CORTE, 0, {10, 10, 10, 10, 10, 10, 10})) h.linea(f, 1, 2, 10);
    // Client 2: 100 units of product 2 in each earlier block, 20 now.
    for (int k = 1; k <= 4; ++k) h.linea(CORTE - 90 * k - 10, 2, 2, 50, 100);
    h.linea(CORTE - 1, 2, 2, 10, 20);
    h.linea(CORTE - 1, 2, 1, 10, 1);  // keeps product 1 active

    // Takes just the company id; the sales come from the store that h has filled, and the cut date
    // from the data, whose latest sale is on CORTE.
    const ResultadoRecuperarSku r = ejecutar_recuperar_sku(1);
    EXPECT_EQ(r.fecha_corte, CORTE);
    ASSERT_EQ(r.sku_abandonados.filas(), 1u);
    EXPECT_EQ(r.sku_abandonados.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(r.sku_abandonados.textos("sku")[0], "A-1");
    EXPECT_EQ(r.sku_abandonados.textos("producto")[0], "Aceite");
    EXPECT_EQ(r.sku_abandonados.textos("cliente")[0], "Cliente abandono");
    ASSERT_EQ(r.caidas_volumen.filas(), 1u);
    EXPECT_EQ(r.caidas_volumen.enteros("cliente_id_orbel")[0], 2);
    EXPECT_EQ(r.caidas_volumen.textos("nivel_volumen")[0], "CRÍTICA");
    // Product 2 was created without a code, which must arrive as a null and not as some text.
    EXPECT_FALSE(r.caidas_volumen.textos("sku").valido(0));
}

TEST(RecuperarSku, ErroresYTablasVacias) {
    Historial h;
    h.cliente(1, "Uno");
    h.producto(1, "P");
    h.linea(CORTE, 1, 1, 10);
    // The history belongs to company 1, so company 2 has nothing to analyse and must raise
    // ErrorValor with this exact text.
    try {
        ejecutar_recuperar_sku(2);
        FAIL() << "sin error";
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "La empresa no tiene información suficiente para analizar productos.");
    }
    // A single sale is enough to run: too little history for either rule gives empty tables and a
    // cut date, not an error.
    const ResultadoRecuperarSku r = ejecutar_recuperar_sku(1);
    EXPECT_EQ(r.fecha_corte, CORTE);
    EXPECT_EQ(r.sku_abandonados.filas(), 0u);
    EXPECT_EQ(r.caidas_volumen.filas(), 0u);
}

TEST(RecuperarSku, LaEjecucionEquivaleALosDetectoresSobreLaCarga) {
    Historial h;
    h.cliente(1, "Uno");
    h.cliente(2, "Dos");
    h.producto(1, "Aceite", "A-1");
    h.producto(2, "Harina");
    h.producto(3, "Sal", "S-3");
    for (const Fecha f : fechas_con_gaps(CORTE, 240, {30, 30, 30, 30, 30})) h.linea(f, 1, 1, 100, 2);
    // The second abandoned pair: 64 / 8 = 8 reaches the factor, and a cycle of 8 days is outside
    // the short-cycle floor.
    for (const Fecha f : fechas_con_gaps(CORTE, 64, {8, 8, 8, 8, 8, 8})) h.linea(f, 1, 3, 15, 1);
    for (const Fecha f : fechas_con_gaps(CORTE, 0, {10, 10, 10, 10, 10, 10, 10})) h.linea(f, 1, 2, 10);
    for (int k = 1; k <= 4; ++k) h.linea(CORTE - 90 * k - 10, 2, 2, 50, 100);
    // Against a usual 100, these 40 units are the one expected drop. The 500 adjustment units
    // below would hide it if they counted.
    h.linea(CORTE - 1, 2, 2, 10, 40);
    h.linea(CORTE - 1, 2, 1, 10, 1);
    h.linea(CORTE - 2, 2, 3, 10, 1);
    h.linea(CORTE - 3, 2, 2, 10, 500, "AJUSTE");
    // Written directly to the table to store values that are not numbers and a date that is not a
    // date. Both routes have to treat these rows alike, and the row counts below must hold with
    // them present.
    h.con().exec(
        "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, "
        "cantidad, venta_neta) VALUES (1, 1, '2024-12-30', 'VENTA', 2, 2, 'x', 'y'), "
        "(1, 1, 'sin fecha', 'VENTA', 2, 2, 7, 7)");

    const ResultadoRecuperarSku r = ejecutar_recuperar_sku(1);
    const Tabla datos = cargar_datos_sku(1);
    EXPECT_EQ(datos.nombres(),
              (std::vector<std::string>{"fecha", "cliente_id_orbel", "producto_id_orbel", "razon_social", "sku_origen",
                                        "producto", "cantidad", "venta_neta", "tratamiento_movimiento"}));
    // Hides the helper function of the same name: here the client states come from the real client
    // analysis, not from a hand-made list.
    const Tabla perfiles = core::motores::recuperar::ejecutar_recuperar(1).resultado_clientes;
    // Uses the cut date returned by the run, so both routes measure from the same day.
    const Tabla abandonos = detectar_sku_abandonado(datos, perfiles, r.fecha_corte);
    const Tabla caidas = detectar_caida_volumen(datos, perfiles, r.fecha_corte);
    EXPECT_EQ(r.sku_abandonados.filas(), 2u);
    EXPECT_EQ(r.caidas_volumen.filas(), 1u);
    // Compares whole tables, so a difference between the run and the direct calls shows even where
    // the row counts agree.
    EXPECT_TRUE(historial_prueba::tablas_iguales(r.sku_abandonados, abandonos));
    EXPECT_TRUE(historial_prueba::tablas_iguales(r.caidas_volumen, caidas));
}
