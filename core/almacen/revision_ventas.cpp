#include "core/almacen/revision_ventas.hpp"

#include <array>
#include <string_view>

#include "core/almacen/esquema.hpp"
#include "core/almacen/sentencia_cruda.hpp"

namespace core::revision_ventas {

namespace {

struct Disparador {
    const char* nombre;
    const char* tabla;
    const char* sql;
};

// A new random revision on every changed or deleted line: two copies of one
// store edited apart never share a revision. A line that takes the place of
// another (INSERT OR REPLACE over its id or its identity, whose removal fires
// no delete trigger) is a change of that line: the third trigger looks before
// the insert, while the old line still stands, through the line's key.
constexpr const char* REEMPLAZO = "ventas_revision_al_reemplazar";
constexpr std::array DISPARADORES{
    Disparador{"ventas_revision_al_cambiar", "ventas",
               "CREATE TRIGGER ventas_revision_al_cambiar AFTER UPDATE ON ventas "
               "BEGIN UPDATE ventas_revision SET revision = random(); END"},
    Disparador{"ventas_revision_al_borrar", "ventas",
               "CREATE TRIGGER ventas_revision_al_borrar AFTER DELETE ON ventas "
               "BEGIN UPDATE ventas_revision SET revision = random(); END"},
    Disparador{REEMPLAZO, "ventas",
               "CREATE TRIGGER ventas_revision_al_reemplazar BEFORE INSERT ON ventas "
               "WHEN EXISTS (SELECT 1 FROM ventas WHERE venta_id = NEW.venta_id OR (empresa_id = NEW.empresa_id "
               "AND fecha = NEW.fecha AND huella_registro = NEW.huella_registro AND ocurrencia_huella = "
               "NEW.ocurrencia_huella)) "
               "BEGIN UPDATE ventas_revision SET revision = random(); END"},
};

constexpr const char* SQL_TABLA =
    "CREATE TABLE IF NOT EXISTS ventas_revision (fila INTEGER PRIMARY KEY CHECK (fila = 1), "
    "identidad TEXT NOT NULL, revision INTEGER NOT NULL)";

// A new random token on every line inserted by another program (DORVA's
// loads drop the first trigger for their own inserts) and on every master
// row inserted, changed or removed: what a snapshot reads besides the lines'
// revision.
constexpr const char* INSERCION = "ventas_lectura_al_insertar";
constexpr std::array DISPARADORES_LECTURA{
    Disparador{INSERCION, "ventas",
               "CREATE TRIGGER ventas_lectura_al_insertar AFTER INSERT ON ventas "
               "BEGIN UPDATE ventas_lectura SET cambio = random(); END"},
    Disparador{"clientes_lectura_al_insertar", "clientes",
               "CREATE TRIGGER clientes_lectura_al_insertar AFTER INSERT ON clientes "
               "BEGIN UPDATE ventas_lectura SET cambio = random(); END"},
    Disparador{"clientes_lectura_al_cambiar", "clientes",
               "CREATE TRIGGER clientes_lectura_al_cambiar AFTER UPDATE ON clientes "
               "BEGIN UPDATE ventas_lectura SET cambio = random(); END"},
    Disparador{"clientes_lectura_al_borrar", "clientes",
               "CREATE TRIGGER clientes_lectura_al_borrar AFTER DELETE ON clientes "
               "BEGIN UPDATE ventas_lectura SET cambio = random(); END"},
    Disparador{"productos_lectura_al_insertar", "productos",
               "CREATE TRIGGER productos_lectura_al_insertar AFTER INSERT ON productos "
               "BEGIN UPDATE ventas_lectura SET cambio = random(); END"},
    Disparador{"productos_lectura_al_cambiar", "productos",
               "CREATE TRIGGER productos_lectura_al_cambiar AFTER UPDATE ON productos "
               "BEGIN UPDATE ventas_lectura SET cambio = random(); END"},
    Disparador{"productos_lectura_al_borrar", "productos",
               "CREATE TRIGGER productos_lectura_al_borrar AFTER DELETE ON productos "
               "BEGIN UPDATE ventas_lectura SET cambio = random(); END"},
};

constexpr const char* SQL_TABLA_LECTURA =
    "CREATE TABLE IF NOT EXISTS ventas_lectura (fila INTEGER PRIMARY KEY CHECK (fila = 1), "
    "cambio INTEGER NOT NULL)";
constexpr const char* SQL_NUEVO_CAMBIO = "INSERT OR REPLACE INTO ventas_lectura (fila, cambio) VALUES (1, random())";

// Whether trigger `d` stands on its table exactly as written above.
bool vigente(SQLite::Database& con, const Disparador& d) {
    SentenciaCruda s(con, "SELECT sql FROM sqlite_master WHERE type='trigger' AND name=? AND tbl_name=?");
    s.texto(1, d.nombre);
    s.texto(2, d.tabla);
    if (!s.paso() || sqlite3_column_type(s.q, 0) != SQLITE_TEXT) return false;
    return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(s.q, 0))) == d.sql;
}

