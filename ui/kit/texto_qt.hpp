#pragma once
// Conversions at the edge between core's plain values and Qt's: UTF-8 text,
// loosely-typed values and dates.
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>

namespace ui::kit {

inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline QString q(const char* s) { return QString::fromUtf8(s); }
inline std::string s(const QString& t) { return t.toStdString(); }

QDate fecha_qt(core::plataforma::Fecha f);
QDate fecha_qt(const std::optional<core::plataforma::Fecha>& f);  // invalid QDate for none
// Today by the program's clock (`core::plataforma::hoy_local`), never the machine's.
QDate hoy_qt();
// None for an invalid date.
std::optional<core::plataforma::Fecha> fecha_core(const QDate& d);

// Missing -> invalid QVariant; bool, int64, double, text as themselves.
QVariant variante(const core::plataforma::Valor& v);
core::plataforma::Valor valor_core(const QVariant& v);

// Text for a widget that reads mnemonics (a button, check box, group box,
// tab or a label with a buddy): each "&" doubled, so that a name such as
// "Pérez & Hijos" shows as written instead of underlining a letter.
QString texto_literal(const QString& texto);
inline QString texto_literal(std::string_view texto) { return texto_literal(q(texto)); }

}  // namespace ui::kit
