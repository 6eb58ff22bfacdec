#pragma once
// The gate every connection of the program passes before it reaches the
// store (see bootstrap_bd.hpp for what callers see): what this process
// trusts of the store and the one predicate that judges the store as it
// stands (bootstrap_bd_guardia.cpp), by its questions, each in its own
// home: which store this is, by its identity and its count of DORVA's
// commits (bootstrap_bd_identidad.{hpp,cpp}); whether it is sound, the
// checks and their refusals (bootstrap_bd_comprobaciones.cpp); and what the
// record vouches for, the registration of this program's own writes and the
// watch of its commits (bootstrap_bd_aval.cpp).
//
// A state of the store is its file (bootstrap_bd_registro.hpp) and the
// commits its write-ahead log adds (bootstrap_bd_wal.hpp). A state passes
// when a DORVA process produced it: the one this process last left or read
// through a check that passed, or the one the record beside the store holds,
// which a DORVA process recorded under the record's lock. Every commit of a
// DORVA connection to the store holds that lock from before its frames are
// written until its new state is recorded, when it was made over a state
// some DORVA process vouched for: so the other DORVA processes know it at
// once, and a commit of any other program stays a state nobody vouched for.
// A check vouches only for what its read held: the state taken before its
// read began (a commit landing after it stays unknown), recorded beside the
// store only when the store still stands so when the check ends.
//
// The trust of this process is one struct behind one mutex, taken last and
// held for no wait: the check in progress has a mutex of its own (one check
// at a time, the others wait for its answer), and a full check holds the
// turn of the store's full check across processes (a lock file beside the
// record), both taken before the record's lock, which is taken before the
// trust's mutex. Nothing waits for SQLite's write lock while holding the
// record's lock: a commit waits for that lock holding SQLite's write lock,
// for a while only.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/bootstrap_bd_wal.hpp"

struct sqlite3;

namespace SQLite {
class Database;
}

namespace core::bootstrap_bd {

// Who asks: a writer must pass the checks this process owes; a reader needs
// only a state some DORVA process left.
enum class Quien { escritor, lector };

// How far a check goes: the page check alone, with the full one still owed
// (the window's start), or whatever the store needs before a write.
enum class Hasta { rapida, completa };

// The gate's answer for the store as it stands.
struct Veredicto {
    enum class Tipo {
        sin_base,       // no store yet: nothing to check before its first write
        pasa,           // a state a DORVA process left, as the asker needs it
        rechazada,      // refused, by this process or (in the same state) an earlier one
        por_comprobar,  // a check first
    };
    Tipo tipo = Tipo::sin_base;
    std::string rechazo;  // rechazada: the refusal's message
    // The record beside the store vouches for it as it stands: its period
    // (its full or page check may be due all the same).
    std::optional<registro::Periodo> registro;
    // The store stands as this process left it, or as its record holds.
    bool dejada_por_dorva = false;
};

// How a write of this program is recorded (`Guardia::registrar`).
enum class Forma {
    al_confirmar,  // right after a commit: the log is folded only if no reader holds it
    esperando,     // waits for the readers, as the connection waits on a lock
    carga,         // waiting, and the write counts toward the next full check
};

// While one lives on a thread, the connections the thread opens are the
// bootstrap's own (the check a gate runs, a registration, the schema's
// steps): no gate asks about them.
class Propio {
public:
    Propio();
    ~Propio();
    Propio(const Propio&) = delete;
    Propio& operator=(const Propio&) = delete;
};

// The file at a path: a store replaced or re-created under the same name is
// another file.
struct Archivo {
    std::string ruta;
    dev_t dispositivo = 0;
    ino_t nodo = 0;
    bool operator==(const Archivo&) const = default;
};
std::optional<Archivo> archivo_de(const std::filesystem::path& ruta);

// A state of the store as this process last left it or read it through a
// check that passed, with the commits a fold left in the log once copied
// into the file (registro::nombra).
struct Dejada {
    std::optional<registro::EstadoBase> base;
    std::optional<registro::EstadoWal> plegado = std::nullopt;
    registro::Nombra nombra(const std::optional<registro::EstadoBase>& b) const {
        if (!base || !b) return registro::Nombra::no;
        return registro::nombra(base->archivo, base->log, base->wal, plegado, *b);
    }
};

// Who vouches for a state of the store: nobody; the record beside it, which
// any DORVA process reads; or this process alone.
enum class Avalista { nadie, registro, propia };

// What this process trusts of the store.
struct Confianza {
    // The file this process vouches for: its full check passed here, or its
    // page check over a state its record vouched for.
    std::optional<Archivo> verificado;
    std::optional<Archivo> rapida;  // the file whose page check passed here
    registro::Periodo periodo;      // of the record that vouches for `verificado`
    // The state of the store as this process last left it or read it through
    // a check that passed (set only while it vouches for the file).
    Dejada propia;
    std::optional<std::pair<Archivo, std::string>> fallido;  // a file refused, with the error
    // The store lost this process' trust (a change it did not make, damage
    // met by a reader or a writer): the full check runs before its next
    // write, whatever the record says by then. Cleared by a check that passes.
    bool revision_debida = false;
    // An own write whose log could not be folded then (a reader held it): the
    // next registration, or the end of the process, folds it and records it.
    bool pendiente = false;
    // The count of DORVA's commits this process last recorded (registro::Sello).
    std::optional<registro::Sello> sello;
    // A fold cut short by another program's read is not tried before then.
    std::chrono::steady_clock::time_point proximo_pliegue{};
    // Writes in progress outside the write-ahead log (`EscrituraDirecta`):
    // the file's state moves under them before their writer registers it.
    int directas = 0;
    // Threads whose open transaction commits only on the answer of a page
    // check running beside it (`asegurar_base_para_confirmar`): their
    // connections pass; every other writer waits for that check.
    std::vector<std::thread::id> en_curso;
    // The window's start left a check owed to its worker: until it answers,
    // the window's thread is refused a write (`MENSAJE_VERIFICANDO`), and
    // every other writer waits for it.
    bool arranque_pendiente = false;
    std::thread::id hilo_ventana;
    // How the window's thread waits for a check a write of its needs.
    std::function<void(const std::function<void()>&)> espera_ventana;

    // This process checked the file `archivo` and still trusts it.
    bool verifico(const std::optional<Archivo>& archivo) const {
        return archivo && verificado == archivo && !revision_debida;
    }

    // The one predicate of what is vouched for: who vouches for `base`, the
    // store `bd` as it stands, read with its record (`leido`) under the
    // record's lock. The record's state, when it names `base`; else this
    // process' own, while it keeps its trust and no process said since, in
    // the record, that it distrusts or refused the store (a process' own
    // memory never outvotes another's refusal). A state named but for the
    // log file's own fields (bytes written past its commits, its times
    // moved) is vouched for only while the log still holds its commits:
    // its frames are read then.
    Avalista avala(const registro::Lectura& leido, const std::optional<registro::EstadoBase>& base,
                   const std::filesystem::path& bd) const;
};

class Guardia {
public:
    static Guardia& una();  // the process' own

    // The one predicate: the store `bd` as it stands, read with its record
    // under the record's lock (never waiting for a running check).
    Veredicto juzgar(const std::filesystem::path& bd, Quien quien);

    // The check owed before this process writes to the store, on `con`; a
    // caller that arrives while another thread runs one waits for its answer.
    // Nothing for a store that passes as a writer's. While the record vouches
    // for the store, SQLite's page check (quick_check) runs when it did not
    // pass on that state today already; otherwise the full check runs, or
    // with `Hasta::rapida` only the page check, the full one still owed (""
    // is returned). Raises the refusal.
    std::string comprobar(SQLite::Database& con, Hasta hasta);
    // The full check now, whatever this process or the record remembers.
    // With `aceptar_copia` the store is taken as it stands, however fewer of
    // DORVA's commits it holds than the record names (the user restored an
    // older copy of it and goes on with it): the check alone decides.
    std::string verificar_completa(SQLite::Database& con, bool aceptar_copia = false);
    // Before a console reader answers (`comprobar_para_lectura`).
    void comprobar_para_lectura();
    // The check a gate owes, on a connection of the bootstrap's own.
    void comprobar_en_conexion_propia();
    // A writer of this process met damage (`ComprobacionEnCurso::exigir`).
    void ante_dano();
    void ante_dano_de_lectura(const std::exception& error) noexcept;
    // Full checks, and readers' waits for the record's lock, end at once
    // until `reanudar`.
    void interrumpir();
    void reanudar();

    // Registers a write of this program through `con` (a connection of its
    // own without one); see bootstrap_bd.hpp.
    void registrar(SQLite::Database* con, Forma forma);
    // The same, from the observer of the commits and SQLite's checkpoint.
    void tras_confirmar(::sqlite3* con, const char* esquema);
    void punto_control(::sqlite3* con, const char* esquema);
    void registrar_al_salir();
    // DORVA's count of its commits, raised right before a COMMIT on `con`.
    void contar_confirmacion(sqlite3* con);

