// The console import: printed steps and report, the fixed seller mapping,
// duplicates and refusals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string_view>

#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context_espera.hpp"

#include "core/entrada/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "core/entrada/importador_soporte.hpp"

using namespace pruebas::importacion;

namespace {

// Runs `f` with the console printer sent to a temporary file; returns what
// was printed (and the error's text, if any, after "ERROR: ").
std::string capturar(const std::function<void()>& f) {
    // Everything `f` prints lands in this unnamed temporary file, which disappears when it is
    // closed. The printer's target is shared by the whole process, so calls to this helper must
    // not overlap or nest.
    std::FILE* tmp = std::tmpfile();
    core::plataforma::redirigir_imprimir(tmp);
    std::string error;
    // An exception from `f` stops here, so a refused import ends as text in the result instead of
    // ending the test. Only types derived from std::exception are caught; another type would pass
    // through with the printer still sent to `tmp`.
    try {
        f();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // The printer is put back before `tmp` is read and closed, on the normal road and after a
    // caught exception alike, so nothing later prints into a closed file.
    core::plataforma::redirigir_imprimir(nullptr);
    // The same stream goes from writing to reading: the C library asks for a flush or a
    // repositioning in between, and the rewind makes the reading start at the first byte.
    std::fflush(tmp);
    std::rewind(tmp);
    std::string salida;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) salida.append(buf, n);
    std::fclose(tmp);
    // The error goes after all that was printed, which lets the tests tell a refusal by the marker
    // "ERROR: " and still check the steps printed before it.
    if (!error.empty()) salida += "ERROR: " + error;
    return salida;
}

// Writes a comma-separated file into the application folder, so the test must have set that folder
// first. Each line needs its 13 cells in the order of the header. The header has both a "Vendedor"
// and a "NombreAgente" column, so that a test can see which of the two becomes the seller.
std::filesystem::path archivo_con_agente(const std::string& nombre, const std::vector<std::string>& lineas) {
    const auto ruta = core::plataforma::carpeta_aplicacion() / nombre;
    std::string texto =
        "Fecha,Documento,Tipo Documento,Estatus,Código Cliente,Nombre Cliente,Vendedor,NombreAgente,"
        "Código Producto,Descripción,Cantidad,Venta Neta,Total\n";
    for (const auto& l : lineas) texto += l + "\n";
    pruebas::escribir_archivo(ruta, texto);
    return ruta;
}

}  // namespace

