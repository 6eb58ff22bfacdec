#pragma once
// PRIORIZAR urgency component: how soon a signal needs commercial attention,
// never money. The engine's qualitative urgency label (`urgencia_fuente`) is
// compared in its accent-free form and mapped to a configured factor (0..1);
// points are that factor times `peso_urgencia`.
//
//   auto r = ejecutar_priorizar_urgencia(*ctx);   // memo "priorizar_urgencia"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config/config_priorizar.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/priorizar/priorizar_conflictos.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_urgencia {

using core::config_priorizar::ConfigPriorizar;
using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_URGENCIA_V1";

// The comparison form of labels: trimmed, upper-cased, marks removed after
// canonical decomposition, blanks collapsed (the same form the business
// classification compares).
using core::motores::priorizar_conflictos::normalizar_texto;

// Factor of a raw label; any other label, the empty one included, takes
// `urgencia_sin_clasificar`. The same lookup for every engine.
double obtener_factor_urgencia(const Valor& urgencia, const ConfigPriorizar& config);

// Method text of row `i` ("RECUPERAR | NIVEL OPERATIVO | CRITICO", ...); an
// absent column reads as empty text.
std::string obtener_metodo_urgencia(const Tabla& base, std::size_t i);

// A copy with urgencia_normalizada, factor_urgencia, puntos_urgencia,
// peso_urgencia and metodo_urgencia appended; rows not reordered.
Tabla calcular_urgencia(const Tabla& base, const ConfigPriorizar& config);

// Per engine (fixed order) and normalised label: motor, urgencia, filas,
// clientes, factor_urgencia, puntos_urgencia, impacto_mediana, confianza_mediana.
Tabla construir_resumen_motor_urgencia(const Tabla& base);
// Per engine: motor, filas, urgencias_distintas, puntos_mediana, puntos_media,
// puntos_min, puntos_max.
Tabla construir_resumen_motores(const Tabla& base);
// filas, clientes, urgencias_distintas, sin_clasificar, puntajes_nulos,
// puntos_min, puntos_max, todos_en_rango.
nlohmann::ordered_json construir_validacion(const Tabla& base, const ConfigPriorizar& config);

struct ResultadoUrgencia {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigPriorizar config;
    Tabla base;
    Tabla resumen_motor_urgencia;
    Tabla resumen_motores;
    nlohmann::ordered_json validacion = nlohmann::ordered_json::object();
};

std::shared_ptr<const ResultadoUrgencia> ejecutar_priorizar_urgencia(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoUrgencia> ejecutar_priorizar_urgencia(std::int64_t empresa_id = 1,
                                                                     std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoUrgencia& resultado);

}  // namespace core::motores::priorizar_urgencia