    // The watch of a commit to `archivo` (the commit's write lock held).
    void antes_de_confirmar(const char* archivo, const volatile void* indice);
    void despues_de_confirmar(const char* archivo, const volatile void* indice);

    // The bootstrap's questions.
    // The record's period when the preparation may leave every check to later:
    // the store is not checked here, refused, nor distrusted, and its record
    // vouches for it as it stands, its period not over.
    std::optional<registro::Periodo> vigente_sin_comprobar(const std::filesystem::path& bd);
    // This process may write after no more than the page check: it checked
    // the file itself, or its record vouches for it (a refused store is refused
    // by the check itself).
    bool basta_la_rapida(const std::filesystem::path& bd);
    // The store this thread's schema step created anew is DORVA's own: the
    // record names it from then on.
    void reconocer_nueva(const std::filesystem::path& bd);
    // Before this thread's schema step begins a store at `bd` (none stands
    // there, or one holding nothing): the id it will carry announced in a
    // record naming another.
    void anunciar_nueva(const std::filesystem::path& bd);
    // The store at `bd` holds nothing at all yet (a store whose first commit
    // a crash cut) beside a record that announced one begun here, or names
    // none: it is begun as a new one.
    bool por_empezar(const std::filesystem::path& bd);
    void empezar_arranque(std::thread::id ventana);  // the window's thread (`ventana`) starts the window
    void dejar_arranque_pendiente(const std::filesystem::path& bd);  // a check is owed to the worker
    void terminar_arranque();                                        // the worker's check answered
    bool es_hilo_ventana();
    void fijar_espera_ventana(std::function<void(const std::function<void()>&)> espera);

    // A page check beside the open transaction of the calling thread.
    void empezar_en_curso(std::thread::id hilo);
    void terminar_en_curso(std::thread::id hilo);
    // A write outside the log (`EscrituraDirecta`): whether the store was
    // vouched for before it, and its end.
    bool empezar_directa(const std::filesystem::path& bd);
    void terminar_directa();
    void registrar_directa(bool avalada);

    // Before a writer or a reader of the store; see bootstrap_bd.hpp.
    void pasar_para_escribir(const std::filesystem::path& bd);
    void pasar_para_leer(const std::filesystem::path& bd);

    bool vencer_comprobacion_de_paginas();
    int completas() const { return completas_.load(); }
    int rapidas() const { return rapidas_.load(); }
    int pliegues() const { return pliegues_.load(); }
    void olvidar();

private:
    Guardia() = default;

    std::unique_lock<std::mutex> tomar_revision();
    void tomar_turno(const std::filesystem::path& bd, std::optional<registro::TurnoVerificacion>& turno);
    Confianza copia();  // what this process trusts now, read under its mutex
    std::string revisar_completa(SQLite::Database& con, const std::filesystem::path& bd,
                                 const std::optional<Archivo>& archivo, bool aceptar_copia = false);
    std::string comprobar_paginas(SQLite::Database& con, const std::filesystem::path& bd,
                                  const std::optional<Archivo>& archivo, std::optional<registro::Periodo> vigente,
                                  const std::optional<registro::EstadoBase>& avalado,
                                  const std::optional<registro::EstadoWal>& plegado);
    void revisar_paginas(SQLite::Database& con, const std::filesystem::path& bd, const std::optional<Archivo>& archivo);
    std::string primera_respuesta(SQLite::Database& con, const char* pragma);
    [[noreturn]] void rechazar(const std::filesystem::path& bd, const std::optional<Archivo>& archivo,
                               const std::string& respuesta, registro::Verificacion verificacion);
    [[noreturn]] void rechazar_identidad(const std::optional<Archivo>& archivo, const std::string& error);
    [[noreturn]] void rechazar_perdida(const std::filesystem::path& bd, const std::optional<Archivo>& archivo,
                                       const registro::EstadoBase& base, const wal::Falta& falta,
                                       const std::optional<registro::Confirmado>& confirmado);
    void desconfiar(const std::filesystem::path& bd, bool forzar);
    void registrar_bajo_candado(::sqlite3* con, const char* esquema, Forma forma);
    void dejar_pendiente();

    std::mutex mutex_;  // guards `confianza_`, taken last, never held while waiting
    Confianza confianza_;
    std::mutex revision_;  // one check at a time
    std::atomic<bool> interrumpir_{false};
    std::atomic<int> completas_{0};  // full checks run by this process
    std::atomic<int> rapidas_{0};    // page checks run by this process
    std::atomic<int> pliegues_{0};   // folds of the log tried by this process
};

}  // namespace core::bootstrap_bd
