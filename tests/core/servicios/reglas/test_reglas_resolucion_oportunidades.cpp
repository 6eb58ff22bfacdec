// Signal vocabulary, target product, closure verdicts and the passes over
// automatic closures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/consola/consola_proceso.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"
#include "core/servicios/reglas/seguimiento_automatico.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::Linea;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

Registro op(std::initializer_list<Registro::Campo> campos) { return Registro(campos); }

TEST(ReglasVocabulario, NormalizaYClasificaLasSenales) {
    EXPECT_EQ(rr::norm(Valor{}), "");
    EXPECT_EQ(rr::norm(n(0)), "");
    EXPECT_EQ(rr::norm(t("  caída  de\tfacturación ")), "CAIDA DE FACTURACION");
    EXPECT_EQ(rr::norm(t("TORVANE (AUTOMÁTICO)")), "TORVANE (AUTOMATICO)");
    EXPECT_EQ(rr::norm(t("año")), "ANO");

    struct Caso {
        Registro opp;
        bool producto, metrica, cliente;
    };
    const Caso casos[] = {
        {op({{"detector", t("Caída de facturación")}}), false, true, false},
        {op({{"familia", t("RECUPERAR")}}), false, false, true},
        {op({{"familia", t("RECUPERAR")}, {"detector", t("PRODUCTO SIN RECOMPRA")}}), true, false, false},
        {op({{"familia", t("RECUPERAR")}, {"detector", t("PROXIMA RECOMPRA")}}), true, false, false},
        {op({{"familia", t("ANTICIPAR")}, {"detector", t("RECUPERAR_CLIENTE")}}), false, false, false},
        {op({{"familia", t("CRECER")}, {"clase_prioridad_negocio", t("RECUPERAR CLIENTE")}}), false, false, true},
        {op({{"detector", t("Margen negativo · Cross-sell")}}), true, true, false},
        // The pattern may span two fields.
        {op({{"detector", t("BRECHA DE")}, {"familia", t("PRECIO")}}), false, true, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(rr::texto_senal(c.opp));
        EXPECT_EQ(rr::product_specific(c.opp), c.producto);
        EXPECT_EQ(rr::metric_specific(c.opp), c.metrica);
        EXPECT_EQ(rr::client_recovery(c.opp), c.cliente);
    }
    EXPECT_TRUE(rr::automatic_user(t("TORVANE (AUTOMÁTICO)")));
    EXPECT_TRUE(rr::automatic_user(t("orbel automatic")));
    EXPECT_FALSE(rr::automatic_user(t("usuario automático")));
    EXPECT_FALSE(rr::automatic_user(Valor{}));
}

TEST(ReglasVocabulario, SondasDelEsquema) {
    Almacen a;
    EXPECT_TRUE(rr::exists(a.con, "ventas"));
    EXPECT_FALSE(rr::exists(a.con, "ventas_motor"));  // a view
    EXPECT_TRUE(rr::cols(a.con, "no_existe").empty());
    EXPECT_TRUE(rr::cols(a.con, "ventas").contains("cliente_id_orbel"));
}

struct Objetivos : ::testing::Test {
    Almacen a;
    std::int64_t ej = 0;
    int cargas = 0;
    void SetUp() override {
        a.producto(57, "ACEITE", {}, std::string("AC-57 "));
        ej = a.ejecucion("2024-05-31");
    }
    void evolucion(const std::string& clave, const std::optional<std::string>& snapshot) {
        SQLite::Statement s(
            a.con,
            "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, "
            "cliente_id_orbel, evolucion_comercial, snapshot_json) VALUES (?, 1, ?, 1, 'SIN_CAMBIO', ?)");
        s.bind(1,
               static_cast<int64_t>(a.carga("carga" + std::to_string(++cargas) + ".csv", "COMPLETADA", "2024-06-01")));
        s.bind(2, clave);
        snapshot ? s.bind(3, *snapshot) : s.bind(3);
        s.exec();
    }
};

TEST_F(Objetivos, CadaFuenteEnSuOrden) {
    // First source: the opportunity's own id, as stored or as digits.
    for (const Valor& id : {n(57), t(" 57 ")}) {
        const auto r = rr::resolver_objetivo(a.con, op({{"producto_id_orbel", id}}));
        EXPECT_EQ(r, (rr::Objetivo{n(57), "AC-57 ", "ACEITE", rr::FUENTE_OPORTUNIDAD}));
    }
    EXPECT_EQ(rr::resolver_objetivo(a.con, op({{"producto_id_orbel", n(999)}})),
              (rr::Objetivo{n(999), "", "", rr::FUENTE_OPORTUNIDAD}));
    EXPECT_EQ(rr::resolver_objetivo(a.con, op({{"producto_id_orbel", t("X9")}})),
              (rr::Objetivo{t("X9"), "", "", rr::FUENTE_OPORTUNIDAD}));

    // Second source: only the latest snapshot of the key; its code finds the product.
    evolucion("1::CRECER", std::string(R"({"producto_objetivo_id": 4444})"));
    evolucion("1::CRECER", std::string(R"({"sku_objetivo": " ac-57", "producto_objetivo_id": 888})"));
    for (const Valor& vacio : {Valor{}, t(""), n(0), t("0")}) {
        const auto r =
            rr::resolver_objetivo(a.con, op({{"producto_id_orbel", vacio}, {"clave_oportunidad", t("1::CRECER")}}));
        EXPECT_EQ(r, (rr::Objetivo{n(57), "AC-57 ", "ACEITE", rr::FUENTE_SNAPSHOT}));
    }
    // A name alone in the snapshot, or unreadable JSON, goes on to the linked tables.
    evolucion("1::RECUPERAR", std::string(R"({"producto": "SOLO NOMBRE"})"));
    evolucion("1::ANTICIPAR", std::string("[1, 2"));
    // A linked row with every product column empty is passed over; the next
    // table (a catalogue name that needs quoting) answers with a name alone.
    a.con.exec("CREATE TABLE vacias (oportunidad_id INTEGER, sku TEXT)");
    a.con.exec("INSERT INTO vacias VALUES (77, '')");
    a.con.exec("CREATE TABLE \"propuestas \"\"v2\"\"\" (clave_oportunidad TEXT, producto_objetivo TEXT)");
    a.con.exec("INSERT INTO \"propuestas \"\"v2\"\"\" VALUES ('1::RECUPERAR', 'ACEITE DE OLIVA')");
    EXPECT_EQ(rr::resolver_objetivo(a.con, op({{"clave_oportunidad", t("1::RECUPERAR")}, {"oportunidad_id", n(77)}})),
              (rr::Objetivo{Valor{}, "", "ACEITE DE OLIVA", "propuestas \"v2\""}));
    EXPECT_EQ(rr::resolver_objetivo(a.con, op({{"clave_oportunidad", t("1::ANTICIPAR")}})),
              (rr::Objetivo{Valor{}, "", "", rr::FUENTE_NO_DISPONIBLE}));
}

// A closed opportunity of client 1 with its follow-up row and sales.
struct Cierres : ::testing::Test {
    Almacen a;
    std::int64_t ej = 0;
    void SetUp() override {
        a.producto(2, "OTRO");
        ej = a.ejecucion("2024-05-31");
    }
    Registro cerrada(const std::string& familia, const std::string& detector, std::optional<std::int64_t> producto,
                     const std::string& usuario = "TORVANE (AUTOMÁTICO)", const std::string& estado = "HECHO",
                     std::int64_t cliente = 1) {
        // One run per opportunity: a key appears once per run.
        const auto oid = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31"),
                                        .cliente = cliente,
                                        .producto = producto,
                                        .familia = familia,
                                        .detector = detector,
                                        .fecha_deteccion = "2024-06-01 08:00:00"});
        SQLite::Statement s(a.con, "INSERT INTO seguimiento (oportunidad_id, estado, usuario) VALUES (?, 'HECHO', ?)");
        s.bind(1, static_cast<int64_t>(oid));
        s.bind(2, usuario);
        s.exec();
        SQLite::Statement u(a.con, "UPDATE oportunidades SET estado=? WHERE oportunidad_id=?");
        u.bind(1, estado);
        u.bind(2, static_cast<int64_t>(oid));
        u.exec();
        SQLite::Statement q(a.con, "SELECT * FROM oportunidades WHERE oportunidad_id=?");
        q.bind(1, static_cast<int64_t>(oid));
        q.executeStep();
        return lr::fila(q);
    }
};

