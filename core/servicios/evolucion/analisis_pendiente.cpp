#include "core/servicios/evolucion/analisis_pendiente.hpp"

#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/almacen/database.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::analisis_pendiente {

namespace {

std::optional<std::string> texto_unico(SQLite::Database& con, const char* sql, std::int64_t empresa_id) {
    SQLite::Statement s(con, sql);
    s.bind(1, static_cast<int64_t>(empresa_id));
    if (s.executeStep() && !s.getColumn(0).isNull()) return s.getColumn(0).getString();
    return std::nullopt;
}

bool tiene_tabla_analisis(SQLite::Database& con) {
    SQLite::Statement s(con, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='analisis_cargas'");
    return s.executeStep();
}

std::filesystem::path ruta_candado();

// The loads of the analysis table still waiting, of one company or of all.
std::vector<CargaPorAnalizar> cargas_por_analizar(SQLite::Database& con, std::optional<std::int64_t> empresa_id,
                                                  std::optional<std::int64_t> antes_de) {
    std::vector<CargaPorAnalizar> r;
    bool corriendo = false;
    bool consultado = false;
    SQLite::Statement s(con, std::string("SELECT carga_id, empresa_id, estado_analisis FROM analisis_cargas WHERE "
                                         "estado_analisis IN ('PENDIENTE','ERROR','PROCESANDO') AND carga_id IS NOT "
                                         "NULL") +
                                 (empresa_id ? " AND empresa_id=?1" : "") + (antes_de ? " AND carga_id<?2" : "") +
                                 " ORDER BY carga_id");
    if (empresa_id) s.bind(1, static_cast<int64_t>(*empresa_id));
    if (antes_de) s.bind(2, static_cast<int64_t>(*antes_de));
    while (s.executeStep()) {
        CargaPorAnalizar c;
        c.carga_id = s.getColumn(0).getInt64();
        c.empresa_id = s.getColumn(1).isNull() ? 0 : s.getColumn(1).getInt64();
        if (s.getColumn(2).getString() != "ERROR") {
            if (!consultado) corriendo = hay_analisis_en_curso();
            consultado = true;
            c.en_curso = corriendo;
        }
        r.push_back(c);
    }
    return r;
}

std::filesystem::path ruta_candado() { return core::database::DB_PATH().string() + ".analisis"; }

}  // namespace

namespace {

// The turn within this process: the thread that holds it, how many times it
// took it, and the locked file.
std::mutex g_turno;
std::condition_variable g_turno_libre;
std::thread::id g_dueno;
int g_veces = 0;
int g_fd = -1;          // the turn's file, locked
int g_fd_carpeta = -1;  // the store's folder, locked

thread_local const AvisosTurno* t_avisos = nullptr;

// How often a wait asks whether it was cancelled.
constexpr auto PAUSA_ESPERA = std::chrono::milliseconds(50);

// The wait told once, naming the holder `titular`.
void avisar(const std::function<void(const std::string&)>& al_esperar, bool& avisado,
            const std::optional<plataforma::Titular>& titular) {
    if (avisado || !al_esperar) return;
    avisado = true;
    try {
        al_esperar(mensaje_espera_turno(titular));
    } catch (...) {
        // a progress text never stops the wait
    }
}

bool cancelado(const std::function<bool()>& cancelada) {
    try {
        return cancelada && cancelada();
    } catch (...) {
        return true;
    }
}

// The turn's file cannot serve: `error` is the system's error number.
[[noreturn]] void sin_turno(const std::filesystem::path& candado, int error) {
    std::string motivo;
    switch (error) {
        case EISDIR: motivo = "en esa ruta hay una carpeta"; break;
        case EACCES:
        case EPERM: motivo = "DORVA no tiene permiso para escribir ese archivo"; break;
        case EROFS: motivo = "la carpeta de datos es de solo lectura"; break;
        default: motivo = "el sistema no permite abrirlo ni bloquearlo (error " + std::to_string(error) + ")"; break;
    }
    throw plataforma::ErrorSistema(
        "DORVA no puede tomar el turno de las cargas en '" + candado.string() + "': " + motivo +
        ". Sin ese turno otro proceso podría guardar o analizar a la vez; revisa esa ruta y vuelve a intentarlo.");
}

// The turn's file, open for locking; raises when it cannot be.
int abrir_candado(const std::filesystem::path& candado) {
    std::error_code ec;
    std::filesystem::create_directories(candado.parent_path(), ec);
    const int fd = ::open(candado.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) sin_turno(candado, errno);
    return fd;
}

// The store's folder, open for locking; raises when it cannot be.
int abrir_carpeta(const std::filesystem::path& candado) {
    const int fd = ::open(candado.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) sin_turno(candado.parent_path(), errno);
    return fd;
}

// True when `ruta` names the file open as `fd`.
bool nombra(int fd, const std::filesystem::path& ruta) {
    struct stat abierto {
    }, nombrado{};
    return ::fstat(fd, &abierto) == 0 && ::stat(ruta.c_str(), &nombrado) == 0 && abierto.st_dev == nombrado.st_dev &&
           abierto.st_ino == nombrado.st_ino;
}

// Waits for the exclusive lock of `fd` (`ruta` for the error), telling the
// wait once and asking for its cancel meanwhile.
void esperar_candado(int fd, const std::filesystem::path& ruta,
                     const std::function<void(const std::string&)>& al_esperar, bool& avisado,
                     const std::function<bool()>& cancelada) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) sin_turno(ruta, errno);
        if (!avisado) avisar(al_esperar, avisado, plataforma::titular_de(ruta));
        if (cancelado(cancelada)) throw TurnoCancelado();
        std::this_thread::sleep_for(PAUSA_ESPERA);
    }
}

