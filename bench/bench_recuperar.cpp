// RECUPERAR speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years) written straight into the schema of a temporary
// application folder: the read of the analysis context, the consolidated run,
// and its client and product runs. The counters lecturas_historial and
// calculos_clientes give the reads of the sales history and the client runs
// computed per iteration (one of each for a consolidated run).
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "principal_bench.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/recuperar/recuperar.hpp"
#include "core/motores/recuperar/recuperar_consolidado.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/motores/recuperar/recuperar_sku.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "tools/historial_bench.hpp"

namespace {

tools::historial_bench::CarpetaBench g_bench;
std::int64_t g_lineas = 0;

// Creates the temporary folder, the schema and the history (once).
// DORVA_BENCH_RECUPERAR_DIR names a folder kept between runs (the history is
// generated there once); otherwise a temporary folder is used and removed.
void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_RECUPERAR_DIR", "dorva-bench-recuperar");
        g_lineas = g_bench.lineas;
        return true;
    }();
    (void)listo;
}

void lineas_por_segundo(benchmark::State& s) {
    s.counters["lineas/s"] =
        benchmark::Counter(static_cast<double>(g_lineas), benchmark::Counter::kIsIterationInvariantRate);
}

// Reads of the history and client runs per iteration, from the counters
// taken before the loop.
struct Conteos {
    std::uint64_t lecturas = core::motores::ContextoAnalisis::lecturas_historial();
    std::uint64_t clientes = core::motores::recuperar::detalle::ejecuciones_clientes();

    void informar(benchmark::State& s) const {
        const double n = static_cast<double>(s.iterations());
        s.counters["lecturas_historial"] =
            static_cast<double>(core::motores::ContextoAnalisis::lecturas_historial() - lecturas) / n;
        s.counters["calculos_clientes"] =
            static_cast<double>(core::motores::recuperar::detalle::ejecuciones_clientes() - clientes) / n;
    }
};

void BM_ContextoCargar(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto ctx = core::motores::ContextoAnalisis::cargar(1);
        benchmark::DoNotOptimize(ctx->lineas().filas());
    }
    lineas_por_segundo(s);
}

void BM_RecuperarCargarDatos(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto t = core::motores::recuperar::cargar_datos(1);
        benchmark::DoNotOptimize(t.filas());
    }
    lineas_por_segundo(s);
}

void BM_RecuperarCargarDatosSku(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto t = core::motores::recuperar_sku::cargar_datos_sku(1);
        benchmark::DoNotOptimize(t.filas());
    }
    lineas_por_segundo(s);
}

void BM_RecuperarClientes(benchmark::State& s) {
    preparar();
    const Conteos conteos;
    for (auto _ : s) {
        auto r = core::motores::recuperar::ejecutar_recuperar(1);
        benchmark::DoNotOptimize(r.recuperar.filas());
    }
    conteos.informar(s);
    lineas_por_segundo(s);
}

void BM_RecuperarProductos(benchmark::State& s) {
    preparar();
    const Conteos conteos;
    for (auto _ : s) {
        auto r = core::motores::recuperar_sku::ejecutar_recuperar_sku(1);
        benchmark::DoNotOptimize(r.sku_abandonados.filas());
    }
    conteos.informar(s);
    lineas_por_segundo(s);
}

void BM_RecuperarConsolidado(benchmark::State& s) {
    preparar();
    std::size_t filas = 0, abandonos = 0, volumen = 0;
    const Conteos conteos;
    for (auto _ : s) {
        auto r = core::motores::recuperar_consolidado::ejecutar_recuperar_consolidado(1);
        filas = r.recuperar.filas();
        abandonos = r.detalle_sku_abandonados.filas();
        volumen = r.detalle_caida_volumen.filas();
    }
    lineas_por_segundo(s);
    conteos.informar(s);
    s.counters["clientes_recuperar"] = static_cast<double>(filas);
    s.counters["sku_abandonados"] = static_cast<double>(abandonos);
    s.counters["caidas_volumen"] = static_cast<double>(volumen);
}

BENCHMARK(BM_ContextoCargar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarCargarDatos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarCargarDatosSku)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarClientes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarProductos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarConsolidado)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
