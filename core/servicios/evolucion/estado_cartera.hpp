#pragma once
// Portfolio state of every client of a company at a cut: from the client's
// real purchase days only, its usual purchase cycle, how regular it is and
// how long it has gone without buying place it as operating, at risk,
// historical (a new purchase starts a new operating stage) or irregular.
//
// The purchase cycle is defined here once; the reactivation detection builds
// its historical threshold on the same definition.
//
// The operations work on the caller's connection and commit nothing: they
// join the caller's open transaction, or run in one BEGIN IMMEDIATE
// transaction of their own when none is open (rolled back on any error).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"

namespace SQLite {
class Database;
}
namespace core::motores {
class LineasSinFiltrar;
}

namespace core::servicios::estado_cartera_v1 {

using core::plataforma::Fecha;

inline constexpr std::string_view VERSION = "TORVANE_ESTADO_CARTERA_V1_1_PISO_90D";
inline constexpr std::size_t MIN_COMPRAS_CICLO = 6;
inline constexpr double REGULARIDAD_MAXIMA = 0.5;
inline constexpr double FACTOR_RIESGO = 1.25;
inline constexpr double FACTOR_HISTORICA = 3.0;
inline constexpr double RIESGO_SIN_CICLO_DIAS = 60;
inline constexpr double HISTORICA_MIN_DIAS = 90;
inline constexpr double HISTORICA_MAX_DIAS = 365;

inline constexpr std::string_view SIN_HISTORIAL = "SIN_HISTORIAL";
inline constexpr std::string_view ACTIVA_OPERATIVA = "ACTIVA_OPERATIVA";
inline constexpr std::string_view EN_RIESGO_RECUPERACION = "EN_RIESGO_RECUPERACION";
inline constexpr std::string_view HISTORICA_REACTIVACION = "HISTORICA_REACTIVACION";
inline constexpr std::string_view ACTIVO_PATRON_IRREGULAR = "ACTIVO_PATRON_IRREGULAR";
inline constexpr std::string_view CANDIDATO_RECUPERAR_PATRON_IRREGULAR = "CANDIDATO_RECUPERAR_PATRON_IRREGULAR";

// The portfolio state of one client at the cut.
struct EstadoCartera {
    std::int64_t cliente_id_orbel = 0;
    std::string estado_cartera;
    std::string motivo_estado;
    std::int64_t compras_validas = 0;  // purchase days up to the cut, whole history
    std::optional<double> ciclo_habitual;
    std::string confianza_ciclo;  // "ALTA", "MEDIA", "BAJA", "INSUFICIENTE"
    int patron_irregular = 0;
    std::optional<std::int64_t> dias_sin_compra;
    double umbral_riesgo_dias = 0;
    double umbral_historica_dias = 0;
    std::optional<std::string> fecha_ultima_compra_real;  // "YYYY-MM-DD"
    std::string ventana_ciclo;                            // "12_MESES", "24_MESES", "HISTORICO"
    std::optional<double> regularidad;
    std::string version;
};

struct ResultadoCartera {
    std::string version;
    std::optional<std::string> corte;  // "YYYY-MM-DD"; none when the company has no real sale
    std::int64_t clientes = 0;
    std::vector<std::pair<std::string, std::int64_t>> distribucion;  // state -> clients, in order of first appearance
    std::vector<EstadoCartera> filas;                                // ascending client id
};

// Every client of `clientes` of the company at `corte` (default: the date of
// the company's latest real sale). With `guardar` and an `ejecucion_id` the
// states are stored in estado_cartera_ejecucion, replacing the run's rows.
// A cut that is not an ISO date: ErrorValor, nothing stored.
ResultadoCartera clasificar_cartera(SQLite::Database& con, std::int64_t empresa_id = 1,
                                    std::optional<std::string> corte = std::nullopt,
                                    std::optional<std::int64_t> ejecucion_id = std::nullopt, bool guardar = false);

// One client at `corte`. No cut: ErrorValor "Corte inválido".
EstadoCartera clasificar_cliente(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                 const std::optional<std::string>& corte);

// The client's real purchase days up to the cut, ascending, without repeats.
std::vector<Fecha> eventos_compra(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                  const std::string& corte);

namespace detalle {

// The first 10 characters of `valor` read as an ISO date; nothing for none.
// Anything else: ErrorValor "Fecha inválida: '<texto>'".
std::optional<Fecha> _fecha(const std::optional<std::string>& valor);

// Median absolute deviation of `valores` around `centro`; none for an empty list.
std::optional<double> _mad(std::span<const double> valores, double centro);

// Purchase days (ascending, distinct, none after the cut) of the window a
// cycle is measured on: the last 365 days when they hold at least six, else
// the last 730 days when they do, else the whole history.
struct Ventana {
    std::size_t inicio = 0;  // first day of the window within the days given
    std::string etiqueta;    // "12_MESES", "24_MESES", "HISTORICO"
};
Ventana elegir_ventana(std::span<const Fecha> fechas, Fecha corte);
std::pair<std::vector<Fecha>, std::string> _seleccionar_ventana(std::span<const Fecha> fechas, Fecha corte);

// A client's purchase cycle at the cut: usual cycle (median of the gaps of
// the window, measured only on six or more days), regularity (median
// absolute deviation of the gaps over the cycle) and irregular pattern
// (regularity above 0.5).
struct Ciclo {
    std::string ventana;
    std::size_t dias_ventana = 0;
    std::optional<double> ciclo;
    std::optional<double> regularidad;
    bool patron_irregular = false;
};
Ciclo medir_ciclo(std::span<const Fecha> fechas, Fecha corte);

// min(max(3 x cycle, 90), 365).
double umbral_historico_ciclo(double ciclo);

// The real purchase days of every client of the company up to the cut
// (when given), clients ascending, in one query.
std::map<std::int64_t, std::vector<Fecha>> eventos_compra_por_cliente(SQLite::Database& con, std::int64_t empresa_id,
                                                                      const std::optional<std::string>& corte);

// The state of a client from its purchase days up to the cut.
EstadoCartera evaluar_cliente(std::int64_t cliente_id, std::span<const Fecha> eventos, Fecha corte);

// The date of the company's latest real sale ("YYYY-MM-DD"), or none.
std::optional<std::string> ultima_venta_real(SQLite::Database& con, std::int64_t empresa_id);

using EventosPorCliente = std::map<std::int64_t, std::vector<Fecha>>;

// The same days as eventos_compra_por_cliente, from the company's lines read
// once with their real-sale mark (clausula_venta_real_sin_bonificacion).
EventosPorCliente eventos_compra_de_lineas(SQLite::Database& con, const core::motores::LineasSinFiltrar& lineas,
                                           const std::optional<std::string>& corte);

// clasificar_cartera for a caller that has just ensured the evolution schema
// on `con` inside its own transaction (the view is not recreated again).
// `eventos`, when given, are the company's real purchase days up to the cut
// as eventos_compra_por_cliente reads them (not read again).
ResultadoCartera clasificar_cartera_esquema_asegurado(SQLite::Database& con, std::int64_t empresa_id,
                                                      std::optional<std::string> corte,
                                                      std::optional<std::int64_t> ejecucion_id, bool guardar,
                                                      const EventosPorCliente* eventos = nullptr);

// What the purchase days depend on, for telling whether days read earlier in
// another transaction are still the days the store holds: the company's
// lines (count, last id) and the bonus classes that exclude lines (count,
// sum of their line ids). Lines are only added or removed, never edited.
struct MarcaEventos {
    std::int64_t lineas = 0;
    std::int64_t ultima_linea = 0;
    std::int64_t excluidas = 0;
    std::int64_t suma_excluidas = 0;
    bool operator==(const MarcaEventos&) const = default;
};
MarcaEventos marca_eventos(SQLite::Database& con, std::int64_t empresa_id);

// Purchase days read once by a run, to classify the portfolio again at the
// same cut after the run without a second read of every line.
struct EventosLeidos {
    std::string corte;  // YYYY-MM-DD
    MarcaEventos marca;
    EventosPorCliente eventos;
};

}  // namespace detalle

}  // namespace core::servicios::estado_cartera_v1
