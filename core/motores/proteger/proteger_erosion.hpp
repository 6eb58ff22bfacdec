#pragma once
// VIZAZIZO erosion: how much the negative economic adjustments of a recent
// window take away from each client's positive commercial sales in the same
// window, with the products and document types behind them.
//
//   auto e = ejecutar_proteger_erosion(*ctx, config);
//   e->resumen_cliente;      // one row per client of the window, classified
//   e->ventana.fecha_corte;  // the cut in force
//
// The erosion signal (proteger_erosion_senal.hpp) builds on this diagnostic.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/motores/proteger/proteger_precio.hpp"

namespace core::motores::proteger {

inline constexpr const char* VERSION_MODULO_EROSION = "PROTEGER_EROSION_DIAGNOSTICO_V1";

// The erosion classes, in the order the reports list them.
inline constexpr const char* EROSION_CRITICA = "EROSION CRITICA";
inline constexpr const char* EROSION_ALTA = "EROSION ALTA";
inline constexpr const char* EROSION_A_REVISAR = "EROSION A REVISAR";
inline constexpr const char* AJUSTE_SIN_VENTA_ACTUAL = "AJUSTE SIN VENTA ACTUAL";
inline constexpr const char* SIN_SENAL = "SIN SEÑAL";

// The movements of the window with the flags _es_venta_denominador,
// _venta_denominador, _es_ajuste_negativo, _ajuste_negativo_abs,
// _es_ajuste_positivo and _cantidad_ajustada_abs.
struct VentanaErosion {
    Tabla datos;
    std::int64_t dias = 0;
    Fecha fecha_inicio;
    Fecha fecha_corte;
};

// The `dias` calendar days ending on the base's cut (`dias_erosion_actual`
// when given, else `dias_margen_actual`). Errors: no client column, no product
// column, no dated movement inside the window.
VentanaErosion preparar_ventana_erosion(const BasePreparada& base, const ConfigProteger& config,
                                        std::optional<std::int64_t> dias_erosion_actual = std::nullopt);

// One row per client of the window in order of first appearance: sales,
// negative adjustments, ratio_erosion, ajuste_sin_venta_actual,
// clasificacion_erosion and senal_erosion.
Tabla construir_resumen_cliente(const Tabla& datos, const ColumnasInternas& columnas, const ConfigProteger& config);

// One row per client and product with negative adjustments, largest impact
// first; a table without columns when the window has none.
Tabla construir_detalle_producto(const Tabla& datos, const ColumnasInternas& columnas, const Tabla& resumen_cliente);

// The literal of the document type of each row: trimmed text, "VACÍO" when
// blank or missing, "NO DISPONIBLE" when the table has no such column.
std::vector<std::string> literales_tipo_documento(const Tabla& datos);

// Negative adjustment lines and impact per document type literal, largest
// impact first; a table without columns when the window has none.
Tabla construir_resumen_tipo_ajuste(const Tabla& datos);

// One row per signalled class with clients, in the order critical, high,
// review, adjustment without sale; a table without columns when none.
Tabla construir_resumen_clasificacion_erosion(const Tabla& resumen_cliente);

struct EstadisticasErosion {
    std::int64_t movimientos_ventana = 0;
    std::int64_t lineas_venta = 0;
    std::int64_t lineas_ajuste_negativo = 0;
    std::int64_t lineas_ajuste_positivo = 0;
    std::int64_t clientes_ventana = 0;
    std::int64_t clientes_con_ajuste_negativo = 0;
    std::int64_t clientes_con_ratio = 0;
    std::int64_t clientes_sin_venta_actual = 0;
    std::int64_t clientes_senal = 0;
    double venta_comercial = 0;
    double impacto_ajustes_negativos = 0;
    std::optional<double> ratio_erosion_global;
    std::optional<double> ratio_p25;
    std::optional<double> ratio_mediana;
    std::optional<double> ratio_p75;
    double impacto_clientes_senal = 0;
};

EstadisticasErosion calcular_estadisticas_erosion(const Tabla& datos, const Tabla& resumen_cliente);

struct ResultadoErosion {
    std::int64_t empresa_id = 1;
    std::string version;
    ConfigProteger config;
    ColumnasInternas columnas;
    VentanaErosion ventana;
    Tabla resumen_cliente;
    Tabla detalle_producto;
    Tabla tipos_ajuste;
    Tabla resumen_clasificacion;
    EstadisticasErosion estadisticas;
};

// The diagnostic on the context's base, computed once per context and
// erosion parameters.
std::shared_ptr<const ResultadoErosion> ejecutar_proteger_erosion(const ContextoAnalisis& ctx,
                                                                  const ConfigProteger& config);
std::shared_ptr<const ResultadoErosion> ejecutar_proteger_erosion(std::int64_t empresa_id = 1,
                                                                  std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoErosion& resultado);

namespace detalle {
// Memo key of a step that depends on the erosion parameters.
std::string clave_erosion(const char* paso, const ConfigProteger& config);
}  // namespace detalle

}  // namespace core::motores::proteger
