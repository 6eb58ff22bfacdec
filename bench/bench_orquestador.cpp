// The post-import analysis of a load on an L-sized history (1,000,000 lines,
// 5,000 clients, 5,000 products, 4 years; DORVA_BENCH_TAMANO=S for a quick run)
// in a temporary application folder: first the analysis of the history without
// its last month as one load (no run before it), then the analysis of that
// month committed as a second load (compared against the first run, closures
// included). Each reports its seconds, the evolution counts, the process's peak
// memory during it (pico_MiB, from the resident size when it started:
// pico_antes_MiB) and the process's peak so far (pico_proceso_MiB).
// Goals on one core (run it pinned, e.g. taskset -c 0): the first analysis
// under 30 s and under 1 GiB; one more month at most a third of the first
// (referencia_s, when both run in the same process).
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/memoria.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_pendiente.hpp"
#include "tools/historial_bench.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;

tools::historial_bench::CarpetaBench g_bench;
constexpr const char* ULTIMO_MES = "2024-12-01";

double g_segundos_primera = 0;  // the first analysis, for the next month's reference

// The generated history, its last month set apart for the second load.
void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_ORQUESTADOR_DIR", "dorva-bench-orquestador",
                                                   tools::historial_bench::tamano("DORVA_BENCH_TAMANO"));
        SQLite::Database con = core::database::conectar();
        if (!con.tableExists("bench_ultimo_mes")) {
            SQLite::Transaction tx(con);
            con.exec(std::string("CREATE TABLE bench_ultimo_mes AS SELECT * FROM ventas WHERE fecha >= '") +
                     ULTIMO_MES + "'");
            con.exec(std::string("DELETE FROM ventas WHERE fecha >= '") + ULTIMO_MES + "'");
            tx.commit();
        }
        return true;
    }();
    (void)listo;
}

double analizar(benchmark::State& s, std::int64_t carga_id) {
    bench::reiniciar_pico();
    const double pico_antes = bench::pico_mib(bench::pico_proceso_mib());
    orq::ResultadoAnalisis r;
    double segundos = 0;
    // Seconds from each step's start to the next one's (or to the end).
    std::vector<std::pair<std::string, double>> pasos;
    std::chrono::steady_clock::time_point inicio_paso;
    auto paso = [&](const std::string& mensaje) {
        const auto ahora = std::chrono::steady_clock::now();
        if (!pasos.empty()) pasos.back().second += std::chrono::duration<double>(ahora - inicio_paso).count();
        pasos.emplace_back(mensaje, 0.0);
        inicio_paso = ahora;
    };
    std::FILE* nulo = std::fopen("/dev/null", "w");
    core::plataforma::redirigir_imprimir(nulo);  // the engines' console lines are not measured
    for (auto _ : s) {
        const auto t0 = std::chrono::steady_clock::now();
        r = orq::analizar_carga_post_commit(1, carga_id, paso);
        const auto fin = std::chrono::steady_clock::now();
        segundos += std::chrono::duration<double>(fin - t0).count();
        if (!pasos.empty()) pasos.back().second += std::chrono::duration<double>(fin - inicio_paso).count();
    }
    core::plataforma::redirigir_imprimir(nullptr);
    if (nulo) std::fclose(nulo);
    if (r.estado != "COMPLETADO") s.SkipWithError(r.error.c_str());
    s.counters["s_total"] = segundos / static_cast<double>(s.iterations());
    // s_paso1 (load marked, bonus lines) ... s_paso5 (bonus evaluation and completion).
    for (std::size_t i = 0; i < pasos.size(); ++i)
        s.counters["s_paso" + std::to_string(i + 1)] = pasos[i].second / static_cast<double>(s.iterations());
    s.counters["oportunidades_afectadas"] = static_cast<double>(r.oportunidades_afectadas);
    s.counters["cubiertas"] = static_cast<double>(r.cubiertas);
    s.counters["nuevas_alertas"] = static_cast<double>(r.nuevas_alertas);
    s.counters["cierres"] = static_cast<double>(r.cierres_automaticos);
    s.counters["pico_antes_MiB"] = pico_antes;
    s.counters["pico_MiB"] = bench::pico_mib(bench::pico_proceso_mib());
    s.counters["pico_proceso_MiB"] = bench::pico_proceso_mib();
    return segundos / static_cast<double>(s.iterations());
}

void BM_AnalisisPrimeraCarga(benchmark::State& s) {
    preparar();
    orq::marcar_analisis_pendiente(1, 1);
    g_segundos_primera = analizar(s, 1);
}

void BM_AnalisisCargaDeUnMesMas(benchmark::State& s) {
    preparar();
    {
        SQLite::Database con = core::database::conectar();
        SQLite::Transaction tx(con);
        con.exec("INSERT OR IGNORE INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (2, 1, 'diciembre.csv')");
        con.exec("INSERT INTO ventas SELECT * FROM bench_ultimo_mes");
        con.exec(std::string("UPDATE ventas SET carga_id=2 WHERE fecha >= '") + ULTIMO_MES + "'");
        con.exec("DELETE FROM bench_ultimo_mes");
        tx.commit();
    }
    orq::marcar_analisis_pendiente(1, 2);
    analizar(s, 2);
    if (g_segundos_primera > 0) s.counters["referencia_s"] = g_segundos_primera / 3;
}

BENCHMARK(BM_AnalisisPrimeraCarga)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_AnalisisCargaDeUnMesMas)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(
        argc, argv, [] { g_bench.retirar(); }, bench::Asignador::ajustado);
}
