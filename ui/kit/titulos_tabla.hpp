#pragma once
// Column titles of a table whose columns can get narrower than their titles
// on a small window: a title wraps onto a second line instead of being
// clipped at both ends, and shows whole in its tooltip.
#include <QTableWidget>

namespace ui::kit {

// Wraps the titles of `tabla` (the header grows to two lines, its side
// padding narrows to 3 px) and gives each title its own text as tooltip.
void titulos_en_dos_lineas(QTableWidget* tabla);

}  // namespace ui::kit
