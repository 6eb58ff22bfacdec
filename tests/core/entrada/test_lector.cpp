/*
 * Checks the path from a CSV or Excel file on disk to a table with labelled, typed columns, and
 * the exact message given when a file is refused. The tests write their input first, as raw bytes
 * for CSV and through xlsxwriter or hand-written XML parts for workbooks, then read it back.
 * leer_datos gives the full table and inspeccionar_archivo a short sample with the file's details,
 * and several tests hold both to the same labels or errors. Where limits or the choice between the
 * two sheet readers matter, xlsx::leer_hoja is called directly with its options.
 */
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/entrada/lector.hpp"
#include "core/entrada/validador.hpp"
#include "core/plataforma/csv.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/xlsx.hpp"
#include "soporte/entorno.hpp"
#include "core/entrada/entrada_soporte.hpp"

using namespace core::plataforma;
using namespace core::lector;
namespace fs = std::filesystem;

namespace {

// Asks for a folder on each call, so files written by two calls should not be taken for
// neighbours. Tests that need several files side by side request the folder once and build the
// paths themselves.
fs::path escribir(const std::string& nombre, const std::string& contenido) {
    const fs::path ruta = pruebas::nueva_carpeta_aplicacion() / nombre;
    pruebas::escribir_archivo(ruta, contenido);
    return ruta;
}

// Turns the outcome into text so that a missing error fails as a readable mismatch with "(sin
// error)". Something thrown that is not a std::exception passes through to the test framework.
std::string mensaje_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(sin error)";
}

}  // namespace

TEST(LectorArchivo, ValidaExistenciaAntesQueExtension) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // "no.txt" is wrong twice, missing and of an unsupported extension. Getting the not-found
    // error proves which check runs first.
    EXPECT_THROW(validar_archivo(carpeta / "no.txt"), ErrorArchivoNoEncontrado);
    EXPECT_EQ(mensaje_de([&] { validar_archivo(carpeta / "no.txt"); }),
              "No se encontró el archivo:\n" + (carpeta / "no.txt").string());
    // The message shows the extension in lower case, so "a.TXT" is reported as ".txt". Without an
    // extension that place stays blank.
    for (const auto& [nombre, ext] :
         std::vector<std::pair<std::string, std::string>>{{"a.xls", ".xls"}, {"a.TXT", ".txt"}, {"sinextension", ""}}) {
        const auto r = escribir(nombre, "x");
        EXPECT_EQ(mensaje_de([&] { validar_archivo(r); }),
                  "Formato no compatible: " + ext + "\nOrbel admite .xlsx, .xlsm y .csv");
    }
    // The extension is compared without regard to case, while the file name is reported as it is
    // on disk.
    const auto csv_mayus = escribir("VENTAS.CSV", "a,b\n1,2\n");
    const auto info = inspeccionar_archivo(csv_mayus);
    EXPECT_EQ(info.extension, ".csv");
    EXPECT_EQ(info.nombre_archivo, "VENTAS.CSV");
    EXPECT_TRUE(info.hojas.empty());
    EXPECT_FALSE(info.hoja_usada.has_value());
}

// The header literal is split after \xF3 because a hex escape takes every hex digit that follows:
// joined to "digo", the d would become part of the escape.
TEST(LectorCsv, DetectaSeparadorCodificacionYTipos) {
    // semicolons, Windows-1252 header, integers, reals, codes with leading zeros
    std::string cp =
        "Fecha;Cliente;Descripci\xF3n;Importe;C\xF3"
        "digo\r\n2024-01-05;Ana;Caf\xE9;1200.5;007\r\n2024-01-06;Luis;T\xE9;30;012\r\n";
    auto t = _leer_csv(escribir("cp.csv", cp));
    // An assertion and not an expectation, because the lines below look columns up by these names.
    ASSERT_EQ(t.nombres(), (std::vector<std::string>{"Fecha", "Cliente", "Descripción", "Importe", "Código"}));
    EXPECT_EQ(t.filas(), 2u);
    EXPECT_EQ(t.columna("Descripción").texto(0), "Café");
    // One fractional field makes the whole column real, so the integer-looking 30 in the second
    // row is read as 30.0.
    EXPECT_EQ(t.columna("Importe").tipo_inferido(), TipoInferido::real);
    EXPECT_DOUBLE_EQ(t.columna("Importe").real_o_nan(1), 30.0);
    // Leading zeros make the column text. As a number, 007 would become 7 and the code would be
    // lost.
    EXPECT_EQ(t.columna("Código").tipo_inferido(), TipoInferido::texto);
    EXPECT_EQ(t.columna("Código").texto(0), "007");

    // commas, UTF-8 with BOM, missing values, integers
    auto u = _leer_csv(escribir("bom.csv",
                                "\xEF\xBB\xBF"
                                "id,nombre,cant\n1,\"Pérez, Juan\",3\n2,,\n"));
    ASSERT_EQ(u.nombres(), (std::vector<std::string>{"id", "nombre", "cant"}));
    EXPECT_EQ(u.columna("id").tipo_inferido(), TipoInferido::entero);
    EXPECT_EQ(u.columna("nombre").texto(0), "Pérez, Juan");
    // The record "2,," has an id, so it stays as a row and its two empty fields become nulls. The
    // null does not turn cant into a real column: its 3 is still read as an integer.
    EXPECT_TRUE(u.columna("nombre").es_nulo(1));
    EXPECT_TRUE(u.columna("cant").es_nulo(1));
    EXPECT_EQ(u.columna("cant").entero(0), 3);

    // numbers first and a text later: the column is text and keeps every field as written
    auto m = _leer_csv(escribir("mezcla.csv", "cod,n\n12,1\n1.50,\n\"7\",3\nA7,4\n"));
    // The type is settled over the whole column, not by its first cells. "A7" in the last row
    // makes the earlier fields text too, and "1.50" keeps the zero that a number would have
    // dropped.
    ASSERT_EQ(m.columna("cod").tipo_inferido(), TipoInferido::texto);
    EXPECT_EQ(m.columna("cod").texto(0), "12");
    EXPECT_EQ(m.columna("cod").texto(1), "1.50");
    EXPECT_EQ(m.columna("cod").texto(2), "7");
    EXPECT_EQ(m.columna("cod").texto(3), "A7");
    EXPECT_EQ(m.columna("n").tipo_inferido(), TipoInferido::entero);
    EXPECT_TRUE(m.columna("n").es_nulo(1));

    // a byte cp1252 does not define (0x81) in the header: read as latin1
    auto l = _leer_csv(escribir("l1.csv", "a\x81|b\n1|2\n"));
    // In latin1 the byte 0x81 is code point U+0081, which UTF-8 writes as the two bytes C2 81.
    EXPECT_EQ(l.nombres().front(), "a\xC2\x81");
    EXPECT_EQ(l.num_columnas(), 2u);
}

