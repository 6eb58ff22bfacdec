// RESUMEN's follow-up strip over a past export loaded through the real
// import, with follow-ups of every state recorded between the loads on a few
// cases, the rest of the open cases untouched: PENDIENTES is the agenda's
// open actions, untouched ones included, the sentence's number and what
// AGENDA lists as requiring attention; each other counter is the number of
// cases the follow-up board lists when the counter opens it; what is due or
// overdue by the clock heads the attention list.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

#include "core/almacen/lectura_registros.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/equipo/oportunidades_integrado_base.hpp"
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
    // of the postponements, one comes due on the 9th, one the day before and
    // one later (the one before is overdue by then, the board's VENCIDA).
    const auto casos = casos_con_vendedor("o.es_prioridad_principal=1", "o.score DESC, o.oportunidad_id LIMIT 13");
    ASSERT_EQ(casos.size(), 13u);
    const char* estados[] = {"HECHO", "PERDIDO", "POSPUESTO", "SIN_FECHA_PROXIMA", "PENDIENTE", "EN_GESTION"};
    pruebas::fijar_hoy(core::plataforma::Fecha(2026, 12, 1), 10);
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const std::string estado = i == 12 ? "POSPUESTO" : estados[i % 6];
        const char* dia = i == 2 ? "2026-12-09" : i == 8 ? "2026-12-08" : "2026-12-20";
        ou::guardar_asignacion_y_estado(1, casos[i].first, casos[i].second, estado, "Gestión del equipo",
                                        estado == "POSPUESTO" ? std::optional<std::string>(dia) : std::nullopt);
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
    QSignalSpy abre_agenda(&pulso, &ui::resumen::PantallaVisionGeneral::abrir_agenda);
    std::vector<QPushButton*> contadores;
    for (int i = 0; i < pulso.layout_seguimiento->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(pulso.layout_seguimiento->itemAt(i)->widget()))
            contadores.push_back(b);
    ASSERT_EQ(contadores.size(), 5u);
    const auto cuenta = [](const QPushButton* b) { return b->text().section(QLatin1Char(' '), 0, 0).toInt(); };

    // PENDIENTES: every open action of the agenda, the sentence's number and
    // AGENDA's own count of what requires attention, far more than the few
    // cases the board holds in motion.
    ASSERT_TRUE(contadores[0]->text().endsWith("  PENDIENTES"));
    const int pendientes = cuenta(contadores[0]);
    ASSERT_TRUE(pulso.resultado);
    EXPECT_EQ(pendientes, pulso.resultado->resumen.total);
    // The sentence heads with the one set of open cases, and names the part
    // of it the agenda lists now (the postponement to a later day and the
    // cases without a next date wait outside it).
    const std::int64_t abiertos = core::servicios::resumen::abiertos(1).casos;
    EXPECT_EQ(pulso.resultado->casos_abiertos, abiertos);
    EXPECT_GT(abiertos, pendientes);
    EXPECT_TRUE(pulso.frase->text().startsWith(QString::number(abiertos) + " casos abiertos; " +
                                               QString::number(pendientes) + " en la agenda"))
        << pulso.frase->text().toStdString();
    namespace ag = core::servicios::agenda;
    const auto servicios = ag::ServiciosCarga::predeterminados();
    auto agenda = ag::cargar_agenda(
        1, true, servicios, [](const std::string&) {}, [] {});
    ag::completar_resultado(*agenda, 1, servicios);
    const auto lista = ag::filtrar_agenda(agenda->agenda_v6 ? &*agenda->agenda_v6 : nullptr,
                                          agenda->historicos_v67 ? &*agenda->historicos_v67 : nullptr,
                                          ag::FiltrosAgenda{}, "2026-12-09");
    EXPECT_EQ(lista.requieren_atencion, pendientes);
    const auto lectura = core::servicios::seguimiento_vista_base_v1::leer_tablero(1, core::plataforma::hoy_local());
    EXPECT_GT(pendientes, core::servicios::seguimiento_vista_base_v1::abiertos_en_tablero(lectura.fusion, lectura.hoy));
    contadores[0]->click();
    ASSERT_EQ(abre_agenda.count(), 1);
    EXPECT_EQ(abre_agenda.takeFirst().at(0).toString(), ui::resumen::TODA_LA_AGENDA);
    EXPECT_TRUE(abre.isEmpty());

    // The others: what the board lists in their state. Each case counts
    // once: the postponement due today is the agenda's, among PENDIENTES, so
    // POSPUESTOS counts the one still to come of the two the board lists
    // postponed.
    const char* etiquetas[] = {"  POSPUESTOS", "  SIN FECHA", "  HECHOS", "  PERDIDOS"};
    for (std::size_t i = 1; i < contadores.size(); ++i) {
        auto* b = contadores[i];
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(b->text().endsWith(etiquetas[i - 1]));
        b->click();
        ASSERT_FALSE(abre.isEmpty());
        tablero.mostrar_estado(abre.takeLast().at(0).toString());
        int de_hoy = 0;
        for (const std::size_t k : tablero._filtrados)
            de_hoy += core::servicios::lectura_registros::texto_o_vacio(tablero._casos[k].fila["fecha_proxima_gestion"])
                          .substr(0, 10) == "2026-12-09";
        EXPECT_EQ(de_hoy, i == 1 ? 1 : 0);
        EXPECT_EQ(static_cast<int>(tablero._filtrados.size()) - de_hoy, cuenta(b));
        EXPECT_GT(cuenta(b), 0);
    }

    // The day's commitments head the attention list, as the board counts them
    // under VENCIDAS and PARA HOY, each opening the board where it is listed.
    const auto indicadores = core::servicios::seguimiento_vista_base_v1::calcular_indicadores(
        lectura.fusion.casos, lectura.fusion.stats, lectura.hoy);
    EXPECT_EQ(indicadores.de("VENCIDA"), 1);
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
        // The later postponement is postponed on the board as well.
        EXPECT_EQ(tablero._filtrados.size(), estado == std::string("VENCIDA") ? 1u : 2u) << estado;
    }

    // OPORTUNIDADES, on the same store: its cards split its cases, the case
    // postponed to today (not overdue) among those CON RESPONSABLE; the rows
    // besides them are the run's secondary detections.
    const auto registro =
        ui::equipo::mi_equipo::armar_registro(ui::equipo::mi_equipo::ServiciosEquipo::predeterminadas(1).consultar({}));
    namespace uo = ui::equipo::oportunidades;
    uo::AnfitrionPanel anfitrion;
    anfitrion.datos = [registro] { return registro; };
    anfitrion.secuencia = [] { return std::uint64_t{1}; };
    uo::PanelOportunidadesUnificadas panel(anfitrion);
    panel.cargar_desde_controlador();
    const auto valor = [&](const char* k) { return panel.kpis[k]->text().remove(QLatin1Char(',')).toLongLong(); };
    const auto filas = static_cast<long long>(panel.filas.size());
    long long secundarias = 0;
    for (const auto& f : panel.filas)
        secundarias += core::servicios::oportunidades_panel::estado_base(f->fila) == "SECUNDARIA";
    EXPECT_EQ(valor("POR_ASIGNAR") + valor("CON_RESPONSABLE") + valor("CERRADAS") + secundarias, filas);
    EXPECT_TRUE(
        panel.info_filas->text().contains(" de " + QString::fromStdString(core::plataforma::miles_entero(filas)) + "."))
        << panel.info_filas->text().toStdString();
    long long hoy_pospuestos = 0, con_dueno_abiertos = 0, vencidas = 0;
    for (const auto& f : panel.filas) {
        const auto& r = f->fila;
        const std::string base = core::servicios::oportunidades_panel::estado_base(r);
        const std::string proxima = core::servicios::oportunidades_panel::texto(r["proxima_gestion"]).substr(0, 10);
        hoy_pospuestos += base == "POSPUESTO" && proxima == "2026-12-09";
        con_dueno_abiertos += base != "POR_ASIGNAR" && base != "HECHO" && base != "PERDIDO" && base != "SECUNDARIA";
        vencidas += core::servicios::oportunidades_panel::estado_visible(r, "2026-12-09") == "VENCIDA";
    }
    EXPECT_EQ(hoy_pospuestos, 1);
    EXPECT_EQ(valor("CON_RESPONSABLE"), con_dueno_abiertos);
    EXPECT_EQ(valor("VENCIDA"), vencidas);
    EXPECT_GE(vencidas, 1);
    EXPECT_LT(valor("VENCIDA"), valor("CON_RESPONSABLE"));
}

}  // namespace
