/*
 * Checks the summary of a company's stored data, from no database at all, through one that lacks
 * tables, to one with loads and movements. Each test builds its own store and then reads the
 * summary by company id. Values that may be null come as variants, so `std::get` also checks the
 * type: a null in its place throws and fails the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base_comercial_prueba.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/datos/estado_datos.hpp"

namespace {

using namespace core::servicios::estado_datos;
using pruebas::servicios::BaseComercial;

TEST(DatosEstado, SinBaseDaElAvisoSinAbrirNada) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("sin-base");
    const EstadoDatos r = leer_estado_datos(1);
    EXPECT_EQ(r.aviso, "No se encontró una base local. Todavía no hay un histórico que mostrar.");
    EXPECT_TRUE(core::plataforma::es_nulo(r.movimientos));
    EXPECT_FALSE(r.demo.puede_eliminar);
    // Opening a connection could create an empty database, so the file's absence shows that the
    // reading left the disk alone.
    EXPECT_FALSE(std::filesystem::exists(carpeta / "data" / "orbel_comercial.db"));
}

TEST(DatosEstado, TablasQueFaltanDanSuAviso) {
    pruebas::nueva_carpeta_aplicacion("a-medias");
    {
        // Only the table of loads is created, so the one with the sales is missing. The inner
        // block closes this connection before the summary is read.
        SQLite::Database con = core::database::conectar();
        con.exec(
            "CREATE TABLE cargas (carga_id INTEGER PRIMARY KEY, empresa_id INTEGER, nombre_archivo TEXT, "
            "hash_archivo TEXT, fecha_carga TEXT, filas_importadas INTEGER, filas_excluidas INTEGER, filas_duplicadas INTEGER, "
            "estado TEXT, tipo_carga TEXT)");
        con.exec(
            "INSERT INTO cargas VALUES (1, 1, 'a.csv', 'x', '2024-01-02 10:00:00', 5, 0, 0, 'COMPLETADA', 'INICIAL')");
    }
    const EstadoDatos r = leer_estado_datos(1);
    EXPECT_EQ(r.aviso, "El histórico aún no tiene todas las tablas necesarias para mostrar esta información.");
    // The notice does not empty the answer: what the existing table can tell, its load and that
    // load's date, is still given.
    ASSERT_EQ(r.cargas.size(), 1u);
    EXPECT_EQ(std::get<std::string>(r.ultima_carga), "2024-01-02 10:00:00");
}

TEST(DatosEstado, CorteMovimientosUltimaCargaEHistorial) {
    BaseComercial b;
    // Twelve loads: only the ten latest are listed; the latest completed one
    // is the last load card even when a later one failed.
    std::int64_t ultima = 0;
    for (int i = 1; i <= 11; ++i) {
        // The day is padded to two digits so that the dates, stored as text, sort in calendar
        // order: "2024-02-09" comes before "2024-02-11".
        ultima = b.carga("archivo" + std::to_string(i) + ".csv", "COMPLETADA",
                         "2024-02-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 08:00:00", i * 1000);
    }
    b.carga("", "PROCESANDO", "2024-03-01 09:00:00");
    b.venta(ultima, "2024-01-31", "VENTA", 2);
    b.venta(ultima, "2024-02-15", "AJUSTE", 3);
    b.venta(ultima, "2024-01-10", "VENTA");

    const EstadoDatos r = leer_estado_datos(1);
    EXPECT_EQ(r.aviso, "");
    // Adjustments do not move the cut-off: the latest line is the one of 15 February, but the
    // latest sale is of 31 January.
    EXPECT_EQ(std::get<std::string>(r.corte), "2024-01-31");
    // Adjustments do count as movements: 2 + 3 + 1 = 6.
    EXPECT_EQ(std::get<std::int64_t>(r.movimientos), 6);
    EXPECT_EQ(std::get<std::string>(r.ultima_carga), "2024-02-11 08:00:00");
    ASSERT_EQ(r.cargas.size(), 10u);
    EXPECT_EQ(std::get<std::string>(r.cargas[0].estado), "PROCESANDO");
    EXPECT_EQ(std::get<std::int64_t>(r.cargas[1].carga_id), ultima);
    // Newest first, the twelve loads run from 12 down, so the tenth listed is load 3 and loads 2
    // and 1 are left out.
    EXPECT_EQ(std::get<std::int64_t>(r.cargas[9].carga_id), 3);

    // Another company sees nothing of company 1.
    const EstadoDatos otra = leer_estado_datos(2);
    EXPECT_TRUE(otra.cargas.empty());
    // With no rows the count is a real 0, whereas the cut-off is null because there is no date to
    // give.
    EXPECT_EQ(std::get<std::int64_t>(otra.movimientos), 0);
    EXPECT_TRUE(core::plataforma::es_nulo(otra.corte));
}

// Tells "no sales" apart from "no data": the two adjustment lines are counted, yet they give no
// cut-off date.
TEST(DatosEstado, SoloAjustesDejanElCorteVacio) {
    BaseComercial b;
    const auto c = b.carga("a.csv", "COMPLETADA", "2024-02-01 08:00:00");
    b.venta(c, "2024-02-15", "AJUSTE", 2);
    const EstadoDatos r = leer_estado_datos(1);
    EXPECT_TRUE(core::plataforma::es_nulo(r.corte));
    EXPECT_EQ(std::get<std::int64_t>(r.movimientos), 2);
}

}  // namespace
