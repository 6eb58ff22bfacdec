#pragma once
// A case's life across runs. The follow-up of an opportunity key runs in
// episodes: open states, owners and comments carry from run to run; a closing
// state (HECHO, PERDIDO) ends the episode. A key that a run made after the
// system's closure detects again starts a new, open episode, and so does a
// person's movement after that closure (an assignment, a management, a
// comment) with no person's closure since; a person's HECHO or PERDIDO right
// after the system's closure opens nothing (it is a word on the closed
// episode); a person's closure holds while the key stays detected with
// nothing new, and ends when a later load reads the key worse (EMPEORO) or
// when the key comes back after a run without it.
// Every reader of a case's state (the agenda, the boards, the team's
// opportunities, the summaries, the loads' evaluation and credit, the
// automatic closures) asks this rule, and the open cases of a run are counted
// by `contar_abiertos` alone.
//
// The rule walks a key's history once, in the order things happened: its
// actions by id, each assignment after the action it followed, each run
// before the actions stored on it. That walk is the key's table of episodes:
// the episode in force at a run, the one a load read, and the episode each
// action or assignment belongs to all come from it.
//
// "A run made after an action" is read from the order of writes, never from
// clocks: an action is stored on the key's newest opportunity at the time, so
// a run that detects the key and is newer than that opportunity's run was
// made after the action.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::ciclo_casos {

using core::plataforma::Valor;

// One follow-up action of a key as the rule reads it.
struct Accion {
    std::int64_t seguimiento_id = 0;
    std::int64_t ejecucion_id = 0;  // the run of the opportunity the action is stored on
    std::string estado;             // trimmed, upper case, inner blanks as underscores
    bool del_sistema = false;       // the system's action (an automatic closure), not a person's
    // The last load committed when it was saved; none where the store does not say.
    std::optional<std::int64_t> carga_previa_id{};
};

// The column of `equipo_asignaciones` that records an event's place among the
// actions: the newest follow-up action saved before it (0: none yet).
inline constexpr const char* COLUMNA_TRAS_ACCION = "seguimiento_previo_id";

// A person's assignment of the key (an ASIGNAR event) whose place among the
// key's actions was recorded when it was saved. An assignment without that
// place (an older store's) is no movement of the rule: it belongs to the
// episode in force at its run.
struct Asignacion {
    std::int64_t asignacion_id = 0;
    std::int64_t ejecucion_id = 0;  // the run of the opportunity it is stored on
    std::int64_t tras_accion = 0;   // the newest action saved before it (0: none)
    std::optional<std::int64_t> carga_previa_id{};
};

// What the rule reads of one key.
struct Historia {
    std::vector<Accion> acciones;            // in any order
    std::set<std::int64_t> detectada_en;     // the runs holding an opportunity of the key (the store's reader
                                             // keeps those after its first closure: the rule reads no other)
    std::set<std::int64_t> empeorada_en;     // the runs whose load's evaluation read the key EMPEORO
    std::vector<std::int64_t> ejecuciones;   // the company's runs, ascending
    std::vector<Asignacion> asignaciones{};  // in any order
};

// Why the episode in force began after a closure.
enum class Apertura {
    ninguna,                // the key's first episode, or one a person reopened
    detectada_tras_cierre,  // detected again by a run made after the system's closure
    vuelve_tras_ausencia,   // back after a run without it, past a person's closure
    empeora_tras_cierre,    // read worse by a load after a person's closure
    tomada_tras_cierre,     // taken up by a person (an assignment, a management, a comment) after the system's closure
};

struct Episodio {
    bool abierto = true;
    // The episode's newest action; none for an episode without actions.
    std::optional<std::int64_t> accion_vigente;
    // The closure that ended the episode before, while this one, begun after
    // it, has no action of its own.
    std::optional<std::int64_t> cierre_anterior;
    // The run that began this episode after that closure (for one a person
    // took up, the run of the opportunity the assignment is stored on).
    std::optional<std::int64_t> reabierto_en;
    Apertura apertura = Apertura::ninguna;
    // The episode's place among the key's episodes (0 for the first, then 1,
    // 2, ... in the order they began): its identity within the key, the same
    // at every run and for every load that reads it.
    std::int64_t numero = 0;
    // The run that began the episode in force after an earlier closure (0 for
    // the key's first episode; for one a person took up, the run its first
    // movement is stored on) and why. They stay set when the episode has
    // actions of its own or is closed again.
    std::int64_t desde = 0;
    Apertura inicio = Apertura::ninguna;
    // The closures the system wrote within the episode (an imported sale's),
    // in id order: with one, the episode had its recovery.
    std::vector<std::int64_t> cierres_del_sistema;
    // For an episode a person took up after the system's closure: the last
    // load committed when the movement that took it up was saved (none where
    // the store does not say), and the closure it was taken up after. What
    // the client bought up to that load's sales is the closed episode's.
    std::optional<std::int64_t> tomada_tras_carga;
    std::optional<std::int64_t> tomada_tras_cierre;
    // The episode ended with the system's closure. A person's HECHO or
    // PERDIDO right after it is their word on that closure (it shows as the
    // state in force) and leaves it closed by the system: a new detection or
    // a person's open movement begins the next episode as it would without it.
    bool cerrado_por_el_sistema = false;
};

