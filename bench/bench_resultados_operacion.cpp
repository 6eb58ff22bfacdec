// OPERACIÓN results view on an L-sized history (1,000,000 lines, 5,000 clients;
// DORVA_BENCH_TAMANO=S for a quick run): the reader's model for the cut's month
// and for the year to date, beside one GROUP BY client, product, month pass
// over the sales as the reference; and the interface thread's share, the
// arrival of a model (controls, painting, tables with a VER button per change).
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tools/historial_bench.hpp"
#include "ui/resultados/resultados_operacion.hpp"

namespace {

namespace rp2 = core::servicios::resultados_principal_v2;

tools::historial_bench::CarpetaBench g_bench;

// One run with an opportunity per client and a real management on every
// tenth, dated in the last two months before the cut.
void escribir_ejecucion() {
    tools::historial_bench::OpcionesEjecucion o;
    o.seguimiento.cada = 10;
    o.seguimiento.estado = [](std::int64_t) { return "EN_GESTION"; };
    o.seguimiento.columnas = {{"usuario", "'Ana'"}, {"fecha_proxima_gestion", "'2099-01-01'"}};
    o.seguimiento.dias_antes_del_corte = true;
    tools::historial_bench::escribir_ejecucion(o);
}

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_OPERACION_DIR", "dorva-bench-operacion",
                                                   tools::historial_bench::tamano("DORVA_BENCH_TAMANO"));
        escribir_ejecucion();
        return true;
    }();
    (void)listo;
}

void informar(benchmark::State& s, const rp2::ModeloOperacion& m) {
    s.counters["gestiones"] = static_cast<double>(m.gestion.gestiones_reales);
    s.counters["cambios"] = static_cast<double>(m.cambio_periodo.detalle.size());
    s.counters["lineas"] = static_cast<double>(g_bench.lineas);
}

// The reader's work: the model of one period.
void BM_ModeloOperacion(benchmark::State& s, const char* periodo) {
    preparar();
    rp2::ModeloOperacion m;
    for (auto _ : s) m = rp2::analizar_resultados_principal({.periodo_codigo = std::string(periodo)});
    informar(s, m);
}

// Reference: one GROUP BY client, product, month pass over the sales.
void BM_ReferenciaAgrupacion(benchmark::State& s) {
    preparar();
    bench::medir_referencia(s, [] { return core::sqlite_context::abrir_lector(core::database::DB_PATH()); });
}

// The interface thread's share: a model arriving in the shown view.
void BM_RecibirModelo(benchmark::State& s, const char* periodo) {
    preparar();
    const auto m = rp2::analizar_resultados_principal({.periodo_codigo = std::string(periodo)});
    ui::resultados::PantallaResultadosOperacion v(1, nullptr,
                                                  [](const rp2::OpcionesOperacion&) { return rp2::ModeloOperacion{}; });
    v.resize(1366, 768);
    for (auto _ : s) {
        v._received(m);
        QCoreApplication::processEvents();
    }
    informar(s, m);
}

// The same with 2,000 traceable changes, one VER button each.
void BM_RecibirCambios(benchmark::State& s) {
    rp2::ModeloOperacion m;
    m.cambio_periodo.disponible = true;
    for (int i = 0; i < 2000; ++i) {
        rp2::FilaCambio f;
        f.tipo_cambio = i % 2 ? "MEJORA" : "DETERIORO";
        f.origen = "CON GESTIÓN PREVIA";
        f.cliente = "CLIENTE " + std::to_string(i);
        f.senal = "RECUPERAR";
        f.responsable = "Ana";
        f.fecha_gestion = "2026-03-01";
        f.estado = "MEJORA MATERIALIZADA";
        f.importe_evidencia = 1000.0 + i;
        f.oportunidad_id = static_cast<std::int64_t>(i + 1);
        m.cambio_periodo.detalle.push_back(f);
    }
    m.cambio_periodo.grupos_detalle.mejoras_gestion.filas = m.cambio_periodo.detalle;
    ui::resultados::PantallaResultadosOperacion v(1, nullptr,
                                                  [](const rp2::OpcionesOperacion&) { return rp2::ModeloOperacion{}; });
    v.resize(1366, 768);
    for (auto _ : s) {
        v._received(m);
        QCoreApplication::processEvents();
    }
    s.counters["cambios"] = 2000;
}

BENCHMARK(BM_ReferenciaAgrupacion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ModeloOperacion, MES_CORTE, "MES_CORTE")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ModeloOperacion, YTD, "YTD")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RecibirModelo, MES_CORTE, "MES_CORTE")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_RecibirModelo, YTD, "YTD")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecibirCambios)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
