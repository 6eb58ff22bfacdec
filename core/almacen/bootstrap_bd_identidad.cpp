#include "core/almacen/bootstrap_bd_identidad.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "core/almacen/bootstrap_bd_guardia.hpp"
#include "core/almacen/bootstrap_bd_guardia_interno.hpp"
#include "core/almacen/bootstrap_bd_wal.hpp"
#include "core/plataforma/errores.hpp"

namespace core::bootstrap_bd::identidad {

Cual cual_es(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta) {
    if (!sello || sello->id == 0 || sello->n == 0 || !cuenta) return Cual::sin_comparar;
    if (!sello->de(cuenta->id)) return Cual::otra;
    return cuenta->n < sello->n ? Cual::con_menos : Cual::la_registrada;
}

bool rechazada(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta) {
    const Cual cual = cual_es(sello, cuenta);
    return cual == Cual::con_menos || cual == Cual::otra;
}

std::optional<std::string> rechazo(const std::filesystem::path& bd, const std::optional<registro::Sello>& sello,
                                   const std::optional<registro::Cuenta>& cuenta) {
    switch (cual_es(sello, cuenta)) {
        case Cual::con_menos: return registro::mensaje_perdida(cuenta->n, wal::contenido_de(bd), *sello);
        case Cual::otra: return registro::mensaje_otra_base(*cuenta, wal::contenido_de(bd), *sello);
        case Cual::sin_comparar:
        case Cual::la_registrada: break;
    }
    return std::nullopt;
}

}  // namespace core::bootstrap_bd::identidad

namespace core::bootstrap_bd {

// ---- the count of DORVA's commits, carried by the store

namespace {

// The count the COMMIT running on this thread raised the store's to
// (`contar_confirmacion`), until it returns.
thread_local std::optional<Sello> t_sello;

// The id this thread's commit drew for a store that had none (its first
// counted commit), until `Guardia::reconocer_nueva` asks for it.
thread_local std::optional<std::uint32_t> t_id_nuevo;

}  // namespace

namespace detalle_guardia {
std::optional<Sello> sello_del_hilo() { return t_sello; }
void soltar_sello_del_hilo() { t_sello.reset(); }
}  // namespace detalle_guardia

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
    Sello sello{id, n, -1, "", {}, 0};
    sqlite3_stmt* q = nullptr;
    // A store without loads yet (or without their table) holds none. The
    // highest load id handed out is the table's sequence (a load removed
    // since keeps its id from being drawn again), or its highest id.
    if (sqlite3_prepare_v2(con,
                           "SELECT COUNT(*), COALESCE(MAX(substr(fecha_maxima, 1, 10)), ''), "
                           "COALESCE(MAX(carga_id), 0) FROM main.cargas",
                           -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
        sello.cargas = sqlite3_column_int64(q, 0);
        if (const auto* t = sqlite3_column_text(q, 1)) sello.corte = reinterpret_cast<const char*>(t);
        sello.carga_maxima = sqlite3_column_int64(q, 2);
    } else {
        sello.cargas = 0;
    }
    sqlite3_finalize(q);
    q = nullptr;
    if (sqlite3_prepare_v2(con, "SELECT seq FROM main.sqlite_sequence WHERE name = 'cargas'", -1, &q, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
        sello.carga_maxima = std::max<std::int64_t>(sello.carga_maxima, sqlite3_column_int64(q, 0));
    sqlite3_finalize(q);
    exigir(sqlite3_exec(con, ("PRAGMA main.user_version = " + std::to_string(static_cast<std::int32_t>(n))).c_str(),
                        nullptr, nullptr, nullptr));
    t_sello = sello;
}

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

}  // namespace core::bootstrap_bd
