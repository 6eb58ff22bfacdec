// OPERACIÓN's month of the cut counts the managements made in that month
// after the cut: a history loaded in four monthly loads whose last month
// stops before its end, cases taken after the last load, read through the
// real import, analysis and follow-up writer, once as a past export and once
// as current data under a set clock; RESUMEN's month of the cut counts them
// too. OPERACIÓN's screen opens on the running month: the clock's once the
// cut's month is over on current data, and the year to date holds its
// managements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace ou = core::servicios::oportunidades_unificadas;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

op::ModeloOperacion operacion(const char* periodo) {
    return op::analizar_resultados_principal({.periodo_codigo = std::string(periodo)});
}

TEST(MesDelCorte, CuentaLasGestionesHechasEnElMesTrasElCorte) {
    const struct {
        const char* caso;
        Fecha fin_historial;
        Fecha cargas[4];  // the day of each load
        Fecha dia_gestion;
        bool al_dia;
    } casos[] = {
        // Worked today: the managements fall on the day after the cut.
        {"exportación pasada",
         Fecha(2017, 1, 27),
         {Fecha(2026, 12, 1), Fecha(2026, 12, 1), Fecha(2026, 12, 1), Fecha(2026, 12, 1)},
         Fecha(2026, 12, 1),
         false},
        // Current data: each load after its month, each management on its own day.
        {"datos al día",
         Fecha(2027, 1, 20),
         {Fecha(2026, 11, 3), Fecha(2026, 12, 3), Fecha(2027, 1, 3), Fecha(2027, 1, 21)},
         Fecha(2027, 1, 25),
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto carpeta = pruebas::nueva_carpeta_aplicacion("mes_del_corte");
        const auto generado = pruebas::escribir_historial(carpeta, 5, 4000, 40, 30, 2, 6, c.fin_historial);
        const Fecha enero(c.fin_historial.anio(), 1, 1);
        const auto partes = pruebas::partir_por_meses(
            generado, {pf::texto_dmy(pf::sumar_meses(enero, -2)).substr(3),
                       pf::texto_dmy(pf::sumar_meses(enero, -1)).substr(3), pf::texto_dmy(enero).substr(3)});
        ASSERT_EQ(partes.size(), 4u);
        for (std::size_t i = 0; i < partes.size(); ++i) {
            pruebas::fijar_hoy(c.cargas[i], 9, static_cast<int>(i));
            const auto r = orq::analizar_carga_post_commit(1, importar(partes[i]).carga_id);
            ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        }
        const std::string corte = texto("SELECT MAX(date(fecha)) FROM ventas WHERE tratamiento_movimiento='VENTA'");
        ASSERT_LT(corte, pf::texto_iso(pf::fin_de_mes(enero)));

        const auto antes = operacion("MES_CORTE");
        EXPECT_EQ(antes.periodo.fin, corte);
        const auto resumen_antes = core::servicios::resumen::leer_resumen(std::string("mes"));
        ASSERT_TRUE(resumen_antes.actividad);
        const auto casos_del_equipo = casos_con_vendedor("o.familia='RECUPERAR'", "o.oportunidad_id");
        ASSERT_GE(casos_del_equipo.size(), 2u);
        pruebas::fijar_hoy(c.dia_gestion, 15);
        std::int64_t tomados = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            ou::guardar_asignacion_y_estado(1, casos_del_equipo[i].first, casos_del_equipo[i].second, "EN_GESTION",
                                            "Llamada al cliente");
            ++tomados;
        }
        const auto despues = operacion("MES_CORTE");
        EXPECT_EQ(despues.periodo.fin, corte);
        EXPECT_EQ(despues.gestion.gestiones_reales, antes.gestion.gestiones_reales + tomados);
        // Its managements run to the month's last day; on current data, while
        // the month runs, to today, the last day one can be dated.
        EXPECT_EQ(despues.periodo.gestiones_hasta, pf::texto_iso(c.al_dia ? c.dia_gestion : pf::fin_de_mes(enero)));
        // Each of them falls in one part of the sentence, and is listed: a
        // case taken days ago is still being evaluated.
        const auto& cambios = despues.cambio_periodo;
        EXPECT_EQ(cambios.lecturas.total(), despues.gestion.gestiones_reales);
        EXPECT_EQ(cambios.gestion.en_evaluacion, antes.cambio_periodo.gestion.en_evaluacion + tomados);
        EXPECT_EQ(std::count_if(cambios.detalle.begin(), cambios.detalle.end(),
                                [](const op::FilaCambio& f) { return f.tipo_cambio == "EVALUACION"; }),
                  cambios.gestion.en_evaluacion);
        // RESUMEN's month of the cut counts them too.
        const auto resumen = core::servicios::resumen::leer_resumen(std::string("mes"));
        EXPECT_EQ(resumen.fin, corte);
        ASSERT_TRUE(resumen.actividad);
        EXPECT_EQ(resumen.actividad->gestiones.value_or(0), resumen_antes.actividad->gestiones.value_or(0) + tomados);
        // The month of the cut is still running: the screen opens on it.
        EXPECT_EQ(operacion(core::servicios::resultados_periodos::PERIODO_EN_CURSO).periodo.codigo, "MES_CORTE");
    }

    // On current data, once the cut's month is over, the screen opens on
    // the clock's month, where today's managements fall.
    pruebas::RelojFijo reloj(Fecha(2027, 2, 2), 16);
    const auto m = operacion(core::servicios::resultados_periodos::PERIODO_EN_CURSO);
    EXPECT_EQ(m.periodo.codigo, "MES_ACTUAL");
    EXPECT_EQ(m.periodo.inicio, "2027-02-01");
    const auto casos_del_equipo = casos_con_vendedor("o.familia='RECUPERAR'", "o.oportunidad_id");
    ASSERT_GE(casos_del_equipo.size(), 3u);
    ou::guardar_asignacion_y_estado(1, casos_del_equipo[2].first, casos_del_equipo[2].second, "EN_GESTION", "Visita");
    const auto hoy = operacion(core::servicios::resultados_periodos::PERIODO_EN_CURSO);
    EXPECT_EQ(hoy.gestion.gestiones_reales, 1);
    EXPECT_EQ(hoy.cambio_periodo.lecturas.evaluacion, 1);
    // The year to date holds the managements of each of its months, the
    // running one's to today too.
    const auto anio = operacion("YTD");
    EXPECT_EQ(anio.periodo.gestiones_hasta, "2027-02-02");
    EXPECT_EQ(anio.gestion.gestiones_reales, operacion("MES_CORTE").gestion.gestiones_reales + 1);
}

}  // namespace
