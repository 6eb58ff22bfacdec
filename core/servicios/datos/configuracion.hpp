#pragma once
// The installation's company identity: commercial name, legal name, tax id,
// reference currency, country and logo. It is visual only (the header shows
// it) and touches no database: one small JSON file in the data folder, with a
// copy of the logo image beside it, written under the lock every write of
// DORVA's takes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core::servicios::configuracion {

inline constexpr const char* VERSION_MODULO = "DORVA_MX_CONFIGURACION_CRITERIOS_CONSULTA_V1";

// The six values, always all present, in the file's order. `logo` is the
// absolute path of the logo copy in the data folder, empty without a logo.
struct Identidad {
    std::string nombre = "Mi comercializadora";
    std::string razon_social;
    std::string rfc;
    std::string moneda = "MXN";
    std::string pais = "México";
    std::string logo;

    bool operator==(const Identidad&) const = default;
};

// The identity file: DATA_DIR / "identidad_orbel.json".
std::filesystem::path CONFIG();
// Base path of the logo copy, without extension: DATA_DIR / "identidad_logo".
std::filesystem::path LOGOS();

// The record as a JSON object, keys in order.
nlohmann::ordered_json a_json(const Identidad& identidad);

// The file's bytes: two-space indentation, non-ASCII written as UTF-8, no
// line break after the closing brace.
std::string texto_archivo(const Identidad& identidad);

// The identity stored in `texto`: the defaults for anything that is not a
// UTF-8 JSON object (a byte-order mark included); members outside the six are
// ignored, empty or false-like values become "", other non-text values their
// text form ("123"). Never raises.
Identidad leer_texto(std::string_view texto);

// The stored identity, or the defaults when there is no usable file. A new
// record on every call; never raises.
Identidad obtener_identidad();

// What the settings form holds when it is saved.
struct FormularioIdentidad {
    std::string nombre;
    std::string razon_social;
    std::string rfc;
    std::string moneda;  // kept as it is, not trimmed
    std::string pais;
    std::optional<std::string> logo_fuente;  // the chosen image, or none
};

// Saves the form and returns the record written. Texts are trimmed; a blank
// name is refused (ErrorValor "Escribe un nombre comercial."). A logo source
// that is no longer a regular file saves an empty `logo`; otherwise the image
// is copied beside the identity as `identidad_logo` with its extension in
// lower case (nothing is copied when the source already is that copy).
//
// The file is written to `identidad_orbel.tmp` and renamed onto the identity
// file; a new logo is copied under a temporary name and moved into place only
// after that rename, so a failed save leaves the earlier identity and its
// image as they were. Failures raise ErrorSistema with the system's message.
// Beside a store it holds the lock of the store's record while it writes,
// as every write of DORVA's does (bootstrap_bd_registro.hpp): another
// process holding it past the wait refuses the save, nothing written.
Identidad guardar_identidad(const FormularioIdentidad& formulario);

}  // namespace core::servicios::configuracion

namespace core::servicios::configuracion::detalle {

// The extension of the path's last component, with its dot: the text from the
// last dot on, when a character other than a dot comes before it ("a.PNG" ->
// ".PNG", ".png" -> "", "a." -> ".").
std::string extension(const std::filesystem::path& ruta);

// Text form of a stored value: texts as they are; null, false, zero and empty
// containers as ""; whole numbers as digits, reals in their shortest form,
// true as "True", other containers as compact JSON.
std::string como_texto(const nlohmann::ordered_json& valor);

}  // namespace core::servicios::configuracion::detalle
