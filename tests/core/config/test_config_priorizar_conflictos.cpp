/*
 * Exercises the per-company settings that rank conflicting sales signals: one impact threshold and
 * seven priority orders. The tests that touch the database start from a new application folder and
 * open the database there before calling the settings functions, so no rows carry over between
 * them. The validation test works from the defaults alone and needs no folder. Together the tests
 * follow a row as it is seeded by the first read, changed or refused, reset, upgraded from an
 * older table and printed.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/config/config_comun.hpp"
#include "core/config/config_priorizar_conflictos.hpp"
#include "core/plataforma/errores.hpp"
#include "core/config/config_prueba.hpp"
#include "soporte/entorno.hpp"

using namespace core::config_priorizar_conflictos;
using core::plataforma::ErrorValor;
using core::plataforma::Valor;
using config_prueba::abrir_base;
using config_prueba::mensaje_de;

namespace {

using I = std::int64_t;

}  // namespace

TEST(ConfigConflictos, PrimeraLecturaCreaLas11ColumnasYDevuelveLosDefaults) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    const auto c = obtener_config_priorizar_conflictos();
    EXPECT_EQ(c.empresa_id, 1);
    EXPECT_EQ(c.version_config, "CONFIG_PRIORIZAR_CONFLICTOS_V1");
    EXPECT_EQ(c.umbral_factor_impacto_alto, 0.75);
    EXPECT_EQ(c.orden_perdida_inmediata, 1);
    EXPECT_EQ(c.orden_recuperar, 5);
    EXPECT_EQ(c.orden_otro, 7);
    // Nineteen characters is the length of a date and time to the second, such as
    // 2000-01-01T00:00:00, so the seeded row is stamped.
    EXPECT_EQ(c.fecha_actualizacion.size(), 19u);
    // The eight values are the threshold and the seven orders; company, version and date bring the
    // table to the eleven columns checked below.
    EXPECT_EQ(DEFAULTS().size(), 8u);

    auto con = abrir_base();
    SQLite::Statement info(con, "PRAGMA table_info(config_priorizar_conflictos)");
    std::vector<std::string> columnas;
    while (info.executeStep()) columnas.push_back(info.getColumn(1).getString());
    ASSERT_EQ(columnas.size(), 11u);
    EXPECT_EQ(columnas[2], "umbral_factor_impacto_alto");
    EXPECT_EQ(columnas[10], "fecha_actualizacion");
}

TEST(ConfigConflictos, ValidacionAplicaLasReglasEnOrden) {
    // Both bounds are exclusive: 0 and 1 are refused, while 0.0001 and 0.999 pass.
    const std::string umbral = "umbral_factor_impacto_alto debe estar entre 0 y 1.";
    const std::string positivos = "Todos los órdenes de prioridad deben ser mayores que cero.";
    const std::string repetidos = "Los órdenes de prioridad no pueden repetirse.";
    // An empty message means the changes are valid. Orders default to 1 through 7, so
    // orden_recuperar at 6 repeats orden_cross_sell unless that one moves to 5 in the same case.
    // Fractions are cut before checking: 2.7 becomes 2, already taken, and 0.5 becomes 0, not
    // positive. Cases breaking two rules fix the precedence: threshold, positive orders, then
    // repeats. Gaps are fine, as 10 to 70 shows.
    const config_prueba::CasoValidacion casos[] = {
        {{}, ""},
        {{{"umbral_factor_impacto_alto", Valor{1.0}}}, umbral},
        {{{"umbral_factor_impacto_alto", Valor{I{0}}}}, umbral},
        {{{"umbral_factor_impacto_alto", Valor{0.999}}}, ""},
        {{{"umbral_factor_impacto_alto", Valor{0.0001}}}, ""},
        {{{"orden_recuperar", Valor{I{6}}}}, repetidos},
        {{{"orden_recuperar", Valor{I{6}}}, {"orden_cross_sell", Valor{I{5}}}}, ""},
        {{{"orden_otro", Valor{I{0}}}, {"orden_recuperar", Valor{I{6}}}}, positivos},
        {{{"orden_compra_proxima", Valor{2.7}}}, repetidos},
        {{{"orden_compra_proxima", Valor{0.5}}}, positivos},
        {{{"umbral_factor_impacto_alto", Valor{1.5}}, {"orden_otro", Valor{I{-1}}}}, umbral},
        {{{"orden_perdida_inmediata", Valor{I{10}}},
          {"orden_deterioro_alto_valor", Valor{I{20}}},
          {"orden_compra_proxima", Valor{I{30}}},
          {"orden_deterioro_rentabilidad", Valor{I{40}}},
          {"orden_recuperar", Valor{I{50}}},
          {"orden_cross_sell", Valor{I{60}}},
          {"orden_otro", Valor{I{70}}}},
         ""},
    };
    config_prueba::comprobar_casos(DEFAULTS(), casos, validar_config);
}

TEST(ConfigConflictos, ActualizarYRestablecer) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_priorizar_conflictos(1, {{"orden_recuperar", Valor{I{6}}}});
              }),
              "Los órdenes de prioridad no pueden repetirse.");
    // The refused change must leave the stored 5 in place, so validation has to come before the
    // write.
    EXPECT_EQ(obtener_config_priorizar_conflictos(1).orden_recuperar, 5);

    // Both halves of the swap travel in one call because either one alone would repeat an order
    // and be refused.
    const auto c = actualizar_config_priorizar_conflictos(
        1, {{"orden_recuperar", Valor{I{6}}}, {"orden_cross_sell", Valor{I{5}}}});
    EXPECT_EQ(c.orden_recuperar, 6);
    EXPECT_EQ(c.orden_cross_sell, 5);
    EXPECT_EQ(c.orden_otro, 7);

    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_priorizar_conflictos(1, {{"umbral", Valor{0.5}}});
              }),
              "Parámetros no reconocidos: umbral");

    // Company 2 gets a value other than the default 0.75, so a reset of company 1 that reached
    // other rows would show in the last check.
    actualizar_config_priorizar_conflictos(2, {{"umbral_factor_impacto_alto", Valor{0.5}}});
    const auto r = restablecer_config_priorizar_conflictos(1);
    EXPECT_EQ(r.orden_recuperar, 5);
    EXPECT_EQ(r.orden_cross_sell, 6);
    EXPECT_EQ(obtener_config_priorizar_conflictos(2).umbral_factor_impacto_alto, 0.5);
}

TEST(ConfigConflictos, TablaAntiguaGanaLasColumnasConSusDefaults) {
    pruebas::nueva_carpeta_aplicacion();
    // This older table lacks orden_cross_sell, orden_otro and fecha_actualizacion; the read has to
    // add them to a row that already exists.
    abrir_base().exec(
        "CREATE TABLE config_priorizar_conflictos (empresa_id INTEGER PRIMARY KEY, version_config TEXT, "
        "umbral_factor_impacto_alto REAL, orden_perdida_inmediata INTEGER, orden_deterioro_alto_valor INTEGER, "
        "orden_compra_proxima INTEGER, orden_deterioro_rentabilidad INTEGER, orden_recuperar INTEGER);"
        "INSERT INTO config_priorizar_conflictos VALUES (1, 'V0', 0.8, 1, 2, 3, 4, 5);");
    // With 0 in both added orders every read would fail as repeated/non-positive.
    const auto c = obtener_config_priorizar_conflictos(1);
    EXPECT_EQ(c.orden_cross_sell, 6);
    EXPECT_EQ(c.orden_otro, 7);
    EXPECT_EQ(c.umbral_factor_impacto_alto, 0.8);
    // The upgrade leaves the date empty instead of stamping the row, since nobody changed its
    // settings.
    EXPECT_EQ(c.fecha_actualizacion, "");
}

TEST(ConfigConflictos, MostrarConfigImprimeLaJerarquia) {
    pruebas::nueva_carpeta_aplicacion();
    abrir_base();
    almacen_prueba::Captura salida;
    mostrar_config(obtener_config_priorizar_conflictos(1));
    const std::string texto = salida.texto();
    // Searching backwards from position 0 can match only at the start, so this requires the banner
    // to be the very first output.
    EXPECT_EQ(texto.rfind(std::string(105, '=') + "\nORBEL COMERCIAL - CONFIGURACIÓN DE CONFLICTOS PRIORIZAR\n", 0),
              0u);
    EXPECT_NE(texto.find("0.75\nInterpretación default: top 25% dentro de su grupo económico comparable.\n"),
              std::string::npos);
    EXPECT_NE(texto.find("JERARQUÍA COMERCIAL\n1. PERDIDA INMEDIATA\n"), std::string::npos);
    EXPECT_NE(texto.find("7. OTRA SENAL\n"), std::string::npos);
}
