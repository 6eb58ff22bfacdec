/*
 * Finds the row at which a reopened case's history leaves the episode in force, by asking a reader
 * of that one key for the episode of each action. The rows must come newest first, because the
 * search stops at the first one of another episode.
 */
#include "core/servicios/reglas/ciclo_casos_historial.hpp"

#include <SQLiteCpp/Statement.h>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/ciclo_casos_lector.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Registro;

std::optional<CorteHistorial> corte_de_historial(SQLite::Database& con, std::int64_t oportunidad_id,
                                                 const std::vector<Registro>& filas) {
    const auto k = detalle::clave_y_empresa(con, oportunidad_id);
    if (!k || pf::recortar(k->first).empty()) return std::nullopt;
    const std::string& clave = k->first;
    const std::int64_t empresa = k->second;
    const LectorCasos casos(con, empresa, clave);
    const Episodio e = casos.caso(clave).episodio;
    // A case never opened again has a single episode, and so no cut to show.
    if (e.inicio == Apertura::ninguna) return std::nullopt;
    CorteHistorial r{filas.size(), motivo_apertura(e.inicio)};
    SQLite::Statement run(con, "SELECT ejecucion_id FROM oportunidades WHERE oportunidad_id = ?");
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const auto id = lr::entero(filas[i]["oportunidad_id"]);
        const auto accion = lr::entero(filas[i]["seguimiento_id"]);
        // A row lacking either id cannot be placed in an episode; it is passed over and does not
        // cause a cut.
        if (!id || !accion) continue;
        run.reset();
        run.bind(1, static_cast<int64_t>(*id));
        // The action's run is passed as a fallback for an action the reader does not hold. With
        // rows of episodes 2, 2, 1, 1 and episode 2 in force, the cut is at position 2.
        if (run.executeStep() && casos.episodio_de_accion(clave, *accion, run.getColumn(0).getInt64()) != e.numero) {
            r.antes_de = i;
            break;
        }
    }
    return r;
}

}  // namespace core::servicios::ciclo_casos