// True when `fd` is locked by someone else (probed without taking it).
bool ocupado(int fd, const std::filesystem::path& ruta) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const int error = errno;
    if (rc == 0) (void)::flock(fd, LOCK_UN);
    else if (error != EWOULDBLOCK) sin_turno(ruta, error);
    return rc != 0;
}

}  // namespace

std::string mensaje_espera_turno(const std::optional<plataforma::Titular>& titular) {
    const std::string quien = plataforma::quien_es(titular);
    return titular && titular->de_dorva
               ? "Esperando a que " + quien + " termine de guardar o analizar una carga…"
               : "Esperando a que " + quien + " suelte el turno de las cargas de la base de datos…";
}

TurnoCancelado::TurnoCancelado()
    : plataforma::ErrorEjecucion("Se canceló la espera del turno de las cargas; no se guardó información.") {}

AvisosTurno::AvisosTurno(std::function<void(const std::string&)> al_esperar_, std::function<bool()> cancelada_)
    : anterior_(t_avisos), al_esperar(std::move(al_esperar_)), cancelada(std::move(cancelada_)) {
    t_avisos = this;
}

AvisosTurno::~AvisosTurno() { t_avisos = anterior_; }

TurnoCargas::TurnoCargas(const std::function<void(const std::string&)>& al_esperar_propio,
                         const std::function<bool()>& cancelada_propia) {
    const auto& al_esperar = al_esperar_propio || !t_avisos ? al_esperar_propio : t_avisos->al_esperar;
    const auto& cancelada = cancelada_propia || !t_avisos ? cancelada_propia : t_avisos->cancelada;
    const auto yo = std::this_thread::get_id();
    bool avisado = false;
    {
        std::unique_lock<std::mutex> g(g_turno);
        if (g_veces > 0 && g_dueno == yo) {
            ++g_veces;
            return;
        }
        // Another thread of this very process holds it (the window's analysis, say).
        if (g_veces > 0)
            avisar(al_esperar, avisado, plataforma::Titular{static_cast<long>(::getpid()), "", true, true});
        while (!g_turno_libre.wait_for(g, PAUSA_ESPERA, [] { return g_veces == 0; })) {
            if (cancelado(cancelada)) throw TurnoCancelado();
        }
        g_dueno = yo;
        g_veces = 1;
    }
    // Another process: its locks, waited for outside the process' own mutex
    // (beside the store, whose folder a first import may not have made yet).
    // The turn's file is locked while the path still names it: a file
    // removed or replaced while its lock was awaited is locked again under
    // its new name. A file removed while its holder holds it would let a
    // second process lock a new one beside it: the store's folder is locked
    // too, after the file, and that lock no removal of a file lets go. Any
    // failure gives the turn back within the process and raises.
    const auto soltar = [] {
        std::lock_guard<std::mutex> g(g_turno);
        g_veces = 0;
        g_dueno = {};
        g_turno_libre.notify_all();
    };
    const std::filesystem::path candado = ruta_candado();
    int fd = -1, carpeta = -1;
    try {
        for (;;) {
            fd = abrir_candado(candado);
            esperar_candado(fd, candado, al_esperar, avisado, cancelada);
            if (nombra(fd, candado)) break;
            ::close(fd);
            fd = -1;
        }
        carpeta = abrir_carpeta(candado);
        esperar_candado(carpeta, candado.parent_path(), al_esperar, avisado, cancelada);
    } catch (...) {
        if (carpeta >= 0) ::close(carpeta);
        if (fd >= 0) ::close(fd);
        soltar();
        throw;
    }
    std::lock_guard<std::mutex> g(g_turno);
    g_fd = fd;
    g_fd_carpeta = carpeta;
}