template <std::size_t N>
bool todos_vigentes(SQLite::Database& con, const std::array<Disparador, N>& disparadores) {
    for (const auto& d : disparadores)
        if (!vigente(con, d)) return false;
    return true;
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

std::optional<std::int64_t> cambio(SQLite::Database& con) {
    if (!esquema::tabla_existe(con, "ventas_lectura")) return std::nullopt;
    SentenciaCruda s(con, "SELECT cambio FROM ventas_lectura WHERE fila = 1");
    if (!s.paso() || sqlite3_column_type(s.q, 0) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(s.q, 0);
}

void crear(SQLite::Database& con, const Disparador& d) {
    con.exec(std::string("DROP TRIGGER IF EXISTS ") + d.nombre);
    con.exec(d.sql);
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
    con.exec(SQL_TABLA_LECTURA);
    // The token first, as the revision below: were the process to stop
    // before the triggers exist, the next start finds them missing and
    // replaces it again.
    if (!todos_vigentes(con, DISPARADORES_LECTURA) || !cambio(con)) {
        con.exec(SQL_NUEVO_CAMBIO);
        for (const auto& d : DISPARADORES_LECTURA)
            if (!vigente(con, d)) crear(con, d);
    }
    if (todos_vigentes(con, DISPARADORES) && fila(con)) return;  // reads only
    // A new revision first: were the process to stop before the triggers
    // exist, the next start finds them missing and replaces it again.
    con.exec(
        "INSERT OR REPLACE INTO ventas_revision (fila, identidad, revision) VALUES (1, "
        "COALESCE((SELECT identidad FROM ventas_revision WHERE fila = 1 AND typeof(identidad) = 'text'), "
        "lower(hex(randomblob(16)))), random())");
    for (const auto& d : DISPARADORES)
        if (!vigente(con, d)) crear(con, d);
}

std::optional<Revision> leer(SQLite::Database& con) {
    if (!tablas_existen(con) || !todos_vigentes(con, DISPARADORES)) return std::nullopt;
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

std::optional<std::string> huella_lectura(SQLite::Database& con) {
    const auto r = leer(con);
    const auto c = r && todos_vigentes(con, DISPARADORES_LECTURA) ? cambio(con) : std::nullopt;
    if (!c) return std::nullopt;
    SentenciaCruda esquema(con, "PRAGMA schema_version");
    if (!esquema.paso()) return std::nullopt;
    return r->identidad + "|" + std::to_string(r->revision) + "|" + std::to_string(*c) + "|" + r->marca + "|" +
           std::to_string(sqlite3_column_int64(esquema.q, 0));
}

void empezar_insercion_propia(SQLite::Database& con) {
    // A load inserts with OR IGNORE: it never takes another line's place.
    con.exec(std::string("DROP TRIGGER IF EXISTS ") + INSERCION);
    con.exec(std::string("DROP TRIGGER IF EXISTS ") + REEMPLAZO);
}

void terminar_insercion_propia(SQLite::Database& con, bool insertadas) {
    con.exec(SQL_TABLA_LECTURA);
    crear(con, DISPARADORES_LECTURA.front());
    crear(con, DISPARADORES.back());
    con.exec(SQL_NUEVO_CAMBIO);
    if (insertadas) marcar_inserciones(con);
}

}  // namespace core::revision_ventas
