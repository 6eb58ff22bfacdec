#pragma once
// The colours the AGENDA screens, their calendar and their dialogs share.

namespace ui::agenda::paleta {

// The agenda screen and its calendar.
inline constexpr const char* MORADO = "#6D35D5";
inline constexpr const char* TINTA = "#27243B";
inline constexpr const char* TINTA_MORADA = "#2C2454";
inline constexpr const char* TINTA_OSCURA = "#17172B";
inline constexpr const char* BLANCO = "#FFFFFF";
inline constexpr const char* FONDO_PAGINA = "#F7F6FA";
inline constexpr const char* FONDO_ALTERNO = "#FAF9FC";
inline constexpr const char* SELECCION_SUAVE = "#EEE9FB";
inline constexpr const char* BORDE_MENU = "#D8D5E2";
inline constexpr const char* BORDE_TARJETA = "#E1DFE8";
inline constexpr const char* BORDE_DESACTIVADO = "#E4E1EA";
inline constexpr const char* TEXTO_DESACTIVADO = "#A7A3B2";
inline constexpr const char* TEXTO_TENUE = "#777386";
// The kinds of dated action (calendar marks, legend, counters) and the reading blocks.
inline constexpr const char* ROJO_VENCIDA = "#D74A4A";
inline constexpr const char* AZUL_ESTIMADA = "#2F6DDE";
inline constexpr const char* AMBAR_ALERTA = "#D79A21";
inline constexpr const char* ROJO_LECTURA = "#C94D3B";

// The earlier agenda screen.
inline constexpr const char* V3_TINTA = "#18202A";
inline constexpr const char* V3_GRAFITO = "#20272F";
inline constexpr const char* V3_ACENTO = "#B34B34";
inline constexpr const char* V3_OXIDO = "#A9432F";
inline constexpr const char* V3_PAPEL = "#FCFBF7";
inline constexpr const char* V3_BORDE = "#C9C1B5";
inline constexpr const char* V3_BORDE_PANEL = "#D9D3C7";
inline constexpr const char* V3_DESACTIVADO = "#B6B1A8";
inline constexpr const char* V3_TEXTO_SOBRE_DESACTIVADO = "#EEECE7";
inline constexpr const char* V3_FONDO_DESACTIVADO = "#F1EEE8";
inline constexpr const char* V3_TEXTO_DESACTIVADO = "#ABA498";
inline constexpr const char* V3_BORDE_DESACTIVADO = "#DDD7CD";

// The evidence dialog's notes.
inline constexpr const char* TEXTO_NOTA = "#5E596A";
inline constexpr const char* OCRE_AVISO = "#7A5B12";
inline constexpr const char* ROJO_PERDIDA = "#9B2C2C";

}  // namespace ui::agenda::paleta
