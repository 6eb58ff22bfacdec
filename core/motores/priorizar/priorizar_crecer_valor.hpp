#pragma once
// PRIORIZAR, grow value: a conservative money reference for each CRECER
// candidate. Per canonical segment and product, what the mature adopters of
// that segment bought of the product in the first `ventana_valor_dias` days
// from their first purchase (low percentile, median, 75th percentile); a pair
// is monetisable with at least `min_comparables` mature buyers. Adoption
// probabilities come from the grow confidence backtest, which operating mode
// skips; the expected potential is context only, never an impact.
//
//   auto v = ejecutar_priorizar_crecer_valor(*ctx);   // memo "priorizar_crecer_valor"
//   v->clientes   // one row per client: its main candidate's conservative value
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/config/config_crecer.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/crecer/crecer_confianza_backtest.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::priorizar_crecer_valor {

using core::config_crecer::ConfigCrecer;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_CRECER_VALOR_V1";
inline constexpr std::int64_t PASO_MESES_BACKTEST = 3;

// "ALTA" 1, "MEDIA" 2, "BAJA" 3, any other class (or missing) 99.
int ORDEN_CONFIANZA(const std::optional<std::string>& confianza);

// The labels of the configured value: "25" for 0.25, "12.5" for 0.125.
std::string texto_percentil(double percentil);
// "P25 VALOR PRIMEROS 180D COMPRADORES COMPARABLES MISMO SEGMENTO" with the defaults.
std::string tipo_valor_crecer(double percentil, std::int64_t ventana_dias);

// ---- Benchmark ---------------------------------------------------------------------
// The company's VENTA lines of the context dated on or before the cut with a
// positive net sale: fecha, cliente_id_orbel, producto_id_orbel, venta_neta.
Tabla cargar_ventas(const ContextoAnalisis& ctx, Fecha fecha_corte);

// cliente_id_orbel, segmento_canonico (trimmed, never blank), first row per client.
Tabla construir_segmentos_clientes(const Tabla& clientes_crosssell);

// One row per mature adoption (client, segment, product, first purchase) with
// `valor_adopcion_180d`: its net sales on days 0 .. horizonte_dias-1. A first
// purchase is mature when fecha_corte - (horizonte_dias - 1) is on or after it.
// No adoption gives a table without columns.
Tabla construir_valor_por_comprador(const Tabla& ventas, const Tabla& segmentos, Fecha fecha_corte,
                                    std::int64_t horizonte_dias);

// One row per segment and product: compradores_maduros_valor, valor_p25_180d
// (at `percentil`), valor_mediana_180d, valor_p75_180d, valor_monetizable.
Tabla construir_benchmark_valor(const Tabla& valor_compradores, double percentil, std::int64_t min_compradores);

// ---- Monetisation -------------------------------------------------------------------
// The backtest's per-class summary (`resumen_global`) as adoption probabilities;
// an empty input gives the empty seven-column table.
Tabla construir_probabilidades(const Tabla& resumen_global);

// The candidates with their benchmark and probability columns and the derived
// value columns. A non-empty table without a required column raises ErrorValor
// "CRECER produjo candidatos con datos sin columna obligatoria: <columna>".
Tabla monetizar_candidatos(const Tabla& candidatos, const Tabla& benchmark, const Tabla& probabilidades,
                           const std::string& tipo_valor);

// Index (within `grupo`) of the client's main monetised candidate.
std::size_t seleccionar_principal(const Tabla& grupo);
Tabla construir_resumen_clientes(const Tabla& candidatos);
Tabla construir_resumen_confianza(const Tabla& candidatos);

struct EstadisticasValor {
    std::int64_t candidatos = 0;
    std::int64_t clientes = 0;
    std::int64_t candidatos_monetizados = 0;
    double cobertura_candidatos = 0.0;
    std::int64_t clientes_con_alguna_monetizacion = 0;
    std::int64_t clientes_principal_monetizado = 0;
    std::int64_t compradores_maduros = 0;
    std::int64_t benchmarks_segmento_producto = 0;
    std::int64_t benchmarks_monetizables = 0;
};
// Nothing without candidates.
std::optional<EstadisticasValor> calcular_estadisticas(const Tabla& candidatos, const Tabla& clientes,
                                                       const Tabla& valor_compradores, const Tabla& benchmark);

struct ResultadoCrecerValor {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigCrecer config;
    std::int64_t horizonte_valor_dias = 180;
    double percentil_valor = 0.25;
    std::int64_t min_compradores = 5;
    // The probabilities come from the confidence backtest: not run in
    // operating mode; outside it a backtest that finds no usable cut (short
    // history, segment audit) leaves the step without probabilities and says why.
    bool backtest_ejecutado = false;
    std::string nota_backtest;
    std::optional<crecer_confianza_backtest::Monotonia> backtest_monotonia;
    std::optional<crecer_confianza_backtest::Validacion> backtest_validacion;
    Tabla probabilidades;
    Tabla valor_compradores;
    Tabla benchmark;
    Tabla candidatos;
    Tabla clientes;
    Tabla resumen_confianza;
    std::optional<EstadisticasValor> estadisticas;
};

// The step on a context at its cut (memo "priorizar_crecer_valor").
std::shared_ptr<const ResultadoCrecerValor> ejecutar_priorizar_crecer_valor(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoCrecerValor> ejecutar_priorizar_crecer_valor(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

// "12.34%" of a fraction, "N/D" when missing.
std::string pct(std::optional<double> fraccion);
void mostrar_resultados(const ResultadoCrecerValor& resultado);

}  // namespace core::motores::priorizar_crecer_valor
