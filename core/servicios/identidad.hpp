#pragma once
// The company identity the window shows: read from data/identidad_orbel.json
// in the application folder, with the defaults for absent keys.
#include <filesystem>
#include <string>

namespace core::servicios::identidad {

struct Identidad {
    std::string nombre = "Mi comercializadora";
    std::string razon_social;
    std::string rfc;
    std::string moneda = "MXN";
    std::string pais = "México";
    std::string logo;  // path of the company's logo image, "" for none
};

// The identity of `carpeta_aplicacion`. A key's value is taken as text
// (null as "", whole numbers as digits, true/false as "True"/"False", any
// other value as its JSON text). A missing or unreadable file, or one that
// is not an object, gives the defaults. Never raises.
Identidad leer_identidad(const std::filesystem::path& carpeta_aplicacion);

}  // namespace core::servicios::identidad
