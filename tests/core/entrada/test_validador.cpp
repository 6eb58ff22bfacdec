#include <gtest/gtest.h>

#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/entrada/validador.hpp"
#include "core/entrada/entrada_soporte.hpp"
#include "soporte/entorno.hpp"

using namespace core::validador;
using pruebas::mapeo;
using pruebas::tabla_de;

TEST(Validador, ResumenDeUnArchivoMixto) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const std::string csv =
        "Folio;Fecha;Cliente;Nombre Cliente;SKU;Descripción;Cantidad;Importe;Total;Tipo Documento;Estatus\n"
        "F-1;05/03/2024; C1 ;Ana;A1;Café;2;100;116;Factura;Vigente\n"
        "F-2;06/03/2024;C1;Ana;A2;Té;1;50;58;Factura;Vigente\n"
        "F-3;07/03/2024;;C1;;Té;-1;-50;-58;Devolución;Vigente\n"
        "F-4;2024-02-30;C2;Beto;A1;Café;1;70;81.2;Factura;Cancelada\n"
        "F-5;08/03/2024;C3;Caro;;;3;0;0;Factura;Vigente\n"
        "F-6;13/03/2024;;;A9;Pan;1;10;11.6;Remisión;\n"
        "F-7;;C4;Dora;A1;Café;1;$1,000.50;;;\n";
    pruebas::escribir_archivo(carpeta / "mixto.csv", csv);
    const auto info = core::lector::inspeccionar_archivo(carpeta / "mixto.csv");
    const auto propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
    // without "Folio", "Tipo Documento" would go to documento, which is served first
    EXPECT_EQ(core::mapeador::columna_mapeada(propuestas, "documento"), "Folio");
    EXPECT_EQ(core::mapeador::columna_mapeada(propuestas, "tipo_documento"), "Tipo Documento");
    const auto v = preparar_validacion(core::lector::leer_datos(carpeta / "mixto.csv"), propuestas);
    const auto j = a_json(v.resumen_validacion);
    std::string claves;
    for (auto it = j.begin(); it != j.end(); ++it) claves += it.key() + " ";
    EXPECT_EQ(
        claves,
        "calidad_datos filas_archivo clientes productos fecha_minima fecha_maxima venta_neta venta_con_impuestos "
        "fechas_validas_pct clientes_validos_pct productos_validos_pct venta_valida_pct lineas_venta lineas_ajuste "
        "lineas_excluir lineas_revisar errores_criticos capacidades ");
    const auto& r = v.resumen_validacion;
    EXPECT_EQ(r.filas_archivo, 7);
    EXPECT_EQ(r.clientes, 4);   // C1 (with blanks, without, and as a name), C2, C3, C4
    EXPECT_EQ(r.productos, 4);  // A1, A2, "Té" by name, A9
    EXPECT_EQ(r.fecha_minima, "2024-03-05");
    EXPECT_EQ(r.fecha_maxima, "2024-03-13");
    // F-7 has no date: it will not be stored and its amount is told apart
    EXPECT_DOUBLE_EQ(r.venta_neta, 100 + 50 - 50 + 0);
    EXPECT_EQ(r.lineas_sin_fecha, 1);
    EXPECT_DOUBLE_EQ(r.venta_neta_sin_fecha, 1000.5);
    ASSERT_TRUE(r.venta_con_impuestos.has_value());
    EXPECT_DOUBLE_EQ(*r.venta_con_impuestos, 116 + 58 - 58 + 0);
    EXPECT_EQ(r.lineas_venta, 3);
    EXPECT_EQ(r.lineas_ajuste, 2);
    EXPECT_EQ(r.lineas_excluir, 1);
    EXPECT_EQ(r.lineas_revisar, 1);
    EXPECT_DOUBLE_EQ(r.fechas_validas_pct, 71.4);
    EXPECT_DOUBLE_EQ(r.clientes_validos_pct, 85.7);
    EXPECT_DOUBLE_EQ(r.productos_validos_pct, 85.7);
    EXPECT_DOUBLE_EQ(r.venta_valida_pct, 100.0);
    EXPECT_EQ(r.errores_criticos, 3);
    EXPECT_TRUE(r.capacidades.recuperar);
    EXPECT_TRUE(r.capacidades.crecer);
    EXPECT_FALSE(r.capacidades.proteger);  // no cost column
    EXPECT_TRUE(r.capacidades.anticipar);
    EXPECT_EQ(j["calidad_datos"]["campos"]["fecha"]["invalidos"], 1);
    EXPECT_EQ(v.clasificado.atributos.at("calidad_datos_v3"), j["calidad_datos"]);
    EXPECT_EQ(v.clasificado.filas(), 7u);

    EXPECT_EQ(a_json(v.tabla_movimientos).dump(),
              R"([{"tipo_documento":"Factura","estado_documento":"Vigente","tratamiento":"VENTA","lineas":2},)"
              R"({"tipo_documento":"Devolución","estado_documento":"Vigente","tratamiento":"AJUSTE","lineas":1},)"
              R"({"tipo_documento":"FACTURA","estado_documento":"VIGENTE","tratamiento":"VENTA","lineas":1},)"
              R"({"tipo_documento":"Factura","estado_documento":"Cancelada","tratamiento":"EXCLUIR","lineas":1},)"
              R"({"tipo_documento":"Factura","estado_documento":"Vigente","tratamiento":"AJUSTE","lineas":1},)"
              R"({"tipo_documento":"Remisión","estado_documento":"VIGENTE","tratamiento":"REVISAR","lineas":1}])");
}

