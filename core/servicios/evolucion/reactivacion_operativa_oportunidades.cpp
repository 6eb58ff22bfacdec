// Opportunities of earlier runs that a client's new operating stage makes
// stale: the base run stamp, the obsolescence test and the archive.
#include <SQLiteCpp/Statement.h>

#include <set>
#include <utility>

#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/evolucion/reactivacion_operativa.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::reactivacion_operativa_v1 {

namespace {
using core::sqlite_context::Transaccion;
}  // namespace

// Works out which of a client's opportunities belong to the stage before its latest restart, and
// archives those the new run did not find again. The restarts in reactivaciones_clientes are the
// shared state: one step stamps them with the company's highest run id, and the obsolescence test
// later compares an opportunity's run with that stamp. The archiving step does not read the stamp;
// it compares data cut-off dates with the restart date and stores the text built here as the
// reason. Both writing steps run as atomic steps, and the purchase query only reads.
std::string motivo_archivo(const std::string& fecha_reactivacion) {
    return "Archivada por nueva etapa operativa iniciada el " + fecha_reactivacion +
           ". La nueva ejecución no regeneró esta oportunidad con la evidencia posterior a la reactivación.";
}

// Gives one entry per product the client bought on or after the restart day, that day included.
// Purchases are counted as distinct days, so three sale lines on 5 March and one on 9 March give
// compras 2, primera 5 March and ultima 9 March. A client without such sales gives an empty
// vector.
std::vector<CompraPostReactivacion> compras_post_reactivacion(SQLite::Database& con, std::int64_t empresa_id,
                                                              std::int64_t cliente_id,
                                                              const std::string& fecha_reactivacion,
                                                              std::optional<std::int64_t> producto_id) {
    // A product id of 0 means the same as none: the query then covers each product.
    const bool por_producto = producto_id && *producto_id != 0;
    std::string sql =
        "SELECT v.producto_id_orbel, COUNT(DISTINCT date(v.fecha)) AS compras, MIN(date(v.fecha)) AS primera, "
        "MAX(date(v.fecha)) AS ultima FROM ventas v WHERE v.empresa_id=? AND v.cliente_id_orbel=? "
        "AND date(v.fecha)>=date(?) AND " +
        clasificacion_comercial_ventas_v1::clausula_venta_real("v");
    // This must stay the fourth placeholder, because the value is bound by position below; a
    // placeholder inside the real-sale clause would shift it.
    if (por_producto) sql += " AND v.producto_id_orbel=?";
    sql += " GROUP BY v.producto_id_orbel";
    SQLite::Statement s(con, sql);
    s.bind(1, static_cast<int64_t>(empresa_id));
    s.bind(2, static_cast<int64_t>(cliente_id));
    // Keeps the day and drops a time part: "2024-03-05 14:20:00" is bound as "2024-03-05".
    s.bind(3, fecha_reactivacion.substr(0, 10));
    if (por_producto) s.bind(4, static_cast<int64_t>(*producto_id));
    std::vector<CompraPostReactivacion> r;
    while (s.executeStep()) {
        r.push_back({s.getColumn(0).getInt64(), s.getColumn(1).getInt64(), s.getColumn(2).getString(),
                     s.getColumn(3).getString()});
    }
    return r;
}

// Stamps the company's restarts that have no base run yet and returns the highest run id now.
// COALESCE keeps a stamp already set, so repeating the call is harmless: with runs up to 12, an
// empty stamp becomes 12 and a stamp of 9 stays 9. The returned value can therefore differ from
// what a given restart holds.
std::int64_t marcar_base_regla_actual(SQLite::Database& con, std::int64_t empresa_id) {
    // Reading the maximum and writing it form one step, so that a run added in between cannot be
    // left out of the stamp.
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        std::int64_t base = 0;
        {
            SQLite::Statement s(con, "SELECT MAX(ejecucion_id) FROM ejecuciones_orbel WHERE empresa_id=?");
            s.bind(1, static_cast<int64_t>(empresa_id));
            // MAX over no rows still yields one row, holding NULL, so the null test is what leaves
            // the base at 0 for a company without runs.
            if (s.executeStep() && !s.getColumn(0).isNull()) base = s.getColumn(0).getInt64();
        }
        SQLite::Statement u(con,
                            "UPDATE reactivaciones_clientes SET ejecucion_base_regla=COALESCE(ejecucion_base_regla, ?) "
                            "WHERE empresa_id=?");
        u.bind(1, static_cast<int64_t>(base));
        u.bind(2, static_cast<int64_t>(empresa_id));
        u.exec();
        return base;
    });
}

// Tells whether an opportunity comes from a run no later than the base stamped on its client's
// latest restart. The company is taken from the argument, then from the opportunity, then from its
// run, and is 1 when none of them gives it.
Obsolescencia oportunidad_obsoleta_por_reactivacion(SQLite::Database& con, const OportunidadRef& opp,
                                                    std::optional<std::int64_t> empresa_id) {
    if (!opp.cliente_id_orbel) return {};
    std::optional<std::int64_t> empresa = empresa_id ? empresa_id : opp.empresa_id;
    if (!empresa && opp.ejecucion_id) {
        empresa = 1;
        try {
            SQLite::Statement s(con, "SELECT empresa_id FROM ejecuciones_orbel WHERE ejecucion_id=?");
            s.bind(1, static_cast<int64_t>(*opp.ejecucion_id));
            if (s.executeStep() && !s.getColumn(0).isNull()) empresa = s.getColumn(0).getInt64();
        } catch (const std::exception&) {
            empresa = 1;  // an unreadable run counts as company 1
        }
    }
    // Also covers an opportunity with neither company nor run, which skipped the lookup above.
    if (!empresa || *empresa == 0) empresa = 1;

    Obsolescencia r;
    r.reactivacion = ultima_reactivacion_cliente(con, *empresa, *opp.cliente_id_orbel);
    // A restart not yet stamped gives no verdict, but the caller still receives the restart
    // itself.
    if (!r.reactivacion || !r.reactivacion->ejecucion_base_regla) return r;
    const std::int64_t ejecucion = opp.ejecucion_id.value_or(0);
    // The base run itself counts as old: with base 12, run 12 is obsolete and run 13 is not. An
    // opportunity without a run counts as run 0, so a base of 0 or more makes it obsolete.
    r.obsoleta = ejecucion <= *r.reactivacion->ejecucion_base_regla;
    return r;
}

