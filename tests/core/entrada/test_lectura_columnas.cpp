// How a column is read by the weight of the evidence: its own cells, then
// the file's (its other number columns, its ";" separator), then the
// company's last proven reading; the choice where nothing proves one; a few
// contrary cells refused against the rest; each reading said in its notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/entrada/calidad_datos.hpp"
#include "core/entrada/entrada_soporte.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/entrada/validador.hpp"
#include "core/plataforma/csv.hpp"
#include "core/plataforma/formato.hpp"

using core::calidad_datos_v3::Antecedentes;
using core::plataforma::TablaCeldas;
using pruebas::mapeo;
using pruebas::tabla_de;

namespace {

std::vector<std::vector<std::string>> filas_de(const std::vector<std::string>& columna) {
    std::vector<std::vector<std::string>> r;
    for (const auto& c : columna) r.push_back({c});
    return r;
}

std::vector<std::string> repetir(std::vector<std::string> v, const std::string& texto, int n) {
    for (int i = 0; i < n; ++i) v.push_back(texto);
    return v;
}

// The values of a normalised field as text: numbers in their shortest form,
// dates as stored, "—" for a missing value.
std::vector<std::string> valores(const TablaCeldas& t, const std::string& campo) {
    std::vector<std::string> r;
    const auto& c = t.columna(campo);
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const auto v = c.celda(i);
        if (v.falta()) r.push_back("—");
        else if (v.tipo == core::plataforma::TipoCelda::texto) r.push_back(std::string(v.texto));
        else r.push_back(core::plataforma::texto_codigo(v.real));
    }
    return r;
}

}  // namespace

TEST(LecturaColumnas, CadaColumnaSeLeePorElPesoDeSuEvidencia) {
    struct Caso {
        const char* que;
        TablaCeldas tabla;
        std::vector<std::pair<std::string, std::string>> campos;
        Antecedentes antecedentes;
        std::string campo;                 // the field checked
        std::vector<std::string> valores;  // its values, in order
        std::string aviso;                 // the notice of the field's column
        bool elegible = false;             // the other reading is offered
    };
    const std::string importe = "Venta Neta / Sin Impuestos (columna 'Importe'): ";
    const auto sesenta = repetir({}, "1,706", 60);
    std::vector<std::string> dias;
    for (int d = 13; d <= 28; ++d)
        for (int k = 0; k < 4; ++k) dias.push_back(std::to_string(d) + "/06/2017");
    dias.push_back("05/03/2017");
    dias.push_back("04/15/2017");  // a typing slip: month first
    std::vector<Caso> casos;
    casos.push_back({"sin prueba en la columna, prueba en otra columna del archivo",
                     tabla_de({"Importe", "Costo"}, {{"261,96", "220,046"}, {"150", "150"}, {"7", "12"}}),
                     {{"venta_neta", "Importe"}, {"costo_total", "Costo"}},
                     {},
                     "costo_total",
                     {"220.046", "150", "12"},
                     "Costo Total (columna 'Costo'): ninguna celda de la columna prueba cómo escribe los decimales; se "
                     "leyó con coma decimal, como la columna 'Importe' del archivo ('261,96'); 1 valor como '220,046' "
                     "se leyó como 220.046, no como 220046.",
                     false});
    casos.push_back({"sin prueba en ningún lado: se dice y se puede elegir",
                     tabla_de({"Importe"}, filas_de({"1.706", "262", "2.500"})),
                     {{"venta_neta", "Importe"}},
                     {},
                     "venta_neta",
                     {"1.706", "262", "2.5"},
                     importe +
                         "ninguna celda de la columna prueba cómo escribe los decimales; se leyó con punto decimal, la "
                         "lectura por omisión: nada en el archivo ni en las cargas anteriores la prueba; 2 valores "
                         "como '1.706' se leyeron como 1.706, no como 1706 (se puede elegir la otra lectura antes de "
                         "confirmar).",
                     true});
    casos.push_back({"la lectura elegida",
                     tabla_de({"Importe"}, filas_de({"1.706", "262", "2.500"})),
                     {{"venta_neta", "Importe"}},
                     {{}, {{"venta_neta", "coma_decimal"}}},
                     "venta_neta",
                     {"1706", "262", "2500"},
                     importe +
                         "ninguna celda de la columna prueba cómo escribe los decimales; se leyó con coma decimal, la "
                         "lectura elegida; 2 valores como '1.706' se leyeron como 1706, no como 1.706.",
                     true});
    casos.push_back({"la lectura que probó la empresa",
                     tabla_de({"Importe"}, filas_de({"1.706", "262"})),
                     {{"venta_neta", "Importe"}},
                     {{{"venta_neta", "coma_decimal"}}, {}},
                     "venta_neta",
                     {"1706", "262"},
                     importe +
                         "ninguna celda de la columna prueba cómo escribe los decimales; se leyó con coma decimal, la "
                         "que probó la última carga de la empresa; 1 valor como '1.706' se leyó como 1706, no como "
                         "1.706.",
                     true});
    {
        auto celdas = sesenta;
        celdas.push_back("12,5");
        std::vector<std::string> esperados(60, "1706");
        esperados.push_back("—");
        casos.push_back({"una celda contraria entre miles con coma",
                         tabla_de({"Importe"}, filas_de(celdas)),
                         {{"venta_neta", "Importe"}},
                         {},
                         "venta_neta",
                         esperados,
                         importe +
                             "solo 1 valor como '12,5' prueba cómo escribe los decimales, contra el resto de la "
                             "columna, y no se leyó; el resto se leyó con punto decimal, la lectura por omisión: nada "
                             "en el archivo ni en las cargas anteriores la prueba; 60 valores como '1,706' se leyeron "
                             "como 1706, no como 1.706 (se puede elegir la otra lectura antes de confirmar).",
                         true});
    }
    {
        auto celdas = repetir({}, "1,234.50", 60);
        celdas.push_back("12,5");
        std::vector<std::string> esperados(60, "1234.5");
        esperados.push_back("—");
        casos.push_back({"una celda contraria en una columna que prueba su lectura",
                         tabla_de({"Importe"}, filas_de(celdas)),
                         {{"venta_neta", "Importe"}},
                         {},
                         "venta_neta",
                         esperados,
                         importe +
                             "la columna escribe los decimales con punto ('1,234.50') y se leyó entera con punto "
                             "decimal; 1 valor como '12,5' prueba la otra lectura contra el resto de la columna y no "
                             "se leyó.",
                         false});
    }
    casos.push_back({"miles con punto: las palabras de la lectura",
                     tabla_de({"Importe"}, filas_de({"1.706.184", "2.500"})),
                     {{"venta_neta", "Importe"}},
                     {},
                     "venta_neta",
                     {"1706184", "2500"},
                     importe +
                         "la columna escribe los miles con punto ('1.706.184') y se leyó entera con punto de miles y "
                         "coma decimal; 1 valor como '2.500' se leyó como 2500, no como 2.5.",
                     false});
    {
        std::vector<std::string> esperados;
        for (int d = 13; d <= 28; ++d)
            for (int k = 0; k < 4; ++k) esperados.push_back("2017-06-" + std::to_string(d));
        esperados.push_back("2017-03-05");
        esperados.push_back("—");
        casos.push_back({"una fecha mal escrita entre fechas con el día primero",
                         tabla_de({"Fecha"}, filas_de(dias)),
                         {{"fecha", "Fecha"}},
                         {},
                         "fecha",
                         esperados,
                         "Fecha (columna 'Fecha'): la columna escribe el día antes del mes ('13/06/2017'); 1 fecha "
                         "como '04/15/2017' prueba el otro orden contra el resto de la columna y no se leyó: esa "
                         "línea no se guardará.",
                         false});
    }
    casos.push_back({"segunda carga con el mes primero, días 1 a 12",
                     tabla_de({"Fecha"}, filas_de({"12/01/2017", "12/12/2017", "12/05/2017"})),
                     {{"fecha", "Fecha"}},
                     {{{"fecha", "mes_primero"}}, {}},
                     "fecha",
                     {"2017-12-01", "2017-12-12", "2017-12-05"},
                     "Fecha (columna 'Fecha'): ninguna fecha de la columna prueba si escribe primero el día o el mes; "
                     "se leyeron con el mes primero, el orden que probó la última carga de la empresa; 2 fechas como "
                     "'12/01/2017' se leyeron con el mes primero (2017-12-01), no como 2017-01-12.",
                     true});
    for (const auto& c : casos) {
        const auto v = core::validador::preparar_validacion(c.tabla, mapeo(c.campos), &c.antecedentes);
        EXPECT_EQ(valores(v.clasificado, c.campo), c.valores) << c.que;
        const auto& avisos = v.resumen_validacion.avisos_lectura;
        EXPECT_NE(std::find(avisos.begin(), avisos.end(), c.aviso), avisos.end()) << c.que << "\n"
                                                                                  << ::testing::PrintToString(avisos);
        EXPECT_EQ(!v.resumen_validacion.lecturas_elegibles.empty(), c.elegible) << c.que;
    }
}