// Four lines, each with its own fate: a sale, a cancelled invoice, a credit note and a sale
// without a date. The report's numbers follow from them: 4 read, less 1 cancelled, gives 3
// prepared; less 1 dateless, gives 2 inserted. The net sale is 1234.50 - 50 = 1,184.50, and with
// taxes 1432.02 - 58 = 1,374.02. The period ends on the credit note's day, 2024-01-07.
TEST(ImportadorConsola, PasosInformeYAgenteComoVendedor) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta =
        archivo_con_agente("consola.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,Luis,A1,Café,2,1234.5,1432.02",
                                           "2024-01-06,F-2,Factura,Cancelada,C2,Beto,V1,Luis,A2,Té,1,50,58",
                                           "2024-01-07,NC-1,Nota de crédito,Vigente,C1,Ana,V1,Luis,A1,Café,-1,-50,-58",
                                           ",F-3,Factura,Vigente,C1,Ana,V1,Luis,A1,Café,1,10,11.6"});
    const std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    const std::string igual(90, '=');
    // Each block must appear whole, so the order of the lines inside a block is fixed. The blocks
    // are searched one by one, from the start each time, so the order between blocks is not
    // checked here.
    for (const std::string& esperado :
         {"\n" + igual + "\n ORBEL COMERCIAL - CARGA A SQLITE\n" + igual +
              "\n\nArchivo: consola.csv\nEmpresa: EMPRESA PRUEBA\n\n"
              "1. Preparando base de datos...\n",
          std::string("\n2. Leyendo archivo completo...\n   4 filas leídas.\n3. Proponiendo mapeo...\n\n" +
                      std::string(100, '=') + "\n ORBEL COMERCIAL - PROPUESTA AUTOMÁTICA DE MAPEO\n"),
          // the mapping applied is printed before the lines are read by it
          std::string("* Campo obligatorio\n\n"
                      "4. Normalizando datos...\nAVISO | 1 línea no tiene fecha; no se guardará.\n"
                      "5. Clasificando movimientos...\n6. Creando maestros...\n   Clientes: 1\n"
                      "   Productos: 1\n\n7. Guardando ventas en SQLite...\n8. Validando resultados...\n"
                      "9. Recalculando motores y comparando antes/después...\n"
                      "   Preparando análisis comercial de la carga…\n"
                      "   Clasificando ventas y posibles bonificaciones…\n"
                      "   Recalculando motores comerciales…\n"),
          "\n" + igual + "\n CARGA COMPLETADA\n" + igual +
              "\n\nCarga ID:               1\n"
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
              "AVISO | 1 línea importable no se guardó porque no tiene fecha.\n\n"
              "OK | SQLite actualizado correctamente.\n\n"}) {
        EXPECT_NE(salida.find(esperado), std::string::npos) << salida;
    }
    EXPECT_EQ(salida.find("ERROR: "), std::string::npos) << salida;  // the import itself was not refused
    // the state stored for the load and the load's quality sentence
    const std::string estado = texto("SELECT estado_analisis FROM analisis_cargas WHERE carga_id=1");
    // The state is taken from the store and not written out here: the check is that the console
    // prints the same state that was saved, whichever it is.
    EXPECT_NE(salida.find("   Estado análisis comercial: " + estado +
                          "\nCalidad de esta carga: no hay una columna de costos incorporada al análisis.\n"),
              std::string::npos)
        << salida;
    // The seller comes from "NombreAgente" though the file also has a column named "Vendedor", and
    // the mapping is stored as confirmed with nobody asked. The client's seller below is therefore
    // the agent's name and not the code V1.
    EXPECT_EQ(texto("SELECT campo_origen||'|'||confirmado_usuario FROM mapeos WHERE campo_orbel='vendedor'"),
              "NombreAgente|1");
    EXPECT_EQ(texto("SELECT vendedor FROM clientes"), "Luis");
    // Rows are numbered as in the file, with the header as row 1: the sale is row 2 and the credit
    // note row 4. Row 3 was cancelled and row 5 has no date.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE fila_origen IN (2, 4)"), 2);

    // The contents before the second attempt, compared at the end with those after it: a repeated
    // file must leave no trace, not even the other company name.
    const std::string antes = volcado();
    const std::string dup = capturar([&] { core::importador::importar_archivo(ruta, "OTRA"); });
    // Another name for the store's one company: the banner names the company
    // the lines go to and says that the given name is not used.
    EXPECT_NE(dup.find("\nEmpresa: EMPRESA PRUEBA\nAVISO | DORVA trabaja con una sola empresa por base: las líneas se "
                       "guardan en EMPRESA PRUEBA, la empresa de esta base; el nombre 'OTRA' no se usa.\n"),
              std::string::npos)
        << dup;
    EXPECT_NE(dup.find("\nARCHIVO YA PROCESADO\n" + std::string(60, '-') +
                       "\nCarga existente: 1\nArchivo: consola.csv\nFecha: "),
              std::string::npos)
        << dup;
    EXPECT_NE(dup.find("\n\nNo se realizó una segunda carga.\n\n"), std::string::npos);
    // The repeated file is recognised before step 2, so its lines are not read again.
    EXPECT_EQ(dup.find("2. Leyendo"), std::string::npos);
    EXPECT_EQ(volcado(), antes);
}

