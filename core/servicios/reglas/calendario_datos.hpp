#pragma once
// The clock and the data's calendar. Whether a store's data is current, and
// what follows from it for the day of a follow-up movement and for the state
// of a month: every reader of a management's day, a period's managements or a
// month's state asks this home.
//
// The data is current at a moment when the latest sale loaded before it lies
// at most DIAS_VIGENCIA days before that moment's day; otherwise the store
// holds a past export (a history worked long after its sales). Whether a
// store's data is current is judged at the load that brought it, once: data
// that was current when it was loaded stays so however old it grows.
// - On current data every date is the clock's: a movement falls on the day it
//   was recorded, and a month is closed once a load committed after its last
//   day holds its sales: they reach its last day, or a later month's, or they
//   stop no further from its end than the company's sale days usually lie
//   apart after a sale on that weekday (`hueco_usual`: a weekend without
//   sales after a Friday is no missing half; a Thursday and Friday without
//   sales, for a seller who sells every weekday, are). A month the clock has
//   left behind is over: it is never the running month, however much of it
//   was loaded.
// - On a past export the data's calendar stands in for the clock: a movement
//   falls on the day after the latest sale loaded before it (never later than
//   the day it was recorded), and a month is closed when the data's cut
//   reached its last day.
// Both are fixed when recorded: a later load never moves a movement's day,
// and nothing but a load (or a confirmation) changes a month's state. A month
// the user confirmed complete in PRONÓSTICO (and every month before it) is
// closed either way; its sales are whole only when the loads hold them.
//
// What came first is the order of events, never clock seconds. Every action
// (a follow-up movement, an assignment) records, inside its own write
// transaction, the last load committed when it was saved: SQLite's write lock
// orders that transaction with every load's commit, so the action is after
// that load and before every later one, in whatever second either falls. Its
// day is worked out then, once, and stored with it (`Sellador`): no later
// read or load moves it. A load's own automatic closures are after it by
// identity (the load they name), and a movement stored on an opportunity of a
// run was made after that run's load. A row an older store holds without its
// load is read from its time against the loads' commit times, strictly: a
// movement recorded in the second of a commit is after that commit. Times to
// the second are for display.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/forecast/estado.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::calendario_datos {

using core::plataforma::Fecha;
using core::plataforma::Valor;

// The most days between the latest sale loaded and a moment of current data.
inline constexpr int DIAS_VIGENCIA = 180;
// The days of sales, up to the latest, that tell how the company's sale days run.
inline constexpr int DIAS_RITMO = 180;
// The fewest gaps between sale days the usual gap is read from: the 95th
// percentile is held only by a sample of 20 or more (of fewer, its nearest
// rank is the largest gap, a guess).
inline constexpr std::size_t HUECOS_MINIMOS = 20;

// Whether data whose latest loaded sale is `ultima_venta` is current on `dia`.
bool datos_al_dia(std::optional<Fecha> ultima_venta, Fecha dia);

// The columns an action records its order and its day in (`seguimiento`,
// `equipo_asignaciones`): the last load committed when it was saved (0 before
// any load) and the day it falls on.
inline constexpr const char* COLUMNA_CARGA_PREVIA = "carga_previa_id";
inline constexpr const char* COLUMNA_DIA = "dia_datos";
// The last load committed, as an action's INSERT reads it: inside the
// statement that takes the write lock, so no load commits between the read
// and the action.
inline constexpr const char* SQL_ULTIMA_CARGA = "(SELECT COALESCE(MAX(carga_id), 0) FROM cargas)";

// Whether action table `tabla` records each action's order among the loads
// and its day (a store the migration brought up to date does).
bool guarda_orden(SQLite::Database& con, const char* tabla);
// The part of a select list that reads an action's order and day from the
// columns of `alias`, named as they are ("carga_previa_id, dia_datos, "), or
// NULL under those names where the table does not record them.
std::string columnas_orden(bool con_orden, std::string_view alias);

// A stored action as the calendar places it.
struct Movimiento {
    Valor instante = {};                               // the time it was stored with
    std::optional<std::int64_t> ejecucion_id = {};     // the run of the opportunity it is stored on
    std::optional<std::int64_t> carga_id = {};         // the load whose own automatic closure it is
    std::optional<std::int64_t> carga_previa_id = {};  // the last load committed when it was saved
    std::optional<Fecha> dia_guardado = {};            // the day stored with it
};

