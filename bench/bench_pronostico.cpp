// Forecast speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years ending 2024-12-31) written straight into the schema
// of a temporary application folder: the read of a sales snapshot, the build
// of the forecast of 2025-01 from it, and a whole issue (fresh snapshot of the
// closed month, build, client evidence, publication in the audit database).
// December 2024 is confirmed once before the measured loops.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "principal_bench.hpp"
#include "core/forecast/client_evidence.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/forecast/service.hpp"
#include "core/forecast/v3_kernel.hpp"
#include "tools/historial_bench.hpp"

namespace {

tools::historial_bench::CarpetaBench g_bench;
const core::plataforma::Fecha HOY{2025, 1, 15};

// DORVA_BENCH_PRONOSTICO_DIR names a folder kept between runs instead of a temporary one.
void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_PRONOSTICO_DIR", "dorva-bench-pronostico");
        return true;
    }();
    (void)listo;
}

core::forecast::ForecastService servicio() {
    return core::forecast::ForecastService(g_bench.carpeta, 1, [] { return HOY; });
}

void BM_LeerInstantanea(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto snap = core::forecast::sales_reader::read_snapshot(servicio().sales_db(), 1, "2024-12-31");
        benchmark::DoNotOptimize(snap.hash);
        s.counters["lineas"] = static_cast<double>(snap.n_ventas);
    }
}

void BM_ConstruirPronostico(benchmark::State& s) {
    preparar();
    const auto snap = core::forecast::sales_reader::read_snapshot(servicio().sales_db(), 1, "2024-12-31");
    for (auto _ : s) {
        const auto productos = core::forecast::v3_kernel::products_from_rows(snap.rows);
        auto r = core::forecast::v3_kernel::build(productos, "2025-01");
        auto senales = core::forecast::client_evidence::get_signals(snap, "2025-01");
        benchmark::DoNotOptimize(r.productos.size() + senales.size());
        s.counters["productos"] = static_cast<double>(r.productos.size());
    }
}

void BM_EmitirPronostico(benchmark::State& s) {
    preparar();
    (void)servicio().confirm_close("2024-12");
    for (auto _ : s) {
        auto r = servicio().issue();
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK(BM_LeerInstantanea)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConstruirPronostico)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EmitirPronostico)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