// The cost counts cover the lines that were stored and not the lines of the file. Two of five
// lines are stored here, and the other three carry an unreadable, a negative and a zero cost, so
// counting any of them would change a number the test expects to be 0.
TEST(ImportadorConsola, CalidadDeCostosCuentaLasLineasGuardadasYSinTotalNoEsCero) {
    pruebas::nueva_carpeta_aplicacion();
    const std::string cabecera =
        "Fecha,Documento,Tipo Documento,Estatus,Código Cliente,Nombre Cliente,Código Producto,"
        "Descripción,Cantidad,Venta Neta,Costo Total\n";
    const auto ruta = core::plataforma::carpeta_aplicacion() / "costos.csv";
    // stored: a positive cost and an empty one; not stored: two cancelled lines
    // (unreadable, negative cost) and one without a date (zero cost)
    pruebas::escribir_archivo(ruta, cabecera +
                                        "2024-01-05,F-1,Factura,Vigente,C1,Ana,A1,Café,1,100,60\n"
                                        "2024-01-06,F-2,Factura,Cancelada,C2,Beto,A2,Té,1,50,abc\n"
                                        "2024-01-06,F-3,Factura,Cancelada,C2,Beto,A2,Té,1,50,-5\n"
                                        ",F-4,Factura,Vigente,C1,Ana,A1,Café,1,10,0\n"
                                        "2024-01-07,F-5,Factura,Vigente,C1,Ana,A1,Café,1,20,\n");
    const std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 2);
    // From the two stored lines, the cost 60 is both present and convertible, and the blank one is
    // empty. A blank cost is not counted as a zero.
    EXPECT_NE(
        salida.find("\nCalidad de costos de esta carga: 1 presentes, 1 convertibles, 0 ceros, 1 vacíos, 0 negativos "
                    "y 0 inválidos.\n"),
        std::string::npos)
        << salida;
    // the file has no total with taxes: the store holds NULL and the report says so
    EXPECT_NE(salida.find("Venta con impuestos:     No disponible\n"), std::string::npos) << salida;
    // SUM skips NULL and gives NULL only when no row has a value, so "-" shows that both lines
    // hold NULL. A single stored 0 would make the sum 0.
    EXPECT_EQ(texto("SELECT IFNULL(SUM(venta_con_impuestos), '-') FROM ventas"), "-");

    // a second file repeating a stored line: the duplicate is not counted either
    const auto segunda = core::plataforma::carpeta_aplicacion() / "costos2.csv";
    // The first line repeats the stored F-1 cell by cell and is left out as a duplicate; the
    // second is new, with a cost that is no number. The two files differ as a whole, so this one
    // is not refused as already processed.
    pruebas::escribir_archivo(segunda, cabecera +
                                           "2024-01-05,F-1,Factura,Vigente,C1,Ana,A1,Café,1,100,60\n"
                                           "2024-01-08,F-6,Factura,Vigente,C1,Ana,A1,Café,1,30,x\n");
    const std::string otra = capturar([&] { core::importador::importar_archivo(segunda, "OTRA"); });
    EXPECT_NE(otra.find("\nEmpresa: EMPRESA PRUEBA\nAVISO | "), std::string::npos) << otra;
    // The name given for the second load creates no company: its new line also goes to the company
    // of the first load, the one with id 1.
    EXPECT_EQ(texto("SELECT GROUP_CONCAT(nombre) FROM empresas"), "EMPRESA PRUEBA");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE empresa_id<>1"), 0);
    EXPECT_NE(otra.find("Duplicadas omitidas:                1\n"), std::string::npos) << otra;
    // Only the new line counts: its "x" is present but not convertible. With the duplicate counted
    // too, the report would say 2 present and 1 convertible.
    EXPECT_NE(
        otra.find("\nCalidad de costos de esta carga: 1 presentes, 0 convertibles, 0 ceros, 0 vacíos, 0 negativos "
                  "y 1 inválidos.\n"),
        std::string::npos)
        << otra;
}

