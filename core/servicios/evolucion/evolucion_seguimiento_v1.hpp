#pragma once
// The per-load evolution evaluator (version "SEGUIMIENTO_RESULTADOS_V1.2"):
// for one imported load it measures every opportunity of the engine run
// before the load at the cut before and the cut after it against the
// client's habitual level, names its commercial evolution, records the
// evidence sale and any human management registered before it, and stores
// one evolution row per opportunity key with a completed analysis header.
// It also serves the detail of the latest analysed load (the changes panel of
// SEGUIMIENTO) and a summary per result month.
//
// Every public entry takes the path of the commercial database, opens it
// read-write without creating a missing file, runs the additive schema guard
// outside any transaction and closes the connection on every path; only
// `analizar_carga` commits, in one transaction that it rolls back on any
// error.
//
// Nothing in the program calls `analizar_carga` after an import: the
// post-import analysis writes its own evolution rows (without
// `impactado_carga`) and the load's header. The evaluator is reached from
// `dorva-consola evolucion analizar`, and running it on a load replaces that
// load's rows from any writer and updates its header in place.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
inline constexpr const char* NOTA_CARGA =
    "La evolución describe hechos posteriores; no atribuye causalidad a TORVANE ni al vendedor.";

// ---- Schema ------------------------------------------------------------------

// Creates the two evolution tables when missing, adds the evaluator's columns
// they lack and its four indices. Runs on the caller's connection, outside any
// transaction: each statement takes effect on its own. Idempotent.
void ensure_schema(SQLite::Database& con);

// Problems of the base schema the evaluator reads ("Falta tabla requerida: X",
// "X: faltan columnas a, b"), one per table in a fixed order; empty when complete.
std::vector<std::string> validar_esquema_base(SQLite::Database& con);

// ---- Read entries ------------------------------------------------------------

// The latest load's analysis header (every column, in table order; empty when
// there is none) and that load's evolution rows marked `impactado_carga` = 1.
struct DetalleUltimaCarga {
    Registro head;
    std::vector<Registro> rows;
};

// The header with the greatest `carga_id` (of the company when given, any
// state) and its affected rows, ordered RECUPERADO, RECUPERACION_PARCIAL,
// EMPEORO, SIGUE_PENDIENTE, the rest; then by `cliente` (nulls first).
DetalleUltimaCarga detalle_ultima_carga(const std::filesystem::path& db_path,
                                        std::optional<std::int64_t> empresa_id = std::nullopt);

struct ResumenPeriodo {
    std::string periodo;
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

// Counts of the affected rows whose `periodo_resultado` equals `periodo`
// exactly ("YYYY-MM"), of the company when given.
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
    std::string corte_antes;
    std::string corte_despues;
    std::int64_t oportunidades_base = 0;
    std::int64_t oportunidades_afectadas = 0;
    std::int64_t casos_evaluados = 0;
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

// ---- Building blocks, for the module's own files and its tests ------------------
namespace detalle {

// Real of a value (numbers, bools, texts that read wholly as a decimal
// number); `omision` for anything else, NaN and infinities.
double _f(const Valor& v, double omision = 0.0);
// Integer of a value (integers, reals cut toward zero, bools, whole-integer
// texts); `omision` for anything else.
std::int64_t _i(const Valor& v, std::int64_t omision = 0);
// NFKD, only ASCII kept, upper case, white space runs as one blank, trimmed.
std::string _norm(const Valor& v);
std::string _norm(std::string_view texto);
// The date of the first ten characters of the trimmed text ("YYYY-MM-DD").
std::optional<Fecha> _to_date(const Valor& v);

bool _table_exists(SQLite::Database& con, const std::string& nombre);
std::set<std::string> _columns(SQLite::Database& con, const std::string& tabla);
// Adds the column of `definicion` (its first word names it) when missing; true when added.
bool _add_column_if_missing(SQLite::Database& con, const std::string& tabla, const std::string& definicion);

// A sale line as the evaluator reads it, with its SQLite calendar day
// (date(fecha), empty when SQLite cannot read it) and its eligibility.
struct FilaVenta {
    std::int64_t venta_id = 0;
    Valor empresa_id, carga_id, fecha, documento, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel,
        cantidad, venta_neta, costo_total;
    std::string dia;
    Valor clasificacion_guardada;  // the stored classification (NULL when none or no table)
};
using Filas = std::vector<FilaVenta>;

// (eligible, classification text) of a line.
std::pair<bool, std::string> _venta_clasificacion(const FilaVenta& fila);

// The readers of the commercial database during one connection's life. Each
// client's lines are read once (with their stored classification) and the
// windows below are cut from them in memory, in the order of
// "ORDER BY date(fecha), venta_id".
class Lector {
public:
    explicit Lector(SQLite::Database& con);
    SQLite::Database& con() { return con_; }

