#pragma once
// The mechanics of the PRIORIZAR parameter tables (weights and factors, and
// the conflict order): one row per company holding a version stamp, the
// parameters and a local date stamp. Each module describes its table here and
// keeps its own names, rules and messages.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config_comun.hpp"
#include "core/plataforma/formato.hpp"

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

// The store the parameter tables live in, and its connection (read-write,
// created when missing in an existing data folder, no WAL, the parameters'
// lock wait).
std::filesystem::path ruta_bd();
SQLite::Database conectar();

// What a parameter module's config and its row share, over the module's field
// table: the row is empresa_id, version_config, the fields in table order and
// fecha_actualizacion; `Config` has those members.
template <class Config>
struct Modulo {
    std::span<const config_comun::Campo<Config>> campos;

    Registro defaults() const { return config_comun::defectos(campos); }

    Registro a_registro(const Config& c) const {
        Registro r{{"empresa_id", plataforma::Valor{c.empresa_id}},
                   {"version_config", plataforma::Valor{c.version_config}}};
        for (auto& par : config_comun::a_registro(campos, c)) r.push_back(std::move(par));
        r.emplace_back("fecha_actualizacion", plataforma::Valor{c.fecha_actualizacion});
        return r;
    }

    Config desde_registro(const Registro& r) const {
        Config c;
        c.empresa_id = config_comun::entero_de(r, "empresa_id");
        c.version_config = plataforma::texto_valor(config_comun::valor_de(r, "version_config"));
        config_comun::desde_registro(campos, r, c);
        c.fecha_actualizacion = plataforma::texto_valor(config_comun::valor_de(r, "fecha_actualizacion"));
        return c;
    }

    // Declared columns: the key, the version, the fields NOT NULL, the date stamp.
    std::vector<std::pair<std::string, std::string>> definiciones_columnas() const {
        std::vector<std::pair<std::string, std::string>> r{{"empresa_id", "INTEGER PRIMARY KEY"},
                                                           {"version_config", "TEXT NOT NULL"}};
        for (auto& par : config_comun::columnas_sql(campos, " NOT NULL")) r.push_back(std::move(par));
        r.emplace_back("fecha_actualizacion", "TEXT NOT NULL");
        return r;
    }
};

}  // namespace core::config_versionada
