// The table model: rows from structs and from a Tabla, texts of missing
// values, the raw value under UserRole and numeric sorting with missing last.
#include <gtest/gtest.h>

#include <QColor>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>

#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/tabla.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/recorte.hpp"
#include "ui/kit/titulos_tabla.hpp"
#include "ui/kit/texto_qt.hpp"

namespace {

using ui::kit::Columna;
using ui::kit::ModeloTabla;

struct Fila {
    std::string cliente;
    std::optional<double> venta;
};

std::vector<QString> columna_ordenada(QAbstractItemModel& m, int col) {
    std::vector<QString> r;
    for (int i = 0; i < m.rowCount(); ++i) r.push_back(m.index(i, col).data().toString());
    return r;
}

TEST(ModeloTabla, FilasDeStructsConTextosColoresYOrdenNumerico) {
    ModeloTabla m;
    m.fijar_filas<Fila>(
        {{"B", 900.0}, {"A", std::nullopt}, {"C", 10000.5}, {"D", -3.0}},
        {{"Cliente", [](const Fila& f) { return QVariant(ui::kit::q(f.cliente)); }},
         {"Venta",
          [](const Fila& f) { return f.venta ? QVariant(*f.venta) : QVariant(); },
          {},
          ui::kit::ALINEAR_NUMERO,
          [](const Fila& f) { return f.venta && *f.venta < 0 ? QVariant(QColor("#b00020")) : QVariant(); }}});
    ASSERT_EQ(m.rowCount(), 4);
    ASSERT_EQ(m.columnCount(), 2);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Venta");
    EXPECT_EQ(m.index(2, 1).data().toString(), "10,000.50");
    EXPECT_EQ(m.index(1, 1).data().toString(), "—");
    EXPECT_FALSE(m.index(1, 1).data(Qt::UserRole).isValid());
    EXPECT_EQ(m.index(3, 1).data(Qt::ForegroundRole).value<QColor>(), QColor("#b00020"));
    EXPECT_FALSE(m.index(0, 1).data(Qt::ForegroundRole).isValid());
    ASSERT_NE(m.fila<Fila>(2), nullptr);
    EXPECT_EQ(m.fila<Fila>(2)->cliente, "C");
    EXPECT_EQ(m.fila<int>(2), nullptr);

    auto* proxy = ui::kit::ordenable(&m);
    proxy->sort(1, Qt::AscendingOrder);
    // 900 sorts before 10,000.50 (numbers, not texts); the missing value goes last.
    EXPECT_EQ(columna_ordenada(*proxy, 0), (std::vector<QString>{"D", "B", "C", "A"}));
    proxy->sort(1, Qt::DescendingOrder);
    EXPECT_EQ(columna_ordenada(*proxy, 0), (std::vector<QString>{"C", "B", "D", "A"}));
}

TEST(ModeloTabla, TablaConSusTiposYFaltantes) {
    using namespace core::plataforma;
    Tabla t;
    t.agregar_columna("cliente", core::plataforma::Columna(std::vector<std::string>{"X", "Y"}));
    t.agregar_columna("lineas",
                      core::plataforma::Columna(std::vector<std::optional<std::int64_t>>{1500, std::nullopt}));
    t.agregar_columna("fecha",
                      core::plataforma::Columna(std::vector<std::optional<Fecha>>{Fecha(2024, 2, 29), std::nullopt}));
    ModeloTabla m;
    m.fijar_tabla(std::move(t));
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "cliente");
    EXPECT_EQ(m.index(0, 1).data().toString(), "1,500");
    EXPECT_EQ(m.index(0, 1).data(Qt::UserRole).toLongLong(), 1500);
    EXPECT_EQ(m.index(1, 1).data().toString(), "—");
    EXPECT_EQ(m.index(0, 2).data().toString(), "29/02/2024");
    EXPECT_EQ(m.index(0, 2).data(Qt::UserRole).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(m.index(1, 2).data().toString(), "—");
    EXPECT_EQ(m.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), ui::kit::ALINEAR_NUMERO);
}

}  // namespace

