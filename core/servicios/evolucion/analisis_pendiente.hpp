#pragma once
// The data behind the main window's start-up catch-up: which committed loads
// still wait for their commercial analysis, and whether the engines' last
// run is behind the latest sale. Read-only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core::servicios::analisis_pendiente {

// Held by every running analysis of a load (a shared lock on a file beside
// the store, released by the system when the process ends however it ends):
// a load left PROCESANDO while no analysis holds it was cut short (a killed
// process, a failure between two phases) and is taken up again.
class AnalisisEnCurso {
public:
    AnalisisEnCurso();
    ~AnalisisEnCurso();
    AnalisisEnCurso(const AnalisisEnCurso&) = delete;
    AnalisisEnCurso& operator=(const AnalisisEnCurso&) = delete;

private:
    int fd_ = -1;
};

// True while some process (this one included) runs an analysis of a load.
bool hay_analisis_en_curso();

struct EstadoAnalisis {
    // Loads of the company whose analysis is PENDIENTE or ERROR, or
    // PROCESANDO with no analysis running, ascending.
    std::vector<std::int64_t> cargas_pendientes;
    // Loads PROCESANDO while an analysis runs (another process may hold them), ascending.
    std::vector<std::int64_t> cargas_en_curso;
    // Latest date of a real sale (the date the recalculation cuts at) and
    // latest cut of a stored engine run (year-month-day).
    std::optional<std::string> ultima_venta;
    std::optional<std::string> ultimo_corte;
};

// Reads the state of company `empresa_id` on a read-only connection of its
// own (busy timeout 5 s). Without a database file it opens nothing and
// returns an empty state; without the analysis table no load is pending.
// SQLite errors (a store without sales or runs) propagate.
EstadoAnalisis leer_estado_analisis(std::int64_t empresa_id);

// A committed load whose analysis has not ended: PENDIENTE, ERROR or
// PROCESANDO. `en_curso` marks one PROCESANDO while some analysis runs (it may
// be that analysis' own load: nobody else may take it up now).
struct CargaPorAnalizar {
    std::int64_t carga_id = 0;
    std::int64_t empresa_id = 0;
    bool en_curso = false;
};

// Every such load of the store, ascending by id, on a read-only connection of
// its own; with `antes_de`, only the loads with a lower id. Nothing without a
// store or without the analysis table. SQLite errors propagate.
std::vector<CargaPorAnalizar> leer_cargas_por_analizar(std::optional<std::int64_t> antes_de = std::nullopt);

// True when the sales reach past the engines' last cut (or no run exists).
bool corte_atrasado(const EstadoAnalisis& estado);

}  // namespace core::servicios::analisis_pendiente
