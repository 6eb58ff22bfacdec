// Demo lifecycle: database fingerprints, the checked backup and the removal
// procedure with its rollback.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <random>

#include "core/demo/demo_lifecycle.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/demo/demo_lifecycle_interno.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/reemplazo.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::demo_lifecycle {

using namespace interno;
using namespace detalle;

namespace detalle {

// Empty by default, so fallo() does nothing. Every named point lies inside the try block of
// eliminar_demo, so an exception thrown here takes the same rollback path as a real failure.
std::function<void(std::string_view)> punto_de_fallo;

std::function<void(std::string_view, std::string_view, const std::string&)> registro =
    [](std::string_view nivel, std::string_view logger, const std::string& mensaje) {
        // The whole record is built first and written with a single fwrite, in the form
        // level:logger:message.
        std::string linea = std::string(nivel) + ":" + std::string(logger) + ":" + mensaje + "\n";
        std::fwrite(linea.data(), 1, linea.size(), stderr);
    };

std::string sentencia_guardia_borrado(const std::string& tabla) {
    // Only the trigger name carries the schema. SQLite's CREATE TRIGGER takes a bare table name
    // after ON and looks it up in the trigger's own schema.
    return "CREATE TRIGGER forecast." + _q(forecast::audit_store::nombre_guardia(tabla, "DELETE")) +
           "\n    BEFORE DELETE ON " + _q(tabla) + " BEGIN SELECT RAISE(ABORT,'" +
           std::string(REGISTRO_FORECAST_INMUTABLE) + "'); END;";
}

}  // namespace detalle

