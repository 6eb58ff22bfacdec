// Agenda assembly: one action per row of the run's client table, joined with
// the run's opportunity for the same client and engine and its follow-up
// state, split into the agenda and the actions outside it, sorted and counted.
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/margen_negativo_ventana.hpp"
#include "core/servicios/tablero/dashboard_orbel.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::agenda_comercial_orbel {

namespace pf = core::plataforma;
using pf::Columna;

namespace {

// The join to ejecuciones_orbel ties the run to its company, so a run id that belongs to another
// company returns no rows instead of that company's opportunities.
constexpr const char* SQL_OPORTUNIDADES =
    "SELECT o.oportunidad_id, o.cliente_id_orbel, o.familia, o.clave_oportunidad, o.detector, o.descripcion, "
    "o.producto_id_orbel, o.ejecucion_id FROM oportunidades AS o INNER JOIN ejecuciones_orbel AS e "
    "ON e.ejecucion_id = o.ejecucion_id WHERE o.ejecucion_id = ? AND e.empresa_id = ?";

// The follow-up fields of one action.
struct Seguimiento {
    // Stays 0 when the opportunity row carries no id, because seguimientos reads it with
    // value_or(0).
    std::int64_t oportunidad_id = 0;
    std::optional<std::string> clave_oportunidad;
    std::string estado_gestion;
    std::optional<std::string> fecha_proxima_gestion;
    std::optional<std::string> resultado_gestion;
    std::optional<std::string> fecha_ultima_gestion;
    std::optional<std::int64_t> seguimiento_id;
    // Starts as true and is only ever lowered. The code that sets it to false also sets
    // motivo_fuera_agenda, so a hidden row carries its reason and a visible one has none.
    bool visible_en_agenda = true;
    std::optional<std::string> motivo_fuera_agenda;
};

// Keeps null apart from text: null gives an absent value, stored text passes unchanged even when
// it is empty, and other types go through texto_valor.
std::optional<std::string> texto_opcional(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return pf::texto_valor(v);
}

// The key as the messages write it: (123, 'RECUPERAR').
std::string texto_clave(const std::optional<std::int64_t>& cliente, const std::string& motor) {
    // A row without a client id is written as None, so the error message can still name the key
    // that failed.
    return "(" + (cliente ? std::to_string(*cliente) : std::string("None")) + ", '" + motor + "')";
}

// Builds one column by applying f to each action in order. The caller names T because it decides
// the column's type and whether a cell may be absent: std::optional<double> for monto, plain
// double for score_orbel.
template <class T, class F>
Columna columna_de(const std::vector<AccionAgenda>& a, F&& f) {
    std::vector<T> v;
    v.reserve(a.size());
    for (const auto& x : a) v.push_back(f(x));
    return Columna(v);
}

// Turns the list into a table whose row i is action i. seguimientos and agregar_seguimiento rely
// on that order, since follow-up fields are matched to actions by position and not by key.
Tabla tabla_acciones(const std::vector<AccionAgenda>& a) {
    using OI = std::optional<std::int64_t>;
    using OD = std::optional<double>;
    using OS = std::optional<std::string>;
    Tabla t;
    // With no actions the table still gets typed columns with zero rows, among them the group,
    // amount, days, score and ranking that the later sort and the counters ask for by name.
    // Without them an agenda with no clients would fail at the sort.
    if (a.empty()) {
        t.agregar_columna("cliente_id_orbel", Columna(pf::TipoColumna::entero, 0));
        t.agregar_columna("motor_origen", Columna(pf::TipoColumna::texto, 0));
        t.agregar_columna("grupo_agenda", Columna(pf::TipoColumna::texto, 0));
        t.agregar_columna("orden_grupo", Columna(pf::TipoColumna::entero, 0));
        t.agregar_columna("monto", Columna(pf::TipoColumna::real, 0));
        t.agregar_columna("dias_urgencia", Columna(pf::TipoColumna::real, 0));
        t.agregar_columna("score_orbel", Columna(pf::TipoColumna::real, 0));
        t.agregar_columna("ranking_orbel", Columna(pf::TipoColumna::entero, 0));
        return t;
    }
    // Names and order here are the same as in detalle::columnas_accion, and the types agree with
    // detalle::tipos_columnas. A column added, renamed or moved here has to change there too.
    t.agregar_columna("cliente_id_orbel", columna_de<OI>(a, [](const auto& x) { return x.cliente_id_orbel; }));
    t.agregar_columna("cliente", columna_de<std::string>(a, [](const auto& x) { return x.cliente; }));
    t.agregar_columna("responsable", columna_de<std::string>(a, [](const auto& x) { return x.responsable; }));
    t.agregar_columna("grupo_agenda", columna_de<std::string>(a, [](const auto& x) { return x.grupo_agenda; }));
    t.agregar_columna("nivel_agenda", columna_de<std::string>(a, [](const auto& x) { return x.nivel_agenda; }));
    t.agregar_columna("orden_grupo", columna_de<std::int64_t>(a, [](const auto& x) { return x.orden_grupo; }));
    t.agregar_columna("accion", columna_de<std::string>(a, [](const auto& x) { return x.accion; }));
    t.agregar_columna("motivo", columna_de<std::string>(a, [](const auto& x) { return x.motivo; }));
    t.agregar_columna("por_que_ahora", columna_de<std::string>(a, [](const auto& x) { return x.por_que_ahora; }));
    t.agregar_columna("cuando", columna_de<std::string>(a, [](const auto& x) { return x.cuando; }));
    t.agregar_columna("dias_urgencia", columna_de<double>(a, [](const auto& x) { return x.dias_urgencia; }));
    t.agregar_columna("dias_atraso", columna_de<OD>(a, [](const auto& x) { return x.dias_atraso; }));
    t.agregar_columna("dias_desde_alerta", columna_de<OD>(a, [](const auto& x) { return x.dias_desde_alerta; }));
    t.agregar_columna("umbral_alerta", columna_de<OI>(a, [](const auto& x) { return x.umbral_alerta; }));
    t.agregar_columna("estado_recuperar", columna_de<OS>(a, [](const auto& x) { return x.estado_recuperar; }));
    t.agregar_columna("monto", columna_de<OD>(a, [](const auto& x) { return x.monto; }));
    t.agregar_columna("tipo_monto", columna_de<std::string>(a, [](const auto& x) { return x.tipo_monto; }));
    t.agregar_columna("producto", columna_de<std::string>(a, [](const auto& x) { return x.producto; }));
    t.agregar_columna("sku", columna_de<std::string>(a, [](const auto& x) { return x.sku; }));
    t.agregar_columna("score_orbel", columna_de<double>(a, [](const auto& x) { return x.score_orbel; }));
    t.agregar_columna("ranking_orbel", columna_de<std::int64_t>(a, [](const auto& x) { return x.ranking_orbel; }));
    t.agregar_columna("motor_origen", columna_de<std::string>(a, [](const auto& x) { return x.motor_origen; }));
    t.agregar_columna("senal_origen", columna_de<std::string>(a, [](const auto& x) { return x.senal_origen; }));
    return t;
}

// Adds the follow-up columns beside the actions. Entry i of s belongs to row i of t, so both must
// have the same length and order. An empty s still adds the columns, which the split by
// visible_en_agenda needs.
void agregar_seguimiento(Tabla& t, const std::vector<Seguimiento>& s) {
    using OI = std::optional<std::int64_t>;
    using OS = std::optional<std::string>;
    std::vector<std::int64_t> oid;
    std::vector<OS> clave, fprox, res, fult, motivo;
    std::vector<std::string> estado;
    std::vector<OI> sid;
    std::vector<bool> visible;
    for (const auto& x : s) {
        oid.push_back(x.oportunidad_id);
        clave.push_back(x.clave_oportunidad);
        estado.push_back(x.estado_gestion);
        fprox.push_back(x.fecha_proxima_gestion);
        res.push_back(x.resultado_gestion);
        fult.push_back(x.fecha_ultima_gestion);
        sid.push_back(x.seguimiento_id);
        visible.push_back(x.visible_en_agenda);
        motivo.push_back(x.motivo_fuera_agenda);
    }
    // Same names and order as detalle::columnas_seguimiento.
    t.agregar_columna("oportunidad_id", Columna(oid));
    t.agregar_columna("clave_oportunidad", Columna(clave));
    t.agregar_columna("estado_gestion", Columna(estado));
    t.agregar_columna("fecha_proxima_gestion", Columna(fprox));
    t.agregar_columna("resultado_gestion", Columna(res));
    t.agregar_columna("fecha_ultima_gestion", Columna(fult));
    t.agregar_columna("seguimiento_id", Columna(sid));
    t.agregar_columna("visible_en_agenda", Columna(visible));
    t.agregar_columna("motivo_fuera_agenda", Columna(motivo));
}

// Fixed texts for the actions that casos_en_gestion makes. These have no row in the run's client
// table, so construir_accion cannot derive a reason for them.
constexpr const char* MOTIVO_EN_GESTION = "Gestión en curso: la última carga no volvió a detectar esta alerta.";
constexpr const char* POR_QUE_EN_GESTION =
    "El seguimiento sigue abierto; la cuenta queda en la agenda hasta que se cierre.";

// The follow-up fields of one action from its case's state in force.
void poner_estado(Seguimiento& s, const seguimiento_orbel::EstadoActual& e, const std::string& fecha_gestion) {
    // The case's words: a closing state in any spelling leaves the agenda.
    const std::string estado = vocabulario_casos::estado_normal(e.estado);
    // Normalized before the comparison below, which is between two texts. Text order equals date
    // order only because both sides are ISO dates, year first.
    const auto proxima = seguimiento_orbel::normalizar_fecha(e.fecha_proxima_gestion);
    // The state itself becomes the reason, and the counters in obtener_agenda_comercial look for
    // those same words, such as PERDIDO or SIN_FECHA_PROXIMA.
    if (estado == "SIN_FECHA_PROXIMA" || vocabulario_casos::cierre_normalizado(estado)) {
        s.visible_en_agenda = false;
        s.motivo_fuera_agenda = estado;
    } else if (estado == "POSPUESTO") {
        // A postponed case without a date could never come back by itself, so it is an error.
        // Nothing here catches it: one such case stops the whole agenda.
        if (!proxima)
            throw pf::ErrorValor("Oportunidad " + std::to_string(s.oportunidad_id) + ": POSPUESTO sin próxima fecha.");
        // Strictly later, so the case returns on the very day it was postponed to. With a next
        // date of 2024-05-10 it is outside on 2024-05-09 and back on the agenda on 2024-05-10.
        if (*proxima > fecha_gestion) {
            s.visible_en_agenda = false;
            s.motivo_fuera_agenda = "POSPUESTO";
        }
    }
    // The normalized state is stored for visible rows as well, so the table never shows the
    // original spelling.
    s.estado_gestion = estado;
    s.fecha_proxima_gestion = proxima;
    s.resultado_gestion = texto_opcional(e.resultado_gestion);
    s.fecha_ultima_gestion = texto_opcional(e.fecha);
    s.seguimiento_id = pf::entero_desde_valor(e.seguimiento_id);
}

// Steps 9 to 13: the follow-up fields of every action, on one read-only connection.
std::vector<Seguimiento> seguimientos(const Tabla& acciones, std::int64_t empresa_id, std::int64_t ejecucion_id,
                                      const Valor& fecha_ref, const std::string& fecha_gestion) {
    // The same connection serves the opportunity query, the visibility rule and the state reader,
    // so it has to outlive all three.
    SQLite::Database con = seguimiento_orbel::conectar(true);
    // The run's opportunities by client and normalized engine, loaded once so that each action
    // below is a lookup and not a query.
    std::map<std::pair<std::optional<std::int64_t>, std::string>, Registro> ops;
    {
        // The inner block ends the statement as soon as the rows are read, before the connection
        // goes on to other work.
        SQLite::Statement st(con, SQL_OPORTUNIDADES);
        st.bind(1, static_cast<int64_t>(ejecucion_id));
        st.bind(2, static_cast<int64_t>(empresa_id));
        while (st.executeStep()) {
            Registro op = lectura_registros::fila(st);
            // The engine name is normalized here and again for the action's motor_origen. Both
            // sides must use the same function or the lookup finds nothing.
            auto clave = std::make_pair(a_int(op["cliente_id_orbel"]), normalizar_texto(op["familia"]));
            // Two opportunities under one key would leave it open whose follow-up the action
            // shows, so the load stops. Missing client ids compare equal, so two rows without a
            // client and with the same family also count as duplicates.
            if (ops.count(clave))
                throw pf::ErrorValor("Hay más de una oportunidad para cliente/motor " +
                                     texto_clave(clave.first, clave.second) + " en la ejecución " +
                                     std::to_string(ejecucion_id) + ".");
            ops.emplace(std::move(clave), std::move(op));
        }
    }
    const Valor empresa{empresa_id};
    margen_negativo_ventana::MargenNegativoVentana visibilidad;
    seguimiento_orbel::LectorEstados estados(con);
    std::vector<Seguimiento> r;
    r.reserve(acciones.filas());
    // Each pass adds exactly one entry or throws. That keeps the result as long as the table and
    // in its order, which agregar_seguimiento depends on.
    for (std::size_t i = 0; i < acciones.filas(); ++i) {
        const Fila f(acciones, i);
        const auto clave = std::make_pair(a_int(f["cliente_id_orbel"]), normalizar_texto(f["motor_origen"]));
        const auto it = ops.find(clave);
        // An action of the run must have its opportunity. Skipping the row instead would shift the
        // follow-up of each later action by one position.
        if (it == ops.end())
            throw pf::ErrorValor("No se encontró oportunidad para cliente/motor " +
                                 texto_clave(clave.first, clave.second) + " en la ejecución " +
                                 std::to_string(ejecucion_id) + ".");
        const Registro& op = it->second;
        Seguimiento s;
        s.oportunidad_id = a_int(op["oportunidad_id"]).value_or(0);
        s.clave_oportunidad = texto_opcional(op["clave_oportunidad"]);
        // The commercial rule is asked before the case's state and wins over it. A rejected action
        // never reaches the state reader, so its dates and seguimiento_id stay absent.
        if (!visibilidad.visible(con, op, empresa, fecha_ref)) {
            s.estado_gestion = "HECHO";
            s.resultado_gestion = "Condición comercial conocida o alerta sin evidencia vigente";
            s.visible_en_agenda = false;
            // The state says HECHO but the reason does not, so these rows are left out of the
            // fuera_hecho counter and show up only in the fuera_agenda total.
            s.motivo_fuera_agenda = "CONDICION_COMERCIAL";
            r.push_back(std::move(s));
            continue;
        }
        poner_estado(s, estados.consultar(s.oportunidad_id), fecha_gestion);
        r.push_back(std::move(s));
    }
    return r;
}

// The cases a person is working that the run does not list as a client's
// principal case (`ciclo_casos::casos_abiertos`): an action each, from the
// case's newest opportunity, kept on the agenda while the follow-up is open,
// also for a client the run lists with another action: every case being
// worked is listed, under its owner (the episode's, else the client's seller).
// A case whose key the run does not list at all is no part of the latest
// analysis: its tray's place follows every tray of the run's, so it comes
// after the current cases.
std::vector<std::pair<AccionAgenda, Seguimiento>> casos_en_gestion(std::int64_t empresa_id, std::int64_t ejecucion_id,
                                                                   const std::string& fecha_gestion) {
    std::vector<std::pair<AccionAgenda, Seguimiento>> r;
    SQLite::Database con = seguimiento_orbel::conectar(true);
    seguimiento_orbel::LectorEstados estados(con);
    const ciclo_casos::LectorCasos casos(con, empresa_id);
    // Prepared once and run again for each case. The inner join to clientes also means that an
    // opportunity whose client has no row there returns nothing.
    SQLite::Statement op(con,
                         "SELECT o.familia, o.accion_recomendada, o.descripcion, o.score, o.clave_oportunidad, "
                         "c.razon_social, c.vendedor, o.ejecucion_id FROM oportunidades o JOIN clientes c "
                         "ON c.cliente_id_orbel = o.cliente_id_orbel WHERE o.oportunidad_id = ?");
    for (const auto& caso : ciclo_casos::casos_abiertos(con, casos, ejecucion_id)) {
        // A principal case already has its action from the run's client table; adding it here
        // would list it twice.
        if (caso.principal) continue;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before the bind.
        op.reset();
        op.bind(1, static_cast<int64_t>(caso.oportunidad_id));
        // No opportunity or no client row: there is nothing to show, and the case is passed over
        // without an error.
        if (!op.executeStep()) continue;
        // Reads a text column of the statement's current row, with null as empty text. The numbers
        // follow the SELECT list: 0 familia, 1 accion_recomendada, 2 descripcion, 5 razon_social,
        // 6 vendedor. A change in that list moves them.
        const auto texto = [&](int i) {
            return op.getColumn(i).isNull() ? std::string() : op.getColumn(i).getString();
        };
        AccionAgenda a;
        a.cliente_id_orbel = caso.cliente_id_orbel;
        a.cliente = texto(5);
        const auto dueno = ciclo_casos::responsable_del_episodio(con, casos, caso.clave);
        // The episode's owner comes first, then the client's seller without outer blanks, then a
        // fixed text. A seller made only of spaces counts as none.
        a.responsable = dueno                            ? *dueno
                        : pf::recortar(texto(6)).empty() ? std::string("Sin responsable")
                                                         : pf::recortar(texto(6));
        a.grupo_agenda = "PROXIMA GESTION";
        a.nivel_agenda = "PROXIMA_GESTION";
        // The run of the case's newest opportunity decides the place. While loading run 40, a case
        // whose opportunity is from run 40 gets 5, and one from run 38 gets
        // ORDEN_FUERA_DEL_ANALISIS. This is the first sort key, so it outweighs amount and score.
        a.orden_grupo = op.getColumn(7).getInt64() == ejecucion_id ? 5 : ORDEN_FUERA_DEL_ANALISIS;
        a.motor_origen = pf::mayusculas(pf::recortar(texto(0)));
        // Blanks are removed only for the test; a recommended action that has text is kept exactly
        // as stored.
        a.accion = pf::recortar(texto(1)).empty() ? std::string("Dar seguimiento a la gestión en curso") : texto(1);
        a.motivo = MOTIVO_EN_GESTION;
        a.por_que_ahora = POR_QUE_EN_GESTION;
        a.cuando = "Próxima gestión";
        // monto is left unset to match this label. The sort counts an absent amount as 0, so these
        // actions come after those with a positive amount in the same orden_grupo.
        a.tipo_monto = "Sin monto";
        a.score_orbel = op.getColumn(3).isNull() ? 0.0 : op.getColumn(3).getDouble();
        a.senal_origen = texto(2);
        Seguimiento s;
        s.oportunidad_id = caso.oportunidad_id;
        s.clave_oportunidad = caso.clave;
        // The same state rule as for the run's own actions. A worked case postponed to a later day
        // is still returned, but marked as outside, and the split sends it to fuera_agenda.
        poner_estado(s, estados.consultar(caso.oportunidad_id), fecha_gestion);
        r.emplace_back(std::move(a), std::move(s));
    }
    return r;
}

// Counts exact matches only, so valor has to be spelled as the code that filled the column wrote
// it.
std::int64_t contar(const Tabla& t, const std::string& columna, const std::string& valor) {
    return static_cast<std::int64_t>(t.textos(columna).igual(valor).contar());
}

}  // namespace

