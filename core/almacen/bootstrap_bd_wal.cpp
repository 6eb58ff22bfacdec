#include "core/almacen/bootstrap_bd_wal.hpp"

#include <sqlite3.h>

#include <array>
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

std::optional<EstadoWal> estado_de(const std::filesystem::path& bd, std::optional<EstadoWal>* plegado) {
    if (plegado) plegado->reset();
    std::error_code e;
    const auto tamano = std::filesystem::file_size(bd.string() + "-wal", e);
    if (e || tamano < 32) return EstadoWal{};  // no frame
    const Lector lector(bd);
    // A read maps the index (SQLite rebuilds it from the log when no
    // connection had it open) without reading the schema.
    if (!lector.texto("PRAGMA schema_version")) return std::nullopt;
    const auto modo = lector.texto("PRAGMA journal_mode");
    if (!modo) return std::nullopt;
    if (*modo != "wal") return EstadoWal{};  // a journal of another kind adds nothing once read
    return estado_de_indice(lector.indice(), plegado);
}

std::optional<registro::EstadoBase> base_de(const std::filesystem::path& bd, std::optional<EstadoWal>* plegado) {
    if (plegado) plegado->reset();
    const auto archivo = registro::estado_de(bd);
    if (!archivo) return std::nullopt;
    const auto wal = estado_de(bd, plegado);
    if (!wal) return std::nullopt;
    return registro::EstadoBase{*archivo, *wal};
}

}  // namespace core::bootstrap_bd::wal
