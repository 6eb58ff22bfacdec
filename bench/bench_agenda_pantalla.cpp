// The AGENDA screen's reads on an L-sized history (1,000,000 lines, 5,000
// clients; DORVA_BENCH_TAMANO=S for a quick run) with one engine run written straight into the store: the staged
// load without and with the agenda's verified copy (each stage's time as a
// counter), one filtering pass over the agenda and the historic universe, the
// calendar's paint, the largest client's evidence and one current-data
// snapshot of the follow-up cases; for the superseded agenda screen, its
// worker's forced and cached loads and one filter pass with the table's paint.
// The reference beside them is one GROUP BY client, product, month pass over
// `ventas`.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/evidencia_agenda.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tools/historial_bench.hpp"
#include "ui/agenda/calendario_comercial.hpp"
#include "ui/agenda/cargadores.hpp"
#include "ui/agenda/pantalla_agenda_v3.hpp"

namespace {

namespace ag = core::servicios::agenda;
using Reloj = std::chrono::steady_clock;

// Filled by the first preparar() and released through the callback that main hands to
// bench::ejecutar, so it has to outlive the benchmarks that read its store.
tools::historial_bench::CarpetaBench g_bench;

// One run of company 1 over every client (a result, an opportunity, a follow-up row on every tenth).
void escribir_ejecucion() {
    namespace hb = tools::historial_bench;
    hb::OpcionesEjecucion o;
    o.resultado = hb::OpcionesEjecucion::Resultado::ranking;
    o.detector = [](std::int64_t, const std::string& f) { return f == "VIZAZIZO" ? "MARGEN NEGATIVO" : "SENAL"; };
    // The column values are SQL expressions, not plain text: datetime('now') is evaluated by
    // SQLite, while a literal such as 'ANA' has to bring its own single quotes.
    o.columnas_oportunidad = {{"fecha_deteccion", "datetime('now')"}};
    o.seguimiento.cada = 10;
    // A number divisible by 20 gives EN_GESTION and the rest POSPUESTO: 40 is in progress, 30 is
    // postponed.
    o.seguimiento.estado = [](std::int64_t i) { return i % 20 == 0 ? "EN_GESTION" : "POSPUESTO"; };
    o.seguimiento.columnas = {
        {"fecha", "datetime('now')"}, {"fecha_proxima_gestion", "'2099-01-01'"}, {"usuario", "'ANA'"}};
    hb::escribir_ejecucion(o);
}

void preparar() {
    // The initializer of a local static runs once per process, so the first benchmark to get here
    // pays for the history and later calls return at once. Benchmarks call preparar() ahead of
    // their loop, which keeps this cost out of the measured time. If the lambda throws, the static
    // stays uninitialized and the next call tries again.
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_AGENDA_DIR", "dorva-bench-agenda-pantalla",
                                                   tools::historial_bench::tamano("DORVA_BENCH_TAMANO"));
        // Takes no folder, so it has to come after the store has been prepared.
        escribir_ejecucion();
        return true;
    }();
    (void)listo;
}

// One staged load; each stage's time (ms) as a counter.
std::shared_ptr<ag::ResultadoCargaAgenda> cargar(benchmark::State& s, bool forzar) {
    const auto servicios = ag::ServiciosCarga::predeterminados();
    std::vector<std::pair<std::string, Reloj::time_point>> marcas;
    auto r = ag::cargar_agenda(
        1, forzar, servicios, [&](const std::string& f) { marcas.emplace_back(f, Reloj::now()); }, [] {});
    // The closing mark gives the last stage an end. Marks at 0, 40 and 100 ms, the third being
    // this one, yield etapa1_ms = 40 and etapa2_ms = 60. Time spent before the first stage is
    // announced falls in no counter.
    marcas.emplace_back("fin", Reloj::now());
    // Counters are named by position, not by the stage's text. Writing the bound as k + 1 < size
    // avoids an unsigned subtraction, and a load that announced no stage adds no counter.
    for (std::size_t k = 0; k + 1 < marcas.size(); ++k)
        s.counters["etapa" + std::to_string(k + 1) + "_ms"] =
            std::chrono::duration<double, std::milli>(marcas[k + 1].second - marcas[k].second).count();
    return r;
}

