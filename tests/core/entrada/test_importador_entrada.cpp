// What an import lets in: a file that adds nothing is refused before any
// write, impossible dates and implausible numbers read as unreadable values,
// and a UTF-8 file with a few bad bytes stays UTF-8.
#include <gtest/gtest.h>

#include <functional>

#include "core/entrada/importador.hpp"
#include "core/plataforma/csv.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/entrada/importador_soporte.hpp"

using namespace pruebas::importacion;
namespace pf = core::plataforma;

namespace {

std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const pf::ErrorValor& e) {
        return e.what();
    }
    return "(sin error)";
}

std::string avisos(const core::cargador_ui::ResultadoImportacion& r) {
    std::string t;
    for (const auto& a : r.advertencias) t += a + "\n";
    return t;
}

}  // namespace

// A header without lines, and a file whose every line is stored already (the
// same export saved again with other bytes), are no load: validation says so
// and the commit writes nothing. One new line makes it a load again.
TEST(ImportadorEntrada, UnArchivoQueNoAgregaLineasNoEsUnaCarga) {
    pruebas::nueva_carpeta_aplicacion();
    const auto vacio = archivo("vacio.csv", {});
    EXPECT_NE(error_de([&] {
                  core::cargador_ui::comprobar_carga_nueva(validar(vacio).clasificado);
              }).find("solo trae encabezados"),
              std::string::npos);
    EXPECT_NE(error_de([&] { importar(vacio); }).find("solo trae encabezados"), std::string::npos);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas") + contar("SELECT COUNT(*) FROM mapeos"), 0);

    const std::vector<std::string> lineas = {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116",
                                             "2024-01-06,F-2,Factura,Vigente,C2,Beto,V1,A2,Té,1,50,58",
                                             "2024-01-06,F-2,Factura,Vigente,C2,Beto,V1,A2,Té,1,50,58"};
    ASSERT_EQ(importar(archivo("enero.csv", lineas)).estado, "COMPLETADA");
    const std::string antes = volcado();
    // Saved again: other bytes (CRLF line ends), the same lines.
    const auto copia = core::plataforma::carpeta_aplicacion() / "enero_copia.csv";
    std::string texto = CABECERA;
    for (const auto& l : lineas) texto += l + "\r\n";
    pruebas::escribir_archivo(copia, texto);
    const std::string esperado = "Las 3 líneas del archivo ya están guardadas en el histórico";
    EXPECT_NE(error_de([&] { core::cargador_ui::comprobar_carga_nueva(validar(copia).clasificado); }).find(esperado),
              std::string::npos);
    EXPECT_NE(error_de([&] { importar(copia); }).find(esperado), std::string::npos);
    EXPECT_EQ(volcado(), antes);  // no load, no run, no mapping written
    // Written by another system, with a cancelled document it never stores:
    // the count is of the lines it would store, and the others are told.
    auto con_cancelada = lineas;
    con_cancelada.push_back("2024-01-07,F-9,Factura,Cancelada,C1,Ana,V1,A1,Café,1,30,34.8");
    const std::string otras =
        "Las 3 líneas que el archivo guardaría ya están guardadas en el histórico (el archivo ya se cargó, quizá "
        "guardado de nuevo con otro nombre); la otra de sus 4 líneas no se guardaría (1 excluida).";
    EXPECT_NE(error_de([&] { importar(archivo("enero_otro.csv", con_cancelada)); }).find(otras), std::string::npos);
    EXPECT_EQ(volcado(), antes);

    auto mas = lineas;
    mas.push_back("2024-01-07,F-3,Factura,Vigente,C1,Ana,V1,A1,Café,1,30,34.8");
    const auto r = importar(archivo("enero_y_uno.csv", mas));
    EXPECT_EQ(r.estado, "COMPLETADA");
    EXPECT_EQ(r.filas_insertadas, 1);
    EXPECT_EQ(r.filas_duplicadas, 3);
}

// Dates before 1900 or after tomorrow, and numbers beyond any real line, are
// refused like unreadable values: the line is not stored for lack of a date,
// a quantity or cost is stored empty, and each is told by column and count.
TEST(ImportadorEntrada, FechasImposiblesYNumerosInverosimilesSeLeenComoIlegibles) {
    pruebas::nueva_carpeta_aplicacion();
    const std::string manana = pf::texto_iso(pf::hoy_local() + 1);
    const std::string pasado = pf::texto_iso(pf::hoy_local() + 2);
    const auto r = importar(archivo("fechas.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116",
                                                   "0001-01-01,F-2,Factura,Vigente,C1,Ana,V1,A1,Café,1,10,11.6",
                                                   "1899-12-31,F-3,Factura,Vigente,C1,Ana,V1,A1,Café,1,10,11.6",
                                                   "2100-01-01,F-4,Factura,Vigente,C1,Ana,V1,A1,Café,1,10,11.6",
                                                   pasado + ",F-5,Factura,Vigente,C1,Ana,V1,A1,Café,1,10,11.6",
                                                   manana + ",F-6,Factura,Vigente,C1,Ana,V1,A1,Café,1,10,11.6",
                                                   "1900-01-01,F-7,Factura,Vigente,C1,Ana,V1,A1,Café,1,10,11.6",
                                                   "2024-01-08,F-8,Factura,Vigente,C2,Beto,V1,A2,Té,1e300,50,58"}));
    EXPECT_EQ(r.estado, "COMPLETADA");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 4);
    EXPECT_EQ(texto("SELECT MIN(fecha) || '|' || MAX(fecha) FROM ventas").substr(0, 10), "1900-01-01");
    EXPECT_EQ(texto("SELECT MAX(fecha) FROM ventas").substr(0, 10), manana);
    EXPECT_EQ(texto("SELECT ifnull(cantidad, 'vacía') FROM ventas WHERE documento='F-8'"), "vacía");
    const std::string t = avisos(r);
    EXPECT_NE(t.find("4 líneas importables tienen una fecha que no se puede leer en la columna 'Fecha' (por ejemplo "
                     "'0001-01-01')"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("1 línea importable tiene una cantidad que no se puede leer en la columna 'Cantidad'"),
              std::string::npos)
        << t;
}

