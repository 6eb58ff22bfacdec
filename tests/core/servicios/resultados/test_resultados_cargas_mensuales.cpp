// A past export loaded month by month through the real import, analysis and
// follow-up writer, with the cases worked in the same second as a load's
// commit (a script run right after each load). Load by load, OPERACIÓN counts
// the month's deteriorations as the load's evaluation does, each said without
// a sale; the console's impact summary counts one result state per case, each
// state's filter holds its cases and together every case once; every
// management falls among the sales, after the cut of its opportunity's run;
// a recovery is closed once per episode; and analysing a load again, either
// way, reproduces what it stored. A month's real managements, by seller, are
// the movements listed in it, in one month at a time (those recorded after a
// load cut on a month's last day are that month's until the next month is
// loaded), also once a case is opened again.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace es = core::servicios::evolucion_seguimiento_v1;
namespace pf = core::plataforma;
using namespace pruebas::importacion;

// Every case of the newest run of a client with a seller, given to that
// seller and worked, every movement dated at the commit of load `carga`.
// Returns the cases of manageable clients worked, by seller.
std::map<std::string, std::int64_t> trabajar_en_el_segundo_de_la_carga(std::int64_t carga) {
    std::vector<std::tuple<std::int64_t, std::string, std::string>> casos;
    {
        SQLite::Database con = abrir();
        SQLite::Statement s(con,
                            "SELECT o.oportunidad_id, c.vendedor, c.razon_social FROM oportunidades o JOIN clientes c "
                            "ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT MAX(ejecucion_id) "
                            "FROM ejecuciones_orbel) AND TRIM(COALESCE(c.vendedor,''))<>'' AND NOT EXISTS (SELECT 1 "
                            "FROM seguimiento s JOIN oportunidades p ON p.oportunidad_id=s.oportunidad_id WHERE "
                            "p.clave_oportunidad=o.clave_oportunidad) ORDER BY o.oportunidad_id LIMIT 120");
        while (s.executeStep())
            casos.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString(), s.getColumn(2).getString());
    }
    const std::int64_t antes = contar("SELECT COALESCE(MAX(seguimiento_id),0) FROM seguimiento");
    std::map<std::string, std::int64_t> por_vendedor;
    for (const auto& [id, vendedor, cliente] : casos) {
        // A walk-in label is no case a seller works.
        if (!core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{cliente})) continue;
        core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, id, vendedor, "EN_GESTION",
                                                                               "Llamada al cliente");
        ++por_vendedor[vendedor];
    }
    SQLite::Database con = abrir();
    con.exec("UPDATE seguimiento SET fecha=(SELECT fecha_carga FROM cargas WHERE carga_id=" + std::to_string(carga) +
             ") WHERE seguimiento_id>" + std::to_string(antes));
    return por_vendedor;
}

// The opportunities of walk-in labels in the run load `carga` was read against.
std::int64_t contar_de_mostrador(std::int64_t carga) {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT c.razon_social FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT ejecucion_antes_id FROM "
                        "analisis_cargas WHERE carga_id=?)");
    s.bind(1, static_cast<int64_t>(carga));
    std::int64_t r = 0;
    while (s.executeStep())
        r += core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(0).getString()}) ? 0
                                                                                                                   : 1;
    return r;
}

// OPERACIÓN's model of one month of the data.
op::ModeloOperacion operacion_del_mes(const std::string& mes) {
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    const int anio = std::stoi(mes.substr(0, 4)), m = std::stoi(mes.substr(5, 2));
    o.periodo_inicio = pf::Valor{mes + "-01"};
    o.periodo_fin = pf::Valor{pf::texto_iso(pf::fin_de_mes(pf::Fecha(anio, m, 1)))};
    return op::analizar_resultados_principal(o);
}

// A month's real managements on OPERACIÓN, by the seller each is credited to.
std::map<std::string, std::int64_t> gestiones_por_vendedor(const op::ModeloOperacion& m) {
    std::map<std::string, std::int64_t> r;
    for (const auto& c : m.casos) ++r[c->responsable()];
    return r;
}

