// The table model refilled in place: rows kept change, the others come and
// go, the selection stays on its row numbers, the titles keep their roles and
// the records' owner lives until the next refill.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/modelo_tabla.hpp"

namespace {

using ui::kit::Columna;
using ui::kit::ModeloTabla;

std::vector<Columna<int>> columnas(int n = 1) {
    return std::vector<Columna<int>>(static_cast<size_t>(n),
                                     Columna<int>{"N", [](const int& v) { return QVariant(v); }});
}

TEST(ModeloTablaRelleno, CambiaEnSitioYLaSeleccionSeQuedaEnSuFila) {
    ModeloTabla m;
    m.fijar_filas<int>({1, 2, 3, 4}, columnas());
    QTableView v;
    v.setModel(&m);
    v.setSelectionBehavior(QAbstractItemView::SelectRows);
    m.setHeaderData(0, Qt::Horizontal, QStringLiteral("ayuda"), Qt::ToolTipRole);
    v.selectRow(2);
    QSignalSpy reinicios(&m, &QAbstractItemModel::modelReset);
    QSignalSpy quitadas(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy puestas(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy cambios(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy seleccion(v.selectionModel(), &QItemSelectionModel::selectionChanged);

    m.rellenar_filas<int>({10, 20, 30}, columnas());
    EXPECT_EQ(reinicios.count(), 0);
    ASSERT_EQ(quitadas.count(), 1);
    EXPECT_EQ(quitadas[0][1].toInt(), 3);  // only the last row goes
    EXPECT_EQ(quitadas[0][2].toInt(), 3);
    EXPECT_EQ(puestas.count(), 0);
    EXPECT_EQ(cambios.count(), 1);
    EXPECT_EQ(seleccion.count(), 0);  // the selected row stays
    EXPECT_EQ(v.currentIndex().row(), 2);
    EXPECT_TRUE(v.selectionModel()->isRowSelected(2, {}));
    EXPECT_EQ(m.index(2, 0).data().toString(), "30");
    EXPECT_EQ(*m.fila<int>(2), 30);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), "ayuda");

    // Fewer rows than the selected one: its selection goes, as when a row is removed.
    m.rellenar_filas<int>({7}, columnas());
    EXPECT_EQ(seleccion.count(), 1);
    EXPECT_FALSE(v.selectionModel()->hasSelection());
    m.rellenar_filas<int>({7, 8, 9}, columnas());
    ASSERT_EQ(puestas.count(), 1);
    EXPECT_EQ(puestas[0][1].toInt(), 1);
    EXPECT_EQ(puestas[0][2].toInt(), 2);
    EXPECT_EQ(m.index(2, 0).data().toString(), "9");

    // Another number of columns starts over.
    m.rellenar_filas<int>({5}, columnas(2));
    EXPECT_EQ(reinicios.count(), 1);
    EXPECT_EQ(m.columnCount(), 2);
    EXPECT_FALSE(m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST(ModeloTablaRelleno, ElDuenoViveHastaElSiguienteRelleno) {
    ModeloTabla m;
    auto dueno = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    std::weak_ptr<std::vector<std::string>> vigia = dueno;
    const std::vector<Columna<const std::string*>> cols{
        {"Texto", [](const std::string* s) { return QVariant(QString::fromStdString(*s)); }}};
    m.rellenar_filas<const std::string*>({&(*dueno)[0], &(*dueno)[1]}, cols, dueno);
    dueno.reset();
    ASSERT_FALSE(vigia.expired());
    EXPECT_EQ(m.index(1, 0).data().toString(), "b");
    m.rellenar_filas<const std::string*>({}, cols);
    EXPECT_TRUE(vigia.expired());
}

}  // namespace
