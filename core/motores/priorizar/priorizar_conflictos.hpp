#pragma once
// PRIORIZAR business hierarchy between engines: every scored engine row gets
// a business class, its configured order, a high-impact flag and a fixed
// reason; a client's rows can be put in mathematical order (score first) or
// commercial order (business order first); a client with both a VIZAZIZO and
// an ANTICIPAR row gets one combined action. The score itself is never
// touched. Also the text operations the client consolidation uses.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/config_priorizar_conflictos.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_conflictos {

using core::config_priorizar_conflictos::ConfigPriorizarConflictos;
using core::motores::ContextoAnalisis;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_CONFLICTOS_V1";

// Comparison form: text form upper-cased (full mapping), canonically
// decomposed with the non-spacing marks removed (É -> E, Ñ -> N), white-space
// runs collapsed to one blank and ends trimmed; empty for a missing value.
std::string normalizar_texto(const Valor& valor);

// A present value whose trimmed text is neither empty nor NULL, NAN or NONE
// in any case.
bool valor_valido(const Valor& valor);

// The first valid value of the column (or of its rows `filas`, in that
// order), exactly as stored; missing when none is valid.
Valor primer_valor_valido(const Columna& serie);
Valor primer_valor_valido(const Columna& serie, std::span<const std::size_t> filas);

// Whether the comparison form of `texto` contains one of `palabras` (used as
// given: pass them upper-cased, without accents, single-blanked).
bool contiene_alguno(const Valor& texto, const std::vector<std::string>& palabras);

struct ClasificacionNegocio {
    std::string clase;
    std::int64_t orden = 0;
    bool es_alto_impacto = false;
    std::string motivo;

    bool operator==(const ClasificacionNegocio&) const = default;
};

// Class of row `i` of a scored engine table.
ClasificacionNegocio clasificar_prioridad_negocio(const Tabla& base, std::size_t i,
                                                  const ConfigPriorizarConflictos& config);

// A copy of `base` with clase_prioridad_negocio, orden_prioridad_negocio,
// es_alto_impacto and motivo_clasificacion_negocio appended; not reordered.
Tabla preparar_base_clasificada(const Tabla& base, const ConfigPriorizarConflictos& config);

// Stable orders (missing values last): score_orbel, puntos_urgencia,
// puntos_confianza, puntos_impacto, puntos_accionabilidad, all descending;
// the commercial order puts orden_prioridad_negocio ascending first.
Tabla ordenar_matematicamente(const Tabla& grupo);
namespace detalle {
const std::vector<core::plataforma::ClaveOrden>& CLAVES_MATEMATICAS();
const std::vector<core::plataforma::ClaveOrden>& CLAVES_COMERCIALES();
}  // namespace detalle
Tabla ordenar_comercialmente(const Tabla& grupo);

struct AccionCombinada {
    Valor accion;
    bool es_combinada = false;
    Valor accion_proteger;
    Valor accion_anticipar;

    bool operator==(const AccionCombinada&) const = default;
};

// The action to show for one client's classified rows; `fila_prioridad` is
// the index in `grupo` of the row chosen for the client.
AccionCombinada construir_accion_combinada(const Tabla& grupo, std::size_t fila_prioridad);

// ---- Client consolidation ---------------------------------------------------
// One row per client of the classified base (the rows with a missing id form
// one more client), 44 columns: the commercial choice beside the mathematical
// winner, secondary signals, per-engine scores and the commercial ranking
// 1..N in row order. A required column the base lacks raises ErrorClave.
Tabla consolidar_clientes(const Tabla& base);

// The client's other rows (base order, `indice_principal` skipped) as
// "MOTOR: señal (Score 61.20)" parts joined by " | ".
std::string construir_senales_secundarias(const Tabla& grupo, std::size_t indice_principal);
// "MOTOR=61.20" for every row in mathematical order, joined by " | ".
std::string construir_scores_por_motor(const Tabla& grupo);

Tabla construir_resumen_clases(const Tabla& clientes);
// Only the rows changed by the hierarchy; none gives the three key columns
// motor_ganador_matematico, motor_prioridad, clientes and no rows.
Tabla construir_resumen_cambios(const Tabla& clientes);
// Fifteen keys from filas_origen to score_en_rango; it raises nothing.
nlohmann::ordered_json construir_validacion(const Tabla& base, const Tabla& clientes);

struct ResultadoConflictos {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    ConfigPriorizarConflictos config;
    Tabla base_clasificada;
    Tabla clientes;
    Tabla resumen_clases;
    Tabla resumen_cambios;
    nlohmann::ordered_json validacion = nlohmann::ordered_json::object();
};

// The company's conflict order, read once per context (memo
// "config_priorizar_conflictos").
std::shared_ptr<const ConfigPriorizarConflictos> config_del_contexto(const ContextoAnalisis& ctx);

// Its configuration, then the score step, then the classification and the
// client table (memo "priorizar_conflictos").
std::shared_ptr<const ResultadoConflictos> ejecutar_priorizar_conflictos(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoConflictos> ejecutar_priorizar_conflictos(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoConflictos& resultado);

}  // namespace core::motores::priorizar_conflictos
