#pragma once
// What a copy of the sales lines kept outside the store needs to know it still
// describes `ventas`: a random identity of the store, a revision that
// triggers on `ventas` replace on every UPDATE and DELETE of a line, and the
// marks of the store's inserts (a line put in another's place by INSERT OR
// REPLACE is a change of that line: it replaces the revision too). Every load that inserts lines adds a new
// random mark in its own transaction; the marks a store holds are those of
// the loads it went through. A copy stamped with a mark describes the store's
// lines up to its highest id only while the store still holds that mark:
// a store restored from an older file, or a sibling copy that loaded other
// lines, does not, even when its ids and counts are the same.
//
// What a verdict drawn from a snapshot of the sales needs to know it still
// holds (`huella_lectura`): a second token, drawn at random by triggers on
// every line another program inserts (a rewrite by INSERT OR REPLACE, whose
// removal fires no trigger, included) and on every row of the masters
// inserted, changed or removed, whoever writes it. DORVA's own loads insert
// their lines with that trigger dropped inside their transaction
// (`empezar_insercion_propia`), so that a line costs nothing more, and leave
// a new mark and a new token instead.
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

// The state of everything a snapshot of the sales reads (every column of
// `ventas`, the masters `clientes` and `productos`), as cheap to read as to
// compare: the store's identity, the revision, the token, the latest mark
// and the schema's version (a trigger dropped and created again around a
// write leaves the schema's version moved). Two states of a store, or of any
// copy of it, that read the same hold the same rows, whoever wrote them
// through SQLite. None when a table, its row or a trigger is missing or not
// ours: nothing shows then what changed.
std::optional<std::string> huella_lectura(SQLite::Database& con);

// DORVA's own insert of lines in the caller's open write transaction: drops
// the triggers that mark another program's inserts and replacements, so that
// a load's lines cost nothing more (a load inserts with OR IGNORE and never
// takes another line's place); `terminar_insercion_propia` creates it again, draws a
// new token and, when lines went in, a new mark. A failure between the two
// rolls the transaction back, the trigger with it.
void empezar_insercion_propia(SQLite::Database& con);
void terminar_insercion_propia(SQLite::Database& con, bool insertadas);

}  // namespace core::revision_ventas
