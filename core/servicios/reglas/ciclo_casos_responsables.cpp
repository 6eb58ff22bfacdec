/*
 * Answers who owns a case now and writes the events that change it. The reading side takes each
 * key's newest assignment event, joins it to its opportunity's run and asks `LectorCasos` whether
 * its episode is still the one in force; one key or a whole company goes through the same check,
 * `dueno_del_evento`. The writing side is `EscritorAsignaciones`, which
 * `terminar_responsables_anteriores` also uses to withdraw owners left over from an earlier
 * episode. Since the newest event alone counts, one withdrawal row is enough to end an owner
 * without touching older rows.
 */
#include "core/servicios/reglas/ciclo_casos_responsables.hpp"

#include <SQLiteCpp/Statement.h>

#include <stdexcept>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// The condition that picks each key's newest assignment event (`a`) of its company.
constexpr const char* SQL_EVENTO_MAS_NUEVO =
    "a.asignacion_id = (SELECT MAX(b.asignacion_id) FROM equipo_asignaciones b WHERE b.empresa_id = a.empresa_id "
    "AND b.clave_oportunidad = a.clave_oportunidad)";

// The owner a key's newest assignment event names for the episode in force:
// an assignment with a name that belongs to that episode (or is stored on an
// opportunity no longer there).
std::optional<std::string> dueno_del_evento(const LectorCasos& casos, const std::string& clave,
                                            const SQLite::Column& id, const SQLite::Column& accion,
                                            const SQLite::Column& responsable, const SQLite::Column& ejecucion) {
    if (accion.getString() != "ASIGNAR" || responsable.isNull()) return std::nullopt;
    // The run is null when the LEFT JOIN finds no opportunity, and then the name stands without an
    // episode check. Otherwise the episodes must match: an assignment of episode 0 names nobody
    // once episode 1 is in force, and neither does one whose episode comes back empty, since an
    // empty optional differs from every number.
    if (!ejecucion.isNull() &&
        casos.episodio_de_asignacion(clave, id.getInt64(), ejecucion.getInt64()) != casos.caso(clave).episodio.numero)
        return std::nullopt;
    // Emptiness is tested after `recortar`, so a name it leaves empty counts as no owner.
    std::string quien = pf::recortar(responsable.getString());
    if (quien.empty()) return std::nullopt;
    return quien;
}

// Each key's newest assignment event of the company, read once: its key (0),
// id (1), action (2), owner (3), its opportunity's run (4) and its place
// among the actions (5, asked with `lugar`; NULL where the store does not
// record it). The owners in force and the withdrawals after the action in
// force read these rows.
template <class Cada>
void eventos_mas_nuevos(SQLite::Database& con, std::int64_t empresa_id, bool lugar, Cada&& cada) {
    if (!lr::tabla_existe(con, "equipo_asignaciones")) return;
    // The column is looked up first because naming an absent one would make the statement fail to
    // prepare. Selecting NULL in its place keeps position 5 valid for the callbacks.
    const bool con_lugar = lugar && lr::columnas(con, "equipo_asignaciones").count(COLUMNA_TRAS_ACCION) > 0;
    SQLite::Statement s(con, std::string("SELECT a.clave_oportunidad, a.asignacion_id, a.accion, a.responsable, "
                                         "o.ejecucion_id, ") +
                                 (con_lugar ? std::string("a.") + COLUMNA_TRAS_ACCION : std::string("NULL")) +
                                 " FROM equipo_asignaciones a LEFT JOIN oportunidades o ON o.oportunidad_id = "
                                 "a.oportunidad_id WHERE a.empresa_id = ? AND a.clave_oportunidad IS NOT NULL AND " +
                                 SQL_EVENTO_MAS_NUEVO);
    s.bind(1, static_cast<int64_t>(empresa_id));
    while (s.executeStep()) cada(s.getColumn(0).getString(), s);
}

