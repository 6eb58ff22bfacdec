// The worksheet scanner against expat: the same workbooks read both ways give
// the same cells, types and errors, whatever the size of the inflated chunks.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/xlsx.hpp"
#include "soporte/entorno.hpp"
#include "tools/generador_historial.hpp"
#include "core/entrada/entrada_soporte.hpp"

using namespace core::plataforma;
namespace fs = std::filesystem;

namespace {

const std::string NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A workbook of one sheet "H" whose part is exactly `hoja`; shared strings
// 0 "Fecha", 1 "x<y", 2 "dos"; style 1 is a date.
void guardar_libro(const fs::path& ruta, const std::string& hoja) {
    // The parts form the chain a reader follows: the workbook names sheet H and gives it rId1, and
    // the relationships lead from there to sheet1.xml. Number format 14 is a built-in date format,
    // which makes the cells with s="1" dates.
    pruebas::crear_zip(
        ruta,
        {{"xl/workbook.xml", "<workbook xmlns=\"" + NS +
                                 "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                 "<sheets><sheet name=\"H\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml",
          "<sst xmlns=\"" + NS + "\"><si><t>Fecha</t></si><si><t>x&lt;y</t></si><si><t>dos</t></si></sst>"},
         {"xl/styles.xml",
          "<styleSheet xmlns=\"" + NS + "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", hoja}});
}

// Names, then one line per row; each cell as a type letter and its text.
std::string describir(const TablaCeldas& t) {
    // Every data row starts with a bar and the names come before the first one, so counting bars
    // counts rows as long as no text contains one.
    std::string r;
    for (const auto& n : t.nombres()) r += n + ",";
    for (std::size_t i = 0; i < t.filas(); ++i) {
        r += "|";
        for (const auto& c : t.columnas()) {
            const Celda v = c.celda(i);
            // The type's numeric value is the index into the letters, so their order must follow
            // the enumerators: missing, text, integer, real, boolean, date. The letter tells the
            // text 12 from the number 12.
            r += "-TirbF"[static_cast<int>(v.tipo)];
            r += texto_de(v) + ",";
        }
    }
    return r;
}

std::string leer(const fs::path& ruta, const xlsx::Opciones& op, std::optional<std::size_t> filas = std::nullopt,
                 const std::string& hoja = "H") {
    // Failures become strings so they can be compared like any other result. ErrorEjecucion is
    // caught first because the general handler would take it too, and its own prefix tells a
    // scanner that declined a sheet from a workbook that cannot be read.
    try {
        return describir(xlsx::leer_hoja(ruta, hoja, filas, op));
    } catch (const ErrorEjecucion& e) {
        return std::string("EJECUCION ") + e.what();
    } catch (const std::exception& e) {
        return std::string("ERROR ") + e.what();
    }
}

// Three ways of reading: expat alone, the scanner with expat behind it, and, with solo, the
// scanner without that help. bloque is the size of the inflated chunks, 262144 bytes unless given.
xlsx::Opciones opciones(bool rapido, std::size_t bloque = std::size_t{1} << 18, bool solo = false) {
    xlsx::Opciones op;
    op.lector_rapido = rapido;
    op.bloque = bloque;
    op.solo_lector_rapido = solo;
    return op;
}

// Reads `ruta` with expat and with the scanner (in chunks of several sizes,
// and with row limits) and checks they agree; `rapido` tells whether the
// scanner must manage alone. Returns what expat read.
std::string comparar(const fs::path& ruta, bool rapido, const std::string& hoja = "H") {
    const std::string general = leer(ruta, opciones(false), std::nullopt, hoja);
    // With chunks of one to seven bytes, tags, entities and multi-byte characters are cut at
    // almost any point, so the scanner must carry its state from one chunk to the next. In the
    // largest, the small sheets arrive whole.
    for (std::size_t bloque :
         {std::size_t{1} << 18, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}})
        EXPECT_EQ(leer(ruta, opciones(true, bloque), std::nullopt, hoja), general) << ruta << " bloque " << bloque;
    // A limited read is compared with an equally limited expat read, not with the full text in
    // general.
    for (std::size_t filas : {0, 1})
        EXPECT_EQ(leer(ruta, opciones(true, 5), filas, hoja), leer(ruta, opciones(false), filas, hoja)) << ruta;
    // With the fallback off, a sheet marked rapido must give expat's result, errors included; for
    // the others the refusal must carry exactly this message. Without this step, a scanner that
    // handed everything over to expat would pass the checks above.
    const std::string solo = leer(ruta, opciones(true, 3, true), std::nullopt, hoja);
    if (rapido) EXPECT_EQ(solo, general) << ruta;
    else EXPECT_EQ(solo, "EJECUCION El lector rápido de hojas no admite la hoja '" + hoja + "'.") << ruta;
    return general;
}

