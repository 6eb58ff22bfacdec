#pragma once
// PRIORIZAR, public end of the chain: one prioritised row per client (the 42
// columns of COLUMNAS_SALIDA, in ranking order), the engine rows behind them,
// three summaries and the critical validation. The run persistence stores a
// run only when `validacion["validacion_critica_correcta"]` is true.
//
//   auto r = ejecutar_priorizar_consolidado(*ctx);   // memoised in the context
//   r->clientes, r->base_motor_cliente, r->fecha_corte, r->version
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/motores/contexto_analisis.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::priorizar_consolidado {

using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_CONSOLIDADO_V1";

struct ResultadoPriorizar {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    // The cut the engines report; with no signal at all, the cut the base
    // step carried in its SinSenalesComerciales.
    Fecha fecha_corte;
    Tabla clientes;            // prioritised client rows, ranking order
    Tabla base_motor_cliente;  // classified engine rows, one per client and engine
    Tabla resumen_prioridades;
    Tabla resumen_motores;
    Tabla resumen_cambios;
    // The validation record, keys in their documented order, the flag
    // `validacion_critica_correcta` last.
    nlohmann::ordered_json validacion = nlohmann::ordered_json::object();

    bool validacion_critica_correcta() const {
        auto it = validacion.find("validacion_critica_correcta");
        return it != validacion.end() && it->is_boolean() && it->get<bool>();
    }
};

// Never raises SinSenalesComerciales: with no signal it returns the empty
// record (empty tables, flag true). Other failures pass unchanged.
std::shared_ptr<const ResultadoPriorizar> ejecutar_priorizar_consolidado(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoPriorizar> ejecutar_priorizar_consolidado(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

}  // namespace core::motores::priorizar_consolidado
