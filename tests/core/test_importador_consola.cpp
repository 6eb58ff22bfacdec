// The console import: printed steps and report, the fixed seller mapping,
// duplicates and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"
#include "importador_soporte.hpp"

using namespace pruebas::importacion;

namespace {

// Runs `f` with the console printer sent to a temporary file; returns what
// was printed (and the error's text, if any, after "ERROR: ").
std::string capturar(const std::function<void()>& f) {
    // The printer's target is shared state, so every path out of `f` that throws a standard
    // exception must still reach the reset below. That is why the error is kept as text instead of
    // being allowed to escape.
    std::FILE* tmp = std::tmpfile();
    core::plataforma::redirigir_imprimir(tmp);
    std::string error;
    try {
        f();
    } catch (const std::exception& e) {
        error = e.what();
    }
    core::plataforma::redirigir_imprimir(nullptr);
    // A stream that was just written must be flushed or repositioned before it is read; rewinding
    // also makes the read start at the first printed byte.
    std::fflush(tmp);
    std::rewind(tmp);
    std::string salida;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) salida.append(buf, n);
    std::fclose(tmp);
    // The error goes after everything printed, so a test can check both the steps reached and the
    // reason for stopping. An exception with an empty message leaves no mark.
    if (!error.empty()) salida += "ERROR: " + error;
    return salida;
}

// Unlike the rows given to `archivo`, these carry both Vendedor and NombreAgente, so each line
// needs 13 fields in the order of this header. The file is written to the current application
// folder, which must therefore be set up first.
std::filesystem::path archivo_con_agente(const std::string& nombre, const std::vector<std::string>& lineas) {
    const auto ruta = core::plataforma::carpeta_aplicacion() / nombre;
    std::string texto = "Fecha,Documento,Tipo Documento,Estatus,Código Cliente,Nombre Cliente,Vendedor,NombreAgente,"
                        "Código Producto,Descripción,Cantidad,Venta Neta,Total\n";
    for (const auto& l : lineas) texto += l + "\n";
    pruebas::escribir_archivo(ruta, texto);
    return ruta;
}

}  // namespace

TEST(ImportadorConsola, PasosInformeYAgenteComoVendedor) {
    pruebas::nueva_carpeta_aplicacion();
    // One line for each outcome: a sale, a cancelled invoice, a credit note and an undated line.
    // Four are read, three prepared without the undated one, and two inserted without the
    // cancelled one. The net is 1234.50 - 50 = 1184.50 and the total 1432.02 - 58 = 1374.02. C2
    // and A2 appear only on the cancelled line, so one client and one product are reported.
    const auto ruta = archivo_con_agente(
        "consola.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,Luis,A1,Café,2,1234.5,1432.02",
                        "2024-01-06,F-2,Factura,Cancelada,C2,Beto,V1,Luis,A2,Té,1,50,58",
                        "2024-01-07,NC-1,Nota de crédito,Vigente,C1,Ana,V1,Luis,A1,Café,-1,-50,-58",
                        ",F-3,Factura,Vigente,C1,Ana,V1,Luis,A1,Café,1,10,11.6"});
    const std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    const std::string igual(90, '=');
    // The report is matched in pieces, which leaves the analysis status and whatever is printed
    // after it open.
    for (const std::string& esperado : {
             "\n" + igual + "\n ORBEL COMERCIAL - CARGA A SQLITE\n" + igual + "\n\nArchivo: consola.csv\nEmpresa: EMPRESA PRUEBA\n\n"
             "1. Preparando base de datos...\n",
             std::string("\n2. Leyendo archivo completo...\n   4 filas leídas.\n3. Proponiendo mapeo...\n"
             "4. Normalizando datos...\n5. Clasificando movimientos...\n6. Creando maestros...\n   Clientes: 1\n"
             "   Productos: 1\n\n7. Guardando ventas en SQLite...\n8. Validando resultados...\n"
             "9. Recalculando motores y comparando antes/después...\n   Estado análisis comercial: "),
             "\n" + igual + "\n CARGA COMPLETADA\n" + igual + "\n\nCarga ID:               1\n"
             "Tipo de carga:           INICIAL\n\n"
             "Filas archivo:                      4\n"
             "Filas preparadas:                   3\n"
             "Filas insertadas:                   2\n"
             "Filas excluidas:                    1\n"
             "Duplicadas omitidas:                0\n"
             "Sin fecha (no guardadas):           1\n\n"
             "Líneas VENTA DB:                    1\n"
             "Líneas AJUSTE DB:                   1\n\n"
             "Clientes en carga:                  1\n"
             "Productos en carga:                 1\n\n"
             "Periodo: 2024-01-05 a 2024-01-07\n"
             "Venta neta almacenada:   $1,184.50\n"
             "Venta con impuestos:     $1,374.02\n\n"
             "AVISO | 1 líneas importables no se guardaron porque no tienen fecha.\n\n"
             "OK | SQLite actualizado correctamente.\n\n"}) {
        EXPECT_NE(salida.find(esperado), std::string::npos) << salida;
    }
    // `capturar` adds this word when the import throws, so its absence also shows that the call
    // returned normally.
    EXPECT_EQ(salida.find("ERROR"), std::string::npos) << salida;
    // Both columns could supply the seller; NombreAgente wins and is stored as confirmed, so the
    // client gets Luis and not V1.
    EXPECT_EQ(texto("SELECT campo_origen||'|'||confirmado_usuario FROM mapeos WHERE campo_orbel='vendedor'"),
              "NombreAgente|1");
    EXPECT_EQ(texto("SELECT vendedor FROM clientes"), "Luis");
    // Source rows are counted with the header as row 1, so the sale is row 2 and the credit note
    // row 4; rows 3 and 5 were not stored.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE fila_origen IN (2, 4)"), 2);

    const std::string antes = volcado();
    // The same file is refused even under another company name, before the reading step is
    // printed, and the store's dump stays the same.
    const std::string dup = capturar([&] { core::importador::importar_archivo(ruta, "OTRA"); });
    EXPECT_NE(dup.find("\nARCHIVO YA PROCESADO\n" + std::string(60, '-') + "\nCarga existente: 1\nArchivo: consola.csv\nFecha: "),
              std::string::npos)
        << dup;
    EXPECT_NE(dup.find("\n\nNo se realizó una segunda carga.\n\n"), std::string::npos);
    EXPECT_EQ(dup.find("2. Leyendo"), std::string::npos);
    EXPECT_EQ(volcado(), antes);
}

