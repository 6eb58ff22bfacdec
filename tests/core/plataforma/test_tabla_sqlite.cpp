#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/plataforma/tabla.hpp"
#include "soporte/entorno.hpp"

using namespace core::plataforma;

namespace {

SQLite::Database nueva_base() {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    SQLite::Database con((carpeta / "prueba.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    con.setBusyTimeout(5000);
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
    Tabla t = leer_consulta(con, "SELECT * FROM lineas WHERE id >= ? ORDER BY id", {Valor{std::int64_t{1}}});
    ASSERT_EQ(t.filas(), 3u);
    EXPECT_EQ(t.nombres(), (std::vector<std::string>{"id", "cliente", "fecha", "monto", "cantidad", "nota"}));
    EXPECT_EQ(t.tipo("id"), TipoColumna::entero);
    // An integer column with a NULL stays integer with a missing value.
    EXPECT_EQ(t.tipo("cantidad"), TipoColumna::entero);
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

    Tabla f = leer_consulta(con, "SELECT fecha FROM lineas ORDER BY id", {}, {{"fecha", TipoColumna::fecha}});
    EXPECT_EQ(f.fechas("fecha")[0], Fecha(2024, 1, 5));
    EXPECT_FALSE(f.fechas("fecha").valido(1));  // 30 February is not a date
    EXPECT_FALSE(f.fechas("fecha").valido(2));
    EXPECT_THROW(leer_consulta(con, "SELECT id FROM lineas", {}, {{"otra", TipoColumna::fecha}}), ErrorClave);
}

TEST(TablaSqlite, ExpresionesMezclasYConsultasVacias) {
    auto con = nueva_base();
    // Integer mixed with real widens to real; numbers mixed with text become text.
    Tabla t = leer_consulta(con,
                            "SELECT CASE id WHEN 1 THEN 1 ELSE 2.5 END AS mezcla, "
                            "CASE id WHEN 1 THEN 'x' ELSE id END AS texto, COUNT(*) OVER () AS n "
                            "FROM lineas ORDER BY id");
    EXPECT_EQ(t.tipo("mezcla"), TipoColumna::real);
    EXPECT_DOUBLE_EQ(t.reales("mezcla")[0], 1.0);
    EXPECT_EQ(t.tipo("texto"), TipoColumna::texto);
    EXPECT_EQ(t.textos("texto")[2], "3");
    EXPECT_EQ(t.tipo("n"), TipoColumna::entero);

    Tabla v = leer_consulta(con, "SELECT id, cliente, monto, SUM(cantidad) AS s FROM lineas WHERE id > ?",
                            {Valor{std::int64_t{99}}});
    ASSERT_EQ(v.filas(), 1u);  // aggregate without GROUP BY gives one row of NULLs
    EXPECT_EQ(leer_consulta(con, "SELECT id FROM lineas WHERE cliente = ?", {Valor{"B"}}).enteros("id")[0], 2);
    Tabla vacia = leer_consulta(con, "SELECT id, cliente, monto FROM lineas WHERE cliente = ?", {Valor{"Z"}});
    EXPECT_EQ(vacia.filas(), 0u);
    EXPECT_EQ(vacia.tipo("id"), TipoColumna::entero);
    EXPECT_EQ(vacia.tipo("cliente"), TipoColumna::texto);
    EXPECT_EQ(vacia.tipo("monto"), TipoColumna::real);
    Tabla forzada = leer_consulta(con, "SELECT SUM(cantidad) AS s FROM lineas WHERE id > 99", {},
                                  {{"s", TipoColumna::entero}});
    EXPECT_EQ(forzada.tipo("s"), TipoColumna::entero);
    EXPECT_FALSE(forzada.enteros("s").valido(0));
    EXPECT_THROW(leer_consulta(con, "SELECT id, id FROM lineas"), ErrorValor);
    EXPECT_THROW(leer_consulta(con, "SELECT id FROM lineas WHERE id = ?"), ErrorValor);  // parameter not given
    try {
        leer_consulta(con, "SELECT * FROM no_existe");
        FAIL() << "sin error";
    } catch (const std::exception& e) {
        EXPECT_EQ(tipo_de(e), "OperationalError");
    }
}

TEST(TablaSqlite, EscribeTodasLasFilasConValoresEnlazados) {
    auto con = nueva_base();
    con.exec("CREATE TABLE destino (cliente TEXT, dia TEXT, total REAL, n INTEGER, activo INTEGER)");
    Tabla t;
    t.agregar_columna("cliente", std::vector<std::optional<std::string>>{"O'Brien\"; DROP TABLE lineas;--", std::nullopt});
    t.agregar_columna("dia", std::vector<std::optional<Fecha>>{Fecha(2024, 3, 1), std::nullopt});
    t.agregar_columna("total", std::vector<std::optional<double>>{1.25, std::nullopt});
    t.agregar_columna("n", std::vector<std::optional<std::int64_t>>{std::nullopt, 4});
    t.agregar_columna("activo", std::vector<bool>{true, false});
    {
        SQLite::Transaction tx(con);
        escribir_tabla(con, "destino", t);
        tx.commit();
    }
    Tabla r = leer_consulta(con, "SELECT * FROM destino ORDER BY rowid");
    ASSERT_EQ(r.filas(), 2u);
    EXPECT_EQ(r.textos("cliente")[0], "O'Brien\"; DROP TABLE lineas;--");
    EXPECT_FALSE(r.textos("cliente").valido(1));
    EXPECT_EQ(r.textos("dia")[0], "2024-03-01");
    EXPECT_DOUBLE_EQ(r.reales("total")[0], 1.25);
    EXPECT_FALSE(r.enteros("n").valido(0));
    EXPECT_EQ(r.enteros("n")[1], 4);
    EXPECT_EQ(r.enteros("activo")[0], 1);
    EXPECT_EQ(leer_consulta(con, "SELECT COUNT(*) AS n FROM lineas").enteros("n")[0], 3);

    EXPECT_THROW(escribir_tabla(con, "destino; DROP TABLE lineas", t), ErrorValor);
    Tabla mala;
    mala.agregar_columna("cliente\" TEXT, x", std::vector<std::int64_t>{1});
    EXPECT_THROW(escribir_tabla(con, "destino", mala), ErrorValor);
    EXPECT_EQ(leer_consulta(con, "SELECT COUNT(*) AS n FROM destino").enteros("n")[0], 2);
}
