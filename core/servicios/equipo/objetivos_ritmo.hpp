#pragma once
// Monthly objectives: the append-only goal events of a company and its
// sellers (`equipo_objetivos_eventos`, merged with the older per-seller sales
// goals of `equipo_metas_eventos`, the newer table deciding), and the query of
// a month's sales and new clients per seller against them, with the rhythm
// extrapolation of the month in progress over operating weekdays.
//
// `metas` is the one reader of current goals: the direction analysis and the
// per-seller goal operations of the team services read goals through it too.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::objetivos_ritmo_v1 {

using core::plataforma::Fecha;
using core::plataforma::Valor;

inline constexpr const char* EMPRESA = "EMPRESA";
inline constexpr const char* VENDEDOR = "VENDEDOR";
inline constexpr const char* VENTAS = "VENTAS";
inline constexpr const char* CLIENTES_NUEVOS = "CLIENTES_NUEVOS";
inline constexpr const char* SIN_VENDEDOR = "SIN VENDEDOR";
inline constexpr const char* TODOS = "TODOS";
inline constexpr int ESPERA_OBJETIVOS_MS = 30000;

// ---- Objective events store -------------------------------------------------

// Opens the database file (absolute, symbolic links resolved), 30 s busy
// timeout. Read-only through its "file:...?mode=ro" URI; read-write on the
// existing file. Neither mode creates a missing file:
// ErrorArchivoNoEncontrado "No existe base de datos: " + path.
SQLite::Database connect(const std::filesystem::path& path, bool readonly = true);

// First and last day of "AAAA-MM"; ErrorValor "Mes invalido: AAAA-MM" otherwise.
std::pair<Fecha, Fecha> mes_valido(const std::string& mes);

// Creates the event table and its index when missing. Commits nothing.
void instalar_tablas(SQLite::Database& c);

// Goal key: (alcance, vendedor, metrica).
using ClaveMeta = std::tuple<std::string, std::string, std::string>;
// Current goals: a value where the deciding event defines one, nothing where
// it is a withdrawal of `equipo_objetivos_eventos`; no entry where no event
// decides.
using Metas = std::map<ClaveMeta, std::optional<double>>;

// The current goals of a company and month on the caller's connection (and
// transaction). Each of the two tables is read only when it exists; for a key
// with any event in `equipo_objetivos_eventos` that table decides.
Metas metas(SQLite::Database& con, std::int64_t empresa, const std::string& mes);

// The current value of one key, nothing when absent or withdrawn.
std::optional<double> meta_vigente(const Metas& m, const std::string& alcance, const std::string& vendedor,
                                   const std::string& metrica);

// Defines (retirar false) or withdraws one goal by appending one event.
void registrar(const std::filesystem::path& path, std::int64_t empresa, const std::string& mes,
               const std::string& alcance, const std::optional<std::string>& vendedor, const std::string& metrica,
               const std::optional<Valor>& valor = std::nullopt, bool retirar = false);

// Sets several goals of one scope and seller at once, all or nothing; pairs
// equal to the current value are skipped. Returns the metrics written.
std::vector<std::string> registrar_varias(const std::filesystem::path& path, std::int64_t empresa,
                                          const std::string& mes, const std::string& alcance,
                                          const std::optional<std::string>& vendedor,
                                          const std::vector<std::pair<std::string, Valor>>& cambios);

struct RegistroHistorial {
    std::string fecha;
    std::string metrica;
    std::string accion;
    std::optional<double> valor;  // nothing for a withdrawal
};

// The events of one scope and seller in one month, newest first; for scope
// VENDEDOR the older sales goals are merged in.
std::vector<RegistroHistorial> historial(const std::filesystem::path& path, std::int64_t empresa,
                                         const std::string& mes, const std::string& alcance,
                                         const std::string& vendedor);

namespace detalle {
// Appends one event (DEFINIR with a value, RETIRAR without) on the caller's
// connection and transaction.
void insertar_evento(SQLite::Database& con, std::int64_t empresa, const std::string& alcance,
                     const std::string& vendedor, const std::string& mes, const std::string& metrica,
                     std::optional<double> valor);
// Whether `equipo_objetivos_eventos` exists and holds an event of the key in the month.
bool hay_eventos(SQLite::Database& con, std::int64_t empresa, const std::string& mes, const std::string& alcance,
                 const std::string& vendedor, const std::string& metrica);
// The valid "AAAA-MM" months holding a goal event of either goal table.
std::set<std::string> meses_con_eventos(SQLite::Database& con, std::int64_t empresa);
}  // namespace detalle

