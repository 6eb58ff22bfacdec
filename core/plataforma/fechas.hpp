#pragma once
// Calendar dates without time of day: days since 1970-01-01 on the proleptic
// Gregorian calendar, built on std::chrono::year_month_day.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core::plataforma {

struct Fecha {
    std::int32_t dias = 0;  // days since 1970-01-01

    constexpr Fecha() = default;
    constexpr explicit Fecha(std::int32_t d) : dias(d) {}
    constexpr Fecha(int anio, unsigned mes, unsigned dia)
        : dias(static_cast<std::int32_t>(
              std::chrono::sys_days(
                  std::chrono::year_month_day{std::chrono::year{anio}, std::chrono::month{mes}, std::chrono::day{dia}})
                  .time_since_epoch()
                  .count())) {}

    constexpr std::chrono::year_month_day ymd() const {
        return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{dias}}};
    }
    constexpr int anio() const { return int(ymd().year()); }
    constexpr unsigned mes() const { return unsigned(ymd().month()); }
    constexpr unsigned dia() const { return unsigned(ymd().day()); }

    constexpr auto operator<=>(const Fecha&) const = default;
    constexpr Fecha operator+(std::int32_t n) const { return Fecha(dias + n); }
    constexpr Fecha operator-(std::int32_t n) const { return Fecha(dias - n); }
    constexpr std::int32_t operator-(const Fecha& o) const { return dias - o.dias; }
};

// ---- Reading and writing dates -------------------------------------------------

// "YYYY-MM-DD", alone or followed by a time of day as SQLite and ISO write it
// (" HH:MM", " HH:MM:SS", "THH:MM:SS", with optional fractional seconds); the
// time is checked and dropped. Anything else, or an impossible date, gives nothing.
std::optional<Fecha> fecha_desde_iso(std::string_view texto);

// A date alone in one of the ISO 8601 forms: extended "YYYY-MM-DD", basic
// "YYYYMMDD", and week dates "YYYY-Www-D", "YYYYWwwD", "YYYY-Www", "YYYYWww"
// (Monday when the day is left out). Exactly the date: no time, no blanks.
// An impossible date or week gives nothing.
std::optional<Fecha> fecha_desde_iso_formas(std::string_view texto);

// Monday = 1 ... Sunday = 7.
int dia_semana_iso(Fecha f);

// "YYYY-MM-DD".
std::string texto_iso(Fecha f);

// "dd/mm/yyyy" with exactly two, two and four digits.
std::optional<Fecha> fecha_desde_dmy(std::string_view texto);

// "dd/mm/yyyy".
std::string texto_dmy(Fecha f);

// "YYYY-MM", the key of the date's calendar month.
std::string clave_mes(Fecha f);

// ---- Calendar arithmetic ----------------------------------------------------------

// Calendar months forward (negative: back); a day beyond the end of the target
// month becomes its last day (2024-01-31 + 1 month = 2024-02-29).
Fecha sumar_meses(Fecha f, int meses);

// Whether the date is the last day of its month, and that last day.
bool es_fin_de_mes(Fecha f);
Fecha fin_de_mes(Fecha f);

// sumar_meses keeping month ends: a start on the last day of its month lands on
// the last day of the target month (2023-02-28 + 3 = 2023-05-31).
Fecha sumar_meses_fin_de_mes(Fecha f, int meses);

// Calendar months back with the same clamp (2024-02-29 - 12 = 2023-02-28,
// 2024-03-31 - 1 = 2024-02-29).
Fecha meses_atras(Fecha f, int meses);

// The day of a spreadsheet date serial (its fraction is the time of day,
// rounded to the millisecond). Base 1900: serial 1 is 1900-01-01 and serials
// below 60 are shifted for the phantom 1900-02-29; base 1904: serial 0 is
// 1904-01-01. Nothing for NaN, infinities, negative serials and dates beyond
// year 9999.
std::optional<Fecha> fecha_desde_serial_excel(double serial, bool base_1904);

// ---- Clock ------------------------------------------------------------------------
// Every reading of the clock in the program goes through the three functions
// below, and every time SQLite writes (CURRENT_TIMESTAMP, 'now') follows them
// once the clock was set: tests set the program's clock with `fijar_reloj` and
// never need to change the machine's (a console run under a faked system
// clock keeps following it, since nothing sets the program's).

// Sets the instant (seconds since 1970-01-01 UTC) every later reading of the
// clock gives, in this process and in every SQLite connection it opens
// afterwards; nothing gives back the system clock. For tests.
void fijar_reloj(std::optional<std::int64_t> instante);

// The instant of a local date and time of day, for `fijar_reloj`.
std::int64_t instante_local(Fecha dia, int hora = 12, int minuto = 0, int segundo = 0);

// Seconds since 1970-01-01 UTC now, by the program's clock: for ages of
// records kept across processes, never for a date (that is `hoy_local`).
std::int64_t instante_ahora();

// Today in local time.
Fecha hoy_local();

// An instant (seconds since 1970-01-01 UTC) as the user's clock shows it:
// "29/12/2026 10:15:03". For moments kept in records, never for now.
std::string texto_instante_local(std::int64_t segundos);

// Local date and time to the second: "2025-03-01T14:05:09".
std::string ahora_iso_local();

// UTC date and time as SQLite's CURRENT_TIMESTAMP writes it: "2025-03-01 14:05:09".
std::string ahora_utc_sqlite();

}  // namespace core::plataforma
