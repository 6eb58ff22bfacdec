/*
 * Finds the purchases with which a client returns after a long gap, stores them and looks up the
 * latest one. Purchase days are read per client, cleaned, and walked in pairs; each gap is
 * compared with a threshold measured only on the days before it. The detected list is then
 * upserted into reactivaciones_clientes, or simply returned. The lookup prefers that table and
 * repeats the detection on the sales when the table is absent or fails to be read. Threshold and
 * window selection both rely on days that are sorted, distinct and not after the cut, so cleaning
 * has to come first.
 */
#include "core/servicios/evolucion/reactivacion_operativa.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::reactivacion_operativa_v1 {

namespace {

namespace cartera = core::servicios::estado_cartera_v1;
using core::plataforma::texto_iso;
using core::sqlite_context::Transaccion;

// unique drops only adjacent repeats, so the sort must come first. Several purchases on one day
// become one, which keeps gaps of zero days out of the cycle.
void limpiar(std::vector<Fecha>& fechas) {
    std::sort(fechas.begin(), fechas.end());
    fechas.erase(std::unique(fechas.begin(), fechas.end()), fechas.end());
}

// Threshold from purchase days already distinct, ascending and up to the cut.
UmbralHistorico umbral_limpio(std::span<const Fecha> fechas, Fecha corte) {
    const cartera::detalle::Ciclo c = cartera::detalle::medir_ciclo(fechas, corte);
    UmbralHistorico u;
    u.ventana_ciclo = c.ventana;
    // The cycle sets the threshold only when it is present, positive, has a regularity and is not
    // flagged as irregular. By the rule given in the header, a cycle of 10 days gives 90, one of
    // 40 gives 120 and one of 150 gives 365.
    if (c.ciclo && *c.ciclo > 0 && c.regularidad && !c.patron_irregular) {
        u.umbral_dias = cartera::detalle::umbral_historico_ciclo(*c.ciclo);
        u.ciclo_habitual = c.ciclo;
        u.regularidad = c.regularidad;
        u.regla = "CICLO";
    } else {
        // Cycle and regularity stay empty here, while the window tried is still recorded.
        u.umbral_dias = HISTORICA_MAX_DIAS;
        u.regla = "LIMITE_ABSOLUTO";
    }
    return u;
}

// SQLite reads NULL as 0.0, so it is tested first to keep "no value" apart from a real zero.
std::optional<double> real_opcional(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getDouble();
}

std::string texto_o_vacio(const SQLite::Column& c) { return c.isNull() ? std::string() : c.getString(); }

}  // namespace

// A timestamp such as "2024-05-03 10:00:00" is read as its date. Text under ten characters, such
// as "2024-5-3", gives nothing and does not reach the parser.
std::optional<Fecha> _fecha(std::string_view v) {
    if (v.empty()) return std::nullopt;
    const std::string_view diez = v.substr(0, 10);
    if (diez.size() != 10) return std::nullopt;
    return core::plataforma::fecha_desde_iso(diez);
}

// A purchase on the cut day itself stays. The vector is taken by value, so the caller's dates are
// not altered.
std::pair<std::vector<Fecha>, std::string> _ventana_ciclo(std::vector<Fecha> fechas, Fecha corte) {
    std::erase_if(fechas, [&](Fecha f) { return f > corte; });
    limpiar(fechas);
    return cartera::detalle::_seleccionar_ventana(fechas, corte);
}

UmbralHistorico umbral_historico_desde_fechas(std::vector<Fecha> fechas, Fecha corte) {
    std::erase_if(fechas, [&](Fecha f) { return f > corte; });
    limpiar(fechas);
    return umbral_limpio(fechas, corte);
}

// An empty cut means no cut, and a timestamp is shortened to its date before it reaches the query.
std::map<std::int64_t, std::vector<Fecha>> eventos_compra_empresa(SQLite::Database& con, std::int64_t empresa_id,
                                                                  const std::optional<std::string>& corte) {
    std::optional<std::string> c;
    if (corte && !corte->empty()) c = corte->substr(0, 10);
    return cartera::detalle::eventos_compra_por_cliente(con, empresa_id, c);
}

