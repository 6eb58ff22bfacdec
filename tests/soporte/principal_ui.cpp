#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "soporte/entorno.cpp.inc"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    pruebas::crear_raiz_temporal();
    const int resultado = RUN_ALL_TESTS();
    pruebas::borrar_raiz_temporal();
    return resultado;
}
