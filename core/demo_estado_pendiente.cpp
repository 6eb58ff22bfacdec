// Placeholder body of core::demo_lifecycle::asegurar_estado until the demo
// lifecycle module provides it: the bootstrap calls it at its demo-state step
// and it does nothing yet. Delete this file when core/demo_lifecycle.cpp
// defines the function.
#include "core/demo_lifecycle.hpp"

namespace core::demo_lifecycle {

void asegurar_estado(SQLite::Database& /*con*/) {}

}  // namespace core::demo_lifecycle