    // Eligible lines of the client, inclusive day bounds (a line whose day SQLite
    // cannot read is left out once a bound is given), product filter when not 0.
    Filas _ventas_cliente(std::int64_t empresa_id, std::int64_t cliente_id, std::optional<Fecha> desde,
                          std::optional<Fecha> hasta, std::optional<std::int64_t> producto_id = std::nullopt);
    double _rolling_sales(std::int64_t empresa_id, std::int64_t cliente_id, Fecha corte, int dias = 30);
    double _median_monthly_sales(std::int64_t empresa_id, std::int64_t cliente_id, Fecha hasta, int meses = 6);
    double _median_product_event(std::int64_t empresa_id, std::int64_t cliente_id, std::int64_t producto_id,
                                 Fecha hasta);
    struct VentanaMargen {
        double margen = 0.0;
        double fraccion = 0.0;
        std::optional<FilaVenta> ultima;
    };
    VentanaMargen _margin_window(std::int64_t empresa_id, std::int64_t cliente_id, std::int64_t producto_id,
                                 std::optional<Fecha> inicio, std::optional<Fecha> fin);
    // Every column of the client's `resultado_cliente` row in the run; empty when none.
    Registro _result_row(std::optional<std::int64_t> ejecucion_id, std::int64_t cliente_id);

    // Lines read from the store so far (one read per client).
    std::size_t clientes_leidos() const { return cache_.size(); }

private:
    const Filas& elegibles(std::int64_t empresa_id, std::int64_t cliente_id);
    SQLite::Database& con_;
    bool con_clasificacion_ = false;
    bool con_resultados_ = false;
    std::map<std::pair<std::int64_t, std::int64_t>, Filas> cache_;
};

double _sum_sales(const Filas& filas);

// The `cargas` row to evaluate; ErrorEjecucion "No existe una carga para analizar.".
Registro _latest_load(SQLite::Database& con, std::optional<std::int64_t> carga_id,
                      std::optional<std::int64_t> empresa_id);

struct ParEjecuciones {
    std::optional<std::int64_t> antes_id;
    std::optional<std::int64_t> despues_id;
    std::optional<std::string> corte_antes;
    std::optional<std::string> corte_despues;
};
ParEjecuciones _execution_pair(SQLite::Database& con, std::int64_t empresa_id, std::optional<Fecha> fecha_max);

// ---- Rules
std::pair<std::string, std::string> _incidence(const Registro& o);
std::string _slug_code(const Valor& v);
std::string _pretty_signal(const Valor& v);
double _habitual(Lector& lector, const Registro& o, const std::string& incidencia,
                 std::optional<std::int64_t> ejecucion_antes);
struct Gestion {
    bool registrada = false;
    Valor fecha;  // the stored `fecha` of the first human management
};
Gestion _manual_management(SQLite::Database& con, const std::string& clave, std::optional<Fecha> fecha_evidencia);
std::pair<std::string, std::optional<double>> _state_ratio(double valor, double habitual);
std::string _evolution_from_transition(const std::string& antes, const std::string& despues, double valor_antes,
                                       double valor_despues, bool impactado);

// ---- One opportunity
struct Evaluacion {
    std::string incidence, incidence_label, state_before, state_after, evolution, metric;
    double value_before = 0.0, value_after = 0.0, habitual = 0.0;
    std::optional<double> ratio_before, ratio_after;
    double client_load = 0.0, target_load = 0.0;
    std::optional<FilaVenta> evidence;
    std::string reason;
    int impacted = 0;
    int management = 0;
    Valor first_management;
    std::string attribution;
    std::optional<std::string> event_date, activity_date, period, observation_start;
    std::string consolidation;
    std::int64_t days_observation = 0;
    std::optional<std::string> classification;
};
Evaluacion _evaluation_for_opportunity(Lector& lector, const Registro& o, std::int64_t carga_id,
                                       std::int64_t ejecucion_antes, Fecha corte_antes, Fecha corte_despues);

// The evolution snapshot stored with a row (JSON text, default layout).
std::string _snapshot(const Registro& o, const Evaluacion& e);

}  // namespace detalle

}  // namespace core::servicios::evolucion_seguimiento_v1