// The column titles' tooltips reach a model's header through a sorting proxy,
// as they do on a widget table; a refill with new columns drops them.
TEST(ModeloTabla, AyudaEnTitulosSobreModeloYSobreTablaDeCeldas) {
    ModeloTabla m;
    m.fijar_filas<Fila>({{"A", 1.0}}, {{"Cliente", [](const Fila& f) { return QVariant(ui::kit::q(f.cliente)); }},
                                       {"Venta", [](const Fila& f) { return QVariant(*f.venta); }}});
    QTableView vista;
    vista.setModel(ui::kit::ordenable(&m, &vista));
    ui::kit::titulos_con_ayuda(&vista);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), "Venta");
    EXPECT_EQ(vista.model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), "Cliente");
    m.fijar_filas<Fila>({}, {{"Otra", [](const Fila&) { return QVariant(); }}});
    EXPECT_FALSE(m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    QTableWidget celdas(1, 2);
    celdas.setHorizontalHeaderLabels({"Uno", "Dos"});
    ui::kit::titulos_en_dos_lineas(&celdas);
    EXPECT_EQ(celdas.horizontalHeaderItem(1)->toolTip(), "Dos");
}

namespace {

// A view over a model of row indices whose column reads `textos`.
struct VistaDeTextos {
    std::vector<QString> textos;
    ModeloTabla modelo;
    QTableView vista;
    int cambios = 0;

    explicit VistaDeTextos(std::vector<QString> t) {
        ui::kit::ColumnaTabla c;
        c.titulo = QStringLiteral("Cliente");
        c.texto = [this](int i) { return textos.at(static_cast<size_t>(i)); };
        modelo.fijar(0, {c});
        vista.setModel(&modelo);
        vista.setSelectionBehavior(QAbstractItemView::SelectRows);
        ui::kit::al_cambiar_seleccion(&vista, &vista, [this] { ++cambios; });
        rellenar(std::move(t));
    }
    void rellenar(std::vector<QString> t) {
        modelo.rellenar(static_cast<int>(t.size()), [&] { textos = std::move(t); });
    }
    QString celda(int i) const { return modelo.index(i, 0).data().toString(); }
};

}  // namespace

TEST(ModeloTabla, RellenarEnSuSitioConservaLaSeleccionDeLasFilasQueQuedan) {
    VistaDeTextos v({"A", "B", "C"});
    v.vista.selectRow(1);
    ASSERT_EQ(v.cambios, 1);
    // Same count, new texts: the second row stays current and selected, as in
    // a table of items whose cells are rewritten.
    v.rellenar({"X", "Y", "Z"});
    EXPECT_EQ(v.celda(1), "Y");
    EXPECT_EQ(v.vista.currentIndex().row(), 1);
    EXPECT_TRUE(v.vista.selectionModel()->isRowSelected(1, {}));
    EXPECT_EQ(v.cambios, 1);
    // More rows: appended after the kept ones.
    v.rellenar({"X", "Y", "Z", "W"});
    EXPECT_EQ(v.modelo.rowCount(), 4);
    EXPECT_EQ(v.celda(3), "W");
    EXPECT_TRUE(v.vista.selectionModel()->isRowSelected(1, {}));
    // Fewer rows dropping the selected one: the selection goes, told once.
    v.rellenar({"X"});
    EXPECT_EQ(v.modelo.rowCount(), 1);
    EXPECT_FALSE(v.vista.selectionModel()->hasSelection());
    EXPECT_EQ(v.cambios, 2);
    v.rellenar({});
    EXPECT_EQ(v.modelo.rowCount(), 0);
}

TEST(ModeloTabla, QuitarFilaYSeleccionConSenalesBloqueadas) {
    VistaDeTextos v({"A", "B", "C"});
    {
        // A view with blocked signals tells nothing of its selection.
        const QSignalBlocker b(&v.vista);
        v.vista.selectRow(2);
    }
    EXPECT_EQ(v.cambios, 0);
    ASSERT_EQ(v.vista.currentIndex().row(), 2);
    // Removing a row above the selected one moves the selection with its row.
    v.modelo.quitar_fila(0, [&] { v.textos.erase(v.textos.begin()); });
    EXPECT_EQ(v.modelo.rowCount(), 2);
    EXPECT_EQ(v.celda(0), "B");
    EXPECT_EQ(v.vista.currentIndex().row(), 1);
    EXPECT_TRUE(v.vista.selectionModel()->isRowSelected(1, {}));
    // Out of range: nothing.
    v.modelo.quitar_fila(5, [&] { ADD_FAILURE() << "no row to remove"; });
    EXPECT_EQ(v.modelo.rowCount(), 2);
    const int antes = v.cambios;
    v.vista.selectRow(0);
    EXPECT_EQ(v.cambios, antes + 1);
}