// The query yields one row per key, so `emplace` never meets a key already in the map.
void anotar_dueno(const LectorCasos& casos, const std::string& clave, const SQLite::Statement& s,
                  std::map<std::string, std::string>& r) {
    if (auto quien = dueno_del_evento(casos, clave, s.getColumn(1), s.getColumn(2), s.getColumn(3), s.getColumn(4)))
        r.emplace(clave, std::move(*quien));
}

// Reads column 5, so it needs rows asked for with `lugar` true; with false every place is NULL and
// no withdrawal would be noted.
void anotar_retiro(const LectorCasos& casos, const std::string& clave, const SQLite::Statement& s,
                   std::set<std::string>& r) {
    const SQLite::Column tras_accion = s.getColumn(5);
    if (s.getColumn(2).getString() != "RETIRAR" || tras_accion.isNull() || clave_en_blanco(clave)) return;
    // With action 40 in force, a withdrawal placed after action 42 counts. If a person then saves
    // action 43 and it becomes the one in force, 43 <= 42 fails and the key is no longer noted as
    // withdrawn.
    const EstadoCaso c = casos.caso(clave);
    // The action in force was saved before the withdrawal (its id at
    // most the newest one saved before it).
    if (c.con_acciones && c.abierto() && c.episodio.accion_vigente &&
        *c.episodio.accion_vigente <= tras_accion.getInt64())
        r.insert(clave);
}

}  // namespace

std::optional<std::string> responsable_del_episodio(SQLite::Database& con, const LectorCasos& casos,
                                                    const std::string& clave) {
    if (!lr::tabla_existe(con, "equipo_asignaciones")) return std::nullopt;
    // The action is selected and not filtered on: a newest RETIRAR must come back and be refused
    // by `dueno_del_evento`. Filtering for ASIGNAR here would bring back the owner that was
    // withdrawn.
    SQLite::Statement s(con,
                        "SELECT a.asignacion_id, a.accion, a.responsable, o.ejecucion_id FROM equipo_asignaciones a "
                        "LEFT JOIN oportunidades o ON o.oportunidad_id = a.oportunidad_id "
                        "WHERE a.empresa_id = ? AND a.clave_oportunidad = ? ORDER BY a.asignacion_id DESC LIMIT 1");
    s.bind(1, static_cast<int64_t>(casos.empresa_id()));
    s.bind(2, clave);
    if (!s.executeStep()) return std::nullopt;
    return dueno_del_evento(casos, clave, s.getColumn(0), s.getColumn(1), s.getColumn(2), s.getColumn(3));
}

std::map<std::string, std::string> responsables_de_episodios(SQLite::Database& con, const LectorCasos& casos) {
    std::map<std::string, std::string> r;
    eventos_mas_nuevos(con, casos.empresa_id(), false,
                       [&](const std::string& clave, const SQLite::Statement& s) { anotar_dueno(casos, clave, s, r); });
    return r;
}

DuenosDeCasos duenos_de_casos(SQLite::Database& con, const LectorCasos& casos) {
    DuenosDeCasos r;
    // Both notes read the same row, and one requires ASIGNAR while the other requires RETIRAR, so
    // a key can't be in `en_vigor` and `retirados` at once.
    eventos_mas_nuevos(con, casos.empresa_id(), true, [&](const std::string& clave, const SQLite::Statement& s) {
        anotar_dueno(casos, clave, s, r.en_vigor);
        anotar_retiro(casos, clave, s, r.retirados);
    });
    return r;
}

// EN_GESTION with `retirado` gives PENDIENTE; HECHO with `retirado` stays HECHO. Only the text
// returned changes, nothing is stored.
std::string estado_mostrado(const std::string& estado, bool retirado) {
    return retirado && estado == "EN_GESTION" ? std::string("PENDIENTE") : estado;
}

