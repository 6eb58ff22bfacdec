// What the record vouches for: the registration of this program's own
// writes (the fold of the log and the record of the state it leaves, one
// step under the record's lock) and the watch of every commit to the store,
// recorded as DORVA's while it still holds SQLite's write lock.
#include "core/almacen/bootstrap_bd_guardia.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_guardia_interno.hpp"
#include "core/almacen/bootstrap_bd_identidad.hpp"
#include "core/almacen/bootstrap_bd_wal.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace core::bootstrap_bd {

// How long a commit that counts nothing (a statement outside the program's
// transactions) waits for the record's lock while it holds SQLite's write
// lock: past it, the commit goes on unrecorded (the next check vouches for
// it) instead of holding every other writer of the store. A counted commit
// took the lock before its COMMIT, waited as every wait for the record
// (`Guardia::contar_confirmacion`), and waits for nothing here.
constexpr auto ESPERA_REGISTRO_AL_CONFIRMAR = std::chrono::milliseconds(2000);
// A fold of the log cut short by another program's read is tried again no
// sooner than this: each try reads the log's index and copies what it can,
// and a reader that holds the log for minutes would have every write pay it.
constexpr auto PAUSA_ENTRE_PLIEGUES = std::chrono::seconds(1);

namespace {

// The busy timeout `con` waits on a lock, as SQLite holds it.
int espera_de(sqlite3* con) {
    sqlite3_stmt* q = nullptr;
    int espera = sqlite_context::ESPERA_PREDETERMINADA_MS;
    if (sqlite3_prepare_v2(con, "PRAGMA busy_timeout", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        espera = sqlite3_column_int(q, 0);
    sqlite3_finalize(q);
    return espera;
}

// Folds the log of `esquema` on `con` into its file and empties it; false when
// a reader or writer kept part of it. It gives up at once on a reader still
// reading from the log, or on a writer holding the store, instead of waiting
// (it runs under the record's lock, which a commit waits for).
bool vaciar_wal(sqlite3* con, const char* esquema) {
    const int espera = espera_de(con);
    sqlite3_busy_timeout(con, 0);
    int registro = -1, copiados = -1;
    const int rc = sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_TRUNCATE, &registro, &copiados);
    sqlite3_busy_timeout(con, espera);
    return rc == SQLITE_OK && registro <= 0;
}

// `propio` (a process' memory of the record) with what the record beside the
// store holds now: another process may have recorded loads, or a page check,
// since this one read it. The count is never lowered nor the last full check
// made newer by a process that remembers less: the larger count, the older
// full check, the newer page check.
Periodo fundido(const std::optional<Aval>& registro, Periodo propio) {
    if (registro) {
        propio.escrituras = std::max(propio.escrituras, registro->periodo.escrituras);
        propio.completa_s = std::min(propio.completa_s, registro->periodo.completa_s);
        propio.rapida_s = std::max(propio.rapida_s, registro->periodo.rapida_s);
    }
    return propio;
}

// The commits of this thread under watch: each holds the record's lock from
// before its frames are written until its new state is recorded.
struct Vigilada {
    std::string archivo;
    std::optional<EstadoBase> antes;
    std::unique_ptr<CandadoRegistro> candado;
    std::optional<Sello> sello;    // the count the commit raised the store's to
    std::optional<Cuenta> cuenta;  // the store's count as the commit leaves it, with its values drawn
};
thread_local std::vector<Vigilada> t_vigiladas;

// The count to record for a state a DORVA process vouches for: the record's,
// or this process's own when it knows a later one; a store whose header
// counts more than either (a write of DORVA's outside the log, counted in
// its file) is named by its own count.
std::optional<Sello> sello_para(const Lectura& leido, const std::optional<Sello>& propio,
                                const std::optional<Cuenta>& cuenta) {
    std::optional<Sello> r = leido.sello;
    if (propio && (!r || (propio->id == r->id && propio->n > r->n))) r = propio;
    // The record names its store: a count of another is never taken for it
    // here (the gate refuses that store until the user accepts it).
    if (identidad::cual_es(r, cuenta) == identidad::Cual::otra) return r;
    if (cuenta && cuenta->n > 0 && (!r || !r->de(cuenta->id) || cuenta->n > r->n)) {
        Sello base = r && r->de(cuenta->id) ? *r : Sello{};
        base.id = cuenta->id;
        r = base.con(cuenta->n, -1, "", registro::ahora_s(), 0, cuenta->huella_de(cuenta->n));
    }
    return r;
}

}  // namespace

// ---- the registration of this program's own writes

void Guardia::dejar_pendiente() {
    static std::once_flag al_salir;
    {
        std::lock_guard<std::mutex> l(mutex_);
        confianza_.pendiente = true;
    }
    std::call_once(al_salir, [] { std::atexit([] { Guardia::una().registrar_al_salir(); }); });
}

// For the store this process vouches for, whose file `con` reaches as
// `esquema`: folds the log into it and records its state. Nothing for any
// other file, nor for a store standing in a state no DORVA process left
// (then the record is dropped). The fold and the record of the state it
// leaves are one step under the record's exclusive lock: no other DORVA
// process commits or folds in between, nor reads the store's state before
// its record. The fold never waits for a reader: one that a reader cut short
// leaves the registration pending; cut short in a registration the writer
// asked for, it is tried again no sooner than `PAUSA_ENTRE_PLIEGUES` (or
// when the process ends), so that a read another program holds open costs
// each write next to nothing.
void Guardia::registrar_bajo_candado(sqlite3* con, const char* esquema, Forma forma) {
    std::optional<Archivo> verificado;
    {
        std::lock_guard<std::mutex> l(mutex_);
        verificado = confianza_.verificado;
    }
    if (!verificado) return;  // nothing vouched for in this process
    const std::filesystem::path bd = verificado->ruta;
    const char* nombre = sqlite3_db_filename(con, esquema);
    const auto archivo = nombre && *nombre ? archivo_de(nombre) : std::nullopt;
    if (!archivo || !mismo_archivo(*archivo, *verificado)) return;
    const bool esperar = forma != Forma::al_confirmar;
    // Waited for (bounded, and said) only by a registration a writer asked
    // for; the one after each commit takes the lock only when it is free.
    const CandadoRegistro candado(bd, Modo::exclusivo, esperar);
    if (!candado.tomado() && !esperar) {
        dejar_pendiente();  // another process holds the record now: the next registration
        return;
    }
    const Lectura leido = registro::leer(candado.texto());
    std::optional<Cuenta> cuenta;
    const auto base = wal::base_de(bd, nullptr, &cuenta);
    const Confianza c = copia();
    const Avalista avalista = c.avala(leido, base, bd);
    Periodo periodo = c.periodo;
    // Nothing written since the record (a bootstrap that found the
    // schema current, a registration right after the commit): it
    // holds for the store as it stands.
    if (forma != Forma::carga && avalista == Avalista::registro && leido.aval->wal.vacio()) {
        std::lock_guard<std::mutex> l(mutex_);
        confianza_.pendiente = false;
        confianza_.propia = {base, leido.aval->plegado};
        return;
    }
    // The record vouches only for a state a DORVA process produced:
    // a store changed by someone else (in its file, or a commit of
    // theirs the log holds) is no own write, and folded it would be
    // recorded as DORVA's.
    if (avalista == Avalista::nadie || identidad::rechazada(leido.sello, cuenta)) {
        desconfiar(bd, false);
        return;
    }
    // Read and written in one step under the lock (a load's
    // registration also holds the turn of the loads): what other
    // processes recorded since is kept.
    periodo = fundido(leido.aval, periodo);
    if (forma == Forma::carga) ++periodo.escrituras;
    const auto ahora = std::chrono::steady_clock::now();
    bool vaciado = false;
    if (ahora >= c.proximo_pliegue) {
        ++pliegues_;
        vaciado = vaciar_wal(con, esquema);
    }
    // A fold cut short by a reader may have copied part of the log, or
    // all of it and left its frames: the state it left is recorded all
    // the same, so that the other DORVA processes find it vouched for.
    std::optional<registro::EstadoWal> plegado;
    const auto despues = wal::base_de(bd, &plegado);
    const std::optional<Sello> sello = sello_para(leido, c.sello, cuenta);
    {
        std::lock_guard<std::mutex> l(mutex_);
        confianza_.periodo = periodo;
        confianza_.propia = {despues, plegado};
        confianza_.sello = sello;
        if (vaciado) confianza_.pendiente = false;
        // The try right after a commit may meet this process's own reads,
        // which end with the writer's work: only a registration the writer
        // asked for once it ended puts the next try off.
        if (!vaciado && esperar && ahora >= confianza_.proximo_pliegue)
            confianza_.proximo_pliegue = ahora + PAUSA_ENTRE_PLIEGUES;
    }
    (void)candado.escribir(
        registro::con_sello(despues ? registro::linea(registro::aval_de(*despues, plegado, periodo, leido.confirmado))
                                    : registro::linea_revision(leido.confirmado),
                            sello));
    if (!vaciado) dejar_pendiente();
}

void Guardia::registrar(SQLite::Database* con, Forma forma) {
    const auto archivo = archivo_de(database::DB_PATH());
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (!archivo || confianza_.verificado != archivo) return;  // nothing vouched for in this process
    }
    try {
        const Propio propio;
        std::optional<SQLite::Database> propia;
        if (!con) con = &propia.emplace(database::conectar());
        registrar_bajo_candado(con->getHandle(), "main", forma);
    } catch (const std::exception&) {
        dejar_pendiente();
    }
}

