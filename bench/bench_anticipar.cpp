// ANTICIPAR speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years) written into the schema of a temporary application
// folder: the consolidated run from the company id (one context read, both
// branches), the same steps on an already loaded context, and the RECUPERAR
// consolidated run on the same store as the reference of this session.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/bootstrap_bd.hpp"
#include "core/config_anticipar.hpp"
#include "core/database.hpp"
#include "core/motores/anticipar_cliente_senal.hpp"
#include "core/motores/anticipar_consolidado.hpp"
#include "core/motores/anticipar_sku.hpp"
#include "core/motores/anticipar_sku_senal.hpp"
#include "core/motores/contexto_analisis.hpp"
#include "core/motores/recuperar_consolidado.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "tools/generador_historial.hpp"

namespace {

namespace gen = tools::generador;

std::filesystem::path g_carpeta;
bool g_conservar = false;
std::int64_t g_lineas = 0;

// Writes the generated history (sellers included) into the store: masters by
// their source code, one prepared insert per line, one transaction.
void escribir_historial(SQLite::Database& con) {
    SQLite::Transaction tx(con);
    con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'Bench')");
    con.exec("INSERT INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (1, 1, 'L.csv')");
    SQLite::Statement cliente(con, "INSERT INTO clientes (empresa_id, id_cliente_origen, razon_social, vendedor) "
                                   "VALUES (1, ?, ?, ?)");
    SQLite::Statement producto(con, "INSERT INTO productos (empresa_id, sku_origen, producto) VALUES (1, ?, ?)");
    SQLite::Statement venta(con, "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, "
                                 "cliente_id_orbel, producto_id_orbel, vendedor, cantidad, venta_neta) "
                                 "VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?)");
    std::unordered_map<std::string, std::int64_t> ids_cliente, ids_producto;
    auto id = [&](std::unordered_map<std::string, std::int64_t>& ids, std::string_view codigo, SQLite::Statement& st,
                  std::string_view nombre, std::string_view extra) {
        const auto [it, nuevo] = ids.try_emplace(std::string(codigo), 0);
        if (!nuevo) return it->second;
        st.reset();
        st.bind(1, std::string(codigo));
        st.bind(2, std::string(nombre));
        if (!extra.empty()) st.bind(3, std::string(extra));
        st.exec();
        return it->second = con.getLastInsertRowid();
    };
    gen::OpcionesGenerador op;
    op.tamano = "L";
    gen::generar(op, [&](const gen::LineaGenerada& l) {
        if (l.estado_documento == gen::ESTADO_CANCELADA) return;
        const std::int64_t c = id(ids_cliente, l.id_cliente, cliente, l.nombre_cliente, l.vendedor);
        const std::int64_t p = id(ids_producto, l.sku, producto, l.descripcion, {});
        venta.reset();
        venta.bind(1, core::plataforma::texto_iso(l.fecha));
        venta.bind(2, l.tipo_documento == gen::TIPO_FACTURA ? "VENTA" : "AJUSTE");
        venta.bind(3, c);
        venta.bind(4, p);
        venta.bind(5, std::string(l.vendedor));
        venta.bind(6, static_cast<double>(l.cantidad));
        venta.bind(7, l.venta_neta());
        venta.exec();
        ++g_lineas;
    });
    tx.commit();
}

