// Evolution rows of a period, their classification and the money of the
// sale lines they cite as evidence.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace core::servicios::resultados_principal_v2 {

namespace {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rp = core::servicios::resultados_periodos;

namespace vc = core::servicios::vocabulario_casos;

// Lets a code written with spaces meet the underscored names it is compared with: "SIGUE
// PENDIENTE" becomes "SIGUE_PENDIENTE". Each space is replaced on its own, so two in a row give
// two underscores.
std::string con_guiones(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

}  // namespace

// A truth test, not a null test: null, false, 0, 0.0 and the empty text are all absent, while the
// text "0" is present. sumar_evidencia relies on it to pass over a zero amount and try the next
// column.
bool presente(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return false;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
    return !std::get<std::string>(v).empty();
}

// Only a value that was not given becomes 0; anything else is left to entero_o_error. A row
// without gestion_previa therefore compares equal to 0, and rows without a client share id 0.
std::int64_t entero_vacio_cero(const Valor& v) {
    if (lr::no_dado(v)) return 0;
    return lr::entero_o_error(v);
}

// A missing amount adds nothing to a sum, but a given one that cannot be read as a number throws
// with its text, so a bad amount is not counted as zero.
double real_vacio_cero(const Valor& v) {
    if (lr::no_dado(v)) return 0.0;
    if (const auto r = pf::real_desde_valor(v)) return *r;
    throw pf::no_es_numero(rp::_txt(v));
}

// Tells three cases apart. A flag of 0 means the query looked for the evidence sale and found
// none; 1 means it found one; no flag at all means the query did not select it, and then the
// answer is false.
bool sin_venta_evidencia(const Registro& row) {
    const Valor& v = row["_con_venta_evidencia"];
    return !lr::no_dado(v) && entero_vacio_cero(v) == 0;
}

// ---- Rows of a period
// -------------------------------------------------------------

std::vector<Registro> _evolucion_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                         const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin) {
    // A missing bound gives no rows, not all rows. A caller that wants the whole history has to
    // pass wide dates, as resultados_gestionados does.
    if (!inicio || !fin || !rp::_tablas(con).count("evolucion_oportunidades")) return {};
    const auto columnas = rp::_columnas(con, "evolucion_oportunidades");
    const std::string gestionable = rp::_cliente_sql("c");
    std::string sql;
    if (columnas.count("venta_evidencia_id")) {
        // A row is dated by its evidence sale; one without a sale (a
        // deterioration has none by its nature: the sale it needed did not
        // come) by the day its evaluation read the result on.
        const std::string dia = columnas.count("fecha_evento_resultado")
                                    ? "COALESCE(date(v.fecha), date(e.fecha_evento_resultado))"
                                    : "date(v.fecha)";
        // The first prior management's movement, read with the row: its time
        // and run give its day, its user the credit of an unowned case. A
        // store whose rows do not name it yet names it as the schema guard will.
        const bool nombrado = columnas.count("seguimiento_primera_gestion_id") > 0;
        // The movement can be joined when the row names it or when the table has both columns
        // required here for looking it up. Otherwise the join and its columns are left out
        // together, and the rows carry no _gestion_ values.
        const bool con_gestion =
            nombrado || (columnas.count("fecha_primera_gestion") > 0 && columnas.count("gestion_previa") > 0);
        // Either a column or an SQL expression over the alias e. It goes as it stands into the ON
        // clause of the join with seguimiento, so the alias here and in the FROM clause must
        // agree.
        const std::string movimiento = nombrado ? std::string("e.seguimiento_primera_gestion_id")
                                                : evolucion_seguimiento_v1::sql_seguimiento_primera_gestion("e");
        // The sale and the movement are left joins, so a row without them stays; the client is an
        // inner join, so a row without its client drops out. The same day expression is shown and
        // filtered on. Where it is null, as for a row with neither sale nor result date, BETWEEN
        // is not true and the row is left out. An evidence id that matches no sale also gives
        // _con_venta_evidencia 0.
        sql = "SELECT e.*, " + dia +
              " AS evidencia_fecha, v.venta_neta AS "
              "evidencia_venta_neta, "
              "v.costo_total AS evidencia_costo_total, v.documento AS "
              "evidencia_documento, "
              "v.venta_id IS NOT NULL AS _con_venta_evidencia, " +
              std::string(con_gestion ? "sg.fecha AS _gestion_instante, og.ejecucion_id AS _gestion_ejecucion, "
                                        "sg.seguimiento_id AS _gestion_seguimiento, "
                                        "sg.usuario AS _gestion_usuario, "
                                      : "") +
              // Its order among the loads and its day, as it recorded them.
              std::string(con_gestion && calendario_datos::guarda_orden(con, "seguimiento")
                              ? "sg.carga_previa_id AS _gestion_carga_previa, sg.dia_datos AS _gestion_dia, "
                              : "") +
              "c.razon_social AS _cliente_actual FROM evolucion_oportunidades e "
              "LEFT JOIN ventas v ON v.venta_id=e.venta_evidencia_id " +
              (con_gestion ? "LEFT JOIN seguimiento sg ON sg.seguimiento_id=" + movimiento +
                                 " LEFT JOIN oportunidades og ON og.oportunidad_id=sg.oportunidad_id "
                           : std::string()) +
              "JOIN clientes c ON c.cliente_id_orbel=e.cliente_id_orbel "
              "WHERE e.empresa_id=? AND " +
              dia + " BETWEEN date(?) AND date(?) AND " + gestionable;
        SQLite::Statement st(con, sql);
        // The binding order follows the text of the query: company, first day, last day. A new
        // placeholder in the SQL shifts these positions.
        st.bind(1, static_cast<int64_t>(empresa_id));
        st.bind(2, pf::texto_iso(*inicio));
        st.bind(3, pf::texto_iso(*fin));
        // Without a sale, only a change the evaluation read counts in the
        // period: the cases a load left as they were have no result to date.
        auto filas = lr::filas(st);
        // Done here and not in the WHERE clause because the class depends on normalized codes and
        // on the ranks of the states. Without a sale or a telling commercial code, PENDIENTE to
        // EN_GESTION is rank 1 to 1 and is dropped, while PENDIENTE to PERDIDO is 1 to 0 and
        // stays.
        std::erase_if(filas, [](const Registro& row) {
            return sin_venta_evidencia(row) && _clasificar_evolucion(row) == "SIN_CAMBIO";
        });
        return filas;
    } else if (columnas.count("fecha_registro")) {
        // Without evidence ids a row is dated by its registration day. No sale columns and no
        // _con_venta_evidencia are selected, so sin_venta_evidencia is false for these rows and
        // the unchanged ones are kept.
        sql =
            "SELECT e.*, date(e.fecha_registro) AS evidencia_fecha, "
            "c.razon_social AS _cliente_actual "
            "FROM evolucion_oportunidades e JOIN clientes c ON "
            "c.cliente_id_orbel=e.cliente_id_orbel "
            "WHERE e.empresa_id=? AND date(e.fecha_registro) BETWEEN date(?) AND "
            "date(?) AND " +
            gestionable;
    } else {
        // With neither column there is no day to place a row in the period by.
        return {};
    }
    SQLite::Statement st(con, sql);
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, pf::texto_iso(*inicio));
    st.bind(3, pf::texto_iso(*fin));
    return lr::filas(st);
}

