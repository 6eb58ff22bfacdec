/*
 * Carries a company's kept readings between the SQLite store and memory. Reading copes with older
 * tables by selecting constants in place of absent columns, so the five result positions stay
 * fixed. The entry that opens the store by itself picks a company, hands over to the same reader
 * and turns exceptions into an empty result. Writing runs one upsert per field, which merges new
 * marks with stored ones, and leaves the transaction to the caller.
 */
#include "core/entrada/lecturas_empresa.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>

#include "core/almacen/database.hpp"
#include "core/almacen/esquema.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::lecturas_empresa {

Lecturas leer(SQLite::Database& con, std::int64_t empresa_id) {
    Lecturas r;
    if (!con.tableExists(TABLA)) return r;
    // A store whose table predates the mark of a chosen reading holds proved
    // ones; one that predates the grouping mark knows nothing of it.
    const auto columnas = core::esquema::columnas_de(con, TABLA);
    // One that predates the mark of the forms its loads wrote knows nothing
    // of them either.
    const std::string sql = std::string("SELECT campo, lectura, ") + (columnas.count("elegida") ? "elegida" : "0") +
                            ", " + (columnas.count("agrupa_miles") ? "agrupa_miles" : "NULL") + ", " +
                            (columnas.count("escribe_decimales") ? "escribe_decimales" : "NULL") +
                            " FROM lecturas_empresa WHERE empresa_id=?";
    SQLite::Statement q(con, sql);
    q.bind(1, static_cast<int64_t>(empresa_id));
    // Keeps three states apart: NULL stays nullopt (nothing known), which must not be taken for a
    // stored 0 (known to be false).
    const auto marca = [&](int j) {
        return q.getColumn(j).isNull() ? std::nullopt : std::optional<bool>(q.getColumn(j).getInt() != 0);
    };
    while (q.executeStep())
        if (const auto lectura = calidad_datos_v3::lectura_de(q.getColumn(1).getString()))
            r.emplace(q.getColumn(0).getString(),
                      calidad_datos_v3::LecturaGuardada(
                          *lectura, !q.getColumn(2).isNull() && q.getColumn(2).getInt() != 0, marca(3), marca(4)));
    return r;
}

Lecturas leer_de_la_base() {
    std::error_code e;
    const auto ruta = database::DB_PATH();
    // The error code is tested last because a failing file_size returns the largest value, not 0,
    // so only `e` tells of it.
    if (!std::filesystem::is_regular_file(ruta, e) || std::filesystem::file_size(ruta, e) == 0 || e) return {};
    try {
        SQLite::Database con = sqlite_context::abrir_lector(ruta);
        if (!con.tableExists("empresas")) return {};
        // The store's company is the one with the lowest empresa_id.
        SQLite::Statement q(con, "SELECT empresa_id FROM empresas ORDER BY empresa_id LIMIT 1");
        if (!q.executeStep()) return {};
        return leer(con, q.getColumn(0).getInt64());
    } catch (const std::exception&) {
        return {};
    }
}

// The upsert needs a unique key on (empresa_id, campo). With a stored escribe_decimales of 1, a
// load that brings none keeps the 1 if its reading is the same and leaves NULL if it differs;
// agrupa_miles survives either way. SQLite evaluates the right-hand sides against the old row, so
// the order of the assignments does not matter.
void guardar(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id, const Lecturas& guardadas) {
    if (guardadas.empty()) return;
    // The forms a load wrote are those of its reading: another reading's
    // are no evidence for it.
    SQLite::Statement q(con,
                        "INSERT INTO lecturas_empresa (empresa_id, campo, lectura, carga_id, elegida, agrupa_miles, "
                        "escribe_decimales) VALUES (?, ?, ?, ?, ?, ?, ?) "
                        "ON CONFLICT (empresa_id, campo) DO UPDATE SET "
                        "escribe_decimales=CASE WHEN excluded.lectura=lecturas_empresa.lectura "
                        "THEN COALESCE(excluded.escribe_decimales, lecturas_empresa.escribe_decimales) "
                        "ELSE excluded.escribe_decimales END, lectura=excluded.lectura, "
                        "carga_id=excluded.carga_id, elegida=excluded.elegida, "
                        "agrupa_miles=COALESCE(excluded.agrupa_miles, agrupa_miles), "
                        "fecha_registro=CURRENT_TIMESTAMP");
    const auto marca = [&](int j, const std::optional<bool>& v) {
        if (v) q.bind(j, *v ? 1 : 0);
        else q.bind(j);
    };
    for (const auto& [campo, lectura] : guardadas) {
        q.bind(1, static_cast<int64_t>(empresa_id));
        q.bind(2, campo);
        q.bind(3, std::string(calidad_datos_v3::fila(lectura.lectura).nombre));
        q.bind(4, static_cast<int64_t>(carga_id));
        q.bind(5, lectura.elegida ? 1 : 0);
        marca(6, lectura.agrupa);
        marca(7, lectura.decimales);
        q.exec();
        // A finished statement must be reset before it runs again. Reset keeps the old bindings,
        // so every turn binds all seven, NULL included.
        q.reset();
    }
}

}  // namespace core::lecturas_empresa
