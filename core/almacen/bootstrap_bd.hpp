#pragma once
// Start-up bootstrap: brings the commercial database to the current schema
// and proves it sound. Run before any window, before every analysis and
// before every import commit; idempotent.
//
// Proving it sound is SQLite's full integrity check, which reads every page
// and index entry (seconds on a history of a million lines). A store's state
// is its file (device, inode, size, modification and change time: the change
// time moves with every write and cannot be put back, so a tool that
// restores the file's times still changes it) and the commits its
// write-ahead log adds (the last commit frame with its cumulative checksum,
// bootstrap_bd_wal.hpp). A check vouches for the state it read, in this
// process and beside the store ("<store>.integridad", bootstrap_bd_registro.hpp):
// the state taken before its read began, recorded only while the store still
// stands so when it answers; a commit landing while it runs is vouched for by
// nobody. Every commit of a DORVA connection over a vouched state is recorded
// as DORVA's while it still holds SQLite's write lock, and the fold of the log
// after it with the state it leaves (`registrar_escritura_propia`, and the
// commit hook of every connection) is one step under the record's lock: so
// DORVA's processes, working at once, know each other's commits and run no
// check for them, and a later process finding the store in such a state needs
// no second full check, only SQLite's page check (quick_check), which finds
// damage made under an unchanged state; that one is due once a day (the
// record holds when it last passed), since it reads every page of a store
// that grows with every load. Any other state (another program's change, in
// the store file or left in its log; a restored copy, a file moved over the
// store) brings the full check back, and so do 30 days or 50 loads since the
// last one (damage of the medium). A malformed record vouches for nothing.
//
// One gate for every connection of every process (bootstrap_bd_guardia.hpp),
// installed at start-up by `instalar_guardia`: each writer connection opened
// through core::sqlite_context asks it first (the opener's hook), whatever
// the store's inode. A store in a state a DORVA process left passes at once
// once this process passed its own check; in any other state, or never
// checked here, it gets the check owed (the full one unless the record
// vouches for it) before anything is written, and a refused store is refused
// there. Readers ask too (the read-only opener's hook): a state a DORVA
// process left is read as it is; any other is checked in full before a
// figure is read from it (`comprobar_para_lectura` for the console's).
// The window starts with `preparar_arranque` (the page check only, and not
// even that before the window when the record vouches for the store and its
// preparation writes nothing; the full check first when its preparation
// would write to a store the record does not vouch for) and runs the owed
// check on a worker right after it shows (`verificar_integridad`): until it
// answers, the window's own thread is refused a write with
// `MENSAJE_VERIFICANDO`, and every other thread waits for the answer. Later,
// a write of the window's thread that needs a check waits for it through
// `fijar_espera_de_la_ventana`, which tells the user. Every other writer
// calls `asegurar_base_actual` first, but the console import, which commits
// once, lets the page check of a vouched store run beside its insert and
// commits only on its answer (`asegurar_base_para_confirmar`).
// A store refused is recorded as such beside it, and readers refuse it too.
// Damage that changes no field of the file (the medium flipping a bit)
// waits for the next day's page check or the periodic full check.

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "core/almacen/esquema.hpp"

namespace SQLite {
class Database;
}

