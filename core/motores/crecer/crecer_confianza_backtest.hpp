#pragma once
// CRECER confidence backtest: whether the confidence classes BAJA < MEDIA <
// ALTA order real adoption. The rolling backtest's candidates are classified
// cut by cut (thresholds from that cut's candidates only), each (client,
// product) pair is kept once at its first cut, and adoption per class is
// measured with its Wilson interval and lift, globally and per cut, with the
// dependence of each class's adoptions on one segment.
//
// The grow monetisation reads resumen_global (per-class adoption rates and
// Wilson bounds), monotonia_global and validacion:
//
//   using core::motores::crecer_backtest_rolling::OpcionesBacktest;
//   OpcionesBacktest o;
//   o.fecha_inicio = std::string("2022-01-03");   // earliest positive VENTA up to the cut
//   o.fecha_fin = std::string("2024-06-30");      // the cut
//   o.horizonte_dias = config.ventana_valor_dias; // default 180 there
//   o.paso_meses = 3;
//   o.progreso = crecer_backtest_rolling::progreso_silencioso();
//   auto r = crecer_confianza_backtest::ejecutar_backtest_confianza(empresa_id, o);   // or (*ctx, o)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/crecer/crecer_backtest_analisis.hpp"

namespace core::motores::crecer_confianza_backtest {

using crecer::ConfigCrecer;
using crecer_backtest_rolling::OpcionesBacktest;
using crecer_backtest_rolling::ResultadoRolling;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_CONFIANZA_BACKTEST_V1";
inline const std::vector<std::string> ORDEN_CONFIANZA{"BAJA", "MEDIA", "ALTA"};

// ---- classes per cut

struct ConfianzaPorCorte {
    Tabla candidatos;  // classified rows of every cut, cuts ascending
    Tabla
        parametros_por_corte;  // fecha_corte, candidatos, soporte_bajo_max, soporte_alto_min, consenso_p25/p50, similitud_p25/p50
};
// Rows with a missing or unreadable fecha_corte_backtest belong to no cut and are left out.
ConfianzaPorCorte aplicar_confianza_por_corte(const Tabla& candidatos, const ConfigCrecer& config);

// confianza_crecer, candidatos, adoptados, tasa_adopcion, wilson_inferior,
// wilson_superior, lift: one row per class present, BAJA first. Without a
// reference the rate of all rows is used for the lift.
Tabla resumir_confianza(const Tabla& datos, std::optional<double> tasa_referencia = std::nullopt);

struct Monotonia {
    bool tiene_tres_niveles = false;
    bool baja_menor_media = false;
    bool media_menor_alta = false;
    bool monotonia_estricta = false;
    std::optional<double> tasa_baja;
    std::optional<double> tasa_media;
    std::optional<double> tasa_alta;
};
Monotonia evaluar_monotonicidad(const Tabla& resumen);

struct AnalisisPorCorte {
    Tabla detalle;        // fecha_corte, tasa_base_corte and the class summary columns
    Tabla monotonicidad;  // fecha_corte, tasa_base, tasa_baja/media/alta, three relations, alta_supera_base
};
AnalisisPorCorte analizar_por_corte(const Tabla& datos);

// ---- the backtest

// One row per class: candidates, adoptions, rate, Wilson interval, segments
// present, the segment contributing most adoptions and its share.
Tabla analizar_concentracion_segmento(const Tabla& datos);
// One row per class and segment, ALTA first, then by adoptions and candidates.
Tabla detalle_confianza_segmento(const Tabla& datos);

struct Validacion {
    bool monotonia_global = false;
    bool baja_menor_media_global = false;
    bool media_menor_alta_global = false;
    std::int64_t cortes_totales = 0;
    std::int64_t cortes_monotonia_estricta = 0;
    std::int64_t cortes_baja_menor_media = 0;
    std::int64_t cortes_media_menor_alta = 0;
    std::int64_t cortes_alta_supera_base = 0;
    std::optional<double> concentracion_segmento_alta;
    std::int64_t segmentos_presentes_alta = 0;
};
Validacion construir_validacion_final(const Tabla& resumen_global, const Tabla& monotonia_cortes,
                                      const Tabla& concentracion_segmento);

struct ResultadoConfianzaBacktest {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    ResultadoRolling rolling;
    ConfigCrecer config;
    Tabla parametros_por_corte;
    Tabla candidatos_todos;
    Tabla primera_aparicion;
    double tasa_global = 0.0;
    Tabla resumen_global;
    Monotonia monotonia_global;
    Tabla detalle_por_corte;
    Tabla monotonia_por_corte;
    Tabla concentracion_segmento;
    Tabla detalle_segmento;
    Validacion validacion;
};

ResultadoConfianzaBacktest ejecutar_backtest_confianza(const ContextoAnalisis& historia,
                                                       const OpcionesBacktest& opciones);
ResultadoConfianzaBacktest ejecutar_backtest_confianza(std::int64_t empresa_id, const OpcionesBacktest& opciones);

void mostrar_resultados(const ResultadoConfianzaBacktest& resultado);

}  // namespace core::motores::crecer_confianza_backtest