void Guardia::tras_confirmar(sqlite3* con, const char* esquema) {
    try {
        if (si_es_la_base(sqlite3_db_filename(con, esquema))) registrar_bajo_candado(con, esquema, Forma::al_confirmar);
    } catch (...) {
        dejar_pendiente();
    }
}

// The passive checkpoint after a large commit. For the store this process
// vouches for, it runs only as a registration does, under the record's lock
// and over a state a DORVA process left, and its new state is recorded; when
// the lock is busy it waits for the next registration, which folds the log
// then. Any other file: SQLite's own.
void Guardia::punto_control(sqlite3* con, const char* esquema) {
    try {
        std::optional<Archivo> verificado;
        {
            std::lock_guard<std::mutex> l(mutex_);
            verificado = confianza_.verificado;
        }
        const char* nombre = sqlite3_db_filename(con, esquema);
        const auto archivo = nombre && *nombre ? archivo_de(nombre) : std::nullopt;
        if (archivo && si_es_la_base(nombre)) {
            if (!verificado || !mismo_archivo(*archivo, *verificado)) return;  // folded once checked
            const std::filesystem::path bd = verificado->ruta;
            const CandadoRegistro candado(bd, Modo::exclusivo, false);
            if (!candado.tomado()) return;
            const Lectura leido = registro::leer(candado.texto());
            const auto base = wal::base_de(bd);
            if (copia().avala(leido, base, bd) == Avalista::nadie) return;
            Periodo periodo;
            {
                std::lock_guard<std::mutex> l(mutex_);
                periodo = confianza_.periodo = fundido(leido.aval, confianza_.periodo);
            }
            const int espera = espera_de(con);
            sqlite3_busy_timeout(con, 0);
            ++pliegues_;
            (void)sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            sqlite3_busy_timeout(con, espera);
            std::optional<registro::EstadoWal> plegado;
            const auto despues = wal::base_de(bd, &plegado);
            const Confianza c = copia();
            const std::optional<Sello> sello = sello_para(leido, c.sello, std::nullopt);
            {
                std::lock_guard<std::mutex> l(mutex_);
                confianza_.propia = {despues, plegado};
                confianza_.sello = sello;
            }
            (void)candado.escribir(registro::con_sello(
                despues ? registro::linea(registro::aval_de(*despues, plegado, periodo, leido.confirmado))
                        : registro::linea_revision(leido.confirmado),
                sello));
            return;
        }
    } catch (...) {
        return;  // the next registration folds the log
    }
    (void)sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

// The last chance of a pending registration, when the process ends (its
// connections are closed by then).
void Guardia::registrar_al_salir() {
    std::optional<Archivo> verificado;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (!confianza_.pendiente || !confianza_.verificado) return;
        verificado = confianza_.verificado;
        confianza_.proximo_pliegue = {};  // the last chance to fold it
    }
    try {
        std::error_code e;
        if (!std::filesystem::is_regular_file(verificado->ruta, e)) return;
        const Propio propio;
        auto con = sqlite_context::abrir_lectura_escritura(verificado->ruta, {.claves_foraneas = false});
        registrar_bajo_candado(con.getHandle(), "main", Forma::esperando);
    } catch (...) {
        // only a check more in the next process
    }
}

