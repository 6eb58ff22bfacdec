// dorva-consola verificar: runs SQLite's full integrity check over every page
// and index of the commercial database, whatever an earlier check recorded,
// then lists its tables. A damaged store ends with status 1 and the Spanish
// message (main's handler). A store holding fewer of DORVA's changes than
// its record names is refused like damage, unless `--aceptar-copia` says the
// user restored it on purpose: then the check alone decides.
#include <cstdio>
#include <filesystem>

#include "consola/subcomandos.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"

namespace {

const consola::RegistroSubcomando registro{
    "verificar", "verificar [--aceptar-copia]",
    "Revisa la integridad de toda la base de datos comercial (cada página e índice) y lista sus tablas; con "
    "--aceptar-copia sigue con una copia anterior restaurada tal como está.",
    [](const consola::Argumentos& args) {
        // Going on with an older copy of the store (fewer of DORVA's changes
        // than its record names) is asked for in words, never assumed.
        bool aceptar_copia = false;
        for (const auto& a : args) {
            if (a != "--aceptar-copia") {
                std::fputs("Uso: dorva-consola verificar [--aceptar-copia]\n", stderr);
                return 2;
            }
            aceptar_copia = true;
        }
        // A listing never leaves an empty store behind in a folder that had none.
        if (!std::filesystem::is_regular_file(core::database::DB_PATH()))
            throw core::plataforma::ErrorArchivoNoEncontrado("No existe base de datos: " +
                                                             core::database::DB_PATH().string());
        (void)core::bootstrap_bd::verificar_integridad_completa(aceptar_copia);
        core::database::verificar_base_datos();
        if (aceptar_copia) core::plataforma::imprimir(core::bootstrap_bd::mensaje_copia_aceptada());
        core::plataforma::imprimir("Integridad: correcta (se revisaron todas las páginas e índices).");
        return 0;
    }};

}  // namespace
