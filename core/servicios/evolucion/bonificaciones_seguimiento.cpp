/*
 * Follows up bonus sales in two steps over one table of records. The first step opens a record per
 * bonus and horizon, with a limit day and the state EN_OBSERVACION. The second picks the open
 * records whose limit day the cut has reached, looks at what the same client really bought between
 * the bonus and that limit, and moves each to one of two final states. The steps share no memory,
 * only the stored rows, so a bonus has to be prepared before it can be evaluated. Each step does
 * its reads and writes inside one atomic step.
 */
#include "core/servicios/evolucion/bonificaciones_seguimiento.hpp"

#include <SQLiteCpp/Statement.h>

#include <vector>

#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::bonificaciones_seguimiento_v1 {

namespace ccv = clasificacion_comercial_ventas_v1;
using core::sqlite_context::Transaccion;

// Reads the matching bonus sales first, then runs one insert per sale and horizon. Running it
// again is harmless: a record that already exists is ignored, so its state and the classification
// stored with it stay as they were, even if the sale has since been reclassified.
ResultadoPreparacion preparar_eventos(SQLite::Database& con, std::int64_t empresa_id,
                                      std::optional<std::int64_t> carga_id) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        // Comes before any statement is prepared, because SQLite refuses to prepare one that names
        // a missing table.
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        struct Bonificacion {
            std::int64_t venta_id;
            std::string clasificacion;
            bool fecha_valida;
        };
        // The rows are copied out and the reading statement is closed before the inserts begin.
        std::vector<Bonificacion> ventas;
        {
            std::string sql =
                "SELECT c.venta_id, c.clasificacion, date(v.fecha) FROM ventas_clasificacion_comercial c "
                "JOIN ventas v ON v.venta_id=c.venta_id WHERE c.empresa_id=? AND c.clasificacion IN (?,?)";
            // The fourth parameter exists only when a load was given, so the bind below depends on
            // the same condition.
            if (carga_id) sql += " AND c.carga_id=?";
            SQLite::Statement s(con, sql);
            s.bind(1, static_cast<int64_t>(empresa_id));
            s.bind(2, std::string(ccv::CLASE_POSIBLE));
            s.bind(3, std::string(ccv::CLASE_CONFIRMADA));
            if (carga_id) s.bind(4, static_cast<int64_t>(*carga_id));
            while (s.executeStep())
                ventas.push_back({s.getColumn(0).getInt64(), s.getColumn(1).getString(), !s.getColumn(2).isNull()});
        }
        // The limit day is computed by SQLite from the sale date: with a horizon of 30 the
        // modifier becomes '+30 days', and a sale of 2024-01-31 gets the limit 2024-03-01.
        SQLite::Statement ins(con,
                              "INSERT OR IGNORE INTO bonificaciones_evaluacion (bonificacion_venta_id, horizonte_dias, "
                              "clasificacion_origen, fecha_limite, estado_evaluacion) "
                              "SELECT ?, ?, ?, date(v.fecha, '+' || ? || ' days'), 'EN_OBSERVACION' "
                              "FROM ventas v WHERE v.venta_id=?");
        ResultadoPreparacion r;
        r.version = std::string(VERSION);
        r.bonificaciones = static_cast<std::int64_t>(ventas.size());
        for (const auto& b : ventas) {
            // date() gives NULL for a text it cannot read as a day, and no limit could be derived
            // from it. Records of earlier sales may already be inserted here; the exception leaves
            // the atomic step, which undoes them.
            if (!b.fecha_valida)
                throw core::plataforma::ErrorValor("La bonificación " + std::to_string(b.venta_id) +
                                                   " no tiene una fecha de venta válida.");
            for (const int h : HORIZONTES) {
                ins.reset();
                ins.bind(1, static_cast<int64_t>(b.venta_id));
                ins.bind(2, h);
                ins.bind(3, b.clasificacion);
                ins.bind(4, h);
                ins.bind(5, static_cast<int64_t>(b.venta_id));
                ins.exec();
                // Counts attempts, so it also grows when the insert was ignored.
                ++r.evaluaciones_preparadas;
            }
        }
        return r;
    });
}

