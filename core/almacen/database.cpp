#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"

#include <SQLiteCpp/Statement.h>

#include <string>
#include <vector>

#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/almacen/lineas_carga.hpp"
#include "core/almacen/migrar_indice_ventas.hpp"
#include "core/almacen/revision_ventas.hpp"

namespace core::database {

using core::plataforma::imprimir;

std::filesystem::path BASE_DIR() { return core::plataforma::carpeta_aplicacion(); }

std::filesystem::path DATA_DIR() { return BASE_DIR() / "data"; }

std::filesystem::path ruta_base_comercial(const std::filesystem::path& carpeta) {
    return carpeta / "data" / "orbel_comercial.db";
}

std::filesystem::path DB_PATH() { return ruta_base_comercial(BASE_DIR()); }

SQLite::Database conectar() {
    std::filesystem::create_directories(DATA_DIR());
    return sqlite_context::abrir_escritor(DB_PATH());
}

void verificar_base_datos() {
    std::vector<std::string> tablas;
    {
        auto con = conectar();
        SQLite::Statement st(con,
                             "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                             "ORDER BY name");
        while (st.executeStep()) tablas.push_back(st.getColumn(0).getString());
    }
    imprimir("");
    imprimir("Tablas encontradas:");
    imprimir("");
    for (const auto& t : tablas) imprimir("  OK | " + t);
    imprimir("");
    imprimir("Total: " + std::to_string(tablas.size()) + " tablas");
}

void crear_tablas_base(SQLite::Database& con) {
    for (const auto& tabla : TABLAS_BASE()) con.exec(esquema::sql_crear_tabla(tabla));
    // A table that still declares the line's key without its date gets the
    // new key from its migration (the bootstrap's), never beside the old one.
    const bool clave_antigua = migrar_indice_ventas::requiere(con);
    for (const auto& indice : INDICES_BASE())
        if (!clave_antigua || indice.nombre != INDICE_LINEA.nombre) con.exec(esquema::sql_crear_indice(indice));
    revision_ventas::asegurar(con);
    lineas_carga::asegurar_tabla(con);
    // One row per commit of DORVA's: the value drawn at random for its count
    // (the store's count of DORVA's commits) and the folder it was made in,
    // by which the integrity record knows this store from a copy that went
    // on apart.
    con.exec(
        "CREATE TABLE IF NOT EXISTS dorva_confirmaciones (n INTEGER PRIMARY KEY, huella INTEGER NOT NULL, "
        "carpeta INTEGER NOT NULL)");
}

void crear_base_datos() {
    {
        auto con = conectar();
        // One transaction: a second process creating the same store waits
        // for this one and finds the schema made.
        sqlite_context::paso_de_esquema(con, [&con] { crear_tablas_base(con); });
    }
    anunciar_base_datos();
}

void anunciar_base_datos() {
    const std::string regla(38, '=');
    imprimir("");
    imprimir(regla);
    imprimir(" ORBEL COMERCIAL");
    imprimir(regla);
    imprimir("Base de datos creada correctamente.");
    imprimir("Ruta: " + DB_PATH().string());
    imprimir("");
}

}  // namespace core::database
