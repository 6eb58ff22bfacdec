// Import of an L-sized history (1,000,000 lines, 5,000 clients, 5,000
// products, 4 years) generated as CSV: reading and validation, the commit
// alone, and — in the same run, for comparison — a bare insert of the same
// stored rows into the same table layout (one prepared statement, one
// transaction, the same page cache), which is the floor the commit is
// measured against.
//
// DORVA_BENCH_TAMANO=S runs the same on the S history (50,000 lines);
// DORVA_BENCH_LINEAS=N changes the number of lines of the chosen size.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "medidas_bench.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/servicios/importacion/cargador_ui.hpp"
#include "core/almacen/database.hpp"
#include "core/entrada/importador.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/entrada/validador.hpp"
#include "tools/generador_historial.hpp"
#include "principal_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

double segundos(Reloj::time_point desde) { return std::chrono::duration<double>(Reloj::now() - desde).count(); }

// CPU seconds of the calling thread (the whole import runs on it); on a
// loaded machine the wall clock also counts the time spent waiting for a core.
double cpu_hilo() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Entorno {
    fs::path raiz;
    fs::path csv;
    std::string tamano = "L";
    int carpetas = 0;

    Entorno() {
        std::FILE* nulo = std::fopen("/dev/null", "w");
        core::plataforma::redirigir_imprimir(nulo);
        if (const char* t = std::getenv("DORVA_BENCH_TAMANO"); t && *t) tamano = t;
        std::string plantilla = (fs::temp_directory_path() / "dorva-bench-importador-XXXXXX").string();
        if (!mkdtemp(plantilla.data())) std::abort();
        raiz = plantilla;
        csv = raiz / ("historial_" + tamano + ".csv");
        tools::generador::OpcionesGenerador o;
        o.tamano = tamano;
        o.semilla = 7;
        if (const char* n = std::getenv("DORVA_BENCH_LINEAS"); n && *n) o.lineas = std::atoi(n);
        tools::generador::escribir_csv(o, csv);
    }
    ~Entorno() {
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }
    // The same history as xlsx, written on first use.
    fs::path xlsx() {
        const fs::path x = raiz / ("historial_" + tamano + ".xlsx");
        if (!fs::exists(x)) {
            tools::generador::OpcionesGenerador o;
            o.tamano = tamano;
            o.semilla = 7;
            if (const char* n = std::getenv("DORVA_BENCH_LINEAS"); n && *n) o.lineas = std::atoi(n);
            tools::generador::escribir_xlsx(o, x);
        }
        return x;
    }
    // A fresh application folder.
    fs::path nueva_carpeta() {
        const fs::path c = raiz / ("app" + std::to_string(++carpetas));
        fs::create_directories(c);
        core::plataforma::fijar_carpeta_aplicacion(c);
        return c;
    }
};

Entorno& entorno() {
    static Entorno e;
    return e;
}

using Valor = std::variant<std::monostate, std::int64_t, double, std::string>;

// The stored sales rows (the 36 written columns) of a database, in order.
std::vector<std::vector<Valor>> leer_ventas(const fs::path& bd, std::vector<std::string>& columnas) {
    SQLite::Database con(bd.string(), SQLite::OPEN_READONLY, 5000);
    SQLite::Statement q(con, "SELECT * FROM ventas ORDER BY venta_id");
    columnas.clear();
    for (int i = 0; i < q.getColumnCount(); ++i) {
        const std::string n = q.getColumnName(i);
        if (n != "venta_id" && n != "fecha_importacion") columnas.push_back(n);
    }
    std::vector<std::vector<Valor>> filas;
    while (q.executeStep()) {
        std::vector<Valor> f;
        f.reserve(columnas.size());
        for (int i = 0; i < q.getColumnCount(); ++i) {
            const std::string n = q.getColumnName(i);
            if (n == "venta_id" || n == "fecha_importacion") continue;
            const auto c = q.getColumn(i);
            if (c.isNull()) f.emplace_back(std::monostate{});
            else if (c.isInteger()) f.emplace_back(c.getInt64());
            else if (c.isFloat()) f.emplace_back(c.getDouble());
            else f.emplace_back(c.getString());
        }
        filas.push_back(std::move(f));
    }
    return filas;
}

