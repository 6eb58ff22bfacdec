#pragma once
// The negative-margin rule of condiciones_comerciales for many opportunities
// at once. margen_negativo_sustentado looks for one loss-making sale of the
// opportunity's client (and product) in the 90 days ending at its run's cut,
// one query per opportunity; over a list of a few thousand alerts that is one
// walk over each client's whole history per alert. This reads the loss-making
// sales of each 90-day window once (through the date index) and answers every
// alert of that window from memory, with the same answer.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::margen_negativo_ventana {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

// Lives for one read over one connection (one data state).
class MargenNegativoVentana {
public:
    // Same answer as condiciones_comerciales::margen_negativo_sustentado(con, op).
    bool sustentado(SQLite::Database& con, const Registro& op);
    // Same answer as condiciones_comerciales::oportunidad_operativa_visible.
    bool visible(SQLite::Database& con, const Registro& op, const Valor& empresa_id = {}, const Valor& fecha_ref = {});

private:
    struct Ventana {
        std::set<std::int64_t> clientes;
        std::set<std::pair<std::int64_t, std::int64_t>> clientes_producto;
    };
    struct Esquema {
        bool ventas = false;    // the three columns the rule needs
        bool completo = false;  // every optional column too: the window can be read at once
        bool clasificacion = false;
        bool ejecuciones = false;
    };
    const Esquema& esquema(SQLite::Database& con);
    std::optional<Fecha> corte_de_ejecucion(SQLite::Database& con, const Valor& ejecucion_id);
    const Ventana& ventana(SQLite::Database& con, Fecha corte);

    std::optional<Esquema> esquema_;
    std::optional<bool> condiciones_;  // the conditions table exists
    std::map<std::int64_t, std::optional<Fecha>> cortes_;
    std::map<Fecha, Ventana> ventanas_;
};

}  // namespace core::servicios::margen_negativo_ventana
