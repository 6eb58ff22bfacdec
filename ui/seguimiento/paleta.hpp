#pragma once
// The colours of the SEGUIMIENTO screens.

namespace ui::seguimiento::paleta {

// The follow-up board: cards, texts, buttons and the opportunity reading.
inline constexpr const char* PANEL = "#FFFFFF";
inline constexpr const char* TINTA = "#241630";
inline constexpr const char* BORDE = "#E5D9ED";
inline constexpr const char* AYUDA = "#7A6D86";
inline constexpr const char* TEXTO_SUAVE = "#5F5368";
inline constexpr const char* PRIMARIO = "#7A48B6";
inline constexpr const char* PRIMARIO_APAGADO = "#B9A3D3";
inline constexpr const char* MORADO = "#6F42B5";
inline constexpr const char* MORADO_INDICADOR = "#7446B7";
inline constexpr const char* AZUL = "#2861B8";
inline constexpr const char* ROJO_SUAVE = "#FBEAEC";
inline constexpr const char* SITUACION_FONDO = "#F7F3FB";
inline constexpr const char* SITUACION_BORDE = "#E8DEF0";
inline constexpr const char* SITUACION_TEXTO = "#4E3C5A";

// The evolution panel and its detail dialog.
inline constexpr const char* EVOLUCION_FONDO = "#fbfaff";
inline constexpr const char* EVOLUCION_TITULO = "#40275d";
inline constexpr const char* EVOLUCION_CONTEO = "#6d6875";
inline constexpr const char* EVOLUCION_NOTA = "#62586d";
inline constexpr const char* EVOLUCION_NOTA_FONDO = "#f4f0f8";
inline constexpr const char* EVOLUCION_ACENTO = "#7b4ba6";
inline constexpr const char* EVOLUCION_BORDE = "#dcd5e3";

}  // namespace ui::seguimiento::paleta