// A ";" file goes with the decimal comma: its whole amounts with a thousands
// point ("1.706", which a "," file reads as 1.706) are read as such.
TEST(LecturaColumnas, UnArchivoConPuntoYComaLeeLaComaDecimal) {
    const auto leer = [](const std::string& texto) {
        return core::plataforma::csv::leer(texto, core::plataforma::csv::Codificacion::utf8);
    };
    const auto p = mapeo({{"venta_neta", "Importe"}});
    const auto coma = core::normalizador::normalizar_dataframe(leer("Cliente;Importe\nAna;1.706\nBeto;262\n"), p);
    EXPECT_EQ(valores(coma, "venta_neta"), (std::vector<std::string>{"1706", "262"}));
    EXPECT_EQ(core::normalizador::avisos_lectura(coma).front(),
              "Venta Neta / Sin Impuestos (columna 'Importe'): ninguna celda de la columna prueba cómo escribe los "
              "decimales; se leyó con coma decimal, la de un archivo que separa sus columnas con ';'; 1 valor como "
              "'1.706' se leyó como 1706, no como 1.706.");
    // The same cells in a "," file: nothing proves a reading, and it is said.
    const auto punto = core::normalizador::normalizar_dataframe(leer("Cliente,Importe\nAna,1.706\nBeto,262\n"), p);
    EXPECT_EQ(valores(punto, "venta_neta"), (std::vector<std::string>{"1.706", "262"}));
    // Plain reals stay numbers.
    const TablaCeldas reales = leer("Cliente,Importe\nAna,261.96\nBeto,262\n");
    EXPECT_EQ(reales.columna("Importe").tipo(0), core::plataforma::TipoCelda::real);
}
