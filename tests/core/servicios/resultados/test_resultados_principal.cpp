// The OPERACIÓN model: loads and their default pair, evolution classification,
// evidence money, changes of the period with their groups, commercial and
// load results, the load series, the outlook and the entry.
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <memory>
#include <string>

#include "soporte/reloj.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace op = core::servicios::resultados_principal_v2;
namespace rp = core::servicios::resultados_periodos;
namespace rv = core::servicios::resultados_v1;
namespace lr = core::servicios::lectura_registros;
namespace pf = core::plataforma;
using pf::Fecha;
using pf::Registro;
using pf::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::Linea;

// Short constructors for the values of a record. They keep text and integer apart, which matters
// below where the same client id comes in both forms.
Valor t(const std::string& s) { return Valor{s}; }
Valor n(std::int64_t v) { return Valor{v}; }
// Takes the date out of the optional without a check, so the text given must be a valid ISO date.
Fecha f(const char* iso) { return *pf::fecha_desde_iso(iso); }

// Builds a case with just the parts these tests read: the row, the day its management began and
// whether its window is complete. The date stays text, since some cases below need an empty or
// unreadable one.
op::CasoCompartido caso(Registro fila, const std::string& fecha_inicio, bool consolidado = false) {
    auto c = std::make_shared<rv::Caso>();
    c->fila = std::move(fila);
    c->resultado_v2.fecha_inicio = fecha_inicio;
    c->resultado_v2.consolidado = consolidado;
    return c;
}

// ---- Loads
// -------------------------------------------------------------------------------

op::EntradaCarga entrada(std::int64_t id, const char* estado) {
    // The raw state passes through the real mapping, and the analysed flag follows from its
    // result. A table row such as " error " therefore tests the mapping and the choice of loads
    // together.
    op::EntradaCarga e;
    e.carga_id = id;
    e.estado_visual = op::estado_visual_carga(t(estado));
    e.analizada = e.estado_visual == "ANALIZADA";
    return e;
}

TEST(OperacionCargas, ParPorOmision) {
    using Cat = std::vector<op::EntradaCarga>;
    // The catalogue is listed newest first, and the default choice depends on that order: the
    // first entry is the current load and the comparison is looked for after it.
    const Cat tres{entrada(7, "COMPLETADO"), entrada(5, "COMPLETADO"), entrada(3, "COMPLETADO")};
    // The load in the middle failed, so the default comparison has to step over 5 and take 3.
    const Cat error5{entrada(7, "COMPLETADO"), entrada(5, " error "), entrada(3, "COMPLETADO")};
    // The newest load is still being processed. It may be the current load, but a comparison needs
    // an analysed one, here 7.
    const Cat procesando{entrada(9, "PROCESANDO"), entrada(7, "COMPLETADO"), entrada(5, "COMPLETADO")};
    // The columns are the catalogue, the two ids asked for and the two ids expected. An empty
    // optional asks for the default, whereas 0 is a value of its own that must pass through
    // unchanged.
    const struct {
        Cat catalogo;
        std::optional<std::int64_t> carga, comparar;
        std::optional<std::int64_t> esperada, comparada;
    } casos[] = {
        {tres, {}, {}, 7, 5},
        {tres, 3, {}, 3, std::nullopt},  // no earlier analysed load: none, never a later one
        {tres, {}, 7, 7, 5},             // the load itself: the default instead
        {tres, 5, 7, 5, 3},              // a later load: the default instead
        {tres, 7, 3, 7, 3},              // an earlier load asked for is kept
        {error5, {}, {}, 7, 3},
        {procesando, {}, {}, 9, 7},
        {Cat{entrada(4, "COMPLETADO")}, {}, {}, 4, std::nullopt},
        {tres, {}, 0, 7, 0},  // 0 is kept, no default choice
        {Cat{}, {}, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : casos) {
        const auto [actual, comparada] = op::elegir_cargas(c.catalogo, c.carga, c.comparar);
        EXPECT_EQ(actual, c.esperada);
        EXPECT_EQ(comparada, c.comparada);
    }
    // States are read regardless of case, and several raw ones share a visible state. A load
    // without a state has been received but not yet looked at.
    EXPECT_EQ(op::estado_visual_carga(t("en_proceso")), "ANALIZANDO");
    EXPECT_EQ(op::estado_visual_carga(t("Pendiente")), "ANALIZANDO");
    EXPECT_EQ(op::estado_visual_carga(Valor{}), "RECIBIDA");
    EXPECT_EQ(op::estado_visual_carga(t("ERROR")), "REQUIERE REINTENTO");
}

// ---- Classification
// ------------------------------------------------------------------------

TEST(OperacionEvolucion, ClasificacionDeAmbosVocabularios) {
    // The commercial code decides first, in either vocabulary and whatever its case, accents or
    // blanks: RECUPERADO stays an improvement although the state went from HECHO to PERDIDO. When
    // the code says nothing changed or is empty, the states before and after decide, and both are
    // needed: a new alert with just an after state is no change.
    const struct {
        Registro row;
        const char* clase;
    } casos[] = {
        {{{"evolucion_comercial", t("RECUPERADO")}, {"estado_antes", t("HECHO")}, {"estado_despues", t("PERDIDO")}},
         "MEJORA"},
        {{{"evolucion_comercial", t("CUBIERTO_RESUELTO")}}, "MEJORA"},
        {{{"evolucion_comercial", t("mejora parcial")}}, "MEJORA"},
        {{{"evolucion_comercial", t("EMPEORO")}, {"estado_antes", t("PENDIENTE")}, {"estado_despues", t("HECHO")}},
         "DETERIORO"},
        {{{"evolucion_comercial", t("retrocesó")}}, "DETERIORO"},
        {{{"evolucion_comercial", t("SIN_CAMBIO")}, {"estado_antes", t("PENDIENTE")}, {"estado_despues", t("HECHO")}},
         "MEJORA"},
        {{{"evolucion_comercial", t("SIN_CAMBIO")}, {"estado_antes", t("PENDIENTE")}, {"estado_despues", t("PERDIDO")}},
         "DETERIORO"},
        {{{"evolucion_comercial", t("SIN_CAMBIO")},
          {"estado_antes", t("en gestión")},
          {"estado_despues", t("POSPUESTO")}},
         "SIN_CAMBIO"},
        // The follow-up state after the load is never the after state.
        {{{"evolucion_comercial", t("SIGUE_PENDIENTE")},
          {"estado_operativo_antes", t("PENDIENTE")},
          {"estado_operativo_despues", t("HECHO")}},
         "SIN_CAMBIO"},
        {{{"evolucion_comercial", t("NUEVA_ALERTA")}, {"estado_despues", t("HECHO")}}, "SIN_CAMBIO"},
        {{{"evolucion_comercial", t("NUEVA_ALERTA")},
          {"estado_antes", t("SIN_CAMBIO")},
          {"estado_despues", t("SIN_CAMBIO")}},
         "SIN_CAMBIO"},
        {{{"evolucion_comercial", t("")},
          {"estado_evolucion_antes", t("")},
          {"estado_antes", t("HECHO")},
          {"estado_despues", t("PENDIENTE")}},
         "DETERIORO"},
        {{}, "SIN_CAMBIO"},
    };
    for (const auto& c : casos) EXPECT_EQ(op::_clasificar_evolucion(c.row), c.clase);

    // The per-load checks trim and ignore case but want the code with its underscore. "MEJORA
    // PARCIAL" with a blank fails here, although the classification above accepts it.
    EXPECT_TRUE(op::_es_parcial_carga(t("Mejora_Parcial")));
    EXPECT_FALSE(op::_es_parcial_carga(t("MEJORA PARCIAL")));
    EXPECT_TRUE(op::_es_recuperado_carga(t(" recuperado ")));
    EXPECT_FALSE(op::_es_mejora_carga(Valor{}));
    EXPECT_FALSE(op::_es_mejora_carga(t("SIGUE_PENDIENTE")));

    // A blank key falls back to the opportunity id, and without that to client and detector. The
    // prefixes O: and C: keep the two kinds of fallback apart.
    EXPECT_EQ(op::_clave_evolucion({{"clave_oportunidad", t("  ")}, {"oportunidad_despues_id", n(44)}}), "O:44");
    EXPECT_EQ(op::_clave_evolucion({{"cliente_id_orbel", n(3)}, {"detector", t("CAIDA")}}), "C:3:CAIDA");
    // Without a detector the last part stays empty and its colon remains, so such rows of one
    // client share a key.
    EXPECT_EQ(op::_clave_evolucion({{"cliente_id_orbel", n(3)}}), "C:3:");
    // With a blank label on the row, the signal of the matched case goes before the row's own
    // detector. The case may be missing, and with nothing to go by the signal is a fixed text and
    // not an empty one.
    const auto c = caso({{"senal_principal", t("MARGEN")}}, "2026-01-01");
    EXPECT_EQ(op::_senal_evolucion({{"incidencia_etiqueta", t("   ")}, {"detector", t("CAIDA")}}, c.get()), "MARGEN");
    EXPECT_EQ(op::_senal_evolucion({}, nullptr), "SIN CLASIFICAR");
}

// ---- Economics
// -------------------------------------------------------------------------------

TEST(OperacionEconomia, CambioPorcentualSobreBaseNegativa) {
    // The change is divided by the size of the base, not by its signed value: from -100 to 50 is
    // 150 over 100, or +150 %. A signed division would show this improvement as a fall.
    EXPECT_DOUBLE_EQ(*op::cambio_pct(-100.0, 50.0),
                     150.0);  // an improvement reads as a rise
    EXPECT_DOUBLE_EQ(*op::cambio_pct(-100.0, -150.0), -50.0);
    EXPECT_DOUBLE_EQ(*op::cambio_pct(100.0, 150.0), 50.0);
    // A zero or missing base gives no percentage, which differs from a change of 0 %.
    EXPECT_FALSE(op::cambio_pct(0.0, 50.0));
    EXPECT_FALSE(op::cambio_pct(std::nullopt, 50.0));

    // The summary stores margins and not profits, so profit is derived as sale times margin: 1000
    // x -0.1 = -100 at the start and 500 x 0.1 = 50 now.
    rv::ResumenImpacto r;
    r.venta_inicial = 1000.0;
    r.margen_inicial = -0.1;  // profit -100
    r.venta_actual = 500.0;
    r.margen_actual = 0.1;  // profit 50
    // The second argument holds what was sold after the managements. It is carried into the result
    // as it is and plays no part in the change of 150.
    const auto e = op::_economia_gestion(r, {.venta = 80.0, .utilidad = 30.0, .clientes = 2, .costos_completos = true});
    EXPECT_DOUBLE_EQ(*e.utilidad_inicial, -100.0);
    EXPECT_DOUBLE_EQ(*e.cambio_utilidad, 150.0);
    EXPECT_DOUBLE_EQ(*e.cambio_utilidad_pct, 150.0);
    EXPECT_DOUBLE_EQ(e.venta_post_gestion, 80.0);
    EXPECT_EQ(e.clientes_post_gestion, 2);

    // A margin of zero is a known value: the initial profit is 0 and the change exists, while the
    // percentage over it does not.
    r.margen_inicial = 0.0;
    const auto cero = op::_economia_gestion(r, {});
    EXPECT_TRUE(cero.cambio_utilidad);
    EXPECT_FALSE(cero.cambio_utilidad_pct);
    // An unknown margin is another matter. Without it there is no current profit, and so neither a
    // change nor a percentage.
    r.margen_actual.reset();
    const auto sin = op::_economia_gestion(r, {});
    EXPECT_FALSE(sin.utilidad_actual || sin.cambio_utilidad || sin.cambio_utilidad_pct);
    EXPECT_FALSE(sin.utilidad_post_gestion);
}

TEST(OperacionEconomia, VentanaYActividadDelPeriodo) {
    // The window counts both end days and is at least 90 long: ten days in March still give 90,
    // and 1 January to 30 April gives 120. A missing start gives the minimum.
    EXPECT_EQ(op::dias_resumen_gestion(f("2026-03-01"), f("2026-03-10")), 90);
    EXPECT_EQ(op::dias_resumen_gestion(f("2026-01-01"), f("2026-04-30")), 120);
    EXPECT_EQ(op::dias_resumen_gestion(std::nullopt, f("2026-04-30")), 90);
    // Both ends of March belong to it, so two cases count. The case without a date is left out
    // even when no range is given, which leaves four of five.
    const std::vector<op::CasoCompartido> casos{caso({}, "2026-02-28"), caso({}, "2026-03-01"), caso({}, "2026-03-31"),
                                                caso({}, ""), caso({}, "2026-04-01")};
    EXPECT_EQ(op::actividad_periodo(casos, f("2026-03-01"), f("2026-03-31")).size(), 2u);
    EXPECT_EQ(op::actividad_periodo(casos, std::nullopt, std::nullopt).size(), 4u);
}

// The text "15" and the integer 15 are one client, and the earlier of the two dates is kept
// although it comes second. A row without a client and one with an unreadable date add nothing.
TEST(OperacionEconomia, PrimerasGestionesPorCliente) {
    const auto p = op::_primeras_gestiones_clientes({
        caso({{"cliente_id_orbel", t("15")}}, "2026-03-10"),
        caso({{"cliente_id_orbel", n(15)}}, "2026-03-03"),
        caso({{"cliente_id_orbel", Valor{}}}, "2026-03-01"),
        caso({{"cliente_id_orbel", n(16)}}, "no es fecha"),
    });
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p.at(15), f("2026-03-03"));
}

