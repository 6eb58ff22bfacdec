#pragma once
// The per-load evolution evaluator (version "SEGUIMIENTO_RESULTADOS_V1.2"):
// for one imported load it measures every opportunity of the engine run
// before the load, and every case a person holds open that the run does not
// list (against the key's newest opportunity up to that run: an open case is
// read at every load while it stays open), at the cut before and the cut
// after it against the client's habitual level, names its commercial
// evolution, records the
// evidence sale and any human management recorded before the load was
// committed (`gestion_previa`), and stores
// one evolution row per opportunity key with a completed analysis header.
// It also serves the detail of the latest analysed load (the changes panel of
// SEGUIMIENTO) and a summary per result month.
//
// Every public entry takes the path of the commercial database, opens it
// read-write without creating a missing file, runs the additive schema guard
// outside any transaction and closes the connection on every path; only
// `analizar_carga` commits, in one transaction that it rolls back on any
// error. The evaluation reads each case's client once, in one pass over the
// lines from the first day any rule looks at.
//
// The post-import analysis stores the keys new to the run after the load as
// NUEVA_ALERTA rows, then runs the evaluation (`evaluar_carga`, inside its
// last transaction) as its last step after every committed load: the
// evaluator's rows replace those of the keys of the run before and its header
// counts the load's rows, so that every reader of a load (the load's message,
// the changes panel, the results screen) counts the same cases.
// `dorva-consola evolucion analizar` runs it again on a load, replacing the
// rows of the keys it evaluates and updating the header in place.
//
// A case counts from its detection day, or from the cut of the run that
// detected it when the stored detection time is later (a run made days after
// its last sale stores its own clock).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::evolucion_seguimiento_v1 {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "SEGUIMIENTO_RESULTADOS_V1.2";
inline constexpr double UMBRAL_RECUPERACION = 0.75;
inline constexpr const char* MOTIVO_YA_RECUPERADO =
    "La recuperación de este caso ya se cerró con una venta anterior; la nueva venta no la cuenta otra vez.";
inline constexpr const char* MOTIVO_CASO_CERRADO =
    "El sistema cerró este caso con su recuperación; una nueva caída del cliente abre un episodio nuevo, no es un "
    "retroceso de este.";
inline constexpr const char* MOTIVO_FUERA_DE_LA_EJECUCION =
    "El caso ya no aparece en la ejecución posterior a la carga: no se asume resuelto ni se lee como retroceso.";
inline constexpr const char* NOTA_CARGA =
    "La evolución describe hechos posteriores; no atribuye causalidad a TORVANE ni al vendedor.";

// ---- Read entries ------------------------------------------------------------

// The latest load's analysis header (every column, in table order; empty when
// there is none) and every evolution row the load's evaluation stored, one per
// case of the run before the load ("casos evaluados"), those the load did not
// touch (`impactado_carga` 0, always SIN_CAMBIO) included, so that counters
// over the rows cover the whole evaluation. The rows of the keys new to the
// run after the load (NUEVA_ALERTA) are no evaluated case and are left out;
// the header's `nuevas_alertas` counts them.
struct DetalleUltimaCarga {
    Registro head;
    std::vector<Registro> rows;
    // The header's cuts of the runs before and after the load (none when not recorded).
    std::optional<Fecha> corte_antes;
    std::optional<Fecha> corte_despues;
};

// The header with the greatest `carga_id` (of the company when given, any
// state) and its rows, ordered RECUPERADO, RECUPERACION_PARCIAL,
// EMPEORO, SIGUE_PENDIENTE, the rest; then by `cliente` (nulls first).
// The commercial database of the application folder (`core::database::DB_PATH`),
// the path a screen passes to the entries below.
std::filesystem::path ruta_base();

// The follow-up movement of a row's first prior management, for a row stored
// before the rows named it (`seguimiento_primera_gestion_id`): the key's
// movement recorded at the row's `fecha_primera_gestion`, as an SQL
// expression over the row's table alias. The schema guard fills the column
// with it once, when it adds the column; a reader of a store the guard has
// not run on yet reads it in its place.
std::string sql_seguimiento_primera_gestion(const std::string& alias);

DetalleUltimaCarga detalle_ultima_carga(const std::filesystem::path& db_path,
                                        std::optional<std::int64_t> empresa_id = std::nullopt);

