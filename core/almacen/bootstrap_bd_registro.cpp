#include "core/almacen/bootstrap_bd_registro.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <vector>

#include "core/plataforma/fechas.hpp"

namespace core::bootstrap_bd::registro {

namespace {

constexpr std::string_view MARCA_AVAL = "integridad-ok-v3";
// The same with the commits of the log after the period.
constexpr std::string_view MARCA_AVAL_WAL = "integridad-ok-v4";
// The same with the commits a fold left in the log, copied into the file.
constexpr std::string_view MARCA_AVAL_PLEGADO = "integridad-ok-v5";
constexpr std::string_view MARCA_RECHAZO = "integridad-danada-v2";
constexpr std::string_view NOMBRE_COMPLETA = "integrity_check";
constexpr std::string_view NOMBRE_PAGINAS = "quick_check";
// Far more than any line the program writes: a longer record is not one.
constexpr std::size_t MAXIMO_TEXTO = 512;
constexpr std::int64_t NANOS = 1000000000;

// The blank-separated fields of the record's one line, or nothing when the
// text is not one line of single blanks between non-empty fields.
std::optional<std::vector<std::string_view>> campos_de(std::string_view texto) {
    if (texto.empty() || texto.back() != '\n') return std::nullopt;
    texto.remove_suffix(1);
    std::vector<std::string_view> campos;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= texto.size(); ++i) {
        if (i < texto.size() && texto[i] != ' ') {
            const unsigned char c = static_cast<unsigned char>(texto[i]);
            if (c < 0x21 || c > 0x7e) return std::nullopt;
            continue;
        }
        if (i == inicio) return std::nullopt;  // an empty field: a doubled, leading or trailing blank
        campos.push_back(texto.substr(inicio, i - inicio));
        inicio = i + 1;
    }
    return campos;
}

// A field of plain decimal digits that fits `T` whole.
template <class T>
bool numero(std::string_view campo, T& valor) {
    if (campo.empty() || campo.size() > 20) return false;
    for (const char c : campo)
        if (c < '0' || c > '9') return false;
    const auto [fin, error] = std::from_chars(campo.data(), campo.data() + campo.size(), valor);
    return error == std::errc() && fin == campo.data() + campo.size();
}

bool leer_estado(const std::vector<std::string_view>& c, std::size_t desde, EstadoArchivo& e) {
    return numero(c[desde], e.dispositivo) && numero(c[desde + 1], e.nodo) && numero(c[desde + 2], e.bytes) &&
           numero(c[desde + 3], e.modificado_s) && numero(c[desde + 4], e.modificado_ns) &&
           numero(c[desde + 5], e.cambiado_s) && numero(c[desde + 6], e.cambiado_ns) && e.modificado_ns < NANOS &&
           e.cambiado_ns < NANOS;
}

std::string texto_estado(const EstadoArchivo& e) {
    return std::to_string(e.dispositivo) + ' ' + std::to_string(e.nodo) + ' ' + std::to_string(e.bytes) + ' ' +
           std::to_string(e.modificado_s) + ' ' + std::to_string(e.modificado_ns) + ' ' + std::to_string(e.cambiado_s) +
           ' ' + std::to_string(e.cambiado_ns);
}

}  // namespace

