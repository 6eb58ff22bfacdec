// The decision dashboards: products of the frozen emission against the
// previous month, client repurchase windows and their summary, and the
// assembled model with its reading texts.
#include <gtest/gtest.h>

#include "core/servicios/datos/estado_datos.hpp"

#include "core/servicios/pronostico_decision_prueba.hpp"

namespace {

using namespace pruebas::pronostico_decision;
namespace d = pd::detalle;
using core::plataforma::Valor;

// The explicit std::string makes the Valor hold text; an absent value is written as Valor{}
// instead, and the tests keep the two apart.
Valor txt(const char* s) { return Valor{std::string(s)}; }

// Builds one product row of an emission. A nullopt in unidades means the product has no point
// forecast, which is different from a forecast of 0.0; the third field stays empty because these
// tests do not use it.
pd::FilaPronosticoProducto sku(Valor id, std::optional<double> unidades, const char* segmento = "REGULAR") {
    return {std::move(id), unidades, std::nullopt, txt(segmento)};
}

// ---- products ----------------------------------------------------------------------------

TEST(PronosticoDecisionProductos, CatalogoConColumnasAlternativas) {
    Carpeta carpeta;
    auto c = carpeta.comercial();
    // This table has neither the column names nor the key of esquema_comercial, so the reader must
    // find id, name and code under other headings. Row 17 fills both name columns to show that
    // producto wins over nombre, with its padding trimmed. Row 18 has a null name, a blank one and
    // no code. Row 30 carries as its code the id of another product.
    c.exec(
        "CREATE TABLE productos (id INTEGER, nombre TEXT, producto TEXT, codigo TEXT);"
        "INSERT INTO productos VALUES (17, 'ignorado', '  Aceite 1L  ', 'ab-12'), (18, NULL, '  ', NULL),"
        "(30, NULL, 'Treinta', '17')");
    const auto cat = d::_product_catalog(c);
    // A code is indexed both as stored and upper-cased, and both keys lead to the same entry,
    // whose sku keeps the stored spelling.
    for (const char* k : {"ab-12", "AB-12"}) {
        ASSERT_TRUE(cat.count(k)) << k;
        EXPECT_EQ(cat.at(k).producto, "Aceite 1L");
        EXPECT_EQ(cat.at(k).sku, "ab-12");
    }
    EXPECT_EQ(cat.at("17").producto, "Treinta");  // product 30's code, read later, holds the key
    // With no usable name the label is built from the id, and a null code becomes an empty string.
    EXPECT_EQ(cat.at("18").producto, "Producto 18");
    EXPECT_EQ(cat.at("18").sku, "");
    // Three ids and two spellings of one code make five keys; the code "17" adds none because it
    // replaces the entry that id 17 had made.
    EXPECT_EQ(cat.size(), 5u);  // 17, ab-12, AB-12, 18, 30
}

TEST(PronosticoDecisionProductos, ActualesDelMesAnteriorYDelObjetivo) {
    Carpeta carpeta;
    // No database exists yet. The previous month comes from the calendar alone, so January 2025
    // still gives December 2024 across the year change, while the sales map stays empty.
    auto r = d::_product_actuals(1, std::string("2025-01"));
    EXPECT_EQ(r.previous_month, "2024-12");
    EXPECT_TRUE(r.by_product.empty());
    {
        auto c = carpeta.comercial();
        esquema_comercial(c);
        // Only the December sale belongs to the previous month. In January product 17 nets 5 - 2 =
        // 3: the negative quantity is subtracted, while the AJUSTE row and the row of company 2
        // are left out, although either would add 8.
        venta(c, "2024-12-05", 17, 4.0);
        venta(c, "2025-01-05", 17, 5.0);
        venta(c, "2025-01-06", 17, -2.0);
        venta(c, "2025-01-07", 17, 8.0, std::string("AJUSTE"));
        venta(c, "2025-01-08", 17, 8.0, std::string("VENTA"), 2);
        // The two sales of product 9 cancel out, yet the product must stay in the target map with
        // 0.0 rather than disappear.
        venta(c, "2025-01-09", 9, 3.0);
        venta(c, "2025-01-10", 9, -3.0);
    }
    r = d::_product_actuals(1, std::string("2025-01"));
    EXPECT_EQ(r.by_product, (std::map<std::string, double>{{"17", 4.0}}));
    EXPECT_EQ(r.target_by_product, (std::map<std::string, double>{{"17", 3.0}, {"9", 0.0}}));
    // Without a target month there is no previous month to derive and no target sales to add up.
    r = d::_product_actuals(1, std::nullopt);
    EXPECT_FALSE(r.previous_month);
    EXPECT_TRUE(r.target_by_product.empty());
}

TEST(PronosticoDecisionProductos, ResolucionRankingMovimientoYFamilias) {
    Carpeta carpeta;
    {
        auto c = carpeta.comercial();
        esquema_comercial(c);
        c.exec(
            "INSERT INTO productos VALUES (17, 'Diecisiete', 'P17'), (42, 'Cuarenta y dos', 'X42'),"
            "(5, 'Cinco', 'ABC-9')");
        // July is the month before the August target, so these quantities, 10 and 8, are the bases
        // that the forecasts below are compared with.
        venta(c, "2025-07-03", 17, 10.0);
        venta(c, "2025-07-04", 5, 8.0);
    }
    pd::Emision e;
    // Each row takes a different path through product resolution, and the order matters because
    // three of them tie at 5 units. The first is only 0.005 above its July sales, a difference too
    // small to count as a rise.
    e.sku = {sku(txt("P-17"), 10.005, "REGULAR"),          // trailing digits reach product 17: stable
             sku(txt("0042"), 5.0, "INTERMITENTE"),        // "0042" is not "42"
             sku(txt("abc-9"), 0.0, "VOLATIL"),            // upper-cased code; falls from 8
             sku(Valor{}, 5.0, "HISTORIAL_INSUFICIENTE"),  // no id at all
             sku(txt("X1"), std::nullopt),                 // no point: not listed
             sku(txt("X1"), 5.0, "")};
    const auto t = d::_product_dashboard(1, &e, std::string("2025-08"));
    // Six rows go in and the one without a point is dropped. This is an ASSERT because the checks
    // below index filas up to 4.
    ASSERT_EQ(t.productos, 5);
    EXPECT_EQ(t.previous_month, "2025-07");
    EXPECT_EQ(t.filas[0].producto, "Diecisiete");
    EXPECT_EQ(t.filas[0].ultimo_mes_unidades, 10.0);
    // An id that finds no product is shown with an "ID-" prefix as its sku and keeps its leading
    // zeros, also in the generated name.
    EXPECT_EQ(t.filas[1].sku, "ID-0042");  // equal forecasts keep the emission's order
    EXPECT_EQ(t.filas[1].producto, "Producto 0042");
    EXPECT_EQ(t.filas[2].sku, "");
    EXPECT_EQ(t.filas[2].producto, "Producto sin identificar");
    EXPECT_EQ(t.filas[3].producto, "Producto X1");
    // An empty segment has its own behaviour text in the row, although the segment summary below
    // adds the row to "Poca historia".
    EXPECT_EQ(t.filas[3].comportamiento, "Sin clasificación");
    EXPECT_EQ(t.filas[4].producto, "Cinco");
    EXPECT_EQ(t.filas[4].diferencia_unidades, -8.0);
    // A product with no sales in July is compared with zero once the store exists, so all five
    // listed rows are comparable. The three rows of 5 units rise from 0, product 5 falls from 8 to
    // 0 and product 17 stays level.
    EXPECT_EQ(t.comparables, 5);
    EXPECT_EQ(t.suben, 3);
    EXPECT_EQ(t.bajan, 1);
    EXPECT_EQ(t.estables, 1);
    // 10.005 + 5 + 5 + 5 + 0 = 25.005, compared with a tolerance because the sum is done in
    // floating point.
    EXPECT_DOUBLE_EQ(t.subtotal_unidades, 25.005);
    EXPECT_EQ(t.top_productos.size(), 5u);
    // With fewer than ten products the top ten hold the whole subtotal, so the share is exactly 1.
    EXPECT_EQ(t.top10_participacion, 1.0);
    ASSERT_EQ(t.segmentos.size(), 3u);  // "Otros" forecasts 0 units and is left out
    // Segments are ordered by units: 10.005 for regular sales, 10 for little history and 5 for
    // sporadic purchases.
    EXPECT_EQ(t.segmentos[0].label, "Ventas regulares");
    EXPECT_EQ(t.segmentos[1].label, "Poca historia");  // two rows, 10 units
    EXPECT_EQ(t.segmentos[2].label, "Compras esporádicas");
}

TEST(PronosticoDecisionProductos, SinEmisionNiBase) {
    Carpeta carpeta;
    // A null emission is valid input and gives an empty dashboard. The previous month is still
    // filled in, since it depends only on the target month.
    const auto t = d::_product_dashboard(1, nullptr, std::string("2025-08"));
    EXPECT_EQ(t.productos, 0);
    EXPECT_FALSE(t.top10_participacion);
    EXPECT_EQ(t.previous_month, "2025-07");
    pd::Emision e;
    // A single forecast of zero makes the total zero, so the top ten share has no value instead of
    // a division by zero, and no segment is listed.
    e.sku = {sku(txt("1"), 0.0)};
    const auto ceros = d::_product_dashboard(1, &e, std::string("2025-08"));
    // With no commercial database there is nothing to compare with. This differs from a product
    // without sales in an existing store, which counts as having sold 0.
    EXPECT_EQ(ceros.comparables, 0);
    EXPECT_FALSE(ceros.top10_participacion);
    EXPECT_TRUE(ceros.segmentos.empty());
    // The reader must not leave an empty database behind when it looks for one that is missing.
    EXPECT_FALSE(std::filesystem::exists(d::COMMERCIAL_DB()));
}

// ---- clients -----------------------------------------------------------------------------

struct Oportunidad {
    // The tests fill this struct by position, so the order of the fields is part of its use. Only
    // the client has no default; the other defaults describe an open repurchase row that the
    // window query accepts, so {5} is enough when a test is about the client.
    std::int64_t cliente;
    const char* familia = "ANTICIPAR";
    const char* detector = "COMPRA";
    // An empty optional is stored as NULL, here and in the amount and the product, which lets a
    // test tell a missing confidence from a low one.
    std::optional<double> confianza;
    std::optional<double> importe;
    const char* estado = "PENDIENTE";
    std::optional<std::int64_t> producto;
    const char* descripcion = "";
};

// A commercial database with its tables, ready for clients and opportunities. Carpeta is a base
// rather than a member so that the folder exists before c opens its file in it and outlives that
// connection.
struct BaseClientes : Carpeta {
    SQLite::Database c = comercial();
    // The last opportunity id given out. Ids grow in the order of the calls, so rows that tie on
    // every sort key have a known original order.
    std::int64_t ids = 0;
    BaseClientes() { esquema_comercial(c); }

