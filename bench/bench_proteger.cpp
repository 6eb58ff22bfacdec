// VIZAZIZO speed on an L-sized history (1,000,000 lines, 5,000 clients,
// 5,000 products, 4 years) generated into an in-memory analysis context with
// every engine line column: the economic base and the price signal chain
// (base, window, peer references, gaps, current state, signals) and the whole
// consolidated run, each on a fresh context so nothing is reused between
// iterations.
//
// With DORVA_BENCH_RECUPERAR_DIR naming the folder where bench_recuperar keeps
// its generated store, the price signal is also measured from the store (one
// read of the history into a context, then the chain), beside RECUPERAR on
// the same data.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/motores/proteger/proteger_consolidado.hpp"
#include "core/motores/proteger/proteger_precio_senal.hpp"
#include "core/plataforma/rutas.hpp"
#include "tools/generador_historial.hpp"
#include "principal_bench.hpp"

namespace {

using core::motores::ContextoAnalisis;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
namespace gen = tools::generador;
namespace proteger = core::motores::proteger;

// Column vectors of the engine lines, filled from the generator.
struct Columnas {
    // The vectors run in parallel: index i in each of them belongs to the same sales line. A field
    // added here needs its push_back in the generator callback, or its column ends up with a
    // different length from the rest.
    std::vector<std::int64_t> venta_id, carga_id, cliente, producto;
    std::vector<Fecha> fecha;
    std::vector<std::string> documento, linea, tipo, estado, tratamiento, vendedor, canal, segmento, zona;
    std::vector<double> cantidad, bruta, descuento, neta, con_impuestos, precio, costo_unitario;
};

// Builds the table on the first call and returns the same one afterwards, so the generator runs
// once per process however many benchmarks ask for it. Callers get a const reference and must copy
// it if they need a table of their own.
const Tabla& lineas_l() {
    static const Tabla t = [] {
        Columnas c;
        std::unordered_map<std::string, std::int64_t> clientes, productos;
        // Turns a text key into a dense numeric id, starting at 1 in order of first appearance.
        // With an empty map, keys A, B, A give 1, 2, 1: try_emplace leaves an existing entry as it
        // is, so a repeated key returns the id it already had. Clients and products use separate
        // maps and therefore number independently.
        auto id_de = [](std::unordered_map<std::string, std::int64_t>& m, std::string_view k) {
            return m.try_emplace(std::string(k), static_cast<std::int64_t>(m.size() + 1)).first->second;
        };
        gen::OpcionesGenerador op;
        op.tamano = "L";
        gen::generar(op, [&](const gen::LineaGenerada& l) {
            // Cancelled lines are dropped before any vector grows, which keeps the lengths equal.
            // The rates are based on the rows kept, not on the lines generated.
            if (l.estado_documento == gen::ESTADO_CANCELADA) return;
            c.venta_id.push_back(l.numero);
            c.carga_id.push_back(1);
            c.fecha.push_back(l.fecha);
            c.documento.emplace_back(l.documento);
            c.linea.push_back(std::to_string(l.partida));
            c.tipo.emplace_back(l.tipo_documento);
            c.estado.emplace_back(l.estado_documento);
            // Any document type other than TIPO_FACTURA is labelled as an adjustment.
            c.tratamiento.emplace_back(l.tipo_documento == gen::TIPO_FACTURA ? "VENTA" : "AJUSTE");
            c.cliente.push_back(id_de(clientes, l.id_cliente));
            c.producto.push_back(id_de(productos, l.sku));
            c.vendedor.emplace_back(l.vendedor);
            c.canal.emplace_back(l.canal);
            c.segmento.emplace_back(l.segmento);
            c.zona.emplace_back(l.zona);
            c.cantidad.push_back(static_cast<double>(l.cantidad));
            // The generator holds these amounts as integer cents, while the columns hold currency
            // units: 12345 becomes 123.45.
            c.bruta.push_back(double(l.venta_bruta_centavos) / 100.0);
            c.descuento.push_back(double(l.descuento_centavos) / 100.0);
            c.neta.push_back(l.venta_neta());
            c.con_impuestos.push_back(l.total());
            c.precio.push_back(double(l.precio_unitario_centavos) / 100.0);
            c.costo_unitario.push_back(l.costo_unitario());
        });
        // The length has to be taken before the moves below, because c.fecha can't be relied on
        // for its size once it has been moved from.
        const std::size_t n = c.fecha.size();
        Tabla t;
        t.agregar_columna("venta_id", Columna(std::move(c.venta_id)));
        t.agregar_columna("carga_id", Columna(std::move(c.carga_id)));
        t.agregar_columna("fecha", Columna(std::move(c.fecha)));
        t.agregar_columna("documento", Columna(std::move(c.documento)));
        t.agregar_columna("linea_documento", Columna(std::move(c.linea)));
        t.agregar_columna("tipo_documento", Columna(std::move(c.tipo)));
        t.agregar_columna("estado_documento", Columna(std::move(c.estado)));
        t.agregar_columna("tratamiento_movimiento", Columna(std::move(c.tratamiento)));
        t.agregar_columna("cliente_id_orbel", Columna(std::move(c.cliente)));
        t.agregar_columna("producto_id_orbel", Columna(std::move(c.producto)));
        t.agregar_columna("vendedor", Columna(std::move(c.vendedor)));
        t.agregar_columna("canal", Columna(std::move(c.canal)));
        t.agregar_columna("segmento", Columna(std::move(c.segmento)));
        t.agregar_columna("zona", Columna(std::move(c.zona)));
        t.agregar_columna("cantidad", Columna(std::move(c.cantidad)));
        t.agregar_columna("venta_bruta", Columna(std::move(c.bruta)));
        t.agregar_columna("descuento", Columna(std::move(c.descuento)));
        t.agregar_columna("venta_neta", Columna(std::move(c.neta)));
        // No generated values feed this column or costo_total. They are created from a type and
        // the row count alone, so that they exist with the same length as the others.
        t.agregar_columna("impuestos", Columna(core::plataforma::TipoColumna::real, n));
        t.agregar_columna("venta_con_impuestos", Columna(std::move(c.con_impuestos)));
        t.agregar_columna("precio_unitario", Columna(std::move(c.precio)));
        t.agregar_columna("costo_unitario", Columna(std::move(c.costo_unitario)));
        t.agregar_columna("costo_total", Columna(core::plataforma::TipoColumna::real, n));
        return t;
    }();
    return t;
}

// Each call copies the whole table, which leaves the shared one intact for the next iteration.
// This is costly, so the timed benchmarks call it with the clock paused.
core::motores::Contexto contexto() { return ContextoAnalisis::desde_tablas(1, lineas_l().copia(), Tabla(), Tabla()); }

// Only the company is set; every other setting keeps its ConfigProteger default.
core::config_proteger::ConfigProteger parametros() {
    core::config_proteger::ConfigProteger c;
    c.empresa_id = 1;
    return c;
}

void lineas_por_segundo(benchmark::State& s, std::size_t lineas) {
    // The library multiplies the value by the iterations and divides by the measured time:
    // 1,000,000 lines over 3 iterations in 6 seconds show as 500,000 per second.
    s.counters["lineas/s"] =
        benchmark::Counter(static_cast<double>(lineas), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProtegerBase(benchmark::State& s) {
    // Fetching the table before the loop keeps its generation out of the measured time. The base
    // only reads it, so no copy per iteration is needed.
    const Tabla& lineas = lineas_l();
    for (auto _ : s) benchmark::DoNotOptimize(proteger::preparar_base_proteger(lineas).movimientos.filas());
    lineas_por_segundo(s, lineas.filas());
}

void BM_ProtegerPrecioSenal(benchmark::State& s) {
    const std::size_t n = lineas_l().filas();
    std::size_t senales = 0, ventana = 0;
    for (auto _ : s) {
        s.PauseTiming();
        auto ctx = contexto();
        s.ResumeTiming();
        // ctx and r are destroyed at the end of the loop body with the clock running, so releasing
        // them counts in the result.
        const auto r = proteger::ejecutar_proteger_precio_senal(*ctx, parametros());
        senales = r->senales.filas();
        ventana = r->actual->precio->datos.filas();
    }
    lineas_por_segundo(s, n);
    s.counters["lineas_ventana"] = static_cast<double>(ventana);
    s.counters["senales"] = static_cast<double>(senales);
}

// The whole consolidated run (price, isolated margin, erosion, detail and
// client table) on one fresh context.
void BM_ProtegerConsolidado(benchmark::State& s) {
    const std::size_t n = lineas_l().filas();
    std::size_t clientes = 0, detalle = 0, margen = 0, erosion = 0;
    for (auto _ : s) {
        s.PauseTiming();
        auto ctx = contexto();
        s.ResumeTiming();
        const auto r = proteger::ejecutar_proteger_consolidado(*ctx, parametros());
        // The counts are overwritten on each pass, so the counters report the last run rather than
        // a sum.
        clientes = r->clientes.filas();
        detalle = r->detalle_senales.filas();
        margen = r->margen.senales().filas();
        erosion = r->erosion->senales.filas();
    }
    lineas_por_segundo(s, n);
    s.counters["clientes"] = static_cast<double>(clientes);
    s.counters["senales"] = static_cast<double>(detalle);
    s.counters["senales_margen"] = static_cast<double>(margen);
    s.counters["senales_erosion"] = static_cast<double>(erosion);
}

// The whole step from the store that bench_recuperar generated, when named.
void BM_ProtegerPrecioSenalDesdeAlmacen(benchmark::State& s) {
    const char* d = std::getenv("DORVA_BENCH_RECUPERAR_DIR");
    if (!d) {
        s.SkipWithError("DORVA_BENCH_RECUPERAR_DIR no está definido");
        // SkipWithError only marks the benchmark as skipped; the return is what leaves the
        // function.
        return;
    }
    // The folder is set before DB_PATH() is asked for, so that the check and the run both use the
    // named store.
    core::plataforma::fijar_carpeta_aplicacion(d);
    if (!std::filesystem::exists(core::database::DB_PATH())) {
        s.SkipWithError("sin almacen generado por bench_recuperar");
        return;
    }
    std::size_t senales = 0;
    // Nothing is paused here, so reading the history is part of the time.
    for (auto _ : s) senales = proteger::ejecutar_proteger_precio_senal(1)->senales.filas();
    s.counters["senales"] = static_cast<double>(senales);
}

// A fixed count of 3 replaces the library's own search for an iteration count, which keeps these
// long runs bounded.
BENCHMARK(BM_ProtegerBase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProtegerPrecioSenal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProtegerConsolidado)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProtegerPrecioSenalDesdeAlmacen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The final callback is empty because this program creates no folder to remove.
    return bench::ejecutar(argc, argv, [] {});
}
