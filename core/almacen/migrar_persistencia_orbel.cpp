/*
 * Adds the columns and indices that the tables in `COLUMNAS_POR_TABLA` lack, then reads the schema
 * back to prove that the columns are there. `ejecutar_migracion` drives the whole run: it opens
 * the store, holds the write transaction around `migrar`, commits, and then prints. Within
 * `migrar` the order is columns, indices, check, and an exception at any of these steps leaves the
 * commit unreached. The outcome travels in an `InformeMigracion`, whose lists share the positions
 * of `COLUMNAS_POR_TABLA`.
 */
#include "core/almacen/migrar_persistencia_orbel.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::migrar_persistencia_orbel {

using core::plataforma::imprimir;
using esquema::unir;

std::filesystem::path obtener_ruta_bd() { return core::database::DB_PATH(); }

SQLite::Database conectar() {
    return sqlite_context::abrir_existente(
        obtener_ruta_bd(), "No se encontró la base de datos: ", {.claves_foraneas = true, .wal = false});
}

std::set<std::string> obtener_columnas(SQLite::Database& conexion, std::string_view tabla) {
    return esquema::columnas_de(conexion, tabla);
}

std::vector<std::string> asegurar_columnas(SQLite::Database& conexion, std::string_view tabla,
                                           std::span<const Columna> definiciones) {
    const auto existentes = obtener_columnas(conexion, tabla);
    // A SQLite table has at least one column, so an empty set is taken to mean that the table is
    // missing.
    if (existentes.empty()) {
        throw plataforma::ErrorEjecucion("No existe la tabla requerida: " + std::string(tabla) +
                                         ". Esta migración actualiza tablas existentes.");
    }
    std::vector<std::string> agregadas;
    for (const auto& c : definiciones) {
        const std::string nombre(c.nombre);
        // `existentes` is read once and not refreshed, so `definiciones` must not repeat a name:
        // the second ALTER TABLE would fail on a duplicate column.
        if (existentes.count(nombre)) continue;
        // The definition goes in as raw SQL and must obey SQLite's limits for ADD COLUMN, such as
        // no UNIQUE or PRIMARY KEY. Rows already stored read the default: `numero_motores` gives 1
        // in them, `motores` gives NULL.
        conexion.exec("ALTER TABLE " + sqlite_context::citar_identificador(tabla) + " ADD COLUMN " +
                      sqlite_context::citar_identificador(nombre) + " " + std::string(c.definicion));
        agregadas.push_back(nombre);
    }
    return agregadas;
}

void asegurar_indices(SQLite::Database& conexion) {
    for (const auto& i : INDICES_PERSISTENCIA) conexion.exec(esquema::sql_crear_indice(i));
}

std::vector<std::string> validar_columnas(SQLite::Database& conexion, std::string_view tabla,
                                          std::span<const Columna> esperadas) {
    // Read again from the schema, so the check does not rest on what `asegurar_columnas` reported.
    const auto existentes = obtener_columnas(conexion, tabla);
    std::vector<std::string> faltantes;
    for (const auto& c : esperadas) {
        if (!existentes.count(std::string(c.nombre))) faltantes.emplace_back(c.nombre);
    }
    std::sort(faltantes.begin(), faltantes.end());
    return faltantes;
}

std::set<std::string> obtener_indices(SQLite::Database& conexion, std::string_view tabla) {
    std::set<std::string> nombres;
    SQLite::Statement st(conexion, "SELECT name FROM pragma_index_list(?)");
    st.bind(1, std::string(tabla));
    while (st.executeStep()) nombres.insert(st.getColumn(0).getString());
    return nombres;
}

namespace {

void imprimir_seccion(std::string_view titulo, const std::string& regla) {
    imprimir("");
    imprimir(regla);
    imprimir(titulo);
    imprimir(regla);
}

}  // namespace

