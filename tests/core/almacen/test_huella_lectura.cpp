// The state of what a snapshot of the sales reads: every write another
// program makes to the lines or to the masters' rows moves it, whoever makes
// it and however (a rewrite by INSERT OR REPLACE, a line below the highest
// id, a trigger dropped and created again around a write); a read never
// does; a store whose triggers are not all in place has none. DORVA's own
// load moves it too and leaves the triggers in place.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/almacen/revision_ventas.hpp"
#include "core/entrada/importador_soporte.hpp"

namespace {

using core::revision_ventas::huella_lectura;

std::optional<std::string> huella() {
    SQLite::Database con = pruebas::importacion::abrir();
    return huella_lectura(con);
}

void cargar(const std::string& nombre, const std::vector<std::string>& lineas) {
    ASSERT_GT(pruebas::importacion::importar(pruebas::importacion::archivo(nombre, lineas)).carga_id, 0);
}

TEST(HuellaLectura, CadaEscrituraAjenaLaMueveYUnaLecturaNo) {
    pruebas::nueva_carpeta_aplicacion("huella_lectura");
    cargar("ventas.csv", {"2026-11-02,F-1,Factura,Vigente,C1,Cliente C1,ANA,A1,Café,2,1000,1160",
                          "2026-11-03,F-2,Factura,Vigente,C2,Cliente C2,BETO,B1,Té,2,1000,1160",
                          "2026-11-04,F-3,Factura,Vigente,C1,Cliente C1,ANA,B1,Té,1,500,580"});
    std::optional<std::string> antes = huella();
    ASSERT_TRUE(antes);
    const struct {
        const char* nombre;
        const char* sql;
        bool mueve;
    } casos[] = {
        {"una lectura", "SELECT COUNT(*) FROM ventas", false},
        {"INSERT OR REPLACE de una línea con su mismo id",
         "CREATE TEMP TABLE r AS SELECT * FROM ventas WHERE venta_id = 2; UPDATE r SET venta_neta = 900; "
         "INSERT OR REPLACE INTO ventas SELECT * FROM r",
         true},
        {"UPDATE de una línea", "UPDATE ventas SET cantidad = 3 WHERE venta_id = 1", true},
        {"DELETE de una línea", "DELETE FROM ventas WHERE venta_id = 3", true},
        {"una línea bajo el id más alto",
         "CREATE TEMP TABLE b AS SELECT * FROM ventas WHERE venta_id = 2; UPDATE b SET venta_id = 0, "
         "ocurrencia_huella = 7; INSERT INTO ventas SELECT * FROM b",
         true},
        {"una línea al final",
         "CREATE TEMP TABLE f AS SELECT * FROM ventas WHERE venta_id = 2; UPDATE f SET venta_id = NULL, "
         "ocurrencia_huella = 8; INSERT INTO ventas SELECT * FROM f",
         true},
        {"un cliente renombrado", "UPDATE clientes SET razon_social = 'Otro' WHERE id_cliente_origen = 'C1'", true},
        {"un cliente reescrito por INSERT OR REPLACE",
         "CREATE TEMP TABLE c AS SELECT * FROM clientes WHERE id_cliente_origen = 'C2'; UPDATE c SET razon_social = "
         "'Dos'; INSERT OR REPLACE INTO clientes SELECT * FROM c",
         true},
        {"un cliente nuevo", "INSERT INTO clientes (empresa_id, razon_social) VALUES (1, 'Nuevo')", true},
        {"un cliente borrado", "DELETE FROM clientes WHERE razon_social = 'Nuevo'", true},
        {"un producto renombrado", "UPDATE productos SET producto = 'Café molido' WHERE sku_origen = 'A1'", true},
        {"un producto reescrito por INSERT OR REPLACE",
         "CREATE TEMP TABLE p AS SELECT * FROM productos WHERE sku_origen = 'B1'; UPDATE p SET producto = 'Té verde'; "
         "INSERT OR REPLACE INTO productos SELECT * FROM p",
         true},
        {"un producto nuevo y borrado",
         "INSERT INTO productos (empresa_id, producto) VALUES (1, 'X'); DELETE FROM productos WHERE producto = 'X'",
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        pruebas::importacion::abrir().exec(c.sql);
        const auto ahora = huella();
        ASSERT_TRUE(ahora);
        EXPECT_EQ(*ahora != *antes, c.mueve);
        antes = ahora;
    }

    // A trigger dropped and created again, exactly as it was, around a write:
    // the schema's version moved.
    {
        SQLite::Database con = pruebas::importacion::abrir();
        const std::string sql =
            con.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'ventas_lectura_al_insertar'").getString();
        con.exec("DROP TRIGGER ventas_lectura_al_insertar");
        EXPECT_FALSE(huella_lectura(con));  // nothing shows what changes now
        con.exec(
            "CREATE TEMP TABLE s AS SELECT * FROM ventas WHERE venta_id = 1; UPDATE s SET venta_id = -5, "
            "ocurrencia_huella = 9; INSERT INTO ventas SELECT * FROM s");
        con.exec(sql);
    }
    const auto repuesto = huella();
    ASSERT_TRUE(repuesto);
    EXPECT_NE(*repuesto, *antes);

    // DORVA's own load moves it and leaves the trigger of another program's
    // inserts in place.
    cargar("mas.csv", {"2026-11-05,F-4,Factura,Vigente,C2,Cliente C2,BETO,B1,Té,2,1000,1160"});
    const auto cargado = huella();
    ASSERT_TRUE(cargado);
    EXPECT_NE(*cargado, *repuesto);
    pruebas::importacion::abrir().exec(
        "CREATE TEMP TABLE g AS SELECT * FROM ventas WHERE venta_id = 1; UPDATE g SET venta_id = -6, "
        "ocurrencia_huella = 10; INSERT INTO ventas SELECT * FROM g");
    EXPECT_NE(huella().value_or(""), *cargado);
}

}  // namespace
