/*
 * Answers a whole team query on one connection and one transaction, so that every figure comes
 * from the same snapshot. The summary is computed first, then the three explanation layers each
 * take the previous model, and the direction analysis is run before or after them depending on the
 * seller asked for. The steps are callables sharing one reader, and a caller can pass its own set
 * in place of the default one.
 */
#include "core/servicios/equipo/equipo_consulta.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <utility>

#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_diagnostico.hpp"
#include "core/servicios/equipo/equipo_inteligencia.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::equipo_consulta {

namespace eg = core::servicios::equipo_gerencial;
namespace sc = core::sqlite_context;

// Each lambda only forwards to the real service through the shared reader. The summary takes the
// bare connection, while the others take the reader itself.
Pasos Pasos::predeterminados() {
    Pasos p;
    p.resumen = [](LecturaEquipo& l, std::int64_t empresa, std::int64_t dias, const std::optional<std::string>& v) {
        return eg::resumen_gerencial(l.con(), empresa, dias, v);
    };
    p.v3 = [](LecturaEquipo& l, std::int64_t empresa, const ModeloEquipo& m) {
        return equipo_inteligencia_v3::preparar_v3(l, empresa, m);
    };
    p.v32 = [](LecturaEquipo& l, std::int64_t empresa, const ModeloEquipo& m) {
        return equipo_diagnostico_v32::preparar_v32(l, empresa, m);
    };
    p.v33 = [](LecturaEquipo& l, std::int64_t empresa, const ModeloEquipo& m) {
        return equipo_cierre_v33::preparar_v33(l, empresa, m);
    };
    p.direccion = [](LecturaEquipo& l, std::int64_t empresa, const ModeloEquipo& m,
                     const std::optional<std::string>& mes, std::optional<Fecha> hoy) {
        return equipo_direccion_v2::analisis_direccion(l, empresa, m, mes, hoy);
    };
    return p;
}

DatosEquipo consultar_equipo(const Consulta& consulta, const std::optional<std::filesystem::path>& db_path) {
    return consultar_equipo(consulta, Pasos::predeterminados(), db_path);
}

DatosEquipo consultar_equipo(const Consulta& c, const Pasos& pasos,
                             const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = eg::conectar(db_path, true);
    sc::Transaccion tx(con);
    {
        // The first read fixes the snapshot every step reads.
        SQLite::Statement fijar(con, "SELECT COUNT(*) FROM sqlite_master");
        fijar.executeStep();
    }
    // Built on the open connection, so the steps stay inside the transaction.
    LecturaEquipo lectura(con);
    ModeloEquipo m = pasos.resumen(lectura, c.empresa_id, c.dias, c.vendedor);
    DatosEquipo r;
    // No seller and the all-sellers value mean the same thing.
    const bool todos = !c.vendedor || *c.vendedor == eg::TODOS;
    // For one seller the direction reads the summary before the layers: the
    // seller narrows only the client list, which the direction never reads,
    // so it is the whole team's summary without a second read of the lines.
    if (!todos) r.direccion = pasos.direccion(lectura, c.empresa_id, m, c.mes_objetivo, c.hoy);
    // Each layer needs what the one before left in the model, so the order is fixed.
    m = pasos.v3(lectura, c.empresa_id, m);
    m = pasos.v32(lectura, c.empresa_id, m);
    m = pasos.v33(lectura, c.empresa_id, m);
    // For the whole team the direction receives the model with its layers complete, and it must
    // run before the move below empties m.
    if (todos) r.direccion = pasos.direccion(lectura, c.empresa_id, m, c.mes_objetivo, c.hoy);
    r.modelo = std::move(m);
    tx.confirmar();
    return r;
}

}  // namespace core::servicios::equipo_consulta
