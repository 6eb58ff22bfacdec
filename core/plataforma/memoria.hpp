#pragma once
// Allocator settings of the program's processes.

namespace core::plataforma {

// Keeps large buffers on the heap and freed memory in the process (up to
// 512 MiB) instead of mapping and unmapping them on every table operation: on
// million-row tables the page faults of fresh mappings cost more than the
// work itself. The intake's cell columns are the exception: their blocks are
// huge-page mappings of their own, returned when freed (tabla_celdas).
// Called once at the start of each executable.
void ajustar_asignador();

}  // namespace core::plataforma
