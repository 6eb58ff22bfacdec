/*
 * Reads and writes real SQLite databases through leer_consulta and escribir_tabla and checks the
 * column types, missing values and errors that come out. The first tests work on the small table
 * that nueva_base creates and state their expectations by hand. The mixture test instead rebuilds
 * each expected column with a slow cell-by-cell reader, turns both columns or their errors into
 * text and compares the strings. The last test reads a long generated result and checks samples of
 * it against formulas on the row number.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <functional>

#include "core/plataforma/tabla.hpp"
#include "soporte/entorno.hpp"

using namespace core::plataforma;

namespace {

// Opens a database file and hands the open connection to the caller. The CREATE TABLE has no IF
// NOT EXISTS, so the folder must be a new one on each call; a second call on the same file would
// fail here.
SQLite::Database nueva_base() {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    SQLite::Database con((carpeta / "prueba.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    con.setBusyTimeout(5000);
    // The three rows are chosen for their gaps: row 2 has a date that does not exist and no
    // numbers, row 3 has no client or date, and nota is NULL throughout, so only its declared type
    // can give it one.
    con.exec(
        "CREATE TABLE lineas (id INTEGER, cliente TEXT, fecha TEXT, monto REAL, cantidad INTEGER, nota TEXT);"
        "INSERT INTO lineas VALUES (1, 'A', '2024-01-05', 10.5, 2, NULL);"
        "INSERT INTO lineas VALUES (2, 'B', '2024-02-30', NULL, NULL, NULL);"
        "INSERT INTO lineas VALUES (3, NULL, NULL, 3, 7, NULL);");
    return con;
}

}  // namespace

TEST(TablaSqlite, LeeTiposYFaltantesDeLaConsulta) {
    auto con = nueva_base();
    // The explicit std::int64_t picks the integer alternative of Valor, so the parameter is bound
    // as a number.
    Tabla t = leer_consulta(con, "SELECT * FROM lineas WHERE id >= ? ORDER BY id", {Valor{std::int64_t{1}}});
    ASSERT_EQ(t.filas(), 3u);
    EXPECT_EQ(t.nombres(), (std::vector<std::string>{"id", "cliente", "fecha", "monto", "cantidad", "nota"}));
    EXPECT_EQ(t.tipo("id"), TipoColumna::entero);
    // An integer column with a NULL stays integer with a missing value.
    EXPECT_EQ(t.tipo("cantidad"), TipoColumna::entero);
    // Positions count from 0 in query order, so position 1 is the row with id 2.
    EXPECT_FALSE(t.enteros("cantidad").valido(1));
    EXPECT_EQ(t.enteros("cantidad")[2], 7);
    // REAL affinity turns the stored 3 into 3.0.
    EXPECT_EQ(t.tipo("monto"), TipoColumna::real);
    EXPECT_DOUBLE_EQ(t.reales("monto")[2], 3.0);
    EXPECT_FALSE(t.reales("monto").valido(1));
    // Dates stay text unless asked; an all-NULL column takes its declared type.
    EXPECT_EQ(t.tipo("fecha"), TipoColumna::texto);
    EXPECT_EQ(t.tipo("nota"), TipoColumna::texto);
    EXPECT_EQ(t.columna("nota").contar_validos(), 0u);

    // The last argument maps column names to asked types. The three rows cover a good date, an
    // impossible one and a NULL; the last two both end up missing and neither raises an error.
    Tabla f = leer_consulta(con, "SELECT fecha FROM lineas ORDER BY id", {}, {{"fecha", TipoColumna::fecha}});
    EXPECT_EQ(f.fechas("fecha")[0], Fecha(2024, 1, 5));
    EXPECT_FALSE(f.fechas("fecha").valido(1));  // 30 February is not a date
    EXPECT_FALSE(f.fechas("fecha").valido(2));
    // An asked type must name a column of the result; a name that is not there is an error even
    // though the query itself is valid.
    EXPECT_THROW(leer_consulta(con, "SELECT id FROM lineas", {}, {{"otra", TipoColumna::fecha}}), ErrorClave);
}

TEST(TablaSqlite, ExpresionesMezclasYConsultasVacias) {
    auto con = nueva_base();
    // Integer mixed with real widens to real; numbers mixed with text become text.
    Tabla t = leer_consulta(con,
                            "SELECT CASE id WHEN 1 THEN 1 ELSE 2.5 END AS mezcla, "
                            "CASE id WHEN 1 THEN 'x' ELSE id END AS texto, COUNT(*) OVER () AS n "
                            "FROM lineas ORDER BY id");
    // Row 1 yields the integer 1 and row 2 yields 2.5, so the value already read has to be
    // converted to 1.0 when the first real arrives.
    EXPECT_EQ(t.tipo("mezcla"), TipoColumna::real);
    EXPECT_DOUBLE_EQ(t.reales("mezcla")[0], 1.0);
    EXPECT_EQ(t.tipo("texto"), TipoColumna::texto);
    // Row 1 has already made this column text, so the integer 3 of the last row is stored as "3".
    EXPECT_EQ(t.textos("texto")[2], "3");
    EXPECT_EQ(t.tipo("n"), TipoColumna::entero);

    // SUM has no declared type and no row matches, so neither the schema nor a value gives the
    // type of s; the read must still succeed with its single row.
    Tabla v = leer_consulta(con, "SELECT id, cliente, monto, SUM(cantidad) AS s FROM lineas WHERE id > ?",
                            {Valor{std::int64_t{99}}});
    ASSERT_EQ(v.filas(), 1u);  // aggregate without GROUP BY gives one row of NULLs
    EXPECT_EQ(leer_consulta(con, "SELECT id FROM lineas WHERE cliente = ?", {Valor{"B"}}).enteros("id")[0], 2);
    // With no rows there are no values to judge by, so the three types checked below can only come
    // from the declarations in CREATE TABLE.
    Tabla vacia = leer_consulta(con, "SELECT id, cliente, monto FROM lineas WHERE cliente = ?", {Valor{"Z"}});
    EXPECT_EQ(vacia.filas(), 0u);
    EXPECT_EQ(vacia.tipo("id"), TipoColumna::entero);
    EXPECT_EQ(vacia.tipo("cliente"), TipoColumna::texto);
    EXPECT_EQ(vacia.tipo("monto"), TipoColumna::real);
    // Asking for a type settles a column that has neither a declaration nor a value: s becomes an
    // integer column whose only cell is missing.
    Tabla forzada =
        leer_consulta(con, "SELECT SUM(cantidad) AS s FROM lineas WHERE id > 99", {}, {{"s", TipoColumna::entero}});
    EXPECT_EQ(forzada.tipo("s"), TipoColumna::entero);
    EXPECT_FALSE(forzada.enteros("s").valido(0));
    // Columns are looked up by name, so a result with the same name twice is refused.
    EXPECT_THROW(leer_consulta(con, "SELECT id, id FROM lineas"), ErrorValor);
    // SQLite treats an unbound parameter as NULL, which would make this query quietly return no
    // rows; the count of values is therefore checked and a shortfall throws.
    EXPECT_THROW(leer_consulta(con, "SELECT id FROM lineas WHERE id = ?"), ErrorValor);  // parameter not given
    // A try block is used instead of EXPECT_THROW because the check is on the name given by
    // tipo_de, not on a C++ class. FAIL leaves the test if nothing is thrown.
    try {
        leer_consulta(con, "SELECT * FROM no_existe");
        FAIL() << "sin error";
    } catch (const std::exception& e) {
        EXPECT_EQ(tipo_de(e), "OperationalError");
    }
}

TEST(TablaSqlite, EscribeTodasLasFilasConValoresEnlazados) {
    auto con = nueva_base();
    // The dia and activo columns are declared TEXT and INTEGER because dates are written as text
    // and booleans as 0 or 1.
    con.exec("CREATE TABLE destino (cliente TEXT, dia TEXT, total REAL, n INTEGER, activo INTEGER)");
    Tabla t;
    // The gaps fall in different rows: cliente, dia and total are missing in the second, n in the
    // first. SQLite keeps bindings when a statement is reset, so a missing cell in the second row
    // must be bound as NULL or it would repeat the value of the first.
    t.agregar_columna("cliente",
                      std::vector<std::optional<std::string>>{"O'Brien\"; DROP TABLE lineas;--", std::nullopt});
    t.agregar_columna("dia", std::vector<std::optional<Fecha>>{Fecha(2024, 3, 1), std::nullopt});
    t.agregar_columna("total", std::vector<std::optional<double>>{1.25, std::nullopt});
    t.agregar_columna("n", std::vector<std::optional<std::int64_t>>{std::nullopt, 4});
    t.agregar_columna("activo", std::vector<bool>{true, false});
    {
        // The transaction belongs to the caller, and its destructor rolls back unless commit was
        // reached, so the inner block ends it before the rows are read again.
        SQLite::Transaction tx(con);
        escribir_tabla(con, "destino", t);
        tx.commit();
    }
    // The table has no key of its own; rowid follows the order of insertion here, so position 0 is
    // the first row written.
    Tabla r = leer_consulta(con, "SELECT * FROM destino ORDER BY rowid");
    ASSERT_EQ(r.filas(), 2u);
    EXPECT_EQ(r.textos("cliente")[0], "O'Brien\"; DROP TABLE lineas;--");
    EXPECT_FALSE(r.textos("cliente").valido(1));
    // No type is asked for, so the date comes back as the text that was stored, in year-month-day
    // form.
    EXPECT_EQ(r.textos("dia")[0], "2024-03-01");
    EXPECT_DOUBLE_EQ(r.reales("total")[0], 1.25);
    EXPECT_FALSE(r.enteros("n").valido(0));
    EXPECT_EQ(r.enteros("n")[1], 4);
    EXPECT_EQ(r.enteros("activo")[0], 1);
    // The client name held SQL text; lineas still having its three rows shows that it was stored
    // as data and not run.
    EXPECT_EQ(leer_consulta(con, "SELECT COUNT(*) AS n FROM lineas").enteros("n")[0], 3);

    // SQL cannot bind table or column names as parameters, so they become part of the statement
    // and have to be checked before it is built. Here the table name carries a second statement;
    // below, a column name carries a quote.
    EXPECT_THROW(escribir_tabla(con, "destino; DROP TABLE lineas", t), ErrorValor);
    Tabla mala;
    mala.agregar_columna("cliente\" TEXT, x", std::vector<std::int64_t>{1});
    EXPECT_THROW(escribir_tabla(con, "destino", mala), ErrorValor);
    // Still two rows, so neither refused call inserted anything before throwing.
    EXPECT_EQ(leer_consulta(con, "SELECT COUNT(*) AS n FROM destino").enteros("n")[0], 2);
}

namespace {

// The reading rules as documented, cell by cell: storage widens nothing →
// entero → real → texto in arrival order, an all-NULL column takes the
// declared type, then an asked type converts the column.
Columna lectura_de_referencia(SQLite::Database& con, const std::string& sql, TipoColumna declarado,
                              std::optional<TipoColumna> forzado) {
    // The state only moves forward through N, E, R and T, and a NULL leaves it where it is. After
    // each cell, every value in celdas is of the kind the state names.
    enum { N, E, R, T } m = N;
    std::vector<Valor> celdas;
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // double: 2.5 gives "2.5" and 7.0 gives "7", with no decimal point. The 64 bytes are ample for
    // that form, so the error code is not looked at.
    auto texto_real = [](double x) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, x);
        return std::string(buf, res.ptr);
    };
    SQLite::Statement st(con, sql);
    while (st.executeStep()) {
        // Only the first column is read, so the query must select the value under test first.
        const auto c = st.getColumn(0);
        switch (c.getType()) {
            case SQLITE_NULL: celdas.emplace_back(); break;
            case SQLITE_INTEGER:
                // An integer sets the type only when nothing but NULLs came before; after a real
                // or a text it is converted to what the column already holds.
                if (m == N) m = E;
                if (m == T) celdas.emplace_back(std::to_string(c.getInt64()));
                else if (m == R) celdas.emplace_back(static_cast<double>(c.getInt64()));
                else celdas.emplace_back(c.getInt64());
                break;
            case SQLITE_FLOAT:
                if (m == N || m == E) {
                    // The first real converts the integers already collected: 7 then 2.5 becomes
                    // 7.0 and 2.5. NULL cells match no get_if and stay missing.
                    for (auto& v : celdas)
                        if (auto p = std::get_if<std::int64_t>(&v)) v = static_cast<double>(*p);
                    m = R;
                }
                if (m == T) celdas.emplace_back(texto_real(c.getDouble()));
                else celdas.emplace_back(c.getDouble());
                break;
            // Text and blobs both land here, so X'4142' is read as the text AB. Earlier numbers
            // turn into text too: 7, 2.5, 'x' is first widened to 7.0, 2.5 and then ends as "7",
            // "2.5", "x".
            default:
                for (auto& v : celdas) {
                    if (auto p = std::get_if<std::int64_t>(&v)) v = std::to_string(*p);
                    else if (auto q = std::get_if<double>(&v)) v = texto_real(*q);
                }
                m = T;
                celdas.emplace_back(c.getString());
        }
    }
    const std::size_t n = celdas.size();
    // This column remains if no cell had a value: the declared type with n missing cells.
    Columna col(declarado, n);
    // The first argument serves only for its type X. The widening above left every value of one
    // kind, so get_if fails for NULL cells alone, and those are simply not set.
    auto llenar = [&](auto muestra, TipoColumna t) {
        using X = decltype(muestra);
        col = Columna(t, n);
        for (std::size_t i = 0; i < n; ++i)
            if (auto p = std::get_if<X>(&celdas[i])) col.fijar<X>(i, *p);
    };
    if (m == E) llenar(std::int64_t{}, TipoColumna::entero);
    else if (m == R) llenar(double{}, TipoColumna::real);
    else if (m == T) llenar(std::string{}, TipoColumna::texto);
    // A column without valid cells is created again in the asked type, so convertida runs only
    // when there is something to convert.
    if (forzado && *forzado != col.tipo())
        col = col.contar_validos() == 0 ? Columna(*forzado, n) : col.convertida(*forzado);
    return col;
}

// Turns a column into one string holding its type, its cells and the state of its gaps, so a
// single comparison covers them all. The marks keep kinds apart: 7 is an integer, r7.000000 a real
// and '7' a text.
std::string describir_columna(const Columna& c) {
    std::string s = nombre_tipo(c.tipo());
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Valor v = c.valor(i);
        s += " | ";
        std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, std::monostate>) s += "<nulo>";
                else if constexpr (std::is_same_v<X, std::string>) s += "'" + x + "'";
                else if constexpr (std::is_same_v<X, double>) s += "r" + std::to_string(x);
                else s += std::to_string(x);
            },
            v);
        // A missing slot holds the type's empty value.
        if (!c.valido(i)) {
            // Looks at the raw storage beneath a missing cell, which valor does not reveal. NaN is
            // tested with isnan because it does not compare equal even to itself.
            bool vacio = true;
            switch (c.tipo()) {
                case TipoColumna::entero: vacio = c.datos<std::int64_t>()[i] == 0; break;
                case TipoColumna::real: vacio = std::isnan(c.datos<double>()[i]); break;
                case TipoColumna::texto: vacio = c.textos()[i].empty(); break;
                case TipoColumna::fecha: vacio = c.datos<Fecha>()[i] == Fecha{}; break;
                case TipoColumna::booleano: vacio = c.datos<std::uint8_t>()[i] == 0; break;
            }
            if (!vacio) s += "(hueco no vacío)";
        }
    }
    return s;
}

// An exception becomes text with its type name and message, so when one reader fails the other
// must fail in the same way and with the same words.
std::string resultado_o_error(const std::function<Columna()>& f) {
    try {
        return describir_columna(f());
    } catch (const std::exception& e) {
        return std::string("error ") + tipo_de(e) + ": " + e.what();
    }
}

}  // namespace

// Every sequence of three storage classes, in columns of several declared
// types (which predict the storage the reading starts in) and with every
// asked type, reads as the documented widening and conversion give.
TEST(TablaSqlite, TiposPredichosForzadosYMezclasComoLaReglaDocumentada) {
    auto con = nueva_base();
    // These are SQL literals, pasted into the INSERT as they are. '12' is text that looks like a
    // number: the columns with numeric affinity store it as the integer 12, the one without a type
    // keeps it as text.
    const std::vector<std::string> valores{"NULL", "7", "2.5", "'2024-01-05'", "'x'", "'12'", "X'4142'"};
    struct Declarado {
        const char* sql;
        // The type expected when the three cells of a group are all NULL; it is passed to the
        // reference reader as its starting type.
        TipoColumna tipo;
    };
    // INTEGER, DECIMAL and DATE keep most storage classes as given (numeric
    // affinity); the column without a type keeps them all.
    const std::vector<Declarado> declarados{{"INTEGER", TipoColumna::entero},
                                            {"DECIMAL", TipoColumna::real},
                                            {"DATE", TipoColumna::texto},
                                            {"", TipoColumna::real}};
    // nullopt stands for a read with no asked type, where the widening alone decides.
    const std::vector<std::optional<TipoColumna>> forzados{std::nullopt,       TipoColumna::entero,
                                                           TipoColumna::real,  TipoColumna::texto,
                                                           TipoColumna::fecha, TipoColumna::booleano};
    // Seven values in three positions give 343 groups per table; with four declarations and six
    // asked types that makes 8232 comparisons.
    const std::size_t k = valores.size();
    for (std::size_t d = 0; d < declarados.size(); ++d) {
        const std::string tabla = "mezcla" + std::to_string(d);
        con.exec("CREATE TABLE " + tabla + " (grupo INTEGER, orden INTEGER, x " + declarados[d].sql + ")");
        // Each group is queried once per reader and asked type, and the index finds its three rows
        // in order without scanning the whole table.
        con.exec("CREATE INDEX " + tabla + "_grupo ON " + tabla + " (grupo, orden)");
        // One transaction holds the 1029 inserts of a table; otherwise each would be committed to
        // disk separately.
        SQLite::Transaction tx(con);
        for (std::size_t g = 0; g < k * k * k; ++g) {
            // The three digits of g in base 7 choose the values. For g = 51 they are 1, 0 and 2,
            // that is 7, NULL and 2.5, which must read as 7.0, a missing cell and 2.5.
            const std::size_t idx[3] = {g / (k * k), (g / k) % k, g % k};
            for (int o = 0; o < 3; ++o)
                con.exec("INSERT INTO " + tabla + " VALUES (" + std::to_string(g) + ", " + std::to_string(o) + ", " +
                         valores[idx[o]] + ")");
        }
        tx.commit();
        for (std::size_t g = 0; g < k * k * k; ++g) {
            const std::string sql =
                "SELECT x FROM " + tabla + " WHERE grupo = " + std::to_string(g) + " ORDER BY orden";
            for (const auto& forzado : forzados) {
                std::map<std::string, TipoColumna> tipos;
                if (forzado) tipos["x"] = *forzado;
                const std::string esperado =
                    resultado_o_error([&] { return lectura_de_referencia(con, sql, declarados[d].tipo, forzado); });
                // The Tabla is a temporary, so the lambda returns a Columna of its own that
                // outlives it.
                const std::string obtenido =
                    resultado_o_error([&] { return Columna(leer_consulta(con, sql, {}, tipos).columna("x")); });
                ASSERT_EQ(obtenido, esperado)
                    << declarados[d].sql << " grupo " << g << " forzado " << (forzado ? nombre_tipo(*forzado) : "-");
            }
        }
    }
}

// Long results in every fast storage (growth past many reallocations), NULLs
// spread through them, and dates parsed while reading.
TEST(TablaSqlite, LeeResultadosLargosEnCadaAlmacenamiento) {
    auto con = nueva_base();
    const std::size_t n = 100000;
    // The bound value ends the recursion at i = n - 1, giving n rows. Row 0 is a multiple of both
    // 5 and 7, so r and s begin with a NULL before any value has arrived.
    Tabla t = leer_consulta(con,
                            "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < ?) "
                            "SELECT CAST(i AS INTEGER) AS e, CASE WHEN i % 5 = 0 THEN NULL ELSE i * 0.5 END AS r, "
                            "CASE WHEN i % 7 = 0 THEN NULL ELSE 'cliente con nombre largo ' || i END AS s, "
                            "date('2020-01-01', '+' || (i % 1000) || ' days') AS f, i % 3 AS m "
                            "FROM s",
                            {Valor{static_cast<std::int64_t>(n)}},
                            {{"f", TipoColumna::fecha}, {"r", TipoColumna::real}, {"s", TipoColumna::texto}});
    ASSERT_EQ(t.filas(), n);
    EXPECT_EQ(t.tipo("e"), TipoColumna::entero);
    EXPECT_EQ(t.tipo("m"), TipoColumna::entero);
    const auto e = t.enteros("e");
    const auto r = t.reales("r");
    const auto s = t.textos("s");
    const auto f = t.fechas("f");
    // The step 997 shares no factor with 3, 5, 7 or 1000, so the 101 samples keep changing
    // remainder and meet both missing and present cells.
    for (std::size_t i = 0; i < n; i += 997) {
        EXPECT_EQ(e[i], static_cast<std::int64_t>(i));
        EXPECT_EQ(r.valido(i), i % 5 != 0);
        // Half of an integer of this size is exact in a double, so plain equality is enough.
        if (r.valido(i)) EXPECT_EQ(r[i], static_cast<double>(i) * 0.5);
        EXPECT_EQ(s.valido(i), i % 7 != 0);
        if (s.valido(i)) EXPECT_EQ(s[i], "cliente con nombre largo " + std::to_string(i));
        EXPECT_EQ(f[i], Fecha(2020, 1, 1) + static_cast<int>(i % 1000));
    }
    // Row 0 counts among the gaps, so the multiples of 7 are rounded up: r has 100000 - 20000 =
    // 80000 values and s has 100000 - 14286 = 85714.
    EXPECT_EQ(t.columna("r").contar_validos(), n - n / 5);
    EXPECT_EQ(t.columna("s").contar_validos(), n - (n + 6) / 7);
}