// Settles each due record once: only EN_OBSERVACION rows are selected, so a sale stored after its
// record was settled does not change the result.
ResultadoEvaluacion evaluar_pendientes(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::string> corte,
                                       std::int64_t limite) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        if (!corte) {
            // The default cut considers every sale of the company, bonus lines included, not just
            // real ones.
            SQLite::Statement s(con, "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id=?");
            s.bind(1, static_cast<int64_t>(empresa_id));
            if (s.executeStep() && !s.getColumn(0).isNull()) corte = s.getColumn(0).getString();
        }
        ResultadoEvaluacion r;
        // A company without dated sales has no cut; the result goes back with no version and zero
        // counts.
        if (!corte || corte->empty()) return r;
        r.version = std::string(VERSION);

        struct Pendiente {
            std::int64_t venta_id;
            std::int64_t horizonte;
            std::string limite;
            std::int64_t cliente;
            std::optional<std::int64_t> producto;
            std::string fecha;
            std::string familia;
        };
        // Due records are collected before the updates, which change the very state this query
        // filters on. Records beyond the limit stay open for a later call.
        std::vector<Pendiente> pendientes;
        {
            SQLite::Statement s(con,
                                "SELECT b.bonificacion_venta_id, b.horizonte_dias, date(b.fecha_limite), "
                                "v.cliente_id_orbel, v.producto_id_orbel, date(v.fecha), COALESCE(p.familia,'') "
                                "FROM bonificaciones_evaluacion b JOIN ventas v ON v.venta_id=b.bonificacion_venta_id "
                                "LEFT JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel "
                                "WHERE v.empresa_id=? AND b.estado_evaluacion='EN_OBSERVACION' "
                                "AND date(b.fecha_limite)<=date(substr(?,1,10)) ORDER BY b.fecha_limite LIMIT ?");
            s.bind(1, static_cast<int64_t>(empresa_id));
            s.bind(2, *corte);
            s.bind(3, static_cast<int64_t>(limite));
            while (s.executeStep()) {
                Pendiente p{s.getColumn(0).getInt64(),
                            s.getColumn(1).getInt64(),
                            s.getColumn(2).getString(),
                            s.getColumn(3).getInt64(),
                            std::nullopt,
                            s.getColumn(5).getString(),
                            s.getColumn(6).getString()};
                if (!s.getColumn(4).isNull()) p.producto = s.getColumn(4).getInt64();
                pendientes.push_back(std::move(p));
            }
        }
        // The window leaves out the bonus day and includes the limit day. For a bonus of
        // 2024-03-01 with horizon 30, a sale on 2024-03-01 does not count, while one on 2024-03-31
        // does, at 30 days. The order by date and id makes the first row the first later sale.
        SQLite::Statement posteriores(
            con,
            "SELECT v.venta_id, date(v.fecha), v.producto_id_orbel, v.venta_neta, COALESCE(p.familia,''), "
            "CAST(julianday(date(v.fecha)) - julianday(?) AS INTEGER) "
            "FROM ventas v LEFT JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel "
            "WHERE v.empresa_id=? AND v.cliente_id_orbel=? AND date(v.fecha)>? AND date(v.fecha)<=? AND " +
                ccv::clausula_venta_real("v") + " ORDER BY date(v.fecha), v.venta_id");
        SQLite::Statement sin_venta(con,
                                    "UPDATE bonificaciones_evaluacion SET estado_evaluacion='SIN_VENTA_POSTERIOR', "
                                    "fecha_actualizacion=CURRENT_TIMESTAMP WHERE bonificacion_venta_id=? AND "
                                    "horizonte_dias=?");
        SQLite::Statement con_venta(
            con,
            "UPDATE bonificaciones_evaluacion SET estado_evaluacion='VENTA_POSTERIOR_DETECTADA', "
            "primera_venta_posterior_id=?, fecha_primera_venta=?, dias_hasta_venta=?, "
            "venta_posterior_acumulada=?, mismo_sku=?, misma_familia=?, "
            "fecha_actualizacion=CURRENT_TIMESTAMP WHERE bonificacion_venta_id=? AND "
            "horizonte_dias=?");
        // Each horizon is judged alone: a single real sale on day 45 leaves the 30-day record
        // without a later sale, while the 60 and 90-day records both store 45 days.
        for (const auto& p : pendientes) {
            // A statement that has been stepped must be reset before its parameters can be bound
            // again.
            posteriores.reset();
            posteriores.bind(1, p.fecha);
            posteriores.bind(2, static_cast<int64_t>(empresa_id));
            posteriores.bind(3, static_cast<int64_t>(p.cliente));
            posteriores.bind(4, p.fecha);
            posteriores.bind(5, p.limite);
            bool hay = false, mismo_sku = false, misma_familia = false;
            std::int64_t primera = 0, dias = 0;
            std::string fecha_primera;
            double acumulada = 0.0;
            while (posteriores.executeStep()) {
                // Only the first row gives the id, date and days; the amount and both matches
                // below take in the whole window.
                if (!hay) {
                    primera = posteriores.getColumn(0).getInt64();
                    fecha_primera = posteriores.getColumn(1).getString();
                    dias = posteriores.getColumn(5).getInt64();
                }
                hay = true;
                if (!posteriores.getColumn(3).isNull()) acumulada += posteriores.getColumn(3).getDouble();
                if (p.producto && !posteriores.getColumn(2).isNull() &&
                    posteriores.getColumn(2).getInt64() == *p.producto)
                    mismo_sku = true;
                // A missing family is read as empty text, so two products without one are not
                // taken as the same family.
                if (!p.familia.empty() && posteriores.getColumn(4).getString() == p.familia) misma_familia = true;
            }
            if (!hay) {
                sin_venta.reset();
                sin_venta.bind(1, static_cast<int64_t>(p.venta_id));
                sin_venta.bind(2, static_cast<int64_t>(p.horizonte));
                sin_venta.exec();
            } else {
                // Counts records, not bonuses: one bonus can add up to three.
                ++r.con_venta_posterior;
                con_venta.reset();
                con_venta.bind(1, static_cast<int64_t>(primera));
                con_venta.bind(2, fecha_primera);
                con_venta.bind(3, static_cast<int64_t>(dias));
                con_venta.bind(4, acumulada);
                con_venta.bind(5, mismo_sku ? 1 : 0);
                con_venta.bind(6, misma_familia ? 1 : 0);
                con_venta.bind(7, static_cast<int64_t>(p.venta_id));
                con_venta.bind(8, static_cast<int64_t>(p.horizonte));
                con_venta.exec();
            }
        }
        r.evaluadas = static_cast<std::int64_t>(pendientes.size());
        return r;
    });
}

}  // namespace core::servicios::bonificaciones_seguimiento_v1
