/*
 * Records follow-up actions on opportunities and reads back the current state of a case. An action
 * is first decided by decidir_gestion; Registrador then checks that the action matches the
 * decision and writes the follow-up row, its day, its details and the opportunity's new state
 * under one savepoint. Opportunities that share a clave_oportunidad form a chain: writes land on
 * the newest one, while the history covers them all. Reads take the state from the case's episode
 * when it has actions, and otherwise from the newest opportunity row. Registrador and
 * LectorEstados work on the caller's connection, which must outlive them.
 */
#include "core/servicios/reglas/seguimiento_orbel.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cmath>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_automatico.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::seguimiento_orbel {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace sa = core::servicios::seguimiento_automatico;

namespace {

constexpr const char* MENSAJE_FECHA = "La fecha debe tener formato AAAA-MM-DD.";
constexpr const char* SAVEPOINT = "registrar_gestion_orbel";
constexpr const char* MENSAJE_DECISION = "La gestión no es la que la regla del caso decidió; no se guardó.";

// Built from the same list that registrar checks against, so the error message names exactly the
// states it accepts.
std::string lista_estados() {
    std::string r;
    for (const auto e : ESTADOS_VALIDOS) r += (r.empty() ? "" : ", ") + std::string(e);
    return r;
}

void enlazar_opcional(SQLite::Statement& st, int i, const std::optional<std::string>& v) {
    v ? st.bind(i, *v) : st.bind(i);
}

bool con_valor(const Valor& v) { return !lr::texto_o_vacio(v).empty(); }

}  // namespace

std::filesystem::path obtener_ruta_bd() { return std::filesystem::absolute(core::database::DB_PATH()); }

SQLite::Database conectar(bool solo_lectura) {
    const auto ruta = obtener_ruta_bd();
    // Checked before opening, so a missing database gives this error and not SQLite's own.
    if (!std::filesystem::is_regular_file(ruta))
        throw pf::ErrorArchivoNoEncontrado("No se encontró la base: " + ruta.string());
    if (solo_lectura) {
        SQLite::Database con = core::sqlite_context::abrir_solo_lectura(ruta);
        // SQLite keeps this setting per connection, so it has to be turned on after each opening.
        con.exec("PRAGMA foreign_keys = ON");
        return con;
    }
    return core::sqlite_context::abrir_lectura_escritura(ruta, {.crear = false, .claves_foraneas = true, .wal = false});
}

std::optional<std::string> normalizar_fecha(Fecha valor) { return pf::texto_iso(valor); }

std::optional<std::string> normalizar_fecha(const Valor& valor) {
    if (lr::no_dado(valor)) return std::nullopt;
    const std::string t = pf::recortar(pf::texto_valor(valor));
    if (t.empty()) return std::nullopt;
    // The text must survive a round trip through a date. "2026-02-03" passes, "2026-2-3" fails on
    // its length, and a ten-character text that is no date fails in the parser. The strict form
    // matters later: the agenda compares these dates as plain text.
    const auto f = t.size() == 10 ? pf::fecha_desde_iso(t) : std::nullopt;
    if (!f || pf::texto_iso(*f) != t) throw pf::ErrorValor(MENSAJE_FECHA);
    return t;
}

// Null and blank input both end as "no value", which the statements below store as NULL; other
// text is kept trimmed.
std::optional<std::string> normalizar_texto(const Valor& valor) {
    if (pf::es_nulo(valor)) return std::nullopt;
    std::string t = pf::recortar(pf::texto_valor(valor));
    if (t.empty()) return std::nullopt;
    return t;
}

Registro obtener_oportunidad(SQLite::Database& con, std::int64_t oportunidad_id) {
    SQLite::Statement st(con, "SELECT * FROM oportunidades WHERE oportunidad_id = ?");
    st.bind(1, static_cast<int64_t>(oportunidad_id));
    if (!st.executeStep()) throw pf::ErrorValor("No existe la oportunidad " + std::to_string(oportunidad_id) + ".");
    return lr::fila(st);
}