// The episode of the key at run `ejecucion_id` (actions stored on later runs'
// opportunities are not read).
Episodio episodio_en(const Historia& historia, std::int64_t ejecucion_id);
// The episode (`Episodio::numero`) each action and each placed assignment of
// the key belongs to, with every run and action read; none for one the
// history does not hold.
std::optional<std::int64_t> episodio_de_accion(const Historia& historia, std::int64_t seguimiento_id);
std::optional<std::int64_t> episodio_de_asignacion(const Historia& historia, std::int64_t asignacion_id);

// Whether action `seguimiento_id` is a person's HECHO or PERDIDO right after
// the system's closure: a word on the closed episode, no management of it
// (neither its prior management nor its first real one).
bool palabra_sobre_cierre(const Historia& historia, std::int64_t seguimiento_id);

// The sentence the history shows for a new episode; empty for `ninguna`.
std::string motivo_apertura(Apertura apertura);

// A stored state is read, and a closing state told, by
// `vocabulario_casos::estado_normal` and `estado_de_cierre`.

// The case of one key as the screens show it.
struct EstadoCaso {
    Episodio episodio;
    bool con_acciones = false;  // the key has follow-up actions at all
    // The state in force: the episode's newest action's, "PENDIENTE" for an
    // episode without actions.
    std::string estado = "PENDIENTE";
    Valor fecha_proxima_gestion;
    Valor resultado_gestion;
    Valor fecha;               // of the action in force
    Valor seguimiento_id;      // the action in force
    bool del_sistema = false;  // the action in force is the system's
    bool abierto() const { return episodio.abierto; }
    // A new episode after a closure: the screens show no earlier action as its state.
    bool reabierto() const { return episodio.cierre_anterior.has_value(); }
};

// How a load reads a case of the run before it, and whether the run after
// the load detects the key (none: no run after it yet):
// - `cerrado`: the system closed the case with its recovery before the load
//   and nobody moved it since (`cerrado_por_el_sistema_antes`). A closed case
//   is closed: this load reads no change of it, and a new lapse of its client
//   is the new episode the run after opens (`episodio_en`), never a step back
//   of the closed one.
// - `fuera_de_la_ejecucion`: the run after lacks the key, so the case left the
//   run. It is not counted as resolved without evidence, nor read worse: a
//   fall is no deterioration (of a person's closure or of an open case), as no
//   screen lists the case any longer to work it.
// - `tal_cual`: the reading stands; a person's closure read worse while the
//   run still detects the key opens its new episode.
enum class LecturaCarga { tal_cual, cerrado, fuera_de_la_ejecucion };
// Whether the case's episode is closed by the system (its closure an
// automatic one, a person's word on it after included).
bool cerrado_por_el_sistema(const EstadoCaso& caso);
LecturaCarga lectura_de_carga(bool cerrado_por_el_sistema_antes, std::optional<bool> detectada_despues);

// A key SQLite's TRIM reads as blank (spaces alone): no case's.
bool clave_en_blanco(const std::string& clave);

// What a company's reader reads besides the cases.
enum class Lectura {
    casos,
    // Also every key's follow-up movements as a load's evaluation reads its
    // prior management (`movimientos`) and each action's stored state and
    // date (`ultima_accion`): a load's analysis reads them all once.
    analisis,
};

// One follow-up movement of a key as the prior-management rule reads it.
struct MovimientoCaso {
    Valor fecha;                    // as stored
    std::int64_t ejecucion_id = 0;  // the run of the opportunity it is stored on
    bool gestion = false;           // a person's management (`gestion_previa::es_gestion`)
    std::int64_t seguimiento_id = 0;
    std::optional<std::int64_t> carga_previa_id;  // the last load committed when it was saved
};

