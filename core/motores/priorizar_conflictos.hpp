#pragma once
// PRIORIZAR business hierarchy between engines: every scored engine row gets
// a business class, its configured order, a high-impact flag and a fixed
// reason; a client's rows can be put in mathematical order (score first) or
// commercial order (business order first); a client with both a VIZAZIZO and
// an ANTICIPAR row gets one combined action. The score itself is never
// touched. Also the text operations the client consolidation uses.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/config_priorizar_conflictos.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_conflictos {

using core::config_priorizar_conflictos::ConfigPriorizarConflictos;
using core::plataforma::Columna;
using core::plataforma::Tabla;
using core::plataforma::Valor;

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

}  // namespace core::motores::priorizar_conflictos