TEST(OperacionGrupos, OrdenPorCambioDeVentaYClientes) {
    // Makes one row of the detail with just what grouping and sorting read. The defaults describe
    // an improvement with prior management, so a call names only what differs.
    const auto fila = [](const char* nombre, Valor id, std::optional<double> cambio,
                         const char* origen = op::CON_GESTION, const char* tipo = "MEJORA") {
        op::FilaCambio f;
        f.origen = origen;
        f.tipo_cambio = tipo;
        f.cliente = nombre;
        f.cliente_id_orbel = std::move(id);
        f.cambio_venta_cliente = cambio;
        return f;
    };
    op::CambioPeriodo c;
    // Rows a, b and c share client 42, so four managed improvements belong to two clients. Row c
    // has no known change, which is not the same as a change of zero.
    c.detalle = {
        fila("a", n(42), -900.0), fila("b", n(42), 300.0), fila("c", n(42), std::nullopt), fila("d", n(7), 300.0),
        // Without id: a name and a blank name are one client.
        fila("X", Valor{}, 0.0, op::SIN_GESTION), fila(" ", Valor{}, 0.0, op::SIN_GESTION),
        fila("e", n(1), 5.0, op::CON_GESTION, "DETERIORO"), fila("f", n(2), 5.0, op::SIN_GESTION, "SIN_AVANCE")};
    const auto g = op::_grupos_detalle_resultados(c);
    // The names are joined in their order. Rows sort by the size of the change whatever its sign:
    // a with 900, then b and d tied at 300 in the order they came, and c last because its change
    // is unknown.
    std::string orden;
    for (const auto& f : g.mejoras_gestion.filas) orden += f.cliente;
    EXPECT_EQ(orden, "abdc");
    EXPECT_EQ(g.mejoras_gestion.clientes, 2);
    EXPECT_EQ(g.mejoras_naturales.resultados, 2);
    EXPECT_EQ(g.mejoras_naturales.clientes, 1);
    EXPECT_EQ(g.deterioros.con_gestion, 1);
    EXPECT_EQ(g.mejoras_gestion.resultados, 4);  // the deterioration is not an improvement
    EXPECT_EQ(g.pendientes.resultados, 0);       // SIN_AVANCE without prior management fits no group
}

// ---- A store with evolution rows
// -------------------------------------------------------------

struct Operacion : ::testing::Test {
    // The store comes before the constructor body that fills it. Tests write through its
    // connection and read through one opened by _conectar.
    Almacen a;
    Operacion() {
        // Adds the columns the readers treat as optional. SQLite adds one column per ALTER TABLE,
        // hence the loop. Tests on an older store replace this table instead.
        for (const char* c :
             {"gestion_previa INTEGER DEFAULT 0", "venta_cliente_carga REAL DEFAULT 0", "cliente TEXT",
              "producto_id_orbel INTEGER", "incidencia_etiqueta TEXT", "seguimiento_primera_gestion_id INTEGER"})
            a.con.exec(std::string("ALTER TABLE evolucion_oportunidades ADD COLUMN ") + c);
        a.cliente(2, "COMERCIAL DOS");
        a.cliente(3, "COMERCIAL TRES");
        // A walk-in client: its evolution rows have to drop out of the results below, though its
        // sales still count in the total of a load.
        a.cliente(4, "PUBLICO EN GENERAL");
        // Five days after the end of March, so a count of days that ran to today instead of to the
        // end of the period would give a different number.
        pruebas::fijar_hoy(f("2026-04-05"));
    }
    // Released in the destructor, so the fixed day is also undone when an ASSERT leaves a test
    // early.
    ~Operacion() override { pruebas::fijar_hoy(std::nullopt); }

    // The defaults make a recovery of client 1 without prior management and without an evidence
    // sale. An empty optional is stored as NULL, except for the load, where the store's own one is
    // used.
    struct Evo {
        std::string clave;
        std::int64_t cliente = 1;
        std::string codigo = "RECUPERADO";
        int gestion = 0;
        std::optional<std::int64_t> venta;
        std::string incidencia = "";
        std::optional<std::int64_t> producto;
        std::optional<std::int64_t> carga;
        std::optional<std::string> nombre;
        std::optional<std::int64_t> seguimiento;  // the first prior management's movement
    };
    // Each row gets the same registration time, 31 March. A row that is placed earlier or left out
    // must therefore owe it to the date of its evidence sale.
    void evo(const Evo& e) {
        SQLite::Statement s(a.con,
                            "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, "
                            "clave_oportunidad, "
                            "cliente_id_orbel, evolucion_comercial, gestion_previa, "
                            "venta_evidencia_id, "
                            "incidencia_antes, producto_id_orbel, cliente, seguimiento_primera_gestion_id, "
                            "fecha_registro) "
                            "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2026-03-31 10:00:00')");
        s.bind(1, static_cast<int64_t>(e.carga.value_or(a.carga_id)));
        s.bind(2, e.clave);
        s.bind(3, static_cast<int64_t>(e.cliente));
        s.bind(4, e.codigo);
        s.bind(5, e.gestion);
        // Binding an index without a value stores NULL, so the row has no evidence sale. A 0 would
        // instead name a sale that does not exist.
        e.venta ? s.bind(6, static_cast<int64_t>(*e.venta)) : s.bind(6);
        s.bind(7, e.incidencia);
        e.producto ? s.bind(8, static_cast<int64_t>(*e.producto)) : s.bind(8);
        e.nombre ? s.bind(9, *e.nombre) : s.bind(9);
        e.seguimiento ? s.bind(10, static_cast<int64_t>(*e.seguimiento)) : s.bind(10);
        s.exec();
    }
    // A person's management of `clave`, recorded at `fecha` on an opportunity of a run cut at `corte`.
    std::int64_t gestion(const std::string& clave, std::int64_t cliente, const std::string& fecha,
                         const std::string& corte) {
        // A follow-up needs an opportunity, and an opportunity needs a run, so the three are made
        // in this order.
        const auto op = a.oportunidad({.ejecucion = a.ejecucion(corte), .cliente = cliente, .clave = clave});
        SQLite::Statement s(a.con,
                            "INSERT INTO seguimiento (oportunidad_id, estado, fecha, usuario) VALUES (?, "
                            "'EN_GESTION', ?, 'Ana')");
        s.bind(1, static_cast<int64_t>(op));
        s.bind(2, fecha);
        s.exec();
        // The id of the follow-up just inserted, to be stored in the evolution row as its first
        // prior management. It has to be read before another insert on this connection.
        return a.con.getLastInsertRowid();
    }
    // Inserts an analysis with fixed cuts, 28 February and 31 March, so a load analysed here
    // covers 1 to 31 March whatever dates its lines have.
    void analisis(std::int64_t carga, const std::string& estado) {
        SQLite::Statement s(a.con,
                            "INSERT INTO analisis_cargas (carga_id, "
                            "empresa_id, estado_analisis, corte_antes, "
                            "corte_despues, siguen_pendientes) VALUES (?, "
                            "1, ?, '2026-02-28', '2026-03-31', 4)");
        s.bind(1, static_cast<int64_t>(carga));
        s.bind(2, estado);
        s.exec();
    }

