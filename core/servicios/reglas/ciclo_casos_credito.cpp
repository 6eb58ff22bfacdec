/*
 * Answers who is credited with a case's result at a load. The constructor reads the loads, the
 * assignment events and the first management of each episode into memory, so rows of these written
 * later are not seen by the same object. A question by load is first turned into the episode that
 * load read, and the credit is then settled within that episode alone.
 */
#include "core/servicios/reglas/ciclo_casos_credito.hpp"

#include <SQLiteCpp/Statement.h>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

// Missing tables leave their maps empty instead of failing, and the queries then answer with no
// one or none. The connection must outlive the object, since `cierres_` keeps a statement on it.
CreditoPorCarga::CreditoPorCarga(SQLite::Database& con, const LectorCasos& casos) : casos_(casos), cierres_(con) {
    const std::int64_t empresa_id = casos.empresa_id();
    if (!lr::tabla_existe(con, "oportunidades")) return;
    if (lr::tabla_existe(con, "analisis_cargas")) {
        // A load with no run before it is not entered, so `ejecucion_antes` gives none for it and
        // nobody is credited.
        SQLite::Statement s(con,
                            "SELECT carga_id, ejecucion_antes_id FROM analisis_cargas WHERE empresa_id = ? AND "
                            "ejecucion_antes_id IS NOT NULL");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) cargas_[s.getColumn(0).getInt64()] = s.getColumn(1).getInt64();
    }
    if (lr::tabla_existe(con, "equipo_asignaciones")) {
        // The order by id matters: `responsable_del_episodio` takes the last matching event as the
        // newest. The left join keeps events whose opportunity is not found, with run 0.
        SQLite::Statement s(con,
                            "SELECT a.clave_oportunidad, COALESCE(o.ejecucion_id, 0), a.accion, a.responsable, "
                            "a.asignacion_id "
                            "FROM equipo_asignaciones a LEFT JOIN oportunidades o ON o.oportunidad_id = "
                            "a.oportunidad_id WHERE a.empresa_id = ? ORDER BY a.asignacion_id");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) {
            Evento e;
            e.asignacion_id = s.getColumn(4).getInt64();
            e.ejecucion_id = s.getColumn(1).getInt64();
            e.asignacion = s.getColumn(2).getString() == "ASIGNAR";
            if (!s.getColumn(3).isNull()) e.responsable = pf::recortar(s.getColumn(3).getString());
            eventos_[s.getColumn(0).getString()].push_back(std::move(e));
        }
    }
    if (!lr::tabla_existe(con, "seguimiento")) return;
    primeras_ = gestiones_reales::primeras_por_episodio(con, empresa_id, casos);
    // The index holds positions in `primeras_`, so `primera_gestion` can hand out a pointer into
    // that list. The pointer is good only while this object lives.
    for (std::size_t i = 0; i < primeras_.size(); ++i)
        por_episodio_.emplace(std::make_pair(primeras_[i].clave, primeras_[i].episodio), i);
}

const gestiones_reales::GestionDeEpisodio* CreditoPorCarga::primera_gestion(const std::string& clave,
                                                                            std::int64_t episodio) const {
    const auto it = por_episodio_.find({clave, episodio});
    return it == por_episodio_.end() ? nullptr : &primeras_[it->second];
}

// Without a first management in the episode nobody is credited, even if the case has an owner.
// With one, the owner recorded on the management comes first, then the episode's owner in force,
// and last the alternate the caller gives.
std::string CreditoPorCarga::vendedor(const std::string& clave, std::int64_t episodio,
                                      const std::string& dueno_alterno) const {
    const auto* g = primera_gestion(clave, episodio);
    if (!g) return {};
    if (!g->gestion.responsable_evento.empty()) return g->gestion.responsable_evento;
    if (std::string dueno = responsable_del_episodio(clave, episodio); !dueno.empty()) return dueno;
    return pf::recortar(dueno_alterno);
}

std::optional<std::int64_t> CreditoPorCarga::ejecucion_antes(std::int64_t carga_id) const {
    const auto it = cargas_.find(carga_id);
    return it == cargas_.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
}

std::string CreditoPorCarga::responsable(const std::string& clave, std::int64_t carga_id,
                                         std::optional<GestionNombrada> gestion, bool deterioro) const {
    const auto antes = ejecucion_antes(carga_id);
    if (!antes) return {};
    // The system's closure ended the episode with its recovery: a worsening
    // read while it stood is the next episode's, no management's of the closed
    // one. A person's closure read worse stays that episode's result.
    if (deterioro && cerrado_por_el_sistema_antes(casos_, cierres_, clave, *antes, carga_id)) return {};
    // The episode is the one the load read, not the one in force today. If the load read episode 2
    // and the named management belongs to episode 1, the result is credited to no one.
    const std::int64_t numero = casos_.caso_de_la_carga(clave, *antes, carga_id, cierres_).episodio.numero;
    if (gestion && casos_.episodio_de_accion(clave, gestion->seguimiento_id, gestion->ejecucion_id) != numero)
        return {};
    return vendedor(clave, numero);
}

// None means only that the load has no known run before it. A key without actions before the load
// still gets a number, that of the default state.
std::optional<std::int64_t> CreditoPorCarga::episodio(const std::string& clave, std::int64_t carga_id) const {
    const auto antes = ejecucion_antes(carga_id);
    if (!antes) return std::nullopt;
    return casos_.caso_de_la_carga(clave, *antes, carga_id, cierres_).episodio.numero;
}

std::string CreditoPorCarga::responsable_del_episodio(const std::string& clave, std::int64_t episodio) const {
    const auto it = eventos_.find(clave);
    if (it == eventos_.end()) return {};
    const Evento* vigente = nullptr;
    // The loop does not stop at a match, so the episode's latest event wins whatever its kind. If
    // event 3 assigns an owner and event 8 of the same episode is not an `ASIGNAR`, the episode
    // ends with no owner.
    for (const Evento& e : it->second)
        if (casos_.episodio_de_asignacion(clave, e.asignacion_id, e.ejecucion_id) == episodio) vigente = &e;
    return vigente && vigente->asignacion ? vigente->responsable : std::string();
}

}  // namespace core::servicios::ciclo_casos
