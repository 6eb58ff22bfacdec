#pragma once
// Where a load's stored lines are: a query over one load's lines reads the
// load's days through the (empresa_id, fecha) index of `ventas` instead of
// the whole history, when the load's stored period is known to hold every
// one of its lines.
//
// And what a load knows of the company's lines at its commit, kept with it
// (table `cargas_lineas`, one row per load) so that the analysis after it
// reads one row instead of passing over the whole history again: how many
// lines the company holds and its highest line id, before and after the
// load, the load's own lines (their ids and the span of their dates) and
// whether every stored date is ISO text. A row is kept under the state of
// the store its commit left (`revision_ventas::huella_lectura`, the state
// the kept verdicts use): any write to the lines or their masters by another
// program, and DORVA's next load, moves that state, and then the row answers
// nothing and the history is read as before.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace core::lineas_carga {

struct DiasCarga {
    std::string desde;  // `cargas.fecha_minima`, as stored
    std::string hasta;  // `cargas.fecha_maxima`, as stored
};

// The load's period as stored with it, when it is at most half of the
// company's stored days and its lines of the company dated within it are as
// many as the load inserted (`filas_importadas`): then no line of the load
// lies outside it (known from the load's kept row while it answers, else
// counted). Nothing otherwise (a first load, a period or count missing,
// lines that disagree): the caller reads by `carga_id` alone.
std::optional<DiasCarga> dias_de_la_carga(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id);

// While it lives, `dias_de_la_carga` on this thread counts a load's lines
// within its period once: a later call for the same load, period and inserted
// count takes the answer counted. A load's lines are never added to nor moved
// after its import, so what the count found stays true while the memory lives
// (a deletion only leaves fewer lines, all still within the period). One
// analysis of a load keeps one across its steps.
class MemoriaDias {
public:
    MemoriaDias();
    ~MemoriaDias();
    MemoriaDias(const MemoriaDias&) = delete;
    MemoriaDias& operator=(const MemoriaDias&) = delete;

    // The answer counted for the key, if any; `guardar` records one.
    using Clave = std::tuple<std::int64_t, std::int64_t, std::string, std::string, std::int64_t>;
    std::optional<bool> buscar(const Clave& clave) const;
    void guardar(const Clave& clave, bool completa) { conteos_[clave] = completa; }
    // The memory open on this thread (the innermost), if any.
    static MemoriaDias* activa();

private:
    MemoriaDias* anterior_;
    std::map<Clave, bool> conteos_;
};

// ---- the company's lines, kept with each load

// Whether a stored date is ISO text: GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'
// (then the texts' order is the dates' order).
bool es_fecha_iso(std::string_view fecha);

// The company's stored lines: how many, the highest id (0 when none) and
// whether every date is ISO text.
struct LineasEmpresa {
    std::int64_t lineas = 0;
    std::int64_t ultima = 0;
    bool fechas_iso = true;
    bool operator==(const LineasEmpresa&) const = default;
};

// A load's own lines as it stores them, noted one by one as they go in.
struct LineasCarga {
    std::int64_t insertadas = 0;
    std::int64_t primera = 0;  // the first and last line id (0 when none)
    std::int64_t ultima = 0;
    std::optional<std::string> desde, hasta;  // the dates' span in text order, while every date is text
    bool fechas_texto = true;
    bool fechas_iso = true;

    // A line stored with that id and date (its text; nothing when the date
    // is not stored as text).
    void anotar(std::int64_t venta_id, std::optional<std::string_view> fecha);
};

struct Resumen {
    std::int64_t carga_id = 0;
    LineasEmpresa antes;  // the company's lines before the load
    LineasCarga carga;
    LineasEmpresa despues() const;
};

// Creates `cargas_lineas` where missing.
void asegurar_tabla(SQLite::Database& con);

// The row of the company's newest load while the store stands in the state
// its commit left; nothing otherwise (or without the table).
std::optional<Resumen> resumen_vigente(SQLite::Database& con, std::int64_t empresa_id);

// The company's lines before a load, inside the load's transaction and
// before any of its writes: the newest load's row when it answers; none when
// the company holds no line; else counted over the whole history (once: the
// load keeps the answer).
LineasEmpresa lineas_antes_de_cargar(SQLite::Database& con, std::int64_t empresa_id);

// The load's row, as the last write of its transaction (after it nothing in
// it may change the lines, their masters or the schema): kept under the
// state that transaction leaves.
void guardar_resumen(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id, const LineasEmpresa& antes,
                     const LineasCarga& carga);

// The company's line count and highest id (`fechas_iso` left true): from the
// kept row, else one pass over the company's lines.
LineasEmpresa cuenta_de_lineas(SQLite::Database& con, std::int64_t empresa_id);
// Whether every date of the company's lines is ISO text: from the kept row,
// else one walk over the company's date index.
bool fechas_iso(SQLite::Database& con, std::int64_t empresa_id);
// The company's lines with an id up to `hasta` (-1 when SQLite answers
// nothing): from the kept row where it tells (`hasta` at or past the
// newest id, or between the ids before the newest load and its first), else
// counted through the index on the company.
std::int64_t lineas_hasta(SQLite::Database& con, std::int64_t empresa_id, std::int64_t hasta);

// " AND <alias>.fecha BETWEEN ? AND ?" with a period, "" without one; the two
// values are bound by `enlazar_dias` at the given position.
std::string clausula_dias(const std::optional<DiasCarga>& dias, const std::string& alias);
// Binds the period's two values from position `k` (the position after the
// last one bound); returns the next free position. Binds nothing without one.
int enlazar_dias(SQLite::Statement& s, int k, const std::optional<DiasCarga>& dias);

}  // namespace core::lineas_carga