    // Managed and natural improvements, a natural deterioration, a case with
    // no event and one whose client and signal improved.
    std::vector<op::CasoCompartido> casos;
    // The sales come first, because the evolution rows refer to them by id. It also fills the list
    // of cases, which is empty in tests that do not call it.
    void escenario() {
        const auto s1 = a.linea({.cliente = 2, .fecha = "2026-03-10", .venta_neta = 500.0, .costo_total = 300.0});
        // The cost is missing on purpose: the natural improvement that rests on this sale has an
        // amount but no profit.
        const auto s2 = a.linea({.cliente = 3, .fecha = "2026-03-12", .venta_neta = 200.0, .costo_total = {}});
        const auto s3 = a.linea({.cliente = 2, .fecha = "2026-02-01", .venta_neta = 90.0});
        // Two evolution rows of client 1 share this sale, one a deterioration and one without
        // change.
        const auto s4 = a.linea({.cliente = 1, .fecha = "2026-03-15", .venta_neta = 70.0});
        const auto s5 = a.linea({.cliente = 4, .fecha = "2026-03-16", .venta_neta = 70.0});
        // Managed on 20 February and sold on 10 March. The flag, the follow-up and the matching
        // case agree that the management came first, which makes this the one improvement credited
        // to a management in March.
        evo({.clave = "2::RECUPERAR",
             .cliente = 2,
             .gestion = 1,
             .venta = s1,
             .incidencia = "RECUPERAR",
             .producto = 1,
             .seguimiento = gestion("2::RECUPERAR", 2, "2026-02-20 09:00:00", "2026-02-19")});
        evo({.clave = "3::CROSS",
             .cliente = 3,
             .codigo = "CUBIERTO_RESUELTO",
             .venta = s2,
             .incidencia = "CROSS SELL",
             .producto = 1});
        // A deterioration without prior management. It has no responsible, so it shows for the
        // company and disappears when a seller is chosen.
        evo({.clave = "1::RIESGO", .cliente = 1, .codigo = "EMPEORO", .venta = s4, .incidencia = "MARGEN"});
        evo({.clave = "1::NADA", .cliente = 1, .codigo = "SIGUE_PENDIENTE", .venta = s4});
        evo({.clave = "2::VIEJO", .cliente = 2, .gestion = 1, .venta = s3});                      // out of the period
        evo({.clave = "4::PUBLICO", .cliente = 4, .venta = s5, .nombre = "PUBLICO EN GENERAL"});  // walk-in client
        evo({.clave = "2::SIN", .cliente = 2, .venta = std::nullopt});                            // no evidence
        // The start date decides which cases belong to March: those of the 1st and the 20th. The
        // others begin in January, February and April. Ids come as numbers and once as text, and
        // one signal is blank, as rows of a real store may have them.
        casos = {
            caso({{"clave_oportunidad", t("2::RECUPERAR")},
                  {"oportunidad_id", n(10)},
                  {"cliente_id_orbel", n(2)},
                  {"cliente", t("COMERCIAL DOS")},
                  {"responsable", t("Ana")},
                  {"senal_principal", t("RECUPERAR")}},
                 "2026-02-20", true),
            caso({{"clave_oportunidad", t("3::CROSS")},
                  {"oportunidad_id", n(11)},
                  {"cliente_id_orbel", n(3)},
                  {"responsable", t("Luis")},
                  {"senal_principal", t("CROSS SELL")}},
                 "2026-03-01"),
            // Managed before the period: no pending case of it.
            caso({{"clave_oportunidad", t("2::OTRA")},
                  {"oportunidad_id", n(12)},
                  {"cliente_id_orbel", n(2)},
                  {"responsable", t("Ana")},
                  {"senal_principal", t("recuperar")}},
                 "2026-01-05", true),
            caso({{"clave_oportunidad", t("1::SEGUIR")},
                  {"oportunidad_id", t("13")},
                  {"cliente_id_orbel", n(1)},
                  {"cliente", t("CLIENTE UNO")},
                  {"responsable", t("Ana")},
                  {"senal_principal", t("")}},
                 "2026-03-20"),
            caso({{"clave_oportunidad", t("1::TARDE")},
                  {"oportunidad_id", n(14)},
                  {"cliente_id_orbel", n(1)},
                  {"responsable", t("Ana")}},
                 "2026-04-02"),
        };
    }
    // Reads March with the cases of the scenario. The connection is opened on each call, and the
    // filter between seller and state stays at TODAS.
    op::CambioPeriodo cambio(const char* vendedor = "TODOS", const char* estado = "TODOS") {
        auto con = rp::_conectar();
        return op::_resultado_cambio_periodo(con, 1, f("2026-03-01"), f("2026-03-31"), casos, std::string(vendedor),
                                             std::string("TODAS"), std::string(estado));
    }
};

// A row belongs to the period in which its evidence sale took place. Of the seven rows written,
// four remain: one has a February sale, one a walk-in client and one no sale.
TEST_F(Operacion, EvolucionDelPeriodoPorFechaDeEvidencia) {
    escenario();
    auto con = rp::_conectar();
    const auto filas = op::_evolucion_periodo(con, 1, f("2026-03-01"), f("2026-03-31"));
    std::vector<std::string> claves;
    for (const auto& r : filas) claves.push_back(rp::_txt(r["clave_oportunidad"]));
    // Sorted before comparing, so the test does not depend on the order in which the rows are
    // read.
    std::sort(claves.begin(), claves.end());
    EXPECT_EQ(claves, (std::vector<std::string>{"1::NADA", "1::RIESGO", "2::RECUPERAR", "3::CROSS"}));
    // The first evidence sale is of 10 March, so the nine days before it are empty.
    EXPECT_TRUE(op::_evolucion_periodo(con, 1, f("2026-03-01"), f("2026-03-09")).empty());
    EXPECT_EQ(op::_evolucion_periodo(con, 1, f("2026-03-16"), f("2026-03-16")).size(),
              0u);  // walk-in only
    // A missing end of the range gives no rows; it does not mean an open range.
    EXPECT_TRUE(op::_evolucion_periodo(con, 1, std::nullopt, f("2026-03-31")).empty());
}

