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
#include "core/almacen/bootstrap_bd_identidad.hpp"
#include "core/almacen/bootstrap_bd_wal.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace core::bootstrap_bd {

using registro::Aval;
using registro::CandadoRegistro;
using registro::Confirmado;
using registro::EstadoBase;
using registro::EstadoWal;
using registro::Lectura;
using registro::Nombra;
using registro::Cuenta;
using registro::Periodo;
using registro::Sello;
using registro::Verificacion;
using Modo = registro::CandadoRegistro::Modo;

// How long a commit waits for the record's lock while it holds SQLite's
// write lock: past it, the commit goes on unrecorded (the next check vouches
// for it) instead of holding every other writer of the store.
constexpr auto ESPERA_REGISTRO_AL_CONFIRMAR = std::chrono::milliseconds(2000);
// How long a process waits for another's full check before it runs its own.
constexpr auto ESPERA_VERIFICACION_AJENA = std::chrono::minutes(5);
// A fold of the log cut short by another program's read is tried again no
// sooner than this: each try reads the log's index and copies what it can,
// and a reader that holds the log for minutes would have every write pay it.
constexpr auto PAUSA_ENTRE_PLIEGUES = std::chrono::seconds(1);

Avalista Confianza::avala(const Lectura& leido, const std::optional<EstadoBase>& base,
                          const std::filesystem::path& bd) const {
    if (!base) return Avalista::nadie;
    // Named but for the log file's fields: what the state's log adds to the
    // file must still be in it, frame by frame. Commits a fold already copied
    // into the file are not read again: the store holds them either way (a
    // log that lost them would no longer be named once SQLite rebuilds its
    // index, see wal::falta), and a writer that begins the log again (new
    // salts over them, its frames not committed yet) must not stop naming it.
    const auto nombrada = [&](Nombra n, const EstadoWal& anade) {
        return n == Nombra::del_todo || (n == Nombra::salvo_log && wal::contiene(bd, anade));
    };
    if (leido.aval && nombrada(leido.aval->nombra(*base), leido.aval->wal)) return Avalista::registro;
    if (!revision_debida && !leido.desconfia && propia.base && nombrada(propia.nombra(base), propia.base->wal))
        return Avalista::propia;
    return Avalista::nadie;
}

std::optional<Archivo> archivo_de(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
    return Archivo{ruta.string(), st.st_dev, st.st_ino};
}

namespace {

bool mismo_archivo(const Archivo& a, const Archivo& b) { return a.dispositivo == b.dispositivo && a.nodo == b.nodo; }

bool es_ok(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(), [](unsigned char c) { return std::tolower(c); });
    return texto == "ok";
}

// True when the store file exists with something in it (a new store has
// nothing to check before its first write).
bool hay_base() {
    std::error_code e;
    const auto bd = database::DB_PATH();
    return std::filesystem::is_regular_file(bd, e) && std::filesystem::file_size(bd, e) > 0 && !e;
}

// The store's file when `abierto` (a path just opened) is it.
std::optional<Archivo> si_es_la_base(const char* abierto) {
    const auto este = abierto && *abierto ? archivo_de(abierto) : std::nullopt;
    if (!este) return std::nullopt;
    const auto archivo = archivo_de(database::DB_PATH());
    if (!archivo || !mismo_archivo(*archivo, *este)) return std::nullopt;
    return archivo;
}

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

// SQLite's answer of a check, for a refusal: its first lines (a lost free list
// fills its one row with a hundred "Page N is never used") and how many more
// it held, on one line.
std::string resumen_de(const std::string& respuesta) {
    constexpr std::size_t PRIMERAS = 3;
    std::vector<std::string> lineas;
    std::size_t desde = 0;
    while (desde <= respuesta.size()) {
        const auto fin = respuesta.find('\n', desde);
        std::string linea = respuesta.substr(desde, fin == std::string::npos ? std::string::npos : fin - desde);
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        if (!linea.empty()) lineas.push_back(std::move(linea));
        if (fin == std::string::npos) break;
        desde = fin + 1;
    }
    std::string r;
    for (std::size_t i = 0; i < lineas.size() && i < PRIMERAS; ++i) r += (i ? " " : "") + lineas[i];
    if (lineas.size() > PRIMERAS) {
        const std::size_t mas = lineas.size() - PRIMERAS;
        r += " (y " + std::to_string(mas) + (mas == 1 ? " línea más)" : " líneas más)");
    }
    return r;
}

thread_local int t_propio = 0;  // the bootstrap's own connections open on the thread (`Propio`)

// The commits of this thread under watch: each holds the record's lock from
// before its frames are written until its new state is recorded.
struct Vigilada {
    std::string archivo;
    std::optional<EstadoBase> antes;
    std::unique_ptr<CandadoRegistro> candado;
    std::optional<Sello> sello;  // the count the commit raised the store's to
};
thread_local std::vector<Vigilada> t_vigiladas;

// The count the COMMIT running on this thread raised the store's to
// (`contar_confirmacion`), until it returns.
thread_local std::optional<Sello> t_sello;

// The id this thread's commit drew for a store that had none (its first
// counted commit), until `Guardia::reconocer_nueva` asks for it.
thread_local std::optional<std::uint32_t> t_id_nuevo;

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
        r = base.con(cuenta->n, -1, "", registro::ahora_s());
    }
    return r;
}

}  // namespace

Propio::Propio() { ++t_propio; }
Propio::~Propio() { --t_propio; }

Guardia& Guardia::una() {
    static Guardia* guardia = new Guardia;  // lives to the process' end, for its exit handler
    return *guardia;
}

// ---- the predicate

Confianza Guardia::copia() {
    std::lock_guard<std::mutex> g(mutex_);
    return confianza_;
}