// Goes through the company's restarted clients and archives the latest earlier occurrence of each
// key that the new run did not produce again. The new run's opportunities must be stored before
// this is called, since a key missing from them is taken as not regenerated. Returns how many rows
// were added to the archive.
ResultadoArchivo archivar_oportunidades_previas(SQLite::Database& con, std::int64_t empresa_id,
                                                std::int64_t ejecucion_nueva_id) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        ResultadoArchivo r;
        std::vector<std::pair<std::int64_t, std::string>> reactivados;
        {
            // Several restarts of one client reduce to the newest day; a client whose dates SQLite
            // cannot read gives NULL and is skipped.
            SQLite::Statement s(con,
                                "SELECT cliente_id_orbel, MAX(date(fecha_reactivacion)) FROM reactivaciones_clientes "
                                "WHERE empresa_id=? GROUP BY cliente_id_orbel");
            s.bind(1, static_cast<int64_t>(empresa_id));
            while (s.executeStep()) {
                if (s.getColumn(1).isNull()) continue;
                std::string fecha = s.getColumn(1).getString();
                if (fecha.empty()) continue;
                reactivados.emplace_back(s.getColumn(0).getInt64(), fecha.substr(0, 10));
            }
        }
        if (reactivados.empty()) return r;

        // The client is part of the key, so the same clave_oportunidad found for another client
        // does not keep this one from being archived.
        std::set<std::pair<std::int64_t, std::string>> claves_nuevas;
        {
            SQLite::Statement s(con,
                                "SELECT cliente_id_orbel,clave_oportunidad FROM oportunidades WHERE ejecucion_id=? "
                                "AND clave_oportunidad IS NOT NULL");
            s.bind(1, static_cast<int64_t>(ejecucion_nueva_id));
            while (s.executeStep()) claves_nuevas.emplace(s.getColumn(0).getInt64(), s.getColumn(1).getString());
        }

        // The latest earlier occurrence of each key of the client; only one
        // whose run saw no data after the restart describes the stage the
        // restart closed (one found since belongs to the new stage).
        SQLite::Statement previas(con,
                                  "SELECT oportunidad_id, clave_oportunidad, fecha_corte_datos FROM ("
                                  " SELECT o.oportunidad_id, o.clave_oportunidad, e.fecha_corte_datos,"
                                  "  ROW_NUMBER() OVER (PARTITION BY o.clave_oportunidad ORDER BY"
                                  "   datetime(COALESCE(o.fecha_deteccion,'')) DESC, o.oportunidad_id DESC) AS n"
                                  " FROM oportunidades o JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id"
                                  " WHERE e.empresa_id=? AND o.cliente_id_orbel=? AND o.ejecucion_id<?"
                                  "  AND COALESCE(o.clave_oportunidad,'')<>''"
                                  ") WHERE n=1 AND date(fecha_corte_datos)<=date(?)");
        // A row that would break a uniqueness constraint of the archive is skipped without an
        // error, and exec then returns 0, so it adds nothing to the count.
        SQLite::Statement archivar(con,
                                   "INSERT OR IGNORE INTO oportunidades_archivadas_reactivacion (oportunidad_id, "
                                   "empresa_id, cliente_id_orbel, clave_oportunidad, fecha_reactivacion, motivo) "
                                   "VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& [cliente, fecha] : reactivados) {
            std::vector<std::pair<std::int64_t, std::string>> filas;
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            previas.reset();
            previas.bind(1, static_cast<int64_t>(empresa_id));
            previas.bind(2, static_cast<int64_t>(cliente));
            previas.bind(3, static_cast<int64_t>(ejecucion_nueva_id));
            // The date is tested after the latest occurrence is picked. With a restart on 10 March
            // and a key found with cut-offs 1 March and, later, 20 March, the later one is picked
            // and fails the test, so neither is archived.
            previas.bind(4, fecha);
            while (previas.executeStep())
                filas.emplace_back(previas.getColumn(0).getInt64(), previas.getColumn(1).getString());
            for (const auto& [oportunidad, clave] : filas) {
                if (claves_nuevas.contains({cliente, clave})) continue;
                archivar.reset();
                archivar.bind(1, static_cast<int64_t>(oportunidad));
                archivar.bind(2, static_cast<int64_t>(empresa_id));
                archivar.bind(3, static_cast<int64_t>(cliente));
                archivar.bind(4, clave);
                archivar.bind(5, fecha);
                archivar.bind(6, motivo_archivo(fecha));
                r.archivadas += archivar.exec();
            }
        }
        return r;
    });
}

}  // namespace core::servicios::reactivacion_operativa_v1
