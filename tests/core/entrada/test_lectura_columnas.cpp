// How a column is read by the weight of the evidence: the user's choice,
// always obeyed; its own cells, then the file's (its other number columns,
// its ";" separator), then the company's last proven reading; a few contrary
// cells read by their only reading or refused against the rest; a column
// whose evidence is split or thin waits for the user's choice; each reading
// said in its notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/entrada/calidad_datos.hpp"
#include "core/entrada/entrada_soporte.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/validador.hpp"
#include "core/plataforma/csv.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "soporte/entorno.hpp"

using core::calidad_datos_v3::Antecedentes;
using core::calidad_datos_v3::Lectura;
using core::calidad_datos_v3::LecturaGuardada;
using core::plataforma::TablaCeldas;
using pruebas::mapeo;
using pruebas::tabla_de;

namespace {

// Turns one column's cells into rows of one cell, the shape tabla_de takes for its rows, so the
// result suits a table with a single header. The order is kept, which matters because the notices
// name cells by their line in the file.
std::vector<std::vector<std::string>> filas_de(const std::vector<std::string>& columna) {
    std::vector<std::vector<std::string>> r;
    for (const auto& c : columna) r.push_back({c});
    return r;
}

// Takes the vector by value, so the caller's list stays as it was and a call with {} builds a list
// from nothing. The copies go after what is already there; with n at zero the list comes back
// unchanged.
std::vector<std::string> repetir(std::vector<std::string> v, const std::string& texto, int n) {
    for (int i = 0; i < n; ++i) v.push_back(texto);
    return v;
}

// The values of a normalised field as text: numbers in their shortest form,
// dates as stored, "—" for a missing value.
std::vector<std::string> valores(const TablaCeldas& t, const std::string& campo) {
    // One entry per row, missing cells included, so the result can be compared position by
    // position with the expected list and a shifted or dropped row shows up as a difference.
    std::vector<std::string> r;
    const auto& c = t.columna(campo);
    for (std::size_t i = 0; i < t.filas(); ++i) {
        // The missing check comes first, because the last branch takes whatever is neither missing
        // nor text and prints its real value; an empty cell reaching it would be shown as a
        // number.
        const auto v = c.celda(i);
        if (v.falta()) r.push_back("—");
        else if (v.tipo == core::plataforma::TipoCelda::texto) r.push_back(std::string(v.texto));
        else r.push_back(core::plataforma::texto_codigo(v.real));
    }
    return r;
}

}  // namespace

// Runs each case through preparar_validacion and checks one field of the result from several
// sides: its stored values, the full text of its notice, whether another reading is offered and
// whether the column waits for a choice. The cases differ in where the deciding evidence comes
// from, so a change in how one source weighs against another should break a case whose label names
// that source.
TEST(LecturaColumnas, CadaColumnaSeLeePorElPesoDeSuEvidencia) {
    // One table with what is known beforehand and what is expected of it. The cases are filled by
    // position, so a new member belongs at the end with a default, or every initialiser below must
    // change with it.
    struct Caso {
        const char* que;
        TablaCeldas tabla;
        std::vector<std::pair<std::string, std::string>> campos;
        // Its first part holds the readings kept from the company's earlier load and its second
        // part the user's choices, both by field name. Empty braces mean that the table has to
        // speak for itself.
        Antecedentes antecedentes;
        std::string campo;                 // the field checked
        std::vector<std::string> valores;  // its values, in order
        // Compared whole, not as a fragment, so the counts, the example cell, the line numbers and
        // the punctuation are all part of what is checked.
        std::string aviso;                 // the notice of the field's column
        bool elegible = false;             // the other reading is offered
        bool por_elegir = false;           // the column waits for the user's choice
    };
    // The heading shared by the notices on the net sale: the field's display name and then the
    // column it is mapped to. Each case adds the sentence that says what decided the reading.
    const std::string importe = "Venta Neta / Sin Impuestos (columna 'Importe'): ";
    // Each "1,706" can be 1706 with a thousands comma or 1.706 with a decimal comma, so even sixty
    // of them prove nothing about the column.
    const auto sesenta = repetir({}, "1,706", 60);
    std::vector<std::string> dias;
    // Days 13 to 28 cannot be months, so these 16 days, four times each, give 64 dates that prove
    // the day comes first.
    for (int d = 13; d <= 28; ++d)
        for (int k = 0; k < 4; ++k) dias.push_back(std::to_string(d) + "/06/2017");
    dias.push_back("05/03/2017");
    dias.push_back("04/15/2017");  // a typing slip: month first
    std::vector<Caso> casos;
    // In the costs "220,046" fits both readings and the whole numbers say nothing, so the decision
    // is borrowed from "261,96" in the net sales: two digits after the comma cannot be a thousands
    // group. The cost is therefore 220.046 and not 220046.
    casos.push_back({"sin prueba en la columna, prueba en otra columna del archivo",
                     tabla_de({"Importe", "Costo"}, {{"261,96", "220,046"}, {"150", "150"}, {"7", "12"}}),
                     {{"venta_neta", "Importe"}, {"costo_total", "Costo"}},
                     {},
                     "costo_total",
                     {"220.046", "150", "12"},
                     "Costo Total (columna 'Costo'): ninguna celda de la columna prueba cómo escribe los decimales; se "
                     "leerá con coma decimal, como la columna 'Importe' del archivo ('261,96'); 1 valor como '220,046' "
                     "se leerá como 220.046, no como 220046.",
                     false});
    // With no evidence anywhere, the two ambiguous cells stay missing and only "262", which is the
    // same under both readings, is stored. The notice shows what either choice would give: 1.706 +
    // 262 + 2.500 = 266.206, shown as $266.21, against 1706 + 262 + 2500 = 4468.
    casos.push_back({"sin prueba en ningún lado: se pregunta, con la lectura por omisión primero",
                     tabla_de({"Importe"}, filas_de({"1.706", "262", "2.500"})),
                     {{"venta_neta", "Importe"}},
                     {},
                     "venta_neta",
                     {"—", "262", "—"},
                     importe +
                         "ninguna celda de la columna prueba cómo escribe los decimales y 2 valores como '1.706' "
                         "admiten las dos lecturas (1.706 o 1706); nada en el archivo ni en las cargas anteriores "
                         "decide cuál. Se sugiere punto decimal: es la lectura por omisión. Con punto decimal: suma "
                         "$266.21. Con coma decimal: suma $4,468.00. Elige cómo leer la columna antes de importar.",
                     false,
                     true});
    // The same cells as the case before, now with the user's choice in the second part of the
    // antecedents. The choice fills the cells that were missing and the column no longer waits,
    // but the other reading is still offered, since nothing in the column contradicts it.
    casos.push_back({"la lectura elegida",
                     tabla_de({"Importe"}, filas_de({"1.706", "262", "2.500"})),
                     {{"venta_neta", "Importe"}},
                     {{}, {{"venta_neta", Lectura::coma_decimal}}},
                     "venta_neta",
                     {"1706", "262", "2500"},
                     importe +
                         "ninguna celda de la columna prueba cómo escribe los decimales; se leerá con coma decimal, la "
                         "lectura elegida; 2 valores como '1.706' se leerán como 1706, no como 1.706.",
                     true});
    // Here the decimal comma comes from the company's kept reading, in the first part of the
    // antecedents. It decides because neither the column nor the rest of the file proves anything,
    // and the user can still switch to the other reading.
    casos.push_back({"la lectura que probó la empresa, que agrupa sus miles",
                     tabla_de({"Importe"}, filas_de({"1.706", "262"})),
                     {{"venta_neta", "Importe"}},
                     {{{"venta_neta", LecturaGuardada(Lectura::coma_decimal, false, true)}}, {}},
                     "venta_neta",
                     {"1706", "262"},
                     importe +
                         "ninguna celda de la columna prueba cómo escribe los decimales; se leerá con coma decimal, la "
                         "que probó la última carga de la empresa; 1 valor como '1.706' se leerá como 1706, no como "
                         "1.706.",
                     true});
    {
        // A lone proof against many cells that read either way, with nothing
        // else speaking, decides nothing: the column waits for the choice.
        auto celdas = sesenta;
        // One digit after the comma cannot be a thousands group, so this cell reads as 12.5
        // whichever reading is chosen. That is why it counts in both sums of the notice: 60 × 1706
        // + 12.5 = 102,372.50 and 60 × 1.706 + 12.5 = 114.86.
        celdas.push_back("12,5");
        // While the column waits, the sixty ambiguous cells must be missing rather than guessed;
        // the lone proof is stored all the same, because its value does not depend on the choice.
        std::vector<std::string> esperados(60, "—");
        esperados.push_back("12.5");
        casos.push_back({"una celda contraria entre miles con coma",
                         tabla_de({"Importe"}, filas_de(celdas)),
                         {{"venta_neta", "Importe"}},
                         {},
                         "venta_neta",
                         esperados,
                         importe +
                             "solo 1 valor como '12,5' prueba cómo escribe los decimales, contra 60 valores que "
                             "admiten las dos lecturas (como '1,706': 1706 o 1.706), y nada más en el archivo ni en "
                             "las cargas anteriores lo dice. No se sugiere ninguna lectura: tan pocas pruebas no "
                             "pesan contra tantas celdas que admiten las dos lecturas. Con punto decimal: suma "
                             "$102,372.50; 1 valor como '12,5' se lee con coma decimal, la única lectura que admite. "
                             "Con coma decimal: suma $114.86. Elige cómo leer la columna antes de importar.",
                         false,
                         true});
    }
    {
        // A comma and a point in one number settle which is which, so these sixty cells are proofs
        // and not ambiguous cells. Against them the lone "12,5" is a slip that asks nothing of the
        // user, unlike the same cell in the case above.
        auto celdas = repetir({}, "1,234.50", 60);
        celdas.push_back("12,5");
        std::vector<std::string> esperados(60, "1234.5");
        esperados.push_back("12.5");
        casos.push_back({"una celda contraria en una columna que prueba su lectura",
                         tabla_de({"Importe"}, filas_de(celdas)),
                         {{"venta_neta", "Importe"}},
                         {},
                         "venta_neta",
                         esperados,
                         importe +
                             "la columna escribe los decimales con punto (60 valores como '1,234.50') y se leerá con "
                             "punto decimal; 1 desliz como '12,5' prueba otra lectura contra el resto de la columna "
                             "y se leerá con la única que admite (línea 62).",
                         false});
    }
    // A number with two points can only be using them for thousands, so "1.706.184" proves the
    // grouping and, with it, the decimal comma. "2.500" then becomes 2500 with no need to ask.
    casos.push_back({"miles con punto: las palabras de la lectura",
                     tabla_de({"Importe"}, filas_de({"1.706.184", "2.500"})),
                     {{"venta_neta", "Importe"}},
                     {},
                     "venta_neta",
                     {"1706184", "2500"},
                     importe +
                         "la columna escribe los miles con punto (1 valor como '1.706.184') y se leerá con punto de "
                         "miles y coma decimal; 1 valor como '2.500' se leerá como 2500, no como 2.5.",
                     false});
    {
        // Built by the same loops as the input, so both lists keep the same order and length; a
        // change to the days or the repeats above has to be made here too.
        std::vector<std::string> esperados;
        for (int d = 13; d <= 28; ++d)
            for (int k = 0; k < 4; ++k) esperados.push_back("2017-06-" + std::to_string(d));
        esperados.push_back("2017-03-05");
        // The slip is kept as 15 April, the one date it can be, although the rest of the column is
        // read day first.
        esperados.push_back("2017-04-15");
        // The 64 proofs outweigh one contrary date, so the column neither waits nor offers the
        // other order. The notice still has to name the odd date by its line, so that the user can
        // find it in the file.
        casos.push_back({"una fecha mal escrita entre fechas con el día primero",
                         tabla_de({"Fecha"}, filas_de(dias)),
                         {{"fecha", "Fecha"}},
                         {},
                         "fecha",
                         esperados,
                         "Fecha (columna 'Fecha'): la columna escribe el día antes del mes (64 fechas como "
                         "'13/06/2017'); 1 fecha como '04/15/2017' prueba otro orden contra el resto de la "
                         "columna y se leerá con el único que admite (línea 67).",
                         false});
    }
    // No number here goes above 12, so the column proves no order and the company's kept one
    // decides. The notice counts two dates and not three because "12/12/2017" is the same day in
    // both orders.
    casos.push_back({"segunda carga con el mes primero, días 1 a 12",
                     tabla_de({"Fecha"}, filas_de({"12/01/2017", "12/12/2017", "12/05/2017"})),
                     {{"fecha", "Fecha"}},
                     {{{"fecha", Lectura::mes_primero}}, {}},
                     "fecha",
                     {"2017-12-01", "2017-12-12", "2017-12-05"},
                     "Fecha (columna 'Fecha'): ninguna fecha de la columna prueba si escribe primero el día o el mes; "
                     "se leerán con el mes primero, el orden que probó la última carga de la empresa; 2 fechas como "
                     "'12/01/2017' se leerán con el mes primero (2017-12-01), no como 2017-01-12.",
                     true});
    // The label goes into each message, since all the cases share these assertions and a failure
    // would otherwise not say which one broke.
    for (const auto& c : casos) {
        // The antecedents are passed by address even when they are empty, so cases with and
        // without earlier knowledge go through the same call.
        const auto v = core::validador::preparar_validacion(c.tabla, mapeo(c.campos), &c.antecedentes);
        EXPECT_EQ(valores(v.clasificado, c.campo), c.valores) << c.que;
        const auto& avisos = v.resumen_validacion.avisos_lectura;
        // Looks for the exact notice anywhere in the list, because a table with two mapped columns
        // may report on both. On a failure the whole list is printed, which shows the wording that
        // was produced instead.
        EXPECT_NE(std::find(avisos.begin(), avisos.end(), c.aviso), avisos.end()) << c.que << "\n"
                                                                                  << ::testing::PrintToString(avisos);
        // Looks at the whole list and not at one field, so in a case with several mapped columns
        // the expected flag has to hold for all of them together.
        EXPECT_EQ(!v.resumen_validacion.lecturas_elegibles.empty(), c.elegible) << c.que;
        EXPECT_EQ(!v.resumen_validacion.lecturas_por_elegir.empty(), c.por_elegir) << c.que;
        // The waiting columns are reported twice, in the summary and in the readings that go with
        // the validated table; checking both keeps the two from drifting apart.
        EXPECT_EQ(!v.lecturas.por_elegir.empty(), c.por_elegir) << c.que;
    }
}

