#pragma once
// What a movement does to a case, decided before anything is written.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/servicios/reglas/ciclo_casos_lector.hpp"

namespace core::servicios::ciclo_casos {

// What a movement does to a case, decided in this one place before anything
// is written. The answer is a `Decision`, which only the functions below
// make, and every writer of a movement takes one: the follow-up registry
// (`seguimiento_orbel::Registrador`), the writer of assignment events
// (`EscritorAsignaciones`) and the maintenance passes' own rows. A writer
// writes what its decision says, for the key and the state it was decided
// for, and refuses anything else; so the assignment dialog and `oportunidad
// asignar`, MI EQUIPO's and AGENDA's assignments, AGENDA's actions, both paths
// that withdraw an owner, the maintenance passes over DORVA's closures and the
// load's own closures cannot write a movement the rule did not decide. Every
// reader of managements asks the same rule afterwards (`palabra_sobre_cierre`,
// `gestion_previa::es_gestion`). SEGUIMIENTO writes nothing of its own: its
// ABRIR OPORTUNIDAD opens the assignment dialog.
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
    // DORVA's closure of the case by a sale a load read (HECHO, under the
    // automatic user and origin): the load's evaluation decided it.
    cierre_automatico,
    // The program writes nothing: a person closed the case, spoke on DORVA's
    // closure, or holds it open by an action of theirs, and that stands (a
    // row of the program's would become the case's action in force, and the
    // next load would no longer read it as that person's).
    ninguno,
};

namespace detalle {
struct Decisor;
}  // namespace detalle

class Decision {
public:
    Movimiento movimiento() const { return movimiento_; }
    // The owner of the episode in force before the movement (none while
    // DORVA's closure holds for a take-up, which begins an episode without one).
    const std::optional<std::string>& responsable_anterior() const { return responsable_anterior_; }
    // An "ASIGNAR" event goes in before the action: a take-up after DORVA's
    // closure or a change of owner.
    bool asigna() const {
        return movimiento_ == Movimiento::toma_tras_cierre || movimiento_ == Movimiento::reasignacion;
    }
    // Whether the movement is the program's own row (not a person's).
    bool del_sistema() const {
        return movimiento_ == Movimiento::reapertura_automatica || movimiento_ == Movimiento::nota_automatica ||
               movimiento_ == Movimiento::cierre_automatico;
    }
    // The key it was decided for (empty: an opportunity without one, which no
    // episode follows).
    const std::string& clave() const { return clave_; }
    // The state it was decided for, as `vocabulario_casos::estado_normal`
    // reads it (empty: an assignment alone, or a withdrawal); for the
    // program's own row, the state it records.
    const std::string& estado() const { return estado_; }
    // Who moves the case, trimmed (a person's movement).
    const std::string& quien() const { return quien_; }

private:
    friend struct detalle::Decisor;
    Decision() = default;
    Movimiento movimiento_ = Movimiento::ninguno;
    std::optional<std::string> responsable_anterior_;
    std::string clave_, estado_, quien_;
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
// holds by an action of theirs); `ninguno` otherwise. An opportunity without
// a key has no episodes to keep: it gets the row the pass asked for.
Decision decidir_movimiento_del_sistema(SQLite::Database& con, std::int64_t oportunidad_id, bool reabrir);
// DORVA's closure of `clave` by a sale the load's evaluation read
// (`cierre_automatico`, HECHO).
Decision decidir_cierre_automatico(const std::string& clave);

}  // namespace core::servicios::ciclo_casos
