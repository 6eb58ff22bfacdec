#pragma once
// Provenance of the data in the commercial database (the official Demo
// versus the company's own data).
#include <SQLiteCpp/Database.h>

namespace core::demo_lifecycle {

// Ensures the one-row demo state table and its row through `con`; writes stay
// in the caller's open transaction (nothing is committed here). Run by the
// start-up bootstrap inside its transaction.
void asegurar_estado(SQLite::Database& con);

}  // namespace core::demo_lifecycle
