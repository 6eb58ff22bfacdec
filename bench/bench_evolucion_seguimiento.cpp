// The per-load evolution evaluation and the changes panel on a generated
// history (L by default: 1,000,000 lines, 5,000 clients; DORVA_BENCH_TAMANO=S
// for a quick run). The history's last month becomes a second load; two
// engine runs (before and after it, two opportunities per client over every
// incidence kind) are written straight into the store. Measured:
//   - the evaluation of the second load (goal: within the post-import
//     analysis's 60 s budget; bench_orquestador measures that analysis on the
//     same history), beside one GROUP BY client, product, month pass over the
//     sales as the reference of the same run;
//   - the panel's read (`detalle_ultima_carga`) and the arrival of its data in
//     the panel, painted;
//   - the detail dialog built and painted with 5,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "tools/historial_bench.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"

namespace {

namespace es = core::servicios::evolucion_seguimiento_v1;
namespace sg = ui::seguimiento;

// Global because the first preparar call fills it and the callback main passes to bench::ejecutar
// retires it.
tools::historial_bench::CarpetaBench g_bench;
// First day of the second load. It is compared with fecha as text, which follows date order for
// year-month-day values, and it has to agree with the literal dates in preparar: the first run's
// cutoff is the day before it.
constexpr const char* ULTIMO_MES = "2024-12-01";

// Pairs of familia and detector. A client takes two entries three places apart, so positions 2 and
// 5 both give CRECER and only the detector separates their keys.
const char* const FAMILIAS[6][2] = {
    {"RECUPERAR", "CICLO"},          {"RECUPERAR", "Producto sin recompra"}, {"CRECER", "Cross-sell"},
    {"VIZAZIZO", "Margen negativo"}, {"ANTICIPAR", "Caída de facturación"},  {"CRECER", "Precio por revisar"}};

// Adds one run and two opportunities for each client with sales in company 1. The offset rotates
// the pairs: client i = 0 gets entries 0 and 3 with offset 0, but 1 and 4 with offset 1, so no
// client repeats a key between the two runs preparar writes. The caller holds the transaction.
void escribir_ejecucion(SQLite::Database& con, const char* corte, int desplazamiento) {
    con.exec(std::string("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (1, '") + corte + "')");
    // Taken before the opportunity inserts, which would change the connection's last rowid.
    const std::int64_t run = con.getLastInsertRowid();
    SQLite::Statement clientes(con,
                               "SELECT cliente_id_orbel, MIN(producto_id_orbel) FROM ventas WHERE empresa_id=1 "
                               "GROUP BY cliente_id_orbel ORDER BY cliente_id_orbel");
    SQLite::Statement op(con,
                         "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, producto_id_orbel, familia, "
                         "detector, importe_referencia, clave_oportunidad, fecha_deteccion) VALUES (?,?,?,?,?,?,?,?)");
    std::int64_t i = 0;
    while (clientes.executeStep()) {
        const std::int64_t c = clientes.getColumn(0).getInt64();
        for (int k : {0, 3}) {
            const auto& f = FAMILIAS[(i + k + desplazamiento) % 6];
            // A stepped statement must be reset before it accepts new bindings; on the first pass
            // this has no effect.
            op.reset();
            op.bind(1, static_cast<int64_t>(run));
            op.bind(2, static_cast<int64_t>(c));
            op.bind(3, clientes.getColumn(1).getInt64());
            op.bind(4, f[0]);
            op.bind(5, f[1]);
            // Repeatable amounts from 0 to 2999: i = 81 gives 2997 and i = 82 wraps round to 34.
            op.bind(6, static_cast<double>((i * 37) % 3000));
            // bind copies the text, so the temporary string may go away before exec. Client 7 with
            // entry 0 gives 7::RECUPERAR::CICLO.
            op.bind(7, std::to_string(c) + "::" + f[0] + "::" + f[1]);
            op.bind(8, corte);
            op.exec();
        }
        ++i;
    }
}

void preparar() {
    // The static initialiser runs once per process, in whichever benchmark comes first and ahead
    // of its timed loop.
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_EVOLUCION_DIR", "dorva-bench-evolucion",
                                                   tools::historial_bench::tamano("DORVA_BENCH_TAMANO"));
        SQLite::Database con = core::database::conectar();
        // Both runs are committed in one transaction below, so finding any run means the
        // preparation finished; repeating it would add more runs.
        if (con.execAndGet("SELECT COUNT(*) FROM ejecuciones_orbel").getInt64() > 0) return true;
        SQLite::Transaction tx(con);
        con.exec(
            "INSERT OR IGNORE INTO cargas (carga_id, empresa_id, nombre_archivo, fecha_minima, fecha_maxima) "
            "VALUES (2, 1, 'diciembre.csv', '2024-12-01', '2024-12-31')");
        con.exec(std::string("UPDATE ventas SET carga_id=2 WHERE fecha >= '") + ULTIMO_MES + "'");
        escribir_ejecucion(con, "2024-11-30", 0);
        escribir_ejecucion(con, "2024-12-31", 1);
        tx.commit();
        return true;
    }();
    (void)listo;
}

