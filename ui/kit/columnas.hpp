#pragma once
// Tables whose text columns stretch to the panel keep them readable on a
// narrow window: `columnas_minimas` watches the table's viewport and, while the
// stretched columns would get less than their minimum width, fixes them at
// that minimum and lets the table scroll sideways; once there is room again
// they stretch and the sideways scroll bar goes away.
#include <QHeaderView>
#include <QTableView>

#include <cstddef>
#include <utility>
#include <vector>

namespace ui::kit {

// A column's width, carried by the column lists of the screens (AGENDA's
// `ColumnaAgenda`, the changes panel's detail): fixed at `px` (the user may
// still drag it), stretched over the room left (with the least width it keeps,
// the table scrolling sideways below it; 0: none), or fitted to its contents.
struct AnchoColumna {
    enum class Modo { fijo, estirado, contenido };
    Modo modo = Modo::estirado;
    int px = 0;
    static AnchoColumna fijo(int px) { return {Modo::fijo, px}; }
    static AnchoColumna estirado(int minimo = 0) { return {Modo::estirado, minimo}; }
    static AnchoColumna contenido() { return {Modo::contenido, 0}; }
    bool estira() const { return modo == Modo::estirado; }
};

// Each column's resize mode and, when fixed, its width, for any list of
// columns with an `ancho` member.
template <class Columnas>
void aplicar_anchos(QTableView* tabla, const Columnas& columnas) {
    auto* cabecera = tabla->horizontalHeader();
    int i = 0;
    for (const auto& columna : columnas) {
        const AnchoColumna& a = columna.ancho;
        switch (a.modo) {
            case AnchoColumna::Modo::fijo:
                cabecera->setSectionResizeMode(i, QHeaderView::Interactive);
                tabla->setColumnWidth(i, a.px);
                break;
            case AnchoColumna::Modo::estirado: cabecera->setSectionResizeMode(i, QHeaderView::Stretch); break;
            case AnchoColumna::Modo::contenido: cabecera->setSectionResizeMode(i, QHeaderView::ResizeToContents); break;
        }
        ++i;
    }
}

// (column, least width) of the stretched columns that keep one, for
// `columnas_minimas` and `titulos_enteros`.
template <class Columnas>
std::vector<std::pair<int, int>> minimos(const Columnas& columnas) {
    std::vector<std::pair<int, int>> m;
    int i = 0;
    for (const auto& columna : columnas) {
        const AnchoColumna& a = columna.ancho;
        if (a.estira() && a.px > 0) m.emplace_back(i, a.px);
        ++i;
    }
    return m;
}

// `minimos`: (column, minimum width in pixels) of the columns that stretch.
// The other columns keep their own mode and width. The watcher is a child of
// the table and goes away with it.
void columnas_minimas(QTableView* tabla, std::vector<std::pair<int, int>> minimos);

// Whether the stretched columns of `tabla` are at present held at their minimum
// (the table scrolls sideways).
bool columnas_en_minimo(const QTableView* tabla);

}  // namespace ui::kit
