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
//   day holds its sales, whatever day its last sale fell on. A month the clock
//   has left behind is over: it is never the running month, however much of
//   it was loaded.
// - On a past export the data's calendar stands in for the clock: a movement
//   falls on the day after the latest sale loaded before it (never later than
//   the day it was recorded), and a month is closed when the data's cut
//   reached its last day.
// Both are fixed when recorded: a later load never moves a movement's day,
// and nothing but a load (or a confirmation) changes a month's state. A month
// the user confirmed complete in PRONÓSTICO (and every month before it) is
// closed either way; its sales are whole only when the loads hold them.
//
// "Loaded before a movement" is read from the load's commit time, strictly: a
// movement recorded in the second of a commit is after that commit. A load's
// own automatic closures are after it by identity (the load they name), and a
// movement stored on an opportunity of a run was made after that run's load.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::calendario_datos {

using core::plataforma::Fecha;
using core::plataforma::Valor;

// The most days between the latest sale loaded and a moment of current data.
inline constexpr int DIAS_VIGENCIA = 180;

// Whether data whose latest loaded sale is `ultima_venta` is current on `dia`.
bool datos_al_dia(std::optional<Fecha> ultima_venta, Fecha dia);

// A month's state on a day, as every reader of a month asks it.
struct EstadoMes {
    // Closed: confirmed in PRONÓSTICO (it or a later month), or closed by its
    // loads (on current data, judged at each load, one committed after its
    // last day; on a past export, the data's cut reached its last day).
    bool cerrado = false;
    // Over: closed, or left behind by the clock on current data. A month that
    // is over has no rhythm, no projection and is never "en curso".
    bool terminado = false;
    // The running month: not over, and the month of the calendar's today
    // (the clock's on current data, the data's cut on a past export).
    bool en_curso = false;
    // Every sale of the month is loaded: its loads closed it, or the loaded
    // sales reach its last day.
    bool completo = false;
    // A month over whose sales are loaded only in part: the day they reach
    // (within the month), none when no day of it was loaded.
    std::optional<Fecha> ventas_hasta;
    bool parcial() const { return terminado && !completo; }
};

// How far a month's sales were loaded: "ventas cargadas hasta el 15/05/2027",
// or "sin ventas cargadas".
std::string texto_ventas_hasta(std::optional<Fecha> ventas_hasta);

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
    // The latest month confirmed complete in PRONÓSTICO ("YYYY-MM").
    std::optional<std::string> mes_confirmado;

    // The latest sale loaded before a movement recorded at `instante`: of the
    // loads committed before it, of load `carga_id` and those before it when
    // the movement is that load's own (an automatic closure), and the cut of
    // run `ejecucion_id` when the movement is stored on that run's opportunity.
    std::optional<Fecha> vista(const Valor& instante, std::optional<std::int64_t> ejecucion_id = std::nullopt,
                               std::optional<std::int64_t> carga_id = std::nullopt) const;

    // The day a movement recorded at `instante` falls on: its clock day on
    // current data, else the day after `vista` when that is earlier. Nothing
    // when the time reads no date.
    std::optional<Fecha> dia(const Valor& instante, std::optional<std::int64_t> ejecucion_id = std::nullopt,
                             std::optional<std::int64_t> carga_id = std::nullopt) const;

    // Whether the data was current when a movement was recorded at `instante`
    // (false when its time reads no date).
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

    // On current data, the days from the data's cut to `hoy` (never below
    // 0): how old the data a screen reads is. None on a past export, whose
    // cut stands for today, or without a cut.
    std::optional<std::int64_t> dias_desde_corte(std::optional<Fecha> corte, Fecha hoy) const;

    // The state on `hoy` of the month ending on `fin`; `corte` is the data's
    // cut (the latest sale day), which closes it on a past export and says
    // how far a month over was loaded.
    EstadoMes estado_mes(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const;
    bool mes_cerrado(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const {
        return estado_mes(fin, hoy, corte).cerrado;
    }
};

// The age beside a cut: " (hace 3 días)", " (de hoy)"; empty for none.
std::string texto_antiguedad(std::optional<std::int64_t> dias_desde_corte);

// The company's loads and runs on the caller's connection, and the months
// confirmed in the forecast's audit file beside the store (`auditoria`; none:
// no confirmation is read). Tables or columns missing read as none.
CalendarioDatos leer_calendario(SQLite::Database& con, std::int64_t empresa_id,
                                const std::optional<std::filesystem::path>& auditoria = std::nullopt);

// The same through one read-only connection on the store (the application's
// when none is given), with the audit file beside it.
CalendarioDatos leer_calendario(std::int64_t empresa_id,
                                const std::optional<std::filesystem::path>& db_path = std::nullopt);

// The audit file of the store at `db`: the forecast's, beside it; and that of
// the store a connection has open.
std::filesystem::path ruta_auditoria(const std::filesystem::path& db);
std::filesystem::path ruta_auditoria(SQLite::Database& con);

}  // namespace core::servicios::calendario_datos
