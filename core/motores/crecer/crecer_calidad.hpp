#pragma once
// CRECER, comparable quality: size-aware measures of every relation (cosine
// of the two portfolios, balance of their sizes, size ratio), each client's
// comparables ranked by cosine first (the set the cross-sell stage uses), the
// comparison with the coverage ranking and statistics of the best ones.
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/motores/crecer/crecer_afinidad.hpp"

namespace core::motores::crecer_calidad {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using crecer_afinidad::RelacionesAfinidad;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_CALIDAD_FECHA_CORTE_V3";

inline double similitud_coseno(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (a <= 0 || b <= 0) return 0.0;
    return static_cast<double>(c) / std::sqrt(static_cast<double>(a * b));
}
inline double equilibrio_portafolio(std::int64_t a, std::int64_t b) {
    const std::int64_t mayor = a > b ? a : b, menor = a > b ? b : a;
    return mayor > 0 ? static_cast<double>(menor) / static_cast<double>(mayor) : 0.0;
}
inline double razon_tamano_comparable(std::int64_t a, std::int64_t b) {
    return a > 0 ? static_cast<double>(b) / static_cast<double>(a) : 0.0;
}

// Appends similitud_coseno, equilibrio_portafolio and razon_tamano_comparable
// to a table with the relation columns.
void agregar_columnas_calidad(Tabla& t);

struct RelacionesCalidad {
    RelacionesAfinidad relaciones;
    std::size_t filas() const { return relaciones.filas(); }
    // The fifteen columns; no relation gives a table without columns.
    Tabla a_tabla() const;
};

RelacionesCalidad calcular_metricas_calidad(const RelacionesAfinidad& relaciones);
// Kept relations with ranking_calidad, by similitud_coseno, sku_compartidos,
// cobertura_cliente, afinidad and equilibrio_portafolio, all descending.
Tabla seleccionar_top_calidad(const RelacionesCalidad& relaciones, std::int64_t max_comparables);
Tabla agregar_nombres(Tabla relaciones, const Tabla& clientes);
Tabla obtener_top1(const Tabla& top);

struct ComparacionMetodos {
    std::int64_t clientes_comparados = 0;
    std::int64_t mismo_mejor_comparable = 0;
    std::int64_t cambio_mejor_comparable = 0;
    double porcentaje_cambio = 0.0;  // a fraction
};
ComparacionMetodos comparar_metodos(const Tabla& top_calidad, const Tabla& top_afinidad);

struct EstadisticasCalidad {
    std::int64_t clientes = 0;
    double coseno_p25 = 0.0, coseno_mediana = 0.0, coseno_p75 = 0.0;
    double cobertura_p25 = 0.0, cobertura_mediana = 0.0, cobertura_p75 = 0.0;
    double jaccard_mediana = 0.0;
    double equilibrio_p25 = 0.0, equilibrio_mediana = 0.0, equilibrio_p75 = 0.0;
    double soporte_mediana = 0.0;
    double adicionales_mediana = 0.0;
    double razon_tamano_p25 = 0.0, razon_tamano_mediana = 0.0, razon_tamano_p75 = 0.0;
    std::int64_t soporte_0 = 0, soporte_1 = 0, soporte_2 = 0, soporte_3_4 = 0, soporte_5_9 = 0, soporte_10_mas = 0;
    std::int64_t casos_cobertura_alta_equilibrio_bajo = 0;
    std::int64_t clientes_comparados = 0;
    std::int64_t mismo_mejor_comparable = 0;
    std::int64_t cambio_mejor_comparable = 0;
    double porcentaje_cambio = 0.0;
};
EstadisticasCalidad calcular_estadisticas(const Tabla& top, const ComparacionMetodos& comparacion);

struct RegistroCalidad {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    std::shared_ptr<const Tabla> clientes;
    RelacionesCalidad relaciones_calidad;
    Tabla top_calidad;
    Tabla top1;
    EstadisticasCalidad estadisticas;
};

std::shared_ptr<const RegistroCalidad> ejecutar_crecer_calidad(const ContextoAnalisis& ctx);
std::shared_ptr<const RegistroCalidad> ejecutar_crecer_calidad(std::int64_t empresa_id = 1,
                                                               const FechaCorte& fecha_corte = std::nullopt);

void mostrar_resultados(const RegistroCalidad& resultado);

}  // namespace core::motores::crecer_calidad
