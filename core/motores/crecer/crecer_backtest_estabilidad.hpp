#pragma once
// CRECER stability backtest: evidence strata of the first appearances (support
// group, similarity band, consensus band; band limits fixed over the whole
// table) measured cut by cut and across cuts, and the dependence of each
// stratum's adoptions on one cut and on one client segment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/crecer/crecer_backtest_analisis.hpp"
#include "core/motores/comun/wilson.hpp"

namespace core::motores::crecer_backtest_estabilidad {

using crecer_backtest_analisis::Cortes;
using crecer_backtest_analisis::ResultadoAnalisis;
using crecer_backtest_rolling::OpcionesBacktest;
using core::plataforma::Tabla;
// The interval every adoption rate of the backtests carries.
using wilson::intervalo_wilson;

inline constexpr const char* VERSION_MODULO = "CRECER_BACKTEST_ESTABILIDAD_V1";

// ---- strata

struct Estratos {
    Tabla datos;  // the first appearances with grupo_soporte, banda_similitud, banda_consenso, segmento_estabilidad
    Cortes cortes_similitud;
    Cortes cortes_consenso;
};
Estratos preparar_estratos(const Tabla& primera_aparicion);

struct ResumenMuestra {
    std::int64_t candidatos = 0;
    std::int64_t adoptados = 0;
    double tasa_adopcion = 0.0;
    double wilson_inferior = 0.0;
    double wilson_superior = 0.0;
    double lift = 0.0;
};
ResumenMuestra resumir_muestra(const Tabla& datos, std::optional<double> tasa_referencia = std::nullopt);

// fecha_corte, tasa_base_corte, the six sample keys, then the stratum columns.
Tabla construir_detalle_por_corte(const Tabla& datos, const std::vector<std::string>& dimensiones);
// The stratum columns, then candidatos ... corte_mayor_aporte (one row per stratum).
Tabla resumir_estabilidad_temporal(const Tabla& detalle, const std::vector<std::string>& dimensiones);

// ---- segment concentration

// segmento, the six sample keys, participacion_adopciones.
Tabla resumir_por_segmento(const Tabla& datos);
// The cell columns, candidatos, adoptados, tasa_adopcion, wilson_inferior,
// wilson_superior, segmentos_presentes, segmento_mayor_aporte,
// adopciones_mayor_segmento, concentracion_adopciones_segmento.
Tabla analizar_concentracion_segmento(const Tabla& datos, const std::vector<std::string>& dimensiones);
// grupo_soporte, banda_similitud, segmento and the six sample keys.
Tabla detalle_combo_segmento(const Tabla& datos);

// ---- the backtest

struct ResultadoEstabilidad {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    ResultadoAnalisis analisis;
    Tabla datos;
    Cortes cortes_similitud;
    Cortes cortes_consenso;
    Tabla soporte_corte;
    Tabla soporte_estabilidad;
    Tabla consenso_corte;
    Tabla consenso_estabilidad;
    Tabla combo_corte;
    Tabla combo_estabilidad;
    Tabla segmentos;
    Tabla combo_concentracion_segmento;
    Tabla consenso_concentracion_segmento;
    Tabla soporte_concentracion_segmento;
    Tabla combo_segmento;
};

ResultadoEstabilidad ejecutar_estabilidad_backtest(const ContextoAnalisis& historia, const OpcionesBacktest& opciones);
ResultadoEstabilidad ejecutar_estabilidad_backtest(std::int64_t empresa_id, const OpcionesBacktest& opciones);

void mostrar_estabilidad(const Tabla& tabla, const std::vector<std::string>& dimensiones);
void mostrar_detalle_corte(const Tabla& tabla, const std::vector<std::string>& dimensiones);
void mostrar_resultados(const ResultadoEstabilidad& resultado);

}  // namespace core::motores::crecer_backtest_estabilidad
