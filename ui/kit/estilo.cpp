/*
 * Moves the last two hex digits to the front, so "#FFFFFFCC" becomes "#CCFFFFFF".
 */
#include "ui/kit/estilo.hpp"

#include <QRegularExpression>

namespace ui {

QString color_translucido(const QString& rrggbbaa) {
    static const QRegularExpression patron(QStringLiteral("^#[0-9A-Fa-f]{8}$"));
    if (!patron.match(rrggbbaa).hasMatch()) return rrggbbaa;
    return QLatin1Char('#') + rrggbbaa.mid(7, 2) + rrggbbaa.mid(1, 6);
}

}  // namespace ui
