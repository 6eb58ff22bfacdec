#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/almacen/database.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_comparar.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace cc = core::servicios::ciclo_casos;
namespace so = core::servicios::seguimiento_orbel;
using core::plataforma::Valor;

// The rule alone: four runs, one key, its actions and readings.
TEST(CicloCasos, EpisodioDeUnaClaveCargaACarga) {
    using A = cc::Apertura;
    const cc::Accion cierre_auto{10, 2, "HECHO", true};
    const cc::Accion cierre_persona{10, 2, "HECHO", false};
    const cc::Accion en_gestion{10, 1, "EN_GESTION", false};
    const struct {
        const char* caso;
        std::vector<cc::Accion> acciones;
        std::set<std::int64_t> detectada, empeorada;
        std::int64_t en;
        bool abierto;
        A apertura;
        std::int64_t desde;  // the run that began the episode in force
        // Where a person's movement began the episode in force: its own
        // actions are those from this id on (its run holds the closed
        // episode's too).
        std::int64_t desde_accion = 0;
        std::vector<cc::Asignacion> asignaciones = {};
        std::int64_t numero = -1;  // the episode's place among the key's, when it matters
    } casos[] = {
        {"sin acciones", {}, {1, 2, 3, 4}, {}, 4, true, A::ninguna, 0},
        {"cierre automático, ausente después", {cierre_auto}, {1, 2}, {}, 3, false, A::ninguna, 0},
        {"cierre automático, la propia ejecución lo detecta", {cierre_auto}, {1, 2}, {}, 2, false, A::ninguna, 0},
        {"cierre automático, detectada de nuevo", {cierre_auto}, {1, 2, 4}, {}, 4, true, A::detectada_tras_cierre, 4},
        {"cierre automático, sigue detectada", {cierre_auto}, {1, 2, 3, 4}, {}, 3, true, A::detectada_tras_cierre, 3},
        {"cierre de persona, sigue detectada", {cierre_persona}, {1, 2, 3, 4}, {}, 4, false, A::ninguna, 0},
        {"cierre de persona, empeora después", {cierre_persona}, {1, 2, 3, 4}, {4}, 4, true, A::empeora_tras_cierre, 4},
        {"cierre de persona, empeoró antes", {cierre_persona}, {1, 2, 3, 4}, {2}, 4, false, A::ninguna, 0},
        {"cierre de persona, vuelve tras una carga sin ella",
         {cierre_persona},
         {1, 2, 4},
         {},
         4,
         true,
         A::vuelve_tras_ausencia,
         4},
        {"en gestión, una ejecución sin ella", {en_gestion}, {1, 2, 4}, {}, 3, true, A::ninguna, 0},
        {"reabierta y cerrada de nuevo por una persona: el episodio sigue empezando en la reapertura",
         {cierre_auto, {11, 4, "PERDIDO", false}},
         {1, 2, 4},
         {},
         4,
         false,
         A::ninguna,
         4},
        {"reabierta y trabajada después",
         {cierre_auto, {11, 3, "EN_GESTION", false}},
         {1, 2, 3, 4},
         {},
         4,
         true,
         A::ninguna,
         3},
        {"reabierta, trabajada y ausente en la última ejecución: el episodio sigue empezando en la reapertura",
         {cierre_auto, {11, 3, "EN_GESTION", false}},
         {1, 2, 3},
         {},
         4,
         true,
         A::ninguna,
         3},
        {"reabierta dos veces: cuenta la reapertura más reciente",
         {{9, 1, "HECHO", true}, {10, 2, "EN_GESTION", false}, {11, 3, "HECHO", true}, {12, 4, "EN_GESTION", false}},
         {1, 2, 3, 4},
         {},
         4,
         true,
         A::ninguna,
         4},
        {"cerrada y reabierta por una persona",
         {cierre_persona, {11, 2, "PENDIENTE", false}},
         {1, 2},
         {},
         4,
         true,
         A::ninguna,
         0},
        {"una acción de una ejecución posterior no cuenta",
         {{10, 4, "HECHO", false}},
         {1, 2, 3, 4},
         {},
         3,
         true,
         A::ninguna,
         0},
        // A person's movement after the system's closure begins the next episode, from that act.
        {"cierre automático y un comentario después: episodio nuevo desde el comentario",
         {cierre_auto, {11, 2, "EN_GESTION", false}},
         {1, 2},
         {},
         4,
         true,
         A::ninguna,
         2,
         11,
         {},
         1},
        {"cierre automático y una asignación después: episodio nuevo sin acciones",
         {cierre_auto},
         {1, 2},
         {},
         4,
         true,
         A::tomada_tras_cierre,
         2,
         11,
         {{7, 2, 10}},
         1},
        {"una asignación anterior al cierre automático no lo abre",
         {cierre_auto},
         {1, 2},
         {},
         4,
         false,
         A::ninguna,
         0,
         0,
         {{7, 2, 9}},
         0},
        {"retomada y cerrada por una persona: la persona cierra el episodio nuevo",
         {cierre_auto, {11, 2, "EN_GESTION", false}, {12, 2, "HECHO", false}},
         {1, 2, 3, 4},
         {},
         4,
         false,
         A::ninguna,
         2,
         11,
         {},
         1},
        // A person's HECHO or PERDIDO right after the system's closure is a
        // word on it: the closed episode stays the system's.
        {"cierre automático confirmado por una persona: sigue cerrado",
         {cierre_auto, {11, 2, "HECHO", false}},
         {1, 2},
         {},
         4,
         false,
         A::ninguna,
         0,
         0,
         {},
         0},
        {"cierre automático confirmado y detectada de nuevo: episodio nuevo, como sin la confirmación",
         {cierre_auto, {11, 2, "HECHO", false}},
         {1, 2, 4},
         {},
         4,
         true,
         A::detectada_tras_cierre,
         4,
         0,
         {},
         1},
        {"cierre automático confirmado y retomado después: episodio nuevo desde la retomada",
         {cierre_auto, {11, 2, "HECHO", false}, {12, 2, "EN_GESTION", false}},
         {1, 2},
         {},
         4,
         true,
         A::ninguna,
         2,
         12,
         {},
         1},
        {"cierre automático y un PERDIDO de una persona: sigue cerrado por el sistema",
         {cierre_auto, {11, 2, "PERDIDO", false}},
         {1, 2},
         {},
         4,
         false,
         A::ninguna,
         0,
         0,
         {},
         0},
        {"detectada de nuevo antes del comentario: el comentario es del episodio que abrió la ejecución",
         {cierre_auto, {11, 3, "EN_GESTION", false}},
         {1, 2, 3},
         {},
         4,
         true,
         A::ninguna,
         3,
         0,
         {},
         1},
        {"retomada, recuperada y retomada otra vez",
         {cierre_auto, {11, 2, "EN_GESTION", false}, {12, 2, "HECHO", true}, {13, 2, "PENDIENTE", false}},
         {1, 2},
         {},
         4,
         true,
         A::ninguna,
         2,
         13,
         {},
         2},
    };
    for (const auto& c : casos) {
        const cc::Historia h{c.acciones, c.detectada, c.empeorada, {1, 2, 3, 4}, c.asignaciones};
        const cc::Episodio e = cc::episodio_en(h, c.en);
        EXPECT_EQ(e.abierto, c.abierto) << c.caso;
        EXPECT_EQ(e.apertura, c.apertura) << c.caso;
        EXPECT_EQ(e.cierre_anterior.has_value(), c.apertura != A::ninguna) << c.caso;
        if (c.apertura != A::ninguna) EXPECT_FALSE(e.accion_vigente) << c.caso;
        EXPECT_EQ(cc::motivo_apertura(c.apertura).empty(), c.apertura == A::ninguna) << c.caso;
        EXPECT_EQ(e.desde, c.desde) << c.caso;
        EXPECT_EQ(e.inicio == A::ninguna, c.desde == 0) << c.caso;
        if (c.numero >= 0) EXPECT_EQ(e.numero, c.numero) << c.caso;
        // An action stored before the episode began (on an earlier run, or
        // before the movement that began it) is an earlier episode's.
        for (const cc::Accion& a : c.acciones)
            if (a.ejecucion_id <= c.en)
                EXPECT_EQ(cc::episodio_de_accion(h, a.seguimiento_id) == e.numero,
                          c.desde_accion ? a.seguimiento_id >= c.desde_accion : a.ejecucion_id >= c.desde)
                    << c.caso;
        // Here each assignment belongs to the episode in force: the one it began, or the one it was made in.
        for (const cc::Asignacion& s : c.asignaciones)
            EXPECT_EQ(cc::episodio_de_asignacion(h, s.asignacion_id), e.numero) << c.caso;
        // Closed by the system: its closure the system's, a person's word after it included.
        const std::set<std::string> del_sistema{"cierre automático, ausente después",
                                                "cierre automático, la propia ejecución lo detecta",
                                                "una asignación anterior al cierre automático no lo abre",
                                                "cierre automático confirmado por una persona: sigue cerrado",
                                                "cierre automático y un PERDIDO de una persona: sigue cerrado por "
                                                "el sistema"};
        EXPECT_EQ(e.cerrado_por_el_sistema, del_sistema.count(c.caso) > 0) << c.caso;
    }
}