TEST_F(Cierres, VeredictosPorRegla) {
    // Lines before the detection day never count.
    a.linea({.fecha = "2024-05-20", .documento = std::string("F-0")});
    const auto venta_dia = a.linea({.producto = 2, .fecha = "2024-06-01", .documento = std::string("F-1")});

    const auto perdida = cerrada("RECUPERAR", "CICLO", {}, "TORVANE (AUTOMÁTICO)", "PERDIDO");
    EXPECT_EQ(rr::estado_efectivo(a.con, perdida).first, "PERDIDO");
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, perdida).resultado, "NO_APLICA");

    const auto manual = cerrada("RECUPERAR", "CICLO", {}, "Ana");
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, manual).resultado, "MANUAL");

    // A client recovery with a sale on the detection day.
    const auto cliente = cerrada("RECUPERAR", "CICLO", {}, "TORVANE (AUTOMÁTICO)", "hecho ");
    const auto v = rr::evaluar_cierre_automatico(a.con, cliente);
    EXPECT_EQ(v.resultado, "VALID");
    EXPECT_EQ(v.fuente, "REGLA_CLIENTE");
    ASSERT_TRUE(v.venta);
    EXPECT_EQ((*v.venta)["venta_id"], n(venta_dia));

    // A margin alert closed by a sale is refuted, whatever the sales.
    const auto margen =
        cerrada("VIZAZIZO", "MARGEN NEGATIVO · PRODUCTO SIN RECOMPRA", 2, "TORVANE (AUTOMÁTICO)", "HECHA");
    const auto [estado, vm] = rr::estado_efectivo(a.con, margen);
    EXPECT_EQ(vm.resultado, "INVALID");
    EXPECT_EQ(vm.fuente, "REGLA_METRICA");
    EXPECT_EQ(estado, "PENDIENTE");

    // Product signals: the target's sale counts, another product's does not.
    const auto con_venta = rr::evaluar_cierre_automatico(a.con, cerrada("RECUPERAR", "SKU ABANDONADO", 2));
    EXPECT_EQ(con_venta.resultado, "VALID");
    EXPECT_EQ(con_venta.motivo, "Existe venta elegible del producto objetivo.");
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, cerrada("RECUPERAR", "SKU ABANDONADO", 1)).motivo,
              "No existe venta elegible del producto objetivo.");
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, cerrada("RECUPERAR", "SKU ABANDONADO", {})).motivo,
              "No existe un producto objetivo identificable; una venta genérica no puede cerrar esta oportunidad.");

    const auto otra = cerrada("ANTICIPAR", "PATRON RARO", {});
    const auto [e_otra, v_otra] = rr::estado_efectivo(a.con, otra);
    EXPECT_EQ(v_otra.resultado, "UNKNOWN");
    EXPECT_EQ(v_otra.fuente, "CONSERVADOR");
    EXPECT_EQ(e_otra, "HECHO");

    // One set of reads shared by every case in turn (each query prepared once,
    // products and cuts remembered) gives each the verdict it gets alone.
    rr::Consultas q(a.con);
    const Registro casos[] = {perdida,
                              manual,
                              cliente,
                              margen,
                              otra,
                              cerrada("RECUPERAR", "SKU ABANDONADO", 2),
                              cerrada("RECUPERAR", "SKU ABANDONADO", 1),
                              cliente};
    for (const auto& c : casos) {
        SCOPED_TRACE(lr::texto_o_vacio(c["oportunidad_id"]));
        const auto [compartido, vc] = rr::estado_efectivo(q, c);
        const auto [solo, vs] = rr::estado_efectivo(a.con, c);
        EXPECT_EQ(compartido, solo);
        EXPECT_EQ(vc.resultado, vs.resultado);
        EXPECT_EQ(vc.motivo, vs.motivo);
        EXPECT_EQ(vc.objetivo, vs.objetivo);
        EXPECT_EQ(vc.fuente, vs.fuente);
        EXPECT_EQ(vc.venta, vs.venta);
    }
}