// Follows one scenario from the rows of the detail through the counters and the added sale figures
// to the groups. The rows are read by position, so their order is part of what is checked.
TEST_F(Operacion, CambiosConYSinGestionYGrupos) {
    escenario();
    auto r = cambio();
    ASSERT_TRUE(r.disponible);
    // Three changes and two cases still in evaluation. The row 1::NADA has evidence but shows no
    // change, so it gives no line.
    ASSERT_EQ(r.detalle.size(), 5u);
    const auto& g = r.detalle[0];
    EXPECT_EQ(g.tipo_cambio, "MEJORA");
    EXPECT_EQ(g.origen, "CON GESTIÓN PREVIA");
    EXPECT_EQ(g.responsable, "Ana");
    EXPECT_EQ(g.fecha_gestion, "2026-02-20");
    EXPECT_EQ(g.fecha_resultado, "2026-03-10");
    EXPECT_EQ(g.cliente, "COMERCIAL DOS");
    EXPECT_DOUBLE_EQ(*g.importe_evidencia, 500.0);
    // Sale 500 less cost 300 of the evidence line itself, not of the client's month.
    EXPECT_DOUBLE_EQ(*g.utilidad_evidencia, 200.0);
    const auto& nat = r.detalle[1];
    // No prior management means no responsible and no management date, even though a case with the
    // same key exists and has a responsible.
    EXPECT_EQ(nat.origen, "SIN GESTIÓN PREVIA");
    EXPECT_EQ(nat.responsable, "—");
    EXPECT_FALSE(nat.fecha_gestion);
    EXPECT_EQ(nat.oportunidad_id, n(11));  // from the matched case
    EXPECT_FALSE(nat.utilidad_evidencia);  // evidence cost missing
    EXPECT_EQ(r.detalle[2].tipo_cambio, "DETERIORO");
    // The case managed on 03-01 whose client bought before: the sale is no
    // result of its management, which is still in evaluation.
    EXPECT_EQ(r.detalle[3].tipo_cambio, "EVALUACION");
    EXPECT_EQ(r.detalle[3].clave_oportunidad, "3::CROSS");
    EXPECT_EQ(r.detalle[3].origen, "CON GESTIÓN PREVIA");
    EXPECT_EQ(r.detalle[4].tipo_cambio, "EVALUACION");
    // The case has an empty signal and no row of evolution to take one from, so the fixed text
    // stands in.
    EXPECT_EQ(r.detalle[4].senal, "SIN CLASIFICAR");
    EXPECT_EQ(r.detalle[4].estado, "AÚN EN EVALUACIÓN");

    // One improvement and two open cases with prior management. Neither of the open ones counts as
    // lacking progress, since their windows are not complete.
    EXPECT_EQ(r.gestion.mejoraron, 1);
    EXPECT_EQ(r.gestion.en_evaluacion, 2);
    EXPECT_EQ(r.gestion.sin_avance, 0);
    // The period's two managed cases, each in one part; the improvement is
    // of a case managed in February.
    EXPECT_EQ(r.lecturas.evaluacion, 2);
    EXPECT_EQ(r.lecturas.total(), 2);
    // Links the two counts: the one improvement belongs to a case begun in February, so it is
    // reported apart from the two cases that March itself opened.
    EXPECT_EQ(r.mejoras_de_gestiones_anteriores, 1);
    EXPECT_DOUBLE_EQ(r.gestion.venta_evidencia, 500.0);
    EXPECT_DOUBLE_EQ(*r.gestion.utilidad_evidencia, 200.0);
    EXPECT_EQ(r.natural.mejoraron, 1);
    EXPECT_EQ(r.natural.empeoraron, 1);
    EXPECT_DOUBLE_EQ(r.natural.venta_evidencia, 200.0);
    // The one natural improvement rests on the sale without a cost.
    EXPECT_FALSE(r.natural.costos_completos);

    // The sale change per client is written by hand here, so what is added to the rows can be
    // checked apart from its calculation. Client 3 is left out to see what a row without an entry
    // gets.
    rp::DriversNegocio drivers;
    drivers.por_cliente = {{"2",
                            {.cliente_id_orbel = 2,
                             .cliente = "COMERCIAL DOS",
                             .codigo = "COMPRARON_MENOS",
                             .motivo = "Compraron menos",
                             .venta_anterior = 1000.0,
                             .venta_actual = 400.0,
                             .cambio = -600.0}},
                           {"1",
                            {.cliente_id_orbel = 1,
                             .cliente = "CLIENTE UNO",
                             .codigo = "COMPRARON_MAS",
                             .motivo = "Compraron más",
                             .venta_anterior = 0.0,
                             .venta_actual = 50.0,
                             .cambio = 50.0}}};
    // Changes the rows in place, so the checks on them further down depend on this call having
    // run.
    op::_enriquecer_detalle_resultados(r, &drivers);
    // The client bought 600 less over the month although its case improved. The two are separate
    // facts, and the row shows both without changing its type.
    EXPECT_DOUBLE_EQ(*r.detalle[0].cambio_venta_cliente, -600.0);
    EXPECT_EQ(r.detalle[0].motivo_venta_cliente, "Compraron menos");
    // Counted from 20 February to the end of the period: 8 days in February and 31 in March. Up to
    // today, 5 April, it would be 44.
    EXPECT_EQ(r.detalle[0].dias_desde_gestion, 39);
    // A client without an entry keeps an empty value, not a zero, which would read as no sales at
    // all.
    EXPECT_FALSE(r.detalle[1].venta_cliente_anterior);  // client 3 has no driver entry
    EXPECT_EQ(r.detalle[1].motivo_venta_cliente, "");
    EXPECT_FALSE(r.detalle[1].dias_desde_gestion);
    EXPECT_EQ(r.detalle[3].dias_desde_gestion, 30);
    EXPECT_EQ(r.detalle[4].dias_desde_gestion, 11);

    // The same five rows are split into groups: one managed improvement, one natural, one natural
    // deterioration and two pending cases of two different clients.
    const auto grupos = op::_grupos_detalle_resultados(r);
    EXPECT_EQ(grupos.mejoras_gestion.resultados, 1);
    EXPECT_EQ(grupos.mejoras_naturales.resultados, 1);
    EXPECT_EQ(grupos.deterioros.resultados, 1);
    EXPECT_EQ(grupos.deterioros.sin_gestion, 1);
    EXPECT_EQ(grupos.deterioros.con_gestion, 0);
    EXPECT_EQ(grupos.pendientes.resultados, 2);
    EXPECT_EQ(grupos.pendientes.evaluacion, 2);
    EXPECT_EQ(grupos.pendientes.clientes, 2);
}

TEST_F(Operacion, FiltrosDeVendedorYEstado) {
    escenario();
    // Choosing a seller drops the changes without prior management, as nobody is responsible for
    // them. The managed improvement remains.
    const auto ana = cambio("Ana");
    EXPECT_EQ(ana.natural.mejoraron + ana.natural.empeoraron, 0);
    EXPECT_EQ(ana.gestion.mejoraron, 1);
    EXPECT_EQ(cambio("ana").gestion.mejoraron, 0);  // exact, case-sensitive
    // No case of the period has a complete window.
    EXPECT_TRUE(cambio("TODOS", "SIN_CAMBIO_CLARO").detalle.empty());
    // The state filter goes by the kind of change and not by who caused it, so both the managed
    // and the natural improvement stay.
    const auto mejoras = cambio("TODOS", "MEJORA_OBSERVADA");
    ASSERT_EQ(mejoras.detalle.size(), 2u);
    EXPECT_EQ(mejoras.detalle[1].tipo_cambio, "MEJORA");
    EXPECT_EQ(cambio("TODOS", "EN_SEGUIMIENTO").detalle.size(), 2u);
    auto con = rp::_conectar();
    // Without a start the whole result is unavailable and empty, even though the cases passed in
    // have dates.
    const auto sin =
        op::_resultado_cambio_periodo(con, 1, std::nullopt, f("2026-03-31"), casos, "TODOS", "TODAS", "TODOS");
    EXPECT_FALSE(sin.disponible);
    EXPECT_TRUE(sin.detalle.empty());
}

// A seller's changes are a part of the company's: each seller's counters are
// within the company's, and the company's are the sellers' plus the cases
// nobody is responsible for. Luis's client bought before his management: no
// result of his, so his case is still in evaluation.
TEST_F(Operacion, CambiosDeCadaVendedorDentroDeLosDeLaEmpresa) {
    escenario();
    casos.push_back(caso({{"clave_oportunidad", t("4::SUELTO")},
                          {"oportunidad_id", n(15)},
                          {"cliente_id_orbel", n(4)},
                          {"responsable", t("")},
                          {"senal_principal", t("RIESGO")}},
                         "2026-03-05"));
    // The company's result is read once and serves as the reference for the rows and the sums of
    // the sellers below.
    const auto empresa = cambio();
    // The last entry is a name without cases. It must give zeros and not fall back to the
    // company's figures.
    const struct {
        const char* vendedor;
        std::int64_t mejoraron, en_evaluacion;
    } vendedores[] = {{"Ana", 1, 1}, {"Luis", 0, 1}, {"Nadie", 0, 0}};
    op::ContadoresGestion suma;
    for (const auto& v : vendedores) {
        SCOPED_TRACE(v.vendedor);
        const auto r = cambio(v.vendedor);
        EXPECT_EQ(r.gestion.mejoraron, v.mejoraron);
        EXPECT_EQ(r.gestion.en_evaluacion, v.en_evaluacion);
        // Natural changes belong to no seller, so they are checked to be zero here and are not
        // part of the sum.
        EXPECT_EQ(r.natural.mejoraron + r.natural.empeoraron, 0);
        // Every row the seller lists is the company's row for that key.
        for (const auto& fila : r.detalle) {
            EXPECT_EQ(fila.responsable, v.vendedor);
            // Key and type must both match, so a seller cannot be shown a case under another
            // outcome than the company sees.
            EXPECT_TRUE(std::any_of(empresa.detalle.begin(), empresa.detalle.end(), [&](const op::FilaCambio& e) {
                return e.clave_oportunidad == fila.clave_oportunidad && e.tipo_cambio == fila.tipo_cambio;
            })) << fila.clave_oportunidad;
        }
        suma.mejoraron += r.gestion.mejoraron;
        suma.empeoraron += r.gestion.empeoraron;
        suma.sin_avance += r.gestion.sin_avance;
        suma.en_evaluacion += r.gestion.en_evaluacion;
    }
    // Nobody's: 4::SUELTO, still in evaluation.
    EXPECT_EQ(empresa.gestion.mejoraron, suma.mejoraron);
    EXPECT_EQ(empresa.gestion.empeoraron, suma.empeoraron);
    EXPECT_EQ(empresa.gestion.sin_avance, suma.sin_avance);
    // One more than the sum of the sellers: the case added above has an empty responsible and
    // shows for the company alone.
    EXPECT_EQ(empresa.gestion.en_evaluacion, suma.en_evaluacion + 1);
}