// Two refusals that store nothing of their own: a file with a line of a document type that is not
// classified, and a file that differs in its bytes but whose lines are all stored already.
TEST(ImportadorConsola, LineaPorRevisarDeshaceElMapeoYArchivoYaGuardado) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = archivo("revisar.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116",
                                              "2024-01-06,R-1,Remisión,Vigente,C1,Ana,Luis,A1,Café,1,10,11.6"});
    const std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    // One pending line refuses the whole file, the valid invoice F-1 included. The empty tables
    // below show that the mapping and the company do not outlive the refusal, so the next import
    // starts from an empty store.
    EXPECT_NE(salida.find("ERROR: Existe 1 línea pendiente de clasificación."), std::string::npos) << salida;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM mapeos"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM empresas"), 0);

    // a different file whose lines are all stored (the same export saved again) is no load
    const auto uno = archivo("uno.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116"});
    (void)capturar([&] { core::importador::importar_archivo(uno, "EMPRESA PRUEBA"); });
    // The extra line break changes the file's bytes but adds no sale. The copy is thus not taken
    // for the same file, and the refusal has to come from comparing its lines with the stored
    // ones.
    pruebas::escribir_archivo(ruta.parent_path() / "uno_copia.csv", pruebas::leer_archivo(uno) + "\n");
    const std::string otra =
        capturar([&] { core::importador::importar_archivo(ruta.parent_path() / "uno_copia.csv", "X"); });
    EXPECT_NE(otra.find("ERROR: La línea del archivo ya está guardada en el histórico"), std::string::npos) << otra;
    // The one load is that of "uno.csv", whose output was discarded above. The count shows both
    // that it was stored and that the refused copy left neither a load nor an analysis row.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM analisis_cargas"), 1);
}

// `punto_de_fallo` is a hook the import calls with the name of the stage it has reached. The test
// uses it to act in the middle of a load: first it changes the file, then it throws. In both cases
// the tables must end empty.
TEST(ImportadorConsola, ArchivoQueCambiaDuranteLaCargaOFalloAntesDeConfirmarNoGuardanNada) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = archivo("cambia.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116"});
    // The hook is global and its lambda refers to `ruta`. This guard is declared after `ruta` and
    // so is destroyed before it, which removes the hook while the reference is still good, however
    // the test ends.
    struct Limpiar {
        ~Limpiar() { core::importador::detalle::punto_de_fallo = nullptr; }
    } limpiar;
    core::importador::detalle::punto_de_fallo = [&](std::string_view p) {
        // The stream is a temporary that closes at the end of the statement, so the added line
        // break is in the file before the import goes on from the "ventas" stage.
        if (p == "ventas") std::ofstream(ruta, std::ios::app) << "\n";
    };
    std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    EXPECT_NE(salida.find("ERROR: El archivo cambió durante la carga. No se guardó información."), std::string::npos)
        << salida;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 0);

    // The new hook takes the place of the first, so the file stays as it is during this second
    // load. As the first attempt stored nothing, the file is not refused as a repeated one and the
    // load reaches the "demo" stage.
    core::importador::detalle::punto_de_fallo = [&](std::string_view p) {
        if (p == "demo") throw core::plataforma::ErrorEjecucion("fallo en demo");
    };
    salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    EXPECT_NE(salida.find("ERROR: fallo en demo"), std::string::npos) << salida;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 0);
    // The clients are checked besides the load, because the undoing must also cover the master
    // rows and not just the row of the load.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM clientes"), 0);
}

