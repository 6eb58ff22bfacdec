#include "core/forecast/vigencia.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/forecast/service.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/reemplazo.hpp"

namespace core::forecast::vigencia {

namespace lr = core::servicios::lectura_registros;

Vigencia juzgar(const std::vector<pertenencia::Cierre>& cierres,
                const std::function<bool(const pertenencia::Cierre&)>& sostiene) {
    Vigencia r;
    for (const auto& c : cierres) {
        if (c.de != pertenencia::De::esta) continue;  // another store's
        if (sostiene(c)) {
            r.vigente = c;
            return r;
        }
        if (!r.retirada) r.retirada = ConfirmacionRetirada{c.month, c.month};
        else r.retirada->mes_cambiado = c.month;
    }
    return r;
}

namespace {

// Whether a fresh snapshot of the sales up to the end of `c`'s month, read
// on `base`, has the hash frozen when it was confirmed.
bool sostiene_ahora(SQLite::Database& base, std::int64_t empresa_id, const pertenencia::Cierre& c) {
    try {
        const std::string corte = plataforma::texto_iso(ForecastService::month_end(c.month));
        return sales_reader::hash_de_ventas(base, empresa_id, corte) == c.snapshot_hash;
    } catch (const plataforma::ErrorValor&) {
        // A line no snapshot admits, or a month key that reads no month:
        // nothing shows the confirmation stands.
        return false;
    }
}

// What a snapshot of the store reads, as cheap to read as to compare: its
// header's id, the identity and revision of its sales lines (a line changed
// or removed draws a new one), the mark of its last insert, its highest line
// and load ids (a load that writes masters and no line is a load) and its
// masters' highest ids. None where the store keeps no revision of its lines.
std::optional<std::string> estado_de(SQLite::Database& base) {
    const auto revision = revision_ventas::leer(base);
    if (!revision) return std::nullopt;
    const auto maximo = [&base](const char* tabla, const char* columna) -> std::string {
        if (!lr::tabla_existe(base, tabla)) return "-";
        SQLite::Statement q(base, std::string("SELECT MAX(") + columna + ") FROM " + tabla);
        return q.executeStep() && !q.getColumn(0).isNull() ? std::to_string(q.getColumn(0).getInt64()) : "0";
    };
    return std::to_string(base.execAndGet("PRAGMA main.application_id").getInt64()) + "|" + revision->identidad + "|" +
           std::to_string(revision->revision) + "|" + revision->marca + "|" + maximo("ventas", "venta_id") + "|" +
           maximo("cargas", "carga_id") + "|" + maximo("clientes", "rowid") + "|" + maximo("productos", "rowid");
}

// The verdicts already drawn on a state of the store, each under its state,
// company, month and frozen hash: this process's, and those kept beside the
// store (`<store>.vigencia`, one "<clave>\t<0|1>" line each, the present
// state's only) for the next process. The file is a memo: one that cannot be
// read or written costs a snapshot, never a verdict.
std::mutex g_memo_mutex;
std::map<std::string, bool> g_memo;  // by the store's file and the key
constexpr std::size_t MEMO_MAXIMO = 512;

std::filesystem::path ruta_memo(SQLite::Database& base) {
    const char* archivo = sqlite3_db_filename(base.getHandle(), "main");
    if (!archivo || !*archivo) return {};
    return std::filesystem::path(std::string(archivo) + ".vigencia");
}

std::map<std::string, bool> leer_memo(const std::filesystem::path& ruta, const std::string& estado) {
    std::map<std::string, bool> r;
    std::ifstream f(ruta);
    for (std::string linea; std::getline(f, linea);) {
        const auto tab = linea.rfind('\t');
        if (tab == std::string::npos || linea.compare(0, estado.size() + 1, estado + "|") != 0) continue;
        r[linea.substr(0, tab)] = linea.substr(tab + 1) == "1";
    }
    return r;
}

void guardar_memo(const std::filesystem::path& ruta, const std::map<std::string, bool>& memo) {
    std::string texto;
    for (const auto& [clave, sostiene] : memo) texto += clave + '\t' + (sostiene ? '1' : '0') + '\n';
    (void)plataforma::reemplazar_archivo(ruta, texto);  // replaced whole, or left as it was
}

}  // namespace

Vigencia leer(SQLite::Database& auditoria, SQLite::Database& base, std::int64_t empresa_id) {
    // One state of the store for the closures, their verdicts and the state
    // they are kept under: the caller's transaction, or one of its own.
    std::optional<sqlite_context::Transaccion> lectura;
    if (sqlite3_get_autocommit(base.getHandle())) lectura.emplace(base);
    const auto cierres = pertenencia::cierres(auditoria, base, empresa_id);
    if (cierres.empty()) return {};
    const std::optional<std::string> estado = estado_de(base);
    const std::filesystem::path memo = estado ? ruta_memo(base) : std::filesystem::path();
    std::optional<std::map<std::string, bool>> guardado;  // the file's, read once when needed
    return juzgar(cierres, [&](const pertenencia::Cierre& c) {
        if (!estado) return sostiene_ahora(base, empresa_id, c);
        const std::string clave = *estado + "|" + std::to_string(empresa_id) + "|" + c.month + "|" + c.snapshot_hash;
        const std::string en_proceso = memo.string() + "\n" + clave;
        {
            const std::lock_guard<std::mutex> bloqueo(g_memo_mutex);
            if (const auto it = g_memo.find(en_proceso); it != g_memo.end()) return it->second;
        }
        if (!guardado) guardado = memo.empty() ? std::map<std::string, bool>{} : leer_memo(memo, *estado);
        bool sostiene = false;
        if (const auto it = guardado->find(clave); it != guardado->end()) {
            sostiene = it->second;
        } else {
            sostiene = sostiene_ahora(base, empresa_id, c);
            (*guardado)[clave] = sostiene;
            if (!memo.empty()) guardar_memo(memo, *guardado);
        }
        const std::lock_guard<std::mutex> bloqueo(g_memo_mutex);
        if (g_memo.size() >= MEMO_MAXIMO) g_memo.clear();
        g_memo[en_proceso] = sostiene;
        return sostiene;
    });
}

}  // namespace core::forecast::vigencia
