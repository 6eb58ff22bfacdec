#pragma once
// ANTICIPAR parameters: one row per company in config_anticipar, seeded with
// the defaults on first use, validated on every read and before every update.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config_comun.hpp"

namespace core::config_anticipar {

using config_comun::Cambios;
using config_comun::Registro;

inline constexpr const char* VERSION_MODULO = "CONFIG_ANTICIPAR_V3";

// The company's parameters, in table order. The member initialisers are the
// module defaults.
struct ConfigAnticipar {
    std::int64_t dias_ventana_reciente = 365;
    std::int64_t dias_ventana_ampliada = 730;
    std::int64_t min_dias_ventana = 4;
    std::int64_t min_dias_compra_cliente = 6;
    double regularidad_max_cliente = 0.5;
    double regularidad_muy_alta = 0.25;
    std::int64_t agenda_dias_principal = 7;
    std::int64_t agenda_dias_ampliada = 14;
    std::int64_t cliente_conf_alta_min_dias_compra = 20;
    double cliente_conf_alta_ciclo_max_dias = 14.0;
    std::int64_t cliente_conf_media_min_dias_compra = 10;
    double cliente_conf_media_ciclo_max_dias = 14.0;
    double cliente_conf_media_ciclo_corto_max_dias = 7.0;
    std::int64_t min_dias_compra_sku = 6;
    double regularidad_max_sku = 0.5;
    std::int64_t sku_conf_alta_min_dias_compra = 20;
    double sku_conf_alta_ciclo_max_dias = 14.0;
    std::int64_t sku_conf_media_min_dias_compra = 10;
    double sku_conf_media_ciclo_max_dias = 14.0;
    std::int64_t sku_conf_media_historial_alto_min_dias_compra = 20;
    double sku_conf_media_ciclo_medio_max_dias = 30.0;
    double sku_conf_media_ciclo_corto_max_dias = 7.0;

    bool operator==(const ConfigAnticipar&) const = default;
};

// The 22 keys with their defaults, in table order.
const Registro& DEFAULTS();
// The 22 keys with their column type, "INTEGER" or "REAL".
const std::vector<std::pair<std::string, std::string>>& tipos();
const std::vector<std::string>& enteros_positivos();
const std::vector<std::string>& reales_positivos();

// The record as (key, value) pairs in table order, and back.
Registro a_registro(const ConfigAnticipar& config);
ConfigAnticipar desde_registro(const Registro& registro);

std::filesystem::path obtener_ruta_base_datos();
// Creates the data folder, opens (or creates) the file, waits 5 s on locks,
// sets no pragma.
SQLite::Database conectar();

void asegurar_tabla_config_anticipar();
void asegurar_columnas_config_anticipar();
// True when every rule passes; otherwise a value error with the first rule's message.
bool validar_configuracion(const Registro& config);
void asegurar_config_empresa(std::int64_t empresa_id);
ConfigAnticipar obtener_config_anticipar(std::int64_t empresa_id);
ConfigAnticipar actualizar_config_anticipar(std::int64_t empresa_id, const Cambios& cambios);
ConfigAnticipar restablecer_config_anticipar(std::int64_t empresa_id);
void mostrar_configuracion(std::int64_t empresa_id);

}  // namespace core::config_anticipar
