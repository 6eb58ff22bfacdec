/*
 * Classifies a movement of a case from the state the store holds now, and writes nothing itself. A
 * person's movement first depends on whether the system's closure holds, then on whether the owner
 * changes, and last on whether the state closes the case. The program's own rows give way to what
 * a person did. The answers all pass through Decisor, and they describe the store as read, so a
 * decision should be taken in the same transaction as its writing.
 */
#include "core/servicios/reglas/ciclo_casos_decision.hpp"

#include <utility>

#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/ciclo_casos_responsables.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;

namespace detalle {

// The one maker of decisions.
struct Decisor {
    static Decision hacer(Movimiento movimiento, std::string clave, std::string estado = {}, std::string quien = {},
                          std::optional<std::string> responsable_anterior = std::nullopt) {
        Decision d;
        d.movimiento_ = movimiento;
        d.clave_ = std::move(clave);
        d.estado_ = std::move(estado);
        d.quien_ = std::move(quien);
        d.responsable_anterior_ = std::move(responsable_anterior);
        return d;
    }
};

}  // namespace detalle

using detalle::Decisor;

Decision decidir_movimiento(SQLite::Database& con, const LectorCasos& casos, const std::string& clave,
                            const std::string& estado, const std::string& quien) {
    // Normalised once, so that the test for a closure and the state kept in the decision rest on
    // the same word.
    std::string normal = vocabulario_casos::estado_normal(Valor{estado});
    const bool cierre = vocabulario_casos::cierre_normalizado(normal);
    std::string persona = pf::recortar(quien);
    if (cerrado_por_el_sistema(casos.caso(clave))) {
        // The walk of the key (`Recorrido::accionar`) reads the same: a
        // person's closure on the system's is a word on it; anything else
        // begins the next episode, which starts with no owner.
        const Movimiento m =
            cierre && !normal.empty() ? Movimiento::palabra_sobre_cierre : Movimiento::toma_tras_cierre;
        return Decisor::hacer(m, clave, std::move(normal), std::move(persona));
    }
    auto anterior = responsable_del_episodio(con, casos, clave);
    // A change of owner outranks a closure: with owner V1, HECHO from V1 is cierre_del_caso, while
    // HECHO from V2 is reasignacion and still carries HECHO as its state. A missing owner compares
    // as empty, so the first named owner is a reasignacion too.
    const Movimiento m = anterior.value_or("") != persona ? Movimiento::reasignacion
                         : cierre                         ? Movimiento::cierre_del_caso
                                                          : Movimiento::gestion;
    return Decisor::hacer(m, clave, std::move(normal), std::move(persona), std::move(anterior));
}

std::optional<Decision> decidir_movimiento_de(SQLite::Database& con, std::int64_t oportunidad_id,
                                              const std::string& estado, const std::string& quien) {
    const auto k = detalle::clave_y_empresa(con, oportunidad_id);
    if (!k) return std::nullopt;
    // Reads the actions of this key alone, which is enough for one decision and cheaper than the
    // company's.
    const LectorCasos casos(con, k->second, k->first);
    return decidir_movimiento(con, casos, k->first, estado, quien);
}

Decision decidir_retiro(SQLite::Database& con, const LectorCasos& casos, const std::string& clave) {
    // The owner found here may be none; the decision is made all the same, with nobody to
    // withdraw.
    return Decisor::hacer(Movimiento::retiro, clave, {}, {}, responsable_del_episodio(con, casos, clave));
}

Decision decidir_movimiento_del_sistema(SQLite::Database& con, std::int64_t oportunidad_id, bool reabrir) {
    const Movimiento pedido = reabrir ? Movimiento::reapertura_automatica : Movimiento::nota_automatica;
    const auto k = detalle::clave_y_empresa(con, oportunidad_id);
    if (!k) return Decisor::hacer(pedido, {}, "PENDIENTE");
    const LectorCasos casos(con, k->second, k->first);
    const EstadoCaso c = casos.caso(k->first);
    Movimiento m = Movimiento::ninguno;
    // Looks at the action in force, not at who owns the case: an owner assigned without any action
    // does not stop an automatic note.
    const bool de_una_persona = c.episodio.accion_vigente && !c.del_sistema;
    if (reabrir) {
        // Only DORVA's own closure, nobody's word on it since, is reopened.
        if (!c.abierto() && cerrado_por_el_sistema(c) && c.del_sistema) m = pedido;
    } else if (c.abierto() && !de_una_persona) {
        m = pedido;
    }
    // When nothing is to be written the state stays empty, while the key is still given, so the
    // caller can tell which case was left alone.
    return Decisor::hacer(m, k->first, m == Movimiento::ninguno ? std::string() : std::string("PENDIENTE"));
}

// Reads no store: the caller must already have established the sale that closes the case.
Decision decidir_cierre_automatico(const std::string& clave) {
    return Decisor::hacer(Movimiento::cierre_automatico, clave, "HECHO");
}

}  // namespace core::servicios::ciclo_casos
