// RESUMEN's follow-up strip over a past export loaded through the real
// import, with follow-ups of every state recorded between the loads: each
// counter is the number of cases the follow-up board lists when the counter
// opens it, done and lost cases whose keys the latest run left included, and
// what is due or overdue by the clock heads the attention list and has its
// bucket.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/resumen/vision_general.hpp"
#include "ui/seguimiento/seguimiento_vista_base.hpp"
#include "ui/soporte_pantallas.hpp"
#include "soporte/reloj.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace ou = core::servicios::oportunidades_unificadas;
namespace sb = ui::seguimiento::seguimiento_vista_base_v1;
using namespace pruebas::importacion;
using pruebas::pantallas::esperar;

TEST(PulsoFranja, CadaContadorCuentaLoQueAbreEnElTablero) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("pulso_franja");
    const auto generado =
        pruebas::escribir_historial(carpeta, 5, 2500, 30, 25, 2, 6, core::plataforma::Fecha(2005, 6, 30));
    const auto [antes, junio] = pruebas::partir(generado, "06/2005");
    pruebas::RelojFijo reloj(core::plataforma::Fecha(2026, 12, 1), 9);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(antes).carga_id).estado, "COMPLETADO");
    // Two cases of each state a person records, on the run's principal cases;
    // one postponement comes due on the 9th, the other the day before.
    const auto casos = casos_con_vendedor("o.es_prioridad_principal=1", "o.score DESC, o.oportunidad_id LIMIT 12");
    ASSERT_EQ(casos.size(), 12u);
    const char* estados[] = {"HECHO", "PERDIDO", "POSPUESTO", "SIN_FECHA_PROXIMA", "PENDIENTE", "EN_GESTION"};
    pruebas::fijar_hoy(core::plataforma::Fecha(2026, 12, 1), 10);
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const std::string estado = estados[i % 6];
        ou::guardar_asignacion_y_estado(
            1, casos[i].first, casos[i].second, estado, "Gestión del equipo",
            estado == "POSPUESTO" ? std::optional<std::string>(i < 6 ? "2026-12-09" : "2026-12-08") : std::nullopt);
    }
    pruebas::fijar_hoy(core::plataforma::Fecha(2026, 12, 1), 11);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(junio).carga_id).estado, "COMPLETADO");

    // Read on the 9th by the clock: one case due today, one overdue.
    pruebas::fijar_hoy(core::plataforma::Fecha(2026, 12, 9));
    ui::resumen::PantallaVisionGeneral pulso(1);
    QSignalSpy leido(pulso.cargador(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return leido.count() >= 1 && !pulso.cargador()->activa(); }, 120000));
    sb::PantallaSeguimiento tablero(1);
    QSignalSpy cargado(tablero.lector, &ui::kit::RanuraLectura::terminada);
    tablero.actualizar();
    ASSERT_TRUE(esperar([&] { return cargado.count() >= 1 && !tablero.lector->activa(); }, 120000));

    QSignalSpy abre(&pulso, &ui::resumen::PantallaVisionGeneral::abrir_seguimiento);
    std::vector<QPushButton*> contadores;
    for (int i = 0; i < pulso.layout_seguimiento->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(pulso.layout_seguimiento->itemAt(i)->widget()))
            contadores.push_back(b);
    ASSERT_EQ(contadores.size(), 7u);
    EXPECT_TRUE(contadores[1]->text().endsWith("  EN GESTIÓN"));
    EXPECT_EQ(contadores[2]->text(), "001  POSPUESTOS");
    EXPECT_EQ(contadores[3]->text(), "001  VENCIDOS");
    for (auto* b : contadores) {
        SCOPED_TRACE(b->text().toStdString());
        b->click();
        ASSERT_FALSE(abre.isEmpty());
        tablero.mostrar_estado(abre.takeLast().at(0).toString());
        const int cuenta = b->text().section(QLatin1Char(' '), 0, 0).toInt();
        EXPECT_EQ(static_cast<int>(tablero._filtrados.size()), cuenta);
        EXPECT_GT(cuenta, 0);
    }

    // Every open case of the board is in one counter: the five before HECHOS add up to them.
    const auto lectura = core::servicios::seguimiento_vista_base_v1::leer_tablero(1, core::plataforma::hoy_local());
    int abiertos_en_franja = 0;
    for (std::size_t i = 0; i < 5; ++i)
        abiertos_en_franja += contadores[i]->text().section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_EQ(abiertos_en_franja,
              core::servicios::seguimiento_vista_base_v1::casos_abiertos(lectura.fusion, lectura.hoy));
    EXPECT_GT(abiertos_en_franja, 0);

    // The day's commitments head the attention list, as the board counts them
    // under VENCIDAS and PARA HOY, each opening the board where it is listed.
    const auto indicadores = core::servicios::seguimiento_vista_base_v1::calcular_indicadores(
        lectura.fusion.casos, lectura.fusion.stats, lectura.hoy);
    EXPECT_EQ(indicadores.vencida, 1);
    EXPECT_EQ(indicadores.hoy, 1);
    std::vector<QPushButton*> cola;
    for (int i = 0; i < pulso.layout_cola->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(pulso.layout_cola->itemAt(i)->widget())) cola.push_back(b);
    ASSERT_GE(cola.size(), 3u);
    EXPECT_TRUE(cola[0]->text().endsWith("Seguimiento vencido · 08/12/2026")) << cola[0]->text().toStdString();
    EXPECT_TRUE(cola[1]->text().endsWith("Seguimiento para hoy")) << cola[1]->text().toStdString();
    EXPECT_FALSE(cola[2]->text().contains("Seguimiento")) << cola[2]->text().toStdString();
    EXPECT_TRUE(pulso.frase->text().endsWith("2 seguimientos son para hoy o están vencidos."))
        << pulso.frase->text().toStdString();
    for (const char* estado : {"VENCIDA", "POSPUESTO"}) {
        cola[estado == std::string("VENCIDA") ? 0 : 1]->click();
        ASSERT_FALSE(abre.isEmpty());
        const QString abierto = abre.takeLast().at(0).toString();
        EXPECT_EQ(abierto, estado);
        tablero.mostrar_estado(abierto);
        EXPECT_EQ(tablero._filtrados.size(), 1u) << estado;
    }
}

}  // namespace
