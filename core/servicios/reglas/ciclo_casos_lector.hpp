#pragma once
// The store's reader of a company's cases (`LectorCasos`): its runs, every
// action and placed assignment of its keys, the runs that detect them and the
// loads' EMPEORO readings, read once on the caller's connection; the case of a
// key at a run, and the movements a load's evaluation reads.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/ciclo_casos_recorrido.hpp"

namespace core::servicios::ciclo_casos {

using core::plataforma::Valor;

// A stored state is read, and a closing state told, by
// `vocabulario_casos::estado_normal` and `estado_de_cierre`.

// The case of one key as the screens show it.
struct EstadoCaso {
    Episodio episodio;
    bool con_acciones = false;  // the key has follow-up actions at all
    // The state in force: the episode's newest action's, "PENDIENTE" for an
    // episode without actions.
    std::string estado = "PENDIENTE";
    Valor fecha_proxima_gestion;
    Valor resultado_gestion;
    Valor fecha;               // of the action in force
    Valor seguimiento_id;      // the action in force
    bool del_sistema = false;  // the action in force is the system's
    bool abierto() const { return episodio.abierto; }
    // A new episode after a closure: the screens show no earlier action as its state.
    bool reabierto() const { return episodio.cierre_anterior.has_value(); }
};

// Whether the case's episode is closed by the system (its closure an
// automatic one, a person's word on it after included).
bool cerrado_por_el_sistema(const EstadoCaso& caso);

// A key SQLite's TRIM reads as blank (spaces alone): no case's.
bool clave_en_blanco(const std::string& clave);

// What a company's reader reads besides the cases.
enum class Lectura {
    casos,
    // Also every key's follow-up movements as a load's evaluation reads its
    // prior management (`movimientos`) and each action's stored state and
    // date (`ultima_accion`): a load's analysis reads them all once.
    analisis,
};

// One follow-up movement of a key as the prior-management rule reads it.
struct MovimientoCaso {
    Valor fecha;                    // as stored
    std::int64_t ejecucion_id = 0;  // the run of the opportunity it is stored on
    bool gestion = false;           // a person's management (`gestion_previa::es_gestion`)
    std::int64_t seguimiento_id = 0;
    std::optional<std::int64_t> carga_previa_id;  // the last load committed when it was saved
};

// The stored state and date of an action, as its row holds them.
struct AccionGuardada {
    const Valor* estado = nullptr;
    const Valor* fecha = nullptr;
};

class CargasDeCierres;

// The company's keys with follow-up, read once on the caller's connection:
// its runs, every action with the run of its opportunity and whether the
// system wrote it, the runs that detect each of those keys and the loads'
// EMPEORO readings. A key without actions reads open and PENDIENTE.
class LectorCasos {
public:
    LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura = Lectura::casos);
    // Only the keys a load's analysis asks about: those of its runs
    // `ejecuciones_de_la_carga` (the run before the load and the run after it:
    // the comparison's, the evaluation's and the closures' keys), every key
    // the company ever assigned (the owners' end) and every key whose newest
    // action is a person's open state (a case a person holds open, which the
    // load reads whatever runs list it), each read whole, as the company's
    // reading reads it. The keys that left the load's runs, with
    // their actions, detections and EMPEORO readings, are not read: asking
    // about one (its case, its movements, its closures) is an error, never a
    // key without follow-up, and so are `claves` and `en_gestion_abierta`.
    LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura,
                const std::vector<std::int64_t>& ejecuciones_de_la_carga);
    // Only the key `clave` (the agenda and the console ask one opportunity at
    // a time and read the store as it is at each call).
    LectorCasos(SQLite::Database& con, std::int64_t empresa_id, const std::string& clave);

    std::int64_t empresa_id() const { return empresa_; }
    // The company's newest run; none without runs.
    std::optional<std::int64_t> ejecucion_actual() const;
    // The case of `clave` at the company's newest run, or at `ejecucion_id`.
    EstadoCaso caso(const std::string& clave) const;
    EstadoCaso caso(const std::string& clave, std::int64_t ejecucion_id) const;
    // The case as load `carga_id` read it at `ejecucion_antes`, the run
    // before the load: from what was there before the load (the actions and
    // assignments saved before it was committed, the closures earlier loads
    // wrote; `cargas` tells a closure's load), whatever was saved since. The
    // episode a load read, its evaluation and the credit of its results.
    EstadoCaso caso_de_la_carga(const std::string& clave, std::int64_t ejecucion_antes, std::int64_t carga_id,
                                CargasDeCierres& cargas) const;
    // The episode (`Episodio::numero`) that action `seguimiento_id` of `clave`,
    // stored on an opportunity of run `ejecucion_id`, belongs to; an action
    // the reader did not read (another company's), the episode in force at
    // the end of that run.
    std::int64_t episodio_de_accion(const std::string& clave, std::int64_t seguimiento_id,
                                    std::int64_t ejecucion_id) const;
    // The same for assignment event `asignacion_id` (stored on an opportunity
    // of run `ejecucion_id`); one whose place the store does not record, the
    // episode in force at the end of its run.
    std::int64_t episodio_de_asignacion(const std::string& clave, std::int64_t asignacion_id,
                                        std::int64_t ejecucion_id) const;
    // `ciclo_casos::palabra_sobre_cierre` of action `seguimiento_id` of `clave`
    // (false for an action the reader did not read).
    bool palabra_sobre_cierre(const std::string& clave, std::int64_t seguimiento_id) const;
    // The keys with an open episode whose newest action is a person's, at the
    // newest run: a case being worked, kept on the screens when a run lacks it.
    std::vector<std::string> en_gestion_abierta() const;
    // The keys read whose case, as load `carga_id` read it at `ejecucion_antes`
    // (`caso_de_la_carga`), stood open in a person's hands: its action in
    // force a person's, or its episode begun by a person's movement after the
    // system's closure.
    std::vector<std::string> en_manos_de_una_persona(std::int64_t ejecucion_antes, std::int64_t carga_id,
                                                     CargasDeCierres& cargas) const;
    // The keys read (those with follow-up actions).
    std::vector<std::string> claves() const;
    // Adds the EMPEORO readings load `carga_id` stored after this reader read
    // the store. A load's analysis reads its cases once, before the
    // comparison; the evaluation writes only its own load's rows that this
    // reader reads, so after this the reader holds what a new one would.
    void leer_empeoros_de_la_carga(SQLite::Database& con, std::int64_t carga_id);

    // Read with `Lectura::analisis` from a store that holds follow-up: the
    // movements below are there.
    bool con_movimientos() const { return con_movimientos_; }
    // The movements of key `clave` stored on any opportunity with that key
    // (of any company, as the evaluation's own read of them takes them), in
    // the order of "ORDER BY datetime(fecha), seguimiento_id"; none for a key
    // without them or a reader read without them.
    const std::vector<MovimientoCaso>* movimientos(const std::string& clave) const;
    // The newest action (by seguimiento_id) of key `clave` on the company's
    // opportunities, as stored; none for a key without actions, a blank key
    // or a reader read without them.
    std::optional<AccionGuardada> ultima_accion(const std::string& clave) const;

    // A reader holds pointers into itself.
    LectorCasos(const LectorCasos&) = delete;
    LectorCasos& operator=(const LectorCasos&) = delete;

