#pragma once
// The agenda screen's verified copy of the last agenda: data/agenda_ui_cache_v1.json
// holds the agenda result with the identity it was built under (day, company,
// store file, data signature, program signature). A copy is used only while
// that identity still holds; otherwise the agenda is built and the copy
// replaced atomically. A damaged or stale copy is ignored, never deleted.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/servicios/agenda/agenda_comercial_orbel.hpp"

namespace core::servicios::cache_agenda_ui {

using agenda_comercial_orbel::ResultadoAgenda;

inline constexpr const char* VERSION_CACHE = "AGENDA_UI_CACHE_V1";

// The application folder (resolved) and its data/agenda_ui_cache_v1.json.
std::filesystem::path RUTA_PROYECTO();
std::filesystem::path RUTA_CACHE();

// The agenda of the company's latest run at today's date, from the verified
// copy when it still holds (origen_cache true), else freshly built
// (origen_cache false) and stored when the store did not change during the
// build. `forzar` skips the copy. Errors of the builder reach the caller.
ResultadoAgenda obtener_agenda_rapida(std::int64_t empresa_id = 1, bool forzar = false);

namespace detalle {
using Json = nlohmann::ordered_json;
// Identity record, or null when the store or one of its required tables is missing.
Json _identidad(std::int64_t empresa_id);
// Data signature record, or null (same cases).
Json _firma_datos(std::int64_t empresa_id);
// SHA-256 of "path:size:mtime_ns" lines of the program's own executable.
std::string _firma_codigo();
// The same over the given files, in the given order.
std::string firma_de_archivos(const std::vector<std::filesystem::path>& archivos);
// Replaces the files the program signature covers (tests); empty restores the executable.
void fijar_archivos_codigo(std::vector<std::filesystem::path> archivos);
std::optional<ResultadoAgenda> _leer_cache(const Json& identidad);
void _guardar_cache(const Json& identidad, const ResultadoAgenda& resultado);
// The result as the file stores it (tables as split-layout JSON text).
Json resultado_a_json(const ResultadoAgenda& resultado);
}  // namespace detalle

}  // namespace core::servicios::cache_agenda_ui