TEST(ImportadorConsola, ArchivosRealesMalLeidosNoSeDanPorBuenos) {
    // `mensaje` also decides what is expected: when it starts with "ERROR: " the case is a
    // refusal, and `guardadas`, `venta_neta` and `consulta` are then not compared. An empty
    // `consulta` or `antes` skips its check.
    struct Caso {
        std::string nombre, contenido;
        std::int64_t guardadas;
        std::string venta_neta;                     // stored sum, "<null>" when nothing
        std::string mensaje;                        // printed warning, or the refusal after "ERROR: "
        std::string consulta = "", resultado = "";  // one more check on the stored data
        std::string antes = "";                     // printed before the commit
    };
    // The sums are chosen so that a wrong reading shows. In the first case 1234.56 + 50.00 +
    // 22.368 = 1306.928, stored as "1306.93" to two decimals; with "22,368" taken as thousands it
    // would be over 23,000. In the case of two competing columns, 999999.00 shows that "Importe"
    // was stored and not the 10 of the other one.
    const std::vector<Caso> casos = {
        // a column written with decimal commas is read by them, and said before the commit
        {"coma_decimal.csv",
         "Fecha;Cliente;Producto;Importe\n2024-01-05;Ana;Arroz;1.234,56\n2024-01-06;Beto;Frijol;50,00\n"
         "2024-01-07;Beto;Frijol;22,368\n",
         3, "1306.93",
         "4. Normalizando datos...\nAVISO | Venta Neta / Sin Impuestos (columna 'Importe'): la columna escribe los "
         "decimales con coma (2 valores como '1.234,56') y se leerá con coma decimal; 1 valor como '22,368' se leerá "
         "como 22.368, no como 22368.\n"},
        // a date column whose cells prove month first reads its ambiguous dates so
        {"mes_primero.csv", "Fecha,Cliente,Producto,Importe\n06/13/2016,Ana,Arroz,10\n06/12/2016,Beto,Frijol,5\n", 2,
         "15.00",
         "AVISO | Fecha (columna 'Fecha'): la columna escribe el mes antes del día (1 fecha como '06/13/2016'); 1 "
         "fecha como '06/12/2016' se leerá con el mes primero (2016-06-12), no como 2016-12-06.\n",
         "SELECT GROUP_CONCAT(fecha, ',') FROM (SELECT fecha FROM ventas ORDER BY fila_origen)",
         "2016-06-13,2016-06-12"},
        // two columns named for the net sale: the one taken is said with the mapping applied
        {"senuelos.csv",
         "Importe,Cliente,Producto,Costo,Total,Fecha,Venta Neta,Código Cliente\n"
         "999999,Ana,Arroz,1,999999,2024-01-05,10,C1\n",
         1, "999999.00",
         "AVISO | Columnas en competencia. Venta Neta / Sin Impuestos: se tomó 'Importe' y no 'Venta Neta' porque su "
         "encabezado es el sinónimo 'importe', que el catálogo antepone a 'venta neta'. Si la columna correcta es "
         "otra, corrige el mapeo antes de importar.\n"},
        {"titulo.csv", "Reporte de ventas de enero;;;\nFecha;Cliente;Producto;Importe\n2024-01-05;Ana;Arroz;10\n", 0,
         "<null>",
         "ERROR: No se identificó la Fecha.\nNo se identificó ningún campo de Cliente.\n"
         "No se identificó ningún campo de Producto.\nNo se identificó la Venta Neta / Sin Impuestos."},
        // refused before the commit: its notices say what would have been stored
        {"fechas_ilegibles.csv", "Fecha,Cliente,Producto,Importe\nayer,Ana,Arroz,10\n,Beto,Frijol,5\n", 0, "<null>",
         "ERROR: Ninguna línea importable tiene una fecha legible: la columna 'Fecha' tiene valores que no se pueden "
         "leer, por ejemplo 'ayer'. No se guardó información.",
         "", "",
         "AVISO | Fecha (columna 'Fecha'): 1 línea tiene una fecha que no se puede leer (por ejemplo 'ayer'); esa "
         "línea no se guardaría.\nAVISO | 1 línea no tiene fecha; no se guardaría.\n"},
        {"importes_a_medias.csv",
         "Fecha,Cliente,Producto,Importe\n2024-01-05,Ana,Arroz,100\n2024-01-06,Beto,Frijol,12..5\n"
         "2024-01-07,Ana,Arroz,abc\n2024-01-08,Ana,Arroz,\n",
         4, "100.00",
         "AVISO | 2 líneas importables tienen una venta neta que no se puede leer en la columna 'Importe' (por ejemplo "
         "'12..5'); se guardaron sin venta neta.\n"},
        // an unreadable unit price the net sale and the quantity fill is told with its formula, after the commit too
        {"precios_ilegibles.csv",
         "Fecha,Cliente,Producto,Cantidad,Precio Unitario,Importe\n2024-01-05,Ana,Arroz,2,\"12,34-\",20\n"
         "2024-01-06,Beto,Frijol,2,12.34,20\n",
         2, "40.00",
         "AVISO | 1 línea importable tiene un precio unitario que no se puede leer en la columna 'Precio Unitario' "
         "(por ejemplo '12,34-'); se guardó con el precio calculado como venta neta ÷ cantidad.\n",
         "SELECT GROUP_CONCAT(precio_unitario, ',') FROM (SELECT precio_unitario FROM ventas ORDER BY fila_origen)",
         "10.0,12.34"},
        {"fechas_a_medias.csv", "Fecha,Cliente,Producto,Importe\n2024-01-05,Ana,Arroz,100\n31/02/2024,Beto,Frijol,7\n",
         1, "100.00",
         "AVISO | 1 línea importable tiene una fecha que no se puede leer en la columna 'Fecha' (por ejemplo "
         "'31/02/2024'); esa línea no se guardó.\n\n"},
        // a line told for its unreadable date is not told again as dateless
        {"fechas_vacias_e_ilegibles.csv",
         "Fecha,Cliente,Producto,Importe\n2024-01-05,Ana,Arroz,100\n31/02/2024,Beto,Frijol,7\n,Ana,Arroz,3\n", 1,
         "100.00",
         "AVISO | 1 línea importable tiene una fecha que no se puede leer en la columna 'Fecha' (por ejemplo "
         "'31/02/2024'); esa línea no se guardó.\nAVISO | 1 línea importable no se guardó porque no tiene "
         "fecha.\n\n"},
        // the cost column keeps its cost: no negative taxes
        {"costo_total.csv", "Fecha,Cliente,Producto,Importe,Costo Total\n2024-01-05,Ana,Arroz,100,60\n", 1, "100.00",
         "\nCalidad de costos de esta carga: 1 presentes, 1 convertibles, 0 ceros, 0 vacíos, 0 negativos y 0 inválidos.\n",
         "SELECT costo_total || '|' || IFNULL(venta_con_impuestos, '-') FROM ventas", "60.0|-"},
        // order states stay states: nothing to classify by hand
        {"estado_documento.csv",
         "Fecha,Documento,Estado Documento,Cliente,Producto,Importe\n"
         "2024-01-05,F-1,Shipped,Ana,Arroz,100\n2024-01-06,F-2,On Hold,Beto,Frijol,50\n",
         2, "150.00", "La carga 1 quedó guardada sin análisis comercial.",
         "SELECT GROUP_CONCAT(estado_documento, ',') FROM (SELECT estado_documento FROM ventas ORDER BY fila_origen)",
         "Shipped,On Hold"},
        // the order line number is no product family
        {"linea_familia.csv", "Fecha,Línea,Familia,Cliente,Producto,Importe\n2024-01-05,1,Abarrotes,Ana,Arroz,100\n", 1,
         "100.00", "La carga 1 quedó guardada sin análisis comercial.", "SELECT familia FROM productos", "Abarrotes"},
    };
    for (const auto& c : casos) {
        // Each case starts from a new folder, so the counts below belong to its file alone and no
        // case meets the lines of an earlier one.
        pruebas::nueva_carpeta_aplicacion();
        const auto ruta = core::plataforma::carpeta_aplicacion() / c.nombre;
        pruebas::escribir_archivo(ruta, c.contenido);
        const std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
        EXPECT_NE(salida.find(c.mensaje), std::string::npos) << c.nombre << "\n" << salida;
        if (!c.antes.empty()) EXPECT_NE(salida.find(c.antes), std::string::npos) << c.nombre << "\n" << salida;
        const bool rechazado = c.mensaje.rfind("ERROR: ", 0) == 0;
        // Stored: "OK" (analysed, or without a real sale to cut at, said above)
        // or with the analysis pending, never both, never said when refused.
        const bool ok = salida.find("OK | SQLite") != std::string::npos;
        const bool pendiente = salida.find("PENDIENTE | Las ventas quedaron guardadas") != std::string::npos;
        // The two endings are checked together: a stored file must end with at least one of them
        // and a refused file with neither. The next check rules out both at once.
        EXPECT_EQ(ok || pendiente, !rechazado) << c.nombre;
        EXPECT_FALSE(ok && pendiente) << c.nombre;
        if (rechazado) {
            EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 0) << c.nombre;
            continue;
        }
        EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), c.guardadas) << c.nombre;
        // Formatting in SQL to two decimals keeps binary rounding out of the comparison. SUM skips
        // the lines stored without a net sale, so four lines of which one is readable still give
        // 100.00.
        EXPECT_EQ(texto("SELECT printf('%.2f', SUM(venta_neta)) FROM ventas"), c.venta_neta) << c.nombre;
        if (!c.consulta.empty()) EXPECT_EQ(texto(c.consulta), c.resultado) << c.nombre;
    }
}

