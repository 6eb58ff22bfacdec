#pragma once
// CRECER, affinity: every relation of the similarity stage seen from the
// client that receives recommendations (how much of its portfolio the
// comparable covers, and what the comparable buys beyond it), each client's
// comparables ranked by that coverage, and statistics of the best ones.
#include <cstdint>
#include <memory>

#include "core/motores/crecer/crecer_similitud.hpp"

namespace core::motores::crecer_afinidad {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using crecer_similitud::Relaciones;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_AFINIDAD_FECHA_CORTE_V3";

inline double cobertura(std::int64_t tamano, std::int64_t compartidos) {
    return tamano > 0 ? static_cast<double>(compartidos) / static_cast<double>(tamano) : 0.0;
}
inline std::int64_t adicionales(std::int64_t sku_comparable, std::int64_t compartidos) {
    return sku_comparable - compartidos > 0 ? sku_comparable - compartidos : 0;
}

// Appends cobertura_cliente, cobertura_comparable, sku_adicionales_comparable
// and tiene_sku_adicionales to a table with the relation columns.
void agregar_columnas_direccionales(Tabla& t);

// The relations with their four directional columns (computed when asked).
struct RelacionesAfinidad {
    Relaciones relaciones;
    std::size_t filas() const { return relaciones.filas(); }
    // The twelve columns; no relation gives a table without columns.
    Tabla a_tabla() const;
};

RelacionesAfinidad calcular_metricas_direccionales(const Relaciones& relaciones);
// Kept relations with ranking_afinidad, by cobertura_cliente, shared
// products, afinidad and additional products, all descending.
Tabla seleccionar_top_afinidad(const RelacionesAfinidad& relaciones, std::int64_t max_comparables);
Tabla agregar_nombres(Tabla relaciones, const Tabla& clientes);
Tabla obtener_top1(const Tabla& top);

struct EstadisticasAfinidad {
    std::int64_t clientes = 0;
    double cobertura_promedio = 0.0;
    double cobertura_p25 = 0.0;
    double cobertura_mediana = 0.0;
    double cobertura_p75 = 0.0;
    double jaccard_mediana = 0.0;
    double sku_compartidos_promedio = 0.0;
    double sku_compartidos_mediana = 0.0;
    double sku_adicionales_mediana = 0.0;
    std::int64_t sin_sku_adicionales = 0;
    std::int64_t soporte_0 = 0;
    std::int64_t soporte_1 = 0;
    std::int64_t soporte_2 = 0;
    std::int64_t soporte_3_4 = 0;
    std::int64_t soporte_5_9 = 0;
    std::int64_t soporte_10_mas = 0;
};
EstadisticasAfinidad calcular_estadisticas(const Tabla& top);

struct RegistroAfinidad {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    std::shared_ptr<const Tabla> clientes;
    RelacionesAfinidad relaciones_afinidad;
    Tabla top_afinidad;
    Tabla top1;
    EstadisticasAfinidad estadisticas;
};

std::shared_ptr<const RegistroAfinidad> ejecutar_crecer_afinidad(const ContextoAnalisis& ctx);
std::shared_ptr<const RegistroAfinidad> ejecutar_crecer_afinidad(std::int64_t empresa_id = 1,
                                                                 const FechaCorte& fecha_corte = std::nullopt);

void mostrar_resultados(const RegistroAfinidad& resultado);

}  // namespace core::motores::crecer_afinidad
