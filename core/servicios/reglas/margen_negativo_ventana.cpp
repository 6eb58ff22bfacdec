/*
 * Decides whether negative-margin alerts are backed by a loss-making sale, reading the sales per
 * window rather than per alert. `visible` first discards an alert covered by a condition in force,
 * then asks `sustentado`, which settles the alert's cut date and looks up its client and product
 * in that date's window. The schema, each run's cut and each window are read on first use and kept
 * for the object's life, so changes made to the data afterwards are not seen in them.
 */
#include "core/servicios/reglas/margen_negativo_ventana.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <variant>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"

namespace core::servicios::margen_negativo_ventana {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace cc = core::servicios::condiciones_comerciales;

const MargenNegativoVentana::Esquema& MargenNegativoVentana::esquema(SQLite::Database& con) {
    if (esquema_) return *esquema_;
    Esquema e;
    const auto tablas = lr::tablas(con);
    if (tablas.count("ventas")) {
        const auto cols = lr::columnas(con, "ventas");
        e.ventas = cols.count("venta_neta") && cols.count("cliente_id_orbel") && cols.count("costo_total");
        // The window query names these columns, so with one missing `sustentado` asks the
        // single-opportunity rule instead.
        e.completo = e.ventas && cols.count("fecha") && cols.count("producto_id_orbel") &&
                     cols.count("tratamiento_movimiento") && cols.count("cantidad") && cols.count("empresa_id");
        e.clasificacion = tablas.count("ventas_clasificacion_comercial") && cols.count("venta_id");
    }
    e.ejecuciones = tablas.count("ejecuciones_orbel") > 0;
    esquema_ = e;
    return *esquema_;
}

std::optional<Fecha> MargenNegativoVentana::corte_de_ejecucion(SQLite::Database& con, const Valor& ejecucion_id) {
    // A value that is not a whole number fails the rule's own look-up: no cut.
    const auto id = lr::entero(ejecucion_id);
    if (!id) return std::nullopt;
    if (auto it = cortes_.find(*id); it != cortes_.end()) return it->second;
    std::optional<Fecha> corte;
    try {
        SQLite::Statement st(con, "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE ejecucion_id = ?");
        st.bind(1, static_cast<int64_t>(*id));
        if (st.executeStep() && !st.getColumn(0).isNull()) {
            const std::string t = st.getColumn(0).getString();
            if (!t.empty()) corte = pf::fecha_desde_iso(t.substr(0, std::min<std::size_t>(10, t.size())));
        }
    } catch (const std::exception&) {
        corte.reset();
    }
    // A missing run, an empty date or a failed read is kept as "no cut" too, so the same run is
    // not queried again.
    cortes_[*id] = corte;
    return corte;
}

const MargenNegativoVentana::Ventana& MargenNegativoVentana::ventana(SQLite::Database& con, Fecha corte) {
    if (auto it = ventanas_.find(corte); it != ventanas_.end()) return it->second;
    const Esquema& e = esquema(con);
    Ventana v;
    // The rule does not look at the company: each company's lines of the
    // window, through the (empresa_id, fecha) index.
    std::string sql = "SELECT DISTINCT v.cliente_id_orbel, v.producto_id_orbel FROM ventas v";
    if (e.clasificacion) sql += " LEFT JOIN ventas_clasificacion_comercial cc ON cc.venta_id = v.venta_id";
    // The bare comparisons on `v.fecha` let the index serve the range, and the '+1 day' bound
    // keeps a sale at 18:00 on the last day. A sale of 100 costing 100.004 is no loss; one costing
    // 100.01 is.
    sql +=
        " WHERE v.empresa_id = ?1 AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') "
        "AND COALESCE(v.venta_neta, 0) > 0 AND COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0) < -0.005 "
        "AND date(v.fecha) BETWEEN ?2 AND ?3 AND UPPER(COALESCE(v.tratamiento_movimiento, '')) = 'VENTA' "
        "AND COALESCE(v.cantidad, 0) > 0";
    // A sale without a classification row counts as VENTA_NORMAL and stays in.
    if (e.clasificacion)
        sql +=
            " AND UPPER(COALESCE(cc.clasificacion, 'VENTA_NORMAL')) NOT IN "
            "('POSIBLE_BONIFICACION', 'BONIFICACION_CONFIRMADA')";
    SQLite::Statement siguiente(con, "SELECT MIN(empresa_id) FROM ventas WHERE empresa_id > ?");
    SQLite::Statement st(con, sql);
    // Both ends count, so 89 days back make a window of 90: a cut of 2024-03-31 starts at
    // 2024-01-02.
    const std::string desde = pf::texto_iso(corte - 89), hasta = pf::texto_iso(corte);
    std::int64_t empresa = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        siguiente.reset();
        siguiente.bind(1, static_cast<int64_t>(empresa));
        // MIN over no rows still returns one row, holding NULL: that ends the walk after the last
        // company.
        if (!siguiente.executeStep() || siguiente.getColumn(0).isNull()) break;
        empresa = siguiente.getColumn(0).getInt64();
        st.reset();
        st.bind(1, static_cast<int64_t>(empresa));
        st.bind(2, desde);
        st.bind(3, hasta);
        while (st.executeStep()) {
            const std::int64_t cliente = st.getColumn(0).getInt64();
            v.clientes.insert(cliente);
            // A loss without a product can still back the client's alerts that name none.
            if (!st.getColumn(1).isNull()) v.clientes_producto.emplace(cliente, st.getColumn(1).getInt64());
        }
        if (empresa == std::numeric_limits<std::int64_t>::max()) break;
    }
    // An empty window is kept as well. Map nodes do not move, so the reference stays valid as
    // other windows are added.
    return ventanas_.emplace(corte, std::move(v)).first->second;
}

