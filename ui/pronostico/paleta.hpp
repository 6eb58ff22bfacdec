/*
 * Holds colours as text, ready to be pasted into style sheets and HTML. Both levels reuse some
 * names, such as `HEADER` and `COMBO_BORDER`, with different values, so the namespace a caller
 * opens decides which shade it gets. Each value is the bare colour: the code that joins it
 * supplies the property name and the semicolon.
 */
#pragma once
// The colours of the PRONÓSTICO screens: the dashboard with its charts, and
// the forecast screen it embeds (`pantalla`).

namespace ui::pronostico::paleta {

// These are `const char*`, so joining two of them with `+` does not compile; one operand must
// already be a `std::string`.
inline constexpr const char* PURPLE = "#7340C0";
inline constexpr const char* PURPLE_DARK = "#4F2489";
inline constexpr const char* PURPLE_MID = "#9766D3";
inline constexpr const char* PURPLE_LIGHT = "#CDB6EB";
inline constexpr const char* TEXT = "#21172D";
inline constexpr const char* MUTED = "#736A7C";
inline constexpr const char* BORDER = "#E3D9EE";
inline constexpr const char* GREEN = "#178A4C";
inline constexpr const char* RED = "#C94B5B";
inline constexpr const char* GRID = "#EEE8F3";

// The dashboard's page and controls.
inline constexpr const char* PAPER = "#FCFBFD";
inline constexpr const char* KICKER = "#8753C4";
inline constexpr const char* TITLE = "#20172B";
inline constexpr const char* PRIMARY_DISABLED = "#C8B4E2";
inline constexpr const char* TAB = "#F7F2FB";
inline constexpr const char* TAB_TEXT = "#594865";
inline constexpr const char* HERO = "#FAF6FE";
inline constexpr const char* HERO_ICON = "#F0E7FB";
inline constexpr const char* METRIC_TITLE = "#7A44B9";
inline constexpr const char* SECTION_TITLE = "#4D2683";
inline constexpr const char* DETAIL_BUTTON = "#FBF8FE";
inline constexpr const char* DETAIL_BUTTON_TEXT = "#54228D";
inline constexpr const char* DETAIL_BUTTON_BORDER = "#E0D2EF";
inline constexpr const char* DETAIL_BUTTON_HOVER = "#F2E9FB";
inline constexpr const char* COMBO_BORDER = "#D9CCE6";
// Differs from `BORDER` by a few steps per channel, so the two are not interchangeable.
inline constexpr const char* TABLE_GRID = "#EFE9F4";
inline constexpr const char* HEADER = "#F4EEF9";
inline constexpr const char* HEADER_TEXT = "#3E2B52";
inline constexpr const char* HEADER_RULE = "#E6DDEE";

// The embedded forecast screen.
namespace pantalla {
// Equal to the outer `PAPER` but defined apart: changing one leaves the other screen as it was.
inline constexpr const char* PAPER = "#FCFBFD";
inline constexpr const char* INK = "#241E30";
inline constexpr const char* MICRO = "#845AB2";
inline constexpr const char* DESC = "#525E65";
// A confirmation withdrawn by later sales.
inline constexpr const char* RETIRADA = "#9A4A00";
inline constexpr const char* NUMBER = "#182332";
inline constexpr const char* TILE = "#FFFFFF";
inline constexpr const char* TILE_BORDER = "#E7E0ED";
inline constexpr const char* HINT = "#F5F1FA";
inline constexpr const char* HINT_BORDER = "#D6CEC1";
inline constexpr const char* BUTTON = "#7540B9";
inline constexpr const char* BUTTON_TEXT = "#FFFFFF";
inline constexpr const char* BUTTON_HOVER = "#8652CA";
// Replaces only the background of a disabled button; its text keeps `BUTTON_TEXT`.
inline constexpr const char* BUTTON_DISABLED = "#AAAAAA";
inline constexpr const char* COMBO_BORDER = "#DFD6E8";
inline constexpr const char* TABLE_ALTERNATE = "#FBF9FE";
inline constexpr const char* TABLE_TEXT = "#27323A";
inline constexpr const char* TABLE_BORDER = "#ECE7F2";
// One step away from the outer `HEADER` in two channels: F3EFF9 here, F4EEF9 there.
inline constexpr const char* HEADER = "#F3EFF9";
inline constexpr const char* HEADER_TEXT = "#263543";
inline constexpr const char* TAB_TEXT = "#575D63";
inline constexpr const char* TAB_SELECTED_RULE = "#7943BD";
inline constexpr const char* TAB_SELECTED_TEXT = "#1C2832";
// Three-digit form, equal to #FFFFFF; code that expects six digits would have to expand it.
inline constexpr const char* NOTE = "#FFF";
inline constexpr const char* NOTE_BORDER = "#DFDCD5";
inline constexpr const char* NOTE_TEXT = "#25313B";
// The product explanation's secondary paragraphs.
inline constexpr const char* EXPLANATION_MONTHS = "#56646a";
// Like `EXPLANATION_MONTHS`, this goes into a `style` attribute of the HTML made by
// `explicar_producto()`, not into the screen's style sheet.
inline constexpr const char* EXPLANATION_FOOT = "#687279";
}  // namespace pantalla

}  // namespace ui::pronostico::paleta