// An export is loaded days after its last sale: the run's clock time is
// later than its data. A sale after the run's data cut was not seen by it and
// validates the closure; a sale on the cut day was, and does not.
TEST_F(Cierres, CuentaLaVentaPosteriorAlCorteDeLaEjecucion) {
    const auto cerrar = [&](const std::string& corte_ejecucion) {
        const auto oid = a.oportunidad({.ejecucion = a.ejecucion(corte_ejecucion),
                                        .familia = "RECUPERAR",
                                        .detector = "CICLO",
                                        .fecha_deteccion = "2024-06-01 08:00:00"});
        a.con.exec("INSERT INTO seguimiento (oportunidad_id, estado, usuario) VALUES (" + std::to_string(oid) +
                   ", 'HECHO', 'TORVANE (AUTOMÁTICO)')");
        a.con.exec("UPDATE oportunidades SET estado='HECHO' WHERE oportunidad_id=" + std::to_string(oid));
        SQLite::Statement q(a.con, "SELECT * FROM oportunidades WHERE oportunidad_id=?");
        q.bind(1, static_cast<int64_t>(oid));
        q.executeStep();
        return lr::fila(q);
    };
    a.linea({.fecha = "2024-05-15"});
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, cerrar("2024-05-15")).resultado, "INVALID");
    const auto despues = a.linea({.fecha = "2024-05-20"});
    const auto v = rr::evaluar_cierre_automatico(a.con, cerrar("2024-05-15"));
    EXPECT_EQ(v.resultado, "VALID");
    ASSERT_TRUE(v.venta);
    EXPECT_EQ((*v.venta)["venta_id"], n(despues));
    // A run whose cut is not known: only the detection day bounds.
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, cerrar("")).resultado, "INVALID");
}

