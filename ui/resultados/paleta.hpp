#pragma once
// The colours of the RESULTADOS screens.

namespace ui::resultados::paleta {

inline constexpr const char* PURPLE = "#7540BA";
inline constexpr const char* PURPLE_DARK = "#4E2488";
inline constexpr const char* PURPLE_SOFT = "#F5EFFB";
inline constexpr const char* BLUE = "#4478D4";
inline constexpr const char* BLUE_SOFT = "#EEF4FF";
inline constexpr const char* GREEN = "#16864B";
inline constexpr const char* GREEN_SOFT = "#EFFAF3";
inline constexpr const char* ORANGE = "#C96C18";
inline constexpr const char* ORANGE_SOFT = "#FFF6EB";
inline constexpr const char* INK = "#241630";
inline constexpr const char* MUTED = "#756B80";
inline constexpr const char* LINE = "#E4D9ED";
inline constexpr const char* PAPER = "#FCFBFD";
// Deterioration red and the neutral colour of a change.
inline constexpr const char* RED = "#C84B5B";
inline constexpr const char* NEUTRAL = "#5D5268";
// Colour of what happened without prior management.
inline constexpr const char* NATURAL = "#78658C";

}  // namespace ui::resultados::paleta