namespace {

// The refusal the record holds for the store as it stands (`base`, the log's
// last commit copied into the file given by `plegado`): a damage refusal of
// the file as it stands, a refusal for lost commits of the store as it
// stands, or commits the record named that the store plainly no longer
// holds (told without reading the log: see wal::falta).
std::optional<std::string> rechazo_vigente(const Lectura& leido, const EstadoBase& base,
                                           const std::optional<EstadoWal>& plegado) {
    if (leido.rechazo && leido.rechazo->estado == base.archivo)
        return registro::mensaje_rechazo(leido.rechazo->verificacion);
    if (leido.perdida && registro::misma_lectura(leido.perdida->estado, base))
        return registro::mensaje_perdida(leido.perdida->desde_s);
    if (const auto f = wal::falta(nullptr, base, plegado, leido.confirmado); f && f->de_dorva)
        return registro::mensaje_perdida(leido.confirmado->desde(f->desde_marco));
    return std::nullopt;
}

// A log SQLite cannot read at all (one cut under the index it keeps): its
// frames alone tell whether it still holds the commits the record named.
// The store as its frames leave it, and what it lacks; nothing when it lacks
// none of them.
std::optional<std::pair<EstadoBase, wal::Falta>> falta_sin_indice(const std::filesystem::path& bd,
                                                                  const std::optional<Confirmado>& confirmado) {
    const auto estado = registro::estado_de(bd);
    if (!estado || !confirmado) return std::nullopt;
    const wal::Cadena sola = wal::cadena_de(bd);
    const EstadoBase leida{*estado, registro::estado_log_de(bd),
                           sola.confirmaciones.empty() ? EstadoWal{} : sola.confirmaciones.back()};
    const auto f = wal::falta(&sola, leida, std::nullopt, confirmado);
    if (!f || !f->de_dorva) return std::nullopt;
    return std::pair{leida, *f};
}

}  // namespace

Veredicto Guardia::juzgar(const std::filesystem::path& bd, Quien quien) {
    Veredicto v;
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto archivo = archivo_de(bd);
    if (!archivo || !hay_base()) return v;  // sin_base
    Confianza c;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (confianza_.fallido && confianza_.fallido->first == *archivo) {
            v.tipo = Veredicto::Tipo::rechazada;
            v.rechazo = confianza_.fallido->second;
            return v;
        }
        // The Demo's removal writing outside the log, and the connections of a
        // writer whose transaction commits only on a running page check's
        // answer: their writers commit on their own terms.
        const auto& en_curso = confianza_.en_curso;
        if (confianza_.directas > 0 ||
            std::find(en_curso.begin(), en_curso.end(), std::this_thread::get_id()) != en_curso.end()) {
            v.tipo = Veredicto::Tipo::pasa;
            return v;
        }
        c = confianza_;
    }
    const Lectura leido = registro::leer(candado.texto());
    std::optional<EstadoWal> plegado;
    std::optional<Cuenta> cuenta;
    const auto base = wal::base_de(bd, &plegado, &cuenta);
    // Not the store the record names, or fewer of DORVA's commits than it
    // counts, however the store came to it (a fold leaves no log to
    // compare): refused before anything else.
    if (const auto otra = base ? identidad::rechazo(bd, leido.sello, cuenta) : std::nullopt) {
        v.tipo = Veredicto::Tipo::rechazada;
        v.rechazo = *otra;
        return v;
    }
    if (const auto rechazo = base ? rechazo_vigente(leido, *base, plegado) : std::nullopt) {
        v.tipo = Veredicto::Tipo::rechazada;
        v.rechazo = *rechazo;
        return v;
    }
    v.tipo = Veredicto::Tipo::por_comprobar;
    if (!base) {
        // A log nobody can read now: checked before use, unless its frames
        // already show it lost what the record named.
        if (const auto sin_indice = falta_sin_indice(bd, leido.confirmado)) {
            v.tipo = Veredicto::Tipo::rechazada;
            v.rechazo = registro::mensaje_perdida(leido.confirmado->desde(sin_indice->second.desde_marco));
        }
        return v;
    }
    const Avalista avalista = c.avala(leido, base, bd);
    const bool avalada = c.verifico(archivo);
    if (avalista == Avalista::registro) v.registro = leido.aval->periodo;
    v.dejada_por_dorva = avalista == Avalista::registro || (avalada && avalista == Avalista::propia);
    if ((avalada && avalista != Avalista::nadie) || (quien == Quien::lector && v.registro))
        v.tipo = Veredicto::Tipo::pasa;
    return v;
}

// ---- the checks

// The turn of the store's full check, waited for (saying so) while another
// process checks, until this process is interrupted or has waited long
// enough to run its own.
void Guardia::tomar_turno(const std::filesystem::path& bd, std::optional<registro::TurnoVerificacion>& turno) {
    bool esperado = false;
    turno.emplace(
        bd,
        [&esperado] {
            esperado = true;
            if (detalle::al_esperar_comprobacion) detalle::al_esperar_comprobacion();
            sqlite_context::avisar_espera(sqlite_context::MENSAJE_ESPERA_VERIFICACION);
        },
        [this, limite = std::chrono::steady_clock::now() + ESPERA_VERIFICACION_AJENA] {
            return interrumpir_.load() || std::chrono::steady_clock::now() >= limite;
        });
    if (esperado) sqlite_context::avisar_espera("");
}

std::unique_lock<std::mutex> Guardia::tomar_revision() {
    std::unique_lock<std::mutex> g(revision_, std::try_to_lock);
    if (!g.owns_lock()) {
        if (detalle::al_esperar_comprobacion) detalle::al_esperar_comprobacion();
        g.lock();
    }
    return g;
}

