/*
 * Derives which episode a company's case is in by replaying its follow-up actions, owner
 * assignments and runs, and builds the lists, decisions and events that rest on that answer.
 * `LectorCasos::leer` loads the histories in one pass, and a fresh `Recorrido` then walks one
 * key's history for each question, so episode numbers are computed and not read from a column. Ids
 * stand for time throughout: a larger run, action, assignment or load id happened later. The runs
 * must be ascending, and the reader's vectors sorted by key or by action id, since lookups are
 * binary searches. The functions after the reader combine the episode with the newest assignment
 * event to tell who owns a case, what a new movement means and which owners have lapsed.
 */
#include "core/servicios/reglas/ciclo_casos.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/reglas/margen_negativo_ventana.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Registro;

namespace {

// The walk of a key's history, in the order things happened, up to run
// `hasta`: its actions by id (those stored on runs up to `hasta`), each placed
// assignment after the action it followed, and every run of the company
// before the actions stored on it. It leaves the episode in force at the end
// and, when asked, the episode each action and assignment belongs to.
class Recorrido {
public:
    // Keeps references to both arguments, so the history and the list of runs must outlive the
    // walker. The runs must be in ascending order, because the walk stops at the first one past
    // its limit.
    Recorrido(const Historia& h, const std::vector<std::int64_t>& ejecuciones) : h_(h), ejecuciones_(ejecuciones) {}

    // Which items to note the episode of (`de_accion`, `de_asignacion`).
    void anotar() { anotar_ = true; }

    // Can be called once per object: the episode, the last run passed and the notes build up in
    // the members and are not cleared here. Example: the system closes with action 5 on run 10 and
    // a person saves an open action 8 on the same run. Action 5 closes the current episode n,
    // action 8 begins n+1, and the episode returned is n+1, open.
    Episodio recorrer(std::int64_t hasta) {
        std::vector<const Accion*> acciones;
        for (const Accion& a : h_.acciones)
            if (a.ejecucion_id <= hasta) acciones.push_back(&a);
        // The history need not arrive ordered by id. Pointers are sorted and not copies, because
        // `cierre_` keeps the address of an action after this function returns and must point into
        // the history itself.
        std::sort(acciones.begin(), acciones.end(),
                  [](const Accion* x, const Accion* y) { return x->seguimiento_id < y->seguimiento_id; });
        std::vector<const Asignacion*> asignaciones;
        for (const Asignacion& a : h_.asignaciones)
            if (a.ejecucion_id <= hasta) asignaciones.push_back(&a);
        // Several assignments can follow the same action. The id breaks the tie, so they are
        // replayed in the order they were saved.
        std::sort(asignaciones.begin(), asignaciones.end(), [](const Asignacion* x, const Asignacion* y) {
            return std::tie(x->tras_accion, x->asignacion_id) < std::tie(y->tras_accion, y->asignacion_id);
        });
        auto s = asignaciones.begin();
        // Replays the assignments still waiting that were saved before action `accion`. The
        // comparison is strict: one with `tras_accion` 7 is left waiting when action 7 comes up
        // and is placed just before action 8. `s` only moves forward, so none is replayed twice.
        const auto asignaciones_hasta = [&](std::int64_t accion) {
            for (; s != asignaciones.end() && (*s)->tras_accion < accion; ++s) asignar(**s);
        };
        for (const Accion* a : acciones) {
            asignaciones_hasta(a->seguimiento_id);
            accionar(*a);
        }
        // Places the assignments saved after the last action. Without this a person who takes a
        // case by assignment alone, after the system closed it, would not begin an episode.
        asignaciones_hasta(std::numeric_limits<std::int64_t>::max());
        // Passes the runs after the last action or assignment. One of these may end the closure in
        // force, so a case detected again in a later run reads as open before anyone acts on it.
        pasar_ejecuciones(hasta);
        return e_;
    }

    // Gives an episode only if `anotar` was called before `recorrer` and the walk reached the
    // action. None means the history does not hold it, and callers such as `episodio_del_item`
    // rely on telling that apart from an episode number.
    std::optional<std::int64_t> de_accion(std::int64_t seguimiento_id) const {
        return buscar(acciones_, seguimiento_id);
    }
    std::optional<std::int64_t> de_asignacion(std::int64_t asignacion_id) const {
        return buscar(asignaciones_, asignacion_id);
    }
    // Tells whether the action was a person's closing state saved while the system's closure was
    // in force. Such an action is also noted in `acciones_`, with the episode it leaves closed.
    bool palabra(std::int64_t seguimiento_id) const {
        return std::find(palabras_.begin(), palabras_.end(), seguimiento_id) != palabras_.end();
    }

private:
    using Notas = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (id, episode)
    static std::optional<std::int64_t> buscar(const Notas& notas, std::int64_t id) {
        for (const auto& [i, n] : notas)
            if (i == id) return n;
        return std::nullopt;
    }

    // A new, open episode after closure `cierre`, begun at run `ejecucion_id`
    // (taken up by a movement saved after load `carga_previa`).
    void empezar(Apertura apertura, std::int64_t ejecucion_id,
                 std::optional<std::int64_t> carga_previa = std::nullopt) {
        // The number is taken before the reset below wipes it. `cierre_` must point at a closure
        // here: the callers test it first, and it is read for its id several times before being
        // cleared.
        const std::int64_t numero = e_.numero + 1;
        // Starting from a blank episode drops the previous one's newest action, its list of system
        // closures and its closed flag. Until an action is saved, the new episode has no
        // `accion_vigente`, and `estado` returns without reading an action.
        e_ = Episodio{};
        e_.numero = numero;
        e_.cierre_anterior = cierre_->seguimiento_id;
        e_.reabierto_en = ejecucion_id;
        e_.apertura = apertura;
        // `desde` and `inicio` keep how the episode began for as long as it lasts. `reabierto_en`,
        // `apertura` and `cierre_anterior` tell only that it has no action of its own yet, and
        // `accionar` clears them at the first one.
        e_.desde = ejecucion_id;
        e_.inicio = apertura;
        if (apertura == Apertura::tomada_tras_cierre) {
            e_.tomada_tras_carga = carga_previa;
            e_.tomada_tras_cierre = cierre_->seguimiento_id;
        }
        // The closure has been used up. Left in place, the next run that detects the key would
        // begin yet another episode from it.
        cierre_ = nullptr;
    }

    // The runs after the last one passed, up to `hasta`: while a closure
    // holds, the first that detects the key and ends it begins the next
    // episode.
    void pasar_ejecuciones(std::int64_t hasta) {
        // Each call scans from the start and skips what was already passed, then stops at the
        // first run past `hasta`. Both tests depend on the ascending order of the list.
        for (const std::int64_t q : ejecuciones_) {
            if (q <= pasada_) continue;
            if (q > hasta) break;
            // The mark moves even when no closure is in force, so a run passed before a closure
            // can't end it later. Example: for a closure saved on run 10, `accionar` passes run 10
            // first and then sets `cierre_`, which leaves run 11 as the first that may reopen the
            // case.
            pasada_ = q;
            if (!cierre_) continue;
            // A run without the key never reopens a case, but it is remembered while a closure
            // holds. After a person's closure, that gap is what makes a later plain detection
            // count as a return.
            if (!h_.detectada_en.count(q)) {
                hueco_ = true;
                continue;
            }
            // The order of the tests sets which reason is given. After the system's closure any
            // detection is enough. After a person's HECHO on run 10, a detection on run 11 that is
            // not worse leaves it closed. If run 11 lacks the key and run 12 has it, the reason is
            // the absence, even when run 12 also reads worse.
            Apertura apertura = Apertura::ninguna;
            if (cierre_->del_sistema) apertura = Apertura::detectada_tras_cierre;
            else if (hueco_) apertura = Apertura::vuelve_tras_ausencia;
            else if (h_.empeorada_en.count(q)) apertura = Apertura::empeora_tras_cierre;
            if (apertura != Apertura::ninguna) empezar(apertura, q);
        }
    }

    // Whether the system's closure is in force: what a person does next begins the next episode.
    bool cerrado_por_el_sistema() const { return cierre_ && cierre_->del_sistema; }

    // Moves the episode on by one action. The runs up to the action's own are passed first, so an
    // action saved on a later detection lands in the episode that detection began and not in the
    // one closed before it.
    void accionar(const Accion& a) {
        pasar_ejecuciones(a.ejecucion_id);
        const bool cierre = vocabulario_casos::cierre_normalizado(a.estado);
        // Only a person's action on the system's closure is special. An open action by the system
        // on that closure, or by anyone on a person's closure, goes on to the common part below
        // and reopens the same episode under the same number.
        if (!a.del_sistema && cerrado_por_el_sistema()) {
            if (cierre) {
                // A person's HECHO or PERDIDO right after the system's closure
                // is their word on it: the episode stays closed by the system,
                // and what would begin the next one still does.
                e_.accion_vigente = a.seguimiento_id;
                if (anotar_) {
                    acciones_.emplace_back(a.seguimiento_id, e_.numero);
                    palabras_.push_back(a.seguimiento_id);
                }
                // Returning here leaves `cierre_` on the system's closure, so the next detection
                // still reopens the case as one the system closed. It also leaves
                // `cerrado_por_el_sistema` true while the newest action is a person's, a pair that
                // `decidir_movimiento_del_sistema` tells apart.
                return;
            }
            // The new episode must begin before the lines below record the action, otherwise the
            // action would be written into the closed episode and lost with the reset. The fields
            // `tomada_tras_cierre` and `tomada_tras_carga` stay set after those lines.
            empezar(Apertura::tomada_tras_cierre, a.ejecucion_id, a.carga_previa_id);
        }
        // The episode has an action of its own now.
        e_.cierre_anterior.reset();
        e_.reabierto_en.reset();
        e_.apertura = Apertura::ninguna;
        e_.accion_vigente = a.seguimiento_id;
        // The newest action decides alone whether the episode is open. A later closure or
        // reopening overwrites both flags, so they describe the state at this point of the walk
        // and not the episode's past.
        e_.abierto = !cierre;
        e_.cerrado_por_el_sistema = cierre && a.del_sistema;
        if (cierre) {
            cierre_ = &a;
            // Absences are counted from this closure on. A gap left over from an earlier closure
            // would make the next plain detection reopen a case that was present in every run
            // since.
            hueco_ = false;
            // Grows through the episode: one closed by the system, reopened by the system and
            // closed again holds both ids.
            if (a.del_sistema) e_.cierres_del_sistema.push_back(a.seguimiento_id);
        } else {
            cierre_ = nullptr;
        }
        if (anotar_) acciones_.emplace_back(a.seguimiento_id, e_.numero);
    }