// A movement from its stored values (a missing or unreadable id or day reads as none).
Movimiento movimiento(const Valor& instante, const Valor& ejecucion_id, const Valor& carga_id = {},
                      const Valor& carga_previa_id = {}, const Valor& dia = {});

// The clock day of a stored time ("YYYY-MM-DD" first); none when it reads no date.
std::optional<Fecha> dia_del_reloj(const Valor& instante);

// A movement of the follow-up history as its readers select it (`fecha`,
// `ejecucion_movimiento`, its detail's `carga_id`, `carga_previa_id`, `dia_datos`).
Movimiento movimiento_de_historial(const core::plataforma::Registro& fila);

// Whether an action was saved after load `carga_id` was committed: by the
// load it records, else (an older store's row) by its time against the
// load's commit time `confirmacion`, a movement of the commit's second after
// it. None when neither says (no commit time, or a time that reads no date).
std::optional<bool> despues_de_la_carga(const Movimiento& m, std::optional<std::int64_t> carga_id,
                                        const Valor& confirmacion);

// A month's state on a day, as every reader of a month asks it: one value,
// carried whole to every reader, each of which words it.
enum class FaseMes {
    // Before the calendar's today: nothing of it is sold yet.
    sin_empezar,
    // The running month: the month of the calendar's today (the clock's on
    // current data, the data's cut on a past export), not closed.
    en_curso,
    // Over (left behind by the clock on current data) while its loads hold
    // only part of its sales and nobody confirmed it: what was sold to
    // `ventas_hasta` is all there is to read, and no shortfall is judged.
    terminado_en_parte,
    // Closed: its loads hold its sales (on current data, a load committed
    // after its last day, or sales reaching that day; on a past export, the
    // data's cut reached its last day), or the user confirmed it (it or a
    // later month) in PRONÓSTICO, its sales then whole only when the loads
    // hold them. Its sales are judged against its goal.
    cerrado,
};

struct EstadoMes {
    FaseMes fase = FaseMes::en_curso;
    // Every sale of the month is loaded: its loads closed it, or the loaded
    // sales reach its last day.
    bool completo = false;
    // A month over whose sales are loaded only in part: the day they reach
    // (within the month), none when no day of it was loaded.
    std::optional<Fecha> ventas_hasta;
    // Not closed (over and loaded in part, or on a past export the running
    // month of its cut) where the user's confirmation in PRONÓSTICO (of it or
    // of a later month) had closed it until later sales withdrew that
    // confirmation: the newest confirmation withdrawn. Its readers say so,
    // and where to confirm it again (`texto_retirada`).
    std::optional<core::forecast::ConfirmacionRetirada> retirada{};

    // A reader that words the month switches on `fase`, every phase a case of
    // its own and no default, so that a phase added is listed by the compiler
    // in each reader; these few questions are asked the same way.
    bool cerrado() const { return fase == FaseMes::cerrado; }
    // Over: it has no rhythm, no projection and is never "en curso".
    bool terminado() const {
        switch (fase) {
            case FaseMes::sin_empezar:
            case FaseMes::en_curso: return false;
            case FaseMes::terminado_en_parte:
            case FaseMes::cerrado: return true;
        }
        return false;
    }
    bool en_curso() const { return fase == FaseMes::en_curso; }
    // Over while its loaded sales stop before its last day (see
    // `ventas_hasta`), whether only over or closed by a confirmation. Not the
    // goal held by only some sellers (`Cumplimiento::parcial`).
    bool ventas_en_parte() const { return terminado() && !completo; }
    // Closed by the user's confirmation while its sales stop before its last
    // day: judged as closed, its sales said to reach `ventas_hasta`.
    bool confirmado_en_parte() const { return cerrado() && !completo; }
    // Over with no day of it loaded: a month confirmed (or only over) while
    // it holds no sale. Nothing is drawn from sales it does not hold.
    bool sin_ventas() const { return ventas_en_parte() && !ventas_hasta; }
    // Whether a goal its sales do not reach is a shortfall: only on a month
    // closed that holds sales. Over and loaded in part, or confirmed with no
    // sale, the month has no verdict but a goal its loaded sales already pass.
    bool juzga_faltante() const { return cerrado() && !sin_ventas(); }
};

// How far a month's sales were loaded: "ventas cargadas hasta el 15/05/2027",
// or "sin ventas cargadas".
std::string texto_ventas_hasta(std::optional<Fecha> ventas_hasta);
// A closed month as its readers head it, saying what closed it: "Mes cerrado",
// or "Mes cerrado (confirmado en PRONÓSTICO)" where the user's confirmation
// closed it while its sales stop short.
std::string texto_mes_cerrado(const EstadoMes& e);
// What a reader of a month that a withdrawn confirmation left over and
// loaded in part says of it (`EstadoMes::retirada`): "Se retiró la
// confirmación de Noviembre 2026: …"; empty for any other month.
std::string texto_retirada(const EstadoMes& e);

