#pragma once
// The mechanics of the PRIORIZAR parameter tables (weights and factors, and
// the conflict order): one row per company holding a version stamp, the
// parameters and a local date stamp. Each module describes its table here and
// keeps its own names, rules and messages.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/config_comun.hpp"

namespace core::config_versionada {

using config_comun::Cambios;
using config_comun::Registro;

struct Definicion {
    std::string tabla;
    // Declared columns in order: empresa_id, version_config, the parameters,
    // fecha_actualizacion; the declared type as text ("REAL NOT NULL").
    std::vector<std::pair<std::string, std::string>> columnas;
    Registro defaults;  // the parameters with their defaults, in order
    std::string version;
    std::string mensaje_sin_fila;  // runtime error of a read that finds no row
    std::function<bool(const Registro&)> validar;
    std::function<SQLite::Database()> conectar;
};

// Creates the table with empresa_id alone and adds every missing declared
// column, without NOT NULL. A parameter column takes its default value as the
// column default, so rows that predate it read a valid value; the two stamps
// take the empty text.
void asegurar_tabla(const Definicion& d);
// Validates the default row and inserts it unless the company has one.
void crear_default_empresa(const Definicion& d, std::int64_t empresa_id);
// Every column of the company's row, validated.
Registro obtener(const Definicion& d, std::int64_t empresa_id);
// Reads (seeding and validating), refuses names outside the parameters with
// "Parámetros no reconocidos: ", validates the changed record and writes the
// named columns and both stamps. Returns a fresh read.
Registro actualizar(const Definicion& d, std::int64_t empresa_id, const Cambios& cambios);
// Deletes the company's row, seeds it again and returns a fresh read.
Registro restablecer(const Definicion& d, std::int64_t empresa_id);

}  // namespace core::config_versionada
