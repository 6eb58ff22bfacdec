// Whether the store is sound: SQLite's checks as the gate owes them (the page
// check, the full one, the turn of the full check across processes) and the
// refusals they and the record's own refusals raise.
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
#include "core/plataforma/titular_candado.hpp"

namespace core::bootstrap_bd {

// How long a process waits for another's full check before it runs its own.
constexpr auto ESPERA_VERIFICACION_AJENA = std::chrono::minutes(5);

namespace {

bool es_ok(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(), [](unsigned char c) { return std::tolower(c); });
    return texto == "ok";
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

// What an acceptance says of a copy another program changed while it was checked.
constexpr std::string_view MENSAJE_COPIA_CAMBIADA =
    "La base de datos cambió mientras se verificaba (otro programa escribió en ella): no se aceptó la copia y DORVA "
    "sigue sin leer ni guardar nada en ella. Cierra ese programa y vuelve a ejecutar \"dorva-consola verificar "
    "--aceptar-copia\".";

// The commit that raises the loads' sequence of an accepted copy past
// `carga` (the highest load id DORVA reported), begun on `con` in `t`; `t`
// is left empty when the sequence already reaches it, no load was reported
// or the loads' table draws no ids from one. What it writes is written
// only once committed.
void alzar_cargas(SQLite::Database& con, std::int64_t carga, std::optional<sqlite_context::Transaccion>& t) {
    if (carga <= 0) return;
    t.emplace(con, sqlite_context::Transaccion::Modo::inmediata);
    {
        SQLite::Statement q(con,
                            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'cargas' AND "
                            "sql LIKE '%AUTOINCREMENT%'");
        if (!q.executeStep()) {
            t.reset();
            return;
        }
    }
    std::optional<std::int64_t> seq;
    {
        SQLite::Statement q(con, "SELECT seq FROM sqlite_sequence WHERE name = 'cargas'");
        if (q.executeStep()) seq = q.getColumn(0).getInt64();
    }
    if (seq && *seq >= carga) {
        t.reset();
        return;
    }
    SQLite::Statement q(con, seq ? "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'cargas'"
                                 : "INSERT INTO sqlite_sequence (name, seq) VALUES ('cargas', ?1)");
    q.bind(1, static_cast<int64_t>(carga));
    q.exec();
}

}  // namespace

// ---- the checks

// The turn of the store's full check, waited for (saying so) while another
// process checks, until this process is interrupted or has waited long
// enough to run its own.
void Guardia::tomar_turno(const std::filesystem::path& bd, std::optional<registro::TurnoVerificacion>& turno) {
    bool esperado = false;
    turno.emplace(
        bd,
        [&esperado, &bd] {
            esperado = true;
            if (detalle::al_esperar_comprobacion) detalle::al_esperar_comprobacion();
            const auto titular = plataforma::titular_de(registro::ruta_turno_verificacion(bd));
            sqlite_context::avisar_espera(sqlite_context::mensaje_espera_verificacion(
                plataforma::quien_es_al_inicio(titular), titular && titular->de_dorva));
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
    std::int64_t carga_reportada = 0;  // the highest load id DORVA handed out, kept whatever is accepted
    Lectura leido;                     // the record as the check began
    {
        const CandadoRegistro candado(bd, Modo::compartido);
        leido = registro::leer(candado.texto());
        if (leido.sello) carga_reportada = leido.sello->carga_maxima;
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
    // A state no DORVA process produced: what is kept beside the store of
    // its contents was drawn from another, and goes before anything reads it.
    if (!revisado || copia().avala(leido, revisado, bd) == Avalista::nadie) detalle::ante_cambio_ajeno(bd);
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
    // An accepted copy never hands out again the id of a load DORVA
    // reported: its sequence is raised past it now that the check passed,
    // in a commit of DORVA's whose state the record names. SQLite's write
    // lock first, the record's then (nothing waits for the write lock
    // holding the record's), so no commit lands between the check and it.
    std::optional<sqlite_context::Transaccion> alza;
    if (aceptar_copia) alzar_cargas(con, carga_reportada, alza);
    const CandadoRegistro candado(bd, Modo::exclusivo);
    std::optional<EstadoWal> plegado_despues;
    const bool sigue =
        leida && registro::misma_lectura(wal::base_de(bd, &plegado_despues), revisado) && plegado_despues == plegado;
    // A copy changed while it was checked is not the copy checked: nothing
    // of it is accepted, and the record still names the store DORVA saved.
    if (aceptar_copia && !sigue) throw plataforma::ErrorEjecucion(std::string(MENSAJE_COPIA_CAMBIADA));
    if (alza) {
        alza->confirmar();
        if (detalle::al_alzar_secuencia_aceptada) detalle::al_alzar_secuencia_aceptada();
        // The store as that commit left it, read by its watch while it held
        // the write lock; else read now (the record's lock keeps every
        // commit of DORVA's out meanwhile).
        const auto confirmada = confirmada_del_hilo();
        plegado.reset();
        if (confirmada && registro::misma_lectura(confirmada->first, *revisado)) {
            revisado = confirmada->second;
            (void)wal::base_de(bd, nullptr, &cuenta);
        } else {
            revisado = wal::base_de(bd, &plegado, &cuenta);
        }
    }
    // The count the checked store holds is the one recorded: with what it
    // holds when the count is not the record's.
    std::optional<Sello> contado = sello;
    if (cuenta && cuenta->n > 0 && cuenta->id != 0 && (!sello || !sello->de(cuenta->id) || cuenta->n != sello->n)) {
        const registro::Contenido hay = wal::contenido_de(bd);
        Sello base = sello && sello->de(cuenta->id) ? *sello : Sello{};
        base.id = cuenta->id;
        contado = base.con(cuenta->n, hay.cargas, hay.corte, fin, 0, cuenta->huella_de(cuenta->n));
    }
    // A store nothing counted yet, or whose id was taken away, names no count
    // of its own: an accepted one keeps none (its next commit of DORVA's draws
    // it an id), and the store DORVA announced, before its first commit,
    // keeps the record's, which that commit replaces.
    if (contado) contado->carga_maxima = std::max(contado->carga_maxima, carga_reportada);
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

}  // namespace core::bootstrap_bd
