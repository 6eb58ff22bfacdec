#pragma once
// The room left on the disk that holds a folder, and its words for the
// user. A test gives a folder a small disk of its own (`detalle::fijar_disco`):
// every change DORVA makes to the files in it (SQLite's, through the
// program's file layer, and the files it replaces whole) then fits in that
// disk or fails as on a full one, and `espacio_libre` answers what is left,
// in any process that reads the same setting (the console reads
// DORVA_PRUEBA_DISCO, see consola/main.cpp).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace core::plataforma {

// The bytes a program may still write on the disk that holds `carpeta`
// (the nearest existing folder of it); nothing when the system cannot
// tell.
std::optional<std::uintmax_t> espacio_libre(const std::filesystem::path& carpeta);

// A size for a sentence: "850 KB", "12.5 MB", "2.3 GB" (powers of 1,024,
// one decimal below 100 of the unit, none from it, at least "1 KB").
std::string tamano_legible(std::uintmax_t bytes);

namespace detalle {

// The disk of `carpeta` holds `capacidad` bytes of its files (the files in
// it and in its folders, by their sizes): a change that would pass that
// fails with ENOSPC, and `espacio_libre` answers what is left. `libre_dicho`,
// when given, is what `espacio_libre` answers instead (a disk that another
// program fills meanwhile). Nothing: the real disk again.
void fijar_disco(const std::filesystem::path& carpeta, std::optional<std::uintmax_t> capacidad,
                 std::optional<std::uintmax_t> libre_dicho = std::nullopt);

// Whether `archivo` may grow to `hasta` bytes on the disk `fijar_disco`
// gave its folder (always, outside one, or without one); false sets
// `errno` to ENOSPC.
bool cabe(const char* archivo, std::uintmax_t hasta);
// Whether what was already written to `archivo` (through a stream) fits in
// that disk; false sets `errno` to ENOSPC.
bool cabe_lo_escrito(const char* archivo);

}  // namespace detalle

}  // namespace core::plataforma
