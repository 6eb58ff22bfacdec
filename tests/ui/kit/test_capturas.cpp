// The screenshot program on an empty application folder: one picture and one
// text file per registered capture and size, and the list of names.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program on the platform it chooses itself (one screen per capture size).
struct Capturador {
    QProcess p;
    explicit Capturador(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(DORVA_CAPTURAS, args);
    }
};

TEST(Capturas, CadaPantallaRegistradaEnDosTamanos) {
    QProcess lista;
    lista.start(DORVA_CAPTURAS, {"--lista"});
    ASSERT_TRUE(lista.waitForFinished(60000));
    ASSERT_EQ(lista.exitCode(), 0);
    const QStringList nombres = QString::fromUtf8(lista.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(nombres.contains("datos"));
    ASSERT_TRUE(nombres.contains("configuracion"));

    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    const QString salida = dir.filePath("salida");
    Capturador c({app, salida, "datos", "configuracion"});
    QProcess& p = c.p;
    ASSERT_TRUE(p.waitForFinished(240000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    for (const char* nombre : {"datos", "configuracion"}) {
        for (const char* tamano : {"1366x768", "1120x730"}) {
            const fs::path base = fs::path(salida.toStdString()) / (std::string(nombre) + "_" + tamano);
            ASSERT_TRUE(fs::exists(base.string() + ".png")) << base;
            EXPECT_GT(fs::file_size(base.string() + ".png"), 1000u);
            std::ifstream f(base.string() + ".txt");
            std::string todo((std::istreambuf_iterator<char>(f)), {});
            // The window's own navigation is among the texts of every capture.
            EXPECT_NE(todo.find("DATOS"), std::string::npos) << base;
        }
    }
    // The data folder given is the one used: the store was created there.
    EXPECT_TRUE(fs::exists(fs::path(app.toStdString()) / "data" / "orbel_comercial.db"));
}

// A capture that shows a screen refused leaves nothing of it to the next
// one: MI EQUIPO captured after its refusal reads its store again.
TEST(Capturas, UnRechazoMostradoNoPasaALaCapturaSiguiente) {
    QTemporaryDir dir;
    const QString salida = dir.filePath("salida");
    Capturador c({dir.filePath("app"), salida, "equipo/otra_base", "equipo"});
    QProcess& p = c.p;
    ASSERT_TRUE(p.waitForFinished(240000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto texto = [&](const std::string& base) {
        std::ifstream f(fs::path(salida.toStdString()) / (base + ".txt"));
        return std::string((std::istreambuf_iterator<char>(f)), {});
    };
    for (const char* tamano : {"1366x768", "1120x730"}) {
        SCOPED_TRACE(tamano);
        EXPECT_NE(texto(std::string("equipo__otra_base_") + tamano).find("No se pudo cargar MI EQUIPO"),
                  std::string::npos);
        const std::string equipo = texto(std::string("equipo_") + tamano);
        EXPECT_FALSE(equipo.empty());
        EXPECT_EQ(equipo.find("No se pudo cargar MI EQUIPO"), std::string::npos) << equipo;
    }
}

// --hoy sets the program's clock for the whole run: the management dialog,
// which proposes tomorrow as the next date, reads that day, not the machine's.
TEST(Capturas, ConHoyLasPantallasLeenElRelojDelPrograma) {
    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    const QString salida = dir.filePath("salida");
    Capturador c({"--hoy", "2031-05-10", app, salida, "agenda_v3/gestion"});
    QProcess& p = c.p;
    ASSERT_TRUE(p.waitForFinished(240000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::ifstream f(fs::path(salida.toStdString()) / "agenda_v3__gestion_1366x768.txt");
    const std::string todo((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(todo.find("11/05/2031"), std::string::npos) << todo;

    QProcess mal;
    mal.start(DORVA_CAPTURAS, {"--hoy", "10/05/2031", app, salida});
    ASSERT_TRUE(mal.waitForFinished(60000));
    EXPECT_EQ(mal.exitCode(), 2);
    EXPECT_NE(mal.readAllStandardError().toStdString().find("Fecha no válida para --hoy: 10/05/2031"),
              std::string::npos);
}

}  // namespace

#include "tools/capturas/capturas_cajas.hpp"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

namespace {

// A box opened by a screen in its own modal loop is closed and its text kept;
// the box the capture renders stays open. A watcher that misses a box leaves
// the loop running: the rescue timer closes it and the test fails.
TEST(Capturas, CajasDeLaPantallaSeCierranYSeAnotan) {
    app::VigiaCajas vigia;
    bool rescatada = false;
    QTimer rescate;
    rescate.setInterval(5000);
    QObject::connect(&rescate, &QTimer::timeout, [&rescatada] {
        if (auto* w = QApplication::activeModalWidget()) {
            rescatada = true;
            w->close();
        }
    });
    rescate.start();
    QMessageBox::critical(nullptr, QStringLiteral("Error al cargar Agenda"), QStringLiteral("sin conexión"));
    bool ok = true;
    QInputDialog::getText(nullptr, QStringLiteral("Motivo"), QStringLiteral("Nota breve:"), QLineEdit::Normal,
                          QString(), &ok);
    EXPECT_FALSE(rescatada);
    EXPECT_FALSE(ok);
    EXPECT_EQ(vigia.tomar(), (std::vector<QString>{QStringLiteral("[caja] Error al cargar Agenda: sin conexión"),
                                                   QStringLiteral("[caja] Motivo: Nota breve:")}));
    EXPECT_TRUE(vigia.tomar().empty());

    QMessageBox propia(QMessageBox::Information, QStringLiteral("Historial"), QStringLiteral("texto"));
    vigia.respetar(&propia);
    propia.show();
    QApplication::processEvents();
    EXPECT_TRUE(propia.isVisible());
    EXPECT_TRUE(vigia.tomar().empty());
}

}  // namespace
