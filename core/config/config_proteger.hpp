#pragma once
// VIZAZIZO thresholds: one row per company in config_proteger, seeded with
// DEFAULTS_PROTEGER on first use and checked on every read and update.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config_comun.hpp"

namespace core::config_proteger {

using config_comun::Cambios;
using config_comun::Registro;

inline constexpr const char* VERSION_MODULO = "CONFIG_PROTEGER_V1";

// The company's row, in column order. Parameter initialisers are the defaults.
struct ConfigProteger {
    std::int64_t empresa_id = 0;
    std::int64_t dias_referencia_precio = 180;
    double ratio_precio_revision = 0.80;
    std::int64_t min_observaciones_precio = 5;
    std::int64_t dias_margen_actual = 90;
    std::int64_t dias_margen_anterior = 90;
    double caida_margen_revision = 0.05;
    double caida_margen_alta = 0.08;
    double caida_margen_critica = 0.15;
    double erosion_revision = 0.03;
    double erosion_alta = 0.05;
    double erosion_critica = 0.10;
    std::string fecha_actualizacion;  // local "YYYY-MM-DDTHH:MM:SS"; empty on a row the upgrade gave the column

    bool operator==(const ConfigProteger&) const = default;
};

// The eleven parameters with their defaults, in order.
const Registro& DEFAULTS_PROTEGER();
// Column definitions used to add a missing column to an older table.
const std::vector<std::pair<std::string, std::string>>& definiciones_columnas();

Registro a_registro(const ConfigProteger& config);
ConfigProteger desde_registro(const Registro& registro);

std::filesystem::path obtener_ruta_base_datos();
// Refuses a missing file ("No existe la base de datos:" and the path); never
// creates the folder or the file; no pragma; waits 5 s on locks.
SQLite::Database conectar();
void asegurar_tabla_config_proteger();
void asegurar_columnas_config_proteger();
bool validar_configuracion(const Registro& config);
// True when it created the company's row.
bool asegurar_config_empresa(std::int64_t empresa_id = 1);
ConfigProteger obtener_config_proteger(std::int64_t empresa_id = 1);
ConfigProteger actualizar_config_proteger(std::int64_t empresa_id, const Cambios& cambios);
ConfigProteger restablecer_config_proteger(std::int64_t empresa_id = 1);
void mostrar_configuracion(std::int64_t empresa_id = 1);

}  // namespace core::config_proteger