TurnoCargas::~TurnoCargas() {
    std::lock_guard<std::mutex> g(g_turno);
    if (--g_veces > 0) return;
    // Closing releases the locks: the folder's first, as they were taken.
    if (g_fd_carpeta >= 0) ::close(g_fd_carpeta);
    if (g_fd >= 0) ::close(g_fd);
    g_fd_carpeta = -1;
    g_fd = -1;
    g_dueno = {};
    g_turno_libre.notify_all();
}

bool hay_analisis_en_curso() {
    std::lock_guard<std::mutex> g(g_turno);
    if (g_veces > 0) return g_dueno != std::this_thread::get_id();
    const auto candado = ruta_candado();
    const int fd = abrir_candado(candado);
    int carpeta = -1;
    try {
        // Either lock held: an earlier version holds the file's alone, and a
        // holder whose file was removed holds the folder's.
        bool r = ocupado(fd, candado);
        if (!r) {
            carpeta = abrir_carpeta(candado);
            r = ocupado(carpeta, candado.parent_path());
            ::close(carpeta);
        }
        ::close(fd);
        return r;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::optional<plataforma::Titular> titular_del_turno() {
    {
        std::lock_guard<std::mutex> g(g_turno);
        if (g_veces > 0)
            return g_dueno == std::this_thread::get_id()
                       ? std::nullopt
                       : std::optional(plataforma::Titular{static_cast<long>(::getpid()), "", true, true});
    }
    const auto candado = ruta_candado();
    if (auto t = plataforma::titular_de(candado)) return t;
    return plataforma::titular_de(candado.parent_path());
}

EstadoAnalisis leer_estado_analisis(std::int64_t empresa_id) {
    EstadoAnalisis r;
    const std::filesystem::path ruta = core::database::DB_PATH();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ruta, ec)) return r;
    SQLite::Database con = core::sqlite_context::abrir_lector(ruta);
    const bool hay_analisis = tiene_tabla_analisis(con);
    if (hay_analisis) {
        // A load left PROCESANDO with no analysis running was cut short.
        for (const CargaPorAnalizar& c : cargas_por_analizar(con, empresa_id, std::nullopt))
            (c.en_curso ? r.cargas_en_curso : r.cargas_pendientes).push_back(c.carga_id);
        if (!r.cargas_en_curso.empty()) r.titular_del_turno = titular_del_turno();
    }
    // The recalculation cuts at the latest real sale: a cancelled or bonus line
    // after it must not call for a new run at every start.
    r.ultima_venta = texto_unico(con,
                                 ("SELECT MAX(date(v.fecha)) FROM ventas v WHERE v.empresa_id=? AND " +
                                  clasificacion_comercial_ventas_v1::clausula_venta_real("v"))
                                     .c_str(),
                                 empresa_id);
    r.ultimo_corte =
        texto_unico(con, "SELECT MAX(date(fecha_corte_datos)) FROM ejecuciones_orbel WHERE empresa_id=?", empresa_id);
    return r;
}

std::vector<CargaPorAnalizar> leer_cargas_por_analizar(std::optional<std::int64_t> antes_de) {
    const std::filesystem::path ruta = core::database::DB_PATH();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ruta, ec)) return {};
    SQLite::Database con = core::sqlite_context::abrir_lector(ruta);
    if (!tiene_tabla_analisis(con)) return {};
    return cargas_por_analizar(con, std::nullopt, antes_de);
}

bool corte_atrasado(const EstadoAnalisis& estado) {
    if (!estado.ultima_venta) return false;
    return !estado.ultimo_corte || estado.ultima_venta->substr(0, 10) > estado.ultimo_corte->substr(0, 10);
}

}  // namespace core::servicios::analisis_pendiente