// One notice for one set of cells: a value of the contrary cells' form
// that the column's reading refuses is told by the column's notice, with
// what becomes of its line, and not again as an unreadable value; after the
// commit the console says what was stored.
TEST(ImportadorConsola, UnaCeldaRechazadaSeDiceUnaVezAntesYOtraDespues) {
    pruebas::nueva_carpeta_aplicacion();
    std::string csv = "Fecha,Documento,Cliente,Producto,Importe\n";
    for (int i = 0; i < 200; ++i)
        csv += "2024-01-05,F-" + std::to_string(i) + ",Ana,Arroz," +
               (i < 197   ? "261.96"
                : i < 199 ? "\"113,33\""
                          : "\"113,328\"") +
               "\n";
    const auto ruta = core::plataforma::carpeta_aplicacion() / "coma_suelta.csv";
    pruebas::escribir_archivo(ruta, csv);
    const std::string salida = capturar([&] { core::importador::importar_archivo(ruta, "EMPRESA PRUEBA"); });
    const auto antes = salida.find(
        "1 valor como '113,328' admite las dos lecturas (113328 o 113.328) y la columna no escribe los miles con "
        "coma: no se leerá (línea 201): esa línea se guardará sin venta neta.");
    EXPECT_NE(antes, std::string::npos) << salida;
    // This is the general wording for an unreadable value, which would tell the same cell a second
    // time. The sentence after the commit names the column before its example, so it does not
    // match this text.
    EXPECT_EQ(salida.find("tiene una venta neta que no se puede leer (por ejemplo"), std::string::npos) << salida;
    const auto despues = salida.find(
        "AVISO | 1 línea importable tiene una venta neta que no se puede leer en la columna 'Importe' "
        "(por ejemplo '113,328'); se guardó sin venta neta.");
    EXPECT_NE(despues, std::string::npos) << salida;
    // The positions fix when each notice is given: the first before the sales are saved, while the
    // outcome is still ahead ("se guardará"), the second after the load is complete ("se guardó").
    EXPECT_LT(antes, salida.find("7. Guardando ventas"));
    EXPECT_GT(despues, salida.find("CARGA COMPLETADA"));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 200);
    // All 200 lines are stored, but the last one adds nothing: 51,606.12 + 226.66 = 51,832.78.
    // Reading its cell as 113.328 or as 113328 would change the sum.
    EXPECT_EQ(texto("SELECT printf('%.2f', SUM(venta_neta)) FROM ventas"),
              core::plataforma::fijo(197 * 261.96 + 2 * 113.33, 2));
}

