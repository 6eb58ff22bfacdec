// dorva-consola verificar: lists the tables of the commercial database.
#include <filesystem>

#include "consola/subcomandos.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"

namespace {

const consola::RegistroSubcomando registro{
    "verificar", "verificar", "Lista las tablas de la base de datos comercial.", [](const consola::Argumentos&) {
        // A listing never leaves an empty store behind in a folder that had none.
        if (!std::filesystem::is_regular_file(core::database::DB_PATH()))
            throw core::plataforma::ErrorArchivoNoEncontrado("No existe base de datos: " +
                                                             core::database::DB_PATH().string());
        core::database::verificar_base_datos();
        return 0;
    }};

}  // namespace
