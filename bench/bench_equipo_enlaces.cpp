// The final MI EQUIPO screen on an L-sized history (1,000,000 lines, 5,000
// clients; DORVA_BENCH_ENLACES_TAMANO=S for a quick run): one engine run with
// a main opportunity per client (every tenth assigned) and a follow-up log of
// some 20,000 movements written through the registry's writer. Measured: the
// install step of the whole chain (links 2 to 11), the first paint of
// OPORTUNIDADES when a team load arrives (the unified panel's universe,
// cards and first page), and the embedded SEGUIMIENTO board's read and paint
// (its reader on the worker, then the cards on the interface thread), beside
// the reference pass of the same run.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QSignalSpy>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/equipo/equipo_consulta.hpp"
#include "tools/historial_bench.hpp"
#include "ui/equipo/oportunidades_integrado.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/seguimiento/seguimiento_vista.hpp"

namespace {

namespace eq = core::servicios::equipo_consulta;
namespace me = ui::equipo::mi_equipo;
namespace uo = ui::equipo::oportunidades;

tools::historial_bench::CarpetaBench g_bench;

// One run over every client (every tenth assigned to the busiest seller) and
// about 20,000 movements, unless written already.
void escribir_ejecucion() {
    namespace hb = tools::historial_bench;
    hb::OpcionesEjecucion o = hb::ejecucion_tablero();
    o.migrar_asignaciones = true;
    o.asignar_a = hb::vendedor_principal();
    o.asignar_cada = 10;
    hb::escribir_gestiones(hb::escribir_ejecucion(o), 20000);
}

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_ENLACES_DIR", "dorva-bench-enlaces",
                                                   tools::historial_bench::tamano("DORVA_BENCH_ENLACES_TAMANO"));
        escribir_ejecucion();
        return true;
    }();
    (void)listo;
}

// Runs the event loop until `hecho` holds, waiting for events in between (a
// reader's end arrives as one), so the main thread's CPU time is its own work.
template <class F>
void hasta(F hecho) {
    while (!hecho()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The final screen as the window's factory builds it.
std::unique_ptr<uo::PantallaMiEquipo> pantalla_final() {
    auto p = std::make_unique<uo::PantallaMiEquipo>(1, me::ServiciosEquipo{}, nullptr);
    p->resize(1366, 768);
    p->instalar();
    return p;
}

// Waits for what the install started (PANORAMA's own read).
void quieta(uo::PantallaMiEquipo& p) {
    hasta([&] { return !p.lector_activo() && !(p._panel_panorama && p._panel_panorama->activo()); });
}

void BM_EnlacesInstalar(benchmark::State& s) {
    preparar();
    int pestanas = 0;
    for (auto _ : s) {
        auto p = std::make_unique<uo::PantallaMiEquipo>(1, me::ServiciosEquipo{}, nullptr);
        p->instalar();
        s.PauseTiming();
        pestanas = p->_tabs_equipo_v2->count();
        quieta(*p);
        p.reset();
        s.ResumeTiming();
    }
    s.counters["pestanas"] = pestanas;
}

// The reference: the install step of links 2 to 6 only (the screen before these links).
void BM_EnlacesInstalarHastaDireccion(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto p =
            std::make_unique<ui::equipo::objetivos_integrado_v1::PantallaMiEquipo>(1, me::ServiciosEquipo{}, nullptr);
        p->instalar();
        s.PauseTiming();
        hasta([&] { return !p->lector_activo() && !(p->_panel_panorama && p->_panel_panorama->activo()); });
        p.reset();
        s.ResumeTiming();
    }
}

// A team load arriving while OPORTUNIDADES is current: the screen's handlers
// of every link, the panel's universe, its cards and its first page.
void BM_EnlacesPrimerPintadoOportunidades(benchmark::State& s) {
    preparar();
    auto p = pantalla_final();
    quieta(*p);
    const auto registro = me::armar_registro(eq::consultar_equipo([] {
        eq::Consulta c;
        c.dias = 90;
        c.vendedor = "TODOS";
        return c;
    }()));
    p->_opp_uni_carga_solicitada = true;  // no load of its own: the data come from here
    p->_tabs_equipo_v2->setCurrentWidget(p->_panel_opp_uni);
    QCoreApplication::processEvents();
    for (auto _ : s) p->_recibir(registro);
    s.counters["filas"] = static_cast<double>(p->_panel_opp_uni->filas.size());
    s.counters["pintadas"] = p->_panel_opp_uni->tabla->model()->rowCount();
}

// The reference of the same run: one GROUP BY client, product, month pass over the sales.
void BM_Referencia(benchmark::State& s) {
    preparar();
    bench::medir_referencia(s, bench::abrir_solo_lectura);
}

// The embedded board's read and paint, shown on its tab.
void BM_TableroLecturaYPintado(benchmark::State& s) {
    preparar();
    auto p = pantalla_final();
    p->show();
    quieta(*p);
    auto* tablero =
        dynamic_cast<ui::seguimiento::seguimiento_vista::PantallaSeguimiento*>(p->panel_seguimiento_integrado());
    p->_tabs_equipo_v2->setCurrentWidget(tablero);
    hasta([&] { return tablero->cargado_alguna_vez() && !tablero->cargador_agenda_activo(); });
    QSignalSpy fines(tablero->lector, &ui::kit::RanuraLectura::terminada);
    for (auto _ : s) {
        const int antes = static_cast<int>(fines.count());
        tablero->actualizar();
        hasta([&] { return fines.count() > antes && !tablero->cargador_agenda_activo(); });
    }
    s.counters["casos"] = static_cast<double>(tablero->_casos.size());
    s.counters["tarjetas"] = static_cast<double>(tablero->_tarjetas.size());
}

BENCHMARK(BM_Referencia)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnlacesInstalarHastaDireccion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnlacesInstalar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnlacesPrimerPintadoOportunidades)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableroLecturaYPintado)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
