/*
 * Turns declared tables and indices into CREATE statements, and asks a connected store what it
 * holds. The two builders only return text, which the caller executes, so transactions stay in the
 * caller's hands. The probes each run one query with the name or type bound as a value. The column
 * chooser touches no database and works on names already read.
 */
#include "core/almacen/esquema.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace core::esquema {

// Names, types and clauses are spliced in unquoted, so they must come from declarations and not
// from input.
std::string sql_crear_tabla(const Tabla& tabla) {
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    sql += tabla.nombre;
    sql += " (";
    bool primero = true;
    // Shared by both loops, so the first constraint gets the comma that follows the last column.
    auto separar = [&] {
        sql += primero ? "\n    " : ",\n    ";
        primero = false;
    };
    for (const auto& c : tabla.columnas) {
        separar();
        sql += c.nombre;
        sql += ' ';
        sql += c.tipo;
        if (!c.clausulas.empty()) {
            sql += ' ';
            sql += c.clausulas;
        }
    }
    for (auto r : tabla.restricciones) {
        separar();
        sql += r;
    }
    sql += "\n)";
    return sql;
}

std::string sql_crear_indice(const Indice& indice) {
    std::string sql = indice.unico ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE INDEX IF NOT EXISTS ";
    sql += indice.nombre;
    sql += " ON ";
    sql += indice.tabla;
    sql += '(';
    sql += indice.columnas;
    sql += ')';
    return sql;
}

std::set<std::string> columnas_de(SQLite::Database& con, std::string_view tabla) {
    std::set<std::string> nombres;
    SQLite::Statement st(con, "SELECT name FROM pragma_table_info(?)");
    st.bind(1, std::string(tabla));
    while (st.executeStep()) nombres.insert(st.getColumn(0).getString());
    return nombres;
}

// The comparison is case-sensitive, although SQLite resolves table names in SQL without regard to
// case.
bool tabla_existe(SQLite::Database& con, std::string_view tabla) {
    SQLite::Statement st(con, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    st.bind(1, std::string(tabla));
    return st.executeStep();
}

std::optional<std::string> primera_columna(std::span<const std::string_view> columnas,
                                           std::span<const std::string_view> candidatos, bool ignorar_mayusculas) {
    if (!ignorar_mayusculas) {
        for (const std::string_view k : candidatos)
            for (const std::string_view c : columnas)
                if (c == k) return std::string(c);
        return std::nullopt;
    }
    auto clave = [](std::string_view s) { return core::plataforma::minusculas(core::plataforma::recortar(s)); };
    // Keys are built once and stay parallel to columnas, whose original spelling is returned.
    std::vector<std::string> claves;
    claves.reserve(columnas.size());
    for (const std::string_view c : columnas) claves.push_back(clave(c));
    for (const std::string_view k : candidatos) {
        const std::string buscada = clave(k);
        // Runs backwards so the later of equal columns wins: for "fecha", {"fecha", "FECHA"}
        // returns "FECHA". Testing before decrementing keeps the unsigned index from wrapping
        // inside the loop, even with no columns.
        for (std::size_t i = claves.size(); i-- > 0;)
            if (claves[i] == buscada) return std::string(columnas[i]);
    }
    return std::nullopt;
}

std::set<std::string> objetos_de_tipo(SQLite::Database& con, std::string_view tipo) {
    std::set<std::string> nombres;
    SQLite::Statement st(con, "SELECT name FROM sqlite_master WHERE type=?");
    st.bind(1, std::string(tipo));
    while (st.executeStep()) nombres.insert(st.getColumn(0).getString());
    return nombres;
}

}  // namespace core::esquema
