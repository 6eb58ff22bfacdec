#include "core/servicios/reglas/ciclo_casos_credito.hpp"

#include <SQLiteCpp/Statement.h>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

CreditoPorCarga::CreditoPorCarga(SQLite::Database& con, const LectorCasos& casos) : casos_(casos) {
    const std::int64_t empresa_id = casos.empresa_id();
    if (!lr::tabla_existe(con, "oportunidades")) return;
    if (lr::tabla_existe(con, "analisis_cargas")) {
        const bool con_cargas = lr::tabla_existe(con, "cargas");
        SQLite::Statement s(con, std::string("SELECT a.carga_id, a.ejecucion_antes_id, ") +
                                     (con_cargas ? "c.fecha_carga FROM analisis_cargas a LEFT JOIN cargas c ON "
                                                   "c.carga_id = a.carga_id "
                                                 : "NULL FROM analisis_cargas a ") +
                                     "WHERE a.empresa_id = ? AND a.ejecucion_antes_id IS NOT NULL");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep())
            cargas_[s.getColumn(0).getInt64()] = {s.getColumn(1).getInt64(), lr::valor_columna(s.getColumn(2))};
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
    if (cargas_.empty()) return;
    if (lr::tabla_existe(con, "seguimiento") && lr::tabla_existe(con, "ejecuciones_orbel")) {
        const bool detalles = lr::tabla_existe(con, "seguimiento_detalles");
        const auto detalle = [&](const char* campo) {
            return detalles ? std::string("(SELECT d.") + campo +
                                  " FROM seguimiento_detalles d WHERE d.seguimiento_id = s.seguimiento_id ORDER BY "
                                  "d.rowid DESC LIMIT 1)"
                            : std::string("NULL");
        };
        SQLite::Statement s(con, "SELECT o.clave_oportunidad, o.ejecucion_id, s.fecha, s.usuario, s.estado, " +
                                     detalle("origen") + ", " + detalle("tipo_contacto") +
                                     " FROM seguimiento s JOIN oportunidades o ON o.oportunidad_id = s.oportunidad_id "
                                     "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
                                     "WHERE e.empresa_id = ? AND TRIM(COALESCE(o.clave_oportunidad, '')) <> '' "
                                     "ORDER BY date(s.fecha), s.seguimiento_id");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) {
            const Valor usuario = lr::valor_columna(s.getColumn(3));
            if (!gestion_previa::es_gestion(usuario, lr::valor_columna(s.getColumn(5)),
                                            lr::valor_columna(s.getColumn(6)), lr::valor_columna(s.getColumn(4))))
                continue;
            std::string quien = pf::recortar(lr::texto_o_vacio(usuario));
            if (quien.empty()) continue;
            gestiones_[s.getColumn(0).getString()].push_back(
                {s.getColumn(1).getInt64(), lr::valor_columna(s.getColumn(2)), std::move(quien)});
        }
    }
}

std::optional<std::int64_t> CreditoPorCarga::ejecucion_de_gestion(const std::string& clave, const Valor& fecha) const {
    const auto it = gestiones_.find(clave);
    if (it == gestiones_.end()) return std::nullopt;
    for (const Gestion& g : it->second)
        if (g.fecha == fecha) return g.ejecucion_id;
    return std::nullopt;
}

const CreditoPorCarga::Carga* CreditoPorCarga::carga(std::int64_t carga_id) const {
    const auto it = cargas_.find(carga_id);
    return it == cargas_.end() ? nullptr : &it->second;
}

std::string CreditoPorCarga::responsable(const std::string& clave, std::int64_t carga_id) const {
    const Carga* c = carga(carga_id);
    if (!c) return {};
    const std::int64_t antes = c->ejecucion_antes;
    const std::int64_t desde = casos_.caso(clave, antes).episodio.desde;
    // The owner in force when the load was read: the newest event stored
    // before the load's run; an assignment of an earlier episode was ended.
    if (const auto it = eventos_.find(clave); it != eventos_.end()) {
        const Evento* vigente = nullptr;
        for (const Evento& e : it->second)
            if (e.ejecucion_id <= antes) vigente = &e;
        if (vigente && vigente->asignacion && vigente->ejecucion_id >= desde && !vigente->responsable.empty())
            return vigente->responsable;
    }
    // Nobody owned it then: whoever worked that episode first before the load.
    if (const auto it = gestiones_.find(clave); it != gestiones_.end())
        for (const Gestion& g : it->second)
            if (g.ejecucion_id >= desde && g.ejecucion_id <= antes &&
                gestion_previa::es_previa(g.fecha, {c->confirmacion, std::nullopt}))
                return g.usuario;
    return {};
}

std::optional<std::int64_t> CreditoPorCarga::episodio(const std::string& clave, std::int64_t carga_id) const {
    const Carga* c = carga(carga_id);
    if (!c) return std::nullopt;
    return casos_.caso(clave, c->ejecucion_antes).episodio.desde;
}

bool CreditoPorCarga::episodio_vigente(const std::string& clave, std::int64_t carga_id) const {
    const auto desde = episodio(clave, carga_id);
    return desde && *desde == casos_.caso(clave).episodio.desde;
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
