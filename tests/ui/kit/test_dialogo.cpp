// Dialogs bounded by the free area of their screen: the size asked where it
// fits, else the area's, with the content scrolling where it does not fit; a
// message box with a long text keeps its button on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

#include "ui/kit/dialogo.hpp"

namespace {

// A shown window that dialogs open over, with the watcher installed.
struct Ventana {
    QWidget ventana;
    Ventana() {
        ui::kit::acotar_dialogos(&ventana);
        ventana.resize(800, 600);
        ventana.show();
        QApplication::processEvents();
    }
};

// The whole of `w` lies inside `dialogo`'s rectangle.
bool dentro(const QWidget* w, const QWidget* dialogo) {
    const QRect r(w->mapTo(dialogo, QPoint(0, 0)), w->size());
    return dialogo->rect().contains(r);
}

TEST(AcotarDialogo, TamanoPedidoDondeCabeSinoElAreaConDesplazamiento) {
    Ventana v;
    const QSize area = ui::kit::area_dialogo(&v.ventana);
    const QRect libre = v.ventana.screen()->availableGeometry();
    ASSERT_TRUE(area.isValid());
    ASSERT_LE(area.width(), libre.width());
    ASSERT_LE(area.height(), libre.height());
    struct Caso {
        const char* nombre;
        QSize pedido;
        QSize contenido;  // the minimum of the content above the buttons
        bool desplaza;
    };
    const Caso casos[] = {
        {"cabe", {600, 400}, {300, 200}, false},
        {"mayor que el area, contenido flexible", {area.width() + 500, area.height() + 300}, {300, 200}, false},
        {"contenido mas alto que el area", {900, area.height() + 300}, {300, area.height() + 200}, true},
        {"contenido mas ancho que el area", {area.width() + 100, 500}, {area.width() + 50, 100}, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto dialogo = std::make_unique<QDialog>(&v.ventana);
        auto* capa = new QVBoxLayout(dialogo.get());
        auto* contenido = new QLabel(QStringLiteral("contenido"));
        contenido->setMinimumSize(c.contenido);
        capa->addWidget(contenido);
        auto* botones = new QDialogButtonBox(QDialogButtonBox::Close);
        capa->addWidget(botones);
        dialogo->resize(c.pedido);
        dialogo->show();
        QApplication::processEvents();

        const QSize esperado = c.pedido.boundedTo(area);
        EXPECT_EQ(dialogo->size(), esperado);
        EXPECT_TRUE(libre.contains(dialogo->geometry())) << dialogo->geometry().x() << "," << dialogo->geometry().y();
        auto* scroll = dialogo->findChild<QScrollArea*>();
        EXPECT_EQ(scroll != nullptr, c.desplaza);
        QPushButton* cerrar = botones->button(QDialogButtonBox::Close);
        if (scroll) {
            // The close button is one scroll away, never off screen.
            scroll->ensureWidgetVisible(cerrar);
            QApplication::processEvents();
        }
        EXPECT_TRUE(dentro(cerrar, dialogo.get()));
        EXPECT_TRUE(cerrar->isVisible());
        // Shown again, nothing moves further.
        dialogo->hide();
        dialogo->show();
        QApplication::processEvents();
        EXPECT_EQ(dialogo->size(), esperado);
        EXPECT_EQ(dialogo->findChildren<QScrollArea*>().size(), c.desplaza ? 1 : 0);
    }
}

TEST(AcotarDialogo, CajaConTextoLargoDesplazaSuTextoYMantieneElBoton) {
    Ventana v;
    const QSize area = ui::kit::area_dialogo(&v.ventana);
    QStringList lineas;
    for (int i = 0; i < 300; ++i)
        lineas << QStringLiteral("%1/05/2026 · ASIGNADO → EN GESTIÓN · movimiento %2").arg(i % 28 + 1).arg(i);
    const QString largo = lineas.join('\n');

    QMessageBox caja(QMessageBox::Information, QStringLiteral("Historial de seguimiento"), largo, QMessageBox::Ok,
                     &v.ventana);
    caja.setTextFormat(Qt::PlainText);
    caja.show();
    QApplication::processEvents();
    EXPECT_LE(caja.height(), area.height());
    EXPECT_LE(caja.width(), area.width());
    // Placed at its final size: all of it on the screen, whatever its place before.
    const QRect pantalla = v.ventana.screen()->availableGeometry();
    EXPECT_TRUE(pantalla.contains(caja.frameGeometry())) << caja.frameGeometry().y() << "+" << caja.height();
    auto* ok = caja.button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(dentro(ok, &caja));
    auto* texto = caja.findChild<QLabel*>(QStringLiteral("textoCajaDesplazable"));
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->text(), largo);
    EXPECT_TRUE(texto->isVisible());
    auto* scroll = caja.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    caja.close();

    // A short text keeps the box as Qt builds it.
    QMessageBox corta(QMessageBox::Information, QStringLiteral("Aviso"), QStringLiteral("Guardado."), QMessageBox::Ok,
                      &v.ventana);
    corta.show();
    QApplication::processEvents();
    EXPECT_EQ(corta.findChild<QScrollArea*>(), nullptr);
    EXPECT_TRUE(corta.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->isVisible());
    corta.close();
}

}  // namespace