// ---- the watch of every commit to the store

namespace {

// The states before and after this thread's last commit to the store, as
// its watch read them under the commit's write lock (`confirmada_del_hilo`).
thread_local std::optional<std::pair<EstadoBase, EstadoBase>> t_confirmada;

// The store's state as the committing connection maps its log's index.
std::optional<EstadoBase> base_en(const std::filesystem::path& bd, const volatile void* indice) {
    const auto archivo = registro::estado_de(bd);
    const auto commits = wal::estado_de_indice(indice);
    if (!archivo || !commits) return std::nullopt;
    return EstadoBase{*archivo, registro::estado_log_de(bd), *commits};
}

}  // namespace

namespace detalle_guardia {
std::optional<std::pair<EstadoBase, EstadoBase>> confirmada_del_hilo() {
    return std::exchange(t_confirmada, std::nullopt);
}
}  // namespace detalle_guardia

void Guardia::antes_de_confirmar(const char* archivo, const volatile void* indice) {
    if (!si_es_la_base(archivo)) return;
    t_confirmada.reset();
    const auto bd = database::DB_PATH();
    // Waited for holding SQLite's write lock (nobody waits for that lock
    // while holding the record's), for a while only: a process stopped
    // holding the record's lock would hold every writer of the store. Past
    // it the commit goes on unrecorded, and the next process to meet it
    // checks it.
    // The wait is said past a second, as every wait for the record's lock.
    const auto inicio = std::chrono::steady_clock::now();
    auto candado = std::make_unique<CandadoRegistro>(
        bd, Modo::exclusivo, inicio + std::chrono::milliseconds(sqlite_context::AVISO_ESPERA_MS));
    if (candado->ocupado()) {
        sqlite_context::avisar_espera(
            sqlite_context::mensaje_aviso_registro(registro::quien_retiene_registro(bd, false)));
        candado.reset();
        candado = std::make_unique<CandadoRegistro>(bd, Modo::exclusivo, inicio + ESPERA_REGISTRO_AL_CONFIRMAR);
        sqlite_context::avisar_espera("");
    }
    auto antes = candado->ocupado() ? std::nullopt : base_en(bd, indice);
    t_vigiladas.push_back(Vigilada{archivo, std::move(antes), std::move(candado), sello_del_hilo(), cuenta_del_hilo()});
}