namespace {

constexpr const char* SQL_CLAVE = "SELECT clave_oportunidad FROM oportunidades WHERE oportunidad_id = ?";
constexpr const char* SQL_RELACIONADAS =
    "SELECT oportunidad_id, ejecucion_id FROM oportunidades WHERE clave_oportunidad = ? ORDER BY ejecucion_id DESC, "
    "oportunidad_id DESC";

// The key of `oportunidad_id` through `clave` (a statement of SQL_CLAVE); the
// opportunity must exist and have a key. `relacionadas` (of SQL_RELACIONADAS)
// is left bound to that key, its newest opportunity first.
std::string buscar_relacionadas(SQLite::Statement& clave, SQLite::Statement& relacionadas,
                                std::int64_t oportunidad_id) {
    // The statement is reused, and SQLite refuses to bind values on one that is still in the
    // middle of a run.
    clave.reset();
    clave.bind(1, static_cast<int64_t>(oportunidad_id));
    if (!clave.executeStep()) throw pf::ErrorValor("No existe la oportunidad " + std::to_string(oportunidad_id) + ".");
    const Valor c = lr::valor_columna(clave.getColumn(0));
    clave.reset();
    // Rows with a blank key would otherwise all be taken for one chain, so such an opportunity is
    // refused.
    if (pf::es_nulo(c) || pf::recortar(pf::texto_valor(c)).empty())
        throw pf::ErrorValor("La oportunidad no tiene clave_oportunidad. No se puede garantizar su continuidad.");
    relacionadas.reset();
    // The key is bound as stored, untrimmed, because the query matches it exactly; trimming would
    // lose rows whose key has spaces around it.
    lr::enlazar(relacionadas, 1, c);
    return pf::texto_valor(c);
}

}  // namespace

// Ordered by run and then by id, both descending, so the first id is the newest opportunity. The
// list holds at least the opportunity asked for, as the query matches its own key.
std::vector<std::int64_t> obtener_ids_relacionados(SQLite::Database& con, std::int64_t oportunidad_id) {
    SQLite::Statement clave(con, SQL_CLAVE), relacionadas(con, SQL_RELACIONADAS);
    buscar_relacionadas(clave, relacionadas, oportunidad_id);
    std::vector<std::int64_t> ids;
    while (relacionadas.executeStep()) ids.push_back(relacionadas.getColumn(0).getInt64());
    return ids;
}

namespace {

// Both forms take the same seven bound values. With orden the previous load is an SQL expression,
// and RETURNING gives back the row's time and that load.
std::string sql_insertar(bool orden) {
    return std::string(
               "INSERT INTO seguimiento (oportunidad_id, estado, comentario, importe_recuperado, usuario, "
               "fecha_proxima_gestion, resultado_gestion") +
           (orden ? std::string(", carga_previa_id) VALUES (?, ?, ?, ?, ?, ?, ?, ") +
                        calendario_datos::SQL_ULTIMA_CARGA + ") RETURNING fecha, carga_previa_id"
                  : ") VALUES (?, ?, ?, ?, ?, ?, ?)");
}

}  // namespace

struct Registrador::Sentencias {
    explicit Sentencias(SQLite::Database& con)
        : orden(calendario_datos::guarda_orden(con, "seguimiento")),
          clave(con, SQL_CLAVE),
          relacionadas(con, SQL_RELACIONADAS),
          insertar(con, sql_insertar(orden)),
          actualizar(con,
                     "UPDATE oportunidades SET estado = ?, fecha_proxima_gestion = ?, resultado_gestion = ? "
                     "WHERE oportunidad_id = ?") {
        // The day is fixed only in tables that record the order among loads, so without it no
        // Sellador exists and registrar skips that step.
        if (orden) sellador.emplace(con);
    }
    // Must stay declared before insertar: members are initialised in declaration order, and the
    // text of that insert depends on this flag.
    bool orden;
    SQLite::Statement clave, relacionadas, insertar, actualizar;
    std::optional<calendario_datos::Sellador> sellador;
    std::optional<SQLite::Statement> detalle;  // prepared on the first action with details