TEST(LectorCsv, ComillasSaltosMezcladosYCeldaGrande) {
    const std::string grande(1 << 20, 'x');
    // Records here end in \r\n, \n and a lone \r within one file, and a quoted field holds a line
    // break of its own. A reader that fixed one line ending from the first line would join or
    // split records.
    const std::string texto =
        "a,b,c\r\n1,\"dos\nlineas\",\"con \"\"comillas\"\"\"\n\n2,x,y\r3,\"" + grande + "\",z\n,,\n";
    auto t = _leer_csv(escribir("m.csv", texto));
    ASSERT_EQ(t.filas(), 3u);  // the blank line and the record of empty fields are skipped
    EXPECT_EQ(t.columna("b").texto(0), "dos\nlineas");
    EXPECT_EQ(t.columna("c").texto(0), "con \"comillas\"");
    // Index 1 is the record "2,x,y": the blank line before it takes no row number.
    EXPECT_EQ(t.columna("a").entero(1), 2);
    EXPECT_EQ(t.columna("b").texto(2).size(), grande.size());
    EXPECT_EQ(t.columna("c").texto(2), "z");
}

TEST(LectorCsv, EncabezadosRecortadosVaciosYRepetidos) {
    auto t = _leer_csv(escribir("h.csv", " Fecha ,,Fecha,\xC2\xA0Total\n1,2,3,4\n"));
    // Trimming comes before the search for repeats, and it includes the no-break space (C2 A0). So
    // " Fecha " and "Fecha" collide and the second gets ".1". An empty label is named after its
    // position counted from zero.
    EXPECT_EQ(t.nombres(), (std::vector<std::string>{"Fecha", "Unnamed: 1", "Fecha.1", "Total"}));
    // the sample and the full read label the columns alike
    const auto ruta = escribir("h2.csv", " Fecha ,Importe\n2024-01-01,5\n2024-01-02,6\n");
    auto [muestra, hoja] = leer_muestra(ruta);
    EXPECT_EQ(muestra.nombres(), leer_datos(ruta).nombres());
    EXPECT_EQ(inspeccionar_archivo(ruta).columnas, (std::vector<std::string>{"Fecha", "Importe"}));
}

TEST(LectorCsv, RespetaElLimiteDeFilas) {
    std::string texto = "a;b\n";
    for (int i = 0; i < 100; ++i) texto += std::to_string(i) + ";x\n";
    const auto ruta = escribir("n.csv", texto);
    // The second argument is the sheet, which a CSV does not have, so it is left empty to reach
    // the row limit.
    EXPECT_EQ(leer_datos(ruta, std::nullopt, 7).filas(), 7u);
    EXPECT_EQ(leer_datos(ruta).filas(), 100u);
    // The inspection holds a sample of 5 rows. Its row count says nothing about the 100 rows in
    // the file.
    EXPECT_EQ(inspeccionar_archivo(ruta).muestra.filas(), 5u);
    EXPECT_EQ(obtener_encabezados(ruta).first, (std::vector<std::string>{"a", "b"}));
}

