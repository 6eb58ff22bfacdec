#pragma once
// The single entry to the monthly demand forecast: the state for the screens,
// the retrospective review, the confirmation of a finished month and the issue
// of the forecast of the month after the current valid closure. It never
// writes the commercial database; reading the state writes nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/forecast/estado.hpp"
#include "core/plataforma/fechas.hpp"

namespace core::forecast {

namespace detalle {
// The state record as the screens read it; ErrorValor when a field the
// screens need is missing or a figure is not a number.
EstadoPronostico estado_desde_registro(const nlohmann::ordered_json& estado);
}  // namespace detalle

// The operating configuration; its digest enters every run key.
nlohmann::ordered_json CONFIG();
std::string _kernel_code_hash();

// "PROSPECTIVO", "HISTORICO_DESACTUALIZADO" or "EMISION_CON_PERIODO_INICIADO".
std::string run_class(const std::string& target, plataforma::Fecha hoy);

class ForecastService {
public:
    using Json = nlohmann::ordered_json;
    // "Today" for every date rule (which month may be confirmed, the run
    // class, the stale state); the machine's local date unless given.
    using Reloj = std::function<plataforma::Fecha()>;

    explicit ForecastService(const std::filesystem::path& project_root, std::int64_t empresa_id = 1, Reloj hoy = {});

    static plataforma::Fecha month_end(const std::string& month);

    Json state() const;
    Json review() const;
    // The month's confirmation; its record carries `aviso` (aviso_confirmacion)
    // when the month's sales stop before its last day. `ventas_completas`:
    // the data calendar reads the month's sales whole (its loads closed it),
    // so nothing is said of a half month, whatever day its last sale fell on.
    Json confirm_close(const std::string& month, bool ventas_completas = false) const;
    // What confirming `month` would confirm, said before it is stored.
    std::optional<std::string> aviso_confirmar(const std::string& month, bool ventas_completas = false) const;
    Json issue() const;
    Json refresh_after_import() const { return state(); }

    // The same operations as records, for the screens.
    EstadoPronostico estado() const;
    CierreConfirmado confirmar(const std::string& month, bool ventas_completas = false) const;
    EmisionRegistrada emitir() const;
    RevisionPronostico revisar() const;
    // "state", "review", "issue" or "confirm" (with the month in `arg`);
    // ErrorEjecucion "Operacion desconocida" for any other name.
    ResultadoOperacion operar(const std::string& operacion, const std::string& arg = {}) const;

    const std::filesystem::path& sales_db() const { return sales_db_; }
    const std::filesystem::path& audit_db() const { return audit_db_; }
    std::int64_t empresa_id() const { return empresa_id_; }

private:
    std::filesystem::path root_, sales_db_, audit_db_;
    std::int64_t empresa_id_;
    Reloj hoy_;
};

}  // namespace core::forecast