    // The newest opportunity of the key of `oportunidad_id` (obtener_ids_relacionados' first) and its run;
    // refused unless that key is the one decided for.
    std::pair<std::int64_t, std::int64_t> destino(std::int64_t oportunidad_id, const std::string& decidida) {
        // Guards against a decision taken for another case. Both keys are trimmed first, so
        // surrounding spaces alone do not count as a difference.
        if (pf::recortar(buscar_relacionadas(clave, relacionadas, oportunidad_id)) != pf::recortar(decidida))
            throw pf::ErrorEjecucion(MENSAJE_DECISION);
        relacionadas.executeStep();
        const std::pair<std::int64_t, std::int64_t> r{relacionadas.getColumn(0).getInt64(),
                                                      relacionadas.getColumn(1).getInt64()};
        // Ends the read on oportunidades before registrar updates that same table; both numbers
        // have been copied out by now.
        relacionadas.reset();
        return r;
    }
};

// Nothing is prepared here; the statements are created by the first action that passes its checks.
Registrador::Registrador(SQLite::Database& con) : con_(con) {}

// Defined here and not in the class because the unique_ptr needs the complete type Sentencias to
// destroy it.
Registrador::~Registrador() = default;

ciclo_casos::Decision decidir_gestion(SQLite::Database& con, std::int64_t oportunidad_id, const Valor& estado,
                                      const Valor& usuario) {
    if (auto d = ciclo_casos::decidir_movimiento_de(con, oportunidad_id, pf::texto_valor(estado),
                                                    lr::texto_o_vacio(usuario)))
        return std::move(*d);
    // No case: the opportunity is missing, has no key, or no run holds it.
    obtener_ids_relacionados(con, oportunidad_id);
    // Reached only when the opportunity exists and has a key, since the call above throws in the
    // other two cases.
    throw pf::ErrorValor("La oportunidad " + std::to_string(oportunidad_id) + " no pertenece a ninguna ejecución.");
}

// Prepares its statements for one action and drops them afterwards; a caller with many actions can
// keep one Registrador and reuse them.
std::int64_t registrar_gestion(SQLite::Database& con, const ciclo_casos::Decision& decision,
                               std::int64_t oportunidad_id, const Valor& estado_v, const Gestion& g) {
    return Registrador(con).registrar(decision, oportunidad_id, estado_v, g);
}

namespace {

// Whether the decision writes a follow-up action at all.
bool escribe_accion(const ciclo_casos::Decision& d) {
    using ciclo_casos::Movimiento;
    return d.movimiento() != Movimiento::retiro && d.movimiento() != Movimiento::ninguno && !d.estado().empty();
}

}  // namespace

