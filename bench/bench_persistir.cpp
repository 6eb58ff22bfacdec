// A complete stored engine run on an L-sized history (1,000,000 lines, 5,000
// clients, 5,000 products, 4 years) in the schema of a temporary application
// folder: the operational base (cut, portfolio, restarts), every engine and
// prioritisation step in operating mode, the historical clients out and the
// guarded write of the run, client and opportunity rows. Each step's seconds
// are reported beside the whole, with the process's peak memory. The second
// iteration stores a run that links to the first one's opportunities.
// Goal: under 60 s on one core (run it pinned, e.g. taskset -c 0) and under 2 GiB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>

#include "principal_bench.hpp"
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/memoria.hpp"
#include "tools/historial_bench.hpp"

namespace {

namespace p = core::persistir_ejecucion_orbel;

tools::historial_bench::CarpetaBench g_bench;

double pico_mib() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

void BM_PersistirEjecucion(benchmark::State& s) {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_PERSISTIR_DIR", "dorva-bench-persistir");
        return true;
    }();
    (void)listo;
    const double pico_antes = pico_mib();
    p::detalle::TiemposFases suma;
    p::ResumenPersistencia r;
    std::FILE* nulo = std::fopen("/dev/null", "w");
    core::plataforma::redirigir_imprimir(nulo);  // the run's console lines are not measured
    for (auto _ : s) {
        p::detalle::TiemposFases t;
        r = p::detalle::persistir_ejecucion_orbel(1, std::nullopt, p::detalle::motor_consolidado(), &t);
        suma.base_operativa += t.base_operativa;
        suma.motores += t.motores;
        suma.historicos += t.historicos;
        suma.escritura += t.escritura;
    }
    core::plataforma::redirigir_imprimir(nullptr);
    if (nulo) std::fclose(nulo);
    const double n = static_cast<double>(s.iterations());
    s.counters["s_base_operativa"] = suma.base_operativa / n;
    s.counters["s_motores"] = suma.motores / n;
    s.counters["s_historicos"] = suma.historicos / n;
    s.counters["s_escritura"] = suma.escritura / n;
    s.counters["s_total"] = (suma.base_operativa + suma.motores + suma.historicos + suma.escritura) / n;
    s.counters["lineas"] = static_cast<double>(g_bench.lineas);
    s.counters["clientes_con_prioridad"] = static_cast<double>(r.clientes_con_prioridad);
    s.counters["oportunidades"] = static_cast<double>(r.oportunidades_generadas);
    s.counters["historicos_excluidos"] = static_cast<double>(r.clientes_historicos_excluidos);
    s.counters["historia"] = static_cast<double>(r.historia_oportunidades_disponible);
    s.counters["pico_antes_MiB"] = pico_antes;
    s.counters["pico_MiB"] = pico_mib();
}

BENCHMARK(BM_PersistirEjecucion)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(
        argc, argv, [] { g_bench.retirar(); }, bench::Asignador::ajustado);
}
