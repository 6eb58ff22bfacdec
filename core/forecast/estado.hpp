#pragma once
// The forecast service's results as records: what the screens read of the
// forecast state, of a month confirmation, of an issue and of the review.
// The payloads stay JSON where they are stored (the audit database); these
// records are built from them once, off the interface thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"

namespace core::forecast {

using plataforma::Valor;

// The notice the forecast screen shows under its header.
inline constexpr const char* SOURCE_NOTICE =
    "Sobre las proyecciones de Orbel. Los pronósticos se calculan exclusivamente a partir del historial de ventas "
    "cargado en Orbel, considerando el comportamiento de productos, clientes y sus patrones de compra. No se utilizan "
    "datos de inventarios, pedidos pendientes, promociones ni factores externos. Las cifras representan estimaciones "
    "estadísticas basadas en la información disponible, no ventas garantizadas.";

// The month key `delta` months away from `month` ("YYYY-MM"), the kernel's own
// month arithmetic; ErrorValor for a key that is not two whole numbers.
std::string shift_month(const std::string& month, std::int64_t delta);

// The month proposed for confirmation: the month of the latest sale
// (`ultima_venta`, "YYYY-MM-DD"), never the clock's month or a later one.
std::string candidato_cierre(const std::string& ultima_venta, plataforma::Fecha hoy);

// The month an emission forecasts: the one after the closure it reads ("YYYY-MM").
std::string mes_pronosticado(const std::string& cierre);

// What a confirmation of `month` confirms when its sales stop before its last
// day (`ultima_venta`, "YYYY-MM-DD", the company's latest sale): "las ventas de
// Mayo 2027 llegan al 15/05/2027". None when they reach its last day, when the
// data calendar reads its sales whole (`ventas_completas`: a load after its
// end holds them, whatever day its last sale fell on), or when the month
// holds no sale (a month without sales has its own warning).
std::optional<std::string> aviso_confirmacion(const std::string& month, const std::optional<std::string>& ultima_venta,
                                              bool ventas_completas = false);

// What a confirmation of `month` confirms when the month holds no sale:
// "Octubre 2026 no tiene ventas registradas: se confirma con cero ventas".
std::string aviso_mes_sin_ventas(const std::string& month);

// A confirmed month closure (a `period_closures` row).
struct CierreMes {
    std::int64_t id = 0;
    std::int64_t empresa_id = 0;
    std::string month;  // "YYYY-MM"
    std::string snapshot_hash;
    std::string confirmed_at;
    std::string scope;
};

// One prediction payload: the company record ("EMPRESA") or one product ("SKU").
// Code and name keep their stored kind, so a table shows them as stored.
struct PrediccionPronostico {
    std::string tipo;
    std::string entidad;
    Valor sku;
    Valor producto;
    std::optional<double> unidades;  // none when the history is too short
    std::optional<double> baseline;
    std::optional<double> importe;
    Valor segmento;
};

// One client's repeated purchases of one product at the cut of a run.
struct SenalPronostico {
    Valor producto_id;
    Valor cliente;
    Valor producto;
    std::optional<std::string> ultima_compra;  // "YYYY-MM-DD"
    std::optional<double> ciclo_dias;
    std::optional<double> cantidad_habitual;
    std::optional<double> dias_vs_ciclo;
    std::string situacion;  // "CICLO_SUPERADO" or "EN_CICLO"
};

// A forecast run (a `forecast_runs` row) with its payloads.
struct CorridaPronostico {
    std::int64_t run_id = 0;
    std::int64_t empresa_id = 0;
    std::string target;                   // "YYYY-MM"
    std::optional<std::string> issue_at;  // ISO 8601 with "+00:00"
    std::string snapshot_hash;
    std::optional<std::int64_t> closure_id;
    std::optional<std::string> cls;  // run class; `class` in the store
    std::string version;
    std::string key;
    bool oficial = false;
    std::vector<PrediccionPronostico> predicciones;  // company record first
    std::vector<SenalPronostico> senales;
};

// The newest month confirmation that later sales withdrew: confirmed `mes`,
// it stopped counting when the sales dated up to the end of `mes_cambiado`
// (that month or an earlier one) changed after it was confirmed.
struct ConfirmacionRetirada {
    std::string mes;           // "YYYY-MM"
    std::string mes_cambiado;  // "YYYY-MM"
};

// What PRONÓSTICO says of it: "Se retiró la confirmación de Marzo 2027:
// después de confirmarla cambiaron sus ventas o las de meses anteriores. …",
// or "… cambiaron ventas de Enero 2027 o de meses anteriores. …" where the
// sales that changed withdrew an earlier month's confirmation too.
std::string texto_confirmacion_retirada(const ConfirmacionRetirada& r);
// What the other screens say of a month it left over and loaded in part:
// "Se retiró la confirmación de Noviembre 2026: sus ventas cambiaron después
// de confirmarla. Confírmalo de nuevo en PRONÓSTICO cuando sus ventas estén
// completas."
std::string aviso_confirmacion_retirada(const ConfirmacionRetirada& r);

// What PRONÓSTICO says when the folder's earlier confirmations were made on
// another store (`EstadoPronostico::cierres_de_otra_base`).
inline constexpr const char* AVISO_CIERRES_DE_OTRA_BASE =
    "Las confirmaciones anteriores de esta carpeta eran de otra base de datos: no se aplican a estas ventas";

// The forecast state ("state").
struct EstadoPronostico {
    std::optional<CierreMes> cierre;  // the current valid closure
    // The newest confirmation, when later sales withdrew it (the state's
    // `confirmacion_retirada`): none when the newest one still counts.
    std::optional<ConfirmacionRetirada> confirmacion_retirada;
    std::optional<std::string> candidato_cierre;  // month key proposed for confirmation
    std::optional<std::string> ultima_venta;      // ISO date of the latest sale
    // The month of the latest sale holds all its sales, as the data calendar
    // reads it (the services' reading fills it; false: judged by the day of
    // the latest sale alone).
    bool ultimo_mes_completo = false;
    // The months the screen offers to confirm (the twelve before
    // `candidato_cierre`, it and the one after) that hold no sale, so that
    // confirming one says so (the services' reading fills it).
    std::vector<std::string> meses_sin_ventas;
    std::optional<CorridaPronostico> run;  // the newest run, with payloads
    std::int64_t runs = 0;                 // runs of the company
    std::string motivo;
    bool desactualizado = false;
    std::string leyenda;
    // The folder's confirmations made on another store (pertenencia.hpp):
    // kept in the audit, never applied to this one.
    std::int64_t cierres_de_otra_base = 0;
};

// A recorded month closure ("confirm").
struct CierreConfirmado {
    std::string mes;
    std::int64_t cierre_id = 0;
    std::string snapshot_hash;
};

// A registered forecast ("issue").
struct EmisionRegistrada {
    std::int64_t run_id = 0;
    std::string target;
    std::string cls;
    std::int64_t sku = 0;
    std::optional<double> alpha;
    std::string snapshot_hash;
};

// The retrospective review ("review"), summarised.
struct RevisionPronostico {
    std::int64_t evaluaciones = 0;
    bool historico_disponible = false;
    std::string motivo;  // why the historical review is not available
};

// What one operation returned.
using ResultadoOperacion = std::variant<EstadoPronostico, CierreConfirmado, EmisionRegistrada, RevisionPronostico>;

// Runs one operation of the forecast service of the project folder `raiz`
// for one company: "state", "review", "issue" or "confirm" (the month key in
// `arg`). The service's refusals and failures propagate; any other name fails
// with "Operacion desconocida".
ResultadoOperacion ejecutar_operacion(const std::filesystem::path& raiz, std::int64_t empresa_id,
                                      const std::string& operacion, const std::string& arg = {});

}  // namespace core::forecast