// Several rows may point to one sale, and its money must count once. The tests here go through
// repeated, zero, missing and absent evidence, and then the fallback for rows that have no sale at
// all.
TEST_F(Operacion, DineroDeEvidenciaUnaVezPorVenta) {
    const auto s1 = a.linea({.cliente = 2, .fecha = "2026-03-10", .venta_neta = 500.0, .costo_total = 300.0});
    // A sale of zero without a cost. It must not make the costs incomplete, since there is no
    // amount whose profit would be unknown.
    const auto s0 = a.linea({.cliente = 2, .fecha = "2026-03-11", .venta_neta = 0.0, .costo_total = {}});
    const auto s2 = a.linea({.cliente = 3, .fecha = "2026-03-12", .venta_neta = 120.0, .costo_total = {}});
    // Builds a row for client 2. An absent sale is stored as a null value, so the field exists
    // either way.
    const auto fila = [](std::optional<std::int64_t> venta, const char* codigo = "RECUPERADO", int gestion = 0) {
        Registro r{{"evolucion_comercial", t(codigo)}, {"gestion_previa", n(gestion)}, {"cliente_id_orbel", n(2)}};
        r.poner("venta_evidencia_id", venta ? n(*venta) : Valor{});
        return r;
    };
    auto con = rp::_conectar();
    // The first sale comes twice and adds 500 once. The zero sale adds nothing, the id 999999 has
    // no line behind it, and the row without a sale is passed over.
    const auto d = op::_dinero_evidencia(con, {fila(s1), fila(s1), fila(s0), fila(999999), fila({})}, 0);
    EXPECT_DOUBLE_EQ(d.venta, 500.0);
    EXPECT_DOUBLE_EQ(*d.utilidad, 200.0);
    EXPECT_TRUE(d.costos_completos);
    EXPECT_EQ(d.ventas_evidencia,
              3);                                                     // s1 once, s0, and the id that no longer exists
    // The last argument chooses rows by their prior-management flag. These rows carry 0, so asking
    // for 1 finds no money.
    EXPECT_EQ(op::_dinero_evidencia(con, {fila(s1)}, 1).venta, 0.0);  // other flag
    // The second sale has no cost. Its 120 still counts in the sale, 620 in all, but the profit is
    // withheld instead of showing the 200 that is known.
    const auto sin_costo = op::_dinero_evidencia(con, {fila(s1), fila(s2)}, 0);
    EXPECT_DOUBLE_EQ(sin_costo.venta, 620.0);
    EXPECT_FALSE(sin_costo.utilidad);
    EXPECT_FALSE(sin_costo.costos_completos);
    // The two sums differ in what they accept: this one takes the rows as given, whatever their
    // code, while the other counts improvements alone.
    EXPECT_DOUBLE_EQ(op::_dinero_filas(con, {fila(s1, "SIN_CAMBIO")}).venta_evidencia, 500.0);
    EXPECT_EQ(op::_dinero_evidencia(con, {fila(s1, "SIN_CAMBIO")}, 0).venta, 0.0);

    // Without any evidence sale: the largest row amount per client.
    const auto respaldo = [](std::int64_t cliente, double carga, double importe) {
        return Registro{{"evolucion_comercial", t("RECUPERADO")},
                        {"cliente_id_orbel", n(cliente)},
                        {"venta_cliente_carga", Valor{carga}},
                        {"importe_evidencia", Valor{importe}}};
    };
    // Client 1 has 100 in one row and 250 in another, and the larger counts instead of the sum.
    // The negative amount of client 2 adds nothing; with it the total would be 210.
    const std::vector<Registro> filas{respaldo(1, 100, 0), respaldo(1, 0, 250), respaldo(2, -40, 0)};
    const auto e = op::_dinero_evidencia(con, filas, 0);
    const auto df = op::_dinero_filas(con, filas);
    EXPECT_DOUBLE_EQ(e.venta, 250.0);
    // The two functions also report the fallback differently: here no evidence sale is counted,
    // while the other gives one. In both the profit is unknown.
    EXPECT_EQ(e.ventas_evidencia, 0);
    EXPECT_FALSE(e.utilidad);
    EXPECT_DOUBLE_EQ(df.venta_evidencia, 250.0);
    EXPECT_EQ(df.ventas_evidencia, 1);
    EXPECT_FALSE(df.costos_completos);
}

TEST_F(Operacion, ResultadoComercialDelPeriodo) {
    escenario();
    auto con = rp::_conectar();
    const auto r = op::_resultado_comercial_periodo(con, 1, f("2026-03-01"), f("2026-03-31"), casos);
    // The same four rows that the period reading returns: changes and the row without change count
    // alike as rows, while improvements are just two of them.
    EXPECT_EQ(r.filas_evolucion, 4);
    EXPECT_EQ(r.mejoras, 2);
    // CUBIERTO_RESUELTO counts as recovered as well as RECUPERADO, one with prior management and
    // one without.
    EXPECT_EQ(r.recuperados, 2);
    EXPECT_EQ(r.recuperados_con_gestion, 1);
    EXPECT_EQ(r.recuperados_sin_gestion, 1);
    EXPECT_DOUBLE_EQ(r.venta_asociada_con_gestion, 500.0);
    EXPECT_DOUBLE_EQ(*r.utilidad_asociada_con_gestion, 200.0);
    EXPECT_DOUBLE_EQ(r.venta_asociada_sin_gestion, 200.0);
    EXPECT_FALSE(r.utilidad_asociada_sin_gestion);
    // Both improvements name product 1, and it counts once.
    EXPECT_EQ(r.productos_recuperados, 1);
    EXPECT_EQ(r.cross_sell_logrados, 1);
    // Filter on without keys or ids: no evolution row counts.
    const auto vacio = op::_resultado_comercial_periodo(con, 1, f("2026-03-01"), f("2026-03-31"), {}, true);
    // With the filter switched on, an empty list of cases means that nothing matches. Without the
    // flag the same empty list would not restrict the rows.
    EXPECT_EQ(vacio.filas_evolucion, 0);
    EXPECT_EQ(vacio.mejoras, 0);
}

TEST_F(Operacion, ResultadosDeCargaYSerie) {
    escenario();
    // This connection reads the load while it has no analysis row yet. The analyses are inserted
    // afterwards.
    auto con0 = rp::_conectar();
    // No load id gives a result with a note and no error.
    EXPECT_EQ(*op::_impacto_carga(con0, 1, std::nullopt, {}).nota, op::NOTA_SIN_EVOLUCION_CARGA);
    // A load without an analysis is reported as received, and its id is kept so that a screen can
    // still name it.
    const auto recibida = op::_impacto_carga(con0, 1, a.carga_id, {});
    EXPECT_EQ(recibida.estado_visual, "RECIBIDA");
    EXPECT_EQ(recibida.carga_id, a.carga_id);

    const auto c2 = a.carga("b.csv", "COMPLETADA", "2026-04-01 00:00:00");
    const auto c3 = a.carga("c.csv", "COMPLETADA", "2026-04-02 00:00:00");
    const auto c4 = a.carga("d.csv", "COMPLETADA", "2026-04-03 00:00:00");
    // The state is written in lower case to show a difference: the result of one load accepts it,
    // the series further down does not.
    analisis(a.carga_id, "completado");
    analisis(c2, "error");
    analisis(c3, "PROCESANDO");
    analisis(c4, "COMPLETADO");
    auto con = rp::_conectar();
    const auto err = op::_impacto_carga(con, 1, c2, {});
    EXPECT_FALSE(err.disponible);
    EXPECT_EQ(err.estado_visual, "REQUIERE REINTENTO");
    EXPECT_EQ(err.nota, op::NOTA_CARGA_REINTENTO);
    EXPECT_EQ(op::_impacto_carga(con, 1, c3, {}).estado_visual, "ANALIZANDO");

    // Unlike the period reading, this takes the rows of the load whatever the date of their
    // evidence.
    const auto r = op::_impacto_carga(con, 1, a.carga_id,
                                      casos);  // lower-case state is complete here
    ASSERT_TRUE(r.disponible);
    // Seven rows were written for the load. The February sale and the row without evidence belong
    // here too, and the walk-in row alone is dropped.
    EXPECT_EQ(r.filas_evolucion, 6);          // the walk-in client's row is left out
    EXPECT_EQ(r.oportunidades_afectadas, 0);  // the stored counter (default 0)
    EXPECT_EQ(r.siguen_pendientes, 4);
    // The recovered rows of clients 2 and 3, including the one with old evidence and the one with
    // none. Two of the four had prior management.
    EXPECT_EQ(r.cubiertas, 4);
    EXPECT_EQ(r.recuperados_con_gestion, 2);
    EXPECT_EQ(r.deterioros, 1);
    EXPECT_EQ(r.deterioros_sin_gestion, 1);
    EXPECT_EQ(r.movimientos_carga, 5);
    // The five lines add up to 500 + 200 + 90 + 70 + 70. The walk-in sale is part of the load's
    // money although its evolution row is not counted.
    EXPECT_DOUBLE_EQ(r.venta_carga, 930.0);
    EXPECT_FALSE(r.utilidad_carga);  // a line without cost and a sale
    // The day after the earlier cut of 28 February, up to the later cut. The line of 1 February
    // does not pull the start back.
    EXPECT_EQ(r.inicio, "2026-03-01");
    EXPECT_EQ(r.fin, "2026-03-31");

    const auto serie = op::_evolucion_cargas(con, 1);
    ASSERT_EQ(serie.size(), 1u);  // only the exact COMPLETADO
    EXPECT_EQ(serie[0].columnas["carga_id"], n(c4));
    // An optional column that the table lacks is left out of the record, so a reader has to ask
    // whether it is there before using it.
    EXPECT_FALSE(serie[0].columnas.contiene("recuperados_con_gestion"));  // older analysis table
    EXPECT_FALSE(serie[0].utilidad_carga);                                // a load without lines backs no profit of $0
}