TEST_F(Cierres, SoloUnaVentaRealValidaElCierre) {
    // Each line alone on client 1 after detection: only the plain sale validates.
    struct Caso {
        const char* nombre;
        Linea linea;
        const char* clase;
        const char* estado_documento;
        bool valida;
    };
    const Caso casos[] = {
        {"venta", {.fecha = "2024-06-02"}, nullptr, nullptr, true},
        {"ajuste", {.fecha = "2024-06-02", .tratamiento = "AJUSTE"}, nullptr, nullptr, false},
        {"bonificación posible", {.fecha = "2024-06-02"}, "POSIBLE_BONIFICACION", nullptr, false},
        {"bonificación confirmada", {.fecha = "2024-06-02"}, "BONIFICACION_CONFIRMADA", nullptr, false},
        {"venta real confirmada", {.fecha = "2024-06-02"}, "VENTA_REAL_CONFIRMADA", nullptr, true},
        {"documento anulado", {.fecha = "2024-06-02"}, nullptr, " anulada", false},
        {"cantidad cero", {.fecha = "2024-06-02", .cantidad = 0.0}, nullptr, nullptr, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        a.con.exec("DELETE FROM ventas_clasificacion_comercial; DELETE FROM ventas");
        const auto id = a.linea(c.linea);
        if (c.clase) a.clasificar(id, c.clase);
        if (c.estado_documento) {
            SQLite::Statement s(a.con, "UPDATE ventas SET estado_documento=? WHERE venta_id=?");
            s.bind(1, c.estado_documento);
            s.bind(2, static_cast<int64_t>(id));
            s.exec();
        }
        const auto v = rr::evaluar_cierre_automatico(a.con, cerrada("RECUPERAR", "CICLO", {}));
        EXPECT_EQ(v.resultado, c.valida ? "VALID" : "INVALID");
    }
}

TEST_F(Cierres, LaEvaluacionEspecificaDecidePrimero) {
    const auto opp = cerrada("VIZAZIZO", "MARGEN NEGATIVO", {});
    SQLite::Statement s(
        a.con,
        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, cliente_id_orbel, "
        "evolucion_comercial, snapshot_json) VALUES (?, 1, '1::VIZAZIZO', 1, 'SIN_CAMBIO', ?)");
    s.bind(1, static_cast<int64_t>(a.carga_id));
    s.bind(2, R"({"estado_despues": "RECUPERADO"})");
    s.exec();
    const auto v = rr::evaluar_cierre_automatico(a.con, opp);
    EXPECT_EQ(v.resultado, "VALID");
    EXPECT_EQ(v.fuente, "EVOLUCION_V1_2");
    a.con.exec("UPDATE evolucion_oportunidades SET snapshot_json='{\"estado_despues\": \"sigue_pendiente\"}'");
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, opp).motivo, "La evaluación específica terminó en SIGUE_PENDIENTE.");
    a.con.exec("UPDATE evolucion_oportunidades SET snapshot_json='{\"estado_despues\": \"SIN_CAMBIO\"}'");
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, opp).fuente, "REGLA_METRICA");
}