// A past-dated store over four runs: client 2 recovers at the third load, is
// closed automatically and lapses again in run 4; client 3 is closed by a
// person and stays detected; client 4 is being worked and run 3 lacks it;
// client 5 is a plain open case. Every reader gives the same states and the
// same open count at each run.
struct CasosCuatroCargas : ::testing::Test {
    pruebas::seguimiento::Almacen a;
    std::map<std::string, std::int64_t> ultima;  // key -> its newest opportunity

    void SetUp() override {
        for (std::int64_t c = 2; c <= 5; ++c) {
            a.cliente(c, "CLIENTE " + std::to_string(c));
            a.linea({.cliente = c, .fecha = "2023-12-15"});
        }
    }
    std::int64_t ejecucion(const std::string& corte, const std::vector<std::int64_t>& clientes) {
        const std::int64_t run = a.ejecucion(corte);
        for (const std::int64_t c : clientes)
            ultima[std::to_string(c) + "::RECUPERAR"] = a.oportunidad({.ejecucion = run, .cliente = c});
        return run;
    }
    void gestion(const std::string& clave, const char* estado, const char* usuario, bool automatica = false) {
        so::Gestion g;
        g.usuario = Valor{std::string(usuario)};
        if (automatica) {
            g.origen = Valor{std::string("VENTA_IMPORTADA")};
            g.carga_id = Valor{a.carga_id};
        }
        pruebas::registrar_gestion(a.con, ultima.at(clave), Valor{std::string(estado)}, g);
    }
    // Each key's state on AGENDA's reader, the board and OPORTUNIDADES, and
    // the open count of each, which must agree.
    struct Lectura {
        std::map<std::string, std::string> agenda, tablero, tarjetas, oportunidades;
        std::int64_t abiertos = 0, abiertos_tablero = 0, abiertos_oportunidades = 0;
        std::int64_t activas_operacion = 0, activas_operacion_ana = 0;  // OPERACIÓN: the company's, ANA's
        std::optional<std::int64_t> abiertas_resumen;                   // RESUMEN's activity
    };
    Lectura leer() {
        Lectura r;
        so::LectorEstados estados(a.con);
        for (const auto& [clave, id] : ultima)
            r.agenda[clave] = core::plataforma::texto_valor(estados.consultar(id).estado);
        for (const auto& t : core::servicios::seguimiento_panel::consultar_seguimientos(1).actuales) {
            const std::string estado = core::plataforma::texto_valor(t["estado"]);
            r.tablero[core::plataforma::texto_valor(t["clave_oportunidad"])] = estado;
            if (!core::servicios::vocabulario_casos::estado_de_cierre(t["estado"])) ++r.abiertos_tablero;
        }
        const core::servicios::seguimiento_datos_vigentes_v18::Vigentes vigentes(core::database::DB_PATH());
        for (const auto& [clave, e] : vigentes.by_key)
            r.tarjetas[clave] = core::plataforma::texto_valor((*e)["estado"]);
        const auto os = core::servicios::equipo_gerencial::oportunidades_supervision(a.con, 1);
        for (const auto& f : os.oportunidades)
            r.oportunidades[core::plataforma::texto_valor(f["clave_oportunidad"])] =
                core::plataforma::texto_valor(f["estado"]);
        r.abiertos_oportunidades = os.casos_abiertos;
        r.abiertos = cc::contar_abiertos(a.con, 1);
        namespace rp = core::servicios::resultados_principal_v2;
        r.activas_operacion = rp::analizar_resultados_principal({}).perspectiva.oportunidades_activas;
        r.activas_operacion_ana =
            rp::analizar_resultados_principal({.vendedor = std::string("ANA")}).perspectiva.oportunidades_activas;
        const auto resumen = core::servicios::resumen::leer_resumen(std::int64_t{0});
        if (resumen.actividad) r.abiertas_resumen = resumen.actividad->abiertas;
        return r;
    }
};

