// CRECER speed and memory on an L-sized history (1,000,000 lines, 5,000
// clients, 5,000 products, 4 years) generated in memory into an analysis
// context: the whole chain to the confidence layer with every client in one
// segment, and with the generator's segments. The engine parameters and the
// segment configuration live in a temporary application folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>
#include <unordered_map>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/config/config_crecer.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/plataforma/memoria.hpp"
#include "bench/historia_crecer.hpp"

namespace {

using core::motores::ContextoAnalisis;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::TipoColumna;
using core::plataforma::Valor;

bench::CarpetaTemporal g_carpeta("dorva-bench-crecer");

using bench_historia::Historia;
using bench_historia::generar;

// One run of the chain on a fresh context. The history moves into the
// context, so the peak is that of an analysis holding one loaded history.
void cadena(benchmark::State& s, std::int64_t empresa, bool un_segmento, std::optional<double> penetracion_minima) {
    g_carpeta.preparar();
    if (penetracion_minima)
        core::config_crecer::actualizar_config_crecer(empresa, {{"penetracion_minima", Valor{*penetracion_minima}}});
    std::size_t candidatos = 0, pares = 0, previos = 0;
    double antes = 0;
    for (auto _ : s) {
        s.PauseTiming();
        Historia h = generar(un_segmento);
        auto ctx =
            ContextoAnalisis::desde_tablas(empresa, std::move(h.lineas), std::move(h.clientes), std::move(h.productos));
        antes = bench::pico_proceso_mib();
        s.ResumeTiming();
        const auto r = core::motores::crecer_confianza::ejecutar_crecer_confianza(*ctx);
        candidatos = r->candidatos.filas();
        pares = core::motores::crecer_similitud::ejecutar_crecer_similitud(*ctx)->pares->filas();
        previos = core::motores::crecer_crosssell::ejecutar_crecer_crosssell(*ctx)->candidatos_previos.filas();
    }
    s.counters["candidatos"] = static_cast<double>(candidatos);
    s.counters["pares"] = static_cast<double>(pares);
    s.counters["candidatos_previos"] = static_cast<double>(previos);
    s.counters["pico_antes_MiB"] = antes;
    s.counters["pico_MiB"] = bench::pico_proceso_mib();
}

// Companies: 1 every client in one segment, 2 the generator's segments,
// 3 the generator's segments with no minimum penetration (every candidate
// goes through the evidence and confidence layers).
void BM_CrecerUnSegmento(benchmark::State& s) { cadena(s, 1, true, std::nullopt); }
void BM_CrecerSegmentosGenerador(benchmark::State& s) { cadena(s, 2, false, std::nullopt); }
void BM_CrecerSinPenetracionMinima(benchmark::State& s) { cadena(s, 3, false, 0.0); }

BENCHMARK(BM_CrecerUnSegmento)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CrecerSegmentosGenerador)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CrecerSinPenetracionMinima)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(
        argc, argv, [] { g_carpeta.retirar(); }, bench::Asignador::ajustado);
}
