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
#include <exception>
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
// another process migrated it first. Before it writes anything it asks the
// disk for the room it needs (plataforma::ErrorEspacio, naming what is
// missing, when there is not). Raises on any failure, with nothing written
// (the log a full disk left gives its room back, sqlite_context.hpp).
std::optional<Informe> migrar(const std::filesystem::path& ruta);

// Who hears, on the migrating thread, what a migration about to begin tells
// the user (the line the console prints first), before it writes anything:
// the migration goes on once the call returns. Empty: nobody but the
// console's output.
void fijar_al_empezar(std::function<void(const std::string& texto)> oyente);

// "Base de datos actualizada: las N líneas de venta …": what a migration
// done tells the user.
std::string aviso(const Informe& informe);

// What is said of a migration that committed when the rest of the store's
// preparation failed after it (`error`): the store is updated, and what
// failed.
std::string aviso_sin_terminar(const Informe& informe, const std::exception& error);

namespace detalle {
// What the migration of the store on `con` will write, in bytes: to the log
// until its commit, and what the store file grows by once the log is folded.
struct Estimacion {
    std::uintmax_t log = 0;
    std::uintmax_t crece = 0;
};
Estimacion estimar(SQLite::Database& con);
// The refusal of a migration the disk has no room for: what it needs, what
// is free and what is missing, and that nothing changed.
std::string mensaje_sin_espacio(std::uintmax_t necesita, std::uintmax_t libre);
// Called at each step of the migration with the step's name ("copiada",
// "reemplazada", "indices", "estadisticas"), inside its transaction: a test
// raises there to cut it.
extern std::function<void(std::string_view paso)> punto_de_fallo;
}  // namespace detalle

}  // namespace core::migrar_indice_ventas
