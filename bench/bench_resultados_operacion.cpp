// OPERACIÓN results view on an L-sized history (1,000,000 lines, 5,000
// clients): the reader's model for the cut's month and for the year to date,
// beside one GROUP BY client, product, month pass over the sales as the
// reference; and the interface thread's share, the arrival of a model
// (controls, painting, tables with a VER button per change).
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "principal_bench.hpp"
#include "core/database.hpp"
#include "core/servicios/resultados/resultados_principal_v2.hpp"
#include "core/sqlite_context.hpp"
#include "tools/historial_bench.hpp"
#include "ui/resultados/resultados_operacion_v1.hpp"

namespace {

namespace rp2 = core::servicios::resultados_principal_v2;

tools::historial_bench::CarpetaBench g_bench;

const char* const FAMILIAS[] = {"RECUPERAR", "ANTICIPAR", "VIZAZIZO", "CRECER"};

// One run with an opportunity per client and a real management on every
// tenth, dated in the last two months before the cut.
void escribir_ejecucion() {
    SQLite::Database con = core::sqlite_context::abrir_escritor(core::database::DB_PATH());
    if (con.execAndGet("SELECT COUNT(*) FROM ejecuciones_orbel WHERE empresa_id = 1").getInt64() > 0) return;
    core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
    const std::string corte = con.execAndGet("SELECT MAX(fecha) FROM ventas WHERE empresa_id = 1").getString();
    SQLite::Statement run(con, "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (1, ?)");
    run.bind(1, corte);
    run.exec();
    const std::int64_t ejecucion = con.getLastInsertRowid();
    SQLite::Statement clientes(con, "SELECT cliente_id_orbel FROM clientes WHERE empresa_id = 1 ORDER BY cliente_id_orbel");
    SQLite::Statement op(con,
                         "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, familia, detector, score, "
                         "clave_oportunidad) VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement seg(con,
                          "INSERT INTO seguimiento (oportunidad_id, estado, fecha, usuario, fecha_proxima_gestion) "
                          "VALUES (?, 'EN_GESTION', date(?, ?), 'Ana', '2099-01-01')");
    std::int64_t i = 0;
    while (clientes.executeStep()) {
        const std::int64_t c = clientes.getColumn(0).getInt64();
        const std::string familia = FAMILIAS[i % 4];
        op.reset();
        op.bind(1, static_cast<int64_t>(ejecucion));
        op.bind(2, static_cast<int64_t>(c));
        op.bind(3, familia);
        op.bind(4, "SENAL");
        op.bind(5, 100.0 - static_cast<double>(i % 100));
        op.bind(6, std::to_string(c) + "::" + familia);
        op.exec();
        if (i % 10 == 0) {
            seg.reset();
            seg.bind(1, static_cast<int64_t>(con.getLastInsertRowid()));
            seg.bind(2, corte);
            seg.bind(3, "-" + std::to_string(i % 60) + " days");
            seg.exec();
        }
        ++i;
    }
    t.confirmar();
}

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_OPERACION_DIR", "dorva-bench-operacion");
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
    std::int64_t grupos = 0;
    for (auto _ : s) {
        SQLite::Database con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        SQLite::Statement q(con,
                            "SELECT cliente_id_orbel, producto_id_orbel, substr(fecha, 1, 7), SUM(venta_neta) "
                            "FROM ventas WHERE empresa_id = 1 GROUP BY 1, 2, 3");
        grupos = 0;
        while (q.executeStep()) ++grupos;
    }
    s.counters["grupos"] = static_cast<double>(grupos);
}

// The interface thread's share: a model arriving in the shown view.
void BM_RecibirModelo(benchmark::State& s, const char* periodo) {
    preparar();
    const auto m = rp2::analizar_resultados_principal({.periodo_codigo = std::string(periodo)});
    ui::resultados::PantallaResultadosOperacion v(1, nullptr, [](const rp2::OpcionesOperacion&) {
        return rp2::ModeloOperacion{};
    });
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
    ui::resultados::PantallaResultadosOperacion v(1, nullptr, [](const rp2::OpcionesOperacion&) {
        return rp2::ModeloOperacion{};
    });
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
