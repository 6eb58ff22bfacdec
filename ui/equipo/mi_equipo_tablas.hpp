#pragma once
// The read-only tables of the team screen: built once per list, refilled by
// every paint, each row's record riding on its first cell as a handle to the
// record (never a copy into a QVariantMap).
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVariant>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace ui::equipo::mi_equipo {

// A row's record: the object that owns it (kept alive by the handle) and the
// record inside it.
struct Asa {
    std::shared_ptr<const void> dueno;
    const void* fila = nullptr;
    const std::type_info* tipo = nullptr;
};

}  // namespace ui::equipo::mi_equipo

Q_DECLARE_METATYPE(ui::equipo::mi_equipo::Asa)

namespace ui::equipo::mi_equipo {

// A column's text for one record; an empty text shows "—".
template <class T>
using Columna = std::function<QString(const T&)>;

// A new read-only table: no editing, whole-row single selection, alternating
// rows, no grid, no row numbers, columns sized to contents but the first,
// which stretches; sorting off.
QTableWidget* _tabla(const QStringList& encabezados);

// Replaces the rows of `tabla` by one row per record, repainting suspended
// meanwhile. Every column but the first is right-aligned; the first cell
// holds the handle of its record. `dueno` owns the records pointed to.
template <class T>
void _llenar(QTableWidget* tabla, std::shared_ptr<const void> dueno, const std::vector<const T*>& filas,
             const std::vector<Columna<T>>& columnas) {
    tabla->setUpdatesEnabled(false);
    struct Reanudar {
        QTableWidget* t;
        ~Reanudar() { t->setUpdatesEnabled(true); }
    } reanudar{tabla};
    tabla->setRowCount(static_cast<int>(filas.size()));
    for (int i = 0; i < static_cast<int>(filas.size()); ++i) {
        for (int j = 0; j < static_cast<int>(columnas.size()); ++j) {
            QString texto = columnas[j](*filas[i]);
            if (texto.trimmed().isEmpty()) texto = QStringLiteral("—");
            auto* item = new QTableWidgetItem(texto);
            if (j > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else item->setData(Qt::UserRole, QVariant::fromValue(Asa{dueno, filas[i], &typeid(T)}));
            tabla->setItem(i, j, item);
        }
    }
}

// The record of the current row, or null (no current row, no first cell, or
// a record of another type). Valid while the row's item lives.
template <class T>
const T* _seleccion(const QTableWidget* tabla) {
    const int fila = tabla->currentRow();
    if (fila < 0) return nullptr;
    const QTableWidgetItem* item = tabla->item(fila, 0);
    if (!item) return nullptr;
    const QVariant v = item->data(Qt::UserRole);
    if (!v.canConvert<Asa>()) return nullptr;
    const Asa a = v.value<Asa>();
    if (!a.fila || !a.tipo || *a.tipo != typeid(T)) return nullptr;
    return static_cast<const T*>(a.fila);
}

// The record held by row `fila` (null when none).
template <class T>
const T* _registro_fila(const QTableWidget* tabla, int fila) {
    const QTableWidgetItem* item = tabla->item(fila, 0);
    if (!item) return nullptr;
    const Asa a = item->data(Qt::UserRole).value<Asa>();
    if (!a.fila || !a.tipo || *a.tipo != typeid(T)) return nullptr;
    return static_cast<const T*>(a.fila);
}

}  // namespace ui::equipo::mi_equipo
