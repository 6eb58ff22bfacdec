// Stretched text columns held at a minimum width on a narrow table, and
// stretching again once the table is wide enough.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>

#include "ui/kit/columnas.hpp"

namespace {

TEST(ColumnasMinimas, CambianEntreEstirarYDesplazarSegunElAncho) {
    QTableWidget tabla(3, 4);
    tabla.verticalHeader()->setVisible(false);
    auto* cab = tabla.horizontalHeader();
    cab->setSectionResizeMode(0, QHeaderView::Fixed);
    cab->setSectionResizeMode(3, QHeaderView::Fixed);
    tabla.setColumnWidth(0, 100);
    tabla.setColumnWidth(3, 80);
    cab->setSectionResizeMode(1, QHeaderView::Stretch);
    cab->setSectionResizeMode(2, QHeaderView::Stretch);
    ui::kit::columnas_minimas(&tabla, {{1, 150}, {2, 170}});
    tabla.resize(800, 200);
    tabla.show();
    ASSERT_GE(tabla.viewport()->width(), 100 + 80 + 150 + 170);
    EXPECT_FALSE(ui::kit::columnas_en_minimo(&tabla));
    EXPECT_EQ(cab->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(tabla.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // 500 px leave less than the 500 the columns need (the frame takes some).
    tabla.resize(500, 200);
    ASSERT_LT(tabla.viewport()->width(), 500);
    EXPECT_TRUE(ui::kit::columnas_en_minimo(&tabla));
    EXPECT_EQ(cab->sectionResizeMode(2), QHeaderView::Interactive);
    EXPECT_EQ(cab->sectionSize(1), 150);
    EXPECT_EQ(cab->sectionSize(2), 170);
    EXPECT_EQ(cab->sectionSize(0), 100);  // the other columns keep theirs
    EXPECT_EQ(tabla.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // A fixed column that grows on a wide table pushes it to the minimum too.
    tabla.resize(700, 200);
    EXPECT_FALSE(ui::kit::columnas_en_minimo(&tabla));
    tabla.setColumnWidth(0, 400);
    EXPECT_TRUE(ui::kit::columnas_en_minimo(&tabla));
    tabla.setColumnWidth(0, 100);
    EXPECT_FALSE(ui::kit::columnas_en_minimo(&tabla));
    EXPECT_EQ(cab->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(tabla.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace
