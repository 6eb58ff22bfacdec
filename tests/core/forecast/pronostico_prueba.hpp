/*
 * Constructing the fixture creates the folder, brings the database up to date, and opens one
 * connection with a company and a load already in place. Tests then call venta to add lines
 * through that connection, and give db() or the folder to the code under test, which opens the
 * data by path. The order of the members carries the setup order.
 */
#pragma once
// A temporary application folder whose commercial database holds company 1
// and whatever sales lines a test adds, for the forecast modules.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/rutas.hpp"
#include "soporte/entorno.hpp"

namespace pruebas::forecast {

struct BasePronostico {
    // Must stay declared before `con`: members are initialised in declaration order, and preparar
    // needs the new application folder to be set up first.
    std::filesystem::path raiz;
    SQLite::Database con;

    BasePronostico() : raiz(nueva_carpeta_aplicacion("pronostico")), con(preparar()) {}

    // Static because it runs while `con` is still being built. The schema has to exist before the
    // two inserts, and the load row names company 1, so the company goes in first.
    static SQLite::Database preparar() {
        core::bootstrap_bd::asegurar_base_actual();
        SQLite::Database c = core::database::conectar();
        c.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'EMPRESA PRUEBA')");
        c.exec("INSERT INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (1, 1, 'prueba.csv')");
        return c;
    }

    std::filesystem::path db() const { return raiz / "data" / "orbel_comercial.db"; }

    // A sales line; client and product rows are created on first use.
    std::int64_t venta(const std::string& fecha, std::int64_t producto, std::int64_t cliente,
                       std::optional<double> cantidad, std::optional<double> neta = 10.0,
                       const std::string& tratamiento = "VENTA") {
        // OR IGNORE makes a repeated id harmless: the first call creates the product, later ones
        // leave that row as it is. Clients work the same way below.
        SQLite::Statement p(con,
                            "INSERT OR IGNORE INTO productos (producto_id_orbel, empresa_id, sku_origen, producto) "
                            "VALUES (?, 1, ?, ?)");
        p.bind(1, static_cast<int64_t>(producto));
        p.bind(2, "SKU" + std::to_string(producto));
        p.bind(3, "Producto número " + std::to_string(producto));
        p.exec();
        SQLite::Statement c(
            con, "INSERT OR IGNORE INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (?, 1, ?)");
        c.bind(1, static_cast<int64_t>(cliente));
        c.bind(2, "Cliente " + std::to_string(cliente) + " SA");
        c.exec();
        SQLite::Statement s(
            con,
            "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
            "producto_id_orbel, cantidad, venta_neta, huella_registro, fecha_importacion) "
            "VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?, '2026-01-01 00:00:00')");
        s.bind(1, fecha);
        s.bind(2, tratamiento);
        s.bind(3, static_cast<int64_t>(cliente));
        s.bind(4, static_cast<int64_t>(producto));
        // An empty optional is stored as SQL NULL, which lets a test tell a missing quantity from
        // a zero one.
        if (cantidad) s.bind(5, *cantidad);
        else s.bind(5);
        if (neta) s.bind(6, *neta);
        else s.bind(6);
        // The counter gives h1, h2, h3 and so on, so two sales alike in every other column still
        // carry different fingerprints.
        s.bind(7, "h" + std::to_string(++huellas));
        s.exec();
        // Read right after the sale's insert, since the product and client inserts above can also
        // move the last row id.
        return con.getLastInsertRowid();
    }

    int huellas = 0;
};

}  // namespace pruebas::forecast