TEST(Validador, VentaConImpuestosSinColumnaNoEsCero) {
    // no such column, or a column empty on every sale line: nothing to add up (stored as NULL)
    const auto sin = preparar_validacion(
        tabla_de({"Fecha", "Cliente", "Producto", "Importe"}, {{"2024-01-05", "Ana", "A", "10"}}),
        mapeo({{"fecha", "Fecha"}, {"razon_social", "Cliente"}, {"producto", "Producto"}, {"venta_neta", "Importe"}}));
    EXPECT_FALSE(sin.resumen_validacion.venta_con_impuestos.has_value());
    EXPECT_TRUE(a_json(sin.resumen_validacion)["venta_con_impuestos"].is_null());
    const auto vacia = preparar_validacion(
        tabla_de({"Fecha", "Cliente", "Producto", "Importe", "Total"}, {{"2024-01-05", "Ana", "A", "10", ""}}),
        mapeo({{"fecha", "Fecha"},
               {"razon_social", "Cliente"},
               {"producto", "Producto"},
               {"venta_neta", "Importe"},
               {"venta_con_impuestos", "Total"}}));
    EXPECT_FALSE(vacia.resumen_validacion.venta_con_impuestos.has_value());
    // a real zero stays a zero
    const auto cero = preparar_validacion(
        tabla_de({"Fecha", "Cliente", "Producto", "Importe", "Total"}, {{"2024-01-05", "Ana", "A", "0", "0"}}),
        mapeo({{"fecha", "Fecha"},
               {"razon_social", "Cliente"},
               {"producto", "Producto"},
               {"venta_neta", "Importe"},
               {"venta_con_impuestos", "Total"}}));
    EXPECT_EQ(cero.resumen_validacion.venta_con_impuestos, std::optional<double>(0.0));
}

TEST(Validador, TablaSinLineas) {
    const auto v = preparar_validacion(tabla_de({"Fecha"}, {}), mapeo({{"fecha", "Fecha"}}));
    const auto& r = v.resumen_validacion;
    EXPECT_EQ(r.filas_archivo, 0);
    EXPECT_EQ(r.clientes + r.productos, 0);
    EXPECT_EQ(r.fecha_minima, "-");
    EXPECT_EQ(r.fecha_maxima, "-");
    EXPECT_EQ(r.venta_neta, 0.0);
    EXPECT_EQ(r.fechas_validas_pct + r.clientes_validos_pct + r.productos_validos_pct + r.venta_valida_pct, 0.0);
    EXPECT_EQ(r.errores_criticos, 4);
    EXPECT_FALSE(r.capacidades.recuperar || r.capacidades.crecer || r.capacidades.proteger || r.capacidades.anticipar);
    EXPECT_EQ(r.lineas_venta + r.lineas_ajuste + r.lineas_excluir + r.lineas_revisar, 0);
    EXPECT_TRUE(v.tabla_movimientos.empty());
}

