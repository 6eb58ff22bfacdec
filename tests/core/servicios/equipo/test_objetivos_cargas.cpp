// OBJETIVOS, RESUMEN's monthly close and AGENDA over a past export loaded
// in four loads (to March 1996, then April, May and June, June cut on its
// 5th day), read years later by the clock, with follow-ups recorded after
// each load and a sales
// goal for one seller only: a month is closed when the data's cut passed its
// end, never by the clock; a closed month reads the company's sale for the
// team and the goal against its holder's sale, the same compliance RESUMEN
// reads; the month cut on its 5th day reads open; AGENDA lists every case a
// seller works under its owner, the ones the latest run no longer lists too.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "soporte/reloj.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/resumen/resumen.hpp"

namespace {

namespace obj = core::servicios::objetivos_ritmo_v1;
namespace co = core::servicios::cierre_orientativo_v1;
namespace cc = core::servicios::ciclo_casos;
namespace orq = core::servicios::orquestador_evolucion_v1;
namespace ou = core::servicios::oportunidades_unificadas;
namespace ag = core::servicios::agenda_comercial_orbel;
using core::plataforma::Valor;
using namespace pruebas::importacion;

// The net sale (VENTA and AJUSTE lines) of the month's lines matching `y`.
double venta_de(const std::string& mes, const std::string& y = "1") {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT COALESCE(SUM(venta_neta),0) FROM ventas WHERE empresa_id=1 AND "
                        "tratamiento_movimiento IN ('VENTA','AJUSTE') AND substr(fecha,1,7)=? AND " +
                            y);
    s.bind(1, mes);
    s.executeStep();
    return s.getColumn(0).getDouble();
}

// What a team records after a load: some of the run's principal cases and
// some of its clients' secondary detections, worked by the clients' sellers.
void gestionar_tras_la_carga() {
    const auto casos = casos_con_vendedor(
        "(o.es_prioridad_principal=1 AND o.oportunidad_id % 3 = 0) OR "
        "(o.es_prioridad_principal=0 AND o.oportunidad_id % 4 = 0)",
        "o.oportunidad_id");
    ASSERT_FALSE(casos.empty());
    for (const auto& [id, vendedor] : casos) {
        try {
            ou::guardar_asignacion_y_estado(1, id, vendedor, "EN_GESTION", "Visita al cliente");
        } catch (const core::plataforma::ErrorValor&) {
            // already worked by that seller in this state
        }
    }
}

