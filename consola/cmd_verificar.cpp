// dorva-consola verificar: lists the tables of the commercial database.
#include "consola/subcomandos.hpp"
#include "core/database.hpp"

namespace {

const consola::RegistroSubcomando registro{
    "verificar", "verificar", "Lista las tablas de la base de datos comercial.", [](const consola::Argumentos&) {
        core::database::verificar_base_datos();
        return 0;
    }};

}  // namespace
