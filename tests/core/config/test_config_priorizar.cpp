/*
 * Checks the PRIORIZAR parameters: table creation and seeding, validation, updates, reset, the
 * upgrade of an older table and the printed report. Storage tests call abrir_base after switching
 * folder, because this configuration does not create the data folder itself. They then seed rows
 * by reading and alter them through separate connections. Reads validate the stored row but leave
 * its version and date stamps alone, whereas a successful update rewrites both, even with no
 * changes.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/config/config_comun.hpp"
#include "core/config/config_priorizar.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/config/config_prueba.hpp"
#include "soporte/entorno.hpp"

using namespace core::config_priorizar;
using core::plataforma::ErrorValor;
using core::plataforma::Valor;
using config_prueba::abrir_base;
using config_prueba::mensaje_de;

namespace {

using I = std::int64_t;

// The length is tested first so that the fixed indexes after it stay in range. Separators are
// checked but digits are not; with 19 characters there is no room for a zone suffix.
bool es_marca_local(const std::string& t) {
    return t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':';
}

}  // namespace

TEST(ConfigPriorizar, PrimeraLecturaCreaLas29ColumnasYDevuelveLosDefaults) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();  // the store creates the data folder at start-up
    const auto c = obtener_config_priorizar();
    ConfigPriorizar esperado;
    // The call without arguments is expected to use company 1.
    esperado.empresa_id = 1;
    // Copied from the result because it depends on the clock; its shape is checked separately
    // below.
    esperado.fecha_actualizacion = c.fecha_actualizacion;
    EXPECT_EQ(c, esperado);
    EXPECT_EQ(c.version_config, "CONFIG_PRIORIZAR_V1");
    EXPECT_TRUE(es_marca_local(c.fecha_actualizacion)) << c.fecha_actualizacion;
    // The 26 parameters plus the company, the version and the date make the 29 columns counted
    // below.
    EXPECT_EQ(DEFAULTS().size(), 26u);

    auto con = abrir_base();
    // Each row of table_info describes one column, with the column name at index 1.
    SQLite::Statement info(con, "PRAGMA table_info(config_priorizar)");
    std::vector<std::string> columnas;
    while (info.executeStep()) columnas.push_back(info.getColumn(1).getString());
    std::vector<std::string> declaradas;
    for (const auto& [nombre, tipo] : obtener_definiciones_columnas()) declaradas.push_back(nombre);
    // Comparing the vectors checks the order of the columns as well as their names.
    EXPECT_EQ(columnas, declaradas);
    EXPECT_EQ(columnas.size(), 29u);

    con.exec("UPDATE config_priorizar SET fecha_actualizacion = '2000-01-01T00:00:00'");
    EXPECT_EQ(obtener_config_priorizar(1).fecha_actualizacion, "2000-01-01T00:00:00");  // reads never rewrite
}

TEST(ConfigPriorizar, ValidacionAplicaLasReglasEnOrden) {
    // The default weights are 40, 30, 20 and 10, so a peso_impacto of 50 makes 110. The sum has a
    // small tolerance: 100.0000005 passes and 100.00001 does not, though four decimals print it as
    // 100.0000. Weight errors come before factor errors, as the case with 41.0 and 1.5 shows. The
    // group sample size is truncated, so 2.9 counts as 2 and passes while 1.9 counts as 1 and
    // fails.
    const config_prueba::CasoValidacion casos[] = {
        {{}, ""},
        {{{"peso_impacto", Valor{I{50}}}}, "Los pesos de PRIORIZAR deben sumar 100. Actualmente suman 110.0000."},
        {{{"peso_accionabilidad", Valor{10.0000005}}}, ""},
        {{{"peso_accionabilidad", Valor{10.00001}}},
         "Los pesos de PRIORIZAR deben sumar 100. Actualmente suman 100.0000."},
        {{{"peso_impacto", Valor{100.0}},
          {"peso_confianza", Valor{0.0}},
          {"peso_urgencia", Valor{0.0}},
          {"peso_accionabilidad", Valor{0.0}}},
         ""},
        // A negative weight whose sum still gives 100 is refused by name.
        {{{"peso_impacto", Valor{110.0}},
          {"peso_confianza", Valor{-10.0}},
          {"peso_urgencia", Valor{0.0}},
          {"peso_accionabilidad", Valor{0.0}}},
         "peso_confianza no puede ser negativo. Valor recibido: -10.0"},
        {{{"peso_urgencia", Valor{-0.5}}, {"peso_accionabilidad", Valor{30.5}}},
         "peso_urgencia no puede ser negativo. Valor recibido: -0.5"},
        {{{"confianza_alta", Valor{0.0}}, {"urgencia_hoy", Valor{1.0}}}, ""},
        {{{"confianza_alta", Valor{1.5}}}, "confianza_alta debe estar entre 0 y 1. Valor recibido: 1.5"},
        {{{"urgencia_hoy", Valor{I{2}}}}, "urgencia_hoy debe estar entre 0 y 1. Valor recibido: 2.0"},
        {{{"accionabilidad_minima", Valor{-0.00001}}},
         "accionabilidad_minima debe estar entre 0 y 1. Valor recibido: -1e-05"},
        {{{"impacto_valor_cero", Valor{std::string("nan")}}},
         "impacto_valor_cero debe estar entre 0 y 1. Valor recibido: nan"},
        // Factors are tested in parameter order: the impact factors first.
        {{{"confianza_media", Valor{3.0}}, {"impacto_sin_referencia", Valor{2.5}}},
         "impacto_sin_referencia debe estar entre 0 y 1. Valor recibido: 2.5"},
        {{{"peso_impacto", Valor{41.0}}, {"confianza_alta", Valor{1.5}}},
         "Los pesos de PRIORIZAR deben sumar 100. Actualmente suman 101.0000."},
        {{{"impacto_min_muestra_grupo", Valor{I{2}}}}, ""},
        {{{"impacto_min_muestra_grupo", Valor{I{1}}}}, "impacto_min_muestra_grupo debe ser >= 2."},
        {{{"impacto_min_muestra_grupo", Valor{2.9}}}, ""},
        {{{"impacto_min_muestra_grupo", Valor{1.9}}}, "impacto_min_muestra_grupo debe ser >= 2."},
    };
    // The validator runs on the defaults overlaid with each case, so no folder or database is
    // prepared here.
    config_prueba::comprobar_casos(DEFAULTS(), casos, validar_config);
}

TEST(ConfigPriorizar, ActualizarEscribeLosParametrosNombradosYLasMarcas) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    // Seeds the row that the raw UPDATE below will age; on an empty table it would change nothing.
    obtener_config_priorizar(1);
    // The temporary connection closes at the end of this statement, before the next configuration
    // call opens the file.
    abrir_base().exec(
        "UPDATE config_priorizar SET fecha_actualizacion = '2000-01-01T00:00:00', version_config = 'VIEJA'");

    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_priorizar(1, {{"peso_impacto", Valor{I{50}}}});
              }),
              "Los pesos de PRIORIZAR deben sumar 100. Actualmente suman 110.0000.");
    EXPECT_EQ(obtener_config_priorizar(1).peso_impacto, 40.0);
    // The old version text survives the refused update, so validation comes before the stamps are
    // written.
    EXPECT_EQ(obtener_config_priorizar(1).version_config, "VIEJA");

    // Moving 10 points between two weights keeps the total at 100: 50 + 20 + 20 + 10. Sent
    // separately, the first change would be refused at 110.
    const auto c = actualizar_config_priorizar(1, {{"peso_impacto", Valor{I{50}}}, {"peso_confianza", Valor{I{20}}}});
    EXPECT_EQ(c.peso_impacto, 50.0);
    EXPECT_EQ(c.peso_confianza, 20.0);
    EXPECT_EQ(c.peso_urgencia, 20.0);
    EXPECT_EQ(c.version_config, "CONFIG_PRIORIZAR_V1");
    EXPECT_NE(c.fecha_actualizacion, "2000-01-01T00:00:00");
    EXPECT_TRUE(es_marca_local(c.fecha_actualizacion));

    // A change that names nothing rewrites only the two stamps.
    abrir_base().exec(
        "UPDATE config_priorizar SET fecha_actualizacion = '2000-01-01T00:00:00', version_config = 'VIEJA'");
    // This differs from CRECER, where an empty change set leaves the date untouched.
    const auto sin_cambios = actualizar_config_priorizar(1, {});
    EXPECT_EQ(sin_cambios.version_config, "CONFIG_PRIORIZAR_V1");
    EXPECT_NE(sin_cambios.fecha_actualizacion, "2000-01-01T00:00:00");
    EXPECT_EQ(sin_cambios.peso_impacto, 50.0);
}

TEST(ConfigPriorizar, NombresNoReconocidosSeRechazanAntesQueLosValores) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    // Both names are real columns but not parameters, so they are refused, and the message sorts
    // them although they were sent the other way round.
    EXPECT_EQ(
        mensaje_de([] {
            actualizar_config_priorizar(1, {{"version_config", Valor{std::string("X")}}, {"empresa_id", Valor{I{3}}}});
        }),
        "Parámetros no reconocidos: empresa_id, version_config");
    // The weight of 99 would bring the sum to 159, but the unknown name is reported instead
    // because names are checked first.
    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_priorizar(1, {{"peso_impacto", Valor{I{99}}}, {"pesos", Valor{I{1}}}});
              }),
              "Parámetros no reconocidos: pesos");
    EXPECT_EQ(obtener_config_priorizar(1).peso_impacto, 40.0);
}

TEST(ConfigPriorizar, FilaInvalidaSoloSeReparaRestableciendo) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    obtener_config_priorizar(2);
    // Gives company 1 a non-default value, so a reset that reached beyond company 2 would be
    // noticed at the end.
    actualizar_config_priorizar(1, {{"confianza_alta", Valor{0.9}}});
    // Writes 3 into a factor limited to the range 0 to 1, which the update function would have
    // refused.
    abrir_base().exec("UPDATE config_priorizar SET urgencia_alto = 3 WHERE empresa_id = 2");
    const std::string mensaje = "urgencia_alto debe estar entre 0 y 1. Valor recibido: 3.0";
    EXPECT_EQ(mensaje_de([] { obtener_config_priorizar(2); }), mensaje);
    // The proposed 0.8 is valid, but the message still quotes 3.0: the stored row is read and
    // validated before the change is applied.
    EXPECT_EQ(mensaje_de([] { actualizar_config_priorizar(2, {{"urgencia_alto", Valor{0.8}}}); }), mensaje);

    const auto c = restablecer_config_priorizar(2);
    // 0.8 is the default, restored without the old row having to pass validation.
    EXPECT_EQ(c.urgencia_alto, 0.8);
    EXPECT_EQ(obtener_config_priorizar(1).confianza_alta, 0.9);
}

TEST(ConfigPriorizar, TablaAntiguaGanaLasColumnasConSusDefaultsYNoConCero) {
    pruebas::nueva_carpeta_aplicacion();
    {
        // This connection creates the folder and the file, and the block closes it before the
        // configuration code upgrades the table.
        auto con = abrir_base();
        // An older table: no peso_impacto, no impacto_min_muestra_grupo, no urgencia_hoy.
        std::string columnas = "empresa_id INTEGER PRIMARY KEY, version_config TEXT";
        // Column names and values grow in parallel in the loop below, so each default lands under
        // its own column.
        std::string nombres = "empresa_id, version_config", valores = "1, 'CONFIG_PRIORIZAR_V0'";
        for (const auto& [clave, valor] : DEFAULTS()) {
            // Leaves out three of the 26 parameters, so the old table holds the other 23.
            if (clave == "peso_impacto" || clave == "impacto_min_muestra_grupo" || clave == "urgencia_hoy") continue;
            columnas += ", " + clave + " REAL";
            nombres += ", " + clave;
            // The value is written as text straight into the SQL, which works because the defaults
            // are numbers.
            valores += ", " + core::plataforma::texto_valor(valor);
        }
        con.exec("CREATE TABLE config_priorizar (" + columnas + ", fecha_actualizacion TEXT)");
        con.exec("INSERT INTO config_priorizar (" + nombres + ", fecha_actualizacion) VALUES (" + valores +
                 ", '2024-01-01T00:00:00')");
    }
    const auto c = obtener_config_priorizar(1);
    // Filling the gap with zero would leave the weights at 30 + 20 + 10 = 60, and the read would
    // fail validation.
    EXPECT_EQ(c.peso_impacto, 40.0);
    EXPECT_EQ(c.impacto_min_muestra_grupo, 10);
    // Zero lies within the allowed range for this factor, so validation would not notice a wrong
    // fill; this comparison does.
    EXPECT_EQ(c.urgencia_hoy, 1.0);
    // Adding the columns is not an update, so the old version and date stay.
    EXPECT_EQ(c.version_config, "CONFIG_PRIORIZAR_V0");
    EXPECT_EQ(c.fecha_actualizacion, "2024-01-01T00:00:00");
}

TEST(ConfigPriorizar, SinCarpetaDeDatosElErrorDelAlmacenPasaSinCambios) {
    // abrir_base is left out on purpose: without the data folder SQLite cannot create the file.
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // The storage exception reaches the caller with its own type instead of becoming an
    // ErrorValor.
    EXPECT_THROW(obtener_config_priorizar(1), SQLite::Exception);
    EXPECT_FALSE(std::filesystem::exists(carpeta / "data"));
}

TEST(ConfigPriorizar, MostrarConfigImprimeElInforme) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    almacen_prueba::Captura salida;
    // The row for company 4 is seeded while output is already being collected, so text printed by
    // the read would also end up in front of the report.
    mostrar_config(obtener_config_priorizar(4));
    const std::string texto = salida.texto();
    // Searching backwards from position 0 can match just at the start, so this proves that the
    // report opens with the banner, where find would accept it further on.
    EXPECT_EQ(texto.rfind(std::string(100, '=') + "\nORBEL COMERCIAL - CONFIGURACIÓN PRIORIZAR\n", 0), 0u);
    EXPECT_NE(texto.find("Empresa: 4\n"), std::string::npos);
    EXPECT_NE(texto.find("Total: 100.0\n"), std::string::npos);
    EXPECT_NE(texto.find("MEDIA: 0.70\n"), std::string::npos);
}
