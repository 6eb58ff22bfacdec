#pragma once
// The colours of the RESUMEN screens.

namespace ui::resumen::paleta {

inline constexpr const char* TINTA = "#241E30";
inline constexpr const char* PAPEL = "#FCFBFD";
inline constexpr const char* PANEL = "#FFFFFF";
inline constexpr const char* LINEA = "#E7E0ED";
inline constexpr const char* LINEA_SUAVE = "#EEE8F3";
inline constexpr const char* ACENTO = "#7943BD";
inline constexpr const char* GRIS = "#797084";
inline constexpr const char* CIRUELA = "#5C526F";
// Hover and header backgrounds, the alternate rows and framed strips, the
// accent when disabled or hovered over, the panels' header texts.
inline constexpr const char* LILA_SUAVE = "#F4EFF9";
inline constexpr const char* FONDO_ALTERNO = "#F8F5FB";
inline constexpr const char* ACENTO_APAGADO = "#BBA4D7";
inline constexpr const char* ENCABEZADO = "#62546C";

}  // namespace ui::resumen::paleta
