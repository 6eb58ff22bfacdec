#pragma once
// PRIORIZAR impact component: each engine row's economic reference is placed
// as a percentile among the positive references of its economically
// comparable group (an engine's amounts are never compared with another
// engine's); a group too small falls back to the whole engine. Points are
// that factor times `peso_impacto`.
//
//   auto r = ejecutar_priorizar_impacto(*ctx);   // memo "priorizar_impacto"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config/config_priorizar.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_impacto {

using core::config_priorizar::ConfigPriorizar;
using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_IMPACTO_V1";

inline constexpr const char* METODO_SIN_REFERENCIA = "SIN REFERENCIA ECONOMICA";
inline constexpr const char* METODO_VALOR_CERO = "VALOR CERO";
inline constexpr const char* METODO_GRUPO = "PERCENTIL GRUPO COMPARABLE";
inline constexpr const char* METODO_FALLBACK = "FALLBACK PERCENTIL MOTOR";
inline constexpr const char* METODO_MUESTRA_PEQUENA = "PERCENTIL MOTOR MUESTRA PEQUENA";

// Group of row `i` from its engine and reference kind (trimmed, upper-cased);
// a column the table lacks reads as empty text.
std::string clasificar_grupo_impacto(const Tabla& base, std::size_t i);

// A copy with `referencia_economica` read as numbers (unreadable text becomes
// missing) and grupo_impacto, impacto_referencia_positiva appended.
Tabla preparar_base(const Tabla& base);

// A copy with the reference converted and grupo_impacto,
// impacto_referencia_positiva, factor_impacto, puntos_impacto, metodo_impacto,
// muestra_impacto and peso_impacto appended; rows not reordered.
Tabla calcular_impacto(const Tabla& base, const ConfigPriorizar& config);

Tabla construir_resumen_grupos(const Tabla& base);
Tabla construir_resumen_motores(const Tabla& base);
// filas, clientes, sin_referencia, valor_cero, puntajes_nulos, puntos_min,
// puntos_max, todos_en_rango, grupos_impacto.
nlohmann::ordered_json construir_validacion(const Tabla& base, const ConfigPriorizar& config);

struct ResultadoImpacto {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigPriorizar config;
    Tabla base;
    Tabla resumen_grupos;
    Tabla resumen_motores;
    nlohmann::ordered_json validacion = nlohmann::ordered_json::object();
};

// The company's PRIORIZAR parameters, read once per context (memo
// "config_priorizar") before any step below runs.
std::shared_ptr<const ConfigPriorizar> config_del_contexto(const ContextoAnalisis& ctx);

std::shared_ptr<const ResultadoImpacto> ejecutar_priorizar_impacto(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoImpacto> ejecutar_priorizar_impacto(std::int64_t empresa_id = 1,
                                                                   std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoImpacto& resultado);

}  // namespace core::motores::priorizar_impacto