// The first row of a check pragma, as text ("" when it answers nothing). A
// check interrupted by `interrumpir` raises SQLite's error.
std::string Guardia::primera_respuesta(SQLite::Database& con, const char* pragma) {
    if (interrumpir_.load()) throw plataforma::ErrorEjecucion("La verificación de la base se interrumpió.");
    sqlite3_progress_handler(
        con.getHandle(), 10000,
        [](void* guardia) -> int { return static_cast<Guardia*>(guardia)->interrumpir_.load(); }, this);
    struct Quitar {
        sqlite3* db;
        ~Quitar() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } quitar{con.getHandle()};
    // The check reads every page once: through the page cache, not through a
    // map of the whole file, whose pages would all count toward the process'
    // memory while it runs beside an import.
    con.exec("PRAGMA mmap_size = 0");
    SQLite::Statement q(con, pragma);
    return q.executeStep() ? q.getColumn(0).getString() : std::string();
}

// A refusal: remembered for the file in this process, recorded beside it for
// later ones (the program's own sentence, never SQLite's text), and raised.
void Guardia::rechazar(const std::filesystem::path& bd, const std::optional<Archivo>& archivo,
                       const std::string& respuesta, Verificacion verificacion) {
    const std::string error =
        std::string(verificacion == Verificacion::completa ? "SQLite integrity_check: " : "SQLite quick_check: ") +
        resumen_de(respuesta);
    {
        // Recorded when the record's lock comes within its wait; the refusal
        // is raised either way.
        const CandadoRegistro candado(
            bd, Modo::exclusivo,
            std::chrono::steady_clock::now() + std::chrono::milliseconds(registro::espera_registro_ms()));
        const auto estado = registro::estado_de(bd);
        const Lectura leido = registro::leer(candado.texto());
        if (estado)
            (void)candado.escribir(registro::con_sello(
                registro::linea(registro::Rechazo{*estado, verificacion, leido.confirmado}), leido.sello));
        std::lock_guard<std::mutex> g(mutex_);
        if (archivo) confianza_.fallido.emplace(*archivo, error);
        confianza_.arranque_pendiente = false;  // every later writer of this process is refused too
    }
    throw plataforma::ErrorEjecucion(error);
}

// A store whose log no longer holds commits it held (`falta`, of the store
// found as `base`): refused like damage, in this process and beside the
// store, saying that recorded changes are missing and since when.
void Guardia::rechazar_perdida(const std::filesystem::path& bd, const std::optional<Archivo>& archivo,
                               const EstadoBase& base, const wal::Falta& falta,
                               const std::optional<Confirmado>& confirmado) {
    const std::int64_t desde = falta.de_dorva && confirmado ? confirmado->desde(falta.desde_marco) : 0;
    const std::string error = registro::mensaje_perdida(desde);
    {
        const CandadoRegistro candado(
            bd, Modo::exclusivo,
            std::chrono::steady_clock::now() + std::chrono::milliseconds(registro::espera_registro_ms()));
        const auto sello = registro::leer(candado.texto()).sello;
        (void)candado.escribir(registro::con_sello(registro::linea(registro::Perdida{base, desde, confirmado}), sello));
        std::lock_guard<std::mutex> g(mutex_);
        if (archivo) confianza_.fallido.emplace(*archivo, error);
        confianza_.arranque_pendiente = false;
    }
    throw plataforma::ErrorEjecucion(error);
}

// A store that is not the one its record names, or counts fewer of DORVA's
// commits than it: refused in this process (the record keeps its count, so
// every process refuses it until the user accepts the store as it stands).
void Guardia::rechazar_identidad(const std::optional<Archivo>& archivo, const std::string& error) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (archivo) confianza_.fallido.emplace(*archivo, error);
        confianza_.arranque_pendiente = false;
    }
    throw plataforma::ErrorEjecucion(error);
}

void Guardia::revisar_paginas(SQLite::Database& con, const std::filesystem::path& bd,
                              const std::optional<Archivo>& archivo) {
    ++rapidas_;
    const std::string respuesta = primera_respuesta(con, "PRAGMA quick_check");
    if (!es_ok(respuesta)) rechazar(bd, archivo, respuesta, Verificacion::paginas);
}

// The store changed by someone else since this process last vouched for it,
// or damage met under a state vouched for (`forzar`): the record stops
// vouching (it says a process distrusts the store, keeping what DORVA's
// commits it named; a refusal stays), unless, not forced, it names the
// store as it stands; nothing this process checked holds any longer, and
// the full check runs before its next write.
void Guardia::desconfiar(const std::filesystem::path& bd, bool forzar) {
    const CandadoRegistro candado(bd, Modo::exclusivo);
    const Lectura leido = registro::leer(candado.texto());
    const bool vigente = !forzar && copia().avala(leido, wal::base_de(bd), bd) == Avalista::registro;
    if (!vigente && !leido.rechazo && !leido.perdida)
        (void)candado.escribir(registro::con_sello(registro::linea_revision(leido.confirmado), leido.sello));
    std::lock_guard<std::mutex> g(mutex_);
    Confianza& c = confianza_;
    c.verificado.reset();
    c.rapida.reset();
    c.propia = {};
    c.pendiente = false;
    c.revision_debida = true;
}