void BM_ReferenciaAgrupacion(benchmark::State& s) {
    preparar();
    // Opened outside the loop, so the reference times the grouping pass without the connection.
    SQLite::Database con = core::database::conectar();
    std::int64_t grupos = 0;
    for (auto _ : s) {
        grupos = tools::historial_bench::contar_grupos_referencia(con);
    }
    s.counters["grupos"] = static_cast<double>(grupos);
}

void BM_EvaluacionSegundaCarga(benchmark::State& s) {
    preparar();
    es::ResultadoCarga r;
    for (auto _ : s) r = es::analizar_carga(core::database::DB_PATH(), 2);
    s.counters["casos"] = static_cast<double>(r.oportunidades_base);
    s.counters["afectados"] = static_cast<double>(r.oportunidades_afectadas);
    s.counters["con_cambio"] = static_cast<double>(r.casos_con_cambio_comercial);
}

void BM_PanelLectura(benchmark::State& s) {
    preparar();
    es::DetalleUltimaCarga d;
    for (auto _ : s) d = es::detalle_ultima_carga(core::database::DB_PATH(), 1);
    s.counters["filas"] = static_cast<double>(d.rows.size());
}

void BM_PanelLlegadaYPintura(benchmark::State& s) {
    preparar();
    const auto datos = es::detalle_ultima_carga(core::database::DB_PATH(), 1);
    // The source ignores its arguments and returns a copy of the rows already read, so "x.db" is
    // not read through it and the store's read stays out of the timing. It refers to datos, which
    // must outlive the panel.
    sg::FuentesPanel fuentes{[&datos](const std::filesystem::path&, std::optional<std::int64_t>) { return datos; }};
    sg::PanelImpactoUltimaCarga panel("x.db", 1, nullptr, fuentes);
    panel.resize(1366, 220);
    QSignalSpy listo(&panel, &sg::PanelImpactoUltimaCarga::datos_mostrados);
    // Lets an arrival already under way finish before timing starts, so the first iteration does
    // not take it for its own. The wait ends at the next signal or after 60 s.
    listo.wait(60000);
    for (auto _ : s) {
        panel.actualizar();
        listo.wait(60000);
        // Renders the panel into a pixmap, which forces layout and painting although it is not
        // shown.
        panel.grab();
    }
}

void BM_Dialogo5000Filas(benchmark::State& s) {
    preparar();
    auto datos = es::detalle_ultima_carga(core::database::DB_PATH(), 1).rows;
    // Without rows the modulo below would divide by zero.
    if (datos.empty()) {
        s.SkipWithError("sin filas");
        return;
    }
    // Repeats the rows in order up to 5,000: with 3 rows, position 4 takes row 1.
    std::vector<core::plataforma::Registro> filas;
    while (filas.size() < 5000) filas.push_back(datos[filas.size() % datos.size()]);
    for (auto _ : s) {
        sg::DialogoDetalleEvolucion d("Todos los casos evaluados", filas);
        d.resize(1366, 760);
        d.show();
        QCoreApplication::processEvents();
        d.grab();
    }
}

BENCHMARK(BM_ReferenciaAgrupacion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EvaluacionSegundaCarga)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PanelLectura)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PanelLlegadaYPintura)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Dialogo5000Filas)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when QApplication is built, so it is set before that; a value set by
    // the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
