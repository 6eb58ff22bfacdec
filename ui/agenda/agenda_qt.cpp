/*
 * Builds the agenda's coloured cells and keeps a table's selection and current cell when its rows
 * are replaced. New rows go through `fijar` into the kit's model, and the selection is then
 * rebuilt by position, not by record. Both user changes and cells lost in a replacement reach the
 * screens as `seleccion_cambiada`.
 */
#include "ui/agenda/agenda_qt.hpp"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QSignalBlocker>

#include <algorithm>

namespace ui::agenda {

CeldaAgenda celda_prioridad(const QString& texto, const core::plataforma::Valor& grupo) {
    const auto [fondo, color] = core::servicios::agenda::_color_prioridad_operativa(grupo);
    QFont negrita;
    negrita.setBold(true);
    CeldaAgenda c{texto, Qt::AlignCenter};
    c.fondo = QBrush(QColor(q(fondo)));
    c.color = QBrush(QColor(q(color)));
    c.fuente = negrita;
    return c;
}

TablaAgenda::TablaAgenda(QStringList titulos, QWidget* parent)
    : QTableView(parent), titulos_(std::move(titulos)), modelo_(new ui::kit::ModeloTabla(this)) {
    setModel(modelo_);
    // An empty fill hands the model its columns, so the titles are there before any rows.
    vaciar();
}

void TablaAgenda::fijar(std::vector<FilaAgenda> filas, int alto_fila) {
    auto columnas =
        ui::kit::columnas_de_celdas<FilaAgenda>(titulos_, [](const FilaAgenda& f, int j) -> const ui::kit::CeldaTexto* {
            // A row with fewer cells than titles yields null for the rest instead of reading past
            // its end.
            return j < static_cast<int>(f.celdas.size()) ? &f.celdas[static_cast<std::size_t>(j)] : nullptr;
        });
    // Like a table of items whose row count changes: the selected cells that
    // remain stay selected, the current cell stays (or moves up to the last
    // row), and losing selected cells is a selection change.
    const QModelIndexList antes = selectionModel()->selectedIndexes();
    const QModelIndex actual = currentIndex();
    // Counted before the rows are moved into the model.
    const int n = static_cast<int>(filas.size());
    modelo_->fijar_filas<FilaAgenda>(std::move(filas), std::move(columnas));
    if (alto_fila > 0)
        for (int i = 0; i < n; ++i) setRowHeight(i, alto_fila);
    bool perdida = false;
    {
        // Blocks this view's signals, not the selection model's, so the view still follows the
        // restoration while its own signal stays silent. With rows 2 and 5 selected and four new
        // rows, row 2 is selected again, row 5 sets `perdida`, and one signal follows after the
        // block. A current row 5 moves to row 3.
        const QSignalBlocker bloqueo(this);
        QItemSelection conservada;
        for (const QModelIndex& i : antes) {
            if (i.row() < n)
                conservada.select(modelo_->index(i.row(), i.column()), modelo_->index(i.row(), i.column()));
            else perdida = true;
        }
        if (actual.isValid() && n > 0)
            selectionModel()->setCurrentIndex(modelo_->index(std::min(actual.row(), n - 1), actual.column()),
                                              QItemSelectionModel::NoUpdate);
        if (!conservada.isEmpty()) selectionModel()->select(conservada, QItemSelectionModel::Select);
    }
    if (perdida) emit seleccion_cambiada();
}

QString TablaAgenda::texto(int fila, int columna) const {
    return modelo_->index(fila, columna).data(Qt::DisplayRole).toString();
}

int TablaAgenda::fila_actual() const {
    if (const QModelIndex actual = currentIndex(); actual.isValid()) return actual.row();
    // `selectedRows` lists rows selected across all columns, so a partly selected row doesn't
    // count here.
    const auto filas = selectionModel()->selectedRows();
    return filas.isEmpty() ? -1 : filas.first().row();
}

void TablaAgenda::selectionChanged(const QItemSelection& seleccionadas, const QItemSelection& deseleccionadas) {
    QTableView::selectionChanged(seleccionadas, deseleccionadas);
    emit seleccion_cambiada();
}

}  // namespace ui::agenda