// SQLite's full check of the store on `con`. It vouches only for what its
// read holds: the state of the store (file and log) is taken once `con`
// reads the store, before the check begins its read, so every commit it
// names is one the check reads; a commit landing later is not vouched for.
// The state is recorded beside the store only when the store still stands
// in it once the check answered: a change made meanwhile (another program
// writing while the check reads, even one that puts the file's times back,
// which moves its change time) is no state anyone checked, and this
// process' next write finds the store in a state it does not vouch for.
std::string Guardia::revisar_completa(SQLite::Database& con, const std::filesystem::path& bd,
                                      const std::optional<Archivo>& archivo, bool aceptar_copia) {
    std::optional<Confirmado> confirmado;
    std::optional<Sello> sello;
    {
        const CandadoRegistro candado(bd, Modo::compartido);
        const Lectura leido = registro::leer(candado.texto());
        // A copy the user accepts is judged by the check alone: what the
        // record named of DORVA's commits is not asked of it.
        if (!aceptar_copia) {
            confirmado = leido.confirmado;
            sello = leido.sello;
        }
    }
    // The log file is read with its index, as one state: the index and the
    // log file the same before and after its frames were read (a commit
    // meanwhile moves both), else read again, a few times.
    std::optional<EstadoBase> revisado;
    std::optional<EstadoWal> plegado;
    std::optional<Cuenta> cuenta;
    wal::Cadena cadena;
    bool leida = false;
    for (int intento = 0; intento < 5 && !leida; ++intento) {
        revisado = wal::base_de(bd, &plegado, &cuenta);
        cadena = wal::cadena_de(bd);
        std::optional<EstadoWal> plegado_despues;
        const auto despues = wal::base_de(bd, &plegado_despues);
        leida = registro::misma_lectura(revisado, despues) && plegado_despues == plegado;
    }
    // A log that no longer holds what its index serves, or the commits the
    // record named, is refused before its pages are read: no check brings
    // those commits back.
    if (const auto otra = revisado ? identidad::rechazo(bd, sello, cuenta) : std::nullopt)
        rechazar_identidad(archivo, *otra);
    if (revisado) {
        if (const auto f = wal::falta(leida ? &cadena : nullptr, *revisado, plegado, confirmado))
            rechazar_perdida(bd, archivo, *revisado, *f, confirmado);
    } else if (const auto sin_indice = falta_sin_indice(bd, confirmado)) {
        rechazar_perdida(bd, archivo, sin_indice->first, sin_indice->second, confirmado);
    }
    if (detalle::al_empezar_verificacion_completa) detalle::al_empezar_verificacion_completa();
    // The check reads every page and every index entry; on a large history a
    // page cache of 64 MiB (instead of SQLite's 2 MiB) saves most re-reads.
    con.exec("PRAGMA cache_size = -65536");
    ++completas_;
    std::string respuesta = primera_respuesta(con, "PRAGMA integrity_check");
    con.exec("PRAGMA cache_size = -2000");
    // A refused store stays refused: the callers waiting behind this check
    // get the same answer at once.
    if (!es_ok(respuesta)) rechazar(bd, archivo, respuesta, Verificacion::completa);
    if (detalle::al_terminar_verificacion_completa) detalle::al_terminar_verificacion_completa();
    const std::int64_t fin = registro::ahora_s();
    const Periodo periodo{fin, 0, fin};
    // The count the checked store holds is the one recorded: with what it
    // holds when the count is not the record's.
    std::optional<Sello> contado = sello;
    if (cuenta && cuenta->n > 0 && (!sello || !sello->de(cuenta->id) || cuenta->n != sello->n)) {
        const registro::Contenido hay = wal::contenido_de(bd);
        Sello base = sello && sello->de(cuenta->id) ? *sello : Sello{};
        base.id = cuenta->id;
        contado = base.con(cuenta->n, hay.cargas, hay.corte, fin);
    } else if (cuenta && cuenta->n == 0) {
        contado.reset();  // a store nothing counted yet
    }
    const CandadoRegistro candado(bd, Modo::exclusivo);
    std::optional<EstadoWal> plegado_despues;
    const bool sigue =
        leida && registro::misma_lectura(wal::base_de(bd, &plegado_despues), revisado) && plegado_despues == plegado;
    {
        std::lock_guard<std::mutex> g(mutex_);
        Confianza& c = confianza_;
        c.verificado = archivo;
        c.revision_debida = false;
        c.arranque_pendiente = false;
        c.periodo = periodo;
        c.propia = {revisado, plegado};
        if (sigue) c.sello = contado;
    }
    // A store changed since: another DORVA process may have recorded what it
    // made (then its record vouches for it), anything else is checked again.
    // What the check read counts as recorded when it ended.
    if (sigue)
        (void)candado.escribir(registro::con_sello(
            registro::linea(registro::aval_de(*revisado, plegado, periodo, confirmado, fin)), contado));
    return respuesta;
}

std::string Guardia::comprobar(SQLite::Database& con, Hasta hasta) {
    const auto g = tomar_revision();
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    // A full check is run holding the turn of the store's full check: a
    // process that finds another's running waits for it, then judges the
    // store again, which that check may have vouched for or refused.
    std::optional<registro::TurnoVerificacion> turno;
    for (;;) {
        const Veredicto v = juzgar(bd, Quien::escritor);
        if (v.tipo == Veredicto::Tipo::rechazada) throw plataforma::ErrorEjecucion(v.rechazo);
        if (v.tipo == Veredicto::Tipo::pasa) return "ok";
        bool debida = false;
        {
            std::lock_guard<std::mutex> l(mutex_);
            // This process vouched for the store and it no longer stands so:
            // changed meanwhile by someone else, checked again in full.
            debida = confianza_.verificado && confianza_.verificado->ruta == bd.string();
        }
        if (debida) desconfiar(bd, false);
        // The record's period while it vouches for the store as it stands (and
        // this process has not lost its trust in it).
        std::optional<Periodo> vigente;
        std::optional<EstadoBase> avalado;
        std::optional<EstadoWal> plegado;
        {
            const CandadoRegistro candado(bd, Modo::compartido);
            const Lectura leido = registro::leer(candado.texto());
            const auto base = wal::base_de(bd);
            const Confianza c = copia();
            if (!c.revision_debida && c.avala(leido, base, bd) == Avalista::registro &&
                !leido.aval->periodo.vencido()) {
                vigente = leido.aval->periodo;
                avalado = base;
                plegado = leido.aval->plegado;
            }
        }
        if (vigente || hasta == Hasta::rapida) return comprobar_paginas(con, bd, archivo, vigente, avalado, plegado);
        if (!turno) {
            tomar_turno(bd, turno);
            continue;
        }
        return revisar_completa(con, bd, archivo);
    }
}

