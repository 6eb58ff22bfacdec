#pragma once
// The one place where a person names the responsible of an opportunity,
// records its management state, or withdraws the responsible. Responsibility
// is the append-only chain of events of `equipo_asignaciones` per company and
// `clave_oportunidad`; the state travels as one movement through the
// follow-up registry. Each call runs in one BEGIN IMMEDIATE transaction on a
// connection of its own, rolled back on any error.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core::servicios::oportunidades_unificadas {

inline constexpr std::array<std::string_view, 6> ESTADOS_ASIGNABLES{"PENDIENTE",         "EN_GESTION", "POSPUESTO",
                                                                    "SIN_FECHA_PROXIMA", "HECHO",      "PERDIDO"};
inline constexpr std::size_t MAX_RESPONSABLE = 90;
inline constexpr std::size_t MAX_COMENTARIO = 500;
inline constexpr const char* NOTA_RETIRO = "Responsabilidad retirada por gerencia";

struct ResultadoAsignacion {
    std::string responsable;
    std::string estado;
    std::optional<std::string> fecha_proxima_gestion;
    bool cambio_responsable = false;
    // "ASIGNACION", "GESTION", or for a word on DORVA's closure
    // `ciclo_casos::TIPO_PALABRA_SOBRE_CIERRE` (no management).
    std::string tipo_movimiento;
    // The save was a word on DORVA's closure (`ciclo_casos::decidir_movimiento`).
    bool palabra_sobre_cierre = false;
    std::int64_t seguimiento_id = 0;
};

// The refusal of a typed responsible or comment, with the message of the
// save below, or nothing when both are acceptable (checked before a save so
// that a form can stay open with its entries).
std::optional<std::string> rechazo_de_entradas(const std::string& responsable, const std::string& comentario);

// Records the state through the follow-up registry, naming who records it,
// as `ciclo_casos::decidir_movimiento` reads the save: a new ASIGNAR event
// first for a take-up after DORVA's closure or a change of owner; none for a
// word on DORVA's closure (a HECHO or PERDIDO right after it) nor for the
// owner in force. The next date is kept for POSPUESTO only.
ResultadoAsignacion guardar_asignacion_y_estado(std::int64_t empresa_id, std::int64_t oportunidad_id,
                                                const std::string& responsable, const std::string& estado,
                                                const std::string& comentario = "",
                                                const std::optional<std::string>& fecha_proxima_gestion = std::nullopt,
                                                const std::optional<std::filesystem::path>& db_path = std::nullopt);

// Appends a RETIRAR event, also for a key without any event or owner, a
// walk-in label's included; the stored state is left as it is. What it ends
// is asked first (`ciclo_casos::decidir_retiro`): `retirado`, when given,
// receives the owner in force it withdrew (none: nobody held the case).
bool retirar_responsable(std::int64_t empresa_id, std::int64_t oportunidad_id, const std::string& nota = "",
                         const std::optional<std::filesystem::path>& db_path = std::nullopt,
                         std::optional<std::string>* retirado = nullptr);

}  // namespace core::servicios::oportunidades_unificadas
