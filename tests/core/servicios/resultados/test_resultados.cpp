// Impact of assisted management: first real management, sales photos, case
// evaluation, summary, breakdowns and the in-memory re-filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/reglas/seguimiento_automatico.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace rv = core::servicios::resultados_v1;
namespace pf = core::plataforma;
using pf::Fecha;
using pf::Registro;
using pf::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;

// Builds a text value; a bare string literal is only a `const char*`, so the tables of this file
// go through here to get a `Valor` that surely holds a `std::string`.
Valor t(const std::string& s) { return Valor{s}; }

// Gives each test its own store and one run cut at 2026-03-31. `a` has to stay declared before
// `ejecucion`: members are initialised in declaration order and the run is created through the
// store.
struct Impacto : ::testing::Test {
    Almacen a;
    std::int64_t ejecucion = a.ejecucion("2026-03-31");

    // Writes one management row and returns its id. A row in `seguimiento_detalles` is added only
    // when a kind or an origin is given; otherwise the helper does not touch that table at all,
    // which is what lets a test work with managements that have no details.
    std::int64_t seguimiento(std::int64_t oid, const std::string& estado, const std::string& fecha,
                             const std::optional<std::string>& usuario = {},
                             const std::optional<std::string>& tipo = {},
                             const std::optional<std::string>& origen = {}) {
        SQLite::Statement s(a.con, "INSERT INTO seguimiento (oportunidad_id, estado, fecha, usuario) VALUES (?,?,?,?)");
        s.bind(1, static_cast<int64_t>(oid));
        s.bind(2, estado);
        s.bind(3, fecha);
        // Without a user the column is bound to NULL, not to an empty text, so the reader's
        // handling of a null user is exercised too.
        usuario ? s.bind(4, *usuario) : s.bind(4);
        s.exec();
        // The id is read before the detail insert, because that insert would replace the
        // connection's last row id.
        const std::int64_t id = a.con.getLastInsertRowid();
        if (tipo || origen) {
            // The table must exist before the next statement is prepared, since SQLite compiles an
            // INSERT against the schema of that moment.
            core::servicios::seguimiento_automatico::asegurar_tabla(a.con);
            SQLite::Statement d(a.con,
                                "INSERT INTO seguimiento_detalles (seguimiento_id, tipo_contacto, origen) "
                                "VALUES (?, ?, ?)");
            d.bind(1, static_cast<int64_t>(id));
            tipo ? d.bind(2, *tipo) : d.bind(2);
            // A detail written only for its kind still gets an origin, MANUAL, so such a row is
            // not mistaken for an automatic one.
            d.bind(3, origen.value_or("MANUAL"));
            d.exec();
        }
        return id;
    }
    // One opportunity of client `cliente` (family RECUPERAR) and its supervision row.
    Registro oportunidad(std::int64_t cliente, const std::string& nombre, const std::string& detector = "CAIDA",
                         const std::string& responsable = "Ana", std::int64_t ejec = 0) {
        a.cliente(cliente, nombre);
        // Zero stands for the fixture's own run; another id places the opportunity in a different
        // run.
        const auto oid =
            a.oportunidad({.ejecucion = ejec ? ejec : ejecucion, .cliente = cliente, .detector = detector});
        // The record is made by hand and its key is composed here, so client 10 gives
        // "10::RECUPERAR". Managements are looked up by key text, so this must match the key
        // stored for the opportunity, or the case would silently vanish.
        return Registro{
            {"oportunidad_id", Valor{oid}}, {"cliente_id_orbel", Valor{cliente}},
            {"cliente", t(nombre)},         {"clave_oportunidad", t(std::to_string(cliente) + "::RECUPERAR")},
            {"familia", t("RECUPERAR")},    {"detector", t(detector)},
            {"descripcion", t("")},         {"responsable", t(responsable)}};
    }
    // Asks for the first managements of company 1 through a connection opened by the service, not
    // through `a.con`, so it reads what the test has already written to the store.
    std::map<std::string, rv::PrimeraGestionReal> primeras(const std::vector<Valor>& claves) {
        auto con = rv::_conectar();
        return rv::_primera_gestion_real_por_clave(con, 1, claves);
    }
};

