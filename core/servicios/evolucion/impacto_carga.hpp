#pragma once
// The analysis record of each committed load (`analisis_cargas`) and the
// evolution row of each opportunity key compared across it
// (`evolucion_oportunidades`).
//
// Nothing here opens a connection, commits or rolls back: every operation
// runs in the caller's transaction. `iniciar`, `marcar_ejecucion_despues`,
// `resumen` and `completar` ensure the evolution schema first; `registrar`,
// called once per compared key, relies on the caller having ensured it for
// the analysis, and `fallar` touches only the row.
#include <SQLiteCpp/Database.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace core::servicios::impacto_carga_v1 {

inline constexpr const char* VERSION = "TORVANE_IMPACTO_CARGA_V1_FASE2";
inline constexpr std::array<std::string_view, 5> ESTADOS{"CUBIERTO_RESUELTO", "MEJORA_PARCIAL", "SIGUE_PENDIENTE",
                                                         "SIN_CAMBIO", "NUEVA_ALERTA"};

struct ResumenEvolucionCarga {
    std::int64_t carga_id = 0;
    std::int64_t oportunidades_afectadas = 0;
    std::int64_t cubiertas = 0;
    std::int64_t mejoras_parciales = 0;
    std::int64_t siguen_pendientes = 0;
    std::int64_t sin_cambio = 0;
    std::int64_t nuevas_alertas = 0;
    // Each category present among the load's rows, in text order, and its rows.
    std::vector<std::pair<std::string, std::int64_t>> distribucion;
};

// Sets the load's row up for a new analysis (PROCESANDO, counters 0, end and
// message cleared; the recorded after-run and the detail kept) and deletes
// the load's evolution rows.
void iniciar(SQLite::Database& con, std::int64_t carga_id, std::int64_t empresa_id,
             std::optional<std::int64_t> ejecucion_antes_id = std::nullopt,
             std::optional<std::string> corte_antes = std::nullopt,
             const std::string& origen_analisis = "AUTOMATICO_CARGA");

// Records the after-run and its day (first ten characters of `corte_despues`).
void marcar_ejecucion_despues(SQLite::Database& con, std::int64_t carga_id, std::int64_t ejecucion_despues_id,
                              const std::string& corte_despues);

// One evolution row; the JSON columns default to "[]", "[]" and "{}".
struct FilaEvolucion {
    std::int64_t carga_id = 0;
    std::int64_t empresa_id = 0;
    std::int64_t cliente_id = 0;
    std::string evolucion_comercial;
    std::optional<std::string> clave_oportunidad;
    std::optional<std::int64_t> oportunidad_antes_id;
    std::optional<std::int64_t> oportunidad_despues_id;
    std::optional<std::string> incidencia_antes;
    std::optional<std::string> incidencia_despues;
    std::optional<std::string> estado_operativo_antes;
    std::optional<std::string> estado_operativo_despues;
    std::optional<std::string> metrica_codigo;
    std::optional<double> valor_antes;
    std::optional<double> valor_despues;
    std::optional<double> referencia_habitual;
    std::optional<double> umbral_aplicado;
    std::optional<std::int64_t> venta_evidencia_id;
    std::optional<std::string> documento_evidencia;
    std::optional<std::string> fecha_evidencia;
    std::optional<double> importe_evidencia;
    std::optional<std::string> motivo;
    std::vector<std::string> factores_antes;
    std::vector<std::string> factores_despues;
    nlohmann::ordered_json snapshot = nlohmann::ordered_json::object();
};

// A category outside ESTADOS (exact text): ErrorValor "Evolución comercial no
// válida" and nothing written.
void registrar(SQLite::Database& con, const FilaEvolucion& fila);

ResumenEvolucionCarga resumen(SQLite::Database& con, std::int64_t carga_id);

// COMPLETADO with the counters; the after-run written exactly as given (none: NULL).
ResumenEvolucionCarga completar(SQLite::Database& con, std::int64_t carga_id,
                                std::optional<std::int64_t> ejecucion_despues_id = std::nullopt,
                                std::optional<std::string> corte_despues = std::nullopt);

// ERROR with the end time and the first 2000 characters of the error text.
void fallar(SQLite::Database& con, std::int64_t carga_id, const std::string& error);
// Ends the load's analysis as SIN_DATOS with `motivo` (the Spanish reason its
// lines cannot feed the engines): not retried at every start.
void sin_datos(SQLite::Database& con, std::int64_t carga_id, const std::string& motivo);

}  // namespace core::servicios::impacto_carga_v1
