// PRIORIZAR speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years) written into the schema of a temporary application
// folder as the RECUPERAR bench does: the standard base run, and the base with
// grow value, each on a fresh analysis context (one read of the history) in
// operating mode, as run persistence runs it. lecturas_historial counts the
// reads of the sales history per iteration.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/bootstrap_bd.hpp"
#include "core/config_crecer.hpp"
#include "core/database.hpp"
#include "core/motores/contexto_analisis.hpp"
#include "core/motores/crecer.hpp"
#include "core/motores/modo_operativo.hpp"
#include "core/motores/priorizar_base.hpp"
#include "core/motores/priorizar_base_valor.hpp"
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
        // DORVA_BENCH_PRIORIZAR_DIR names a folder kept between runs (the history
        // is generated there once); otherwise a temporary folder is used and removed.
        if (const char* d = std::getenv("DORVA_BENCH_PRIORIZAR_DIR")) {
            g_carpeta = d;
            g_conservar = true;
            std::filesystem::create_directories(g_carpeta);
        } else {
            std::string plantilla =
                (std::filesystem::temp_directory_path() / "dorva-bench-priorizar-XXXXXX").string();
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

void informar(benchmark::State& s, std::uint64_t lecturas_antes, std::size_t filas) {
    s.counters["lineas/s"] =
        benchmark::Counter(static_cast<double>(g_lineas), benchmark::Counter::kIsIterationInvariantRate);
    s.counters["lecturas_historial"] =
        static_cast<double>(core::motores::ContextoAnalisis::lecturas_historial() - lecturas_antes) /
        static_cast<double>(s.iterations());
    s.counters["filas_base"] = static_cast<double>(filas);
}

void BM_PriorizarBase(benchmark::State& s) {
    preparar();
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto lecturas = core::motores::ContextoAnalisis::lecturas_historial();
    std::size_t filas = 0;
    for (auto _ : s) {
        core::motores::crecer::limpiar_cache_crecer();
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        filas = core::motores::priorizar_base::ejecutar_priorizar_base(*ctx)->base.filas();
    }
    informar(s, lecturas, filas);
}

void base_valor(benchmark::State& s) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto lecturas = core::motores::ContextoAnalisis::lecturas_historial();
    std::size_t filas = 0, filas_crecer = 0;
    double valor = 0;
    for (auto _ : s) {
        core::motores::crecer::limpiar_cache_crecer();
        const auto ctx = core::motores::ContextoAnalisis::cargar(1);
        const auto r = core::motores::priorizar_base_valor::ejecutar_priorizar_base_valor(*ctx);
        filas = r->base.filas();
        valor = r->validacion.valor_total_crecer;
        filas_crecer = static_cast<std::size_t>(r->validacion.filas_crecer);
    }
    informar(s, lecturas, filas);
    s.counters["valor_total_crecer"] = valor;
    s.counters["filas_crecer"] = static_cast<double>(filas_crecer);
}

// With the default grow settings the generated history gives CRECER no
// candidate; without a minimum penetration every candidate is monetised.
void BM_PriorizarBaseValor(benchmark::State& s) {
    preparar();
    base_valor(s);
}

void BM_PriorizarBaseValorSinPenetracionMinima(benchmark::State& s) {
    preparar();
    core::config_crecer::actualizar_config_crecer(1, {{"penetracion_minima", core::plataforma::Valor{0.0}}});
    base_valor(s);
    core::config_crecer::restablecer_config_crecer(1);
}

BENCHMARK(BM_PriorizarBase)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriorizarBaseValor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriorizarBaseValorSinPenetracionMinima)->Unit(benchmark::kMillisecond)->Iterations(1);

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
