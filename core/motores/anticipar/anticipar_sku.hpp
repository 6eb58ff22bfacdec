#pragma once
// ANTICIPAR, client and product repurchase diagnostic: the client level rules
// (window, cycle, regularity, eligibility, agenda) applied to every client and
// product pair at once, with the pair's usual value and quantity and whether
// the client and the product are still active.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/motores/anticipar/anticipar_cliente.hpp"

namespace core::motores::anticipar_sku {

using core::config_anticipar::ConfigAnticipar;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "ANTICIPAR_SKU_DIAGNOSTICO_V1";

struct EstadisticasSku {
    std::int64_t pares_total = 0;
    std::int64_t clientes_total = 0;
    std::int64_t productos_total = 0;
    std::int64_t elegibles = 0;
    std::int64_t historial_insuficiente = 0;
    std::int64_t irregulares = 0;
    std::int64_t agenda_pares = 0;
    std::int64_t agenda_clientes = 0;
    std::int64_t agenda_productos = 0;
    std::int64_t agenda_7 = 0;
    std::int64_t agenda_8_14 = 0;
    std::int64_t vencidas_recuperar = 0;
    std::int64_t fuera_agenda = 0;
    std::optional<double> skus_por_cliente_mediana;
    std::optional<double> skus_por_cliente_p75;
    std::int64_t skus_por_cliente_max = 0;
    std::int64_t agenda_cliente_no_activo = 0;
    std::int64_t agenda_producto_no_activo = 0;
    double valor_agenda_7 = 0.0;
    double valor_agenda_8_14 = 0.0;
    std::optional<double> ciclo_mediano_agenda;
    std::optional<double> regularidad_mediana_agenda;
    std::int64_t dias_actividad_contexto = 0;
};

struct ResultadoAnticiparSku {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigAnticipar config;
    Tabla ventas;           // fecha, cliente_id_orbel, producto_id_orbel, vendedor, cantidad, venta_neta
    Tabla eventos;          // one row per client, product and day
    Tabla pares;            // 30 columns, one row per pair
    Tabla ventanas;         // per window label; no columns when there is no pair
    Tabla clientes_agenda;  // per client with agenda pairs; no columns when none
    EstadisticasSku estadisticas;
};

struct ContextoActividad {
    Fecha fecha_inicio_actividad;
    Tabla ultima_cliente;   // cliente_id_orbel, ultima_fecha_cliente_empresa
    Tabla ultima_producto;  // producto_id_orbel, ultima_fecha_producto_empresa
};

// VENTA lines with a date, a client and a product, up to the cut.
// ErrorValor "No existen movimientos VENTA para ANTICIPAR Cliente+SKU."
Tabla cargar_ventas_sku(const ContextoAnalisis& ctx, Fecha fecha_corte);
Tabla construir_eventos_sku(const Tabla& ventas);
Tabla construir_diagnostico_sku(const Tabla& eventos, Fecha fecha_corte, const ConfigAnticipar& config);
Tabla construir_resumen_ventanas(const Tabla& pares);
Tabla construir_resumen_clientes_agenda(const Tabla& pares);
EstadisticasSku calcular_estadisticas(const Tabla& pares, const ConfigAnticipar& config);

// Single-pair forms of the rules the pair table applies.
ContextoActividad construir_contexto_actividad(const Tabla& eventos, Fecha fecha_corte, const ConfigAnticipar& config);
std::pair<std::optional<double>, std::int64_t> calcular_valor_habitual(const Tabla& eventos);
std::optional<double> calcular_cantidad_habitual(const Tabla& eventos);
std::string clasificar_regularidad_sku(std::optional<double> regularidad, const ConfigAnticipar& config);

std::shared_ptr<const ResultadoAnticiparSku> ejecutar_anticipar_sku(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoAnticiparSku> ejecutar_anticipar_sku(const ContextoAnalisis& ctx,
                                                                    const ConfigAnticipar& config);
std::shared_ptr<const ResultadoAnticiparSku> ejecutar_anticipar_sku(std::int64_t empresa_id = 1,
                                                                    std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoAnticiparSku& resultado);

}  // namespace core::motores::anticipar_sku
