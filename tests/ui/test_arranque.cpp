#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

TEST(Interfaz, LaAplicacionDePruebaUsaLaPlataformaSinPantalla) {
    ASSERT_NE(QApplication::instance(), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    QWidget w;
    w.resize(200, 100);
    w.show();
    EXPECT_TRUE(w.isVisible());
}
