/*
 * Converts dates between text, Excel serials and a day count, does month arithmetic on them, and
 * gives the program one clock that can be fixed. The text parsers check the shape, read numbers
 * with digitos and let fecha_valida refuse days that are not on the calendar, answering nullopt
 * instead of throwing. Fecha counts days from 1970-01-01, which the weekday arithmetic rests on.
 * The current time comes from instante_actual; fijar_reloj fixes it and also registers a SQLite
 * file system that reads the same clock.
 */
#include "core/plataforma/fechas.hpp"

#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

namespace core::plataforma {

namespace {

using namespace std::chrono;

// Reads exactly `n` ASCII digits at `pos`.
std::optional<int> digitos(std::string_view t, std::size_t pos, std::size_t n) {
    // Checked before any character is read, so callers may pass a position at or past the end and
    // simply get nothing.
    if (pos + n > t.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

std::optional<Fecha> fecha_valida(int anio, int mes, int dia) {
    // The ranges are tested before the casts to unsigned, where a negative number would become a
    // huge one.
    if (anio < 1 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return std::nullopt;
    const year_month_day ymd{year{anio}, month{static_cast<unsigned>(mes)}, day{static_cast<unsigned>(dia)}};
    // Catches days the ranges let through: 2005-02-31 passes the test above and is refused here.
    if (!ymd.ok()) return std::nullopt;
    return Fecha(static_cast<std::int32_t>(sys_days(ymd).time_since_epoch().count()));
}

// " HH:MM", " HH:MM:SS" or with "T", optional ".ffff" after the seconds.
bool hora_valida(std::string_view t) {
    // The text still has its leading separator, so " 09:30" has 6 characters and " 09:30:15" has
    // 9. The size is tested before any position is read.
    if (t.size() < 6 || (t[0] != ' ' && t[0] != 'T') || t[3] != ':') return false;
    const auto h = digitos(t, 1, 2), m = digitos(t, 4, 2);
    if (!h || !m || *h > 23 || *m > 59) return false;
    if (t.size() == 6) return true;
    if (t[6] != ':') return false;
    const auto s = digitos(t, 7, 2);
    if (!s || *s > 59) return false;
    if (t.size() == 9) return true;
    // A point needs at least one digit after it. A zone suffix such as "Z" is refused.
    if (t[9] != '.' || t.size() == 10) return false;
    for (std::size_t i = 10; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// The program's clock when set: INT64_MIN reads the system clock.
std::atomic<std::int64_t> g_reloj{INT64_MIN};

std::time_t instante_actual() {
    // The one reading of the machine's clock in the program.
    const std::int64_t fijo = g_reloj.load(std::memory_order_relaxed);
    return fijo == INT64_MIN ? std::time(nullptr) : static_cast<std::time_t>(fijo);
}

// SQLite's own clock, for the connections opened once the program's clock was
// set: the default file system with its two time readings replaced, the rest
// of it (files, locks, shared memory) the same code and state.
sqlite3_vfs* g_vfs_base = nullptr;
// Static because SQLite keeps the pointer once it is registered.
sqlite3_vfs g_vfs_reloj{};

int reloj_sqlite_int64(sqlite3_vfs*, sqlite3_int64* t) {
    const std::int64_t fijo = g_reloj.load(std::memory_order_relaxed);
    // fijar_reloj does not unregister this file system, so with no fixed clock the call must pass
    // on to the original one, with its own pointer. With a fixed instant of 1, the result below is
    // 210866760001000.
    if (fijo == INT64_MIN) return g_vfs_base->xCurrentTimeInt64(g_vfs_base, t);
    // Milliseconds since the Julian epoch: 1970-01-01 is Julian day 2440587.5.
    *t = static_cast<sqlite3_int64>(fijo) * 1000 + static_cast<sqlite3_int64>(210866760000000LL);
    return SQLITE_OK;
}

int reloj_sqlite(sqlite3_vfs* vfs, double* t) {
    sqlite3_int64 ms = 0;
    const int r = reloj_sqlite_int64(vfs, &ms);
    *t = static_cast<double>(ms) / 86400000.0;
    return r;
}

void seguir_reloj_en_sqlite() {
    static std::once_flag una_vez;
    // If the function throws, the flag stays unset and the next call tries again.
    std::call_once(una_vez, [] {
        g_vfs_base = sqlite3_vfs_find(nullptr);
        // xCurrentTimeInt64 exists only from version 2 of the structure, so iVersion must be
        // tested before the field is read.
        if (!g_vfs_base || g_vfs_base->iVersion < 2 || !g_vfs_base->xCurrentTimeInt64)
            throw std::runtime_error("SQLite no ofrece un sistema de archivos con reloj");
        g_vfs_reloj = *g_vfs_base;
        g_vfs_reloj.pNext = nullptr;
        g_vfs_reloj.zName = "dorva-reloj";
        g_vfs_reloj.xCurrentTime = reloj_sqlite;
        g_vfs_reloj.xCurrentTimeInt64 = reloj_sqlite_int64;
        // The 1 makes it the default, so connections that name no file system use it.
        if (sqlite3_vfs_register(&g_vfs_reloj, 1) != SQLITE_OK)
            throw std::runtime_error("No se pudo registrar el reloj de SQLite");
    });
}

std::tm tiempo(bool local) {
    const std::time_t ahora = instante_actual();
    std::tm partes{};
    // The _r forms write into partes instead of a buffer shared between threads.
    if (local) localtime_r(&ahora, &partes);
    else gmtime_r(&ahora, &partes);
    return partes;
}

}  // namespace

std::optional<Fecha> fecha_desde_iso(std::string_view texto) {
    if (texto.size() < 10 || texto[4] != '-' || texto[7] != '-') return std::nullopt;
    const auto a = digitos(texto, 0, 4), m = digitos(texto, 5, 2), d = digitos(texto, 8, 2);
    if (!a || !m || !d) return std::nullopt;
    // What follows the date must be a whole valid time: "2005-03-01 25:00" is refused, not cut
    // down to its date.
    if (texto.size() > 10 && !hora_valida(texto.substr(10))) return std::nullopt;
    return fecha_valida(*a, *m, *d);
}

// Day 0 gives (0 + 7 + 3) % 7 + 1 = 4, Thursday, with Monday as 1. The + 7 is for days before
// 1970, whose remainder is negative: day -1 gives 3, Wednesday.
int dia_semana_iso(Fecha f) {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((f.dias % 7) + 7 + 3) % 7) + 1;
}

namespace {

std::optional<Fecha> fecha_de_semana(int anio, int semana, int dia) {
    if (anio < 1 || semana < 1 || dia < 1 || dia > 7) return std::nullopt;
    const Fecha enero4(anio, 1, 4);
    // Week 1 is the one that holds January 4, so its Monday may fall in the year before. For 2005,
    // January 4 is a Tuesday and week 1 starts on January 3; week 2, day 3 is then January 12.
    const Fecha lunes1 = enero4 - (dia_semana_iso(enero4) - 1);
    // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
    const int inicio = dia_semana_iso(Fecha(anio, 1, 1));
    const bool bisiesto = std::chrono::year{anio}.is_leap();
    const int semanas = (inicio == 4 || (bisiesto && inicio == 3)) ? 53 : 52;
    if (semana > semanas) return std::nullopt;
    return lunes1 + ((semana - 1) * 7 + (dia - 1));
}

}  // namespace

std::optional<Fecha> fecha_desde_iso_formas(std::string_view t) {
    // Takes forms such as "2005W01", "20050301", "2005-W01" and "2005-W01-3". The length test also
    // makes reading t[4] valid.
    if (t.size() != 7 && t.size() != 8 && t.size() != 10) return std::nullopt;
    const auto anio = digitos(t, 0, 4);
    if (!anio) return std::nullopt;
    // The first dash decides for the whole text: later separators must all be there or all be
    // missing.
    const bool guion = t[4] == '-';
    std::size_t pos = guion ? 5 : 4;
    if (pos < t.size() && t[pos] == 'W') {
        ++pos;
        const auto semana = digitos(t, pos, 2);
        if (!semana) return std::nullopt;
        pos += 2;
        // A week without a day stands for its Monday.
        int dia = 1;
        if (pos < t.size()) {
            if ((t[pos] == '-') != guion) return std::nullopt;
            if (guion) ++pos;
            const auto d = digitos(t, pos, 1);
            if (!d) return std::nullopt;
            dia = *d;
            ++pos;
        }
        if (pos != t.size()) return std::nullopt;
        return fecha_de_semana(*anio, *semana, dia);
    }
    const auto mes = digitos(t, pos, 2);
    if (!mes) return std::nullopt;
    pos += 2;
    // "2005-03" ends here: a month without a day is not a date in this function.
    if (pos >= t.size() || (t[pos] == '-') != guion) return std::nullopt;
    if (guion) ++pos;
    const auto dia = digitos(t, pos, 2);
    if (!dia || pos + 2 != t.size()) return std::nullopt;
    return fecha_valida(*anio, *mes, *dia);
}

std::string texto_iso(Fecha f) {
    const auto ymd = f.ymd();
    return fmt::format("{:04d}-{:02d}-{:02d}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

std::optional<Fecha> fecha_desde_dmy(std::string_view texto) {
    if (texto.size() != 10 || texto[2] != '/' || texto[5] != '/') return std::nullopt;
    const auto d = digitos(texto, 0, 2), m = digitos(texto, 3, 2), a = digitos(texto, 6, 4);
    if (!a || !m || !d) return std::nullopt;
    return fecha_valida(*a, *m, *d);
}

std::string texto_dmy(Fecha f) {
    const auto ymd = f.ymd();
    return fmt::format("{:02d}/{:02d}/{:04d}", unsigned(ymd.day()), unsigned(ymd.month()), int(ymd.year()));
}

std::string clave_mes(Fecha f) {
    const auto ymd = f.ymd();
    return fmt::format("{:04d}-{:02d}", int(ymd.year()), unsigned(ymd.month()));
}

Fecha sumar_meses(Fecha f, int meses) {
    const auto ymd = f.ymd();
    const year_month destino = year_month{ymd.year(), ymd.month()} + months{meses};
    // The day is cut to the last of the target month: 2005-01-31 plus one month is 2005-02-28.
    // Going back one month then gives 2005-01-28, so adding and subtracting do not cancel out.
    const day ultimo = year_month_day_last{destino.year(), month_day_last{destino.month()}}.day();
    const day dia = ymd.day() > ultimo ? ultimo : ymd.day();
    return Fecha(static_cast<std::int32_t>(
        sys_days(year_month_day{destino.year(), destino.month(), dia}).time_since_epoch().count()));
}

Fecha meses_atras(Fecha f, int meses) { return sumar_meses(f, -meses); }

Fecha fin_de_mes(Fecha f) {
    const auto ymd = f.ymd();
    return Fecha(static_cast<std::int32_t>(
        sys_days(year_month_day_last{ymd.year(), month_day_last{ymd.month()}}).time_since_epoch().count()));
}

bool es_fin_de_mes(Fecha f) { return fin_de_mes(f) == f; }

Fecha sumar_meses_fin_de_mes(Fecha f, int meses) {
    const Fecha r = sumar_meses(f, meses);
    // A month's last day stays a last day: 2005-02-28 plus one month is 2005-03-31, where
    // sumar_meses gives 2005-03-28.
    return es_fin_de_mes(f) ? fin_de_mes(r) : r;
}

std::optional<Fecha> fecha_desde_serial_excel(double serial, bool base_1904) {
    // Refuses NaN, infinities and values too large before the cast to a 32-bit integer further
    // down.
    if (!std::isfinite(serial) || serial < 0 || serial > 3.0e6) return std::nullopt;
    double dias = std::floor(serial);
    const double ms = std::nearbyint((serial - dias) * 86400000.0);
    // A time that rounds to a full day in milliseconds belongs to the next day: serial 1.999999999
    // counts as day 2.
    if (ms >= 86400000.0) dias += 1;
    Fecha origen = base_1904 ? Fecha(1904, 1, 1) : Fecha(1899, 12, 30);
    // Excel's 1900 calendar has a February 29 that never existed, at serial 60. Serials from 61 on
    // count from 1899-12-30, so 61 is 1900-03-01; those from 1 to 59 need one day more, so 1 is
    // 1900-01-01.
    if (!base_1904 && dias > 0 && dias < 60) origen = origen + 1;
    const Fecha r = origen + static_cast<std::int32_t>(dias);
    if (r > Fecha(9999, 12, 31)) return std::nullopt;
    return r;
}

void fijar_reloj(std::optional<std::int64_t> instante) {
    // Goes before the store: if registration throws, the program's clock stays as it was.
    if (instante) seguir_reloj_en_sqlite();
    g_reloj.store(instante.value_or(INT64_MIN), std::memory_order_relaxed);
}

std::int64_t instante_local(Fecha dia, int hora, int minuto, int segundo) {
    std::tm t{};
    t.tm_year = dia.anio() - 1900;
    t.tm_mon = static_cast<int>(dia.mes()) - 1;
    t.tm_mday = static_cast<int>(dia.dia());
    t.tm_hour = hora;
    t.tm_min = minuto;
    t.tm_sec = segundo;
    // -1 lets mktime work out whether daylight saving time applies on that date.
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

std::int64_t instante_ahora() { return static_cast<std::int64_t>(instante_actual()); }

// The day in the local time zone, so near midnight it can differ from the date in
// ahora_utc_sqlite.
Fecha hoy_local() {
    const std::tm t = tiempo(true);
    return Fecha(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday));
}

std::string texto_instante_local(std::int64_t segundos) {
    const std::time_t t = static_cast<std::time_t>(segundos);
    std::tm partes{};
    localtime_r(&t, &partes);
    return fmt::format("{:02d}/{:02d}/{:04d} {:02d}:{:02d}:{:02d}", partes.tm_mday, partes.tm_mon + 1,
                       partes.tm_year + 1900, partes.tm_hour, partes.tm_min, partes.tm_sec);
}

std::string ahora_iso_local() {
    const std::tm t = tiempo(true);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                       t.tm_hour, t.tm_min, t.tm_sec);
}

// UTC in the form of SQLite's CURRENT_TIMESTAMP, with a space and no "T", so the two compare
// correctly as text.
std::string ahora_utc_sqlite() {
    const std::tm t = tiempo(false);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                       t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace core::plataforma
