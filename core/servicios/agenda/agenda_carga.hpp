#pragma once
// The staged loading of the AGENDA screen: the agenda through its cache, the
// twelve-month economics, the portfolio, the management detail, the prepared
// records with their ranking audit, the calendar model and the historic
// universe with the filter texts. Four stages may fail and leave a warning;
// the caller names each stage to the user and may stop the load at five
// checkpoints. Without Qt: the screen's worker thread runs it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/cartera_agenda_torvane.hpp"
#include "core/servicios/agenda/historial_agenda.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"

namespace core::servicios::agenda {

// A load stopped at a checkpoint because the user asked to cancel.
class CargaCancelada : public core::plataforma::ErrorEjecucion {
public:
    CargaCancelada() : ErrorEjecucion("") {}
    const char* tipo() const noexcept override { return "CargaCancelada"; }
};

// The agenda as the screen receives it: the agenda builder's result with
// what each stage added. The screen completes its own copy.
struct ResultadoCargaAgenda {
    agenda_comercial_orbel::ResultadoAgenda agenda;  // fecha_corte, fecha_gestion, agenda, fuera_agenda, resumen
    valor_cliente_agenda_v3::ContextoEconomico contexto_economico_v3;  // `valor_clientes` is its `clientes`
    cartera_agenda_torvane_v3::CarteraAgenda cartera_torvane;
    agenda_seguimiento_explicable::InteligenciaAgenda inteligencia_agenda;
    agenda_v3_modelo::RegistrosV3 registros_v3;
    agenda_v3_modelo::RegistrosV3 fuera_v3;
    std::vector<agenda_v3_modelo::FilaAuditoria> auditoria_ranking_v3;
    cartera_agenda_torvane_v3::ResumenCartera auditoria_cartera_v3;
    std::int64_t historicas_v2_referencia = 0;  // the key the loader adds to the portfolio audit
    std::vector<std::string> avisos_v3;
    std::string version_agenda_v3 = VERSION_MODULO;
    std::optional<AgendaV6> agenda_v6;        // absent when its stage failed
    std::optional<Registros> historicos_v67;  // absent when not built

    const std::string& fecha_corte() const { return agenda.fecha_corte; }
    const std::string& fecha_gestion() const { return agenda.fecha_gestion; }
};

// The services of the stages, replaceable so that a test can make a stage
// block, fail or answer without a store.
struct ServiciosCarga {
    std::function<agenda_comercial_orbel::ResultadoAgenda(std::int64_t empresa_id, bool forzar)> agenda;
    // The economics and the portfolio read the company's lines through
    // `historial`: one read for both, made on first use and let go after them.
    std::function<valor_cliente_agenda_v3::ContextoEconomico(std::int64_t empresa_id, const std::string& corte,
                                                             const historial_agenda::LecturaHistorial& historial)>
        contexto_economico;
    std::function<cartera_agenda_torvane_v3::CarteraAgenda(std::int64_t empresa_id, const std::string& corte,
                                                           const historial_agenda::LecturaHistorial& historial)>
        cartera;
    std::function<agenda_seguimiento_explicable::InteligenciaAgenda(std::int64_t empresa_id)> inteligencia;
    // The owner of each case by key, as the case rule names it; absent: the
    // management records' owners stand.
    std::function<std::map<std::string, std::string>(std::int64_t empresa_id)> responsables;
    std::function<agenda_v6_modelo::ResultadoAgendaV6(
        const agenda_v3_modelo::RegistrosV3& activos, const agenda_v3_modelo::RegistrosV3& fuera,
        std::int64_t empresa_id, const std::string& fecha_corte, const std::string& fecha_gestion)>
        agenda_v6;
    std::function<Registros(const Registros& activos, const Registros& fuera, std::int64_t empresa_id,
                            const std::string& fecha_corte)>
        universo;

    static ServiciosCarga predeterminados();
};

// "Tipo: mensaje" of an exception.
std::string texto_error(const std::exception& e);

// The whole load. `fase` receives each stage's text; `continuar` is the
// checkpoint (it throws CargaCancelada to stop). Errors of the required
// stages (the agenda, the preparation, the universe) reach the caller.
std::shared_ptr<ResultadoCargaAgenda> cargar_agenda(std::int64_t empresa_id, bool forzar,
                                                    const ServiciosCarga& servicios,
                                                    const std::function<void(const std::string&)>& fase,
                                                    const std::function<void()>& continuar);

// The screen's completion of a received result: the calendar model when the
// load did not bring it, the historic universe when it is missing, and the
// filter texts of every shown record.
void completar_resultado(ResultadoCargaAgenda& resultado, std::int64_t empresa_id, const ServiciosCarga& servicios);

// The first `limite` records in priority order.
Registros elegir_foco_comercial(const Registros& agenda, std::size_t limite = 5);

}  // namespace core::servicios::agenda