// A closure that names its load is judged by that load's evaluation of the
// key: a later load's reading neither refutes nor confirms it.
TEST_F(Cierres, ElCierreSeJuzgaConLaEvaluacionDeSuCarga) {
    const auto opp = cerrada("RECUPERAR", "CAIDA FACTURACION", {});
    core::servicios::seguimiento_automatico::asegurar_tabla(a.con);
    const auto evolucion = [&](std::int64_t carga, const char* despues) {
        SQLite::Statement s(a.con,
                            "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, "
                            "cliente_id_orbel, evolucion_comercial, snapshot_json) VALUES (?, 1, '1::RECUPERAR', 1, "
                            "'SIN_CAMBIO', ?)");
        s.bind(1, static_cast<int64_t>(carga));
        s.bind(2, std::string(R"({"estado_despues": ")") + despues + "\"}");
        s.exec();
    };
    const std::int64_t dos = a.carga_id, tres = a.carga("julio.csv", "COMPLETADA", "2024-07-01 00:00:00");
    evolucion(dos, "RECUPERACION_PARCIAL");
    evolucion(tres, "RECUPERADO");
    // Without a load in its detail, the latest evaluation decides.
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, opp).resultado, "VALID");
    a.con.exec(
        "INSERT INTO seguimiento_detalles (seguimiento_id, origen, carga_id) SELECT MAX(seguimiento_id), "
        "'VENTA_IMPORTADA', " +
        std::to_string(dos) + " FROM seguimiento");
    const auto v = rr::evaluar_cierre_automatico(a.con, opp);
    EXPECT_EQ(v.resultado, "INVALID");
    EXPECT_EQ(v.motivo, "La evaluación específica terminó en RECUPERACION_PARCIAL.");
    a.con.exec("UPDATE seguimiento_detalles SET carga_id=" + std::to_string(tres));
    EXPECT_EQ(rr::evaluar_cierre_automatico(a.con, opp).resultado, "VALID");
}