TEST(ImpactoReglas, GestionRealYMetricas) {
    const struct {
        const char* tipo;
        const char* estado;
        bool real;
    } casos[] = {
        {"Asignación ", "HECHO", false},
        {"GESTION", "PENDIENTE", true},
        {"GESTION", "", true},
        {"", "Sin fecha próxima", true},
        {"LLAMADA", "sin_fecha_proxima", true},
        {"", "PENDIENTE", false},
        {"", "OTRO", false},
    };
    // The kind is weighed before the state: an assignment does not count even as HECHO, and
    // "Asignación " matches despite its accent and trailing space. GESTION counts even while
    // PENDIENTE or without a state. With no kind the state decides, and "Sin fecha próxima" equals
    // "sin_fecha_proxima".
    for (const auto& c : casos) EXPECT_EQ(rv::_es_gestion_real(t(c.tipo), t(c.estado)), c.real) << c.tipo << c.estado;
    // A null kind behaves like an empty one, leaving the decision to the state.
    EXPECT_TRUE(rv::_es_gestion_real(Valor{}, t("en gestión")));

    EXPECT_EQ(rv::_tipo_metrica("MARGEN DETERIORADO"), "MARGEN");
    EXPECT_EQ(rv::_tipo_metrica("SIN COMPRA EN ÚLTIMOS 90 DÍAS"), "DIAS_SIN_COMPRA");
    EXPECT_EQ(rv::_tipo_metrica("Reactivar cartera"), "DIAS_SIN_COMPRA");
    // "SIN RECOMPRA" does not contain "SIN COMPRA", so this signal falls through to the default
    // metric, sales. A looser match on "COMPRA" would turn it into a days metric.
    EXPECT_EQ(rv::_tipo_metrica("PRODUCTO SIN RECOMPRA"), "FACTURACION");

    rv::FotoComercial ini, act;
    // Both photos are captured by reference, so every later edit of `ini` or `act` is seen by the
    // next call without rebuilding the lambda.
    auto cambio = [&](const char* tipo) { return rv::_cambio_caso(tipo, ini, act); };
    const struct {
        double a, b;
        double esperado;
        const char* direccion;
    } ventas[] = {{0, 0, 0.0, "SIN_CAMBIO"},
                  {0, 500, 100.0, "MEJORA"},
                  {1000, 0, -100.0, "DETERIORO"},
                  {1000, 1250, 25.0, "MEJORA"}};
    // Sales change is a percentage of the first photo: 1000 to 1250 is 250 / 1000, or 25. A start
    // of zero cannot be divided by, so it has fixed answers: 0 when sales stay at zero and 100
    // when they appear.
    for (const auto& v : ventas) {
        ini.venta_30d = v.a;
        act.venta_30d = v.b;
        const auto [c, u] = cambio("FACTURACION");
        EXPECT_DOUBLE_EQ(c.value(), v.esperado);
        EXPECT_EQ(u.value_or(""), "PCT");
        EXPECT_EQ(rv::_direccion(c), v.direccion);
    }
    // Margin is compared in percentage points, not relatively: (0.20 - 0.25) * 100 is -5, where a
    // relative change would be -20. The tolerance absorbs binary rounding.
    ini.margen = 0.25;
    act.margen = 0.20;
    EXPECT_NEAR(cambio("MARGEN").first.value(), -5.0, 1e-12);
    // With one margin absent there is neither a change nor a unit, rather than a change measured
    // against zero.
    act.margen.reset();
    EXPECT_FALSE(cambio("MARGEN").first || cambio("MARGEN").second);
    // Maturity is judged apart from the change: a consolidated case with nothing to measure is
    // SIN_CAMBIO_CLARO, while one not yet consolidated stays EN_SEGUIMIENTO even with a change of
    // 5.
    EXPECT_EQ(rv::_estado_resultado(std::nullopt, true), "SIN_CAMBIO_CLARO");
    EXPECT_EQ(rv::_estado_resultado(5.0, false), "EN_SEGUIMIENTO");
    // Days without purchase are subtracted the other way round, 45 - 10 = 35, so that a positive
    // number means an improvement here as in the other metrics.
    ini.dias_sin_compra = 45;
    act.dias_sin_compra = 10;
    EXPECT_DOUBLE_EQ(cambio("DIAS_SIN_COMPRA").first.value(), 35.0);
    ini.dias_sin_compra.reset();
    EXPECT_EQ(rv::_direccion(cambio("DIAS_SIN_COMPRA").first), "SIN_DATOS");
}

