/*
 * Leaves a mark that a load is waiting for its analysis, as one inserted or updated row of
 * analisis_cargas. The newest run of the company and the counts of the load's sales are read
 * first, gathered in a MarcaPendiente, bound to the row and then returned, so that the caller
 * holds the same values as the store. The load's sales must already be stored when the mark is
 * made, or the counts miss them, and the next run must not be, or it would be taken for the run
 * before the load.
 */
#include "core/servicios/evolucion/orquestador_evolucion_pendiente.hpp"

#include <SQLiteCpp/Statement.h>

#include "core/almacen/database.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

namespace {

SQLite::Database _conectar() { return sqlite_context::abrir_analisis(database::DB_PATH()); }

}  // namespace

nlohmann::ordered_json a_json(const MarcaPendiente& m) {
    nlohmann::ordered_json j;
    j["estado"] = m.estado;
    j["carga_id"] = m.carga_id;
    // The key stays in the record even without a value: nullptr becomes a JSON null.
    j["ejecucion_antes_id"] = m.ejecucion_antes_id ? nlohmann::ordered_json(*m.ejecucion_antes_id) : nullptr;
    j["corte_antes"] = m.corte_antes ? nlohmann::ordered_json(*m.corte_antes) : nullptr;
    j["movimientos_nuevos"] = m.movimientos_nuevos;
    j["clientes_con_actividad"] = m.clientes_con_actividad;
    return j;
}

MarcaPendiente marcar_analisis_pendiente(std::int64_t empresa_id, std::int64_t carga_id) {
    return sqlite_context::conexion_cerrada(_conectar(), [&](SQLite::Database& con) {
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        MarcaPendiente m;
        m.carga_id = carga_id;
        {
            SQLite::Statement q(con,
                                "SELECT ejecucion_id, fecha_corte_datos FROM ejecuciones_orbel WHERE empresa_id=? "
                                "ORDER BY ejecucion_id DESC LIMIT 1");
            q.bind(1, empresa_id);
            // A company without runs leaves both optionals empty; a run stored without a cut
            // leaves only corte_antes empty.
            if (q.executeStep()) {
                m.ejecucion_antes_id = q.getColumn(0).getInt64();
                if (!q.getColumn(1).isNull()) m.corte_antes = q.getColumn(1).getString();
            }
        }
        {
            SQLite::Statement q(
                con, "SELECT COUNT(*),COUNT(DISTINCT cliente_id_orbel) FROM ventas WHERE empresa_id=? AND carga_id=?");
            q.bind(1, empresa_id);
            q.bind(2, carga_id);
            // An aggregate without GROUP BY gives one row even when no sale matches, so the step's
            // result needs no check and an empty load counts 0 and 0.
            q.executeStep();
            m.movimientos_nuevos = q.getColumn(0).isNull() ? 0 : q.getColumn(0).getInt64();
            m.clientes_con_actividad = q.getColumn(1).isNull() ? 0 : q.getColumn(1).getInt64();
        }
        // Marking the same load again rewrites its row instead of failing on carga_id.
        SQLite::Statement ins(
            con,
            "INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, origen_analisis, "
            "ejecucion_antes_id, corte_antes, movimientos_nuevos, clientes_con_actividad, "
            "version_motor_evolucion) VALUES (?, ?, 'PENDIENTE', 'AUTOMATICO_CARGA', ?, ?, ?, ?, ?) "
            "ON CONFLICT(carga_id) DO UPDATE SET estado_analisis='PENDIENTE', "
            "origen_analisis=excluded.origen_analisis, ejecucion_antes_id=excluded.ejecucion_antes_id, "
            "corte_antes=excluded.corte_antes, movimientos_nuevos=excluded.movimientos_nuevos, "
            "clientes_con_actividad=excluded.clientes_con_actividad, "
            "version_motor_evolucion=excluded.version_motor_evolucion, mensaje_error=NULL");
        ins.bind(1, carga_id);
        ins.bind(2, empresa_id);
        // Calling bind with the index alone stores NULL.
        if (m.ejecucion_antes_id) ins.bind(3, *m.ejecucion_antes_id);
        else ins.bind(3);
        if (m.corte_antes) ins.bind(4, *m.corte_antes);
        else ins.bind(4);
        ins.bind(5, m.movimientos_nuevos);
        ins.bind(6, m.clientes_con_actividad);
        ins.bind(7, std::string(VERSION));
        ins.exec();
        return m;
    });
}

}  // namespace core::servicios::orquestador_evolucion_v1
