#pragma once
// What a table view shows, read the way the user sees it: a cell's text,
// colour and alignment, a title, the rows.
#include <QAbstractItemView>
#include <QColor>
#include <QString>

namespace prueba {

inline QString celda(const QAbstractItemView* t, int f, int c) { return t->model()->index(f, c).data().toString(); }

inline QVariant rol(const QAbstractItemView* t, int f, int c, int r) { return t->model()->index(f, c).data(r); }

inline QColor color(const QAbstractItemView* t, int f, int c) {
    return rol(t, f, c, Qt::ForegroundRole).value<QColor>();
}

// A cell's alignment as flags, whether the model gives it as flags or as a number.
inline int alineacion(const QAbstractItemView* t, int f, int c) {
    const QVariant v = rol(t, f, c, Qt::TextAlignmentRole);
    if (v.metaType() == QMetaType::fromType<Qt::Alignment>()) return static_cast<int>(v.value<Qt::Alignment>());
    return v.toInt();
}

inline QString titulo(const QAbstractItemView* t, int c) {
    return t->model()->headerData(c, Qt::Horizontal).toString();
}

inline int filas(const QAbstractItemView* t) { return t->model()->rowCount(); }

}  // namespace prueba