// A committed load: when the store wrote it and its latest sale day.
struct CargaConfirmada {
    Valor confirmacion;                 // `cargas.fecha_carga`, the clock the follow-up is written with
    std::optional<Fecha> ultima_venta;  // `cargas.fecha_maxima`
    std::int64_t carga_id = 0;
};

// A company's calendar, read once for a screen or an analysis.
struct CalendarioDatos {
    std::vector<CargaConfirmada> cargas;   // id order
    std::map<std::int64_t, Fecha> cortes;  // each run's cut
    // The latest month confirmed complete in PRONÓSTICO ("YYYY-MM") whose
    // confirmation stands: the forecast's current closure
    // (core/forecast/vigencia.hpp).
    std::optional<std::string> mes_confirmado;
    // The newest confirmation, when the sales it confirmed changed since:
    // it closes and judges nothing.
    std::optional<core::forecast::ConfirmacionRetirada> confirmacion_retirada{};
    // The company's sale days (VENTA lines), ascending: those of the
    // DIAS_RITMO days up to its latest sale.
    std::vector<Fecha> dias_venta{};

    // How many days the company's sale days usually lie apart, read on the
    // sale days of the DIAS_RITMO days up to `hasta`: the gap between one
    // sale day and the next that 19 in 20 of those gaps do not exceed (3 for
    // a company that sells on weekdays, 1 for one that sells every day). With
    // `dia_semana` (ISO, 1 Monday to 7 Sunday), the gaps after a sale on that
    // weekday (1 after a weekday seller's Wednesday, 3 after its Friday),
    // where there are at least HUECOS_MINIMOS of them, else the gaps after
    // any sale. 1 (no gap allowed) where those are fewer than HUECOS_MINIMOS
    // too: the month's sales must then reach its last day.
    int hueco_usual(Fecha hasta, std::optional<int> dia_semana = std::nullopt) const;
    // Whether sales loaded to `ultima` hold those of the month ending on
    // `fin`: they reach its last day (or a later month's), or they stop in
    // the month no further from the day after its end than the usual gap
    // after a sale on `ultima`'s weekday: no day the company usually sells
    // on is missing after its last sale.
    bool llega_al_fin(std::optional<Fecha> ultima, Fecha fin) const;

    // The latest sale loaded before a movement recorded at `instante`: of the
    // loads committed before it, of load `carga_id` and those before it when
    // the movement is that load's own (an automatic closure), and the cut of
    // run `ejecucion_id` when the movement is stored on that run's opportunity.
    // The loads committed before it are those up to the load it records.
    std::optional<Fecha> vista(const Movimiento& m) const;
    std::optional<Fecha> vista(const Valor& instante, std::optional<std::int64_t> ejecucion_id = std::nullopt,
                               std::optional<std::int64_t> carga_id = std::nullopt) const;

    // The day a movement falls on: the day stored with it; else its clock
    // day on current data, or the day after `vista` when that is earlier.
    // Nothing when the time reads no date.
    std::optional<Fecha> dia(const Movimiento& m) const;
    std::optional<Fecha> dia(const Valor& instante, std::optional<std::int64_t> ejecucion_id = std::nullopt,
                             std::optional<std::int64_t> carga_id = std::nullopt) const;

    // Whether the data was current when a movement was recorded (false when
    // its time reads no date).
    bool al_dia_en(const Movimiento& m) const;
    bool al_dia_en(const Valor& instante, std::optional<std::int64_t> ejecucion_id = std::nullopt,
                   std::optional<std::int64_t> carga_id = std::nullopt) const;

    // The latest sale of the loads committed on or before `hoy`, and whether
    // the data read on that day is current: judged at the latest of those
    // loads, against its own commit day, so that data never turns into a past
    // export by growing old. A store that records no load is read on its own
    // calendar (never current).
    std::optional<Fecha> ultima_venta_cargada(Fecha hoy) const;
    bool al_dia(Fecha hoy) const;

    // The day that stands for today in a reading of the data: `hoy` on
    // current data; on a past export the data's cut (`corte`), whose calendar
    // stands in for the clock. "Mes actual" is this day's month, and a day
    // count to it is the clock's on current data. `hoy` without a cut.
    Fecha hoy_de_los_datos(std::optional<Fecha> corte, Fecha hoy) const;

