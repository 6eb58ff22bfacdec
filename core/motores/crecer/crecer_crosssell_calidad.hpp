#pragma once
// CRECER, candidate evidence quality: strength and weight of the comparables
// backing each candidate, their quality against the client's comparables,
// the Wilson lower bound of the segment penetration, percentile ranks across
// all candidates and a diagnostic ranking within each client.
#include <cstdint>
#include <memory>

#include "core/motores/crecer/crecer_crosssell.hpp"
#include "core/motores/comun/wilson.hpp"

namespace core::motores::crecer_crosssell_calidad {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_CROSSSELL_CALIDAD_FECHA_CORTE_V2";

// The cross-sell stage, reachable under this module too.
using crecer_crosssell::ejecutar_crecer_crosssell;
using wilson::limite_inferior_wilson;

// A copy of the candidates, re-ordered by client and evidence, with the eleven
// evidence columns (fuerza_soporte ... ranking_calidad_candidato). An empty
// table comes back as an unchanged copy.
Tabla calcular_metricas_calidad(const Tabla& candidatos);

struct ComparacionRanking {
    std::int64_t clientes_comparados = 0;
    std::int64_t mismo_producto_top = 0;
    std::int64_t cambio_producto_top = 0;
    double porcentaje_cambio = 0.0;
};
ComparacionRanking comparar_ranking(const Tabla& candidatos_originales, const Tabla& candidatos_calidad);

struct EstadisticasEvidencia {
    std::int64_t candidatos = 0;
    std::int64_t clientes = 0;
    double fuerza_p25 = 0.0, fuerza_mediana = 0.0, fuerza_p75 = 0.0;
    double peso_p25 = 0.0, peso_mediana = 0.0, peso_p75 = 0.0;
    double factor_calidad_p25 = 0.0, factor_calidad_mediana = 0.0, factor_calidad_p75 = 0.0;
    double wilson_p25 = 0.0, wilson_mediana = 0.0, wilson_p75 = 0.0;
    double incertidumbre_mediana = 0.0;
    std::int64_t consenso_alto_soporte_debil = 0;
    std::int64_t penetracion_alta_muestra_debil = 0;
    std::int64_t clientes_comparados = 0;
    std::int64_t mismo_producto_top = 0;
    std::int64_t cambio_producto_top = 0;
    double porcentaje_cambio = 0.0;
};
EstadisticasEvidencia calcular_estadisticas(const Tabla& candidatos, const ComparacionRanking& comparacion);

struct RegistroEvidencia {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    Tabla candidatos_originales;
    Tabla candidatos_calidad;
    EstadisticasEvidencia estadisticas;
};

std::shared_ptr<const RegistroEvidencia> ejecutar_crecer_crosssell_calidad(const ContextoAnalisis& ctx);
std::shared_ptr<const RegistroEvidencia> ejecutar_crecer_crosssell_calidad(
    std::int64_t empresa_id = 1, const FechaCorte& fecha_corte = std::nullopt);

void mostrar_resultados(const RegistroEvidencia& resultado);

}  // namespace core::motores::crecer_crosssell_calidad
