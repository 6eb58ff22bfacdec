#pragma once
// Tables whose text columns stretch to the panel keep them readable on a
// narrow window: `columnas_minimas` watches the table's viewport and, while the
// stretched columns would get less than their minimum width, fixes them at
// that minimum and lets the table scroll sideways; once there is room again
// they stretch and the sideways scroll bar goes away.
#include <QTableView>

#include <utility>
#include <vector>

namespace ui::kit {

// `minimos`: (column, minimum width in pixels) of the columns that stretch.
// The other columns keep their own mode and width. The watcher is a child of
// the table and goes away with it.
void columnas_minimas(QTableView* tabla, std::vector<std::pair<int, int>> minimos);

// Whether the stretched columns of `tabla` are at present held at their minimum
// (the table scrolls sideways).
bool columnas_en_minimo(const QTableView* tabla);

}  // namespace ui::kit