TEST_F(Impacto, PrimeraGestionRealPorClave) {
    // Key 2: only an assignment and an automatic closure of an imported sale.
    const auto o2 = a.oportunidad({.ejecucion = ejecucion, .cliente = 1, .clave = "2::RECUPERAR"});
    // EN_GESTION and HECHO would both count on their own state, as they do for other keys, so key
    // 2 is left out because of the assignment and the automatic closure alone.
    seguimiento(o2, "EN_GESTION", "2026-01-05", "Ana", "ASIGNACION");
    seguimiento(o2, "HECHO", "2026-01-06", "TORVANE", {}, "VENTA_IMPORTADA");
    // Key 3: an unreadable date first, then two real ones on one day (lower id wins).
    const auto o3 = a.oportunidad({.ejecucion = ejecucion, .cliente = 1, .clave = "3::RECUPERAR"});
    // This row has the lowest id of its key and a state that counts, so it would win if an
    // unreadable date were taken as the earliest instead of being skipped.
    seguimiento(o3, "HECHO", "ayer", "X", "LLAMADA");
    // Only the day is compared: this 18:00 row beats the 08:00 one stored after it. It has no
    // user, which the result gives as an empty text.
    const auto primera = seguimiento(o3, "pospuesto", "2026-02-10 18:00:00");
    seguimiento(o3, "EN_GESTION", "2026-02-10 08:00:00", "Beto");
    // Key 4: GESTION with PENDIENTE counts; an earlier PENDIENTE of no kind does not.
    const auto o4 = a.oportunidad({.ejecucion = ejecucion, .cliente = 1, .clave = "4::RECUPERAR"});
    seguimiento(o4, "PENDIENTE", "2026-01-01");
    seguimiento(o4, "PENDIENTE", "2026-01-02", "Ana", "GESTION");
    // The same key text in another company is never read.
    a.con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'OTRA')");
    a.con.exec("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (2, '2026-03-31')");
    // The last row id is that of the run inserted just above, so no other insert on this
    // connection may come between the two.
    const auto otra = a.oportunidad({.ejecucion = a.con.getLastInsertRowid(), .cliente = 1, .clave = "5::RECUPERAR"});
    seguimiento(otra, "HECHO", "2026-01-01");

    // Requested keys are trimmed and repeated ones merged, so " 3::RECUPERAR" and "3::RECUPERAR"
    // give one entry. The empty key, key 2 and the other company's key 5 simply have no entry,
    // which leaves two.
    const auto m = primeras(
        {t(" 3::RECUPERAR"), t("2::RECUPERAR"), t("4::RECUPERAR"), t("5::RECUPERAR"), t(""), t("3::RECUPERAR")});
    ASSERT_EQ(m.size(), 2u);
    const auto& g3 = m.at("3::RECUPERAR");
    EXPECT_EQ(g3.seguimiento_id, primera);
    EXPECT_EQ(g3.fecha_iso, "2026-02-10");
    EXPECT_EQ(g3.estado_inicial, "POSPUESTO");
    EXPECT_EQ(g3.responsable_evento, "");
    EXPECT_EQ(m.at("4::RECUPERAR").fecha_iso, "2026-01-02");
    EXPECT_TRUE(primeras({}).empty());
}

TEST_F(Impacto, SinTablaDeDetallesYLotes) {
    std::vector<Valor> claves;
    std::int64_t ultima = 0;
    for (int i = 0; i < 251; ++i) {
        const std::string clave = "k" + std::to_string(1000 + i);
        ultima = a.oportunidad({.ejecucion = ejecucion, .cliente = 1, .clave = clave});
        claves.push_back(t(clave));
    }
    // Names run from k1000 to k1250, so the last one is reached only if the remainder after a full
    // batch is read as well.
    seguimiento(ultima, "en gestión", "2026-01-03");  // the 251st key, in the second batch
    // Relies on consecutive opportunity ids: the one before the last belongs to k1249. PENDIENTE
    // without a kind does not count, so that key must not appear.
    seguimiento(ultima - 1, "PENDIENTE", "2026-01-03");
    const auto m = primeras(claves);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.begin()->first, "k1250");
    // The state is upper-cased with its accent, which a plain ASCII conversion would leave as "ó".
    EXPECT_EQ(m.begin()->second.estado_inicial, "EN GESTIÓN");
}