    // An assignment changes the episode only when the system's closure is in force. It does not
    // set `accion_vigente`, so an episode it begins has an `inicio` of `tomada_tras_cierre` and no
    // action. The note is made after the possible start, which files the assignment under the
    // episode it began.
    void asignar(const Asignacion& a) {
        pasar_ejecuciones(a.ejecucion_id);
        if (cerrado_por_el_sistema()) empezar(Apertura::tomada_tras_cierre, a.ejecucion_id, a.carga_previa_id);
        if (anotar_) asignaciones_.emplace_back(a.asignacion_id, e_.numero);
    }

    const Historia& h_;
    const std::vector<std::int64_t>& ejecuciones_;
    Episodio e_;
    const Accion* cierre_ = nullptr;  // the closure in force
    bool hueco_ = false;              // a run without the key since a person's closure
    // Starts below any possible id, so the first run of the list is not skipped whatever its
    // number.
    std::int64_t pasada_ = std::numeric_limits<std::int64_t>::min();
    bool anotar_ = false;
    Notas acciones_, asignaciones_;
    std::vector<std::int64_t> palabras_;  // a person's HECHO or PERDIDO on the system's closure
};

// Takes the runs apart from the history because `LectorCasos` holds one list for all its keys and
// does not fill `Historia::ejecuciones`. The public functions that receive a bare `Historia` pass
// that member instead, so their caller must have filled it in ascending order.
Episodio episodio_entre(const Historia& h, const std::vector<std::int64_t>& ejecuciones, std::int64_t ejecucion_id) {
    return Recorrido(h, ejecuciones).recorrer(ejecucion_id);
}

// Every item's episode, with the whole history read.
Recorrido anotado(const Historia& h, const std::vector<std::int64_t>& ejecuciones) {
    // The notes must be switched on before the walk, since they are written as it goes. The final
    // episode is discarded here: the callers want the notes in the returned walker, which still
    // refers to `h` and `ejecuciones`.
    Recorrido r(h, ejecuciones);
    r.anotar();
    r.recorrer(std::numeric_limits<std::int64_t>::max());
    return r;
}

}  // namespace

// Answers as things stood at run `ejecucion_id`: actions and assignments stored on later runs, and
// those runs themselves, don't count.
Episodio episodio_en(const Historia& h, std::int64_t ejecucion_id) {
    return episodio_entre(h, h.ejecuciones, ejecucion_id);
}

// Walks the whole history for each call, so asking it for many actions of one key repeats the same
// work. None means that the history does not hold the action.
std::optional<std::int64_t> episodio_de_accion(const Historia& h, std::int64_t seguimiento_id) {
    return anotado(h, h.ejecuciones).de_accion(seguimiento_id);
}

std::optional<std::int64_t> episodio_de_asignacion(const Historia& h, std::int64_t asignacion_id) {
    return anotado(h, h.ejecuciones).de_asignacion(asignacion_id);
}

// False both for an ordinary action and for an id the history does not hold.
bool palabra_sobre_cierre(const Historia& h, std::int64_t seguimiento_id) {
    return anotado(h, h.ejecuciones).palabra(seguimiento_id);
}

// Gives a complete sentence with its full stop, because `terminar_responsables_anteriores` appends
// another to it and saves the result as the event's note. A change of wording therefore reaches
// new rows and leaves the stored ones as they are.
std::string motivo_apertura(Apertura apertura) {
    switch (apertura) {
        case Apertura::detectada_tras_cierre: return "Detectada de nuevo después del cierre automático: caso abierto.";
        case Apertura::vuelve_tras_ausencia:
            return "Detectada de nuevo después de una carga sin la alerta: caso abierto.";
        case Apertura::empeora_tras_cierre: return "La carga la leyó peor después del cierre: caso abierto.";
        case Apertura::tomada_tras_cierre:
            return "Retomada por una persona después del cierre automático: caso abierto.";
        // The switch has no default, so a compiler that checks enumerations can point out a new
        // value without a text. `ninguna` falls through to the empty string.
        case Apertura::ninguna: break;
    }
    return {};
}

// ---- The store's cases -------------------------------------------------------------

namespace {

bool tabla(SQLite::Database& con, const char* nombre) { return lr::tabla_existe(con, nombre); }

}  // namespace

// Reads every key of the company that has actions. With `Lectura::analisis` it also keeps the
// movements that `movimientos` and `ultima_accion` need.
LectorCasos::LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura)
    : empresa_(empresa_id), lectura_(lectura) {
    leer(con, nullptr);
}

// Reads a single key, which spares the cost of the whole company when one case is asked. Giving a
// key turns the analysis reading off in `leer`, so `ultima_accion` answers nothing on such a
// reader.
LectorCasos::LectorCasos(SQLite::Database& con, std::int64_t empresa_id, const std::string& clave)
    : empresa_(empresa_id) {
    leer(con, &clave);
}

LectorCasos::LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura,
                         const std::vector<std::int64_t>& ejecuciones_de_la_carga)
    : empresa_(empresa_id), lectura_(lectura), ejecuciones_de_la_carga_(ejecuciones_de_la_carga) {
    // An engaged `alcance_`, even while empty, is what tells `leer` to limit the reading to the
    // load's keys. It must be set before that call, which fills it.
    alcance_.emplace();
    leer(con, nullptr);
}

// Tells a key without follow-up from a key that was left out of a load's reading. The lookups call
// it after finding nothing: in scope, nothing means no history, while out of scope the answer is
// unknown and an exception keeps it from being taken for none.
void LectorCasos::en_alcance(const std::string& clave) const {
    if (alcance_ && !alcance_->count(clave))
        throw std::out_of_range("ciclo_casos: clave fuera de la lectura de la carga: " + clave);
}

// Reads the episode's flag and not `caso.del_sistema`, which speaks of the newest action. The two
// differ after a person's HECHO or PERDIDO on the system's closure: the newest action is the
// person's, yet this still answers true.
bool cerrado_por_el_sistema(const EstadoCaso& caso) {
    return caso.con_acciones && !caso.abierto() && caso.episodio.cerrado_por_el_sistema;
}

// The earlier closure wins over the detection: true with a detection of false gives `cerrado`. An
// unknown detection is not an absence, so false with none gives `tal_cual`, and only false with a
// known false gives `fuera_de_la_ejecucion`.
LecturaCarga lectura_de_carga(bool cerrado_por_el_sistema_antes, std::optional<bool> detectada_despues) {
    if (cerrado_por_el_sistema_antes) return LecturaCarga::cerrado;
    if (detectada_despues && !*detectada_despues) return LecturaCarga::fuera_de_la_ejecucion;
    return LecturaCarga::tal_cual;
}

CargasDeCierres::CargasDeCierres(SQLite::Database& con) {
    // A store without the column leaves `s_` null and `de` then answers none for every action.
    // `caso_de_la_carga` falls back on the action's own `carga_previa_id` in that case.
    if (lr::columnas(con, "seguimiento_detalles").count("carga_id"))
        s_ = std::make_unique<SQLite::Statement>(
            con, "SELECT carga_id FROM seguimiento_detalles WHERE seguimiento_id=? AND carga_id IS NOT NULL");
}

CargasDeCierres::~CargasDeCierres() = default;

std::optional<std::int64_t> CargasDeCierres::de(std::int64_t seguimiento_id) {
    if (!s_) return std::nullopt;
    // The statement is reused, and SQLite refuses to bind to one that is still stepping. The
    // second reset, after the value has been copied out, keeps no read open between calls.
    s_->reset();
    s_->bind(1, static_cast<int64_t>(seguimiento_id));
    const auto r = s_->executeStep() ? std::optional<std::int64_t>(s_->getColumn(0).getInt64()) : std::nullopt;
    s_->reset();
    return r;
}

// Asks for the case as it stood at run `ejecucion_antes` without what load `carga_id` or later
// ones brought, so a closure written by the load itself does not count as one that was there
// before it.
bool cerrado_por_el_sistema_antes(const LectorCasos& casos, CargasDeCierres& cargas, const std::string& clave,
                                  std::int64_t ejecucion_antes, std::int64_t carga_id) {
    // A person's HECHO or PERDIDO after the system's closure is a word on it;
    // a person's open movement after it began the next episode.
    return cerrado_por_el_sistema(casos.caso_de_la_carga(clave, ejecucion_antes, carga_id, cargas));
}

// Only the space character counts as blank, as in SQLite's one-argument TRIM, so the rows the
// analysis filters in code match those the other reading filters in SQL. An empty key is blank and
// one made of a tab is not.
bool clave_en_blanco(const std::string& clave) { return clave.find_first_not_of(' ') == std::string::npos; }

namespace {

// The value of `clave` in a vector of (key, value) sorted by key; none without it.
template <class Pares>
auto por_clave(Pares& pares, const std::string& clave) -> decltype(&pares.front().second) {
    // A binary search, so the vector must be sorted by the same byte order `std::string` compares
    // with. The pointer returned goes into the vector and holds until the vector grows or is
    // reordered.
    const auto it = std::lower_bound(pares.begin(), pares.end(), clave,
                                     [](const auto& p, const std::string& c) { return p.first < c; });
    return it == pares.end() || it->first != clave ? nullptr : &it->second;
}

// A column's cell of the row before: whether this row's reads otherwise.
struct Celda {
    // Matches no type SQLite returns, so the first row always reads as changed. That is what gives
    // the iterators in `leer` their first value before they are used.
    int tipo = -1;
    std::string bytes;
    // Must be called on every row of the query. A skipped row leaves the cell holding older bytes,
    // and a later row equal to those would pass as unchanged while the value in hand belongs to
    // the row between.
    bool cambia(SQLite::Statement& s, int columna) {
        const SQLite::Column c = s.getColumn(columna);
        const int t = c.getType();
        // A number as its bytes: read as text SQLite would convert it.
        std::int64_t entero = 0;
        double real = 0;
        const char* texto = "";
        std::size_t n = 0;
        if (c.isInteger()) {
            entero = c.getInt64();
            texto = reinterpret_cast<const char*>(&entero);
            n = sizeof entero;
        } else if (c.isFloat()) {
            real = c.getDouble();
            texto = reinterpret_cast<const char*>(&real);
            n = sizeof real;
        } else if (!c.isNull()) {
            texto = static_cast<const char*>(c.getBlob());
            n = static_cast<std::size_t>(c.getBytes());
        }
        // The type is compared along with the bytes. Integer 0 and real 0.0 are the same eight
        // zero bytes, and NULL and empty text both have length 0, but the rules may read them
        // differently.
        if (t == tipo && bytes.size() == n && std::equal(bytes.begin(), bytes.end(), texto)) return false;
        tipo = t;
        bytes.assign(texto, n);
        return true;
    }
};

}  // namespace

