#pragma once
// The walk of a key's history: its actions, assignments and runs in the order
// things happened, and the episodes they make (see ciclo_casos.hpp).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace core::servicios::ciclo_casos {

// One follow-up action of a key as the rule reads it.
struct Accion {
    std::int64_t seguimiento_id = 0;
    std::int64_t ejecucion_id = 0;  // the run of the opportunity the action is stored on
    std::string estado;             // trimmed, upper case, inner blanks as underscores
    bool del_sistema = false;       // the system's action (an automatic closure), not a person's
    // The last load committed when it was saved; none where the store does not say.
    std::optional<std::int64_t> carga_previa_id{};
};

// The column of `equipo_asignaciones` that records an event's place among the
// actions: the newest follow-up action saved before it (0: none yet).
inline constexpr const char* COLUMNA_TRAS_ACCION = "seguimiento_previo_id";

// A person's assignment of the key (an ASIGNAR event) whose place among the
// key's actions was recorded when it was saved. An assignment without that
// place (an older store's) is no movement of the rule: it belongs to the
// episode in force at its run.
struct Asignacion {
    std::int64_t asignacion_id = 0;
    std::int64_t ejecucion_id = 0;  // the run of the opportunity it is stored on
    std::int64_t tras_accion = 0;   // the newest action saved before it (0: none)
    std::optional<std::int64_t> carga_previa_id{};
};

// What the rule reads of one key.
struct Historia {
    std::vector<Accion> acciones;            // in any order
    std::set<std::int64_t> detectada_en;     // the runs holding an opportunity of the key (the store's reader
                                             // keeps those after its first closure: the rule reads no other)
    std::set<std::int64_t> empeorada_en;     // the runs whose load's evaluation read the key EMPEORO
    std::vector<std::int64_t> ejecuciones;   // the company's runs, ascending
    std::vector<Asignacion> asignaciones{};  // in any order
};

// Why the episode in force began after a closure.
enum class Apertura {
    ninguna,                // the key's first episode, or one a person reopened
    detectada_tras_cierre,  // detected again by a run made after the system's closure
    vuelve_tras_ausencia,   // back after a run without it, past a person's closure
    empeora_tras_cierre,    // read worse by a load after a person's closure
    tomada_tras_cierre,     // taken up by a person (an assignment, a management, a comment) after the system's closure
};

struct Episodio {
    bool abierto = true;
    // The episode's newest action; none for an episode without actions.
    std::optional<std::int64_t> accion_vigente;
    // The closure that ended the episode before, while this one, begun after
    // it, has no action of its own.
    std::optional<std::int64_t> cierre_anterior;
    // The run that began this episode after that closure (for one a person
    // took up, the run of the opportunity the assignment is stored on).
    std::optional<std::int64_t> reabierto_en;
    Apertura apertura = Apertura::ninguna;
    // The episode's place among the key's episodes (0 for the first, then 1,
    // 2, ... in the order they began): its identity within the key, the same
    // at every run and for every load that reads it.
    std::int64_t numero = 0;
    // The run that began the episode in force after an earlier closure (0 for
    // the key's first episode; for one a person took up, the run its first
    // movement is stored on) and why. They stay set when the episode has
    // actions of its own or is closed again.
    std::int64_t desde = 0;
    Apertura inicio = Apertura::ninguna;
    // The closures the system wrote within the episode (an imported sale's),
    // in id order: with one, the episode had its recovery.
    std::vector<std::int64_t> cierres_del_sistema;
    // For an episode a person took up after the system's closure: the last
    // load committed when the movement that took it up was saved (none where
    // the store does not say), and the closure it was taken up after. What
    // the client bought up to that load's sales is the closed episode's.
    std::optional<std::int64_t> tomada_tras_carga;
    std::optional<std::int64_t> tomada_tras_cierre;
    // The episode ended with the system's closure. A person's HECHO or
    // PERDIDO right after it is their word on that closure (it shows as the
    // state in force) and leaves it closed by the system: a new detection or
    // a person's open movement begins the next episode as it would without it.
    bool cerrado_por_el_sistema = false;
};

// The episode of the key at run `ejecucion_id` (actions stored on later runs'
// opportunities are not read).
Episodio episodio_en(const Historia& historia, std::int64_t ejecucion_id);
// The episode (`Episodio::numero`) each action and each placed assignment of
// the key belongs to, with every run and action read; none for one the
// history does not hold.
std::optional<std::int64_t> episodio_de_accion(const Historia& historia, std::int64_t seguimiento_id);
std::optional<std::int64_t> episodio_de_asignacion(const Historia& historia, std::int64_t asignacion_id);

// Whether action `seguimiento_id` is a person's HECHO or PERDIDO right after
// the system's closure: a word on the closed episode, no management of it
// (neither its prior management nor its first real one).
bool palabra_sobre_cierre(const Historia& historia, std::int64_t seguimiento_id);

// The sentence the history shows for a new episode; empty for `ninguna`.
std::string motivo_apertura(Apertura apertura);

namespace detalle {

// The walk's note of every item of a key, with its whole history read: the
// episode (`Episodio::numero`) each action and placed assignment belongs to,
// and the actions that are a person's word on the system's closure.
struct Anotaciones {
    std::vector<std::pair<std::int64_t, std::int64_t>> acciones, asignaciones;  // (id, episode)
    std::vector<std::int64_t> palabras;
    std::optional<std::int64_t> de_accion(std::int64_t seguimiento_id) const;
    std::optional<std::int64_t> de_asignacion(std::int64_t asignacion_id) const;
    bool palabra(std::int64_t seguimiento_id) const;
};

// The episode in force at run `ejecucion_id` of a history whose runs are `ejecuciones`.
Episodio episodio_entre(const Historia& h, const std::vector<std::int64_t>& ejecuciones, std::int64_t ejecucion_id);
// Every item's episode, with the whole history read.
Anotaciones anotado(const Historia& h, const std::vector<std::int64_t>& ejecuciones);

}  // namespace detalle

}  // namespace core::servicios::ciclo_casos