// The stored state and date of an action, as its row holds them.
struct AccionGuardada {
    const Valor* estado = nullptr;
    const Valor* fecha = nullptr;
};

class CargasDeCierres;

// The company's keys with follow-up, read once on the caller's connection:
// its runs, every action with the run of its opportunity and whether the
// system wrote it, the runs that detect each of those keys and the loads'
// EMPEORO readings. A key without actions reads open and PENDIENTE.
class LectorCasos {
public:
    LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura = Lectura::casos);
    // Only the keys a load's analysis asks about: those of its runs
    // `ejecuciones_de_la_carga` (the run before the load and the run after it:
    // the comparison's, the evaluation's and the closures' keys), every key
    // the company ever assigned (the owners' end) and every key whose newest
    // action is a person's open state (a case a person holds open, which the
    // load reads whatever runs list it), each read whole, as the company's
    // reading reads it. The keys that left the load's runs, with
    // their actions, detections and EMPEORO readings, are not read: asking
    // about one (its case, its movements, its closures) is an error, never a
    // key without follow-up, and so are `claves` and `en_gestion_abierta`.
    LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura,
                const std::vector<std::int64_t>& ejecuciones_de_la_carga);
    // Only the key `clave` (the agenda and the console ask one opportunity at
    // a time and read the store as it is at each call).
    LectorCasos(SQLite::Database& con, std::int64_t empresa_id, const std::string& clave);

    std::int64_t empresa_id() const { return empresa_; }
    // The company's newest run; none without runs.
    std::optional<std::int64_t> ejecucion_actual() const;
    // The case of `clave` at the company's newest run, or at `ejecucion_id`.
    EstadoCaso caso(const std::string& clave) const;
    EstadoCaso caso(const std::string& clave, std::int64_t ejecucion_id) const;
    // The case as load `carga_id` read it at `ejecucion_antes`, the run
    // before the load: from what was there before the load (the actions and
    // assignments saved before it was committed, the closures earlier loads
    // wrote; `cargas` tells a closure's load), whatever was saved since. The
    // episode a load read, its evaluation and the credit of its results.
    EstadoCaso caso_de_la_carga(const std::string& clave, std::int64_t ejecucion_antes, std::int64_t carga_id,
                                CargasDeCierres& cargas) const;
    // The episode (`Episodio::numero`) that action `seguimiento_id` of `clave`,
    // stored on an opportunity of run `ejecucion_id`, belongs to; an action
    // the reader did not read (another company's), the episode in force at
    // the end of that run.
    std::int64_t episodio_de_accion(const std::string& clave, std::int64_t seguimiento_id,
                                    std::int64_t ejecucion_id) const;
    // The same for assignment event `asignacion_id` (stored on an opportunity
    // of run `ejecucion_id`); one whose place the store does not record, the
    // episode in force at the end of its run.
    std::int64_t episodio_de_asignacion(const std::string& clave, std::int64_t asignacion_id,
                                        std::int64_t ejecucion_id) const;
    // `ciclo_casos::palabra_sobre_cierre` of action `seguimiento_id` of `clave`
    // (false for an action the reader did not read).
    bool palabra_sobre_cierre(const std::string& clave, std::int64_t seguimiento_id) const;
    // The keys with an open episode whose newest action is a person's, at the
    // newest run: a case being worked, kept on the screens when a run lacks it.
    std::vector<std::string> en_gestion_abierta() const;
    // The keys read whose case, as load `carga_id` read it at `ejecucion_antes`
    // (`caso_de_la_carga`), stood open in a person's hands: its action in
    // force a person's, or its episode begun by a person's movement after the
    // system's closure.
    std::vector<std::string> en_manos_de_una_persona(std::int64_t ejecucion_antes, std::int64_t carga_id,
                                                     CargasDeCierres& cargas) const;
    // The keys read (those with follow-up actions).
    std::vector<std::string> claves() const;
    // Adds the EMPEORO readings load `carga_id` stored after this reader read
    // the store. A load's analysis reads its cases once, before the
    // comparison; the evaluation writes only its own load's rows that this
    // reader reads, so after this the reader holds what a new one would.
    void leer_empeoros_de_la_carga(SQLite::Database& con, std::int64_t carga_id);

    // Read with `Lectura::analisis` from a store that holds follow-up: the
    // movements below are there.
    bool con_movimientos() const { return con_movimientos_; }
    // The movements of key `clave` stored on any opportunity with that key
    // (of any company, as the evaluation's own read of them takes them), in
    // the order of "ORDER BY datetime(fecha), seguimiento_id"; none for a key
    // without them or a reader read without them.
    const std::vector<MovimientoCaso>* movimientos(const std::string& clave) const;
    // The newest action (by seguimiento_id) of key `clave` on the company's
    // opportunities, as stored; none for a key without actions, a blank key
    // or a reader read without them.
    std::optional<AccionGuardada> ultima_accion(const std::string& clave) const;

    // A reader holds pointers into itself.
    LectorCasos(const LectorCasos&) = delete;
    LectorCasos& operator=(const LectorCasos&) = delete;

