#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The interface and the window reach the store only through core's services,
// and pass typed values, never type-erased ones nor JSON.
namespace {

struct Falta {
    std::string archivo;
    int linea;
    std::string texto;
};

// An include of the SQLite wrapper, or the type-erased value (its type, its
// cast or its header).
const std::regex& patron_prohibido() {
    static const std::regex patron(R"(#\s*include\s*[<"]SQLiteCpp/|\bstd::any(_cast)?\b|#\s*include\s*<any>)");
    return patron;
}

// The JSON library: its header or its types.
const std::regex& patron_json() {
    static const std::regex patron(R"(#\s*include\s*[<"]nlohmann/|\bnlohmann::)");
    return patron;
}

std::vector<Falta> buscar(const std::filesystem::path& raiz, const std::regex& patron, int& archivos) {
    std::vector<Falta> faltas;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(raiz)) {
        const auto ext = entrada.path().extension();
        if (!entrada.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h")) continue;
        ++archivos;
        std::ifstream f(entrada.path());
        std::string linea;
        for (int n = 1; std::getline(f, linea); ++n) {
            if (std::regex_search(linea, patron) || std::regex_search(linea, patron_json()))
                faltas.push_back({entrada.path().string(), n, linea});
        }
    }
    return faltas;
}

TEST(Capas, LaInterfazYLaVentanaNoIncluyenSQLiteNiJsonNiUsanStdAny) {
    int archivos = 0;
    std::vector<Falta> faltas;
    for (const char* carpeta : {"ui", "app"}) {
        const auto encontradas = buscar(std::filesystem::path(DORVA_FUENTES) / carpeta, patron_prohibido(), archivos);
        faltas.insert(faltas.end(), encontradas.begin(), encontradas.end());
    }
    EXPECT_GT(archivos, 10) << "no source files found under " << DORVA_FUENTES;
    std::ostringstream detalle;
    for (const auto& f : faltas) detalle << f.archivo << ":" << f.linea << ": " << f.texto << "\n";
    EXPECT_TRUE(faltas.empty()) << detalle.str();
}

// What the screens' kit does once: a PDF writer, the UTF-8 conversion q() and
// tables (a view over the kit's table model, never a table of cell items).
const std::regex& patron_kit() {
    static const std::regex patron(R"(\bQPdfWriter\b|\bQString\s+q\s*\(|\bQTableWidget)");
    return patron;
}

