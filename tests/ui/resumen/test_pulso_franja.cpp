// RESUMEN's follow-up strip over a past export loaded through the real
// import, with follow-ups of every state recorded between the loads: each
// counter is the number of cases the follow-up board lists when the counter
// opens it, done and lost cases whose keys the latest run left included.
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
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(antes).carga_id).estado, "COMPLETADO");
    // Two cases of each state a person records, on the run's principal cases.
    const auto casos = casos_con_vendedor("o.es_prioridad_principal=1", "o.score DESC, o.oportunidad_id LIMIT 12");
    ASSERT_EQ(casos.size(), 12u);
    const std::string despues = core::plataforma::texto_iso(core::plataforma::hoy_local() + 20);
    const char* estados[] = {"HECHO", "PERDIDO", "POSPUESTO", "SIN_FECHA_PROXIMA", "PENDIENTE", "EN_GESTION"};
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const std::string estado = estados[i % 6];
        ou::guardar_asignacion_y_estado(1, casos[i].first, casos[i].second, estado, "Gestión del equipo",
                                        estado == "POSPUESTO" ? std::optional<std::string>(despues) : std::nullopt);
    }
    ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(junio).carga_id).estado, "COMPLETADO");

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
    ASSERT_EQ(contadores.size(), 5u);
    for (auto* b : contadores) {
        SCOPED_TRACE(b->text().toStdString());
        b->click();
        ASSERT_FALSE(abre.isEmpty());
        tablero.mostrar_estado(abre.takeLast().at(0).toString());
        const int cuenta = b->text().section(QLatin1Char(' '), 0, 0).toInt();
        EXPECT_EQ(static_cast<int>(tablero._filtrados.size()), cuenta);
        EXPECT_GT(cuenta, 0);
    }
}

}  // namespace