namespace core::bootstrap_bd {

// Installs the gate: the hooks of core::sqlite_context (every writer and
// reader of the store asks the gate; every commit tells it) and of damage met
// by a reader. Every program calls it once at start-up, before it opens the
// store; the openers refuse to open anything without it.
void instalar_guardia();

inline constexpr std::string_view VERSION_BOOTSTRAP = "DORVA_BOOTSTRAP_BD_V3_DEMO_TRANSICION";

// What the window's own thread is told of a write asked while its start-up
// check has not answered yet.
inline constexpr std::string_view MENSAJE_VERIFICANDO =
    "DORVA todavía está verificando la base de datos; espera a que termine y vuelve a intentarlo. "
    "No se guardó ningún cambio.";

struct ResultadoBootstrap {
    std::string estado;   // always "OK"
    std::string version;  // VERSION_BOOTSTRAP
    std::string db;       // DB_PATH as native text
    bool migracion_aplicada = false;
    std::string integrity_check;  // SQLite's answer, as text ("" before the full check)
    bool analisis_cargas = false;
    bool clave_oportunidad = false;
    bool equipo_asignaciones = false;
    // What a migration of the store made by this call told the user ("" when
    // none): a store of the sales' old key is migrated at its first start.
    std::string aviso;
};

// Creates what is missing, migrates when needed, ensures the evolution
// schema, equipo_asignaciones and the demo state, all in one transaction
// (`sqlite_context::paso_de_esquema`: a current schema is only read, and a
// second process making the same new store waits for this one and finds it
// made), then re-checks the persistence columns and runs PRAGMA
// integrity_check. Raises on any failure, with nothing of the schema written.
ResultadoBootstrap asegurar_base_actual();

// The same steps with the page check in place of the full one (the answer's
// `integrity_check` stays empty) where that is enough before writing: for a
// store its record vouches for, or one whose schema is current (the steps
// would write nothing). A store its record does not vouch for and whose
// schema needs a change (the first start after an upgrade) gets the full
// check before anything is written, and is refused untouched when it fails.
// A store whose record vouches for it and whose schema is current gets no
// check here: its page check is owed, like the full one of another store.
// The check may still be owed:
// `verificar_integridad` or the next `asegurar_base_actual` runs it; until
// one answers, writes of the thread that called this one (the window's) are
// refused with `MENSAJE_VERIFICANDO` and every other writer waits for it.
// Readers on that thread are never held (they read no figures).
// Who hears, on the preparing thread, what a migration of the store about
// to begin tells the user (migrar_indice_ventas::fijar_al_empezar); empty:
// nobody but the console's output.
void fijar_aviso_de_actualizacion(std::function<void(const std::string& texto)> oyente);

// `ventana` is the window's thread (this one, unless the window's thread
// asked a worker to prepare the store meanwhile).
ResultadoBootstrap preparar_arranque(std::thread::id ventana = std::this_thread::get_id());

// The page check of a vouched store running on a thread of its own while
// its caller writes in a transaction it has not committed yet (see
// `asegurar_base_para_confirmar`). Destroying it waits for the check.
class ComprobacionEnCurso {
public:
    ComprobacionEnCurso() = default;  // nothing left running: the store is checked
    explicit ComprobacionEnCurso(std::future<void> respuesta);
    ComprobacionEnCurso(ComprobacionEnCurso&&) noexcept = default;
    ComprobacionEnCurso& operator=(ComprobacionEnCurso&&) noexcept = default;
    ~ComprobacionEnCurso();