namespace detalle {
// A function-local static: built on first use and then shared, so the returned reference stays
// valid for callers to keep. orden_trabajo is not in the list because it is added only after
// sorting.
const std::vector<std::string>& columnas_accion() {
    static const std::vector<std::string> c{"cliente_id_orbel",
                                            "cliente",
                                            "responsable",
                                            "grupo_agenda",
                                            "nivel_agenda",
                                            "orden_grupo",
                                            "accion",
                                            "motivo",
                                            "por_que_ahora",
                                            "cuando",
                                            "dias_urgencia",
                                            "dias_atraso",
                                            "dias_desde_alerta",
                                            "umbral_alerta",
                                            "estado_recuperar",
                                            "monto",
                                            "tipo_monto",
                                            "producto",
                                            "sku",
                                            "score_orbel",
                                            "ranking_orbel",
                                            "motor_origen",
                                            "senal_origen"};
    return c;
}
// The fields that agregar_seguimiento adds, in its order; they follow those of columnas_accion in
// the finished table.
const std::vector<std::string>& columnas_seguimiento() {
    static const std::vector<std::string> c{"oportunidad_id",        "clave_oportunidad", "estado_gestion",
                                            "fecha_proxima_gestion", "resultado_gestion", "fecha_ultima_gestion",
                                            "seguimiento_id",        "visible_en_agenda", "motivo_fuera_agenda"};
    return c;
}
// Covers every name in the two lists above plus orden_trabajo. The types must stay those of the
// table builders: umbral_alerta is an integer that may be absent, for instance, while the day
// counts are real.
const std::map<std::string, pf::TipoColumna>& tipos_columnas() {
    using T = pf::TipoColumna;
    static const std::map<std::string, T> t{{"cliente_id_orbel", T::entero},
                                            {"orden_grupo", T::entero},
                                            {"dias_urgencia", T::real},
                                            {"dias_atraso", T::real},
                                            {"dias_desde_alerta", T::real},
                                            {"umbral_alerta", T::entero},
                                            {"monto", T::real},
                                            {"score_orbel", T::real},
                                            {"ranking_orbel", T::entero},
                                            {"oportunidad_id", T::entero},
                                            {"seguimiento_id", T::entero},
                                            {"visible_en_agenda", T::booleano},
                                            {"orden_trabajo", T::entero},
                                            {"cliente", T::texto},
                                            {"responsable", T::texto},
                                            {"grupo_agenda", T::texto},
                                            {"nivel_agenda", T::texto},
                                            {"accion", T::texto},
                                            {"motivo", T::texto},
                                            {"por_que_ahora", T::texto},
                                            {"cuando", T::texto},
                                            {"estado_recuperar", T::texto},
                                            {"tipo_monto", T::texto},
                                            {"producto", T::texto},
                                            {"sku", T::texto},
                                            {"motor_origen", T::texto},
                                            {"senal_origen", T::texto},
                                            {"clave_oportunidad", T::texto},
                                            {"estado_gestion", T::texto},
                                            {"fecha_proxima_gestion", T::texto},
                                            {"resultado_gestion", T::texto},
                                            {"fecha_ultima_gestion", T::texto},
                                            {"motivo_fuera_agenda", T::texto}};
    return t;
}
}  // namespace detalle

