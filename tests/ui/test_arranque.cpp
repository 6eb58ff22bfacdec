/*
 * Checks the Qt environment the interface tests run in: an application on the screenless platform
 * that can show widgets, then Qt's own texts and dates in Spanish, with the translators taken out
 * again at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>

#include "app/iniciar_app.hpp"

TEST(Interfaz, LaAplicacionDePruebaUsaLaPlataformaSinPantalla) {
    // Fatal on purpose: building a QWidget with no QApplication aborts the whole process.
    ASSERT_NE(QApplication::instance(), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    QWidget w;
    w.resize(200, 100);
    w.show();
    EXPECT_TRUE(w.isVisible());
}

// Qt's own texts (standard buttons, the file dialog) read in Spanish like the
// rest of the program.
TEST(Interfaz, LosTextosPropiosDeQtEnEspanol) {
    // Comes before any widget is built, since standard buttons and dialog labels take their text
    // on construction.
    ASSERT_TRUE(app::instalar_traducciones_qt());
    QDialogButtonBox botones(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(botones.button(QDialogButtonBox::Ok)->text(), "Aceptar");
    EXPECT_EQ(botones.button(QDialogButtonBox::Cancel)->text(), "Cancelar");
    EXPECT_EQ(botones.button(QDialogButtonBox::Open)->text(), "Abrir");
    QFileDialog dialogo(nullptr, "Seleccionar archivo de ventas");
    // A native dialog would not offer these labels as child widgets to look up by name.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    EXPECT_EQ(dialogo.findChild<QLabel*>("lookInLabel")->text(), "Ver en:");
    EXPECT_EQ(dialogo.findChild<QLabel*>("fileNameLabel")->text(), "&Nombre de fichero:");
    // Its list of files: a folder's kind, and the dates it writes by the system's locale.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), "Carpeta");
    // Day 28 cannot pass for a month, and 9:05 shows the zero padding.
    const QDateTime fecha(QDate(2026, 12, 28), QTime(9, 5));
    EXPECT_EQ(QLocale::system().toString(fecha, QLocale::ShortFormat), "28/12/26 09:05");
    EXPECT_EQ(QLocale::system().toString(fecha.date(), QLocale::LongFormat), "lunes, 28 de diciembre de 2026");
    // findChildren returns its own list, so deleting while looping does not disturb it; tests
    // later in this process get no translator left from here.
    for (auto* traductor : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(traductor);
        delete traductor;
    }
}
