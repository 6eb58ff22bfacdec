#pragma once
// Evolution schema: the nine tables that record how the commercial situation
// evolves from load to load, their indices, and the view `ventas_motor`
// through which the engines read sales.
#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/almacen/esquema.hpp"

namespace core::migrar_evolucion_comercial_v1 {

inline constexpr std::string_view VERSION_MODULO = "TORVANE_MIGRAR_EVOLUCION_COMERCIAL_V1_FASE3_REACTIVACION";

// data/orbel_comercial.db under the application folder; creates nothing.
std::filesystem::path obtener_ruta_bd();

// Opens `db_path` (made absolute, links resolved) or, when empty,
// obtener_ruta_bd(), read-write with foreign keys on and a 5 s busy timeout.
// No file: ErrorArchivoNoEncontrado "No se encontró la base: <ruta>".
SQLite::Database conectar(const std::filesystem::path& db_path = {});

// Creates what is missing of the evolution schema and re-creates the view,
// on the caller's connection: opens no transaction and commits nothing.
void asegurar_esquema(SQLite::Database& con);

struct ValidacionEsquema {
    bool correcto = false;
    std::vector<std::string> faltantes;  // missing tables, sorted
    bool vista_ventas_motor = false;
    std::vector<std::string> tablas;  // present tables, sorted
};

ValidacionEsquema validar_esquema(SQLite::Database& con);

struct ResultadoMigracion {
    std::string version;
    bool correcto = false;
    std::vector<std::string> faltantes;
    bool vista_ventas_motor = false;
    std::vector<std::string> tablas;
};

// Stand-alone entry: asegurar_esquema + validar_esquema in one transaction
// under conexion_cerrada. Incomplete: ErrorEjecucion "Migración incompleta: ...".
ResultadoMigracion ejecutar_migracion(const std::filesystem::path& db_path = {});

// Declared layout, for the schema's own checks.
struct ColumnaAgregada {
    std::string_view tabla;
    std::string_view nombre;
    std::string_view definicion;
};
std::span<const esquema::Tabla> TABLAS_EVOLUCION();               // as the creating statements declare them
std::span<const ColumnaAgregada> COLUMNAS_AGREGADAS_EVOLUCION();  // added afterwards when missing, in order
std::span<const esquema::Indice> INDICES_EVOLUCION();
std::string_view SQL_VISTA_VENTAS_MOTOR();

namespace detalle {
std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla);
void _agregar_columna(SQLite::Database& con, std::string_view tabla, std::string_view nombre,
                      std::string_view definicion);
}  // namespace detalle

}  // namespace core::migrar_evolucion_comercial_v1
