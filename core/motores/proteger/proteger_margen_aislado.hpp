#pragma once
// The margin family as an optional, isolated part of a VIZAZIZO run: the
// margin step runs only when the current margin window holds a usable row
// with a positive cost; a technical failure of the margin analysis is logged,
// the store's integrity is checked read-only and the run goes on without
// margin signals. Every run leaves one diagnostic, returned in the result
// and published to the innermost open capture of the calling thread:
//
//   CapturaMargen captura;                      // opened by the run persistence
//   ... ejecutar_proteger_consolidado(...) ...  // publishes the margin diagnostic
//   captura.datos();                            // {"estado": "EJECUTA", ...} or {} when no run
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/motores/proteger/proteger_margen.hpp"

namespace core::motores::proteger {

inline constexpr const char* LOGGER_MARGEN = "core.servicios.margen_opcional_v3";
inline constexpr const char* POLITICA_CERO =
    "Se distingue y conserva. La fórmula >=0 existente no se cambia; se exige soporte positivo para iniciar el "
    "análisis.";

// The diagnostic of one isolated margin run; only texts and integers, so that
// it can be stored as JSON.
struct DiagnosticoMargen {
    std::string estado;   // "EJECUTA", "NO_DISPONIBLE", "SIN_DATOS_VALIDOS" or "ERROR"
    bool medido = false;  // the window was measured: the six keys below are present
    std::string fecha_corte;
    std::int64_t filas_periodo = 0;
    std::int64_t filas_costo_positivo = 0;
    std::int64_t filas_costo_cero = 0;
    std::int64_t filas_margen_utilizables = 0;
    std::optional<std::string> error;      // "<Tipo>: <mensaje>" after a caught failure
    std::optional<std::string> traceback;  // the failing step, type and message, as logged
    std::optional<std::string> mensaje;

    // Keys in order: estado, [fecha_corte, filas_periodo, filas_costo_positivo,
    // filas_costo_cero, filas_margen_utilizables, politica_cero], [error,
    // traceback], mensaje.
    nlohmann::ordered_json a_json() const;
};

// A capture scope for the calling thread: while it is the innermost open
// scope, every isolated margin run of this thread replaces its content with
// its diagnostic; on leaving it the previous scope is current again. The
// captured record stays readable after the scope closed.
class CapturaMargen {
public:
    CapturaMargen();
    ~CapturaMargen();
    CapturaMargen(const CapturaMargen&) = delete;
    CapturaMargen& operator=(const CapturaMargen&) = delete;

    // The last diagnostic published while open; an empty object when none.
    std::shared_ptr<const nlohmann::ordered_json> datos() const { return datos_; }

private:
    std::shared_ptr<nlohmann::ordered_json> datos_;
    std::shared_ptr<nlohmann::ordered_json> anterior_;
};

// Replaces the content of the current capture of this thread (if any) with
// the diagnostic.
void publicar_margen(const DiagnosticoMargen& diagnostico);

// Whether the loads of the movements carry cost information: true when a
// load's data-quality record says a cost field was mapped, false when every
// examined load says it was not, nullopt otherwise (also without load ids,
// without reading the store).
std::optional<bool> costo_informado(const Tabla& movimientos, const std::filesystem::path& ruta_bd);

// What the isolated run returns: the margin step's record when it ran (null
// otherwise, with empty signal tables) and the diagnostic.
struct ResultadoMargenAislado {
    std::shared_ptr<const ResultadoMargenSenal> senal;
    DiagnosticoMargen diagnostico_margen;

    const Tabla& senales() const;
    const Tabla& resumen() const;
    const Tabla& drivers() const;
};

using PasoMargen =
    std::function<std::shared_ptr<const ResultadoMargenSenal>(const ContextoAnalisis&, const ConfigProteger&)>;

// Runs `ejecutar` on the context when the margin can be computed, containing
// any failure. The store is the context's (DB_PATH for a context built in
// memory). Raises only ErrorEjecucion "Integridad SQLite comprometida; no se
// continúa el análisis parcial." (nested on the caught failure) when the
// integrity or foreign-key check fails after a failure, or the error of
// opening the store for that check.
ResultadoMargenAislado ejecutar_margen_aislado(const PasoMargen& ejecutar, const ContextoAnalisis& ctx,
                                               const ConfigProteger& config);
// The same for a company: loading the context and reading the parameters
// are part of the guarded work.
ResultadoMargenAislado ejecutar_margen_aislado(const PasoMargen& ejecutar, std::int64_t empresa_id = 1,
                                               std::optional<Fecha> fecha_corte = std::nullopt);

// Console report: the diagnostic, then the margin signal when it ran.
void mostrar_resultados(const ResultadoMargenAislado& resultado);

}  // namespace core::motores::proteger
