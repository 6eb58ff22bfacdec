#include "core/almacen/bootstrap_bd_wal.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "core/almacen/sqlite_context.hpp"

namespace core::bootstrap_bd::wal {

namespace {

using registro::EstadoWal;

std::uint32_t grande_u32(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::uint32_t propio_u32(const unsigned char* b) {
    std::uint32_t v = 0;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// The index's header comes twice (a writer rewrites one copy, then the
// other); then, from byte 96, how many frames are copied into the store.
constexpr std::size_t COPIA = 48;
constexpr std::size_t COPIADOS = 96;
constexpr std::uint32_t VERSION_INDICE = 3007000;

// A connection of SQLite's own, read-only, closed when it ends.
class Lector {
public:
    explicit Lector(const std::filesystem::path& bd) {
        if (sqlite3_open_v2(bd.c_str(), &con_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        sqlite3_busy_timeout(con_, sqlite_context::ESPERA_PREDETERMINADA_MS);
        sqlite3_db_config(con_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    ~Lector() { sqlite3_close_v2(con_); }
    Lector(const Lector&) = delete;
    Lector& operator=(const Lector&) = delete;

    // The first column of `sql` as text; nothing when it fails.
    std::optional<std::string> texto(const char* sql) const {
        sqlite3_stmt* q = nullptr;
        std::optional<std::string> r;
        if (con_ && sqlite3_prepare_v2(con_, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(q, 0);
            r = t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        }
        sqlite3_finalize(q);
        return r;
    }

    // The log file this connection opened (nothing before it read, or in
    // a store without a log).
    sqlite3_file* log() const {
        sqlite3_file* f = nullptr;
        if (!con_ || sqlite3_file_control(con_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &f) != SQLITE_OK || !f ||
            !f->pMethods)
            return nullptr;
        return f;
    }

    void ejecutar(const char* sql) const {
        if (con_) sqlite3_exec(con_, sql, nullptr, nullptr, nullptr);
    }

    sqlite3* conexion() const { return con_; }

    // The shared index as this connection maps it (nothing before it read).
    const volatile void* indice() const {
        sqlite3_file* f = nullptr;
        if (!con_ || sqlite3_file_control(con_, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
            !f->pMethods || f->pMethods->iVersion < 2 || !f->pMethods->xShmMap)
            return nullptr;
        void volatile* region = nullptr;
        if (f->pMethods->xShmMap(f, 0, 32768, 0, &region) != SQLITE_OK) return nullptr;
        return region;
    }

private:
    sqlite3* con_ = nullptr;
};

}  // namespace

std::optional<EstadoWal> estado_de_indice(const volatile void* indice, std::optional<EstadoWal>* plegado) {
    if (plegado) plegado->reset();
    if (!indice) return std::nullopt;
    const auto* bytes = static_cast<const volatile unsigned char*>(indice);
    for (int intento = 0; intento < 8; ++intento) {
        std::array<unsigned char, COPIADOS + 4> h{};
        for (std::size_t i = 0; i < h.size(); ++i) h[i] = bytes[i];
        if (std::memcmp(h.data(), h.data() + COPIA, COPIA) != 0) continue;  // being rewritten
        if (propio_u32(h.data()) != VERSION_INDICE || h[12] != 1) return std::nullopt;
        const std::uint32_t marco = propio_u32(h.data() + 16);
        if (marco == 0) return EstadoWal{};
        // The salts are the log header's bytes as they stand; the frame and
        // the checksum, numbers of the machine's own order.
        const EstadoWal ultimo{grande_u32(h.data() + 32), grande_u32(h.data() + 36), marco, propio_u32(h.data() + 24),
                               propio_u32(h.data() + 28)};
        // Every commit already in the store file: the log adds nothing to it.
        if (propio_u32(h.data() + COPIADOS) >= marco) {
            if (plegado) *plegado = ultimo;
            return EstadoWal{};
        }
        return ultimo;
    }
    return std::nullopt;
}

namespace {

// The count and the id of the store's header as the connection `lector` reads them.
std::optional<registro::Cuenta> cuenta_de(const Lector& lector, const std::filesystem::path& bd) {
    // The header and the values in one read: one commit's state.
    lector.ejecutar("BEGIN");
    struct Fin {
        const Lector& l;
        ~Fin() { l.ejecutar("COMMIT"); }
    } fin{lector};
    const auto numero = [&](const char* sql) -> std::optional<std::uint32_t> {
        const auto v = lector.texto(sql);
        std::int64_t n = 0;
        if (!v) return std::nullopt;
        const auto [fin, error] = std::from_chars(v->data(), v->data() + v->size(), n);
        if (error != std::errc() || fin != v->data() + v->size()) return std::nullopt;
        return static_cast<std::uint32_t>(n);  // the header's four bytes, as SQLite reads them signed
    };
    const auto n = numero("PRAGMA user_version");
    const auto id = numero("PRAGMA application_id");
    const auto esquema = numero("PRAGMA schema_version");
    if (!n || !id || !esquema) return std::nullopt;
    return registro::Cuenta{*id, *n, registro::huellas_de(lector.conexion()), registro::carpeta_de(bd), *esquema == 0};
}

}  // namespace

// Read through a connection of SQLite's own, never a descriptor of this
// process: closing one would let go every lock the process holds on the
// file, SQLite's included, and another program closing the store then takes
// itself for its last connection and resets the log under DORVA's commits.
// SQLite keeps a file its connection closes open while another connection
// of the process holds a lock on it.
std::optional<registro::Cuenta> cuenta_del_archivo(const std::filesystem::path& bd) {
    std::error_code e;
    // A file too short for a header holds no count (SQLite reads it as empty).
    if (!std::filesystem::is_regular_file(bd, e) || std::filesystem::file_size(bd, e) < 100 || e) return std::nullopt;
    const Lector lector(bd);
    return cuenta_de(lector, bd);
}

std::optional<EstadoWal> estado_de(const std::filesystem::path& bd, std::optional<EstadoWal>* plegado,
                                   std::optional<registro::Cuenta>* cuenta) {
    if (plegado) plegado->reset();
    if (cuenta) cuenta->reset();
    std::error_code e;
    const auto tamano = std::filesystem::file_size(bd.string() + "-wal", e);
    if (e || tamano < 32) {
        if (cuenta) *cuenta = cuenta_del_archivo(bd);
        return EstadoWal{};  // no frame
    }
    const Lector lector(bd);
    // A read maps the index (SQLite rebuilds it from the log when no
    // connection had it open) without reading the schema.
    if (!lector.texto("PRAGMA schema_version")) return std::nullopt;
    const auto modo = lector.texto("PRAGMA journal_mode");
    if (!modo) return std::nullopt;
    // The header as the log leaves it (the page it holds last, if any).
    if (cuenta) *cuenta = cuenta_de(lector, bd);
    if (*modo != "wal") return EstadoWal{};  // a journal of another kind adds nothing once read
    return estado_de_indice(lector.indice(), plegado);
}

std::optional<registro::EstadoBase> base_de(const std::filesystem::path& bd, std::optional<EstadoWal>* plegado,
                                            std::optional<registro::Cuenta>* cuenta) {
    if (plegado) plegado->reset();
    if (cuenta) cuenta->reset();
    const auto archivo = registro::estado_de(bd);
    if (!archivo) return std::nullopt;
    const auto log = registro::estado_log_de(bd);
    const auto wal = estado_de(bd, plegado, cuenta);
    if (!wal) return std::nullopt;
    return registro::EstadoBase{*archivo, log, *wal};
}

registro::Contenido contenido_de(const std::filesystem::path& bd) {
    registro::Contenido r;
    const Lector lector(bd);
    if (const auto n = lector.texto("SELECT COUNT(*) FROM cargas")) {
        std::int64_t cargas = 0;
        const auto [fin, error] = std::from_chars(n->data(), n->data() + n->size(), cargas);
        if (error == std::errc() && fin == n->data() + n->size()) r.cargas = cargas;
    }
    if (r.cargas > 0)
        r.corte = lector.texto("SELECT COALESCE(MAX(substr(fecha_maxima, 1, 10)), '') FROM cargas").value_or("");
    return r;
}

// ---- the log file itself

namespace {

constexpr std::uint32_t MAGIA_LOG = 0x377f0682;  // its last bit: checksums of big-endian words
constexpr std::size_t CABECERA_LOG = 32;
constexpr std::size_t CABECERA_MARCO = 24;

// SQLite's checksum of a log: over 32-bit words in pairs, in the order its
// header's magic number names, carried on from `s1` and `s2`.
void sumar(bool nativo, const unsigned char* datos, std::size_t n, std::uint32_t& s1, std::uint32_t& s2) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint32_t x0 = nativo ? propio_u32(datos + i) : __builtin_bswap32(propio_u32(datos + i));
        const std::uint32_t x1 = nativo ? propio_u32(datos + i + 4) : __builtin_bswap32(propio_u32(datos + i + 4));
        s1 += x0 + s2;
        s2 += x1 + s1;
    }
}

// Up to `n` bytes at `desde` of the log SQLite's connection opened (`f`):
// how many were read before the file ended.
std::size_t leer_en(sqlite3_file* f, std::int64_t tamano, unsigned char* destino, std::size_t n, std::int64_t desde) {
    if (desde >= tamano) return 0;
    const auto quedan = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), tamano - desde));
    const int rc = f->pMethods->xRead(f, destino, static_cast<int>(quedan), desde);
    return rc == SQLITE_OK ? quedan : 0;
}

}  // namespace

bool Cadena::contiene(const EstadoWal& w) const {
    if (w.vacio()) return true;
    if (!cabecera || w.sal1 != sal1 || w.sal2 != sal2) return false;
    const auto it = std::lower_bound(confirmaciones.begin(), confirmaciones.end(), w.marco,
                                     [](const EstadoWal& c, std::uint32_t marco) { return c.marco < marco; });
    return it != confirmaciones.end() && *it == w;
}

std::uint32_t Cadena::primer_marco_ausente(const EstadoWal& w) const {
    if (!cabecera || w.sal1 != sal1 || w.sal2 != sal2) return 1;
    // Every frame up to `validos` holds: a commit past them is cut there;
    // one within them with other checksums was written over, somewhere.
    return w.marco > validos ? validos + 1 : 1;
}

Cadena cadena_de(const std::filesystem::path& bd, std::uint32_t hasta) {
    Cadena c;
    std::error_code e;
    if (std::filesystem::file_size(bd.string() + "-wal", e) < CABECERA_LOG || e) return c;
    // The log is read through the file SQLite's own connection opened, never
    // through a descriptor of this process (see cuenta_del_archivo).
    const Lector lector(bd);
    if (!lector.texto("PRAGMA schema_version")) return c;
    sqlite3_file* f = lector.log();
    sqlite3_int64 tamano_log = 0;
    if (!f || f->pMethods->xFileSize(f, &tamano_log) != SQLITE_OK) return c;
    const auto leer = [&](unsigned char* destino, std::size_t n, std::int64_t desde) {
        return leer_en(f, tamano_log, destino, n, desde);
    };
    std::array<unsigned char, CABECERA_LOG> h{};
    if (leer(h.data(), h.size(), 0) != h.size()) return c;
    const std::uint32_t magia = grande_u32(h.data());
    const std::uint32_t pagina = grande_u32(h.data() + 8);
    if ((magia & ~1u) != MAGIA_LOG || grande_u32(h.data() + 4) != VERSION_INDICE || pagina < 512 || pagina > 65536 ||
        (pagina & (pagina - 1)) != 0)
        return c;
    const bool nativo = (magia & 1u) == (std::endian::native == std::endian::big ? 1u : 0u);
    std::uint32_t s1 = 0, s2 = 0;
    sumar(nativo, h.data(), 24, s1, s2);
    if (s1 != grande_u32(h.data() + 24) || s2 != grande_u32(h.data() + 28)) return c;
    c.cabecera = true;
    c.sal1 = grande_u32(h.data() + 16);
    c.sal2 = grande_u32(h.data() + 20);
    // Frames read some megabytes at a time.
    const std::size_t tamano = CABECERA_MARCO + pagina;
    const std::size_t por_lectura =
        std::min<std::size_t>(std::max<std::size_t>(1, (4u << 20) / tamano), std::max<std::uint32_t>(hasta, 1));
    std::vector<unsigned char> bufer(por_lectura * tamano);
    std::size_t en_bufer = 0, usado = 0;
    std::int64_t siguiente = static_cast<std::int64_t>(CABECERA_LOG);
    for (std::uint32_t i = 1; i <= hasta && i != 0; ++i) {
        if (usado == en_bufer) {
            // As many whole frames as the file holds, up to the buffer.
            en_bufer = leer(bufer.data(), bufer.size(), siguiente) / tamano;
            usado = 0;
            siguiente += static_cast<std::int64_t>(en_bufer * tamano);
            if (en_bufer == 0) break;
        }
        const unsigned char* f = bufer.data() + usado * tamano;
        ++usado;
        if (std::memcmp(f + 8, h.data() + 16, 8) != 0 || grande_u32(f) == 0) break;
        sumar(nativo, f, 8, s1, s2);
        sumar(nativo, f + CABECERA_MARCO, pagina, s1, s2);
        if (s1 != grande_u32(f + 16) || s2 != grande_u32(f + 20)) break;
        c.validos = i;
        if (grande_u32(f + 4) != 0) c.confirmaciones.push_back(EstadoWal{c.sal1, c.sal2, i, s1, s2});
    }
    return c;
}

bool contiene(const std::filesystem::path& bd, const EstadoWal& w) {
    return w.vacio() || cadena_de(bd, w.marco).contiene(w);
}

std::optional<Falta> falta(const Cadena* cadena, const registro::EstadoBase& actual,
                           const std::optional<EstadoWal>& plegado,
                           const std::optional<registro::Confirmado>& confirmado) {
    const EstadoWal publicado = registro::ultima_de(actual.wal, plegado);
    std::optional<Falta> r;
    const auto desde = [&](std::uint32_t marco, bool de_dorva) {
        if (!r || marco < r->desde_marco) r = Falta{marco, de_dorva};
        else if (marco == r->desde_marco) r->de_dorva = r->de_dorva || de_dorva;
    };
    // What the index serves readers, against the frames of the log file.
    if (cadena && !publicado.vacio() && !cadena->contiene(publicado))
        desde(cadena->primer_marco_ausente(publicado), false);
    if (confirmado && !confirmado->ultima.vacio()) {
        const EstadoWal& nombrado = confirmado->ultima;
        if (!publicado.vacio() && publicado.misma_generacion(nombrado)) {
            // A log only grows within its generation.
            if (publicado.marco < nombrado.marco) desde(publicado.marco + 1, true);
            else if (publicado.marco == nombrado.marco && !(publicado == nombrado)) desde(1, true);
            else if (cadena && !cadena->contiene(nombrado)) desde(cadena->primer_marco_ausente(nombrado), true);
        } else if (!confirmado->en_archivo && actual.archivo == confirmado->archivo) {
            // Emptied, removed or begun again with nothing of it copied into the file.
            desde(1, true);
        }
        if (r && !r->de_dorva && nombrado.misma_generacion(publicado) && nombrado.marco >= r->desde_marco)
            r->de_dorva = true;
    }
    return r;
}

}  // namespace core::bootstrap_bd::wal
