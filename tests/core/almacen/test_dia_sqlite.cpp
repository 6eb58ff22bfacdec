#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "core/almacen/dia_sqlite.hpp"
#include "core/almacen/sentencia_cruda.hpp"

namespace {

// The day of a stored value without date() per line is date()'s, as text and
// as a number, on plain days and times, days date() moves or rejects, other
// forms and types, and repeated values (remembered, never mixed up).
TEST(DiaSqlite, DaLoMismoQueDate) {
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE);
    con.exec("CREATE TABLE fechas (f)");
    con.exec(
        "INSERT INTO fechas VALUES ('2024-02-29'), ('2024-02-29'), ('2023-02-29'), ('2024-04-31'), "
        "('2024-03-01 18:00:00'), ('2024-03-01 24:00:00'), ('2024-03-01T10:00:00'), ('2024-03-01 10:00:00.5'), "
        "('2024-03-01 23:00:00-05:00'), ('2024-03-01 23:00'), (' 2024-03-01'), ('2024-13-01'), ('2024-00-10'), "
        "('0000-02-29'), ('1900-02-29'), ('abc'), (''), (NULL), (2460000.5), (2460000), ('2460000.5'), "
        "(X'323032342D30332D3031'), ('2024-03-01'), ('2024-03-01 18:00:00'), ('2023-02-29'), ('abc')");
    core::DiaSqlite dias(con);
    core::SentenciaCruda st(con, "SELECT date(f), quote(f), f FROM fechas ORDER BY rowid");
    int filas = 0;
    while (st.paso()) {
        ++filas;
        const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(st.q, 0));
        const std::optional<std::string> esperado = d ? std::optional<std::string>(d) : std::nullopt;
        const std::string valor = reinterpret_cast<const char*>(sqlite3_column_text(st.q, 1));
        EXPECT_EQ(dias.de(st.q, 2), esperado) << valor;
        const int numero = d ? std::stoi(std::string(d, 4)) * 10000 + std::stoi(std::string(d + 5, 2)) * 100 +
                                   std::stoi(std::string(d + 8, 2))
                             : -1;
        EXPECT_EQ(dias.numero(st.q, 2), numero) << valor;
    }
    EXPECT_EQ(filas, 26);
}

}  // namespace
