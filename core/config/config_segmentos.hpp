#pragma once
// Customer segments of the CRECER engine, per company, in config_segmentos:
// spelling-only normalisation, automatic registration of new segments, and
// explicit exclusions and equivalences.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::config_segmentos {

using plataforma::Valor;

// Trimmed, upper-cased (full Unicode mapping), runs of white space made one
// blank, no blanks around "/" and "-". A missing value or a NaN gives "".
std::string normalizar_segmento(const Valor& valor);
std::string normalizar_segmento(std::string_view valor);

void asegurar_tabla_config_segmentos();
// Registers the new segments among `segmentos` (first spelling wins) and
// returns how many rows it created. Existing rows are never changed.
std::int64_t sincronizar_segmentos_empresa(std::int64_t empresa_id, const std::vector<Valor>& segmentos);
// The company's rows ordered by canonical, then normalised segment, with the
// columns config_segmento_id, empresa_id, segmento_origen,
// segmento_normalizado, segmento_canonico, usar_crecer (true/false) and
// fecha_actualizacion (UTC text of the database).
plataforma::Tabla obtener_config_segmentos(std::int64_t empresa_id);

// Registers the segment when needed and applies the given options, all or
// nothing.
void actualizar_segmento(std::int64_t empresa_id, std::string_view segmento,
                         std::optional<bool> usar_crecer = std::nullopt,
                         std::optional<std::string> segmento_canonico = std::nullopt);
void excluir_segmento(std::int64_t empresa_id, std::string_view segmento);
void incluir_segmento(std::int64_t empresa_id, std::string_view segmento);
void definir_equivalencia(std::int64_t empresa_id, std::string_view segmento, std::string_view segmento_canonico);

// A copy of `clientes` (which must have a column `segmento`) followed by the
// columns segmento_original, segmento_normalizado, segmento_canonico and
// usar_crecer_segmento. Registers the segments it meets first; the caller's
// table is not changed.
plataforma::Tabla aplicar_configuracion_segmentos(const plataforma::Tabla& clientes, std::int64_t empresa_id);

void mostrar_configuracion(std::int64_t empresa_id);

}  // namespace core::config_segmentos
