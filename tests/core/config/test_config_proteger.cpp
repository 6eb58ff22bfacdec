/*
 * Exercises the per-company settings that watch prices, margin drops and margin erosion, from
 * seeding and validation to updates, resets, table upgrades and the printed report. Most tests
 * create a new application folder and open the database before using the settings; one leaves the
 * database out on purpose to pin the failure. Some edit rows with direct SQL to set up states that
 * the settings functions would refuse or overwrite. Reads validate what they find, so a broken row
 * is reported until a reset replaces it.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/config/config_comun.hpp"
#include "core/config/config_proteger.hpp"
#include "core/plataforma/errores.hpp"
#include "core/config/config_prueba.hpp"
#include "soporte/entorno.hpp"

using namespace core::config_proteger;
using core::plataforma::ErrorArchivoNoEncontrado;
using core::plataforma::ErrorValor;
using core::plataforma::Valor;
using config_prueba::abrir_base;
using config_prueba::mensaje_de;

namespace {

using I = std::int64_t;

}  // namespace

TEST(ConfigProteger, PrimeraLecturaSiembraLosDefaults) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    // The result tells whether a row was inserted: true for a company without one, false once it
    // exists.
    EXPECT_TRUE(asegurar_config_empresa(9));
    EXPECT_FALSE(asegurar_config_empresa(9));
    const auto c = obtener_config_proteger(9);
    // A default-constructed struct must match the seeded row field by field. Only the company and
    // the date are filled in, because those two depend on the call and not on the defaults.
    ConfigProteger esperado;
    esperado.empresa_id = 9;
    esperado.fecha_actualizacion = c.fecha_actualizacion;
    EXPECT_EQ(c, esperado);
    ASSERT_EQ(c.fecha_actualizacion.size(), 19u);
    EXPECT_EQ(c.fecha_actualizacion[10], 'T');
    EXPECT_EQ(obtener_config_proteger(9), c);
    // Eleven settable values: three for price review, two margin periods, three margin-drop levels
    // and three erosion levels.
    EXPECT_EQ(DEFAULTS_PROTEGER().size(), 11u);
}

// abrir_base is left out here, so the new folder has no database file.
TEST(ConfigProteger, SinArchivoDeBaseFallaSinCrearNada) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    try {
        obtener_config_proteger(1);
        // Without this, a call that returned normally would skip the handler and let the test go
        // on as if the error had been raised.
        FAIL() << "debió fallar";
    } catch (const ErrorArchivoNoEncontrado& e) {
        EXPECT_EQ(std::string(e.what()), "No existe la base de datos:\n" + obtener_ruta_base_datos().string());
    }
    EXPECT_THROW(restablecer_config_proteger(1), ErrorArchivoNoEncontrado);
    // Looking for the data folder, not just the file, shows that neither the failed read nor the
    // failed reset created anything on the way.
    EXPECT_FALSE(std::filesystem::exists(carpeta / "data"));
}

TEST(ConfigProteger, ValidacionAplicaLasReglasEnOrden) {
    const std::string margen = "Los niveles de caída de margen deben cumplir:\n0 < revision <= alta <= critica <= 1.";
    const std::string erosion = "Los niveles de erosión deben cumplir:\n0 < revision <= alta <= critica <= 1.";
    // Whole-number fields lose their decimals before the check, so 0.5 days counts as 0. The ratio
    // excludes both ends, while a critical level may be exactly 1 but not 1.01. Neighbouring
    // levels may be equal: an erosion_alta of 0.10 matches the default critical level, but an
    // erosion_critica of 0.04 falls below the default 0.05 for alta. The last case breaks both
    // groups and expects the margin message, which fixes that group as the first one checked.
    const config_prueba::CasoValidacion casos[] = {
        {{}, ""},
        {{{"dias_referencia_precio", Valor{I{0}}}}, "dias_referencia_precio debe ser mayor que cero."},
        {{{"dias_referencia_precio", Valor{0.5}}}, "dias_referencia_precio debe ser mayor que cero."},
        {{{"ratio_precio_revision", Valor{I{1}}}}, "ratio_precio_revision debe estar entre 0 y 1."},
        {{{"ratio_precio_revision", Valor{0.0}}}, "ratio_precio_revision debe estar entre 0 y 1."},
        {{{"ratio_precio_revision", Valor{0.75}}}, ""},
        {{{"min_observaciones_precio", Valor{I{0}}}}, "min_observaciones_precio debe ser al menos 1."},
        {{{"min_observaciones_precio", Valor{I{1}}}}, ""},
        {{{"dias_margen_actual", Valor{I{0}}}}, "dias_margen_actual debe ser mayor que cero."},
        {{{"dias_margen_anterior", Valor{I{-3}}}}, "dias_margen_anterior debe ser mayor que cero."},
        {{{"caida_margen_alta", Valor{0.04}}}, margen},
        {{{"caida_margen_alta", Valor{0.05}}, {"caida_margen_critica", Valor{0.05}}}, ""},
        {{{"caida_margen_critica", Valor{I{1}}}}, ""},
        {{{"caida_margen_critica", Valor{1.01}}}, margen},
        {{{"caida_margen_revision", Valor{0.0}}}, margen},
        {{{"erosion_revision", Valor{0.0}}}, erosion},
        {{{"erosion_critica", Valor{0.04}}}, erosion},
        {{{"erosion_alta", Valor{0.10}}}, ""},
        {{{"caida_margen_alta", Valor{0.01}}, {"erosion_revision", Valor{0.0}}}, margen},
    };
    config_prueba::comprobar_casos(DEFAULTS_PROTEGER(), casos, validar_configuracion);
}

TEST(ConfigProteger, ActualizarEscribeLoNombradoYLaFecha) {
    pruebas::nueva_carpeta_aplicacion();
    auto con = abrir_base();
    obtener_config_proteger(1);
    // A date far in the past makes any write visible; comparing two current timestamps could miss
    // one made within the same second.
    con.exec("UPDATE config_proteger SET fecha_actualizacion = '2000-01-01T00:00:00'");

    // An empty set of changes is accepted but must not touch the date.
    EXPECT_EQ(actualizar_config_proteger(1, {}).fecha_actualizacion, "2000-01-01T00:00:00");
    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_proteger(1, {{"ratio_precio_revision", Valor{I{1}}}});
              }),
              "ratio_precio_revision debe estar entre 0 y 1.");

    const auto c = actualizar_config_proteger(1, {{"ratio_precio_revision", Valor{0.75}}});
    EXPECT_EQ(c.ratio_precio_revision, 0.75);
    EXPECT_EQ(c.dias_referencia_precio, 180);
    EXPECT_NE(c.fecha_actualizacion, "2000-01-01T00:00:00");

    // The message names just the unknown keys, in alphabetical order and not as passed. The
    // company and the date count as unknown too, so callers cannot set them this way.
    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_proteger(1, {{"foo", Valor{I{1}}},
                                                 {"erosion_alta", Valor{0.06}},
                                                 {"bar", Valor{I{2}}},
                                                 {"fecha_actualizacion", Valor{std::string("x")}},
                                                 {"empresa_id", Valor{I{2}}}});
              }),
              "Parámetros desconocidos: bar, empresa_id, fecha_actualizacion, foo");
    // erosion_alta was a known name with a valid 0.06, yet one unknown key rejects the whole call
    // and 0.05 stays.
    EXPECT_EQ(obtener_config_proteger(1).erosion_alta, 0.05);
}

TEST(ConfigProteger, RestablecerReparaUnaFilaInvalidaSoloDeEsaEmpresa) {
    pruebas::nueva_carpeta_aplicacion();
    auto con = abrir_base();
    actualizar_config_proteger(1, {{"dias_margen_actual", Valor{I{60}}}});
    obtener_config_proteger(2);
    // Direct SQL skips validation and leaves a critical level of 0.01 under an alta of 0.05, a
    // state that an update would refuse.
    con.exec("UPDATE config_proteger SET erosion_critica = 0.01 WHERE empresa_id = 2");
    EXPECT_EQ(mensaje_de([] { obtener_config_proteger(2); }),
              "Los niveles de erosión deben cumplir:\n0 < revision <= alta <= critica <= 1.");

    // The reset has to work without first passing the read's validation, otherwise a company with
    // a broken row could never recover.
    const auto c = restablecer_config_proteger(2);
    EXPECT_EQ(c.erosion_critica, 0.10);
    EXPECT_EQ(obtener_config_proteger(1).dias_margen_actual, 60);
}

TEST(ConfigProteger, TablaAntiguaGanaLasColumnasConSusDefaults) {
    pruebas::nueva_carpeta_aplicacion();
    // The older table ends at erosion_alta, so erosion_critica and fecha_actualizacion are the
    // columns to be added. The stored 120 differs from the default 180, which lets the checks tell
    // a kept value from a reseeded one.
    abrir_base().exec(
        "CREATE TABLE config_proteger (empresa_id INTEGER PRIMARY KEY, dias_referencia_precio INTEGER NOT NULL, "
        "ratio_precio_revision REAL NOT NULL, min_observaciones_precio INTEGER NOT NULL, "
        "dias_margen_actual INTEGER NOT NULL, dias_margen_anterior INTEGER NOT NULL, "
        "caida_margen_revision REAL NOT NULL, caida_margen_alta REAL NOT NULL, caida_margen_critica REAL NOT NULL, "
        "erosion_revision REAL NOT NULL, erosion_alta REAL NOT NULL);"
        "INSERT INTO config_proteger VALUES (1, 120, 0.7, 5, 90, 90, 0.05, 0.08, 0.15, 0.03, 0.05);");
    const auto c = obtener_config_proteger(1);
    EXPECT_EQ(c.erosion_critica, 0.10);
    EXPECT_EQ(c.fecha_actualizacion, "");
    EXPECT_EQ(c.dias_referencia_precio, 120);
    EXPECT_EQ(c.ratio_precio_revision, 0.7);
}

TEST(ConfigProteger, MostrarConfiguracionImprimeElInforme) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    almacen_prueba::Captura salida;
    mostrar_configuracion(1);
    const std::string texto = salida.texto();
    EXPECT_NE(texto.find("ORBEL COMERCIAL - CONFIGURACIÓN VIZAZIZO\n"), std::string::npos);
    EXPECT_NE(texto.find("Versión: CONFIG_PROTEGER_V1\nEmpresa: 1\n"), std::string::npos);
    // Fractions are printed as percentages: the default critical drop of 0.15 appears as 15.0 and
    // the critical erosion of 0.10 as 10.0%.
    EXPECT_NE(texto.find("Brecha para revisión: <80%"), std::string::npos);
    EXPECT_NE(texto.find("Caída crítica: 15.0 puntos porcentuales\n"), std::string::npos);
    EXPECT_NE(texto.find("Crítica: 10.0%\n"), std::string::npos);
    EXPECT_NE(texto.find("Los defaults Orbel son puntos de partida, no reglas universales."), std::string::npos);
}
