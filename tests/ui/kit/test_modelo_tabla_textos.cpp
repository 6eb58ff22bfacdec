// Tables of ready texts over the table model: cells, colours and alignments
// as given, titles kept across fillings, and the model found behind a view.
#include <gtest/gtest.h>

#include <QTableView>

#include <memory>

#include "ui/kit/modelo_tabla.hpp"

namespace {

using ui::kit::FilaTextos;
using ui::kit::ModeloTabla;

TEST(TablaDeTextos, CeldasColoresYFilasCortas) {
    ModeloTabla m;
    const QVariant derecha = QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    ui::kit::fijar_textos(m, {"A", "B", "C"}, {{{"uno", QColor("#C84B5B"), derecha}, {"dos"}, {""}}, {{"solo"}}});
    ASSERT_EQ(m.rowCount(), 2);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.index(0, 0).data().toString(), "uno");
    EXPECT_EQ(m.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor("#C84B5B"));
    EXPECT_EQ(m.index(0, 0).data(Qt::TextAlignmentRole), derecha);
    EXPECT_FALSE(m.index(0, 1).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(m.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), ui::kit::ALINEAR_TEXTO);
    // An empty text stays empty (no dash for it), and so does a cell past a short row's end.
    EXPECT_EQ(m.index(0, 2).data().toString(), "");
    EXPECT_EQ(m.index(1, 0).data().toString(), "solo");
    EXPECT_EQ(m.index(1, 2).data().toString(), "");
    EXPECT_FALSE(m.index(1, 2).data(Qt::UserRole).isValid());
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
}

TEST(TablaDeTextos, LosTitulosSobrevivenAlRellenoYSeRenombranSinPerderFilas) {
    ModeloTabla m;
    ui::kit::fijar_textos(m, {"A", "B"}, {{{"x"}, {"y"}}});
    m.setHeaderData(1, Qt::Horizontal, QStringLiteral("ayuda"), Qt::ToolTipRole);
    m.fijar_titulos({"Enero", "Febrero", "sobra"});
    EXPECT_EQ(m.columnCount(), 2);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Enero");
    EXPECT_EQ(m.index(0, 1).data().toString(), "y");
    ui::kit::fijar_textos(m, std::vector<FilaTextos>(3));
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Febrero");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), "ayuda");
    EXPECT_EQ(m.index(2, 1).data().toString(), "");
}

TEST(TablaDeTextos, ElModeloDetrasDeLaVista) {
    std::unique_ptr<QTableView> vista(ui::kit::vista_textos({"A", "B"}));
    auto* m = ui::kit::modelo_de(vista.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "B");
    // Through a sorting proxy too; none for another model or no view.
    QTableView otra;
    otra.setModel(ui::kit::ordenable(m, &otra));
    EXPECT_EQ(ui::kit::modelo_de(&otra), m);
    EXPECT_EQ(ui::kit::modelo_de(nullptr), nullptr);
}

}  // namespace
