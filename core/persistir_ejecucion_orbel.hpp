#pragma once
// Engine run persistence: turns a company's current sales history into one
// stored engine run (run row, one client row per prioritised client, one
// opportunity row per engine and client), written in one transaction guarded
// by checks before and after the write. The post-import analysis calls it
// after every committed load.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace core::persistir_ejecucion_orbel {

inline constexpr const char* VERSION_MOTORES =
    "RECUPERAR_V1 | CRECER_V1 | PROTEGER_V1 | ANTICIPAR_V1 | PRIORIZAR_V1";
inline constexpr const char* VERSION_MODULO = "PERSISTIR_EJECUCION_ORBEL_V1";

struct ResumenPersistencia {
    std::int64_t empresa_id = 1;
    std::int64_t ejecucion_id = 0;
    std::optional<std::int64_t> ejecucion_anterior_id;
    std::string fecha_corte;  // YYYY-MM-DD, as the engines report it
    std::int64_t clientes_analizados = 0;
    std::int64_t productos_analizados = 0;
    std::int64_t clientes_con_prioridad = 0;
    std::int64_t oportunidades_generadas = 0;
    std::int64_t historia_oportunidades_disponible = 0;
    nlohmann::ordered_json validacion_previa = nlohmann::ordered_json::object();
    nlohmann::ordered_json validacion_post = nlohmann::ordered_json::object();
    std::string version_priorizar;
    std::int64_t clientes_historicos_excluidos = 0;
    // The margin diagnostic captured while the engines ran; {} when the
    // margin run published nothing.
    nlohmann::ordered_json diagnostico_margen = nlohmann::ordered_json::object();

    // The 14 keys in their documented order.
    nlohmann::ordered_json a_json() const;
};

// `fecha_corte`: any text that begins with YYYY-MM-DD; none means the
// company's latest real-sale date. Raises what its steps raise; a failed
// write leaves no row of the run.
ResumenPersistencia persistir_ejecucion_orbel(std::int64_t empresa_id = 1,
                                              std::optional<std::string> fecha_corte = std::nullopt);

}  // namespace core::persistir_ejecucion_orbel