// Fills the reader in stages that depend on each other: the runs, the scope, the actions with
// their histories, then the detections, the assignments and the worse readings, which are added to
// histories already in place. An early return leaves the later parts empty, which reads as cases
// without follow-up unless a scope is in force.
void LectorCasos::leer(SQLite::Database& con, const std::string* clave) {
    const std::int64_t empresa_id = empresa_;
    // A reading of one key is never an analysis, whatever `lectura_` says. The two shape the SQL
    // differently, and the parameter positions below count on their not meeting.
    const bool analisis = lectura_ == Lectura::analisis && !clave;
    if (!tabla(con, "ejecuciones_orbel")) return;
    {
        // The order matters beyond display: `pasar_ejecuciones` stops at the first run past its
        // limit, the loop below uses a binary search on the list, and `ejecucion_actual` takes its
        // last element as the newest.
        SQLite::Statement s(con,
                            "SELECT ejecucion_id FROM ejecuciones_orbel WHERE empresa_id = ? ORDER BY ejecucion_id");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) ejecuciones_.push_back(s.getColumn(0).getInt64());
    }
    if (alcance_) {
        // The keys of the load's runs through the (ejecucion_id, clave_oportunidad)
        // index alone, and those ever assigned; without the store's
        // opportunities nothing is read and every key reads without follow-up.
        if (!analisis || !tabla(con, "oportunidades")) {
            // Dropping the scope turns this into a whole reading, so `en_alcance` no longer throws
            // for a key that is not found.
            alcance_.reset();
        } else {
            std::string sql =
                "SELECT clave_oportunidad FROM oportunidades WHERE ejecucion_id = ? AND clave_oportunidad IS NOT NULL";
            SQLite::Statement s(con, sql);
            // Takes each key with its byte length, so a zero byte inside the text does not cut it
            // short. The set removes the repeats between runs and assignments.
            const auto anadir = [&](SQLite::Statement& q) {
                while (q.executeStep())
                    alcance_->emplace(q.getColumn(0).getText(), static_cast<std::size_t>(q.getColumn(0).getBytes()));
            };
            for (const std::int64_t e : ejecuciones_de_la_carga_) {
                s.reset();
                s.bind(1, static_cast<int64_t>(e));
                anadir(s);
            }
            // A key that was ever assigned stays in scope even if the load's runs don't list it,
            // because its owner and episode may still be asked.
            if (tabla(con, "equipo_asignaciones")) {
                SQLite::Statement a(con,
                                    "SELECT DISTINCT clave_oportunidad FROM equipo_asignaciones WHERE empresa_id = ? "
                                    "AND clave_oportunidad IS NOT NULL");
                a.bind(1, static_cast<int64_t>(empresa_id));
                anadir(a);
            }
            // A case asked by an opportunity without a key reads as the company's reading reads it.
            alcance_->emplace();
        }
    }
    if (!tabla(con, "seguimiento") || !tabla(con, "oportunidades")) return;
    // Without runs the company has no cases. The analysis goes on even so, since it keeps the
    // movements of every company by key.
    if (ejecuciones_.empty() && !analisis) return;
    const bool detalles = tabla(con, "seguimiento_detalles");
    const bool con_tipo = analisis && detalles && lr::columnas(con, "seguimiento_detalles").count("tipo_contacto");
    {
        // From the actions out, or from the key's opportunities for one key
        // (CROSS JOIN keeps SQLite's join order): from the company's runs it
        // would walk every opportunity of every run. The actions are read in
        // their table's order (through the (oportunidad_id, fecha) index
        // SQLite would look every row up again). For the analysis every
        // company's actions, each key's movements sorted here into their
        // order (no sort of every action in SQLite), the company's runs told
        // here.
        std::string sql = "SELECT o.clave_oportunidad, s.seguimiento_id, o.ejecucion_id, s.estado, s.usuario, ";
        // Each variant of the SELECT must give the same columns, as the loop reads them by number:
        // 0 key, 1 action, 2 run, 3 state, 4 user, 5 origin, 6 contact kind, 7 date, 8 next date,
        // 9 result, 10 load, 11 sort day (analysis only). What a store lacks is filled with NULL
        // to hold its place. The subquery takes the newest detail, so an action with several is
        // not repeated.
        if (!detalles) sql += "NULL, NULL";
        else if (analisis) sql += std::string("d.origen, ") + (con_tipo ? "d.tipo_contacto" : "NULL");
        else
            sql +=
                "(SELECT d.origen FROM seguimiento_detalles d WHERE d.seguimiento_id = s.seguimiento_id ORDER BY "
                "d.rowid DESC LIMIT 1), NULL";
        sql += ", s.fecha, s.fecha_proxima_gestion, s.resultado_gestion";
        // The order of each action among the loads: the prior-management test
        // and the case a load read both ask it.
        const bool con_orden = calendario_datos::guarda_orden(con, "seguimiento");
        // An action without a recorded load keeps `carga_previa_id` empty, and `caso_de_la_carga`
        // counts it as saved before any load.
        sql += con_orden ? ", s.carga_previa_id" : ", NULL";
        if (analisis) {
            // One detail per action (its primary key); the day each movement
            // sorts by, as "ORDER BY datetime(fecha), seguimiento_id" reads it.
            sql +=
                ", datetime(s.fecha) FROM seguimiento s NOT INDEXED CROSS JOIN oportunidades o ON "
                "o.oportunidad_id = s.oportunidad_id ";
            if (detalles) sql += "LEFT JOIN seguimiento_detalles d ON d.seguimiento_id = s.seguimiento_id ";
            // The analysis filters neither by company nor by blank key in SQL, because the
            // movements want those rows too. The loop leaves them out of the histories later.
            sql += "WHERE o.clave_oportunidad IS NOT NULL";
        } else {
            sql += clave ? " FROM oportunidades o CROSS JOIN seguimiento s ON s.oportunidad_id = o.oportunidad_id "
                         : " FROM seguimiento s NOT INDEXED CROSS JOIN oportunidades o ON o.oportunidad_id = "
                           "s.oportunidad_id ";
            sql +=
                "CROSS JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
                "WHERE e.empresa_id = ? AND TRIM(COALESCE(o.clave_oportunidad, '')) <> ''";
            if (clave) sql += " AND o.clave_oportunidad = ?";
        }
        SQLite::Statement s(con, sql);
        // Set once the tables are known to exist. Until then the reader answers as one without
        // movements, and `ultima_accion` gives none.
        con_movimientos_ = analisis;
        // The analysis statement has no parameters, so binding one would fail. The key is always
        // the second parameter, since a reading by key is never an analysis and has the company
        // bound first.
        if (!analisis) s.bind(1, static_cast<int64_t>(empresa_id));
        if (clave) s.bind(2, *clave);
        // A store holds few distinct states, users, origins and contact
        // kinds: each is read into the rule's words once, and a cell that
        // reads as the row before's is not read again.
        std::map<std::pair<Valor, Valor>, bool> del_sistema;
        // Keyed by the address of the stored state and user. Each distinct value sits in one map
        // node whose address does not change, so equal addresses mean equal values and the texts
        // need not be compared again.
        std::map<std::tuple<const Valor*, const Valor*, Valor>, bool> gestiones;
        const Valor sin_origen{std::string()};
        Celda c_estado, c_usuario, c_origen, c_tipo;
        // These carry over from row to row: when no cell changed, the previous row's answer is
        // used as it is. They are assigned on the first row, because a new `Celda` reports a
        // change.
        decltype(estados_)::iterator e;
        decltype(del_sistema)::iterator d;
        decltype(gestiones)::iterator m;
        // Each key's place in `historias` and `movimientos`, in reading order.
        std::unordered_map<std::string, std::size_t> indice;
        std::vector<std::string> claves_leidas;
        std::vector<Historia> historias;
        std::vector<std::vector<MovimientoCaso>> movimientos;
        // Beside each key's movements, what each sorts by: its day (NULL first,
        // then the text, as SQLite orders them), then its id.
        std::vector<std::vector<std::string>> dias;
        // For a load's reading, the keys that left its runs (and were never
        // assigned), each with its newest action of the company: one a
        // person holds open (that action a person's open state) is read
        // whole, since the load reads it; the others are dropped once read.
        struct Ultima {
            std::int64_t seguimiento_id = -1;
            bool abierta = false;
        };
        // `fuera` and `ultimas` run beside `claves_leidas` and are filled only with a scope. Any
        // use of them must test `alcance_` first, or it would index empty vectors.
        std::vector<char> fuera;
        std::vector<Ultima> ultimas;
        std::vector<std::size_t> clave_de_accion;  // beside `acciones_`
        std::string k;
        while (s.executeStep()) {
            k.assign(s.getColumn(0).getText(), static_cast<std::size_t>(s.getColumn(0).getBytes()));
            // The value offered is the number of keys seen so far, which is the place the new key
            // is about to take. The third distinct key gets 2, and its later rows find that 2
            // again. The vectors below grow in the same step to keep their places equal.
            auto [pos, nueva] = indice.try_emplace(k, claves_leidas.size());
            if (nueva) {
                claves_leidas.push_back(k);
                historias.emplace_back();
                if (analisis) {
                    movimientos.emplace_back();
                    dias.emplace_back();
                }
                if (alcance_) {
                    fuera.push_back(!alcance_->count(k));
                    ultimas.emplace_back();
                }
            }
            Fila f;
            f.accion.seguimiento_id = s.getColumn(1).getInt64();
            f.accion.ejecucion_id = s.getColumn(2).getInt64();
            const bool otro_estado = c_estado.cambia(s, 3);
            if (otro_estado) {
                Valor estado = lr::valor_columna(s.getColumn(3));
                // Each distinct stored state is normalised once. `estado_guardado` then points at
                // the key held in `estados_`, so the state as saved can be handed out for as long
                // as the reader lives, next to its normal form.
                e = estados_.find(estado);
                if (e == estados_.end()) {
                    std::string normal = vocabulario_casos::estado_normal(estado);
                    e = estados_.emplace(std::move(estado), std::move(normal)).first;
                }
            }
            f.accion.estado = e->second;
            f.estado_guardado = &e->first;
            // Both cells are read into variables before they are combined. Joining the two calls
            // with `||` would skip the second when the first changed and leave `c_origen` one row
            // behind.
            const bool otro_usuario = c_usuario.cambia(s, 4), otro_origen = c_origen.cambia(s, 5);
            const bool otro_quien = otro_usuario || otro_origen;
            if (otro_quien) {
                std::pair<Valor, Valor> quien{lr::valor_columna(s.getColumn(4)), lr::valor_columna(s.getColumn(5))};
                d = del_sistema.find(quien);
                if (d == del_sistema.end()) {
                    const bool sistema = gestion_previa::es_del_sistema(quien.first, quien.second);
                    d = del_sistema.emplace(std::move(quien), sistema).first;
                }
            }
            f.accion.del_sistema = d->second;
            if (!s.getColumn(10).isNull()) f.accion.carga_previa_id = s.getColumn(10).getInt64();
            f.fecha = lr::valor_columna(s.getColumn(7));
            const std::size_t i = pos->second;
            if (analisis) {
                // The evaluation reads a movement without a detail's origin
                // as one of origin ''.
                if (c_tipo.cambia(s, 6) || otro_estado || otro_quien) {
                    std::tuple<const Valor*, const Valor*, Valor> g{&e->first, &d->first.first,
                                                                    lr::valor_columna(s.getColumn(6))};
                    m = gestiones.find(g);
                    if (m == gestiones.end()) {
                        const Valor& origen = pf::es_nulo(d->first.second) ? sin_origen : d->first.second;
                        const bool gestion =
                            gestion_previa::es_gestion(d->first.first, origen, std::get<2>(g), e->first);
                        m = gestiones.emplace(std::move(g), gestion).first;
                    }
                }
                const SQLite::Column dia = s.getColumn(11);
                // The added "+" keeps NULL apart from text when the days are compared as strings.
                // A NULL day becomes the empty string, which sorts before anything starting with
                // "+", and SQLite also puts NULL first.
                dias[i].push_back(dia.isNull() ? std::string()
                                               : "+" + std::string(static_cast<const char*>(dia.getBlob()),
                                                                   static_cast<std::size_t>(dia.getBytes())));
                // Stored before the company test that follows, so a key's movements include those
                // of other companies while its history holds only this company's actions.
                movimientos[i].push_back(
                    {f.fecha, f.accion.ejecucion_id, m->second, f.accion.seguimiento_id, f.accion.carga_previa_id});
                // The company's cases: actions on its runs' opportunities with a key.
                if (!std::binary_search(ejecuciones_.begin(), ejecuciones_.end(), f.accion.ejecucion_id) ||
                    clave_en_blanco(k))
                    continue;
            }
            f.fecha_proxima_gestion = lr::valor_columna(s.getColumn(8));
            f.resultado_gestion = lr::valor_columna(s.getColumn(9));
            // Keeps the newest action by id, as rows need not come in that order. If action 9 is a
            // person's open one and action 4 comes later in the reading, 4 > 9 fails and the key
            // still counts as open. Starting at -1 lets any id be the first.
            if (alcance_ && fuera[i] && f.accion.seguimiento_id > ultimas[i].seguimiento_id)
                ultimas[i] = {f.accion.seguimiento_id,
                              !f.accion.del_sistema && !vocabulario_casos::cierre_normalizado(f.accion.estado)};
            // The action is copied into the history before `f` is moved away two steps later.
            // `clave_de_accion` must gain an entry whenever `acciones_` does, as the cleanup below
            // pairs them by position.
            historias[i].acciones.push_back(f.accion);
            if (alcance_) clave_de_accion.push_back(i);
            acciones_.push_back(std::move(f));
        }
        // The keys out of the load's reading leave it now.
        std::vector<char> sin_leer(claves_leidas.size(), 0);
        if (alcance_) {
            // A key outside the runs that a person still holds open is added to the scope, so
            // later questions about it are answered and don't throw. The rest are marked to be
            // dropped and stay out of scope.
            for (std::size_t i = 0; i < claves_leidas.size(); ++i) {
                if (!fuera[i]) continue;
                if (ultimas[i].abierta) alcance_->insert(claves_leidas[i]);
                else sin_leer[i] = 1;
            }
            // Packs the kept rows to the front in place. With rows 0 to 3 and row 1 dropped, row 2
            // moves to 1 and row 3 to 2, and the vector is cut to 3. The test `quedan != j` avoids
            // moving a row onto itself.
            std::size_t quedan = 0;
            for (std::size_t j = 0; j < acciones_.size(); ++j)
                if (!sin_leer[clave_de_accion[j]]) {
                    if (quedan != j) acciones_[quedan] = std::move(acciones_[j]);
                    ++quedan;
                }
            acciones_.resize(quedan);
        }
        // By key, as the screens list them, and the actions by id.
        std::vector<std::size_t> orden(claves_leidas.size());
        for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
        // Sorts positions and not the keys, so that histories, movements and days, which share
        // those positions, stay paired. The order is the one `por_clave` searches by.
        std::sort(orden.begin(), orden.end(),
                  [&](std::size_t a, std::size_t b) { return claves_leidas[a] < claves_leidas[b]; });
        std::size_t con_historia = 0;
        // A key may have movements and no history, when its actions belong to other companies'
        // runs. Such keys are kept in `movimientos_` and left out of `historias_`, whose entries
        // therefore have at least one action.
        for (const Historia& h : historias) con_historia += !h.acciones.empty();
        historias_.reserve(con_historia);
        if (analisis) movimientos_.reserve(orden.size());
        for (const std::size_t i : orden) {
            if (sin_leer[i]) continue;
            if (analisis) {
                std::vector<MovimientoCaso>& ms = movimientos[i];
                const std::vector<std::string>& ds = dias[i];
                std::vector<std::size_t> en(ms.size());
                for (std::size_t j = 0; j < en.size(); ++j) en[j] = j;
                // Sorts positions again, because day and movement lie in two vectors. Two
                // movements with the same day go by id: ids 7 and 4 come out as 4, 7.
                std::sort(en.begin(), en.end(), [&](std::size_t a, std::size_t b) {
                    return std::tie(ds[a], ms[a].seguimiento_id) < std::tie(ds[b], ms[b].seguimiento_id);
                });
                std::vector<MovimientoCaso> ordenados;
                ordenados.reserve(ms.size());
                for (const std::size_t j : en) ordenados.push_back(std::move(ms[j]));
                // The key is copied here, as the history below may still need it and moves it
                // away. Swapping the two steps would file the movements under an emptied key.
                movimientos_.emplace_back(claves_leidas[i], std::move(ordenados));
            }
            if (!historias[i].acciones.empty())
                historias_.emplace_back(std::move(claves_leidas[i]), std::move(historias[i]));
        }
        // `fila` finds an action by binary search on its id. This has to wait until the dropped
        // keys are gone, because that step relies on the reading order shared with
        // `clave_de_accion`.
        std::sort(acciones_.begin(), acciones_.end(),
                  [](const Fila& a, const Fila& b) { return a.accion.seguimiento_id < b.accion.seguimiento_id; });
    }
    // What follows only adds to histories that exist, so without them the remaining queries have
    // nothing to fill.
    if (historias_.empty()) return;
    {
        // Through the (clave_oportunidad, ejecucion_id) index, key by key, the
        // runs after the key's first closure: only a run after a closure can
        // end it or begin an episode (`episodio_en`), so a key never closed
        // reads none. Cheaper than one pass over every opportunity of the
        // company's runs.
        SQLite::Statement s(con,
                            "SELECT o.ejecucion_id FROM oportunidades o WHERE o.clave_oportunidad = ? AND "
                            "o.ejecucion_id > ?");
        // The rows are not filtered by company, and need not be: the walk looks up only the
        // company's own runs in `detectada_en`, so another company's run is never asked for.
        for (auto& [clave, h] : historias_) {
            std::optional<std::int64_t> primera;
            // The lowest run with a closure, whoever closed it. Closures on runs 12 and 9 give 9,
            // and the runs from 10 on are read. Starting at the last closure would lose the
            // detections that began the episodes in between.
            for (const Accion& a : h.acciones)
                if (vocabulario_casos::cierre_normalizado(a.estado) && (!primera || a.ejecucion_id < *primera))
                    primera = a.ejecucion_id;
            if (!primera) continue;
            s.reset();
            s.bind(1, clave);
            s.bind(2, static_cast<int64_t>(*primera));
            while (s.executeStep()) h.detectada_en.insert(h.detectada_en.end(), s.getColumn(0).getInt64());
        }
    }
    if (tabla(con, "equipo_asignaciones") && lr::columnas(con, "equipo_asignaciones").count(COLUMNA_TRAS_ACCION)) {
        // The assignments whose place among the actions was recorded, of the keys with actions.
        std::string sql = std::string("SELECT a.clave_oportunidad, a.asignacion_id, COALESCE(o.ejecucion_id, 0), a.") +
                          COLUMNA_TRAS_ACCION +
                          ", a.carga_previa_id FROM equipo_asignaciones a LEFT JOIN oportunidades o ON "
                          "o.oportunidad_id = a.oportunidad_id WHERE a.empresa_id = ? AND a.accion = 'ASIGNAR' AND a." +
                          COLUMNA_TRAS_ACCION + " IS NOT NULL";
        // An assignment whose opportunity is gone arrives with run 0 through the COALESCE, so a
        // walk up to any positive run keeps it and it moves no positive run forward. The state
        // filter on ASIGNAR keeps withdrawals out: they don't take part in the walk.
        if (clave) sql += " AND a.clave_oportunidad = ?";
        SQLite::Statement s(con, sql);
        s.bind(1, static_cast<int64_t>(empresa_id));
        if (clave) s.bind(2, *clave);
        while (s.executeStep()) {
            Historia* h = por_clave(historias_, s.getColumn(0).getString());
            // A key without actions has no closure that an assignment could end, so its
            // assignments are not kept. `episodio_del_item` answers 0 for it.
            if (!h) continue;
            Asignacion a;
            a.asignacion_id = s.getColumn(1).getInt64();
            a.ejecucion_id = s.getColumn(2).getInt64();
            a.tras_accion = s.getColumn(3).getInt64();
            if (!s.getColumn(4).isNull()) a.carga_previa_id = s.getColumn(4).getInt64();
            h->asignaciones.push_back(a);
        }
    }
    leer_empeoros(con, clave, nullptr);
}

