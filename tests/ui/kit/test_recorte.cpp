// A cut cell shows its whole text as tooltip; a cell that fits, an empty cell
// and a cell with its own tooltip show nothing of ours.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>

#include "ui/kit/recorte.hpp"

namespace {

TEST(EmergenteSiRecortado, SoloLasCeldasQueNoCaben) {
    QTableWidget tabla(1, 4);
    tabla.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < 4; ++c) tabla.setColumnWidth(c, 70);
    const QString largo = QStringLiteral("DISTRIBUIDORA LA ESPERANZA S. DE R.L. DE C.V.");
    tabla.setItem(0, 0, new QTableWidgetItem(largo));
    tabla.setItem(0, 1, new QTableWidgetItem(QStringLiteral("Alta")));
    auto* propio = new QTableWidgetItem(largo);
    propio->setToolTip(QStringLiteral("Cliente principal"));
    tabla.setItem(0, 2, propio);
    tabla.setItem(0, 3, new QTableWidgetItem(QString()));
    ui::kit::emergente_si_recortado(&tabla);
    tabla.resize(400, 120);
    tabla.show();

    const auto centro = [&](int c) { return tabla.visualRect(tabla.model()->index(0, c)).center(); };
    EXPECT_EQ(ui::kit::texto_recortado_en(&tabla, centro(0)), largo);
    EXPECT_TRUE(ui::kit::texto_recortado_en(&tabla, centro(1)).isEmpty());
    EXPECT_TRUE(ui::kit::texto_recortado_en(&tabla, centro(2)).isEmpty());
    EXPECT_TRUE(ui::kit::texto_recortado_en(&tabla, centro(3)).isEmpty());
    EXPECT_TRUE(ui::kit::texto_recortado_en(&tabla, QPoint(390, 110)).isEmpty());  // below the only row

    // Widened until the text fits, the same cell needs no tooltip.
    tabla.setColumnWidth(0, 600);
    EXPECT_TRUE(ui::kit::texto_recortado_en(&tabla, centro(0)).isEmpty());

    // A wrapping table: cut only when the lines need more height than the row has.
    tabla.setColumnWidth(0, 120);
    tabla.setWordWrap(true);
    tabla.setRowHeight(0, 24);
    EXPECT_EQ(ui::kit::texto_recortado_en(&tabla, centro(0)), largo);
    tabla.setRowHeight(0, 200);
    EXPECT_TRUE(ui::kit::texto_recortado_en(&tabla, centro(0)).isEmpty());
}

}  // namespace