// A ";" file goes with the decimal comma, but only suggests it: its whole
// amounts with a thousands point ("1.706") wait for the user's choice, the
// comma offered first; in a "," file the default, the point, comes first.
TEST(LecturaColumnas, UnArchivoConPuntoYComaSugiereLaComaDecimal) {
    // Reads the text with the real CSV reader, because the separator is part of the evidence here
    // and a table built by hand would not carry it. The encoding is fixed, so its detection plays
    // no part.
    const auto leer = [](const std::string& texto) {
        return core::plataforma::csv::leer(texto, core::plataforma::csv::Codificacion::utf8);
    };
    // One mapping serves both files: the separator is the thing that changes between them, while
    // the column name and the cells are the same.
    const auto p = mapeo({{"venta_neta", "Importe"}});
    for (const auto& [texto, primera] :
         {std::pair{std::string("Cliente;Importe\nAna;1.706\nBeto;262\n"), Lectura::coma_decimal},
          std::pair{std::string("Cliente,Importe\nAna,1.706\nBeto,262\n"), Lectura::punto_decimal}}) {
        // Declared inside the loop so that each file starts with empty conventions;
        // normalizar_dataframe writes into it what it found out, and lecturas_por_elegir reads it
        // afterwards. Shared between passes, it could carry one file's findings into the next.
        core::calidad_datos_v3::Convenciones lecturas;
        const auto leida = core::normalizador::normalizar_dataframe(leer(texto), p, nullptr, &lecturas);
        // The ambiguous amount is missing for both separators: the ";" changes which reading is
        // offered first, not what is stored before the choice.
        EXPECT_EQ(valores(leida, "venta_neta"), (std::vector<std::string>{"—", "262"})) << texto;
        const auto por_elegir = core::normalizador::lecturas_por_elegir(lecturas);
        // Stops the test here unless exactly one column waits, because the next check indexes into
        // the list.
        ASSERT_EQ(por_elegir.size(), 1u) << texto;
        // The order of the options is the suggestion: the comma comes first for the ";" file and
        // the point, the default, for the "," file, although the cells are the same.
        EXPECT_EQ(por_elegir[0].opciones[0].lectura, primera) << texto;
    }
    // Reads the ";" file once more, with conventions of its own, because the notice is built from
    // the normalised table and its conventions together and those of the loop are gone by now.
    core::calidad_datos_v3::Convenciones lecturas;
    const auto coma_leida =
        core::normalizador::normalizar_dataframe(leer("Cliente;Importe\nAna;1.706\nBeto;262\n"), p, nullptr, &lecturas);
    // Checks a fragment of the first notice: the reason given for the suggestion must be the
    // separator, and not the default reading that the "," file falls back on.
    EXPECT_NE(core::normalizador::avisos_lectura(coma_leida, lecturas)
                  .front()
                  .find("Se sugiere coma decimal: el archivo separa sus columnas con ';', como suelen hacerlo los que "
                        "escriben la coma decimal."),
              std::string::npos);
    // Plain reals stay numbers.
    const TablaCeldas reales = leer("Cliente,Importe\nAna,261.96\nBeto,262\n");
    // Looks at the type straight from the reader, before any normalising: "261.96" with nothing
    // odd in its column comes out as a real and not as text. The mixed columns in the tests below
    // rely on both kinds of cell being weighed.
    EXPECT_EQ(reales.columna("Importe").tipo(0), core::plataforma::TipoCelda::real);
}