// Null means that the key has no actions in this company. For a load's reading a key left out
// throws instead. The pointer goes into the reader and lasts as long as it does.
const Historia* LectorCasos::historia(const std::string& clave) const {
    const Historia* h = por_clave(historias_, clave);
    if (!h) en_alcance(clave);
    return h;
}

// Finds an action by id among those read and throws for one that was not. The ids passed here come
// from the histories, which are built from the same rows as `acciones_`, so both must be trimmed
// together.
const LectorCasos::Fila& LectorCasos::fila(std::int64_t seguimiento_id) const {
    const auto it = std::lower_bound(acciones_.begin(), acciones_.end(), seguimiento_id,
                                     [](const Fila& f, std::int64_t id) { return f.accion.seguimiento_id < id; });
    if (it == acciones_.end() || it->accion.seguimiento_id != seguimiento_id)
        throw std::out_of_range("ciclo_casos: acción no leída");
    return *it;
}

const std::vector<MovimientoCaso>* LectorCasos::movimientos(const std::string& clave) const {
    const auto* r = por_clave(movimientos_, clave);
    if (!r) en_alcance(clave);
    return r;
}

// Answers only for an analysis reading. The loop is sure to find an action, since a history is
// stored only when it has one. The result holds pointers to the state and date inside the reader,
// which must outlive it.
std::optional<AccionGuardada> LectorCasos::ultima_accion(const std::string& clave) const {
    if (!con_movimientos()) return std::nullopt;
    const Historia* h = historia(clave);
    if (!h) return std::nullopt;
    const Accion* ultima = nullptr;
    for (const Accion& a : h->acciones)
        if (!ultima || a.seguimiento_id > ultima->seguimiento_id) ultima = &a;
    const Fila& f = fila(ultima->seguimiento_id);
    return AccionGuardada{f.estado_guardado, &f.fecha};
}

