// The front page's summary on an L-sized history (1,000,000 lines): the read
// for 90 days and for the whole history beside one bare SUM over the sales
// of the same company (the reference of the same run), and on the interface
// side the filling of a record and the chart's paint with 48 months.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>

#include <cstdint>
#include <string>

#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tools/historial_bench.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/resumen/resumen.hpp"

namespace {

namespace rs = core::servicios::resumen;

tools::historial_bench::CarpetaBench g_bench;

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_RESUMEN_DIR", "dorva-bench-resumen");
        return true;
    }();
    (void)listo;
}

// Sources that leave the follow-up registry and the month close out, so the
// figure is the summary's own reading of the sales (the month close is the
// objectives service's reading, measured by the full read below).
rs::Fuentes fuentes_ventas() {
    auto f = rs::Fuentes::predeterminadas();
    f.seguimientos = [](std::int64_t) { return core::servicios::seguimiento_panel::VistaSeguimiento{}; };
    f.cierre = [](const std::filesystem::path&, std::int64_t, const std::string& mes, const std::string&) {
        rs::CierreMensual c;
        c.mes = mes;
        return c;
    };
    return f;
}

void BM_SumaVentasReferencia(benchmark::State& s) {
    preparar();
    double total = 0;
    for (auto _ : s) {
        auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH(), rs::ESPERA_COMERCIAL_MS);
        total = con.execAndGet("SELECT SUM(venta_neta) FROM ventas WHERE empresa_id = 1").getDouble();
    }
    s.counters["lineas"] = static_cast<double>(g_bench.lineas);
    benchmark::DoNotOptimize(total);
}

// The yardstick of the screens' services: one GROUP BY client, product, month pass.
void BM_GrupoClienteProductoMesReferencia(benchmark::State& s) {
    preparar();
    std::int64_t grupos = 0;
    for (auto _ : s) {
        auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH(), rs::ESPERA_COMERCIAL_MS);
        SQLite::Statement st(con,
                             "SELECT cliente_id_orbel, producto_id_orbel, strftime('%Y-%m', fecha), SUM(venta_neta) "
                             "FROM ventas WHERE empresa_id = 1 GROUP BY 1, 2, 3");
        grupos = 0;
        while (st.executeStep()) ++grupos;
    }
    s.counters["grupos"] = static_cast<double>(grupos);
}

void BM_Resumen90Dias(benchmark::State& s) {
    preparar();
    rs::ResumenComercial r;
    for (auto _ : s) r = rs::leer_resumen(std::int64_t{90}, {}, fuentes_ventas());
    s.counters["meses"] = static_cast<double>(r.tendencia.size());
}

void BM_ResumenTodoElHistorico(benchmark::State& s) {
    preparar();
    rs::ResumenComercial r;
    for (auto _ : s) r = rs::leer_resumen(std::int64_t{0}, {}, fuentes_ventas());
    s.counters["meses"] = static_cast<double>(r.tendencia.size());
}

// The whole read as the screen does it (activity and month close included).
void BM_ResumenCompleto90Dias(benchmark::State& s) {
    preparar();
    for (auto _ : s) benchmark::DoNotOptimize(rs::leer_resumen(std::int64_t{90}));
}

rs::ResumenComercial registro_48_meses() {
    rs::ResumenComercial r;
    r.fecha = "2024-12-31";
    r.inicio = "2021-01-01";
    r.fin = "2024-12-31";
    r.kpis = rs::Kpis{};
    r.anterior = rs::Medida{};
    for (int i = 0; i < 48; ++i) {
        const int anio = 2021 + i / 12, mes = i % 12 + 1;
        r.tendencia.push_back(
            {std::to_string(anio) + (mes < 10 ? "-0" : "-") + std::to_string(mes), 1'000'000.0 + 37'000.0 * (i % 7)});
    }
    for (int i = 0; i < 7; ++i) {
        r.clientes.push_back({"CLIENTE " + std::to_string(i), 1000.0 * (7 - i)});
        r.productos.push_back({"PRODUCTO " + std::to_string(i), 10.0, 900.0 * (7 - i)});
        r.categorias.push_back({"CATEGORÍA " + std::to_string(i), 800.0 * (7 - i), 5.0});
    }
    return r;
}

ui::resumen::FuentesResumen fuentes_quietas() {
    ui::resumen::FuentesResumen f;
    f.leer = [](const rs::Dias&, const rs::Filtros&) { return rs::ResumenComercial{}; };
    f.pulso = {[](std::int64_t) { return ui::resumen::DatosPulso{}; }};
    return f;
}

void BM_PantallaMostrar48Meses(benchmark::State& s) {
    ui::resumen::PantallaResumen p(1, nullptr, fuentes_quietas());
    p.lector()->esperar();
    QApplication::processEvents();
    const auto r = registro_48_meses();
    for (auto _ : s) p.mostrar(r);
}

void BM_GraficoPintar48Meses(benchmark::State& s) {
    ui::resumen::GraficoVentas g;
    std::vector<ui::resumen::MesVenta> meses;
    for (const auto& t : registro_48_meses().tendencia) meses.push_back({QString::fromStdString(t.mes), t.venta});
    g.asignar(meses);
    g.resize(900, 250);
    for (auto _ : s) benchmark::DoNotOptimize(g.grab());
}

BENCHMARK(BM_SumaVentasReferencia)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GrupoClienteProductoMesReferencia)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Resumen90Dias)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResumenTodoElHistorico)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResumenCompleto90Dias)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PantallaMostrar48Meses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraficoPintar48Meses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacion(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
