#pragma once
// The history's cut: where a case's history passes from the episode in force
// to the one before.
#include <SQLiteCpp/Database.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/registro.hpp"

namespace core::servicios::ciclo_casos {

// Where a case's history (`seguimiento_orbel::consultar_historial` of
// opportunity `oportunidad_id`, newest first) passes from the episode in force
// to the one before, for a case opened again: the position of the earlier
// episode's newest action (the size of `filas` when the history shows none)
// and why the episode in force began.
struct CorteHistorial {
    std::size_t antes_de = 0;
    std::string motivo;
};
std::optional<CorteHistorial> corte_de_historial(SQLite::Database& con, std::int64_t oportunidad_id,
                                                 const std::vector<core::plataforma::Registro>& filas);

}  // namespace core::servicios::ciclo_casos