// The page check where it is enough: the record vouches for the store as it
// stands (`vigente`, `avalado`, `plegado`), or the full one is left owed
// (`Hasta::rapida`, "" answered).
std::string Guardia::comprobar_paginas(SQLite::Database& con, const std::filesystem::path& bd,
                                       const std::optional<Archivo>& archivo, std::optional<Periodo> vigente,
                                       const std::optional<EstadoBase>& avalado,
                                       const std::optional<EstadoWal>& plegado) {
    bool rapida_hecha = false;
    {
        std::lock_guard<std::mutex> l(mutex_);
        rapida_hecha = archivo && confianza_.rapida == archivo;
    }
    // A vouched store whose every page passed the check today needs none.
    if (!(vigente && vigente->rapida_al_dia()) && !rapida_hecha) {
        const std::int64_t inicio = registro::ahora_s();
        revisar_paginas(con, bd, archivo);
        {
            std::lock_guard<std::mutex> l(mutex_);
            confianza_.rapida = archivo;
        }
        if (vigente) {
            vigente->rapida_s = inicio;
            // The record takes the check's time while the store still stands
            // as it vouched for it.
            const CandadoRegistro candado(bd, Modo::exclusivo);
            const Lectura leido = registro::leer(candado.texto());
            auto aval = leido.aval;
            if (aval && aval->nombra(*avalado) != Nombra::no && registro::misma_lectura(wal::base_de(bd), avalado)) {
                aval->periodo.rapida_s = inicio;
                (void)candado.escribir(registro::con_sello(registro::linea(*aval), leido.sello));
            }
        }
    }
    if (!vigente) return "";
    std::lock_guard<std::mutex> l(mutex_);
    Confianza& c = confianza_;
    c.periodo = *vigente;
    c.propia = {avalado, plegado};
    c.verificado = archivo;
    c.revision_debida = false;
    c.arranque_pendiente = false;
    return "ok";
}

std::string Guardia::verificar_completa(SQLite::Database& con, bool aceptar_copia) {
    const auto g = tomar_revision();
    const auto bd = database::DB_PATH();
    {
        // Nothing remembered stands in for it: an earlier answer of this
        // process, the record, a refusal recorded beside the store.
        std::lock_guard<std::mutex> l(mutex_);
        confianza_.verificado.reset();
        confianza_.rapida.reset();
        confianza_.fallido.reset();
        confianza_.propia = {};
    }
    // After another process' check, if one runs: one full check at a time.
    std::optional<registro::TurnoVerificacion> turno;
    tomar_turno(bd, turno);
    return revisar_completa(con, bd, archivo_de(bd), aceptar_copia);
}

void Guardia::comprobar_en_conexion_propia() {
    const Propio propio;
    auto revision = database::conectar();
    (void)comprobar(revision, Hasta::completa);
}

void Guardia::comprobar_para_lectura() {
    if (!hay_base()) return;
    const Propio propio;
    const auto bd = database::DB_PATH();
    Hasta hasta = Hasta::completa;
    {
        const auto g = tomar_revision();
        const Veredicto v = juzgar(bd, Quien::lector);
        if (v.tipo == Veredicto::Tipo::rechazada) throw plataforma::ErrorEjecucion(v.rechazo);
        bool avalada = false, debida = false;
        {
            std::lock_guard<std::mutex> l(mutex_);
            debida = confianza_.revision_debida;
            avalada = confianza_.verifico(archivo_de(bd));
        }
        // A state this process vouches for, or the record does, its period on.
        if (avalada && v.dejada_por_dorva) return;
        if (v.registro && !v.registro->vencido()) return;
        // A state a DORVA process left whose record's period is over: the
        // page check. Any other state may be a change made outside DORVA
        // (in the store file, or commits left in its log): the full check,
        // before a figure is read from it.
        if (!debida && v.dejada_por_dorva) hasta = Hasta::rapida;
    }
    auto con = database::conectar();
    (void)comprobar(con, hasta);
}

void Guardia::ante_dano() {
    const auto bd = database::DB_PATH();
    const auto archivo = archivo_de(bd);
    if (!archivo) return;
    const auto g = tomar_revision();
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (confianza_.fallido && confianza_.fallido->first == *archivo)
            throw plataforma::ErrorEjecucion(confianza_.fallido->second);
    }
    try {
        const Propio propio;
        auto con = sqlite_context::abrir_lector(bd);
        revisar_paginas(con, bd, archivo);
    } catch (const std::exception&) {
        std::lock_guard<std::mutex> l(mutex_);
        if (confianza_.fallido && confianza_.fallido->first == *archivo) throw;  // refused by the check
    }
    desconfiar(bd, true);
}

void Guardia::ante_dano_de_lectura(const std::exception& error) noexcept {
    try {
        if (!plataforma::es_dano(error)) return;
        const auto bd = database::DB_PATH();
        const auto archivo = archivo_de(bd);
        if (!archivo) return;
        {
            std::lock_guard<std::mutex> l(mutex_);
            if (confianza_.fallido && confianza_.fallido->first == *archivo) return;
        }
        // A refusal recorded beside the store says more than a dropped record.
        if (juzgar(bd, Quien::lector).tipo == Veredicto::Tipo::rechazada) return;
        desconfiar(bd, true);
    } catch (...) {
        // the reader's own error is what its caller reports
    }
}