TEST_F(Operacion, VentaPosteriorReactivacionesYMarcas) {
    // Product 2 has a brand and product 3 one made of blanks, which the brand count below must
    // treat as no brand.
    a.con.exec(
        "INSERT INTO productos (producto_id_orbel, empresa_id, producto, marca) VALUES "
        "(2, 1, 'P2', 'ALFA'), (3, 1, 'P3', '  ')");
    // After the first management (2026-03-10) up to the cut (2026-03-31).
    for (const auto& l : std::vector<Linea>{
             {.cliente = 2, .fecha = "2026-03-10", .venta_neta = 999.0},
             {.cliente = 2, .fecha = "2026-03-11", .venta_neta = 100.0, .costo_total = 60.0},
             {.cliente = 2, .fecha = "2026-03-31", .tratamiento = "AJUSTE", .venta_neta = -50.0, .costo_total = {}},
             {.cliente = 2, .fecha = "2026-04-01", .venta_neta = 999.0},
             {.cliente = 4, .fecha = "2026-03-20", .venta_neta = 999.0}})
        a.linea(l);
    // This local list hides the fixture's list of the same name. The three cases are a normal
    // client, a walk-in client and a client first managed after the cut used below.
    const std::vector<op::CasoCompartido> casos{caso({{"cliente_id_orbel", n(2)}}, "2026-03-10"),
                                                caso({{"cliente_id_orbel", n(4)}}, "2026-03-01"),
                                                caso({{"cliente_id_orbel", n(3)}}, "2026-04-01")};
    auto con = rp::_conectar();
    // Counts from the day after the first management up to and including the cut: 100 less the
    // adjustment of 50. The three lines of 999 fall outside, by the same day, a later day and the
    // walk-in client.
    const auto post = op::_ventas_post_gestion(con, 1, casos, f("2026-03-31"));
    EXPECT_DOUBLE_EQ(post.venta, 50.0);
    // The adjustment has an amount and no cost, so the profit is unknown even though the sale
    // before it has one.
    EXPECT_FALSE(post.utilidad);
    EXPECT_EQ(post.clientes, 1);
    EXPECT_FALSE(post.costos_completos);
    const auto nada = op::_ventas_post_gestion(con, 1, casos, f("2026-03-10"));
    // No sale after the managements backs no profit of $0.
    EXPECT_FALSE(nada.utilidad);
    EXPECT_FALSE(nada.costos_completos);
    EXPECT_FALSE(op::_ventas_post_gestion(con, 1, {}, f("2026-03-31")).costos_completos);

    // Brands: 89 days is no return, 90 days is; a blank brand is none.
    for (const auto& l : std::vector<Linea>{{.cliente = 2, .producto = 2, .fecha = "2026-01-01"},
                                            {.cliente = 2, .producto = 2, .fecha = "2026-03-31"},
                                            {.cliente = 3, .producto = 2, .fecha = "2026-01-01"},
                                            {.cliente = 3, .producto = 2, .fecha = "2026-04-01"},
                                            {.cliente = 3, .producto = 3, .fecha = "2025-12-01"},
                                            {.cliente = 3, .producto = 3, .fecha = "2026-04-02"},
                                            {.cliente = 4, .producto = 2, .fecha = "2025-01-01"},
                                            {.cliente = 4, .producto = 2, .fecha = "2026-04-01"}})
        a.linea(l);
    // Gives the first management day by client, which both the brands and the reactivations below
    // use to tell whether a management came before the return.
    const auto primeras = op::_primeras_gestiones_clientes(casos);
    // Client 2 bought the brand again after 89 days, from 1 January to 31 March, and client 3
    // after 90 days, on 1 April. One day decides, so one return counts. Client 4 had a far longer
    // gap but is a walk-in client.
    const auto marcas = op::_marcas_reintroducidas_periodo(con, 1, f("2026-03-15"), f("2026-04-10"), primeras);
    EXPECT_EQ(marcas.total, 1);
    // Client 3 brings back ALFA on the day of its first management; its
    // blank-brand product the day after is no brand taken up again.
    EXPECT_EQ(marcas.con_gestion_previa, 1);
    // Without the map of first managements the return is still found, but it cannot be credited to
    // one.
    EXPECT_EQ(op::_marcas_reintroducidas_periodo(con, 1, f("2026-03-15"), f("2026-04-10"), {}).con_gestion_previa, 0);
    EXPECT_EQ(op::_marca_columna(con), "marca");

    // Client 2 appears twice on one day, once with a time, and must count once. Client 3's date
    // lies after the range.
    a.con.exec(
        "INSERT INTO reactivaciones_clientes (empresa_id, cliente_id_orbel, fecha_reactivacion) VALUES "
        "(1, 2, '2026-03-05'), (1, 2, '2026-03-05 10:00:00'), (1, 4, '2026-03-06'), (1, 3, '2026-05-01')");
    const auto r = op::_reactivados_carga(con, 1, f("2026-03-01"), f("2026-03-31"), primeras);
    // Clients 2 and 4. The walk-in name is not left out here, unlike in the sales after management
    // and the brands above.
    EXPECT_EQ(r.total, 2);
    EXPECT_EQ(r.con_gestion_previa, 1);  // client 4 managed on 03-01; client 2 only on 03-10
    EXPECT_EQ(r.sin_gestion_previa, 1);
    // Without a start nothing is counted, the same rule as for the other readings of a period.
    EXPECT_EQ(op::_reactivados_carga(con, 1, std::nullopt, f("2026-03-31"), primeras).total, 0);
}

TEST_F(Operacion, AlmacenAntiguoSinColumnasDeEvidencia) {
    // An older evolution table: no evidence sale, no management flag, no product.
    a.con.exec("DROP TABLE evolucion_oportunidades");
    // Recreates the table with just the columns an early store had. The readers must find out
    // which columns exist before naming them in a query, or the query itself would fail.
    a.con.exec(
        "CREATE TABLE evolucion_oportunidades (evolucion_id INTEGER PRIMARY KEY, carga_id INTEGER, "
        "empresa_id INTEGER, clave_oportunidad TEXT, cliente_id_orbel INTEGER, evolucion_comercial TEXT, "
        "importe_evidencia REAL, fecha_registro TEXT)");
    // Two rows registered in March for one client and one in April. The codes differ so that a
    // full and a partial improvement can be told apart.
    a.con.exec(
        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, cliente_id_orbel, "
        "evolucion_comercial, importe_evidencia, fecha_registro) VALUES "
        "(1, 1, '2::A', 2, 'CUBIERTO_RESUELTO', 80, '2026-03-05 09:00:00'), "
        "(1, 1, '2::B', 2, 'MEJORA_PARCIAL', 120, '2026-03-06 09:00:00'), "
        "(1, 1, '3::C', 3, 'RECUPERADO', 40, '2026-04-06 09:00:00')");
    auto con = rp::_conectar();
    const auto filas = op::_evolucion_periodo(con, 1, f("2026-03-01"), f("2026-03-31"));
    // Without an evidence sale to take a date from, the registration date places the row: both
    // March rows are in and the April one is out.
    ASSERT_EQ(filas.size(), 2u);
    // A missing column is absent from the record and not filled with 0. The counts below then
    // treat such rows as having no prior management.
    EXPECT_FALSE(filas[0].contiene("gestion_previa"));
    const auto r = op::_resultado_comercial_periodo(con, 1, f("2026-03-01"), f("2026-03-31"), {});
    EXPECT_EQ(r.mejoras, 2);
    // The partial improvement counts among the two improvements but not as recovered.
    EXPECT_EQ(r.recuperados_sin_gestion, 1);
    EXPECT_EQ(r.clientes_resultado_sin_gestion, 1);
    EXPECT_DOUBLE_EQ(r.venta_asociada_sin_gestion, 120.0);  // one client: its largest row amount
    EXPECT_FALSE(r.utilidad_asociada_sin_gestion);
    EXPECT_DOUBLE_EQ(r.venta_asociada_con_gestion, 0.0);
}

TEST_F(Operacion, EvidenciaEnLotes) {
    std::vector<Registro> filas;
    // One transaction for the 401 inserts avoids a commit per line. It has to be committed before
    // the second connection reads them.
    a.con.exec("BEGIN");
    for (int i = 0; i < 401; ++i) {
        const auto id = a.linea({.cliente = 2, .fecha = "2026-03-10", .venta_neta = 1.0, .costo_total = 0.5});
        filas.push_back({{"evolucion_comercial", t("RECUPERADO")}, {"venta_evidencia_id", n(id)}});
    }
    a.con.exec("COMMIT");
    auto con = rp::_conectar();
    // Many distinct ids have to be looked up, possibly in several queries. None may be lost or
    // counted twice where one query ends and the next begins, which the sums of 401 and 200.5
    // would show.
    const auto d = op::_dinero_evidencia(con, filas, 0);
    EXPECT_DOUBLE_EQ(d.venta, 401.0);
    EXPECT_DOUBLE_EQ(*d.utilidad, 200.5);
    EXPECT_EQ(d.ventas_evidencia, 401);
}

TEST_F(Operacion, CatalogoYRangoDeCarga) {
    const auto c2 = a.carga("b.csv", "COMPLETADA", "2026-04-01 00:00:00");
    // Clears the dates stored with the loads, so the label and the range can come from nothing but
    // the cuts of the analysis.
    a.con.exec("UPDATE cargas SET fecha_minima=NULL, fecha_maxima=NULL");
    SQLite::Statement s(a.con,
                        "INSERT INTO analisis_cargas (carga_id, "
                        "empresa_id, estado_analisis, corte_antes, "
                        "corte_despues) VALUES (?, 1, 'COMPLETADO', "
                        "'2026-09-30', '2026-10-31 00:00:00')");
    s.bind(1, static_cast<int64_t>(c2));
    s.exec();
    auto con = rp::_conectar();
    const auto cat = op::_catalogo_cargas(con, 1);
    ASSERT_EQ(cat.size(), 2u);
    // The newest load comes first, the order on which the default choice of loads relies.
    EXPECT_EQ(cat[0].carga_id, c2);
    // The date in the label is the later cut without its time. The load below, which has no
    // analysis and no dates, is labelled by its number alone.
    EXPECT_EQ(cat[0].etiqueta, "Carga " + std::to_string(c2) + " · 2026-10-31");
    EXPECT_TRUE(cat[0].analizada);
    EXPECT_EQ(cat[1].etiqueta, "Carga " + std::to_string(a.carga_id));
    EXPECT_EQ(cat[1].estado_visual, "RECIBIDA");

    // The earlier cut was already covered by the load before, so the range starts one day after
    // it, on 1 October.
    const Registro analisis{{"corte_antes", t("2026-09-30")}, {"corte_despues", t("2026-10-31")}};
    EXPECT_EQ(op::_rango_carga(con, 1, c2, analisis),
              std::make_pair(std::optional<Fecha>(f("2026-10-01")), std::optional<Fecha>(f("2026-10-31"))));
    // Without an earlier cut the start is unknown, and the range shrinks to the day of the later
    // cut. Without the later cut there is no end.
    EXPECT_EQ(op::_rango_carga(con, 1, c2, {{"corte_despues", t("2026-10-31")}}).first, f("2026-10-31"));
    EXPECT_FALSE(op::_rango_carga(con, 1, c2, {{"corte_antes", t("2026-09-30")}}).second);
}

