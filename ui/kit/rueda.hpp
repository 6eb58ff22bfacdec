#pragma once
// Choosers (combo boxes, spin boxes, date fields) must not change their value
// when the user only passes the mouse wheel over them (to scroll the page). A chooser takes the wheel only once the user has focused it
// (click or Tab); otherwise the wheel goes on to the page, which scrolls.
#include <QWidget>

namespace ui {

// Gives `selector` a click-or-Tab focus policy (a wheel no longer focuses it)
// and hands every wheel event it receives without the focus to its parents,
// nearest first, until one takes it.
// The filter belongs to `selector` and goes away with it.
void rueda_solo_con_foco(QWidget* selector);

// The same rule for every combo box, spin box and tab bar of the program,
// present or created later, in a scrolled page or not: one filter on the
// application, installed once at start-up after the application object (a
// second call does nothing). Every chooser gets the click-or-Tab focus
// policy, and without the focus it never changes under the wheel, which goes
// on to whatever lies under it.
void rueda_solo_con_foco_en_paginas();

}  // namespace ui
