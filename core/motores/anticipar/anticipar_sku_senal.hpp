#pragma once
// ANTICIPAR, client and product repurchase signal: the pairs of the pair
// diagnostic whose expected repurchase falls in the agenda, with horizon,
// urgency, confidence, action and explanation, ordered and summarised.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/motores/anticipar/anticipar_sku.hpp"

namespace core::motores::anticipar_sku_senal {

using core::config_anticipar::ConfigAnticipar;
using core::motores::anticipar_sku::ResultadoAnticiparSku;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "ANTICIPAR_SKU_SENAL_V1";

struct EstadisticasSenalSku {
    std::int64_t pares = 0;
    std::int64_t clientes = 0;
    std::int64_t productos = 0;
    std::int64_t agenda_7 = 0;
    std::int64_t agenda_8_14 = 0;
    std::int64_t alta = 0;
    std::int64_t media = 0;
    std::int64_t baja = 0;
    double valor_total = 0.0;
    double valor_alta = 0.0;
    double valor_media = 0.0;
    double valor_baja = 0.0;
};

struct ResultadoAnticiparSkuSenal {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;  // the diagnostic's cut
    ConfigAnticipar config;
    std::shared_ptr<const ResultadoAnticiparSku> diagnostico;
    Tabla senales;                                     // 41 columns; no columns when no pair is in the agenda
    Tabla resumen_confianza;                           // no columns when there is no signal
    Tabla resumen_clientes;                            // no columns when there is no signal
    std::optional<EstadisticasSenalSku> estadisticas;  // empty without signals
};

// What the row rules read of one pair or signal row.
struct FilaSenalSku {
    std::optional<std::int64_t> producto_id_orbel;
    std::optional<std::string> tipo_ventana;
    std::optional<std::string> estado_agenda;
    std::optional<std::string> confianza;
    std::optional<std::int64_t> dias_compra_ventana;
    std::optional<double> ciclo_dias;
    std::optional<double> regularidad;
    std::optional<Fecha> fecha_esperada_recompra;
    std::optional<std::int64_t> dias_hasta_recompra;
    std::optional<double> valor_habitual_asociado_sku;
    std::optional<double> cantidad_habitual_asociada;
};
FilaSenalSku fila_senal(const Tabla& t, std::size_t i);

std::string calcular_confianza_sku(const FilaSenalSku& fila, const ConfigAnticipar& config);
std::string construir_horizonte(const FilaSenalSku& fila);
std::string construir_urgencia(const FilaSenalSku& fila);
std::string construir_accion(const FilaSenalSku& fila);
std::string construir_explicacion(const FilaSenalSku& fila);

Tabla construir_senales(const ResultadoAnticiparSku& diagnostico, const ConfigAnticipar& config);
Tabla construir_resumen_confianza(const Tabla& senales);
Tabla construir_resumen_clientes(const Tabla& senales);
std::optional<EstadisticasSenalSku> calcular_estadisticas(const Tabla& senales);

std::shared_ptr<const ResultadoAnticiparSkuSenal> ejecutar_anticipar_sku_senal(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoAnticiparSkuSenal> ejecutar_anticipar_sku_senal(const ContextoAnalisis& ctx,
                                                                               const ConfigAnticipar& config);
std::shared_ptr<const ResultadoAnticiparSkuSenal> ejecutar_anticipar_sku_senal(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoAnticiparSkuSenal& resultado);

}  // namespace core::motores::anticipar_sku_senal