// The last load, shared between benchmarks so that filtering and painting need not repeat it. It
// is null until some benchmark stores a load, hence the check that its readers make before their
// loop.
std::shared_ptr<ag::ResultadoCargaAgenda>& resultado() {
    static std::shared_ptr<ag::ResultadoCargaAgenda> r;
    return r;
}

void BM_ReferenciaGroupBy(benchmark::State& s) {
    preparar();
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(core::database::DB_PATH());
    for (auto _ : s) {
        // Prepared inside the loop, so the time covers compiling the statement as well as stepping
        // through its groups.
        SQLite::Statement st(con,
                             "SELECT cliente_id_orbel, producto_id_orbel, strftime('%Y-%m', fecha), SUM(venta_neta) "
                             "FROM ventas WHERE empresa_id = 1 GROUP BY 1, 2, 3");
        std::int64_t n = 0;
        while (st.executeStep()) ++n;
        benchmark::DoNotOptimize(n);
    }
}

void BM_CargaAgendaSinCopia(benchmark::State& s) {
    preparar();
    for (auto _ : s) resultado() = cargar(s, true);
    s.counters["registros"] =
        static_cast<double>(resultado()->agenda_v6 ? resultado()->agenda_v6->registros.size() : 0);
    s.counters["historicos"] =
        static_cast<double>(resultado()->historicos_v67 ? resultado()->historicos_v67->size() : 0);
}

void BM_CargaAgendaConCopia(benchmark::State& s) {
    preparar();
    for (auto _ : s) resultado() = cargar(s, false);
    // Without this check a load that rebuilt the agenda would be reported as a cached one; an
    // absent origin flag counts as not cached.
    if (!resultado()->agenda.origen_cache.value_or(false)) s.SkipWithError("la copia verificada no se usó");
}

void BM_FiltrarAgendaEHistoricos(benchmark::State& s) {
    preparar();
    // Needed when a benchmark filter leaves out the load benchmarks. The load is then untimed, but
    // its etapa counters show up in this benchmark's results.
    if (!resultado()) resultado() = cargar(s, false);
    ag::FiltrosAgenda f;
    f.cartera = "TODAS";
    f.busqueda = "a";
    // Taken once, so that a run crossing midnight still filters every pass against the same day.
    const std::string hoy = ag::hoy_iso();
    std::size_t n = 0;
    for (auto _ : s) {
        // The optional parts are passed as plain pointers, null when the load did not bring them.
        const auto sel =
            ag::filtrar_agenda(resultado()->agenda_v6 ? &*resultado()->agenda_v6 : nullptr,
                               resultado()->historicos_v67 ? &*resultado()->historicos_v67 : nullptr, f, hoy);
        n = sel.calendario.size() + sel.sin_fecha.size();
    }
    s.counters["mostrados"] = static_cast<double>(n);
}

void BM_PintarCalendario(benchmark::State& s) {
    preparar();
    if (!resultado()) resultado() = cargar(s, false);
    ui::agenda::CalendarioComercial cal;
    cal.resize(510, 320);
    ag::Registros con_fecha = resultado()->agenda_v6 ? resultado()->agenda_v6->calendario : ag::Registros{};
    cal.set_marcadores(con_fecha);
    // front() on an empty list is undefined, so without dated records the calendar keeps its own
    // selection.
    if (!con_fecha.empty())
        cal.setSelectedDate(
            QDate::fromString(QString::fromStdString(con_fecha.front().fecha_temporal()), "yyyy-MM-dd"));
    QImage imagen(cal.size(), QImage::Format_ARGB32);
    for (auto _ : s) {
        QPainter p(&imagen);
        cal.render(&p);
    }
    s.counters["dias_marcados"] = static_cast<double>(cal.marcadores().size());
}

void BM_EvidenciaClienteMayor(benchmark::State& s) {
    preparar();
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(core::database::DB_PATH());
    const std::int64_t cliente =
        con.execAndGet(
               "SELECT cliente_id_orbel FROM ventas WHERE empresa_id = 1 GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1")
            .getInt64();
    // Keeps the date part alone: 2024-05-31 00:00:00 becomes 2024-05-31.
    const std::string corte = con.execAndGet("SELECT MAX(fecha) FROM ventas").getString().substr(0, 10);
    std::size_t filas = 0;
    for (auto _ : s)
        filas = core::servicios::evidencia_agenda_v3::cargar_evidencia_cliente(std::int64_t{1}, cliente, corte)
                    .filas.size();
    s.counters["filas"] = static_cast<double>(filas);
}

