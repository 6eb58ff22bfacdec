#pragma once
// Operating-stage restarts. The earlier history of a client is never
// deleted: when the gap between two consecutive real purchases reached the
// historical-portfolio threshold, the purchase after the gap starts a new
// operating stage, and the engines use only the sales since the latest one.
// Beside the detection: the opportunities of earlier runs that a client's new
// stage makes stale (marked and archived, never deleted).
//
// The operations work on the caller's connection and commit nothing: those
// that write join the caller's open transaction, or run in one BEGIN
// IMMEDIATE transaction of their own when none is open (rolled back on any
// error).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::reactivacion_operativa_v1 {

using core::plataforma::Fecha;

inline constexpr std::string_view VERSION = "TORVANE_REACTIVACION_OPERATIVA_V1_0_20261030";
// The cycle and its threshold are those of the portfolio state.
inline constexpr std::size_t MIN_COMPRAS_CICLO = estado_cartera_v1::MIN_COMPRAS_CICLO;
inline constexpr double REGULARIDAD_MAXIMA = estado_cartera_v1::REGULARIDAD_MAXIMA;
inline constexpr double FACTOR_HISTORICA = estado_cartera_v1::FACTOR_HISTORICA;
inline constexpr double HISTORICA_MIN_DIAS = estado_cartera_v1::HISTORICA_MIN_DIAS;
inline constexpr double HISTORICA_MAX_DIAS = estado_cartera_v1::HISTORICA_MAX_DIAS;

struct UmbralHistorico {
    double umbral_dias = HISTORICA_MAX_DIAS;
    std::optional<double> ciclo_habitual;  // only under "CICLO"
    std::optional<double> regularidad;     // only under "CICLO"
    std::string ventana_ciclo;             // "12_MESES", "24_MESES", "HISTORICO"
    std::string regla;                     // "CICLO" or "LIMITE_ABSOLUTO"
};

struct ReactivacionCliente {
    std::int64_t cliente_id_orbel = 0;
    std::string fecha_reactivacion;            // first purchase after the gap, "YYYY-MM-DD"
    std::string fecha_ultima_compra_anterior;  // last purchase before it
    std::int64_t dias_inactivo = 0;
    double umbral_historica_dias = 0;
    std::optional<double> ciclo_previo;
    std::optional<double> regularidad_previa;
    std::string regla_umbral;
    std::string version_regla;
    std::optional<std::int64_t> ejecucion_base_regla;  // only on stored restarts
};

// Lenient date reading: the first 10 characters as an ISO date, nothing for
// an empty or unreadable value.
std::optional<Fecha> _fecha(std::string_view v);

// Window of the cycle (dates cleaned: repeats and days after the cut dropped).
std::pair<std::vector<Fecha>, std::string> _ventana_ciclo(std::vector<Fecha> fechas, Fecha corte);

// The threshold a gap after `corte` must reach to start a new stage: the
// cycle rule min(max(3 x cycle, 90), 365) on a regular cycle of six or more
// days in its window, else the absolute limit of 365 days.
UmbralHistorico umbral_historico_desde_fechas(std::vector<Fecha> fechas, Fecha corte);

// Real purchase days of every client of the company (up to the cut when
// given), clients ascending.
std::map<std::int64_t, std::vector<Fecha>> eventos_compra_empresa(SQLite::Database& con, std::int64_t empresa_id,
                                                                  const std::optional<std::string>& corte = {});

// Every restart in the client's purchase days, ascending; each gap judged by
// the pattern up to the purchase before it.
std::vector<ReactivacionCliente> detectar_reactivaciones_fechas(std::int64_t cliente_id, std::vector<Fecha> fechas);

std::vector<ReactivacionCliente> detectar_reactivaciones_empresa(SQLite::Database& con, std::int64_t empresa_id,
                                                                 const std::optional<std::string>& corte = {});

// Detects and upserts every restart into reactivaciones_clientes (a stamped
// base run is kept); returns the detected list.
std::vector<ReactivacionCliente> persistir_reactivaciones(SQLite::Database& con, std::int64_t empresa_id,
                                                          const std::optional<std::string>& corte = {});

namespace detalle {
// persistir_reactivaciones from the company's real purchase days already read
// (eventos_compra_empresa), on the caller's open transaction.
std::vector<ReactivacionCliente> persistir_reactivaciones_eventos(SQLite::Database& con, std::int64_t empresa_id,
                                                                  std::map<std::int64_t, std::vector<Fecha>> eventos);
}  // namespace detalle

// The client's latest restart on or before the cut: the stored one, or,
// when the table cannot be read, the one derived from the sales.
std::optional<ReactivacionCliente> ultima_reactivacion_cliente(SQLite::Database& con, std::int64_t empresa_id,
                                                               std::int64_t cliente_id,
                                                               const std::optional<std::string>& corte = {});

// ---- opportunities superseded by a restart

struct CompraPostReactivacion {
    std::int64_t producto_id_orbel = 0;
    std::int64_t compras = 0;  // distinct days with a real sale on or after the restart
    std::string primera;
    std::string ultima;
};

// The client's real purchases per product since `fecha_reactivacion`
// (one product when `producto_id` is given and not 0).
std::vector<CompraPostReactivacion> compras_post_reactivacion(SQLite::Database& con, std::int64_t empresa_id,
                                                              std::int64_t cliente_id,
                                                              const std::string& fecha_reactivacion,
                                                              std::optional<std::int64_t> producto_id = std::nullopt);

// Stamps the company's latest run as base run on every stored restart that
// has none; returns it (0 when the company has no run).
std::int64_t marcar_base_regla_actual(SQLite::Database& con, std::int64_t empresa_id);

struct OportunidadRef {
    std::optional<std::int64_t> cliente_id_orbel;
    std::optional<std::int64_t> empresa_id;
    std::optional<std::int64_t> ejecucion_id;
};

struct Obsolescencia {
    bool obsoleta = false;
    std::optional<ReactivacionCliente> reactivacion;  // the client's latest restart
};

// True when the client's latest restart carries a base run and the
// opportunity's run (0 when none) is that run or an earlier one.
Obsolescencia oportunidad_obsoleta_por_reactivacion(SQLite::Database& con, const OportunidadRef& opp,
                                                    std::optional<std::int64_t> empresa_id = std::nullopt);

struct ResultadoArchivo {
    std::int64_t archivadas = 0;
};

// After a run on the restricted sales: the latest earlier occurrence of each
// key of a reactivated client, when the new run did not produce that key
// again and its run's data cut is not later than the client's latest restart,
// goes to oportunidades_archivadas_reactivacion.
ResultadoArchivo archivar_oportunidades_previas(SQLite::Database& con, std::int64_t empresa_id,
                                                std::int64_t ejecucion_nueva_id);

std::string motivo_archivo(const std::string& fecha_reactivacion);

}  // namespace core::servicios::reactivacion_operativa_v1
