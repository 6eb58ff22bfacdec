/*
 * Checks how a raw table and a column mapping become the normalized table: fixed columns, cleaned
 * texts, ISO dates, default document types and derived amounts. Small tables built in memory cover
 * the rules one at a time, then a CSV and a workbook go through inspection, mapping proposal,
 * reading and normalizing as one chain. The last case compares normalizing a table that is kept
 * with one that is handed over. Results are compared through helpers that turn a column into plain
 * vectors with visible nulls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/entrada/entrada_soporte.hpp"
#include "soporte/entorno.hpp"

using namespace core::normalizador;
using core::plataforma::Celda;
using core::plataforma::Fecha;
using core::plataforma::FechaHora;
using core::plataforma::TablaCeldas;
using pruebas::mapeo;
using pruebas::tabla_de;

namespace {

// Nulls come back as "<nulo>", so a null cell cannot be mistaken for an empty text.
std::vector<std::string> textos(const TablaCeldas& t, const char* columna) {
    std::vector<std::string> r;
    const auto& c = t.columna(columna);
    for (std::size_t i = 0; i < t.filas(); ++i) r.push_back(c.es_nulo(i) ? "<nulo>" : std::string(c.texto(i)));
    return r;
}

// A cell without a number comes back as NaN, so the expected lists below write NaN for both empty
// and unreadable input.
std::vector<double> reales(const TablaCeldas& t, const char* columna) {
    std::vector<double> r;
    const auto& c = t.columna(columna);
    for (std::size_t i = 0; i < t.filas(); ++i) r.push_back(c.real_o_nan(i));
    return r;
}

// NaN never equals itself, so an expected NaN is checked apart from the ordinary comparison. The
// size assertion leaves only this helper, not the calling test, and it keeps the loop from
// indexing past the shorter vector.
void esperar_reales(const std::vector<double>& obtenidos, const std::vector<double>& esperados, const char* que) {
    ASSERT_EQ(obtenidos.size(), esperados.size()) << que;
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        if (std::isnan(esperados[i])) EXPECT_TRUE(std::isnan(obtenidos[i])) << que << " fila " << i;
        else EXPECT_DOUBLE_EQ(obtenidos[i], esperados[i]) << que << " fila " << i;
    }
}

const double NaN = std::nan("");

}  // namespace

TEST(Normalizador, TablaVaciaConservaLasColumnas) {
    // Even with nothing mapped and no rows the full set of columns comes out: the 30 in
    // COLUMNAS_NORMALIZADAS, in that order, plus the cost status at the end.
    const auto t = normalizar_dataframe(tabla_de({"a"}, {}), mapeo({}));
    ASSERT_EQ(t.num_columnas(), 31u);
    auto nombres = t.nombres();
    EXPECT_EQ(nombres.back(), "estado_costo_v3");
    nombres.pop_back();
    EXPECT_EQ(nombres, COLUMNAS_NORMALIZADAS);
    EXPECT_EQ(t.filas(), 0u);
    EXPECT_TRUE(t.atributos.count("calidad_datos_v3"));
}

TEST(Normalizador, TiposYEstadosPorDefecto) {
    // The same rows are normalized twice, with and without the type column mapped. Rows 4 and 5
    // have no usable amount: one is unreadable, the other empty.
    const auto origen =
        tabla_de({"Neto", "Tipo"}, {{"-50", "Factura"}, {"0", ""}, {"80", "  "}, {"abc", "NC"}, {"", ""}, {"-1", ""}});
    const auto sin_tipo = normalizar_dataframe(origen, mapeo({{"venta_neta", "Neto"}}));
    // Without a type the sign of the net sale decides: -50 and -1 give BONIFICACION, while zero,
    // positive, unreadable and empty amounts fall back to FACTURA.
    EXPECT_EQ(textos(sin_tipo, "tipo_documento"),
              (std::vector<std::string>{"BONIFICACION", "FACTURA", "FACTURA", "FACTURA", "FACTURA", "BONIFICACION"}));
    EXPECT_EQ(textos(sin_tipo, "estado_documento"), std::vector<std::string>(6, "VIGENTE"));
    const auto con_tipo = normalizar_dataframe(origen, mapeo({{"venta_neta", "Neto"}, {"tipo_documento", "Tipo"}}));
    // A written type is kept with its own case, even on the -50 line. A blank one is filled by the
    // sign rule, which is why the last line is still BONIFICACION.
    EXPECT_EQ(textos(con_tipo, "tipo_documento"),
              (std::vector<std::string>{"Factura", "FACTURA", "FACTURA", "NC", "FACTURA", "BONIFICACION"}));
    esperar_reales(reales(con_tipo, "venta_neta"), {-50, 0, 80, NaN, NaN, -1}, "venta_neta");
}

TEST(Normalizador, DerivacionesDePrecioCostoEImpuestos) {
    // neto, total, cantidad, precio, costo unitario, costo total
    const auto origen = tabla_de({"N", "T", "Q", "P", "CU", "CT"}, {{"100", "116", "0", "", "", ""},
                                                                    {"100", "", "4", "", "", "100"},
                                                                    {"$50", "$40", "0", "", "12.5", ""},
                                                                    {"", "", "2", "", "", ""},
                                                                    {"30", "", "3", "9", "1", "1"},
                                                                    {"30", "", "", "", "2", ""}});
    const auto t = normalizar_dataframe(origen, mapeo({{"venta_neta", "N"},
                                                       {"venta_con_impuestos", "T"},
                                                       {"cantidad", "Q"},
                                                       {"precio_unitario", "P"},
                                                       {"costo_unitario", "CU"},
                                                       {"costo_total", "CT"}}));
    // Taxes are total minus net: 116 - 100 = 16 and 40 - 50 = -10, so a negative result is kept.
    // If either side is missing there is no tax.
    esperar_reales(reales(t, "impuestos"), {16, NaN, -10, NaN, NaN, NaN}, "impuestos");
    // A missing price is net over quantity, 100 / 4 = 25. Quantity zero gives no price instead of
    // an infinite one, and a given price wins: 9 stays although 30 / 3 is 10.
    esperar_reales(reales(t, "precio_unitario"), {NaN, 25, NaN, NaN, 9, NaN}, "precio");
    // The unit cost is filled from the total cost when it is missing, 100 / 4 = 25; given values
    // stay as they are.
    esperar_reales(reales(t, "costo_unitario"), {NaN, 25, 12.5, NaN, 1, 2}, "costo_unitario");
    // The total cost is filled from unit cost times quantity, so 12.5 * 0 = 0 is a real zero and
    // not a missing value. The given 1 is not replaced by 1 * 3, and without a quantity the last
    // line has no total.
    esperar_reales(reales(t, "costo_total"), {NaN, 100, 0, NaN, 1, NaN}, "costo_total");
    // With only the net sale mapped, the total present in the source is not used, so neither taxes
    // nor gross sale is made up from it.
    const auto sin_total = normalizar_dataframe(origen, mapeo({{"venta_neta", "N"}}));
    esperar_reales(reales(sin_total, "impuestos"), std::vector<double>(6, NaN), "impuestos sin total");
    esperar_reales(reales(sin_total, "venta_bruta"), std::vector<double>(6, NaN), "venta_bruta");
}

TEST(Normalizador, TextosFechasYFilasSinDatos) {
    const auto origen =
        tabla_de({"F", "Cliente", "X"}, {{" 15/03/2024 ", "  Ana  ", ""}, {"2024-02-30", "   ", ""}, {"", "", ""}});
    // "Inexistente" is mapped but is not a column of the source; the field comes out null on each
    // row instead of raising an error.
    const auto t = normalizar_dataframe(
        origen,
        mapeo({{"fecha", "F"}, {"razon_social", "Cliente"}, {"id_cliente", "Cliente"}, {"vendedor", "Inexistente"}}));
    // The row with no data at all is kept, so row positions still match the source.
    ASSERT_EQ(t.filas(), 3u);
    // 2024-02-30 has a valid shape but is no real day, so it becomes null and is not moved to
    // March.
    EXPECT_EQ(textos(t, "fecha"), (std::vector<std::string>{"2024-03-15", "<nulo>", "<nulo>"}));
    EXPECT_EQ(textos(t, "razon_social"), (std::vector<std::string>{"Ana", "<nulo>", "<nulo>"}));
    EXPECT_EQ(textos(t, "id_cliente"), textos(t, "razon_social"));  // one column may feed two fields
    EXPECT_EQ(textos(t, "vendedor"), std::vector<std::string>(3, "<nulo>"));
}

TEST(Normalizador, LimpiarTextoYConversiones) {
    // A whole real loses its ".0", so a code stored as a number gives the same text as one written
    // in digits. Customer keys depend on this.
    EXPECT_EQ(limpiar_texto(Celda::de_real(1234.0)), "1234");
    EXPECT_EQ(limpiar_texto(Celda::de_entero(1234)), "1234");
    EXPECT_EQ(limpiar_texto(Celda::de_real(12.5)), "12.5");
    // Trimming covers Unicode blanks too: the no-break space here and the ideographic space below.
    // Text made of blanks alone becomes no value, not an empty string.
    EXPECT_EQ(limpiar_texto(Celda::de_texto("\u00A0 A1 \t")), "A1");
    EXPECT_EQ(limpiar_texto(Celda::de_texto(" \u3000")), std::nullopt);
    EXPECT_EQ(limpiar_texto(Celda::de_real(NaN)), std::nullopt);
    EXPECT_EQ(limpiar_texto(Celda::nula()), std::nullopt);
    EXPECT_EQ(limpiar_texto(Celda::de_booleano(true)), "True");
    // A date and time at midnight is written as the date alone.
    EXPECT_EQ(limpiar_texto(Celda::de_fecha_hora(FechaHora::desde(Fecha(2024, 3, 5)))), "2024-03-05");
    // The currency sign is dropped and the comma followed by three digits is read as a thousands
    // separator, giving 1200 and not 1.2.
    EXPECT_EQ(convertir_numero(Celda::de_texto("$1,200")), 1200.0);
    EXPECT_EQ(convertir_numero(Celda::de_texto("  ")), std::nullopt);
    // With both numbers at 12 or below, the day is read first: 5 March, not 3 May.
    EXPECT_EQ(convertir_fecha(Celda::de_texto("05/03/2024")), "2024-03-05");
}

TEST(Normalizador, AplicarAjustesDelUsuario) {
    auto p = core::mapeador::proponer_mapeo({"Fecha", "Cliente"}, nullptr);
    const auto antes = core::mapeador::a_json(p);
    // Comparing addresses shows that the proposals are changed in place and returned by reference.
    // Without adjustments their content stays the same.
    EXPECT_EQ(&aplicar_ajustes_usuario(p), &p);
    EXPECT_EQ(core::mapeador::a_json(p), antes);
    // The adjustments cover three cases: a chosen column, a field cleared on purpose with nullopt,
    // and a field name that does not exist.
    aplicar_ajustes_usuario(
        p, {{"fecha", "Fecha"}, {"razon_social", "Cliente"}, {"id_cliente", std::nullopt}, {"inventado", "X"}});
    const auto* fecha = core::mapeador::buscar(p, "fecha");
    EXPECT_EQ(fecha->confianza, 100.0);
    EXPECT_EQ(fecha->confirmado_usuario, true);
    EXPECT_EQ(core::mapeador::buscar(p, "razon_social")->campo_origen, "Cliente");
    // Clearing a field is also a user decision: it loses its source column but is marked as
    // confirmed, unlike "sku", which was not mentioned and stays without a mark.
    EXPECT_FALSE(core::mapeador::buscar(p, "id_cliente")->campo_origen.has_value());
    EXPECT_EQ(core::mapeador::buscar(p, "id_cliente")->confirmado_usuario, true);
    EXPECT_FALSE(core::mapeador::buscar(p, "sku")->confirmado_usuario.has_value());
    // The unknown "inventado" is ignored and adds no proposal.
    EXPECT_EQ(p.size(), 29u);
}

TEST(Normalizador, EncabezadosConBlancosYCodigosNumericosDanLaMismaClave) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // CSV: a header with blanks around it; codes written as plain digits
    pruebas::escribir_archivo(carpeta / "v.csv", " Fecha ,Cliente,Importe\n2024-01-05,1234,10\n2024-01-06,,20\n");
    // workbook: the same codes in numeric cells (one of them as a real)
    pruebas::LibroManual libro;
    // Row 3 has no B cell at all, the workbook's counterpart of the empty field in the CSV, and
    // 1234.0 must yield the same customer code as the plain digits there.
    libro.hojas = {
        {"H",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t> Fecha </t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Cliente</t></is></c>"
         "<c r=\"C1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>2024-01-05</t></is></c><c r=\"B2\"><v>1234.0</v></c><c r=\"C2\"><v>10</v></c></row>"
         "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>2024-01-06</t></is></c><c r=\"C3\"><v>20</v></c></row>"}};
    libro.guardar(carpeta / "v.xlsx");
    for (const char* nombre : {"v.csv", "v.xlsx"}) {
        const auto info = core::lector::inspeccionar_archivo(carpeta / nombre);
        const auto propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
        // The blanks around the header are gone by the time the columns are proposed. The reader
        // must trim them the same way, or the mapped name would not be found in the data.
        EXPECT_EQ(core::mapeador::columna_mapeada(propuestas, "fecha"), "Fecha") << nombre;
        const auto t = normalizar_dataframe(core::lector::leer_datos(carpeta / nombre), propuestas);
        EXPECT_EQ(textos(t, "fecha"), (std::vector<std::string>{"2024-01-05", "2024-01-06"})) << nombre;
        // Both formats must agree here, because a code read as "1234.0" from one of them would
        // split one customer into two.
        EXPECT_EQ(textos(t, "id_cliente"), (std::vector<std::string>{"1234", "<nulo>"})) << nombre;
        esperar_reales(reales(t, "venta_neta"), {10, 20}, nombre);
    }
}

TEST(Normalizador, ConsumirElOrigenDaLaMismaTablaQueLeerlo) {
    // A column mapped to two fields, the cost columns (read again by the
    // final diagnosis), clean and untidy texts, numbers as text.
    const auto origen =
        tabla_de({"Fecha", "Doc", "Cliente", "Nombre", "Sku", "Cant", "Neto", "Total", "Costo", "CostoU"},
                 {{"2024-01-02", "F-1", "C1", " Ana ", "S1", "2", "10", "11.6", "7", ""},
                  {"03/01/2024", "F-2", "C2", "Beto", "S2", "", "-5", "", "", "1.5"},
                  {"", "F-3", "", "Ana", "S1", "1", "abc", "3", "2", "2"}});
    // "Cliente" feeds both id_cliente and vendedor. If normalizing moved the column out for the
    // first field, the second would be left without its data.
    const auto propuestas = mapeo({{"fecha", "Fecha"},
                                   {"documento", "Doc"},
                                   {"id_cliente", "Cliente"},
                                   {"vendedor", "Cliente"},
                                   {"razon_social", "Nombre"},
                                   {"sku", "Sku"},
                                   {"cantidad", "Cant"},
                                   {"venta_neta", "Neto"},
                                   {"venta_con_impuestos", "Total"},
                                   {"costo_total", "Costo"},
                                   {"costo_unitario", "CostoU"}});
    const TablaCeldas leida = normalizar_dataframe(origen, propuestas);
    // The source is copied first because the next call receives an rvalue and may take its columns
    // over; the copy is not read again.
    TablaCeldas copia = origen;
    const TablaCeldas consumida = normalizar_dataframe(std::move(copia), propuestas);
    // Same names and row count are required before the loops, which index both tables by the same
    // positions.
    ASSERT_EQ(consumida.nombres(), leida.nombres());
    ASSERT_EQ(consumida.filas(), leida.filas());
    for (std::size_t j = 0; j < leida.num_columnas(); ++j) {
        for (std::size_t i = 0; i < leida.filas(); ++i) {
            EXPECT_EQ(core::plataforma::texto_de(consumida.columna(j).celda(i)),
                      core::plataforma::texto_de(leida.columna(j).celda(i)))
                << leida.columna(j).nombre() << " fila " << i;
            // The cell type is compared as well as the text, since a number and a text can print
            // alike.
            EXPECT_EQ(consumida.columna(j).tipo(i), leida.columna(j).tipo(i)) << leida.columna(j).nombre();
        }
    }
    // The quality diagnosis must also match, which shows that it did not read columns already
    // emptied by the handover.
    EXPECT_EQ(consumida.atributos.at("calidad_datos_v3").dump(), leida.atributos.at("calidad_datos_v3").dump());
    EXPECT_EQ(textos(consumida, "vendedor"), (std::vector<std::string>{"C1", "C2", "<nulo>"}));
}
