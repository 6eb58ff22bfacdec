#pragma once
// A follow-up action written as the case's rule decides it, as every writer
// writes one: a person's movement by its user (`seguimiento_orbel::decidir_gestion`)
// or, for the automatic origin, DORVA's closure by a sale.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <string>

#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_automatico.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace pruebas {

inline core::servicios::ciclo_casos::Decision decidir(SQLite::Database& con, std::int64_t oportunidad_id,
                                                      const core::plataforma::Valor& estado,
                                                      const core::servicios::seguimiento_orbel::Gestion& g = {}) {
    namespace so = core::servicios::seguimiento_orbel;
    const auto* origen = std::get_if<std::string>(&g.origen);
    if (!origen || *origen != core::servicios::seguimiento_automatico::ORIGEN_VENTA_IMPORTADA)
        return so::decidir_gestion(con, oportunidad_id, estado, g.usuario);
    // The refusals of a missing opportunity or one without a key.
    so::obtener_ids_relacionados(con, oportunidad_id);
    SQLite::Statement s(con, "SELECT clave_oportunidad FROM oportunidades WHERE oportunidad_id = ?");
    s.bind(1, static_cast<int64_t>(oportunidad_id));
    s.executeStep();
    return core::servicios::ciclo_casos::decidir_cierre_automatico(s.getColumn(0).getString());
}

inline std::int64_t registrar_gestion(SQLite::Database& con, std::int64_t oportunidad_id,
                                      const core::plataforma::Valor& estado,
                                      const core::servicios::seguimiento_orbel::Gestion& g = {}) {
    return core::servicios::seguimiento_orbel::registrar_gestion(con, decidir(con, oportunidad_id, estado, g),
                                                                 oportunidad_id, estado, g);
}

}  // namespace pruebas
