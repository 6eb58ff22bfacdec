// A past export cut on the last day of its month, worked today: the
// managements recorded after its load fall on the day after the cut, and
// every period that reaches the data's today counts them, as `resultados
// impacto` does: the running month, the last 30 days, the quarter and the
// year on OPERACIÓN, RESUMEN's month, and MI EQUIPO · RESULTADOS' last 90
// days, counted on the data's calendar. The month before counts none.
#include <gtest/gtest.h>

#include <string>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

std::int64_t gestiones(const char* periodo) {
    return op::analizar_resultados_principal({.periodo_codigo = std::string(periodo)}).gestion.gestiones_reales;
}

TEST(GestionesTrasLaCarga, UnaExportacionPasadaCortadaAFinDeMesLasCuentaEnSusPeriodos) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("gestiones_tras_la_carga");
    const Fecha corte(2017, 5, 31);
    pruebas::RelojFijo reloj(Fecha(2026, 12, 1), 9);
    const auto generado = pruebas::escribir_historial(carpeta, 5, 4000, 40, 30, 2, 6, corte);
    const auto r =
        core::servicios::orquestador_evolucion_v1::analizar_carga_post_commit(1, importar(generado).carga_id);
    ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
    ASSERT_EQ(texto("SELECT MAX(date(fecha)) FROM ventas WHERE tratamiento_movimiento='VENTA'"), pf::texto_iso(corte));
    const char* const ALCANZAN_HOY[] = {"EN_CURSO", "MES_CORTE", "ULTIMOS_30", "TRIMESTRE_CORTE", "YTD"};
    for (const char* p : ALCANZAN_HOY) EXPECT_EQ(gestiones(p), 0) << p;
    const auto resumen_antes = core::servicios::resumen::leer_resumen(std::string("mes"));
    ASSERT_TRUE(resumen_antes.actividad);

    // Three cases taken in the afternoon of the load's day.
    const auto casos = casos_con_vendedor("o.familia='RECUPERAR'", "o.oportunidad_id");
    ASSERT_GE(casos.size(), 3u);
    pruebas::fijar_hoy(Fecha(2026, 12, 1), 15);
    for (std::size_t i = 0; i < 3; ++i)
        core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, casos[i].first, casos[i].second,
                                                                               "EN_GESTION", "Llamada al cliente");
    const Fecha dia_gestiones = corte + 1;
    const auto de_hoy = core::servicios::calendario_datos::gestiones_de_hoy(1);
    EXPECT_EQ(de_hoy.dia, dia_gestiones);
    // They open June: they are May's, the cut's month, the month the screens open on.
    EXPECT_EQ(de_hoy.mes, Fecha(2017, 5, 1));

    const auto supervision = core::servicios::equipo_gerencial::oportunidades_supervision(1).supervision;
    EXPECT_EQ(rv::analizar_resultados(1, supervision).resumen.gestiones_reales, 3);
    for (const char* p : ALCANZAN_HOY) {
        SCOPED_TRACE(p);
        const auto m = op::analizar_resultados_principal({.periodo_codigo = std::string(p)});
        EXPECT_EQ(m.gestion.gestiones_reales, 3);
        EXPECT_EQ(m.periodo.gestiones_hasta, pf::texto_iso(dia_gestiones));
    }
    EXPECT_EQ(gestiones("MES_ANTERIOR"), 0);
    const auto resumen = core::servicios::resumen::leer_resumen(std::string("mes"));
    ASSERT_TRUE(resumen.actividad);
    EXPECT_EQ(resumen.actividad->gestiones.value_or(0), resumen_antes.actividad->gestiones.value_or(0) + 3);

    // MI EQUIPO · RESULTADOS: its last 90 days end on the day the
    // managements fall on.
    const auto noventa =
        rv::analizar_resultados(1, supervision, std::string("TODOS"), pf::Valor{pf::texto_iso(dia_gestiones - 89)},
                                pf::Valor{pf::texto_iso(dia_gestiones)});
    EXPECT_EQ(noventa.resumen.gestiones_reales, 3);
}

}  // namespace
