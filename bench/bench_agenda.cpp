// Commercial agenda on an L-sized history (1,000,000 lines, 5,000 clients;
// DORVA_BENCH_TAMANO=S for a quick run): one engine run is written straight
// into the store (a client result and an opportunity per client, a follow-up
// row on every tenth), then the agenda is built from it: with the RECUPERAR
// engine run (first build of the process), with the remembered RECUPERAR
// context (later builds), and loaded from the screen's verified copy; beside
// them, one GROUP BY client, product, month pass over `ventas` in the same run.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <string>

#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/cache_agenda_ui.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tools/historial_bench.hpp"

namespace {

namespace aco = core::servicios::agenda_comercial_orbel;
namespace cau = core::servicios::cache_agenda_ui;

tools::historial_bench::CarpetaBench g_bench;

// One run of company 1 over every client (a result and an opportunity each, a
// follow-up row on every tenth), unless the store holds one already.
void escribir_ejecucion() {
    namespace hb = tools::historial_bench;
    hb::OpcionesEjecucion o;
    o.resultado = hb::OpcionesEjecucion::Resultado::ranking_y_sku;
    o.detector = [](std::int64_t, const std::string& f) { return f == "VIZAZIZO" ? "PRECIO POR REVISAR" : "SENAL"; };
    o.seguimiento.cada = 10;
    o.seguimiento.estado = [](std::int64_t i) { return i % 20 == 0 ? "EN_GESTION" : "POSPUESTO"; };
    o.seguimiento.columnas = {{"fecha_proxima_gestion", "'2099-01-01'"}};
    hb::escribir_ejecucion(o);
}

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_AGENDA_DIR", "dorva-bench-agenda",
                                                   tools::historial_bench::tamano("DORVA_BENCH_TAMANO"));
        escribir_ejecucion();
        return true;
    }();
    (void)listo;
}

void informar(benchmark::State& s, const aco::ResultadoAgenda& r) {
    s.counters["acciones"] = static_cast<double>(r.resumen.total_antes_seguimiento);
    s.counters["en_agenda"] = static_cast<double>(r.resumen.total);
}

// The reference of the same run: one GROUP BY client, product, month pass over `ventas`.
void BM_ReferenciaGroupBy(benchmark::State& s) {
    preparar();
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(core::database::DB_PATH());
    std::int64_t n = 0;
    for (auto _ : s) {
        SQLite::Statement st(con,
                             "SELECT cliente_id_orbel, producto_id_orbel, substr(fecha, 1, 7), SUM(venta_neta), "
                             "SUM(cantidad) FROM ventas WHERE empresa_id = 1 GROUP BY 1, 2, 3");
        n = 0;
        while (st.executeStep()) ++n;
        benchmark::DoNotOptimize(n);
    }
    s.counters["grupos"] = static_cast<double>(n);
}

// The first build of a process: the RECUPERAR engine runs over the history.
void BM_AgendaConstruirConMotor(benchmark::State& s) {
    preparar();
    aco::ResultadoAgenda r;
    for (auto _ : s) {
        aco::detalle::olvidar_contextos_recuperar();
        r = aco::obtener_agenda_comercial(1);
    }
    informar(s, r);
}

// Later builds: the RECUPERAR context is remembered for the unchanged store.
void BM_AgendaConstruirContextoRecordado(benchmark::State& s) {
    preparar();
    aco::obtener_agenda_comercial(1);
    aco::ResultadoAgenda r;
    for (auto _ : s) r = aco::obtener_agenda_comercial(1);
    informar(s, r);
}

// The agenda screen's load from its verified copy.
void BM_AgendaCopiaVerificada(benchmark::State& s) {
    preparar();
    cau::obtener_agenda_rapida(1, true);
    aco::ResultadoAgenda r;
    bool de_copia = true;
    for (auto _ : s) {
        r = cau::obtener_agenda_rapida(1);
        de_copia = de_copia && r.origen_cache.value_or(false);
    }
    if (!de_copia) s.SkipWithError("la copia verificada no se usó");
    informar(s, r);
}

BENCHMARK(BM_ReferenciaGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AgendaConstruirConMotor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AgendaConstruirContextoRecordado)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AgendaCopiaVerificada)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
