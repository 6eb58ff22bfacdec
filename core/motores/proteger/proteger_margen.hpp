#pragma once
// VIZAZIZO margin chain: the margin of every client and product compared over
// two consecutive windows ending on the cut (diagnostic), the evidence behind
// each change (validation: unit price and cost, kind of negative margin,
// direction, recurrence, support) and the margin signals with the split of a
// drop into a price effect and a cost effect.
//
//   auto s = ejecutar_proteger_margen_senal(*ctx, config);
//   s->senales;                                  // one row per signalled pair
//   s->validacion->margen->periodos.fecha_corte;  // the cut in force
//
// Margins and drops are fractions (0.05 is five percentage points); a drop
// meets its threshold within 1e-9, so 0.30 - 0.25 reaches 0.05.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/motores/proteger/proteger_precio.hpp"

namespace core::motores::proteger {

inline constexpr const char* VERSION_MODULO_MARGEN = "PROTEGER_MARGEN_DIAGNOSTICO_V1";
inline constexpr const char* VERSION_MODULO_MARGEN_VALIDACION = "PROTEGER_MARGEN_VALIDACION_V1";
inline constexpr const char* VERSION_MODULO_MARGEN_SENAL = "PROTEGER_MARGEN_SENAL_V1";
// A relative change of unit price or cost counts only beyond this value.
inline constexpr double TOLERANCIA_TECNICA = 0.000001;

// ---- Periods and comparison ------------------------------------------------------------

struct PeriodosMargen {
    Tabla actual;    // margin rows of the current window (every base column)
    Tabla anterior;  // margin rows of the previous window (may be empty)
    Fecha fecha_corte;
    Fecha inicio_actual;
    Fecha fin_actual;
    Fecha inicio_anterior;
    Fecha fin_anterior;
};

// The last `dias_margen_actual` days up to the cut and the
// `dias_margen_anterior` days before them. Errors: no client column, no
// product column, no margin row in the current window.
PeriodosMargen preparar_periodos_margen(const BasePreparada& base, const ConfigProteger& config);

// One row per client and product: lineas_, dias_, cantidad_, venta_neta_,
// costo_total_, margen_importe_ and margen_pct_ followed by `prefijo`.
Tabla agregar_periodo(const Tabla& datos, const ColumnasInternas& columnas, const std::string& prefijo);

// The drop of a pair classified against the three thresholds (within 1e-9).
std::string clasificar_margen(bool margen_negativo_actual, bool tiene_periodo_anterior,
                              std::optional<double> caida_margen_pp, const ConfigProteger& config);

// One row per pair of the current window with both periods, the drop, the
// class and the impacts (25 columns).
Tabla construir_comparativo_margen(const PeriodosMargen& periodos, const ColumnasInternas& columnas,
                                   const ConfigProteger& config);

// One row per signalled class, in the order "MARGEN NEGATIVO",
// "DETERIORO CRITICO", "DETERIORO ALTO", "MARGEN DETERIORADO".
Tabla construir_resumen_margen(const Tabla& comparativo);

struct EstadisticasMargen {
    std::int64_t pares_actuales = 0;
    std::int64_t con_periodo_anterior = 0;
    std::int64_t sin_periodo_anterior = 0;
    std::int64_t alertas = 0;
    std::int64_t margen_negativo = 0;
    std::int64_t deterioro = 0;
    std::optional<double> margen_actual_mediana;
    std::optional<double> margen_anterior_mediana;
    std::optional<double> caida_pp_p25;
    std::optional<double> caida_pp_mediana;
    std::optional<double> caida_pp_p75;
    double venta_actual_total = 0;
    double venta_actual_alertas = 0;
    double impacto_deterioro_referencia = 0;
    double perdida_margen_negativo = 0;
    double lineas_actual_alerta_mediana = 0;
    double dias_actual_alerta_mediana = 0;
    double lineas_anterior_alerta_mediana = 0;
};

EstadisticasMargen calcular_estadisticas_margen(const Tabla& comparativo);

struct ResultadoMargen {
    std::int64_t empresa_id = 1;
    std::string version;
    ConfigProteger config;
    ColumnasInternas columnas;
    PeriodosMargen periodos;
    Tabla comparativo;
    Tabla resumen;
    EstadisticasMargen estadisticas;
};

std::shared_ptr<const ResultadoMargen> ejecutar_proteger_margen(const ContextoAnalisis& ctx,
                                                                const ConfigProteger& config);
std::shared_ptr<const ResultadoMargen> ejecutar_proteger_margen(std::int64_t empresa_id = 1,
                                                                std::optional<Fecha> fecha_corte = std::nullopt);

// ---- Validation ------------------------------------------------------------------------

// "" when the current margin is not negative, else "NEGATIVO SIN HISTORIAL",
// "NEGATIVO PERSISTENTE" or "NEGATIVO NUEVO".
std::string clasificar_negativo(bool margen_negativo_actual, bool tiene_periodo_anterior,
                                std::optional<double> margen_pct_anterior);
// "PRECIO BAJA + COSTO SUBE", "PRECIO BAJA", "COSTO SUBE",
// "SIN MOVIMIENTO ADVERSO" or "SIN COMPARACION".
std::string clasificar_direccion(std::optional<double> variacion_precio, std::optional<double> variacion_costo);
// "SIN ANTERIOR", "1 DIA", "2 DIAS", "3-4 DIAS" or "5+ DIAS".
std::string bucket_soporte_dias(std::optional<double> dias);

// The comparison with the fifteen evidence columns.
Tabla construir_datos_validacion(const ResultadoMargen& margen);

struct ResultadoValidacionMargen {
    std::int64_t empresa_id = 1;
    std::string version;
    std::shared_ptr<const ResultadoMargen> margen;
    Tabla datos;
    Tabla negativos;
    Tabla soporte;
    Tabla direccion;
    std::vector<std::pair<std::string, std::int64_t>> general;  // empty without signals
};

std::shared_ptr<const ResultadoValidacionMargen> ejecutar_validacion_margen(const ContextoAnalisis& ctx,
                                                                            const ConfigProteger& config);
std::shared_ptr<const ResultadoValidacionMargen> ejecutar_validacion_margen(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

// Console report: the stability counters, the three summaries and the 25
// largest negative margins and positive-margin deteriorations.
void mostrar_resultados(const ResultadoValidacionMargen& resultado);

// ---- Signal ----------------------------------------------------------------------------

struct ContribucionesMargen {
    std::optional<double> efecto_precio_pp;
    std::optional<double> efecto_costo_pp;
    std::optional<double> deterioro_precio_pp;
    std::optional<double> deterioro_costo_pp;
    std::string driver_principal;
};

// The price and cost effects against the margin of the current price at the
// previous cost, and the main driver ("PRECIO", "COSTO", "MIXTO",
// "SIN DETERIORO IDENTIFICABLE", "SIN COMPARACION").
ContribucionesMargen calcular_contribuciones(std::optional<double> precio_actual, std::optional<double> precio_anterior,
                                             std::optional<double> costo_actual, std::optional<double> costo_anterior,
                                             std::optional<double> margen_actual,
                                             std::optional<double> margen_anterior);
// "ALTA" for a negative margin, else by the comparable support days.
std::string calcular_confianza_margen(bool margen_negativo_actual, std::optional<double> soporte);
std::string construir_accion_margen(const std::string& subtipo, const std::string& driver);
std::string construir_explicacion_margen(const std::string& subtipo, std::optional<double> margen_actual,
                                         std::optional<double> margen_anterior, std::optional<double> caida);

// The signalled pairs with their signal columns, observed losses first, then
// the largest impact; a table without columns when there is none.
Tabla construir_senales_margen(const Tabla& datos);
Tabla construir_resumen_senal_margen(const Tabla& senales);
Tabla construir_resumen_driver(const Tabla& senales);

struct ResultadoMargenSenal {
    std::int64_t empresa_id = 1;
    std::string version;
    std::shared_ptr<const ResultadoValidacionMargen> validacion;  // columns: validacion->margen->columnas
    Tabla senales;
    Tabla resumen;
    Tabla drivers;
};

std::shared_ptr<const ResultadoMargenSenal> ejecutar_proteger_margen_senal(const ContextoAnalisis& ctx,
                                                                           const ConfigProteger& config);
std::shared_ptr<const ResultadoMargenSenal> ejecutar_proteger_margen_senal(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoMargenSenal& resultado);

namespace detalle {
std::string clave_margen(const char* paso, const ConfigProteger& config);
}  // namespace detalle

}  // namespace core::motores::proteger