InformeMigracion migrar(SQLite::Database& con) {
    InformeMigracion r;
    r.agregadas.resize(COLUMNAS_POR_TABLA.size());
    r.faltantes.resize(COLUMNAS_POR_TABLA.size());
    r.indices.resize(COLUMNAS_POR_TABLA.size());
    for (std::size_t i = 0; i < COLUMNAS_POR_TABLA.size(); ++i) {
        r.agregadas[i] = asegurar_columnas(con, COLUMNAS_POR_TABLA[i].tabla, COLUMNAS_POR_TABLA[i].columnas);
    }
    // Must follow the loop over every table: the indices name columns it may just have added, such
    // as `clave_oportunidad`.
    asegurar_indices(con);
    std::vector<std::string> detalle;
    for (std::size_t i = 0; i < COLUMNAS_POR_TABLA.size(); ++i) {
        const auto& t = COLUMNAS_POR_TABLA[i];
        r.faltantes[i] = validar_columnas(con, t.tabla, t.columnas);
        r.indices[i] = obtener_indices(con, t.tabla);
        // Gathers every table's gaps before raising, so one message names them all, as in
        // "oportunidades: factor_impacto, grupo_impacto; seguimiento: dia_datos".
        if (!r.faltantes[i].empty()) detalle.push_back(std::string(t.tabla) + ": " + unir(r.faltantes[i], ", "));
    }
    if (!detalle.empty()) {
        throw plataforma::ErrorEjecucion("La validación detectó columnas faltantes: " + unir(detalle, "; "));
    }
    return r;
}

// Needs a report filled by `migrar`: the lists are indexed by table position without a size check,
// so a default-built one would be read out of range.
void imprimir_informe(const InformeMigracion& informe) {
    const std::string regla(100, '=');
    imprimir("");
    imprimir(regla);
    imprimir(" ORBEL COMERCIAL - MIGRACIÓN DE PERSISTENCIA");
    imprimir(regla);
    imprimir("");
    imprimir("Versión: " + std::string(VERSION_MODULO));
    imprimir("BD: " + obtener_ruta_bd().string());

    imprimir_seccion(" COLUMNAS AGREGADAS", regla);
    for (std::size_t i = 0; i < COLUMNAS_POR_TABLA.size(); ++i) {
        imprimir("");
        imprimir(std::string(COLUMNAS_POR_TABLA[i].tabla) + ":");
        imprimir(informe.agregadas[i].empty() ? std::string("Ninguna. Ya estaba actualizado.")
                                              : unir(informe.agregadas[i], ", "));
    }
    imprimir_seccion(" VALIDACIÓN DE COLUMNAS", regla);
    for (std::size_t i = 0; i < COLUMNAS_POR_TABLA.size(); ++i) {
        imprimir("Faltantes " + std::string(COLUMNAS_POR_TABLA[i].tabla) + ": " +
                 std::to_string(informe.faltantes[i].size()));
    }
    imprimir_seccion(" ÍNDICES", regla);
    for (std::size_t i = 0; i < COLUMNAS_POR_TABLA.size(); ++i) {
        imprimir("");
        imprimir(std::string(COLUMNAS_POR_TABLA[i].tabla) + ":");
        for (const auto& nombre : informe.indices[i]) imprimir("  - " + nombre);
    }
    imprimir_seccion(" RESULTADO", regla);
    imprimir("");
    // Fixed text, since `migrar` raises instead of returning when a column is missing; for the
    // same reason the counts printed above are 0.
    imprimir("MIGRACIÓN CORRECTA: True");
    imprimir("");
    imprimir("Esta migración es idempotente.");
    imprimir("Puede ejecutarse nuevamente sin duplicar columnas ni índices.");
    imprimir("");
}

void ejecutar_migracion() {
    // Declared outside the block so that it outlives the connection.
    InformeMigracion informe;
    {
        auto con = conectar();
        // Takes the write lock before the columns are read, so no other writer can add one between
        // the look and the ALTER TABLE. Declared after `con`, it is destroyed first, while the
        // connection is still open.
        sqlite_context::Transaccion transaccion(con, sqlite_context::Transaccion::Modo::inmediata);
        informe = migrar(con);
        transaccion.confirmar();
    }  // rolled back by the transaction's destructor on any error, then closed
    // Printed after the commit, so a failure while printing cannot undo the migration.
    imprimir_informe(informe);
}

}  // namespace core::migrar_persistencia_orbel