// ---- Objectives query and rhythm -------------------------------------------

struct Ritmo {
    std::optional<double> proyeccion;
    std::optional<double> brecha;
    std::optional<double> ritmo_necesario;
    std::optional<std::int64_t> dias_operativos;     // absent outside the month in progress
    std::optional<std::int64_t> dias_transcurridos;  // absent outside the month in progress
    std::int64_t dias_restantes = 0;
    std::optional<std::string> motivo;
    // The month's state as the data calendar reads it (`consultar` sets it;
    // `extrapolar` alone leaves it running). A month over is never
    // extrapolated, and `brecha` is then the registered sale's gap.
    calendario_datos::EstadoMes mes;
    // The month holds a sale loaded (`ConsultaObjetivos::tiene_ventas`):
    // without one, nothing is drawn from its sales (`Cumplimiento::mes_sin_ventas`).
    bool mes_con_ventas = true;
};

struct Ficha {
    std::string vendedor;
    double venta = 0.0;
    // The sale measured against `meta`, and the one `ritmo` extrapolates: a
    // seller's own; the company's, that of the sellers whose sales goals make
    // up its goal (all sellers' while none has one).
    double venta_evaluada = 0.0;
    std::optional<double> meta;
    std::int64_t nuevos = 0;
    std::optional<double> meta_altas;
    Ritmo ritmo;
    // The company's goal is held by only some of the sellers who sold (or
    // sales without a seller count in its sale): `venta_evaluada` is then
    // less than what the company sold.
    bool meta_parcial = false;
};

// A month's compliance with its sales goal, for one seller or the team: the
// one record every reader that sets a sale against a goal reads (OBJETIVOS,
// RESUMEN's close, PANORAMA, OPERACIÓN, DIRECCIÓN and the console). A goal is
// met by the sale of whoever holds it, a seller's own; the company's goal,
// the sum of its sellers' goals, by the sale of the sellers holding those
// goals, never by the sales of sellers without one.
struct Cumplimiento {
    double venta = 0.0;        // the sale compared with the goal
    double venta_total = 0.0;  // what the seller, or the whole company, sold
    std::optional<double> meta;
    std::optional<double> avance_pct;  // 100 x venta / meta; none without a goal or with a goal of 0
    std::optional<double> faltante;    // max(0, meta - venta); none without a goal
    std::optional<double> excedente;   // max(0, venta - meta); none without a goal
    // venta - meta to the cent: the surplus (positive) or the shortfall
    // (negative) OBJETIVOS reads; none without a goal.
    std::optional<double> diferencia;
    // A goal, and the sale compared reached it: so far, in a month not
    // closed; a verdict only where the month is judged (`cumplida`).
    bool alcanzada = false;
    // The team's goal is held by only some of the sellers who sold (or sales
    // without a seller count in the company's sale): `venta` is less than
    // `venta_total`, and every reader names it "venta con meta".
    bool parcial = false;
    // The month's state: running (or not begun), over and loaded in part
    // (no shortfall is judged; `mes.ventas_hasta` says how far its sales
    // reach), or closed. Each reader words it.
    calendario_datos::EstadoMes mes;
    // The month holds no sale loaded (not begun, running without one yet, or
    // over without one): its sale, progress and compliance are none ("—"),
    // never a 0 drawn from sales it does not hold.
    bool mes_sin_ventas = false;
    // The month in progress: the observed-rhythm close of `venta` and that
    // close against the goal (positive above it), to the cent; none without
    // a projection or a goal. The one reading of a projection against a goal.
    std::optional<double> proyeccion;
    std::optional<double> brecha_proyectada;
    bool proyeccion_alcanza() const { return brecha_proyectada && *brecha_proyectada >= 0.0; }
    // A goal is judged, met or short, only in a month closed that holds
    // sales (`EstadoMes::juzga_faltante`). A shortfall judged: a goal the
    // sale did not reach. A month over and loaded in part has none, only
    // what was sold so far.
    bool por_debajo() const { return meta && !alcanzada && mes.juzga_faltante(); }
    // A goal met, judged: reached in a month closed.
    bool cumplida() const { return meta && alcanzada && mes.juzga_faltante(); }
    // A month over whose goal is not judged: loaded in part (or confirmed
    // with no sale), whether or not its sale has passed the goal so far. No
    // verdict until the month's sales are whole (or it is confirmed).
    bool sin_veredicto() const { return meta && mes.terminado() && !mes.juzga_faltante(); }