TEST_F(CasosCuatroCargas, EstadosYCuentaCargaACarga) {
    ejecucion("2024-01-31", {2, 3, 4, 5});
    gestion("3::RECUPERAR", "HECHO", "ANA");
    gestion("4::RECUPERAR", "EN_GESTION", "LUIS");
    auto l = leer();
    EXPECT_EQ(l.agenda["3::RECUPERAR"], "HECHO");
    EXPECT_EQ(l.abiertos, 3);

    ejecucion("2024-02-29", {2, 3, 4, 5});
    l = leer();
    EXPECT_EQ(l.tablero["3::RECUPERAR"], "HECHO");  // the person's closure holds
    EXPECT_EQ(l.tablero["4::RECUPERAR"], "EN_GESTION");
    EXPECT_EQ(l.abiertos, 3);

    // Load 3: client 2 recovered and closed automatically; run 3 lacks client 4.
    ejecucion("2024-03-31", {3, 5});
    gestion("2::RECUPERAR", "HECHO", so::USUARIO_AUTOMATICO, true);
    l = leer();
    EXPECT_EQ(l.agenda["2::RECUPERAR"], "HECHO");
    EXPECT_EQ(l.tablero["2::RECUPERAR"], "HECHO");
    EXPECT_EQ(l.agenda["4::RECUPERAR"], "EN_GESTION");
    EXPECT_EQ(l.tablero["4::RECUPERAR"], "EN_GESTION");  // kept while its follow-up is open
    EXPECT_EQ(l.abiertos, 2);                            // client 4 and client 5

    // Load 4: client 2 lapses again: a new open episode everywhere.
    ejecucion("2024-04-30", {2, 3, 4, 5});
    l = leer();
    for (const auto* lectura : {&l.agenda, &l.tablero, &l.tarjetas, &l.oportunidades}) {
        EXPECT_EQ(lectura->at("2::RECUPERAR"), "PENDIENTE");
        EXPECT_EQ(lectura->at("3::RECUPERAR"), "HECHO");
        EXPECT_EQ(lectura->at("4::RECUPERAR"), "EN_GESTION");
        EXPECT_EQ(lectura->at("5::RECUPERAR"), "PENDIENTE");
    }
    EXPECT_EQ(l.abiertos, 3);
    // The earlier closure stays in the key's history.
    EXPECT_EQ(so::consultar_historial(a.con, ultima.at("2::RECUPERAR")).size(), 1u);

    // Every step: the board's, OPORTUNIDADES', OPERACIÓN's and the one count agree.
    EXPECT_EQ(l.abiertos_tablero, l.abiertos);
    EXPECT_EQ(l.abiertos_oportunidades, l.abiertos);
    EXPECT_EQ(l.activas_operacion, l.abiertos);
}