TEST(LectorArchivo, EntradasMalasDanUnErrorClaro) {
    const std::string prefijo_csv = "No fue posible leer el archivo CSV.\nÚltimo error: ";
    struct Caso {
        std::string nombre, contenido, esperado;
    };
    // The length is given because the bytes include nulls. Built from the literal alone, the
    // string would stop at the first one and the null-byte case would not be tested.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12);
    const std::vector<Caso> casos = {
        {"vacio.csv", "", prefijo_csv + "El archivo está vacío: no tiene encabezados ni registros."},
        {"blancos.csv", "\xEF\xBB\xBF \r\n\r\n",
         prefijo_csv + "El archivo está vacío: no tiene encabezados ni registros."},
        {"binario.csv", png, prefijo_csv + "El archivo contiene bytes nulos: no es un archivo de texto CSV."},
        {"comillas.csv", "a,b\n1,\"abierta\n2,3\n", prefijo_csv + "Hay comillas sin cerrar desde la línea 2."},
        {"anchos.csv", "a,b\n1,2\n1,2,3\n", prefijo_csv + "La línea 3 tiene 3 campos y el encabezado 2."},
        {"texto.xlsx", "esto no es un libro",
         "El archivo no es un libro de Excel válido (.xlsx o .xlsm) o está dañado."},
        {"cifrado.xlsx", cfb,
         "El libro de Excel está protegido con contraseña o cifrado. Guárdalo sin contraseña como .xlsx e inténtalo de nuevo."},
        {"truncado.xlsm", std::string("PK\x03\x04\x14\0\0\0", 8),
         "El archivo no es un libro de Excel válido (.xlsx o .xlsm) o está dañado."},
    };
    for (const auto& c : casos) {
        const auto ruta = escribir(c.nombre, c.contenido);
        // Reading and inspecting must refuse a file in the same words, so both are run on it. The
        // sample has to reach the fault as well, which these short files ensure.
        EXPECT_EQ(mensaje_de([&] { leer_datos(ruta); }), c.esperado) << c.nombre;
        EXPECT_EQ(mensaje_de([&] { inspeccionar_archivo(ruta); }), c.esperado) << c.nombre;
    }
    // a header without data rows is a file without records, not an error
    const auto solo = escribir("solo.csv", "Fecha,Cliente,Importe\n");
    const auto info = inspeccionar_archivo(solo);
    EXPECT_EQ(info.numero_columnas, 3u);
    EXPECT_EQ(info.muestra.filas(), 0u);
}

TEST(LectorXlsx, LibroEscritoPorOtraAplicacion) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto ruta = carpeta / "ventas.xlsx";
    lxw_workbook* wb = workbook_new(ruta.c_str());
    lxw_worksheet* primera = workbook_add_worksheet(wb, "Ventas");
    lxw_worksheet* segunda = workbook_add_worksheet(wb, "Notas");
    lxw_format* fecha = workbook_add_format(wb);
    // A workbook stores a date as a plain number. The cell's number format is what lets the reader
    // return fecha_hora and not a number.
    format_set_num_format(fecha, "dd/mm/yyyy");
    worksheet_write_string(primera, 0, 0, " Fecha ", nullptr);
    worksheet_write_string(primera, 0, 1, "Cliente", nullptr);
    // A numeric header cell must still become a label; this one is expected as the text "2024".
    worksheet_write_number(primera, 0, 2, 2024, nullptr);
    worksheet_write_string(primera, 0, 3, "Importe", nullptr);
    worksheet_write_string(primera, 0, 4, "Activo", nullptr);
    // Row i of the data holds 1 + i March, client 1234 + i and amount 10.5 * i. The checks below
    // follow from this: row 2 is 3 March, row 7 has client 1241 and row 3 has 31.5.
    for (int i = 0; i < 8; ++i) {
        lxw_datetime d = {2024, 3, 1 + i, 0, 0, 0};
        worksheet_write_datetime(primera, 1 + i, 0, &d, fecha);
        worksheet_write_number(primera, 1 + i, 1, 1234 + i, nullptr);
        worksheet_write_string(primera, 1 + i, 2, "x", nullptr);
        worksheet_write_number(primera, 1 + i, 3, 10.5 * i, nullptr);
        worksheet_write_boolean(primera, 1 + i, 4, i % 2, nullptr);
    }
    worksheet_write_string(segunda, 0, 0, "otra", nullptr);
    // Makes the second sheet the one Excel would open on. The reader must still take the first
    // sheet in the book when none is named.
    worksheet_activate(segunda);
    // xlsxwriter writes the file when the workbook is closed, so nothing can be read from the path
    // before this succeeds.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    EXPECT_EQ(obtener_hojas(ruta), (std::vector<std::string>{"Ventas", "Notas"}));
    const auto info = inspeccionar_archivo(ruta);
    EXPECT_EQ(info.hoja_usada, "Ventas");
    EXPECT_EQ(info.columnas, (std::vector<std::string>{"Fecha", "Cliente", "2024", "Importe", "Activo"}));
    EXPECT_EQ(info.muestra.filas(), 5u);
    const auto t = leer_datos(ruta);
    ASSERT_EQ(t.filas(), 8u);
    EXPECT_EQ(t.nombres(), info.muestra.nombres());
    const auto& f = t.columna("Fecha");
    ASSERT_EQ(f.tipo(2), TipoCelda::fecha_hora);
    EXPECT_EQ(f.fecha_hora(2).texto(), "2024-03-03");
    EXPECT_EQ(t.columna("Cliente").tipo(0), TipoCelda::entero);
    EXPECT_EQ(t.columna("Cliente").entero(7), 1241);
    // 10.5 * i gives whole amounts in the even rows and fractions in the odd ones. The column as a
    // whole must come out real.
    EXPECT_EQ(t.columna("Importe").tipo_inferido(), TipoInferido::real);
    EXPECT_DOUBLE_EQ(t.columna("Importe").real_o_nan(3), 31.5);
    EXPECT_EQ(t.columna("Activo").tipo_inferido(), TipoInferido::booleano);
    EXPECT_EQ(mensaje_de([&] { leer_datos(ruta, std::string("Otra")); }), "La hoja 'Otra' no existe.");
    EXPECT_EQ(leer_datos(ruta, std::string("Notas")).nombres(), (std::vector<std::string>{"otra"}));
}

