#pragma once
// Measures shared by the benchmark programs: the process's peak memory, a
// temporary application folder, and the reference pass of a run (one GROUP BY
// client, product, month over the generated sales).
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/almacen/database.hpp"
#include "core/plataforma/rutas.hpp"
#include "tools/historial_bench.hpp"

namespace bench {

// The process's peak resident memory so far, in MiB.
inline double pico_proceso_mib() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

// Peak resident memory since the last `reiniciar_pico` (VmHWM), in MiB;
// `sin_estado` when the process's status cannot be read.
inline double pico_mib(double sin_estado = 0) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return sin_estado;
    char linea[256];
    double kib = 0;
    while (std::fgets(linea, sizeof linea, f))
        if (std::strncmp(linea, "VmHWM:", 6) == 0) kib = std::atof(linea + 6);
    std::fclose(f);
    return kib / 1024.0;
}

// Starts a new peak from the current resident size.
inline void reiniciar_pico() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A temporary application folder named after its prefix: made and set as
// the application folder at the first `preparar`, removed by `retirar`.
class CarpetaTemporal {
public:
    explicit CarpetaTemporal(const char* prefijo) : prefijo_(prefijo) {}

    void preparar() {
        if (!carpeta_.empty()) return;
        std::string plantilla = (std::filesystem::temp_directory_path() / (prefijo_ + "-XXXXXX")).string();
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("no se pudo crear la carpeta temporal");
        carpeta_ = plantilla;
        core::plataforma::fijar_carpeta_aplicacion(carpeta_);
    }

    void retirar() const {
        std::error_code ec;
        if (!carpeta_.empty()) std::filesystem::remove_all(carpeta_, ec);
    }

private:
    std::string prefijo_;
    std::filesystem::path carpeta_;
};

// The store opened read-only, without the store's reader settings.
inline SQLite::Database abrir_solo_lectura() {
    return SQLite::Database(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
}

// The reference of the same run: each iteration opens a connection with
// `abrir` and runs one GROUP BY client, product, month pass over company 1's
// sales; the group count is the counter "grupos".
template <class Abrir>
void medir_referencia(benchmark::State& s, Abrir abrir) {
    std::int64_t grupos = 0;
    for (auto _ : s) {
        SQLite::Database con = abrir();
        grupos = tools::historial_bench::contar_grupos_referencia(con);
    }
    s.counters["grupos"] = static_cast<double>(grupos);
}

}  // namespace bench
