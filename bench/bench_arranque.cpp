// Start-up to the main window's first paint, timed from the process's own
// start: each iteration starts this program again as a child
// (`--arranque <carpeta>`), which runs the program's start over that
// application folder offscreen (the store's preparation before the window,
// the window built and shown, as `dorva` does) and ends itself at the main
// window's first paint; the parent times from the spawn to the child's end.
// The full integrity check, which starts on a worker once the window shows,
// is not part of it.
//
// Arg 0: an empty store (a new folder, made by one untimed start first).
// Arg 1: the folder named by DORVA_BENCH_ARRANQUE_DIR, e.g. a copy of an
// analysed L history (the start prepares the store and may write to it:
// never a folder that must stay as it is); skipped when unset.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "principal_bench.hpp"
#include "app/iniciar_app.hpp"
#include "app/ventana_principal.hpp"
#include "core/plataforma/memoria.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* ARG_HIJO = "--arranque";

// The child's end at the main window's first paint: nothing else of the
// process (its teardown, the worker's check) is timed.
class FinAlPintar : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && qobject_cast<app::VentanaPrincipal*>(o)) {
            std::fflush(nullptr);
            std::_Exit(0);
        }
        return QObject::eventFilter(o, e);
    }
};

int hijo(int argc, char** argv, const char* carpeta) {
    core::plataforma::ajustar_asignador();  // as the program's main
    ::setenv("DORVA_BASE_DIR", carpeta, 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacion(argc, argv);
    QApplication::setApplicationName("DORVA");
    app::instalar_traducciones_qt();
    FinAlPintar fin;
    aplicacion.installEventFilter(&fin);
    // A start that never paints (a refusal box, a failure) ends as a failure.
    QTimer::singleShot(60000, [] { std::_Exit(3); });
    app::arrancar_app();
    return 2;  // the loop ended without a paint
}

// Seconds from the spawn to the child's end; negative when it failed.
double lanzar(const std::string& carpeta) {
    const std::string yo = fs::read_symlink("/proc/self/exe").string();
    std::string a0 = yo, a1 = ARG_HIJO, a2 = carpeta;
    char* argumentos[] = {a0.data(), a1.data(), a2.data(), nullptr};
    const auto inicio = std::chrono::steady_clock::now();
    // The store's preparation prints its report: not on the bench's output.
    posix_spawn_file_actions_t acciones;
    ::posix_spawn_file_actions_init(&acciones);
    ::posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, yo.c_str(), &acciones, nullptr, argumentos, environ);
    ::posix_spawn_file_actions_destroy(&acciones);
    if (r != 0) return -1;
    int estado = 0;
    if (::waitpid(pid, &estado, 0) != pid) return -1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? s : -1;
}

void BM_ArranqueHastaVentanaPintada(benchmark::State& estado) {
    const bool historia = estado.range(0) != 0;
    std::string carpeta;
    fs::path temporal;
    if (historia) {
        const char* d = std::getenv("DORVA_BENCH_ARRANQUE_DIR");
        if (!d || !*d) {
            estado.SkipWithError("DORVA_BENCH_ARRANQUE_DIR no indica una carpeta con historia");
            return;
        }
        carpeta = d;
    } else {
        std::string plantilla = (fs::temp_directory_path() / "dorva-bench-arranque-XXXXXX").string();
        if (!::mkdtemp(plantilla.data())) {
            estado.SkipWithError("no se pudo crear la carpeta temporal");
            return;
        }
        temporal = plantilla;
        carpeta = plantilla;
    }
    // One untimed start: the empty folder gets its store, the history's file is in the page cache.
    bool ok = lanzar(carpeta) >= 0;
    for (auto _ : estado) {
        if (!ok) break;
        const double s = lanzar(carpeta);
        if (s < 0) {
            ok = false;
            break;
        }
        estado.SetIterationTime(s);
    }
    if (!ok) estado.SkipWithError("el programa no llegó a pintar su ventana");
    if (!temporal.empty()) {
        std::error_code ec;
        fs::remove_all(temporal, ec);
    }
}
BENCHMARK(BM_ArranqueHastaVentanaPintada)
    ->ArgName("historia")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], ARG_HIJO) == 0) return hijo(argc, argv, argv[2]);
    return bench::ejecutar(argc, argv, [] {});
}