// ---- the gates

void Guardia::pasar_para_escribir(const std::filesystem::path& bd) {
    const Veredicto v = juzgar(bd, Quien::escritor);
    if (v.tipo == Veredicto::Tipo::pasa || v.tipo == Veredicto::Tipo::sin_base) return;
    if (v.tipo == Veredicto::Tipo::rechazada) throw plataforma::ErrorEjecucion(v.rechazo);
    std::function<void(const std::function<void()>&)> espera;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (std::this_thread::get_id() == confianza_.hilo_ventana) {
            if (confianza_.arranque_pendiente) throw plataforma::ErrorEjecucion(std::string(MENSAJE_VERIFICANDO));
            espera = confianza_.espera_ventana;
        }
    }
    // The window's thread does not read the whole store itself: it waits for
    // the check, telling the user, while a worker runs it.
    if (espera) espera([this] { comprobar_en_conexion_propia(); });
    else comprobar_en_conexion_propia();
}

void Guardia::pasar_para_leer(const std::filesystem::path& bd) {
    const Veredicto v = juzgar(bd, Quien::lector);
    if (v.tipo == Veredicto::Tipo::pasa || v.tipo == Veredicto::Tipo::sin_base) return;
    if (v.tipo == Veredicto::Tipo::rechazada) throw plataforma::ErrorEjecucion(v.rechazo);
    comprobar_en_conexion_propia();
}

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
    if (avalista == Avalista::nadie || identidad::rechazo(bd, leido.sello, cuenta)) {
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

// The store's state as the committing connection maps its log's index.
std::optional<EstadoBase> base_en(const std::filesystem::path& bd, const volatile void* indice) {
    const auto archivo = registro::estado_de(bd);
    const auto commits = wal::estado_de_indice(indice);
    if (!archivo || !commits) return std::nullopt;
    return EstadoBase{*archivo, registro::estado_log_de(bd), *commits};
}

}  // namespace

void Guardia::antes_de_confirmar(const char* archivo, const volatile void* indice) {
    if (!si_es_la_base(archivo)) return;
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
        sqlite_context::avisar_espera(sqlite_context::MENSAJE_ESPERA_REGISTRO);
        candado.reset();
        candado = std::make_unique<CandadoRegistro>(bd, Modo::exclusivo, inicio + ESPERA_REGISTRO_AL_CONFIRMAR);
        sqlite_context::avisar_espera("");
    }
    auto antes = candado->ocupado() ? std::nullopt : base_en(bd, indice);
    t_vigiladas.push_back(Vigilada{archivo, std::move(antes), std::move(candado), t_sello});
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
                if (identidad::cual_es(sello, Cuenta{vigilada.sello->id, vigilada.sello->n}) == identidad::Cual::otra)
                    return;
                Sello previo = sello && sello->id == vigilada.sello->id ? *sello : Sello{};
                previo.id = vigilada.sello->id;
                sello = previo.con(vigilada.sello->n, vigilada.sello->cargas, vigilada.sello->corte, ahora);
            }
            c.sello = sello;
        }
        (void)vigilada.candado->escribir(registro::con_sello(
            registro::linea(registro::aval_de(*despues, std::nullopt, periodo, leido.confirmado, ahora)), sello));
    } catch (...) {
        // nothing recorded: the state is checked before its next use
    }
}

