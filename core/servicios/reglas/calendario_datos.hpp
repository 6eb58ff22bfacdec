#pragma once
// The clock and the data's calendar. Whether a store's data is current, and
// what follows from it for the day of a follow-up movement and for the state
// of a month: every reader of a management's day, a period's managements or a
// month's state asks this home.
//
// The data is current at a moment when the latest sale loaded before it lies
// at most DIAS_VIGENCIA days before that moment's day; otherwise the store
// holds a past export (a history worked long after its sales).
// - On current data every date is the clock's: a movement falls on the day it
//   was recorded, and a month is closed once today is past its last day and a
//   load committed after that day holds its sales, whatever day its last sale
//   fell on.
// - On a past export the data's calendar stands in for the clock: a movement
//   falls on the day after the latest sale loaded before it (never later than
//   the day it was recorded), and a month is closed when the data's cut
//   reached its last day.
// Both are fixed when recorded: a later load never moves a movement's day. A
// month the user confirmed complete in PRONÓSTICO (and every month before it)
// is closed either way.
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
    // the data is current on that day. A store that records no load is read
    // on its own calendar (never current).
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

    // Whether the month ending on `fin` is closed on `hoy`; `corte` is the
    // data's cut (the latest sale day), which closes it on a past export.
    bool mes_cerrado(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const;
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
