#pragma once
// Reading a table view's cells in tests, through its model.
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QString>
#include <QVariant>

namespace prueba_vista {

inline int filas(const QAbstractItemView* v) { return v->model()->rowCount(); }

inline QVariant dato(const QAbstractItemView* v, int fila, int columna, int rol = Qt::DisplayRole) {
    return v->model()->index(fila, columna).data(rol);
}

inline QString celda(const QAbstractItemView* v, int fila, int columna) { return dato(v, fila, columna).toString(); }

inline int fila_actual(const QAbstractItemView* v) { return v->currentIndex().row(); }

}  // namespace prueba_vista
