/*
 * Times a loop with no work, showing the harness's own cost.
 */
#include <benchmark/benchmark.h>
static void BM_Nada(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(0);
}
BENCHMARK(BM_Nada);
BENCHMARK_MAIN();