// Walks consecutive purchase days and reports each gap that reaches its threshold. Purchases on
// days 0, 30, 60, 90, 120, 150 and 250 have a cycle of 30 before the last one, so the threshold is
// 90; the gap of 100 makes day 250 a restart with 100 inactive days. With fewer than two distinct
// days the result is empty.
std::vector<ReactivacionCliente> detectar_reactivaciones_fechas(std::int64_t cliente_id, std::vector<Fecha> fechas) {
    limpiar(fechas);
    std::vector<ReactivacionCliente> r;
    for (std::size_t i = 1; i < fechas.size(); ++i) {
        const Fecha previa = fechas[i - 1];
        const std::int32_t hueco = fechas[i] - previa;
        // The span holds the first i days and ends at previa, so the purchase being judged and
        // later ones cannot influence the threshold. It is already sorted and distinct, as
        // umbral_limpio needs.
        const UmbralHistorico u = umbral_limpio(std::span<const Fecha>(fechas.data(), i), previa);
        // A gap equal to the threshold counts as a restart.
        if (static_cast<double>(hueco) < u.umbral_dias) continue;
        ReactivacionCliente x;
        x.cliente_id_orbel = cliente_id;
        x.fecha_reactivacion = texto_iso(fechas[i]);
        x.fecha_ultima_compra_anterior = texto_iso(previa);
        x.dias_inactivo = hueco;
        x.umbral_historica_dias = u.umbral_dias;
        x.ciclo_previo = u.ciclo_habitual;
        x.regularidad_previa = u.regularidad;
        x.regla_umbral = u.regla;
        x.version_regla = std::string(VERSION);
        r.push_back(std::move(x));
    }
    return r;
}

namespace {

// Every restart of every client's purchase days, clients ascending.
std::vector<ReactivacionCliente> detectar_en(std::map<std::int64_t, std::vector<Fecha>> eventos) {
    std::vector<ReactivacionCliente> r;
    for (auto& [cliente, fechas] : eventos) {
        auto de_cliente = detectar_reactivaciones_fechas(cliente, std::move(fechas));
        std::move(de_cliente.begin(), de_cliente.end(), std::back_inserter(r));
    }
    return r;
}

}  // namespace

std::vector<ReactivacionCliente> detectar_reactivaciones_empresa(SQLite::Database& con, std::int64_t empresa_id,
                                                                 const std::optional<std::string>& corte) {
    return detectar_en(eventos_compra_empresa(con, empresa_id, corte));
}

// The sales are read inside the same step that writes. When it opens its own transaction, the
// immediate mode takes the write lock first, so no other connection can change the sales between
// the read and the upsert.
std::vector<ReactivacionCliente> persistir_reactivaciones(SQLite::Database& con, std::int64_t empresa_id,
                                                          const std::optional<std::string>& corte) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        return detalle::persistir_reactivaciones_eventos(con, empresa_id,
                                                         eventos_compra_empresa(con, empresa_id, corte));
    });
}

namespace detalle {

// Opens no transaction of its own, so the caller's must cover the loop for the rows to be stored
// all or none.
std::vector<ReactivacionCliente> persistir_reactivaciones_eventos(SQLite::Database& con, std::int64_t empresa_id,
                                                                  std::map<std::int64_t, std::vector<Fecha>> eventos) {
    {
        auto detectadas = detectar_en(std::move(eventos));
        // The conflict target needs a unique index on company, client and restart date; repeating
        // the detection then updates rows instead of adding them. COALESCE lets a stored base run
        // win: 12 stored and NULL incoming leaves 12. Rows that are no longer detected are not
        // removed.
        SQLite::Statement s(
            con,
            "INSERT INTO reactivaciones_clientes (empresa_id, cliente_id_orbel, fecha_reactivacion, "
            "fecha_ultima_compra_anterior, dias_inactivo, umbral_historica_dias, ciclo_previo, regularidad_previa, "
            "regla_umbral, version_regla, ejecucion_base_regla, fecha_actualizacion) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP) "
            "ON CONFLICT(empresa_id,cliente_id_orbel,fecha_reactivacion) DO UPDATE SET "
            "fecha_ultima_compra_anterior=excluded.fecha_ultima_compra_anterior, "
            "dias_inactivo=excluded.dias_inactivo, umbral_historica_dias=excluded.umbral_historica_dias, "
            "ciclo_previo=excluded.ciclo_previo, regularidad_previa=excluded.regularidad_previa, "
            "regla_umbral=excluded.regla_umbral, version_regla=excluded.version_regla, "
            "ejecucion_base_regla=COALESCE(reactivaciones_clientes.ejecucion_base_regla, "
            "excluded.ejecucion_base_regla), fecha_actualizacion=CURRENT_TIMESTAMP");
        for (const ReactivacionCliente& x : detectadas) {
            // The bindings need no clearing, because all eleven parameters are set again for each
            // row.
            s.reset();
            s.bind(1, static_cast<int64_t>(empresa_id));
            s.bind(2, static_cast<int64_t>(x.cliente_id_orbel));
            s.bind(3, x.fecha_reactivacion);
            s.bind(4, x.fecha_ultima_compra_anterior);
            s.bind(5, static_cast<int64_t>(x.dias_inactivo));
            s.bind(6, x.umbral_historica_dias);
            sqlite_context::enlazar(s, 7, x.ciclo_previo);
            sqlite_context::enlazar(s, 8, x.regularidad_previa);
            s.bind(9, x.regla_umbral);
            s.bind(10, std::string(VERSION));
            sqlite_context::enlazar(s, 11, x.ejecucion_base_regla);
            s.exec();
        }
        // These are the detected values, so a base run kept in the table does not appear in them.
        return detectadas;
    }
}

}  // namespace detalle