// An import beside a store whose record another holds past the wait waits
// for it once, saying so once, and is refused with that wait's own length;
// nothing is stored.
TEST(ImportadorConsola, UnRegistroRetenidoSeEsperaUnaVezYSeDiceSuEspera) {
    namespace reg = core::bootstrap_bd::registro;
    namespace sc = core::sqlite_context;
    pruebas::nueva_carpeta_aplicacion();
    // The first load is needed for more than its line: it leaves behind the store and the record
    // file that the test opens and locks further down.
    const auto primera =
        archivo_con_agente("enero.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,Luis,A1,Café,2,1234.5,1432.02"});
    const auto segunda =
        archivo_con_agente("febrero.csv", {"2024-02-05,F-2,Factura,Vigente,C2,Beto,V1,Luis,A2,Té,1,50,58"});
    ASSERT_EQ(capturar([&] { (void)core::importador::importar_archivo(primera, "EMPRESA"); }).find("ERROR"),
              std::string::npos);
    std::mutex m;
    int esperas = 0;
    const std::string quien = "otra tarea de este mismo proceso de DORVA";
    // Adds 1 only when the text is exactly the notice for this record and this holder, so other
    // waiting notices do not count. The mutex keeps the count right whichever thread the notice
    // comes from.
    sc::fijar_aviso_de_espera([&](std::string_view motivo) {
        std::lock_guard<std::mutex> g(m);
        esperas += motivo == sc::mensaje_aviso_registro(quien);
    });
    // A wait of 600 ms keeps the test short, and the same number must appear in the refusal
    // checked below.
    reg::detalle::fijar_espera_registro_ms(600);
    // Undoes the global changes even when an ASSERT leaves the test early. It is declared after
    // `m`, `esperas` and `quien`, so it is destroyed first and the callback is gone before the
    // variables it refers to. Closing the descriptor also releases the lock.
    struct Restaurar {
        int fd = -1;
        ~Restaurar() {
            if (fd >= 0) ::close(fd);
            reg::detalle::fijar_espera_registro_ms(0);
            sc::fijar_aviso_de_espera(nullptr);
        }
    } restaurar;
    // Opened without O_CREAT: if the first load had not left the record file there, this would
    // fail and not lock a new, unrelated file.
    restaurar.fd = ::open(reg::ruta_registro(core::database::DB_PATH()).c_str(), O_RDWR);
    ASSERT_GE(restaurar.fd, 0);
    // flock belongs to the open file and not to the process, so this lock also stands against
    // another opening of the file inside this same process. That is why one process can play both
    // the holder and the one who waits.
    ASSERT_EQ(::flock(restaurar.fd, LOCK_EX), 0);
    // The lock is held until the end of the test, so the import cannot get the record late: its
    // wait has to run out.
    const std::string salida = capturar([&] { (void)core::importador::importar_archivo(segunda, "EMPRESA"); });
    EXPECT_NE(salida.find("ERROR: " + reg::mensaje_registro_ocupado(600, "Otra tarea de este mismo proceso de DORVA")),
              std::string::npos)
        << salida;
    std::lock_guard<std::mutex> g(m);
    // One notice for the whole wait: a notice repeated at each new try, or a second wait after the
    // first, would raise the count.
    EXPECT_EQ(esperas, 1);
    // Read directly and read-only, without going through the import, while the record is still
    // locked. The single load is the one of January.
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(con.execAndGet("SELECT COUNT(*) FROM cargas").getInt(), 1);
}
