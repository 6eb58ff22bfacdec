#pragma once
// PRIORIZAR weights and factors: one row per company in config_priorizar,
// seeded with the defaults on the first read and validated on every read.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config_comun.hpp"

namespace core::config_priorizar {

using config_comun::Cambios;
using config_comun::Registro;

inline constexpr const char* VERSION_MODULO = "CONFIG_PRIORIZAR_V1";

// The company's row, in column order. Parameter initialisers are the defaults.
struct ConfigPriorizar {
    std::int64_t empresa_id = 0;
    std::string version_config = VERSION_MODULO;
    double peso_impacto = 40.0;
    double peso_confianza = 30.0;
    double peso_urgencia = 20.0;
    double peso_accionabilidad = 10.0;
    std::int64_t impacto_min_muestra_grupo = 10;
    double impacto_sin_referencia = 0.0;
    double impacto_valor_cero = 0.0;
    double confianza_alta = 1.0;
    double confianza_media = 0.7;
    double confianza_baja = 0.4;
    double confianza_preliminar = 0.3;
    double confianza_sin_clasificar = 0.25;
    double urgencia_critico = 1.0;
    double urgencia_alto = 0.8;
    double urgencia_medio = 0.6;
    double urgencia_bajo = 0.4;
    double urgencia_hoy = 1.0;
    double urgencia_muy_proxima = 0.9;
    double urgencia_proxima = 0.75;
    double urgencia_preparar = 0.55;
    double urgencia_no_inmediata = 0.35;
    double urgencia_sin_clasificar = 0.3;
    double accionabilidad_producto_y_accion = 1.0;
    double accionabilidad_accion = 0.8;
    double accionabilidad_senal = 0.6;
    double accionabilidad_minima = 0.4;
    std::string fecha_actualizacion;  // local "YYYY-MM-DDTHH:MM:SS"

    bool operator==(const ConfigPriorizar&) const = default;
};

// The 26 parameters with their defaults, in order.
const Registro& DEFAULTS();

// The record as (column, value) pairs in column order, and back.
Registro a_registro(const ConfigPriorizar& config);
ConfigPriorizar desde_registro(const Registro& registro);

std::filesystem::path obtener_ruta_bd();
// Opens the file without creating the data folder; no pragma; waits 5 s on locks.
SQLite::Database conectar();
// The 29 declared columns with their declared types.
std::vector<std::pair<std::string, std::string>> obtener_definiciones_columnas();
void asegurar_tabla();
bool validar_config(const Registro& config);
void crear_default_empresa(std::int64_t empresa_id);
ConfigPriorizar obtener_config_priorizar(std::int64_t empresa_id = 1);
ConfigPriorizar actualizar_config_priorizar(std::int64_t empresa_id, const Cambios& cambios);
ConfigPriorizar restablecer_config_priorizar(std::int64_t empresa_id);
void mostrar_config(const ConfigPriorizar& config);

}  // namespace core::config_priorizar