std::int64_t Registrador::registrar(const ciclo_casos::Decision& decision, std::int64_t oportunidad_id,
                                    const Valor& estado_v, const Gestion& dada) {
    // Works on a copy because the contact kind may be replaced below while the caller's Gestion is
    // const.
    Gestion g = dada;
    // What the decision says is what is written: a word on DORVA's closure is
    // stored as one, whatever the caller named it.
    if (decision.movimiento() == ciclo_casos::Movimiento::palabra_sobre_cierre)
        g.tipo_contacto = Valor{std::string(vocabulario_casos::TIPO_PALABRA_SOBRE_CIERRE)};
    // Input such as " hecho " becomes "HECHO" before it is compared with the list.
    const std::string estado = pf::mayusculas(pf::recortar(pf::texto_valor(estado_v)));
    bool valido = false;
    for (const auto e : ESTADOS_VALIDOS) valido = valido || e == estado;
    if (!valido) throw pf::ErrorValor("Estado no válido: " + estado + ". Permitidos: " + lista_estados());
    const auto proxima = normalizar_fecha(g.fecha_proxima_gestion);
    // Together with the next check, this ties the two: a next date is present exactly when the
    // state is POSPUESTO.
    if (estado == "POSPUESTO" && !proxima)
        throw pf::ErrorValor("POSPUESTO requiere fecha_proxima_gestion. Si no hay fecha, usa SIN_FECHA_PROXIMA.");
    if (estado != "POSPUESTO" && proxima) throw pf::ErrorValor("La próxima fecha corresponde al estado POSPUESTO.");
    std::optional<double> importe;
    // No amount stays null and is stored as NULL, which keeps "not given" apart from an amount of
    // 0.
    if (!pf::es_nulo(g.importe_recuperado)) {
        importe = pf::real_desde_valor(g.importe_recuperado);
        if (!importe) throw pf::no_es_numero(pf::texto_valor(g.importe_recuperado));
        // The finite test is needed besides the sign test, because NaN < 0 is false and NaN would
        // get through.
        if (!std::isfinite(*importe) || *importe < 0)
            throw pf::ErrorValor("El importe recuperado debe ser finito y mayor o igual a cero.");
    }
    const auto comentario = normalizar_texto(g.comentario);
    const auto resultado = normalizar_texto(g.resultado_gestion);
    const auto usuario = normalizar_texto(g.usuario);
    // Whether an action is automatic is decided by its origin: a manual action
    // may not pass itself off as the system's.
    const auto* origen = std::get_if<std::string>(&g.origen);
    const bool automatica = origen && *origen == sa::ORIGEN_VENTA_IMPORTADA;
    if (!automatica && usuario && pf::plegar(*usuario) == pf::plegar(USUARIO_AUTOMATICO))
        throw pf::ErrorValor(std::string("El usuario ") + USUARIO_AUTOMATICO +
                             " está reservado para las gestiones automáticas.");
    // The action is the one decided: its kind, its state and, for a person's,
    // who moves the case.
    if (!escribe_accion(decision) || decision.del_sistema() != automatica ||
        vocabulario_casos::estado_normal(Valor{estado}) != decision.estado() ||
        (!automatica && usuario.value_or("") != decision.quien()))
        throw pf::ErrorEjecucion(MENSAJE_DECISION);

    SQLite::Database& con = con_;
    // A savepoint works with or without a transaction of the caller's. Inside one, an error undoes
    // just this action and the caller still decides on the commit; outside one, releasing it
    // commits.
    con.exec(std::string("SAVEPOINT ") + SAVEPOINT);
    try {
        // Prepared inside the savepoint, after the checks, as each action's own statements.
        if (!s_) s_ = std::make_unique<Sentencias>(con);
        // The row goes to the newest opportunity of the key, which need not be the one asked for.
        // If the chain is 9, 4 and the call names 4, the action and the state are written on 9.
        const auto [destino, ejecucion] = s_->destino(oportunidad_id, decision.clave());
        SQLite::Statement& ins = s_->insertar;
        // The insert is reused between actions, so values left from the previous one are cleared
        // first.
        ins.reset();
        ins.clearBindings();
        ins.bind(1, static_cast<int64_t>(destino));
        ins.bind(2, estado);
        enlazar_opcional(ins, 3, comentario);
        importe ? ins.bind(4, *importe) : ins.bind(4);
        enlazar_opcional(ins, 5, usuario);
        enlazar_opcional(ins, 6, proxima);
        enlazar_opcional(ins, 7, resultado);
        calendario_datos::Movimiento orden;
        if (s_->orden) {
            // The row and the last load committed are written in one statement,
            // under the write lock that orders it with every load's commit.
            if (!ins.executeStep()) throw pf::ErrorEjecucion("No se registró la gestión.");
            // Both values are read before the reset, which discards the returned row.
            orden.instante = lr::valor_columna(ins.getColumn(0));
            orden.carga_previa_id = ins.getColumn(1).getInt64();
            ins.reset();
        } else {
            ins.exec();
        }
        // Read right after the insert, because a later insert, such as the details row, may change
        // the connection's last row id.
        const std::int64_t seguimiento_id = con.getLastInsertRowid();
        if (s_->orden) {
            // Its day, fixed now: a load's own closure after that load.
            orden.ejecucion_id = ejecucion;
            // The load is passed on only for automatic actions; a manual one is placed by its time
            // and the load before it.
            if (automatica && !pf::es_nulo(g.carga_id)) orden.carga_id = pf::entero_desde_valor(g.carga_id);
            s_->sellador->guardar_dia("seguimiento", "seguimiento_id", seguimiento_id, orden);
        }
        // A manual action with neither contact kind nor next step leaves no details row. An origin
        // that is not text also enters here, so that guardar_detalle rejects it and the whole
        // action is rolled back.
        if (con_valor(g.tipo_contacto) || con_valor(g.siguiente_paso) || !origen || *origen != sa::ORIGEN_MANUAL)
            sa::guardar_detalle(s_->detalle ? *s_->detalle : s_->detalle.emplace(sa::sentencia_detalle(con)),
                                Valor{seguimiento_id},
                                sa::Detalle{g.tipo_contacto, g.siguiente_paso, g.origen, g.venta_id, g.carga_id,
                                            g.fecha_venta, g.documento, g.importe_venta});
        // Copies the action's state, date and result onto the opportunity, nulls included. Moving
        // from POSPUESTO to HECHO therefore clears the old next date.
        SQLite::Statement& upd = s_->actualizar;
        upd.reset();
        upd.clearBindings();
        upd.bind(1, estado);
        enlazar_opcional(upd, 2, proxima);
        enlazar_opcional(upd, 3, resultado);
        upd.bind(4, static_cast<int64_t>(destino));
        upd.exec();
        con.exec(std::string("RELEASE SAVEPOINT ") + SAVEPOINT);
        return seguimiento_id;
    } catch (...) {
        // The details table may have been created inside the savepoint: the
        // statements are prepared again on the next action.
        s_.reset();
        // ROLLBACK TO undoes the writes but leaves the savepoint open, so it must be released as
        // well. An error in this cleanup is swallowed, so that the caller receives the one that
        // caused it.
        try {
            con.exec(std::string("ROLLBACK TO SAVEPOINT ") + SAVEPOINT);
            con.exec(std::string("RELEASE SAVEPOINT ") + SAVEPOINT);
        } catch (...) {
        }
        throw;
    }
}