void BM_VigentesSeguimiento(benchmark::State& s) {
    preparar();
    std::size_t claves = 0;
    // The snapshot is a temporary, so its construction and its destruction are both timed.
    for (auto _ : s) claves = core::servicios::seguimiento_datos_vigentes_v18::Vigentes().by_key.size();
    s.counters["claves"] = static_cast<double>(claves);
}

// One load through the superseded screen's reader, as the screen starts it.
void cargar_con_hilo(benchmark::State& s, bool forzar) {
    preparar();
    ui::agenda::ResultadoCargaPtr r;
    QString error;
    for (auto _ : s) {
        ui::agenda::CargadorAgenda cargador(nullptr, 1, core::servicios::agenda::ServiciosCarga::predeterminados());
        // The slots are connected before the load starts, so no result or error can be missed.
        QObject::connect(&cargador, &ui::agenda::CargadorAgenda::resultado_listo, &cargador,
                         [&r](ui::agenda::ResultadoCargaPtr x) { r = std::move(x); });
        QObject::connect(&cargador, &ui::agenda::CargadorAgenda::error_carga, &cargador,
                         [&error](const QString& m) { error = m; });
        QEventLoop espera;
        QObject::connect(&cargador, &ui::kit::RanuraLectura::terminada, &espera, &QEventLoop::quit);
        // The loop is entered only if a load really started; otherwise no terminada would come to
        // end the wait.
        if (cargador.cargar(forzar)) espera.exec();
    }
    // With no result, the loader's last message becomes the benchmark's error. The temporary
    // string lives until the call ends, and the library keeps its own copy.
    if (!r) s.SkipWithError(error.toStdString().c_str());
    else s.counters["acciones"] = static_cast<double>(r->registros_v3.tabla.filas());
    // An earlier load is kept, so the benchmarks that follow go on with the same data.
    if (r && !resultado()) resultado() = r;
}

void BM_AgendaV3CargadorForzado(benchmark::State& s) { cargar_con_hilo(s, true); }
void BM_AgendaV3CargadorConCopia(benchmark::State& s) { cargar_con_hilo(s, false); }

// One filter pass of the superseded screen (a chooser change) with the paint of its table.
void BM_AgendaV3FiltrarYPintar(benchmark::State& s) {
    preparar();
    if (!resultado()) resultado() = cargar(s, false);
    ui::agenda::PantallaAgendaV3 pantalla(1, nullptr, false);
    pantalla.resize(1366, 768);
    pantalla.recibir_agenda(resultado());
    QImage imagen(pantalla.tabla->viewport()->size(), QImage::Format_ARGB32);
    int i = 0;
    for (auto _ : s) {
        // The index must change on each pass, because a combo box does not signal a change when
        // set to its current index. i runs 1, 2, 3, 4 and picks 2, 0, 2, 0, so after four passes
        // the row count below belongs to index 0.
        pantalla.cartera->setCurrentIndex(++i % 2 == 0 ? 0 : 2);  // recommended, then every client
        QPainter p(&imagen);
        pantalla.tabla->viewport()->render(&p);
    }
    s.counters["filas"] = static_cast<double>(pantalla.tabla->model()->rowCount());
}

// Benchmarks run in registration order: the loads come before the benchmarks that reuse
// resultado(). Fixed iteration counts stop the library from repeating the slow ones to reach its
// minimum time.
BENCHMARK(BM_ReferenciaGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CargaAgendaSinCopia)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CargaAgendaConCopia)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiltrarAgendaEHistoricos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PintarCalendario)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EvidenciaClienteMayor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VigentesSeguimiento)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AgendaV3CargadorForzado)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AgendaV3CargadorConCopia)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AgendaV3FiltrarYPintar)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first;
    // it replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets and the event loop used by the benchmarks need a living QApplication, so it spans
    // the whole run.
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
