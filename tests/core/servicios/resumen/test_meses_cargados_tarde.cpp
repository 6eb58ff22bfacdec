// Each month loaded a few days after it ends, read before the next month has
// a sale, through the real import and analysis under a set clock, on current
// data and on the same history worked years later (a past export):
// - RESUMEN's month card is the cut's month, the one OBJETIVOS opens on,
//   whatever the period, and not the running month without sales;
// - MI EQUIPO's "Mes actual" on current data holds no sale and says so, and
//   its seller list (the assignment dialog's) is still the company's sellers;
// - a span counted back from the cut ("Últimos 30 días") counts the team's
//   managements to today on current data, on RESUMEN as on OPERACIÓN, while
//   its sales end at the cut.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <set>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/equipo/panorama_integrado.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace eg = core::servicios::equipo_gerencial;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

struct Caso {
    const char* nombre;
    bool al_dia;
    Fecha fin_historial;            // the last day of the history: a November's end
    Fecha carga_previa, carga_mes;  // the days the months before and November are loaded
    Fecha lectura;                  // the day the screens are read
};

// The sellers with a positive sale in the 90 days to the cut, by SQL.
std::set<std::string> vendedores_90_dias(Fecha corte) {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT TRIM(vendedor) FROM ventas WHERE empresa_id=1 AND TRIM(COALESCE(vendedor,''))<>'' "
                        "AND date(fecha) BETWEEN ? AND ? GROUP BY TRIM(vendedor) HAVING SUM(venta_neta) > 0");
    s.bind(1, pf::texto_iso(corte - 89));
    s.bind(2, pf::texto_iso(corte));
    std::set<std::string> r;
    while (s.executeStep()) r.insert(s.getColumn(0).getString());
    return r;
}

