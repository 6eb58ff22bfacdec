// The AGENDA screen's reads on an L-sized history (1,000,000 lines, 5,000
// clients) with one engine run written straight into the store: the staged
// load without and with the agenda's verified copy (each stage's time as a
// counter), one filtering pass over the agenda and the historic universe, the
// calendar's paint, the largest client's evidence and one current-data
// snapshot of the follow-up cases. The reference beside them is one
// GROUP BY client, product, month pass over `ventas`.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "principal_bench.hpp"
#include "core/database.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/evidencia_agenda_v3.hpp"
#include "core/servicios/agenda/seguimiento_datos_vigentes_v18.hpp"
#include "core/sqlite_context.hpp"
#include "tools/historial_bench.hpp"
#include "ui/agenda/calendario_comercial.hpp"

namespace {

namespace ag = core::servicios::agenda;
using Reloj = std::chrono::steady_clock;

tools::historial_bench::CarpetaBench g_bench;
const char* const FAMILIAS[] = {"RECUPERAR", "ANTICIPAR", "VIZAZIZO", "CRECER"};

// One run of company 1 over every client (a result, an opportunity, a follow-up row on every tenth).
void escribir_ejecucion() {
    SQLite::Database con = core::sqlite_context::abrir_escritor(core::database::DB_PATH());
    if (con.execAndGet("SELECT COUNT(*) FROM ejecuciones_orbel WHERE empresa_id = 1").getInt64() > 0) return;
    core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
    con.exec("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) SELECT 1, MAX(fecha) FROM ventas WHERE empresa_id = 1");
    const std::int64_t run = con.getLastInsertRowid();
    SQLite::Statement clientes(con, "SELECT cliente_id_orbel FROM clientes WHERE empresa_id = 1 ORDER BY cliente_id_orbel");
    SQLite::Statement rc(con,
                         "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, motor_prioridad, "
                         "ranking_prioridad_comercial, score_orbel, referencia_economica_principal, dias_objetivo) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement op(con,
                         "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, familia, detector, score, "
                         "clave_oportunidad, fecha_deteccion) VALUES (?, ?, ?, ?, ?, ?, datetime('now'))");
    SQLite::Statement seg(con,
                          "INSERT INTO seguimiento (oportunidad_id, estado, fecha, fecha_proxima_gestion, usuario) "
                          "VALUES (?, ?, datetime('now'), ?, 'ANA')");
    std::int64_t i = 0;
    while (clientes.executeStep()) {
        const std::int64_t c = clientes.getColumn(0).getInt64();
        const std::string familia = FAMILIAS[i % 4];
        rc.reset();
        rc.bind(1, static_cast<int64_t>(run));
        rc.bind(2, static_cast<int64_t>(c));
        rc.bind(3, familia);
        rc.bind(4, static_cast<int64_t>(i + 1));
        rc.bind(5, 100.0 - static_cast<double>(i % 100));
        rc.bind(6, static_cast<double>((i * 37) % 5000));
        rc.bind(7, static_cast<double>(i % 12) - 2);
        rc.exec();
        op.reset();
        op.bind(1, static_cast<int64_t>(run));
        op.bind(2, static_cast<int64_t>(c));
        op.bind(3, familia);
        op.bind(4, familia == "VIZAZIZO" ? "MARGEN NEGATIVO" : "SENAL");
        op.bind(5, 100.0 - static_cast<double>(i % 100));
        op.bind(6, std::to_string(c) + "::" + familia);
        op.exec();
        if (i % 10 == 0) {
            seg.reset();
            seg.bind(1, static_cast<int64_t>(con.getLastInsertRowid()));
            seg.bind(2, i % 20 == 0 ? "EN_GESTION" : "POSPUESTO");
            seg.bind(3, "2099-01-01");
            seg.exec();
        }
        ++i;
    }
    t.confirmar();
}

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_AGENDA_DIR", "dorva-bench-agenda-pantalla");
        escribir_ejecucion();
        return true;
    }();
    (void)listo;
}

// One staged load; each stage's time (ms) as a counter.
std::shared_ptr<ag::ResultadoCargaAgenda> cargar(benchmark::State& s, bool forzar) {
    const auto servicios = ag::ServiciosCarga::predeterminados();
    std::vector<std::pair<std::string, Reloj::time_point>> marcas;
    auto r = ag::cargar_agenda(1, forzar, servicios, [&](const std::string& f) { marcas.emplace_back(f, Reloj::now()); },
                               [] {});
    marcas.emplace_back("fin", Reloj::now());
    for (std::size_t k = 0; k + 1 < marcas.size(); ++k)
        s.counters["etapa" + std::to_string(k + 1) + "_ms"] =
            std::chrono::duration<double, std::milli>(marcas[k + 1].second - marcas[k].second).count();
    return r;
}

std::shared_ptr<ag::ResultadoCargaAgenda>& resultado() {
    static std::shared_ptr<ag::ResultadoCargaAgenda> r;
    return r;
}

void BM_ReferenciaGroupBy(benchmark::State& s) {
    preparar();
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(core::database::DB_PATH());
    for (auto _ : s) {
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
    s.counters["registros"] = static_cast<double>(resultado()->agenda_v6 ? resultado()->agenda_v6->registros.size() : 0);
    s.counters["historicos"] = static_cast<double>(resultado()->historicos_v67 ? resultado()->historicos_v67->size() : 0);
}

void BM_CargaAgendaConCopia(benchmark::State& s) {
    preparar();
    for (auto _ : s) resultado() = cargar(s, false);
    if (!resultado()->agenda.origen_cache.value_or(false)) s.SkipWithError("la copia verificada no se usó");
}

void BM_FiltrarAgendaEHistoricos(benchmark::State& s) {
    preparar();
    if (!resultado()) resultado() = cargar(s, false);
    ag::FiltrosAgenda f;
    f.cartera = "TODAS";
    f.busqueda = "a";
    const std::string hoy = ag::hoy_iso();
    std::size_t n = 0;
    for (auto _ : s) {
        const auto sel = ag::filtrar_agenda(resultado()->agenda_v6 ? &*resultado()->agenda_v6 : nullptr,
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
    if (!con_fecha.empty())
        cal.setSelectedDate(QDate::fromString(QString::fromStdString(con_fecha.front().fecha_temporal()), "yyyy-MM-dd"));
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
        con.execAndGet("SELECT cliente_id_orbel FROM ventas WHERE empresa_id = 1 GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1")
            .getInt64();
    const std::string corte = con.execAndGet("SELECT MAX(fecha) FROM ventas").getString().substr(0, 10);
    std::size_t filas = 0;
    for (auto _ : s)
        filas = core::servicios::evidencia_agenda_v3::cargar_evidencia_cliente(std::int64_t{1}, cliente, corte).filas.size();
    s.counters["filas"] = static_cast<double>(filas);
}

void BM_VigentesSeguimiento(benchmark::State& s) {
    preparar();
    std::size_t claves = 0;
    for (auto _ : s) claves = core::servicios::seguimiento_datos_vigentes_v18::Vigentes().by_key.size();
    s.counters["claves"] = static_cast<double>(claves);
}

BENCHMARK(BM_ReferenciaGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CargaAgendaSinCopia)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CargaAgendaConCopia)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiltrarAgendaEHistoricos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PintarCalendario)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EvidenciaClienteMayor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VigentesSeguimiento)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