// The insert is built to fit the columns the store has. The optional columns are appended after
// the six bound ones, so `guardar` binds positions 1 to 6 in either case.
struct EscritorAsignaciones::Sentencias {
    explicit Sentencias(SQLite::Database& con) : con(con) {
        orden = calendario_datos::guarda_orden(con, "equipo_asignaciones");
        // The event's place among the follow-up actions: the newest one saved
        // before it, read in the event's own statement.
        const bool con_lugar =
            lr::columnas(con, "equipo_asignaciones").count(COLUMNA_TRAS_ACCION) && lr::tabla_existe(con, "seguimiento");
        std::string columnas = "empresa_id, clave_oportunidad, oportunidad_id, responsable, accion, nota";
        std::string valores = "?, ?, ?, ?, ?, ?";
        if (con_lugar) {
            columnas += std::string(", ") + COLUMNA_TRAS_ACCION;
            // The maximum is taken over the whole table, not just this key, and still orders
            // correctly within it: if the key has actions 5 and 9 and the newest overall is 7, the
            // walk places the event after 5 and before 9. An empty table gives 0, which comes
            // before every action.
            valores += ", (SELECT COALESCE(MAX(seguimiento_id), 0) FROM seguimiento)";
        }
        if (orden) {
            columnas += ", carga_previa_id";
            valores += std::string(", ") + calendario_datos::SQL_ULTIMA_CARGA;
        }
        insertar.emplace(con, "INSERT INTO equipo_asignaciones (" + columnas + ") VALUES (" + valores + ")" +
                                  (orden ? " RETURNING fecha_registro, carga_previa_id" : ""));
        // `ejecucion` and `sellador` are filled only when `orden` is true, so `guardar` must test
        // it before using them.
        if (orden) {
            ejecucion.emplace(con, "SELECT ejecucion_id FROM oportunidades WHERE oportunidad_id = ?");
            sellador.emplace(con);
        }
    }
    SQLite::Database& con;
    bool orden = false;
    std::optional<SQLite::Statement> insertar, ejecucion;
    std::optional<calendario_datos::Sellador> sellador;
};

EscritorAsignaciones::EscritorAsignaciones(SQLite::Database& con) : s_(std::make_unique<Sentencias>(con)) {}
// Defined here, where `Sentencias` is a complete type, as `unique_ptr` needs in order to delete
// it.
EscritorAsignaciones::~EscritorAsignaciones() = default;

std::int64_t EscritorAsignaciones::guardar(const Decision& decision, std::int64_t empresa_id,
                                           std::int64_t oportunidad_id, const std::optional<std::string>& nota) {
    const bool asigna = decision.asigna();
    // Both refusals come before anything is bound or written, so a rejected decision leaves the
    // table as it was.
    if (!asigna && decision.movimiento() != Movimiento::retiro)
        throw std::logic_error("ciclo_casos: la decisión no escribe un evento de asignación");
    if (asigna && decision.quien().empty()) throw std::logic_error("ciclo_casos: una asignación sin responsable");
    SQLite::Statement& ins = *s_->insertar;
    // The statement is reused between calls and SQLite refuses new bindings on one that has not
    // been reset.
    ins.reset();
    ins.clearBindings();
    ins.bind(1, static_cast<int64_t>(empresa_id));
    ins.bind(2, decision.clave());
    ins.bind(3, static_cast<int64_t>(oportunidad_id));
    // `bind` with only a position stores NULL, so a withdrawal carries no owner.
    asigna ? ins.bind(4, decision.quien()) : ins.bind(4);
    ins.bind(5, asigna ? "ASIGNAR" : "RETIRAR");
    nota ? ins.bind(6, *nota) : ins.bind(6);
    if (!s_->orden) {
        ins.exec();
        return s_->con.getLastInsertRowid();
    }
    // The event and the last load committed in one statement, under the write lock.
    if (!ins.executeStep()) throw std::runtime_error("No se registró la asignación.");
    calendario_datos::Movimiento m;
    // The returned columns must be read before `reset`, which discards the row. SQLite completes
    // the insert before handing back the first RETURNING row, so one step is enough.
    m.instante = lr::valor_columna(ins.getColumn(0));
    m.carga_previa_id = ins.getColumn(1).getInt64();
    ins.reset();
    // Taken before any other statement can insert on this connection and change the last row id.
    const std::int64_t id = s_->con.getLastInsertRowid();
    SQLite::Statement& e = *s_->ejecucion;
    e.reset();
    e.bind(1, static_cast<int64_t>(oportunidad_id));
    // If the opportunity has no row, `m.ejecucion_id` keeps its initial value.
    if (e.executeStep()) m.ejecucion_id = e.getColumn(0).getInt64();
    e.reset();
    s_->sellador->guardar_dia("equipo_asignaciones", "asignacion_id", id, m);
    return id;
}