// Inserts the rows into `ventas` of a fresh database with the same schema
// (masters and load copied first, untimed); returns the seconds of the insert.
double insercion_directa(const fs::path& origen, double& cpu_s) {
    std::vector<std::string> columnas;
    const auto filas = leer_ventas(origen, columnas);
    entorno().nueva_carpeta();
    (void)core::bootstrap_bd::asegurar_base_actual();
    SQLite::Database con = core::database::conectar();
    core::importador::detalle::preparar_conexion_importacion(con);
    core::sqlite_context::adjuntar(con, origen, "origen", true);
    for (const char* t : {"empresas", "cargas", "clientes", "productos"}) {
        con.exec(std::string("INSERT INTO main.") + t + " SELECT * FROM origen." + t);
    }
    con.exec("DETACH DATABASE origen");

    std::string sql = "INSERT INTO ventas (";
    std::string marcas;
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        sql += (i ? ", " : "") + columnas[i];
        marcas += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marcas + ")";

    const auto inicio = Reloj::now();
    const double cpu_inicio = cpu_hilo();
    core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
    sqlite3* db = con.getHandle();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) std::abort();
    for (const auto& f : filas) {
        for (std::size_t j = 0; j < f.size(); ++j) {
            const int k = static_cast<int>(j) + 1;
            const Valor& v = f[j];
            if (std::holds_alternative<std::int64_t>(v)) sqlite3_bind_int64(st, k, std::get<std::int64_t>(v));
            else if (std::holds_alternative<double>(v)) sqlite3_bind_double(st, k, std::get<double>(v));
            else if (std::holds_alternative<std::string>(v)) {
                const auto& s = std::get<std::string>(v);
                sqlite3_bind_text(st, k, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            } else sqlite3_bind_null(st, k);
        }
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    t.confirmar();
    cpu_s = cpu_hilo() - cpu_inicio;
    return segundos(inicio);
}

// Arg 0: the CSV history; 1: the same history as xlsx.
void BM_Importacion(benchmark::State& estado) {
    Entorno& e = entorno();
    const fs::path archivo = estado.range(0) ? e.xlsx() : e.csv;
    for (auto _ : estado) {
        e.nueva_carpeta();
        bench::reiniciar_pico();
        const double base_mib = bench::pico_mib();
        const auto inicio = Reloj::now();
        const double cpu_inicio = cpu_hilo();
        const auto info = core::lector::inspeccionar_archivo(archivo);
        const auto propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
        auto validacion = core::validador::preparar_validacion(core::lector::leer_datos(archivo), propuestas);
        const double t_validar = segundos(inicio);
        const double cpu_validar = cpu_hilo() - cpu_inicio;
        const double pico_validar = bench::pico_mib();

        bench::reiniciar_pico();
        const auto inicio_commit = Reloj::now();
        const double cpu_inicio_commit = cpu_hilo();
        // Per-step timers: the wall and CPU seconds from the previous named
        // point of the commit to each one.
        auto previo = inicio_commit;
        double cpu_previo = cpu_inicio_commit;
        core::importador::detalle::punto_de_fallo = [&](std::string_view punto) {
            const auto ahora = Reloj::now();
            const double cpu_ahora = cpu_hilo();
            estado.counters["paso_s_" + std::string(punto)] = std::chrono::duration<double>(ahora - previo).count();
            estado.counters["paso_cpu_s_" + std::string(punto)] = cpu_ahora - cpu_previo;
            previo = ahora;
            cpu_previo = cpu_ahora;
        };
        const auto r = core::cargador_ui::importar_desde_interfaz(
            archivo, "EMPRESA PRUEBA", propuestas, std::move(validacion.clasificado), validacion.lecturas);
        core::importador::detalle::punto_de_fallo = nullptr;
        const double t_commit = segundos(inicio_commit);
        const double cpu_commit = cpu_hilo() - cpu_inicio_commit;
        const double t_total = segundos(inicio);
        const double pico_commit = bench::pico_mib();
        if (r.estado != "COMPLETADA") estado.SkipWithError("la carga no se completó");

        rusage uso{};
        getrusage(RUSAGE_SELF, &uso);
        // Resident peaks of the process during each phase (the resident size
        // when the phase began included).
        estado.counters["memoria_inicio_MiB"] = base_mib;
        estado.counters["memoria_pico_importacion_MiB"] = std::max(pico_validar, pico_commit);
        estado.counters["memoria_pico_leer_validar_MiB"] = pico_validar;
        estado.counters["memoria_pico_confirmacion_MiB"] = pico_commit;
        estado.counters["memoria_pico_proceso_MiB"] = static_cast<double>(uso.ru_maxrss) / 1024.0;
        estado.counters["segundos_leer_validar_confirmar"] = t_total;
        const double lineas = static_cast<double>(r.filas_archivo);
        estado.counters["lineas"] = lineas;
        estado.counters["segundos_leer_validar"] = t_validar;
        estado.counters["segundos_confirmacion"] = t_commit;
        estado.counters["cpu_s_leer_validar"] = cpu_validar;
        estado.counters["cpu_s_confirmacion"] = cpu_commit;
        estado.counters["cpu_s_leer_validar_confirmar"] = cpu_validar + cpu_commit;
        estado.counters["lineas_s_leer_validar_confirmar"] = lineas / t_total;
        if (estado.range(0) == 0) {
            // The floor, once: the same stored rows into the same layout.
            double cpu_directa = 0;
            const double t_directa = insercion_directa(core::database::DB_PATH(), cpu_directa);
            estado.counters["segundos_insercion_directa"] = t_directa;
            estado.counters["cpu_s_insercion_directa"] = cpu_directa;
            estado.counters["confirmacion_vs_directa"] = t_commit / t_directa;
        }
    }
}
BENCHMARK(BM_Importacion)->ArgName("xlsx")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::ejecutar(argc, argv, [] {});
}