// A load's analysis reads its cases before the comparison and takes the
// EMPEORO readings its evaluation stored afterwards: then it reads what a
// reader read anew would, and no other load's rows.
TEST_F(CasosCuatroCargas, ElLectorTomaLosEmpeorosDeSuCargaDespues) {
    ejecucion("2024-01-31", {2, 3});
    gestion("2::RECUPERAR", "HECHO", "ANA");
    gestion("3::RECUPERAR", "HECHO", "ANA");
    const std::int64_t run2 = ejecucion("2024-02-29", {2, 3});
    cc::LectorCasos leido(a.con, 1);
    ASSERT_FALSE(leido.caso("2::RECUPERAR").abierto());
    const auto empeoro = [&](std::int64_t carga, const std::string& clave, std::int64_t cliente) {
        SQLite::Statement s(a.con,
                            "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, "
                            "cliente_id_orbel, oportunidad_despues_id, evolucion_comercial) VALUES (?, 1, ?, ?, ?, "
                            "'EMPEORO')");
        s.bind(1, static_cast<int64_t>(carga));
        s.bind(2, clave);
        s.bind(3, static_cast<int64_t>(cliente));
        s.bind(4, static_cast<int64_t>(ultima.at(clave)));
        s.exec();
    };
    const std::int64_t esta = a.carga("marzo.csv", "COMPLETADA", "2024-03-01");
    const std::int64_t otra = a.carga("abril.csv", "COMPLETADA", "2024-04-01");
    empeoro(esta, "2::RECUPERAR", 2);
    empeoro(otra, "3::RECUPERAR", 3);
    leido.leer_empeoros_de_la_carga(a.con, esta);
    leido.leer_empeoros_de_la_carga(a.con, esta);  // again: nothing new

    const cc::LectorCasos nuevo(a.con, 1);
    const cc::EstadoCaso c = leido.caso("2::RECUPERAR"), n = nuevo.caso("2::RECUPERAR");
    EXPECT_TRUE(c.abierto());
    EXPECT_EQ(c.episodio.inicio, cc::Apertura::empeora_tras_cierre);
    EXPECT_EQ(c.episodio.reabierto_en, std::optional<std::int64_t>(run2));
    EXPECT_EQ(c.estado, "PENDIENTE");
    EXPECT_EQ(c.episodio.desde, n.episodio.desde);
    EXPECT_EQ(c.episodio.inicio, n.episodio.inicio);
    EXPECT_EQ(c.episodio.cierre_anterior, n.episodio.cierre_anterior);
    EXPECT_EQ(c.estado, n.estado);
    // The other load's reading is not taken.
    EXPECT_FALSE(leido.caso("3::RECUPERAR").abierto());
    EXPECT_TRUE(nuevo.caso("3::RECUPERAR").abierto());
}

