// Forecast speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years ending 2024-12-31) written straight into the schema
// of a temporary application folder: the read of a sales snapshot, the build
// of the forecast of 2025-01 from it, and a whole issue (fresh snapshot of the
// closed month, build, client evidence, publication in the audit database).
// December 2024 is confirmed once before the measured loops.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/bootstrap_bd.hpp"
#include "core/database.hpp"
#include "core/forecast/client_evidence.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/forecast/service.hpp"
#include "core/forecast/v3_kernel.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "tools/generador_historial.hpp"

namespace {

std::filesystem::path g_carpeta;
std::int64_t g_lineas = 0;
const core::plataforma::Fecha HOY{2025, 1, 15};

void preparar() {
    static const bool listo = [] {
        if (const char* d = std::getenv("DORVA_BENCH_PRONOSTICO_DIR")) {
            g_carpeta = d;
            std::filesystem::create_directories(g_carpeta);
        } else {
            std::string plantilla = (std::filesystem::temp_directory_path() / "dorva-bench-pronostico-XXXXXX").string();
            if (!mkdtemp(plantilla.data())) throw std::runtime_error("no se pudo crear la carpeta temporal");
            g_carpeta = plantilla;
        }
        core::plataforma::fijar_carpeta_aplicacion(g_carpeta);
        if (std::filesystem::exists(core::database::DB_PATH())) {
            SQLite::Database con = core::database::conectar();
            g_lineas = con.execAndGet("SELECT COUNT(*) FROM ventas WHERE empresa_id = 1").getInt64();
            if (g_lineas > 0) return true;
        }
        std::FILE* nulo = std::tmpfile();
        core::plataforma::redirigir_imprimir(nulo);
        core::bootstrap_bd::asegurar_base_actual();
        core::plataforma::redirigir_imprimir(nullptr);
        std::fclose(nulo);

        SQLite::Database con = core::database::conectar();
        SQLite::Transaction tx(con);
        con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'Bench')");
        con.exec("INSERT INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (1, 1, 'L.csv')");
        SQLite::Statement ins_cliente(con, "INSERT INTO clientes (empresa_id, id_cliente_origen, razon_social) VALUES (1, ?, ?)");
        SQLite::Statement ins_producto(con, "INSERT INTO productos (empresa_id, sku_origen, producto) VALUES (1, ?, ?)");
        SQLite::Statement ins_venta(con,
                                    "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, "
                                    "cliente_id_orbel, producto_id_orbel, cantidad, venta_neta) VALUES (1, 1, ?, ?, ?, ?, ?, ?)");
        std::unordered_map<std::string, std::int64_t> clientes, productos;
        auto id_de = [&](std::unordered_map<std::string, std::int64_t>& mapa, std::string_view clave, auto&& insertar) {
            auto it = mapa.find(std::string(clave));
            if (it != mapa.end()) return it->second;
            insertar();
            const std::int64_t id = con.getLastInsertRowid();
            mapa.emplace(std::string(clave), id);
            return id;
        };
        tools::generador::OpcionesGenerador op;
        op.tamano = "L";
        tools::generador::generar(op, [&](const tools::generador::LineaGenerada& l) {
            if (l.estado_documento == tools::generador::ESTADO_CANCELADA) return;
            const std::int64_t c = id_de(clientes, l.id_cliente, [&] {
                ins_cliente.reset();
                ins_cliente.bind(1, std::string(l.id_cliente));
                ins_cliente.bind(2, std::string(l.nombre_cliente));
                ins_cliente.exec();
            });
            const std::int64_t p = id_de(productos, l.sku, [&] {
                ins_producto.reset();
                ins_producto.bind(1, std::string(l.sku));
                ins_producto.bind(2, std::string(l.descripcion));
                ins_producto.exec();
            });
            ins_venta.reset();
            ins_venta.bind(1, core::plataforma::texto_iso(l.fecha));
            ins_venta.bind(2, l.tipo_documento == tools::generador::TIPO_FACTURA ? "VENTA" : "AJUSTE");
            ins_venta.bind(3, c);
            ins_venta.bind(4, p);
            ins_venta.bind(5, static_cast<double>(l.cantidad));
            ins_venta.bind(6, l.venta_neta());
            ins_venta.exec();
            ++g_lineas;
        });
        tx.commit();
        return true;
    }();
    (void)listo;
}

core::forecast::ForecastService servicio() {
    return core::forecast::ForecastService(g_carpeta, 1, [] { return HOY; });
}

void BM_LeerInstantanea(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto snap = core::forecast::sales_reader::read_snapshot(servicio().sales_db(), 1, "2024-12-31");
        benchmark::DoNotOptimize(snap.hash);
        s.counters["lineas"] = static_cast<double>(snap.n_ventas);
    }
}

void BM_ConstruirPronostico(benchmark::State& s) {
    preparar();
    const auto snap = core::forecast::sales_reader::read_snapshot(servicio().sales_db(), 1, "2024-12-31");
    for (auto _ : s) {
        const auto productos = core::forecast::v3_kernel::products_from_rows(snap.rows);
        auto r = core::forecast::v3_kernel::build(productos, "2025-01");
        auto senales = core::forecast::client_evidence::get_signals(snap, "2025-01");
        benchmark::DoNotOptimize(r.productos.size() + senales.size());
        s.counters["productos"] = static_cast<double>(r.productos.size());
    }
}

void BM_EmitirPronostico(benchmark::State& s) {
    preparar();
    (void)servicio().confirm_close("2024-12");
    for (auto _ : s) {
        auto r = servicio().issue();
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK(BM_LeerInstantanea)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConstruirPronostico)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EmitirPronostico)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (std::getenv("DORVA_BENCH_PRONOSTICO_DIR") == nullptr && !g_carpeta.empty()) std::filesystem::remove_all(g_carpeta);
    return 0;
}
