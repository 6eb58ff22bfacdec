#pragma once
// Where the commercial database lives and how a read-write connection to it
// is opened; the base schema of its eleven tables and seven indices.

#include <filesystem>
#include <span>

#include "core/almacen/esquema.hpp"

namespace SQLite {
class Database;
}

namespace core::database {

// The application folder (absolute, links resolved). Computed from
// core::plataforma::carpeta_aplicacion() on each call; creates nothing.
std::filesystem::path BASE_DIR();
// BASE_DIR / "data".
std::filesystem::path DATA_DIR();
// DATA_DIR / "orbel_comercial.db": ruta_base_comercial(BASE_DIR()).
std::filesystem::path DB_PATH();
// The commercial database file of the application folder `carpeta`
// (carpeta / "data" / "orbel_comercial.db").
std::filesystem::path ruta_base_comercial(const std::filesystem::path& carpeta);

// Creates DATA_DIR (with parents), opens DB_PATH read-write (creating an
// empty file when missing), then "PRAGMA foreign_keys = ON;" and
// "PRAGMA journal_mode = WAL;", busy timeout 5 s. Opens no transaction.
SQLite::Database conectar();

// Console listing of the tables of DB_PATH (SQLite's own left out).
void verificar_base_datos();

// Creates the base tables and indices when missing, in one transaction
// (`sqlite_context::paso_de_esquema`: a store already made is only read),
// then prints the seven-line banner.
void crear_base_datos();
// The banner alone ("Base de datos creada correctamente." and the path), for
// a writer that finds the schema current and creates nothing.
void anunciar_base_datos();
// The same statements on `con`, in whatever transaction the caller holds; no banner.
void crear_tablas_base(SQLite::Database& con);

// The key of a sales line: its fingerprint and occurrence within the company
// (a line repeating them is the same line, whatever load stored it), led by
// its date, the fingerprint's first field, so that the entries of a load go
// into the pages of its own days instead of one page per line across the
// whole index. Every lookup of a stored line gives the date with the
// fingerprint. A store whose table still declares the key without the date
// is migrated once (core/almacen/migrar_indice_ventas.hpp).
inline constexpr esquema::Indice INDICE_LINEA{"idx_ventas_linea", "ventas",
                                              "empresa_id, fecha, huella_registro, ocurrencia_huella", true};

// The declared base schema, in creation order.
std::span<const esquema::Tabla> TABLAS_BASE();
std::span<const esquema::Indice> INDICES_BASE();

}  // namespace core::database
