// Speed of the sales-file intake on a generated history: read the whole file,
// normalise, classify and build the validation summary, from CSV and from
// xlsx, and the xlsx reader alone with its sheet scanner and with expat. The size is L (1,000,000 lines) unless DORVA_BENCH_TAMANO names
// another preset ("S" for a quick run). Files are written once, in a
// temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/xlsx.hpp"
#include "core/entrada/validador.hpp"
#include "tools/generador_historial.hpp"

namespace {

namespace fs = std::filesystem;

struct Archivos {
    fs::path carpeta, csv, xlsx;
    std::int64_t lineas = 0;

    Archivos() {
        const char* t = std::getenv("DORVA_BENCH_TAMANO");
        tools::generador::OpcionesGenerador o;
        o.tamano = t ? t : "L";
        o = tools::generador::resolver_opciones(o);
        lineas = o.lineas;
        carpeta = fs::temp_directory_path() / ("dorva-bench-entrada-" + std::to_string(::getpid()));
        fs::create_directories(carpeta);
        csv = carpeta / "historial.csv";
        xlsx = carpeta / "historial.xlsx";
        tools::generador::escribir_csv(o, csv);
        tools::generador::escribir_xlsx(o, xlsx);
    }
    ~Archivos() {
        std::error_code ec;
        fs::remove_all(carpeta, ec);
    }
};

Archivos& archivos() {
    static Archivos a;
    return a;
}

void validar(benchmark::State& estado, const fs::path& ruta) {
    const auto info = core::lector::inspeccionar_archivo(ruta);
    const auto propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
    std::int64_t filas = 0;
    for (auto _ : estado) {
        const auto origen = core::lector::leer_datos(ruta);
        const auto v = core::validador::preparar_validacion(origen, propuestas);
        filas = v.resumen_validacion.filas_archivo;
        benchmark::DoNotOptimize(v.resumen_validacion.venta_neta);
    }
    estado.counters["lineas"] = static_cast<double>(filas);
    estado.counters["lineas_por_s"] = benchmark::Counter(
        static_cast<double>(filas) * static_cast<double>(estado.iterations()), benchmark::Counter::kIsRate);
}

void BM_ValidarCsv(benchmark::State& estado) { validar(estado, archivos().csv); }
void BM_ValidarXlsx(benchmark::State& estado) { validar(estado, archivos().xlsx); }

// Only the workbook reader: the sheet as a table of cells.
void leer_hoja(benchmark::State& estado, bool rapido) {
    core::plataforma::xlsx::Opciones op;
    op.lector_rapido = rapido;
    std::size_t filas = 0;
    for (auto _ : estado)
        filas = core::plataforma::xlsx::leer_hoja(archivos().xlsx, "Ventas", std::nullopt, op).filas();
    estado.counters["lineas_por_s"] = benchmark::Counter(
        static_cast<double>(filas) * static_cast<double>(estado.iterations()), benchmark::Counter::kIsRate);
}

void BM_LeerXlsxEscaner(benchmark::State& estado) { leer_hoja(estado, true); }
void BM_LeerXlsxExpat(benchmark::State& estado) { leer_hoja(estado, false); }

BENCHMARK(BM_ValidarCsv)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ValidarXlsx)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LeerXlsxEscaner)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LeerXlsxExpat)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