private:
    void leer(SQLite::Database& con, const std::string* clave);
    // Throws for a key the reader did not read (outside `alcance_`); asked
    // only of a key it holds nothing of.
    void en_alcance(const std::string& clave) const;
    void leer_empeoros(SQLite::Database& con, const std::string* clave, const std::int64_t* carga_id);
    struct Fila {
        Accion accion;
        Valor fecha, fecha_proxima_gestion, resultado_gestion;
        const Valor* estado_guardado = nullptr;  // a key of `estados_`
    };
    const Historia* historia(const std::string& clave) const;
    // The case of a key with actions from its episode in force.
    EstadoCaso estado(const Episodio& episodio) const;
    const Fila& fila(std::int64_t seguimiento_id) const;
    std::int64_t empresa_ = 0;
    Lectura lectura_ = Lectura::casos;
    bool con_movimientos_ = false;
    std::vector<std::int64_t> ejecuciones_;
    // By key (their histories leave `ejecuciones` empty: the reader's runs serve them all).
    std::vector<std::pair<std::string, Historia>> historias_;
    std::vector<Fila> acciones_;  // by seguimiento_id
    // Each stored state read once into the rule's words.
    std::map<Valor, std::string> estados_;
    std::vector<std::pair<std::string, std::vector<MovimientoCaso>>> movimientos_;  // by key
    // A load's reading: its runs, and the keys it read.
    std::vector<std::int64_t> ejecuciones_de_la_carga_;
    std::optional<std::unordered_set<std::string>> alcance_;
};

// The reader a step of a load's analysis asks: `compartido` when it reads
// company `empresa_id` (the analysis' one reading), else the one in `propio`,
// read now on the first call.
const LectorCasos& compartido_o_propio(SQLite::Database& con, std::int64_t empresa_id, const LectorCasos* compartido,
                                       std::optional<LectorCasos>& propio);

namespace detalle {
// The key and company of opportunity `oportunidad_id`; none without a key.
std::optional<std::pair<std::string, std::int64_t>> clave_y_empresa(SQLite::Database& con, std::int64_t oportunidad_id);
}  // namespace detalle

}  // namespace core::servicios::ciclo_casos
