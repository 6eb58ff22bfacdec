#pragma once
// Program entry: prepares the store, then shows the main window and runs the
// event loop.
#include "app/servicios_app.hpp"

#include <QString>
#include <QWidget>

#include <exception>

namespace app {

// Loads Qt's own Spanish texts (file dialog, standard buttons) into the
// application object; false when the catalogue is not installed.
bool instalar_traducciones_qt();

// Creates the application object named "DORVA" and runs `arrancar_app`.
// Returns the process exit status.
int iniciar_app(int argc, char** argv);

// With the application object already created: prepares the store (on
// failure one critical box and status 1, no window), then builds and shows
// the main window and returns the event loop's result. The preparation runs
// on a worker while this thread serves its events: a migration of the store
// says so in a window of its own before it begins (`aviso_de_preparacion`),
// and so does a preparation that lasts past a moment; that window stays
// until the main window shows.
int arrancar_app(Dependencias dependencias = {});

namespace detalle {
// The title and the text of the box of a start that failed with `error`.
inline constexpr const char* TITULO_FALLO = "DORVA no pudo preparar sus datos";
QString texto_fallo(const std::exception_ptr& error);
// The window that says, while the store is prepared before the main window,
// what is being done (`texto`); its object name is "preparacionBase" and its
// text's, "textoPreparacion".
QWidget* aviso_de_preparacion(const QString& texto);
// What it says while nothing more precise is known.
inline constexpr const char* TEXTO_PREPARANDO = "Preparando la base de datos de DORVA…";
}  // namespace detalle

}  // namespace app