// ---- Classification
// --------------------------------------------------------------------

Valor _row_first(const Registro& row, std::initializer_list<std::string_view> claves) {
    // The order of the list is a priority: the first given value wins and later names are not
    // looked at. When none is given the result is an empty Valor.
    for (const auto clave : claves) {
        const Valor& v = row[clave];
        if (lr::no_dado(v)) continue;
        return v;
    }
    return {};
}

// Places a state on a scale from 0, worse or lost, to 3, solved, so that two states can be
// compared. States of one rank are equivalent: going from PENDIENTE to POSPUESTO is no change. An
// empty or unlisted state gives no rank, which must stay distinct from 0, a real rank.
std::optional<int> _estado_evolucion_rank(const Valor& valor) {
    static const std::map<std::string, int> RANGOS{{"RESUELTO", 3},
                                                   {"CUBIERTO_RESUELTO", 3},
                                                   {"RECUPERADO", 3},
                                                   {"HECHO", 3},
                                                   {"RECUPERACION_PARCIAL", 2},
                                                   {"PARCIAL", 2},
                                                   {"MEJORA_PARCIAL", 2},
                                                   {"EN_GESTION", 1},
                                                   {"POSPUESTO", 1},
                                                   {"SIN_FECHA_PROXIMA", 1},
                                                   {"SIGUE_PENDIENTE", 1},
                                                   {"PENDIENTE", 1},
                                                   {"EMPEORO", 0},
                                                   {"PERDIDO", 0},
                                                   {"EMPEORADO", 0},
                                                   {"DETERIORO", 0}};
    const std::string k = con_guiones(rp::_norm(valor));
    if (k.empty()) return std::nullopt;
    const auto it = RANGOS.find(k);
    return it == RANGOS.end() ? std::nullopt : std::optional<int>(it->second);
}

