#pragma once
// PRIORIZAR score: every engine row's score 0-100 is the plain sum of its four
// component points (clipped, never rounded, never a probability), ranked over
// the company and within each engine. A client's highest score is only its
// mathematical winner; the business hierarchy decides the priority later.
//
//   auto r = ejecutar_priorizar_score(*ctx);   // memo "priorizar_score"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config/config_priorizar.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::priorizar_score {

using core::config_priorizar::ConfigPriorizar;
using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_SCORE_V1";
inline constexpr const char* FORMULA_SCORE = "IMPACTO + CONFIANZA + URGENCIA + ACCIONABILIDAD";
inline constexpr const char* COLUMNAS_COMPONENTES[] = {"puntos_impacto", "puntos_confianza", "puntos_urgencia",
                                                       "puntos_accionabilidad"};

// A copy with the components read as numbers and score_orbel,
// score_componentes_suma, diferencia_score_componentes, ranking_score_global,
// percentil_score_global, ranking_score_motor, percentil_score_motor,
// score_es_probabilidad, formula_score and peso_total_score appended. A row
// without a score has no rank: ErrorValor.
Tabla calcular_score(const Tabla& base, const ConfigPriorizar& config);

Tabla construir_resumen_motores(const Tabla& base);
// Nine rows: percentil (0, .1, .25, .5, .75, .9, .95, .99, 1) and score_orbel.
Tabla construir_distribucion_global(const Tabla& base);
Tabla construir_resumen_clientes(const Tabla& base);
// filas, clientes, peso_total, duplicados_motor_cliente, score_nulos,
// score_min, score_max, score_mediana, todos_en_rango,
// diferencia_maxima_componentes, suma_componentes_correcta,
// alguno_marcado_probabilidad.
nlohmann::ordered_json construir_validacion(const Tabla& base, const ConfigPriorizar& config);

struct ResultadoScore {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigPriorizar config;
    Tabla base;
    Tabla resumen_motores;
    Tabla distribucion_global;
    Tabla resumen_clientes;
    nlohmann::ordered_json validacion = nlohmann::ordered_json::object();
};

std::shared_ptr<const ResultadoScore> ejecutar_priorizar_score(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoScore> ejecutar_priorizar_score(std::int64_t empresa_id = 1,
                                                               std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoScore& resultado);

}  // namespace core::motores::priorizar_score
