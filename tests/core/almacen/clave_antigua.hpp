#pragma once
// Test support: the store of the test's application folder taken back to
// the layout of the version before the sales key led with the date.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/migrar_indice_ventas.hpp"

namespace almacen_prueba {

// The store as the version before this one left it: `ventas` declares the
// key UNIQUE (empresa_id, huella_registro, ocurrencia_huella) and holds no
// other key, the trigger that tells a line put in another's place looks the
// key up without the date, the planner's statistics name the key's own
// index, and nothing is kept with the loads. Written as another program
// writes (no record of DORVA's vouches for it afterwards).
inline void volver_a_la_clave_antigua() {
    auto c = otro_programa();
    c.exec("PRAGMA foreign_keys = OFF");
    std::string tabla = c.execAndGet("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'ventas'");
    tabla.insert(tabla.rfind("\n)"), ",\n    UNIQUE (empresa_id, huella_registro, ocurrencia_huella)");
    tabla.replace(0, std::string("CREATE TABLE ventas").size(), "CREATE TABLE ventas_vieja");
    std::vector<std::string> indices, disparadores;
    {
        SQLite::Statement s(c,
                            "SELECT type, sql FROM sqlite_master WHERE tbl_name = 'ventas' AND type IN ('index', "
                            "'trigger') AND sql IS NOT NULL AND name <> 'idx_ventas_linea'");
        while (s.executeStep())
            (s.getColumn(0).getString() == "index" ? indices : disparadores).push_back(s.getColumn(1).getString());
    }
    const long long secuencia = c.execAndGet("SELECT seq FROM sqlite_sequence WHERE name = 'ventas'").getInt64();
    c.exec("BEGIN IMMEDIATE");
    c.exec("CREATE TEMP TABLE estadisticas AS SELECT * FROM sqlite_stat1 WHERE tbl = 'ventas'");
    c.exec(tabla);
    c.exec("INSERT INTO ventas_vieja SELECT * FROM ventas");
    c.exec("DROP TABLE ventas");
    c.exec("PRAGMA legacy_alter_table = ON");
    c.exec("ALTER TABLE ventas_vieja RENAME TO ventas");
    for (const auto& sql : indices) c.exec(sql);
    for (auto sql : disparadores) {
        const std::string fecha = "AND fecha = NEW.fecha ";
        if (const auto p = sql.find(fecha); p != std::string::npos) sql.erase(p, fecha.size());
        c.exec(sql);
    }
    c.exec("UPDATE sqlite_sequence SET seq = " + std::to_string(secuencia) + " WHERE name = 'ventas'");
    c.exec(
        "INSERT INTO sqlite_stat1 (tbl, idx, stat) SELECT tbl, idx, stat FROM estadisticas WHERE idx <> "
        "'idx_ventas_linea'");
    c.exec(
        "INSERT INTO sqlite_stat1 (tbl, idx, stat) SELECT 'ventas', 'sqlite_autoindex_ventas_1', "
        "substr(stat, 1, instr(stat, ' ')) || substr(stat, 1, instr(stat, ' ')) || '1 1' FROM estadisticas WHERE "
        "idx = 'idx_ventas_empresa_fecha'");
    c.exec("DROP TABLE cargas_lineas");
    c.exec("COMMIT");
    ASSERT_TRUE(core::migrar_indice_ventas::requiere(c));
    ASSERT_EQ(contar(c, "SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'ventas'"), 5);
}

}  // namespace almacen_prueba
