#pragma once
// The pending mark of a committed load's analysis, made right after the
// import commit: it fixes the engine run that was current when the sales
// arrived and the load's line and client counts. Same namespace as the
// post-import analysis; kept in its own file so that the analysis module can
// be replaced without touching it.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace core::servicios::orquestador_evolucion_v1 {

struct MarcaPendiente {
    std::string estado = "PENDIENTE";
    std::int64_t carga_id = 0;
    std::optional<std::int64_t> ejecucion_antes_id;
    std::optional<std::string> corte_antes;
    std::int64_t movimientos_nuevos = 0;
    std::int64_t clientes_con_actividad = 0;
};

// {"estado", "carga_id", "ejecucion_antes_id", "corte_antes",
//  "movimientos_nuevos", "clientes_con_actividad"} (absent values as null).
nlohmann::ordered_json a_json(const MarcaPendiente& marca);

// On a connection of its own (busy timeout 60 s, foreign keys on): ensures the
// evolution schema, reads the company's latest engine run, counts the load's
// stored lines and distinct clients, and inserts or updates the load's
// `analisis_cargas` row as PENDIENTE / AUTOMATICO_CARGA with those values
// (mensaje_error cleared, every other column kept); commits. Errors propagate.
MarcaPendiente marcar_analisis_pendiente(std::int64_t empresa_id, std::int64_t carga_id);

}  // namespace core::servicios::orquestador_evolucion_v1