TEST_F(Impacto, FotosDeVentas) {
    a.cliente(7, "SIETE");
    const Fecha corte(2026, 3, 31);
    a.linea({.cliente = 7, .fecha = "2026-03-01", .venta_neta = 100.0, .costo_total = 75.0});  // 30 days before: out
    a.linea({.cliente = 7, .fecha = "2026-03-02", .venta_neta = 100.0, .costo_total = 0.0});   // 29 days: in
    // A line without a sale amount still adds its cost of 10 and still dates the last purchase.
    // Its time of day must not push it beyond the cut.
    a.linea({.cliente = 7, .fecha = "2026-03-31 09:00", .venta_neta = std::nullopt, .costo_total = 10.0});
    a.linea({.cliente = 7, .fecha = "2026-03-20", .tratamiento = "AJUSTE", .venta_neta = 999.0});
    a.linea({.cliente = 7, .fecha = "2026-04-02", .venta_neta = 50.0});
    auto con = rv::_conectar();
    // The client list may hold nulls and repeats: 7 is loaded once, not twice, which would double
    // its sales. Client 8 has no lines and gets no entry.
    const auto ventas = rv::_ventas_clientes_en_memoria(con, 1, {7, std::nullopt, 7, 8}, corte);
    ASSERT_EQ(ventas.size(), 1u);
    const auto& filas = ventas.at(7);
    ASSERT_EQ(filas.size(), 3u);  // no AJUSTE, nothing after `hasta`
    auto foto = rv::_foto_desde_memoria(&filas, corte);
    // The window to the cut runs from 2 to 31 March: sales are 100 plus a null taken as zero,
    // costs 0 + 10, and the margin (100 - 10) / 100 = 0.9. A cost of zero is a known cost, so
    // costs are complete.
    EXPECT_DOUBLE_EQ(foto.venta_30d, 100.0);
    EXPECT_DOUBLE_EQ(foto.costo_30d, 10.0);
    EXPECT_TRUE(foto.costos_completos);
    EXPECT_DOUBLE_EQ(foto.margen.value(), 0.9);
    EXPECT_EQ(foto.dias_sin_compra, 0);
    // The photo sees only the rows already loaded, which stop at 31 March. The 2 April sale is
    // therefore missing and the last purchase is 15 days old, not 13.
    foto = rv::_foto_desde_memoria(&filas, Fecha(2026, 4, 15));
    EXPECT_EQ(foto.dias_sin_compra, 15);
    EXPECT_DOUBLE_EQ(foto.venta_30d, 0.0);  // the 31 March line has no sale, and a zero sale has no margin
    EXPECT_TRUE(foto.costos_completos);
    EXPECT_FALSE(foto.margen);
    foto = rv::_foto_desde_memoria(&filas, Fecha(2026, 3, 1));  // the window's first day is its 30th
    EXPECT_DOUBLE_EQ(foto.venta_30d, 100.0);
    EXPECT_EQ(foto.ultima_compra, Fecha(2026, 3, 1));
    // A client without an entry is passed as a null pointer and gives an empty photo, whose costs
    // are not complete either.
    foto = rv::_foto_desde_memoria(nullptr, corte);
    EXPECT_FALSE(foto.costos_completos || foto.margen || foto.ultima_compra || foto.dias_sin_compra);
    EXPECT_TRUE(rv::_ventas_clientes_en_memoria(con, 1, {7}, std::nullopt).empty());

    a.linea({.cliente = 7, .fecha = "2026-03-30", .venta_neta = 10.0, .costo_total = std::nullopt});
    const auto con_nulo = rv::_ventas_clientes_en_memoria(con, 1, {7}, corte);
    foto = rv::_foto_desde_memoria(&con_nulo.at(7), corte);
    // One unknown cost inside the window withholds the margin, yet the known costs are still added
    // up. The completeness flag has to be checked, because the sum alone looks normal.
    EXPECT_FALSE(foto.costos_completos || foto.margen);
    EXPECT_DOUBLE_EQ(foto.costo_30d, 10.0);
    // The per-client road gives the same photos.
    for (const Fecha f : {corte, Fecha(2026, 3, 1), Fecha(2026, 3, 15), Fecha(2026, 2, 1)}) {
        // Both ways are compared exactly, without tolerance. On 1 February every line still lies
        // ahead, so the photo of a client with lines but no earlier purchase is compared too.
        const auto m = rv::_foto_desde_memoria(&con_nulo.at(7), f);
        const auto c = rv::_foto_cliente(con, 1, 7, f);
        EXPECT_EQ(c.venta_30d, m.venta_30d);
        EXPECT_EQ(c.costo_30d, m.costo_30d);
        EXPECT_EQ(c.costos_completos, m.costos_completos);
        EXPECT_EQ(c.margen, m.margen);
        EXPECT_EQ(c.ultima_compra, m.ultima_compra);
        EXPECT_EQ(c.dias_sin_compra, m.dias_sin_compra);
    }
    // Here a client without sales does get an entry, with a count of zero, unlike in the map
    // loaded in memory, so `at(8)` must not throw.
    EXPECT_EQ(rv::_ventas_agregadas(con, 1, {8}, Fecha(2026, 1, 1), corte).at(8).n, 0);
    EXPECT_DOUBLE_EQ(rv::_margen(100.0, 75.0).value(), 0.25);
    // An absent cost is worked out as zero and yields a full margin. Callers must therefore look
    // at the completeness of costs before trusting the figure.
    EXPECT_DOUBLE_EQ(rv::_margen(100.0, std::nullopt).value(), 1.0);
    EXPECT_FALSE(rv::_margen(0.0, 5.0) || rv::_margen(std::nullopt, 5.0));
}