TEST(ObjetivosCargas, ElMesSeCierraConElCorteDeLosDatosYSeMideConQuienTieneLaMeta) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("objetivos_cargas");
    const auto generado =
        pruebas::escribir_historial(carpeta, 11, 4000, 45, 30, 3, 6, core::plataforma::Fecha(1996, 6, 5));
    const auto partes = pruebas::partir_por_meses(generado, {"04/1996", "05/1996", "06/1996"});
    // Each load and the team's work after it a minute apart, today.
    for (std::size_t i = 0; i < partes.size(); ++i) {
        SCOPED_TRACE("carga " + std::to_string(i + 1));
        pruebas::fijar_hoy(core::plataforma::hoy_local(), 10, static_cast<int>(2 * i));
        const auto carga = importar(partes[i]);
        ASSERT_EQ(orq::analizar_carga_post_commit(1, carga.carga_id).estado, "COMPLETADO");
        pruebas::fijar_hoy(core::plataforma::hoy_local(), 10, static_cast<int>(2 * i + 1));
        if (i + 1 < partes.size()) gestionar_tras_la_carga();
    }
    pruebas::fijar_hoy(std::nullopt);
    ASSERT_EQ(texto("SELECT MAX(date(fecha)) FROM ventas"), "1996-06-05");

    // A goal for one seller only, in May and in June: twice May's sale, so
    // that the closed month is missed by half.
    const std::string vendedora = texto("SELECT MIN(TRIM(vendedor)) FROM ventas");
    const std::string suya = "TRIM(vendedor)='" + vendedora + "'";
    const double venta_mayo = venta_de("1996-05", suya);
    ASSERT_GT(venta_mayo, 0.0);
    for (const char* mes : {"1996-05", "1996-06"})
        obj::registrar(core::database::DB_PATH(), 1, mes, obj::VENDEDOR, vendedora, obj::VENTAS,
                       Valor{core::plataforma::redondear(2 * venta_mayo, 2)});
    const double meta = core::plataforma::redondear(2 * venta_mayo, 2);

    // Read by today's clock, decades later: closed by the data, not by the clock.
    const struct {
        const char* mes;
        bool cerrado;
        const char* corte;
    } meses[] = {{"1996-04", true, "1996-04-30"}, {"1996-05", true, "1996-05-31"}, {"1996-06", false, "1996-06-05"}};
    for (const auto& m : meses) {
        SCOPED_TRACE(m.mes);
        const auto c = obj::consultar(core::database::DB_PATH(), 1, m.mes);
        EXPECT_EQ(c.foco.ritmo.mes.cerrado(), m.cerrado);
        EXPECT_EQ(c.corte, m.corte);
        EXPECT_EQ(c.mes_actual, !m.cerrado);
    }
    // The month cut on its 5th day is the month in progress, with too few
    // operating days elapsed to extrapolate, and the daily rate still needed.
    const auto junio = obj::consultar(core::database::DB_PATH(), 1, "1996-06");
    EXPECT_EQ(junio.empresa.ritmo.motivo, "Muy pocos dias operativos transcurridos.");
    EXPECT_TRUE(junio.empresa.ritmo.ritmo_necesario.has_value());

    // The closed month: the team reads the company's sale, its goal is read
    // against the goal holder's sale, and its gap at the close is the one of
    // that seller's row.
    const auto mayo = obj::consultar(core::database::DB_PATH(), 1, "1996-05");
    EXPECT_NEAR(mayo.empresa.venta, venta_de("1996-05"), 0.01);
    EXPECT_NEAR(mayo.empresa.venta_evaluada, venta_mayo, 0.01);
    EXPECT_TRUE(mayo.empresa.meta_parcial);
    EXPECT_EQ(mayo.empresa.meta, meta);
    const obj::Ficha* fila = nullptr;
    for (const auto& f : mayo.vendedores)
        if (f.vendedor == vendedora) fila = &f;
    ASSERT_NE(fila, nullptr);
    ASSERT_TRUE(fila->ritmo.brecha.has_value());
    EXPECT_EQ(mayo.empresa.ritmo.brecha, fila->ritmo.brecha);
    EXPECT_NEAR(*fila->ritmo.brecha, venta_mayo - meta, 0.01);

    // RESUMEN's monthly close reads the same compliance, beside the company's sale.
    for (const char* mes : {"1996-05", "1996-06"}) {
        SCOPED_TRACE(mes);
        const auto lectura = obj::consultar(core::database::DB_PATH(), 1, mes);
        const auto cumple = obj::cumplimiento(lectura.empresa);
        const auto cierre = co::calcular_cierre_mensual(core::database::DB_PATH(), 1, std::string(mes));
        ASSERT_TRUE(cierre.disponible);
        EXPECT_EQ(cierre.venta, lectura.empresa.venta);
        EXPECT_EQ(cierre.venta_con_meta(), cumple.venta);
        EXPECT_EQ(cierre.avance_pct, cumple.avance_pct);
        EXPECT_EQ(cierre.faltante, cumple.faltante);
    }
    EXPECT_DOUBLE_EQ(*co::calcular_cierre_mensual(core::database::DB_PATH(), 1, std::string("1996-05")).avance_pct,
                     50.0);
    const auto resumen = core::servicios::resumen::leer_resumen(std::string("mes"));
    ASSERT_TRUE(resumen.escenario && resumen.escenario->disponible);
    EXPECT_EQ(resumen.escenario->mes, "1996-06");
    EXPECT_EQ(resumen.escenario->avance_pct, obj::cumplimiento(junio.empresa).avance_pct);

    // AGENDA: every case a seller works that the run does not list as a
    // client's principal one has its own row under its owner, also when the
    // latest run no longer holds its key.
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    std::map<std::string, std::string> filas;
    const auto agenda = ag::obtener_agenda_comercial(1);
    for (const core::plataforma::Tabla* t : {&agenda.agenda, &agenda.fuera_agenda})
        for (std::size_t i = 0; i < t->filas(); ++i)
            filas[core::plataforma::texto_valor(t->columna("clave_oportunidad").valor(i))] =
                core::plataforma::texto_valor(t->columna("responsable").valor(i));
    std::set<std::string> en_la_ultima;
    {
        SQLite::Statement s(con,
                            "SELECT clave_oportunidad FROM oportunidades WHERE ejecucion_id=(SELECT "
                            "MAX(ejecucion_id) FROM ejecuciones_orbel)");
        while (s.executeStep()) en_la_ultima.insert(s.getColumn(0).getString());
    }
    const auto abiertos = cc::casos_abiertos(con, casos);
    std::set<std::int64_t> listados;
    for (const auto& caso : abiertos)
        if (caso.principal) listados.insert(caso.cliente_id_orbel);
    int sin_la_ultima = 0, de_un_cliente_listado = 0;
    for (const auto& caso : abiertos) {
        if (caso.principal) continue;
        SCOPED_TRACE(caso.clave);
        ASSERT_TRUE(filas.count(caso.clave));
        EXPECT_EQ(filas.at(caso.clave), cc::responsable_del_episodio(con, casos, caso.clave).value_or(""));
        sin_la_ultima += !en_la_ultima.count(caso.clave);
        de_un_cliente_listado += listados.count(caso.cliente_id_orbel) > 0;
    }
    EXPECT_GT(sin_la_ultima, 0);
    EXPECT_GT(de_un_cliente_listado, 0);
}

}  // namespace