private:
    void leer(SQLite::Database& con, const std::string* clave);
    // Throws for a key the reader did not read (outside `alcance_`); asked
    // only of a key it holds nothing of.
    void en_alcance(const std::string& clave) const;
    void leer_empeoros(SQLite::Database& con, const std::string* clave, const std::int64_t* carga_id);
    struct Fila {
        Accion accion;
        Valor fecha, fecha_proxima_gestion, resultado_gestion;
        const Valor* estado_guardado = nullptr;  // a key of `estados_`
    };
    const Historia* historia(const std::string& clave) const;
    // The case of a key with actions from its episode in force.
    EstadoCaso estado(const Episodio& episodio) const;
    const Fila& fila(std::int64_t seguimiento_id) const;
    std::int64_t empresa_ = 0;
    Lectura lectura_ = Lectura::casos;
    bool con_movimientos_ = false;
    std::vector<std::int64_t> ejecuciones_;
    // By key (their histories leave `ejecuciones` empty: the reader's runs serve them all).
    std::vector<std::pair<std::string, Historia>> historias_;
    std::vector<Fila> acciones_;  // by seguimiento_id
    // Each stored state read once into the rule's words.
    std::map<Valor, std::string> estados_;
    std::vector<std::pair<std::string, std::vector<MovimientoCaso>>> movimientos_;  // by key
    // A load's reading: its runs, and the keys it read.
    std::vector<std::int64_t> ejecuciones_de_la_carga_;
    std::optional<std::unordered_set<std::string>> alcance_;
};

// The reader a step of a load's analysis asks: `compartido` when it reads
// company `empresa_id` (the analysis' one reading), else the one in `propio`,
// read now on the first call.
const LectorCasos& compartido_o_propio(SQLite::Database& con, std::int64_t empresa_id, const LectorCasos* compartido,
                                       std::optional<LectorCasos>& propio);

// The load whose analysis wrote a system's action (its details' `carga_id`);
// none when they do not say. The table is looked at and the statement
// prepared once; the connection must outlive it.
class CargasDeCierres {
public:
    explicit CargasDeCierres(SQLite::Database& con);
    ~CargasDeCierres();
    CargasDeCierres(const CargasDeCierres&) = delete;
    CargasDeCierres& operator=(const CargasDeCierres&) = delete;
    std::optional<std::int64_t> de(std::int64_t seguimiento_id);

private:
    std::unique_ptr<SQLite::Statement> s_;
};

// Whether load `carga_id` reads the case of `clave` as the system closed it:
// in the case as the load read it (`LectorCasos::caso_de_la_carga`), the
// action in force is a closure the system wrote before the load (by an
// earlier load, or one that does not say its load). A case DORVA closed
// stays closed for its loads' reading and its credit until something begins
// its next episode: the key detected again, or a person's movement after the
// closure (then the load reads that new episode against its sales). A
// closure the load itself wrote (the load analysed again) or a later load
// wrote is no state the case held before it. The one rule the load's
// evaluation and the credit of its results (`CreditoPorCarga`) ask.
bool cerrado_por_el_sistema_antes(const LectorCasos& casos, CargasDeCierres& cargas, const std::string& clave,
                                  std::int64_t ejecucion_antes, std::int64_t carga_id);

// The cases a load reads besides the run before it: an open case is read at
// every load while it stays open, whether or not that run lists its key (a
// client who bought again leaves the runs). Each case that stood open in a
// person's hands as load `carga_id` read it (`en_manos_de_una_persona`, or
// its owner in force assigned before the load), whose key run
// `ejecucion_antes` does not list, with the key's newest opportunity up to
// that run: the one the load reads it against. In key order.
struct CasoFueraDeLaEjecucion {
    std::string clave;
    std::int64_t oportunidad_id = 0;
};
std::vector<CasoFueraDeLaEjecucion> casos_fuera_de_la_ejecucion(SQLite::Database& con, const LectorCasos& casos,
                                                                std::int64_t ejecucion_antes, std::int64_t carga_id);