// Gives the amount without its sign, with a label telling what it measures. For RECUPERAR a gap of
// -1250.5 becomes 1250.5 as "Venta a recuperar".
MontoAccion obtener_monto_accion(const Fila& fila) {
    const std::string motor = normalizar_texto(fila["motor_prioridad"]);
    if (motor == "RECUPERAR") {
        // A missing gap does not end the search: the action falls through to the economic
        // reference below and keeps the same label.
        if (const auto b = a_float(fila["rec_brecha_principal"])) return {std::fabs(*b), "Venta a recuperar"};
    }
    const auto ref = a_float(fila["referencia_economica_principal"]);
    // Only a missing reference gives "Sin monto". A reference of 0 is a real amount and keeps the
    // engine's label.
    if (!ref) return {std::nullopt, "Sin monto"};
    const char* tipo = motor == "ANTICIPAR"   ? "Valor habitual"
                       : motor == "CRECER"    ? "Potencial conservador"
                       : motor == "RECUPERAR" ? "Venta a recuperar"
                                              : "Referencia Orbel";
    return {std::fabs(*ref), tipo};
}

// Builds the action from one client row. The engine picks the functions that write the action and
// its reason, while clasificar_momento supplies group, order and urgency, and obtener_monto_accion
// the amount.
AccionAgenda construir_accion(const Fila& fila) {
    const std::string motor = normalizar_texto(fila["motor_prioridad"]);
    AccionAgenda a;
    if (motor == "RECUPERAR") {
        a.accion = accion_recuperar(fila);
        a.motivo = motivo_recuperar(fila);
    } else if (motor == "ANTICIPAR") {
        a.accion = accion_anticipar(fila);
        a.motivo = motivo_anticipar(fila);
    } else if (motor == "VIZAZIZO") {
        // This engine prefers the texts already stored in the row. Action and reason fall back
        // separately, so a stored action can stand beside a generated reason.
        a.accion = texto_seguro(fila["accion_prioridad"]);
        if (a.accion.empty()) a.accion = accion_proteger(fila);
        a.motivo = texto_seguro(fila["motivo_prioridad"]);
        if (a.motivo.empty()) a.motivo = motivo_proteger(fila);
    } else if (motor == "CRECER") {
        a.accion = accion_crecer(fila);
        a.motivo = motivo_crecer(fila);
    } else {
        // An engine outside the four above, or an empty one, still gets an action, so no client
        // row is dropped here.
        a.accion = "Revisar cuenta";
        a.motivo = "Orbel detectó una prioridad comercial.";
    }
    Momento m = clasificar_momento(fila);
    MontoAccion monto = obtener_monto_accion(fila);
    a.cliente_id_orbel = a_int(fila["cliente_id_orbel"]);
    a.cliente = texto_seguro(fila["cliente"]);
    a.responsable = texto_seguro(fila["vendedor"], "Sin responsable");
    a.grupo_agenda = std::move(m.grupo_agenda);
    a.nivel_agenda = std::move(m.nivel_agenda);
    a.orden_grupo = m.orden_grupo;
    a.por_que_ahora = std::move(m.por_que_ahora);
    a.cuando = std::move(m.cuando);
    a.dias_urgencia = m.dias_urgencia;
    a.dias_atraso = m.dias_atraso;
    a.dias_desde_alerta = m.dias_desde_alerta;
    a.umbral_alerta = m.umbral_alerta;
    a.estado_recuperar = std::move(m.estado_recuperar);
    a.monto = monto.monto;
    a.tipo_monto = std::move(monto.tipo_monto);
    a.producto = texto_seguro(fila["producto_principal"]);
    a.sku = texto_seguro(fila["sku_principal"]);
    // The default takes the place of a missing score, which is what makes it valid to dereference
    // the result directly.
    a.score_orbel = *a_float(fila["score_orbel"], 0.0);
    // Ranking is the last sort key and ascending, so a client without one goes behind the ranked
    // clients that tie with it on everything else.
    a.ranking_orbel = *a_int(fila["ranking_prioridad_comercial"], 999999);
    // Stored in normalized form. seguimientos uses it with the client id to find the opportunity,
    // so changing it here breaks that match.
    a.motor_origen = motor;
    a.senal_origen = texto_seguro(fila["senal_prioridad"]);
    return a;
}

