// The mouse wheel over a chooser of a scrolled page: without the focus it
// scrolls the page, with the focus it changes the choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include "ui/rueda_prueba.hpp"
#include "ui/kit/rueda.hpp"

namespace {

// A page of 30 combo boxes in a scroll area that shows a few of them.
struct Pagina {
    QScrollArea area;
    std::vector<QComboBox*> combos;

    explicit Pagina(bool con_filtro) {
        auto* contenido = new QWidget;
        auto* layout = new QVBoxLayout(contenido);
        for (int i = 0; i < 30; ++i) {
            auto* combo = new QComboBox;
            combo->addItems({"uno", "dos", "tres"});
            if (con_filtro) ui::rueda_solo_con_foco(combo);
            layout->addWidget(combo);
            combos.push_back(combo);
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
        bool con_filtro;
        bool con_foco;
        int indice;       // the combo's choice after one notch down
        bool desplazada;  // whether the page scrolled
    };
    const Caso casos[] = {
        {"combo corriente, sin foco", false, false, 1, false},  // the fault: a scroll changes the choice
        {"sin foco", true, false, 0, true},
        {"con foco", true, true, 1, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Pagina p(caso.con_filtro);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.area));
        QComboBox* combo = p.combos.at(1);
        if (caso.con_foco) {
            combo->setFocus();
            ASSERT_TRUE(combo->hasFocus());
        }
        pruebas::rueda_abajo(combo);
        EXPECT_EQ(combo->currentIndex(), caso.indice);
        EXPECT_EQ(p.area.verticalScrollBar()->value() > 0, caso.desplazada);
        // A wheel never gives the focus to a chooser that did not have it.
        if (caso.con_filtro) EXPECT_EQ(combo->hasFocus(), caso.con_foco);
    }
}

}  // namespace