// The temporary folder, the schema and the history, once per process.
// DORVA_BENCH_ANTICIPAR_DIR names a folder kept between runs instead.
void preparar() {
    static const bool listo = [] {
        if (const char* d = std::getenv("DORVA_BENCH_ANTICIPAR_DIR")) {
            g_carpeta = d;
            g_conservar = true;
            std::filesystem::create_directories(g_carpeta);
        } else {
            std::string plantilla = (std::filesystem::temp_directory_path() / "dorva-bench-anticipar-XXXXXX").string();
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
        escribir_historial(con);
        return true;
    }();
    (void)listo;
}

void por_linea(benchmark::State& s) {
    s.counters["lineas/s"] =
        benchmark::Counter(static_cast<double>(g_lineas), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole consolidated run from the company id: parameters, one context
// read, the client branch and the client-product branch, the merge.
void BM_AnticiparConsolidado(benchmark::State& s) {
    preparar();
    std::size_t filas = 0, pares = 0;
    for (auto _ : s) {
        const auto r = core::motores::anticipar_consolidado::ejecutar_anticipar_consolidado(1);
        filas = r->consolidado.filas();
        pares = r->sku->diagnostico->pares.filas();
    }
    por_linea(s);
    s.counters["clientes_anticipar"] = static_cast<double>(filas);
    s.counters["pares"] = static_cast<double>(pares);
}

// Reading the context alone (the share of the run spent on the store).
void BM_AnticiparCargarContexto(benchmark::State& s) {
    preparar();
    for (auto _ : s) benchmark::DoNotOptimize(core::motores::ContextoAnalisis::cargar(1)->lineas().filas());
    por_linea(s);
}

// The steps on an already loaded context (a fresh context each iteration, so
// the memo starts empty): `paso` 0 client branch, 1 client-product branch,
// 2 consolidation, 3 consolidation with the context read timed too.
void BM_AnticiparEnContexto(benchmark::State& s) {
    preparar();
    const auto config = core::config_anticipar::obtener_config_anticipar(1);
    for (auto _ : s) {
        if (s.range(0) != 3) s.PauseTiming();
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        if (s.range(0) != 3) s.ResumeTiming();
        switch (s.range(0)) {
            case 0:
                benchmark::DoNotOptimize(
                    core::motores::anticipar_cliente_senal::ejecutar_anticipar_cliente_senal(*ctx, config)->senales.filas());
                break;
            case 1:
                benchmark::DoNotOptimize(
                    core::motores::anticipar_sku_senal::ejecutar_anticipar_sku_senal(*ctx, config)->senales.filas());
                break;
            default:
                benchmark::DoNotOptimize(
                    core::motores::anticipar_consolidado::ejecutar_anticipar_consolidado(*ctx, config)->consolidado.filas());
        }
    }
    por_linea(s);
}

// The steps of each branch one by one on one loaded context: 0 client lines,
// 1 client events, 2 client diagnostic, 3 pair lines, 4 pair events, 5 pair
// diagnostic.
void BM_AnticiparPaso(benchmark::State& s) {
    namespace ac = core::motores::anticipar_cliente;
    namespace as = core::motores::anticipar_sku;
    preparar();
    static const auto ctx = core::motores::ContextoAnalisis::cargar(1);
    const auto config = core::config_anticipar::obtener_config_anticipar(1);
    const auto corte = ac::normalizar_fecha_corte(*ctx);
    static const auto ventas = ac::cargar_ventas(*ctx, corte);
    static const auto eventos = ac::construir_eventos_compra(ventas);
    static const auto ventas_sku = as::cargar_ventas_sku(*ctx, corte);
    static const auto eventos_sku = as::construir_eventos_sku(ventas_sku);
    for (auto _ : s) {
        switch (s.range(0)) {
            case 0: benchmark::DoNotOptimize(ac::cargar_ventas(*ctx, corte).filas()); break;
            case 1: benchmark::DoNotOptimize(ac::construir_eventos_compra(ventas).filas()); break;
            case 2: benchmark::DoNotOptimize(ac::construir_diagnostico_clientes(eventos, corte, config).filas()); break;
            case 3: benchmark::DoNotOptimize(as::cargar_ventas_sku(*ctx, corte).filas()); break;
            case 4: benchmark::DoNotOptimize(as::construir_eventos_sku(ventas_sku).filas()); break;
            default: benchmark::DoNotOptimize(as::construir_diagnostico_sku(eventos_sku, corte, config).filas());
        }
    }
}

// Reference of the same session: the RECUPERAR consolidated run on the same store.
void BM_RecuperarConsolidadoReferencia(benchmark::State& s) {
    preparar();
    for (auto _ : s)
        benchmark::DoNotOptimize(
            core::motores::recuperar_consolidado::ejecutar_recuperar_consolidado(1).recuperar.filas());
    por_linea(s);
}

BENCHMARK(BM_AnticiparConsolidado)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnticiparCargarContexto)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnticiparEnContexto)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnticiparPaso)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecuperarConsolidadoReferencia)->Unit(benchmark::kMillisecond)->Iterations(3);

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
