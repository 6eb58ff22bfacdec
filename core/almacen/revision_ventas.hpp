#pragma once
// What a copy of the sales lines kept outside the store needs to know it still
// describes `ventas`: a random identity of the store, a revision that
// triggers on `ventas` replace on every UPDATE and DELETE of a line, and the
// marks of the store's inserts. Every load that inserts lines adds a new
// random mark in its own transaction; the marks a store holds are those of
// the loads it went through. A copy stamped with a mark describes the store's
// lines up to its highest id only while the store still holds that mark:
// a store restored from an older file, or a sibling copy that loaded other
// lines, does not, even when its ids and counts are the same.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>

namespace core::revision_ventas {

struct Revision {
    std::string identidad;
    std::int64_t revision = 0;
    std::string marca;  // the latest mark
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

// Whether the store went through the insert that left `marca`.
bool marca_conocida(SQLite::Database& con, const std::string& marca);

// A new mark for lines inserted in the caller's open write transaction: it
// commits or rolls back with them.
void marcar_inserciones(SQLite::Database& con);

}  // namespace core::revision_ventas
