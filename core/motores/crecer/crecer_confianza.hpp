#pragma once
// CRECER, confidence layer: one confidence class ("BAJA", "MEDIA", "ALTA")
// with its reason per candidate, from the support level (scaled by
// max_comparables) lowered by a relatively weak consensus or similarity (the
// lower quartiles of the candidates being classified); a ranking per client
// and a summary per class. The class is strength of evidence, never a
// probability of purchase.
#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <string>

#include "core/motores/crecer/crecer_crosssell_calidad.hpp"

namespace core::motores::crecer_confianza {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_CONFIANZA_V1";
inline constexpr const char* REGLA = "REGLA CONSERVADORA V1";

struct ParametrosConfianza {
    std::int64_t max_comparables = 0;
    std::int64_t soporte_bajo_max = 0;
    std::int64_t soporte_alto_min = 0;
    double consenso_p25 = 0.0;
    double consenso_p50 = 0.0;
    double similitud_p25 = 0.0;
    double similitud_p50 = 0.0;
    bool penalizar_consenso = false;
    bool penalizar_similitud = false;
};

// ErrorValor "max_comparables debe ser mayor que cero." for 0 or less (also
// with no candidates).
ParametrosConfianza calcular_parametros_confianza(const Tabla& candidatos, const ConfigCrecer& config);
// "BAJO", "MEDIO" or "ALTO".
std::string clasificar_soporte(std::int64_t comparables_producto, const ParametrosConfianza& parametros);
bool detectar_debilidad_consenso(std::optional<double> valor, const ParametrosConfianza& parametros);
bool detectar_debilidad_similitud(std::optional<double> valor, const ParametrosConfianza& parametros);

struct ClasificacionFila {
    std::string nivel_soporte;
    bool debil_consenso = false;
    bool debil_similitud = false;
    std::string confianza_crecer;
    std::string motivo_confianza;
};
ClasificacionFila clasificar_confianza_fila(std::int64_t comparables_producto, std::optional<double> consenso_ponderado,
                                            std::optional<double> similitud_media_soporte,
                                            const ParametrosConfianza& parametros);

struct ConfianzaCandidatos {
    Tabla candidatos;  // classified, sorted and ranked copy
    ParametrosConfianza parametros;
};
// The input is left unchanged; an empty table comes back as a copy with no column added.
ConfianzaCandidatos agregar_confianza_crecer(const Tabla& candidatos, const ConfigCrecer& config);

// confianza_crecer, candidatos, clientes, mediana_soporte, mediana_consenso,
// mediana_similitud, mediana_fuerza: one row per class present, BAJA first.
Tabla calcular_estadisticas_confianza(const Tabla& candidatos);

struct RegistroConfianza {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    ParametrosConfianza parametros_confianza;
    Tabla candidatos;
    Tabla estadisticas;
};

// Start of the memo key of every CRECER step on a context (ContextoAnalisis::soltar).
inline constexpr std::string_view PASOS_CRECER = "crecer";
std::shared_ptr<const RegistroConfianza> ejecutar_crecer_confianza(const ContextoAnalisis& ctx);
std::shared_ptr<const RegistroConfianza> ejecutar_crecer_confianza(std::int64_t empresa_id = 1,
                                                                   const FechaCorte& fecha_corte = std::nullopt);

void mostrar_resultados(const RegistroConfianza& resultado);

}  // namespace core::motores::crecer_confianza
