#include <gtest/gtest.h>

#include "soporte/entorno.cpp.inc"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pruebas::crear_raiz_temporal();
    const int resultado = RUN_ALL_TESTS();
    pruebas::borrar_raiz_temporal();
    return resultado;
}
