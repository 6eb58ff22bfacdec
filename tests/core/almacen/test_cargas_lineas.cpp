// What each load keeps of the company's lines at its commit (`cargas_lineas`),
// read back by the analysis after it instead of a pass over the whole
// history: over a story of loads through the console, every answer is the
// one the passes give; after another program's write to the lines or their
// masters the kept row answers nothing, and the figures are those of the
// store as it stands.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/lineas_carga.hpp"
#include "core/consola/consola_proceso.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace fs = std::filesystem;
namespace lc = core::lineas_carga;
using pruebas::consola_proceso::consola;

// Everything the analysis asks of the company's lines that a load's row can
// answer.
struct Respuestas {
    lc::LineasEmpresa cuenta;
    bool fechas_iso = false;
    std::optional<std::string> ultima_venta_real;
    std::vector<std::int64_t> hasta;               // lineas_hasta for each id asked
    std::vector<std::optional<std::string>> dias;  // dias_de_la_carga of each load, "desde..hasta"
    bool operator==(const Respuestas&) const = default;
};

std::vector<std::int64_t> enteros(SQLite::Database& con, const std::string& sql) {
    std::vector<std::int64_t> r;
    SQLite::Statement s(con, sql);
    while (s.executeStep()) r.push_back(s.getColumn(0).getInt64());
    return r;
}

Respuestas responder(SQLite::Database& con) {
    Respuestas r;
    r.cuenta = lc::cuenta_de_lineas(con, 1);
    r.fechas_iso = lc::fechas_iso(con, 1);
    r.ultima_venta_real = core::servicios::estado_cartera_v1::detalle::ultima_venta_real(con, 1);
    // Every id at a load's edge, and one past each.
    for (const std::int64_t id : enteros(con,
                                         "SELECT 0 UNION SELECT MIN(venta_id) - 1 FROM ventas GROUP BY carga_id "
                                         "UNION SELECT MIN(venta_id) FROM ventas GROUP BY carga_id UNION SELECT "
                                         "MAX(venta_id) FROM ventas GROUP BY carga_id UNION SELECT MAX(venta_id) + 1 "
                                         "FROM ventas GROUP BY carga_id ORDER BY 1"))
        r.hasta.push_back(lc::lineas_hasta(con, 1, id));
    for (const std::int64_t carga : enteros(con, "SELECT carga_id FROM cargas ORDER BY carga_id")) {
        const auto d = lc::dias_de_la_carga(con, 1, carga);
        r.dias.push_back(d ? std::optional<std::string>(d->desde + ".." + d->hasta) : std::nullopt);
    }
    return r;
}

// The same store with no row kept: every answer from the passes.
Respuestas responder_sin_filas(SQLite::Database& con) {
    SQLite::Database copia(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    sqlite3_backup* b = sqlite3_backup_init(copia.getHandle(), "main", con.getHandle(), "main");
    EXPECT_NE(b, nullptr);
    if (b) {
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
    }
    copia.exec("DROP TABLE IF EXISTS cargas_lineas");
    return responder(copia);
}

// The company's lines counted here, as the kept row must tell them.
lc::LineasEmpresa contadas(SQLite::Database& con) {
    SQLite::Statement s(con, "SELECT COUNT(*), COALESCE(MAX(venta_id), 0) FROM ventas WHERE empresa_id = 1");
    s.executeStep();
    return {s.getColumn(0).getInt64(), s.getColumn(1).getInt64(), true};
}

fs::path base_de(const fs::path& carpeta) { return carpeta / "data" / "orbel_comercial.db"; }

// Another program's writes, each on a copy of the store (a plain
// connection: the store's triggers fire as for any program).
struct Cambio {
    const char* nombre;
    const char* sql;
};
const std::vector<Cambio> CAMBIOS{
    {"una línea insertada",
     "INSERT INTO ventas (empresa_id, carga_id, fecha, cliente_id_orbel, producto_id_orbel, tratamiento_movimiento, "
     "venta_neta, huella_registro, ocurrencia_huella) SELECT empresa_id, carga_id, '2024-09-02', cliente_id_orbel, "
     "producto_id_orbel, tratamiento_movimiento, 10, 'otra', 1 FROM ventas ORDER BY venta_id DESC LIMIT 1"},
    {"una fecha cambiada a otra forma",
     "UPDATE ventas SET fecha = '05/01/2024' WHERE venta_id = (SELECT MIN(venta_id) FROM ventas)"},
    // A day number as text: date() reads it (31/05/2020), and its text sorts after every ISO date.
    {"una fecha cambiada a un día juliano",
     "UPDATE ventas SET fecha = '2459000.5' WHERE venta_id = (SELECT MIN(venta_id) FROM ventas WHERE "
     "tratamiento_movimiento = 'VENTA')"},
    {"la línea más nueva borrada", "DELETE FROM ventas WHERE venta_id = (SELECT MAX(venta_id) FROM ventas)"},
    {"una línea antigua borrada", "DELETE FROM ventas WHERE venta_id = (SELECT MIN(venta_id) FROM ventas)"},
    {"una línea reescrita con INSERT OR REPLACE",
     "CREATE TEMP TABLE t AS SELECT * FROM ventas WHERE venta_id = (SELECT MAX(venta_id) FROM ventas); "
     "UPDATE t SET fecha = '2023-12-31'; INSERT OR REPLACE INTO ventas SELECT * FROM t; DROP TABLE t"},
    {"un cliente renombrado", "UPDATE clientes SET razon_social = 'OTRO' WHERE cliente_id_orbel = 1"},
    {"una línea borrada con los disparadores quitados y repuestos tal cual",
     "DROP TRIGGER ventas_revision_al_borrar; DELETE FROM ventas WHERE venta_id = (SELECT MAX(venta_id) FROM "
     "ventas); CREATE TRIGGER ventas_revision_al_borrar AFTER DELETE ON ventas BEGIN UPDATE ventas_revision SET "
     "revision = random(); END"},
};

}  // namespace

