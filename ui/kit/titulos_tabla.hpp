#pragma once
// Column titles of a table whose columns can get narrower than their titles
// on a small window: a title wraps onto a second line instead of being
// clipped at both ends, and shows whole in its tooltip.
#include <QTableView>

#include <utility>
#include <vector>

namespace ui::kit {

// Wraps the titles of `tabla` (the header grows to two lines, its side
// padding narrows to 3 px) and gives each title its own text as tooltip.
// Over a table model, call it once its columns are set.
void titulos_en_dos_lineas(QTableView* tabla);

// The narrowest width of column `columna` at which its title, wrapped as
// above at word breaks, takes at most two lines and cuts no word.
int ancho_titulo_en_dos_lineas(const QTableView* tabla, int columna);

// Wraps the titles as above and keeps each stretched column of `minimos`
// (column, minimum width) at least that wide and as wide as its title needs,
// the table scrolling sideways when they do not fit (see columnas_minimas).
void titulos_enteros(QTableView* tabla, std::vector<std::pair<int, int>> minimos);

}  // namespace ui::kit
