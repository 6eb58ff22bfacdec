#pragma once
// What the files of the main window share (not part of its interface).
#include <QString>

#include <string>

#include "ui/kit/texto_qt.hpp"

namespace app::ventana {

inline constexpr const char* TITULO_TRABAJANDO = "DORVA está trabajando";
inline constexpr const char* TITULO_PENDIENTE = "Análisis comercial pendiente";
// The window always works on the single company.
inline constexpr int EMPRESA = 1;

using ui::kit::q;

}  // namespace app::ventana
