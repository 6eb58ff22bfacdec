#pragma once
// ANTICIPAR consolidation: the client next-purchase signal and the client and
// product repurchase signal merged into one row per client, with the coverage,
// the nearest date that may be published, one economic reference, one seller
// and an observation. The two families' values are never added together.
#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <string>

#include "core/motores/anticipar/anticipar_cliente_senal.hpp"
#include "core/motores/anticipar/anticipar_sku_senal.hpp"

namespace core::motores::anticipar_consolidado {

using core::motores::anticipar_cliente_senal::ResultadoAnticiparClienteSenal;
using core::motores::anticipar_sku_senal::ResultadoAnticiparSkuSenal;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "ANTICIPAR_CONSOLIDADO_V1";

struct EstadisticasConsolidado {
    std::int64_t clientes_consolidados = 0;
    std::int64_t clientes_senal_cliente = 0;
    std::int64_t clientes_senal_sku = 0;
    std::int64_t ambos = 0;
    std::int64_t solo_cliente = 0;
    std::int64_t solo_sku = 0;
    std::int64_t ambos_fecha_igual = 0;
    double valor_cliente_contexto = 0.0;
    double valor_sku_contexto = 0.0;
    double valor_referencia_principal = 0.0;
    std::int64_t clientes_0_7 = 0;
    std::int64_t clientes_8_14 = 0;
};

struct ResultadoAnticiparConsolidado {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;  // the client signal's cut
    // The two signal runs, unchanged (their `senales` are the inputs).
    std::shared_ptr<const ResultadoAnticiparClienteSenal> cliente;
    std::shared_ptr<const ResultadoAnticiparSkuSenal> sku;
    Tabla consolidado;        // one row per client (46 columns when there are client signals)
    Tabla resumen_cobertura;  // no columns when consolidado is empty
    std::optional<EstadisticasConsolidado> estadisticas;  // empty when consolidado is empty

    const Tabla& senales_cliente() const { return cliente->senales; }
    const Tabla& senales_sku() const { return sku->senales; }
};

// What the row rules read of one row of the merged table.
struct FilaConsolidado {
    bool tiene_senal_cliente = false;
    bool tiene_senal_sku = false;
    std::optional<std::int64_t> skus_agenda;
    std::optional<Fecha> fecha_esperada_cliente;
    std::optional<double> dias_hasta_cliente;
    std::optional<std::string> confianza_cliente;
    std::optional<double> valor_habitual_cliente;
    std::optional<std::string> vendedor_cliente;
    std::optional<Fecha> fecha_sku_mas_proxima;
    std::optional<double> dias_sku_mas_proximo;
    std::optional<std::string> confianza_sku_principal;
    std::optional<double> valor_sku_principal;
    std::optional<std::string> vendedor_sku;
};
FilaConsolidado fila_consolidado(const Tabla& t, std::size_t i);

// Row rules.
bool confianza_permite_fecha(const std::optional<std::string>& valor);
std::string clasificar_cobertura(const FilaConsolidado& fila);
std::optional<Fecha> obtener_fecha_mas_proxima(const FilaConsolidado& fila);
std::optional<double> obtener_dias_mas_proximo(const FilaConsolidado& fila);
std::string obtener_origen_fecha(const FilaConsolidado& fila);
std::optional<double> obtener_valor_principal(const FilaConsolidado& fila);
std::string obtener_tipo_valor_principal(const FilaConsolidado& fila);
std::optional<std::string> obtener_vendedor(const FilaConsolidado& fila);
std::string construir_observacion(const FilaConsolidado& fila);

// Tables.
Tabla preparar_cliente(const Tabla& senales_cliente);
Tabla resumir_sku_por_cliente(const Tabla& senales_sku);
// Index (in `grupo`) of the principal pair of one client's pair signals.
std::size_t seleccionar_sku_principal(const Tabla& grupo);
Tabla construir_consolidado(const Tabla& senales_cliente, const Tabla& senales_sku);
Tabla construir_resumen_cobertura(const Tabla& consolidado);
std::optional<EstadisticasConsolidado> calcular_estadisticas(const Tabla& consolidado, const Tabla& senales_cliente,
                                                             const Tabla& senales_sku);

// Start of the memo key of every ANTICIPAR step on a context (ContextoAnalisis::soltar).
inline constexpr std::string_view PASOS_ANTICIPAR = "anticipar_";

// Runs both signal steps on the context (each computed once per context) and merges them.
std::shared_ptr<const ResultadoAnticiparConsolidado> ejecutar_anticipar_consolidado(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoAnticiparConsolidado> ejecutar_anticipar_consolidado(
    const ContextoAnalisis& ctx, const core::config_anticipar::ConfigAnticipar& config);
std::shared_ptr<const ResultadoAnticiparConsolidado> ejecutar_anticipar_consolidado(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoAnticiparConsolidado& resultado);

}  // namespace core::motores::anticipar_consolidado