bool MargenNegativoVentana::sustentado(SQLite::Database& con, const Registro& op) {
    if (cc::tipo_oportunidad(op) != "MARGEN_NEGATIVO") return true;
    const Esquema& e = esquema(con);
    if (!e.ventas) return false;
    if (!e.completo) return cc::margen_negativo_sustentado(con, op);
    const std::int64_t cliente = lr::entero_o_error(op["cliente_id_orbel"]);

    std::optional<Fecha> corte;
    if (e.ejecuciones && !lr::no_dado(op["ejecucion_id"])) corte = corte_de_ejecucion(con, op["ejecucion_id"]);
    // The cut falls back from the run to the detection date, then to today, so there is a date to
    // open a window with.
    if (!corte) {
        const std::string t = pf::es_nulo(op["fecha_deteccion"]) ? "" : pf::texto_valor(op["fecha_deteccion"]);
        if (!t.empty()) corte = pf::fecha_desde_iso(t.substr(0, std::min<std::size_t>(10, t.size())));
        if (!corte) corte = lr::hoy();
    }

    const Valor& prod = op["producto_id_orbel"];
    // Zero as integer, real or text means no product, and then a loss on whichever product is
    // enough. If client 7's only loss is on product 12, an alert for (7, 12) or for client 7 alone
    // holds, and one for (7, 15) does not.
    const bool sin_producto = lr::no_dado(prod) ||
                              (std::holds_alternative<std::int64_t>(prod) && std::get<std::int64_t>(prod) == 0) ||
                              (std::holds_alternative<double>(prod) && std::get<double>(prod) == 0.0) ||
                              (std::holds_alternative<std::string>(prod) && std::get<std::string>(prod) == "0");
    const Ventana& v = ventana(con, *corte);
    if (sin_producto) return v.clientes.count(cliente) > 0;
    return v.clientes_producto.count({cliente, lr::entero_o_error(prod)}) > 0;
}

bool MargenNegativoVentana::visible(SQLite::Database& con, const Registro& op, const Valor& empresa_id,
                                    const Valor& fecha_ref) {
    // Whether the conditions table exists is asked once (one data state).
    if (!condiciones_) condiciones_ = cc::detalle::tabla_existe(con);
    // Asked whatever the opportunity's type, while `sustentado` lets through types other than
    // MARGEN_NEGATIVO. Coming first, it spares the sales reading for an alert that is hidden
    // anyway.
    if (*condiciones_ && cc::detalle::condicion_vigente_en_tabla(con, op, empresa_id, fecha_ref)) return false;
    return sustentado(con, op);
}

}  // namespace core::servicios::margen_negativo_ventana