// The commit's frames are published, its write lock still held: a commit
// made over a state a DORVA process vouched for (the record's, or this
// process' own) is recorded as DORVA's at once, the record's period kept.
// A commit over any other state (another program's change the log holds
// beneath it, a store file changed meanwhile) records nothing: the state
// stays one nobody vouched for, checked before its next use.
void Guardia::despues_de_confirmar(const char* archivo, const volatile void* indice) {
    auto it =
        std::find_if(t_vigiladas.rbegin(), t_vigiladas.rend(), [&](const Vigilada& v) { return v.archivo == archivo; });
    if (it == t_vigiladas.rend()) return;
    Vigilada vigilada = std::move(*it);
    t_vigiladas.erase(std::next(it).base());
    try {
        if (!vigilada.antes) return;
        const auto bd = database::DB_PATH();
        const auto despues = base_en(bd, indice);
        if (!despues || despues->wal == vigilada.antes->wal || !(despues->archivo == vigilada.antes->archivo)) return;
        t_confirmada = {*vigilada.antes, *despues};
        // A record that cannot be locked reads as empty: this process still
        // knows its own commit.
        const Lectura leido = registro::leer(vigilada.candado->texto());
        const Avalista avalista = copia().avala(leido, vigilada.antes, bd);
        if (avalista == Avalista::nadie) return;
        Periodo periodo;
        const std::int64_t ahora = registro::ahora_s();
        std::optional<Sello> sello;
        {
            std::lock_guard<std::mutex> l(mutex_);
            Confianza& c = confianza_;
            if (avalista == Avalista::propia) c.propia = {despues};
            periodo = avalista == Avalista::registro ? leido.aval->periodo : fundido(leido.aval, c.periodo);
            // The count this commit raised the store's to, after the one recorded.
            sello = sello_para(leido, c.sello, std::nullopt);
            if (vigilada.sello) {
                // A commit to a store the record does not name records nothing.
                const Cuenta cuenta = vigilada.cuenta.value_or(Cuenta{vigilada.sello->id, vigilada.sello->n});
                if (identidad::cual_es(sello, cuenta) == identidad::Cual::otra) return;
                Sello previo = sello && sello->id == vigilada.sello->id ? *sello : Sello{};
                previo.id = vigilada.sello->id;
                sello = previo.con(vigilada.sello->n, vigilada.sello->cargas, vigilada.sello->corte, ahora,
                                   vigilada.sello->carga_maxima, vigilada.sello->huella);
            }
            c.sello = sello;
        }
        if (detalle::antes_de_registrar_confirmacion) detalle::antes_de_registrar_confirmacion();
        (void)vigilada.candado->escribir(registro::con_sello(
            registro::linea(registro::aval_de(*despues, std::nullopt, periodo, leido.confirmado, ahora)), sello));
    } catch (...) {
        // nothing recorded: the state is checked before its next use
    }
}

}  // namespace core::bootstrap_bd
