/*
 * Rebuilds a case as one load found it, by dropping from its history what that load or a later one
 * wrote, and walks the shortened history into episodes. `caso_de_la_carga` does that cut, and the
 * other readings here rest on it: whether the system had closed the case, which cases stood in a
 * person's hands, and which of those the run before the load does not list. One `CargasDeCierres`
 * is passed through all of them, so its prepared statement is shared.
 */
#include "core/servicios/reglas/ciclo_casos_carga.hpp"

#include <algorithm>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using detalle::episodio_entre;

// The closure is asked first and outweighs the detection: a case the system had closed reads
// `cerrado` even when the run after lacks its key. With no run after yet, the empty optional falls
// through to `tal_cual`.
LecturaCarga lectura_de_carga(bool cerrado_por_el_sistema_antes, std::optional<bool> detectada_despues) {
    if (cerrado_por_el_sistema_antes) return LecturaCarga::cerrado;
    if (detectada_despues && !*detectada_despues) return LecturaCarga::fuera_de_la_ejecucion;
    return LecturaCarga::tal_cual;
}

CargasDeCierres::CargasDeCierres(SQLite::Database& con) {
    // Without a `carga_id` column the statement stays null and `de` answers none for every action,
    // so the caller falls back on the action's own `carga_previa_id`.
    if (lr::columnas(con, "seguimiento_detalles").count("carga_id"))
        s_ = std::make_unique<SQLite::Statement>(
            con, "SELECT carga_id FROM seguimiento_detalles WHERE seguimiento_id=? AND carga_id IS NOT NULL");
}

CargasDeCierres::~CargasDeCierres() = default;

std::optional<std::int64_t> CargasDeCierres::de(std::int64_t seguimiento_id) {
    if (!s_) return std::nullopt;
    // SQLite refuses to bind a statement that is still on a row, hence the reset before the bind.
    // The one after the step ends the read, so no cursor stays open between calls.
    s_->reset();
    s_->bind(1, static_cast<int64_t>(seguimiento_id));
    const auto r = s_->executeStep() ? std::optional<std::int64_t>(s_->getColumn(0).getInt64()) : std::nullopt;
    s_->reset();
    return r;
}

bool cerrado_por_el_sistema_antes(const LectorCasos& casos, CargasDeCierres& cargas, const std::string& clave,
                                  std::int64_t ejecucion_antes, std::int64_t carga_id) {
    // A person's HECHO or PERDIDO after the system's closure is a word on it;
    // a person's open movement after it began the next episode.
    return cerrado_por_el_sistema(casos.caso_de_la_carga(clave, ejecucion_antes, carga_id, cargas));
}

EstadoCaso LectorCasos::caso_de_la_carga(const std::string& clave, std::int64_t ejecucion_antes, std::int64_t carga_id,
                                         CargasDeCierres& cargas) const {
    const Historia* h = historia(clave);
    if (!h) return {};
    // What was there before the load: an action saved before its commit (an
    // older store's, whatever its time), a system closure of an earlier load.
    Historia antes;
    // The detections are copied whole: only actions and assignments are cut by load, while the run
    // limit goes to `episodio_entre` as `ejecucion_antes`.
    antes.detectada_en = h->detectada_en;
    antes.empeorada_en = h->empeorada_en;
    for (const Accion& a : h->acciones) {
        // For a system's action the load named in its details replaces `carga_previa_id`. Take
        // load 7: a closure it wrote itself may carry a previous load of 6, which would pass `6 <
        // 7`, but its details say 7 and it is left out. An action that names no load at all is
        // kept as earlier.
        std::optional<std::int64_t> carga = a.carga_previa_id;
        if (a.del_sistema)
            if (const auto de_la_carga = cargas.de(a.seguimiento_id)) carga = de_la_carga;
        if (!carga || *carga < carga_id) antes.acciones.push_back(a);
    }
    for (const Asignacion& a : h->asignaciones)
        if (!a.carga_previa_id || *a.carga_previa_id < carga_id) antes.asignaciones.push_back(a);
    // Assignments alone do not make a case here: with no action left the answer is the same
    // default state as for an unknown key.
    if (antes.acciones.empty()) return {};
    return estado(episodio_entre(antes, ejecuciones_, ejecucion_antes));
}

