#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The interface and the window reach the store only through core's services,
// and pass typed values, never type-erased ones.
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

std::vector<Falta> buscar(const std::filesystem::path& raiz, const std::regex& patron, int& archivos) {
    std::vector<Falta> faltas;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(raiz)) {
        const auto ext = entrada.path().extension();
        if (!entrada.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h")) continue;
        ++archivos;
        std::ifstream f(entrada.path());
        std::string linea;
        for (int n = 1; std::getline(f, linea); ++n) {
            if (std::regex_search(linea, patron)) faltas.push_back({entrada.path().string(), n, linea});
        }
    }
    return faltas;
}

TEST(Capas, LaInterfazYLaVentanaNoIncluyenSQLiteNiUsanStdAny) {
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

TEST(Capas, ElPatronReconoceLoQueBusca) {
    for (const char* si : {"#include <SQLiteCpp/SQLiteCpp.h>", "# include \"SQLiteCpp/Statement.h\"",
                           "std::any valor;", "f(const std::any& x)", "#include <any>",
                           "std::any_cast<int>(x)"}) {
        EXPECT_TRUE(std::regex_search(std::string(si), patron_prohibido())) << si;
    }
    for (const char* no : {"std::any_of(a, b, f)", "// sqlite_context", "#include <anything>", "std::any_ofs"}) {
        EXPECT_FALSE(std::regex_search(std::string(no), patron_prohibido())) << no;
    }
}

}  // namespace