std::optional<EstadoArchivo> estado_de(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
    return EstadoArchivo{static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
                         static_cast<std::int64_t>(st.st_size),         static_cast<std::int64_t>(st.st_mtim.tv_sec),
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_ctim.tv_sec),
                         static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

std::int64_t ahora_s() { return core::plataforma::instante_ahora(); }

bool Periodo::vencido() const {
    const std::int64_t edad = ahora_s() - completa_s;
    return edad < 0 || edad >= SEGUNDOS_ENTRE_COMPLETAS || escrituras >= ESCRITURAS_ENTRE_COMPLETAS;
}

bool Periodo::rapida_al_dia() const {
    const std::int64_t edad = ahora_s() - rapida_s;
    return rapida_s > 0 && edad >= 0 && edad < SEGUNDOS_ENTRE_RAPIDAS;
}

bool mismo_contenido(const EstadoBase& a, const std::optional<EstadoWal>& plegado, const EstadoBase& b) {
    if (a == b) return true;
    const auto sin_nada_mas = [&](const EstadoWal& w) { return w.vacio() || w == *plegado; };
    return plegado && a.archivo == b.archivo && sin_nada_mas(a.wal) && sin_nada_mas(b.wal);
}

std::string linea(const Aval& a) {
    const bool plegado = a.wal.vacio() && a.plegado && !a.plegado->vacio();
    const EstadoWal& wal = plegado ? *a.plegado : a.wal;
    std::string r = std::string(plegado       ? MARCA_AVAL_PLEGADO
                                : wal.vacio() ? MARCA_AVAL
                                              : MARCA_AVAL_WAL) +
                    ' ' + texto_estado(a.estado) + ' ' + std::to_string(a.periodo.completa_s) + ' ' +
                    std::to_string(a.periodo.escrituras) + ' ' + std::to_string(a.periodo.rapida_s);
    if (!wal.vacio()) {
        for (const std::uint32_t v : {wal.sal1, wal.sal2, wal.marco, wal.suma1, wal.suma2})
            r += ' ' + std::to_string(v);
    }
    return r + '\n';
}

std::string linea(const Rechazo& r) {
    return std::string(MARCA_RECHAZO) + ' ' + texto_estado(r.estado) + ' ' +
           std::string(r.verificacion == Verificacion::completa ? NOMBRE_COMPLETA : NOMBRE_PAGINAS) + '\n';
}

std::optional<Aval> leer_aval(std::string_view texto) {
    const auto c = campos_de(texto);
    if (!c) return std::nullopt;
    const bool plegado = c->size() == 16 && (*c)[0] == MARCA_AVAL_PLEGADO;
    const bool con_wal = plegado || (c->size() == 16 && (*c)[0] == MARCA_AVAL_WAL);
    if (!con_wal && (c->size() != 11 || (*c)[0] != MARCA_AVAL)) return std::nullopt;
    Aval a;
    if (!leer_estado(*c, 1, a.estado) || !numero((*c)[8], a.periodo.completa_s) ||
        !numero((*c)[9], a.periodo.escrituras) || !numero((*c)[10], a.periodo.rapida_s))
        return std::nullopt;
    EstadoWal wal;
    if (con_wal && !(numero((*c)[11], wal.sal1) && numero((*c)[12], wal.sal2) && numero((*c)[13], wal.marco) &&
                     numero((*c)[14], wal.suma1) && numero((*c)[15], wal.suma2) && !wal.vacio()))
        return std::nullopt;
    if (plegado) a.plegado = wal;
    else a.wal = wal;
    return a;
}

std::optional<Rechazo> leer_rechazo(std::string_view texto) {
    const auto c = campos_de(texto);
    if (!c || c->size() != 9 || (*c)[0] != MARCA_RECHAZO) return std::nullopt;
    Rechazo r;
    if (!leer_estado(*c, 1, r.estado)) return std::nullopt;
    if ((*c)[8] == NOMBRE_COMPLETA) r.verificacion = Verificacion::completa;
    else if ((*c)[8] == NOMBRE_PAGINAS) r.verificacion = Verificacion::paginas;
    else return std::nullopt;
    return r;
}

std::string mensaje_rechazo(Verificacion verificacion) {
    return verificacion == Verificacion::completa
               ? "SQLite integrity_check: la verificación completa de una sesión anterior encontró la base dañada "
                 "y no ha cambiado desde entonces (dorva-consola verificar la repite)."
               : "SQLite quick_check: la comprobación de páginas de una sesión anterior encontró la base dañada "
                 "y no ha cambiado desde entonces (dorva-consola verificar la repite).";
}

std::filesystem::path ruta_registro(const std::filesystem::path& bd) { return bd.string() + ".integridad"; }

// ---- the lock

struct CandadoRegistro::Tomado {
    std::string ruta;
    int fd = -1;
    bool exclusivo = false;
    bool escribible = false;
    Tomado* anterior = nullptr;  // the thread's other locks, of other records
};

namespace {

thread_local CandadoRegistro::Tomado* t_tomados = nullptr;

bool bloquear(int fd, int operacion, bool esperar) {
    if (!esperar) operacion |= LOCK_NB;
    int rc;
    while ((rc = ::flock(fd, operacion)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

}  // namespace

namespace {

// True when `ruta` names the file open as `fd` (it was neither removed nor
// replaced since it was opened).
bool mismo_archivo(int fd, const std::string& ruta) {
    struct stat abierto {
    }, nombrado{};
    return ::fstat(fd, &abierto) == 0 && ::stat(ruta.c_str(), &nombrado) == 0 && abierto.st_dev == nombrado.st_dev &&
           abierto.st_ino == nombrado.st_ino;
}

}  // namespace

CandadoRegistro::CandadoRegistro(const std::filesystem::path& bd, Modo modo, bool esperar) {
    const std::string ruta = ruta_registro(bd).string();
    const bool exclusivo = modo == Modo::exclusivo;
    for (Tomado* t = t_tomados; t; t = t->anterior) {
        if (t->ruta != ruta) continue;
        // Raising a shared lock lets it go before the exclusive one is
        // granted: another process could change the record in between.
        if (exclusivo && !t->exclusivo) return;
        tomado_ = t;
        return;
    }
    for (;;) {
        bool escribible = true;
        int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            escribible = false;
            fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0) return;
        if (!bloquear(fd, exclusivo ? LOCK_EX : LOCK_SH, esperar)) {
            ::close(fd);
            return;
        }
        // Removed or replaced while the lock was awaited: whoever comes now
        // locks the file the path names, so that one is locked instead.
        if (!mismo_archivo(fd, ruta)) {
            ::close(fd);
            continue;
        }
        propio_ = new Tomado{ruta, fd, exclusivo, escribible, t_tomados};
        t_tomados = propio_;
        tomado_ = propio_;
        return;
    }
}

CandadoRegistro::~CandadoRegistro() {
    if (!propio_) return;
    // Locks end in the reverse order of their taking on a thread.
    for (Tomado** t = &t_tomados; *t; t = &(*t)->anterior) {
        if (*t == propio_) {
            *t = propio_->anterior;
            break;
        }
    }
    ::close(propio_->fd);  // closing releases the lock
    delete propio_;
}

bool CandadoRegistro::tomado() const { return tomado_ != nullptr; }

std::string CandadoRegistro::texto() const {
    if (!tomado_) return {};
    std::array<char, MAXIMO_TEXTO + 1> bufer{};
    std::size_t leidos = 0;
    while (leidos < bufer.size()) {
        const ssize_t n =
            ::pread(tomado_->fd, bufer.data() + leidos, bufer.size() - leidos, static_cast<off_t>(leidos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        leidos += static_cast<std::size_t>(n);
    }
    if (leidos > MAXIMO_TEXTO) return {};
    return std::string(bufer.data(), leidos);
}

bool CandadoRegistro::escribir(const std::string& texto) const {
    if (!tomado_ || !tomado_->exclusivo || !tomado_->escribible) return false;
    const int fd = tomado_->fd;
    if (::ftruncate(fd, 0) != 0) return false;
    std::size_t escritos = 0;
    while (escritos < texto.size()) {
        const ssize_t n = ::pwrite(fd, texto.data() + escritos, texto.size() - escritos, static_cast<off_t>(escritos));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            (void)::ftruncate(fd, 0);
            return false;
        }
        escritos += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace core::bootstrap_bd::registro