std::vector<std::string> LectorCasos::en_manos_de_una_persona(std::int64_t ejecucion_antes, std::int64_t carga_id,
                                                              CargasDeCierres& cargas) const {
    std::vector<std::string> r;
    for (const auto& [clave, h] : historias_) {
        const EstadoCaso c = caso_de_la_carga(clave, ejecucion_antes, carga_id, cargas);
        if (!c.con_acciones || !c.abierto()) continue;
        // With an action in force, its author decides. With none, the case is a person's only if
        // its episode began by being taken after a closure.
        const bool suya = c.episodio.accion_vigente ? !fila(*c.episodio.accion_vigente).accion.del_sistema
                                                    : c.episodio.inicio == Apertura::tomada_tras_cierre;
        if (suya) r.push_back(clave);
    }
    return r;
}

// Gathers keys from two sources, the cases whose movements leave them with a person and those with
// an owner in force, then looks up one opportunity for each.
std::vector<CasoFueraDeLaEjecucion> casos_fuera_de_la_ejecucion(SQLite::Database& con, const LectorCasos& casos,
                                                                std::int64_t ejecucion_antes, std::int64_t carga_id) {
    std::vector<CasoFueraDeLaEjecucion> r;
    if (!lr::tabla_existe(con, "oportunidades") || !lr::tabla_existe(con, "ejecuciones_orbel")) return r;
    CargasDeCierres cargas(con);
    std::vector<std::string> claves = casos.en_manos_de_una_persona(ejecucion_antes, carga_id, cargas);
    if (lr::tabla_existe(con, "equipo_asignaciones")) {
        // The owners in force before the load: each key's newest event saved
        // before its commit, an assignment of the episode the load read.
        const bool orden = calendario_datos::guarda_orden(con, "equipo_asignaciones");
        SQLite::Statement s(con, std::string("SELECT a.clave_oportunidad, a.asignacion_id, a.accion, a.responsable, "
                                             "COALESCE(o.ejecucion_id, 0) FROM equipo_asignaciones a LEFT JOIN "
                                             "oportunidades o ON o.oportunidad_id = a.oportunidad_id WHERE "
                                             "a.empresa_id = ? AND a.clave_oportunidad IS NOT NULL") +
                                     (orden ? " AND (a.carga_previa_id IS NULL OR a.carga_previa_id < ?)" : "") +
                                     " ORDER BY a.clave_oportunidad, a.asignacion_id DESC");
        s.bind(1, static_cast<int64_t>(casos.empresa_id()));
        // The second placeholder exists only when the order column does; binding it otherwise
        // would throw.
        if (orden) s.bind(2, static_cast<int64_t>(carga_id));
        std::string anterior;
        bool primera = true;
        while (s.executeStep()) {
            std::string clave = s.getColumn(0).getString();
            // Rows come newest first within a key, so only the first one counts. It is remembered
            // before the checks below: if event 9 is no assignment, an older `ASIGNAR` with id 4
            // must not bring the owner back.
            if (!primera && clave == anterior) continue;
            primera = false;
            anterior = clave;
            if (s.getColumn(2).getString() != "ASIGNAR" || s.getColumn(3).isNull() ||
                pf::recortar(s.getColumn(3).getString()).empty() || clave_en_blanco(clave))
                continue;
            const EstadoCaso c = casos.caso_de_la_carga(clave, ejecucion_antes, carga_id, cargas);
            // An assignment left over from an earlier episode gives no owner to the one the load
            // read, so both episode numbers must agree.
            if (!c.abierto() || casos.episodio_de_asignacion(clave, s.getColumn(1).getInt64(),
                                                             s.getColumn(4).getInt64()) != c.episodio.numero)
                continue;
            claves.push_back(std::move(clave));
        }
    }
    // A key can come from both sources, and `unique` drops only neighbouring repeats, so the sort
    // must go first. It also gives the result its key order.
    std::sort(claves.begin(), claves.end());
    claves.erase(std::unique(claves.begin(), claves.end()), claves.end());
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, o.ejecucion_id FROM oportunidades o JOIN ejecuciones_orbel e ON "
                        "e.ejecucion_id = o.ejecucion_id WHERE o.clave_oportunidad = ? AND e.empresa_id = ? AND "
                        "o.ejecucion_id <= ? ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
    for (std::string& clave : claves) {
        s.reset();
        s.bind(1, clave);
        s.bind(2, static_cast<int64_t>(casos.empresa_id()));
        s.bind(3, static_cast<int64_t>(ejecucion_antes));
        // The newest row up to the run tells whether the run lists the key. With `ejecucion_antes`
        // 12, a key seen in runs 9 and 12 is skipped, and one seen in 9 and 14 is returned with
        // its opportunity of run 9.
        if (!s.executeStep() || s.getColumn(1).getInt64() == ejecucion_antes) continue;
        r.push_back({std::move(clave), s.getColumn(0).getInt64()});
    }
    return r;
}

}  // namespace core::servicios::ciclo_casos
