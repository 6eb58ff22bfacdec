#pragma once
// PRIORIZAR confidence component: every engine row gets a factor (0..1) from
// the engine's own qualitative confidence class and points equal to that
// factor times `peso_confianza`. The factor measures the quality of the
// engine's evidence, never a commercial probability: the grow adoption
// probability travels along untouched and every row says so in a flag.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/config/config_priorizar.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_confianza {

using core::config_priorizar::ConfigPriorizar;
using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_CONFIANZA_V1";

// Text form trimmed and upper-cased, nothing else (accents and inner blanks
// stay); the empty text for a missing value.
std::string normalizar_texto(const Valor& valor);

// Factor of a raw class: ALTA, MEDIA, BAJA, PRELIMINAR by their parameters;
// INSUFICIENTE, the empty class and any other text `confianza_sin_clasificar`.
double obtener_factor_confianza(const Valor& confianza, const ConfigPriorizar& config);

// Method text of row `i`: "SIN CLASIFICACION DE CONFIANZA" for an empty class,
// else "MOTOR | TIPO | CLASE" (or "MOTOR | CLASE" without a type).
std::string obtener_metodo_confianza(const Tabla& base, std::size_t i);

// A copy of `base` with confianza_normalizada, factor_confianza,
// puntos_confianza, peso_confianza, metodo_confianza,
// crecer_probabilidad_conservadora_180d (only when absent, all missing) and
// probabilidad_comercial_usada_en_confianza (false) appended.
Tabla calcular_confianza(const Tabla& base, const ConfigPriorizar& config);

// One row per engine and class present (engines in the fixed order, classes by
// their listed position, then by text): motor, confianza, filas, clientes,
// factor_confianza, puntos_confianza, impacto_mediana.
Tabla construir_resumen_motor_confianza(const Tabla& base);

// One row per engine present: motor, filas, confianza_alta, confianza_media,
// confianza_baja, confianza_preliminar, sin_clasificar (row counts),
// puntos_mediana, puntos_media, puntos_min, puntos_max.
Tabla construir_resumen_motores(const Tabla& base);

struct ValidacionConfianza {
    std::int64_t filas = 0;
    std::int64_t clientes = 0;
    std::int64_t confianza_alta = 0;
    std::int64_t confianza_media = 0;
    std::int64_t confianza_baja = 0;
    std::int64_t confianza_preliminar = 0;
    std::int64_t sin_clasificar = 0;
    std::int64_t puntajes_nulos = 0;
    std::optional<double> puntos_min;
    std::optional<double> puntos_max;
    bool todos_en_rango = true;
    bool probabilidad_crecer_usada_en_score = false;

    bool operator==(const ValidacionConfianza&) const = default;
};

// A report over every row of the output table; it raises nothing.
ValidacionConfianza construir_validacion(const Tabla& base, const ConfigPriorizar& config);

struct ResultadoConfianza {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigPriorizar config;
    Tabla base;
    Tabla resumen_motor_confianza;
    Tabla resumen_motores;
    ValidacionConfianza validacion;
};

// The step on the context (memo "priorizar_confianza"): its parameters, then the
// step below it, then the component on that step's rows.
std::shared_ptr<const ResultadoConfianza> ejecutar_priorizar_confianza(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoConfianza> ejecutar_priorizar_confianza(std::int64_t empresa_id = 1,
                                                                       std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoConfianza& resultado);

}  // namespace core::motores::priorizar_confianza
