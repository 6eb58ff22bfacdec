#pragma once
// CRECER, segments: every active client with its recorded, normalised and
// canonical segment from the company's configuration, its eligibility and the
// comparables it may use, and one summary row per canonical segment.
#include <cstdint>
#include <memory>

#include "core/motores/crecer/crecer.hpp"

namespace core::motores::crecer_segmentos {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_SEGMENTOS_FECHA_CORTE_V3";

struct RegistroSegmentos {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    Tabla clientes;           // base clients + 8 segment columns
    Tabla resumen_segmentos;  // one row per canonical segment
    std::int64_t clientes_totales = 0;
    std::int64_t clientes_elegibles = 0;
    std::int64_t clientes_excluidos = 0;
    std::int64_t clientes_sin_base = 0;
    std::int64_t segmentos_originales = 0;
    std::int64_t segmentos_normalizados = 0;
    std::int64_t segmentos_canonicos = 0;
    std::int64_t segmentos_elegibles = 0;
};

// The base's client table with segmento_original, segmento_normalizado,
// segmento_canonico, usar_crecer_segmento, clientes_segmento,
// comparables_disponibles, elegible_crecer and comparables_a_usar. Registers
// the segments the company does not have yet.
Tabla preparar_clientes_segmentados(const Tabla& clientes, std::int64_t empresa_id, std::int64_t min_comparables,
                                    std::int64_t max_comparables);
// segmento_canonico, clientes, clientes_utilizables, comparables_por_cliente,
// regla_crecer; largest usable segments first.
Tabla construir_resumen_segmentos(const Tabla& clientes, std::int64_t min_comparables, std::int64_t max_comparables);

std::shared_ptr<const RegistroSegmentos> ejecutar_crecer_segmentos(const ContextoAnalisis& ctx);
std::shared_ptr<const RegistroSegmentos> ejecutar_crecer_segmentos(std::int64_t empresa_id = 1,
                                                                   const FechaCorte& fecha_corte = std::nullopt);

void mostrar_resultados(const RegistroSegmentos& resultado);

}  // namespace core::motores::crecer_segmentos