// Last sale 2026-03-31. Client 10 (Zeta) and 11 (Alfa) managed on 2026-03-01
// (30 days), client 12 on 2026-03-02 (29 days), client 13 only assigned,
// client 14 a walk-in label.
struct Casos : Impacto {
    std::vector<Registro> supervision;
    Casos() {
        a.cliente(99, "OTRO");
        // This sale sets the day that cases are measured to. Without it the last sale would be
        // client 11's on 25 March, managements of 1 March would be 24 days old and no case would
        // be consolidated.
        a.linea({.cliente = 99, .fecha = "2026-03-31", .venta_neta = 1.0});
        auto r10 = oportunidad(10, "Zeta", "CAIDA DE FACTURACION", "Ana");
        auto r11 = oportunidad(11, "Alfa", "MARGEN DETERIORADO", "");
        auto r12 = oportunidad(12, "Media", "", "beto");
        auto r13 = oportunidad(13, "Solo asignada", "CAIDA", "Ana");
        auto r14 = oportunidad(14, "PUBLICO EN GENERAL", "CAIDA", "Ana");
        seguimiento(std::get<std::int64_t>(r10["oportunidad_id"]), "EN_GESTION", "2026-03-01 10:00:00", "Ana",
                    "LLAMADA");
        seguimiento(std::get<std::int64_t>(r11["oportunidad_id"]), "EN_GESTION", "2026-03-01", "Luis");
        seguimiento(std::get<std::int64_t>(r12["oportunidad_id"]), "HECHO", "2026-03-02", "Beto");
        seguimiento(std::get<std::int64_t>(r13["oportunidad_id"]), "EN_GESTION", "2026-03-01", "Ana", "ASIGNACION");
        seguimiento(std::get<std::int64_t>(r14["oportunidad_id"]), "EN_GESTION", "2026-03-01", "Ana");
        // Client 10: 1000 in the 30 days to 1 March, 1250 in the last 30 days.
        a.linea({.cliente = 10, .fecha = "2026-02-15", .venta_neta = 1000.0, .costo_total = 700.0});
        // The two windows do not overlap: 31 January to 1 March holds the 1000, and 2 to 31 March
        // holds the 1250, so the change is 25 percent.
        a.linea({.cliente = 10, .fecha = "2026-03-20", .venta_neta = 1250.0, .costo_total = 1000.0});
        // Client 11: margin 0.25 before, absent cost now.
        a.linea({.cliente = 11, .fecha = "2026-02-20", .venta_neta = 100.0, .costo_total = 75.0});
        a.linea({.cliente = 11, .fecha = "2026-03-25", .venta_neta = 100.0, .costo_total = std::nullopt});
        // The list copies the records, so changing `r12` afterwards leaves its first copy with an
        // empty description. The same key is then present twice with different contents.
        supervision = {r10, r11, r12, r13, r14};
        r12.poner("descripcion", t("Reactivar cuenta"));  // a later row of the same key wins
        supervision.push_back(r12);
    }
    // Finds a case by client name in the whole universe, not in the filtered cases. The reference
    // points into a case the model shares, so the model must outlive it; a missing name throws,
    // which fails the test with that name.
    const rv::Caso& caso(const rv::ModeloResultadosGestion& m, const std::string& cliente) {
        for (const auto& c : m.universo)
            if (rv::_txt(c->fila["cliente"]) == cliente) return *c;
        throw std::runtime_error("sin caso " + cliente);
    }
};