// The open cases of the company's newest run (or of `ejecucion_id`), the one
// count every screen shows: one per prioritised client of the run that is a
// manageable client (no walk-in sale), visible under the company's commercial
// conditions and not archived by a reactivation, whose principal opportunity's
// case is open; and one per case a person holds that the run does not list as
// a principal case (an open episode whose newest action is theirs, or whose
// owner in force assigned it), as the next load reads them. With
// `responsable`, the cases of that seller (the client's seller, else the
// case's assigned owner).
struct CasoAbierto {
    std::string clave;
    std::int64_t cliente_id_orbel = 0;
    std::int64_t oportunidad_id = 0;  // the run's principal opportunity, or the case's newest one
    bool principal = true;            // false: a case being worked that the run does not list as principal
    std::string responsable;          // the client's seller, empty when none
};
std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, std::int64_t empresa_id,
                                        std::optional<std::int64_t> ejecucion_id = std::nullopt);
// The same with the company's cases read already.
std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, const LectorCasos& casos,
                                        std::optional<std::int64_t> ejecucion_id = std::nullopt);
std::int64_t contar_abiertos(SQLite::Database& con, std::int64_t empresa_id,
                             std::optional<std::int64_t> ejecucion_id = std::nullopt);

// The closed cases of the company's newest run, the one set every screen
// counts closed beside `casos_abiertos`: one per key with follow-up whose
// episode in force at the run is closed (HECHO or PERDIDO, DORVA's closure
// with a person's word on it included), of a manageable client and not
// archived by a reactivation, with the key's newest opportunity up to the run.
struct CasoCerrado {
    std::string clave;
    std::int64_t cliente_id_orbel = 0;
    std::int64_t oportunidad_id = 0;
    std::string estado;           // "HECHO" or "PERDIDO": the state in force
    bool por_el_sistema = false;  // DORVA closed the episode
    std::string responsable;      // the client's seller, empty when none
};
std::vector<CasoCerrado> casos_cerrados(SQLite::Database& con, const LectorCasos& casos);

// Where a case's history (`seguimiento_orbel::consultar_historial` of
// opportunity `oportunidad_id`, newest first) passes from the episode in force
// to the one before, for a case opened again: the position of the earlier
// episode's newest action (the size of `filas` when the history shows none)
// and why the episode in force began.
struct CorteHistorial {
    std::size_t antes_de = 0;
    std::string motivo;
};
std::optional<CorteHistorial> corte_de_historial(SQLite::Database& con, std::int64_t oportunidad_id,
                                                 const std::vector<core::plataforma::Registro>& filas);

// The owner of the key's episode in force: the key's newest assignment event
// (`equipo_asignaciones`) when it is an assignment that belongs to that
// episode (`LectorCasos::episodio_de_asignacion`); none after a withdrawal,
// or for an earlier episode's.
std::optional<std::string> responsable_del_episodio(SQLite::Database& con, const LectorCasos& casos,
                                                    const std::string& clave);
// The owner of every key of the company that has one, by the same rule, read
// at once: the screens that show many cases ask this (by key) for the owner
// they name.
std::map<std::string, std::string> responsables_de_episodios(SQLite::Database& con, const LectorCasos& casos);

// What a movement does to a case, decided in this one place before anything
// is written: every writer (the assignment dialog and `oportunidad asignar`,
// MI EQUIPO's and AGENDA's assignments, AGENDA's actions, both paths that
// withdraw an owner, the maintenance passes over DORVA's closures) asks it
// first and writes what the answer says, and every reader of managements asks
// the same rule afterwards (`palabra_sobre_cierre`, `gestion_previa::es_gestion`).
// SEGUIMIENTO writes nothing of its own: its ABRIR OPORTUNIDAD opens the
// assignment dialog.
enum class Movimiento {
    // A person's HECHO or PERDIDO while DORVA's closure holds: a word on the
    // closed episode. No assignment, no owner, no management, no episode.
    palabra_sobre_cierre,
    // A person's open state (or a bare assignment) while DORVA's closure
    // holds: the case's next episode begins with it, its owner the one who
    // takes it up.
    toma_tras_cierre,
    // The owner of the episode in force changes (another seller, or a first owner).
    reasignacion,
    // The owner in force works the case with an open state.
    gestion,
    // The owner in force closes the open case (HECHO or PERDIDO).
    cierre_del_caso,
    // A withdrawal of the case's owner in force (`responsable_anterior`; none:
    // nobody holds it, and the withdrawal ends nothing). It begins and ends no
    // episode.
    retiro,
    // The program's own row on a case DORVA closed and nobody spoke on since
    // (its closure's action in force): it reopens the closed episode, whose
    // closure a maintenance pass refuted.
    reapertura_automatica,
    // The program's own note on an open case nobody holds by an action of
    // theirs (none of its own, or the program's in force): PENDIENTE.
    nota_automatica,
    // The program writes nothing: a person closed the case, spoke on DORVA's
    // closure, or holds it open by an action of theirs, and that stands (a
    // row of the program's would become the case's action in force, and the
    // next load would no longer read it as that person's).
    ninguno,
};