    // The goal minus the sale (positive while under it), as DIRECCIÓN reads
    // the gap; none without a goal.
    std::optional<double> brecha_meta() const {
        return diferencia ? std::optional<double>(0.0 - *diferencia) : std::nullopt;
    }
};
// The month's state and projection a compliance record carries.
struct EstadoCumplimiento {
    calendario_datos::EstadoMes mes;
    std::optional<double> proyeccion;
    bool con_ventas = true;  // the month holds a sale loaded
};
Cumplimiento cumplimiento(double venta_evaluada, std::optional<double> meta, bool parcial,
                          std::optional<double> venta_total, const EstadoCumplimiento& estado);
// A running month's record, or a closed one's (`cerrado`: closed and over).
Cumplimiento cumplimiento(double venta_evaluada, std::optional<double> meta, bool parcial = false,
                          std::optional<double> venta_total = std::nullopt, bool cerrado = false);
// The record of a seller's (or the team's) reading, with its month's state and projection.
EstadoCumplimiento estado_cumplimiento(const Ritmo& r);
inline Cumplimiento cumplimiento(const Ficha& f) {
    return cumplimiento(f.venta_evaluada, f.meta, f.meta_parcial, f.venta, estado_cumplimiento(f.ritmo));
}
// How a line writes the record's gap: as OBJETIVOS reads it (a month
// over's surplus or shortfall, "brecha -$19,968.44"; a running month's
// shortfall or surplus so far, "faltan $19,968.44", since OBJETIVOS' gap of a
// running month is its projection's), or as DIRECCIÓN reads it, the goal
// minus the sale ("brecha $19,968.44" while under the goal), the sign of its
// sellers' rows.
enum class Brecha { objetivos, direccion };
// The record in one line, as the console prints it: "venta $441,474.94 ·
// venta con meta $170,031.56 · meta $190,000.00 · avance 89.5% · brecha
// -$19,968.44 · mes cerrado · por debajo de la meta"; a month over and not
// closed reads "mes terminado", and one whose sales stop before its last day
// adds "ventas cargadas hasta el 15/05/2027"; a month with no sale loaded
// reads "venta —" and "avance —".
std::string texto_cumplimiento(const Cumplimiento& c, Brecha brecha = Brecha::objetivos);

inline constexpr const char* META_TOTAL_ORIGEN = "SUMA_METAS_VENDEDORES";
inline constexpr const char* AVISO_ALTAS =
    "Nuevos clientes = primera compra positiva en el historico cargado; pueden existir compras anteriores al "
    "primer archivo.";

// `sin_ventas` true ("AUTO" month without any positive sale) leaves every
// other field unset.
struct ConsultaObjetivos {
    bool sin_ventas = false;
    std::string mes;
    std::string inicio;
    std::string fin;
    // The day the month's data reach: its latest positive sale, never past
    // today, also once the month is over (its sales are still counted to its
    // last day); none while it holds no positive sale. OBJETIVOS shows it as
    // the month's cut and the monthly close hands it on.
    std::optional<std::string> corte;
    std::optional<std::string> ultima;
    // On current data (`calendario_datos`), the days from `ultima` to today.
    std::optional<std::int64_t> dias_desde_corte;
    Ficha foco;
    std::vector<Ficha> vendedores;
    Ficha empresa;
    std::string meta_total_origen = META_TOTAL_ORIGEN;
    std::int64_t vendedores_con_meta_ventas = 0;
    std::int64_t vendedores_con_meta_nuevos = 0;
    std::string operativos;
    // The month in progress, the one extrapolated (the data calendar's
    // running month): the clock's month on current data, the month of the
    // data's cut on a past export; never a month that is over.
    bool mes_actual = false;
    bool tiene_ventas = false;
    bool cobertura = true;
    std::string aviso_altas = AVISO_ALTAS;
    // The months offered for this company (`meses_objetivos`), oldest first.
    std::vector<std::string> meses;
};

