#pragma once
// The program reads in Spanish everywhere: month and day names of every
// calendar and date field, and the figures of the widgets that format them.
#include <QLocale>

namespace ui::kit {

// The program's locale: Spanish of Mexico (decimal point, "," between thousands).
QLocale idioma_programa();

// Makes it every widget's default. Called once at start-up, after the
// application object and before any widget exists.
void fijar_idioma_programa();

}  // namespace ui::kit
