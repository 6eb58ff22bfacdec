#pragma once
// What a copy of the sales lines kept outside the store needs to know it still
// describes `ventas`: a random identity of the store and a revision that
// triggers on `ventas` replace on every UPDATE and DELETE of a line. Lines a
// load adds (INSERT, larger ids) leave the revision alone: a reader tells them
// by their ids.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>

namespace core::revision_ventas {

struct Revision {
    std::string identidad;
    std::int64_t revision = 0;
};

// Creates the table, its row and the triggers where missing (with the base
// schema, so for new and existing stores alike). When the triggers were
// missing or not ours (a store from before them, or `ventas` rebuilt by hand)
// nothing said about its lines can be trusted: the revision is replaced
// before they are created. On a store that has them all it only reads.
void asegurar(SQLite::Database& con);

// The store's identity and revision; nullopt when the table, its row or a
// trigger is missing or changed (nothing kept can then be proven current).
std::optional<Revision> leer(SQLite::Database& con);

}  // namespace core::revision_ventas