// ---- Outlook
// ---------------------------------------------------------------------------------

TEST(OperacionPerspectiva, VigenciaYVentanaDe30Dias) {
    const Fecha corte = f("2026-03-31");
    // The rows sit on both sides of each limit: up to 7 days is ALTA, up to 21 MEDIA, and from 22
    // BAJA. A cut three days in the future counts as 0 days and not as -3.
    const struct {
        int dias;
        std::int64_t sin_carga;
        const char* vigencia;
    } bandas[] = {{-3, 0, "ALTA"}, {7, 7, "ALTA"}, {8, 8, "MEDIA"}, {21, 21, "MEDIA"}, {22, 22, "BAJA"}};
    for (const auto& b : bandas) {
        // Only today moves. The cut stays put, so the number of days in the row is exactly the age
        // of the data.
        pruebas::fijar_hoy(corte + b.dias);
        const auto p = op::_perspectiva_proxima(corte, {}, {}, "TODOS");
        EXPECT_EQ(p.dias_sin_carga, b.sin_carga);
        EXPECT_EQ(p.vigencia, b.vigencia);
    }
    pruebas::fijar_hoy(f("2026-04-10"));
    // Builds a supervised case. What varies is its next date, its state and its responsible, the
    // three things the counts below depend on.
    const auto sup = [](const char* clave, const char* proxima, const char* estado = "EN_GESTION",
                        const char* responsable = "Ana") {
        return Registro{{"clave_oportunidad", t(clave)}, {"proxima_gestion", t(proxima)},      {"estado", t(estado)},
                        {"responsable", t(responsable)}, {"importe_referencia", Valor{100.0}}, {"detector", t("CAIDA")},
                        {"cliente_id_orbel", n(1)}};
    };
    // The dates sit at the edges of the window: A on the cut, B on the 30th day after it, C on the
    // 31st. E has no date and F is closed, although its state has blanks and lower case.
    const std::vector<Registro> supervision{sup("A", "2026-03-31"), sup("B", "2026-04-30"),
                                            sup("C", "2026-05-01"), sup("D", "2026-04-05"),
                                            sup("E", ""),           sup("F", "2026-04-20", " hecho ")};
    const auto p = op::_perspectiva_proxima(corte, supervision, {}, "Ana");
    // Only the closed F is left out. A case without a next date is still active.
    EXPECT_EQ(p.gestiones_activas, 5);
    EXPECT_EQ(p.proximas_gestiones_30d,
              2);                        // B and D; the cut itself and the 31st day are out
    // Overdue is measured against today, 10 April, while the window of 30 days starts at the cut.
    // D is therefore both upcoming and overdue.
    EXPECT_EQ(p.gestiones_vencidas, 2);  // A and D
    EXPECT_EQ(p.horizonte_fin, "2026-04-30");
    EXPECT_EQ(op::_perspectiva_proxima(corte, supervision, {}, "Luis").oportunidades_activas, 0);
    // With no cases there is still a main front to show, so a reader need not handle its absence.
    EXPECT_EQ(op::_perspectiva_proxima(corte, supervision, {}, "Luis").frente_principal.codigo, "RECOMPRA");
    const auto sin = op::_perspectiva_proxima(std::nullopt, supervision, {}, "TODOS");
    EXPECT_FALSE(sin.disponible);
    EXPECT_EQ(sin.nota, op::NOTA_PERSPECTIVA_SIN_CORTE);
    pruebas::fijar_hoy(std::nullopt);
}

TEST(OperacionPerspectiva, FrentesYUnaOportunidadPorClave) {
    pruebas::fijar_hoy(f("2026-04-01"));
    // Builds an opportunity row. A missing client is stored as empty text and not as null, and
    // must not count as a client.
    const auto op_ = [](const char* clave, std::int64_t id, double importe, const char* texto,
                        std::optional<std::int64_t> cliente = {}, const char* estado = "PENDIENTE") {
        Registro r{{"clave_oportunidad", t(clave)},
                   {"oportunidad_id", n(id)},
                   {"importe_referencia", Valor{importe}},
                   {"descripcion", t(texto)},
                   {"estado", t(estado)}};
        r.poner("cliente_id_orbel", cliente ? n(*cliente) : t(""));
        return r;
    };
    // K1 comes twice and is one opportunity with the larger amount. The row without a key stands
    // on its own id. K4 has a negative amount, K6 no client, and K7 is closed, so its 999 must not
    // appear anywhere.
    const std::vector<Registro> oportunidades{
        op_("K1", 1, 100, "Recompra y cross-sell", 1), op_("K1", 2, 300, "Recompra y cross-sell", 1),
        op_("", 3, 50, "Caída de compra", 2),          op_("K4", 4, -20, "Inactividad", 3),
        op_("K5", 5, 70, "Brecha de precio", 3),       op_("K6", 6, 10, "otra cosa"),
        op_("K7", 7, 999, "Recompra", 4, "Perdido"),
    };
    // The supervised row has no amount, description or client. These come from the opportunity
    // with the same key, which is how its value of 70 arises below.
    const std::vector<Registro> supervision{{{"clave_oportunidad", t("K5")}, {"estado", t("EN_GESTION")}}};
    const auto p = op::_perspectiva_proxima(f("2026-03-31"), supervision, oportunidades, "todos");
    EXPECT_EQ(p.oportunidades_activas, 5);
    EXPECT_EQ(p.clientes_activos, 3);
    // 300 + 50 + 70 + 10. The -20 of K4 is not taken off, and K4 is not counted among the four
    // with a reference, though it remains an active opportunity.
    EXPECT_DOUBLE_EQ(p.valor_referencia_total, 430.0);
    EXPECT_EQ(p.oportunidades_con_referencia, 4);
    // K1's text names both a repurchase and a cross-sell, and it counts under the second.
    EXPECT_EQ(p.cross_sell_activos, 1);
    EXPECT_DOUBLE_EQ(p.frentes[3].valor_referencia,
                     300.0);  // the larger row of K1
    EXPECT_EQ(p.cuentas_recuperacion, 2);
    EXPECT_EQ(p.frentes[1].clientes, 2);
    EXPECT_EQ(p.riesgos_activos, 1);
    EXPECT_EQ(p.frentes[4].oportunidades, 1);
    // CROSS leads with one opportunity although recovery has two accounts, so the main front does
    // not go by the number of cases.
    EXPECT_EQ(p.frente_principal.codigo, "CROSS");
    EXPECT_DOUBLE_EQ(p.valor_gestiones_activas, 70.0);
    EXPECT_EQ(p.oportunidades_gestionadas_activas, 1);
    pruebas::fijar_hoy(std::nullopt);
}

// A seller's outlook is a part of the company's: the company's counts and
// amounts hold every seller's and equal their sum plus the unassigned cases.
TEST(OperacionPerspectiva, VendedorDentroDeLaEmpresa) {
    pruebas::fijar_hoy(f("2026-04-01"));
    // Gives each row one client and an id derived from it. With no client shared between cases,
    // the sellers' client counts can be added up further down.
    const auto fila = [](const char* clave, double importe, const char* estado, const char* responsable,
                         std::int64_t cliente) {
        return Registro{{"clave_oportunidad", t(clave)},        {"oportunidad_id", n(cliente * 10)},
                        {"importe_referencia", Valor{importe}}, {"estado", t(estado)},
                        {"responsable", t(responsable)},        {"descripcion", t("Recompra")},
                        {"cliente_id_orbel", n(cliente)}};
    };
    // The latest run keeps only K4 and K5 open: K1-K3 are supervised cases the
    // run no longer lists (or lists closed), as in a store after a few loads.
    const std::vector<Registro> supervision{fila("K1", 3000, "EN_GESTION", "Ana", 1),
                                            fila("K2", 2500, "PENDIENTE", "Ana", 2),
                                            fila("K3", 2200, "POSPUESTO", "Luis", 3),
                                            fila("K6", 900, "HECHO", "Luis", 6), fila("K7", 400, "EN_GESTION", "", 7)};
    // K2 is closed in the run but still pending for its seller. The supervised state has to win,
    // otherwise the case would vanish from the outlook of the person who follows it.
    const std::vector<Registro> oportunidades{fila("K2", 2500, "HECHO", "", 2), fila("K4", 220, "PENDIENTE", "", 4),
                                              fila("K5", 80, "PENDIENTE", "", 5)};
    const auto empresa = op::_perspectiva_proxima(f("2026-03-31"), supervision, oportunidades, "TODOS");
    // The first seller has 3000 + 2500 in two cases. The second keeps 2200, as the 900 belongs to
    // a closed one. The last has no cases and must get zeros.
    const struct {
        const char* vendedor;
        std::int64_t oportunidades;
        double valor;
    } casos[] = {{"Ana", 2, 5500}, {"Luis", 1, 2200}, {"Nadie", 0, 0}};
    std::int64_t suma_oportunidades = 0, suma_clientes = 0, suma_gestiones = 0;
    double suma_valor = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.vendedor);
        const auto p = op::_perspectiva_proxima(f("2026-03-31"), supervision, oportunidades, c.vendedor);
        EXPECT_EQ(p.oportunidades_activas, c.oportunidades);
        EXPECT_DOUBLE_EQ(p.valor_referencia_total, c.valor);
        // Checked inside the loop as well as in the sums, because a seller above the company could
        // otherwise be hidden by another one below.
        EXPECT_LE(p.oportunidades_activas, empresa.oportunidades_activas);
        EXPECT_LE(p.clientes_activos, empresa.clientes_activos);
        EXPECT_LE(p.gestiones_activas, empresa.gestiones_activas);
        EXPECT_LE(p.valor_referencia_total, empresa.valor_referencia_total);
        EXPECT_LE(p.frentes[0].oportunidades, empresa.frentes[0].oportunidades);
        suma_oportunidades += p.oportunidades_activas;
        suma_clientes += p.clientes_activos;
        suma_gestiones += p.gestiones_activas;
        suma_valor += p.valor_referencia_total;
    }
    // Unassigned: K7 (supervised with no responsible), K4 and K5 (open, never assigned).
    EXPECT_EQ(empresa.oportunidades_activas, suma_oportunidades + 3);
    EXPECT_EQ(empresa.clientes_activos, suma_clientes + 3);
    // One more and not three: K4 and K5 are open but nobody supervises them, so they are
    // opportunities without being managements.
    EXPECT_EQ(empresa.gestiones_activas, suma_gestiones + 1);
    EXPECT_DOUBLE_EQ(empresa.valor_referencia_total, suma_valor + 400 + 220 + 80);
    // The four open supervised cases. The closed K6 and the two unsupervised opportunities are not
    // part of this amount.
    EXPECT_DOUBLE_EQ(empresa.valor_gestiones_activas, 3000 + 2500 + 2200 + 400);
    EXPECT_EQ(empresa.oportunidades_gestionadas_activas, 4);
    pruebas::fijar_hoy(std::nullopt);
}