// Each unreadable field is told with its own article, one line or several:
// a cost is "un costo", a quantity "una cantidad"; an amount beside the net
// sale is told as well.
TEST(ImportadorEntrada, ValoresIlegiblesSeNombranConSuArticulo) {
    struct Caso {
        const char* columna;
        std::vector<const char*> costos;
        const char* aviso;
    };
    for (const Caso& caso :
         {Caso{"Costo Unitario",
               {"40", "N/A", "20"},
               "1 línea importable tiene un costo unitario que no se puede leer en la columna 'Costo Unitario' "
               "(por ejemplo 'N/A'); se guardó sin ese costo."},
          Caso{"Costo Total",
               {"80", "sin dato", "sin dato"},
               "2 líneas importables tienen un costo total que no se puede leer en la columna 'Costo Total' "
               "(por ejemplo 'sin dato'); se guardaron sin ese costo."},
          Caso{"Venta Bruta",
               {"100", "17.94-", "100"},
               "1 línea importable tiene una venta bruta que no se puede leer en la columna 'Venta Bruta' "
               "(por ejemplo '17.94-'); se guardó sin venta bruta."},
          Caso{"Total",
               {"1 160.00", "116", "1 160.00"},
               "2 líneas importables tienen una venta con impuestos que no se puede leer en la columna 'Total' "
               "(por ejemplo '1 160.00'); se guardaron sin venta con impuestos."}}) {
        pruebas::nueva_carpeta_aplicacion();
        const auto ruta = core::plataforma::carpeta_aplicacion() / "costos.csv";
        std::string texto = std::string(
                                "Fecha,Documento,Código Cliente,Nombre Cliente,Código Producto,Descripción,"
                                "Cantidad,Venta Neta,") +
                            caso.columna + "\n";
        for (std::size_t i = 0; i < caso.costos.size(); ++i)
            texto += "2024-01-0" + std::to_string(i + 5) + ",F-" + std::to_string(i) + ",C1,Ana,A1,Café,2,100," +
                     caso.costos[i] + "\n";
        pruebas::escribir_archivo(ruta, texto);
        const auto r = importar(ruta);
        EXPECT_EQ(r.estado, "COMPLETADA") << caso.columna;
        const std::string t = avisos(r);
        EXPECT_NE(t.find(caso.aviso), std::string::npos) << t;
        EXPECT_EQ(t.find("una costo"), std::string::npos) << t;
    }
}

// One bad byte in a UTF-8 file no longer turns every accented name into
// garbage: the file stays UTF-8, the bad byte becomes U+FFFD and its line is
// named. A file that is not UTF-8 at all is still read as Windows-1252.
TEST(ImportadorEntrada, UnByteInvalidoNoCambiaLaCodificacionDelArchivo) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = core::plataforma::carpeta_aplicacion() / "utf8.csv";
    pruebas::escribir_archivo(ruta, CABECERA +
                                        "2024-01-05,F-1,Factura,Vigente,C1,JOSÉ MUÑOZ,V1,A1,Café,2,100,116\n"
                                        "2024-01-06,F-2,Factura,Vigente,C2,PEÑA \xFF S.A.,V1,A2,Té,1,50,58\n");
    const auto r = importar(ruta);
    EXPECT_EQ(texto("SELECT razon_social FROM clientes WHERE id_cliente_origen='C1'"), "JOSÉ MUÑOZ");
    EXPECT_EQ(texto("SELECT razon_social FROM clientes WHERE id_cliente_origen='C2'"),
              "PEÑA " + std::string(pf::csv::REEMPLAZO) + " S.A.");
    EXPECT_NE(avisos(r).find("1 línea importable tiene bytes que no son UTF-8 válido (fila 3); se guardó"),
              std::string::npos)
        << avisos(r);

    // Nothing but Windows-1252: every accented letter read as such.
    EXPECT_EQ(pf::csv::reparar_utf8("JOS\xC9 MU\xD1OZ"), std::nullopt);
    const auto latin = core::plataforma::carpeta_aplicacion() / "latin.csv";
    pruebas::escribir_archivo(
        latin, CABECERA + "2024-02-05,F-9,Factura,Vigente,C9,JOS\xC9 MU\xD1OZ,V1,A1,Caf\xE9,2,100,116\n");
    importar(latin);
    EXPECT_EQ(texto("SELECT razon_social FROM clientes WHERE id_cliente_origen='C9'"), "JOSÉ MUÑOZ");
}
