/*
 * Decides which sale lines count as real sales and keeps one classification row per line that was
 * billed at a symbolic amount or judged by the user. The clause builders nest: the document-state
 * test sits inside the basic sale test, which sits inside the full test that also consults
 * ventas_clasificacion_comercial. The automatic pass writes provisional rows to that table,
 * confirmar overrides them with the user's decision, and the full condition and the summary read
 * them back. Each database operation runs the schema step inside its atomic step, before it
 * prepares its first statement.
 */
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"

#include <SQLiteCpp/Statement.h>
#include <unicode/uchar.h>

#include <vector>

#include "core/almacen/lineas_carga.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::clasificacion_comercial_ventas_v1 {

namespace {

using core::sqlite_context::Transaccion;

// Ratios sit on their bound when they differ from it by rounding only.
constexpr double TOLERANCIA_RATIO = 1e-9;

// The alias is pasted into SQL text, where a bound parameter cannot stand for a name, so every
// code point other than an underscore, letter or digit is dropped: "v.x" becomes "vx" and "--"
// becomes "v". Letters outside ASCII pass as well, because the test is the Unicode one. Cleaning a
// cleaned alias changes nothing, so the clause builders can pass theirs to one another.
std::string alias_seguro(std::string_view alias) {
    std::u32string limpio;
    for (char32_t c : core::plataforma::a_codigos(alias)) {
        if (c == U'_' || u_isalnum(static_cast<UChar32>(c))) limpio.push_back(c);
    }
    if (limpio.empty()) return "v";
    return core::plataforma::desde_codigos(limpio);
}

}  // namespace

// The whole test is wrapped in parentheses because it contains an OR and callers join it with AND.
// " anulada " holds an L, so it goes on to be trimmed and upper-cased, matches ANULADA and is left
// out; "FACTURADO" has no L and passes on the first half alone. A new cancelled state without an L
// would slip through that first half, so adding one to the list means changing the GLOB too.
std::string clausula_documento_vigente(std::string_view alias) {
    const std::string a = alias_seguro(alias);
    // Every cancelled state holds an L: a state without one is current without
    // trimming and upper-casing it (the costly part of a pass over the lines).
    return "(NOT (COALESCE(" + a + ".estado_documento,'') GLOB '*[Ll]*') OR UPPER(TRIM(COALESCE(" + a +
           ".estado_documento,''),char(32,9,10,11,12,13,160))) NOT IN "
           "('CANCELADO','CANCELADA','ANULADO','ANULADA','CANCELLED'))";
}

std::string _ahora() { return core::plataforma::ahora_iso_local(); }

// A null quantity or net amount is read as 0 and fails its test, so returns, free lines and
// incomplete lines are all left out. A null tratamiento_movimiento makes the comparison null,
// which a WHERE also treats as not met.
std::string clausula_venta_real_sin_bonificacion(std::string_view alias) {
    const std::string a = alias_seguro(alias);
    std::string c;
    c += a + ".tratamiento_movimiento='VENTA'\n";
    c += "        AND COALESCE(" + a + ".cantidad,0)>0\n";
    c += "        AND COALESCE(" + a + ".venta_neta,0)>0\n";
    c += "        AND " + clausula_documento_vigente(a);
    return c;
}

// The bonus test is a NOT EXISTS, so a line with no classification row still counts as a real
// sale, and so does one the user confirmed as such. Only the two bonus classes take a line out.
// The class names are spliced in as quoted literals, which leaves the caller's placeholder
// numbering unchanged; they must stay free of quote characters.
std::string clausula_venta_real(std::string_view alias) {
    const std::string a = alias_seguro(alias);
    std::string c = clausula_venta_real_sin_bonificacion(a) + "\n";
    c += "        AND NOT EXISTS (\n";
    c += "            SELECT 1 FROM ventas_clasificacion_comercial vcc\n";
    c += "            WHERE vcc.venta_id=" + a + ".venta_id\n";
    c += "              AND vcc.clasificacion IN ('" + std::string(CLASE_POSIBLE) + "','" +
         std::string(CLASE_CONFIRMADA) + "')\n";
    c += "        )";
    return c;
}

