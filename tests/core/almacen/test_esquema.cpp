// Choosing a column among candidates, and the schema probes over a store.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/almacen/esquema.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace {

using core::esquema::primera_columna;

TEST(Esquema, PrimeraColumnaPorOrdenDeCandidatos) {
    struct Caso {
        std::vector<std::string> columnas;
        std::vector<std::string> candidatos;
        bool ignorar_mayusculas;
        std::optional<std::string> esperada;
    };
    const Caso casos[] = {
        // the candidates' order decides, not the columns'
        {{"total", "venta_neta"}, {"venta_neta", "total"}, false, "venta_neta"},
        {{"total", "venta_neta"}, {"venta_neta", "total"}, true, "venta_neta"},
        // exact names only, unless case is ignored; then as the table spells it
        {{"FECHA", "cliente"}, {"fecha"}, false, std::nullopt},
        {{"ID", "Fecha_Venta", "FECHA"}, {"fecha", "fecha_venta"}, true, "FECHA"},
        {{"Empresa_ID", "periodo"}, {"company_id", "empresa_id"}, true, "Empresa_ID"},
        // two columns equal but for case: the later one
        {{"Costo", "COSTO"}, {"costo"}, true, "COSTO"},
        // surrounding blanks do not count when case is ignored
        {{" fecha "}, {"fecha"}, true, " fecha "},
        {{" fecha "}, {"fecha"}, false, std::nullopt},
        {{"x"}, {"a", "b"}, true, std::nullopt},
        {{}, {"a"}, true, std::nullopt},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(primera_columna(c.columnas, c.candidatos, c.ignorar_mayusculas), c.esperada)
            << c.columnas.size() << " columnas, " << c.candidatos.front() << ", " << c.ignorar_mayusculas;
    }
    // any container of names and a list of literals
    const std::set<std::string> conjunto{"sku_origen", "nombre"};
    EXPECT_EQ(primera_columna(conjunto, {"sku", "sku_origen"}, false), "sku_origen");
}

TEST(Esquema, SondasDeTablasYColumnas) {
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE);
    con.exec("CREATE TABLE ventas (venta_id INTEGER, fecha TEXT); CREATE VIEW v AS SELECT 1 AS uno");
    EXPECT_TRUE(core::esquema::tabla_existe(con, "ventas"));
    EXPECT_FALSE(core::esquema::tabla_existe(con, "v"));  // a view is no table
    EXPECT_FALSE(core::esquema::tabla_existe(con, "ventas' OR '1'='1"));
    EXPECT_EQ(core::esquema::columnas_de(con, "ventas"), (std::set<std::string>{"fecha", "venta_id"}));
    EXPECT_TRUE(core::esquema::columnas_de(con, "nada").empty());
    // the services' probes answer the same
    namespace lr = core::servicios::lectura_registros;
    EXPECT_EQ(lr::tablas(con), std::set<std::string>{"ventas"});
    EXPECT_TRUE(lr::tabla_existe(con, "ventas"));
    EXPECT_EQ(lr::columnas(con, "ventas"), core::esquema::columnas_de(con, "ventas"));
}

}  // namespace
