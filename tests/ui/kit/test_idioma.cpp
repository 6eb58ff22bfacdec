// The program's locale reaches every calendar and date field created after start-up.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>

#include "ui/kit/idioma.hpp"

namespace {

TEST(IdiomaPrograma, CalendariosYFechasEnEspanol) {
    const QLocale antes;
    ui::kit::fijar_idioma_programa();
    QCalendarWidget calendario;
    QDateEdit fecha;
    fecha.setCalendarPopup(true);
    for (const QLocale& l : {calendario.locale(), fecha.locale(), fecha.calendarWidget()->locale()}) {
        EXPECT_EQ(l.language(), QLocale::Spanish);
        EXPECT_EQ(l.standaloneMonthName(12), QStringLiteral("diciembre"));
        EXPECT_EQ(l.dayName(1), QStringLiteral("lunes"));
        EXPECT_EQ(l.decimalPoint(), QStringLiteral("."));  // amounts typed as the program prints them
    }
    QLocale::setDefault(antes);
}

}  // namespace
