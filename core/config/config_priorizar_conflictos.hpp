#pragma once
// PRIORIZAR conflict order: per company, the high-impact threshold and the
// commercial order of the business classes, in config_priorizar_conflictos.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config_comun.hpp"

namespace SQLite {
class Database;
}

namespace core::config_priorizar_conflictos {

using config_comun::Cambios;
using config_comun::Registro;

inline constexpr const char* VERSION_MODULO = "CONFIG_PRIORIZAR_CONFLICTOS_V1";

// The company's row, in column order. Parameter initialisers are the defaults.
struct ConfigPriorizarConflictos {
    std::int64_t empresa_id = 0;
    std::string version_config = VERSION_MODULO;
    double umbral_factor_impacto_alto = 0.75;
    std::int64_t orden_perdida_inmediata = 1;
    std::int64_t orden_deterioro_alto_valor = 2;
    std::int64_t orden_compra_proxima = 3;
    std::int64_t orden_deterioro_rentabilidad = 4;
    std::int64_t orden_recuperar = 5;
    std::int64_t orden_cross_sell = 6;
    std::int64_t orden_otro = 7;
    std::string fecha_actualizacion;  // local "YYYY-MM-DDTHH:MM:SS"

    bool operator==(const ConfigPriorizarConflictos&) const = default;
};

// The eight parameters with their defaults, in order.
const Registro& DEFAULTS();

Registro a_registro(const ConfigPriorizarConflictos& config);
ConfigPriorizarConflictos desde_registro(const Registro& registro);

std::filesystem::path obtener_ruta_bd();
SQLite::Database conectar();
// The 11 declared columns with their declared types.
std::vector<std::pair<std::string, std::string>> obtener_definiciones_columnas();
void asegurar_tabla();
bool validar_config(const Registro& config);
void crear_default_empresa(std::int64_t empresa_id);
ConfigPriorizarConflictos obtener_config_priorizar_conflictos(std::int64_t empresa_id = 1);
ConfigPriorizarConflictos actualizar_config_priorizar_conflictos(std::int64_t empresa_id, const Cambios& cambios);
ConfigPriorizarConflictos restablecer_config_priorizar_conflictos(std::int64_t empresa_id);
void mostrar_config(const ConfigPriorizarConflictos& config);

}  // namespace core::config_priorizar_conflictos
