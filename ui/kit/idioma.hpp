#pragma once
// The program reads in Spanish everywhere: month and day names of every
// calendar and date field, the figures of the widgets that format them, and
// Qt's own texts (standard buttons, the file dialog).
#include <QLocale>

namespace ui::kit {

// The program's locale: Spanish of Mexico (decimal point, "," between thousands).
QLocale idioma_programa();

// The dates Qt writes by the system's locale (the file dialog's "Fecha de
// modificación" column) read in Spanish too: the system's time conventions
// are Spanish of Mexico for this process. Called before the application
// object exists (Qt reads them once, when it is created).
void preparar_fechas_del_sistema();

// Makes it every widget's default. Called once at start-up, after the
// application object and before any widget exists.
void fijar_idioma_programa();

// Loads Qt's own Spanish texts into the application object, with the few
// texts its catalogue lacks (the file dialog's "Folder"); false when the
// catalogue is not installed (those few are installed anyway).
bool instalar_traducciones_qt();

}  // namespace ui::kit