bool es_venta_real_elegible(SQLite::Database& con, std::int64_t venta_id) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        // The condition names ventas_clasificacion_comercial, and SQLite refuses to prepare a
        // statement on a table that does not exist, so the schema step has to come first.
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        SQLite::Statement s(con,
                            "SELECT 1 FROM ventas v WHERE v.venta_id=? AND " + clausula_venta_real("v") + " LIMIT 1");
        s.bind(1, static_cast<int64_t>(venta_id));
        return s.executeStep();
    });
}

// Works in two passes: it gathers the candidate lines from ventas, then inserts or refreshes a row
// for each. A candidate has a cost of at least 1, a net amount above 0 and up to 1, and a net/cost
// ratio of at most 0.01. Net 1.00 on cost 250 gives 0.004 and qualifies; net 1.00 on cost 50 gives
// 0.02 and does not; net 0.50 on cost 50 sits on the bound and qualifies.
ResumenClasificacion clasificar_posibles_bonificaciones(SQLite::Database& con, std::int64_t empresa_id,
                                                        std::optional<std::int64_t> carga_id) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        ResumenClasificacion r;
        r.version = std::string(VERSION);

        struct Candidata {
            std::int64_t venta_id;
            std::int64_t empresa_id;
            std::optional<std::int64_t> carga_id;
            double ratio;
        };
        // The inner block closes the reading statement before the first write, so the loop further
        // down works from this list and not from an open cursor.
        std::vector<Candidata> candidatas;
        {
            const auto dias = carga_id ? lineas_carga::dias_de_la_carga(con, empresa_id, *carga_id) : std::nullopt;
            // The minimum-cost test also keeps the divisor away from zero. Should the ratio be
            // computed for a zero cost anyway, SQLite yields null instead of an error, and a null
            // comparison does not select the line.
            std::string sql =
                "SELECT v.venta_id, v.empresa_id, v.carga_id, "
                "CAST(COALESCE(v.venta_neta,0) AS REAL)/COALESCE(v.costo_total,0) AS "
                "ratio "
                "FROM ventas v WHERE " +
                // A load's own lines are told first: the other tests are not
                // evaluated for every line of the history.
                std::string(carga_id ? "v.carga_id=? AND " : "") + "v.empresa_id=?" +
                lineas_carga::clausula_dias(dias, "v") +
                " AND v.tratamiento_movimiento='VENTA' "
                "AND COALESCE(v.cantidad,0)>0 AND COALESCE(v.venta_neta,0)>0 "
                "AND COALESCE(v.costo_total,0)>=? AND " +
                clausula_documento_vigente("v") +
                " AND COALESCE(v.venta_neta,0)<=? "
                "AND CAST(COALESCE(v.venta_neta,0) AS "
                "REAL)/COALESCE(v.costo_total,0)<=?";
            sql += " ORDER BY v.venta_id";
            SQLite::Statement s(con, sql);
            // k is the number of the last placeholder bound, and the binds must follow the order
            // in the text: load if given, company, days, minimum cost, maximum amount, maximum
            // ratio. enlazar_dias is handed the next free position and its result is taken as the
            // next free one after the days, hence the + 1 and - 1.
            int k = 0;
            if (carga_id) s.bind(++k, static_cast<int64_t>(*carga_id));
            s.bind(++k, static_cast<int64_t>(empresa_id));
            k = lineas_carga::enlazar_dias(s, k + 1, dias) - 1;
            s.bind(++k, COSTO_MINIMO);
            s.bind(++k, IMPORTE_SIMBOLICO_MAX);
            s.bind(++k, RATIO_VENTA_COSTO_MAX + TOLERANCIA_RATIO);
            while (s.executeStep()) {
                // The line's own load is kept, null included, because it is copied into the
                // classification row; it is not the function's carga_id argument, which may be
                // absent.
                Candidata c{s.getColumn(0).getInt64(), s.getColumn(1).getInt64(), std::nullopt,
                            s.getColumn(3).isNull() ? 0.0 : s.getColumn(3).getDouble()};
                if (!s.getColumn(2).isNull()) c.carga_id = s.getColumn(2).getInt64();
                candidatas.push_back(c);
            }
        }

        SQLite::Statement leer(con,
                               "SELECT clasificacion, COALESCE(confirmacion_usuario,0) "
                               "FROM ventas_clasificacion_comercial WHERE venta_id=?");
        SQLite::Statement insertar(con,
                                   "INSERT INTO ventas_clasificacion_comercial (venta_id, "
                                   "empresa_id, carga_id, clasificacion, "
                                   "clasificacion_auto, confirmacion_usuario, motivo, version_regla, "
                                   "ratio_venta_costo, "
                                   "fecha_clasificacion) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?)");
        SQLite::Statement actualizar(con,
                                     "UPDATE ventas_clasificacion_comercial SET clasificacion=?, "
                                     "clasificacion_auto=?, motivo=?, version_regla=?, ratio_venta_costo=?, "
                                     "fecha_clasificacion=? WHERE venta_id=?");
        const std::string clase(CLASE_POSIBLE);
        const std::string motivo(MOTIVO_AUTOMATICO);
        const std::string version(VERSION);
        for (const Candidata& c : candidatas) {
            ++r.candidatas;
            // The three statements are prepared once and reused for every candidate. SQLite
            // rejects a bind on a statement that has been stepped and not reset, so each one is
            // reset before its new values go in.
            leer.reset();
            leer.bind(1, static_cast<int64_t>(c.venta_id));
            if (!leer.executeStep()) {
                insertar.reset();
                insertar.bind(1, static_cast<int64_t>(c.venta_id));
                insertar.bind(2, static_cast<int64_t>(c.empresa_id));
                sqlite_context::enlazar(insertar, 3, c.carga_id);
                insertar.bind(4, clase);
                insertar.bind(5, clase);
                insertar.bind(6, motivo);
                insertar.bind(7, version);
                insertar.bind(8, c.ratio);
                insertar.bind(9, _ahora());
                insertar.exec();
                ++r.insertadas;
                continue;
            }
            // Counted before the confirmation is looked at, so candidatas always equals insertadas
            // plus existentes.
            ++r.existentes;
            const bool confirmada = leer.getColumn(1).getInt64() != 0;
            // The user's decision outranks the rule: without this skip, the next pass would turn a
            // confirmed real sale back into a possible bonus.
            if (confirmada) continue;
            // An unconfirmed row is rewritten with the current ratio, rule version and time, so it
            // follows later changes in the line's cost or amount.
            actualizar.reset();
            actualizar.bind(1, clase);
            actualizar.bind(2, clase);
            actualizar.bind(3, motivo);
            actualizar.bind(4, version);
            actualizar.bind(5, c.ratio);
            actualizar.bind(6, _ahora());
            actualizar.bind(7, static_cast<int64_t>(c.venta_id));
            actualizar.exec();
        }
        return r;
    });
}

