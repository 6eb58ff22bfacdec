// The date field reads a typed date as typed, however the user entered the
// field: Tab (its first section selected), the whole text selected, the
// cursor at its start, or a click inside any of its sections; with or
// without separators. A year typed far off is refused with its reason.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "ui/kit/campo_fecha.hpp"

namespace {

enum class Entrada { tabulador, todo_seleccionado, al_inicio, clic_dia, clic_mes, clic_anio };

// Where a click inside each section lands: between its characters.
int posicion_del_clic(Entrada e) {
    switch (e) {
        case Entrada::clic_dia: return 1;
        case Entrada::clic_mes: return 4;
        case Entrada::clic_anio: return 8;
        default: return -1;
    }
}

void entrar(ui::kit::CampoFecha& campo, Entrada entrada) {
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
        default: {
            // A real click on the text, at the caret position of that section.
            QLineEdit* linea = campo.findChild<QLineEdit*>();
            linea->setCursorPosition(posicion_del_clic(entrada));
            const QPoint punto = linea->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            linea->setCursorPosition(0);
            QTest::mouseClick(linea, Qt::LeftButton, Qt::NoModifier, punto);
            break;
        }
    }
}

TEST(CampoFecha, LaFechaEscritaEsLaLeida) {
    const std::pair<const char*, QDate> escritas[] = {
        {"15/01/2027", QDate(2027, 1, 15)}, {"15012027", QDate(2027, 1, 15)},  {"1/5/2027", QDate(2027, 5, 1)},
        {"31/01/2027", QDate(2027, 1, 31)}, {"05/03/1996", QDate(1996, 3, 5)},  // a past date too: no bound
        {"20/02/2027", QDate(2027, 2, 20)},
    };
    for (const Entrada entrada : {Entrada::tabulador, Entrada::todo_seleccionado, Entrada::al_inicio, Entrada::clic_dia,
                                  Entrada::clic_mes, Entrada::clic_anio})
        for (const auto& [texto, esperada] : escritas) {
            SCOPED_TRACE(std::string(texto) + " / entrada " + std::to_string(static_cast<int>(entrada)));
            // The field holds another date whose sections differ from the typed one in every digit.
            ui::kit::CampoFecha campo(QDate(2026, 12, 30));
            campo.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&campo));
            entrar(campo, entrada);
            QTest::keyClicks(&campo, QString::fromLatin1(texto));
            campo.clearFocus();
            EXPECT_EQ(campo.date(), esperada) << campo.text().toStdString();
            EXPECT_EQ(campo.text(), esperada.toString(QStringLiteral("dd/MM/yyyy")));
        }
}

TEST(CampoFecha, UnAnioLejanoSeRechazaConSuMotivo) {
    const QDate hoy(2026, 12, 28);
    ui::kit::CampoFecha campo(QDate(2027, 1, 15));
    EXPECT_FALSE(campo.rechazo(hoy));
    for (const QDate& lejana : {QDate(5012, 12, 30), QDate(1900, 2, 15), hoy.addYears(10).addDays(1)}) {
        campo.setDate(lejana);
        const auto motivo = campo.rechazo(hoy);
        ASSERT_TRUE(motivo) << lejana.toString().toStdString();
        EXPECT_TRUE(motivo->contains(campo.text())) << motivo->toStdString();
        EXPECT_TRUE(motivo->contains(QStringLiteral("más de diez años"))) << motivo->toStdString();
    }
    for (const QDate& cercana : {hoy.addYears(10), hoy.addYears(-10), QDate(2020, 6, 1)}) {
        campo.setDate(cercana);
        EXPECT_FALSE(campo.rechazo(hoy)) << cercana.toString().toStdString();
    }
}

}  // namespace