// The lines matching `patron` in the sources under `carpetas`, outside the
// kit's own folder (unless `con_kit`) and the files in `omitir`; `archivos`
// counts those read.
std::string fuera_del_kit(std::initializer_list<const char*> carpetas, const std::regex& patron, int& archivos,
                          const std::vector<std::filesystem::path>& omitir = {}, bool con_kit = false) {
    const auto fuentes = std::filesystem::path(DORVA_FUENTES);
    std::ostringstream detalle;
    for (const char* carpeta : carpetas) {
        for (const auto& entrada : std::filesystem::recursive_directory_iterator(fuentes / carpeta)) {
            const auto ext = entrada.path().extension();
            if (!entrada.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h")) continue;
            if (!con_kit && entrada.path().parent_path() == fuentes / "ui" / "kit") continue;
            if (std::find(omitir.begin(), omitir.end(), entrada.path()) != omitir.end()) continue;
            ++archivos;
            std::ifstream f(entrada.path());
            std::string linea;
            for (int n = 1; std::getline(f, linea); ++n)
                if (std::regex_search(linea, patron))
                    detalle << entrada.path().string() << ":" << n << ": " << linea << "\n";
        }
    }
    return detalle.str();
}

TEST(Capas, FueraDelKitNadieEscribePdfNiDefineSuPropioQNiLlenaCeldas) {
    int archivos = 0;
    const std::string detalle = fuera_del_kit({"ui", "app", "tools"}, patron_kit(), archivos);
    EXPECT_GT(archivos, 10);
    EXPECT_TRUE(detalle.empty()) << detalle;
    for (const char* si :
         {"QPdfWriter writer(ruta);", "#include <QPdfWriter>", "QString q(const std::string& s) {",
          "inline QString q (const char* s)", "auto* t = new QTableWidget(0, 3);", "#include <QTableWidgetItem>"})
        EXPECT_TRUE(std::regex_search(std::string(si), patron_kit())) << si;
    for (const char* no : {"using ui::kit::q;", "QString qq(x)", "ui::kit::DocumentoPdf pdf(ruta);",
                           "const QString q = t;", "auto* t = new QTableView(this);", "MiQTableWidgetFalso x;"})
        EXPECT_FALSE(std::regex_search(std::string(no), patron_kit())) << no;
}

// A class of its own deriving from QThread: work off the interface thread
// goes through the kit's reader slot.
const std::regex& patron_hilo() {
    static const std::regex patron(R"(\b(class|struct)\s+[^;{(]*:[^;{]*\bQThread\b)");
    return patron;
}

TEST(Capas, FueraDelKitNingunaClaseDerivaDeQThread) {
    int archivos = 0;
    const std::string detalle = fuera_del_kit({"ui", "app", "tools"}, patron_hilo(), archivos);
    EXPECT_GT(archivos, 10);
    EXPECT_TRUE(detalle.empty()) << detalle;
    for (const char* si : {"class HiloLector : public QThread {", "struct Trabajo final : QThread {",
                           "class A : public QObject, protected QThread", "class B: virtual public QThread"})
        EXPECT_TRUE(std::regex_search(std::string(si), patron_hilo())) << si;
    for (const char* no : {"    : QThread(parent), trabajo_(t) {}", "class Pool : public QThreadPool {",
                           "std::unique_ptr<QThread> hilo;", "for (QThread* h : findChildren<QThread*>())",
                           "class Ventana : public QMainWindow {  // waits for each QThread"})
        EXPECT_FALSE(std::regex_search(std::string(no), patron_hilo())) << no;
}

TEST(Capas, ElPatronReconoceLoQueBusca) {
    for (const char* si : {"#include <SQLiteCpp/SQLiteCpp.h>", "# include \"SQLiteCpp/Statement.h\"", "std::any valor;",
                           "f(const std::any& x)", "#include <any>", "std::any_cast<int>(x)"}) {
        EXPECT_TRUE(std::regex_search(std::string(si), patron_prohibido())) << si;
    }
    for (const char* no : {"std::any_of(a, b, f)", "// sqlite_context", "#include <anything>", "std::any_ofs"}) {
        EXPECT_FALSE(std::regex_search(std::string(no), patron_prohibido())) << no;
    }
    for (const char* si : {"#include <nlohmann/json.hpp>", "#  include \"nlohmann/json_fwd.hpp\"",
                           "using Json = nlohmann::ordered_json;"}) {
        EXPECT_TRUE(std::regex_search(std::string(si), patron_json())) << si;
    }
    for (const char* no : {"// a_json(r) stays in core", "#include \"core/plataforma/json.hpp\""}) {
        EXPECT_FALSE(std::regex_search(std::string(no), patron_json())) << no;
    }
}

// A reading of the machine's clock: Qt's today and now, the C and C++ clocks
// that give the time of day, and the conversions of an instant to a calendar
// (a thread's processor time is no reading of the day).
// Only the program's clock (core/plataforma/fechas.cpp) reads it, so that a
// test that sets that clock reaches every date the program takes; a
// monotonic timer (steady_clock, QElapsedTimer) measures a wait and is no date.
const std::regex& patron_reloj() {
    static const std::regex patron(R"(\bQDate::currentDate\b|\bQDateTime::current\w*|\bQTime::currentTime\b|)"
                                   R"(\b(system|high_resolution|utc|tai|gps|file)_clock\b|)"
                                   R"(\b(localtime|gmtime|mktime|timegm|timelocal|gettimeofday|ftime)(_r|_s)?\s*\(|)"
                                   R"(\bclock_gettime\s*\(\s*CLOCK_REALTIME|)"
                                   R"((^|[^\w.>])(std::|::)?time\s*\(\s*(nullptr|NULL|0)?\s*\))");
    return patron;
}

TEST(Capas, SoloElRelojDelProgramaLeeElRelojDeLaMaquina) {
    const auto fuentes = std::filesystem::path(DORVA_FUENTES);
    int archivos = 0;
    const std::string detalle = fuera_del_kit({"core", "ui", "app", "consola", "tools", "bench"}, patron_reloj(),
                                              archivos, {fuentes / "core" / "plataforma" / "fechas.cpp"}, true);
    EXPECT_GT(archivos, 300);
    EXPECT_TRUE(detalle.empty()) << detalle;
    for (const char* si :
         {"const QDate hoy = QDate::currentDate();", "QDateTime::currentDateTime().toString()",
          "QDateTime::currentSecsSinceEpoch()", "auto t = std::chrono::system_clock::now();",
          "std::time_t t = std::time(nullptr);", "time(NULL)", "localtime_r(&t, &tm);", "gmtime_r(&ahora, &utc);",
          "std::mktime(&t)", "QTime::currentTime()", "clock_gettime(CLOCK_REALTIME, &ts)", "x = time();"})
        EXPECT_TRUE(std::regex_search(std::string(si), patron_reloj())) << si;
    for (const char* no :
         {"const QDate hoy = ui::kit::hoy_qt();", "std::chrono::steady_clock::now()", "core::plataforma::hoy_local()",
          "QElapsedTimer reloj;", "tiempo_total(x)", "s.tiempo(false)", "datetime('now')", "r.time(0)",
          "ahora_utc_sqlite()", "clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);"})
        EXPECT_FALSE(std::regex_search(std::string(no), patron_reloj())) << no;
}

// The chain of project headers through which `cabecera` (a path under the
// sources, e.g. "core/almacen/database.hpp") reaches the SQLite wrapper, or nothing.
// Functions of core take the connection by reference, declared ahead, so a
// screen that includes a service cannot open or run one.
std::optional<std::vector<std::string>> cadena_hasta_sqlite(
    const std::string& cabecera, std::map<std::string, std::optional<std::vector<std::string>>>& vistas) {
    if (const auto v = vistas.find(cabecera); v != vistas.end()) return v->second;
    vistas[cabecera] = std::nullopt;  // a cycle ends here
    std::ifstream f(std::filesystem::path(DORVA_FUENTES) / cabecera);
    static const std::regex wrapper(R"(#\s*include\s*[<"]SQLiteCpp/)");
    static const std::regex proyecto(R"re(#\s*include\s*"((core|tools)/[^"]+)")re");
    std::string linea;
    std::smatch m;
    std::vector<std::string> incluidas;
    while (std::getline(f, linea)) {
        if (std::regex_search(linea, wrapper)) return vistas[cabecera] = std::vector<std::string>{cabecera};
        if (std::regex_search(linea, m, proyecto)) incluidas.push_back(m[1].str());
    }
    for (const auto& i : incluidas)
        if (auto cadena = cadena_hasta_sqlite(i, vistas)) {
            cadena->insert(cadena->begin(), cabecera);
            return vistas[cabecera] = cadena;
        }
    return std::nullopt;
}

TEST(Capas, LaInterfazNoAlcanzaSQLiteAtravesDeLasCabecerasDeCore) {
    std::map<std::string, std::optional<std::vector<std::string>>> vistas;
    const std::regex incluye_core(R"re(#\s*include\s*"(core/[^"]+)")re");
    std::ostringstream faltas;
    int archivos = 0;
    for (const char* carpeta : {"ui", "app"}) {
        for (const auto& entrada :
             std::filesystem::recursive_directory_iterator(std::filesystem::path(DORVA_FUENTES) / carpeta)) {
            if (!entrada.is_regular_file()) continue;
            ++archivos;
            std::ifstream f(entrada.path());
            std::string linea;
            std::smatch m;
            while (std::getline(f, linea)) {
                if (!std::regex_search(linea, m, incluye_core)) continue;
                if (const auto cadena = cadena_hasta_sqlite(m[1].str(), vistas)) {
                    faltas << entrada.path().string();
                    for (const auto& c : *cadena) faltas << " > " << c;
                    faltas << "\n";
                }
            }
        }
    }
    EXPECT_GT(archivos, 10);
    EXPECT_TRUE(faltas.str().empty()) << faltas.str();
    // The walk itself finds the wrapper where it is.
    EXPECT_TRUE(cadena_hasta_sqlite("core/almacen/sqlite_context.hpp", vistas).has_value());
}

// The services' folders in layers: a folder includes its own headers and those
// of the folders before it, never one after it.
TEST(Capas, LosServiciosSoloIncluyenCarpetasAnteriores) {
    const std::vector<std::string> orden = {"datos",      "reglas",  "evolucion",   "tablero",
                                            "equipo",     "agenda",  "seguimiento", "evidencia",
                                            "resultados", "resumen", "pronostico",  "importacion"};
    const auto nivel = [&](const std::string& carpeta) {
        for (size_t i = 0; i < orden.size(); ++i)
            if (orden[i] == carpeta) return static_cast<int>(i);
        return -1;
    };
    const std::regex inclusion(R"re(#\s*include\s*"core/servicios/([a-z_]+)/)re");
    const auto raiz = std::filesystem::path(DORVA_FUENTES) / "core" / "servicios";
    std::ostringstream faltas;
    int archivos = 0;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(raiz)) {
        if (!entrada.is_regular_file()) continue;
        const auto relativa = std::filesystem::relative(entrada.path(), raiz);
        const std::string carpeta = relativa.begin()->string();
        ASSERT_NE(nivel(carpeta), -1) << "servicio fuera de las carpetas conocidas: " << relativa.string();
        ++archivos;
        std::ifstream f(entrada.path());
        std::string linea;
        std::smatch m;
        for (int n = 1; std::getline(f, linea); ++n) {
            if (std::regex_search(linea, m, inclusion) && nivel(m[1].str()) > nivel(carpeta))
                faltas << relativa.string() << ":" << n << ": " << linea << "\n";
        }
    }
    EXPECT_GT(archivos, 50);
    EXPECT_TRUE(faltas.str().empty()) << faltas.str();
}

// core in rooms, each including only itself and the rooms below it: the
// platform, the store, the forecast kernel, the engine settings, the Demo, the
// intake, the engines, the services. Nothing lies loose at core's root, and
// nothing reaches upward: the Demo registers its state's step with the
// store's bootstrap.
TEST(Capas, LasSalasDeCoreSoloIncluyenSalasInferiores) {
    const std::vector<std::string> orden = {"plataforma", "almacen", "forecast", "config",
                                            "demo",       "entrada", "motores",  "servicios"};
    const auto nivel = [&](const std::string& sala) {
        for (size_t i = 0; i < orden.size(); ++i)
            if (orden[i] == sala) return static_cast<int>(i);
        return -1;
    };
    const std::regex inclusion(R"re(#\s*include\s*"core/([a-z_]+)/([^"]+)")re");
    const auto raiz = std::filesystem::path(DORVA_FUENTES) / "core";
    std::ostringstream faltas;
    int archivos = 0;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(raiz)) {
        if (!entrada.is_regular_file()) continue;
        const auto relativa = std::filesystem::relative(entrada.path(), raiz);
        if (std::distance(relativa.begin(), relativa.end()) < 2) {
            faltas << "suelto en core/: " << relativa.string() << "\n";
            continue;
        }
        const std::string sala = relativa.begin()->string();
        if (nivel(sala) == -1) {
            faltas << "sala desconocida: " << relativa.string() << "\n";
            continue;
        }
        ++archivos;
        std::ifstream f(entrada.path());
        std::string linea;
        std::smatch m;
        for (int n = 1; std::getline(f, linea); ++n) {
            if (!std::regex_search(linea, m, inclusion)) continue;
            if (nivel(m[1].str()) > nivel(sala)) faltas << relativa.string() << ":" << n << ": " << linea << "\n";
        }
    }
    EXPECT_GT(archivos, 300);
    EXPECT_TRUE(faltas.str().empty()) << faltas.str();
}

}  // namespace
