// RESULTADOS on an L-sized history (1,000,000 lines, 5,000 clients;
// DORVA_BENCH_TAMANO=S for a quick run): the PANORAMA reader's call for the
// cut's month and for the year to date, the painting of the model it returns
// (the interface thread's share of a load), and the first-management evaluation
// that the results panel runs on the interface thread over one supervised
// opportunity per client, half of them managed; and the impact of assisted
// management (resultados impacto). The reference is one GROUP BY client,
// product, month pass over the same sales.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/registro.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "tools/historial_bench.hpp"
#include "ui/resultados/resultados_panorama.hpp"

namespace {

namespace pan = core::servicios::resultados_panorama_v1;
namespace rv1 = core::servicios::resultados_v1;
using core::plataforma::Registro;
using core::plataforma::Valor;

tools::historial_bench::CarpetaBench g_bench;
std::vector<Registro> g_supervision;

// One run with an opportunity per client and a real management on every
// second one, dated within the last 60 days of sales; unless already there.
void escribir_gestiones() {
    tools::historial_bench::OpcionesEjecucion o;
    o.familia = [](std::int64_t) { return "RECUPERAR"; };
    o.detector = [](std::int64_t, const std::string&) { return "CLIENTE_EN_RIESGO"; };
    o.score = [](std::int64_t) { return 50.0; };
    o.seguimiento.cada = 2;
    o.seguimiento.estado = [](std::int64_t) { return "EN_GESTION"; };
    o.seguimiento.dias_antes_del_corte = true;
    tools::historial_bench::escribir_ejecucion(o);
}

// The supervised rows as the team screen holds them: one per opportunity.
std::vector<Registro> leer_supervision() {
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(con,
                        "SELECT o.oportunidad_id, o.clave_oportunidad, o.cliente_id_orbel, c.razon_social, "
                        "o.familia, o.detector, c.vendedor FROM oportunidades o JOIN clientes c "
                        "ON c.cliente_id_orbel = o.cliente_id_orbel ORDER BY o.oportunidad_id");
    std::vector<Registro> filas;
    while (q.executeStep()) {
        filas.push_back(Registro{{"oportunidad_id", Valor{q.getColumn(0).getInt64()}},
                                 {"clave_oportunidad", Valor{q.getColumn(1).getString()}},
                                 {"cliente_id_orbel", Valor{q.getColumn(2).getInt64()}},
                                 {"cliente", Valor{q.getColumn(3).getString()}},
                                 {"familia", Valor{q.getColumn(4).getString()}},
                                 {"detector", Valor{q.getColumn(5).getString()}},
                                 {"responsable", Valor{q.getColumn(6).getString()}}});
    }
    return filas;
}

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_RESULTADOS_DIR", "dorva-bench-resultados",
                                                   tools::historial_bench::tamano("DORVA_BENCH_TAMANO"));
        escribir_gestiones();
        g_supervision = leer_supervision();
        return true;
    }();
    (void)listo;
}

void BM_ReferenciaAgrupacionClienteProductoMes(benchmark::State& s) {
    preparar();
    bench::medir_referencia(s, bench::abrir_solo_lectura);
}

pan::ModeloPanorama panorama(const char* codigo) {
    pan::ParametrosPanorama p;
    p.periodo_codigo = std::string(codigo);
    return pan::analizar_panorama(p);
}

// The reader's time: the service call of one load.
void BM_PanoramaLectorMesCorte(benchmark::State& s) {
    preparar();
    for (auto _ : s) benchmark::DoNotOptimize(panorama("MES_CORTE"));
}
void BM_PanoramaLectorYTD(benchmark::State& s) {
    preparar();
    for (auto _ : s) benchmark::DoNotOptimize(panorama("YTD"));
}

// The interface thread's share: storing, filling the filters and painting.
void BM_PanoramaCargadoYTD(benchmark::State& s) {
    preparar();
    const auto modelo = panorama("YTD");
    ui::resultados::PantallaResultadosPanorama vista(1);
    vista.resize(1366, 768);
    for (auto _ : s) {
        vista._loaded(modelo);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    s.counters["decisiones"] = static_cast<double>(modelo.decisiones.size());
}

// resultados impacto: the sales-team supervision list, then the
// impact evaluation over it, as the console and the team's results tab read it.
void BM_ImpactoGestion(benchmark::State& s) {
    preparar();
    rv1::ModeloResultadosGestion m;
    for (auto _ : s) {
        const auto equipo = core::servicios::equipo_gerencial::oportunidades_supervision(1);
        m = rv1::analizar_resultados(1, equipo.supervision);
    }
    s.counters["casos"] = static_cast<double>(m.casos.size());
}

// The results panel's synchronous evaluation over the supervised rows.
void BM_PanelResultadosEvaluacion(benchmark::State& s) {
    preparar();
    rv1::ModeloResultadosGestion m;
    for (auto _ : s) m = rv1::analizar_resultados(1, g_supervision);
    s.counters["supervision"] = static_cast<double>(g_supervision.size());
    s.counters["casos"] = static_cast<double>(m.casos.size());
}

BENCHMARK(BM_ReferenciaAgrupacionClienteProductoMes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PanoramaLectorMesCorte)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PanoramaLectorYTD)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PanoramaCargadoYTD)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImpactoGestion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PanelResultadosEvaluacion)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
