#pragma once
// What a movement does to a case, decided before anything is written.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/servicios/reglas/ciclo_casos_lector.hpp"

namespace core::servicios::ciclo_casos {

// What a movement does to a case, decided in this one place before anything
// is written: every writer (the assignment dialog and `oportunidad asignar`,
// MI EQUIPO's and AGENDA's assignments, AGENDA's actions, both paths that
// withdraw an owner, the maintenance passes over DORVA's closures) asks it
// first and writes what the answer says, and every reader of managements asks
// the same rule afterwards (`palabra_sobre_cierre`, `gestion_previa::es_gestion`).
// SEGUIMIENTO writes nothing of its own: its ABRIR OPORTUNIDAD opens the
// assignment dialog.
enum class Movimiento {
    // A person's HECHO or PERDIDO while DORVA's closure holds: a word on the
    // closed episode. No assignment, no owner, no management, no episode.
    palabra_sobre_cierre,
    // A person's open state (or a bare assignment) while DORVA's closure
    // holds: the case's next episode begins with it, its owner the one who
    // takes it up.
    toma_tras_cierre,
    // The owner of the episode in force changes (another seller, or a first owner).
    reasignacion,
    // The owner in force works the case with an open state.
    gestion,
    // The owner in force closes the open case (HECHO or PERDIDO).
    cierre_del_caso,
    // A withdrawal of the case's owner in force (`responsable_anterior`; none:
    // nobody holds it, and the withdrawal ends nothing). It begins and ends no
    // episode.
    retiro,
    // The program's own row on a case DORVA closed and nobody spoke on since
    // (its closure's action in force): it reopens the closed episode, whose
    // closure a maintenance pass refuted.
    reapertura_automatica,
    // The program's own note on an open case nobody holds by an action of
    // theirs (none of its own, or the program's in force): PENDIENTE.
    nota_automatica,
    // The program writes nothing: a person closed the case, spoke on DORVA's
    // closure, or holds it open by an action of theirs, and that stands (a
    // row of the program's would become the case's action in force, and the
    // next load would no longer read it as that person's).
    ninguno,
};

struct Decision {
    Movimiento movimiento = Movimiento::gestion;
    // The owner of the episode in force before the movement (none while
    // DORVA's closure holds for a take-up, which begins an episode without one).
    std::optional<std::string> responsable_anterior;
    // An "ASIGNAR" event goes in before the action: a take-up after DORVA's
    // closure or a change of owner.
    bool asigna() const { return movimiento == Movimiento::toma_tras_cierre || movimiento == Movimiento::reasignacion; }
    // For the program's own row: the state it records (PENDIENTE).
    std::string estado;
};

// Person `quien`'s movement of `clave` now: to state `estado` (read by
// `vocabulario_casos::estado_normal`), or, with `estado` empty, an assignment
// alone. `casos` reads the store as it is (the writer's transaction).
Decision decidir_movimiento(SQLite::Database& con, const LectorCasos& casos, const std::string& clave,
                            const std::string& estado, const std::string& quien);
// The same for the key of opportunity `oportunidad_id`, its company's cases
// read now; none for an opportunity without a key.
std::optional<Decision> decidir_movimiento_de(SQLite::Database& con, std::int64_t oportunidad_id,
                                              const std::string& estado, const std::string& quien);
// A person's withdrawal of the owner of `clave` now (`Movimiento::retiro`).
Decision decidir_retiro(SQLite::Database& con, const LectorCasos& casos, const std::string& clave);
// The program's own row on the case of opportunity `oportunidad_id`'s key, as
// a maintenance pass would write it: with `reabrir`, a reopening of DORVA's
// closure it refuted (`reapertura_automatica` while that closure is the
// action in force); else a note (`nota_automatica` on an open case nobody
// holds by an action of theirs); `ninguno` otherwise. None for an
// opportunity without a key.
std::optional<Decision> decidir_movimiento_del_sistema(SQLite::Database& con, std::int64_t oportunidad_id,
                                                       bool reabrir);

}  // namespace core::servicios::ciclo_casos
