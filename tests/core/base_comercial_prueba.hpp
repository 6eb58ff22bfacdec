/*
 * Prepares a throwaway commercial database and fills it on request. Constructing the fixture runs
 * preparar, which makes the folder, the schema and the parent rows; carga then inserts a load and
 * returns its id, and venta hangs sales on that id. Both write through the one connection the
 * fixture holds.
 */
#pragma once
// A small commercial database with loads and sales, for the screens' services
// and the screens themselves.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <string>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "soporte/entorno.hpp"

namespace pruebas::servicios {

// A fresh application folder whose commercial database has the whole
// current schema and company 1, and a read-write connection to it.
struct BaseComercial {
    SQLite::Database con;
    // Numbers the huella_registro values across venta calls: n = 3 followed by n = 2 gives
    // huella-1 to huella-5 with no repeat.
    int huellas_ = 0;
    BaseComercial() : con(preparar()) {}

    static SQLite::Database preparar() {
        nueva_carpeta_aplicacion("base");
        core::bootstrap_bd::asegurar_base_actual();
        SQLite::Database c = core::database::conectar();
        c.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'EMPRESA PRUEBA')");
        // Client 1 and product 1 are the fixed parents that venta writes into its rows.
        c.exec("INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (1, 1, 'CLIENTE UNO')");
        c.exec("INSERT INTO productos (producto_id_orbel, empresa_id, producto) VALUES (1, 1, 'PRODUCTO UNO')");
        return c;
    }

    std::int64_t carga(const std::string& nombre, const std::string& estado, const std::string& fecha_carga,
                       std::int64_t importadas = 0, std::int64_t excluidas = 0, std::int64_t duplicadas = 0) {
        SQLite::Statement s(con,
                            "INSERT INTO cargas (empresa_id, nombre_archivo, fecha_carga, filas_importadas, "
                            "filas_excluidas, filas_duplicadas, estado) VALUES (1, ?, ?, ?, ?, ?, ?)");
        s.bind(1, nombre);
        // Placeholders follow the column list, so the date is bound second and the state last,
        // unlike the parameter order.
        s.bind(2, fecha_carga);
        s.bind(3, static_cast<int64_t>(importadas));
        s.bind(4, static_cast<int64_t>(excluidas));
        s.bind(5, static_cast<int64_t>(duplicadas));
        s.bind(6, estado);
        s.exec();
        return con.getLastInsertRowid();
    }

    // Each row is worth 10.0 net, so n = 3 adds 30.0 to the load; an n of zero or less inserts
    // nothing.
    void venta(std::int64_t carga_id, const std::string& fecha, const std::string& tratamiento, int n = 1) {
        for (int i = 0; i < n; ++i) {
            SQLite::Statement s(con,
                                "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, "
                                "cliente_id_orbel, producto_id_orbel, venta_neta, huella_registro) "
                                "VALUES (1, ?, ?, ?, 1, 1, 10.0, ?)");
            s.bind(1, static_cast<int64_t>(carga_id));
            s.bind(2, fecha);
            s.bind(3, tratamiento);
            s.bind(4, "huella-" + std::to_string(++huellas_));
            s.exec();
        }
    }
};

}  // namespace pruebas::servicios