// Upserts on venta_id, so a line can be confirmed whether or not the automatic pass ever marked
// it, and a later confirmation replaces an earlier one. On an existing row, clasificacion_auto,
// fecha_clasificacion, the company and the load keep their stored values, which preserves what the
// rule had said.
Confirmacion confirmar(SQLite::Database& con, std::int64_t venta_id, bool es_bonificacion, std::string_view usuario) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        SQLite::Statement linea(con,
                                "SELECT empresa_id, carga_id, venta_neta, "
                                "costo_total FROM ventas WHERE venta_id=?");
        linea.bind(1, static_cast<int64_t>(venta_id));
        if (!linea.executeStep()) throw core::plataforma::ErrorValor("La venta indicada no existe.");
        // These column objects refer to the current row of `linea`, so that statement must not be
        // stepped or reset until both have been bound below.
        const auto empresa = linea.getColumn(0);
        const auto carga = linea.getColumn(1);
        const double neta = linea.getColumn(2).isNull() ? 0.0 : linea.getColumn(2).getDouble();
        // Stays empty, and is stored as null, when the cost is null or zero. Net 5 on cost 200
        // stores 0.025; a null net amount counts as 0.
        std::optional<double> ratio;
        if (!linea.getColumn(3).isNull() && linea.getColumn(3).getDouble() != 0.0)
            ratio = neta / linea.getColumn(3).getDouble();

        const std::string clase(es_bonificacion ? CLASE_CONFIRMADA : CLASE_VENTA_REAL);
        // Taken once so that the classification and confirmation times of a new row are identical.
        const std::string ahora = _ahora();
        SQLite::Statement s(con,
                            "INSERT INTO ventas_clasificacion_comercial (venta_id, "
                            "empresa_id, carga_id, clasificacion, "
                            "clasificacion_auto, confirmacion_usuario, motivo, version_regla, "
                            "ratio_venta_costo, "
                            "fecha_clasificacion, fecha_confirmacion, usuario_confirmacion) "
                            "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT(venta_id) DO UPDATE SET "
                            "clasificacion=excluded.clasificacion, confirmacion_usuario=1, "
                            "motivo=excluded.motivo, version_regla=excluded.version_regla, "
                            "ratio_venta_costo=excluded.ratio_venta_costo, "
                            "fecha_confirmacion=excluded.fecha_confirmacion, "
                            "usuario_confirmacion=excluded.usuario_confirmacion");
        s.bind(1, static_cast<int64_t>(venta_id));
        // A bind with a position and no value stores null, so a sale without company or load keeps
        // that gap instead of getting a 0.
        if (empresa.isNull()) s.bind(2);
        else s.bind(2, empresa.getInt64());
        if (carga.isNull()) s.bind(3);
        else s.bind(3, carga.getInt64());
        s.bind(4, clase);
        // Matters for a new row only: a confirmed bonus records the possible-bonus class as its
        // automatic one, and a real sale records null.
        if (es_bonificacion) s.bind(5, std::string(CLASE_POSIBLE));
        else s.bind(5);
        s.bind(6, es_bonificacion ? "Confirmación manual de bonificación." : "Confirmación manual de venta real.");
        s.bind(7, std::string(VERSION));
        sqlite_context::enlazar(s, 8, ratio);
        s.bind(9, ahora);
        s.bind(10, ahora);
        s.bind(11, std::string(usuario));
        s.exec();
        return Confirmacion{venta_id, clase};
    });
}