TEST(LectorXlsx, CeldasEnLineaCompartidasErroresYBase1904) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    pruebas::LibroManual libro;
    // Shifts the origin of the date serials: with this flag serial 0 is 1 January 1904, and the
    // same number falls 1,462 days later than in a 1900 workbook.
    libro.base_1904 = true;
    libro.compartidos = {"Fecha", "Producto", "Caf&#233;"};
    // A cell's s attribute is a zero-based index into cellXfs, so s="1" leads to format 164 and
    // s="2" to 165. Both codes contain a d that must not count, in the quoted "día" and in the
    // bracketed Red; only 164 has real date letters besides.
    libro.estilos =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\">"
        "<numFmt numFmtId=\"164\" formatCode=\"&quot;día&quot; d-mmm-yy\"/><numFmt numFmtId=\"165\" formatCode=\"[Red]0.00\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";
    // row 3 is empty and skipped; a cell written beyond the header gets its own label
    libro.hojas = {
        {"Hoja1",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
         "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>2</v></c><c r=\"C2\" s=\"2\"><v>1500</v></c></row>"
         "<row r=\"3\"></row>"
         "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>45000.5</v></c><c r=\"B4\" t=\"inlineStr\"><is><r><t>Té </t></r><r><t>verde</t></r></is></c>"
         "<c r=\"C4\" t=\"e\"><v>#N/A</v></c><c r=\"E4\" t=\"str\"><f>A1</f><v>extra</v></c></row>"}};
    const auto ruta = carpeta / "manual.xlsx";
    libro.guardar(ruta);
    const auto t = leer_datos(ruta);
    // The cell in E4 widens the table to five columns. Column D has neither a header nor a cell,
    // yet it still takes a label so that positions stay aligned.
    EXPECT_EQ(t.nombres(), (std::vector<std::string>{"Fecha", "Producto", "Importe", "Unnamed: 3", "Unnamed: 4"}));
    ASSERT_EQ(t.filas(), 2u);
    EXPECT_EQ(t.columna("Fecha").fecha_hora(0).texto(), "1904-01-01");
    // The fraction of a serial is the time of day, so .5 is noon.
    EXPECT_EQ(t.columna("Fecha").fecha_hora(1).texto(), "2027-03-16 12:00:00");
    EXPECT_EQ(t.columna("Producto").texto(0), "Café");
    // The text is split over two formatted runs. They are joined as they stand, and the blank that
    // ends the first must survive.
    EXPECT_EQ(t.columna("Producto").texto(1), "Té verde");
    EXPECT_EQ(t.columna("Importe").entero(0), 1500);  // a coloured number format is no date
    // An error cell is kept as its text and not turned into a null, so later steps can tell it
    // from an empty one.
    EXPECT_EQ(t.columna("Importe").texto(1), "#N/A");
    EXPECT_TRUE(t.columna("Unnamed: 4").es_nulo(0));
    EXPECT_EQ(t.columna("Unnamed: 4").texto(1), "extra");
}