struct Decision {
    Movimiento movimiento = Movimiento::gestion;
    // The owner of the episode in force before the movement (none while
    // DORVA's closure holds for a take-up, which begins an episode without one).
    std::optional<std::string> responsable_anterior;
    // An "ASIGNAR" event goes in before the action: a take-up after DORVA's
    // closure or a change of owner.
    bool asigna() const { return movimiento == Movimiento::toma_tras_cierre || movimiento == Movimiento::reasignacion; }
    // For the program's own row: the state it records (PENDIENTE).
    std::string estado;
};

// Person `quien`'s movement of `clave` now: to state `estado` (read by
// `vocabulario_casos::estado_normal`), or, with `estado` empty, an assignment
// alone. `casos` reads the store as it is (the writer's transaction).
Decision decidir_movimiento(SQLite::Database& con, const LectorCasos& casos, const std::string& clave,
                            const std::string& estado, const std::string& quien);
// The same for the key of opportunity `oportunidad_id`, its company's cases
// read now; none for an opportunity without a key.
std::optional<Decision> decidir_movimiento_de(SQLite::Database& con, std::int64_t oportunidad_id,
                                              const std::string& estado, const std::string& quien);
// A person's withdrawal of the owner of `clave` now (`Movimiento::retiro`).
Decision decidir_retiro(SQLite::Database& con, const LectorCasos& casos, const std::string& clave);
// The program's own row on the case of opportunity `oportunidad_id`'s key, as
// a maintenance pass would write it: with `reabrir`, a reopening of DORVA's
// closure it refuted (`reapertura_automatica` while that closure is the
// action in force); else a note (`nota_automatica` on an open case nobody
// holds by an action of theirs); `ninguno` otherwise. None for an
// opportunity without a key.
std::optional<Decision> decidir_movimiento_del_sistema(SQLite::Database& con, std::int64_t oportunidad_id,
                                                       bool reabrir);

// The one writer of assignment events (`equipo_asignaciones`): each event
// goes on opportunity `oportunidad_id` with the last load committed when it
// is saved, the day it falls on (`calendario_datos`) and its place among the
// follow-up actions (`COLUMNA_TRAS_ACCION`), on the caller's connection and
// transaction. Its statements are prepared once.
class EscritorAsignaciones {
public:
    explicit EscritorAsignaciones(SQLite::Database& con);
    ~EscritorAsignaciones();
    EscritorAsignaciones(const EscritorAsignaciones&) = delete;
    EscritorAsignaciones& operator=(const EscritorAsignaciones&) = delete;
    // `accion`: "ASIGNAR" or "RETIRAR". Returns the event's id.
    std::int64_t guardar(std::int64_t empresa_id, const std::string& clave, std::int64_t oportunidad_id,
                         const std::optional<std::string>& responsable, const std::string& accion,
                         const std::optional<std::string>& nota);

private:
    struct Sentencias;
    std::unique_ptr<Sentencias> s_;
};

// An owner belongs to the episode it was assigned in. For every key whose
// newest assignment event (`equipo_asignaciones`) is an assignment of an
// episode before the one in force, records its end
// ("RETIRAR", no owner, the episode's reason as its note): the new episode
// starts with no owner and the earlier one stays in the key's history. Run by
// the load's analysis after its closures; writing again finds nothing to end.
// Returns the owners ended. Commits nothing. `casos`: the company's cases as
// the analysis read them (closures written since leave every episode's start
// as it was); without it they are read here.
std::int64_t terminar_responsables_anteriores(SQLite::Database& con, std::int64_t empresa_id,
                                              const LectorCasos* casos = nullptr);

}  // namespace core::servicios::ciclo_casos