// The passes work on the store file; TZ far from UTC shows a local-time row.
struct Pasadas : Cierres {
    std::string tz_previa;
    bool habia_tz = false;
    void SetUp() override {
        Cierres::SetUp();
        if (const char* tz = std::getenv("TZ")) {
            habia_tz = true;
            tz_previa = tz;
        }
        setenv("TZ", "UTC-10", 1);
        tzset();
    }
    void TearDown() override {
        if (habia_tz) setenv("TZ", tz_previa.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

TEST_F(Pasadas, AuditaYReabreUnaSolaVez) {
    const auto invalida = cerrada("VIZAZIZO", "MARGEN NEGATIVO", {});
    cerrada("RECUPERAR", "CICLO", {}, "Ana");  // manual, key 1::RECUPERAR
    const auto sin_regla = cerrada("ANTICIPAR", "PATRON", {});
    a.con.exec("UPDATE oportunidades SET resultado_gestion='Resuelta', fecha_proxima_gestion='2024-07-01'");

    const auto audit = rr::auditar_cierres(core::database::DB_PATH());
    EXPECT_EQ(audit.evaluados, 2);
    EXPECT_EQ(audit.invalidos, 1);
    EXPECT_EQ(audit.desconocidos, 1);
    ASSERT_EQ(audit.detalle.size(), 2u);

    EXPECT_EQ(rr::corregir_cierres_invalidos(core::database::DB_PATH()).corregidos, 1);
    const std::string id = std::to_string(std::get<std::int64_t>(invalida["oportunidad_id"]));
    EXPECT_EQ(a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id=" + id), t("PENDIENTE"));
    EXPECT_EQ(a.valor("SELECT resultado_gestion FROM oportunidades WHERE oportunidad_id=" + id), Valor{});
    EXPECT_EQ(a.valor("SELECT fecha_proxima_gestion FROM oportunidades WHERE oportunidad_id=" + id), t("2024-07-01"));
    EXPECT_EQ(
        a.valor("SELECT comentario FROM seguimiento WHERE oportunidad_id=" + id + " ORDER BY seguimiento_id DESC"),
        t("REAPERTURA AUTOMATICA V18: La incidencia requiere comprobar su métrica específica; una venta genérica "
          "no demuestra resolución. El cierre anterior se conserva en historial."));
    // The row's time is the column's UTC default, not the local clock.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento WHERE oportunidad_id=" + id +
                       " AND estado='PENDIENTE' AND ABS(julianday(fecha)-julianday('now'))*24 < 1"),
              1);
    EXPECT_EQ(a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id=" +
                      std::to_string(std::get<std::int64_t>(sin_regla["oportunidad_id"]))),
              t("HECHO"));
    EXPECT_EQ(rr::corregir_cierres_invalidos(core::database::DB_PATH()).corregidos, 0);
}

// Both passes ask the case's rule what their row does before they write it
// (`ciclo_casos::decidir_movimiento_del_sistema`), run as a user runs them
// (`oportunidad auditar historico`, `oportunidad auditar corregir`). The
// history pass notes an open case nobody holds by an action of theirs
// (PENDIENTE, citing the refuted closure); a case a person holds open, in
// whatever open state, keeps the person's action in force (DORVA's row would
// take its place, and the next load would no longer read it as the
// person's), and a case a person closed or spoke on gets nothing, whatever
// its newest row stores. The correction pass reopens DORVA's refuted
// closure only while nobody spoke on it.
TEST_F(Pasadas, CadaPasadaPreguntaAntesDeEscribir) {
    namespace so = core::servicios::seguimiento_orbel;
    namespace cc = core::servicios::ciclo_casos;
    using pruebas::consola_proceso::consola;
    struct Caso {
        const char* nombre;
        std::optional<std::string> estado;  // what a person recorded on the current opportunity
        bool corregida;
        std::int64_t oportunidad = 0;
        std::string clave;
    };
    std::vector<Caso> casos{{"sin acción", std::nullopt, true},
                            {"EN_GESTION", "EN_GESTION", false},
                            {"POSPUESTO", "POSPUESTO", false},
                            {"SIN_FECHA_PROXIMA", "SIN_FECHA_PROXIMA", false},
                            {"PENDIENTE de una persona", "PENDIENTE", false},
                            {"HECHO de una persona", "HECHO", false}};
    // Each key's earlier automatic closure is refuted (no target product);
    // a later run detects the key again: its current opportunity is open.
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const std::int64_t cliente = static_cast<std::int64_t>(i) + 10;
        a.cliente(cliente, "Cliente " + std::to_string(cliente));
        cerrada("RECUPERAR", "SKU ABANDONADO", {}, "TORVANE (AUTOMÁTICO)", "HECHO", cliente);
    }
    const auto ej2 = a.ejecucion("2024-06-30");
    for (std::size_t i = 0; i < casos.size(); ++i) {
        auto& c = casos[i];
        const std::int64_t cliente = static_cast<std::int64_t>(i) + 10;
        c.oportunidad = a.oportunidad({.ejecucion = ej2,
                                       .cliente = cliente,
                                       .familia = "RECUPERAR",
                                       .detector = "SKU ABANDONADO",
                                       .fecha_deteccion = "2024-07-01 08:00:00"});
        c.clave = std::to_string(cliente) + "::RECUPERAR";
        if (!c.estado) continue;
        so::Gestion g;
        g.usuario = t("Ana");
        if (*c.estado == "POSPUESTO") g.fecha_proxima_gestion = Valor{std::string("2099-01-15")};
        pruebas::registrar_gestion(a.con, c.oportunidad, Valor{*c.estado}, g);
    }
    const auto acciones = [&](const Caso& c) {
        return a.contar("SELECT COUNT(*) FROM seguimiento WHERE oportunidad_id=" + std::to_string(c.oportunidad));
    };
    std::vector<std::int64_t> antes;
    for (const auto& c : casos) antes.push_back(acciones(c));
    const auto salida = consola({"oportunidad", "auditar", "historico"});
    ASSERT_EQ(salida.estado, 0) << salida.texto;
    EXPECT_EQ(salida.ultima_linea(), "Correcciones registradas: 1");
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto& c = casos[i];
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(acciones(c), antes[i] + (c.corregida ? 1 : 0));
        const cc::LectorCasos lector(a.con, 1, c.clave);
        const auto caso = lector.caso(c.clave);
        EXPECT_EQ(caso.estado, c.estado.value_or("PENDIENTE"));
        EXPECT_EQ(caso.del_sistema, c.corregida) << "la acción en vigor";
    }
    const auto comentario =
        a.valor("SELECT comentario FROM seguimiento WHERE oportunidad_id=" + std::to_string(casos[0].oportunidad));
    EXPECT_NE(
        std::get<std::string>(comentario).find("no cumplió la condición específica. No existe un producto objetivo"),
        std::string::npos);
    EXPECT_EQ(consola({"oportunidad", "auditar", "historico"}).ultima_linea(), "Correcciones registradas: 0");

    // The correction pass: DORVA's refuted closure, alone and with a
    // person's word on it (their HECHO right after it, on the same
    // opportunity), on a key no later run lists.
    a.cliente(30, "Cliente 30");
    a.cliente(31, "Cliente 31");
    const auto sola = cerrada("VIZAZIZO", "MARGEN NEGATIVO", {}, "TORVANE (AUTOMÁTICO)", "HECHO", 30);
    const auto con_palabra = cerrada("VIZAZIZO", "MARGEN NEGATIVO", {}, "TORVANE (AUTOMÁTICO)", "HECHO", 31);
    {
        so::Gestion g;
        g.usuario = t("Ana");
        pruebas::registrar_gestion(a.con, std::get<std::int64_t>(con_palabra["oportunidad_id"]), t("HECHO"), g);
    }
    const auto corregir = consola({"oportunidad", "auditar", "corregir"});
    ASSERT_EQ(corregir.estado, 0) << corregir.texto;
    EXPECT_EQ(corregir.ultima_linea(), "Oportunidades reabiertas: 1");
    for (const auto& [clave, abierta] : {std::pair<std::string, bool>{"30::VIZAZIZO", true}, {"31::VIZAZIZO", false}}) {
        const cc::LectorCasos lector(a.con, 1, clave);
        EXPECT_EQ(lector.caso(clave).abierto(), abierta) << clave;
    }
    EXPECT_EQ(a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id=" +
                      std::to_string(std::get<std::int64_t>(sola["oportunidad_id"]))),
              t("PENDIENTE"));
}

TEST(ReglasPasadas, SinArchivoNiTablasDevuelvenCero) {
    pruebas::nueva_carpeta_aplicacion("pasadas");
    const auto ruta = core::database::DB_PATH();
    EXPECT_EQ(rr::auditar_cierres(ruta).evaluados, 0);
    EXPECT_EQ(rr::corregir_cierres_invalidos(ruta).corregidos, 0);
    EXPECT_EQ(rr::registrar_correcciones_historicas(ruta).registradas, 0);
    EXPECT_FALSE(std::filesystem::exists(ruta));
}

}  // namespace