TEST(LineasDeLaCarga, CadaCargaGuardaLoQueSabeYSoloRespondeEnElEstadoQueDejo) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto generado =
        pruebas::escribir_historial(carpeta, 17, 5000, 40, 50, 3, 9, core::plataforma::Fecha(2024, 9, 30));
    const std::vector<std::string> meses{"03/2024", "04/2024", "05/2024", "06/2024", "07/2024", "08/2024", "09/2024"};
    const auto partes = pruebas::partir_por_meses(generado, meses);
    // A story of loads in a random order (later months before earlier ones),
    // one of them a file that brings two months, one of which is stored;
    // September comes last.
    std::vector<fs::path> cargas(partes.begin() + 1, partes.end() - 1);
    std::shuffle(cargas.begin(), cargas.end(), std::mt19937(7));
    {
        const auto doble = carpeta / "dos_meses.csv";
        const std::string uno = pruebas::leer_archivo(cargas[1]);
        const std::string otro = pruebas::leer_archivo(cargas[2]);
        pruebas::escribir_archivo(doble, uno + otro.substr(otro.find('\n') + 1));
        cargas.erase(cargas.begin() + 2);
        cargas.insert(cargas.begin() + 2, doble);
    }
    cargas.insert(cargas.begin(), partes[0]);

    for (std::size_t i = 0; i < cargas.size(); ++i) {
        SCOPED_TRACE("carga " + std::to_string(i + 1) + ": " + cargas[i].filename().string());
        const auto salida = consola({"importar", cargas[i].string(), "EMPRESA"});
        ASSERT_EQ(salida.estado, 0) << salida.texto;
        SQLite::Database con(base_de(carpeta).string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(responder(con), responder_sin_filas(con));
        // The first two analyses make tables of their own, which moves the
        // schema's version: from the third load on the store's tables are
        // all made, and the newest load's row answers.
        const auto fila = lc::resumen_vigente(con, 1);
        if (i < 2) continue;
        ASSERT_TRUE(fila);
        EXPECT_EQ(fila->carga_id, almacen_prueba::contar(con, "SELECT MAX(carga_id) FROM cargas"));
        EXPECT_EQ(fila->despues(), contadas(con));
        EXPECT_EQ(fila->carga.insertadas, almacen_prueba::contar(con, "SELECT COUNT(*) FROM ventas WHERE carga_id = " +
                                                                          std::to_string(fila->carga_id)));
    }

    for (const Cambio& c : CAMBIOS) {
        SCOPED_TRACE(c.nombre);
        const auto copia = carpeta / (std::string("copia-") + std::to_string(&c - CAMBIOS.data()) + ".db");
        // The files as they are (SQLite's backup would move the schema's version).
        fs::copy_file(base_de(carpeta), copia);
        if (fs::exists(base_de(carpeta).string() + "-wal"))
            fs::copy_file(base_de(carpeta).string() + "-wal", copia.string() + "-wal");
        SQLite::Database con(copia.string(), SQLite::OPEN_READWRITE);
        ASSERT_TRUE(lc::resumen_vigente(con, 1));
        con.exec(c.sql);
        EXPECT_FALSE(lc::resumen_vigente(con, 1));
        EXPECT_EQ(responder(con), responder_sin_filas(con));
    }

    // Through the console, in a copy of the folder: another program writes a
    // sale's date as a day number, which sorts after every ISO date but
    // falls before them; the portfolio's cut stays the latest sale (the
    // dates are no longer all ISO text, as the load kept them: their text
    // order is not their order).
    const auto otra = pruebas::carpeta_prueba() / "otra-carpeta";
    fs::copy(carpeta, otra, fs::copy_options::recursive);
    const auto antes = consola({"cartera"}, otra.string());
    const auto corte = antes.texto.find("Corte: ");
    ASSERT_NE(corte, std::string::npos) << antes.texto;
    {
        SQLite::Database otro(base_de(otra).string(), SQLite::OPEN_READWRITE);
        otro.exec(CAMBIOS[2].sql);
    }
    const auto cartera = consola({"cartera"}, otra.string());
    EXPECT_EQ(cartera.estado, 0) << cartera.texto;
    EXPECT_NE(cartera.texto.find(antes.texto.substr(corte, 17)), std::string::npos) << cartera.texto;

    // Here another program removes the newest line: the next load starts its
    // row from the store as it stands.
    almacen_prueba::otro_programa().exec(CAMBIOS[3].sql);
    const auto septiembre = consola({"importar", partes.back().string(), "EMPRESA"});
    ASSERT_EQ(septiembre.estado, 0) << septiembre.texto;
    SQLite::Database con(base_de(carpeta).string(), SQLite::OPEN_READONLY);
    const auto fila = lc::resumen_vigente(con, 1);
    ASSERT_TRUE(fila);
    EXPECT_EQ(fila->despues(), contadas(con));
    EXPECT_EQ(responder(con), responder_sin_filas(con));
}
