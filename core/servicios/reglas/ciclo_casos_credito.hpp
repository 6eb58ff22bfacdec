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

#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"

namespace core::servicios::ciclo_casos {

class CreditoPorCarga {
public:
    // Reads the company's analysed loads, assignment events and managements
    // once on the caller's connection; `casos` must outlive this reader.
    CreditoPorCarga(SQLite::Database& con, const LectorCasos& casos);

    // The person a result that load `carga_id` read on key `clave` is
    // credited to: the owner of the key's episode when the load was read (the
    // key's newest assignment event stored on an opportunity of a run up to
    // the run before the load, when it is an assignment made in that episode),
    // else the person whose management of that episode came first before the
    // load's commit; empty when neither.
    std::string responsable(const std::string& clave, std::int64_t carga_id) const;
    // Whether the load read the key in its episode in force (the one its
    // current case belongs to); false for a load unknown or never analysed.
    bool episodio_vigente(const std::string& clave, std::int64_t carga_id) const;
    // The episode (`Episodio::desde`) the load read the key in; none for a
    // load unknown or never analysed.
    std::optional<std::int64_t> episodio(const std::string& clave, std::int64_t carga_id) const;
    // The owner of the key's episode in force at run `ejecucion_id` (the one
    // a management stored on an opportunity of that run belongs to): the
    // newest assignment event stored on an opportunity of that episode's runs,
    // when it is an assignment; empty when nobody owned it.
    std::string responsable_del_episodio(const std::string& clave, std::int64_t ejecucion_id) const;
    // The run of the opportunity a person's management of key `clave`,
    // recorded at `fecha` (as stored), is stored on; none when unknown.
    std::optional<std::int64_t> ejecucion_de_gestion(const std::string& clave,
                                                     const core::plataforma::Valor& fecha) const;

private:
    struct Carga {
        std::int64_t ejecucion_antes = 0;
        core::plataforma::Valor confirmacion;  // `cargas.fecha_carga`
    };
    struct Evento {
        std::int64_t ejecucion_id = 0;  // the run of the opportunity it was stored on
        bool asignacion = false;
        std::string responsable;
    };
    struct Gestion {
        std::int64_t ejecucion_id = 0;
        core::plataforma::Valor fecha;
        std::string usuario;
    };
    const Carga* carga(std::int64_t carga_id) const;
    const LectorCasos& casos_;
    std::map<std::int64_t, Carga> cargas_;
    std::map<std::string, std::vector<Evento>> eventos_;     // by key, in write order
    std::map<std::string, std::vector<Gestion>> gestiones_;  // by key, earliest first
};

}  // namespace core::servicios::ciclo_casos
