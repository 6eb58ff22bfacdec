#pragma once
// Dialogs open within the free area of the screen they open on. A dialog keeps
// the size its code asked for where that fits; on a smaller screen it takes the
// free area, and a content whose minimum does not fit goes into a scroll area.
// A message box whose text is taller than the area shows it in a scroll area.
#include <QSize>

class QDialog;
class QObject;
class QWidget;

namespace ui::kit {

// The free area a dialog of `w` opens in: the available area (without panels
// and docks) of the screen of its parent's window (else its own), less that
// window's frame. Empty when no screen is known.
QSize area_dialogo(const QWidget* w);

// Bounds `dialogo` to `area_dialogo` now: its minimum and its size, its content
// into a scroll area where that minimum would not fit, a message box's text
// into a scroll area where the text is taller than the area. Nothing changes
// for a dialog that fits. Applying it again changes nothing more.
void acotar_a_pantalla(QDialog* dialogo);

// Applies `acotar_a_pantalla` to every dialog of the application as it is
// shown, and keeps a shown dialog within the free area of its screen when it
// takes its final size (a message box does so in its own show). The watcher is a child of `dueno` and goes away
// with it.
void acotar_dialogos(QObject* dueno);

// A window over the main window that only shows (a detail view: nothing is
// typed in it that a close would lose) is marked to go with the main
// window: a close asked while it is up waits for it no more than for a
// notice, and it closes with the window. A box it opens (a question, a
// form) still holds the close.
void cerrar_con_la_ventana(QWidget* w);
bool se_cierra_con_la_ventana(const QWidget* w);

}  // namespace ui::kit
