// CRECER confidence backtest on an L-sized history generated in memory (the
// same history as the CRECER bench): a 180-day horizon, cuts every 3 months
// from the first sale, every cut replayed from the one history in memory.
// Beside it, one run of the candidate chain at the last feasible cut, the
// unit each cut costs. The engine parameters live in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "bench/historia_crecer.hpp"
#include "core/motores/crecer/crecer_confianza_backtest.hpp"
#include "core/plataforma/memoria.hpp"

namespace {

using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
namespace rolling = core::motores::crecer_backtest_rolling;

bench::CarpetaTemporal g_carpeta("dorva-bench-backtest");

core::motores::Contexto historia(std::int64_t empresa) {
    bench_historia::Historia h = bench_historia::generar(false);
    return ContextoAnalisis::desde_tablas(empresa, std::move(h.lineas), std::move(h.clientes), std::move(h.productos));
}

Fecha primera_venta(const ContextoAnalisis& ctx) {
    const auto f = ctx.lineas().fechas("fecha");
    Fecha r(INT32_MAX);
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f.valido(i) && f[i] < r) r = f[i];
    return r;
}

// The company keeps the default minimum penetration, which few candidates of
// this history pass. (With no minimum, some 5.5 million candidate observations
// are measured: well over the memory a shared machine can give a bench.)
void confianza(benchmark::State& s, std::int64_t empresa, bool conservar_previos) {
    g_carpeta.preparar();
    std::size_t cortes = 0, observaciones = 0, primeras = 0, errores = 0;
    for (auto _ : s) {
        s.PauseTiming();
        const auto ctx = historia(empresa);
        rolling::OpcionesBacktest o;
        o.fecha_inicio = primera_venta(*ctx);
        o.horizonte_dias = 180;
        o.paso_meses = 3;
        o.permitir_diferencias_segmento = true;
        o.progreso = rolling::progreso_silencioso();
        o.conservar_candidatos_previos = conservar_previos;
        s.ResumeTiming();
        const auto r = core::motores::crecer_confianza_backtest::ejecutar_backtest_confianza(*ctx, o);
        cortes = r.rolling.fechas_ejecutadas.size();
        errores = r.rolling.errores.filas();
        observaciones = r.candidatos_todos.filas();
        primeras = r.primera_aparicion.filas();
    }
    s.counters["cortes"] = static_cast<double>(cortes);
    s.counters["cortes_con_error"] = static_cast<double>(errores);
    s.counters["observaciones"] = static_cast<double>(observaciones);
    s.counters["primeras_apariciones"] = static_cast<double>(primeras);
    s.counters["pico_MiB"] = bench::pico_proceso_mib();
}

void BM_CrecerBacktestUnCorte(benchmark::State& s) {
    g_carpeta.preparar();
    std::size_t candidatos = 0, previos = 0;
    for (auto _ : s) {
        s.PauseTiming();
        const auto ctx = historia(1);
        const Fecha corte = rolling::obtener_fecha_maxima_venta(ctx->lineas()) - 180;
        s.ResumeTiming();
        const auto r = core::motores::crecer_backtest::ejecutar_crecer_backtest(*ctx, corte, 180);
        candidatos = r.candidatos.filas();
        previos = r.candidatos_previos.filas();
    }
    s.counters["candidatos"] = static_cast<double>(candidatos);
    s.counters["candidatos_previos"] = static_cast<double>(previos);
}

// As the grow monetisation calls it (pooled previous candidates left out), and
// with the whole rolling record.
void BM_CrecerConfianzaBacktest(benchmark::State& s) { confianza(s, 1, false); }
void BM_CrecerConfianzaBacktestRegistroCompleto(benchmark::State& s) { confianza(s, 1, true); }

BENCHMARK(BM_CrecerBacktestUnCorte)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CrecerConfianzaBacktest)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CrecerConfianzaBacktestRegistroCompleto)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(
        argc, argv, [] { g_carpeta.retirar(); }, bench::Asignador::ajustado);
}
