#pragma once
// Who a management and its result are credited to: the one home of "a
// management's seller", which OPERACIÓN (its rows, banner, table and seller
// filter), MI EQUIPO, the impact evaluation and the console all ask.
//
// An episode owns its credit. A management's seller is the user of the first
// real management of its episode (`gestiones_reales::primeras_por_episodio`):
// a later reassignment, another seller's comment or a new owner never moves
// it. Only a movement stored without its user falls back on the episode's
// owner (its newest assignment event, when an assignment). A load's result
// belongs to the episode the key was in when the load was read
// (`LectorCasos::caso_de_la_carga`), and is credited to that episode's
// seller: a new episode's result is never an earlier episode's management's.
// Episodes are told by `Episodio::numero`.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/gestiones_reales.hpp"

namespace core::servicios::ciclo_casos {

class CreditoPorCarga {
public:
    // Reads the company's analysed loads, assignment events and every
    // episode's first real management once on the caller's connection;
    // `casos` (a company-wide reader) and the connection must outlive this reader.
    CreditoPorCarga(SQLite::Database& con, const LectorCasos& casos);

    // The first real management of each episode of each key, in the order read.
    const std::vector<gestiones_reales::GestionDeEpisodio>& primeras_gestiones() const { return primeras_; }
    // The first real management of episode `episodio` (`Episodio::numero`) of
    // key `clave`; none for an episode nobody worked.
    const gestiones_reales::GestionDeEpisodio* primera_gestion(const std::string& clave, std::int64_t episodio) const;

    // The seller of that episode's management: its first real management's
    // user; for one stored without a user, the episode's owner, else
    // `dueno_alterno` (the owner a caller's row names). Empty for an episode
    // nobody worked.
    std::string vendedor(const std::string& clave, std::int64_t episodio, const std::string& dueno_alterno = {}) const;

    // The seller a result with prior management that load `carga_id` read on
    // key `clave` is credited to: `vendedor` of the episode the load read the
    // key in. Empty for a load unknown or never analysed, for an episode
    // without a management of its own, for a deterioration (`deterioro`) of a
    // case the system closed before the load (`cerrado_por_el_sistema_antes`:
    // the worsening is its next episode's), and when the management the
    // result names as prior (follow-up action `gestion`, stored on an
    // opportunity of run `ejecucion_gestion`) belongs to another episode: a
    // new episode's result is never an earlier episode's management's.
    struct GestionNombrada {
        std::int64_t seguimiento_id = 0;
        std::int64_t ejecucion_id = 0;
    };
    std::string responsable(const std::string& clave, std::int64_t carga_id,
                            std::optional<GestionNombrada> gestion = std::nullopt, bool deterioro = false) const;
    // The episode (`Episodio::numero`) the load read the key in; none for a
    // load unknown or never analysed.
    std::optional<std::int64_t> episodio(const std::string& clave, std::int64_t carga_id) const;
    // The owner of episode `episodio` of the key: its newest assignment
    // event, when it is an assignment; empty when nobody owned it.
    std::string responsable_del_episodio(const std::string& clave, std::int64_t episodio) const;

private:
    struct Evento {
        std::int64_t asignacion_id = 0;
        std::int64_t ejecucion_id = 0;  // the run of the opportunity it was stored on
        bool asignacion = false;
        std::string responsable;
    };
    // The run before each analysed load.
    std::optional<std::int64_t> ejecucion_antes(std::int64_t carga_id) const;
    const LectorCasos& casos_;
    mutable CargasDeCierres cierres_;
    std::map<std::int64_t, std::int64_t> cargas_;
    std::map<std::string, std::vector<Evento>> eventos_;  // by key, in write order
    std::vector<gestiones_reales::GestionDeEpisodio> primeras_;
    std::map<std::pair<std::string, std::int64_t>, std::size_t> por_episodio_;  // into primeras_
};

}  // namespace core::servicios::ciclo_casos
