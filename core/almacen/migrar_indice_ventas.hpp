#pragma once
// The migration of a store whose `ventas` declares the line's key without
// its date (UNIQUE (empresa_id, huella_registro, ocurrencia_huella) in the
// table itself, which SQLite keeps as an index of its own that no statement
// can drop): the table is copied, line by line with its ids, into one that
// declares no key, and the key is created as `database::INDICE_LINEA`. A
// load's entries then go into the pages of its own days; before, a month of
// lines was a random insert into nearly every leaf of the key's index.
//
// It runs once, at the first start of this version on such a store, in one
// transaction on a connection of its own (foreign keys off, as SQLite asks of
// a table rebuilt in place: the tables that refer to `ventas` keep referring
// to it, and their rows to the same ids); an error anywhere rolls all of it
// back and leaves the old store as it was. The store's other indices of
// `ventas`, its sequence of ids, the planner's statistics and the triggers of
// the lines' revision are made again as they stood (the revision itself is
// drawn anew, as for any store whose triggers were made again).
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core::migrar_indice_ventas {

// Whether `ventas` still declares the key without the date. Reads only.
bool requiere(SQLite::Database& con);

struct Informe {
    std::int64_t lineas = 0;
    double segundos = 0;
};

// Migrates the store at `ruta` when it still needs it, saying so before and
// after ("Actualizando la base de datos…", then `aviso`); nothing when
// another process migrated it first. Raises on any failure, with nothing
// written.
std::optional<Informe> migrar(const std::filesystem::path& ruta);

// "Base de datos actualizada: las N líneas de venta …": what a migration
// done tells the user.
std::string aviso(const Informe& informe);

namespace detalle {
// Called at each step of the migration with the step's name ("copiada",
// "reemplazada", "indices", "estadisticas"), inside its transaction: a test
// raises there to cut it.
extern std::function<void(std::string_view paso)> punto_de_fallo;
}  // namespace detalle

}  // namespace core::migrar_indice_ventas
