#pragma once
// A load's view of a case: how the load reads a case of the run before it,
// the case as it stood before the load, and the cases it reads besides that run.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/reglas/ciclo_casos_lector.hpp"

namespace core::servicios::ciclo_casos {

// How a load reads a case of the run before it, and whether the run after
// the load detects the key (none: no run after it yet):
// - `cerrado`: the system closed the case with its recovery before the load
//   and nobody moved it since (`cerrado_por_el_sistema_antes`). A closed case
//   is closed: this load reads no change of it, and a new lapse of its client
//   is the new episode the run after opens (`episodio_en`), never a step back
//   of the closed one.
// - `fuera_de_la_ejecucion`: the run after lacks the key, so the case left the
//   run. It is not counted as resolved without evidence, nor read worse: a
//   fall is no deterioration (of a person's closure or of an open case), as no
//   screen lists the case any longer to work it.
// - `tal_cual`: the reading stands; a person's closure read worse while the
//   run still detects the key opens its new episode.
enum class LecturaCarga { tal_cual, cerrado, fuera_de_la_ejecucion };
LecturaCarga lectura_de_carga(bool cerrado_por_el_sistema_antes, std::optional<bool> detectada_despues);

// The load whose analysis wrote a system's action (its details' `carga_id`);
// none when they do not say. The table is looked at and the statement
// prepared once; the connection must outlive it.
class CargasDeCierres {
public:
    explicit CargasDeCierres(SQLite::Database& con);
    ~CargasDeCierres();
    CargasDeCierres(const CargasDeCierres&) = delete;
    CargasDeCierres& operator=(const CargasDeCierres&) = delete;
    std::optional<std::int64_t> de(std::int64_t seguimiento_id);

private:
    std::unique_ptr<SQLite::Statement> s_;
};

// Whether load `carga_id` reads the case of `clave` as the system closed it:
// in the case as the load read it (`LectorCasos::caso_de_la_carga`), the
// action in force is a closure the system wrote before the load (by an
// earlier load, or one that does not say its load). A case DORVA closed
// stays closed for its loads' reading and its credit until something begins
// its next episode: the key detected again, or a person's movement after the
// closure (then the load reads that new episode against its sales). A
// closure the load itself wrote (the load analysed again) or a later load
// wrote is no state the case held before it. The one rule the load's
// evaluation and the credit of its results (`CreditoPorCarga`) ask.
bool cerrado_por_el_sistema_antes(const LectorCasos& casos, CargasDeCierres& cargas, const std::string& clave,
                                  std::int64_t ejecucion_antes, std::int64_t carga_id);

// The cases a load reads besides the run before it: an open case is read at
// every load while it stays open, whether or not that run lists its key (a
// client who bought again leaves the runs). Each case that stood open in a
// person's hands as load `carga_id` read it (`en_manos_de_una_persona`, or
// its owner in force assigned before the load), whose key run
// `ejecucion_antes` does not list, with the key's newest opportunity up to
// that run: the one the load reads it against. In key order.
struct CasoFueraDeLaEjecucion {
    std::string clave;
    std::int64_t oportunidad_id = 0;
};
std::vector<CasoFueraDeLaEjecucion> casos_fuera_de_la_ejecucion(SQLite::Database& con, const LectorCasos& casos,
                                                                std::int64_t ejecucion_antes, std::int64_t carga_id);

}  // namespace core::servicios::ciclo_casos