namespace {

const char* const LOGGER = "core.demo_lifecycle";

const char* const TEXTO_RESPALDO = "No fue posible verificar el respaldo. No se eliminaron datos.";
const char* const TEXTO_PERSISTIDO =
    "La verificación del archivo persistido falló. Se conserva el respaldo; no continúes cargando información.";
const char* const TEXTO_BASES_ADICIONALES = "Hay bases adicionales no auditadas. No se eliminó nada.";
const char* const TEXTO_SIN_DEMO = "No hay una Demo oficial activa y verificable. No se eliminó nada.";
const char* const TEXTO_OCUPADO = "DORVA está ocupado. Espera a que termine antes de eliminar Demo.";
const char* const TEXTO_TRANSACCION = "No se pudo preparar una transacción segura.";
const char* const TEXTO_CAMBIO =
    "La información cambió mientras se respaldaba. No se eliminó nada; vuelve a intentarlo.";
const char* const TEXTO_PROCEDENCIA = "La procedencia Demo cambió. No se eliminó nada.";
const char* const TEXTO_CONTROLES = "La auditoría tiene controles no reconocidos. No se eliminó nada.";
const char* const TEXTO_INVENTARIO = "No coincide el inventario de eliminación. Se revirtió la operación.";
const char* const TEXTO_VALIDACION = "La validación de SQLite falló. Se revirtió la operación.";

void fallo(std::string_view punto) {
    if (punto_de_fallo) punto_de_fallo(punto);
}

// Returns an empty string when there is no row or the first cell is not text, so callers that
// compare with "ok" or "delete" treat both cases as a failed check.
std::string primera_celda_texto(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement q(con, sql);
    if (!q.executeStep()) return {};
    const auto v = leer_columna(q.getColumn(0));
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

bool devuelve_filas(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement q(con, sql);
    return q.executeStep();
}

std::string minusculas(std::string texto) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for accented letters.
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

// Journal modes that may be written back into a PRAGMA.
bool modo_conocido(const std::string& modo) {
    static const std::vector<std::string> modos = {"delete", "truncate", "persist", "memory", "wal", "off"};
    return std::find(modos.begin(), modos.end(), modo) != modos.end();
}

std::string nombre_respaldo() {
    // The program's clock in UTC, "YYYY-MM-DD HH:MM:SS" written "YYYYMMDDTHHMMSS".
    std::string fecha;
    // Dashes and colons are dropped and the space becomes T, so a time of 08:05:09 ends up as
    // T080509.
    for (const char c : core::plataforma::ahora_utc_sqlite())
        if (c == ' ') fecha += 'T';
        else if (c != '-' && c != ':') fecha += c;
    std::random_device azar;
    // Two draws are mixed into 32 bits, printed as exactly eight hex digits. The suffix keeps two
    // runs within the same second apart, which matters because _respaldar refuses a directory that
    // already exists.
    const std::uint32_t bits = (static_cast<std::uint32_t>(azar()) << 16) ^ static_cast<std::uint32_t>(azar());
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", bits);
    return std::string(fecha) + "_" + hex;
}

void escribir_manifiesto(const std::filesystem::path& ruta, const ManifiestoRespaldo& manifiesto) {
    // The ordered type keeps insertion order, so the entries appear in the order in which the
    // databases were copied.
    nlohmann::ordered_json objeto = nlohmann::ordered_json::object();
    for (const auto& [nombre, huellas] : manifiesto) {
        objeto[nombre] = nlohmann::ordered_json{{"sha256", huellas.sha256}, {"huella", huellas.huella}};
    }
    // A manifest that cannot be written throws, which ends the removal at its backup step, before
    // any row is deleted.
    if (!plataforma::reemplazar_archivo(ruta, plataforma::json_por_defecto(objeto, 2)))
        throw plataforma::ErrorSistema("No se pudo escribir " + ruta.string());
}

}  // namespace

// ===========================================================================
// Fingerprint, backup and file verification
// ===========================================================================
std::string detalle::_fingerprint_db(SQLite::Database& con, std::string_view schema) {
    const std::string esquema(schema);
    // The digest covers one nested array: first the schema rows, then a [table, rows] pair per
    // table. A table t holding 1 and 2 contributes the shape [t,[[1],[2]]]. Only logical content
    // enters, not file bytes, so a backup copy and the live database can be compared even after
    // the journal mode has changed.
    Sha256 h;
    h.actualizar("[");
    bool primero = true;
    // Writes the comma before every element except the first; schema rows and tables share the
    // flag because they are elements of the same outer array.
    auto separar = [&] {
        if (!primero) h.actualizar(",");
        primero = false;
    };
    {
        // The fixed order makes the result independent of creation order. The rootpage column is
        // left out because it describes the file layout, not the content. Triggers and indexes are
        // listed here too, so a change to one of them changes the fingerprint.
        SQLite::Statement q(con, "SELECT type,name,tbl_name,sql FROM " + esquema + ".sqlite_master ORDER BY type,name");
        std::string fila;
        while (q.executeStep()) {
            fila = "[";
            for (int i = 0; i < 4; ++i) {
                if (i) fila += ',';
                json_valor(fila, leer_columna(q.getColumn(i)), true);
            }
            fila += ']';
            separar();
            h.actualizar(fila);
        }
    }
    for (const auto& tabla : _tables(con, esquema)) {
        SQLite::Statement q(con, "SELECT * FROM " + esquema + "." + _q(tabla));
        const int n = q.getColumnCount();
        std::vector<std::string> filas;
        while (q.executeStep()) {
            std::string fila = "[";
            for (int i = 0; i < n; ++i) {
                if (i) fila += ',';
                json_valor(fila, leer_columna(q.getColumn(i)), true);
            }
            fila += ']';
            filas.push_back(std::move(fila));
        }
        // The SELECT has no ORDER BY, so the serialized rows are sorted to make the read order
        // irrelevant. The order is textual ([10] comes before [2]), which is enough because it
        // only has to be repeatable. Duplicate rows stay, so their number counts. All rows of one
        // table are in memory at this point.
        std::sort(filas.begin(), filas.end());
        std::string cabeza = "[";
        json_texto(cabeza, tabla);
        cabeza += ",[";
        separar();
        h.actualizar(cabeza);
        for (std::size_t i = 0; i < filas.size(); ++i) {
            if (i) h.actualizar(",");
            h.actualizar(filas[i]);
        }
        h.actualizar("]]");
    }
    h.actualizar("]");
    return h.hex();
}

ManifiestoRespaldo detalle::_respaldar(const std::vector<std::filesystem::path>& paths,
                                       const std::filesystem::path& directory) {
    // create_directories accepts an existing directory without complaint, so this check is what
    // keeps a new backup from mixing with an earlier one.
    if (std::filesystem::exists(directory)) {
        throw plataforma::ErrorSistema("[Errno 17] File exists: '" + directory.string() + "'");
    }
    std::filesystem::create_directories(directory);
    ManifiestoRespaldo manifiesto;
    for (const auto& ruta : paths) {
        // The bare file name is both the name of the copy and the manifest key; eliminar_demo
        // later looks up the fingerprint by it.
        const auto nombre = ruta.filename().string();
        const auto destino = directory / nombre;
        std::string huella;
        {
            SQLite::Database origen = abrir_lectura(ruta, ESPERA_ELIMINACION_MS);
            SQLite::Database copia(destino, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, ESPERA_MS);
            // The backup API reads through SQLite, so committed pages still in the write-ahead log
            // are included; copying the main file alone would miss them.
            sqlite3_backup* respaldo = sqlite3_backup_init(copia.getHandle(), "main", origen.getHandle(), "main");
            if (!respaldo) throw SQLite::Exception(copia.getHandle(), sqlite3_errcode(copia.getHandle()));
            // A page count of -1 copies everything in one call, and SQLITE_DONE is the only result
            // that means the copy is complete.
            const int paso = sqlite3_backup_step(respaldo, -1);
            // Finishing comes before either result is checked, so the backup handle is released
            // even when the step failed.
            const int fin = sqlite3_backup_finish(respaldo);
            if (paso != SQLITE_DONE) throw SQLite::Exception(sqlite3_errstr(paso), paso);
            if (fin != SQLITE_OK) throw SQLite::Exception(copia.getHandle(), fin);
            if (primera_celda_texto(copia, "PRAGMA integrity_check") != "ok") throw DemoProtegida(TEXTO_RESPALDO);
            // The fingerprint is taken from the copy, not the source. When the live database later
            // matches it under the lock, that shows both that the copy is faithful and that
            // nothing changed in between.
            huella = _fingerprint_db(copia, "main");
        }
        // Both connections closed with the block above, so the digest covers the finished file.
        manifiesto.emplace_back(nombre, HuellaRespaldo{hash_archivo(destino), huella});
    }
    // Written last, so the manifest appears only once every copy has passed its integrity check.
    escribir_manifiesto(directory / "respaldo.json", manifiesto);
    return manifiesto;
}

void detalle::_verificar_archivos(const std::vector<std::filesystem::path>& paths) {
    for (const auto& ruta : paths) {
        // Without the create flag a missing file is an error instead of a new empty database.
        // Write access lets SQLite roll back a journal left behind by an interrupted transaction.
        SQLite::Database con(ruta, SQLite::OPEN_READWRITE, ESPERA_ELIMINACION_MS);
        const bool integra = primera_celda_texto(con, "PRAGMA integrity_check") == "ok";
        if (!integra || devuelve_filas(con, "PRAGMA foreign_key_check")) throw DemoProtegida(TEXTO_PERSISTIDO);
    }
}

// ===========================================================================
// Removal
// ===========================================================================
ResultadoEliminacion eliminar_demo(bool confirmacion) {
    // Without confirmation nothing is opened, checked or written.
    if (!confirmacion) return ResultadoEliminacion{"CANCELADO", {}, {}, {}};

    // 1. The databases taking part.
    const auto db = ruta_bd();
    const auto carpeta = db.parent_path();
    const auto auditoria = carpeta / std::string(ARCHIVO_AUDITORIA);
    // The audit database is optional. When it is absent, paths and esquemas hold only the
    // commercial database and the audit steps below are skipped.
    const bool con_auditoria = std::filesystem::is_regular_file(auditoria);
    std::vector<std::filesystem::path> paths = {db};
    if (con_auditoria) paths.push_back(auditoria);
    std::vector<std::pair<std::string, std::filesystem::path>> esquemas = {{"main", db}};
    if (con_auditoria) esquemas.emplace_back("forecast", auditoria);

    // 2. No other database may sit in the data folder.
    if (std::filesystem::is_directory(carpeta)) {
        for (const auto& entrada : std::filesystem::directory_iterator(carpeta)) {
            const auto nombre = entrada.path().filename().string();
            // Lower-casing makes X.DB count as a database. Companion files do not match, since the
            // extension of x.db-wal is .db-wal. The iteration does not descend into subfolders, so
            // copies from earlier backups are not seen.
            const auto ext = minusculas(entrada.path().extension().string());
            if (ext != ".db" && ext != ".sqlite" && ext != ".sqlite3") continue;
            const bool propia =
                std::any_of(paths.begin(), paths.end(), [&](const auto& p) { return p.filename().string() == nombre; });
            if (!propia) throw DemoProtegida(TEXTO_BASES_ADICIONALES);
        }
    }

    // 3. Read-only pre-check.
    {
        // A refusal here leaves no backup folder behind and propagates directly, being outside the
        // try block. The same proofs run again under the lock, because the data can change until
        // then.
        SQLite::Database previa = abrir_lectura(db, ESPERA_MS);
        if (!estado_demo(previa).puede_eliminar) throw DemoProtegida(TEXTO_SIN_DEMO);
        const auto plan = _plan_principal(previa);
        if (con_auditoria) {
            sqlite_context::adjuntar(previa, auditoria, "forecast", true);
            (void)_comprobar_auditoria(previa, "forecast", plan.empresa_id.value_or(0));
        }
    }

    // 4. Working values.
    const auto backup = carpeta / std::string(CARPETA_RESPALDOS) / nombre_respaldo();
    const auto cache = carpeta / std::string(ARCHIVO_CACHE_AGENDA);
    // The cache moves into the backup directory, which _respaldar creates, so the rename in step
    // 15 depends on step 5 having run.
    const auto cache_backup = backup / std::string(ARCHIVO_CACHE_AGENDA);
    // Filled one database at a time during step 6, so step 23 touches only the databases whose
    // preparation began.
    std::vector<std::pair<std::string, std::string>> modes;
    bool committed = false;
    // Declared outside the try block so that the handler can roll back on it and step 21 can close
    // it before the files are opened again.
    std::unique_ptr<SQLite::Database> con;
    ResultadoEliminacion resultado;
    std::exception_ptr error;

    // Its writes bypass the write-ahead log: the store's state before them is noted.
    bootstrap_bd::EscrituraDirecta directa;
    // Failures inside are stored, not propagated, so closing, verification and journal restoration
    // run after success and failure alike.
    try {
        // 5. Backup.
        const auto manifiesto = _respaldar(paths, backup);
        fallo("respaldo");

        // 6. Each database leaves WAL for a rollback journal.
        for (const auto& [esquema, ruta] : esquemas) {
            SQLite::Database prep(ruta, SQLite::OPEN_READWRITE, ESPERA_ELIMINACION_MS);
            const std::string modo = minusculas(primera_celda_texto(prep, "PRAGMA journal_mode"));
            // Noted before the mode is changed, so a failure in the lines below still leads to its
            // restoration.
            modes.emplace_back(esquema, modo);
            if (modo == "wal") {
                SQLite::Statement q(prep, "PRAGMA wal_checkpoint(TRUNCATE)");
                // The first column of the checkpoint result is the busy flag; nonzero means
                // another connection kept the checkpoint from completing.
                if (q.executeStep() && q.getColumn(0).getInt64() != 0) throw DemoProtegida(TEXTO_OCUPADO);
            }
            if (minusculas(primera_celda_texto(prep, "PRAGMA journal_mode=DELETE")) != "delete") {
                throw DemoProtegida(TEXTO_TRANSACCION);
            }
        }
        fallo("preparado");

        // 7. One connection over both files.
        con = std::make_unique<SQLite::Database>(sqlite_context::abrir_lectura_escritura(
            db, {.crear = false, .claves_foraneas = false, .wal = false, .espera_ms = ESPERA_ELIMINACION_MS}));
        con->exec("PRAGMA foreign_keys=ON");
        if (con_auditoria) sqlite_context::adjuntar(*con, auditoria, "forecast", false);
        // 8.
        for (const auto& [esquema, ruta] : esquemas) {
            // Checked again on this connection, since another one could have switched the file
            // back to WAL after the preparation closed.
            if (minusculas(primera_celda_texto(*con, "PRAGMA " + esquema + ".journal_mode")) != "delete") {
                throw DemoProtegida(TEXTO_TRANSACCION);
            }
            // EXTRA also syncs the directory after the rollback journal is deleted, so a power
            // loss cannot undo a finished commit. SQLite does not allow this level to be changed
            // inside a transaction.
            con->exec("PRAGMA " + esquema + ".synchronous=EXTRA");
        }
        // 9.
        con->exec("BEGIN EXCLUSIVE");
        // SQLite clears this setting at each commit or rollback, so it has to follow BEGIN.
        // Foreign keys are then enforced at commit, and parents may be deleted before their
        // children.
        con->exec("PRAGMA defer_foreign_keys=ON");
        fallo("bloqueo");

        // 10. Nothing changed since the backup.
        for (const auto& [esquema, ruta] : esquemas) {
            const auto nombre = ruta.filename().string();
            const auto it =
                std::find_if(manifiesto.begin(), manifiesto.end(), [&](const auto& e) { return e.first == nombre; });
            // A file without a manifest entry is treated like a changed one. The exclusive lock
            // keeps a match valid until the commit.
            if (it == manifiesto.end() || _fingerprint_db(*con, esquema) != it->second.huella) {
                throw DemoProtegida(TEXTO_CAMBIO);
            }
        }
        // 11-13. The proofs again, under the lock.
        if (!estado_demo(*con).puede_eliminar) throw DemoProtegida(TEXTO_PROCEDENCIA);
        // The plan is built anew instead of reusing the one from the pre-check, whose conditions
        // and counts date from before the lock.
        const auto plan = _plan_principal(*con);
        const std::int64_t eid = plan.empresa_id.value_or(0);
        std::vector<std::string> tablas_auditoria;
        if (con_auditoria) tablas_auditoria = _comprobar_auditoria(*con, "forecast", eid);

        // 14. Only the guards of the audit store may exist there.
        std::vector<std::pair<std::string, std::string>> triggers;  // (name, table)
        if (!tablas_auditoria.empty()) {
            SQLite::Statement q(*con, "SELECT name,tbl_name,sql FROM forecast.sqlite_master WHERE type='trigger'");
            while (q.executeStep()) {
                const auto nombre = q.getColumn(0).getString();
                const auto tabla = q.getColumn(1).getString();
                const auto sql = q.getColumn(2).getString();
                const bool de_auditoria =
                    std::find(tablas_auditoria.begin(), tablas_auditoria.end(), tabla) != tablas_auditoria.end();
                // A delete guard must match on three points: an audit table, the expected name and
                // the abort marker in its SQL. Only such triggers are put on the list to be
                // dropped and re-created.
                if (de_auditoria && nombre == forecast::audit_store::nombre_guardia(tabla, "DELETE") &&
                    sql.find(REGISTRO_FORECAST_INMUTABLE) != std::string::npos) {
                    triggers.emplace_back(nombre, tabla);
                    continue;
                }
                // Update guards may stay in place, because a DELETE does not fire them. Any other
                // trigger stops the removal.
                const bool guardia_actualizacion = std::any_of(
                    tablas_auditoria.begin(), tablas_auditoria.end(),
                    [&](const std::string& t) { return nombre == forecast::audit_store::nombre_guardia(t, "UPDATE"); });
                if (!guardia_actualizacion) throw DemoProtegida(TEXTO_CONTROLES);
            }
        }

        // 15. The agenda cache goes with the backup.
        if (std::filesystem::exists(cache)) std::filesystem::rename(cache, cache_backup);

        // 16. Audit rows, with the delete guards lifted and re-created from
        // the program's own statements.
        if (!tablas_auditoria.empty()) {
            // Dropping a trigger is part of the transaction in SQLite, so a rollback brings the
            // guards back together with the rows.
            for (const auto& [nombre, tabla] : triggers) con->exec("DROP TRIGGER forecast." + _q(nombre));
            // Walks the list backwards, so tables listed after their parents are emptied before
            // them.
            for (auto it = tablas_auditoria.rbegin(); it != tablas_auditoria.rend(); ++it) {
                con->exec("DELETE FROM forecast." + _q(*it));
            }
            // Re-created within the same transaction, so no other connection ever sees the audit
            // tables without these guards.
            for (const auto& [nombre, tabla] : triggers) con->exec(sentencia_guardia_borrado(tabla));
        }
        fallo("auditoria");

        // 17. The planned deletes, each with its exact count.
        std::vector<std::pair<std::string, std::int64_t>> removed;
        for (const auto& entrada : plan.plan) {
            // The count adds up over all statements of the entry. With n = 1200 and three
            // statements deleting 500, 500 and 200 rows the entry passes; a total of 1199 throws
            // and undoes everything, audit rows included.
            std::int64_t borradas = 0;
            for (const auto& tramo : entrada.tramos) {
                SQLite::Statement del(*con, "DELETE FROM " + _q(entrada.tabla) + " WHERE " + tramo.clausula);
                for (std::size_t k = 0; k < tramo.args.size(); ++k) {
                    // SQLite numbers parameters from 1, while args is indexed from 0.
                    enlazar(del, static_cast<int>(k + 1), tramo.args[k]);
                }
                // exec returns the rows this statement deleted directly; rows removed through
                // foreign key cascades or triggers are not counted.
                borradas += del.exec();
            }
            if (borradas != entrada.n) throw DemoProtegida(TEXTO_INVENTARIO);
            removed.emplace_back(entrada.tabla, borradas);
        }
        fallo("borrado");

        // 18-19.
        {
            SQLite::Statement upd(*con, "UPDATE empresas SET fecha_ultima_carga=NULL WHERE empresa_id=?");
            upd.bind(1, eid);
            upd.exec();
        }
        {
            // The state changes in the same transaction as the deletes, so the recorded provenance
            // and the data cannot disagree after a crash.
            SQLite::Statement upd(*con,
                                  "UPDATE dorva_demo_estado SET estado='DEMO_ELIMINADA', demo_eliminada=1, "
                                  "fecha_eliminacion=CURRENT_TIMESTAMP, respaldo=? WHERE id=1");
            upd.bind(1, backup.string());
            upd.exec();
        }
        // 20. SQLite's own checks, then the commit.
        for (const auto& [esquema, ruta] : esquemas) {
            // Both schemas are checked while a rollback is still possible. foreign_key_check scans
            // whole tables, so it also reports violations that were there before these deletes.
            if (devuelve_filas(*con, "PRAGMA " + esquema + ".foreign_key_check") ||
                primera_celda_texto(*con, "PRAGMA " + esquema + ".integrity_check") != "ok") {
                throw DemoProtegida(TEXTO_VALIDACION);
            }
        }
        fallo("validado");
        sqlite_context::confirmar(*con);
        // From here on the cache stays in the backup, even if a later statement throws.
        committed = true;
        resultado = ResultadoEliminacion{"COMPLETADO", backup.string(), std::move(removed), "ok"};
    } catch (...) {
        error = std::current_exception();
        // con is still null when the failure came before step 7. SQLite may also have ended the
        // transaction itself after certain errors, and then a ROLLBACK would fail.
        if (con && en_transaccion(*con)) {
            try {
                con->exec("ROLLBACK");
            } catch (...) {
                // Closing the connection below discards the transaction anyway.
            }
        }
        // The existence test covers failures that came before the cache was moved. The error_code
        // overload keeps a failed rename from throwing out of the handler and hiding the original
        // error.
        if (!committed && std::filesystem::exists(cache_backup)) {
            std::error_code ec;
            std::filesystem::rename(cache_backup, cache, ec);
        }
        std::string detalle_error;
        try {
            // Rethrown only to read its text for the log; error still holds the original exception
            // for the end of the function.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            detalle_error = plataforma::describir(e);
        } catch (...) {
            detalle_error = "error desconocido";
        }
        registro("ERROR", LOGGER,
                 "No se pudo completar la eliminación Demo; respaldo conservado en " + backup.string() + "\n" +
                     detalle_error);
    }

    // 21.
    con.reset();
    // 22.
    _verificar_archivos(paths);
    // 23.
    for (const auto& [esquema, modo] : modes) {
        const auto& ruta = esquema == "main" ? db : auditoria;
        try {
            if (!modo_conocido(modo)) throw SQLite::Exception("modo de diario desconocido: " + modo);
            SQLite::Database restaurar(ruta, SQLite::OPEN_READWRITE, ESPERA_ELIMINACION_MS);
            // WAL is the mode SQLite stores in the file, so it outlives this connection; the
            // others apply to a connection only.
            restaurar.exec("PRAGMA journal_mode=" + modo);
        } catch (const SQLite::Exception&) {
            registro("WARNING", LOGGER,
                     "No se pudo restaurar journal_mode de " + esquema + "; revisar respaldo conservado.");
        }
    }
    // 24.
    _verificar_archivos(paths);
    // The removal wrote outside the write-ahead log, and changed the store's
    // journal mode twice: its state is recorded as this program's own.
    directa.registrar();
    // The stored failure reaches the caller only after the files have been closed, verified and
    // given back their journal mode. If _verificar_archivos throws first, its exception is the one
    // the caller sees.
    if (error) std::rethrow_exception(error);
    return resultado;
}

}  // namespace core::demo_lifecycle
