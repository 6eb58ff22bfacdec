#pragma once
// The main of the benchmark programs: the allocator set-up when asked, the
// store's gate, Google Benchmark's own run over the command line, then
// `al_terminar` (each program removes its temporary application folder there).
#include <benchmark/benchmark.h>

#include <utility>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/plataforma/memoria.hpp"

namespace bench {

enum class Asignador { sistema, ajustado };

template <class AlTerminar>
int ejecutar(int argc, char** argv, AlTerminar&& al_terminar, Asignador asignador = Asignador::sistema) {
    if (asignador == Asignador::ajustado) core::plataforma::ajustar_asignador();
    core::bootstrap_bd::instalar_guardia();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::forward<AlTerminar>(al_terminar)();
    return 0;
}

}  // namespace bench