// The commercial code decides first and the states before and after are only a fallback. Within
// the code, improvement is tested before deterioration, so a code that met both tests would be
// MEJORA. With an undecided code, ranks 1 to 2 give MEJORA, 3 to 1 give DETERIORO and 2 to 2 give
// SIN_CAMBIO.
std::string _clasificar_evolucion(const Registro& row) {
    const std::string codigo = con_guiones(rp::_norm(row["evolucion_comercial"]));
    if (vc::evolucion_mejora(codigo)) return "MEJORA";
    // Fragments catch the variants of a word, so DETERIORO and DETERIORADO both match, wherever
    // they stand in the code.
    for (const char* fragmento : {"DETERIOR", "EMPEOR", "RETROCES", "PERDID"})
        if (codigo.find(fragmento) != std::string::npos) return "DETERIORO";
    // Each side ranks only its first given column. If that one holds an unlisted state, the side
    // has no rank, even when a later column holds a known state.
    const auto antes =
        _estado_evolucion_rank(_row_first(row, {"estado_evolucion_antes", "estado_antes", "estado_operativo_antes",
                                                "estado_anterior", "estado_previo", "resultado_antes"}));
    const auto despues = _estado_evolucion_rank(_row_first(
        row, {"estado_evolucion_despues", "estado_despues", "estado_actual", "estado_nuevo", "resultado_despues"}));
    // One known side is not enough: a case that ends RESUELTO from an unknown state is SIN_CAMBIO,
    // not an improvement.
    if (!antes || !despues) return "SIN_CAMBIO";
    if (*despues > *antes) return "MEJORA";
    if (*despues < *antes) return "DETERIORO";
    return "SIN_CAMBIO";
}

// These three tests look at the commercial value alone. A row that _clasificar_evolucion calls
// MEJORA only by the ranks of its states does not pass here, and so stays out of
// _dinero_evidencia.
bool _es_mejora_carga(const Valor& valor) { return vc::evolucion_mejora(rp::_norm(valor)); }
bool _es_recuperado_carga(const Valor& valor) { return vc::evolucion_recuperada(rp::_norm(valor)); }
bool _es_parcial_carga(const Valor& valor) { return vc::evolucion_parcial(rp::_norm(valor)); }

// Identifies the case of a row by the best data it has. The prefixes keep the three kinds apart,
// so a key "15" (K:15) and an opportunity id 15 (O:15) do not meet. ResultadosGestionados::caso
// builds the same "K:" form for a case, and the two must stay equal.
std::string _clave_evolucion(const Registro& row) {
    const std::string clave = rp::_txt(row["clave_oportunidad"]);
    if (!clave.empty()) return "K:" + clave;
    const Valor id = _row_first(row, {"oportunidad_antes_id", "oportunidad_id", "oportunidad_despues_id"});
    if (!lr::no_dado(id)) return "O:" + rp::_txt(id);
    // The last resort is the client and its signal, as in "C:42:RECOMPRA". Two rows of one client
    // with the same signal then count as the same case.
    Valor senal = row["incidencia_antes"];
    if (lr::no_dado(senal)) senal = row["detector"];
    return "C:" + rp::_txt(row["cliente_id_orbel"]) + ":" + rp::_txt(senal);
}

std::string _senal_evolucion(const Registro& row, const resultados_v1::Caso* caso) {
    // A managed case's result is filed under the case's principal signal, as
    // the chapter's bars by signal and the signal filter name it; a result
    // without a case, under the load's reading of its signal.
    std::string senal = caso ? caso->senal_principal() : std::string();
    // Also reached by a case whose principal signal is empty. The label comes before the codes,
    // and the fixed text at the end means that the result is never empty.
    if (senal.empty())
        senal = rp::_txt(
            _row_first(row, {"incidencia_etiqueta", "incidencia_despues", "incidencia_antes", "detector", "familia"}));
    return senal.empty() ? "SIN CLASIFICAR" : senal;
}

// ---- Evidence money
// -------------------------------------------------------------------

