// The load's lines read by its days, and the analysis memo shared by engines
// running on several threads.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/almacen/lineas_carga.hpp"
#include "core/motores/comun/contexto_analisis.hpp"

namespace {

using core::lineas_carga::dias_de_la_carga;

// A company with a long first load (2021 to November 2024) and a December
// load of two lines.
SQLite::Database almacen() {
    // Both loads start with as many stored lines as filas_importadas declares (3 and 2), so each
    // case below fails a period for the one thing it changes. The base lives in memory and belongs
    // to this connection alone, so every call hands out an untouched copy.
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    con.exec(
        "CREATE TABLE cargas (carga_id INTEGER PRIMARY KEY, empresa_id INTEGER, fecha_minima TEXT, "
        "fecha_maxima TEXT, filas_importadas INTEGER);"
        "CREATE TABLE ventas (venta_id INTEGER PRIMARY KEY AUTOINCREMENT, empresa_id INTEGER, carga_id INTEGER, "
        "fecha TEXT);"
        "CREATE INDEX idx_ventas_empresa_fecha ON ventas(empresa_id, fecha);"
        "INSERT INTO cargas VALUES (1, 1, '2021-01-04', '2024-11-29', 3), (2, 1, '2024-12-02', '2024-12-31', 2);"
        "INSERT INTO ventas (empresa_id, carga_id, fecha) VALUES (1, 1, '2021-01-04'), (1, 1, '2023-06-15'), "
        "(1, 1, '2024-11-29'), (1, 2, '2024-12-02'), (1, 2, '2024-12-31');");
    return con;
}

// The December load's days once `ajustar` changed the store.
std::optional<core::lineas_carga::DiasCarga> dias_con(const std::string& ajustar, std::int64_t carga,
                                                      std::int64_t empresa = 1) {
    SQLite::Database con = almacen();
    if (!ajustar.empty()) con.exec(ajustar);
    return dias_de_la_carga(con, empresa, carga);
}

// The unchanged December load sets the baseline: 2 lines declared, 2 stored between its first and
// last day, so its period is given.
TEST(LineasDeCarga, ElPeriodoSoloCuandoGuardaTodasLasLineasDeLaCarga) {
    const auto diciembre = dias_con("", 2);
    ASSERT_TRUE(diciembre);
    EXPECT_EQ(diciembre->desde, "2024-12-02");
    EXPECT_EQ(diciembre->hasta, "2024-12-31");

    struct Caso {
        const char* nombre;
        std::string ajustar;
        std::int64_t carga;
        std::int64_t empresa;
    };
    // The line of 30 November comes with filas_importadas raised to 3, so the load's total still
    // matches and only the line's date can refuse the period. In the last case '2024-12-31
    // 10:00:00' sorts after '2024-12-31' as text, so a plain text comparison up to that day would
    // miss the line.
    const std::vector<Caso> sin_periodo{
        {"la primera carga abarca la historia", "", 1, 1},
        {"otra empresa", "", 2, 2},
        {"carga inexistente", "", 9, 1},
        {"sin fecha mínima", "UPDATE cargas SET fecha_minima=NULL WHERE carga_id=2", 2, 1},
        {"sin filas importadas", "UPDATE cargas SET filas_importadas=NULL WHERE carga_id=2", 2, 1},
        {"una línea fuera del periodo",
         "INSERT INTO ventas (empresa_id, carga_id, fecha) VALUES (1, 2, '2024-11-30');"
         "UPDATE cargas SET filas_importadas=3 WHERE carga_id=2",
         2, 1},
        {"una fecha guardada con otra forma",
         "UPDATE ventas SET fecha='2024-12-31 10:00:00' WHERE carga_id=2 AND fecha='2024-12-31'", 2, 1},
    };
    for (const auto& c : sin_periodo) EXPECT_FALSE(dias_con(c.ajustar, c.carga, c.empresa)) << c.nombre;
}

// Within one memory the count of a load is taken once per load, period and
// inserted count; once the memory ends (and on another thread) it is taken anew.
TEST(LineasDeCarga, LaMemoriaCuentaUnaVezPorCargaMientrasVive) {
    SQLite::Database con = almacen();
    {
        // Needs a name: a temporary would end with its own statement and the calls below would run
        // without a memory.
        const core::lineas_carga::MemoriaDias memoria;
        ASSERT_TRUE(dias_de_la_carga(con, 1, 2));
        con.exec("DELETE FROM ventas WHERE carga_id=2");  // only a new count sees it
        EXPECT_TRUE(dias_de_la_carga(con, 1, 2)) << "the count taken is reused";
        // Starts as true so that only the thread's own answer can make it false. The join comes
        // before the read, and also keeps the two threads from using `con` at once.
        bool otro_hilo = true;
        std::thread([&] { otro_hilo = dias_de_la_carga(con, 1, 2).has_value(); }).join();
        EXPECT_FALSE(otro_hilo) << "another thread has no memory open";
        con.exec("UPDATE cargas SET filas_importadas=5 WHERE carga_id=2");
        EXPECT_FALSE(dias_de_la_carga(con, 1, 2)) << "another inserted count is counted anew";
        // No line of load 2 is left by now, so a period can only come from the count taken for 2
        // before the deletion; the one taken for 5 did not displace it.
        con.exec("UPDATE cargas SET filas_importadas=2 WHERE carga_id=2");
        EXPECT_TRUE(dias_de_la_carga(con, 1, 2));
    }
    EXPECT_FALSE(dias_de_la_carga(con, 1, 2)) << "without a memory every call counts";
}

TEST(LineasDeCarga, LaClausulaYSusValoresVanJuntos) {
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    con.exec(
        "CREATE TABLE ventas (venta_id INTEGER PRIMARY KEY, carga_id INTEGER, fecha TEXT);"
        "INSERT INTO ventas (carga_id, fecha) VALUES (2, '2024-12-01'), (2, '2024-12-02'), (2, '2024-12-31'), "
        "(2, '2025-01-01');");
    // The clause sits between two parameters of the query, so the index returned by enlazar_dias
    // has to be the next free one: 2 again when there are no days. Ids start at 1, so `venta_id>0`
    // keeps every line and the total depends on the clause alone.
    const auto contar = [&](const std::optional<core::lineas_carga::DiasCarga>& dias) {
        SQLite::Statement s(con, "SELECT COUNT(*) FROM ventas v WHERE v.carga_id=?" +
                                     core::lineas_carga::clausula_dias(dias, "v") + " AND v.venta_id>?");
        s.bind(1, 2);
        s.bind(core::lineas_carga::enlazar_dias(s, 2, dias), 0);
        s.executeStep();
        return s.getColumn(0).getInt();
    };
    EXPECT_EQ(contar(std::nullopt), 4);
    // Both ends count: 2 and 31 December stay, 1 December and 1 January go.
    EXPECT_EQ(contar(core::lineas_carga::DiasCarga{"2024-12-02", "2024-12-31"}), 2);
}

// Steps asked on two threads are worked out at the same time: each step
// waits, inside its own computation, for the other one to start.
TEST(MemoDelContexto, PasosDistintosSeCalculanALaVez) {
    const auto ctx = core::motores::ContextoAnalisis::desde_tablas(1, {}, {}, {});
    std::mutex m;
    std::condition_variable cv;
    int dentro = 0;
    int a_la_vez = 0;
    const auto paso = [&](const char* clave) {
        // If the memo held a lock of its own while computing, the second step could not enter
        // until the first gave up waiting; only the second would then see dentro == 2 and a_la_vez
        // would end at 1.
        return *ctx->memo<int>(clave, [&] {
            std::unique_lock<std::mutex> l(m);
            ++dentro;
            cv.notify_all();
            // The wait releases `m`, which lets the other step in, and the condition is checked
            // before sleeping, so a notice sent earlier is not lost. The limit turns a blocked
            // memo into a failed test instead of a hang.
            if (cv.wait_for(l, std::chrono::seconds(60), [&] { return dentro == 2; })) ++a_la_vez;
            return 1;
        });
    };
    std::thread t1([&] { paso("uno"); });
    std::thread t2([&] { paso("dos"); });
    t1.join();
    t2.join();
    EXPECT_EQ(a_la_vez, 2);
    EXPECT_EQ(ctx->pasos_memorizados(), 2u);
}

}  // namespace