std::vector<Registro> consultar_historial(SQLite::Database& con, std::int64_t oportunidad_id) {
    const auto ids = obtener_ids_relacionados(con, oportunidad_id);
    std::string marcas;
    // Builds one placeholder per id, so three ids give "?, ?, ?". The list has at least one id,
    // and the ids themselves are bound below.
    for (std::size_t i = 0; i < ids.size(); ++i) marcas += i ? ", ?" : "?";
    SQLite::Statement st(
        con, "SELECT * FROM seguimiento WHERE oportunidad_id IN (" + marcas + ") ORDER BY seguimiento_id DESC");
    for (std::size_t i = 0; i < ids.size(); ++i) st.bind(static_cast<int>(i + 1), static_cast<int64_t>(ids[i]));
    return lr::filas(st);
}

// Prepares two statements for a single answer; a LectorEstados kept by the caller reuses them over
// many opportunities.
EstadoActual consultar_estado(SQLite::Database& con, std::int64_t oportunidad_id) {
    return LectorEstados(con).consultar(oportunidad_id);
}

struct LectorEstados::Sentencias {
    // The LEFT JOIN keeps an opportunity whose run is missing. Its company then reads as null, and
    // consultar falls back to the opportunity row.
    explicit Sentencias(SQLite::Database& con)
        : con(con),
          clave(con,
                "SELECT o.clave_oportunidad, e.empresa_id FROM oportunidades o LEFT JOIN ejecuciones_orbel e "
                "ON e.ejecucion_id = o.ejecucion_id WHERE o.oportunidad_id = ?"),
          ultima(con,
                 "SELECT estado, fecha_proxima_gestion, resultado_gestion FROM oportunidades "
                 "WHERE clave_oportunidad = ? ORDER BY ejecucion_id DESC, oportunidad_id DESC LIMIT 1") {}
    // Kept because consultar builds a LectorCasos on this connection for each query.
    SQLite::Database& con;
    SQLite::Statement clave;   // the opportunity's key and company
    SQLite::Statement ultima;  // the key's newest opportunity
};

LectorEstados::LectorEstados(SQLite::Database& con) : s_(std::make_unique<Sentencias>(con)) {}
LectorEstados::~LectorEstados() = default;

