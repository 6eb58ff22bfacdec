/*
 * Converts texts, dates and cell values between the core's types and Qt's, with absence kept on
 * both sides: an empty optional matches an invalid `QDate`, and an empty `Valor` an invalid
 * `QVariant`.
 */
#include "ui/kit/texto_qt.hpp"

namespace ui::kit {

using core::plataforma::Fecha;
using core::plataforma::Valor;

// Qt reads a single "&" in labels and buttons as a shortcut mark, so "A & B" becomes "A && B" and
// is shown as "A & B".
QString texto_literal(const QString& texto) {
    QString doblado = texto;
    return doblado.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QDate fecha_qt(Fecha f) {
    const auto ymd = f.ymd();
    return QDate(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                 static_cast<int>(static_cast<unsigned>(ymd.day())));
}

QDate fecha_qt(const std::optional<Fecha>& f) { return f ? fecha_qt(*f) : QDate(); }

QDate hoy_qt() { return fecha_qt(core::plataforma::hoy_local()); }

std::optional<Fecha> fecha_core(const QDate& d) {
    if (!d.isValid()) return std::nullopt;
    return Fecha(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// A value holding none of the four types gives an invalid variant, which table columns treat as
// missing.
QVariant variante(const Valor& v) {
    if (std::holds_alternative<bool>(v)) return QVariant(std::get<bool>(v));
    if (std::holds_alternative<std::int64_t>(v)) return QVariant(static_cast<qlonglong>(std::get<std::int64_t>(v)));
    if (std::holds_alternative<double>(v)) return QVariant(std::get<double>(v));
    if (std::holds_alternative<std::string>(v)) return QVariant(q(std::get<std::string>(v)));
    return QVariant();
}

// Integer kinds all become `int64_t`, so an int 5 comes back from `variante` as a `qlonglong` 5.
// Types without a case of their own are stored as their text.
Valor valor_core(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::monostate{};
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return static_cast<std::int64_t>(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float: return v.toDouble();
        default: return s(v.toString());
    }
}

}  // namespace ui::kit
