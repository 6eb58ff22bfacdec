// Client results after management: the client's VENTA sales in the 30 days
// before and after the latest management or assignment of each supervised
// case, judged against the company's last loaded sales date.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <set>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::equipo_cierre_v33::detalle {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace eg = core::servicios::equipo_gerencial;
namespace ec = core::servicios::equipo_capas;

namespace {

// Travels with every results summary, even one with no cases.
constexpr const char* NOTA_RESULTADOS =
    "Los importes son ventas VENTA observadas del CLIENTE, no del responsable. No se suman importes de varias "
    "asignaciones del mismo cliente ni se infiere causalidad. Se evalúan 30 días completos solo cuando el último día "
    "de ventas cargadas es posterior al cierre de esa ventana. La cobertura global no garantiza integridad de cada "
    "cliente.";

// The later of the latest management's day and the assignment's, as the
// data's calendar places them: on a past export the day after the sales
// loaded before each, not the day the clock read.
std::optional<Fecha> referencia_de(const Registro& r) {
    // The day passes through _fecha_iso, so one that is absent or doesn't parse gives no
    // reference, and the case ends as SIN_FECHA.
    const auto dia = eg::detalle::dia_referencia(r);
    return dia ? _fecha_iso(Valor{*dia}) : std::nullopt;
}

}  // namespace

// Only the date part counts: "2024-03-15 10:22:00" is cut to "2024-03-15". A text under ten
// characters is rejected before parsing.
std::optional<Fecha> _fecha_iso(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    const std::string texto = pf::texto_valor(v).substr(0, 10);
    if (texto.size() != 10) return std::nullopt;
    return pf::fecha_desde_iso(texto);
}

// Tests run from least to most evidence: no reference day, no sales after it, fewer than 30 later
// days, full window. The dates and the shared-client flag are set before the first return, so they
// are filled in whatever the state.
ResultadoCaso _caso_resultado(const Registro& r, std::optional<Fecha> ref, std::optional<Fecha> fin,
                              const VentasDiarias& filas, const std::map<std::int64_t, std::int64_t>& multiplicidad) {
    ResultadoCaso c;
    const std::int64_t cliente = lr::entero_o_error(r["cliente_id_orbel"]);
    if (ref) c.referencia = pf::texto_iso(*ref);
    if (fin) c.fin_datos = pf::texto_iso(*fin);
    const auto m = multiplicidad.find(cliente);
    c.cliente_compartido = m != multiplicidad.end() && m->second > 1;
    if (!ref) {
        c.estado = "SIN_FECHA";
        c.explicacion = "Sin fecha de asignación ni gestión válida. No se puede evaluar.";
        return c;
    }
    // Sales ending on the reference day itself leave no later day to observe. The amounts stay
    // unset, so the case can't be mistaken for one with zero sales.
    if (!fin || *fin <= *ref) {
        c.estado = "SIN_DATOS_POSTERIORES";
        c.explicacion =
            "Las ventas cargadas terminan antes o en el día de la gestión. No es un resultado de cero ventas.";
        return c;
    }
    // At least 1 at this point. Data ending 12 days after the reference gives 12; data ending 45
    // days after is reported as 30.
    const std::int32_t dias = *fin - *ref;
    c.dias_observados = std::min(30, dias);
    // Both windows span 30 days and the reference day belongs to the earlier one. For a reference
    // of 31 March they are 2 to 31 March and 1 to 30 April, the second cut short if the data ends
    // sooner.
    const Fecha previa_desde = *ref - 29, posterior_hasta = std::min(*ref + 30, *fin);
    double previa = 0.0, posterior = 0.0;
    // A client with no entry keeps 0 in both sums, a true zero here because the loaded sales do
    // reach past the reference.
    if (const auto it = filas.find(cliente); it != filas.end())
        for (const auto& [dia, importe] : it->second) {
            if (!dia) continue;
            if (*dia >= previa_desde && *dia <= *ref) previa += importe;
            else if (*dia > *ref && *dia <= posterior_hasta) posterior += importe;
        }
    c.venta_previa_30d = previa;
    c.venta_posterior_30d = posterior;
    // The partial amounts are returned, but no change is worked out, since 12 days of sales set
    // against 30 would look like a fall.
    if (dias < 30) {
        c.estado = "VENTANA_INCOMPLETA";
        c.explicacion = "Solo " + std::to_string(dias) +
                        " de 30 días posteriores disponibles. La cifra es provisional y no se compara como rendimiento "
                        "definitivo.";
        return c;
    }
    c.estado = "EVALUABLE_30D";
    c.explicacion =
        "Ventana completa de 30 días: comparación descriptiva del CLIENTE entre periodos equivalentes. No demuestra "
        "efecto de la gestión ni atribuye ventas al responsable.";
    // From 400 to 500 the change is 100 and 25 percent. From 0 to 500 the change is 500 and the
    // percentage stays unset, as there is no base to divide by.
    c.cambio_30d = posterior - previa;
    if (previa > 0) c.cambio_pct = (posterior / previa - 1.0) * 100.0;
    return c;
}

