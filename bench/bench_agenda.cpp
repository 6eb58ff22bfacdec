// Commercial agenda on an L-sized history (1,000,000 lines, 5,000 clients):
// one engine run is written straight into the store (a client result and an
// opportunity per client, a follow-up row on every tenth), then the agenda is
// built from it: with the RECUPERAR engine run (first build of the process),
// with the remembered RECUPERAR context (later builds), and loaded from the
// screen's verified copy; beside them, one GROUP BY client, product, month
// pass over `ventas` in the same run.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <string>

#include "principal_bench.hpp"
#include "core/database.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/cache_agenda_ui.hpp"
#include "core/sqlite_context.hpp"
#include "tools/historial_bench.hpp"

namespace {

namespace aco = core::servicios::agenda_comercial_orbel;
namespace cau = core::servicios::cache_agenda_ui;

tools::historial_bench::CarpetaBench g_bench;

const char* const FAMILIAS[] = {"RECUPERAR", "ANTICIPAR", "VIZAZIZO", "CRECER"};

// One run of company 1 over every client, unless the store holds one already.
void escribir_ejecucion() {
    SQLite::Database con = core::sqlite_context::abrir_escritor(core::database::DB_PATH());
    if (con.execAndGet("SELECT COUNT(*) FROM ejecuciones_orbel WHERE empresa_id = 1").getInt64() > 0) return;
    core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
    con.exec("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) "
             "SELECT 1, MAX(fecha) FROM ventas WHERE empresa_id = 1");
    const std::int64_t run = con.getLastInsertRowid();
    SQLite::Statement clientes(con, "SELECT cliente_id_orbel FROM clientes WHERE empresa_id = 1 ORDER BY cliente_id_orbel");
    SQLite::Statement rc(con,
                         "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, motor_prioridad, "
                         "ranking_prioridad_comercial, score_orbel, referencia_economica_principal, dias_objetivo, "
                         "sku_abandonados, sku_volumen_bajo, accion_combinada_proteger_anticipar) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement op(con,
                         "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, familia, detector, score, "
                         "clave_oportunidad) VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement seg(con, "INSERT INTO seguimiento (oportunidad_id, estado, fecha_proxima_gestion) VALUES (?, ?, ?)");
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
        rc.bind(8, static_cast<int64_t>(i % 3));
        rc.bind(9, static_cast<int64_t>(i % 5 == 0));
        rc.bind(10, static_cast<int64_t>(i % 7 == 0));
        rc.exec();
        op.reset();
        op.bind(1, static_cast<int64_t>(run));
        op.bind(2, static_cast<int64_t>(c));
        op.bind(3, familia);
        op.bind(4, familia == "VIZAZIZO" ? "PRECIO POR REVISAR" : "SENAL");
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
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_AGENDA_DIR", "dorva-bench-agenda");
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
