/*
 * Turns the dashboard's numbers, month keys and labels into display text. The overloads that take
 * a text parse it first and hand the number to the overload for optional values, so both write the
 * same amount alike. The two month formats share one key reader, and a key it cannot read is shown
 * as it came. A missing amount prints as a dash, while a text that is no number throws.
 */
#include "ui/pronostico/pronostico_decision_formato.hpp"

#include <cmath>
#include <utility>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace ui::pronostico::pronostico_decision_v1 {

namespace fmto = core::plataforma;

namespace {

const char* const CORTOS[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
const char* const LARGOS[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                              "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// Throws instead of giving a default, so the text overloads never print a dash for bad text.
double numero(const std::string& v) {
    const auto r = fmto::real_desde_texto(v);
    if (!r) throw fmto::no_es_numero(v);
    return *r;
}

// Year and month from the first seven characters of a key.
std::optional<std::pair<std::int64_t, int>> leer(const std::string& ym) {
    // The cut counts characters, not bytes. "2025-03-14" becomes "2025-03" and is read;
    // "2025-3-14" becomes "2025-3-", whose second hyphen makes it unreadable.
    const auto cod = fmto::a_codigos(ym);
    const std::string s = fmto::desde_codigos(std::u32string_view(cod).substr(0, std::min<std::size_t>(7, cod.size())));
    const auto g = s.find('-');
    if (g == std::string::npos || s.find('-', g + 1) != std::string::npos) return std::nullopt;
    const auto y = fmto::entero_desde_texto(std::string_view(s).substr(0, g));
    const auto m = fmto::entero_desde_texto(std::string_view(s).substr(g + 1));
    if (!y || !m || *m < 1 || *m > 12) return std::nullopt;
    return std::make_pair(*y, static_cast<int>(*m));
}

}  // namespace

std::string _num(std::optional<double> v, int dec) {
    if (!v) return "—";
    return fmto::miles(*v, dec);
}

std::string _num(const std::string& v, int dec) { return _num(numero(v), dec); }

std::string _money(std::optional<double> v) { return fmto::dinero_corto(v, {.separar_miles_en_bandas = true}); }

std::string _money(const std::string& v) { return _money(numero(v)); }

std::string _pct(std::optional<double> v, bool signed_) {
    if (!v) return "—";
    const double p = *v * 100.0;
    // The sign looks at the amount before rounding, so 0.004 with `signed_` gives "+0%".
    const std::string t = fmto::fijo(p, 0) + "%";
    return signed_ && p > 0 ? "+" + t : t;
}

std::string _pct(const std::string& v, bool signed_) { return _pct(numero(v), signed_); }

std::string _short_month(const std::optional<std::string>& ym) {
    if (!ym || ym->empty()) return "—";
    const auto l = leer(*ym);
    if (!l) return *ym;
    const std::string anio = std::to_string(l->first);
    // `leer` lets through only months 1 to 12, so the index stays inside the table.
    return std::string(CORTOS[l->second - 1]) + " " + (anio.size() > 2 ? anio.substr(anio.size() - 2) : anio);
}

std::string _month_full_from_ym(const std::optional<std::string>& ym) {
    if (!ym || ym->empty()) return "—";
    const auto l = leer(*ym);
    if (!l) return *ym;
    return std::string(LARGOS[l->second - 1]) + " " + std::to_string(l->first);
}

std::string _elide(const std::optional<std::string>& s, int n) {
    if (!s || s->empty()) return "—";
    const auto cod = fmto::a_codigos(*s);
    if (static_cast<long>(cod.size()) <= n) return *s;
    // One place goes to the "…": with n = 24, a text of 30 characters keeps 23.
    const std::size_t corte = static_cast<std::size_t>(std::max(1, n - 1));
    return fmto::desde_codigos(std::u32string_view(cod).substr(0, corte)) + "…";
}

std::optional<double> _safe_num(const core::plataforma::Valor& v, std::optional<double> def) {
    const auto r = fmto::real_desde_valor(v);
    // Infinity and NaN count as missing; `def` itself is not checked.
    if (!r || !std::isfinite(*r)) return def;
    return r;
}

std::optional<double> _safe_num(std::optional<double> v, std::optional<double> def) {
    if (!v || !std::isfinite(*v)) return def;
    return v;
}

std::string _entero(double v) { return fmto::miles(v, 0); }

}  // namespace ui::pronostico::pronostico_decision_v1