    // The day a management recorded on `hoy` falls on (`dia`): `hoy` on
    // current data; on a past export the day after the latest sale loaded
    // by then, where the managements recorded since the last load lie. The
    // periods that reach the data's today count their managements to it.
    Fecha hoy_de_las_gestiones(Fecha hoy) const;

    // The first day of the month whose views list, on `hoy`, the managements
    // that fall on `dia`: that day's month. On a past export those recorded
    // since the latest load fall on the day after its cut; where that day
    // opens a month they are the cut's month's, the month the screens open
    // on, which counts them to that day (`hoy_de_las_gestiones`), until a
    // load brings the next month's sales and with them the day they fall on.
    Fecha mes_de_la_gestion(Fecha dia, Fecha hoy) const;

    // On current data, the days from the data's cut to `hoy` (never below
    // 0): how old the data a screen reads is. None on a past export, whose
    // cut stands for today, or without a cut.
    std::optional<std::int64_t> dias_desde_corte(std::optional<Fecha> corte, Fecha hoy) const;

    // The state on `hoy` of the month ending on `fin`; `corte` is the data's
    // cut (the latest sale day), which closes it on a past export and says
    // how far a month over was loaded.
    EstadoMes estado_mes(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const;
    bool mes_cerrado(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const {
        return estado_mes(fin, hoy, corte).cerrado();
    }
};

// The day an action falls on, worked out once when it is saved, on the
// writer's connection inside its write transaction, after its row was stored
// with the last load committed (SQL_ULTIMA_CARGA): `CalendarioDatos::dia` of
// the company's loads and runs as they stand then. The loads up to a
// committed one never change, so each company's calendar is read again only
// when an action names a load or a run it does not hold.
class Sellador {
public:
    explicit Sellador(SQLite::Database& con);
    ~Sellador();
    Sellador(const Sellador&) = delete;
    Sellador& operator=(const Sellador&) = delete;
    // The day of `m`, saved on an opportunity of run `m.ejecucion_id` of the
    // company that run belongs to.
    std::optional<Fecha> dia(const Movimiento& m);
    // Stores that day on the action's row: row `id` (its `columna_id`) of
    // `tabla`, one of the store's action tables.
    void guardar_dia(const char* tabla, const char* columna_id, std::int64_t id, const Movimiento& m);

private:
    struct Estado;
    std::unique_ptr<Estado> e_;
};

// The age beside a cut: " (hace 3 días)", " (de hoy)"; empty for none.
std::string texto_antiguedad(std::optional<std::int64_t> dias_desde_corte);

// The company's loads and runs on the caller's connection, and the months
// confirmed in the forecast's audit file beside the store (`auditoria`; none:
// no confirmation is read). Tables or columns missing read as none.
CalendarioDatos leer_calendario(SQLite::Database& con, std::int64_t empresa_id,
                                const std::optional<std::filesystem::path>& auditoria = std::nullopt);

// Whether a calendar is read with the month confirmations that stand: only
// a reader of a month's state needs them (judging them reads the confirmed
// months' sales).
enum class Confirmaciones { se_leen, no_se_leen };

// The same through one read-only connection on the store (the application's
// when none is given), with the audit file beside it.
CalendarioDatos leer_calendario(std::int64_t empresa_id,
                                const std::optional<std::filesystem::path>& db_path = std::nullopt,
                                Confirmaciones confirmaciones = Confirmaciones::se_leen);

// A management recorded today for company `empresa_id` of the store at
// `db_path` (the application's when none is given), in one reading of its
// calendar: the day it falls on (`CalendarioDatos::hoy_de_las_gestiones`)
// and the first day of the month whose views list it
// (`CalendarioDatos::mes_de_la_gestion`); today and its month where there is
// no store yet. A span of managements that ends "today" ends on `dia`, and a
// month, a quarter or a year of them runs from `mes`'s.
struct GestionesDeHoy {
    Fecha dia;
    Fecha mes;
};
GestionesDeHoy gestiones_de_hoy(std::int64_t empresa_id,
                                const std::optional<std::filesystem::path>& db_path = std::nullopt);

// The audit file of the store at `db`: the forecast's, beside it; and that of
// the store a connection has open.
std::filesystem::path ruta_auditoria(const std::filesystem::path& db);
std::filesystem::path ruta_auditoria(SQLite::Database& con);

}  // namespace core::servicios::calendario_datos