// Runs the steps in order: client table, one action per row, follow-up, worked cases, split, sort
// and counters. Actions and follow-up live in two parallel lists until they are joined into one
// table, so no step may drop or reorder entries in just one of them.
ResultadoAgenda obtener_agenda_comercial(std::int64_t empresa_id, std::optional<std::int64_t> ejecucion_id,
                                         const Valor& fecha_gestion) {
    // 1. Management date, checked before anything is read.
    const auto fg = seguimiento_orbel::normalizar_fecha(fecha_gestion);
    // When normalizing yields no date, today's date is used. This date decides whether a postponed
    // case is due.
    const std::string fecha = fg ? *fg : pf::texto_iso(lectura_registros::hoy());

    // 2-5. The run's client table with the RECUPERAR context and the SKU flags.
    dashboard_orbel::ModeloDashboard d = dashboard_orbel::obtener_dashboard_orbel(empresa_id, ejecucion_id);
    Tabla clientes = std::move(d.clientes);
    // 0 stands for no run, and the worked cases are then not added.
    const std::int64_t run = a_int(d.ejecucion["ejecucion_id"]).value_or(0);
    const Valor fecha_ref = d.ejecucion["fecha_corte_datos"];
    Tabla ctx = cargar_contexto_recuperar(empresa_id);
    if (ctx.filas() > 0) {
        // The join compares ids, so both key columns are first brought to the same type.
        if (ctx.tipo("cliente_id_orbel") != clientes.tipo("cliente_id_orbel"))
            ctx.convertir("cliente_id_orbel", clientes.tipo("cliente_id_orbel"));
        // A left join: clients without recovery context stay in the table with their rec_ fields
        // empty, and still get an action.
        clientes = pf::unir(clientes, ctx, {"cliente_id_orbel"}, pf::Union::izquierda);
    }
    for (const auto& [origen, bandera] :
         {std::pair<const char*, const char*>{"sku_abandonados", "rec_alerta_sku_abandonado"},
          {"sku_volumen_bajo", "rec_alerta_volumen"}}) {
        // A source column that the table lacks leaves its flag column out altogether, instead of
        // filling it with false.
        if (!clientes.tiene_columna(origen)) continue;
        std::vector<bool> v(clientes.filas());
        // A missing count is read as 0 and so gives false. A count of 3 gives true.
        for (std::size_t i = 0; i < clientes.filas(); ++i) v[i] = *a_float(clientes.columna(origen).valor(i), 0.0) > 0;
        clientes.agregar_columna(bandera, Columna(v));
    }

    // 6-7. One action per row.
    std::vector<AccionAgenda> acciones;
    acciones.reserve(clientes.filas());
    for (std::size_t i = 0; i < clientes.filas(); ++i) acciones.push_back(construir_accion(Fila(clientes, i)));

    // 8-14. Follow-up fields beside the actions; the cases being worked that
    // the run lacks follow the run's own actions.
    std::vector<Seguimiento> seg;
    // Skipped for an empty list, which avoids opening a connection for nothing and leaves seg
    // empty as well, still in step with the actions.
    if (!acciones.empty()) seg = seguimientos(tabla_acciones(acciones), empresa_id, run, fecha_ref, fecha);
    // Worked cases are added when no run was named, or when the named run is the one that was
    // loaded.
    if (run != 0 && (!ejecucion_id || *ejecucion_id == run)) {
        // Action and state are appended together, so position i keeps meaning the same case in
        // both lists.
        for (auto& [accion, s] : casos_en_gestion(empresa_id, run, fecha)) {
            acciones.push_back(std::move(accion));
            seg.push_back(std::move(s));
        }
    }
    // Built anew from the full list, because the table handed to seguimientos did not yet hold the
    // worked cases.
    Tabla tabla = tabla_acciones(acciones);
    agregar_seguimiento(tabla, seg);

    // 15. Split.
    ResultadoAgenda r;
    r.version_seguimiento = seguimiento_orbel::VERSION_MODULO;
    r.empresa_id = empresa_id;
    r.ejecucion_id = run;
    r.fecha_corte = texto_seguro(fecha_ref);
    // When the cut-off is stored as text, that exact text replaces what texto_seguro returned;
    // other types keep the converted form.
    if (const auto* s = std::get_if<std::string>(&fecha_ref)) r.fecha_corte = *s;
    r.fecha_gestion = fecha;
    // The two filters use one mask and its negation, so each row lands on exactly one side and the
    // two sizes add up to total_antes_seguimiento.
    const pf::Mascara visible = tabla.booleanos("visible_en_agenda").igual(true);
    r.fuera_agenda = tabla.filtrar(!visible);
    Tabla agenda = tabla.filtrar(visible);

    // 16. Work order.
    {
        // Helper columns give the sort a value where the cell is empty: an absent amount counts as
        // 0 and absent days as 999, so both fall behind known values. The real monto and
        // dias_urgencia keep their gaps.
        std::vector<double> monto(agenda.filas()), dias(agenda.filas());
        const auto m = agenda.reales("monto");
        const auto du = agenda.reales("dias_urgencia");
        for (std::size_t i = 0; i < agenda.filas(); ++i) {
            monto[i] = m.valido(i) ? std::fabs(m[i]) : 0.0;
            dias[i] = du.valido(i) ? du[i] : 999.0;
        }
        agenda.agregar_columna("_monto_orden", Columna(monto));
        agenda.agregar_columna("_dias_orden", Columna(dias));
        // The group comes first, then larger amounts, fewer days, higher score and lower ranking.
        // Within one group, 900 at 10 days precedes 500 at 2 days, and 500 at 2 days precedes 500
        // without days.
        agenda.ordenar({pf::asc("orden_grupo"), pf::desc("_monto_orden"), pf::asc("_dias_orden"),
                        pf::desc("score_orbel"), pf::asc("ranking_orbel")});
        // The helpers must go before the table is handed over, or they would reach the caller as
        // extra columns.
        agenda.eliminar_columnas({"_monto_orden", "_dias_orden"});
        // Numbered from 1 after sorting, so orden_trabajo records the final position. Rows in
        // fuera_agenda do not get this column.
        std::vector<std::int64_t> orden(agenda.filas());
        for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = static_cast<std::int64_t>(i) + 1;
        agenda.agregar_columna("orden_trabajo", Columna(orden));
    }
    r.agenda = std::move(agenda);

    // 17. Counters.
    auto& c = r.resumen;
    c.total = static_cast<std::int64_t>(r.agenda.filas());
    c.total_antes_seguimiento = static_cast<std::int64_t>(tabla.filas());
    c.fuera_agenda = static_cast<std::int64_t>(r.fuera_agenda.filas());
    c.actuar_hoy = contar(r.agenda, "grupo_agenda", "ACTUAR HOY");
    c.preparar_hoy = contar(r.agenda, "grupo_agenda", "PREPARAR HOY");
    c.atender_semana = contar(r.agenda, "grupo_agenda", "ATENDER ESTA SEMANA");
    c.reactivar_cartera = contar(r.agenda, "grupo_agenda", "REACTIVAR CARTERA");
    c.proxima_gestion = contar(r.agenda, "grupo_agenda", "PROXIMA GESTION");
    // These four reasons need not add up to fuera_agenda: rows hidden by CONDICION_COMERCIAL, or
    // by another closing state, are counted only in that total.
    c.fuera_hecho = contar(r.fuera_agenda, "motivo_fuera_agenda", "HECHO");
    c.fuera_pospuesto = contar(r.fuera_agenda, "motivo_fuera_agenda", "POSPUESTO");
    c.fuera_sin_fecha_proxima = contar(r.fuera_agenda, "motivo_fuera_agenda", "SIN_FECHA_PROXIMA");
    c.fuera_perdido = contar(r.fuera_agenda, "motivo_fuera_agenda", "PERDIDO");
    return r;
}

// One key per agenda row, in work order. A row without clave_oportunidad is named by its
// opportunity id with a # in front, so id 42 gives "#42".
std::vector<std::string> claves_agenda(const ResultadoAgenda& r) {
    const auto& t = r.agenda;
    std::vector<std::string> claves;
    claves.reserve(t.filas());
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const auto celda = [&](const char* columna) {
            // A missing column reads as null, so a table without clave_oportunidad falls back to
            // the id instead of failing.
            return t.tiene_columna(columna) ? t.columna(columna).valor(i) : Valor{};
        };
        const Valor clave = celda("clave_oportunidad");
        claves.push_back(!pf::es_nulo(clave) ? pf::texto_valor(clave) : "#" + pf::texto_valor(celda("oportunidad_id")));
    }
    return claves;
}

}  // namespace core::servicios::agenda_comercial_orbel