// The same agreement at every run, asked after each load. Client 4 (worked
// by LUIS, never assigned) is open at run 3, which lacks it: OPERACIÓN counts
// it too. Client 5 is assigned to ANA: her count is one, within the company's.
TEST_F(CasosCuatroCargas, LasCuentasCoincidenEnCadaCarga) {
    const std::vector<std::vector<std::int64_t>> runs{{2, 3, 4, 5}, {2, 3, 4, 5}, {3, 5}, {2, 3, 4, 5}};
    const std::vector<std::int64_t> esperados{3, 3, 2, 3};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ejecucion("2024-0" + std::to_string(i + 1) + "-28", runs[i]);
        if (i == 0) {
            gestion("3::RECUPERAR", "HECHO", "ANA");
            gestion("4::RECUPERAR", "EN_GESTION", "LUIS");
            ASSERT_TRUE(core::servicios::equipo_gerencial::registrar_asignacion(1, ultima.at("5::RECUPERAR"), "ANA"));
        }
        if (i == 2) gestion("2::RECUPERAR", "HECHO", so::USUARIO_AUTOMATICO, true);
        const auto l = leer();
        EXPECT_EQ(l.abiertos, esperados[i]) << "carga " << i + 1;
        EXPECT_EQ(l.abiertos_tablero, l.abiertos) << "carga " << i + 1;
        EXPECT_EQ(l.abiertos_oportunidades, l.abiertos) << "carga " << i + 1;
        EXPECT_EQ(l.activas_operacion, l.abiertos) << "carga " << i + 1;
        EXPECT_EQ(l.abiertas_resumen, std::optional<std::int64_t>(l.abiertos)) << "carga " << i + 1;
        EXPECT_EQ(l.activas_operacion_ana, 1) << "carga " << i + 1;
    }
}

