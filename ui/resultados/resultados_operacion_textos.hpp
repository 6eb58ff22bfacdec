#pragma once
// The OPERACIÓN view's way of writing values, its palette and style sheet,
// and the texts it composes from the model without touching a widget: the
// incidence ranking with the two activity texts built on it, and the
// management-only summary of the operation view. Pure functions, no state.
//
// Values come as loose Valor (missing, bool, integer, real, text) so that the
// rules for "empty" and "reads as a number" are the same for every caller;
// `V(...)` turns the model's typed fields into one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "ui/resultados/paleta.hpp"

namespace ui::resultados::resultados_operacion_v1 {

using core::plataforma::Valor;
using core::servicios::resultados_principal_v2::ModeloOperacion;
using core::servicios::resultados_v1::FilaIncidencia;
using core::servicios::resultados_v1::ResumenImpacto;

inline constexpr const char* VERSION = "DORVA_UI_RESULTADOS_OPERACION_V1_20261103";

// ---- Palette --------------------------------------------------------------------
using namespace ui::resultados::paleta;

// The font-family list of every sheet: 'Segoe UI', then the program's family.
std::string familia_css();
// The same families one by one, for QFont::setFamilies.
std::vector<std::string> familias();

// The style sheet the screen sets on itself.
std::string hoja_estilo();
// The sheet of each date editor's calendar pop-up.
std::string hoja_calendario();

// ---- Values -------------------------------------------------------------------------

inline Valor V(double v) { return v; }
inline Valor V(std::int64_t v) { return v; }
inline Valor V(int v) { return static_cast<std::int64_t>(v); }
inline Valor V(bool v) { return v; }
inline Valor V(const std::string& v) { return v; }
inline Valor V(const char* v) { return std::string(v); }
inline Valor V(const Valor& v) { return v; }
template <class T>
Valor V(const std::optional<T>& v) {
    return v ? V(*v) : Valor{};
}

// Empty: missing, false, numeric zero or the empty text.
bool vacio(const Valor& v);
// The value read as a number: numbers as they are, true 1 and false 0, a text
// holding a decimal number; nothing otherwise.
std::optional<double> numero(const Valor& v);
// The text form of a value: texts unchanged, integers as digits, reals in
// their shortest form ("3.0").
std::string texto(const Valor& v);
// A table cell: "—" for an empty value, else its text form.
std::string celda(const Valor& v);
// A whole number as `_int` reads it before grouping: reals truncated toward
// zero, a text only when it holds a whole number; nothing on failure.
std::optional<std::int64_t> entero(const Valor& v);
// The whole number, 0 when empty or unreadable (plain digits in the texts).
std::int64_t entero_o_cero(const Valor& v);
// The first `n` characters (code points) of a UTF-8 text.
std::string primeros(const std::string& s, std::size_t n);
// Lower case of a text (full mapping).
std::string minusculas(const std::string& s);

// ---- Formatters ------------------------------------------------------------------------
// "$" and the amount with thousands separators, the sign before "$"
// ("-$1,500"); "—" for a missing or unreadable value.
std::string _money(const Valor& v, int decimals = 0);
// "$1.23 M", "$12.3 mil", "$950"; the sign before "$" ("-$2.50 M"). The unit
// is chosen on the unrounded amount. "—" for a missing value; another empty
// value counts as 0; a value that does not read as a number raises ErrorValor.
std::string _money_short(const Valor& v);
// One decimal with "+" above zero and `suffix`; "—" for missing; raises
// ErrorValor for a value that does not read as a number.
std::string _pct(const Valor& v, std::string_view suffix = "%");
// A fraction as a percentage with one decimal; "—" for missing; raises
// ErrorValor for a value that does not read as a number.
std::string _margin(const Valor& v);
// The whole part with thousands separators; "0" when empty or unreadable.
std::string _int(const Valor& v);
// `_int` and the phrase that agrees with it: "1 gestión real", "0 gestiones reales".
std::string _count(const Valor& v, std::string_view singular, std::string_view plural);
// An ISO date as day/month/year; "—" when empty; the first ten characters
// unchanged when they are no ISO date.
std::string _date(const Valor& v);
// Two dates joined by "–"; one when equal; "Sin fechas" when both missing.
std::string _range_text(const Valor& inicio, const Valor& fin);
// A sentence's opening over a range: "Entre 01/05/2027–31/05/2027", "El
// 01/05/2027" for one day, "En el periodo" without dates.
std::string _en_rango(const std::string& rango);
// GREEN above zero, RED below, `neutral` otherwise or when unreadable.
std::string _color_change(const Valor& v, std::string_view neutral = NEUTRAL);

// ---- Incidence ranking --------------------------------------------------------------------

struct RankingIncidencias {
    std::vector<FilaIncidencia> incs;    // most managed first, ties in model order
    std::vector<FilaIncidencia> foco;    // at most two with managed cases
    std::optional<FilaIncidencia> best;  // highest improvement share, first on ties
};
RankingIncidencias ranking_incidencias(const std::vector<FilaIncidencia>& incidencias);

// The story of the chapter "¿QUÉ ESTAMOS HACIENDO?".
std::string historia_gestion(const ResumenImpacto& g, const std::string& actual_range,
                             const RankingIncidencias& ranking);
// The text of "LECTURA DE LA GESTIÓN"; `corte` is the model's sales cut.
std::string lectura_gestion(const ResumenImpacto& g, const std::string& actual_range, const Valor& corte,
                            const RankingIncidencias& ranking);

// ---- Operation-only summary ------------------------------------------------------------------
// The executive reading of the operation view: management and opportunities.
std::string resumen_operacion(const ModeloOperacion& m);

}  // namespace ui::resultados::resultados_operacion_v1
