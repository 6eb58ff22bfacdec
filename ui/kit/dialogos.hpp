#pragma once
// The program's modal notices and yes/no questions. Their text is always
// plain (it may carry names and notes from the data), and the question's
// buttons read in Spanish even without Qt's translations.
#include <QMessageBox>
#include <QString>

#include <exception>

class QWidget;

namespace ui::kit {

void aviso(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto);
// The same notice without waiting for it: the box opens modal to `padre`'s
// window, the call returns at once (the work behind it goes on) and the box
// deletes itself once closed, by the user or by the caller.
QMessageBox* aviso_sin_esperar(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto);
// True when the user answers "Sí".
bool pregunta(QWidget* padre, const QString& titulo, const QString& texto);

// A save refused only for now, before it touched the store (the start-up
// check has not answered yet, or another process holds the integrity record
// past the wait): the form it came from opens again with what was typed in
// it, after the notice that says why.
bool guardado_por_reintentar(const std::exception& error);

}  // namespace ui::kit
