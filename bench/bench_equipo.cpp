// The team screen's load on an L-sized history (1,000,000 lines, 5,000
// clients): one engine run is written into the store (an opportunity per
// client, every tenth assigned to a seller), then the screen's one-snapshot
// read runs for all sellers, for one seller and over the whole history, and
// the PANORAMA tab's read for three periods, beside one GROUP BY client,
// product and month pass over the sales as the reference (each at most
// twice the reference); the agenda's read of the opportunities' layers; and
// the screen's paint of a delivered load on the interface thread.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_consulta.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/panorama_integrado.hpp"
#include "tools/historial_bench.hpp"
#include "ui/equipo/mi_equipo.hpp"

namespace {

namespace eq = core::servicios::equipo_consulta;
namespace eg = core::servicios::equipo_gerencial;
namespace me = ui::equipo::mi_equipo;

tools::historial_bench::CarpetaBench g_bench;
std::string g_vendedor;

// One run with a main opportunity per client, every tenth assigned to the busiest seller.
void escribir_ejecucion() {
    tools::historial_bench::OpcionesEjecucion o;
    o.columnas_oportunidad = {{"es_prioridad_principal", "1"}};
    o.migrar_asignaciones = true;
    o.asignar_a = g_vendedor;
    o.asignar_cada = 10;
    tools::historial_bench::escribir_ejecucion(o);
}

void preparar() {
    static const bool listo = [] {
        // DORVA_BENCH_EQUIPO_TAMANO=S gives a quick run on the small history.
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_EQUIPO_DIR", "dorva-bench-equipo",
                                                   tools::historial_bench::tamano("DORVA_BENCH_EQUIPO_TAMANO"));
        g_vendedor = tools::historial_bench::vendedor_principal();
        escribir_ejecucion();
        return true;
    }();
    (void)listo;
}

eq::Consulta consulta(const std::string& vendedor) {
    eq::Consulta c;
    c.dias = 90;
    c.vendedor = vendedor;
    return c;
}

void BM_EquipoLecturaTodos(benchmark::State& s) {
    preparar();
    eq::DatosEquipo d;
    for (auto _ : s) d = eq::consultar_equipo(consulta("TODOS"));
    s.counters["oportunidades"] = static_cast<double>(d.modelo.oportunidades.size());
    s.counters["supervision"] = static_cast<double>(d.modelo.supervision.size());
}

void BM_EquipoLecturaUnVendedor(benchmark::State& s) {
    preparar();
    eq::DatosEquipo d;
    for (auto _ : s) d = eq::consultar_equipo(consulta(g_vendedor));
    s.counters["clientes"] = static_cast<double>(d.modelo.clientes.size());
}

// The whole history: every line of the company in the period.
void BM_EquipoLecturaTodoElHistorico(benchmark::State& s) {
    preparar();
    eq::DatosEquipo d;
    auto c = consulta("TODOS");
    c.dias = 0;
    for (auto _ : s) d = eq::consultar_equipo(c);
    s.counters["clientes"] = static_cast<double>(d.modelo.clientes.size());
}

// The PANORAMA tab: 90 days (argument 90), the month to date (-1), the whole history (0).
void BM_EquipoPanorama(benchmark::State& s) {
    preparar();
    namespace pi = core::servicios::panorama_integrado_v1;
    pi::DatosPanorama d;
    for (auto _ : s) d = pi::consultar(1, static_cast<int>(s.range(0)), pi::TODOS);
    s.counters["meses"] = static_cast<double>(d.meses.size());
}

// Each step of the load on its own, over the same connection kind.
void BM_EquipoPasos(benchmark::State& s) {
    preparar();
    const int paso = static_cast<int>(s.range(0));
    const auto pasos = eq::Pasos::predeterminados();
    eg::LecturaEquipo lectura(std::nullopt);
    eg::ModeloEquipo m = pasos.resumen(lectura, 1, 90, std::string("TODOS"));
    if (paso > 1) m = pasos.v3(lectura, 1, m);
    if (paso > 2) m = pasos.v32(lectura, 1, m);
    if (paso > 3) m = pasos.v33(lectura, 1, m);
    for (auto _ : s) {
        switch (paso) {
            case 0: benchmark::DoNotOptimize(pasos.resumen(lectura, 1, 90, std::string("TODOS"))); break;
            case 1: benchmark::DoNotOptimize(pasos.v3(lectura, 1, m)); break;
            case 2: benchmark::DoNotOptimize(pasos.v32(lectura, 1, m)); break;
            case 3: benchmark::DoNotOptimize(pasos.v33(lectura, 1, m)); break;
            default: benchmark::DoNotOptimize(pasos.direccion(lectura, 1, m, std::string("AUTO"), std::nullopt));
        }
    }
}

// The agenda's management detail: the latest run's opportunities through the
// three layers, read alone (argument 1) and, as before, from the whole
// 90-day summary (argument 0).
void BM_EquipoCapasDeOportunidades(benchmark::State& s) {
    preparar();
    namespace ci = core::servicios::equipo_cierre_v33;
    eg::ModeloEquipo m;
    for (auto _ : s)
        m = s.range(0) ? ci::capas_de_oportunidades(1)
                       : ci::preparar_capas(1, eg::resumen_gerencial(1, 90, std::string(eg::TODOS)));
    s.counters["oportunidades"] = static_cast<double>(m.oportunidades.size());
}

// The reference: one pass grouping the sales by client, product and month.
void BM_EquipoReferenciaAgrupacion(benchmark::State& s) {
    preparar();
    bench::medir_referencia(s, bench::abrir_solo_lectura);
}

// The interface thread's share: painting a delivered load on every tab.
void BM_EquipoPintarRecibido(benchmark::State& s) {
    preparar();
    const auto registro = me::armar_registro(eq::consultar_equipo(consulta("TODOS")));
    auto servicios = me::ServiciosEquipo::predeterminadas(1);
    me::PantallaMiEquipo pantalla(1, servicios);
    pantalla.resize(1366, 768);
    for (auto _ : s) pantalla._recibir(registro);
}

BENCHMARK(BM_EquipoReferenciaAgrupacion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EquipoLecturaTodos)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EquipoLecturaUnVendedor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EquipoLecturaTodoElHistorico)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EquipoPanorama)->Arg(90)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EquipoPasos)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EquipoCapasDeOportunidades)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EquipoPintarRecibido)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
