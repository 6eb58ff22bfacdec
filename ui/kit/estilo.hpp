#pragma once
// Shared look of the program's widgets.

namespace ui {

// Font family of every style sheet: Open Sans (installed by the set-up
// script), then DejaVu Sans where it is missing.
inline constexpr const char* FAMILIA_FUENTE = "'Open Sans', 'DejaVu Sans'";

}  // namespace ui
