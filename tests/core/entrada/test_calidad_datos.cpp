/*
 * Checks the quality diagnosis of a sales table, from counts per field to the text kept with a
 * load. Tests build a table and a mapping, then call diagnosticar_origen directly or go through
 * normalizar_dataframe, which leaves the diagnosis as JSON in the attribute calidad_datos_v3. That
 * JSON feeds the summary sentence and the database record, so key order, rounding and exact
 * wording are pinned too. Only the last test needs a database, and it starts from a new
 * application folder.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "core/entrada/calidad_datos.hpp"
#include "core/almacen/database.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/almacen/almacen_prueba.hpp"
#include "core/entrada/entrada_soporte.hpp"
#include "soporte/entorno.hpp"

using namespace core::calidad_datos_v3;
using core::plataforma::TablaCeldas;
using pruebas::mapeo;
using pruebas::tabla_de;

namespace {

// The field must exist in the diagnosis, since the pointer is used unchecked. Keep `d` alive for
// as long as the returned reference is in use.
const CampoCalidad& campo(const CalidadDatos& d, const char* clave) { return *d.campo(clave); }

}  // namespace

// With no rows the percentages must come out as 0.0 rather than the result of a division by zero,
// and the full structure must still be there, with a null cut-off date.
TEST(CalidadDatos, TablaSinLineas) {
    const auto origen = tabla_de({"Fecha", "Costo"}, {});
    const auto p = mapeo({{"fecha", "Fecha"}, {"costo_total", "Costo"}});
    const auto norm = core::normalizador::normalizar_dataframe(origen, p);
    const auto& j = norm.atributos.at("calidad_datos_v3");
    EXPECT_EQ(j["filas_totales"], 0);
    for (const auto& clave : CAMPOS_DIAGNOSTICO()) {
        EXPECT_EQ(j["campos"][clave]["filas_totales"], 0);
        EXPECT_EQ(j["campos"][clave]["cobertura_convertible_pct"], 0.0);
    }
    for (const auto& e : ESTADOS_COSTO()) EXPECT_EQ(j["clasificacion_costo"][e], 0);
    EXPECT_TRUE(j["fecha_corte_archivo"].is_null());
    std::string claves;
    // Walks the object in stored order, so a reordered, added or dropped key fails the test.
    for (auto it = j.begin(); it != j.end(); ++it) claves += it.key() + " ";
    EXPECT_EQ(
        claves,
        "version filas_totales fase campos costo_mapeado clasificacion_costo fecha_corte_archivo derivaciones_existentes ");
    EXPECT_EQ(j["version"], "V3_CALIDAD_BASICA_20261108");
    EXPECT_EQ(j["fase"], "ORIGEN_ANTES_DERIVACIONES");
}

// Seven rows reach the edge cases of number and date reading. The counts must add up: present plus
// empty gives all rows, convertible plus invalid gives the present ones, and for numbers zeros,
// negatives and positives give the convertible ones.
TEST(CalidadDatos, CuentasPorCampo) {
    std::vector<std::vector<std::string>> filas;
    const std::vector<std::string> netas = {"$1,200.50", "0", "-0", "(0)", "(5)", "abc", ""};
    // The same texts serve as money and as quantity, to show where the two readings differ. The
    // dates are three impossible ones (30 February), two valid ones and two blanks.
    for (std::size_t i = 0; i < 7; ++i)
        filas.push_back({netas[i], netas[i], i < 3 ? "2024-02-30" : i < 5 ? "15/03/2024" : " "});
    const auto origen = tabla_de({"Neto", "Cant", "Fecha"}, filas);
    const auto d = diagnosticar_origen(
        origen,
        mapeo({{"venta_neta", "Neto"}, {"cantidad", "Cant"}, {"fecha", "Fecha"}, {"tipo_cambio", "No existe"}}));
    const auto& neta = campo(d, "venta_neta");
    EXPECT_EQ(neta.filas_totales, 7);
    EXPECT_EQ(neta.presentes, 6);
    EXPECT_EQ(neta.vacios, 1);
    // Only "abc" fails. "0", "-0" and "(0)" are all zeros, and parentheses mean a negative, so
    // "(5)" is the one negative.
    EXPECT_EQ(neta.convertibles, 5);
    EXPECT_EQ(neta.invalidos, 1);
    EXPECT_EQ(neta.ceros, 3);
    EXPECT_EQ(neta.negativos, 1);
    EXPECT_EQ(neta.positivos, 1);
    EXPECT_EQ(neta.muestra_filas_invalidas, std::vector<std::int64_t>{7});
    // Coverage is measured against all rows, not just the present ones, and rounded to four
    // decimals: 5 of 7 is 71.4286.
    EXPECT_DOUBLE_EQ(neta.cobertura_convertible_pct, 71.4286);
    EXPECT_EQ(neta.columna_origen, "Neto");
    // "$" only counts for money
    const auto& cant = campo(d, "cantidad");
    EXPECT_EQ(cant.invalidos, 2);
    EXPECT_EQ(cant.muestra_filas_invalidas, (std::vector<std::int64_t>{2, 7}));
    EXPECT_DOUBLE_EQ(cant.cobertura_convertible_pct, 57.1429);
    const auto& fecha = campo(d, "fecha");
    EXPECT_EQ(fecha.invalidos, 3);
    EXPECT_EQ(fecha.convertibles, 2);
    // A cell with only a blank counts as empty, not as invalid.
    EXPECT_EQ(fecha.vacios, 2);
    EXPECT_EQ(fecha.ceros + fecha.negativos + fecha.positivos, 0);
    // a mapped name that is not a column counts as unmapped
    const auto& cambio = campo(d, "tipo_cambio");
    EXPECT_FALSE(cambio.mapeado);
    EXPECT_FALSE(cambio.columna_origen.has_value());
    EXPECT_EQ(cambio.vacios, 7);
    EXPECT_FALSE(d.costo_mapeado);
}

TEST(CalidadDatos, MuestraDeFilasInvalidasYCobertura) {
    std::vector<std::vector<std::string>> filas;
    // Among the first 40 rows those not divisible by 4 are bad, which makes 30, more than the
    // sample can hold.
    for (int i = 0; i < 250; ++i) filas.push_back({i < 40 && i % 4 != 0 ? "x" : std::to_string(i)});
    const auto d = diagnosticar_origen(tabla_de({"Neto"}, filas), mapeo({{"venta_neta", "Neto"}}));
    const auto& neta = campo(d, "venta_neta");
    EXPECT_EQ(neta.invalidos, 30);
    ASSERT_EQ(neta.muestra_filas_invalidas.size(), 20u);
    EXPECT_EQ(neta.muestra_filas_invalidas.front(), 3);  // row 0 of the table is sheet row 2
    // The sample keeps the first 20 bad rows. Three of every four are bad, so the 20th is index
    // 26, which is sheet row 28.
    EXPECT_EQ(neta.muestra_filas_invalidas.back(), 28);
    const auto& bruta = campo(d, "venta_bruta");
    EXPECT_EQ(bruta.vacios, 250);
    EXPECT_EQ(bruta.presentes, 0);
    EXPECT_EQ(bruta.cobertura_convertible_pct, 0.0);
    // Three convertible rows out of seven: the invalid one and the three empty ones all lower the
    // coverage, giving 42.8571.
    std::vector<std::vector<std::string>> siete = {{"1"}, {"2"}, {"3"}, {"a"}, {""}, {""}, {""}};
    EXPECT_DOUBLE_EQ(campo(diagnosticar_origen(tabla_de({"N"}, siete), mapeo({{"venta_neta", "N"}})), "venta_neta")
                         .cobertura_convertible_pct,
                     42.8571);
}

// Two views of cost are compared here. The column estado_costo_v3 gives each row a state using
// total and unit cost together, while the summary counts a single reported field, the total cost
// when it is mapped.
TEST(CalidadDatos, EstadosDeCostoYResumen) {
    // total, unit, quantity
    const auto origen = tabla_de({"Fecha", "Costo", "Unit", "Cant"}, {{"2024-01-01", "10", "", "1"},
                                                                      {"2024-03-09", "0", "", "1"},
                                                                      {"", "-3", "", "1"},
                                                                      {"2024-02-01", "", "", "1"},
                                                                      {"2024-02-01", "abc", "5", ""},
                                                                      {"2024-02-01", "", "2.5", "4"},
                                                                      {"2024-02-01", "", "zz", "2"}});
    const auto p =
        mapeo({{"fecha", "Fecha"}, {"costo_total", "Costo"}, {"costo_unitario", "Unit"}, {"cantidad", "Cant"}});
    const auto norm = core::normalizador::normalizar_dataframe(origen, p);
    const auto& estados = norm.columna("estado_costo_v3");
    std::vector<std::string> obtenidos;
    for (std::size_t i = 0; i < norm.filas(); ++i) obtenidos.emplace_back(estados.texto(i));
    // The last three rows show the combination. "abc" stays invalid although a unit cost is
    // present, with no quantity beside it; an empty total with unit 2.5 and quantity 4 is valid;
    // an empty total with unit "zz" is invalid.
    EXPECT_EQ(obtenidos,
              (std::vector<std::string>{"COSTO_PRESENTE_VALIDO", "COSTO_CERO", "COSTO_NEGATIVO", "COSTO_VACIO",
                                        "COSTO_INVALIDO", "COSTO_PRESENTE_VALIDO", "COSTO_INVALIDO"}));
    const auto& j = norm.atributos.at("calidad_datos_v3");
    EXPECT_EQ(j["clasificacion_costo"].dump(),
              R"({"COSTO_PRESENTE_VALIDO":2,"COSTO_CERO":1,"COSTO_VACIO":1,"COSTO_INVALIDO":2,"COSTO_NEGATIVO":1})");
    // The latest date wins wherever it stands, here in the second row, and the row without a date
    // does not disturb it.
    EXPECT_EQ(j["fecha_corte_archivo"], "2024-03-09");
    EXPECT_TRUE(j["costo_mapeado"]);
    EXPECT_EQ(
        resumen_calidad(j),
        "Calidad de costos de esta carga: 4 presentes, 3 convertibles, 1 ceros, 3 vacíos, 1 negativos y 1 inválidos.");
    // each row's state of the reported field travels with the table; the
    // counts of a load's stored lines, once in the record, are what it reports
    EXPECT_EQ(norm.atributos.at(ATRIBUTO_ESTADOS_COSTO), "+0-VIVV");
    auto con_carga = j;
    con_carga[CLAVE_COSTOS_CARGA] = costos_de_carga("+-IV+");
    EXPECT_EQ(con_carga[CLAVE_COSTOS_CARGA].dump(),
              R"({"lineas":5,"presentes":4,"convertibles":3,"vacios":1,"ceros":0,"negativos":1,"invalidos":1})");
    EXPECT_EQ(
        resumen_calidad(con_carga),
        "Calidad de costos de esta carga: 4 presentes, 3 convertibles, 0 ceros, 1 vacíos, 1 negativos y 1 inválidos.");

    // only the unit cost mapped; then none
    const auto solo_unitario = diagnosticar_origen(origen, mapeo({{"costo_unitario", "Unit"}}));
    // Either cost column is enough to count as mapped. The summary then reports the unit cost,
    // where "5" and "2.5" convert, "zz" does not and four cells are empty.
    EXPECT_TRUE(solo_unitario.costo_mapeado);
    EXPECT_EQ(
        resumen_calidad(a_json(solo_unitario)),
        "Calidad de costos de esta carga: 3 presentes, 2 convertibles, 0 ceros, 4 vacíos, 0 negativos y 1 inválidos.");
    const auto sin_costos = core::normalizador::normalizar_dataframe(origen, mapeo({{"fecha", "Fecha"}}));
    EXPECT_FALSE(sin_costos.atributos.at("calidad_datos_v3")["costo_mapeado"]);
    // Without a mapped cost every row is classed as empty, even though the source table has cost
    // columns. The per-row states are left out altogether, and the summary says so in words
    // instead of listing zeros.
    EXPECT_EQ(sin_costos.atributos.at("calidad_datos_v3")["clasificacion_costo"]["COSTO_VACIO"], 7);
    EXPECT_FALSE(sin_costos.atributos.count(ATRIBUTO_ESTADOS_COSTO));
    EXPECT_EQ(resumen_calidad(sin_costos.atributos.at("calidad_datos_v3")),
              "Calidad de esta carga: no hay una columna de costos incorporada al análisis.");
    // A load with no record, null or empty, gives an empty summary and raises nothing.
    EXPECT_EQ(resumen_calidad(nlohmann::ordered_json()), "");
    EXPECT_EQ(resumen_calidad(nlohmann::ordered_json::object()), "");

    // Counts are overwritten by hand to reach four digits and check the thousands comma. The
    // summary takes them as they stand and does not compare them with the seven rows of the table.
    auto grande = a_json(solo_unitario);
    auto& cu = grande["campos"]["costo_unitario"];
    cu["presentes"] = 1180;
    cu["convertibles"] = 1150;
    cu["ceros"] = 12;
    cu["vacios"] = 20;
    cu["negativos"] = 3;
    cu["invalidos"] = 30;
    EXPECT_EQ(
        resumen_calidad(grande),
        "Calidad de costos de esta carga: 1,180 presentes, 1,150 convertibles, 12 ceros, 20 vacíos, 3 negativos y 30 inválidos.");
}

// Follows one record through insertion, update and a damaged detail. Load 7 receives the record,
// load 8 is given a null one, and load 99 does not exist.
TEST(CalidadDatos, RegistroEnElDetalleDeLaCarga) {
    pruebas::nueva_carpeta_aplicacion();
    {
        almacen_prueba::Captura silencio;
        core::database::crear_base_datos();
    }
    auto con = core::database::conectar();
    con.exec("INSERT INTO empresas(empresa_id, nombre) VALUES (1, 'EMPRESA PRUEBA')");
    con.exec("INSERT INTO cargas(carga_id, empresa_id, nombre_archivo) VALUES (7, 1, 'a.csv'), (8, 1, 'b.csv')");
    // A single cost that is not a number, so the stored record must show one row, sheet row 2 as
    // invalid and a coverage of 0.0.
    const auto calidad =
        a_json(diagnosticar_origen(tabla_de({"Costo"}, {{"Año 5"}}), mapeo({{"costo_total", "Costo"}})));

    // a null record writes nothing, not even the analysis row
    registrar_calidad(con, 8, 1, nlohmann::ordered_json());
    // The table may not exist yet, and either case is accepted. The order of the two tests
    // matters: counting rows in a missing table would throw, so its existence is checked first.
    EXPECT_EQ(con.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name='analisis_cargas'").getInt() == 0 ||
                  con.execAndGet("SELECT COUNT(*) FROM analisis_cargas").getInt() == 0,
              true);

    SQLite::Transaction tx(con);
    // The first record for a load creates its analysis row in the state PENDIENTE.
    registrar_calidad(con, 7, 1, calidad);
    EXPECT_EQ(con.execAndGet("SELECT estado_analisis FROM analisis_cargas WHERE carga_id=7").getString(), "PENDIENTE");
    // Imitates a finished analysis that has stored a figure of its own and an empty quality entry,
    // to see what the second record leaves alone.
    con.exec(
        "UPDATE analisis_cargas SET estado_analisis='COMPLETADO', detalle_json='{\"margen\": 1, \"calidad_datos\": {}}' WHERE carga_id=7");
    registrar_calidad(con, 7, 1, calidad);
    actualizar_detalle(con, 7, "zeta", "ñandú");
    actualizar_detalle(con, 99, "x", 1);  // no row: nothing stored, nothing raised
    tx.commit();
    // The second record must neither send the load back to pending nor add another row.
    EXPECT_EQ(con.execAndGet("SELECT estado_analisis FROM analisis_cargas WHERE carga_id=7").getString(), "COMPLETADO");
    const std::string detalle = con.execAndGet("SELECT detalle_json FROM analisis_cargas WHERE carga_id=7").getString();
    // Searching backwards from position 0 makes this a test of the beginning only. "margen"
    // survives and the quality entry is replaced in its old place, not moved to the end.
    EXPECT_EQ(
        detalle.rfind(
            "{\"margen\": 1, \"calidad_datos\": {\"version\": \"V3_CALIDAD_BASICA_20261108\", \"filas_totales\": 1, ",
            0),
        0u);
    EXPECT_NE(
        detalle.find(
            "\"columna_origen\": \"Costo\", \"mapeado\": true, \"muestra_filas_invalidas\": [2], \"cobertura_convertible_pct\": 0.0}"),
        std::string::npos);
    // A new key goes last, and accented letters are stored as UTF-8 rather than escapes. The 18
    // counts bytes: "ñ" and "ú" take two each.
    EXPECT_EQ(detalle.substr(detalle.size() - 18), "\"zeta\": \"ñandú\"}");
    EXPECT_EQ(con.execAndGet("SELECT COUNT(*) FROM analisis_cargas").getInt(), 1);

    // A stored detail that is not valid JSON must raise an error, not be treated as an empty one.
    con.exec("UPDATE analisis_cargas SET detalle_json='{roto' WHERE carga_id=7");
    EXPECT_THROW(registrar_calidad(con, 7, 1, calidad), core::plataforma::ErrorValor);
}
