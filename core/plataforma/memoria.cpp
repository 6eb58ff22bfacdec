/*
 * Passes two thresholds to glibc's malloc; with another C library it does nothing.
 */
#include "core/plataforma/memoria.hpp"

#include <malloc.h>

namespace core::plataforma {

void ajustar_asignador() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

}  // namespace core::plataforma
