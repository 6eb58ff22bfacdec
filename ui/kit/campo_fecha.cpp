#include "ui/kit/campo_fecha.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace ui::kit {

CampoFecha::CampoFecha(const QDate& fecha, QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setDate(fecha);
    // A click lands the caret anywhere in the text: it starts a new entry.
    lineEdit()->installEventFilter(this);
}

std::optional<QString> CampoFecha::rechazo(const QDate& hoy) const {
    const QDate d = date();
    if (d.isValid() && d >= hoy.addYears(-10) && d <= hoy.addYears(10)) return std::nullopt;
    return QStringLiteral("La fecha ") + text() +
           QStringLiteral(
               " no es válida: su año queda a más de diez años de hoy. Escríbela completa como "
               "dd/mm/aaaa.");
}

void CampoFecha::focusInEvent(QFocusEvent* evento) {
    nueva_entrada_ = true;
    avanzo_ = false;
    QDateEdit::focusInEvent(evento);
}

bool CampoFecha::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == lineEdit() &&
        (evento->type() == QEvent::MouseButtonPress || evento->type() == QEvent::MouseButtonDblClick)) {
        nueva_entrada_ = true;
        avanzo_ = false;
    }
    return QDateEdit::eventFilter(objeto, evento);
}

void CampoFecha::keyPressEvent(QKeyEvent* evento) {
    const QString t = evento->text();
    const bool digito = t.size() == 1 && t[0].isDigit();
    const bool separador = t == QStringLiteral("/") || t == QStringLiteral("-") || t == QStringLiteral(".");
    if (!digito && !separador) {
        // A move, a deletion or a step with the arrows: the next digit types a new date.
        nueva_entrada_ = true;
        avanzo_ = false;
        QDateEdit::keyPressEvent(evento);
        return;
    }
    if (separador && avanzo_) {
        // The section filled itself and the field moved on already.
        avanzo_ = false;
        evento->accept();
        return;
    }
    if (digito && nueva_entrada_) {
        // The whole date is typed anew from its day, wherever the caret stood.
        nueva_entrada_ = false;
        selectAll();
        setCurrentSectionIndex(0);
        setSelectedSection(sectionAt(0));
    }
    const int antes = currentSectionIndex();
    QDateEdit::keyPressEvent(evento);
    avanzo_ = digito && currentSectionIndex() != antes;
}

}  // namespace ui::kit
