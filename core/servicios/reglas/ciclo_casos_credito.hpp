#pragma once
// Who a load's result on a case is credited to. An episode owns its credit: a
// result belongs to the episode the key was in when the load was read (the
// episode at the run before the load) and to that episode's owner at the time,
// never to the owner of a later episode. A result of an episode that nobody
// owned and nobody worked is nobody's.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/reglas/ciclo_casos.hpp"

namespace core::servicios::ciclo_casos {

class CreditoPorCarga {
public:
    // Reads the company's analysed loads and assignment events once on the
    // caller's connection; `casos` must outlive this reader.
    CreditoPorCarga(SQLite::Database& con, const LectorCasos& casos);

    // The person a result that load `carga_id` read on key `clave` is
    // credited to: the owner of the key's episode when the load was read (the
    // key's newest assignment event stored on an opportunity of a run up to
    // the run before the load, when it is an assignment made in that episode),
    // else `primera_gestion_de`, the person whose management of that episode
    // came first before the load's commit (the user of the movement the
    // load's evaluation stored on the result's row); empty when neither.
    std::string responsable(const std::string& clave, std::int64_t carga_id,
                            const std::string& primera_gestion_de = {}) const;
    // The episode (`Episodio::desde`) the load read the key in; none for a
    // load unknown or never analysed.
    std::optional<std::int64_t> episodio(const std::string& clave, std::int64_t carga_id) const;
    // The owner of the key's episode in force at run `ejecucion_id` (the one
    // a management stored on an opportunity of that run belongs to): the
    // newest assignment event stored on an opportunity of that episode's runs,
    // when it is an assignment; empty when nobody owned it.
    std::string responsable_del_episodio(const std::string& clave, std::int64_t ejecucion_id) const;

private:
    struct Evento {
        std::int64_t ejecucion_id = 0;  // the run of the opportunity it was stored on
        bool asignacion = false;
        std::string responsable;
    };
    // The run before each analysed load.
    std::optional<std::int64_t> ejecucion_antes(std::int64_t carga_id) const;
    const LectorCasos& casos_;
    std::map<std::int64_t, std::int64_t> cargas_;
    std::map<std::string, std::vector<Evento>> eventos_;  // by key, in write order
};

}  // namespace core::servicios::ciclo_casos
