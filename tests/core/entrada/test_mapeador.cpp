/*
 * Checks how column headers, with or without a sample of cells, are matched to a fixed catalogue
 * of 29 fields. Most tests pass a header list to proponer_mapeo and flatten the result with mapa,
 * so that field, chosen column and confidence compare in one step. The expected confidences follow
 * one sum: 0.85 times the header score, plus up to 15 points for number or date cells or up to 5
 * for text cells. The remaining tests take the parts separately: header normalisation, the
 * cell-type score, confidence levels, the minimum mapping, the JSON round trip and the messages
 * about competing columns.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/entrada/mapeador.hpp"
#include "core/plataforma/imprimir.hpp"

using namespace core::mapeador;
using namespace core::plataforma;

namespace {

// A sample table from rows of texts ("" is a missing cell).
TablaCeldas muestra_de(const std::vector<std::string>& columnas, const std::vector<std::vector<std::string>>& filas) {
    // Cells are read by column index without a bounds check, so each row needs at least as many
    // texts as there are headers. Only "" becomes a null; a blank such as " " is stored as text,
    // which the type-score test relies on.
    TablaCeldas t;
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        ColumnaCeldas c(columnas[j]);
        for (const auto& f : filas) {
            if (f[j].empty()) c.agregar_nulo();
            else c.agregar_texto(f[j]);
        }
        t.agregar_columna(std::move(c));
    }
    return t;
}

// Fields without a source column are dropped, so comparing whole maps also proves that no
// unexpected field was mapped. Proposal order is lost here because std::map sorts by key; a test
// that cares about order must look at the Propuestas itself.
std::map<std::string, std::pair<std::string, double>> mapa(const Propuestas& p) {
    std::map<std::string, std::pair<std::string, double>> r;
    for (const auto& e : p)
        if (e.campo_origen) r[e.campo_orbel] = {*e.campo_origen, e.confianza};
    return r;
}

}  // namespace

TEST(Mapeador, CatalogoYOrden) {
    // Equal sizes plus the lookup of each catalogue key below tie the two lists together: a field
    // added to one and not to the other fails here.
    ASSERT_EQ(CAMPOS_ORBEL().size(), 29u);
    ASSERT_EQ(ORDEN_MAPEO().size(), 29u);
    int obligatorios = 0, numeros = 0, fechas = 0;
    for (const auto& c : CAMPOS_ORBEL()) {
        obligatorios += c.obligatorio;
        numeros += c.tipo == "numero";
        fechas += c.tipo == "fecha";
        EXPECT_NE(std::find(ORDEN_MAPEO().begin(), ORDEN_MAPEO().end(), c.clave), ORDEN_MAPEO().end()) << c.clave;
    }
    EXPECT_EQ(obligatorios, 4);
    EXPECT_EQ(numeros, 8);
    EXPECT_EQ(fechas, 1);
    // Positions are pinned as well as contents, because fields served earlier get first pick of
    // the columns.
    EXPECT_EQ(CAMPOS_ORBEL()[4].clave, "id_cliente");
    EXPECT_EQ(ORDEN_MAPEO()[6], "venta_con_impuestos");
}

TEST(Mapeador, NormalizaEncabezados) {
    EXPECT_EQ(normalizar_texto("  Fecha de Emisión "), "fecha de emision");
    EXPECT_EQ(normalizar_texto("FECHA_FACTURA"), "fecha factura");
    EXPECT_EQ(normalizar_texto("No. Documento"), "no documento");
    // A run of mixed separators, including the no-break space and the tab, collapses into a single
    // space, while the next case shows that parentheses, commas and # survive.
    EXPECT_EQ(normalizar_texto("Año--/_.Mes\u00A0\tX"), "ano mes x");
    EXPECT_EQ(normalizar_texto("Costo (MXN), #1"), "costo (mxn), #1");
    EXPECT_EQ(normalizar_texto("ＳＫＵ"), "sku");
    // The score is a similarity over both lengths: "cve cliente" (11 characters) is two insertions
    // away from a 13-character "clave cliente", so 2 of 24 characters differ and the result is
    // about 91.67.
    EXPECT_DOUBLE_EQ(puntuacion_encabezado("Cve Cliente", campo_orbel("id_cliente")->aliases),
                     100.0 * (1.0 - 2.0 / 24.0));
    EXPECT_DOUBLE_EQ(puntuacion_encabezado("x", {}), 0.0);
}

TEST(Mapeador, PropuestaParaUnaExportacionEnEspanol) {
    const std::vector<std::string> columnas = {
        "Fecha de Emisión", "Cliente", "Nombre Cliente", "No. Documento",   "Descripción", "SKU",
        "Cantidad",         "Importe", "Total",          "Costo de Ventas", "Vendedor",    "Estatus"};
    // The amounts deliberately mix thousands separators, a currency sign, a parenthesised negative
    // and a missing cost. All of these columns still reach 100, so each format counts as numeric
    // and the missing cell costs nothing.
    const auto muestra = muestra_de(
        columnas,
        {{"05/03/2024", "C001", "Ana SA", "F-1", "Café", "A1", "2", "1,200.50", "$1,392.58", "900", "Luis", "Vigente"},
         {"2024-03-06", "C002", "Beto SA", "F-2", "Té", "A2", "1", "(50)", "-58", "", "Eva", "Cancelada"}});
    const auto p = proponer_mapeo(columnas, &muestra);
    ASSERT_EQ(p.size(), 29u);
    // The result has one entry per field in serving order, whether or not a column was found.
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].campo_orbel, ORDEN_MAPEO()[i]);
    const auto m = mapa(p);
    // An exact header gives 85. Number and date columns add 15 and reach 100; text columns add 5
    // and stop at 90.
    const std::map<std::string, std::pair<std::string, double>> esperado = {
        {"fecha", {"Fecha de Emisión", 100.0}},     {"id_cliente", {"Cliente", 90.0}},
        {"razon_social", {"Nombre Cliente", 90.0}}, {"documento", {"No. Documento", 90.0}},
        {"producto", {"Descripción", 90.0}},        {"sku", {"SKU", 90.0}},
        {"cantidad", {"Cantidad", 100.0}},          {"venta_neta", {"Importe", 100.0}},
        {"venta_con_impuestos", {"Total", 100.0}},  {"costo_total", {"Costo de Ventas", 100.0}},
        {"vendedor", {"Vendedor", 90.0}},           {"estado_documento", {"Estatus", 90.0}}};
    EXPECT_EQ(m, esperado);
    const auto* fecha = buscar(p, "fecha");
    EXPECT_EQ(fecha->nombre_orbel, "Fecha");
    EXPECT_TRUE(fecha->obligatorio);
    // A fresh proposal leaves the user's confirmation unset, which is distinct from a stored
    // false.
    EXPECT_FALSE(fecha->confirmado_usuario.has_value());
    EXPECT_TRUE(validar_mapeo_minimo(p).empty());
}

TEST(Mapeador, PropuestaConAbreviaturasYUmbralDelEncabezado) {
    const std::vector<std::string> columnas = {"Fecha Doc", "Cve Cliente", "Desc. Producto",
                                               "Cant",      "Precio Unit", "Importe"};
    const auto muestra = muestra_de(
        columnas, {{"05/03/2024", "C1", "Café", "3", "10.5", "31.5"}, {"06/03/2024", "C2", "Té", "1", "", "7"}});
    const auto m = mapa(proponer_mapeo(columnas, &muestra));
    // Worked example: "Cve Cliente" scores 91.67, times 0.85 is 77.9, plus 5 for text cells gives
    // 82.9. "Precio Unit" gets the full 15 type points although one of its two cells is missing.
    const std::map<std::string, std::pair<std::string, double>> esperado = {{"fecha", {"Fecha Doc", 78.8}},
                                                                            {"id_cliente", {"Cve Cliente", 82.9}},
                                                                            {"sku", {"Desc. Producto", 73.0}},
                                                                            {"precio_unitario", {"Precio Unit", 86.9}},
                                                                            {"venta_neta", {"Importe", 100.0}}};
    // "Desc. Producto" scores 80 against "codigo producto" and is taken by
    // sku, which is served before producto (72.0 there). "Cant" reaches 71.7 only through its numeric values: its header score
    // (66.7) is under 70, so cantidad stays without a column.
    EXPECT_EQ(m, esperado);
}

TEST(Mapeador, PropuestaConEncabezadosEnIngles) {
    const std::vector<std::string> columnas = {
        "Invoice Date", "Customer ID",  "Customer Name", "Item No",       "Item Description", "Quantity",
        "Net Amount",   "Total Amount", "Unit Cost",     "Document Type", "Status",           "Net Sales Amount"};
    // With a null sample there are no type points, so an exact header tops out at 85. The 82.4
    // limit quoted below is the total of 70 divided by 0.85.
    const auto m = mapa(proponer_mapeo(columnas, nullptr));
    const std::map<std::string, std::pair<std::string, double>> esperado = {
        {"fecha", {"Invoice Date", 85.0}},
        {"id_cliente", {"Customer ID", 85.0}},
        {"razon_social", {"Customer Name", 85.0}},
        {"sku", {"Item No", 85.0}},
        {"producto", {"Item Description", 85.0}},
        {"venta_neta", {"Net Amount", 85.0}},
        {"venta_con_impuestos", {"Total Amount", 85.0}},
        {"tipo_documento", {"Document Type", 85.0}},
        {"estado_documento", {"Status", 85.0}},
        {"cantidad", {"Quantity", 85.0}},
        {"costo_unitario", {"Unit Cost", 85.0}}};
    // without a sample a fuzzy header needs a score over 82.4: "Net Sales
    // Amount" (76.9 against "net sales") stays unmapped
    EXPECT_EQ(m, esperado);
}

TEST(Mapeador, ColumnasDisputadasEmpatesYCostoDeVentas) {
    // equal totals: the earlier column wins; a taken column is gone for later fields
    auto m = mapa(proponer_mapeo({"Producto", "producto", "COSTO DE VENTA", "Costo"}, nullptr));
    EXPECT_EQ(m["producto"].first, "Producto");
    // Count before indexing: operator[] on the map would insert an empty entry and make an
    // unmapped field look present.
    EXPECT_EQ(m.count("sku"), 0u);
    EXPECT_EQ(m["costo_total"].first, "Costo");  // both match exactly: the earlier alias wins
    // "costo de venta" never feeds costo_unitario even though it is close to its aliases
    m = mapa(proponer_mapeo({"Costo de Venta"}, nullptr));
    // The size is checked before the lookup below, since operator[] would itself bring an empty
    // map up to one entry.
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m["costo_total"], std::make_pair(std::string("Costo de Venta"), 85.0));
    // an empty list and a list without usable headers
    const auto vacia = proponer_mapeo({}, nullptr);
    // No columns still yields a full list of entries, each without a source and with confidence 0,
    // so callers can rely on its length.
    ASSERT_EQ(vacia.size(), 29u);
    for (const auto& e : vacia) {
        EXPECT_FALSE(e.campo_origen.has_value());
        EXPECT_EQ(e.confianza, 0.0);
        EXPECT_EQ(nivel_confianza(e.confianza), "NO ENCONTRADO");
    }
    // The messages come in a fixed order, and client and product are reported once per group of
    // fields, not once per field.
    EXPECT_EQ(validar_mapeo_minimo(vacia),
              (std::vector<std::string>{"No se identificó la Fecha.", "No se identificó ningún campo de Cliente.",
                                        "No se identificó ningún campo de Producto.",
                                        "No se identificó la Venta Neta / Sin Impuestos."}));
}

TEST(Mapeador, UnaColumnaConNombreDeAliasNoLaTomaOtroCampoPorParecido) {
    // One header list with a single data row; only the fields named in esperado are checked, so
    // other fields may map freely.
    struct Caso {
        std::vector<std::string> columnas;
        std::vector<std::string> fila;                // one sample row
        std::map<std::string, std::string> esperado;  // field -> column ("" = unmapped)
    };
    const std::vector<Caso> casos = {
        // "costo total" is an alias of costo_total: the earlier venta_con_impuestos may not take it on 73.3
        {{"Fecha", "Cliente", "Producto", "Importe", "Costo Total"},
         {"2024-01-05", "C1", "Café", "100.5", "60.25"},
         {{"costo_total", "Costo Total"}, {"venta_con_impuestos", ""}, {"venta_neta", "Importe"}}},
        // "estado documento" belongs to estado_documento, not to tipo_documento on a fuzzy 73
        {{"Fecha", "Estado Documento", "Importe"},
         {"2024-01-05", "Shipped", "10"},
         {{"estado_documento", "Estado Documento"}, {"tipo_documento", ""}}},
        // both headers are aliases of familia: "Familia" is the earlier alias, and the line number is
        // taken by no one
        {{"Línea", "Familia", "Producto"},
         {"3", "Abarrotes", "Arroz"},
         {{"familia", "Familia"}, {"producto", "Producto"}}},
        // exact matches still follow the field order
        {{"Cliente", "Nombre", "Total"},
         {"C1", "Ana", "5"},
         {{"id_cliente", "Cliente"}, {"razon_social", "Nombre"}, {"venta_con_impuestos", "Total"}}},
        // a header that is no alias is still matched on similarity
        {{"Fecha Emisión Factura", "Importe"}, {"2024-01-05", "1"}, {{"fecha", "Fecha Emisión Factura"}}},
    };
    for (const auto& c : casos) {
        const TablaCeldas muestra = muestra_de(c.columnas, {c.fila});
        auto m = mapa(proponer_mapeo(c.columnas, &muestra));
        // The count guard turns an unmapped field into "", matching the table's convention. The
        // failure text uses the second header, so each case needs at least two columns.
        for (const auto& [campo, columna] : c.esperado)
            EXPECT_EQ(m.count(campo) ? m[campo].first : "", columna) << c.columnas[1] << " / " << campo;
    }
}

TEST(Mapeador, PuntuacionDeTipo) {
    const auto t = muestra_de({"n", "f", "x", "vacia"}, {{"1,200", "05/03/2024", " ", ""},
                                                         {"abc", "", "hola", ""},
                                                         {"$5", "2024-13-01", "", ""},
                                                         {"", "12/31/2024", "", ""}});
    // The divisor is the number of non-missing cells: four rows with one missing leave 3, of which
    // "1,200" and "$5" are numeric, giving 2/3 of 15.
    EXPECT_DOUBLE_EQ(puntuacion_tipo(&t.columna("n"), "numero"), 2.0 / 3.0 * 15);
    EXPECT_DOUBLE_EQ(puntuacion_tipo(&t.columna("f"), "fecha"), 2.0 / 3.0 * 15);
    // The blank " " counts in the divisor but not as text, so one of two cells qualifies.
    EXPECT_DOUBLE_EQ(puntuacion_tipo(&t.columna("x"), "texto"), 0.5 * 5);
    // A column with only missing cells scores 0 instead of dividing by zero; a null column and an
    // unknown type name also give 0.
    EXPECT_DOUBLE_EQ(puntuacion_tipo(&t.columna("vacia"), "numero"), 0.0);
    EXPECT_DOUBLE_EQ(puntuacion_tipo(nullptr, "texto"), 0.0);
    EXPECT_DOUBLE_EQ(puntuacion_tipo(&t.columna("n"), "otro"), 0.0);
    ColumnaCeldas numeros("serial");
    numeros.agregar_entero(45356);
    numeros.agregar_real(1.5);
    numeros.agregar_booleano(true);
    // Typed cells are judged without being text: two of these three count as dates, so plain
    // numbers can pass as date serials.
    EXPECT_DOUBLE_EQ(puntuacion_tipo(&numeros, "fecha"), 2.0 / 3.0 * 15);
    EXPECT_DOUBLE_EQ(puntuacion_tipo(&numeros, "numero"), 2.0 / 3.0 * 15);
}

TEST(Mapeador, NivelesYMapeoMinimo) {
    // Each threshold belongs to the higher level; the value one tenth below it falls to the next.
    const std::vector<std::pair<double, std::string>> niveles = {
        {85, "ALTA"}, {84.9, "MEDIA"}, {70, "MEDIA"}, {69.9, "REVISAR"}, {55, "REVISAR"}, {54.9, "NO ENCONTRADO"}};
    for (const auto& [x, n] : niveles) EXPECT_EQ(nivel_confianza(x), n) << x;
    auto p = proponer_mapeo({"Fecha", "Cliente", "SKU", "Importe"}, nullptr);
    EXPECT_TRUE(validar_mapeo_minimo(p).empty());
    // An empty column name counts as unmapped for the validation even though the optional holds a
    // value. SKU was the only product field here, so clearing it brings back the product message.
    buscar(p, "sku")->campo_origen = "";
    EXPECT_EQ(validar_mapeo_minimo(p), std::vector<std::string>{"No se identificó ningún campo de Producto."});
    const auto j = a_json(p);
    // The JSON object keeps proposal order; sorted keys would put "cantidad" before "fecha".
    EXPECT_EQ(j.begin().key(), "fecha");
    EXPECT_EQ(j["fecha"]["confianza"], 85.0);
    // An unset confirmation is left out of the JSON rather than written as a null.
    EXPECT_FALSE(j["fecha"].contains("confirmado_usuario"));
    EXPECT_EQ(desde_json(j).size(), 29u);
    EXPECT_EQ(*desde_json(j)[0].campo_origen, "Fecha");
}

// Columns competing for a field: the proposal keeps its choice and says which
// it took, which it left and why.
TEST(Mapeador, ColumnasEnCompetenciaSeNombranConSuMotivo) {
    const std::vector<std::string> columnas = {"Importe", "Cliente", "Producto",   "Costo",
                                               "Total",   "Fecha",   "Venta Neta", "Código Cliente"};
    // The amounts differ widely, 999999 against 10, yet both columns are fully numeric and tie at
    // 100. Size plays no part; the order of the aliases settles it.
    const auto muestra = muestra_de(columnas, {{"999999", "Ana", "Arroz", "1", "999999", "2024-01-05", "10", "C1"}});
    const auto p = proponer_mapeo(columnas, &muestra);
    const auto m = mapa(p);
    EXPECT_EQ(m.at("venta_neta").first, "Importe");
    EXPECT_EQ(m.at("id_cliente").first, "Cliente");
    EXPECT_EQ(buscar(p, "venta_neta")->competencia,
              "Venta Neta / Sin Impuestos: se tomó 'Importe' y no 'Venta Neta' porque su encabezado es el sinónimo "
              "'importe', que el catálogo antepone a 'venta neta'. Si la columna correcta es otra, corrige el mapeo "
              "antes de importar.");
    // The message quotes column names as written, accent included, but synonyms in normalised
    // form: 'Código Cliente' next to 'codigo cliente'.
    EXPECT_EQ(buscar(p, "id_cliente")->competencia,
              "ID Cliente: se tomó 'Cliente' y no 'Código Cliente' porque su encabezado es el sinónimo 'cliente', que "
              "el catálogo antepone a 'codigo cliente'. Si la columna correcta es otra, corrige el mapeo antes de "
              "importar.");
    // a field with one candidate column says nothing
    EXPECT_EQ(buscar(p, "fecha")->competencia, "");
    EXPECT_EQ(buscar(p, "venta_con_impuestos")->competencia, "");
}