// Two cases the runs after the action no longer carry on their own rows. Client
// 3 is closed by a person on run 1's opportunity and runs 2 and 3 detect it
// with nothing new: the load that compares runs 2 and 3 stores the case's
// state at run 2 (the closure), not run 2's fresh row. Client 6's
// negative-margin alert, worked by LUIS, is absent from runs 2 and 3: its
// loss-making sale lies within 90 days of run 1's cut (not of today), so the
// board keeps it open as the one count does.
TEST_F(CasosCuatroCargas, CierreDePersonaYMargenEnGestionFueraDeLaEjecucion) {
    a.cliente(6, "CLIENTE 6");
    a.linea({.cliente = 6, .fecha = "2023-12-20", .venta_neta = 100.0, .costo_total = 150.0});
    const std::int64_t run1 = ejecucion("2024-01-31", {2, 3, 4, 5});
    ultima["6::VIZAZIZO"] = a.oportunidad(
        {.ejecucion = run1, .cliente = 6, .producto = 1, .familia = "VIZAZIZO", .detector = "MARGEN NEGATIVO"});
    gestion("3::RECUPERAR", "HECHO", "ANA");
    gestion("6::VIZAZIZO", "EN_GESTION", "LUIS");
    auto l = leer();
    EXPECT_EQ(l.tablero["6::VIZAZIZO"], "EN_GESTION");
    EXPECT_EQ(l.abiertos, 4);  // clients 2, 4, 5 and 6
    EXPECT_EQ(l.abiertos_tablero, l.abiertos);

    for (const char* corte : {"2024-02-29", "2024-03-31"}) {
        ejecucion(corte, {2, 3, 4, 5});
        l = leer();
        EXPECT_EQ(l.agenda["3::RECUPERAR"], "HECHO") << corte;
        EXPECT_EQ(l.tablero["3::RECUPERAR"], "HECHO") << corte;
        EXPECT_EQ(l.agenda["6::VIZAZIZO"], "EN_GESTION") << corte;
        EXPECT_EQ(l.tablero["6::VIZAZIZO"], "EN_GESTION") << corte;
        EXPECT_EQ(l.abiertos, 4) << corte;
        EXPECT_EQ(l.abiertos_tablero, l.abiertos) << corte;
        EXPECT_EQ(l.abiertos_oportunidades, l.abiertos) << corte;
    }

    // The load between runs 2 and 3.
    const std::int64_t marzo = a.carga("marzo.csv", "COMPLETADA", "2024-04-01");
    a.con.exec("UPDATE cargas SET fecha_minima='2024-03-01', fecha_maxima='2024-03-25' WHERE carga_id=" +
               std::to_string(marzo));
    core::servicios::evolucion_seguimiento_v1::analizar_carga(core::database::DB_PATH(), marzo, 1);
    EXPECT_EQ(a.valor("SELECT estado_operativo_antes FROM evolucion_oportunidades WHERE carga_id=" +
                      std::to_string(marzo) + " AND clave_oportunidad='3::RECUPERAR'"),
              Valor{std::string("HECHO")});
    EXPECT_EQ(a.valor("SELECT estado_operativo_antes FROM evolucion_oportunidades WHERE carga_id=" +
                      std::to_string(marzo) + " AND clave_oportunidad='5::RECUPERAR'"),
              Valor{std::string("PENDIENTE")});
}

}  // namespace
