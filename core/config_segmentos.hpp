#pragma once
// Customer segments of the CRECER engine, per company, in config_segmentos:
// spelling-only normalisation, automatic registration of new segments, and
// explicit exclusions and equivalences.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/valor.hpp"

namespace core::config_segmentos {

using plataforma::Valor;

// One row of config_segmentos, in column order.
struct SegmentoConfigurado {
    std::int64_t config_segmento_id = 0;
    std::int64_t empresa_id = 0;
    std::string segmento_origen;
    std::string segmento_normalizado;
    std::string segmento_canonico;
    bool usar_crecer = true;
    std::string fecha_actualizacion;  // UTC "YYYY-MM-DD HH:MM:SS" of the database

    bool operator==(const SegmentoConfigurado&) const = default;
};

// The four columns that the application adds to a client table, one entry
// per client, in the clients' order.
struct ColumnasSegmento {
    std::vector<Valor> segmento_original;
    std::vector<std::string> segmento_normalizado;
    std::vector<std::string> segmento_canonico;
    std::vector<bool> usar_crecer_segmento;
};

// Trimmed, upper-cased (full Unicode mapping), runs of white space made one
// blank, no blanks around "/" and "-". A missing value or a NaN gives "".
std::string normalizar_segmento(const Valor& valor);
std::string normalizar_segmento(std::string_view valor);

void asegurar_tabla_config_segmentos();
// Registers the new segments among `segmentos` (first spelling wins) and
// returns how many rows it created. Existing rows are never changed.
std::int64_t sincronizar_segmentos_empresa(std::int64_t empresa_id, const std::vector<Valor>& segmentos);
// The company's rows ordered by canonical, then normalised segment.
std::vector<SegmentoConfigurado> obtener_config_segmentos(std::int64_t empresa_id);

// Registers the segment when needed and applies the given options, all or
// nothing.
void actualizar_segmento(std::int64_t empresa_id, std::string_view segmento,
                         std::optional<bool> usar_crecer = std::nullopt,
                         std::optional<std::string> segmento_canonico = std::nullopt);
void excluir_segmento(std::int64_t empresa_id, std::string_view segmento);
void incluir_segmento(std::int64_t empresa_id, std::string_view segmento);
void definir_equivalencia(std::int64_t empresa_id, std::string_view segmento, std::string_view segmento_canonico);

// The company's segment configuration applied to the `segmento` column of a
// client table: registers its segments, then maps each client to its
// canonical segment and usable flag.
ColumnasSegmento aplicar_configuracion_segmentos(const std::vector<Valor>& segmento, std::int64_t empresa_id);

void mostrar_configuracion(std::int64_t empresa_id);

}  // namespace core::config_segmentos
