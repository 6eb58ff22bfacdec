#include "core/forecast/vigencia.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/forecast/service.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/reemplazo.hpp"

namespace core::forecast::vigencia {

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

// The verdicts already drawn on a state of the store
// (revision_ventas::huella_lectura), each under its company, month and
// frozen hash: this process's, and those kept beside the store
// (`<store>.vigencia`, the present state's only) for the next process. A
// verdict is kept only under a state that covers everything its snapshot
// reads, whoever wrote it; a store whose state cannot be read keeps none. The
// file is a memo: one that cannot be read whole, or written, costs a
// snapshot, never a verdict.
std::mutex g_memo_mutex;
std::map<std::string, bool> g_memo;  // by the state and the key
constexpr std::size_t MEMO_MAXIMO = 512;

// The file's first line names its form and the state its verdicts were
// drawn on; each verdict is one "<clave>\t<0|1>" line; the last line holds
// the digest of every line before it, so that a file cut short, emptied or
// altered reads as none.
constexpr std::string_view CABECERA = "vigencia 2\t";
constexpr std::string_view FIN = "fin\t";

std::filesystem::path ruta_memo(SQLite::Database& base) {
    const char* archivo = sqlite3_db_filename(base.getHandle(), "main");
    if (!archivo || !*archivo) return {};
    return std::filesystem::path(std::string(archivo) + ".vigencia");
}

std::string texto_memo(const std::string& estado, const std::map<std::string, bool>& veredictos) {
    std::string t = std::string(CABECERA) + estado + "\n";
    for (const auto& [clave, sostiene] : veredictos) t += clave + '\t' + (sostiene ? '1' : '0') + '\n';
    return t + std::string(FIN) + plataforma::sha256_hex(t) + "\n";
}

std::map<std::string, bool> leer_texto_memo(std::string_view texto, const std::string& estado) {
    // The digest's line closes the file: without it whole, nothing is read.
    const std::size_t fin = texto.rfind(FIN);
    if (fin == std::string_view::npos || (fin > 0 && texto[fin - 1] != '\n')) return {};
    const std::string_view cuerpo = texto.substr(0, fin);
    if (texto.substr(fin + FIN.size()) != plataforma::sha256_hex(cuerpo) + "\n") return {};
    const std::string cabecera = std::string(CABECERA) + estado + "\n";
    if (cuerpo.substr(0, cabecera.size()) != cabecera) return {};  // another state's, or another form's
    std::map<std::string, bool> r;
    for (std::string_view resto = cuerpo.substr(cabecera.size()); !resto.empty();) {
        const std::size_t salto = resto.find('\n');
        if (salto == std::string_view::npos) return {};
        const std::string_view linea = resto.substr(0, salto);
        resto.remove_prefix(salto + 1);
        const std::size_t tab = linea.rfind('\t');
        if (tab == std::string_view::npos || tab == 0 || (linea.substr(tab + 1) != "0" && linea.substr(tab + 1) != "1"))
            return {};
        r[std::string(linea.substr(0, tab))] = linea.substr(tab + 1) == "1";
    }
    return r;
}

std::map<std::string, bool> leer_memo(const std::filesystem::path& ruta, const std::string& estado) {
    std::ifstream f(ruta, std::ios::binary);
    if (!f) return {};
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return {};
    return leer_texto_memo(texto, estado);
}

void guardar_memo(const std::filesystem::path& ruta, const std::string& texto) {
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
    const std::optional<std::string> estado = revision_ventas::huella_lectura(base);
    const std::filesystem::path memo = estado ? ruta_memo(base) : std::filesystem::path();
    std::optional<std::map<std::string, bool>> guardado;  // the file's, read once when needed
    return juzgar(cierres, [&](const pertenencia::Cierre& c) {
        if (!estado) return sostiene_ahora(base, empresa_id, c);
        const std::string clave = std::to_string(empresa_id) + "|" + c.month + "|" + c.snapshot_hash;
        const std::string en_proceso = *estado + "\n" + clave;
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
            if (!memo.empty()) guardar_memo(memo, texto_memo(*estado, *guardado));
        }
        const std::lock_guard<std::mutex> bloqueo(g_memo_mutex);
        if (g_memo.size() >= MEMO_MAXIMO) g_memo.clear();
        g_memo[en_proceso] = sostiene;
        return sostiene;
    });
}

void olvidar() {
    const std::lock_guard<std::mutex> bloqueo(g_memo_mutex);
    g_memo.clear();
}

}  // namespace core::forecast::vigencia
