#include "core/servicios/reglas/ciclo_casos_decision.hpp"

#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/ciclo_casos_responsables.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;

Decision decidir_movimiento(SQLite::Database& con, const LectorCasos& casos, const std::string& clave,
                            const std::string& estado, const std::string& quien) {
    Decision d;
    const std::string normal = vocabulario_casos::estado_normal(Valor{estado});
    const bool cierre = vocabulario_casos::cierre_normalizado(normal);
    if (cerrado_por_el_sistema(casos.caso(clave))) {
        // The walk of the key (`Recorrido::accionar`) reads the same: a
        // person's closure on the system's is a word on it; anything else
        // begins the next episode, which starts with no owner.
        d.movimiento = cierre && !normal.empty() ? Movimiento::palabra_sobre_cierre : Movimiento::toma_tras_cierre;
        return d;
    }
    d.responsable_anterior = responsable_del_episodio(con, casos, clave);
    if (d.responsable_anterior.value_or("") != pf::recortar(quien)) d.movimiento = Movimiento::reasignacion;
    else d.movimiento = cierre ? Movimiento::cierre_del_caso : Movimiento::gestion;
    return d;
}

std::optional<Decision> decidir_movimiento_de(SQLite::Database& con, std::int64_t oportunidad_id,
                                              const std::string& estado, const std::string& quien) {
    const auto k = detalle::clave_y_empresa(con, oportunidad_id);
    if (!k) return std::nullopt;
    const LectorCasos casos(con, k->second, k->first);
    return decidir_movimiento(con, casos, k->first, estado, quien);
}

Decision decidir_retiro(SQLite::Database& con, const LectorCasos& casos, const std::string& clave) {
    Decision d;
    d.movimiento = Movimiento::retiro;
    d.responsable_anterior = responsable_del_episodio(con, casos, clave);
    return d;
}

std::optional<Decision> decidir_movimiento_del_sistema(SQLite::Database& con, std::int64_t oportunidad_id,
                                                       bool reabrir) {
    const auto k = detalle::clave_y_empresa(con, oportunidad_id);
    if (!k) return std::nullopt;
    const LectorCasos casos(con, k->second, k->first);
    const EstadoCaso c = casos.caso(k->first);
    Decision d;
    d.movimiento = Movimiento::ninguno;
    const bool de_una_persona = c.episodio.accion_vigente && !c.del_sistema;
    if (reabrir) {
        // Only DORVA's own closure, nobody's word on it since, is reopened.
        if (!c.abierto() && cerrado_por_el_sistema(c) && c.del_sistema)
            d.movimiento = Movimiento::reapertura_automatica;
    } else if (c.abierto() && !de_una_persona) {
        d.movimiento = Movimiento::nota_automatica;
    }
    if (d.movimiento != Movimiento::ninguno) d.estado = "PENDIENTE";
    return d;
}

}  // namespace core::servicios::ciclo_casos
