// The PRONÓSTICO page's reads on an L-sized history (1,000,000 lines, 5,000
// clients, 5,000 products, 4 years ending 2024-12-31): December 2024 is
// confirmed and the forecast of January 2025 issued once, then
//   - the decision model (`analizar_pronostico_decision`), beside one
//     GROUP BY client, product and month pass over the sales as reference;
//   - its application to the page (`_loaded`) on the interface thread;
//   - the forecast state as records (a run of 5,000 products), and the forecast
//     screen's state display and client table fill.
// DORVA_BENCH_DECISION_DIR keeps the folder between runs; DORVA_BENCH_TAMANO
// ("S" or "L", default L) chooses the history.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/forecast/service.hpp"
#include "core/servicios/pronostico/pronostico_decision.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tools/historial_bench.hpp"
#include "ui/pronostico/pronostico.hpp"
#include "ui/pronostico/pronostico_decision.hpp"

namespace {

tools::historial_bench::CarpetaBench g_bench;
const core::plataforma::Fecha HOY{2025, 1, 15};

core::forecast::ForecastService servicio() {
    return core::forecast::ForecastService(g_bench.carpeta, 1, [] { return HOY; });
}

void preparar() {
    static const bool listo = [] {
        const char* t = std::getenv("DORVA_BENCH_TAMANO");
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_DECISION_DIR", "dorva-bench-decision", t ? t : "L");
        if (!servicio().estado().run) {
            (void)servicio().confirm_close("2024-12");
            (void)servicio().issue();
        }
        return true;
    }();
    (void)listo;
}

void BM_ReferenciaAgrupacion(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        SQLite::Database con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        SQLite::Statement q(
            con,
            "SELECT cliente_id_orbel, producto_id_orbel, substr(fecha, 1, 7), SUM(cantidad) FROM ventas "
            "WHERE empresa_id = 1 GROUP BY 1, 2, 3");
        std::int64_t filas = 0;
        while (q.executeStep()) ++filas;
        benchmark::DoNotOptimize(filas);
    }
}

void BM_AnalizarPronosticoDecision(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto m = core::servicios::pronostico_decision_v1::analizar_pronostico_decision(1);
        benchmark::DoNotOptimize(m.history.size());
        s.counters["filas_productos"] = static_cast<double>(m.products.filas.size());
        s.counters["ventanas"] = static_cast<double>(m.clients.filas.size());
    }
}

void BM_AplicarModelo(benchmark::State& s) {
    preparar();
    const auto m = core::servicios::pronostico_decision_v1::analizar_pronostico_decision(1);
    ui::pronostico::pronostico_decision_v1::PantallaPronosticoDecision pagina;
    for (auto _ : s) pagina._loaded(m);
}

// The same state as the stored JSON, to tell the records' share apart.
void BM_EstadoJson(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto e = servicio().state();
        benchmark::DoNotOptimize(e);
    }
}

void BM_EstadoComoRegistros(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto e = servicio().estado();
        s.counters["productos"] = static_cast<double>(e.run ? e.run->predicciones.size() : 0);
        s.counters["senales"] = static_cast<double>(e.run ? e.run->senales.size() : 0);
    }
}

void BM_MostrarEstado(benchmark::State& s) {
    preparar();
    const auto e = servicio().estado();
    ui::pronostico::PantallaPronostico pantalla;
    pantalla.resize(1366, 768);
    for (auto _ : s) pantalla.show_state(e);
}

void BM_FiltrarSenales(benchmark::State& s) {
    preparar();
    const auto e = servicio().estado();
    ui::pronostico::PantallaPronostico pantalla;
    pantalla.show_state(e);
    for (auto _ : s) pantalla.filter_signals();
}

}  // namespace

BENCHMARK(BM_ReferenciaAgrupacion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AnalizarPronosticoDecision)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AplicarModelo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EstadoJson)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EstadoComoRegistros)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MostrarEstado)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FiltrarSenales)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
