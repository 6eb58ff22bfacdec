#pragma once
// The evaluator's schema guard and the building blocks of its evaluation
// (value conversions, readers, rules), on a connection the caller owns.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <map>
#include <set>

#include "core/almacen/sentencia_cruda.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"

namespace core::servicios::evolucion_seguimiento_v1 {

// ---- Schema ------------------------------------------------------------------

// Creates the two evolution tables when missing, adds the evaluator's columns
// they lack and its four indices. Runs on the caller's connection, outside any
// transaction: each statement takes effect on its own. Idempotent.
void ensure_schema(SQLite::Database& con);

// Problems of the base schema the evaluator reads ("Falta tabla requerida: X",
// "X: faltan columnas a, b"), one per table in a fixed order; empty when complete.
std::vector<std::string> validar_esquema_base(SQLite::Database& con);

namespace detalle {
struct ParEjecuciones;
struct LineasLeidas;
// The before-state of each case of a load (`estado_operativo_antes`), by key.
using EstadosAntes = std::map<std::string, Valor>;
}  // namespace detalle

// The evaluation of one load against the given runs (before: none for a first
// load, which leaves no case to evaluate), on the caller's connection and
// inside the caller's transaction: the rows of the keys of the run before
// replaced, the load's other rows kept, and its header completed with counts
// of the load's rows (`nuevas_alertas`, its NUEVA_ALERTA rows), nothing
// committed here. Errors as `analizar_carga`'s, raised.
// `previas`: the lines `detalle::plan_de_lectura` names, read ahead by the caller
// (`detalle::leer_lineas`); taken only when they are what the evaluation would read.
// `casos`: the company's cases read by the caller in this transaction with
// nothing written since that they read but this load's own evolution rows;
// without it (or for another company) they are read here.
// `estados_antes`: the before-states the load's evaluation stored, read by a
// caller that removed the load's rows before (`detalle::estados_antes_guardados`);
// without it they are read from the load's rows here.
ResultadoCarga evaluar_carga(SQLite::Database& con, std::int64_t carga_id, const detalle::ParEjecuciones& par,
                             detalle::LineasLeidas* previas = nullptr, const ciclo_casos::LectorCasos* casos = nullptr,
                             const detalle::EstadosAntes* estados_antes = nullptr);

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
    Valor empresa_id, carga_id, fecha, documento, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, cantidad,
        venta_neta, costo_total;
    std::string dia;
    Valor clasificacion_guardada;  // the stored classification (NULL when none or no table)
};
using Filas = std::vector<FilaVenta>;

// (eligible, classification text) of a line.
std::pair<bool, std::string> _venta_clasificacion(const FilaVenta& fila);

struct Gestion {
    bool registrada = false;
    Valor fecha;                      // the stored `fecha` of the first human management
    std::int64_t seguimiento_id = 0;  // which follow-up movement it is (0 for none)
};
// One follow-up movement of a key as the management rule reads it.
struct MovimientoGestion {
    Valor fecha, usuario, origen, tipo_contacto, estado;
    std::int64_t ejecucion_id = 0;  // the run of the opportunity the movement is stored on
    std::int64_t seguimiento_id = 0;
    std::optional<std::int64_t> carga_previa_id;  // the last load committed when it was saved
};
// Whether a movement (its follow-up id, the run of the opportunity it is
// stored on) belongs to the case's episode; empty: every movement does.
using DelEpisodio = std::function<bool(std::int64_t seguimiento_id, std::int64_t ejecucion_id)>;
// The first of a key's movements (in date order) that is a person's
// management (`gestion_previa::es_gestion`) prior to the load's result
// (`gestion_previa::es_previa`), within the case's episode: a movement of
// another episode (`del_episodio`, ciclo_casos) is not its management, and
// one stored on an opportunity of a run after `hasta` (the run before the
// load) was made after the load, whatever its clock reads.
Gestion _primera_gestion(const std::vector<MovimientoGestion>& movimientos,
                         const gestion_previa::Referencia& referencia, const DelEpisodio& del_episodio = {},
                         std::optional<std::int64_t> hasta = std::nullopt);
// The same over movements a case reader read, each told a management once.
Gestion _primera_gestion(const std::vector<ciclo_casos::MovimientoCaso>& movimientos,
                         const gestion_previa::Referencia& referencia, const DelEpisodio& del_episodio = {},
                         std::optional<std::int64_t> hasta = std::nullopt);
// Every key's movements (or one key's, or those of the keys of one run), each key's in date order.
std::map<std::string, std::vector<MovimientoGestion>> _movimientos_gestion(
    SQLite::Database& con, std::optional<std::string> clave, std::optional<std::int64_t> ejecucion_id = std::nullopt);

// The eligible lines of some clients from one day on (a line whose day SQLite
// cannot read is left out), each client's in the order of
// "ORDER BY date(fecha), venta_id": what an evaluation preloads.
struct LineasLeidas {
    std::int64_t empresa_id = 0;
    Fecha desde;
    std::set<std::int64_t> clientes;
    std::map<std::int64_t, Filas> por_cliente;  // every client of `clientes`, empty when without lines
};

