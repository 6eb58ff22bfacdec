#include "core/almacen/sqlite_context.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/almacen/sqlite_context_espera.hpp"
#include "core/almacen/sqlite_context_vfs.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/rutas.hpp"

namespace core::sqlite_context {

namespace {
thread_local int t_espera_minima = 0;

int espera_de(int pedida) { return std::max(pedida, t_espera_minima); }

// "PRAGMA journal_mode = WAL;" (its answer ignored). On a new store another
// process may be making its first write: SQLite answers the change "database
// is locked" at once, without its busy handler, so the change is asked again
// for as long as the connection would wait for a lock. A store in that mode
// already answers without a lock.
void poner_wal(SQLite::Database& con, int espera_ms) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
    for (;;) {
        try {
            SQLite::Statement modo(con, "PRAGMA journal_mode = WAL;");
            while (modo.executeStep()) {
            }
            return;
        } catch (const SQLite::Exception& e) {
            if ((e.getErrorCode() & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= limite) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::atomic<TrasConfirmar> g_tras_confirmar{nullptr};
std::atomic<TrasConfirmar> g_punto_control{nullptr};
std::atomic<AntesDeEscribir> g_antes_de_escribir{nullptr};
std::atomic<AntesDeLeer> g_antes_de_leer{nullptr};

// SQLite's own automatic checkpoint, which a write-ahead log hook replaces.
constexpr int PAGINAS_PUNTO_CONTROL = 1000;

int al_confirmar(void*, sqlite3* con, const char* esquema, int paginas) {
    if (const auto observador = g_tras_confirmar.load()) observador(con, esquema, paginas);
    if (paginas >= PAGINAS_PUNTO_CONTROL) {
        if (const auto punto = g_punto_control.load()) punto(con, esquema, paginas);
        else (void)sqlite3_wal_checkpoint_v2(con, esquema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

// The program installed its gate (and so its file layer) at start-up.
void exigir_guardia() {
    if (!g_antes_de_escribir.load() || !g_antes_de_leer.load() || !detalle::vfs_instalado())
        throw plataforma::ErrorEjecucion(
            "DORVA abrió la base de datos sin instalar su verificación al empezar (instalar_guardia); no se leyó ni "
            "se guardó nada.");
}

}  // namespace

EsperaMinima::EsperaMinima(int espera_ms) : anterior_(t_espera_minima) {
    t_espera_minima = std::max(t_espera_minima, espera_ms);
}

EsperaMinima::~EsperaMinima() { t_espera_minima = anterior_; }

int espera_minima() noexcept { return t_espera_minima; }

namespace {

std::mutex g_mutex_aviso;
AvisoEspera g_aviso;

// The busy timeout `con` waits on a lock, as SQLite holds it.
int espera_actual_de(sqlite3* con) {
    sqlite3_stmt* q = nullptr;
    int espera = ESPERA_PREDETERMINADA_MS;
    if (sqlite3_prepare_v2(con, "PRAGMA busy_timeout", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        espera = sqlite3_column_int(q, 0);
    sqlite3_finalize(q);
    return espera;
}
int espera_actual(SQLite::Database& con) { return espera_actual_de(con.getHandle()); }

bool hay_aviso() {
    std::lock_guard<std::mutex> l(g_mutex_aviso);
    return static_cast<bool>(g_aviso);
}

EsperaSinBloquear g_espera_sin_bloquear;
std::thread::id g_hilo_sin_bloquear;

// The wait of the calling thread, when it is the one that set it.
EsperaSinBloquear espera_sin_bloquear() {
    std::lock_guard<std::mutex> l(g_mutex_aviso);
    if (!g_espera_sin_bloquear || std::this_thread::get_id() != g_hilo_sin_bloquear) return {};
    return g_espera_sin_bloquear;
}

bool es_ocupada(const SQLite::Exception& e) { return (e.getErrorCode() & 0xff) == SQLITE_BUSY; }

}  // namespace

void fijar_aviso_de_espera(AvisoEspera aviso) {
    std::lock_guard<std::mutex> l(g_mutex_aviso);
    g_aviso = std::move(aviso);
}

namespace {
// Whole seconds, rounded up: the wait never ends before the time said.
std::string segundos_de(int espera_ms) { return std::to_string(std::max(1, (espera_ms + 999) / 1000)); }
}  // namespace

std::string mensaje_espera_escritura(int espera_ms) {
    return std::string(MENSAJE_ESPERA_ESCRITURA) + " Si no termina en " + segundos_de(espera_ms) +
           " s, el cambio no se guardará y DORVA lo dirá.";
}

std::string mensaje_aviso_registro(std::string_view quien) {
    return "Esperando a que " + std::string(quien) +
           " termine con el registro de integridad de la base de datos; se seguirá en cuanto termine.";
}

std::string mensaje_espera_registro(int espera_ms, std::string_view quien) {
    return mensaje_aviso_registro(quien) + " Si no termina en " + segundos_de(espera_ms) +
           " s, no se leerá ni se guardará nada y DORVA lo dirá.";
}

std::string mensaje_espera_verificacion(std::string_view quien_al_inicio, bool de_dorva) {
    return std::string(quien_al_inicio) +
           (de_dorva ? " está verificando la base de datos; se espera su respuesta."
                     : " retiene el turno de verificación de la base de datos (orbel_comercial.db.verificacion); se "
                       "espera a que lo suelte.");
}

EsperaSinBloquear espera_sin_bloquear_del_hilo() { return espera_sin_bloquear(); }

void fijar_espera_sin_bloquear(EsperaSinBloquear espera) {
    std::lock_guard<std::mutex> l(g_mutex_aviso);
    g_espera_sin_bloquear = std::move(espera);
    g_hilo_sin_bloquear = std::this_thread::get_id();
}

void avisar_espera(std::string_view motivo) noexcept {
    AvisoEspera aviso;
    {
        std::lock_guard<std::mutex> l(g_mutex_aviso);
        aviso = g_aviso;
    }
    try {
        if (aviso) aviso(motivo);
    } catch (...) {
        // a listener's failure is no failure of the write
    }
}

void fijar_tras_confirmar(TrasConfirmar observador) { g_tras_confirmar = observador; }

void fijar_punto_control(TrasConfirmar punto) { g_punto_control = punto; }

void fijar_antes_de_escribir(AntesDeEscribir guardia) { g_antes_de_escribir = guardia; }

namespace {
std::atomic<void (*)(sqlite3*)> g_contar{nullptr};
std::atomic<void (*)()> g_soltar{nullptr};
}  // namespace

void fijar_contador_confirmaciones(ContadorConfirmaciones contador) {
    g_contar = contador.contar;
    g_soltar = contador.soltar;
}

void confirmar(SQLite::Database& con) {
    struct Soltar {
        ~Soltar() {
            if (const auto soltar = g_soltar.load()) soltar();
        }
    } soltar;
    sqlite3* db = con.getHandle();
    if (const auto contar = g_contar.load();
        contar && sqlite3_get_autocommit(db) == 0 && sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE)
        contar(db);
    con.exec("COMMIT");
}

void fijar_antes_de_leer(AntesDeLeer guardia) { g_antes_de_leer = guardia; }

SQLite::Database abrir_lectura_escritura(const std::filesystem::path& ruta, const OpcionesEscritura& opciones) {
    int banderas = SQLite::OPEN_READWRITE | SQLITE_OPEN_URI;
    if (opciones.crear) banderas |= SQLite::OPEN_CREATE;
    if (opciones.un_hilo) banderas |= SQLITE_OPEN_NOMUTEX;
    exigir_guardia();
    // Always an absolute path, so it can never be read as a "file:" URI.
    SQLite::Database con(std::filesystem::absolute(ruta).string(), banderas, espera_de(opciones.espera_ms),
                         detalle::NOMBRE_VFS);
    sqlite3_commit_hook(con.getHandle(), &detalle::al_empezar_confirmacion, con.getHandle());
    if (opciones.claves_foraneas) con.exec("PRAGMA foreign_keys = ON;");
    if (opciones.wal) poner_wal(con, espera_de(opciones.espera_ms));
    sqlite3_wal_hook(con.getHandle(), &al_confirmar, nullptr);
    // The store file changes only through the checkpoints the hook and the
    // bootstrap make (which follow its state), never in silence when the
    // last connection closes.
    sqlite3_db_config(con.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (const auto guardia = g_antes_de_escribir.load()) guardia(con.getHandle());
    return con;
}

SQLite::Database abrir_existente(const std::filesystem::path& ruta, std::string_view mensaje_si_falta,
                                 const OpcionesEscritura& opciones) {
    if (!std::filesystem::exists(ruta)) {
        throw plataforma::ErrorArchivoNoEncontrado(std::string(mensaje_si_falta) + ruta.string());
    }
    auto sin_crear = opciones;
    sin_crear.crear = false;
    return abrir_lectura_escritura(ruta, sin_crear);
}

DimensionLectura dimension_lectura(std::int64_t bytes_archivo) {
    constexpr std::int64_t MIB = 1024 * 1024;
    const std::int64_t bytes = std::max<std::int64_t>(0, bytes_archivo);
    DimensionLectura d;
    // The file grows while a reader is open (an import, a run): 64 MiB of
    // room, in whole MiB.
    d.mmap_bytes = (bytes / MIB + 64) * MIB;
    d.cache_kib = std::clamp<std::int64_t>(bytes / 4 / 1024, 2000, 65536);
    return d;
}

namespace {

// The reader's dimensions for the store file at `ruta` (an unreadable size as 0).
DimensionLectura dimension_de(const std::filesystem::path& ruta) {
    std::error_code error;
    const auto tamano = std::filesystem::file_size(ruta, error);
    return dimension_lectura(error ? 0 : static_cast<std::int64_t>(tamano));
}

}  // namespace

void dimensionar_lectura(SQLite::Database& con, const std::filesystem::path& ruta) {
    const DimensionLectura d = dimension_de(ruta);
    // Numbers the program computes: PRAGMA takes no bound parameters. These
    // pragmas read the schema; a store whose schema cannot be read keeps
    // SQLite's defaults here and reports its error to the query that needs it.
    const std::string sql = "PRAGMA mmap_size = " + std::to_string(d.mmap_bytes) + "; PRAGMA cache_size = -" +
                            std::to_string(d.cache_kib) + ";";
    (void)sqlite3_exec(con.getHandle(), sql.c_str(), nullptr, nullptr, nullptr);
}

SQLite::Database abrir_solo_lectura(const std::filesystem::path& ruta, const OpcionesLectura& opciones) {
    exigir_guardia();
    g_antes_de_leer.load()(ruta);
    SQLite::Database con(plataforma::uri_solo_lectura(ruta, opciones.parametros_uri),
                         SQLite::OPEN_READONLY | SQLITE_OPEN_URI, espera_de(opciones.espera_ms));
    dimensionar_lectura(con, ruta);
    if (opciones.query_only) con.exec("PRAGMA query_only = ON");
    return con;
}

SQLite::Database abrir_lector(const std::filesystem::path& ruta, int espera_ms) {
    OpcionesLectura opciones;
    opciones.espera_ms = espera_ms;
    return abrir_solo_lectura(ruta, opciones);
}

SQLite::Database abrir_lector_existente(const std::filesystem::path& ruta, std::string_view mensaje_si_falta,
                                        int espera_ms, bool query_only) {
    const auto absoluta = std::filesystem::absolute(ruta);
    if (!std::filesystem::is_regular_file(absoluta))
        throw plataforma::ErrorArchivoNoEncontrado(std::string(mensaje_si_falta) + absoluta.string());
    OpcionesLectura opciones;
    opciones.espera_ms = espera_ms;
    opciones.query_only = query_only;
    return abrir_solo_lectura(absoluta, opciones);
}

SQLite::Database abrir_escritor(const std::filesystem::path& ruta) {
    return abrir_lectura_escritura(ruta, {.crear = true, .claves_foraneas = true, .wal = true});
}

SQLite::Database abrir_analisis(const std::filesystem::path& ruta, std::string_view mensaje_si_falta) {
    return abrir_existente(
        ruta, mensaje_si_falta,
        {.crear = false, .claves_foraneas = true, .wal = false, .espera_ms = ESPERA_ANALISIS_MS, .un_hilo = true});
}

void dimensionar_cache_escritura(SQLite::Database& con, const std::filesystem::path& ruta) {
    const DimensionLectura d = dimension_de(ruta);
    con.exec("PRAGMA cache_size = -" + std::to_string(d.cache_kib));
    con.exec("PRAGMA mmap_size = " + std::to_string(d.mmap_bytes));
}

namespace {

bool es_identificador_simple(std::string_view nombre) {
    if (nombre.empty()) return false;
    for (std::size_t i = 0; i < nombre.size(); ++i) {
        const char c = nombre[i];
        const bool letra = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digito = c >= '0' && c <= '9';
        if (!letra && !(digito && i > 0)) return false;
    }
    return true;
}

const char* sentencia_inicio(Transaccion::Modo modo) {
    switch (modo) {
        case Transaccion::Modo::inmediata: return "BEGIN IMMEDIATE";
        case Transaccion::Modo::exclusiva: return "BEGIN EXCLUSIVE";
        case Transaccion::Modo::diferida: break;
    }
    return "BEGIN";
}

}  // namespace

void adjuntar(SQLite::Database& con, const std::filesystem::path& ruta, std::string_view alias, bool solo_lectura) {
    if (!es_identificador_simple(alias)) {
        throw plataforma::ErrorValor("Alias de base adjunta no válido: " + std::string(alias));
    }
    const std::string uri = solo_lectura ? plataforma::uri_solo_lectura(ruta) : plataforma::uri_archivo(ruta, "");
    SQLite::Statement st(con, "ATTACH DATABASE ? AS " + std::string(alias));
    st.bind(1, uri);
    st.exec();
}

void paso_de_esquema(SQLite::Database& con, const std::function<void()>& pasos) {
    {
        Transaccion lectura(con, Transaccion::Modo::diferida);
        bool escribe = true;
        try {
            pasos();
            escribe = sqlite3_txn_state(con.getHandle(), "main") == SQLITE_TXN_WRITE;
        } catch (const std::exception&) {
            // Run again below, where it waits for the lock and speaks for itself.
        }
        if (!escribe) {
            lectura.confirmar();
            return;
        }
    }  // rolled back unwritten
    Transaccion escritura(con, Transaccion::Modo::inmediata);
    pasos();
    escritura.confirmar();
}

bool en_transaccion(const SQLite::Database& con) noexcept { return sqlite3_get_autocommit(con.getHandle()) == 0; }

std::string citar_identificador(std::string_view nombre) {
    std::string r = "\"";
    for (char c : nombre) {
        if (c == '"') r += '"';
        r += c;
    }
    r += '"';
    return r;
}

namespace detalle {

namespace {

// Empties the log of every database on `con` (a checkpoint that also cuts
// the log file to nothing), waiting for nobody: a reader or writer of
// another connection keeps it as it is. Commits the log still held are
// copied into their file first, as any checkpoint copies them.
void vaciar_log_tras_deshacer(sqlite3* c) noexcept {
    if (sqlite3_get_autocommit(c) == 0) return;
    const int espera = espera_actual_de(c);
    sqlite3_busy_timeout(c, 0);
    for (int i = 0;; ++i) {
        const char* esquema = sqlite3_db_name(c, i);
        if (!esquema) break;
        if (i == 1) continue;  // temp
        (void)sqlite3_wal_checkpoint_v2(c, esquema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    sqlite3_busy_timeout(c, espera);
}

// A writer's transaction of the thread that waits without blocking: each try
// takes the lock or answers busy at once, and the thread's wait asks again
// until the connection's own busy timeout has passed.
void comenzar_sin_bloquear(SQLite::Database& con, const char* inicio, const EsperaSinBloquear& esperar) {
    const int espera = espera_actual(con);
    struct Restaurar {
        sqlite3* con;
        int espera;
        ~Restaurar() { sqlite3_busy_timeout(con, espera); }
    } restaurar{con.getHandle(), espera};
    sqlite3_busy_timeout(con.getHandle(), 0);
    try {
        con.exec(inicio);
        return;
    } catch (const SQLite::Exception& e) {
        if (!es_ocupada(e) || espera <= 0) throw;
    }
    const auto desde = std::chrono::steady_clock::now();
    const auto limite = desde + std::chrono::milliseconds(espera);
    const std::string mensaje = mensaje_espera_escritura(espera);
    bool tomado = false;
    bool avisado = false;
    std::exception_ptr error;
    struct Fin {
        const bool& avisado;
        ~Fin() {
            if (avisado) avisar_espera("");
        }
    } fin{avisado};
    esperar(mensaje, [&]() -> Intento {
        if (tomado) return Intento::tomado;
        if (error) return Intento::sin_tomar;
        try {
            con.exec(inicio);
            tomado = true;
            return Intento::tomado;
        } catch (const SQLite::Exception& e) {
            if (!es_ocupada(e) || std::chrono::steady_clock::now() >= limite) {
                error = std::current_exception();
                return Intento::sin_tomar;
            }
        } catch (...) {
            error = std::current_exception();
            return Intento::sin_tomar;
        }
        if (!avisado && std::chrono::steady_clock::now() - desde >= std::chrono::milliseconds(AVISO_ESPERA_MS)) {
            avisado = true;
            avisar_espera(mensaje);
        }
        return Intento::esperar;
    });
    if (error) std::rethrow_exception(error);
    if (tomado) return;
    // A wait that returned before its answer: the rest of the time in SQLite.
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    sqlite3_busy_timeout(con.getHandle(), static_cast<int>(std::max<std::int64_t>(0, resto.count())));
    con.exec(inicio);
}

}  // namespace

void comenzar(SQLite::Database& con, Transaccion::Modo modo) {
    const char* inicio = sentencia_inicio(modo);
    if (modo != Transaccion::Modo::diferida) {
        if (const EsperaSinBloquear esperar = espera_sin_bloquear()) {
            comenzar_sin_bloquear(con, inicio, esperar);
            return;
        }
    }
    // A writer's transaction takes the write lock as it begins: held by
    // another process past a moment, the wait goes on saying why.
    const int espera = modo == Transaccion::Modo::diferida || !hay_aviso() ? 0 : espera_actual(con);
    if (espera <= AVISO_ESPERA_MS) {
        con.exec(inicio);
        return;
    }
    struct Restaurar {
        sqlite3* con;
        int espera;
        ~Restaurar() { sqlite3_busy_timeout(con, espera); }
    } restaurar{con.getHandle(), espera};
    sqlite3_busy_timeout(con.getHandle(), AVISO_ESPERA_MS);
    try {
        con.exec(inicio);
        return;
    } catch (const SQLite::Exception& e) {
        if ((e.getErrorCode() & 0xff) != SQLITE_BUSY) throw;
    }
    struct Fin {
        ~Fin() { avisar_espera(""); }
    } fin;
    avisar_espera(mensaje_espera_escritura(espera));
    sqlite3_busy_timeout(con.getHandle(), espera - AVISO_ESPERA_MS);
    con.exec(inicio);
}

void deshacer_si_abierta(SQLite::Database& con) noexcept {
    sqlite3* c = con.getHandle();
    // A write a full disk cut (SQLite may have rolled it back already) left
    // its pages in the log past its last commit, where no reader reads them:
    // the log gives their room back to the disk once it is rolled back, so
    // that the store reads as before (a reader that rebuilds the log's index
    // needs room for it) and the user's freed space is not taken by it.
    const bool lleno = (sqlite3_errcode(c) & 0xff) == SQLITE_FULL;
    if (en_transaccion(con)) (void)sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
    if (lleno) vaciar_log_tras_deshacer(c);
}

void deshacer_hasta_punto(SQLite::Database& con, const char* punto) noexcept {
    const std::string deshacer = std::string("ROLLBACK TO ") + punto;
    const std::string liberar = std::string("RELEASE ") + punto;
    (void)sqlite3_exec(con.getHandle(), deshacer.c_str(), nullptr, nullptr, nullptr);
    (void)sqlite3_exec(con.getHandle(), liberar.c_str(), nullptr, nullptr, nullptr);
}

void confirmar_o_deshacer(SQLite::Database& con) {
    if (!en_transaccion(con)) return;
    try {
        sqlite_context::confirmar(con);
    } catch (...) {
        deshacer_si_abierta(con);
        throw;
    }
}

}  // namespace detalle

Transaccion::Transaccion(SQLite::Database& con, Modo modo) : con_(con) {
    detalle::comenzar(con_, modo);
    activa_ = true;
}

Transaccion::~Transaccion() { deshacer(); }

void Transaccion::confirmar() {
    if (!activa_) return;
    activa_ = false;
    detalle::confirmar_o_deshacer(con_);
}

void Transaccion::deshacer() noexcept {
    if (!activa_) return;
    activa_ = false;
    detalle::deshacer_si_abierta(con_);
}

}  // namespace core::sqlite_context