// A DORVA commit to the store, inside its transaction: the store's count of
// DORVA's commits raised by one (its header's user version, drawn an id of
// its own the first time), with the loads the store holds then, for the
// commit's watch to record (`t_sello`).
void Guardia::contar_confirmacion(sqlite3* con) {
    t_sello.reset();
    t_id_nuevo.reset();
    const auto archivo = si_es_la_base(sqlite3_db_filename(con, "main"));
    if (!archivo) return;
    const auto exigir = [con](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw plataforma::ErrorEjecucion(std::string("SQLite: ") + sqlite3_errmsg(con));
    };
    const auto entero = [&](const char* sql) {
        sqlite3_stmt* q = nullptr;
        exigir(sqlite3_prepare_v2(con, sql, -1, &q, nullptr));
        const int rc = sqlite3_step(q);
        const std::int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0;
        sqlite3_finalize(q);
        exigir(rc);
        return static_cast<std::uint32_t>(v);
    };
    std::uint32_t n = entero("PRAGMA main.user_version") + 1;
    if (n == 0) n = 1;
    std::uint32_t id = entero("PRAGMA main.application_id");
    if (id == 0) {
        std::random_device azar;
        while (id == 0) id = static_cast<std::uint32_t>(azar());
        exigir(sqlite3_exec(con,
                            ("PRAGMA main.application_id = " + std::to_string(static_cast<std::int32_t>(id))).c_str(),
                            nullptr, nullptr, nullptr));
        t_id_nuevo = id;
    }
    Sello sello{id, n, -1, "", {}};
    sqlite3_stmt* q = nullptr;
    // A store without loads yet (or without their table) holds none.
    if (sqlite3_prepare_v2(con, "SELECT COUNT(*), COALESCE(MAX(substr(fecha_maxima, 1, 10)), '') FROM main.cargas", -1,
                           &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
        sello.cargas = sqlite3_column_int64(q, 0);
        if (const auto* t = sqlite3_column_text(q, 1)) sello.corte = reinterpret_cast<const char*>(t);
    } else {
        sello.cargas = 0;
    }
    sqlite3_finalize(q);
    exigir(sqlite3_exec(con, ("PRAGMA main.user_version = " + std::to_string(static_cast<std::int32_t>(n))).c_str(),
                        nullptr, nullptr, nullptr));
    t_sello = sello;
}

// ---- the bootstrap's questions

// The store this thread's schema step just created (none stood at the path):
// DORVA's own, begun anew, so the record names it from its first commit on.
// A record left by the store that stood there before (moved aside, as a
// refusal advises) names that one: its line and count give way to this
// store's count, nothing vouched for yet (the full check of a new store is
// owed as ever). Nothing when this thread's commit drew no id (another
// process created the store, and records it so) or the store at the path
// is not the one it drew it for.
void Guardia::reconocer_nueva(const std::filesystem::path& bd) {
    const std::optional<std::uint32_t> id = std::exchange(t_id_nuevo, std::nullopt);
    if (!id) return;
    const CandadoRegistro candado(bd, Modo::exclusivo);
    std::optional<Cuenta> cuenta;
    if (!wal::base_de(bd, nullptr, &cuenta) || !cuenta || cuenta->id != *id) return;
    const Lectura leido = registro::leer(candado.texto());
    if (!leido.sello && !leido.confirmado && !leido.rechazo && !leido.perdida) return;  // it names no other store
    if (leido.sello && leido.sello->de(*id)) return;
    Sello sello;
    sello.id = *id;
    (void)candado.escribir(
        registro::con_sello(registro::linea_revision(std::nullopt), sello.con(cuenta->n, 0, "", registro::ahora_s())));
}

std::optional<Periodo> Guardia::vigente_sin_comprobar(const std::filesystem::path& bd) {
    const auto archivo = archivo_de(bd);
    if (!archivo) return std::nullopt;
    {
        std::lock_guard<std::mutex> l(mutex_);
        const Confianza& c = confianza_;
        if (c.verificado == archivo || (c.fallido && c.fallido->first == *archivo) || c.revision_debida)
            return std::nullopt;
    }
    const Veredicto v = juzgar(bd, Quien::lector);
    if (v.tipo == Veredicto::Tipo::rechazada || !v.registro || v.registro->vencido()) return std::nullopt;
    return v.registro;
}

bool Guardia::basta_la_rapida(const std::filesystem::path& bd) {
    const auto archivo = archivo_de(bd);
    {
        std::lock_guard<std::mutex> l(mutex_);
        const Confianza& c = confianza_;
        if (!archivo || c.verificado == archivo || (c.fallido && c.fallido->first == *archivo)) return true;
    }
    const Veredicto v = juzgar(bd, Quien::lector);
    return v.tipo == Veredicto::Tipo::rechazada || (v.registro && !v.registro->vencido());
}

void Guardia::empezar_arranque() {
    interrumpir_ = false;  // a new start: its own full check is yet to run
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.hilo_ventana = std::this_thread::get_id();
}

void Guardia::dejar_arranque_pendiente(const std::filesystem::path& bd) {
    const auto archivo = archivo_de(bd);
    const bool base = hay_base();
    std::lock_guard<std::mutex> l(mutex_);
    const Confianza& c = confianza_;
    if (archivo && base && !(c.verificado == archivo) && !(c.fallido && c.fallido->first == *archivo))
        confianza_.arranque_pendiente = true;
}

bool Guardia::es_hilo_ventana() {
    std::lock_guard<std::mutex> l(mutex_);
    return std::this_thread::get_id() == confianza_.hilo_ventana;
}

void Guardia::terminar_arranque() {
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.arranque_pendiente = false;
}

void Guardia::fijar_espera_ventana(std::function<void(const std::function<void()>&)> espera) {
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.espera_ventana = std::move(espera);
}

void Guardia::empezar_en_curso(std::thread::id hilo) {
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.en_curso.push_back(hilo);
}

void Guardia::terminar_en_curso(std::thread::id hilo) {
    std::lock_guard<std::mutex> l(mutex_);
    auto& en_curso = confianza_.en_curso;
    if (const auto it = std::find(en_curso.begin(), en_curso.end(), hilo); it != en_curso.end()) en_curso.erase(it);
}

bool Guardia::empezar_directa(const std::filesystem::path& bd) {
    // Its first writes reach the store through connections of their own: the
    // gate every writer connection passes, before them.
    if (archivo_de(bd) && t_propio == 0) pasar_para_escribir(bd);
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto archivo = archivo_de(bd);
    const auto base = wal::base_de(bd);
    const Lectura leido = registro::leer(candado.texto());
    const Confianza c = copia();
    const bool avalada = archivo && c.verificado == archivo && c.avala(leido, base, bd) != Avalista::nadie;
    std::lock_guard<std::mutex> l(mutex_);
    if (avalada) ++confianza_.directas;
    return avalada;
}

void Guardia::terminar_directa() {
    std::lock_guard<std::mutex> l(mutex_);
    --confianza_.directas;
}

void Guardia::registrar_directa(bool avalada) {
    const auto bd = database::DB_PATH();
    if (!avalada) {
        bool verificado = false;
        {
            std::lock_guard<std::mutex> l(mutex_);
            verificado = confianza_.verificado.has_value();
        }
        try {
            if (verificado) desconfiar(bd, false);
        } catch (const std::exception&) {
            std::lock_guard<std::mutex> l(mutex_);
            confianza_.revision_debida = true;  // the record's lock held past its wait: this process checks
        }
        return;
    }
    try {
        const CandadoRegistro candado(bd, Modo::compartido);
        std::optional<EstadoWal> plegado;
        const auto base = wal::base_de(bd, &plegado);
        std::lock_guard<std::mutex> l(mutex_);
        confianza_.propia = {base, plegado};
    } catch (const std::exception&) {
        dejar_pendiente();
        return;
    }
    registrar(nullptr, Forma::esperando);
}

bool Guardia::vencer_comprobacion_de_paginas() {
    const auto bd = database::DB_PATH();
    const CandadoRegistro candado(bd, Modo::exclusivo);
    const Lectura leido = registro::leer(candado.texto());
    auto registro = leido.aval;
    if (!registro) return false;
    registro->periodo.rapida_s = 0;
    return candado.escribir(registro::con_sello(registro::linea(*registro), leido.sello));
}

void Guardia::olvidar() {
    const auto g = tomar_revision();
    std::lock_guard<std::mutex> l(mutex_);
    auto espera = std::move(confianza_.espera_ventana);
    confianza_ = Confianza{};
    confianza_.espera_ventana = std::move(espera);
    interrumpir_ = false;
}

// ---- the hooks, installed once at start-up

namespace {

void antes_de_escribir(sqlite3* con) {
    if (t_propio > 0) return;
    if (si_es_la_base(sqlite3_db_filename(con, "main"))) Guardia::una().pasar_para_escribir(database::DB_PATH());
}

// A state a DORVA process left is read as it is; any other gets the full
// check first. The window's own thread reads no figures (its screens read on
// workers) and is never held here.
void antes_de_leer(const std::filesystem::path& ruta) {
    if (t_propio > 0) return;
    Guardia& guardia = Guardia::una();
    if (!si_es_la_base(ruta.c_str())) return;
    if (guardia.es_hilo_ventana()) return;
    guardia.pasar_para_leer(database::DB_PATH());
}

void tras_confirmar(sqlite3* con, const char* esquema, int) { Guardia::una().tras_confirmar(con, esquema); }
void punto_control(sqlite3* con, const char* esquema, int) { Guardia::una().punto_control(con, esquema); }
void antes_de_confirmar(const char* archivo, const volatile void* indice) {
    Guardia::una().antes_de_confirmar(archivo, indice);
}
void despues_de_confirmar(const char* archivo, const volatile void* indice) {
    Guardia::una().despues_de_confirmar(archivo, indice);
}
void ante_dano_leido(const std::exception& error) noexcept { Guardia::una().ante_dano_de_lectura(error); }
void contar_confirmacion(sqlite3* con) { Guardia::una().contar_confirmacion(con); }
void soltar_confirmacion() { t_sello.reset(); }

}  // namespace

void instalar_guardia() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        (void)Guardia::una();
        sqlite_context::instalar_vfs();
        sqlite_context::fijar_vigia_confirmaciones({&antes_de_confirmar, &despues_de_confirmar});
        sqlite_context::fijar_tras_confirmar(&tras_confirmar);
        sqlite_context::fijar_punto_control(&punto_control);
        sqlite_context::fijar_contador_confirmaciones({&contar_confirmacion, &soltar_confirmacion});
        sqlite_context::fijar_antes_de_escribir(&antes_de_escribir);
        sqlite_context::fijar_antes_de_leer(&antes_de_leer);
        plataforma::fijar_ante_dano(&ante_dano_leido);
    });
}

