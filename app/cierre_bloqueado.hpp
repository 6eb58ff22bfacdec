#pragma once
// The window system's close of a window while a box of the program blocks
// it (a modal notice, a dialog, the wait of a save). Qt drops such a close
// before any event reaches the window: the window would stay open with no
// word. This watch sees the window system's events before Qt handles them
// and tells the window, right after, that its close was asked; the window
// then keeps the request (VentanaPrincipal::pedir_cierre_con_caja).
#include <functional>

class QWidget;

namespace app {

// From now on, each close the window system asks of `ventana` while a box
// blocks it is told to `al_pedir`, on the window's thread, once the close
// itself was handled. Ends with the window.
void vigilar_cierres_bloqueados(QWidget* ventana, std::function<void()> al_pedir);

}  // namespace app