void trabajar(const Caso& c) {
    SCOPED_TRACE(c.nombre);
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(c.nombre);
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 50, 40, 4, 10, c.fin_historial);
    const auto [antes, noviembre] = pruebas::partir(generado, "11/" + std::to_string(c.fin_historial.anio()));
    pruebas::RelojFijo reloj(c.carga_previa, 9);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(antes).carga_id).estado, "COMPLETADO");
    pruebas::fijar_hoy(c.carga_mes, 9);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(noviembre).carga_id).estado, "COMPLETADO");
    const auto corte =
        pf::fecha_desde_iso(texto("SELECT MAX(date(fecha)) FROM ventas WHERE "
                                  "tratamiento_movimiento='VENTA'"));
    ASSERT_TRUE(corte);
    ASSERT_EQ(pf::clave_mes(*corte), pf::clave_mes(c.fin_historial));
    // A goal for the month after the cut, held by one seller (the running
    // month on current data).
    const auto recientes = vendedores_90_dias(*corte);
    ASSERT_GE(recientes.size(), 2u);
    const std::string con_meta = *recientes.begin();
    const std::string mes_siguiente = pf::clave_mes(pf::sumar_meses(*corte, 1));
    core::servicios::objetivos_ritmo_v1::registrar(core::database::DB_PATH(), 1, mes_siguiente, "VENDEDOR", con_meta,
                                                   "VENTAS", pf::Valor{50000.0});

    pruebas::fijar_hoy(c.lectura, 9);
    // MI EQUIPO's "Mes actual", with no case assigned yet: on current data the
    // clock's month, with no sale; the seller list is the company's sellers all
    // the same (those of the 90 days to the cut and the goal holders).
    const auto equipo = eg::resumen_gerencial(1, eg::DIAS_MES_ACTUAL);
    EXPECT_EQ(equipo.vendedores.empty(), c.al_dia);
    std::set<std::string> esperados = recientes;
    esperados.insert(con_meta);
    EXPECT_EQ(std::set<std::string>(equipo.nombres_vendedores.begin(), equipo.nombres_vendedores.end()), esperados);
    // A seller filter keeps the list whole.
    const auto filtrado = eg::resumen_gerencial(1, eg::DIAS_MES_ACTUAL, *recientes.rbegin());
    EXPECT_EQ(std::set<std::string>(filtrado.nombres_vendedores.begin(), filtrado.nombres_vendedores.end()), esperados);
    // PANORAMA's cards of that month: a period with no sale line.
    const auto panorama = core::servicios::panorama_integrado_v1::consultar(1, -1, "TODOS");
    if (c.al_dia) EXPECT_TRUE(panorama.sin_ventas_periodo());
    EXPECT_FALSE(core::servicios::panorama_integrado_v1::consultar(1, 90, "TODOS").sin_ventas_periodo());

    // RESUMEN's month card: the cut's month, over and closed by its load
    // (current data) or by its cut (past export), whatever the period; the
    // month OBJETIVOS opens on.
    const std::string mes_corte = pf::clave_mes(*corte);
    for (const core::servicios::resumen::Dias dias :
         {core::servicios::resumen::Dias{std::int64_t{30}}, core::servicios::resumen::Dias{std::string("anio")}}) {
        const auto r = core::servicios::resumen::leer_resumen(dias);
        ASSERT_TRUE(r.escenario);
        ASSERT_TRUE(r.escenario->disponible) << r.escenario->nota;
        EXPECT_EQ(r.escenario->mes, mes_corte);
        EXPECT_GT(r.escenario->venta.value_or(0.0), 0.0);
        ASSERT_TRUE(r.escenario->cumplimiento);
        EXPECT_EQ(r.escenario->cumplimiento->mes.terminado(), c.al_dia || pf::es_fin_de_mes(*corte));
    }
    EXPECT_EQ(core::servicios::objetivos_ritmo_v1::meses_objetivos(core::database::DB_PATH(), 1).inicial, mes_corte);

    // Two cases taken in the morning of the reading day, after the last load.
    const auto casos = casos_con_vendedor("1=1", "o.oportunidad_id");
    ASSERT_GE(casos.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, casos[i].first, *recientes.rbegin(),
                                                                               "EN_GESTION", "Llamada");
    pruebas::fijar_hoy(c.lectura, 12);

    // "Últimos 30 días": sales to the cut; managements and assignments to
    // the day they fall on today, said as the period's second end: the
    // clock's on current data, on a past export the day after its cut (the
    // month's last day), where those made after the load lie.
    const auto r = core::servicios::resumen::leer_resumen(std::int64_t{30});
    EXPECT_EQ(r.fin, pf::texto_iso(*corte));
    EXPECT_EQ(r.inicio, pf::texto_iso(*corte - 29));
    ASSERT_TRUE(r.actividad);
    ASSERT_TRUE(r.actividad->gestiones);
    ASSERT_TRUE(r.actividad->asignaciones_periodo);
    EXPECT_EQ(r.gestiones_hasta, pf::texto_iso(c.al_dia ? c.lectura : *corte + 1));
    EXPECT_GE(*r.actividad->gestiones, 2);
    EXPECT_EQ(*r.actividad->asignaciones_periodo, 2);
    // OPERACIÓN's "Últimos 30 días" reads the same days by the same rule.
    core::servicios::resultados_principal_v2::OpcionesOperacion o;
    o.periodo_codigo = "ULTIMOS_30";
    const auto m = core::servicios::resultados_principal_v2::analizar_resultados_principal(o);
    EXPECT_EQ(m.periodo.fin, pf::texto_iso(*corte));
    EXPECT_EQ(m.periodo.gestiones_hasta, r.gestiones_hasta);
    EXPECT_EQ(m.gestion.gestiones_reales, 2);
}

TEST(MesesCargadosTarde, LaTarjetaLosVendedoresYLasGestiones) {
    for (const Caso& c :
         {Caso{"corte_al_dia", true, Fecha(2026, 11, 30), Fecha(2026, 11, 3), Fecha(2026, 12, 3), Fecha(2026, 12, 5)},
          Caso{"corte_pasado", false, Fecha(2019, 11, 30), Fecha(2027, 3, 2), Fecha(2027, 3, 9), Fecha(2027, 3, 12)}})
        trabajar(c);
}

}  // namespace
