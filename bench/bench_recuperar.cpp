// RECUPERAR speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years) written straight into the schema of a temporary
// application folder: the read of the analysis context, the consolidated run,
// and its client and product runs. The counters lecturas_historial and
// calculos_clientes give the reads of the sales history and the client runs
// computed per iteration (one of each for a consolidated run).
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/bootstrap_bd.hpp"
#include "core/database.hpp"
#include "core/motores/contexto_analisis.hpp"
#include "core/motores/recuperar.hpp"
#include "core/motores/recuperar_consolidado.hpp"
#include "core/motores/recuperar_detalle.hpp"
#include "core/motores/recuperar_sku.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "tools/generador_historial.hpp"

namespace {

std::filesystem::path g_carpeta;
bool g_conservar = false;
std::int64_t g_lineas = 0;

// Creates the temporary folder, the schema and the history (once).
void preparar() {
    static const bool listo = [] {
        // DORVA_BENCH_RECUPERAR_DIR names a folder kept between runs (the history
        // is generated there once); otherwise a temporary folder is used and removed.
        if (const char* d = std::getenv("DORVA_BENCH_RECUPERAR_DIR")) {
            g_carpeta = d;
            g_conservar = true;
            std::filesystem::create_directories(g_carpeta);
        } else {
            std::string plantilla =
                (std::filesystem::temp_directory_path() / "dorva-bench-recuperar-XXXXXX").string();
            if (!mkdtemp(plantilla.data())) throw std::runtime_error("no se pudo crear la carpeta temporal");
            g_carpeta = plantilla;
        }
        core::plataforma::fijar_carpeta_aplicacion(g_carpeta);
        if (g_conservar && std::filesystem::exists(core::database::DB_PATH())) {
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
        SQLite::Statement ins_cliente(con,
                                      "INSERT INTO clientes (empresa_id, id_cliente_origen, razon_social, vendedor, "
                                      "segmento, zona) VALUES (1, ?, ?, ?, ?, ?)");
        SQLite::Statement ins_producto(con, "INSERT INTO productos (empresa_id, sku_origen, producto) VALUES (1, ?, ?)");
        SQLite::Statement ins_venta(con,
                                    "INSERT INTO ventas (empresa_id, carga_id, fecha, tipo_documento, "
                                    "estado_documento, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, "
                                    "cantidad, venta_neta, venta_con_impuestos) VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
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
                ins_cliente.bind(3, std::string(l.vendedor));
                ins_cliente.bind(4, std::string(l.segmento));
                ins_cliente.bind(5, std::string(l.zona));
                ins_cliente.exec();
            });
            const std::int64_t p = id_de(productos, l.sku, [&] {
                ins_producto.reset();
                ins_producto.bind(1, std::string(l.sku));
                ins_producto.bind(2, std::string(l.descripcion));
                ins_producto.exec();
            });
            const bool venta = l.tipo_documento == tools::generador::TIPO_FACTURA;
            ins_venta.reset();
            ins_venta.bind(1, core::plataforma::texto_iso(l.fecha));
            ins_venta.bind(2, std::string(l.tipo_documento));
            ins_venta.bind(3, std::string(l.estado_documento));
            ins_venta.bind(4, venta ? "VENTA" : "AJUSTE");
            ins_venta.bind(5, c);
            ins_venta.bind(6, p);
            ins_venta.bind(7, static_cast<double>(l.cantidad));
            ins_venta.bind(8, l.venta_neta());
            ins_venta.bind(9, l.total());
            ins_venta.exec();
            ++g_lineas;
        });
        tx.commit();
        return true;
    }();
    (void)listo;
}

void lineas_por_segundo(benchmark::State& s) {
    s.counters["lineas/s"] =
        benchmark::Counter(static_cast<double>(g_lineas), benchmark::Counter::kIsIterationInvariantRate);
}

// Reads of the history and client runs per iteration, from the counters
// taken before the loop.
struct Conteos {
    std::uint64_t lecturas = core::motores::ContextoAnalisis::lecturas_historial();
    std::uint64_t clientes = core::motores::recuperar::detalle::ejecuciones_clientes();

    void informar(benchmark::State& s) const {
        const double n = static_cast<double>(s.iterations());
        s.counters["lecturas_historial"] =
            static_cast<double>(core::motores::ContextoAnalisis::lecturas_historial() - lecturas) / n;
        s.counters["calculos_clientes"] =
            static_cast<double>(core::motores::recuperar::detalle::ejecuciones_clientes() - clientes) / n;
    }
};

void BM_ContextoCargar(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto ctx = core::motores::ContextoAnalisis::cargar(1);
        benchmark::DoNotOptimize(ctx->lineas().filas());
    }
    lineas_por_segundo(s);
}

void BM_RecuperarCargarDatos(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto t = core::motores::recuperar::cargar_datos(1);
        benchmark::DoNotOptimize(t.filas());
    }
    lineas_por_segundo(s);
}

void BM_RecuperarCargarDatosSku(benchmark::State& s) {
    preparar();
    for (auto _ : s) {
        auto t = core::motores::recuperar_sku::cargar_datos_sku(1);
        benchmark::DoNotOptimize(t.filas());
    }
    lineas_por_segundo(s);
}

void BM_RecuperarClientes(benchmark::State& s) {
    preparar();
    const Conteos conteos;
    for (auto _ : s) {
        auto r = core::motores::recuperar::ejecutar_recuperar(1);
        benchmark::DoNotOptimize(r.recuperar.filas());
    }
    conteos.informar(s);
    lineas_por_segundo(s);
}

void BM_RecuperarProductos(benchmark::State& s) {
    preparar();
    const Conteos conteos;
    for (auto _ : s) {
        auto r = core::motores::recuperar_sku::ejecutar_recuperar_sku(1);
        benchmark::DoNotOptimize(r.sku_abandonados.filas());
    }
    conteos.informar(s);
    lineas_por_segundo(s);
}

void BM_RecuperarConsolidado(benchmark::State& s) {
    preparar();
    std::size_t filas = 0, abandonos = 0, volumen = 0;
    const Conteos conteos;
    for (auto _ : s) {
        auto r = core::motores::recuperar_consolidado::ejecutar_recuperar_consolidado(1);
        filas = r.recuperar.filas();
        abandonos = r.detalle_sku_abandonados.filas();
        volumen = r.detalle_caida_volumen.filas();
    }
    lineas_por_segundo(s);
    conteos.informar(s);
    s.counters["clientes_recuperar"] = static_cast<double>(filas);
    s.counters["sku_abandonados"] = static_cast<double>(abandonos);
    s.counters["caidas_volumen"] = static_cast<double>(volumen);
}

BENCHMARK(BM_ContextoCargar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarCargarDatos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarCargarDatosSku)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarClientes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarProductos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarConsolidado)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!g_carpeta.empty() && !g_conservar) std::filesystem::remove_all(g_carpeta, ec);
    return 0;
}
