// Column-table speed on an L-sized history generated here: 1,000,000 lines,
// 5,000 clients, 5,000 products, 4 years, fixed seed.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <random>

#include "core/plataforma/tabla.hpp"

using namespace core::plataforma;

namespace {

// Sizes every generated column and also serves as the row count behind the reported rates, so
// changing it changes the data and the rates together.
constexpr std::size_t LINEAS = 1'000'000;
constexpr int CLIENTES = 5'000;
constexpr int PRODUCTOS = 5'000;
// Day offsets run from 0 to 1459, so with a start of 2021-01-01 the last possible date is
// 2024-12-30.
constexpr int DIAS = 4 * 365;

// Lines and client master both build their key here, which is what makes the join match. Adding
// 100000 keeps the codes at one width (0 gives C100000, 4999 gives C104999), so text order agrees
// with numeric order.
std::string codigo_cliente(int c) { return "C" + std::to_string(100000 + c); }

// Built on the first call and then shared, read-only, by the benchmarks. Each one calls it before
// its timed loop, so generating the rows is never part of a measurement.
const Tabla& lineas() {
    static const Tabla t = [] {
        // The seed fixes the data only while the draws keep their order: client, product, day,
        // quantity, price. An extra or moved draw shifts every later value. The standard leaves
        // the distributions' algorithms open, so another standard library may give other rows.
        std::mt19937_64 rng(20240601);
        std::uniform_int_distribution<int> cli(0, CLIENTES - 1), prod(0, PRODUCTOS - 1), dia(0, DIAS - 1), cant(1, 40);
        // Log-normal prices are skewed: the median is e^4, about 54.6, and the mean e^4.5, about
        // 90, with a long tail of large amounts.
        std::lognormal_distribution<double> precio(4.0, 1.0);
        std::vector<std::string> cliente(LINEAS);
        std::vector<std::int64_t> cliente_n(LINEAS), producto(LINEAS), cantidad(LINEAS);
        std::vector<Fecha> fecha(LINEAS);
        std::vector<double> venta(LINEAS);
        std::vector<bool> venta_valida(LINEAS, true);
        const Fecha inicio(2021, 1, 1);
        for (std::size_t i = 0; i < LINEAS; ++i) {
            const int c = cli(rng);
            cliente[i] = codigo_cliente(c);
            // The same client number as in the text code, so grouping by either column forms the
            // same groups and the two benchmarks differ only in key type.
            cliente_n[i] = c;
            producto[i] = prod(rng);
            fecha[i] = inicio + dia(rng);
            cantidad[i] = cant(rng);
            venta[i] = static_cast<double>(cantidad[i]) * precio(rng);
            // Marks rows 0, 97, 194 and so on, 10,310 in all. The amount stays in its vector; the
            // mask passed with the column is what makes it missing.
            if (i % 97 == 0) venta_valida[i] = false;  // a few missing amounts
        }
        Tabla r;
        r.agregar_columna("cliente_id_orbel", std::move(cliente));
        r.agregar_columna("cliente_n", std::move(cliente_n));
        r.agregar_columna("producto_id_orbel", std::move(producto));
        r.agregar_columna("fecha", std::move(fecha));
        r.agregar_columna("cantidad", std::move(cantidad));
        r.agregar_columna("venta_neta", Columna(std::move(venta), venta_valida));
        return r;
    }();
    return t;
}

// One row per client with no repeated code, covering each number that a line can draw. A left join
// from the lines therefore finds exactly one match per row and keeps the row count.
const Tabla& clientes() {
    static const Tabla t = [] {
        std::vector<std::string> id, segmento;
        std::vector<std::int64_t> ruta;
        for (int c = 0; c < CLIENTES; ++c) {
            id.push_back(codigo_cliente(c));
            // The remainder by 3 spreads clients almost evenly: 1667, 1667 and 1666.
            segmento.push_back(c % 3 == 0 ? "MAYORISTA" : (c % 3 == 1 ? "DETALLE" : "INSTITUCIONAL"));
            ruta.push_back(c % 40);
        }
        Tabla r;
        r.agregar_columna("cliente_id_orbel", std::move(id));
        r.agregar_columna("segmento", std::move(segmento));
        r.agregar_columna("ruta", std::move(ruta));
        return r;
    }();
    return t;
}

// Must be called after the timed loop, when the iteration count is final. The counter is
// multiplied by the iterations and divided by the time: 10 passes in 2 s report 5,000,000 rows per
// second.
void filas_por_segundo(benchmark::State& s) {
    s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * static_cast<std::int64_t>(LINEAS));
    s.counters["filas/s"] =
        benchmark::Counter(static_cast<double>(LINEAS), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AgruparSumaClienteTexto(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        Tabla g = t.agrupar({"cliente_id_orbel"}).agregar({suma("venta_neta")});
        // Using the result keeps the compiler from dropping work whose outcome nobody reads.
        benchmark::DoNotOptimize(g.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_AgruparSumaClienteTexto)->Unit(benchmark::kMillisecond);

void BM_AgruparSumaClienteEntero(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        Tabla g = t.agrupar({"cliente_n"}).agregar({suma("venta_neta")});
        benchmark::DoNotOptimize(g.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_AgruparSumaClienteEntero)->Unit(benchmark::kMillisecond);

void BM_AgruparMedianaCliente(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        // Unlike a sum, a median cannot be kept as one running total; it depends on the group's
        // individual values.
        Tabla g = t.agrupar({"cliente_id_orbel"}).agregar({mediana("venta_neta")});
        benchmark::DoNotOptimize(g.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_AgruparMedianaCliente)->Unit(benchmark::kMillisecond);

// With 25 million possible pairs for a million lines, most groups hold a single row, so this
// stresses the creation of groups rather than accumulation within them.
void BM_AgruparClienteProductoVarios(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        Tabla g =
            t.agrupar({"cliente_id_orbel", "producto_id_orbel"})
                .agregar({suma("venta_neta"), contar_distintos("fecha").como("dias"), maximo("fecha").como("ultima")});
        benchmark::DoNotOptimize(g.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_AgruparClienteProductoVarios)->Unit(benchmark::kMillisecond);

void BM_UnirLineasConClientes(benchmark::State& s) {
    const Tabla& t = lineas();
    const Tabla& c = clientes();
    for (auto _ : s) {
        Tabla u = unir(t, c, {"cliente_id_orbel"}, Union::izquierda);
        benchmark::DoNotOptimize(u.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_UnirLineasConClientes)->Unit(benchmark::kMillisecond);

void BM_OrdenarTresClaves(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        // Only the row order is computed here. Many lines share a client and some also a date, so
        // the later keys do get compared.
        auto orden = t.orden({asc("cliente_id_orbel"), desc("fecha"), desc("venta_neta")});
        benchmark::DoNotOptimize(orden.data());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_OrdenarTresClaves)->Unit(benchmark::kMillisecond);

void BM_OrdenarTresClavesYReordenarTabla(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        // Same sort as above plus the copy of every column into that order; the gap between the
        // two results is the cost of the copy.
        Tabla o = t.tomar(t.orden({asc("cliente_id_orbel"), desc("fecha"), desc("venta_neta")}));
        benchmark::DoNotOptimize(o.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_OrdenarTresClavesYReordenarTabla)->Unit(benchmark::kMillisecond);

void BM_FiltrarPorMascara(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        // Both masks are rebuilt in each pass, so the time covers the two comparisons, their
        // combination and the copying of the kept rows.
        Tabla f = t.filtrar(t.reales("venta_neta").mayor(100.0) && t.enteros("cantidad").menor(20));
        benchmark::DoNotOptimize(f.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_FiltrarPorMascara)->Unit(benchmark::kMillisecond);

void BM_LeerConsulta(benchmark::State& s) {
    const Tabla& t = lineas();
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    con.setBusyTimeout(5000);
    con.exec(
        "CREATE TABLE lineas (cliente_id_orbel TEXT, cliente_n INTEGER, producto_id_orbel INTEGER, fecha TEXT,"
        " cantidad INTEGER, venta_neta REAL)");
    {
        // Filling happens once, outside the timed loop. One transaction spares SQLite a commit per
        // statement, and the inner block closes it before the reads start.
        SQLite::Transaction tx(con);
        escribir_tabla(con, "lineas", t);
        tx.commit();
    }
    for (auto _ : s) {
        // SQLite has no date type and the table stores this column as TEXT, so the reader is told
        // to turn it back into dates.
        Tabla r = leer_consulta(con, "SELECT * FROM lineas", {}, {{"fecha", TipoColumna::fecha}});
        benchmark::DoNotOptimize(r.filas());
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_LeerConsulta)->Unit(benchmark::kMillisecond);

void BM_EscribirTabla(benchmark::State& s) {
    const Tabla& t = lineas();
    for (auto _ : s) {
        // A new in-memory database for each pass gives every write an empty table. Opening it,
        // creating the table, committing and closing are therefore inside the measured time.
        SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        con.exec(
            "CREATE TABLE lineas (cliente_id_orbel TEXT, cliente_n INTEGER, producto_id_orbel INTEGER,"
            " fecha TEXT, cantidad INTEGER, venta_neta REAL)");
        SQLite::Transaction tx(con);
        escribir_tabla(con, "lineas", t);
        tx.commit();
    }
    filas_por_segundo(s);
}
BENCHMARK(BM_EscribirTabla)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
