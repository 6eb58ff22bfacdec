/*
 * Runs a table of stored codes through the label functions of several vocabularies and compares
 * the exact text each returns. It then checks that the etiqueta_ lookups give a false result for
 * text outside their own vocabulary, where the _visible functions still return something to show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/servicios/reglas/etiquetas.hpp"

namespace et = core::servicios::etiquetas;

// Every vocabulary a screen shows reads as words, whatever the case or the
// blanks around the stored code; a code nobody listed still loses its
// underscores.
TEST(Etiquetas, CadaCodigoSeLeeComoPalabras) {
    // The pointer type fixes the signature every listed function must share; codigo becomes a
    // string_view on the call, so it must not be null.
    struct Caso {
        std::string (*funcion)(std::string_view);
        const char* codigo;
        const char* visible;
    };
    // Wording depends on the function as well as the code: RETIRAR gives "Meta retirada" or
    // "Responsable retirado". Unlisted codes differ in case too: REABIERTO_AUTO stays upper case,
    // while OTRA_COSA becomes "otra cosa".
    const std::vector<Caso> casos{
        {et::estado_gestion_visible, "EN_GESTION", "EN GESTIÓN"},
        {et::estado_gestion_visible, " en_gestion ", "EN GESTIÓN"},
        {et::estado_gestion_visible, "POSPUESTO", "POSPUESTA"},
        {et::estado_gestion_visible, "SIN_FECHA_PROXIMA", "SIN FECHA PRÓXIMA"},
        {et::estado_gestion_visible, "POR_ASIGNAR", "POR ASIGNAR"},
        {et::estado_gestion_visible, "REABIERTO_AUTO", "REABIERTO AUTO"},
        {et::descripcion_visible, "EN_RIESGO_RECUPERACION", "EN RIESGO · RECUPERACIÓN"},
        {et::descripcion_visible, "CANDIDATO_RECUPERAR_PATRON_IRREGULAR", "POR RECUPERAR · PATRÓN IRREGULAR"},
        {et::descripcion_visible, "HISTORICA_REACTIVACION", "REACTIVACIÓN HISTÓRICA"},
        {et::descripcion_visible, "Caída de 40% en la facturación", "Caída de 40% en la facturación"},
        {et::metrica_meta_visible, "CLIENTES_NUEVOS", "Clientes nuevos"},
        {et::metrica_meta_visible, "VENTAS", "Ventas"},
        {et::accion_meta_visible, "DEFINIR", "Meta definida"},
        {et::accion_meta_visible, "RETIRAR", "Meta retirada"},
        {et::accion_asignacion_visible, "ASIGNAR", "Responsable asignado"},
        {et::accion_asignacion_visible, "RETIRAR", "Responsable retirado"},
        {et::cobertura_visible, "SIN_DATOS", "sin datos"},
        {et::cobertura_visible, "PARCIAL", "parcial"},
        {et::cobertura_visible, "OTRA_COSA", "otra cosa"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every failing row.
    for (const auto& c : casos) EXPECT_EQ(c.funcion(c.codigo), c.visible) << c.codigo;
    // A label only for the codes a vocabulary knows.
    EXPECT_FALSE(et::etiqueta_estado_gestion("REABIERTO_AUTO"));
    EXPECT_FALSE(et::etiqueta_estado_cartera("EN GESTIÓN"));
}