std::int64_t terminar_responsables_anteriores(SQLite::Database& con, std::int64_t empresa_id,
                                              const LectorCasos* leidos) {
    if (!lr::tabla_existe(con, "equipo_asignaciones") || !lr::tabla_existe(con, "oportunidades")) return 0;
    struct Vigente {
        std::string clave;
        std::int64_t asignacion_id = 0, ejecucion_id = 0;
    };
    // The candidates are collected and the reading statement closed before the loop starts,
    // because the loop inserts into the same table.
    std::vector<Vigente> vigentes;
    {
        // Each key's newest event, when it is an assignment, with its opportunity's run.
        SQLite::Statement s(con,
                            "SELECT a.clave_oportunidad, a.asignacion_id, o.ejecucion_id FROM equipo_asignaciones a "
                            "JOIN oportunidades o ON o.oportunidad_id = a.oportunidad_id "
                            "WHERE a.empresa_id = ? AND a.accion = 'ASIGNAR' AND " +
                                std::string(SQL_EVENTO_MAS_NUEVO));
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep())
            vigentes.push_back({s.getColumn(0).getString(), s.getColumn(1).getInt64(), s.getColumn(2).getInt64()});
    }
    if (vigentes.empty()) return 0;
    // Declared at function level because `casos` may refer to it until the loop ends.
    std::optional<LectorCasos> propios;
    const LectorCasos& casos = compartido_o_propio(con, empresa_id, leidos, propios);
    // The withdrawal goes on the key's latest opportunity, not the one the old assignment was
    // stored on: among ids 30 (run 7), 41 and 44 (both run 9) it picks 44.
    SQLite::Statement ultima(con,
                             "SELECT o.oportunidad_id FROM oportunidades o JOIN ejecuciones_orbel e ON "
                             "e.ejecucion_id = o.ejecucion_id WHERE o.clave_oportunidad = ? AND e.empresa_id = ? "
                             "ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
    EscritorAsignaciones escritor(con);
    std::int64_t r = 0;
    for (const Vigente& v : vigentes) {
        const Episodio e = casos.caso(v.clave).episodio;
        // An owner assigned in episode 1 is kept while 1 is in force and withdrawn once 2 has
        // begun. An assignment with no episode also compares unequal and is withdrawn.
        if (casos.episodio_de_asignacion(v.clave, v.asignacion_id, v.ejecucion_id) == e.numero) continue;
        ultima.reset();
        ultima.bind(1, v.clave);
        ultima.bind(2, static_cast<int64_t>(empresa_id));
        // Without an opportunity of the company to store the event on, the key is skipped and not
        // counted.
        if (!ultima.executeStep()) continue;
        const std::int64_t oportunidad = ultima.getColumn(0).getInt64();
        ultima.reset();
        // The note uses `inicio` because `apertura` goes back to `ninguna` as soon as the new
        // episode has an action of its own.
        escritor.guardar(decidir_retiro(con, casos, v.clave), empresa_id, oportunidad,
                         motivo_apertura(e.inicio) + " Nuevo episodio sin responsable.");
        ++r;
    }
    return r;
}

}  // namespace core::servicios::ciclo_casos