TEST(ImportadorConsola, LineaPorRevisarDeshaceElMapeoYArchivoYaGuardado) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = archivo("revisar.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116",
                                              "2024-01-06,R-1,Remisión,Vigente,C1,Ana,Luis,A1,Café,1,10,11.6"});
    // The first line is a good sale, but one line of an unclassified type refuses the whole file.
    // The mapping and the company must not survive the refusal either.
    const std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    EXPECT_NE(salida.find("ERROR: Existen 1 líneas pendientes de clasificación."), std::string::npos) << salida;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM mapeos"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM empresas"), 0);

    // a different file whose lines are all stored: 0 inserted, checks pass
    const auto uno = archivo("uno.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116"});
    (void)capturar([&] { core::importador::importar_archivo(uno, "EMPRESA PRUEBA"); });
    // The extra line end makes the bytes differ, so this is not taken for a file already processed
    // and the import runs to its end. The single sale is then recognised as stored: 0 inserted, 1
    // omitted and a net of 0.00, which still counts as success.
    pruebas::escribir_archivo(ruta.parent_path() / "uno_copia.csv", pruebas::leer_archivo(uno) + "\n");
    const std::string otra = capturar([&] { core::importador::importar_archivo(ruta.parent_path() / "uno_copia.csv", "X"); });
    EXPECT_NE(otra.find("Tipo de carga:           INCREMENTAL"), std::string::npos) << otra;
    EXPECT_NE(otra.find("Filas insertadas:                   0\n"), std::string::npos);
    EXPECT_NE(otra.find("Duplicadas omitidas:                1\n"), std::string::npos);
    EXPECT_NE(otra.find("Venta neta almacenada:   $0.00\n"), std::string::npos);
    EXPECT_NE(otra.find("OK | SQLite actualizado correctamente."), std::string::npos);
}

TEST(ImportadorConsola, ArchivoQueCambiaDuranteLaCargaOFalloAntesDeConfirmarNoGuardanNada) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = archivo("cambia.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116"});
    // The hook is global and the lambdas below refer to the local `ruta`. Being declared after
    // `ruta`, this guard is destroyed before it, so the hook is cleared while the path still
    // exists, even if an assertion leaves the test early.
    struct Limpiar {
        ~Limpiar() { core::importador::detalle::punto_de_fallo = nullptr; }
    } limpiar;
    // Touches the source file while its import is under way; one added line end is enough for the
    // change to be noticed.
    core::importador::detalle::punto_de_fallo = [&](std::string_view p) {
        if (p == "ventas") std::ofstream(ruta, std::ios::app) << "\n";
    };
    std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    EXPECT_NE(salida.find("ERROR: El archivo cambió durante la carga. No se guardó información."), std::string::npos)
        << salida;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 0);

    // Replaces the first hook, so the file is no longer altered. The refused attempt left no load
    // behind, so the same path can be imported again and reaches the point that throws.
    core::importador::detalle::punto_de_fallo = [&](std::string_view p) {
        if (p == "demo") throw core::plataforma::ErrorEjecucion("fallo en demo");
    };
    salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    EXPECT_NE(salida.find("ERROR: fallo en demo"), std::string::npos) << salida;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 0);
    // Clients are checked as well, because a failure at this point must leave no master rows
    // behind, not just no load.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM clientes"), 0);
}
