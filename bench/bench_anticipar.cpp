// ANTICIPAR speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years) written into the schema of a temporary application
// folder: the consolidated run from the company id (one context read, both
// branches), the same steps on an already loaded context, and the RECUPERAR
// consolidated run on the same store as the reference of this session.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "principal_bench.hpp"
#include "core/config/config_anticipar.hpp"
#include "core/motores/anticipar/anticipar_cliente_senal.hpp"
#include "core/motores/anticipar/anticipar_consolidado.hpp"
#include "core/motores/anticipar/anticipar_sku.hpp"
#include "core/motores/anticipar/anticipar_sku_senal.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/recuperar/recuperar_consolidado.hpp"
#include "tools/historial_bench.hpp"

namespace {

tools::historial_bench::CarpetaBench g_bench;
std::int64_t g_lineas = 0;

// The store with the generated history, once per process.
// DORVA_BENCH_ANTICIPAR_DIR names a folder kept between runs instead.
void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_ANTICIPAR_DIR", "dorva-bench-anticipar");
        g_lineas = g_bench.lineas;
        return true;
    }();
    (void)listo;
}

void por_linea(benchmark::State& s) {
    s.counters["lineas/s"] =
        benchmark::Counter(static_cast<double>(g_lineas), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole consolidated run from the company id: parameters, one context
// read, the client branch and the client-product branch, the merge.
void BM_AnticiparConsolidado(benchmark::State& s) {
    preparar();
    std::size_t filas = 0, pares = 0;
    for (auto _ : s) {
        const auto r = core::motores::anticipar_consolidado::ejecutar_anticipar_consolidado(1);
        filas = r->consolidado.filas();
        pares = r->sku->diagnostico->pares.filas();
    }
    por_linea(s);
    s.counters["clientes_anticipar"] = static_cast<double>(filas);
    s.counters["pares"] = static_cast<double>(pares);
}

// Reading the context alone (the share of the run spent on the store).
void BM_AnticiparCargarContexto(benchmark::State& s) {
    preparar();
    for (auto _ : s) benchmark::DoNotOptimize(core::motores::ContextoAnalisis::cargar(1)->lineas().filas());
    por_linea(s);
}

// The steps on an already loaded context (a fresh context each iteration, so
// the memo starts empty): `paso` 0 client branch, 1 client-product branch,
// 2 consolidation, 3 consolidation with the context read timed too.
void BM_AnticiparEnContexto(benchmark::State& s) {
    preparar();
    const auto config = core::config_anticipar::obtener_config_anticipar(1);
    for (auto _ : s) {
        if (s.range(0) != 3) s.PauseTiming();
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        if (s.range(0) != 3) s.ResumeTiming();
        switch (s.range(0)) {
            case 0:
                benchmark::DoNotOptimize(
                    core::motores::anticipar_cliente_senal::ejecutar_anticipar_cliente_senal(*ctx, config)
                        ->senales.filas());
                break;
            case 1:
                benchmark::DoNotOptimize(
                    core::motores::anticipar_sku_senal::ejecutar_anticipar_sku_senal(*ctx, config)->senales.filas());
                break;
            default:
                benchmark::DoNotOptimize(
                    core::motores::anticipar_consolidado::ejecutar_anticipar_consolidado(*ctx, config)
                        ->consolidado.filas());
        }
    }
    por_linea(s);
}

// The steps of each branch one by one on one loaded context: 0 client lines,
// 1 client events, 2 client diagnostic, 3 pair lines, 4 pair events, 5 pair
// diagnostic.
void BM_AnticiparPaso(benchmark::State& s) {
    namespace ac = core::motores::anticipar_cliente;
    namespace as = core::motores::anticipar_sku;
    preparar();
    static const auto ctx = core::motores::ContextoAnalisis::cargar(1);
    const auto config = core::config_anticipar::obtener_config_anticipar(1);
    const auto corte = ac::normalizar_fecha_corte(*ctx);
    static const auto ventas = ac::cargar_ventas(*ctx, corte);
    static const auto eventos = ac::construir_eventos_compra(ventas);
    static const auto ventas_sku = as::cargar_ventas_sku(*ctx, corte);
    static const auto eventos_sku = as::construir_eventos_sku(ventas_sku);
    for (auto _ : s) {
        switch (s.range(0)) {
            case 0: benchmark::DoNotOptimize(ac::cargar_ventas(*ctx, corte).filas()); break;
            case 1: benchmark::DoNotOptimize(ac::construir_eventos_compra(ventas).filas()); break;
            case 2: benchmark::DoNotOptimize(ac::construir_diagnostico_clientes(eventos, corte, config).filas()); break;
            case 3: benchmark::DoNotOptimize(as::cargar_ventas_sku(*ctx, corte).filas()); break;
            case 4: benchmark::DoNotOptimize(as::construir_eventos_sku(ventas_sku).filas()); break;
            default: benchmark::DoNotOptimize(as::construir_diagnostico_sku(eventos_sku, corte, config).filas());
        }
    }
}

// Reference of the same session: the RECUPERAR consolidated run on the same store.
void BM_RecuperarConsolidadoReferencia(benchmark::State& s) {
    preparar();
    for (auto _ : s)
        benchmark::DoNotOptimize(
            core::motores::recuperar_consolidado::ejecutar_recuperar_consolidado(1).recuperar.filas());
    por_linea(s);
}

BENCHMARK(BM_AnticiparConsolidado)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnticiparCargarContexto)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnticiparEnContexto)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnticiparPaso)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarConsolidadoReferencia)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
