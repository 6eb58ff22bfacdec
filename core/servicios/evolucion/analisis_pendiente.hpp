#pragma once
// The turn of the store's loads (`TurnoCargas`), which every writer of a load
// or of a run takes, and the data behind the main window's start-up
// catch-up: which committed loads still wait for their commercial analysis,
// and whether the engines' last run is behind the latest sale (read on
// read-only connections).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/titular_candado.hpp"

namespace core::servicios::analisis_pendiente {

// The wait for the turn was cancelled by its caller: nothing was stored.
class TurnoCancelado : public plataforma::ErrorEjecucion {
public:
    TurnoCancelado();
};

// The turn of the store's loads, one at a time across processes: held by
// whoever commits a load (from the earlier loads' catch-up to its commit, or
// to its analysis in the console) and by every analysis of a load, through
// an exclusive lock on a file beside the store, then on the store's folder
// (a holder's file removed while it holds it lets no second taker in: that
// one waits on the folder), released by the system when the process ends
// however it ends. A file removed or replaced while its lock was awaited is
// locked again under the path's new file. Taking it waits for the holder, in
// another process or on another thread of this one; `al_esperar` hears once
// that it waits. The thread that holds it takes it again at once (the
// analysis of a load inside its import). A load left PROCESANDO while nobody
// holds the turn was cut short (a killed process, a failure between two
// phases) and is taken up again.
// The turn never goes on without its lock: when the file beside the store
// cannot be opened or locked (a folder at that path, a file DORVA may not
// write) it raises ErrorSistema saying so in Spanish, and its caller stores
// nothing. While it waits, `cancelada` is asked every few hundredths of a
// second; once it answers true the wait ends with `TurnoCancelado`.
class TurnoCargas {
public:
    explicit TurnoCargas(const std::function<void(const std::string&)>& al_esperar = {},
                         const std::function<bool()>& cancelada = {});
    ~TurnoCargas();
    TurnoCargas(const TurnoCargas&) = delete;
    TurnoCargas& operator=(const TurnoCargas&) = delete;
};

// While one lives on a thread, every `TurnoCargas` taken there without a
// notice or a cancel of its own tells its wait to `al_esperar` and asks
// `cancelada` (the window's import: the box its worker opens, with a way to
// cancel that stores nothing). Nested ones: the innermost.
class AvisosTurno {
public:
    AvisosTurno(std::function<void(const std::string&)> al_esperar, std::function<bool()> cancelada);
    ~AvisosTurno();
    AvisosTurno(const AvisosTurno&) = delete;
    AvisosTurno& operator=(const AvisosTurno&) = delete;

private:
    const AvisosTurno* anterior_;

public:
    const std::function<void(const std::string&)> al_esperar;
    const std::function<bool()> cancelada;
};

// What a process waiting for the turn is told, naming the holder the system
// lists for the turn's file (`titular`; another thread of this process is
// one too): "Esperando a que otro proceso de DORVA (dorva-consola, proceso
// 4242) termine de guardar o analizar una carga…"; a holder that is no
// DORVA program is only said to hold the turn.
std::string mensaje_espera_turno(const std::optional<plataforma::Titular>& titular);

// True while another process, or another thread of this one, holds the turn.
// Raises the turn's ErrorSistema when its file cannot be opened or locked:
// then nobody can tell.
bool hay_analisis_en_curso();
// Who else holds the turn, as it can be told: another thread of this very
// process, or the process the system lists for the turn's file or folder;
// nothing when nobody else holds it or the system does not tell.
std::optional<plataforma::Titular> titular_del_turno();

struct EstadoAnalisis {
    // Loads of the company whose analysis is ERROR, or PENDIENTE or
    // PROCESANDO while nobody else holds the turn, ascending.
    std::vector<std::int64_t> cargas_pendientes;
    // Loads PENDIENTE or PROCESANDO while someone else holds the turn (they
    // may be its load's), ascending.
    std::vector<std::int64_t> cargas_en_curso;
    // Who holds the turn then, when it can be told (`titular_del_turno`).
    std::optional<plataforma::Titular> titular_del_turno;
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
// PROCESANDO. `en_curso` marks one PENDIENTE or PROCESANDO while someone else
// holds the turn (it may be the holder's load: nobody else may take it up now).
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