TEST_F(Casos, EvaluacionConYSinGestionPrevia) {
    const auto m = rv::analizar_resultados(1, supervision);
    // Six rows come in and three cases go out: client 12's repeated key becomes one case, and
    // clients 13 and 14 give none.
    ASSERT_EQ(m.universo.size(), 3u);  // no case for the assigned-only key or the walk-in client
    EXPECT_EQ(m.fin_datos.value_or(""), "2026-03-31");
    // Most recent first management first; on one day Zeta before Alfa.
    EXPECT_EQ(rv::_txt(m.universo[0]->fila["cliente"]), "Media");
    EXPECT_EQ(rv::_txt(m.universo[1]->fila["cliente"]), "Zeta");
    EXPECT_EQ(rv::_txt(m.universo[2]->fila["cliente"]), "Alfa");

    const auto& zeta = caso(m, "Zeta").resultado_v2;
    // From 1 to 31 March is 30 days, enough to be consolidated; client 12, managed one day later,
    // has 29 and is not. The limit lies exactly between them.
    EXPECT_EQ(zeta.dias_desde_inicio, 30);
    EXPECT_TRUE(zeta.consolidado);
    EXPECT_EQ(zeta.tipo_metrica, "FACTURACION");
    EXPECT_DOUBLE_EQ(zeta.cambio.value(), 25.0);
    EXPECT_EQ(zeta.estado, "MEJORA_OBSERVADA");
    EXPECT_EQ(zeta.fecha_inicio, "2026-03-01");

    const auto& alfa = caso(m, "Alfa");
    EXPECT_EQ(alfa.responsable(), "Luis");  // the row has none: the event's user
    EXPECT_EQ(alfa.resultado_v2.tipo_metrica, "MARGEN");
    EXPECT_EQ(alfa.resultado_v2.direccion, "SIN_DATOS");
    // Thirty days old and thus consolidated, but without a margin today there is no change to
    // judge: the direction says the data is lacking, the state that no clear change was seen.
    EXPECT_EQ(alfa.resultado_v2.estado, "SIN_CAMBIO_CLARO");

    const auto& media = caso(m, "Media");
    EXPECT_EQ(media.resultado_v2.dias_desde_inicio, 29);
    EXPECT_EQ(media.resultado_v2.estado, "EN_SEGUIMIENTO");
    EXPECT_EQ(media.senal_principal(), "Reactivar cuenta");  // empty detector: the description
    // The metric follows the main signal, so a description that replaces an empty detector also
    // decides what is measured.
    EXPECT_EQ(media.resultado_v2.tipo_metrica, "DIAS_SIN_COMPRA");
    // The case keeps its row's keys in order, then senal_principal.
    auto it = media.fila.begin();
    EXPECT_EQ(it->first, "oportunidad_id");
    EXPECT_EQ((media.fila.end() - 1)->first, "senal_principal");

    // Window on the first management day, both ends included.
    EXPECT_EQ(rv::analizar_resultados(1, supervision, "TODOS", t("2026-03-02")).universo.size(), 1u);
    // A window whose start is after its end gives no cases; it is neither swapped nor reported as
    // an error.
    EXPECT_TRUE(rv::analizar_resultados(1, supervision, "TODOS", t("2026-03-05"), t("2026-03-01")).universo.empty());
}

TEST_F(Casos, FiltrosCatalogosYErrores) {
    const auto base = rv::analizar_resultados(1, supervision);
    // Each case is its management's maker's ("Beto" made it; "beto" owns it now).
    EXPECT_EQ(base.catalogos.vendedores, (std::vector<std::string>{"Ana", "Beto", "Luis"}));
    EXPECT_EQ(base.catalogos.estados.size(), 4u);
    // Filtering narrows `casos` only. The universe and the seller list stay whole, so another
    // seller can be chosen next from the same model.
    auto m = rv::filtrar_resultados(base, "Ana");
    ASSERT_EQ(m.casos.size(), 1u);
    EXPECT_EQ(m.universo.size(), 3u);
    EXPECT_EQ(m.catalogos.vendedores.size(), 3u);
    EXPECT_EQ(m.casos[0].get(), base.universo[1].get());  // cases shared, not copied
    // The seller is matched exactly, case and spaces included, and "TODAS" is taken as a name, not
    // as a wildcard.
    EXPECT_TRUE(rv::filtrar_resultados(base, "ana").casos.empty());
    EXPECT_TRUE(rv::filtrar_resultados(base, "Ana ").casos.empty());
    EXPECT_TRUE(rv::filtrar_resultados(base, "TODAS").casos.empty());
    EXPECT_EQ(rv::filtrar_resultados(base, "TODOS", "margen deteriorado ").casos.size(), 1u);
    EXPECT_TRUE(rv::filtrar_resultados(base, "TODOS", "TODOS").casos.empty());
    EXPECT_EQ(rv::filtrar_resultados(base, "", "", "EN_SEGUIMIENTO").casos.size(), 1u);
    m = rv::filtrar_resultados(base, std::nullopt, std::nullopt, "OTRO");
    EXPECT_TRUE(m.casos.empty());
    EXPECT_EQ(m.universo.size(), 3u);

    // Without a base the result is still a complete model with version, note and the four states,
    // so a reader needs no special case for it.
    const auto vacio = rv::filtrar_resultados(std::optional<rv::ModeloBase>{});
    EXPECT_EQ(vacio.version, rv::VERSION);
    EXPECT_TRUE(vacio.casos.empty() && vacio.catalogos.vendedores.empty() && !vacio.fin_datos);
    EXPECT_EQ(vacio.catalogos.estados.size(), 4u);
    EXPECT_EQ(vacio.nota, rv::NOTA_GESTION);
    // A base that carries cases but no universe uses its cases as the universe.
    rv::ModeloBase solo_casos;
    solo_casos.casos = base.universo;
    EXPECT_EQ(rv::filtrar_resultados(solo_casos).universo.size(), 3u);

    // Dropping a table deletes its rows first, which SQLite would refuse while other rows refer to
    // them. The drops come last because nothing can be analysed after them, and one message must
    // name both missing tables.
    a.con.exec("PRAGMA foreign_keys=OFF");
    a.con.exec("DROP TABLE seguimiento");
    a.con.exec("DROP TABLE ejecuciones_orbel");
    EXPECT_EQ(error_de([&] { rv::analizar_resultados(1, supervision); }),
              "Faltan tablas para RESULTADOS: ejecuciones_orbel, seguimiento");
}

