/*
 * Looks a state up by exact, case-sensitive code; the pointer refers into the constant table, so
 * callers never free it.
 */
#include "core/servicios/reglas/estados_caso.hpp"

#include <algorithm>

namespace core::servicios::estados_caso {

const EstadoCaso* estado(std::string_view codigo) {
    const auto it =
        std::find_if(ESTADOS.begin(), ESTADOS.end(), [&](const EstadoCaso& e) { return codigo == e.estado; });
    return it == ESTADOS.end() ? nullptr : &*it;
}

}  // namespace core::servicios::estados_caso
