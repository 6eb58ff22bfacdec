// The date field reads a typed date as typed, however the user entered the
// field: Tab (its first section selected), the whole text selected, or the
// cursor at its start; with or without separators.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "ui/kit/campo_fecha.hpp"

namespace {

enum class Entrada { tabulador, todo_seleccionado, al_inicio };

TEST(CampoFecha, LaFechaEscritaEsLaLeida) {
    const QDate hoy = QDate::currentDate();
    const std::pair<const char*, QDate> escritas[] = {
        {"15/01/2027", QDate(2027, 1, 15)}, {"15012027", QDate(2027, 1, 15)},  {"1/5/2027", QDate(2027, 5, 1)},
        {"31/01/2027", QDate(2027, 1, 31)}, {"05/03/1996", QDate(1996, 3, 5)},  // a past date too: no bound
    };
    for (const Entrada entrada : {Entrada::tabulador, Entrada::todo_seleccionado, Entrada::al_inicio})
        for (const auto& [texto, esperada] : escritas) {
            SCOPED_TRACE(std::string(texto) + " / entrada " + std::to_string(static_cast<int>(entrada)));
            ui::kit::CampoFecha campo(hoy.addDays(1));
            campo.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&campo));
            switch (entrada) {
                case Entrada::tabulador: campo.setFocus(Qt::TabFocusReason); break;
                case Entrada::todo_seleccionado:
                    campo.setFocus();
                    campo.selectAll();
                    break;
                case Entrada::al_inicio:
                    campo.setFocus();
                    QTest::keyClick(&campo, Qt::Key_Home);
                    break;
            }
            QTest::keyClicks(&campo, QString::fromLatin1(texto));
            campo.clearFocus();
            EXPECT_EQ(campo.date(), esperada) << campo.text().toStdString();
        }
}

}  // namespace
