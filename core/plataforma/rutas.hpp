#pragma once
// The application folder: where the executable lives, with links resolved.
// Tests and benchmarks point it at a temporary folder so they never touch a
// real data folder.
#include <filesystem>
#include <string>

namespace core::plataforma {

// The folder that holds the running executable (or the one fixed below).
// The environment variable DORVA_BASE_DIR, read once, takes its place when set.
const std::filesystem::path& carpeta_aplicacion();

// Replaces the application folder for the rest of the process (tests only).
void fijar_carpeta_aplicacion(const std::filesystem::path& carpeta);

// "file:" URI for a read-only open of `ruta`, percent-encoded, never a path
// glued into SQL or URI text. `parametros` are appended after "?mode=ro"
// (for example "&immutable=1") and must be fixed program text.
std::string uri_solo_lectura(const std::filesystem::path& ruta, const std::string& parametros = "");

// Percent-encoded "file:" URI of `ruta` with the given query (no leading "?").
std::string uri_archivo(const std::filesystem::path& ruta, const std::string& consulta);

}  // namespace core::plataforma
