/*
 * Checks the dashboard service against a real store: each scenario writes clients, runs and
 * priorities, asks for the dashboard and compares whole columns as text. Runs are chained by
 * passing the id of the earlier one to corrida, and that link decides whether changes are computed
 * or reported as SIN HISTORICO. The same model then feeds the filters, the client detail and the
 * console report. A few tests skip the store and build tables by hand, to reach inputs such as a
 * repeated client or special letters. The last ones cover the refusals, where the type of the
 * exception matters as well as its message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/tablero/dashboard_orbel.hpp"
#include "core/servicios/tablero/sin_ejecucion.hpp"
#include "core/servicios/ejecuciones_prueba.hpp"

namespace db = core::servicios::dashboard_orbel;
namespace pf = core::plataforma;
using pruebas::ejecuciones::Almacen;
using pruebas::ejecuciones::Prioridad;
using pruebas::seguimiento::error_de;

namespace {

// Turns cells into text so that numbers, nulls and strings compare alike; a null reads "None" and
// a floating 4 reads "4.0". With no rows the column is not looked up, so an empty result does not
// prove that it exists.
std::vector<std::string> textos(const pf::Tabla& t, const std::string& c) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < t.filas(); ++i) r.push_back(pf::texto_valor(t.columna(c).valor(i)));
    return r;
}

struct Tablero : Almacen {
    // An UPDATE, so the client has to be inserted first; an unknown id changes nothing and raises
    // no error.
    void atributos(std::int64_t cliente, const std::string& zona, const std::string& origen) {
        SQLite::Statement s(con, "UPDATE clientes SET zona = ?, id_cliente_origen = ? WHERE cliente_id_orbel = ?");
        s.bind(1, zona);
        s.bind(2, origen);
        s.bind(3, static_cast<int64_t>(cliente));
        s.exec();
    }
    // Builds the priority without storing it, so a test can still adjust or null other fields
    // before handing it to prioridad.
    Prioridad p(std::int64_t cliente, std::int64_t ranking, std::int64_t orden, double score,
                const char* motor = "RECUPERAR") {
        Prioridad x;
        x.cliente = cliente;
        x.ranking = ranking;
        x.orden = orden;
        x.score = score;
        x.motor = std::string(motor);
        return x;
    }
};

}  // namespace

TEST(DashboardOrbel, PrimeraEjecucionSinHistoricoDejaFueraAlClienteMostrador) {
    Tablero a;
    a.cliente(2, "ACME S.A.");
    a.cliente(3, "Venta Mostrador");
    // Contains the walk-in word only as part of a longer one, so this client has to stay while
    // "Venta Mostrador" is dropped.
    a.cliente(4, "CLIENTE MOSTRADORES");
    const auto e = a.corrida("2024-05-31", std::nullopt, 4);
    auto p1 = a.p(1, 1, 1, 80);
    p1.numero_motores = 2;
    auto p2 = a.p(2, 2, 2, 60, "CRECER");
    p2.numero_motores = 3;
    p2.alto_impacto = 1;
    auto p3 = a.p(3, 3, 1, 70);
    auto p4 = a.p(4, 4, 2, 40);
    p4.numero_motores = std::nullopt;
    for (const auto& x : {p1, p2, p3, p4}) a.prioridad(e, x);

    const auto m = db::obtener_dashboard_orbel(1);
    // Rankings are kept as stored and not renumbered, which leaves a gap where client 3 was.
    EXPECT_EQ(textos(m.clientes, "ranking_prioridad_comercial"), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(textos(m.clientes, "estado_cambio_cliente"), (std::vector<std::string>(3, "SIN HISTORICO")));
    EXPECT_EQ(textos(m.clientes, "motivo_cambio_cliente"),
              (std::vector<std::string>(3, "No existe una ejecución anterior para comparar.")));
    // Without history the delta and change columns are absent, not filled with nulls, so callers
    // must ask tiene_columna first.
    EXPECT_FALSE(m.clientes.tiene_columna("delta_referencia_economica"));
    EXPECT_FALSE(m.clientes.tiene_columna("cambio_motor_prioridad"));
    EXPECT_EQ(m.clientes.nombre(m.clientes.columnas() - 1), "motivo_cambio_cliente");
    EXPECT_EQ(m.cambios.filas(), 0u);
    // An empty change table still has its columns; with history there are 16 instead of 7.
    EXPECT_EQ(m.cambios.columnas(), 7u);
    // States with no clients are present with a zero, so the loop checks those too.
    for (const auto& [estado, n] : m.resumen_cambios) EXPECT_EQ(n, estado == "SIN HISTORICO" ? 3 : 0) << estado;

    const auto& g = m.resumen_general;
    EXPECT_FALSE(g.ejecucion_anterior_id.has_value());
    EXPECT_EQ(g.clientes_priorizados, 3);
    EXPECT_EQ(g.clientes_multimotor, 2);  // 2, 3 and a null
    // Scores 80, 60 and 40 remain. Had the walk-in's 70 been counted, the mean would be 62.5 and
    // the median 65.
    EXPECT_DOUBLE_EQ(g.score_promedio, 60.0);
    EXPECT_DOUBLE_EQ(g.score_mediana, 60.0);
    EXPECT_EQ(g.prioridad_1, 1);
    EXPECT_EQ(g.prioridad_2, 2);
    EXPECT_EQ(g.alto_impacto, 1);

    const auto& v = m.validacion;
    // The expected figure is the one given to corrida, which still counts the walk-in client: 4
    // expected against 3 loaded makes servicio_correcto false.
    EXPECT_EQ(v.esperados_clientes, 4);
    EXPECT_EQ(v.clientes_cargados, 3);
    EXPECT_FALSE(v.ranking_correcto);
    EXPECT_FALSE(v.servicio_correcto);

    // Engines by count, largest first; priorities by order.
    EXPECT_EQ(textos(m.distribucion_motores, "motor_prioridad"), (std::vector<std::string>{"RECUPERAR", "CRECER"}));
    EXPECT_EQ(textos(m.distribucion_motores, "clientes"), (std::vector<std::string>{"2", "1"}));
    // Order 2 fills two rows, so this table is not grouped by order alone, while the filter list
    // below holds each order once.
    EXPECT_EQ(textos(m.distribucion_prioridades, "orden_prioridad"), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(m.filtros.ordenes_prioridad, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(m.filtros.cambios, (std::vector<std::string>{"SIN HISTORICO"}));
}

TEST(DashboardOrbel, TodosRechazadosDaTablaVaciaYScoresNoNumericos) {
    Tablero a;
    // The accented spelling has to be recognised as a walk-in client as well.
    a.cliente(3, "Público en General");
    const auto e = a.corrida("2024-05-31", std::nullopt, 1);
    a.prioridad(e, a.p(3, 1, 1, 70));
    const auto m = db::obtener_dashboard_orbel(1, e);
    EXPECT_EQ(m.clientes.filas(), 0u);
    // The mean of no scores is NaN, not zero; EXPECT_EQ could not check this because NaN differs
    // from itself.
    EXPECT_TRUE(std::isnan(m.resumen_general.score_promedio));
    EXPECT_EQ(m.distribucion_motores.columnas(), 5u);
    // An empty ranking counts as correct, but one expected client against none loaded still fails
    // the service check.
    EXPECT_TRUE(m.validacion.ranking_correcto);
    EXPECT_FALSE(m.validacion.servicio_correcto);
    EXPECT_TRUE(m.filtros.zonas.empty());
}

TEST(DashboardOrbel, CambiosContraLaEjecucionAnterior) {
    Tablero a;
    for (std::int64_t c = 2; c <= 5; ++c) a.cliente(c, "CLIENTE " + std::to_string(c));
    // A walk-in name followed by a branch suffix is rejected too.
    a.cliente(6, "PUBLICO GENERAL SUC. 2");
    const auto e1 = a.corrida("2024-05-31", std::nullopt, 5);
    a.prioridad(e1, a.p(1, 1, 2, 50));
    a.prioridad(e1, a.p(2, 2, 2, 50));
    a.prioridad(e1, a.p(3, 3, 2, 90));
    a.prioridad(e1, a.p(4, 4, 2, 50));
    a.prioridad(e1, a.p(6, 5, 2, 50));
    const auto e2 = a.corrida("2024-04-30", e1, 4);  // a later run with an earlier cut is still the latest
    // Client 1 moves by 0.005 and counts as stable; client 2 moves by 0.02 and counts as a change,
    // so the tolerance lies between them. A higher score means a more pressing client, hence
    // EMPEORO for a rise.
    a.prioridad(e2, a.p(1, 1, 2, 50.005));
    a.prioridad(e2, a.p(2, 2, 2, 50.02));
    a.prioridad(e2, a.p(5, 3, 2, 10));
    a.prioridad(e2, a.p(6, 4, 2, 50));
    // The score also falls from 90 to 10. The result is still EMPEORO, so the move from order 2 to
    // order 1 outweighs both the lower score and the lower place.
    a.prioridad(e2, a.p(3, 7, 1, 10));  // ranking 3 -> 7 and a more pressing class

    const auto m = db::obtener_dashboard_orbel(1);
    EXPECT_EQ(m.resumen_general.ejecucion_id, e2);
    // Follows the ranking, not the client id: client 5 is third and client 3 seventh.
    EXPECT_EQ(textos(m.clientes, "cliente_id_orbel"), (std::vector<std::string>{"1", "2", "5", "3"}));
    EXPECT_EQ(textos(m.clientes, "estado_cambio_cliente"),
              (std::vector<std::string>{"CONTINUA ESTABLE", "EMPEORO", "NUEVA PRIORIDAD", "EMPEORO"}));
    // New minus old ranking, 7 - 3, for client 3 in the last row.
    EXPECT_EQ(textos(m.clientes, "delta_ranking")[3], "4.0");
    EXPECT_TRUE(m.clientes.tiene_columna("delta_referencia_economica"));
    // The client that left and the walk-in client are listed only among the changes.
    EXPECT_EQ(textos(m.cambios, "cliente_id_orbel"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Index 3 is client 4, present in the first run and missing from the second.
    EXPECT_EQ(textos(m.cambios, "estado_cambio_cliente")[3], "YA NO APARECE COMO PRIORIDAD");
    EXPECT_EQ(m.cambios.columnas(), 16u);
    // The summary counts the clients on the dashboard, so client 4 adds nothing here although the
    // change table lists it.
    for (const auto& [estado, n] : m.resumen_cambios)
        if (estado == "YA NO APARECE COMO PRIORIDAD" || estado == "SIN HISTORICO") EXPECT_EQ(n, 0);
    EXPECT_EQ(m.resumen_general.ejecucion_anterior_id, e1);

    // A run of another company, or none at all, is refused.
    EXPECT_EQ(error_de([&] { db::obtener_dashboard_orbel(2); }),
              "No existe una ejecución Orbel para la empresa solicitada.");
    const auto otra = a.corrida("2024-05-31", std::nullopt, 0, 2);
    EXPECT_EQ(error_de([&] { db::obtener_dashboard_orbel(1, otra); }),
              "No existe una ejecución Orbel para la empresa solicitada.");
}

// Without a run the answer says why, so that a screen need not read its
// message: loads whose analysis found no real sale, or nothing analysed yet.
TEST(DashboardOrbel, SinEjecucionDiceSiLasCargasNoTraianVentas) {
    Almacen a;  // one load, no run
    using M = db::MotivoSinEjecucion;
    // Returns the reason and the number of loads behind it. Both return statements must deduce the
    // same pair type, hence the explicit std::int64_t.
    const auto respuesta = [] {
        try {
            db::obtener_dashboard_orbel(1);
        } catch (const db::SinEjecucion& e) {
            EXPECT_STREQ(e.what(), "No existe una ejecución Orbel para la empresa solicitada.");
            return std::pair{e.motivo(), e.cargas()};
        }
        // ADD_FAILURE is used because FAIL returns without a value, which a lambda with a result
        // cannot do. The -1 matches none of the expected counts.
        ADD_FAILURE() << "sin SinEjecucion";
        return std::pair{M::sin_analisis, std::int64_t{-1}};
    };
    // Replacing lets a second call for the same load overwrite its state, as the second load does
    // below when it goes from PENDIENTE to SIN_DATOS.
    const auto analisis = [&](std::int64_t carga, const char* estado) {
        SQLite::Statement s(a.con,
                            "INSERT OR REPLACE INTO analisis_cargas (carga_id, empresa_id, estado_analisis) "
                            "VALUES (?, 1, ?)");
        s.bind(1, static_cast<int64_t>(carga));
        s.bind(2, estado);
        s.exec();
    };
    EXPECT_EQ(respuesta(), std::pair(M::sin_analisis, std::int64_t{0}));  // the load has no analysis yet
    analisis(a.carga_id, "SIN_DATOS");
    // The count goes with cargas_sin_ventas; under sin_analisis it is 0, even when one load has
    // already ended without data.
    EXPECT_EQ(respuesta(), std::pair(M::cargas_sin_ventas, std::int64_t{1}));
    const auto otra = a.carga("febrero.csv", "COMPLETADA", "2024-02-01 00:00:00");
    analisis(otra, "PENDIENTE");  // a later load may still bring sales
    EXPECT_EQ(respuesta(), std::pair(M::sin_analisis, std::int64_t{0}));
    analisis(otra, "SIN_DATOS");
    // Only once both loads are SIN_DATOS does the reason switch back, now with a count of 2.
    EXPECT_EQ(respuesta(), std::pair(M::cargas_sin_ventas, std::int64_t{2}));
    // A run asked for by an id that does not exist is a plain failure.
    bool tipada = false;
    // The SinEjecucion handler stands first so that it still takes the exception if that type is
    // also an ErrorEjecucion. Other types escape and fail the test.
    try {
        db::obtener_dashboard_orbel(1, 99);
    } catch (const db::SinEjecucion&) {
        tipada = true;
    } catch (const pf::ErrorEjecucion&) {
    }
    EXPECT_FALSE(tipada);
}

TEST(DashboardOrbel, ClienteRepetidoEnLaTablaFallaConHistorico) {
    db::Registro e{{"ejecucion_anterior_id", pf::Valor{std::int64_t{1}}}};
    pf::Tabla clientes;
    // Two rows for client 1 against a single change row: the join has to refuse them instead of
    // copying the change onto both.
    clientes.agregar_columna("cliente_id_orbel", pf::Columna(std::vector<std::int64_t>{1, 1}));
    pf::Tabla cambios;
    cambios.agregar_columna("cliente_id_orbel", pf::Columna(std::vector<std::int64_t>{1}));
    // The change row carries text, number and flag columns of fitting types, so that the repeated
    // id is what remains to be rejected.
    for (const char* c : {"estado_cambio_cliente", "motivo_cambio_cliente"})
        cambios.agregar_columna(c, pf::Columna(std::vector<std::string>{"EMPEORO"}));
    for (const char* c : {"delta_score", "delta_ranking", "delta_referencia_economica"})
        cambios.agregar_columna(c, pf::Columna(std::vector<double>{1.0}));
    for (const char* c : {"cambio_motor_prioridad", "cambio_clase_prioridad"})
        cambios.agregar_columna(c, pf::Columna(std::vector<bool>{false}));
    EXPECT_THROW(db::anexar_cambios(clientes, cambios, true), pf::ErrorValor);
}

TEST(DashboardOrbel, ValoresDeFiltroRecortadosYPorCodigo) {
    pf::Columna zona(
        std::vector<std::optional<std::string>>{"Norte", " Norte ", "", std::nullopt, "NORTE", "Ñandú", "zeta"});
    // Trimming merges the two "Norte" values, while null and empty ones are dropped. Case is kept
    // and sorting goes by code, not by language: "O" comes before "o", and "Ñ" comes after "z".
    EXPECT_EQ(db::valores_filtro(zona), (std::vector<std::string>{"NORTE", "Norte", "zeta", "Ñandú"}));
}

TEST(DashboardOrbel, FiltrosExactosOrdenYBusqueda) {
    Tablero a;
    a.cliente(2, "ACME S.A.");
    // Would match "a.me" if the search text were read as a regular expression.
    a.cliente(3, "AxME");
    a.cliente(4, "A.ME DISTRIBUIDORA");
    // The source id contains ACME, so a search can find client 1 without relying on its name.
    a.atributos(1, "Norte", "C-ACME-7");
    // The padded zone is stored as it is, and the exact filter for "Norte" does not match it.
    a.atributos(2, " Norte ", "X1");
    a.atributos(3, "NORTE", "X2");
    const auto e = a.corrida("2024-05-31", std::nullopt, 4);
    a.prioridad(e, a.p(4, 1, 1, 80));
    a.prioridad(e, a.p(3, 2, 2, 70));
    a.prioridad(e, a.p(2, 3, 2, 60));
    auto p1 = a.p(1, 4, 2, 50);
    // A null order drops client 1 from the filter by order 2, but not from the unfiltered list.
    p1.orden = std::nullopt;
    a.prioridad(e, p1);
    const auto m = db::obtener_dashboard_orbel(1);

    struct Caso {
        db::CriteriosFiltro c;
        std::vector<std::string> clientes;
    };
    // Expected ids are in ranking order, 4, 3, 2, 1, which filtering must keep. Criteria given
    // together must both hold: zone "NORTE" with "axme" leaves client 3.
    const Caso casos[] = {
        {{}, {"4", "3", "2", "1"}},
        {{.zona = "Norte"}, {"1"}},
        {{.zona = "norte"}, {}},
        {{.zona = ""}, {"4"}},  // the empty criterion keeps null or empty values
        {{.orden_prioridad = pf::Valor{std::int64_t{2}}}, {"3", "2"}},
        {{.orden_prioridad = pf::Valor{std::string("2")}}, {"3", "2"}},
        {{.busqueda = "  acme "}, {"2", "1"}},  // name and source id
        {{.busqueda = "a.me"}, {"4"}},          // the dot is literal
        {{.busqueda = "   "}, {"4", "3", "2", "1"}},
        {{.busqueda = "ciclo vencido"}, {"4", "3", "2", "1"}},  // the signal column
        {{.zona = "NORTE", .busqueda = "axme"}, {"3"}},
    };
    for (const auto& c : casos) EXPECT_EQ(textos(db::aplicar_filtros(m.clientes, c.c), "cliente_id_orbel"), c.clientes);
    // Text is accepted for the order when it reads as a number, so "2" works above and "dos" is an
    // error, not an empty result.
    EXPECT_THROW(db::aplicar_filtros(m.clientes, {.orden_prioridad = pf::Valor{std::string("dos")}}), pf::ErrorValor);
    EXPECT_EQ(m.clientes.filas(), 4u);  // untouched
}

TEST(DashboardOrbel, BusquedaIgnoraMayusculasUnicodePeroNoAcentos) {
    // Holds the three searched columns and the ranking used for sorting. There is no zone column,
    // which is fine while no zone criterion is set.
    pf::Tabla t;
    t.agregar_columna("cliente", pf::Columna(std::vector<std::string>{"ÑANDÚ S.A.", "NANDU", "STRASSE 5"}));
    t.agregar_columna("id_cliente_origen", pf::Columna(std::vector<std::optional<std::string>>{std::nullopt, "", "x"}));
    t.agregar_columna("senal_prioridad", pf::Columna(std::vector<std::string>{"", "", ""}));
    t.agregar_columna("ranking_prioridad_comercial", pf::Columna(std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(textos(db::aplicar_filtros(t, {.busqueda = "ñandú"}), "cliente"),
              (std::vector<std::string>{"ÑANDÚ S.A."}));
    // Full case folding turns "ß" into "ss", so "straße" becomes "strasse"; plain lowercasing
    // would miss this row.
    EXPECT_EQ(textos(db::aplicar_filtros(t, {.busqueda = "straße"}), "cliente"),
              (std::vector<std::string>{"STRASSE 5"}));
    // "ñ" and "n" stay different letters, so the first row must not appear.
    EXPECT_EQ(textos(db::aplicar_filtros(t, {.busqueda = "nandu"}), "cliente"), (std::vector<std::string>{"NANDU"}));
}

TEST(DashboardOrbel, DetalleDelCliente) {
    Tablero a;
    a.cliente(42, "CLIENTE 42");
    a.cliente(3, "CLIENTE MOSTRADOR");
    a.producto(7, "PRODUCTO SIETE", std::nullopt, std::string("SKU-7"));
    const auto e1 = a.corrida("2024-04-30", std::nullopt, 2);
    a.prioridad(e1, a.p(42, 1, 1, 70));
    // The middle of three runs is the one requested below, which shows what is limited to that run
    // and what is not.
    const auto e2 = a.corrida("2024-05-31", e1, 2);
    a.prioridad(e2, a.p(42, 1, 1, 80));
    a.prioridad(e2, a.p(3, 2, 1, 60));
    const auto e3 = a.corrida("2024-06-30", e2, 1);
    a.prioridad(e3, a.p(42, 1, 1, 90));

    // Gets the default key "42::RECUPERAR", the same as principal in the next run. That shared key
    // carries its follow-up over to the later run.
    const auto anterior = a.oportunidad({.ejecucion = e1, .cliente = 42});
    a.con.exec("INSERT INTO seguimiento (oportunidad_id, estado, fecha) VALUES (" + std::to_string(anterior) +
               ", 'HECHO', '2024-05-01')");
    const auto principal = a.oportunidad({.ejecucion = e2, .cliente = 42, .producto = 7});
    const auto otra = a.oportunidad({.ejecucion = e2, .cliente = 42, .familia = "CRECER", .principal = false});
    // Both follow-ups have the same date, so only the order of insertion separates them.
    for (const char* estado : {"PENDIENTE", "EN_GESTION"})
        a.con.exec("INSERT INTO seguimiento (oportunidad_id, estado, fecha) VALUES (" + std::to_string(principal) +
                   ", '" + estado + "', '2024-06-02')");

    const auto d = db::obtener_detalle_cliente(1, pf::Valor{std::string("42")}, e2);
    EXPECT_EQ(pf::texto_valor(d.cliente["cliente"]), "CLIENTE 42");
    // The record comes without change data even though this run has an earlier one linked.
    EXPECT_FALSE(d.cliente.contiene("estado_cambio_cliente"));
    // Limited to the requested run, with the main opportunity first; the one from the first run is
    // left out.
    EXPECT_EQ(textos(d.oportunidades, "oportunidad_id"),
              (std::vector<std::string>{std::to_string(principal), std::to_string(otra)}));
    EXPECT_EQ(textos(d.oportunidades, "sku_origen")[0], "SKU-7");
    // Same day: the later follow-up wins.
    EXPECT_EQ(textos(d.oportunidades, "ultimo_estado_seguimiento"), (std::vector<std::string>{"EN_GESTION", "None"}));
    // The history spans runs, newest first, and includes the one after the requested run.
    EXPECT_EQ(textos(d.historial, "ejecucion_id"),
              (std::vector<std::string>{std::to_string(e3), std::to_string(e2), std::to_string(e1)}));
    // The follow-up of the client's keys of the run, whichever run's row it was recorded on.
    EXPECT_EQ(textos(d.seguimiento, "estado"), (std::vector<std::string>{"EN_GESTION", "PENDIENTE", "HECHO"}));

    const auto con_entero = db::obtener_detalle_cliente(1, pf::Valor{std::int64_t{42}}, e2);
    // An id given as text or as an integer must lead to the same record.
    EXPECT_EQ(con_entero.cliente, d.cliente);

    EXPECT_EQ(error_de([] { db::obtener_detalle_cliente(1); }), "cliente_id_orbel es obligatorio.");
    // Client 3 does have a priority row in this run, but as a walk-in client it is treated as
    // having none.
    EXPECT_EQ(error_de([&] { db::obtener_detalle_cliente(1, pf::Valor{std::int64_t{3}}, e2); }),
              "El cliente solicitado no tiene prioridad en esta ejecución.");
}

TEST(DashboardOrbel, InformeDeConsola) {
    Tablero a;
    const auto e1 = a.corrida("2024-05-31", std::nullopt, 0);
    {
        // The inner block ends this capture before the second one starts, so the two reports do
        // not mix.
        almacen_prueba::Captura c;
        db::mostrar_resultado(db::obtener_dashboard_orbel(1, e1));
        const auto s = c.texto();
        EXPECT_NE(s.find(" TOP 15 PARA DASHBOARD"), std::string::npos);
        // With no priorities there is no client to detail, yet 0 expected and 0 loaded still count
        // as correct.
        EXPECT_EQ(s.find("DETALLE DEL CLIENTE #1"), std::string::npos);
        EXPECT_NE(s.find("\nSERVICIO DASHBOARD CORRECTO: True\n\n"), std::string::npos);
    }
    const auto e2 = a.corrida("2024-06-30", e1, 1);
    a.prioridad(e2, a.p(1, 1, 1, 87.5));
    almacen_prueba::Captura c;
    db::mostrar_resultado(db::obtener_dashboard_orbel(1));
    const auto s = c.texto();
    EXPECT_NE(s.find("\n" + std::string(155, '=') + "\n CAMBIOS VS EJECUCIÓN ANTERIOR\n"), std::string::npos);
    // The earlier run had no priorities, so its only client here counts as new.
    EXPECT_NE(s.find("NUEVA PRIORIDAD: 1\n"), std::string::npos);
    EXPECT_NE(s.find("DETALLE DEL CLIENTE #1"), std::string::npos);
    EXPECT_NE(s.find("Score: 87.50\n"), std::string::npos);
    // The first run left no row for this client, so the history holds just the second.
    EXPECT_NE(s.find("Ejecuciones en historial: 1\n"), std::string::npos);
}

TEST(DashboardOrbel, SinBaseDaArchivoNoEncontradoSinCrearla) {
    // Points the application at a folder where no store has been created.
    pruebas::nueva_carpeta_aplicacion("sin_base");
    EXPECT_THROW(db::obtener_dashboard_orbel(1), pf::ErrorArchivoNoEncontrado);
    // Opening an SQLite file in create mode would leave an empty database behind, and later calls
    // would then find a file without tables.
    EXPECT_FALSE(std::filesystem::exists(core::database::DB_PATH()));
}