// Adds to each history the runs in which the key read worse, for the whole company, one key or one
// load. It needs the histories in place and skips the query altogether when no person closed a
// case.
void LectorCasos::leer_empeoros(SQLite::Database& con, const std::string* clave, const std::int64_t* carga_id) {
    // A worse reading opens an episode only after a person's closure: the
    // keys without one read none.
    const auto de_persona = [](const Historia& h) {
        return std::any_of(h.acciones.begin(), h.acciones.end(), [](const Accion& a) {
            return !a.del_sistema && vocabulario_casos::cierre_normalizado(a.estado);
        });
    };
    if (std::none_of(historias_.begin(), historias_.end(), [&](const auto& p) { return de_persona(p.second); }) ||
        !tabla(con, "evolucion_oportunidades"))
        return;
    // The run after the load: its opportunity's, or for a row stored
    // without it, the one the load's header names.
    const bool cabecera = tabla(con, "analisis_cargas");
    SQLite::Statement s(con, std::string("SELECT e.clave_oportunidad, ") +
                                 (cabecera ? "COALESCE(o.ejecucion_id, a.ejecucion_despues_id)" : "o.ejecucion_id") +
                                 " FROM evolucion_oportunidades e "
                                 "LEFT JOIN oportunidades o ON o.oportunidad_id = e.oportunidad_despues_id " +
                                 (cabecera ? "LEFT JOIN analisis_cargas a ON a.carga_id = e.carga_id " : "") +
                                 "WHERE e.empresa_id = ? AND e.evolucion_comercial = 'EMPEORO'" +
                                 (clave ? " AND e.clave_oportunidad = ?" : "") +
                                 (carga_id ? " AND e.carga_id = ?" : ""));
    // The positions follow the order in which the optional conditions were added to the text:
    // company, then key, then load. The counter keeps them right when the key is absent and the
    // load becomes the second.
    int i = 1;
    s.bind(i++, static_cast<int64_t>(empresa_));
    if (clave) s.bind(i++, *clave);
    if (carga_id) s.bind(i++, static_cast<int64_t>(*carga_id));
    while (s.executeStep()) {
        // A row that names no run can't be placed in the walk, so it is left out.
        if (s.getColumn(0).isNull() || s.getColumn(1).isNull()) continue;
        if (Historia* h = por_clave(historias_, s.getColumn(0).getString()))
            h->empeorada_en.insert(s.getColumn(1).getInt64());
    }
}

// For a reader made before the load's own worse readings were stored. Runs are kept in a set, so
// reading the same load again adds nothing.
void LectorCasos::leer_empeoros_de_la_carga(SQLite::Database& con, std::int64_t carga_id) {
    leer_empeoros(con, nullptr, &carga_id);
}

std::optional<std::int64_t> LectorCasos::ejecucion_actual() const {
    if (ejecuciones_.empty()) return std::nullopt;
    return ejecuciones_.back();
}

EstadoCaso LectorCasos::caso(const std::string& clave) const {
    // Without runs the reader holds no histories, so the 0 passed then is not compared with
    // anything and the answer is a case without actions.
    return caso(clave, ejecuciones_.empty() ? 0 : ejecuciones_.back());
}

EstadoCaso LectorCasos::estado(const Episodio& episodio) const {
    EstadoCaso r;
    r.con_acciones = true;
    r.episodio = episodio;
    // An episode begun by a detection or by an assignment alone has no action yet. It is returned
    // with its episode and the default state, and the dates and result of the previous episode are
    // not carried over.
    if (!r.episodio.accion_vigente) return r;
    const Fila& f = fila(*r.episodio.accion_vigente);
    // An action saved with a state that normalises to nothing reads as pending, so callers need no
    // separate rule for it.
    r.estado = f.accion.estado.empty() ? std::string("PENDIENTE") : f.accion.estado;
    r.fecha_proxima_gestion = f.fecha_proxima_gestion;
    r.resultado_gestion = f.resultado_gestion;
    r.fecha = f.fecha;
    r.seguimiento_id = Valor{f.accion.seguimiento_id};
    r.del_sistema = f.accion.del_sistema;
    return r;
}

// The case as it stood at run `ejecucion_id`. A key without history gives an empty `EstadoCaso`,
// which `con_acciones` tells apart from a case whose actions all come later.
EstadoCaso LectorCasos::caso(const std::string& clave, std::int64_t ejecucion_id) const {
    const Historia* h = historia(clave);
    if (!h) return {};
    return estado(episodio_entre(*h, ejecuciones_, ejecucion_id));
}

EstadoCaso LectorCasos::caso_de_la_carga(const std::string& clave, std::int64_t ejecucion_antes, std::int64_t carga_id,
                                         CargasDeCierres& cargas) const {
    const Historia* h = historia(clave);
    if (!h) return {};
    // What was there before the load: an action saved before its commit (an
    // older store's, whatever its time), a system closure of an earlier load.
    Historia antes;
    // Copied whole, since the walk below stops at `ejecucion_antes` and ignores the runs after it.
    // Actions and assignments do need the filter, because they can be saved on an earlier run
    // after the load.
    antes.detectada_en = h->detectada_en;
    antes.empeorada_en = h->empeorada_en;
    for (const Accion& a : h->acciones) {
        // For load 8, an action with `carga_previa_id` 7 or none stays and one with 8 goes. A
        // closure by the system whose detail names load 8 goes too, even with a `carga_previa_id`
        // of 7: it was written by the load before that load counted as the last one.
        std::optional<std::int64_t> carga = a.carga_previa_id;
        if (a.del_sistema)
            if (const auto de_la_carga = cargas.de(a.seguimiento_id)) carga = de_la_carga;
        if (!carga || *carga < carga_id) antes.acciones.push_back(a);
    }
    for (const Asignacion& a : h->asignaciones)
        if (!a.carga_previa_id || *a.carga_previa_id < carga_id) antes.asignaciones.push_back(a);
    // With no earlier action the case had no follow-up before the load, and assignments alone
    // don't give it one.
    if (antes.acciones.empty()) return {};
    return estado(episodio_entre(antes, ejecuciones_, ejecucion_antes));
}

namespace {

// The episode an item of the key belongs to (`nota`: the walk's note of it),
// or, for one the history does not hold, the episode in force at the end of
// its run; the first for a key without actions.
template <class Nota>
std::int64_t episodio_del_item(const Historia* h, const std::vector<std::int64_t>& ejecuciones,
                               std::int64_t ejecucion_id, Nota nota) {
    // Without actions there has been no closure, so the key is still in its first episode, number
    // 0.
    if (!h) return 0;
    // The notes come first because they place the item among the actions. The run alone can't: an
    // item saved on run 10 before a closure and one saved on run 10 after a reopening belong to
    // different episodes.
    if (const auto n = nota(anotado(*h, ejecuciones))) return *n;
    return episodio_entre(*h, ejecuciones, ejecucion_id).numero;
}

}  // namespace

std::int64_t LectorCasos::episodio_de_accion(const std::string& clave, std::int64_t seguimiento_id,
                                             std::int64_t ejecucion_id) const {
    return episodio_del_item(historia(clave), ejecuciones_, ejecucion_id,
                             [&](const Recorrido& r) { return r.de_accion(seguimiento_id); });
}

// An assignment without a recorded place among the actions is not in the history, so for it the
// answer is the episode in force at the end of `ejecucion_id`.
std::int64_t LectorCasos::episodio_de_asignacion(const std::string& clave, std::int64_t asignacion_id,
                                                 std::int64_t ejecucion_id) const {
    return episodio_del_item(historia(clave), ejecuciones_, ejecucion_id,
                             [&](const Recorrido& r) { return r.de_asignacion(asignacion_id); });
}

bool LectorCasos::palabra_sobre_cierre(const std::string& clave, std::int64_t seguimiento_id) const {
    const Historia* h = historia(clave);
    return h && anotado(*h, ejecuciones_).palabra(seguimiento_id);
}

std::vector<std::string> LectorCasos::en_gestion_abierta() const {
    // A load's reading dropped keys on purpose, so a list made from it would look complete and not
    // be. The same holds for `claves`.
    if (alcance_) throw std::logic_error("ciclo_casos: la lectura de una carga no tiene todos los casos");
    std::vector<std::string> r;
    for (const auto& [clave, h] : historias_) {
        const EstadoCaso c = caso(clave);
        // A case reopened by a run alone is open but has no action, and nobody has taken it up
        // yet, so it is not in hand.
        if (!c.abierto() || !c.episodio.accion_vigente) continue;
        if (fila(*c.episodio.accion_vigente).accion.del_sistema) continue;
        r.push_back(clave);
    }
    return r;
}

