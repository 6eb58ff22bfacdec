/*
 * Checks calendar dates end to end: strict reading of ISO, week and day-first texts, writing them
 * back, month arithmetic, spreadsheet serials and the program's clock. Most readers return an
 * empty optional for bad input, so the tables pair each text or number with a date or nullopt. The
 * clock tests compare readings with one another or with the system time, since the real time is
 * not known in advance. The last test changes the clock that the other readings use, and must
 * release it before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <regex>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/plataforma/fechas.hpp"

using namespace core::plataforma;

TEST(Fechas, LeeIsoEstrictoConHoraOpcional) {
    const std::pair<const char*, std::optional<Fecha>> casos[] = {
        {"2024-03-05", Fecha(2024, 3, 5)},
        {"2024-02-29", Fecha(2024, 2, 29)},
        {"2024-03-05 14:05:09", Fecha(2024, 3, 5)},
        {"2024-03-05T14:05:09", Fecha(2024, 3, 5)},
        {"2024-03-05 00:00:00.000", Fecha(2024, 3, 5)},
        {"2024-03-05 23:59", Fecha(2024, 3, 5)},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"2024-3-5", std::nullopt},
        {"2024/03/05", std::nullopt},
        {" 2024-03-05", std::nullopt},
        {"2024-03-05 ", std::nullopt},
        {"2024-03-05 24:00:00", std::nullopt},
        {"2024-03-05 12:60", std::nullopt},
        {"2024-03-05 12:00:00.", std::nullopt},
        {"2024-03-05x", std::nullopt},
        {"", std::nullopt},
        {"05/03/2024", std::nullopt},
    };
    // The reader takes the whole text or nothing: outer spaces, a trailing letter or a dot without
    // digits give nullopt. The time is validated (24:00:00 and 12:60 fail) even though just the
    // date is returned.
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(fecha_desde_iso(texto), esperado) << texto;
}

// A week without a day means its Monday, so 2024-W10 gives March 4 while 2024-W10-2 gives March 5.
// Separators must be used throughout or not at all. Week 53 is accepted just for years that have
// one: 2020 and 2015 do, 2024 does not. Unlike the strict reader above, this one rejects a time
// after the date.
TEST(Fechas, LeeLasFormasIsoDeUnaFecha) {
    const std::pair<const char*, std::optional<Fecha>> casos[] = {
        {"2024-03-05", Fecha(2024, 3, 5)},   {"20240305", Fecha(2024, 3, 5)},
        {"2024-W10-2", Fecha(2024, 3, 5)},   {"2024W102", Fecha(2024, 3, 5)},
        {"2024-W10", Fecha(2024, 3, 4)},     {"2024W10", Fecha(2024, 3, 4)},
        {"2025-W01-1", Fecha(2024, 12, 30)},  // week 1 starts in the previous year
        {"2020-W53-7", Fecha(2021, 1, 3)},    // 2020 starts on a Wednesday and is a leap year
        {"2015-W53-1", Fecha(2015, 12, 28)},  // 2015 starts on a Thursday
        {"2024-W53-1", std::nullopt},        {"2024-W00-1", std::nullopt},
        {"2024-W10-8", std::nullopt},        {"2024-W10-0", std::nullopt},
        {"2024-W102", std::nullopt},  // mixed separators
        {"2024-0305", std::nullopt},         {"202403-05", std::nullopt},
        {"2024-02-30", std::nullopt},        {"20230229", std::nullopt},
        {"0000-01-01", std::nullopt},        {"2024-3-5", std::nullopt},
        {"05/03/2024", std::nullopt},        {"2024-03", std::nullopt},
        {"2024-03-05 10:00", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(fecha_desde_iso_formas(texto), esperado) << texto;
    EXPECT_EQ(dia_semana_iso(Fecha(1970, 1, 1)), 4);
    // ISO weekdays run from Monday as 1 to Sunday as 7. This date is three days before the epoch,
    // so it guards the remainder of a negative day number: Thursday 4 minus 3 is Monday 1.
    EXPECT_EQ(dia_semana_iso(Fecha(1969, 12, 29)), 1);
    EXPECT_EQ(dia_semana_iso(Fecha(2024, 3, 10)), 7);
}

TEST(Fechas, TextosIsoDmyYClaveDeMes) {
    EXPECT_EQ(texto_iso(Fecha(2025, 3, 1)), "2025-03-01");
    EXPECT_EQ(texto_iso(Fecha(987, 12, 31)), "0987-12-31");
    EXPECT_EQ(texto_dmy(Fecha(2025, 3, 1)), "01/03/2025");
    EXPECT_EQ(clave_mes(Fecha(2025, 3, 31)), "2025-03");
    EXPECT_EQ(fecha_desde_dmy("01/03/2025"), Fecha(2025, 3, 1));
    EXPECT_EQ(fecha_desde_dmy("29/02/2023"), std::nullopt);
    EXPECT_EQ(fecha_desde_dmy("1/3/2025"), std::nullopt);
    EXPECT_EQ(fecha_desde_dmy("2025-03-01"), std::nullopt);
    // Fecha(0) is the epoch day, which ties the text forms to the day count.
    EXPECT_EQ(fecha_desde_iso(texto_iso(Fecha(1970, 1, 1))), Fecha(0));
}

TEST(Fechas, MesesCalendarioAjustanAlFinDeMes) {
    struct Caso {
        Fecha desde;
        int meses;
        Fecha esperado;
    };
    // The day is kept when the target month has it and otherwise drops to that month's last day:
    // March 31 minus one month is February 29 in 2024 but February 28 in 2023. A negative count
    // moves forward, so July 31 with -2 gives September 30.
    const Caso atras[] = {
        {Fecha(2024, 2, 29), 12, Fecha(2023, 2, 28)}, {Fecha(2024, 3, 31), 1, Fecha(2024, 2, 29)},
        {Fecha(2023, 3, 31), 1, Fecha(2023, 2, 28)},  {Fecha(2024, 1, 15), 1, Fecha(2023, 12, 15)},
        {Fecha(2025, 3, 14), 24, Fecha(2023, 3, 14)}, {Fecha(2024, 5, 31), 0, Fecha(2024, 5, 31)},
        {Fecha(2024, 7, 31), -2, Fecha(2024, 9, 30)},
    };
    for (const auto& c : atras) EXPECT_EQ(meses_atras(c.desde, c.meses), c.esperado) << texto_iso(c.desde);
    EXPECT_EQ(sumar_meses(Fecha(2024, 1, 31), 1), Fecha(2024, 2, 29));
    EXPECT_EQ(sumar_meses(Fecha(2024, 11, 30), 3), Fecha(2025, 2, 28));
}

// The 1900 system counts a February 29, 1900 that never existed as serial 60, so 59 is February 28
// and 61 is March 1. The 1904 system starts at 0 and lies 1462 days behind: 45000 and 43538 are
// the same day. A time fraction is dropped, except that one within microseconds of midnight, such
// as 45000.9999999999, counts as the next day. Serials past 9999-12-31 give nullopt.
TEST(Fechas, SerialesDeHojaDeCalculo) {
    const std::tuple<double, bool, std::optional<Fecha>> casos[] = {
        {1, false, Fecha(1900, 1, 1)},
        {59, false, Fecha(1900, 2, 28)},
        {61, false, Fecha(1900, 3, 1)},
        {45000, false, Fecha(2023, 3, 15)},
        {45000.5, false, Fecha(2023, 3, 15)},
        {45000.9999999999, false, Fecha(2023, 3, 16)},
        {2958465, false, Fecha(9999, 12, 31)},
        {0, true, Fecha(1904, 1, 1)},
        {43538, true, Fecha(2023, 3, 15)},
        {2958466, false, std::nullopt},
        {-1, false, std::nullopt},
        {std::nan(""), false, std::nullopt},
    };
    for (const auto& [serial, base_1904, esperado] : casos)
        EXPECT_EQ(fecha_desde_serial_excel(serial, base_1904), esperado) << serial;
}

TEST(Fechas, RelojLocalYUtc) {
    const std::string local = ahora_iso_local();
    EXPECT_TRUE(std::regex_match(local, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})"))) << local;
    const std::string utc = ahora_utc_sqlite();
    EXPECT_TRUE(std::regex_match(utc, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << utc;
    // Today is the date part of the local clock (unless midnight passed in between).
    const Fecha hoy = hoy_local();
    const auto del_reloj = fecha_desde_iso(local);
    ASSERT_TRUE(del_reloj);
    // The text was read before hoy, so if midnight passed in between its date can be one day
    // behind, but not ahead.
    EXPECT_LE(*del_reloj - hoy, 0);
    EXPECT_GE(*del_reloj - hoy, -1);
    const auto del_utc = fecha_desde_iso(utc);
    ASSERT_TRUE(del_utc);
    // Local time and UTC can fall on neighbouring dates, in either direction.
    EXPECT_LE(std::abs(*del_utc - hoy), 1);
}

// The program's clock, once set, is what every reading gives, SQLite's
// CURRENT_TIMESTAMP of a connection opened afterwards included; cleared, the
// system clock again, in both.
TEST(Fechas, RelojDelProgramaFijadoYLiberado) {
    // Opens a new in-memory database on each call, so the reading belongs to a connection created
    // after the latest clock change.
    const auto sqlite_ahora = [] {
        SQLite::Database con(":memory:");
        SQLite::Statement s(con, "SELECT CURRENT_TIMESTAMP, date('now')");
        s.executeStep();
        return std::make_pair(s.getColumn(0).getString(), s.getColumn(1).getString());
    };
    // 2026-12-10 10:05:09 UTC.
    fijar_reloj(std::int64_t{1796897109});
    EXPECT_EQ(ahora_utc_sqlite(), "2026-12-10 10:05:09");
    EXPECT_EQ(sqlite_ahora(), std::make_pair(std::string("2026-12-10 10:05:09"), std::string("2026-12-10")));
    const std::time_t t = 1796897109;
    // The expected local day is computed with the system's own conversion, so the test holds in
    // whatever time zone it runs. tm_year counts from 1900 and tm_mon from 0, hence the two
    // adjustments.
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(hoy_local(), Fecha(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)));
    EXPECT_EQ(fecha_desde_iso(ahora_iso_local()), hoy_local());
    // A local day and time round-trips through the program's clock.
    fijar_reloj(instante_local(Fecha(2027, 1, 4), 9, 30, 0));
    EXPECT_EQ(hoy_local(), Fecha(2027, 1, 4));
    EXPECT_EQ(ahora_iso_local(), "2027-01-04T09:30:00");
    // Must come before the readings below, which are compared with std::time; a clock still fixed
    // in 2027 would fail them.
    fijar_reloj(std::nullopt);
    const std::time_t real = std::time(nullptr);
    std::tm u{};
    gmtime_r(&real, &u);
    const Fecha dia_real(u.tm_year + 1900, unsigned(u.tm_mon + 1), unsigned(u.tm_mday));
    const auto sistema = fecha_desde_iso(ahora_utc_sqlite());
    ASSERT_TRUE(sistema);
    // One day of tolerance covers a midnight between the two readings.
    EXPECT_LE(std::abs(*sistema - dia_real), 1);
    const auto de_sqlite = fecha_desde_iso(sqlite_ahora().first);
    ASSERT_TRUE(de_sqlite);
    EXPECT_LE(std::abs(*de_sqlite - dia_real), 1);
}
