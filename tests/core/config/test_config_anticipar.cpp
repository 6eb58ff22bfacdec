/*
 * Checks how the per-company ANTICIPAR parameters are seeded, read, validated, updated, reset and
 * printed. Tests that touch storage start from a fresh application folder and let the first
 * configuration call build the table, while the validation test overlays changes on the defaults
 * in memory. Several tests alter the stored row through a separate SQLite connection, to show what
 * a later read or update does with values that did not pass through the update function. Reads
 * validate the stored row here, so a bad row blocks its company until it is reset.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/config/config_prueba.hpp"
#include "core/config/config_anticipar.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "soporte/entorno.hpp"

using namespace core::config_anticipar;
using core::plataforma::ErrorValor;
using core::plataforma::Valor;

namespace {

// Returns the first column of the first row as an integer. The connection uses SQLiteCpp's default
// read-only mode, so it throws when the database file does not exist yet; a configuration call has
// to come first.
int filas(const std::string& sql) {
    SQLite::Database con(obtener_ruta_base_datos().string());
    return con.execAndGet(sql).getInt();
}

}  // namespace

TEST(ConfigAnticipar, PrimeraLecturaCreaCarpetaTablaYFilaConLosDefaults) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    // Guards the premise of the test: without it, a folder left by the setup would make the
    // existence check after the read pass for the wrong reason.
    ASSERT_FALSE(std::filesystem::exists(carpeta / "data"));

    const ConfigAnticipar config = obtener_config_anticipar(1);

    EXPECT_TRUE(std::filesystem::exists(carpeta / "data" / "orbel_comercial.db"));
    EXPECT_EQ(config, ConfigAnticipar{});
    EXPECT_EQ(config.dias_ventana_reciente, 365);
    EXPECT_EQ(config.sku_conf_media_ciclo_medio_max_dias, 30.0);
    // The record keeps the parameter order, which the front and back checks pin down; the
    // old-table test further on relies on that order to drop the last two columns.
    const Registro registro = a_registro(config);
    ASSERT_EQ(registro.size(), 22u);
    EXPECT_EQ(registro.front().first, "dias_ventana_reciente");
    EXPECT_EQ(registro.back().first, "sku_conf_media_ciclo_corto_max_dias");
    // Integer columns come back as integers, real columns as reals.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(DEFAULTS()[0].second));
    EXPECT_TRUE(std::holds_alternative<double>(DEFAULTS()[4].second));
    EXPECT_EQ(filas("SELECT COUNT(*) FROM config_anticipar"), 1);
    // The SQL comparison yields 1 when the value is stored as a real, so the helper can check a
    // column type through its integer result.
    EXPECT_EQ(filas("SELECT typeof(cliente_conf_alta_ciclo_max_dias) = 'real' FROM config_anticipar"), 1);
    // The two positive-value groups add up to the 22 parameters of the record: 12 integers and 10
    // reals.
    EXPECT_EQ(enteros_positivos().size(), 12u);
    EXPECT_EQ(reales_positivos().size(), 10u);
}

TEST(ConfigAnticipar, LaSiembraNoPisaUnaFilaExistenteNiTocaOtrasEmpresas) {
    pruebas::nueva_carpeta_aplicacion();
    // The update has to seed the row of company 7 before changing it, since the folder is new and
    // no read came first.
    actualizar_config_anticipar(7, {{"min_dias_ventana", Valor{std::int64_t{3}}}});
    EXPECT_EQ(obtener_config_anticipar(7).min_dias_ventana, 3);  // a company with no row in empresas
    // The second read goes through the seeding step again; had it replaced the row, the value
    // would be back at the default of 4.
    EXPECT_EQ(obtener_config_anticipar(7).min_dias_ventana, 3);
    EXPECT_EQ(obtener_config_anticipar(1).min_dias_ventana, 4);
    // One row for company 7 and one for company 1, so the repeated reads added no duplicates.
    EXPECT_EQ(filas("SELECT COUNT(*) FROM config_anticipar"), 2);
}

TEST(ConfigAnticipar, ValidacionAplicaLasReglasEnOrden) {
    using I = std::int64_t;
    // Cases that break two rules expect the message of the earlier one. Integer parameters are
    // truncated before the test, so 0.5 becomes 0 and is refused while 1.9 becomes 1 and passes.
    // Order rules accept equality: with dias_ventana_reciente at 365, an extended window of 365
    // passes and 364 does not.
    const config_prueba::CasoValidacion casos[] = {
        {{}, ""},
        {{{"min_dias_ventana", Valor{0.5}}}, "min_dias_ventana debe ser mayor que 0."},
        {{{"min_dias_ventana", Valor{1.9}}}, ""},
        {{{"dias_ventana_reciente", Valor{I{0}}}, {"agenda_dias_principal", Valor{I{0}}}},
         "dias_ventana_reciente debe ser mayor que 0."},
        {{{"regularidad_max_sku", Valor{0.01}}}, ""},
        {{{"regularidad_max_sku", Valor{0.0}}}, "regularidad_max_sku debe ser mayor que 0."},
        {{{"regularidad_muy_alta", Valor{-1.0}}}, "regularidad_muy_alta debe ser mayor que 0."},
        {{{"dias_ventana_ampliada", Valor{I{364}}}},
         "dias_ventana_ampliada no puede ser menor que dias_ventana_reciente."},
        {{{"dias_ventana_ampliada", Valor{I{365}}}}, ""},
        {{{"agenda_dias_ampliada", Valor{I{5}}}}, "agenda_dias_ampliada no puede ser menor que agenda_dias_principal."},
        {{{"regularidad_muy_alta", Valor{0.6}}},
         "regularidad_muy_alta no puede ser mayor que regularidad_max_cliente."},
        {{{"regularidad_muy_alta", Valor{0.5}}}, ""},
        {{{"cliente_conf_alta_min_dias_compra", Valor{I{9}}}},
         "El mínimo histórico Cliente ALTA no puede ser menor que MEDIA."},
        {{{"cliente_conf_alta_ciclo_max_dias", Valor{14.5}}},
         "El ciclo máximo Cliente ALTA no puede ser mayor que MEDIA."},
        {{{"cliente_conf_media_ciclo_corto_max_dias", Valor{15.0}}},
         "El ciclo corto Cliente MEDIA no puede superar su ciclo máximo."},
        {{{"sku_conf_alta_min_dias_compra", Valor{I{9}}}},
         "El mínimo histórico SKU ALTA no puede ser menor que MEDIA."},
        {{{"sku_conf_media_historial_alto_min_dias_compra", Valor{I{9}}}},
         "El historial alto SKU MEDIA no puede ser menor que el mínimo MEDIA."},
        {{{"sku_conf_alta_ciclo_max_dias", Valor{20.0}}},
         "El ciclo máximo SKU ALTA no puede ser mayor que el ciclo MEDIA principal."},
        {{{"sku_conf_media_ciclo_max_dias", Valor{31.0}}, {"sku_conf_alta_ciclo_max_dias", Valor{1.0}}},
         "El ciclo MEDIA principal SKU no puede superar el ciclo medio ampliado."},
        {{{"sku_conf_media_ciclo_corto_max_dias", Valor{14.5}}},
         "El ciclo corto SKU MEDIA no puede superar el ciclo MEDIA principal."},
        // Texts that spell numbers convert; a real spelled for an integer key does not.
        {{{"min_dias_ventana", Valor{std::string("3")}}}, ""},
        {{{"regularidad_max_sku", Valor{std::string("0.2")}}}, ""},
        {{{"min_dias_ventana", Valor{std::string("2.0")}}},
         "min_dias_ventana debe ser un número entero. Valor recibido: '2.0'"},
        {{{"regularidad_max_sku", Valor{std::string("abc")}}},
         "regularidad_max_sku debe ser un número. Valor recibido: 'abc'"},
        {{{"regularidad_max_sku", Valor{}}}, "regularidad_max_sku debe ser un número. Valor recibido: None"},
    };
    // Each case starts again from the defaults, so changes do not carry over from one case to the
    // next.
    config_prueba::comprobar_casos(DEFAULTS(), casos, validar_configuracion);
}

TEST(ConfigAnticipar, ActualizarCambiaSoloLasColumnasNombradas) {
    pruebas::nueva_carpeta_aplicacion();
    // The row must exist before the raw UPDATE below, which would otherwise match nothing and
    // still succeed.
    asegurar_config_empresa(1);
    {  // a value changed outside must survive an update of another column
        // Opened without the create flag, so a wrong path throws instead of leaving an empty
        // database. The block closes this connection before the update under test runs.
        SQLite::Database con(obtener_ruta_base_datos().string(), SQLite::OPEN_READWRITE);
        con.exec("UPDATE config_anticipar SET min_dias_compra_sku = 8 WHERE empresa_id = 1");
    }
    const auto config = actualizar_config_anticipar(1, {{"min_dias_ventana", Valor{std::int64_t{3}}}});
    // Expected result is the defaults plus the two changes: 3 from the update and 8 from the
    // outside write. An update that wrote the whole default record would lose the 8.
    ConfigAnticipar esperado;
    esperado.min_dias_ventana = 3;
    esperado.min_dias_compra_sku = 8;
    EXPECT_EQ(config, esperado);

    // Related keys change together; one alone breaks the order rule and writes nothing.
    EXPECT_THROW(
        {
            try {
                actualizar_config_anticipar(1, {{"agenda_dias_ampliada", Valor{std::int64_t{5}}}});
            } catch (const ErrorValor& e) {
                // EXPECT_THROW checks just the exception type, so the text is compared here and
                // the exception is thrown again for the outer macro to see.
                EXPECT_STREQ(e.what(), "agenda_dias_ampliada no puede ser menor que agenda_dias_principal.");
                throw;
            }
        },
        ErrorValor);
    // Reading back after the refusal shows that the extended agenda kept its stored value.
    EXPECT_EQ(obtener_config_anticipar(1), esperado);
    // The rule is checked on the combined proposal: 5 was refused against the stored main agenda,
    // but passes once that drops to 3 in the same call.
    const auto juntos = actualizar_config_anticipar(
        1, {{"agenda_dias_principal", Valor{std::int64_t{3}}}, {"agenda_dias_ampliada", Valor{std::int64_t{5}}}});
    EXPECT_EQ(juntos.agenda_dias_principal, 3);
    EXPECT_EQ(juntos.agenda_dias_ampliada, 5);

    // No changes: the current record, nothing written.
    EXPECT_EQ(actualizar_config_anticipar(1, {}), juntos);
}

TEST(ConfigAnticipar, NombresDesconocidosSeRechazanAntesDeLeerOSembrar) {
    pruebas::nueva_carpeta_aplicacion();
    try {
        // The names arrive unsorted and the message lists them alphabetically, leaving out
        // min_dias_ventana because it is valid. A name containing SQL is reported as plain text
        // like the other unknown ones.
        actualizar_config_anticipar(5, {{"dias_ventana", Valor{std::int64_t{1}}},
                                        {"agenda", Valor{std::int64_t{1}}},
                                        {"min_dias_ventana", Valor{std::int64_t{3}}},
                                        {"empresa_id; DROP TABLE x", Valor{std::int64_t{1}}}});
        // Reached when the update raises nothing; an exception of another type is not caught below
        // and fails the test as well.
        FAIL() << "debió rechazarse";
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "Campos desconocidos: agenda, dias_ventana, empresa_id; DROP TABLE x");
    }
    // Nothing was read, seeded or created.
    EXPECT_FALSE(std::filesystem::exists(obtener_ruta_base_datos()));
}

TEST(ConfigAnticipar, UnaFilaInvalidaHaceFallarLecturasHastaRestablecer) {
    pruebas::nueva_carpeta_aplicacion();
    // Company 2 gets a valid non-default value, so the later comparison with the defaults also
    // proves that the reset drops ordinary changes, taking 2 back to 4.
    actualizar_config_anticipar(2, {{"min_dias_ventana", Valor{std::int64_t{2}}}});
    actualizar_config_anticipar(1, {{"min_dias_ventana", Valor{std::int64_t{3}}}});
    {
        SQLite::Database con(obtener_ruta_base_datos().string(), SQLite::OPEN_READWRITE);
        con.exec("UPDATE config_anticipar SET agenda_dias_principal = 0 WHERE empresa_id = 2");
    }
    EXPECT_THROW(obtener_config_anticipar(2), ErrorValor);
    // The new value 7 would repair the row, yet the update still fails because the stored record
    // is validated before the change is applied.
    EXPECT_THROW(actualizar_config_anticipar(2, {{"agenda_dias_principal", Valor{std::int64_t{7}}}}), ErrorValor);

    EXPECT_EQ(restablecer_config_anticipar(2), ConfigAnticipar{});
    // The reset is limited to its company: company 1 keeps the 3 written earlier.
    EXPECT_EQ(obtener_config_anticipar(1).min_dias_ventana, 3);
}

TEST(ConfigAnticipar, TablaAntiguaGanaLasColumnasConSuValorPorDefecto) {
    pruebas::nueva_carpeta_aplicacion();
    {
        // SQLite can create the database file but not its parent folder, and no configuration call
        // has run yet to make it.
        std::filesystem::create_directories(obtener_ruta_base_datos().parent_path());
        SQLite::Database con(obtener_ruta_base_datos().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // An earlier table: every column but the last two parameters.
        std::string sql = "CREATE TABLE config_anticipar (empresa_id INTEGER PRIMARY KEY";
        std::string columnas, valores;
        // Stops two short of the end, so 22 parameters give indexes 0 to 19. Adding 2 to the index
        // avoids the unsigned wrap that subtracting from a small size would cause. The types and
        // the defaults share the index, so both lists must keep the same order.
        for (std::size_t i = 0; i + 2 < tipos().size(); ++i) {
            sql += ", " + tipos()[i].first + " " + tipos()[i].second + " NOT NULL";
            columnas += ", " + tipos()[i].first;
            valores += ", " + core::plataforma::texto_valor(DEFAULTS()[i].second);
        }
        con.exec(sql + ")");
        con.exec("INSERT INTO config_anticipar (empresa_id" + columnas + ") VALUES (1" + valores + ")");
        // A value other than the default of 4 shows that adding columns leaves the existing data
        // alone.
        con.exec("UPDATE config_anticipar SET min_dias_ventana = 5");
    }
    const auto config = obtener_config_anticipar(1);
    EXPECT_EQ(config.sku_conf_media_ciclo_medio_max_dias, 30.0);
    EXPECT_EQ(config.sku_conf_media_ciclo_corto_max_dias, 7.0);
    EXPECT_EQ(config.min_dias_ventana, 5);
}

TEST(ConfigAnticipar, MostrarConfiguracionImprimeElInforme) {
    pruebas::nueva_carpeta_aplicacion();
    // Has to be alive before the report is printed, as it collects the output that texto returns.
    almacen_prueba::Captura salida;
    mostrar_configuracion(1);
    const std::string texto = salida.texto();
    // These checks look for fragments, so wording or lines between them can change without failing
    // the test; the header, number formats and units quoted here cannot.
    EXPECT_NE(texto.find(std::string(105, '=') + "\nORBEL COMERCIAL - CONFIGURACIÓN ANTICIPAR\n"), std::string::npos);
    EXPECT_NE(texto.find("Versión: CONFIG_ANTICIPAR_V3\nEmpresa: 1\n"), std::string::npos);
    EXPECT_NE(texto.find("Regularidad máxima MAD/ciclo: 0.50\n"), std::string::npos);
    EXPECT_NE(texto.find("MEDIA - ciclo medio máximo: 30.0 días\n"), std::string::npos);
    EXPECT_NE(texto.find("CONFIANZA PRÓXIMA RECOMPRA CLIENTE + SKU\n" + std::string(75, '-')), std::string::npos);
    EXPECT_NE(texto.find("no es una probabilidad."), std::string::npos);
}