// The cases a person held before the load. It can run on a load's reading, unlike
// `en_gestion_abierta`, because `leer` keeps whole the keys outside the runs whose newest action
// is a person's open one.
std::vector<std::string> LectorCasos::en_manos_de_una_persona(std::int64_t ejecucion_antes, std::int64_t carga_id,
                                                              CargasDeCierres& cargas) const {
    std::vector<std::string> r;
    for (const auto& [clave, h] : historias_) {
        const EstadoCaso c = caso_de_la_carga(clave, ejecucion_antes, carga_id, cargas);
        if (!c.con_acciones || !c.abierto()) continue;
        // With an action, its author decides. Without one, `tomada_tras_cierre` means a person's
        // assignment began the episode, while the other openings come from a detection and put it
        // in nobody's hands.
        const bool suya = c.episodio.accion_vigente ? !fila(*c.episodio.accion_vigente).accion.del_sistema
                                                    : c.episodio.inicio == Apertura::tomada_tras_cierre;
        if (suya) r.push_back(clave);
    }
    return r;
}

std::vector<std::string> LectorCasos::claves() const {
    if (alcance_) throw std::logic_error("ciclo_casos: la lectura de una carga no tiene todos los casos");
    std::vector<std::string> r;
    for (const auto& [clave, h] : historias_) r.push_back(clave);
    return r;
}

// Uses the caller's reader only if it is of the same company, and otherwise builds one in `propio`
// at most once, so repeated calls share it. The reference returned lives no longer than whichever
// of the two it names.
const LectorCasos& compartido_o_propio(SQLite::Database& con, std::int64_t empresa_id, const LectorCasos* compartido,
                                       std::optional<LectorCasos>& propio) {
    if (compartido && compartido->empresa_id() == empresa_id) return *compartido;
    if (!propio) propio.emplace(con, empresa_id);
    return *propio;
}

std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, std::int64_t empresa_id,
                                        std::optional<std::int64_t> ejecucion_id) {
    return casos_abiertos(con, LectorCasos(con, empresa_id), ejecucion_id);
}

// Lists first the run's own open cases, by opportunity id, and then those a person holds that the
// run doesn't list as principal, by key. Missing tables, a company without runs or a run of
// another company give an empty list.
std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, const LectorCasos& casos,
                                        std::optional<std::int64_t> ejecucion_id) {
    std::vector<CasoAbierto> r;
    const std::int64_t empresa_id = casos.empresa_id();
    for (const char* t : {"ejecuciones_orbel", "oportunidades", "clientes"})
        if (!tabla(con, t)) return r;
    if (!ejecucion_id) ejecucion_id = casos.ejecucion_actual();
    if (!ejecucion_id) return r;
    Valor corte;
    {
        SQLite::Statement s(
            con, "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE ejecucion_id = ? AND empresa_id = ?");
        s.bind(1, static_cast<int64_t>(*ejecucion_id));
        s.bind(2, static_cast<int64_t>(empresa_id));
        if (!s.executeStep()) return r;
        corte = lr::valor_columna(s.getColumn(0));
    }
    std::set<std::int64_t> archivadas;
    if (tabla(con, "oportunidades_archivadas_reactivacion")) {
        SQLite::Statement s(con,
                            "SELECT oportunidad_id FROM oportunidades_archivadas_reactivacion WHERE empresa_id = ? "
                            "AND oportunidad_id IS NOT NULL");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) archivadas.insert(s.getColumn(0).getInt64());
    }
    const Valor empresa{empresa_id};
    margen_negativo_ventana::MargenNegativoVentana ventana;
    // Whether a stored opportunity row is a manageable, visible, unarchived case.
    const auto vigente = [&](const Registro& op) {
        // The cheap tests go first: the client's name, then the set of archived ids, and the
        // window, which is handed the connection, last.
        if (!clientes_gestionables::es_cliente_gestionable(op["cliente"])) return false;
        if (const auto id = lr::entero(op["oportunidad_id"]); id && archivadas.count(*id)) return false;
        return ventana.visible(con, op, empresa, corte);
    };
    const auto caso_de = [](const Registro& op, bool del_run) {
        CasoAbierto c;
        c.clave = lr::texto_o_vacio(op["clave_oportunidad"]);
        c.cliente_id_orbel = lr::entero(op["cliente_id_orbel"]).value_or(0);
        c.oportunidad_id = lr::entero(op["oportunidad_id"]).value_or(0);
        c.principal = del_run;
        c.responsable = pf::recortar(lr::texto_o_vacio(op["vendedor_cliente"]));
        return c;
    };
    // A store without the column can't tell principal from secondary detections, so all the run's
    // opportunities are taken.
    const bool con_principal = lr::columnas(con, "oportunidades").count("es_prioridad_principal") > 0;
    std::set<std::string> principales;
    {
        SQLite::Statement s(con, std::string("SELECT o.*, c.razon_social AS cliente, c.vendedor AS vendedor_cliente "
                                             "FROM oportunidades o JOIN clientes c ON c.cliente_id_orbel = "
                                             "o.cliente_id_orbel WHERE o.ejecucion_id = ? ") +
                                     (con_principal ? "AND o.es_prioridad_principal = 1 " : "") +
                                     "ORDER BY o.oportunidad_id");
        s.bind(1, static_cast<int64_t>(*ejecucion_id));
        while (s.executeStep()) {
            const Registro op = lr::fila(s);
            const std::string clave = lr::texto_o_vacio(op["clave_oportunidad"]);
            // Recorded before the tests on the row. A key the run lists but which is hidden,
            // archived or closed must not come back through the second list below.
            if (!clave.empty()) principales.insert(clave);
            if (!vigente(op)) continue;
            // An opportunity without a key can't have follow-up, so it is listed without asking
            // for a case.
            if (!clave.empty() && !casos.caso(clave, *ejecucion_id).abierto()) continue;
            r.push_back(caso_de(op, true));
        }
    }
    // The cases a person holds that the run does not list as a client's
    // principal case, as the next load reads them (`casos_fuera_de_la_ejecucion`):
    // those whose newest action is a person's, and those with an owner in
    // force (an assignment alone, of a secondary detection or of a case the
    // run no longer lists); their newest opportunity up to the run.
    if (*ejecucion_id == casos.ejecucion_actual()) {
        // Used for the newest run alone, because the open cases and owners below are read as of
        // the last run and would not fit an older one. It takes the key's latest opportunity up to
        // that run, the higher id deciding between two in the same run.
        SQLite::Statement s(
            con,
            "SELECT o.*, c.razon_social AS cliente, c.vendedor AS vendedor_cliente FROM oportunidades o "
            "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
            "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
            "WHERE o.clave_oportunidad = ? AND e.empresa_id = ? AND o.ejecucion_id <= ? "
            "ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
        std::vector<std::string> en_manos = casos.en_gestion_abierta();
        for (const auto& [clave, quien] : responsables_de_episodios(con, casos))
            if (!clave_en_blanco(clave) && casos.caso(clave).abierto()) en_manos.push_back(clave);
        // A case can come both from its newest action and from its owner. Sorting brings the
        // repeats together, which `unique` needs to drop them.
        std::sort(en_manos.begin(), en_manos.end());
        en_manos.erase(std::unique(en_manos.begin(), en_manos.end()), en_manos.end());
        for (const std::string& clave : en_manos) {
            if (principales.count(clave)) continue;
            s.reset();
            s.bind(1, clave);
            s.bind(2, static_cast<int64_t>(empresa_id));
            s.bind(3, static_cast<int64_t>(*ejecucion_id));
            if (!s.executeStep()) continue;
            const Registro op = lr::fila(s);
            if (!vigente(op)) continue;
            r.push_back(caso_de(op, false));
        }
    }
    return r;
}

// Lists the cases closed at the current run, each shown through its newest opportunity. It walks
// every key, so a reader made for a load is refused by `claves`.
std::vector<CasoCerrado> casos_cerrados(SQLite::Database& con, const LectorCasos& casos) {
    std::vector<CasoCerrado> r;
    for (const char* t : {"ejecuciones_orbel", "oportunidades", "clientes"})
        if (!tabla(con, t)) return r;
    const auto ejecucion = casos.ejecucion_actual();
    if (!ejecucion) return r;
    std::set<std::int64_t> archivadas;
    if (tabla(con, "oportunidades_archivadas_reactivacion")) {
        SQLite::Statement s(con,
                            "SELECT oportunidad_id FROM oportunidades_archivadas_reactivacion WHERE empresa_id = ? "
                            "AND oportunidad_id IS NOT NULL");
        s.bind(1, static_cast<int64_t>(casos.empresa_id()));
        while (s.executeStep()) archivadas.insert(s.getColumn(0).getInt64());
    }
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, o.cliente_id_orbel, c.razon_social, c.vendedor FROM oportunidades o "
                        "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
                        "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
                        "WHERE o.clave_oportunidad = ? AND e.empresa_id = ? AND o.ejecucion_id <= ? "
                        "ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
    for (const std::string& clave : casos.claves()) {
        const EstadoCaso c = casos.caso(clave);
        if (!c.con_acciones || c.abierto()) continue;
        s.reset();
        s.bind(1, clave);
        s.bind(2, static_cast<int64_t>(casos.empresa_id()));
        s.bind(3, static_cast<int64_t>(*ejecucion));
        if (!s.executeStep()) continue;
        const std::int64_t id = s.getColumn(0).getInt64();
        // Only the newest opportunity is tested: if that one is archived, the case is left out and
        // an older one is not tried in its place.
        if (archivadas.count(id) || !clientes_gestionables::es_cliente_gestionable(lr::valor_columna(s.getColumn(2))))
            continue;
        CasoCerrado k;
        k.clave = clave;
        k.oportunidad_id = id;
        k.cliente_id_orbel = s.getColumn(1).getInt64();
        // A closed case has one of two states, so what is not HECHO is given as PERDIDO. When a
        // person gave their word on the system's closure, this is the person's state while
        // `por_el_sistema` stays true.
        k.estado = vocabulario_casos::estado_hecho(Valor{c.estado}) ? "HECHO" : "PERDIDO";
        k.por_el_sistema = cerrado_por_el_sistema(c);
        k.responsable = pf::recortar(lr::texto_o_vacio(lr::valor_columna(s.getColumn(3))));
        r.push_back(std::move(k));
    }
    return r;
}

