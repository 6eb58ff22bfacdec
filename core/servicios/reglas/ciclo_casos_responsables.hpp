#pragma once
// The owner of a case's episode in force, the one writer of assignment events
// and the end of an earlier episode's owner.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/servicios/reglas/ciclo_casos_decision.hpp"
#include "core/servicios/reglas/ciclo_casos_lector.hpp"

namespace core::servicios::ciclo_casos {

// The owner of the key's episode in force: the key's newest assignment event
// (`equipo_asignaciones`) when it is an assignment that belongs to that
// episode (`LectorCasos::episodio_de_asignacion`); none after a withdrawal,
// or for an earlier episode's.
std::optional<std::string> responsable_del_episodio(SQLite::Database& con, const LectorCasos& casos,
                                                    const std::string& clave);
// The owner of every key of the company that has one, by the same rule, read
// at once: the screens that show many cases ask this (by key) for the owner
// they name.
std::map<std::string, std::string> responsables_de_episodios(SQLite::Database& con, const LectorCasos& casos);
// The owners in force and the withdrawals after the action in force, from
// one reading of each key's newest assignment event, for a screen that shows
// each case's owner and its state:
// - `en_vigor`: `responsables_de_episodios`;
// - `retirados`: the open cases of the company whose owner was withdrawn
//   after the action in force (their newest assignment event a withdrawal
//   saved after it): nobody works them now, whatever state that action left,
//   until a person moves them again. A store that does not record an event's
//   place among the actions tells none.
struct DuenosDeCasos {
    std::map<std::string, std::string> en_vigor;
    std::set<std::string> retirados;
};
DuenosDeCasos duenos_de_casos(SQLite::Database& con, const LectorCasos& casos);
// The state a screen shows of a case whose state in force is `estado`: a case
// being worked (EN_GESTION) that `retirado` (`DuenosDeCasos::retirados`)
// waits for someone (PENDIENTE), as OPORTUNIDADES reads it "Por asignar";
// any other state stands.
std::string estado_mostrado(const std::string& estado, bool retirado);

// The one writer of assignment events (`equipo_asignaciones`): each event
// goes on opportunity `oportunidad_id` with the last load committed when it
// is saved, the day it falls on (`calendario_datos`) and its place among the
// follow-up actions (`COLUMNA_TRAS_ACCION`), on the caller's connection and
// transaction. Its statements are prepared once.
class EscritorAsignaciones {
public:
    explicit EscritorAsignaciones(SQLite::Database& con);
    ~EscritorAsignaciones();
    EscritorAsignaciones(const EscritorAsignaciones&) = delete;
    EscritorAsignaciones& operator=(const EscritorAsignaciones&) = delete;
    // The event `decision` says, for its key: "ASIGNAR" to the person who
    // moves the case for one that assigns (`Decision::asigna`), "RETIRAR"
    // with no owner for a withdrawal; any other decision writes no event and
    // is refused. Returns the event's id.
    std::int64_t guardar(const Decision& decision, std::int64_t empresa_id, std::int64_t oportunidad_id,
                         const std::optional<std::string>& nota);

private:
    struct Sentencias;
    std::unique_ptr<Sentencias> s_;
};

// An owner belongs to the episode it was assigned in. For every key whose
// newest assignment event (`equipo_asignaciones`) is an assignment of an
// episode before the one in force, records its end
// ("RETIRAR", no owner, the episode's reason as its note): the new episode
// starts with no owner and the earlier one stays in the key's history. Run by
// the load's analysis after its closures; writing again finds nothing to end.
// Returns the owners ended. Commits nothing. `casos`: the company's cases as
// the analysis read them (closures written since leave every episode's start
// as it was); without it they are read here.
std::int64_t terminar_responsables_anteriores(SQLite::Database& con, std::int64_t empresa_id,
                                              const LectorCasos* casos = nullptr);

}  // namespace core::servicios::ciclo_casos