    // Waits for the answer: returns when the store is sound; raises the
    // refusal (ErrorEjecucion "SQLite quick_check: ...", already recorded
    // beside the store) when it is not, each time it is asked. The store
    // must also stand, when asked, in a state a DORVA process left: one
    // changed outside DORVA since (while the caller's transaction ran) gets
    // the full check first, whose refusal is raised.
    void exigir();
    // The same, for a caller whose own `error` came first. A damage error
    // (SQLite's corrupt, not-a-database or I/O answer) met in a store whose
    // page check was not run, having passed today, runs it now: its refusal
    // is raised (and recorded) instead, and when every page passes the record
    // vouches no more, so the full check runs before the next write.
    void exigir(const std::exception& error);

private:
    std::future<void> respuesta_;
    std::exception_ptr rechazo_;
};

// For a writer that commits once, in one transaction (the console import):
// `asegurar_base_actual`, except for a store whose record vouches for it and
// whose preparation would write nothing. Its page check, the only one owed,
// then starts on a thread of its own and reads the store as it stands now;
// the caller's thread may open its transaction and write, but commits only
// after `exigir()` returned, and on an error of its own before the commit
// asks `exigir()` first (damage may be what failed). Until the check ends,
// a writer of any other thread of the process runs the check owed itself.
ComprobacionEnCurso asegurar_base_para_confirmar();

// The full check of DB_PATH (remembered as above); returns "ok" or raises
// ErrorEjecucion "SQLite integrity_check: " + the first problem (the first
// lines of SQLite's answer and how many more it had). The
// window's worker runs it after `preparar_arranque`: whatever it answers, no
// write of the window's thread is refused for a start-up check any longer.
std::string verificar_integridad();

// The full check of DB_PATH now, whatever this process or the record beside
// the store remembers of an earlier one (the console's `verificar`): its
// answer is recorded as any full check's. Raises as `verificar_integridad`.
// A store holding fewer of DORVA's commits than its record names (an older
// copy put back) is refused, unless `aceptar_copia`: the user's explicit
// word that the store as it stands is the one to go on with, after which
// the check alone decides and its answer is recorded as the store's count.
// Nothing is written to the store before its check passed: a store it
// refuses is left as it was, its file and its log. A store that passes
// whose loads' sequence is short of an id DORVA reported has it raised past
// every such id in one commit of DORVA's, made once the check passed, under
// the record's lock; the record names the accepted store as that commit
// left it. A crash between that commit and the record leaves the store
// refused as it was (a second acceptance finds the sequence raised), never
// accepted with a sequence that would hand a reported id out again.
std::string verificar_integridad_completa(bool aceptar_copia = false);
// What the console says once a copy was accepted: the store's loads and cut,
// and that the record names it now.
std::string mensaje_copia_aceptada();

// Every write this program commits to the store it checked (or whose record
// vouched for it) in this process is its own: each commit of a connection
// opened through core::sqlite_context is recorded as DORVA's as it ends
// (while it holds SQLite's write lock), then folds the write-ahead log into
// the store and records the new state, unless a reader still reads from the
// log; then the next registration or the end of the process folds it. A
// write by anyone else, or one made over a state nobody vouched for, leaves
// the record unable to vouch, and the next process runs the full check.
// Writers that commit while readers run (the analysis) or outside the
// write-ahead log (the Demo's removal) register again when they end, waiting
// for the readers:
//
// After this program wrote to a store whose full check passed in this
// process: folds the write-ahead log into the store and records the new
// state as checked. Does nothing for a store not checked in this process;
// when the log cannot be emptied the registration is left to the end of the
// process.
void registrar_escritura_propia();
// The same through `con`, the connection that wrote (no transaction open on
// it): its cache stays valid for what it reads next, where a second
// connection folding the log would make it read its pages again.
void registrar_escritura_propia(SQLite::Database& con);
// After a load's commit through `con`: the same, and the load counts toward
// the next full check (50 loads, see above). The team's writes and the
// analyses do not count.
void registrar_carga_propia(SQLite::Database& con);

// A writer that changes the store file outside the write-ahead log (the
// Demo's removal), whose writes no commit of the log tells: made before its
// first write, it notes whether the store file is then in a state this
// process vouches for; `registrar()`, after its last write, records the new
// state as this program's own only in that case (otherwise the record is
// dropped, as after any change it cannot vouch for).
// While it lives, the file's state moving under its writes is no change of
// someone else's for this process' other writers. Made, it first passes the
// gate of every writer (the check owed, or the window's refusal while its
// start-up check runs), and raises as a writer connection would.
class EscrituraDirecta {
public:
    EscrituraDirecta();
    ~EscrituraDirecta();
    EscrituraDirecta(const EscrituraDirecta&) = delete;
    EscrituraDirecta& operator=(const EscrituraDirecta&) = delete;
    void registrar();

private:
    bool avalada_ = false;
    bool en_curso_ = false;
};

// A reader of this process met `error` in the store: when it is damage
// (`plataforma::es_dano`), the record beside the store stops vouching for
// it and this process' next write runs the full check first. Anything
// else is ignored; never raises.
void ante_dano_de_lectura(const std::exception& error) noexcept;

// Before a console reader answers from the store: raises the refusal
// recorded for the store as it stands; runs the page check when the store
// stands in a state a DORVA process left whose record's period is over, and
// the full check when it stands in any other state (another program's
// commits left in its log included, the store file untouched); nothing
// without a store.
void comprobar_para_lectura();

// How a write of the window's thread waits for the check it needs (a store
// changed outside DORVA since): `espera(comprobacion)` runs `comprobacion` off
// the window's thread and returns once it ended, raising what it raised,
// while the window tells the user and takes no other input. Without one, the
// window's thread runs the check itself. While the window's start-up check
// has not answered, such a write is refused instead (`MENSAJE_VERIFICANDO`).
void fijar_espera_de_la_ventana(std::function<void(const std::function<void()>&)> espera);

// Ends a full check running on another thread (the program is closing); it
// raises there and its answer is not remembered. Later full checks end at
// once until the next `preparar_arranque`, and so do readers' waits for the
// record's lock until `reanudar_verificacion`.
void interrumpir_verificacion();
// Later full checks run again (the readers the interruption was for have
// ended); a check already cut stays cut.
void reanudar_verificacion();

// The step that brings the Demo's state to the current schema: the Demo room
// registers it when it is linked in, and the bootstrap runs it on its own
// connection after the store's tables, in the same write transaction (and in
// the dry run that asks whether the preparation would write). Without one,
// nothing runs. Tests replace it to exercise a failing step. Returns the
// previous one.
using PasoEsquema = void (*)(SQLite::Database&);
PasoEsquema registrar_paso_estado_demo(PasoEsquema paso);

// Who keeps beside the store a copy of what it holds, to read less of it next
// time (the analysis' copy of the sales lines): called with the store's path
// whenever a full check begins on a state no DORVA process produced (another
// program's change, made with DORVA's triggers off or not; a store put in
// place), it lets its copy go, which no key of its own could prove current
// then. Registered once by that keeper; nothing without one. Returns the
// previous one.
using AnteCambioAjeno = void (*)(const std::filesystem::path& bd);
AnteCambioAjeno registrar_ante_cambio_ajeno(AnteCambioAjeno ante);

// Declared layout of equipo_asignaciones and its index.
const esquema::Tabla& TABLA_EQUIPO_ASIGNACIONES();
const esquema::Indice& INDICE_EQUIPO_ASIGNACIONES();

namespace detalle {
// Tells the keeper registered with `registrar_ante_cambio_ajeno` (the guard,
// as its full check of such a state begins). Never raises.
void ante_cambio_ajeno(const std::filesystem::path& bd) noexcept;
std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla);
bool _requiere_migracion_persistencia(SQLite::Database& con);
void _asegurar_equipo_asignaciones(SQLite::Database& con);
// Column re-check of the persistence tables; raises
// "Esquema DORVA incompleto después de migrar: ..." when something is missing.
void _verificar_columnas(SQLite::Database& con);

// Forgets every remembered check and any interruption, as a new process
// would start: tests that damage a store between two starts use it.
void olvidar_verificaciones();

// Called on the thread of a check left running by `asegurar_base_para_confirmar`
// before it reads the store: tests hold the check there.
extern std::function<void()> antes_de_comprobar_en_curso;
// Called once a full check took the state it reads, before it reads the
// store: tests hold the check there, or change the store meanwhile.
extern std::function<void()> al_empezar_verificacion_completa;
// Called once this thread's schema step began a store anew, before the
// record names it: tests cut the start there, as a crash would.
extern std::function<void()> al_reconocer_nueva;
// Called when a caller of a check finds another thread's check running and
// is about to wait for its answer: tests count the writers and readers held.
extern std::function<void()> al_esperar_comprobacion;
// Called once a full check answered, before the state it read is compared
// with the file's: tests change the store there, as another program would
// while the check runs.
extern std::function<void()> al_terminar_verificacion_completa;
// Called once a commit's frames are published, before its watch records it
// beside the store: tests end the process there, as a kill right after the
// commit would.
extern std::function<void()> antes_de_registrar_confirmacion;
// Called once an accepted copy's commit raised its loads' sequence, before
// the record names the accepted store: tests cut the acceptance there, as a
// crash would.
extern std::function<void()> al_alzar_secuencia_aceptada;

// The record beside the store as a later day finds it: its page check is
// due again (the file state it vouches for and its full check's period are
// kept). False when no record vouches for the store. Tests and benchmarks of
// the page check use it.
bool vencer_comprobacion_de_paginas();

// How many full checks this process has run over the whole file (a check
// answered from memory or from the record beside the store is not counted).
int verificaciones_completas();
// The same for the page checks (quick_check).
int verificaciones_rapidas();
// How many folds of the log into the store file this process tried.
int pliegues_intentados();
}  // namespace detalle

}  // namespace core::bootstrap_bd
