#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/almacen/bootstrap_bd.hpp"
#include "soporte/entorno.cpp.inc"
#include "ui/kit/idioma.hpp"
#include "ui/kit/rueda.hpp"

namespace {

// The offscreen platform's own screen is 800 x 600, smaller than the main
// window's minimum. The tests get one desktop screen of 1920 x 1080 instead,
// described in a file that lives while the tests run.
std::filesystem::path configurar_pantalla_sin_pantalla() {
    const char* plataforma = std::getenv("QT_QPA_PLATFORM");
    if (plataforma && std::strcmp(plataforma, "offscreen") != 0) return {};
    const auto ruta = std::filesystem::temp_directory_path() /
                      ("dorva-pantalla-" + std::to_string(static_cast<long>(::getpid())) + ".json");
    std::ofstream(ruta) << R"({"screens": [{"name": "pruebas", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + ruta.string()).c_str(), 1);
    return ruta;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    core::bootstrap_bd::instalar_guardia();
    const auto pantalla = configurar_pantalla_sin_pantalla();
    int resultado = 0;
    {
        // The system's dates in Spanish, as the program has them.
        ui::kit::preparar_fechas_del_sistema();
        QApplication app(argc, argv);
        // The screens are tried with the wheel rule the program installs.
        ui::rueda_solo_con_foco_en_paginas();
        pruebas::crear_raiz_temporal();
        resultado = RUN_ALL_TESTS();
        pruebas::borrar_raiz_temporal();
    }
    std::error_code ec;
    if (!pantalla.empty()) std::filesystem::remove(pantalla, ec);
    return resultado;
}