TEST(LectorXlsx, LibrosDanadosOPeligrosos) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    pruebas::LibroManual malo;
    // The second row closes while its cell is still open, which makes the sheet's XML malformed
    // after a valid header row.
    malo.hojas = {{"H", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row><row><c><v>1</c></row>"}};
    malo.guardar(carpeta / "malo.xlsx");
    // rfind with position 0 returns 0 only if the message starts with this text. What follows the
    // line number is left out of the check.
    EXPECT_EQ(mensaje_de([&] {
                  leer_datos(carpeta / "malo.xlsx");
              }).rfind("El libro de Excel está dañado: el XML de xl/worksheets/sheet1.xml no es válido (línea 1", 0),
              0u);

    pruebas::LibroManual vacio;
    vacio.hojas = {{"Vacía", ""}};
    vacio.guardar(carpeta / "vacio.xlsx");
    EXPECT_EQ(mensaje_de([&] { leer_datos(carpeta / "vacio.xlsx"); }),
              "La hoja 'Vacía' está vacía: no tiene encabezados ni registros.");

    pruebas::LibroManual sin_hojas;
    sin_hojas.guardar(carpeta / "sinhojas.xlsx");
    EXPECT_EQ(mensaje_de([&] { leer_datos(carpeta / "sinhojas.xlsx"); }), "El archivo Excel no contiene hojas.");

    // This file is a valid zip, so it passes as a container and fails only when the workbook part
    // is looked for.
    pruebas::crear_zip(carpeta / "sinlibro.xlsx", {{"hola.txt", "hola"}});
    EXPECT_EQ(mensaje_de([&] { leer_datos(carpeta / "sinlibro.xlsx"); }),
              "El libro de Excel está dañado: falta la parte xl/workbook.xml.");

    // a part that inflates beyond the bound is refused, whatever its header says
    pruebas::LibroManual bomba;
    bomba.hojas = {
        {"H", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>" + std::string(4 << 20, ' ')}};
    bomba.guardar(carpeta / "bomba.xlsx");
    // The limit is lowered to 1 MiB so that 4 MiB of blanks are enough to pass it.
    xlsx::Opciones op;
    op.limite_parte = 1 << 20;
    EXPECT_EQ(mensaje_de([&] { xlsx::leer_hoja(carpeta / "bomba.xlsx", "H", std::nullopt, op); }),
              "El libro de Excel no se leerá: la parte xl/worksheets/sheet1.xml ocupa más de 1 MB al descomprimirse "
              "(posible archivo malicioso).");
    // The same file reads with the default limits, which shows that the refusal came from the
    // bound and not from a fault in the workbook.
    EXPECT_EQ(xlsx::leer_hoja(carpeta / "bomba.xlsx", "H").nombres(), (std::vector<std::string>{"a"}));

    // a 1 MB inline cell reads whole
    pruebas::LibroManual grande;
    grande.hojas = {
        {"H",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" +
             std::string(1 << 20, 'z') + "</t></is></c></row>"}};
    grande.guardar(carpeta / "grande.xlsx");
    // The cell is 1 MiB, well under the 16 MB cell limit, and its size must come back unchanged.
    EXPECT_EQ(leer_datos(carpeta / "grande.xlsx").columna("a").texto(0).size(), std::size_t(1) << 20);
}

namespace {

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long kb_de_estado(const std::string& campo) {
    // Linux only. Where the file cannot be opened or has no such field, the loop finds nothing and
    // the result is -1.
    std::ifstream f("/proc/self/status");
    std::string linea;
    // Matching from the start of the line with the colon avoids fields that merely contain the
    // name. stol skips the blanks before the number and stops at the unit after it.
    while (std::getline(f, linea))
        if (linea.rfind(campo + ":", 0) == 0) return std::stol(linea.substr(campo.size() + 1));
    return -1;
}

}  // namespace

TEST(LectorXlsx, CeldaDeGigabytesSeRechazaSinRetenerla) {
    // a 2 MB workbook whose one cell inflates to 2 GiB of blanks: both sheet readers stop at the cell
    // limit while inflating, holding a bounded amount of memory, wherever the cell's text sits
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const std::string encabezado = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
    struct Caso {
        std::string nombre, hoja;
        std::vector<std::string> compartidos;
    };
    // The same blanks are placed in a plain value, in the second run of an inline text, in the
    // shared strings and inside a tag. Each goes through a different piece of parsing, so a limit
    // kept in one does not cover the others.
    const std::vector<Caso> casos = {
        {"numero", encabezado + "<row r=\"2\"><c r=\"A2\"><v>" + pruebas::RELLENO + "</v></c></row>", {}},
        {"en_linea",
         encabezado + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>x</t></r><r><t>" + pruebas::RELLENO +
             "</t></r></is></c></row>",
         {}},
        {"compartido", encabezado + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>", {pruebas::RELLENO}},
        // blanks inside the cell's tag: too long for the scanner, and expat would keep the tag whole
        {"etiqueta", encabezado + "<row r=\"2\"><c r=\"A2\"" + pruebas::RELLENO + "><v>1</v></c></row>", {}},
    };
    for (const auto& c : casos) {
        pruebas::LibroManual libro;
        libro.hojas = {{"H", c.hoja}};
        libro.compartidos = c.compartidos;
        const auto ruta = carpeta / (c.nombre + ".xlsx");
        // 2048 is the filler in MiB, which makes the 2 GiB. The check below keeps the compressed
        // file under 4 MiB, so its size on disk gives no hint of what it holds.
        pruebas::crear_zip_con_relleno(ruta, libro.partes(), 2048);
        EXPECT_LT(fs::file_size(ruta), 4u << 20) << c.nombre;
        for (const bool rapido : {true, false}) {
            xlsx::Opciones op;
            op.lector_rapido = rapido;
            { std::ofstream("/proc/self/clear_refs") << "5"; }  // restarts the peak from the current size
            // Read after the peak was reset, so the difference taken below is the growth caused by
            // this one reading and not by earlier cases. The braces above keep the stream's life
            // short: it is flushed and closed before this line.
            const long antes = kb_de_estado("VmRSS");
            // Blanks inside a tag are not cell content, so that case has its own message. The
            // other three must end in the cell message, with either reader.
            EXPECT_EQ(
                mensaje_de([&] { xlsx::leer_hoja(ruta, "H", std::nullopt, op); }),
                c.nombre == "etiqueta"
                    ? "El libro de Excel está dañado: una etiqueta de xl/worksheets/sheet1.xml ocupa más de 16 MB."
                    : "El archivo tiene una celda de más de 16 MB; no se puede leer.")
                << c.nombre << " rapido " << rapido;
            // Both figures are in kB, so the bound is 256 MiB, an eighth of the 2 GiB that a
            // reader keeping the whole cell would need.
            EXPECT_LT(kb_de_estado("VmHWM") - antes, 256 * 1024) << c.nombre << " rapido " << rapido;
        }
    }
    // the sample read for the inspection refuses it the same way
    EXPECT_EQ(mensaje_de([&] { inspeccionar_archivo(carpeta / "numero.xlsx"); }),
              "El archivo tiene una celda de más de 16 MB; no se puede leer.");
}

TEST(LectorXlsx, EscapesDeCaracteresEnTextos) {
    // "_xHHHH_" is a UTF-16 unit, "_x005F_" a literal underscore that keeps what follows as written
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    pruebas::LibroManual libro;
    // The third text covers the limits of the escape. "_x005F_x000D_" gives a literal "_x000D_",
    // and the pair D83D DE00 joins into one character. A lone D83D, two digits where four are
    // needed, and a capital X all stay as written. Lower-case hex digits are accepted, so
    // "_x00e9_" is é.
    libro.compartidos = {"Nota_x000D_1", "l1_x000D_\nl2", "_x005F_x000D_ _xD83D__xDE00_ _xD83D_ _x12_ _X000D_ _x00e9_"};
    libro.hojas = {
        {"H",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Otra_x0009_2</t></is></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>a_x000D_b</t></is></c></row>"
         "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"B3\" t=\"str\"><f>A1</f><v>c_x000A_</v></c></row>"}};
    libro.guardar(carpeta / "escapes.xlsx");
    // Both sheet readers must decode alike, whether the text is shared, inline or the result of a
    // formula.
    for (const bool rapido : {true, false}) {
        xlsx::Opciones op;
        op.lector_rapido = rapido;
        const auto t = xlsx::leer_hoja(carpeta / "escapes.xlsx", "H", std::nullopt, op);
        EXPECT_EQ(t.nombres(), (std::vector<std::string>{"Nota\r1", "Otra\t2"}));
        EXPECT_EQ(t.columnas()[0].texto(0), "l1\r\nl2");
        EXPECT_EQ(t.columnas()[0].texto(1), "_x000D_ 😀 _xD83D_ _x12_ _X000D_ é");
        EXPECT_EQ(t.columnas()[1].texto(0), "a\rb");
        // The decoded line break ends the text and must stay: cell values are not trimmed after
        // decoding.
        EXPECT_EQ(t.columnas()[1].texto(1), "c\n");
    }
}

TEST(LectorXlsx, FormatosYSerialesDeFecha) {
    // Here the code is empty, so the built-in id alone decides. The calls with 164 depend on the
    // format code instead.
    EXPECT_TRUE(xlsx::es_formato_fecha(14, ""));
    EXPECT_TRUE(xlsx::es_formato_fecha(22, ""));
    EXPECT_TRUE(xlsx::es_formato_fecha(47, ""));
    EXPECT_FALSE(xlsx::es_formato_fecha(2, ""));
    // The d of "días" is inside quotes, and those of Blue and Red below are inside brackets or
    // absent. Only letters outside both can make a date, as in the two codes with real year, month
    // and day parts.
    EXPECT_FALSE(xlsx::es_formato_fecha(164, "#,##0.00 \"días\""));
    EXPECT_FALSE(xlsx::es_formato_fecha(164, "[Blue]0;[Red]-0"));
    EXPECT_TRUE(xlsx::es_formato_fecha(164, "yyyy\\-mm\\-dd"));
    EXPECT_TRUE(xlsx::es_formato_fecha(164, "[$-409]mmm d, yyyy"));
    EXPECT_EQ(xlsx::fecha_desde_serial(45356, false)->texto(), "2024-03-05");
    EXPECT_EQ(xlsx::fecha_desde_serial(1, false)->texto(), "1900-01-01");
    // Excel counts a 29 February 1900 that did not exist. Adding 60 days to serial 1 would give 2
    // March, so from this serial on the conversion must take one day off.
    EXPECT_EQ(xlsx::fecha_desde_serial(61, false)->texto(), "1900-03-01");
    // .75 of a day is 18 hours.
    EXPECT_EQ(xlsx::fecha_desde_serial(45356.75, false)->texto(), "2024-03-05 18:00:00");
    EXPECT_EQ(xlsx::fecha_desde_serial(0, true)->texto(), "1904-01-01");
    EXPECT_FALSE(xlsx::fecha_desde_serial(-1, false).has_value());
}

TEST(LectorArchivo, TamanoRedondeaMitadesAlPar) {
    // 131072 bytes are exactly 0.125 MiB and 393216 are 0.375, both exact in binary and so true
    // ties. Rounding to the even digit gives 0.12 and 0.38, while rounding halves up would give
    // 0.13 for the first.
    const std::vector<std::pair<std::size_t, double>> casos = {
        {131072, 0.12}, {393216, 0.38}, {5242880, 5.0}, {10, 0.0}};
    for (const auto& [bytes, mb] : casos) {
        std::string contenido = "a\n";
        // Fills the file to the exact size with digits, so it remains a readable CSV with one
        // header and one long field.
        contenido.resize(bytes, '1');
        EXPECT_DOUBLE_EQ(inspeccionar_archivo(escribir("t.csv", contenido)).tamano_mb, mb) << bytes;
    }
}

TEST(LectorArchivo, InformeDeInspeccion) {
    const auto ruta = escribir("informe.csv", " Fecha ,Cliente\n2024-01-01,Ana\n");
    const auto info = inspeccionar_archivo(ruta);
    std::FILE* f = std::tmpfile();
    redirigir_imprimir(f);
    mostrar_inspeccion(info);
    const auto vacio = inspeccionar_archivo(escribir("vacio.csv", "a,b\n"));
    mostrar_inspeccion(vacio);
    // Ends the redirection before the temporary file is read and closed, so that later output does
    // not go to a closed stream.
    redirigir_imprimir(nullptr);
    // Writing left the position at the end of the file. Without going back, fread would find
    // nothing, and C requires a repositioning between writing and reading on the same stream.
    std::rewind(f);
    std::string salida;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) salida.append(buf, n);
    std::fclose(f);
    const std::string igual(46, '=');
    // The file has only a few dozen bytes, so its size rounds to 0.0 MB.
    EXPECT_NE(salida.find("\n" + igual + "\n ORBEL COMERCIAL - INSPECCIÓN DE ARCHIVO\n" + igual +
                          "\n\nArchivo: informe.csv\nFormato: .csv\nTamaño: 0.0 MB\n"),
              std::string::npos);
    EXPECT_EQ(salida.find("Hojas encontradas:"), std::string::npos);
    EXPECT_NE(salida.find("Columnas detectadas: 2"), std::string::npos);
    EXPECT_NE(salida.find("ENCABEZADOS\n" + std::string(46, '-') + "\n  1. Fecha\n  2. Cliente\n"), std::string::npos);
    // Columns are aligned to the right at the width of their longest entry: "Fecha" is padded to
    // the 10 characters of the date, and "Ana" to the 7 of "Cliente".
    EXPECT_NE(salida.find("     Fecha Cliente\n2024-01-01     Ana\n"), std::string::npos);
    EXPECT_NE(salida.find("El archivo no contiene registros."), std::string::npos);
    EXPECT_NE(salida.find("\nInspección terminada correctamente.\n"), std::string::npos);
}

// The shared strings are bounded in count and in bytes: a small workbook
// whose table of texts unpacks beyond either is refused before it fills the
// memory, whatever the sheet uses of it.
TEST(LectorXlsx, TextosCompartidosAcotados) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    pruebas::LibroManual libro;
    libro.hojas = {
        {"H",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>"}};
    libro.compartidos = {"Cliente", "Ana"};
    // Adds 20 texts that no cell refers to. The table then has 22 entries while the sheet uses
    // two, so a limit that counted only the used ones would not be reached.
    for (int i = 0; i < 20; ++i) libro.compartidos.push_back("sin uso " + std::to_string(i));
    libro.guardar(carpeta / "textos.xlsx");
    const auto leida = xlsx::leer_hoja(carpeta / "textos.xlsx", "H");
    EXPECT_EQ(leida.columna("Cliente").texto(0), "Ana");

    xlsx::Opciones pocos;
    pocos.limite_textos_compartidos = 10;
    EXPECT_EQ(mensaje_de([&] { xlsx::leer_hoja(carpeta / "textos.xlsx", "H", std::nullopt, pocos); }),
              "El libro de Excel no se leerá: su tabla de textos compartidos pasa de 10 textos o de 256 MB, más de lo "
              "que puede ocupar una hoja de ventas (posible archivo dañado o malicioso).");
    xlsx::Opciones cortos;
    // With 10 bytes for the two used texts and 190 for the rest, the table holds 200 bytes: over
    // this limit and under the 1000 tried afterwards.
    cortos.limite_bytes_compartidos = 100;  // the texts hold 10 + 20 x 9-10 bytes
    // Only a fragment is compared, enough to show that the shared strings caused the refusal.
    EXPECT_NE(mensaje_de([&] {
                  xlsx::leer_hoja(carpeta / "textos.xlsx", "H", std::nullopt, cortos);
              }).find("tabla de textos compartidos"),
              std::string::npos);
    cortos.limite_bytes_compartidos = 1000;
    EXPECT_EQ(xlsx::leer_hoja(carpeta / "textos.xlsx", "H", std::nullopt, cortos).filas(), 1u);
}

// A formula saved without its value ("<c><f>B2*C2</f></c>", as libraries
// write workbooks nobody opened) is no empty cell: both readers give its
// formula as the cell's text, which the intake counts as the unreadable
// value of its line, said with its example; a formula with its value is
// that value.
TEST(LectorXlsx, UnaFormulaSinValorNoEsUnaCeldaVacia) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    pruebas::LibroManual libro;
    libro.hojas = {{"H",
                    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Cliente</t></is></c>"
                    "<c r=\"B1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
                    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Ana</t></is></c><c r=\"B2\"><f>C2*D2</f></c></row>"
                    "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Beto</t></is></c>"
                    "<c r=\"B3\"><f t=\"shared\" si=\"0\"/></c></row>"
                    "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>Ceci</t></is></c>"
                    "<c r=\"B4\"><f>C4*D4</f><v>12.5</v></c></row>"}};
    const auto ruta = carpeta / "formulas.xlsx";
    libro.guardar(ruta);
    for (const bool rapido : {true, false}) {
        xlsx::Opciones opciones;
        opciones.lector_rapido = rapido;
        const auto t = xlsx::leer_hoja(ruta, "H", std::nullopt, opciones);
        const auto& importe = t.columna("Importe");
        ASSERT_EQ(importe.filas(), 3u);
        // The formula comes back with an "=" in front, so it cannot be mistaken for a value typed
        // in the cell.
        EXPECT_EQ(importe.texto(0), "=C2*D2") << rapido;
        // This cell belongs to a shared formula and carries no text of its own, so a fixed text
        // takes its place. It must not be empty, or the line would pass for one without an amount.
        EXPECT_EQ(importe.texto(1), "=fórmula sin calcular") << rapido;
        EXPECT_EQ(importe.real_o_nan(2), 12.5) << rapido;
    }
    // Follows the same workbook through the intake. Of three lines two have an unreadable amount,
    // hence 2 invalid, and the notice quotes the first of them as its example.
    const auto v = core::validador::preparar_validacion(
        core::lector::leer_datos(ruta), pruebas::mapeo({{"razon_social", "Cliente"}, {"venta_neta", "Importe"}}));
    EXPECT_EQ(v.resumen_validacion.calidad_datos["campos"]["venta_neta"]["invalidos"], 2);
    const auto& avisos = v.resumen_validacion.avisos_lectura;
    EXPECT_NE(
        std::find(avisos.begin(), avisos.end(),
                  "Venta Neta / Sin Impuestos (columna 'Importe'): 2 líneas tienen una venta neta que no se puede "
                  "leer (por ejemplo '=C2*D2'); esas líneas se guardarán sin venta neta."),
        avisos.end())
        << ::testing::PrintToString(avisos);
}

// A first line far longer than any header of column names (a file that is no
// sales export) is refused once read, before its labels are compared or made
// unique, by the reading and the inspection alike; a wide header of
// thousands of columns within the limit still reads.
TEST(LectorCsv, UnEncabezadoMuyLargoSeRechazaAlLeerlo) {
    // The size in the message includes the line break: 2,000,000 bytes of header plus one.
    const std::string esperado =
        "No fue posible leer el archivo CSV.\nÚltimo error: La primera línea del archivo ocupa 2,000,001 bytes, "
        "mucho más que un encabezado con los nombres de las columnas (hasta 65,536 bytes): no es un archivo de "
        "ventas que DORVA pueda leer.";
    // The two headers strain different steps: one is a single huge label, the other a million
    // equal labels that would all have to be made unique.
    for (const std::string& encabezado : {std::string(2'000'000, 'x'), [] {
                                              std::string r = "c";
                                              while (r.size() < 2'000'000) r += ",c";
                                              // The loop adds two bytes at a time from an odd
                                              // length and ends at 2,000,001. The cut brings it to
                                              // the length of the other header, so both give the
                                              // same message.
                                              return r.substr(0, 2'000'000);
                                          }()}) {
        const auto ruta = escribir("largo.csv", encabezado + "\n1\n");
        EXPECT_EQ(mensaje_de([&] { leer_datos(ruta); }), esperado);
        EXPECT_EQ(mensaje_de([&] { inspeccionar_archivo(ruta); }), esperado);
    }
    // 5,000 labels from c0 to c4999 take 28,889 bytes, which is under the limit. The bound is on
    // the bytes of the first line, not on the number of columns.
    std::string ancho = "c0", fila = "0";
    for (int i = 1; i < 5000; ++i) ancho += ",c" + std::to_string(i), fila += "," + std::to_string(i);
    // Guards the premise of the case: if the limit were lowered below this header, the test would
    // stop here and not blame the reader.
    ASSERT_LT(ancho.size(), core::plataforma::csv::MAXIMO_ENCABEZADO);
    EXPECT_EQ(leer_datos(escribir("ancho.csv", ancho + "\n" + fila + "\n")).num_columnas(), 5000u);
}