// ---- The entry
// -------------------------------------------------------------------------------

TEST(OperacionModelo, FaltanTablas) {
    // The store is built by hand here, because the usual helper would create the tables whose
    // absence is being tested.
    pruebas::nueva_carpeta_aplicacion("faltan");
    // The path is read after the new folder has been set, so that it points into that folder.
    const auto ruta = core::database::DB_PATH();
    std::filesystem::create_directories(ruta.parent_path());
    {
        // The inner block closes this connection before the model opens the file and before the
        // file is removed. The tables have a dummy column, as the check looks at their names
        // alone.
        SQLite::Database db(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE productos (x); CREATE TABLE clientes (x); CREATE "
            "TABLE ventas (x); "
            "CREATE TABLE ejecuciones_orbel (x);");
    }
    // The message lists just the two tables that are missing, in a fixed order, and comes before a
    // query could fail on the dummy columns.
    EXPECT_EQ(error_de([] { op::analizar_resultados_principal({}); }),
              "Faltan tablas para RESULTADOS principal: oportunidades, seguimiento");
    std::filesystem::remove(ruta);
    // Searching backwards from position 0 finds the text only at the start, so this checks the
    // beginning of the message and leaves the path after it open.
    EXPECT_EQ(error_de([] { op::analizar_resultados_principal({}); }).rfind("No existe base de datos: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(ruta));
}

TEST_F(Operacion, ModeloCompleto) {
    escenario();
    // A second load that failed its analysis. It becomes the current one for being the latest,
    // while the comparison has to fall on the analysed load before it.
    const auto c2 = a.carga("b.csv", "COMPLETADA", "2026-04-01 00:00:00");
    analisis(a.carga_id, "COMPLETADO");
    analisis(c2, "ERROR");
    // Only the state filter is given, so the period, the loads and the seller take their defaults.
    const auto m = op::analizar_resultados_principal({.estado_resultado = std::string("MEJORA_OBSERVADA")});
    EXPECT_EQ(m.version, op::VERSION);
    // The latest sale line is the walk-in one of 16 March. The cut goes by sale lines and not by
    // clients that can be managed.
    EXPECT_EQ(m.corte, "2026-03-16");
    EXPECT_EQ(m.periodo.codigo, "MES_CORTE");
    EXPECT_EQ(m.periodo.inicio, "2026-03-01");
    EXPECT_EQ(m.carga_id, c2);
    EXPECT_EQ(m.comparar_carga_id, a.carga_id);
    // The current load reports its own failure, and the compared load is still available: one
    // failed analysis does not empty the rest of the model.
    EXPECT_EQ(m.resultados_carga.estado_visual, "REQUIERE REINTENTO");
    EXPECT_TRUE(m.comparacion_carga.disponible);
    // An ASSERT, because the next line reads through the optional.
    ASSERT_TRUE(m.estado_carga_actual);
    EXPECT_EQ(m.estado_carga_actual->carga_id, c2);
    EXPECT_EQ(m.direccion.tipo, "MENSUAL");
    EXPECT_TRUE(m.cambio_periodo.disponible);
    EXPECT_TRUE(m.cambio_periodo.detalle_filtrado);
    EXPECT_EQ(m.cambio_periodo.estado_detalle, "MEJORA_OBSERVADA");
    for (const auto& fila : m.cambio_periodo.detalle) EXPECT_EQ(fila.tipo_cambio, "MEJORA");
    EXPECT_EQ(m.cambio_periodo.natural.empeoraron,
              1);  // counters stay those of all states
    EXPECT_TRUE(m.resultado_periodo.disponible);
    EXPECT_EQ(m.catalogos.periodos.size(), 7u);
    EXPECT_EQ(m.filtros_periodo, "MES_CORTE");

    // A period other than a month has no monthly target, and a note says so. YTD is named as
    // annual, while the last 30 days get the general type without a note.
    const auto anual = op::analizar_resultados_principal({.periodo_codigo = std::string("YTD")});
    EXPECT_EQ(anual.direccion.tipo, "ANUAL");
    EXPECT_FALSE(anual.objetivo_mensual.disponible);
    EXPECT_EQ(anual.objetivo_mensual.nota, op::NOTA_META_NO_MENSUAL);
    const auto ult = op::analizar_resultados_principal({.periodo_codigo = std::string("ULTIMOS_30")});
    EXPECT_EQ(ult.direccion.tipo, "PERIODO");
    EXPECT_FALSE(ult.direccion.nota);
}

// "The latest load" stays a choice: a read that asked for it says so, so the
// same request after another load reads that load against the one before; a
// comparison with the load itself falls back to the earlier default.
TEST_F(Operacion, LaUltimaCargaSigueSiendoLaUltimaTrasOtraCarga) {
    escenario();
    analisis(a.carga_id, "COMPLETADO");
    // Nothing is asked for. The model resolves the load but leaves the field for the requested one
    // empty, which keeps "the latest" apart from "this load".
    const auto primera = op::analizar_resultados_principal({});
    EXPECT_EQ(primera.carga_id, a.carga_id);
    EXPECT_FALSE(primera.carga_pedida);
    EXPECT_FALSE(primera.comparar_carga_id);
    const auto c2 = a.carga("b.csv", "COMPLETADA", "2026-04-01 00:00:00");
    analisis(c2, "COMPLETADO");
    // The second request is built from what was asked for and not from what was resolved. Passing
    // the resolved id would hold the reader on the first load after a new one has arrived.
    const auto segunda = op::analizar_resultados_principal(
        {.carga_id = primera.carga_pedida, .comparar_carga_id = primera.comparar_pedida});
    EXPECT_EQ(segunda.carga_id, c2);
    EXPECT_EQ(segunda.comparar_carga_id, a.carga_id);
    EXPECT_TRUE(segunda.comparacion_carga.disponible);
    EXPECT_EQ(segunda.comparacion_carga.carga_id, a.carga_id);
    // A load compared with itself would show no change. The default is taken instead, and the
    // request is reported as empty so that it is not repeated later.
    const auto misma = op::analizar_resultados_principal({.comparar_carga_id = c2});
    EXPECT_EQ(misma.comparar_carga_id, a.carga_id);
    EXPECT_FALSE(misma.comparar_pedida);
    // An earlier load chosen by id stays that load, with nothing before it.
    const auto antigua = op::analizar_resultados_principal({.carga_id = a.carga_id});
    EXPECT_EQ(antigua.carga_pedida, a.carga_id);
    EXPECT_EQ(antigua.carga_id, a.carga_id);
    // The later load is not offered as a comparison: what counts as before depends on the chosen
    // load and not on the latest.
    EXPECT_FALSE(antigua.comparar_carga_id);
    EXPECT_FALSE(antigua.comparacion_carga.disponible);
}

// With no sales there is no cut, and the parts that depend on a period must say they are
// unavailable instead of failing or showing zeros as results.
TEST(OperacionModelo, SinVentas) {
    Almacen a;
    const auto m = op::analizar_resultados_principal({.comparar_carga_id = 0});
    EXPECT_FALSE(m.corte);
    EXPECT_EQ(m.periodo.etiqueta, "Sin periodo");
    EXPECT_FALSE(m.periodo.es_mensual);
    EXPECT_EQ(m.cobertura_periodo.estado, "SIN_DATOS");
    EXPECT_FALSE(m.drivers_negocio.disponible);
    // The reason shown for the missing sale change is the coverage message itself, so the two
    // cannot disagree.
    EXPECT_EQ(m.drivers_negocio.nota, m.cobertura_periodo.mensaje);
    EXPECT_FALSE(m.resultado_periodo.disponible);
    EXPECT_FALSE(m.cambio_periodo.disponible);
    EXPECT_FALSE(m.cambio_periodo.detalle_filtrado);
    // The 0 asked for is kept and not replaced by a default, the same rule as in the choice of
    // loads above.
    EXPECT_EQ(m.comparar_carga_id, 0);
    EXPECT_FALSE(m.comparacion_carga.disponible);
    EXPECT_FALSE(m.comparacion_carga.nota);  // only `disponible`
    EXPECT_FALSE(m.perspectiva.disponible);
    EXPECT_EQ(m.direccion.tipo, "PERIODO");
}

}  // namespace
