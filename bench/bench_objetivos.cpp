// OBJETIVOS on an L-sized history (1,000,000 lines, 5,000 clients): the
// month query of the objectives service for the month of the latest sale,
// taken as the month in progress (so the rhythm is extrapolated), for all
// sellers and for the busiest seller; and the panel's paint of that month on
// the interface thread; beside one GROUP BY client, product and month pass
// over the sales as the reference of the same run.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "tools/historial_bench.hpp"
#include "ui/equipo/objetivos_integrado.hpp"

namespace {

namespace obj = core::servicios::objetivos_ritmo_v1;
namespace oi = ui::equipo::objetivos_integrado_v1;

tools::historial_bench::CarpetaBench g_bench;
std::string g_vendedor, g_mes;
core::plataforma::Fecha g_hoy;

void preparar() {
    static const bool listo = [] {
        // DORVA_BENCH_OBJETIVOS_TAMANO=S gives a quick run on the small history.
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_OBJETIVOS_DIR", "dorva-bench-objetivos",
                                                   tools::historial_bench::tamano("DORVA_BENCH_OBJETIVOS_TAMANO"));
        g_vendedor = tools::historial_bench::vendedor_principal();
        SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
        const std::string ultima =
            con.execAndGet("SELECT MAX(fecha) FROM ventas WHERE empresa_id = 1 AND venta_neta > 0").getString();
        g_hoy = *core::plataforma::fecha_desde_iso(ultima.substr(0, 10));
        g_mes = ultima.substr(0, 7);
        return true;
    }();
    (void)listo;
}

void BM_ObjetivosMesTodos(benchmark::State& s) {
    preparar();
    obj::ConsultaObjetivos d;
    for (auto _ : s) d = obj::consultar(core::database::DB_PATH(), 1, g_mes, std::string("TODOS"), g_hoy);
    s.counters["vendedores"] = static_cast<double>(d.vendedores.size());
}

void BM_ObjetivosMesUnVendedor(benchmark::State& s) {
    preparar();
    obj::ConsultaObjetivos d;
    for (auto _ : s) d = obj::consultar(core::database::DB_PATH(), 1, g_mes, g_vendedor, g_hoy);
    s.counters["vendedores"] = static_cast<double>(d.vendedores.size());
}

// The reference: one pass grouping the sales by client, product and month.
void BM_ObjetivosReferenciaAgrupacion(benchmark::State& s) {
    preparar();
    bench::medir_referencia(s, bench::abrir_solo_lectura);
}

// The interface thread's share: painting a delivered month.
void BM_ObjetivosPintar(benchmark::State& s) {
    preparar();
    const auto d = obj::consultar(core::database::DB_PATH(), 1, g_mes, std::string("TODOS"), g_hoy);
    oi::PanelObjetivos panel(1, [] { return oi::Filtros{g_mes, "TODOS"}; });
    panel.resize(1366, 600);
    for (auto _ : s) panel.pintar(d);
}

BENCHMARK(BM_ObjetivosReferenciaAgrupacion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ObjetivosMesTodos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjetivosMesUnVendedor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjetivosPintar)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
