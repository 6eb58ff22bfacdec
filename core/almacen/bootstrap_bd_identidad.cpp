#include "core/almacen/bootstrap_bd_identidad.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <initializer_list>
#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_guardia.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/bootstrap_bd_guardia_interno.hpp"
#include "core/almacen/bootstrap_bd_wal.hpp"
#include "core/plataforma/errores.hpp"

namespace core::bootstrap_bd::identidad {

Juicio comparar(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta) {
    using registro::Diferencia;
    const auto otra = [](Diferencia d) { return Juicio{Cual::otra, d}; };
    if (!sello || sello->id == 0 || sello->n == 0 || !cuenta) return {};
    // A store DORVA began beside this record, under an id it announced there
    // first; before its first commit it holds nothing at all, not even a
    // schema (a process cut then leaves it so: the next one goes on with it).
    if (!sello->nuevas.empty() && cuenta->id == 0 && cuenta->n == 0 && cuenta->vacia) return {};
    // A store begun under an announced id whose first commit the record
    // does not name yet (a crash cut it before its record).
    if (cuenta->id != 0 && !sello->de(cuenta->id) &&
        std::find(sello->nuevas.begin(), sello->nuevas.end(), cuenta->id) != sello->nuevas.end())
        return {Cual::la_registrada};
    if (!sello->de(cuenta->id)) {
        if (cuenta->id != 0) return otra(Diferencia::otra_identificacion);
        if (cuenta->n != 0) return otra(Diferencia::sin_identificacion);
        return otra(cuenta->vacia ? Diferencia::vacia : Diferencia::sin_cuenta);
    }
    if (cuenta->n < sello->n) return {Cual::con_menos};
    // The recorded store holds the recorded count with the value its commit
    // drew; a copy that went on apart drew another at that count (or, from
    // an earlier version, none), however many commits it counts since.
    if (sello->huella != 0) {
        if (cuenta->huella_de(sello->n) != sello->huella) return otra(Diferencia::otro_cambio);
        // Commits past the recorded one (a commit whose record a crash cut)
        // were made in this record's folder, every one: announced in it
        // before their frames were written, wherever the folder is now; or,
        // made by an earlier version that announced nothing, in this very
        // folder. A copy that went on in another folder announced its own
        // commits in its own record.
        std::uint32_t despues = 0;
        for (const registro::Huella& h : cuenta->huellas) {
            if (h.n <= sello->n) continue;
            if (!sello->anuncio(h.n, h.valor) && h.carpeta != cuenta->carpeta) return otra(Diferencia::cambios_ajenos);
            ++despues;
        }
        if (despues != cuenta->n - sello->n) return otra(Diferencia::cuenta_incompleta);
    }
    return {Cual::la_registrada};
}

bool rechazada(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta) {
    const Cual cual = cual_es(sello, cuenta);
    return cual == Cual::con_menos || cual == Cual::otra;
}

std::optional<std::string> rechazo(const std::filesystem::path& bd, const std::optional<registro::Sello>& sello,
                                   const std::optional<registro::Cuenta>& cuenta) {
    const Juicio juicio = comparar(sello, cuenta);
    switch (juicio.cual) {
        case Cual::con_menos: return registro::mensaje_perdida(cuenta->n, wal::contenido_de(bd), *sello);
        case Cual::otra: return registro::mensaje_otra_base(juicio.diferencia, *cuenta, wal::contenido_de(bd), *sello);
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

// The store's count as that COMMIT leaves it, with the values drawn by its
// latest counted commits (this one's included).
thread_local std::optional<Cuenta> t_cuenta;

// On the window's thread, the record's lock taken before its COMMIT, held
// until it returns: the commit's watch finds it held and waits for nothing.
thread_local std::unique_ptr<CandadoRegistro> t_candado_previo;

// The id this thread's commit drew for a store that had none (its first
// counted commit), until `Guardia::reconocer_nueva` asks for it.
thread_local std::optional<std::uint32_t> t_id_nuevo;

// The id this thread announced in the record for the store it is about to
// begin (`Guardia::anunciar_nueva`): its first counted commit takes it.
thread_local std::optional<std::pair<std::string, std::uint32_t>> t_id_anunciado;

// Count `n` of the store `id`, which drew `huella`, announced in the record
// `candado` holds (exclusive) when the record names that store by its values:
// the record knows the commit as its folder's own before the commit exists.
// A record that names another store, or no count, compares none.
void anunciar(const CandadoRegistro& candado, std::uint32_t id, std::uint32_t n, std::uint32_t huella) {
    if (!candado.tomado()) return;
    const std::string texto = candado.texto();
    const auto sello = registro::leer(texto).sello;
    if (!sello || sello->huella == 0 || !sello->de(id) || n <= sello->n) return;
    if (!candado.escribir(registro::con_otro_sello(texto, sello->con_anuncio(n, huella))))
        throw plataforma::ErrorEjecucion(registro::mensaje_registro_sin_escribir(candado.error()));
}

// The first counted commit of a store DORVA begins (`sello`, its id just
// given to the store) beside a record that names another store: before
// any of its frames is written, the record names the new store by this
// count and its value, its id still announced (a store that holds nothing
// yet, the commit cut, is the one being begun). So the store is DORVA's own
// whatever step a crash cuts, in place and wherever the folder goes, and a
// copy of the folder that went on apart from it is told as any other.
void empezar(const CandadoRegistro& candado, const Sello& sello) {
    if (!candado.tomado()) return;
    const Lectura leido = registro::leer(candado.texto());
    if (!leido.sello || leido.sello->de(sello.id)) return;  // a record that names no count refuses no store by it
    Sello nuevo;
    nuevo.id = sello.id;
    nuevo = nuevo.con(sello.n, sello.cargas, sello.corte, registro::ahora_s(), sello.carga_maxima, sello.huella);
    nuevo.nuevas = leido.sello->nuevas;
    if (std::find(nuevo.nuevas.begin(), nuevo.nuevas.end(), sello.id) == nuevo.nuevas.end())
        nuevo.nuevas.push_back(sello.id);
    while (nuevo.nuevas.size() > registro::NUEVAS_MAXIMAS) nuevo.nuevas.erase(nuevo.nuevas.begin());
    if (!candado.escribir(registro::con_sello(registro::linea_revision(std::nullopt), nuevo)))
        throw plataforma::ErrorEjecucion(registro::mensaje_registro_sin_escribir(candado.error()));
}

std::uint32_t al_azar() {
    std::random_device azar;
    std::uint32_t v = 0;
    while (v == 0) v = static_cast<std::uint32_t>(azar());
    return v;
}

}  // namespace

namespace detalle_guardia {
std::optional<Sello> sello_del_hilo() { return t_sello; }
std::optional<Cuenta> cuenta_del_hilo() { return t_cuenta; }
void soltar_sello_del_hilo() {
    t_sello.reset();
    t_cuenta.reset();
    t_candado_previo.reset();
}
}  // namespace detalle_guardia

// A DORVA commit to the store, inside its transaction: the store's count of
// DORVA's commits raised by one (its header's user version, drawn an id of
// its own the first time), with the loads the store holds then, for the
// commit's watch to record (`t_sello`).
void Guardia::contar_confirmacion(sqlite3* con) {
    t_sello.reset();
    t_cuenta.reset();
    t_id_nuevo.reset();
    t_candado_previo.reset();
    const auto archivo = si_es_la_base(sqlite3_db_filename(con, "main"));
    if (!archivo) return;
    // The record's lock, taken now and held until the COMMIT returns: the
    // commit announces in the record the value its count draws before any
    // of its frames is written, and its watch records it under the same
    // lock. Waited for as every wait for the record (the window's thread
    // painting, never inside its COMMIT); held past the wait, or a record
    // that cannot be opened, raises and nothing is committed: a commit the
    // record could not know of would be refused as a copy's wherever the
    // folder went.
    t_candado_previo = std::make_unique<CandadoRegistro>(database::DB_PATH(), Modo::exclusivo);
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
    bool empieza = false;  // the first commit of a store this thread begins under an id it announced
    if (id == 0) {
        const auto anunciado = std::exchange(t_id_anunciado, std::nullopt);
        empieza = anunciado && anunciado->first == archivo->ruta;
        id = empieza ? anunciado->second : al_azar();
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
    // The value this count draws, kept in the same transaction (a store
    // from before the table keeps none until its schema step makes it).
    Cuenta cuenta{id, n, {}, registro::carpeta_de(archivo->ruta)};
    // A write of the count's values: false where the store has no table for them.
    const auto escribir = [&](const char* sql, std::initializer_list<sqlite3_int64> valores) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(con, sql, -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            return false;
        }
        int i = 0;
        for (const sqlite3_int64 v : valores) sqlite3_bind_int64(s, ++i, v);
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        exigir(rc);
        return true;
    };
    // Values kept above this count are of a count that was put back since
    // (a store whose count was reset, accepted as it stands): gone with it.
    sello.huella = al_azar();
    if (escribir("DELETE FROM main.dorva_confirmaciones WHERE n >= ?1", {n}) &&
        escribir("INSERT INTO main.dorva_confirmaciones (n, huella, carpeta) VALUES (?1, ?2, ?3)",
                 {n, sello.huella, cuenta.carpeta})) {
        cuenta.huellas = registro::huellas_de(con);
        if (empieza) empezar(*t_candado_previo, sello);
        else anunciar(*t_candado_previo, id, n, sello.huella);
    } else {
        sello.huella = 0;
    }
    t_sello = sello;
    t_cuenta = std::move(cuenta);
}

// Before this thread's schema step begins a store at `bd` (none stands
// there) beside a record that names another: the id the new store will
// carry is drawn now and announced in the record, under its lock, so that
// the store is known as DORVA's own from its first commit on, whatever
// step a crash cuts after. The record's lock is waited for as any: held
// past the wait, nothing is begun.
void Guardia::anunciar_nueva(const std::filesystem::path& bd) {
    t_id_anunciado.reset();
    const CandadoRegistro candado(bd, Modo::exclusivo);
    if (!candado.tomado()) return;
    const Lectura leido = registro::leer(candado.texto());
    if (!leido.sello) return;  // a record that names no count refuses no store by it
    Sello sello = *leido.sello;
    const std::uint32_t id = al_azar();
    sello.nuevas.push_back(id);
    while (sello.nuevas.size() > registro::NUEVAS_MAXIMAS) sello.nuevas.erase(sello.nuevas.begin());
    // The record's line as it stands, its count with the new id announced.
    if (!candado.escribir(registro::con_otro_sello(candado.texto(), sello)))
        throw plataforma::ErrorEjecucion(registro::mensaje_registro_sin_escribir(candado.error()));
    t_id_anunciado = {bd.string(), id};
}

// The store this thread's schema step just created (none stood at the path,
// or one holding nothing): DORVA's own, begun anew, so the record names it
// from its first commit on. Its first commit named it already
// (`contar_confirmacion`); once the store holds that commit, the ids
// announced for it are let go. A record the first commit did not name it
// in gives way to this store's count, nothing vouched for yet (the full
// check of a new store is owed as ever). Nothing when this thread's commit
// drew no id (another process created the store, and records it so) or
// the store at the path is not the one it drew it for.
void Guardia::reconocer_nueva(const std::filesystem::path& bd) {
    const std::optional<std::uint32_t> id = std::exchange(t_id_nuevo, std::nullopt);
    if (!id) return;
    if (detalle::al_reconocer_nueva) detalle::al_reconocer_nueva();
    const CandadoRegistro candado(bd, Modo::exclusivo);
    std::optional<Cuenta> cuenta;
    if (!wal::base_de(bd, nullptr, &cuenta) || !cuenta || cuenta->id != *id) return;
    const Lectura leido = registro::leer(candado.texto());
    if (!leido.sello && !leido.confirmado && !leido.rechazo && !leido.perdida) return;  // it names no other store
    if (leido.sello && leido.sello->de(*id)) {
        if (leido.sello->nuevas.empty() || cuenta->n < leido.sello->n ||
            cuenta->huella_de(leido.sello->n) != leido.sello->huella)
            return;
        Sello sello = *leido.sello;
        sello.nuevas.clear();
        (void)candado.escribir(registro::con_otro_sello(candado.texto(), sello));
        return;
    }
    Sello sello;
    sello.id = *id;
    (void)candado.escribir(
        registro::con_sello(registro::linea_revision(std::nullopt),
                            sello.con(cuenta->n, 0, "", registro::ahora_s(), 0, cuenta->huella_de(cuenta->n))));
}

// A store that holds nothing yet, not even a table (its first commit cut),
// beside a record that announced a store being begun here, or that names
// no store: DORVA goes on beginning it.
bool Guardia::por_empezar(const std::filesystem::path& bd) {
    const CandadoRegistro candado(bd, Modo::compartido);
    std::optional<Cuenta> cuenta;
    if (!wal::base_de(bd, nullptr, &cuenta) || !cuenta || !cuenta->vacia || cuenta->id != 0 || cuenta->n != 0)
        return false;
    const Lectura leido = registro::leer(candado.texto());
    return !leido.sello || !leido.sello->nuevas.empty();
}

}  // namespace core::bootstrap_bd
