// The workbook writer: texts stay texts (a client named "=1+1" is no
// formula), numbers stay numbers, and a file that cannot be written is an error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/xlsx.hpp"
#include "core/plataforma/xlsx_escritura.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace fs = std::filesystem;
using namespace core::plataforma;

// Writes a sheet of two rows and reads it back with the reader of the same library, so the cell
// types are checked through a full round trip. The header row gives the column names and is not
// counted in filas().
TEST(XlsxEscritura, TextosComoTextoYNumerosComoNumero) {
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("dorva-xlsx-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path ruta = dir / "cambios.xlsx";
    xlsx_escritura::escribir_libro(ruta, {{"Cambios",
                                           {"Cliente", "Venta", "Nota"},
                                           {{std::string("=1+1"), 1234.5, std::monostate{}},
                                            {std::string("@SUM(A1)"), std::int64_t{7}, std::string("ok")}}}});
    ASSERT_TRUE(fs::exists(ruta));
    const auto hoja = xlsx::leer_hoja(ruta, "Cambios");
    ASSERT_EQ(hoja.filas(), 2u);
    const auto& cliente = hoja.columna(0);
    EXPECT_EQ(cliente.nombre(), "Cliente");
    EXPECT_EQ(cliente.tipo(0), TipoCelda::texto);
    EXPECT_EQ(cliente.texto(0), "=1+1");
    EXPECT_EQ(cliente.texto(1), "@SUM(A1)");
    const auto& venta = hoja.columna(1);
    EXPECT_EQ(venta.tipo(0), TipoCelda::real);
    EXPECT_DOUBLE_EQ(venta.real(0), 1234.5);
    // The integer 7 is read through real_o_nan, so the test fixes its value and leaves open
    // whether the cell comes back as integer or real.
    EXPECT_DOUBLE_EQ(venta.real_o_nan(1), 7.0);
    EXPECT_TRUE(hoja.columna(2).es_nulo(0));
    EXPECT_EQ(hoja.columna(2).texto(1), "ok");
    fs::remove_all(dir);
}

TEST(XlsxEscritura, ErroresDeNombreYDeRuta) {
    // The two failures have different types: a slash in the sheet name is a bad value, while a
    // folder that does not exist is an execution error.
    EXPECT_THROW(xlsx_escritura::escribir_libro("/tmp/x.xlsx", {{"a/b", {}, {}}}), ErrorValor);
    EXPECT_THROW(xlsx_escritura::escribir_libro("/no/existe/nada/x.xlsx", {{"Hoja", {"A"}, {{std::string("x")}}}}),
                 ErrorEjecucion);
}

// A text longer than a cell holds is cut to the limit, ending in "…"; a
// workbook that cannot reach its place leaves no file behind.
TEST(XlsxEscritura, TextoLargoRecortadoYUnFalloNoDejaArchivo) {
    const fs::path dir = fs::temp_directory_path() / ("dorva-xlsx-largo-" + std::to_string(::getpid()));
    // A leftover from an earlier process with the same id would spoil the exact folder listing
    // checked at the end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string largo;
    // "é" takes two bytes in UTF-8, so 40000 characters make 80000 bytes.
    for (int i = 0; i < 40000; ++i) largo += "é";
    const fs::path ruta = dir / "cambios.xlsx";
    xlsx_escritura::escribir_libro(
        ruta, {xlsx_escritura::hoja_con_encabezado("Cambio", {{std::string("Nota"), std::string("Cliente")},
                                                              {largo, std::string("=HYPERLINK(\"x\")")}})});
    const auto hoja = xlsx::leer_hoja(ruta, "Cambio");
    ASSERT_EQ(hoja.filas(), 1u);
    const std::string leido(hoja.columna(0).texto(0));
    // The limit counts characters, not bytes: one place goes to "…" and the rest hold "é" at two
    // bytes each. The ellipsis adds three bytes, which is why the next check takes the last 3.
    EXPECT_EQ(leido.size(), (xlsx_escritura::MAXIMO_CARACTERES_CELDA - 1) * 2 + std::string("…").size());
    EXPECT_EQ(leido.substr(leido.size() - 3), "…");
    EXPECT_EQ(hoja.columna(1).texto(0), "=HYPERLINK(\"x\")");
    EXPECT_EQ(xlsx_escritura::texto_de_celda("corto"), "corto");

    // The place is taken by a folder: the workbook cannot be moved there.
    const fs::path ocupada = dir / "ocupada.xlsx";
    // The inner folder makes the target a non-empty directory, and also lets the test see that the
    // failed write left its content alone.
    fs::create_directories(ocupada / "dentro");
    EXPECT_THROW(xlsx_escritura::escribir_libro(ocupada, {{"Hoja", {"A"}, {{std::string("x")}}}}), ErrorEjecucion);
    std::vector<std::string> quedan;
    for (const auto& e : fs::directory_iterator(dir)) quedan.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before the exact
    // comparison.
    std::sort(quedan.begin(), quedan.end());
    EXPECT_EQ(quedan, (std::vector<std::string>{"cambios.xlsx", "ocupada.xlsx"}));
    EXPECT_TRUE(fs::is_directory(ocupada / "dentro"));
    fs::remove_all(dir);
}

}  // namespace
