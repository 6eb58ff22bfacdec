#pragma once
// Numbers and values as text, the way this system writes them everywhere:
// shortest round-trip reals ("1234.0", "1e-05"), fixed decimals and thousands
// separators rounded half to even on the exact binary value, money and
// percentages, and the text/number conversions with their accept/refuse rules.
//
// Nothing here depends on the process locale: a Qt application switches
// LC_NUMERIC to the user's locale, so printf/strtod are never used bare.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/plataforma/valor.hpp"

namespace core::plataforma {

// ---- Texts of values ---------------------------------------------------------

// Shortest text that reads back to the same double; whole values keep ".0";
// exponent form below 1e-4 and from 1e16 ("1e-05", "1.5e+16"); "inf", "-inf",
// "nan" (any NaN), "-0.0".
std::string texto_real(double v);
// The same text appended to `salida` (no temporary string).
void anexar_real(std::string& salida, double v);

// The text of a value: "None" when missing, "True"/"False", integers as
// digits, reals through texto_real, texts unchanged.
std::string texto_valor(const Valor& v);

// An integral real used as a code, without ".0" (1234.0 -> "1234",
// -0.0 -> "0", 1e20 -> "100000000000000000000"); anything else through
// texto_real (12.5 -> "12.5", nan -> "nan").
std::string texto_codigo(double v);

// ---- Rounding and fixed decimals ------------------------------------------------

// Rounds to `decimales` (>= 0) decimals, an exact half of the binary value
// going to the even neighbour (0.125 -> 0.12, 2.675 -> 2.67 because the stored
// value is below the half, 2.5 -> 2 with 0 decimals). NaN and infinities are
// returned unchanged. Throws ErrorValor for negative `decimales`.
double redondear(double v, int decimales);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -0.5 -> -0).
double redondear_entero(double v);

// Fixed decimals (0 or more), halves to even on the binary value: fijo(2.675, 2)
// is "2.67", fijo(-0.004, 2) is "-0.00"; "nan", "inf", "-inf" as such.
std::string fijo(double v, int decimales);

// Fixed decimals with "," between groups of three integer digits:
// miles(1234567.891, 2) is "1,234,567.89", miles(-1500, 2) is "-1,500.00".
std::string miles(double v, int decimales);

// An integer with "," between thousands: 1234567 -> "1,234,567".
std::string miles_entero(std::int64_t v);

// A number a user reads: fixed decimals rounded half to even, "," between
// thousands when `con_miles`. A value that rounds to zero reads without sign
// ("0.00", never "-0.00"); missing or NaN reads `ausente`; infinities "inf".
std::string numero(std::optional<double> v, int decimales = 2, bool con_miles = false, std::string_view ausente = "—");

// A value as a user reads it in a console line: missing (and NaN) as
// `ausente`, integers as digits, reals through numero() with `decimales`,
// booleans "True"/"False", texts unchanged.
std::string texto_legible(const Valor& v, int decimales = 2, std::string_view ausente = "—");

// ---- Money and percentages ------------------------------------------------------

// The program's money, on every screen, report and console line: "$1,234.50";
// a negative amount "-$1,500.00" (the sign is taken before rounding: -0.004
// gives "-$0.00"; a negative zero is zero, "$0.00"); missing gives `ausente`.
std::string dinero(std::optional<double> v, std::string_view ausente = "—");

// The same with `decimales` decimals: dinero(-1234.56, 0) is "-$1,235",
// dinero(1234567.5, 0) "$1,234,568" (halves to even).
std::string dinero(std::optional<double> v, int decimales, std::string_view ausente = "—");

// Short money: millions and thousands told by a suffix ("$1.20 M", "$1.5 mil",
// "$1.5K"), smaller amounts whole or with their decimals. The band is chosen
// on the absolute value before rounding (999,950 is "$1000.0 mil"); each band
// has its own decimals, rounded half to even. A negative amount carries its
// sign before the "$", as `dinero` writes it ("-$1.5 mil"; -0.0 reads "$0").
struct FormatoDineroCorto {
    std::string_view sufijo_millones = " M";
    std::string_view sufijo_miles = " mil";
    int decimales_millones = 2;
    int decimales_miles = 1;
    int decimales_unidades = 0;  // below a thousand, always with thousands separators
    // "," between thousands in the figure of a band ("$1,234.57M" from 1.23e9).
    bool separar_miles_en_bandas = false;
    // false drops the zeros that end the decimals, then a bare point ("$1.5 M", "$2 mil").
    bool ceros_finales = true;
    // Text for a missing amount. NaN is no missing amount: it reads "$nan".
    std::string_view ausente = "—";
};
std::string dinero_corto(std::optional<double> v, const FormatoDineroCorto& formato = {});

// A value already in percent units with fixed decimals and "%": 12.5 -> "12.5%".
std::string porcentaje(std::optional<double> v, int decimales = 1, std::string_view ausente = "—");

// A fraction shown as a percentage (the fraction times 100, then fixed
// decimals and "%"): 0.125 -> "12.5%", 0.1234 with 2 decimals -> "12.34%".
std::string porcentaje_de_fraccion(std::optional<double> fraccion, int decimales = 1, std::string_view ausente = "—");

// ---- Conversions ------------------------------------------------------------------
// They follow the usual integer/real reading of a text: surrounding white
// space (Unicode) is ignored, an optional sign, decimal digits with single
// underscores between digits. They return nothing when the text is refused;
// callers wrap that in their own message.

// "42", " -7 ", "+3", "1_000", "007"; refuses "2.0", "abc", "", "1__0", and
// values outside the 64-bit range.
std::optional<std::int64_t> entero_desde_texto(std::string_view texto);

// "2", " 2.5 ", "1e5", ".5", "5.", "-0", "1_000.5", "inf", "-Infinity", "nan"
// (any case); a magnitude beyond the double range gives an infinity, a tiny
// one gives zero. Refuses "", "abc", "0x10", "1,5", "1e".
std::optional<double> real_desde_texto(std::string_view texto);

// Truncation toward zero (2.9 -> 2, -2.9 -> -2). Throws ErrorValor for NaN,
// infinities and values outside the 64-bit range.
std::int64_t truncar_a_entero(double v);

// Integer of a value: bool -> 0/1, integer as is, real truncated toward zero,
// text through entero_desde_texto. Nothing for missing, NaN, infinities,
// out-of-range reals and refused texts.
std::optional<std::int64_t> entero_desde_valor(const Valor& v);

// Real of a value: bool -> 0/1, integer converted, real as is, text through
// real_desde_texto. Nothing for missing and refused texts.
std::optional<double> real_desde_valor(const Valor& v);

}  // namespace core::plataforma
