/*
 * Runs the suite between two steps: database guard and temporary root first, root removed after
 * the last test.
 */
#include <gtest/gtest.h>

#include "core/almacen/bootstrap_bd.hpp"
#include "soporte/entorno.cpp.inc"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    core::bootstrap_bd::instalar_guardia();
    pruebas::crear_raiz_temporal();
    const int resultado = RUN_ALL_TESTS();
    pruebas::borrar_raiz_temporal();
    return resultado;
}
