#pragma once
// CRECER parameters: one row per company in config_crecer, seeded with the
// defaults on first use; changes are validated before they are written.
#include <cstdint>
#include <string>
#include <vector>

#include "core/config/config_comun.hpp"

namespace core::config_crecer {

using config_comun::Cambios;
using config_comun::Registro;

inline constexpr std::int64_t DEFAULT_DIAS_ACTIVIDAD = 180;
inline constexpr std::int64_t DEFAULT_MAX_COMPARABLES = 10;
inline constexpr std::int64_t DEFAULT_MIN_COMPARABLES = 5;
inline constexpr double DEFAULT_PENETRACION_MINIMA = 0.3;
inline constexpr std::int64_t DEFAULT_VENTANA_VALOR_DIAS = 180;
inline constexpr double DEFAULT_PERCENTIL_VALOR = 0.25;
inline constexpr double DEFAULT_REFERENCIA_SIMILITUD = 0.55;

// The seven names an update accepts.
const std::vector<std::string>& CAMPOS_CONFIGURABLES();

// The company's row, in table order.
struct ConfigCrecer {
    std::int64_t empresa_id = 0;
    std::int64_t dias_actividad = DEFAULT_DIAS_ACTIVIDAD;
    std::int64_t max_comparables = DEFAULT_MAX_COMPARABLES;
    std::int64_t min_comparables = DEFAULT_MIN_COMPARABLES;
    double penetracion_minima = DEFAULT_PENETRACION_MINIMA;
    std::int64_t ventana_valor_dias = DEFAULT_VENTANA_VALOR_DIAS;
    double percentil_valor = DEFAULT_PERCENTIL_VALOR;
    double referencia_similitud = DEFAULT_REFERENCIA_SIMILITUD;
    std::string fecha_actualizacion;  // UTC "YYYY-MM-DD HH:MM:SS" of the database

    bool operator==(const ConfigCrecer&) const = default;
};

// The record as (column, value) pairs in table order, and back.
Registro a_registro(const ConfigCrecer& config);
ConfigCrecer desde_registro(const Registro& registro);

void asegurar_tabla_config_crecer();
void asegurar_config_empresa(std::int64_t empresa_id);
ConfigCrecer obtener_config_crecer(std::int64_t empresa_id);
// True when every rule passes; otherwise a value error with the first rule's
// message. Keys other than the seven parameters are ignored.
bool validar_configuracion(const Registro& configuracion);
ConfigCrecer actualizar_config_crecer(std::int64_t empresa_id, const Cambios& cambios);
ConfigCrecer restablecer_config_crecer(std::int64_t empresa_id);
void mostrar_configuracion(std::int64_t empresa_id);

}  // namespace core::config_crecer