std::pair<std::vector<ResultadoCaso>, ResumenResultados> _medir_resultados(
    std::int64_t empresa_id, const std::vector<Registro>& supervisiones, const Valor& ultima_fecha,
    const std::optional<std::filesystem::path>& db_path, std::size_t lote, int* consultas) {
    eg::LecturaEquipo lectura(db_path);
    return _medir_resultados(lectura, empresa_id, supervisiones, ultima_fecha, lote, consultas);
}

std::pair<std::vector<ResultadoCaso>, ResumenResultados> _medir_resultados(eg::LecturaEquipo& lectura,
                                                                           std::int64_t empresa_id,
                                                                           const std::vector<Registro>& supervisiones,
                                                                           const Valor& ultima_fecha, std::size_t lote,
                                                                           int* consultas) {
    const auto fin = _fecha_iso(ultima_fecha);
    std::map<std::int64_t, std::int64_t> multiplicidad;
    // Kept parallel to supervisiones, with an empty entry for a row without a date, so the second
    // loop can pair them by index.
    std::vector<std::optional<Fecha>> referencias;
    std::optional<Fecha> primera;
    std::set<std::int64_t> clientes;
    for (const auto& r : supervisiones) {
        const std::int64_t cliente = lr::entero_o_error(r["cliente_id_orbel"]);
        // Counted for every row, dated or not, so a client counts as shared even if only one of
        // its cases can be measured.
        ++multiplicidad[cliente];
        referencias.push_back(referencia_de(r));
        const auto& ref = referencias.back();
        // A reference after the last sale can't be measured, so it neither widens the query range
        // nor adds its client. The earliest remaining reference fixes one range that covers all
        // the windows.
        if (ref && fin && *ref <= *fin) {
            primera = primera ? std::min(*primera, *ref) : *ref;
            clientes.insert(cliente);
        }
    }
    VentasDiarias filas;
    // primera is set only when fin has a value, which is what lets the query dereference both.
    if (primera) {
        const std::vector<std::int64_t> ids(clientes.begin(), clientes.end());
        SQLite::Database& con = lectura.con();
        const int lotes = ec::por_lotes(ids, lote, [&](const std::string& marcas, std::size_t desde, std::size_t n) {
            // Totals are kept per day because cases of one client may have different reference
            // days; _caso_resultado later picks the days that fall in each case's windows.
            SQLite::Statement st(con,
                                 "SELECT cliente_id_orbel, date(fecha) AS dia, COALESCE(SUM(venta_neta), 0) AS importe "
                                 "FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA' "
                                 "AND cliente_id_orbel IN (" +
                                     marcas +
                                     ") AND date(fecha) BETWEEN ? AND ? GROUP BY cliente_id_orbel, date(fecha)");
            // A running index is used because the dates follow a variable number of ids: with two
            // ids, the company is 1, the ids 2 and 3, and the dates 4 and 5.
            int i = 1;
            st.bind(i++, static_cast<int64_t>(empresa_id));
            for (std::size_t k = 0; k < n; ++k) st.bind(i++, static_cast<int64_t>(ids[desde + k]));
            // The first day of the earliest case's prior window; later references need nothing
            // before it.
            st.bind(i++, pf::texto_iso(*primera - 29));
            st.bind(i++, pf::texto_iso(*fin));
            while (st.executeStep())
                filas[st.getColumn(0).getInt64()].emplace_back(_fecha_iso(lr::valor_columna(st.getColumn(1))),
                                                               lr::real_o_cero(st.getColumn(2)));
        });
        if (consultas) *consultas += lotes;
    }
    std::vector<ResultadoCaso> casos;
    ResumenResultados s;
    std::set<std::int64_t> evaluables;
    for (std::size_t i = 0; i < supervisiones.size(); ++i) {
        casos.push_back(_caso_resultado(supervisiones[i], referencias[i], fin, filas, multiplicidad));
        const auto& c = casos.back();
        // Cases are counted one by one but clients through a set, so two evaluable cases of one
        // client add 2 and 1. SIN_FECHA rows enter only the overall total.
        if (c.estado == "EVALUABLE_30D") {
            ++s.evaluables_30d;
            evaluables.insert(lr::entero_o_error(supervisiones[i]["cliente_id_orbel"]));
        } else if (c.estado == "SIN_DATOS_POSTERIORES") {
            ++s.sin_cobertura;
        } else if (c.estado == "VENTANA_INCOMPLETA") {
            ++s.parciales;
        }
    }
    s.asignaciones = static_cast<std::int64_t>(casos.size());
    s.clientes_distintos_evaluables = static_cast<std::int64_t>(evaluables.size());
    // Counts the assignments beyond each client's first: a client with three rows adds 2, one with
    // a single row adds nothing.
    for (const auto& [_, k] : multiplicidad)
        if (k > 1) s.multiples_asignaciones_mismo_cliente += k - 1;
    if (fin) s.fecha_ultima_venta = pf::texto_iso(*fin);
    s.nota = NOTA_RESULTADOS;
    return {std::move(casos), std::move(s)};
}

}  // namespace core::servicios::equipo_cierre_v33::detalle
