// The earlier MI EQUIPO layers through the screenshot program on an empty
// application folder: each renders at both sizes, on the tab it names.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

TEST(CapturasCapasPrevias, CadaCapaEnSuPestanaYEnDosTamanos) {
    // Capture name and the current tab its text file must show.
    const std::pair<const char*, const char*> casos[] = {
        {"equipo_base", "[01 · PANORAMA]"},
        {"equipo_base/objetivos", "[02 · OBJETIVOS]"},
        {"equipo_base/direccion", "[03 · DIRECCIÓN]"},
        {"equipo_base/oportunidades", "[04 · OPORTUNIDADES]"},
        {"equipo_base/supervision", "[05 · SUPERVISIÓN]"},
        {"equipo_base/resultados", "[06 · RESULTADOS]"},
        {"equipo_direccion_v1", "[03 · DIRECCIÓN]"},
        {"equipo_direccion_v2", "[03 · DIRECCIÓN]"},
    };
    QTemporaryDir dir;
    const QString salida = dir.filePath("salida");
    QStringList args{dir.filePath("app"), salida};
    for (const auto& [nombre, _] : casos) args << nombre;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(DORVA_CAPTURAS, args);
    ASSERT_TRUE(p.waitForFinished(300000));
    const std::string errores = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << errores;
    // No install step was refused and no box was raised.
    EXPECT_EQ(errores.find("[aviso]"), std::string::npos) << errores;
    for (const auto& [nombre, pestana] : casos) {
        for (const auto& [ancho, alto] : {std::pair{1366, 768}, std::pair{1120, 730}}) {
            std::string base = nombre;
            if (const auto i = base.find('/'); i != std::string::npos) base.replace(i, 1, "__");
            const fs::path ruta =
                fs::path(salida.toStdString()) / (base + "_" + std::to_string(ancho) + "x" + std::to_string(alto));
            const QImage imagen(QString::fromStdString(ruta.string() + ".png"));
            EXPECT_EQ(imagen.width(), ancho) << ruta;
            EXPECT_EQ(imagen.height(), alto) << ruta;
            std::ifstream f(ruta.string() + ".txt");
            const std::string todo((std::istreambuf_iterator<char>(f)), {});
            EXPECT_NE(todo.find(pestana), std::string::npos) << ruta;
        }
    }
}

}  // namespace
