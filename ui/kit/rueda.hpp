#pragma once
// Choosers (combo boxes, spin boxes, date fields) inside a scrolled page must
// not change their value when the user only scrolls the page with the mouse
// wheel over them. A chooser takes the wheel only once the user has focused it
// (click or Tab); otherwise the wheel goes on to the page, which scrolls.
#include <QWidget>

namespace ui {

// Gives `selector` a click-or-Tab focus policy (a wheel no longer focuses it)
// and hands every wheel event it receives without the focus to its parents,
// nearest first, until one takes it.
// The filter belongs to `selector` and goes away with it.
void rueda_solo_con_foco(QWidget* selector);

// The same rule for every combo box and spin box of the program that lies in
// a scroll area, and for every tab bar, present or created later: one filter
// on the application, installed once at start-up after the application
// object (a second call does nothing). Every chooser gets the click-or-Tab
// focus policy; a combo or spin box outside any scroll area otherwise keeps
// Qt's own wheel, while a tab bar without the focus never changes its tab
// under the wheel.
void rueda_solo_con_foco_en_paginas();

}  // namespace ui
