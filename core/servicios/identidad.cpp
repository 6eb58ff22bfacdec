/*
 * Reads the company identity from a JSON file over a set of defaults, turning each known key into
 * text and falling back to the defaults as a whole when reading fails.
 */
#include "core/servicios/identidad.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>

namespace core::servicios::identidad {

namespace {

// Fractions, arrays and objects reach the last line and keep their JSON form, so 1.5 gives "1.5".
std::string texto(const nlohmann::json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return v.dump();
}

}  // namespace

Identidad leer_identidad(const std::filesystem::path& carpeta_aplicacion) {
    try {
        std::ifstream f(carpeta_aplicacion / "data" / "identidad_orbel.json", std::ios::binary);
        if (!f) return {};
        const auto datos = nlohmann::json::parse(f);
        if (!datos.is_object()) return {};
        Identidad r;
        for (auto [clave, campo] : {std::pair{"nombre", &r.nombre}, std::pair{"razon_social", &r.razon_social},
                                    std::pair{"rfc", &r.rfc}, std::pair{"moneda", &r.moneda},
                                    std::pair{"pais", &r.pais}, std::pair{"logo", &r.logo}}) {
            // Absent keys keep their default, while a present null overwrites it with "". The
            // contains test is required, as reading an absent key of a const object is undefined
            // in nlohmann::json.
            if (datos.contains(clave)) *campo = texto(datos[clave]);
        }
        return r;
    } catch (...) {
        // An unreadable identity file gives the defaults.
        return {};
    }
}

}  // namespace core::servicios::identidad
