// dorva-consola verificar: runs SQLite's full integrity check over every page
// and index of the commercial database, whatever an earlier check recorded,
// then lists its tables. A damaged store ends with status 1 and the Spanish
// message (main's handler).
#include <filesystem>

#include "consola/subcomandos.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"

namespace {

const consola::RegistroSubcomando registro{
    "verificar", "verificar",
    "Revisa la integridad de toda la base de datos comercial (cada página e índice) y lista sus tablas.",
    [](const consola::Argumentos&) {
        // A listing never leaves an empty store behind in a folder that had none.
        if (!std::filesystem::is_regular_file(core::database::DB_PATH()))
            throw core::plataforma::ErrorArchivoNoEncontrado("No existe base de datos: " +
                                                             core::database::DB_PATH().string());
        (void)core::bootstrap_bd::verificar_integridad_completa();
        core::database::verificar_base_datos();
        core::plataforma::imprimir("Integridad: correcta (se revisaron todas las páginas e índices).");
        return 0;
    }};

}  // namespace
