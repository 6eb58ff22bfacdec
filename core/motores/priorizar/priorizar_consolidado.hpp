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
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/config_priorizar_conflictos.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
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

using core::config_priorizar_conflictos::ConfigPriorizarConflictos;
using core::plataforma::Valor;

// The 42 columns of a prioritised client row, in order.
const std::vector<std::string>& COLUMNAS_SALIDA();

// The business hierarchy the critical validation expects, by order number:
// (engine, class) of each of the six main classes at the order the conflict
// configuration gives it (the fixed 1..6 table with the default orders).
// "OTRA SENAL" has no entry.
using Jerarquia = std::map<std::int64_t, std::pair<std::string, std::string>>;
Jerarquia jerarquia_esperada(const ConfigPriorizarConflictos& config);

// The conflicts client table with `prioridad_orbel` ("3. COMPRA PROXIMA")
// and exactly the columns of COLUMNAS_SALIDA, rows unchanged. Missing
// columns raise ErrorEjecucion naming them in COLUMNAS_SALIDA order.
Tabla construir_salida_estable(const Tabla& clientes);

Tabla construir_resumen_prioridades(const Tabla& clientes);
Tabla construir_resumen_motores(const Tabla& clientes);
Tabla construir_resumen_cambios(const Tabla& clientes);

// Client rows whose chosen engine and class are not those the hierarchy
// expects at their order, plus rows at an order it does not list.
std::int64_t contar_violaciones_jerarquia(const Tabla& clientes, const Jerarquia& jerarquia);

// Client id (missing included) -> the set of its engine names.
std::map<Valor, std::set<std::string>> construir_motores_por_cliente(const Tabla& base);

// The validation record without the flag. A repeated (client, engine) pair
// on either side of the score check raises ErrorValor. `crecer_multimotor`
// and `recuperar_con_anticipar_o_proteger` leave out a chosen CRECER or
// RECUPERAR row when `jerarquia` puts its class before every rival engine
// row of the client (with the default order that never happens).
nlohmann::ordered_json construir_validacion(const Tabla& base, const Tabla& clientes_origen, const Tabla& clientes,
                                            const Jerarquia& jerarquia);
bool validacion_critica_correcta(const nlohmann::ordered_json& validacion);

// Never raises SinSenalesComerciales: with no signal it returns the empty
// record (empty tables, flag true). Other failures pass unchanged.
std::shared_ptr<const ResultadoPriorizar> ejecutar_priorizar_consolidado(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoPriorizar> ejecutar_priorizar_consolidado(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoPriorizar& resultado);

}  // namespace core::motores::priorizar_consolidado
