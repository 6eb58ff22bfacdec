#pragma once
// The PRONÓSTICO dashboard's value formatters, shared by the page and its
// charts (with the palette of ui/pronostico/paleta.hpp). Pure functions of plain values.
#include <optional>
#include <string>

#include "core/plataforma/valor.hpp"
#include "ui/pronostico/paleta.hpp"

namespace ui::pronostico::pronostico_decision_v1 {

// The charts' name for the PRONÓSTICO palette.
namespace paleta_pronostico = ui::pronostico::paleta;

// Units: "—" for no value, else "," thousands and `dec` decimals (halves to even).
std::string _num(std::optional<double> v, int dec = 0);
// The same for a numeric text; ErrorValor for a text that is no number.
std::string _num(const std::string& v, int dec = 0);
// Money shortened by the unscaled amount: "$1.23 M", "$12.3 mil", "$999";
// the sign before "$" ("-$2.5 mil"); "—" for no value.
std::string _money(std::optional<double> v);
std::string _money(const std::string& v);
// A fraction as a whole percentage ("73%", "-0%"); "+" for a positive value
// when `signed_`; "—" for no value.
std::string _pct(std::optional<double> v, bool signed_ = false);
// ErrorValor for a text that is no number (the empty text included).
std::string _pct(const std::string& v, bool signed_ = false);
// "2025-03" (or a date) -> "Mar 25"; "—" for absent or empty; unreadable keys unchanged.
std::string _short_month(const std::optional<std::string>& ym);
// "2025-03" -> "Marzo 2025"; fallbacks as _short_month.
std::string _month_full_from_ym(const std::optional<std::string>& ym);
// At most `n` characters (code points), the last being "…" when cut; "—" for absent or empty.
std::string _elide(const std::optional<std::string>& s, int n = 30);
// A finite number, or `def`.
std::optional<double> _safe_num(const core::plataforma::Valor& v, std::optional<double> def = std::nullopt);
std::optional<double> _safe_num(std::optional<double> v, std::optional<double> def = std::nullopt);

// ",.0f" of a number: whole, "," thousands, halves to even.
std::string _entero(double v);

}  // namespace ui::pronostico::pronostico_decision_v1
