// Speed of the synthetic history generator: lines streamed in memory, and the
// CSV and xlsx writers, on the S size (L is measured with dorva-generar).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "tools/generador_historial.hpp"

namespace {

using tools::generador::OpcionesGenerador;

// Adds up the net amounts as lines are streamed, storing none of them; DoNotOptimize keeps the
// compiler from discarding the sum.
void BM_GenerarLineasS(benchmark::State& estado) {
    const OpcionesGenerador o;
    for (auto _ : estado) {
        std::int64_t neta = 0;
        tools::generador::generar(o, [&](const tools::generador::LineaGenerada& l) { neta += l.venta_neta_centavos; });
        benchmark::DoNotOptimize(neta);
    }
    // The rate assumes 50,000 lines per pass, so 3 iterations count as 150,000 items; it must
    // follow the default options' size.
    estado.SetItemsProcessed(estado.iterations() * 50'000);
}
BENCHMARK(BM_GenerarLineasS)->Unit(benchmark::kMillisecond);

// Each pass writes to the same path, and the file is removed after the loop, outside the timing.
void BM_EscribirCsvS(benchmark::State& estado) {
    const auto ruta = std::filesystem::temp_directory_path() / "dorva-bench-generador.csv";
    for (auto _ : estado) tools::generador::escribir_csv(OpcionesGenerador{}, ruta);
    std::filesystem::remove(ruta);
    estado.SetItemsProcessed(estado.iterations() * 50'000);
}
BENCHMARK(BM_EscribirCsvS)->Unit(benchmark::kMillisecond);

void BM_EscribirXlsxS(benchmark::State& estado) {
    const auto ruta = std::filesystem::temp_directory_path() / "dorva-bench-generador.xlsx";
    for (auto _ : estado) tools::generador::escribir_xlsx(OpcionesGenerador{}, ruta);
    std::filesystem::remove(ruta);
    estado.SetItemsProcessed(estado.iterations() * 50'000);
}
// Fixed at three passes, while the other two benchmarks let the library choose their count.
BENCHMARK(BM_EscribirXlsxS)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
