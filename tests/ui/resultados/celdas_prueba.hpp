#pragma once
// What a table view shows, read the way the user sees it: a cell's text and
// colour, a title, the rows.
#include <QAbstractItemView>
#include <QColor>
#include <QString>

namespace prueba {

inline QString celda(const QAbstractItemView* t, int f, int c) { return t->model()->index(f, c).data().toString(); }

inline QVariant rol(const QAbstractItemView* t, int f, int c, int r) { return t->model()->index(f, c).data(r); }

inline QColor color(const QAbstractItemView* t, int f, int c) {
    return rol(t, f, c, Qt::ForegroundRole).value<QColor>();
}

inline QString titulo(const QAbstractItemView* t, int c) { return t->model()->headerData(c, Qt::Horizontal).toString(); }

inline int filas(const QAbstractItemView* t) { return t->model()->rowCount(); }

}  // namespace prueba