struct ResumenPeriodo {
    std::string periodo;
    std::int64_t cargas = 0;  // the loads the month's results come from
    std::int64_t casos_tocados_carga = 0;
    std::int64_t casos_con_evolucion = 0;
    std::int64_t casos_observados = 0;
    std::int64_t casos_evaluados = 0;
    std::int64_t casos_con_cambio_comercial = 0;
    std::int64_t recuperados = 0;
    std::int64_t recuperaciones_parciales = 0;
    std::int64_t empeoraron = 0;
    std::int64_t siguen_pendientes = 0;
    std::int64_t sin_cambio = 0;
    std::int64_t casos_venta_sin_gestion = 0;
    std::int64_t clientes_venta_sin_gestion = 0;
    std::int64_t sin_gestion_previa = 0;
    std::int64_t con_gestion_previa = 0;
    std::int64_t recuperados_con_gestion = 0;
    std::int64_t recuperados_sin_gestion = 0;
    std::int64_t en_observacion_30d = 0;
    std::int64_t consolidados_30d = 0;
    std::int64_t cuadre_categorias = 0;
    bool cuadra = true;
};

// The results of one month: the cases a load touched whose result falls in
// `periodo` ("YYYY-MM", compared unchanged with `periodo_resultado`, the
// month of the day the evaluation read the result on), of the company when
// given, whichever load read them (a load of two months files each result
// in its own month). `casos_tocados_carga`, `casos_con_evolucion` and
// `casos_observados` are all that number; `cargas` the loads they come from.
// `casos_evaluados` is what those loads, and a load whose cut falls in the
// month, evaluated, touched or not (each load's own evaluated count). The classes and the management counts go through
// `conteo_carga`. `cuadra` when the changed, pending and unchanged cases are
// every selected case.
ResumenPeriodo resumen_periodo(const std::filesystem::path& db_path, const std::string& periodo,
                               std::optional<std::int64_t> empresa_id = std::nullopt);

// ---- Load run ------------------------------------------------------------------

// One evaluated case, as the run reports it.
struct DetalleCambio {
    std::string clave;
    Valor cliente;
    std::int64_t cliente_id_orbel = 0;
    std::string incidencia;
    std::string incidencia_etiqueta;
    std::string estado_antes;
    std::string estado_despues;
    std::string evolucion;
    bool gestion_previa = false;
    double venta_carga = 0.0;
    double venta_objetivo_carga = 0.0;
    std::string motivo;
    bool impactado = false;
};

struct ResultadoCarga {
    std::int64_t carga_id = 0;
    std::int64_t empresa_id = 0;
    Valor nombre_archivo;
    Valor fecha_carga;
    std::int64_t ejecucion_antes_id = 0;
    std::optional<std::int64_t> ejecucion_despues_id;
    std::optional<Fecha> corte_antes;  // none without a run before the load
    Fecha corte_despues;
    std::int64_t oportunidades_base = 0;       // every case of the run before the load
    std::int64_t oportunidades_afectadas = 0;  // of them, the ones the load touched
    std::int64_t casos_evaluados = 0;          // oportunidades_base, in the changes panel's word
    std::int64_t casos_con_cambio_comercial = 0;
    std::int64_t recuperados = 0;
    std::int64_t recuperaciones_parciales = 0;
    std::int64_t empeoraron = 0;
    std::int64_t siguen_pendientes = 0;
    std::int64_t sin_cambio = 0;
    std::int64_t casos_venta_sin_gestion = 0;
    std::int64_t clientes_venta_sin_gestion = 0;
    std::int64_t ventas_sin_gestion = 0;
    std::int64_t recuperados_con_gestion = 0;
    std::int64_t recuperados_sin_gestion = 0;
    std::int64_t parciales_con_gestion = 0;
    std::int64_t parciales_sin_gestion = 0;
    std::int64_t nuevas_alertas = 0;
    std::string version = VERSION;
    std::vector<DetalleCambio> detalle;
};

// Evaluates one load (the given one, else the latest of the company, else the
// latest of all) and stores its rows and completed header in one transaction.
// Errors (raised, nothing written): ErrorEjecucion "Esquema incompatible:\n- ...",
// "No existe una carga para analizar.", "No existe ejecución de oportunidades
// previa utilizable para esta carga.", and database errors.
ResultadoCarga analizar_carga(const std::filesystem::path& db_path, std::optional<std::int64_t> carga_id = std::nullopt,
                              std::optional<std::int64_t> empresa_id = std::nullopt);

}  // namespace core::servicios::evolucion_seguimiento_v1
