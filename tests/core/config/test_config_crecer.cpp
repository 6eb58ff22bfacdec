/*
 * Checks the per-company CRECER parameters: seeding on first read, validation, partial updates,
 * reset and the printed report. The record carries its company and an update date besides the
 * parameters, and neither can be changed by the caller. Storage tests need a configuration call
 * first, because the raw SQL helper neither creates the database nor inserts rows. Unlike an
 * update, a read returns the stored values without validating them.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <limits>
#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/config/config_comun.hpp"
#include "core/config/config_crecer.hpp"
#include "core/plataforma/errores.hpp"
#include "core/config/config_prueba.hpp"
#include "soporte/entorno.hpp"

using namespace core::config_crecer;
using core::plataforma::ErrorValor;
using core::plataforma::Valor;
using config_prueba::mensaje_de;

namespace {

using I = std::int64_t;

// Opens and closes its own connection per call, without the create flag, so it throws if the
// database file is missing. An UPDATE that matches no row passes silently, which is why callers
// seed the company first.
void ejecutar_sql(const std::string& sql) {
    SQLite::Database con(core::config_comun::ruta_base_comercial().string(), SQLite::OPEN_READWRITE);
    con.exec(sql);
}

// Built from a default-constructed record, so it also holds empresa_id and fecha_actualizacion,
// the first and last entries, and needs no database.
Registro defaults() { return a_registro(ConfigCrecer{}); }

}  // namespace

TEST(ConfigCrecer, PrimeraLecturaSiembraLosDefaultsConEmpresaYFecha) {
    pruebas::nueva_carpeta_aplicacion();
    const auto c = obtener_config_crecer(3);
    EXPECT_EQ(c.empresa_id, 3);
    EXPECT_EQ(c.dias_actividad, 180);
    EXPECT_EQ(c.max_comparables, 10);
    EXPECT_EQ(c.min_comparables, 5);
    EXPECT_EQ(c.penetracion_minima, 0.3);
    EXPECT_EQ(c.ventana_valor_dias, 180);
    EXPECT_EQ(c.percentil_valor, 0.25);
    EXPECT_EQ(c.referencia_similitud, 0.55);
    // The date depends on the clock, so just its shape is checked: 19 characters with a space at
    // index 10, between day and time.
    ASSERT_EQ(c.fecha_actualizacion.size(), 19u);  // YYYY-MM-DD HH:MM:SS
    EXPECT_EQ(c.fecha_actualizacion[10], ' ');
    EXPECT_EQ(a_registro(c).front().first, "empresa_id");
    EXPECT_EQ(a_registro(c).back().first, "fecha_actualizacion");

    // Seeding never overwrites, and the read does not validate what is stored.
    ejecutar_sql("UPDATE config_crecer SET max_comparables = 0 WHERE empresa_id = 3");
    // Zero breaks the rule that max_comparables is at least 1, yet it comes back as stored.
    EXPECT_EQ(obtener_config_crecer(3).max_comparables, 0);
}

TEST(ConfigCrecer, ValidacionAplicaLasReglasEnOrden) {
    // The lower bounds differ: penetracion_minima and referencia_similitud accept 0,
    // percentil_valor does not, and 1 is accepted where it is tried. NaN fails the range check
    // instead of slipping through a comparison. The text "inf" converts to a number and is then
    // refused by range, while " 0.5 " converts despite its spaces. For the integer dias_actividad,
    // 0.9 truncates to 0 and is refused.
    const config_prueba::CasoValidacion casos[] = {
        {{}, ""},
        {{{"dias_actividad", Valor{I{0}}}, {"min_comparables", Valor{I{0}}}}, "dias_actividad debe ser mayor que 0."},
        {{{"dias_actividad", Valor{0.9}}}, "dias_actividad debe ser mayor que 0."},
        {{{"ventana_valor_dias", Valor{I{-1}}}}, "ventana_valor_dias debe ser mayor que 0."},
        {{{"min_comparables", Valor{I{0}}}}, "min_comparables debe ser al menos 1."},
        {{{"max_comparables", Valor{I{0}}}, {"min_comparables", Valor{I{0}}}}, "min_comparables debe ser al menos 1."},
        {{{"max_comparables", Valor{I{0}}}}, "max_comparables debe ser al menos 1."},
        {{{"min_comparables", Valor{I{12}}}}, "min_comparables no puede ser mayor que max_comparables."},
        {{{"min_comparables", Valor{I{10}}}}, ""},
        {{{"penetracion_minima", Valor{1.01}}}, "penetracion_minima debe estar entre 0 y 1."},
        {{{"penetracion_minima", Valor{0.0}}}, ""},
        {{{"penetracion_minima", Valor{I{1}}}}, ""},
        {{{"penetracion_minima", Valor{std::numeric_limits<double>::quiet_NaN()}}},
         "penetracion_minima debe estar entre 0 y 1."},
        {{{"percentil_valor", Valor{I{0}}}}, "percentil_valor debe estar entre 0 y 1."},
        {{{"percentil_valor", Valor{1.0}}}, ""},
        {{{"referencia_similitud", Valor{-0.1}}}, "referencia_similitud debe estar entre 0 y 1."},
        {{{"referencia_similitud", Valor{std::string("inf")}}}, "referencia_similitud debe estar entre 0 y 1."},
        {{{"referencia_similitud", Valor{0.0}}, {"percentil_valor", Valor{std::string(" 0.5 ")}}}, ""},
        // A conversion failure comes before every rule.
        {{{"dias_actividad", Valor{I{0}}}, {"referencia_similitud", Valor{std::string("x")}}},
         "referencia_similitud debe ser un número. Valor recibido: 'x'"},
    };
    config_prueba::comprobar_casos(defaults(), casos, validar_configuracion);
}

TEST(ConfigCrecer, ActualizarValidaLaPropuestaCompletaYRefrescaLaFecha) {
    pruebas::nueva_carpeta_aplicacion();
    // Both companies are seeded before the UPDATE without a WHERE clause, so both rows get the old
    // date.
    obtener_config_crecer(2);
    obtener_config_crecer(1);
    // A date far in the past makes a rewrite visible without waiting for the clock, whose stored
    // form has a resolution of one second.
    ejecutar_sql("UPDATE config_crecer SET fecha_actualizacion = '2000-01-01 00:00:00'");

    // The proposed minimum of 12 is compared with the stored maximum of 10, not just checked on
    // its own.
    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_crecer(2, {{"min_comparables", Valor{I{12}}}});
              }),
              "min_comparables no puede ser mayor que max_comparables.");
    EXPECT_EQ(obtener_config_crecer(2).min_comparables, 5);
    // The refused update must leave the date as it was, along with the value.
    EXPECT_EQ(obtener_config_crecer(2).fecha_actualizacion, "2000-01-01 00:00:00");

    // An empty change set is not a write here, so the old date stays.
    EXPECT_EQ(actualizar_config_crecer(2, {}).fecha_actualizacion, "2000-01-01 00:00:00");

    // Raising the maximum to 15 in the same call lets the minimum of 12 pass, whatever the order
    // of the two changes.
    const auto c = actualizar_config_crecer(2, {{"max_comparables", Valor{I{15}}}, {"min_comparables", Valor{I{12}}}});
    EXPECT_EQ(c.max_comparables, 15);
    EXPECT_EQ(c.min_comparables, 12);
    EXPECT_EQ(c.dias_actividad, 180);
    EXPECT_NE(c.fecha_actualizacion, "2000-01-01 00:00:00");
    EXPECT_EQ(obtener_config_crecer(1).max_comparables, 10);
    // Company 1 keeps its old date, so the refresh is limited to the updated row.
    EXPECT_EQ(obtener_config_crecer(1).fecha_actualizacion, "2000-01-01 00:00:00");
}

TEST(ConfigCrecer, NombresNoValidosSeRechazanOrdenados) {
    pruebas::nueva_carpeta_aplicacion();
    // empresa_id is part of the record but is refused as a change, so a row cannot be moved to
    // another company.
    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_crecer(1, {{"empresa_id", Valor{I{2}}}});
              }),
              "Campos de configuración no válidos: empresa_id");
    // The valid dias_actividad is absent from the message, and the two refused names come out in
    // alphabetical order.
    EXPECT_EQ(mensaje_de([] {
                  actualizar_config_crecer(1, {{"zeta", Valor{I{1}}},
                                               {"dias_actividad", Valor{I{365}}},
                                               {"fecha_actualizacion", Valor{std::string("x")}}});
              }),
              "Campos de configuración no válidos: fecha_actualizacion, zeta");
    // Still 180 rather than 365: one bad name discards the valid changes sent with it.
    EXPECT_EQ(obtener_config_crecer(1).dias_actividad, 180);
}

TEST(ConfigCrecer, RestablecerVuelveALosDefaultsSoloDeEsaEmpresa) {
    pruebas::nueva_carpeta_aplicacion();
    actualizar_config_crecer(1, {{"dias_actividad", Valor{I{365}}}});
    // Two changed parameters show that the reset restores the whole record and not a single
    // column.
    actualizar_config_crecer(2, {{"dias_actividad", Valor{I{365}}}, {"max_comparables", Valor{I{8}}}});
    const auto c = restablecer_config_crecer(2);
    EXPECT_EQ(c.dias_actividad, 180);
    EXPECT_EQ(c.max_comparables, 10);
    EXPECT_EQ(obtener_config_crecer(1).dias_actividad, 365);
}

TEST(ConfigCrecer, MostrarConfiguracionImprimeElInforme) {
    pruebas::nueva_carpeta_aplicacion();
    // Starts collecting before the report runs; anything printed earlier would be missed.
    almacen_prueba::Captura salida;
    mostrar_configuracion(1);
    const std::string banda(90, '=');
    // Compares the complete output, so an added line or a changed space fails the test. Fractions
    // are shown as percentages with differing precision: 0.3 prints as 30.0%, 0.25 as 25% and 0.55
    // as 55.0%.
    EXPECT_EQ(salida.texto(), banda + "\n ORBEL COMERCIAL - CONFIGURACIÓN CRECER\n" + banda +
                                  "\nEmpresa: 1\n"
                                  "Días para considerar actividad: 180\n"
                                  "Máximo de comparables: 10\n"
                                  "Mínimo de comparables: 5\n"
                                  "Penetración mínima inicial: 30.0%\n"
                                  "Ventana para valor económico: 180 días\n"
                                  "Percentil conservador de valor: 25%\n"
                                  "Referencia diagnóstica similitud: 55.0%\n"
                                  "Nota: estos valores pertenecen exclusivamente a esta empresa.\n");
}
