#pragma once
// The screens' counts: the open and the closed cases of a run, the one set
// each screen counts and lists.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/reglas/ciclo_casos_lector.hpp"

namespace core::servicios::ciclo_casos {

// The open cases of the company's newest run (or of `ejecucion_id`), the one
// count every screen shows: one per prioritised client of the run that is a
// manageable client (no walk-in sale), visible under the company's commercial
// conditions and not archived by a reactivation, whose principal opportunity's
// case is open; and one per case a person holds that the run does not list as
// a principal case (an open episode whose newest action is theirs, or whose
// owner in force assigned it), as the next load reads them. With
// `responsable`, the cases of that seller (the client's seller, else the
// case's assigned owner).
struct CasoAbierto {
    std::string clave;
    std::int64_t cliente_id_orbel = 0;
    std::int64_t oportunidad_id = 0;  // the run's principal opportunity, or the case's newest one
    bool principal = true;            // false: a case being worked that the run does not list as principal
    std::string responsable;          // the client's seller, empty when none
};
std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, std::int64_t empresa_id,
                                        std::optional<std::int64_t> ejecucion_id = std::nullopt);
// The same with the company's cases read already, and with their owners in
// force (`responsables_de_episodios`) when `duenos` gives them read already.
std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, const LectorCasos& casos,
                                        std::optional<std::int64_t> ejecucion_id = std::nullopt,
                                        const std::map<std::string, std::string>* duenos = nullptr);
std::int64_t contar_abiertos(SQLite::Database& con, std::int64_t empresa_id,
                             std::optional<std::int64_t> ejecucion_id = std::nullopt);

// The closed cases of the company's newest run, the one set every screen
// counts closed beside `casos_abiertos`: one per key with follow-up whose
// episode in force at the run is closed (HECHO or PERDIDO, DORVA's closure
// with a person's word on it included), of a manageable client and not
// archived by a reactivation, with the key's newest opportunity up to the run.
struct CasoCerrado {
    std::string clave;
    std::int64_t cliente_id_orbel = 0;
    std::int64_t oportunidad_id = 0;
    std::string estado;           // "HECHO" or "PERDIDO": the state in force
    bool por_el_sistema = false;  // DORVA closed the episode
    std::string responsable;      // the client's seller, empty when none
};
std::vector<CasoCerrado> casos_cerrados(SQLite::Database& con, const LectorCasos& casos);

}  // namespace core::servicios::ciclo_casos