// The company is matched on the classification row, and the inner join drops rows whose sale no
// longer exists. Lines without a client add to registros but not to clientes, since
// COUNT(DISTINCT) ignores nulls. TOTAL always gives a real number, 0.0 at the least. A class with
// no rows is absent from the map, so callers must not expect every class.
std::map<std::string, ResumenClase> resumen(SQLite::Database& con, std::int64_t empresa_id) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        SQLite::Statement s(con,
                            "SELECT c.clasificacion, COUNT(*), COUNT(DISTINCT v.cliente_id_orbel), "
                            "TOTAL(COALESCE(v.costo_total,0)) "
                            "FROM ventas_clasificacion_comercial c JOIN ventas v ON "
                            "v.venta_id=c.venta_id "
                            "WHERE c.empresa_id=? GROUP BY c.clasificacion ORDER BY "
                            "c.clasificacion");
        s.bind(1, static_cast<int64_t>(empresa_id));
        std::map<std::string, ResumenClase> r;
        while (s.executeStep()) {
            r[s.getColumn(0).getString()] =
                ResumenClase{s.getColumn(1).getInt64(), s.getColumn(2).getInt64(), s.getColumn(3).getDouble()};
        }
        return r;
    });
}

}  // namespace core::servicios::clasificacion_comercial_ventas_v1