TEST_F(Impacto, SinVentasNoHayCasos) {
    auto fila = oportunidad(10, "Zeta");
    seguimiento(std::get<std::int64_t>(fila["oportunidad_id"]), "HECHO", "2026-03-01");
    // An adjustment is not a sale, so there is no last sale day to measure to, and even a real
    // management gives no case.
    a.linea({.cliente = 10, .fecha = "2026-03-01", .tratamiento = "AJUSTE"});
    const auto m = rv::analizar_resultados(1, {fila});
    EXPECT_TRUE(m.universo.empty());
    EXPECT_FALSE(m.fin_datos);
    EXPECT_EQ(m.resumen.gestiones_reales, 0);

    auto con = rv::_conectar();
    // The service's connection must refuse writes, so a reading can never change the sales.
    EXPECT_NE(error_de([&] { con.exec("DELETE FROM ventas"); }), "sin error");
    // The space and the "#" would need escaping if the path were turned into a URI; the message
    // must show the path as given, and the attempt must not leave an empty database behind.
    const auto falta = std::filesystem::absolute(pruebas::carpeta_prueba() / "otra carpeta" / "orbel #1.db");
    EXPECT_EQ(error_de([&] { rv::analizar_resultados(1, {fila}, "TODOS", {}, {}, falta); }),
              "No existe base de datos: " + falta.string());
    EXPECT_FALSE(std::filesystem::exists(falta));
}

// A hand-made case for the summary and the breakdowns.
rv::CasoCompartido caso(Valor cliente, const std::string& fecha, const std::string& senal, const std::string& direccion,
                        bool consolidado, double venta_ini, double venta_act, bool costos_ini = true) {
    auto c = std::make_shared<rv::Caso>();
    c->fila = Registro{{"cliente_id_orbel", cliente}, {"senal_principal", Valor{senal}}};
    auto& v = c->resultado_v2;
    v.fecha_inicio = fecha;
    v.direccion = direccion;
    v.consolidado = consolidado;
    v.inicial.venta_30d = venta_ini;
    // Costs are 70 percent of the first sale and 75 percent of the current one, so a case with
    // sales on both sides has margins of 0.30 and 0.25, a fall of 5 points.
    v.inicial.costo_30d = venta_ini * 0.7;
    v.inicial.costos_completos = costos_ini;
    v.actual.venta_30d = venta_act;
    v.actual.costo_30d = venta_act * 0.75;
    v.actual.costos_completos = true;
    return c;
}