// Wraps the given rows in a sheet whose first row is the header a, b, which is why the expected
// strings start with "a,b,". The prologue can be replaced to try other declarations, a DOCTYPE or
// none of them.
std::string documento(const std::string& filas,
                      const std::string& prologo = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") {
    return prologo + "<worksheet xmlns=\"" + NS + "\"><sheetData>" +
           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c></row>" +
           filas + "</sheetData></worksheet>";
}

// Only the beginning of the message, common to the malformed sheets; the cases compare no further
// than this text reaches.
const std::string MAL = "ERROR El libro de Excel está dañado: el XML de xl/worksheets/sheet1.xml no es válido";

}  // namespace

TEST(LectorXlsxRapido, MismasCeldasQueExpatEnHojasEscritasAMano) {
    struct Caso {
        std::string xml;
        // False covers two situations: valid XML that the scanner leaves to expat, and malformed
        // XML, whose error expat must report.
        bool rapido;         // the scanner reads it without expat
        std::string espera;  // what both read (an error: its start)
    };
    const std::string fila_x = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    // Rows and cells without an r attribute take the next position, so a bare row after the header
    // is row 2 and its first cell is column A. Columns beyond the header get names such as
    // "Unnamed: 2", counted from 0. In style 1 the serial 45356 is 2024-03-05, and 45356.5 is noon
    // of that day.
    const std::vector<Caso> casos = {
        {documento("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"B2\"><v>12</v></c></row>"),
         true, "a,b,|Tx,i12,"},
        // entities, character references, line ends in text and attributes
        {documento(
             "<row><c t=\"inlineStr\"><is><t>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xe9;&#233;&#x20AC;&#x1F600;&#0065;</t></is></c>"
             "<c t=\"inlineStr\"><is><t>l1\r\nl2\rl3&#13;\n</t></is></c></row>"),
         true, "a,b,|T<>&\"'ABéé€😀A,Tl1\nl2\nl3\r\n,"},
        {documento(
             "<row><c r=\"&#66;2\" t=\"inline&#83;tr\"><is><t>en B</t></is></c><c r=\"A2\" s=\"\r\n1\"><v>45356</v></c></row>"),
         true, "a,b,|F2024-03-05,Ten B,"},
        // attributes in any order, either quote, spaces around '=', line breaks
        {documento(
             "<row   r = '2' ><c\ts = '0'\n t='inlineStr'\r\n r=\"B2\" ><is ><t xml:space=\"preserve\"> y </t ></is></c\n></row>"),
         true, "a,b,|-,T y ,"},
        // prefixes, no declaration, a byte order mark, white space around the root
        {"\xEF\xBB\xBF<x:worksheet xmlns:x=\"" + NS +
             "\">\n <x:sheetData>\n  <x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>a</x:t>"
             "</x:is></x:c></x:row>\n  <x:row r=\"2\"><x:c r=\"A2\"><x:v>1.5</x:v></x:c></x:row>\n </x:sheetData>\n</x:worksheet>\n\n",
         true, "a,|r1.5,"},
        {documento(fila_x, "<?xml version='1.0' encoding='utf-8'?>\r\n"), true, "a,b,|Tx,-,"},
        // empty and self-closing cells, rich text runs with phonetic runs, formulas, shared strings, booleans, errors, dates
        {documento(
             "<row r=\"2\"><c r=\"A2\"/><c r=\"B2\" t=\"s\"/></row><row r=\"3\"><c r=\"A3\"><v/></c><c r=\"B3\" t=\"inlineStr\"><is>"
             "<r><rPr><b/><sz val=\"11\"/></rPr><t>Té </t></r><r><t xml:space=\"preserve\">verde</t></r><rPh sb=\"0\" eb=\"1\"><t>no</t></rPh>"
             "</is></c></row><row r=\"4\"><c r=\"A4\" t=\"str\"><f>CONCAT(\"a\",\"b\")</f><v>ab</v></c>"
             "<c r=\"B4\"><f t=\"shared\" ref=\"B4:B5\" si=\"0\">A1*2</f><v>4</v></c></row>"
             "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>1</v></c><c r=\"B5\" t=\"b\"><v>1</v></c><c r=\"C5\" t=\"e\"><v>#DIV/0!</v></c>"
             "<c r=\"D5\" s=\"1\"><v>45356.5</v></c><c r=\"E5\" t=\"d\"><v>2024-03-05T10:00:00</v></c><c r=\"F5\"><v> 7 </v></c></row>"),
         true,
         "a,b,Unnamed: 2,Unnamed: 3,Unnamed: 4,Unnamed: 5,|-,TTé verde,-,-,-,-,|Tab,i4,-,-,-,-,|Tx<y,bTrue,T#DIV/0!,F2024-03-05 12:00:00,"
         "F2024-03-05 10:00:00,i7,"},
        // what Excel writes around the data; "]]" and ">" in text
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"" + NS +
             "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
             "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\"><dimension ref=\"A1:A2\"/><sheetViews>"
             "<sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>"
             "<cols><col min=\"1\" max=\"1\" width=\"9.5\"/></cols><sheetData><row r=\"1\" spans=\"1:1\" x14ac:dyDescent=\"0.25\">"
             "<c r=\"A1\" t=\"inlineStr\"><is><t>a]]b]</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>1 > 0 ]</t></is></c></row>"
             "</sheetData><pageMargins left=\"0.7\" right=\"0.7\"/><extLst><ext uri=\"{1}\" xmlns:x14=\"urn:x\"><x14:id>1</x14:id></ext>"
             "</extLst></worksheet>",
         true, "a]]b],|T1 > 0 ],"},
        // handed over to expat: CDATA, comments, DOCTYPE with an entity, instructions, another encoding
        {documento("<row><c t=\"inlineStr\"><is><t><![CDATA[a<b]]></t></is></c></row>"), false, "a,b,|Ta<b,-,"},
        {documento("<!-- nota --><row><c t=\"inlineStr\"><is><t>c</t></is></c></row>"), false, "a,b,|Tc,-,"},
        {documento("<row><c t=\"inlineStr\"><is><t>&e;</t></is></c></row>",
                   "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e \"hola\">]>"),
         false, "a,b,|Thola,-,"},
        {documento("<?nota algo?>" + fila_x), false, "a,b,|Tx,-,"},
        {documento("<row><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>",
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
         false, "a,b,|Tcafé,-,"},
        // malformed: the same error from expat
        {documento("<row><c><v>1</c></row>"), false, MAL},
        {documento(fila_x).substr(0, 200), false, MAL},
        {documento("<row><c r=\"A2\" r=\"B2\"><v>1</v></c></row>"), false, MAL},
        {documento("<row><c r=\"A2\"t=\"s\"><v>1</v></c></row>"), false, MAL},
        {documento("<row><c r=\"A<2\"><v>1</v></c></row>"), false, MAL},
        {documento("<row><c r=\"A2\"><v>1]]>2</v></c></row>"), false, MAL},
        {documento("<row><c t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>"), false, MAL},
        {documento("<row><c t=\"inlineStr\"><is><t>&#0;</t></is></c></row>"), false, MAL},
        {documento("<row><c t=\"inlineStr\"><is><t>&#xD800;</t></is></c></row>"), false, MAL},
        {documento("<row><c t=\"inlineStr\"><is><t>&amp</t></is></c></row>"), false, MAL},
        {documento("<row><c t=\"inlineStr\"><is><t>\x01</t></is></c></row>"), false, MAL},
        {documento("<row><c t=\"inlineStr\"><is><t>\xC3(\xED\xA0\x80</t></is></c></row>"), false, MAL},
        {documento("<row><c t=\"inlineStr\"><is><t>\xEF\xBF\xBE</t></is></c></row>"), false, MAL},
        {documento(fila_x) + "x", false, MAL},
        {documento(fila_x) + "<otra/>", false, MAL},
        {documento(fila_x, " <?xml version=\"1.0\"?>"), false, MAL},
        {"", false, MAL},
        // a cell pointing to a missing shared string: the reader's own error
        {documento("<row><c t=\"s\"><v>9</v></c></row>"), true,
         "ERROR El libro de Excel está dañado: una celda apunta a un texto compartido inexistente."},
    };
    const fs::path carpeta = pruebas::nueva_carpeta_aplicacion();
    // Each case gets a workbook of its own, and the number in its file name is the position in the
    // list, so a failure that prints the path leads to the case.
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const fs::path ruta = carpeta / ("caso" + std::to_string(i) + ".xlsx");
        guardar_libro(ruta, casos[i].xml);
        const std::string leido = comparar(ruta, casos[i].rapido);
        // Compares as many characters as the expectation has, which lets MAL match whatever detail
        // follows it. comparar has already checked that both readers agree on the full text.
        EXPECT_EQ(leido.substr(0, casos[i].espera.size()), casos[i].espera) << "caso " << i;
    }
}