std::optional<ReactivacionCliente> ultima_reactivacion_cliente(SQLite::Database& con, std::int64_t empresa_id,
                                                               std::int64_t cliente_id,
                                                               const std::optional<std::string>& corte) {
    const bool hay_corte = corte && !corte->empty();
    try {
        SQLite::Statement existe(con,
                                 "SELECT 1 FROM sqlite_master WHERE type='table' AND name='reactivaciones_clientes'");
        if (existe.executeStep()) {
            std::string sql =
                "SELECT cliente_id_orbel, fecha_reactivacion, fecha_ultima_compra_anterior, dias_inactivo, "
                "umbral_historica_dias, ciclo_previo, regularidad_previa, regla_umbral, version_regla, "
                "ejecucion_base_regla FROM reactivaciones_clientes WHERE empresa_id=? AND cliente_id_orbel=?";
            // date() on both sides compares days only, so a restart on the cut day is included.
            // The third parameter exists only with this clause, hence the same condition on its
            // bind.
            if (hay_corte) sql += " AND date(fecha_reactivacion)<=date(?)";
            sql += " ORDER BY date(fecha_reactivacion) DESC LIMIT 1";
            SQLite::Statement s(con, sql);
            s.bind(1, static_cast<int64_t>(empresa_id));
            s.bind(2, static_cast<int64_t>(cliente_id));
            if (hay_corte) s.bind(3, corte->substr(0, 10));
            // A readable table without a matching row is a final answer: the sales are not
            // consulted. They serve only when the table does not exist or reading it throws.
            if (!s.executeStep()) return std::nullopt;
            ReactivacionCliente x;
            x.cliente_id_orbel = s.getColumn(0).getInt64();
            x.fecha_reactivacion = texto_o_vacio(s.getColumn(1));
            x.fecha_ultima_compra_anterior = texto_o_vacio(s.getColumn(2));
            x.dias_inactivo = s.getColumn(3).getInt64();
            x.umbral_historica_dias = s.getColumn(4).getDouble();
            x.ciclo_previo = real_opcional(s.getColumn(5));
            x.regularidad_previa = real_opcional(s.getColumn(6));
            x.regla_umbral = texto_o_vacio(s.getColumn(7));
            x.version_regla = texto_o_vacio(s.getColumn(8));
            if (!s.getColumn(9).isNull()) x.ejecucion_base_regla = s.getColumn(9).getInt64();
            return x;
        }
    } catch (const std::exception&) {
        // An unreadable table: the restart is derived from the sales below.
    }
    // The fallback reads the purchases of the whole company and keeps one client's. A client
    // without purchases gets an empty list and so no restart, and a restart derived here carries
    // no base run.
    auto eventos = eventos_compra_empresa(con, empresa_id, corte);
    auto it = eventos.find(cliente_id);
    auto detectadas =
        detectar_reactivaciones_fechas(cliente_id, it == eventos.end() ? std::vector<Fecha>{} : std::move(it->second));
    if (detectadas.empty()) return std::nullopt;
    // Restarts are detected in ascending order, so the last one is the latest.
    return std::move(detectadas.back());
}

}  // namespace core::servicios::reactivacion_operativa_v1