// A second use of the same pass over the lines: one more column (a condition
// over the alias `v`, its parameters numbered from ?4 on) and a visit of every
// line read from `desde` (when earlier than the evaluator's own first day) on,
// after the evaluator took what it keeps of the line. `visitar` gets the
// statement, stepped through SQLite's C interface, and the column's index.
struct UsoAdicional {
    std::string condicion;
    std::function<void(core::SentenciaCruda&)> enlazar;
    std::function<void(sqlite3_stmt*, int)> visitar;
    Fecha desde;
};

// One pass over the company's lines from `desde` on (from the earlier of both
// days with `adicional`), keeping the eligible lines of `clientes`.
LineasLeidas leer_lineas(SQLite::Database& con, std::int64_t empresa_id, std::set<std::int64_t> clientes, Fecha desde,
                         const UsoAdicional* adicional = nullptr);

// The clients and the first day an evaluation of the load against the pair
// preloads (none when it preloads nothing: no case, or a load without a
// recorded first day), read before the evaluation so that an earlier step
// reads the lines once for both. `casos`: the company's cases as the
// evaluation will be given them (it reads the open cases outside the run
// before too); without it they are read here.
struct PlanLectura {
    std::int64_t empresa_id = 0;
    std::set<std::int64_t> clientes;
    Fecha desde;
};
std::optional<PlanLectura> plan_de_lectura(SQLite::Database& con, std::int64_t carga_id, const ParEjecuciones& par,
                                           const ciclo_casos::LectorCasos* casos = nullptr);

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
    // The client's lines of one load up to `hasta` (the same as filtering
    // `_ventas_cliente(..., none, hasta)` by load, without copying the rest).
    Filas _ventas_de_carga(std::int64_t empresa_id, std::int64_t cliente_id, std::int64_t carga_id, Fecha hasta);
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

    // Reads, in one pass from `desde` on, the lines of every client in
    // `clientes`: a later window of theirs starting on or after `desde` is
    // then cut from memory. A window starting earlier would miss lines.
    void precargar(std::int64_t empresa_id, const std::set<std::int64_t>& clientes, Fecha desde);
    // Takes lines already read (the same as `precargar` with their clients and day).
    void adoptar(LineasLeidas&& lineas);

    // The first human management of a key prior to the load's result, from
    // one read of every key's follow-up movements.
    Gestion _gestion(const std::string& clave, const gestion_previa::Referencia& referencia,
                     const DelEpisodio& del_episodio = {}, std::optional<std::int64_t> hasta = std::nullopt);
    // Only the keys of that run are asked about: the read takes their movements only.
    void limitar_gestiones(std::int64_t ejecucion_id) { gestiones_de_ = ejecucion_id; }
    // The movements come from `casos` when it read them (`ciclo_casos::Lectura::analisis`)
    // in this transaction with no follow-up written since: the same ones, in the same order.
    void tomar_gestiones(const ciclo_casos::LectorCasos& casos) {
        if (casos.con_movimientos()) casos_ = &casos;
    }
    // The company's calendar: on current data a management later than the
    // result's day is passed over (`gestion_previa::es_previa`).
    void fijar_calendario(const calendario_datos::CalendarioDatos* calendario) { calendario_ = calendario; }

    // Lines read from the store so far (one read per client).
    std::size_t clientes_leidos() const { return cache_.size(); }
    // Lets go of the lines of a client no later case asks about (one read whole on its own).
    void olvidar(std::int64_t empresa_id, std::int64_t cliente_id) { cache_.erase({empresa_id, cliente_id}); }
    // The clients read whole on their own (not preloaded) are read through
    // `otra`, a reader of the same store: one that maps nothing and keeps a
    // small cache holds none of the pages their lines are spread over.
    void leer_aparte(SQLite::Database& otra) { aparte_ = &otra; }

private:
    const Filas& elegibles(std::int64_t empresa_id, std::int64_t cliente_id);
    std::string sql_lineas(const std::string& condicion, bool ordenadas) const;
    // Visits, in order, the client's eligible lines inside the bounds (as `_ventas_cliente` keeps them).
    template <class Visita>
    void recorrer(std::int64_t empresa_id, std::int64_t cliente_id, std::optional<Fecha> desde,
                  std::optional<Fecha> hasta, std::optional<std::int64_t> producto_id, Visita&& visita);
    SQLite::Database& con_;
    SQLite::Database* aparte_ = nullptr;
    bool con_clasificacion_ = false;
    bool con_resultados_ = false;
    std::map<std::pair<std::int64_t, std::int64_t>, Filas> cache_;
    std::optional<std::map<std::string, std::vector<MovimientoGestion>>> gestiones_;
    std::optional<SQLite::Statement> resultado_;
    std::optional<std::int64_t> gestiones_de_;
    const ciclo_casos::LectorCasos* casos_ = nullptr;
    const calendario_datos::CalendarioDatos* calendario_ = nullptr;
};

