#pragma once
// Shared look of the program's widgets.

#include <QString>

namespace ui {

// Font family of every style sheet: Open Sans (installed by the set-up
// script), then DejaVu Sans where it is missing.
inline constexpr const char* FAMILIA_FUENTE = "'Open Sans', 'DejaVu Sans'";

// A translucent colour written "#RRGGBBAA" (alpha last, as in CSS) in the
// form style sheets read, "#AARRGGBB": "#FFFFFFCC" is white at 80 %. Any
// other text is returned as it stands.
QString color_translucido(const QString& rrggbbaa);

}  // namespace ui