// The cases in a person's hands before the load that run `ejecucion_antes` did not list, each with
// its last opportunity. They come from two sources, the person's open actions and the owners in
// force, which are merged before the lookup.
std::vector<CasoFueraDeLaEjecucion> casos_fuera_de_la_ejecucion(SQLite::Database& con, const LectorCasos& casos,
                                                                std::int64_t ejecucion_antes, std::int64_t carga_id) {
    std::vector<CasoFueraDeLaEjecucion> r;
    if (!tabla(con, "oportunidades") || !tabla(con, "ejecuciones_orbel")) return r;
    CargasDeCierres cargas(con);
    std::vector<std::string> claves = casos.en_manos_de_una_persona(ejecucion_antes, carga_id, cargas);
    if (tabla(con, "equipo_asignaciones")) {
        // The owners in force before the load: each key's newest event saved
        // before its commit, an assignment of the episode the load read.
        const bool orden = calendario_datos::guarda_orden(con, "equipo_asignaciones");
        SQLite::Statement s(con, std::string("SELECT a.clave_oportunidad, a.asignacion_id, a.accion, a.responsable, "
                                             "COALESCE(o.ejecucion_id, 0) FROM equipo_asignaciones a LEFT JOIN "
                                             "oportunidades o ON o.oportunidad_id = a.oportunidad_id WHERE "
                                             "a.empresa_id = ? AND a.clave_oportunidad IS NOT NULL") +
                                     (orden ? " AND (a.carga_previa_id IS NULL OR a.carga_previa_id < ?)" : "") +
                                     " ORDER BY a.clave_oportunidad, a.asignacion_id DESC");
        s.bind(1, static_cast<int64_t>(casos.empresa_id()));
        if (orden) s.bind(2, static_cast<int64_t>(carga_id));
        std::string anterior;
        bool primera = true;
        while (s.executeStep()) {
            std::string clave = s.getColumn(0).getString();
            // Rows come newest first within each key, so only the first of a key is looked at.
            // This is settled before the tests below: if the newest event is a withdrawal, the
            // older assignment under it must not count as being in force.
            if (!primera && clave == anterior) continue;
            primera = false;
            anterior = clave;
            if (s.getColumn(2).getString() != "ASIGNAR" || s.getColumn(3).isNull() ||
                pf::recortar(s.getColumn(3).getString()).empty() || clave_en_blanco(clave))
                continue;
            const EstadoCaso c = casos.caso_de_la_carga(clave, ejecucion_antes, carga_id, cargas);
            // An owner named in an earlier episode does not hold the current one. If the
            // assignment belongs to episode 0 and the load read the case in episode 1, the key is
            // not added from here.
            if (!c.abierto() || casos.episodio_de_asignacion(clave, s.getColumn(1).getInt64(),
                                                             s.getColumn(4).getInt64()) != c.episodio.numero)
                continue;
            claves.push_back(std::move(clave));
        }
    }
    std::sort(claves.begin(), claves.end());
    claves.erase(std::unique(claves.begin(), claves.end()), claves.end());
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, o.ejecucion_id FROM oportunidades o JOIN ejecuciones_orbel e ON "
                        "e.ejecucion_id = o.ejecucion_id WHERE o.clave_oportunidad = ? AND e.empresa_id = ? AND "
                        "o.ejecucion_id <= ? ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
    for (std::string& clave : claves) {
        s.reset();
        s.bind(1, clave);
        s.bind(2, static_cast<int64_t>(casos.empresa_id()));
        s.bind(3, static_cast<int64_t>(ejecucion_antes));
        // The newest opportunity up to the earlier run is found, and if it lies in that very run
        // the case was listed there and is not outside it. With `ejecucion_antes` 20, one last
        // seen in 18 is returned and one seen in 20 is not.
        if (!s.executeStep() || s.getColumn(1).getInt64() == ejecucion_antes) continue;
        r.push_back({std::move(clave), s.getColumn(0).getInt64()});
    }
    return r;
}

std::int64_t contar_abiertos(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::int64_t> ejecucion_id) {
    // Counts the list itself, so the number agrees with what `casos_abiertos` shows, at the cost
    // of building it.
    return static_cast<std::int64_t>(casos_abiertos(con, empresa_id, ejecucion_id).size());
}

namespace {

// The key and company of opportunity `oportunidad_id`; none without a key.
std::optional<std::pair<std::string, std::int64_t>> clave_y_empresa(SQLite::Database& con,
                                                                    std::int64_t oportunidad_id) {
    // The company comes from the opportunity's run, so both tables are needed. An unknown
    // opportunity, a missing value or a blank key all give none, and the callers then make no
    // decision.
    if (!tabla(con, "oportunidades") || !tabla(con, "ejecuciones_orbel")) return std::nullopt;
    SQLite::Statement s(con,
                        "SELECT o.clave_oportunidad, e.empresa_id FROM oportunidades o JOIN ejecuciones_orbel e "
                        "ON e.ejecucion_id = o.ejecucion_id WHERE o.oportunidad_id = ?");
    s.bind(1, static_cast<int64_t>(oportunidad_id));
    if (!s.executeStep() || s.getColumn(0).isNull() || s.getColumn(1).isNull()) return std::nullopt;
    std::string clave = s.getColumn(0).getString();
    if (clave_en_blanco(clave)) return std::nullopt;
    return std::make_pair(std::move(clave), s.getColumn(1).getInt64());
}

}  // namespace

// Finds where, in a history listed newest first, the rows of earlier episodes begin, and why the
// current one started. None means the case is still in its first episode and there is nothing to
// divide.
std::optional<CorteHistorial> corte_de_historial(SQLite::Database& con, std::int64_t oportunidad_id,
                                                 const std::vector<Registro>& filas) {
    const auto k = clave_y_empresa(con, oportunidad_id);
    if (!k || pf::recortar(k->first).empty()) return std::nullopt;
    const std::string& clave = k->first;
    const std::int64_t empresa = k->second;
    const LectorCasos casos(con, empresa, clave);
    const Episodio e = casos.caso(clave).episodio;
    if (e.inicio == Apertura::ninguna) return std::nullopt;
    // Starts with the cut after the last row, which stands for no row of an earlier episode. For
    // rows with actions 9, 8 and 5, of which 9 and 8 belong to the current episode, the loop
    // changes it from 3 to 2.
    CorteHistorial r{filas.size(), motivo_apertura(e.inicio)};
    SQLite::Statement run(con, "SELECT ejecucion_id FROM oportunidades WHERE oportunidad_id = ?");
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const auto id = lr::entero(filas[i]["oportunidad_id"]);
        const auto accion = lr::entero(filas[i]["seguimiento_id"]);
        // A row without an action or opportunity can't be placed in an episode, so it doesn't
        // decide the cut and stays on the side where it falls.
        if (!id || !accion) continue;
        run.reset();
        run.bind(1, static_cast<int64_t>(*id));
        if (run.executeStep() && casos.episodio_de_accion(clave, *accion, run.getColumn(0).getInt64()) != e.numero) {
            r.antes_de = i;
            break;
        }
    }
    return r;
}

namespace {

// The owner a key's newest assignment event names for the episode in force:
// an assignment with a name that belongs to that episode (or is stored on an
// opportunity no longer there).
std::optional<std::string> dueno_del_evento(const LectorCasos& casos, const std::string& clave,
                                            const SQLite::Column& id, const SQLite::Column& accion,
                                            const SQLite::Column& responsable, const SQLite::Column& ejecucion) {
    if (accion.getString() != "ASIGNAR" || responsable.isNull()) return std::nullopt;
    // Without a run, the opportunity of the assignment is gone and its episode can't be checked by
    // that path, so the owner is kept. Otherwise a case reopened after the assignment has no owner
    // until someone is named again.
    if (!ejecucion.isNull() &&
        casos.episodio_de_asignacion(clave, id.getInt64(), ejecucion.getInt64()) != casos.caso(clave).episodio.numero)
        return std::nullopt;
    std::string quien = pf::recortar(responsable.getString());
    if (quien.empty()) return std::nullopt;
    return quien;
}

}  // namespace

std::optional<std::string> responsable_del_episodio(SQLite::Database& con, const LectorCasos& casos,
                                                    const std::string& clave) {
    if (!tabla(con, "equipo_asignaciones")) return std::nullopt;
    // Only the newest event counts, whatever it is. A withdrawal therefore leaves the case without
    // an owner, and the assignments before it are not searched.
    SQLite::Statement s(con,
                        "SELECT a.asignacion_id, a.accion, a.responsable, o.ejecucion_id FROM equipo_asignaciones a "
                        "LEFT JOIN oportunidades o ON o.oportunidad_id = a.oportunidad_id "
                        "WHERE a.empresa_id = ? AND a.clave_oportunidad = ? ORDER BY a.asignacion_id DESC LIMIT 1");
    s.bind(1, static_cast<int64_t>(casos.empresa_id()));
    s.bind(2, clave);
    if (!s.executeStep()) return std::nullopt;
    return dueno_del_evento(casos, clave, s.getColumn(0), s.getColumn(1), s.getColumn(2), s.getColumn(3));
}

// Tells what saving `estado` in the name of `quien` would mean for the case. It writes nothing,
// and reads the case as of the last run in `casos`, so the reader must be up to date with the
// store.
Decision decidir_movimiento(SQLite::Database& con, const LectorCasos& casos, const std::string& clave,
                            const std::string& estado, const std::string& quien) {
    Decision d;
    const std::string normal = vocabulario_casos::estado_normal(Valor{estado});
    const bool cierre = vocabulario_casos::cierre_normalizado(normal);
    if (cerrado_por_el_sistema(casos.caso(clave))) {
        // The walk of the key (`Recorrido::accionar`) reads the same: a
        // person's closure on the system's is a word on it; anything else
        // begins the next episode, which starts with no owner.
        d.movimiento = cierre && !normal.empty() ? Movimiento::palabra_sobre_cierre : Movimiento::toma_tras_cierre;
        return d;
    }
    d.responsable_anterior = responsable_del_episodio(con, casos, clave);
    // A change of owner wins over a closure: if the owner is A and B saves HECHO, this is a
    // reassignment. Having no owner compares as an empty name, so the first person to act on an
    // unowned case is a reassignment too, while " A " against A is not.
    if (d.responsable_anterior.value_or("") != pf::recortar(quien)) d.movimiento = Movimiento::reasignacion;
    else d.movimiento = cierre ? Movimiento::cierre_del_caso : Movimiento::gestion;
    return d;
}

std::optional<Decision> decidir_movimiento_de(SQLite::Database& con, std::int64_t oportunidad_id,
                                              const std::string& estado, const std::string& quien) {
    const auto k = clave_y_empresa(con, oportunidad_id);
    if (!k) return std::nullopt;
    // Reads the one key afresh, so the decision takes in whatever was saved up to this call.
    const LectorCasos casos(con, k->second, k->first);
    return decidir_movimiento(con, casos, k->first, estado, quien);
}