    // Writes the client, always for company 1, and its result for one run. The client row is
    // replaced if it exists, so the same client can be given a result in a second run without a
    // key clash. Regularity and next purchase date are optional because the window reader has to
    // cope with their absence.
    void cliente(std::int64_t id, const char* nombre, std::optional<std::string> proxima = {},
                 std::optional<double> regularidad = {}, std::int64_t ejecucion = 2) {
        SQLite::Statement s(c, "INSERT OR REPLACE INTO clientes VALUES (?, 1, ?)");
        s.bind(1, static_cast<int64_t>(id));
        s.bind(2, nombre);
        s.exec();
        SQLite::Statement r(c, "INSERT INTO resultado_cliente VALUES (?, ?, ?, '2025-07-01', 30, ?)");
        r.bind(1, static_cast<int64_t>(ejecucion));
        r.bind(2, static_cast<int64_t>(id));
        // Binding with an index and no value stores NULL.
        proxima ? r.bind(3, *proxima) : r.bind(3);
        regularidad ? r.bind(4, *regularidad) : r.bind(4);
        r.exec();
    }
    // Adds one opportunity to a run, by default run 2. The level and the recommended action are
    // not listed in the insert and so stay NULL, and the tables declare no foreign keys, so the
    // product id may point to no row.
    void oportunidad(const Oportunidad& o, std::int64_t ejecucion = 2) {
        SQLite::Statement s(c,
                            "INSERT INTO oportunidades (oportunidad_id, ejecucion_id, cliente_id_orbel, "
                            "producto_id_orbel, familia, detector, confianza, importe_referencia, estado, "
                            "descripcion) VALUES (?,?,?,?,?,?,?,?,?,?)");
        s.bind(1, static_cast<int64_t>(++ids));
        s.bind(2, static_cast<int64_t>(ejecucion));
        s.bind(3, static_cast<int64_t>(o.cliente));
        o.producto ? s.bind(4, static_cast<int64_t>(*o.producto)) : s.bind(4);
        s.bind(5, o.familia);
        s.bind(6, o.detector);
        o.confianza ? s.bind(7, *o.confianza) : s.bind(7);
        o.importe ? s.bind(8, *o.importe) : s.bind(8);
        s.bind(9, o.estado);
        s.bind(10, o.descripcion);
        s.exec();
    }
};

// Reduces the windows to their client names in order, so one comparison checks both selection and
// sorting. std::get throws if a name is not text, which fails the test.
std::vector<std::string> clientes_de(const pd::VentanasClientes& v) {
    std::vector<std::string> r;
    for (const auto& f : v.filas) r.push_back(std::get<std::string>(f.cliente));
    return r;
}

TEST(PronosticoDecisionClientes, SeleccionDeVentanasDeLaUltimaCorrida) {
    BaseClientes b;
    // Run 2 is the latest of company 1 and the one its windows come from; run 3 belongs to company
    // 2 and has no opportunities.
    b.c.exec(
        "INSERT INTO ejecuciones_orbel (ejecucion_id, empresa_id) VALUES (1, 1), (2, 1), (3, 2);"
        "INSERT INTO productos VALUES (4, 'Aceite', 'AC-4')");
    // The last day of the target month still belongs to it.
    b.cliente(1, "Ferretería Centro", "2025-09-30");
    // The general public is not a client to call. The name is recognised with or without accents,
    // in either case and with a branch after it, but "PUBLICO GENERALES" below is a different name
    // and stays.
    b.cliente(2, "PUBLICO EN GENERAL SUCURSAL 2");
    b.cliente(3, "Público en general");
    b.cliente(4, "PUBLICO GENERALES", "2025-09-30 00:00:00");
    // One day after the target month, so this client is dropped when a month is given.
    b.cliente(5, "Fuera de mes", "2025-10-01");
    // A day-first date cannot be matched to the month and is dropped like a date outside it,
    // whereas a client with no date at all is kept.
    b.cliente(6, "Fecha al revés", "30/09/2025");
    b.cliente(7, "Sin fecha");
    // A confidence of 80.0 is read as a percentage and becomes 0.8, so it sorts between the 0.9
    // and 0.75 of the same client.
    b.oportunidad({1, "ANTICIPAR", "X", 80.0, 100.0, "PENDIENTE", 4});
    b.oportunidad({1, "ANTICIPAR", "RECOMPRA", 0.75, 50.0, "EN_GESTION", 99});  // product row missing
    // Any engine's row whose texts name a repurchase is a window: a lapsed
    // client's "RECOMPRA VENCIDA" passes by its detector.
    b.oportunidad(
        {1, "RECUPERAR", "RECOMPRA VENCIDA", 0.9, 70.0, "EN_GESTION", {}, "Contactar para revisar la recompra"});
    b.oportunidad({2});
    b.oportunidad({3});
    // States are compared without regard to case but with their spaces: " HECHO" does not match
    // the closed state and the row stays, while the lower-case "hecho" further down is dropped.
    b.oportunidad({4, "ANTICIPAR", "X", 0.7, 0.0, " HECHO"});
    b.oportunidad({5});
    b.oportunidad({6});
    b.oportunidad({7, "VIZAZIZO", "PRECIO"});                                         // no repurchase word
    b.oportunidad({7, "VIZAZIZO", "PRECIO", {}, {}, "hecho", {}, "Compra próxima"});  // closed
    // Upper-cased, "próxima" names a next purchase whatever the family.
    b.oportunidad({7, "VIZAZIZO", "PRECIO", {}, 30.0, "POSPUESTO", {}, "Compra próxima estimada"});
    b.oportunidad({7, "ANTICIPAR", "PROXIMA COMPRA", {}, 30.0, "POSPUESTO"});
    b.oportunidad({1}, 1);  // an older run is never read

    const auto v = d::_client_windows(1, std::string("2025-09"));
    // Six rows survive from three clients: three of client 1, one of client 4 and two of client 7.
    // Those without a confidence come last.
    EXPECT_EQ(clientes_de(v), (std::vector<std::string>{"Ferretería Centro", "Ferretería Centro", "Ferretería Centro",
                                                        "PUBLICO GENERALES", "Sin fecha", "Sin fecha"}));
    EXPECT_EQ(v.filas[0].familia, txt("RECUPERAR"));  // confidence 0.9 first
    EXPECT_EQ(v.filas[1].producto, txt("Aceite"));
    EXPECT_EQ(v.filas[1].sku, txt("AC-4"));
    EXPECT_EQ(v.filas[2].producto, txt("—"));
    EXPECT_EQ(v.filas[2].sku, txt(""));
    EXPECT_EQ(v.filas[1].confianza_norm, 0.8);
    EXPECT_TRUE(v.filas[2].evidencia_alta);  // 0.75 is inclusive
    EXPECT_FALSE(v.filas[3].evidencia_alta);
    EXPECT_EQ(v.filas[4].familia, txt("VIZAZIZO"));  // equal keys keep the query's order
    EXPECT_EQ(v.clientes, 3);
    EXPECT_EQ(v.relaciones, 6);
    EXPECT_EQ(v.alta_confianza, 3);
    // 70 + 100 + 50 + 0 + 30 + 30 = 280, the amounts of the six rows kept.
    EXPECT_EQ(v.importe_referencia, 280.0);

    // Without a target month no row is dropped by its date.
    EXPECT_EQ(d::_client_windows(1, std::nullopt).relaciones, 8);
    // Company 2 has a run without opportunities and company 9 has no run at all; both give an
    // empty result and no error.
    EXPECT_EQ(d::_client_windows(2, std::string("2025-09")).relaciones, 0);
    EXPECT_EQ(d::_client_windows(9, std::string("2025-09")).relaciones, 0);
}

TEST(PronosticoDecisionClientes, EvidenciaYOrdenDeLasVentanas) {
    BaseClientes b;
    b.c.exec("INSERT INTO ejecuciones_orbel (ejecucion_id, empresa_id) VALUES (2, 1)");
    // Clients 1 and 2 differ only in the case of the first letter, so their order shows the last
    // sort key at work.
    b.cliente(1, "ferretería Centro", {}, 0.9);
    b.cliente(2, "Ferretería Centro", {}, 0.9);
    b.cliente(3, "Regular", {}, 0.9);
    b.cliente(4, "Nula");
    b.cliente(5, "Grande");
    b.oportunidad({1, "ANTICIPAR", "X", {}, 10.0});  // regularity alone decides: high
    b.oportunidad({2, "ANTICIPAR", "X", {}, 10.0});
    // The regularity of 0.9 cannot rescue a confidence of 0.7, and the amount of 99, the largest
    // here, does not lift the row above those with high evidence.
    b.oportunidad({3, "ANTICIPAR", "X", 0.7, 99.0});  // a present confidence decides alone: low
    b.oportunidad({4, "ANTICIPAR", "X"});
    b.oportunidad({5, "ANTICIPAR", "X", 0.9, 20.0});
    const auto v = d::_client_windows(1, std::string("2025-09"));
    // High evidence comes first. The two equal rows are then ordered by name with case respected,
    // so "F" precedes "f" although client 1 was inserted earlier.
    EXPECT_EQ(clientes_de(v),
              (std::vector<std::string>{"Grande", "Ferretería Centro", "ferretería Centro", "Regular", "Nula"}));
    EXPECT_FALSE(v.filas[4].confianza_norm);
    EXPECT_FALSE(v.filas[4].regularidad_norm);
    EXPECT_FALSE(v.filas[4].evidencia_alta);
}

// Builds a window row by hand for the functions that need no database. An empty client or date
// becomes an absent value; the other texts stay as empty strings, so both forms of missing data
// reach the code under test.
pd::FilaVentana ventana(const char* cliente, const char* producto, const char* fecha, double importe,
                        const char* detector = "", const char* descripcion = "", const char* accion = "") {
    pd::FilaVentana f;
    f.cliente = cliente[0] ? txt(cliente) : Valor{};
    f.producto = txt(producto);
    f.fecha_proxima_compra = fecha[0] ? txt(fecha) : Valor{};
    f.importe_referencia = Valor{importe};
    f.detector = txt(detector);
    f.descripcion = txt(descripcion);
    f.accion_recomendada = txt(accion);
    return f;
}

TEST(PronosticoDecisionClientes, SenalesDeLasVentanas) {
    // The label comes from words in the detector, the description and the action, whatever their
    // case. When two words compete there is a fixed precedence: "recuperar" beats "riesgo" in the
    // second case, and "RIESGO" beats "caída" in the fifth. A row with none of the words falls to
    // "Otra señal".
    const std::vector<std::pair<pd::FilaVentana, const char*>> casos{
        {ventana("a", "", "", 0, "PRECIO"), "Otra señal"},
        {ventana("a", "", "", 0, "recuperar", "riesgo"), "Cliente por recuperar"},
        {ventana("a", "", "", 0, "", "", "Anticipar compra"), "Compra próxima"},
        {ventana("a", "", "", 0, "", "una caída de compra"), "Compra en caída"},
        {ventana("a", "", "", 0, "RIESGO", "caída"), "Cliente en riesgo"},
        {ventana("a", "", "", 0, "", "recompra próxima"), "Recompra próxima"}};
    for (const auto& [fila, etiqueta] : casos) EXPECT_EQ(d::_signal_label(fila), etiqueta);
}

TEST(PronosticoDecisionClientes, TableroPorClienteProductoYSemana) {
    pd::VentanasClientes v;
    // Deliberately not the sum of the rows, which is 15, to show that the dashboard carries this
    // total over instead of adding it up again.
    v.importe_referencia = 123.0;
    // The dates sit on the edges of the week ranges: 7 and 8, 21 and 22. One lies in the next
    // month and one has a time of day. A dash or a blank as product counts as no product.
    v.filas = {ventana("B", "Aceite", "2026-11-07", 5, "RECOMPRA"),
               ventana("A", "Sal", "2026-11-08", 0),
               ventana("B", "Aceite", "2026-11-21", 7),
               ventana("", "—", "2026-11-22", 1),
               ventana("C", " ", "2026-12-01", 2),
               ventana("D", "Sal", "2026-11-05 10:30:00", 0)};
    const auto t = d::_client_dashboard(v, std::string("2026-11"));
    ASSERT_EQ(t.top_clientes.size(), 5u);
    EXPECT_EQ(t.top_clientes[0].cliente, "B");
    // The two rows of client B are added, 5 + 7 = 12; C follows with 2, the unnamed client with 1,
    // and A and D tie at 0.
    EXPECT_EQ(t.top_clientes[0].valor, 12.0);
    EXPECT_EQ(t.top_clientes[3].cliente, "A");  // equal amounts keep their first appearance
    EXPECT_EQ(t.top_clientes[1].cliente, "C");
    EXPECT_EQ(t.top_clientes[2].cliente, "Sin nombre");
    ASSERT_EQ(t.senales.size(), 2u);
    EXPECT_EQ(t.senales[0].label, "Otra señal");
    // Only the first row names a repurchase; the other five carry no signal word.
    EXPECT_EQ(t.senales[0].valor, 5);
    ASSERT_EQ(t.top_productos.size(), 2u);
    EXPECT_EQ(t.top_productos[0].producto, "Aceite");  // tie at 2: first appearance
    EXPECT_EQ(t.con_producto, 4);
    // The December row has a full date but not in the target month, so it is not counted here and
    // goes to "Sin día exacto" below.
    EXPECT_EQ(t.con_fecha_exacta, 5);
    std::vector<std::pair<std::string, std::int64_t>> semanas;
    for (const auto& s : t.semanas) semanas.emplace_back(s.label, s.valor);
    EXPECT_EQ(semanas, (std::vector<std::pair<std::string, std::int64_t>>{
                           {"1–7", 2}, {"8–14", 1}, {"15–21", 1}, {"22–fin", 1}, {"Sin día exacto", 1}}));
    EXPECT_EQ(t.valor_referencia, 123.0);

    // Without a month no date can be placed in a week, so all six rows fall into a single range.
    const auto sin_mes = d::_client_dashboard(v, std::nullopt);
    ASSERT_EQ(sin_mes.semanas.size(), 1u);
    EXPECT_EQ(sin_mes.semanas[0].valor, 6);
}

// ---- the model ---------------------------------------------------------------------------

TEST(PronosticoDecisionModelo, HistoriaSegunLaVariacion) {
    // Only the fields the sentence needs are set. The percentage is taken from
    // variation_vs_previous and not worked out again from the units, so each case can change it
    // alone.
    pd::ModeloPronosticoDecision m;
    m.target_label = "Agosto 2025";
    m.forecast_units = 1250.0;
    m.previous_month_units = 1150.0;
    // The band for "very close" includes 0.015 on both sides. Just beyond it, 0.0151 is 1.51% and
    // is written as 2%; the direction is put in words, so a fall shows no minus sign.
    const std::vector<std::pair<double, std::string>> casos{{0.015, "muy cerca del nivel del mes anterior"},
                                                            {-0.015, "muy cerca del nivel del mes anterior"},
                                                            {0.0151, "2% por encima del mes anterior"},
                                                            {-0.2, "20% por debajo del mes anterior"},
                                                            {0.087, "9% por encima del mes anterior"}};
    for (const auto& [var, texto] : casos) {
        m.variation_vs_previous = var;
        EXPECT_EQ(d::_story(m), "Para Agosto 2025, DORVA estima 1,250 unidades, " + texto + ".");
    }
    m.clients.clientes = 12;
    m.variation_vs_previous = 0.087;
    EXPECT_EQ(d::_story(m),
              "Para Agosto 2025, DORVA estima 1,250 unidades, 9% por encima del mes anterior. Hay 12 clientes con una "
              "ventana de recompra detectada para apoyar la lectura comercial.");
    m.clients.clientes = 1;
    EXPECT_NE(d::_story(m).find(" Hay 1 cliente con una ventana de recompra detectada"), std::string::npos);
    m.clients.clientes = 0;
    // A previous month of zero removes the comparison even though the variation still holds 0.087,
    // and zero clients remove the second sentence.
    m.previous_month_units = 0.0;
    m.forecast_units = 12345.6;
    EXPECT_EQ(d::_story(m), "Para Agosto 2025, DORVA estima 12,346 unidades.");
    // A month already closed was estimated, as its progress line says it closed.
    m.target_closed = true;
    EXPECT_EQ(d::_story(m), "Para Agosto 2025, DORVA estimó 12,346 unidades.");
}

TEST(PronosticoDecisionModelo, AvanceDelMesConEmisionYVentas) {
    Carpeta carpeta;
    {
        // The inner block closes this connection before the service opens the file itself.
        auto c = carpeta.comercial();
        esquema_comercial(c);
        c.exec("INSERT INTO productos VALUES (1, 'Uno', 'U1')");
        venta(c, "2025-07-10", 1, 800.0);
        venta(c, "2025-08-01", 1, 900.0);
        // The latest sale sets the data cutoff, so August is still open on the 14th.
        venta(c, "2025-08-14", 1, 30.0);
    }
    auto a = auditoria_del_sistema();
    corrida(a, 1, "2025-08", "2025-07-28T09:00:00+00:00");
    prediccion(a, 1, "EMPRESA", "EMPRESA", R"({"importe":null,"unidades":1500})");
    prediccion(a, 1, "SKU", "1", R"({"importe":10.0,"segmento":"REGULAR","unidades":1500})");
    // A higher run id for an earlier month does not displace August as the target; this run
    // appears in the history and in the count of emissions.
    corrida(a, 2, "2025-06", "2025-05-28T09:00:00+00:00");
    prediccion(a, 2, "EMPRESA", "EMPRESA", R"({"unidades":700})");

    const auto m = pd::analizar_pronostico_decision(1);
    EXPECT_EQ(m.target_month, "2025-08");
    EXPECT_EQ(m.data_cutoff, "2025-08-14");
    EXPECT_TRUE(m.has_target_actuals);
    EXPECT_EQ(m.target_actual_units, 930.0);
    // 900 + 30 = 930 units sold out of 1500 forecast give 0.62.
    EXPECT_DOUBLE_EQ(*m.progress_vs_forecast, 0.62);
    EXPECT_EQ(m.progress_text, "Lo vendido hasta 2025-08-14 representa 62% del pronóstico del mes.");
    EXPECT_EQ(m.previous_month_units, 800.0);
    // 1500 against 800 is a rise of 0.875, written as 88%.
    EXPECT_EQ(m.story, "Para Agosto 2025, DORVA estima 1,500 unidades, 88% por encima del mes anterior.");
    EXPECT_EQ(m.products_with_forecast, 1);
    EXPECT_EQ(m.products.filas[0].producto, "Uno");
    EXPECT_TRUE(m.forecast_schema_ok);
    EXPECT_EQ(m.forecast_message, "OK | 2 emisión(es) | total empresa legible en 2");
    ASSERT_EQ(m.history.size(), 3u);  // 2025-06 forecast only, 2025-07 actual only, 2025-08 both
    EXPECT_EQ(m.history[0].mes, "2025-06");
    EXPECT_FALSE(m.history[0].real_unidades);
    EXPECT_EQ(m.history[0].pronostico_unidades, 700.0);
    EXPECT_FALSE(m.history[1].pronostico_unidades);
    EXPECT_EQ(m.history[2].real_unidades, 930.0);
    EXPECT_EQ(m.history[2].pronostico_unidades, 1500.0);
}

// An emission for a month the data have passed: the store holds that whole
// month, and the screen says what it sold against the forecast; a month after
// the cut has no sales yet.
TEST(PronosticoDecisionModelo, UnMesQueElCorteYaPasoEstaCerrado) {
    Carpeta carpeta;
    {
        auto c = carpeta.comercial();
        esquema_comercial(c);
        venta(c, "2025-06-03", 1, 400.0);
        venta(c, "2025-06-28", 1, 200.0);
        // This August sale moves the cutoff past June, which is what closes the month; it adds
        // nothing to the June total of 400 + 200.
        venta(c, "2025-08-14", 1, 30.0);
    }
    auto a = auditoria_del_sistema();
    corrida(a, 1, "2025-06", "2025-05-28T09:00:00+00:00");
    prediccion(a, 1, "EMPRESA", "EMPRESA", R"({"unidades":700})");
    auto m = pd::analizar_pronostico_decision(1);
    EXPECT_EQ(m.target_month, "2025-06");
    EXPECT_TRUE(m.has_target_actuals);
    EXPECT_TRUE(m.target_closed);
    EXPECT_EQ(m.target_actual_units, 600.0);
    // 600 of 700 is 0.857, written as 86%.
    EXPECT_EQ(m.progress_text, "Junio 2025 cerró con 600 unidades vendidas: 86% del pronóstico del mes.");

    // A later emission for the same month takes the place of the first. With a forecast of 0 there
    // is no ratio, but the closing sales are still reported.
    corrida(a, 2, "2025-06", "2025-05-29T09:00:00+00:00");
    prediccion(a, 2, "EMPRESA", "EMPRESA", R"({"unidades":0})");
    m = pd::analizar_pronostico_decision(1);
    EXPECT_EQ(m.progress_text,
              "Junio 2025 cerró con 600 unidades vendidas; no hay una base suficiente para medir "
              "su avance.");

    // September lies after the cutoff of 14 August, so it is neither closed nor started, although
    // it has a forecast.
    corrida(a, 3, "2025-09", "2025-08-20T09:00:00+00:00");
    prediccion(a, 3, "EMPRESA", "EMPRESA", R"({"unidades":900})");
    m = pd::analizar_pronostico_decision(1);
    EXPECT_EQ(m.target_month, "2025-09");
    EXPECT_FALSE(m.has_target_actuals);
    EXPECT_FALSE(m.target_closed);
    EXPECT_EQ(m.progress_text, "Aún no hay ventas cargadas de Septiembre 2025 para medir el avance.");
}

TEST(PronosticoDecisionModelo, SinEmisionElMesSigueAlCorte) {
    Carpeta carpeta;
    {
        auto c = carpeta.comercial();
        esquema_comercial(c);
        // The last sale is in December, so the month proposed is the next one, in the following
        // year.
        venta(c, "2025-12-31", 1, 5.0);
    }
    auto m = pd::analizar_pronostico_decision(1);
    EXPECT_EQ(m.target_month, "2026-01");
    EXPECT_EQ(m.previous_month, "2025-12");
    // The month its forecast stands on is named, unconfirmed.
    EXPECT_EQ(m.mes_por_confirmar, "Diciembre 2025");
    EXPECT_EQ(m.story,
              "Para Enero 2026 aún no hay un pronóstico calculado. Para obtenerlo, abre VER DETALLE POR PRODUCTOS, "
              "confirma Diciembre 2025 cuando sus ventas estén completas y pulsa CALCULAR PRONÓSTICO.");
    EXPECT_EQ(m.forecast_message, "No existe orbel_forecast_audit.db");
    EXPECT_FALSE(m.forecast_schema_ok);
    EXPECT_EQ(m.progress_text, "Aún no hay ventas cargadas de Enero 2026 para medir el avance.");
    // Looking for the missing audit database must not create it.
    EXPECT_FALSE(std::filesystem::exists(d::FORECAST_DB()));

    // The store can be deleted here because the block above has already closed its connection.
    std::filesystem::remove(d::COMMERCIAL_DB());
    m = pd::analizar_pronostico_decision(1);
    EXPECT_FALSE(m.target_month);
    EXPECT_EQ(m.target_label, "—");
    EXPECT_EQ(m.previous_month_label, "—");
    // No store and no issue: no month to speak of, the shared notice instead.
    EXPECT_TRUE(m.sin_ventas);
    EXPECT_EQ(m.story, core::servicios::estado_datos::TEXTO_SIN_VENTAS);
    EXPECT_EQ(m.progress_text, "");
    EXPECT_TRUE(m.history.empty());
    EXPECT_EQ(m.products_with_forecast, 0);
    EXPECT_FALSE(std::filesystem::exists(d::COMMERCIAL_DB()));
}

TEST(PronosticoDecisionModelo, PronosticoCeroSinBaseDeAvance) {
    Carpeta carpeta;
    {
        auto c = carpeta.comercial();
        esquema_comercial(c);
        venta(c, "2025-07-10", 1, 800.0);
        venta(c, "2025-08-14", 1, 10.0);
    }
    auto a = auditoria_del_sistema();
    corrida(a, 1, "2025-08", "2025-07-28T09:00:00+00:00");
    prediccion(a, 1, "EMPRESA", "EMPRESA", R"({"unidades":0})");
    auto m = pd::analizar_pronostico_decision(1);
    EXPECT_FALSE(m.progress_vs_forecast);
    // 0 against 800 is a full fall, -1. The previous month is a valid base for the variation,
    // while the forecast of zero cannot be one for the progress.
    EXPECT_EQ(m.variation_vs_previous, -1.0);
    EXPECT_EQ(m.story, "Para Agosto 2025, DORVA estima 0 unidades, 100% por debajo del mes anterior.");
    EXPECT_EQ(m.progress_text, "No hay una base suficiente para calcular el avance del mes.");
}

TEST(PronosticoDecisionModelo, FusionDeHistoria) {
    // The entry without a month cannot be placed in the history and is dropped, so it adds no row
    // to the three expected.
    std::vector<pd::MesComercial> reales{
        {std::nullopt, 3.0, 1.0}, {std::string("2025-06"), 1.0, 2.0}, {std::string("2025-07"), 3.0, 4.0}};
    pd::Emision julio, agosto, agosto2;
    julio.mes = "2025-07";
    julio.empresa_units = 5.0;
    // A full date is cut to its month, so this emission and the next share the key "2025-08" and
    // the order of the list decides between them.
    agosto.mes = "2025-08-01";
    agosto.empresa_units = 6.0;
    agosto2.mes = "2025-08";
    const auto h = d::_merge_history(reales, {julio, agosto, agosto2});
    ASSERT_EQ(h.size(), 3u);
    // July is present on both sides and becomes one row with its 3 units sold and its 5 forecast.
    EXPECT_EQ(h[1].real_unidades, 3.0);
    EXPECT_EQ(h[1].pronostico_unidades, 5.0);
    EXPECT_EQ(h[2].mes, "2025-08");
    EXPECT_FALSE(h[2].pronostico_unidades);  // the later emission wins, its nulls included
    EXPECT_FALSE(h[2].real_unidades);
}

}  // namespace