// The months the objectives of a company are read in, and the one they open on.
// `inicial`: the month of the cut (the latest positive sale), or the clock's
// month on a store without sales or when the clock's month holds a positive
// sale. `meses`, oldest first: the history's months from its first positive
// sale to the cut, a window of 18 months back to 2 ahead (of the clock's
// month, or of the cut's on a history cut more than 18 months before it, so
// that the list runs on without a jump) and every month holding a goal event.
struct MesesObjetivos {
    std::string inicial;
    std::vector<std::string> meses;
};
MesesObjetivos meses_objetivos(SQLite::Database& con, std::int64_t empresa, Fecha hoy);
MesesObjetivos meses_objetivos(const std::filesystem::path& path, std::int64_t empresa,
                               std::optional<Fecha> hoy = std::nullopt);

// The month's sales and new clients per seller against the current goals.
// `mes`: "AUTO" (month of the latest positive sale), "" (the opening month of
// `meses_objetivos`) or "AAAA-MM"; `vendedor`:
// the focus seller, "TODOS"/nothing for the company; `hoy`: nothing for the
// local date.
ConsultaObjetivos consultar(const std::filesystem::path& path, std::int64_t empresa, const std::string& mes = "AUTO",
                            const std::optional<std::string>& vendedor = std::string(TODOS),
                            std::optional<Fecha> hoy = std::nullopt);
// The same with `hoy` as an ISO date text (ErrorValor when it is not one).
ConsultaObjetivos consultar(const std::filesystem::path& path, std::int64_t empresa, const std::string& mes,
                            const std::optional<std::string>& vendedor, const std::string& hoy);
// The same on the caller's connection (and its read transaction): one
// snapshot for a screen that reads more than the objectives.
ConsultaObjetivos consultar(SQLite::Database& con, std::int64_t empresa, const std::string& mes,
                            const std::optional<std::string>& vendedor, Fecha hoy);

// A month's compliance without its rhythm or new clients, for a reader that
// sets sales against goals beside other figures (DIRECCIÓN): each seller's
// (every seller label with a sale in the month or a sales goal in force)
// and the team's, read as `consultar` reads them, on the caller's connection.
struct CumplimientoMes {
    std::string mes;
    std::optional<std::string> corte;    // as `consultar`'s
    calendario_datos::EstadoMes estado;  // the month's state, as `consultar`'s
    bool tiene_ventas = false;
    std::map<std::string, Cumplimiento> vendedores;
    Cumplimiento equipo;
    // A seller's record; zeros without a goal for one not in `vendedores`.
    Cumplimiento de(const std::string& vendedor) const;
};
CumplimientoMes cumplimiento_mes(SQLite::Database& con, std::int64_t empresa, const std::string& mes, Fecha hoy);

// The rhythm of a month in progress; `activos` are weekdays Monday 0..Sunday 6.
// `cerrado` is the month's state as the data calendar reads it; without it, a
// cut on the month's last day stands for a closed month (as on a past
// export). On current data the month's last day with its sale is not yet a
// closed month: nothing is left to extrapolate, but it is not "Mes cerrado".
Ritmo extrapolar(double venta, std::optional<double> meta, Fecha ini, Fecha fin, Fecha corte,
                 const std::set<int>& activos, bool cobertura = true, std::optional<bool> cerrado = std::nullopt);

// Weekday number, Monday 0 to Sunday 6.
int dia_semana(Fecha f);

// The objectives screen's operations, seller scope, on the application's own
// store: the screen never names the store's path.
namespace almacen {
ConsultaObjetivos consultar(std::int64_t empresa, const std::string& mes, const std::string& vendedor);
std::vector<std::string> registrar_varias(std::int64_t empresa, const std::string& mes, const std::string& vendedor,
                                          const std::vector<std::pair<std::string, Valor>>& cambios);
void retirar(std::int64_t empresa, const std::string& mes, const std::string& vendedor, const std::string& metrica);
std::vector<RegistroHistorial> historial(std::int64_t empresa, const std::string& mes, const std::string& vendedor);
}  // namespace almacen

}  // namespace core::servicios::objetivos_ritmo_v1
