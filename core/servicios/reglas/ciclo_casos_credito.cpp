#include "core/servicios/reglas/ciclo_casos_credito.hpp"

#include <SQLiteCpp/Statement.h>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

CreditoPorCarga::CreditoPorCarga(SQLite::Database& con, const LectorCasos& casos) : casos_(casos) {
    const std::int64_t empresa_id = casos.empresa_id();
    if (!lr::tabla_existe(con, "oportunidades")) return;
    if (lr::tabla_existe(con, "analisis_cargas")) {
        SQLite::Statement s(con,
                            "SELECT carga_id, ejecucion_antes_id FROM analisis_cargas WHERE empresa_id = ? AND "
                            "ejecucion_antes_id IS NOT NULL");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) cargas_[s.getColumn(0).getInt64()] = s.getColumn(1).getInt64();
    }
    if (lr::tabla_existe(con, "equipo_asignaciones")) {
        SQLite::Statement s(con,
                            "SELECT a.clave_oportunidad, COALESCE(o.ejecucion_id, 0), a.accion, a.responsable "
                            "FROM equipo_asignaciones a LEFT JOIN oportunidades o ON o.oportunidad_id = "
                            "a.oportunidad_id WHERE a.empresa_id = ? ORDER BY a.asignacion_id");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) {
            Evento e;
            e.ejecucion_id = s.getColumn(1).getInt64();
            e.asignacion = s.getColumn(2).getString() == "ASIGNAR";
            if (!s.getColumn(3).isNull()) e.responsable = pf::recortar(s.getColumn(3).getString());
            eventos_[s.getColumn(0).getString()].push_back(std::move(e));
        }
    }
}

std::optional<std::int64_t> CreditoPorCarga::ejecucion_antes(std::int64_t carga_id) const {
    const auto it = cargas_.find(carga_id);
    return it == cargas_.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
}

std::string CreditoPorCarga::responsable(const std::string& clave, std::int64_t carga_id,
                                         const std::string& primera_gestion_de) const {
    const auto antes = ejecucion_antes(carga_id);
    if (!antes) return {};
    const std::int64_t desde = casos_.caso(clave, *antes).episodio.desde;
    // The owner in force when the load was read: the newest event stored
    // before the load's run; an assignment of an earlier episode was ended.
    if (const auto it = eventos_.find(clave); it != eventos_.end()) {
        const Evento* vigente = nullptr;
        for (const Evento& e : it->second)
            if (e.ejecucion_id <= *antes) vigente = &e;
        if (vigente && vigente->asignacion && vigente->ejecucion_id >= desde && !vigente->responsable.empty())
            return vigente->responsable;
    }
    // Nobody owned it then: whoever worked that episode first before the load.
    return pf::recortar(primera_gestion_de);
}

std::optional<std::int64_t> CreditoPorCarga::episodio(const std::string& clave, std::int64_t carga_id) const {
    const auto antes = ejecucion_antes(carga_id);
    if (!antes) return std::nullopt;
    return casos_.caso(clave, *antes).episodio.desde;
}

std::string CreditoPorCarga::responsable_del_episodio(const std::string& clave, std::int64_t ejecucion_id) const {
    const auto it = eventos_.find(clave);
    if (it == eventos_.end()) return {};
    const std::int64_t desde = casos_.caso(clave, ejecucion_id).episodio.desde;
    const Evento* vigente = nullptr;
    for (const Evento& e : it->second)
        if (e.ejecucion_id >= desde && casos_.caso(clave, e.ejecucion_id).episodio.desde == desde) vigente = &e;
    return vigente && vigente->asignacion ? vigente->responsable : std::string();
}

}  // namespace core::servicios::ciclo_casos