namespace {

// Ends every line with a newline, the last one too, so a header line followed by this text is a
// complete CSV. The cell at index i lands on line i + 2 of such a file, which is how the line
// numbers in the notices can be worked out.
std::string lineas_de(const std::vector<std::string>& celdas) {
    std::string r;
    for (const auto& c : celdas) r += c + "\n";
    return r;
}

// `n` copies of a line.
std::vector<std::string> veces(int n, const std::string& linea) { return std::vector<std::string>(n, linea); }

// Appends to its own copy, so calls can be nested and a shared list such as `miles` reused in
// several cases. The order of the arguments is the order of the lines, and an odd cell added last
// is therefore named by the file's last line.
std::vector<std::string> mas(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds up what was actually read: a missing cell comes back as NaN and is skipped, since a single
// NaN would turn the whole sum into NaN. For a column that waits, the result is the sum of the
// cells that do not depend on the choice.
double suma(const TablaCeldas& t, const std::string& campo) {
    double r = 0;
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (const double x = t.columna(campo).real_o_nan(i); !std::isnan(x)) r += x;
    return r;
}

}  // namespace

// Every cell is evidence whatever type the reader gave it, and a column's
// shape counts, weighed against the proofs of its own column and yielding to
// those of the file's other columns; where the evidence is split or thin the
// column waits for the user's choice, which is then obeyed: files read by the
// real reader and validated, each column with its stored sum (or its dates),
// the notice that says what decided it and what the load keeps.
TEST(LecturaColumnas, CadaCeldaEsEvidenciaYLaFormaDeLaColumnaCuenta) {
    // A case here holds the file as text and one field to look at; the same file may appear in
    // several cases that look at different fields or bring different antecedents. The members are
    // filled by position, so cases about numbers carry "", "" and 0 in the places of the dates,
    // and cases about dates carry 0 as the sum.
    struct Caso {
        const char* que;
        std::string csv;
        Antecedentes antecedentes;
        std::string campo;
        // The sum of the cells read, not of the cells in the file. In a column that waits it
        // leaves out the ambiguous ones, which is why several cases expect a sum that looks too
        // small, or zero.
        double suma = 0;           // numbers: the sum read
        std::string desde, hasta;  // dates: the period read
        // Counts the dates that were read, so an ambiguous date left empty shows up here even when
        // the period's first and last day happen to be right.
        std::int64_t fechas = 0;   // ... and how many were read
        std::string aviso;         // a part of the field's notice ("" for none at all)
        bool elegible = false;
        // Left empty, it is an expectation too: the load must keep nothing for this field. A
        // reading borrowed from another column or from the company proves nothing new and is not
        // kept.
        std::optional<Lectura> probada;                  // what the load keeps for the company
        bool por_elegir = false;                         // the column waits for the user's choice
        // Empty in a column that waits means that both readings are offered with neither marked,
        // as happens where the evidence contradicts itself or is too thin.
        std::optional<Lectura> sugerida = std::nullopt;  // ... offering this reading first
    };
    const std::string neta = "Venta Neta / Sin Impuestos (columna 'Importe'): ";
    // Sixty cells with a point and three digits beside twenty without a point and below 1,000.
    // This is the shape of whole amounts with a thousands point: a column with decimal points
    // could look the same, so it suggests a reading without proving it.
    std::vector<std::string> miles = mas(veces(60, "A,1.706"), veces(20, "B,262"));
    // Amounts that prove the decimal point, beside another column.
    const auto con_importes = [](const std::string& columna, const std::vector<std::string>& celdas) {
        // Amounts with one or two digits after the point, so each one proves the decimal point for
        // the net sales. They are reused in turn when there are more cells than amounts, and a
        // short list of cells still gets proofs beside it.
        const std::vector<std::string> importes = {"261.96", "35.29", "100.5", "80.25", "12.00", "14.50", "10.10"};
        std::vector<std::string> lineas;
        for (std::size_t i = 0; i < celdas.size(); ++i)
            lineas.push_back("C" + std::to_string(i) + "," + importes[i % importes.size()] + "," + celdas[i]);
        // The extra column comes last and the net sales keep their place, so the cases built this
        // way differ only in the name and the cells of that column.
        return "Cliente,Importe," + columna + "\n" + lineas_de(lineas);
    };
    // A month of whole pesos with thousands points and one stray "12.5".
    const std::string pesos =
        "Cliente,Importe\n" + lineas_de(mas(mas(veces(18, "A,1.706"), veces(131, "B,850")), {"C,12.5"}));
    // Whole pesos with thousands points in the net sales and the costs, one net sale "12.5" (no line's
    // cost and net sale lie near one order, or a factor near 1,000, apart: their lines say nothing).
    const std::string pesos_y_costos =
        "Cliente,Importe,Costo\n" +
        lineas_de(mas(mas(veces(60, "A,1.706,50.194"), veces(20, "B,262,183")), {"C,12.5,9"}));
    // Whole pesos with thousands points beside costs read either way, in a "," file (their lines say nothing).
    const std::string pesos_costos_coma =
        "Cliente,Importe,Costo\n" + lineas_de(mas(veces(60, "A,1.706,\"20,046\""), veces(20, "B,262,\"30,125\"")));
    // The same with eight costs "0,840", which agree with the comma the net sales' shape suggests.
    const std::string ocho_que_concuerdan =
        "Cliente,Importe,Costo\n" + lineas_de(mas(mas(veces(300, "A,1.706,\"20,046\""), veces(100, "B,262,\"30,125\"")),
                                                  veces(8, "C,262,\"0,840\"")));
    // Kilograms of at least one beside whole units, every amount whole: nothing proves the point.
    const std::string kilos =
        "Cliente,Importe,Cantidad\n" +
        lineas_de(mas(mas(veces(20, "A,1706,2.250"), veces(20, "B,850,3")), veces(10, "C,1200,1.125")));
    // Prices bare when whole ("14"), with three decimals otherwise ("9.800"), beside whole net sales.
    const auto precios = [](int nueve, int ceros) {
        // Takes how many "9.800" and how many "0.250" to write; the thirty "14" are fixed. Varying
        // the two counts moves the column from shape alone, to proofs that decide, to a proof too
        // thin to decide. The net sales are whole, so they do not speak for either mark.
        return "Cliente,Importe,Precio\n" +
               lineas_de(mas(mas(veces(nueve, "A,1706,9.800"), veces(30, "B,850,14")), veces(ceros, "C,20,0.250")));
    };
    // 2.0 % of the column with a decimal comma, beside ambiguous three-decimal amounts.
    const std::string dos_por_ciento =
        "Cliente,Importe\n" + lineas_de(mas(mas(veces(39, "A,261.96"), veces(9, "B,22.368")), {"C,\"957,5775\""}));
    // Decimal commas, whole amounts from 1,000 with a thousands point, 5 % written with a point.
    const std::string cinco_por_ciento =
        "Cliente,Importe\n" +
        lineas_de(mas(mas(veces(57, "A,\"229,50\""), veces(3, "B,229.50")), veces(10, "C,1.326")));
    // The same with each line's cost: those of the "1.326" show them read as thousands.
    const std::string cinco_con_costos =
        "Cliente,Importe,Costo\n" +
        lineas_de(mas(mas(veces(57, "A,\"229,50\",\"160,65\""), veces(3, "B,229.50,\"160,65\"")),
                      veces(10, "C,1.326,\"928,20\"")));
    std::vector<std::string> diciembre;  // December 1 to 12, month first
    // Five rounds of twelve days make 60 dates. The five "12/12/2017" are the same day in both
    // orders, which leaves the 55 ambiguous dates that the notices count.
    for (int k = 0; k < 5; ++k)
        for (int d = 1; d <= 12; ++d)
            diciembre.push_back("12/" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "/2017,A,10");
    const std::string diciembre_con_slip = "Fecha,Cliente,Importe\n" + lineas_de(mas(diciembre, {"13/12/2017,B,10"}));
    // A choice for the net sale alone, shared by the cases that follow. Cases that look at the
    // costs use it as well, to show that a choice in one column counts as evidence for another.
    const Antecedentes coma_en_la_venta{{}, {{"venta_neta", Lectura::coma_decimal}}};
    std::vector<Caso> casos;
    // A ";" file leans towards the decimal comma, but the net sales prove the point and that proof
    // wins. The three costs are then 220.046 + 30.125 + 80.333 = 330.504, where the other reading
    // would give a thousand times as much.
    casos.push_back({"';' con punto decimal en números simples junto a un costo ambiguo",
                     "Cliente;Importe;Costo\n" + lineas_de({"A;261.96;220.046", "B;35.29;30.125", "C;100.5;80.333"}),
                     {},
                     "costo_total",
                     330.504,
                     "",
                     "",
                     0,
                     "Costo Total (columna 'Costo'): ninguna celda de la columna prueba cómo escribe los decimales; se "
                     "leerá con punto decimal, como la columna 'Importe' del archivo ('261.96'); 3 valores como "
                     "'220.046' se leerán como 220.046, no como 220046.",
                     false,
                     std::nullopt});
    // Looks at the other column of the same file. Its own cells prove the point, so there is
    // nothing to tell the user about it, which the empty notice stands for, and the reading is
    // kept for the company.
    casos.push_back({"el mismo archivo: su venta neta probó el punto y se guarda para la empresa",
                     "Cliente;Importe;Costo\n" + lineas_de({"A;261.96;220.046", "B;35.29;30.125", "C;100.5;80.333"}),
                     {},
                     "venta_neta",
                     397.75,
                     "",
                     "",
                     0,
                     "",
                     false,
                     Lectura::punto_decimal});
    // The file's other columns and the company's kept reading disagree: the
    // evidence is not one, and neither reading is suggested.
    casos.push_back(
        {"después de una empresa con coma decimal",
         "Cliente,Importe,Costo\n" + lineas_de({"A,31.25,3.182", "B,12.5,1.045"}),
         {{{"venta_neta", Lectura::coma_decimal}, {"costo_total", LecturaGuardada(Lectura::coma_decimal, false, true)}},
          {}},
         "costo_total",
         0,
         "",
         "",
         0,
         "Costo Total (columna 'Costo'): ninguna celda de la columna prueba cómo escribe los decimales y "
         "2 valores como '3.182' admiten las dos lecturas (3.182 o 3182); la columna 'Importe' del "
         "archivo escribe los decimales con punto ('31.25'), pero la última carga de la empresa probó la "
         "coma decimal: la evidencia no es una, y no se sugiere ninguna lectura. Con punto decimal: suma "
         "$4.23. Con coma decimal: suma $4,227.00.",
         false,
         std::nullopt,
         true,
         std::nullopt});
    // A shape alone decides nothing, as the default does not: it orders the
    // readings offered. Until the choice its cells are read by neither.
    casos.push_back({"miles enteros con punto, nada más en el archivo",
                     "Cliente,Importe\n" + lineas_de(miles),
                     {},
                     "venta_neta",
                     20 * 262.0,
                     "",
                     "",
                     0,
                     neta + "todos los valores con punto llevan tres cifras después (60 valores como '1.706') y los 20 "
                            "valores escritos sin punto son menores que 1,000, como se escriben los miles con punto; "
                            "pero la forma sola no decide cómo escribe los decimales, y nada más en el archivo ni en "
                            "las cargas anteriores lo prueba. Se sugiere coma decimal: es la que sugiere su forma. Con "
                            "coma decimal: suma $107,600.00. Con punto decimal: suma $5,342.36. Elige cómo leer la "
                            "columna antes de importar.",
                     false,
                     std::nullopt,
                     true,
                     Lectura::coma_decimal});
    // One cell with two points is enough to turn the suggestion of the shape into a decision: it
    // can only be grouping thousands. The column stops waiting, its sixty "1.706" count as 1706
    // each, and the decimal comma is now proved and kept.
    casos.push_back({"miles con punto y un '1.234.567' que lo confirma",
                     "Cliente,Importe\n" + lineas_de(mas(miles, {"C,1.234.567"})),
                     {},
                     "venta_neta",
                     60 * 1706.0 + 20 * 262.0 + 1234567.0,
                     "",
                     "",
                     0,
                     neta + "la columna escribe los miles con punto (1 valor como '1.234.567') y se leerá con punto de "
                            "miles y coma decimal; 60 valores como '1.706' se leerán como 1706, no como 1.706.",
                     false,
                     Lectura::coma_decimal});
    // The "12.5" proves the point, but one cell against sixty of the shape weighs only as a slip,
    // so the comma is still the one suggested. As the shape cannot decide by itself, the column
    // waits and stores just 20 × 262 + 12.5 = 5252.5.
    casos.push_back({"miles con punto y un '12.5' suelto: un desliz, y la forma sola no decide",
                     "Cliente,Importe\n" + lineas_de(mas(miles, {"C,12.5"})),
                     {},
                     "venta_neta",
                     20 * 262.0 + 12.5,
                     "",
                     "",
                     0,
                     "y solo 1 valor como '12.5' prueba el punto decimal, un desliz; pero la forma sola no decide",
                     false,
                     std::nullopt,
                     true,
                     Lectura::coma_decimal});
    // A choice reads the whole column: its slip is read by its only reading, told with its line.
    casos.push_back({"el mismo '12.5' con la coma decimal elegida",
                     "Cliente,Importe\n" + lineas_de(mas(miles, {"C,12.5"})), coma_en_la_venta, "venta_neta",
                     60 * 1706.0 + 20 * 262.0 + 12.5, "", "", 0,
                     neta + "se leerá con coma decimal, la lectura elegida; 60 valores como '1.706' se leerán como "
                            "1706, no como 1.706; 1 desliz como '12.5' prueba otra lectura contra el resto de la "
                            "columna y se leerá con la única que admite (línea 82).",
                     true, Lectura::coma_decimal});
    casos.push_back({"1.5 % de la columna escribe la coma decimal",
                     "Cliente,Importe\n" +
                         lineas_de(mas(veces(197, "A,261.96"), {"B,\"113,33\"", "B,\"113,33\"", "C,\"113,328\""})),
                     {},
                     "venta_neta",
                     197 * 261.96 + 2 * 113.33,
                     "",
                     "",
                     0,
                     neta + "la columna escribe los decimales con punto (197 valores como '261.96') y se leerá con "
                            "punto decimal; 2 deslices como '113,33' prueban otra lectura contra el resto de la "
                            "columna y se leerán con la única que admiten (líneas 199, 200); 1 valor como '113,328' "
                            "admite las dos lecturas (113328 o 113.328) y la columna no escribe los miles con coma: "
                            "no se leerá (línea 201): esa línea se guardará sin venta neta.",
                     false,
                     Lectura::punto_decimal});
    // Both marks are proved, yet each cell has a single possible value, so there is nothing to ask
    // and every amount is stored. The company keeps no reading from such a column, because the
    // column did not prove one.
    casos.push_back({"2.1 % de la columna escribe la coma decimal y nada admite dos lecturas: cada valor por la suya",
                     "Cliente,Importe\n" + lineas_de(mas(veces(40, "A,261.96"), {"B,\"11,65\""})),
                     {},
                     "venta_neta",
                     40 * 261.96 + 11.65,
                     "",
                     "",
                     0,
                     neta + "la columna mezcla punto decimal ('261.96') y coma decimal ('11,65'); cada valor se leerá "
                            "con la única lectura que admite.",
                     false,
                     std::nullopt});
    // A cell of the shape's own form that no grouping writes refutes the shape.
    casos.push_back({"kilos con '0.250' junto a unidades sueltas, en un archivo de punto decimal",
                     con_importes("Cantidad", {"0.250", "1.500", "3.750", "2.250", "5", "12", "2"}),
                     {},
                     "cantidad",
                     26.75,
                     "",
                     "",
                     0,
                     "la columna escribe los decimales con punto (1 valor como '0.250') y se leerá con punto decimal; "
                     "3 valores como '1.500' se leerán como 1.5, no como 1500",
                     false,
                     Lectura::punto_decimal});
    // A shape yields to the proofs of the other mark in the file's other columns.
    // A shape against the proofs of the file's other columns: the evidence is two.
    casos.push_back({"kilos de un kilo o más ('1.125') junto a unidades sueltas, en un archivo de punto decimal",
                     con_importes("Cantidad", {"1.125", "2.250", "15.750", "5", "12", "2"}),
                     {},
                     "cantidad",
                     19,
                     "",
                     "",
                     0,
                     "Cantidad (columna 'Cantidad'): todos los valores con punto llevan tres cifras después (3 valores "
                     "como '1.125') y los 3 valores escritos sin punto son menores que 1,000, como se escriben los "
                     "miles con punto, pero la columna 'Importe' del archivo escribe los decimales con punto "
                     "('261.96'): la evidencia no es una, y no se sugiere ninguna lectura. Con punto decimal: suma "
                     "38.12. Con coma decimal: suma 19,144.00.",
                     false,
                     std::nullopt,
                     true,
                     std::nullopt});
    // The shape of the prices points to thousands while the net sales prove the decimal point, so
    // neither reading is marked as suggested. What is stored meanwhile is 14 + 8 + 20 = 42, the
    // prices written without a point.
    casos.push_back(
        {"precios '9.375' junto a '14'",
         con_importes("Precio", {"9.375", "14", "12.250", "8", "3.125", "20"}),
         {},
         "precio_unitario",
         42,
         "",
         "",
         0,
         "pero la columna 'Importe' del archivo escribe los decimales con punto ('261.96'): la evidencia no "
         "es una",
         false,
         std::nullopt,
         true,
         std::nullopt});
    // The same shapes with every amount whole: nothing proves a reading.
    casos.push_back({"kilos '2.250' junto a unidades e importes enteros",
                     kilos,
                     {},
                     "cantidad",
                     20 * 3.0,
                     "",
                     "",
                     0,
                     "Cantidad (columna 'Cantidad'): todos los valores con punto llevan tres cifras después (30 "
                     "valores como '2.250')",
                     false,
                     std::nullopt,
                     true,
                     Lectura::coma_decimal});
    // The whole net sales give no proof this time, so only the shape speaks and the comma is
    // merely suggested. The sum is that of the thirty "14", 420, with the "9.800" left empty until
    // the choice.
    casos.push_back({"precios '14' y '9.800' junto a ventas enteras",
                     precios(30, 0),
                     {},
                     "precio_unitario",
                     30 * 14.0,
                     "",
                     "",
                     0,
                     "pero la forma sola no decide",
                     false,
                     std::nullopt,
                     true,
                     Lectura::coma_decimal});
    // A thousands group does not follow a lone zero, so "0.250" can only be a decimal. That
    // refutes the thousands shape as well as proving the point: five such cells read the thirty
    // "9.800" as 9.8, and the sum is 294 + 420 + 1.25 = 715.25.
    casos.push_back({"los mismos precios con cinco '0.250', que refutan la forma y prueban el punto",
                     precios(30, 5),
                     {},
                     "precio_unitario",
                     30 * 9.8 + 30 * 14.0 + 5 * 0.25,
                     "",
                     "",
                     0,
                     "Precio Unitario (columna 'Precio'): la columna escribe los decimales con punto (5 valores como "
                     "'0.250') y se leerá con punto decimal; 30 valores como '9.800' se leerán como 9.8, no como 9800.",
                     false,
                     Lectura::punto_decimal});
    // The single "0.250" still refutes the shape, so the comma loses its suggestion, but one proof
    // against sixty ambiguous cells does not win the point either. The column waits with neither
    // reading marked and stores 30 × 14 + 0.25 = 420.25.
    casos.push_back({"un solo '0.250' entre 60 precios '9.800': nunca un desliz, pero pocas pruebas",
                     precios(60, 1),
                     {},
                     "precio_unitario",
                     30 * 14.0 + 0.25,
                     "",
                     "",
                     0,
                     "No se sugiere ninguna lectura: tan pocas pruebas no pesan contra tantas celdas que admiten "
                     "las dos lecturas.",
                     false,
                     std::nullopt,
                     true,
                     std::nullopt});
    // A column its shape alone reads waits, and so does one nothing speaks
    // for; the net sale's choice then speaks for the costs.
    casos.push_back({"pesos enteros con punto de miles junto a costos que admiten dos lecturas, en un archivo con ','",
                     pesos_costos_coma,
                     {},
                     "costo_total",
                     0,
                     "",
                     "",
                     0,
                     "Se sugiere coma decimal: es la que sugiere la forma de la columna 'Importe' ('1.706').",
                     false,
                     std::nullopt,
                     true,
                     Lectura::coma_decimal});
    // The choice was made for the net sales, not for the costs, yet it settles the costs too,
    // since nothing in their own cells decides. "20,046" becomes 20.046 and the sum 60 × 20.046 +
    // 20 × 30.125 = 1805.26. Nothing is kept for the costs, whose reading was borrowed, and the
    // user may still change it.
    casos.push_back({"los mismos costos con la coma decimal elegida para la venta neta", pesos_costos_coma,
                     coma_en_la_venta, "costo_total", 60 * 20.046 + 20 * 30.125, "", "", 0,
                     "Costo Total (columna 'Costo'): ninguna celda de la columna prueba cómo escribe los decimales; se "
                     "leerá con coma decimal, como la lectura elegida para la columna 'Importe'; 80 valores como "
                     "'20,046' se leerán como 20.046, no como 20046.",
                     true, std::nullopt});
    // Agreeing cells are evidence: a few proofs in one column and a shape in
    // another decide together.
    casos.push_back({"ocho costos '0,840' que concuerdan con la forma de la venta neta",
                     ocho_que_concuerdan,
                     {},
                     "costo_total",
                     300 * 20.046 + 100 * 30.125 + 8 * 0.84,
                     "",
                     "",
                     0,
                     "Costo Total (columna 'Costo'): solo 8 valores como '0,840' prueban cómo escribe los decimales, "
                     "contra 400 valores que admiten las dos lecturas, y la forma de la columna 'Importe' del archivo "
                     "dice lo mismo ('1.706'): se leerá con coma decimal; 400 valores como '20,046' se leerán como "
                     "20.046, no como 20046.",
                     true,
                     Lectura::coma_decimal});
    // The same file seen from the net sales: their shape leaned to the comma and the eight "0,840"
    // of the costs, which prove it, settle the matter. The 108 plain values are the 100 "262" of
    // the second block and the eight beside those costs. The reading is borrowed and so not kept,
    // although the costs keep theirs.
    casos.push_back({"la venta neta de ese archivo, por las pruebas de sus costos",
                     ocho_que_concuerdan,
                     {},
                     "venta_neta",
                     300 * 1706.0 + 108 * 262.0,
                     "",
                     "",
                     0,
                     neta + "todos los valores con punto llevan tres cifras después (300 valores como '1.706') y los "
                            "108 valores escritos sin punto son menores que 1,000: se leerá con punto de miles y coma "
                            "decimal, como la columna 'Costo' del archivo ('0,840')",
                     true,
                     std::nullopt});
    // The net sale's choice speaks for the costs; its refused "12.5" does not.
    casos.push_back({"pesos enteros en ventas y costos con un '12.5': ambas columnas esperan",
                     pesos_y_costos,
                     {},
                     "costo_total",
                     20 * 183.0 + 9,
                     "",
                     "",
                     0,
                     "Costo Total (columna 'Costo'): todos los valores con punto llevan tres cifras después (60 "
                     "valores como '50.194')",
                     false,
                     std::nullopt,
                     true,
                     Lectura::coma_decimal});
    // With the net sale chosen, the costs stop waiting: their own shape agrees with that choice
    // and the contrary "12.5" in the net sales does not count against it. The 21 plain values are
    // twenty "183" and the "9", so the sum is 60 × 50194 + 3660 + 9 = 3,015,309.
    casos.push_back({"los mismos costos tras elegir la coma decimal para la venta neta", pesos_y_costos,
                     coma_en_la_venta, "costo_total", 60 * 50194.0 + 20 * 183.0 + 9, "", "", 0,
                     "Costo Total (columna 'Costo'): todos los valores con punto llevan tres cifras después (60 "
                     "valores como '50.194') y los 21 valores escritos sin punto son menores que 1,000: se leerá con "
                     "punto de miles y coma decimal, como la lectura elegida para la columna 'Importe'; 60 valores "
                     "como '50.194' se leerán como 50194, no como 50.194.",
                     true, std::nullopt});
    // Proofs against the shape between a few and a majority: the user
    // decides, with what each reading stores. Then the choice reads the
    // whole column and is kept.
    casos.push_back({"150 líneas de pesos enteros con un '12.5'",
                     pesos,
                     {},
                     "venta_neta",
                     131 * 850.0 + 12.5,
                     "",
                     "",
                     0,
                     neta + "todos los valores con punto llevan tres cifras después (18 valores como '1.706') y los "
                            "131 valores escritos sin punto son menores que 1,000, como se escriben los miles con "
                            "punto, pero 1 valor como '12.5' prueba el punto decimal: más que un desliz y menos que "
                            "los de esa forma. Se sugiere coma decimal: es la que sugiere su forma. Con coma decimal: "
                            "suma $142,070.50; 1 valor como '12.5' se lee con punto decimal, la única lectura que "
                            "admite. Con punto decimal: suma $111,393.21. Elige cómo leer la columna antes de "
                            "importar.",
                     false,
                     std::nullopt,
                     true,
                     Lectura::coma_decimal});
    casos.push_back({"las mismas 150 líneas con la coma decimal elegida: lo que el botón dijo", pesos, coma_en_la_venta,
                     "venta_neta", 131 * 850.0 + 18 * 1706.0 + 12.5, "", "", 0,
                     neta + "se leerá con coma decimal, la lectura elegida; 18 valores como '1.706' se leerán como "
                            "1706, no como 1.706; 1 desliz como '12.5' prueba otra lectura contra el resto de la "
                            "columna y se leerá con la única que admite (línea 151).",
                     true, Lectura::coma_decimal});
    // Both readings proved beyond a few slips.
    // Split proofs where most contradict every reading but one: that one
    // reads the column, as a choice of it would, with nothing to ask.
    casos.push_back({"2.0 % de la columna escribe la coma decimal junto a importes ambiguos",
                     dos_por_ciento,
                     {},
                     "venta_neta",
                     39 * 261.96 + 9 * 22.368 + 957.5775,
                     "",
                     "",
                     0,
                     neta + "la columna escribe los decimales con punto (39 valores como '261.96'), salvo un "
                            "desliz: se leerá con punto decimal; 9 "
                            "valores como '22.368' se leerán como 22.368, no como 22368; 1 desliz como '957,5775' "
                            "prueba otra lectura contra el resto de la columna y se leerá con la única que admite "
                            "(línea 50).",
                     false,
                     Lectura::punto_decimal});
    casos.push_back({"el mismo 2.0 % con el punto decimal elegido",
                     dos_por_ciento,
                     {{}, {{"venta_neta", Lectura::punto_decimal}}},
                     "venta_neta",
                     39 * 261.96 + 9 * 22.368 + 957.5775,
                     "",
                     "",
                     0,
                     "; 1 desliz como '957,5775' prueba otra lectura contra el resto de la columna y se leerá con la "
                     "única que admite (línea 50).",
                     false,
                     Lectura::punto_decimal});
    // Its whole thousands ("1.326") are a form none of its proofs, all with
    // their decimals, shares: asked, never read by the shape of the rest.
    casos.push_back({"coma decimal, miles con punto y 5 % escrito con punto: una forma que ninguna prueba comparte",
                     cinco_por_ciento,
                     {},
                     "venta_neta",
                     60 * 229.5,
                     "",
                     "",
                     0,
                     "todas sus pruebas escriben los decimales con coma (57 valores como '229,50'), pero 10 valores "
                     "como '1.326' llevan solo un punto y tres cifras, una forma que ninguna de sus pruebas comparte "
                     "(1.326 o 1326): nada muestra que sean miles.",
                     false,
                     std::nullopt,
                     true,
                     std::nullopt});
    // A choice reads only what nothing contradicts: it reads them where
    // each line's cost shows them read so, and tells their count, their sum
    // and their lines.
    casos.push_back({"la coma decimal elegida guarda cada valor que su costo muestra", cinco_con_costos,
                     coma_en_la_venta, "venta_neta", 60 * 229.5 + 10 * 1326.0, "", "", 0,
                     "; 3 deslices como '229.50' prueban otra lectura contra el resto de la columna y se leerán con "
                     "la única que admiten (líneas 59, 60, 61); 10 valores como '1.326' (líneas 62, 63, 64, 65, 66, "
                     "67, 68, 69, 70, 71) tienen una forma que ninguna de las pruebas de su lectura comparte (1.326 o "
                     "1326), pero sus líneas muestran que son miles: se leerán como miles, como 1326, por la lectura "
                     "elegida: suman $13,260.00.",
                     false, Lectura::coma_decimal});
    // A lone proof, nothing else speaking (a first load): the user decides,
    // and nothing is suggested; the period that lies in one month says so.
    casos.push_back({"primera carga de diciembre 1 a 12 con el mes primero y un '13/12/2017'",
                     diciembre_con_slip,
                     {},
                     "fecha",
                     0,
                     "2017-12-12",
                     "2017-12-13",
                     6,
                     "Fecha (columna 'Fecha'): solo 1 fecha como '13/12/2017' prueba el día primero, contra 55 fechas "
                     "que admiten los dos órdenes (como '12/01/2017': 2017-01-12 o 2017-12-01), y nada más en el "
                     "archivo ni en las cargas anteriores dice el orden. No se sugiere ningún orden: tan pocas "
                     "pruebas no pesan contra tantas fechas que admiten los dos órdenes. Con el día primero: 61 "
                     "fechas, del 2017-01-12 al 2017-12-13, 50 fechas en meses que sus pruebas no muestran. Con el "
                     "mes primero: 61 fechas, del 2017-12-01 al "
                     "2017-12-13, en un solo mes; 1 fecha como '13/12/2017' se lee con el día primero, el único orden "
                     "que admite. Elige cómo leer la columna antes de importar.",
                     false,
                     std::nullopt,
                     true,
                     std::nullopt});
    // The choice fills the 55 dates that were empty without it, so all 61 are read. "12/01/2017"
    // is 1 December and the period starts there; the contrary date is still 13 December, the only
    // day it can be. The chosen order is kept for the company.
    casos.push_back({"la misma primera carga con el mes primero elegido",
                     diciembre_con_slip,
                     {{}, {{"fecha", Lectura::mes_primero}}},
                     "fecha",
                     0,
                     "2017-12-01",
                     "2017-12-13",
                     61,
                     "Fecha (columna 'Fecha'): se leerán con el mes primero, el orden elegido; 55 fechas como "
                     "'12/01/2017' se leerán con el mes primero (2017-12-01), no como 2017-01-12; 1 fecha como "
                     "'13/12/2017' prueba otro orden contra el orden elegido y se leerá con el único que admite "
                     "(línea 62).",
                     true,
                     Lectura::mes_primero});
    // A slip never outweighs the company's kept order: the column is read by
    // it, the slip by its only order, told with its line.
    casos.push_back({"empresa con el mes primero y un '13/12/2017'",
                     diciembre_con_slip,
                     {{{"fecha", Lectura::mes_primero}}, {}},
                     "fecha",
                     0,
                     "2017-12-01",
                     "2017-12-13",
                     61,
                     "Fecha (columna 'Fecha'): se leerán con el mes primero, el orden que probó la última carga de "
                     "la empresa; 55 fechas como '12/01/2017' se leerán con el mes primero (2017-12-01), no como "
                     "2017-01-12; 1 fecha como '13/12/2017' prueba otro orden contra el orden que probó la última "
                     "carga de la empresa y se leerá con el único que admite (línea 62).",
                     true,
                     std::nullopt});
    // Choice and kept order disagree, and the choice wins and replaces what is kept. Read day
    // first, "12/01/2017" is 12 January, so the period now opens in January. "13/12/2017" agrees
    // with this order, and the notice no longer calls it out.
    casos.push_back({"la misma, con el día primero elegido: el usuario pesa más que la empresa",
                     diciembre_con_slip,
                     {{{"fecha", Lectura::mes_primero}}, {{"fecha", Lectura::dia_primero}}},
                     "fecha",
                     0,
                     "2017-01-12",
                     "2017-12-13",
                     61,
                     "Fecha (columna 'Fecha'): se leerán con el día primero, el orden elegido; 55 fechas como "
                     "'12/01/2017' se leerán con el día primero (2017-01-12), no como 2017-12-01.",
                     true,
                     Lectura::dia_primero});
    {
        // Every day of December, three times, with the day first. Days 13 to 31 give 19 × 3 = 57
        // proofs; days 1 to 11 give the 33 ambiguous dates, and the three "12/12/2017" are the
        // same in both orders.
        std::vector<std::string> dia_primero;
        for (int d = 1; d <= 31; ++d)
            for (int k = 0; k < 3; ++k)
                dia_primero.push_back(std::string(d < 10 ? "0" : "") + std::to_string(d) + "/12/2017,A,10");
        casos.push_back({"empresa con el mes primero y un archivo con el día primero que trae un '12/25/2017'",
                         "Fecha,Cliente,Importe\n" + lineas_de(mas(dia_primero, {"12/25/2017,B,10"})),
                         {{{"fecha", Lectura::mes_primero}}, {}},
                         "fecha",
                         0,
                         "2017-12-01",
                         "2017-12-31",
                         94,
                         "Fecha (columna 'Fecha'): la columna escribe el día antes del mes (57 fechas como "
                         "'13/12/2017'), contra el orden que probó la última carga de la empresa; 33 fechas como "
                         "'01/12/2017' se leerán con el día primero (2017-12-01), no como 2017-01-12; 1 fecha como "
                         "'12/25/2017' prueba otro orden contra el resto de la columna y se leerá con el único que "
                         "admite (línea 95).",
                         false,
                         Lectura::dia_primero});
    }
    // The same real reader as in the test above, needed here because it decides which cells arrive
    // as numbers and which as text, and both must count as evidence.
    const auto leer = [](const std::string& texto) {
        return core::plataforma::csv::leer(texto, core::plataforma::csv::Codificacion::utf8);
    };
    for (const auto& c : casos) {
        const TablaCeldas t = leer(c.csv);
        // The net sale is mapped in every case, since each file has an "Importe" column, even
        // where the case looks at another field. Its cells can then speak for the others.
        std::vector<std::pair<std::string, std::string>> campos = {{"venta_neta", "Importe"}};
        // Maps a further field only when the file has its column, so one list serves files with
        // different headers. A case with a new kind of column needs its pair added here, or its
        // field will not be mapped.
        for (const auto& [campo, columna] : std::vector<std::pair<std::string, std::string>>{
                 {"costo_total", "Costo"}, {"fecha", "Fecha"}, {"cantidad", "Cantidad"}, {"precio_unitario", "Precio"}})
            if (t.tiene(columna)) campos.push_back({campo, columna});
        const auto v = core::validador::preparar_validacion(t, mapeo(campos), &c.antecedentes);
        const auto& r = v.resumen_validacion;
        // Dates are checked by how many were read and by the period they span, numbers by their
        // sum; the members a case does not use are ignored.
        if (c.campo == "fecha") {
            std::int64_t leidas = 0;
            for (std::size_t i = 0; i < v.clasificado.filas(); ++i)
                leidas += !v.clasificado.columna("fecha").es_nulo(i);
            // A count as well as a period, because the two ends alone would not show dates left
            // empty between them.
            EXPECT_EQ(leidas, c.fechas) << c.que;
            EXPECT_EQ(r.fecha_minima, c.desde) << c.que;
            EXPECT_EQ(r.fecha_maxima, c.hasta) << c.que;
        } else {
            // Compared with a tolerance, since hundreds of decimal amounts added in floating point
            // need not match the product written in the case to the last digit.
            EXPECT_NEAR(suma(v.clasificado, c.campo), c.suma, 1e-6) << c.que;
        }
        const auto& avisos = r.avisos_lectura;
        const std::string todos = ::testing::PrintToString(avisos);
        // An empty expectation demands silence about the "Importe" column in particular. The name
        // is written into the check, so an empty notice is useful only in cases that look at the
        // net sale.
        if (c.aviso.empty()) {
            for (const auto& a : avisos) EXPECT_EQ(a.find("(columna 'Importe')"), std::string::npos) << c.que << a;
        } else {
            // Searches for a fragment, so a case can check just the part that it is about. A
            // fragment without the column's name could match another column's notice, which is
            // worth remembering when a short one is added.
            EXPECT_TRUE(std::any_of(avisos.begin(), avisos.end(),
                                    [&](const std::string& a) { return a.find(c.aviso) != std::string::npos; }))
                << c.que << "\n"
                << todos;
        }
        // Asks about the case's own field, unlike the first test, because here another column of
        // the same file may offer its other reading at the same time.
        EXPECT_EQ(std::any_of(r.lecturas_elegibles.begin(), r.lecturas_elegibles.end(),
                              [&](const auto& e) { return e.campo == c.campo; }),
                  c.elegible)
            << c.que << "\n"
            << todos;
        // A column that waits for the choice offers both readings, the
        // suggested one first, and its file can be committed by neither.
        const auto espera = std::find(v.lecturas.por_elegir.begin(), v.lecturas.por_elegir.end(), c.campo);
        // The list held with the readings and the one in the summary are checked separately
        // against the same expectation, so a column cannot wait in one and be settled in the
        // other.
        EXPECT_EQ(espera != v.lecturas.por_elegir.end(), c.por_elegir) << c.que;
        const auto por_elegir = std::find_if(r.lecturas_por_elegir.begin(), r.lecturas_por_elegir.end(),
                                             [&](const auto& p) { return p.campo == c.campo; });
        EXPECT_EQ(por_elegir != r.lecturas_por_elegir.end(), c.por_elegir) << c.que;
        // The checks before this one let the test go on after a failure, so the iterator is tested
        // again before it is followed into the list of options.
        if (c.por_elegir && por_elegir != r.lecturas_por_elegir.end()) {
            // The suggested reading, where the evidence leans to one, first
            // and marked; none marked elsewhere.
            ASSERT_EQ(por_elegir->opciones.size(), 2u) << c.que;
            // Finds the marked option by its flag and not by its place, so that the mark and the
            // order can be checked one after the other.
            const auto marcada = std::find_if(por_elegir->opciones.begin(), por_elegir->opciones.end(),
                                              [](const auto& o) { return o.sugerida; });
            // Turns "no option is marked" into an empty optional, which lets one comparison cover
            // both expectations: a given reading is marked, or none is.
            EXPECT_EQ(marcada != por_elegir->opciones.end() ? std::optional<Lectura>(marcada->lectura) : std::nullopt,
                      c.sugerida)
                << c.que;
            // Compares positions, not readings: the marked option has to be the first one. Without
            // a suggestion the order is left unchecked.
            if (c.sugerida) EXPECT_EQ(marcada, por_elegir->opciones.begin()) << c.que;
        }
        // Looks up what the load would keep for the company under this field. A later load
        // receives such readings as the first part of its antecedents.
        const auto probada = v.lecturas.guardadas.find(c.campo);
        if (c.probada) {
            // The test for the end comes first and stops the expression there, so a reading that
            // was not kept fails the check instead of being read through an end iterator.
            EXPECT_TRUE(probada != v.lecturas.guardadas.end() && probada->second.lectura == *c.probada) << c.que;
        } else {
            EXPECT_EQ(probada, v.lecturas.guardadas.end()) << c.que;
        }
    }
}

// A choice most of its column's proofs contradict is refused before
// anything is read: the error names the column, the count and an example of
// the cells against it, and the reading they prove. Where the column waits,
// its button says so.
TEST(LecturaColumnas, UnaEleccionQueLaColumnaContradiceSeRechaza) {
    // A case is a file with a choice that must fail. No values are expected, because the refusal
    // comes as an exception and preparar_validacion returns no result.
    struct Caso {
        const char* que;
        std::string csv;
        std::vector<std::pair<std::string, std::string>> campos;
        // Only the user's choices are given. A reading kept from the company is not refused in
        // this way: the case above with "12/25/2017" shows the column's proofs simply overruling
        // it.
        core::calidad_datos_v3::LecturasCampo elecciones;
        // The complete message, with the reading refused, the count of the proofs against it and
        // the first of them as the example.
        std::string error;
    };
    std::vector<std::string> dias;  // December written day first
    // Days 13 to 31 cannot be months, so 19 of these 31 dates prove the day first. That is the
    // count the error gives; the other twelve prove nothing and are left out of it.
    for (int d = 1; d <= 31; ++d) dias.push_back(std::string(d < 10 ? "0" : "") + std::to_string(d) + "/12/2017,A,10");
    // The first two cases reach the same refusal from different columns: one has five ambiguous
    // "220.046" beside its 15 proofs, the other has no ambiguous cell at all. The ambiguous cells
    // do not soften the refusal, and they are not counted in the message.
    const std::vector<Caso> casos = {
        {"costos con punto decimal en tres de cada cuatro, la coma elegida",
         "Cliente,Importe,Costo\n" + lineas_de(mas(veces(15, "A,10,261.96"), veces(5, "B,10,220.046"))),
         {{"venta_neta", "Importe"}, {"costo_total", "Costo"}},
         {{"costo_total", Lectura::coma_decimal}},
         "Costo Total (columna 'Costo'): no se puede leer con coma decimal, la lectura elegida: 15 valores como "
         "'261.96' prueban el punto decimal."},
        {"una columna de literales con punto, la coma elegida",
         "Cliente,Importe,Costo\n" + lineas_de(mas(veces(5, "A,10,261.96"), veces(2, "B,10,220"))),
         {{"venta_neta", "Importe"}, {"costo_total", "Costo"}},
         {{"costo_total", Lectura::coma_decimal}},
         "Costo Total (columna 'Costo'): no se puede leer con coma decimal, la lectura elegida: 5 valores como "
         "'261.96' prueban el punto decimal."},
        {"fechas con el día primero, el mes primero elegido",
         "Fecha,Cliente,Importe\n" + lineas_de(dias),
         {{"fecha", "Fecha"}, {"venta_neta", "Importe"}},
         {{"fecha", Lectura::mes_primero}},
         "Fecha (columna 'Fecha'): no se puede leer con el mes primero, el orden elegido: 19 fechas como "
         "'13/12/2017' prueban el día primero."},
    };
    for (const auto& c : casos) {
        // The kept readings are left empty, so the choice is the one thing besides the file that
        // can have caused the refusal.
        const Antecedentes elegidas{{}, c.elecciones};
        try {
            (void)core::validador::preparar_validacion(
                core::plataforma::csv::leer(c.csv, core::plataforma::csv::Codificacion::utf8), mapeo(c.campos),
                &elegidas);
            // Reached when the call returns normally, which means the contradicted choice was
            // accepted. Without this line such a case would pass unnoticed, as the only other
            // check sits in the handler.
            ADD_FAILURE() << c.que << ": no se rechazó";
        } catch (const core::plataforma::ErrorValor& e) {
            // The expected side is a std::string, so the texts are compared and not the pointers.
            // Only ErrorValor is caught: an exception of an unrelated type leaves the loop and
            // fails the test.
            EXPECT_EQ(e.what(), c.error) << c.que;
        }
    }
}

// A workbook's number cell is a number, read as its value: it proves no
// decimal mark for the text cells beside it, which the company's kept reading
// decides as it would with no proof in the file.
TEST(LecturaColumnas, UnaCeldaNumericaDeExcelNoPruebaUnaLectura) {
    // The workbook has to exist on disk, because leer_datos takes a path; it is written into a
    // folder made for the tests.
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    pruebas::LibroManual libro;
    // The rows are written as raw sheet XML to control the type of each cell. The headers are
    // inline strings, which keeps their text in the sheet itself with no shared string table to go
    // with it.
    std::string filas =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Importe</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>Costo</t></is></c></row>";
    // In rows 2 to 4 the net sale has no type attribute, which makes it a number in the workbook
    // format, while the cost is marked as text. "2619.6" is written with a point because the
    // format stores numbers so, whatever its user types.
    for (int i = 2; i <= 4; ++i)
        filas += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>2619.6</v></c><c r=\"B" +
                 std::to_string(i) + "\" t=\"inlineStr\"><is><t>220.046</t></is></c></row>";
    libro.hojas = {{"Hoja1", filas}};
    const auto ruta = carpeta / "libro.xlsx";
    libro.guardar(ruta);
    // The company's kept reading is the decimal comma, the opposite of what "2619.6" would suggest
    // if it were taken as written text. The two have to disagree for the test to tell them apart.
    const Antecedentes empresa{{{"costo_total", LecturaGuardada(Lectura::coma_decimal, false, true)}}, {}};
    const auto v = core::validador::preparar_validacion(
        core::lector::leer_datos(ruta), mapeo({{"venta_neta", "Importe"}, {"costo_total", "Costo"}}), &empresa);
    // The numeric cells keep their value, 3 × 2619.6 = 7858.8, although the company's kept reading
    // for the other column is the decimal comma.
    EXPECT_NEAR(suma(v.clasificado, "venta_neta"), 3 * 2619.6, 1e-9);
    // "220.046" follows the company's reading and becomes 220046. Had the numbers beside it
    // counted as proof of the point, file and company would disagree, as in the CSV case with
    // "31.25", and the costs would wait unread.
    EXPECT_NEAR(suma(v.clasificado, "costo_total"), 3 * 220046.0, 1e-9);
    const auto& avisos = v.resumen_validacion.avisos_lectura;
    // The notice must give the company's last load as the reason. The sums alone would not show
    // whether the right source decided.
    EXPECT_NE(std::find(avisos.begin(), avisos.end(),
                        "Costo Total (columna 'Costo'): ninguna celda de la columna prueba cómo escribe los decimales; "
                        "se leerá con coma decimal, la que probó la última carga de la empresa; 3 valores como "
                        "'220.046' se leerán como 220046, no como 220.046."),
              avisos.end())
        << ::testing::PrintToString(avisos);
}

// A cell no reading fits is said by its column and count in every number
// column, not only in the net sale and the costs: a trailing minus ("17.94-")
// or a space between thousands ("1 234,56"), as some exports write them,
// would otherwise leave an amount or a price empty without a word.
TEST(LecturaColumnas, UnValorIlegibleSeDiceEnCadaColumnaNumerica) {
    // Each of lines B, C and D has one unreadable cell, in a different column, so each notice must
    // count exactly one line and a miscount in one column cannot be hidden by another.
    const TablaCeldas t = core::plataforma::csv::leer(
        "Cliente,Importe,Bruta,Total,Precio\n"
        "A,100,100,116,50\n"
        "B,100,17.94-,116,50\n"
        "C,100,100,1 234.56,50\n"
        "D,100,100,116,N/D\n",
        core::plataforma::csv::Codificacion::utf8);
    // Called without antecedents: whether a cell can be read at all does not depend here on any
    // earlier reading or choice.
    const auto v = core::validador::preparar_validacion(t, mapeo({{"venta_neta", "Importe"},
                                                                  {"venta_bruta", "Bruta"},
                                                                  {"venta_con_impuestos", "Total"},
                                                                  {"precio_unitario", "Precio"}}));
    const auto& avisos = v.resumen_validacion.avisos_lectura;
    // The three notices share a form but differ in how they name what is left empty, so each one
    // is checked whole.
    for (const char* aviso :
         {"Venta Bruta (columna 'Bruta'): 1 línea tiene una venta bruta que no se puede leer (por ejemplo "
          "'17.94-'); esa línea se guardará sin venta bruta.",
          "Venta Total / Con Impuestos (columna 'Total'): 1 línea tiene una venta con impuestos que no se puede leer "
          "(por ejemplo '1 234.56'); esa línea se guardará sin venta con impuestos.",
          "Precio Unitario (columna 'Precio'): 1 línea tiene un precio unitario que no se puede leer (por ejemplo "
          "'N/D'); esa línea se guardará sin ese precio."})
        EXPECT_NE(std::find(avisos.begin(), avisos.end(), aviso), avisos.end()) << ::testing::PrintToString(avisos);
    // Only the unreadable cell is missing. Its neighbours keep their 100, so one bad cell does not
    // spoil the column.
    EXPECT_EQ(valores(v.clasificado, "venta_bruta"), (std::vector<std::string>{"100", "—", "100", "100"}));
    // Counts cells over all the columns, one from each of the three. The summary is checked apart
    // from the notices because it is a separate total.
    EXPECT_EQ(v.resumen_validacion.valores_ilegibles, 3);

    // Where a derivation fills an unreadable unit price from the net sale and
    // the quantity, the notice says so: the discount it wrote is not stored.
    const TablaCeldas con_cantidad = core::plataforma::csv::leer(
        "Cliente,Cantidad,Importe,Precio\n"
        "A,2,20,12.34\n"
        "B,2,20,\"12,34-\"\n"
        "C,0,20,\"12,34-\"\n",
        core::plataforma::csv::Codificacion::utf8);
    // Mapping the quantity makes the derivation possible, since the unit price is worked out as
    // net sale ÷ quantity. The first table had no quantity, so its "N/D" price could only stay
    // empty.
    const auto d = core::validador::preparar_validacion(
        con_cantidad, mapeo({{"cantidad", "Cantidad"}, {"venta_neta", "Importe"}, {"precio_unitario", "Precio"}}));
    // Line A keeps its own price, although 20 ÷ 2 would give 10: a price that can be read is not
    // replaced. Line B gets 20 ÷ 2 = 10. Line C has a quantity of 0, so there is nothing to divide
    // by and the price stays missing.
    EXPECT_EQ(valores(d.clasificado, "precio_unitario"), (std::vector<std::string>{"12.34", "10", "—"}));
    const auto& derivados = d.resumen_validacion.avisos_lectura;
    // Both unreadable prices are counted together and then split by outcome, one calculated and
    // one missing. The user learns from it that a stored price of 10 did not come from the file.
    EXPECT_NE(std::find(derivados.begin(), derivados.end(),
                        "Precio Unitario (columna 'Precio'): 2 líneas tienen un precio unitario que no se puede leer "
                        "(por ejemplo '12,34-'); de esas líneas, 1 se guardará con el precio calculado como venta "
                        "neta ÷ cantidad y 1 sin ese precio."),
              derivados.end())
        << ::testing::PrintToString(derivados);
    // Still two: the price filled in by the calculation counts as unreadable too, because the
    // figure is about the cells of the file and not about what was stored.
    EXPECT_EQ(d.resumen_validacion.valores_ilegibles, 2);
}
