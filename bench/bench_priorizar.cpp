// PRIORIZAR speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years) written into the schema of a temporary application
// folder as the RECUPERAR bench does: the standard base run, the base with
// grow value and the consolidated prioritisation (every engine and step below
// it), each on a fresh analysis context (one read of the history) in
// operating mode, as run persistence runs it. The consolidated figure
// reports its share of the 60 s one-core budget of the whole analysis. lecturas_historial counts the
// reads of the sales history per iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "principal_bench.hpp"
#include "core/config/config_crecer.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/crecer/crecer.hpp"
#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/priorizar/priorizar_base_valor.hpp"
#include "core/motores/priorizar/priorizar_consolidado.hpp"
#include "tools/historial_bench.hpp"

namespace {

tools::historial_bench::CarpetaBench g_bench;

// The application folder and its history (once).
void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_PRIORIZAR_DIR", "dorva-bench-priorizar");
        return true;
    }();
    (void)listo;
}

void informar(benchmark::State& s, std::uint64_t lecturas_antes, std::size_t filas) {
    s.counters["lineas/s"] =
        benchmark::Counter(static_cast<double>(g_bench.lineas), benchmark::Counter::kIsIterationInvariantRate);
    s.counters["lecturas_historial"] =
        static_cast<double>(core::motores::ContextoAnalisis::lecturas_historial() - lecturas_antes) /
        static_cast<double>(s.iterations());
    s.counters["filas_base"] = static_cast<double>(filas);
}

void BM_PriorizarBase(benchmark::State& s) {
    preparar();
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto lecturas = core::motores::ContextoAnalisis::lecturas_historial();
    std::size_t filas = 0;
    for (auto _ : s) {
        core::motores::crecer::limpiar_cache_crecer();
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        filas = core::motores::priorizar_base::ejecutar_priorizar_base(*ctx)->base.filas();
    }
    informar(s, lecturas, filas);
}

void base_valor(benchmark::State& s) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto lecturas = core::motores::ContextoAnalisis::lecturas_historial();
    std::size_t filas = 0, filas_crecer = 0;
    double valor = 0;
    for (auto _ : s) {
        core::motores::crecer::limpiar_cache_crecer();
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        const auto r = core::motores::priorizar_base_valor::ejecutar_priorizar_base_valor(*ctx);
        filas = r->base.filas();
        valor = r->validacion.valor_total_crecer;
        filas_crecer = static_cast<std::size_t>(r->validacion.filas_crecer);
    }
    informar(s, lecturas, filas);
    s.counters["valor_total_crecer"] = valor;
    s.counters["filas_crecer"] = static_cast<double>(filas_crecer);
}

// With the default grow settings the generated history gives CRECER no
// candidate; without a minimum penetration every candidate is monetised.
void BM_PriorizarBaseValor(benchmark::State& s) {
    preparar();
    base_valor(s);
}

void BM_PriorizarBaseValorSinPenetracionMinima(benchmark::State& s) {
    preparar();
    core::config_crecer::actualizar_config_crecer(1, {{"penetracion_minima", core::plataforma::Valor{0.0}}});
    base_valor(s);
    core::config_crecer::restablecer_config_crecer(1);
}

// The public end of the chain: read, four engines, grow value, the four score
// components, score, conflicts and the prioritised output with its validation.
void consolidado(benchmark::State& s) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto lecturas = core::motores::ContextoAnalisis::lecturas_historial();
    std::size_t filas = 0, clientes = 0;
    bool correcta = false;
    std::chrono::steady_clock::duration reloj{};
    for (auto _ : s) {
        core::motores::crecer::limpiar_cache_crecer();
        const auto inicio = std::chrono::steady_clock::now();
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        const auto r = core::motores::priorizar_consolidado::ejecutar_priorizar_consolidado(*ctx);
        reloj += std::chrono::steady_clock::now() - inicio;
        filas = r->base_motor_cliente.filas();
        clientes = r->clientes.filas();
        correcta = r->validacion_critica_correcta();
    }
    informar(s, lecturas, filas);
    s.counters["clientes_priorizados"] = static_cast<double>(clientes);
    s.counters["validacion_critica_correcta"] = correcta ? 1.0 : 0.0;
    // Share of the whole analysis budget (60 s on one core), per iteration.
    const double segundos = std::chrono::duration<double>(reloj).count() / static_cast<double>(s.iterations());
    s.counters["segundos"] = segundos;
    s.counters["fraccion_presupuesto_60s"] = segundos / 60.0;
}

void BM_PriorizarConsolidado(benchmark::State& s) {
    preparar();
    consolidado(s);
}

// With CRECER rows in the chain (every candidate monetised).
void BM_PriorizarConsolidadoSinPenetracionMinima(benchmark::State& s) {
    preparar();
    core::config_crecer::actualizar_config_crecer(1, {{"penetracion_minima", core::plataforma::Valor{0.0}}});
    consolidado(s);
    core::config_crecer::restablecer_config_crecer(1);
}

BENCHMARK(BM_PriorizarBase)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriorizarBaseValor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriorizarBaseValorSinPenetracionMinima)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PriorizarConsolidado)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriorizarConsolidadoSinPenetracionMinima)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
