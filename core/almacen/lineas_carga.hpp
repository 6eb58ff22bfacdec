#pragma once
// Where a load's stored lines are: a query over one load's lines reads the
// load's days through the (empresa_id, fecha) index of `ventas` instead of
// the whole history, when the load's stored period is known to hold every
// one of its lines.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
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
// lies outside it. Nothing otherwise (a first load, a period or count
// missing, lines that disagree): the caller reads by `carga_id` alone.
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

// " AND <alias>.fecha BETWEEN ? AND ?" with a period, "" without one; the two
// values are bound by `enlazar_dias` at the given position.
std::string clausula_dias(const std::optional<DiasCarga>& dias, const std::string& alias);
// Binds the period's two values from position `k` (the position after the
// last one bound); returns the next free position. Binds nothing without one.
int enlazar_dias(SQLite::Statement& s, int k, const std::optional<DiasCarga>& dias);

}  // namespace core::lineas_carga