double _sum_sales(const Filas& filas);

// The `cargas` row to evaluate; ErrorEjecucion "No existe una carga para analizar.".
Registro _latest_load(SQLite::Database& con, std::optional<std::int64_t> carga_id,
                      std::optional<std::int64_t> empresa_id);

struct ParEjecuciones {
    std::optional<std::int64_t> antes_id;
    std::optional<std::int64_t> despues_id;
    std::optional<Fecha> corte_antes;
    std::optional<Fecha> corte_despues;
};
ParEjecuciones _execution_pair(SQLite::Database& con, std::int64_t empresa_id, std::optional<Fecha> fecha_max);

// ---- Rules
std::pair<std::string, std::string> _incidence(const Registro& o);
std::string _slug_code(const Valor& v);
std::string _pretty_signal(const Valor& v);
// `dia_deteccion`: the case's detection day as the evaluation counts it (by
// default the stored detection date, today without one).
double _habitual(Lector& lector, const Registro& o, const std::string& incidencia,
                 std::optional<std::int64_t> ejecucion_antes, std::optional<Fecha> dia_deteccion = std::nullopt);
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
    std::int64_t first_management_id = 0;  // its follow-up movement
    std::string attribution;
    std::optional<std::string> event_date, activity_date, period, observation_start;
    std::string consolidation;
    std::int64_t days_observation = 0;
    std::optional<std::string> classification;
};
// `confirmacion_carga`: the load's commit time, which a management must
// precede to count as prior (without one, the evidence day); `del_episodio`:
// the movements of the episode the load read the case in;
// `corte_de_su_ejecucion`: for an opportunity of a run before `ejecucion_antes`
// (an open case that run does not list), the cut of its own run, which its
// detection day is clipped to as the load that first read it clipped it.
// `episodio`: how the case's episode stood as the load read it.
struct EpisodioLeido {
    // The last load whose lines the episode's beginning saw: the one whose
    // analysis made the run that detected the case, or, for an episode a
    // person took up after DORVA's closure, the last load committed when
    // they did (what the client bought up to it is the closed episode's). A
    // line of that load or of an earlier one is no purchase of the episode,
    // whatever its day; none: every line from the detection day is.
    std::optional<std::int64_t> vistas_hasta;
    // Taken up after DORVA's closure: its 30-day billing reads only the
    // episode's lines too (a detection's reads the billing it was detected on).
    bool tomada = false;
    // Asked only when the measure before the load reads the case recovered:
    // whether it stood open with no recovery in its episode. Such a case is
    // the open case it is, pending, so that a load that reads it recovered
    // closes it and one that does not reads no recovery it never had.
    std::function<bool()> abierto_sin_recuperacion;
};
Evaluacion _evaluation_for_opportunity(Lector& lector, const Registro& o, std::int64_t carga_id,
                                       std::int64_t ejecucion_antes, Fecha corte_antes, Fecha corte_despues,
                                       const Valor& confirmacion_carga = Valor{}, const DelEpisodio& del_episodio = {},
                                       std::optional<Fecha> corte_de_su_ejecucion = std::nullopt,
                                       const EpisodioLeido& episodio = {});

// The day a case counts from: its stored detection day, or the cut of the run
// that detected it when the detection was stored later than that cut.
Fecha dia_deteccion(const Registro& o, Fecha corte_ejecucion);
Fecha dia_deteccion(const Valor& fecha_deteccion, Fecha corte_ejecucion);

// The last day of a load's lines (its recorded last day, else its lines', else today).
Fecha _ultimo_dia_carga(SQLite::Database& con, const Registro& carga);
// The evaluation of the `cargas` row against the pair, written without a transaction of its own.
// `previas`: lines read ahead, taken when they are the ones its preload reads;
// `casos` and `estados_antes` as `evaluar_carga`'s.
ResultadoCarga _evaluar_y_guardar(SQLite::Database& con, const Registro& carga, const ParEjecuciones& par,
                                  LineasLeidas* previas = nullptr, const ciclo_casos::LectorCasos* casos = nullptr,
                                  const EstadosAntes* estados_antes = nullptr);

// The before-state each case had at load `carga_id`, as the load's rows
// stored it (the evaluation's, or the comparison's for the keys new to the
// run after it): an analysis made again reads the store after the load's own
// closures and later follow-up, and keeps the state the load read, not the
// one it or a person wrote since. Empty for a load never analysed.
EstadosAntes estados_antes_guardados(SQLite::Database& con, std::int64_t carga_id);
// The after-state each of the load's rows stored (`estado_operativo_despues`), by key.
EstadosAntes estados_despues_guardados(SQLite::Database& con, std::int64_t carga_id);

// The evolution snapshot stored with a row (JSON text, default layout).
std::string _snapshot(const Registro& o, const Evaluacion& e);

}  // namespace detalle

}  // namespace core::servicios::evolucion_seguimiento_v1