// ---- what callers see (bootstrap_bd.hpp)

std::string verificar_integridad() {
    // The window's start-up check: whatever it answers, the window's thread
    // waits for no owed check any longer (a later write there checks itself).
    struct Fin {
        ~Fin() { Guardia::una().terminar_arranque(); }
    } fin;
    const Propio propio;
    auto con = database::conectar();
    return Guardia::una().comprobar(con, Hasta::completa);
}

std::string verificar_integridad_completa(bool aceptar_copia) {
    const Propio propio;  // its own connection is not asked about: it is the check
    auto con = database::conectar();
    return Guardia::una().verificar_completa(con, aceptar_copia);
}

void interrumpir_verificacion() { Guardia::una().interrumpir(); }

void comprobar_para_lectura() { Guardia::una().comprobar_para_lectura(); }

void ante_dano_de_lectura(const std::exception& error) noexcept { Guardia::una().ante_dano_de_lectura(error); }

void fijar_espera_de_la_ventana(std::function<void(const std::function<void()>&)> espera) {
    Guardia::una().fijar_espera_ventana(std::move(espera));
}

void registrar_escritura_propia() { Guardia::una().registrar(nullptr, Forma::esperando); }
void registrar_escritura_propia(SQLite::Database& con) { Guardia::una().registrar(&con, Forma::esperando); }
void registrar_carga_propia(SQLite::Database& con) { Guardia::una().registrar(&con, Forma::carga); }

EscrituraDirecta::EscrituraDirecta() : avalada_(Guardia::una().empezar_directa(database::DB_PATH())) {
    en_curso_ = avalada_;
}

EscrituraDirecta::~EscrituraDirecta() {
    if (en_curso_) Guardia::una().terminar_directa();
}

void EscrituraDirecta::registrar() {
    if (en_curso_) {
        en_curso_ = false;
        Guardia::una().terminar_directa();
    }
    Guardia::una().registrar_directa(avalada_);
}

namespace detalle {

std::function<void()> antes_de_comprobar_en_curso;
std::function<void()> al_empezar_verificacion_completa;
std::function<void()> al_esperar_comprobacion;
std::function<void()> al_terminar_verificacion_completa;

bool vencer_comprobacion_de_paginas() { return Guardia::una().vencer_comprobacion_de_paginas(); }
int verificaciones_completas() { return Guardia::una().completas(); }
int verificaciones_rapidas() { return Guardia::una().rapidas(); }
int pliegues_intentados() { return Guardia::una().pliegues(); }
void olvidar_verificaciones() { Guardia::una().olvidar(); }

}  // namespace detalle

}  // namespace core::bootstrap_bd
