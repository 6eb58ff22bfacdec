#pragma once
// Size and place of the main window on the screen it opens on.
#include <QRect>
#include <QSize>

class QWidget;

namespace app {

inline constexpr QSize TAMANO_VENTANA{1450, 900};
inline constexpr QSize TAMANO_MINIMO_VENTANA{1120, 730};

// The window's geometry for a screen whose free area (without panels and
// docks) is `disponible`. Where 1450 x 900 fits, that size centred on the
// area; on a smaller area the window takes the whole of it, never less than
// 1120 x 730 (it then starts at the area's top-left corner, so the header's
// left part is always on screen). An empty area (no screen known) gives
// 1450 x 900 at the origin.
QRect geometria_ventana(const QRect& disponible);

// Applies `geometria_ventana` to `ventana` for the free area of its screen.
// Where the window had to be fitted it also asks to open maximised, so that
// the window manager fits it frame included; where 1450 x 900 fits, the
// window keeps a plain show at that size.
void ajustar_a_pantalla(QWidget& ventana);

}  // namespace app
