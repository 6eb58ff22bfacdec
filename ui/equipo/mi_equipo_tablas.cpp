/*
 * Builds an empty read-only table widget from a list of headings, one column per heading, with its
 * selection, look and column widths fixed here.
 */
#include "ui/equipo/mi_equipo_tablas.hpp"

#include <QAbstractItemView>

namespace ui::equipo::mi_equipo {

QTableWidget* _tabla(const QStringList& encabezados) {
    auto* t = new QTableWidget(0, static_cast<int>(encabezados.size()));
    t->setHorizontalHeaderLabels(encabezados);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setAlternatingRowColors(true);
    t->setShowGrid(false);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Comes after the table-wide mode, which would overwrite it; with no headings there is no
    // section 0 to stretch.
    if (!encabezados.isEmpty()) t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->setSortingEnabled(false);
    return t;
}

}  // namespace ui::equipo::mi_equipo
