#pragma once
// Cells cut with "…" in a narrow column keep their whole text one hover away:
// `emergente_si_recortado` shows a cell's full text as its tooltip when the
// text does not fit the cell. A cell with its own tooltip keeps it.
#include <QAbstractItemView>
#include <QPoint>
#include <QString>

class QTableView;

namespace ui::kit {

// The watcher is a child of the view and goes away with it.
void emergente_si_recortado(QAbstractItemView* vista);

// Each column title of `tabla` shows whole as the header's tooltip, for the
// narrow columns whose title the header cuts with "…". Over a table model,
// call it once its columns are set.
void titulos_con_ayuda(QTableView* tabla);

// Gives every column title of `tabla` its own text as tooltip.
void ayuda_en_titulos(QTableView* tabla);

// The text the view shows as tooltip at `punto` (viewport coordinates): the
// cell's whole text when it does not fit its cell, else empty (no cell, an
// empty cell, a cell that fits, or a cell with a tooltip of its own).
QString texto_recortado_en(const QAbstractItemView* vista, const QPoint& punto);

}  // namespace ui::kit