TEST(ImpactoResumen, RepresentantePorCliente) {
    const auto vacio = rv::_resumen({});
    EXPECT_EQ(vacio.gestiones_reales, 0);
    EXPECT_FALSE(vacio.cambio_venta_pct || vacio.margen_inicial || vacio.cambio_margen_pp);

    const std::vector<rv::CasoCompartido> casos{
        caso(Valor{std::int64_t{1}}, "2026-03-10", "A", "MEJORA", false, 9999, 9999),
        caso(Valor{std::string("1")}, "2026-02-01", "A", "DETERIORO", true, 1000, 1250),
        caso(Valor{std::int64_t{2}}, "2026-02-01", "B", "MEJORA", true, 0, 0, false),
        caso(Valor{std::int64_t{2}}, "2026-02-01", "B", "SIN_CAMBIO", true, 777, 777),
    };
    // Managements are counted per case, but sales are added once per client. The number 1 and the
    // text "1" are the same client, whose earliest case counts, so the 9999 stays out; on equal
    // dates the first in the list wins, so the 777 does too.
    const auto r = rv::_resumen(casos);
    EXPECT_EQ(r.gestiones_reales, 4);
    EXPECT_EQ(r.con_mejora, 2);
    EXPECT_EQ(r.consolidados, 3);
    EXPECT_EQ(r.en_seguimiento, 1);
    EXPECT_EQ(r.clientes_con_impacto, 2);
    EXPECT_EQ(r.clientes_unicos, 2);
    // Client 1 by its 2026-02-01 case, client 2 by the earlier one in the list.
    EXPECT_DOUBLE_EQ(r.venta_inicial, 1000.0);
    EXPECT_DOUBLE_EQ(r.venta_actual, 1250.0);
    EXPECT_DOUBLE_EQ(r.cambio_venta, 250.0);
    EXPECT_DOUBLE_EQ(r.cambio_venta_pct.value(), 25.0);
    EXPECT_NEAR(r.margen_inicial.value(), 0.30, 1e-12);  // client 2's zero sale with incomplete costs does not block it
    EXPECT_NEAR(r.cambio_margen_pp.value(), -5.0, 1e-9);
    // Client 2 starts with zero sales and so is not active at the start.
    EXPECT_EQ(r.clientes_activos_inicial, 1);

    // Here the sale is above zero and its costs are incomplete, which does block the first margin.
    // The current margin stands alone, and the change needs both.
    const auto sin_costo =
        rv::_resumen({caso(Valor{std::int64_t{3}}, "2026-01-01", "A", "MEJORA", true, 10, 20, false)});
    EXPECT_FALSE(sin_costo.margen_inicial || sin_costo.cambio_margen_pp);
    EXPECT_TRUE(sin_costo.margen_actual);
}

TEST(ImpactoDesgloses, OrdenPorSenalYMes) {
    const Valor c{std::int64_t{1}};
    const std::vector<rv::CasoCompartido> casos{
        caso(c, "2026-01-15", "RECOMPRA VENCIDA", "MEJORA", true, 1, 1),
        caso(c, "2026-03-05", "recompra vencida", "MEJORA", false, 1, 1),
        caso(c, "2025-12-31", "CAIDA FACTURACION", "DETERIORO", true, 1, 1),
        caso(c, "2026-01-20", "RECOMPRA VENCIDA", "DETERIORO", true, 1, 1),
        caso(c, "", "", "SIN_DATOS", false, 1, 1),
        caso(c, "2026-03-06", "CAIDA FACTURACION", "MEJORA", false, 1, 1),
        caso(c, "2026-01-02", "ZONA", "MEJORA", true, 1, 1),
        caso(c, "2026-01-03", "ZONA", "SIN_DATOS", true, 1, 1),
        caso(c, "2026-01-04", "ZONA", "MEJORA", true, 1, 1),
    };
    // Rows count cases, not clients: all of these belong to client 1 and are still counted one by
    // one. A case without a signal is listed as SIN CLASIFICAR instead of being dropped.
    const auto inc = rv::_por_incidencia(casos);
    std::vector<std::string> orden;
    for (const auto& f : inc) orden.push_back(f.incidencia + ":" + std::to_string(f.gestionadas));
    // Three cases before two; then case-folded names: "recompra vencida" sorts
    // with the upper-case ones; signals differing in case stay apart.
    EXPECT_EQ(orden, (std::vector<std::string>{"ZONA:3", "CAIDA FACTURACION:2", "RECOMPRA VENCIDA:2",
                                               "recompra vencida:1", "SIN CLASIFICAR:1"}));
    EXPECT_EQ(inc[0].con_mejora, 2);
    // ZONA's third case has no data for a direction and is counted with those unchanged or in
    // follow-up, so the row still adds up to three.
    EXPECT_EQ(inc[0].sin_cambio_seguimiento, 1);

    // Months come in calendar order whatever the order of the list, across the change of year as
    // well.
    const auto ev = rv::_evolucion(casos);
    ASSERT_EQ(ev.size(), 3u);  // no February row; the undated case is left out
    EXPECT_EQ(ev[0].periodo, "2025-12");
    EXPECT_EQ(ev[1].periodo, "2026-01");
    EXPECT_EQ(ev[1].gestionadas, 5);
    EXPECT_EQ(ev[1].consolidadas, 5);
    EXPECT_EQ(ev[2].periodo, "2026-03");
    // Improvements count before consolidation: both March cases improve and neither is
    // consolidated.
    EXPECT_EQ(ev[2].con_mejora, 2);
    EXPECT_EQ(ev[2].consolidadas, 0);
    EXPECT_TRUE(rv::_por_incidencia({}).empty() && rv::_evolucion({}).empty());
}

}  // namespace