TEST(LectorXlsxRapido, MismasCeldasQueExpatEnLibrosGenerados) {
    const fs::path carpeta = pruebas::nueva_carpeta_aplicacion();
    // the sales history, with shared strings and with inline strings
    for (int constante : {0, 1}) {
        // The two rounds write the same number of sales lines and differ in how the strings are
        // stored, so the scanner meets shared and inline text at a realistic size.
        tools::generador::OpcionesGenerador o;
        o.lineas = 3000;
        o.memoria_constante = constante;
        o = tools::generador::resolver_opciones(o);
        const fs::path ruta = carpeta / ("historial" + std::to_string(constante) + ".xlsx");
        tools::generador::escribir_xlsx(o, ruta);
        // The true demands that the scanner read the generated sheet alone; falling back to expat
        // would fail the test.
        const std::string leido = comparar(ruta, true, "Ventas");
        // One bar per data row: the 3000 lines asked for, with the header left out because it went
        // into the names.
        EXPECT_EQ(std::count(leido.begin(), leido.end(), '|'), 3000);
    }
    // every kind of cell libxlsxwriter writes
    for (bool constante : {false, true}) {
        const fs::path ruta = carpeta / (constante ? "tipos_c.xlsx" : "tipos.xlsx");
        // Empty braces set the remaining options to zero, so only constant_memory differs between
        // the two rounds.
        lxw_workbook_options wo = {};
        wo.constant_memory = constante ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* wb = workbook_new_opt(ruta.c_str(), &wo);
        lxw_worksheet* h = workbook_add_worksheet(wb, "H");
        lxw_format* fecha = workbook_add_format(wb);
        format_set_num_format(fecha, "dd/mm/yyyy hh:mm");
        lxw_format* negrita = workbook_add_format(wb);
        format_set_bold(negrita);
        const char* encabezados[] = {"Texto", "Número", "Lógico", "Fecha", "Fórmula", "Rico"};
        for (int j = 0; j < 6; ++j) worksheet_write_string(h, 0, lxw_col_t(j), encabezados[j], nullptr);
        // Rows are written from top to bottom because in constant memory mode libxlsxwriter
        // flushes a row once a later one begins, and cells added to it afterwards are lost.
        for (int i = 1; i <= 40; ++i) {
            // Every third row holds only two spaces, which must survive as text. The others mix
            // characters that XML has to escape with quotes, accents, the euro sign and a line
            // break.
            const std::string t = i % 3 ? "a<b & \"c\" 'd' ñ €\n" + std::to_string(i) : "  ";
            worksheet_write_string(h, lxw_row_t(i), 0, t.c_str(), nullptr);
            // Every fifth row has no number, leaving a gap in the middle of the row. Odd rows
            // store whole numbers and even rows mostly fractions, so integer and real cells share
            // one column.
            if (i % 5) worksheet_write_number(h, lxw_row_t(i), 1, i % 2 ? i * 1000 : i / 7.0, nullptr);
            worksheet_write_boolean(h, lxw_row_t(i), 2, i % 2, nullptr);
            // The remainders keep each part in range: months 1 to 12, days 1 to 28, which exist in
            // every month, and hours 0 to 23. Row 1 gives 2024-02-02 01:30.
            lxw_datetime d = {2024, 1 + i % 12, 1 + i % 28, i % 24, 30, 0};
            worksheet_write_datetime(h, lxw_row_t(i), 3, &d, fecha);
            // libxlsxwriter does not calculate formulas; it stores the value passed with them. Row
            // 1 therefore reads as 2, the stored value, although B2*2 would be 2000.
            worksheet_write_formula_num(h, lxw_row_t(i), 4, "=B2*2", nullptr, i * 2.0);
            // The list of fragments must end with a null pointer, and a null format means default
            // text. Only every fourth row has one, so the last column is mostly empty.
            lxw_rich_string_tuple f1 = {negrita, const_cast<char*>("Té ")}, f2 = {nullptr, const_cast<char*>("verde")};
            lxw_rich_string_tuple* partes[] = {&f1, &f2, nullptr};
            if (i % 4 == 0) worksheet_write_rich_string(h, lxw_row_t(i), 5, partes, nullptr);
        }
        // Closing is what writes the file, and it also frees the workbook with its sheet and
        // formats, so the comparison has to come afterwards and none of those pointers may be used
        // again.
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
        const std::string leido = comparar(ruta, true);
        // The whole of row 1 up to the formula, which pins the escaped characters, the line break
        // and the type of each cell to known values and not only to what expat read.
        EXPECT_NE(leido.find("|Ta<b & \"c\" 'd' ñ €\n1,i1000,bTrue,F2024-02-02 01:30:00,i2,"), std::string::npos)
            << leido.substr(0, 300);
        // The two fragments, one bold and one plain, must come back joined as a single text.
        EXPECT_NE(leido.find("TTé verde,"), std::string::npos);
    }
}

