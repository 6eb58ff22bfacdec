// The mouse wheel over a chooser of a scrolled page: without the focus it
// scrolls the page, with the focus it changes the choice. The tests run with
// the application's rule installed, as the program does at start-up.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "ui/rueda_prueba.hpp"
#include "ui/kit/rueda.hpp"

namespace {

enum class Selector { combo, numero, fecha, pestanas };

// Builds one chooser; `valor` reads its current value as an int.
QWidget* crear(Selector tipo, std::function<int()>& valor) {
    switch (tipo) {
        case Selector::combo: {
            auto* c = new QComboBox;
            c->addItems({"uno", "dos", "tres"});
            valor = [c] { return c->currentIndex(); };
            return c;
        }
        case Selector::numero: {
            auto* s = new QSpinBox;
            s->setRange(0, 10);
            s->setValue(5);  // room to move either way
            valor = [s] { return s->value(); };
            return s;
        }
        case Selector::fecha: {
            auto* d = new QDateEdit(QDate(2005, 5, 10));
            d->setCurrentSection(QDateTimeEdit::DaySection);
            valor = [d] { return d->date().day(); };
            return d;
        }
        case Selector::pestanas: {
            auto* b = new QTabBar;
            for (const char* t : {"uno", "dos", "tres"}) b->addTab(t);
            valor = [b] { return b->currentIndex(); };
            return b;
        }
    }
    return nullptr;
}

// A page of 30 choosers in a scroll area that shows a few of them.
struct Pagina {
    QScrollArea area;
    std::vector<QWidget*> selectores;
    std::vector<std::function<int()>> valores;

    Pagina(Selector tipo, bool filtro_propio) {
        auto* contenido = new QWidget;
        auto* layout = new QVBoxLayout(contenido);
        for (int i = 0; i < 30; ++i) {
            std::function<int()> valor;
            QWidget* s = crear(tipo, valor);
            if (filtro_propio) ui::rueda_solo_con_foco(s);
            layout->addWidget(s);
            selectores.push_back(s);
            valores.push_back(std::move(valor));
        }
        area.setWidgetResizable(true);
        area.setWidget(contenido);
        area.resize(300, 200);
        area.show();
        area.activateWindow();
    }
};

TEST(RuedaSoloConFoco, SinFocoLaRuedaDesplazaLaPaginaYConFocoCambiaLaEleccion) {
    struct Caso {
        const char* nombre;
        Selector tipo;
        bool filtro_propio;  // the chooser's own filter beside the application's
        bool con_foco;
        bool cambia;      // whether one notch down changed the value
        bool desplazada;  // whether the page scrolled
    };
    const Caso casos[] = {
        {"combo sin foco", Selector::combo, false, false, false, true},
        {"combo con foco", Selector::combo, false, true, true, false},
        {"combo con su filtro, sin foco", Selector::combo, true, false, false, true},
        {"combo con su filtro, con foco", Selector::combo, true, true, true, false},
        {"número sin foco", Selector::numero, false, false, false, true},
        {"número con foco", Selector::numero, false, true, true, false},
        {"fecha sin foco", Selector::fecha, false, false, false, true},
        {"pestañas sin foco", Selector::pestanas, false, false, false, true},
        {"pestañas con foco", Selector::pestanas, false, true, true, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Pagina p(caso.tipo, caso.filtro_propio);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.area));
        QWidget* selector = p.selectores.at(1);
        const int antes = p.valores.at(1)();
        if (caso.con_foco) {
            selector->setFocus();
            ASSERT_TRUE(selector->hasFocus());
        }
        pruebas::rueda_abajo(selector);
        EXPECT_EQ(p.valores.at(1)() != antes, caso.cambia);
        EXPECT_EQ(p.area.verticalScrollBar()->value() > 0, caso.desplazada);
        // A wheel never gives the focus to a chooser that did not have it.
        EXPECT_EQ(selector->hasFocus(), caso.con_foco);
    }
}

// A filter outside any scrolled page (a panel's row of filters) is a chooser
// too: a passing wheel leaves it alone until the user focused it.
TEST(RuedaSoloConFoco, FueraDeUnaPaginaDesplazableSoloConFocoCambiaLaEleccion) {
    QWidget ventana;
    auto* combo = new QComboBox(&ventana);
    combo->addItems({"uno", "dos", "tres"});
    auto* pestanas = new QTabBar(&ventana);
    for (const char* t : {"uno", "dos", "tres"}) pestanas->addTab(t);
    pestanas->move(0, 60);
    auto* texto = new QLineEdit(&ventana);  // where the focus is
    texto->move(0, 120);
    ventana.show();
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    texto->setFocus();
    pruebas::rueda_abajo(combo);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(combo->hasFocus());
    combo->setFocus();
    pruebas::rueda_abajo(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
    // A tab bar is no chooser of values: a passing wheel leaves its page alone anywhere.
    pruebas::rueda_abajo(pestanas);
    EXPECT_EQ(pestanas->currentIndex(), 0);
}

}  // namespace