TEST(Validador, UmbralDelNoventaYCincoYCapacidades) {
    std::vector<std::vector<std::string>> filas;
    for (int i = 0; i < 2000; ++i) filas.push_back({i < 1899 ? "2024-01-01" : "", "X", "P", "1", "", "2"});
    auto p = mapeo({{"fecha", "F"},
                    {"razon_social", "C"},
                    {"producto", "P"},
                    {"venta_neta", "V"},
                    {"costo_unitario", "CU"},
                    {"cantidad", "Q"}});
    auto r = preparar_validacion(tabla_de({"F", "C", "P", "V", "CT", "CU"}, filas), p).resumen_validacion;
    EXPECT_DOUBLE_EQ(r.fechas_validas_pct, 95.0);
    EXPECT_EQ(r.errores_criticos, 0);
    EXPECT_FALSE(r.capacidades.proteger);  // "CU" is empty everywhere and "Q" is no column
    filas[1898][0] = "";
    r = preparar_validacion(tabla_de({"F", "C", "P", "V", "CT", "CU"}, filas), p).resumen_validacion;
    EXPECT_DOUBLE_EQ(r.fechas_validas_pct, 94.9);
    EXPECT_EQ(r.errores_criticos, 1);

    // 1 valid client line out of 16 gives 6.2; the unit cost alone gives costs
    std::vector<std::vector<std::string>> pocas(16, {"", "", "P", "1", "5", "2"});
    pocas[0][1] = "Ana";
    r = preparar_validacion(tabla_de({"F", "C", "P", "V", "CU", "Q"}, pocas), p).resumen_validacion;
    EXPECT_DOUBLE_EQ(r.clientes_validos_pct, 6.2);
    EXPECT_TRUE(r.capacidades.proteger);
    EXPECT_TRUE(r.capacidades.crecer);
    EXPECT_FALSE(r.capacidades.recuperar);
}

TEST(Validador, ClavesDeClienteYProducto) {
    const auto t = tabla_de({"id_cliente", "razon_social", "sku", "producto"},
                            {{" 7 ", "Ana", "", "Café"}, {"", "7", "S1", "x"}, {"", "", "", ""}});
    EXPECT_EQ(crear_clave_cliente(t), (std::vector<std::string>{"7", "7", ""}));
    EXPECT_EQ(crear_clave_producto(t), (std::vector<std::string>{"Café", "S1", ""}));
    EXPECT_DOUBLE_EQ(porcentaje_valido(t.columna("sku")), 33.3);
}

// Before the commit the summary says how the file was read and what will not
// be stored, each with its count: the decimal-comma column, the round
// "1.000" no tie of its line speaks of (1 or 1000: no proof of the column
// groups a whole amount, "261,96" writes its decimals), the dates of two
// orders (whose ambiguous date waits for the user's choice, with what each
// order reads), the unreadable amount and the lines without a date.
TEST(Validador, AvisosDeLecturaAntesDeConfirmar) {
    const auto v = preparar_validacion(
        tabla_de({"Fecha", "Cliente", "Producto", "Importe"}, {{"13/06/2016", "Ana", "A", "261,96"},
                                                               {"06/13/2016", "Ana", "A", "22,368"},
                                                               {"06/12/2016", "Ana", "A", "1.000"},
                                                               {"", "Beto", "B", "5"},
                                                               {"", "Beto", "B", "abc"}}),
        mapeo({{"fecha", "Fecha"}, {"razon_social", "Cliente"}, {"producto", "Producto"}, {"venta_neta", "Importe"}}));
    const auto& r = v.resumen_validacion;
    // stored: the two dated lines; the ambiguous date and the undated ones are left out
    EXPECT_DOUBLE_EQ(r.venta_neta, 261.96 + 22.368);
    EXPECT_EQ(r.lineas_sin_fecha, 3);
    EXPECT_DOUBLE_EQ(r.venta_neta_sin_fecha, 5);
    EXPECT_EQ(r.fecha_minima, "2016-06-13");
    EXPECT_EQ(r.fecha_maxima, "2016-06-13");
    // The date waits for the choice: nothing will be stored as it stands, and
    // the notices say what would be; its proofs are as many each way, so
    // neither order is suggested.
    EXPECT_EQ(
        r.avisos_lectura,
        (std::vector<std::string>{
            "Venta Neta / Sin Impuestos (columna 'Importe'): la columna escribe los decimales con coma (1 "
            "valor como '261,96') y se leería con coma decimal; 1 valor como '22,368' se leería como "
            "22.368, no como 22368; 1 valor como '1.000' admite las dos lecturas (1 o 1000), una forma que "
            "ninguna prueba de la propia columna comparte, y ningún otro importe de su línea dice cuál de las "
            "dos es: no se leería (línea 4): esa línea se guardaría sin venta neta.",
            "Fecha (columna 'Fecha'): la columna escribe fechas con el día primero (1 fecha como "
            "'13/06/2016') y con el mes primero (1 fecha como '06/13/2016'), más que unas pocas de cada orden, "
            "y 1 fecha como '06/12/2016' admite los dos órdenes (2016-12-06 o 2016-06-12). No se sugiere "
            "ningún orden: tantas fechas prueban uno como otro. Con el día primero: 3 fechas, del 2016-06-13 "
            "al 2016-12-06, 1 fecha en meses que sus pruebas no muestran; 1 fecha como '06/13/2016' se lee con el mes primero, el único orden que admite. "
            "Con el mes primero: 3 fechas, del 2016-06-12 al 2016-06-13, en un solo mes; 1 fecha como "
            "'13/06/2016' se lee con el día primero, el único orden que admite. Elige cómo leer la columna "
            "antes de importar.",
            "Venta Neta / Sin Impuestos (columna 'Importe'): 1 línea tiene una venta neta que no se puede leer "
            "(por ejemplo 'abc'); esa línea se guardaría sin venta neta.",
            "2 líneas no tienen fecha; no se guardarían."}));
    // the diagnosis counts what the column's convention reads
    EXPECT_EQ(r.calidad_datos["campos"]["venta_neta"]["convertibles"], 3);
    EXPECT_EQ(r.calidad_datos["campos"]["fecha"]["invalidos"], 1);
}

