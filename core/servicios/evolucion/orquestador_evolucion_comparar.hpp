#pragma once
// The steps of the post-import analysis that work inside its last
// transaction: the before/after comparison of every opportunity key of a load
// and the automatic closure of the follow-ups the load's evaluation reads as
// recovered. Both run on the caller's connection and commit nothing.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/evolucion/evolucion_comercial.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"
#include "core/servicios/evolucion/impacto_carga.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

// One row of `oportunidades` with its run's cut.
struct Oportunidad {
    std::int64_t oportunidad_id = 0;
    std::int64_t ejecucion_id = 0;
    std::string clave_oportunidad;
    std::optional<std::int64_t> cliente_id_orbel;
    std::optional<std::int64_t> producto_id_orbel;
    std::optional<std::string> familia;
    std::optional<std::string> detector;
    std::optional<std::string> estado;
    std::optional<std::string> fecha_corte_datos;
};

// The sale that evidences a change.
struct Evidencia {
    std::int64_t venta_id = 0;
    std::string fecha;      // YYYY-MM-DD
    std::string documento;  // "VENTA_ID_<id>" when the line has none
    double importe = 0.0;
    std::optional<std::int64_t> producto_id_orbel;
};

struct ResultadoComparacion {
    std::vector<impacto_carga_v1::FilaEvolucion> filas;  // one per key, in key order
    std::int64_t antes = 0;
    std::int64_t despues = 0;
};

// Compares the opportunities of the run before the load with those of the run
// after it, key by key in text order, into one evolution row per key, without
// writing them. The evolution schema must exist (the analysis ensures it once).
// `ventana`: the real sales of `dias_de_la_ventana`'s days when the caller
// read them already; without it they are read on the first case that needs them.
// `casos`: the company's cases read by the caller with nothing written since;
// without it they are read here.
ResultadoComparacion comparar(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
                              std::optional<std::int64_t> ejecucion_antes_id, std::int64_t ejecucion_despues_id,
                              const std::optional<core::plataforma::Fecha>& corte_antes,
                              core::plataforma::Fecha corte_despues,
                              const nlohmann::ordered_json& diagnostico_margen = {},
                              const evolucion_comercial_v1::VentanaVentasReales* ventana = nullptr,
                              const ciclo_casos::LectorCasos* casos = nullptr);
// Every day a measure of the two cuts reads, from the earliest to the newest
// cut; none without a cut before the load.
std::optional<std::pair<core::plataforma::Fecha, core::plataforma::Fecha>> dias_de_la_ventana(
    const std::optional<core::plataforma::Fecha>& corte_antes, core::plataforma::Fecha corte_despues);

// Records the comparison's rows in `evolucion_oportunidades`, in key order.
void guardar(SQLite::Database& con, const ResultadoComparacion& comparacion);

// comparar, then guardar.
ResultadoComparacion comparar_y_guardar(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
                                        std::optional<std::int64_t> ejecucion_antes_id,
                                        std::int64_t ejecucion_despues_id,
                                        const std::optional<core::plataforma::Fecha>& corte_antes,
                                        core::plataforma::Fecha corte_despues,
                                        const nlohmann::ordered_json& diagnostico_margen = {});

// One automatic closure: the opportunity the evaluation judged and the sale
// that evidences its recovery (none when the load holds no line of it).
struct Cierre {
    Oportunidad oportunidad;
    std::optional<Evidencia> evidencia;
};

// The closures a load's stored evaluation calls for, in key order: every key
// its rows read as recovered ("RECUPERADO", touched by the load), less the
// keys a person closed already (their newest follow-up action is HECHO or
// PERDIDO and not the system's). A partial recovery or a pending case is never
// listed: it keeps its owner, state and last comment. The evidence amount is
// the document's real sale of that day, as the comparison reads it.
// `casos`: its company's cases as a reader read now would hold them (the
// analysis' reader after `leer_empeoros_de_la_carga`); other companies' are read here.
std::vector<Cierre> cierres_de_la_evaluacion(SQLite::Database& con, std::int64_t carga_id,
                                             const ciclo_casos::LectorCasos* casos = nullptr);

// One automatic HECHO action per listed key through the follow-up registry,
// skipping a key that already has an automatic closure from this load.
// Returns the number written.
std::int64_t _cerrar_recuperadas(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
                                 const std::vector<Cierre>& cierres);

namespace detalle {
// The opportunities of one run by key (none or 0: empty, nothing read).
std::map<std::string, Oportunidad> _ops(SQLite::Database& con, std::optional<std::int64_t> ejecucion_id);
// The factors a detector text names, in their fixed order.
std::vector<std::string> _factores(const std::optional<std::string>& detector);
// "Cierre automático: ..." with the amount as 1,234.50; without a sale of
// the load, the evaluation's verdict alone.
std::string comentario_cierre(const std::optional<Evidencia>& e);

// The lines the comparison and the evaluation of a load both read, in one
// pass: the real sales of `dias_de_la_ventana`'s days and the evaluation's
// preload (`evolucion_seguimiento_v1::detalle::plan_de_lectura`). Empty where
// either step cannot take them (no cut before the load, no case to evaluate,
// a read that fails): that step then reads its own, and reports its own
// failure, as it does alone.
struct LineasDeLaCarga {
    std::optional<evolucion_comercial_v1::VentanaVentasReales> ventana;
    std::optional<evolucion_seguimiento_v1::detalle::LineasLeidas> evaluacion;
};
LineasDeLaCarga leer_lineas_de_la_carga(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
                                        const evolucion_seguimiento_v1::detalle::ParEjecuciones& par,
                                        const ciclo_casos::LectorCasos* casos = nullptr);
}  // namespace detalle

}  // namespace core::servicios::orquestador_evolucion_v1
