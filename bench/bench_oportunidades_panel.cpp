// The unified opportunities panel of MI EQUIPO on a large history. The team
// read runs on the screen's worker and is measured here only as the
// reference it must stay apart from; the panel's own share, on the interface
// thread, is the universe build with its first paint (archived ids, merge and
// order, combos, responsible strip, the first page of 150 rows and the
// reading), a search repaint (the key observation of every row that passes
// the other filters) and a filter change.
//
// The store: DORVA_BENCH_OPP_ALMACEN names an analysed application folder,
// read in place and never written (the panel's reads are read-only); without
// it a history of DORVA_BENCH_OPP_TAMANO ("S" or "L", default "L") is
// generated into a temporary folder with one run written into it. One row in
// ten is given a responsible and a state in memory, so that the strip, the
// state cards and the state filter have work to do.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/equipo_consulta.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tools/historial_bench.hpp"
#include "ui/equipo/oportunidades_integrado_base.hpp"

namespace {

namespace eq = core::servicios::equipo_consulta;
namespace me = ui::equipo::mi_equipo;
namespace uo = ui::equipo::oportunidades;
namespace op = core::servicios::oportunidades_panel;
using core::plataforma::Valor;

tools::historial_bench::CarpetaBench g_bench;
std::shared_ptr<const me::RegistroEquipo> g_datos;
std::uint64_t g_secuencia = 1;

const char* const ESTADOS[] = {"PENDIENTE", "EN_GESTION", "POSPUESTO", "HECHO", "PERDIDO", "SIN_FECHA_PROXIMA"};

// One opportunity per client in a new run, as the analysis would leave it.
void escribir_ejecucion() {
    tools::historial_bench::OpcionesEjecucion o;
    o.detector = [](std::int64_t i, const std::string&) {
        return i % 3 ? "Caída de frecuencia · Baja de ticket" : "Ciclo de compra vencido";
    };
    o.columnas_oportunidad = {{"es_prioridad_principal", "1"}};
    o.migrar_asignaciones = true;
    tools::historial_bench::escribir_ejecucion(o);
}

void preparar() {
    static const bool listo = [] {
        if (const char* almacen = std::getenv("DORVA_BENCH_OPP_ALMACEN"); almacen && *almacen) {
            core::plataforma::fijar_carpeta_aplicacion(almacen);
            g_bench.carpeta = almacen;
            g_bench.conservar = true;
        } else {
            g_bench = tools::historial_bench::preparar("DORVA_BENCH_OPP_DIR", "dorva-bench-opp",
                                                       tools::historial_bench::tamano("DORVA_BENCH_OPP_TAMANO"));
            escribir_ejecucion();
        }
        eq::Consulta c;
        c.dias = 90;
        c.vendedor = "TODOS";
        auto datos = eq::consultar_equipo(c);
        auto registro = std::make_shared<me::RegistroEquipo>(*me::armar_registro(std::move(datos)));
        std::size_t i = 0;
        for (auto& f : registro->oportunidades) {
            if (i % 10 == 0) {
                f.fila.poner("responsable", Valor{std::string("Vendedor ") + std::to_string(i % 70)});
                f.fila.poner("estado", Valor{std::string(ESTADOS[(i / 10) % 6])});
                f.fila.poner("proxima_gestion", Valor{std::string(i % 20 ? "2026-12-24" : "2026-11-02")});
            }
            ++i;
        }
        registro->modelo.nombres_vendedores = {"Vendedor 0", "Vendedor 10"};
        g_datos = registro;
        return true;
    }();
    (void)listo;
}

uo::AnfitrionPanel anfitrion() {
    uo::AnfitrionPanel a;
    a.datos = [] { return g_datos; };
    a.secuencia = [] { return g_secuencia; };
    return a;
}

// The reference: one pass grouping the sales by client, product and month.
void BM_OppReferenciaAgrupacion(benchmark::State& s) {
    preparar();
    bench::medir_referencia(s, [] { return core::sqlite_context::abrir_lector(core::database::DB_PATH()); });
}

// The team read the panel draws from (the screen's worker thread).
void BM_OppLecturaEquipo(benchmark::State& s) {
    preparar();
    std::size_t n = 0;
    for (auto _ : s) {
        eq::Consulta c;
        c.dias = 90;
        c.vendedor = "TODOS";
        const auto r = me::armar_registro(eq::consultar_equipo(c));
        n = r->oportunidades.size() + r->supervision.size();
    }
    s.counters["filas"] = static_cast<double>(n);
}

// The archived ids alone: a short read-only query on the interface thread.
void BM_OppIdsArchivados(benchmark::State& s) {
    preparar();
    std::size_t n = 0;
    for (auto _ : s) n = op::ids_archivados_reactivacion().size();
    s.counters["archivados"] = static_cast<double>(n);
}

// The archived ids and the merged, ordered universe, without widgets.
void BM_OppUniverso(benchmark::State& s) {
    preparar();
    std::size_t n = 0;
    for (auto _ : s) {
        const auto archivados = op::ids_archivados_reactivacion();
        n = op::universo_unificado(g_datos->oportunidades, g_datos->supervision, archivados).size();
    }
    s.counters["universo"] = static_cast<double>(n);
}

// A new team record arrives: the universe, combos, strip, first page and reading.
void BM_OppCargaYPrimeraPintura(benchmark::State& s) {
    preparar();
    uo::PanelOportunidadesUnificadas panel(anfitrion());
    panel.resize(1366, 600);
    for (auto _ : s) {
        ++g_secuencia;
        panel.cargar_desde_controlador();
    }
    s.counters["universo"] = static_cast<double>(panel.filas.size());
    s.counters["pintadas"] = static_cast<double>(panel.tabla->model()->rowCount());
}

// One search pause: every row's key observation is asked for.
void BM_OppBusqueda(benchmark::State& s) {
    preparar();
    uo::PanelOportunidadesUnificadas panel(anfitrion());
    panel.cargar_desde_controlador();
    bool alterna = false;
    for (auto _ : s) {
        {
            const QSignalBlocker bloqueo(panel.buscar);
            panel.buscar->setText(alterna ? QStringLiteral("recuperar") : QStringLiteral("vendedor 1"));
        }
        alterna = !alterna;
        panel.actualizar();
    }
    s.counters["filtradas"] = static_cast<double>(panel._filas_filtradas.size());
}

// A state filter change, repainted at once.
void BM_OppCambioFiltro(benchmark::State& s) {
    preparar();
    uo::PanelOportunidadesUnificadas panel(anfitrion());
    panel.cargar_desde_controlador();
    const int por_asignar = panel.estado_filtro->findData(QStringLiteral("POR_ASIGNAR"));
    bool alterna = false;
    for (auto _ : s) {
        panel.estado_filtro->setCurrentIndex(alterna ? 0 : por_asignar);
        alterna = !alterna;
    }
    s.counters["filtradas"] = static_cast<double>(panel._filas_filtradas.size());
}

BENCHMARK(BM_OppReferenciaAgrupacion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OppLecturaEquipo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OppIdsArchivados)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OppUniverso)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OppCargaYPrimeraPintura)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OppBusqueda)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_OppCambioFiltro)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] {
        g_datos.reset();
        g_bench.retirar();
    });
}
