#pragma once
// PRIORIZAR actionability component: how concrete and executable an engine
// row's recommendation is. An action for a concrete product is the most
// actionable, then an action alone, then a bare signal, then minimal context;
// each level has a factor (0..1) and points equal to it times
// `peso_accionabilidad`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/config/config_priorizar.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_accionabilidad {

using core::config_priorizar::ConfigPriorizar;
using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_ACCIONABILIDAD_V1";

inline constexpr const char* NIVEL_PRODUCTO_Y_ACCION = "PRODUCTO + ACCION";
inline constexpr const char* NIVEL_ACCION = "ACCION";
inline constexpr const char* NIVEL_SENAL = "SENAL";
inline constexpr const char* NIVEL_MINIMA = "MINIMA";

// A present value whose trimmed text is not empty ("nan" and "None" texts count).
bool texto_valido(const Valor& valor);
// A product: a value above zero as a number, or else a non-blank text other
// than NULL, NAN and NONE in any case (so the ids 0 and -3 count).
bool producto_valido(const Valor& valor);

// Level of row `i` (a column the table lacks counts as missing).
std::string clasificar_accionabilidad(const Tabla& base, std::size_t i);
// Factor of a level; a text outside the four levels takes `accionabilidad_minima`.
double obtener_factor_accionabilidad(const std::string& nivel, const ConfigPriorizar& config);
// The engine name trimmed and upper-cased, followed by the level's suffix;
// row `i` must already carry `nivel_accionabilidad`.
std::string obtener_metodo_accionabilidad(const Tabla& base, std::size_t i);

// A copy of `base` with tiene_accion_concreta, tiene_producto_concreto,
// tiene_senal, nivel_accionabilidad, factor_accionabilidad,
// puntos_accionabilidad, peso_accionabilidad and metodo_accionabilidad appended.
Tabla calcular_accionabilidad(const Tabla& base, const ConfigPriorizar& config);

// One row per level present, in level order: nivel_accionabilidad, filas,
// clientes, factor, puntos, impacto_mediana, confianza_mediana, urgencia_mediana.
Tabla construir_resumen_niveles(const Tabla& base);
// One row per engine present: motor, filas, producto_y_accion, solo_accion,
// solo_senal, minima, puntos_mediana, puntos_media, puntos_min, puntos_max.
Tabla construir_resumen_motores(const Tabla& base);

struct ValidacionAccionabilidad {
    std::int64_t filas = 0;
    std::int64_t clientes = 0;
    std::int64_t producto_y_accion = 0;
    std::int64_t solo_accion = 0;
    std::int64_t solo_senal = 0;
    std::int64_t minima = 0;
    std::int64_t sin_clasificar = 0;
    std::int64_t puntajes_nulos = 0;
    std::optional<double> puntos_min;
    std::optional<double> puntos_max;
    bool todos_en_rango = true;

    bool operator==(const ValidacionAccionabilidad&) const = default;
};

// A report over every row of the output table; it raises nothing.
ValidacionAccionabilidad construir_validacion(const Tabla& base, const ConfigPriorizar& config);

struct ResultadoAccionabilidad {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigPriorizar config;
    Tabla base;
    Tabla resumen_niveles;
    Tabla resumen_motores;
    ValidacionAccionabilidad validacion;
};

// The step on the context (memo "priorizar_accionabilidad"): its parameters, then the
// step below it, then the component on that step's rows.
std::shared_ptr<const ResultadoAccionabilidad> ejecutar_priorizar_accionabilidad(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoAccionabilidad> ejecutar_priorizar_accionabilidad(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoAccionabilidad& resultado);

}  // namespace core::motores::priorizar_accionabilidad
