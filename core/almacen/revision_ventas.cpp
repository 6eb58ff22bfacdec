#include "core/almacen/revision_ventas.hpp"

#include <array>
#include <string_view>

#include "core/almacen/sentencia_cruda.hpp"

namespace core::revision_ventas {

namespace {

struct Disparador {
    const char* nombre;
    const char* sql;
};

// A new random revision on every changed or deleted line: two copies of one
// store edited apart never share a revision.
constexpr std::array DISPARADORES{
    Disparador{"ventas_revision_al_cambiar",
               "CREATE TRIGGER ventas_revision_al_cambiar AFTER UPDATE ON ventas "
               "BEGIN UPDATE ventas_revision SET revision = random(); END"},
    Disparador{"ventas_revision_al_borrar",
               "CREATE TRIGGER ventas_revision_al_borrar AFTER DELETE ON ventas "
               "BEGIN UPDATE ventas_revision SET revision = random(); END"},
};

constexpr const char* SQL_TABLA =
    "CREATE TABLE IF NOT EXISTS ventas_revision (fila INTEGER PRIMARY KEY CHECK (fila = 1), "
    "identidad TEXT NOT NULL, revision INTEGER NOT NULL)";

// Whether trigger `d` stands on `ventas` exactly as written above.
bool vigente(SQLite::Database& con, const Disparador& d) {
    SentenciaCruda s(con, "SELECT sql FROM sqlite_master WHERE type='trigger' AND name=? AND tbl_name='ventas'");
    s.texto(1, d.nombre);
    if (!s.paso() || sqlite3_column_type(s.q, 0) != SQLITE_TEXT) return false;
    return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(s.q, 0))) == d.sql;
}

constexpr const char* SQL_MARCAS =
    "CREATE TABLE IF NOT EXISTS ventas_marcas (orden INTEGER PRIMARY KEY, marca TEXT NOT NULL UNIQUE)";

constexpr const char* SQL_NUEVA_MARCA = "INSERT INTO ventas_marcas (marca) VALUES (lower(hex(randomblob(16))))";

bool tablas_existen(SQLite::Database& con) {
    SentenciaCruda s(con,
                     "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN ('ventas_revision', "
                     "'ventas_marcas')");
    return s.paso() && sqlite3_column_int64(s.q, 0) == 2;
}

std::optional<std::string> ultima_marca(SQLite::Database& con) {
    SentenciaCruda s(con, "SELECT marca FROM ventas_marcas ORDER BY orden DESC LIMIT 1");
    if (!s.paso() || sqlite3_column_type(s.q, 0) != SQLITE_TEXT) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.q, 0)));
}

std::optional<Revision> fila(SQLite::Database& con) {
    SentenciaCruda s(con, "SELECT identidad, revision FROM ventas_revision WHERE fila = 1");
    if (!s.paso() || sqlite3_column_type(s.q, 0) != SQLITE_TEXT || sqlite3_column_type(s.q, 1) != SQLITE_INTEGER)
        return std::nullopt;
    return Revision{reinterpret_cast<const char*>(sqlite3_column_text(s.q, 0)), sqlite3_column_int64(s.q, 1), {}};
}

}  // namespace

void asegurar(SQLite::Database& con) {
    con.exec(SQL_TABLA);
    con.exec(SQL_MARCAS);
    // A store from before the marks has lines no mark vouches for: its first
    // mark is new, so no copy stamped elsewhere can claim them.
    if (!ultima_marca(con)) con.exec(SQL_NUEVA_MARCA);
    bool disparadores = true;
    for (const auto& d : DISPARADORES) disparadores = disparadores && vigente(con, d);
    if (disparadores && fila(con)) return;  // reads only
    // A new revision first: were the process to stop before the triggers
    // exist, the next start finds them missing and replaces it again.
    con.exec(
        "INSERT OR REPLACE INTO ventas_revision (fila, identidad, revision) VALUES (1, "
        "COALESCE((SELECT identidad FROM ventas_revision WHERE fila = 1 AND typeof(identidad) = 'text'), "
        "lower(hex(randomblob(16)))), random())");
    for (const auto& d : DISPARADORES) {
        if (vigente(con, d)) continue;
        con.exec(std::string("DROP TRIGGER IF EXISTS ") + d.nombre);
        con.exec(d.sql);
    }
}

std::optional<Revision> leer(SQLite::Database& con) {
    if (!tablas_existen(con)) return std::nullopt;
    for (const auto& d : DISPARADORES)
        if (!vigente(con, d)) return std::nullopt;
    auto r = fila(con);
    auto marca = r ? ultima_marca(con) : std::nullopt;
    if (!marca) return std::nullopt;
    r->marca = std::move(*marca);
    return r;
}

bool marca_conocida(SQLite::Database& con, const std::string& marca) {
    SentenciaCruda s(con, "SELECT 1 FROM ventas_marcas WHERE marca = ?");
    s.texto(1, marca);
    return s.paso();
}

void marcar_inserciones(SQLite::Database& con) { con.exec(SQL_NUEVA_MARCA); }

}  // namespace core::revision_ventas