EstadoActual LectorEstados::consultar(std::int64_t oportunidad_id) {
    auto& c = s_->clave;
    c.reset();
    c.bind(1, static_cast<int64_t>(oportunidad_id));
    if (!c.executeStep()) throw pf::ErrorValor("No existe la oportunidad " + std::to_string(oportunidad_id) + ".");
    const Valor clave = lr::valor_columna(c.getColumn(0));
    const bool con_empresa = !c.getColumn(1).isNull();
    // The 0 only fills the variable; it is not used unless con_empresa is true.
    const std::int64_t empresa = con_empresa ? c.getColumn(1).getInt64() : 0;
    c.reset();
    if (pf::es_nulo(clave) || pf::recortar(pf::texto_valor(clave)).empty())
        throw pf::ErrorValor("La oportunidad no tiene clave_oportunidad. No se puede garantizar su continuidad.");
    // The case's episode in force at the company's newest run: an action of an
    // episode a closure ended and a later run reopened is history, not state.
    if (con_empresa) {
        const std::string k = pf::texto_valor(clave);
        const ciclo_casos::EstadoCaso caso = ciclo_casos::LectorCasos(s_->con, empresa, k).caso(k);
        if (caso.con_acciones) {
            // The case has actions, but none counts in its present episode. It reads as PENDIENTE
            // with no date, result or action id, so an earlier closure does not show as current.
            if (!caso.episodio.accion_vigente)
                return {Valor{std::string("PENDIENTE")}, Valor{}, Valor{}, Valor{}, Valor{}};
            return {Valor{caso.estado}, caso.fecha_proxima_gestion, caso.resultado_gestion, caso.fecha,
                    caso.seguimiento_id};
        }
    }
    // Reached when the opportunity has no company or its case has no actions; the state then comes
    // from the newest row of the key, which may differ from the one asked for.
    auto& u = s_->ultima;
    u.reset();
    lr::enlazar(u, 1, clave);
    if (!u.executeStep()) throw pf::ErrorValor("No existe la oportunidad " + std::to_string(oportunidad_id) + ".");
    Valor estado = lr::valor_columna(u.getColumn(0));
    if (lr::no_dado(estado)) estado = Valor{std::string("PENDIENTE")};
    // The last two fields, the action's date and id, stay empty because no action backs this
    // state.
    EstadoActual e{estado, lr::valor_columna(u.getColumn(1)), lr::valor_columna(u.getColumn(2)), Valor{}, Valor{}};
    u.reset();
    return e;
}

bool debe_aparecer_en_agenda(SQLite::Database& con, std::int64_t oportunidad_id, const Valor& fecha_referencia) {
    const EstadoActual actual = consultar_estado(con, oportunidad_id);
    // A closed case leaves the agenda, whatever the spelling of its closing state.
    const std::string estado = pf::es_nulo(actual.estado) ? "None" : vocabulario_casos::estado_normal(actual.estado);
    if (vocabulario_casos::cierre_normalizado(estado) || estado == "SIN_FECHA_PROXIMA") return false;
    // Among open states, only POSPUESTO depends on a date; the others are shown at once.
    if (estado != "POSPUESTO") return true;
    const auto proxima = normalizar_fecha(actual.fecha_proxima_gestion);
    if (!proxima) throw pf::ErrorValor("Existe una gestión POSPUESTO sin fecha.");
    // Without a reference date, today is used.
    const auto referencia = normalizar_fecha(fecha_referencia).value_or(pf::texto_iso(lr::hoy()));
    // Both texts are AAAA-MM-DD, so their text order is their date order. A case postponed to
    // 2026-05-10 is hidden on 2026-05-09 and shown from 2026-05-10 on.
    return *proxima <= referencia;
}

namespace {

// The first check that fails throws and ends the run; each one that holds prints its message.
void comprobar(bool condicion, const std::string& mensaje) {
    if (!condicion) throw pf::ErrorEjecucion(mensaje);
    pf::imprimir("OK - " + mensaje);
}

}  // namespace