// The amounts are those of the lines that will be stored: of 20 sales, the
// two undated ones are summed apart, with and without taxes.
TEST(Validador, LasVentasSinFechaNoSeSumanALoQueSeGuarda) {
    std::vector<std::vector<std::string>> filas;
    for (int i = 0; i < 20; ++i)
        filas.push_back({i < 2 ? "" : "2024-03-" + std::string(i < 11 ? "0" : "") + std::to_string(i - 1), "Ana",
                         "Café", std::to_string(100 + i), std::to_string(116 + i)});
    const auto v = preparar_validacion(tabla_de({"Fecha", "Cliente", "Producto", "Importe", "Total"}, filas),
                                       mapeo({{"fecha", "Fecha"},
                                              {"razon_social", "Cliente"},
                                              {"producto", "Producto"},
                                              {"venta_neta", "Importe"},
                                              {"venta_con_impuestos", "Total"}}));
    const auto& r = v.resumen_validacion;
    EXPECT_EQ(r.filas_archivo, 20);
    EXPECT_EQ(r.lineas_venta, 20);
    EXPECT_EQ(r.lineas_sin_fecha, 2);
    EXPECT_DOUBLE_EQ(r.venta_neta, 18 * 100 + (2 + 19) * 18 / 2);
    EXPECT_DOUBLE_EQ(r.venta_neta_sin_fecha, 100 + 101);
    ASSERT_TRUE(r.venta_con_impuestos.has_value());
    EXPECT_DOUBLE_EQ(*r.venta_con_impuestos, 18 * 116 + (2 + 19) * 18 / 2);
    EXPECT_DOUBLE_EQ(r.venta_con_impuestos_sin_fecha, 116 + 117);
    EXPECT_EQ(r.avisos_lectura.back(), "2 líneas no tienen fecha; no se guardarán.");
}

// A byte that is not UTF-8 in a UTF-8 file is told before the commit, with
// its line, never dropped in silence.
TEST(Validador, UnByteQueNoEsUtf8SeDiceAntesDeConfirmar) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    pruebas::escribir_archivo(carpeta / "byte.csv",
                              "Fecha,Cliente,Producto,Importe\n2024-01-05,Ana \xffL\xc3\xb3pez,Caf\xc3\xa9,100\n"
                              "2024-01-06,Beto,T\xc3\xa9,50\n");
    const auto v = preparar_validacion(
        core::lector::leer_datos(carpeta / "byte.csv"),
        mapeo({{"fecha", "Fecha"}, {"razon_social", "Cliente"}, {"producto", "Producto"}, {"venta_neta", "Importe"}}));
    EXPECT_EQ(v.resumen_validacion.avisos_lectura,
              std::vector<std::string>{"1 línea tiene bytes que no son UTF-8 válido (fila 2); se leerá con el carácter "
                                       "\u00AB\uFFFD\u00BB en lugar de cada byte ilegible."});
    EXPECT_EQ(v.clasificado.columna("razon_social").texto(0), "Ana \uFFFDLópez");
}