Decision decidir_retiro(SQLite::Database& con, const LectorCasos& casos, const std::string& clave) {
    Decision d;
    d.movimiento = Movimiento::retiro;
    // The owner may be none, when the newest event was already a withdrawal or belongs to an
    // earlier episode.
    d.responsable_anterior = responsable_del_episodio(con, casos, clave);
    return d;
}

// Decides whether the system may reopen a case or add a note to it. `ninguno`, with no state set,
// means it must leave the case alone, which is different from none, given when the opportunity has
// no key.
std::optional<Decision> decidir_movimiento_del_sistema(SQLite::Database& con, std::int64_t oportunidad_id,
                                                       bool reabrir) {
    const auto k = clave_y_empresa(con, oportunidad_id);
    if (!k) return std::nullopt;
    const LectorCasos casos(con, k->second, k->first);
    const EstadoCaso c = casos.caso(k->first);
    Decision d;
    d.movimiento = Movimiento::ninguno;
    // `c.del_sistema` is about the newest action, not the closure. It turns false once a person
    // has given their word on the system's closure, and that stops the reopening below although
    // the episode still counts as closed by the system.
    const bool de_una_persona = c.episodio.accion_vigente && !c.del_sistema;
    if (reabrir) {
        // Only DORVA's own closure, nobody's word on it since, is reopened.
        if (!c.abierto() && cerrado_por_el_sistema(c) && c.del_sistema)
            d.movimiento = Movimiento::reapertura_automatica;
    } else if (c.abierto() && !de_una_persona) {
        // Reached for an open case whose newest action is the system's, or which has no action at
        // all. Once a person has acted, the system adds nothing on top, so it never replaces the
        // person's action as the newest.
        d.movimiento = Movimiento::nota_automatica;
    }
    if (d.movimiento != Movimiento::ninguno) d.estado = "PENDIENTE";
    return d;
}

// The same answer as `responsable_del_episodio` for all keys in one query. Keys whose newest event
// names nobody in force are left out of the map, so an absent key means no owner.
std::map<std::string, std::string> responsables_de_episodios(SQLite::Database& con, const LectorCasos& casos) {
    std::map<std::string, std::string> r;
    if (!tabla(con, "equipo_asignaciones")) return r;
    SQLite::Statement s(con,
                        "SELECT a.clave_oportunidad, a.asignacion_id, a.accion, a.responsable, o.ejecucion_id FROM "
                        "equipo_asignaciones a LEFT JOIN oportunidades o ON o.oportunidad_id = a.oportunidad_id "
                        "WHERE a.empresa_id = ? AND a.clave_oportunidad IS NOT NULL AND a.asignacion_id = "
                        "(SELECT MAX(b.asignacion_id) FROM equipo_asignaciones b WHERE b.empresa_id = a.empresa_id "
                        "AND b.clave_oportunidad = a.clave_oportunidad)");
    s.bind(1, static_cast<int64_t>(casos.empresa_id()));
    while (s.executeStep()) {
        const std::string clave = s.getColumn(0).getString();
        if (auto quien = dueno_del_evento(casos, clave, s.getColumn(1), s.getColumn(2), s.getColumn(3), s.getColumn(4)))
            r.emplace(clave, std::move(*quien));
    }
    return r;
}

// Prepares the statements once, for the columns the store has at that moment, and `guardar` reuses
// them for each event. The connection is held by reference and must outlive the writer.
struct EscritorAsignaciones::Sentencias {
    explicit Sentencias(SQLite::Database& con) : con(con) {
        orden = calendario_datos::guarda_orden(con, "equipo_asignaciones");
        // The event's place among the follow-up actions: the newest one saved
        // before it, read in the event's own statement.
        const bool con_lugar =
            lr::columnas(con, "equipo_asignaciones").count(COLUMNA_TRAS_ACCION) && tabla(con, "seguimiento");
        std::string columnas = "empresa_id, clave_oportunidad, oportunidad_id, responsable, accion, nota";
        std::string valores = "?, ?, ?, ?, ?, ?";
        // With no actions yet the place saved is 0, which puts the event before any action with a
        // positive id. Reading it inside the INSERT leaves no moment for an action to be saved
        // between the two.
        if (con_lugar) {
            columnas += std::string(", ") + COLUMNA_TRAS_ACCION;
            valores += ", (SELECT COALESCE(MAX(seguimiento_id), 0) FROM seguimiento)";
        }
        if (orden) {
            columnas += ", carga_previa_id";
            valores += std::string(", ") + calendario_datos::SQL_ULTIMA_CARGA;
        }
        // The six bound values come first in each variant, so `guardar` binds the same positions
        // whichever columns are added after them. RETURNING is present only with `orden`, and
        // `guardar` must then step the statement to read its row.
        insertar.emplace(con, "INSERT INTO equipo_asignaciones (" + columnas + ") VALUES (" + valores + ")" +
                                  (orden ? " RETURNING fecha_registro, carga_previa_id" : ""));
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
EscritorAsignaciones::~EscritorAsignaciones() = default;

// Saves one assignment or withdrawal and returns its id. An absent `responsable` or `nota` is
// stored as NULL. Where the store keeps the order among loads, the event's day is sealed as a
// second step after the insert.
std::int64_t EscritorAsignaciones::guardar(std::int64_t empresa_id, const std::string& clave,
                                           std::int64_t oportunidad_id, const std::optional<std::string>& responsable,
                                           const std::string& accion, const std::optional<std::string>& nota) {
    SQLite::Statement& ins = *s_->insertar;
    ins.reset();
    // Clears the values of the previous event, as a reset alone keeps them.
    ins.clearBindings();
    ins.bind(1, static_cast<int64_t>(empresa_id));
    ins.bind(2, clave);
    ins.bind(3, static_cast<int64_t>(oportunidad_id));
    responsable ? ins.bind(4, *responsable) : ins.bind(4);
    ins.bind(5, accion);
    nota ? ins.bind(6, *nota) : ins.bind(6);
    // Without the order columns the INSERT returns no row, so it is run and not stepped, and there
    // is nothing to seal.
    if (!s_->orden) {
        ins.exec();
        return s_->con.getLastInsertRowid();
    }
    // The event and the last load committed in one statement, under the write lock.
    if (!ins.executeStep()) throw std::runtime_error("No se registró la asignación.");
    calendario_datos::Movimiento m;
    m.instante = lr::valor_columna(ins.getColumn(0));
    m.carga_previa_id = ins.getColumn(1).getInt64();
    // The returned row has been copied by now, and the reset ends the INSERT before other
    // statements run on the connection.
    ins.reset();
    // Taken before the sealing step, because any later insert on this connection would change the
    // last row id.
    const std::int64_t id = s_->con.getLastInsertRowid();
    SQLite::Statement& e = *s_->ejecucion;
    e.reset();
    e.bind(1, static_cast<int64_t>(oportunidad_id));
    if (e.executeStep()) m.ejecucion_id = e.getColumn(0).getInt64();
    e.reset();
    s_->sellador->guardar_dia("equipo_asignaciones", "asignacion_id", id, m);
    return id;
}

// Writes a withdrawal for each owner whose assignment belongs to an episode that is over, and
// returns how many it wrote. A second call finds those withdrawals as the newest events, which the
// query passes over, so it doesn't write them again.
std::int64_t terminar_responsables_anteriores(SQLite::Database& con, std::int64_t empresa_id,
                                              const LectorCasos* leidos) {
    if (!tabla(con, "equipo_asignaciones") || !tabla(con, "oportunidades")) return 0;
    struct Vigente {
        std::string clave;
        std::int64_t asignacion_id = 0, ejecucion_id = 0;
    };
    // The rows are gathered in full and the query closed before anything is written, since the
    // loop below inserts into the same table the query reads.
    std::vector<Vigente> vigentes;
    {
        // Each key's newest event, when it is an assignment, with its opportunity's run.
        SQLite::Statement s(con,
                            "SELECT a.clave_oportunidad, a.asignacion_id, o.ejecucion_id FROM equipo_asignaciones a "
                            "JOIN oportunidades o ON o.oportunidad_id = a.oportunidad_id "
                            "WHERE a.empresa_id = ? AND a.accion = 'ASIGNAR' AND a.asignacion_id = "
                            "(SELECT MAX(b.asignacion_id) FROM equipo_asignaciones b WHERE b.empresa_id = "
                            "a.empresa_id AND b.clave_oportunidad = a.clave_oportunidad)");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep())
            vigentes.push_back({s.getColumn(0).getString(), s.getColumn(1).getInt64(), s.getColumn(2).getInt64()});
    }
    // Stops before the costly part: without assignments in force there is no need to read the
    // company's cases.
    if (vigentes.empty()) return 0;
    std::optional<LectorCasos> propios;
    // The reader is not refreshed as the loop writes. It needn't be: the walk takes in assignments
    // and not withdrawals, so the events saved here change no episode.
    const LectorCasos& casos = compartido_o_propio(con, empresa_id, leidos, propios);
    SQLite::Statement ultima(con,
                             "SELECT o.oportunidad_id FROM oportunidades o JOIN ejecuciones_orbel e ON "
                             "e.ejecucion_id = o.ejecucion_id WHERE o.clave_oportunidad = ? AND e.empresa_id = ? "
                             "ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
    EscritorAsignaciones escritor(con);
    std::int64_t r = 0;
    for (const Vigente& v : vigentes) {
        const Episodio e = casos.caso(v.clave).episodio;
        // Example: an assignment of episode 0, closed by the system and detected again on a later
        // run, is compared with episode 1 and gets its withdrawal. One made after the reopening
        // gives 1 on both sides and is left alone.
        if (casos.episodio_de_asignacion(v.clave, v.asignacion_id, v.ejecucion_id) == e.numero) continue;
        ultima.reset();
        ultima.bind(1, v.clave);
        ultima.bind(2, static_cast<int64_t>(empresa_id));
        // The withdrawal has to be stored on an opportunity of the company. A key with none gets
        // no event and is not counted.
        if (!ultima.executeStep()) continue;
        const std::int64_t oportunidad = ultima.getColumn(0).getInt64();
        ultima.reset();
        // Stored on the key's newest opportunity, not the one the assignment was made on, so the
        // event belongs to the run where the case now stands. The note gives the reason the
        // current episode began.
        escritor.guardar(empresa_id, v.clave, oportunidad, std::nullopt, "RETIRAR",
                         motivo_apertura(e.inicio) + " Nuevo episodio sin responsable.");
        ++r;
    }
    return r;
}

}  // namespace core::servicios::ciclo_casos
