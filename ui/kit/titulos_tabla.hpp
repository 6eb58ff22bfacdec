#pragma once
// Column titles of a table whose columns can get narrower than their titles
// on a small window: a title wraps onto a second line instead of being
// clipped at both ends, and shows whole in its tooltip.
#include <QTableView>

namespace ui::kit {

// Wraps the titles of `tabla` (the header grows to two lines, its side
// padding narrows to 3 px) and gives each title its own text as tooltip.
// Over a table model, call it once its columns are set.
void titulos_en_dos_lineas(QTableView* tabla);

}  // namespace ui::kit
