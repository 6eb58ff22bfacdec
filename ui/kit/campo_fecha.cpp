#include "ui/kit/campo_fecha.hpp"

#include <QKeyEvent>
#include <QLineEdit>

namespace ui::kit {

namespace {

// Where each section of "dd/MM/yyyy" begins.
int seccion_que_empieza_en(int posicion) {
    switch (posicion) {
        case 0: return 0;
        case 3: return 1;
        case 6: return 2;
        default: return -1;
    }
}

}  // namespace

CampoFecha::CampoFecha(const QDate& fecha, QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setDate(fecha);
}

void CampoFecha::keyPressEvent(QKeyEvent* evento) {
    const QString t = evento->text();
    const bool digito = t.size() == 1 && t[0].isDigit();
    const bool separador = t == QStringLiteral("/") || t == QStringLiteral("-") || t == QStringLiteral(".");
    if (separador && avanzo_) {
        // The section filled itself and the field moved on already.
        avanzo_ = false;
        evento->accept();
        return;
    }
    if (digito) {
        QLineEdit* linea = lineEdit();
        int seccion = -1;
        if (linea->hasSelectedText() && linea->selectedText() == linea->text()) seccion = 0;
        else if (!linea->hasSelectedText()) seccion = seccion_que_empieza_en(linea->cursorPosition());
        if (seccion >= 0) {
            setCurrentSectionIndex(seccion);
            setSelectedSection(sectionAt(seccion));
        }
    }
    const int antes = currentSectionIndex();
    QDateEdit::keyPressEvent(evento);
    avanzo_ = digito && currentSectionIndex() != antes;
}

}  // namespace ui::kit