TEST(LectorXlsxRapido, EtiquetaEnormeLaLeeExpat) {
    // a tag longer than the scanner keeps pending goes to expat, with the same result
    const fs::path ruta = pruebas::nueva_carpeta_aplicacion() / "enorme.xlsx";
    // The unknown attribute x makes the opening tag of the cell 1148576 characters longer, while
    // the sheet stays well formed and has the single value 1 in B2.
    guardar_libro(ruta,
                  documento("<row><c r=\"B2\" x=\"" + std::string((1 << 20) + 100000, 'z') + "\"><v>1</v></c></row>"));
    const std::string general = leer(ruta, opciones(false));
    // Column A has no cell in that row and shows as missing; the extra attribute has no effect on
    // the value.
    EXPECT_EQ(general, "a,b,|-,i1,");
    // In chunks of 65536 bytes the tag spreads over some eighteen of them, so the scanner gives up
    // with part of the sheet already consumed, and the result must still be complete.
    EXPECT_EQ(leer(ruta, opciones(true, 65536)), general);
    // With the fallback off the same sheet is refused, which shows that the previous result did
    // come from expat.
    EXPECT_EQ(leer(ruta, opciones(true, 65536, true)), "EJECUCION El lector rápido de hojas no admite la hoja 'H'.");
}