// Copies the configured database into memory and runs a sequence of actions on the copy, so the
// original is only read. The steps build on each other: each check assumes the state left by the
// actions before it.
void ejecutar_prueba() {
    SQLite::Database origen = conectar(true);
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    sqlite3_backup* copia = sqlite3_backup_init(con.getHandle(), "main", origen.getHandle(), "main");
    if (!copia) throw pf::ErrorEjecucion(sqlite3_errmsg(con.getHandle()));
    // -1 copies all the remaining pages in one call.
    sqlite3_backup_step(copia, -1);
    if (sqlite3_backup_finish(copia) != SQLITE_OK) throw pf::ErrorEjecucion(sqlite3_errmsg(con.getHandle()));
    // The backup copies the contents and not the connection's settings, so foreign keys are turned
    // on again for the copy.
    con.exec("PRAGMA foreign_keys = ON");

    // Takes a key with at least two opportunities, so that the oldest and the newest are different
    // rows and the redirection to the newest can be observed.
    SQLite::Statement st(
        con,
        "SELECT clave_oportunidad FROM oportunidades WHERE TRIM(COALESCE(clave_oportunidad, '')) <> '' "
        "GROUP BY clave_oportunidad HAVING COUNT(*) >= 2 ORDER BY clave_oportunidad LIMIT 1");
    if (!st.executeStep())
        throw pf::ErrorEjecucion("La prueba necesita una clave presente en al menos dos ejecuciones.");
    const std::string clave = st.getColumn(0).getString();
    SQLite::Statement ids_st(con,
                             "SELECT oportunidad_id FROM oportunidades WHERE clave_oportunidad = ? "
                             "ORDER BY ejecucion_id DESC, oportunidad_id DESC");
    ids_st.bind(1, clave);
    std::vector<std::int64_t> ids;
    while (ids_st.executeStep()) ids.push_back(ids_st.getColumn(0).getInt64());
    const std::int64_t nueva = ids.front();
    const std::int64_t antigua = ids.back();
    // Counts the actions of the whole chain. The copied data may already hold some, so the final
    // check compares against the starting count.
    const auto acciones = [&] { return consultar_historial(con, nueva).size(); };
    const std::size_t al_inicio = acciones();
    const std::string hoy = pf::texto_iso(lr::hoy());
    const std::string manana = pf::texto_iso(lr::hoy() + 1);
    const auto texto = [](const char* s) { return Valor{std::string(s)}; };
    Gestion prueba;
    prueba.usuario = texto("PRUEBA");
    // Each action as the case's rule decides it.
    const auto registrar_gestion = [&](SQLite::Database& c, std::int64_t id, const Valor& estado, const Gestion& g) {
        // The qualified name is needed because this lambda hides the function it calls. The
        // decision is taken anew for each action, since the previous one changed the case.
        return seguimiento_orbel::registrar_gestion(c, decidir_gestion(c, id, estado, g.usuario), id, estado, g);
    };

    bool rechazado = false;
    try {
        // The refusal must leave no row behind; the total at the end counts on it.
        registrar_gestion(con, nueva, texto("POSPUESTO"), prueba);
    } catch (const pf::ErrorValor&) {
        rechazado = true;
    }
    comprobar(rechazado, "POSPUESTO sin fecha se rechaza");

    const std::int64_t sid = registrar_gestion(con, antigua, texto("EN_GESTION"), prueba);
    SQLite::Statement donde(con, "SELECT oportunidad_id FROM seguimiento WHERE seguimiento_id = ?");
    donde.bind(1, static_cast<int64_t>(sid));
    comprobar(donde.executeStep() && donde.getColumn(0).getInt64() == nueva,
              "la gestión sobre la oportunidad antigua queda en la más reciente de la clave " + clave);
    // Asked through the oldest opportunity although the row was written on the newest: the state
    // belongs to the key.
    comprobar(debe_aparecer_en_agenda(con, antigua), "EN_GESTION aparece en la agenda");

    Gestion pospuesta = prueba;
    pospuesta.fecha_proxima_gestion = Valor{manana};
    registrar_gestion(con, nueva, texto("POSPUESTO"), pospuesta);
    comprobar(!debe_aparecer_en_agenda(con, nueva, Valor{hoy}), "POSPUESTO a mañana no aparece hoy");
    comprobar(debe_aparecer_en_agenda(con, nueva, Valor{manana}), "POSPUESTO aparece en su fecha");
    for (const char* estado : {"SIN_FECHA_PROXIMA", "HECHO", "PERDIDO"}) {
        registrar_gestion(con, nueva, texto(estado), prueba);
        comprobar(!debe_aparecer_en_agenda(con, nueva), std::string(estado) + " sale de la agenda");
    }
    // The loop above ended on PERDIDO, so this action starts from a closed case.
    registrar_gestion(con, nueva, texto("PENDIENTE"), prueba);
    comprobar(debe_aparecer_en_agenda(con, nueva), "PENDIENTE reabre la oportunidad");
    // Six actions were stored: EN_GESTION, POSPUESTO, the three of the loop and PENDIENTE. The
    // refused POSPUESTO adds none.
    comprobar(acciones() == al_inicio + 6, "el historial solo crece: " + std::to_string(acciones()) + " acciones");
}

}  // namespace core::servicios::seguimiento_orbel