namespace {

// Filled in one of two ways. With cited sales, the amounts and costs come from ventas and ids
// counts the sales; without any, respaldo is set, ids stays 0 and clientes_con_importe does the
// counting.
struct SumaEvidencia {
    double venta = 0.0;
    double costo = 0.0;
    costo_agrupado::CostoLineas costos;  // none counted for amounts taken from the rows
    std::int64_t ids = 0;
    bool respaldo = false;  // amounts taken from the rows
    std::int64_t clientes_con_importe = 0;
};

// Adds up each cited sale once, however many rows cite it: two rows citing a sale of 100 give 100,
// not 200. A single cited id is enough to use the sales alone; the amounts in the rows are read
// only when no row cites one.
SumaEvidencia sumar_evidencia(SQLite::Database& con, const std::vector<const Registro*>& candidatas) {
    SumaEvidencia s;
    std::set<std::int64_t> ids;
    for (const auto* r : candidatas) {
        const Valor& id = (*r)["venta_evidencia_id"];
        if (lr::no_dado(id)) continue;
        ids.insert(lr::entero_o_error(id));
    }
    // Counts the distinct ids cited, not the sales found, so an id with no line in ventas is still
    // counted.
    s.ids = static_cast<std::int64_t>(ids.size());
    if (!ids.empty()) {
        const std::vector<std::int64_t> orden(ids.begin(), ids.end());
        // SQLite limits the variables of one statement, so the ids go in batches. With five ids
        // and batches of two the ranges are 0-2, 2-4 and 4-5. The ids come from a set, so none is
        // asked for in two batches.
        for (std::size_t desde = 0; desde < orden.size(); desde += LOTE_EVIDENCIAS) {
            const std::size_t hasta = std::min(orden.size(), desde + LOTE_EVIDENCIAS);
            std::string sql =
                "SELECT venta_id,venta_neta,costo_total FROM ventas "
                "WHERE venta_id IN (";
            for (std::size_t i = desde; i < hasta; ++i) sql += i == desde ? "?" : ",?";
            sql += ")";
            SQLite::Statement st(con, sql);
            for (std::size_t i = desde; i < hasta; ++i)
                st.bind(static_cast<int>(i - desde + 1), static_cast<int64_t>(orden[i]));
            while (st.executeStep()) {
                const double venta = lr::real_o_cero(st.getColumn(1));
                s.venta += venta;
                // The null test has to use the column itself: real_o_cero turns a missing cost
                // into 0, which in the sum looks just like a real cost of zero.
                s.costos.contar(!st.getColumn(2).isNull(), venta);
                s.costo += lr::real_o_cero(st.getColumn(2));
            }
        }
        return s;
    }
    s.respaldo = true;
    // Keeps the highest amount of each client instead of adding its rows: 300 and 120 for one
    // client count as 300. The entry starts at 0, so a negative amount does not lower the total.
    std::map<std::int64_t, double> por_cliente;
    for (const auto* r : candidatas) {
        const std::int64_t cliente = entero_vacio_cero((*r)["cliente_id_orbel"]);
        double importe = 0.0;
        if (presente((*r)["venta_cliente_carga"])) importe = real_vacio_cero((*r)["venta_cliente_carga"]);
        else if (presente((*r)["importe_evidencia"])) importe = real_vacio_cero((*r)["importe_evidencia"]);
        auto [it, nuevo] = por_cliente.try_emplace(cliente, 0.0);
        it->second = std::max(it->second, importe);
    }
    for (const auto& [cliente, importe] : por_cliente) {
        s.venta += importe;
        if (std::fabs(importe) > 0) ++s.clientes_con_importe;
    }
    return s;
}

}  // namespace

// Takes the improvements of one group, with prior management (1) or without it (0); a row that
// does not say belongs to 0. The candidates are pointers into rows, which must not change until
// the sum is done.
DineroEvidencia _dinero_evidencia(SQLite::Database& con, const std::vector<Registro>& rows, int gestion_previa) {
    std::vector<const Registro*> candidatas;
    for (const auto& r : rows)
        if (entero_vacio_cero(r["gestion_previa"]) == gestion_previa && _es_mejora_carga(r["evolucion_comercial"]))
            candidatas.push_back(&r);
    const auto s = sumar_evidencia(con, candidatas);
    DineroEvidencia d;
    d.venta = s.venta;
    d.utilidad = s.costos.publicar(s.venta - s.costo);
    d.costos_completos = s.costos.completo();
    // Amounts taken from the rows have no sales behind them to count, so the number is 0 here;
    // _dinero_filas reports clients in that case.
    d.ventas_evidencia = s.respaldo ? 0 : s.ids;
    return d;
}

// Takes the rows as they come, deteriorations included, so the caller chooses what is summed. Its
// count changes meaning with the source: distinct sales cited, or clients with an amount when none
// is cited.
DineroFilas _dinero_filas(SQLite::Database& con, const std::vector<Registro>& rows) {
    std::vector<const Registro*> candidatas;
    for (const auto& r : rows) candidatas.push_back(&r);
    const auto s = sumar_evidencia(con, candidatas);
    DineroFilas d;
    d.venta_evidencia = s.venta;
    const bool completos = s.costos.completo();
    d.utilidad_evidencia = s.costos.publicar(s.venta - s.costo);
    d.ventas_evidencia = s.respaldo ? s.clientes_con_importe : s.ids;
    d.costos_completos = completos;
    return d;
}

}  // namespace core::servicios::resultados_principal_v2