// What a load's evaluation stored of each case.
std::map<std::string, std::tuple<std::string, std::string, std::int64_t>> filas_de(std::int64_t carga) {
    std::map<std::string, std::tuple<std::string, std::string, std::int64_t>> r;
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT clave_oportunidad, COALESCE(estado_operativo_antes,''), evolucion_comercial, "
                        "COALESCE(gestion_previa,0) FROM evolucion_oportunidades WHERE carga_id=?");
    s.bind(1, static_cast<int64_t>(carga));
    while (s.executeStep())
        r[s.getColumn(0).getString()] = {s.getColumn(1).getString(), s.getColumn(2).getString(),
                                         s.getColumn(3).getInt64()};
    return r;
}

TEST(ResultadosCargasMensuales, LasCifrasDeLaGestionCuadranCargaACarga) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("resultados_cargas_mensuales");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, pf::Fecha(2006, 4, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"01/2006", "02/2006", "03/2006", "04/2006"});

    std::int64_t deterioros = 0, deterioros_con_gestion = 0, trabajados = 0;
    std::vector<std::int64_t> cargas;
    // The cases worked after a load, by seller, with the day they fall on:
    // the day after its cut, the first of the month after.
    std::vector<std::pair<pf::Fecha, std::map<std::string, std::int64_t>>> trabajadas;
    // Each month's real managements are the movements listed in it, by
    // seller, whatever episode follows: those recorded after a load are the
    // cut's month's, the month the screens open on, from the moment they are
    // recorded until the next load brings the month they fall on, and that
    // month's at every later load; each is in one month at a time.
    const auto meses_iguales = [&] {
        const pf::Fecha corte = *pf::fecha_desde_iso(texto("SELECT MAX(date(fecha)) FROM ventas"));
        std::map<std::string, std::map<std::string, std::int64_t>> por_mes;  // month -> seller -> cases
        for (const auto& [dia, por_vendedor] : trabajadas) {
            auto& esperadas = por_mes[pf::clave_mes(dia)];
            auto& del_corte = por_mes[pf::clave_mes(corte)];
            for (const auto& [v, k] : por_vendedor) (dia > corte ? del_corte : esperadas)[v] += k;
        }
        for (auto& [mes, esperadas] : por_mes) {
            SCOPED_TRACE("mes " + mes);
            std::erase_if(esperadas, [](const auto& e) { return e.second == 0; });
            const auto m = operacion_del_mes(mes);
            std::int64_t total = 0;
            for (const auto& [v, k] : esperadas) total += k;
            EXPECT_EQ(m.gestion.gestiones_reales, total);
            EXPECT_EQ(gestiones_por_vendedor(m), esperadas);
        }
    };
    // Each load a minute after the one before, the cases worked after it in its own second.
    pruebas::RelojFijo reloj(pf::Fecha(2026, 12, 1), 9);
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(n));
        const auto carga = importar(partes[n]).carga_id;
        cargas.push_back(carga);
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        ASSERT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;
        meses_iguales();
        if (n <= 1) {
            auto por_vendedor = trabajar_en_el_segundo_de_la_carga(carga);
            for (const auto& [v, k] : por_vendedor) trabajados += k;
            trabajadas.emplace_back(*pf::fecha_desde_iso(texto("SELECT date(MAX(fecha),'+1 day') FROM ventas")),
                                    std::move(por_vendedor));
            meses_iguales();
        }
        // The load analysed again right after the follow-up (`analizar N`)
        // keeps what it stored: each case's state before the load among it.
        if (n > 0) {
            const auto guardadas = filas_de(carga);
            ASSERT_EQ(orq::analizar_en_orden(1, carga).estado, "COMPLETADO");
            EXPECT_EQ(filas_de(carga), guardadas);
        }
        if (n == 0) continue;

        // The load's month on OPERACIÓN: its deteriorations are the evaluation's.
        const std::string fin =
            texto("SELECT corte_despues FROM analisis_cargas WHERE carga_id=" + std::to_string(carga));
        const auto resumen = es::resumen_periodo(core::database::DB_PATH(), fin.substr(0, 7), 1);
        op::OpcionesOperacion o;
        o.periodo_codigo = "PERSONALIZADO";
        o.periodo_inicio = pf::Valor{fin.substr(0, 8) + "01"};
        o.periodo_fin = pf::Valor{fin};
        const auto m = op::analizar_resultados_principal(o);
        const auto& cp = m.cambio_periodo;
        // The evaluation's deteriorations of the load, with and without
        // management: the load stores no walk-in label's case, so its story,
        // `evolucion periodo`, the changes panel and OPERACIÓN count one set.
        std::int64_t empeoraron = 0, con_gestion = 0;
        {
            SQLite::Database con = abrir();
            SQLite::Statement s(con,
                                "SELECT cliente, gestion_previa FROM evolucion_oportunidades WHERE "
                                "evolucion_comercial='EMPEORO' AND carga_id=?");
            s.bind(1, static_cast<int64_t>(carga));
            while (s.executeStep()) {
                EXPECT_TRUE(core::servicios::clientes_gestionables::es_cliente_gestionable(
                    pf::Valor{s.getColumn(0).getString()}))
                    << s.getColumn(0).getString();
                ++empeoraron;
                con_gestion += s.getColumn(1).getInt64() == 1 ? 1 : 0;
            }
        }
        EXPECT_EQ(contar("SELECT deteriorados FROM analisis_cargas WHERE carga_id=" + std::to_string(carga)),
                  empeoraron);
        EXPECT_EQ(resumen.empeoraron, empeoraron);
        EXPECT_EQ(cp.gestion.empeoraron + cp.natural.empeoraron, empeoraron);
        EXPECT_EQ(cp.grupos_detalle.deterioros.resultados, empeoraron);
        EXPECT_EQ(cp.gestion.empeoraron, con_gestion);
        EXPECT_EQ(cp.grupos_detalle.deterioros.con_gestion, con_gestion);
        EXPECT_EQ(cp.grupos_detalle.deterioros.sin_gestion, empeoraron - con_gestion);
        // Its improvements too, with and without management: a sale in an
        // episode the system already closed with one is no new improvement
        // in the changes, as it is none in the evaluation.
        std::int64_t mejoras_con_gestion = 0;
        {
            SQLite::Database con = abrir();
            SQLite::Statement s(con,
                                "SELECT COUNT(*) FROM evolucion_oportunidades WHERE carga_id=? AND gestion_previa=1 "
                                "AND evolucion_comercial IN ('RECUPERADO','RECUPERACION_PARCIAL')");
            s.bind(1, static_cast<int64_t>(carga));
            if (s.executeStep()) mejoras_con_gestion = s.getColumn(0).getInt64();
        }
        EXPECT_EQ(cp.gestion.mejoraron + cp.natural.mejoraron, resumen.recuperados + resumen.recuperaciones_parciales);
        EXPECT_EQ(cp.gestion.mejoraron, mejoras_con_gestion);
        // The run the load read holds walk-in labels' opportunities: the rule is tried.
        EXPECT_GT(contar_de_mostrador(carga), 0);
        deterioros += empeoraron;
        deterioros_con_gestion += cp.gestion.empeoraron;
        for (const auto& f : cp.grupos_detalle.deterioros.filas) {
            EXPECT_EQ(f.fecha_resultado.value_or("").substr(0, 7), fin.substr(0, 7)) << f.clave_oportunidad;
            if (pf::es_nulo(f.venta_evidencia_id)) {
                EXPECT_EQ(f.evidencia, op::EVIDENCIA_SIN_VENTA) << f.clave_oportunidad;
                EXPECT_FALSE(f.importe_evidencia) << f.clave_oportunidad;
            }
        }
        // Every management in the month's story falls among the sales.
        for (const auto& f : cp.detalle)
            if (f.fecha_gestion) EXPECT_LT(*f.fecha_gestion, "2006-05-01") << f.clave_oportunidad;

        // The console's impact report: one result state per case. Its counts
        // are those of the states (improved by direction, consolidated after
        // 30 days, in follow-up before), each state's filter holds the cases
        // of that state, and the four together every case once.
        const auto equipo = core::servicios::equipo_gerencial::oportunidades_supervision(1);
        const auto impacto = rv::analizar_resultados(1, equipo.supervision);
        const auto& ri = impacto.resumen;
        EXPECT_EQ(ri.consolidados + ri.en_seguimiento, ri.gestiones_reales);
        std::int64_t con_mejora = 0, consolidados = 0, por_mes = 0, consolidados_por_mes = 0;
        for (const auto& c : impacto.casos) {
            con_mejora += c->resultado_v2.direccion == "MEJORA" ? 1 : 0;
            consolidados += c->resultado_v2.consolidado ? 1 : 0;
            EXPECT_EQ(c->resultado_v2.consolidado, c->resultado_v2.estado != "EN_SEGUIMIENTO");
            // Placed the day after the cut of its opportunity's run, at the earliest; never by the clock.
            const std::string corte = texto(
                "SELECT e.fecha_corte_datos FROM seguimiento s JOIN oportunidades o ON "
                "o.oportunidad_id=s.oportunidad_id JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id "
                "WHERE s.seguimiento_id=" +
                std::to_string(c->resultado_v2.seguimiento_inicio_id));
            EXPECT_GT(c->resultado_v2.dia(), corte.substr(0, 10)) << c->resultado_v2.fecha_inicio;
            EXPECT_LT(c->resultado_v2.dia(), "2006-05-31") << c->resultado_v2.fecha_inicio;
        }
        EXPECT_EQ(con_mejora, ri.con_mejora);
        EXPECT_EQ(consolidados, ri.consolidados);
        std::multiset<std::string> por_estado;
        for (const auto& estado : rv::ESTADOS_RESULTADO) {
            const auto m = rv::filtrar_resultados(impacto, "TODOS", "TODAS", std::string(estado));
            for (const auto& c : m.casos) {
                EXPECT_EQ(c->resultado_v2.estado, estado);
                por_estado.insert(rv::_txt(c->fila["clave_oportunidad"]) + "#" + std::to_string(c->episodio));
            }
        }
        std::multiset<std::string> todos;
        for (const auto& c : impacto.casos)
            todos.insert(rv::_txt(c->fila["clave_oportunidad"]) + "#" + std::to_string(c->episodio));
        EXPECT_EQ(por_estado, todos);
        for (const auto& f : impacto.evolucion) {
            por_mes += f.gestionadas;
            consolidados_por_mes += f.consolidadas;
            EXPECT_LT(f.periodo, "2006-06") << f.periodo;
        }
        EXPECT_EQ(por_mes, ri.gestiones_reales);
        EXPECT_EQ(consolidados_por_mes, ri.consolidados);
    }
    EXPECT_GT(trabajados, 0);
    // The fixture holds cases worked in a month that a later load opened
    // again as a new episode, and cases the newest run no longer lists.
    {
        SQLite::Database con = abrir();
        const core::servicios::ciclo_casos::LectorCasos lector(con, 1);
        std::int64_t reabiertos = 0;
        SQLite::Statement s(con,
                            "SELECT o.clave_oportunidad, MIN(o.ejecucion_id) FROM seguimiento s JOIN oportunidades o "
                            "ON o.oportunidad_id=s.oportunidad_id GROUP BY o.clave_oportunidad");
        while (s.executeStep())
            reabiertos += lector.caso(s.getColumn(0).getString()).episodio.desde > s.getColumn(1).getInt64() ? 1 : 0;
        EXPECT_GT(reabiertos, 0);
    }
    EXPECT_GT(deterioros, 0);
    EXPECT_GT(deterioros_con_gestion, 0);

    // A recovery is closed once per episode: never twice on one opportunity.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM (SELECT s.oportunidad_id FROM seguimiento s JOIN seguimiento_detalles d ON "
                     "d.seguimiento_id=s.seguimiento_id WHERE d.origen='VENTA_IMPORTADA' GROUP BY s.oportunidad_id "
                     "HAVING COUNT(*)>1)"),
              0);

    // A key the system closed is read recovered again only in a new episode:
    // a later sale in the closed one counts nothing (the fixture holds such sales).
    EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades e WHERE e.evolucion_comercial IN "
                     "('RECUPERADO','RECUPERACION_PARCIAL') AND e.estado_operativo_antes='HECHO' AND EXISTS (SELECT 1 "
                     "FROM seguimiento s JOIN seguimiento_detalles d ON d.seguimiento_id=s.seguimiento_id WHERE "
                     "d.origen='VENTA_IMPORTADA' AND s.oportunidad_id=e.oportunidad_antes_id)"),
              0);
    EXPECT_GT(contar(std::string("SELECT COUNT(*) FROM evolucion_oportunidades WHERE motivo='") +
                     es::MOTIVO_YA_RECUPERADO + "'"),
              0);

    // Analysing a load again reproduces what the load stored (the first had no run before it).
    for (std::size_t i = 1; i < cargas.size(); ++i) {
        const std::int64_t carga = cargas[i];
        SCOPED_TRACE("carga " + std::to_string(carga));
        const auto guardadas = filas_de(carga);
        es::analizar_carga(core::database::DB_PATH(), carga);
        EXPECT_EQ(filas_de(carga), guardadas);
    }
}

}  // namespace
