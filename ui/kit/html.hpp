#pragma once
// The escape of text from the data inside a screen's rich text, as a QString.
#include <QString>

#include "core/plataforma/html.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::kit {

inline QString escapar_html(const QString& texto) { return q(core::plataforma::escapar_html(s(texto))); }

}  // namespace ui::kit
